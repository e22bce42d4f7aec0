// The Richards soil column at the moving water table: the storage coefficient
// that the nodes crossed by the water table give the aquifer, and the column
// rebuilt after each groundwater sub-step so that its last node is a
// saturated node at the new water table. Whatever water the rebuilt column
// holds less (or more) than before goes to (or comes from) the aquifer
// through gw_unsat_exchange, so the column and the aquifer together keep
// their water.
#include <algorithm>
#include <vector>

#include "run/model_record.h"
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"

namespace {

constexpr int walk_limit = 100000;

bool held_cell(const model_record* rec, int i) {
  return rec->gwbound && (rec->gwbound[i] == 2 || rec->gwbound[i] == 5);
}

// Layer l = 1..3 of the cell's soil: thickness and node spacing (cm) and the
// saturated water content.
double layer_depth(const model_record* rec, int i, int l) { return soil_thickness(rec, i, l); }
double layer_spacing(const model_record* rec, int i, int l) { return cell_soil_value(rec, i, 30 + l); }
double layer_saturation(const model_record* rec, int i, int l) { return soil_porosity(rec, i, l); }

double unsaturated_water(const model_record* rec, int c) {
  double w = 0.0;
  for (int j = 1; j < rec->numcells[c]; ++j) w += rec->DZ[c][j] * rec->THETA[c][j];
  return w;
}

struct column_update {
  model_record* rec;
  int c;
  int option;
  double wt_dz = 0.0;     // water-table node: thickness (cm), head (cm), content
  double wt_head = 0.0;
  double wt_theta = 0.0;

  // A new content of node j sets its head; a saturated node moves the
  // water-table head to the hydrostatic value below it.
  void head_rule(int j) {
    double* dz = rec->DZ[c];
    if (rec->THETA[c][j] >= rec->THETAS[c][j]) {
      rec->PHEAD[c][j] = dz[j] / 2.0;
      wt_head = rec->PHEAD[c][j] + dz[j] / 2.0 + dz[j + 1] / 2.0;
    } else {
      head_from_theta(rec, c, j, option);
    }
  }
  void store_water_table_node(int k) {
    rec->DZ[c][k] = wt_dz;
    rec->PHEAD[c][k] = wt_head;
    rec->THETA[c][k] = wt_theta;
  }
  // The column shrinks to its surface node, saturated, at the water table.
  void collapse(double s1, double ground, double head) {
    rec->numcells[c] = 1;
    rec->DZ[c][1] = s1;
    rec->THETA[c][1] = rec->THETAS[c][1];
    rec->PHEAD[c][1] = s1 / 2.0 + (head - ground) * 100.0;
  }
};

// A water table falling through several nodes at once spreads the water of
// the old last soil node over the nodes it opens, which can leave them below
// their residual content. The soil drained by the falling water table keeps
// its residual water: the aquifer, whose yield counted the drained nodes as
// emptied, gives it back through the exchange. Such a node hangs
// hydrostatically on the water table, since no head follows from a content
// at residual.
void hold_residual_water(model_record* rec, int c) {
  if (!rec->THETAR) return;
  const int k = rec->numcells[c];
  double* dz = rec->DZ[c];
  double* theta = rec->THETA[c];
  double* phead = rec->PHEAD[c];
  const double* tr = rec->THETAR[c];
  double above = rec->PHEAD[c][k] - dz[k] / 2.0;  // head at the bottom of node m
  for (int m = k - 1; m >= 1; --m) {
    if (theta[m] < tr[m]) {
      theta[m] = tr[m];
      phead[m] = above - dz[m] / 2.0;
    }
    above -= dz[m];
  }
}

}  // namespace

void column_specific_yield(model_record* rec) {
  const int n = rec->num_active_cells;
  if (!rec->numcells || !rec->DZ || !rec->THETAS) return;
  const int width = rec->DZ.cols();
  for (int c = 1; c <= n; ++c) {
    if (held_cell(rec, c)) continue;
    const int k = rec->numcells[c];
    if (k < 2 || k > width) continue;
    const int b = k - 1;
    const double G = rec->cell_elevation[c];
    const double h = rec->water_table_elev[c];
    const double h0 = rec->gw_substep_head[c];
    const double* dz = rec->DZ[c];
    const double* ts = rec->THETAS[c];
    double& S = rec->gw_storage[c];
    const double D = G - h;
    const double l1 = layer_depth(rec, c, 1), l2 = layer_depth(rec, c, 2),
                 l3 = layer_depth(rec, c, 3);
    double s;
    if (D < l1 / 100.0)
      s = layer_spacing(rec, c, 1);
    else if (D < (l1 + l2) / 100.0)
      s = layer_spacing(rec, c, 2);
    else if (D < (l1 + l2 + l3) / 100.0)
      s = layer_spacing(rec, c, 3);
    else
      s = rec->aquifer_delta_z * 100.0;
    if (G < h) {
      S = ts[1];
      continue;
    }
    double r = (h - h0) * 100.0;
    S = ts[b];
    if (r == 0.0) continue;
    double sum = 0.0, thick = 0.0;
    if (r > 0.0) {
      int last = b;
      for (int j = b, steps = 0; r > 0.0 && steps < walk_limit; --j, ++steps) {
        double t = j >= 1 ? dz[j] : dz[0];
        const double w = j >= 1 ? ts[j] : 1.0;
        if (!(t > 0.0)) break;
        r -= t;
        if (r < 0.0) t += r;
        sum += w * t;
        thick += t;
        last = j;
      }
      if (thick > 0.0 && (last <= 1 || thick > dz[b])) S = sum / thick;
    } else {
      for (int j = k; r < 0.0 && j <= width; ++j) {
        double t = dz[j];
        if (!(t > 0.0)) break;
        r += t;
        if (r > 0.0) {
          t -= r;
          r = 0.0;
        }
        sum += ts[j] * t;
        thick += t;
      }
      if (thick > 0.0 && dz[b] + thick > 1.5 * s) S = sum / thick;
    }
  }
}

void update_column_water_table(model_record* rec, int c) {
  if (held_cell(rec, c)) {
    rec->gw_unsat_exchange[c] = 0.0;
    return;
  }
  if (!rec->numcells || !rec->DZ || !rec->THETA || !rec->THETAS || !rec->PHEAD) return;
  const int width = rec->DZ.cols();
  const int k0 = rec->numcells[c];
  if (k0 < 1 || k0 > width) return;
  if (rec->yes_exfil) rec->yes_exfil[c] = 0;
  const double G = rec->cell_elevation[c];
  const double h = rec->water_table_elev[c];
  const double bottom = rec->aquifer_bottom_elev[c];
  double* dz = rec->DZ[c];
  double* theta = rec->THETA[c];
  double* phead = rec->PHEAD[c];
  const double* ts = rec->THETAS[c];
  const double water_before = unsaturated_water(rec, c);
  std::vector<double> old_dz(dz, dz + k0 + 1), old_theta(theta, theta + k0 + 1);
  double Z = G;
  for (int j = 1; j <= k0; ++j) Z -= dz[j] / 100.0;

  column_update u{rec, c, rec->richards_c_option};
  const double s1 = layer_spacing(rec, c, 1), s2 = layer_spacing(rec, c, 2),
               s3 = layer_spacing(rec, c, 3);
  auto finish = [&]() { rec->gw_unsat_exchange[c] = water_before - unsaturated_water(rec, c); };

  if (G <= h) {
    if (rec->yes_exfil) rec->yes_exfil[c] = 1;
    u.collapse(s1, G, h);
    finish();
    return;
  }

  // Fixed nodes of the layers above the water table, and the layer it is in.
  const int soil = rec->soiltype ? rec->soiltype[c] : 0;
  const int num1 = rec->num1 ? rec->num1[soil] : 0;
  const int num2 = rec->num2 ? rec->num2[soil] : 0;
  const int num3 = rec->num3 ? rec->num3[soil] : 0;
  const double l1 = layer_depth(rec, c, 1), l2 = layer_depth(rec, c, 2);
  const double l3 = layer_depth(rec, c, 3);
  const double D = G - h;
  int fixed = 0;
  double q = 0.0;
  bool deep = false;
  if (D < l1 / 100.0) {
    q = s1 / 100.0;
    u.wt_dz = s1;
    u.wt_theta = layer_saturation(rec, c, 1);
  } else if (D < (l1 + l2) / 100.0) {
    fixed = num1;
    q = s2 / 100.0;
    u.wt_dz = s2;
    u.wt_theta = layer_saturation(rec, c, 2);
  } else if (D < (l1 + l2 + l3) / 100.0) {
    fixed = num2;
    q = s3 / 100.0;
    u.wt_dz = s3;
    u.wt_theta = layer_saturation(rec, c, 3);
  } else {
    fixed = num3;
    deep = true;
    q = rec->aquifer_delta_z;
    u.wt_dz = rec->aquifer_delta_z * 100.0;
    u.wt_theta = layer_saturation(rec, c, 3);
  }
  u.wt_head = u.wt_dz / 2.0;
  if (deep && bottom > h)
    u.wt_head = ((bottom - rec->aquifer_delta_z / 2.0) - h) * 100.0;
  fixed = std::min(fixed, width - 1);
  if (!(q > 0.0)) return;  // a soil without node spacings has no column to rebuild

  double level = G;
  for (int j = 1; j <= fixed; ++j) {
    dz[j] = j <= num1 ? s1 : (j <= num2 ? s2 : s3);
    level -= dz[j] / 100.0;
  }
  // Nodes of spacing q down to the water table; the last node that fits in
  // the column reaches down to the water table, its water kept.
  int j = fixed;
  while (level > h && level > bottom) {
    if (j + 1 >= width) {
      if (j >= 1) {
        const double extra = (level - h) * 100.0;
        const double water = dz[j] * theta[j];
        dz[j] += extra;
        theta[j] = water / dz[j];
      }
      break;
    }
    const double next = level - q;
    if (next < h) {
      const double part = (level - h) * 100.0;
      if (part < q * 100.0 / 10000.0 && j >= 1) {
        dz[j] += part;
      } else {
        dz[++j] = part;
      }
      break;
    }
    dz[++j] = q * 100.0;
    level = next;
  }
  const int k = j + 1;
  rec->numcells[c] = k;
  u.store_water_table_node(k);

  // Contents of the rebuilt nodes at the water table.
  bool stopped = false;
  if (k == k0) {
    if (k - 1 >= 1 && dz[k - 1] > 0.0) {
      theta[k - 1] = old_dz[k - 1] * old_theta[k - 1] / dz[k - 1];
      u.head_rule(k - 1);
      u.store_water_table_node(k);
    }
  } else if (k > k0 && k == 2) {
    if (dz[1] < s1) {
      u.collapse(s1, G, h);
      stopped = true;
    } else {
      phead[1] = phead[2] - dz[2] / 2.0 - dz[1] / 2.0;
      theta_from_head(rec, c, 1, u.option);
    }
  } else if (k > k0) {
    // The old last unsaturated node's water spreads over the nodes the fall
    // opened, so that none keeps the saturated content of the old
    // water-table node or a stale one from deeper down.
    const double h_old = Z + old_dz[k0] / 100.0;
    const int top = std::max(k0 - 1, 1);
    const double denom = old_dz[top] - (h - h_old) * 100.0;
    const double th = denom > 0.0 ? old_theta[top] * old_dz[top] / denom : old_theta[top];
    if (dz[k - 1] < dz[k - 2] / 2.0) {
      for (int m = top; m <= k - 2; ++m) {
        theta[m] = th;
        u.head_rule(m);
      }
      const double merged = dz[k - 2] + dz[k - 1];
      theta[k - 2] = th;
      dz[k - 2] = merged;
      u.head_rule(k - 2);
      rec->numcells[c] = k - 1;
      u.store_water_table_node(k - 1);
    } else {
      for (int m = top; m <= k - 1; ++m) {
        theta[m] = th;
        u.head_rule(m);
      }
      u.store_water_table_node(k);
      const double hydrostatic = phead[k] - dz[k] / 2.0 - dz[k - 1];
      if (theta[k - 1] < 0.75 * ts[k - 1] && phead[k - 1] < hydrostatic) {
        phead[k - 1] = hydrostatic;
        theta_from_head(rec, c, k - 1, u.option);
      }
    }
  }
  if (stopped) {
    finish();
    return;
  }

  // A thin last unsaturated node joins the node above; a cut surface node
  // ends the column.
  int kk = rec->numcells[c];
  if (kk - 1 < 2 || dz[kk - 1] >= dz[kk - 2] / 2.0) {
    if (dz[1] < s1) {
      u.collapse(s1, G, h);
      finish();
      return;
    }
  } else {
    const double merged = dz[kk - 1] + dz[kk - 2];
    theta[kk - 2] = (dz[kk - 1] * theta[kk - 1] + dz[kk - 2] * theta[kk - 2]) / merged;
    dz[kk - 2] = merged;
    u.head_rule(kk - 2);
    rec->numcells[c] = kk - 1;
    u.store_water_table_node(kk - 1);
  }

  // Nodes above the water table at or over saturation give their excess to
  // the aquifer and hang hydrostatically on it.
  kk = rec->numcells[c];
  double clamped = 0.0;
  int first = kk;
  for (int m = kk - 1; m >= 1 && theta[m] >= ts[m]; --m) {
    theta[m] = ts[m];
    clamped += dz[m];
    first = m;
  }
  if (first < kk) {
    u.wt_head = u.wt_dz / 2.0 + clamped;
    u.store_water_table_node(kk);
    for (int m = kk - 1; m >= first; --m) phead[m] = phead[m + 1] - dz[m + 1] / 2.0 - dz[m] / 2.0;
  }
  u.store_water_table_node(kk);
  hold_residual_water(rec, c);
  finish();
}
