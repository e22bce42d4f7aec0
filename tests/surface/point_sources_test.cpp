// Overland point sources: the water they add, the wake-up of the overland
// and infiltration schedules, and the one re-initialisation of the
// redistribution infiltration per wake-up.
#include <gtest/gtest.h>

#include "run/model_record.h"
#include "support/overland_grid.h"
#include "surface/surface.h"

using test_support::overland_grid_fixture;
using test_support::record_ptr;

namespace {

record_ptr source_cell() {
  overland_grid_fixture spec;
  spec.gridsize = 30.0;
  spec.dt = 60.0;
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  r->ov_con_trans = 1;
  r->ov_point_source_flag = 1;
  r->ov_point_source_rate.alloc(1);
  r->ov_point_source_rate[1] = 0.01;
  r->ov_contam_next_time = r->julian_time;
  // With the last time 60 s before now, one step adds 0.01 m3/s * 60 s = 0.6 m3, which is 0.6 /
  // 900 m of depth on the 30 m cell.
  r->ov_contam_last_time = r->julian_time - 60.0 / 86400.0;
  return rec;
}

TEST(OverlandPointSources, AddTheirWaterAndBothTotals) {
  record_ptr rec = source_cell();
  model_record* r = rec.get();
  ov_point_source_step(r);
  // The interval comes from Julian days: exact to some 1e-5 s.
  EXPECT_NEAR(r->ov_depth[1], 0.6 / 900.0, 1e-10);
  EXPECT_NEAR(r->vol_ov_point_sources, 0.6, 1e-6);
  EXPECT_EQ(r->vol_ov_point_sources_evt, r->vol_ov_point_sources);
  // The depth and the total come from the same added volume, so they agree far more closely than
  // either does with the nominal 0.6 m3.
  EXPECT_NEAR(r->ov_depth[1] * 900.0, r->vol_ov_point_sources, 1e-15);
  // Not due: nothing.
  r->ov_contam_next_time = r->julian_time + 1.0;
  ov_point_source_step(r);
  EXPECT_NEAR(r->vol_ov_point_sources, 0.6, 1e-6);
}

// Both next times are in days after now. The three flags tell which schedules have to be pulled
// forward and whether the redistribution starts over.
struct wake_case {
  const char* name;
  double overland_next;  // days after now
  double infil_next;
  int redist;
  int redist_init;
  bool overland_woken;
  bool infil_woken;
  bool restarted;
};

TEST(OverlandPointSources, WakeTheSchedulesAndRestartTheRedistributionOncePerWake) {
  const double step = 60.0 / 86400.0;
  const wake_case cases[] = {
      {"both asleep, redistribution waiting", 10.0, 10.0, 1, 0, true, true, true},
      {"both asleep, redistribution already started", 10.0, 10.0, 1, 1, true, true, false},
      {"another infiltration method", 10.0, 10.0, 0, 0, true, true, false},
      {"infiltration due by the next step: nothing restarted", 10.0, step, 1, 0, true, false,
       false},
      {"overland due by the next step", step * 0.5, 10.0, 1, 0, false, true, true},
  };
  for (const wake_case& c : cases) {
    SCOPED_TRACE(c.name);
    record_ptr rec = source_cell();
    model_record* r = rec.get();
    const double now = r->julian_time;
    r->overland_next_time = now + c.overland_next;
    // Both last times are put five days ahead, a value no woken schedule may keep, so that a wake
    // which forgets to reset them can show.
    r->overland_last_time = now + 5.0;
    r->infil_next_time = now + c.infil_next;
    r->infil_last_time = now + 5.0;
    r->inf_redist = c.redist;
    r->inf_redist_init = c.redist_init;
    r->thi.alloc(1);
    r->thi[1] = 0.3;
    r->redist_theta.alloc(1);
    r->upper_theta.alloc(1);
    r->infil_depth.alloc(1);
    r->infil_depth[1] = 0.02;
    ov_point_source_step(r);
    // A sleeping schedule is pulled to one step from now; one that is already due by then keeps
    // its own time.
    EXPECT_EQ(r->overland_next_time, c.overland_woken ? now + step : now + c.overland_next);
    if (c.overland_woken) {
      EXPECT_EQ(r->overland_last_time, now);
    }
    EXPECT_EQ(r->infil_next_time, c.infil_woken ? now + step : now + c.infil_next);
    // A restart copies the initial moisture of 0.3 into both water contents and empties the
    // infiltrated depth. It needs the infiltration to be woken, the method to be redistribution
    // and the start flag to be still 0.
    EXPECT_EQ(r->redist_theta[1], c.restarted ? 0.3 : 0.0);
    EXPECT_EQ(r->upper_theta[1], c.restarted ? 0.3 : 0.0);
    EXPECT_EQ(r->infil_depth[1], c.restarted ? 0.0 : 0.02);
    EXPECT_EQ(r->inf_redist_init, c.restarted ? 1 : c.redist_init);
  }
}

TEST(OverlandPointSources, LongTermRestartStartsFromTheUpperZoneWater) {
  record_ptr rec = source_cell();
  model_record* r = rec.get();
  r->overland_next_time = r->julian_time + 1.0;
  r->infil_next_time = r->julian_time + 1.0;
  r->inf_redist = 1;
  r->long_term = 1;
  r->top_layer_depth = 30.0;
  r->thi.alloc(1);
  r->thr.alloc(1);
  r->phi.alloc(1);
  r->thr[1] = 0.05;
  r->phi[1] = 0.45;
  r->soil_column_depth.alloc(1);
  // The 5.0 of stored water is divided by the smaller of the two depths: 5 / 20 = 0.25, where the
  // top layer's 30 would give 0.167. The result lies between the residual 0.05 and the porosity
  // 0.45, so neither limit hides the divisor.
  r->soil_column_depth[1] = 20.0;  // thinner than the top layer: the divisor
  r->layer1_water.alloc(1);
  r->layer1_water[1] = 5.0;
  r->recharge.alloc(1);
  r->recharge[1] = 2.0;
  r->pond_evap.alloc(1);
  r->pond_evap[1] = 1.0;
  ov_point_source_step(r);
  EXPECT_DOUBLE_EQ(r->thi[1], 0.25);
  // Recharge and pond evaporation still waiting are booked before the restart, divided by 100 and
  // multiplied by the cell's 900 m2: 18 m3 and 9 m3. Both are then zeroed so that they cannot be
  // booked twice.
  EXPECT_NEAR(r->vol_unsat_downward, 900.0 * 2.0 / 100.0, 1e-12);
  EXPECT_NEAR(r->vol_direct_evap, 900.0 * 1.0 / 100.0, 1e-12);
  EXPECT_EQ(r->recharge[1], 0.0);
  EXPECT_EQ(r->pond_evap[1], 0.0);
}

}  // namespace
