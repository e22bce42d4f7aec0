// Pieces shared by the benchmark programs: the thread counts each kernel is
// timed on, and the streaming copy that gives the machine's memory rate for
// the same number of cells in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <vector>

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

}  // namespace bench
