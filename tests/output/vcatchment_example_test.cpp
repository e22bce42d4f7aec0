// The V-catchment example run by the torva program: the impervious run's
// outlet hydrograph at 90 minutes against the published 4.86 m3/s of the
// tilted V-catchment, and the event mass-balance error of the summary in the
// impervious and the Green-Ampt runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::run_command;
using test_support::temp_folder;
using test_support::write_file;

// Copies the example into dir and runs one of its projects (two threads: the
// grid is small and the tests run side by side).
int run_example(const temp_folder& dir, const std::string& project, int threads = 2) {
  const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/vcatchment/";
  for (const char* f : {"vcatchment.msk", "vcatchment.ele", "vcatchment.rough", "vcatchment.cond",
                        "vcatchment.cap", "vcatchment.por", "vcatchment.moist", "vcatchment.prj",
                        "vcatchment_impervious.prj", "vcatchment_channel.prj",
                        "vcatchment_channel.chan", "vcatchment_channel.gst"})
    write_file(dir.file(f), read_file(example + f));
  return run_command("cd '" + dir.path() + "' && OMP_THREAD_LIMIT=" + std::to_string(threads) +
                     " OMP_NUM_THREADS=" + std::to_string(threads) + " '" TORVA_EXE "' " + project +
                     " > run.log")
      .exit_status;
}

// Discharge of the hydrograph line at the given time (minutes); NaN when absent.
double discharge_at(const std::string& hydrograph, double minutes) {
  std::size_t start = 0;
  while (start < hydrograph.size()) {
    const std::size_t end = hydrograph.find('\n', start);
    double t = 0.0, q = 0.0;
    if (std::sscanf(hydrograph.c_str() + start, "%lf %lf", &t, &q) == 2 && std::fabs(t - minutes) < 1e-9)
      return q;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nan("");
}

// The event mass-balance error of the summary, percent; NaN when absent.
double event_error(const std::string& summary) {
  const std::string label = "mass conservation error:";
  const std::size_t at = summary.find(label);
  double e = std::nan("");
  if (at != std::string::npos) std::sscanf(summary.c_str() + at + label.size(), "%lf", &e);
  return e;
}

TEST(VCatchmentExample, ImperviousHydrographAt90MinutesAndBalance) {
  temp_folder dir;
  ASSERT_EQ(run_example(dir, "vcatchment_impervious.prj"), 0) << read_file(dir.file("run.log"));
  const std::string hyd = read_file(dir.file("vcatchment_impervious.otl"));
  EXPECT_EQ(hyd.substr(0, 19), "    0.00     0.000\n");
  EXPECT_NEAR(discharge_at(hyd, 90.0), 4.86, 0.01 * 4.86) << hyd;
  // One line at time 0 and one per 5-minute interval to 180 minutes.
  EXPECT_EQ(test_support::count_occurrences(hyd, "\n"), 37);
  const std::string sum = read_file(dir.file("vcatchment_impervious.sum"));
  EXPECT_LT(std::fabs(event_error(sum)), 1e-6) << sum;
  EXPECT_NE(sum.find("Overall mass balance error ="), std::string::npos);
}

TEST(VCatchmentExample, GreenAmptRunInfiltratesAndBalances) {
  temp_folder dir;
  ASSERT_EQ(run_example(dir, "vcatchment.prj"), 0) << read_file(dir.file("run.log"));
  const std::string hyd = read_file(dir.file("vcatchment.otl"));
  const double q90 = discharge_at(hyd, 90.0);
  EXPECT_GT(q90, 0.0);
  EXPECT_LT(q90, 4.86);  // the hillslopes take up part of the rain
  const std::string sum = read_file(dir.file("vcatchment.sum"));
  EXPECT_LT(std::fabs(event_error(sum)), 1e-6) << sum;
  EXPECT_NE(sum.find("Green & Ampt infiltration.\n"), std::string::npos);
}

// The same catchment with a channel down the centre strip: the strip cells
// spill into the channel, which carries the outlet hydrograph.
TEST(VCatchmentExample, ChannelRunHydrographBalanceAndThreads) {
  temp_folder dir;
  ASSERT_EQ(run_example(dir, "vcatchment_channel.prj", 1), 0) << read_file(dir.file("run.log"));
  const std::string one = read_file(dir.file("vcatchment_channel.otl"));
  EXPECT_NEAR(discharge_at(one, 90.0), 4.86, 0.01 * 4.86) << one;
  const std::string sum = read_file(dir.file("vcatchment_channel.sum"));
  EXPECT_LT(std::fabs(event_error(sum)), 1e-6) << sum;
  EXPECT_EQ(read_file(dir.file("short_links.out")), "Links with 1 node:\n");
  EXPECT_EQ(read_file(dir.file("bad_thalweg.out")),
            "Problem    link    node    thalweg     cell    elev\n"
            "--> problem codes: 0=thalweg>cell elev, 1= difference <0.5, 2= difference<1.0, "
            "3=difference>3.5\n");
  ASSERT_EQ(run_example(dir, "vcatchment_channel.prj", 4), 0) << read_file(dir.file("run.log"));
  EXPECT_EQ(read_file(dir.file("vcatchment_channel.otl")), one);
}

// The link/node discharge and depth files of a channel network without lakes,
// at an output interval (7 minutes) that does not divide the 180-minute run:
// one record for every outlet hydrograph line, and the last node's discharge
// of each record equal to the outlet discharge of the same output time.
TEST(VCatchmentExample, ChannelLinkNodeFilesFollowTheOutletHydrograph) {
  temp_folder dir;
  write_file(dir.file("ln.prj"), read_file(std::string(TORVA_SOURCE_DIR) +
                                           "/examples/vcatchment/vcatchment_channel.prj") +
                                     "HYD_FREQ 7\nCHAN_DISCHARGE ln.cdis\nCHAN_DEPTH ln.cdep\n");
  ASSERT_EQ(run_example(dir, "ln.prj"), 0) << read_file(dir.file("run.log"));
  const std::string otl = read_file(dir.file("vcatchment_channel.otl"));
  std::vector<double> outlet;
  for (double t = 0.0; t <= 180.0; t += 7.0) outlet.push_back(discharge_at(otl, t));
  ASSERT_EQ(outlet.size(), 26u);
  for (const char* name : {"ln.cdis", "ln.cdep"}) {
    const std::string text = read_file(dir.file(name));
    SCOPED_TRACE(name);
    EXPECT_NE(text.find("NUM_TS        25\n"), std::string::npos) << text.substr(0, 200);
    std::size_t at = 0;
    int records = 0;
    while ((at = text.find("\nTS    ", at)) != std::string::npos) {
      ++at;
      int number = -1, nodes = 0;
      ASSERT_EQ(std::sscanf(text.c_str() + at, "TS    %d\n%d", &number, &nodes), 2);
      EXPECT_EQ(number, records);
      if (std::string(name) == "ln.cdis" && records < 26) {
        // The node values: "1  value" pairs; the last value is the outlet node's.
        const std::size_t eol = text.find('\n', text.find('\n', at) + 1);
        const std::string line = text.substr(text.find('\n', at) + 1, eol - text.find('\n', at) - 1);
        const std::size_t end = line.find_last_not_of(' ');
        const double last = std::atof(line.c_str() + line.find_last_of(' ', end) + 1);
        EXPECT_NEAR(last, outlet[records], 0.0006) << "record " << records;
      }
      ++records;
      at += 6;
    }
    EXPECT_EQ(records, 26);
  }
}

// Hydrograph locations of the channel run: the last computational node of the
// 51-node trapezoid link (node 50) gives the outlet hydrograph; node 51, node 0
// and a link the network does not have are refused with a message naming the
// location, not written as a hydrograph of zeros.
TEST(VCatchmentExample, ChannelHydrographLocationsOnTheNetworkOnly) {
  const std::string project =
      read_file(std::string(TORVA_SOURCE_DIR) + "/examples/vcatchment/vcatchment_channel.prj") +
      "IN_HYD_LOCATION hloc.txt\nOUT_HYD_LOCATION loc.out\n";
  struct location_case {
    const char* list;
    bool accepted;
  };
  for (const location_case& c : {location_case{"1\n1 50\n", true}, location_case{"1\n1 51\n", false},
                                 location_case{"1\n1 0\n", false}, location_case{"2\n1 50\n2 3\n", false}}) {
    SCOPED_TRACE(c.list);
    temp_folder dir;
    write_file(dir.file("loc.prj"), project);
    write_file(dir.file("hloc.txt"), c.list);
    const int rc = run_example(dir, "loc.prj");
    const std::string log = read_file(dir.file("run.log"));
    if (!c.accepted) {
      EXPECT_NE(rc, 0) << log;
      EXPECT_NE(log.find("Error: hydrograph location"), std::string::npos) << log;
      continue;
    }
    ASSERT_EQ(rc, 0) << log;
    const std::string otl = read_file(dir.file("vcatchment_channel.otl"));
    const std::string loc = read_file(dir.file("loc.out"));
    for (double t = 0.0; t <= 180.0; t += 5.0) {
      const double q = discharge_at(otl, t);
      EXPECT_NEAR(discharge_at(loc, t), q, 0.0006) << "minute " << t;
    }
    EXPECT_GT(discharge_at(loc, 90.0), 4.0);
  }
}

}  // namespace
