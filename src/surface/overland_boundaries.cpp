// Overland boundary cells: the boundary types read from the mapping table,
// their values brought up to the current time, and the fluxes they apply over
// an overland interval: outflow at normal depth over the watershed edge, a
// water level held fixed or following a series, a discharge in or out, and
// exchange with partner cells through rating curves. A boundary cell inside a
// channel lake works on the lake's volume and level instead of its own depth.
// Called by the input set-up (the reader) and by the overland flow step.
#include <cmath>

#include "base/base.h"
#include "input/input.h"
#include "run/model_record.h"
#include "surface/surface.h"

namespace {

constexpr double boundary_exponent = 1.666667;  // depth exponent of the normal-depth outflow
constexpr double cubic_feet = 0.0283168466;     // m3 per ft3
constexpr double head_tol = 1e-8;                // equal water surfaces within this, m
constexpr int partner_type = 99;

bool in_lake(const model_record* rec, int c) {
  return rec->chan_lake_flag && rec->lake_mask != nullptr && rec->lake_wse != nullptr &&
         rec->lake_volume != nullptr && rec->lake_ov_capture != nullptr &&
         rec->lake_ov_out_vol != nullptr && rec->lake_mask[c] >= 1;
}

double level_of(const model_record* rec, int c) {
  return in_lake(rec, c) ? rec->lake_wse[rec->lake_mask[c]]
                         : rec->ov_depth[c] + rec->cell_elevation[c];
}

// Water a cell or its lake can give, as a depth over one cell (m).
double available_depth(const model_record* rec, int c, double area) {
  if (in_lake(rec, c)) {
    const double v = rec->lake_volume[rec->lake_mask[c]];
    return v > 0.0 ? v / area : 0.0;
  }
  const double h = rec->ov_depth[c];
  return h > 0.0 ? h : 0.0;
}

// Moves up to dq m of depth (over one cell) from `from` to `to`: a cell gives
// at most its depth, a lake at most its volume.
void move_water(model_record* rec, int from, int to, double dq, double area) {
  if (!(dq > 0.0)) return;
  const double avail = available_depth(rec, from, area);
  if (dq > avail) dq = avail;
  if (!(dq > 0.0)) return;
  const double v = dq * area;
  if (in_lake(rec, from)) {
    const int L = rec->lake_mask[from];
    rec->lake_volume[L] -= v;
    rec->lake_ov_out_vol[L] += v;
  } else if (dq >= rec->ov_depth[from]) {
    rec->ov_depth[from] = 0.0;
  } else {
    rec->ov_depth[from] -= dq;
  }
  if (in_lake(rec, to)) {
    const int L = rec->lake_mask[to];
    rec->lake_volume[L] += v;
    rec->lake_ov_capture[L] += v;
  } else {
    rec->ov_depth[to] += dq;
  }
}

struct boundary_sums {
  double slope_loss = 0.0;
  double head_gain = 0.0;
  double head_loss = 0.0;
  double q_gain = 0.0;
  double q_loss = 0.0;
  double q_unmet = 0.0;
};

void book_head_change(boundary_sums& s, double v) {
  if (v >= 0.0) {
    s.head_gain += v;
  } else {
    s.head_loss -= v;
  }
}

// Outflow over the watershed edge at normal depth on the boundary slope.
void normal_depth_outflow(model_record* rec, int i, double dt, double area, boundary_sums& s) {
  const int open = (rec->abovecon[i] == 0) + (rec->rightcon[i] == 0) + (rec->belowcon[i] == 0) +
                   (rec->leftcon[i] == 0);
  if (open == 0) return;
  const double slope = rec->ov_bound_value[i];
  const double n = rec->ov_roughness[i];
  if (!(slope > 0.0) || !(n > 0.0)) return;
  const double dx = rec->gridsize;
  if (in_lake(rec, i)) {
    const int L = rec->lake_mask[i];
    const double d = rec->lake_wse[L] - rec->cell_elevation[i];
    if (!(d > 0.0) || !(rec->lake_volume[L] > 0.0)) return;
    double v = std::sqrt(slope) * std::pow(d, boundary_exponent) * dx / n * dt;
    if (v > rec->lake_volume[L]) v = rec->lake_volume[L];
    rec->lake_volume[L] -= v;
    rec->lake_ov_out_vol[L] += v;
    s.slope_loss += v;
    return;
  }
  double& h = rec->ov_depth[i];
  if (!(h > 0.0)) return;
  const double q = std::sqrt(slope) * std::pow(h, boundary_exponent) * dx / n;
  const double dh = q * dt / area;
  // One face's discharge leaves, however many faces are open, until the cell
  // could not feed all of them: then it drains.
  if (open * dh <= h) {
    h -= dh;
    s.slope_loss += dh * area;
  } else {
    s.slope_loss += h * area;
    h = 0.0;
  }
}

// Discharge in (positive) or out of a cell or its lake.
void discharge_boundary(model_record* rec, int i, double dt, double area, bool feet,
                        boundary_sums& s) {
  const double factor = feet ? cubic_feet : 1.0;
  const double q = rec->ov_bound_value[i] * dt / area * factor;  // as a depth
  if (in_lake(rec, i)) {
    const int L = rec->lake_mask[i];
    double v = q * area;
    if (q < 0.0 && -v > rec->lake_volume[L]) {
      s.q_unmet += -v - (rec->lake_volume[L] > 0.0 ? rec->lake_volume[L] : 0.0);
      v = rec->lake_volume[L] > 0.0 ? -rec->lake_volume[L] : 0.0;
    }
    rec->lake_volume[L] += v;
    if (q > 0.0) {
      s.q_gain += v;
      rec->lake_ov_capture[L] += v;
    } else {
      s.q_loss += -v;
      rec->lake_ov_out_vol[L] += -v;
    }
    return;
  }
  double& h = rec->ov_depth[i];
  if (q >= -1e-16) {
    h += q;
    s.q_gain += rec->ov_bound_value[i] * dt * factor;
    return;
  }
  const double held = h > 0.0 ? h : 0.0;
  if (-q <= held) {
    h += q;
    s.q_loss += -q * area;
  } else {
    s.q_unmet += (-q - held) * area;
    s.q_loss += held * area;
    if (held > 0.0) h = 0.0;
  }
}

// Two-way exchange with partner cells through a rating curve of the head
// difference: the differences are taken once, before any water moves.
void head_rating_exchange(model_record* rec, int i, double dt, double area) {
  int* dir = rec->face_dir;
  double* diff = rec->face_head_diff;
  int* nb = rec->cellN;
  elevation_series* curve = rec->ov_rating_curve[static_cast<std::size_t>(i)].series;
  const double w = level_of(rec, i);
  nb[1] = rec->abovecon[i];
  nb[2] = rec->rightcon[i];
  nb[3] = rec->belowcon[i];
  nb[4] = rec->leftcon[i];
  for (int k = 1; k <= 4; ++k) {
    dir[k] = 0;
    diff[k] = 0.0;
    const int m = nb[k];
    if (m == 0 || rec->boundary_type[m] != partner_type) continue;
    diff[k] = w - level_of(rec, m);
    if (diff[k] > head_tol) dir[k] = 1;
    if (diff[k] < -head_tol) dir[k] = -1;
  }
  for (int k = 1; k <= 4; ++k) {  // the partners give
    if (dir[k] != -1) continue;
    const double q = elev_series_value(curve, -diff[k]);
    double dq = q * dt / area;
    if (dq > std::fabs(diff[k])) dq = std::fabs(diff[k]);
    move_water(rec, nb[k], i, dq, area);
  }
  for (int k = 1; k <= 4; ++k) {  // the cell gives
    if (dir[k] != 1) continue;
    const double q = elev_series_value(curve, diff[k]);
    double dq = q * dt / area;
    if (dq > diff[k]) dq = diff[k];
    move_water(rec, i, nb[k], dq, area);
  }
}

// Outflow to partner cells through a rating curve of the depth; each face
// takes the full rating-curve discharge at the depth the earlier faces left.
void depth_rating_outflow(model_record* rec, int i, double dt, double area) {
  const bool lake = in_lake(rec, i);
  const double d0 = lake ? rec->lake_wse[rec->lake_mask[i]] - rec->cell_elevation[i]
                         : rec->ov_depth[i];
  if (!(d0 > 1e-16)) return;
  int* nb = rec->cellN;
  nb[1] = rec->abovecon[i];
  nb[2] = rec->rightcon[i];
  nb[3] = rec->belowcon[i];
  nb[4] = rec->leftcon[i];
  elevation_series* curve = rec->ov_rating_curve[static_cast<std::size_t>(i)].series;
  for (int k = 1; k <= 4; ++k) {
    const int m = nb[k];
    if (m == 0 || rec->boundary_type[m] != partner_type) continue;
    const double d = lake ? d0 : rec->ov_depth[i];
    if (!(d > 0.0)) break;
    const double q = elev_series_value(curve, d);
    move_water(rec, i, m, q * dt / area, area);
  }
}

// The cells of the overland XY boundary points: type 9, their depths set
// from the points' series.
constexpr int xy_point_type = 9;
void mark_xy_cells(model_record* rec) {
  const int n = rec->num_active_cells;
  for (const xy_point& p : rec->project_options.xy_input.ovpts)
    if (p.cell >= 1 && p.cell <= n) rec->boundary_type[p.cell] = xy_point_type;
}

}  // namespace

void read_ov_boundary(model_record* rec) {
  if (!rec->ov_boundary) return;
  const int n = rec->num_active_cells;
  rec->ov_bound_value.alloc(n, "ov_bound_value");
  rec->ov_bound_param.alloc(n, "ov_bound_param");
  rec->boundary_type.alloc(n, "boundary_type");
  rec->ov_rating_curve.assign(static_cast<std::size_t>(n > 0 ? n + 1 : 1), rating_curve_record{});
  rec->ov_bound_update_calls = 0;
  rec->ov_bound_apply_calls = 0;
  const bool table = rec->mapping_table_flag && rec->mapping_table_avail[avail_overland_boundary];
  if (!table) {
    if (!rec->xybdyinput_ovdep_flag) {
      status_set(84);
      status.fatal = 1;
    }
    mark_xy_cells(rec);
    return;
  }
  const table_destinations dest = {rec->ov_bound_value, rec->ov_bound_param, nullptr, nullptr,
                                   nullptr,            nullptr,            nullptr};
  if (read_mapping_table(rec->toolbox_mode, rec->mapping_table_file_name, kind_overland_boundary,
                         dest, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                         rec->grid_rows, rec->grid_cols, rec->mask, rec->rows, rec->cols,
                         &rec->summary_file, 0, nullptr) == 0 ||
      status.fatal) {
    return;
  }
  int rated = 0;
  for (int i = 1; i <= n; ++i) {
    int t = 0;
    if (!truncate_to_int(rec->ov_bound_value[i], t)) {
      fail_input(4000,
                 "The overland boundary type of cell %d in the OVERLAND_BOUNDARY table is not "
                 "a usable number.\nCheck the mapping table file.  Program stopped.\n",
                 i);
      report_status(status);
      return;
    }
    rec->boundary_type[i] = t;
    // A normal-depth outflow runs down the bed slope of its row: a slope
    // below 0 would run the water back in, and the cell would only wall the
    // edge without a word.
    if (t == 1 && rec->ov_bound_param[i] < 0.0) {
      fail_input(4000,
                 "The overland boundary of cell %d in the OVERLAND_BOUNDARY table is an outflow "
                 "at normal depth (type 1)\nwith a bed slope of %g; the slope must be 0 or more.  "
                 "Program stopped.\n",
                 i, rec->ov_bound_param[i]);
      report_status(status);
      return;
    }
    if (t >= 6 && t != partner_type) ++rated;
  }
  mark_xy_cells(rec);
  if (rated == 0) return;
  rec->face_dir.alloc(4, "face_dir");
  rec->face_head_diff.alloc(4, "face_head_diff");
  read_rating_curve_table(rec->ov_rating_curve, rec->mapping_table_file_name, rec->boundary_type,
                          rec->ov_bound_param, n);
}

void update_ov_boundary_values(model_record* rec, double t) {
  const int n = rec->num_active_cells;
  if (rec->boundary_type == nullptr || rec->ov_bound_value == nullptr ||
      rec->ov_bound_param == nullptr)
    return;
  const int* type = rec->boundary_type;
  double* value = rec->ov_bound_value;
  const double* param = rec->ov_bound_param;
  const bool first = rec->ov_bound_update_calls == 0;
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= n; ++i) {
    const int k = type[i];
    if (k == 1 || k == 2) {
      if (first) value[i] = param[i];
    } else if (k < 3 || k > 5) {
      value[i] = 0.0;
    }
  }
  // Series values: the series lookup reports an unknown index itself, so it
  // runs after the parallel loop, in cell order.
  for (int i = 1; i <= n; ++i) {
    const int k = type[i];
    if (k < 3 || k > 5) continue;
    int index = 0;
    truncate_to_int(param[i], index);
    value[i] = time_series_index_value(index, t);
  }
  rec->ov_bound_update_calls += 1;
}

void apply_ov_boundaries(model_record* rec, double dt, double t) {
  const int n = rec->num_active_cells;
  if (rec->boundary_type == nullptr || rec->ov_bound_value == nullptr || !(dt > 0.0)) return;
  if (rec->ov_bound_apply_calls == 0) {
    rec->ov_bound_area = rec->gridsize * rec->gridsize;
    for (int& c : rec->cellN) c = 0;
  }
  const double area = rec->ov_bound_area;
  const bool first = rec->ov_bound_apply_calls == 0;
  boundary_sums s;
  for (int i = 1; i <= n; ++i) {
    switch (rec->boundary_type[i]) {
      case 1:
        normal_depth_outflow(rec, i, dt, area, s);
        break;
      case 2:
        if (first && !in_lake(rec, i)) {
          double d = rec->ov_bound_value[i] - rec->cell_elevation[i];
          if (!(d > 0.0)) d = 0.0;
          book_head_change(s, (d - rec->ov_depth[i]) * area);
          rec->ov_depth[i] = d;
        }
        break;
      case 3:
        if (!in_lake(rec, i)) {
          double d = rec->ov_bound_value[i] - rec->cell_elevation[i];
          if (!(d > 0.0)) d = 0.0;
          book_head_change(s, (d - rec->ov_depth[i]) * area);
          rec->ov_depth[i] = d;
        }
        break;
      case 4:
      case 5:
        discharge_boundary(rec, i, dt, area, rec->boundary_type[i] == 4, s);
        break;
      case 6:
        if (rec->face_dir != nullptr) head_rating_exchange(rec, i, dt, area);
        break;
      case 7:
        if (rec->face_dir != nullptr) depth_rating_outflow(rec, i, dt, area);
        break;
      default:
        break;
    }
  }
  // The XY points hold their cells at the depths of their series, as a
  // series-driven water level does.
  const xy_input& xy = rec->project_options.xy_input;
  if (!xy.ovpts.empty()) {
    double gained = 0.0, lost = 0.0;
    apply_ov_xy_boundary(xy, rec->ov_depth.data(), gained, lost, rec->gridsize, t);
    s.head_gain += gained;
    s.head_loss += lost;
  }
  rec->vol_head_bdy_loss += s.head_loss;
  rec->vol_head_bdy_gain += s.head_gain;
  rec->vol_slope_bdy_loss += s.slope_loss;
  rec->vol_q_bdy_gain += s.q_gain;
  rec->vol_q_bdy_loss += s.q_loss;
  rec->vol_q_bdy_unmet += s.q_unmet;
  rec->ov_bound_apply_calls += 1;
}
