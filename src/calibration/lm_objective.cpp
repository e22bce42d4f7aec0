// The objective function of the estimation (weighted squared misfits of the
// observations and of the prior information, split by observation group), the
// optimum length of an upgrade vector, the adjustable-parameter list and
// random start values. Used by the Levenberg-Marquardt engine and its steps.
#include <cmath>
#include <vector>

#include "calibration/toolbox.h"

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Internal values of the adjustable parameters, in list order.
std::vector<double> adjustable_values(const toolbox_control& control) {
  std::vector<int> list;
  list_adjustable(control, list);
  std::vector<double> x(at(control.n_adjustable) + 1, 0.0);
  for (int k = 1; k <= control.n_adjustable && k < static_cast<int>(list.size()); ++k) {
    x[at(k)] = control.params[at(list[at(k)])].value;
  }
  return x;
}

// g = P x over the prior equations.
std::vector<double> prior_values(const toolbox_control& control, double** prior_matrix) {
  std::vector<double> g(at(control.nprior) + 1, 0.0);
  // Without prior equations or a matrix the values are zeros, so callers can index the result
  // without a special case.
  if (control.nprior <= 0 || prior_matrix == nullptr) return g;
  const std::vector<double> x = adjustable_values(control);
  for (int l = 1; l <= control.nprior; ++l) {
    double sum = 0.0;
    for (int k = 1; k <= control.n_adjustable; ++k) sum += prior_matrix[l][k] * x[at(k)];
    g[at(l)] = sum;
  }
  return g;
}

// Length factor over n_cols columns of j (all rows 1..nobs + nprior).
void scale_by_length_factor(const toolbox_control& control, double** j, int n_cols,
                            const std::vector<double>& g, std::vector<double>& u) {
  // Finds the beta that minimises the weighted squares of r - beta * y, where y is the change of a
  // row that the linear model predicts for u. One row with weight 1, y = 2 and r = 3 gives 6 / 4 =
  // 1.5, which moves the row by exactly 3. The columns of j must stand in the order of u.
  const int rows = control.nobs + control.nprior;
  double numerator = 0.0;
  double denominator = 0.0;
  for (int i = 1; i <= rows; ++i) {
    double y = 0.0;
    for (int k = 1; k <= n_cols; ++k) y += j[i][k] * u[at(k)];
    double w = 0.0;
    double r = 0.0;
    if (i <= control.nobs) {
      const obs_data& o = control.observations[at(i)];
      w = o.weight;
      r = o.obsval - o.simulated;
    } else {
      const prior_info& p = control.priors[at(i - control.nobs)];
      w = p.weight;
      r = p.pival - g[at(i - control.nobs)];
    }
    numerator += w * w * y * r;
    denominator += (w * y) * (w * y);
  }
  // An upgrade that moves no weighted row has no optimum length: keep it.
  const double beta = denominator == 0.0 ? 1.0 : numerator / denominator;
  for (int k = 1; k <= n_cols; ++k) u[at(k)] *= beta;
}

}  // namespace

// A tied parameter whose parent index is outside 1..npar keeps its value.
void recompute_tied_values(toolbox_control& control) {
  for (int p = 1; p <= control.npar; ++p) {
    param_data& d = control.params[at(p)];
    if (d.partrans != "tied" || d.tie_parent <= 0 || d.tie_parent > control.npar) continue;
    const param_data& parent = control.params[at(d.tie_parent)];
    const double v = parent.partrans == "log" ? std::pow(10.0, parent.value) : parent.value;
    d.value = d.tie_ratio * v;
  }
}

// Slot 0 is a filler and the parameter numbers follow in ascending order, so position k in the
// list is also column k of the Jacobian. Other routines read n_adjustable entries, so that count
// has to agree with param_kind.
int list_adjustable(const toolbox_control& control, std::vector<int>& list) {
  list.assign(1, 0);
  for (int k = 1; k <= control.npar; ++k) {
    int kind = 0;
    param_kind(k, control, kind);
    if (kind == 0) list.push_back(k);
  }
  return 0;
}

// When the index is not in the list, position is left unchanged and the return value is still 0;
// callers must set it to 0 beforehand to notice.
int position_in_list(const toolbox_control& control, const std::vector<int>& list, int index,
                     int& position) {
  for (int i = 1; i <= control.n_adjustable && i < static_cast<int>(list.size()); ++i) {
    if (list[at(i)] == index) {
      position = i;
      return 0;
    }
  }
  return 0;
}

// Slot 1 takes the outputs of the first perturbed run, any other slot the base outputs. The group
// contributions start again from 0 here, so this must run before compute_prior_phi, which adds to
// them. An observation whose group name matches no group adds nothing.
int compute_obs_phi(toolbox_control& control, int slot, double& phi) {
  phi = 0.0;
  for (int g = 1; g <= control.nobsgp; ++g) {
    obs_group& group = control.obs_groups[at(g)];
    group.phi_contribution = 0.0;
    for (int i = 1; i <= control.nobs; ++i) {
      const obs_data& o = control.observations[at(i)];
      if (o.group != group.name) continue;
      const double s = slot == 1 ? o.simulated_first : o.simulated;
      // The weight is applied before squaring: weight 2 with a misfit of 0.5 contributes 1, not
      // 0.5.
      const double e = o.weight * (o.obsval - s);
      group.phi_contribution += e * e;
    }
    phi += group.phi_contribution;
  }
  return 0;
}

// prior_phi starts from 0 but the group contributions do not, so a second call without
// compute_obs_phi in between would count the prior part twice in the groups.
int compute_prior_phi(toolbox_control& control, double** prior_matrix, double& prior_phi) {
  prior_phi = 0.0;
  const std::vector<double> g = prior_values(control, prior_matrix);
  for (int gr = 1; gr <= control.nobsgp; ++gr) {
    obs_group& group = control.obs_groups[at(gr)];
    for (int l = 1; l <= control.nprior; ++l) {
      const prior_info& p = control.priors[at(l)];
      if (p.group != group.name) continue;
      const double e = p.weight * (p.pival - g[at(l)]);
      group.phi_contribution += e * e;
      prior_phi += e * e;
    }
  }
  return 0;
}

// Scales u in place for the full set of adjustable columns, with the prior values taken at the
// current parameters.
int length_factor_all(const toolbox_control& control, double** jacobian, double** prior_matrix,
                      std::vector<double>& u) {
  scale_by_length_factor(control, jacobian, control.n_adjustable,
                         prior_values(control, prior_matrix), u);
  return 0;
}

// Here u is the short vector without the parameters of no effect, and g comes from the caller, so
// the scaling refers to the same residuals as the solve.
int length_factor_active(const toolbox_control& control, double** reduced,
                         const std::vector<double>& g, std::vector<double>& u) {
  scale_by_length_factor(control, reduced, control.n_adjustable - control.n_no_effect, g, u);
  return 0;
}

// The column count follows n_frozen at the time of the call, so reduced and u must have been built
// with the same set of frozen parameters.
int length_factor_free(const toolbox_control& control, double** reduced,
                       const std::vector<double>& g, std::vector<double>& u) {
  scale_by_length_factor(control, reduced,
                         control.n_adjustable - control.n_no_effect - control.n_frozen, g, u);
  return 0;
}

// Makes one draw per adjustable parameter in list order. Tied parameters are not moved, so
// recompute_tied_values has to follow before their values are used.
int draw_random_start(toolbox_control& control, int& seed, random_state& state) {
  std::vector<int> list;
  list_adjustable(control, list);
  for (std::size_t k = 1; k < list.size(); ++k) {
    param_data& p = control.params[at(list[k])];
    const double d = uniform_random(seed, state);
    if (p.partrans == "log") {
      const double lo = std::pow(10.0, p.lower);
      const double hi = std::pow(10.0, p.upper);
      // The draw is uniform in the natural value, not in its logarithm. Bounds 0 and 2 stand for 1
      // and 100, so d = 0.5 gives 50.5, stored as about 1.703 and not as 1.
      p.value = std::log10(lo + d * (hi - lo));
    } else {
      p.value = p.lower + d * (p.upper - p.lower);
    }
  }
  return 0;
}
