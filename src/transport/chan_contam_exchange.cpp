// Channel and lake constituent sources and sinks, each on its own schedule:
// first-order decay, the mass leaving by the outlet, the stream-aquifer and
// lake-bed exchange and rain on lakes, added to the pending masses that the
// channel transport step books. A time-loop step after the channel
// sediment-bound step and before the channel transport step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "transport/chan_contam_network.h"
#include "run/run.h"
#include "transport/transport.h"

using namespace chan_contam_net;

namespace {

// At the first clock step at or after the clock's time: the channel step
// they follow runs so, and a channel interval that does not divide the clock
// step must not stop them for good.
bool due(const model_record* rec, double next) { return schedule_due(rec, next); }

double gw_conc_of(const model_record* rec, int c, int cell) {
  const double* g = rec->gw_conc.row(c);
  return g && cell >= 1 && cell <= rec->gw_conc.row_length ? g[cell] : 0.0;
}

// Groundwater concentration of the cells each node lies in, weighted by the
// node's share in each cell, in one pass over the grid-stream entries:
// gw_share holds the summed shares, gw_share_conc the weighted sums.
void node_gw_concs(model_record* rec, int c) {
  double* w = rec->gw_share;
  double* sum = rec->gw_share_conc;
  for (int k = 0; k <= rec->link_node_size; ++k) w[k] = sum[k] = 0.0;
  for (int i = 1; i <= rec->num_stream_cells && rec->gst_ncellsingrid.data(); ++i)
    for (int e = 1; e <= rec->gst_ncellsingrid[i]; ++e) {
      const int l = rec->gst_link[i][e], j = rec->gst_node[i][e];
      if (l < 1 || l > rec->num_links || j < 1 || j > rec->nx[l]) continue;
      const double p = rec->gst_pct.data() ? rec->gst_pct[i][e] : 1.0;
      const int k = flat(rec, l, j);
      w[k] += p;
      sum[k] += p * gw_conc_of(rec, c, rec->gst_gnum[i][e]);
    }
}

}  // namespace

void chan_contam_decay(model_record* rec, int c, double t) {
  const double* conc = rec->stream_conc.row(c);
  double* pending = row(rec->chan_mass, rec, c);
  const double* rate = row(rec->chan_decay_rate, rec, c);
  if (!conc) return;
  for (int l = rec->num_links; l >= 1; --l) {
    const int type = rec->ltype[l];
    if (structure_link(type)) continue;
    if (type & 32) {
      const int lake = rec->lake2link.data() ? rec->lake2link[l] : 0;
      if (rec->chan_lake_flag && rec->lake_decay_mass.data() && lake >= 1 && lake <= rec->num_lakes)
        rec->lake_decay_mass[c][lake] +=
            t * rec->lake_conc[c][lake] * rec->lake_volume[lake] * rec->lake_decay_coef[c][lake];
      continue;
    }
    if (!ordinary_link(type)) continue;
    const double dx = rec->link_dx[l];
    for (int j = rec->nx[l]; j >= 1; --j) {
      const double a1 = rec->stream_area[j][l], a0 = rec->area_old[j][l];
      if (a1 < 0.0 || a0 < 0.0) std::printf("area negative");
      const double A = std::min(a1, a0);
      const int k = flat(rec, l, j);
      if (A * dx >= 1e-16) pending[k] += t * A * dx * conc[k] * rate[k];
      if (pending[k] < 0.0) std::printf("decay negative");
    }
  }
}

void chan_contam_gw_exchange(model_record* rec, int c, double t) {
  const double* conc = rec->stream_conc.row(c);
  double* pending = row(rec->chan_gw_mass, rec, c);
  if (!conc) return;
  if (rec->water_table_flag) {
    if (!rec->gst_gw_exchange_vol.data() || !rec->gst_ncellsingrid.data()) return;
    for (int i = 1; i <= rec->num_stream_cells; ++i)
      for (int e = 1; e <= rec->gst_ncellsingrid[i]; ++e) {
        const int l = rec->gst_link[i][e], j = rec->gst_node[i][e], cell = rec->gst_gnum[i][e];
        if (l < 1 || l > rec->num_links || !ordinary_link(rec->ltype[l]) || j < 1 || j > rec->nx[l])
          continue;
        if (rec->gw_simulation && (!rec->gwbound.data() || rec->gwbound[cell] != 4)) continue;
        const double m = rec->gst_gw_exchange_vol[i][e];
        const int k = flat(rec, l, j);
        pending[k] += m * (m >= 0.0 ? gw_conc_of(rec, c, cell) : conc[k]);
      }
    return;
  }
  if (!rec->qriv.data()) return;
  if (rec->gw_share.data() == nullptr || rec->gw_share.size() < rec->link_node_size) chan_route_arrays(rec);
  node_gw_concs(rec, c);
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!ordinary_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) {
      const int k = flat(rec, l, j);
      // qriv is a rate per metre of channel, + into the stream.
      const double v = t * rec->qriv[j][l] * rec->link_dx[l];
      // Gains carry the groundwater of the node's cells (the node's own
      // concentration where no cell is listed), losses the node's.
      const double gain_conc = rec->gw_share[k] > 0.0 ? rec->gw_share_conc[k] / rec->gw_share[k] : conc[k];
      pending[k] += v * (v >= 0.0 ? gain_conc : conc[k]);
    }
  }
}

void lake_cell_gw_exchange(model_record* rec, int c) {
  if (!rec->lake_gw_mass.data() || !rec->lake_seepage_volume.data() || !rec->calc_loss.data())
    return;
  for (int lake = 1; lake <= rec->num_lakes; ++lake) {
    if (!rec->calc_loss[lake]) continue;
    const int points = rec->numpts.data() ? rec->numpts[lake] : 0;
    for (int p = 1; p <= points && p <= rec->lake_search.points; ++p) {
      const int r = rec->lake_search.at(lake, 1, p), col = rec->lake_search.at(lake, 2, p);
      if (r < 1 || r > rec->rows || col < 1 || col > rec->cols) continue;
      const int cell = rec->mask[r][col];
      if (cell < 1 || cell > rec->lake_seepage_volume.size()) continue;
      if (rec->gw_simulation && (!rec->gwbound.data() || rec->gwbound[cell] != 7)) continue;
      const double v = rec->lake_seepage_volume[cell];
      rec->lake_gw_mass[c][lake] += v * (v > 0.0 ? gw_conc_of(rec, c, cell) : rec->lake_conc[c][lake]);
      if (c == rec->num_constituents) rec->lake_seepage_volume[cell] = 0.0;
    }
  }
}

void chan_contam_exchange_step(model_record* rec) {
  if (!rec->chan_con_trans || !rec->chan_contam_ready) return;
  const int NC = rec->num_constituents;
  const double now = rec->julian_time;
  // A kinetics factor that was never set means the channel interval itself.
  const double kinetics =
      rec->chan_interval_days * (rec->kinetics_timestep_factor > 0.0 ? rec->kinetics_timestep_factor : 1.0);
  if (rec->contam_table_flag && due(rec, rec->chan_contam_decay_next_time)) {
    const double t = (now - rec->chan_contam_decay_last_time) * 86400.0;
    for (int c = 1; c <= NC; ++c)
      if (rec->constituent_type[c] == 1) chan_contam_decay(rec, c, t);
    rec->chan_contam_decay_interval = t;
    rec->chan_contam_decay_last_time = now;
    rec->chan_contam_decay_next_time = now + kinetics;
  }
  if (rec->nutrients && due(rec, rec->nsm_st_next_time)) {
    rec->nsm_st_interval = now - rec->nsm_st_last_time;
    rec->nsm_st_last_time = now;
    rec->nsm_st_next_time = now + kinetics;
  }
  if (due(rec, rec->chan_contam_outlet_next_time)) {
    const double V = rec->chan_outlet_vol_step;
    const int L = rec->num_links;
    if (V > 1e-16 && L >= 1) {
      const int k = flat(rec, L, last_node(rec, L));
      for (int c = 1; c <= NC; ++c)
        if (const double* conc = rec->stream_conc.row(c)) rec->chan_outlet_mass[c] += conc[k] * V;
    }
    rec->chan_outlet_vol_step = 0.0;
    rec->chan_contam_outlet_interval = (now - rec->chan_contam_outlet_last_time) * 86400.0;
    rec->chan_contam_outlet_last_time = now;
    rec->chan_contam_outlet_next_time = rec->chan_next_time;
  }
  const bool lake_gw = rec->lake_loss_flag && rec->chan_lake_flag;
  if ((rec->stream_loss || lake_gw) && due(rec, rec->chan_contam_gw_next_time)) {
    const double t = (now - rec->chan_contam_gw_last_time) * 86400.0;
    for (int c = 1; c <= NC; ++c) {
      if (rec->stream_loss) chan_contam_gw_exchange(rec, c, t);
      if (lake_gw) lake_cell_gw_exchange(rec, c);
    }
    rec->chan_contam_gw_interval = t;
    rec->chan_contam_gw_last_time = now;
    rec->chan_contam_gw_next_time = rec->chan_next_time;
  }
  if (rec->chan_lake_flag && rec->lake_precip_mass.data() && rec->lake_precip_vol.data() &&
      due(rec, rec->chan_contam_next_time)) {
    for (int c = 1; c <= NC; ++c) {
      const double pc = c <= rec->precip_conc.n ? rec->precip_conc.data[c] : 0.0;
      for (int lake = 1; lake <= rec->num_lakes; ++lake)
        rec->lake_precip_mass[c][lake] += rec->lake_precip_vol[lake] * pc;
    }
    for (int lake = 1; lake <= rec->num_lakes; ++lake) rec->lake_precip_vol[lake] = 0.0;
  }
}
