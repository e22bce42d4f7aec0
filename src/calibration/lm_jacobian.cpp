// The sensitivity matrix of the observations to the adjustable parameters by
// forward or three-point finite differences of model runs, with the cyclic
// refresh of a few columns in secant mode. Used at the start of every
// Levenberg-Marquardt iteration.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/toolbox.h"

namespace {

// Parameter, group, observation and list numbers run from 1 as ints, with slot 0 unused. A
// negative number would turn into a huge index here, so callers test ranges first.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A point above or below v by the fraction frac: relative to |v| (absolute
// frac at v = 0); for log parameters relative to the natural value, which a
// logarithm never makes 0.
double point_up(double v, bool log_param, double frac) {
  // The stored value is a base-10 logarithm, so adding log10(1 + frac) multiplies the natural
  // value by 1 + frac; frac = 0.01 adds about 0.00432.
  if (log_param) return v + std::log10(1.0 + frac);
  // The absolute value keeps the step upward for negative v: -5 with frac 0.01 gives -4.95, not
  // -5.05.
  return v == 0.0 ? frac : v + frac * std::fabs(v);
}
double point_down(double v, bool log_param, double frac) {
  // frac must stay below 1, or the logarithm has no finite value.
  if (log_param) return v + std::log10(1.0 - frac);
  return v == 0.0 ? -frac : v - frac * std::fabs(v);
}

// The first group with the parameter's group name wins. The null result for an unknown name
// becomes difference kind 0, which makes compute_jacobian skip the column before it reads the
// group's dermthd.
const param_group* group_of(const toolbox_control& control, const param_data& p) {
  for (int g = 1; g <= control.npargp && g < static_cast<int>(control.param_groups.size()); ++g) {
    if (control.param_groups[at(g)].name == p.group) return &control.param_groups[at(g)];
  }
  return nullptr;
}

// 1 forward, 2 three-point, 0 none (the column keeps its values).
int difference_kind(const param_group* group, int central_switch) {
  if (group == nullptr) return 0;
  if (group->forcen == "always_2") return 1;
  // A "switch" group takes forward differences while central_switch is 0 and three-point ones for
  // any other value.
  if (group->forcen == "switch") return central_switch == 0 ? 1 : 2;
  if (group->forcen == "always_3") return 2;
  return 0;
}

// Cannot hold together with full_evaluation: with full_update_switch at 1, the same ratio
// comparison sends the iteration one way or the other. Both can be false, for example with
// cyclic_columns at 0, and then no column is recomputed by differences.
bool secant_refresh(const toolbox_control& control, int iteration) {
  return iteration >= 2 && control.slm_switch == 1 && control.cyclic_columns > 0 &&
         (control.full_update_switch == 0 ||
          (control.full_update_switch == 1 && control.full_update_ratio >= control.phi_ratio));
}

// All columns by differences in this iteration.
bool full_evaluation(const toolbox_control& control, int iteration) {
  return control.slm_switch != 1 || iteration == 1 ||
         (control.full_update_switch == 1 && control.full_update_ratio < control.phi_ratio);
}

void show_run_counter(int count) {
  if (count >= 10000) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%d runs completed.", count);
  std::fputs(text, stdout);
  // As many backspaces as characters printed put the cursor back at the start of the text, so the
  // next count overwrites it. Counts stay below 10000, so the text is at most 20 characters and
  // fits the buffer.
  for (int i = 0; i < length; ++i) std::fputc('\b', stdout);
}

// Tied children follow the parent's perturbed point (natural units).
void perturb_children(toolbox_control& control, const param_data& parent, bool second) {
  if (control.n_tied <= 0) return;
  int found = 0;
  const bool log_parent = parent.partrans == "log";
  for (int k = 1; k <= control.npar && found < control.n_tied; ++k) {
    param_data& child = control.params[at(k)];
    // Children are matched by the parent's name, not by its index.
    if (child.tie_parent_name != parent.name || child.partrans != "tied") continue;
    ++found;
    // The tie ratio applies to natural values, so a log parent is raised from its logarithm first:
    // perturbed to 2.0 with ratio 0.5, it gives the child 100 * 0.5 = 50.
    const double x1 = log_parent ? std::pow(10.0, parent.perturbed_first) : parent.perturbed_first;
    child.perturbed_first = child.tie_ratio * x1;
    if (second) {
      const double x2 =
          log_parent ? std::pow(10.0, parent.perturbed_second) : parent.perturbed_second;
      child.perturbed_second = child.tie_ratio * x2;
    }
  }
}

const char* const best_fit_lines[] = {
    "\n",
    "The toolbox does not support the 'best_fit' method\n",
    "of three point derivatives calculation.\n\n",
    "The toolbox does support the 'outside_pts' and\n",
    "'parabolic' methods of three point derivatives calculation.\n\n",
    "If you are using three point derivatives calculation,\n",
    "please alter DERMTHD in the control file accordingly.\n",
};

}  // namespace

// Predicts the runs for the announcement without running the model: a forward column costs one and
// a three-point column two, so two forward parameters and one three-point parameter give 4. The
// result is in count; the return value is always 0.
int count_jacobian_runs(const toolbox_control& control, int central_switch,
                        const std::vector<int>& cyclic, int iteration, int& count) {
  count = 0;
  auto runs_of = [&](const param_data& p) {
    if (p.iw_flag != 0) return 0;
    const param_group* g = group_of(control, p);
    const int kind = difference_kind(g, central_switch);
    return kind == 1 ? 1 : kind == 2 ? 2 : 0;
  };
  if (full_evaluation(control, iteration)) {
    for (int k = 1; k <= control.npar; ++k) {
      int kind = 0;
      param_kind(k, control, kind);
      if (kind == 0) count += runs_of(control.params[at(k)]);
    }
    return 0;
  }
  // Without a refresh the list holds only slot 0, so the count stays 0.
  for (int c = 1; c <= control.cyclic_columns && c < static_cast<int>(cyclic.size()); ++c) {
    if (cyclic[at(c)] >= 1 && cyclic[at(c)] <= control.npar) {
      count += runs_of(control.params[at(cyclic[at(c)])]);
    }
  }
  return 0;
}

// Fills rows 1..nobs of the columns it recomputes; the rows of the prior equations are not
// touched. The simulated values must already belong to the current parameter values, since they
// are the base point of the differences. The caller keeps secant_cursor between iterations. After
// a non-zero return or stop, columns finished earlier already hold new values.
int compute_jacobian(toolbox_control& control, const std::vector<int>& list, double** jacobian,
                     int& model_calls, int central_switch, const toolbox_evaluate& model,
                     int iteration, int& secant_cursor, int& stop) {
  stop = 0;
  // The refresh list of secant mode, taken cyclically from the last cursor.
  std::vector<int> cyclic(1, 0);
  // The fill loop below runs until it has found enough adjustable parameters, so it would never
  // end if there were none.
  const bool refresh = secant_refresh(control, iteration) && control.n_adjustable > 0;
  if (refresh) {
    // More columns than there are adjustable parameters would refresh some
    // twice: the same columns, more runs (and a count from the file could
    // ask for any size of list).
    const int columns = std::min(control.cyclic_columns, control.n_adjustable);
    cyclic.assign(at(columns) + 1, -999);
    // Filling resumes after the last column refreshed and wraps at npar. With five adjustable
    // parameters, two columns and the cursor at 4, parameters 5 and 1 are taken, the cursor
    // becomes 1 and the next refresh starts at 2.
    int t = secant_cursor + 1;
    if (t > control.npar || t < 1) t = 1;
    for (int filled = 0; filled < columns;) {
      int kind = 0;
      param_kind(t, control, kind);
      if (kind == 0) cyclic[at(++filled)] = t;
      t = t == control.npar ? 1 : t + 1;
    }
    secant_cursor = cyclic[at(columns)];
  }
  int announced = 0;
  count_jacobian_runs(control, central_switch, cyclic, iteration, announced);
  std::printf("Calculating Jacobian matrix: running model %d times ...\n", announced);

  const bool full = full_evaluation(control, iteration);
  int runs = 0;
  int result = 0;
  for (int pi = 1; pi <= control.npar && result == 0 && stop == 0; ++pi) {
    int kind = 0;
    param_kind(pi, control, kind);
    if (kind != 0) continue;
    param_data& p = control.params[at(pi)];
    // Must be 0 beforehand, because position_in_list leaves it alone when the parameter is not in
    // the list.
    int k = 0;
    position_in_list(control, list, pi, k);
    if (k == 0) continue;
    if (control.n_iw > 0 && p.iw_flag != 0) {
      for (int i = 1; i <= control.nobs; ++i) jacobian[i][k] = 0.0;
      continue;
    }
    if (control.slm_switch == 1 && !full) {
      bool listed = false;
      for (std::size_t c = 1; c < cyclic.size(); ++c) listed = listed || cyclic[c] == pi;
      // An unlisted column keeps the values it had on entry.
      if (!listed) continue;
    }
    const param_group* group = group_of(control, p);
    const int difference = difference_kind(group, central_switch);
    if (difference == 0) continue;
    const bool log_param = p.partrans == "log";
    const double v = p.value;
    // Every parameter goes back to its base value, so that the coming runs differ from the base
    // only in this parameter and its tied children. Otherwise the previous column's perturbation
    // would leak into this one.
    for (int q = 1; q <= control.npar; ++q) {
      control.params[at(q)].perturbed_first = control.params[at(q)].value;
      control.params[at(q)].perturbed_second = control.params[at(q)].value;
    }
    // A failed run is counted too. The loops below read the outputs of run(1, 1) as
    // simulated_first and those of run(2, 2) as simulated_second.
    auto run = [&](int selector, int slot) {
      int s = 0;
      const int r = model(control, selector, slot, s);
      ++model_calls;
      show_run_counter(++runs);
      if (s != 0) stop = s;
      return r;
    };
    if (difference == 1) {
      double x1 = 0.0;
      if (p.at_upper == 0) {
        x1 = point_up(v, log_param, 0.01);
        // A step over the upper bound is turned round: v = 10 with upper = 10.05 would reach 10.1,
        // so 9.9 is used.
        if (p.upper < x1) x1 = point_down(v, log_param, 0.01);
      } else {
        x1 = point_down(v, log_param, 0.01);
        // From the upper bound the step goes down but not past the lower bound. If both bounds
        // equal v, x1 ends at v and the column becomes 0.
        if (p.lower > x1) x1 = p.lower;
      }
      p.perturbed_first = x1;
      perturb_children(control, p, false);
      // Leaving before the outputs are read keeps the column as it was when the run fails or asks
      // to stop.
      if ((result = run(1, 1)) != 0 || stop != 0) break;
      // The signed difference x1 - v gives the right sign for steps in both directions. For a log
      // parameter the derivative is with respect to the logarithm.
      for (int i = 1; i <= control.nobs; ++i) {
        const obs_data& o = control.observations[at(i)];
        // A point that cannot leave the value: the parameter has no effect.
        jacobian[i][k] = x1 == v ? 0.0 : (o.simulated_first - o.simulated) / (x1 - v);
      }
      continue;
    }
    const std::string& method = group->dermthd;
    if (method == "best_fit") {
      for (const char* line : best_fit_lines) std::fputs(line, stdout);
      result = 1;
      break;
    }
    // With any other method name the column keeps its values and no run is made.
    if (method != "outside_pts" && method != "parabolic") continue;
    double x1 = 0.0;
    double x2 = 0.0;
    // At a bound both points lie on the inner side, 1 and 2 percent away; elsewhere they start on
    // either side of v.
    if (p.at_upper == 1) {
      x1 = point_down(v, log_param, 0.01);
      x2 = point_down(v, log_param, 0.02);
    } else if (p.at_lower == 1) {
      x1 = point_up(v, log_param, 0.01);
      x2 = point_up(v, log_param, 0.02);
    } else {
      x1 = point_up(v, log_param, 0.01);
      x2 = point_down(v, log_param, 0.01);
      // With v = 100 and upper = 100.5 the upper point 101 is outside, so the pair becomes 99 and
      // 98.
      if (p.upper < x1) {
        x1 = point_down(v, log_param, 0.01);
        x2 = point_down(v, log_param, 0.02);
      }
      if (p.lower > x2) {
        x2 = point_up(v, log_param, 0.01);
        x1 = point_up(v, log_param, 0.02);
      }
    }
    p.perturbed_first = x1;
    p.perturbed_second = x2;
    perturb_children(control, p, true);
    if ((result = run(1, 1)) != 0 || stop != 0) break;
    if ((result = run(2, 2)) != 0 || stop != 0) break;
    for (int i = 1; i <= control.nobs; ++i) {
      const obs_data& o = control.observations[at(i)];
      const double s0 = o.simulated;
      const double s1 = o.simulated_first;
      const double s2 = o.simulated_second;
      double slope = 0.0;
      if (method == "outside_pts") {
        // The chord between the two perturbed points; the base output s0 plays no part.
        slope = x1 == x2 ? 0.0 : (s1 - s2) / (x1 - x2);
      } else if (x1 != x2 && x1 != v && x2 != v) {
        // Fits s = a x^2 + b x + c through the three points and takes its slope 2 a v + b at the
        // base value. The points must be distinct, or the equations are singular; the slope then
        // stays 0. For outputs equal to x^2 around v = 1 the fit gives a = 1, b = 0 and a slope of
        // 2.
        matrix_block a(3, 3);
        if (!a.ok()) return 1;
        const double xs[] = {0.0, x2, v, x1};
        const double b[] = {0.0, s2, s0, s1};
        for (int r = 1; r <= 3; ++r) {
          a[r][1] = xs[r] * xs[r];
          a[r][2] = xs[r];
          a[r][3] = 1.0;
        }
        double abc[4] = {0.0, 0.0, 0.0, 0.0};
        solve_3x3(a, b, abc);
        slope = 2.0 * abc[1] * v + abc[2];
      }
      jacobian[i][k] = slope;
    }
  }
  // The run counter leaves the cursor on its own text, so the line breaks keep later output from
  // overwriting it.
  std::printf("\n\n");
  return result;
}
