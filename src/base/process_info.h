// Process-wide run-control values that exist before any project runs and
// outlive every run (the process and thread counts, web mode), the pause and
// quiet switches that a project file may set for its own run, and two console
// helpers.
#pragma once

#include <string>
#include <vector>

struct process_info_record {
  int process_number = 0;    // this process among cooperating processes; always 0
  int thread_count = 0;      // worker threads (OMP_NUM_THREADS or the processor count), set by init_parallel_settings
  int part_index = 0;        // this process's part of the grid
  int part_count = 1;        // number of grid parts
  int mc_process_count = 1;  // processes that share a Monte Carlo run
  int mc_gather_flag = 0;
  // Grid cells each worker thread of a loop over the cells needs to gain
  // from threads: waking a team costs more than a smaller share saves, on a
  // busy machine many times more (tests lower it to give small grids a team).
  long grid_cells_per_thread = 16384;
  // Likewise the pipe nodes of the storm drains each thread of a loop over
  // the superlinks needs (a few pipes beside a large grid run on one).
  long pipe_nodes_per_thread = 1024;
  // The time steps of an overland grid, whose results do not depend on the
  // team, run on one thread while their team turns out slower (team_choice);
  // tests and benches that give a loop its team turn this off.
  bool team_by_timing = true;
  // The split of the grid into parts: active cells per row and per column
  // (index 0 unused) and the marks of this part's rows, columns and of the
  // cells in them. Empty unless the grid is split; sized for each run.
  int rows = 0, cols = 0, total_cells = 0;
  std::vector<int> row_counts, col_counts;
  std::vector<unsigned char> short_row_mask, short_col_mask;  // [1..rows], [1..cols]
  std::vector<unsigned char> cell_row_mark, cell_col_mark;    // [1..total_cells]
};

extern process_info_record process_info;
extern int web_mode;       // 1 when running as a web (CGI) program
// Switches of the run in progress, cleared by reset_run_settings when a run starts.
extern int pause_flag;     // PAUSE card seen: pause_before_exit waits for a key
extern int console_quiet;  // SUPER_QUIET card seen: console_print is silent

// Sets thread_count to the team OMP_NUM_THREADS asks for, else to the
// processor count, and hands it to the OpenMP runtime. Acts once per process;
// later calls do nothing.
void init_parallel_settings();
// Called first thing in main(): when OMP_WAIT_POLICY is not set, sets it to
// PASSIVE (idle worker threads sleep instead of spinning, which on a busy
// machine costs the whole team its time slices), with a short wait before a
// worker sleeps (GOMP_SPINCOUNT, unless the user set it), and starts the
// program again in place so that the OpenMP runtime reads them. A policy the
// user set is kept; should the restart fail, the program goes on with the
// runtime's default.
void ensure_passive_wait_policy(char** argv);
// Threads for a parallel loop over `items` items: as many as the current team
// allows while each gets at least `items_per_thread`; 1 for a small loop.
int loop_team(long items, long items_per_thread);
// Threads for a parallel loop over a grid of `cells` cells: loop_team with
// process_info.grid_cells_per_thread (one thread for a small grid).
int grid_team(long cells);
// Holds the team of the run's parallel loops to what a grid of `cells` cells
// gains from (grid_team): a small grid runs on one thread throughout. Only
// ever lowers the team; the next run starts again from thread_count.
void fit_team_to_grid(long cells);
// The start of a run: quiet and pause switches off, and the worker-thread
// count of parallel loops back to thread_count (a NUM_THREADS card of an
// earlier run lasts for that run only).
void reset_run_settings();
// Block sizes (item counts) of the split of items 1..N with the given weights
// (weights[0] unused) into `parts` contiguous blocks of about equal weight;
// empty when there are fewer items than parts.
std::vector<int> partition_items(const std::vector<int>& weights, int parts);
// Splits the rows and the columns of the numbered mask [1..rows][1..cols]
// into part_count blocks each and marks this part's rows, columns and cells.
// With one part nothing is split and the partition data is emptied. False,
// after a message with status 4000, when there are more parts than rows or
// columns holding the grid.
bool partition_grid(int** mask, int rows, int cols, int total_cells);
// Writes finished text on standard output unless console_quiet is set.
void console_print(const std::string& text);
// With pause_flag set: asks for a key on standard error and reads one character.
void pause_before_exit();
