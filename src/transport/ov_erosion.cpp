// Overland erosion and deposition: rain splash and flowing water detach soil
// by size class, the suspension moves from cell to cell with the face flows
// of the step, part of it settles, and what reaches the outlet leaves the grid.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/base.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double dry_density = 2645.23;      // kg/m3 of particle (2.65 x 998.2)
constexpr double unit_weight = 9792.342;     // N/m3 of water (998.2 x 9.81)

// Channel lake of a cell (0 none, or without lakes in the erosion pass).
int lake_of(const model_record* rec, int cell) {
  if (cell < 1 || !rec->chan_lake_flag || !rec->lake_mask || !rec->sed_vol_overland_to_lake) return 0;
  const int l = rec->lake_mask[cell];
  return l >= 1 && l <= rec->num_lakes ? l : 0;
}

// Fine sediment carried out of lake ls onto cell d with the water |q| of the
// step, at the lake's concentration and never more than the lake holds.
void lake_outflow(model_record* rec, int ls, int s, int d, double q_abs, double dt) {
  sed_data& sd = *rec->ov_sed;
  if (rec->step_count == 0) return;
  for (int j = 1; j <= rec->num_fine_classes; ++j) {
    const int k = sd.sed_class[j];
    double m = std::fabs(rec->SS_conc_vol_lake[ls][j]) * q_abs * dt;
    const double held = rec->SS_vol_lake[ls][j] + rec->sed_vol_overland_to_lake[ls][k];
    m = std::min(m, std::max(held, 0.0));
    if (!(m > 0.0)) continue;
    sd.vol_sed[d][k][2] += m;
    rec->SS_vol_lake_to_overland[ls][j] += m;
    rec->SS_vol_lake_to_overland[ls][0] += m;
    rec->sed_vol_overland_to_lake[ls][k] -= m;
    rec->sed_vol_overland_to_lake[ls][0] -= m;
    if (sd.ov_qsmax.data() != nullptr) sd.ov_qsmax[s][k] += m / dt;
  }
}

// Moves the suspended sediment of source s toward d across one face; capacity
// per step Cap limits the volume moved. frac_slot holds the fractions used.
// Into a lake cell, fines join the lake and sand settles on its edge.
// face: the sediment volumes of the face the transfer crosses (per class,
// null when not kept), sign +1 when s is the cell the face belongs to.
void transfer(model_record* rec, int s, int d, double slope, double q_abs, double dt,
              double* cap_store, int frac_slot, double* face, double sign) {
  sed_data& sd = *rec->ov_sed;
  const int n = rec->sed_options.num_sed;
  const double w = rec->gridsize;
  const int ls = lake_of(rec, s), ld = lake_of(rec, d);
  if (ls > 0) {
    if (ld == 0) lake_outflow(rec, ls, s, d, q_abs, dt);
    return;
  }
  const double fv = dt * w / dry_density;
  double cap = transport_capacity(rec, rec->transport_formula, s, slope, rec->ov_depth[s],
                                  q_abs / w, dt, w, sd.transport_coef[s], fv);
  cap_store[s] = cap;
  if (cap < -tiny) cap = std::fabs(cap);
  double t = 0.0;
  for (int k = 1; k <= n; ++k) t += sd.vol_sed[s][k][2];
  if (!(cap > tiny && t > tiny)) return;
  const double m_all = std::min(cap, t);
  for (int k = 1; k <= n; ++k) {
    const double f = sd.vol_sed[s][k][2] / t;
    sd.sed_fract[s][k][frac_slot] = f;
    const double m = f * m_all;
    sd.vol_sed[s][k][2] -= m;
    if (face != nullptr) face[k] += sign * m;
    if (ld == 0) {
      sd.vol_sed[d][k][2] += m;
    } else {
      if (rec->sand[k]) {
        // Sand settles on the lake's edge: deposition of that cell.
        sd.vol_sed[d][k][3] += m;
        rec->ov_sed_vol_deposited[d][k] += m;
        rec->ov_sed_vol_deposited[d][0] += m;
        if (rec->lake_bank_sand) {
          rec->lake_bank_sand[ld] += m;
          rec->lake_bank_sand[0] += m;
        }
      }
      rec->sed_vol_overland_to_lake[ld][k] += m;
      rec->sed_vol_overland_to_lake[ld][0] += m;
    }
    if (sd.ov_qsmax.data() != nullptr) sd.ov_qsmax[s][k] += m / dt;
  }
}

// Sediment in the outflow slot leaves through the outlet cell.
void route_out(model_record* rec, int outlet) {
  sed_data& sd = *rec->ov_sed;
  const int n = rec->sed_options.num_sed;
  double total = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double m = sd.vol_sed[0][k][2];
    sd.vol_sed[outlet][k][4] += m;
    sd.vol_sed[outlet][0][4] += m;
    sd.vol_sed[0][k][2] = 0.0;
    if (rec->ov_sed_outlet_vol != nullptr) rec->ov_sed_outlet_vol[k] += m;
    total += m;
  }
  sd.outlet_sed_vol += total;
}

double wse(const model_record* rec, int c) { return rec->ov_depth[c] + rec->cell_elevation[c]; }

// The outlet cell's face to the outside (see outlet_dir below): a free right
// face first, then a free lower, left and upper face; an outlet inside the
// grid lets its water out along x.
int outlet_face(const model_record* rec, int o) {
  if (rec->rightcon[o] == 0) return 1;
  if (rec->belowcon[o] == 0) return 2;
  if (rec->leftcon[o] == 0) return 3;
  if (rec->abovecon[o] == 0) return 4;
  return 3;
}

}  // namespace

void book_cell_bed_change(model_record* rec, int cell, int cls, double v) {
  if (v == 0.0 || !rec->ov_sed) return;
  owning_array2d<double>& net = rec->ov_sed->ov_qsvol;
  if (net.data() != nullptr && cell >= 1 && cell <= net.rows() && cls >= 1 && cls <= net.cols()) {
    net[cell][cls] += v;
    net[cell][0] += v;
  }
  if (rec->adjust_elev_flag == 1 && rec->cell_elevation && rec->gridsize > 0.0 && cell >= 1 &&
      cell <= rec->cell_elevation.size())
    rec->cell_elevation[cell] += v / (rec->gridsize * rec->gridsize);
}

double median_grain_size(model_record* rec, int cell) {
  sed_data& sd = *rec->ov_sed;
  const int n = rec->sed_options.num_sed;
  double susp = 0.0, dep = 0.0;
  for (int k = 1; k <= n; ++k) {
    susp += sd.vol_sed[cell][k][2];
    dep += sd.vol_sed[cell][k][3];
  }
  int slot = 1;
  if (susp >= tiny) {
    slot = 2;
    for (int k = 1; k <= n; ++k) sd.sed_fract[cell][k][2] = sd.vol_sed[cell][k][2] / susp;
  } else if (dep >= tiny) {
    slot = 3;
    for (int k = 1; k <= n; ++k) sd.sed_fract[cell][k][3] = sd.vol_sed[cell][k][3] / dep;
  }
  double run = 0.0;
  for (int k = n; k >= 1; --k) {
    const double f = sd.sed_fract[cell][k][slot];
    run += f;
    if (run >= 0.5) {
      if (k == n) return sd.sed_diam[n] * 1000.0;
      const double f_up = sd.sed_fract[cell][k + 1][slot];
      const double dk = sd.sed_diam[k], du = sd.sed_diam[k + 1];
      const double ln = std::log(du) + std::log(dk / du) * (0.5 - f_up) / (run - f_up);
      return std::exp(ln) * 1000.0;
    }
  }
  return sd.sed_diam[n] * 1000.0;
}

double transport_capacity(model_record* rec, int formula, int cell, double slope, double h,
                          double q, double dt, double w, double tc, double fv) {
  if (q < tiny || h < tiny) return 0.0;
  sed_data& sd = *rec->ov_sed;
  const int n = rec->sed_options.num_sed;
  const double v = q / h;
  const double tau = unit_weight * h * slope;
  if (formula == 1) {
    double susp = 0.0;
    for (int k = 1; k <= n; ++k) susp += sd.vol_sed[cell][k][2];
    sd.vol_sed[cell][0][2] = susp;
    int slot = 1;
    if (susp >= tiny) {
      slot = 2;
      for (int k = 1; k <= n; ++k) sd.sed_fract[cell][k][2] = sd.vol_sed[cell][k][2] / susp;
    } else {
      double dep = 0.0;
      for (int k = 1; k <= n; ++k) dep += sd.vol_sed[cell][k][3];
      sd.vol_sed[cell][0][3] = dep;
      if (dep >= tiny) {
        slot = 3;
        for (int k = 1; k <= n; ++k) sd.sed_fract[cell][k][3] = sd.vol_sed[cell][k][3] / dep;
      }
    }
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) {
      const double g1 = sd.sed_sg[k] - 1.0;
      sum += sd.sed_fract[cell][k][slot] * 0.05 * w * v * v * std::pow(h * slope, 1.5) /
             (g1 * g1 * (sd.sed_diam[k] / 1000.0) * std::sqrt(9.81));
    }
    return tc * dt * sum;
  }
  if (formula == 2) return 1.7e8 * std::pow(q, 2.035) * std::pow(slope, 1.6667) * tc * fv;
  const double d50 = median_grain_size(rec, cell);
  switch (formula) {
    case 3: {
      const double x = 100.0 * v * slope;
      if (d50 < 122.0) return 0.006025596 * std::pow(x, 1.52) * std::pow(d50, 0.59) / 10.0 * fv;
      return 0.316227766 * std::pow(x, 2.59) * std::pow(d50, -0.39) / 10.0 * fv;
    }
    case 4: {
      const double p = std::pow(1000.0 * tau * v, 1.5);
      if (d50 < 122.0) return 1.977e-6 * std::pow(p, 1.044) * std::pow(d50, 0.478) / 10.0;
      return 4.6e-7 * std::pow(p, 1.75) * std::pow(d50, -0.56) / 10.0;
    }
    case 5: {
      const double x = 10000.0 * q;
      double c;
      if (d50 < 33.0) c = 6.16595 * std::pow(slope, 1.9) * std::pow(x, 1.1);
      else if (d50 < 61.0) c = 10.96478 * std::pow(slope, 1.94) * std::pow(x, 1.19);
      else if (d50 < 122.0) c = 9.332543 * std::pow(slope, 1.77) * std::pow(x, 1.79);
      else if (d50 < 190.0) c = 64.56542 * std::pow(slope, 2.96) * std::pow(x, 2.18);
      else c = 20.41738 * std::pow(slope, 2.81) * std::pow(x, 3.1);
      return c / 10.0 * fv;
    }
    case 6: {
      const double u = 100.0 * std::sqrt(std::max(tau, 0.0) / 998.2);
      double a, uc, e;
      if (d50 < 33.0) { a = 0.035; uc = 1.4; e = 2.88; }
      else if (d50 < 61.0) { a = 0.052; uc = 1.4; e = 2.95; }
      else if (d50 < 122.0) { a = 0.029; uc = 1.45; e = 3.74; }
      else if (d50 < 190.0) { a = 0.024; uc = 1.55; e = 4.14; }
      else { a = 0.0092; uc = 1.8; e = 5.06; }
      if (!(u > uc)) return 0.0;
      return a * std::pow(u - uc, e) / 10.0 * fv;
    }
    default:
      return 0.0;  // refused at set-up
  }
}

void rain_detachment(model_record* rec, int cell, double rain_mm_h, double h, double dt,
                     double w, double kr, double a, double b) {
  sed_data& sd = *rec->ov_sed;
  const int n = rec->sed_options.num_sed;
  const double hc = 0.00124 * std::pow(rain_mm_h, 0.182);
  const double damp = h > hc ? std::exp(1.0 - h / hc) : 1.0;
  const double dr = w * w * dt * kr * a * std::pow(rain_mm_h, b) * damp / dry_density;
  double p = 0.0;
  for (int k = 1; k <= n; ++k) p += sd.vol_sed[cell][k][3];
  double* ero = rec->ov_sed_vol_eroded[cell];
  if (p > tiny && p > dr) {
    for (int k = 1; k <= n; ++k) {
      const double t = dr * sd.vol_sed[cell][k][3] / p;
      sd.vol_sed[cell][k][3] -= t;
      sd.vol_sed[cell][k][2] += t;
      ero[k] += t;
      ero[0] += t;
    }
    return;
  }
  if (rec->channel_cells[cell]) return;
  const double e = dr - p;
  for (int k = 1; k <= n; ++k) {
    const double parent = e * sd.sed_fract[cell][k][1];
    const double u = parent + sd.vol_sed[cell][k][3];
    sd.vol_sed[cell][k][2] += u;
    sd.vol_sed[cell][k][3] = 0.0;
    sd.vol_sed[cell][k][1] -= parent;
    ero[k] += u;
    ero[0] += u;
  }
}

void flow_detachment(model_record* rec, int cell, double slope, double h, double dt, double w,
                     double kf, double beta, double tau_c, double cap) {
  if (slope <= tiny) return;
  sed_data& sd = *rec->ov_sed;
  const int n = rec->sed_options.num_sed;
  double t = 0.0, p = 0.0;
  for (int k = 1; k <= n; ++k) {
    t += sd.vol_sed[cell][k][2];
    p += sd.vol_sed[cell][k][3];
  }
  if (!(t < cap)) return;
  const double tau = unit_weight * h * slope;
  const double r = 1.0 - t / cap;
  const double o = w * w * dt * kf * std::pow(tau, beta) * r / dry_density;
  double* ero = rec->ov_sed_vol_eroded[cell];
  if (p > o) {
    for (int k = 1; k <= n; ++k) {
      const double m = o * sd.vol_sed[cell][k][3] / p;
      sd.vol_sed[cell][k][3] -= m;
      sd.vol_sed[cell][k][2] += m;
      ero[k] += m;
      ero[0] += m;
    }
    return;
  }
  if (rec->channel_cells[cell]) return;
  const double u = tau > tau_c ? r * kf * std::pow(tau - tau_c, beta) : 0.0;
  // With no loose deposit (o may be 0) all of the excess comes from the parent soil.
  const double share = o > 0.0 ? 1.0 - p / o : 1.0;
  const double e = w * w * u * dt / dry_density * share;
  for (int k = 1; k <= n; ++k) {
    const double parent = e * sd.sed_fract[cell][k][1];
    const double c = parent + sd.vol_sed[cell][k][3];
    sd.vol_sed[cell][k][2] += c;
    sd.vol_sed[cell][k][3] = 0.0;
    sd.vol_sed[cell][k][1] -= parent;
    ero[k] += c;
    ero[0] += c;
  }
}

void ov_sed_transport(model_record* rec, double dt) {
  if (!rec->ov_sed) return;
  sed_data& sd = *rec->ov_sed;
  const int cells = rec->num_active_cells;
  const int n = rec->sed_options.num_sed;
  const double w = rec->gridsize;
  const double fv = dt * w / dry_density;
  sd.outlet_sed_vol = 0.0;
  if (rec->sed_wse_slope_x.data() == nullptr) {
    if (!rec->sed_wse_slope_x.alloc(cells, "sed_wse_slope_x") ||
        !rec->sed_wse_slope_y.alloc(cells, "sed_wse_slope_y") ||
        !rec->sed_flow_mag.alloc(cells, "sed_flow_mag")) {
      fail_input(4000, "Error: not enough memory for the erosion work arrays\n");
      return;
    }
  }
  double* sx = rec->sed_wse_slope_x.data();
  double* sy = rec->sed_wse_slope_y.data();
  const double* qx = rec->ov_qx.data();
  const double* qy = rec->ov_qy.data();
  const double* rain = rec->interception_coeff_flag && rec->net_rain_rate.data() != nullptr
                           ? rec->net_rain_rate.data()
                           : rec->rain_rate.data();
  const int outlet = rec->outlet_cell;
  // The face by which the outlet's water leaves the grid: 1 its right face,
  // 2 its lower face, 3 its left face (or, inside the grid, no free face:
  // along x), 4 its upper face. The sediment leaves with that water.
  int outlet_dir = 0;

  // Detachment by rain splash and by flow.
  for (int i = 1; i <= cells; ++i) {
    const int r = rec->rightcon[i], b = rec->belowcon[i];
    // Next to a lake the surface slope runs to the lake level; a lake cell and
    // a cell draining into a lake detach nothing (their other values stay).
    if (const int li = lake_of(rec, i)) {
      sx[i] = r > 0 && lake_of(rec, r) == 0 ? (rec->lake_wse[li] - wse(rec, r)) / w : 0.0;
      continue;
    }
    if (const int lr = lake_of(rec, r)) {
      sx[i] = (wse(rec, i) - rec->lake_wse[lr]) / w;
      continue;
    }
    sx[i] = r > 0 ? (wse(rec, i) - wse(rec, r)) / w : 0.0;
    if (const int lb = lake_of(rec, b)) {
      sy[i] = (wse(rec, i) - rec->lake_wse[lb]) / w;
      continue;
    }
    sy[i] = b > 0 ? (wse(rec, i) - wse(rec, b)) / w : 0.0;
    // On the outlet's face to the outside the water runs down the outlet
    // slope; a free left or upper face keeps the slopes of the faces the
    // cell shares with its right and lower neighbours for their transfers.
    double out_sx = sx[i], out_sy = sy[i];
    if (i == outlet && rec->chan_explic == 0) {
      outlet_dir = outlet_face(rec, i);
      if (outlet_dir == 1) out_sx = sx[i] = rec->outslope;
      if (outlet_dir == 2) out_sy = sy[i] = rec->outslope;
      if (outlet_dir == 3) out_sx = rec->outslope;
      if (outlet_dir == 4) out_sy = rec->outslope;
    }
    const double s = std::sqrt(out_sx * out_sx + out_sy * out_sy);
    const double rr = rain != nullptr ? rain[i] : 0.0;
    double a, bb;
    if (rr < 10.0) { a = 2.69e-8; bb = 1.6896; }
    else if (rr < 50.0) { a = 3.75e-8; bb = 1.5545; }
    else if (rr < 100.0) { a = 6.12e-8; bb = 1.4242; }
    else { a = 1.175e-7; bb = 1.2821; }
    const double h = rec->ov_depth[i];
    const double kr = sd.rain_detach_coef[i] > 0.0 ? sd.rain_detach_coef[i] : 60.0;
    if (rr > tiny) rain_detachment(rec, i, rr, h, dt, w, kr, a, bb);
    const double kf = sd.flow_detach_coef[i] > 0.0 ? sd.flow_detach_coef[i] : 2e-5;
    const double tau_c = sd.crit_shear_stress[i] > 0.0 ? sd.crit_shear_stress[i] : 0.0;
    const double beta = sd.flow_detach_exp[i] > 0.0 ? sd.flow_detach_exp[i] : 1.0;
    double q2 = 0.0;
    if (qx[i] > tiny) q2 += qx[i] * qx[i];
    const int l = rec->leftcon[i], ab = rec->abovecon[i];
    if (l > 0 && qx[l] < -tiny) q2 += qx[l] * qx[l];
    if (qy[i] > tiny) q2 += qy[i] * qy[i];
    if (ab > 0 && qy[ab] < -tiny) q2 += qy[ab] * qy[ab];
    const double qmag = std::sqrt(q2);
    rec->sed_flow_mag[i] = qmag;
    const double q = qmag / w;
    const double cap = transport_capacity(rec, rec->transport_formula, i, s, h, q, dt, w,
                                          sd.transport_coef[i], fv);
    if (q > tiny && h > tiny) flow_detachment(rec, i, s, h, dt, w, kf, beta, tau_c, cap);
  }

  // Transfers across the right and lower faces, in cell order.
  for (int i = 1; i <= cells; ++i) {
    if (sd.ov_qsmax.data() != nullptr)
      for (int k = 0; k <= n; ++k) sd.ov_qsmax[i][k] = 0.0;
    double fx = qx[i], fy = qy[i];
    if (i == outlet && rec->chan_explic == 0) {
      if (outlet_dir == 1) fx = rec->outlet_q;
      if (outlet_dir == 2) fy = rec->outlet_q;
    }
    const int r = rec->rightcon[i], b = rec->belowcon[i];
    // Face volumes between grid cells, for the sediment-bound constituents.
    double* face_x = r > 0 && rec->ov_sed_vol_qsx != nullptr ? rec->ov_sed_vol_qsx[i] : nullptr;
    double* face_y = b > 0 && rec->ov_sed_vol_qsy != nullptr ? rec->ov_sed_vol_qsy[i] : nullptr;
    if (r > 0 || i == outlet) {
      if (fx >= 0.0)
        transfer(rec, i, r, std::fabs(sx[i]), std::fabs(fx), dt, sd.cap_x.data(), 2, face_x, 1.0);
      else if (r > 0)
        transfer(rec, r, i, std::fabs(sx[i]), std::fabs(fx), dt, sd.cap_x.data(), 2, face_x, -1.0);
      if (i == outlet && outlet_dir == 1) route_out(rec, i);
    }
    if (i == outlet && outlet_dir == 3) {
      transfer(rec, i, 0, rec->outslope, std::fabs(rec->outlet_q), dt, sd.cap_x.data(), 2, nullptr, 1.0);
      route_out(rec, i);
    }
    if (b > 0 || i == outlet) {
      if (fy >= 0.0)
        transfer(rec, i, b, std::fabs(sy[i]), std::fabs(fy), dt, sd.cap_y.data(), 0, face_y, 1.0);
      else if (b > 0)
        transfer(rec, b, i, std::fabs(sy[i]), std::fabs(fy), dt, sd.cap_y.data(), 0, face_y, -1.0);
      if (i == outlet && outlet_dir == 2) route_out(rec, i);
    }
    if (i == outlet && outlet_dir == 4) {
      transfer(rec, i, 0, rec->outslope, std::fabs(rec->outlet_q), dt, sd.cap_y.data(), 0, nullptr, 1.0);
      route_out(rec, i);
    }
  }

  // Settling.
  double* frac = rec->sed_settle_frac.data();
  for (int i = 1; i <= cells; ++i) {
    const double h = rec->ov_depth[i];
    const double v = h > tiny ? rec->sed_flow_mag[i] / (w * h) : 0.0;
    for (int k = 1; k <= n; ++k) {
      frac[k] = (h <= tiny || v <= tiny) ? 1.0 : 1.0 - std::exp(-rec->settling_vel[k] * w / (v * h));
      const double dep = frac[k] * sd.vol_sed[i][k][2];
      sd.vol_sed[i][k][3] += dep;
      sd.vol_sed[i][k][2] -= dep;
      rec->ov_sed_vol_deposited[i][k] += dep;
      rec->ov_sed_vol_deposited[i][0] += dep;
    }
  }

  // Output arrays.
  for (int i = 1; i <= cells; ++i) {
    if (sd.ov_qsmax.data() != nullptr) {
      double t = 0.0;
      for (int k = 1; k <= n; ++k) t += sd.ov_qsmax[i][k];
      sd.ov_qsmax[i][0] = t;
    }
    if (sd.ov_qsconc.data() != nullptr) {
      double t = 0.0;
      for (int k = 1; k <= n; ++k) t += (sd.ov_qsconc[i][k] = sd.vol_sed[i][k][2]);
      sd.ov_qsconc[i][0] = t;
    }
  }

  // A non-number stops the run.
  for (int i = 1; i <= cells; ++i) {
    for (int k = 1; k <= n; ++k) {
      const char* what = nullptr;
      if (std::isnan(sd.vol_sed[i][k][2])) what = "suspended";
      else if (std::isnan(sd.vol_sed[i][k][1])) what = "eroded";
      else if (std::isnan(sd.vol_sed[i][k][3])) what = "deposited";
      if (what != nullptr) {
        fail_input(4000, "PT 3 %s soil particle %2d=Nan at grid %d\n", what, k, i);
        return;
      }
    }
  }
}
