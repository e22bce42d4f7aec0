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
#include "run/water_balance.h"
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

// The per-event counters and the event volumes restart; the event-start
// copies of the run totals are taken.
void reset_event_accounts(model_record* rec) {
  rec->event_recharge_sum = 0.0;
  if (rec->clock_calls != 1) rec->ov_step_count = 1;
  rec->infil_step_count = 1;
  rec->max_outlet_q = 0.0;
  rec->event_outflow_volume = 0.0;
  rec->xsec_table_exceeded = 0;
  rec->peak_q = 0.0;
  rec->olake_rain_flag = 0;
  reset_event_volumes(rec);
  take_begin_copies(rec);
  rec->rain_not_begun = 1;
  rec->rain_rate_sum = 0.0;
}

// The rain record of the event restarts.
void restart_rain_record(model_record* rec) {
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

// The storm drain schedule restarts at the event.
void restart_drain_schedule(model_record* rec) {
  if (rec->superlink_calls > 0) rec->superlink_calls = 1;
  rec->superlink_interval_days = rec->timestep_days;
  rec->superlink_next_time = rec->overland_next_time;
  rec->superlink_last_time = rec->overland_last_time;
  rec->superlink_first_call = 1;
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
    {"start_channel_constituents", start_chan_contam_event, nullptr},
    {"start_snow", start_snow_event, nullptr},
    {"restart_drain_schedule", restart_drain_schedule, storm_drains},
};

}  // namespace

void event_start_step(model_record* rec) {
  // Once per event, at the first clock step at or after its first record
  // (an event that begins between two steps starts at the next one).
  const double first = rec->first_record_julian;
  if (!(first > 0.0) || first == rec->event_start_done_time) return;
  if (!schedule_due(rec, first)) return;
  rec->event_start_done_time = first;
  ++rec->event_starts;
  rec->surface_water_flag = 1;
  for (const event_start_part& p : event_start_parts)
    if (p.when == nullptr || p.when(rec)) p.part(rec);
}
