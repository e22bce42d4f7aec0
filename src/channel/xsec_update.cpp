// Bed update of erodible natural sections: the sand the channel sediment
// transport took from or left on the bed of a node reshapes the wetted part of
// its section, and, under ADJUST_CHANNEL_BED, the section and its table.
#include "channel/channel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/base.h"
#include "channel/bp_sections.h"
#include "run/model_record.h"

namespace {

// Lowest bed of every node: bel - max_eros at the run's first bed update.
void set_min_bel(model_record* rec) {
  rec->min_bel.alloc(rec->maxnodes_plus1, rec->num_links_alloc, "min_bel");
  for (int l = 0; l <= rec->num_links_alloc; ++l)
    for (int k = 0; k <= rec->maxnodes_plus1; ++k)
      rec->min_bel[k][l] = rec->bel[k][l] - rec->max_eros[k][l];
  rec->min_bel_set = 1;
}

// One node; false after a stop.
bool update_node(model_record* rec, int l, int k) {
  const int o = rec->bplink[l];
  const int t = rec->table_num[k][l];
  double dv = (rec->ch_sand_vol0[o][k] - rec->ch_sand_vol[k][l][0]) / (1.0 - rec->sed_porosity);
  if (std::fabs(dv) <= 1e-16) return true;
  if (dv > 1e-16 && !(rec->min_bel[k][l] < rec->new_bel[k][l])) return true;

  const int np = rec->numpairs[t];
  const double* sx = rec->xbp_lnn[o][k];
  const double* sy = rec->ybp_lnn[o][k];
  std::vector<double>& y = rec->xsec_moved_y;
  y.assign(sy, sy + np + 1);
  const double depth = rec->max_yp[o][k] - rec->bel[k][l];
  if (depth < 0.0) {
    fail_input(4000,
               "In ex_section.c - 3\nprogram stopped for negative depth, node %d, link %d\n", k,
               l);
    return false;
  }
  const double dx = rec->link_dx[l];
  const double dh = rec->xsec_dh[t];
  // A node that never carried water, or whose row has no wetted bed, has no
  // stretch to reshape: its budget waits for a later update.
  if (depth == 0.0 || !(dh > 0.0) || !(dx > 0.0)) return true;
  const double rows = depth / dh + 1.0;
  const int r = rows < rec->numhts[t] ? static_cast<int>(rows) : rec->numhts[t];
  const double per = rec->xp[r][t];
  if (!(per > 0.0)) return true;
  double dy = dv / (per * dx);
  if (std::fabs(dy) > depth) {
    echo_message(
        "In xsec_update.c - 3\n"
        "It is impossible that change of stream bed elevation is greater than maximum channel "
        "depth\n"
        "Setting the change in stream bed elevation equal to the depth of the channel\n");
    dy = dy < -1e-16 ? -depth : depth;
    dv = per * dx * dy;
  }
  const double ymin = *std::min_element(sy + 1, sy + np + 1);
  std::vector<wet_piece> pieces;
  if (!wetted_pieces(sx, sy, np, ymin + r * dh, l, false, pieces)) return false;

  const bool erosion = dv >= 0.0;
  for (int it = 1;; ++it) {
    double moved = 0.0, length = 0.0;
    for (const wet_piece& p : pieces) {
      y[p.start] = sy[p.start];
      for (int i = p.start + 1; i <= p.end; ++i) {
        const double h = std::min(1.0, (sy[i] - ymin) / depth);
        const double w = erosion ? 1.0 - h : 1.0 - std::sqrt(h);
        y[i] -= w * dy;
      }
      for (int i = p.start + 1; i <= p.end; ++i) {
        moved += (sx[i] - sx[i - 1]) * 0.5 * ((sy[i] - y[i]) + (sy[i - 1] - y[i - 1])) * dx;
        length += std::hypot(sx[i] - sx[i - 1], y[i] - y[i - 1]);
      }
    }
    if (std::fabs((moved - dv) / dv) <= 1e-5) break;
    if (it >= 500 || !(length > 0.0)) {
      fail_input(4000,
                 "In xsec_update- \nprogram stopped for difficulty in convergence, node %d, "
                 "link %d\n",
                 k, l);
      return false;
    }
    dy = (dv - moved) / (length * dx);
  }
  const double new_min = *std::min_element(y.begin() + 1, y.end());
  rec->new_bel[k][l] += new_min - ymin;
  if (rec->new_bel[k][l] < rec->min_bel[k][l]) rec->new_bel[k][l] = rec->min_bel[k][l];
  if (rec->sed_options.adjust_channel_bed == 1) {
    std::copy(y.begin() + 1, y.end(), rec->ybp_lnn[o][k] + 1);
    rec->bel[k][l] = rec->new_bel[k][l];
    bp_xsec_table(rec, l, k);
    if (status.code != 0) return false;
  }
  return true;
}

}  // namespace

void xsec_update(model_record* rec) {
  if (rec->num_erode_bp_links <= 0 || !rec->ch_sand_vol || !rec->new_bel) return;
  if (!(rec->sed_porosity >= 0.0 && rec->sed_porosity < 1.0)) {
    fail_input(4000, "Error: SED_POROSITY %g must lie in 0 <= porosity < 1 for the bed update.\n",
               rec->sed_porosity);
    return;
  }
  if (!rec->min_bel_set) set_min_bel(rec);
  for (int l = 1; l <= rec->num_links; ++l) {
    const int lt = rec->ltype[l];
    if (!(lt & 8) || !(lt & 2)) continue;
    for (int k = 1; k <= rec->nx[l]; ++k)
      if (!update_node(rec, l, k)) return;
  }
}
