// Multi Level Single Linkage search: a sample of random start points grows by
// a fixed number each iteration; local searches start from the best part of
// the sample only where no better point, earlier minimum or earlier start
// lies within the critical distance, which shrinks as the sample grows.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/global_search.h"

using global_search::at;

namespace {

// Distance over the adjustable parameters, in stored units.
double distance(const toolbox_control& c, const std::vector<double>& a,
                const std::vector<double>& b) {
  // Fixed and tied parameters are left out, so two points that differ only there have distance 0.
  // A "log" parameter counts by its logarithm: stored values 1 and 3 are 2 apart, although the
  // plain values are 10 and 1000.
  double sum = 0.0;
  for (int p = 1; p <= c.npar; ++p) {
    const param_data& d = c.params[at(p)];
    if (d.partrans == "fixed" || d.partrans == "tied") continue;
    const double z = a[at(p)] - b[at(p)];
    sum += z * z;
  }
  return std::sqrt(sum);
}

}  // namespace

// Returns 1 when the search cannot start or no point could be scored, and 0 otherwise, also after
// an early stop. How the search ended is told by stop_code and stop_reason in out.
int mlsl_search(toolbox_control& c, const mlsl_options& o, const global_search_io& io,
                global_search_outcome& out) {
  // Cleared before the first check, so an early return does not leave results of a previous
  // search. The sampler is built on the same object afterwards.
  out = global_search_outcome();
  if (global_search::check_box(c) != 0 || io.search_record == nullptr) return 1;
  FILE* f = io.search_record;
  global_search::sampler s(c, io, out);
  if (s.open_seeds(o.seed_answer, o.seed, false) != 0) return 1;
  // mlsl_critical_distance is handed c but not o, so the settings of this run are placed in c
  // before the first iteration.
  c.sample_size = o.sample_size;
  c.reduction = o.reduction;
  c.sigma = o.sigma;
  c.skip_distance = o.skip_distance;
  std::fprintf(f, "                        CT_MLSL CONTROL INFORMATION\n\n");
  std::fprintf(f, "Input unsigned long random seed                             : %u\n", o.seed);
  std::fprintf(f, "Uniform random sample size at step k                        : %d\n",
               o.sample_size);
  std::fprintf(f, "Value for reduction of the sample                           : %lf\n",
               o.reduction);
  std::fprintf(f, "Value for sigma                                             : %lf\n", o.sigma);
  std::fprintf(f, "Maximum MLSL iterations to carry out                        : %d\n",
               o.max_iterations);
  std::fprintf(f, "Maximum number of local search inversions to carry out      : %d\n",
               o.max_local_searches);
  std::fprintf(f, "Maximum number of CT runs with no objective function improvement    : %d\n",
               o.max_searches_no_gain);
  std::fprintf(f,
               "Maximum number of MLSL iterations with no objective function improvement    : "
               "%d\n",
               o.max_iterations_no_gain);
  std::fprintf(f, "Improvement fraction judged to be negligible                : %lf\n",
               o.negligible_fraction);
  std::fprintf(f, "Name of existing control file : %s\n\n", io.engine.names->case_name.c_str());
  // Read before the first local search, so that each search is given the same starting value
  // whatever has happened to c.rlambda1 since.
  const double rlambda1 = c.rlambda1;
  // Slot 0 is a dummy in all three vectors, so minimum j and start j are found at index j. minima
  // and minimum_phi must grow together with out.minima_found, and starts with searches_done.
  std::vector<std::vector<double>> minima(1);
  std::vector<double> minimum_phi(1, 0.0);
  std::vector<std::vector<double>> starts(1);
  trajectory_store store;
  int searches_done = 0;
  int searches_no_gain = 0;
  int iterations_no_gain = 0;
  bool has_iteration_reference = false;
  double best_iteration_phi = 0.0;
  // Zero means go on. The values 1 to 5 select the closing sentence in the switch at the end.
  int reason = 0;
  // Declared outside the loop because the final report prints it. The loop is left only through
  // break, so k still names the last iteration begun.
  int k = 1;
  for (;; ++k) {
    out.iterations = k;
    // Sampling phase.
    std::fprintf(f, "\nSampling Phase: Iteration %d\n\n", k);
    global_search::write_names_header(f, c, true);
    bool stopped = false;
    for (int i = 1; i <= o.sample_size; ++i) {
      stopped = s.add_point() != 0;
      // Written before the stop test, so the point at which sampling stopped is also in the
      // record. The newest point is the last element of out.points.
      global_search::write_point_line(f, c, s, static_cast<int>(out.points.size()) - 1, global_search::number_form::fixed);
      if (stopped) break;
    }
    std::fprintf(f, "\n");
    std::fflush(f);
    if (stopped) break;
    // Ranking and reduced sample of the points that could be scored.
    const std::vector<int> ranked = s.ranking();
    const int nvalid = static_cast<int>(ranked.size()) - 1;
    // Truncates: a reduction of 0.3 with 15 scored points gives 4.5 and so 4 candidates. A small
    // sample can leave none, and then the iteration starts no local search.
    const int reduced = static_cast<int>(o.reduction * nvalid);
    std::fprintf(f, "Reduced Sample Set: Iteration %d\n\n", k);
    global_search::write_names_header(f, c, false);
    for (int r = 1; r <= reduced; ++r) {
      global_search::write_adjustable(f, c, out.points[at(ranked[at(r)])], global_search::number_form::fixed);
      std::fprintf(f, "%lf\t\n", out.point_phi[at(ranked[at(r)])]);
    }
    // Computed anew in each iteration from all scored points, not from the reduced sample.
    const double alpha = mlsl_critical_distance(c, nvalid);
    std::fprintf(f, "\n\nFor iteration %d, alpha equals %lf\n\n", k, alpha);
    // Stays at this huge value when no local search of the iteration succeeds, so the comparison
    // at the end of the iteration then finds no gain.
    double iteration_best = 1e300;
    for (int r = 1; r <= reduced && reason == 0; ++r) {
      const int point = ranked[at(r)];
      // This is a reference into out.points, so no point may be added to that vector while a
      // candidate is being handled.
      const std::vector<double>& x = out.points[at(point)];
      const double fx = out.point_phi[at(point)];
      bool accepted = true;
      for (int q = 1; q <= reduced; ++q) {
        if (q == r) continue;
        const int other = ranked[at(q)];
        // Only a strictly better neighbour blocks. With alpha 2, two vectors 1.5 apart and phi 10
        // and 12, the second is refused and the first may start. The loop runs on after a refusal,
        // so the record names each blocking neighbour.
        if (distance(c, x, out.points[at(other)]) <= alpha && fx > out.point_phi[at(other)]) {
          accepted = false;
          std::fprintf(f,
                       "No LS for vector %d of the reduced sample. It is within an alpha distance "
                       "of the vector %d with a lower obj. function value\n",
                       r, q);
        }
      }
      if (accepted && out.minima_found > 0) {
        for (int j = 1; j <= out.minima_found; ++j) {
          // An earlier minimum blocks by the critical distance only if it is better than the
          // candidate. The list includes minima found moments ago from better ranked vectors of
          // this same iteration.
          if (distance(c, x, minima[at(j)]) <= alpha && fx > minimum_phi[at(j)]) {
            accepted = false;
            std::fprintf(f,
                         "No LS for vector %d of the reduced sample. It is within an alpha "
                         "distance of a previous LS end point\n",
                         r);
          }
        }
        if (accepted) {
          for (int j = 1; j <= out.minima_found; ++j) {
            // The second test ignores phi: a candidate closer than skip_distance to a known
            // minimum is refused even if its own phi is lower.
            if (distance(c, x, minima[at(j)]) < o.skip_distance) {
              accepted = false;
              std::fprintf(f,
                           "No LS for vector %d of the reduced sample. It is within a distance %lf "
                           "of a previous LS end point\n",
                           r, o.skip_distance);
            }
          }
        }
      }
      if (accepted && searches_done > 0) {
        for (int j = 1; j <= searches_done; ++j) {
          // Good points stay in the sample and turn up again in later iterations, so without this
          // test they would be searched again. It also stops the second of two identical points,
          // since equal phi lets both through the neighbour test.
          if (distance(c, x, starts[at(j)]) < 1e-8) {
            accepted = false;
            std::fprintf(f,
                         "No LS for vector %d of the reduced sample. It is too close to a previous "
                         "LS start point\n",
                         r);
          }
        }
      }
      if (!accepted) continue;
      std::fprintf(f, "\nA LS will be performed from vector %d of the reduced sample in iteration %d\n",
                   r, k);
      // Counted before the search runs, so failed searches are included and the number matches the
      // position in starts.
      ++searches_done;
      global_search::set_point(c, x);
      // The start goes into the store after set_point has put it into c. The count read next is
      // therefore the column of the start, and the upgrade vectors of this search follow it.
      store.add_start(c);
      const int start_column = store.count;
      starts.push_back(x);
      local_search_result result;
      int stop = 0;
      global_search::local_search(c, io, rlambda1, 2, &store, result, stop);
      out.model_call_total += result.model_calls;
      const double t = result.end_phi;
      // A successful search still yields no new minimum if it ends within 1e-6 of one already
      // listed. A failed search is ruled out from the outset.
      bool new_minimum = !result.failed;
      for (int j = 1; j <= out.minima_found && new_minimum; ++j)
        if (distance(c, result.end, minima[at(j)]) < 1e-6) new_minimum = false;
      if (!new_minimum) {
        if (!result.failed)
          std::fprintf(f, "\n THIS LOCAL SEARCH DID NOT RESULT IN A NEW LOCAL MINIMUM\n");
        std::fprintf(f,
                     "\n Results of MLSL supervised local search which occured in step %d --->\n\n",
                     k);
      } else {
        // The count goes up first and both vectors grow by one, which keeps index j valid for each
        // of them.
        ++out.minima_found;
        minima.push_back(result.end);
        minimum_phi.push_back(t);
        std::fprintf(f,
                     "\n Results of MLSL supervised local search %d which occured in step %d "
                     "--->\n\n",
                     out.minima_found, k);
      }
      global_search::write_result_block(f, c, s, point, result, global_search::number_form::fixed, global_search::number_form::fixed);
      std::fprintf(f, " Number of model runs for latest Local Search   = %d\n", result.model_calls);
      std::fprintf(f, " Total number of model calls so far       = %d\n", out.model_call_total);
      std::fprintf(f, "\n\n");
      std::fprintf(f, "\n\n");
      if (new_minimum) {
        std::fprintf(f, "Upgrade vectors for Local Search %d which occured during step %d of MLSL\n\n",
                     out.minima_found, k);
        // Lists the start and everything the local search added to the store after it; columns of
        // earlier searches lie before start_column.
        for (int col = start_column; col <= store.count; ++col) {
          global_search::write_adjustable(f, c, store.columns[at(col)], global_search::number_form::fixed);
          std::fprintf(f, "%lf\t", store.phi[at(col)]);
          // One field per observation group follows phi, and each gets the same constant rather
          // than a computed contribution.
          for (int g = 1; g <= c.nobsgp; ++g) std::fprintf(f, "%lf\t", -999.999);
          std::fprintf(f, "\n");
        }
        std::fprintf(f, "\n\n");
      }
      result.start_point = point;
      out.searches.push_back(result);
      // Bookkeeping: a failed search counts as one without gain.
      if (!result.failed && t < iteration_best) iteration_best = t;
      // Must run before best_phi is updated, as it compares with the best of the earlier searches.
      // With a fraction of 0.01 and a best of 100, a result of 99.5 counts as no gain and only one
      // below 99 resets the counter. The first success leaves the counter alone.
      if (result.failed) {
        ++searches_no_gain;
      } else if (out.has_best) {
        if (t < (1.0 - o.negligible_fraction) * out.best_phi) {
          searches_no_gain = 0;
        } else {
          ++searches_no_gain;
        }
      }
      // Any improvement is kept, even one judged negligible above, so the reference for the next
      // search moves along with it.
      if (!result.failed && (!out.has_best || t < out.best_phi)) {
        out.has_best = true;
        out.best_phi = t;
        // This is the number among all local searches, not among the minima. If search 1 fails and
        // search 2 finds the first minimum, 2 is stored.
        out.best_search = searches_done;
      }
      if (stop != 0) {
        out.stop_code = stop;
        break;
      }
      // A non-zero reason ends the candidate loop through its condition. If both limits are
      // reached by the same search, the second assignment wins.
      if (searches_no_gain == o.max_searches_no_gain) reason = 1;
      if (searches_done >= o.max_local_searches) reason = 2;
    }
    // The inner break left only the candidate loop; this one ends the search. The reason is still
    // 0 then, so the report has no closing sentence.
    if (out.stop_code != 0) break;
    // End of the iteration.
    if (!has_iteration_reference) {
      // The first iteration after which a best value exists only sets the reference. Until then
      // iterations count as without gain, except the first one.
      if (out.has_best) {
        has_iteration_reference = true;
        best_iteration_phi = out.best_phi;
      } else if (k > 1) {
        ++iterations_no_gain;
      }
    } else {
      // Compares the best result of this iteration alone with the best of the earlier ones, using
      // the same negligible fraction as the single searches. The reference is lowered only
      // afterwards.
      if (iteration_best < (1.0 - o.negligible_fraction) * best_iteration_phi) {
        iterations_no_gain = 0;
      } else {
        ++iterations_no_gain;
      }
      if (iteration_best < best_iteration_phi) best_iteration_phi = iteration_best;
    }
    if (iterations_no_gain == o.max_iterations_no_gain) {
      reason = 5;
      break;
    }
    // These tests may replace a reason set by the searches, and the iteration limit comes last and
    // so takes precedence. The Bayesian test gets the product itself, not the truncated number of
    // candidates.
    if (mlsl_bayes_stop(out.minima_found, o.reduction * nvalid)) reason = 3;
    if (k >= o.max_iterations) reason = 4;
    if (reason != 0) break;
  }
  out.stop_reason = reason;
  // Without a single scored point there is nothing to report, so this is an input error. A search
  // ended by a stop code is not treated so and still gets its summary.
  if (out.stop_code == 0 && s.evaluated_points() == 0) {
    fail_input(4000, "No start point of the MLSL search could be evaluated.\n");
    return 1;
  }
  std::fprintf(f, "\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n");
  std::fprintf(f, "Actual number of local searches performed is: %d\n", searches_done);
  std::fprintf(f, "The number of local searches that yielded distinct local minima: %d\n",
               out.minima_found);
  std::fprintf(f, "The number of MLSL iterations is: %d\n", k);
  if (out.has_best) {
    std::fprintf(f, "The global search process yielded a total objective function value of %lf\n",
                 out.best_phi);
    std::fprintf(f, "This value was obtained from reported inversion run number %d\n\n",
                 out.best_search);
  } else {
    std::fprintf(f, "No local search of the global search process ended successfully.\n\n");
  }
  std::fprintf(f, "Total model calls    = %d\n", out.model_call_total);
  switch (reason) {
    case 1:
      std::fprintf(f,
                   "Stopped because there have been %d actual local searches with no objective "
                   "function improvement.\n\n",
                   searches_no_gain);
      break;
    case 2:
      std::fprintf(f,
                   "Stopped because there have been %d local searches, the maximum set with "
                   "input.\n\n",
                   searches_done);
      break;
    case 3: std::fprintf(f, "Stopped because Bayesian stopping criteria were satisfied.\n\n"); break;
    case 4:
      std::fprintf(f,
                   "Stopped because the maximum MLSL iterations, %d, to carry out were carried "
                   "out\n\n",
                   o.max_iterations);
      break;
    case 5:
      std::fprintf(f,
                   "Stopped because there have been %d MLSL iterations with no objective function "
                   "improvement.\n\n",
                   iterations_no_gain);
      break;
    default: break;
  }
  std::fflush(f);
  return 0;
}
