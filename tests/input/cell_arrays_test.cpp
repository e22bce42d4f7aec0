/*
 * Exercises alloc_cell_arrays on a small model record: which arrays the switches bring into being,
 * how large they are, what they hold at first and how the overland output locations are read. Each
 * test sets switches on the record made by the fixture and then calls alloc(), which returns
 * whatever was printed. A location file must be open before that call, because it is read during
 * the set-up. Calling alloc() repeatedly on one record tests that arrays are replaced.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "input/grid_fixture.h"
#include "run/model_record.h"

class CellArraysTest : public GridFileTest {
 protected:
  void SetUp() override {
    // The override hides the base version, which clears the status record, so it has to be called
    // explicitly.
    GridFileTest::SetUp();
    rec_ = std::make_unique<model_record>();
    // The grid has 4 x 5 = 20 cells while 60 are declared active below. The array sizes follow
    // num_active_cells alone, so the two need not agree here.
    rec_->rows = 4;
    rec_->cols = 5;
    rec_->num_active_cells = 60;  // more cells than snowpack wetting fronts
  }
  std::string alloc() {
    ::testing::internal::CaptureStdout();
    alloc_cell_arrays(rec_.get());
    return ::testing::internal::GetCapturedStdout();
  }
  void open_locations(file_handle& f, const std::string& text) {
    std::string path = write("locations.txt", text);
    // A failed assertion leaves only this helper. The calling test goes on, with no usable
    // location file in the record.
    ASSERT_TRUE(file_open("r", f, path));
  }
  std::unique_ptr<model_record> rec_;
};

TEST_F(CellArraysTest, LongTermSnowArraysHoldEveryCell) {
  rec_->long_term = 1;
  alloc();
  alloc();  // a second set-up of the same record replaces, never leaks
  const int n = rec_->num_active_cells;
  ASSERT_NE(rec_->wave, nullptr);
  // Every cell has its 51 fronts of 5 values, also beyond cell 51.
  for (int k = 1; k <= n; ++k)
    for (int f = 1; f <= 51; ++f)
      for (int v = 1; v <= 5; ++v) rec_->wave[k][f][v] += 1.0;
  // The value is exactly 1.0 after one addition, so this last slot started at 0 and no other cell,
  // front or value shares its memory.
  EXPECT_EQ(rec_->wave[n][51][5], 1.0);
  ASSERT_NE(rec_->Melt_Vol, nullptr);
  // Indexes start at 1, so this is the last valid column, two beyond melt_vol_slots.
  rec_->Melt_Vol[n][rec_->melt_vol_slots + 2] = 1.0;
  ASSERT_NE(rec_->sn_stat, nullptr);
  rec_->sn_stat[n][22] = 1.0;
  // Element 0 belongs to no cell and stays 0, while cells 1..n start at 1. The boundary types in
  // the next test follow the same pattern.
  EXPECT_EQ(rec_->scf[0], 0.0);
  for (int k = 1; k <= n; ++k) EXPECT_EQ(rec_->scf[k], 1.0);
  for (const owning_array<double>& p : rec_->precip_hist) ASSERT_NE(p, nullptr);
  EXPECT_EQ(rec_->vheight, nullptr);  // only with the Penman method
}

TEST_F(CellArraysTest, RichardsColumnsStartWithBoundaryTypeOne) {
  rec_->inf_richards = 1;
  alloc();
  for (int k = 1; k <= rec_->num_active_cells; ++k) EXPECT_EQ(rec_->bound_type[k], 1);
  EXPECT_EQ(rec_->bound_type[0], 0);
  ASSERT_NE(rec_->num1, nullptr);
  rec_->num1[151] = 1;
  EXPECT_NE(rec_->water_table_elev, nullptr);
  EXPECT_NE(rec_->soiltype, nullptr);
}

TEST_F(CellArraysTest, OverlandOutputLocationsAreReadAndChecked) {
  struct location_case {
    const char* what;
    std::string text;
    bool fatal;
    // The expected count after the set-up. It is 0 in each failing case, even if some locations
    // were read before the error.
    int count;
    std::string message;
  };
  // The grid is 4 by 5 with numbering from 1, so row 5 and column 0 are just outside. The line of
  // blanks in "file ends early" does not count as a third location. The count 2147483647, the
  // largest 32-bit int, has to be turned down by comparing it with what the file can still hold.
  const location_case cases[] = {
      {"two locations", "2\n1 1\n4 5\n", false, 2, ""},
      {"no location", "0\n", false, 0, ""},
      {"count missing", "", true, 0, "End of file reached in file"},
      {"count not a number", "two\n", true, 0, "holds text where a whole number is expected"},
      {"negative count", "-3\n", true, 0, "count -3 on line 1 of the location file"},
      {"file ends early", "3\n1 1\n2 2\n      \n", true, 0, "End of file reached in file"},
      {"count beyond the file", "2147483647\n1 1\n", true, 0,
       "gives more locations than the rest of the file can hold"},
      {"row outside the grid", "1\n5 1\n", true, 0, "(row 5, column 1)"},
      {"column 0", "1\n1 0\n", true, 0, "(row 1, column 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fatal mark would otherwise carry over from one case to the next, and a later failing
    // case would pass without reporting anything itself.
    status = status_record{};
    rec_ = std::make_unique<model_record>();
    rec_->rows = 4;
    rec_->cols = 5;
    rec_->num_active_cells = 20;
    rec_->overland_depths_flag = 1;
    open_locations(rec_->ov_depth_loc_file, c.text);
    const std::string out = alloc();
    EXPECT_EQ(status.fatal, c.fatal ? 1 : 0);
    EXPECT_EQ(rec_->overland_depth_count, c.count);
    if (c.fatal) {
      EXPECT_PRED2(has_text, out, c.message);
      continue;
    }
    if (c.count == 0) continue;
    // size() leaves out element 0, so it equals the number of locations. The assertion protects
    // the indexing below.
    ASSERT_EQ(rec_->overland_depth_row.size(), c.count);  // elements 1..m
    if (c.count == 2) {
      EXPECT_EQ(rec_->overland_depth_row[2], 4);
      EXPECT_EQ(rec_->overland_depth_col[2], 5);
    }
  }
}

// Without a switch only the arrays of every run are made; with every switch a
// second set-up replaces each array (the sanitizer build reports a leak
// otherwise) and sizes each one to the cell count.
TEST_F(CellArraysTest, SwitchesChooseTheArraysAndASecondSetUpReplacesThem) {
  EXPECT_EQ(alloc(), "");
  EXPECT_EQ(rec_->ov_depth.size(), 60);
  EXPECT_EQ(rec_->yes_exfil.size(), 60);
  // Each of these arrays belongs to some switch, and a null pointer is how the record shows that
  // it was not made.
  for (const owning_array<double>* p : {&rec_->ksat, &rec_->thi, &rec_->swe, &rec_->net_rain_rate,
                                        &rec_->flood_depth_max, &rec_->water_table_elev})
    EXPECT_EQ(*p, nullptr);
  EXPECT_EQ(rec_->soiltype, nullptr);
  EXPECT_EQ(rec_->gwbound, nullptr);

  // The switches are plain int members, so a list of their addresses is enough to turn them all
  // on.
  for (int* flag : {&rec_->flood_grid_flag, &rec_->conductivity_flag, &rec_->capillary_flag,
                    &rec_->porosity_flag, &rec_->pore_index_flag, &rec_->residual_sat_flag,
                    &rec_->area_reduction_flag, &rec_->green_ampt, &rec_->inf_redist,
                    &rec_->inf_layered_soil, &rec_->inf_richards, &rec_->gw_simulation,
                    &rec_->water_table_flag, &rec_->long_term, &rec_->et_calc_penman,
                    &rec_->interception_coeff_flag, &rec_->overland_lake_map_flag})
    *flag = 1;
  EXPECT_EQ(alloc(), "");
  EXPECT_EQ(alloc(), "");
  for (const owning_array<double>* p :
       {&rec_->ksat, &rec_->cap_head, &rec_->redist_theta, &rec_->unsat_drainable_porosity,
        &rec_->aquifer_bottom_elev, &rec_->canopy, &rec_->snow_ice, &rec_->net_rain_rate,
        &rec_->flood_depth_max, &rec_->precip_hist[4]})
    EXPECT_EQ(p->size(), 60);
  // size() is the highest index and not the number of elements: ids from 0 to capacity - 1 give
  // capacity - 1.
  EXPECT_EQ(rec_->num3.size(), soil_type_capacity - 1);  // soil ids 0..9,999
  EXPECT_EQ(rec_->oland_lake_new.size(), 60);
  EXPECT_EQ(rec_->THETA_ML.cols(), 4);
  EXPECT_EQ(rec_->Melt_Vol.cols(), rec_->melt_vol_slots + 2);
  EXPECT_EQ(rec_->wave.planes(), 60);
}
