// Depth changes of a block of cells in one pass of the single ADE sweeps
// (ade_routing.cpp), in one loop over vector lanes. The values are to the bit
// those of the cell-by-cell update (the same operations in the same order);
// this file is built with floating-point operations free to run in every
// lane and with no fused multiply-adds, neither of which changes a value.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "surface/sweep_update.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// On x86-64 with GCC the loop is built for the widest vectors the processor
// has (the choice made once, when the program loads).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define update_lanes __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define update_lanes
#endif

namespace {

// dst[0..count-1] = src[0..count-1] by stores that go to memory without
// bringing dst's lines into the caches first (plain stores elsewhere than
// on x86-64).
inline void stream_out(double* dst, const double* src, int count) {
#if defined(__x86_64__)
  int f = 0;
  const auto one = [](double* d, double x) {
    long long bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long*>(d), bits);
  };
  if (count > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 15u) != 0) {
    one(dst, src[0]);
    f = 1;
  }
  for (; f + 1 < count; f += 2) _mm_stream_pd(dst + f, _mm_loadu_pd(src + f));
  if (f < count) one(dst + f, src[f]);
#else
  if (count > 0) std::memcpy(dst, src, static_cast<std::size_t>(count) * sizeof(double));
#endif
}

// The cells first..last of a block whose cells from base on take rate[f],
// outcome[f] (f = c - base); with `in_order` the cell before each cell c is
// c + step (step < 0), else prev[c]. With `streamed` (a fresh pass) the face
// volumes and start depths go to the work space first, and to memory after
// the loop. Without `each` only the largest rate and outcome are kept, not
// those of every cell.
template <bool fresh, bool opening, bool keep_k, bool in_order, bool streamed, bool each>
[[gnu::always_inline]] inline void update_block(const sweep_update_args& u, int step, int base,
                                                int first, int last, double& fastest,
                                                double& worst) {
  const double* q = u.q;
  const int* prev = u.prev;
  double* h = u.h;
  double* vol = u.vol;
  const double dt_s = u.dt_s;
  const double scale = u.scale;
  const double rate_scale = u.rate_scale;
  double* rate = u.rate;
  double* outcome = u.outcome;
  const bool long_step = dt_s > 0.1;
  double most = 0.0, top = 0.0;
  const opening_arrays* open = u.open;
  double* start = opening ? open->start : nullptr;
  double* face_k = opening ? open->face_k : nullptr;
  const double* rough = opening ? open->rough : nullptr;
  const double g = opening ? open->g : 0.0;
  double* vol_out = streamed ? u.streamed : nullptr;
  double* start_out = streamed ? u.streamed + sweep_update_cells : nullptr;
#pragma omp simd reduction(max : most, top)
  for (int c = first; c <= last; ++c) {
    const int f = c - base;
    const double q_here = q[c];
    const double q_in = q[in_order ? c + step : prev[c]];
    const double v = q_here * dt_s;
    if (streamed) {
      vol_out[f] = v;
    } else {
      vol[c] = fresh ? v : vol[c] + v;
    }
    const double h0 = h[c];
    if (opening) {
      if (streamed) {
        start_out[f] = h0;
      } else {
        start[c] = h0;
      }
      if (keep_k) face_k[c] = g / rough[c];
    }
    const double dh = (q_in - q_here) * scale;
    const double outflow = (q_here > 0.0 ? q_here : 0.0) + (q_in < 0.0 ? -q_in : 0.0);
    const double r = rate_scale * outflow / h0;
    const bool drains = (outflow > 0.0) & (h0 > 0.0);
    const double r_cell = drains ? r : 0.0;
    if (each) rate[f] = r_cell;
    most = r_cell > most ? r_cell : most;
    const double hn = h0 + dh;
    const bool halve = (std::fabs(dh) > 0.5 * h0) & (h0 > 0.01) & long_step;
    const double settle = hn < 0.0 ? 2.0 : (halve ? 1.0 : 0.0);
    const double o = opening && h0 < -1e-16 ? settle + 4.0 : settle;
    if (each) outcome[f] = o;
    top = o > top ? o : top;
    h[c] = hn;
  }
  if (streamed) {
    stream_out(vol + first, vol_out + (first - base), last - first + 1);
    if (opening) stream_out(start + first, start_out + (first - base), last - first + 1);
  }
  fastest = most > fastest ? most : fastest;
  worst = top > worst ? top : worst;
}

template <bool fresh, bool opening, bool keep_k, bool streamed, bool each>
[[gnu::always_inline]] inline void update_runs(const sweep_update_args& u, int first, int last,
                                               double& fastest, double& worst) {
  for (run_pieces p(u.prev_runs, u.prev_run_count, first, last); p.more(); p.next()) {
    if (p.step != 0) {
      update_block<fresh, opening, keep_k, true, streamed, each>(u, p.step, first, p.x, p.y,
                                                                 fastest, worst);
    } else {
      update_block<fresh, opening, keep_k, false, streamed, each>(u, 0, first, p.x, p.y, fastest,
                                                                  worst);
    }
  }
}

template <bool fresh, bool opening, bool keep_k, bool streamed>
[[gnu::always_inline]] inline void update_each(const sweep_update_args& u, int first, int last,
                                               double& fastest, double& worst) {
  if (u.rate != nullptr) {
    update_runs<fresh, opening, keep_k, streamed, true>(u, first, last, fastest, worst);
  } else {
    update_runs<fresh, opening, keep_k, streamed, false>(u, first, last, fastest, worst);
  }
}

template <bool opening, bool keep_k>
[[gnu::always_inline]] inline void update_kinds(const sweep_update_args& u, int first, int last,
                                                double& fastest, double& worst) {
  if (!u.fresh) {
    update_each<false, opening, keep_k, false>(u, first, last, fastest, worst);
  } else if (u.streamed != nullptr) {
    update_each<true, opening, keep_k, true>(u, first, last, fastest, worst);
  } else {
    update_each<true, opening, keep_k, false>(u, first, last, fastest, worst);
  }
}

}  // namespace

update_lanes void sweep_update_block(const sweep_update_args& u, int first, int last,
                                     double* fastest, double* worst) {
  double most = 0.0, top = 0.0;
  if (u.open == nullptr) {
    update_kinds<false, false>(u, first, last, most, top);
  } else if (u.open->face_k != nullptr) {
    update_kinds<true, true>(u, first, last, most, top);
  } else {
    update_kinds<true, false>(u, first, last, most, top);
  }
  *fastest = most;
  *worst = top;
}

void sweep_stream_fence() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}
