// The sensitivity matrix by differences against hand quotients on
// Rosenbrock's residuals r1 = 10 (x2 - x1^2), r2 = 1 - x1 at (-1.2, 1), with
// an analytic model in place of the project run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calibration/toolbox.h"

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Returns the value as stored, so for a log parameter the caller still has to raise 10 to it.
double chosen(const param_data& p, int selector) {
  return selector == 0 ? p.value : selector == 1 ? p.perturbed_first : p.perturbed_second;
}

// Holds all that compute_jacobian reads and writes, so a test changes c, calls evaluate and
// inspects j, runs and points. The lambda from model() keeps a pointer to this object and must not
// outlive it.
struct rosenbrock {
  toolbox_control c;
  matrix_block j{2, 2};
  std::vector<int> list;
  int runs = 0;
  std::vector<std::vector<double>> points;  // x1, x2 (and child) of every run

  rosenbrock(const char* forcen, const char* dermthd) {
    c.npar = 2;
    c.nobs = 2;
    c.npargp = 1;
    c.param_groups.resize(2);
    c.param_groups[1].name = "g";
    c.param_groups[1].forcen = forcen;
    c.param_groups[1].dermthd = dermthd;
    c.params.resize(3);
    const char* names[] = {"x1", "x2"};
    const double values[] = {-1.2, 1.0};
    for (int k = 1; k <= 2; ++k) {
      param_data& p = c.params[at(k)];
      p.name = names[k - 1];
      p.partrans = "none";
      p.group = "g";
      p.value = values[k - 1];
      p.lower = -5.0;
      p.upper = 5.0;
    }
    c.observations.resize(3);
    prepare();
  }
  // The order is fixed: kinds and tie parents are settled before the adjustable list is built, and
  // the base run comes last. That run fills simulated, from which the two-point quotients are
  // taken, so a test that changes a value, name or tie calls this again.
  void prepare() {
    count_param_kinds(c);
    compute_tie_ratios(c);
    list_adjustable(c, list);
    int stop = 0;
    model()(c, 0, 0, stop);
  }
  toolbox_evaluate model() {
    return [this](toolbox_control& ctl, int selector, int slot, int& stop) {
      stop = 0;
      ++runs;
      std::vector<double> x;
      for (int k = 1; k <= ctl.npar; ++k) x.push_back(chosen(ctl.params[at(k)], selector));
      points.push_back(x);
      // At the base point (-1.2, 1) the residuals are 10 * (1 - 1.44) = -4.4 and 1 + 1.2 = 2.2.
      const double r[] = {10.0 * (x[1] - x[0] * x[0]), 1.0 - x[0]};
      for (int i = 1; i <= 2; ++i) {
        obs_data& o = ctl.observations[at(i)];
        (slot == 0 ? o.simulated : slot == 1 ? o.simulated_first : o.simulated_second) = r[i - 1];
      }
      return 0;
    };
  }
  // Clearing runs and points first leaves out the base run made by prepare, so they describe the
  // difference runs alone. The cursor belongs to the caller because it has to survive from one
  // iteration to the next in secant mode.
  int evaluate(int iteration, int& cursor, std::string* console = nullptr) {
    int calls = 0;
    int stop = 0;
    runs = 0;
    points.clear();
    testing::internal::CaptureStdout();
    const int r = compute_jacobian(c, list, j, calls, 0, model(), iteration, cursor, stop);
    const std::string out = testing::internal::GetCapturedStdout();
    if (console != nullptr) *console = out;
    // The counter kept by compute_jacobian must agree with the number of times the model was
    // really called.
    EXPECT_EQ(calls, runs);
    return r;
  }
};

// The exact derivative of r1 by x1 is -20 * x1 = 24, and the step is 1% of x1, 0.012. Forward
// differences give -10 * (-2.4 + 0.012) = 23.88. At the upper bound the step turns round: one
// point gives 24.12, and the two outer points at -0.012 and -0.024 give 24.36. A parabola through
// three points is exact for a quadratic, hence 24.
TEST(lm_jacobian, rosenbrock_columns_against_hand_quotients) {
  struct example {
    const char* forcen;
    const char* dermthd;
    int x1_at_upper;
    double dr1_dx1;
    int runs;
  } cases[] = {
      {"always_2", "parabolic", 0, 23.88, 2},   {"always_3", "outside_pts", 0, 24.0, 4},
      {"always_3", "parabolic", 0, 24.0, 4},    {"always_2", "parabolic", 1, 24.12, 2},
      {"always_3", "outside_pts", 1, 24.36, 4}, {"always_3", "parabolic", 1, 24.0, 4},
  };
  for (const example& e : cases) {
    rosenbrock rb(e.forcen, e.dermthd);
    if (e.x1_at_upper == 1) {
      // The bound and its flag are set together, as they would be for a parameter resting on its
      // limit; the flag alone would leave the check on the points below without a tight bound.
      rb.c.params[1].upper = -1.2;
      rb.c.params[1].at_upper = 1;
    }
    int cursor = 0;
    std::string console;
    ASSERT_EQ(rb.evaluate(1, cursor, &console), 0);
    const std::string what = std::string(e.forcen) + " " + e.dermthd + " " +
                             std::to_string(e.x1_at_upper);
    EXPECT_NEAR(rb.j[1][1], e.dr1_dx1, 1e-9) << what;
    // r1 is linear in x2 and r2 does not contain it, so these entries are the same for every
    // method and step.
    EXPECT_NEAR(rb.j[1][2], 10.0, 1e-9) << what;
    EXPECT_NEAR(rb.j[2][1], -1.0, 1e-9) << what;
    EXPECT_NEAR(rb.j[2][2], 0.0, 1e-9) << what;
    EXPECT_EQ(rb.runs, e.runs) << what;
    // A search backwards from position 0 can match only at the start of the text, so this tests
    // that the announcement of the runs is printed first.
    EXPECT_EQ(console.rfind("Calculating Jacobian matrix: running model " +
                                std::to_string(e.runs) + " times ...\n",
                            0),
              0u)
        << what;
    // Points at the upper bound all lie below it.
    for (const std::vector<double>& x : rb.points) EXPECT_LE(x[0], rb.c.params[1].upper) << what;
  }
}

TEST(lm_jacobian, best_fit_is_refused_with_its_message) {
  rosenbrock rb("always_3", "best_fit");
  int cursor = 0;
  std::string console;
  EXPECT_EQ(rb.evaluate(1, cursor, &console), 1);
  EXPECT_NE(console.find("The toolbox does not support the 'best_fit' method\n"),
            std::string::npos);
  // The method is refused before the model is started, so no run is wasted.
  EXPECT_EQ(rb.runs, 0);
}

TEST(lm_jacobian, log_parameter_zero_value_iw_column_and_tied_child) {
  // s1 = V of a log parameter (V = 5), s2 = x2 - x1^2 style residuals kept.
  rosenbrock rb("always_2", "parabolic");
  rb.c.params[1].partrans = "log";
  rb.c.params[1].value = std::log10(5.0);
  toolbox_evaluate linear = [](toolbox_control& ctl, int selector, int slot, int& stop) {
    stop = 0;
    // This model undoes the logarithm itself, as chosen returns the stored value.
    const double v = std::pow(10.0, chosen(ctl.params[1], selector));
    obs_data& o = ctl.observations[1];
    (slot == 0 ? o.simulated : slot == 1 ? o.simulated_first : o.simulated_second) = v;
    return 0;
  };
  int stop = 0;
  // The fixture's base run used the Rosenbrock model. The base value has to come from the same
  // model as the perturbed one, or the quotient would mix the two.
  linear(rb.c, 0, 0, stop);
  int calls = 0;
  int cursor = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(compute_jacobian(rb.c, rb.list, rb.j, calls, 0, linear, 1, cursor, stop), 0);
  testing::internal::GetCapturedStdout();
  // The step is 1% of the plain value, so V goes from 5 to 5.05, but the quotient is taken by the
  // logarithm: 0.05 / log10(1.01) = 11.570. The limit for a vanishing step would be 5 * ln(10) =
  // 11.513.
  EXPECT_NEAR(rb.j[1][1], 0.01 * 5.0 / std::log10(1.01), 1e-9);

  // v = 0: absolute points +-0.01 (and -0.01, -0.02 at the upper bound).
  struct zero_case {
    int at_upper;
    double first, second;
  } zeros[] = {{0, 0.01, -0.01}, {1, -0.01, -0.02}};
  for (const zero_case& z : zeros) {
    rosenbrock r0("always_3", "outside_pts");
    r0.c.params[2].value = 0.0;
    r0.c.params[2].at_upper = z.at_upper;
    // The changed value needs a new base run: r1 at x2 = 0 is -14.4. As r1 is linear in x2, both
    // pairs of points must give 10.
    r0.prepare();
    ASSERT_EQ(r0.evaluate(1, cursor), 0);
    EXPECT_DOUBLE_EQ(r0.c.params[2].perturbed_first, z.first);
    EXPECT_DOUBLE_EQ(r0.c.params[2].perturbed_second, z.second);
    EXPECT_NEAR(r0.j[1][2], 10.0, 1e-9);
  }

  // An iw_ parameter: zero column, no run; a tied child follows x1.
  rosenbrock rt("always_2", "parabolic");
  rt.c.npar = 3;
  // The child starts as a copy of x2, which gives it the group and bounds it needs, and the names
  // are set afterwards. Its value of -2.4 makes the tie ratio to x1 equal to 2.
  rt.c.params.push_back(rt.c.params[2]);
  rt.c.params[2].name = "iw_x2";
  rt.c.params[3].name = "child";
  rt.c.params[3].partrans = "tied";
  rt.c.params[3].tie_parent_name = "x1";
  rt.c.params[3].value = -2.4;
  rt.prepare();
  // A value that cannot come from the calculation, so the zero found later must have been written
  // by the call.
  rt.j[1][2] = 7.0;
  ASSERT_EQ(rt.evaluate(1, cursor), 0);
  EXPECT_EQ(rt.runs, 1);
  EXPECT_EQ(rt.j[1][2], 0.0);
  EXPECT_EQ(rt.j[2][2], 0.0);
  ASSERT_EQ(rt.points.size(), 1u);
  EXPECT_DOUBLE_EQ(rt.points[0][2], 2.0 * rt.points[0][0]);
  // One percent of 1.2 above the base point, and the child was moved to -2.376 in the same run.
  EXPECT_NEAR(rt.points[0][0], -1.188, 1e-12);
}

// The first iteration fills both columns by differences. From the second on, the cursor picks one
// column and starts again after the last, so the columns are refreshed as 1, 2, 1, 2 and the
// cursor ends at 2.
TEST(lm_jacobian, secant_mode_refreshes_one_column_in_turn) {
  rosenbrock rb("always_2", "parabolic");
  rb.c.slm_switch = 1;
  rb.c.cyclic_columns = 1;
  rb.c.full_update_switch = 0;
  int cursor = 0;
  std::vector<int> refreshed;
  for (int iteration = 1; iteration <= 5; ++iteration) {
    std::string console;
    ASSERT_EQ(rb.evaluate(iteration, cursor, &console), 0);
    const int expected_runs = iteration == 1 ? 2 : 1;
    EXPECT_EQ(rb.runs, expected_runs) << iteration;
    EXPECT_EQ(console.rfind("Calculating Jacobian matrix: running model " +
                                std::to_string(expected_runs) + " times ...\n",
                            0),
              0u);
    if (iteration == 1) {
      // The run counter overwrites itself with backspaces.
      EXPECT_NE(console.find("1 runs completed." + std::string(17, '\b') + "2 runs completed." +
                             std::string(17, '\b') + "\n\n"),
                std::string::npos);
      continue;
    }
    ASSERT_EQ(rb.points.size(), 1u);
    // The single point tells which column was refreshed: a first coordinate other than -1.2 means
    // that x1 was moved, otherwise it was x2.
    refreshed.push_back(rb.points[0][0] != -1.2 ? 1 : 2);
  }
  EXPECT_EQ(refreshed, (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(cursor, 2);
  // No refresh list: later iterations make no difference runs.
  rb.c.cyclic_columns = 0;
  ASSERT_EQ(rb.evaluate(6, cursor), 0);
  EXPECT_EQ(rb.runs, 0);
}

}  // namespace
