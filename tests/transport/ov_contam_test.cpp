// Overland constituents: the share rule of the pending amounts, the rain
// tracer on an impervious plane, the mass balance of rain, infiltration, land
// transfer and decay on a Green-Ampt plane (for 1 and 4 threads), first-order
// decay of a ponded cell against the exact solution, and the edge cases of
// the exchange and transport steps.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "base/base.h"
#include "output/output.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/threads.h"
#include "support/program_runner.h"
#include "surface/surface.h"
#include "transport/transport.h"

using test_support::overland_grid_fixture;
using test_support::record_ptr;
using test_support::scoped_threads;

namespace {

constexpr double cm_h = 1.0 / 360000.0;  // 1 cm/h in m/s

// A plane sloping toward its outlet at the last cell with `count`
// contaminants registered and every overland constituent schedule due now.
record_ptr constituent_plane(int rows, int cols, double dt, int count, bool soil = false,
                             int layers = 1) {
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
  r->ov_con_trans = 1;
  r->soil_con_trans = soil ? 1 : 0;
  r->rain_rate.alloc(n);
  r->ov_depth_old.alloc(n);
  if (soil) {  // a one-layer Green-Ampt column 10 cm deep, or the layers asked for
    r->soil_contam_layers = layers;
    r->soil_contam_depth = 10.0;
    r->contam_layer_theta.alloc(n, layers, "THETA");
    r->contam_layer_thetas.alloc(n, layers, "THETAS");
  }
  add_constituents(r, count, n, 0);
  if (soil) {
    if (r->soil_layer_thickness.size() < layers)
      array1d_append(r->soil_layer_thickness, layers - r->soil_layer_thickness.size(), 0.0);
    r->soil_layer_thickness[1] = 0.1;
  }
  ensure_ov_constituent_tables(r);
  r->ov_contam_interval_days = r->timestep_days;
  r->ov_contam_interval_seconds = r->timestep_seconds;
  double* next[] = {&r->ov_contam_next_time, &r->ov_contam_precip_next_time,
                    &r->ov_contam_infil_next_time, &r->ov_contam_exch1_next_time,
                    &r->ov_contam_exch2_next_time, &r->ov_contam_outlet_next_time};
  double* last[] = {&r->ov_contam_last_time, &r->ov_contam_precip_last_time,
                    &r->ov_contam_infil_last_time, &r->ov_contam_exch1_last_time,
                    &r->ov_contam_exch2_last_time, &r->ov_contam_outlet_last_time};
  for (double* t : next) *t = r->overland_next_time;
  for (double* t : last) *t = r->overland_last_time;
  r->infil_next_time = r->overland_next_time;
  r->soil_contam_next_time = r->overland_next_time;
  r->soil_contam_last_time = r->overland_last_time;
  r->kinetics_timestep_factor = 1.0;
  return rec;
}

// Gives the plane a uniform classic Green-Ampt soil with its schedule due now.
void add_green_ampt_soil(model_record* r) {
  const int n = r->num_active_cells;
  for (owning_array<double>* p :
       {&r->ksat, &r->cap_head, &r->phi, &r->thi, &r->thr, &r->pore_index, &r->infil_depth,
        &r->infil_depth_prev, &r->fav, &r->inf_depth_total, &r->redist_theta, &r->upper_theta,
        &r->redist_depth, &r->infil_since_et, &r->surface_soil_moisture, &r->water_table_elev})
    p->alloc(n);
  for (owning_array<int>* p : {&r->iter_pond_1, &r->iter_n, &r->no_wat_prof, &r->iter_i_less_k,
                               &r->yes_exfil, &r->soiltype})
    p->alloc(n, "infiltration state");
  for (int i = 1; i <= n; ++i) {
    r->ksat[i] = 0.5 * cm_h;
    r->cap_head[i] = 0.11;
    r->phi[i] = 0.45;
    r->thi[i] = 0.2;
    r->thr[i] = 0.05;
    r->pore_index[i] = 0.25;
    r->surface_soil_moisture[i] = 0.2;
  }
  r->green_ampt = 1;
  r->infil_step_count = 1;
  r->infil_interval_days = r->timestep_days;
  r->infil_next_time = r->julian_time;
  r->infil_last_time = r->julian_time - r->timestep_days;
  r->surface_water_flag = 1;
  r->in_event = 1;
}

// Totals of one constituent over the run so far, g.
struct budget {
  double rain = 0, water = 0, land = 0, outlet = 0, infil = 0, decay = 0, pending = 0,
         cleared = 0;
};

double sum_row(const array2d<double>& t, int c, int n) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += t[c][i];
  return s;
}

budget budget_of(const model_record* r, int c) {
  const int n = r->num_active_cells;
  budget b;
  b.rain = 1000.0 * r->OV_PRECIP_MASS.data[c] + sum_row(r->precip_mass_acc, c, n);
  b.water = sum_row(r->ov_mass, c, n);
  b.land = sum_row(r->ov_land_mass, c, n);
  b.outlet = 1000.0 * r->OV_MASS_OUT.data[c];
  b.infil = 1000.0 * r->OV_INFIL_MASS.data[c];
  b.decay = 1000.0 * r->OV_MASS_DECAY.data[c];
  // Mass taken from the land surface that has not reached the water yet.
  b.pending = sum_row(r->uptake_mass_acc, c, n);
  b.cleared = 1000.0 * r->event_ov_neg_mass.data[c];
  return b;
}

// Puts rain of rate mm/h on the plane for one overland interval; m3 landed.
double rain_on(model_record* r, double mm_h) {
  const int n = r->num_active_cells;
  const double dt = r->timestep_seconds;
  double v = 0.0;
  for (int i = 1; i <= n; ++i) {
    r->rain_rate[i] = mm_h;
    const double d = mm_h * dt / 3.6e6;
    r->ov_depth[i] += d;
    v += d * r->gridsize * r->gridsize;
  }
  r->rain_on_flag = mm_h > 0.0 ? 1 : 0;
  return v;
}

// One model time step of the steps these tests need, in time-loop order.
void time_step(model_record* r, bool infiltrate) {
  test_support::advance_to_next_overland_step(r);
  if (infiltrate) infiltration_step(r);
  r->et_next_time = r->julian_time + r->timestep_days;
  soil_contam_step(r);
  overland_flow_step(r);
  ov_contam_exchange_step(r);
  ov_contam_transport_step(r);
}

class OverlandConstituents : public ::testing::Test {
 protected:
  void SetUp() override { status = status_record(); }
  void TearDown() override { status = status_record(); }
};

TEST_F(OverlandConstituents, ShareOfPendingAmounts) {
  struct row {
    double a, b, c, expected;
  } rows[] = {
      {600.0, 1200.0, 10.0, 5.0},           // shorter: the share a/b
      {600.0, 600.4, 10.0, 10.0},           // equal within 0.5 s: all
      {600.0, 599.6, 10.0, 10.0},           // equal within 0.5 s: all
      {1200.0, 600.0, 10.0, 10.0},          // longer: all
      {600.0, 601.0, 6.01, 6.0},            // just beyond the tolerance
      {10.0, 40.0, -8.0, -2.0},             // a signed amount keeps its sign
  };
  for (const row& w : rows) EXPECT_NEAR(contam_share(w.a, w.b, w.c), w.expected, 1e-12);
}

// Uniform rain at 3 g/m3 on an impervious plane: the load is the rain's, and
// the water leaving the outlet carries the rain's concentration.
TEST_F(OverlandConstituents, RainTracerOnImperviousPlane) {
  record_ptr rec = constituent_plane(20, 50, 10.0, 1);
  model_record* r = rec.get();
  r->precip_conc[1] = 3.0;
  double rain = 0.0, outlet_water = 0.0;
  for (int s = 0; s < 540; ++s) {
    // Rain with a dry spell in it: the load after the spell is one interval's.
    const bool raining = s < 120 || (s >= 180 && s < 360);
    rain += rain_on(r, raining ? 20.0 : 0.0);
    time_step(r, false);
    ASSERT_EQ(status.code, 0);
  }
  outlet_water = r->vol_discharge;
  ASSERT_GT(outlet_water, 0.1 * rain);
  const budget b = budget_of(r, 1);
  EXPECT_NEAR(b.rain, 3.0 * rain, 1e-9 * 3.0 * rain);
  EXPECT_NEAR(b.rain + b.cleared, b.water + b.outlet, 1e-9 * b.rain);
  EXPECT_NEAR(b.outlet / outlet_water, 3.0, 0.03);
  const int o = r->outlet_cell;
  EXPECT_NEAR(r->ov_conc[1][o], 3.0, 0.03);
  // So do the run summary's plane and watershed budgets.
  r->con_trans_any = 1;
  test_support::temp_folder dir;
  ASSERT_TRUE(file_open("w", r->summary_file, dir.file("run.sum")));
  write_transport_run_summary(r);
  file_close(r->summary_file);
  EXPECT_NEAR(r->OV_MASS_FINAL[1], b.water / 1000.0, 1e-12 * b.rain);
  EXPECT_LT(std::fabs(r->OV_MASS_ERROR[1]), 1e-9);
  EXPECT_LT(std::fabs(r->GLOBAL_MASS_CON_ERROR[1]), 1e-9);
}

// Rain, infiltration, land transfer and decay on a Green-Ampt plane close
// each constituent's budget to round-off, with the same numbers for 1 and 4
// threads.
TEST_F(OverlandConstituents, GreenAmptPlaneBalances) {
  std::vector<double> finals[2];
  for (int run = 0; run < 2; ++run) {
    scoped_threads threads(run == 0 ? 1 : 4);
    record_ptr rec = constituent_plane(10, 20, 10.0, 2);
    model_record* r = rec.get();
    add_green_ampt_soil(r);
    r->contam_table_flag = 1;
    const int n = r->num_active_cells;
    r->precip_conc[1] = 5.0;  // rain-borne tracer
    for (int i = 1; i <= n; ++i) {
      r->ov_land_mass[2][i] = 50.0;          // g on the land surface
      r->ov_uptake[2][i] = 2.0 / 3600.0;     // per second
      r->ov_max_conc[2][i] = 20.0;           // g/m3
      r->ov_decay[2][i] = 1.0 / 86400.0;     // per second
      r->ov_disp[1][i] = r->ov_disp[2][i] = 0.05;
    }
    const budget b0 = budget_of(r, 2);
    for (int s = 0; s < 720; ++s) {
      rain_on(r, s < 360 ? 25.0 : 0.0);
      time_step(r, true);
      ASSERT_EQ(status.code, 0);
    }
    for (int c = 1; c <= 2; ++c) {
      const budget b = budget_of(r, c);
      const double initial = c == 2 ? b0.land : 0.0;
      const double in = initial + b.rain + b.cleared;
      const double out = b.water + b.land + b.outlet + b.infil + b.decay + b.pending;
      EXPECT_NEAR(in, out, 1e-9 * in) << "constituent " << c;
      EXPECT_GT(b.outlet, 0.0);
      EXPECT_GT(b.infil, 0.0);
      finals[run].push_back(b.water);
      finals[run].push_back(b.outlet);
    }
    EXPECT_GT(budget_of(r, 2).decay, 0.0);
    EXPECT_LT(budget_of(r, 2).land, b0.land);
    // The run summary's overland balance closes as well.
    r->OV_LAND_MASS_INIT[2] = b0.land / 1000.0;
    start_run_constituent_finals(r);
    write_overland_run_summary(r);
    for (int c = 1; c <= 2; ++c) EXPECT_LT(std::fabs(r->OV_MASS_ERROR[c]), 1e-6) << c;
  }
  EXPECT_EQ(finals[0], finals[1]);
}

// A ponded cell without flow decays at 0.5 per day: after one day M/M0
// approaches exp(-0.5) at first order, the error about k^2 t dt / 2.
TEST_F(OverlandConstituents, PondedDecayConvergesAtFirstOrder) {
  const double k = 0.5 / 86400.0;
  const double exact = std::exp(-0.5);
  double errors[3];
  const double steps[3] = {600.0, 300.0, 150.0};
  for (int m = 0; m < 3; ++m) {
    record_ptr rec = constituent_plane(1, 1, steps[m], 1);
    model_record* r = rec.get();
    r->contam_table_flag = 1;
    r->rain_on_flag = 0;
    r->ov_depth[1] = r->ov_depth_old[1] = 0.2;
    r->ov_decay[1][1] = k;
    r->ov_mass[1][1] = 100.0;
    r->ov_conc[1][1] = 100.0 / (0.2 * 100.0);
    const int count = static_cast<int>(86400.0 / steps[m] + 0.5);
    for (int s = 0; s < count; ++s) {
      test_support::advance_to_next_overland_step(r);
      r->overland_last_time = r->julian_time;
      r->overland_next_time = r->julian_time + r->timestep_days;
      ov_contam_exchange_step(r);
      ov_contam_transport_step(r);
    }
    const double ratio = r->ov_mass[1][1] / 100.0;
    errors[m] = (exact - ratio) / exact;
    EXPECT_NEAR(errors[m], 0.25 * steps[m] / 86400.0 / 2.0, 0.1 * errors[m]);
    EXPECT_NEAR(1000.0 * r->OV_MASS_DECAY[1] + r->ov_mass[1][1], 100.0, 1e-10);
  }
  EXPECT_NEAR(errors[0] / errors[1], 2.0, 0.05);
  EXPECT_NEAR(errors[1] / errors[2], 2.0, 0.05);
}

// A cell that dries gives its dissolved mass to the land surface, booked as
// a transfer from the water to the land.
TEST_F(OverlandConstituents, DryingCellLeavesMassOnLand) {
  record_ptr rec = constituent_plane(1, 2, 10.0, 1);
  model_record* r = rec.get();
  r->rain_on_flag = 0;
  r->ov_depth[1] = 0.0;
  r->ov_depth[2] = 0.1;
  r->ov_mass[1][1] = 4.0;
  r->ov_mass[1][2] = 6.0;
  r->ov_conc[1][2] = 6.0 / 10.0;
  ov_contam_exchange_step(r);
  ov_contam_transport_step(r);
  EXPECT_EQ(r->ov_mass[1][1], 0.0);
  EXPECT_EQ(r->ov_conc[1][1], 0.0);
  EXPECT_DOUBLE_EQ(r->ov_land_mass[1][1], 4.0);
  EXPECT_DOUBLE_EQ(r->OV_UPTAKE_MASS[1], -0.004);
  EXPECT_DOUBLE_EQ(r->ov_mass[1][2], 6.0);
}

// Land transfer stops at the highest concentration the land load dissolves to.
TEST_F(OverlandConstituents, LandTransferCappedAtMaxConcentration) {
  record_ptr rec = constituent_plane(1, 1, 600.0, 1);
  model_record* r = rec.get();
  r->contam_table_flag = 1;
  r->rain_on_flag = 0;
  r->ov_depth[1] = r->ov_depth_old[1] = 0.01;  // 1 m3 of water
  r->ov_land_mass[1][1] = 1000.0;
  r->ov_uptake[1][1] = 1.0;  // fast: would overshoot without the cap
  r->ov_max_conc[1][1] = 7.0;
  ov_contam_exchange_step(r);
  ov_contam_transport_step(r);
  EXPECT_NEAR(r->ov_conc[1][1], 7.0, 1e-12);
  EXPECT_NEAR(r->ov_mass[1][1] + r->ov_land_mass[1][1], 1000.0, 1e-9);
}

// The two passes alternate from step to step; a constituent without sources
// and without flow keeps its mass exactly.
TEST_F(OverlandConstituents, PassesAlternateAndStillWaterKeepsMass) {
  record_ptr rec = constituent_plane(3, 3, 10.0, 1);
  model_record* r = rec.get();
  r->rain_on_flag = 0;
  const int n = r->num_active_cells;
  for (int i = 1; i <= n; ++i) {
    r->ov_depth[i] = r->ov_depth_old[i] = 0.05;
    r->ov_mass[1][i] = 0.5 * i;
    r->ov_conc[1][i] = r->ov_mass[1][i] / 5.0;
  }
  int orders[3];
  for (int s = 0; s < 3; ++s) {
    orders[s] = r->ov_contam_sweep_order;
    ov_contam_exchange_step(r);
    ov_contam_transport_step(r);
    r->julian_time += r->timestep_days;
  }
  EXPECT_EQ(orders[0], 1);
  EXPECT_EQ(orders[1], 2);
  EXPECT_EQ(orders[2], 1);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(r->ov_mass[1][i], 0.5 * i);
}

// Soil-only nutrient species (type 3) are never carried over the surface.
TEST_F(OverlandConstituents, SoilOnlySpeciesNeverMoved) {
  record_ptr rec = constituent_plane(1, 2, 10.0, 1);
  model_record* r = rec.get();
  r->constituent_type[1] = 3;
  r->ov_depth[1] = r->ov_depth[2] = 0.1;
  r->ov_vol_x[1] = 5.0;  // water across the face
  r->ov_mass[1][1] = 3.0;
  r->ov_conc[1][1] = 0.3;
  ov_contam_transport_step(r);
  EXPECT_EQ(r->ov_mass[1][1], 3.0);
  EXPECT_EQ(r->ov_mass[1][2], 0.0);
}

}  // namespace

namespace {

// A column of the given layers under every cell of a rows x cols plane, with
// `count` contaminants and the soil step due now.
record_ptr soil_plane(int rows, int cols, double dt, int count, int layers) {
  overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.dt = dt;
  spec.outlet_row = rows;
  spec.outlet_col = cols;
  spec.elevation = [](int row, int col) { return 1.0 - 0.01 * col - 0.005 * row; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  const int n = r->num_active_cells;
  r->ov_con_trans = 1;
  r->soil_con_trans = 1;
  r->soil_contam_layers = layers;
  r->contam_layer_theta.alloc(n, layers, "THETA");
  r->contam_layer_thetas.alloc(n, layers, "THETAS");
  r->rain_rate.alloc(n);
  r->phi.alloc(n);
  r->surface_soil_moisture.alloc(n);
  for (int i = 1; i <= n; ++i) r->phi[i] = 0.45;
  add_constituents(r, count, n, 0);
  ensure_ov_constituent_tables(r);
  if (r->soil_layer_thickness.size() < 3)
    array1d_append(r->soil_layer_thickness, 3 - r->soil_layer_thickness.size(), 0.0);
  r->ov_contam_interval_days = r->timestep_days;
  double* next[] = {&r->ov_contam_next_time, &r->ov_contam_precip_next_time,
                    &r->ov_contam_infil_next_time, &r->ov_contam_exch1_next_time,
                    &r->ov_contam_exch2_next_time, &r->ov_contam_outlet_next_time,
                    &r->soil_contam_next_time};
  double* last[] = {&r->ov_contam_last_time, &r->ov_contam_precip_last_time,
                    &r->ov_contam_infil_last_time, &r->ov_contam_exch1_last_time,
                    &r->ov_contam_exch2_last_time, &r->ov_contam_outlet_last_time,
                    &r->soil_contam_last_time};
  for (double* t : next) *t = r->overland_next_time;
  for (double* t : last) *t = r->overland_last_time;
  r->et_next_time = r->overland_next_time;
  r->kinetics_timestep_factor = 1.0;
  return rec;
}

double column_mass(const model_record* r, int c) {
  double s = 0.0;
  for (int i = 1; i <= r->num_active_cells; ++i)
    for (int k = 1; k <= r->soil_contam_layers; ++k) s += r->soil_mass[c][i][k];
  return s;
}

// The soil step of one interval: due now, next at the next model step.
void soil_interval(model_record* r) {
  r->et_next_time = r->julian_time + r->timestep_days;
  soil_contam_step(r);
}

}  // namespace

// A soil layer with Kd 0 decays at 0.5 per day: after one day M/M0
// approaches exp(-0.5) at first order.
TEST_F(OverlandConstituents, SoilLayerDecayConvergesAtFirstOrder) {
  const double exact = std::exp(-0.5);
  const double steps[3] = {600.0, 300.0, 150.0};
  double errors[3];
  for (int m = 0; m < 3; ++m) {
    record_ptr rec = soil_plane(1, 1, steps[m], 1, 1);
    model_record* r = rec.get();
    r->green_ampt = 1;
    r->soil_contam_depth = 10.0;
    r->soil_layer_thickness[1] = 0.1;
    r->surface_soil_moisture[1] = 0.3;
    r->soil_decay[1][1] = 0.5 / 86400.0;
    r->soil_mass[1][1][1] = 100.0;
    const int count = static_cast<int>(86400.0 / steps[m] + 0.5);
    for (int s = 0; s < count; ++s) {
      soil_interval(r);
      r->julian_time += r->timestep_days;
    }
    EXPECT_DOUBLE_EQ(r->soil_frac_dissolved[1][1][1], 1.0);
    errors[m] = (exact - r->soil_mass[1][1][1] / 100.0) / exact;
    EXPECT_NEAR(errors[m], 0.25 * steps[m] / 86400.0 / 2.0, 0.1 * errors[m]);
    EXPECT_NEAR(1000.0 * r->SOIL_MASS_DECAY[1] + r->soil_mass[1][1][1], 100.0, 1e-10);
  }
  EXPECT_NEAR(errors[0] / errors[1], 2.0, 0.05);
  EXPECT_NEAR(errors[1] / errors[2], 2.0, 0.05);
}

// With SOIL_STATIC_CONC the column keeps its mass and still books decay.
TEST_F(OverlandConstituents, StaticSoilBooksDecayOnly) {
  record_ptr rec = soil_plane(1, 1, 600.0, 1, 1);
  model_record* r = rec.get();
  r->green_ampt = 1;
  r->soil_static_conc = 1;
  r->soil_contam_depth = 10.0;
  r->soil_layer_thickness[1] = 0.1;
  r->surface_soil_moisture[1] = 0.3;
  r->soil_decay[1][1] = 0.5 / 86400.0;
  r->soil_mass[1][1][1] = 100.0;
  soil_interval(r);
  EXPECT_EQ(r->soil_mass[1][1][1], 100.0);
  EXPECT_NEAR(r->SOIL_MASS_DECAY[1], 0.1 * 0.5 / 144.0, 1e-15);
}

// Three-layer redistribution column: dissolved mass moves down with the
// soil water (Kd 0 leaches freely, Kd 5 holds most of its mass), and the
// column balances to round-off; an exfiltrating cell carries mass up to the
// surface and takes groundwater's concentration in from below.
TEST_F(OverlandConstituents, RedistributionColumnLeachesAndExfiltrates) {
  record_ptr rec = soil_plane(1, 2, 600.0, 2, 3);
  model_record* r = rec.get();
  r->inf_redist = 1;
  r->top_layer_depth = 20.0;
  r->soil_moist_depth = 50.0;
  r->soil_contam_depth = 5.0;
  r->soil_layer_thickness[1] = 0.05;
  r->soil_layer_thickness[2] = 0.15;
  r->soil_layer_thickness[3] = 0.30;
  const int n = r->num_active_cells;
  for (owning_array<double>* p : {&r->layer1_water, &r->layer2_water, &r->layer1_outflow,
                                  &r->layer2_outflow, &r->soil_exfil_vol, &r->water_table_elev,
                                  &r->cell_elevation})
    if (*p == nullptr) p->alloc(n);
  r->yes_exfil.alloc(n, "yes_exfil");
  for (int i = 1; i <= n; ++i) {
    r->layer1_water[i] = 6.0;   // cm in the 20 cm top zone
    r->layer2_water[i] = 9.0;   // cm in the 30 cm lower zone
    r->water_table_elev[i] = r->cell_elevation[i] - 2.0;
    r->soil_kd[2][i] = 5.0;
    for (int c = 1; c <= 2; ++c) r->soil_mass[c][i][1] = 80.0;
  }
  r->gw_conc[1][2] = 4.0;
  const double initial[3] = {0.0, column_mass(r, 1), column_mass(r, 2)};
  for (int s = 0; s < 24; ++s) {
    for (int i = 1; i <= n; ++i) {
      r->layer1_outflow[i] += 0.2;  // cm per interval from the top to the lower zone
      r->layer2_outflow[i] += 0.1;  // cm per interval out of the column
    }
    if (s >= 12) {  // groundwater rises through the second cell
      r->water_table_flag = 1;
      r->yes_exfil[2] = 1;
      r->soil_exfil_vol[2] = 0.02;  // m3 per interval
    }
    soil_interval(r);
    r->julian_time += r->timestep_days;
  }
  for (int c = 1; c <= 2; ++c) {
    const double out = column_mass(r, c) + 1000.0 * (r->SOIL_MASS_LEACHED[c] + r->soil_mass_exfil[c]);
    const double in = initial[c] + 1000.0 * (r->SOIL_GW_MASS_IN[c] + r->SOIL_MASS_CLEARED[c]);
    EXPECT_NEAR(in, out, 1e-10 * in) << "constituent " << c;
    EXPECT_GT(r->SOIL_MASS_LEACHED[c], 0.0);
    EXPECT_GT(r->soil_mass_exfil[c], 0.0);
    // The land mass is the column total.
    EXPECT_DOUBLE_EQ(r->ov_land_mass[c][1], r->soil_mass[c][1][1] + r->soil_mass[c][1][2] +
                                                r->soil_mass[c][1][3]);
  }
  EXPECT_GT(r->SOIL_GW_MASS_IN[1], 0.0);
  EXPECT_EQ(r->SOIL_GW_MASS_IN[2], 0.0);  // no groundwater concentration
  EXPECT_EQ(r->soil_frac_dissolved[1][1][1], 1.0);
  EXPECT_LT(r->soil_frac_dissolved[2][1][1], 0.2);
  EXPECT_GT(r->SOIL_MASS_LEACHED[1], 5.0 * r->SOIL_MASS_LEACHED[2]);
  EXPECT_GT(r->exfil_mass_acc[1][2], 0.0);  // waiting for the overland step
  EXPECT_EQ(r->exfil_mass_acc[1][1], 0.0);
}

// The plane with the soil column, under Green-Ampt (one layer) and under
// redistribution (three layers, the soil water set by the test): water and
// soil together close each constituent's budget to round-off.
class PlaneWithSoilColumn : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { status = status_record(); }
  void TearDown() override { status = status_record(); }
};

TEST_P(PlaneWithSoilColumn, Balances) {
  const int layers = GetParam();
  record_ptr rec = constituent_plane(10, 20, 10.0, 2, true, layers);
  model_record* r = rec.get();
  add_green_ampt_soil(r);
  if (layers == 3) {
    r->green_ampt = 0;
    r->inf_redist = 1;
    r->infil_layers_flag = 1;
    r->top_layer_depth = 20.0;
    r->soil_moist_depth = 50.0;
    r->soil_contam_depth = 5.0;
    r->soil_layer_thickness[1] = 0.05;
    r->soil_layer_thickness[2] = 0.15;
    r->soil_layer_thickness[3] = 0.30;
    for (owning_array<double>* p :
         {&r->layer1_water, &r->layer2_water, &r->layer1_outflow, &r->layer2_outflow})
      p->alloc(r->num_active_cells);
    for (int i = 1; i <= r->num_active_cells; ++i) {
      r->layer1_water[i] = 6.0;
      r->layer2_water[i] = 9.0;
    }
  }
  r->contam_table_flag = 1;
  const int n = r->num_active_cells;
  r->precip_conc[1] = 5.0;
  for (int i = 1; i <= n; ++i) {
    r->soil_mass[2][i][1] = r->ov_land_mass[2][i] = 50.0;
    r->soil_kd[2][i] = 0.5;
    r->ov_uptake[2][i] = 2.0 / 3600.0;
    r->ov_decay[2][i] = r->soil_decay[2][i] = 1.0 / 86400.0;
    r->ov_disp[1][i] = r->ov_disp[2][i] = 0.05;
  }
  const double initial[3] = {0.0, column_mass(r, 1), column_mass(r, 2)};
  for (int s = 0; s < 720; ++s) {
    rain_on(r, s < 360 ? 25.0 : 0.0);
    if (layers == 3)
      for (int i = 1; i <= n; ++i) {
        r->layer1_outflow[i] += 0.002;  // cm per step through the column
        r->layer2_outflow[i] += 0.001;
      }
    time_step(r, true);
    ASSERT_EQ(status.code, 0);
  }
  for (int c = 1; c <= 2; ++c) {
    const budget b = budget_of(r, c);
    const double pending = sum_row(r->soil_infil_acc, c, n) - sum_row(r->soil_uptake_acc, c, n);
    const double in = initial[c] + b.rain + b.cleared +
                      1000.0 * (r->SOIL_GW_MASS_IN[c] + r->SOIL_MASS_CLEARED[c]);
    const double out = b.water + column_mass(r, c) + pending + b.outlet + b.decay +
                       1000.0 * (r->SOIL_MASS_DECAY[c] + r->SOIL_MASS_LEACHED[c]);
    EXPECT_NEAR(in, out, 1e-9 * in) << "constituent " << c;
    EXPECT_GT(b.outlet, 0.0);
    EXPECT_GT(r->soil_mass_infil[c], 0.0);
  }
  EXPECT_GT(r->SOIL_UPTAKE_MASS[2], 0.0);
  EXPECT_GT(r->SOIL_MASS_DECAY[2], 0.0);
  if (layers == 3) {
    EXPECT_GT(r->SOIL_MASS_LEACHED[1], 0.0);
  }
  start_run_constituent_finals(r);
  write_overland_run_summary(r);
  for (int c = 1; c <= 2; ++c) EXPECT_LT(std::fabs(r->OV_MASS_ERROR[c]), 1e-6) << c;
}

INSTANTIATE_TEST_SUITE_P(GreenAmptAndRedistribution, PlaneWithSoilColumn, ::testing::Values(1, 3));

// Groundwater rising through a cell brings its concentration with it: the
// infiltration step leaves the mass pending, the transport step puts it into
// the water and books it as exfiltrated.
TEST_F(OverlandConstituents, ExfiltrationCarriesGroundwaterConcentration) {
  record_ptr rec = constituent_plane(1, 2, 10.0, 1);
  model_record* r = rec.get();
  add_green_ampt_soil(r);
  r->green_ampt = 0;
  r->inf_redist = 1;
  r->infil_layers_flag = 1;
  r->soil_moist_depth = 50.0;
  r->exfiltration_flag = 1;
  r->water_table_flag = 1;
  r->gw_exfiltration.alloc(r->num_active_cells);
  r->yes_exfil[2] = 1;
  r->water_table_elev[2] = r->cell_elevation[2] + 0.05;
  r->ov_depth[2] = r->ov_depth_old[2] = 0.01;
  r->gw_conc[1][2] = 8.0;
  r->rain_on_flag = 0;
  infiltration_step(r);
  const double volume = (r->ov_depth[2] - 0.01) * 100.0;
  ASSERT_GT(volume, 0.0);
  EXPECT_NEAR(r->exfil_mass_acc[1][2], 8.0 * volume, 1e-15);
  ov_contam_exchange_step(r);
  ov_contam_transport_step(r);
  EXPECT_NEAR(r->ov_mass[1][2], 8.0 * volume, 1e-15);
  EXPECT_NEAR(r->OV_EXFIL_MASS[1], 8.0 * volume / 1000.0, 1e-18);
  EXPECT_EQ(r->exfil_mass_acc[1][2], 0.0);
}

// Sorbed constituents without erosion, overland or soil transport are refused.
TEST_F(OverlandConstituents, SedimentBoundNeedsErosionAndBothTransports) {
  struct row {
    int erosion, mode, ov, soil;
  } rows[] = {{0, 0, 1, 1}, {1, 2, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}};
  for (const row& w : rows) {
    status = status_record();
    record_ptr rec = constituent_plane(1, 1, 10.0, 0);
    model_record* r = rec.get();
    r->sediment_contam = 1;
    r->sed_options.soil_erosion_flag = w.erosion;
    r->sediment_mode = w.mode;
    r->ov_con_trans = w.ov;
    r->soil_con_trans = w.soil;
    testing::internal::CaptureStdout();
    setup_contaminants(r);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status.code, 4000);
    EXPECT_NE(out.find("SEDIMENT_CONTAM needs"), std::string::npos);
  }
}

namespace {

// Sediment classes of the given diameters (mm, specific gravity 2.65) and
// parent fractions on a record, as the sediment set-up leaves them.
void give_sediments(model_record* rec, const std::vector<double>& diam,
                    const std::vector<double>& parent) {
  const int n = static_cast<int>(diam.size());
  const int cells = rec->num_active_cells;
  rec->sed_options.soil_erosion_flag = 1;
  rec->sed_options.num_sed = n;
  rec->sediment_mode = 1;
  rec->transport_formula = 3;
  rec->kinematic_viscosity = water_kinematic_viscosity(20.0);
  rec->ov_sed = std::make_unique<sed_data>();
  sed_data& s = *rec->ov_sed;
  s.sed_sg.alloc(n);
  s.sed_diam.alloc(n);
  for (int k = 1; k <= n; ++k) {
    s.sed_sg[k] = 2.65;
    s.sed_diam[k] = diam[k - 1];
  }
  for (owning_array<double>* p : {&s.cap_x, &s.cap_y, &s.rain_detach_coef, &s.flow_detach_coef,
                                  &s.flow_detach_exp, &s.crit_shear_stress, &s.transport_coef})
    p->alloc(cells);
  s.vol_sed.alloc(cells + 1, n + 1, 5);
  s.sed_fract.alloc(cells + 1, n + 1, 5);
  s.tot_sed.alloc(n + 1, 5);
  s.sed_class.alloc(n);
  s.ov_qsvol.alloc(cells + 1, n + 1);
  rec->sand.alloc(n);
  rec->ov_sed_vol_deposited.alloc(cells + 1, n + 1);
  rec->ov_sed_vol_eroded.alloc(cells + 1, n + 1);
  rec->ov_sed_vol_susp.alloc(cells + 1, n + 1);
  rec->ov_sed_conc.alloc(cells + 1, n + 1);
  rec->channel_cells.alloc(cells);
  rec->settling_vel.alloc(n);
  rec->sed_settle_frac.alloc(n);
  rec->sed_density.alloc(n);
  for (int i = 1; i <= cells; ++i) {
    s.transport_coef[i] = 1.0;
    for (int k = 1; k <= n; ++k) s.sed_fract[i][k][1] = parent[k - 1];
  }
  for (int k = 1; k <= n; ++k) {
    rec->settling_vel[k] = particle_fall_velocity(s.sed_diam[k], 2.65, rec->kinematic_viscosity);
    rec->sed_density[k] = 2.65 * 998.2 * 1000.0;
  }
  rec->sand_size = 0.0625;
  classify_sediments(rec);
  rec->sediment_contam = 1;
  ensure_ov_constituent_tables(rec);
}

}  // namespace

// Sorbed mass rides with the eroded fines: soil, sediment, water, the outlet
// and what is pending between them close the budget to round-off; sand
// carries nothing.
TEST_F(OverlandConstituents, SorbedMassFollowsTheSediment) {
  record_ptr rec = soil_plane(10, 12, 10.0, 1, 1);
  model_record* r = rec.get();
  r->green_ampt = 1;
  r->contam_table_flag = 1;
  r->soil_contam_depth = 10.0;
  r->soil_layer_thickness[1] = 0.1;
  give_sediments(r, {0.5, 0.05, 0.005}, {0.3, 0.4, 0.3});
  const int n = r->num_active_cells;
  r->water_soil_partition_coef[1] = 200.0;  // L/kg
  for (int i = 1; i <= n; ++i) {
    r->surface_soil_moisture[i] = 0.3;
    r->soil_kd[1][i] = 2.0;
    r->soil_mass[1][i][1] = r->ov_land_mass[1][i] = 500.0;
  }
  const double initial = column_mass(r, 1);
  for (int s = 0; s < 360; ++s) {
    for (int i = 1; i <= n; ++i) {
      r->rain_rate[i] = s < 240 ? 40.0 : 0.0;
      r->ov_depth[i] = 0.004 + 0.00001 * i;
      r->ov_qx[i] = r->rightcon[i] > 0 ? 0.002 * (i % 7 + 1) : 0.0;
      r->ov_qy[i] = r->belowcon[i] > 0 ? (i % 3 == 0 ? -0.001 : 0.001) : 0.0;
    }
    r->outlet_q = 0.05;
    r->et_next_time = r->julian_time + r->timestep_days;
    soil_contam_step(r);
    ov_sed_transport(r, 10.0);
    ASSERT_EQ(status.fatal, 0);
    ov_sed_contam_step(r);
    ov_contam_exchange_step(r);
    ov_contam_transport_step(r);
    r->julian_time += r->timestep_days;
    r->overland_next_time = r->julian_time;
  }
  const double soil = column_mass(r, 1) + sum_row(r->sed_soil_mass_acc, 1, n) -
                      sum_row(r->soil_uptake_acc, 1, n) + sum_row(r->soil_infil_acc, 1, n);
  const double surface = sum_row(r->sed_total_mass, 1, n) + sum_row(r->sed_source_acc, 1, n);
  const double out = 1000.0 * (r->SED_OUTLET_MASS[1] + r->OV_MASS_OUT[1]);
  const double cleared = 1000.0 * (r->event_ov_neg_mass[1] + r->SOIL_MASS_CLEARED[1]);
  EXPECT_GT(r->SED_OUTLET_MASS[1], 0.0);
  EXPECT_LT(r->SED_SOIL_MASS[1], 0.0);  // more eroded out of the soil than settled back
  EXPECT_NEAR(initial + cleared, soil + surface + out, 1e-9 * initial);
  // Sand classes hold no sorbed mass.
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k)
      if (r->sand[k]) {
        EXPECT_EQ(r->sed_sorbed_conc[1][i][k], 0.0);
      }
}

// With Kp 0 a cell's sorbed mass all goes back to the water.
TEST_F(OverlandConstituents, ZeroPartitionGivesSorbedMassBack) {
  record_ptr rec = soil_plane(1, 1, 10.0, 1, 1);
  model_record* r = rec.get();
  r->green_ampt = 1;
  give_sediments(r, {0.05, 0.005}, {0.5, 0.5});
  r->ov_depth[1] = r->ov_depth_old[1] = 0.01;
  r->ov_sed_vol_susp[1][1] = r->ov_sed->vol_sed[1][1][2] = 0.001;
  r->sed_total_mass[1][1] = 10.0;
  ov_sed_contam_step(r);
  EXPECT_EQ(r->sed_frac_dissolved[1][1], 1.0);
  EXPECT_DOUBLE_EQ(r->sed_source_acc[1][1], 10.0);
  EXPECT_EQ(r->sed_total_mass[1][1], 0.0);
  ov_contam_exchange_step(r);
  ov_contam_transport_step(r);
  EXPECT_DOUBLE_EQ(r->ov_mass[1][1], 10.0);
  EXPECT_DOUBLE_EQ(r->sed_total_mass[1][1], 10.0);  // the total holds the dissolved part again
}

// Water sent to a channel node carries the cell's concentration, water coming
// back the node's; lake and structure links exchange nothing.
TEST_F(OverlandConstituents, ChannelExchangeCarriesUpwindConcentration) {
  record_ptr rec = constituent_plane(1, 3, 10.0, 1);
  model_record* r = rec.get();
  r->maxnodes_plus1 = 4;
  r->num_links = 2;
  r->ltype.alloc(2, "ltype");
  r->ltype[2] = 32;  // a lake link
  for (int i = 1; i <= 3; ++i) r->ov_conc[1][i] = 2.0 * i;
  std::vector<double> node_conc(16, 0.0), node_mass(16, 0.0);
  node_conc[1 * 4 + 2] = 10.0;
  const std::vector<ov_chan_entry> entries = {
      {1, 1, 1, 0.5},    // to the channel at the cell's 2 g/m3
      {2, 1, 2, -0.25},  // from the channel at the node's 10 g/m3
      {3, 2, 1, 1.0},    // a lake link: nothing
  };
  ov_chan_lateral_mass(r, 1, entries, node_conc.data(), node_mass.data());
  EXPECT_DOUBLE_EQ(node_mass[1 * 4 + 1], 1.0);
  EXPECT_DOUBLE_EQ(node_mass[1 * 4 + 2], -2.5);
  EXPECT_DOUBLE_EQ(r->qlat_mass_acc[1][1], 1.0);
  EXPECT_DOUBLE_EQ(r->qlat_mass_acc[1][2], -2.5);
  EXPECT_EQ(r->qlat_mass_acc[1][3], 0.0);
  EXPECT_EQ(node_mass[2 * 4 + 1], 0.0);
}

// With the soil column a drying cell's mass goes into the soil, and land
// transfer stops at the soil's dissolved concentration.
TEST_F(OverlandConstituents, SoilColumnReceivesDriedMassAndCapsTransfer) {
  record_ptr rec = constituent_plane(1, 2, 600.0, 1, true);
  model_record* r = rec.get();
  add_green_ampt_soil(r);
  r->contam_table_flag = 1;
  r->rain_on_flag = 0;
  for (int i = 1; i <= 2; ++i) r->surface_soil_moisture[i] = 0.25;  // 0.025 m of pore water
  r->ov_depth[1] = 0.0;
  r->ov_mass[1][1] = 4.0;
  r->ov_depth[2] = r->ov_depth_old[2] = 0.01;  // 1 m3 of water
  r->soil_mass[1][2][1] = r->ov_land_mass[1][2] = 100.0;
  r->soil_frac_dissolved[1][2][1] = 0.5;  // 50 g dissolved in 2.5 m3: 20 g/m3
  r->ov_uptake[1][2] = 1.0;                // fast: would overshoot without the cap
  ov_contam_exchange_step(r);
  ov_contam_transport_step(r);
  EXPECT_EQ(r->ov_mass[1][1], 0.0);
  EXPECT_DOUBLE_EQ(r->soil_infil_acc[1][1], 4.0);
  EXPECT_DOUBLE_EQ(r->OV_INFIL_MASS[1], 0.004);
  EXPECT_NEAR(r->ov_conc[1][2], 20.0, 1e-12);
  EXPECT_NEAR(r->soil_uptake_acc[1][2], 20.0, 1e-12);
  r->et_next_time = r->julian_time + r->timestep_days;
  r->julian_time += r->timestep_days;
  soil_contam_step(r);
  EXPECT_NEAR(r->soil_mass[1][1][1], 4.0, 1e-12);
  EXPECT_NEAR(r->soil_mass[1][2][1], 80.0, 1e-12);
}

// The whole chain on the Green-Ampt plane with its soil column and erosion:
// rain, routing, erosion, sorbed transport, infiltration and land transfer;
// soil, water, sorbed mass, the outlet and what is pending close the budget.
TEST_F(OverlandConstituents, ErodingPlaneWithSorbedMassBalances) {
  record_ptr rec = constituent_plane(10, 20, 10.0, 1, true);
  model_record* r = rec.get();
  add_green_ampt_soil(r);
  give_sediments(r, {0.5, 0.05, 0.005}, {0.3, 0.4, 0.3});
  r->contam_table_flag = 1;
  const int n = r->num_active_cells;
  r->precip_conc[1] = 2.0;
  r->water_soil_partition_coef[1] = 500.0;
  for (int i = 1; i <= n; ++i) {
    r->soil_mass[1][i][1] = r->ov_land_mass[1][i] = 200.0;
    r->soil_kd[1][i] = 1.0;
    r->ov_uptake[1][i] = 1.0 / 3600.0;
    r->ov_disp[1][i] = 0.05;
  }
  const double initial = column_mass(r, 1);
  for (int s = 0; s < 540; ++s) {
    rain_on(r, s < 360 ? 40.0 : 0.0);
    test_support::advance_to_next_overland_step(r);
    infiltration_step(r);
    r->et_next_time = r->julian_time + r->timestep_days;
    soil_contam_step(r);
    overland_flow_step(r);
    ov_sed_contam_step(r);
    ov_contam_exchange_step(r);
    ov_contam_transport_step(r);
    ASSERT_EQ(status.code, 0);
  }
  const budget b = budget_of(r, 1);
  const double soil = column_mass(r, 1) + sum_row(r->sed_soil_mass_acc, 1, n) -
                      sum_row(r->soil_uptake_acc, 1, n) + sum_row(r->soil_infil_acc, 1, n);
  // The totals hold the sorbed and the dissolved mass of every cell.
  const double surface = sum_row(r->sed_total_mass, 1, n) + sum_row(r->sed_source_acc, 1, n);
  const double out = 1000.0 * (r->SED_OUTLET_MASS[1] + r->SOIL_MASS_DECAY[1] + r->SOIL_MASS_LEACHED[1]) +
                     b.outlet + b.decay;
  const double in = initial + b.rain + b.cleared + 1000.0 * r->SOIL_MASS_CLEARED[1];
  EXPECT_GT(r->SED_OUTLET_MASS[1], 0.0);
  EXPECT_GT(b.outlet, 0.0);
  EXPECT_NEAR(in, soil + surface + out, 1e-9 * in);
}

// Every overland scheme leaves the interval's face volumes: the depth change
// of each inner cell is what its faces brought in less what they took out,
// so the constituents move with the water that moved.
TEST_F(OverlandConstituents, FaceVolumesAreTheIntervalsWater) {
  for (int scheme : {1, 2, 3}) {
    overland_grid_fixture spec;
    spec.rows = 6;
    spec.cols = 8;
    spec.dt = 30.0;  // long enough for the schemes to take sub-steps
    spec.overtype = scheme;
    spec.outlet_row = 6;
    spec.outlet_col = 8;
    spec.elevation = [](int row, int col) { return 1.0 - 0.02 * col - 0.01 * row; };
    record_ptr rec = test_support::make_overland_record(spec);
    model_record* r = rec.get();
    const int n = r->num_active_cells;
    for (int i = 1; i <= n; ++i) r->ov_depth[i] = 0.02 + 0.001 * (i % 5);
    std::vector<double> before(r->ov_depth.data(), r->ov_depth.data() + n + 1);
    overland_flow_step(r);
    ASSERT_EQ(status.code, 0);
    const double area = r->gridsize * r->gridsize;
    for (int i = 1; i <= n; ++i) {
      if (i == r->outlet_cell) continue;
      const int left = r->leftcon[i], up = r->abovecon[i];
      const double in = (left ? r->ov_vol_x[left] : 0.0) - r->ov_vol_x[i] +
                        (up ? r->ov_vol_y[up] : 0.0) - r->ov_vol_y[i];
      EXPECT_NEAR((r->ov_depth[i] - before[i]) * area, in, 1e-12) << "scheme " << scheme << " cell " << i;
    }
  }
}

// With KINETICS_TIMESTEP_FACTOR 4 decay acts every fourth step over four
// steps' interval; a cell drying in a channel lake gives its mass to the lake.
TEST_F(OverlandConstituents, KineticsFactorAndDryingIntoLake) {
  record_ptr rec = constituent_plane(1, 2, 60.0, 1);
  model_record* r = rec.get();
  r->contam_table_flag = 1;
  r->rain_on_flag = 0;
  r->kinetics_timestep_factor = 4.0;
  r->ov_depth[1] = r->ov_depth_old[1] = 0.1;
  r->ov_decay[1][1] = 1e-5;
  r->ov_mass[1][1] = 10.0;
  r->ov_conc[1][1] = 1.0;
  std::vector<double> intervals;
  for (int s = 0; s < 8; ++s) {
    ov_contam_exchange_step(r);
    if (r->ov_contam_exch2_last_time == r->julian_time) intervals.push_back(r->ov_contam_exch2_interval);
    ov_contam_transport_step(r);
    r->julian_time += r->timestep_days;
  }
  ASSERT_EQ(intervals.size(), 2u);
  EXPECT_DOUBLE_EQ(intervals[0], 60.0);   // the first action covers the step before it
  EXPECT_DOUBLE_EQ(intervals[1], 240.0);  // then four steps at a time

  record_ptr lake_rec = constituent_plane(1, 2, 10.0, 1);
  model_record* l = lake_rec.get();
  l->rain_on_flag = 0;
  l->chan_lake_flag = 1;
  l->num_lakes = 1;
  l->lake_mask.alloc(2, "lake_mask");
  l->lake_mask[2] = 1;
  l->new_flooded_grid.alloc(2, "new_flooded_grid");
  l->new_flooded_grid[2] = 1;  // flooded this step: still routed as land
  l->lake_ov_inflow_mass.alloc(1, 1, "lake_ov_inflow_mass");
  l->ov_mass[1][2] = 3.0;  // no water left on the cell
  ov_contam_transport_step(l);
  EXPECT_DOUBLE_EQ(l->lake_ov_inflow_mass[1][1], 3.0);
  EXPECT_EQ(l->ov_mass[1][2], 0.0);
  EXPECT_EQ(l->ov_land_mass[1][2], 0.0);
}
