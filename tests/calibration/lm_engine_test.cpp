// The Levenberg-Marquardt engine on problems whose optimum is known: the
// least-squares line through five points (solved by hand, with its
// covariance, correlation, eigenvalues and confidence limits), two NIST
// nonlinear regressions with certified values (Misra1a, MGH09) and the
// Rosenbrock valley, by LM and by secant LM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "calibration/toolbox.h"
#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::scoped_cwd;
using test_support::temp_folder;

// Parameters, observations, groups and prior equations sit in vectors with slot 0 unused, so int
// loop counters run from 1 to the count. The cast makes the change to an unsigned index explicit;
// a negative i would wrap to a huge index, so callers pass zero or more.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Model: simulated value i from the plain parameter values 1..npar.
using model_fn = std::function<double(const std::vector<double>& p, int i)>;

// The engine works on c in place, so after solve the fitted values are read back from the same
// object through value(). The callback handed to the engine captures this, which means the object
// must stay where it is while solve runs. Each fit builds a new problem because the last one has
// left its start point.
struct problem {
  toolbox_control c;
  model_fn f;
  int runs = 0;

  // The vectors passed in count from 0 and are shifted to the 1-based slots here. All parameters
  // share one group and one pair of bounds, and all weights start at 1, so a test that needs
  // anything else changes c between construction and solve.
  problem(const std::vector<double>& start, double lower, double upper,
          const std::vector<double>& observed, const char* forcen, const char* method,
          model_fn model)
      : f(std::move(model)) {
    c.pestmode = "estimation";
    c.rstfle = "norestart";
    c.npar = static_cast<int>(start.size());
    c.nobs = static_cast<int>(observed.size());
    c.npargp = 1;
    c.nobsgp = 1;
    // The first trial of the first iteration uses this lambda unchanged, which the straight-line
    // test checks as "Lambda = 1.000000E+01" in the record.
    c.rlambda1 = 10.0;
    c.rlamfac = 2.0;
    c.phiratsuf = 0.3;
    c.phiredlam = 0.01;
    c.numlam = 10;
    c.phiredswh = 0.1;
    c.noptmax = 50;
    // Together with relparstp this is far tighter than the tolerances of the tests. A looser limit
    // could end the fit while the parameters are still further from the optimum than the 1e-9 some
    // tests ask for.
    c.phiredstp = 1e-12;
    c.nphistp = 4;
    c.nphinored = 4;
    c.relparstp = 1e-12;
    c.nrelpar = 4;
    c.param_groups.resize(2);
    c.param_groups[1].name = "pg";
    c.param_groups[1].forcen = forcen;
    c.param_groups[1].dermthd = method;
    c.params.resize(at(c.npar) + 1);
    for (int k = 1; k <= c.npar; ++k) {
      param_data& p = c.params[at(k)];
      p.name = "b" + std::to_string(k);
      p.partrans = "none";
      p.group = "pg";
      p.value = start[at(k - 1)];
      p.lower = lower;
      p.upper = upper;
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
    // The counts depend on partrans, so they are taken after the loop has filled it. A test that
    // makes a parameter tied afterwards has to call this again.
    count_param_kinds(c);
  }

  // Stands in for a model run. The selector picks which of the three stored parameter sets is
  // used, and slot picks independently which simulated field of the observations receives the
  // result, so a derivative run can leave the base results untouched.
  int evaluate(toolbox_control& control, int selector, int slot) {
    ++runs;
    std::vector<double> p(at(control.npar) + 1, 0.0);
    for (int k = 1; k <= control.npar; ++k) {
      const param_data& d = control.params[at(k)];
      double v = selector == 1 ? d.perturbed_first : selector == 2 ? d.perturbed_second : d.value;
      // A log parameter is stored, bounded and perturbed as its base 10 logarithm, while the model
      // function expects the plain value. A stored 0.1761, for example, reaches the model as about
      // 1.5.
      if (d.partrans == "log") v = std::pow(10.0, v);
      p[at(k)] = v;
    }
    for (int i = 1; i <= control.nobs; ++i) {
      obs_data& o = control.observations[at(i)];
      const double s = f(p, i);
      (slot == 1 ? o.simulated_first : slot == 2 ? o.simulated_second : o.simulated) = s;
    }
    return 0;
  }

  // Runs the engine in the current folder; the record text in record.
  int solve(lm_engine_outcome& outcome, std::string* record_text = nullptr) {
    toolbox_file_names names;
    // The names carry no folder, so the files land in the current one. The fixture has made that a
    // temporary folder, which keeps runs of different tests apart.
    FilesNamesForWrite(names, std::string("case.pst"));
    FILE* rec = std::fopen(names.rec_name.c_str(), "w");
    FILE* sen = std::fopen(names.sen_name.c_str(), "w");
    FILE* par = std::fopen(names.par_name.c_str(), "w");
    lm_engine_io io;
    io.record = rec;
    io.sensitivity = sen;
    io.parameters = par;
    io.names = &names;
    io.model = [this](toolbox_control& control, int selector, int slot, int& stop) {
      // Cleared on each call because the engine passes it by reference; a model run here neither
      // fails nor asks the engine to end.
      stop = 0;
      return evaluate(control, selector, slot);
    };
    const int r = lm_engine(c, io, outcome);
    // The files must be closed before the record is read back. Until then part of the text may
    // still sit in the stream buffer, and the searches in the tests would miss it.
    std::fclose(rec);
    std::fclose(sen);
    std::fclose(par);
    if (record_text != nullptr) *record_text = read_file(names.rec_name);
    return r;
  }

  double value(int k) const { return c.params[at(k)].value; }
};

// The status is cleared on both sides of each test, so nothing left by one fit is seen by the
// next, even when an ASSERT has ended a test early.
class lm_engine_case : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
  // The order of these two members matters: cwd_ is initialised from folder_.path(), so folder_
  // has to be built first. Destruction runs the other way round, so cwd_ goes while the folder
  // object still exists.
  temp_folder folder_;
  scoped_cwd cwd_{folder_.path()};
};

// With x = 1..5 the sums are 30.1 for y and 110.2 for x y. The slope is (110.2 - 3 * 30.1) / 10 =
// 1.99 and the intercept 30.1 / 5 - 3 * 1.99 = 0.05.
const std::vector<double> line_y = {2.1, 3.9, 6.2, 7.8, 10.1};

double line_model(const std::vector<double>& p, int i) { return p[1] + p[2] * i; }

// The section of text after the first occurrence of head.
std::string after(const std::string& text, const std::string& head) {
  const std::size_t at = text.find(head);
  // A missing heading gives an empty string and not an exception from substr, so the comparison
  // that follows fails and shows what was expected.
  return at == std::string::npos ? std::string() : text.substr(at + head.size());
}

TEST_F(lm_engine_case, straight_line_matches_the_hand_regression_and_its_statistics) {
  // Both passes share every expectation below. The second one shows that a weight-0 observation
  // changes neither the fit, nor phi, nor the degrees of freedom behind the statistics.
  for (int extra : {0, 1}) {
    std::vector<double> y = line_y;
    // The fitted line gives 0.05 + 6 * 1.99 = 11.99 here, so the residual is 43.01. Even a small
    // leak of this row into phi or the normal equations would break the 1e-9 checks.
    if (extra != 0) y.push_back(55.0);  // a weight-0 observation far off the line
    problem pr({0.0, 1.0}, -10.0, 10.0, y, "always_2", "parabolic", line_model);
    if (extra != 0) pr.c.observations[6].weight = 0.0;
    lm_engine_outcome out;
    std::string rec;
    ASSERT_EQ(pr.solve(out, &rec), 0);
    EXPECT_NEAR(pr.value(1), 0.05, 1e-9);
    EXPECT_NEAR(pr.value(2), 1.99, 1e-9);
    // The residuals at the optimum are 0.06, -0.13, 0.18, -0.21 and 0.10, whose squares add up to
    // 0.107.
    EXPECT_NEAR(out.phi, 0.107, 1e-9);
    // From (0, 1) the residuals are 1.1, 1.9, 3.2, 3.8, 5.1: phi 55.51; the
    // first trial at the control file's lambda.
    EXPECT_NE(rec.find("INITIAL CONDITIONS:\n   Sum of squared weighted residuals = "
                       "5.551000E+01\n"),
              std::string::npos);
    // The count is 1 at this point because the initial run comes before the iteration, and the
    // derivative runs have not yet been made.
    EXPECT_NE(rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 1\nModel Calls so far\t\t\t\t\t: 1\n"
                       "Starting objective function value for this iteration\t: 5.551000E+01\n"
                       "Contribution to phi from observation group 'og'\t= 5.551000E+01\n\n\n"
                       "\tLambda = 1.000000E+01 ----->\n\trunning model ...\n\tPhi =\t"),
              std::string::npos);
    // Printed to six decimals: a and b with t = 3.182 (3 degrees of freedom).
    EXPECT_NE(rec.find("b1                0.050000          -0.580272          0.680272\n"),
              std::string::npos)
        << rec;
    // The variance of the residuals is 0.107 / 3 = 0.035667. Divided by 10, the sum of squares of
    // x about its mean, it gives a standard error of 0.059722 for b, and 3.182 times that is the
    // half width 0.190034.
    EXPECT_NE(rec.find("b2                1.990000           1.799966          2.180034\n"),
              std::string::npos);
    EXPECT_NE(rec.find("Sum of squared weighted residuals (ie phi)\t\t: 1.070000E-01\n"),
              std::string::npos);
    const std::string cov = after(rec, "Parameter covariance matrix ----->\n");
    // The matrix is 0.035667 times the inverse of J^T J: 55 / 50 gives 0.039233, -15 / 50 gives
    // -0.010700 and 5 / 50 gives 0.003567. The cut at the blank lines leaves the sections after it
    // out of the comparison.
    EXPECT_EQ(cov.substr(0, cov.find("\n\n\n")),
              "\t\tb1\tb2\nb1\t0.039233\t-0.010700\nb2\t-0.010700\t0.003567");
    const std::string cor = after(rec, "Parameter correlation coefficient matrix ----->\n");
    EXPECT_EQ(cor.substr(0, cor.find("\n\n\n")),
              "\t\tb1\tb2\nb1\t1.000000\t-0.904534\nb2\t-0.904534\t1.000000");
    // The eigenvalues add up to the trace 0.0428. No cut is made here, so the check also requires
    // that nothing follows them in the record.
    EXPECT_EQ(after(rec, "Eigenvalues ----->\n"), "\n\t0.042197\t0.000603\t");
    // Eigenvectors: unit columns, the first along the larger eigenvalue.
    const std::string eig = after(rec, "Normalized eigenvectors of covariance matrix ----->\n");
    // An eigenvector is fixed only up to its sign, so the entries are parsed and tested for unit
    // length and for the eigenvalue equation; comparing text would tie the test to one sign.
    double v11 = 0, v12 = 0, v21 = 0, v22 = 0;
    ASSERT_EQ(std::sscanf(eig.c_str(), "\t\tb1\tb2\nb1\t%lf\t%lf\nb2\t%lf\t%lf", &v11, &v12, &v21,
                          &v22),
              4);
    EXPECT_NEAR(v11 * v11 + v21 * v21, 1.0, 1e-5);
    // (C - lambda1 I) v1 = 0 for the first column.
    EXPECT_NEAR((0.0392333 - 0.0421971) * v11 - 0.0107 * v21, 0.0, 2e-6);
  }
}

// Starting at the optimum separates the two settings from the fit itself. With 0 there is one run
// and no Jacobian, hence no statistics; with -1 the Jacobian and the statistics are made but no
// lambda is tried.
TEST_F(lm_engine_case, noptmax_zero_and_minus_one) {
  {
    problem pr({0.05, 1.99}, -10.0, 10.0, line_y, "always_2", "parabolic", line_model);
    pr.c.noptmax = 0;
    lm_engine_outcome out;
    std::string rec;
    ASSERT_EQ(pr.solve(out, &rec), 0);
    EXPECT_EQ(pr.runs, 1);
    EXPECT_NE(rec.find("Covariance matrix and parameter confidence intervals cannot be "
                       "determined:\nNo optimisation iterations carried out so Jacobian never "
                       "calculated..\n\n"),
              std::string::npos);
    EXPECT_NE(rec.find("Covariance and other statistical matricies cannot be determined:\nNo "
                       "optimisation iterations carried out so Jacobian never calculated.\n"),
              std::string::npos);
    EXPECT_EQ(rec.find("Parameter covariance matrix"), std::string::npos);
  }
  {
    problem pr({0.05, 1.99}, -10.0, 10.0, line_y, "always_2", "parabolic", line_model);
    pr.c.noptmax = -1;
    lm_engine_outcome out;
    std::string rec;
    ASSERT_EQ(pr.solve(out, &rec), 0);
    EXPECT_EQ(pr.runs, 3);  // initial run and two derivative runs, no final run
    EXPECT_EQ(rec.find("Lambda ="), std::string::npos);
    // The same value as after a full fit, since the start point already has phi 0.107 and the
    // Jacobian of a straight line does not depend on the parameters.
    EXPECT_NE(rec.find("b2\t-0.010700\t0.003567"), std::string::npos) << rec;
    // The row of the fifth observation: the derivative by the intercept is 1 and by the slope is x
    // = 5.
    EXPECT_NE(read_file("jac.txt").find("1.000000\t5.000000\t\n"), std::string::npos);
  }
}

TEST_F(lm_engine_case, too_few_weighted_observations_give_no_statistics) {
  problem pr({0.0, 1.0}, -10.0, 10.0, line_y, "always_2", "parabolic", line_model);
  // Two weighted rows remain for two parameters. That leaves zero degrees of freedom, and the
  // residual variance would be a division by zero; the fit itself must still return 0.
  for (int i = 3; i <= 5; ++i) pr.c.observations[at(i)].weight = 0.0;
  lm_engine_outcome out;
  std::string rec;
  ASSERT_EQ(pr.solve(out, &rec), 0);
  EXPECT_NE(rec.find("Covariance and other statistical matricies cannot be determined:\nToo few "
                     "observations with non-zero weight for a covariance matrix.\n"),
            std::string::npos)
      << rec;
}

// Prior information a = 0 of weight 1 adds a row to the regression: 6a + 15b
// = 30.1 and 15a + 55b = 110.2 give a = 2.5 / 105 and b = 209.7 / 105. A log
// transform of b leaves the optimum where it is.
TEST_F(lm_engine_case, prior_information_and_a_log_parameter_move_the_optimum_as_solved) {
  // The second start value and the bounds are in log units for b2: the slope starts at 1.5 and may
  // rise to 10. The same upper bound of 1 applies to the intercept in plain units, well above its
  // optimum of 0.0238.
  problem pr({0.0, std::log10(1.5)}, -10.0, 1.0, line_y, "always_2", "parabolic", line_model);
  pr.c.params[2].partrans = "log";
  pr.c.nprior = 1;
  pr.c.priors.resize(2);
  prior_info& pi = pr.c.priors[1];
  pi.label = "pa";
  pi.n_terms = 1;
  // Slot 0 is padding here as well, so the equation reads 1.0 * b1 = 0.
  pi.factors = {0.0, 1.0};
  pi.terms = {"", "b1"};
  pi.pival = 0.0;
  pi.weight = 1.0;
  pi.group = "og";
  lm_engine_outcome out;
  std::string rec;
  ASSERT_EQ(pr.solve(out, &rec), 0);
  EXPECT_NEAR(pr.value(1), 2.5 / 105.0, 1e-7);
  EXPECT_NEAR(std::pow(10.0, pr.value(2)), 209.7 / 105.0, 1e-7);
  const double a = 2.5 / 105.0;
  const double b = 209.7 / 105.0;
  // The prior row adds (0 - a)^2 with weight 1, so it counts towards phi in the same way as an
  // observation.
  double phi = a * a;
  for (int i = 1; i <= 5; ++i) phi += std::pow(line_y[at(i - 1)] - a - b * i, 2);
  EXPECT_NEAR(out.phi, phi, 1e-9);
  EXPECT_NE(rec.find("Prior information ----->\n"), std::string::npos);
  // The statistics count the prior row: six rows for two parameters.
  EXPECT_NE(rec.find("Parameter covariance matrix"), std::string::npos);
}

// A tied parameter follows its parent through the trials and the final run:
// the model sees the slope as the mean of b and c / 2.
TEST_F(lm_engine_case, a_tied_parameter_follows_its_parent) {
  problem pr({0.0, 1.0, 2.0}, -10.0, 10.0, line_y, "always_2", "parabolic",
             [](const std::vector<double>& p, int i) {
               // With c held at twice b the bracket is 2 b, and the slope becomes b itself. Had c
               // stayed at its start value of 2, the best b would be 2.98, so the check on 1.99
               // proves that c moves along.
               return p[1] + 0.5 * (p[2] + 0.5 * p[3]) * i;
             });
  pr.c.params[3].partrans = "tied";
  pr.c.params[3].tie_parent_name = "b2";
  // The constructor counted b3 as adjustable. The counts are renewed after the change to tied, and
  // then the ratio 2.0 / 1.0 is taken from the start values, before the engine moves them.
  count_param_kinds(pr.c);
  compute_tie_ratios(pr.c);
  ASSERT_DOUBLE_EQ(pr.c.params[3].tie_ratio, 2.0);
  ASSERT_EQ(pr.c.n_adjustable, 2);
  lm_engine_outcome out;
  std::string rec;
  ASSERT_EQ(pr.solve(out, &rec), 0);
  EXPECT_NEAR(pr.value(2), 1.99, 1e-9);
  EXPECT_NEAR(pr.value(3), 3.98, 1e-9);
  EXPECT_NEAR(out.phi, 0.107, 1e-9);
  EXPECT_NE(rec.find("Tied parameters ----->\n\nb3                3.980000\n\n\n"), std::string::npos)
      << rec;
}

const std::vector<double> misra_x = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                                     378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
const std::vector<double> misra_y = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                                     44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};

// The observation number counts from 1 and the table of x values from 0, hence i - 1. The x and y
// tables are paired by position and must keep the same length.
double misra_model(const std::vector<double>& p, int i) {
  return p[1] * (1.0 - std::exp(-p[2] * misra_x[at(i - 1)]));
}

// The parameter tolerance is relative, because each value is divided by its certified one; the
// tolerance on phi is absolute.
struct fit_case {
  const char* forcen;
  int slm;
  double tolerance;
  double phi_tolerance;
};

TEST_F(lm_engine_case, misra1a_reaches_the_certified_values) {
  // Two-point quotients carry an error proportional to the step. With residuals that do not
  // vanish, this shifts the point where the engine sees a zero gradient, so those rows get wider
  // tolerances than the three-point row.
  const fit_case cases[] = {{"always_3", 0, 1e-6, 1e-9}, {"always_2", 0, 5e-5, 1e-6},
                            {"always_2", 1, 1e-5, 1e-7}};
  for (const fit_case& fc : cases) {
    SCOPED_TRACE(std::string(fc.forcen) + (fc.slm != 0 ? " SLM" : " LM"));
    problem pr({500.0, 1e-4}, -1e6, 1e6, misra_y, fc.forcen, "parabolic", misra_model);
    pr.c.slm_switch = fc.slm;
    pr.c.cyclic_columns = 1;
    lm_engine_outcome out;
    ASSERT_EQ(pr.solve(out), 0);
    // The two parameters differ by more than five orders of magnitude, about 239 against 0.00055.
    // Testing the ratio to 1 applies the same strictness to both.
    EXPECT_NEAR(pr.value(1) / 2.3894212918E+02, 1.0, fc.tolerance);
    EXPECT_NEAR(pr.value(2) / 5.5015643181E-04, 1.0, fc.tolerance);
    EXPECT_NEAR(out.phi, 1.2455138894E-01, fc.phi_tolerance);
  }
}

const std::vector<double> mgh_x = {4.0,   2.0,   1.0,    0.5,    0.25,  0.167,
                                   0.125, 0.1,   0.0833, 0.0714, 0.0625};
const std::vector<double> mgh_y = {0.1957, 0.1947, 0.1735, 0.16,   0.0844, 0.0627,
                                   0.0456, 0.0342, 0.0323, 0.0235, 0.0246};

TEST_F(lm_engine_case, mgh09_from_the_second_start_reaches_the_certified_values) {
  problem pr({0.25, 0.39, 0.415, 0.39}, -1e6, 1e6, mgh_y, "always_3", "parabolic",
             [](const std::vector<double>& b, int i) {
               const double x = mgh_x[at(i - 1)];
               return b[1] * (x * x + x * b[2]) / (x * x + x * b[3] + b[4]);
             });
  lm_engine_outcome out;
  ASSERT_EQ(pr.solve(out), 0);
  const double certified[] = {1.9280693458E-01, 1.9128232873E-01, 1.2305650693E-01,
                              1.3606233068E-01};
  // The certified values all lie between 0.12 and 0.20, so one absolute tolerance serves for the
  // four of them. The index is printed to show which parameter missed.
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(pr.value(k), certified[k - 1], 5e-5) << k;
  EXPECT_NEAR(out.phi, 3.0750560385E-04, 1e-8);
}

// NOPTMAX and the number of cyclic columns are limits, not sizes: limits of
// 2e9 (lists of 16 and 8 GB if they were sizes) end where the fit does.
TEST_F(lm_engine_case, huge_iteration_and_column_limits_stop_where_the_fit_does) {
  for (int slm : {0, 1}) {
    SCOPED_TRACE(slm);
    problem pr({0.0, 1.0}, -10.0, 10.0, line_y, "always_2", "parabolic", line_model);
    // Still within a 32-bit int, whose largest value is 2147483647.
    pr.c.noptmax = 2000000000;
    pr.c.slm_switch = slm;
    pr.c.cyclic_columns = 2000000000;
    lm_engine_outcome out;
    ASSERT_EQ(pr.solve(out), 0);
    EXPECT_NEAR(pr.value(1), 0.05, 1e-9);
    EXPECT_NEAR(pr.value(2), 1.99, 1e-9);
    // The bound on model calls is what shows that convergence ended the fit, since the iteration
    // limit would allow billions of runs.
    EXPECT_LT(out.model_calls, 200);
  }
}

TEST_F(lm_engine_case, rosenbrock_valley_by_lm_and_by_secant_lm) {
  int calls[2] = {0, 0};
  for (int slm : {0, 1}) {
    SCOPED_TRACE(slm);
    // Both observed values are zero, so phi is the sum of the squares of the two simulated values:
    // 4.4^2 + 2.2^2 = 24.2 at the start and zero at (1, 1).
    problem pr({-1.2, 1.0}, -5.0, 5.0, {0.0, 0.0}, "always_2", "parabolic",
               [](const std::vector<double>& x, int i) {
                 return i == 1 ? 10.0 * (x[2] - x[1] * x[1]) : 1.0 - x[1];
               });
    pr.c.noptmax = 100;
    pr.c.slm_switch = slm;
    pr.c.cyclic_columns = 1;
    lm_engine_outcome out;
    ASSERT_EQ(pr.solve(out), 0);
    EXPECT_NEAR(pr.value(1), 1.0, 1e-6);
    EXPECT_NEAR(pr.value(2), 1.0, 1e-6);
    calls[slm] = out.model_calls;
  }
  // Plain LM needs a difference run for each of the two parameters in every iteration, while the
  // secant variant refreshes one column after the first. The saving has to outweigh any extra
  // iterations caused by its less exact Jacobian.
  EXPECT_LT(calls[1], calls[0]);
}

}  // namespace
