// Speed of calibration trials: N trials of the minimal example in this
// process beside N separate torva processes on the same project, with the
// resident memory after the first and the last in-process trial, and 100
// in-process trials of the impervious V-catchment on one thread and on the
// default threads.
// Usage: calib_trials_bench [N] [V-catchment trials] [of them on the default
// threads] (defaults 100, 100 and the same).
// The figures go to standard error, the console of the runs to standard output.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/base.h"
#include "calibration/calibration.h"

namespace {

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point start) {
  return std::chrono::duration<double>(bench_clock::now() - start).count();
}

// Resident memory of this process, KiB.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Trials of one project in this process.
double in_process_trials(const std::string& folder, const std::string& project, int count,
                         long* rss_first, long* rss_last) {
  if (chdir(folder.c_str()) != 0) return -1.0;
  spill("none.lst", "0\n");
  spill("obs.txt", "1\n1 1 100 1\n");
  calib_objective obj;
  read_observations("obs.txt", obj);
  const double x[] = {0.0};
  const bench_clock::time_point start = bench_clock::now();
  for (int t = 0; t < count; ++t) {
    run_calib_trial("none.lst", project, x, obj, 0, "temp");
    finish_calib_trial(obj, 0);
    if (t == 0 && rss_first) *rss_first = resident_kib();
  }
  const double seconds = seconds_since(start);
  if (rss_last) *rss_last = resident_kib();
  calib_objective_free(obj);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100;
  const int v_trials = argc > 2 ? std::atoi(argv[2]) : 100;
  const int v_default_trials = argc > 3 ? std::atoi(argv[3]) : v_trials;
  char exe[4096] = {};
  const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string here = len > 0 ? std::string(exe, static_cast<std::size_t>(len)) : std::string();
  here = here.substr(0, here.rfind('/') + 1);
  const std::string torva = here + "torva";
  const std::string source = TORVA_SOURCE_DIR;

  char pattern[] = "/tmp/torva_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string root = made;
  const std::string minimal = root + "/minimal";
  const std::string separate = root + "/separate";
  const std::string vcatch = root + "/vcatchment";
  if (!shell("cp -r '" + source + "/examples/minimal' '" + minimal + "' && cp -r '" + source +
             "/examples/minimal' '" + separate + "' && cp -r '" + source +
             "/examples/vcatchment' '" + vcatch + "'"))
    return 1;
  spill(vcatch + "/one_thread.prj",
        slurp(vcatch + "/vcatchment_impervious.prj") + "NUM_THREADS      1\n");

  init_parallel_settings();
  long rss_first = 0, rss_last = 0;
  const double in_seconds = in_process_trials(minimal, "minimal.prj", n, &rss_first, &rss_last);

  const bench_clock::time_point start = bench_clock::now();
  for (int t = 0; t < n; ++t)
    shell("cd '" + separate + "' && '" + torva + "' minimal.prj > /dev/null 2>&1");
  const double out_seconds = seconds_since(start);

  const double v1 = in_process_trials(vcatch, "one_thread.prj", v_trials, nullptr, nullptr);
  const double vn =
      in_process_trials(vcatch, "vcatchment_impervious.prj", v_default_trials, nullptr, nullptr);

  std::fprintf(stderr, "minimal example, %d trials\n", n);
  std::fprintf(stderr, "  in-process trials:   %8.2f s, %8.1f trials/s\n", in_seconds, n / in_seconds);
  std::fprintf(stderr, "  separate processes:  %8.2f s, %8.1f runs/s\n", out_seconds, n / out_seconds);
  std::fprintf(stderr, "  ratio in-process / separate: %.2f\n", (n / in_seconds) / (n / out_seconds));
  std::fprintf(stderr, "  resident memory after trial 1: %ld KiB, after trial %d: %ld KiB\n", rss_first, n,
              rss_last);
  std::fprintf(stderr, "V-catchment (impervious), %d in-process trials\n", v_trials);
  std::fprintf(stderr, "  1 thread:          %8.2f s, %6.2f trials/s\n", v1, v_trials / v1);
  std::fprintf(stderr, "  %d threads (default), %d trials: %8.2f s, %6.2f trials/s\n",
               process_info.thread_count, v_default_trials, vn, v_default_trials / vn);
  shell("rm -rf '" + root + "'");
  return 0;
}
