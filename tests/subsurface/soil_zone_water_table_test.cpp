// The two-zone soil at the water table after a solve: a cut into the zone, a
// fall that leaves its band at field capacity, a rise that only spreads the
// zone, a fall below the zone with the unsaturated exchange, a water table at
// the ground, and the zone's content held between its bounds. In every case
// the zone's water change is matched by the recharge to round-off.
#include <cmath>

#include <gtest/gtest.h>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"

using test_support::record_ptr;

namespace {

// One 10 m cell, ground 10 m, redistribution zone 50 cm deep with a 20 cm top
// layer, porosity 0.4, residual 0.05, field capacity 0.25, aquifer
// porosity 0.2 (drainable porosity below the zone 0.75 x 0.2).
record_ptr make_zone_cell() {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->num_active_cells = 1;
  r->gridsize = 10.0;
  r->inf_redist = 1;
  r->infil_layers_flag = 1;
  r->soil_moist_depth = 50.0;
  r->top_layer_depth = 20.0;
  for (owning_array<double>* p :
       {&r->cell_elevation, &r->water_table_elev, &r->aquifer_porosity, &r->phi, &r->thr,
        &r->field_cap, &r->recharge, &r->recharge_cum, &r->gw_unsat_exchange,
        &r->soil_column_depth, &r->column_water, &r->layer1_water, &r->layer2_water})
    p->alloc(1);
  for (owning_array<int>* p : {&r->gwbound, &r->yes_exfil}) p->alloc(1);
  r->gwbound[1] = 1;
  r->cell_elevation[1] = 10.0;
  r->aquifer_porosity[1] = 0.2;
  r->phi[1] = 0.4;
  r->thr[1] = 0.05;
  r->field_cap[1] = 0.25;
  return rec;
}

TEST(soil_zone_water_table, each_branch_moves_water_only_through_the_recharge) {
  struct {
    const char* name;
    double md, w1, w2;     // zone depth and layer waters before (cm)
    double h, dh;          // water table after the solve and its change (m)
    double md_after, w1_after, w2_after;
    double u;              // exchange with the unsaturated zone below (cm)
    int exfil;
  } cases[] = {
      // Cut at 15 cm: the water folds into the top layer, 12 cm over 15 cm
      // exceeds the porosity and 6 cm goes to the aquifer.
      {"cut into the top layer", 40.0, 6.0, 6.0, 9.85, 0.25, 15.0, 6.0, 0.0, 0.0, 0},
      // Cut in the second layer: 20 x 0.3 + 10 x 0.3 = 9 cm over 30 cm stays.
      {"cut in the second layer", 40.0, 6.0, 6.0, 9.70, 0.10, 30.0, 6.0, 6.0, 0.0, 0},
      // Fall from 20 to 30 cm: the band 20..30 is left at field capacity.
      {"fall leaves the band drained", 20.0, 5.0, 0.0, 9.70, -0.10, 30.0, 5.0, 2.5, 0.0, 0},
      // Fall across the top-layer bottom: 15..20 in the top, 20..30 below.
      {"fall across the layers", 15.0, 4.5, 0.0, 9.70, -0.15, 30.0, 5.75, 2.5, 0.0, 0},
      // Rise below the zone's bottom: the zone only spreads (5 over 30 cm).
      {"rise that spreads the zone", 20.0, 5.0, 0.0, 9.70, 0.05, 30.0, 5.0, 0.0, 0.0, 0},
      // Fall from 30 to 60 cm: the zone fills 30..50 and the 0.1 m below it
      // passes at the drainable porosity: 0.15 x (-0.3 + 0.2) x 100 = -1.5 cm.
      {"fall below the zone", 30.0, 5.0, 2.5, 9.4, -0.30, 50.0, 5.0, 7.5, -1.5, 0},
      // A dry zone is brought up to its residual content.
      {"below the residual", 20.0, 0.5, 0.0, 9.80, 0.0, 20.0, 1.0, 0.0, 0.0, 0},
      // Water table at the ground: the zone empties into the recharge.
      {"water table at the ground", 30.0, 6.0, 2.0, 10.0, 0.3, 0.0, 0.0, 0.0, 0.0, 1},
  };
  for (const auto& c : cases) {
    record_ptr rec = make_zone_cell();
    model_record* r = rec.get();
    r->soil_column_depth[1] = c.md;
    r->layer1_water[1] = c.w1;
    r->layer2_water[1] = c.w2;
    r->column_water[1] = c.w1 + c.w2;
    r->water_table_elev[1] = c.h;
    r->recharge[1] = 0.0;
    reconcile_soil_zone(r, 1, c.dh, 100.0);
    EXPECT_NEAR(r->soil_column_depth[1], c.md_after, 1e-12) << c.name;
    EXPECT_NEAR(r->layer1_water[1], c.w1_after, 1e-12) << c.name;
    EXPECT_NEAR(r->layer2_water[1], c.w2_after, 1e-12) << c.name;
    EXPECT_NEAR(r->column_water[1], r->layer1_water[1] + r->layer2_water[1], 1e-12) << c.name;
    // What the zone gained the aquifer's recharge lost, to round-off.
    EXPECT_NEAR(r->column_water[1] - (c.w1 + c.w2), -r->recharge[1], 1e-12) << c.name;
    EXPECT_NEAR(r->recharge_cum[1], r->recharge[1], 1e-15) << c.name;
    EXPECT_NEAR(r->gw_unsat_exchange[1], c.u, 1e-12) << c.name;
    EXPECT_NEAR(r->gw_unsat_to_sat_vol, c.u / 100.0 * 100.0, 1e-12) << c.name;
    EXPECT_NEAR(r->vol_gw_to_unsat_evt, -c.u / 100.0 * 100.0, 1e-12) << c.name;
    EXPECT_EQ(r->yes_exfil[1], c.exfil) << c.name;
    EXPECT_EQ(r->exfiltration_flag, c.exfil) << c.name;
  }
}

// A held cell keeps its zone in step with the water table but passes nothing
// below it; a cell under a channel lake that reaches the ground is not
// marked as exfiltrating.
TEST(soil_zone_water_table, held_and_lake_cells) {
  record_ptr rec = make_zone_cell();
  model_record* r = rec.get();
  r->gwbound[1] = 2;
  r->soil_column_depth[1] = 30.0;
  r->layer1_water[1] = 5.0;
  r->layer2_water[1] = 2.5;
  r->column_water[1] = 7.5;
  r->water_table_elev[1] = 9.0;
  reconcile_soil_zone(r, 1, -0.3, 100.0);
  EXPECT_EQ(r->gw_unsat_exchange[1], 0.0);
  EXPECT_NEAR(r->recharge[1], -5.0, 1e-12);
  EXPECT_EQ(r->recharge_cum[1], 0.0);  // a type-2 cell keeps no recharge total

  record_ptr lake = make_zone_cell();
  model_record* l = lake.get();
  l->chan_lake_flag = 1;
  l->lake_mask.alloc(1);
  l->lake_mask[1] = 1;
  l->soil_column_depth[1] = 10.0;
  l->layer1_water[1] = l->column_water[1] = 2.0;
  l->water_table_elev[1] = 10.5;
  reconcile_soil_zone(l, 1, 0.5, 100.0);
  EXPECT_EQ(l->yes_exfil[1], 0);
  EXPECT_EQ(l->exfiltration_flag, 0);
  EXPECT_NEAR(l->recharge[1], 2.0, 1e-15);
  EXPECT_EQ(l->column_water[1], 0.0);
}

}  // namespace
