// Depth changes of a block of cells in one pass of the single ADE sweeps
// (ade_routing.cpp), in one loop over vector lanes. The values are to the bit
// those of the cell-by-cell update (the same operations in the same order);
// this file is built with floating-point operations free to run in every
// lane and with no fused multiply-adds, neither of which changes a value.
#include <cmath>

#include "surface/sweep_update.h"

// On x86-64 with GCC the loop is built for the widest vectors the processor
// has (the choice made once, when the program loads).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define update_lanes __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define update_lanes
#endif

namespace {

template <bool fresh, bool opening, bool keep_k>
[[gnu::always_inline]] inline void update_block(const double* q, const int* prev, double* h,
                                                double* vol, int first, int last, double dt_s,
                                                double scale, double rate_scale,
                                                const opening_arrays* open, double* rate,
                                                double* outcome, double& fastest, double& worst) {
  const bool long_step = dt_s > 0.1;
  double most = 0.0, top = 0.0;
  double* start = opening ? open->start : nullptr;
  double* face_k = opening ? open->face_k : nullptr;
  const double* rough = opening ? open->rough : nullptr;
  const double g = opening ? open->g : 0.0;
#pragma omp simd reduction(max : most, top)
  for (int c = first; c <= last; ++c) {
    const int f = c - first;
    const double q_here = q[c];
    const double q_in = q[prev[c]];
    const double v = q_here * dt_s;
    vol[c] = fresh ? v : vol[c] + v;
    const double h0 = h[c];
    if (opening) {
      start[c] = h0;
      if (keep_k) face_k[c] = g / rough[c];
    }
    const double dh = (q_in - q_here) * scale;
    const double outflow = (q_here > 0.0 ? q_here : 0.0) + (q_in < 0.0 ? -q_in : 0.0);
    const double r = rate_scale * outflow / h0;
    const bool drains = (outflow > 0.0) & (h0 > 0.0);
    const double r_cell = drains ? r : 0.0;
    rate[f] = r_cell;
    most = r_cell > most ? r_cell : most;
    const double hn = h0 + dh;
    const bool halve = (std::fabs(dh) > 0.5 * h0) & (h0 > 0.01) & long_step;
    const double settle = hn < 0.0 ? 2.0 : (halve ? 1.0 : 0.0);
    const double o = opening && h0 < -1e-16 ? settle + 4.0 : settle;
    outcome[f] = o;
    top = o > top ? o : top;
    h[c] = hn;
  }
  fastest = most;
  worst = top;
}

template <bool fresh>
[[gnu::always_inline]] inline void update_cells(const double* q, const int* prev, double* h,
                                                double* vol, int first, int last, double dt_s,
                                                double scale, double rate_scale,
                                                const opening_arrays* open, double* rate,
                                                double* outcome, double& fastest, double& worst) {
  if (open == nullptr) {
    update_block<fresh, false, false>(q, prev, h, vol, first, last, dt_s, scale, rate_scale, open,
                                      rate, outcome, fastest, worst);
  } else if (open->face_k != nullptr) {
    update_block<fresh, true, true>(q, prev, h, vol, first, last, dt_s, scale, rate_scale, open,
                                    rate, outcome, fastest, worst);
  } else {
    update_block<fresh, true, false>(q, prev, h, vol, first, last, dt_s, scale, rate_scale, open,
                                     rate, outcome, fastest, worst);
  }
}

}  // namespace

update_lanes void sweep_update_block(const double* q, const int* prev, double* h, double* vol,
                                     int first, int last, double dt_s, double scale,
                                     double rate_scale, bool fresh, const opening_arrays* open,
                                     double* rate, double* outcome, double* fastest,
                                     double* worst) {
  double most = 0.0, top = 0.0;
  if (fresh) {
    update_cells<true>(q, prev, h, vol, first, last, dt_s, scale, rate_scale, open, rate, outcome,
                       most, top);
  } else {
    update_cells<false>(q, prev, h, vol, first, last, dt_s, scale, rate_scale, open, rate, outcome,
                        most, top);
  }
  *fastest = most;
  *worst = top;
}
