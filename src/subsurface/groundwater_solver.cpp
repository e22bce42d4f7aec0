// Two-dimensional saturated groundwater flow under the grid: the unconfined,
// vertically averaged aquifer on a five-point stencil, implicit in time, with
// Picard passes for the head-dependent transmissivity and line successive
// over-relaxation for each linear system. Held heads, pumping, leakage,
// recharge and the channel, lake and tile exchanges enter as per-cell terms.
// Called by the groundwater time step once per groundwater interval.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"

namespace {

constexpr int parallel_min_cells = 2048;
constexpr double picard_tolerance = 0.001;  // m, largest head change between passes
constexpr int picard_notice_pass = 49;
constexpr int picard_pass_limit = 1000;
constexpr double head_floor = 0.001;        // m above the aquifer bottom
constexpr double min_thickness = 0.001;     // m, transmissivity floor
constexpr double pumping_thickness = 0.01;  // m, below it no pumping and no leakage

bool held(const int* type, int i) { return type != nullptr && (type[i] == 2 || type[i] == 5); }

bool console_may_print(const model_record* rec) {
  return process_info.process_number == 0 && !rec->toolbox_mode && !rec->super_quiet;
}

// Harmonic face conductance between a cell (T, d) and its neighbour (Tn, dn)
// across a face normal to d, per unit area of the cell (1/s).
double face_coefficient(double T, double d, double Tn, double dn) {
  const double denom = dn * T + d * Tn;
  if (!(denom > 0.0)) return 0.0;
  return 2.0 * T * Tn / denom / d;
}

// Work arrays of the solver, sized by this run's grid.
void prepare_work_arrays(model_record* rec) {
  const int n = rec->num_active_cells;
  owning_array<double>* arrays[] = {
      &rec->gw_tx,          &rec->gw_ty,          &rec->gw_sat_thickness, &rec->gw_sink_rate,
      &rec->gw_coef_north,  &rec->gw_coef_south,  &rec->gw_coef_east,     &rec->gw_coef_west,
      &rec->gw_coef_centre, &rec->gw_rhs,         &rec->gw_tri_upper,     &rec->gw_tri_diag,
      &rec->gw_tri_lower,   &rec->gw_tri_rhs,     &rec->gw_sweep_prev,    &rec->gw_substep_head,
      &rec->gw_prev_iterate, &rec->gw_leakage,    &rec->gw_pumping,       &rec->gw_bound_flux,
      &rec->gw_unsat_exchange, &rec->gw_well_rate, &rec->gw_well_deficit, &rec->gw_well_pumped};
  for (owning_array<double>* a : arrays)
    if (a->data() == nullptr || a->size() < n) a->alloc(n);
}

// Storage coefficient at the water table and the number of soil nodes the
// water table would cross over a sub-step of `sub` seconds (Richards path).
// May shorten the sub-step where one bottom node would fill too fast.
int column_crossings(model_record* rec, int i, double& sub) {
  const int k = rec->numcells[i];
  const double q = rec->gw_sink_rate[i];
  double* S = rec->gw_storage;
  if (k < 2) return 0;
  if (rec->cell_elevation[i] <= rec->water_table_elev[i]) {
    S[i] = rec->THETAS[i][1];
    return 0;
  }
  const double ts = rec->THETAS[i][k - 1];
  S[i] = ts;
  if (k <= 2) {
    const double d = ts - rec->THETA[i][k - 1];
    const double z = rec->DZ[i][k - 1];
    if (q != 0.0 && d > 0.0 && z > 0.0 && -(q * 100.0 * sub) / (d * z) > z)
      sub = std::max(-(d * z) / (q * 100.0), 1.0);
    return 0;
  }
  if (q > 0.0) {
    const double dz = rec->DZ[i][k];
    if (!(ts > 0.0) || !(dz > 0.0)) return 0;
    const double c = q * sub * 100.0 / ts / dz;
    return c < 1e9 ? static_cast<int>(c) : 1000000000;
  }
  // Rising: fill the nodes above the water table with the inflow.
  double r = -q * sub * 100.0;  // cm
  const double top_spacing = cell_soil_value(rec, i, 31);
  double T = 0.0, W = 0.0;
  int visited = 0, last = k - 1;
  for (int j = k - 1; r > 0.0 && visited < 100000; --j) {
    double t = j >= 1 ? rec->DZ[i][j] : top_spacing;
    const double w = j >= 1 ? rec->THETAS[i][j] : 1.0;
    if (!(t > 0.0) || !(w > 0.0)) break;
    r -= t * w;
    if (r < 0.0) t = (t * w + r) / w;
    T += t;
    W += t * w;
    ++visited;
    last = j;
  }
  if (visited > 0 && T > 0.0 && (last <= 1 || T > rec->DZ[i][last - 1])) S[i] = W / T;
  return visited;
}

// Volume through the held faces of every type-2 cell over dt, with the free
// neighbours' conductances of the last pass (+ = into the aquifer).
void book_held_faces(model_record* rec, double dt) {
  const int n = rec->num_active_cells;
  const int* type = rec->gwbound;
  const double* h = rec->water_table_elev;
  for (int i = 1; i <= n; ++i) {
    if (type == nullptr || type[i] != 2) continue;
    double v = 0.0;
    const struct {
      int cell;
      const double* coef;  // the neighbour's coefficient towards this cell
    } faces[] = {{rec->abovecon[i], rec->gw_coef_south},
                 {rec->belowcon[i], rec->gw_coef_north},
                 {rec->leftcon[i], rec->gw_coef_east},
                 {rec->rightcon[i], rec->gw_coef_west}};
    for (const auto& f : faces) {
      const int j = f.cell;
      if (j <= 0 || type[j] == 0 || type[j] == 2) continue;
      v += f.coef[j] * rec->gw_dx[j] * rec->gw_dy[j] * (h[i] - h[j]) * dt;
    }
    rec->gw_bound_flux[i] += v;
  }
}

}  // namespace

bool gw_lsor_solve(model_record* rec) {
  const int rows = rec->rows;
  const int cols = rec->cols;
  int** mask = rec->mask;
  double* h = rec->water_table_elev;
  const double* cn = rec->gw_coef_north;
  const double* cs = rec->gw_coef_south;
  const double* ce = rec->gw_coef_east;
  const double* cw = rec->gw_coef_west;
  const double* cc = rec->gw_coef_centre;
  const double* b = rec->gw_rhs;
  double* lo = rec->gw_tri_lower;
  double* di = rec->gw_tri_diag;
  double* up = rec->gw_tri_upper;
  double* x = rec->gw_tri_rhs;
  double* prev = rec->gw_sweep_prev;
  const double w = rec->gw_relax_coeff;
  const double tol = rec->gw_lsor_con;
  const bool by_rows = rec->gw_lsor_dir == 1;
  const bool forward = rec->gw_sweep_order == 1;
  const int lines = by_rows ? rows : cols;
  const int length = by_rows ? cols : rows;
  // Cell numbers of one line, in line order (at most one per grid position).
  int* cell_of = rec->gw_line_cells.data();
  if (cell_of == nullptr || rec->gw_line_cells.size() < std::max(rows, cols)) {
    rec->gw_line_cells.alloc(std::max(rows, cols));
    cell_of = rec->gw_line_cells.data();
  }

  for (int sweep = 1; sweep <= rec->gw_lsor_sweep_limit; ++sweep) {
    ++rec->gw_lsor_sweeps;
    double largest = 1e-20;
    for (int l = 0; l < lines; ++l) {
      const int line = forward ? l + 1 : lines - l;
      int m = 0;
      for (int p = 1; p <= length; ++p) {
        const int r = by_rows ? line : p;
        const int c = by_rows ? p : line;
        const int i = mask[r][c];
        if (i == 0) continue;
        ++m;
        cell_of[m] = i;
        di[m] = cc[i];
        if (by_rows) {
          lo[m] = cw[i];
          up[m] = ce[i];
          x[m] = b[i] - cn[i] * h[mask[r - 1][c]] - cs[i] * h[mask[r + 1][c]];
        } else {
          lo[m] = cn[i];
          up[m] = cs[i];
          x[m] = b[i] - cw[i] * h[mask[r][c - 1]] - ce[i] * h[mask[r][c + 1]];
        }
      }
      if (m == 0) continue;
      // A line that cannot be solved (zero or non-finite pivot) gives NaN
      // changes, which stop the iteration below with its message.
      if (!tridiag_solve(di, m, up, lo, x))
        for (int k = 1; k <= m; ++k) x[k] = std::numeric_limits<double>::quiet_NaN();
      for (int k = 1; k <= m; ++k) {
        const int i = cell_of[k];
        prev[i] = h[i];
        const double d = x[k] - prev[i];
        h[i] = prev[i] + w * d;
        const double a = std::fabs(d);
        if (a > largest || std::isnan(d)) largest = std::isnan(d) ? HUGE_VAL : a;
      }
    }
    if (largest < tol) return true;
    if (!std::isfinite(largest)) break;
  }
  fail_input(4000,
             "Error: the groundwater line iteration did not reach GW_LSOR_CON after %d sweeps.\n",
             rec->gw_lsor_sweep_limit);
  report_status(status);
  return false;
}

double solve_groundwater_flow(model_record* rec, double dt) {
  const int n = rec->num_active_cells;
  rec->gw_richards_exchange = 0.0;
  rec->gw_solve_storage_change = 0.0;
  rec->gw_solve_floor_water = 0.0;
  // A zero or negative interval moves no water: nothing is consumed.
  if (!(dt > 0.0) || n <= 0) return 0.0;
  prepare_work_arrays(rec);
  if (rec->wells_active) apply_active_wells(rec->gw_pumping, rec->julian_time, rec->gridsize);

  const int* type = rec->gwbound;
  double* h = rec->water_table_elev;
  const double* bottom = rec->aquifer_bottom_elev;
  const double* dx = rec->gw_dx;
  const double* dy = rec->gw_dy;
  double* sink = rec->gw_sink_rate;
  double* S = rec->gw_storage;
  const bool richards = rec->inf_richards != 0;
  const bool tiles = rec->storm_sewer_flag && rec->leaky_pipes_flag && rec->cell_tile_volume;
  const bool lakes = rec->chan_lake_flag && rec->lake_loss_flag == 1 && rec->lake_seep_vol;
  const bool streams = rec->chan_explic && rec->chan_seep_vol;
  const double leakage_rate = rec->gw_leakage_rate / 100.0 / 3600.0;  // cm/h to m/s

  // Interval set-up: the sink of every free cell from its exchanges.
  double total = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (held(type, i)) continue;
    const double area = dx[i] * dy[i];
    double tile = 0.0, lake = 0.0, stream = 0.0;
    if (tiles) {
      tile = rec->cell_tile_volume[i] / dt / area;
      rec->cell_tile_volume[i] = 0.0;
    }
    if (lakes) {
      lake = rec->lake_seep_vol[i] / dt / area;
      if (lake != 0.0) rec->lake_seep_vol[i] = 0.0;
    }
    if (streams) {
      stream = rec->chan_seep_vol[i] / dt / area;
      rec->chan_seep_vol[i] = 0.0;
    }
    double e = 0.0;
    if (rec->gw_exfiltration) {
      e = rec->gw_exfiltration[i];
      rec->gw_exfiltration[i] = 0.0;
    }
    // With Richards this is what the columns gave at the end of the last
    // interval, after its final sub-step.
    const double u = rec->gw_unsat_exchange[i];
    rec->gw_unsat_exchange[i] = 0.0;
    const double recharge = rec->recharge ? rec->recharge[i] : 0.0;

    const double b = h[i] - bottom[i];
    double& leak = rec->gw_leakage[i];
    leak = leakage_rate;
    if (b >= pumping_thickness && b < leak * dt) leak = b / dt;
    if (b < pumping_thickness) leak = 0.0;
    double& pump = rec->gw_pumping[i];
    if (!rec->wells_active) pump = rec->gw_static_flux ? rec->gw_static_flux[i] : 0.0;
    rec->gw_well_rate[i] = pump;
    rec->gw_well_deficit[i] = 0.0;
    if (b < pumping_thickness && pump > 0.0) pump = 0.0;

    double q = leak + pump - (recharge / 100.0) / dt - (u / 100.0) / dt + e / dt + stream + lake +
               tile;
    const double wanted = q;
    // A sink that would take the cell below the floor in its own interval is
    // cut to what reaches the floor; inflow from the neighbours may still
    // hold the head up, and what the floor lifts after the solve at a well's
    // cell is booked as water the well did not get.
    if (b < head_floor && q > 0.0) q = 0.0;
    if (b - dt * q < head_floor && q > 0.0) q = (b - head_floor) / dt;
    // A cut sink draws less from the well and the leakage alike, so that
    // they book what they took; a cut beyond both leaves the exchanges whole,
    // and what they take beyond the cell's water the floor makes up.
    const double out = std::max(pump, 0.0) + leak;
    if (q < wanted) {
      const double cut = std::min(wanted - q, out);
      if (cut > 0.0) {
        const double keep = 1.0 - cut / out;
        if (pump > 0.0) pump *= keep;
        leak *= keep;
      }
      q = wanted - cut;
    }
    sink[i] = q;
    total += -dt * q * area;
  }

  double sub = dt;
  double remaining = dt;
  while (true) {
    // Size pass: the sub-step start heads and, with Richards, the storage at
    // the water table and a sub-step short enough for the soil nodes.
    for (;;) {
      for (int i = 1; i <= n; ++i) {
        if (std::isnan(h[i])) {
          fail_input(4000, "elevgw NaN in main()- point 7, grid cell %d\n", i);
          report_status(status);
          return 0.0;
        }
        rec->gw_substep_head[i] = h[i];
      }
      if (!richards || !rec->numcells || !rec->THETAS || !rec->THETA || !rec->DZ) break;
      int crossings = 0;
      for (int i = 1; i <= n; ++i)
        if (!held(type, i)) crossings = std::max(crossings, column_crossings(rec, i, sub));
      if (crossings < 3) break;
      sub *= 0.5;
      if (!(sub > 1.0)) break;
    }
    if (sub > remaining) sub = remaining;
    remaining -= sub;

    // Picard passes for the head-dependent transmissivity.
    int pass = 0;
    for (;;) {
      ++pass;
      if (pass >= picard_pass_limit) {
        fail_input(4000, "Error: Non-convergence in the groundwater after 1000 tries.\n");
        report_status(status);
        return 0.0;
      }
      if (pass >= picard_notice_pass && console_may_print(rec))
        std::printf("GW IS NOT CONVERGING \n");
      double* prev = rec->gw_prev_iterate;
      double* tx = rec->gw_tx;
      double* ty = rec->gw_ty;
      double* thick = rec->gw_sat_thickness;
      const double* kx = rec->gw_kx;
      const double* ky = rec->gw_ky;
      const double* h0 = rec->gw_substep_head;
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells)
      for (int i = 1; i <= n; ++i) {
        prev[i] = h[i];
        thick[i] = h[i] - bottom[i];
        const double t = thick[i] < min_thickness ? min_thickness : thick[i];
        tx[i] = kx[i] * t;
        ty[i] = ky[i] * t;
        h[i] = h0[i];
      }
      double* cn = rec->gw_coef_north;
      double* cs = rec->gw_coef_south;
      double* ce = rec->gw_coef_east;
      double* cw = rec->gw_coef_west;
      double* cc = rec->gw_coef_centre;
      double* rhs = rec->gw_rhs;
      const int* above = rec->abovecon;
      const int* below = rec->belowcon;
      const int* left = rec->leftcon;
      const int* right = rec->rightcon;
      const double sub_dt = sub;
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells)
      for (int i = 1; i <= n; ++i) {
        if (held(type, i)) {
          cn[i] = cs[i] = ce[i] = cw[i] = 0.0;
          cc[i] = 1.0;
          rhs[i] = h[i];
          continue;
        }
        const int a = above[i], bl = below[i], l = left[i], r = right[i];
        cn[i] = a > 0 ? face_coefficient(ty[i], dy[i], ty[a], dy[a]) : 0.0;
        cs[i] = bl > 0 ? face_coefficient(ty[i], dy[i], ty[bl], dy[bl]) : 0.0;
        cw[i] = l > 0 ? face_coefficient(tx[i], dx[i], tx[l], dx[l]) : 0.0;
        ce[i] = r > 0 ? face_coefficient(tx[i], dx[i], tx[r], dx[r]) : 0.0;
        cc[i] = -(cn[i] + cs[i] + ce[i] + cw[i] + S[i] / sub_dt);
        rhs[i] = sink[i] - (S[i] / sub_dt) * h[i];
      }
      if (!gw_lsor_solve(rec)) return 0.0;
      double change = 0.0;
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells) reduction(max : change)
      for (int i = 1; i <= n; ++i) {
        const double d = std::fabs(h[i] - prev[i]);
        change = std::max(change, std::isnan(d) ? HUGE_VAL : d);
        prev[i] = h[i];
      }
      if (!(change > picard_tolerance)) break;
      if (richards) column_specific_yield(rec);
    }

    // Held faces with the solved heads, before the floor lifts any of them.
    book_held_faces(rec, sub);

    // Head floor: the water it adds is booked as an input (at a well's cell
    // as water the well did not get, elsewhere as water the floor made); a
    // loss it stops for the rest of the interval is given back to the total.
    for (int i = 1; i <= n; ++i) {
      if (h[i] - bottom[i] >= head_floor) continue;
      const double lifted = bottom[i] + head_floor - h[i];
      h[i] = bottom[i] + head_floor;
      if (held(type, i)) continue;
      const double area = dx[i] * dy[i];
      const double added = lifted * S[i] * area;
      total += added;
      if (sink[i] > 0.0) {
        total += sink[i] * remaining * area;
        sink[i] = 0.0;
        // The well and the leakage stop with it: they book the time they ran.
        const double ran = dt > 0.0 ? (dt - remaining) / dt : 0.0;
        if (rec->gw_pumping[i] > 0.0) rec->gw_pumping[i] *= ran;
        rec->gw_leakage[i] *= ran;
      }
      // At a well's cell the lift is water the well did not get, up to what
      // the well has been given (this interval and before); the rest, and
      // any lift elsewhere, is water the floor made.
      double short_of = 0.0;
      if (rec->gw_well_rate[i] > 0.0) {
        const double given = rec->gw_well_pumped[i] + std::max(rec->gw_pumping[i], 0.0) * dt * area -
                             rec->gw_well_deficit[i];
        short_of = std::min(added, std::max(given, 0.0));
        rec->gw_well_deficit[i] += short_of;
      }
      rec->gw_solve_floor_water += added - short_of;
    }

    // The aquifer's water changed by each cell's head change over the
    // sub-step at the storage coefficient it was solved with.
    {
      const double* h0 = rec->gw_substep_head;
      for (int i = 1; i <= n; ++i)
        rec->gw_solve_storage_change += (h[i] - h0[i]) * S[i] * dx[i] * dy[i];
    }

    // Richards: the soil columns follow the new water table; what they give
    // back is re-injected over the rest of the interval.
    if (richards) {
      double* u = rec->gw_unsat_exchange;
      for (int i = 1; i <= n; ++i) {
        update_column_water_table(rec, i);
        // After the final sub-step the exchange waits in gw_unsat_exchange
        // for the next interval's solve.
        if (!(remaining > 0.0)) continue;
        if (!held(type, i)) {
          rec->gw_richards_exchange += u[i];
          sink[i] += -(u[i] / 100.0) / remaining;
          total += u[i] / 100.0 * dx[i] * dy[i];
        }
        if (rec->recharge) rec->recharge[i] += u[i];
        u[i] = 0.0;
      }
    }

    if (!(remaining > 0.0)) return total;
  }
}
