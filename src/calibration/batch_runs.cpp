// Batch runs (-b): the same project run several times in one process, run i
// on row i of its replacement value file, every file it writes prefixed with
// its run number so that the runs do not overwrite each other.
#include <cstdio>
#include <string>

#include "base/base.h"
#include "calibration/calibration.h"
#include "run/run.h"

int run_batch(const char* mode, int run_count, const char* project_path) {
  std::printf("TORVA is running in batch mode, and is running %d runs...\n", run_count);
  std::fflush(stdout);
  int failed = 0;
  for (int i = 0; i < run_count; ++i) {
    run_handover handover;
    handover.value_row = i;
    handover.numbered_output = true;
    handover.run_number = i;
    run_project(mode, project_path, handover);
    if (status.fatal != 0) failed = 1;  // the next run starts all the same
  }
  return failed;
}
