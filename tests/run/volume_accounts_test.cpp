// The run's volume accounts: the overland boundary accounts over two events
// (each event's share of the run totals, formed and printed only while its
// boundary is on, in the event and run summaries), and the event water
// balance gathering every one of its volumes from the record.
#include <gtest/gtest.h>

#include <string>

#include "../output/output_fixture.h"
#include "output/output.h"
#include "run/run.h"
#include "run/water_balance.h"
#include "support/record_fixture.h"

namespace {

using output_test::format;

// Fixture that drives the event steps and summary writers directly on a record, without a whole
// simulation. A test sets its switches first, then calls run_event once per event, and then reads
// a summary back as text. The run totals in the record keep growing from one event to the next,
// which is what lets a test tell an event's share from the total.
class VolumeAccounts : public output_test::output_record {
 protected:
  // One event from its first record to its end; the boundaries take and give
  // the given volumes over it.
  void run_event(double day, double base) {
    // The clock stands exactly on the event's first record, so event_start_step is called at the
    // moment the event begins.
    rec->julian_time = rec->first_record_julian = day;
    rec->time_tolerance = 1e-6;
    test_support::console_of([&] { event_start_step(rec); });
    // The volumes are added between the start and finish steps, and with += because these fields
    // are run totals. The six offsets differ, so an account that took its volume from a neighbour
    // would show a wrong number.
    rec->vol_head_bdy_loss += base + 1.0;
    rec->vol_head_bdy_gain += base + 2.0;
    rec->vol_slope_bdy_loss += base + 3.0;
    rec->vol_q_bdy_gain += base + 4.0;
    rec->vol_q_bdy_loss += base + 5.0;
    rec->vol_q_bdy_unmet += base + 6.0;
    // Raised before event_finish_step, so that the step finds the event at its end.
    rec->event_end_flag = 1;
    test_support::console_of([&] { event_finish_step(rec); });
  }
  // Uses the same summary_file handle as run_summary, so each helper opens, writes and reads back
  // its own file before the other is called.
  std::string event_summary() {
    open_out(rec->summary_file, "event.sum");
    write_event_summary(rec);
    return read_back(rec->summary_file);
  }
  std::string run_summary() {
    open_out(rec->summary_file, "run.sum");
    write_run_summary(rec);
    return read_back(rec->summary_file);
  }
};

// The value is right-aligned in 16 columns with one decimal: 11.0 becomes twelve blanks and
// "11.0". Labels bring their own padding, since the text is matched exactly.
std::string event_line(const char* label, double v) { return std::string(label) + format("%16.1lf\n", v); }

// Both cases push volumes through all six accounts. With only XY depths on, the zeros for slope
// and discharge therefore mean that those shares were not formed, not that nothing crossed.
TEST_F(VolumeAccounts, BoundaryAccountsAreSharesOfTheirOwnEventWhileTheBoundaryIsOn) {
  struct boundary_case {
    int ov_boundary;
    int xy_depths;
  };
  bool first = true;
  for (const boundary_case c : {boundary_case{1, 0}, boundary_case{0, 1}}) {
    SCOPED_TRACE(c.ov_boundary ? "overland boundaries" : "XY depth boundaries only");
    if (!first) {  // a fresh record for each case
      // The totals accumulate in the record, so without a new one the second case would start from
      // the 12, 14 and so on left by the first. The framework's own SetUp and TearDown still pair
      // up around these two calls.
      TearDown();
      SetUp();
    }
    first = false;
    rec->ov_boundary = c.ov_boundary;
    rec->xybdyinput_ovdep_flag = c.xy_depths;
    run_event(2450000.5, 0.0);
    EXPECT_DOUBLE_EQ(rec->vol_to_head_bdy, 1.0);
    // Base 10 makes the events differ: the head loss total is now 1 + 11 = 12, while this event's
    // share is 11.
    run_event(2450001.5, 10.0);
    // The second event reports only what crossed the boundaries during it.
    EXPECT_DOUBLE_EQ(rec->vol_to_head_bdy, 11.0);
    EXPECT_DOUBLE_EQ(rec->vol_from_head_bdy, 12.0);
    const bool all = c.ov_boundary != 0;
    EXPECT_DOUBLE_EQ(rec->vol_to_slope_bdy, all ? 13.0 : 0.0);
    EXPECT_DOUBLE_EQ(rec->vol_from_q_bdy, all ? 14.0 : 0.0);
    EXPECT_DOUBLE_EQ(rec->vol_to_q_bdy, all ? 15.0 : 0.0);
    EXPECT_DOUBLE_EQ(rec->vol_q_bdy_unmet_evt, all ? 16.0 : 0.0);

    // The block runs from the line before the accounts to the blank lines after them, so it
    // matches only if no other line stands between. That is how the second case shows the slope
    // and discharge lines are absent.
    std::string block = event_line("volume from overland point sources:  ", 0.0) + "\n";
    block += event_line("Volume to specified head (out):      ", 11.0);
    block += event_line("Volume from specified head (in):     ", 12.0);
    if (all) {
      block += event_line("Volume to specified slope (out):     ", 13.0);
      block += event_line("Volume from specified discharge (in):", 14.0);
      block += event_line("Volume to specified discharge (out): ", 15.0);
      block += event_line("Volume of specified discharge unmet: ", 16.0);
    }
    block += "\n\n";
    EXPECT_NE(event_summary().find(block), std::string::npos) << block;

    // The run summary gives both events together: 1 + 11 = 12 lost and 2 + 12 = 14 gained at the
    // head boundary, up to 6 + 16 = 22 unmet.
    std::string totals = format("Total channel point sources=                    %14.2lf\n\n", 0.0);
    totals += format("Volume lost to specified head boundary:         %14.2lf\n", 12.0);
    totals += format("Volume gained from specified head boundary:     %14.2lf\n", 14.0);
    if (all) {
      totals += format("Volume lost to specified slope boundary:        %14.2lf\n", 16.0);
      totals += format("Volume gained from specified discharge boundary:%14.2lf\n", 18.0);
      totals += format("Volume lost from specified discharge boundary:  %14.2lf\n", 20.0);
      totals += format("Volume of specified discharge boundary unmet:   %14.2lf\n", 22.0);
    }
    // The heading that follows closes the match, so an extra boundary line would break it.
    totals += "\nTotal lateral inflow into channels=";
    EXPECT_NE(run_summary().find(totals), std::string::npos) << totals;
  }
}

// The event summary's lateral channel flows are the event's own shares of the
// run totals, in both directions.
TEST_F(VolumeAccounts, LateralChannelFlowsAreSharesOfTheirOwnEvent) {
  rec->chan_explic = 1;
  // Non-zero totals before the event starts, so a summary that printed totals would show 27 and 8
  // instead of 20 and 5.
  rec->vol_chan_lateral_inflow = 7.0;
  rec->vol_chan_lateral_outflow = 3.0;
  run_event(2450000.5, 0.0);
  // Added after event_finish_step has run, so the shares have to be taken when the summary is
  // written.
  rec->vol_chan_lateral_inflow += 20.0;
  rec->vol_chan_lateral_outflow += 5.0;
  const std::string text = event_summary();
  // Net is inflow less outflow: 20 - 5 = 15.
  EXPECT_NE(text.find(event_line("net volume of lateral inflow:        ", 15.0)), std::string::npos) << text;
  EXPECT_NE(text.find(event_line("lateral flow into channel            ", 20.0)), std::string::npos) << text;
  EXPECT_NE(text.find(event_line("lateral flow out of channel          ", 5.0)), std::string::npos) << text;
}

// Every volume of the event balance comes from the record field of its name.
TEST_F(VolumeAccounts, EventBalanceGathersEveryVolumeFromTheRecord) {
  // Each field gets its own number, 1 to 34, so two swapped volumes cannot go unnoticed.
  double k = 1.0;
  for (double* f : {&rec->vol_rain_to_overland, &rec->vol_precip_to_lake_evt, &rec->vol_surface_init_evt,
                    &rec->vol_chan_init_evt, &rec->vol_lakes_init, &rec->vol_perennial_lakes_init,
                    &rec->vol_snow_init, &rec->vol_subsurface_evt_start, &rec->vol_exfiltrated,
                    &rec->vol_ov_point_sources_evt, &rec->vol_gw_to_chan, &rec->vol_gw_to_lakes,
                    &rec->vol_gw_to_tile_evt, &rec->vol_from_head_bdy, &rec->vol_from_q_bdy,
                    &rec->vol_lake_point_sources, &rec->vol_stream_point_sources, &rec->sac_baseflow_vol,
                    &rec->vol_infiltrated_evt, &rec->vol_surface_final, &rec->vol_chan_final,
                    &rec->vol_lakes_final, &rec->vol_snow_final_evt, &rec->vol_subsurface_evt_end,
                    &rec->vol_discharge_evt, &rec->vol_et_removed, &rec->vol_chan_to_gw,
                    &rec->vol_lakes_to_gw, &rec->vol_to_head_bdy, &rec->vol_to_slope_bdy, &rec->vol_to_q_bdy,
                    &rec->vol_lake_point_sinks, &rec->vol_stream_point_sinks, &rec->vol_lake_evap_evt})
    *f = k++;
  const event_volume_set v = event_volumes_of(rec);
  // Must keep the order of the list above, because position alone ties a volume to its number. A
  // new volume goes into both lists at the same place, and the loop bound of 34 rises with it.
  const double got[] = {v.vol_rain_to_overland, v.vol_precip_to_lake_evt, v.vol_surface_init_evt,
                        v.vol_chan_init_evt, v.vol_lakes_init, v.vol_perennial_lakes_init, v.vol_snow_init,
                        v.vol_subsurface_evt_start, v.vol_exfiltrated, v.vol_ov_point_sources_evt,
                        v.vol_gw_to_chan, v.vol_gw_to_lakes, v.vol_gw_to_tile_evt, v.vol_from_head_bdy,
                        v.vol_from_q_bdy, v.vol_lake_point_sources, v.vol_stream_point_sources,
                        v.sac_baseflow_vol, v.vol_infiltrated_evt, v.vol_surface_final, v.vol_chan_final,
                        v.vol_lakes_final, v.vol_snow_final_evt, v.vol_subsurface_evt_end,
                        v.vol_discharge_evt, v.vol_et_removed, v.vol_chan_to_gw, v.vol_lakes_to_gw,
                        v.vol_to_head_bdy, v.vol_to_slope_bdy, v.vol_to_q_bdy, v.vol_lake_point_sinks,
                        v.vol_stream_point_sinks, v.vol_lake_evap_evt};
  // The index in the message counts from 0: volume 13 is vol_from_head_bdy, which holds 14. Exact
  // comparison works because small whole numbers are exact in a double.
  for (int j = 0; j < 34; ++j) EXPECT_EQ(got[j], j + 1.0) << "volume " << j;
}

}  // namespace
