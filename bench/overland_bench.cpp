// Speed of the alternating-direction overland routing on a 2,000 x 2,000 grid
// with water on every cell, on one, four, eight and all threads, beside the
// rate of a plain streaming copy (BM_StreamingCopy: two arrays of the grid's
// size).
// Figures: items_per_second = cell updates (cells x passes) per second for the
// routing (mean), array elements copied per second for the copy;
// bytes_per_second of the copy counts what it reads and writes. The machine is
// shared, so each routing call is rated against a streaming copy over arrays
// larger than the caches timed on the same team right after it, and the
// figures are medians over the calls: updates_per_s the routing's rate,
// of_streaming its rate of cell updates over the copy's rate of elements,
// of_streaming_bytes the bytes the routing moves (bytes_per_update, see
// pass_bytes) over the bytes the copy moves, and over_one_thread the rate
// over the rate on one thread. BM_OverlandStep times the whole overland step
// around the same sweeps (the scans of the cells, the interval's mean face
// flows), in the same cell updates.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
  owning_array<double>* reals[] = {&r->cell_elevation, &r->ov_depth,      &r->ov_roughness,
                                   &r->retention_depth, &r->ov_qx,         &r->ov_qy,
                                   &r->ov_vol_x,        &r->ov_vol_y,      &r->ov_depth_change,
                                   &r->ov_depth_pred,   &r->ov_q_pred};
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
  r->outlet_cell = n;
  r->outslope = 0.01;
  r->overtype = 2;
  r->ov_sweep_order = 1;
  return rec;
}

// The plane, routed once so that the work arrays exist before any timing.
model_record* shared_plane() {
  static std::unique_ptr<model_record> plane = [] {
    std::unique_ptr<model_record> p = make_plane();
    ov_route_ade(p.get(), 1.0);
    return p;
  }();
  return plane.get();
}

// One thread, four and eight where there are more, and all of them.
void team_sizes(benchmark::internal::Benchmark* b) {
  const int all = omp_get_max_threads();
  for (int k : {1, 4, 8}) {
    if (k < all) b->Arg(k);
  }
  b->Arg(all);
}

// The yardstick of the sweeps, a streaming copy on the current team over
// arrays of four times the grid's cells, so that, like the dozen arrays of
// the sweeps, they stream from memory and not from the caches (two arrays of
// the grid's size fit in the caches of a large processor). The arrays are
// made and touched once; copy_seconds times one copy.
struct copy_arrays {
  std::vector<double> from, to;
};

double copy_seconds(int cells) {
  static copy_arrays c;
  const int n = 4 * cells;
  if (c.from.size() != static_cast<std::size_t>(n) + 1) {
    c.from.assign(static_cast<std::size_t>(n) + 1, 0.05);
    c.to.assign(static_cast<std::size_t>(n) + 1, 0.0);
  }
  double* src = c.from.data();
  double* dst = c.to.data();
  const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= n; ++i) dst[i] = src[i];
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  return v[mid];
}

// Bytes a copied element moves: read once, written once.
constexpr double copy_bytes = 2.0 * sizeof(double);

// Bytes per cell update that the sweeps of one interval of `substeps` equal
// sub-steps move to and from memory, each array touched once per cell and
// sub-step (the two passes of a sub-step go in one sweep, the second a few
// rows behind the first, in cache): the ground, depth, retention and face
// constant (4 x 8), the depth written (8) and both passes' face flows and
// face volumes (4 x 8); the opening sub-step takes the roughness for the face
// constant and also writes the start depths (8). The links between the cells
// are not counted: the sweeps read them only where a cell's neighbours do not
// lie the same step away as its row's (the plane's last column and row). An
// interval of one sub-step is all opening. A split interval's first sub-step
// looks for fast cells in two separate passes: the second reads the ground,
// depth, retention and face constant again (4 x 8), both write the faces'
// response rates (2 x 8), and the face constants are kept (8); the sub-steps
// after the first add to the face volumes (they read them, 2 x 8).
double pass_bytes(double substeps) {
  const double sweep = 4 * 8 + 8 + 4 * 8;
  double bytes = sweep + 8;
  if (substeps > 1.0) bytes += 4 * 8 + 2 * 8 + 8 + (substeps - 1.0) * (sweep + 2 * 8);
  return bytes / (2.0 * substeps);
}

// Sub-steps of the plane's last interval of dt: the interval is split into
// equal sub-steps no longer than the carried estimate.
double substeps_of(const model_record* r, double dt) {
  return r->ade_last_substep > 0.0 && r->ade_last_substep < dt ? std::ceil(dt / r->ade_last_substep)
                                                               : 1.0;
}

// The rate of the sweeps on one thread (median of its calls), the yardstick
// of the teams (the teams run after one thread).
double& one_thread_rate() {
  static double rate = 0.0;
  return rate;
}

// Plain ADE, one interval short enough to need one sub-step: two passes over
// every cell per call. The machine is shared, so each call is followed by a
// streaming copy on the same team (outside the benchmark's time), and the
// call is rated against that copy: the figures are the medians over the
// calls, so that a spell of the machine being busy moves neither side alone.
void BM_AdeSweeps(benchmark::State& state) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  model_record* r = shared_plane();
  const int cells = r->num_active_cells;
  copy_seconds(cells);  // made and touched before any timing
  const double dt = 1.0;
  std::vector<double> sweep_s, copy_s;
  for (auto _ : state) {
    const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ov_route_ade(r, dt));
    benchmark::ClobberMemory();
    sweep_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    r->ov_sweep_order = r->ov_sweep_order == 1 ? 2 : 1;
    state.PauseTiming();
    copy_s.push_back(copy_seconds(cells));
    state.ResumeTiming();
  }
  const double substeps = substeps_of(r, dt);
  const double per_call = 2.0 * substeps * cells;
  const double per_copy = 4.0 * cells;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * per_call));
  std::vector<double> rates, ratios;
  for (std::size_t k = 0; k < sweep_s.size(); ++k) {
    if (!(sweep_s[k] > 0.0) || !(copy_s[k] > 0.0)) continue;
    rates.push_back(per_call / sweep_s[k]);
    ratios.push_back(per_call / sweep_s[k] / (per_copy / copy_s[k]));
  }
  const double rate = median(rates);
  const double of_copy = median(ratios);
  const int team = static_cast<int>(state.range(0));
  if (team == 1) one_thread_rate() = rate;
  state.counters["threads"] = static_cast<double>(team);
  state.counters["substeps"] = substeps;
  // Cell updates per second, over array elements copied per second just
  // after, and the same for the bytes moved; and over the rate on one thread.
  const double per_update = pass_bytes(substeps);
  state.counters["updates_per_s"] = rate;
  state.counters["bytes_per_update"] = per_update;
  state.counters["of_streaming"] = of_copy;
  state.counters["of_streaming_bytes"] = of_copy * per_update / copy_bytes;
  if (one_thread_rate() > 0.0) state.counters["over_one_thread"] = rate / one_thread_rate();
  omp_set_num_threads(saved);
}

// The whole overland step around the routing on the same plane, one interval
// of 1 s a call, after the rain (both scans of the routed cells): what the
// step adds to the sweeps. items_per_second counts cell updates as above, so
// that the rate compares with BM_AdeSweeps'; over_one_thread as there.
void BM_OverlandStep(benchmark::State& state) {
  const int saved = omp_get_max_threads();
  const int team = static_cast<int>(state.range(0));
  omp_set_num_threads(team);
  model_record* r = shared_plane();
  const int cells = r->num_active_cells;
  const double dt = 1.0;  // s
  r->timestep_seconds = dt;
  r->timestep_days = dt / 86400.0;
  r->time_tolerance = 1e-3 / 86400.0;
  r->chan_explic = 0;
  r->rain_on_flag = 0;
  r->long_term = 0;
  r->run_flag = 1;
  if (!(r->julian_time > 0.0)) r->julian_time = 2450000.5;
  // The interval comes from the clock's days, so it is 1 s only to round-off
  // and may take a sub-step more than the sweeps' bench: each call counts
  // the sub-steps it took.
  std::vector<double> rates;
  double updates = 0.0, substeps = 0.0;
  for (auto _ : state) {
    r->overland_last_time = r->julian_time;
    r->julian_time += r->timestep_days;
    r->overland_next_time = r->julian_time;
    const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    overland_flow_step(r);
    benchmark::ClobberMemory();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double per_call = 2.0 * r->ade_substeps_taken * cells;
    updates += per_call;
    substeps += r->ade_substeps_taken;
    if (t > 0.0) rates.push_back(per_call / t);
  }
  state.SetItemsProcessed(static_cast<int64_t>(updates));
  if (state.iterations() > 0) substeps /= static_cast<double>(state.iterations());
  state.counters["substeps"] = substeps;
  static double one = 0.0;
  const double rate = median(rates);
  if (team == 1) one = rate;
  state.counters["threads"] = static_cast<double>(team);
  state.counters["updates_per_s"] = rate;
  if (one > 0.0) state.counters["over_one_thread"] = rate / one;
  omp_set_num_threads(saved);
}

// Streaming copy of one double array of the grid's size into another.
void BM_StreamingCopy(benchmark::State& state) { bench::streaming_copy(state, grid_side * grid_side); }

}  // namespace

BENCHMARK(BM_AdeSweeps)->Apply(team_sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlandStep)->Apply(team_sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamingCopy)->Apply(team_sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worker threads wait as they do in the program; each benchmark keeps
// the team it names (the program may run its steps on one thread instead
// while that is faster).
int main(int argc, char** argv) {
  ensure_passive_wait_policy(argv);
  process_info.team_by_timing = false;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
