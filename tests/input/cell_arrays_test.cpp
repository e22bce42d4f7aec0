#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "input/grid_fixture.h"
#include "run/model_record.h"

class CellArraysTest : public GridFileTest {
 protected:
  void SetUp() override {
    GridFileTest::SetUp();
    rec_ = std::make_unique<model_record>();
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
  EXPECT_EQ(rec_->wave[n][51][5], 1.0);
  ASSERT_NE(rec_->Melt_Vol, nullptr);
  rec_->Melt_Vol[n][rec_->melt_vol_slots + 2] = 1.0;
  ASSERT_NE(rec_->sn_stat, nullptr);
  rec_->sn_stat[n][22] = 1.0;
  EXPECT_EQ(rec_->scf[0], 0.0);
  for (int k = 1; k <= n; ++k) EXPECT_EQ(rec_->scf[k], 1.0);
  for (double* p : rec_->precip_hist) ASSERT_NE(p, nullptr);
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
    int count;
    std::string message;
  };
  const location_case cases[] = {
      {"two locations", "2\n1 1\n4 5\n", false, 2, ""},
      {"no location", "0\n", false, 0, ""},
      {"count missing", "", true, 0, "does not begin with a location count"},
      {"negative count", "-3\n", true, 0, "does not begin with a location count"},
      {"file ends early", "3\n1 1\n2 2\n      \n", true, 0, "ends before location 3 of 3"},
      {"count beyond the file", "2147483647\n1 1\n", true, 0,
       "gives more locations than the rest of the file can hold"},
      {"row outside the grid", "1\n5 1\n", true, 0, "(row 5, column 1)"},
      {"column 0", "1\n1 0\n", true, 0, "(row 1, column 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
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
    ASSERT_NE(rec_->overland_depth_row, nullptr);
    rec_->overland_depth_row[c.count + 1] = 0;  // elements 0..m+1 exist
    if (c.count == 2) {
      EXPECT_EQ(rec_->overland_depth_row[2], 4);
      EXPECT_EQ(rec_->overland_depth_col[2], 5);
    }
  }
}
