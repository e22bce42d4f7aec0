// Cell connectivity and slopes on an L-shaped watershed with dikes, and the
// checks of the dike low spots, each with the text it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/base.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "surface/surface.h"
#include "surface/surface_fields.h"

namespace {

bool has_text(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// Four rows, three columns:   1 2 .
//                             3 . .
//                             4 5 6
// A dike runs between cells 1 and 3 (bottom of 1, top of 3) and between
// cells 4 and 5 (right of 4, left of 5).
class Connectivity : public ::testing::Test {
 protected:
  void SetUp() override {
    status = status_record{};
    test_support::overland_grid_fixture spec;
    spec.rows = 3;
    spec.cols = 3;
    spec.gridsize = 10.0;
    spec.active = [](int row, int col) {
      return col == 1 || row == 3 || (row == 1 && col == 2);
    };
    rec_ = test_support::make_overland_record(spec);
    r = rec_.get();
    r->super_quiet = 1;
    const double z[] = {0, 10.0, 9.5, 8.0, 5.0, 4.0, 3.7};
    for (int i = 0; i <= 6; ++i) r->cell_elevation[i] = z[i];
    // Whatever the grid helper filled in is overwritten by the steps.
    for (int i = 1; i <= 6; ++i) {
      r->rightcon[i] = r->leftcon[i] = r->belowcon[i] = r->abovecon[i] = -7;
      r->slope_x[i] = r->slope_y[i] = 99.0;
    }
    dikes_.assign({0, 4, 0, 1, 2, 8, 0});
    copy_dikes();
  }
  void TearDown() override { status = status_record{}; }
  void copy_dikes() {
    r->dike_mask.alloc(static_cast<int>(dikes_.size()) - 1, "dike_mask");
    for (std::size_t i = 0; i < dikes_.size(); ++i) r->dike_mask[static_cast<int>(i)] = dikes_[i];
  }
  std::vector<int> cells(const int* a) const { return std::vector<int>(a + 1, a + 7); }

  // Runs the connectivity step on one low spot; gives what it printed.
  std::string check(const std::vector<lowspot_record>& spots) {
    status = status_record{};
    r->dike_map_flag = 1;
    r->lowspot_file_flag = 1;
    r->lowspots.assign(1, lowspot_record{});
    r->lowspots.insert(r->lowspots.end(), spots.begin(), spots.end());
    r->num_lowspots = static_cast<int>(spots.size());
    copy_dikes();
    testing::internal::CaptureStdout();
    build_cell_connectivity(r);
    return testing::internal::GetCapturedStdout();
  }

  test_support::record_ptr rec_;
  model_record* r = nullptr;
  std::vector<int> dikes_;
};

lowspot_record spot(int row, int col, int direction, double fraction, double crest) {
  lowspot_record s;
  s.row = row;
  s.col = col;
  s.direction = direction;
  s.length_fraction = fraction;
  s.crest_elevation = crest;
  s.flow = 5.0;
  return s;
}

TEST_F(Connectivity, NeighboursAndSlopesOfAnLShapedWatershed) {
  r->dike_map_flag = 1;  // a dike stops flow in the routing, not in these links
  r->super_quiet = 0;
  testing::internal::CaptureStdout();
  build_cell_connectivity(r);
  const std::string out = testing::internal::GetCapturedStdout();
  compute_cell_slopes(r);
  EXPECT_EQ(out, "building cell to cell connectivity information\n");
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(cells(r->rightcon), (std::vector<int>{2, 0, 0, 5, 6, 0}));
  EXPECT_EQ(cells(r->leftcon), (std::vector<int>{0, 1, 0, 0, 4, 5}));
  EXPECT_EQ(cells(r->belowcon), (std::vector<int>{3, 0, 4, 0, 0, 0}));
  EXPECT_EQ(cells(r->abovecon), (std::vector<int>{0, 0, 1, 3, 0, 0}));
  EXPECT_EQ(r->rightcon[0], 0);
  // x: cells without a right neighbour take the slope of the cell numbered
  // before them (cell 3 that of cell 2, a row above).
  const double sx[] = {0.05, 0.05, 0.05, 0.1, 0.03, 0.03};
  // y: the bottom cell of a column takes the slope of the cell above it;
  // cells with neither a lower nor an upper neighbour keep 0.
  const double sy[] = {0.2, 0.0, 0.3, 0.3, 0.0, 0.0};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_NEAR(r->slope_x[i], sx[i - 1], 1e-12) << "cell " << i;
    EXPECT_NEAR(r->slope_y[i], sy[i - 1], 1e-12) << "cell " << i;
  }
  EXPECT_EQ(r->low_spot_flow_cell, nullptr);  // no low-spot file
}

TEST_F(Connectivity, FirstCellWithoutRightNeighbourGetsZeroSlope) {
  // A single-cell-wide column: every cell copies the one before, cell 1 gets 0.
  test_support::overland_grid_fixture spec;
  spec.rows = 3;
  spec.cols = 1;
  spec.elevation = [](int row, int) { return 10.0 - row; };
  test_support::record_ptr col = test_support::make_overland_record(spec);
  col->super_quiet = 1;
  build_cell_connectivity(col.get());
  compute_cell_slopes(col.get());
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(col->slope_x[i], 0.0) << i;
  EXPECT_NEAR(col->slope_y[1], 0.1, 1e-12);
  EXPECT_NEAR(col->slope_y[3], 0.1, 1e-12);
}

TEST_F(Connectivity, LowSpotChecksPrintTheirTextAndStop) {
  struct refusal {
    const char* what;
    lowspot_record s;
    std::string text;
  };
  const std::string high =
      "\nThe elevation of the overland flow dike low spot you specified in the grid\n";
  const refusal cases[] = {
      {"fraction above 1.5", spot(1, 1, 4, 1.6, 10.5),
       "\nThe fraction of the grid-size specified for the lowspot in the grid at\n"
       "row 1 col 1 is unreasonable, with a value of 1.600000.  Acceptable\n"
       " values range from 0.0 to 1.5.  Change the value.  Program terminated.\n"},
      {"fraction below 0", spot(1, 1, 4, -0.1, 10.5),
       "row 1 col 1 is unreasonable, with a value of -0.100000.  Acceptable\n"},
      {"direction 3", spot(1, 1, 3, 0.5, 10.5),
       "\nThe low spot flow direction specified in row 1 col 1 in the file spots.txt\n"
       "is not valid.  The only possible directions are: 1- top boundary, 2- right\n"
       "boundary, 4- bottom boundary, or 8- left boundary.\n"
       "Edit your lowspot file and try again.  Program terminated.\n"},
      {"cell without a dike", spot(1, 2, 8, 0.5, 10.5),
       "\nYou have specified an overland flow dike in row 1 col 2\n"
       "There is no dike adjacent to this grid cell.  Program stopped.\n"},
      {"position outside the watershed", spot(2, 2, 8, 0.5, 10.5),
       "There is no dike adjacent to this grid cell.  Program stopped.\n"},
      {"neighbour without a dike", spot(1, 1, 2, 0.5, 10.5),
       "\nYou have specified a low spot on the right boundary of the grid\n"
       "cell at row 1 col 1.  Either the side you have specified is not on\n"
       "an overland flow dike, or the cell on the other side is out of the\n"
       "watershed.  Check your low spot file.  Program terminated.\n"},
      {"side on the border of the grid", spot(1, 1, 1, 0.5, 10.5),
       "\nYou have specified a low spot on the top boundary of the grid\n"},
      {"crest below the cell", spot(1, 1, 4, 0.5, 9.9),
       high + "cell located at row 1 col 1 is 9.900000 m.  This elevation is lower than the\n"
              "elevation of the grid cell, which is 10.000000 m.  This situation is impossible.\n"
              "Please raise the low spot elevation to be greater than the grid cell elevation.\n"
              "Dike / low spot on bottom side of cell\nProgram terminated\n"},
      {"crest below the cell across the dike", spot(2, 1, 1, 0.5, 9.0),
       high + "cell located at row 2 col 1 is 9.000000 m.  This elevation is lower than the\n"
              "elevation of the grid cell on the other side of the dike, which is 10.000000 m.\n"
              "This situation is impossible.  Please raise the low spot elevation to be\n"
              "greater than the grid cell elevation.\n"
              "Dike / low spot on top side of cell\nProgram terminated\n"},
      {"low spot along the dike", spot(3, 1, 1, 0.5, 9.0),
       "\nThe low spot you have specified in the grid at row 3  col 1 does not\n"
       "cross the dike.  Rather, it runs _along_ the dike.  You specified flow\n"
       "at this low spot across the top boundary of the cell, while the dike\n"
       "is running in a different direction than along the top of the cell.\n"
       "Program terminated.\n"},
      {"row outside the grid", spot(4, 1, 1, 0.5, 9.0),
       "\nThe low spot in row 4 col 1 of the file spots.txt lies outside the grid of 3 rows\n"
       "and 3 columns.  Check your low spot file.  Program terminated.\n"},
      {"column outside the grid", spot(1, 0, 1, 0.5, 9.0), "lies outside the grid"},
  };
  std::snprintf(r->lowspot_in_file_name, sizeof r->lowspot_in_file_name, "%s", "spots.txt");
  for (const refusal& c : cases) {
    const std::string out = check({c.s});
    EXPECT_TRUE(has_text(out, c.text)) << c.what << "\n" << out;
    EXPECT_EQ(status.fatal, 1) << c.what;
  }
  // The along-the-dike texts of the other three sides.
  dikes_.assign({0, 4, 0, 1, 4, 4, 0});  // cells 4 and 5: dikes on their bottom sides only
  EXPECT_TRUE(has_text(check({spot(3, 1, 2, 0.5, 9.0)}),
                       "at this low spot across the right boundary of the cell, while the dike\n"
                       "is running in a different direction than along the right side of the "
                       "cell.\n"));
  EXPECT_TRUE(has_text(check({spot(3, 2, 8, 0.5, 9.0)}),
                       "at this low spot across the left boundary of the cell, while the dike\n"
                       "is running in a different direction than along the left side of the "
                       "cell.\n"));
  // Cell 1 on its top side, cell 3 on its right side: both on the edge.
  dikes_.assign({0, 1, 0, 2, 0, 0, 0});
  EXPECT_TRUE(has_text(check({spot(1, 1, 4, 0.5, 10.5)}),
                       "at this low spot across the bottom boundary of the cell, while the dike\n"
                       "is running in a different direction than along the bottom of the "
                       "cell.\n"));
}

// A dike between two cells holds water whichever of the two marks it: the
// set-up marks it on both, each on its own side (the routing reads a face's
// dike from the cell left of it or above it). Dikes on the watershed's edge
// stay as they are; codes outside 0..15 are refused.
TEST_F(Connectivity, DikeMarkedOnEitherCellIsMarkedOnBoth) {
  struct dike_case {
    const char* what;
    std::vector<int> dikes;
    std::vector<int> paired;  // empty: refused
    const char* text;
  };
  const dike_case cases[] = {
      {"both sides marked, and edge dikes", {0, 4 + 2, 8, 1 + 8, 2 + 4, 8, 2},
       {0, 4 + 2, 8, 1 + 8, 2 + 4, 8, 2}, nullptr},
      {"left cell only", {0, 0, 0, 0, 2, 0, 0}, {0, 0, 0, 0, 2, 8, 0}, nullptr},
      {"right cell only", {0, 0, 0, 0, 0, 8, 0}, {0, 0, 0, 0, 2, 8, 0}, nullptr},
      {"lower cell only", {0, 0, 0, 1, 0, 0, 0}, {0, 4, 0, 1, 0, 0, 0}, nullptr},
      {"code above 15", {0, 4, 0, 1, 16, 0, 0}, {},
       "The overland flow dike map gives grid cell 4 (row 3 col 1) the code 16."},
      {"negative code", {0, 4, 0, 1, 0, -1, 0}, {},
       "The overland flow dike map gives grid cell 5 (row 3 col 2) the code -1."},
  };
  for (const dike_case& c : cases) {
    status = status_record{};
    dikes_ = c.dikes;
    copy_dikes();
    r->dike_map_flag = 1;
    r->lowspot_file_flag = 0;
    testing::internal::CaptureStdout();
    build_cell_connectivity(r);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.text == nullptr) {
      EXPECT_EQ(status.fatal, 0) << c.what << "\n" << out;
      for (int i = 1; i < static_cast<int>(c.paired.size()); ++i)
        EXPECT_EQ(r->dike_mask[i], c.paired[i]) << c.what << " cell " << i;
    } else {
      EXPECT_EQ(status.fatal, 1) << c.what;
      EXPECT_TRUE(has_text(out, c.text)) << c.what << "\n" << out;
    }
  }
}

TEST_F(Connectivity, GoodLowSpotsPassAndTheFirstBadOneStops) {
  // Fractions 0 and 1.5 and a crest equal to the higher cell are accepted.
  std::string out = check({spot(1, 1, 4, 0.0, 10.0), spot(2, 1, 1, 1.5, 10.0),
                           spot(3, 1, 2, 1.0, 5.0), spot(3, 2, 8, 1.0, 5.0)});
  EXPECT_EQ(status.fatal, 0) << out;
  ASSERT_NE(r->low_spot_flow_cell, nullptr);
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(r->low_spot_flow_cell[i], 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(r->lowspots[i].flow, 0.0) << i;

  out = check({spot(1, 1, 4, 0.5, 10.5), spot(1, 1, 3, 0.5, 10.5), spot(1, 1, 4, 2.0, 10.5)});
  EXPECT_EQ(status.fatal, 1);
  EXPECT_TRUE(has_text(out, "flow direction")) << out;
  EXPECT_FALSE(has_text(out, "unreasonable")) << out;  // the third is never examined
  EXPECT_EQ(r->lowspots[1].flow, 0.0);
  EXPECT_EQ(r->lowspots[3].flow, 5.0);

  // Dike map on without a low-spot file (or the reverse): nothing is examined.
  for (int flags : {1, 2}) {
    status = status_record{};
    r->low_spot_flow_cell.release();
    r->dike_map_flag = flags == 1;
    r->lowspot_file_flag = flags == 2;
    build_cell_connectivity(r);
    EXPECT_EQ(status.fatal, 0);
    EXPECT_EQ(r->low_spot_flow_cell, nullptr);
  }
}

}  // namespace
