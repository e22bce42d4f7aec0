// Stream seepage as the channel routing applies it: the arrays of the
// stream-aquifer exchange, the river-bed checks at set-up, and the booking of
// the seepage each routing sub-step applied to its nodes, shared among the
// node's grid cells, into the volumes the next groundwater solve takes (or,
// without a groundwater model, straight into the run's seepage totals), and
// per grid-stream entry for the channel constituents.
#include <algorithm>
#include <cmath>

#include "base/base.h"
#include "run/model_record.h"
#include "channel/channel.h"
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"

namespace {

bool exchanging_link(int t) {
  const bool shaped = (t & 4) || (t & 8) || (t & 16);
  return shaped && !(t & 32) && !(t & 64) && !(t & 128);
}

// Seepage of entry k of stream cell g, m3, + into the stream, kept per entry
// for the channel constituents that ride with it (they empty it).
void book_entry_seepage(model_record* rec, int g, int k, double v) {
  owning_array2d<double>& vol = rec->gst_gw_exchange_vol;
  if (vol.data() != nullptr && g <= vol.rows() && k <= vol.cols()) vol[g][k] += v;
}

}  // namespace

bool setup_stream_aquifer(model_record* rec) {
  if (!rec->chan_explic || rec->num_links < 1 || rec->nx.data() == nullptr) return true;
  const bool streams = rec->stream_loss != 0;
  const bool lakes = rec->lake_loss_flag == 1;
  if (!streams && !lakes) return true;
  const int rows = rec->maxnodes_plus1, cols = rec->num_links_alloc;
  const int n = rec->num_active_cells;
  if (streams) {
    if (rec->Krb.data() == nullptr || rec->Mrb.data() == nullptr) {
      fail_input(4000, "Error: STREAM_LOSS needs river-bed conductivity and thickness.\n");
      return false;
    }
    for (int l = 1; l <= rec->num_links; ++l) {
      if (!exchanging_link(rec->ltype[l])) continue;
      const int last = rec->nx1.data() ? rec->nx1[l] : rec->nx[l];
      for (int j = 1; j <= last; ++j) {
        const double K = rec->Krb[j][l], M = rec->Mrb[j][l];
        if (!(M > 0.0) || !std::isfinite(M) || !(K >= 0.0) || !std::isfinite(K)) {
          fail_input(4000,
                     "Error: the river bed of link %d node %d needs a thickness above 0 and a "
                     "conductivity of 0 or more (thickness %g m, conductivity %g m/h).\n",
                     l, j, M, K);
          return false;
        }
      }
    }
    for (owning_array2d<double>* a : {&rec->qriv, &rec->av_qriv, &rec->qriv_computed})
      if (a->data() == nullptr) a->alloc(rows, cols);
    if (rec->gst_qriv.data() == nullptr)
      rec->gst_qriv.alloc(rec->num_stream_cells > 0 ? rec->num_stream_cells : 0,
                          rec->gst_max_nodes > 0 ? rec->gst_max_nodes : 1, "gst_qriv");
    if (rec->chan_seep_vol.data() == nullptr && n > 0) rec->chan_seep_vol.alloc(n, "chan_seep_vol");
  }
  if (lakes && n > 0) {
    if (rec->lake_seep_rate.data() == nullptr) rec->lake_seep_rate.alloc(n, "lake_seep_rate");
    if (rec->lake_seep_vol.data() == nullptr) rec->lake_seep_vol.alloc(n, "lake_seep_vol");
  }
  return true;
}

void book_routed_seepage(model_record* rec, double dt) {
  if (!rec->stream_loss || rec->qriv.data() == nullptr || rec->qriv_computed.data() == nullptr ||
      rec->gst_qriv.data() == nullptr || rec->chan_seep_vol.data() == nullptr || !(dt > 0.0))
    return;
  const bool aquifer = rec->gw_simulation != 0;
  const int cells = rec->num_active_cells;
  for (int g = 1; g <= rec->num_stream_cells; ++g) {
    for (int k = 1; k <= rec->gst_ncellsingrid[g]; ++k) {
      const int l = rec->gst_link[g][k], j = rec->gst_node[g][k], c = rec->gst_gnum[g][k];
      if (l < 1 || l > rec->num_links || j < 1 || j > rec->nx[l] || c < 1 || c > cells) continue;
      const double full = rec->qriv_computed[j][l];
      const double q = rec->gst_qriv[g][k];
      if (full == 0.0 || q == 0.0 || !std::isfinite(q)) continue;
      // A node running dry had its loss cut: every entry of it gives the same share.
      const double applied = rec->qriv[j][l] / full;
      const double v = q * rec->gst_pct[g][k] * applied * rec->link_dx[l] * dt;
      book_entry_seepage(rec, g, k, v);
      if (aquifer) {
        rec->chan_seep_vol[c] += v;
      } else if (v >= 0.0) {
        rec->vol_gw_to_chan += v;
        rec->vol_gw_to_river += v;
      } else {
        rec->vol_chan_to_gw -= v;
        rec->vol_river_to_gw -= v;
      }
    }
  }
}

namespace {

// Node (j, l) of a link whose nodes exchange with the ground.
bool exchanging_node(const model_record* rec, int l, int j) {
  return l >= 1 && l <= rec->num_links && exchanging_link(rec->ltype[l]) && j >= 1 &&
         j <= rec->nx[l];
}

}  // namespace

void seep_without_routing(model_record* rec, double dt) {
  if (rec->channel_water_flag != 0 || !(dt > 0.0)) return;
  rec->gw_stream_mode = stream_aquifer_exchange(rec);
  if (status.fatal) return;
  lake_bed_seepage(rec, dt);
  if (!rec->stream_loss || rec->qriv.data() == nullptr || rec->gst_qriv.data() == nullptr) return;
  const int mode = rec->gw_stream_mode;
  if (mode == 2) {
    // Losing streams only: each node gives what it holds at most, its
    // entries cut alike, and the seepage leaves the channel now.
    for (int l = 1; l <= rec->num_links; ++l) {
      if (!exchanging_link(rec->ltype[l])) continue;
      const double dx = rec->link_dx[l];
      for (int j = 1; j <= rec->nx[l]; ++j) {
        double& q = rec->qriv[j][l];
        double v = rec->stream_area[j][l] * dx;
        const double loss = -dx * q * dt;
        if (loss > v && q < 0.0) {
          const double cut = v / loss;
          q = 0.0;
          for (int g = 1; g <= rec->num_stream_cells; ++g)
            for (int k = 1; k <= rec->gst_ncellsingrid[g]; ++k) {
              if (rec->gst_link[g][k] != l || rec->gst_node[g][k] != j) continue;
              double& e = rec->gst_qriv[g][k];
              if (!std::isfinite(e)) e = 0.0;
              if (e < 0.0) e *= cut;
              q += e * rec->gst_pct[g][k];
            }
        }
        v += q * dt * dx;
        double a = v / dx;
        if (std::fabs(a) < 1e-15) {
          rec->vol_chan_area_clip -= a * dx;  // the sliver cleared is booked
          a = 0.0;
        }
        if (a < 0.0) {
          fail_input(4000,
                     "Error undating channels for groundwater influence without routing: node %d "
                     "link %d \n",
                     j, l);
          report_status(status);
          return;
        }
        rec->stream_area[j][l] = a;
      }
    }
    // The aquifer takes in its next solve what each entry gave.
    const int cells = rec->num_active_cells;
    for (int g = 1; g <= rec->num_stream_cells; ++g)
      for (int k = 1; k <= rec->gst_ncellsingrid[g]; ++k) {
        const int l = rec->gst_link[g][k], j = rec->gst_node[g][k], c = rec->gst_gnum[g][k];
        if (!exchanging_node(rec, l, j) || c < 1 || c > cells) continue;
        const double e = rec->gst_qriv[g][k];
        if (!std::isfinite(e) || e == 0.0) continue;
        const double v = e * dt * rec->link_dx[l] * rec->gst_pct[g][k];
        rec->chan_seep_vol[c] += v;
        book_entry_seepage(rec, g, k, v);
      }
    ex_section(rec, 1);
    return;
  }
  if (mode == 1) {
    // A stream gains from the aquifer: the channel routing starts now and
    // carries the exchange from here on.
    rec->channel_water_flag = 1;
    double s = rec->gw_interval_seconds;
    while (s > 3600.0) s *= 0.5;
    rec->chan_interval_seconds = s;
    rec->chan_interval_days = s / 86400.0;
    const double now = rec->julian_time;
    rec->chan_next_time = now;
    rec->chan_last_time = now - rec->gw_interval_days;
    if (rec->chan_con_trans) {
      rec->chan_contam_decay_next_time = rec->chan_contam_outlet_next_time =
          rec->chan_contam_gw_next_time = now;
      rec->chan_contam_decay_last_time = rec->chan_contam_outlet_last_time =
          rec->chan_contam_gw_last_time = rec->chan_last_time;
      if (rec->nutrients) {
        rec->nsm_st_next_time = now;
        rec->nsm_st_last_time = rec->chan_last_time;
      }
    }
  }
}
