// The -slm mode end to end in a temporary folder: the case files it writes,
// an estimation of the rain intensity of a real project from its summary,
// a stop through pest.stp resumed with "/r", and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/toolbox.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::scoped_cwd;
using test_support::temp_folder;
using test_support::write_file;

const std::string example_dir = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";

// The parts of a case file that differ between tests. params and observations have no default
// text, and every line in them must end in a newline because the next section heading follows
// directly. npar and nobs must equal the numbers of those lines, with fixed parameters counted
// too.
struct pst_parts {
  std::string mode = "estimation";
  std::string restart = "norestart";
  std::string slm = "0 0 1.5 1";
  std::string noptmax = "50";
  std::string forcen = "always_3";
  std::string params;  // parameter data lines
  int npar = 1;
  std::string observations;
  int nobs = 1;
  std::string post = "./post.sh";
  std::string instruction = "sum.ins minimal.sum";
};

// The prior information heading comes last and is left empty, so a test can add a further section
// by appending to the result.
std::string pst(const pst_parts& p) {
  return "pcf\n* control data\n" + p.restart + " " + p.mode + "\n" + std::to_string(p.npar) +
         " " + std::to_string(p.nobs) + " 1 0 1\n1 1 single point 1 0 0\n10.0 2.0 0.3 0.01 10\n"
         "10.0 10.0 0.001 0\n0.1 aui\n" + p.noptmax + " 1e-12 4 4 1e-12 4\n1 1 1\n" + p.slm +
         " 0.05 case.prj\n* parameter groups\npg relative 0.01 0.0 " + p.forcen +
         " 2.0 parabolic\n* parameter data\n" + p.params + "* observation groups\nog\n"
         "* observation data\n" + p.observations + "* model command line\ntrue " + p.post +
         "\n* model input/output\nrain.tpl rain.dat\n" + p.instruction + "\n* prior information\n";
}

// argv for run_slm: the program name, -slm, then the words given.
struct arguments {
  std::vector<std::string> words;
  std::vector<char*> argv;
  // The two leading words go in before any pointer is taken, since an insertion may move the
  // strings and leave argv dangling. For {"case", "/r"} the mode sees four words: torva, -slm,
  // case, /r.
  explicit arguments(std::vector<std::string> w) : words(std::move(w)) {
    words.insert(words.begin(), {"torva", "-slm"});
    for (std::string& s : words) argv.push_back(&s[0]);
    argv.push_back(nullptr);
  }
  int run() {
    testing::internal::CaptureStdout();
    const int r = run_slm(argv.data(), static_cast<int>(words.size()));
    console = testing::internal::GetCapturedStdout();
    return r;
  }
  std::string console;
};

class slm_mode : public ::testing::Test {
 protected:
  void SetUp() override {
    status_clear();
    fs::copy_file(example_dir + "minimal.msk", "minimal.msk");
    fs::copy_file(example_dir + "minimal.ele", "minimal.ele");
    std::string project = read_file(example_dir + "minimal.prj");
    // The spacing must match the example project exactly. If the text is not found, replace gets
    // npos and throws, so a changed example stops the test in set-up instead of running with a
    // fixed intensity.
    const std::string rain = "RAIN_INTENSITY   20";
    project.replace(project.find(rain), rain.size(), "RAIN_INTENSITY   [rain]");
    // The 13 characters replaced are the header line with its newline, which is put back with the
    // added keywords below it.
    project.replace(project.find("TORVAPROJECT\n"), 13,
                    "TORVAPROJECT\nSUPER_QUIET\nREPLACE_PARAMS torva.in\nREPLACE_VALS values.in\n");
    write_file("case.prj", project);
    write_file("rain.tpl", "ptf $\n$rain    $\n");
    write_file("sum.ins", "pif $\n$Total amount of precip=$ !precip!\n");
    // Does nothing on purpose: the observation is read from the summary of the project, so the
    // project itself is the model until a test writes another script.
    write_file("post.sh", "#!/bin/sh\nexit 0\n");
    fs::permissions("post.sh", fs::perms::owner_all);
  }
  void TearDown() override { status_clear(); }
  temp_folder folder_;
  scoped_cwd cwd_{folder_.path()};
};

TEST_F(slm_mode, estimates_the_rain_intensity_of_a_project_from_its_summary) {
  pst_parts p;
  p.params = "rain none relative 20 1 100 pg 1.0 0.0 1\n";
  // 40.50 is 1.35 * 30, while the starting intensity of 20 corresponds to 27.0, so the estimation
  // has to move the parameter to pass.
  p.observations = "precip 40.50 1.0 og\n";
  write_file("case.pst", pst(p));
  arguments a({"case"});
  ASSERT_EQ(a.run(), 0) << a.console;
  const std::string rec = read_file("case.rec");
  double rain = 0.0;
  ASSERT_EQ(std::sscanf(read_file("case.par").c_str(), "%lf", &rain), 1) << rec;
  // 1.35 m3 per mm/h: 10 minutes of rain over nine 30 m cells.
  EXPECT_NEAR(rain, 30.0, 0.01);
  EXPECT_NE(rec.find("                            OPTIMISATION RESULTS\n"), std::string::npos);
  for (const char* name : {"case.sen", "case.mtt", "jac.txt"}) EXPECT_TRUE(fs::exists(name));
  EXPECT_NE(rec.find("Input control file case name: case\n"), std::string::npos);
}

// The post-run command is the model: it reads the two values of the line
// y = a + b x and writes y at x = 1..5, counting its calls; at call 12 it
// writes 1 into pest.stp.
void write_line_model(bool stop_at_12) {
  write_file("post.sh",
             std::string("#!/bin/sh\nn=$(cat calls 2>/dev/null || echo 0)\nn=$((n+1))\necho $n > "
                         "calls\n") +
                 (stop_at_12 ? "[ $n -eq 12 ] && echo 1 > pest.stp\n" : "") +
                 "awk '{for(i=1;i<=5;i++) printf \"%.17g\\n\", $1 + $2*i}' values.in > "
                 "model.out\n");
  fs::permissions("post.sh", fs::perms::owner_all);
  write_file("line.ins", "pif $\nl1 !y1!\nl1 !y2!\nl1 !y3!\nl1 !y4!\nl1 !y5!\n");
}

pst_parts line_case() {
  pst_parts p;
  // The stop test needs this word in place of the default "norestart", as it expects case.rst to
  // be there after the stop.
  p.restart = "restart";
  p.npar = 2;
  p.params = "a none relative 0.0 -10 10 pg 1.0 0.0 1\nb none relative 3.0 -10 10 pg 1.0 0.0 1\n";
  p.nobs = 5;
  // The least squares line is known by hand: the mean of y is 6.02, the slope is 19.9 / 10 = 1.99,
  // and the intercept is 6.02 - 1.99 * 3 = 0.05. The points do not lie exactly on it, so phi stays
  // above zero at the end.
  p.observations = "y1 2.1 1.0 og\ny2 3.9 1.0 og\ny3 6.2 1.0 og\ny4 7.8 1.0 og\ny5 10.1 1.0 og\n";
  p.instruction = "line.ins model.out";
  p.forcen = "always_2";
  return p;
}

TEST_F(slm_mode, a_stopped_estimation_resumes_from_its_restart_file) {
  write_file("rain.tpl", "ptf $\n$a    $ $b    $\n");
  // Goes back to the example project with its own rain intensity; a and b act on the observations
  // through the post command alone.
  write_file("case.prj",
             "TORVAPROJECT\nSUPER_QUIET\n" + read_file(example_dir + "minimal.prj").substr(13));
  write_line_model(false);
  write_file("case.pst", pst(line_case()));
  arguments full({"case"});
  ASSERT_EQ(full.run(), 0) << full.console;
  // Kept in memory because the later runs use the same case name and write case.par and case.rec
  // again.
  const std::string uninterrupted = read_file("case.par");
  const std::string full_rec = read_file("case.rec");
  EXPECT_FALSE(fs::exists("case.rst"));

  // Without this the count would go on from the full run, and the twelfth call of the next run
  // would not be number 12.
  std::remove("calls");
  write_line_model(true);
  // Here the case is given with its extension, and the resumed run below names it without, so both
  // forms must lead to the same files.
  arguments first({"case.pst"});
  ASSERT_EQ(first.run(), 0);
  EXPECT_TRUE(fs::exists("case.rst"));
  EXPECT_EQ(read_file("case.rec").find("OPTIMISATION RESULTS"), std::string::npos);
  // The calls file and the stopping script are left as they are: the count is already past 12, so
  // the script does not ask for a stop again.
  arguments resumed({"case", "/r"});
  ASSERT_EQ(resumed.run(), 0);
  const std::string rec = read_file("case.rec");
  EXPECT_NE(rec.find("\n\n                             .....RESTART.....\n\n"), std::string::npos);
  EXPECT_NE(rec.find("OPTIMISATION RESULTS"), std::string::npos);
  double a1 = 0, b1 = 0, a2 = 0, b2 = 0;
  ASSERT_EQ(std::sscanf(uninterrupted.c_str(), "%lf %lf", &a1, &b1), 2);
  ASSERT_EQ(std::sscanf(read_file("case.par").c_str(), "%lf %lf", &a2, &b2), 2);
  EXPECT_NEAR(a1, 0.05, 1e-6);
  EXPECT_NEAR(b1, 1.99, 1e-6);
  // Tighter than the 1e-6 used against the exact solution, because this compares two runs that
  // should follow the same path, whatever small error they share.
  EXPECT_NEAR(a2, a1, 1e-9);
  EXPECT_NEAR(b2, b1, 1e-9);
  const std::string phi_line = "Sum of squared weighted residuals (ie phi)";
  // rfind takes the last phi in each record, since the label can occur earlier too. The label has
  // 42 characters, so the 60 compared include 18 after it, where the value stands.
  EXPECT_EQ(rec.substr(rec.rfind(phi_line), 60), full_rec.substr(full_rec.rfind(phi_line), 60));
}

TEST_F(slm_mode, refusals_print_their_texts_and_fail) {
  {
    // With no words given, argv holds just the program name and -slm.
    std::vector<std::string> none;
    arguments a(none);
    EXPECT_EQ(a.run(), 1);
    EXPECT_NE(a.console.find("\nNo command line arguments.\nAt the command prompt, please also "
                             "enter the name\nof the input control file following the program "
                             "name, slm_pru.\n"),
              std::string::npos);
  }
  struct refusal {
    std::string mode;
    std::string params;
    int npar;
    std::string text;
  };
  // In the last case p1 = 200 is above 100, p2 = 0.5 is below 1, and p3 = 101 is reported although
  // it is fixed. p4 = 1 sits on its lower bound and is accepted: the expected text goes straight
  // from p3 to the closing sentence, so a line for p4 would break the match.
  const std::vector<refusal> cases = {
      {"prediction", "rain none relative 20 1 100 pg 1.0 0.0 1\n", 1,
       "\nCurrently, slm_pru does not support prediction capabilities similar to that within the "
       "PEST.\nPlease change the MODE parameter in the control\nfile to 'estimation' or "
       "'regularization' and recommence execution of slm_pru.\n\n"},
      {"estimation", "rain fixed relative 20 1 100 pg 1.0 0.0 1\n", 1,
       "\n\nThe number of adjustable model parameters is zero. \nModify the input control file "
       "and try again. \n\n\n"},
      {"estimation",
       "p1 none relative 200 1 100 pg 1.0 0.0 1\np2 none relative 0.5 1 100 pg 1.0 0.0 1\n"
       "p3 fixed relative 101 1 100 pg 1.0 0.0 1\np4 none relative 1 1 100 pg 1.0 0.0 1\n",
       4,
       "\nThe intial value for the following parameter is outside of its specified bounds: p1"
       "\nThe intial value for the following parameter is outside of its specified bounds: p2"
       "\nThe intial value for the following parameter is outside of its specified bounds: p3"
       "\nModify the input control file and try again."},
  };
  for (const refusal& r : cases) {
    SCOPED_TRACE(r.text);
    pst_parts p;
    p.mode = r.mode;
    p.params = r.params;
    p.npar = r.npar;
    p.observations = "precip 40.50 1.0 og\n";
    write_file("case.pst", pst(p));
    arguments a({"case"});
    EXPECT_EQ(a.run(), 1);
    EXPECT_NE(a.console.find(r.text), std::string::npos) << a.console;
    // The cases share one folder, so this also holds for the cases before it: a refusal must come
    // before the record file is created.
    EXPECT_FALSE(fs::exists("case.rec"));
  }
}

TEST_F(slm_mode, regularisation_writes_the_head_only_and_a_failed_project_fails) {
  pst_parts p;
  p.mode = "regularisation";
  p.params = "rain none relative 20 1 100 pg 1.0 0.0 1\n";
  p.observations = "precip 40.50 1.0 og\n";
  write_file("case.pst", pst(p) + "* regularisation\n10.0 10.5 0.1\n1.0 1e-10 1e10\n1.3 1e-2\n");
  arguments a({"case"});
  EXPECT_EQ(a.run(), 0) << a.console;
  const std::string rec = read_file("case.rec");
  // The record must stop right after its head, and the run still counts as a success although no
  // estimation follows.
  EXPECT_EQ(rec.substr(rec.size() - 3), "\n\n\n");
  EXPECT_EQ(rec.find("OPTIMIZATION RECORD"), std::string::npos);

  p.mode = "estimation";
  write_file("case.pst", pst(p));
  // Names a mask file that does not exist, so the project fails in the first model run, before the
  // post command could matter, and the mode must return 1.
  write_file("case.prj", "TORVAPROJECT\nWATERSHED_MASK nothere.msk\n");
  arguments b({"case"});
  EXPECT_EQ(b.run(), 1);
  EXPECT_NE(b.console.find("Model run 1 failed; the estimation stops.\n"), std::string::npos)
      << b.console;
}

}  // namespace
