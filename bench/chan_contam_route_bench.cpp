// Speed of the channel water-quality routing: three constituents routed
// through a tree of 100 links of 100 nodes at steady flow, one channel
// interval after another, on one thread. It prints the node-constituent
// updates per second (links x nodes x constituents x sub-steps / s) and, in
// the same run, a streaming copy over arrays of the same size as the memory
// yardstick, with the ratio of the two.
// Usage: chan_contam_route_bench [intervals] (default 200, 20 s each).
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "run/model_record.h"
#include "transport/transport.h"

namespace {

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point start) {
  return std::chrono::duration<double>(bench_clock::now() - start).count();
}

constexpr int links = 100, nodes = 100, constituents = 3;
constexpr double dx = 100.0, dt = 20.0, q_leaf = 0.5;

struct record_release {
  void operator()(model_record* r) const {
    model_record_release(r);
    delete r;
  }
};

// Heap position h (1 = outlet) to link number: the outlet is the last link.
int link_of(int h) { return links + 1 - h; }

std::unique_ptr<model_record, record_release> make_tree() {
  std::unique_ptr<model_record, record_release> rec(new model_record());
  model_record* r = rec.get();
  r->num_links = links;
  r->num_links_alloc = links + 1;
  r->maxnodes = nodes;
  r->maxnodes_plus1 = nodes + 1;
  r->link_node_size = r->num_links_alloc * r->maxnodes_plus1;
  const int L = r->num_links_alloc, N = r->maxnodes_plus1;
  for (auto* a : {&r->ltype, &r->nx, &r->nx1, &r->og_nx1, &r->dslink, &r->ndep}) a->alloc(L);
  r->link_dx.alloc(L);
  r->uslinks.alloc(L, 2);
  for (auto* a : {&r->stream_area, &r->area_old, &r->qp_vol}) a->alloc(N, L);
  std::vector<double> leaves(links + 2, 0.0);
  for (int h = links; h >= 1; --h) {
    if (2 * h > links) leaves[h] = 1.0;
    else leaves[h] = leaves[2 * h] + (2 * h + 1 <= links ? leaves[2 * h + 1] : 0.0);
  }
  for (int h = 1; h <= links; ++h) {
    const int l = link_of(h);
    r->ltype[l] = 4;
    r->nx[l] = r->nx1[l] = r->og_nx1[l] = nodes;
    r->link_dx[l] = dx;
    r->dslink[l] = h == 1 ? 0 : link_of(h / 2);
    for (int c = 2 * h; c <= 2 * h + 1 && c <= links; ++c) r->uslinks[l][++r->ndep[l]] = link_of(c);
    const double q = q_leaf * leaves[h];
    for (int k = 1; k <= nodes; ++k) {
      r->stream_area[k][l] = r->area_old[k][l] = q / 0.5;  // 0.5 m/s
      r->qp_vol[k][l] = q * dt;
    }
  }
  chan_route_arrays(r);
  return rec;
}

}  // namespace

int main(int argc, char** argv) {
  const int intervals = argc > 1 ? std::atoi(argv[1]) : 200;
  omp_set_num_threads(1);
  auto rec = make_tree();
  model_record* r = rec.get();
  const int size = r->link_node_size + 1;
  // Per-constituent tables, filled with a different front each.
  std::vector<std::vector<double>> conc(constituents, std::vector<double>(size, 0.0)),
      mass(constituents, std::vector<double>(size, 0.0));
  for (int c = 0; c < constituents; ++c)
    for (int l = 1; l <= links; ++l)
      for (int j = 1; j <= nodes; ++j) {
        const int k = l * r->maxnodes_plus1 + j;
        conc[c][k] = (l + j + c) % 7 == 0 ? 1.0 : 0.0;
        mass[c][k] = conc[c][k] * r->stream_area[j][l] * dx;
      }
  for (int k = 0; k < size; ++k) r->cw_disp[k] = 5.0;
  long long substeps = 0, passes = 0;
  const auto start = bench_clock::now();
  for (int i = 0; i < intervals; ++i)
    for (int c = 0; c < constituents; ++c) {
      std::copy(conc[c].begin(), conc[c].end(), r->cw_conc.data());
      std::copy(mass[c].begin(), mass[c].end(), r->cw_mass.data());
      if (chan_contam_route(r, c + 1, dt) != 0) {
        std::fprintf(stderr, "routing stopped\n");
        return 1;
      }
      std::copy(r->cw_conc.data(), r->cw_conc.data() + size, conc[c].begin());
      std::copy(r->cw_mass.data(), r->cw_mass.data() + size, mass[c].begin());
      substeps += r->route_substeps;
      passes += r->route_corrector_passes;
    }
  const double s = seconds_since(start);
  const double updates = static_cast<double>(links) * nodes * substeps;
  std::printf("water-quality routing, 1 thread: %lld constituent sub-steps (%.1f corrector passes each) "
              "in %.3f s, %.3g node-constituent updates/s\n",
              substeps, static_cast<double>(passes) / static_cast<double>(substeps), s, updates / s);

  // Streaming copy over two arrays of the flat node size, as many passes as
  // the routing made constituent sub-steps.
  std::vector<double> a(static_cast<std::size_t>(size), 1.0), b(static_cast<std::size_t>(size), 0.0);
  const auto copy_start = bench_clock::now();
  for (long long p = 0; p < substeps; ++p) {
    double* dst = b.data();
    const double* src = a.data();
    for (int k = 0; k < size; ++k) dst[k] = src[k] + 1e-300 * static_cast<double>(p);
  }
  const double cs = seconds_since(copy_start);
  const double copy_rate = static_cast<double>(size) * static_cast<double>(substeps) / cs;
  std::printf("streaming copy, 1 thread: %.3g elements/s (%.2f GB/s); routing / copy %.4f\n", copy_rate,
              16.0 * copy_rate / 1e9, (updates / s) / copy_rate);
  return b[static_cast<std::size_t>(size) - 1] > 0.0 ? 0 : 1;
}
