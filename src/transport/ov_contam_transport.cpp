// Transport of the constituents dissolved in the overland water: the pending
// sources and sinks of the exchange, soil and sediment-bound steps become a
// net source rate per cell, and a two-direction predictor-corrector scheme
// moves the mass from cell to cell by advection with the interval's mean face
// discharges and by dispersion. Mass a drying cell leaves behind goes to the
// land surface, the soil column or a lake; every clip of a negative mass is
// booked.
#include <cmath>
#include <cstdio>
#include <limits>

#include "run/model_record.h"
#include "run/run.h"
#include "transport/transport.h"

namespace {

constexpr double tiny = 1e-16;

// A share of a pending amount that must not take the cell's mass M below 0.
// A loss (share > 0) is cut to M; a negative gain is cut to -M.
double cut_loss(double share, double M) { return share > M ? (M > 0.0 ? M : 0.0) : share; }
double cut_gain(double share, double M) {
  if (share < 0.0 && share < -M) return M > 0.0 ? -M : 0.0;
  return share;
}

int lake_of(const model_record* rec, int i) {
  return rec->lake_mask != nullptr ? rec->lake_mask[i] : 0;
}

double lake_concentration(const model_record* rec, int c, int lake) {
  if (lake < 1 || rec->lake_conc == nullptr || c > rec->lake_conc.rows() ||
      lake > rec->lake_conc.cols())
    return 0.0;
  return rec->lake_conc[c][lake];
}

bool lake_mass_table(const model_record* rec, int c, int lake) {
  return lake >= 1 && rec->lake_ov_inflow_mass != nullptr && c <= rec->lake_ov_inflow_mass.rows() &&
         lake <= rec->lake_ov_inflow_mass.cols();
}

// Moves the accumulated amounts into the totals and clears them.
void book_step_totals(model_record* rec, int c) {
  auto take = [c](array1d<double>& step) {
    const double v = step[c] / 1000.0;
    step[c] = 0.0;
    return v;
  };
  if (rec->chan_explic == 0) {
    const double out = take(rec->ov_out_dmt);
    rec->OV_MASS_OUT[c] += out;
    rec->GLOBAL_MASS_OUT[c] += out;
    rec->event_ov_mass_out[c] += out;
  } else {
    const double q = take(rec->ov_qlat_dmt);
    rec->OV_QLAT_MASS[c] += q;
    rec->event_ov_qlat_mass[c] += q;
  }
  const double point = take(rec->ov_point_dmt);
  rec->OV_POINT_MASS[c] += point;
  rec->event_ov_point_mass[c] += point;
  rec->GLOBAL_POINT_SOURCE[c] += point;
  const double decay = take(rec->ov_decay_dmt);
  rec->OV_MASS_DECAY[c] += decay;
  rec->event_ov_decay_mass[c] += decay;
  rec->GLOBAL_MASS_DECAY[c] += decay;
  const double infil = take(rec->ov_infil_dmt);
  rec->OV_INFIL_MASS[c] += infil;
  rec->event_ov_infil_mass[c] += infil;
  const double uptake = take(rec->ov_uptake_dmt);
  rec->OV_UPTAKE_MASS[c] += uptake;
  rec->event_ov_uptake_mass[c] += uptake;
  const double precip = take(rec->ov_precip_dmt);
  rec->OV_PRECIP_MASS[c] += precip;
  rec->GLOBAL_PRECIP_MASS[c] += precip;
  rec->event_ov_precip_mass[c] += precip;
  const double lake = take(rec->ov_lake_dmt);
  rec->OV_LAKE_MASS[c] += lake;
  rec->event_ov_lake_mass[c] += lake;
  const double exfil = take(rec->ov_exfil_dmt);
  rec->OV_EXFIL_MASS[c] += exfil;
  rec->event_ov_exfil_mass[c] += exfil;
  if (rec->sediment_contam) {
    const double sed = take(rec->sed_source_dmt);
    rec->OV_SED_SOURCE_MASS[c] += sed;
    rec->event_ov_sed_source_mass[c] += sed;
  }
  const double nsm_out = take(rec->ov_nsm_dmt_out);
  rec->event_ov_nsm_mass_out[c] += nsm_out;
  rec->OV_NSM_MASS_OUT[c] += nsm_out;
  const double nsm_in = take(rec->ov_nsm_dmt_in);
  rec->event_ov_nsm_mass_in[c] += nsm_in;
  rec->OV_NSM_MASS_IN[c] += nsm_in;
}

// The solver's view of one constituent.
struct ade_args {
  int n;
  const int* up;    // neighbour across the face the pass brings mass in through
  const int* down;  // neighbour across the opposite face
  const double* q;  // discharge through the face of the upper neighbour, m3/s (+ into i)
  const double* h;
  const double* E;
  const double* R;
  double* conc;
  double* mass;
  double dt;
  double area;
  const model_record* rec;
  int c;
  bool lakes;  // channel lakes on: faces and cells are tested for lake cells
};

bool lake_at(const ade_args& a, int i) { return a.lakes && ov_contam_lake_cell(a.rec, i); }

// Flux into cell i across its face with up[i], g/s, from concentrations cc.
void face_fluxes(const ade_args& a, const double* cc, double* disp, double* adv) {
  const model_record* rec = a.rec;
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= a.n; ++i) {
    disp[i] = 0.0;
    adv[i] = 0.0;
    const int k = a.up[i];
    if (k == 0) continue;
    const bool lake_i = lake_at(a, i);
    const bool lake_k = lake_at(a, k);
    if (lake_i && lake_k) continue;
    const double q = a.q[k];
    const double ck = lake_k ? lake_concentration(rec, a.c, lake_of(rec, k)) : cc[k];
    const double ci = lake_i ? lake_concentration(rec, a.c, lake_of(rec, i)) : cc[i];
    adv[i] = q > 0.0 ? q * ck : q * ci;
    if (!lake_i && !lake_k && a.h[k] > tiny && a.h[i] > tiny) {
      const double ek = a.E[k] * a.h[k];
      const double ei = a.E[i] * a.h[i];
      disp[i] = (cc[k] - cc[i]) * (ek < ei ? ek : ei);
    }
  }
}

// One directional predictor-corrector pass over the cells. The negative
// masses the corrector clears and the mass that crosses a lake face are kept
// per cell and summed in cell order after the loops.
void ade_pass(const ade_args& a, model_record* rec) {
  double* d0 = rec->ade_disp_face;
  double* a0 = rec->ade_adv_face;
  double* d1 = rec->ade_disp_corr;
  double* a1 = rec->ade_adv_corr;
  double* mp = rec->ade_mass_pred;
  double* cp = rec->ade_conc_pred;
  double* cleared = rec->ade_cleared;
  double* lake_mass = rec->ade_lake_flux;
  const double dt = a.dt;
  const int* down = a.down;
  face_fluxes(a, a.conc, d0, a0);
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= a.n; ++i) {
    if (lake_at(a, i)) {
      mp[i] = a.mass[i];
      cp[i] = a.conc[i];
      continue;
    }
    const int j = down[i];
    const double out_d = j ? d0[j] : 0.0;
    const double out_a = j ? a0[j] : 0.0;
    mp[i] = a.mass[i] + dt * (0.5 * a.R[i] + d0[i] - out_d + a0[i] - out_a);
    cp[i] = (a.h[i] >= tiny && mp[i] >= 0.0) ? mp[i] / (a.area * a.h[i]) : 0.0;
  }
  face_fluxes(a, cp, d1, a1);
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= a.n; ++i) {
    d1[i] = 0.5 * (d0[i] + d1[i]);
    a1[i] = 0.5 * (a0[i] + a1[i]);
  }
  // Lake exchange of the averaged advective flux.
  if (a.lakes) {
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= a.n; ++i) {
      const int k = a.up[i];
      lake_mass[i] = 0.0;
      if (k == 0) continue;
      const bool lake_i = lake_at(a, i);
      const bool lake_k = lake_at(a, k);
      if (lake_i && !lake_k) lake_mass[i] = a1[i] * dt;
      if (lake_k && !lake_i) lake_mass[i] = -a1[i] * dt;
    }
  }
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= a.n; ++i) {
    cleared[i] = 0.0;
    if (lake_at(a, i)) continue;
    const int j = down[i];
    const double out_d = j ? d1[j] : 0.0;
    const double out_a = j ? a1[j] : 0.0;
    double m = a.mass[i] + dt * (0.5 * a.R[i] + d1[i] - out_d + a1[i] - out_a);
    if (a.h[i] < tiny) {
      a.conc[i] = 0.0;
    } else if (m < 0.0) {
      cleared[i] = -m;
      m = 0.0;
      a.conc[i] = 0.0;
    } else {
      a.conc[i] = m / (a.area * a.h[i]);
    }
    a.mass[i] = m;
  }
  // Cell-order sums of what the parallel loops left per cell.
  double cleared_sum = 0.0;
  for (int i = 1; i <= a.n; ++i) cleared_sum += cleared[i];
  book_cleared_mass(rec, a.c, cleared_sum);
  if (a.lakes && rec->lake_ov_inflow_mass != nullptr) {
    for (int i = 1; i <= a.n; ++i) {
      if (lake_mass[i] == 0.0) continue;
      // The lake side of the face: i itself, else its upper neighbour.
      const int side = ov_contam_lake_cell(rec, i) ? i : a.up[i];
      const int lake = lake_of(rec, side);
      if (!lake_mass_table(rec, a.c, lake)) continue;
      rec->lake_ov_inflow_mass[a.c][lake] += lake_mass[i];
      rec->ov_lake_dmt[a.c] += lake_mass[i];
    }
  }
}

}  // namespace

void book_cleared_mass(model_record* rec, int c, double grams) {
  if (grams == 0.0) return;
  rec->event_ov_neg_mass[c] += grams / 1000.0;
  rec->OV_MASS_CLEARED[c] += grams / 1000.0;
}

double contam_share(double a, double b, double c) {
  if (a - b < 0.0 && std::fabs(a - b) > 0.5) return c * a / b;
  return c;
}

namespace {

// The pending-amount rows of one constituent.
struct source_rows {
  double* precip_mass_acc;
  double* exfil_mass_acc;
  double* uptake_mass_acc;
  double* decay_mass_acc;
  double* sed_source_acc;
  double* infil_mass_acc;
  double* nsm_mass_acc;
  double* qlat_mass_acc;
  double* soil_uptake_acc;
  double* soil_infil_acc;
  int type;
};

source_rows rows_of(const model_record* rec, int c) {
  return {rec->precip_mass_acc.row(c), rec->exfil_mass_acc.row(c), rec->uptake_mass_acc.row(c),
          rec->decay_mass_acc.row(c),  rec->sed_source_acc.row(c),  rec->infil_mass_acc.row(c),
          rec->nsm_mass_acc.row(c),    rec->qlat_mass_acc.row(c),   rec->soil_uptake_acc.row(c),
          rec->soil_infil_acc.row(c),  rec->constituent_type.data[c]};
}

// Rain: already in the cell, only booked.
void book_precip_share(model_record* rec, const source_rows& R, int c, int i, double dt) {
  double& acc = R.precip_mass_acc[i];
  const double s = contam_share(dt, rec->ov_contam_precip_interval, acc);
  acc -= s;
  rec->ov_precip_dmt[c] += s;
}

// Takes the shares of an interval of dt seconds from the pending amounts of
// cell i (mass M, g) into the step totals; gives the mass they add, g.
double apply_sources(model_record* rec, const source_rows& R, int c, int i, double dt, double M) {
  double gains = 0.0, losses = 0.0;
  const int type = R.type;
  const bool soil = rec->soil_con_trans != 0;

  book_precip_share(rec, R, c, i, dt);
  // Groundwater reaching the surface.
  if (rec->water_table_flag && rec->yes_exfil != nullptr && rec->yes_exfil[i] == 1) {
    double& acc = R.exfil_mass_acc[i];
    if (std::fabs(acc) > tiny) {
      const double last = soil ? rec->soil_contam_last_time : rec->ov_contam_last_time;
      const double s = cut_gain(contam_share(dt, (rec->julian_time - last) * 86400.0, acc), M);
      acc -= s;
      rec->ov_exfil_dmt[c] += s;
      M += s;
      gains += s;
    }
  }
  if (type == 1 && rec->contam_table_flag) {
    double& up = R.uptake_mass_acc[i];
    if (std::fabs(up) > tiny) {
      const double s = cut_gain(contam_share(dt, rec->ov_contam_exch1_interval, up), M);
      up -= s;
      rec->ov_uptake_dmt[c] += s;
      if (soil) R.soil_uptake_acc[i] += s;
      M += s;
      gains += s;
    }
    double& dec = R.decay_mass_acc[i];
    if (std::fabs(dec) > tiny) {
      const double share = contam_share(dt, rec->ov_contam_exch2_interval, dec);
      const double s = cut_loss(share, M);
      dec -= share;  // a demand beyond the mass present is no mass: it lapses
      rec->ov_decay_dmt[c] += s;
      M -= s;
      losses += s;
    }
  }
  if (rec->sediment_contam && R.sed_source_acc != nullptr) {
    double& acc = R.sed_source_acc[i];
    if (std::fabs(acc) > tiny) {
      const double s = cut_gain(acc, M);
      acc -= s;
      rec->sed_source_dmt[c] += s;
      M += s;
      gains += s;
    }
  }
  {
    double& acc = R.infil_mass_acc[i];
    if (std::fabs(acc) > tiny) {
      const double share = contam_share(dt, rec->ov_contam_infil_interval, acc);
      const double s = cut_loss(share, M);
      acc -= share;
      rec->ov_infil_dmt[c] += s;
      if (soil && type == 1) R.soil_infil_acc[i] += s;
      M -= s;
      losses += s;
    }
  }
  if (type == 2 && rec->nutrients) {
    double& acc = R.nsm_mass_acc[i];
    if (std::fabs(acc) > tiny) {
      const double s = cut_gain(contam_share(dt, rec->nsm_ov_interval, acc), M);
      acc -= s;
      if (s > 0.0) rec->ov_nsm_dmt_in[c] += s;
      else rec->ov_nsm_dmt_out[c] -= s;
      M += s;
      gains += s;
    }
    if (soil) {
      double& up = R.uptake_mass_acc[i];
      if (std::fabs(up) > tiny) {
        const double s = cut_gain(contam_share(dt, rec->nsm_ov_soil_interval, up), M);
        up -= s;
        rec->ov_uptake_dmt[c] += s;
        M += s;
        gains += s;
      }
      double& dec = R.decay_mass_acc[i];
      if (std::fabs(dec) > tiny) {
        const double share = contam_share(dt, rec->nsm_ov_soil_interval, dec);
        const double s = cut_loss(share, M);
        dec -= share;
        rec->ov_decay_dmt[c] += s;
        M -= s;
        losses += s;
      }
    }
  }
  if (rec->chan_explic) {
    double& acc = R.qlat_mass_acc[i];
    if (std::fabs(acc) > tiny) {
      // Water from the channel onto the cell brings mass: a negative loss.
      const double share = contam_share(dt, rec->ov_contam_lateral_interval, acc);
      const double s = cut_loss(share, M);
      acc -= s;  // what the cell could not give stays pending with the channel's share
      rec->ov_qlat_dmt[c] += s;
      M -= s;
      losses += s;
    }
  } else if (i == rec->outlet_cell) {
    double& acc = rec->ov_exit_mass[c];
    if (std::fabs(acc) > tiny) {
      const double share = contam_share(dt, rec->ov_contam_outlet_interval, acc);
      const double s = cut_loss(share, M);
      acc -= share;
      rec->ov_out_dmt[c] += s;
      M -= s;
      losses += s;
    }
  }
  return gains - losses;
}

double source_balance(model_record* rec, const source_rows& R, int c, int i, double dt) {
  if (rec->chan_lake_flag && lake_of(rec, i) > 0) {
    // A cell a lake has just taken may still have had rain put on it: that
    // mass goes to the lake with the cell's, so its rain is booked here too.
    book_precip_share(rec, R, c, i, dt);
    return 0.0;
  }
  const double net = apply_sources(rec, R, c, i, dt, rec->ade_mass_work[i]);
  return dt > 0.0 ? net / dt : 0.0;
}

}  // namespace

double ov_cell_source_balance(model_record* rec, int c, int i, double dt) {
  return source_balance(rec, rows_of(rec, c), c, i, dt);
}

double ov_cell_into_lake(model_record* rec, int c, int i, int lake) {
  if (!lake_mass_table(rec, c, lake) || rec->ov_mass.row(c) == nullptr) return 0.0;
  double& m = rec->ov_mass[c][i];
  // Everything the cell's water was still owed or owing is settled first,
  // as if its whole interval had passed.
  m += apply_sources(rec, rows_of(rec, c), c, i, std::numeric_limits<double>::infinity(), m);
  if (m < 0.0) {
    book_cleared_mass(rec, c, -m);
    m = 0.0;
  }
  const double moved = m;
  rec->lake_ov_inflow_mass[c][lake] += moved;
  rec->ov_lake_dmt[c] += moved;
  book_step_totals(rec, c);
  m = 0.0;
  if (rec->ov_conc.row(c) != nullptr) rec->ov_conc[c][i] = 0.0;
  return moved;
}

void ov_advect_disperse(model_record* rec, int c, double dt) {
  const int n = rec->num_active_cells;
  ade_args a{};
  a.n = n;
  a.h = rec->ov_depth;
  a.E = rec->ade_disp_work;
  a.R = rec->ade_source_work;
  a.conc = rec->ade_conc_work;
  a.mass = rec->ade_mass_work;
  a.dt = dt;
  a.area = rec->gridsize * rec->gridsize;
  a.rec = rec;
  a.c = c;
  a.lakes = rec->chan_lake_flag != 0;
  for (int p = 0; p < 2; ++p) {
    const bool vertical = (rec->ov_contam_sweep_order == 1) == (p == 0);
    a.up = vertical ? rec->abovecon.data() : rec->leftcon.data();
    a.down = vertical ? rec->belowcon.data() : rec->rightcon.data();
    a.q = vertical ? rec->ov_face_q_y.data() : rec->ov_face_q_x.data();
    ade_pass(a, rec);
  }
}

void ov_contam_transport_step(model_record* rec) {
  if (!rec->ov_con_trans || !schedule_due(rec, rec->ov_contam_next_time)) return;
  ensure_ov_constituent_tables(rec);
  const int n = rec->num_active_cells;
  const double dt =
      std::round((rec->ov_contam_next_time - rec->ov_contam_last_time) * 86400.0 * 1000.0) / 1000.0;

  // Mean face discharges of the interval from the face volumes.
  {
    double* qx = rec->ov_face_q_x;
    double* qy = rec->ov_face_q_y;
    const double* vx = rec->ov_vol_x;
    const double* vy = rec->ov_vol_y;
    const bool have = dt > 0.0 && vx != nullptr && vy != nullptr;
    qx[0] = qy[0] = 0.0;
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= n; ++i) {
      qx[i] = have ? vx[i] / dt : 0.0;
      qy[i] = have ? vy[i] / dt : 0.0;
    }
  }

  for (int c = 1; c <= rec->num_constituents; ++c) {
    const int type = rec->constituent_type[c];
    if (type == 3) continue;  // soil-only species stay in the soil
    double* conc = rec->ov_conc[c];
    double* mass = rec->ov_mass[c];
    const double* disp = rec->ov_disp[c];
    double* cw = rec->ade_conc_work;
    double* mw = rec->ade_mass_work;
    double* ew = rec->ade_disp_work;
    double* cleared_cell = rec->ade_cleared;
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= n; ++i) {
      cw[i] = conc[i];
      mw[i] = mass[i];
      ew[i] = disp != nullptr ? disp[i] : 0.0;
    }
    // The balance books into the constituent's step totals: main thread.
    const bool lakes = rec->chan_lake_flag != 0;
    const source_rows rows = rows_of(rec, c);
    double* rate = rec->ade_source_work;
    for (int i = 1; i <= n; ++i)
      rate[i] = lakes && ov_contam_lake_cell(rec, i) ? 0.0 : source_balance(rec, rows, c, i, dt);
    ov_advect_disperse(rec, c, dt);

#pragma omp parallel for schedule(static)
    for (int i = 1; i <= n; ++i) {
      cleared_cell[i] = 0.0;
      mass[i] = mw[i];
      conc[i] = cw[i];
      if (mass[i] < 0.0) {
        cleared_cell[i] = -mass[i];
        mass[i] = 0.0;
        conc[i] = 0.0;
      }
    }
    double cleared = 0.0;
    for (int i = 1; i <= n; ++i) cleared += cleared_cell[i];
    book_cleared_mass(rec, c, cleared);

    // Mass a dry cell holds leaves the surface.
    for (int i = 1; i <= n; ++i) {
      if (!(rec->ov_depth[i] < tiny && mass[i] > tiny)) continue;
      const int lake = lake_of(rec, i);
      if (rec->chan_lake_flag && lake > 0 && lake_mass_table(rec, c, lake)) {
        rec->lake_ov_inflow_mass[c][lake] += mass[i];
        rec->ov_lake_dmt[c] += mass[i];
      } else if (!rec->soil_con_trans) {
        rec->ov_land_mass[c][i] += mass[i];
        rec->ov_uptake_dmt[c] -= mass[i];
      } else {
        rec->ov_infil_dmt[c] += mass[i];
        int to = c;
        if (rec->nutrients && type != 1 && rec->first_nsm_index > 0)
          to = nsm_partner(c, rec->first_nsm_index, 1);
        if (to > 0) rec->soil_infil_acc[to][i] += mass[i];
      }
      mass[i] = 0.0;
      conc[i] = 0.0;
    }

    if (rec->sediment_contam && rec->sed_total_mass.row(c) != nullptr) {
      double* total = rec->sed_total_mass[c];
      for (int i = 1; i <= n; ++i) {
        total[i] += mass[i];
        if (total[i] < 0.0) total[i] = 0.0;
        if (std::isnan(total[i])) std::printf("Total cell mass, contam %d cell %d NAN", c, i);
      }
    }
    book_step_totals(rec, c);
  }

  rec->ov_contam_last_time = rec->julian_time;
  rec->ov_contam_next_time = rec->julian_time + rec->ov_contam_interval_days;
  rec->ov_contam_sweep_order = rec->ov_contam_sweep_order == 1 ? 2 : 1;
  double* old_depth = rec->ov_depth_old;
  const double* depth = rec->ov_depth;
#pragma omp parallel for schedule(static)
  for (int i = 0; i <= n; ++i) old_depth[i] = depth[i];
}
