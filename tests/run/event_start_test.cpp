// The event start: it acts once per event, at the first clock step at or
// after the event's first record, resets the per-event accounts, takes the
// event-start copies of the cumulative volumes, books the wetland reset and
// lowers wetland bottoms once per run.
#include <gtest/gtest.h>

#include "calibration/calibration.h"
#include "run/run.h"
#include "surface/surface_fields.h"
#include "run/event_fixture.h"

namespace {

using namespace event_fixture;

constexpr double day0 = 2450000.5;

// Three cells of 10 m, cell 2 in wetland 1 (initial depth 0.2 m, bottom drop
// 0.3 m); Green-Ampt infiltration, so overland water is reset at each event.
record_ptr wetland_record() {
  record_ptr rec = grid_record(3, 10.0);
  rec->green_ampt = 1;
  rec->timestep_days = 30.0 / 86400.0;
  rec->timestep_seconds = 30.0;
  rec->wetlands_flag = 1;
  rec->wetland_mask.alloc(3, "wetland_mask");
  rec->wetland_mask[2] = 1;
  rec->num_wetlands = 1;
  rec->wetland_records.alloc(2 * wetland_record_size, "wetland_records");
  rec->wetland_records[1 * wetland_record_size + wet_init_depth] = 0.2;
  rec->wetland_records[1 * wetland_record_size + wet_bottom_drop] = 0.3;
  for (int i = 1; i <= 3; ++i) rec->cell_elevation[i] = 100.0;
  rec->long_term = 1;
  return rec;
}

// What an event leaves behind in the per-event accounts and the cumulative volumes.
void run_event(model_record* rec) {
  rec->vol_rain_to_overland = 5.0;
  rec->vol_precip_to_lake_evt = 1.0;
  rec->max_outlet_q = 3.0;
  rec->event_outflow_volume = 9.0;
  rec->vol_discharge_evt = 9.0;
  rec->peak_q = 3.0;
  rec->vol_et_removed = 2.0;
  rec->vol_exfiltrated = 4.0;
  rec->rain_record_index = 17;
  rec->rain_steps = 12;
  rec->vol_exfiltration += 42.0;
  rec->vol_interception += 7.0;
  rec->vol_head_bdy_gain += 11.0;
  rec->vol_lake_evap += 13.0;
  for (int i = 1; i <= 3; ++i) {
    rec->ov_depth[i] = 0.7;
    rec->infil_depth[i] = rec->infil_depth_prev[i] = 0.3;
  }
}

TEST(EventStart, SecondEventStartsFromResetAccountsAndFreshCopies) {
  record_ptr rec = wetland_record();
  for (int event = 1; event <= 2; ++event) {
    rec->julian_time = rec->first_record_julian = day0 + (event - 1);
    rec->clock_calls = event == 1 ? 1 : 500;
    console_of([&] { event_start_step(rec.get()); });

    EXPECT_EQ(rec->surface_water_flag, 1);
    EXPECT_EQ(rec->vol_rain_to_overland, 0.0);
    EXPECT_EQ(rec->vol_precip_to_lake_evt, 0.0);
    EXPECT_EQ(rec->max_outlet_q, 0.0);
    EXPECT_EQ(rec->event_outflow_volume, 0.0);
    EXPECT_EQ(rec->vol_discharge_evt, 0.0);
    EXPECT_EQ(rec->peak_q, 0.0);
    EXPECT_EQ(rec->vol_et_removed, 0.0);
    EXPECT_EQ(rec->vol_exfiltrated, 0.0);
    EXPECT_EQ(rec->rain_record_index, 1);
    EXPECT_EQ(rec->rain_steps, 0);
    EXPECT_EQ(rec->infil_step_count, 1);
    EXPECT_DOUBLE_EQ(rec->vol_exfiltrated_begin, rec->vol_exfiltration);
    EXPECT_DOUBLE_EQ(rec->vol_interception_begin, rec->vol_interception);
    EXPECT_DOUBLE_EQ(rec->vol_head_bdy_gain_begin, rec->vol_head_bdy_gain);
    EXPECT_DOUBLE_EQ(rec->vol_lake_evap_begin, rec->vol_lake_evap);
    EXPECT_DOUBLE_EQ(rec->overland_last_time, rec->julian_time);
    EXPECT_DOUBLE_EQ(rec->overland_next_time, rec->julian_time + rec->timestep_days);
    // Non-wetland cells start dry, the wetland at its initial depth; its
    // bottom was lowered once, at the first event.
    EXPECT_EQ(rec->ov_depth[1], 0.0) << "event " << event;
    EXPECT_EQ(rec->ov_depth[2], 0.2) << "event " << event;
    EXPECT_DOUBLE_EQ(rec->cell_elevation[2], 99.7) << "event " << event;
    EXPECT_EQ(rec->cell_elevation[1], 100.0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(rec->infil_depth[i], 0.0);
    // The wetland water is the event's initial surface water: 100 m2 x 0.2 m.
    EXPECT_NEAR(rec->vol_surface_init_evt, 20.0, 1e-12);
    // The standing water starts the event's running rain sum, but no rain
    // has reached the ground yet.
    EXPECT_NEAR(rec->rain_rate_sum, 20.0, 1e-12);
    EXPECT_EQ(rec->rain_not_begun, 1);
    run_event(rec.get());
  }
  EXPECT_DOUBLE_EQ(rec->vol_exfiltrated_begin, 42.0);
  EXPECT_EQ(rec->wetland_lowered, 1);
}

// An event whose first record falls between two clock steps starts at the
// next step, once: a pass before it and every later pass leave it alone.
TEST(EventStart, StartsOnceAtTheFirstStepAtOrAfterTheFirstRecord) {
  record_ptr rec = wetland_record();
  rec->first_record_julian = day0;
  rec->julian_time = day0 - 3.0 / 86400.0;
  run_event(rec.get());
  event_start_step(rec.get());
  EXPECT_EQ(rec->vol_rain_to_overland, 5.0);
  EXPECT_EQ(rec->surface_water_flag, 0);
  EXPECT_EQ(rec->cell_elevation[2], 100.0);

  rec->julian_time = day0 + 4.0 / 86400.0;  // a 7 s clock passes the record 4 s late
  console_of([&] { event_start_step(rec.get()); });
  EXPECT_EQ(rec->vol_rain_to_overland, 0.0);
  EXPECT_EQ(rec->surface_water_flag, 1);
  EXPECT_DOUBLE_EQ(rec->cell_elevation[2], 99.7);
  EXPECT_DOUBLE_EQ(rec->overland_next_time, rec->julian_time + rec->timestep_days);

  run_event(rec.get());
  rec->julian_time += 7.0 / 86400.0;
  const std::string out = console_of([&] { event_start_step(rec.get()); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(rec->vol_rain_to_overland, 5.0);
  EXPECT_EQ(rec->ov_depth[2], 0.7);
}

// The reset water is booked: the wetland cell brought from 0.7 m to 0.2 m and
// the two dried cells take 1.7 m x 100 m2 off the surface.
TEST(EventStart, WetlandResetIsBooked) {
  record_ptr rec = wetland_record();
  for (int event = 1; event <= 2; ++event) {
    rec->julian_time = rec->first_record_julian = day0 + (event - 1);
    console_of([&] { event_start_step(rec.get()); });
    const double expected = event == 1 ? 20.0 : -190.0;
    EXPECT_NEAR(rec->vol_wetland_reset_evt, expected, 1e-12) << "event " << event;
    run_event(rec.get());
  }
  EXPECT_NEAR(rec->vol_wetland_reset, 20.0 - 190.0, 1e-12);
}

TEST(EventStart, SingleEventRunEndTimeAndOptimisationTables) {
  record_ptr rec = wetland_record();
  rec->long_term = 0;
  rec->tot_time = 90;
  rec->hmet_start_julian = day0;
  rec->julian_time = rec->first_record_julian = day0;
  rec->optimize_flag = 1;
  rec->in_hyd_location_flag = 1;
  rec->num_hyd_locations = 2;
  rec->optim_peak.alloc(100, "optim_peak");
  rec->optim_volume.alloc(100, "optim_volume");
  rec->optim_peak[1] = rec->optim_volume[2] = 8.0;
  calib_results res;
  res.values_per_event = 3;
  double1d_alloc(res.loc_peaks, 3, "loc_peaks");
  double1d_alloc(res.loc_volumes, 3, "loc_volumes");
  rec->results_out = &res;
  const std::string out = console_of([&] { event_start_step(rec.get()); });
  EXPECT_NE(out.find("simulation duration 90 minutes\n"), std::string::npos);
  EXPECT_DOUBLE_EQ(rec->event_end_time, day0 + 90 / 1440.0);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(rec->optim_peak[k], 0.0);
    EXPECT_EQ(rec->optim_volume[k], 0.0);
    EXPECT_EQ(res.loc_peaks[k], -999.99);
    EXPECT_EQ(res.loc_volumes[k], -999.99);
  }
  EXPECT_EQ(res.loc_peaks[3], 0.0);  // only the locations of the file
  rec.reset();  // its teardown frees the holder's per-location vectors
}

}  // namespace
