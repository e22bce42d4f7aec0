// Pieces shared by the benchmark programs: the thread counts each kernel is
// timed on, and the streaming copy that gives the machine's memory rate for
// the same number of cells in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <vector>

#include "run/model_record.h"

namespace bench {

// One thread, four where there are more, and all of them.
inline void thread_counts(benchmark::internal::Benchmark* b) {
  b->Arg(1);
  if (omp_get_max_threads() > 4) b->Arg(4);
  if (omp_get_max_threads() > 1) b->Arg(omp_get_max_threads());
}

// Copies one array of n doubles into another on state.range(0) threads.
inline void streaming_copy(benchmark::State& state, int n) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  std::vector<double> a(static_cast<std::size_t>(n) + 1, 0.05), b(static_cast<std::size_t>(n) + 1, 0.0);
  double* src = a.data();
  double* dst = b.data();
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= n; ++i) dst[i] = src[i];
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n) * 2 *
                          static_cast<int64_t>(sizeof(double)));
  state.counters["threads"] = static_cast<double>(state.range(0));
  omp_set_num_threads(saved);
}

// A square plane of side x side cells of 10 m, numbered row by row, each
// cell linked to its four neighbours (0 at the edges).
inline void link_square_plane(model_record* r, int side) {
  const int n = side * side;
  r->num_active_cells = n;
  r->gridsize = 10.0;
  r->rightcon.alloc(n, "rightcon");
  r->leftcon.alloc(n, "leftcon");
  r->belowcon.alloc(n, "belowcon");
  r->abovecon.alloc(n, "abovecon");
  for (int row = 1; row <= side; ++row)
    for (int col = 1; col <= side; ++col) {
      const int c = (row - 1) * side + col;
      r->rightcon[c] = col < side ? c + 1 : 0;
      r->leftcon[c] = col > 1 ? c - 1 : 0;
      r->belowcon[c] = row < side ? c + side : 0;
      r->abovecon[c] = row > 1 ? c - side : 0;
    }
}

}  // namespace bench
