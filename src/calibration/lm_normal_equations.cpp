// The Marquardt-scaled normal equations of one lambda trial, and the
// application of the upgrade to the parameters inside their bounds (clipping
// at a bound, freezing parameters pushed outwards and solving again without
// them). Used by the Levenberg-Marquardt engine.
#include <cmath>
#include <cstdio>
#include <vector>

#include "calibration/toolbox.h"

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Residual of row i (observation or prior equation) with prior values g.
double row_residual(const toolbox_control& control, int i, const std::vector<double>& g) {
  // Rows 1..nobs are observations and the prior equations follow, so row nobs + 1 is prior 1. The
  // columns of the Jacobian and the weight matrix use the same row order.
  if (i <= control.nobs) {
    const obs_data& o = control.observations[at(i)];
    return o.obsval - o.simulated;
  }
  return control.priors[at(i - control.nobs)].pival - g[at(i - control.nobs)];
}

std::vector<double> values_in_list(const toolbox_control& control, const std::vector<int>& list) {
  // These are the stored values, logarithms for log parameters. The list needs at least
  // n_adjustable entries after slot 0.
  std::vector<double> x(at(control.n_adjustable) + 1, 0.0);
  for (int k = 1; k <= control.n_adjustable; ++k) x[at(k)] = control.params[at(list[at(k)])].value;
  return x;
}

std::vector<double> prior_at(const toolbox_control& control, double** prior_matrix,
                             const std::vector<double>& x) {
  std::vector<double> g(at(control.nprior) + 1, 0.0);
  for (int l = 1; l <= control.nprior && prior_matrix != nullptr; ++l) {
    for (int k = 1; k <= control.n_adjustable; ++k) g[at(l)] += prior_matrix[l][k] * x[at(k)];
  }
  return g;
}

// QJ = Q J and J^T Q r on n_cols columns.
int weighted_columns(double** j, int rows, int n_cols, double** q, const std::vector<double>& r,
                     double** qj, std::vector<double>& jtqr) {
  // The sums below form (QJ)^T r, which equals J^T Q r because the weight matrix is taken to be
  // symmetric. The caller provides qj with rows by n_cols elements.
  if (dmmult(q, rows, rows, j, rows, n_cols, qj) != 0) return 1;
  jtqr.assign(at(n_cols) + 1, 0.0);
  for (int k = 1; k <= n_cols; ++k) {
    double sum = 0.0;
    for (int i = 1; i <= rows; ++i) sum += qj[i][k] * r[at(i)];
    jtqr[at(k)] = sum;
  }
  return 0;
}

int message_both(FILE* record, const char* reason, const std::string& name) {
  std::printf("      parameter \"%s\" frozen: %s\n", name.c_str(), reason);
  if (record != nullptr) {
    std::fprintf(record, "      parameter \"%s\" frozen: %s\n", name.c_str(), reason);
  }
  return 0;
}

const char* const gradient_message = "gradient and update vectors out of bounds";
const char* const update_message = "update vectors out of bounds";

void clear_flags_inside(param_data& p) {
  // The comparisons are strict, so a value exactly on a bound keeps its flag.
  if (p.upper > p.value && p.at_upper == 1) p.at_upper = 0;
  if (p.lower < p.value && p.at_lower == 1) p.at_lower = 0;
}

// Clips value at a bound it crossed for the first time, shortening step.
void clip_at_new_bound(param_data& p, double& step) {
  // The step shrinks by the overshoot, so value minus step is still the starting point: from 7
  // with step 5 and upper bound 10, the value becomes 10 and the step 3. If the flag was already
  // set nothing changes, and the caller's freeze tests see the overshoot.
  if (p.upper < p.value && p.at_upper == 0) {
    step -= p.value - p.upper;
    p.value = p.upper;
    p.at_upper = 1;
  }
  if (p.lower > p.value && p.at_lower == 0) {
    step += p.lower - p.value;
    p.value = p.lower;
    p.at_lower = 1;
  }
}

void freeze(toolbox_control& control, param_data& p, const char* message, FILE* record,
            int* newly) {
  // Returning early makes n_frozen count a parameter once, which the number of free columns relies
  // on.
  if (p.frozen == 1) return;
  p.frozen = 1;
  ++control.n_frozen;
  if (newly != nullptr) ++*newly;
  message_both(record, message, p.name);
}

// J' from the columns of the parameters that pass keep, in list order.
template <class Keep>
int reduced_columns(const toolbox_control& control, double** jacobian,
                    const std::vector<int>& list, Keep keep, double** reduced) {
  // Returns the number of columns copied; reduced must have room for them. Since list order is
  // kept, callers can spread the shorter solution back with a running index.
  const int rows = control.nobs + control.nprior;
  int col = 0;
  for (int k = 1; k <= control.n_adjustable; ++k) {
    if (!keep(control.params[at(list[at(k)])])) continue;
    ++col;
    for (int i = 1; i <= rows; ++i) reduced[i][col] = jacobian[i][k];
  }
  return col;
}

}  // namespace

// Solves (A + alpha I) u = J^T Q r with A = J^T Q J, in a form scaled by S that has ones on the
// diagonal before the Marquardt term is added. The columns of reduced, the result u and n_cols
// must describe the same parameters. No columns give an empty step and success.
int compute_reduced_upgrade(int n_cols, double** reduced, const std::vector<double>& g, int rows,
                            double** weight_matrix, const toolbox_control& control,
                            std::vector<double>& u) {
  u.assign(at(n_cols) + 1, 0.0);
  if (n_cols <= 0) return 0;
  std::vector<double> r(at(rows) + 1, 0.0);
  for (int i = 1; i <= rows; ++i) r[at(i)] = row_residual(control, i, g);
  matrix_block qj(rows, n_cols);
  matrix_block m(n_cols, n_cols);
  if (!qj.ok() || !m.ok()) return 1;
  std::vector<double> jtqr;
  if (weighted_columns(reduced, rows, n_cols, weight_matrix, r, qj, jtqr) != 0) return 1;
  // A = J^T Q J; S = diag(A)^-1/2; D = S^2.
  std::vector<double> s(at(n_cols) + 1, 0.0);
  double largest_d = 0.0;
  for (int k = 1; k <= n_cols; ++k) {
    for (int l = 1; l <= n_cols; ++l) {
      double sum = 0.0;
      for (int i = 1; i <= rows; ++i) sum += reduced[i][k] * qj[i][l];
      m[k][l] = sum;
    }
    // Written as a negated test so that NaN is caught as well as zero and negative values; the
    // square root and division below need a positive number.
    if (!(m[k][k] > 0.0)) {
      return numerical_error("normal matrix has a column without effect");
    }
    s[at(k)] = 1.0 / std::sqrt(m[k][k]);
    largest_d = std::fmax(largest_d, s[at(k)] * s[at(k)]);
  }
  // Makes lambda the largest term added to the scaled diagonal. For diagonal elements 4 and 100, D
  // is 0.25 and 0.01; lambda 5 gives alpha 20 and adds 5 and 0.2.
  const double alpha = control.rlambda1 / largest_d;
  std::vector<double> b(at(n_cols) + 1, 0.0);
  for (int k = 1; k <= n_cols; ++k) {
    for (int l = 1; l <= n_cols; ++l) m[k][l] *= s[at(k)] * s[at(l)];
    m[k][k] += alpha * s[at(k)] * s[at(k)];
    b[at(k)] = s[at(k)] * jtqr[at(k)];
  }
  std::vector<double> p(at(n_cols) + 1, 0.0);
  std::vector<double> z(at(n_cols) + 1, 0.0);
  if (choldc(m, n_cols, p.data()) != 0) return 1;
  cholesky_solve(m, n_cols, p.data(), b.data(), z.data());
  // Takes the scaling off again, which turns z into a step in the parameters' own stored units.
  for (int k = 1; k <= n_cols; ++k) u[at(k)] = s[at(k)] * z[at(k)];
  return 0;
}

// Solves over all adjustable parameters, without regard to bounds, and changes no parameter. The
// step is not scaled to its optimum length here.
int compute_upgrade_vector(const toolbox_control& control, double** jacobian,
                           double** prior_matrix, double** weight_matrix, std::vector<double>& u) {
  std::vector<int> list;
  list_adjustable(control, list);
  const std::vector<double> g = prior_at(control, prior_matrix, values_in_list(control, list));
  return compute_reduced_upgrade(control.n_adjustable, jacobian, g, control.nobs + control.nprior,
                                 weight_matrix, control, u);
}

// Expects the parameters at their starting values and u in list order. It changes values, bound
// flags, frozen flags, n_frozen and u in place, and a return of 1 from the repeated solve leaves
// the parameters partly moved.
int apply_upgrade(toolbox_control& control, double** jacobian, double** prior_matrix,
                  double** weight_matrix, std::vector<double>& u, const std::vector<int>& list,
                  FILE* record) {
  const int n = control.n_adjustable;
  const int rows = control.nobs + control.nprior;
  // Computed before a value moves, so that the gradient and the repeated solves all use the
  // residuals of the starting point.
  const std::vector<double> g = prior_at(control, prior_matrix, values_in_list(control, list));
  u.resize(at(n) + 1, 0.0);

  // G = 2 J^T Q r, the downhill direction of phi, fixed for this call.
  std::vector<double> gradient;
  {
    std::vector<double> r(at(rows) + 1, 0.0);
    for (int i = 1; i <= rows; ++i) r[at(i)] = row_residual(control, i, g);
    matrix_block qj(rows, n);
    if (!qj.ok()) return 1;
    if (weighted_columns(jacobian, rows, n, weight_matrix, r, qj, gradient) != 0) return 1;
    for (int k = 1; k <= n; ++k) gradient[at(k)] *= 2.0;
  }
  auto param = [&](int k) -> param_data& { return control.params[at(list[at(k)])]; };

  // A column of zeros would give a zero diagonal element and make the solve fail, so such
  // parameters are left out and the step passed in is replaced.
  if (control.n_no_effect > 0) {
    const int active = n - control.n_no_effect;
    // Keeps the matrix at least one column wide when no parameter is active; the solve then
    // returns at once.
    matrix_block reduced(rows, active > 0 ? active : 1);
    if (!reduced.ok()) return 1;
    reduced_columns(control, jacobian, list, [](const param_data& p) { return p.no_effect == 0; },
                    reduced);
    std::vector<double> ur;
    if (compute_reduced_upgrade(active, reduced, g, rows, weight_matrix, control, ur) != 0) {
      return 1;
    }
    length_factor_active(control, reduced, g, ur);
    int next = 0;
    // With three parameters and no effect from the second, u becomes the first solved step, 0, and
    // the second solved step.
    for (int k = 1; k <= n; ++k) u[at(k)] = param(k).no_effect != 0 ? 0.0 : ur[at(++next)];
  }

  // First pass: clip at bounds newly crossed; freeze at a bound already held
  // when the gradient also points out of the box.
  for (int k = 1; k <= n; ++k) {
    param_data& p = param(k);
    if (p.frozen != 0) continue;
    p.value += u[at(k)];
    clear_flags_inside(p);
    clip_at_new_bound(p, u[at(k)]);
    // True only for a bound held before this step, since a newly crossed one has just been
    // clipped.
    if (p.upper < p.value && p.at_upper == 1) {
      // Subtracting the step gives the starting value back, so v shows where the gradient alone
      // would lead. If it leads inwards, the value stays outside for now and is dealt with further
      // down.
      const double v = p.value - u[at(k)] + gradient[at(k)];
      if (p.upper < v) {
        p.value = p.upper;
        freeze(control, p, gradient_message, record, nullptr);
      }
    }
    if (p.lower > p.value && p.at_lower == 1) {
      const double v = p.value - u[at(k)] + gradient[at(k)];
      if (p.lower > v) {
        p.value = p.lower;
        freeze(control, p, gradient_message, record, nullptr);
      }
    }
  }
  // Second pass: a parameter held at its bound and pushed out by the update.
  if (control.n_frozen == 0) {
    for (int k = 1; k <= n; ++k) {
      param_data& p = param(k);
      if (p.upper < p.value && p.value - p.upper > 1e-8 && p.at_upper == 1) {
        p.value = p.upper;
        freeze(control, p, update_message, record, nullptr);
      }
      if (p.lower > p.value && p.lower - p.value > 1e-8 && p.at_lower == 1) {
        p.value = p.lower;
        freeze(control, p, update_message, record, nullptr);
      }
    }
  }
  // Solve again for the parameters still free until no more freeze.
  while (control.n_frozen > 0 && control.n_frozen + control.n_no_effect < n) {
    int newly = 0;
    const int free_cols = n - control.n_frozen - control.n_no_effect;
    auto is_free = [](const param_data& p) { return p.frozen == 0 && p.no_effect == 0; };
    for (int k = 1; k <= n; ++k) {
      param_data& p = param(k);
      if (!is_free(p)) continue;
      // Takes the step back. Because clipping shortened value and step alike, this restores the
      // starting value; frozen parameters stay on their bounds.
      p.value -= u[at(k)];
      // Clipping may have set a flag in the undone step, so both flags are derived again from the
      // starting value, with 1e-8 as tolerance.
      p.at_upper = (p.upper <= p.value || std::fabs(p.value - p.upper) < 1e-8) ? 1 : 0;
      p.at_lower = (p.lower >= p.value || std::fabs(p.value - p.lower) < 1e-8) ? 1 : 0;
    }
    matrix_block reduced(rows, free_cols);
    if (!reduced.ok()) return 1;
    reduced_columns(control, jacobian, list, is_free, reduced);
    std::vector<double> uf;
    if (compute_reduced_upgrade(free_cols, reduced, g, rows, weight_matrix, control, uf) != 0) {
      return 1;
    }
    // Has to come before the loop below, because it derives its column count from n_frozen, which
    // freezing increases.
    length_factor_free(control, reduced, g, uf);
    int next = 0;
    for (int k = 1; k <= n; ++k) {
      param_data& p = param(k);
      if (!is_free(p)) {
        u[at(k)] = 0.0;
        continue;
      }
      double w = uf[at(++next)];
      p.value += w;
      clear_flags_inside(p);
      clip_at_new_bound(p, w);
      // In this pass an outward push at a held bound always freezes; the gradient only selects the
      // message. v needs the old w, so w is cleared after it.
      if (p.upper < p.value && p.at_upper == 1) {
        const double v = p.value - w + gradient[at(k)];
        w = 0.0;
        p.value = p.upper;
        freeze(control, p, p.upper < v ? gradient_message : update_message, record, &newly);
      }
      if (p.lower > p.value && p.at_lower == 1) {
        const double v = p.value - w + gradient[at(k)];
        w = 0.0;
        p.value = p.lower;
        freeze(control, p, p.lower > v ? gradient_message : update_message, record, &newly);
      }
      u[at(k)] = w;
    }
    // If something froze, the other steps were solved with a column that no longer moves, so they
    // are undone and solved again. A further round needs at least one new freeze, so the loop
    // ends.
    if (newly == 0) break;
  }
  // Hold at the bounds whatever is not frozen.
  for (int k = 1; k <= n; ++k) {
    // Catches values still outside a held bound, such as those whose gradient points inwards or
    // whose overshoot was within the tolerance.
    param_data& p = param(k);
    if (p.frozen != 0) continue;
    if (p.at_lower == 1 && p.lower > p.value) {
      p.value = p.lower;
      u[at(k)] = 0.0;
    }
    if (p.at_upper == 1 && p.upper < p.value) {
      p.value = p.upper;
      u[at(k)] = 0.0;
    }
  }
  // Tied parameters follow their parents.
  for (int k = 1; k <= control.npar; ++k) {
    // Runs last, when the parents have their final values. A log parent at 3 with ratio 0.2 gives
    // 1000 * 0.2 = 200.
    param_data& p = control.params[at(k)];
    if (p.tie_parent <= 0) continue;
    const param_data& parent = control.params[at(p.tie_parent)];
    const double pv = parent.partrans == "log" ? std::pow(10.0, parent.value) : parent.value;
    p.value = p.tie_ratio * pv;
  }
  return 0;
}
