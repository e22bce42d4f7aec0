// Initial storages of a run: the soil columns of a layered soil above a
// water table, and the overland lakes whose initial surface must not lie
// below the ground.
#include <gtest/gtest.h>

#include <string>

#include "run/event_fixture.h"
#include "run/run.h"
#include "base/base.h"
#include "surface/surface_fields.h"

namespace {

using namespace event_fixture;

// Restores the process-wide status record after a test that stops a run.
struct status_guard {
  ~status_guard() { status = status_record{}; }
};

// Two cells of an overland lake whose initial surface is at 100 m.
record_ptr lake_record(double second_cell_elevation) {
  record_ptr rec = grid_record(3, 10.0);
  rec->overland_lake_map_flag = 1;
  rec->oland_lake_mask.alloc(3, "oland_lake_mask");
  rec->oland_lake_mask[1] = rec->oland_lake_mask[2] = 1;
  rec->num_olakes = 1;
  rec->olake_records.alloc(1, "olake_records");
  rec->olake_records[1].wse_init = 100.0;
  rec->cell_elevation[1] = 99.5;
  rec->cell_elevation[2] = second_cell_elevation;
  rec->cell_elevation[3] = 120.0;  // outside the lake
  return rec;
}

TEST(InitialStorages, OverlandLakeExactlyAtTheSurfacePasses) {
  status_guard guard;
  record_ptr rec = lake_record(100.0);
  const std::string out = console_of([&] { init_soil_and_lake_storage(rec.get()); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(status.fatal, 0);
  EXPECT_NEAR(rec->vol_olakes_init, 100.0 * 0.5, 1e-12);
}

TEST(InitialStorages, OverlandLakeOneMillimetreBelowTheSurfaceStopsTheRun) {
  status_guard guard;
  record_ptr rec = lake_record(100.001);
  const std::string out = console_of([&] { init_soil_and_lake_storage(rec.get()); });
  const std::string message =
      "\nWARNING: initial water surface elevation in lake 1 is 100.000000 which is\n"
      "less than the land surface elevation in grid cell 2, 100.001000.\n"
      "You should either raise your initial lake elevation or lower that grid\n"
      "cell elevation.  Program stopped.\n";
  EXPECT_EQ(out.substr(0, message.size()), message);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(status.code, 0);  // already reported
}

// Layered soil (layers of 10 and 20 cm, porosities 0.45/0.40/0.35, initial
// contents 0.30/0.25) over a water table: cell 1 has the table 15 cm down,
// so its column ends 5 cm into layer 2; cells 2 and 3 have it at the surface,
// cell 3 being a channel-lake cell.
TEST(InitialStorages, LayeredSoilColumnsAboveAWaterTable) {
  record_ptr rec = grid_record(3, 10.0);
  rec->infil_layers_flag = 1;
  rec->inf_layered_soil = 1;
  rec->water_table_flag = 1;
  rec->chan_lake_flag = 1;
  rec->lake_mask.alloc(3, "lake_mask");
  rec->lake_mask[3] = 1;
  rec->soiltype.alloc(3, "soiltype");
  rec->yes_exfil.alloc(3, "yes_exfil");
  rec->soil_column_depth.alloc(3, "soil_column_depth");
  rec->layer1_water.alloc(3, "layer1_water");
  rec->layer2_water.alloc(3, "layer2_water");
  rec->column_water.alloc(3, "column_water");
  rec->water_table_elev.alloc(3, "water_table_elev");
  rec->THETA_ML.alloc(3, 4, "THETA_ML");
  soil_type_entry& soil = rec->soil_type_record[1];
  soil.value[7] = 0.45, soil.value[8] = 0.40, soil.value[9] = 0.35;
  soil.value[22] = 10.0, soil.value[23] = 20.0;
  for (int i = 1; i <= 3; ++i) {
    rec->soiltype[i] = 1;
    rec->cell_elevation[i] = 100.0;
    rec->water_table_elev[i] = 100.0;
    rec->THETA_ML[i][1] = 0.30;
    rec->THETA_ML[i][2] = 0.25;
  }
  rec->water_table_elev[1] = 99.85;
  init_soil_and_lake_storage(rec.get());

  EXPECT_NEAR(rec->soil_column_depth[1], 15.0, 1e-9);
  EXPECT_NEAR(rec->layer1_water[1], 10.0 * 0.30, 1e-12);
  EXPECT_NEAR(rec->layer2_water[1], 5.0 * 0.25, 1e-9);
  EXPECT_NEAR(rec->column_water[1], 4.25, 1e-9);
  EXPECT_EQ(rec->yes_exfil[1], 0);
  for (int i = 2; i <= 3; ++i) {
    EXPECT_EQ(rec->soil_column_depth[i], 0.0);
    EXPECT_EQ(rec->column_water[i], 0.0);
    EXPECT_EQ(rec->THETA_ML[i][1], 0.45);
    EXPECT_EQ(rec->THETA_ML[i][3], 0.35);
  }
  EXPECT_EQ(rec->yes_exfil[2], 1);
  EXPECT_EQ(rec->yes_exfil[3], 0);  // a channel-lake cell does not exfiltrate
  EXPECT_EQ(rec->exfiltration_flag, 1);
  // 100 m2 x 4.25 cm of water
  EXPECT_NEAR(rec->vol_column_water_init, 4.25, 1e-9);
  EXPECT_NEAR(rec->vol_soil_init, 4.25, 1e-9);
}

TEST(InitialStorages, GreenAmptTopLayerAndInitialOverlandWater) {
  record_ptr rec = grid_record(3, 10.0);
  rec->green_ampt = 1;
  rec->soil_moist_depth = 40.0;
  rec->chan_lake_flag = 1;
  rec->lake_mask.alloc(3, "lake_mask");
  rec->lake_mask[3] = 2;
  rec->ov_depth[1] = 0.01, rec->ov_depth[2] = 0.02, rec->ov_depth[3] = 5.0;
  init_soil_and_lake_storage(rec.get());
  EXPECT_EQ(rec->top_layer_depth, 40.0);
  EXPECT_EQ(rec->soil_contam_depth, 40.0);
  init_overland_volume(rec.get());
  EXPECT_NEAR(rec->vol_surface_init, 3.0, 1e-12);  // the lake cell's water is lake water
}

}  // namespace
