// Public face of run control: status reporting, file handles, line readers,
// allocators, checked arrays, calendar helpers, the project-run driver and the
// set-up and time-loop steps of run control (initial storages, the clock and
// schedules, event start and finish, the outlet watch and end-of-run tests).
#pragma once

#include "base/base.h"
#include "run/driver.h"

struct model_record;

// Set-up steps.
void init_soil_and_lake_storage(model_record* rec);
void init_overland_volume(model_record* rec);
void setup_clock_schedule(model_record* rec);

// Time-loop steps.
void clock_step(model_record* rec);
void event_start_step(model_record* rec);
void peak_outflow_step(model_record* rec);
void progress_line_step(model_record* rec);
void event_end_step(model_record* rec);
void event_finish_step(model_record* rec);

// Channel contaminant schedules follow the channel water clock: the clock
// set-up, the event start and the start of the channel phase copy the
// channel's next/last times into the channel contaminant, decay, nutrient
// stream and groundwater-exchange clocks. `gw_exchange` says whether the
// groundwater-exchange clock is kept for this run.
void align_channel_contaminant_clocks(model_record* rec, bool gw_exchange);
