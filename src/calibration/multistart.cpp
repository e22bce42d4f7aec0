// Multistart and trajectory-repulsion searches: random start points scored
// by one model run each, then Levenberg-Marquardt local searches from every
// point in the order drawn (multistart) or from well-ranked points far from
// the paths of the earlier searches, each search repelled by those paths.
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/global_search.h"

using global_search::at;
using global_search::plain;

namespace {

// Points are numbered from 1, so slot 0 is skipped. The caller picks the number form because the
// two searches print their values differently.
void write_point_table(FILE* f, const toolbox_control& c, const global_search::sampler& s,
                       global_search::number_form value_form) {
  std::fprintf(f, "                   RESULTS OF PRE-INVERSION SAMPLE RUNS\n\n");
  global_search::write_names_header(f, c, true);
  for (std::size_t i = 1; i < s.out.points.size(); ++i)
    global_search::write_point_line(f, c, s, static_cast<int>(i), value_form);
}

// The result arrives as a copy, so it can be stamped with its start point and moved into the list
// while the caller's own result stays usable.
void record_search(global_search_outcome& out, int point, local_search_result r) {
  r.start_point = point;
  out.searches.push_back(std::move(r));
}

}  // namespace

// Returns 1 when the search cannot start or no start point could be evaluated. A stop request is
// not an error: it returns 0 with the reason in out.stop_code, so callers have to look at both.
int ms_search(toolbox_control& c, const ms_options& o, const global_search_io& io,
              global_search_outcome& out) {
  out = global_search_outcome();
  if (global_search::check_box(c) != 0 || io.search_record == nullptr) return 1;
  FILE* f = io.search_record;
  global_search::sampler s(c, io, out);
  if (s.open_parameters_file() != 0 || s.open_seeds("Y", o.seed, true) != 0) return 1;
  // Kept from before the first run and handed to each local search, so all of them start from the
  // same value even if the control data changes in between.
  const double rlambda1 = c.rlambda1;
  for (int i = 1; i <= o.pre_inversion_runs; ++i)
    if (s.add_point() != 0) break;
  // Flushed now so the sampled points are on disk before the long local searches begin.
  std::fflush(s.seeds_file);
  std::fflush(s.parameters_file);
  std::fprintf(f, "                        CT_MS1 CONTROL INFORMATION\n\n");
  std::fprintf(f, "Input unsigned long random seed                             : %u\n", o.seed);
  std::fprintf(f, "Number of pre-inversion runs to carry out                   : %d\n",
               o.pre_inversion_runs);
  std::fprintf(f, "Name of existing control file : %s\n\n", io.engine.names->case_name.c_str());
  write_point_table(f, c, s, global_search::number_form::fixed);
  // A stop during sampling still leaves the table of points in the record, but no local search is
  // started.
  if (out.stop_code != 0) return 0;
  if (s.evaluated_points() == 0) {
    fail_input(4000, "No start point of the multistart search could be evaluated.\n");
    return 1;
  }
  std::fprintf(f, "\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n");
  // The second limit covers sampling that ended early: with 10 runs asked for and points 1 to 4
  // present, the loop ends after 4.
  for (int i = 1; i <= o.pre_inversion_runs && i < static_cast<int>(out.points.size()); ++i) {
    std::fprintf(f, " Results of CT inversion run number %d --->\n\n", i);
    // A failed point keeps its number but adds no entry to out.searches. best_search is therefore
    // a point number here and not a position in that list; start_point links the two.
    if (out.point_failed[at(i)]) {
      std::fprintf(f, "     Start point %d could not be evaluated: no local search from it.\n\n\n",
                   i);
      continue;
    }
    global_search::set_point(c, out.points[at(i)]);
    local_search_result r;
    int stop = 0;
    // Without a trajectory store the searches do not influence one another, unlike those of
    // tr_search.
    global_search::local_search(c, io, rlambda1, 0, nullptr, r, stop);
    out.model_call_total += r.model_calls;
    global_search::write_result_block(f, c, s, i, r, global_search::number_form::fixed, global_search::number_form::fixed);
    // A failed search can never become the best one, and on equal values the earlier search stays.
    if (!r.failed && (!out.has_best || r.end_phi < out.best_phi)) {
      out.has_best = true;
      out.best_phi = r.end_phi;
      out.best_search = i;
    }
    record_search(out, i, r);
    // Checked after the result has been written and recorded, so the search during which the stop
    // came is kept.
    if (stop != 0) {
      out.stop_code = stop;
      break;
    }
  }
  std::fflush(f);
  return 0;
}

// Returns a position in the candidate list, not a point number, or 0 when no candidate is open.
// The candidate holding the single largest distance to any stored column wins: squared distances
// of 0.1 and 0.9 beat 0.5 and 0.5, because the farthest column decides.
int tr_choose_start(const toolbox_control& c, const std::vector<std::vector<double>>& points,
                    const std::vector<int>& candidates, const trajectory_store& store) {
  int pick = 0;
  double largest = 0.0;
  for (std::size_t r = 1; r < candidates.size(); ++r) {
    // Zero marks a candidate that has already been used as a start.
    if (candidates[r] == 0) continue;
    const std::vector<double>& x = points[at(candidates[r])];
    for (int col = 1; col <= store.count; ++col) {
      double sum = 0.0;
      for (int p = 1; p <= c.npar; ++p) {
        const param_data& d = c.params[at(p)];
        if (d.partrans == "fixed" || d.partrans == "tied") continue;
        // Dividing by the width of the bounds makes parameters of different units comparable: a
        // difference of 10 in a range from 0 to 100 gives 0.1 and adds 0.01 to the sum.
        const double z = (x[at(p)] - store.columns[at(col)][at(p)]) / (d.upper - d.lower);
        sum += z * z;
      }
      // The strict comparison gives ties to the better rank and never picks a candidate at
      // distance zero, which leaves that case to the loop below.
      if (sum > largest) {
        largest = sum;
        pick = static_cast<int>(r);
      }
    }
  }
  // Every candidate lies on the stored points: the best-ranked one left.
  for (std::size_t r = 1; r < candidates.size() && pick == 0; ++r)
    if (candidates[r] != 0) pick = static_cast<int>(r);
  return pick;
}

// Samples and ranks start points, then runs local searches one after another, with the store
// carrying the paths of earlier searches into later ones. Return values follow ms_search: 1 for a
// search that cannot run, 0 otherwise, with any stop in out.stop_code.
int tr_search(toolbox_control& c, const tr_options& o, const global_search_io& io,
              global_search_outcome& out) {
  out = global_search_outcome();
  if (global_search::check_box(c) != 0 || io.search_record == nullptr) return 1;
  FILE* f = io.search_record;
  global_search::sampler s(c, io, out);
  if (s.open_seeds(o.seed_answer, o.seed, false) != 0) return 1;
  const double rlambda1 = c.rlambda1;
  for (int i = 1; i <= o.pre_inversion_runs; ++i)
    if (s.add_point() != 0) break;
  if (s.seeds_file != nullptr) std::fflush(s.seeds_file);
  std::fprintf(f, "                        CT_MS2 CONTROL INFORMATION\n\n");
  std::fprintf(f, "Input unsigned long random seed                             : %u\n", o.seed);
  std::fprintf(f, "Number of pre-inversion runs to carry out                   : %d\n",
               o.pre_inversion_runs);
  std::fprintf(f, "Maximum number of CT inversions to carry out                : %d\n",
               o.max_inversions);
  std::fprintf(f, "Number of CT runs with no objective function improvement    : %d\n",
               o.max_searches_no_gain);
  std::fprintf(f, "Improvement fraction judged to be negligible                : %lf\n",
               o.negligible_fraction);
  std::fprintf(f, "Name of existing control file : %s\n\n", io.engine.names->case_name.c_str());
  write_point_table(f, c, s, global_search::number_form::ten_digits);
  if (out.stop_code != 0) return 0;
  const std::vector<int> ranked = s.ranking();
  // Slot 0 of the ranking is unused, so its size is one more than the number of ranked points.
  const int nvalid = static_cast<int>(ranked.size()) - 1;
  if (nvalid == 0) {
    fail_input(4000, "No start point of the trajectory repulsion search could be evaluated.\n");
    return 1;
  }
  // Just the best ranks compete: with 5 inversions allowed and 20 ranked points, ranks 1 to 5 are
  // the candidates. With 3 ranked points the fourth pass finds none open and ends the loop.
  const int candidates = o.max_inversions < nvalid ? o.max_inversions : nvalid;
  std::vector<bool> used(at(candidates) + 1, false);
  trajectory_store store;
  int searches_no_gain = 0;
  std::fprintf(f, "\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n");
  for (int n = 1; n <= o.max_inversions; ++n) {
    std::vector<int> open(at(candidates) + 1, 0);
    for (int r = 1; r <= candidates; ++r) open[at(r)] = used[at(r)] ? 0 : ranked[at(r)];
    // The first search starts from the best rank, since there are no earlier paths to keep away
    // from.
    const int pick = n == 1 ? 1 : tr_choose_start(c, out.points, open, store);
    if (pick == 0) break;
    used[at(pick)] = true;
    // Two numberings meet here: used and open go by rank, out.points by point number. If pick is 2
    // and ranked[2] is 7, the search starts from point 7.
    const int point = ranked[at(pick)];
    global_search::set_point(c, out.points[at(point)]);
    // Has to follow set_point, because the start is taken from the control data.
    store.add_start(c);
    local_search_result r;
    int stop = 0;
    global_search::local_search(c, io, rlambda1, 1, &store, r, stop);
    out.model_call_total += r.model_calls;
    std::fprintf(f, " Results of CT inversion run number %d --->\n\n", n);
    global_search::write_result_block(f, c, s, point, r, global_search::number_form::ten_digits, global_search::number_form::exponent);
    std::fprintf(f, " Number of model runs for latest CT run   = %d\n", r.model_calls);
    std::fprintf(f, " Total number of model calls so far       = %d\n", out.model_call_total);
    std::fprintf(f, "\n\n");
    std::fprintf(f, "\n\n");
    const double t = r.end_phi;
    if (r.failed) {
      ++searches_no_gain;
    } else if (out.has_best) {
      // Compared with the best value before it is updated below; the other way round a new best
      // would be measured against itself. With a fraction of 0.01 and a best of 200, a result of
      // 199 becomes the new best but still counts as no gain, while 197 resets the counter.
      if (t < (1.0 - o.negligible_fraction) * out.best_phi) {
        searches_no_gain = 0;
      } else {
        ++searches_no_gain;
      }
    }
    if (!r.failed && (!out.has_best || t < out.best_phi)) {
      out.has_best = true;
      out.best_phi = t;
      out.best_search = n;
    }
    record_search(out, point, r);
    if (stop != 0) {
      out.stop_code = stop;
      break;
    }
    // The counter rises by at most one per pass, so testing for equality cannot step over the
    // limit. The first successful search neither raises nor resets it.
    if (searches_no_gain == o.max_searches_no_gain) break;
  }
  // Also written after a stop during a local search, so the record closes with the best value
  // found up to then.
  std::fprintf(f, "\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n");
  if (out.has_best) {
    std::fprintf(f, "The global search process yielded a total objective function value of %lf\n",
                 out.best_phi);
    std::fprintf(f, "This value was obtained from inversion run number %d\n\n", out.best_search);
  } else {
    std::fprintf(f, "No local search of the global search process ended successfully.\n\n");
  }
  std::fflush(f);
  return 0;
}
