// Starting states from hotstart maps and initial values: snow water, overland
// depths under an initial water surface, and soil moisture handed to the
// infiltration state; the cards that name arrays a run does not have.
#include <gtest/gtest.h>

#include <string>

#include "meteo/rain_fixture.h"

namespace {

using rain_test::console_of;
using rain_test::make_grid_record;
using rain_test::reset_status;
using test_support::temp_folder;

// Three cells of 30 m in one row, north-west corner (0, 30), ground at 10, 11, 12 m.
struct hotstart_run {
  // Member order matters: the folder is constructed before the record and destroyed after it, so
  // the directory outlives the handles that the record holds on files inside it.
  temp_folder dir;
  test_support::record_ptr rec = make_grid_record(1, 3, 30.0, 0.0, 30.0);
  hotstart_run() {
    rec->rows = 1;
    rec->cols = 3;
    rec->ov_depth_old.alloc(3);
    rec->cell_elevation.alloc(3);
    // Cells are numbered from 1, so 9.0 + i gives ground at 10, 11 and 12 m for cells 1 to 3.
    for (int i = 1; i <= 3; ++i) rec->cell_elevation[i] = 9.0 + i;
    // The status is shared by the whole program; without this reset, a fatal code from an earlier
    // run would fail the checks of the next one.
    reset_status();
  }
  // A map of the three cells, opened into f.
  std::string map(file_handle& f, const std::string& name, const std::string& values) {
    // The header has to agree with the record: 3 columns of 30 m put east at 90, and one row puts
    // north at 30.
    const std::string path = dir.file(name);
    test_support::write_file(path, "north: 30\nsouth: 0\neast: 90\nwest: 0\nrows: 1\ncols: 3\n" +
                                       values + "\n");
    std::string p = path;
    EXPECT_TRUE(file_open("r", f, p));
    return path;
  }
  // Sets the flag, the path and the open handle together, since the load step takes the map from
  // the record's handle.
  void overland_map(const std::string& values) {
    rec->project_options.ov_init_depth_flag = 1;
    rec->project_options.ov_init_depth = map(rec->ov_hotstart_file, "ov.hot", values);
  }
  // Returns what the step printed; success or failure is left in the global status for the caller
  // to test.
  std::string load() {
    return console_of([&] { read_swe_ov_hotstart(rec.get()); });
  }
};

// Option 3 spreads one value over the cells and option 1 reads a map. Both runs turn on long_term
// and allocate the two snow arrays first, because the step refuses initial snow without them.
// swe_times_ten must hold ten times swe: 0.25 gives 2.5, and the map's 0.1 gives 1.0.
TEST(HotstartMaps, InitialSnowValueAndMap) {
  hotstart_run h;
  h.rec->long_term = 1;
  h.rec->swe.alloc(3);
  h.rec->swe_times_ten.alloc(3);
  h.rec->project_options.init_swe_depth = 3;
  h.rec->project_options.init_swe_depth_value = 0.25;
  h.load();
  ASSERT_FALSE(status.fatal);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(h.rec->swe[i], 0.25);
    EXPECT_DOUBLE_EQ(h.rec->swe_times_ten[i], 2.5);
  }
  EXPECT_EQ(h.rec->snow_present, 1);

  hotstart_run m;
  m.rec->long_term = 1;
  m.rec->super_quiet = 0;
  m.rec->swe.alloc(3);
  m.rec->swe_times_ten.alloc(3);
  m.rec->project_options.init_swe_depth = 1;
  m.rec->project_options.init_swe_depth_file = m.map(m.rec->init_swe_file, "swe.asc", "0 0.1 0.2");
  const std::string out = m.load();
  ASSERT_FALSE(status.fatal) << out;
  EXPECT_NE(out.find("reading initial snow swe map from file: "), std::string::npos);
  EXPECT_DOUBLE_EQ(m.rec->swe[3], 0.2);
  EXPECT_DOUBLE_EQ(m.rec->swe_times_ten[2], 1.0);
  // The snow map is closed once read, unlike the overland hotstart map, which the next test
  // expects to find still open.
  EXPECT_FALSE(m.rec->init_swe_file.is_open());
}

TEST(HotstartMaps, ElevationHeadOverHotstartDepths) {
  // A head below every cell changes no depth but copies the depths.
  hotstart_run below;
  below.rec->ov_depth[2] = 0.05;
  below.rec->project_options.init_elev_head_flag = 1;
  below.rec->project_options.init_elev_head = 5.0;
  below.load();
  ASSERT_FALSE(status.fatal);
  for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(below.rec->ov_depth_old[i], below.rec->ov_depth[i]);
  EXPECT_DOUBLE_EQ(below.rec->ov_depth[2], 0.05);

  // A water surface 0.2 m above cell 1 replaces its 0.3 m hotstart depth;
  // cells above the surface keep theirs; the map stays open.
  hotstart_run h;
  h.overland_map("0.3 0.3 0.4");
  h.rec->project_options.init_elev_head_flag = 1;
  h.rec->project_options.init_elev_head = 10.2;
  h.load();
  ASSERT_FALSE(status.fatal);
  // The new depth is head minus ground: 10.2 - 10 = 0.2 m. For cell 2 the difference is 10.2 - 11
  // = -0.8, so its 0.3 m stays. The subtraction is not exact in binary, hence the tolerance.
  EXPECT_NEAR(h.rec->ov_depth[1], 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(h.rec->ov_depth[2], 0.3);
  EXPECT_DOUBLE_EQ(h.rec->ov_depth[3], 0.4);
  EXPECT_NEAR(h.rec->ov_depth_old[1], 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(h.rec->ov_depth_old[3], 0.4);
  EXPECT_TRUE(h.rec->ov_hotstart_file.is_open());
}

// Depths of 1e-17 in the three cells must leave surface_water_flag at 0, while a single cell with
// 1e-3 is enough to set it.
TEST(HotstartMaps, LongTermFlagsOnlyAboveRoundOff) {
  for (const char* values : {"1e-17 1e-17 1e-17", "0 1e-3 0"}) {
    hotstart_run h;
    h.rec->long_term = 1;
    h.overland_map(values);
    h.load();
    ASSERT_FALSE(status.fatal);
    // Wrapping the literal in std::string compares the text; two const char pointers would compare
    // addresses.
    EXPECT_EQ(h.rec->surface_water_flag, std::string(values) == "0 1e-3 0" ? 1 : 0) << values;
    EXPECT_EQ(h.rec->snow_present, 0);
  }
}

// One map fills two arrays: surface_soil_moisture and thi, the state that infiltration starts
// from. An infiltration method has to be on, or the step refuses the card.
TEST(HotstartMaps, SoilMoistureSeedsTheInfiltrationState) {
  hotstart_run h;
  h.rec->green_ampt = 1;
  h.rec->surface_soil_moisture.alloc(3);
  h.rec->thi.alloc(3);
  h.rec->project_options.read_sm_hotstart_flag = 1;
  h.rec->project_options.read_sm_hotstart =
      h.map(h.rec->soil_moist_hotstart_file, "sm.hot", "0.1 0.2 0.3");
  console_of([&] { read_soil_moisture_hotstart(h.rec.get()); });
  ASSERT_FALSE(status.fatal);
  EXPECT_DOUBLE_EQ(h.rec->surface_soil_moisture[2], 0.2);
  EXPECT_DOUBLE_EQ(h.rec->thi[3], 0.3);
}

TEST(HotstartMaps, RefusedStates) {
  struct refusal {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; they change just the
    // run they are handed.
    void (*prepare)(hotstart_run&);
    bool soil;  // the soil-moisture step
    const char* says;
  };
  const refusal cases[] = {
      {"snow without long-term arrays",
       [](hotstart_run& h) {
         h.rec->project_options.init_swe_depth = 3;
         h.rec->project_options.init_swe_depth_value = 0.1;
       },
       false, "INIT_SWE_DEPTH needs LONG_TERM"},
      {"negative overland depth", [](hotstart_run& h) { h.overland_map("0.1 -0.2 0"); }, false,
       "gives cell 2 a negative depth"},
      {"soil moisture without infiltration",
       [](hotstart_run& h) {
         h.rec->project_options.read_sm_hotstart_flag = 1;
         h.rec->project_options.read_sm_hotstart = "sm.hot";
       },
       true, "READ_SM_HOTSTART needs an infiltration method"},
  };
  for (const refusal& c : cases) {
    hotstart_run h;
    c.prepare(h);
    // Does not go through load(), which runs the snow and overland step alone; the soil case needs
    // the other reader.
    const std::string out = console_of([&] {
      if (c.soil)
        read_soil_moisture_hotstart(h.rec.get());
      else
        read_swe_ov_hotstart(h.rec.get());
    });
    EXPECT_TRUE(status.fatal) << c.name;
    EXPECT_EQ(status.code, 4000) << c.name;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << ": " << out;
    // Clears the expected failure so that the last case does not leave a fatal status behind for
    // later tests.
    reset_status();
  }
}

}  // namespace
