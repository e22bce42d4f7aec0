// Monte Carlo and sensitivity runs (-m, -s): every calibration parameter drawn
// uniformly between its bounds, the project run and scored once per trial,
// every trial logged, and the parameter set of the smallest absolute cost
// reported on the console and in best.out.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/base.h"
#include "calibration/calibration.h"
#include "input/input.h"

namespace {

// A name of exactly 199 characters passes and one of 200 is refused. The refusal message in
// read_input spells the number out, so the two have to change together.
constexpr std::size_t max_name_chars = 199;

// The process number is added so that processes started within the same second still draw
// different samples. The sum is unsigned and simply wraps on overflow.
std::uint32_t clock_seed() {
  return static_cast<std::uint32_t>(std::time(nullptr)) +
         static_cast<std::uint32_t>(process_info.process_number);
}

}  // namespace

montecarlo::montecarlo(const std::string& input_path, int run_count) : runs(run_count) {
  set_up(input_path, clock_seed());
}

// With a seed given by the caller the same input draws the same parameter sets again; the other
// constructor takes its seed from the clock.
montecarlo::montecarlo(const std::string& input_path, int run_count, std::uint32_t seed)
    : runs(run_count) {
  set_up(input_path, seed);
}

// The trial log is opened by the first logged trial, not by the constructor, so it may never have
// been opened.
montecarlo::~montecarlo() {
  if (trial_log.is_open()) file_close(trial_log);
  calib_objective_free(objective);
}

// A failed read leaves input_read at 0 and ends the set-up here, before the generator, the best
// set and the observations are touched. The constructors report nothing to the caller, so
// input_read and observations_read have to be checked before a run.
void montecarlo::set_up(const std::string& input_path, std::uint32_t seed) {
  read_input(input_path);
  if (!input_read) return;
  generator.seed(seed);
  // Parameters are numbered from 1, so the array holds one slot more than there are parameters and
  // slot 0 stays unused.
  best.assign(static_cast<std::size_t>(param_count) + 1, 0.0);
  observations_read = read_observations(observation_file, objective) == 1 ? 1 : 0;
}

// Expects three lines with the project, replacement list and observation file names, a line with
// the parameter count, then one line of bounds per parameter. The flag input_read becomes 1 only
// after the last bound is read, so a half-read file never counts as input.
int montecarlo::read_input(const std::string& input_path) {
  input_read = 0;
  file_handle h;
  std::string path = input_path;
  if (!file_open("r", h, path)) return 0;
  std::string line;
  std::string token;
  // The line number is taken from the open handle, so the message is printed before the file is
  // closed. Returning 0 lets each failing check leave in a single statement.
  auto refuse = [&](const char* what) {
    std::printf("Error: line %d of the Monte Carlo input file %s %s.\n", last_line_number(h),
                input_path.c_str(), what);
    file_close(h);
    return 0;
  };
  std::string* names[3] = {&project_file, &list_file, &observation_file};
  const char* missing[3] = {"gives no project file name", "gives no replacement list file name",
                            "gives no observation file name"};
  for (int k = 0; k < 3; ++k) {
    // Just the first token of the line is used; whatever follows the name is ignored.
    if (!read_line(h, line) || !next_token(token, line)) return refuse(missing[k]);
    strip_quotes(token);
    if (token.empty()) return refuse(missing[k]);
    if (token.size() > max_name_chars) return refuse("gives a file name of more than 199 characters");
    *names[k] = token;
  }
  double count = 0.0;
  // Zero parameters are accepted, while a negative count or a fraction such as 3.5 is refused.
  if (!read_line(h, line) || !next_token(token, line) || !whole_number(token, count) ||
      count < 0.0 || count != std::floor(count))
    return refuse("does not give the number of parameters");
  // A line takes at least one byte, so the bytes left are an upper limit for the count. The check
  // comes before the cast and the allocations, so a count of 1e12 in a short file reaches neither.
  if (count > static_cast<double>(file_bytes_left(h)))
    return refuse("gives more parameters than the file has lines");
  param_count = static_cast<int>(count);
  const std::size_t size = static_cast<std::size_t>(param_count) + 1;
  minimum.assign(size, 0.0);
  maximum.assign(size, 0.0);
  sample.assign(size, 0.0);
  for (int i = 1; i <= param_count; ++i) {
    if (!read_line(h, line)) return refuse("ends before the bounds of every parameter");
    if (!next_token(token, line) || !whole_number(token, minimum[i]))
      return refuse("does not give a number as the minimum of a parameter");
    // A missing maximum, or a comment in its place, fixes the parameter.
    if (!next_token(token, line) || token.empty() || token[0] == '#') {
      maximum[i] = minimum[i];
    } else if (!whole_number(token, maximum[i])) {
      return refuse("does not give a number as the maximum of a parameter");
    }
  }
  file_close(h);
  input_read = 1;
  return 1;
}

// Interpolates between the bounds: with bounds 2 and 6, a draw of 0 gives 2 and a draw of 16384
// gives 4. Equal bounds have no width, so a fixed parameter keeps its minimum, yet it still uses
// up one draw.
void montecarlo::draw_sample() {
  sample[0] = 0.0;
  for (int i = 1; i <= param_count; ++i) {
    const double r = static_cast<double>(generator.next());
    sample[i] = minimum[i] + r / 32768.0 * (maximum[i] - minimum[i]);
  }
}

// The log stays open between trials. If it cannot be opened, this row is dropped and the next
// trial tries again.
void montecarlo::log_trial(double cost) {
  if (!trial_log.is_open()) {
    char name[64];
    std::snprintf(name, sizeof name, "log_file_p%d.log", log_number);
    std::string given = name;
    std::string resolved;
    resolve_file_name(given, "w", resolved);
    // Existence has to be tested before opening, because opening creates the file. An existing log
    // is continued without a second header line.
    const bool exists = !resolved.empty() && calib_file_exists(resolved);
    if (!file_open(exists ? "a" : "w", trial_log, name)) return;
    if (!exists) {
      std::fputs("Cost  \t", trial_log.stream);
      // The keys are filled by run_trials before its first trial, so the header depends on that
      // order.
      for (const std::string& key : keys) std::fprintf(trial_log.stream, "%s\t", key.c_str());
      std::fputs("\n", trial_log.stream);
    }
  }
  std::fprintf(trial_log.stream, "%lf\t", cost);
  for (int i = 1; i <= param_count; ++i) std::fprintf(trial_log.stream, "%le\t", sample[i]);
  std::fputs("\n", trial_log.stream);
  // Flushed after every row, so finished trials are on disk if a later one ends the program.
  std::fflush(trial_log.stream);
}

int montecarlo::run_trials() {
  if (!input_read) {
    std::printf("Error: unable to read the input monte carlo file.\n");
    return 0;
  }
  // The list is read once before the trials: its keys head the trial log, and
  // a list that cannot take the parameter values stops the mode.
  std::vector<replace_pair> pairs;
  if (read_replace_list(list_file, pairs) != 0) {
    std::printf("Error: unable to read the replacement list %s; no trial is run.\n",
                list_file.c_str());
    return 0;
  }
  // Fewer keys than parameters is allowed, but a fifth key with four parameters would have no
  // value to take.
  if (static_cast<int>(pairs.size()) > param_count) {
    std::printf("Error: the replacement list %s holds %d keys for %d parameters; no trial is run.\n",
                list_file.c_str(), static_cast<int>(pairs.size()), param_count);
    return 0;
  }
  keys.clear();
  for (const replace_pair& p : pairs) keys.push_back(p.key);

  for (int t = 0; t < runs; ++t) {
    draw_sample();
    const double cost = trial(list_file, project_file, sample.data(), objective, param_count, "temp");
    log_trial(cost);
    // The first trial is taken whatever its cost, so best_cost needs no starting value. Magnitudes
    // are compared, so a cost of 2 replaces one of -3, and on a tie the earlier trial stays.
    if (t == 0 || std::fabs(best_cost) > std::fabs(cost)) {
      best_cost = cost;
      for (int i = 1; i <= param_count; ++i) best[i] = sample[i];
    }
    // Writes the records gathered during this trial and empties the list, so the next trial does
    // not write them a second time.
    finish_calib_trial(objective, process_info.process_number);
  }
  return 1;
}

// Needs at least one finished trial, since best_cost is first set there. The console comes first,
// so the result is shown even when best.out cannot be opened.
void montecarlo::write_best() {
  std::printf("\n\nBest objective function value: %lf\nParameters:\n ", best_cost);
  for (int i = 1; i <= param_count; ++i) std::printf("%lf ", best[i]);
  std::printf("\n");
  std::fflush(stdout);
  file_handle out;
  if (!file_open("w", out, "best.out")) {
    std::printf("Warning: Unable to open the best.out file. Only printing results to stdout.\n");
    return;
  }
  std::fprintf(out.stream, "%lf:  ", best_cost);
  // The exponent form keeps the digits of small values: 1e-9 appears as 0.000000 on the console
  // but in full here.
  for (int i = 1; i <= param_count; ++i) std::fprintf(out.stream, "%le ", best[i]);
  std::fputs("\n", out.stream);
  file_close(out);
}

namespace {

// Returns 0 on success and 1 otherwise. The observation message is held back when the input itself
// was not read, because run_trials then reports that failure.
int run_montecarlo_with(montecarlo& mc) {
  if (mc.input_read && !mc.observations_read) {
    std::printf("Error: unable to open the observation file for reading or problem while reading "
                "it.\nAttempted to read file: %s\n",
                mc.observation_file.c_str());
    std::fflush(stdout);
    return 1;
  }
  if (mc.run_trials() != 1) {
    std::fflush(stdout);
    return 1;
  }
  // A run count that divides down to zero leaves no best set to write.
  if (mc.runs < 1) return 1;
  mc.write_best();
  return 0;
}

// Integer division drops the remainder: 10 runs over 4 processes give 2 runs each. A process count
// that is not positive is taken as 1, which also avoids dividing by zero.
int per_process(int run_count) {
  const int share = process_info.mc_process_count > 0 ? process_info.mc_process_count : 1;
  return run_count / share;
}

}  // namespace

int run_montecarlo(int run_count, const char* input_path) {
  montecarlo mc(input_path, per_process(run_count));
  return run_montecarlo_with(mc);
}

int run_montecarlo(int run_count, const char* input_path, std::uint32_t seed) {
  montecarlo mc(input_path, per_process(run_count), seed);
  return run_montecarlo_with(mc);
}
