// The Levenberg-Marquardt estimation of the adjustable parameters: the
// initial model run, the optimisation iterations (stop tests, sensitivities
// by differences or secant updates, the lambda search), the final run with
// the best parameters and the statistics report. Each call owns its state;
// only the current lambda carries over in the control record. The repelled
// variants of the global searches run the same iteration, tracing their path
// into a store shared by the searches and ending near an earlier path.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/toolbox.h"

namespace {

// Converts a 1-based number to a vector index. The arrays here run from 1, so vectors are sized
// count + 1 and element 0 is unused.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Prints the same text to the console and, if there is one, to the record file. The argument list
// is copied first because vprintf consumes it; reusing it for the second print would be undefined.
__attribute__((format(printf, 2, 3))) void both(FILE* record, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  std::vprintf(format, args);
  if (record != nullptr) std::vfprintf(record, format, copy);
  va_end(copy);
  va_end(args);
}

// Log parameters are held as base-10 logarithms, so a stored 2 is a plain 100; any other
// transformation returns the value unchanged.
double plain(const param_data& p, double v) { return p.partrans == "log" ? std::pow(10.0, v) : v; }

void copy_matrix(double** from, double** to, int rows, int cols) {
  for (int i = 1; i <= rows; ++i)
    for (int k = 1; k <= cols; ++k) to[i][k] = from[i][k];
}

// Copies into vectors that keep the 1-based layout: 3 rows by 2 columns become 4 vectors of 3
// values, with row 0 and column 0 left at zero.
void to_rows(double** from, int rows, int cols, std::vector<std::vector<double>>& to) {
  to.assign(at(rows) + 1, std::vector<double>(at(cols) + 1, 0.0));
  for (int i = 1; i <= rows; ++i)
    for (int k = 1; k <= cols; ++k) to[at(i)][at(k)] = from[i][k];
}

// Copies back no more than the vectors hold. If they are shorter than the matrix, the remaining
// matrix elements keep their former values.
void from_rows(const std::vector<std::vector<double>>& from, int rows, int cols, double** to) {
  for (int i = 1; i <= rows && at(i) < from.size(); ++i)
    for (int k = 1; k <= cols && at(k) < from[at(i)].size(); ++k) to[i][k] = from[at(i)][at(k)];
}

// How a repelled local search departs from the plain estimation: the shared
// path store it traces into and is repelled by, whether the store keeps phi
// too, and whether the relative parameter change is taken on the stored
// values (logarithms of log parameters).
struct lm_trace {
  // Borrowed, not owned; it outlives the search because the caller passes it in by reference.
  trajectory_store* store;
  bool keep_phi;
  bool stored_relative_change;
};

// The state of one estimation.
struct engine_run {
  toolbox_control& c;
  const lm_engine_io& io;
  lm_engine_outcome& out;
  // Null for the plain estimation, which then neither stores its path nor tests for nearness to
  // others.
  const lm_trace* trace;
  // The position of this search's starting point in the store, so entries before it belong to
  // earlier searches.
  int trace_start = 0;
  // The number of adjustable parameters (n) and of observations plus prior information rows (m).
  // Both must stay declared above the matrices, since members are initialised in declaration order
  // and the matrix sizes are taken from them.
  int n;
  int m;
  matrix_block jacobian;
  matrix_block best_jacobian;
  matrix_block prior_matrix;
  matrix_block weight_matrix;
  lm_restart_items st;
  // Maps an adjustable position 1..n to its number in the parameter list; Jacobian columns and
  // upgrade elements follow this order.
  std::vector<int> list;
  int switch_groups_present = 0;
  int all_frozen = 0;
  // The nonzero code of a stop request. Methods that meet one return 0, not a failure, so a caller
  // has to test this after checking the result.
  int stop = 0;

  engine_run(toolbox_control& control, const lm_engine_io& files, lm_engine_outcome& outcome,
             const lm_trace* path)
      : c(control),
        io(files),
        out(outcome),
        trace(path),
        n(control.n_adjustable),
        m(control.nobs + control.nprior),
        jacobian(m, n),
        best_jacobian(m, n),
        prior_matrix(control.nprior > 0 ? control.nprior : 1, n),
        weight_matrix(m, m) {}

  bool allocated() const {
    return jacobian.ok() && best_jacobian.ok() && prior_matrix.ok() && weight_matrix.ok();
  }

  // Slot 0 measures the simulated values in `simulated`, slot 1 those in `simulated_first`. The
  // prior part takes no slot, so the parameters must already hold the values that belong to the
  // chosen simulated set.
  double phi_of(int slot) {
    double phi = 0.0;
    compute_obs_phi(c, slot, phi);
    if (c.nprior > 0) {
      double prior_phi = 0.0;
      compute_prior_phi(c, prior_matrix, prior_phi);
      phi += prior_phi;
    }
    return phi;
  }

  // A counted or uncounted model run; 0, 1 on failure; stop set from pest.stp
  // (ignored when test_stop is false).
  int model_run(int slot, bool counted, bool test_stop) {
    int s = 0;
    const int r = io.model(c, 0, slot, s);
    // A failed run is counted too, because the counter goes up before the result is tested.
    if (counted) ++st.model_calls;
    if (r != 0) return 1;
    if (test_stop && s != 0) stop = s;
    return 0;
  }

  // Puts the control record and the run state at their starting point. It clears flags and
  // sensitivities left in the control by an earlier call, then fills the parts that stay fixed:
  // prior rows and weights.
  void set_up() {
    // Looks for an adjustable parameter whose group has the "switch" derivative setting. Fixed and
    // tied parameters do not count, as no derivatives are taken for them. The break leaves the
    // group loop; the outer condition ends the search once one is found.
    for (int a = 1; a <= c.npar && switch_groups_present == 0; ++a) {
      const param_data& p = c.params[at(a)];
      if (p.partrans == "fixed" || p.partrans == "tied") continue;
      for (int g = 1; g <= c.npargp; ++g) {
        if (c.param_groups[at(g)].name != p.group) continue;
        if (c.param_groups[at(g)].forcen == "switch") switch_groups_present = 1;
        break;
      }
    }
    list_adjustable(c, list);
    st.best_values.assign(at(c.npar) + 1, 0.0);
    for (int a = 1; a <= c.npar; ++a) {
      param_data& p = c.params[at(a)];
      p.at_upper = p.at_lower = p.frozen = p.no_effect = 0;
      p.sensitivity = 0.0;
      st.best_values[at(a)] = p.value;
    }
    c.n_no_effect = 0;
    for (int i = 1; i <= m; ++i)
      for (int k = 1; k <= n; ++k) jacobian[i][k] = best_jacobian[i][k] = 0.0;
    // With no prior information the matrix still has one row, which is cleared here as well.
    for (int l = 1; l <= (c.nprior > 0 ? c.nprior : 1); ++l)
      for (int k = 1; k <= n; ++k) prior_matrix[l][k] = 0.0;
    for (int l = 1; l <= c.nprior; ++l) {
      const prior_info& pr = c.priors[at(l)];
      for (int t = 1; t <= pr.n_terms; ++t) {
        // Prior equations are linear, so their factors are their derivatives. They go below the
        // observations: with 10 observations, prior 2 fills row 12 of the Jacobian and row 2 of
        // the prior matrix. A term that names no adjustable parameter finds no column and is
        // passed over.
        for (int k = 1; k <= n; ++k) {
          if (c.params[at(list[at(k)])].name != pr.terms[at(t)]) continue;
          jacobian[c.nobs + l][k] = best_jacobian[c.nobs + l][k] = pr.factors[at(t)];
          prior_matrix[l][k] = pr.factors[at(t)];
          break;
        }
      }
    }
    for (int i = 1; i <= m; ++i) {
      for (int k = 1; k <= m; ++k) weight_matrix[i][k] = 0.0;
      // Weights apply to residuals, so the squared residuals need the squared weight: 0.5 enters
      // the diagonal as 0.25. Rows above nobs take theirs from the prior information.
      const double w = i <= c.nobs ? c.observations[at(i)].weight : c.priors[at(i - c.nobs)].weight;
      weight_matrix[i][i] = w * w;
    }
    st.best_simulated.assign(at(c.nobs) + 1, 0.0);
    st.start_values.assign(at(n) + 1, 0.0);
    // The phi of each iteration, kept as the iterations come (NOPTMAX may
    // be far more than are ever taken).
    st.phi_history.assign(2, 0.0);
  }

  // The matrices live outside the restart items, so both have to be copied into them before the
  // file is written.
  void save_restart() {
    to_rows(jacobian, m, n, st.jacobian);
    to_rows(best_jacobian, m, n, st.best_jacobian);
    write_restart_file(c, st, io.names->rst_name);
  }

  // Prints plain values, with logarithms undone. The previous values are those saved at the top of
  // the iteration, before any trial moved the parameters.
  void record_parameters() {
    std::fprintf(io.record,
                 "      Current parameter values                 Previous parameter values\n");
    for (int a = 1; a <= c.npar; ++a) {
      const param_data& p = c.params[at(a)];
      std::fprintf(io.record, "      %s             %10lf                %s               %lf\n",
                   p.name.c_str(), plain(p, p.value), p.name.c_str(), plain(p, p.previous_value));
    }
    std::fprintf(io.record, "\n");
  }

  void closing_lines() {
    std::fprintf(io.record, "\n");
    std::fprintf(io.record, "The model has been run one final time using best parameters.\n");
    std::fprintf(io.record,
                 "Thus all model input files contain best parameter values, and model\n");
    std::fprintf(io.record, "output files contain model results based on these parameters.\n");
    std::fprintf(io.record, "\n");
    std::fprintf(io.record, "\n");
  }

  void last_run_banner() {
    std::printf("\n");
    std::printf("Running model one last time with best parameters...\n");
    std::printf("\n");
    std::printf("\n");
  }

  // Covers the whole parameter list, tied ones included, so no recomputing of tied values is
  // needed afterwards.
  void set_best_values() {
    for (int a = 1; a <= c.npar; ++a) c.params[at(a)].value = st.best_values[at(a)];
  }

  // The lambda trials of one iteration; 0, or 1 on a failure.
  int lambda_search(double& phi) {
    // One slot more than the trials allowed: numlam 3 gives 4 slots, and the search is closed
    // after trial 3. A numlam of zero or less still allows one trial.
    const int slots = (c.numlam > 0 ? c.numlam : 1) + 1;
    std::vector<double> lambda_phi(at(slots) + 1, 0.0);
    std::vector<double> lambda_values(at(slots) + 1, 0.0);
    std::vector<std::vector<double>> lambda_simulated(at(c.nobs) + 1,
                                                      std::vector<double>(at(slots) + 1, 0.0));
    std::vector<std::vector<double>> lambda_upgrades(at(slots) + 1,
                                                     std::vector<double>(at(n) + 1, 0.0));
    std::vector<double> trial_best_simulated(at(c.nobs) + 1, 0.0);
    std::vector<double> upgrade(at(n) + 1, 0.0);
    double lambda_start = c.rlambda1;
    double previous_lambda = c.rlambda1;
    int direction_reversed = 0;
    int count = 0;
    // The starting point is the first candidate, so if no trial gets below it these simulated
    // values remain those of the start.
    double trial_best_phi = phi;
    for (int i = 1; i <= c.nobs; ++i) trial_best_simulated[at(i)] = c.observations[at(i)].simulated;
    const double start_phi = phi;
    int chosen = 0;
    for (;;) {
      if (c.n_no_effect == 0) {
        compute_upgrade_vector(c, jacobian, prior_matrix, weight_matrix, upgrade);
        length_factor_all(c, jacobian, prior_matrix, upgrade);
      }
      // Moves the parameters and may change the upgrade and the frozen count, so the test for
      // nothing left to move has to follow it and come before a model run is spent.
      apply_upgrade(c, jacobian, prior_matrix, weight_matrix, upgrade, list, io.record);
      if (c.n_frozen + c.n_no_effect == n) {
        all_frozen = 1;
        return 0;
      }
      both(io.record, "\n");
      both(io.record, "\tLambda = %E ----->\n", c.rlambda1);
      both(io.record, "\trunning model ...\n");
      if (model_run(1, true, true) != 0) return 1;
      if (stop != 0) return 0;
      phi = phi_of(1);
      // The secant update uses the trial's run to correct the Jacobian in place, so later trials
      // work with the changed matrix. With full_update_switch 1 it happens when the last iteration
      // reduced phi enough: phi going from 100 to 40 gives a ratio of 0.4, which passes a limit of
      // 0.5.
      if (st.optimisation_iteration >= 2 && c.slm_switch == 1 &&
          (c.full_update_switch == 0 ||
           (c.full_update_switch == 1 && c.full_update_ratio > c.phi_ratio)))
        broyden_update(c, jacobian, prior_matrix);
      ++count;
      lambda_phi[at(count)] = phi;
      lambda_values[at(count)] = c.rlambda1;
      for (int i = 1; i <= c.nobs; ++i)
        lambda_simulated[at(i)][at(count)] = c.observations[at(i)].simulated_first;
      if (phi < trial_best_phi) {
        trial_best_phi = phi;
        for (int i = 1; i <= c.nobs; ++i)
          trial_best_simulated[at(i)] = c.observations[at(i)].simulated_first;
      }
      // Saved after apply_upgrade, so this is the step as it was left there and can be added to
      // the start values later to rebuild the trial.
      lambda_upgrades[at(count)] = upgrade;
      both(io.record, "\tPhi =\t%E\t\t(%E of starting phi)\n", phi, phi / start_phi);
      both(io.record, "\n");
      end_lambda_search(c, chosen, io.record, count, lambda_phi, start_phi);
      // A search that has used its trials takes the lowest of them.
      if (chosen == 0 && count >= slots - 1) {
        // Scans for the lowest phi, with ties going to the later trial: 5, 3, 3 chooses trial 3.
        chosen = 1;
        for (int j = 2; j <= count; ++j)
          if (lambda_phi[at(j)] <= lambda_phi[at(chosen)]) chosen = j;
      }
      if (chosen != 0) break;
      // Takes the step back so that the next trial starts from the same point. A bound flag is
      // cleared once the value lies strictly inside that bound; tied values must follow their
      // parents afterwards.
      for (int k = 1; k <= n; ++k) {
        param_data& p = c.params[at(list[at(k)])];
        p.value -= upgrade[at(k)];
        if (p.upper > p.value && p.at_upper == 1) p.at_upper = 0;
        if (p.lower < p.value && p.at_lower == 1) p.at_lower = 0;
      }
      recompute_tied_values(c);
      // Picks the lambda for the next trial from the phi values so far; it may turn the direction
      // of the search, which is remembered until the search ends.
      adjust_lambda(count, previous_lambda, c, direction_reversed, lambda_phi, lambda_start, phi);
    }
    const int j = chosen;
    auto set_slot1 = [&](const std::vector<double>& v) {
      for (int i = 1; i <= c.nobs; ++i) c.observations[at(i)].simulated_first = v[at(i)];
    };
    if (st.optimisation_iteration == 1 && start_phi < lambda_phi[at(j)] &&
        switch_groups_present == 1) {
      // Not even the best trial lowered phi: repeat the step from the same
      // point with three-point derivatives.
      st.central_switch = 1;
      // Goes back to the first lambda tried, so the repeated step is not started from wherever
      // this search ended.
      c.rlambda1 = lambda_values[1];
      set_slot1(trial_best_simulated);
      phi_of(1);
      phi = start_phi;
      for (int k = 1; k <= n; ++k) c.params[at(list[at(k)])].value = st.start_values[at(k)];
      recompute_tied_values(c);
    } else {
      // A later iteration that failed to lower phi, with three-point derivatives still available
      // but unused, falls back to the best point known instead of accepting the worse trial.
      if (st.central_switch == 0 && switch_groups_present == 1 && st.optimisation_iteration > 1 &&
          start_phi < lambda_phi[at(j)]) {
        set_best_values();
        set_slot1(st.best_simulated);
      } else {
        // After the loop the parameters still hold the last trial, which need not be the chosen
        // one, so the chosen point is rebuilt from the saved start and step.
        for (int k = 1; k <= n; ++k)
          c.params[at(list[at(k)])].value = st.start_values[at(k)] + lambda_upgrades[at(j)][at(k)];
        recompute_tied_values(c);
        if (start_phi < lambda_phi[at(j)]) {
          for (int i = 1; i <= c.nobs; ++i)
            c.observations[at(i)].simulated_first = lambda_simulated[at(i)][at(j)];
        } else {
          set_slot1(trial_best_simulated);
        }
      }
      // Slot 1 and the parameters now describe the accepted point, so phi is taken again from them
      // and replaces that of the last trial.
      phi = phi_of(1);
      // If the search turned round, the chosen trial's lambda starts the next iteration; otherwise
      // lambda is adjusted once more.
      if (direction_reversed != 0) {
        c.rlambda1 = lambda_values[at(j)];
      } else {
        adjust_lambda(count, previous_lambda, c, direction_reversed, lambda_phi, lambda_start,
                      phi);
      }
    }
    record_parameters();
    return 0;
  }

  // Runs the estimation from start to report. noptmax above 0 iterates, -1 makes one pass for the
  // Jacobian and statistics without moving parameters, and 0 goes from the initial run straight to
  // the report. Returns 0 on completion or on a stop request, and nonzero on failure.
  int run() {
    // A matrix that could not be had has reported itself.
    if (!allocated()) return 1;
    set_up();
    double phi = 0.0;
    if (!io.restart) {
      if (model_run(0, true, true) != 0) return 1;
      if (stop != 0) return 0;
      phi = phi_of(0);
      for (int i = 1; i <= c.nobs; ++i) st.best_simulated[at(i)] = c.observations[at(i)].simulated;
      st.best_phi = phi;
      if (trace != nullptr) {
        // The count taken before this search appends anything is the number of the latest entry,
        // which is treated as its starting point.
        trace_start = trace->store->count;
        if (trace->keep_phi) trace->store->set_phi(trace_start, phi);
      }
      print_run_record(c, phi, 0.0, phi, io.names->case_name);
      write_optimisation_start(c, io.record, io.parameters, phi, 0.0, phi);
      st.optimisation_iteration = 1;
      if (c.noptmax > 0) st.phi_history[1] = phi;
    }
    bool stopped_by_test = false;
    bool one_pass_done = false;
    if (c.noptmax != 0) {
      while ((c.noptmax == -1 && !one_pass_done) || st.optimisation_iteration <= c.noptmax) {
        one_pass_done = true;
        // A restart skips the initial run and reads its state here on the first pass. The matrices
        // must be copied out of the restart items before use, and the history needs room for the
        // iteration number read.
        if (io.restart && st.optimisation_iteration == 0) {
          const int jac_rows_before = m;
          if (read_restart_file(st, c, io.names->rst_name) != 0) return 1;
          from_rows(st.jacobian, jac_rows_before, n, jacobian);
          from_rows(st.best_jacobian, jac_rows_before, n, best_jacobian);
          if (st.phi_history.size() < at(st.optimisation_iteration) + 2)
            st.phi_history.resize(at(st.optimisation_iteration) + 2, 0.0);
          phi = st.phi;
          std::fprintf(io.record, "\n\n                             .....RESTART.....\n\n");
          if (st.optimisation_iteration > c.noptmax) break;
        }
        for (int a = 1; a <= c.npar; ++a) {
          param_data& p = c.params[at(a)];
          p.no_effect = 0;
          // Rounding can leave a value a hair off its bound. Snapping it within 1e-8 lets the
          // exact comparisons below set the flags reliably.
          if (std::fabs(p.value - p.upper) < 1e-8) p.value = p.upper;
          if (std::fabs(p.value - p.lower) < 1e-8) p.value = p.lower;
          p.at_upper = p.upper <= p.value ? 1 : 0;
          p.at_lower = p.lower >= p.value ? 1 : 0;
          p.frozen = 0;
        }
        c.n_frozen = 0;
        c.n_no_effect = 0;
        // New phi over old, used later to decide on secant updates; without a previous phi it is 0
        // rather than a division by zero.
        c.phi_ratio = st.previous_phi != 0.0 ? phi / st.previous_phi : 0.0;
        st.previous_phi = phi;
        const int it = st.optimisation_iteration;
        if (c.noptmax > 0) st.phi_history[at(it)] = phi;
        // Judges the point reached by the previous iteration, hence it - 1. On the first pass of a
        // fresh run phi equals best_phi, so the strict test skips the block, which matters because
        // slot 1 holds no accepted results yet.
        if (phi < st.best_phi) {
          st.best_phi = phi;
          st.best_iteration = it - 1;
          for (int a = 1; a <= c.npar; ++a) st.best_values[at(a)] = c.params[at(a)].value;
          for (int i = 1; i <= c.nobs; ++i)
            st.best_simulated[at(i)] = c.observations[at(i)].simulated_first;
          write_parameter_values(c, io.parameters, nullptr);
          copy_matrix(jacobian, best_jacobian, m, n);
        }
        // Changes to three-point derivatives when progress is slow: phi from 100 to 95 is a
        // reduction of 0.05, so a phiredswh of 0.1 triggers it. Iteration 1 has no earlier phi to
        // compare with.
        if (st.central_switch == 0 && switch_groups_present == 1 && it > 1) {
          const double h0 = st.phi_history[at(it - 1)];
          const double h1 = st.phi_history[at(it)];
          if (h0 != 0.0 && (h0 - h1) / h0 <= c.phiredswh) st.central_switch = 1;
        }
        // The accepted results move from slot 1 to slot 0 and become the base for this iteration's
        // derivatives and trials. Trials overwrite slot 1, so this must come before them.
        if (it > 1)
          for (int i = 1; i <= c.nobs; ++i) {
            obs_data& o = c.observations[at(i)];
            o.simulated = o.simulated_first;
          }
        // A traced search keeps the point each later iteration starts from.
        if (trace != nullptr && it > 1) trace->store->append(c, list, phi);
        for (int a = 1; a <= c.npar; ++a) c.params[at(a)].previous_value = c.params[at(a)].value;
        // Each trial step is measured from these values, and so is the relative change at the end
        // of the pass.
        for (int k = 1; k <= n; ++k) st.start_values[at(k)] = c.params[at(list[at(k)])].value;
        if (c.noptmax != -1) {
          int end = 0;
          check_termination(c, st.model_calls, io.record, it, st.best_iteration, st.relpar_count,
                            st.phi_history, end, st.best_phi, phi);
          if (end != 0) {
            stopped_by_test = true;
            break;
          }
        }
        // Repulsion: a search that comes near the path of an earlier search
        // ends here as after a stop test.
        if (trace != nullptr && it > 1) {
          int near = 0;
          // Looks at entries up to trace_start - 1, which leaves out this search's own path;
          // otherwise it would be repelled by the points it has just stored.
          proximity_test(*trace->store, trace_start - 1, c, near);
          if (near != 0) {
            stopped_by_test = true;
            break;
          }
        }
        print_iteration_header(st.model_calls, c, it, phi, 0.0, phi);
        write_iteration_header(c, io.record, it, st.model_calls, phi, 0.0, phi);
        int derivative_stop = 0;
        const int jr = compute_jacobian(
            c, list, jacobian, st.model_calls, st.central_switch,
            [this](toolbox_control& control, int selector, int slot, int& s) {
              return io.model(control, selector, slot, s);
            },
            it, st.secant_cursor, derivative_stop);
        if (derivative_stop != 0) {
          stop = derivative_stop;
          return 0;
        }
        // Gives the statistics a Jacobian even if no later iteration lowers phi.
        if (it == 1) copy_matrix(jacobian, best_jacobian, m, n);
        if (jr == 0) {
          check_no_effect(c, jacobian, prior_matrix, io.record);
          write_sensitivities(it, c, jacobian, prior_matrix, io.sensitivity, 0, *io.names);
        }
        // Traced searches leave the Jacobian file alone. If it cannot be opened the estimation
        // carries on without it; after a failed Jacobian it is opened and left empty before the
        // failure is returned.
        FILE* jac = trace == nullptr ? std::fopen(io.jac_name.c_str(), "w") : nullptr;
        if (jac != nullptr) {
          if (jr == 0) {
            for (int i = 1; i <= m; ++i) {
              for (int k = 1; k <= n; ++k) std::fprintf(jac, "%lf\t", jacobian[i][k]);
              std::fprintf(jac, "\n");
            }
          }
          std::fclose(jac);
        }
        if (jr != 0) return jr;
        if (c.noptmax > 0) {
          if (lambda_search(phi) != 0) return 1;
          if (stop != 0) return 0;
        }
        st.optimisation_iteration = it + 1;
        // The next pass writes element it + 1, so the history must grow before then: after
        // iteration 1 it has at least 4 elements, numbered 0 to 3.
        if (st.phi_history.size() < at(it) + 3) st.phi_history.resize(at(it) + 3, 0.0);
        st.max_relative_change = 0.0;
        for (int k = 1; k <= n; ++k) {
          const param_data& p = c.params[at(list[at(k)])];
          // The MLSL search measures log parameters by their logarithms.
          const bool stored = trace != nullptr && trace->stored_relative_change;
          // A log parameter going from 2 to 2.1 changes by 0.05 on stored values, but by about
          // 0.26 on plain ones (100 to 125.9), so the choice decides how soon the relative change
          // test is met.
          const double s = stored ? st.start_values[at(k)] : plain(p, st.start_values[at(k)]);
          const double v = stored ? p.value : plain(p, p.value);
          // From a start of 0 the change is taken as absolute.
          const double change = s != 0.0 ? std::fabs((s - v) / s) : std::fabs(v);
          st.last_relative_change = change;
          if (change > st.max_relative_change) st.max_relative_change = change;
        }
        // Counts iterations in a row with small changes; one larger change starts the count again.
        if (st.max_relative_change < c.relparstp) {
          ++st.relpar_count;
        } else {
          st.relpar_count = 0;
        }
        st.phi = phi;
        // Saved after the iteration number has gone up, so a restart continues with the next
        // iteration instead of repeating this one.
        if (c.rstfle == "restart" && c.noptmax > 0) save_restart();
        if (all_frozen != 0) break;
      }
    }
    if (c.noptmax > 0) {
      if (stopped_by_test) {
        std::remove(io.names->rst_name.c_str());
        // The parameters may stand at a later, worse point than the best one, so they are put back
        // before the files are written and the model is run.
        set_best_values();
        last_run_banner();
        closing_lines();
        write_parameter_values(c, io.parameters, &st.best_values);
        // Here the last run is counted, while the other ending leaves it out of the total. In
        // both, a stop request is ignored so that the model files end up with the best parameters.
        if (model_run(0, true, false) != 0) return 1;
        phi = phi_of(0);
      } else {
        // The best point is otherwise updated at the top of a pass, so the result of the last
        // iteration has not been judged yet: with noptmax 5, no sixth pass would look at it.
        if (phi < st.best_phi) {
          st.best_phi = phi;
          for (int a = 1; a <= c.npar; ++a) st.best_values[at(a)] = c.params[at(a)].value;
          copy_matrix(jacobian, best_jacobian, m, n);
        }
        std::remove(io.names->rst_name.c_str());
        last_run_banner();
        if (all_frozen == 0) {
          std::fprintf(io.record,
                       "Optimization complete: Maximum number of optimization iterations "
                       "completed.\n");
          std::fprintf(io.record, "Total Model Calls:\t%d\n", st.model_calls);
          std::fprintf(io.record, "\n");
          closing_lines();
          std::fprintf(io.record, "\n");
          std::fprintf(io.record, "\n");
        }
        write_parameter_values(c, io.parameters, &st.best_values);
        set_best_values();
        if (model_run(0, false, false) != 0) return 1;
        phi = phi_of(0);
        if (all_frozen != 0) {
          both(io.record, "Optimisation complete: all parameters at their limits.\n");
          both(io.record, "Total Model Calls:\t%d\n", st.model_calls);
          std::fprintf(io.record, "\n");
          closing_lines();
          std::fprintf(io.record, "\n");
          std::fprintf(io.record, "\n");
        }
      }
    }
    if (c.noptmax == -1) copy_matrix(jacobian, best_jacobian, m, n);
    // Set once the final phi is known, so a run that stopped or failed earlier leaves the
    // outcome's phi at its default.
    out.phi = phi;
    return results(phi);
  }

  // Works out the statistics from the best Jacobian and writes the report. The phi passed in must
  // be that of the final parameters, as it enters the covariance.
  int results(double phi) {
    matrix_block covariance(n, n);
    matrix_block correlation(n, n);
    matrix_block eigenvectors(n, n);
    matrix_block work(n, n);
    std::vector<double> eigenvalues(at(n) + 1, 0.0);
    if (!covariance.ok() || !correlation.ok() || !eigenvectors.ok() || !work.ok()) return 1;
    int singular = 0;
    if (c.noptmax != 0) {
      write_sensitivities(st.optimisation_iteration, c, best_jacobian, prior_matrix,
                          io.sensitivity, 1, *io.names);
      if (compute_covariance(c, best_jacobian, weight_matrix, covariance, singular, phi) != 0)
        return 1;
      // A singular matrix has no usable covariance, so correlations and eigenvalues are skipped
      // and the report is told through the flag.
      if (singular == 0) {
        compute_correlation(c, correlation, covariance);
        // The Jacobi rotations work on a copy, because the covariance itself is still needed for
        // the report.
        copy_matrix(covariance, work, n, n);
        int rotations = 0;
        if (jacobi(work, n, eigenvalues.data(), eigenvectors, rotations) != 0) return 1;
        sort_eigen_pairs(eigenvalues.data(), eigenvectors, n);
      }
    }
    write_optimisation_results(c, io.record, covariance, correlation, eigenvectors,
                               eigenvalues.data(), singular,
                               covariance_observation_count(c) - n, prior_matrix, phi);
    std::fflush(io.record);
    return 0;
  }
};

}  // namespace

namespace {

// Clears the outcome, checks the required inputs and copies the results out of the run. These are
// filled in after a failure or a stop too, so a result of 0 means a finished estimation only when
// stop_code is also 0.
int run_engine(toolbox_control& control, const lm_engine_io& io, lm_engine_outcome& outcome,
               const lm_trace* trace) {
  outcome = lm_engine_outcome();
  if (io.record == nullptr || io.names == nullptr || !io.model) return 1;
  engine_run run(control, io, outcome, trace);
  const int result = run.run();
  outcome.stop_code = run.stop;
  outcome.model_calls = run.st.model_calls;
  outcome.best_values = run.st.best_values;
  outcome.max_relative_change = run.st.max_relative_change;
  return result;
}

}  // namespace

int lm_engine(toolbox_control& control, const lm_engine_io& io, lm_engine_outcome& outcome) {
  return run_engine(control, io, outcome, nullptr);
}

int tr_local_search(toolbox_control& control, const lm_engine_io& io, trajectory_store& store,
                    lm_engine_outcome& outcome) {
  // Stores the path without setting the starting phi, and measures relative change on plain
  // values.
  const lm_trace trace{&store, false, false};
  return run_engine(control, io, outcome, &trace);
}

int mlsl_local_search(toolbox_control& control, const lm_engine_io& io, trajectory_store& store,
                      lm_engine_outcome& outcome) {
  // Sets the starting phi in the store and measures relative change on stored values, logarithms
  // included.
  const lm_trace trace{&store, true, true};
  return run_engine(control, io, outcome, &trace);
}
