// Manning discharges of many grid-cell faces in one loop that runs in vector
// lanes, for the single sweeps of the ADE overland routing. The values are to
// the bit those of the face-by-face rule (the same operations in the same
// order); this file is built without errno from the square root, with
// floating-point operations free to run in every lane and with no fused
// multiply-adds, none of which changes a value.
#include <algorithm>
#include <cmath>

#include "surface/cell_runs.h"
#include "surface/manning.h"

// On x86-64 with GCC the loop is built for the widest vectors the processor
// has (the choice made once, when the program loads).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define face_lanes __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define face_lanes
#endif

namespace {

template <bool from_roughness, bool with_slope>
[[gnu::always_inline]] inline void face_block(const double* rise, const double* d, const double* k, int count, double g,
                       double qcap, double* q, double* per_slope, double* state) {
#pragma omp simd
  for (int f = 0; f < count; ++f) {
    const double s = rise[f] / g;
    const bool down = s > 0.0;
    const double kf = from_roughness ? g / k[f] : k[f];
    const double sa = std::fabs(s);
    const double raw = kf * depth_five_thirds_in_range(d[f]) * std::sqrt(sa);
    const double signed_raw = down ? raw : -raw;
    const double m = qcap * sa;
    const double cut = signed_raw > m ? m : (signed_raw < -m ? -m : signed_raw);
    q[f] = qcap <= 0.0 ? signed_raw : cut;
    if (with_slope) per_slope[f] = raw / sa;
    const bool flows = (down | (s < 0.0)) & (d[f] > 0.0);
    // The depth is that of the giving cell (the slope has the rise's sign)
    // and within five_thirds_range.
    const bool held = (down == (rise[f] > 0.0)) & (d[f] > 1e-150) & (d[f] < 1e150);
    state[f] = flows ? (held ? 1.0 : 2.0) : 0.0;
  }
}

// The faces of the cells a..b of one direction's sweep, gathered and worked
// out in the same lanes (see manning_sweep_faces). With `in_order` the cell
// across the face of cell i is i + step for every cell, not beyond
// given_beyond, an open face unless a dike closes it, and its values load in
// order; else the links tell.
template <bool from_roughness, bool with_dike, bool along_x, bool in_order, bool with_slope>
[[gnu::always_inline]] inline bool sweep_faces(const sweep_face_arrays& s, int a, int b, int step,
                                               int given_beyond, double g, double qcap) {
  const double* z = s.z;
  const double* h = s.h;
  const double* ret = s.ret;
  const double* kn = s.kn;
  const int* next = s.next;
  const int* dike = s.dike;
  const int dike_bit = s.dike_bit;
  double* q = s.q;
  double* fr = s.fr;
  const double fr_scale = s.fr_scale;
  double any = 0.0;
#pragma omp simd reduction(max : any)
  for (int i = a; i <= b; ++i) {
    const int j = in_order ? i + step : next[i];
    const int walls = with_dike ? dike[i] : 0;
    const bool closed = in_order ? (walls & dike_bit) != 0 : (j == 0) | ((walls & dike_bit) != 0);
    const bool given = in_order ? false : j > given_beyond;
    // Water moving right takes the roughness of the giving cell; water
    // moving up takes that of the receiving cell.
    // Every lane loads its values whatever its face, by index and not under
    // a mask (index 0 exists: the arrays run from 0).
    const double hi = h[i], hj = h[j];
    const double rise = z[i] + hi - (z[j] + hj);
    const bool rises = rise > 0.0;
    double d = 0.0, k = 0.0;
    if (in_order) {
      // Both sides load, in order, and the giver's value is chosen after.
      const double ri = ret[i], rj = ret[j];
      d = rises ? hi - ri : hj - rj;
      if (along_x) {
        const double ki = kn[i], kj = kn[j];
        k = rises ? ki : kj;
      } else {
        k = kn[i];
      }
    } else {
      const int giver = rises ? i : j;
      d = (rises ? hi : hj) - ret[giver];
      k = kn[along_x ? giver : i];
    }
    const double q_before = in_order ? 0.0 : q[i];
    const double sl = rise / g;
    const bool down = sl > 0.0;
    const double kf = from_roughness ? g / k : k;
    const double sa = std::fabs(sl);
    const double raw = kf * depth_five_thirds_in_range(d) * std::sqrt(sa);
    const double signed_raw = down ? raw : -raw;
    const double m = qcap * sa;
    const double cut = signed_raw > m ? m : (signed_raw < -m ? -m : signed_raw);
    const double qf = qcap <= 0.0 ? signed_raw : cut;
    const bool flows = (down | (sl < 0.0)) & (d > 0.0);
    const bool held = (down == rises) & (d > 1e-150) & (d < 1e150);
    const bool open = !closed & !given;
    const double redo = (open & flows & !held) ? 1.0 : 0.0;
    any = redo > any ? redo : any;
    const double q_open = (flows & held) ? qf : 0.0;
    const double q_kept = given ? q_before : q_open;
    q[i] = closed ? 0.0 : q_kept;
    if (with_slope) {
      const double fr_before = in_order ? 0.0 : fr[i];
      const double fr_open = (flows & held) ? raw / sa * fr_scale : 0.0;
      const double fr_kept = given ? fr_before : fr_open;
      fr[i] = closed ? 0.0 : fr_kept;
    }
  }
  return any > 0.0;
}

template <bool from_roughness, bool with_dike, bool along_x, bool with_slope>
[[gnu::always_inline]] inline int faces_by_runs(const sweep_face_arrays& s, int a, int b,
                                                int given_beyond, double g, double qcap) {
  bool any = false;
  for (run_pieces p(s.runs, s.run_count, a, b); p.more(); p.next()) {
    if (p.step == 0) {
      any = sweep_faces<from_roughness, with_dike, along_x, false, with_slope>(
                s, p.x, p.y, 0, given_beyond, g, qcap) ||
            any;
      continue;
    }
    // The faces of the cells after open_to lead beyond given_beyond: their
    // flows stay (none through a dike).
    const int open_to = std::min(p.y, given_beyond - p.step);
    if (p.x <= open_to) {
      any = sweep_faces<from_roughness, with_dike, along_x, true, with_slope>(
                s, p.x, open_to, p.step, given_beyond, g, qcap) ||
            any;
    }
    if (with_dike) {
      for (int i = std::max(p.x, open_to + 1); i <= p.y; ++i) {
        if ((s.dike[i] & s.dike_bit) != 0) {
          s.q[i] = 0.0;
          if (with_slope) s.fr[i] = 0.0;
        }
      }
    }
  }
  return any ? 1 : 0;
}

template <bool with_slope>
[[gnu::always_inline]] inline int sweep_faces_of(const sweep_face_arrays& s, int a, int b,
                                                 int given_beyond, double g, double qcap,
                                                 bool k_is_roughness) {
  const bool with_dike = s.dike != nullptr;
  const bool along_x = s.along_x;
  if (k_is_roughness) {
    if (with_dike) {
      return along_x ? faces_by_runs<true, true, true, with_slope>(s, a, b, given_beyond, g, qcap)
                     : faces_by_runs<true, true, false, with_slope>(s, a, b, given_beyond, g, qcap);
    }
    return along_x ? faces_by_runs<true, false, true, with_slope>(s, a, b, given_beyond, g, qcap)
                   : faces_by_runs<true, false, false, with_slope>(s, a, b, given_beyond, g, qcap);
  }
  if (with_dike) {
    return along_x ? faces_by_runs<false, true, true, with_slope>(s, a, b, given_beyond, g, qcap)
                   : faces_by_runs<false, true, false, with_slope>(s, a, b, given_beyond, g, qcap);
  }
  return along_x ? faces_by_runs<false, false, true, with_slope>(s, a, b, given_beyond, g, qcap)
                 : faces_by_runs<false, false, false, with_slope>(s, a, b, given_beyond, g, qcap);
}

}  // namespace

face_lanes int manning_sweep_faces(const sweep_face_arrays& s, int a, int b, int given_beyond,
                                   double g, double qcap, bool k_is_roughness, bool with_slope) {
  return with_slope ? sweep_faces_of<true>(s, a, b, given_beyond, g, qcap, k_is_roughness)
                    : sweep_faces_of<false>(s, a, b, given_beyond, g, qcap, k_is_roughness);
}

face_lanes void manning_face_block(const double* rise, const double* d, const double* k, int count,
                                   double g, double qcap, bool k_is_roughness, double* q,
                                   double* per_slope, double* state) {
  if (k_is_roughness) {
    if (per_slope != nullptr) {
      face_block<true, true>(rise, d, k, count, g, qcap, q, per_slope, state);
    } else {
      face_block<true, false>(rise, d, k, count, g, qcap, q, per_slope, state);
    }
  } else if (per_slope != nullptr) {
    face_block<false, true>(rise, d, k, count, g, qcap, q, per_slope, state);
  } else {
    face_block<false, false>(rise, d, k, count, g, qcap, q, per_slope, state);
  }
}
