// The shuffled complex evolution search: the published test functions of the
// method solved in-process, the completion of the controls, the mechanics of
// the shuffling loops and their records, and the seeding of the generator.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "calibration/calibration.h"
#include "run/driver.h"
#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// Goldstein and Price's function of two parameters. Its global minimum is 3 at (0, -1): there the
// first factor is 1 and the second 30 + 9 x (18 - 48 + 27) = 3. As in all the criteria here, the
// values start at v[1].
double goldstein_price(const double* v) {
  const double x = v[1], y = v[2];
  const double a = 1.0 + (x + y + 1.0) * (x + y + 1.0) *
                             (19.0 - 14.0 * x + 3.0 * x * x - 14.0 * y + 6.0 * x * y + 3.0 * y * y);
  const double b = 30.0 + (2.0 * x - 3.0 * y) * (2.0 * x - 3.0 * y) *
                              (18.0 - 32.0 * x + 12.0 * x * x + 48.0 * y - 36.0 * x * y +
                               27.0 * y * y);
  return a * b;
}

// A curved valley along y = x^2 with its minimum 0 at (1, 1).
double rosenbrock(const double* v) {
  const double x = v[1], y = v[2];
  return 100.0 * (y - x * x) * (y - x * x) + (1.0 - x) * (1.0 - x);
}

// Hartman's six-dimensional function shifted up by 4 (the search minimises the
// absolute value).
double hartman6_plus4(const double* v) {
  static const double a[4][6] = {{10, 3, 17, 3.5, 1.7, 8},
                                 {0.05, 10, 17, 0.1, 8, 14},
                                 {3, 3.5, 1.7, 10, 17, 8},
                                 {17, 8, 0.05, 10, 0.1, 14}};
  static const double c[4] = {1.0, 1.2, 3.0, 3.2};
  static const double p[4][6] = {{0.1312, 0.1696, 0.5569, 0.0124, 0.8283, 0.5886},
                                 {0.2329, 0.4135, 0.8307, 0.3736, 0.1004, 0.9991},
                                 {0.2348, 0.1451, 0.3522, 0.2883, 0.3047, 0.6650},
                                 {0.4047, 0.8828, 0.8732, 0.5743, 0.1091, 0.0381}};
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    double e = 0.0;
    // The parameters are 1-based and the tables 0-based, hence v[j + 1] beside p[i][j].
    for (int j = 0; j < 6; ++j) e += a[i][j] * (v[j + 1] - p[i][j]) * (v[j + 1] - p[i][j]);
    sum += c[i] * std::exp(-e);
  }
  // The sum reaches 3.32237 at the global optimum, so the shifted value stays positive, with
  // 0.67763 as its lowest.
  return 4.0 - sum;
}

// Fixture for the search: a folder of its own for the output and log files, and the global status
// restored afterwards. prepare fills a record without an input file, and search runs it and closes
// its files.
class Sce : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = status;
    reset_file_folders();
    cwd_ = std::make_unique<test_support::scoped_cwd>(dir_.path());
  }
  void TearDown() override {
    cwd_.reset();
    reset_file_folders();
    status = saved_;
  }
  // A record ready to search a box with the given controls (defaults for the
  // points per complex and sub-complex), its output in the test folder.
  void prepare(sce_record& sce, int nopt, double lo, double hi, int ngs, int iseed, int maxn = 10000,
               int kstop = 10, double pcento = 1e-4, const std::string& output = "sce_output.out") {
    sce.nopt = nopt;
    sce.maxn = maxn;
    sce.kstop = kstop;
    sce.pcento = pcento;
    sce.ngs = ngs;
    // Does for a record built by hand what sce_setup does for an input file, where seed 0 also
    // reads as 3737.
    sce.iseed = iseed == 0 ? 3737 : iseed;
    // Makes sce_check_controls fill in npg, nps, nspl and mings. A test that wants its own values
    // must therefore assign them after prepare.
    sce.ideflt = 0;
    sce.initial.assign(nopt + 1, 0.0);
    sce.lower.assign(nopt + 1, lo);
    sce.upper.assign(nopt + 1, hi);
    sce.best.assign(nopt + 1, 0.0);
    testing::internal::CaptureStdout();
    sce_check_controls(sce);
    testing::internal::GetCapturedStdout();
    // A failed assertion in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(file_open("w", sce.output, output));
    sce.output_open = 1;
    // SCEUA refuses to run and returns -1 unless the set-up is marked complete.
    sce.setup_complete = 1;
  }
  // Runs the search on f and returns SCEUA's counter, which is the number of the next evaluation:
  // one more than the evaluations made. The console text is handed out only on request.
  int search(sce_record& sce, std::function<double(const double*)> f, std::string* console = nullptr) {
    sce.criterion = [f](const double* x, int) { return f(x); };
    testing::internal::CaptureStdout();
    const int counter = SCEUA(sce);
    const std::string text = testing::internal::GetCapturedStdout();
    if (console) *console = text;
    // The tests read the files right after this call, so the buffered text must be on disk by
    // then. The log is closed only if open, since opening it may have failed.
    file_close(sce.output);
    if (sce.sim_log.is_open()) file_close(sce.sim_log);
    return counter;
  }
  temp_folder dir_;
  std::unique_ptr<test_support::scoped_cwd> cwd_;
  status_record saved_;
};

// A final newline adds no empty line, so the size is the number of lines written.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The loop records of sce_output.out: (loop, counter, complexes) per record.
std::vector<std::vector<int>> loop_records(const std::string& text) {
  std::vector<std::vector<int>> out;
  // Matches three whole numbers followed by exactly three values with three decimals, to the end
  // of the line. Titles, parameter lines and closing messages fail it, so they are not taken for
  // loops.
  const std::regex head(R"(^ *(\d+) +(\d+)   +(\d+) +-?\d+\.\d{3} +-?\d+\.\d{3} +-?\d+\.\d{3}$)");
  for (const std::string& l : lines_of(text)) {
    std::smatch m;
    if (std::regex_match(l, m, head))
      out.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])});
  }
  return out;
}

// --- Published test functions.

TEST_F(Sce, GoldsteinPriceAndRosenbrockFromTenSeeds) {
  // A new record is built for each search, so no generator state or best point passes from one
  // seed or function to the next.
  for (int seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(seed);
    {
      sce_record sce;
      prepare(sce, 2, -2.0, 2.0, 2, seed);
      const int counter = search(sce, goldstein_price);
      // The counter runs one ahead, so counter - 1 is the number of evaluations spent.
      EXPECT_LT(counter - 1, 1000);
      EXPECT_NEAR(goldstein_price(sce.best.data()), 3.0, 1e-3);
      EXPECT_NEAR(sce.best[1], 0.0, 0.01);
      EXPECT_NEAR(sce.best[2], -1.0, 0.01);
    }
    {
      sce_record sce;
      prepare(sce, 2, -5.0, 5.0, 2, seed);
      search(sce, rosenbrock);
      EXPECT_LT(rosenbrock(sce.best.data()), 1e-4);
      EXPECT_NEAR(sce.best[1], 1.0, 0.02);
      EXPECT_NEAR(sce.best[2], 1.0, 0.02);
    }
  }
}

TEST_F(Sce, HartmanSixFindsTheGlobalMinimumFromMostSeeds) {
  int global = 0;
  for (int seed = 1; seed <= 20; ++seed) {
    sce_record sce;
    prepare(sce, 6, 0.0, 1.0, 8, seed);
    search(sce, hartman6_plus4);
    const double f = hartman6_plus4(sce.best.data());
    // A search may end in the global optimum, 4 - 3.32237 = 0.67763, or in the known local one, 4
    // - 3.20316 = 0.79684. Any other end fails at once, and at least 18 of the 20 seeds must reach
    // the global one.
    if (std::fabs(f - (4.0 - 3.32237)) < 1e-3) {
      ++global;
    } else {
      EXPECT_NEAR(f, 4.0 - 3.20316, 1e-3) << "seed " << seed;
    }
  }
  EXPECT_GE(global, 18);
}

// --- Mechanics on a cheap criterion.

double bowl(const double* x) { return 1.0 + (x[1] - 0.3) * (x[1] - 0.3) + (x[2] + 0.2) * (x[2] + 0.2); }

TEST_F(Sce, BudgetOfOnePopulationRunsNoLoop) {
  sce_record sce;
  // Two parameters give 2 x 2 + 1 = 5 points per complex, and two complexes make a population of
  // 10. That uses up the budget of 10, so the counter stops at 11 before any loop.
  prepare(sce, 2, -1.0, 1.0, 2, 7, 10);  // npg 5, npt 10
  std::string console;
  EXPECT_EQ(search(sce, bowl, &console), 11);
  const std::string out = read_file(dir_.file("sce_output.out"));
  EXPECT_TRUE(loop_records(out).empty());
  EXPECT_EQ(console.find("Evolution Loop Number 1"), std::string::npos);
  const std::vector<std::string> log = lines_of(read_file(dir_.file("sce_log_file.txt")));
  // The heading and one line for each of the ten evaluations.
  ASSERT_EQ(log.size(), 11u);
  EXPECT_EQ(log[0], "Sim No.   Cost     Minimum Cost:  Parameter Values");
  const std::regex line(R"(^[0-9 ]{5}  [ 0-9.-]{9} [ 0-9.-]{9}  :  -?\d\.\d{6}e[+-]\d\d -?\d\.\d{6}e[+-]\d\d$)");
  for (std::size_t i = 1; i < log.size(); ++i) {
    EXPECT_TRUE(std::regex_match(log[i], line)) << log[i];
    // The first five characters hold the simulation number, which starts at 1 and has no gaps.
    EXPECT_EQ(std::stoi(log[i].substr(0, 5)), static_cast<int>(i));
  }
}

TEST_F(Sce, KstopZeroStopsAfterTheFirstLoop) {
  sce_record sce;
  // With kstop 0 the test for a changed criterion is already met after one loop, long before the
  // 10000 evaluations are spent.
  prepare(sce, 2, -1.0, 1.0, 2, 3, 10000, 0, 1e-4);
  search(sce, bowl);
  const std::string out = read_file(dir_.file("sce_output.out"));
  const std::vector<std::string> l = lines_of(out);
  ASSERT_EQ(loop_records(out).size(), 1u);
  // Title, loop record, its parameter line, three lines of message and the final estimate.
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[0], "ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH");
  EXPECT_TRUE(std::regex_match(l[2], std::regex(R"(^( +-?\d+\.\d{3} ){2}$)"))) << l[2];
  EXPECT_EQ(l[3], " *** OPTIMIZATION TERMINATED BECAUSE THE CRITERION VALUE HAS NOT");
  // pcento is a fraction and is printed as a percentage: 1e-4 becomes 0.01.
  EXPECT_EQ(l[4], " CHANGED  0.01 PERCENT IN     0 SHUFFLING LOOPS ***");
  EXPECT_EQ(l[5], " *** PRINT THE FINAL PARAMETER ESTIMATE AND ITS CRITERION VALUE ***");
  EXPECT_TRUE(std::regex_match(l[6], std::regex(R"(^\d+\.\d{6} (-?\d\.\d{6}e[+-]\d\d ){2}$)"))) << l[6];
}

TEST_F(Sce, ComplexesFallOneALoopDownToTheMinimum) {
  sce_record sce;
  sce.ideflt = 1;
  prepare(sce, 2, -1.0, 1.0, 4, 11, 10000, 19, 0.0);
  // Controls as an input with ideflt 1 gives them.
  sce.ideflt = 1;
  sce.npg = 5;
  sce.nps = 3;
  sce.nspl = 5;
  // The lower limit for the number of complexes. One is dropped after a loop until it is reached,
  // so the search starts with 4, then has 3, then stays at 2.
  sce.mings = 2;
  sce.maxn = 200;
  search(sce, bowl);
  const std::vector<std::vector<int>> rec = loop_records(read_file(dir_.file("sce_output.out")));
  ASSERT_GE(rec.size(), 4u);
  const int expected[4] = {4, 3, 2, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rec[i][2], expected[i]);
  for (std::size_t i = 4; i < rec.size(); ++i) EXPECT_EQ(rec[i][2], 2);
  // The last record has reached the limit of 200, so the budget ended this search and not a lack
  // of change.
  EXPECT_EQ(rec.back()[1] >= 200, true);
}

TEST_F(Sce, NineParametersWriteEightValuesAndOne) {
  sce_record sce;
  // Nine parameters give 2 x 9 + 1 = 19 points in the single complex, so this limit lets the
  // controls pass; the test then sets its own.
  prepare(sce, 9, -1.0, 1.0, 1, 5, 19 + 1, 10, 1e-4);
  sce.maxn = 40;  // population 19, then one loop
  std::string console;
  search(sce, [](const double* x) {
    double s = 1.0;
    for (int j = 1; j <= 9; ++j) s += x[j] * x[j];
    return s;
  }, &console);
  const std::vector<std::string> l = lines_of(read_file(dir_.file("sce_output.out")));
  ASSERT_GE(l.size(), 4u);
  // Parameter values are written eight to a line, so the ninth stands alone on the next.
  EXPECT_TRUE(std::regex_match(l[2], std::regex(R"(^( +-?\d+\.\d{3} ){8}$)"))) << l[2];
  EXPECT_TRUE(std::regex_match(l[3], std::regex(R"(^ +-?\d+\.\d{3} $)"))) << l[3];
  EXPECT_NE(console.find(" *** OPTIMIZATION SEARCH TERMINATED BECAUSE THE LIMIT ON THE\n"
                         " MAXIMUM NUMBER OF TRIALS 40 EXCEEDED.  SEARCH WAS STOPPED AT\n"
                         " SUB-COMPLEX 0 OF COMPLEX 2 IN SHUFFLING LOOP 1 ***\n"),
            std::string::npos);
}

TEST_F(Sce, WholeComplexAsSubComplexDrawsNoPositions) {
  // A plane inside a wide box: every reflection lands inside and improves, so
  // the only draws are those of the initial population.
  sce_record sce;
  prepare(sce, 2, -1000.0, 1000.0, 1, 9, 10000, 10, 1e-4);
  sce.npg = 3;
  // A sub-complex as large as the complex takes all its points, so there is nothing to choose at
  // random.
  sce.nps = 3;
  sce.nspl = 1;
  // One more than the population of 3, so this search enters the loop, while the twin with a limit
  // of 3 stops after its population.
  sce.maxn = 4;
  // Replaces the box from prepare; element 0 is unused. Both searches now draw from 0 to 1000 with
  // seed 9 and so start from the same points.
  sce.lower = {0.0, 0.0, 0.0};
  sce.upper = {0.0, 1000.0, 1000.0};
  sce_record twin;
  prepare(twin, 2, 0.0, 1000.0, 1, 9, 3);
  twin.npg = 3;
  twin.nps = 3;
  twin.nspl = 1;
  twin.maxn = 3;
  // Falls steadily towards the upper corner and is never below 3000 in the box, so taking its
  // absolute value changes nothing.
  auto f = [](const double* x) { return 5000.0 - x[1] - x[2]; };
  search(sce, f);
  search(twin, f);
  // Equal generator states mean that the extra loop drew no random number. A draw for a position
  // or for a replacement point would move the first search ahead of its twin.
  EXPECT_EQ(sce.random_seed, twin.random_seed);
  EXPECT_EQ(sce.random_table.last, twin.random_table.last);
}

TEST_F(Sce, UnwritableLogStillEndsAtTheBudget) {
  // A folder with the log's name makes opening the log for writing fail, whatever rights the user
  // has.
  ASSERT_EQ(mkdir(dir_.file("sce_log_file.txt").c_str(), 0755), 0);
  sce_record sce;
  // With pcento 0 and kstop 19 the search is meant to run on to its limit of 60 evaluations.
  prepare(sce, 2, -1.0, 1.0, 2, 7, 60, 19, 0.0);
  int calls = 0;
  std::string console;
  const int counter = search(sce, [&calls](const double* x) { ++calls; return bowl(x); }, &console);
  // The count must not depend on the log: it rises with each call of the criterion, so the budget
  // still ends the search.
  EXPECT_EQ(counter, calls + 1);
  EXPECT_GE(counter, 60);
  EXPECT_NE(console.find("Error: unable to open the log file.\n"), std::string::npos);
  EXPECT_EQ(sce.log_failed, 1);
}

// --- Seeds.

TEST_F(Sce, SeedsReduceAndSearchesRepeat) {
  // Searches with the given seed and returns the text of the named output file, so two seeds are
  // equal when their whole records are. The log keeps one name in all runs and is overwritten by
  // the next.
  auto run = [this](int seed, const std::string& name) {
    sce_record sce;
    prepare(sce, 2, -2.0, 2.0, 2, seed, 10000, 10, 1e-4, name);
    search(sce, goldstein_price);
    return read_file(dir_.file(name));
  };
  const std::string s3737 = run(3737, "a.out");
  EXPECT_EQ(run(0, "b.out"), s3737);
  // The sign of a seed is dropped.
  EXPECT_EQ(run(5, "c.out"), run(-5, "d.out"));
  const std::string one = run(1, "e.out");
  // Must be read before the search is repeated, because the repeat writes to the same log.
  const std::string one_log = read_file(dir_.file("sce_log_file.txt"));
  EXPECT_EQ(run(1, "e.out"), one);
  EXPECT_EQ(read_file(dir_.file("sce_log_file.txt")), one_log);
  EXPECT_NE(one, s3737);
  // The extreme seeds reduce to the same sequence as seed 1. The smallest int is written as a
  // subtraction because 2147483648 is not an int, and it has no positive counterpart in that type,
  // so a plain change of sign would overflow.
  for (int big : {2147483647, -2147483647, static_cast<int>(-2147483647 - 1)}) {
    SCOPED_TRACE(big);
    EXPECT_EQ(run(big, "f.out"), one);
  }
}

// --- Input and controls.

struct control_case {
  // One input and what set-up must make of it. The six numbers are the completed controls; they
  // stay 0 in refused cases, where they are not compared.
  const char* name;
  const char* numbers;  // the input after its three file lines
  bool complete;
  std::string console;  // after the SCEIN opening line
  int npg, nps, nspl, mings, ngs, kstop;
};

TEST_F(Sce, ControlChecksAndRefusals) {
  const std::string kstop_warning =
      " **WARNING** THE NUMBER OF SHUFFLING LOOPS IN WHICH THE CRITERION VALUE\n"
      " MUST CHANGE SHOULD BE GREATER THAN 0 AND LESS THAN 10. kstop = 20 WAS\n"
      " WAS SPECIFIED.  BUT kstop = 5 WILL BE USED INSTEAD.\n"
      " *** TOTAL NUMBER OF WARNING MESSAGES IS 1\n";
  const std::string seven =
      "Error in your input file. The first line must have 7 parameters.\n";
  // The control line gives maxn, kstop, pcento, ngs, iseed, ideflt and nopt. With ideflt 0 the
  // line after it is overridden by defaults: for three parameters npg is 2 x 3 + 1 = 7, nps 3 + 1
  // = 4, nspl 7 and mings equals ngs. With 300 complexes the population would be 7 x 300 = 2100,
  // so ngs falls to 2 while mings keeps its 300. Equal bounds are refused like reversed ones.
  const std::vector<control_case> cases = {
      {"defaults", "500 5 0.01 2 1 0 3\n1 1 1 1 1 1\n0.5 0 1\n0.5 0 1\n0.5 0 1\n", true, "", 7,
       4, 7, 2, 2, 5},
      {"kstop 15", "500 15 0.01 2 1 0 3\n1 1 1 1 1 1\n0.5 0 1\n0.5 0 1\n0.5 0 1\n", true, "", 7,
       4, 7, 2, 2, 15},
      {"kstop 20", "500 20 0.01 2 1 0 3\n1 1 1 1 1 1\n0.5 0 1\n0.5 0 1\n0.5 0 1\n", true,
       kstop_warning, 7, 4, 7, 2, 2, 5},
      {"ngs 300", "5000 5 0.01 300 1 1 3\n7 4 7 300 0 0\n0.5 0 1\n0.5 0 1\n0.5 0 1\n", true,
       " **WARNING** THE NUMBER OF POINTS IN A COMPLEX 7 IS NOT\n"
       " A VALID CHOICE, SET IT TO DEFAULT\n"
       " **WARNING** THE NUMBER OF POINTS IN INITIAL POPULATION 2100 EXCEED\n"
       " THE POPULATION LIMIT.  SET NGS TO 2, AND NPG, NPS AND NSPL TO DEFAULTS\n"
       " *** TOTAL NUMBER OF WARNING MESSAGES IS 2\n",
       7, 4, 7, 300, 2, 5},
      {"equal bounds", "500 5 0.01 2 1 0 3\n1 1 1 1 1 1\n0.5 0 1\n1.0 2.0 2.0\n0.5 0 1\n",
       false, "ERROR:  Lower bound is greater than upper bound for varialbe 2\n", 0, 0, 0, 0, 0, 0},
      {"six controls", "500 5 0.01 2 1 0\n", false,
       "Error in your input file. The first line must have 7 parameters.\n"
       "Error: line 4 of the SCE input file sce.in gives no whole number nopt.\n", 0, 0, 0, 0, 0, 0},
      {"ngs 0", "500 5 0.01 0 1 0 3\n1 1 1 1 1 1\n0.5 0 1\n0.5 0 1\n0.5 0 1\n", false,
       " **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION 0 IS NOT A VALID CHOICE\n", 0, 0, 0, 0, 0, 0},
      {"missing triple", "500 5 0.01 2 1 0 3\n1 1 1 1 1 1\n0.5 0 1\n0.5 0 1\n", false,
       "Error: line 7 of the SCE input file sce.in gives no initial value, lower and upper "
       "bound for parameter 3.\n", 0, 0, 0, 0, 0, 0},
      {"non-numeric control", "500 5 x 2 1 0 3\n1 1 1 1 1 1\n0.5 0 1\n", false,
       seven + "Error: line 4 of the SCE input file sce.in gives no number pcento.\n", 0, 0, 0, 0, 0, 0},
      {"no parameters", "500 5 0.01 2 1 0 0\n1 1 1 1 1 1\n", false,
       "Error: line 4 of the SCE input file sce.in gives fewer than one parameter (nopt).\n", 0, 0, 0, 0, 0, 0},
      {"initial value outside", "500 5 0.01 2 1 1 1\n3 2 3 2 1 0\n1.5 0 1\n", false,
       "Error: line 6 of the SCE input file sce.in gives an initial value outside the bounds "
       "of parameter 1.\n", 0, 0, 0, 0, 0, 0},
  };
  for (const control_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project file is there but empty, and neither list.txt nor obs.txt exists; set-up
    // completes all the same, so it does not need their contents.
    write_file(dir_.file("p.prj"), "");
    write_file(dir_.file("sce.in"), std::string("p.prj\nlist.txt\nobs.txt\n") + c.numbers);
    sce_record sce;
    testing::internal::CaptureStdout();
    sce_setup("sce.in", sce, "sce_output.out");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, std::string(" ENTER THE SCEIN SUBROUTINE --- \n") + c.console);
    EXPECT_EQ(sce.setup_complete, c.complete ? 1 : 0);
    // A refused input leaves the record partly filled, so its fields are not compared.
    if (!c.complete) continue;
    EXPECT_EQ(sce.project_file, "p.prj");
    EXPECT_EQ(sce.observation_file, "obs.txt");
    EXPECT_EQ(sce.npg, c.npg);
    EXPECT_EQ(sce.nps, c.nps);
    EXPECT_EQ(sce.nspl, c.nspl);
    EXPECT_EQ(sce.mings, c.mings);
    EXPECT_EQ(sce.ngs, c.ngs);
    EXPECT_EQ(sce.kstop, c.kstop);
  }
}

TEST_F(Sce, SeedZeroReadsAs3737) {
  write_file(dir_.file("p.prj"), "");
  // The fifth number of the control line is the seed. The file names l and o need not exist for
  // set-up to complete.
  write_file(dir_.file("sce.in"), "p.prj\nl\no\n500 5 0.01 2 0 0 1\n1 1 1 1 1 1\n0.5 0 1\n");
  sce_record sce;
  testing::internal::CaptureStdout();
  sce_setup("sce.in", sce, "sce_output.out");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(sce.setup_complete, 1);
  EXPECT_EQ(sce.iseed, 3737);
}

TEST_F(Sce, IncompleteSetUpDoesNotSearch) {
  sce_record sce;
  testing::internal::CaptureStdout();
  sce_setup("missing.in", sce, "sce_output.out");
  // No criterion has been set on this record, so the search must stop at the incomplete set-up
  // before calling one.
  EXPECT_EQ(SCEUA(sce), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error getting new filename from missing.in\n"
            "Can't open SCE input file missing.in\n"
            "Error: unable to successufully setup SCE-UA. Unable to run.\n");
  sce_record small;
  // The population is 2 x 5 = 10 points, one more than the limit of 9 allows, so the search is
  // refused and the message names the 10.
  prepare(small, 2, 0.0, 1.0, 2, 1, 9);
  std::string console;
  EXPECT_EQ(search(small, bowl, &console), -1);
  EXPECT_NE(console.find("Increase the number of function calls to at least 10\n"),
            std::string::npos);
}

}  // namespace

// --- The -c mode on the example project.

namespace {

const std::string example_dir = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";

// Returns the project text with another value on its roughness card. Without the card the text
// comes back unchanged, so a caller that depends on the change should check for the card first.
std::string with_roughness(const std::string& project, const std::string& value) {
  const std::string card = "MANNING_N        0.1";
  std::string out = project;
  const std::size_t at = out.find(card);
  if (at != std::string::npos) out.replace(at, card.size(), "MANNING_N        " + value);
  return out;
}

}  // namespace

// A round trip: the project is run once with its own roughness 0.1, its outlet results become the
// observation, and the search has to find 0.1 again from those two numbers.
TEST_F(Sce, ModeRecoversTheRoughnessOfItsObservations) {
  for (const char* f : {"minimal.msk", "minimal.ele"})
    write_file(dir_.file(f), read_file(example_dir + f));
  const std::string project = read_file(example_dir + "minimal.prj");
  ASSERT_NE(project.find("MANNING_N        0.1"), std::string::npos);
  write_file(dir_.file("truth.prj"), project);
  // The key [N] stands where the roughness was; the replacement list k.lst names the same key and
  // the format in which a trial value is written.
  write_file(dir_.file("p.prj"), with_roughness(project, "[N]"));

  // The observation: the example's own outlet peak and volume at n = 0.1.
  calib_results holder;
  testing::internal::CaptureStdout();
  run_project("temp", "truth.prj", &holder);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(status.fatal, 0);
  // The results are 1-based, so with a single event they stand at index 1.
  ASSERT_EQ(holder.event_count, 1);
  char obs[200];
  // 17 significant digits carry a double through text without loss, so the true roughness can
  // reproduce the observation exactly.
  std::snprintf(obs, sizeof obs, "1\n%.17g 1 %.17g 1\n", holder.sim_peaks[1],
                holder.sim_volumes[1]);
  // The values have been copied into obs by now, so the buffers can go.
  calib_results_free_buffers(holder);
  reset_file_folders();
  write_file(dir_.file("obs.txt"), obs);
  write_file(dir_.file("k.lst"), "1\n[N] \"%.8lf\"\n");
  // 300 evaluations at most, two complexes, seed 1 and one parameter with the initial value 0.1
  // between 0.02 and 0.3.
  write_file(dir_.file("sce.in"),
             "p.prj\nk.lst\nobs.txt\n300 5 0.0001 2 1 0 1\n0 0 0 0 0 0\n0.1 0.02 0.3\n");

  testing::internal::CaptureStdout();
  const int exit_status = run_sce("sce.in");
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(exit_status, 0) << console;
  const std::vector<std::string> best = lines_of(read_file(dir_.file("0000_sce_best.out")));
  ASSERT_EQ(best.size(), 2u);
  int counter = 0;
  // The file says "calibration %d runs" where the console says "calibration after N runs"; the
  // number read here is used to check the console text.
  ASSERT_EQ(std::sscanf(best[0].c_str(), "The best results of the SCE calibration %d runs:",
                        &counter), 1) << best[0];
  EXPECT_NEAR(std::stod(best[1]), 0.1, 0.0005);
  EXPECT_NE(console.find("The best results of the SCE calibration after " +
                         std::to_string(counter) + " runs:\n"),
            std::string::npos);
  const std::string all = read_file(dir_.file("0000_results_all.out"));
  const std::string log = read_file(dir_.file("0000_sce_log_file.txt"));
  // A header line and a row per simulation in each.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), counter);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), counter);
  EXPECT_EQ(lines_of(read_file(dir_.file("sce_output.out")))[0],
            "ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH");
}

// A replacement list that cannot take the parameter values, or none at all,
// stops the mode before its first trial, as the Monte Carlo mode does: no
// project is run and no best point is reported.
TEST_F(Sce, ModeRefusesAListThatCannotTakeTheParameters) {
  for (const char* f : {"minimal.msk", "minimal.ele"})
    write_file(dir_.file(f), read_file(example_dir + f));
  write_file(dir_.file("p.prj"), with_roughness(read_file(example_dir + "minimal.prj"), "[N]"));
  write_file(dir_.file("obs.txt"), "1\n0.01 1 10 1\n");
  write_file(dir_.file("sce.in"),
             "p.prj\nk.lst\nobs.txt\n20 5 0.0001 2 1 0 1\n0 0 0 0 0 0\n0.1 0.02 0.3\n");
  struct list_case {
    const char* list;  // null: no list file
    const char* said;
  };
  // The first list has two keys where sce.in gives one parameter; the second case has no list file
  // at all.
  for (const list_case& c : {list_case{"2\n[N] \"%.8lf\"\n[M] \"%.8lf\"\n", "holds 2 keys for 1 parameters"},
                             list_case{nullptr, "unable to read the replacement list k.lst"}}) {
    SCOPED_TRACE(c.said);
    // Removes the list of the case before, so that the null case really finds none.
    std::remove(dir_.file("k.lst").c_str());
    if (c.list) write_file(dir_.file("k.lst"), c.list);
    testing::internal::CaptureStdout();
    const int exit_status = run_sce("sce.in");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit_status, 1);
    EXPECT_NE(console.find(c.said), std::string::npos) << console;
    EXPECT_EQ(console.find("The best results of the SCE calibration"), std::string::npos) << console;
    struct stat st {};
    // A failing stat shows that the file was never created, so no trial reached the point of
    // writing results.
    EXPECT_NE(stat(dir_.file("0000_results_all.out").c_str(), &st), 0);
    EXPECT_NE(stat(dir_.file("0000_sce_best.out").c_str(), &st), 0);
  }
}
