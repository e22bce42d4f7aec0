/*
 * Feeds small text grids to the mask reader and then to the elevation reader, and checks the cell
 * numbering, cell centres, outlet and refusals that result. A test calls prepare, then read_mask,
 * then read_elevations where it needs elevations; the order matters because each step uses what
 * the one before left in the record. Outcomes come back by three routes: fields of the record, the
 * global status, and the console text that the helpers capture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input/grid_fixture.h"
#include "run/model_record.h"


namespace {

// Fixed pieces of the refusal message; the test prints the grid size, the direction and the
// computed cell size between them.
const char* const grid_size_lines[4] = {
    "\nThe grid size specified in the project file: ", " m differs from\n",
    "from the WATERSHED_MASK header.  Check your data to make sure they agree.\n",
    "TORVA terminating.\n\n"};

}  // namespace

class WatershedMaskTest : public GridFileTest {
 protected:
  void SetUp() override {
    GridFileTest::SetUp();
    // The two folders are globals that outlive the test, so their old values are kept and put back
    // in TearDown. Without that, later tests in the same process would still point at this test's
    // temporary folder.
    saved_output_ = output_folder;
    saved_project_ = project_folder;
    output_folder = dir_.path() + "/";  // "maskmap" goes into the temporary folder
    project_folder.clear();
    rec_ = std::make_unique<model_record>();
  }
  void TearDown() override {
    rec_.reset();
    output_folder = saved_output_;
    project_folder = saved_project_;
    GridFileTest::TearDown();
  }

  // A record for a rows x cols grid of gridsize metres, its mask grid
  // allocated as the set-up sequence allocates it, and the mask file open.
  void prepare(int rows, int cols, double gridsize, const std::string& mask_text) {
    rec_->rows = rows;
    rec_->cols = cols;
    rec_->gridsize = gridsize;
    // The arguments are the highest indices, not counts: a 3 x 3 grid passes 4 and 4, and rows and
    // columns 0 to 4 are then readable. Cells start at 1, which leaves a border of zeros on all
    // four sides.
    rec_->mask.alloc(rows + 1, cols + 1, "mask");
    std::string path = write("mask.asc", mask_text);
    ASSERT_TRUE(file_open("r", rec_->watershed_mask_file, path));
  }
  // Captures only what the reader itself prints. Success or refusal has to be read from status,
  // not from the returned text.
  std::string read_mask() {
    ::testing::internal::CaptureStdout();
    read_watershed_mask(rec_.get());
    return ::testing::internal::GetCapturedStdout();
  }
  // Call only after read_mask has succeeded, because the elevation array is sized from the number
  // of active cells it counted.
  std::string read_elevations(const std::string& text) {
    const int n = rec_->num_active_cells;
    rec_->cell_elevation.alloc(n);
    std::string path = write("elev.asc", text);
    // EXPECT rather than ASSERT, since the fatal gtest macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(file_open("r", rec_->elevation_file, path));
    ::testing::internal::CaptureStdout();
    read_elevation_map(rec_.get());
    return ::testing::internal::GetCapturedStdout();
  }

  std::unique_ptr<model_record> rec_;
  std::string saved_output_;
  std::string saved_project_;
};

TEST_F(WatershedMaskTest, PlusShapedMaskNumbersFiveCellsRowByRow) {
  // 30 m cells, west edge 1000, north edge 5000; mask values -1 and 7 are active too.
  prepare(3, 3, 30.0, header(3, 3) + "0 1 0\n-1 7 1\n0 1 0\n");
  const std::string out = read_mask();
  ASSERT_EQ(status.fatal, 0) << out;
  ASSERT_EQ(rec_->num_active_cells, 5);
  // The expected grid includes the zero border, so numbering that strayed outside the 3 x 3 cells
  // would show as well.
  const std::vector<std::vector<int>> numbered = {
      {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 2, 3, 4, 0}, {0, 0, 5, 0, 0}, {0, 0, 0, 0, 0}};
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) EXPECT_EQ(rec_->mask[i][j], numbered[i][j]) << i << "," << j;

  // Entry 0 is a filler that lets k be the cell number directly. Cell 4, for example, is row 2,
  // column 3, with its centre at x = 1000 + 2.5 * 30 = 1075 and y = 5000 - 1.5 * 30 = 4955.
  const int rows[6] = {0, 1, 2, 2, 2, 3};
  const int cols[6] = {0, 2, 1, 2, 3, 2};
  ASSERT_EQ(rec_->cell_row.n, 5);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(rec_->cell_row[k], rows[k]);
    EXPECT_EQ(rec_->cell_col[k], cols[k]);
    EXPECT_DOUBLE_EQ(rec_->cell_x[k], 1000 + (cols[k] - 0.5) * 30);
    EXPECT_DOUBLE_EQ(rec_->cell_y[k], 5000 - (rows[k] - 0.5) * 30);
  }
  EXPECT_DOUBLE_EQ(rec_->cell_x[2], 1015);  // cell (2, 1): centre 15 m in from the west edge
  EXPECT_DOUBLE_EQ(rec_->cell_y[1], 4985);  // cell (1, 2): 15 m below the north edge
  EXPECT_DOUBLE_EQ(rec_->watershed_area, 5 * 900.0);
  EXPECT_EQ(rec_->grid_map_type, 2);
  EXPECT_FALSE(rec_->watershed_mask_file.is_open());
  EXPECT_PRED2(has_text, out, "reading watershed mask from file: " + dir_.file("mask.asc"));
  EXPECT_PRED2(has_text, out, "number of grid cells in watershed: 5\n");

  // The numbered mask is written in the same six-line form and reads back
  // into the same mask.
  const std::string maskmap = test_support::read_file(dir_.file("maskmap"));
  // The comparison is exact, down to the blank after the last value of a row. South is 5000 - 3 *
  // 30 = 4910 and east is 1000 + 3 * 30 = 1090.
  EXPECT_EQ(maskmap,
            "north:   5000.00\nsouth:   4910.00\neast:   1090.00\nwest:   1000.00\n"
            "rows:     3\ncols:     3\n0 1 0 \n2 3 4 \n0 5 0 \n");
  int_grid back(3, 3);
  read(dir_.file("maskmap"), 2, back.get(), nullptr, nullptr, nullptr, 3, 3);
  EXPECT_EQ(status.fatal, 0);
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) EXPECT_EQ(back.cells[i][j], rec_->mask[i][j]);
}

TEST_F(WatershedMaskTest, CellSizeMustAgreeWithGridSizeToATenthOfAMetre) {
  struct size_case {
    double gridsize;
    double north, east;  // south and west are 0, three rows and three columns
    bool accepted;
    const char* direction;
  };
  // In the last row both directions measure 30.0 m against 30.1 m, and the north-south message is
  // the one expected.
  const size_case cases[] = {
      {30.0, 90.12, 90.0, true, ""},              // 30.04 m north-south: both give 300
      {30.0, 90.3, 90.0, false, "north-south"},   // 30.1 m refused
      {30.0, 90.0, 90.3, false, "east-west"},     // east-west is checked second
      {30.1, 90.0, 90.0, false, "north-south"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.gridsize) + " " + std::to_string(c.north));
    status = status_record{};
    // A new record for each case, so that a count of zero after a refusal cannot be confused with
    // the nine cells of an accepted case.
    rec_ = std::make_unique<model_record>();
    rec_->toolbox_mode = 1;  // silences the set-up lines, not these
    prepare(3, 3, c.gridsize, header(3, 3, c.north, 0, c.east, 0) + "1 1 1\n1 1 1\n1 1 1\n");
    const std::string out = read_mask();
    EXPECT_EQ(status.fatal, c.accepted ? 0 : 1);
    if (c.accepted) {
      EXPECT_EQ(rec_->num_active_cells, 9);
      continue;
    }
    EXPECT_EQ(rec_->num_active_cells, 0);  // nothing numbered after the refusal
    char block[512];
    // South and west are 0, so north or east divided by three is the cell size in the refused
    // direction. For 90.3 this prints as 30.1000.
    std::snprintf(block, sizeof block,
                  "%s%7.4f%sthe %s dimension of the raster grid cells %7.4f m as calculated\n%s%s",
                  grid_size_lines[0], c.gridsize, grid_size_lines[1], c.direction,
                  (c.direction[0] == 'n' ? c.north : c.east) / 3.0, grid_size_lines[2],
                  grid_size_lines[3]);
    EXPECT_PRED2(has_text, out, block);
  }

  // SUPER_QUIET silences the four lines, not the refusal.
  status = status_record{};
  rec_ = std::make_unique<model_record>();
  rec_->super_quiet = 1;
  // 90.3 / 3 = 30.1 m, the same mismatch as the second case above, so only the printing can
  // differ.
  prepare(3, 3, 30.0, header(3, 3, 90.3, 0, 90, 0) + "1 1 1\n1 1 1\n1 1 1\n");
  const std::string out = read_mask();
  EXPECT_EQ(status.fatal, 1);
  EXPECT_PRED2(lacks_text, out, "differs from");
}

TEST_F(WatershedMaskTest, MaskWithoutActiveCellsIsRefused) {
  // 60 / 2 = 30 m agrees with the grid size, which leaves the lack of active cells as the reason
  // for the refusal.
  prepare(2, 2, 30.0, header(2, 2, 60, 0, 60, 0) + "0 0\n0 0\n");
  const std::string out = read_mask();
  EXPECT_EQ(status.fatal, 1);
  EXPECT_PRED2(has_text, out, "has no active cell");
}

TEST_F(WatershedMaskTest, ElevationsLoadInCellOrderAndTheOutletIsFound) {
  prepare(3, 3, 30.0, header(3, 3) + "0 1 0\n1 1 1\n0 1 0\n");
  read_mask();
  ASSERT_EQ(status.fatal, 0);
  rec_->outrow = 3;
  rec_->outcol = 2;
  // The 9s lie on inactive cells; one of them among the loaded elevations would mean the mask was
  // not followed. Row 3, column 2 is the fifth active cell, hence outlet cell 5.
  const std::string out = read_elevations(header(3, 3) + "9 101.5 9\n102 103 104\n9 99.25 9\n");
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(rec_->grid_map_type, 1);
  const double expected[6] = {0, 101.5, 102, 103, 104, 99.25};
  for (int k = 0; k <= 5; ++k) EXPECT_DOUBLE_EQ(rec_->cell_elevation[k], expected[k]);
  EXPECT_EQ(rec_->outlet_cell, 5);
  EXPECT_PRED2(has_text, out, "outlet is in grid cell: 5\n");
  EXPECT_FALSE(rec_->elevation_file.is_open());
}

TEST_F(WatershedMaskTest, OutletOutsideTheMaskIsFatalUnlessChannelsAreRouted) {
  struct outlet_case {
    int row, col, chan_explic;
    bool fatal;
  };
  // The first three points fall on zeros of the mask or its border. Column 9 lies beyond the
  // allocated columns 0 to 4, so that case needs a range check before the mask is indexed.
  const outlet_case cases[] = {
      {1, 1, 0, true},   // a corner outside the plus
      {0, 2, 0, true},   // row 0
      {4, 2, 0, true},   // beyond the grid
      {2, 9, 0, true},
      {0, 2, 1, false},  // explicit channel routing takes the outlet from the channel
      {1, 1, 1, false},
  };
  const std::string lines[4] = {
      "\nThe outlet row and column you specified in the project file are not\n",
      "inside the watershed mask.  Check the outlet row and column again, and\n",
      "make sure they are correctly specified in the project file using the\n",
      "OUTROW and OUTCOL project file cards.  TORVA terminating.\n\n"};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    status = status_record{};
    rec_ = std::make_unique<model_record>();
    rec_->toolbox_mode = 1;  // quiet set-up lines; the outlet message is always printed
    prepare(3, 3, 30.0, header(3, 3) + "0 1 0\n1 1 1\n0 1 0\n");
    read_mask();
    ASSERT_EQ(status.fatal, 0);
    rec_->outrow = c.row;
    rec_->outcol = c.col;
    rec_->chan_explic = c.chan_explic;
    const std::string out =
        read_elevations(header(3, 3) + "1 1 1\n1 1 1\n1 1 1\n");
    EXPECT_EQ(status.fatal, c.fatal ? 1 : 0);
    // Cells are numbered from 1, so 0 means no outlet cell. It stays 0 in the accepted cases too.
    EXPECT_EQ(rec_->outlet_cell, 0);
    if (c.fatal)
      EXPECT_PRED2(has_text, out, lines[0] + lines[1] + lines[2] + lines[3]);
    else
      EXPECT_PRED2(lacks_text, out, "inside the watershed mask");
  }
}
