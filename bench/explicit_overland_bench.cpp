// Speed of the explicit overland routing on a 2,000 x 2,000 grid with water
// on every cell, on one thread and on all threads, beside the rate of a plain
// streaming copy over arrays of the same size in the same run.
// Figures: items_per_second = cell updates (cells x sub-steps) per second for
// the routing, array elements copied per second for the copy;
// bytes_per_second of the copy counts what it reads and writes.
#include <omp.h>

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "base/base.h"
#include "run/model_record.h"
#include "surface/surface.h"

namespace {

constexpr int grid_side = 2000;

std::unique_ptr<model_record> make_plane() {
  auto rec = std::make_unique<model_record>();
  model_record* r = rec.get();
  const int n = grid_side * grid_side;
  bench::link_square_plane(r, grid_side);
  owning_array<double>* reals[] = {&r->cell_elevation, &r->ov_depth, &r->ov_roughness,
                                   &r->retention_depth, &r->ov_qx,    &r->ov_qy,
                                   &r->ov_depth_change, &r->slope_x,  &r->slope_y};
  for (owning_array<double>* p : reals) p->alloc(n);
  for (int row = 1; row <= grid_side; ++row) {
    for (int col = 1; col <= grid_side; ++col) {
      const int c = (row - 1) * grid_side + col;
      // A plane falling 1 % to the right and 0.5 % downward, lightly rippled.
      r->cell_elevation[c] = 0.1 * (grid_side - col) + 0.05 * (grid_side - row) +
                             0.002 * ((row * 7 + col * 13) % 5);
      r->ov_depth[c] = 0.05;
      r->ov_roughness[c] = 0.03;
    }
  }
  const double* z = r->cell_elevation;
  for (int c = 1; c <= n; ++c) {
    if (r->rightcon[c]) r->slope_x[c] = (z[c] - z[r->rightcon[c]]) / r->gridsize;
    if (r->belowcon[c]) r->slope_y[c] = (z[c] - z[r->belowcon[c]]) / r->gridsize;
  }
  r->outlet_cell = n;
  r->outslope = 0.01;
  r->overtype = 1;
  r->quiet = 1;
  return rec;
}

// One interval short enough for one sub-step: both face sweeps and the
// gather over every cell per call.
void BM_ExplicitSweeps(benchmark::State& state) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  std::unique_ptr<model_record> plane = make_plane();
  model_record* r = plane.get();
  const double dt = 1.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ov_route_explicit(r, dt));
    benchmark::ClobberMemory();
  }
  const double substeps = r->exp_calls_left > 0 ? dt / r->exp_reduced_substep : 1.0;
  state.SetItemsProcessed(
      static_cast<int64_t>(state.iterations() * substeps * r->num_active_cells));
  state.counters["threads"] = static_cast<double>(state.range(0));
  omp_set_num_threads(saved);
}

// Streaming copy of one double array of the grid's size into another.
void BM_StreamingCopy(benchmark::State& state) { bench::streaming_copy(state, grid_side * grid_side); }

}  // namespace

BENCHMARK(BM_ExplicitSweeps)->Apply(bench::thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamingCopy)->Apply(bench::thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
