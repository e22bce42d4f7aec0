// The groundwater and Sacramento parts of the event start: the groundwater
// schedule and the event's mean stream exchange restart, and the Sacramento
// event accounts with the subsurface water at the event start (the store and
// the water on its way into or out of it). Rows of the
// event-start table of run control.
#include "run/model_record.h"
#include "subsurface/subsurface.h"

void start_groundwater_event(model_record* rec) {
  rec->gw_interval_days = rec->timestep_days;
  rec->gw_interval_seconds = rec->timestep_seconds;
  rec->gw_event_step_count = 0;
  // The recharge the soil handed down before the event and the aquifer has
  // not yet taken: the event's first solve takes it with the event's own.
  // The two-zone soil counts no recharge of fixed-head cells (type 2) in the
  // event's recharge, so none of theirs is left out either.
  rec->gw_event_start_recharge = 0.0;
  if (rec->recharge)
    for (int i = 1; i <= rec->num_active_cells; ++i)
      if (rec->inf_richards || !rec->gwbound || rec->gwbound[i] != 2)
        rec->gw_event_start_recharge += rec->recharge[i];
  rec->storm_mode = 0;
  const double t = rec->overland_next_time + rec->timestep_days;
  if (t < rec->gw_next_time) rec->gw_next_time = t;
  if (rec->av_qriv && rec->nx)
    for (int link = 1; link <= rec->num_links; ++link)
      for (int j = 1; j <= rec->nx[link]; ++j) rec->av_qriv[j][link] = 0.0;
}

void start_sacramento_event(model_record* rec) {
  rec->sac_baseflow_vol = 0.0;
  rec->sac_et_vol = 0.0;
  rec->sac_infil_vol = 0.0;
  rec->vol_subsurface_evt_start = sacramento_subsurface_volume(rec);
}
