// Observed event peaks and volumes and the measures that score a calibration
// trial against them: weighted relative error (the cost), root of summed
// squared errors, summed log errors, heteroscedastic maximum likelihood and
// the largest simulated peak and volume, with the cost, observation and
// all-trials logs. Called by the Monte Carlo driver and the SCE-UA objective.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base.h"
#include "calibration/calibration.h"

namespace {

constexpr double weight_floor = 1e-6;     // a weight counts above this
// The small margin lets a zero that rounding has pushed just below zero pass as valid.
constexpr double negative_floor = -1e-16;  // a simulated value below this is negative
// Lies below every value the measures accept, so the first accepted value always replaces it.
constexpr double no_maximum = -99999.999;

bool counts(double weight) { return weight > weight_floor; }

// A simulated value the measures refuse: negative, or not a finite number
// (an unfinished or broken run).
bool rejected(double simulated) { return !std::isfinite(simulated) || simulated < negative_floor; }

// A NaN must not leave the measures: comparisons with it are false, so a NaN cost in the first
// Monte Carlo trial could never be replaced by a better one.
double finite_or_reject(double score) { return std::isfinite(score) ? score : calib_reject_score; }

// "<process>_<suffix>", e.g. 0_cost.out.
std::string process_file(int process_number, const char* suffix) {
  return std::to_string(process_number) + "_" + suffix;
}

}  // namespace

// Returns 1 on success and -1 on failure. Old data is cleared first, so a file that cannot be
// opened leaves no entries behind. A failure among the entry lines leaves the count set and the
// arrays partly filled, so the result has to be checked before the object is used.
int read_observations(const std::string& path, calib_objective& obj) {
  obj.entry_count = 0;
  obj.obs_peaks.clear();
  obj.peak_weights.clear();
  obj.obs_volumes.clear();
  obj.volume_weights.clear();
  file_handle h;
  std::string name = path;
  if (!file_open("r", h, name)) return -1;
  std::string line;
  std::string token;
  double count = 0.0;
  // At least one entry is required, and it must be a whole number: 0 and 2.5 are both refused.
  if (!read_line(h, line) || !next_token(token, line) || !whole_number(token, count) ||
      count < 1.0 || count != std::floor(count)) {
    file_close(h);
    return -1;
  }
  // Every entry needs a line of its own: a count beyond the file cannot be met.
  if (count > static_cast<double>(file_bytes_left(h))) {
    file_close(h);
    return -1;
  }
  const int n = static_cast<int>(count);
  obj.entry_count = n;
  // Entries are numbered from 1, matching the simulated arrays, and slot 0 stays unused.
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  obj.obs_peaks.assign(size, 0.0);
  obj.peak_weights.assign(size, 0.0);
  obj.obs_volumes.assign(size, 0.0);
  obj.volume_weights.assign(size, 0.0);
  for (int i = 1; i <= n; ++i) {
    if (!read_line(h, line)) {
      file_close(h);
      return -1;
    }
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    for (double& value : v) {
      if (!next_token(token, line) || !whole_number(token, value)) {
        // The line number is read before closing because it comes from the open handle.
        const int line_number = last_line_number(h);
        file_close(h);
        fail_input(135,
                   "Error: line %d of the observed data file %s does not hold four numbers "
                   "(observed peak, peak weight, observed volume, volume weight).\n",
                   line_number, path.c_str());
        return -1;
      }
    }
    obj.obs_peaks[i] = v[0];
    obj.peak_weights[i] = v[1];
    obj.obs_volumes[i] = v[2];
    obj.volume_weights[i] = v[3];
  }
  file_close(h);
  return 1;
}

// Ratio of the largest observed peak to the largest observed volume, used to bring volume errors
// to the size of peak errors: a peak of 50 and a volume of 1000 give 0.05. Weights play no part.
// Without entries both start values remain and the ratio is 1. A largest volume of 0 gives a
// result that is not finite, which the measures using it turn into the reject score where volumes
// count.
double observation_scale(const calib_objective& obj) {
  double peak = -1.0;
  double volume = -1.0;
  for (int i = 1; i <= obj.entry_count; ++i) {
    peak = std::max(peak, obj.obs_peaks[i]);
    volume = std::max(volume, obj.obs_volumes[i]);
  }
  return peak / volume;
}

// Root of the plain sum of squares, not divided by the number of entries, so scores compare only
// between runs against the same observations. A peak error of 3 and a scaled volume error of 4
// give 5. Weights merely switch a term on or off and do not scale it.
double calc_rmse(const calib_objective& obj, const double* peaks, const double* volumes) {
  if (peaks == nullptr || volumes == nullptr) return calib_reject_score;
  const double s = observation_scale(obj);
  double sum = 0.0;
  for (int i = 1; i <= obj.entry_count; ++i) {
    // Tested before the weight, so a broken value rejects the run even for an entry that does not
    // count. calc_cost tests the weight first.
    if (rejected(peaks[i])) return calib_reject_score;
    if (counts(obj.peak_weights[i])) sum += (peaks[i] - obj.obs_peaks[i]) * (peaks[i] - obj.obs_peaks[i]);
    if (rejected(volumes[i])) return calib_reject_score;
    if (counts(obj.volume_weights[i])) {
      const double d = s * (volumes[i] - obj.obs_volumes[i]);
      sum += d * d;
    }
  }
  return finite_or_reject(std::sqrt(sum));
}

// Sums the absolute differences of the logarithms, so the ratio matters and not the size: 20
// against 10 and 200 against 100 both add about 0.693.
double calc_log_error(const calib_objective& obj, const double* peaks, const double* volumes) {
  if (peaks == nullptr || volumes == nullptr) return calib_reject_score;
  const double s = observation_scale(obj);
  double sum = 0.0;
  for (int i = 1; i <= obj.entry_count; ++i) {
    if (rejected(peaks[i])) return calib_reject_score;
    if (counts(obj.peak_weights[i])) {
      // The logarithm needs positive values. A simulated zero passes the earlier test but has to
      // be refused here if the entry counts.
      if (peaks[i] <= 0.0 || obj.obs_peaks[i] <= 0.0) return calib_reject_score;
      sum += std::fabs(std::log(peaks[i]) - std::log(obj.obs_peaks[i]));
    }
    if (rejected(volumes[i])) return calib_reject_score;
    if (counts(obj.volume_weights[i])) {
      // For a finite positive scale the factor cancels in the difference of the logarithms, apart
      // from rounding, so volumes weigh the same as peaks.
      const double sim = s * volumes[i];
      const double obs = s * obj.obs_volumes[i];
      if (sim <= 0.0 || obs <= 0.0) return calib_reject_score;
      sum += std::fabs(std::log(sim) - std::log(obs));
    }
  }
  return finite_or_reject(sum);
}

namespace {

// Stops at the first refused value and returns the largest seen before it: 5, 9, -1, 12 gives 9
// when all of them count. Without a value that counts the result is no_maximum.
double max_simulated(const calib_objective& obj, const double* sim, const std::vector<double>& weights) {
  if (sim == nullptr || obj.entry_count < 1) return no_maximum;
  double largest = no_maximum;
  for (int i = 1; i <= obj.entry_count; ++i) {
    if (rejected(sim[i])) break;
    if (counts(weights[i]) && sim[i] > largest) largest = sim[i];
  }
  return largest;
}

}  // namespace

double max_sim_peak(const calib_objective& obj, const double* peaks) {
  return max_simulated(obj, peaks, obj.peak_weights);
}

double max_sim_volume(const calib_objective& obj, const double* volumes) {
  return max_simulated(obj, volumes, obj.volume_weights);
}

// Adds the absolute weighted relative errors of peaks and volumes. A simulated 12 against an
// observed 10 with weight 0.5 adds 0.1. Returns -1 when there are no entries or none that count,
// and the reject score at the first refused value that counts. Each evaluation is appended to the
// cost log of the process.
double calc_cost(const calib_objective& obj, const double* peaks, const double* volumes,
                 int process_number) {
  if (peaks == nullptr || volumes == nullptr) return calib_reject_score;
  file_handle log;
  // The log is optional: if it cannot be opened, f stays null and the cost is computed all the
  // same.
  const bool open = file_open("a", log, process_file(process_number, "cost.out"));
  FILE* f = open ? log.stream : nullptr;
  // Every exit below goes through this helper, so the log is closed on early returns too.
  auto done = [&](double value) {
    if (open) file_close(log);
    return value;
  };
  if (obj.entry_count <= 0) return done(-1.0);
  int points = 0;
  double cost = 0.0;
  for (int i = 1; i <= obj.entry_count; ++i) {
    if (counts(obj.peak_weights[i])) {
      if (rejected(peaks[i])) return done(calib_reject_score);
      ++points;
      double d = peaks[i] - obj.obs_peaks[i];
      // The log shows the plain difference; the division by the observed value comes afterwards.
      if (f) std::fprintf(f, "p:%lf, %lf  ", peaks[i], d);
      // With an observed value of zero the absolute error is used, because a relative one would
      // divide by zero.
      if (obj.obs_peaks[i] > 1e-16) d /= obj.obs_peaks[i];
      cost += std::fabs(d * obj.peak_weights[i]);
    }
    if (counts(obj.volume_weights[i])) {
      if (rejected(volumes[i])) return done(calib_reject_score);
      ++points;
      double d = volumes[i] - obj.obs_volumes[i];
      if (f) std::fprintf(f, "v:%lf, %lf  \n", volumes[i], d);
      if (obj.obs_volumes[i] > 0.0) d /= obj.obs_volumes[i];
      cost += std::fabs(d * obj.volume_weights[i]);
    }
  }
  if (points == 0) return done(-1.0);
  cost = finite_or_reject(cost);
  if (f) {
    std::fprintf(f, "Total Points: %d\n", points);
    std::fprintf(f, "cost: %lf\n", cost);
    std::fputs("-------------------------------------------------------------------------------\n", f);
  }
  return done(cost);
}

namespace {

// The condition whose root is the likelihood's exponent: sum w e^2 / sum w e^2 r - 1
// with w = f^(2(lambda - 1)); +inf where it cannot be formed.
double hmle_condition(double lambda, const std::vector<double>& f, const std::vector<double>& e2,
                      const std::vector<double>& r, std::vector<double>& w) {
  double num = 0.0;
  double den = 0.0;
  for (std::size_t j = 0; j < f.size(); ++j) {
    // At lambda 1 the exponent is zero and all weights are 1. Below 1 small observed values weigh
    // more, above 1 large ones do.
    w[j] = std::pow(f[j], 2.0 * (lambda - 1.0));
    num += w[j] * e2[j];
    den += w[j] * e2[j] * r[j];
  }
  const double g = num / den - 1.0;
  // Errors that are all zero give 0/0. Returning the largest value instead lets the search compare
  // it like any other result and prefer a lambda where the condition can be formed.
  return std::isfinite(g) ? g : HUGE_VAL;
}

}  // namespace

// Expects one error in e for each observed value in f. Searches for the exponent lambda, then
// returns the mean weighted squared error divided by the geometric mean of the weights. At lambda
// 1 this is the plain mean squared error. The early returns leave lambda_out untouched.
double hmle_solve(const std::vector<double>& f, const std::vector<double>& e, double* lambda_out) {
  const std::size_t n = f.size();
  if (n == 0) return -1.0;
  double mean_log = 0.0;
  for (double value : f) {
    // Written as a negated test so that NaN is refused along with zero and negative values, none
    // of which has a usable logarithm.
    if (!(value > 0.0)) return calib_reject_score;
    mean_log += std::log(value);
  }
  mean_log /= static_cast<double>(n);
  std::vector<double> e2(n), r(n), w(n);
  for (std::size_t j = 0; j < n; ++j) {
    e2[j] = e[j] * e[j];
    // If the logarithms average exactly zero, as when all observed values are 1, no ratio is
    // finite. The condition is then HUGE_VAL for every lambda and the search result stays at 0.1.
    r[j] = std::log(f[j]) / mean_log;
  }
  auto g = [&](double lambda) { return std::fabs(hmle_condition(lambda, f, e2, r, w)); };

  // Golden-section search on |g| over [0.1, 3.0], keeping the best point seen.
  double a = 0.1;
  double b = 3.0;
  // The two fractions place the inner points at about 1.208 and 1.892. With this spacing one inner
  // point can be reused after each cut, so a pass costs a single new evaluation.
  double x1 = a + 0.381966012 * (b - a);
  double x2 = a + 0.618033988 * (b - a);
  const double ga = g(a);
  double g1 = g(x1);
  double g2 = g(x2);
  const double gb = g(b);
  // The best point is kept apart from the bracket, because narrowing the bracket can discard a
  // point that was better than those left, including the two ends.
  double best = a;
  double best_g = ga;
  if (g1 < best_g) { best = x1; best_g = g1; }
  if (g2 < best_g) { best = x2; best_g = g2; }
  if (gb < best_g) { best = b; best_g = gb; }
  // Each pass keeps about 0.618 of the width, so the start width of 2.9 falls below 1e-6 after
  // some 31 passes.
  while (b - a > 1e-6) {
    double x_new;
    double g_new;
    // The part next to the larger value is cut off. The order of the assignments matters: a has to
    // take x1 before x1 takes x2. On equal values, including two HUGE_VAL, the lower part is kept.
    if (g2 < g1) {
      a = x1;
      x1 = x2;
      g1 = g2;
      x2 = a + 0.618033988 * (b - a);
      g2 = g(x2);
      x_new = x2;
      g_new = g2;
    } else {
      b = x2;
      x2 = x1;
      g2 = g1;
      x1 = a + 0.381966012 * (b - a);
      g1 = g(x1);
      x_new = x1;
      g_new = g1;
    }
    if (g_new < best_g) {
      best = x_new;
      best_g = g_new;
    }
  }
  if (lambda_out) *lambda_out = best;
  double sum = 0.0;
  for (std::size_t j = 0; j < n; ++j) sum += std::pow(f[j], 2.0 * (best - 1.0)) * e2[j];
  // The divisor is the geometric mean of the weights, formed from the mean logarithm instead of a
  // product that could overflow.
  return finite_or_reject((sum / static_cast<double>(n)) / std::exp(2.0 * (best - 1.0) * mean_log));
}

// Volumes are checked for refused values and counted as terms, but only peaks enter the estimate.
// If just volumes count, the lists stay empty and hmle_solve returns -1.
double calc_hmle(const calib_objective& obj, const double* peaks, const double* volumes,
                 double* lambda_out) {
  if (peaks == nullptr || volumes == nullptr) return calib_reject_score;
  if (obj.entry_count < 1) return -1.0;
  int terms = 0;
  for (int i = 1; i <= obj.entry_count; ++i) {
    if (counts(obj.peak_weights[i])) {
      if (rejected(peaks[i])) return calib_reject_score;
      ++terms;
    }
    if (counts(obj.volume_weights[i])) {
      if (rejected(volumes[i])) return calib_reject_score;
      ++terms;
    }
  }
  if (terms == 0) return -1.0;
  std::vector<double> f, e;
  for (int i = 1; i <= obj.entry_count; ++i) {
    if (!counts(obj.peak_weights[i])) continue;
    // The observed peak is the base of the weights and the error is observed minus simulated. Both
    // lists grow together, so their positions stay paired as hmle_solve needs.
    f.push_back(obj.obs_peaks[i]);
    e.push_back(obj.obs_peaks[i] - peaks[i]);
  }
  return hmle_solve(f, e, lambda_out);
}

// Appends one table per evaluation with all entries, including those whose weight is too small to
// count. The difference is observed minus simulated, the opposite sign of the one in the cost log.
// If the file cannot be opened, nothing is written and the scores are unaffected.
void write_obs_log(const calib_objective& obj, const double* peaks, const double* volumes,
                   int process_number) {
  if (peaks == nullptr || volumes == nullptr) return;
  file_handle log;
  if (!file_open("a", log, process_file(process_number, "obs.log"))) return;
  FILE* f = log.stream;
  std::fputs("-------------------------------------------------------\n", f);
  std::fputs("Event\tWeight\tObs Peak   \tSim Peak    \tDiff        \tWeight\tObs Vol     \tSim Vol     \tDiff\n", f);
  for (int i = 1; i <= obj.entry_count; ++i)
    std::fprintf(f, "%-5d\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12.2lf\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12.2lf\n",
                 i, obj.peak_weights[i], obj.obs_peaks[i], peaks[i], obj.obs_peaks[i] - peaks[i],
                 obj.volume_weights[i], obj.obs_volumes[i], volumes[i],
                 obj.obs_volumes[i] - volumes[i]);
  std::fputs("\n\n", f);
  file_close(log);
}

// Computes all measures for one model run, stores them in obj, adds a record to run_list and
// returns the cost. Null arrays stand for a run without results and give the reject score. The
// parameters in x are numbered from 1 to n; if x is null the record keeps zeros.
double evaluate_objectives(calib_objective& obj, const double* peaks, const double* volumes,
                           int process_number, int n, const double* x) {
  obj.scale = observation_scale(obj);
  obj.hmle = peaks ? calc_hmle(obj, peaks, volumes) : calib_reject_score;
  obj.rmse = peaks ? calc_rmse(obj, peaks, volumes) : calib_reject_score;
  // Called without a null test, as calc_cost and the two maximum functions handle null arrays
  // themselves.
  obj.cost = calc_cost(obj, peaks, volumes, process_number);
  obj.max_peak = max_sim_peak(obj, peaks);
  obj.max_volume = max_sim_volume(obj, volumes);
  obj.log_error = peaks ? calc_log_error(obj, peaks, volumes) : calib_reject_score;

  calib_run_record run;
  run.cost = obj.cost;
  run.hmle = obj.hmle;
  run.rmse = obj.rmse;
  run.max_peak = obj.max_peak;
  run.max_volume = obj.max_volume;
  run.log_error = obj.log_error;
  run.param_count = n < 0 ? 0 : n;
  run.params.assign(static_cast<std::size_t>(run.param_count) + 1, 0.0);
  for (int i = 1; i <= run.param_count && x != nullptr; ++i) run.params[i] = x[i];
  obj.run_list.push_back(std::move(run));

  write_obs_log(obj, peaks, volumes, process_number);
  return obj.cost;
}

// Appends the records to results_all.out and writes the header only when the file is new.
// Existence is therefore tested before opening, which would create it.
void write_results_all(const std::vector<calib_run_record>& runs) {
  std::string name = "results_all.out";
  std::string resolved;
  resolve_file_name(name, "w", resolved);
  if (resolved.empty()) return;
  const bool exists = calib_file_exists(resolved);
  file_handle out;
  if (!file_open(exists ? "a" : "w", out, "results_all.out")) return;
  FILE* f = out.stream;
  if (!exists)
    std::fputs("--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max Vol---\t: params\n", f);
  // Rows in the order of the maximum-volume index: largest volume first.
  std::vector<std::size_t> order(runs.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) {
    return runs[p].max_volume > runs[q].max_volume;
  });
  for (std::size_t k : order) {
    const calib_run_record& r = runs[k];
    std::fprintf(f, "%-8.2lf\t%-12.4lf\t%-12.2lf\t%-12.6lf\t%-12.2lf\t%-12.2lf\t: ", r.cost, r.hmle,
                 r.rmse, r.log_error, r.max_peak, r.max_volume);
    for (int i = 1; i <= r.param_count; ++i) std::fprintf(f, "%-6.4lf  ", r.params[i]);
    std::fputs("\n", f);
  }
  file_close(out);
}

// The list has to be emptied after writing, since the file is appended to and the same rows would
// otherwise appear again at the next trial.
void finish_calib_trial(calib_objective& obj, int process_number) {
  (void)process_number;
  write_results_all(obj.run_list);
  obj.run_list.clear();
}

// Resets the count together with the arrays, so loops from 1 to entry_count touch nothing
// afterwards. The scores of the last evaluation are left as they are, and records not yet written
// are dropped.
void calib_objective_free(calib_objective& obj) {
  obj.obs_peaks.clear();
  obj.peak_weights.clear();
  obj.obs_volumes.clear();
  obj.volume_weights.clear();
  obj.entry_count = 0;
  obj.run_list.clear();
}
