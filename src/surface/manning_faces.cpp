// Manning discharges of many grid-cell faces in one loop that runs in vector
// lanes, for the single sweeps of the ADE overland routing. The values are to
// the bit those of the face-by-face rule (the same operations in the same
// order); this file is built without errno from the square root, with
// floating-point operations free to run in every lane and with no fused
// multiply-adds, none of which changes a value.
#include <cmath>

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

}  // namespace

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
