// The -ms, -tr and -mlsl modes end to end in a temporary folder: a project
// whose post command writes no output for the points of one corner of the
// box, the options refusal, and the files of the search.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::scoped_cwd;
using test_support::temp_folder;
using test_support::write_file;

// The fixture has already changed the working directory when files are copied from here, so this
// has to stay an absolute path.
const std::string example_dir = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";

// The line y = a + b x at x = 1..5 fitted to five points, a and b in
// [-10, 10]; the post command writes nothing when a > 0 and b > 0.
std::string line_pst() {
  // The counts "2 5" must match the two parameter lines and five observation lines below. The
  // observations lie exactly on a = -1, b = -2 (-1 - 2*1 = -3, -1 - 2*5 = -11), so the best point
  // is outside the corner that gives no output. The refusal test searches for "norestart
  // estimation" in this text, so the two words must stay together.
  return "pcf\n* control data\nnorestart estimation\n2 5 1 0 1\n1 1 single point 1 0 0\n"
         "10.0 2.0 0.3 0.01 10\n10.0 10.0 0.001 0\n0.1 aui\n8 1e-12 4 4 1e-12 4\n1 1 1\n"
         "0 0 1.5 1 0.05 case.prj\n* parameter groups\npg relative 0.01 0.0 always_2 2.0 "
         "parabolic\n* parameter data\na none relative 0.0 -10 10 pg 1.0 0.0 1\n"
         "b none relative 0.0 -10 10 pg 1.0 0.0 1\n* observation groups\nog\n"
         "* observation data\ny1 -3.0 1.0 og\ny2 -5.0 1.0 og\ny3 -7.0 1.0 og\ny4 -9.0 1.0 og\n"
         "y5 -11.0 1.0 og\n* model command line\ntrue ./post.sh\n* model input/output\n"
         "line.tpl line.dat\nline.ins model.out\n* prior information\n";
}

// argv holds pointers into the strings of words, so words must not be changed after construction,
// and a copy of this struct would still point into the original.
struct arguments {
  std::vector<std::string> words;
  std::vector<char*> argv;
  explicit arguments(std::vector<std::string> w) : words(std::move(w)) {
    for (std::string& s : words) argv.push_back(&s[0]);
    // The null entry ends the array as in the argv of main; it is not counted, because run passes
    // words.size().
    argv.push_back(nullptr);
  }
  int run(int (*mode)(char**, int)) {
    testing::internal::CaptureStdout();
    const int r = mode(argv.data(), static_cast<int>(words.size()));
    console = testing::internal::GetCapturedStdout();
    return r;
  }
  std::string console;
};

class search_modes : public ::testing::Test {
 protected:
  void SetUp() override {
    status_clear();
    fs::copy_file(example_dir + "minimal.msk", "minimal.msk");
    fs::copy_file(example_dir + "minimal.ele", "minimal.ele");
    // substr(13) drops "TORVAPROJECT\n", 12 letters and the newline, so the header can be written
    // again with SUPER_QUIET directly below it.
    write_file("case.prj",
               "TORVAPROJECT\nSUPER_QUIET\n" + read_file(example_dir + "minimal.prj").substr(13));
    write_file("line.tpl", "ptf $\n$a    $ $b    $\n");
    write_file("line.ins", "pif $\nl1 !y1!\nl1 !y2!\nl1 !y3!\nl1 !y4!\nl1 !y5!\n");
    // Removing model.out first keeps the output of the previous point from being read for a
    // failing one. For a = 3, b = 2 awk prints nothing, model.tmp stays empty and is not moved;
    // the final exit 0 then makes the command itself succeed, so the missing file is the sole sign
    // of failure.
    write_file("post.sh",
               "#!/bin/sh\nrm -f model.out\nawk '{ if ($1 > 0 && $2 > 0) exit; for(i=1;i<=5;i++) "
               "printf \"%.17g\\n\", $1 + $2*i }' values.in > model.tmp\n"
               "[ -s model.tmp ] && mv model.tmp model.out\nexit 0\n");
    fs::permissions("post.sh", fs::perms::owner_all);
    write_file("case.pst", line_pst());
  }
  void TearDown() override { status_clear(); }
  // folder_ must come before cwd_: cwd_ is built from its path and is destroyed first, so the old
  // directory is back before the folder object goes.
  temp_folder folder_;
  scoped_cwd cwd_{folder_.path()};
};

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST_F(search_modes, points_in_a_failing_corner_show_as_failed_and_the_search_ends) {
  // The 8 here is the number of runs, and the counts of results, seed lines and parameter lines
  // below all follow it.
  write_file("ms.in", "3 8\n");
  arguments ms({"torva", "-ms", "case"});
  EXPECT_EQ(ms.run(run_ms), 0) << ms.console;
  const std::string rec = read_file("slm_pru_ms1.rec");
  EXPECT_NE(rec.find("                        CT_MS1 CONTROL INFORMATION\n\n"), std::string::npos);
  // Limits the search for "failed" to the text before the results heading; if the heading were
  // absent, find would give npos and the whole record would be taken.
  const std::string table = rec.substr(0, rec.find("RESULTS OF CT OPTIMIZATION RUNS"));
  // The failing corner is a quarter of the box, 10 x 10 out of 20 x 20, so the test asks for at
  // least one failed point and not for an exact number.
  EXPECT_GE(count_of(table, "failed"), 1u) << rec;
  EXPECT_EQ(count_of(rec, "Results of CT inversion run number"), 8u);
  EXPECT_EQ(count_of(read_file("RandomNumberSeeds.prn"), "\n"), 8u);
  EXPECT_EQ(count_of(read_file("parameters.prn"), "\n"), 8u);
  // A search from a good point reaches the line a = -1, b = -2.
  EXPECT_NE(rec.find("\ta\t"), std::string::npos);
  EXPECT_NE(rec.find("-1.000000\n"), std::string::npos) << rec;

  write_file("mlsl.in", "10 0.3 4 0.01 Y 3 2 4 3 2 0.001\n");
  arguments mlsl({"torva", "-mlsl", "case"});
  EXPECT_EQ(mlsl.run(run_mlsl), 0) << mlsl.console;
  const std::string mrec = read_file("slm_pru_mlsl.rec");
  EXPECT_GE(count_of(mrec, "failed"), 1u);
  EXPECT_NE(mrec.find("RESULTS OF GLOBAL SEARCH PROCESS"), std::string::npos);
  EXPECT_NE(mrec.find("The global search process yielded a total objective function value of "),
            std::string::npos)
      << mrec;
}

TEST_F(search_modes, a_refused_options_file_runs_no_model) {
  write_file("tr.in", "Y 1 5 3 1\n");
  arguments tr({"torva", "-tr", "case"});
  EXPECT_EQ(tr.run(run_tr), 1);
  EXPECT_NE(tr.console.find("option negligible_fraction of tr.in is missing"), std::string::npos)
      << tr.console;
  EXPECT_FALSE(fs::exists("values.in"));
  EXPECT_EQ(read_file("slm_pru_ms2.rec"), "");

  std::string pst = line_pst();
  // Both texts are 20 characters long, so only the mode word changes and the rest of the case
  // stays valid.
  pst.replace(pst.find("norestart estimation"), 20, "norestart prediction");
  write_file("case.pst", pst);
  // These are the options that the first test runs with success, so the refusal can come from the
  // mode alone.
  write_file("mlsl.in", "10 0.3 4 0.01 Y 3 2 4 3 2 0.001\n");
  arguments mlsl({"torva", "-mlsl", "case"});
  EXPECT_EQ(mlsl.run(run_mlsl), 1);
  EXPECT_NE(mlsl.console.find("\nCurrently, the slm_pru_mlsl does not support prediction "
                              "capabilities.\nPlease change the PESTMODE parameter in the input "
                              "control\nfile to 'estimation' and recommence execution of "
                              "slm_pru_mlsl.\n\n"),
            std::string::npos)
      << mlsl.console;
  EXPECT_EQ(read_file("slm_pru_mlsl.rec"), "");
}

// "/r" appends to the case's record file; the points are still evaluated.
TEST_F(search_modes, restart_word_appends_and_every_point_is_run) {
  // Replaces the script of the fixture by one without the failing corner, which is why "failed"
  // must not appear in the record below.
  write_file("post.sh", "#!/bin/sh\nawk '{for(i=1;i<=5;i++) printf \"%.17g\\n\", $1 + $2*i}' "
                        "values.in > model.out\n");
  fs::permissions("post.sh", fs::perms::owner_all);
  write_file("ms.in", "4 2\n");
  arguments first({"torva", "-ms", "case"});
  ASSERT_EQ(first.run(run_ms), 0);
  const std::size_t size = read_file("case.rec").size();
  arguments again({"torva", "-ms", "case", "/r"});
  ASSERT_EQ(again.run(run_ms), 0) << again.console;
  // A rewritten file would stay near its first size and an appended one near twice that; the limit
  // lies between, so 1000 bytes must grow beyond 1500.
  EXPECT_GT(read_file("case.rec").size(), size + size / 2);
  const std::string rec = read_file("slm_pru_ms1.rec");
  EXPECT_EQ(rec.find("failed"), std::string::npos) << rec;
  EXPECT_NE(rec.find("-1.000000\n"), std::string::npos) << rec;
}

}  // namespace
