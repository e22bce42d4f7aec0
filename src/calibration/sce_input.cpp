// SCE-UA calibration input: the input file (project, replacement list and
// observation file names, the search controls and the parameter bounds), the
// completion of the controls, and the simulation log of the search.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "calibration/calibration.h"
#include "input/input.h"

namespace {

// Turns the text of a calibration input file into a checked sce_record that the search can run on,
// and logs the simulations while it runs. sce_setup drives the first part: SCEIN parses and
// refuses bad input, sce_check_controls then fills in or repairs the controls, and setup_complete
// is set last, once the output file is open. Observations are loaded by a separate call. The
// logging functions share the record's log handle, opened on first use, and advance the caller's
// simulation counter, which the search also compares with its budget.
constexpr int population_limit = 1320;

// Numbers of the input read without regard to line breaks.
struct number_reader {
  // Borrowed, not owned: sce_setup opens and closes the handle.
  file_handle& h;
  // Unread rest of the current line, kept between calls so that several numbers on one line are
  // handed out one at a time.
  std::string line;
  bool next(double& value, std::string& token) {
    for (;;) {
      // A token that is no number ends the call with false at once, while a blank or used-up line
      // just leads on to the next one.
      if (next_token(token, line) && !token.empty()) return whole_number(token, value);
      if (!read_line(h, line)) {
        token.clear();
        return false;
      }
    }
  }
};

// NaN fails the floor comparison and infinities fail the range test, so the cast is reached just
// by values an int can hold. 12.5 and 3e9 are refused and leave out unchanged.
bool as_int(double v, int& out) {
  if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

sce_record::~sce_record() {
  if (sim_log.is_open()) file_close(sim_log);
  if (output.is_open()) file_close(output);
  calib_objective_free(objective);
}

int SCEIN(file_handle& in, const std::string& input_path, sce_record& sce) {
  std::printf(" ENTER THE SCEIN SUBROUTINE --- \n");
  auto refuse = [&](const char* what) {
    std::printf("Error: line %d of the SCE input file %s %s.\n", last_line_number(in),
                input_path.c_str(), what);
    std::fflush(stdout);
    return -1;
  };
  std::string line;
  std::string token;
  std::string* names[3] = {&sce.project_file, &sce.list_file, &sce.observation_file};
  const char* missing[3] = {"gives no project file name", "gives no replacement list file name",
                            "gives no observation file name"};
  for (int k = 0; k < 3; ++k) {
    if (!read_line(in, line) || !next_token(token, line)) return refuse(missing[k]);
    strip_quotes(token);
    // Tested again because a name can turn out empty once its quotes are stripped.
    if (token.empty()) return refuse(missing[k]);
    *names[k] = token;
    if (k == 0) find_project_folder(sce.project_file);
  }
  number_reader numbers{in, std::string()};
  double v = 0.0;
  // The null slot keeps the place of pcento, the one value of the seven that may have a fraction:
  // it bypasses as_int and is stored at the end of the loop body.
  int* seven[7] = {&sce.maxn, &sce.kstop, nullptr, &sce.ngs, &sce.iseed, &sce.ideflt, &sce.nopt};
  const char* seven_names[7] = {"maxn", "kstop", "pcento", "ngs", "iseed", "ideflt", "nopt"};
  for (int k = 0; k < 7; ++k) {
    const bool read = numbers.next(v, token);
    const bool fits = read && (seven[k] == nullptr || as_int(v, *seven[k]));
    if (!fits) {
      std::printf("Error in your input file. The first line must have 7 parameters.\n");
      char what[96];
      std::snprintf(what, sizeof what, "gives no %s %s", k == 2 ? "number" : "whole number",
                    seven_names[k]);
      return refuse(what);
    }
    if (k == 2) sce.pcento = v;
  }
  if (sce.iseed == 0) sce.iseed = 3737;
  if (sce.nopt < 1) return refuse("gives fewer than one parameter (nopt)");
  int* six[6] = {&sce.npg, &sce.nps, &sce.nspl, &sce.mings, &sce.iniflg, &sce.iprint};
  const char* six_names[6] = {"npg", "nps", "nspl", "mings", "iniflg", "iprint"};
  int six_values[6] = {};
  // All six values must be present and whole even when ideflt is not 1, because the parameter
  // bounds follow them in the same stream. The local array keeps them out of the record unless
  // ideflt is 1.
  for (int k = 0; k < 6; ++k) {
    if (!numbers.next(v, token) || !as_int(v, six_values[k])) {
      char what[64];
      std::snprintf(what, sizeof what, "gives no whole number %s", six_names[k]);
      return refuse(what);
    }
  }
  if (sce.ideflt == 1)
    for (int k = 0; k < 6; ++k) *six[k] = six_values[k];
  // Every parameter needs a few characters of the file: a count beyond them
  // cannot be read and is not allocated.
  if (static_cast<long long>(sce.nopt) > file_bytes_left(in) + 1)
    return refuse("gives more parameters (nopt) than the file holds");
  // Parameters are numbered from 1 and slot 0 stays unused, so nopt = 3 gives vectors of 4 values.
  const std::size_t size = static_cast<std::size_t>(sce.nopt) + 1;
  sce.initial.assign(size, 0.0);
  sce.lower.assign(size, 0.0);
  sce.upper.assign(size, 0.0);
  sce.best.assign(size, 0.0);
  for (int j = 1; j <= sce.nopt; ++j) {
    double* triple[3] = {&sce.initial[j], &sce.lower[j], &sce.upper[j]};
    for (double* t : triple) {
      if (!numbers.next(*t, token)) {
        char what[96];
        std::snprintf(what, sizeof what,
                      "gives no initial value, lower and upper bound for parameter %d", j);
        return refuse(what);
      }
    }
    // Equal bounds are refused too, since the search divides by upper - lower when it measures the
    // spread of the population.
    if (sce.upper[j] <= sce.lower[j]) {
      std::printf("ERROR:  Lower bound is greater than upper bound for varialbe %d\n", j);
      std::fflush(stdout);
      return -1;
    }
    if (sce.iniflg == 1 && (sce.initial[j] < sce.lower[j] || sce.initial[j] > sce.upper[j])) {
      char what[96];
      std::snprintf(what, sizeof what, "gives an initial value outside the bounds of parameter %d",
                    j);
      return refuse(what);
    }
  }
  return 0;
}

// Returns -1 when ngs is unusable, otherwise the number of corrections made; sce_setup goes on
// with anything but -1. The order matters: ngs is tested first because the npg test divides by it,
// and the nps test and the nspl fallback use the npg that results.
int sce_check_controls(sce_record& sce) {
  const int nopt = sce.nopt;
  // With nopt = 3 the defaults are 7 points per complex, 4 per sub-complex and 7 evolution steps.
  // Setting mings to ngs means that no complex is dropped between loops.
  if (sce.ideflt == 0) {
    sce.npg = 2 * nopt + 1;
    sce.nps = nopt + 1;
    sce.nspl = 2 * nopt + 1;
    sce.mings = sce.ngs;
    sce.iniflg = 0;
    sce.iprint = 0;
  }
  if (sce.ngs < 1 || sce.ngs >= population_limit) {
    std::printf(" **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION %d IS NOT A VALID CHOICE\n",
                sce.ngs);
    std::fflush(stdout);
    return -1;
  }
  int warnings = 0;
  if (sce.kstop < 0 || sce.kstop >= 20) {
    std::printf(" **WARNING** THE NUMBER OF SHUFFLING LOOPS IN WHICH THE CRITERION VALUE\n");
    std::printf(" MUST CHANGE SHOULD BE GREATER THAN 0 AND LESS THAN 10. kstop = %d WAS\n",
                sce.kstop);
    std::printf(" WAS SPECIFIED.  BUT kstop = 5 WILL BE USED INSTEAD.\n");
    sce.kstop = 5;
    ++warnings;
  }
  if (sce.mings < 1 || sce.mings > sce.ngs) {
    std::printf(" **WARNING** THE MINIMUM NUMBER OF COMPLEXES %d IS NOT A VALID CHOICE.\n",
                sce.mings);
    std::printf(" SET IT TO DEFAULT\n");
    sce.mings = sce.ngs;
    ++warnings;
  }
  if (sce.npg < 2 || sce.npg > population_limit / sce.ngs) {
    std::printf(" **WARNING** THE NUMBER OF POINTS IN A COMPLEX %d IS NOT\n", sce.npg);
    std::printf(" A VALID CHOICE, SET IT TO DEFAULT\n");
    sce.npg = 2 * nopt + 1;
    ++warnings;
  }
  if (sce.nps < 2 || sce.nps > sce.npg || sce.nps > 50) {
    std::printf(" **WARNING** THE NUMBER OF POINTS IN A SUB-COMPLEX %d IS NOT\n", sce.nps);
    std::printf(" A VALID CHOICE, SET IT TO DEFAULT\n");
    sce.nps = nopt + 1;
    ++warnings;
  }
  if (sce.nspl < 1) {
    std::printf(" **WARNING** THE NUMBER OF EVOLUTION STEPS TAKEN IN EACH COMPLEX\n");
    std::printf(" BEFORE SHUFFLING %d IS NOT A VALID CHOICE, SET IT TO DEFAULT\n", sce.nspl);
    sce.nspl = sce.npg;
    ++warnings;
  }
  // Needed after the npg test because the default set there can itself be too large: nopt = 10 and
  // ngs = 100 give 21 * 100 = 2100 points, so the search falls back to 2 complexes of 21 points,
  // 42 in all.
  const long long population = static_cast<long long>(sce.npg) * sce.ngs;
  if (population > population_limit) {
    std::printf(" **WARNING** THE NUMBER OF POINTS IN INITIAL POPULATION %lld EXCEED\n",
                population);
    std::printf(" THE POPULATION LIMIT.  SET NGS TO 2, AND NPG, NPS AND NSPL TO DEFAULTS\n");
    sce.ngs = 2;
    sce.npg = 2 * nopt + 1;
    sce.nps = nopt + 1;
    sce.nspl = 2 * nopt + 1;
    ++warnings;
  }
  if (warnings > 0) std::printf(" *** TOTAL NUMBER OF WARNING MESSAGES IS %d\n", warnings);
  std::fflush(stdout);
  return warnings;
}

void sce_setup(const std::string& input_path, sce_record& sce, const std::string& output_name) {
  // Cleared first and set again on the last line, so that an early return leaves a record that
  // SCEUA refuses to run.
  sce.setup_complete = 0;
  file_handle in;
  if (!file_open("r", in, input_path)) {
    std::printf("Can't open SCE input file %s\n", input_path.c_str());
    std::fflush(stdout);
    return;
  }
  int complete = 0;
  if (SCEIN(in, input_path, sce) == 0 && sce_check_controls(sce) != -1) complete = 1;
  file_close(in);
  if (!complete) return;
  sce.output_open = 1;
  if (!file_open("w", sce.output, output_name)) {
    std::printf("Can't open output file %s\n", output_name.c_str());
    std::fflush(stdout);
    sce.output_open = 0;
    return;
  }
  sce.setup_complete = 1;
}

int sce_read_observations(sce_record& sce) {
  // Releases what an earlier read left before the objective is overwritten, so the function can be
  // called more than once on a record.
  calib_objective_free(sce.objective);
  sce.objective = calib_objective();
  return read_observations(sce.observation_file, sce.objective);
}

namespace {

// Opens the log and writes its heading when the first simulation is logged. A failed open is
// remembered in log_failed, so the message appears once and the search goes on without a log.
bool log_ready(sce_record& sce) {
  if (sce.log_failed) return false;
  if (sce.sim_log.is_open()) return true;
  if (!file_open("w", sce.sim_log, "sce_log_file.txt")) {
    std::printf("Error: unable to open the log file.\n");
    std::fflush(stdout);
    sce.log_failed = 1;
    return false;
  }
  std::fputs("Sim No.   Cost     Minimum Cost:  Parameter Values\n", sce.sim_log.stream);
  return true;
}

void log_line(sce_record& sce, int counter, const double* x, double value, double running_min) {
  FILE* out = sce.sim_log.stream;
  std::fprintf(out, "%-5d  %9.4lf %9.4lf  : ", counter, value, running_min);
  for (int j = 1; j <= sce.nopt; ++j) std::fprintf(out, " %le", x[j]);
  std::fputs("\n", out);
}

}  // namespace

void sce_log_population(sce_record& sce, double& running_min, int npt, int nopt,
                        const std::vector<double>& f, const std::vector<double>& points,
                        int& counter) {
  // The minimum is taken over the whole population before a line is written, so these lines share
  // one minimum: values 5, 3 and 4 after a larger running_min are each logged with 3.
  for (int i = 1; i <= npt; ++i)
    if (f[i] < running_min) running_min = f[i];
  const bool ready = log_ready(sce);
  // Must match the row layout of the search's work data, nopt + 1 values per point with value 0
  // unused.
  const std::size_t stride = static_cast<std::size_t>(nopt) + 1;
  for (int i = 1; i <= npt; ++i) {
    if (ready) log_line(sce, counter, &points[i * stride], f[i], running_min);
    ++counter;
  }
  if (ready) std::fflush(sce.sim_log.stream);
}

void sce_log_simulation(int& counter, sce_record& sce, const double* x, double value,
                        double running_min) {
  if (log_ready(sce)) {
    log_line(sce, counter, x, value, running_min);
    std::fflush(sce.sim_log.stream);
  }
  // Counts the simulation even without a log, because SCEUA compares this counter with maxn to end
  // the search.
  ++counter;
}
