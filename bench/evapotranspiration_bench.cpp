// Speed of the hourly evapotranspiration: evapo_trans over 1,000,000 sloped
// cells (Penman-Monteith, a summer noon) on one thread and on all threads,
// beside a plain loop that evaluates the saturation vapour pressure once per
// cell. Figures (standard output): cells per second of each, the thread
// speed-up and the ratio of one-thread evapotranspiration to the plain loop.
// Wall-clock time, best of five calls after a first call that starts the
// ground temperatures.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "base/base.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

constexpr int cells = 1000000;

using bench_clock = std::chrono::steady_clock;

std::unique_ptr<model_record> make_cells() {
  auto rec = std::make_unique<model_record>();
  model_record* r = rec.get();
  r->num_active_cells = cells;
  r->long_term = 1;
  r->et_calc_penman = 1;
  for (owning_array<double>* a : {&r->albedo, &r->ground_temp, &r->pet_rate, &r->et_demand,
                                  &r->slope_x, &r->slope_y, &r->swe, &r->vheight, &r->tcoeff,
                                  &r->canopy, &r->ov_depth})
    a->alloc(cells);
  for (int i = 1; i <= cells; ++i) {
    r->albedo[i] = 0.2;
    r->vheight[i] = 0.1 + 0.001 * (i % 500);
    r->canopy[i] = 50.0;
    r->slope_x[i] = 0.01 * (i % 11) - 0.05;
    r->slope_y[i] = 0.01 * (i % 7) - 0.03;
  }
  r->latitude = 40.0;
  r->start_year = 2003;
  r->start_month = 6;
  r->start_day = 21;
  r->start_hour = 12;
  r->hmet_air_temperature = 24.0;
  r->hmet_pressure = 1000.0;
  r->hmet_relative_humidity = 50.0;
  r->hmet_cloud_cover = 3.0;
  r->hmet_wind_speed = 2.5;
  r->hmet_global_radiation = 150.0;
  return rec;
}

double best_seconds(void (*f)(model_record*), model_record* r) {
  double best = 1e30;
  for (int k = 0; k < 5; ++k) {
    const auto start = bench_clock::now();
    f(r);
    best = std::min(best, std::chrono::duration<double>(bench_clock::now() - start).count());
  }
  return best;
}

void run_et(model_record* r) { evapo_trans(r); }

void run_es(model_record* r) {
  double* out = r->pet_rate;
  const double* t = r->vheight;
  for (int i = 1; i <= cells; ++i) out[i] = et_saturation_pressure(20.0 + t[i]);
}

}  // namespace

int main() {
  auto rec = make_cells();
  model_record* r = rec.get();
  const int threads = omp_get_max_threads();
  evapo_trans(r);
  omp_set_num_threads(1);
  const double one = best_seconds(run_et, r);
  omp_set_num_threads(threads);
  const double all = best_seconds(run_et, r);
  const double es = best_seconds(run_es, r);
  std::printf("evapo_trans, 1 thread:    %.3e cells/s\n", cells / one);
  std::printf("evapo_trans, %d threads: %.3e cells/s (speed-up %.2f)\n", threads, cells / all,
              one / all);
  std::printf("es() loop, 1 thread:      %.3e cells/s (evapo_trans costs %.1f es() calls)\n",
              cells / es, one / es);
  return 0;
}
