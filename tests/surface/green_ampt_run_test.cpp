// A single 1 km cell under 30 mm/h of steady rain on a soil of Ks 1 cm/h,
// capillary head 10 cm and moisture deficit 0.3 (M = 3 cm), run through the
// whole program with the classic and the redistribution methods. The ponding
// time and the cumulative depths follow the Green-Ampt solution for steady
// rain: tp = Ks M / (i (i - Ks)) = 0.5 h with Fp = i tp = 1.5 cm, then
// t - tp = (F - Fp - M ln((M + F)/(M + Fp))) / Ks, which gives F = 1.956586 cm
// at 40 minutes and 6.118774 cm at 3 hours. In 10 s steps the classic method
// comes within 3e-4 of it (first order in the step), the redistribution
// method within 1e-6.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::value_after;
using test_support::write_file;

std::string one_cell(const char* value) {
  return std::string("north: 1000\nsouth: 0\neast: 1000\nwest: 0\nrows: 1\ncols: 1\n") + value +
         "\n";
}

TEST(GreenAmptRun, SingleCellUnderSteadyRainFollowsTheGreenAmptSolution) {
  const struct {
    const char* name;
    const char* cards;
  } methods[] = {
      {"classic", "GREEN_AMPT\n"},
      {"redistribution", "INF_REDIST\nPORE_INDEX pi.grd\nRESIDUAL_SAT rs.grd\n"},
  };
  const struct {
    int minutes;
    double F_cm;
  } times[] = {{30, 1.5}, {40, 1.956586}, {180, 6.118774}};
  for (const auto& m : methods) {
    for (const auto& t : times) {
      SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(t.minutes) + " min");
      temp_folder dir;
      const std::pair<const char*, const char*> maps[] = {
          {"msk", "1"}, {"ele", "10"},  {"k", "1"},    {"h", "10"},
          {"p", "0.45"}, {"m", "0.15"}, {"pi", "0.5"}, {"rs", "0.05"}};
      for (const auto& g : maps) write_file(dir.file(std::string(g.first) + ".grd"), one_cell(g.second));
      write_file(dir.file("s.prj"),
                 "TORVAPROJECT\nWATERSHED_MASK msk.grd\nELEVATION ele.grd\nSUMMARY s.sum\n"
                 "OUTLET_HYDRO s.otl\nGRIDSIZE 1000\nROWS 1\nCOLS 1\nSTART_DATE 2020 6 1\n"
                 "START_TIME 12 0\nTOT_TIME " + std::to_string(t.minutes) +
                     "\nTIMESTEP 10\nOUTROW 1\nOUTCOL 1\nOUTSLOPE 0.0001\nHYD_FREQ 10\n"
                     "MAP_FREQ 100000\nMANNING_N 10\nPRECIP_UNIF\nRAIN_INTENSITY 30\n"
                     "RAIN_DURATION " + std::to_string(t.minutes) +
                     "\nQUIET\nCONDUCTIVITY k.grd\nCAPILLARY h.grd\nPOROSITY p.grd\n"
                     "MOISTURE m.grd\n" + m.cards);
      const int status = test_support::run_command("cd '" + dir.path() + "' && OMP_NUM_THREADS=1 '" TORVA_EXE
                                                   "' s.prj > run.log")
                             .exit_status;
      ASSERT_EQ(status, 0) << read_file(dir.file("run.log"));
      const std::string sum = read_file(dir.file("s.sum"));
      // m3 on 1 km2: 1e4 m3 per cm.
      const double F_cm = value_after(sum, "Total amount of infiltration=") / 1e4;
      EXPECT_NEAR(F_cm, t.F_cm, 5e-4 * t.F_cm) << sum;
      EXPECT_NEAR(value_after(sum, "Total amount of precip="), 3.0 * t.minutes / 60.0 * 1e4, 0.01);
      EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 5e-7) << sum;
    }
  }
}

}  // namespace
