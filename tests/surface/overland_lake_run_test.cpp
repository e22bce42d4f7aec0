// Whole runs with overland lakes: rain on a small grid whose water gathers in
// a pit lake or is fed by a lake held at its initial surface, in one event
// or in two events of a long-term run. The event and run balances that the
// summary prints count the water the lakes hold, over the cells they cover
// when each event starts and ends, and the water that holds a lake at its
// initial surface, so they close to round-off whichever routing scheme
// moves the water.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::value_after;

using test_support::read_file;
using test_support::write_file;

std::string grid(int rows, int cols, const std::function<std::string(int, int)>& value) {
  return test_support::grid_30m(rows, cols, value);
}

// Every value after `label` in `text`, in order.
std::vector<double> values_after(const std::string& text, const std::string& label) {
  std::vector<double> v;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
    v.push_back(std::strtod(text.c_str() + at + label.size(), nullptr));
  return v;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// A 5 x 7 bowl of 30 m cells around the cell (3, 4), its outlet in the lower
// right corner; lake 1 on the bottom of the bowl, and lake 2 (when asked
// for) in the upper left corner with its surface above its neighbours'
// ground, so that it feeds the grid and is held at its initial surface.
// With `wet_start`, every cell starts under 10 mm of water, the lake's own
// cell too (water the lake does not hold). With `wetland`, a wetland of
// 20 mm initial depth and a 0.3 mm bottom drop covers the lake's cell and
// the cell left of it: under the lake it takes no part.
struct lake_run {
  const char* name;
  const char* overtype;
  bool feeding_lake;
  bool wet_start;
  bool wetland;
};

TEST(OverlandLakeRun, PrintedBalancesCountTheLakes) {
  const lake_run cases[] = {
      {"pit lake, explicit", "explicit", false, false, false},
      {"pit lake, ADE", "ADE", false, false, false},
      {"pit and held lake, explicit", "explicit", true, false, false},
      {"pit and held lake, ADE", "ADE", true, false, false},
      {"pit lake on a wet grid, explicit", "explicit", false, true, false},
      {"pit lake on a wet grid, ADE", "ADE", false, true, false},
      {"pit lake over a wetland, explicit", "explicit", false, false, true},
      {"pit lake over a wetland, ADE", "ADE", false, false, true},
  };
  for (const lake_run& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::temp_folder dir;
    const int rows = 5, cols = 7;
    const auto ground = [](int r, int col) {
      return 10.0 + 0.02 * std::abs(r - 3) + 0.02 * std::abs(col - 4) - 0.001 * (r + col);
    };
    write_file(dir.file("g.msk"), grid(rows, cols, [](int, int) { return std::string("1"); }));
    write_file(dir.file("g.ele"), grid(rows, cols, [&](int r, int col) { return number(ground(r, col)); }));
    write_file(dir.file("o.lak"), grid(rows, cols, [&](int r, int col) {
                 if (r == 3 && col == 4) return std::string("1");
                 return std::string(c.feeding_lake && r == 1 && col == 1 ? "2" : "0");
               }));
    // Lake 1 stands 7 mm over its cell; lake 2 at 10.2 m, 0.12 m above its
    // neighbours' ground.
    write_file(dir.file("o.lkf"), std::string("TORVA_OVERLAND_LAKE_FILE\nLAKE 1 10.0 0\n") +
                                      (c.feeding_lake ? "LAKE 2 10.2 0\n" : ""));
    write_file(dir.file("g.prj"),
               std::string("TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\n"
                           "OUTLET_HYDRO g.otl\nGRIDSIZE 30\nROWS 5\nCOLS 7\nSTART_DATE 2020 6 1\n"
                           "START_TIME 12 0\nTOT_TIME 120\nTIMESTEP 10\nOUTROW 5\nOUTCOL 7\n"
                           "OUTSLOPE 0.01\nHYD_FREQ 1\nMAP_FREQ 120\nMANNING_N 0.05\nPRECIP_UNIF\n"
                           "RAIN_INTENSITY 60\nRAIN_DURATION 60\n"
                           "OVERLAND_LAKE_MAP o.lak\nOVERLAND_LAKE_FILE o.lkf\nOVERTYPE ") +
                   c.overtype + "\n" + (c.wet_start ? "OV_INIT_DEPTH wet.asc\n" : "") +
                   (c.wetland ? "MAPPING_TABLE t.cmt\n" : ""));
    write_file(dir.file("wet.idx"), grid(rows, cols, [](int r, int col) {
                 return std::string(r == 3 && (col == 3 || col == 4) ? "7" : "0");
               }));
    write_file(dir.file("t.cmt"), test_support::wetland_7_table());
    write_file(dir.file("wet.asc"), grid(rows, cols, [](int, int) { return std::string("0.01"); }));
    const test_support::program_result run = test_support::run_torva(dir.path(), "g.prj");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::string sum = read_file(dir.file("g.sum"));
    // 60 mm of rain on 35 cells of 900 m2.
    EXPECT_NEAR(value_after(sum, "Total amount of precip="), 1890.0, 0.01) << sum;
    // Most of the rain ends in the lakes.
    EXPECT_GT(value_after(sum, "Final volume in overland lakes="), 1000.0) << sum;
    EXPECT_NEAR(value_after(sum, "Overland lake mass bal error m^3:"), 0.0, 0.01) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =")), 1e-5)
        << sum;
  }
}

// Two events of a long-term run, six hours apart, on a 4 x 5 grid with a pit
// lake and a soil that takes little: the first event's runoff spreads the
// lake over the cells around it, and the second event starts with the lake
// water over all of them.
TEST(OverlandLakeRun, ASpreadLakeEntersTheNextEventWhole) {
  for (const char* overtype : {"explicit", "ADE"}) {
    SCOPED_TRACE(overtype);
    test_support::temp_folder dir;
    const int rows = 4, cols = 5;
    const auto ground = [](int r, int col) {
      return 10.0 + 0.02 * std::abs(r - 2) + 0.02 * std::abs(col - 3) - 0.001 * (r + col);
    };
    const auto uniform = [&](const char* v) {
      return grid(rows, cols, [v](int, int) { return std::string(v); });
    };
    write_file(dir.file("g.msk"), uniform("1"));
    write_file(dir.file("g.ele"), grid(rows, cols, [&](int r, int col) { return number(ground(r, col)); }));
    write_file(dir.file("o.lak"), grid(rows, cols, [](int r, int col) {
                 return std::string(r == 2 && col == 3 ? "1" : "0");
               }));
    write_file(dir.file("o.lkf"), "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 10.0 0\n");
    const char* maps[][2] = {{"c", "0.05"},   {"cap", "5"},    {"por", "0.45"}, {"moist", "0.3"},
                             {"pidx", "0.3"}, {"res", "0.05"}, {"alb", "0.2"}};
    for (const auto& m : maps) write_file(dir.file(std::string(m[0]) + ".map"), uniform(m[1]));
    std::string kal;
    for (int h = 0; h < 30; ++h) {
      char line[96];
      std::snprintf(line, sizeof line, "2020 6 %d %d 29.92 50 5 5 70 0.0 %.1f\n", 1 + (12 + h) / 24,
                    (12 + h) % 24, (12 + h) % 24 >= 7 && (12 + h) % 24 <= 17 ? 250.0 : 0.0);
      kal += line;
    }
    write_file(dir.file("w.kal"), kal);
    write_file(dir.file("rain.gag"),
               "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 45 45\nGAGES 2020 6 1 12 5 0.0\n"
               "GAGES 2020 6 1 12 35 25.0\n"
               "EVENT two\nNRGAG 1\nNRPDS 2\nCOORD 45 45\nGAGES 2020 6 1 18 7 0.0\n"
               "GAGES 2020 6 1 18 37 20.0\n");
    write_file(dir.file("g.prj"),
               std::string("TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\n"
                           "OUTLET_HYDRO g.otl\nGRIDSIZE 30\nROWS 4\nCOLS 5\nSTART_DATE 2020 6 1\n"
                           "START_TIME 12 0\nTOT_TIME 1440\nTIMESTEP 7\nOUTROW 4\nOUTCOL 5\n"
                           "OUTSLOPE 0.01\nHYD_FREQ 60\nMAP_FREQ 100000\nMANNING_N 0.05\nLONG_TERM\n"
                           "HMET_KAL w.kal\nET_CALC_DEARDORFF\nLATITUDE 40\nLONGITUDE 100\nGMT -6\n"
                           "PRECIP_FILE rain.gag\nINF_REDIST\nCONDUCTIVITY c.map\nCAPILLARY cap.map\n"
                           "POROSITY por.map\nMOISTURE moist.map\nPORE_INDEX pidx.map\n"
                           "RESIDUAL_SAT res.map\nSOIL_MOIST_DEPTH 1\nALBEDO alb.map\n"
                           "OVERLAND_LAKE_MAP o.lak\nOVERLAND_LAKE_FILE o.lkf\nOVERTYPE ") +
                   overtype + "\n");
    const test_support::program_result run = test_support::run_torva(dir.path(), "g.prj");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::string sum = read_file(dir.file("g.sum"));
    const std::vector<double> errors = values_after(sum, "mass conservation error:");
    const std::vector<double> initial = values_after(sum, "initial volume of overland flow:");
    ASSERT_EQ(errors.size(), 2u) << sum;
    ASSERT_EQ(initial.size(), 2u) << sum;
    // The lake took in most of the first event's 450 m3 of rain: the
    // second event starts with it.
    EXPECT_GT(initial[1], 300.0) << sum;
    for (const double e : errors) EXPECT_LT(std::fabs(e), 1e-5) << sum;
    EXPECT_NEAR(value_after(sum, "Overland lake mass bal error m^3:"), 0.0, 0.01) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =")), 1e-5)
        << sum;
    // Both events start on the lake's water, yet each one's rain begins at
    // its gauge's first record: 12:05 and 18:07, 5 and 367 minutes into the
    // run, to within a 7 s step.
    const std::vector<double> began = values_after(sum, "elapsed time when rain began:");
    ASSERT_EQ(began.size(), 2u) << sum;
    EXPECT_NEAR(began[0], 5.0, 7.0 / 60.0) << sum;
    EXPECT_NEAR(began[1], 367.0, 7.0 / 60.0) << sum;
  }
}

}  // namespace
