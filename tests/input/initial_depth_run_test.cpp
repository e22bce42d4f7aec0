// Whole runs that start with water on the ground from an initial overland
// depth map (INITIAL_DEPTH): the water is on the cells at the start, both
// balances count it as the starting surface storage and close, a hotstart
// map given as well replaces it, and a map of the wrong size, with a
// negative depth, or missing stops the run at set-up with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::value_after;
using test_support::write_file;

// The example's 3 x 3 grid of 30 m cells draining south to the outlet in the
// middle of the bottom row, 10 minutes of rain at 20 mm/h (27 m3) and 30
// minutes simulated.
std::string project(const std::string& overtype, const std::string& extra) {
  return "TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\nOUTLET_HYDRO g.otl\n"
         "GRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 30\n"
         "TIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 5\nMAP_FREQ 60\nMANNING_N 0.1\n"
         "PRECIP_UNIF\nRAIN_INTENSITY 20\nRAIN_DURATION 10\nOVERTYPE " +
         overtype + "\n" + extra;
}

void write_grid(const test_support::temp_folder& dir) {
  write_file(dir.file("g.msk"), test_support::uniform_3x3(1));
  write_file(dir.file("g.ele"),
             test_support::grid_3x3({10.6, 10.5, 10.6, 10.4, 10.3, 10.4, 10.2, 10.0, 10.2}));
}

test_support::program_result run(const test_support::temp_folder& dir) {
  return test_support::run_torva(dir.path(), "g.prj", "2>&1");
}

TEST(InitialDepthRun, TheRunStartsWithTheMappedWaterAndBalancesIt) {
  struct start_case {
    const char* name;
    const char* overtype;
    bool hotstart;  // an overland hotstart of 10 mm as well
    double start;   // m3 on the ground at the start
  };
  // 20 mm on the upper six cells: 6 x 900 m2 x 0.02 m.
  const start_case cases[] = {
      {"initial depths, ADE", "ADE", false, 108.0},
      {"initial depths, explicit", "explicit", false, 108.0},
      {"a hotstart replaces the initial depths", "ADE", true, 81.0},
  };
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::temp_folder dir;
    write_grid(dir);
    write_file(dir.file("d.asc"),
               test_support::grid_3x3({0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0, 0, 0}));
    write_file(dir.file("h.asc"), test_support::uniform_3x3(0.01));
    write_file(dir.file("g.prj"),
               project(c.overtype, std::string("INITIAL_DEPTH d.asc\n") +
                                       (c.hotstart ? "OV_INIT_DEPTH h.asc\n" : "")));
    const test_support::program_result r = run(dir);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_NE(r.output.find("reading initial overland depth map from file: d.asc\n"),
              std::string::npos)
        << r.output;
    const std::string sum = read_file(dir.file("g.sum"));
    EXPECT_NEAR(value_after(sum, "Initial volume on surface="), c.start, 0.005) << sum;
    EXPECT_NEAR(value_after(sum, "initial volume of overland flow:"), c.start, 0.05) << sum;
    // What was on the ground and what fell is what is left and what left.
    const double left = value_after(sum, "Final volume on surface=");
    const double out = value_after(sum, "Total amount of discharge=");
    EXPECT_NEAR(left + out, c.start + 27.0, 0.02) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-5) << sum;
  }
}

TEST(InitialDepthRun, AnUnusableMapStopsTheRunWithAMessage) {
  struct bad_case {
    const char* name;
    const char* map;  // the map's text; null: no file
    const char* message;
  };
  const std::string two_rows =
      "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 2\ncols: 3\n0 0 0\n0 0 0\n";
  const std::string negative = test_support::grid_3x3({0, 0, 0, 0, -0.01, 0, 0, 0, 0});
  const bad_case cases[] = {
      {"wrong size", two_rows.c_str(), "Incorrect number of rows in map: d.asc"},
      {"negative depth", negative.c_str(),
       "the initial overland depth map d.asc gives cell 5 a negative depth"},
      {"missing", nullptr, "initial overland depth"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::temp_folder dir;
    write_grid(dir);
    if (c.map != nullptr) write_file(dir.file("d.asc"), c.map);
    write_file(dir.file("g.prj"), project("ADE", "INITIAL_DEPTH d.asc\n"));
    const test_support::program_result r = run(dir);
    EXPECT_EQ(r.exit_status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("finished event"), std::string::npos) << r.output;
  }
}

}  // namespace
