// Broyden's rank-one secant update of the sensitivity matrix after a lambda
// trial, so that the matrix reproduces the change of the simulated values
// along the step just taken. Used by the secant mode of the engine.
#include <vector>

#include "calibration/toolbox.h"

int broyden_update(const toolbox_control& control, double** jacobian, double** prior_matrix) {
  std::vector<int> list;
  list_adjustable(control, list);
  const int n = control.n_adjustable;
  const int rows = control.nobs + control.nprior;
  std::vector<double> s(static_cast<std::size_t>(n) + 1, 0.0);
  double ss = 0.0;
  for (int k = 1; k <= n; ++k) {
    const param_data& p = control.params[static_cast<std::size_t>(list[static_cast<std::size_t>(k)])];
    s[static_cast<std::size_t>(k)] = p.value - p.previous_value;
    ss += s[static_cast<std::size_t>(k)] * s[static_cast<std::size_t>(k)];
  }
  // No parameter moved: the trial tells nothing about the slopes.
  if (ss == 0.0) return 0;
  for (int i = 1; i <= rows; ++i) {
    double y = 0.0;
    if (i <= control.nobs) {
      const obs_data& o = control.observations[static_cast<std::size_t>(i)];
      y = o.simulated_first - o.simulated;
    } else if (prior_matrix != nullptr) {
      // P x - P x_prev = P s.
      for (int k = 1; k <= n; ++k) y += prior_matrix[i - control.nobs][k] * s[static_cast<std::size_t>(k)];
    }
    double js = 0.0;
    for (int k = 1; k <= n; ++k) js += jacobian[i][k] * s[static_cast<std::size_t>(k)];
    const double r = (y - js) / ss;
    for (int k = 1; k <= n; ++k) jacobian[i][k] += r * s[static_cast<std::size_t>(k)];
  }
  return 0;
}
