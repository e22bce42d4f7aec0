// The event pre-scan of the precipitation file, the date check of events
// against the weather data, and the opening of events in a long-term run.
#include <gtest/gtest.h>

#include <string>

#include "meteo/rain_fixture.h"

namespace {

using rain_test::console_of;
using rain_test::make_grid_record;
using rain_test::open_precip_file;
using rain_test::reset_status;

std::string event_text(int day, int hour) {
  const std::string d = std::to_string(day), h = std::to_string(hour);
  return "EVENT day " + d + "\nNRGAG 1\nNRPDS 2\nCOORD 15 15\n" + "GAGES 2003 6 " + d + " " + h +
         " 0 0.0\nGAGES 2003 6 " + d + " " + h + " 30 2.0\n";
}

const std::string three_events = event_text(1, 10) + event_text(3, 6) + event_text(7, 23);

TEST(PrecipPreScan, SingleEventRunTakesTheFirstEventOnly) {
  test_support::temp_folder dir;
  auto rec = make_grid_record(1, 1, 30.0);
  rec->super_quiet = 0;
  rec->precip_file_flag = 1;
  open_precip_file(rec.get(), dir, three_events);
  reset_status();
  const std::string out = console_of([&] { setup_event_input(rec.get()); });
  EXPECT_NE(out.find("End of precipitation input file reached.\n"
                     "Precip. file contains 3 events, simulating first event only\n"
                     "because LONG_TERM project file card not set in project file.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(rec->num_events, 1);
  EXPECT_DOUBLE_EQ(rec->event_start_times[1], to_julian_date(2003, 6, 1, 10, 0, 0.0));

  // The run then opens exactly one event, at its first record.
  rec->super_quiet = 1;
  rec->timestep = rec->dt_seconds = 600.0;
  setup_clock_schedule(rec.get());
  rain_test::rain_passes(rec.get(), 12);
  EXPECT_EQ(rec->event_num, 1);
  EXPECT_NEAR(rec->ov_depth[1], 0.002, 1e-12);
  EXPECT_FALSE(status.fatal);
}

TEST(PrecipPreScan, LongTermRunKeepsEveryEventStart) {
  test_support::temp_folder dir;
  auto rec = make_grid_record(1, 1, 30.0);
  rec->precip_file_flag = 1;
  rec->long_term = 1;
  open_precip_file(rec.get(), dir, three_events);
  reset_status();
  setup_event_input(rec.get());
  ASSERT_FALSE(status.fatal);
  EXPECT_EQ(rec->num_events, 3);
  EXPECT_DOUBLE_EQ(rec->event_start_times[1], to_julian_date(2003, 6, 1, 10, 0, 0.0));
  EXPECT_DOUBLE_EQ(rec->event_start_times[2], to_julian_date(2003, 6, 3, 6, 0, 0.0));
  EXPECT_DOUBLE_EQ(rec->event_start_times[3], to_julian_date(2003, 6, 7, 23, 0, 0.0));
  EXPECT_EQ(rec->hmet_temperature_history.size(), 2);
}

TEST(PrecipPreScan, FileEndingInsideTheSecondEvent) {
  test_support::temp_folder dir;
  auto rec = make_grid_record(1, 1, 30.0);
  rec->precip_file_flag = 1;
  rec->long_term = 1;
  open_precip_file(rec.get(), dir, event_text(1, 10) + "EVENT cut\nNRGAG 1\nNRPDS 2\nCOORD 1 1\n");
  reset_status();
  const std::string out = console_of([&] { setup_event_input(rec.get()); });
  EXPECT_NE(out.find("Unexpected end of file in rain gage data file.\n"
                     "Check the format of the data file.\nProgram terminated."
                     "Check rain event 2, event after 2003 6 1 \n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(status.fatal);
  reset_status();
}

// A single-event run starts at the first record of the file's first event:
// a file without any event gives it no start, and is refused. A long-term run
// starts from its weather data and ends when no event is left.
TEST(PrecipPreScan, FileWithoutEventsStopsOnlyASingleEventRun) {
  for (const char* text : {"", "rain gage file of June\n"}) {
    for (const int long_term : {0, 1}) {
      test_support::temp_folder dir;
      auto rec = make_grid_record(1, 1, 30.0);
      rec->precip_file_flag = 1;
      rec->long_term = long_term;
      open_precip_file(rec.get(), dir, text);
      reset_status();
      const std::string out = console_of([&] { setup_event_input(rec.get()); });
      SCOPED_TRACE(std::string("file '") + text + "', long term " + std::to_string(long_term));
      EXPECT_EQ(rec->num_events, 0);
      EXPECT_EQ(status.fatal != 0, long_term == 0) << out;
      if (long_term == 0) {
        EXPECT_NE(out.find("holds no EVENT"), std::string::npos) << out;
      }
      reset_status();
    }
  }
}

TEST(PrecipDateCheck, EventAgainstWeatherData) {
  // Weather data from 1 October 2001 hour 1 to 30 September 2003 hour 4.
  const struct {
    long year, month, day, hour;
    int ok;
    const char* first_line;
  } cases[] = {
      {2003, 3, 10, 12, 1, ""},
      {2001, 9, 15, 0, 0, "\nRaingage Data starts in month 9 of 2001 while hmet data starts in\n"},
      {2003, 9, 30, 5, 0, "\nRaingage data starts on hour 5 day 30 month 9 in year 2003\n"},
      {2000, 12, 1, 0, 0, "\nRaingage Data starts in 2000, hydromet data doesn't start until 2001.\n"},
      {2001, 10, 1, 0, 0, "\nRaingage data starts on hour 0 day 1 month 10 in year 2001\n"},
  };
  for (const auto& c : cases) {
    int ok = -1;
    const std::string out = console_of([&] {
      ok = check_precip_dates(c.year, c.month, c.day, c.hour, 2001, 10, 1, 1, 2003, 9, 30, 4);
    });
    EXPECT_EQ(ok, c.ok) << c.year << "/" << c.month << "/" << c.day;
    EXPECT_EQ(out.rfind(c.first_line, 0), 0u) << out;
    if (!c.ok) {
      const bool hour_rule = c.hour != 12 && out.find("on hour") != std::string::npos;
      EXPECT_NE(out.find(hour_rule ? "Program terminating.  Check your times and dates.\n"
                                   : "Program terminating.  Check your dates.\n"),
                std::string::npos);
    }
  }
}

// Events of a long-term run open at the first clock step at or after their
// start, each read in its turn; a file with fewer events than expected ends
// the run normally.
TEST(PrecipEventStep, LongTermEventsOpenInTurn) {
  test_support::temp_folder dir;
  auto rec = make_grid_record(1, 1, 30.0);
  rec->precip_file_flag = 1;
  rec->rain_inv_distance = 1;
  rec->long_term = 1;
  rec->quiet = 1;
  rec->surface_water_flag = 1;
  open_precip_file(rec.get(), dir, three_events);
  reset_status();
  setup_event_input(rec.get());
  rec->num_events = 4;  // one more than the file holds
  rec->hmet_begin_year = 2003, rec->hmet_begin_month = 6, rec->hmet_begin_day = 1;
  rec->hmet_begin_hour = 0;
  rec->hmet_end_year = 2003, rec->hmet_end_month = 6, rec->hmet_end_day = 30;
  rec->hmet_end_hour = 0;
  rec->event_start_times[4] = to_julian_date(2003, 6, 9, 0, 0, 0.0);
  // A 7-minute step never lands on 6:00 or 23:00 of the start day.
  rec->timestep = rec->dt_seconds = 420.0;
  setup_clock_schedule(rec.get());
  ASSERT_FALSE(status.fatal);
  int opened_at_step[5] = {0, 0, 0, 0, 0};
  for (int p = 0; p < 2400 && rec->run_flag && !status.fatal; ++p) {
    const int before = rec->event_num;
    rain_test::rain_pass(rec.get());
    if (rec->event_num != before) opened_at_step[rec->event_num] = rec->step_count;
  }
  EXPECT_FALSE(status.fatal);
  EXPECT_EQ(rec->event_num, 3);
  EXPECT_EQ(rec->precip_state, 2);
  EXPECT_EQ(rec->run_flag, 0);
  EXPECT_NEAR(rec->ov_depth[1], 0.006, 1e-12);  // 2 mm in each event
  const double start = rec->run_start_time;
  for (int k = 1; k <= 3; ++k) {
    const double t = start + opened_at_step[k] * rec->dt_days;
    EXPECT_GE(t, rec->event_start_times[k] - rec->time_tolerance) << k;
    EXPECT_LT(t - rec->dt_days, rec->event_start_times[k]) << k;
  }
}

}  // namespace
