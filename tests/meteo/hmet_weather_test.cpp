// Hourly weather of long-term runs: the KAL and SAMSON readers (units,
// dates, fill-in of missing values, refusals), the orographic temperatures,
// the frozen-ground index and the hourly weather step over whole runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "meteo/rain_fixture.h"

namespace {

using rain_test::console_of;
using rain_test::make_grid_record;
using rain_test::reset_status;
using test_support::record_ptr;
using test_support::temp_folder;

// A KAL line: date, pressure (inHg), humidity, sky cover, wind (kn), temperature (F).
std::string kal(int y, int mo, int d, int h, double p = 29.92, int rh = 50, int sky = 5,
                int wind = 10, int t = 32, double direct = 100.0, double global = 200.0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%d %d %d %d %.2f %d %d %d %d %.1f %.1f\n", y, mo, d, h, p, rh,
                sky, wind, t, direct, global);
  return buf;
}

// `hours` consecutive hourly KAL lines from 1 June 2003 0:00, temperature t_f.
std::string kal_hours(int hours, int t_f = 32) {
  std::string s;
  for (int k = 0; k < hours; ++k) {
    const double jd = to_julian_date(2003, 6, 1, 0, 0, 0.0) + k / 24.0;
    int y, mo, d, h, mi;
    double sec;
    from_julian_date(jd + 1e-6, y, mo, d, h, mi, sec);
    s += kal(y, mo, d, h, 29.92, 50, 5, 10, t_f);
  }
  return s;
}

// A SAMSON data line with its fields right-aligned in their columns.
std::string samson(int yy, int mo, int d, int h, const char* temp = "20.0",
                   const char* wind = "3.5", int direct = 100, int global = 50, int sky = 5,
                   int rh = 60, int p = 1000) {
  std::string line(85, ' ');
  const auto put = [&line](int first, int last, const std::string& text) {
    const int width = last - first + 1;
    const std::string t = text.size() > static_cast<std::size_t>(width) ? text : std::string(width - text.size(), ' ') + text;
    line.replace(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(width), t);
  };
  put(2, 3, std::to_string(yy));
  put(5, 6, std::to_string(mo));
  put(8, 9, std::to_string(d));
  put(11, 12, std::to_string(h));
  put(34, 37, std::to_string(direct));
  put(42, 45, std::to_string(global));
  put(50, 51, std::to_string(sky));
  put(56, 60, temp);
  put(68, 70, std::to_string(rh));
  put(72, 75, std::to_string(p));
  put(80, 85, wind);
  return line + "\n";
}

const std::string samson_header =
    "~12345 TESTVILLE STATION     XX  -5  N40 0  W100 0   500\n"
    "~YR MO DA HR I    1    2       3       4     5     6   7      8      9 10\n";

struct weather_run {
  temp_folder dir;
  record_ptr rec;
  weather_run(int cells = 2) : rec(make_grid_record(1, cells, 30.0)) {
    rec->long_term = 1;
    rec->quiet = 1;  // no precipitation file: a dry long-term run
    rec->cfgi.alloc(cells);
    rec->swe.alloc(cells);
    rec->cell_elevation.alloc(cells);
    reset_status();
  }
  model_record* r() { return rec.get(); }
  void weather(const std::string& text, bool samson_format = false) {
    const std::string path = dir.file(samson_format ? "w.sam" : "w.kal");
    std::ofstream(path) << text;
    (samson_format ? rec->hmet_samson_flag : rec->hmet_kal_flag) = 1;
    std::string name = path;
    ASSERT_TRUE(file_open("r", rec->hmet_file, name));
  }
  void gage_file(const std::string& text) {
    const std::string path = dir.file("orog.txt");
    std::ofstream(path) << text;
    rec->hmet_orog_gages_flag = 1;
    rec->orogvar_hmet = 1;
    std::string name = path;
    ASSERT_TRUE(file_open("r", rec->hmet_orog_file, name));
  }
  // The event input set-up (the scan) and the clock set-up.
  void set_up(double dt = 600.0) {
    setup_event_input(r());
    if (status.fatal) return;
    rec->timestep = rec->dt_seconds = dt;
    setup_clock_schedule(r());
  }
  // Clock and weather step until the run ends; the julian time of the last pass.
  double run(int max_passes = 100000) {
    for (int p = 0; p < max_passes && rec->run_flag && !status.fatal; ++p) {
      clock_step(r());
      hmet_step(r());
    }
    return rec->julian_time;
  }
};

TEST(HourlyWeather, KalRunStartsAtItsFirstRecordAndEndsWithTheData) {
  weather_run w;
  w.rec->super_quiet = 0;
  w.weather(kal_hours(48));
  const std::string scan = console_of([&] { w.set_up(); });
  ASSERT_FALSE(status.fatal) << scan;
  EXPECT_NE(scan.find("End of hmet_KAL file encountered after 48 lines\n"), std::string::npos);
  EXPECT_EQ(w.rec->hmet_record_count, 48);
  EXPECT_EQ(w.rec->hmet_end_day, 2);
  EXPECT_EQ(w.rec->hmet_end_hour, 23);
  const double first = to_julian_date(2003, 6, 1, 0, 0, 0.0);
  EXPECT_DOUBLE_EQ(w.rec->julian_time, first);

  // The first step delivers the first record, in the record's units.
  clock_step(w.r());
  console_of([&] { hmet_step(w.r()); });
  EXPECT_EQ(w.rec->hmet_begin_hour, 0);
  EXPECT_NEAR(w.rec->hmet_pressure, 1013.25, 1e-9);
  EXPECT_NEAR(w.rec->hmet_air_temperature, 0.0, 1e-12);
  EXPECT_NEAR(w.rec->hmet_wind_speed, 5.14444, 1e-9);
  EXPECT_NEAR(w.rec->hmet_cloud_cover, 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(w.rec->hmet_relative_humidity, 50.0);
  EXPECT_DOUBLE_EQ(w.rec->hmet_global_radiation, 200.0);

  std::string out = console_of([&] { w.run(); });
  EXPECT_EQ(w.rec->run_flag, 0);
  EXPECT_FALSE(status.fatal);
  EXPECT_EQ(w.rec->hmet_records_delivered, 48);
  EXPECT_NEAR((w.rec->julian_time - first) * 24.0, 48.0, 1e-6);
  EXPECT_EQ(test_support::count_occurrences(out, "End of meteorology data reached.  TORVA terminated\n"), 1);
  EXPECT_EQ(test_support::count_occurrences(out, "longterm "), 47);
}

TEST(HourlyWeather, SamsonRunReadsTheSameHoursAndTurnsHour24IntoTheNextDay) {
  weather_run w;
  std::string text = samson_header;
  for (int k = 1; k <= 48; ++k) text += samson(3, 6, 1 + (k - 1) / 24, (k - 1) % 24 + 1);
  w.weather(text, true);
  w.set_up();
  ASSERT_FALSE(status.fatal);
  EXPECT_EQ(w.rec->hmet_record_count, 48);
  EXPECT_EQ(w.rec->hmet_begin_year, 1903);
  EXPECT_EQ(w.rec->hmet_begin_hour, 1);
  EXPECT_EQ(w.rec->hmet_end_month, 6);  // hour 24 of 2 June is 3 June 0:00
  EXPECT_EQ(w.rec->hmet_end_day, 3);
  EXPECT_EQ(w.rec->hmet_end_hour, 0);
  EXPECT_STREQ(w.rec->hmet_station_name, "TESTVILLE STATION    ");
  const double first = to_julian_date(1903, 6, 1, 1, 0, 0.0);
  console_of([&] { w.run(); });
  EXPECT_EQ(w.rec->hmet_records_delivered, 48);
  EXPECT_NEAR((w.rec->julian_time - first) * 24.0, 48.0, 1e-6);
  EXPECT_DOUBLE_EQ(w.rec->hmet_air_temperature, 20.0);
  EXPECT_DOUBLE_EQ(w.rec->hmet_wind_speed, 3.5);
  EXPECT_DOUBLE_EQ(w.rec->hmet_cloud_cover, 5.0);
  EXPECT_DOUBLE_EQ(w.rec->hmet_pressure, 1000.0);
}

TEST(HourlyWeather, SamsonHour24OfTheEndOfFebruary) {
  struct leap_case {
    int yy, month, day;
  };
  for (const leap_case c : {leap_case{96, 2, 29}, leap_case{95, 3, 1}}) {
    weather_run w;
    w.weather(samson_header + samson(c.yy, 2, 28, 23) + samson(c.yy, 2, 28, 24) +
                  samson(c.yy, c.month, c.day, 1),
              true);
    w.set_up();
    ASSERT_FALSE(status.fatal) << c.yy;
    read_hmet_data(w.r());
    read_hmet_data(w.r());
    EXPECT_EQ(w.rec->hmet_begin_year, 1900 + c.yy);
    EXPECT_EQ(w.rec->hmet_begin_month, c.month);
    EXPECT_EQ(w.rec->hmet_begin_day, c.day);
    EXPECT_EQ(w.rec->hmet_begin_hour, 0);
  }
}

TEST(HourlyWeather, MissingValuesTakeTheLastGoodOnesAndAreCounted) {
  {
    weather_run w;
    // 10 C every hour but hour 5 of day 1 (59 F, 15 C); hour 5 of day 2 missing.
    std::string text;
    for (int k = 0; k < 30; ++k)
      text += kal(2003, 6, 1 + k / 24, k % 24, 29.92, 50, 5, 10, k == 5 ? 59 : k == 29 ? 999 : 50);
    w.weather(text);
    w.set_up();
    ASSERT_FALSE(status.fatal);
    for (int k = 0; k < 30; ++k) read_hmet_data(w.r());
    EXPECT_EQ(w.rec->hmet_begin_hour, 5);
    EXPECT_NEAR(w.rec->hmet_air_temperature, 15.0, 1e-12);
    EXPECT_EQ(w.rec->hmet_repaired_count, 1);
  }
  {
    weather_run w;
    w.weather(samson_header + samson(95, 6, 1, 7, "12.5", "4.0") + samson(95, 6, 1, 8) +
                  samson(95, 6, 1, 9) + samson(95, 6, 1, 10, "20.0", "99.0"),
              true);
    // The next day's hour 7 and 8 are missing in both spellings.
    std::string more;
    for (int h = 11; h <= 24; ++h) more += samson(95, 6, 1, h);
    for (int h = 1; h <= 6; ++h) more += samson(95, 6, 2, h);
    more += samson(95, 6, 2, 7, "999.9") + samson(95, 6, 2, 8, "9999.");
    std::ofstream(w.dir.file("w.sam"), std::ios::app) << more;
    w.set_up();
    ASSERT_FALSE(status.fatal);
    read_hmet_data(w.r());
    read_hmet_data(w.r());
    read_hmet_data(w.r());
    read_hmet_data(w.r());  // hour 10: wind missing
    EXPECT_DOUBLE_EQ(w.rec->hmet_wind_speed, 3.5);
    for (int k = 0; k < 21; ++k) read_hmet_data(w.r());
    EXPECT_EQ(w.rec->hmet_begin_hour, 7);
    EXPECT_DOUBLE_EQ(w.rec->hmet_air_temperature, 12.5);
    read_hmet_data(w.r());
    EXPECT_DOUBLE_EQ(w.rec->hmet_air_temperature, 20.0);
    EXPECT_EQ(w.rec->hmet_repaired_count, 3);
  }
}

TEST(HourlyWeather, RefusedFilesNameTheirLine) {
  struct refusal {
    std::string text;
    bool samson;
    const char* message;
  };
  const std::string ten = "2003 6 1 2 29.92 50 5 10 32 100.0\n";
  const std::vector<refusal> cases = {
      {kal(2003, 6, 1, 0) + kal(2003, 6, 1, 1) + ten, false,
       "Error: Problem encountered in hmet_KAL file, line 3, near parameter 11\n"},
      {kal(2003, 6, 1, 0) + kal(2003, 6, 1, 2), false, "line 2: the record of 2003/6/1 hour 2 is not one hour"},
      {kal(2003, 6, 1, 24), false, "line 1: hour 24; KAL hours run from 0 to 23"},
      {samson_header + samson(95, 6, 1, 1) + samson(95, 6, 1, 2).substr(0, 70) + "\n", true,
       "line 4 holds 70 characters"},
      {samson_header + samson(95, 6, 1, 25), true, "line 3: hour 25; SAMSON hours run from 1 to 24"},
      {samson_header + samson(95, 6, 1, 1, "abc"), true, "line 3: the temperature in columns 56-60 is not a number"},
  };
  for (const refusal& c : cases) {
    weather_run w;
    w.weather(c.text, c.samson);
    const std::string out = console_of([&] { setup_event_input(w.r()); });
    EXPECT_TRUE(status.fatal) << c.message;
    EXPECT_EQ(status.code, 4000) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    reset_status();
  }
  weather_run w;
  w.weather(kal_hours(3));
  w.gage_file("a b\nstation 300 gage 300\nyr mo dy hr temp\n");
  const std::string out = console_of([&] { setup_event_input(w.r()); });
  EXPECT_TRUE(status.fatal);
  EXPECT_NE(out.find("the same\nelevation (300 m)"), std::string::npos) << out;
  reset_status();
}

TEST(HourlyWeather, OrographicTemperaturesFromALapseRateAndFromAGage) {
  {
    weather_run w;
    w.weather(kal_hours(30, 41));  // 5 C
    w.rec->orogvar_hmet = 1;
    w.rec->hmet_elev_gage_flag = 1;
    w.rec->project_options.hmet_elev_gage = 100.0;
    w.rec->cell_elevation[1] = 1100.0;
    w.rec->cell_elevation[2] = 100.0;
    const std::string warn = console_of([&] { set_orographic_hmet_params(w.r()); });
    EXPECT_NE(warn.find("Warning: OROGVAR_HMET without HMET_LAPSE_RATE"), std::string::npos);
    w.set_up();
    ASSERT_FALSE(status.fatal);
    read_hmet_data(w.r());
    EXPECT_NEAR(w.rec->cell_air_temperature[1], 10.0, 1e-12);
    EXPECT_NEAR(w.rec->cell_air_temperature[2], 5.0, 1e-12);
    // The history keeps exactly the last 24 hours.
    for (int k = 0; k < 24; ++k) read_hmet_data(w.r());
    const double* h = w.rec->hmet_temperature_history[1];
    for (int k = 1; k <= 24; ++k) EXPECT_NEAR(h[k], 5.0, 1e-12);
  }
  {
    weather_run w;
    w.weather(kal(2003, 6, 1, 0, 29.92, 50, 5, 10, 41) + kal(2003, 6, 1, 1, 29.92, 50, 5, 10, 41) +
              kal(2003, 6, 1, 2, 29.92, 50, 5, 10, 41));
    w.gage_file("a b\nstation 200 gage 1200\nyr mo dy hr temp\n2003 6 1 0 -2.0\n2003 6 1 1 -999\n");
    w.rec->cell_elevation[1] = 700.0;
    w.rec->cell_elevation[2] = 200.0;
    w.set_up();
    ASSERT_FALSE(status.fatal);
    read_hmet_data(w.r());
    EXPECT_NEAR(w.rec->cell_air_temperature[1], 1.5, 1e-12);
    EXPECT_NEAR(w.rec->cell_air_temperature[2], 5.0, 1e-12);
    // A missing gage value keeps the last good one.
    const std::string out = console_of([&] { read_hmet_data(w.r()); });
    EXPECT_NE(out.find("Have an Issue with the Orographic Temperature!!!"), std::string::npos);
    EXPECT_NEAR(w.rec->cell_air_temperature[1], 1.5, 1e-12);
    EXPECT_EQ(w.rec->hmet_repaired_count, 1);
    EXPECT_DOUBLE_EQ(w.rec->hmet_temperature_history[2][1], -2.0);
    EXPECT_DOUBLE_EQ(w.rec->hmet_temperature_history[2][2], -2.0);
    // A gage file that ends before the weather data is refused.
    const std::string end = console_of([&] { EXPECT_EQ(read_hmet_data(w.r()), -1); });
    EXPECT_TRUE(status.fatal);
    EXPECT_NE(end.find("holds no temperature for\n2003/6/1 hour 2"), std::string::npos) << end;
    reset_status();
  }
}

TEST(FrozenGround, OneStepCases) {
  struct step_case {
    double cfgi, t, snow_cm;
    bool no_infiltrate;
    double expected;
  };
  const step_case cases[] = {
      {0.0, -10.0, 0.0, false, 10.0},
      {20.0, 5.0, 0.0, false, 0.99875 * 20.0 - 5.0},
      {0.0, -10.0, 10.0, false, 10.0 * std::exp(-0.4 * 0.08 * 10.0)},
      {3.0, 5.0, 10.0, true, 86.0},
      {1.0, 5.0, 0.0, false, 0.0},
  };
  for (const step_case& c : cases)
    EXPECT_NEAR(frozen_ground_index_step(c.cfgi, c.t, c.snow_cm, c.no_infiltrate), c.expected,
                1e-12)
        << c.cfgi << " " << c.t;
  EXPECT_NEAR(frozen_ground_index_step(0.0, -10.0, 10.0, false), 7.2615, 1e-4);
}

TEST(FrozenGround, TenDaysBelowFreezingFollowTheGeometricSeries) {
  weather_run w;
  w.weather(kal_hours(240, 14));  // -10 C
  w.rec->chan_lake_flag = 1;
  w.rec->lake_mask.alloc(2);
  w.rec->lake_mask[2] = 1;  // a lake cell keeps its index
  w.rec->cfgi[2] = 3.0;
  w.set_up(3600.0);
  ASSERT_FALSE(status.fatal);
  std::vector<double> index;
  console_of([&] {
    while (w.rec->run_flag) {
      clock_step(w.r());
      hmet_step(w.r());
      index.push_back(w.rec->cfgi[1]);
    }
  });
  ASSERT_GE(index.size(), 240u);
  const double A = 0.99875;
  const double c24 = index[23];
  for (int n = 1; n < 216; ++n) {
    const double an = std::pow(A, n);
    const double expected = an * c24 + 10.0 * (1.0 - an) / (1.0 - A);
    EXPECT_NEAR(index[23 + n], expected, 1e-9 * expected) << n;
  }
  EXPECT_DOUBLE_EQ(w.rec->cfgi[2], 3.0);
}

TEST(HourlyWeatherStep, StartDateTakesTheRecordOfTheStartTime) {
  weather_run w;
  w.weather(kal_hours(60));
  w.set_up();
  ASSERT_FALSE(status.fatal);
  // The clock of a run whose START_DATE is 48 hours after the first record.
  w.rec->start_date_given = 1;
  w.rec->julian_time = to_julian_date(2003, 6, 3, 0, 0, 0.0);
  w.rec->hmet_next_time = w.rec->julian_time;
  console_of([&] { hmet_step(w.r()); });
  EXPECT_EQ(w.rec->hmet_records_delivered, 49);
  EXPECT_EQ(w.rec->hmet_begin_day, 3);
  EXPECT_EQ(w.rec->hmet_begin_hour, 0);
}

// Clock steps of 1.5 and 2 hours read on to the record of their own clock
// hour, so that 48 hourly records end the run 48 hours after the first, as
// with hourly steps.
TEST(HourlyWeatherStep, StepsLongerThanTheHourTakeTheRecordOfTheirClockHour) {
  struct step_case {
    bool samson_format;
    double dt;
  };
  for (const step_case c : {step_case{false, 5400.0}, step_case{false, 7200.0},
                            step_case{true, 5400.0}, step_case{true, 7200.0}}) {
    SCOPED_TRACE(std::string(c.samson_format ? "SAMSON " : "KAL ") + std::to_string(c.dt));
    weather_run w;
    std::string text = samson_header;
    for (int k = 1; k <= 48; ++k) text += samson(3, 6, 1 + (k - 1) / 24, (k - 1) % 24 + 1);
    w.weather(c.samson_format ? text : kal_hours(48), c.samson_format);
    w.set_up(c.dt);
    ASSERT_FALSE(status.fatal);
    const double first = w.rec->julian_time;
    int steps = 0;
    console_of([&] {
      while (w.rec->run_flag && !status.fatal && steps < 1000) {
        clock_step(w.r());
        hmet_step(w.r());
        ++steps;
        if (!w.rec->run_flag) break;
        const double clock_hour =
            first + std::floor((w.rec->julian_time - first) * 24.0 + 1e-6) / 24.0;
        const double record = to_julian_date(w.rec->hmet_begin_year, w.rec->hmet_begin_month,
                                             w.rec->hmet_begin_day, w.rec->hmet_begin_hour, 0, 0.0);
        EXPECT_NEAR((record - clock_hour) * 24.0, 0.0, 1e-6) << "step " << steps;
      }
    });
    EXPECT_FALSE(status.fatal);
    EXPECT_EQ(w.rec->hmet_records_delivered, 48);
    EXPECT_NEAR((w.rec->julian_time - first) * 24.0, 48.0, 1e-6);
  }
}

// A channel lake under steady weather evaporates the same volume every
// hour: by any clock time a run of 1.5 or 2 hour steps has evaporated as
// many hours as the hourly run (one hour for each record read).
TEST(HourlyWeatherStep, LakeEvaporatesEveryHourOfALongStep) {
  const auto evaporated_by = [](double dt, double hours) {
    weather_run w;
    w.weather(kal_hours(48));
    w.set_up(dt);
    w.rec->chan_lake_flag = 1;
    w.rec->num_lakes = 1;
    for (owning_array<double>* a : {&w.rec->lake_volume, &w.rec->lake_volume_prev,
                                    &w.rec->lake_evap, &w.rec->lake_area})
      EXPECT_TRUE(a->alloc(1));
    w.rec->lake_volume[1] = 1e9;
    w.rec->lake_area[1] = 1e6;
    const double first = w.rec->julian_time;
    console_of([&] {
      while (w.rec->run_flag && !status.fatal &&
             w.rec->julian_time < first + hours / 24.0 - 1e-9) {
        clock_step(w.r());
        hmet_step(w.r());
      }
    });
    EXPECT_FALSE(status.fatal);
    return w.rec->vol_lake_evap;
  };
  const double hourly = evaporated_by(3600.0, 24.0);
  EXPECT_GT(hourly, 0.0);
  for (const double dt : {5400.0, 7200.0}) {
    SCOPED_TRACE(dt);
    EXPECT_NEAR(evaporated_by(dt, 24.0), hourly, 1e-9 * hourly);
  }
}

TEST(HourlyWeatherStep, DataEndingInTheLastEventsRainLetTheEventFinish) {
  weather_run w;
  w.weather(kal_hours(3));
  w.set_up();
  w.rec->in_event = 1;
  w.rec->num_events = w.rec->event_num = 1;
  const std::string out = console_of([&] { w.run(200); });
  EXPECT_EQ(w.rec->hmet_next_time, -10.0);
  EXPECT_EQ(w.rec->run_flag, 1);
  EXPECT_EQ(out.find("End of meteorology data reached"), std::string::npos);
}

TEST(HourlyWeatherStep, EvaporationOutputHasOneLineAnHour) {
  weather_run w;
  w.weather(kal_hours(5, 14));
  w.rec->infil_layers_flag = 1;
  w.rec->super_quiet = 0;
  const std::string path = w.dir.file("evap_out");
  std::string name = path;
  ASSERT_TRUE(file_open("w", w.rec->evap_out_file, name));
  w.set_up();
  const std::string out = console_of([&] { w.run(); });
  file_close(w.rec->evap_out_file);
  EXPECT_EQ(test_support::count_occurrences(out, " PET cm/h "), 5) << out;
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "2003/6/1   0:00     0.000000     0.000000     0.000000     0.000000     0.000000"
            "     0.000000   -10.000000  999.990000     999.990000");
  // The frozen-ground mean is taken before the hour's update.
  EXPECT_EQ(lines[1].substr(80, 13), "     0.416667") << lines[1];

  weather_run quiet;
  quiet.weather(kal_hours(5));
  quiet.rec->infil_layers_flag = 1;
  quiet.rec->super_quiet = 1;
  quiet.set_up();
  EXPECT_EQ(console_of([&] { quiet.run(); }).find("PET cm/h"), std::string::npos);
}

}  // namespace

namespace {

// A long-term project on a 3 x 3 grid with redistribution infiltration, one
// small rain event and the hourly weather file w.kal (or the given card).
void write_long_term_project(const temp_folder& dir, const std::string& weather_card,
                             const std::string& rain_hour) {
  const std::string head = "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n";
  const auto grid = [&head](const char* v) {
    std::string s = head;
    for (int r = 0; r < 3; ++r) s += std::string(v) + " " + v + " " + v + "\n";
    return s;
  };
  using test_support::write_file;
  write_file(dir.file("m.msk"), grid("1"));
  write_file(dir.file("m.ele"), head + "10 10 10\n9 9 9\n8 7 8\n");
  const char* maps[][2] = {{"c", "0.1"},     {"cap", "5"},     {"por", "0.45"}, {"moist", "0.3"},
                           {"pidx", "0.3"}, {"res", "0.05"}, {"alb", "0.2"}};
  for (const auto& m : maps) write_file(dir.file(std::string(m[0]) + ".map"), grid(m[1]));
  write_file(dir.file("rain.gag"), "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 45 45\nGAGES 2003 6 " +
                                       rain_hour + " 0 0.0\nGAGES 2003 6 " + rain_hour +
                                       " 30 1.0\n");
  write_file(dir.file("run.prj"),
             "TORVAPROJECT\nWATERSHED_MASK m.msk\nELEVATION m.ele\nSUMMARY run.sum\n"
             "OUTLET_HYDRO run.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nTOT_TIME 6000\nTIMESTEP 60\n"
             "OUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 60\nMAP_FREQ 600\nMANNING_N 0.1\n"
             "LONG_TERM\n" + weather_card + "\nET_CALC_DEARDORFF\nLATITUDE 40\nLONGITUDE 100\n"
             "GMT -6\nPRECIP_FILE rain.gag\nINF_REDIST\nCONDUCTIVITY c.map\nCAPILLARY cap.map\n"
             "POROSITY por.map\nMOISTURE moist.map\nPORE_INDEX pidx.map\nRESIDUAL_SAT res.map\n"
             "SOIL_MOIST_DEPTH 100\nALBEDO alb.map\n");
}

struct project_result {
  int status = -1;
  std::string console;
};

// The torva program on the folder's run.prj: its exit status and console.
project_result run_in(const temp_folder& dir) {
  const test_support::program_result p =
      test_support::run_command("cd '" + dir.path() + "' && OMP_NUM_THREADS=1 '" TORVA_EXE "' run.prj");
  return {p.exit_status, p.output};
}

TEST(LongTermProject, RunsFromItsFirstWeatherRecordAndWritesTheEvaporationOutput) {
  temp_folder dir;
  test_support::write_file(dir.file("w.kal"), kal_hours(48, 50));
  write_long_term_project(dir, "HMET_KAL w.kal", "1 3");
  const project_result r = run_in(dir);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("End of hmet_KAL file encountered after 48 lines\n"), std::string::npos);
  // The first hourly line is the first record's hour.
  const std::size_t first = r.console.find(" PET cm/h ");
  ASSERT_NE(first, std::string::npos) << r.console;
  EXPECT_EQ(r.console.substr(r.console.rfind('\n', first) + 1, 14), "2003/6/1  0:00");
  const std::string evap = test_support::read_file(dir.file("evap_out"));
  EXPECT_EQ(evap.substr(0, evap.find('\n')),
            "yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      avgbottomfav  "
            "CFGI         temp(C)   avg_theta_L1  avg_theta_L2");
  // One line an hour up to the end of the event at 3:30, at 10 C.
  EXPECT_EQ(test_support::count_occurrences(evap, "\n2003/6/1 "), 4) << evap;
  EXPECT_NE(evap.find("\n2003/6/1   3:00     0.300000"), std::string::npos) << evap;
  EXPECT_NE(evap.find("    10.000000  "), std::string::npos) << evap;
}

TEST(LongTermProject, KalLinesUnderAnotherFormatCardAreRefused) {
  const std::pair<const char*, const char*> cards[] = {
      {"HMET_SURFAWAYS", "hmet_NCDC file"}, {"HMET_ASCII", "Problem encountered in hmet_ASCII"}};
  for (const auto& c : cards) {
    temp_folder dir;
    test_support::write_file(dir.file("w.kal"), kal_hours(48));
    write_long_term_project(dir, std::string(c.first) + " w.kal", "1 3");
    const project_result r = run_in(dir);
    EXPECT_NE(r.status, 0) << c.first;
    EXPECT_NE(r.console.find(c.second), std::string::npos) << r.console;
    EXPECT_NE(test_support::read_file(dir.file("run.sum")).find(c.second), std::string::npos)
        << c.first;
  }
}

}  // namespace
