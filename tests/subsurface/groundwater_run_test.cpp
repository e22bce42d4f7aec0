// Short runs of the program on the 3 x 3 example grid with a two-zone soil
// over an aquifer: a well that pumps more than its cell holds, a water table
// inside the soil zone that rises under rain and falls under a well, and an
// aquifer that starts dry, and a run that ends with recharge on its way to
// the aquifer; and Richards soil columns over a pumped aquifer. In each the
// run's overall water balance, the soil balance and the groundwater balance
// close to what the summary prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::value_after;

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// Grids of the example's 3 x 3 extent, rows top to bottom.
std::string grid(const std::vector<double>& v) { return test_support::grid_3x3(v); }
std::string uniform(double value) { return test_support::uniform_3x3(value); }

struct aquifer_run {
  const char* name;
  std::vector<double> water_table, bottom;  // m
  double well;                              // m3/day from the centre cell, 0: none
  double porosity;                          // of the aquifer
  double zone_depth;                        // m, the soil zone
  double rain, rain_minutes, minutes;       // mm/h and the durations
  double conductivity;                      // of the aquifer, cm/h
  bool richards = false;                    // Richards soil columns in place of the two-zone soil
};

// Writes the project of the run (redistribution soil of porosity 0.45 over
// the aquifer, or Richards columns of three 20 cm layers of the same loam in
// 5 cm nodes; groundwater every model step of 60 s) into dir, runs it and
// returns its summary (empty when the run failed).
std::string run_summary(const temp_folder& dir, const aquifer_run& a) {
  const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";
  for (const char* f : {"minimal.msk", "minimal.ele"}) write_file(dir.file(f), read_file(example + f));
  write_file(dir.file("k.grd"), uniform(0.5));
  write_file(dir.file("h.grd"), uniform(10.0));
  write_file(dir.file("p.grd"), uniform(0.45));
  write_file(dir.file("m.grd"), uniform(0.2));
  write_file(dir.file("pi.grd"), uniform(0.3));
  write_file(dir.file("rs.grd"), uniform(0.05));
  write_file(dir.file("wt.grd"), grid(a.water_table));
  write_file(dir.file("ab.grd"), grid(a.bottom));
  write_file(dir.file("st.grd"), uniform(1.0));
  // One soil: per layer Ks (cm/h), saturated, residual and initial contents,
  // wilting point, field capacity, depth (cm), pore index, bubbling head
  // (cm) and node spacing (cm).
  write_file(dir.file("soil.txt"), "1\n1\n1\n1.0 0.45 0.05 0.30 0.1 0.2 20 0.3 -10 5\n"
                                   "1.0 0.45 0.05 0.30 0.1 0.2 20 0.3 -10 5\n"
                                   "1.0 0.45 0.05 0.30 0.1 0.2 20 0.3 -10 5\n");
  const char* soil =
      a.richards ? "INF_RICHARDS\nRICHARDS_C_OPTION brooks\nSOIL_TYPE_MAP st.grd\n"
                   "SOIL_LAYER_INPUT_FILE soil.txt\nAQUIFER_DELTA_Z 0.2\n"
                 : "INF_REDIST\nCONDUCTIVITY k.grd\nCAPILLARY h.grd\nPOROSITY p.grd\n"
                   "MOISTURE m.grd\nPORE_INDEX pi.grd\nRESIDUAL_SAT rs.grd\n";
  std::vector<double> types(9, 1.0);
  if (a.well > 0.0) types[4] = 6.0;  // the centre cell takes the static flux
  write_file(dir.file("bd.grd"), grid(types));
  char text[1024];
  std::snprintf(text, sizeof text,
                "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\nSUMMARY s.sum\n"
                "OUTLET_HYDRO s.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\n"
                "START_TIME 12 0\nTOT_TIME %g\nTIMESTEP 60\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\n"
                "HYD_FREQ 5\nMAP_FREQ 600\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY %g\n"
                "RAIN_DURATION %g\nQUIET\n%sSOIL_MOIST_DEPTH %g\nWATER_TABLE wt.grd\n"
                "AQUIFER_BOTTOM ab.grd\nGW_SIMULATION\n"
                "GW_UNIF_POROSITY %g\nGW_UNIF_HYCOND %g\nGW_LSOR_CON 1e-12\nGW_BOUNDFILE bd.grd\n%s",
                a.minutes, a.rain, a.rain_minutes, soil, a.zone_depth, a.porosity, a.conductivity,
                a.well > 0.0 ? "GW_FLUXBOUNDTABLE flux.txt\n" : "");
  write_file(dir.file("s.prj"), text);
  std::snprintf(text, sizeof text, "1\n2 2 %g\n", a.well);
  if (a.well > 0.0) write_file(dir.file("flux.txt"), text);
  const int status = test_support::run_torva(dir.path(), "s.prj", "> run.log").exit_status;
  EXPECT_EQ(status, 0) << a.name << "\n" << read_file(dir.file("run.log"));
  return status == 0 ? read_file(dir.file("s.sum")) : std::string();
}

// Ground of the example grid: 10.6 10.5 10.6 / 10.4 10.3 10.4 / 10.2 10.0 10.2.
const std::vector<double> ground = {10.6, 10.5, 10.6, 10.4, 10.3, 10.4, 10.2, 10.0, 10.2};

std::vector<double> below_ground(double depth) {
  std::vector<double> v = ground;
  for (double& x : v) x -= depth;
  return v;
}

TEST(GroundwaterRun, OverallBalanceClosesWithWellsDryCellsAndAWaterTableInTheSoilZone) {
  const std::vector<aquifer_run> runs = {
      // The water table on the zone's bottom, 1 m of aquifer of porosity 0.3
      // (243 m3 a cell) and a well asking 5000 m3/day (625 m3 in 3 hours):
      // the centre cell runs dry and its neighbours feed the well.
      {"well pumping more than the aquifer holds", below_ground(0.4), below_ground(1.4), 5000.0,
       0.3, 0.4, 10.0, 600.0, 180.0, 36000.0},
      // A 1 m zone with the water table 0.5 m down: rain raises it through
      // the zone (porosity 0.45 over an aquifer of 0.2) and the well draws the
      // centre down through the zone's bottom.
      {"water table inside the soil zone rising and falling", below_ground(0.5), below_ground(2.0),
       2000.0, 0.2, 1.0, 30.0, 120.0, 240.0, 1.0},
      // The water table on the aquifer bottom everywhere, 1 to 1.4 m down.
      {"aquifer that starts dry", below_ground(1.4), below_ground(1.4), 0.0, 0.3, 0.4, 30.0, 600.0,
       120.0, 1.0},
      // Ten hours, the run ending with recharge the soil handed down after
      // the last solve: it is on its way to the aquifer, in neither the soil
      // column nor the aquifer, and has left the soil.
      {"recharge on its way at the end", below_ground(0.4), below_ground(1.4), 5000.0, 0.3, 0.4,
       10.0, 600.0, 600.0, 3600.0},
      // Richards columns 0.5 m deep to the water table over 1.5 m of aquifer:
      // rain soaks in, and the well draws the water table down, the columns
      // taking up the water the aquifer gives as it falls.
      {"Richards columns over a pumped aquifer", below_ground(0.5), below_ground(2.0), 2000.0, 0.3,
       0.6, 30.0, 120.0, 240.0, 1.0, true},
      // The same run ended at 226 minutes, just as the falling water table
      // crosses a node: the water the columns took up is still owed by the
      // aquifer, which the next solve would charge.
      {"Richards columns ending with an exchange owed", below_ground(0.5), below_ground(2.0), 2000.0,
       0.3, 0.6, 30.0, 120.0, 226.0, 1.0, true},
      // A well asking 300000 m3/day: the water table falls through several
      // nodes in a minute, so the solve cuts its interval and the columns
      // follow it between the sub-steps as well as after the last.
      {"Richards columns over a well that empties its cell", below_ground(0.5), below_ground(2.0),
       300000.0, 0.3, 0.6, 30.0, 120.0, 240.0, 1.0, true},
      // A well asking 1000000 m3/day of a cell that holds 405 m3: the water
      // table falls to the aquifer bottom, several nodes at a time, and the
      // nodes it opens keep their residual water, which the aquifer gives.
      {"Richards columns over a well asking far more than its cell holds", below_ground(0.5),
       below_ground(2.0), 1000000.0, 0.3, 0.6, 30.0, 120.0, 240.0, 1.0, true},
  };
  for (const aquifer_run& a : runs) {
    temp_folder dir;
    const std::string sum = run_summary(dir, a);
    ASSERT_FALSE(sum.empty()) << a.name;
    // The summary prints the errors in per cent to 6 and 2 decimals.
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 5e-7) << a.name << "\n" << sum;
    // The Richards columns' balance is printed to 4 decimals.
    if (a.richards)
      EXPECT_LT(std::fabs(value_after(sum, "Richard equation mass balance error")), 5e-5) << a.name;
    else
      EXPECT_LT(std::fabs(value_after(sum, "Simple soil moisture mass balance =")), 5e-7) << a.name;
    EXPECT_LT(std::fabs(value_after(sum, "Mass Balance error =")), 0.005) << a.name;
    const double pumped = value_after(sum, "Total pumping from groundwater=");
    const double asked = a.well * a.minutes / 1440.0;
    EXPECT_GE(pumped, 0.0) << a.name;
    EXPECT_LE(pumped, asked + 0.005) << a.name;
    if (a.well == 5000.0) {
      EXPECT_LT(pumped, 0.8 * asked) << a.name;  // the dry cell cut the well
    }
  }
}

}  // namespace
