// The nutrient object: species names and partners, un-ionised ammonia
// against the published equilibrium fractions, the derived totals per cell,
// stream node and lake.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/record_fixture.h"
#include "transport/transport.h"

namespace {

using test_support::console_of;

TEST(NutrientObject, SpeciesNamesAndPartners) {
  std::string name = "untouched";
  nsm_species_name(12, name, 0);
  EXPECT_EQ(name, "untouched");  // water number 12 writes nothing
  nsm_species_name(2, name, 0);
  EXPECT_EQ(name, "Ammonium (NH4+)");
  nsm_species_name(2, name, 1);
  EXPECT_EQ(name, "Ammonium (NH4+)");
  nsm_species_name(4, name, 0);
  EXPECT_EQ(name, "Organic Phosphorous (Organic P)");
  nsm_species_name(8, name, 1);
  EXPECT_EQ(name, "Mineral Solution Phosphorus");
  nsm_species_name(13, name, 1);
  EXPECT_EQ(name, "Mineral Solution Phosphorus");

  const int first = 4;
  // water -> soil: NO3 -> soil nitrate, NH4 -> soil ammonium, ON -> organic active N,
  // OP -> organic active P, DP -> mineral solution P; NO2 has none.
  EXPECT_EQ(nsm_partner(first + 1, first, 1), first + 3);
  EXPECT_EQ(nsm_partner(first + 2, first, 1), first + 2);
  EXPECT_EQ(nsm_partner(first + 4, first, 1), first + 10);
  EXPECT_EQ(nsm_partner(first + 5, first, 1), first + 8);
  EXPECT_EQ(nsm_partner(first + 0, first, 1), -1);
  EXPECT_EQ(nsm_partner(first + 8, first, 0), first + 5);
  EXPECT_EQ(nsm_partner(first + 10, first, 0), first + 4);
  // Outside the nutrient window the index comes back unchanged.
  EXPECT_EQ(nsm_partner(first - 1, first, 1), first - 1);
  EXPECT_EQ(nsm_partner(first + 13, first, 0), first + 13);
}

// The un-ionised share NH3/(NH3 + NH4+) in moles against the percentages
// published for freshwater (Emerson et al., 1975).
TEST(NutrientObject, UnionisedAmmoniaMatchesPublishedFractions) {
  struct row {
    double temp, pH, percent;
  };
  const row table[] = {{20, 7.0, 0.396}, {20, 7.5, 1.24}, {20, 8.0, 3.82}, {20, 9.0, 28.4},
                       {25, 7.0, 0.566}, {25, 8.0, 5.38}, {25, 9.0, 36.3}, {10, 7.0, 0.186},
                       {10, 8.0, 1.83},  {10, 9.0, 15.7}};
  for (const row& r : table) {
    const double nh4 = 10.0, volume = 2.0;
    const double nh3 =
        nsm_nh3_mass(nh4, volume, nsm_ammonium_ka(r.temp), std::pow(10.0, -r.pH), 1e-7);
    const double mol_nh3 = nh3 / 17.031, mol_nh4 = nh4 / 18.039;
    const double percent = 100.0 * mol_nh3 / (mol_nh3 + mol_nh4);
    EXPECT_NEAR(percent, r.percent, 0.006 * r.percent) << r.temp << " C, pH " << r.pH;
  }
}

class NutrientTotals : public ::testing::Test {
 protected:
  void SetUp() override {
    console_of([this] {
      nsm_ov_alloc(ov, 2, depth, nullptr, 1.0, 20.0);
      nsm_ov_setup(1, nullptr, nullptr, ov, 1.0, 7.5);
      nsm_st_alloc(1, 1, st, area_rows, dx, nullptr, nullptr, nullptr, 20.0);
      nsm_st_setup(2, 2, st, nx, ltype, 1, nullptr, nullptr, 7.5);
      nsm_lake_alloc(1, lake, lake_volume, nullptr, 20.0);
      nsm_lake_setup(nullptr, lake, 1, nullptr, 1, ltype, nullptr, 7.5);
    });
  }
  void put(nsm_species (&s)[nsm_water_species], int i, double no2, double no3, double nh4,
           double on, double op, double dp) {
    const double v[] = {no2, no3, nh4, on, op, dp};
    for (int k = 0; k < 6; ++k) s[k].mass[i] = v[k];
  }
  double depth[3] = {0.0, 2.0, 0.00005};  // cell 1: 2 m3; cell 2: below 1e-4 m3
  double area_row0[2] = {0, 0}, area_row1[2] = {0, 1.0};
  double* area_rows[2] = {area_row0, area_row1};  // [node][link]
  double dx[2] = {0, 1.0};
  int nx[2] = {0, 1};
  int ltype[2] = {0, 4};
  double lake_volume[2] = {0, 1.0};
  nsm_ov_part ov;
  nsm_st_part st;
  nsm_lake_part lake;
};

TEST_F(NutrientTotals, AmmoniaAndTotalsPerCell) {
  EXPECT_NEAR(ov.Ka, 3.9578e-10, 1e-14);
  put(ov.species, 1, 1.0, 2.0, 10.0, 3.0, 4.0, 5.0);
  put(ov.species, 2, 1.0, 2.0, 10.0, 3.0, 4.0, 5.0);
  nsm_ov_nh3(ov);
  EXPECT_NEAR(ov.nh3[1], 0.11816, 5e-6);
  EXPECT_EQ(ov.nh3[2], 0.0);  // dry cell
  const std::vector<double>& n = nsm_ov_total_n(ov);
  EXPECT_DOUBLE_EQ(n[1], 16.0 + ov.nh3[1]);
  EXPECT_DOUBLE_EQ(n[2], 16.0);
  EXPECT_DOUBLE_EQ(nsm_ov_total_p(ov)[1], 9.0);
}

// 5e-8 mol/m3 of ammonium in 1 m3: above the stream threshold, below the
// cell and lake threshold.
TEST_F(NutrientTotals, StreamNodesKeepAmmoniaThatCellsAndLakesDrop) {
  const double nh4 = 5e-8 * 18.039;
  const int k = 1 + 1 * st.stride;
  put(st.species, k, 0, 0, nh4, 2.0, 1.0, 1.0);
  put(lake.species, 1, 0, 0, nh4, 2.0, 1.0, 1.0);
  ov.species[nsm_nh4].mass[1] = nh4 * 2.0;  // same concentration in the 2 m3 cell
  nsm_st_nh3(st);
  nsm_lake_nh3(lake);
  nsm_ov_nh3(ov);
  EXPECT_GT(st.nh3[k], 0.0);
  EXPECT_EQ(lake.nh3[1], 0.0);
  EXPECT_EQ(ov.nh3[1], 0.0);
  EXPECT_DOUBLE_EQ(nsm_st_tkn(st)[k], nh4 + 2.0 + st.nh3[k]);
  EXPECT_DOUBLE_EQ(nsm_st_total_n(st)[k], nh4 + 2.0 + st.nh3[k]);
  EXPECT_DOUBLE_EQ(nsm_st_total_p(st)[k], 2.0);
  // Lake totals are separate arrays: TKN after total N leaves total N.
  lake.species[nsm_no3].mass[1] = 7.0;
  const double total_n = nsm_lake_total_n(lake)[1];
  EXPECT_DOUBLE_EQ(nsm_lake_tkn(lake)[1], nh4 + 2.0);
  EXPECT_DOUBLE_EQ(lake.total_n[1], total_n);
  EXPECT_DOUBLE_EQ(total_n, nh4 + 9.0);
}

}  // namespace
