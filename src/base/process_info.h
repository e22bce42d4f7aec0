// Process-wide run-control values that exist before any project runs and
// outlive every run (the process and thread counts, web mode), the pause and
// quiet switches that a project file may set for its own run, and two console
// helpers.
#pragma once

#include <string>

struct process_info_record {
  int process_number = 0;    // this process among cooperating processes; always 0
  int thread_count = 0;      // worker threads (OMP_NUM_THREADS or the processor count), set by init_parallel_settings
  int part_index = 0;        // this process's part of the grid
  int part_count = 1;        // number of grid parts
  int mc_process_count = 1;  // processes that share a Monte Carlo run
  int mc_gather_flag = 0;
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
// machine costs the whole team its time slices) and starts the program again
// in place so that the OpenMP runtime reads it. A policy the user set is kept;
// should the restart fail, the program goes on with the runtime's default.
void ensure_passive_wait_policy(char** argv);
// Threads for a parallel loop over `items` items: as many as the current team
// allows while each gets at least `items_per_thread`; 1 for a small loop.
int loop_team(long items, long items_per_thread);
// The start of a run: quiet and pause switches off, and the worker-thread
// count of parallel loops back to thread_count (a NUM_THREADS card of an
// earlier run lasts for that run only).
void reset_run_settings();
// Writes finished text on standard output unless console_quiet is set.
void console_print(const std::string& text);
// With pause_flag set: asks for a key on standard error and reads one character.
void pause_before_exit();
