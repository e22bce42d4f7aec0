// Event start: at an event's first record, an ordered table of parts closes
// the dry interval before the event, restarts the process schedules, resets
// the per-event water and constituent accounts, takes the event-start copies
// of the cumulative volumes and sums the event's initial storages. Each part
// belongs to the subsystem whose state it starts. A time-loop step, after the
// precipitation event step.
#include <cmath>
#include <cstdio>

#include "calibration/calibration.h"
#include "channel/channel.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "run/run.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"
#include "transport/transport.h"

namespace {

bool talks(const model_record* rec) { return !rec->super_quiet && rec->toolbox_mode != 1; }

// The overland and infiltration schedules restart at the event.
void restart_overland_schedule(model_record* rec) {
  rec->overland_last_time = rec->julian_time;
  const double t1 = rec->julian_time + rec->timestep_days;
  rec->overland_next_time = t1;
  rec->infil_interval_days = rec->timestep_days;
  rec->infil_interval_seconds = rec->timestep_seconds;
  if (t1 + rec->timestep_days < rec->infil_next_time) rec->infil_next_time = t1 + rec->timestep_days;
}

// The soil evapotranspiration and soil constituent schedules follow the
// infiltration schedule.
void restart_soil_schedules(model_record* rec) {
  rec->et_interval_days = rec->infil_interval_days;
  rec->et_interval_seconds = rec->infil_interval_seconds;
  rec->et_next_time = rec->infil_next_time;
  if (rec->soil_con_trans) rec->soil_contam_next_time = rec->infil_next_time;
}

// Event-start copies of the cumulative volumes whose event share the event
// finish reports.
void take_begin_copies(model_record* rec) {
  rec->vol_exfiltrated_begin = rec->vol_exfiltration;
  rec->vol_slope_bdy_loss_begin = rec->vol_slope_bdy_loss;
  rec->vol_head_bdy_loss_begin = rec->vol_head_bdy_loss;
  rec->vol_head_bdy_gain_begin = rec->vol_head_bdy_gain;
  rec->vol_q_bdy_gain_begin = rec->vol_q_bdy_gain;
  rec->vol_q_bdy_loss_begin = rec->vol_q_bdy_loss;
  rec->vol_q_bdy_unmet_begin = rec->vol_q_bdy_unmet;
  rec->vol_lake_evap_begin = rec->vol_lake_evap;
  rec->vol_lake_point_sources_begin = rec->vol_lake_point_sources_cum;
  rec->vol_lake_point_sinks_begin = rec->vol_lake_point_sinks_cum;
  rec->vol_chan_point_sources_begin = rec->vol_chan_point_sources;
  rec->vol_stream_point_sinks_begin = rec->vol_stream_point_sinks_cum;
  rec->vol_interception_begin = rec->vol_interception;
  rec->ov_mass_cleanup_begin = rec->ov_mass_cleanup_cum;
  rec->vol_chan_lateral_inflow_begin = rec->vol_chan_lateral_inflow;
  rec->vol_gw_to_river_begin = rec->vol_gw_to_river;
  rec->vol_river_to_gw_begin = rec->vol_river_to_gw;
}

// The per-event water accounts and counters restart; the event-start copies
// of the cumulative volumes are taken.
void reset_event_accounts(model_record* rec) {
  rec->event_recharge_sum = 0.0;
  if (rec->clock_calls != 1) rec->ov_step_count = 1;
  rec->infil_step_count = 1;
  rec->max_outlet_q = 0.0;
  rec->event_outflow_volume = 0.0;
  rec->xsec_table_exceeded = 0;
  rec->vol_rain_to_overland = 0.0;
  rec->vol_precip_to_lake_evt = 0.0;
  rec->vol_ov_to_lake = 0.0;
  rec->vol_lake_to_ov = 0.0;
  rec->vol_surface_init_evt = 0.0;
  rec->vol_discharge_evt = 0.0;
  rec->peak_q = 0.0;
  rec->vol_et_removed = 0.0;
  rec->vol_net_infil_soil = 0.0;
  rec->vol_exfiltrated = 0.0;
  take_begin_copies(rec);
  rec->rain_not_begun = 1;
  rec->rain_rate_sum = 0.0;
}

// The rain record of the event restarts.
void restart_rain_record(model_record* rec) {
  rec->vol_infiltrated_evt = 0.0;
  rec->rain_begin_time = 0.0;
  rec->rain_steps = 0;
  rec->rain_record_index = 1;
  if (talks(rec)) std::printf("Initialized Arrays\n");
}

// A single-event run ends after the simulation duration.
void set_event_end_time(model_record* rec) {
  if (talks(rec)) std::printf("simulation duration %d minutes\n", rec->tot_time);
  rec->event_end_time = rec->tot_time / 1440.0 + rec->hmet_start_julian;
}

// The point-source, drain, XY-boundary and pumping accounts restart.
void reset_exchange_accounts(model_record* rec) {
  rec->vol_ov_point_sources_evt = 0.0;
  rec->olake_rain_flag = 0;
  rec->vol_ov_to_drains = 0.0;
  rec->vol_drains_to_chan = 0.0;
  rec->vol_drains_to_ov = 0.0;
  rec->vol_drains_final = 0.0;
  rec->vol_gw_to_tile_evt = 0.0;
  rec->vol_drains_init = 0.0;
  rec->vol_xy_bdy_gain_evt = 0.0;
  rec->vol_xy_bdy_loss_evt = 0.0;
  rec->pumping_vol_evt = 0.0;
}

// The storm drain schedule restarts at the event.
void restart_drain_schedule(model_record* rec) {
  if (rec->superlink_calls > 0) rec->superlink_calls = 1;
  rec->superlink_interval_days = rec->timestep_days;
  rec->superlink_next_time = rec->overland_next_time;
  rec->superlink_last_time = rec->overland_last_time;
  rec->superlink_first_call = 1;
}

// The overland boundary accounts restart, with their event-start copies.
void reset_boundary_accounts(model_record* rec) {
  rec->vol_to_slope_bdy = 0.0;
  rec->vol_to_head_bdy = 0.0;
  rec->vol_from_head_bdy = 0.0;
  rec->vol_from_q_bdy = 0.0;
  rec->vol_to_q_bdy = 0.0;
  rec->vol_q_bdy_unmet_evt = 0.0;
  if (rec->ov_boundary || rec->xybdyinput_ovdep_flag) {
    rec->vol_head_bdy_loss_begin = rec->vol_head_bdy_loss;
    rec->vol_head_bdy_gain_begin = rec->vol_head_bdy_gain;
  }
  if (rec->ov_boundary) {
    rec->vol_slope_bdy_loss_begin = rec->vol_slope_bdy_loss;
    rec->vol_q_bdy_gain_begin = rec->vol_q_bdy_gain;
    rec->vol_q_bdy_loss_begin = rec->vol_q_bdy_loss;
    rec->vol_q_bdy_unmet_begin = rec->vol_q_bdy_unmet;
  }
}

bool dry_interval_closes(const model_record* rec) {
  return rec->long_term == 1 && rec->clock_calls != 1 && rec->inf_richards;
}
bool overland_constituents(const model_record* rec) { return rec->ov_con_trans != 0; }
bool groundwater(const model_record* rec) { return rec->gw_simulation != 0; }
bool soil_layers(const model_record* rec) { return rec->infil_layers_flag != 0; }
bool richards(const model_record* rec) { return rec->inf_richards != 0; }
bool sacramento(const model_record* rec) { return rec->sacramento_flag != 0; }
bool soil_erosion(const model_record* rec) { return rec->sed_options.soil_erosion_flag != 0; }
bool single_event(const model_record* rec) { return !rec->long_term && !rec->qor_flag; }
bool redistribution(const model_record* rec) { return rec->inf_redist != 0; }
bool long_term_layered_soil(const model_record* rec) { return rec->inf_layered_soil && rec->long_term; }
bool storm_drains(const model_record* rec) { return rec->storm_sewer_flag != 0; }

// One part of the event start: it runs when its condition holds (no
// condition: always).
struct event_start_part {
  const char* name;
  void (*part)(model_record*);
  bool (*when)(const model_record*);
};

// The event start, in order.
const event_start_part event_start_parts[] = {
    {"close_richards_dry_interval", close_richards_dry_interval, dry_interval_closes},
    {"restart_overland_schedule", restart_overland_schedule, nullptr},
    {"start_constituents", start_constituents_event, overland_constituents},
    {"start_groundwater", start_groundwater_event, groundwater},
    {"restart_soil_schedules", restart_soil_schedules, soil_layers},
    {"reset_richards_accounts", reset_richards_event_accounts, richards},
    {"start_sacramento", start_sacramento_event, sacramento},
    {"start_surface_cells", start_surface_cells, nullptr},
    {"reset_event_accounts", reset_event_accounts, nullptr},
    {"reset_optimisation_tables", reset_optimisation_tables, nullptr},
    {"start_initial_surface_water", start_initial_surface_water, nullptr},
    {"restart_rain_record", restart_rain_record, nullptr},
    {"start_sediment", start_sediment_event, soil_erosion},
    {"set_event_end_time", set_event_end_time, single_event},
    {"start_redistribution", start_redistribution_event, redistribution},
    {"start_layered_soil", start_layered_soil_event, long_term_layered_soil},
    {"start_channels", start_channel_event, nullptr},
    {"start_snow", start_snow_event, nullptr},
    {"reset_exchange_accounts", reset_exchange_accounts, nullptr},
    {"restart_drain_schedule", restart_drain_schedule, storm_drains},
    {"reset_boundary_accounts", reset_boundary_accounts, nullptr},
};

}  // namespace

void event_start_step(model_record* rec) {
  if (!(std::fabs(rec->julian_time - rec->first_record_julian) < rec->time_tolerance)) return;
  rec->surface_water_flag = 1;
  for (const event_start_part& p : event_start_parts)
    if (p.when == nullptr || p.when(rec)) p.part(rec);
}
