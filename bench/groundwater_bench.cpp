// Speed of the saturated groundwater solver on a 1,000 x 1,000 aquifer (K ten
// times larger in the eastern half, the western edge held, 20 pumping wells),
// ten one-hour intervals per iteration, on one thread and on all threads,
// beside a plain streaming copy over arrays of the same size.
// Figures: items_per_second = cell sweeps (cells x line sweeps) per second for
// the solver, array elements copied per second for the copy.
#include <omp.h>

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"

namespace {

constexpr int side = 1000;

std::unique_ptr<model_record> make_aquifer() {
  auto rec = std::make_unique<model_record>();
  model_record* r = rec.get();
  const int n = side * side;
  r->rows = r->cols = side;
  r->num_active_cells = n;
  r->gridsize = 10.0;
  r->gw_simulation = 1;
  r->gw_relax_coeff = 1.0;
  r->gw_lsor_con = 1e-5;
  r->gw_lsor_dir = 1;
  r->gw_sweep_order = 1;
  r->mask.alloc(side + 1, side + 1);
  for (owning_array<int>* p : {&r->abovecon, &r->belowcon, &r->leftcon, &r->rightcon,
                               &r->gwbound})
    p->alloc(n);
  for (owning_array<double>* p :
       {&r->water_table_elev, &r->aquifer_bottom_elev, &r->gw_kx, &r->gw_ky, &r->gw_dx,
        &r->gw_dy, &r->gw_storage, &r->gw_static_flux, &r->recharge, &r->gw_unsat_exchange,
        &r->gw_pumping, &r->gw_bound_flux})
    p->alloc(n);
  for (int row = 1; row <= side; ++row)
    for (int col = 1; col <= side; ++col) r->mask[row][col] = (row - 1) * side + col;
  for (int row = 1; row <= side; ++row)
    for (int col = 1; col <= side; ++col) {
      const int i = r->mask[row][col];
      r->abovecon[i] = r->mask[row - 1][col];
      r->belowcon[i] = r->mask[row + 1][col];
      r->leftcon[i] = r->mask[row][col - 1];
      r->rightcon[i] = r->mask[row][col + 1];
      r->gwbound[i] = col == 1 ? 2 : 1;
      r->water_table_elev[i] = 30.0;
      const double k = (col > side / 2 ? 10.0 : 1.0) * 1e-4;
      r->gw_kx[i] = r->gw_ky[i] = k;
      r->gw_dx[i] = r->gw_dy[i] = 10.0;
      r->gw_storage[i] = 0.2;
    }
  free_active_wells();
  for (int w = 0; w < 20; ++w) {
    well_table_entry e;
    e.id = w + 1;
    e.value = 0.005;
    well_table.insert(well_table.begin(), e);
    const int row = 50 + (w / 5) * 225, col = 100 + (w % 5) * 200;
    add_active_well(w + 1, r->mask[row][col], row, col);
  }
  free_well_table();
  r->wells_active = 1;
  return rec;
}

model_record* shared_aquifer() {
  static std::unique_ptr<model_record> aquifer = make_aquifer();
  return aquifer.get();
}

void BM_GroundwaterIntervals(benchmark::State& state) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  model_record* r = shared_aquifer();
  const long long sweeps_before = r->gw_lsor_sweeps;
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) benchmark::DoNotOptimize(solve_groundwater_flow(r, 3600.0));
    benchmark::ClobberMemory();
  }
  const long long sweeps = r->gw_lsor_sweeps - sweeps_before;
  state.SetItemsProcessed(static_cast<int64_t>(sweeps) * r->num_active_cells);
  state.counters["sweeps_per_interval"] =
      static_cast<double>(sweeps) / (10.0 * static_cast<double>(state.iterations()));
  state.counters["threads"] = static_cast<double>(state.range(0));
  omp_set_num_threads(saved);
}

void BM_StreamingCopy(benchmark::State& state) { bench::streaming_copy(state, side * side); }

}  // namespace

BENCHMARK(BM_GroundwaterIntervals)
    ->Apply(bench::thread_counts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_StreamingCopy)->Apply(bench::thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
