// Explicit routing of overland sheet flow: every cell face carries a Manning
// (or wetland) flow driven by the water-surface slope across it, the faces'
// depth changes are gathered per cell and applied, and the interval is routed
// again with a third of the sub-step whenever a face would move too much
// water. Exchanges with overland and channel lakes, flow over dike low spots
// and the normal-depth outflow at the outlet cell follow.
// Called by the overland flow step once per overland interval (OVERTYPE 1).
#include <cmath>
#include <cstdio>
#include <vector>

#include <omp.h>

#include "base/base.h"
#include "run/model_record.h"
#include "surface/overland_view.h"
#include "surface/surface.h"

namespace {

constexpr double split_depth_change = 0.06;  // a face moving this much depth splits the step, m
constexpr double split_negative = -0.0001;   // a donor left below this depth splits the step, m
constexpr double substep_floor = 0.005;      // no division at or below this sub-step, s
constexpr int max_divisions = 5;             // per call: 1/243 of the starting sub-step
constexpr int reduced_calls = 4;             // calls that start with the divided sub-step
constexpr double outlet_exponent = 1.666667;  // depth exponent of the outlet's normal-depth flow
constexpr double min_slope = 1e-20;
// Grids smaller than this are swept on one thread; the depths do not depend on it.
constexpr int parallel_min_cells = 2048;

using overland::channel_lakes;
using overland::no_lakes;
using overland::overland_lakes;

// The face view with the slopes of the cells and the slope offset of the
// ordinary faces (smaller where lakes take part).
struct exp_view : overland::face_view {
  const double* sx = nullptr;
  const double* sy = nullptr;
  double offset = 1e-30;
};

exp_view make_view(model_record* rec) {
  exp_view v;
  overland::fill_face_view(v, rec, true, true);
  v.sx = rec->slope_x;
  v.sy = rec->slope_y;
  if (v.mode != no_lakes) v.offset = 1e-20;
  return v;
}

inline double clamp_slope(double s) { return std::fabs(s) < min_slope ? min_slope : s; }

// Manning flow per unit width (m2/s) with the sign of s.
inline double manning_unit(double s, double n, double d) {
  if (d <= 0.0) return 0.0;
  // d^(5/3) as d * cbrt(d^2): the same power, at a fraction of the cost of pow.
  const double q = std::sqrt(std::fabs(s)) / n * (d * std::cbrt(d * d));
  return s < 0.0 ? -q : q;
}

// Flow per unit width of a face whose upper cell i lies in a wetland.
double wetland_face(const exp_view& v, int i, int j, int dir, double sf, const double* h) {
  const double layer = v.wet_val(i, wet_layer_depth);
  const double layer_k = v.wet_val(i, wet_layer_k);
  const bool wj = v.is_wetland(j);
  double d;
  if (sf >= 0.0) {
    d = h[i] - layer;
  } else {
    d = wj ? h[j] - layer : h[j] - v.ret[j];
  }
  if (d <= 0.0) {
    if (sf >= 0.0) return h[i] > 0.0 ? sf * h[i] * layer_k : 0.0;
    return wj && h[j] > 0.0 ? sf * h[j] * layer_k : 0.0;
  }
  if (wj) {
    const double t = v.wet_val(i, wet_transition_depth);
    const double qm = manning_unit(sf, v.wet_val(i, wet_manning_n), d);
    const double ql = d * sf * v.wet_val(i, wet_surface_k);
    const double above = d <= t ? qm * d / t + (1.0 - d / t) * ql : qm;
    return sf * layer * layer_k + above;
  }
  if (sf >= 0.0) return manning_unit(sf, v.rough[j], d);
  return manning_unit(sf, dir == 0 ? v.rough[i] : v.rough[j], d);
}

// Flow per unit width (m2/s, positive toward j) through the right (dir 0) or
// bottom (dir 1) face of cell i, from the depths h.
double face_flow(const exp_view& v, int i, int dir, const double* h) {
  const int j = dir == 0 ? v.right[i] : v.below[i];
  if (j == 0) return 0.0;
  if (v.dike != nullptr && (v.dike[i] & (dir == 0 ? 2 : 4))) return 0.0;
  const bool li = v.is_lake(i);
  const bool lj = v.is_lake(j);
  if (li && lj) return 0.0;
  if (lj) {  // ordinary i beside a lake cell j
    const double wse = v.lake_level(j);
    const double sf = clamp_slope((v.z[i] + h[i] - wse) / v.g + min_slope);
    double d = h[i] - v.ret[i];
    if (v.mode == channel_lakes && sf <= 0.0) d = wse - v.z[i];
    return manning_unit(sf, v.rough[i], d);
  }
  if (li) {  // lake cell i beside an ordinary j
    const double wse = v.lake_level(i);
    double sf = (wse - (v.z[j] + h[j])) / v.g;
    if (v.mode == overland_lakes) sf += min_slope;
    sf = clamp_slope(sf);
    double d = h[j] - v.ret[j];
    if (v.mode == channel_lakes && sf >= 0.0) d = wse - v.z[j];
    return manning_unit(sf, v.rough[j], d);
  }
  const double s0 = dir == 0 ? v.sx[i] : v.sy[i];
  const double sf = clamp_slope(s0 - (h[j] - h[i]) / v.g + v.offset);
  if (v.is_wetland(i)) return wetland_face(v, i, j, dir, sf, h);
  // The water flows above the retention of the cell it leaves.
  const double d = sf > 0.0 ? h[i] - v.ret[i] : h[j] - v.ret[j];
  return manning_unit(sf, v.rough[i], d);
}

// Whether a face flow q (m2/s) between i and j over the sub-step dt_s moves
// too much water: 0.06 m of depth, or more than the giving cell holds. The
// giving cell and the depth change are returned.
bool face_offends(const exp_view& v, int i, int j, double q, double dt_s, const double* h,
                  int* donor, double* dhh) {
  *dhh = q * dt_s / v.g;
  const double du = std::fabs(*dhh);
  *donor = q >= 0.0 ? i : j;
  if (j == 0) return false;
  if (du >= split_depth_change) return true;
  // A lake or a held level never runs dry.
  if (v.is_lake(*donor) || v.is_head_cell(*donor)) return false;
  return h[*donor] - du < split_negative;
}

// Face flows of one direction for every cell (from the depths h); returns the
// number of offending faces unless `test` is false.
int sweep_direction(const exp_view& v, int dir, const double* h, double dt_s, bool test,
                    double* q) {
  const int n = v.n;
  int offending = 0;
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells) reduction(+ : offending)
  for (int i = 1; i <= n; ++i) {
    const double f = face_flow(v, i, dir, h);
    q[i] = f;
    if (!test || f == 0.0) continue;
    const int j = dir == 0 ? v.right[i] : v.below[i];
    int donor = 0;
    double dhh = 0.0;
    if (face_offends(v, i, j, f, dt_s, h, &donor, &dhh)) ++offending;
  }
  return offending;
}

// The split lines of the offending faces of one direction, in cell order.
void print_split_lines(const exp_view& v, int dir, const double* h, const double* q,
                       double dt_s, bool first_only, int quiet) {
  const char axis = dir == 0 ? 'x' : 'y';
  for (int i = 1; i <= v.n; ++i) {
    if (q[i] == 0.0) continue;
    const int j = dir == 0 ? v.right[i] : v.below[i];
    int donor = 0;
    double dhh = 0.0;
    if (!face_offends(v, i, j, q[i], dt_s, h, &donor, &dhh)) continue;
    const double du = std::fabs(dhh);
    if (v.mode == channel_lakes) {
      if (quiet) return;
      if (du > split_depth_change) {
        std::printf("  ]%c:_U_%2.4lf H%2.4lf Q:%4.2lf dt:%4.2lf j:%d\n", axis, du, dhh, q[i],
                    dt_s, donor);
        std::fputs("    -> Cell Exceded Celerity Check\n", stdout);
      } else {
        std::printf("  ]%c: h+dh < 0.00   (h+dh=%lf)  j:%d\n", axis, h[donor] - du, donor);
        std::fputs("    -> Outflow Exceeded Water Depth\n", stdout);
      }
    } else if (v.mode == no_lakes) {
      std::printf("need to split...(%c-dir) curr_du=%lf, dhh=%lf, h[j]+dhh=%lf\n", axis, du, dhh,
                  h[donor] - du);
    }
    if (first_only) return;
  }
}

// Books the exchange of each lake with its ordinary neighbours over dt_s,
// face by face by the sign of the face flow.
void book_lake_faces(const exp_view& v, model_record* rec, double dt_s) {
  if (v.mode == no_lakes) return;
  for (int i = 1; i <= v.n; ++i) {
    for (int dir = 0; dir < 2; ++dir) {
      const int j = dir == 0 ? v.right[i] : v.below[i];
      if (j == 0) continue;
      const bool li = v.is_lake(i);
      const bool lj = v.is_lake(j);
      if (li == lj) continue;
      const double q = dir == 0 ? rec->ov_qx[i] : rec->ov_qy[i];
      const double into = (lj ? q : -q) * v.g * dt_s;  // volume into the lake
      const int cell = lj ? j : i;
      if (v.mode == channel_lakes) {
        const int L = v.clake[cell];
        if (into > 0.0) {
          rec->exp_lake_in[L] += into;
        } else {
          rec->exp_lake_out[L] -= into;
        }
      } else {
        rec->exp_olake_acc[v.olake[cell]] += into;
      }
    }
  }
}

// The depth change (m) of ordinary cell i over dt_s from the face flows of
// both directions.
inline double cell_change(const exp_view& v, const model_record* rec, int i, double dt_s) {
  return (rec->ov_qx[v.left[i]] - rec->ov_qx[i] + rec->ov_qy[v.above[i]] - rec->ov_qy[i]) * dt_s /
         v.g;
}

// Whether cell i would be left below the split tolerance by all its faces
// together: a cell that gives through several faces can be overdrawn while
// no face alone takes more than it holds. Lakes and held levels never run dry.
inline bool cell_overdrawn(const exp_view& v, const model_record* rec, int i, double dt_s,
                           const double* h) {
  if (v.is_lake(i) || v.is_head_cell(i)) return false;
  return h[i] + cell_change(v, rec, i, dt_s) < split_negative;
}

// The number of overdrawn cells after both sweeps of a sub-step.
int overdrawn_cells(const exp_view& v, const model_record* rec, double dt_s, const double* h) {
  const int n = v.n;
  int count = 0;
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells) reduction(+ : count)
  for (int i = 1; i <= n; ++i) {
    if (cell_overdrawn(v, rec, i, dt_s, h)) ++count;
  }
  return count;
}

// The split lines of the overdrawn cells, in cell order.
void print_overdrawn_lines(const exp_view& v, const model_record* rec, const double* h,
                           double dt_s, bool first_only, int quiet) {
  for (int i = 1; i <= v.n; ++i) {
    if (!cell_overdrawn(v, rec, i, dt_s, h)) continue;
    const double dh = cell_change(v, rec, i, dt_s);
    if (v.mode == channel_lakes) {
      if (quiet) return;
      std::printf("  ]c: h+dh < 0.00   (h+dh=%lf)  j:%d\n", h[i] + dh, i);
      std::fputs("    -> Outflow Exceeded Water Depth\n", stdout);
    } else if (v.mode == no_lakes) {
      std::printf("need to split...(cell %d) h=%lf, dh=%lf, h+dh=%lf\n", i, h[i], dh, h[i] + dh);
    }
    if (first_only) return;
  }
}

// Depth (m) that ordinary cell i gives through its four faces over dt_s.
inline double cell_outflow(const exp_view& v, const model_record* rec, int i, double dt_s) {
  const double* qx = rec->ov_qx;
  const double* qy = rec->ov_qy;
  double out = 0.0;
  if (qx[i] > 0.0) out += qx[i];
  if (qy[i] > 0.0) out += qy[i];
  if (v.left[i] != 0 && qx[v.left[i]] < 0.0) out -= qx[v.left[i]];
  if (v.above[i] != 0 && qy[v.above[i]] < 0.0) out -= qy[v.above[i]];
  return out * dt_s / v.g;
}

// A cell gives no more than it holds at the start of the sub-step: where
// its faces together would take more (within the split tolerance, or once
// the sub-step can be divided no further), each of its outflows is cut to
// the same share of what it would take. A face carries one flow, so what
// the giver loses is what the receiver gains. Lakes and held levels give
// what their faces ask.
void limit_outflows(const exp_view& v, model_record* rec, double dt_s, const double* h) {
  const int n = v.n;
  double* share = rec->exp_outflow_share;
  int cut = 0;
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells) reduction(+ : cut)
  for (int i = 1; i <= n; ++i) {
    share[i] = 1.0;
    if (v.is_lake(i) || v.is_head_cell(i)) continue;
    const double out = cell_outflow(v, rec, i, dt_s);
    if (!(out > h[i])) continue;
    // A hair under the exact share, so that the sum of the cut faces in any
    // order cannot leave the cell below zero by round-off.
    share[i] = h[i] > 0.0 ? h[i] / out * (1.0 - 1e-12) : 0.0;
    ++cut;
  }
  if (cut == 0) return;
  double* qx = rec->ov_qx;
  double* qy = rec->ov_qy;
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells)
  for (int i = 1; i <= n; ++i) {
    if (qx[i] != 0.0) qx[i] *= share[qx[i] > 0.0 ? i : v.right[i]];
    if (qy[i] != 0.0) qy[i] *= share[qy[i] > 0.0 ? i : v.below[i]];
  }
}

// Nor does a channel lake give its neighbours more than it holds at the
// start of the sub-step (see overland::limit_channel_lake_outflows): the
// lake's level stays as it was through the interval, so a lake that runs
// short within it would otherwise go on giving water it no longer has.
void limit_lake_outflows(const exp_view& v, model_record* rec, double dt_s) {
  if (v.mode != channel_lakes) return;
  std::vector<double> held(static_cast<std::size_t>(rec->num_lakes) + 1, 0.0);
  for (int L = 1; L <= rec->num_lakes; ++L)
    held[L] = rec->lake_volume[L] + rec->exp_lake_in[L] - rec->exp_lake_out[L];
  overland::limit_channel_lake_outflows(v, held, rec->ov_qx, rec->ov_qy, v.g * dt_s);
}

using apply_result = overland::head_volumes;

// Gathers the face flows of every ordinary cell over dt_s and applies them.
// Head-type cells keep their depth: what they take or give is booked.
apply_result apply_changes(const exp_view& v, model_record* rec, double dt_s) {
  const int n = v.n;
  double* h = rec->ov_depth;
  double* change = rec->ov_depth_change;
  const double* qx = rec->ov_qx;
  const double* qy = rec->ov_qy;
  const int outlet = rec->chan_explic == 0 ? rec->outlet_cell : -1;
  const double scale = dt_s / v.g;
  // The booked volumes are summed by chunks of cells, so that they do not
  // depend on the team.
  return sum_by_chunks<apply_result>(n, sum_chunk_cells, [&](int from, int to, apply_result& part) {
    for (int i = from; i <= to; ++i) {
      if (v.is_lake(i)) continue;
      const double dh = (qx[v.left[i]] - qx[i] + qy[v.above[i]] - qy[i]) * scale;
      change[i] = dh;
      if (v.book_head_cell(i, dh, outlet, part)) continue;
      h[i] += dh;
    }
  });
}

void ensure_arrays(model_record* rec) {
  const int n = rec->num_active_cells;
  if (rec->exp_saved_depth == nullptr) rec->exp_saved_depth.alloc(n);
  if (rec->exp_outflow_share == nullptr) rec->exp_outflow_share.alloc(n);
  if (rec->chan_lake_flag && rec->num_lakes > 0) {
    if (rec->exp_lake_in == nullptr) rec->exp_lake_in.alloc(rec->num_lakes);
    if (rec->exp_lake_out == nullptr) rec->exp_lake_out.alloc(rec->num_lakes);
  }
  if (rec->overland_lake_map_flag && rec->num_olakes > 0 && rec->exp_olake_acc == nullptr) {
    rec->exp_olake_acc.alloc(rec->num_olakes);
  }
}

void zero_lake_accumulators(model_record* rec, const exp_view& v) {
  if (v.mode == channel_lakes) {
    for (int L = 0; L <= rec->num_lakes; ++L) {
      rec->exp_lake_in[L] = 0.0;
      rec->exp_lake_out[L] = 0.0;
    }
  } else if (v.mode == overland_lakes) {
    for (int L = 0; L <= rec->num_olakes; ++L) rec->exp_olake_acc[L] = 0.0;
  }
}

void fold_lake_accumulators(model_record* rec, const exp_view& v) {
  if (v.mode == channel_lakes) {
    for (int L = 1; L <= rec->num_lakes; ++L) {
      rec->lake_volume[L] += rec->exp_lake_in[L] - rec->exp_lake_out[L];
      rec->lake_ov_capture[L] += rec->exp_lake_in[L];
      rec->lake_ov_out_vol[L] += rec->exp_lake_out[L];
    }
  } else if (v.mode == overland_lakes) {
    for (int L = 1; L <= rec->num_olakes; ++L) {
      rec->olake_records[L].inflow += rec->exp_olake_acc[L];
    }
  }
}

// Normal-depth outflow of the outlet cell over dt: never more than it holds.
double outlet_outflow(const exp_view& v, model_record* rec, double dt) {
  const int o = rec->outlet_cell;
  if (o < 1 || o > v.n || v.is_head_cell(o) || v.is_lake(o)) return 0.0;
  double& h = rec->ov_depth[o];
  if (!(h > 0.0)) return 0.0;
  const double q = std::sqrt(rec->outslope) * std::pow(h, outlet_exponent) * v.g / v.rough[o];
  const double held = h * v.g2;
  const double vol = q * dt;
  if (!(vol < held)) {
    h = 0.0;
    return held;
  }
  h -= vol / v.g2;
  return vol;
}

}  // namespace

double ov_route_explicit(model_record* rec, double dt) {
  const int n = rec->num_active_cells;
  if (n <= 0 || rec->ov_depth == nullptr || !(dt > 0.0)) return 0.0;
  // The run's loops over the cells take no more threads than such a grid
  // gains from.
  fit_team_to_grid(n);
  // The routing and the other loops over the cells come out the same on any
  // team: while the team turns out slower than one thread (a machine whose
  // cores are all busy), the steps take one thread.
  choose_step_team(rec->exp_team, n >= parallel_min_cells ? omp_get_max_threads() : 1);
  rec->exp_team.done(1.0);
  ensure_arrays(rec);
  const exp_view v = make_view(rec);
  const int quiet = rec->quiet;
  double* h = rec->ov_depth;
  double* saved = rec->exp_saved_depth;
  rec->ov_qx[0] = 0.0;
  rec->ov_qy[0] = 0.0;

  // Start of the call: parity, sub-step and the saved depths.
  rec->exp_call_parity = rec->exp_call_parity == 1 ? 0 : 1;
  double dt_s = dt;
  if (rec->exp_calls_left > 0) {
    rec->exp_calls_left -= 1;
    dt_s = rec->exp_reduced_substep;
    rec->exp_reduced_in_force = 1;
  } else if (rec->exp_reduced_in_force == 1) {
    if (!quiet) std::printf("Resetting time step to %4.2lf for overland flow...\n", dt);
    rec->exp_reduced_in_force = 0;
  }
  if (!(dt_s > 0.0)) dt_s = dt;
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells)
  for (int i = 0; i <= n; ++i) {
    saved[i] = h[i];
    rec->ov_depth_change[i] = 0.0;
  }

  const int first = rec->exp_call_parity == 1 ? 1 : 0;
  int divisions = 0;
  double outlet_vol = 0.0, loss = 0.0, gain = 0.0;
  for (bool first_try = true;; first_try = false) {
    // Restart point: the whole interval again from the saved depths.
    if (!first_try) {
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells)
      for (int i = 1; i <= n; ++i) {
        h[i] = saved[i];
        rec->ov_depth_change[i] = 0.0;
        rec->ov_qx[i] = 0.0;
        rec->ov_qy[i] = 0.0;
      }
    }
    zero_lake_accumulators(rec, v);
    // Face volumes of the interval, for the constituent transport.
    if (rec->ov_vol_x != nullptr && rec->ov_vol_y != nullptr) {
      rec->ov_vol_x.fill(0.0);
      rec->ov_vol_y.fill(0.0);
    }
    outlet_vol = loss = gain = 0.0;
    bool stop = false;
    bool restart = false;
    double elapsed = 0.0;
    while (dt - elapsed > 1e-9 && !restart) {
      // The last sub-step takes what is left of the interval.
      double step = dt_s;
      if (dt - elapsed - step < 1e-4) step = dt - elapsed;
      // The split decision on offending faces or cells; `print` shows them
      // (only the first at the sub-step floor).
      const auto split = [&](const auto& print) {
        if (step <= substep_floor) {
          print(true);
          stop = true;
        } else if (divisions < max_divisions) {
          print(false);
          dt_s = step / 3.0;
          if (!quiet) std::printf(" *Changing overland time step to %4.2lf seconds...\n", dt_s);
          ++divisions;
          rec->exp_reduced_substep = dt_s;
          rec->exp_calls_left = reduced_calls;
          restart = true;
        } else {
          print(false);
          stop = true;
          if (!quiet) {
            std::fputs(" *Time step to small to divide, continuing with current time step\n",
                       stdout);
          }
        }
      };
      for (int p = 0; p < 2 && !restart; ++p) {
        const int dir = (first + p) % 2;
        double* q = dir == 0 ? rec->ov_qx : rec->ov_qy;
        const int offending = sweep_direction(v, dir, h, step, !stop, q);
        if (offending == 0) continue;
        split([&](bool first_only) { print_split_lines(v, dir, h, q, step, first_only, quiet); });
      }
      if (restart) break;
      // No face alone may overdraw the cell that gives, nor may all of its
      // faces together.
      if (!stop && overdrawn_cells(v, rec, step, h) > 0) {
        split([&](bool first_only) { print_overdrawn_lines(v, rec, h, step, first_only, quiet); });
        if (restart) break;
      }
      limit_outflows(v, rec, step, h);
      limit_lake_outflows(v, rec, step);
      book_lake_faces(v, rec, step);
      if (rec->ov_vol_x != nullptr && rec->ov_vol_y != nullptr) {
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells)
        for (int i = 1; i <= n; ++i) {
          rec->ov_vol_x[i] += rec->ov_qx[i] * v.g * step;
          rec->ov_vol_y[i] += rec->ov_qy[i] * v.g * step;
        }
      }
      const apply_result r = apply_changes(v, rec, step);
      outlet_vol += r.outlet;
      loss += r.loss;
      gain += r.gain;
      elapsed += step;
    }
    if (!restart) break;
  }
  fold_lake_accumulators(rec, v);

  if (rec->lowspot_file_flag) {
    double ls_loss = 0.0, ls_gain = 0.0;
    lowspot_weir_flow(rec, dt, &ls_loss, &ls_gain);
    loss += ls_loss;
    gain += ls_gain;
  }
  rec->vol_head_bdy_loss += loss;
  rec->vol_head_bdy_gain += gain;

  double result = 0.0;
  if (rec->chan_explic == 0) result = outlet_vol + outlet_outflow(v, rec, dt);
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells)
  for (int i = 1; i <= n; ++i) {
    rec->ov_qx[i] *= v.g;
    rec->ov_qy[i] *= v.g;
  }
  return result;
}
