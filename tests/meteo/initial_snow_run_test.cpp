// A long-term run that starts under a snowpack (a uniform initial depth or a
// map) on warm days: the pack melts, runs off and soaks in, and the run's
// balances count the snow the run started with, so they close to round-off
// whichever melt model is chosen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/program_runner.h"

namespace {

using test_support::value_after;

using test_support::read_file;
using test_support::write_file;

// A 3 x 3 long-term run of two days of hourly weather at `fahrenheit`, with
// 25 mm of precipitation between 2 and 3 h, and the cards `cards` added.
test_support::program_result run_snow_project(const test_support::temp_folder& dir,
                                              const std::string& cards, int fahrenheit) {
  std::string kal;
  for (int h = 0; h < 48; ++h) {
    char line[96];
    std::snprintf(line, sizeof line, "2020 6 %d %d 29.92 50 5 5 %d 0.0 %.1f\n", 1 + h / 24,
                  h % 24, fahrenheit, (h % 24 >= 7 && h % 24 <= 17) ? 250.0 : 0.0);
    kal += line;
  }
  write_file(dir.file("w.kal"), kal);
  write_file(dir.file("rain.gag"),
             "EVENT one\nNRGAG 1\nNRPDS 3\nCOORD 15 15\nGAGES 2020 6 1 2 0 0.0\n"
             "GAGES 2020 6 1 2 30 10.0\nGAGES 2020 6 1 3 0 15.0\n");
  const std::string head = "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n";
  const auto grid = [&head](const std::string& v) {
    std::string s = head;
    for (int r = 0; r < 3; ++r) s += v + " " + v + " " + v + "\n";
    return s;
  };
  write_file(dir.file("m.msk"), grid("1"));
  write_file(dir.file("m.ele"), head + "10.03 10.02 10.03\n10.02 10.01 10.02\n10.01 10.00 10.01\n");
  const char* maps[][2] = {{"c", "0.1"},    {"cap", "5"},    {"por", "0.45"}, {"moist", "0.3"},
                           {"pidx", "0.3"}, {"res", "0.05"}, {"alb", "0.2"},  {"swe", "0.2"}};
  for (const auto& m : maps) write_file(dir.file(std::string(m[0]) + ".map"), grid(m[1]));
  write_file(dir.file("run.prj"),
             std::string("TORVAPROJECT\nWATERSHED_MASK m.msk\nELEVATION m.ele\nSUMMARY run.sum\n"
                         "OUTLET_HYDRO run.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nTOT_TIME 2760\n"
                         "TIMESTEP 60\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 60\n"
                         "MAP_FREQ 100000\nMANNING_N 0.1\nLONG_TERM\nHMET_KAL w.kal\n"
                         "ET_CALC_DEARDORFF\nLATITUDE 40\nLONGITUDE 100\nGMT -6\n"
                         "PRECIP_FILE rain.gag\nSTART_DATE 2020 6 1\nSTART_TIME 0 0\n"
                         "INF_REDIST\nCONDUCTIVITY c.map\nCAPILLARY cap.map\nPOROSITY por.map\n"
                         "MOISTURE moist.map\nPORE_INDEX pidx.map\nRESIDUAL_SAT res.map\n"
                         "SOIL_MOIST_DEPTH 1\nALBEDO alb.map\n") +
                 cards);
  return test_support::run_torva(dir.path(), "run.prj");
}

TEST(InitialSnowRun, RunBalancesCountTheSnowTheRunStartsWith) {
  struct snow_case {
    const char* name;
    const char* cards;
    double swe;  // m on every cell
  };
  const snow_case cases[] = {
      {"uniform depth, hybrid melt", "INIT_SWE_DEPTH 0.5\n", 0.5},
      {"uniform depth, degree-day melt", "INIT_SWE_DEPTH 0.3\nNWSRFS_SNOW\n", 0.3},
      {"uniform depth, energy balance", "INIT_SWE_DEPTH 0.3\nEB_SNOW\n", 0.3},
      {"map, lagged melt", "INIT_SWE_DEPTH swe.map\nVARNS_WAVES 1\n", 0.2},
  };
  for (const snow_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::temp_folder dir;
    const test_support::program_result run = run_snow_project(dir, c.cards, 85);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::string sum = read_file(dir.file("run.sum"));
    const double initial = value_after(sum, "Initial volume of snow=");
    EXPECT_NEAR(initial, c.swe * 8100.0, 0.01) << sum;
    // Part of the pack melted and left the grid.
    EXPECT_LT(value_after(sum, "Final volume of snow="), initial);
    EXPECT_GT(value_after(sum, "Total amount of discharge="), 1.0);
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =")), 1e-6)
        << sum;
  }
}

// Snow falling with a snow correction factor (NWSRFS_SCF): the snowpack
// gains the corrected snowfall, and so does the precipitation the balances
// count, so they close.
TEST(InitialSnowRun, CorrectedSnowfallIsCountedAsPrecipitation) {
  for (const char* scf : {"1.0", "1.3", "0.8"}) {
    SCOPED_TRACE(scf);
    test_support::temp_folder dir;
    const test_support::program_result run =
        run_snow_project(dir, std::string("NWSRFS_SNOW\nNWSRFS_SCF ") + scf + "\n", 14);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::string sum = read_file(dir.file("run.sum"));
    // 25 mm on 8100 m2, as snow at -10 C, corrected by the factor.
    const double snowfall = 0.025 * 8100.0 * std::atof(scf);
    EXPECT_NEAR(value_after(sum, "Total amount of precip="), snowfall, 0.01) << sum;
    EXPECT_GT(value_after(sum, "Final volume of snow="), 0.5 * snowfall) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 1e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =")), 1e-6)
        << sum;
  }
}

}  // namespace
