// Long-term runs of two rain events on the 3 x 3 example grid, a two-zone
// soil (layered or redistribution) over an aquifer whose water table stands
// above the ground in the bottom row and 0.3 m down elsewhere. Where the
// water table reaches the ground the soil zone is empty, the groundwater
// exfiltrates, and evapotranspiration draws on the groundwater through the
// emptied zone: that draw passes through the recharge but is neither the
// soil's drainage nor its evapotranspiration, so the soil's own balance
// closes to round-off as the overall one does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/soil_cases.h"

namespace {

using test_support::value_after;

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// Grids of the example's 3 x 3 extent, rows top to bottom.
std::string grid(const std::vector<double>& v) { return test_support::grid_3x3(v); }
std::string uniform(double value) { return test_support::uniform_3x3(value); }

// Ground of the example grid: 10.6 10.5 10.6 / 10.4 10.3 10.4 / 10.2 10.0 10.2.
const std::vector<double> ground = {10.6, 10.5, 10.6, 10.4, 10.3, 10.4, 10.2, 10.0, 10.2};

TEST(LongTermExfiltrationRun, SoilBalanceClosesWhileEvapotranspirationDrawsOnSurfacingGroundwater) {
  for (const test_support::soil_method_case& c : test_support::zone_soil_methods()) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";
    for (const char* f : {"minimal.msk", "minimal.ele"}) write_file(dir.file(f), read_file(example + f));
    write_file(dir.file("all.idx"), read_file(example + "minimal.msk"));
    write_file(dir.file("bd.grd"), read_file(example + "minimal.msk"));
    write_file(dir.file("soil.tab"), test_support::three_layer_soil_table());
    const std::pair<const char*, double> maps[] = {{"k", 0.5},  {"h", 10.0},  {"p", 0.45}, {"m", 0.2},
                                                   {"pi", 0.3}, {"rs", 0.05}, {"alb", 0.2}};
    for (const auto& m : maps) write_file(dir.file(std::string(m.first) + ".grd"), uniform(m.second));
    std::vector<double> wt = ground, bottom = ground;
    for (int i = 0; i < 9; ++i) {
      wt[i] += i >= 6 ? 0.05 : -0.3;
      bottom[i] -= 2.0;
    }
    write_file(dir.file("wt.grd"), grid(wt));
    write_file(dir.file("ab.grd"), grid(bottom));
    write_file(dir.file("w.kal"), test_support::june_weather_kal(120));
    write_file(dir.file("rain.gag"),
               test_support::two_rain_events("45 45", {"2020 6 1 3 0", "2020 6 1 5 0", 10.0},
                                            {"2020 6 2 20 0", "2020 6 2 21 0", 30.0}));
    write_file(dir.file("s.prj"),
               "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\nSUMMARY s.sum\n"
               "OUTLET_HYDRO s.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\n"
               "START_TIME 0 0\nTOT_TIME 5000\nTIMESTEP 30\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\n"
               "HYD_FREQ 60\nMAP_FREQ 1440\nMANNING_N 0.05\nPRECIP_FILE rain.gag\nQUIET\n"
               "LONG_TERM\nHMET_KAL w.kal\nET_CALC_DEARDORFF\nLATITUDE 40\nLONGITUDE 100\n"
               "GMT -6\nALBEDO alb.grd\nWATER_TABLE wt.grd\nAQUIFER_BOTTOM ab.grd\n"
               "GW_SIMULATION\nGW_UNIF_POROSITY 0.3\nGW_UNIF_HYCOND 10\nGW_LSOR_CON 1e-12\n"
               "GW_BOUNDFILE bd.grd\n" +
                   std::string(c.cards));
    const int status = test_support::run_torva(dir.path(), "s.prj", "> run.log").exit_status;
    ASSERT_EQ(status, 0) << read_file(dir.file("run.log"));
    const std::string sum = read_file(dir.file("s.sum"));
    // The water table surfaces, and the soil takes in and gives off water.
    EXPECT_GT(value_after(sum, "Total amount of exfiltration="), 10.0) << sum;
    EXPECT_GT(value_after(sum, "Total amount of infiltration="), 50.0) << sum;
    EXPECT_GT(value_after(sum, "Total amount of evaporation="), 50.0) << sum;
    // The summary prints both errors in per cent to 6 decimals.
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 5e-7) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Simple soil moisture mass balance =")), 5e-7) << sum;
  }
}

}  // namespace
