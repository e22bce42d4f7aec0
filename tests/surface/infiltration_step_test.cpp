// The infiltration step: its schedule, the volume bookkeeping, lake cells,
// the exchange with a water table at the surface, the rest between events of
// a long-term run, and the water balance of rain on a sloping Green-Ampt plane
// routed by the overland step.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <omp.h>

#include "base/base.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/threads.h"
#include "surface/surface.h"

using test_support::overland_grid_fixture;
using test_support::record_ptr;
using test_support::scoped_threads;

namespace {

constexpr double cm_h = 1.0 / 360000.0;  // 1 cm/h in m/s

enum method { classic = 1, redistribution = 2, layered = 3 };

// A plane of rows x cols cells sloping toward the outlet at the last cell,
// with uniform Green-Ampt soil, its infiltration schedule due now.
record_ptr soil_plane(method m, int rows = 2, int cols = 3, double dt = 10.0) {
  overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.gridsize = 10.0;
  spec.dt = dt;
  spec.outlet_row = rows;
  spec.outlet_col = cols;
  spec.elevation = [](int row, int col) { return 1.0 - 0.01 * col - 0.005 * row; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  const int n = r->num_active_cells;
  for (owning_array<double>* p :
       {&r->ksat, &r->cap_head, &r->phi, &r->thi, &r->thr, &r->pore_index, &r->infil_depth,
        &r->infil_depth_prev, &r->fav, &r->inf_depth_total, &r->redist_theta, &r->upper_theta,
        &r->redist_depth, &r->ml_wf_depth, &r->infil_since_et, &r->surface_soil_moisture,
        &r->water_table_elev, &r->gw_exfiltration})
    p->alloc(n);
  for (owning_array<int>* p : {&r->iter_pond_1, &r->iter_n, &r->no_wat_prof, &r->iter_i_less_k,
                               &r->yes_exfil, &r->soiltype})
    p->alloc(n, "infiltration state");
  r->THETA_ML.alloc(n, 4, "THETA_ML");
  for (int i = 1; i <= n; ++i) {
    r->ksat[i] = 1.0 * cm_h;
    r->cap_head[i] = 0.11;
    r->phi[i] = 0.45;
    r->thi[i] = 0.2;
    r->thr[i] = 0.05;
    r->pore_index[i] = 0.25;
    r->redist_theta[i] = r->upper_theta[i] = 0.2;
    r->soiltype[i] = 7;
    for (int l = 1; l <= 3; ++l) r->THETA_ML[i][l] = 0.2;
  }
  soil_type_entry& soil = r->soil_type_record[7];
  for (int l = 0; l < 3; ++l) {
    soil.value[l] = 11.0;      // capillary head, cm
    soil.value[4 + l] = 1.0;   // conductivity, cm/h
    soil.value[7 + l] = 0.45;  // porosity
  }
  soil.value[22] = 10.0;
  soil.value[23] = 40.0;
  r->green_ampt = m == classic;
  r->inf_redist = m == redistribution;
  r->inf_layered_soil = m == layered;
  r->infil_layers_flag = m != classic;
  r->infil_step_count = 1;
  r->infil_interval_days = r->timestep_days;
  r->infil_next_time = r->julian_time;
  r->infil_last_time = r->julian_time - r->timestep_days;
  r->surface_water_flag = 1;
  r->in_event = 1;
  return rec;
}

class InfiltrationStep : public ::testing::Test {
 protected:
  void SetUp() override { status = status_record(); }
  void TearDown() override { status = status_record(); }
};

TEST_F(InfiltrationStep, NotDueChangesNothing) {
  record_ptr rec = soil_plane(classic);
  model_record* r = rec.get();
  r->ov_depth[1] = 0.01;
  r->julian_time -= 0.02 / 86400.0;  // 0.02 s before the due time
  const double next = r->infil_next_time;
  infiltration_step(r);
  EXPECT_EQ(r->ov_depth[1], 0.01);
  EXPECT_EQ(r->infil_depth[1], 0.0);
  EXPECT_EQ(r->infil_next_time, next);
  EXPECT_EQ(r->vol_infiltration, 0.0);
}

TEST_F(InfiltrationStep, WithoutAMethodOnlyTheScheduleAdvances) {
  record_ptr rec = soil_plane(classic);
  model_record* r = rec.get();
  r->green_ampt = 0;
  r->ov_depth[2] = 0.01;
  infiltration_step(r);
  EXPECT_EQ(r->ov_depth[2], 0.01);
  EXPECT_EQ(r->vol_infiltration, 0.0);
  EXPECT_EQ(r->infil_last_time, r->julian_time);
  EXPECT_DOUBLE_EQ(r->infil_next_time, r->julian_time + r->infil_interval_days);
}

TEST_F(InfiltrationStep, BooksEveryIncrementAndLeavesLakeCellsAlone) {
  for (method m : {classic, redistribution, layered}) {
    record_ptr rec = soil_plane(m);
    model_record* r = rec.get();
    const int n = r->num_active_cells;
    r->overland_lake_map_flag = 1;
    r->oland_lake_new.alloc(n, "oland_lake_new");
    r->oland_lake_new[1] = 1;
    r->sacramento_flag = 1;
    r->conceptual_gw_flag = 1;
    for (int i = 1; i <= n; ++i) r->ov_depth[i] = 0.002;
    // A lake cell's infiltrated depth changed by another process is still booked.
    r->infil_depth[1] = 0.0005;
    infiltration_step(r);
    SCOPED_TRACE(m);
    EXPECT_EQ(r->ov_depth[1], 0.002);
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
      EXPECT_NEAR(r->ov_depth[i] + r->infil_depth[i], i == 1 ? 0.0025 : 0.002, 1e-15);
      EXPECT_EQ(r->inf_depth_total[i], r->infil_depth[i]);
      EXPECT_EQ(r->infil_depth_prev[i], r->infil_depth[i]);
      EXPECT_EQ(r->infil_since_et[i], m == classic ? 0.0 : r->infil_depth[i]);
      total += r->infil_depth[i];
    }
    EXPECT_GT(r->infil_depth[2], 0.0);
    EXPECT_NEAR(r->vol_infiltration, total * 100.0, 1e-12);
    EXPECT_NEAR(r->sac_infil_input, total, 1e-15);
    EXPECT_NEAR(r->congw_input, total, 1e-15);
    EXPECT_EQ(r->infil_step_count, m == redistribution ? 2 : 1);
    r->oland_lake_new.release();
  }
}

TEST_F(InfiltrationStep, FrozenGroundTakesNoWaterInALongTermRun) {
  record_ptr rec = soil_plane(redistribution);
  model_record* r = rec.get();
  r->cfgi.alloc(r->num_active_cells);
  r->long_term = 1;
  r->cfgi[2] = 83.5;
  r->cfgi[3] = 83.0;
  r->ov_depth[2] = r->ov_depth[3] = 0.002;
  infiltration_step(r);
  EXPECT_EQ(r->ov_depth[2], 0.002);
  EXPECT_EQ(r->infil_depth[2], 0.0);
  EXPECT_EQ(r->iter_pond_1[2], 0);
  EXPECT_GT(r->infil_depth[3], 0.0);
}

TEST_F(InfiltrationStep, ExfiltrationForms) {
  // Cell 2's water table lies above or below its ground; its soil takes no water.
  struct row {
    const char* name;
    method m;
    int gw_simulation;
    double head_above_ground;  // m
    double depth;              // overland depth before, m
    double expected_D;         // exchange depth, m (+ onto the surface)
  };
  const double dt = 10.0;
  const double K = 1.0 * cm_h;
  const double soil_depth = 0.5;  // 50 cm: SOIL_MOIST_DEPTH, and D1 + D2 of the layered soil
  const row rows[] = {
      {"redistribution, rising", redistribution, 0, 0.05, 0.01, 0.04 * K / soil_depth * dt},
      {"redistribution, no gw model: no drainage", redistribution, 0, -0.3, 0.01, 0.0},
      {"redistribution, gw model: leakage", redistribution, 1, -0.3, 0.01, -dt * 0.2 / 360000.0},
      // (Layered cells without surface water: the kernel takes nothing from them.)
      {"layered, rising", layered, 0, 0.05, 0.0, 1.0 * 0.05 / 50.0 * dt / 3600.0},
      {"layered, no gw model: no drainage", layered, 0, -0.3, 0.0, 0.0},
      {"leakage beyond the water present: books -d", redistribution, 1, -0.3, 1e-7, -1e-7},
  };
  for (const row& w : rows) {
    record_ptr rec = soil_plane(w.m);
    model_record* r = rec.get();
    r->exfiltration_flag = 1;
    r->gw_simulation = w.gw_simulation;
    r->gw_leakage_rate = 0.2;  // cm/h
    r->soil_moist_depth = 50.0;
    r->yes_exfil[2] = 1;  // the redistribution kernel leaves such cells alone
    r->water_table_elev[2] = r->cell_elevation[2] + w.head_above_ground;
    r->ov_depth[2] = w.depth;
    // The interval the step sees (Julian dates carry some 1e-5 s of round-off).
    const double interval = (r->julian_time - r->infil_last_time) * 86400.0;
    infiltration_step(r);
    SCOPED_TRACE(w.name);
    const double D = w.depth == 1e-7 ? w.expected_D : w.expected_D * interval / dt;
    // Cell 2's soil took nothing, so its depth change is the exchange.
    EXPECT_EQ(r->infil_depth[2], 0.0);
    EXPECT_NEAR(r->ov_depth[2] - w.depth, D, 1e-18);
    EXPECT_NEAR(r->gw_exfiltration[2], D, 1e-20);
    EXPECT_NEAR(r->vol_exfiltration, D * 100.0, 1e-18);
    EXPECT_GE(r->ov_depth[2], 0.0);
  }
}

TEST_F(InfiltrationStep, RestsBetweenEventsOfALongTermRun) {
  struct row {
    const char* name;
    method m;
    int surface_water, in_event, event_num, num_events;
    bool postponed;
  };
  const row rows[] = {
      {"dry after the rain, redistribution", redistribution, 0, 0, 1, 3, true},
      {"dry after the rain, layered", layered, 0, 0, 2, 3, true},
      {"event still running", redistribution, 0, 1, 1, 3, false},
      {"water on the surface", layered, 1, 0, 1, 3, false},
      {"after the last event", redistribution, 0, 0, 3, 3, false},
      {"classic method never rests", classic, 0, 0, 1, 3, false},
  };
  for (const row& w : rows) {
    record_ptr rec = soil_plane(w.m);
    model_record* r = rec.get();
    r->surface_water_flag = w.surface_water;
    r->in_event = w.in_event;
    r->event_num = w.event_num;
    r->num_events = w.num_events;
    r->inf_redist_init = 1;
    for (int k = 1; k <= 3; ++k) r->event_start_times[k] = r->julian_time + 10.0 * k;
    r->ov_con_trans = 1;
    r->contam_table_flag = 1;
    infiltration_step(r);
    SCOPED_TRACE(w.name);
    const double expected = w.postponed
                                ? r->event_start_times[w.event_num + 1] + r->timestep_days
                                : r->julian_time + r->infil_interval_days;
    EXPECT_DOUBLE_EQ(r->infil_next_time, expected);
    if (w.postponed) {
      EXPECT_DOUBLE_EQ(r->ov_contam_infil_next_time, expected);
      EXPECT_DOUBLE_EQ(r->ov_contam_next_time, expected);
      EXPECT_DOUBLE_EQ(r->ov_contam_exch1_next_time, expected);
      EXPECT_DOUBLE_EQ(r->ov_contam_exch2_next_time, expected);
    }
    if (w.m == redistribution) {
      EXPECT_EQ(r->inf_redist_init, w.postponed || w.event_num == 3 ? 0 : 1);
    }
  }
}

TEST_F(InfiltrationStep, NonConvergingSolveStopsTheRun) {
  record_ptr rec = soil_plane(classic);
  model_record* r = rec.get();
  r->ksat[3] = std::numeric_limits<double>::quiet_NaN();
  r->ov_depth[3] = 0.01;
  ::testing::internal::CaptureStdout();
  infiltration_step(r);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(out.find("did not converge in 1 cell(s), first in cell 3"), std::string::npos);
  EXPECT_EQ(r->ov_depth[3], 0.01);
}

// Rain i > K on a sloping plane for 30 min, then 30 min of recession:
// rain = infiltration + outlet volume + surface storage, to round-off.
TEST_F(InfiltrationStep, RainOnASlopingPlaneConservesWater) {
  // Two threads: the loops still run in parallel, and a small grid does not
  // wait on a crowded machine's threads at every step.
  const scoped_threads two(2);
  for (method m : {classic, redistribution, layered}) {
    record_ptr rec = soil_plane(m, 4, 6, 5.0);
    model_record* r = rec.get();
    const int n = r->num_active_cells;
    const double dt = r->timestep_seconds;
    const double rain = 5.0 * cm_h;  // m/s
    const double area = r->gridsize * r->gridsize;
    double rain_volume = 0.0;
    for (int step = 0; step < 720; ++step) {
      if (step < 360) {
        for (int i = 1; i <= n; ++i) r->ov_depth[i] += rain * dt;
        rain_volume += rain * dt * area * n;
      }
      infiltration_step(r);
      overland_flow_step(r);
      ASSERT_EQ(status.fatal, 0);
      r->julian_time += r->timestep_days;
    }
    double infiltrated = 0.0;
    for (int i = 1; i <= n; ++i) {
      EXPECT_GE(r->infil_depth[i], 0.0);
      infiltrated += r->infil_depth[i] * area;
    }
    SCOPED_TRACE(m);
    EXPECT_NEAR(infiltrated, r->vol_infiltration, 1e-12 * rain_volume);
    EXPECT_LE(r->vol_infiltration, rain_volume);
    EXPECT_GT(r->vol_discharge, 0.0);
    const double storage = test_support::surface_volume(r);
    EXPECT_NEAR(r->vol_infiltration + r->vol_discharge + storage, rain_volume,
                1e-9 * rain_volume);
  }
}

}  // namespace
