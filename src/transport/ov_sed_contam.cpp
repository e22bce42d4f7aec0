// Constituents sorbed onto the fine suspended sediment of the overland flow:
// sorbed mass eroded out of soil layer 1, carried from cell to cell with the
// sediment that the erosion pass moved, deposited back into the soil and lost
// at the outlet; then each cell's total mass is split again between water and
// sediment by a linear partition coefficient, the change of dissolved mass
// left pending for the transport step. Sand carries nothing.
#include <cmath>
#include <cstdio>

#include "run/model_record.h"
#include "run/run.h"
#include "transport/transport.h"

namespace {

constexpr double tiny = 1e-16;

bool is_fine(const model_record* rec, int k) { return rec->sand == nullptr || rec->sand[k] == 0; }

bool lake_cell(const model_record* rec, int i) {
  return rec->chan_lake_flag && rec->lake_mask != nullptr && rec->lake_mask[i] > 0;
}

void check_number(double v) {
  if (std::isnan(v)) std::printf("bad number");
}

// A total that fell below 0 is cleared and the clip booked.
void clear_negative(model_record* rec, int c, double& total) {
  if (total < 0.0) {
    book_cleared_mass(rec, c, -total);
    total = 0.0;
  }
}

// Sorbed mass per m3 of the fine parent soil of layer 1 of cell i, g/m3,
// from the layer's dissolved fraction fd1 and mass m1.
double sorbed_per_fine_soil(const model_record* rec, int i, double fd1, double m1) {
  const int n = rec->sed_options.num_sed;
  double F = 0.0;
  for (int k = 1; k <= n; ++k)
    if (is_fine(rec, k)) F += rec->ov_sed->sed_fract[i][k][1];
  const double phi = rec->phi != nullptr ? rec->phi[i] : 0.0;
  const double solid = F * (1.0 - phi) * rec->soil_contam_depth * rec->gridsize * rec->gridsize / 100.0;
  if (!(F > 0.0) || !(rec->soil_contam_depth > 0.0) || !(solid > 0.0)) return 0.0;
  const double S = (1.0 - fd1) * m1 / solid;
  return S > 0.0 ? S : 0.0;
}

double soil_sorbed_conc(const model_record* rec, int i) {
  return sorbed_per_fine_soil(rec, i, rec->sed_soil_fd1[i], rec->sed_soil_m1[i]);
}

// Sorbed mass across one face of cell i from the sediment volumes q (per
// class, + into i), upwind concentrations from the cell the sediment leaves.
void face_exchange(model_record* rec, int c, int i, int other, const double* q, double sign) {
  if (other == 0 || q == nullptr) return;
  // A lake on the other side: without the lake's sorbed tables the face is closed.
  if (lake_cell(rec, other)) return;
  const int n = rec->sed_options.num_sed;
  double** own = rec->sed_sorbed_conc[c];
  for (int k = 1; k <= n; ++k) {
    if (!is_fine(rec, k)) continue;
    const double v = sign * q[k];  // + into i
    if (v == 0.0) continue;
    const double conc = v > 0.0 ? own[other][k] : own[i][k];
    rec->sed_total_mass[c][i] += conc * v;
    rec->ov_vol_sed_susp[i][k] += v;
    rec->ov_vol_sed_susp[i][0] += v;
    check_number(rec->sed_total_mass[c][i]);
  }
}

}  // namespace

double ov_soil_sorbed_conc(const model_record* rec, int c, int i) {
  double** soil = rec->soil_mass.plane(c);
  double** fd = rec->soil_frac_dissolved.plane(c);
  if (soil == nullptr || rec->ov_sed == nullptr) return 0.0;
  return sorbed_per_fine_soil(rec, i, fd != nullptr ? fd[i][1] : 1.0, soil[i][1]);
}

void lateral_sorbed_to_channel(model_record* rec, int g, int l, int j, int cls, double susp,
                               double loose) {
  if (!rec->sediment_contam || !rec->chan_con_trans || !rec->chan_qlat_sed_mass.data()) return;
  for (int c = 1; c <= rec->num_constituents; ++c) {
    if (rec->constituent_type[c] == 3) continue;  // never moved
    double** sorbed = rec->sed_sorbed_conc.plane(c);
    double* total = rec->sed_total_mass.row(c);
    double* soil = rec->sed_soil_mass_acc.row(c);
    if (sorbed == nullptr || total == nullptr || soil == nullptr) continue;
    const double sc = sorbed[g][cls];
    const double dc = ov_soil_sorbed_conc(rec, c, g);
    chan_lateral_sorbed_mass(rec, c, l, j, cls, susp, sc, loose, dc);
    total[g] -= susp * sc;
    soil[g] -= loose * dc;
    clear_negative(rec, c, total[g]);
  }
  // The cell's suspended volume follows its sediment, so that its sorbed
  // mass stays concentration times volume.
  if (rec->ov_sed_vol_susp != nullptr) {
    double& v = rec->ov_sed_vol_susp[g][cls];
    v = v > susp ? v - susp : 0.0;
    double& sum = rec->ov_sed_vol_susp[g][0];
    sum = sum > susp ? sum - susp : 0.0;
  }
}

void spilled_sorbed_to_cell(model_record* rec, int g, int l, int j, int cls, double vol) {
  if (!rec->sediment_contam || !rec->chan_con_trans || !rec->chan_qlat_sed_mass.data() ||
      !rec->chan_sed_contam_node_conc.data() || !(vol > 0.0))
    return;
  const int k = l * rec->maxnodes_plus1 + j;
  for (int c = 1; c <= rec->num_constituents; ++c) {
    if (rec->constituent_type[c] == 3) continue;  // never moved
    double* total = rec->sed_total_mass.row(c);
    if (total == nullptr) continue;
    // The node's fines leave at its sorbed concentration: a negative lateral
    // sorbed mass for the node, and the cell's total grows by it.
    const double m = vol * rec->chan_sed_contam_node_conc[c][k][cls];
    rec->chan_qlat_sed_mass[c][k][cls] -= m;
    rec->chan_qlat_sed_mass[c][k][0] -= m;
    total[g] += m;
  }
  // The cell's suspended volume grows with the fines, so that its sorbed
  // mass stays concentration times volume.
  if (rec->ov_sed_vol_susp != nullptr) {
    rec->ov_sed_vol_susp[g][cls] += vol;
    rec->ov_sed_vol_susp[g][0] += vol;
  }
}

void ov_sed_partition(model_record* rec, int c, double* const* V) {
  const int cells = rec->num_active_cells;
  const int n = rec->sed_options.num_sed;
  const double area = rec->gridsize * rec->gridsize;
  double** sorbed = rec->sed_sorbed_conc[c];
  double** attached = rec->sed_frac_attached[c];
  const double kp = rec->water_soil_partition_coef[c] / 1.0e6;
  for (int i = 1; i <= cells; ++i) {
    if (lake_cell(rec, i)) continue;
    rec->ov_sed_conc[i][0] = 0.0;
    attached[i][0] = 0.0;
    sorbed[i][0] = 0.0;
    const double h = rec->ov_depth[i];
    if (h <= tiny) continue;  // a dry cell keeps its fractions
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) {
      const double cs = rec->sed_density[k] * V[i][k] / (area * h);
      rec->ov_sed_conc[i][k] = cs;
      if (is_fine(rec, k)) {
        rec->ov_sed_conc[i][0] += cs;
        sum += kp * cs;
      }
    }
    double total_attached = 0.0;
    for (int k = 1; k <= n; ++k) {
      const double a = is_fine(rec, k) ? kp * rec->ov_sed_conc[i][k] / (sum + 1.0) : 0.0;
      attached[i][k] = a;
      total_attached += a;
      sorbed[i][k] = V[i][k] > tiny ? a * rec->sed_total_mass[c][i] / V[i][k] : 0.0;
      sorbed[i][0] += sorbed[i][k];
      check_number(sorbed[i][k]);
    }
    attached[i][0] = total_attached;
    rec->sed_frac_dissolved[c][i] = 1.0 - total_attached;
  }
}

void ov_sed_bound_exchange(model_record* rec, int c) {
  const int cells = rec->num_active_cells;
  const int n = rec->sed_options.num_sed;
  double* total = rec->sed_total_mass[c];
  // Erosion out of soil layer 1.
  for (int i = 1; i <= cells; ++i) {
    if (lake_cell(rec, i)) continue;
    for (int k = 1; k <= n; ++k) {
      double& v = rec->ov_vol_sed_susp[i][k];
      v += rec->ov_sed_vol_eroded[i][k];
      if (v < -tiny) v = 0.0;
      if (is_fine(rec, k)) rec->ov_vol_sed_susp[i][0] += rec->ov_sed_vol_eroded[i][k];
    }
    if (rec->ov_vol_sed_susp[i][0] < -tiny) rec->ov_vol_sed_susp[i][0] = 0.0;
    const double S = soil_sorbed_conc(rec, i);
    for (int k = 1; k <= n; ++k) {
      if (!is_fine(rec, k)) continue;
      const double e = S * rec->ov_sed_vol_eroded[i][k];
      if (e <= tiny) continue;
      total[i] += e;
      rec->sed_soil_mass_acc[c][i] -= e;
      clear_negative(rec, c, total[i]);
      check_number(total[i]);
    }
  }
  ov_sed_partition(rec, c, rec->ov_vol_sed_susp);
  // Transport with the sediment of the four faces.
  for (int i = 1; i <= cells; ++i) {
    if (lake_cell(rec, i)) continue;
    const int l = rec->leftcon[i], r = rec->rightcon[i];
    const int a = rec->abovecon[i], b = rec->belowcon[i];
    face_exchange(rec, c, i, l, l ? rec->ov_sed_vol_qsx[l] : nullptr, 1.0);
    face_exchange(rec, c, i, r, rec->ov_sed_vol_qsx[i], -1.0);
    face_exchange(rec, c, i, a, a ? rec->ov_sed_vol_qsy[a] : nullptr, 1.0);
    face_exchange(rec, c, i, b, rec->ov_sed_vol_qsy[i], -1.0);
  }
  ov_sed_partition(rec, c, rec->ov_vol_sed_susp);
  // Deposition into soil layer 1.
  double** sorbed = rec->sed_sorbed_conc[c];
  for (int i = 1; i <= cells; ++i) {
    if (lake_cell(rec, i)) continue;
    for (int k = 1; k <= n; ++k) {
      if (!is_fine(rec, k)) continue;
      const double dep = rec->ov_sed_vol_deposited[i][k];
      const double d = sorbed[i][k] * dep;
      rec->sed_soil_mass_acc[c][i] += d;
      total[i] -= d;
      clear_negative(rec, c, total[i]);
      check_number(total[i]);
      double& v = rec->ov_vol_sed_susp[i][k];
      v -= dep;
      if (v < 0.0) v = 0.0;
      rec->ov_vol_sed_susp[i][0] -= dep;
    }
  }
  // Out at the outlet with the outlet's sediment.
  const int o = rec->outlet_cell;
  if (rec->chan_explic == 0 && o >= 1 && o <= cells) {
    for (int k = 1; k <= n; ++k) {
      if (!is_fine(rec, k)) continue;
      const double m = sorbed[o][k] * rec->ov_sed_outlet_vol[k];
      rec->sed_outlet_mass_acc[c][o] += m;
      total[o] -= m;
    }
    clear_negative(rec, c, total[o]);
  }
}

void ov_sed_contam_step(model_record* rec) {
  if (!rec->sediment_contam || !rec->ov_con_trans || !rec->ov_sed) return;
  if (!schedule_due(rec, rec->ov_contam_next_time)) return;
  ensure_ov_constituent_tables(rec);
  const int cells = rec->num_active_cells;
  const int n = rec->sed_options.num_sed;
  for (int c = 1; c <= rec->num_constituents; ++c) {
    if (rec->sed_total_mass.row(c) == nullptr || rec->sed_sorbed_conc.plane(c) == nullptr) continue;
    double** soil = rec->soil_mass.plane(c);
    double** fd = rec->soil_frac_dissolved.plane(c);
    for (int i = 1; i <= cells; ++i) {
      rec->sed_soil_fd1[i] = fd != nullptr ? fd[i][1] : 1.0;
      rec->sed_soil_m1[i] = soil != nullptr ? soil[i][1] : 0.0;
      rec->ov_vol_sed_susp[i][0] = 0.0;
      for (int k = 1; k <= n; ++k) {
        rec->ov_vol_sed_susp[i][k] = rec->ov_sed_vol_susp[i][k];
        if (is_fine(rec, k)) rec->ov_vol_sed_susp[i][0] += rec->ov_sed_vol_susp[i][k];
      }
    }
    ov_sed_bound_exchange(rec, c);
    for (int i = 1; i <= cells; ++i) {
      rec->ov_sed_vol_susp[i][0] = 0.0;
      for (int k = 1; k <= n; ++k) {
        rec->ov_sed_vol_susp[i][k] = rec->ov_sed->vol_sed[i][k][2];
        if (is_fine(rec, k)) rec->ov_sed_vol_susp[i][0] += rec->ov_sed_vol_susp[i][k];
      }
    }
    ov_sed_partition(rec, c, rec->ov_sed_vol_susp);
    for (int i = 1; i <= cells; ++i) {
      if (lake_cell(rec, i)) continue;
      const double x = rec->sed_total_mass[c][i] * rec->sed_frac_dissolved[c][i];
      rec->sed_source_acc[c][i] += x - rec->ov_mass[c][i];
      rec->sed_total_mass[c][i] -= x;
      if (std::isnan(rec->sed_source_acc[c][i])) std::printf("Sed source contam %d cell %d NAN", c, i);
      if (rec->chan_explic == 0) {
        const double out = rec->sed_outlet_mass_acc[c][i] / 1000.0;
        rec->SED_OUTLET_MASS[c] += out;
        rec->event_sed_outlet_mass[c] += out;
        rec->sed_outlet_mass_acc[c][i] = 0.0;
      }
    }
  }
  for (int i = 1; i <= cells; ++i) {
    for (int k = 0; k <= n; ++k) {
      rec->ov_sed_vol_eroded[i][k] = 0.0;
      rec->ov_sed_vol_deposited[i][k] = 0.0;
      rec->ov_sed_vol_qsx[i][k] = 0.0;
      rec->ov_sed_vol_qsy[i][k] = 0.0;
    }
  }
  if (rec->chan_explic == 0) rec->ov_sed_outlet_vol.fill(0.0);
}
