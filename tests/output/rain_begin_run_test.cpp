// Whole runs of one event under uniform rain of 20 mm/h for 20 minutes on a
// small bowl: the summary's elapsed time when rain began is the start of the
// first interval whose rain reached the ground past the canopy, whatever
// water stood on the ground when the event started (an overland lake, a
// wetland, an initial depth), and an event in which the canopy held all the
// rain says that none reached the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::write_file;

std::string grid(int rows, int cols, const std::function<std::string(int, int)>& value) {
  return test_support::grid_30m(rows, cols, value);
}

// The summary line that reports when rain began, without its label.
std::string rain_began(const std::string& sum) {
  const std::string label = "elapsed time when rain began:";
  const std::size_t at = sum.find(label);
  if (at == std::string::npos) return "(no line)";
  const std::size_t from = sum.find_first_not_of(' ', at + label.size());
  return sum.substr(from, sum.find('\n', from) - from);
}

struct begin_case {
  const char* name;
  bool lake;           // a pit lake standing 7 mm over its cell
  bool wet_start;      // 10 mm of water on every cell
  bool wetland;        // a wetland of 20 mm initial depth on two cells
  const char* canopy;  // interception storage, mm (nullptr: no interception)
  const char* want;
};

TEST(RainBeginRun, SummaryGivesWhenRainFirstReachedTheGround) {
  // 20 mm/h over 10 s steps is 1/180 mm a step: a canopy of 1.05 mm is full
  // during the interval from 180 s to 190 s, the first whose rain passes it.
  // A canopy of 10 mm holds the whole 6.7 mm of rain.
  const begin_case cases[] = {
      {"dry grid", false, false, false, nullptr, "0.00"},
      {"overland lake", true, false, false, nullptr, "0.00"},
      {"wet start", false, true, false, nullptr, "0.00"},
      {"wetland", false, false, true, nullptr, "0.00"},
      {"canopy on a dry grid", false, false, false, "1.05", "3.00"},
      {"canopy and overland lake", true, false, false, "1.05", "3.00"},
      {"canopy on a wet start", false, true, false, "1.05", "3.00"},
      {"canopy holding all the rain", false, false, false, "10", "none, no rain reached the ground"},
      {"canopy holding all the rain over a lake", true, false, false, "10",
       "none, no rain reached the ground"},
  };
  for (const begin_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::temp_folder dir;
    const int rows = 5, cols = 7;
    const auto uniform = [&](const char* v) {
      return grid(rows, cols, [v](int, int) { return std::string(v); });
    };
    write_file(dir.file("g.msk"), uniform("1"));
    write_file(dir.file("g.ele"), grid(rows, cols, [](int r, int col) {
                 char buf[32];
                 std::snprintf(buf, sizeof buf, "%.4f",
                               10.0 + 0.02 * std::abs(r - 3) + 0.02 * std::abs(col - 4) -
                                   0.001 * (r + col));
                 return std::string(buf);
               }));
    std::string prj =
        "TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\n"
        "OUTLET_HYDRO g.otl\nGRIDSIZE 30\nROWS 5\nCOLS 7\nSTART_DATE 2020 6 1\n"
        "START_TIME 12 0\nTOT_TIME 40\nTIMESTEP 10\nOUTROW 5\nOUTCOL 7\n"
        "OUTSLOPE 0.01\nHYD_FREQ 1\nMAP_FREQ 120\nMANNING_N 0.05\nPRECIP_UNIF\n"
        "RAIN_INTENSITY 20\nRAIN_DURATION 20\n";
    if (c.lake) {
      write_file(dir.file("o.lak"), grid(rows, cols, [](int r, int col) {
                   return std::string(r == 3 && col == 4 ? "1" : "0");
                 }));
      write_file(dir.file("o.lkf"), "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 10.0 0\n");
      prj += "OVERLAND_LAKE_MAP o.lak\nOVERLAND_LAKE_FILE o.lkf\n";
    }
    if (c.wet_start) {
      write_file(dir.file("wet.asc"), uniform("0.01"));
      prj += "OV_INIT_DEPTH wet.asc\n";
    }
    if (c.wetland) {
      write_file(dir.file("wet.idx"), grid(rows, cols, [](int r, int col) {
                   return std::string(r == 3 && (col == 3 || col == 4) ? "7" : "0");
                 }));
      write_file(dir.file("t.cmt"), test_support::wetland_7_table());
      prj += "MAPPING_TABLE t.cmt\n";
    }
    if (c.canopy != nullptr) {
      write_file(dir.file("cap.asc"), uniform(c.canopy));
      write_file(dir.file("coef.asc"), uniform("0"));
      prj += "INTERCEPTION\nSTORAGE_CAPACITY cap.asc\nINTERCEPTION_COEFF coef.asc\n";
    }
    write_file(dir.file("g.prj"), prj);
    const test_support::program_result run = test_support::run_torva(dir.path(), "g.prj");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::string sum = read_file(dir.file("g.sum"));
    EXPECT_EQ(rain_began(sum), c.want) << sum;
  }
}

}  // namespace
