// Speed of the Richards column solver: 10,000 columns of 40 nodes advanced
// through one 60 s infiltration interval under 1 mm/h of rain, beside bare
// tridiagonal solves of the same size (39 unknowns, the solved nodes of one
// column). Figures: items_per_second = columns advanced per second for the
// solver, tridiagonal systems solved per second for the bare solves; their
// ratio tells how much of a column's time goes beyond its linear solve. Both run on
// one thread and are timed in CPU time, which a busy machine disturbs least.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/base.h"
#include "run/model_record.h"
#include "surface/richards.h"
#include "surface/surface.h"

namespace {

constexpr int columns = 10000;
constexpr int nodes = 40;  // 13 + 13 + 13 nodes of 2 cm and the bottom node

std::unique_ptr<model_record> make_columns() {
  auto rec = std::make_unique<model_record>();
  model_record* r = rec.get();
  r->num_active_cells = columns;
  r->gridsize = 10.0;
  r->timestep_seconds = 60.0;
  r->inf_richards = 1;
  r->richards_c_option = 1;
  r->richards_k_option = 2;
  r->richards_upper_option = 2;
  r->richards_iter_max = 1;
  r->richards_weight = 1.0;
  r->richards_dtheta_max = 0.0025;
  r->soil_moist_depth = 30.0;
  for (owning_array<double>* p : {&r->ov_depth, &r->fav, &r->infil_depth, &r->recharge,
                                  &r->recharge_cum, &r->rain_rate, &r->surface_soil_moisture})
    p->alloc(columns);
  for (owning_array<int>* p :
       {&r->soiltype, &r->numcells, &r->numtot, &r->bound_type, &r->yes_exfil})
    p->alloc(columns);
  for (owning_array<int>* p : {&r->num1, &r->num2, &r->num3}) p->alloc(soil_type_capacity - 1);
  for (int i = 1; i <= columns; ++i) {
    r->soiltype[i] = 1;
    r->bound_type[i] = 1;
  }
  const std::string path = "/tmp/torva_richards_bench_soils.txt";
  {
    std::ofstream out(path);
    out << "1\n0\n1\n";
    for (int l = 0; l < 3; ++l) out << "1.0 0.40 0.05 0.25 0.10 0.20 26 0.5 20 2\n";
  }
  file_handle f;
  if (!file_open("r", f, path)) return nullptr;
  r->richards_max_nodes = read_richards_soil_params(f, 1, 0, r);
  file_close(f);
  std::remove(path.c_str());
  if (r->richards_max_nodes < 0 || r->numcells[1] != nodes) return nullptr;
  build_richards_columns(r);
  return rec;
}

void BM_RichardsColumns(benchmark::State& state) {
  std::unique_ptr<model_record> rec = make_columns();
  if (!rec) {
    state.SkipWithError("columns could not be built");
    return;
  }
  model_record* r = rec.get();
  const double dt = 60.0;
  for (auto _ : state) {
    for (int i = 1; i <= columns; ++i) r->ov_depth[i] += 0.001 * dt / 3600.0;
    benchmark::DoNotOptimize(richards_infiltration(r, dt, 0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(columns));
}

void BM_TridiagSolve(benchmark::State& state) {
  const int n = nodes - 1;
  std::vector<double> lower(n + 1), diag(n + 1), upper(n + 1), rhs(n + 1);
  for (auto _ : state) {
    for (int k = 1; k <= n; ++k) {
      lower[k] = -1.0;
      upper[k] = -1.0;
      diag[k] = 2.5;
      rhs[k] = 1.0;
    }
    benchmark::DoNotOptimize(tridiag_solve(diag.data(), n, upper.data(), lower.data(), rhs.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_RichardsColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TridiagSolve);

BENCHMARK_MAIN();
