// The run pieces the weather and rain fuzz targets share: a quiet long-term
// record of the fuzz grid with the snow and frost arrays the weather step
// writes, the event set-up and clock, and hours of the weather step.
#pragma once

#include "fuzz_support.h"
#include "meteo/meteo.h"
#include "run/run.h"

namespace fuzz_support {

// Hourly long-term weather run on the fuzz grid.
inline void weather_record(model_record* r) {
  give_grid(r);
  const int n = r->num_active_cells;
  r->cfgi.alloc(n);
  r->swe.alloc(n);
  r->cell_elevation.alloc(n);
  r->super_quiet = 1;
  r->quiet = 1;
  r->long_term = 1;
  r->timestep = r->dt_seconds = 3600.0;
}

// Event set-up and clock schedule; false when the set-up stopped the run.
inline bool start_event(model_record* r) {
  setup_event_input(r);
  if (status.code >= 1) report_status(status);
  if (status.fatal) return false;
  setup_clock_schedule(r);
  if (status.code >= 1) report_status(status);
  return true;
}

// The set-up, then up to `hours` clock and weather steps.
inline void run_weather_hours(model_record* r, int hours) {
  if (!start_event(r)) return;
  for (int hour = 0; hour < hours && r->run_flag && !status.fatal; ++hour) {
    clock_step(r);
    hmet_step(r);
    if (status.code >= 1) report_status(status);
  }
}

}  // namespace fuzz_support
