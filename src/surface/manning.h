// Manning's equation for sheet flow over a grid cell face and for the
// normal-depth outflow at the watershed outlet; used by the overland routing.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "surface/cell_runs.h"

// Exponent of the flow depth in Manning's equation.
constexpr double manning_depth_exponent = 5.0 / 3.0;

// Depths for which depth_five_thirds_in_range holds; others take the
// general form.
inline bool five_thirds_range(double depth) { return depth > 1e-150 && depth < 1e150; }

// floor(x / 3) for any 64-bit x, as the high half of x times 2^65 / 3 built
// from 32-bit products, so that a loop over many depths can run it in vector
// lanes (there is no vector 64-bit division).
inline std::uint64_t third_of_bits(std::uint64_t x) {
  const std::uint64_t lo_mask = 0xFFFFFFFFull;
  const std::uint64_t x_lo = x & lo_mask, x_hi = x >> 32;
  const std::uint64_t c_lo = 0xAAAAAAABull, c_hi = 0xAAAAAAAAull;
  const std::uint64_t ll = x_lo * c_lo, lh = x_lo * c_hi, hl = x_hi * c_lo, hh = x_hi * c_hi;
  const std::uint64_t mid = (ll >> 32) + (lh & lo_mask) + (hl & lo_mask);
  return (hh + (lh >> 32) + (hl >> 32) + (mid >> 32)) >> 1;
}

// depth^(5/3), the dearest part of a face flow, without a general power or
// cube-root call, for a depth within five_thirds_range: depth^(-1/3) first
// guessed from the exponent bits and refined by three Newton steps that need
// no division, then depth^(1/3) corrected once; within three units in the
// last place (a correctly rounded result would be within one half). No
// branch, so that loops over faces can run it in vector lanes.
inline double depth_five_thirds_in_range(double depth) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &depth, sizeof bits);
  bits = 0x553EF0FF289DD796ull - third_of_bits(bits);  // about depth^(-1/3), within a few per cent
  double r = 0.0;
  std::memcpy(&r, &bits, sizeof r);
  const double third = depth * (1.0 / 3.0);
  r = r * (4.0 / 3.0 - third * (r * r * r));
  r = r * (4.0 / 3.0 - third * (r * r * r));
  r = r * (4.0 / 3.0 - third * (r * r * r));
  const double r2 = r * r;
  double root = depth * r2;  // depth^(1/3)
  root -= (root * root * root - depth) * (r2 * (1.0 / 3.0));
  return depth * (root * root);
}

// depth^(5/3) for any depth: depths too small or too large for the guess
// take depth * cbrt(depth^2).
inline double depth_five_thirds(double depth) {
  if (!five_thirds_range(depth)) return depth * std::cbrt(depth * depth);
  return depth_five_thirds_in_range(depth);
}

// Manning discharges (m3/s, positive toward j) of `count` faces at once,
// each between a cell i and its neighbour j at the distance g (m), from the
// water-surface rise from j to i (level of i minus level of j, m) and the
// flow depth d above retention (m) and face constant k of the cell that
// gives when rise > 0 (i, else j): g / n, or the roughness n itself when
// `k_is_roughness` (the constant is then g / n). q[f] takes the flow capped
// at qcap * |slope| (no cap when qcap <= 0; see the ADE routing) and
// per_slope[f] (unless null) the uncapped flow over |slope|. state[f] is 0
// for a face that carries nothing (level surfaces or no water above
// retention on the giving side: q and per_slope are then to be taken as 0),
// 1 for a face whose q and per_slope hold, and 2 for a face the caller works
// out on its own (a depth outside five_thirds_range). The values are to the
// bit those of the same rule face by face. Built for vector lanes
// (manning_faces.cpp).
void manning_face_block(const double* rise, const double* d, const double* k, int count, double g,
                        double qcap, bool k_is_roughness, double* q, double* per_slope,
                        double* state);

// The arrays of one direction's faces in a sweep over the grid's cells: the
// cell across the face of cell i is next[i] (0: none), closed too where
// dike[i] (unless null) has dike_bit; z ground, h depth, ret retention, kn the
// face constants (or roughness) by cell, q the face flows; runs (run_count of
// them, none when 0) tell where next[i] is i + step (see cell_runs.h).
struct sweep_face_arrays {
  const double* z = nullptr;
  double* h = nullptr;  // written by the updates, not by the faces
  const double* ret = nullptr;
  const double* kn = nullptr;
  const int* next = nullptr;
  const int* dike = nullptr;
  int dike_bit = 0;
  bool along_x = true;  // faces of x (the giving cell's constant) or of y (cell i's)
  double* q = nullptr;
  const cell_run* runs = nullptr;
  int run_count = 0;
  // With `with_slope`, fr[i] takes the face's uncapped flow over its slope
  // times fr_scale (0 where nothing flows; left as it is beyond given_beyond).
  double* fr = nullptr;
  double fr_scale = 0.0;
};

// The rule of manning_face_block for the faces of the cells a..b, the cells
// and depths gathered in the same vector lanes: q[i] takes the flow through
// the face of cell i (0 through a closed face), except that the flow of a
// face whose neighbour lies beyond `given_beyond` stays as it is in q.
// Returns nonzero when some open face has a depth outside five_thirds_range:
// its q (and fr) is 0 and the caller works it out on its own.
int manning_sweep_faces(const sweep_face_arrays& s, int a, int b, int given_beyond, double g,
                        double qcap, bool k_is_roughness, bool with_slope = false);

// Discharge (m3/s) through a face of width `width` (m) carrying a flow depth
// `depth` (m) above retention on a water-surface slope of magnitude `slope`
// (m/m) with roughness n. A dry face (depth <= 0) carries nothing.
inline double manning_face_q(double width, double n, double depth, double slope) {
  if (depth <= 0.0 || slope <= 0.0) return 0.0;
  return width / n * depth_five_thirds(depth) * std::sqrt(slope);
}

// Normal-depth discharge (m3/s) out of the outlet cell of width `gridsize`
// holding `depth` m of water, with outlet bed slope `outslope`.
inline double outlet_normal_q(double gridsize, double n, double depth, double outslope) {
  return manning_face_q(gridsize, n, depth, outslope);
}

// Volume (m3) that leaves the outlet cell in `dt` seconds at normal depth,
// capped at the water the cell holds (gridsize^2 * depth).
inline double outlet_normal_volume(double dt, double gridsize, double n, double depth,
                                   double outslope) {
  if (depth <= 0.0) return 0.0;
  const double v = dt * outlet_normal_q(gridsize, n, depth, outslope);
  const double held = gridsize * gridsize * depth;
  return v <= held ? v : held;
}

// Flow per unit width (m2/s) above the organic layer of a wetland: Manning flow
// with the wetland's roughness blended into laminar flow through the vegetation
// over the transition depth t. `slope` is signed; the result takes its sign.
inline double wetland_surface_q(double slope, double depth, double exponent, double wet_n,
                                double surface_k, double transition) {
  const double sgn = slope > 0.0 ? 1.0 : (slope < 0.0 ? -1.0 : 0.0);
  const double qm = sgn * std::sqrt(std::fabs(slope)) / wet_n * std::pow(depth, exponent);
  if (depth < transition) {
    const double ql = depth * slope * surface_k;
    return qm * depth / transition + (1.0 - depth / transition) * ql;
  }
  return qm;
}

// Darcy-type flow (m3/s) of melt water through a snowpack on a face of width
// `width`: K |S| / porosity * width * depth, always downslope along the face.
inline double snow_face_q(double darcy_k, double slope, double porosity, double width,
                          double depth) {
  if (depth <= 0.0 || porosity <= 0.0) return 0.0;
  return darcy_k * std::fabs(slope) / porosity * width * depth;
}
