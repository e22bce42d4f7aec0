// Infiltration set-up: Green-Ampt grids in model units, the initial moisture
// and its copies, area reduction, the refusals of unusable inputs, the
// layered soil table and the layer contents of a soil column.
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/base.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/program_runner.h"
#include "surface/surface.h"

using test_support::record_ptr;

namespace {

// Six-line grid of 2 rows and 3 columns with the given values, row by row.
std::string grid(const std::string& values) {
  return "north: 20\nsouth: 0\neast: 30\nwest: 0\nrows: 2\ncols: 3\n" + values + "\n";
}

class InfiltrationMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    status = status_record();
    test_support::overland_grid_fixture spec;
    spec.rows = 2;
    spec.cols = 3;
    rec_ = test_support::make_overland_record(spec);
    r = rec_.get();
    r->rows = 2;
    r->cols = 3;
    r->super_quiet = 1;
    const int n = r->num_active_cells;
    for (owning_array<double>* p :
         {&r->ksat, &r->cap_head, &r->phi, &r->pore_index, &r->thr, &r->thi, &r->field_cap,
          &r->wilting_point, &r->surface_soil_moisture, &r->redist_theta, &r->infil_depth,
          &r->area_reduction})
      p->alloc(n);
  }
  void TearDown() override { status = status_record(); }

  // Writes a grid file and opens it on the handle.
  void open_grid(file_handle& h, const std::string& name, const std::string& values) {
    const std::string path = dir_.file(name);
    test_support::write_file(path, grid(values));
    ASSERT_TRUE(file_open("r", h, path));
  }
  // A sandy loam from grids, every source given by its card.
  void green_ampt_grids(int method) {
    r->green_ampt = method == 1;
    r->inf_redist = method == 2;
    r->conductivity_flag = r->capillary_flag = r->porosity_flag = 1;
    r->pore_index_flag = r->residual_sat_flag = r->moisture_flag = 1;
    open_grid(r->hyd_cond_file, "ks.asc", "1 1 1\n2 2 2");
    open_grid(r->cap_head_file, "hc.asc", "10 10 10\n10 10 10");
    open_grid(r->porosity_file, "phi.asc", "0.45 0.45 0.45\n0.45 0.45 0.45");
    open_grid(r->pore_index_file, "lambda.asc", "0.25 0.25 0.25\n0.25 0.25 0.25");
    open_grid(r->residual_sat_file, "thr.asc", "0.05 0.05 0.05\n0.05 0.05 0.05");
  }
  std::string read_capturing_stderr() {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    read_infiltration_maps(r);
    const std::string out = ::testing::internal::GetCapturedStdout();
    return ::testing::internal::GetCapturedStderr() + out;
  }

  test_support::temp_folder dir_;
  record_ptr rec_;
  model_record* r = nullptr;
};

TEST_F(InfiltrationMaps, RedistributionGridsInModelUnitsAndMoistureCopies) {
  green_ampt_grids(2);
  open_grid(r->soil_moisture_file, "theta.asc", "0.2 0.25 0.3\n0.2 0.25 0.3");
  r->area_reduction_flag = 1;
  r->project_options.area_reduction_name = dir_.file("area.asc");
  test_support::write_file(dir_.file("area.asc"), grid("0.25 0 1\n0 0 0"));
  const std::string out = read_capturing_stderr();
  ASSERT_EQ(status.fatal, 0) << out;
  EXPECT_DOUBLE_EQ(r->ksat[1], 1.0 / 360000.0);
  EXPECT_DOUBLE_EQ(r->ksat[4], 2.0 / 360000.0);
  EXPECT_DOUBLE_EQ(r->cap_head[2], 0.1);
  EXPECT_EQ(r->phi[3], 0.45);
  EXPECT_EQ(r->pore_index[5], 0.25);
  EXPECT_EQ(r->thr[6], 0.05);
  EXPECT_EQ(r->area_reduction[1], 0.75);
  EXPECT_EQ(r->area_reduction[2], 1.0);
  EXPECT_EQ(r->area_reduction[3], 0.0);  // the whole cell sealed: no infiltration
  // The initial moisture is read before it is copied.
  for (int i = 1; i <= 6; ++i) {
    EXPECT_GT(r->thi[i], 0.0);
    EXPECT_EQ(r->surface_soil_moisture[i], r->thi[i]);
    EXPECT_EQ(r->redist_theta[i], r->thi[i]);
    ASSERT_NE(r->upper_theta, nullptr);
    EXPECT_EQ(r->upper_theta[i], r->thi[i]);
  }
  EXPECT_NE(r->redist_depth, nullptr);
  EXPECT_NE(r->inf_depth_total, nullptr);
}

TEST_F(InfiltrationMaps, ClassicMethodClipsNegativeMoistureButKeepsTheSurfaceValue) {
  green_ampt_grids(1);
  open_grid(r->soil_moisture_file, "theta.asc", "-0.1 0.25 0.3\n0.2 0.25 0.3");
  const std::string out = read_capturing_stderr();
  ASSERT_EQ(status.fatal, 0) << out;
  EXPECT_EQ(r->thi[1], 0.0);
  EXPECT_EQ(r->surface_soil_moisture[1], -0.1);
  EXPECT_EQ(r->thi[2], 0.25);
}

TEST_F(InfiltrationMaps, UnusableInputsAreRefused) {
  struct row {
    const char* name;
    int method;
    const char* moisture;  // grid values of the initial moisture
    int drop;  // 0 none; 1 pore index source; 2 residual source; 3 conductivity; 4 soil depth -0.5 m
    bool bad_area_file;
    const char* message;
  };
  const row rows[] = {
      {"moisture above porosity", 1, "0.2 0.5 0.3\n0.2 0.2 0.2", 0, false,
       "Initial soil moisture 0.5 of cell 2 is above its porosity 0.45"},
      {"moisture below residual", 2, "0.2 0.2 0.01\n0.2 0.2 0.2", 0, false,
       "Cell 3: infiltration redistribution needs"},
      {"no pore index", 2, "0.2 0.2 0.2\n0.2 0.2 0.2", 1, false,
       "For infiltration redistribution, pore index map must be specified"},
      {"no residual saturation", 2, "0.2 0.2 0.2\n0.2 0.2 0.2", 2, false,
       "For infiltration redistribution, residual saturation map must be specified"},
      {"no conductivity", 1, "0.2 0.2 0.2\n0.2 0.2 0.2", 3, false,
       "Green-Ampt infiltration needs a saturated hydraulic conductivity"},
      {"area reduction file missing", 1, "0.2 0.2 0.2\n0.2 0.2 0.2", 0, true,
       "Can't open area reduction file named: "},
      {"negative soil depth", 2, "0.2 0.2 0.2\n0.2 0.2 0.2", 4, false,
       "Infiltration redistribution needs a SOIL_MOIST_DEPTH of 0 or more, not -0.5 m"},
  };
  for (const row& w : rows) {
    SetUp();
    green_ampt_grids(w.method);
    open_grid(r->soil_moisture_file, "theta.asc", w.moisture);
    if (w.drop == 1) r->pore_index_flag = 0;
    if (w.drop == 2) r->residual_sat_flag = 0;
    if (w.drop == 3) {
      r->conductivity_flag = 0;
      r->ksat.release();
    }
    if (w.drop == 4) r->soil_moist_depth = -50.0;
    if (w.bad_area_file) {
      r->area_reduction_flag = 1;
      r->project_options.area_reduction_name = dir_.file("no_such_area.asc");
    }
    const std::string out = read_capturing_stderr();
    SCOPED_TRACE(w.name);
    EXPECT_EQ(status.fatal, 1);
    EXPECT_NE(out.find(w.message), std::string::npos) << out;
    TearDown();
  }
}

// The area reduction is the share of a cell that does not infiltrate. A share
// above 1 turned the capacity negative, so the soil gave water back (a 2 x 2
// run under 30 mm/h booked -6.47 m3 of infiltration); one below 0 raised the
// capacity above that of the soil.
TEST_F(InfiltrationMaps, AreaReductionOutsideZeroToOneIsRefused) {
  const struct {
    const char* values;
    const char* message;
  } rows[] = {
      {"0.25 0 1\n0 1.5 0", "Cell 5 has an area reduction of 1.5"},
      {"-0.5 0 1\n0 0 0", "Cell 1 has an area reduction of -0.5"},
  };
  for (const auto& w : rows) {
    SetUp();
    SCOPED_TRACE(w.values);
    green_ampt_grids(1);
    open_grid(r->soil_moisture_file, "theta.asc", "0.2 0.2 0.2\n0.2 0.2 0.2");
    r->area_reduction_flag = 1;
    r->project_options.area_reduction_name = dir_.file("area.asc");
    test_support::write_file(dir_.file("area.asc"), grid(w.values));
    const std::string out = read_capturing_stderr();
    EXPECT_EQ(status.fatal, 1);
    EXPECT_NE(out.find(w.message), std::string::npos) << out;
    TearDown();
  }
}

TEST_F(InfiltrationMaps, LayeredSoilTable) {
  file_handle f;
  const std::string path = dir_.file("soils.txt");
  // Two soils; a layer line: K, value 2, Hc, porosity, values 5-7, initial content, depth.
  test_support::write_file(path,
                           "2\n"
                           "7\n"
                           "3 loam\n"
                           "1.3, 2, 11.0, 0.43, 5, 6, 7, 0.21, 10\n"
                           "0.6\t12 15.0 0.41 15 16 17 0.25 40\n"
                           "0.1 22 25.0 0.39 25 26 27 0.3\n"
                           "9999\n"
                           "1 2 3 4 5 6 7 8 9\n"
                           "1 2 3 4 5 6 7 8 9\n"
                           "1 2 3\n");
  ASSERT_TRUE(file_open("r", f, path));
  EXPECT_EQ(read_layered_soil_table(r->soil_type_record, f), 2);
  file_close(f);
  const double* v = r->soil_type_record[3].value;
  const double expected[28] = {11.0, 15.0, 25.0, 0,    1.3,  0.6,  0.1,  0.43, 0.41, 0.39,
                               0.21, 0.25, 0.3,  6,    16,   26,   5,    15,   25,   7,
                               17,   27,   10,   40,   0,    2,    12,   22};
  for (int e = 0; e < 28; ++e) EXPECT_EQ(v[e], expected[e]) << "element " << e;
  EXPECT_EQ(r->soil_type_record[9999].value[19 + 2], 0.0);  // layer 3 value 7 missing: 0
  EXPECT_EQ(r->soil_type_record[9999].value[6], 1.0);

  struct row {
    const char* name;
    const char* text;
    int result;
    bool fatal;
  };
  const row rows[] = {
      {"count 0 reads nothing", "0\n5\n3\n9 9 9 9 9 9 9 9 9\n", 0, false},
      {"soil id beyond the table", "1\n0\n10000\n1\n1\n1\n", -1, true},
      {"ends inside a soil", "2\n0\n4\n1 2 3 4 5 6 7 8 9\n", -1, true},
  };
  for (const row& w : rows) {
    status = status_record();
    test_support::write_file(path, w.text);
    ASSERT_TRUE(file_open("r", f, path));
    ::testing::internal::CaptureStdout();
    const int result = read_layered_soil_table(r->soil_type_record, f);
    ::testing::internal::GetCapturedStdout();
    file_close(f);
    SCOPED_TRACE(w.name);
    EXPECT_EQ(result, w.result);
    EXPECT_EQ(status.fatal != 0, w.fatal);
  }
  EXPECT_EQ(r->soil_type_record[3].value[4], 1.3);  // earlier soils unchanged
}

TEST_F(InfiltrationMaps, LayeredMethodTakesSoilTypesAndLayerContents) {
  r->inf_layered_soil = 1;
  r->soiltype.alloc(r->num_active_cells, "soiltype");
  r->THETA_ML.alloc(r->num_active_cells, 4, "THETA_ML");
  open_grid(r->soil_type_file, "soils.asc", "3 3 3\n12 12 12");
  const std::string table = dir_.file("layers.txt");
  test_support::write_file(table,
                           "2\n0\n3\n1 0 11 0.43 0 0 0 0.21 10\n1 0 11 0.41 0 0 0 0.25 40\n"
                           "1 0 11 0.39 0 0 0 0.3\n12\n1 0 11 0.5 0 0 0 0.1 10\n"
                           "1 0 11 0.5 0 0 0 0.2 40\n1 0 11 0.5 0 0 0 0.4\n");
  ASSERT_TRUE(file_open("r", r->ml_soil_table_file, table));
  const std::string out = read_capturing_stderr();
  ASSERT_EQ(status.fatal, 0) << out;
  EXPECT_EQ(r->soiltype[1], 3);
  EXPECT_EQ(r->soiltype[6], 12);
  EXPECT_EQ(r->surface_soil_moisture[2], 0.21);
  EXPECT_EQ(r->surface_soil_moisture[5], 0.1);
  EXPECT_EQ(r->THETA_ML[3][3], 0.3);
  EXPECT_EQ(r->THETA_ML[4][2], 0.2);
  EXPECT_NE(r->ml_wf_depth, nullptr);

  // A soil id beyond the soil table is refused.
  SetUp();
  r->inf_layered_soil = 1;
  r->soiltype.alloc(r->num_active_cells, "soiltype");
  r->THETA_ML.alloc(r->num_active_cells, 4, "THETA_ML");
  open_grid(r->soil_type_file, "soils.asc", "3 3 3\n10000 3 3");
  ASSERT_TRUE(file_open("r", r->ml_soil_table_file, table));
  const std::string refused = read_capturing_stderr();
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(refused.find("Cell 4 has soil type 10000"), std::string::npos) << refused;

  // So is a soil type the table does not describe: its cells would take in
  // no water and hold none.
  SetUp();
  r->inf_layered_soil = 1;
  r->soiltype.alloc(r->num_active_cells, "soiltype");
  r->THETA_ML.alloc(r->num_active_cells, 4, "THETA_ML");
  open_grid(r->soil_type_file, "soils.asc", "3 3 3\n12 5 12");
  ASSERT_TRUE(file_open("r", r->ml_soil_table_file, table));
  const std::string undescribed = read_capturing_stderr();
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(undescribed.find("Cell 5 has soil type 5, which the layered soil table"), std::string::npos)
      << undescribed;
}

// The mapping table's MULTI_LAYER_SOIL table names its soils too: an index
// map cell of a soil it does not give is refused by name, not as a layer of
// porosity 0.
TEST_F(InfiltrationMaps, LayeredMethodRefusesASoilTheMappingTableDoesNotGive) {
  r->inf_layered_soil = 1;
  r->soiltype.alloc(r->num_active_cells, "soiltype");
  r->THETA_ML.alloc(r->num_active_cells, 4, "THETA_ML");
  test_support::write_file(dir_.file("soils.idx"), grid("1 1 1\n1 2 1"));
  const std::string table = dir_.file("soils.cmt");
  test_support::write_file(table, "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + dir_.file("soils.idx") +
                                      " soils\nMULTI_LAYER_SOIL soils\nNUM_IDS 1\nNUM_LAYERS 3\n"
                                      "hdr\n1 loam 1 0 11 0.43 0 0 0 0.21 10\n"
                                      "1 0 11 0.41 0 0 0.05 0.25 40\n1 0 11 0.39 0 0 0 0.3\n");
  r->mapping_table_flag = 1;
  r->mapping_table_avail[avail_multi_layer_soil] = 1;
  std::snprintf(r->mapping_table_file_name, sizeof r->mapping_table_file_name, "%s",
                table.c_str());
  const std::string out = read_capturing_stderr();
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(out.find("Cell 5 has soil type 2, which the MULTI_LAYER_SOIL table of " + table +
                     " does not describe"),
            std::string::npos)
      << out;
}

// A layer of a negative depth, a residual moisture at or above the porosity,
// a starting moisture outside them, a negative conductivity or capillary head
// or a porosity outside 0 to 1 is no soil the column can account for. With a
// layer-3 porosity of 0 (or a starting moisture above it) the front's deficit
// turned negative and a 2 x 2 run took in 23.31 m3 where the sound soil takes
// 10.84 m3.
TEST_F(InfiltrationMaps, LayeredMethodRefusesUnusableLayers) {
  struct row {
    const char* name;
    int layer;         // the layer line replaced
    const char* line;  // K, value 2, Hc, porosity, values 5-7 (residual 7), initial, depth
    const char* message;
  };
  const row rows[] = {
      {"negative depth", 2, "1 0 11 0.41 0 0 0.05 0.25 -40", "needs a depth of 0 or more (-40 cm)"},
      {"residual above porosity", 2, "1 0 11 0.41 0 0 0.45 0.45 40", "residual moisture (0.45)"},
      {"moisture above porosity", 2, "1 0 11 0.41 0 0 0.05 0.5 40", "initial moisture (0.5)"},
      {"moisture below residual", 2, "1 0 11 0.41 0 0 0.05 0.01 40", "initial moisture (0.01)"},
      {"negative conductivity", 2, "-1 0 11 0.41 0 0 0.05 0.25 40", "conductivity (-1 cm/h)"},
      {"porosity above 1", 2, "1 0 11 1.5 0 0 0.05 0.25 40", "porosity (1.5)"},
      {"negative capillary head", 1, "1 0 -11 0.43 0 0 0 0.21 10", "capillary head (-11 cm)"},
      {"layer 3 porosity 0", 3, "1 0 11 0 0 0 0 0", "porosity (0)"},
      {"layer 3 moisture above porosity", 3, "1 0 11 0.39 0 0 0 0.6", "initial moisture (0.6)"},
      {"layer 3 negative conductivity", 3, "-0.2 0 11 0.39 0 0 0 0.3", "conductivity (-0.2 cm/h)"},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.name);
    SetUp();
    r->inf_layered_soil = 1;
    r->soiltype.alloc(r->num_active_cells, "soiltype");
    r->THETA_ML.alloc(r->num_active_cells, 4, "THETA_ML");
    open_grid(r->soil_type_file, "soils.asc", "3 3 3\n3 3 3");
    std::string lines[4] = {"", "1 0 11 0.43 0 0 0 0.21 10", "1 0 11 0.41 0 0 0.05 0.25 40",
                            "1 0 11 0.39 0 0 0 0.3"};
    lines[w.layer] = w.line;
    const std::string table = dir_.file("layers.txt");
    test_support::write_file(table, "1\n0\n3\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] +
                                        "\n");
    ASSERT_TRUE(file_open("r", r->ml_soil_table_file, table));
    const std::string out = read_capturing_stderr();
    EXPECT_EQ(status.fatal, 1);
    EXPECT_NE(out.find("Soil type 3, layer " + std::to_string(w.layer) + ": "), std::string::npos)
        << out;
    EXPECT_NE(out.find(w.message), std::string::npos) << out;
    TearDown();
  }
}

TEST(SoilLayerMoisture, WaterTableAndStorages) {
  // Soil 1: porosities 0.4 and 0.3, depths 20 and 30 cm; constituent layers 0.1, 0.3, 0.5 m.
  soil_type_entry soils[2];
  soils[1].value[7] = 0.4;
  soils[1].value[8] = 0.3;
  soils[1].value[22] = 20.0;
  soils[1].value[23] = 30.0;
  const int soiltype[2] = {0, 1};
  const double layer_depth[4] = {0.0, 0.1, 0.3, 0.5};
  const double upper[2] = {0.0, 8.0};   // cm of water
  const double lower[2] = {0.0, 6.0};
  const double ground[2] = {0.0, 100.0};
  struct row {
    const char* name;
    double table;  // water-table elevation
    int flag, count;
    double theta[4];
  };
  const row rows[] = {
      {"table at the surface", 100.0, 1, 3, {0, 0.4, 0.4, 0.3}},
      {"table above the surface, two layers", 100.5, 1, 2, {0, 0.4, 0.3}},
      // Without a map the table counts as 1 cm below the soil (51 cm): in layer 3.
      {"no water table, three layers: upper storage by thickness", 0.0, 0, 3,
       {0, 8.0 * 0.25 / 10.0, 8.0 * 0.75 / 30.0, (6.0 + 0.3 * (90.0 - 51.0)) / 50.0}},
      {"no water table, two layers", 0.0, 0, 2, {0, 8.0 / 10.0, 6.0 / 30.0}},
      // Table 25 cm down: inside constituent layer 2 of three.
      {"table in layer 2", 99.75, 1, 3,
       {0, 8.0 * 10.0 / 25.0 / 10.0, (8.0 * 15.0 / 25.0 + 0.4 * 15.0) / 30.0, 0.3}},
  };
  for (const row& w : rows) {
    const double table[2] = {0.0, w.table};
    double theta[4] = {}, porosity[4] = {};
    soil_layer_moisture(1, layer_depth, soils, soiltype, upper, lower, table, ground, w.flag,
                        w.count, theta, porosity);
    SCOPED_TRACE(w.name);
    for (int l = 1; l <= w.count; ++l) EXPECT_NEAR(theta[l], w.theta[l], 1e-12) << "layer " << l;
    EXPECT_EQ(porosity[1], 0.4);
    EXPECT_EQ(porosity[w.count], 0.3);
  }
}

}  // namespace
