// Seepage through the beds of streams and channel lakes: per unit channel
// length, by Darcy's law across the river bed (conductivity K, thickness M),
// driven by the water table above the water surface (a gaining stream) or by
// the water depth (a losing stream above a deep water table, or where no
// water table is simulated). Positive flows go from the aquifer into the
// channel.
#include <cmath>
#include <cstdio>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double wet_depth = 1e-6;       // m
constexpr double bottom_margin = 0.01;   // m of saturated aquifer

bool shaped(int type) { return (type & 4) || (type & 8) || (type & 16); }

// Entries whose link can exchange: no lake, no structure, no shaped link
// excluded by bit 128, and a node inside the link.
bool exchanging_entry(const model_record* rec, int link, int node) {
  if (link < 1 || link > rec->num_links) return false;
  const int t = rec->ltype[link];
  if ((t & 32) || (t & 64)) return false;
  if (shaped(t) && (t & 128)) return false;
  if (!shaped(t)) return false;
  return node >= 1 && node <= rec->nx[link];
}

// Top width of node (node, link) at water depth y; false after a table
// number out of range (status 4000, reported).
bool exchange_top_width(const model_record* rec, int node, int link, double y, double& w) {
  const int t = rec->ltype[link];
  if (t & 8) {
    const int tab = rec->table_num[node][link];
    if (tab < 1 || tab > rec->num_xsec_tables) {
      std::fprintf(stderr, "Error in section: Request for table beyond max. table number.\n");
      fail_input(4000, "Error in section: Request for table beyond max. table number.\n");
      report_status(status);
      return false;
    }
    const double dh = rec->xsec_dh[tab];
    const int r = rec->numhts[tab];
    const double* const* xtw = rec->xtw;
    if (!(dh > 0.0) || r < 1) {
      w = 0.0;
      return true;
    }
    if (y < dh) {
      w = xtw[1][tab] * std::pow(y / dh, 5.0 / 3.0);
    } else if (y <= r * dh) {
      const int i = static_cast<int>(y / dh);
      if (i + 1 > r)
        w = xtw[i][tab];
      else
        w = xtw[i][tab] + (xtw[i + 1][tab] - xtw[i][tab]) * (y - i * dh) / dh;
    } else {
      const double prev = r >= 2 ? xtw[r - 1][tab] : xtw[r][tab];
      w = xtw[r][tab] + (xtw[r][tab] - prev) * (y - r * dh) / dh;
    }
    return true;
  }
  w = rec->bottom[node][link] + 2.0 * rec->sslope[node][link] * y;
  if ((t & 16) && y > rec->bankfull_dep[node][link])
    w += 2.0 * rec->sslope2[node][link] * (y - rec->bankfull_dep[node][link]);
  return true;
}

}  // namespace

int stream_aquifer_exchange(model_record* rec) {
  const int n = rec->num_active_cells;
  const bool table = rec->water_table_flag != 0;
  const bool gw = rec->gw_simulation != 0;
  const double* h_gw = rec->water_table_elev;
  const double* ground = rec->cell_elevation;
  const double* base = rec->aquifer_bottom_elev;

  // Channel-lake seepage per unit length of every lake cell.
  if (rec->lake_loss_flag == 1 && rec->lake_seep_rate && rec->lake_mask) {
    for (int c = 1; c <= n; ++c) {
      double q = 0.0;
      const int lake = rec->lake_mask[c];
      const bool seeps = lake >= 1 && rec->calc_loss && rec->calc_loss[lake] == 1 &&
                         rec->lake_bed_thickness && rec->lake_bed_thickness[lake] > 0.0;
      if (seeps) {
        const double m = rec->lake_bed_thickness[lake];
        const double ks = rec->ksat ? rec->ksat[c] : 0.0;
        const double wse = rec->lake_wse[lake];
        if (!table) {
          if (wse - ground[c] > tiny) q = -ks * (wse - ground[c]) / m * rec->gridsize;
        } else if (!(gw && rec->gwbound && rec->gwbound[c] != 7)) {
          if (h_gw[c] > ground[c] && h_gw[c] - base[c] > bottom_margin)
            q = ks * (h_gw[c] - wse) / m * rec->gridsize;
          else if (base[c] < wse && wse - ground[c] > tiny)
            q = -ks * (wse - ground[c]) / m * rec->gridsize;
        }
      }
      rec->lake_seep_rate[c] = q;
    }
  }
  if (!rec->stream_loss || !rec->qriv || !rec->gst_qriv || rec->num_links < 1) return 0;

  const bool type4_only = table && gw && rec->gwbound;
  auto entry_cell = [&](int g, int k) { return rec->gst_gnum[g][k]; };

  // Screening: is there a losing or a gaining node at all?
  bool losing = false, gaining = false;
  for (int g = 1; g <= rec->num_stream_cells && !gaining; ++g) {
    for (int k = 1; k <= rec->gst_ncellsingrid[g] && !gaining; ++k) {
      const int link = rec->gst_link[g][k], node = rec->gst_node[g][k];
      if (!exchanging_entry(rec, link, node)) continue;
      const double depth = rec->chan_depth[node][link];
      if (!table) {
        if (depth > tiny) {
          losing = true;
          break;
        }
        continue;
      }
      const int c = entry_cell(g, k);
      if (type4_only && rec->gwbound[c] != 4) continue;
      const double bed = rec->bel[node][link];
      const double h = h_gw[c];
      if (h <= bed) {
        if (depth > wet_depth) losing = true;
      } else if (h <= bed + depth || h - base[c] < bottom_margin) {
        losing = true;
      } else {
        gaining = true;
      }
    }
    if (!table && losing) break;
  }

  for (int link = 1; link <= rec->num_links; ++link) {
    const int last = rec->og_nx1 ? rec->og_nx1[link] : rec->nx[link];
    for (int j = 1; j <= last; ++j) rec->qriv[j][link] = 0.0;
  }
  for (int g = 1; g <= rec->num_stream_cells; ++g)
    for (int k = 1; k <= rec->gst_ncellsingrid[g]; ++k) rec->gst_qriv[g][k] = 0.0;
  if (!losing && !gaining) return 0;

  int result = 0;
  for (int g = 1; g <= rec->num_stream_cells; ++g) {
    for (int k = 1; k <= rec->gst_ncellsingrid[g]; ++k) {
      const int link = rec->gst_link[g][k], node = rec->gst_node[g][k];
      if (!exchanging_entry(rec, link, node)) continue;
      const int c = entry_cell(g, k);
      if (type4_only && rec->gwbound[c] != 4) continue;
      const double depth = rec->chan_depth[node][link];
      const double bed = rec->bel[node][link];
      const double surface = bed + depth;
      const double K = rec->Krb[node][link] / 3600.0;
      const double M = rec->Mrb[node][link];
      const double h = table ? h_gw[c] : 0.0;
      double y;
      if (!table || h <= bed)
        y = depth > wet_depth ? depth : 0.0;
      else if (h <= surface)
        y = depth;
      else
        y = h - bed;
      double w = 0.0;
      if (!exchange_top_width(rec, node, link, y, w)) return 0;
      double q = 0.0;
      if (!table) {
        if (depth > tiny) q = -K * depth / M * w;
      } else if (h <= bed) {
        if (depth > wet_depth) q = -K * depth / M * w;
      } else if (h <= surface || h - base[c] >= bottom_margin) {
        if (ground[c] > h || h >= surface) q = K / M * (h - surface) * w;
      }
      rec->gst_qriv[g][k] = q;
      double& qr = rec->qriv[node][link];
      qr += q * rec->gst_pct[g][k];
      if (!std::isfinite(qr)) {
        std::printf("qriv in node %ld link %ld is not a number\n", static_cast<long>(node),
                    static_cast<long>(link));
        std::printf("qriv set to zero in this node \n");
        std::printf("check your input \n");
        qr = 0.0;
        // The node exchanges nothing: none of its entries hands the aquifer any.
        for (int g2 = 1; g2 <= g; ++g2)
          for (int k2 = 1; k2 <= rec->gst_ncellsingrid[g2] && (g2 < g || k2 <= k); ++k2)
            if (rec->gst_link[g2][k2] == link && rec->gst_node[g2][k2] == node)
              rec->gst_qriv[g2][k2] = 0.0;
      }
      if (qr > 0.0) result = 1;
      else if (qr < 0.0 && result != 1 && bed < surface) result = 2;
    }
  }
  if (rec->qriv_computed)
    for (int link = 1; link <= rec->num_links; ++link)
      for (int j = 1; j <= rec->nx[link]; ++j) rec->qriv_computed[j][link] = rec->qriv[j][link];
  return result;
}
