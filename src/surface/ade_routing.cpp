// Diffusive-wave routing of overland sheet flow by the alternating-direction
// explicit scheme (adaptive sub-steps) and its predictor-corrector form, with
// wetland, snowpack and lake faces and normal-depth outflow at the outlet cell.
// Called by the overland flow step once per overland interval.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <omp.h>

#include "base/base.h"
#include "run/model_record.h"
#include "surface/manning.h"
#include "surface/overland_view.h"
#include "surface/surface.h"
#include "surface/sweep_update.h"

namespace {

constexpr double wet_depth_tol = 1e-16;  // a cell holds water above this depth (m)
constexpr double snow_darcy_default = 19.98;

using overland::channel_lakes;
using overland::no_lakes;
using overland::overland_lakes;

// The face view with the snowpack that lateral snow routing adds and the
// sweeps' thread count.
struct ade_view : overland::face_view {
  const double* swe = nullptr;  // null unless lateral snow routing is on
  double** sn_stat = nullptr;
  double snow_k = snow_darcy_default;
  int team = 1;  // threads of the sweeps
};

ade_view make_view(model_record* rec) {
  ade_view v;
  overland::fill_face_view(v, rec, rec->ade_lake_acc != nullptr, rec->ade_olake_acc != nullptr);
  v.team = grid_team(v.n);
  if (rec->snow_present && rec->route_lat_snow == 1 && rec->swe != nullptr &&
      rec->sn_stat != nullptr) {
    v.swe = rec->swe;
    v.sn_stat = rec->sn_stat;
    v.snow_k = rec->snow_darcy > 0.0 ? rec->snow_darcy : snow_darcy_default;
  }
  return v;
}

// Manning flow out of a cell whose water stands `d` m above retention.
inline double manning(const ade_view& v, double n, double d, double s_abs) {
  return manning_face_q(v.g, n, d, s_abs);
}

// Flow through the organic layer and above it for the wetland cell w holding h m,
// on a signed slope s (m3/s, sign of s).
inline double wetland_cell_q(const ade_view& v, int w, double h, double s, double e) {
  const double layer = v.wet_val(w, wet_layer_depth);
  const double layer_k = v.wet_val(w, wet_layer_k);
  if (h <= layer) return layer_k * s * h * v.g;
  const double d = h - layer;
  return (s * layer * layer_k +
          wetland_surface_q(s, d, e, v.wet_val(w, wet_manning_n), v.wet_val(w, wet_surface_k),
                            v.wet_val(w, wet_transition_depth))) *
         v.g;
}

// A face between two cells carries in one sub-step at most the volume that
// moves each cell's water level a third of the way to the other's: Q <= |level
// difference| * gridsize^2 / (3 dt_s), written as qcap * |S| with
// qcap = gridsize^3 / (3 dt_s). Manning flow grows with the square root of the
// level difference, so near equal levels its response has no bound and an
// explicit step would throw the water back and forth across flat ground; with
// the cap each pass moves levels toward their neighbours' and never past them.
// A qcap of 0 leaves the flows uncapped.
inline double capped(double q, double qcap, double s_abs) {
  if (qcap <= 0.0) return q;
  const double m = qcap * s_abs;
  return q > m ? m : (q < -m ? -m : q);
}

// Discharge (m3/s, positive toward j) through the right (dir 0) or bottom (dir 1)
// face of cell i, from the depths h.
inline double face_q(const ade_view& v, int i, int dir, const double* h, double qcap) {
  const int j = dir == 0 ? v.right[i] : v.below[i];
  if (j == 0) return 0.0;
  if (v.dike != nullptr && (v.dike[i] & (dir == 0 ? 2 : 4))) return 0.0;
  const bool li = v.is_lake(i);
  const bool lj = v.is_lake(j);
  if (li && lj) return 0.0;
  const double level_i = li ? v.lake_level(i) : v.z[i] + h[i];
  const double level_j = lj ? v.lake_level(j) : v.z[j] + h[j];
  const double s = (level_i - level_j) / v.g;

  // Melt water moving through a snowpack on cell i always goes on to j.
  if (v.swe != nullptr && !li && v.swe[i] > wet_depth_tol) {
    return snow_face_q(v.snow_k, s, v.sn_stat[i][10], v.g, h[i]);
  }
  if (s == 0.0) return 0.0;
  const double sa = std::fabs(s);
  // Roughness of water moving from j into i: j's on x faces, i's on y faces.
  const double n_back = dir == 0 ? v.rough[j] : v.rough[i];
  const bool lakes = v.mode != no_lakes;

  if (v.mode == channel_lakes && (li || lj)) {
    if (li) {  // i in the lake, j ordinary
      if (s > 0.0) return manning(v, v.rough[i], v.lake_level(i) - v.z[i], sa);
      // Water leaving the neighbour into the lake flows above its retention,
      // a wetland neighbour's too.
      const double d = h[j] - v.ret[j];
      return d > 0.0 ? -manning(v, n_back, d, sa) : 0.0;
    }
    // i ordinary, j in the lake
    if (s < 0.0) {
      const double d = v.lake_level(j) - v.z[j];
      if (d <= 0.0) return 0.0;
      const double n = v.is_wetland(i) ? v.rough[i] : n_back;
      return -manning(v, n, d, sa);
    }
    // Water leaving a cell into the lake, a wetland cell's too, flows above
    // its retention: the same rule on either side of the lake.
    const double d = h[i] - v.ret[i];
    return d > 0.0 ? manning(v, v.rough[i], d, sa) : 0.0;
  }

  if (v.wet_mask != nullptr) {
    const bool wi = v.is_wetland(i);
    const bool wj = v.is_wetland(j);
    const double e = dir == 0 ? 5.0 / 3.0 : 1.25;
    if (wi) {
      if (s > 0.0) return capped(wetland_cell_q(v, i, h[i], s, e), qcap, sa);
      if (wj) return capped(wetland_cell_q(v, j, h[j], s, e), qcap, sa);
      const double d = h[j] - v.ret[j];
      return d > 0.0 ? capped(-manning(v, lakes ? v.rough[i] : v.rough[j], d, sa), qcap, sa) : 0.0;
    }
    if (wj && s < 0.0) {
      const double d = h[j] - v.wet_val(j, wet_layer_depth);
      if (d <= 0.0) return 0.0;
      if (!lakes) {
        return capped(wetland_surface_q(s, d, 5.0 / 3.0, v.wet_val(j, wet_manning_n),
                                        v.wet_val(j, wet_surface_k),
                                        v.wet_val(j, wet_transition_depth)) *
                          v.g,
                      qcap, sa);
      }
      return capped(-manning(v, n_back, d, sa), qcap, sa);
    }
  }

  if (s > 0.0) {
    const double d = h[i] - v.ret[i];
    return d > 0.0 ? capped(manning(v, v.rough[i], d, sa), qcap, sa) : 0.0;
  }
  const double d = h[j] - v.ret[j];
  return d > 0.0 ? capped(-manning(v, n_back, d, sa), qcap, sa) : 0.0;
}

// Face discharge between two ordinary cells: the Manning rule of face_q for a
// grid without lakes, wetlands and lateral snow routing.
inline double plain_face_q(const ade_view& v, int i, int j, double n_back, const double* h,
                           double qcap) {
  const double s = (v.z[i] + h[i] - (v.z[j] + h[j])) / v.g;
  if (s > 0.0) {
    const double d = h[i] - v.ret[i];
    return d > 0.0 ? capped(manning(v, v.rough[i], d, s), qcap, s) : 0.0;
  }
  if (s < 0.0) {
    const double d = h[j] - v.ret[j];
    return d > 0.0 ? capped(-manning(v, n_back, d, -s), qcap, -s) : 0.0;
  }
  return 0.0;
}

// Face discharges of one direction for every cell (qcap: see capped). Options
// that hold for the whole run are tested once here, not at every face.
void faces(const ade_view& v, int dir, const double* h, double* q, double qcap) {
  const int n = v.n;
  if (v.mode != no_lakes || v.wet_mask != nullptr || v.swe != nullptr) {
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
    for (int i = 1; i <= n; ++i) q[i] = face_q(v, i, dir, h, qcap);
    return;
  }
  const int* next = dir == 0 ? v.right : v.below;
  const int* dike = v.dike;
  const int dike_bit = dir == 0 ? 2 : 4;
  const double* rough = v.rough;
  if (dir == 0) {  // water moving left takes the roughness of the giving cell j
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
    for (int i = 1; i <= n; ++i) {
      const int j = next[i];
      q[i] = j == 0 || (dike != nullptr && (dike[i] & dike_bit)) ? 0.0
                                                                 : plain_face_q(v, i, j, rough[j], h, qcap);
    }
  } else {  // water moving up takes the roughness of the receiving cell i
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
    for (int i = 1; i <= n; ++i) {
      const int j = next[i];
      q[i] = j == 0 || (dike != nullptr && (dike[i] & dike_bit)) ? 0.0
                                                                 : plain_face_q(v, i, j, rough[i], h, qcap);
    }
  }
}

// Rate (1/s) at which a cell's outflow through the faces of one direction
// responds to its own depth h0: 5/3 of that outflow over the water it holds.
inline double drain_rate(double h0, double q_here, double q_in, double rate_scale) {
  const double outflow = (q_here > 0.0 ? q_here : 0.0) + (q_in < 0.0 ? -q_in : 0.0);
  return outflow > 0.0 && h0 > 0.0 ? rate_scale * outflow / h0 : 0.0;
}

// The depth a cell of depth h0 takes after a change dh in one pass: a depth
// going below zero is never clipped (that would create water) but marks the
// pass for a restart with half the sub-step (2); a change of more than half
// the depth marks it for a halving (1).
inline double settled(double h0, double dh, double dt_s, int& outcome) {
  const double hn = h0 + dh;
  if (hn < 0.0) {
    outcome |= 2;
  } else if (std::fabs(dh) > 0.5 * h0 && h0 > 0.01 && dt_s > 0.1) {
    outcome |= 1;
  }
  return hn;
}

// settled, and the cell's drainage rate raises the fastest rate of the pass.
inline double settle_depth(double h0, double dh, double q_here, double q_in, double dt_s,
                           double rate_scale, int& outcome, double& rate) {
  const double r = drain_rate(h0, q_here, q_in, rate_scale);
  if (r > rate) rate = r;
  return settled(h0, dh, dt_s, outcome);
}

struct pass_result {
  int outcome = 0;  // 0 fine, 1 halve the next sub-step, 2 reroute the interval
  double outlet = 0.0;  // volume through the outlet, m3
  double bdy_loss = 0.0;
  double bdy_gain = 0.0;
  // Largest rate (1/s) at which a cell's outflow responds to its own depth,
  // 5/3 of its outflow over its stored water: the sub-step that keeps the
  // explicit update from overshooting is a fraction of its inverse.
  double rate = 0.0;
  // Fastest rate among the cells a single-sweep pass did not pick as fast
  // (see lane_pick), and whether it had to stop picking.
  double rest = 0.0;
  int overflow = 0;
};

// Fast cells picked by a single-sweep pass for shorter updates in the next
// sub-step: those draining faster than `above` (1/s), at most `cap` per
// thread, into found[thread]; found[team] takes those of the chains already
// sub-cycled.
struct lane_pick {
  double above = 1e300;
  std::size_t cap = 0;
  // While fast cells are active every candidate is kept (no cap), so that
  // the fastest of them can be chosen (see lane_rate).
  bool keep_all = false;
  std::vector<std::vector<std::pair<int, double>>> found;
};

// The outlet cell drains at normal depth when there is no channel routing and
// it is not a head-type boundary cell; -1 when it does not.
int draining_outlet(const ade_view& v, const model_record* rec) {
  const int o = rec->outlet_cell;
  if (rec->chan_explic != 0 || o < 1 || o > v.n || v.is_head_cell(o) || v.is_lake(o)) return -1;
  return o;
}

// What a pass over the cells gathers: the volumes booked at head-type
// boundary cells (the outlet's, the losses and the gains, m3), the outcome
// bits and the fastest drainage rate.
struct pass_sums {
  overland::head_volumes booked;
  int outcome = 0;
  double rate = 0.0;
  pass_sums& operator+=(const pass_sums& o) {
    booked += o.booked;
    outcome |= o.outcome;
    if (o.rate > rate) rate = o.rate;
    return *this;
  }
};

// Applies one direction's face discharges q over the sub-step dt_s and adds the
// pass's face volumes to vol. The boundary volumes are summed by chunks of
// cells, so that they do not depend on the team.
pass_result update_direction(const ade_view& v, model_record* rec, int dir, const double* q,
                             double dt_s, double* vol) {
  const int n = v.n;
  const int* prev = dir == 0 ? v.left : v.above;
  double* h = rec->ov_depth;
  const int outlet = rec->chan_explic == 0 ? rec->outlet_cell : -1;
  const double scale = dt_s / v.g2;
  const double rate_scale = manning_depth_exponent / v.g2;
  const pass_sums got =
      sum_by_chunks<pass_sums>(n, sum_chunk_cells, [&](int from, int to, pass_sums& part) {
        for (int i = from; i <= to; ++i) {
          if (v.is_lake(i)) continue;
          const double q_in = q[prev[i]];
          const double q_here = q[i];
          vol[i] += q_here * dt_s;
          const double dh = (q_in - q_here) * scale;
          if (v.book_head_cell(i, dh, outlet, part.booked)) continue;
          h[i] = settle_depth(h[i], dh, q_here, q_in, dt_s, rate_scale, part.outcome, part.rate);
        }
      });
  pass_result r;
  r.outcome = got.outcome >= 2 ? 2 : got.outcome;
  r.outlet = got.booked.outlet;
  r.bdy_loss = got.booked.loss;
  r.bdy_gain = got.booked.gain;
  r.rate = got.rate;
  return r;
}

// Grids whose faces all follow the Manning rule between ordinary cells (no
// lakes, wetlands, lateral snow routing or head-type boundary cells) and whose
// cells are numbered so that the right and lower neighbours come after a cell
// take one sweep per direction: each face flow is worked out and applied in
// the same pass over the cells.
bool single_sweep(const ade_view& v, const model_record* rec) {
  return rec->ade_sweep_order_ok > 0 && v.mode == no_lakes && v.wet_mask == nullptr &&
         v.swe == nullptr && v.btype == nullptr && rec->ade_face_k != nullptr;
}

// Looks once per run at the numbering of the connections (see single_sweep).
void check_sweep_order(model_record* rec, const ade_view& v) {
  if (rec->ade_sweep_order_ok != 0) return;
  bool ok = true;
  int reach_x = 0, reach_y = 0;
  for (int i = 1; i <= v.n && ok; ++i) {
    const int r = v.right[i], b = v.below[i], l = v.left[i], a = v.above[i];
    ok = (r == 0 || (r > i && r <= v.n && v.left[r] == i)) &&
         (b == 0 || (b > i && b <= v.n && v.above[b] == i)) && (l == 0 || l < i) &&
         (a == 0 || a < i);
    if (r - i > reach_x) reach_x = r - i;
    if (b - i > reach_y) reach_y = b - i;
    if (l != 0 && i - l > reach_x) reach_x = i - l;
    if (a != 0 && i - a > reach_y) reach_y = i - a;
  }
  rec->ade_sweep_order_ok = ok ? 1 : -1;
  rec->ade_reach_x = reach_x;
  rec->ade_reach_y = reach_y;
  if (ok) {
    const int* links[4] = {v.right, v.below, v.left, v.above};
    for (int d = 0; d < 4; ++d) rec->ade_runs[d] = cell_runs_of(links[d], v.n);
  }
}

// Manning discharge through the face from cell i to its neighbour j (positive
// toward j), the same value as plain_face_q. The face constant gridsize / n
// of cell c is kn[c], or gridsize / kn[c] when kn holds the roughness
// (`from_roughness`, the first pass of an interval, which stores them).
// per_slope takes (`with_slope`) the uncapped discharge over the slope (m3/s),
// what the flow's response to the level difference is reckoned from (see
// face_response).
template <bool from_roughness, bool with_slope>
inline double swept_face_q(const double* z, const double* h, const double* ret, const double* kn,
                           int i, int j, int k_back, double g, double qcap, double& per_slope) {
  const double s = (z[i] + h[i] - (z[j] + h[j])) / g;
  per_slope = 0.0;
  if (s > 0.0) {
    const double d = h[i] - ret[i];
    if (!(d > 0.0)) return 0.0;
    const double k = from_roughness ? g / kn[i] : kn[i];
    const double raw = k * depth_five_thirds(d) * std::sqrt(s);
    if (with_slope) per_slope = raw / s;
    return capped(raw, qcap, s);
  }
  if (s < 0.0) {
    const double d = h[j] - ret[j];
    if (!(d > 0.0)) return 0.0;
    const double k = from_roughness ? g / kn[k_back] : kn[k_back];
    const double raw = k * depth_five_thirds(d) * std::sqrt(-s);
    if (with_slope) per_slope = raw / -s;
    return capped(-raw, qcap, -s);
  }
  return 0.0;
}

// Manning flow grows with the square root of the level difference, so two
// cells joined by a face that carries Q on a slope S drift toward each
// other's level at the rate Q / (S gridsize^3); the face cap (see capped)
// leaves the flow whole while the sub-step is shorter than a third of its
// inverse: the rate comparable to the cells' drainage rates (sub-steps a
// substep_courant share of the inverse) is face_response per-slope discharge
// over gridsize^3.
constexpr double substep_courant = 0.5;  // share of the inverse of the fastest rate a sub-step takes
constexpr double face_response = 3.0 * substep_courant;

// Most updates a fast cell takes within one sub-step.
constexpr int lane_cycles_max = 4;

// Fast cells of a single-sweep grid. Where a few cells drain far faster than
// the rest (the narrow lanes that carry a hillslope's water along a closed
// edge of the grid or down the smooth cells beside a rough strip, and a
// concentrated flow whose level differences would be capped), those cells
// alone take several shorter updates within the sub-step instead of the whole
// grid taking a shorter sub-step. Before the pass, every chain of marked cells
// along the direction is updated m times over dt_s / m, m being the most its
// cells ask for; the unmarked cells at either end keep the depths from before
// the pass, as every face of an ordinary pass does. The flows through the
// chain's faces are booked at their means over the sub-step, so that the
// unmarked neighbours receive in the pass exactly the water the chain gave.
// The chain cells' rates from the depths before the pass go to the pass's
// fastest rate and, in a `picking` pass, to the picked cells (found, of the
// calling thread). The chains (starts: the first cell of each) touch no cell
// or face in common: within a parallel region each goes to the next thread
// free, and the caller waits for them all before the sweep.
template <bool opening, bool picking>
void cycle_lanes(const ade_view& v, model_record* rec, int dir, const std::vector<int>& starts,
                 double dt_s, double qcap, bool fresh, double above, int& outcome, double& rate,
                 double& rest, std::vector<std::pair<int, double>>& found) {
  const int* next = dir == 0 ? v.right : v.below;
  const int* prev = dir == 0 ? v.left : v.above;
  const int* dike = v.dike;
  const int dike_bit = dir == 0 ? 2 : 4;
  const double* z = v.z;
  const double* ret = v.ret;
  double* face_k = rec->ade_face_k;
  const double* kn = opening ? v.rough : face_k;
  double* start = rec->ade_start_depth;
  double* h = rec->ov_depth;
  double* q = dir == 0 ? rec->ov_qx : rec->ov_qy;
  double* vol = dir == 0 ? rec->ov_vol_x : rec->ov_vol_y;
  const unsigned char* mark = rec->ade_lane_mark.data();
  double* fr = rec->ade_face_rate.data();
  const double g = v.g;
  const double rate_scale = manning_depth_exponent / v.g2;
  const double fr_scale = face_response / (v.g2 * v.g);
  std::vector<int> chain;
  std::vector<double> qs, qsum, qr;
  const auto face = [&](int i, int j, double cap, double& per_slope) {
    per_slope = 0.0;
    if (i == 0 || j == 0 || (dike != nullptr && (dike[i] & dike_bit))) return 0.0;
    return swept_face_q<opening, picking>(z, h, ret, kn, i, j, dir == 0 ? j : i, g, cap, per_slope);
  };
  const int chains = static_cast<int>(starts.size());
#pragma omp for schedule(dynamic, 4) nowait
  for (int k = 0; k < chains; ++k) {
    const int c1 = starts[static_cast<std::size_t>(k)];
    chain.clear();
    int m = 1;
    for (int c = c1; c != 0 && mark[c] != 0; c = next[c]) {
      chain.push_back(c);
      if (mark[c] > m) m = mark[c];
    }
    const std::size_t k_cells = chain.size();
    // Face f lies between chain[f - 1] and chain[f]: face 0 enters the chain
    // from its unmarked upper end, face k_cells leaves it at the lower end.
    qs.assign(k_cells + 1, 0.0);
    qsum.assign(k_cells + 1, 0.0);
    qr.assign(k_cells + 1, 0.0);
    const double tau = dt_s / m;
    const double tau_scale = tau / v.g2;
    const double cap = qcap > 0.0 ? qcap * m : 0.0;
    for (int s = 0; s < m; ++s) {
      double per_slope = 0.0;
      qs[0] = face(prev[c1], c1, cap, per_slope);
      if (s == 0) qr[0] = per_slope * fr_scale;
      for (std::size_t f = 1; f <= k_cells; ++f) {
        const int c = chain[f - 1];
        qs[f] = face(c, next[c], cap, per_slope);
        if (s == 0) qr[f] = per_slope * fr_scale;
      }
      for (std::size_t f = 0; f <= k_cells; ++f) qsum[f] += qs[f];
      for (std::size_t f = 0; f < k_cells; ++f) {
        const int c = chain[f];
        const double h0 = h[c];
        if (s == 0) {
          if (opening) {
            start[c] = h0;
            face_k[c] = g / v.rough[c];
            if (h0 < -1e-16) outcome |= 4;
          }
          const double r = drain_rate(h0, qs[f + 1], qs[f], rate_scale);
          if (r > rate) rate = r;
          if (picking) {
            const double r_pick = std::max(r, std::max(qr[f], qr[f + 1]));
            if (r_pick > above) {
              found.emplace_back(c, r_pick);
            } else if (r_pick > rest) {
              rest = r_pick;
            }
          }
        }
        h[c] = settled(h0, (qs[f] - qs[f + 1]) * tau_scale, tau, outcome);
      }
    }
    if (prev[c1] != 0) {
      q[prev[c1]] = qsum[0] / m;
      if (picking) fr[prev[c1]] = qr[0];
    }
    for (std::size_t f = 1; f <= k_cells; ++f) {
      const int c = chain[f - 1];
      q[c] = qsum[f] / m;
      if (picking) fr[c] = qr[f];
      vol[c] = fresh ? qsum[f] * tau : vol[c] + qsum[f] * tau;
    }
  }
}

// The first cell of each chain of fast cells along the direction dir (see
// cycle_lanes), in the order of the fast cells.
std::vector<int> lane_chain_starts(const ade_view& v, const model_record* rec, int dir) {
  const int* prev = dir == 0 ? v.left : v.above;
  const unsigned char* mark = rec->ade_lane_mark.data();
  std::vector<int> starts;
  for (const std::pair<int, double>& lane : rec->ade_lanes[dir]) {
    const int c1 = lane.first;
    if (prev[c1] == 0 || mark[prev[c1]] == 0) starts.push_back(c1);
  }
  return starts;
}

// Cells of a block of a single sweep, whose face flows are worked out
// together (see sweep_direction), and what the sweep does with each face.
constexpr int sweep_block = sweep_update_cells;
enum face_kind : unsigned char {
  face_closed,  // no neighbour or a dike: no flow
  face_given,   // leaves the thread's cells or meets a fast cell: the flow is in q already
  face_block    // worked out by manning_face_block
};

// The arrays of one direction's pass of a single-sweep grid: those of its
// faces, and those its updates and fast cells take.
struct sweep_arrays : sweep_face_arrays {
  const int* prev = nullptr;
  const cell_run* prev_runs = nullptr;
  int prev_run_count = 0;
  double* vol = nullptr;
  const unsigned char* mark = nullptr;  // fast cells, when there are
  const unsigned char* near = nullptr;  // cells whose face meets a fast cell
  double g = 0.0;
  double scale = 0.0;       // dt_s / gridsize^2
  double rate_scale = 0.0;  // drainage rate per outflow over depth
  bool streamed = false;    // fresh face volumes and start depths go straight to memory
};

// Grids of at least this many cells store the face volumes and start depths
// of a fresh pass straight to memory: their arrays are far larger than the
// caches, and the lines need not be read before they are written.
constexpr int streamed_from_cells = 1 << 20;

sweep_arrays sweep_arrays_of(const ade_view& v, model_record* rec, int dir, bool opening,
                             double dt_s) {
  sweep_arrays s;
  s.next = dir == 0 ? v.right : v.below;
  s.prev = dir == 0 ? v.left : v.above;
  const std::vector<cell_run>& runs = rec->ade_runs[dir];
  const std::vector<cell_run>& back = rec->ade_runs[2 + dir];
  s.runs = runs.data();
  s.run_count = static_cast<int>(runs.size());
  s.prev_runs = back.data();
  s.prev_run_count = static_cast<int>(back.size());
  s.dike = v.dike;
  s.dike_bit = dir == 0 ? 2 : 4;
  s.along_x = dir == 0;
  s.z = v.z;
  s.ret = v.ret;
  s.kn = opening ? v.rough : rec->ade_face_k;
  s.h = rec->ov_depth;
  s.q = dir == 0 ? rec->ov_qx : rec->ov_qy;
  s.vol = dir == 0 ? rec->ov_vol_x : rec->ov_vol_y;
  s.mark = rec->ade_lane_mark.data();
  s.near = rec->ade_lane_near.data();
  s.fr = rec->ade_face_rate.data();
  s.g = v.g;
  s.scale = dt_s / v.g2;
  s.rate_scale = manning_depth_exponent / v.g2;
  s.fr_scale = face_response / (v.g2 * v.g);
  s.streamed = v.n >= streamed_from_cells;
  return s;
}

// A thread's work space for one block.
struct block_scratch {
  alignas(64) double rise[sweep_block], d[sweep_block], k[sweep_block];
  alignas(64) double q[sweep_block], ps[sweep_block], state[sweep_block];
  alignas(64) double rate[sweep_block], outcome[sweep_block];
  alignas(64) double streamed[2 * sweep_block];
  unsigned char kind[sweep_block];
};

// Face flows of the cells a..b (at most sweep_block) into q, from the depths
// h as they stand, in the lanes of manning_sweep_faces: the flows through
// the faces to a cell beyond `given_beyond` are in q already and stay. A
// `picking` pass also keeps each face's response rate.
template <bool opening, bool picking = false>
void plain_faces(const sweep_arrays& s, int a, int b, int given_beyond, double qcap) {
  if (manning_sweep_faces(s, a, b, given_beyond, s.g, qcap, opening, picking) == 0) return;
  const int* next = s.next;
  const double* z = s.z;
  const double* h = s.h;
  const double* ret = s.ret;
  // Depths beyond the range of the lanes' power, face by face.
  for (int i = a; i <= b; ++i) {
    const int j = next[i];
    if (j == 0 || j > given_beyond || (s.dike != nullptr && (s.dike[i] & s.dike_bit))) continue;
    const double rise = z[i] + h[i] - (z[j] + h[j]);
    const double d = rise > 0.0 ? h[i] - ret[i] : h[j] - ret[j];
    const double sl = rise / s.g;
    const bool flows = (sl > 0.0 || sl < 0.0) && d > 0.0;
    if (!flows || ((sl > 0.0) == (rise > 0.0) && five_thirds_range(d))) continue;
    double per_slope = 0.0;
    s.q[i] = swept_face_q<opening, picking>(z, h, ret, s.kn, i, j, s.along_x ? j : i, s.g, qcap,
                                            per_slope);
    if (picking) s.fr[i] = per_slope * s.fr_scale;
  }
}

// The faces of plain_faces, and with `lanes` those to or from a fast cell
// left as they are in q; a `picking` pass also keeps each face's response
// rate. Returns whether a fast cell lies among a..b.
template <bool opening, bool lanes, bool picking>
bool rule_faces(const sweep_arrays& s, int a, int b, int given_beyond, double qcap,
                block_scratch& w) {
  const int* next = s.next;
  const double* z = s.z;
  const double* h = s.h;
  const double* ret = s.ret;
  const double* kn = s.kn;
  const unsigned char* mark = s.mark;
  bool fast_cells = false;
  for (int i = a; i <= b; ++i) {
    const int f = i - a;
    const int j = next[i];
    if (lanes && mark[i] != 0) fast_cells = true;
    if (j == 0 || (s.dike != nullptr && (s.dike[i] & s.dike_bit))) {
      w.kind[f] = face_closed;
    } else if (j > given_beyond || (lanes && (mark[j] != 0 || mark[i] != 0))) {
      w.kind[f] = face_given;
    } else {
      w.kind[f] = face_block;
      // Water moving right takes the roughness of the giving cell; water
      // moving up takes that of the receiving cell.
      const double rise = z[i] + h[i] - (z[j] + h[j]);
      const bool down = rise > 0.0;
      w.rise[f] = rise;
      w.d[f] = down ? h[i] - ret[i] : h[j] - ret[j];
      w.k[f] = kn[down ? i : (s.along_x ? j : i)];
      continue;
    }
    w.rise[f] = 0.0;
    w.d[f] = 0.0;
    w.k[f] = 1.0;
  }
  manning_face_block(w.rise, w.d, w.k, b - a + 1, s.g, qcap, opening, w.q, picking ? w.ps : nullptr,
                     w.state);
  double* q = s.q;
  for (int i = a; i <= b; ++i) {
    if (lanes && mark[i] != 0) continue;
    const int f = i - a;
    double q_here = 0.0;
    double per_slope = 0.0;
    if (w.kind[f] == face_given) {
      q_here = q[i];
    } else if (w.kind[f] == face_block) {
      if (w.state[f] == 1.0) {
        q_here = w.q[f];
        if (picking) per_slope = w.ps[f];
      } else if (w.state[f] == 2.0) {
        q_here = swept_face_q<opening, picking>(z, h, ret, kn, i, next[i], s.along_x ? next[i] : i,
                                                s.g, qcap, per_slope);
      }
    }
    if (picking && w.kind[f] != face_given) s.fr[i] = per_slope * s.fr_scale;
    q[i] = q_here;
  }
  return fast_cells;
}

// The first of the cells from..to whose mark is set, or to + 1: eight marks at
// a time, as they are few.
inline int first_marked(const unsigned char* mark, int from, int to) {
  int c = from;
  for (; c + 7 <= to; c += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, mark + c, sizeof word);
    if (word != 0) break;
  }
  for (; c <= to; ++c) {
    if (mark[c] != 0) return c;
  }
  return to + 1;
}

// Cells in a row, none of them fast nor facing a fast cell, that a block with
// fast cells takes in vector lanes (shorter runs go with the fast cells).
constexpr int clean_run_min = 16;

// Face flows of the cells a..b (at most sweep_block) into q, from the depths
// h as they stand: the flows through the faces to a cell beyond `given_beyond`
// (or, with `lanes`, to or from a fast cell) are in q already and stay. A
// `picking` pass also keeps each face's response rate. Returns whether a fast
// cell lies in the block.
template <bool opening, bool lanes, bool picking>
bool block_faces(const sweep_arrays& s, int a, int b, int given_beyond, double qcap,
                 block_scratch& w) {
  if (!lanes) {
    plain_faces<opening, picking>(s, a, b, given_beyond, qcap);
    return false;
  }
  // The runs of cells whose faces meet no fast cell take the faces as a pass
  // without fast cells does; the cells between them go by the rule.
  const unsigned char* near = s.near;
  bool fast_cells = false;
  const auto by_rule = [&](int from, int to) {
    if (rule_faces<opening, lanes, picking>(s, from, to, given_beyond, qcap, w)) fast_cells = true;
  };
  int ruled = a;  // the first cell not yet worked out
  int i = a;
  while (i <= b) {
    if (near[i] != 0) {
      ++i;
      continue;
    }
    const int e = first_marked(near, i + 1, b) - 1;
    if (e - i + 1 >= clean_run_min) {
      if (ruled < i) by_rule(ruled, i - 1);
      plain_faces<opening, picking>(s, i, e, given_beyond, qcap);
      ruled = e + 1;
    }
    i = e + 1;
  }
  if (ruled <= b) by_rule(ruled, b);
  return fast_cells;
}

// Depth changes of the cells a..b (at most sweep_block, none of them fast)
// from the face flows in q over dt_s; their drainage rates go to w.rate (with
// `each`), the fastest to rate (and the return value), the outcome bits to
// outcome.
double block_update(const sweep_arrays& s, int a, int b, double dt_s, bool fresh,
                    const opening_arrays* opened, block_scratch& w, double& rate, int& outcome,
                    bool each = false, int base = 0) {
  if (base == 0) base = a;  // w.rate[c - base] for cell c (0: from a)
  sweep_update_args u;
  u.q = s.q;
  u.prev = s.prev;
  u.prev_runs = s.prev_runs;
  u.prev_run_count = s.prev_run_count;
  u.h = s.h;
  u.vol = s.vol;
  u.dt_s = dt_s;
  u.scale = s.scale;
  u.rate_scale = s.rate_scale;
  u.fresh = fresh;
  u.open = opened;
  u.rate = each ? w.rate + (a - base) : nullptr;
  u.outcome = each ? w.outcome + (a - base) : nullptr;
  u.streamed = s.streamed && fresh ? w.streamed : nullptr;
  double fastest = 0.0, worst = 0.0;
  sweep_update_block(u, a, b, &fastest, &worst);
  // A pass's outcome counts by the highest bit set (4 over 2 over 1), which
  // the largest of the block's values keeps.
  outcome |= static_cast<int>(worst);
  if (fastest > rate) rate = fastest;
  return fastest;
}

// Flows through the faces of the cells from..to of a thread's share
// [first, last] that lead beyond it, from the depths before the pass: they
// come before the barrier after which the neighbouring share's depths change.
template <bool opening, bool lanes, bool picking>
void leaving_faces(const sweep_arrays& s, int from, int to, int last, double qcap) {
  for (int i = to; i >= from; --i) {
    const int j = s.next[i];
    if (j <= last || (s.dike != nullptr && (s.dike[i] & s.dike_bit))) continue;
    if (lanes && (s.mark[i] != 0 || s.mark[j] != 0)) continue;
    double per_slope = 0.0;
    s.q[i] = swept_face_q<opening, picking>(s.z, s.h, s.ret, s.kn, i, j, s.along_x ? j : i, s.g,
                                            qcap, per_slope);
    if (picking) s.fr[i] = per_slope * s.fr_scale;
  }
}

// The shares of the cells 1..n in which a team sweeps a pass or a sub-step.
// Each share goes to the next thread free, so they shrink toward the end,
// from half a thread's part of the cells to no fewer than sweep_share_rows
// times the reach (the cells within reach of either end of a share wait for
// the others): the threads that take the last ones finish close together, and
// a thread slowed down by the machine takes fewer.
constexpr int sweep_share_rows = 8;

struct sweep_share_list {
  std::vector<int> starts;  // the first cell of each share, and n + 1 after the last
  int count() const { return static_cast<int>(starts.size()) - 1; }
  int first(int c) const { return starts[static_cast<std::size_t>(c)]; }
  int last(int c) const { return starts[static_cast<std::size_t>(c) + 1] - 1; }
};

sweep_share_list sweep_shares(int n, int team, int reach) {
  std::vector<int> first{1};
  if (team > 1) {
    const long fewest = std::max<long>(256, static_cast<long>(sweep_share_rows) * reach);
    long at = 1;
    while (true) {
      const long left = n - at + 1;
      const long size = std::max(fewest, left / (2L * team));
      if (left - size < fewest / 2) break;  // the rest is the last share
      at += size;
      first.push_back(static_cast<int>(at));
    }
  }
  first.push_back(n + 1);
  return sweep_share_list{first};
}

// One direction's pass of a single-sweep grid over the sub-step dt_s: face
// discharges into q, face volumes into vol (written afresh when `fresh`), new
// depths in place. The same depths, flows and outcome as faces followed by
// update_direction, whatever the number of threads: every face flow comes
// from the depths before the pass. The cells go in shares (sweep_shares), each
// to the next thread free. The flows through the faces that leave each share
// come first, before any depth beyond it changes; then each share is swept
// block by block, every other face flow being worked out before the depths on
// either side of it change.
// The `opening` pass, the first of an interval (and of each attempt at it),
// also keeps the start depths and the face constants, and tells whether a
// negative depth was handed in (outcome 4; the pass is then to be undone).
// With `lanes` the marked fast cells and their faces have been dealt with by
// cycle_lanes and are passed over. A `picking` pass picks the fast cells for
// the next sub-step (pick) and finds the fastest rate among the others; a
// pass with fast cells that does not pick finds the fastest drainage rate of
// the cells it updates (rest).
template <bool opening, bool lanes, bool picking>
pass_result sweep_direction(const ade_view& v, model_record* rec, int dir, double dt_s,
                            double qcap, bool fresh, lane_pick& pick) {
  const int n = v.n;
  const sweep_arrays s = sweep_arrays_of(v, rec, dir, opening, dt_s);
  const int* prev = s.prev;
  const int reach = dir == 0 ? rec->ade_reach_x : rec->ade_reach_y;
  double* face_k = rec->ade_face_k;
  double* start = rec->ade_start_depth;
  const unsigned char* mark = lanes ? s.mark : nullptr;
  const double* fr = s.fr;
  const double g = v.g;
  const double above = pick.above;
  const std::size_t cap = pick.cap;
  const bool keep_all = pick.keep_all;
  int outcome = 0, overflow = 0;
  double rate = 0.0, rest = 0.0;
  const std::vector<int> starts = lanes ? lane_chain_starts(v, rec, dir) : std::vector<int>();
  const sweep_share_list split = sweep_shares(n, v.team, reach);
  const int shares = split.count();
#pragma omp parallel num_threads(v.team) if (v.team > 1) reduction(| : outcome, overflow) \
    reduction(max : rate, rest)
  {
    const std::size_t thread = static_cast<std::size_t>(omp_get_thread_num());
    std::vector<std::pair<int, double>>& found = pick.found[thread];
    if (lanes) {
      // The chains of fast cells first (their own picks kept apart from the
      // sweep's, which count toward the cap); the faces leaving the shares
      // meet no fast cell and go beside them.
      cycle_lanes<opening, picking>(v, rec, dir, starts, dt_s, qcap, fresh, above, outcome, rate,
                                    rest, pick.found[static_cast<std::size_t>(v.team) + thread]);
      if (shares <= 1) {
#pragma omp barrier
      }
    }
    if (shares > 1) {
#pragma omp for schedule(dynamic, 1)
      for (int c = 0; c < shares; ++c) {
        const int last = split.last(c);
        leaving_faces<opening, lanes, picking>(s, std::max(split.first(c), last - reach + 1), last,
                                               last, qcap);
      }
    }
    // The sweep goes block by block: the flows through the faces inside the
    // share's cells come first for the whole block (from the depths before
    // the pass, as no depth of the block or beyond has changed yet), in one
    // loop over vector lanes; then the block's depths change, in another
    // unless fast cells lie in the block (they are passed over).
    opening_arrays opened;
    opened.start = start;
    opened.face_k = face_k;
    opened.rough = v.rough;
    opened.g = g;
    block_scratch w;
#pragma omp for schedule(dynamic, 1) nowait
    for (int c = 0; c < shares; ++c) {
      const int first = split.first(c), last = split.last(c);
      for (int a = first; a <= last; a += sweep_block) {
        const int b = last - a < sweep_block ? last : a + sweep_block - 1;
        const bool fast_cells = block_faces<opening, lanes, picking>(s, a, b, last, qcap, w);
        if (!fast_cells) {
          const double fastest =
              block_update(s, a, b, dt_s, fresh, opening ? &opened : nullptr, w, rate, outcome,
                           lanes || picking);
          if (lanes && !picking) {
            // No fast cell here: the block's fastest rate is the others'.
            if (fastest > rest) rest = fastest;
            continue;
          }
        } else {
          // The runs of cells between the fast ones; between picks the fast
          // cells stay, and the others' fastest drainage rate tells whether
          // the sub-step still suits them.
          double others = 0.0;
          for (int i = a; i <= b; ++i) {
            if (mark[i] != 0) continue;
            const int e = first_marked(mark, i + 1, b) - 1;
            const double fastest = block_update(s, i, e, dt_s, fresh,
                                                opening ? &opened : nullptr, w, rate, outcome,
                                                true, a);
            if (fastest > others) others = fastest;
            i = e;
          }
          if (!picking && others > rest) rest = others;
        }
        if (!picking) continue;
        // The faces' response to the level difference counts for picking fast
        // cells (and for the sub-step they leave to the rest), not for the
        // fastest rate.
        for (int i = a; i <= b; ++i) {
          if (lanes && mark[i] != 0) continue;
          const double r = w.rate[i - a];
          const double r_face = fr[i] > fr[prev[i]] ? fr[i] : fr[prev[i]];
          const double r_pick = r > r_face ? r : r_face;
          if (r_pick > above) {
            if (keep_all || found.size() <= cap) {
              found.emplace_back(i, r_pick);
            } else {
              overflow = 1;
              if (r_pick > rest) rest = r_pick;
            }
          } else if (r_pick > rest) {
            rest = r_pick;
          }
        }
      }
    }
    if (s.streamed) sweep_stream_fence();
  }
  pass_result r;
  r.outcome = outcome >= 4 ? 4 : (outcome >= 2 ? 2 : outcome);
  r.rate = rate;
  r.rest = rest;
  r.overflow = overflow;
  return r;
}

// Both passes of a sub-step of a single-sweep grid without fast cells, the
// direction `lead` first, in one sweep over the cells: the second pass
// follows the first at a distance of the farthest neighbour of its direction
// (reach), so that the cells it works on come from the caches, not from
// memory. The same depths, flows and outcomes as two calls of sweep_direction
// that pick nothing, whatever the number of threads. Within a share of the
// cells, the second pass works out a face once the first has updated the
// cells on either side, and updates a cell once both its faces are known;
// the cells whose faces reach into the neighbouring shares (within reach of
// either end) wait for the barrier after which every share's first pass is
// done.
template <bool opening>
void sweep_substep(const ade_view& v, model_record* rec, int lead, double dt_s, double qcap,
                   bool fresh, pass_result& r1, pass_result& r2) {
  const int n = v.n;
  const sweep_arrays s1 = sweep_arrays_of(v, rec, lead, opening, dt_s);
  // An opening sub-step that goes in one sweep is the interval's only one
  // (see route_plain): no later pass reads the face constants, so both of
  // its passes take them from the roughness and none are kept.
  const sweep_arrays s2 = sweep_arrays_of(v, rec, 1 - lead, opening, dt_s);
  const int reach1 = lead == 0 ? rec->ade_reach_x : rec->ade_reach_y;
  const int reach2 = lead == 0 ? rec->ade_reach_y : rec->ade_reach_x;
  opening_arrays opened;
  opened.start = rec->ade_start_depth;
  opened.face_k = nullptr;
  opened.rough = v.rough;
  opened.g = v.g;
  int outcome1 = 0, outcome2 = 0;
  double rate1 = 0.0, rate2 = 0.0;
  const sweep_share_list split = sweep_shares(n, v.team, std::max(reach1, reach2));
  const int shares = split.count();
  // The cells of the second pass that wait: those whose upper face comes
  // from the share before (head) and those whose lower face leads into the
  // share after (tail).
  const auto head_end = [&](int c) {
    return c > 0 ? std::min(split.last(c), split.first(c) + reach2 - 1) : split.first(c) - 1;
  };
  const auto tail_start = [&](int c) {
    return c < shares - 1 ? std::max(split.first(c), split.last(c) - reach2 + 1)
                          : split.last(c) + 1;
  };
#pragma omp parallel num_threads(v.team) if (v.team > 1) reduction(| : outcome1, outcome2) \
    reduction(max : rate1, rate2)
  {
    block_scratch w;
    // The first pass's faces that lead beyond a share come before any
    // share's depths change: those of all the cells within reach of the
    // share's end (the others' flows come out the same again in the sweep).
#pragma omp for schedule(dynamic, 1)
    for (int c = 0; c < shares; ++c) {
      const int last = split.last(c);
      for (int a = std::max(split.first(c), last - reach1 + 1); a <= last; a += sweep_block) {
        const int b = last - a < sweep_block ? last : a + sweep_block - 1;
        block_faces<opening, false, false>(s1, a, b, n, qcap, w);
      }
    }
#pragma omp for schedule(dynamic, 1)
    for (int c = 0; c < shares; ++c) {
      const int first = split.first(c), last = split.last(c);
      const int head = head_end(c), tail = tail_start(c);
      int faces2 = first;  // the second pass's next face
      const auto follow = [&](int upto) {
        while (faces2 <= upto) {
          const int e = upto - faces2 < sweep_block ? upto : faces2 + sweep_block - 1;
          block_faces<opening, false, false>(s2, faces2, e, n, qcap, w);
          const int u = std::max(faces2, head + 1);
          if (u <= e) block_update(s2, u, e, dt_s, fresh, nullptr, w, rate2, outcome2);
          faces2 = e + 1;
        }
      };
      for (int a = first; a <= last; a += sweep_block) {
        const int b = last - a < sweep_block ? last : a + sweep_block - 1;
        block_faces<opening, false, false>(s1, a, b, last, qcap, w);
        block_update(s1, a, b, dt_s, fresh, opening ? &opened : nullptr, w, rate1, outcome1);
        follow(std::min(b - reach2, tail - 1));
      }
      follow(tail - 1);
    }
    if (shares > 1) {
#pragma omp for schedule(dynamic, 1)
      for (int c = 0; c < shares; ++c) {
        const int last = split.last(c);
        for (int a = tail_start(c); a <= last; a += sweep_block) {
          const int b = last - a < sweep_block ? last : a + sweep_block - 1;
          block_faces<opening, false, false>(s2, a, b, n, qcap, w);
        }
      }
#pragma omp for schedule(dynamic, 1)
      for (int c = 0; c < shares; ++c) {
        const int first = split.first(c), last = split.last(c);
        const int head = head_end(c);
        for (int a = first; a <= head; a += sweep_block) {
          const int b = head - a < sweep_block ? head : a + sweep_block - 1;
          block_update(s2, a, b, dt_s, fresh, nullptr, w, rate2, outcome2);
        }
        for (int a = std::max(head + 1, tail_start(c)); a <= last; a += sweep_block) {
          const int b = last - a < sweep_block ? last : a + sweep_block - 1;
          block_update(s2, a, b, dt_s, fresh, nullptr, w, rate2, outcome2);
        }
      }
    }
    if (s1.streamed) sweep_stream_fence();
  }
  r1 = pass_result();
  r1.outcome = outcome1 >= 4 ? 4 : (outcome1 >= 2 ? 2 : outcome1);
  r1.rate = rate1;
  r2 = pass_result();
  r2.outcome = outcome2 >= 2 ? 2 : outcome2;
  r2.rate = rate2;
}

// Books the exchange of lake cells with their ordinary neighbours over dt_s
// from the face discharges of one direction (inflow to the lake positive).
void book_lake_faces(const ade_view& v, model_record* rec, int dir, const double* q,
                     double dt_s) {
  if (v.mode == no_lakes) return;
  const int* next = dir == 0 ? v.right : v.below;
  const int* prev = dir == 0 ? v.left : v.above;
  for (int i = 1; i <= v.n; ++i) {
    if (!v.is_lake(i)) continue;
    double in_out[2] = {0.0, 0.0};
    int k = 0;
    if (next[i] != 0 && !v.is_lake(next[i])) in_out[k++] = -q[i] * dt_s;
    if (prev[i] != 0 && !v.is_lake(prev[i])) in_out[k++] = q[prev[i]] * dt_s;
    for (int f = 0; f < k; ++f) {
      const double a = in_out[f];
      if (v.mode == channel_lakes) {
        const int L = v.clake[i];
        rec->ade_lake_acc[L] += a;
        if (a > 0.0) {
          rec->lake_ov_capture[L] += a;
        } else {
          rec->lake_ov_out_vol[L] -= a;
        }
      } else {
        rec->ade_olake_acc[v.olake[i]] += a;
      }
    }
  }
}

// A channel lake gives no more than it holds when the pass starts: its start
// volume and `booked`, the net volume the earlier passes and sub-steps of the
// interval brought it (see overland::limit_channel_lake_outflows). The lake's level
// stays as it was through the interval, so a lake that runs short within it
// would otherwise go on giving water it no longer has.
void limit_lake_outflows(const ade_view& v, const model_record* rec, int dir, double* q,
                         double dt_s, const double* booked) {
  if (v.mode != channel_lakes) return;
  std::vector<double> held(static_cast<std::size_t>(rec->num_lakes) + 1, 0.0);
  for (int L = 1; L <= rec->num_lakes; ++L) held[L] = rec->lake_volume[L] + booked[L];
  overland::limit_channel_lake_outflows(v, held, dir == 0 ? q : nullptr, dir == 0 ? nullptr : q,
                                        dt_s);
}

// Normal-depth outflow at the outlet cell over dt_s; returns the volume taken.
double outlet_outflow(const ade_view& v, model_record* rec, double dt_s, double share) {
  const int o = rec->outlet_cell;
  if (rec->chan_explic != 0 || o < 1 || o > v.n || v.is_head_cell(o)) return 0.0;
  double& h = rec->ov_depth[o];
  if (!(h > 0.0)) return 0.0;
  const double vol = share * dt_s * outlet_normal_q(v.g, v.rough[o], h, rec->outslope);
  const double dh = vol / v.g2;
  if (dh <= h) {
    h -= dh;
    return vol;
  }
  const double held = v.g2 * h;
  h = 0.0;
  return held;
}

void ensure_work_arrays(model_record* rec) {
  const int n = rec->num_active_cells;
  if (rec->ade_start_depth == nullptr) rec->ade_start_depth.alloc(n);
  if (rec->ade_face_k == nullptr) rec->ade_face_k.alloc(n);
  const std::size_t cells = static_cast<std::size_t>(n) + 1;
  if (rec->ade_lane_mark.size() != cells) rec->ade_lane_mark.assign(cells, 0);
  if (rec->ade_lane_near.size() != cells) rec->ade_lane_near.assign(cells, 0);
  if (rec->ade_face_rate.size() != cells) rec->ade_face_rate.assign(cells, 0.0);
  if (rec->chan_lake_flag && rec->num_lakes > 0 && rec->ade_lake_acc == nullptr) {
    rec->ade_lake_acc.alloc(rec->num_lakes);
  }
  if (rec->overland_lake_map_flag && rec->num_olakes > 0 && rec->ade_olake_acc == nullptr) {
    rec->ade_olake_acc.alloc(rec->num_olakes);
  }
}

void zero_lake_accumulators(model_record* rec, const ade_view& v, bool exchange_too) {
  if (v.mode == channel_lakes) {
    for (int L = 1; L <= rec->num_lakes; ++L) {
      rec->ade_lake_acc[L] = 0.0;
      if (exchange_too) {
        rec->lake_ov_capture[L] = 0.0;
        rec->lake_ov_out_vol[L] = 0.0;
      }
    }
  } else if (v.mode == overland_lakes) {
    for (int L = 1; L <= rec->num_olakes; ++L) rec->ade_olake_acc[L] = 0.0;
  }
}

void fold_lake_accumulators(model_record* rec, const ade_view& v) {
  if (v.mode == channel_lakes) {
    for (int L = 1; L <= rec->num_lakes; ++L) rec->lake_volume[L] += rec->ade_lake_acc[L];
  } else if (v.mode == overland_lakes) {
    for (int L = 1; L <= rec->num_olakes; ++L) {
      rec->olake_records[L].inflow += rec->ade_olake_acc[L];
    }
  }
}

void report_small_step() {
  fail_input(4000,
             "The ADE overland routing time step is getting really small\n"
             "less than 1/100 of a second\n"
             "Reduce the model time step by a factor of 2 and try again.\n"
             "Program stopped.\n");
  report_status(status);
}

// An interval takes fewer sub-steps than the one before only when the fewer
// would still be this much shorter than the stable estimate: near the
// threshold the count does not flip between intervals, which would move the
// outlet's depth (and its discharge) back and forth by one sub-step's inflow.
constexpr double fewer_substeps_margin = 0.8;

// Longest stable sub-step from the response rate of the latest pass; unbounded
// (1e300) when nothing drains.
double stable_substep(double rate) { return rate > 0.0 ? substep_courant / rate : 1e300; }

// Number of equal parts of `span` none longer than `longest`.
double parts_of(double span, double longest) {
  const double p = std::ceil(span / longest * (1.0 - 1e-12));
  return p > 1.0 ? p : 1.0;
}

// A sub-step with fast cells is at most this many times the sub-step the
// fastest cell would set for the whole grid. The explicit update's error
// grows with the sub-step, and a sudden longer sub-step hands on at once the
// water the cells held for the shorter one (the outlet's discharge jumps):
// kept this close, the ordinary cells' updates stay as accurate as without
// fast cells and the switch leaves no kink in the hydrograph.
constexpr double lane_step_gain_max = 2.0;

// Rate that sets the sub-step of a single-sweep grid after a sub-step whose
// fastest cell drains at `fastest` and whose other cells at `rest` at most:
// when the picked cells faster than fastest / lane_cycles_max are few, they
// become the fast cells of the next sub-step and the rest of the grid sets
// the sub-step, within lane_step_gain_max; else every cell does, as without
// fast cells. While fast cells are `active`, too many candidates do not end
// them at once: the fastest `cap` of them stay fast and the next one's rate
// joins the rest, so that the sub-step follows the drainage rates smoothly
// instead of dropping to the whole grid's.
double lane_rate(model_record* rec, double fastest, double rest, bool overflow, bool active,
                 std::vector<std::pair<int, double>> (&picked)[2], std::size_t cap) {
  rec->ade_fastest_rate = fastest;
  const double floor_rate = fastest / lane_cycles_max;
  std::size_t kept = 0, candidates = 0;
  for (std::vector<std::pair<int, double>>& p : picked) {
    candidates += p.size();
    std::size_t w = 0;
    for (const std::pair<int, double>& c : p) {
      if (c.second > floor_rate) {
        p[w++] = c;
      } else if (c.second > rest) {
        rest = c.second;
      }
    }
    p.resize(w);
    kept += w;
  }
  if (active) {
    if (kept > cap) {
      // The rate of the first cell left out; candidates at that rate or
      // slower join the rest (the same cells whatever the team: picked is
      // in cell order).
      std::vector<double> rates;
      rates.reserve(kept);
      for (const std::vector<std::pair<int, double>>& p : picked) {
        for (const std::pair<int, double>& c : p) rates.push_back(c.second);
      }
      std::nth_element(rates.begin(), rates.begin() + static_cast<std::ptrdiff_t>(cap),
                       rates.end(), std::greater<double>());
      const double bar = rates[cap];
      if (bar > rest) rest = bar;
      kept = 0;
      for (std::vector<std::pair<int, double>>& p : picked) {
        std::size_t w = 0;
        for (const std::pair<int, double>& c : p) {
          if (c.second > bar) p[w++] = c;
        }
        p.resize(w);
        kept += w;
      }
    }
    candidates = kept;
  }
  // Too many candidates (whatever the team: a thread stops picking past the
  // cap) and the grid takes the shorter sub-step.
  if (overflow || candidates > cap || kept == 0) {
    rec->ade_lanes[0].clear();
    rec->ade_lanes[1].clear();
    return fastest;
  }
  rec->ade_lanes[0].swap(picked[0]);
  rec->ade_lanes[1].swap(picked[1]);
  const double lowest = fastest / lane_step_gain_max;
  return rest > lowest ? rest : lowest;
}

// Growth of the fastest drainage rate since the latest pick of fast cells
// beyond which they are picked again at the next sub-step (their update
// counts follow their rates at the pick).
constexpr double lane_repick_growth = 1.25;

// Share of the cells at most that may take shorter updates (see
// cycle_lanes): beyond it the fast cells are no longer a few lanes, the
// serial chains would cost more than they save, and the whole grid takes the
// shorter sub-step.
constexpr double lane_share_max = 0.05;

// One single-sweep pass with the fast cells of the direction marked by the
// number of updates each asks for over dt_s; the cells a `picking` pass
// picks for the next sub-step go to picked, in cell order.
pass_result swept_pass(const ade_view& v, model_record* rec, int dir, double dt_s, double qcap,
                       bool opening, bool fresh, bool picking, lane_pick& pick,
                       std::vector<std::pair<int, double>>& picked) {
  std::vector<std::pair<int, double>>& lanes = rec->ade_lanes[dir];
  unsigned char* mark = rec->ade_lane_mark.data();
  unsigned char* near = rec->ade_lane_near.data();
  const int* next = dir == 0 ? v.right : v.below;
  const int* prev = dir == 0 ? v.left : v.above;
  // The cell before a marked one along the direction meets it through its
  // face (the numbering of a single-sweep grid makes it the only one).
  const auto set_near = [&](unsigned char value) {
    for (const std::pair<int, double>& c : lanes) {
      near[c.first] = value;
      const int p = prev[c.first];
      if (p != 0 && next[p] == c.first) near[p] = value;
    }
  };
  for (const std::pair<int, double>& c : lanes) {
    const double m = std::ceil(c.second * dt_s / substep_courant * (1.0 - 1e-12));
    mark[c.first] = static_cast<unsigned char>(!(m > 1.0) ? 1.0 : (m < lane_cycles_max ? m : lane_cycles_max));
  }
  set_near(1);
  for (std::vector<std::pair<int, double>>& f : pick.found) f.clear();
  pass_result r;
  if (!lanes.empty() && picking) {
    r = opening ? sweep_direction<true, true, true>(v, rec, dir, dt_s, qcap, fresh, pick)
                : sweep_direction<false, true, true>(v, rec, dir, dt_s, qcap, fresh, pick);
  } else if (!lanes.empty()) {
    r = opening ? sweep_direction<true, true, false>(v, rec, dir, dt_s, qcap, fresh, pick)
                : sweep_direction<false, true, false>(v, rec, dir, dt_s, qcap, fresh, pick);
  } else if (picking) {
    r = opening ? sweep_direction<true, false, true>(v, rec, dir, dt_s, qcap, fresh, pick)
                : sweep_direction<false, false, true>(v, rec, dir, dt_s, qcap, fresh, pick);
  } else {
    r = opening ? sweep_direction<true, false, false>(v, rec, dir, dt_s, qcap, fresh, pick)
                : sweep_direction<false, false, false>(v, rec, dir, dt_s, qcap, fresh, pick);
  }
  for (const std::pair<int, double>& c : lanes) mark[c.first] = 0;
  set_near(0);
  picked.clear();
  for (const std::vector<std::pair<int, double>>& f : pick.found) {
    picked.insert(picked.end(), f.begin(), f.end());
  }
  std::sort(picked.begin(), picked.end());
  return r;
}

// Plain ADE over the interval dt; returns the outlet volume or -1.
//
// Sub-steps: the interval is split into equal sub-steps, as many as the
// previous interval took unless the stable estimate (stable_substep) asks for
// more or allows fewer with a margin. Within the interval the split stays
// unless a pass shows that the sub-step is longer than stable; then the
// remainder is split again. A pass that halves the depth of a cell deeper
// than 1 cm halves the next sub-step; a depth going below zero routes the
// whole interval again with half the sub-step, the shorter limit holding for
// the rest of the call.
double route_plain(model_record* rec, const ade_view& v, double dt, double* bdy_loss,
                   double* bdy_gain) {
  const int n = v.n;
  double* h = rec->ov_depth;
  double* start = rec->ade_start_depth;

  const bool carried = rec->ade_call_count > 1 && rec->ade_last_substep > 0.0;
  double estimate = carried && rec->ade_step_estimate > 0.0 ? rec->ade_step_estimate : dt;
  double planned = dt;
  if (carried) {
    const double before = std::round(dt / rec->ade_last_substep);
    const double fewest = parts_of(dt, fewer_substeps_margin * estimate);
    const double need = parts_of(dt, estimate);
    double parts = before < fewest ? before : fewest;
    // While water drains the sub-step at most doubles from one interval to
    // the next, so that it does not jump when the fast cells start taking
    // their shorter updates.
    if (estimate < 1e300 && parts < std::ceil(0.5 * before)) parts = std::ceil(0.5 * before);
    // While fast cells are active the interval takes at most one sub-step
    // fewer than the one before: the sub-step lengthens by small steps, as
    // the drainage rates change, not all at once when the fast cells start.
    const bool lanes_on = !rec->ade_lanes[0].empty() || !rec->ade_lanes[1].empty();
    if (estimate < 1e300 && lanes_on && parts < before - 1.0) parts = before - 1.0;
    if (parts < need) parts = need;
    if (parts < 1.0) parts = 1.0;
    planned = dt / parts;
  }

  // Start depths of the interval; a negative depth handed in is reported and
  // set to zero. One a hair below zero (the round-off of a step that emptied
  // the cell) is dry: left negative, it would send every sub-step back for a
  // restart. A single-sweep grid keeps the start depths in its first pass
  // and dries such a depth when it restarts.
  check_sweep_order(rec, v);
  const bool swept = single_sweep(v, rec);
  int negatives = 0;
  if (!swept) {
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1) reduction(+ : negatives)
    for (int i = 1; i <= n; ++i) {
      if (v.is_lake(i)) continue;
      if (h[i] < 0.0 && h[i] >= -wet_depth_tol) h[i] = 0.0;
      if (h[i] < -1e-16) ++negatives;
      start[i] = h[i];
    }
  }
  const auto zero_negatives = [&] {
    for (int i = 1; i <= n; ++i) {
      if (v.is_lake(i) || !(start[i] < -1e-16)) continue;
      std::printf(
          "A negative number for water depth has been sent to overland routing for overland "
          "cell %d \n",
          i);
      std::fputs("Value being set to zero\n", stdout);
      h[i] = 0.0;
      start[i] = 0.0;
    }
  };
  if (negatives > 0) zero_negatives();

  // The order of the two passes alternates from sub-step to sub-step, and
  // goes on alternating into the next interval: after an interval of an
  // even number of sub-steps the next starts with the order this one
  // started with, not the other (the intervals would alternate between two
  // sequences of orders and the outlet's discharge with them, by almost half
  // a per cent where a flat strip's cross flow turns with the order). An
  // interval after one routed in a single sub-step takes the interval's
  // order.
  int first = rec->ov_sweep_order == 2 ? 1 : 0;
  if (rec->ade_substeps_taken >= 2) first = (rec->ade_lead_taken + rec->ade_substeps_taken) % 2;
  int taken = 0;
  const int o = draining_outlet(v, rec);
  double outlet_vol = 0.0;
  double limit = dt;  // longest sub-step after reroutes in this call
  double dt_s = planned;
  lane_pick pick;
  // Each thread's picks in the sweep, then those of the chains it cycled.
  pick.found.resize(2 * static_cast<std::size_t>(v.team));
  pick.cap = static_cast<std::size_t>(lane_share_max * n);
  std::vector<std::pair<int, double>> picked[2];
  // Fast cells are picked on the first sub-step of an interval, and again
  // when the fastest rate has grown; between picks the sub-step is set by
  // the rate of the latest pick (lane_set_rate) unless the cells ask for a
  // shorter one.
  bool repick = false;
  double lane_set_rate = 0.0;
  if (!swept) {
    rec->ade_lanes[0].clear();
    rec->ade_lanes[1].clear();
  }
  for (int attempt = 0;; ++attempt) {  // restart point: the whole interval from the start depths
    rec->ade_halve_next = 0;
    zero_lake_accumulators(rec, v, true);
    if (dt_s < 0.001) {
      if (!swept || attempt > 0) {  // else nothing has moved yet
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
        for (int i = 1; i <= n; ++i) {
          if (!v.is_lake(i)) h[i] = start[i];
        }
      }
      report_small_step();
      return -1.0;
    }
    // The first sub-step of a single-sweep grid writes the face volumes
    // afresh, and on the first attempt the depths are the start depths.
    if (!swept || attempt > 0) {
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
      for (int i = 1; i <= n; ++i) {
        if (v.is_lake(i)) continue;
        if (start[i] < 0.0 && start[i] >= -wet_depth_tol) start[i] = 0.0;
        h[i] = start[i];
        rec->ov_vol_x[i] = 0.0;
        rec->ov_vol_y[i] = 0.0;
      }
    }
    outlet_vol = 0.0;
    *bdy_loss = 0.0;
    *bdy_gain = 0.0;
    double remaining = dt;
    bool restart = false;
    double target = planned < limit ? planned : limit;
    for (int k = 0; remaining > 1e-16 && !restart; ++k) {
      if (estimate < target) target = estimate;
      if (rec->ade_halve_next) {
        const double half = dt_s * 0.5 < 0.001 ? 0.0011 : dt_s * 0.5;
        if (half < target) target = half;
      }
      // Equal parts of the remainder, none longer than the target.
      const double parts = parts_of(remaining, target);
      dt_s = parts > 1.0 ? remaining / parts : remaining;
      remaining = parts > 1.0 ? remaining - dt_s : 0.0;
      rec->ade_halve_next = 0;
      double rate = 0.0, rest = 0.0;
      int overflow = 0;
      const bool active = !rec->ade_lanes[0].empty() || !rec->ade_lanes[1].empty();
      pick.keep_all = active;
      pick.above = rec->ade_fastest_rate > 0.0 ? rec->ade_fastest_rate / lane_cycles_max : 1e300;
      const double qcap = v.g2 * v.g / (3.0 * dt_s);
      // The order of the two passes alternates from sub-step to sub-step,
      // starting with the interval's order, so that neither direction's
      // splitting error builds up in the cells where the flow turns.
      const int lead = (first + k) % 2;
      // Without fast cells, and with none to look for, the two passes go in
      // one sweep over the cells.
      const bool together = swept && !active && !(k == 0 && dt_s < dt);  // k == 0: one sub-step
      pass_result both[2];
      if (together) {
        if (k == 0) {
          sweep_substep<true>(v, rec, lead, dt_s, qcap, true, both[0], both[1]);
        } else {
          sweep_substep<false>(v, rec, lead, dt_s, qcap, false, both[0], both[1]);
        }
        picked[0].clear();
        picked[1].clear();
      }
      for (int p = 0; p < 2; ++p) {
        const int dir = (lead + p) % 2;
        double* q = dir == 0 ? rec->ov_qx : rec->ov_qy;
        double* vol = dir == 0 ? rec->ov_vol_x : rec->ov_vol_y;
        pass_result r;
        if (swept) {
          const bool opening = k == 0 && p == 0;
          // Without fast cells the first sub-step of a split interval looks
          // for them (an interval routed whole has nothing to gain).
          const bool look = active ? k == 0 || repick : k == 0 && dt_s < dt;
          r = together ? both[p]
                       : swept_pass(v, rec, dir, dt_s, qcap, opening, k == 0, look, pick, picked[dir]);
          if (opening && r.outcome == 4) {  // a negative depth handed in: set to zero, start again
            zero_negatives();
            restart = true;
            break;
          }
        } else {
          faces(v, dir, h, q, qcap);
          limit_lake_outflows(v, rec, dir, q, dt_s, rec->ade_lake_acc);
          r = update_direction(v, rec, dir, q, dt_s, vol);
        }
        if (r.outcome == 2) {
          dt_s *= 0.5;
          limit = dt_s;
          restart = true;
          break;
        }
        outlet_vol += r.outlet;
        *bdy_loss += r.bdy_loss;
        *bdy_gain += r.bdy_gain;
        if (r.outcome == 1) rec->ade_halve_next = 1;
        if (r.rate > rate) rate = r.rate;
        if (r.rest > rest) rest = r.rest;
        overflow |= r.overflow;
        book_lake_faces(v, rec, dir, q, dt_s);
      }
      if (restart) break;
      // The outlet drains from the depth both passes left.
      if (o > 0 && h[o] > 0.0) {
        const double r = manning_depth_exponent / v.g2 *
                         outlet_normal_q(v.g, v.rough[o], h[o], rec->outslope) / h[o];
        if (r > rate) rate = r;
        if (r > rest) rest = r;
        outlet_vol += outlet_outflow(v, rec, dt_s, 1.0);
      }
      double lr = rate;
      if (swept && active && !(k == 0 || repick)) {
        lr = std::max(lane_set_rate, std::max(rest, rate / lane_step_gain_max));
        repick = rate > lane_repick_growth * rec->ade_fastest_rate;
      } else if (swept) {
        lr = lane_set_rate = lane_rate(rec, rate, rest, overflow != 0, active, picked, pick.cap);
        repick = false;
      }
      estimate = stable_substep(lr);
      rec->ade_last_substep = dt_s;
      rec->ade_step_estimate = estimate;
      taken = k + 1;
    }
    if (!restart) break;
  }
  rec->ade_substeps_taken = taken;
  rec->ade_lead_taken = first;
  fold_lake_accumulators(rec, v);
  return outlet_vol;
}

// Books the exchange of lake cells over dt from the averaged face discharges.
void book_lakes_pc(model_record* rec, const ade_view& v, double dt) {
  if (v.mode == no_lakes) return;
  zero_lake_accumulators(rec, v, false);
  book_lake_faces(v, rec, 0, rec->ov_qx, dt);
  book_lake_faces(v, rec, 1, rec->ov_qy, dt);
  fold_lake_accumulators(rec, v);
}

// No ordinary cell gives more than it holds over the interval of a
// predictor-corrector pass: where the faces through which the water of cell i
// leaves it (the averaged discharges q of direction dir) would together take
// more than its depth h[i], each of them is cut to the same share of its flow,
// a hair under the exact share so that no order of summing leaves the cell
// below empty. Lake cells and head-type cells are left alone (the lakes are
// limited by limit_lake_outflows, a head-type cell keeps its level). Nothing
// changes where no cell runs short.
void limit_pc_cell_outflows(const ade_view& v, int dir, const double* h, double* q,
                            double scale) {
  const int n = v.n;
  const int* next = dir == 0 ? v.right : v.below;
  const int* prev = dir == 0 ? v.left : v.above;
  // Depth the leaving faces of cell i take over the pass.
  const auto taken = [&](int i) {
    return ((q[i] > 0.0 ? q[i] : 0.0) + (q[prev[i]] < 0.0 ? -q[prev[i]] : 0.0)) * scale;
  };
  const auto limited = [&](int i) { return !v.is_lake(i) && !v.is_head_cell(i); };
  int cut = 0;
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1) reduction(+ : cut)
  for (int i = 1; i <= n; ++i)
    if (limited(i) && taken(i) > h[i]) ++cut;
  if (cut == 0) return;
  std::vector<double> share(static_cast<std::size_t>(n) + 1, 1.0);
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
  for (int i = 1; i <= n; ++i) {
    if (!limited(i)) continue;
    const double out = taken(i);
    if (out > h[i]) share[i] = h[i] > 0.0 ? h[i] / out * (1.0 - 1e-12) : 0.0;
  }
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
  for (int i = 1; i <= n; ++i) {
    if (q[i] > 0.0) {
      q[i] *= share[i];
    } else if (q[i] < 0.0 && next[i] != 0) {
      q[i] *= share[next[i]];
    }
  }
}

// Net volume (m3, inflow positive) the faces of direction dir bring each
// channel lake over dt, added to net[L]: what a later pass may give back.
void add_lake_net(const ade_view& v, int dir, const double* q, double dt,
                  std::vector<double>& net) {
  if (v.mode != channel_lakes) return;
  const int* next = dir == 0 ? v.right : v.below;
  const int* prev = dir == 0 ? v.left : v.above;
  for (int i = 1; i <= v.n; ++i) {
    if (!v.is_lake(i)) continue;
    const int L = v.clake[i];
    if (next[i] != 0 && !v.is_lake(next[i])) net[L] -= q[i] * dt;
    if (prev[i] != 0 && !v.is_lake(prev[i])) net[L] += q[prev[i]] * dt;
  }
}

// ADE predictor-corrector over the interval dt; returns the outlet volume.
double route_pc(model_record* rec, const ade_view& v, double dt, double* bdy_loss,
                double* bdy_gain) {
  const int n = v.n;
  double* h = rec->ov_depth;
  double* hp = rec->ov_depth_pred;
  double* qp = rec->ov_q_pred;
  const double scale = rec->ade_dt_over_area;  // interval / gridsize^2 of the stored constants
  const int o = rec->outlet_cell;
  const bool outlet_on = rec->chan_explic == 0 && o >= 1 && o <= n && !v.is_head_cell(o);
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
  for (int i = 1; i <= n; ++i) {
    if (v.is_lake(i)) continue;
    hp[i] = h[i];
    rec->ov_qx[i] = 0.0;
    rec->ov_qy[i] = 0.0;
  }
  const int first = rec->ov_sweep_order == 2 ? 1 : 0;
  const int out_target = rec->chan_explic == 0 ? o : -1;
  double outlet_vol = 0.0;
  double loss = 0.0, gain = 0.0;
  // Net volume the first pass brought each channel lake.
  std::vector<double> lake_net(
      v.mode == channel_lakes ? static_cast<std::size_t>(rec->num_lakes) + 1 : 0, 0.0);
  for (int p = 0; p < 2; ++p) {
    const int dir = (first + p) % 2;
    const int* prev = dir == 0 ? v.left : v.above;
    double* q = dir == 0 ? rec->ov_qx : rec->ov_qy;
    // Predictor from the current depths.
    faces(v, dir, h, q, 0.0);
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
    for (int i = 1; i <= n; ++i) {
      qp[i] = q[i];
      if (v.is_lake(i) || v.is_head_cell(i)) continue;
      hp[i] = h[i] + (q[prev[i]] - q[i]) * scale;
    }
    if (outlet_on && hp[o] > 0.0) {
      hp[o] -= 0.5 * scale * outlet_normal_q(v.g, v.rough[o], hp[o], rec->outslope);
    }
    // Corrector from the predicted depths; the face takes the mean.
    faces(v, dir, hp, q, 0.0);
#pragma omp parallel for schedule(static) num_threads(v.team) if (v.team > 1)
    for (int i = 1; i <= n; ++i) q[i] = 0.5 * (qp[i] + q[i]);
    // The pass moves water over the whole interval from levels that stay as
    // they were: neither a cell nor a lake may give more than it holds.
    limit_pc_cell_outflows(v, dir, h, q, scale);
    if (v.mode == channel_lakes) {
      limit_lake_outflows(v, rec, dir, q, dt, lake_net.data());
      if (p == 0) add_lake_net(v, dir, q, dt, lake_net);
    }
    const pass_sums got =
        sum_by_chunks<pass_sums>(n, sum_chunk_cells, [&](int from, int to, pass_sums& part) {
          for (int i = from; i <= to; ++i) {
            if (v.is_lake(i)) continue;
            const double dh = (q[prev[i]] - q[i]) * scale;
            if (v.book_head_cell(i, dh, out_target, part.booked)) continue;
            h[i] += dh;
          }
        });
    loss += got.booked.loss;
    gain += got.booked.gain;
    outlet_vol += got.booked.outlet;
    if (outlet_on) outlet_vol += outlet_outflow(v, rec, dt, 0.5);
  }
  book_lakes_pc(rec, v, dt);
  *bdy_loss = loss;
  *bdy_gain = gain;
  return outlet_vol;
}

}  // namespace

double ov_route_ade(model_record* rec, double dt) {
  const int n = rec->num_active_cells;
  // An empty interval moves no water (and must not read as a collapsed sub-step).
  if (n <= 0 || rec->ov_depth == nullptr || !(dt > 0.0)) return 0.0;
  rec->ade_call_count += 1;
  // The rest of the run's loops over the cells (rain, infiltration) take no
  // more threads than the sweeps gain from.
  fit_team_to_grid(n);
  ensure_work_arrays(rec);
  const double g2 = rec->gridsize * rec->gridsize;
  if (rec->ade_call_count == 1 || std::fabs(dt - rec->ade_interval) > 1e-9) {
    // Constants of the interval; refreshed should the overland interval change.
    rec->ade_interval = dt;
    rec->ade_cell_area = g2;
    rec->ade_dt_over_area = dt / g2;
  }
  ade_view v = make_view(rec);
  double outlet_vol = 0.0;
  double loss = 0.0, gain = 0.0;
  // The routing comes out the same to the bit on any team, and so do the
  // other loops over the cells of the time steps: while the team turns out
  // slower than one thread (a machine whose cores are all busy), the steps
  // take one thread, from this interval to the next.
  v.team = choose_step_team(rec->ade_team, v.team);
  if (rec->overtype == 2) {
    outlet_vol = route_plain(rec, v, rec->ade_interval, &loss, &gain);
    // A stopped run has reported why; a negative volume alone is water that
    // a held level at the outlet cell gave to the grid.
    if (outlet_vol < 0.0 && status.fatal) return -1.0;
    rec->ade_team.done(std::max(1, rec->ade_substeps_taken));
  } else if (rec->overtype == 3) {
    outlet_vol = route_pc(rec, v, rec->ade_interval, &loss, &gain);
    rec->ade_team.done(1.0);
  }
  if (rec->lowspot_file_flag) {
    double ls_loss = 0.0, ls_gain = 0.0;
    lowspot_weir_flow(rec, dt, &ls_loss, &ls_gain);
    loss += ls_loss;
    gain += ls_gain;
  }
  rec->vol_head_bdy_loss += loss;
  rec->vol_head_bdy_gain += gain;
  return outlet_vol;
}
