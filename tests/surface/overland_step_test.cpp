// The overland flow step around the routing: its schedule, the non-real depth
// stop, the end of an event's runoff, the long-term skip to the next event, a
// failed routing, and the erosion bookkeeping gate.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/base.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/threads.h"
#include "surface/surface.h"

using test_support::overland_grid_fixture;
using test_support::record_ptr;

namespace {

// A plane of rows x cols cells draining to its last cell.
record_ptr small_plane(int overtype = 2, int rows = 2, int cols = 3) {
  overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.gridsize = 10.0;
  spec.dt = 10.0;
  spec.overtype = overtype;
  spec.outlet_row = rows;
  spec.outlet_col = cols;
  // The ground drops 0.01 m per row and per column, so cell 1 is the highest and the outlet in the
  // last row and column is the lowest.
  spec.elevation = [](int row, int col) { return 1.0 - 0.01 * col - 0.01 * row; };
  return test_support::make_overland_record(spec);
}

class OverlandStep : public ::testing::Test {
 protected:
  // The status record is global and keeps a fatal mark once set. Resetting it before and after
  // each test keeps a stop provoked on purpose from reaching the next one.
  void SetUp() override { status = status_record(); }
  void TearDown() override { status = status_record(); }
};

TEST_F(OverlandStep, NotDueChangesNothingButTheSnowRoughness) {
  record_ptr rec = small_plane();
  model_record* r = rec.get();
  r->ov_depth[1] = 0.1;
  r->julian_time -= 0.5 * r->timestep_days;  // half a step before the overland time
  r->snow_roughness_flag = 1;
  r->project_options.snow_roughness = 0.2;
  r->swe.alloc(r->num_active_cells);
  r->swe[2] = 0.05;
  // Only cell 2 has snow. Cell 1 has to return to its mapped roughness and cell 2 to take the snow
  // value, even though the step returns without routing.
  r->ov_roughness[1] = 0.5;  // a snow roughness left from an earlier step
  const double next = r->overland_next_time;
  overland_flow_step(r);
  EXPECT_EQ(r->ov_roughness[1], r->ov_roughness_map[1]);
  EXPECT_EQ(r->ov_roughness[2], 0.2);
  EXPECT_EQ(r->ov_depth[1], 0.1);
  EXPECT_EQ(r->overland_next_time, next);
  EXPECT_EQ(r->ov_sweep_order, 1);
  EXPECT_EQ(r->ade_call_count, 0);
  r->swe.release();
}

TEST_F(OverlandStep, DryGridRoutesNothingButMovesTheSchedule) {
  record_ptr rec = small_plane();
  model_record* r = rec.get();
  const double now = r->julian_time;
  overland_flow_step(r);
  EXPECT_EQ(r->ade_call_count, 0);
  EXPECT_EQ(r->ov_sweep_order, 1);
  EXPECT_EQ(r->outlet_q, 0.0);
  EXPECT_EQ(r->ov_water_present, 0);
  // A dry step still moves both times on by one interval; otherwise the next wet step would route
  // over a longer interval than the timestep.
  EXPECT_EQ(r->overland_last_time, now);
  EXPECT_DOUBLE_EQ(r->overland_next_time, now + r->timestep_days);
}

TEST_F(OverlandStep, WetGridRoutesBooksTheOutletAndFlipsTheSweepOrder) {
  for (int overtype : {2, 3}) {
    record_ptr rec = small_plane(overtype);
    model_record* r = rec.get();
    for (int i = 1; i <= r->num_active_cells; ++i) r->ov_depth[i] = 0.02;
    const double before = test_support::surface_volume(r);
    // Taken before the call, because the step itself moves overland_last_time. It comes from the
    // same Julian times as the step's interval, so the flow rates below can be compared almost bit
    // for bit.
    const double dt = (r->julian_time - r->overland_last_time) * 86400.0;  // about 10 s
    overland_flow_step(r);
    EXPECT_EQ(r->ov_sweep_order, 2);
    EXPECT_GT(r->event_outflow_volume, 0.0);
    EXPECT_EQ(r->vol_discharge, r->event_outflow_volume);
    EXPECT_DOUBLE_EQ(r->outlet_q, r->event_outflow_volume / dt);
    // The grid starts with 6 * 100 * 0.02 = 12 m3, and whatever is no longer on it must have been
    // booked at the outlet.
    EXPECT_NEAR(before, test_support::surface_volume(r) + r->event_outflow_volume, 1e-12);
    if (overtype == 2) {  // plain ADE leaves interval-mean face flows
      EXPECT_DOUBLE_EQ(r->ov_qx[1], r->ov_vol_x[1] / dt);
    }
  }
}

TEST_F(OverlandStep, NonRealDepthStopsTheRunUnlessInALake) {
  record_ptr rec = small_plane();
  model_record* r = rec.get();
  // The bad depth stays in place through both halves of the test: first the cell is masked as a
  // channel lake and the step passes, then the mask is removed and the same depth stops the run.
  r->ov_depth[4] = std::numeric_limits<double>::quiet_NaN();
  // A channel-lake cell is never tested.
  r->chan_lake_flag = 1;
  r->num_lakes = 1;
  r->lake_mask.alloc(r->num_active_cells, "lake_mask");
  r->lake_wse.alloc(1);
  r->lake_volume.alloc(1);
  r->lake_ov_capture.alloc(1);
  r->lake_ov_out_vol.alloc(1);
  r->lake_mask[4] = 1;
  r->lake_wse[1] = 2.0;
  testing::internal::CaptureStdout();
  overland_flow_step(r);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find("non-real"), std::string::npos);
  EXPECT_EQ(status.fatal, 0);

  r->lake_mask[4] = 0;
  // Without moving the clock the second call would not be due, and the depth would never be
  // scanned.
  test_support::advance_to_next_overland_step(r);
  testing::internal::CaptureStdout();
  overland_flow_step(r);
  printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("A non-real overland flow water depth has been detected in cell 4 after "
                         "applying overland boundary conditions and overland pumping.\n"),
            std::string::npos);
  EXPECT_EQ(status.fatal, 1);
}

// On a team the scan reports the first non-real depth in cell order, and
// leaves the water flag as a scan in cell order stops with it: set by a wet
// cell before that one, not by one after.
TEST_F(OverlandStep, NonRealDepthFoundOnATeamIsTheFirstInCellOrder) {
  struct wet_case {
    int wet_cell;
    int water_present;
  };
  for (int threads : {1, 3}) {
    // Cell 5 comes before the first bad cell, 13, so its water sets the flag; cell 20 comes after
    // it, so the flag has to stay 0.
    for (wet_case wc : {wet_case{5, 1}, wet_case{20, 0}}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, wet cell " << wc.wet_cell);
      status = status_record();
      const test_support::scoped_threads team(threads, 1);
      record_ptr rec = small_plane(2, 6, 8);
      model_record* r = rec.get();
      r->ov_depth[wc.wet_cell] = 0.1;
      // With a second bad cell further on, a thread may come upon cell 30 first; the message must
      // name cell 13 all the same and leave cell 30 out.
      r->ov_depth[30] = std::numeric_limits<double>::infinity();
      r->ov_depth[13] = std::numeric_limits<double>::quiet_NaN();
      testing::internal::CaptureStdout();
      overland_flow_step(r);
      const std::string printed = testing::internal::GetCapturedStdout();
      EXPECT_NE(printed.find("A non-real overland flow water depth has been detected in cell 13 "),
                std::string::npos);
      EXPECT_EQ(printed.find("cell 30"), std::string::npos);
      EXPECT_EQ(status.fatal, 1);
      EXPECT_EQ(r->ov_water_present, wc.water_present);
      // The scan comes before the routing, so a bad depth is never routed.
      EXPECT_EQ(r->ade_call_count, 0);
    }
  }
}

TEST_F(OverlandStep, SingleEventEndsWhenRunoffIsComplete) {
  struct end_case {
    double wet_depth;   // water left on cell 1
    double chan_area;   // flow area of the one channel node, m2
    int ends;
  };
  // The event ends only when the water left is within 0.1 m3. The channel node with 1 m2 of flow
  // area over a 1 m link holds 1 m3, and 0.01 m on a 100 m2 cell is 1 m3 as well, so either one
  // alone keeps the event open.
  const end_case cases[] = {{0.0, 0.0, 1}, {0.0, 1.0, 0}, {0.01, 0.0, 0}};
  for (const end_case& c : cases) {
    record_ptr rec = small_plane();
    model_record* r = rec.get();
    r->chan_explic = 1;
    r->rain_on_flag = 0;
    r->in_event = 1;
    r->vol_rain_to_overland = 1000.0;  // one ten-thousandth: 0.1 m3
    r->num_links = 1;
    r->ltype.alloc(1, "ltype");
    r->nx.alloc(1, "nx");
    r->link_dx.alloc(1);
    r->stream_area.alloc(1, 1, "stream_area");
    r->ltype[1] = 4;
    r->nx[1] = 1;
    r->link_dx[1] = 1.0;
    r->stream_area[1][1] = c.chan_area;
    // With channel routing the water leaves the grid through the channel, not here.
    r->outlet_cell = 0;
    r->ov_depth[1] = c.wet_depth;
    testing::internal::CaptureStdout();
    overland_flow_step(r);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The end of a single event shows in four places that have to agree: the run stops, the end
    // flag is set, the event is closed and the message is printed.
    EXPECT_EQ(r->run_flag, c.ends ? 0 : 1) << c.wet_depth << " " << c.chan_area;
    EXPECT_EQ(r->event_end_flag, c.ends);
    EXPECT_EQ(r->in_event, c.ends ? 0 : 1);
    EXPECT_EQ(printed.find("Rainfall for this event has ended.\n") != std::string::npos,
              c.ends == 1);
  }
}

TEST_F(OverlandStep, LongTermRunSkipsToTheNextEventButNotPastTheLast) {
  // During event 1 a later start exists, three days ahead, and the schedule jumps there. During
  // event 2 no start is left, so the step has to advance by its ordinary interval.
  for (int event : {1, 2}) {
    record_ptr rec = small_plane();
    model_record* r = rec.get();
    r->long_term = 1;
    r->rain_on_flag = 0;
    r->surface_water_flag = 1;
    r->num_events = 2;
    r->event_num = event;
    const double start2 = r->julian_time + 3.0;
    r->event_start_times[1] = r->julian_time - 1.0;
    r->event_start_times[2] = start2;
    const double now = r->julian_time;
    overland_flow_step(r);
    if (event == 1) {
      EXPECT_EQ(r->overland_next_time, start2);
      // The last time is put one timestep before the new start, so the first step of the next
      // event covers a normal interval and not the three dry days.
      EXPECT_DOUBLE_EQ(r->overland_last_time, start2 - r->timestep_days);
      EXPECT_EQ(r->infil_next_time, start2);
      EXPECT_EQ(r->surface_water_flag, 0);
    } else {
      EXPECT_DOUBLE_EQ(r->overland_next_time, now + r->timestep_days);
      EXPECT_EQ(r->surface_water_flag, 1);
    }
  }
}

TEST_F(OverlandStep, FailedRoutingBooksNoOutletVolume) {
  record_ptr rec = small_plane();
  model_record* r = rec.get();
  // Manning's flow grows as the roughness shrinks, so this value drives the computed flow from
  // cell 1 so high that the routing fails.
  for (int i = 1; i <= r->num_active_cells; ++i) r->ov_roughness[i] = 1e-12;
  r->ov_depth[1] = 0.002;
  testing::internal::CaptureStdout();
  overland_flow_step(r);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(r->event_outflow_volume, 0.0);
  EXPECT_EQ(r->vol_discharge, 0.0);
  // The sweep order flips only after a routing that succeeded, and no outlet volume is booked for
  // one that did not.
  EXPECT_EQ(r->ov_sweep_order, 1);
}

TEST_F(OverlandStep, ErosionBookingWaitsForFaceFlowOfThePreviousInterval) {
  for (int keep_volumes : {0, 1}) {
    record_ptr rec = small_plane();
    model_record* r = rec.get();
    const int n = r->num_active_cells;
    r->sed_options.soil_erosion_flag = 1;
    r->sediment_mode = 1;
    r->adjust_elev_flag = 1;
    r->sediment_contam = keep_volumes;
    r->sed_options.num_sed = 1;
    r->ov_sed_vol_deposited.alloc(n, 1, "ov_sed_vol_deposited");
    r->ov_sed_vol_eroded.alloc(n, 1, "ov_sed_vol_eroded");
    // Entries 0 and 1 both hold 1 m3, yet the expected rise is 1 / 100 = 0.01 m and not 0.02, so
    // the two must not be added together.
    r->ov_sed_vol_deposited[2][0] = 1.0;  // 1 m3 over a 100 m2 cell: +1 cm
    r->ov_sed_vol_deposited[2][1] = 1.0;
    const double z2 = r->cell_elevation[2];
    for (int i = 1; i <= n; ++i) r->ov_depth[i] = 0.02;
    overland_flow_step(r);  // first wet interval: no face flow before it
    // Nothing is booked in the first step although the volumes are already there; the second step
    // finds face flow from the one before and raises the cell.
    EXPECT_EQ(r->cell_elevation[2], z2);
    test_support::advance_to_next_overland_step(r);
    overland_flow_step(r);
    EXPECT_DOUBLE_EQ(r->cell_elevation[2], z2 + 0.01);
    // Once booked, the volume in entry 1 is cleared unless sediment_contam is set, in which case
    // it has to survive the step.
    EXPECT_EQ(r->ov_sed_vol_deposited[2][1], keep_volumes ? 1.0 : 0.0);
    r->ov_sed_vol_deposited.release();
    r->ov_sed_vol_eroded.release();
  }
}

}  // namespace
