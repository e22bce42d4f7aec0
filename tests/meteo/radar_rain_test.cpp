// Radar rainfall: the conversion of radar values, the map from cells to
// radar cells, and whole radar-file events against the rain volume they put
// on the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meteo/rain_fixture.h"

namespace {

using rain_test::console_of;
using rain_test::make_grid_record;
using rain_test::open_precip_file;
using rain_test::rain_passes;
using rain_test::reset_status;
using rain_test::setup_file_run;
using test_support::temp_folder;

std::string radar_file(int ncols, int nrows, double xll, double yll, double size,
                       const std::string& values, double nodata = -9999) {
  return "ncols " + std::to_string(ncols) + "\nnrows " + std::to_string(nrows) + "\nxllcorner " +
         std::to_string(xll) + "\nyllcorner " + std::to_string(yll) + "\ncellsize " +
         std::to_string(size) + "\nNODATA_value " + std::to_string(nodata) + "\n" + values;
}

struct value_case {
  double value;
  int millimetres;
  double expected;  // mm/h
  bool warned;
};

TEST(RadarGrid, ValuesBecomeMillimetresPerHour) {
  const value_case cases[] = {
      {1.0, 0, 25.4, false},       {4.0, 0, 100.0, true},       {-9999.0, 0, 0.0, false},
      {-9998.995, 0, 0.0, false},  {-5.0, 0, 0.0, false},       {30.0, 1, 30.0, false},
      {150.0, 1, 100.0, true},
  };
  temp_folder dir;
  for (const value_case& c : cases) {
    const std::string path = dir.file("r.asc");
    test_support::write_file(path, radar_file(1, 1, 0, 0, 60, std::to_string(c.value) + "\n"));
    radar_grid_record g;
    reset_status();
    ASSERT_EQ(read_radar_header(path, g), 0);
    int result = -1;
    const std::string out =
        console_of([&] { result = read_radar_grid(path, g, c.millimetres); });
    ASSERT_EQ(result, 0) << out;
    EXPECT_NEAR(g.data[0], c.expected, 1e-12) << c.value;
    EXPECT_EQ(out.find("really big precip value") != std::string::npos, c.warned) << out;
  }
}

TEST(RadarGrid, CellsMapToTheRadarCellOfTheirCentre) {
  // 2 x 3 cells of 30 m, north-west corner (0, 60); centres x 15, 45, 75 and y 45, 15.
  auto rec = make_grid_record(2, 3, 30.0, 0.0, 60.0);
  temp_folder dir;
  const std::string path = dir.file("r.asc");
  // Radar cells of 60 m from (30, 0): x 15 lies west of the grid and y 45 on
  // the boundary between its rows; the north edge 120 lies north of every cell.
  test_support::write_file(path, radar_file(2, 2, 30.0, 0.0, 60.0, "1 2\n3 4\n"));
  reset_status();
  radar_grid_record& g = rec->radar_grid;
  alloc_precip_cell_map(rec.get(), g);
  ASSERT_EQ(read_radar_header(path, g), 0);
  map_cells_to_radar(g, rec->mask);
  ASSERT_EQ(status.code, 0);
  // Row from the north: y 45 -> (120 - 45) / 60 = 1.25 -> 1; y 15 -> 1.75 -> 1.
  // Column: x 15 west -> 0, x 45 -> 0.25 -> 0, x 75 -> 0.75 -> 0.
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(g.map[k], 2) << k;

  // A radar grid whose south edge lies north of the cells' centres stops the run.
  test_support::write_file(path, radar_file(2, 1, 0.0, 30.0, 60.0, "1 2\n"));
  ASSERT_EQ(read_radar_header(path, g), 0);
  const std::string out = console_of([&] { map_cells_to_radar(g, rec->mask); });
  EXPECT_EQ(status.code, 102);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(out.find("Error!! p_I=1, p_J=0"), std::string::npos) << out;
  reset_status();
}

class RadarEvent : public testing::Test {
 protected:
  temp_folder dir;
  test_support::record_ptr rec = make_grid_record(2, 3, 30.0, 0.0, 60.0);

  std::string grid(const std::string& name, const std::string& values, int ncols = 2) {
    const std::string path = dir.file(name);
    test_support::write_file(path, radar_file(ncols, 1, 0.0, 0.0, 60.0, values));
    return path;
  }
  void event(const std::string& a, const std::string& b, const std::string& c) {
    open_precip_file(rec.get(), dir,
                     "EVENT radar\nNRGAG FILES\nNRPDS 3\nRADAR 2003 6 1 10 0 " + a +
                         "\nRADAR 2003 6 1 10 30 " + b + "\nRADAR 2003 6 1 11 0 " + c + "\n");
  }
  // The whole event at one-minute steps; the console of the run.
  std::string run() {
    reset_status();
    return console_of([&] {
      setup_file_run(rec.get(), 60.0);
      if (!status.fatal) rain_passes(rec.get(), 70);
    });
  }
};

TEST_F(RadarEvent, VolumeOfThreeGrids) {
  // Cells in radar column 0 (x 15, 45) and column 1 (x 75).
  event(grid("a.asc", "9 9\n"), grid("b.asc", "1.0 0.5\n"), grid("c.asc", "0.25 2.0\n"));
  const std::string out = run();
  ASSERT_FALSE(status.fatal) << out;
  // The grid of each later record rains from the record before it to its own time.
  const double area = 30.0 * 30.0;
  const double mm_col0 = (1.0 + 0.25) * 25.4 * 0.5;
  const double mm_col1 = (0.5 + 2.0) * 25.4 * 0.5;
  const double expected = (4 * mm_col0 + 2 * mm_col1) / 1000.0 * area;
  EXPECT_NEAR(rec->vol_precip, expected, 1e-9 * expected) << out;
  EXPECT_NEAR(rec->ov_depth[1], mm_col0 / 1000.0, 1e-9 * mm_col0 / 1000.0);
  EXPECT_NEAR(rec->ov_depth[3], mm_col1 / 1000.0, 1e-9 * mm_col1 / 1000.0);
}

TEST_F(RadarEvent, MillimetreCardKeepsTheValues) {
  rec->project_options.radar_mm = 1;
  event(grid("a.asc", "0 0\n"), grid("b.asc", "10 10\n"), grid("c.asc", "20 20\n"));
  const std::string out = run();
  ASSERT_FALSE(status.fatal) << out;
  EXPECT_NEAR(rec->ov_depth[1], (10.0 + 20.0) * 0.5 / 1000.0, 1e-12);
}

TEST_F(RadarEvent, MissingResizedOrUnreadableGridStopsTheRun) {
  struct bad_case {
    const char* name;
    std::string path;
    const char* says;
  };
  const std::string a = grid("a.asc", "1 1\n");
  const bad_case cases[] = {
      {"missing", dir.file("none.asc"), "cannot be opened"},
      {"resized", grid("wide.asc", "1 1 1\n", 3), "has 3 columns"},
      {"unreadable", grid("bad.asc", "1 x\n"), "Error in reading radar precip file"},
  };
  for (const bad_case& c : cases) {
    rec = make_grid_record(2, 3, 30.0, 0.0, 60.0);
    event(a, c.path, a);
    const std::string out = run();
    EXPECT_TRUE(status.fatal) << c.name;
    EXPECT_EQ(status.code, 4000) << c.name;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << out;
    EXPECT_NE(out.find(c.path), std::string::npos) << c.name << out;
    reset_status();
  }
  // An unreadable first header stops the run at the event start.
  rec = make_grid_record(2, 3, 30.0, 0.0, 60.0);
  const std::string headless = dir.file("headless.asc");
  test_support::write_file(headless, "ncols two\n");
  event(headless, a, a);
  const std::string out = run();
  EXPECT_TRUE(status.fatal);
  EXPECT_NE(out.find("unable to read radar header in file " + headless), std::string::npos)
      << out;
  reset_status();
}

}  // namespace
