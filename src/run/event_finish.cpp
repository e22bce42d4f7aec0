// Event finish: an ordered table of parts sums the final storages of an
// event, its shares of the run's cumulative volumes, its water-balance error,
// the final constituent and sediment masses and soil saturation, and writes
// the event summary and the optimisation row. Each part belongs to the
// subsystem whose state it closes. A time-loop step; the precipitation event
// step also calls it when a new event begins before the last one was finished.
#include <cstdio>

#include "base/base.h"
#include "calibration/calibration.h"
#include "channel/channel.h"
#include "meteo/meteo.h"
#include "output/output.h"
#include "run/model_record.h"
#include "run/run.h"
#include "run/water_balance.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"
#include "transport/transport.h"

namespace {

// Event shares of the run totals, the event's discharge and peak, and the
// drains' storage at the event start.
void event_shares(model_record* rec) {
  form_event_shares(rec);
  rec->vol_discharge_evt = rec->event_outflow_volume;
  rec->peak_q = rec->max_outlet_q;
  if (rec->storm_sewer_flag) rec->vol_drains_init = rec->superlink_init_volume;
}

// Water-balance error of the event.
void event_balance(model_record* rec) {
  balance_result r;
  if (rec->chan_explic == 0 && rec->chan_mesh == 0) {
    r = overland_balance(event_volumes_of(rec));
  } else {
    rec->vol_chan_final = routed_node_volume(rec, false);
    if (rec->sacramento_flag) {
      rec->vol_subsurface_evt_end = sacramento_subsurface_volume(rec);
      // Ponded water that evaporated in the event left the surface, besides
      // what the store gave up to evapotranspiration.
      const double ponded_evaporated = rec->vol_et_removed;
      rec->vol_et_removed = rec->sac_et_vol;
      event_volume_set v = event_volumes_of(rec);
      v.vol_et_removed += ponded_evaporated;
      r = sacramento_balance(v);
    } else {
      r = channel_balance(event_volumes_of(rec));
    }
  }
  rec->mass_in_plus_initial = r.mass_in;
  rec->mass_out_plus_final = r.mass_out;
  rec->event_mass_balance_error = r.error;
}

// The event's bookkeeping closes: the console notice, the summary file
// flushed and the count of finished events.
void close_event(model_record* rec) {
  if (!console_quiet && !rec->super_quiet && rec->toolbox_mode != 1) std::printf("finished event \n");
  if (rec->summary_file.is_open()) std::fflush(rec->summary_file.stream);
  rec->events_finished += 1;
}

bool channel_lakes(const model_record* rec) { return rec->chan_lake_flag == 1; }
bool lakes(const model_record* rec) { return rec->chan_lake_flag != 0; }

// One part of the event finish: it runs when its condition holds (no
// condition: always).
struct event_finish_part {
  const char* name;
  void (*part)(model_record*);
  bool (*when)(const model_record*);
};

// The event finish, in order.
const event_finish_part event_finish_parts[] = {
    {"sum_event_infiltration", sum_event_infiltration, nullptr},
    {"close_channel_lakes", close_channel_lakes, channel_lakes},
    {"final_surface_water", final_surface_water_event, nullptr},
    {"final_soil_water", final_soil_water_event, nullptr},
    {"final_lake_storage", final_lake_storage, lakes},
    {"final_snow", final_snow_event, nullptr},
    {"event_shares", event_shares, nullptr},
    {"event_balance", event_balance, nullptr},
    {"final_sediment", final_sediment_event, nullptr},
    {"final_constituents", final_constituents_event, nullptr},
    {"final_saturation", final_saturation_event, nullptr},
    {"write_event_summary", write_event_summary, nullptr},
    {"close_event", close_event, nullptr},
    {"optimisation_row", optimisation_row, nullptr},
};

}  // namespace

void event_finish_step(model_record* rec) {
  if (rec->event_end_flag == 0) return;
  rec->vol_infiltrated_evt = 0.0;
  rec->event_end_flag = 0;
  for (const event_finish_part& p : event_finish_parts)
    if (p.when == nullptr || p.when(rec)) p.part(rec);
}
