// Speed of the hourly snow melt step on 250,000 cells with the symmetric
// triangle lag (routing method 2) and every cell's lag row in use, beside the
// rate of a plain streaming copy of the same lag rows (1,003 doubles per cell).
// Figures: items_per_second = cells per second for the melt step and cells
// per second for the copy (one whole lag row per cell); bytes_per_second of the
// copy counts what it reads and writes.
#include <omp.h>

#include <cmath>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "base/base.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

constexpr int cells = 250000;

std::unique_ptr<model_record> make_snowfield() {
  auto rec = std::make_unique<model_record>();
  model_record* r = rec.get();
  r->num_active_cells = cells;
  r->gridsize = 30.0;
  r->long_term = 1;
  r->varns_waves = 2;
  r->nwsrfs_snow = 1;
  r->swe.alloc(cells);
  r->scf.alloc(cells);
  r->scf.fill(1.0);
  r->ov_depth.alloc(cells);
  r->rain_rate.alloc(cells);
  r->Melt_Vol.alloc(cells, r->melt_vol_slots + 2);
  r->sn_stat.alloc(cells, 22);
  for (int i = 1; i <= cells; ++i) {
    r->swe[i] = 1e3;  // a deep pack that lasts through every pass
    for (int s = 0; s <= 1000; ++s) r->Melt_Vol[i][s] = 1e-9;
  }
  r->julian_time = to_julian_date(2004, 4, 10, 12, 0, 0.0);
  r->hmet_air_temperature = 5.0;
  r->hmet_wind_speed = 2.0;
  r->hmet_pressure = 990.0;
  r->hmet_relative_humidity = 70.0;
  r->hmet_step_seconds = 3600.0;
  r->snow_melt_from_weather = 1;
  r->super_quiet = 1;
  read_nwsrfs_elev_snow(r);
  return rec;
}

void BM_HourlyMeltStep(benchmark::State& state) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  set_output_dir("/tmp");
  auto rec = make_snowfield();
  model_record* r = rec.get();
  for (auto _ : state) {
    r->julian_time += 1.0 / 24.0;
    benchmark::DoNotOptimize(snow_melt_step(r));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells));
  state.counters["threads"] = static_cast<double>(state.range(0));
  omp_set_num_threads(saved);
}

// Streaming copy of every cell's lag row into a second set of rows.
void BM_LagRowCopy(benchmark::State& state) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  const int row = 1003;
  owning_array2d<double> a, b;
  a.alloc(cells, row - 1);
  b.alloc(cells, row - 1);
  for (int i = 1; i <= cells; ++i)
    for (int s = 0; s < row; ++s) a[i][s] = 1e-9;
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= cells; ++i) {
      const double* src = a[i];
      double* dst = b[i];
      for (int s = 0; s < row; ++s) dst[s] = src[s];
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(cells) * row * 2 *
                          static_cast<int64_t>(sizeof(double)));
  state.counters["threads"] = static_cast<double>(state.range(0));
  omp_set_num_threads(saved);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  b->Arg(1);
  if (omp_get_max_threads() > 4) b->Arg(4);
}

}  // namespace

BENCHMARK(BM_HourlyMeltStep)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LagRowCopy)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
