// Surface parameter maps at input set-up: roughness, retention and canopy
// interception from grids, from the mapping table and as uniform values; the
// refusals of unusable values; the snow roughness switch; the dike map with
// its low-spot file; the wetland map.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "input/setup_chain_fixture.h"
#include "base/base.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/program_runner.h"
#include "surface/surface.h"

namespace {

// A match anywhere in the text counts, so extra output before or after the piece does not fail a
// check.
bool has_text(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// 3 x 3 grids of the chain fixture's geometry.
std::string grid3(const std::string& rows) {
  // Extents of 90 over 3 rows and 3 columns make cells of 30 a side. The caller's rows follow the
  // header directly and bring their own line ends.
  return "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n" + rows;
}

// A mapping-table row: id in columns 1-6, description to column 86, values after.
std::string table_row(int id, const std::string& values) {
  std::string line = std::to_string(id);
  // Padding with blanks keeps the later columns fixed whatever the number of digits; an id longer
  // than 6 digits would be cut. With the 80 columns of the description the values start in column
  // 87.
  line.resize(6, ' ');
  std::string desc = "land use";
  desc.resize(80, ' ');
  return line + desc + values + "\n";
}

// The record's cell arrays count from 1, so element 0 is skipped and cell k lands at index k - 1
// of the result. The pointer must not be null and must reach element n.
std::vector<double> cells(const double* a, int n) { return std::vector<double>(a + 1, a + n + 1); }

// A test may call set_up_project several times with different cards. Afterwards out_ holds the
// console text of the latest set-up and values() copies what that set-up left in the record, so
// results of one run can be kept and compared with the next.
class SurfaceMapsProject : public SetupChainTest {
 protected:
  // Loads the project, opens its files and runs the whole input set-up.
  void set_up_project(const std::string& cards) {
    // An empty stopped_after means the chain went through. The ASSERT macros need a function
    // returning void, so results are handed on through rec_ and out_ instead of a return value.
    const chain_result r = run_chain(cards);
    ASSERT_EQ(r.stopped_after, "") << r.out << r.message;
    // Capturing starts after the chain has run, so out_ holds the text of setup_input_data alone,
    // standard output ahead of standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    setup_input_data(rec_.get());
    out_ = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_EQ(status.fatal, 0) << out_;
  }

  // Land use 1 on the top row, 2 in the middle, 3 at the bottom; the grids
  // below give the same values cell by cell.
  void write_inputs() {
    write("lu.idx", grid3("1 1 1\n2 2 2\n3 3 3\n"));
    write("rough.asc", grid3("0.1 0.1 0.1\n0.2 0.2 0.2\n0.3 0.3 0.3\n"));
    // Depths are in mm here and in the table, while the record holds m: 10 in the middle row
    // becomes 0.01 in cells 4 to 6.
    write("ret.asc", grid3("5 5 5\n10 10 10\n0 0 0\n"));
    write("cap.asc", grid3("1.5 1.5 1.5\n2 2 2\n0 0 0\n"));
    write("coef.asc", grid3("0.2 0.2 0.2\n0.5 0.5 0.5\n0 0 0\n"));
    // Each property table names the index map it is looked up through, and the name must match the
    // one on the INDEX_MAP line. A cell's value comes by way of its ID: cell 4 has ID 2, so its
    // roughness is 0.2, its capacity 2 and its coefficient 0.5. Those are the numbers the grids
    // hold at cell 4.
    write("table.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + path("lu.idx") +
                           " \"land use\"\n"
                           "ROUGHNESS \"land use\"\nNUM_IDS 3\nID DESCRIPTION N\n" +
                           table_row(1, "0.1") + table_row(2, "0.2") + table_row(3, "0.3") +
                           "RETENTION \"land use\"\nNUM_IDS 3\nID DESCRIPTION DEPTH\n" +
                           table_row(1, "5") + table_row(2, "10") + table_row(3, "0") +
                           "INTERCEPTION \"land use\"\nNUM_IDS 3\nID DESCRIPTION CAP COEF\n" +
                           table_row(1, "1.5 0.2") + table_row(2, "2 0.5") +
                           table_row(3, "0 0"));
  }

  struct loaded {
    std::vector<double> roughness, retention, capacity, coefficient;
  };
  loaded values() const {
    const int n = rec_->num_active_cells;
    loaded v;
    v.roughness = cells(rec_->ov_roughness, n);
    v.retention = cells(rec_->retention_depth, n);
    // A set-up without interception leaves this pointer null. Both vectors then stay empty, which
    // is how a test tells "not simulated" from a capacity of 0.
    if (rec_->intercept_capacity != nullptr) {
      v.capacity = cells(rec_->intercept_capacity, n);
      v.coefficient = cells(rec_->intercept_coeff, n);
    }
    return v;
  }
};

// The grid run is checked against literal values first and then serves as the reference for the
// table run, so a fault common to both ways of input would still show in the first part.
TEST_F(SurfaceMapsProject, GridsTablesAndUniformValuesLoadAlike) {
  write_inputs();
  const std::vector<double> rough = {0.1, 0.1, 0.1, 0.2, 0.2, 0.2, 0.3, 0.3, 0.3};
  const std::vector<double> ret = {0.005, 0.005, 0.005, 0.01, 0.01, 0.01, 0, 0, 0};  // m
  const std::vector<double> cap = {1.5, 1.5, 1.5, 2, 2, 2, 0, 0, 0};
  const std::vector<double> coef = {0.2, 0.2, 0.2, 0.5, 0.5, 0.5, 0, 0, 0};

  set_up_project("ROUGHNESS @/rough.asc\nRETEN_DEPTH @/ret.asc\nSTORAGE_CAPACITY @/cap.asc\n"
                 "INTERCEPTION_COEFF @/coef.asc\n");
  const loaded grids = values();
  EXPECT_EQ(grids.roughness, rough);
  // The conversion from mm may round, so this comparison allows a few units in the last place;
  // roughness and interception are stored as read and are compared exactly.
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(grids.retention[i], ret[i]) << i;
  EXPECT_EQ(grids.capacity, cap);
  EXPECT_EQ(grids.coefficient, coef);
  EXPECT_TRUE(has_text(out_, "reading roughness map from file: " + path("rough.asc") + "\n"));
  EXPECT_TRUE(has_text(out_, "reading retention storage map from file: " + path("ret.asc")));
  EXPECT_TRUE(has_text(out_, "reading interception storage from file: " + path("cap.asc")));
  EXPECT_TRUE(has_text(out_, "reading interception coeff. from file: " + path("coef.asc")));

  // RETEN_DEPTH and INTERCEPTION stand without a file name, which sends the set-up to the table
  // for their values. Roughness needs no card of its own here.
  set_up_project("MAPPING_TABLE @/table.cmt\nRETEN_DEPTH\nINTERCEPTION\n");
  const loaded tables = values();
  EXPECT_EQ(tables.roughness, grids.roughness);
  EXPECT_EQ(tables.retention, grids.retention);
  EXPECT_EQ(tables.capacity, grids.capacity);
  EXPECT_EQ(tables.coefficient, grids.coefficient);
  EXPECT_TRUE(has_text(out_, "reading roughness table and map from master table file\n"));
  EXPECT_TRUE(has_text(out_, "reading retention storage table and map from master table file\n"));
  EXPECT_TRUE(has_text(out_, "reading interception storage table and map from master table file\n"));
  EXPECT_TRUE(
      has_text(out_, "reading interception coeff. table and map from the master table file\n"));

  // A grid given beside the table overrides the table's values.
  write("cap.asc", grid3("9 9 9\n9 9 9\n9 9 9\n"));
  // The two interception properties choose their source separately: capacity comes from the new
  // grid of nines, and the coefficient, whose card has no file, still comes from the table.
  set_up_project("MAPPING_TABLE @/table.cmt\nSTORAGE_CAPACITY @/cap.asc\nINTERCEPTION_COEFF\n");
  EXPECT_EQ(values().capacity, std::vector<double>(9, 9.0));
  EXPECT_EQ(values().coefficient, coef);

  // RETENTION is one depth in mm for the whole grid, so 2.5 becomes 0.0025 m in all nine cells. No
  // interception card is given, hence the empty capacity below.
  set_up_project("MANNING_N 0.04\nRETENTION 2.5\n");
  const loaded uniform = values();
  EXPECT_EQ(uniform.roughness, std::vector<double>(9, 0.04));
  EXPECT_EQ(uniform.retention, std::vector<double>(9, 0.0025));
  EXPECT_TRUE(uniform.capacity.empty());

  // Neither card: no depression storage.
  set_up_project("MANNING_N 0.04\n");
  EXPECT_EQ(values().retention, std::vector<double>(9, 0.0));
}

// The set-up readers driven on a small record without a project file.
class SurfaceMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The status record is global. Clearing it before and after a test keeps a refusal provoked on
    // purpose from reaching the next one.
    status = status_record{};
    test_support::overland_grid_fixture spec;
    spec.rows = 2;
    spec.cols = 2;
    rec_ = test_support::make_overland_record(spec);
    r = rec_.get();
    r->rows = 2;
    r->cols = 2;
    r->super_quiet = 1;
  }
  void TearDown() override { status = status_record{}; }

  // Leaves the grid open in the given handle, since the roughness, interception and retention
  // readers take an opened file from the record. The extents of 20 over 2 rows and columns give
  // cells of 10 a side.
  void open_grid(file_handle& h, const std::string& name, const std::string& rows) {
    const std::string p = dir_.file(name);
    test_support::write_file(p, "north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: 2\ncols: 2\n" + rows);
    ASSERT_TRUE(file_open("r", h, p));
  }
  // Returns what the step printed, standard output first. A refused input does not end the
  // process: the reader comes back with status.fatal set, so a test can look at both the text and
  // the status.
  std::string run(const std::function<void()>& step) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    step();
    const std::string err = testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout() + err;
  }

  test_support::temp_folder dir_;
  // Owns the record; r is a plain pointer into it and must not be freed or used after it. Being
  // declared after dir_, the record is destroyed before the folder.
  test_support::record_ptr rec_;
  model_record* r = nullptr;
};

TEST_F(SurfaceMaps, UnusableRoughnessStopsTheRun) {
  struct refusal {
    const char* what;
    int from_grid;
    const char* grid_rows;
    double manning_n;
    const char* text;
  };
  // Cells are numbered from 1 along the rows, top row first. In the first case cell 2 holds 0 and
  // cell 3 holds -0.1, and the message must name cell 2, the earlier one.
  const refusal cases[] = {
      {"first zero cell in cell order", 1, "0.03 0.0\n-0.1 0\n", 0.0,
       "Overland Manning n=0 at grid cell 2.  Program terminating.\n"},
      {"negative value", 1, "0.03 0.03\n-0.1 0.03\n", 0.0,
       "Overland Manning n=0 at grid cell 3.  Program terminating.\n"},
      {"uniform value too small", 0, "", 1e-6,
       "\nInvalid spatially uniform overland flow Manning n value=0.000001\nTORVA exiting.\n"},
      {"no uniform value", 0, "", 0.0,
       "\nInvalid spatially uniform overland flow Manning n value=0.000000\nTORVA exiting.\n"},
  };
  for (const refusal& c : cases) {
    // Without this reset the fatal flag of the previous case would make the check pass even if the
    // present value were accepted.
    status = status_record{};
    r->roughness_flag = c.from_grid;
    r->manning_n = c.manning_n;
    if (c.from_grid) open_grid(r->roughness_file, "n.asc", c.grid_rows);
    const std::string out = run([&] { read_roughness_map(r); });
    EXPECT_TRUE(has_text(out, c.text)) << c.what << "\n" << out;
    EXPECT_EQ(status.fatal, 1) << c.what;
  }
  status = status_record{};
  r->roughness_flag = 0;
  // Just above the limit: 1e-6 is refused in the table above, 1.1e-6 must be accepted and reach
  // the last cell unchanged.
  r->manning_n = 1.1e-6;
  run([&] { read_roughness_map(r); });
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(r->ov_roughness[4], 1.1e-6);
}

TEST_F(SurfaceMaps, InterceptionAndRetentionOutsideTheirRangesAreRefused) {
  r->interception_coeff_flag = 1;
  open_grid(r->storage_capacity_file, "cap.asc", "1 1\n1 1\n");
  // The capacities are 1 throughout, so it is the coefficient of 1.2, first in the second row and
  // thus cell 3, that causes the refusal.
  open_grid(r->interception_coeff_file, "coef.asc", "0.5 0.5\n1.2 0.5\n");
  std::string out = run([&] { read_interception_maps(r); });
  EXPECT_TRUE(has_text(out, "at grid cell 3 are not usable")) << out;
  EXPECT_EQ(status.fatal, 1);

  status = status_record{};
  r->reten_depth_flag = 1;
  // The last value is cell 4. The message gives the depth in mm as written in the file, not in the
  // m of the record.
  open_grid(r->retention_depth_file, "ret.asc", "1 1\n1 -2\n");
  out = run([&] { read_retention_map(r); });
  EXPECT_TRUE(has_text(out, "Retention depth -2.000000 mm at grid cell 4 is not 0 or more")) << out;
  EXPECT_EQ(status.fatal, 1);
}

TEST_F(SurfaceMaps, SnowRoughnessKeepsAMapCopyUnlessDarcyFlowIsOn) {
  // Four different roughness values against a map of zeros make it visible whether the copy was
  // made and whether it kept the cell order.
  for (int i = 1; i <= 4; ++i) {
    r->ov_roughness[i] = 0.01 * i;
    r->ov_roughness_map[i] = 0.0;
  }
  // With both options on, Darcy flow wins: the roughness flag is cleared and the call returns
  // without touching the map, which must still be all zeros.
  r->snow_roughness_flag = 1;
  r->snow_darcy_flag = 1;
  r->super_quiet = 0;
  std::string out = run([&] { setup_snow_flow_option(r); });
  EXPECT_EQ(r->snow_roughness_flag, 0);
  EXPECT_EQ(out,
            "Both manning and darcy flow are turned on for when snow is present \n"
            "Turning off manning flow for when snow is present.  Darcy still turned on. \n");
  EXPECT_EQ(cells(r->ov_roughness_map, 4), std::vector<double>(4, 0.0));

  // The first call cleared this flag, so it has to be set again before the second case.
  r->snow_roughness_flag = 1;
  r->snow_darcy_flag = 0;
  r->project_options.snow_roughness = 0.3;
  out = run([&] { setup_snow_flow_option(r); });
  EXPECT_EQ(r->snow_roughness_flag, 1);
  EXPECT_EQ(status.fatal, 0);
  // The map receives the ground's own roughness, 0.01 to 0.04, and not the snow value of 0.3.
  EXPECT_EQ(cells(r->ov_roughness_map, 4), cells(r->ov_roughness, 4));
}

// A Manning n on snow of 0 or less would give snow-covered cells an endless
// or a reversed flow once melt water stands on them: refused at set-up, as
// the uniform n is.
TEST_F(SurfaceMaps, UnusableSnowRoughnessStopsTheRun) {
  // The last value shows that the limit itself is refused, not just zero and negative numbers.
  for (const double n : {0.0, -0.1, 1e-6}) {
    status = status_record{};
    r->snow_roughness_flag = 1;
    r->snow_darcy_flag = 0;
    r->project_options.snow_roughness = n;
    const std::string out = run([&] { setup_snow_flow_option(r); });
    EXPECT_TRUE(has_text(out, "Invalid overland flow Manning n value on snow")) << n << "\n" << out;
    EXPECT_EQ(status.fatal, 1) << n;
  }
}

TEST_F(SurfaceMaps, DikeMapAndLowSpotFile) {
  const std::string dikes = dir_.file("dikes.asc");
  test_support::write_file(dikes,
                           "north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: 2\ncols: 2\n2 8\n0 0\n");
  const std::string spots = dir_.file("spots.txt");
  // Of the five numbers the third is read as the direction, 2, and the fifth as the crest
  // elevation, 10.25.
  test_support::write_file(spots, "LOWSPOT\nSPOT 1 1 2 0.5 10.25\n");
  r->dike_map_flag = 1;
  r->lowspot_file_flag = 1;
  // Unlike the grid readers above, this one opens its files itself from the names in the record.
  ASSERT_TRUE(copy_record_name(r->dike_map_file_name, dikes));
  ASSERT_TRUE(copy_record_name(r->lowspot_in_file_name, spots));
  run([&] { read_dike_and_lowspot(r); });
  ASSERT_EQ(status.fatal, 0);
  EXPECT_EQ(std::vector<int>(r->dike_mask + 1, r->dike_mask + 5), (std::vector<int>{2, 8, 0, 0}));
  ASSERT_EQ(r->num_lowspots, 1);
  EXPECT_EQ(r->lowspots[1].col, 1);
  EXPECT_EQ(r->lowspots[1].direction, 2);
  EXPECT_EQ(r->lowspots[1].crest_elevation, 10.25);
  // The reader closes both files when done, so the loop below can call it again on the same
  // record.
  EXPECT_FALSE(r->dike_map_file.is_open());
  EXPECT_FALSE(r->lowspot_in_file.is_open());

  // Either file missing stops the run with the dike-file message and its name.
  for (const char* missing : {"dike", "spot"}) {
    status = status_record{};
    const std::string gone = dir_.file("gone.txt");
    // The first pass breaks the dike name, the second the low-spot name. Both give the same
    // wording, so the file name in the message is what tells them apart.
    ASSERT_TRUE(copy_record_name(std::string(missing) == "dike" ? r->dike_map_file_name
                                                                : r->lowspot_in_file_name,
                                 gone));
    const std::string out = run([&] { read_dike_and_lowspot(r); });
    EXPECT_TRUE(has_text(out, "Can't open input dike mask file named: " + gone + "\n")) << out;
    EXPECT_EQ(status.fatal, 1);
    // Restores the dike map, so that in the second pass the low-spot file is the one that cannot
    // be opened.
    ASSERT_TRUE(copy_record_name(r->dike_map_file_name, dikes));
  }
}

}  // namespace

namespace {

TEST_F(SurfaceMapsProject, WetlandTableGivesEachCellItsWetland) {
  // ID 7 covers cells 4 and 5; 0 marks cells outside a wetland. The ID differs from 1 on purpose,
  // so that a mask holding IDs instead of wetland numbers would be noticed.
  write("wet.idx", grid3("0 0 0\n7 7 0\n0 0 0\n"));
  write("table.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + path("wet.idx") +
                         " wet\nWETLAND_PROPERTIES wet\nNUM_IDS 1\nID DESC A B C D E F G\n" +
                         table_row(7, "100 200 86400 50 172800 0.08 300"));
  set_up_project("MAPPING_TABLE @/table.cmt\nMANNING_N 0.04\n");
  EXPECT_TRUE(has_text(out_, "Simulating wetlands\n")) << out_;
  ASSERT_NE(rec_->wetland_mask, nullptr);
  // The mask holds the wetland's running number, 1, rather than its map ID of 7.
  EXPECT_EQ(std::vector<int>(rec_->wetland_mask + 1, rec_->wetland_mask + 10),
            (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(rec_->num_wetlands, 1);
  // Wetland records lie one after another in a flat array, and wetland w starts at w times the
  // record size, so the first begins one full record in. The 100 of the table row is stored as
  // 0.1, divided by 1000.
  EXPECT_DOUBLE_EQ(rec_->wetland_records[wetland_record_size + wet_init_depth], 0.1);
}

}  // namespace
