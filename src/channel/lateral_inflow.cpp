// Exchange of water between the stream cells of the grid and their channel
// nodes over the channel banks: ponded water spills into the channel over a
// weir (free, drowned by the channel stage, capped by a Manning check), and
// with overbank flow water above the bank top leaves the channel onto the
// cell. The base flow of the lumped groundwater models joins the same nodes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "run/model_record.h"

namespace {

// 2 sqrt(g) (2/3)^1.5
constexpr double weir_constant = 3.40978982734;

// One cell's tie to a channel node, filled by lateral_inflow and read by the flow formulas. h is
// the cell's water depth; G, O, S and K are elevations on one datum: ground, cell water surface (G
// + h), channel stage and bank top.
struct tie {
  double dx, p, n, gridsize;
  double h, G, O, S, K;
};

double weir(const tie& t, double head) { return weir_constant * t.dx * t.p * std::pow(head, 1.5); }

double drowning(double upstream, double downstream) {
  const double s = std::pow(downstream / upstream, 1.5);
  return s < 1e-7 ? 1.0 : weir_submergence_factor(s);
}

double manning_check(const tie& t, double y) {
  if (y <= 1e-16) return 0.0;
  return 2.0 * t.dx * t.p * y * std::pow(y, 2.0 / 3.0) *
         std::sqrt(std::fabs(t.S - t.O) / (0.5 * t.gridsize)) / t.n;
}

double checked_weir(const tie& t, double H, double T) {
  if (H <= 1e-16) return 0.0;
  const double qw = weir(t, H) * drowning(H, T);
  // Once the sill is this far drowned, Manning flow at the mean of the cell depth and the stage
  // above ground caps the weir. Heads of 0.3 and 0.2 give 0.667 and take the check.
  if (T / H > 0.66) return std::min(qw, manning_check(t, (t.h + t.S - t.G) / 2.0));
  return qw;
}

// Cell to channel under backwater: no flow when the channel or the bank top
// stands at or above the cell's surface.
double backwater_flow(const tie& t) {
  if (t.S >= t.O || t.K >= t.O) return 0.0;
  double H = 0.0, T = 0.0;
  // The sill is the higher of bank top and ground. With G = 10, K = 10.2, O = 10.5 and S = 10.4
  // the heads are H = 0.3 and T = 0.2.
  if (t.K >= t.G) {
    H = t.O - t.K;
    T = t.S - t.K;
  } else {
    H = t.h;
    T = t.S - t.G;
  }
  if (T < 0.0) T = 0.0;
  return checked_weir(t, H, T);
}

bool skipped(const model_record* rec, int l, int j, int c) {
  if (!routed_link(rec->ltype[l])) return true;
  if (rec->chan_lake_flag) {
    if (rec->lake_mask.data() && rec->lake_mask[c] > 0) return true;
    if (j > rec->nx[l]) return true;
  }
  return false;
}

}  // namespace

void ensure_bank_exchange_entries(model_record* rec) {
  if (!rec->ov_con_trans || rec->gst_ncellsingrid.data() == nullptr) return;
  const int cols = rec->gst_qlat.cols();
  const std::size_t want = static_cast<std::size_t>(rec->num_stream_cells) * cols;
  std::vector<ov_chan_entry>& entries = rec->ov_chan_entries;
  // Entries of the right size are kept with the volumes already booked in them; another size
  // rebuilds the table from cleared entries. Slot (i, k) counts from 1, so with 3 columns i = 2, k
  // = 1 is entry 3, the layout book_bank_exchange_volume relies on.
  if (entries.size() == want) return;
  entries.assign(want, ov_chan_entry{});
  for (int i = 1; i <= rec->num_stream_cells; ++i)
    for (int k = 1; k <= rec->gst_ncellsingrid[i] && k <= cols; ++k) {
      ov_chan_entry& e = entries[static_cast<std::size_t>(i - 1) * cols + (k - 1)];
      e.cell = rec->gst_gnum[i][k];
      e.link = rec->gst_link[i][k];
      e.node = rec->gst_node[i][k];
    }
}

void book_bank_exchange_volume(model_record* rec, int i, int k, double volume) {
  if (!rec->con_trans_any) return;
  if (rec->gst_Vlat.data()) rec->gst_Vlat[i][k] += volume;
  const int cols = rec->gst_qlat.cols();
  const std::size_t e = static_cast<std::size_t>(i - 1) * cols + (k - 1);
  if (k <= cols && e < rec->ov_chan_entries.size()) rec->ov_chan_entries[e].volume += volume;
}

double weir_submergence_factor(double s) {
  static const double x[11] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.76, 0.8, 0.95, 1.0};
  static const double y[11] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.947, 0.75, 0.0};
  if (s > x[10] - 1e-7) return 0.0;
  for (int i = 0; i < 10; ++i) {
    // The strict comparisons of the next test would miss an s equal to a table point, so points
    // are matched first. Between points the factor is linear: s = 0.9 gives 0.75 + 0.05 / 0.15 *
    // 0.197 = 0.816.
    if (x[i] - 0.0001 < s && s < x[i] + 0.0001) return y[i];
    if (x[i] < s && s < x[i + 1])
      return y[i + 1] + (x[i + 1] - s) / (x[i + 1] - x[i]) * (y[i] - y[i + 1]);
  }
  return 0.0;
}

double lateral_inflow(model_record* rec, double interval, double& bdy_loss, double& bdy_gain) {
  alloc_routing_state(rec);
  bdy_loss = 0.0;
  bdy_gain = 0.0;
  const double g2 = rec->gridsize * rec->gridsize;
  base_flow_step base = begin_base_flow(rec, interval);
  int last_l = 0, last_j = 0;
  ensure_bank_exchange_entries(rec);
  for (int i = 1; i <= rec->num_stream_cells; ++i)
    for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) rec->gst_qlat[i][k] = 0.0;
  for (int i = 1; i <= rec->num_stream_cells; ++i) {
    for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) {
      const int l = rec->gst_link[i][k], j = rec->gst_node[i][k], c = rec->gst_gnum[i][k];
      last_l = l;
      last_j = j;
      // Comes before the skip test so that slots without bank exchange, such as lake cells, still
      // go through the base flow step.
      deliver_base_flow(rec, base, i, k, interval);
      if (skipped(rec, l, j, c)) continue;
      // At these boundary types the exchange leaves the cell's depth alone and is booked in
      // bdy_loss or bdy_gain.
      const bool head = rec->ov_boundary && rec->boundary_type.data() &&
                        (rec->boundary_type[c] == 2 || rec->boundary_type[c] == 3 ||
                         rec->boundary_type[c] == 9);
      tie t;
      t.dx = rec->link_dx[l];
      t.p = rec->gst_pct[i][k];
      t.n = rec->ov_roughness[c];
      t.gridsize = rec->gridsize;
      // Read afresh for each slot, because an earlier link of the same cell may already have
      // changed the depth.
      t.h = rec->ov_depth[c];
      t.G = rec->cell_elevation[c];
      t.O = t.G + t.h;
      t.S = rec->yp[j][l];
      t.K = rec->bel[j][l] + rec->bankfull_dep[j][l];

      double Q = 0.0;
      bool overbank = false;
      double H = 0.0, T = 0.0;
      if (!rec->overland_backwater && !rec->overbank_flow) {
        Q = t.h > 1e-16 ? weir(t, t.h) : 0.0;
      } else if (!rec->overbank_flow) {
        Q = backwater_flow(t);
      } else {
        auto cell_to_channel = [&]() {
          if (rec->overland_backwater) return backwater_flow(t);
          if (t.h <= 1e-16) return 0.0;
          return checked_weir(t, t.h, std::max(t.S - t.G, 0.0));
        };
        if (t.G < t.K) {
          // Overbank flow needs a stage above both the bank top and the cell's surface. With K =
          // 10.2, S = 10.5 and O = 10.3 the heads are H = 0.3 and T = 0.1.
          if (t.K < t.S && t.S > t.O) {
            overbank = true;
            H = t.S - t.K;
            T = std::max(t.O - t.K, 0.0);
          } else {
            Q = cell_to_channel();
          }
        } else if (t.S > t.O) {
          if (rec->bel[j][l] < t.G) {
            overbank = true;
            H = t.S - t.G;
            T = t.h;
          }
        } else {
          Q = cell_to_channel();
        }
      }

      if (overbank) {
        Q = 0.0;
        if (H > 1e-16) {
          const double q1 = std::min(weir(t, H) * drowning(H, T),
                                     manning_check(t, (t.h + t.S - t.G) / 2.0));
          const double yc = (2.0 / 3.0) * H;
          // Critical flow at depth yc comes to 0.8944 of the free weir flow for the same H, so it
          // governs until drowning or the Manning check takes q1 below that.
          const double qc = 2.0 * 0.8944 * yc * std::sqrt(9.81 * yc) * t.p * t.dx;
          double R = std::min(q1, qc);
          // Water above the lowered stage over this cell's share of the link.
          const double area = rec->stream_area[j][l], conv = rec->conv[j][l];
          // The stage is lowered to the sill for a moment so that node_section_area yields the
          // area left there; what lies above it can spill. Stage and depth are then put back for
          // the later slots that share this node.
          rec->yp[j][l] = t.S - H;
          rec->chan_depth[j][l] = rec->yp[j][l] - rec->bel[j][l];
          if (!node_section_area(rec, j, l)) return finish_base_flow(rec, base);
          const double a_low = rec->stream_area[j][l];
          rec->yp[j][l] = t.S;
          rec->chan_depth[j][l] = t.S - rec->bel[j][l];
          if (!node_section_area(rec, j, l)) return finish_base_flow(rec, base);
          // The node keeps its routed area (the stage came from it).
          rec->stream_area[j][l] = area;
          rec->conv[j][l] = conv;
          const double a_full = std::max(area, a_low);
          const double avail = (a_full - a_low) * t.dx * t.p;
          // Limits the spill to the fraction overbank_max_dv of the available volume. With 20
          // available, a limit of 0.3 and R * interval = 8, the share left would be 0.6, under
          // 0.7, so R becomes 6 / interval.
          if (avail <= 0.0 || (avail - R * interval) / avail < 1.0 - rec->overbank_max_dv)
            R = avail > 0.0 ? rec->overbank_max_dv * avail / interval : 0.0;
          Q = -R;
          if (head) {
            bdy_loss += R * interval;
          } else {
            rec->ov_depth[c] += R * interval / g2;
            // The spill may not lift the cell above the stage t.S: the surplus depth d goes back
            // to the channel and makes the negative Q smaller in size.
            const double d = rec->ov_depth[c] + t.G - t.S;
            if (d > 1e-12) {
              rec->ov_depth[c] -= d;
              Q += d * g2 / interval;
            }
          }
        }
      } else if (head) {
        bdy_gain += Q * interval;
      } else {
        const double h = rec->ov_depth[c];
        // A cell cannot give more than it holds, so a larger flow is cut to what empties it within
        // the interval.
        if (h * g2 - Q * interval < -1e-16) {
          Q = h * g2 / interval;
          rec->ov_depth[c] = 0.0;
        } else {
          rec->ov_depth[c] -= Q * interval / g2;
        }
      }
      // Q is positive into the channel. qlat takes it per unit length of link, gst_qlat as the
      // slot's total.
      rec->qlat[j][l] += Q / t.dx;
      rec->gst_qlat[i][k] += Q;
      book_bank_exchange_volume(rec, i, k, Q * interval);
    }
  }
  const double V = finish_base_flow(rec, base);
  if (std::isnan(V))
    fail_input(4000, "lateral inflow for node %ld link %ld is not a number \n",
               static_cast<long>(last_j), static_cast<long>(last_l));
  return V;
}
