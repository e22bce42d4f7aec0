// Topographic index and upslope area against areas worked by hand on planes,
// a corner-draining square, a lone cell and a long plane draining north.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "subsurface/subsurface.h"
#include "support/program_runner.h"

namespace {

// A full rows x cols watershed with elevation z(row, col).
struct terrain {
  int rows;
  int cols;
  owning_array2d<int> mask;
  std::vector<double> elevation;
  template <class F>
  terrain(int r, int c, F z) : rows(r), cols(c), elevation(1, 0.0) {
    mask.alloc(rows + 1, cols + 1);
    mask.fill(0);
    int n = 0;
    for (int row = 1; row <= rows; ++row)
      for (int col = 1; col <= cols; ++col) {
        mask[row][col] = ++n;
        elevation.push_back(z(row, col));
      }
  }
  int cell(int row, int col) const { return mask[row][col]; }
  std::vector<double> out() const { return std::vector<double>(elevation.size(), -99.0); }
};

// Each test writes upslope.out in a folder of its own: the tests run side by
// side, and a shared working folder let one remove another's file.
class Topography : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
  test_support::temp_folder folder_;
  test_support::scoped_cwd in_folder_{folder_.path()};
};

TEST_F(Topography, PlaneFallingSouthAccumulatesRowByRow) {
  const double dx = 10.0;
  const double dz = 0.5;
  terrain t(8, 7, [&](int row, int) { return 100.0 - dz * row; });
  std::vector<double> index = t.out();
  std::vector<double> area = t.out();
  ASSERT_EQ(compute_topo_index(index.data(), t.elevation.data(), t.mask, t.rows, t.cols, dx), 0);
  ASSERT_EQ(compute_upslope_area(t.elevation.data(), t.mask, area.data(), t.rows, t.cols, dx), 0);
  // Away from the sides (within k - 1 columns of column 4 feeds only interior
  // cells), the top row hands dx^2 on over a summed weight of dz.
  EXPECT_NEAR(index[t.cell(1, 4)], std::log(dx * dx / dz), 1e-12);
  for (int row = 1; row <= 3; ++row) {
    EXPECT_NEAR(area[t.cell(row, 4)], row * dx * dx, 1e-9) << "row " << row;
    EXPECT_NEAR(index[t.cell(row, 4)], std::log(row * dx * dx / dz), 1e-12) << "row " << row;
  }
  // The bottom row has no lower neighbour and a mean uphill slope.
  double total = 0.0;
  for (int col = 1; col <= t.cols; ++col) total += area[t.cell(t.rows, col)];
  EXPECT_NEAR(total, t.rows * t.cols * dx * dx, 1e-8);  // all area reaches the bottom row
  std::ifstream f("upslope.out");
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(),
            "north: 1000080.000000\nsouth: 1000000.000000\neast:  100070.000000\n"
            "west:  100000.000000\nrows:  8\ncols:  7\n\n\n\n\n\n\n\n\n");
  std::remove("upslope.out");
}

TEST_F(Topography, SquareSlopingToCornerCollectsItsArea) {
  const double dx = 30.0;
  terrain t(3, 3, [](int row, int col) { return 10.0 - row - col; });
  std::vector<double> area = t.out();
  ASSERT_EQ(compute_upslope_area(t.elevation.data(), t.mask, area.data(), 3, 3, dx), 0);
  EXPECT_NEAR(area[t.cell(3, 3)], 9.0 * dx * dx, 1e-8);
  EXPECT_NEAR(area[t.cell(1, 1)], dx * dx, 1e-9);
  std::remove("upslope.out");
}

TEST_F(Topography, LoneAndFlatCells) {
  terrain lone(1, 1, [](int, int) { return 5.0; });
  std::vector<double> index = lone.out();
  ASSERT_EQ(compute_topo_index(index.data(), lone.elevation.data(), lone.mask, 1, 1, 10.0), 0);
  EXPECT_EQ(index[1], 0.333);
  // A pit 1e-6 m below its neighbours over 10 m: the index is computed from
  // the mean uphill slope (1e-8 < s < 1e-6).
  terrain pit(3, 3, [](int row, int col) { return row == 2 && col == 2 ? 5.0 : 5.0 + 1e-6; });
  index = pit.out();
  ASSERT_EQ(compute_topo_index(index.data(), pit.elevation.data(), pit.mask, 3, 3, 10.0), 0);
  const double s = (4 * 1e-6 / 10.0 + 4 * 1e-6 / (10.0 * std::sqrt(2.0))) / 8.0;
  // The pit receives its own area and all of its eight neighbours' area.
  EXPECT_NEAR(index[pit.cell(2, 2)], std::log(9.0 * 100.0 / (s * 20.0)), 1e-6);
}

TEST_F(Topography, LongPlaneDrainingNorthIsComputed) {
  // One pass per row would be needed when sweeping against the flow.
  const int rows = 1200;
  terrain t(rows, 3, [](int row, int) { return 0.01 * row; });
  std::vector<double> area = t.out();
  ASSERT_EQ(compute_upslope_area(t.elevation.data(), t.mask, area.data(), rows, 3, 1.0), 0);
  EXPECT_EQ(status.code, 0);
  double top = 0.0;
  for (int col = 1; col <= 3; ++col) top += area[t.cell(1, col)];
  EXPECT_NEAR(top, rows * 3.0, 1e-6);
  std::remove("upslope.out");
}

TEST_F(Topography, NegativeIndexIsRefused) {
  // A steep plane of small cells: dx^2 / S < 1 in the top row.
  terrain t(3, 3, [](int row, int) { return 1000.0 - 100.0 * row; });
  std::vector<double> index = t.out();
  EXPECT_EQ(compute_topo_index(index.data(), t.elevation.data(), t.mask, 3, 3, 1.0), -1);
  EXPECT_EQ(status.code, 4000);
  EXPECT_TRUE(status.fatal);
}

}  // namespace
