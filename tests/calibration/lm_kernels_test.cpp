// The kernels of one Levenberg-Marquardt iteration on problems solved by
// hand: the straight line through five points (least squares a = 0.05,
// b = 1.99), a secant update, the lambda search and stop tests, phi by group
// and composite sensitivities with the sensitivity file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/toolbox.h"

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Gives an untransformed parameter away from its bounds as far as the flags go; a test that starts
// on a bound sets at_upper or frozen itself.
param_data parameter(const char* name, double value, double lower, double upper) {
  param_data p;
  p.name = name;
  p.partrans = "none";
  p.group = "pg";
  p.value = value;
  p.lower = lower;
  p.upper = upper;
  return p;
}

// y = a + b x through x = 1..5; J columns (1, x); simulated at the current
// values; Q the identity.
struct line_problem {
  toolbox_control c;
  matrix_block j{5, 2};
  matrix_block q{5, 5};
  std::vector<int> list;

  line_problem(double a, double b, double b_upper = 10.0) {
    const double y[] = {2.1, 3.9, 6.2, 7.8, 10.1};
    c.npar = 2;
    c.nobs = 5;
    c.nobsgp = 1;
    // Small enough for the Marquardt term to vanish beside J^T J, so the upgrade is the plain
    // least-squares step and can be checked by hand.
    c.rlambda1 = 1e-12;
    c.params.resize(3);
    c.params[1] = parameter("a", a, -10.0, 10.0);
    c.params[2] = parameter("b", b, -10.0, b_upper);
    c.obs_groups.resize(2);
    c.obs_groups[1].name = "og";
    c.observations.resize(6);
    for (int i = 1; i <= 5; ++i) {
      obs_data& o = c.observations[at(i)];
      o.name = "y" + std::to_string(i);
      o.obsval = y[i - 1];
      o.weight = 1.0;
      o.group = "og";
      j[i][1] = 1.0;
      j[i][2] = i;
      for (int k = 1; k <= 5; ++k) q[i][k] = i == k ? 1.0 : 0.0;
    }
    // The residuals are formed from the simulated values, so these have to match the parameters
    // before any kernel is called.
    simulate();
    count_param_kinds(c);
    list_adjustable(c, list);
  }
  // Reads the current parameter values and keeps nothing else, so it has to be repeated if a test
  // changes a value and wants matching residuals.
  void simulate() {
    for (int i = 1; i <= 5; ++i) {
      c.observations[at(i)].simulated = c.params[1].value + c.params[2].value * i;
    }
  }
  // J^T Q r.
  std::vector<double> jtr() const {
    // Q is the identity in this problem and is therefore left out of the product. Slot 0 is
    // unused, in line with the upgrade vectors it is compared with.
    std::vector<double> g(3, 0.0);
    for (int i = 1; i <= 5; ++i) {
      const double r = c.observations[at(i)].obsval - c.observations[at(i)].simulated;
      g[1] += j[i][1] * r;
      g[2] += j[i][2] * r;
    }
    return g;
  }
};

// At (1, 1) the sums of r and x r are 10.1 and 40.2. Solving 5 u1 + 15 u2 = 10.1 and 15 u1 + 55 u2
// = 40.2 gives the step (-0.95, 0.99). Because the model is linear, this one step reaches the
// optimum.
TEST(lm_upgrade, small_lambda_with_length_factor_lands_on_the_least_squares_line) {
  line_problem lp(1.0, 1.0);
  std::vector<double> u;
  ASSERT_EQ(compute_upgrade_vector(lp.c, lp.j, nullptr, lp.q, u), 0);
  ASSERT_EQ(length_factor_all(lp.c, lp.j, nullptr, u), 0);
  EXPECT_NEAR(1.0 + u[1], 0.05, 1e-9);
  EXPECT_NEAR(1.0 + u[2], 1.99, 1e-9);
}

TEST(lm_upgrade, large_lambda_turns_the_upgrade_to_the_gradient) {
  line_problem lp(1.0, 1.0);
  // Against entries of 5, 15 and 55 in J^T J this lambda dominates the system, and the solution
  // becomes nearly proportional to J^T Q r. The step is tiny, so only its direction is compared,
  // through the cosine.
  lp.c.rlambda1 = 1e10;
  std::vector<double> u;
  ASSERT_EQ(compute_upgrade_vector(lp.c, lp.j, nullptr, lp.q, u), 0);
  const std::vector<double> g = lp.jtr();
  const double cosine = (u[1] * g[1] + u[2] * g[2]) /
                        (std::hypot(u[1], u[2]) * std::hypot(g[1], g[2]));
  EXPECT_GT(cosine, 1.0 - 1e-9);
}

TEST(lm_upgrade, length_factor_is_the_minimum_of_phi_along_the_upgrade) {
  line_problem lp(1.0, 1.0);
  // An arbitrary direction that leads uphill. J u is (0.5, 0.3, 0.1, -0.1, -0.3), its product with
  // the residuals is -0.97 and its square 0.45, so the factor is -2.1556. The scaled vector is
  // about (-1.509, 0.431), which shows that the factor may also turn the step round.
  std::vector<double> u = {0.0, 0.7, -0.2};
  ASSERT_EQ(length_factor_all(lp.c, lp.j, nullptr, u), 0);
  auto phi_at = [&](double t) {
    double phi = 0.0;
    for (int i = 1; i <= 5; ++i) {
      const double s = 1.0 + t * u[1] + (1.0 + t * u[2]) * i;
      phi += std::pow(lp.c.observations[at(i)].obsval - s, 2);
    }
    return phi;
  };
  // phi is a parabola in t: its minimum lies at t = 1 once u is scaled.
  const double h = 1e-3;
  // For a parabola the central quotient has no truncation error, so the tolerance has to cover
  // rounding alone.
  const double slope = (phi_at(1.0 + h) - phi_at(1.0 - h)) / (2.0 * h);
  EXPECT_NEAR(slope, 0.0, 1e-9);
  EXPECT_LT(phi_at(1.0), phi_at(0.9));
  EXPECT_LT(phi_at(1.0), phi_at(1.1));
  // An upgrade that moves no weighted row keeps its length.
  std::vector<double> zero = {0.0, 0.0, 0.0};
  // Here J u is zero and the factor would be 0 / 0. The vector must come back unchanged and not as
  // NaN.
  ASSERT_EQ(length_factor_all(lp.c, lp.j, nullptr, zero), 0);
  EXPECT_EQ(zero[1], 0.0);
}

// The bound cases of applying the least-squares upgrade from several starts.
TEST(lm_apply_upgrade, clipping_freezing_and_the_refit_without_frozen_parameters) {
  // In the first row b wants a step of 0.99 and is cut to 0.5, while a keeps its full step of
  // -0.95 with no refit. In the other two b already lies on its bound and is frozen, so a is
  // solved again alone: 6.02 - 1.9 * 3 = 0.32.
  struct example {
    const char* what;
    double a0, b0, b_upper;
    int b_at_upper;
    double a, b, u_a, u_b;
    int b_frozen;
    const char* message;
  } cases[] = {
      {"free b clipped at 1.5", 1.0, 1.0, 1.5, 0, 0.05, 1.5, -0.95, 0.5, 0, ""},
      {"b held, gradient outwards", 0.0, 1.9, 1.9, 1, 0.32, 1.9, 0.32, 0.0, 1,
       "      parameter \"b\" frozen: gradient and update vectors out of bounds\n"},
      {"b held, gradient inwards", 1.0, 1.9, 1.9, 1, 0.32, 1.9, -0.68, 0.0, 1,
       "      parameter \"b\" frozen: update vectors out of bounds\n"},
  };
  for (const example& e : cases) {
    line_problem lp(e.a0, e.b0, e.b_upper);
    // The flag describes where the iteration starts, so it is set before the upgrade is applied.
    lp.c.params[2].at_upper = e.b_at_upper;
    std::vector<double> u;
    ASSERT_EQ(compute_upgrade_vector(lp.c, lp.j, nullptr, lp.q, u), 0);
    length_factor_all(lp.c, lp.j, nullptr, u);
    testing::internal::CaptureStdout();
    ASSERT_EQ(apply_upgrade(lp.c, lp.j, nullptr, lp.q, u, lp.list, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), e.message) << e.what;
    EXPECT_NEAR(lp.c.params[1].value, e.a, 1e-9) << e.what;
    EXPECT_NEAR(lp.c.params[2].value, e.b, 1e-9) << e.what;
    EXPECT_NEAR(u[1], e.u_a, 1e-9) << e.what;
    EXPECT_NEAR(u[2], e.u_b, 1e-9) << e.what;
    EXPECT_EQ(lp.c.params[2].frozen, e.b_frozen) << e.what;
    // True in each row for different reasons: in the first the clipping sets the flag, in the
    // others it was set beforehand and must be kept.
    EXPECT_EQ(lp.c.params[2].at_upper, 1) << e.what;
    EXPECT_EQ(lp.c.params[1].frozen, 0) << e.what;
  }
}

TEST(lm_apply_upgrade, no_solve_when_every_parameter_is_frozen) {
  line_problem lp(0.0, 1.9, 1.9);
  lp.c.params[1].upper = 0.0;
  lp.c.params[1].at_upper = 1;
  lp.c.params[2].at_upper = 1;
  // The full least-squares step from (0, 1.9), which pushes both parameters past the bounds they
  // rest on. After both are frozen no unknown is left, so the call must return 0 with the values
  // untouched and not try to solve an empty system.
  std::vector<double> u = {0.0, 0.05, 0.09};
  testing::internal::CaptureStdout();
  ASSERT_EQ(apply_upgrade(lp.c, lp.j, nullptr, lp.q, u, lp.list, nullptr), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lp.c.n_frozen, 2);
  EXPECT_EQ(lp.c.params[1].value, 0.0);
  EXPECT_EQ(lp.c.params[2].value, 1.9);
}

TEST(lm_apply_upgrade, parameter_without_effect_stays_and_tied_values_follow) {
  line_problem lp(1.0, 1.0);
  lp.c.npar = 3;
  lp.c.params.push_back(parameter("c", 2.0, 0.0, 100.0));
  lp.c.params[3].partrans = "tied";
  lp.c.params[3].tie_parent_name = "b";
  // The counts and the tie are renewed after the third parameter is added; its ratio is 2.0 / 1.0,
  // taken from the values at that time.
  count_param_kinds(lp.c);
  compute_tie_ratios(lp.c);
  ASSERT_EQ(lp.c.params[3].tie_parent, 2);
  // The flag and its count are kept in step by hand, as check_no_effect would leave them.
  lp.c.params[1].no_effect = 1;
  lp.c.n_no_effect = 1;
  std::vector<double> u = {0.0, 0.0, 0.0};
  // The vector passed in is zero, so a step for b can come only from the solve that apply_upgrade
  // makes itself without a. It takes b to about 1.7309 and the tied c to 3.4618.
  ASSERT_EQ(apply_upgrade(lp.c, lp.j, nullptr, lp.q, u, lp.list, nullptr), 0);
  // b alone refitted: the step is sum x r / sum x^2 = 40.2 / 55.
  EXPECT_EQ(u[1], 0.0);
  EXPECT_NEAR(lp.c.params[2].value, 1.0 + 40.2 / 55.0, 1e-9);
  EXPECT_NEAR(lp.c.params[3].value, 2.0 * lp.c.params[2].value, 1e-12);
}

TEST(lm_secant, broyden_update_reproduces_the_step_and_keeps_prior_rows) {
  toolbox_control c;
  c.npar = 3;
  c.nobs = 3;
  c.nprior = 2;
  c.params.resize(4);
  const double x[] = {0.3, -1.2, 2.0};
  // The step from the previous values is (0.2, -0.2, -0.5). The update has to make each
  // observation row times this step equal to the change in its simulated value.
  const double xp[] = {0.1, -1.0, 2.5};
  for (int k = 1; k <= 3; ++k) {
    c.params[at(k)] = parameter("p", x[k - 1], -10, 10);
    c.params[at(k)].previous_value = xp[k - 1];
  }
  c.observations.resize(4);
  for (int i = 1; i <= 3; ++i) {
    c.observations[at(i)].simulated = 0.5 * i;
    // These are the results at the new point, and simulated holds those at the previous one. The
    // changes come to -0.2, 0.1 and 0.6.
    c.observations[at(i)].simulated_first = 0.5 * i + 0.1 * i * i - 0.3;
  }
  count_param_kinds(c);
  matrix_block j(5, 3), p(2, 3);
  for (int i = 1; i <= 5; ++i) {
    // The sines simply fill the matrix with unequal entries, so a mixed-up row or column would
    // show.
    for (int k = 1; k <= 3; ++k) j[i][k] = std::sin(1.0 + i * 3 + k);
  }
  for (int l = 1; l <= 2; ++l) {
    // Prior equations are linear and their coefficients exact, so the last two rows must equal p
    // to the last bit; a secant correction would only spoil them.
    for (int k = 1; k <= 3; ++k) p[l][k] = j[3 + l][k];
  }
  ASSERT_EQ(broyden_update(c, j, p), 0);
  for (int i = 1; i <= 3; ++i) {
    double js = 0.0;
    for (int k = 1; k <= 3; ++k) js += j[i][k] * (x[k - 1] - xp[k - 1]);
    const obs_data& o = c.observations[at(i)];
    EXPECT_NEAR(js, o.simulated_first - o.simulated, 1e-12);
  }
  for (int l = 1; l <= 2; ++l) {
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(j[3 + l][k], p[l][k]);
  }
  // No step: nothing changes.
  for (int k = 1; k <= 3; ++k) c.params[at(k)].previous_value = c.params[at(k)].value;
  const double before = j[2][2];
  ASSERT_EQ(broyden_update(c, j, p), 0);
  EXPECT_EQ(j[2][2], before);
}

// All phis are measured against a starting value of 1.0, and a chosen index of 0 means that the
// search goes on. A worse second trial does not end it, because lambda can still be moved the
// other way; a rise after the third does, and the lowest trial, 2, is taken.
TEST(lm_lambda, search_ends_and_takes_a_trial_as_the_rules_say) {
  struct example {
    const char* what;
    int numlam;
    std::vector<double> phi;  // 1..c
    int chosen;
    const char* message;
  } cases[] = {
      {"phiratsuf met at once", 10, {0.0, 0.2}, 1,
       "No more lambdas: phi is less than 0.300000 of starting phi\n\n"},
      {"second trial worse: go on", 10, {0.0, 0.9, 0.95}, 0, ""},
      {"phi rising", 10, {0.0, 0.9, 0.8, 0.85}, 2, "No more lambdas: phi rising\n\n"},
      {"small reduction", 10, {0.0, 0.9, 0.895}, 2,
       "No more lambdas: relative phi reduction between lambdas less than 0.010000\n\n"},
      {"equal lowest: the later", 3, {0.0, 0.5, 0.4, 0.4}, 3,
       "No more lambdas: allowed lambdas per iteration =  3\n\n"},
      {"every phi above 1e30", 2, {0.0, 2e30, 3e30}, 1,
       "No more lambdas: allowed lambdas per iteration =  2\n\n"},
  };
  for (const example& e : cases) {
    toolbox_control c;
    c.numlam = e.numlam;
    c.phiratsuf = 0.3;
    c.phiredlam = 0.01;
    // A start value that the function does not return in any row, so an output left unset would be
    // noticed.
    int chosen = -1;
    std::FILE* record = std::tmpfile();
    ASSERT_NE(record, nullptr);
    testing::internal::CaptureStdout();
    // Slot 0 of phi is unused, so the number of trials is one less than the size.
    ASSERT_EQ(end_lambda_search(c, chosen, record, static_cast<int>(e.phi.size()) - 1, e.phi, 1.0),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), e.message) << e.what;
    // The same stream was just written to, and C requires a repositioning before it may be read.
    std::rewind(record);
    char text[200] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, record);
    EXPECT_EQ(std::string(text, got), e.message) << e.what;
    std::fclose(record);
    EXPECT_EQ(chosen, e.chosen) << e.what;
  }
}

// The three calls form one iteration and share previous, reversed and the growing list of phis, to
// which each trial is added before its call.
TEST(lm_lambda, lambda_divides_then_jumps_above_the_start) {
  toolbox_control c;
  c.rlambda1 = 1.0;
  c.rlamfac = 2.0;
  double previous = 0.0;
  int reversed = 0;
  std::vector<double> phi = {0.0, 0.9};
  ASSERT_EQ(adjust_lambda(1, previous, c, reversed, phi, 1.0, 0.9), 0);
  EXPECT_DOUBLE_EQ(c.rlambda1, 0.5);  // next lambda after a first trial: lambda / rlamfac
  phi.push_back(0.95);                // the second trial is worse
  ASSERT_EQ(adjust_lambda(2, previous, c, reversed, phi, 1.0, 0.95), 0);
  // The jump starts from the lambda of the first trial: 1.0 * 2 = 2, and not 0.5 * 2 = 1, which
  // would repeat the first trial.
  EXPECT_DOUBLE_EQ(c.rlambda1, 2.0);  // third trial at rlamfac times the start
  EXPECT_EQ(reversed, 1);
  phi.push_back(0.8);  // better again: keep multiplying
  ASSERT_EQ(adjust_lambda(3, previous, c, reversed, phi, 1.0, 0.8), 0);
  EXPECT_DOUBLE_EQ(c.rlambda1, 4.0);
}

// In the second row the two lowest phis, 0.5 and 0.5005, differ by 0.1% but stem from iterations 4
// and 1, so the test is not limited to recent ones. In the third the lowest phi is four iterations
// old with a limit of three. In the fourth the count of small changes has reached nrelpar.
TEST(lm_termination, stop_tests_with_their_messages) {
  struct example {
    const char* what;
    double phi;
    int iteration, best_iteration, relpar_count;
    std::vector<double> history;
    int stop;
    const char* message;
  } cases[] = {
      {"zero phi", 1e-31, 1, 1, 0, {0.0, 1.0}, 1,
       "Optimization complete: the objective function equals zero\nTotal Model Calls:\t7\n"},
      {"every stored phi counts", 0.5, 4, 4, 0, {0.0, 0.5005, 2.0, 3.0, 0.5}, 1,
       "Optimization complete: the  2 lowest phi's are within a relative distance\n"
       "                       of each other of 0.010000\nTotal Model Calls:\t7\n"},
      {"no reduction for long", 1.0, 6, 2, 0, {0.0, 2.0, 0.5, 1.0, 1.0, 1.0, 1.0}, 1,
       "Optimization complete:   3 optimization iterations have elapsed since lowest\n"
       "                       phi was achieved.\nTotal Model Calls:\t7\n"},
      {"small parameter changes", 1.0, 2, 2, 3, {0.0, 2.0, 0.5}, 1,
       "Optimization complete: relative parameter change less than 0.005000\n"
       "                       over 3 successive iterations.\nTotal Model Calls:\t7\n"},
      {"go on", 1.0, 2, 2, 1, {0.0, 2.0, 1.0}, 0, ""},
  };
  for (const example& e : cases) {
    toolbox_control c;
    c.phiredstp = 0.01;
    c.nphistp = 2;
    c.nphinored = 3;
    c.relparstp = 0.005;
    c.nrelpar = 3;
    int stop = -1;
    testing::internal::CaptureStdout();
    // The 7 is the number of model calls, which each stopping message repeats.
    ASSERT_EQ(check_termination(c, 7, nullptr, e.iteration, e.best_iteration, e.relpar_count,
                                e.history, stop, e.history[at(e.best_iteration)], e.phi),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), e.message) << e.what;
    EXPECT_EQ(stop, e.stop) << e.what;
  }
}

// The weight multiplies the residual before squaring. The first observation gives (2 * 0.5)^2 = 1,
// the second nothing and the third 2^2 = 4, together 5. The prior equations give (0.5 * (4 - 3))^2
// = 0.25 and (2 * (0 + 1))^2 = 4.
TEST(lm_objective, phi_by_group_with_a_zero_weight_and_prior_equations) {
  toolbox_control c;
  c.npar = 2;
  c.nobs = 3;
  c.nprior = 2;
  c.nobsgp = 2;
  c.params = {param_data(), parameter("a", 1.0, 0, 5), parameter("b", 2.0, 0, 5)};
  c.obs_groups.resize(3);
  c.obs_groups[1].name = "g1";
  c.obs_groups[2].name = "g2";
  c.observations.resize(4);
  const double o[] = {1, 2, 3}, s[] = {0.5, 1, 1}, w[] = {2, 0, 1};
  const char* g[] = {"g1", "g1", "g2"};
  for (int i = 1; i <= 3; ++i) {
    obs_data& d = c.observations[at(i)];
    d.obsval = o[i - 1];
    d.simulated = s[i - 1];
    d.weight = w[i - 1];
    d.group = g[i - 1];
  }
  c.priors.resize(3);
  c.priors[1].pival = 4.0;
  c.priors[1].weight = 0.5;
  c.priors[1].group = "g1";
  c.priors[2].pival = 0.0;
  c.priors[2].weight = 2.0;
  c.priors[2].group = "g2";
  count_param_kinds(c);
  matrix_block p(2, 2);
  p[1][1] = 1;
  p[1][2] = 1;
  p[2][1] = 1;
  p[2][2] = -1;
  double phi = 0.0, prior_phi = 0.0;
  ASSERT_EQ(compute_obs_phi(c, 0, phi), 0);
  EXPECT_DOUBLE_EQ(phi, 5.0);
  ASSERT_EQ(compute_prior_phi(c, p, prior_phi), 0);
  EXPECT_DOUBLE_EQ(prior_phi, 4.25);
  // The prior part is added to what compute_obs_phi stored for the group, 1 + 0.25 and 4 + 4, so
  // the two calls have to be made in this order.
  EXPECT_DOUBLE_EQ(c.obs_groups[1].phi_contribution, 1.25);
  EXPECT_DOUBLE_EQ(c.obs_groups[2].phi_contribution, 8.0);
}

// Three observations (the second of weight 0) and one prior equation.
struct sensitivity_case {
  toolbox_control c;
  matrix_block j{4, 2};
  matrix_block p{1, 2};
  sensitivity_case() {
    c.npar = 2;
    c.nobs = 3;
    c.nprior = 1;
    c.nobsgp = 2;
    c.weight_factor = 2.0;
    c.params = {param_data(), parameter("a", 1.5, 0, 5), parameter("b", 2.0, 0, 5)};
    c.params[2].partrans = "log";
    c.obs_groups.resize(3);
    c.obs_groups[1].name = "heads";
    c.obs_groups[2].name = "flows";
    c.observations.resize(4);
    const double w[] = {1, 0, 2};
    for (int i = 1; i <= 3; ++i) {
      c.observations[at(i)].weight = w[i - 1];
      c.observations[at(i)].group = "heads";
    }
    c.priors.resize(2);
    c.priors[1].weight = 3.0;
    c.priors[1].group = "heads";
    // Rows 1 to 3 belong to the observations and row 4 to the prior equation. The second row has
    // large entries but weight 0, so it must add neither to the sum nor to the number of rows.
    const double rows[4][2] = {{1, 2}, {5, 5}, {3, 0}, {1, 0.5}};
    for (int i = 1; i <= 4; ++i) {
      j[i][1] = rows[i - 1][0];
      j[i][2] = rows[i - 1][1];
    }
    p[1][1] = 2.0 * 0.5;  // regularisation rows: weight_factor times these
    p[1][2] = 0.5 * 1.0;
    count_param_kinds(c);
  }
};

// Each value is the length of the weighted column divided by the number of weighted rows. For a in
// estimation mode the entries are 1, 6 and 3, giving sqrt(46) / 3. Regularisation takes the prior
// row from p times weight_factor, 3 * 2 * 1 = 6. Prediction leaves the prior row out, giving
// sqrt(37) / 2.
TEST(lm_sensitivity, composite_sensitivities_by_mode) {
  struct example {
    const char* mode;
    double s1, s2;
  } cases[] = {{"estimation", std::sqrt(46.0) / 3, 2.5 / 3},
               {"regularisation", std::sqrt(1 + 36 + 36.0) / 3, std::sqrt(4 + 0 + 9.0) / 3},
               {"prediction", std::sqrt(37.0) / 2, 1.0}};
  for (const example& e : cases) {
    sensitivity_case sc;
    sc.c.pestmode = e.mode;
    ASSERT_EQ(check_no_effect(sc.c, sc.j, sc.p, nullptr), 0);
    EXPECT_NEAR(sc.c.params[1].sensitivity, e.s1, 1e-12) << e.mode;
    EXPECT_NEAR(sc.c.params[2].sensitivity, e.s2, 1e-12) << e.mode;
    EXPECT_EQ(sc.c.n_no_effect, 0);
  }
}

TEST(lm_sensitivity, a_parameter_without_effect_is_marked_and_reported) {
  sensitivity_case sc;
  sc.c.pestmode = "estimation";
  // Only j is cleared while p keeps its 0.5 for b, so the mark also shows that estimation mode
  // takes the prior row from j.
  for (int i = 1; i <= 4; ++i) sc.j[i][2] = 0.0;
  std::FILE* record = std::tmpfile();
  ASSERT_NE(record, nullptr);
  testing::internal::CaptureStdout();
  ASSERT_EQ(check_no_effect(sc.c, sc.j, sc.p, record), 0);
  const std::string line = "   Parameter \"b\" has no effect on observations.\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
  std::rewind(record);
  char text[100] = {};
  EXPECT_EQ(std::string(text, std::fread(text, 1, sizeof text - 1, record)), line);
  std::fclose(record);
  EXPECT_EQ(sc.c.params[2].no_effect, 1);
  EXPECT_EQ(sc.c.n_no_effect, 1);
  EXPECT_EQ(sc.c.params[2].sensitivity, 0.0);
}

// Returns exactly the bytes written, by way of a temporary file that is rewound and read in
// blocks, so texts longer than the buffer come back whole.
std::string written(sensitivity_case& sc, int iteration, int form) {
  std::FILE* f = std::tmpfile();
  toolbox_file_names names;
  names.case_name = "case";
  write_sensitivities(iteration, sc.c, sc.j, sc.p, f, form, names);
  std::rewind(f);
  std::string text;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  std::fclose(f);
  return text;
}

TEST(lm_sensitivity, sensitivity_file_blocks_byte_for_byte) {
  sensitivity_case sc;
  sc.c.pestmode = "estimation";
  check_no_effect(sc.c, sc.j, sc.p, nullptr);
  const std::string header =
      " Parameter name    Group          Current value    Sensitivity       \n";
  // The log parameter b is stored as 2 and printed as its plain value of 100. The main title
  // appears with iteration 1 and is absent from iteration 2, whose block begins at once with its
  // own heading.
  EXPECT_EQ(written(sc, 1, 0),
            "                        PARAMETER SENSITIVITIES: CASE case\n\n\n"
            " OPTIMISATION ITERATION NO.\t1 ----->\n" +
                header + "a\tpg\t1.500000\t2.260777\nb\tpg\t100.000000\t0.833333\n\n\n");
  EXPECT_EQ(written(sc, 2, 0).substr(0, 37), " OPTIMISATION ITERATION NO.\t2 ----->\n");
  // Form 1 writes the closing tables by group and then for all rows. The count of 3 for "heads" is
  // two weighted observations plus the prior equation; "flows" has no member and gets the notice
  // in place of a table.
  EXPECT_EQ(written(sc, 0, 1),
            "\n                        COMPLETION OF OPTIMISATION PROCESS\n\n"
            " Composite sensitivities for observation group \"heads\" ----->\n\n"
            " Number of observations with non-zero weight =\t3\n" +
                header +
                "a\tpg\t1.500000\t2.260777\nb\tpg\t100.000000\t0.833333\n\n\n"
                " Composite sensitivities for observation group \"flows\" ----->\n\n"
                "\n No observations/prior_info with non-zero weight belong to this group.\n\n"
                "\n\n"
                " Composite sensitivities for all observations/prior info ----->\n\n"
                " Number of observations with non-zero weight =\t3\n" +
                header + "a\tpg\t1.500000\t2.260777\nb\tpg\t100.000000\t0.833333\n");
}

}  // namespace
