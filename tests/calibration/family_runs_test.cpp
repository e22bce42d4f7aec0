// Families of runs driven through the program on a strip catchment of 10 x 3
// cells of 20 m whose centre column carries one channel link: the event
// volumes that a calibration scores at its hydrograph locations, and an
// observation file longer than the run's results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// A strip grid; the centre column lies 0.5 m below its sides and falls 0.2 m a row.
std::string strip_grid(const std::function<double(double centre, bool side)>& value) {
  std::string g = "north: 200\nsouth: 0\neast: 60\nwest: 0\nrows: 10\ncols: 3\n";
  for (int r = 0; r < 10; ++r) {
    const double centre = 20.0 - 0.2 * r;
    char line[96];
    std::snprintf(line, sizeof line, "%g %g %g\n", value(centre, true), value(centre, false),
                  value(centre, true));
    g += line;
  }
  return g;
}

// The strip's project with the cards `more`: rain of [RAIN] mm/h for 30
// minutes in a 60-minute run, one trapezoidal link of 10 computational
// nodes of 20 m below the centre cells, each centre cell tied to its node.
void write_strip(const temp_folder& dir, const std::string& more) {
  write_file(dir.file("p.msk"), strip_grid([](double, bool) { return 1.0; }));
  write_file(dir.file("p.ele"), strip_grid([](double c, bool side) { return side ? c + 0.5 : c; }));
  std::string chan =
      "TORVA_CHAN\nALPHA 1.0\nBETA 0.6\nTHETA 0.7\nDX 20\nLINKS 1\nMAXNODES 12\nCONNECT 1 0 0\n"
      "LINK 1\nTRAPEZOID\nNODES 11\nDX 20\nMANNINGS_N 0.03\n";
  for (int k = 1; k <= 11; ++k) {
    char node[64];
    std::snprintf(node, sizeof node, "NODE %d\nELEV %.3f\n", k, 19.8 - 0.2 * (k - 1));
    chan += node;
    if (k == 1) chan += "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\n";
  }
  write_file(dir.file("p.chan"), chan);
  std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 10\n";
  for (int r = 1; r <= 10; ++r)
    gst += "CELLIJ " + std::to_string(r) + " 2\nNUMNODES 1\nLINKNODE 1 " + std::to_string(r) + " 1.0\n";
  write_file(dir.file("p.gst"), gst);
  write_file(dir.file("p.prj"),
             "TORVAPROJECT\nWATERSHED_MASK p.msk\nELEVATION p.ele\nSUMMARY p.sum\n"
             "OUTLET_HYDRO p.otl\nGRIDSIZE 20\nROWS 10\nCOLS 3\nSTART_DATE 2020 6 1\n"
             "START_TIME 12 0\nTOT_TIME 60\nTIMESTEP 5\nOUTROW 10\nOUTCOL 2\nOUTSLOPE 0.01\n"
             "HYD_FREQ 1\nMAP_FREQ 10000\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY [RAIN]\n"
             "RAIN_DURATION 30\nQUIET\nCHAN_EXPLIC\nCHANNEL_INPUT p.chan\nSTREAM_CELL p.gst\n" +
                 more);
  write_file(dir.file("r.lst"), "1\n[RAIN] \"%.3f\"\n");
}

int run_torva(const temp_folder& dir, const std::string& args) {
  return test_support::run_torva(dir.path(), args, "> run.log 2>&1").exit_status;
}

// The numbers of a line of text.
std::vector<double> numbers_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

// A Monte Carlo trial scored at two hydrograph locations, node 4 of the link
// and its last node, whose discharge is the outlet's. The event volume that
// passes the last node is the event's outlet volume, and the volume past
// node 4 is less but more than the rain on the rows above it can give
// without the channel (the link carries it there).
TEST(FamilyRuns, MonteCarloTrialScoresTheEventVolumesAtItsHydrographLocations) {
  temp_folder dir;
  write_strip(dir, "IN_HYD_LOCATION hyd.loc\nOUT_HYD_LOCATION p.hyd\n");
  write_file(dir.file("hyd.loc"), "2\n1 4\n1 10\n");
  write_file(dir.file("mc.in"), "p.prj\nr.lst\nobs.txt\n1\n100.0\n");
  write_file(dir.file("obs.txt"), "3\n1 1 100 1\n1 1 100 1\n1 1 100 1\n");
  ASSERT_EQ(run_torva(dir, "-m1 mc.in"), 0) << read_file(dir.file("run.log"));

  // The event row of the optimisation file: event, outlet peak and volume,
  // then the peak and volume of each location.
  std::istringstream optim(read_file(dir.file("0000_torva_optim.out")));
  std::string row;
  ASSERT_TRUE(std::getline(optim, row)) << read_file(dir.file("run.log"));
  const std::vector<double> v = numbers_of(row);
  ASSERT_EQ(v.size(), 7u) << row;
  const double outlet_peak = v[1], outlet_volume = v[2];
  const double upper_peak = v[3], upper_volume = v[4], last_peak = v[5], last_volume = v[6];
  // 100 mm/h for 30 minutes on 30 cells of 400 m2 is 600 m3 of rain.
  EXPECT_GT(outlet_volume, 100.0) << row;
  EXPECT_LT(outlet_volume, 600.0) << row;
  EXPECT_NEAR(last_peak, outlet_peak, 0.0015) << row;
  EXPECT_NEAR(last_volume, outlet_volume, 0.1) << row;
  EXPECT_GT(upper_peak, 0.0) << row;
  EXPECT_GT(upper_volume, 0.0) << row;
  EXPECT_LT(upper_volume, last_volume) << row;

  // The trial scored these volumes: the observation log's simulated volumes
  // of entries 1 (outlet), 2 (node 4) and 3 (last node).
  const std::string log = read_file(dir.file("0000_0_obs.log"));
  std::istringstream lines(log);
  std::string line;
  std::vector<double> sim_volumes;
  while (std::getline(lines, line)) {
    const std::vector<double> e = numbers_of(line);
    if (e.size() == 9) sim_volumes.push_back(e[7]);
  }
  ASSERT_EQ(sim_volumes.size(), 3u) << log;
  EXPECT_NEAR(sim_volumes[0], outlet_volume, 0.1) << log;
  EXPECT_NEAR(sim_volumes[1], upper_volume, 0.1) << log;
  EXPECT_NEAR(sim_volumes[2], outlet_volume, 0.1) << log;
}

// Three observed entries against a run of one event at the outlet alone:
// entries 2 and 3 have no simulated value. They are scored as missing (the
// trial is rejected) with a message, and the observation log shows them as
// missing instead of whatever lies past the run's results.
TEST(FamilyRuns, ObservedEntriesBeyondTheRunAreScoredAsMissing) {
  temp_folder dir;
  write_strip(dir, "");
  write_file(dir.file("mc.in"), "p.prj\nr.lst\nobs.txt\n1\n100.0\n");
  write_file(dir.file("obs.txt"), "3\n0.3 1 500 1\n0.3 1 500 1\n0.3 1 500 1\n");
  ASSERT_EQ(run_torva(dir, "-m1 mc.in"), 0) << read_file(dir.file("run.log"));
  const std::string console = read_file(dir.file("run.log"));
  EXPECT_NE(console.find("Error: the observation file holds 3 entries, but the run gives 1 (1 events "
                         "of 1 values each)"),
            std::string::npos)
      << console;
  std::istringstream results(read_file(dir.file("0000_results_all.out")));
  std::string header, row;
  ASSERT_TRUE(std::getline(results, header));
  ASSERT_TRUE(std::getline(results, row));
  EXPECT_EQ(row.compare(0, 9, "999999.99"), 0) << row;
  std::istringstream lines(read_file(dir.file("0000_0_obs.log")));
  std::string line;
  std::vector<std::vector<double>> entries;
  while (std::getline(lines, line)) {
    const std::vector<double> e = numbers_of(line);
    if (e.size() == 9) entries.push_back(e);
  }
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_GT(entries[0][3], 0.0);  // the outlet's simulated peak
  for (int i : {1, 2}) {
    EXPECT_EQ(entries[i][3], -999.99);
    EXPECT_EQ(entries[i][7], -999.99);
  }
}

}  // namespace
