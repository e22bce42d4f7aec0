// The thread team of a test's parallel loops, set for a scope: the OpenMP
// team and, when given, the grid cells each thread of a loop over the cells
// needs (small test grids take a team only with fewer than the run's; the
// team is then kept, not chosen by time).
#pragma once

#include <omp.h>

#include "base/base.h"

namespace test_support {

class scoped_threads {
 public:
  explicit scoped_threads(int k, long cells_per_thread = 0)
      : saved_(omp_get_max_threads()),
        saved_cells_(process_info.grid_cells_per_thread),
        saved_timing_(process_info.team_by_timing) {
    omp_set_num_threads(k);
    if (cells_per_thread > 0) {
      process_info.grid_cells_per_thread = cells_per_thread;
      process_info.team_by_timing = false;
    }
  }
  ~scoped_threads() {
    omp_set_num_threads(saved_);
    process_info.grid_cells_per_thread = saved_cells_;
    process_info.team_by_timing = saved_timing_;
  }
  scoped_threads(const scoped_threads&) = delete;
  scoped_threads& operator=(const scoped_threads&) = delete;

 private:
  int saved_;
  long saved_cells_;
  bool saved_timing_;
};

}  // namespace test_support
