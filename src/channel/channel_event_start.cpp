// The channel part of the event start: the channel schedules, the start
// state of a dry channel network, and the event's initial channel and lake
// water and constituent masses. A row of the event-start table of run control.
#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

void zero(array1d<double>& list, int c) {
  if (c >= 1 && c <= list.n) list.data[c] = 0.0;
}

// Channel schedules, start state and the event's initial channel and lake water.
void start_channels(model_record* rec) {
  rec->vol_chan_init_evt = 0.0;
  if (rec->chan_explic != 1) return;
  rec->chan_interval_days = rec->timestep_days;
  rec->chan_interval_seconds = rec->timestep_seconds;
  rec->chan_next_time = rec->overland_next_time;
  rec->chan_last_time = rec->overland_last_time;
  if (rec->ov_con_trans) {
    rec->ov_contam_lateral_next_time = rec->overland_next_time;
    rec->ov_contam_lateral_last_time = rec->overland_last_time;
  }
  const int nc = rec->num_constituents;
  if (rec->chan_con_trans) {
    align_channel_contaminant_clocks(rec, rec->stream_loss != 0);
    for (int c = 1; c <= nc; ++c)
      for (array1d<double>& l : rec->event_chan_totals) zero(l, c);
  }
  rec->vol_gw_to_chan = 0.0;
  rec->vol_chan_to_gw = 0.0;
  // The lake-bed exchange is counted per event, as the lakes' storage is.
  rec->vol_gw_to_lakes = 0.0;
  rec->vol_lakes_to_gw = 0.0;

  const bool dry_start = (!rec->inf_richards && !rec->gw_simulation && !rec->infil_layers_flag) ||
                         rec->clock_calls == 1;
  if (dry_start && !rec->chan_hotstart_read && !rec->chan_hotstart_write && rec->nx &&
      rec->stream_flow && rec->yp && rec->bel) {
    for (int link = 1; link <= rec->num_links; ++link) {
      for (int j = 1; j <= rec->nx[link]; ++j) {
        rec->stream_flow[j][link] = 0.0;
        rec->yp[j][link] = rec->bel[j][link];
      }
    }
    if (rec->head_bound && rec->num_links >= 1) {
      const int last = rec->nx[rec->num_links];
      rec->yp[last][rec->num_links] = rec->bel[last][rec->num_links] + rec->bound_depth;
    }
  }
  ex_section(rec, 0);

  if (rec->chan_lake_flag) {
    rec->vol_lakes_init = 0.0;
    for (int k = 1; k <= rec->num_lakes && rec->lake_volume; ++k) rec->vol_lakes_init += rec->lake_volume[k];
    if (rec->chan_con_trans && rec->lake_mass) {
      for (int c = 1; c <= nc; ++c) {
        double m = 0.0;
        for (int k = 1; k <= rec->num_lakes; ++k) m += rec->lake_mass[c][k] / 1000.0;
        rec->lake_mass_init[c] = m;
      }
    }
  }
  if (rec->chan_con_trans)
    for (int c = 1; c <= nc; ++c) zero(rec->chan_mass_init, c);
  if (!rec->ltype || !rec->nx || !rec->stream_area || !rec->link_dx) return;
  for (int link = 1; link <= rec->num_links; ++link) {
    if (!routed_link(rec->ltype[link])) continue;
    for (int j = 1; j <= rec->nx[link]; ++j) {
      const double area = rec->stream_area[j][link];
      rec->vol_chan_init_evt += area * rec->link_dx[link];
      if (std::isnan(area))
        std::printf("Negative Area Computed At Startup for [Node][Link]: [%d][%d] ltype: %d\n", j, link,
                    rec->ltype[link]);
      if (rec->chan_con_trans) {
        const int node = link * rec->maxnodes_plus1 + j;
        for (int c = 1; c <= nc; ++c) {
          const double* mass = rec->stream_mass.row(c);
          if (mass && node <= rec->stream_mass.row_length) rec->chan_mass_init[c] += mass[node] / 1000.0;
        }
      }
    }
  }
}

}  // namespace

void start_channel_event(model_record* rec) { start_channels(rec); }
