// Flow area, water level and conveyance of every channel node, through the
// trapezoid of the link or the property table of a natural section.
#include "channel/channel.h"
#include "channel/channel_routing.h"

#include <cmath>

#include "base/base.h"
#include "run/model_record.h"

namespace {

// Exponent of the hydraulic radius in Manning's conveyance, (1/n) A R^(2/3).
constexpr double two_thirds = 2.0 / 3.0;
constexpr double five_thirds = 5.0 / 3.0;

// Table numbers and rows count from 1. A table without rows or with a zero height step is refused
// too, because the callers divide by that step.
bool table_in_range(const model_record* rec, int t) {
  if (t >= 1 && t <= rec->num_xsec_tables && rec->numhts[t] >= 1 && rec->xsec_dh[t] > 0.0)
    return true;
  fail_input(4000, "Error in section: Request for table beyond max. table number.\n");
  return false;
}

// Area to level at a trapezoid node. The root is written in the form that
// needs no division by the side slope, so a rectangle gives A / b.
bool trapezoid_level(model_record* rec, int k, int l, double inv_n, double b, double z) {
  double a = rec->stream_area[k][l];
  if (a < 0.0) {
    // A slightly negative area counts as rounding and is reset to zero, in stream_area as well:
    // -0.00005 becomes 0, while -0.0001 stops the run.
    if (a <= -0.0001) {
      fail_input(4000,
                 "In ex_section.c - 1\nprogram stopped for negative area, node %d, link %d\n", k,
                 l);
      return false;
    }
    a = 0.0;
    rec->stream_area[k][l] = 0.0;
  }
  double y = 0.0;
  if (a > 0.0) {
    // With b = 10, z = 2 and a = 28 the root is 18, so y = 56 / 28 = 2, and (2 x 2 + 10) x 2 gives
    // back 28.
    y = 2.0 * a / (b + std::sqrt(4.0 * z * a + b * b));
    if (y < 0.0 && y > -0.0001) y = 0.0;
  }
  rec->chan_depth[k][l] = y;
  rec->yp[k][l] = rec->bel[k][l] + y;
  if (y <= 0.0) {
    rec->conv[k][l] = 0.0;
  } else {
    // Wetted perimeter: the bottom plus both sloping sides, z being the horizontal run per unit of
    // rise.
    const double p = b + 2.0 * y * std::sqrt(1.0 + z * z);
    rec->conv[k][l] = inv_n * a * std::pow(a / p, two_thirds);
  }
  return true;
}

// Level to area at a trapezoid node.
bool trapezoid_area(model_record* rec, int k, int l, double inv_n, double b, double z) {
  // Depth comes from the stage alone; chan_depth is neither read nor updated here, so whoever sets
  // yp must keep it in step.
  const double y = rec->yp[k][l] - rec->bel[k][l];
  if (y < 0.0) {
    fail_input(4000,
               "In ex_section.c - 1\nprogram stopped for negative depth, node %d, link %d\n", k,
               l);
    return false;
  }
  const double a = (z * y + b) * y;
  rec->stream_area[k][l] = a;
  if (y <= 0.0 || a <= 0.0) {
    rec->conv[k][l] = 0.0;
    return true;
  }
  const double p = b + 2.0 * y * std::sqrt(1.0 + z * z);
  rec->conv[k][l] = inv_n * a * std::pow(a / p, two_thirds);
  return true;
}

// Area to level at a break-point node; exceeded tells that the area lay
// beyond the last row of the table.
bool table_level(model_record* rec, int k, int l, bool& exceeded) {
  const double a = rec->stream_area[k][l];
  if (a < 0.0) {
    fail_input(4000,
               "In ex_section.c - 4\nprogram stopped for negative area, node %d, link %d\n", k,
               l);
    return false;
  }
  const int t = rec->table_num[k][l];
  if (!table_in_range(rec, t)) return false;
  if (a == 0.0) {
    rec->yp[k][l] = rec->bel[k][l];
    rec->conv[k][l] = 0.0;
    rec->chan_depth[k][l] = 0.0;
    return true;
  }
  double** xa = rec->xarea;
  double** xk = rec->xk;
  const double dh = rec->xsec_dh[t];
  const int n = rec->numhts[t];
  double y = 0.0, kv = 0.0;
  // Below the first row the area is taken to grow with y^(5/3), hence the inverse power 0.6: half
  // the first row's area gives about 0.66 dh. Conveyance scales with the area, matching
  // table_area.
  if (a < xa[1][t]) {
    y = dh * std::pow(a / xa[1][t], 0.6);
    kv = xk[1][t] * a / xa[1][t];
  } else if (a > xa[n][t]) {
    exceeded = true;
    // Above the table the last interval's slope is extended: with 10 rows of 0.5, areas 40 and 50
    // in the last two and a = 55, y = 5 + 5 x 0.5 / 10 = 5.25.
    y = n * dh + (a - xa[n][t]) * dh / (xa[n][t] - xa[n - 1][t]);
    kv = xk[n][t] + (xk[n][t] - xk[n - 1][t]) * (y - n * dh) / dh;
  } else {
    // Starting at the last interval covers an area equal to the last row's, which the half-open
    // test below never matches.
    int lo = n - 1;
    for (int i = 1; i <= n - 1; ++i)
      if (xa[i][t] <= a && a < xa[i + 1][t]) lo = i;
    const int hi = lo + 1;
    y = lo * dh + (a - xa[lo][t]) / ((xa[hi][t] - xa[lo][t]) / dh);
    kv = xk[lo][t] + (xk[hi][t] - xk[lo][t]) / dh * (y - lo * dh);
  }
  rec->conv[k][l] = kv;
  rec->chan_depth[k][l] = y;
  rec->yp[k][l] = rec->bel[k][l] + y;
  return true;
}

// Level to area at a break-point node.
bool table_area(model_record* rec, int k, int l) {
  const double y = rec->yp[k][l] - rec->bel[k][l];
  if (y < 0.0) {
    fail_input(4000,
               "In ex_section.c - 3\nprogram stopped for negative depth, node %d, link %d\n", k,
               l);
    return false;
  }
  const int t = rec->table_num[k][l];
  if (!table_in_range(rec, t)) return false;
  double** xa = rec->xarea;
  double** xk = rec->xk;
  const double dh = rec->xsec_dh[t];
  const int n = rec->numhts[t];
  if (y < dh) {
    const double s = std::pow(y, five_thirds) / std::pow(dh, five_thirds);
    rec->stream_area[k][l] = xa[1][t] * s;
    rec->conv[k][l] = xk[1][t] * s;
  } else if (y > n * dh) {
    rec->xsec_table_exceeded = 1;
    const double e = y - n * dh;
    rec->stream_area[k][l] = xa[n][t] + e * (xa[n][t] - xa[n - 1][t]) / dh;
    rec->conv[k][l] = xk[n][t] + e * (xk[n][t] - xk[n - 1][t]) / dh;
  } else {
    int i = static_cast<int>(y / dh);
    // A depth exactly at the top row would give i = n and read past the table, so it uses the last
    // interval. Otherwise y = 1.3 with dh = 0.5 gives i = 2 and f = 0.3.
    if (i > n - 1) i = n - 1;
    const double f = y - i * dh;
    rec->stream_area[k][l] = xa[i][t] + f * (xa[i + 1][t] - xa[i][t]) / dh;
    rec->conv[k][l] = xk[i][t] + f * (xk[i + 1][t] - xk[i][t]) / dh;
  }
  return true;
}

}  // namespace

// Type 1 turns areas into levels, type 2 levels into areas; other values do nothing. The first
// failing node ends the pass with earlier nodes already updated, so callers must check the status.
void ex_section(model_record* rec, int type) {
  if (type != 1 && type != 2) return;
  bool exceeded = false;
  for (int l = 1; l <= rec->num_links; ++l) {
    const int lt = rec->ltype[l];
    // The trapezoid wins if both bits are set; links with neither are skipped.
    const bool trapezoid = (lt & 4) != 0;
    if (!trapezoid && !(lt & 8)) continue;
    // Trapezoid dimensions are stored by this index, not by link number.
    const int c = rec->ldex[l];
    const double inv_n = rec->inv_mannings_n[l];
    for (int k = 1; k <= rec->nx[l]; ++k) {
      bool ok = false;
      if (trapezoid) {
        const double b = rec->bottom[k][c], z = rec->sslope[k][c];
        ok = type == 1 ? trapezoid_level(rec, k, l, inv_n, b, z)
                       : trapezoid_area(rec, k, l, inv_n, b, z);
      } else {
        ok = type == 1 ? table_level(rec, k, l, exceeded) : table_area(rec, k, l);
      }
      if (!ok) return;
    }
  }
  if (exceeded) rec->xsec_table_exceeded = 1;
}

// Single-node form of type 2. A link that is neither trapezoid nor break-point is left unchanged
// and counts as success.
bool node_section_area(model_record* rec, int k, int l) {
  const int lt = rec->ltype[l];
  if (lt & 4) {
    const int c = rec->ldex[l];
    return trapezoid_area(rec, k, l, rec->inv_mannings_n[l], rec->bottom[k][c], rec->sslope[k][c]);
  }
  if (lt & 8) return table_area(rec, k, l);
  return true;
}
