// The global searches on published benchmark problems (Goldstein-Price,
// Hartman-6, the six-hump camel, Freudenstein-Roth) with the function as the
// model of one observation, the random start points against the minimal
// standard generator computed here, the MLSL formulas by hand, the repelled
// local searches and a project whose post command fails in a corner of the
// box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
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

// Converts the int counters of the control record to vector indices. Callers pass values of 0 or
// more, since a negative one would wrap to a huge index.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Simulated values 1..nobs from the plain parameter values 1..npar.
using model_fn = std::function<std::vector<double>(const std::vector<double>& x)>;

// The bounds are in stored units: for a "log" parameter they are base-10 logarithms, so 0 and 2
// mean 1 to 100.
struct bound {
  const char* name;
  double lower;
  double upper;
  const char* trans = "none";
};

// Builds a complete control record in memory and plays the model itself, so a search runs without
// a control file or an external program. The record stays open to changes between construction and
// search.
struct problem {
  toolbox_control c;
  model_fn f;
  // Counts every attempt, failed ones included, so 0 proves that a search was refused before its
  // first run.
  int runs = 0;
  // A run at these plain values fails (none when empty).
  std::function<bool(const std::vector<double>& x)> fails;

  problem(const std::vector<bound>& params, const std::vector<double>& observed, model_fn model)
      : f(std::move(model)) {
    c.pestmode = "estimation";
    c.rstfle = "norestart";
    c.npar = static_cast<int>(params.size());
    c.nobs = static_cast<int>(observed.size());
    // One parameter group and one observation group serve all. The vectors below are made one
    // longer than their counts because numbering starts at 1.
    c.npargp = 1;
    c.nobsgp = 1;
    c.rlambda1 = 10.0;
    c.rlamfac = 2.0;
    c.phiratsuf = 0.3;
    c.phiredlam = 0.01;
    c.numlam = 10;
    c.phiredswh = 0.1;
    c.noptmax = 50;
    // The stop tolerances are tiny so that a search ends close to the minimum. The tests ask for
    // an end phi below 1e-10, which looser values could miss.
    c.phiredstp = 1e-12;
    c.nphistp = 4;
    c.nphinored = 4;
    c.relparstp = 1e-12;
    c.nrelpar = 4;
    c.min_start_distance = 0.01;
    c.param_groups.resize(2);
    c.param_groups[1].name = "pg";
    // Three-point derivatives need two perturbed runs per parameter. evaluate serves them through
    // selectors 1 and 2.
    c.param_groups[1].forcen = "always_3";
    c.param_groups[1].dermthd = "parabolic";
    c.params.resize(at(c.npar) + 1);
    for (int k = 1; k <= c.npar; ++k) {
      param_data& p = c.params[at(k)];
      const bound& b = params[at(k - 1)];
      p.name = b.name;
      p.partrans = b.trans;
      p.group = "pg";
      p.lower = b.lower;
      p.upper = b.upper;
      // The start is the middle of the stored range. For a log parameter from 0 to 2 this is 1, a
      // natural value of 10.
      p.value = 0.5 * (b.lower + b.upper);
    }
    c.obs_groups.resize(2);
    c.obs_groups[1].name = "og";
    c.observations.resize(at(c.nobs) + 1);
    for (int i = 1; i <= c.nobs; ++i) {
      obs_data& o = c.observations[at(i)];
      o.name = "o" + std::to_string(i);
      o.obsval = observed[at(i - 1)];
      o.weight = 1.0;
      o.group = "og";
    }
    // Comes after the parameters are filled, since it depends on their kinds. A test that edits
    // parameters afterwards calls it again.
    count_param_kinds(c);
  }

  // Stands in for one model run. The selector chooses which parameter values go in and the slot
  // chooses which simulated array receives the results. It returns 1 for a failed run and 0
  // otherwise.
  int evaluate(toolbox_control& control, int selector, int slot) {
    ++runs;
    std::vector<double> x(at(control.npar) + 1, 0.0);
    for (int k = 1; k <= control.npar; ++k) {
      const param_data& d = control.params[at(k)];
      double v = selector == 1 ? d.perturbed_first : selector == 2 ? d.perturbed_second : d.value;
      // Log parameters are stored as logarithms, but the model function expects natural values: 2
      // becomes 100. The other kinds pass unchanged.
      if (d.partrans == "log") v = std::pow(10.0, v);
      x[at(k)] = v;
    }
    // Tested before any result is written, so a failed run leaves the earlier simulated values as
    // they were.
    if (fails && fails(x)) return 1;
    // The result vector counts from 1 like the observations, which is why each model function puts
    // a dummy 0.0 first.
    const std::vector<double> s = f(x);
    for (int i = 1; i <= control.nobs; ++i) {
      obs_data& o = control.observations[at(i)];
      (slot == 1 ? o.simulated_first : slot == 2 ? o.simulated_second : o.simulated) = s[at(i)];
    }
    return 0;
  }

  // Runs one search in the current folder; the search record in text.
  template <class Options, class Search>
  int search(Search run, const Options& options, global_search_outcome& out,
             std::string* text = nullptr) {
    toolbox_file_names names;
    // The output names derive from case.pst and lie in the current folder, which the fixture has
    // made a temporary one.
    FilesNamesForWrite(names, std::string("case.pst"));
    FILE* rec = std::fopen(names.rec_name.c_str(), "w");
    FILE* sen = std::fopen(names.sen_name.c_str(), "w");
    FILE* par = std::fopen(names.par_name.c_str(), "w");
    FILE* own = std::fopen("search.rec", "w");
    global_search_io io;
    io.engine.record = rec;
    io.engine.sensitivity = sen;
    io.engine.parameters = par;
    io.engine.names = &names;
    // Adapts evaluate to the engine's callback. It captures this, so the problem must outlive the
    // search, and it clears stop on each call.
    io.engine.model = [this](toolbox_control& control, int selector, int slot, int& stop) {
      stop = 0;
      return evaluate(control, selector, slot);
    };
    io.search_record = own;
    testing::internal::CaptureStdout();
    const int r = run(c, options, io, out);
    console = testing::internal::GetCapturedStdout();
    // Closing flushes the buffered text. Only then can search.rec be read back complete.
    for (FILE* h : {rec, sen, par, own}) std::fclose(h);
    if (text != nullptr) *text = read_file("search.rec");
    return r;
  }
  std::string console;
};

// A single observation f(x) - f_min with observed value 0: phi = (f - f_min)^2.
model_fn one_value(std::function<double(const std::vector<double>&)> f, double f_min) {
  return [f, f_min](const std::vector<double>& x) {
    // With the minimum subtracted, the single residual is 0 at the goal. An end phi below 1e-10
    // therefore means that f lies within 1e-5 of its minimum.
    return std::vector<double>{0.0, f(x) - f_min};
  };
}

// At (0, -1) the factor x + y + 1 is 0, so a = 1, and b = 30 + 9 * (18 - 48 + 27) = 3. The product
// 3 is the minimum that the test subtracts.
double goldstein_price(const std::vector<double>& v) {
  const double x = v[1], y = v[2];
  const double a = 1.0 + std::pow(x + y + 1.0, 2) *
                             (19.0 - 14.0 * x + 3.0 * x * x - 14.0 * y + 6.0 * x * y + 3.0 * y * y);
  const double b = 30.0 + std::pow(2.0 * x - 3.0 * y, 2) * (18.0 - 32.0 * x + 12.0 * x * x +
                                                            48.0 * y - 36.0 * x * y + 27.0 * y * y);
  return a * b;
}

double hartman6(const std::vector<double>& x) {
  static const double alpha[4] = {1.0, 1.2, 3.0, 3.2};
  static const double a[4][6] = {{10, 3, 17, 3.5, 1.7, 8},
                                 {0.05, 10, 17, 0.1, 8, 14},
                                 {3, 3.5, 1.7, 10, 17, 8},
                                 {17, 8, 0.05, 10, 0.1, 14}};
  static const double p[4][6] = {{1312, 1696, 5569, 124, 8283, 5886},
                                 {2329, 4135, 8307, 3736, 1004, 9991},
                                 {2348, 1451, 3522, 2883, 3047, 6650},
                                 {4047, 8828, 8732, 5743, 1091, 381}};
  double f = 0.0;
  for (int i = 0; i < 4; ++i) {
    double inner = 0.0;
    for (int j = 0; j < 6; ++j) {
      // The centres are held as whole numbers of ten-thousandths: 1312 stands for 0.1312. The
      // parameter index is shifted by one because x counts from 1 and the tables from 0.
      const double d = x[at(j + 1)] - 1e-4 * p[i][j];
      inner += a[i][j] * d * d;
    }
    f -= alpha[i] * std::exp(-inner);
  }
  return f;
}

double six_hump_camel(const std::vector<double>& v) {
  const double x = v[1], y = v[2];
  // Changing the sign of both x and y leaves the value unchanged, so each minimum has a mirror
  // image and a search may end at either.
  return (4.0 - 2.1 * x * x + x * x * x * x / 3.0) * x * x + x * y + (-4.0 + 4.0 * y * y) * y * y;
}

double distance_to(const std::vector<double>& end, const std::vector<double>& target) {
  double s = 0.0;
  // The end point counts from 1 and the target from 0, hence the shift. The sum runs over the
  // target's length.
  for (std::size_t k = 0; k < target.size(); ++k) s += std::pow(end[k + 1] - target[k], 2);
  return std::sqrt(s);
}

// The best local search of a search, by its end phi.
const local_search_result& best_of(const global_search_outcome& out) {
  // Needs at least one search. A failed first entry gives way to the first that succeeded, and if
  // all failed the first is returned. The result refers into the outcome, which must stay alive.
  const local_search_result* best = &out.searches.front();
  for (const local_search_result& r : out.searches)
    if (!r.failed && (best->failed || r.end_phi < best->end_phi)) best = &r;
  return *best;
}

// The minimal standard generator with its 32-entry shuffle, restarted from a
// non-positive seed: the first count deviates.
std::vector<double> minimal_standard(int seed, int count) {
  const long long m = 2147483647;
  // A negative seed is used by its magnitude and zero becomes 1. The state must never be 0, since
  // multiplication would keep it there.
  long long s = seed < 0 ? -static_cast<long long>(seed) : 1;
  s %= m;
  if (s == 0) s = 1;
  long long table[32];
  for (int j = 39; j >= 0; --j) {
    // The product stays below 2^31 * 16807, far within long long, so the remainder is exact
    // without splitting the multiplication.
    s = s * 16807 % m;
    // Forty steps are made. The first eight, j = 39 to 32, only warm up the state, and the
    // remaining 32 fill the table from its end to its start.
    if (j < 32) table[j] = s;
  }
  long long last = table[0];
  std::vector<double> d;
  for (int k = 0; k < count; ++k) {
    s = s * 16807 % m;
    // The divisor is 1 + 2147483646 / 32 = 67108864, which maps the largest state 2147483646 to
    // 31, so j stays within the table.
    const long long j = last / (1 + (m - 1) / 32);
    // The previous output picks the entry to hand out, and the fresh state takes its place.
    // Exchanging these two lines would return the fresh state and lose the shuffle.
    last = table[j];
    table[j] = s;
    d.push_back(static_cast<double>(last) / static_cast<double>(m));
  }
  return d;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping occurrences count too.
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line end adds no empty line, so the size equals the number of rows written.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class global_search_case : public ::testing::Test {
 protected:
  // Cleared before and after each test, because a refused or failed search would otherwise leave
  // its status to the next one.
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
  // Declared before cwd_, which is built from its path. Destruction runs the other way, so the
  // folder is left before it is removed.
  temp_folder folder_;
  scoped_cwd cwd_{folder_.path()};
};

TEST(random_starts, seed_sequence_states_and_run_seeds) {
  seed_sequence s;
  s.state = 0;
  // The state steps as a 32-bit unsigned number. Each run seed is minus half of it, rounded toward
  // zero: 1013904223 gives -506952111. Halving fits it into an int, and the negative sign restarts
  // the deviate generator.
  const unsigned states[3] = {1013904223u, 1196435762u, 3519870697u};
  const int seeds[3] = {-506952111, -598217881, -1759935348};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.next_run_seed(), seeds[i]);
    EXPECT_EQ(s.state, states[i]);
  }
}

// Bounds 1 and 100 stored as 0 and 2: drawn uniformly between 1 and 100.
TEST(random_starts, log_parameter_is_uniform_in_natural_units) {
  problem pr({{"k", 0.0, 2.0, "log"}}, {0.0},
             one_value([](const std::vector<double>&) { return 0.0; }, 0.0));
  // The negative seed starts the generator. Seed and state live outside the loop, so that each
  // draw continues the sequence instead of repeating the first value.
  int seed = -7;
  random_state state;
  int above = 0;
  const int draws = 10000;
  for (int i = 0; i < draws; ++i) {
    draw_random_start(pr.c, seed, state);
    if (std::pow(10.0, pr.c.params[1].value) > 10.0) ++above;
  }
  // Of the natural range 99 wide, 90 lies above 10, which is 0.909. A draw uniform in the
  // logarithm would give 0.5, so the test tells the two apart.
  EXPECT_NEAR(static_cast<double>(above) / draws, 90.0 / 99.0, 0.01);
}

// -ms with K = 3 and a fixed and a tied parameter: three parameters.prn lines
// and three seeds, each adjustable value lower + d (upper - lower) from the
// run seed's deviates; the same adjustable values without the fixed one.
TEST_F(global_search_case, multistart_start_points_follow_their_run_seeds) {
  const auto model = [](const std::vector<double>& x) {
    return std::vector<double>{0.0, x[1] - 1.0, x[2] - 2.0};
  };
  problem pr({{"a", -2.0, 4.0}, {"f", 0.0, 10.0, "fixed"}, {"b", 1.0, 3.0}, {"t", 0.0, 100.0, "tied"}},
             {0.0, 0.0}, model);
  pr.c.params[2].value = 7.5;
  pr.c.params[4].value = 4.0;
  pr.c.params[4].tie_parent_name = "b";
  pr.c.params[4].tied_name = "b";
  pr.c.params[3].value = 2.0;
  count_param_kinds(pr.c);
  // The ratio is the tied value over its parent's value, 4.0 / 2.0 = 2, so both values must be set
  // before this call.
  compute_tie_ratios(pr.c);
  ASSERT_NEAR(pr.c.params[4].tie_ratio, 2.0, 1e-12);
  ms_options o;
  o.seed = 99;
  o.pre_inversion_runs = 3;
  global_search_outcome out;
  std::string rec;
  ASSERT_EQ(pr.search(ms_search, o, out, &rec), 0) << pr.console;
  const std::vector<std::string> prn = lines_of(read_file("parameters.prn"));
  const std::vector<std::string> seeds = lines_of(read_file("RandomNumberSeeds.prn"));
  ASSERT_EQ(prn.size(), 3u);
  ASSERT_EQ(seeds.size(), 3u);
  // Recomputes the seeds independently from the option's starting state, one per start point in
  // the order of the file's rows.
  seed_sequence s;
  s.state = 99;
  for (int i = 0; i < 3; ++i) {
    const int seed = s.next_run_seed();
    EXPECT_EQ(std::stoi(seeds[at(i)]), seed);
    // Two deviates suffice for four parameters. Only a and b take one each; the fixed f between
    // them takes none, and t follows b.
    const std::vector<double> d = minimal_standard(seed, 2);
    double v[4] = {};
    ASSERT_EQ(std::sscanf(prn[at(i)].c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]), 4);
    EXPECT_NEAR(v[0], -2.0 + d[0] * 6.0, 1e-11);
    EXPECT_DOUBLE_EQ(v[1], 7.5);
    EXPECT_NEAR(v[2], 1.0 + d[1] * 2.0, 1e-11);
    // The tied value is no draw of its own: it must stay twice the drawn b, even where that
    // differs from its starting value.
    EXPECT_NEAR(v[3], 2.0 * v[2], 1e-10);
  }
  std::size_t blocks = 0;
  for (std::size_t p = rec.find("Results of CT inversion run number"); p != std::string::npos;
       p = rec.find("Results of CT inversion run number", p + 1))
    ++blocks;
  EXPECT_EQ(blocks, 3u);
  // Each search from its own point reaches the one minimum (1, 2).
  ASSERT_EQ(out.searches.size(), 3u);
  for (const local_search_result& r : out.searches) EXPECT_NEAR(r.end[1], 1.0, 1e-6);

  problem plain({{"a", -2.0, 4.0}, {"b", 1.0, 3.0}}, {0.0, 0.0}, model);
  global_search_outcome plain_out;
  ASSERT_EQ(plain.search(ms_search, o, plain_out), 0);
  for (int i = 1; i <= 3; ++i) {
    // The second column of this problem corresponds to the third of the other, since the fixed
    // parameter is left out.
    EXPECT_DOUBLE_EQ(plain_out.points[at(i)][1], out.points[at(i)][1]);
    EXPECT_DOUBLE_EQ(plain_out.points[at(i)][2], out.points[at(i)][3]);
  }
}

// Seeds written with "Y" and read back with "N" under another seed give the
// same points; a file that runs out warns once and goes on with computed seeds.
TEST_F(global_search_case, seeds_file_repeats_the_points) {
  const auto model = one_value(six_hump_camel, -1.0316284535);
  problem first({{"x", -3.0, 3.0}, {"y", -2.0, 2.0}}, {0.0}, model);
  // Few iterations and a single inversion keep the searches short, as only the start points and
  // the seed file matter here.
  first.c.noptmax = 3;
  tr_options o;
  o.seed_answer = "Y";
  o.seed = 5;
  o.pre_inversion_runs = 4;
  o.max_inversions = 1;
  o.max_searches_no_gain = 1;
  global_search_outcome a;
  ASSERT_EQ(first.search(tr_search, o, a), 0);
  problem again({{"x", -3.0, 3.0}, {"y", -2.0, 2.0}}, {0.0}, model);
  again.c.noptmax = 3;
  o.seed_answer = "N";
  // A different seed, so that equal points can come only from the file written by the first
  // search.
  o.seed = 123456;
  // Six points against four stored seeds: points 5 and 6 need computed ones, yet the warning must
  // appear once and not twice.
  o.pre_inversion_runs = 6;
  global_search_outcome b;
  ASSERT_EQ(again.search(tr_search, o, b), 0);
  for (int i = 1; i <= 4; ++i)
    for (int k = 1; k <= 2; ++k) EXPECT_DOUBLE_EQ(a.points[at(i)][at(k)], b.points[at(i)][at(k)]);
  // The computed seeds do not start over with the file's first seed, or point 5 would repeat point
  // 1.
  EXPECT_NE(a.points[1][1], b.points[5][1]);
  std::size_t warnings = 0;
  for (std::size_t p = again.console.find("RandomNumberSeeds.prn has no more seeds");
       p != std::string::npos; p = again.console.find("RandomNumberSeeds.prn has no more seeds", p + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u);
}

// Common settings for the benchmark searches. The limits allow several iterations and local
// searches, and the stop-reason test lowers them one at a time.
mlsl_options benchmark_mlsl() {
  mlsl_options o;
  o.sample_size = 50;
  o.reduction = 0.1;
  o.sigma = 4.0;
  o.skip_distance = 0.01;
  o.seed_answer = "Y";
  o.seed = 2024;
  o.max_iterations = 6;
  o.max_local_searches = 8;
  o.max_searches_no_gain = 3;
  o.max_iterations_no_gain = 2;
  o.negligible_fraction = 0.001;
  return o;
}

TEST_F(global_search_case, mlsl_finds_the_goldstein_price_minimum) {
  problem pr({{"x", -2.0, 2.0}, {"y", -2.0, 2.0}}, {0.0}, one_value(goldstein_price, 3.0));
  global_search_outcome out;
  std::string rec;
  ASSERT_EQ(pr.search(mlsl_search, benchmark_mlsl(), out, &rec), 0) << pr.console;
  ASSERT_TRUE(out.has_best);
  EXPECT_LT(out.best_phi, 1e-10);
  const local_search_result& best = best_of(out);
  // Phi alone could be small some way off, as f is flat near its minimum, so the position is
  // checked as well.
  EXPECT_LT(distance_to(best.end, {0.0, -1.0}), 1e-3);
  EXPECT_NE(rec.find("RESULTS OF GLOBAL SEARCH PROCESS"), std::string::npos);
  EXPECT_NE(rec.find("A LS will be performed from vector 1 of the reduced sample in iteration 1\n"),
            std::string::npos);
}

TEST_F(global_search_case, mlsl_finds_the_hartman6_minimum) {
  std::vector<bound> box;
  // All six parameters range over the unit interval, so distances in the box and normalised
  // distances are the same.
  for (const char* n : {"x1", "x2", "x3", "x4", "x5", "x6"}) box.push_back({n, 0.0, 1.0});
  problem pr(box, {0.0}, one_value(hartman6, -3.32236801141551));
  global_search_outcome out;
  ASSERT_EQ(pr.search(mlsl_search, benchmark_mlsl(), out), 0) << pr.console;
  ASSERT_TRUE(out.has_best);
  EXPECT_LT(out.best_phi, 1e-10);
  EXPECT_LT(distance_to(best_of(out).end, {0.20169, 0.15001, 0.47687, 0.27533, 0.31165, 0.65730}),
            1e-3);
}

TEST_F(global_search_case, trajectory_repulsion_finds_a_six_hump_camel_minimum) {
  problem pr({{"x", -3.0, 3.0}, {"y", -2.0, 2.0}}, {0.0}, one_value(six_hump_camel, -1.0316284535));
  tr_options o;
  o.seed_answer = "Y";
  o.seed = 31;
  // Thirty points are evaluated, but at most five inversions start from them, so the ranking and
  // the repulsion decide which are used.
  o.pre_inversion_runs = 30;
  o.max_inversions = 5;
  o.max_searches_no_gain = 3;
  o.negligible_fraction = 0.001;
  global_search_outcome out;
  std::string rec;
  ASSERT_EQ(pr.search(tr_search, o, out, &rec), 0) << pr.console;
  ASSERT_TRUE(out.has_best);
  EXPECT_LT(out.best_phi, 1e-10);
  const local_search_result& best = best_of(out);
  // Either of the two mirrored minima is accepted, since which one is reached depends on the start
  // points.
  EXPECT_LT(std::min(distance_to(best.end, {0.08984, -0.71266}),
                     distance_to(best.end, {-0.08984, 0.71266})),
            1e-3);
  // The first search starts from the best-ranked point.
  double lowest = 1e300;
  for (std::size_t i = 1; i < out.points.size(); ++i) lowest = std::min(lowest, out.point_phi[i]);
  // start_point is a number into points and point_phi, both counting from 1.
  EXPECT_EQ(out.point_phi[at(out.searches[0].start_point)], lowest);
  EXPECT_NE(rec.find("This value was obtained from inversion run number"), std::string::npos);
}

// A candidate next to the first start but far from one traced point beats a
// candidate farther from the nearest stored point.
TEST(trajectory_repulsion, second_start_is_farthest_from_one_traced_point) {
  // The unequal widths 1 and 2 matter: distances are taken after dividing by the range. The model
  // is constant because only the geometry is tested.
  problem pr({{"x", 0.0, 1.0}, {"y", 0.0, 2.0}}, {0.0},
             one_value([](const std::vector<double>&) { return 0.0; }, 0.0));
  trajectory_store store;
  for (const std::vector<double>& column : {std::vector<double>{0, 0.1, 0.2},
                                            std::vector<double>{0, 0.9, 1.8}}) {
    pr.c.params[1].value = column[1];
    pr.c.params[2].value = column[2];
    store.add_start(pr.c);
  }
  // Normalised: point 1 lies 0.02 from the first column and 1.12 from the
  // second; point 2 lies 0.57 from both, farther from its nearest column.
  const std::vector<std::vector<double>> points = {
      {}, {0, 0.1, 0.24}, {0, 0.5, 1.0}, {0, 0.9, 1.8}};
  // The last list ranks the points: place 1 holds point 1 and place 2 holds point 2. A 0 marks a
  // place that is no longer open, as in the next call.
  EXPECT_EQ(tr_choose_start(pr.c, points, {0, 1, 2}, store), 1);
  EXPECT_EQ(tr_choose_start(pr.c, points, {0, 0, 2}, store), 2);
  // A candidate on every stored column: the best-ranked open one.
  trajectory_store on_it;
  pr.c.params[1].value = 0.9;
  pr.c.params[2].value = 1.8;
  on_it.add_start(pr.c);
  // The result is the place in the ranking, not the point number: the candidate is point 3, which
  // lies on the stored column, yet the answer is 2.
  EXPECT_EQ(tr_choose_start(pr.c, points, {0, 0, 3}, on_it), 2);
  // With no open place left the answer is 0, which is free for this because places count from 1.
  EXPECT_EQ(tr_choose_start(pr.c, points, {0, 0, 0}, on_it), 0);
}

TEST_F(global_search_case, multistart_on_freudenstein_roth_finds_both_minima) {
  const auto model = [](const std::vector<double>& x) {
    const double a = x[1], b = x[2];
    // At (5, 4) both residuals vanish: -13 + 5 + 2 * 4 = 0 and -29 + 5 + 6 * 4 = 0. The other
    // minimum keeps a positive phi.
    return std::vector<double>{0.0, -13.0 + a + ((5.0 - b) * b - 2.0) * b,
                               -29.0 + a + ((b + 1.0) * b - 14.0) * b};
  };
  problem pr({{"x1", 0.0, 20.0}, {"x2", -5.0, 10.0}}, {0.0, 0.0}, model);
  ms_options o;
  o.seed = 11;
  o.pre_inversion_runs = 8;
  global_search_outcome out;
  std::string rec;
  ASSERT_EQ(pr.search(ms_search, o, out, &rec), 0) << pr.console;
  ASSERT_EQ(out.searches.size(), 8u);
  bool global = false;
  bool local = false;
  for (const local_search_result& r : out.searches) {
    // A failed search has no end point to compare with a minimum.
    if (r.failed) continue;
    // The local minimum is allowed for by separate bounds below: 0.01 in position and 0.1 percent
    // of 48.9843 in phi, as its position is given to few digits.
    if (distance_to(r.end, {5.0, 4.0}) < 1e-4 && r.end_phi < 1e-10) global = true;
    if (distance_to(r.end, {11.41, -0.897}) < 0.01 && std::fabs(r.end_phi - 48.9843) < 0.049)
      local = true;
  }
  EXPECT_TRUE(global) << rec;
  EXPECT_TRUE(local) << rec;
}

TEST(mlsl_by_hand, log_gamma_critical_distance_and_bayesian_rule) {
  const double pi = 4.0 * std::atan(1.0);
  // Gamma(0.5) is the square root of pi and Gamma(10) is 9! = 362880, which gives reference values
  // without a second implementation.
  EXPECT_NEAR(log_gamma(0.5), std::log(std::sqrt(pi)), 1e-9);
  EXPECT_NEAR(log_gamma(0.5), 0.5723649429, 1e-9);
  EXPECT_NEAR(log_gamma(10.0), std::log(362880.0), 1e-9);
  problem pr({{"x", -2.0, 2.0}, {"y", -2.0, 2.0}, {"z", 0.0, 5.0, "fixed"}}, {0.0},
             one_value([](const std::vector<double>&) { return 0.0; }, 0.0));
  pr.c.sigma = 4.0;
  // Two adjustable parameters span an area of 4 * 4 = 16, and the fixed one counts neither as
  // dimension nor as volume. The distance is sqrt(16 * 4 * ln(20) / 20) / sqrt(pi) = 1.7468, where
  // the second 4 is sigma.
  EXPECT_NEAR(mlsl_critical_distance(pr.c, 20), 1.746834, 1e-6);
  // The logarithm of 1 is 0, so a single point has no critical distance.
  EXPECT_DOUBLE_EQ(mlsl_critical_distance(pr.c, 1), 0.0);
  // The rule is w * (n - 1) / (n - w - 2) <= w + 0.5 for w minima and n points. One minimum with
  // 10 points gives 9 / 7 = 1.29 against 1.5, so it stops; two give 18 / 6 = 3 against 2.5, so it
  // goes on.
  EXPECT_TRUE(mlsl_bayes_stop(1, 10.0));
  EXPECT_FALSE(mlsl_bayes_stop(2, 10.0));
  // With 20 points two minima give 2 * 19 / 16 = 2.375, below 2.5.
  EXPECT_TRUE(mlsl_bayes_stop(2, 20.0));
  // Here n - w - 2 is 0. The rule must answer no instead of dividing.
  EXPECT_FALSE(mlsl_bayes_stop(3, 5.0));
}

TEST(repelled_search, proximity_test_distances) {
  problem pr({{"x", 0.0, 10.0}, {"y", 0.0, 1.0}}, {0.0},
             one_value([](const std::vector<double>&) { return 0.0; }, 0.0));
  // The limit lies between the probes at 0.05 and 0.2. The two probes at or almost at the column
  // count as not near, which keeps a search from being repelled by its own start.
  pr.c.min_start_distance = 0.1;
  trajectory_store store;
  pr.c.params[1].value = 5.0;
  pr.c.params[2].value = 0.5;
  store.add_start(pr.c);
  struct probe {
    double x, y;
    int near;
  };
  // Normalised distances 0, 1e-11, 0.05 and 0.2 from the column.
  for (const probe& p : {probe{5.0, 0.5, 0}, probe{5.0, 0.5 + 1e-11, 0}, probe{5.5, 0.5, 1},
                         probe{5.0, 0.7, 0}}) {
    pr.c.params[1].value = p.x;
    pr.c.params[2].value = p.y;
    // Starts at a value that is neither answer, so the check also shows that the test writes its
    // result each time.
    int near = -1;
    proximity_test(store, 1, pr.c, near);
    EXPECT_EQ(near, p.near) << p.x << " " << p.y;
    // The same probes with 0 in place of 1: even the one 0.05 away is then not near.
    proximity_test(store, 0, pr.c, near);
    EXPECT_EQ(near, 0);
  }
}

// One log parameter whose model is its logarithm: one Gauss-Newton step from
// log10 0.10 to the observed 0.05.
TEST_F(global_search_case, relative_change_of_a_log_parameter_by_search_kind) {
  // Kind 0 runs the MLSL local search and kind 1 the repelled one, each on a fresh problem with
  // the same start.
  for (int kind = 0; kind < 2; ++kind) {
    problem pr({{"k", -1.0, 1.0, "log"}}, {0.05}, [](const std::vector<double>& x) {
      return std::vector<double>{0.0, std::log10(x[1])};
    });
    pr.c.params[1].value = 0.10;
    pr.c.noptmax = 1;
    // The residual is linear in the stored value, so with almost no damping the single permitted
    // iteration lands on 0.05.
    pr.c.rlambda1 = 1e-12;
    toolbox_file_names names;
    FilesNamesForWrite(names, std::string("case.pst"));
    FILE* rec = std::fopen(names.rec_name.c_str(), "w");
    FILE* sen = std::fopen(names.sen_name.c_str(), "w");
    FILE* par = std::fopen(names.par_name.c_str(), "w");
    lm_engine_io io;
    io.record = rec;
    io.sensitivity = sen;
    io.parameters = par;
    io.names = &names;
    io.model = [&pr](toolbox_control& control, int selector, int slot, int& stop) {
      stop = 0;
      return pr.evaluate(control, selector, slot);
    };
    trajectory_store store;
    // The start goes into the store before the search, as the repelled search reads and extends
    // this store.
    store.add_start(pr.c);
    lm_engine_outcome out;
    testing::internal::CaptureStdout();
    const int r = kind == 0 ? mlsl_local_search(pr.c, io, store, out)
                            : tr_local_search(pr.c, io, store, out);
    testing::internal::GetCapturedStdout();
    for (FILE* f : {rec, sen, par}) std::fclose(f);
    ASSERT_EQ(r, 0);
    EXPECT_NEAR(pr.c.params[1].value, 0.05, 1e-6);
    // MLSL measures the change in stored units, (0.10 - 0.05) / 0.10 = 0.5. The repelled search
    // measures it in natural units, 1 - 10^-0.05 = 0.109.
    EXPECT_NEAR(out.max_relative_change, kind == 0 ? 0.5 : 1.0 - std::pow(10.0, -0.05), 1e-4);
    EXPECT_FALSE(fs::exists("jac.txt"));
  }
}

// Repulsion: a search that comes near an earlier path ends early with the
// final run; its own start does not repel it; five iterations trace four
// columns.
TEST_F(global_search_case, repelled_search_traces_and_stops_near_an_earlier_path) {
  const auto model = [](const std::vector<double>& x) {
    return std::vector<double>{0.0, x[1] - 3.0, 0.5 * (x[2] - 1.0)};
  };
  // Runs one repelled search from (x, y) on a fresh problem but on the caller's store, so the
  // paths of successive searches accumulate there.
  auto run = [&](trajectory_store& store, double x, double y, int noptmax, int& calls,
                 std::string& console, double repulsion) {
    problem pr({{"x", 0.0, 10.0}, {"y", 0.0, 10.0}}, {0.0, 0.0}, model);
    pr.c.noptmax = noptmax;
    // Heavy damping with a factor of 1 and one lambda per iteration keeps the steps short. The
    // search then leaves a path of several points instead of jumping to the minimum.
    pr.c.rlambda1 = 100.0;
    pr.c.rlamfac = 1.0;
    pr.c.numlam = 1;
    pr.c.min_start_distance = repulsion;
    pr.c.params[1].value = x;
    pr.c.params[2].value = y;
    toolbox_file_names names;
    FilesNamesForWrite(names, std::string("case.pst"));
    FILE* rec = std::fopen(names.rec_name.c_str(), "w");
    FILE* sen = std::fopen(names.sen_name.c_str(), "w");
    FILE* par = std::fopen(names.par_name.c_str(), "w");
    lm_engine_io io;
    io.record = rec;
    io.sensitivity = sen;
    io.parameters = par;
    io.names = &names;
    io.model = [&pr](toolbox_control& control, int selector, int slot, int& stop) {
      stop = 0;
      return pr.evaluate(control, selector, slot);
    };
    // Must precede the search: it makes the start the first column of this search, and the traced
    // points follow it.
    store.add_start(pr.c);
    lm_engine_outcome out;
    testing::internal::CaptureStdout();
    const int r = tr_local_search(pr.c, io, store, out);
    console = testing::internal::GetCapturedStdout();
    for (FILE* f : {rec, sen, par}) std::fclose(f);
    calls = out.model_calls;
    return r;
  };
  trajectory_store store;
  int calls = 0;
  std::string console;
  // Alone, with a distance that takes in its own start: not repelled by it.
  trajectory_store alone;
  ASSERT_EQ(run(alone, 9.0, 9.0, 5, calls, console, 0.9), 0);
  EXPECT_EQ(alone.count, 1 + 4);  // the start and iterations 2 to 5
  const double dx = (alone.columns[2][1] - 9.0) / 10.0, dy = (alone.columns[2][2] - 9.0) / 10.0;
  // Confirms that the second column does lie within the repulsion distance of the start. Otherwise
  // the complete path above would prove nothing.
  EXPECT_LT(std::sqrt(dx * dx + dy * dy), 0.9);
  ASSERT_EQ(run(store, 9.0, 9.0, 5, calls, console, 0.05), 0);
  EXPECT_EQ(store.count, 1 + 4);
  const int first_calls = calls;
  // The first and last positions agree only if the message appears no more than once.
  EXPECT_EQ(console.find("Running model one last time"), console.rfind("Running model one last time"));
  // A start beside the first: its second iteration lands near the first path.
  ASSERT_EQ(run(store, 9.0, 8.95, 5, calls, console, 0.05), 0);
  // Five columns from the first search, then this search's start and one traced point before it
  // stopped.
  EXPECT_EQ(store.count, 5 + 1 + 1);
  // Stopping early must save model runs; the closing run with the best parameters is still made.
  EXPECT_LT(calls, first_calls);
  EXPECT_NE(console.find("Running model one last time with best parameters..."),
            std::string::npos);
}

// Runs fail where x > 0.6 and the minimum lies at x = 0.9: points drawn there
// show as failed and start no search; searches that step there fail and are
// reported so; each search starts from its own point, and the search ends.
TEST_F(global_search_case, failed_points_and_searches_are_reported) {
  const auto model = [](const std::vector<double>& x) {
    return std::vector<double>{0.0, x[1] - 0.9, x[2] - 0.5};
  };
  problem pr({{"x", 0.0, 1.0}, {"y", 0.0, 1.0}}, {0.0, 0.0}, model);
  // The failing region contains the minimum, so a search from a good point is drawn into it.
  pr.fails = [](const std::vector<double>& x) { return x[1] > 0.6; };
  ms_options o;
  o.seed = 8;
  o.pre_inversion_runs = 6;
  global_search_outcome out;
  std::string rec;
  ASSERT_EQ(pr.search(ms_search, o, out, &rec), 0);
  int failed_points = 0;
  for (std::size_t i = 1; i < out.points.size(); ++i) {
    // The flag must match the failure rule point by point, and not only in number.
    EXPECT_EQ(out.point_failed[i], out.points[i][1] > 0.6);
    if (out.point_failed[i]) ++failed_points;
  }
  // Guards the test itself: the seed must give both failed and good points, or the checks below
  // would hold for no reason.
  ASSERT_GT(failed_points, 0);
  ASSERT_LT(failed_points, 6);
  // Only points that could be evaluated start a search.
  EXPECT_EQ(out.searches.size(), static_cast<std::size_t>(6 - failed_points));
  for (const local_search_result& r : out.searches) {
    EXPECT_TRUE(r.failed);
    // Each search must begin at its own point, even though the one before it failed and left other
    // values in the control record.
    EXPECT_EQ(r.start[1], out.points[at(r.start_point)][1]);
  }
  EXPECT_EQ(count_of(rec, "could not be evaluated: no local search from it."),
            static_cast<std::size_t>(failed_points));
  EXPECT_EQ(count_of(rec, "\ttotal\t"), static_cast<std::size_t>(6 - failed_points));
  EXPECT_NE(rec.find("\tfailed\n"), std::string::npos);

  // MLSL: the same model; failed searches find no minimum, the report ends.
  problem m({{"x", 0.0, 1.0}, {"y", 0.0, 1.0}}, {0.0, 0.0}, model);
  m.fails = pr.fails;
  mlsl_options mo = benchmark_mlsl();
  mo.sample_size = 20;
  mo.max_iterations = 2;
  mo.seed_answer = "none";
  ASSERT_EQ(m.search(mlsl_search, mo, out, &rec), 0);
  // A search that failed counts as no minimum, so there is no best value either, yet the call
  // returns 0 and the report is complete.
  EXPECT_EQ(out.minima_found, 0);
  EXPECT_FALSE(out.has_best);
  EXPECT_NE(rec.find("No local search of the global search process ended successfully."),
            std::string::npos);

  // Nothing can be evaluated: a failure status.
  problem none({{"x", 0.0, 1.0}, {"y", 0.0, 1.0}}, {0.0, 0.0}, model);
  // Without a single evaluated point there is nothing to search from, and this case alone returns
  // a failure status.
  none.fails = [](const std::vector<double>&) { return true; };
  EXPECT_EQ(none.search(ms_search, o, out), 1);
  EXPECT_NE(none.console.find("No start point of the multistart search could be evaluated."),
            std::string::npos);
}

// The MLSL stop reasons, each with its line.
TEST_F(global_search_case, mlsl_stop_reasons) {
  // The first four numbers are limits and the fifth the sample size, followed by the reason
  // expected from them.
  struct reason_case {
    int searches_no_gain, iterations_no_gain, local_searches, iterations, sample;
    int reason;
    std::string line;
  };
  // Each case brings one limit within reach and leaves the others at 9. For reason 3 the sample
  // does it: 100 points reduced by 0.1 leave 10, at which the Bayesian rule accepts a single
  // minimum.
  const std::vector<reason_case> cases = {
      {0, 9, 9, 9, 20, 1,
       "Stopped because there have been 0 actual local searches with no objective function "
       "improvement.\n\n"},
      {9, 9, 1, 9, 20, 2,
       "Stopped because there have been 1 local searches, the maximum set with input.\n\n"},
      {9, 9, 9, 9, 100, 3, "Stopped because Bayesian stopping criteria were satisfied.\n\n"},
      {9, 9, 9, 1, 20, 4,
       "Stopped because the maximum MLSL iterations, 1, to carry out were carried out\n\n"},
      {9, 0, 9, 9, 20, 5,
       "Stopped because there have been 0 MLSL iterations with no objective function "
       "improvement.\n\n"},
  };
  for (const reason_case& rc : cases) {
    SCOPED_TRACE(rc.line);
    problem pr({{"x", -1.0, 1.0}, {"y", -1.0, 1.0}}, {0.0, 0.0},
               [](const std::vector<double>& x) {
                 // Both residuals vanish at (0.3, -0.2), inside the box. With one minimum only,
                 // later searches cannot improve on the first.
                 return std::vector<double>{0.0, x[1] - 0.3, x[2] + 0.2};
               });
    mlsl_options o = benchmark_mlsl();
    o.sample_size = rc.sample;
    o.max_searches_no_gain = rc.searches_no_gain;
    o.max_iterations_no_gain = rc.iterations_no_gain;
    o.max_local_searches = rc.local_searches;
    o.max_iterations = rc.iterations;
    o.seed_answer = "none";
    global_search_outcome out;
    std::string rec;
    ASSERT_EQ(pr.search(mlsl_search, o, out, &rec), 0);
    EXPECT_EQ(out.stop_reason, rc.reason);
    EXPECT_NE(rec.find(rc.line), std::string::npos) << rec.substr(rec.rfind("RESULTS OF GLOBAL"));
  }
}

// Option files: each refusal names its file and option.
TEST_F(global_search_case, option_files_are_checked) {
  struct option_case {
    const char* file;
    const char* text;
    const char* message;
  };
  // Each text breaks one rule and keeps the options before it valid. 4294967296 is one more than
  // an unsigned 32-bit number holds, and "Y 1 5 6" asks for six inversions from five points.
  const std::vector<option_case> cases = {
      {"ms.in", "12", "option pre_inversion_runs of ms.in is missing"},
      {"ms.in", "-3 5", "option seed of ms.in is not an unsigned 32-bit whole number"},
      {"ms.in", "4294967296 5", "option seed of ms.in is not an unsigned 32-bit whole number"},
      {"ms.in", "1 0", "option pre_inversion_runs of ms.in must be at least 1"},
      {"tr.in", "Y 1 5 6 1 0.01", "max_inversions of tr.in (6) must not exceed"},
      {"tr.in", "Y 1 5 3 1 x", "option negligible_fraction of tr.in is not a number"},
      {"tr.in", "Y 1 5 3 -1 0.01", "option max_searches_no_gain of tr.in must be at least 0"},
      {"mlsl.in", "50 1.5 4 0.01 Y 1 6 8 3 2 0.001",
       "option reduction of mlsl.in must lie above 0 and not above 1"},
      {"mlsl.in", "50 0.1 0 0.01 Y 1 6 8 3 2 0.001", "option sigma of mlsl.in must be above 0"},
      {"mlsl.in", "50 0.1 4 0.01 Y 1 6 8 3 2 -0.1",
       "option negligible_fraction of mlsl.in must not be negative"},
      {"mlsl.in", "50 0.1 4 0.01 Y 1 6 8 3", "option max_iterations_no_gain of mlsl.in is missing"},
      {"none.in", nullptr, "Cannot open the options file none.in"},
  };
  for (const option_case& oc : cases) {
    SCOPED_TRACE(oc.message);
    if (oc.text != nullptr) write_file(oc.file, oc.text);
    testing::internal::CaptureStdout();
    const std::string f = oc.file;
    ms_options ms;
    tr_options tr;
    mlsl_options mlsl;
    int r = 0;
    // The file name selects the reader; the absent file goes through the multistart one.
    if (f == "ms.in" || f == "none.in") r = read_ms_options(f, ms);
    if (f == "tr.in") r = read_tr_options(f, tr);
    if (f == "mlsl.in") r = read_mlsl_options(f, mlsl);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 1);
    EXPECT_NE(console.find(oc.message), std::string::npos) << console;
    // Clears the refusal, so that it does not carry over into the next case.
    status_clear();
  }
  // The options may be spread over lines, since only their order counts. The seed is the largest
  // value accepted.
  write_file("mlsl.in", "50 0.1\n4 0.01 Y 4294967295\n6 8 3 2 0.001\n");
  mlsl_options o;
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_mlsl_options("mlsl.in", o), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.max_iterations_no_gain, 2);
  // An adjustable parameter without a range is refused before any run.
  problem pr({{"x", 1.0, 1.0}, {"y", 0.0, 1.0}}, {0.0},
             one_value([](const std::vector<double>&) { return 0.0; }, 0.0));
  global_search_outcome out;
  // x has the range 1.0 to 1.0, which leaves nothing to draw from and no width to normalise
  // distances by.
  EXPECT_EQ(pr.search(mlsl_search, benchmark_mlsl(), out), 1);
  EXPECT_EQ(pr.runs, 0);
  EXPECT_NE(pr.console.find("The adjustable parameter x has equal lower and upper bounds"),
            std::string::npos);
}

}  // namespace
