// Shared pieces of the global parameter searches: the path store of the
// local searches and its proximity test, the seed sequence of the random
// start points, their drawing and one-run scoring, the tables of the search
// record files, and the option files of the three searches.
#include "calibration/global_search.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base.h"

namespace global_search {

// Log-transformed parameters are held as base-10 logarithms, so a stored 2 comes back as 100 and a
// stored -3 as 0.001.
double plain(const param_data& p, double v) { return p.partrans == "log" ? std::pow(10.0, v) : v; }

void put_number(FILE* f, double v, number_form form) {
  switch (form) {
    case number_form::fixed: std::fprintf(f, "%lf", v); break;
    case number_form::ten_digits: std::fprintf(f, "%.10E", v); break;
    case number_form::exponent: std::fprintf(f, "%lE", v); break;
  }
}

double total_phi(const toolbox_control& control) {
  double t = 0.0;
  for (int g = 1; g <= control.nobsgp; ++g) t += control.obs_groups[at(g)].phi_contribution;
  return t;
}

// list_adjustable fills the list from index 1, so a size below 2 means that it is empty. The
// negated bounds test also refuses a NaN bound. The range must not be zero because proximity_test
// divides by it and mlsl_critical_distance multiplies it into a volume.
int check_box(const toolbox_control& control) {
  std::vector<int> list;
  list_adjustable(control, list);
  if (list.size() < 2) {
    fail_input(4000, "\n\nThe number of adjustable model parameters is zero. \nModify the input "
                     "control file and try again. \n\n\n");
    return 1;
  }
  for (std::size_t k = 1; k < list.size(); ++k) {
    const param_data& p = control.params[at(list[k])];
    if (!(p.upper > p.lower)) {
      fail_input(4000,
                 "The adjustable parameter %s has equal lower and upper bounds: a global search "
                 "needs a range to search. Fix it or widen its bounds.\n",
                 p.name.c_str());
      return 1;
    }
  }
  return 0;
}

sampler::~sampler() {
  if (seeds_file != nullptr) std::fclose(seeds_file);
  if (parameters_file != nullptr) std::fclose(parameters_file);
}

// The generator is seeded whatever the answer, because add_point computes a seed even when it
// reads the file. An answer other than "Y" or "N" opens no file and leaves seeds_file null.
// always_write changes seed_answer itself, since add_point tests that field.
int sampler::open_seeds(const std::string& answer, unsigned seed, bool always_write) {
  seeds.state = seed;
  seed_answer = always_write ? "Y" : answer;
  const char* name = "RandomNumberSeeds.prn";
  if (seed_answer == "Y") {
    seeds_file = std::fopen(name, "w");
  } else if (seed_answer == "N") {
    seeds_file = std::fopen(name, "r");
  } else {
    return 0;
  }
  if (seeds_file == nullptr) {
    fail_input(4000, "Cannot open the seeds file %s for %s.\n", name,
               seed_answer == "Y" ? "writing" : "reading");
    return 1;
  }
  return 0;
}

int sampler::open_parameters_file() {
  parameters_file = std::fopen("parameters.prn", "w");
  if (parameters_file == nullptr) {
    fail_input(4000, "Cannot open parameters.prn for writing.\n");
    return 1;
  }
  return 0;
}

// A failed run marks the point and still returns 0, so the caller can go on drawing; only a stop
// code gives 1.
int sampler::add_point() {
  // The computed sequence moves on even when the file supplies the seed. If the file holds three
  // seeds, point 4 gets the fourth computed seed, the same one it would get with no file at all.
  int run_seed = seeds.next_run_seed();
  if (seed_answer == "N" && seeds_file != nullptr && !seeds_ran_out) {
    int read = 0;
    if (std::fscanf(seeds_file, "%d", &read) == 1) {
      run_seed = read;
    } else {
      seeds_ran_out = true;
      std::printf("Warning: the seeds file RandomNumberSeeds.prn has no more seeds; the start "
                  "points from here on are drawn from computed seeds.\n");
    }
  }
  const int written = run_seed;
  random_state state;
  draw_random_start(c, run_seed, state);
  // Tied parameters follow their parents, so they are renewed before the point is written, stored
  // and run.
  recompute_tied_values(c);
  if (seed_answer == "Y" && seeds_file != nullptr) std::fprintf(seeds_file, "%d\n", written);
  if (parameters_file != nullptr) {
    for (int p = 1; p <= c.npar; ++p) {
      const param_data& d = c.params[at(p)];
      std::fprintf(parameters_file, "%.12E\t", plain(d, d.value));
    }
    std::fprintf(parameters_file, "\n");
  }
  // Index 0 is a filler that makes points, scores, failure marks and contributions 1-based alike;
  // the loops over points start at 1 for this reason.
  if (out.points.empty()) {
    out.points.emplace_back();
    out.point_phi.push_back(0.0);
    out.point_failed.push_back(false);
    contributions.emplace_back();
  }
  out.points.push_back(current_point(c));
  out.point_phi.push_back(0.0);
  out.point_failed.push_back(false);
  contributions.emplace_back(at(c.nobsgp) + 1, 0.0);
  const int i = static_cast<int>(out.points.size()) - 1;
  // With noptmax at 0 the engine evaluates the current values without optimising. The caller's
  // limit is put back before any return, or the local searches that follow would not iterate.
  const int saved_noptmax = c.noptmax;
  c.noptmax = 0;
  lm_engine_outcome eval;
  const int r = lm_engine(c, io.engine, eval);
  c.noptmax = saved_noptmax;
  ++out.model_call_total;
  // A point that failed or was stopped keeps the zeros set above as its phi and contributions, so
  // point_failed must be checked before they are used.
  if (r != 0) {
    out.point_failed[at(i)] = true;
  } else if (eval.stop_code == 0) {
    out.point_phi[at(i)] = total_phi(c);
    for (int g = 1; g <= c.nobsgp; ++g)
      contributions[at(i)][at(g)] = c.obs_groups[at(g)].phi_contribution;
  }
  if (eval.stop_code != 0) {
    out.stop_code = eval.stop_code;
    out.point_failed[at(i)] = true;
    return 1;
  }
  return 0;
}

int sampler::evaluated_points() const {
  int n = 0;
  for (std::size_t i = 1; i < out.point_failed.size(); ++i)
    if (!out.point_failed[i]) ++n;
  return n;
}

// Failed points are left out, since their zero phi would otherwise rank first. indexx works on
// arrays whose element 0 is unused, while valid counts from 0, hence the minus 1. With phi 7,
// failed, 3, 5 for points 1 to 4, valid is 1, 3, 4, order from index 1 is 2, 3, 1, and ranked is
// 3, 4, 1.
std::vector<int> sampler::ranking() const {
  std::vector<int> valid;
  std::vector<double> totals(1, 0.0);
  for (std::size_t i = 1; i < out.points.size(); ++i) {
    if (out.point_failed[i]) continue;
    valid.push_back(static_cast<int>(i));
    totals.push_back(out.point_phi[i]);
  }
  const int n = static_cast<int>(valid.size());
  std::vector<int> order(at(n) + 1, 0);
  if (n > 0) indexx(n, totals.data(), order.data());
  std::vector<int> ranked(at(n) + 1, 0);
  for (int r = 1; r <= n; ++r) ranked[at(r)] = valid[at(order[at(r)] - 1)];
  return ranked;
}

void write_names_header(FILE* f, const toolbox_control& control, bool groups) {
  for (int p = 1; p <= control.npar; ++p) {
    const param_data& d = control.params[at(p)];
    if (d.partrans == "fixed" || d.partrans == "tied") continue;
    std::fprintf(f, "%s\t", d.name.c_str());
  }
  std::fprintf(f, "Total\t");
  if (groups)
    for (int g = 1; g <= control.nobsgp; ++g)
      std::fprintf(f, "%s\t", control.obs_groups[at(g)].name.c_str());
  std::fprintf(f, "\n");
}

void write_adjustable(FILE* f, const toolbox_control& control, const std::vector<double>& v,
                      number_form form) {
  for (int p = 1; p <= control.npar; ++p) {
    const param_data& d = control.params[at(p)];
    if (d.partrans == "fixed" || d.partrans == "tied") continue;
    put_number(f, plain(d, v[at(p)]), form);
    std::fprintf(f, "\t");
  }
}

void write_point_line(FILE* f, const toolbox_control& control, const sampler& s, int point,
                      number_form value_form) {
  write_adjustable(f, control, s.out.points[at(point)], value_form);
  if (s.out.point_failed[at(point)]) {
    std::fprintf(f, "failed\t");
  } else {
    std::fprintf(f, "%lf\t", s.out.point_phi[at(point)]);
    for (int g = 1; g <= control.nobsgp; ++g)
      std::fprintf(f, "%lf\t", s.contributions[at(point)][at(g)]);
  }
  std::fprintf(f, "\n");
}

void set_point(toolbox_control& control, const std::vector<double>& v) {
  for (int p = 1; p <= control.npar; ++p) control.params[at(p)].value = v[at(p)];
}

std::vector<double> current_point(const toolbox_control& control) {
  std::vector<double> v(at(control.npar) + 1, 0.0);
  for (int p = 1; p <= control.npar; ++p) v[at(p)] = control.params[at(p)].value;
  return v;
}

// Kinds 1 and 2 dereference store, so it may be null only for the plain engine. A stop request can
// come with a return value of 0, so the caller has to look at stop_code as well.
int local_search(toolbox_control& control, const global_search_io& io, double rlambda1, int kind,
                 trajectory_store* store, local_search_result& result, int& stop_code) {
  control.rlambda1 = rlambda1;
  result.start = current_point(control);
  lm_engine_outcome o;
  int r = 0;
  if (kind == 1) {
    r = tr_local_search(control, io.engine, *store, o);
  } else if (kind == 2) {
    r = mlsl_local_search(control, io.engine, *store, o);
  } else {
    r = lm_engine(control, io.engine, o);
  }
  // The initial lambda is set again, so whatever the engine left in this field does not carry over
  // to the next search.
  control.rlambda1 = rlambda1;
  result.model_calls = o.model_calls;
  result.failed = r != 0 || o.stop_code != 0;
  result.end = current_point(control);
  result.end_phi = result.failed ? 0.0 : total_phi(control);
  stop_code = o.stop_code;
  return r;
}

// The sampled objectives come from the sampler, but the final group objectives are read from
// control.obs_groups. The block must therefore be written before another engine call changes them.
void write_result_block(FILE* f, const toolbox_control& control, const sampler& s, int point,
                        const local_search_result& r, number_form value_form,
                        number_form phi_form) {
  auto line = [&](const std::string& name, double start, double end, number_form form) {
    std::fprintf(f, "\t%s\t", name.c_str());
    put_number(f, start, form);
    std::fprintf(f, "\t");
    if (r.failed) {
      std::fprintf(f, "failed");
    } else {
      put_number(f, end, form);
    }
    std::fprintf(f, "\n");
  };
  std::fprintf(f, "     Parameter values:-\n\n");
  std::fprintf(f, "         Parameter           Starting parameter  Optimised parameter\n");
  std::fprintf(f, "         name                value               value\n");
  for (int p = 1; p <= control.npar; ++p) {
    const param_data& d = control.params[at(p)];
    if (d.partrans == "fixed" || d.partrans == "tied") continue;
    line(d.name, plain(d, r.start[at(p)]), plain(d, r.end[at(p)]), value_form);
  }
  std::fprintf(f, "\n\n     Objective function(s):-\n\n");
  std::fprintf(f, "         Observation         Starting objective  Optimised objective\n");
  std::fprintf(f, "         group name          function value      function value\n");
  line("total", s.out.point_phi[at(point)], r.end_phi, phi_form);
  for (int g = 1; g <= control.nobsgp; ++g)
    line(control.obs_groups[at(g)].name, s.contributions[at(point)][at(g)],
         control.obs_groups[at(g)].phi_contribution, phi_form);
  std::fprintf(f, "\n\n");
}

}  // namespace global_search

using global_search::at;

// Steps a linear congruential generator that wraps in 32-bit unsigned arithmetic, then halves and
// negates the state so that it fits an int: the result lies between -2147483647 and 0. From state
// 0 the new state is 1013904223, and -506952111.5 is truncated to the seed -506952111.
int seed_sequence::next_run_seed() {
  state = state * 1664525u + 1013904223u;
  return static_cast<int>(-0.5 * static_cast<double>(state));
}

void trajectory_store::add_start(const toolbox_control& control) {
  ++count;
  columns.resize(at(count) + 1);
  phi.resize(at(count) + 1, 0.0);
  columns[at(count)] = global_search::current_point(control);
}

// Only the listed parameters are copied; the fixed and tied positions stay 0, and proximity_test
// skips those positions.
void trajectory_store::append(const toolbox_control& control, const std::vector<int>& list,
                              double point_phi) {
  ++count;
  columns.resize(at(count) + 1);
  phi.resize(at(count) + 1, 0.0);
  std::vector<double>& column = columns[at(count)];
  column.assign(at(control.npar) + 1, 0.0);
  for (int k = 1; k <= control.n_adjustable && at(k) < list.size(); ++k)
    column[at(list[at(k)])] = control.params[at(list[at(k)])].value;
  phi[at(count)] = point_phi;
}

void trajectory_store::set_phi(int column, double point_phi) {
  if (column < 1) return;
  if (phi.size() <= at(column)) phi.resize(at(column) + 1, 0.0);
  phi[at(column)] = point_phi;
}

// Compares the current values with the first s stored columns, each difference scaled by its
// parameter's range. Differences of 1 in a range of 10 and 0.4 in a range of 4 give sqrt(0.01 +
// 0.01), about 0.141, which is near for a min_start_distance of 0.2. The answer is in near; the
// return value is 0 either way.
int proximity_test(const trajectory_store& store, int s, const toolbox_control& control,
                   int& near) {
  near = 0;
  for (int col = 1; col <= s && col <= store.count; ++col) {
    const std::vector<double>& column = store.columns[at(col)];
    double sum = 0.0;
    for (int p = 1; p <= control.npar; ++p) {
      const param_data& d = control.params[at(p)];
      if (d.partrans == "fixed" || d.partrans == "tied") continue;
      const double z = (d.value - column[at(p)]) / (d.upper - d.lower);
      sum += z * z;
    }
    const double dist = std::sqrt(sum);
    // A distance of practically zero is the point itself, such as its own column from add_start,
    // and does not count as near.
    if (dist > 1e-10 && dist < control.min_start_distance) {
      near = 1;
      return 0;
    }
  }
  return 0;
}

namespace {

// The whitespace-separated words of an option file, one option at a time.
struct option_reader {
  std::string path;
  file_handle h;
  std::string line;
  bool open_failed = false;

  explicit option_reader(const std::string& p) : path(p) {
    if (!file_open_here("r", h, p)) open_failed = true;
  }
  ~option_reader() {
    if (h.is_open()) file_close(h);
  }
  // Words are taken off the current line until it is used up, then the next line is read. Options
  // may therefore share a line or be spread over several.
  bool word(std::string& w) {
    for (;;) {
      if (next_token(w, line) && !w.empty()) return true;
      if (!read_line(h, line)) return false;
    }
  }
  int refuse(const char* option, const char* what) {
    fail_input(4000, "Error: option %s of %s %s.\n", option, path.c_str(), what);
    return 1;
  }
  // The whole word has to be consumed, so "12x" is refused. errno is cleared first because strtol
  // sets it on overflow but does not reset it. v is written only on success.
  int integer(const char* option, int& v, int least) {
    std::string w;
    if (!word(w)) return refuse(option, "is missing");
    char* end = nullptr;
    errno = 0;
    const long x = std::strtol(w.c_str(), &end, 10);
    if (end == w.c_str() || *end != '\0' || errno != 0 || x < -2147483647L - 1 ||
        x > 2147483647L)
      return refuse(option, "is not a whole number");
    if (x < least) {
      fail_input(4000, "Error: option %s of %s must be at least %d.\n", option, path.c_str(),
                 least);
      return 1;
    }
    v = static_cast<int>(x);
    return 0;
  }
  // strtod also accepts words such as "inf" and "nan"; the isfinite test turns them away, so later
  // range checks see ordinary numbers.
  int real(const char* option, double& v) {
    std::string w;
    if (!word(w)) return refuse(option, "is missing");
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(w.c_str(), &end);
    if (end == w.c_str() || *end != '\0' || errno != 0 || !std::isfinite(x))
      return refuse(option, "is not a number");
    v = x;
    return 0;
  }
  // strtoull accepts a minus sign and wraps the value round, so the first character is tested too;
  // word() never yields an empty word, which makes w[0] valid.
  int seed(const char* option, unsigned& v) {
    std::string w;
    if (!word(w)) return refuse(option, "is missing");
    char* end = nullptr;
    errno = 0;
    const unsigned long long x = std::strtoull(w.c_str(), &end, 10);
    if (w[0] == '-' || w[0] == '+' || end == w.c_str() || *end != '\0' || errno != 0 ||
        x > 4294967295ULL)
      return refuse(option, "is not an unsigned 32-bit whole number");
    v = static_cast<unsigned>(x);
    return 0;
  }
  int answer(const char* option, std::string& v) {
    if (!word(v)) return refuse(option, "is missing");
    if (v.size() > 11) return refuse(option, "is longer than 11 characters");
    return 0;
  }
  int opened() {
    if (!open_failed) return 0;
    fail_input(4000, "Cannot open the options file %s.\n", path.c_str());
    return 1;
  }
};

int not_negative(const option_reader& r, const char* option, double v) {
  if (v >= 0.0) return 0;
  fail_input(4000, "Error: option %s of %s must not be negative.\n", option, r.path.c_str());
  return 1;
}

}  // namespace

// The option files hold bare values: the option names appear only in messages, so the order of the
// calls is the file format.
int read_ms_options(const std::string& path, ms_options& o) {
  option_reader r(path);
  if (r.opened() != 0) return 1;
  if (r.seed("seed", o.seed) != 0) return 1;
  return r.integer("pre_inversion_runs", o.pre_inversion_runs, 1);
}

int read_tr_options(const std::string& path, tr_options& o) {
  option_reader r(path);
  if (r.opened() != 0) return 1;
  if (r.answer("seed_answer", o.seed_answer) != 0 || r.seed("seed", o.seed) != 0 ||
      r.integer("pre_inversion_runs", o.pre_inversion_runs, 1) != 0 ||
      r.integer("max_inversions", o.max_inversions, 1) != 0 ||
      r.integer("max_searches_no_gain", o.max_searches_no_gain, 0) != 0 ||
      r.real("negligible_fraction", o.negligible_fraction) != 0 ||
      not_negative(r, "negligible_fraction", o.negligible_fraction) != 0)
    return 1;
  if (o.max_inversions > o.pre_inversion_runs) {
    fail_input(4000,
               "Error: option max_inversions of %s (%d) must not exceed pre_inversion_runs "
               "(%d).\n",
               path.c_str(), o.max_inversions, o.pre_inversion_runs);
    return 1;
  }
  return 0;
}

int read_mlsl_options(const std::string& path, mlsl_options& o) {
  option_reader r(path);
  if (r.opened() != 0) return 1;
  if (r.integer("sample_size", o.sample_size, 1) != 0 || r.real("reduction", o.reduction) != 0)
    return 1;
  if (!(o.reduction > 0.0 && o.reduction <= 1.0))
    return r.refuse("reduction", "must lie above 0 and not above 1");
  if (r.real("sigma", o.sigma) != 0) return 1;
  if (!(o.sigma > 0.0)) return r.refuse("sigma", "must be above 0");
  if (r.real("skip_distance", o.skip_distance) != 0) return 1;
  std::printf("This program will either generate or read seeds associated with\n");
  std::printf("random sampling - the ability to read thus precludes having\n");
  std::printf("to recompute previously computed pre-inversion runs.\n\n");
  if (r.answer("seed_answer", o.seed_answer) != 0 || r.seed("seed", o.seed) != 0 ||
      r.integer("max_iterations", o.max_iterations, 1) != 0 ||
      r.integer("max_local_searches", o.max_local_searches, 1) != 0 ||
      r.integer("max_searches_no_gain", o.max_searches_no_gain, 0) != 0 ||
      r.integer("max_iterations_no_gain", o.max_iterations_no_gain, 0) != 0 ||
      r.real("negligible_fraction", o.negligible_fraction) != 0 ||
      not_negative(r, "negligible_fraction", o.negligible_fraction) != 0)
    return 1;
  return 0;
}

// Lanczos approximation for x above 0. y is raised before each division, so the six coefficients
// are divided by x + 1 to x + 6.
double log_gamma(double x) {
  static const double cof[6] = {76.18009172947146,     -86.50532032941678,
                                24.01409824083091,     -1.231739572450155,
                                0.1208650973866179e-2, -0.5395239384953e-5};
  const double tmp = (x + 0.5) * std::log(x + 5.5) - (x + 5.5);
  double ser = 1.000000000190015;
  double y = x;
  for (double c : cof) ser += c / ++y;
  return tmp + std::log(2.5066282746310005 * ser / x);
}

// The distance is (gamma(1 + n/2) * volume * sigma * ln(k) / k)^(1/n) / sqrt(pi), where volume is
// the product of the adjustable ranges. With n = 2, volume 1 and sigma 4 it is about 0.541 at k =
// 10 and 0.242 at k = 100; it shrinks from k = 3 on. At k = 1 the logarithm makes it 0.
double mlsl_critical_distance(const toolbox_control& control, int k) {
  const int n = control.n_adjustable;
  if (n <= 0 || k <= 0) return 0.0;
  const double g = std::exp(log_gamma(1.0 + n / 2.0));
  double volume = 1.0;
  for (int p = 1; p <= control.npar; ++p) {
    const param_data& d = control.params[at(p)];
    if (d.partrans == "fixed" || d.partrans == "tied") continue;
    volume *= d.upper - d.lower;
  }
  const double pi = 4.0 * std::atan(1.0);
  return (1.0 / std::sqrt(pi)) *
         std::pow(g * volume * control.sigma * std::log(static_cast<double>(k)) / k, 1.0 / n);
}

// The first condition keeps the divisor n - w - 2 above zero. The second holds once the estimate
// w(n - 1)/(n - w - 2) is at most 0.5 above w: for w = 2 it is 3 at n = 10, which gives false, and
// 2.375 at n = 20, which gives true.
bool mlsl_bayes_stop(int w, double n) {
  const double wd = w;
  return wd + 2.0 < n && wd + 0.5 >= wd * (n - 1.0) / (n - wd - 2.0);
}
