// Long-term runs of two rain events on the 3 x 3 example grid with Richards
// soil columns (Brooks-Corey) over a water table 0.2 m below the ground, with
// evapotranspiration between the events. The water table holds the bottom of
// every column saturated, so the nodes beside it take their contents from
// their solved heads: what those contents differ from the linearised face
// fluxes has to pass through the column's faces, or the soil's balance and the
// run's overall balance lose it. With the aquifer simulated under the columns
// the water table rises to the ground, the surfacing cells' water evaporates,
// and the recharge crosses the event boundaries on its way to the aquifer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::value_after;
using test_support::write_file;

// Ground of the example grid: 10.6 10.5 10.6 / 10.4 10.3 10.4 / 10.2 10.0 10.2.
const std::vector<double> ground = {10.6, 10.5, 10.6, 10.4, 10.3, 10.4, 10.2, 10.0, 10.2};

std::vector<double> below_ground(double depth) {
  std::vector<double> v = ground;
  for (double& x : v) x -= depth;
  return v;
}

// The run's summary (empty when the run failed) with one soil of three 20 cm
// layers in 5 cm nodes of the given residual content over a water table
// `depth` m down, the aquifer (porosity 0.3, 1 cm/h, no-flow bounds) simulated
// under it when `aquifer` is set.
std::string run_summary(const temp_folder& dir, double residual, double depth = 0.2,
                        bool aquifer = false) {
  const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";
  for (const char* f : {"minimal.msk", "minimal.ele"}) write_file(dir.file(f), read_file(example + f));
  write_file(dir.file("st.grd"), test_support::uniform_3x3(1.0));
  write_file(dir.file("alb.grd"), test_support::uniform_3x3(0.2));
  write_file(dir.file("wt.grd"), test_support::grid_3x3(below_ground(depth)));
  write_file(dir.file("bd.grd"), test_support::uniform_3x3(1.0));
  write_file(dir.file("ab.grd"), test_support::grid_3x3(below_ground(2.0)));
  write_file(dir.file("w.kal"), test_support::june_weather_kal(240));
  // The soil id with its four evapotranspiration values, then per layer Ks
  // (cm/h), saturated, residual and initial contents, wilting point, field
  // capacity, depth (cm), pore index, bubbling head (cm) and node spacing (cm).
  char layer[128];
  std::snprintf(layer, sizeof layer, "1.0 0.45 %g 0.30 0.1 0.2 20 0.3 -10 5\n", residual);
  write_file(dir.file("soil.txt"),
             std::string("1\n1\n1 0.2 0.1 0.5 0.5\n") + layer + layer + layer);
  write_file(dir.file("rain.gag"),
             test_support::two_rain_events("45 45", {"2020 6 1 3 0", "2020 6 1 5 0", 10.0},
                                          {"2020 6 2 20 0", "2020 6 2 21 0", 30.0}));
  write_file(dir.file("s.prj"),
             "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\nSUMMARY s.sum\n"
             "OUTLET_HYDRO s.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\n"
             "START_TIME 0 0\nTOT_TIME 4000\nTIMESTEP 60\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\n"
             "HYD_FREQ 60\nMAP_FREQ 1440\nMANNING_N 0.05\nQUIET\nINF_RICHARDS\n"
             "RICHARDS_C_OPTION brooks\nSOIL_TYPE_MAP st.grd\nSOIL_LAYER_INPUT_FILE soil.txt\n"
             "AQUIFER_DELTA_Z 0.2\nSOIL_MOIST_DEPTH 0.6\nPRECIP_FILE rain.gag\nLONG_TERM\n"
             "HMET_KAL w.kal\nET_CALC_DEARDORFF\nLATITUDE 40\nLONGITUDE 100\nGMT -6\n"
             "ALBEDO alb.grd\nWATER_TABLE wt.grd\nAQUIFER_BOTTOM ab.grd\n" +
                 std::string(aquifer ? "GW_SIMULATION\nGW_UNIF_POROSITY 0.3\nGW_UNIF_HYCOND 1\n"
                                       "GW_LSOR_CON 1e-12\nGW_BOUNDFILE bd.grd\n"
                                     : ""));
  const int status = test_support::run_torva(dir.path(), "s.prj", "> run.log").exit_status;
  EXPECT_EQ(status, 0) << read_file(dir.file("run.log"));
  return status == 0 ? read_file(dir.file("s.sum")) : std::string();
}

TEST(RichardsWaterTableRun, ColumnsBesideTheWaterTableKeepTheirWater) {
  for (const double residual : {0.05, 0.0}) {
    SCOPED_TRACE(residual);
    temp_folder dir;
    const std::string sum = run_summary(dir, residual);
    ASSERT_FALSE(sum.empty());
    // Rain soaks in and the soil dries between the events.
    EXPECT_GT(value_after(sum, "Total amount of infiltration="), 100.0) << sum;
    EXPECT_GT(value_after(sum, "Total amount of evaporation="), 1.0) << sum;
    // Printed in per cent to 6 decimals (the overall balance) and to 4
    // decimals (each event's soil balance).
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 5e-7) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Richard equation mass balance error")), 5e-5) << sum;
    const std::string second = "reading precip. data for event   2";
    EXPECT_LT(std::fabs(value_after(sum, "Richard equation mass balance error", second)), 5e-5)
        << sum;
  }
}

// The same runs over a simulated aquifer. With the water table 0.2 m down it
// rises to the ground in the first event and the columns of the low cells
// give way to surfacing water, whose evaporation must not leave the surface a
// rounding below dry (the overland routing stopped on it); with it 0.5 m down
// the columns stay. In both each event's soil balance closes with the
// recharge its own solves gave the aquifer, and the run's balance closes.
TEST(RichardsWaterTableRun, ColumnsOverASimulatedAquiferCloseEachEvent) {
  for (const double depth : {0.2, 0.5}) {
    SCOPED_TRACE(depth);
    temp_folder dir;
    const std::string sum = run_summary(dir, 0.05, depth, true);
    ASSERT_FALSE(sum.empty());
    EXPECT_GT(value_after(sum, "Total amount of infiltration="), 10.0) << sum;
    if (depth < 0.3) {
      EXPECT_GT(value_after(sum, "Total amount of exfiltration="), 1.0) << sum;
    }
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 5e-7) << sum;
    // Without the event's own recharge before its first groundwater step
    // these read 0.0029 and 0.0001 (event one) and 0.0016 (event two).
    EXPECT_LT(std::fabs(value_after(sum, "Richard equation mass balance error")), 5e-5) << sum;
    const std::string second = "reading precip. data for event   2";
    EXPECT_LT(std::fabs(value_after(sum, "Richard equation mass balance error", second)), 5e-5)
        << sum;
  }
}

}  // namespace
