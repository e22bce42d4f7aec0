// Process-wide run-control values and the console helpers shared by the
// entry point, the status reporter and the replacement-parameter reports.
#include "base/process_info.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <omp.h>

process_info_record process_info;
int web_mode = 0;
int pause_flag = 0;
int console_quiet = 0;

void init_parallel_settings() {
  static const bool done = [] {
    // OMP_NUM_THREADS, when set, chooses the team; otherwise every processor.
    const char* env = std::getenv("OMP_NUM_THREADS");
    process_info.thread_count =
        env != nullptr && *env != '\0' ? omp_get_max_threads() : omp_get_num_procs();
    if (process_info.thread_count < 1) process_info.thread_count = 1;
    omp_set_num_threads(process_info.thread_count);
    return true;
  }();
  (void)done;
}

// Turns of the runtime's wait loop before a waiting worker sleeps, under the
// passive policy the program sets: about 0.15 ms where it was measured. That
// covers most waits at the barriers of a sub-step's sweep and between
// sub-steps (waking a sleeping worker there costs more than the work of a
// medium grid's share). With every core busy a longer wait costs the team
// the time slices its slowest thread needs: there 0.15 ms cost about what
// sleeping at once costs, where 0.4 ms made some runs twice as slow again.
constexpr const char* passive_spin_count = "3000";

void ensure_passive_wait_policy(char** argv) {
  if (argv == nullptr || argv[0] == nullptr || std::getenv("OMP_WAIT_POLICY") != nullptr) return;
  if (setenv("OMP_WAIT_POLICY", "PASSIVE", 0) != 0) return;
  if (setenv("GOMP_SPINCOUNT", passive_spin_count, 0) != 0) return;
  execv("/proc/self/exe", argv);
  // Only reached when the restart failed: the runtime keeps its default.
}

int loop_team(long items, long items_per_thread) {
  const int most = omp_get_max_threads();
  const long fit = items_per_thread > 0 ? items / items_per_thread : items;
  if (fit <= 1) return 1;
  return fit < most ? static_cast<int>(fit) : most;
}

int grid_team(long cells) { return loop_team(cells, process_info.grid_cells_per_thread); }

void fit_team_to_grid(long cells) {
  const int team = grid_team(cells);
  if (team < omp_get_max_threads()) omp_set_num_threads(team);
}

void reset_run_settings() {
  init_parallel_settings();
  pause_flag = 0;
  console_quiet = 0;
  omp_set_num_threads(process_info.thread_count);
}

void console_print(const std::string& text) {
  if (console_quiet) return;
  std::fputs(text.c_str(), stdout);
}

void pause_before_exit() {
  if (!pause_flag) return;
  std::fputs("Program terminated.  Hit any key to continue.\n", stderr);
  (void)std::getchar();
}
