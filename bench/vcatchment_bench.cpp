// Cost of the impervious tilted V-catchment (ADE routing, 180 minutes, 10 s
// steps, rain 10.8 mm/h for 90 minutes) at 20, 10 and 5 m cells, on one
// thread and on all threads, then each again while one spinning process per
// processor keeps every core busy.
// The 20 m-wide centre strip (n 0.15) is one, two and four cells wide; the
// 800 m hillslopes (n 0.015) fall 0.05 toward it; the outlet is a strip cell of
// the last row. Usage: vcatchment_bench [finest cell size, m] (default 5).
// Figures go to standard error, the console of the runs to standard output.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <omp.h>

#include "base/base.h"
#include "run/run.h"

namespace {

using bench_clock = std::chrono::steady_clock;

std::string header(int rows, int cols) {
  return "north: 1000\nsouth: 0\neast: 1620\nwest: 0\nrows: " + std::to_string(rows) +
         "\ncols: " + std::to_string(cols) + "\n";
}

// Writes the project at cell size dx into folder; returns the project file name.
std::string write_project(const std::string& folder, double dx, int threads) {
  const int cols = static_cast<int>(std::lround(1620.0 / dx));
  const int rows = static_cast<int>(std::lround(1000.0 / dx));
  std::ofstream ele(folder + "/v.ele"), rough(folder + "/v.rough"), msk(folder + "/v.msk");
  ele << header(rows, cols);
  rough << header(rows, cols);
  msk << header(rows, cols);
  int outcol = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const double away = std::fabs((c - 0.5) * dx - 810.0);
      const bool strip = away < 10.0;
      if (strip && outcol == 0) outcol = c;
      const double z = (strip ? 0.0 : 0.05 * (away - 10.0 + 0.5 * dx)) + 0.02 * (rows - r) * dx;
      char cell[32];
      std::snprintf(cell, sizeof cell, "%.4f", z);
      const char* sep = c < cols ? " " : "\n";
      ele << cell << sep;
      rough << (strip ? "0.15" : "0.015") << sep;
      msk << "1" << sep;
    }
  }
  // The outlet: the strip cell left of the centre line (the only one at 20 m).
  const int strip_cells = static_cast<int>(std::lround(20.0 / dx));
  if (strip_cells > 1) outcol += (strip_cells - 1) / 2;
  const std::string name = "v" + std::to_string(threads) + ".prj";
  std::ofstream prj(folder + "/" + name);
  prj << "TORVAPROJECT\nWATERSHED_MASK v.msk\nELEVATION v.ele\nROUGHNESS v.rough\n"
      << "SUMMARY v.sum\nOUTLET_HYDRO v.otl\nGRIDSIZE " << dx << "\nROWS " << rows << "\nCOLS "
      << cols << "\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 180\nTIMESTEP 10\n"
      << "OVERTYPE ADE\nOUTROW " << rows << "\nOUTCOL " << outcol << "\nOUTSLOPE 0.02\n"
      << "HYD_FREQ 1\nMAP_FREQ 180\nPRECIP_UNIF\nRAIN_INTENSITY 10.8\nRAIN_DURATION 90\n"
      << "NUM_THREADS " << threads << "\n";
  return name;
}

// Processor time of this process so far, s.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Wall time of one run, s; its processor time into *cpu when asked.
double run_seconds(const std::string& folder, const std::string& project, double* cpu = nullptr) {
  if (chdir(folder.c_str()) != 0) return -1.0;
  const double cpu0 = cpu_seconds();
  const bench_clock::time_point start = bench_clock::now();
  run_project("", folder + "/" + project, nullptr);
  const double wall = std::chrono::duration<double>(bench_clock::now() - start).count();
  if (cpu != nullptr) *cpu = cpu_seconds() - cpu0;
  return wall;
}

// Smallest of `repeats` timings: the machine is shared. The smallest
// processor time of the runs into *cpu when asked.
double best_of(int repeats, const std::string& folder, const std::string& project,
               double* cpu = nullptr) {
  double best = 1e300, best_cpu = 1e300;
  for (int k = 0; k < repeats; ++k) {
    double c = 0.0;
    const double s = run_seconds(folder, project, &c);
    if (s < best) best = s;
    if (c < best_cpu) best_cpu = c;
  }
  if (cpu != nullptr) *cpu = best_cpu;
  return best;
}

// Spreads (min, max) of the outlet discharge between 75 and 90 minutes.
void outlet_spread(const std::string& folder, double* lo, double* hi, double* q90) {
  std::ifstream otl(folder + "/v.otl");
  double t = 0.0, q = 0.0;
  *lo = 1e300;
  *hi = 0.0;
  *q90 = 0.0;
  while (otl >> t >> q) {
    if (t >= 75.0 - 1e-9 && t <= 90.0 + 1e-9) {
      if (q < *lo) *lo = q;
      if (q > *hi) *hi = q;
    }
    if (std::fabs(t - 90.0) < 1e-9) *q90 = q;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ensure_passive_wait_policy(argv);  // as the program does
  const double finest = argc > 1 ? std::atof(argv[1]) : 5.0;
  init_parallel_settings();
  const int all = process_info.thread_count;
  // The machine's load before the runs (the busy part adds its own).
  double load[3] = {0.0, 0.0, 0.0};
  if (getloadavg(load, 3) < 0) load[0] = -1.0;
  char pattern[] = "/tmp/torva_vbench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string root = made;

  struct row {
    double dx, one, one_cpu, many, lo, hi, q90;
  };
  std::vector<row> rows;
  for (double dx : {20.0, 10.0, 5.0}) {
    if (dx < finest - 1e-9) break;
    const std::string folder = root + "/dx" + std::to_string(static_cast<int>(dx));
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return 1;
    const std::string p1 = write_project(folder, dx, 1);
    const std::string pn = write_project(folder, dx, all);
    const int repeats = dx >= 20.0 ? 9 : 3;
    row r{dx, 0, 0, 0, 0, 0, 0};
    r.one = best_of(repeats, folder, p1, &r.one_cpu);
    r.many = best_of(repeats, folder, pn);
    outlet_spread(folder, &r.lo, &r.hi, &r.q90);
    rows.push_back(r);
  }

  // Every core busy: one spinning process per processor for the duration.
  std::vector<pid_t> spinners;
  for (int k = 0; k < omp_get_num_procs(); ++k) {
    const pid_t pid = fork();
    if (pid == 0) {
      volatile unsigned long x = 0;
      for (;;) x = x + 1;
    }
    if (pid > 0) spinners.push_back(pid);
  }
  // Each cell size three times over: a machine this busy changes how fast
  // its processors run from one run to the next.
  std::vector<double> busy_one, busy_many;
  for (const row& r : rows) {
    const std::string folder = root + "/dx" + std::to_string(static_cast<int>(r.dx));
    busy_one.push_back(best_of(3, folder, "v1.prj"));
    busy_many.push_back(best_of(3, folder, "v" + std::to_string(all) + ".prj"));
  }
  for (pid_t pid : spinners) kill(pid, SIGKILL);
  for (pid_t pid : spinners) waitpid(pid, nullptr, 0);

  std::fprintf(stderr, "\nV-catchment, impervious, ADE, 10 s steps (best of repeated runs, s; load average %.1f on %d processors)\n",
               load[0], omp_get_num_procs());
  std::fprintf(stderr,
               " cell   1 thread  %2d threads  cost / 20 m (1 thread)  CPU 1 thread  CPU / 20 m  "
               "Q 75-90 min (min..max)  Q90\n",
               all);
  for (const row& r : rows) {
    std::fprintf(stderr, " %4.0f m %8.2f  %10.2f  %22.1f  %12.2f  %10.1f  %8.3f .. %-8.3f  %7.3f\n",
                 r.dx, r.one, r.many, r.one / rows[0].one, r.one_cpu, r.one_cpu / rows[0].one_cpu,
                 r.lo, r.hi, r.q90);
  }
  std::fprintf(stderr, "Every core busy (%zu spinning processes):\n", spinners.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::fprintf(stderr, " %4.0f m: 1 thread %.2f s, %d threads %.2f s, ratio %.2f\n", rows[k].dx,
                 busy_one[k], all, busy_many[k], busy_many[k] / busy_one[k]);
  }
  if (std::system(("rm -rf '" + root + "'").c_str()) != 0) return 1;
  return 0;
}
