// Whole runs with the flood grid (FLOOD_GRID, the largest overland depth of
// the run in each cell) in each map form: one ASCII grid with ASCII map
// files (MAP_TYPE 0), one time step of an ASCII grid dataset (MAP_TYPE 1).
// Both forms carry the same depths; a flood grid that cannot be written is
// refused at set-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::write_file;

// The example's 3 x 3 grid draining south, 10 minutes of rain at 20 mm/h.
std::string project(int map_type, const std::string& flood) {
  return "TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\nOUTLET_HYDRO g.otl\n"
         "GRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 30\n"
         "TIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 5\nMAP_FREQ 60\nMANNING_N 0.1\n"
         "PRECIP_UNIF\nRAIN_INTENSITY 20\nRAIN_DURATION 10\nMAP_TYPE " +
         std::to_string(map_type) + "\nFLOOD_GRID " + flood + "\n";
}

test_support::program_result run(const test_support::temp_folder& dir, int map_type,
                                 const std::string& flood) {
  write_file(dir.file("g.msk"), test_support::uniform_3x3(1));
  write_file(dir.file("g.ele"),
             test_support::grid_3x3({10.6, 10.5, 10.6, 10.4, 10.3, 10.4, 10.2, 10.0, 10.2}));
  write_file(dir.file("g.prj"), project(map_type, flood));
  return test_support::run_torva(dir.path(), "g.prj", "2>&1");
}

// The nine values after the six header lines of an ASCII grid.
std::vector<double> grid_values(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < 6 && std::getline(in, line); ++k) {
  }
  std::vector<double> v;
  double x = 0.0;
  while (in >> x) v.push_back(x);
  return v;
}

// The nine values of the one time step of an ASCII dataset: after "TS 1 t",
// nine active flags, then nine values.
std::vector<double> dataset_values(const std::string& text) {
  std::vector<double> v;
  const std::size_t at = text.find("TS 1 ");
  if (at == std::string::npos) return v;
  std::istringstream in(text.substr(at + 5));
  double t = 0.0;
  in >> t;
  int flag = 0;
  for (int k = 0; k < 9; ++k) in >> flag;
  double x = 0.0;
  for (int k = 0; k < 9 && in >> x; ++k) v.push_back(x);
  return v;
}

TEST(FloodGridRun, AsciiMapsAndDatasetsCarryTheSameFloodDepths) {
  test_support::temp_folder grids, datasets;
  const test_support::program_result a = run(grids, 0, "flood.asc");
  ASSERT_EQ(a.exit_status, 0) << a.output;
  const test_support::program_result d = run(datasets, 1, "flood.dat");
  ASSERT_EQ(d.exit_status, 0) << d.output;
  const std::string grid = read_file(grids.file("flood.asc"));
  ASSERT_EQ(grid.rfind("ncols \t3\nnrows \t3\n", 0), 0u) << grid;
  const std::vector<double> from_grid = grid_values(grid);
  const std::vector<double> from_dataset = dataset_values(read_file(datasets.file("flood.dat")));
  ASSERT_EQ(from_grid.size(), 9u) << grid;
  ASSERT_EQ(from_dataset.size(), 9u);
  for (int c = 0; c < 9; ++c) {
    SCOPED_TRACE(c + 1);
    // 3.3 mm of rain fell on every cell: each was under water at some time.
    EXPECT_GT(from_dataset[c], 0.001);
    EXPECT_NEAR(from_grid[c], from_dataset[c], 0.5e-4);
  }
}

TEST(FloodGridRun, AnAsciiFloodGridThatCannotBeWrittenIsRefusedAtSetUp) {
  test_support::temp_folder dir;
  const test_support::program_result r = run(dir, 0, "no_such_folder/flood.asc");
  EXPECT_EQ(r.exit_status, 1) << r.output;
  EXPECT_NE(r.output.find("Can't open output file: no_such_folder/flood.asc"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("finished event"), std::string::npos) << r.output;
}

}  // namespace
