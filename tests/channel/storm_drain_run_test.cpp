// Whole runs with storm drains: a 3 x 3 grid of 30 m cells under 30 minutes
// of rain at 100 mm/h, a grate inlet on the top row and one at the internal
// node of a two-pipe superlink, and an outfall onto the ground or out of the
// model. The printed drain, surface and run balances close to round-off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::value_after;
using test_support::write_file;

const char* const ground = "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n"
                           "10.6 10.5 10.6\n10.4 10.3 10.4\n10.2 10.0 10.2\n";

// The project, with `cards` appended.
std::string project(const std::string& cards) {
  return "TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\nOUTLET_HYDRO g.otl\n"
         "GRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 60\n"
         "TIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 5\nMAP_FREQ 600\n"
         "MANNING_N 0.1\nPRECIP_UNIF\nRAIN_INTENSITY 100\nRAIN_DURATION 30\nSTORM_SEWER net.slk\n" +
         cards;
}

// A grate inlet at cell (1, 2) drains through two 30 m pipes, with a second
// grate at the internal node under cell (2, 2), into an outfall of the given
// inlet type at cell (3, 1).
std::string network(int outfall) {
  return "SJUNC 1 10.6 8.6 1.0 1 1 2 0.5 0.5\n"
         "SJUNC 2 10.2 8.0 1.0 " + std::to_string(outfall) + " 3 1 0 0\n"
         "CONNECT 1 1 2\nSLINK 1 2\n"
         "NODE 1 10.6 8.6 1.0 0 1 2 0 0\nNODE 2 10.4 8.3 1.0 1 2 2 0.5 0.5\n"
         "NODE 3 10.2 8.0 1.0 0 3 1 0 0\n"
         "PIPE 1 1 0.3 0 0.01 0.013 30 0 0\nPIPE 2 1 0.3 0 0.01 0.013 30 0 0\n";
}

struct drain_run {
  std::string console, summary;
  int exit_status;
};

drain_run run(const std::string& net, const std::string& cards = std::string()) {
  test_support::temp_folder dir;
  write_file(dir.file("g.msk"), "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n"
                                "1 1 1\n1 1 1\n1 1 1\n");
  write_file(dir.file("g.ele"), ground);
  write_file(dir.file("net.slk"), net);
  write_file(dir.file("g.prj"), project(cards));
  const test_support::program_result r = test_support::run_command(
      "cd '" + dir.path() + "' && OMP_NUM_THREADS=2 '" TORVA_EXE "' g.prj 2>&1");
  return {r.output, read_file(dir.file("g.sum")), r.exit_status};
}

// A network without channels: an outfall onto the ground, one out of the
// model, with and without the release of heads above the ground.
TEST(StormDrainRun, NetworkWithoutChannelsClosesItsBalances) {
  struct row {
    const char* name;
    int outfall;
    const char* cards;
  };
  const row rows[] = {
      {"outfall onto the ground", 888, ""},
      {"outfall out of the model", 11, ""},
      {"outfall onto the ground, high-head release", 888, "HIGH_HEAD_RELEASE\n"},
      {"graded pipes", 888, "SUPERLINK_C_OPT\n"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    const drain_run r = run(network(c.outfall), c.cards);
    ASSERT_EQ(r.exit_status, 0) << r.console;
    const std::string& sum = r.summary;
    // 50 mm of rain on 8100 m2.
    EXPECT_NEAR(value_after(sum, "Total amount of precip="), 405.0, 0.01) << sum;
    const double into = value_after(sum, "Volume of overland to subsurface drains");
    EXPECT_GT(into, 10.0) << sum;
    const double back = value_after(sum, "Volume of subsurface drains to overland");
    const double out = value_after(sum, "Volume of subsurface drains to boundaries");
    EXPECT_NEAR(back + out + value_after(sum, "Final volume in drains="), into, 0.02) << sum;
    EXPECT_EQ(back > 1.0, c.outfall == 888) << sum;
    EXPECT_EQ(out > 1.0, c.outfall == 11) << sum;
    EXPECT_NEAR(value_after(sum, "Subsurface drain mass bal error m^3="), 0.0, 0.005) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =")), 1e-5)
        << sum;
  }
}

// An outfall into a channel needs the channel network: without one the run
// is refused at set-up with a message.
TEST(StormDrainRun, ChannelOutfallWithoutChannelsIsRefused) {
  const drain_run r = run(network(999));
  EXPECT_EQ(r.exit_status, 1) << r.console;
  EXPECT_NE(r.console.find("superjunction 2 is an outfall into a channel (inlet type 999), but "
                           "the project routes no channels"),
            std::string::npos)
      << r.console;
}

}  // namespace
