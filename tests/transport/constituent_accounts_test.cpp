// Per-constituent mass accounts of the model record: they start empty, grow
// together constituent by constituent, and report an out-of-range access by
// name when the record goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "run/model_record.h"
#include "support/record_fixture.h"

namespace {

using test_support::console_of;

TEST(ConstituentAccounts, RunWithoutConstituentsKeepsThemEmptyAndQuiet) {
  const std::string out = console_of([] {
    std::unique_ptr<model_record> rec(new model_record());
    EXPECT_EQ(rec->OV_MASS_FINAL.size(), 0);
    EXPECT_EQ(rec->constituent_type.size(), 0);
    EXPECT_EQ(rec->ov_mass.size(), 0);
    EXPECT_EQ(rec->soil_mass.size(), 0);
    EXPECT_STREQ(rec->GLOBAL_MASS_FINAL.name, "GLOBAL_MASS_FINAL");
    EXPECT_STREQ(rec->event_ov_neg_mass.name, "event_ov_neg_mass");
  });
  EXPECT_EQ(out, "");
}

// Two contaminants, then three nutrient species: constituent k keeps slot k
// in every list, row k in every cell table and plane k in every soil column.
TEST(ConstituentAccounts, ConstituentsAddedTwiceKeepTheirSlots) {
  std::unique_ptr<model_record> rec(new model_record());
  const int cells = 4, layers = 3;
  grow_constituent_accounts(*rec, 2, 1, cells, layers);
  rec->OV_MASS_FINAL[2] = 7.0;
  rec->ov_mass.row(2)[cells] = 5.0;
  rec->soil_mass.plane(2)[cells][layers] = 3.0;
  grow_constituent_accounts(*rec, 3, 2, cells, layers);

  const array1d<double>* lists[] = {&rec->OV_MASS_INIT, &rec->OV_MASS_FINAL, &rec->event_ov_mass_init,
                                    &rec->ov_out_dmt, &rec->GLOBAL_MASS_FINAL, &rec->precip_conc,
                                    &rec->water_soil_partition_coef, &rec->event_soil_totals[7],
                                    &rec->event_chan_totals[6], &rec->chan_mass_final};
  for (const array1d<double>* l : lists) EXPECT_EQ(l->size(), 5) << l->name;
  EXPECT_EQ(rec->constituent_type.size(), 5);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(rec->constituent_type[k], k <= 2 ? 1 : 2) << k;
  EXPECT_EQ(rec->OV_MASS_FINAL[2], 7.0);
  EXPECT_EQ(rec->OV_MASS_FINAL[3], 0.0);
  EXPECT_EQ(rec->ov_mass.size(), 5);
  EXPECT_EQ(rec->ov_mass.row(2)[cells], 5.0);
  EXPECT_EQ(rec->ov_mass.row(5)[cells], 0.0);
  EXPECT_EQ(rec->soil_mass.size(), 5);
  EXPECT_EQ(rec->soil_mass.plane(2)[cells][layers], 3.0);
  EXPECT_EQ(rec->soil_mass.plane(5)[cells][layers], 0.0);
}

TEST(ConstituentAccounts, OutOfRangeAccessIsReportedOnceByNameAtTeardown) {
  const std::string out = console_of([] {
    std::unique_ptr<model_record> rec(new model_record());
    grow_constituent_accounts(*rec, 1, 1, 2, 1);
    rec->OV_MASS_FINAL[2] = 1.0;
    rec->OV_MASS_FINAL[3] += 1.0;
  });
  EXPECT_EQ(out, "Error: bad range addressed in array OV_MASS_FINAL\n");
}

}  // namespace
