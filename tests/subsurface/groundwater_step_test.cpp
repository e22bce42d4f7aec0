// The groundwater step of the time loop: its schedule at a GW_TIMESTEP longer
// than the model step, the water balance of an aquifer with recharge, a held
// side, a well, leakage and a losing stream over two days, the recharge
// accounts of held cells and of an event's first step, and a water table at
// the ground emptying the soil zone; the XY heads, plain Green-Ampt and the
// storm-step switch.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/base.h"
#include "run/model_record.h"
#include "input/input.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"

using test_support::record_ptr;

namespace {

constexpr double day = 86400.0;

// rows x cols free cells 10 m wide, head 10 m over a bottom at 0, ground far
// above, porosity 0.2, on the two-zone soil path (redistribution) with a 50 cm
// soil zone.
record_ptr make_step_aquifer(int rows, int cols) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->rows = rows;
  r->cols = cols;
  r->gridsize = 10.0;
  r->gw_simulation = 1;
  r->gw_relax_coeff = 1.0;
  r->gw_lsor_con = 1e-13;
  r->gw_lsor_dir = 1;
  r->inf_redist = 1;
  r->infil_layers_flag = 1;
  r->soil_moist_depth = 50.0;
  r->mask.alloc(rows + 1, cols + 1);
  int n = 0;
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) r->mask[row][col] = ++n;
  r->num_active_cells = n;
  for (owning_array<int>* p :
       {&r->abovecon, &r->belowcon, &r->leftcon, &r->rightcon, &r->gwbound, &r->yes_exfil})
    p->alloc(n);
  for (owning_array<double>* p :
       {&r->water_table_elev, &r->aquifer_bottom_elev, &r->cell_elevation, &r->gw_kx, &r->gw_ky,
        &r->gw_dx, &r->gw_dy, &r->gw_storage, &r->aquifer_porosity, &r->gw_static_flux,
        &r->recharge, &r->recharge_cum, &r->gw_unsat_exchange, &r->gw_pumping, &r->gw_bound_flux,
        &r->soil_column_depth, &r->column_water, &r->layer1_water, &r->layer2_water, &r->phi,
        &r->thr, &r->field_cap})
    p->alloc(n);
  r->top_layer_depth = 20.0;
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) {
      const int i = r->mask[row][col];
      r->abovecon[i] = r->mask[row - 1][col];
      r->belowcon[i] = r->mask[row + 1][col];
      r->leftcon[i] = r->mask[row][col - 1];
      r->rightcon[i] = r->mask[row][col + 1];
      r->gwbound[i] = 1;
      r->water_table_elev[i] = 10.0;
      r->cell_elevation[i] = 50.0;
      r->gw_kx[i] = r->gw_ky[i] = 1e-4;
      r->gw_dx[i] = r->gw_dy[i] = 10.0;
      r->aquifer_porosity[i] = 0.2;
      r->phi[i] = 0.4;
      r->thr[i] = 0.05;
      r->field_cap[i] = 0.25;
    }
  r->gw_interval_seconds = 3600.0;
  r->gw_interval_days = 3600.0 / day;
  r->gw_last_time = 0.0;
  r->gw_next_time = r->gw_interval_days;
  return rec;
}

// Saturated water of the aquifer, m3.
double aquifer_water(const model_record* r) {
  double v = 0.0;
  const double a = r->gridsize * r->gridsize;
  for (int i = 1; i <= r->num_active_cells; ++i)
    v += (r->water_table_elev[i] - r->aquifer_bottom_elev[i]) * r->aquifer_porosity[i] * a;
  return v;
}

// The aquifer's starting storage valued as the run's set-up values it (cm
// summed over cells); the steps then change it by what they store.
void value_start_storage(model_record* r) {
  r->gw_storage_total = 0.0;
  for (int i = 1; i <= r->num_active_cells; ++i)
    r->gw_storage_total +=
        (r->water_table_elev[i] - r->aquifer_bottom_elev[i]) * r->aquifer_porosity[i] * 100.0;
}

class groundwater_step_test : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
};

// GW_TIMESTEP 100 s with 60 s model steps: the clock starts at start + 100 s
// and the step acts at the first model time at or after it, then 100 s on.
TEST_F(groundwater_step_test, acts_when_its_clock_is_due_and_moves_it_on) {
  record_ptr rec = make_step_aquifer(1, 2);
  model_record* r = rec.get();
  r->infil_layers_flag = 0;  // plain Green-Ampt: no solve, the accounts still run
  r->inf_redist = 0;
  r->gw_interval_seconds = 100.0;
  r->gw_interval_days = 100.0 / day;
  r->gw_next_time = r->gw_interval_days;
  r->gw_pumping[1] = 1e-6;
  value_start_storage(r);
  std::vector<int> acted;
  for (int step = 1; step <= 8; ++step) {
    r->julian_time = step * 60.0 / day;
    const double before = r->gw_last_time;
    groundwater_step(r);
    if (r->gw_last_time != before) acted.push_back(step * 60);
  }
  EXPECT_EQ(acted, (std::vector<int>{120, 240, 360, 480}));
  EXPECT_NEAR(r->gw_next_time * day, 580.0, 1e-6);
  EXPECT_DOUBLE_EQ(r->water_table_elev[1], 10.0);
  // Four intervals of 120 s each: the pumping of 1e-6 m/s over 100 m2.
  EXPECT_NEAR(r->gw_pumping_vol, 1e-6 * 480.0 * 100.0, 1e-12);
  EXPECT_NEAR(r->gw_storage_total, 2 * 10.0 * 0.2 * 100.0, 1e-9);
}

// Two days of hourly steps on a 20 x 30 aquifer with a held column on its
// west side, a well, deep leakage, recharge everywhere and a losing stream
// through one row and tile drains under another: the aquifer's storage
// change equals its booked inputs.
TEST_F(groundwater_step_test, aquifer_balance_with_exchanges_closes_to_round_off) {
  record_ptr rec = make_step_aquifer(20, 30);
  model_record* r = rec.get();
  const int n = r->num_active_cells;
  for (int row = 1; row <= 20; ++row) {
    r->gwbound[r->mask[row][1]] = 2;
    r->water_table_elev[r->mask[row][1]] = 8.0;
  }
  r->gw_static_flux[r->mask[5][20]] = 2e-6;  // a well, m/s per unit area
  r->gw_leakage_rate = 0.01;                  // cm/h
  r->chan_explic = 1;
  r->stream_loss = 1;
  r->chan_seep_vol.alloc(n);
  r->storm_sewer_flag = 1;
  r->leaky_pipes_flag = 1;
  r->cell_tile_volume.alloc(n);
  value_start_storage(r);
  const double start = aquifer_water(r);
  for (int step = 1; step <= 48; ++step) {
    r->julian_time = step * 3600.0 / day;
    for (int i = 1; i <= n; ++i) r->recharge[i] += 0.05;
    for (int col = 2; col <= 30; ++col) r->chan_seep_vol[r->mask[12][col]] = -2.0;
    r->chan_seep_vol[r->mask[12][30]] = 0.5;  // one gaining reach
    // Tile drains under row 3, its held end included (m3 drained per hour).
    for (int col = 1; col <= 30; ++col) r->cell_tile_volume[r->mask[3][col]] += 0.3;
    groundwater_step(r);
    ASSERT_EQ(status.fatal, 0);
  }
  const double change = aquifer_water(r) - start;
  // The exchange with the unsaturated zone below the soil zone of the last
  // step waits for the next solve.
  double pending = 0.0;
  for (int i = 1; i <= n; ++i) pending += r->gw_unsat_exchange[i] / 100.0 * 100.0;
  const double inputs = r->gw_recharge_vol + r->vol_river_to_gw - r->vol_gw_to_river -
                        r->gw_pumping_vol - r->gw_deep_leakage_vol + r->gw_unsat_to_sat_vol -
                        pending - 48 * 30 * 0.3;
  EXPECT_NEAR(r->gw_total_inputs, inputs, 1e-9 * std::fabs(inputs));
  const double flux = std::fabs(r->gw_total_inputs) + std::fabs(r->gw_boundary_flux_vol);
  EXPECT_LT(std::fabs(change - r->gw_total_inputs - r->gw_boundary_flux_vol), 1e-7 * flux);
  EXPECT_NEAR(r->vol_river_to_gw, 48 * 28 * 2.0, 1e-9);
  EXPECT_NEAR(r->vol_gw_to_river, 48 * 0.5, 1e-12);
  EXPECT_NEAR(r->vol_chan_to_gw, r->vol_river_to_gw, 1e-12);
  EXPECT_LT(r->gw_boundary_flux_vol, 0.0);  // the low held side drains the aquifer
  // The held side takes no recharge into the aquifer.
  const int free_cells = n - 20;
  // The first step filled each free cell's 50 cm soil zone at field capacity
  // from the aquifer, through the recharge of the second.
  EXPECT_NEAR(r->gw_recharge_vol, 48 * free_cells * 0.05 / 100.0 * 100.0 - free_cells * 12.5,
              1e-8);
  EXPECT_NEAR(r->vol_unsat_downward, 48 * n * 0.05 / 100.0 * 100.0 - n * 12.5, 1e-8);
  for (int i = 1; i <= n; ++i) ASSERT_EQ(r->recharge[i], 0.0);
  EXPECT_NEAR(r->gw_storage_total / 100.0 * 100.0, aquifer_water(r), 1e-6);
}

// The event's first groundwater step leaves out of the event recharge sum
// only the recharge that was waiting at the event start (the soil gave it
// before the event); what the soil gave since is the event's. Held cells of
// type 2 never add to it on the two-zone path, so none of theirs is left out.
TEST_F(groundwater_step_test, event_recharge_sum_leaves_out_what_waits_at_the_event_start) {
  record_ptr rec = make_step_aquifer(1, 3);
  model_record* r = rec.get();
  r->gwbound[1] = 2;
  r->gwbound[2] = 5;
  const double waiting[] = {0.0, 5.0, 0.5, 0.25};
  for (int i = 1; i <= 3; ++i) r->recharge[i] = waiting[i];
  start_groundwater_event(r);
  r->gw_interval_seconds = 3600.0;
  r->gw_interval_days = 3600.0 / day;
  r->gw_next_time = r->gw_interval_days;
  for (int step = 1; step <= 2; ++step) {
    r->julian_time = step * 3600.0 / day;
    // The event's own, 1 cm a cell (what the zone's reconciling left is dropped).
    for (int i = 1; i <= 3; ++i) r->recharge[i] = (step == 1 ? waiting[i] : 0.0) + 1.0;
    groundwater_step(r);
    ASSERT_EQ(status.fatal, 0);
    EXPECT_DOUBLE_EQ(r->event_recharge_sum, 2.0 * step) << step;  // cells 2 and 3
  }
  EXPECT_NEAR(r->gw_recharge_vol, (0.25 + 2.0) / 100.0 * 100.0, 1e-12);  // cell 3 only
  EXPECT_NEAR(r->vol_unsat_downward, (5.75 + 2 * 3) * 1.0, 1e-12);
}

// A water table at the ground marks the cell and hands the soil zone's
// water to the aquifer's recharge of the next interval.
TEST_F(groundwater_step_test, water_table_at_the_ground_empties_the_soil_zone) {
  record_ptr rec = make_step_aquifer(1, 2);
  model_record* r = rec.get();
  r->cell_elevation[2] = 10.0;  // exactly at the water table
  r->soil_column_depth[2] = 20.0;
  r->column_water[2] = 3.0;
  r->layer1_water[2] = 3.0;
  r->cell_elevation[1] = 10.2;  // the water table at the zone's bottom
  r->soil_column_depth[1] = 20.0;
  r->column_water[1] = 4.0;
  r->layer1_water[1] = 4.0;
  r->julian_time = r->gw_next_time;
  groundwater_step(r);
  ASSERT_EQ(status.fatal, 0);
  EXPECT_EQ(r->yes_exfil[2], 1);
  EXPECT_EQ(r->yes_exfil[1], 0);
  EXPECT_EQ(r->exfiltration_flag, 1);
  EXPECT_DOUBLE_EQ(r->column_water[2], 0.0);
  EXPECT_DOUBLE_EQ(r->soil_column_depth[2], 0.0);
  EXPECT_DOUBLE_EQ(r->layer1_water[2], 0.0);
  EXPECT_DOUBLE_EQ(r->recharge[2], 3.0);
  EXPECT_DOUBLE_EQ(r->recharge_cum[2], 3.0);
  EXPECT_DOUBLE_EQ(r->column_water[1], 4.0);
  EXPECT_DOUBLE_EQ(r->gw_storage[2], 1.0);
  EXPECT_DOUBLE_EQ(r->gw_storage[1], 0.4);  // the water table in the zone: its porosity
}


// Plain Green-Ampt: no solve, yet the XY heads are set and booked and the
// seepage handed over is booked once, not again at the next step.
TEST_F(groundwater_step_test, plain_green_ampt_sets_xy_heads_and_books_the_exchange_once) {
  record_ptr rec = make_step_aquifer(1, 3);
  model_record* r = rec.get();
  r->infil_layers_flag = 0;
  r->inf_redist = 0;
  r->chan_explic = 1;
  r->chan_seep_vol.alloc(3);
  time_series ts;
  ts.times = {0.0, 1.0};
  ts.values = {10.0, 12.0};
  xy_point p;
  p.cell = 2;
  p.series = &ts;
  r->project_options.xy_input.gwpts.push_back(p);
  for (int i = 1; i <= 3; ++i) r->gw_storage[i] = 0.2;
  r->chan_seep_vol[1] = -3.0;
  r->julian_time = r->gw_next_time;  // 1/24 day: the point's head is 10 + 2/24
  groundwater_step(r);
  ASSERT_EQ(status.fatal, 0);
  const double head = 10.0 + 2.0 / 24.0;
  EXPECT_NEAR(r->water_table_elev[2], head, 1e-12);
  EXPECT_DOUBLE_EQ(r->water_table_elev[1], 10.0);
  EXPECT_NEAR(r->xy_bdy_gain_vol, (head - 10.0) * 0.2 * 100.0, 1e-12);
  EXPECT_NEAR(r->vol_xy_bdy_gain_evt, r->xy_bdy_gain_vol, 1e-15);
  EXPECT_EQ(r->xy_bdy_loss_vol, 0.0);
  EXPECT_DOUBLE_EQ(r->vol_river_to_gw, 3.0);
  r->julian_time = r->gw_next_time;
  groundwater_step(r);
  EXPECT_DOUBLE_EQ(r->vol_river_to_gw, 3.0);
}

// A long-term run in a dry spell goes over to its storm step when a cell
// exfiltrates: once, not while rain falls, and not in a single-event run.
TEST_F(groundwater_step_test, surfacing_groundwater_switches_a_dry_long_term_run_to_its_storm_step) {
  struct {
    const char* name;
    int long_term, rain, storm_before, switched;
  } cases[] = {
      {"dry long-term run", 1, 0, 0, 1},
      {"rain falls", 1, 1, 0, 0},
      {"already at the storm step", 1, 0, 1, 0},
      {"single-event run", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    record_ptr rec = make_step_aquifer(1, 2);
    model_record* r = rec.get();
    r->long_term = c.long_term;
    r->rain_on_flag = c.rain;
    r->storm_mode = c.storm_before;
    r->cell_elevation[2] = 10.0;  // the water table at the ground
    r->timestep_seconds = r->dt_seconds = 900.0;
    r->timestep_days = r->dt_days = 900.0 / day;
    r->storm_timestep_seconds = 60.0;
    r->infil_interval_seconds = 3600.0;
    r->infil_next_time = 5.0;
    r->et_next_time = 5.0;
    r->julian_time = r->gw_next_time;
    const double now = r->julian_time;
    groundwater_step(r);
    ASSERT_EQ(status.fatal, 0) << c.name;
    EXPECT_EQ(r->exfiltration_flag, 1) << c.name;
    EXPECT_EQ(r->storm_mode, c.switched || c.storm_before ? 1 : 0) << c.name;
    if (c.switched) {
      EXPECT_DOUBLE_EQ(r->dt_seconds, 60.0);
      EXPECT_DOUBLE_EQ(r->timestep_seconds, 60.0);
      EXPECT_DOUBLE_EQ(r->infil_interval_seconds, 60.0);
      EXPECT_DOUBLE_EQ(r->infil_last_time, now);
      EXPECT_NEAR(r->infil_next_time, now + 60.0 / day, 1e-12);
      EXPECT_NEAR(r->overland_next_time, now + 60.0 / day, 1e-12);
      EXPECT_DOUBLE_EQ(r->et_next_time, r->infil_next_time);  // the soil-zone path
      // Redistribution takes each cell's initial content from its zone, once.
      EXPECT_EQ(r->storm_soil_reinit_done, 1);
    } else {
      EXPECT_DOUBLE_EQ(r->dt_seconds, 900.0) << c.name;
      EXPECT_DOUBLE_EQ(r->infil_next_time, 5.0) << c.name;
    }
  }
}


// A nearly drained cell: the floor cuts its sink, the well and the leakage
// share the cut and book what the aquifer gave; a held cell's well books
// nothing.
TEST_F(groundwater_step_test, pumping_and_leakage_are_booked_as_applied) {
  record_ptr rec = make_step_aquifer(1, 2);
  model_record* r = rec.get();
  for (int i = 1; i <= 2; ++i) {
    r->water_table_elev[i] = r->cell_elevation[i] = 0.05;  // storage 1 at the ground
    r->gw_kx[i] = r->gw_ky[i] = 1e-12;
    r->gw_static_flux[i] = 1e-4;
  }
  r->gwbound[2] = 2;
  r->gw_leakage_rate = 36.0;  // cm/h: 1e-4 m/s
  r->julian_time = r->gw_next_time;
  groundwater_step(r);
  ASSERT_EQ(status.fatal, 0);
  const double drop = (0.05 - r->water_table_elev[1]) * 1.0 * 100.0;  // m3
  EXPECT_NEAR(drop, (0.05 - 0.001) * 100.0, 1e-9);
  EXPECT_NEAR(r->gw_pumping_vol + r->gw_deep_leakage_vol, drop, 1e-9);
  // Leakage first held to the thickness (0.05 m over the hour), then both cut alike.
  EXPECT_NEAR(r->gw_pumping_vol / r->gw_deep_leakage_vol, 1e-4 / (0.05 / 3600.0), 1e-9);
  EXPECT_DOUBLE_EQ(r->water_table_elev[2], 0.05);
}

// A well under a deep water table (storage coefficient 0.2) asking 0.5 m of
// water over the hour from 1 m of saturated thickness: it gets what the
// cell holds above the floor, 0.999 x 0.2 x 100 m2, and the stored water
// falls by exactly that; the floor makes nothing.
TEST_F(groundwater_step_test, a_well_draws_no_more_than_its_cell_holds_at_its_storage) {
  record_ptr rec = make_step_aquifer(1, 1);
  model_record* r = rec.get();
  r->water_table_elev[1] = 1.0;
  r->gw_static_flux[1] = 0.5 / 3600.0;
  value_start_storage(r);
  r->julian_time = r->gw_next_time;
  groundwater_step(r);
  ASSERT_EQ(status.fatal, 0);
  const double held = (1.0 - 0.001) * 0.2 * 100.0;
  EXPECT_NEAR(r->gw_pumping_vol, held, 1e-9);
  EXPECT_NEAR(r->water_table_elev[1], 0.001, 1e-9);
  EXPECT_NEAR(r->gw_storage_total / 100.0 * 100.0, 0.001 * 0.2 * 100.0, 1e-9);
  EXPECT_NEAR(r->gw_total_inputs, -held, 1e-9);
  EXPECT_EQ(r->gw_floor_water_vol, 0.0);
}

}  // namespace
