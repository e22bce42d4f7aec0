// Set-up and time-loop steps of run control that the project-run driver calls:
// initial storages, the clock and schedules, event start and finish, and the
// outlet watch with the end-of-run tests.
#pragma once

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
