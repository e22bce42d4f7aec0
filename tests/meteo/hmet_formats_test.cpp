// Hourly weather from Surface Airways element records and from gridded ASCII
// series: the scans, the hourly records with their units and dates, and the
// refusals of files the readers cannot use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "meteo/rain_fixture.h"

namespace {

using rain_test::console_of;
using rain_test::make_grid_record;
using rain_test::reset_status;
using test_support::temp_folder;

// ----- Surface Airways

// One element line: 24 values v(h) (or `count` of them), the sign character
// in the fifth place of each group.
std::string airways(const char* type, int year, int month, int day, const std::vector<int>& v) {
  char head[64];
  std::snprintf(head, sizeof head, "72530399999%-4s  %04d%02d00%02d%03d", type, year, month, day,
                static_cast<int>(v.size()));
  std::string line = head;
  for (std::size_t k = 0; k < v.size(); ++k) {
    char group[40];
    const int a = v[k] < 0 ? -v[k] : v[k];
    std::snprintf(group, sizeof group, "%02d00%c%05d  ", static_cast<int>(k),
                  v[k] < 0 ? '-' : ' ', a);
    line += group;
  }
  return line;
}

std::vector<int> hours(int value) { return std::vector<int>(24, value); }

// A day of the seven elements; the temperature of hour h is t0 + h.
std::string airways_day(int year, int month, int day, int t0, bool humidity = true) {
  std::vector<int> t(24);
  for (int h = 0; h < 24; ++h) t[static_cast<std::size_t>(h)] = t0 + h;
  std::string s;
  s += airways("DRAD", year, month, day, hours(1000)) + "\n";
  s += airways("GRAD", year, month, day, hours(2000)) + "\n";
  s += airways("PRES", year, month, day, hours(29920)) + "\n";
  if (humidity) s += airways("RHUM", year, month, day, hours(65)) + "\n";
  s += airways("TMPD", year, month, day, t) + "\n";
  s += airways("TSKC", year, month, day, hours(305)) + "\n";
  s += airways("WIND", year, month, day, hours(27010)) + "\n";
  return s;
}

struct weather_file {
  temp_folder dir;
  test_support::record_ptr rec = make_grid_record(1, 2, 30.0, 0.0, 30.0);
  weather_file() {
    rec->long_term = 1;
    rec->quiet = 1;
    reset_status();
  }
  void open(const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    test_support::write_file(path, text);
    std::string p = path;
    ASSERT_TRUE(file_open("r", rec->hmet_file, p));
  }
  // The scan of the event input set-up; its console.
  std::string scan() {
    return console_of([&] { setup_event_input(rec.get()); });
  }
};

TEST(SurfaceAirways, TwoDaysDeliverFortyEightHoursInOrder) {
  weather_file w;
  w.rec->hmet_surfaways_flag = 1;
  w.open("w.ncdc", airways_day(2004, 2, 28, 50) + airways_day(2004, 2, 29, -12));
  const std::string out = w.scan();
  ASSERT_FALSE(status.fatal) << out;
  EXPECT_NE(out.find("DRAD GRAD PRES RHUM TMPD TSKC WIND\n 2  2  2  2  2  2  2\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(w.rec->hmet_record_count, 48);
  EXPECT_EQ(w.rec->hmet_end_day, 29);
  double prev = -1.0;
  for (int k = 1; k <= 48; ++k) {
    ASSERT_EQ(read_hmet_data(w.rec.get()), 0) << k;
    const double t = to_julian_date(w.rec->hmet_begin_year, w.rec->hmet_begin_month,
                                    w.rec->hmet_begin_day, w.rec->hmet_begin_hour, 0, 0.0);
    if (k > 1) {
      EXPECT_NEAR((t - prev) * 24.0, 1.0, 1e-6) << k;
    }
    prev = t;
    if (k == 1) {
      EXPECT_EQ(w.rec->hmet_begin_day, 28);
      EXPECT_EQ(w.rec->hmet_begin_hour, 0);
      EXPECT_NEAR(w.rec->hmet_air_temperature, 10.0, 1e-12);
      EXPECT_NEAR(w.rec->hmet_pressure, 1013.25, 1e-9);
      EXPECT_NEAR(w.rec->hmet_wind_speed, 5.14444, 1e-12);
      EXPECT_DOUBLE_EQ(w.rec->hmet_cloud_cover, 5.0);
      EXPECT_DOUBLE_EQ(w.rec->hmet_relative_humidity, 65.0);
      EXPECT_DOUBLE_EQ(w.rec->hmet_direct_radiation, 100.0);
      EXPECT_DOUBLE_EQ(w.rec->hmet_global_radiation, 200.0);
    }
    if (k == 25) {
      EXPECT_EQ(w.rec->hmet_begin_day, 29);
      EXPECT_EQ(w.rec->hmet_begin_hour, 0);
      EXPECT_NEAR(w.rec->hmet_air_temperature, (-12.0 - 32.0) * 5.0 / 9.0, 1e-12);
    }
  }
  EXPECT_EQ(w.rec->hmet_begin_hour, 23);
  EXPECT_NEAR(w.rec->hmet_air_temperature, (11.0 - 32.0) * 5.0 / 9.0, 1e-12);
  EXPECT_EQ(read_hmet_data(w.rec.get()), -1);
  EXPECT_FALSE(status.fatal);
}

TEST(SurfaceAirways, MissingValuesAreFilledFromEarlierHours) {
  weather_file w;
  w.rec->hmet_surfaways_flag = 1;
  std::string day2 = airways_day(2004, 3, 2, 40);
  std::vector<int> t = hours(99999);
  const std::size_t at = day2.find("72530399999TMPD");
  const std::size_t end = day2.find('\n', at);
  day2.replace(at, end - at, airways("TMPD", 2004, 3, 2, t));
  w.open("w.ncdc", airways_day(2004, 3, 1, 50) + day2);
  ASSERT_FALSE(w.scan().empty());
  ASSERT_FALSE(status.fatal);
  for (int k = 1; k <= 26; ++k) ASSERT_EQ(read_hmet_data(w.rec.get()), 0);
  // Hour 1 of day 2 takes hour 1 of day 1 (51 F).
  EXPECT_NEAR(w.rec->hmet_air_temperature, (51.0 - 32.0) * 5.0 / 9.0, 1e-12);
  EXPECT_EQ(w.rec->hmet_repaired_count, 24);  // every missing value of the line
}

TEST(SurfaceAirways, RefusedFiles) {
  const std::string good = airways_day(2004, 2, 28, 50);
  std::string long_line = good.substr(0, good.find('\n'));
  std::string ok_line = long_line;
  long_line.resize(790, ' ');
  ok_line.resize(789, ' ');
  const std::string rest = good.substr(good.find('\n') + 1);
  std::vector<int> many = hours(50);
  many.push_back(50);
  std::string short_groups = airways("TMPD", 2004, 2, 28, hours(50));
  short_groups.resize(short_groups.size() - 20);
  std::string bad_value = airways("TMPD", 2004, 2, 28, hours(50));
  bad_value.replace(31 + 12 * 3 + 5 - 1, 5, "  x12");
  struct refusal {
    const char* name;
    std::string text;
    const char* says;  // empty: accepted
  };
  const auto with_tmpd = [&](const std::string& line) {
    std::string s = good;
    const std::size_t at = s.find("72530399999TMPD");
    s.replace(at, s.find('\n', at) - at, line);
    return s;
  };
  const refusal cases[] = {
      {"one humidity line fewer", good + airways_day(2004, 2, 29, 50, false),
       "There appears to be a different number of \n"
       "days of rel. humidity data than temperature data.  Rel. hum.\n"
       "data is required for each day.  Examine the file and supply\n"
       "the missing data.  Program terminating\n"},
      {"790 characters", long_line + "\n" + rest, "Line too long in hmet_NCDC input file."},
      {"789 characters", ok_line + "\n" + rest, ""},
      {"25 values", with_tmpd(airways("TMPD", 2004, 2, 28, many)), "more than 24 values"},
      {"short of its groups", with_tmpd(short_groups), "shorter than its value groups"},
      {"value not a number", with_tmpd(bad_value), "is not a number"},
      {"a day skipped", good + airways_day(2004, 3, 2, 50), "is not one hour"},
  };
  for (const refusal& c : cases) {
    weather_file w;
    w.rec->hmet_surfaways_flag = 1;
    w.open("w.ncdc", c.text);
    const std::string out = w.scan();
    if (c.says[0] == '\0') {
      EXPECT_FALSE(status.fatal) << c.name << out;
      continue;
    }
    EXPECT_TRUE(status.fatal) << c.name;
    EXPECT_EQ(status.code, 4000) << c.name;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << ": " << out;
    reset_status();
  }
}

// ----- gridded ASCII

// A weather grid of 2 x 2 cells of 30 m from (0, 0), values row by row from the north.
std::string weather_grid(const std::string& values, double x0 = 0.0) {
  return "ncols 2\nnrows 2\nxllcorner " + std::to_string(x0) +
         "\nyllcorner 0\ncellsize 30\nNODATA_value -9999\n" + values + "\n";
}

struct gridded_run : weather_file {
  std::string stem;
  gridded_run() {
    rec = make_grid_record(2, 2, 30.0, 0.0, 60.0);
    rec->long_term = 1;
    rec->quiet = 1;
    rec->hmet_ascii_flag = 1;
    stem = dir.file("hmet2008050100");
  }
  void grids(bool wind = true, bool temperature = true, const std::string& temps = "50 68 32 -4",
             double x0 = 0.0) {
    const std::pair<const char*, std::string> g[] = {
        {"_Clod.asc", "5 5 5 5"},     {"_Prcp.asc", "0 0 0 0"},
        {"_Pres.asc", "29.92 29.92 29.92 29.92"},
        {"_RlHm.asc", "60 61 62 63"}, {"_Temp.asc", temps},
        {"_Drad.asc", "100 110 120 130"}, {"_Grad.asc", "900 900 900 900"},
        {"_WndS.asc", "2 2 2 2"}};
    for (const auto& k : g) {
      if (!wind && std::string(k.first) == "_WndS.asc") continue;
      if (!temperature && std::string(k.first) == "_Temp.asc") continue;
      test_support::write_file(stem + k.first, weather_grid(k.second, x0));
    }
    open("w.lst", stem + "\n");
  }
  std::string first_hour() {
    std::string out = scan();
    if (status.fatal) return out;
    return out + console_of([&] { result = read_hmet_data(rec.get()); });
  }
  int result = 0;
};

TEST(GriddedWeather, EntryGivesTheHourAndEveryCellItsValues) {
  gridded_run g;
  g.grids();
  const std::string out = g.first_hour();
  ASSERT_FALSE(status.fatal) << out;
  EXPECT_EQ(g.result, 1);
  EXPECT_EQ(g.rec->hmet_begin_year, 2008);
  EXPECT_EQ(g.rec->hmet_begin_month, 5);
  EXPECT_EQ(g.rec->hmet_begin_day, 1);
  EXPECT_EQ(g.rec->hmet_begin_hour, 0);
  EXPECT_NE(out.find("Filling Temperature Array\n"), std::string::npos) << out;
  const double t[5] = {0, 10.0, 20.0, 0.0, -20.0};
  for (int c = 1; c <= 4; ++c) {
    EXPECT_NEAR(g.rec->cell_air_temperature.data[c], t[c], 1e-12) << c;
    EXPECT_NEAR(g.rec->cell_pressure.data[c], 1013.25, 1e-9);
    EXPECT_DOUBLE_EQ(g.rec->cell_cloud_cover.data[c], 0.5);
    EXPECT_DOUBLE_EQ(g.rec->cell_wind_speed.data[c], 2.0);
    EXPECT_DOUBLE_EQ(g.rec->cell_relative_humidity.data[c], 59.0 + c);
    // The radiation input is the direct radiation.
    EXPECT_DOUBLE_EQ(g.rec->cell_global_radiation.data[c], 90.0 + 10.0 * c);
  }
  EXPECT_NEAR(g.rec->hmet_air_temperature, 2.5, 1e-12);
  EXPECT_EQ(out.find("ERROR!! in the conversion"), std::string::npos) << out;
}

TEST(GriddedWeather, MissingWindGivesThreeMetresPerSecond) {
  gridded_run g;
  g.grids(false);
  const std::string out = g.first_hour();
  ASSERT_FALSE(status.fatal) << out;
  EXPECT_NE(out.find("NO WIND VALUE READ, using 3.000000 \n"), std::string::npos) << out;
  for (int c = 1; c <= 4; ++c) EXPECT_DOUBLE_EQ(g.rec->cell_wind_speed.data[c], 3.0);
}

TEST(GriddedWeather, CellsWestOfTheGridAndFarPoints) {
  // The weather grid starts 45 m east of the model grid: the western model
  // cells (centre x 15) map to column 0, whose point lies 30 m away; cells
  // of a grid that starts 100 m east lie more than 1.3 cells from theirs.
  gridded_run near;
  near.grids(true, true, "50 50 50 50", 45.0);
  std::string out = near.first_hour();
  ASSERT_FALSE(status.fatal) << out;
  EXPECT_DOUBLE_EQ(near.rec->cell_air_temperature.data[1], 10.0);
  EXPECT_EQ(out.find("ERROR!! in the conversion of X"), std::string::npos) << out;
  gridded_run far;
  far.grids(true, true, "50 50 50 50", 100.0);
  out = far.first_hour();
  ASSERT_FALSE(status.fatal) << out;
  EXPECT_NE(out.find("\nERROR!! in the conversion of X coordinates in the ASCII HMET"),
            std::string::npos)
      << out;
}

TEST(GriddedWeather, RefusedHours) {
  struct refusal {
    const char* name;
    bool temperature;
    std::string temps;
    const char* says;
  };
  const refusal cases[] = {
      {"temperature grid missing", false, "", "Temperature grid"},
      {"missing value under a cell", true, "50 -9999 50 50", "has no value (-9999)"},
      {"short grid", true, "50 50 50", "fewer readable values"},
  };
  for (const refusal& c : cases) {
    gridded_run g;
    g.grids(true, c.temperature, c.temps);
    const std::string out = g.first_hour();
    EXPECT_TRUE(status.fatal) << c.name;
    EXPECT_EQ(status.code, 4000) << c.name;
    EXPECT_EQ(g.result, -1) << c.name;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << ": " << out;
    EXPECT_NE(out.find("2008/5/1 hour 0"), std::string::npos) << c.name << ": " << out;
    reset_status();
  }
}

}  // namespace
