// The minimal example run end to end by the torva program: the rain that falls
// on its nine cells leaves through the outlet or stays on the surface, and the
// outlet hydrograph carries the discharge the summary reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

// The number after the first line of text that starts with label (NaN when absent).
double value_after(const std::string& text, const std::string& label) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t at = line.find(label);
    if (at == std::string::npos) continue;
    return std::strtod(line.c_str() + at + label.size(), nullptr);
  }
  return std::nan("");
}

// Copies the minimal example into dir.
void copy_minimal_example(const test_support::temp_folder& dir) {
  for (const char* f : {"minimal.prj", "minimal.msk", "minimal.ele"})
    test_support::write_file(dir.file(f), test_support::read_file(std::string(TORVA_SOURCE_DIR) +
                                                                  "/examples/minimal/" + f));
}

TEST(MinimalExample, RainLeavesThroughTheOutletOrStaysOnTheSurface) {
  test_support::temp_folder dir;
  copy_minimal_example(dir);
  const auto r = test_support::run_command("cd '" + dir.path() + "' && '" TORVA_EXE
                                           "' minimal.prj 2>&1");
  ASSERT_EQ(r.exit_status, 0) << r.output;
  const std::string summary = test_support::read_file(dir.file("minimal.sum"));

  // 20 mm/h for 10 minutes on nine cells of 30 m x 30 m, no infiltration.
  const double rain = 0.020 / 6.0 * 9 * 30.0 * 30.0;
  EXPECT_NEAR(value_after(summary, "Total amount of precip="), rain, 0.005);
  const double in = value_after(summary, "Mass input + original mass:");
  const double out = value_after(summary, "Mass output + final mass:");
  EXPECT_NEAR(in, rain, 1e-6);
  EXPECT_NEAR(out, in, 1e-6);
  const double discharge = value_after(summary, "Total amount of discharge=");
  const double surface = value_after(summary, "Final volume on surface=");
  EXPECT_GT(discharge, 0.0);
  EXPECT_GT(surface, 0.0);
  EXPECT_NEAR(discharge + surface, rain, 0.01);  // both printed to 0.01 m3

  // The hydrograph: minutes and m3/s every 5 minutes over the 30 simulated.
  std::istringstream hydro(test_support::read_file(dir.file("minimal.otl")));
  std::vector<double> minutes, flow;
  double t = 0.0, q = 0.0;
  while (hydro >> t >> q) minutes.push_back(t), flow.push_back(q);
  ASSERT_EQ(minutes.size(), 7u);
  const double peak = value_after(summary, "Event peak discharge (cubic meters per second):");
  double volume = 0.0;
  for (std::size_t k = 0; k < flow.size(); ++k) {
    EXPECT_DOUBLE_EQ(minutes[k], 5.0 * static_cast<double>(k));
    EXPECT_GE(flow[k], 0.0);
    EXPECT_LE(flow[k], peak + 0.0005);  // flows printed to 0.001 m3/s
    if (k > 0) volume += 0.5 * (flow[k - 1] + flow[k]) * 300.0;
  }
  EXPECT_EQ(flow.front(), 0.0);  // nothing leaves before the rain has run off
  // Samples 5 minutes apart rounded to 0.001 m3/s give the volume roughly.
  EXPECT_NEAR(volume, discharge, 0.15 * discharge);
}

// A refused input stops the run with its message on the console and in the
// summary file.
TEST(MinimalExample, RefusedInputReachesTheSummaryFile) {
  test_support::temp_folder dir;
  copy_minimal_example(dir);
  std::string project = test_support::read_file(dir.file("minimal.prj"));
  const std::size_t at = project.find("MANNING_N        0.1");
  ASSERT_NE(at, std::string::npos);
  project.replace(at, 20, "MANNING_N        0");
  test_support::write_file(dir.file("minimal.prj"), project);
  const auto r = test_support::run_command("cd '" + dir.path() + "' && '" TORVA_EXE
                                           "' minimal.prj 2>&1");
  EXPECT_EQ(r.exit_status, 1);
  const std::string message =
      "\nInvalid spatially uniform overland flow Manning n value=0.000000\nTORVA exiting.\n";
  EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
  EXPECT_NE(test_support::read_file(dir.file("minimal.sum")).find(message), std::string::npos);
}

}  // namespace
