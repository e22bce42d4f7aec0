// Whole runs with overland boundary cells on a 3 x 3 grid of 30 m cells
// falling south: an outflow at normal depth in a corner, a level set once,
// a level following a series, an inflow in m3/s and an outflow in ft3/s
// larger than the cell can give. The printed balances close to round-off
// under every routing scheme, the inflow brings its series volume and the
// outflow's taken and unmet volumes add up to its series volume. A
// normal-depth outflow on a bed slope below 0 is refused, and so is a
// boundary cell inside an overland lake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::value_after;
using test_support::write_file;

// A row of a mapping table: the id in six columns, then the rest (for the
// OVERLAND_BOUNDARY table a description of eighty columns before the values).
std::string id_row(int id, const std::string& rest) {
  std::string row = std::to_string(id);
  row.resize(6, ' ');
  return row + rest + "\n";
}
std::string table_row(int id, const std::string& values) {
  std::string desc = "cell";
  desc.resize(80, ' ');
  return id_row(id, desc + values);
}

// Boundary ids by cell (3 ordinary): 4 (inflow)       3                  5 (outflow)
//                                    3                6 (level series)   2 (level set once)
//                                    1 (normal depth) 3 (outlet)         3
// `slope` is the bed slope of the normal-depth cell; `extra` more cards.
void write_project(const test_support::temp_folder& dir, const std::string& overtype,
                   const std::string& slope, const std::string& extra = "") {
  write_file(dir.file("g.msk"), test_support::uniform_3x3(1));
  write_file(dir.file("g.ele"),
             test_support::grid_3x3({10.2, 10.2, 10.2, 10.1, 10.1, 10.1, 10.0, 10.0, 10.0}));
  write_file(dir.file("b.idx"), test_support::grid_3x3({4, 3, 5, 3, 6, 2, 1, 3, 3}));
  write_file(dir.file("t.cmt"),
             "TORVA_INDEX_MAP_TABLES\nINDEX_MAP b.idx bnd\nOVERLAND_BOUNDARY bnd\nNUM_IDS 6\n"
             "ID DESC A B\n" +
                 table_row(1, "1 " + slope) + table_row(2, "2 10.25") + table_row(3, "0 0") +
                 table_row(4, "5 1") + table_row(5, "4 2") + table_row(6, "3 3") +
                 "TIME_SERIES_INDEX\nNUM_IDS 3\nID NAME\n" + id_row(1, "qin") + id_row(2, "qout") +
                 id_row(3, "head"));
  // 0.05 m3/s in; 3 ft3/s out of a cell that only rain feeds; a level
  // falling from 10.2 m to its cell's ground at 10.0 m over the run.
  write_file(dir.file("s.ts"),
             "TORVA_TS\nqin\nABSOLUTE\n2020 6 1 12 0 0.05\n2020 6 1 13 0 0.05\nEND_TS\n"
             "TORVA_TS\nqout\nABSOLUTE\n2020 6 1 12 0 -3\n2020 6 1 13 0 -3\nEND_TS\n"
             "TORVA_TS\nhead\nABSOLUTE\n2020 6 1 12 0 10.2\n2020 6 1 12 30 10.0\nEND_TS\n");
  write_file(dir.file("g.prj"),
             "TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\n"
             "OUTLET_HYDRO g.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\n"
             "START_TIME 12 0\nTOT_TIME 30\nTIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\n"
             "HYD_FREQ 5\nMAP_FREQ 60\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 20\n"
             "RAIN_DURATION 10\nMAPPING_TABLE t.cmt\nTIME_SERIES_FILE s.ts\nOV_BOUNDARY\n"
             "OVERTYPE " + overtype + "\n" + extra);
}

test_support::program_result run(const test_support::temp_folder& dir) {
  return test_support::run_torva(dir.path(), "g.prj", "2>&1");
}

TEST(BoundaryRuns, EveryTypeTogetherKeepsThePrintedBalances) {
  for (const char* overtype : {"explicit", "ADE", "ADE-PC"}) {
    SCOPED_TRACE(overtype);
    test_support::temp_folder dir;
    write_project(dir, overtype, "0.01");
    const test_support::program_result r = run(dir);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    const std::string sum = read_file(dir.file("g.sum"));
    // 20 mm/h for 10 minutes on 9 cells of 900 m2.
    EXPECT_NEAR(value_after(sum, "Total amount of precip="), 27.0, 0.005) << sum;
    // 0.05 m3/s over 1800 s.
    EXPECT_NEAR(value_after(sum, "Volume gained from specified discharge boundary:"), 90.0, 0.005);
    // 3 ft3/s over 1800 s is 152.91 m3: what the cell gave and what it could not.
    EXPECT_NEAR(value_after(sum, "Volume lost from specified discharge boundary:") +
                    value_after(sum, "Volume of specified discharge boundary unmet:"),
                3.0 * 0.0283168466 * 1800.0, 0.01)
        << sum;
    EXPECT_GT(value_after(sum, "Volume lost to specified slope boundary:"), 1.0) << sum;
    EXPECT_GT(value_after(sum, "Volume lost to specified head boundary:"), 1.0) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =")), 1e-5)
        << sum;
  }
}

TEST(BoundaryRuns, NormalDepthOutflowOnANegativeSlopeIsRefused) {
  test_support::temp_folder dir;
  write_project(dir, "explicit", "-0.01");
  const test_support::program_result r = run(dir);
  EXPECT_EQ(r.exit_status, 1) << r.output;
  EXPECT_NE(r.output.find("The overland boundary of cell 7 in the OVERLAND_BOUNDARY table is an "
                          "outflow at normal depth (type 1)\nwith a bed slope of -0.01; the slope "
                          "must be 0 or more."),
            std::string::npos)
      << r.output;
}

// The level series of the middle cell under an overland lake put water on
// the lake cell's own depth, which the lake does not hold: the run booked
// it as head gain and printed an overall balance error of 5.5 percent. The
// lake set-up refuses the layout.
TEST(BoundaryRuns, ABoundaryCellInAnOverlandLakeIsRefused) {
  test_support::temp_folder dir;
  write_file(dir.file("o.lak"), test_support::grid_3x3({0, 0, 0, 0, 1, 0, 0, 0, 0}));
  write_file(dir.file("o.lkf"), "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 10.1 0\n");
  write_project(dir, "ADE", "0.01", "OVERLAND_LAKE_MAP o.lak\nOVERLAND_LAKE_FILE o.lkf\n");
  const test_support::program_result r = run(dir);
  EXPECT_EQ(r.exit_status, 1) << r.output;
  EXPECT_NE(r.output.find("Grid cell 5 (row 2, column 2) lies in overland lake 1 of the map o.lak "
                          "and is\nan overland boundary cell of type 3."),
            std::string::npos)
      << r.output;
}

// An inflow cell beside a pit lake: the lake rises past the inflow cell's
// ground. Spreading onto the cell, the lake took it while the inflow went on
// acting on the cell's own depth, which a lake cell does not keep: with the
// explicit scheme the overall balance error grew to 30 % in half an hour,
// 75 % in ninety minutes. The lake spreads over other cells and meets the
// boundary cell across its faces.
TEST(BoundaryRuns, ALakeRisingPastABoundaryCellLeavesItOutAndKeepsItsWater) {
  for (const char* overtype : {"explicit", "ADE"}) {
    SCOPED_TRACE(overtype);
    test_support::temp_folder dir;
    write_file(dir.file("g.msk"), test_support::uniform_3x3(1));
    write_file(dir.file("g.ele"), test_support::grid_3x3({10.3, 10.0, 10.3, 10.1, 9.9, 10.1,
                                                           10.3, 10.3, 10.3}));
    write_file(dir.file("b.idx"), test_support::grid_3x3({1, 2, 1, 1, 1, 1, 1, 1, 1}));
    write_file(dir.file("t.cmt"),
               "TORVA_INDEX_MAP_TABLES\nINDEX_MAP b.idx bnd\nOVERLAND_BOUNDARY bnd\nNUM_IDS 2\n"
               "ID DESC A B\n" +
                   table_row(1, "0 0") + table_row(2, "5 1") +
                   "TIME_SERIES_INDEX\nNUM_IDS 1\nID NAME\n" + id_row(1, "qin"));
    write_file(dir.file("s.ts"),
               "TORVA_TS\nqin\nABSOLUTE\n2020 6 1 12 0 0.1\n2020 6 1 14 0 0.1\nEND_TS\n");
    write_file(dir.file("o.lak"), test_support::grid_3x3({0, 0, 0, 0, 1, 0, 0, 0, 0}));
    write_file(dir.file("o.lkf"), "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 9.9 0\n");
    write_file(dir.file("g.prj"),
               std::string("TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\n"
                           "OUTLET_HYDRO g.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\n"
                           "START_TIME 12 0\nTOT_TIME 90\nTIMESTEP 10\nOUTROW 3\nOUTCOL 2\n"
                           "OUTSLOPE 0.01\nHYD_FREQ 5\nMAP_FREQ 60\nMANNING_N 0.05\nPRECIP_UNIF\n"
                           "RAIN_INTENSITY 1\nRAIN_DURATION 10\nMAPPING_TABLE t.cmt\n"
                           "TIME_SERIES_FILE s.ts\nOV_BOUNDARY\nOVERLAND_LAKE_MAP o.lak\n"
                           "OVERLAND_LAKE_FILE o.lkf\nOVERTYPE ") +
                   overtype + "\n");
    const test_support::program_result r = run(dir);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    const std::string sum = read_file(dir.file("g.sum"));
    // 0.1 m3/s over 5400 s.
    EXPECT_NEAR(value_after(sum, "Volume gained from specified discharge boundary:"), 540.0, 0.01)
        << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =")), 1e-5)
        << sum;
  }
}

}  // namespace
