// Manning's equation for sheet flow over a grid cell face and for the
// normal-depth outflow at the watershed outlet; used by the overland routing.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Exponent of the flow depth in Manning's equation.
constexpr double manning_depth_exponent = 5.0 / 3.0;

// depth^(5/3), the dearest part of a face flow, without a general power or
// cube-root call: depth^(-1/3) first guessed from the exponent bits and
// refined by three Newton steps that need no division, then depth^(1/3)
// corrected once; within three units in the last place (a correctly rounded
// result would be within one half). Depths too small or too large for the
// guess take depth * cbrt(depth^2).
inline double depth_five_thirds(double depth) {
  if (!(depth > 1e-150 && depth < 1e150)) return depth * std::cbrt(depth * depth);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &depth, sizeof bits);
  bits = 0x553EF0FF289DD796ull - bits / 3;  // about depth^(-1/3), within a few per cent
  double r = 0.0;
  std::memcpy(&r, &bits, sizeof r);
  const double third = depth * (1.0 / 3.0);
  for (int k = 0; k < 3; ++k) r = r * (4.0 / 3.0 - third * (r * r * r));
  const double r2 = r * r;
  double root = depth * r2;  // depth^(1/3)
  root -= (root * root * root - depth) * (r2 * (1.0 / 3.0));
  return depth * (root * root);
}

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
