// Speed of the explicit channel routing: a binary tree of 1,023 trapezoid
// links of 100 nodes each, every link near its normal depth, routed over a
// number of channel intervals on one thread and on the default threads. It
// prints the routing sub-steps and node updates per second (links x nodes x
// sub-steps / s), and, for the same run, a streaming copy over arrays of the
// [node][link] size as the memory yardstick.
// Usage: channel_routing_bench [intervals] (default 10, 60 s each).
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "run/model_record.h"

namespace {

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point start) {
  return std::chrono::duration<double>(bench_clock::now() - start).count();
}

constexpr int levels = 10, links = (1 << levels) - 1, nodes = 100;
constexpr double dx = 100.0, slope = 0.001, b = 5.0, z = 2.0, n = 0.03, q_leaf = 2.0;

double normal_depth(double q) {
  double lo = 1e-6, hi = 50.0;
  for (int i = 0; i < 200; ++i) {
    const double y = 0.5 * (lo + hi);
    const double a = (b + z * y) * y, p = b + 2.0 * y * std::sqrt(1.0 + z * z);
    (a * std::pow(a / p, 2.0 / 3.0) * std::sqrt(slope) / n < q ? lo : hi) = y;
  }
  return 0.5 * (lo + hi);
}

// Heap position h (1 = outlet) to link number: the outlet is the last link.
int link_of(int h) { return links + 1 - h; }

struct record_release {
  void operator()(model_record* r) const {
    model_record_release(r);
    delete r;
  }
};

std::unique_ptr<model_record, record_release> make_tree() {
  std::unique_ptr<model_record, record_release> rec(new model_record());
  model_record* r = rec.get();
  r->chan_explic = 1;
  r->num_links = links;
  r->num_links_alloc = links + 1;
  r->maxnodes = nodes + 1;
  r->maxnodes_plus1 = nodes + 2;
  r->link_node_size = r->num_links_alloc * r->maxnodes_plus1;
  const int L = r->num_links_alloc, N = r->maxnodes_plus1;
  for (auto* a : {&r->ltype, &r->ldex, &r->nx, &r->nx1, &r->og_nx1, &r->dslink, &r->ndep})
    a->alloc(L);
  r->link_dx.alloc(L);
  r->inv_mannings_n.alloc(L);
  r->uslinks.alloc(L, 2);
  for (auto* a : {&r->bel, &r->yp, &r->stream_area, &r->stream_flow, &r->chan_depth, &r->conv,
                  &r->bottom, &r->sslope, &r->bankfull_dep, &r->qp_vol, &r->qp_vol_sed})
    a->alloc(N, L);
  r->first_order_chan_q = q_leaf;
  for (int h = 1; h <= links; ++h) {
    const int l = link_of(h);
    r->ltype[l] = 4;
    r->ldex[l] = l;
    r->nx[l] = r->nx1[l] = r->og_nx1[l] = nodes;
    r->link_dx[l] = dx;
    r->inv_mannings_n[l] = 1.0 / n;
    r->dslink[l] = h == 1 ? 0 : link_of(h / 2);
    if (2 * h <= links) {
      r->ndep[l] = 2;
      r->uslinks[l][1] = link_of(2 * h);
      r->uslinks[l][2] = link_of(2 * h + 1);
    }
    int level = 0;
    for (int k = h; k > 1; k /= 2) ++level;
    const double leaves = std::pow(2.0, levels - 1 - level);
    const double yn = normal_depth(q_leaf * leaves);
    const double base = level * nodes * dx * slope;  // bed at the link's last node
    for (int k = 1; k <= nodes; ++k) {
      r->bel[k][l] = base + (nodes - k) * dx * slope;
      r->yp[k][l] = r->bel[k][l] + yn;
      r->stream_flow[k][l] = q_leaf * leaves;
      r->bottom[k][l] = b;
      r->sslope[k][l] = z;
      r->bankfull_dep[k][l] = 10.0;
    }
  }
  r->max_courant_number = 0.04;
  return rec;
}

void route(int threads, int intervals) {
  omp_set_num_threads(threads);
  auto rec = make_tree();
  model_record* r = rec.get();
  init_channel_state(r);
  long long substeps = 0;
  const auto start = bench_clock::now();
  for (int i = 0; i < intervals; ++i) {
    if (ex_flow_route(r, 60.0, 0.04, 0.0) < 0) {
      std::fprintf(stderr, "routing stopped\n");
      std::exit(1);
    }
    substeps += r->routing_substeps;
  }
  const double s = seconds_since(start);
  const double updates = static_cast<double>(links) * nodes * substeps;
  std::fprintf(stderr,
               "routing, %2d thread(s): %lld sub-steps in %.3f s, %.3g node updates/s\n", threads,
               substeps, s, updates / s);

  // Streaming copy over two arrays of the [node][link] size, as many passes
  // as the routing made sub-steps.
  const std::size_t size = static_cast<std::size_t>(r->maxnodes_plus1 + 1) * (links + 2);
  std::vector<double> a(size, 1.0), c(size, 0.0);
  const auto copy_start = bench_clock::now();
  for (long long p = 0; p < substeps; ++p) {
    double* dst = c.data();
    const double* src = a.data();
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < static_cast<long long>(size); ++i) dst[i] = src[i] + 1e-300 * p;
  }
  const double cs = seconds_since(copy_start);
  std::fprintf(stderr,
               "streaming copy, %2d thread(s): %.3g elements/s (%.2f GB/s); routing / copy %.4f\n",
               threads, static_cast<double>(size) * substeps / cs,
               16.0 * size * substeps / cs / 1e9, (updates / s) / (size * substeps / cs));
}

}  // namespace

int main(int argc, char** argv) {
  const int intervals = argc > 1 ? std::atoi(argv[1]) : 10;
  const int all = omp_get_max_threads();
  route(1, intervals);
  route(all, intervals);
  return 0;
}
