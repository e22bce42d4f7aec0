// Event runs on the 3 x 3 example grid with a two-zone soil (layered or
// redistribution) over a water table given as a map and not simulated: it
// stands 0.05 m above the ground in the bottom row and 0.3 m down elsewhere.
// The bottom row takes its water from the table onto the ground; that water
// enters the run from outside it, as the drainage to the table leaves it, so
// the overall balance closes to round-off with it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/soil_cases.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::value_after;
using test_support::write_file;

TEST(ExfiltrationBalanceRun, WaterFromAGivenWaterTableEntersTheOverallBalance) {
  // Ground of the example grid: 10.6 10.5 10.6 / 10.4 10.3 10.4 / 10.2 10.0 10.2.
  std::vector<double> wt = {10.6, 10.5, 10.6, 10.4, 10.3, 10.4, 10.2, 10.0, 10.2};
  for (int i = 0; i < 9; ++i) wt[i] += i >= 6 ? 0.05 : -0.3;
  for (const test_support::soil_method_case& c : test_support::zone_soil_methods()) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";
    for (const char* f : {"minimal.msk", "minimal.ele"}) write_file(dir.file(f), read_file(example + f));
    write_file(dir.file("all.idx"), read_file(example + "minimal.msk"));
    write_file(dir.file("soil.tab"), test_support::three_layer_soil_table());
    const std::pair<const char*, double> maps[] = {
        {"k", 0.5}, {"h", 10.0}, {"p", 0.45}, {"m", 0.2}, {"pi", 0.3}, {"rs", 0.05}};
    for (const auto& m : maps)
      write_file(dir.file(std::string(m.first) + ".grd"), test_support::uniform_3x3(m.second));
    write_file(dir.file("wt.grd"), test_support::grid_3x3(wt));
    write_file(dir.file("s.prj"),
               "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\nSUMMARY s.sum\n"
               "OUTLET_HYDRO s.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\n"
               "START_TIME 12 0\nTOT_TIME 180\nTIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\n"
               "HYD_FREQ 5\nMAP_FREQ 1000\nMANNING_N 0.1\nPRECIP_UNIF\nRAIN_INTENSITY 20\n"
               "RAIN_DURATION 60\nQUIET\nWATER_TABLE wt.grd\n" +
                   std::string(c.cards));
    const int status = test_support::run_torva(dir.path(), "s.prj", "> run.log").exit_status;
    ASSERT_EQ(status, 0) << read_file(dir.file("run.log"));
    const std::string sum = read_file(dir.file("s.sum"));
    EXPECT_GT(value_after(sum, "Total amount of exfiltration="), 1.0) << sum;
    EXPECT_GT(value_after(sum, "Total amount of infiltration="), 10.0) << sum;
    // The summary prints both errors in per cent to 6 decimals.
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 5e-7) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =")), 5e-7)
        << sum;
  }
}

}  // namespace
