// Long-term runs of two rain events on redistribution soil. When the hourly
// weather ends in the dry spell between the events the run stops there,
// cleanly, and its water balances close as they do when the weather lasts:
// the soil column takes in what infiltrates only at its evapotranspiration
// step, and what soaked in since is in the soil's final storage; what drained
// below the column since the first event's books has left the soil.
// Evapotranspiration goes on hour by hour whether or not the time step
// divides the hour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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
  std::string console, summary;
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
  const test_support::program_result run = test_support::run_command(
      "cd '" + dir.path() + "' && OMP_NUM_THREADS=2 '" TORVA_EXE "' run.prj");
  run_output out;
  out.exit_status = run.exit_status;
  out.console = run.output;
  if (run.exit_status == 0) out.summary = read_file(dir.file("run.sum"));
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

}  // namespace
