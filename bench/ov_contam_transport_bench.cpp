// Speed of the overland constituent transport step on a 2,000 x 2,000 grid
// with water flowing over every face and three constituents, on one thread
// and on all threads, beside the rate of a plain streaming copy over arrays
// of the same size.
// Figures: items_per_second = cell-constituent updates per second for the
// transport step (cells x constituents per step), array elements copied per
// second for the copy; bytes_per_second of the copy counts what it reads and
// writes.
#include <omp.h>

#include <memory>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "base/base.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

constexpr int grid_side = 2000;
constexpr int constituents = 3;

std::unique_ptr<model_record> make_plane() {
  auto rec = std::make_unique<model_record>();
  model_record* r = rec.get();
  const int n = grid_side * grid_side;
  bench::link_square_plane(r, grid_side);
  owning_array<double>* reals[] = {&r->ov_depth, &r->ov_depth_old, &r->ov_vol_x, &r->ov_vol_y};
  for (owning_array<double>* p : reals) p->alloc(n);
  r->ov_con_trans = 1;
  add_constituents(r, constituents, n, 0);
  ensure_ov_constituent_tables(r);
  const double dt = 10.0;
  for (int row = 1; row <= grid_side; ++row) {
    for (int col = 1; col <= grid_side; ++col) {
      const int c = (row - 1) * grid_side + col;
      r->ov_depth[c] = r->ov_depth_old[c] = 0.05;
      // Water moving right and down over every face, a little unevenly.
      r->ov_vol_x[c] = r->rightcon[c] ? dt * 0.002 * (1 + (row + col) % 3) : 0.0;
      r->ov_vol_y[c] = r->belowcon[c] ? dt * 0.001 * (1 + (row * 3 + col) % 2) : 0.0;
      for (int k = 1; k <= constituents; ++k) {
        r->ov_conc[k][c] = 1.0 + 0.1 * k + 0.01 * ((row * 7 + col) % 11);
        r->ov_mass[k][c] = r->ov_conc[k][c] * 0.05 * 100.0;
        r->ov_disp[k][c] = 0.01;
      }
    }
  }
  r->outlet_cell = n;
  r->timestep_days = dt / 86400.0;
  r->ov_contam_interval_days = r->timestep_days;
  r->time_tolerance = 1.1574074074074074e-07;
  r->julian_time = 2450000.5;
  r->ov_contam_next_time = r->julian_time;
  r->ov_contam_last_time = r->julian_time - r->timestep_days;
  // One step first, so that no first touch of the work arrays is timed.
  ov_contam_transport_step(r);
  return rec;
}

model_record* shared_plane() {
  static std::unique_ptr<model_record> plane = make_plane();
  return plane.get();
}

// One transport step of every constituent: source balance, both directional
// predictor-corrector passes and the write-back.
void BM_OverlandConstituentTransport(benchmark::State& state) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  model_record* r = shared_plane();
  for (auto _ : state) {
    r->julian_time = r->ov_contam_next_time;
    ov_contam_transport_step(r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r->num_active_cells) *
                          constituents);
  state.counters["threads"] = static_cast<double>(state.range(0));
  omp_set_num_threads(saved);
}

// Streaming copy of one double array of the grid's size into another.
void BM_StreamingCopy(benchmark::State& state) { bench::streaming_copy(state, grid_side * grid_side); }

}  // namespace

BENCHMARK(BM_OverlandConstituentTransport)
    ->Apply(bench::thread_counts)
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StreamingCopy)->Apply(bench::thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

// Measured on the shared 15-core development machine under a load average of
// about 30 (so the parallel figures are low): 23.6 million cell-constituent
// updates per second on 1 thread, 34.0 million on all 15 threads (37.3 million
// on 4), and a streaming copy of 2.05 billion elements per second on all
// threads (1.33 billion on 1). Ratios: all threads over 1 thread 1.44; the
// transport over the copy on all threads 0.017 (one update per about 60
// elements copied). Each update reads and writes some twenty per-cell arrays
// over the two passes, so the step is bound by memory traffic, as the copy is.
