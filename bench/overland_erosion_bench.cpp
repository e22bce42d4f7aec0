// Speed of the overland erosion pass (detachment, transfers, settling and the
// checks) on a 2,000 x 2,000 grid with three size classes and water on every
// cell, on one thread (the passes are sequential), beside the rate of a plain
// streaming copy over arrays of the same size in the same run.
// Figures: items_per_second = cell updates (cells per call) per second for the
// erosion pass, array elements copied per second for the copy.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support.h"
#include "base/base.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

constexpr int grid_side = 2000;
constexpr int classes = 3;

std::unique_ptr<model_record> make_plane() {
  auto rec = std::make_unique<model_record>();
  model_record* r = rec.get();
  const int n = grid_side * grid_side;
  bench::link_square_plane(r, grid_side);
  owning_array<double>* reals[] = {&r->cell_elevation, &r->ov_depth, &r->ov_qx, &r->ov_qy,
                                   &r->rain_rate};
  for (owning_array<double>* p : reals) p->alloc(n);
  for (int row = 1; row <= grid_side; ++row) {
    for (int col = 1; col <= grid_side; ++col) {
      const int c = (row - 1) * grid_side + col;
      r->cell_elevation[c] = 0.1 * (grid_side - col) + 0.05 * (grid_side - row);
      r->ov_depth[c] = 0.01 + 0.001 * ((row * 7 + col * 13) % 5);
      r->ov_qx[c] = r->rightcon[c] > 0 ? 0.004 : 0.0;
      r->ov_qy[c] = r->belowcon[c] > 0 ? 0.002 : 0.0;
      r->rain_rate[c] = 25.0;
    }
  }
  r->outlet_cell = n;
  r->outslope = 0.01;
  r->outlet_q = 0.5;

  const double diam[classes] = {0.5, 0.05, 0.005};
  const double parent[classes] = {0.3, 0.4, 0.3};
  r->sed_options.soil_erosion_flag = 1;
  r->sed_options.num_sed = classes;
  r->sediment_mode = 1;
  r->transport_formula = 3;
  r->sand_size = 0.1;
  r->kinematic_viscosity = water_kinematic_viscosity(20.0);
  r->ov_sed = std::make_unique<sed_data>();
  sed_data& s = *r->ov_sed;
  s.sed_sg.alloc(classes);
  s.sed_diam.alloc(classes);
  for (owning_array<double>* p : {&s.cap_x, &s.cap_y, &s.rain_detach_coef, &s.flow_detach_coef,
                                  &s.flow_detach_exp, &s.crit_shear_stress, &s.transport_coef})
    p->alloc(n);
  s.vol_sed.alloc(n + 1, classes + 1, 5, "vol_sed");
  s.sed_fract.alloc(n + 1, classes + 1, 5, "sed_fract");
  s.tot_sed.alloc(classes + 1, 5);
  s.sed_class.alloc(classes);
  r->sand.alloc(classes);
  r->ov_sed_vol_deposited.alloc(n + 1, classes + 1);
  r->ov_sed_vol_eroded.alloc(n + 1, classes + 1);
  r->channel_cells.alloc(n);
  r->settling_vel.alloc(classes);
  r->sed_settle_frac.alloc(classes);
  for (int k = 1; k <= classes; ++k) {
    s.sed_sg[k] = 2.65;
    s.sed_diam[k] = diam[k - 1];
    r->settling_vel[k] = particle_fall_velocity(diam[k - 1], 2.65, r->kinematic_viscosity);
  }
  for (int i = 1; i <= n; ++i) {
    s.transport_coef[i] = 1.0;
    for (int k = 1; k <= classes; ++k) s.sed_fract[i][k][1] = parent[k - 1];
  }
  classify_sediments(r);
  return rec;
}

// One erosion pass of a 10 s overland step per iteration, on one thread.
void BM_ErosionPass(benchmark::State& state) {
  auto rec = make_plane();
  model_record* r = rec.get();
  for (auto _ : state) {
    ov_sed_transport(r, 10.0);
    benchmark::ClobberMemory();
  }
  if (status.fatal) state.SkipWithError("the erosion pass stopped");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r->num_active_cells));
  state.counters["threads"] = 1.0;
}

// Streaming copy of one double array of the grid's size into another.
void BM_StreamingCopy(benchmark::State& state) { bench::streaming_copy(state, grid_side * grid_side); }

}  // namespace

BENCHMARK(BM_ErosionPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamingCopy)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
