// Linear-regression statistics of an estimated parameter set: the parameter
// covariance from the weighted normal matrix of the sensitivities, the
// correlation coefficients and the two-sided 95 % Student t value for the
// confidence limits.
#include <cmath>
#include <cstdio>
#include <vector>

#include "calibration/toolbox.h"

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

int covariance_observation_count(const toolbox_control& control) {
  int m = 0;
  for (int i = 1; i <= control.nobs; ++i)
    if (control.observations[at(i)].weight > 0.0) ++m;
  for (int l = 1; l <= control.nprior; ++l)
    if (control.priors[at(l)].weight > 0.0) ++m;
  return m;
}

int compute_covariance(const toolbox_control& control, double** jacobian, double** weight_matrix,
                       double** covariance, int& singular, double phi) {
  singular = 0;
  const int n = control.n_adjustable;
  // The prior equations belong to the regression only in estimation mode.
  const int rows = (control.pestmode == "estimation" && control.nprior >= 1)
                       ? control.nobs + control.nprior
                       : control.nobs;
  const int m = covariance_observation_count(control);
  if (m <= n) {
    singular = 2;
    return 0;
  }
  matrix_block normal(n, n);
  matrix_block inverse(n, n);
  if (!normal.ok() || !inverse.ok()) return 1;
  // The weight matrix is diagonal: N = J' Q J sums the weighted products.
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      double s = 0.0;
      for (int i = 1; i <= rows; ++i) s += jacobian[i][a] * weight_matrix[i][i] * jacobian[i][b];
      normal[a][b] = s;
    }
  }
  int flag = 0;
  if (matrix_inverse(normal, n, inverse, flag) != 0) return 1;
  if (flag != 0) {
    singular = 1;
    return 0;
  }
  const double scale = phi / static_cast<double>(m - n);
  for (int a = 1; a <= n; ++a) {
    const double d = inverse[a][a] * scale;
    // A normal matrix inverted through a near-zero pivot gives a variance
    // that is not positive or not finite: no statistics from it.
    if (!(d > 0.0) || !std::isfinite(d)) {
      singular = 1;
      return 0;
    }
  }
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) covariance[a][b] = inverse[a][b] * scale;
  return 0;
}

int compute_correlation(const toolbox_control& control, double** correlation,
                        double** covariance) {
  const int n = control.n_adjustable;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      correlation[i][j] = covariance[i][j] / std::sqrt(covariance[j][j] * covariance[i][i]);
  return 0;
}

int student_t_95(int nu, double& t) {
  static const double table[31] = {0.0,   12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365,
                                   2.306, 2.262,  2.228, 2.201, 2.179, 2.16,  2.145, 2.131,
                                   2.12,  2.11,   2.101, 2.093, 2.086, 2.08,  2.074, 2.069,
                                   2.064, 2.06,   2.056, 2.052, 2.048, 2.045, 2.042};
  if (nu < 1 || nu > 9999999) return 0;
  const double v = nu;
  if (nu <= 30) {
    t = table[nu];
  } else if (nu < 40) {
    t = 2.042 - (v - 30.0) * 0.0020999999999999908;
  } else if (nu == 40) {
    t = 2.021;
  } else if (nu < 60) {
    t = 2.021 - (v - 40.0) * 0.0010499999999999954;
  } else if (nu == 60) {
    t = 2.0;
  } else if (nu < 120) {
    t = 2.0 - (v - 60.0) * 0.00033333333333333365;
  } else if (nu == 120) {
    t = 1.98;
  } else if (nu < 9999999) {
    t = 1.98 - (v - 120.0) * 2.0000242002928252e-9;
  } else {
    t = 1.96;
  }
  return 0;
}
