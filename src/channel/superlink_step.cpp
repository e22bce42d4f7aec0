// The storm-drain step of the time loop: when the pipe network is due it
// gates the node inlets by the overland flow, takes the tile-drain water from
// the groundwater, solves the network over the interval since its last
// action, books the exchanged volumes and wakes the overland and channel
// routing when the network put water onto the ground or into a channel.
#include <cmath>

#include "base/base.h"
#include "channel/channel.h"
#include "run/model_record.h"
#include "run/run.h"
#include "subsurface/subsurface.h"

namespace {

void tile_drains(model_record* rec, double dt) {
  superlink_fields& s = *rec;
  s.tile_exchange_status = 0;
  if (rec->superlink_tile_flow.data() != nullptr)
    for (int l = 1; l <= s.num_superlinks; ++l)
      for (int k = 1; k <= s.nnodes[l]; ++k) rec->superlink_tile_flow[k][l] = 0.0;
  if (!rec->water_table_flag) return;
  s.tile_exchange_status = gw_tile_exchange(rec, dt);
  if (rec->cell_tile_flux.data() == nullptr) return;
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    const double v = rec->cell_tile_flux[i] * dt;
    if (rec->cell_tile_volume.data() != nullptr) rec->cell_tile_volume[i] += v;
    rec->vol_gw_to_tile_evt += v;
    rec->gw_to_tile_vol += v;
    rec->cell_tile_flux[i] = 0.0;
  }
}

// The overland routing starts again at the next model step, with the
// overland constituent sub-steps on its clock.
void wake_overland(model_record* rec) {
  rec->surface_water_flag = 1;
  rec->overland_next_time = rec->julian_time + rec->timestep_days;
  rec->overland_last_time = rec->julian_time;
  if (rec->inf_redist && rec->inf_redist_init == 0) rec->inf_redist_init = 1;
  if (!rec->ov_con_trans) return;
  const double last = rec->overland_last_time, next = rec->overland_next_time;
  rec->ov_contam_last_time = rec->ov_contam_infil_last_time = last;
  rec->ov_contam_next_time = rec->ov_contam_infil_next_time = next;
  if (rec->chan_explic) {
    rec->ov_contam_lateral_last_time = last;
    rec->ov_contam_lateral_next_time = next;
  } else {
    rec->ov_contam_outlet_last_time = last;
    rec->ov_contam_outlet_next_time = next;
  }
  if (rec->contam_table_flag) {
    rec->ov_contam_exch1_last_time = rec->ov_contam_exch2_last_time = last;
    rec->ov_contam_exch1_next_time = rec->ov_contam_exch2_next_time = next;
  }
}

}  // namespace

void superlink_step(model_record* rec) {
  const double now = rec->julian_time, tol = rec->time_tolerance;
  if (rec->superlink_calls > 1 && std::fabs(rec->superlink_next_time - now) < tol) rec->superlink_next_time = now;
  // At the first clock step at or after the network's time: a time that falls
  // between two clock steps (a changed model step, an event between steps)
  // must not stop the pipes for good.
  if (rec->storm_sewer_flag != 1 || !schedule_due(rec, rec->superlink_next_time)) return;
  superlink_fields& s = *rec;
  if (s.num_superlinks < 1 || s.n_sjunc < 1) return;
  const double dt = (now - rec->superlink_last_time) * 86400.0;

  // Node inlets take water only where the overland water moves.
  for (int l = 1; l <= s.num_superlinks; ++l)
    for (int k = 1; k <= s.superlink_cnodes[l]; ++k) {
      if (s.inlet_type[k][l] < 1 || s.inlet_type[k][l] > 9) continue;
      const int c = s.superlink_node_gnum[k][l];
      s.flow_to_superlink[k][l] =
          c >= 1 && c <= rec->num_active_cells ? std::hypot(rec->ov_qx[c], rec->ov_qy[c]) : 0.0;
    }
  if (rec->leaky_pipes_flag) {
    tile_drains(rec, dt);
    if (status.fatal) return;
  }
  for (int j = 1; j <= s.n_sjunc; ++j) s.superlink_junc_q[j] = 0.0;
  for (int l = 1; l <= s.num_superlinks; ++l)
    for (int k = 1; k <= s.superlink_cnodes[l]; ++k) s.Q_node[k][l] = 0.0;

  superlink_call_volumes v;
  if (superlink_solver(rec, dt, v) != 0) return;
  rec->superlink_calls += 1;
  rec->vol_ov_to_superlink += v.surface_inflow;
  rec->vol_ov_to_drains += v.surface_inflow;
  // The call's own channel discharge; the exchange volume itself is held
  // until the channel routing takes it.
  rec->vol_superlink_to_chan += v.to_channel;
  rec->vol_drains_to_chan += v.to_channel;
  for (int j = 1; j <= s.n_sjunc; ++j) {
    rec->vol_superlink_to_ov += s.sjunc_surface_volume[j];
    rec->vol_drains_to_ov += s.sjunc_surface_volume[j];
    s.sjunc_surface_volume[j] = 0.0;
  }

  rec->superlink_last_time = now;
  rec->superlink_next_time = now + rec->superlink_interval_days;
  if (rec->superlink_flag == 1 && rec->surface_water_flag == 0) wake_overland(rec);
  if (rec->superlink_chan_flag == 1 && rec->channel_water_flag == 0) {
    rec->channel_water_flag = 1;
    rec->chan_last_time = now;
    rec->chan_next_time = now + rec->chan_interval_days;
    rec->chan_interval_days = rec->timestep_days;
  }
  // Between events of a long run a nearly empty network follows the overland clock.
  if (rec->long_term && rec->surface_water_flag == 0 && rec->ov_flow_flag == 0 && rec->rain_on_flag == 0 &&
      rec->leaky_pipes_flag == 0 &&
      (0.001 * rec->vol_rain_to_overland > rec->vol_drains_final || rec->vol_rain_to_overland == 0.0)) {
    rec->superlink_interval_days = rec->timestep_days;
    rec->superlink_next_time = rec->overland_next_time;
  }
}
