// Construction and teardown of the model record: the defaults a project
// leaves to the record, a silent teardown, the bad-range report of a checked array, and
// what the teardown drops beyond the record's own members.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "calibration/calibration.h"
#include "input/input.h"
#include "output/output.h"
#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "input/setup_chain_fixture.h"
#include "support/record_fixture.h"

namespace {

using test_support::record_ptr;

record_ptr fresh_record() { return record_ptr(model_record_init(new model_record())); }

// The defaulted fields of two records compared one by one.
void expect_same_defaults(const model_record& a, const model_record& b) {
#define SAME_FIELD(field) EXPECT_EQ(a.field, b.field) << #field
  SAME_FIELD(cms_to_cfs);
  SAME_FIELD(float_maps_flag);
  SAME_FIELD(ov_sweep_order);
  SAME_FIELD(ov_contam_sweep_order);
  SAME_FIELD(overbank_max_dv);
  SAME_FIELD(chan_first_step);
  SAME_FIELD(chan_contam_out_name);
  SAME_FIELD(uniform_rain_steps);
  SAME_FIELD(gw_sweep_order);
  SAME_FIELD(gw_relax_coeff);
  SAME_FIELD(m_river);
  SAME_FIELD(satsource_output_flag);
  SAME_FIELD(flush_buffer);
  SAME_FIELD(num_contam);
  SAME_FIELD(melt_vol_slots);
  SAME_FIELD(effective_porosity);
  SAME_FIELD(flow_exponent);
  SAME_FIELD(snow_step_seconds);
  SAME_FIELD(snow_melt_divisor);
  SAME_FIELD(snow_heat_offset);
  SAME_FIELD(run_flag);
  SAME_FIELD(toolbox_mode);
  SAME_FIELD(optimize_flag);
  SAME_FIELD(results_out);
  SAME_FIELD(analyzer_list);
#undef SAME_FIELD
}

// A project that leaves a card out gets the default the record starts with:
// the loader's own defaults agree with the record's, and a record loaded and
// released before leaves nothing behind in the next one.
using RecordThroughLoader = SetupChainTest;

TEST_F(RecordThroughLoader, CardsLeftOutKeepTheDefaultsOfAFreshRecord) {
  const record_ptr fresh = fresh_record();
  const std::string groups = "CHAN_EXPLIC\nWATER_TABLE @/in.txt\nGW_SIMULATION\nGW_UNIF_POROSITY 0.3\n";
  load(groups + "OVERBANK_MAX_DV 0.5\nM_RIVER 2\nFLUSH_BUFFER 10\nGW_RELAX_COEFF 0.5\n");
  ASSERT_EQ(status.fatal, 0) << out_;
  // The cards took effect in the first record.
  EXPECT_NE(rec_->overbank_max_dv, fresh->overbank_max_dv);
  EXPECT_NE(rec_->m_river, fresh->m_river);
  EXPECT_NE(rec_->flush_buffer, fresh->flush_buffer);
  EXPECT_NE(rec_->gw_relax_coeff, fresh->gw_relax_coeff);
  load(groups);
  ASSERT_EQ(status.fatal, 0) << out_;
  EXPECT_EQ(rec_->chan_explic, 1);
  EXPECT_EQ(rec_->gw_simulation, 1);
  expect_same_defaults(*fresh, *rec_);
}

TEST(ModelRecord, ReleaseRightAfterCreationPrintsNothing) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  fresh_record().reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ModelRecord, BadRangeIsReportedOnceAtTeardown) {
  record_ptr rec = fresh_record();
  array1d_grow(rec->cell_row, 4);
  ::testing::internal::CaptureStdout();
  rec->cell_row[5] = 1;
  rec->cell_row[-1] = 2;
  rec->cell_row[2] = 3;
  const std::string during_run = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(during_run, "");
  ::testing::internal::CaptureStdout();
  rec.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Error: bad range addressed in array cell_row\n");
}

TEST(ModelRecord, ReleaseDropsWhatTheRecordRefersTo) {
  static int destroyed = 0;
  struct counted : analyzer {
    void notify(model_record*, int) override {}
    ~counted() override { ++destroyed; }
  };
  destroyed = 0;
  record_ptr rec = fresh_record();
  for (int i = 0; i < 3; ++i) {
    auto a = std::make_unique<counted>();
    a->next = std::move(rec->analyzer_list);
    rec->analyzer_list = std::move(a);
  }
  calib_results holder;
  double peaks[3] = {};
  holder.sim_peaks = peaks;
  double1d_alloc(holder.loc_peaks, 2);
  double1d_alloc(holder.loc_volumes, 2);
  rec->results_out = &holder;
  set_summary_target(&rec->summary_file);
  rec.reset();
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(holder.loc_peaks, nullptr);
  EXPECT_EQ(holder.loc_volumes, nullptr);
  EXPECT_EQ(holder.sim_peaks, peaks);  // the driver's buffers stay
  EXPECT_EQ(summary_target(), nullptr);
}

// The lists and the replacement state go with the run: nothing of them is
// left for whatever the process does next.
TEST(ModelRecord, ReleaseEmptiesTheRunsInputListsAndReplacementState) {
  replace_list.push_back(replace_pair());
  replace_mode = 1;
  replace_row = 2;
  replace_row_handed = 1;
  well_table.push_back(well_table_entry());
  fresh_record().reset();
  EXPECT_TRUE(replace_list.empty());
  EXPECT_TRUE(well_table.empty());
  EXPECT_EQ(replace_mode, 0);
  EXPECT_EQ(replace_row, 0);
  EXPECT_EQ(replace_row_handed, 0);
}

}  // namespace
