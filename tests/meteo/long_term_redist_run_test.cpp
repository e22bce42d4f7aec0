// Long-term runs of two rain events on redistribution soil. When the hourly
// weather ends in the dry spell between the events the run stops there,
// cleanly, and its water balances close as they do when the weather lasts:
// the soil column takes in what infiltrates only at its evapotranspiration
// step, and what soaked in since is in the soil's final storage; what drained
// below the column since the first event's books has left the soil.
// Evapotranspiration goes on hour by hour whether or not the time step
// divides the hour, and a step longer than the hour takes the weather of its
// own clock hour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::value_after;

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

std::string grid(const char* value) {
  std::string s = "north: 200\nsouth: 0\neast: 200\nwest: 0\nrows: 10\ncols: 10\n";
  for (int r = 1; r <= 10; ++r)
    for (int c = 1; c <= 10; ++c) s += std::string(value) + (c < 10 ? " " : "\n");
  return s;
}

struct run_output {
  int exit_status = -1;
  std::string console, summary, evaporation;
};

// The soil of the grid: conductivity (cm/h) and initial moisture.
struct soil_maps {
  const char* conductivity;
  const char* moisture;
};
// Much of the first event's rain ponds and soaks in for hours.
constexpr soil_maps slow_soil = {"0.05", "0.1"};

// Runs the two events with `weather_hours` of weather and clock steps of
// `timestep` seconds in dir.
run_output run_two_events(const temp_folder& dir, int weather_hours, int timestep,
                          const soil_maps& soil = slow_soil,
                          const std::string& rain_cards = "PRECIP_FILE rain.gag\n") {
  write_file(dir.file("m.msk"), grid("1"));
  std::string ele = "north: 200\nsouth: 0\neast: 200\nwest: 0\nrows: 10\ncols: 10\n";
  for (int r = 1; r <= 10; ++r)
    for (int col = 1; col <= 10; ++col) {
      char v[32];
      std::snprintf(v, sizeof v, "%.2f", 100.0 - 0.2 * r - 0.05 * std::abs(col - 5));
      ele += std::string(v) + (col < 10 ? " " : "\n");
    }
  write_file(dir.file("m.ele"), ele);
  const char* maps[][2] = {{"k", soil.conductivity}, {"cap", "5"},      {"por", "0.45"},
                           {"moist", soil.moisture},  {"pidx", "0.3"}, {"res", "0.05"},
                           {"alb", "0.2"}};
  for (const auto& m : maps) write_file(dir.file(std::string(m[0]) + ".map"), grid(m[1]));
  write_file(dir.file("w.kal"), test_support::june_weather_kal(weather_hours));
  write_file(dir.file("rain.gag"),
             test_support::two_rain_events("100 100", {"2020 6 1 3 0", "2020 6 1 5 0", 10.0},
                                          {"2020 6 1 20 0", "2020 6 1 21 0", 30.0}));
  write_file(dir.file("run.prj"),
             "TORVAPROJECT\nWATERSHED_MASK m.msk\nELEVATION m.ele\nSUMMARY run.sum\n"
             "OUTLET_HYDRO run.otl\nGRIDSIZE 20\nROWS 10\nCOLS 10\nSTART_DATE 2020 6 1\n"
             "START_TIME 0 0\nTOT_TIME 4000\nTIMESTEP " + std::to_string(timestep) +
             "\nOUTROW 10\nOUTCOL 5\nOUTSLOPE 0.01\nHYD_FREQ 60\nMAP_FREQ 1440\nMANNING_N 0.1\n" +
             rain_cards + "INF_REDIST\nCONDUCTIVITY k.map\nCAPILLARY cap.map\n"
             "POROSITY por.map\nMOISTURE moist.map\nLONG_TERM\nHMET_KAL w.kal\nET_CALC_DEARDORFF\n"
             "LATITUDE 40\nLONGITUDE 100\nGMT -6\nALBEDO alb.map\nPORE_INDEX pidx.map\n"
             "RESIDUAL_SAT res.map\nSOIL_MOIST_DEPTH 1\n");
  const test_support::program_result run = test_support::run_torva(dir.path(), "run.prj");
  run_output out;
  out.exit_status = run.exit_status;
  out.console = run.output;
  if (run.exit_status == 0) {
    out.summary = read_file(dir.file("run.sum"));
    out.evaporation = read_file(dir.file("evap_out"));
  }
  return out;
}

void expect_balances_close(const std::string& summary) {
  for (const char* label : {"Simple soil moisture mass balance =", "Overall mass balance error =",
                            "Mass balance error of surface components ="})
    EXPECT_LT(std::fabs(value_after(summary, label)), 1e-6) << label << "\n" << summary;
}

TEST(LongTermRedistributionRun, StopInTheDrySpellKeepsTheSoilBalance) {
  struct run_case {
    const char* name;
    int weather_hours, timestep;
    soil_maps soil;
    bool stops;  // the weather ends before the second event
  };
  const run_case cases[] = {
      // Steps of 7 s: the soil's hourly steps fall between clock steps.
      {"ponded water soaking in", 12, 7, slow_soil, true},
      {"weather to the end", 72, 7, slow_soil, false},
      // Moist soil of 0.1 cm/h drains below the column all through the dry spell.
      {"soil draining below", 12, 60, {"0.1", "0.3"}, true},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    const run_output run = run_two_events(dir, c.weather_hours, c.timestep, c.soil);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_EQ(run.console.find("End of meteorology data reached") != std::string::npos, c.stops)
        << run.console;
    EXPECT_GT(value_after(run.summary, "Total amount of infiltration="), 300.0) << run.summary;
    expect_balances_close(run.summary);
  }
}

// Uniform rain in a long-term run is one event from the start date: 10 mm/h
// for 30 minutes on the 40,000 m2 grid is 200 m3, and the run goes on, its
// balances closed, to the end of the weather data.
TEST(LongTermRedistributionRun, UniformRainFallsFromTheStartDate) {
  temp_folder dir;
  const run_output run =
      run_two_events(dir, 12, 60, slow_soil, "PRECIP_UNIF\nRAIN_INTENSITY 10\nRAIN_DURATION 30\n");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_NE(run.console.find("End of meteorology data reached"), std::string::npos) << run.console;
  EXPECT_NEAR(value_after(run.summary, "Total amount of precip="), 200.0, 0.005) << run.summary;
  expect_balances_close(run.summary);
}

// The soil's evaporation over the two days is the same, to the few tenths of
// a percent that the finer steps change in the infiltration, with 60 s steps
// as with 7 s ones, which put the hourly steps between clock steps.
TEST(LongTermRedistributionRun, EvaporationDoesNotDependOnTheStepDividingTheHour) {
  double evaporated[2] = {};
  const int steps[2] = {60, 7};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(steps[k]);
    temp_folder dir;
    const run_output run = run_two_events(dir, 72, steps[k]);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    expect_balances_close(run.summary);
    evaporated[k] = value_after(run.summary, "Total amount of evaporation=");
  }
  EXPECT_GT(evaporated[0], 1000.0);
  EXPECT_NEAR(evaporated[1], evaporated[0], 0.02 * evaporated[0]);
}

// The potential rate (cm/h) of each line of the evaporation output, by the
// line's clock hour counted from the start.
std::map<int, double> potential_by_hour(const std::string& evaporation) {
  std::map<int, double> rates;
  std::istringstream in(evaporation);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    int y = 0, mo = 0, d = 0, h = 0;
    double theta = 0.0, pot = 0.0;
    if (std::sscanf(line.c_str(), "%d/%d/%d %d:00 %lf %lf", &y, &mo, &d, &h, &theta, &pot) == 6)
      rates[(d - 1) * 24 + h] = pot;
  }
  return rates;
}

// Clock steps of 1.5 and 2 hours read the weather on to the record of their
// own clock hour and draw the mean potential rate of the hours they span:
// the 18 hourly records end the run at 18:00 in the dry spell, as with
// shorter steps; each line's potential rate (that of the weather step
// before it) is the mean of the rates the shorter-step run printed for the
// same hours, within 5 % (the lower albedo of water ponded after the rain
// lasts differently with coarse steps); the infiltration and evaporation totals agree with the
// shorter-step run's within 10 % (the coarse steps' own sampling of the rain
// and of the soil). Steps that took one record each ran past the weather
// into the second event's date check.
TEST(LongTermRedistributionRun, StepsLongerThanTheHourKeepPaceWithTheWeather) {
  struct step_case {
    int step, reference;
  };
  for (const step_case c : {step_case{5400, 1800}, step_case{7200, 3600}}) {
    SCOPED_TRACE(c.step);
    temp_folder fine_dir;
    const run_output fine = run_two_events(fine_dir, 18, c.reference);
    ASSERT_EQ(fine.exit_status, 0) << fine.console;
    const std::map<int, double> fine_rates = potential_by_hour(fine.evaporation);
    temp_folder dir;
    const run_output run = run_two_events(dir, 18, c.step);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_EQ(test_support::count_occurrences(run.console, "End of meteorology data reached"), 1)
        << run.console;
    expect_balances_close(run.summary);
    const std::map<int, double> rates = potential_by_hour(run.evaporation);
    ASSERT_GE(rates.size(), 8u) << run.evaporation;
    EXPECT_LE(rates.rbegin()->first, 17) << run.evaporation;  // no step past the weather
    // Line k prints the mean of the hours after line k-2's up to line k-1's
    // hour; the shorter-step run prints the rate of hour h on line h + 1.
    std::vector<int> hours = {-1};
    for (const auto& entry : rates) hours.push_back(entry.first);
    for (std::size_t k = 2; k < hours.size(); ++k) {
      SCOPED_TRACE(hours[k]);
      double sum = 0.0;
      int count = 0;
      for (int h = hours[k - 2] + 2; h <= hours[k - 1] + 1; ++h) {
        ASSERT_EQ(fine_rates.count(h), 1u) << h;
        sum += fine_rates.at(h);
        ++count;
      }
      const double expected = sum / count;
      EXPECT_NEAR(rates.at(hours[k]), expected, 0.05 * expected + 1e-4);
    }
    for (const char* label : {"Total amount of infiltration=", "Total amount of evaporation="}) {
      const double expected = value_after(fine.summary, label);
      EXPECT_NEAR(value_after(run.summary, label), expected, 0.10 * expected) << label;
    }
  }
}

// A step that does not divide the hour takes the records on the hour too:
// timed from the clock, each record came part of a step late and the
// lateness added up (2400 s steps took one every 80 minutes), so the weather
// fell behind and the second event's date check stopped the run.
TEST(LongTermRedistributionRun, StepsThatDoNotDivideTheHourKeepPaceWithTheWeather) {
  temp_folder fine_dir;
  const run_output fine = run_two_events(fine_dir, 18, 1200);
  ASSERT_EQ(fine.exit_status, 0) << fine.console;
  for (const int step : {2400, 1000}) {
    SCOPED_TRACE(step);
    temp_folder dir;
    const run_output run = run_two_events(dir, 18, step);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_EQ(test_support::count_occurrences(run.console, "End of meteorology data reached"), 1)
        << run.console;
    expect_balances_close(run.summary);
    const std::map<int, double> rates = potential_by_hour(run.evaporation);
    ASSERT_FALSE(rates.empty()) << run.evaporation;
    EXPECT_GE(rates.rbegin()->first, 16) << run.evaporation;
    EXPECT_LE(rates.rbegin()->first, 17) << run.evaporation;
    for (const char* label : {"Total amount of infiltration=", "Total amount of evaporation="}) {
      const double expected = value_after(fine.summary, label);
      EXPECT_NEAR(value_after(run.summary, label), expected, 0.10 * expected) << label;
    }
  }
}

// The actual rate that a line of the evaporation output and of the console
// prints is per hour also when a clock step spans more than one: once the
// ponded water is gone the soil meets the demand, so the actual rate is the
// potential rate printed beside it (not 1.5 or 2 times it).
TEST(LongTermRedistributionRun, ActualRateOfStepsLongerThanTheHourIsPerHour) {
  for (const int step : {3600, 5400, 7200}) {
    SCOPED_TRACE(step);
    temp_folder dir;
    const run_output run = run_two_events(dir, 18, step);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    std::istringstream in(run.evaporation);
    std::string line;
    std::getline(in, line);  // header
    int checked = 0;
    while (std::getline(in, line)) {
      int y = 0, mo = 0, d = 0, h = 0;
      double theta = 0.0, pot = 0.0, aet = 0.0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%d/%d/%d %d:00 %lf %lf %lf", &y, &mo, &d, &h, &theta,
                            &pot, &aet),
                7)
          << line;
      if (h < 9) continue;  // the rain and the ponded water after it
      SCOPED_TRACE(line);
      EXPECT_NEAR(aet, pot, 0.02 * pot);
      char console_line[96];
      std::snprintf(console_line, sizeof console_line, "%2d:00 PET cm/h %6.4f AET cm/h %6.4f", h,
                    pot, aet);
      EXPECT_NE(run.console.find(console_line), std::string::npos) << console_line;
      ++checked;
    }
    EXPECT_GE(checked, 4) << run.evaporation;
  }
}

}  // namespace
