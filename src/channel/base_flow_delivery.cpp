// The base flow of the lumped subsurface models into the stream network:
// each hour's outflow of a store reaches the channels over that hour, as the
// channel steps cover it, and never more than the store has handed over;
// every grid-stream piece takes its share, into its routed node or the lake
// that holds it. The channel routing step calls it with or without the bank
// exchange.
#include <cmath>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "run/model_record.h"

namespace {

// Where a piece's share of the lumped models' base flow goes: its own routed
// node, or the lake that covers its cell, holds its node or is its link. On
// a structure link the water joins the first routed node or lake below the
// structure (above it when the structure is the outlet).
struct base_flow_target {
  int link = 0, node = 0, lake = 0;
};

int lake_number(const model_record* rec, int k) { return k >= 1 && k <= rec->num_lakes ? k : 0; }

base_flow_target base_flow_target_of(const model_record* rec, int l, int j, int c) {
  base_flow_target t;
  if (rec->chan_lake_flag && rec->lake_mask.data() && c >= 1 && c <= rec->num_active_cells &&
      lake_number(rec, rec->lake_mask[c])) {
    t.lake = rec->lake_mask[c];
    return t;
  }
  for (int hops = 0; hops <= rec->num_links && l >= 1 && l <= rec->num_links; ++hops) {
    const int type = rec->ltype[l];
    if (!routed_link(type) && !(type & 64)) {  // a lake link, or a link a lake has taken
      t.lake = rec->lake2link.data() ? lake_number(rec, rec->lake2link[l]) : 0;
      return t;
    }
    if (routed_link(type) && j >= 1 && j <= rec->nx[l]) {
      t.link = l;
      t.node = j;
      return t;
    }
    // A structure, or a lower node held by the lake below: go down the network.
    if (rec->dslink[l] >= 1) {
      l = rec->dslink[l];
      j = 1;
    } else if ((type & 64) && rec->ndep[l] >= 1) {
      l = rec->uslinks[l][1];
      j = l >= 1 && l <= rec->num_links ? rec->nx[l] : 0;
    } else {
      break;
    }
  }
  return t;
}

// The rate (m3/s) over this interval of the water due: what the store has
// handed over less what belongs to the rest of its hour (the hour's rate up
// to its next action). Water overdue after a gap in the channel steps comes
// in at once.
double due_rate(double rate, double in_transit, double next_time, double now, double interval) {
  if (std::isnan(rate)) return rate;  // reported with the interval's inflow
  if (!(interval > 0.0) || !(in_transit > 0.0)) return 0.0;
  const double rest = next_time > now ? (next_time - now) * 86400.0 : 0.0;  // s
  const double kept = rate > 0.0 ? rate * rest : 0.0;
  return kept < in_transit ? (in_transit - kept) / interval : 0.0;
}

}  // namespace

base_flow_step begin_base_flow(const model_record* rec, double interval) {
  base_flow_step step;
  if (rec->sacramento_flag && rec->gst_sac_weight.data())
    step.sac_rate = due_rate(rec->sac_chan_inflow_rate, rec->sac_baseflow_in_transit,
                             rec->sacramento_next_time, rec->julian_time, interval);
  if (rec->conceptual_gw_flag && rec->gst_cgw_weight.data())
    step.cgw_rate = due_rate(rec->cgw_chan_inflow_rate, rec->cgw_baseflow_in_transit,
                             rec->congw_next_time, rec->julian_time, interval);
  return step;
}

void deliver_base_flow(model_record* rec, base_flow_step& step, int i, int k, double interval) {
  if (step.sac_rate <= 0.0 && step.cgw_rate <= 0.0) return;
  const base_flow_target t =
      base_flow_target_of(rec, rec->gst_link[i][k], rec->gst_node[i][k], rec->gst_gnum[i][k]);
  if (t.link == 0 && (t.lake == 0 || !rec->lake_volume.data())) return;  // stays in transit
  auto add = [&](double q, double& delivered) {
    if (q <= 0.0) return;
    if (t.link != 0) {
      const double dx = rec->link_dx[t.link];
      rec->qlat[t.node][t.link] += q / dx;
      rec->qlat_base[t.node][t.link] += q / dx;
    } else {
      rec->lake_volume[t.lake] += q * interval;
      rec->vol_into_lakes += q * interval;
    }
    delivered += q * interval;
  };
  if (step.sac_rate != 0.0) add(rec->gst_sac_weight[i][k] * step.sac_rate, step.sac);
  if (step.cgw_rate != 0.0) add(rec->gst_cgw_weight[i][k] * step.cgw_rate, step.cgw);
}

double finish_base_flow(model_record* rec, const base_flow_step& step) {
  rec->sac_baseflow_in_transit -= step.sac;
  rec->sac_baseflow_delivered += step.sac;
  rec->cgw_baseflow_in_transit -= step.cgw;
  rec->cgw_baseflow_total += step.cgw;
  return step.sac + step.cgw;
}

double lateral_base_flow(model_record* rec, double interval) {
  alloc_routing_state(rec);
  if (!rec->sacramento_flag && !rec->conceptual_gw_flag) return 0.0;
  base_flow_step step = begin_base_flow(rec, interval);
  for (int i = 1; i <= rec->num_stream_cells; ++i)
    for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) deliver_base_flow(rec, step, i, k, interval);
  return finish_base_flow(rec, step);
}
