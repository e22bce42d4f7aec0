// Speed of the storm-drain network solver: 500 superjunctions joined by 500
// superlinks of 20 circular pipes each (10,000 computational pipes), a chain
// from the top junction down to a boundary outfall with one parallel branch,
// every junction fed, solved for a number of calls on one thread and on the
// default threads. It prints node updates per second ((pipes + nodes) x
// calls / s), the junction LU's share of the time and its rate of (2/3) n^3
// floating-point operations (n^3 / 3 multiply-adds) against a plain
// dot-product loop over an n x n matrix, and a
// streaming copy over the solver state's size as the memory yardstick.
// Usage: superlink_bench [calls] (default 200, 5 s each).
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "channel/channel.h"
#include "channel/superlink_fields.h"

namespace {

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point start) {
  return std::chrono::duration<double>(bench_clock::now() - start).count();
}

constexpr int junctions = 500, superlinks = 500, pipes = 20;
constexpr double length = 50.0, slope = 0.004, diameter = 0.9, roughness = 0.013;

std::unique_ptr<superlink_fields> make_network() {
  auto net = std::make_unique<superlink_fields>();
  superlink_fields& s = *net;
  s.n_sjunc = junctions;
  s.num_superlinks = superlinks;
  s.superlink_dim = std::max(junctions, pipes) + 2;
  const int rows = s.superlink_dim + 2;
  for (owning_array<double>* a : {&s.sjunc_ground_elev, &s.sjunc_invert, &s.sjunc_area, &s.sjunc_head,
                                  &s.superlink_junc_q})
    a->alloc(junctions);
  s.bound.alloc(junctions);
  for (owning_array<int>* a : {&s.us_sjunc, &s.ds_sjunc, &s.nnodes, &s.superlink_cnodes}) a->alloc(superlinks);
  for (owning_array2d<double>* a : {&s.slink_node_Zinv, &s.node_ground_elev, &s.As, &s.slink_node_depth, &s.Q_node,
                                    &s.diameter, &s.width, &s.S0, &s.M_n, &s.dx, &s.dxc})
    a->alloc(rows, superlinks);
  s.sec_type.alloc(rows, superlinks);
  s.otc_pipe.alloc(rows, superlinks);
  const double drop = slope * length * pipes;
  for (int j = 1; j <= junctions; ++j) {
    s.sjunc_invert[j] = 5000.0 - drop * (j - 1);
    s.sjunc_ground_elev[j] = s.sjunc_invert[j] + 3.0;
    s.sjunc_area[j] = 2.0;
  }
  s.bound[junctions] = 1;
  for (int l = 1; l <= superlinks; ++l) {
    // superlink l runs from junction l to l + 1; the last one is a parallel
    // branch from the middle junction to the next.
    const int up = l < superlinks ? l : junctions / 2;
    s.us_sjunc[l] = up;
    s.ds_sjunc[l] = up + 1;
    s.nnodes[l] = s.superlink_cnodes[l] = pipes;
    for (int k = 1; k <= pipes + 1; ++k) {
      s.slink_node_Zinv[k][l] = s.sjunc_invert[up] - slope * length * (k - 1);
      s.node_ground_elev[k][l] = s.slink_node_Zinv[k][l] + 3.0;
      s.As[k][l] = 1.0;
    }
    for (int k = 1; k <= pipes; ++k) {
      s.sec_type[k][l] = 1;
      s.diameter[k][l] = diameter;
      s.S0[k][l] = slope;
      s.M_n[k][l] = roughness;
      s.dx[k][l] = s.dxc[k][l] = length;
    }
  }
  return net;
}

// A plain dot-product loop over n x n multiply-adds, repeated; operations/s
// (a multiply-add counts two).
double dot_rate(int n, int repeats) {
  std::vector<double> a(static_cast<std::size_t>(n) * n, 1.000001), x(static_cast<std::size_t>(n), 0.999999);
  double sink = 0.0;
  const auto start = bench_clock::now();
  for (int r = 0; r < repeats; ++r)
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      const double* row = a.data() + static_cast<std::size_t>(i) * n;
      for (int j = 0; j < n; ++j) sum += row[j] * x[j];
      sink += sum;
    }
  const double s = seconds_since(start);
  if (sink == 42.0) std::fprintf(stderr, " ");
  return 2.0 * n * n * repeats / s;
}

size_t state_bytes(const superlink_solver_state& v) {
  size_t d = 0;
  for (const std::vector<double>* p :
       {&v.loss_share, &v.Q, &v.A, &v.wet_per, &v.top_width, &v.hyd_R, &v.l_veloc, &v.n_veloc, &v.a, &v.b, &v.c,
        &v.P, &v.Dn, &v.E, &v.T, &v.U, &v.V, &v.W, &v.O, &v.X, &v.Y, &v.Z, &v.F, &v.B, &v.h_start, &v.vol_start,
        &v.sec_width})
    d += p->size();
  return d * sizeof(double);
}

void solve(int threads, int calls) {
  omp_set_num_threads(threads);
  auto net = make_network();
  superlink_fields& s = *net;
  if (superlink_hydraulics(s, 0, 5.0) != 0) std::exit(1);
  s.slv.lu_seconds = 0.0;
  s.slv.passes = 0;
  for (int j = 1; j < junctions; ++j) s.superlink_junc_q[j] = 0.002;
  const auto start = bench_clock::now();
  for (int c = 0; c < calls; ++c)
    if (superlink_hydraulics(s, 0, 5.0) != 0) {
      std::fprintf(stderr, "solver stopped\n");
      std::exit(1);
    }
  const double t = seconds_since(start);
  const double updates = static_cast<double>(superlinks) * (2 * pipes + 1) * calls;
  const double n = junctions;
  const double lu_rate = (2.0 / 3.0) * n * n * n * static_cast<double>(s.slv.passes) / s.slv.lu_seconds;
  const double dot = dot_rate(junctions, 2000);
  std::fprintf(stderr,
               "solver, %2d thread(s): %d calls (%.2f passes each) in %.3f s, %.3g node updates/s; junction LU "
               "%.1f %% of it, "
               "%.3g operations/s = %.2f x a plain dot-product loop (%.3g /s)\n",
               threads, calls, static_cast<double>(s.slv.passes) / calls, t, updates / t,
               100.0 * s.slv.lu_seconds / t, lu_rate, lu_rate / dot, dot);
  const size_t bytes = state_bytes(s.slv);
  const size_t count = bytes / sizeof(double);
  std::vector<double> a(count, 1.0), b(count, 0.0);
  const auto copy_start = bench_clock::now();
  for (int p = 0; p < calls; ++p) {
    double* dst = b.data();
    const double* src = a.data();
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < static_cast<long long>(count); ++i) dst[i] = src[i] + 1e-300 * p;
  }
  const double cs = seconds_since(copy_start);
  std::fprintf(stderr, "streaming copy of the solver state (%.1f MB), %2d thread(s): %.2f GB/s; one call %.3g s "
               "against one copy %.3g s (ratio %.1f)\n",
               bytes / 1e6, threads, 2.0 * bytes * calls / cs / 1e9, t / calls, cs / calls, (t / calls) / (cs / calls));
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
  const int all = omp_get_max_threads();
  solve(1, calls);
  solve(all, calls);
  return 0;
}
