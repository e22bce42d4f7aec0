// The outlet watch of the time loop: the peak, the progress line and the
// tests that end events and runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "run/model_record.h"
#include "run/run.h"
#include "support/record_fixture.h"

namespace {

using test_support::record_ptr;

using test_support::console_of;

record_ptr record_at(int y, int mo, int d, int h, int mi, double dt) {
  record_ptr rec(new model_record());
  rec->julian_time = rec->hmet_start_julian = to_julian_date(y, mo, d, h, mi, 0.0);
  rec->timestep = rec->dt_seconds = dt;
  rec->precip_file_flag = 1;
  rec->num_events = 1;
  rec->event_start_times[1] = rec->julian_time;
  setup_clock_schedule(rec.get());
  return rec;
}

TEST(ProgressLine, FormatsAndWhenItIsDue) {
  auto rec = record_at(2003, 6, 1, 10, 0, 10.0);
  for (int s = 0; s < 8; ++s) clock_step(rec.get());  // 7 steps: 10:01:10
  rec->event_num = 1;
  rec->outlet_q = 12.25;
  rec->overland_last_time = rec->julian_time;
  EXPECT_EQ(console_of([&] { progress_line_step(rec.get()); }),
            "event  1 elapsed time     1.17   6/01/2003 10:01:10 Qout=   12.25 cms\n");
  rec->qout_cfs = 1;
  EXPECT_EQ(console_of([&] { progress_line_step(rec.get()); }),
            "event  1 elapsed time     1.17   6/01/2003 10:01:10 Qout=     432.6 cfs\n");
  // Not due when the overland step has not acted in this pass, nor with QUIET;
  // with channel routing the channel step decides.
  rec->overland_last_time = rec->julian_time - rec->dt_days;
  EXPECT_EQ(console_of([&] { progress_line_step(rec.get()); }), "");
  rec->chan_explic = 1;
  rec->chan_last_time = rec->julian_time;
  EXPECT_NE(console_of([&] { progress_line_step(rec.get()); }), "");
  rec->quiet = 1;
  EXPECT_EQ(console_of([&] { progress_line_step(rec.get()); }), "");
}

TEST(ProgressLine, StreamExtremesAndFlushCount) {
  auto rec = record_at(2003, 6, 1, 10, 0, 10.0);
  clock_step(rec.get());
  rec->overland_last_time = rec->julian_time;
  rec->super_quiet = 1;  // the line itself is silent, the extremes are not
  rec->stream_info = 1;
  rec->num_links = 1;
  rec->nx.alloc(1, "nx");
  rec->nx[1] = 3;
  rec->yp.alloc(3, 1, "yp");
  rec->bel.alloc(3, 1, "bel");
  rec->stream_flow.alloc(3, 1, "stream_flow");
  const double depth[] = {0, 0.5, 0.7, 0.7};
  const double flow[] = {0, 2.0, 1.0, 1.0};
  for (int n = 1; n <= 3; ++n) {
    rec->bel[n][1] = 10.0;
    rec->yp[n][1] = 10.0 + depth[n];
    rec->stream_flow[n][1] = flow[n];
  }
  EXPECT_EQ(console_of([&] { progress_line_step(rec.get()); }),
            "    ==> Max Yp (N 2, L 1) = 0.700000\n"
            "    ==> Min Yp (N 1, L 1) = 0.500000\n"
            "    ==> Max Qp (N 1, L 1) = 2.000000\n"
            "    ==> Min Qp (N 2, L 1) = 1.000000\n");
  rec->stream_info = 0;
  rec->flush_buffer_flag = 1;
  rec->flush_buffer = 3;
  for (int i = 0; i < 2; ++i) progress_line_step(rec.get());
  EXPECT_EQ(rec->flush_line_count, 2);
  progress_line_step(rec.get());
  EXPECT_EQ(rec->flush_line_count, 0);
}

TEST(PeakOutflow, KeepsTheHighestDischargeAndItsTime) {
  auto rec = record_at(2003, 6, 1, 10, 0, 60.0);
  const double q[] = {1.0, 3.0, 2.0, 3.0};
  for (double v : q) {
    clock_step(rec.get());
    rec->outlet_q = v;
    peak_outflow_step(rec.get());
  }
  EXPECT_DOUBLE_EQ(rec->max_outlet_q, 3.0);
  EXPECT_EQ(rec->peak_minute, 1);  // the first pass that reached it
  EXPECT_EQ(rec->peak_hour, 10);
}

// A single-event run ends by the clock in the pass that reaches its end time.
TEST(EventEnd, TotalTimeEndsTheRunOnTime) {
  auto rec = record_at(2003, 6, 1, 10, 0, 10.0);
  rec->tot_time = 120;
  rec->event_end_time = rec->hmet_start_julian + rec->tot_time / 1440.0;
  int passes = 0;
  std::string out = console_of([&] {
    while (rec->run_flag && passes < 10000) {
      clock_step(rec.get());
      event_end_step(rec.get());
      ++passes;
    }
  });
  EXPECT_EQ(rec->step_count, 720);
  EXPECT_DOUBLE_EQ(rec->elapsed_time, 120.0);
  EXPECT_EQ(rec->event_end_flag, 1);
  EXPECT_EQ(rec->event_ended, 1);
  EXPECT_EQ(out.find("simulation ended"), std::string::npos);
}

// Long-term end tests, one row per situation at the end of the rain.
struct end_case {
  const char* name;
  int event_num;
  double outlet_q, max_q, stored_share;  // stored_share: surface water gained / event rain
  int channel_flowing;
  int run_flag_after;
  int event_ended;
  const char* message;
};

class LongTermEnd : public testing::TestWithParam<end_case> {};

// A long-term run of two events (starting on days 2452000 and 2452010) at
// the end of the rain of event `event_num`, on one cell of 100 m2.
record_ptr long_term_rain_end(int event_num, double outlet_q, double max_q) {
  record_ptr rec(new model_record());
  rec->long_term = 1;
  rec->in_event = 1;
  rec->precip_state = 3;
  rec->num_events = 2;
  rec->event_num = event_num;
  rec->event_min_q = 0.1;
  rec->outlet_q = outlet_q;
  rec->max_outlet_q = max_q;
  rec->run_flag = 1;
  rec->timestep_days = 60.0 / 86400.0;
  rec->event_start_times[1] = 2452000.0;
  rec->event_start_times[2] = 2452010.0;
  rec->num_active_cells = 1;
  rec->gridsize = 10.0;
  rec->ov_depth.alloc(1);
  return rec;
}

TEST_P(LongTermEnd, EndsEventsAndTheRun) {
  const end_case& c = GetParam();
  record_ptr rec = long_term_rain_end(c.event_num, c.outlet_q, c.max_q);
  rec->vol_rain_to_overland = 100.0;
  rec->ov_depth[1] = c.stored_share * 100.0 / 100.0;  // m on a 100 m2 cell
  if (c.channel_flowing) {
    rec->chan_explic = 1;
    rec->num_links = 1;
    rec->nx.alloc(1, "nx");
    rec->nx[1] = 1;
    rec->stream_flow.alloc(1, 1, "stream_flow");
    rec->stream_flow[1][1] = 0.5;
  }
  const std::string out = console_of([&] { event_end_step(rec.get()); });
  EXPECT_EQ(rec->run_flag, c.run_flag_after);
  EXPECT_EQ(rec->event_ended, c.event_ended);
  EXPECT_EQ(out, c.message);
  if (c.event_ended && c.event_num == 1) {
    EXPECT_EQ(rec->overland_next_time, 2452010.0);  // jumped to the next event
    EXPECT_EQ(rec->overland_last_time, 2452010.0 - rec->timestep_days);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Situations, LongTermEnd,
    testing::Values(
        end_case{"still_flowing", 2, 0.5, 2.0, 0.0, 0, 1, 0, ""},
        end_case{"first_event_drops_below_cutoff", 1, 0.05, 2.0, 0.0, 0, 1, 1, ""},
        end_case{"last_event_after_a_peak", 2, 0.05, 2.0, 0.0, 0, 0, 1,
                 "simulation ended normally; end of data for last event reached\n"},
        end_case{"last_event_never_above_cutoff", 2, 0.05, 0.08, 0.0, 0, 0, 1,
                 "simulation ended normally; peak flow after last event fell below cutoff "
                 "value.\n"},
        end_case{"channel_still_carries_water", 2, 0.05, 0.08, 0.0, 1, 1, 0, ""},
        end_case{"rain_still_stored_on_the_surface", 2, 0.05, 2.0, 0.10, 0, 1, 0, ""}),
    [](const testing::TestParamInfo<end_case>& tp) { return std::string(tp.param.name); });

TEST(EventEnd, AbsoluteEndTimeStopsMidEvent) {
  auto rec = record_at(2003, 6, 1, 10, 0, 60.0);
  rec->tot_time = 600;
  rec->event_end_time = rec->hmet_start_julian + 600 / 1440.0;
  rec->abs_end_time_flag = 1;
  rec->abs_end_time = to_julian_date(2003, 6, 1, 10, 30, 0.0);
  rec->in_event = 1;
  while (rec->run_flag) {
    clock_step(rec.get());
    event_end_step(rec.get());
  }
  EXPECT_EQ(rec->step_count, 31);  // the first pass strictly after 10:30
  EXPECT_EQ(rec->in_event, 0);
  EXPECT_EQ(rec->event_end_flag, 1);
}

// The constituent clocks move with the water clocks to the next event.
TEST(EventEnd, JumpToTheNextEventMovesTheConstituentNextTimes) {
  record_ptr rec = long_term_rain_end(1, 0.05, 2.0);
  rec->ov_con_trans = 1;
  rec->contam_table_flag = 1;
  rec->chan_con_trans = 1;
  rec->infil_next_time = 2452009.0;  // infiltration due before the next event
  rec->infil_last_time = 2451999.0;
  rec->ov_contam_precip_last_time = rec->ov_contam_infil_last_time = -1.0;
  rec->chan_last_time = 2451998.0;
  testing::internal::CaptureStdout();
  event_end_step(rec.get());
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(rec->event_ended, 1);
  const double next = 2452010.0;
  ASSERT_EQ(rec->overland_next_time, next);
  EXPECT_EQ(rec->ov_contam_next_time, 2452009.0);  // the earlier of its water steps
  EXPECT_EQ(rec->ov_contam_last_time, next - rec->timestep_days);
  EXPECT_EQ(rec->ov_contam_precip_next_time, next);
  EXPECT_EQ(rec->ov_contam_precip_last_time, -1.0);  // only next times move
  EXPECT_EQ(rec->ov_contam_outlet_next_time, next);  // no channels
  EXPECT_EQ(rec->ov_contam_lateral_next_time, 0.0);
  EXPECT_EQ(rec->ov_contam_exch1_next_time, next);
  EXPECT_EQ(rec->ov_contam_exch2_next_time, next);
  EXPECT_EQ(rec->ov_contam_infil_next_time, 2452009.0);
  EXPECT_EQ(rec->ov_contam_infil_last_time, -1.0);
  // The channel constituent clocks follow the channel clock, left where it was.
  EXPECT_EQ(rec->chan_contam_next_time, rec->chan_next_time);
  EXPECT_EQ(rec->chan_contam_last_time, 2451998.0);
  EXPECT_EQ(rec->chan_contam_decay_last_time, 2451998.0);
  EXPECT_EQ(rec->nsm_st_last_time, 0.0);  // no nutrients
}

}  // namespace
