// Whole runs of a storm-drain network on a catchment without a channel
// network: a grate inlet on the top row drains through one pipe to an outfall
// onto the outlet cell, and the water it takes comes back to the surface; an
// outfall into a channel is refused when there is no channel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::value_after;
using test_support::write_file;

const std::string example_dir = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";

// The example's 3 x 3 grid (ground 10.6 .. 10.0 m), rain of 60 mm/h for 30
// minutes in a run of 60, and a pipe of 60 m from a grate at cell (1, 2) to
// an outfall of type `outfall` at cell (3, 2).
int run_drained(const temp_folder& dir, int outfall) {
  for (const char* f : {"minimal.msk", "minimal.ele"}) write_file(dir.file(f), read_file(example_dir + f));
  write_file(dir.file("net.slk"),
             "SJUNC 1 10.5 9.5 1.0 1 1 2 0.5 0.5\nSJUNC 2 10.0 9.0 1.0 " + std::to_string(outfall) +
                 " 3 2 0 0\nCONNECT 1 1 2\nSLINK 1 1\nNODE 1 10.5 9.5 1.0 0 1 2 0 0\n"
                 "NODE 2 10.0 9.0 1.0 0 3 2 0 0\nPIPE 1 1 0.3 0 0.0083 0.013 60 0 0\n");
  write_file(dir.file("s.prj"),
             "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\nSUMMARY s.sum\n"
             "OUTLET_HYDRO s.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\n"
             "START_TIME 12 0\nTOT_TIME 60\nTIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\n"
             "HYD_FREQ 5\nMAP_FREQ 60\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 60\n"
             "RAIN_DURATION 30\nQUIET\nSTORM_SEWER net.slk\n");
  return test_support::run_command("cd '" + dir.path() + "' && OMP_NUM_THREADS=2 '" TORVA_EXE
                                   "' s.prj > run.log 2>&1")
      .exit_status;
}

TEST(StormDrainRuns, OutfallOntoTheGroundWithoutChannelsClosesTheBalances) {
  temp_folder dir;
  ASSERT_EQ(run_drained(dir, 888), 0) << read_file(dir.file("run.log"));
  const std::string sum = read_file(dir.file("s.sum"));
  const std::string run_totals = "GLOBAL MASS BALANCE CALCULATIONS";
  const double to_drains = value_after(sum, "Volume of overland to subsurface drains", run_totals);
  const double from_drains = value_after(sum, "Volume of subsurface drains to overland", run_totals);
  const double held = value_after(sum, "Final volume in drains=", run_totals);
  // 60 mm/h for 30 minutes on nine 30 m cells is 243 m3; the grate takes part of it.
  EXPECT_GT(to_drains, 1.0) << sum;
  EXPECT_LT(to_drains, 243.0) << sum;
  // Each figure is printed to two decimals.
  EXPECT_NEAR(to_drains, from_drains + held, 0.02) << sum;
  EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =", run_totals)), 1e-4) << sum;
  EXPECT_LT(std::fabs(value_after(sum, "Subsurface drain mass bal error m^3=", run_totals)), 0.01) << sum;
}

TEST(StormDrainRuns, OutfallIntoAChannelWithoutChannelsIsRefused) {
  temp_folder dir;
  EXPECT_EQ(run_drained(dir, 999), 1);
  EXPECT_NE(read_file(dir.file("run.log")).find("which the channel network does not have"),
            std::string::npos)
      << read_file(dir.file("run.log"));
}

}  // namespace
