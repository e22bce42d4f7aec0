// Set-up and time-loop steps of run control that the project-run driver calls:
// initial storages, the clock and schedules, event start and finish, and the
// outlet watch with the end-of-run tests.
#pragma once

struct model_record;

// Set-up steps.
void init_soil_and_lake_storage(model_record* rec);
void init_overland_volume(model_record* rec);
void setup_clock_schedule(model_record* rec);

// Process schedules. A scheduled process acts at the first clock step at or
// after its next time; when it has acted, its next time is the time it acted
// plus its interval.
bool schedule_due(const model_record* rec, double next_time);
// The first step at or after time t (days) of a clock that started at
// `origin` and advances by `step_days`; the origin for any t before it.
double first_clock_step_at_or_after(double origin, double step_days, double t, double tolerance);
// The same for the run's own clock.
double clock_step_at_or_after(const model_record* rec, double t);

// Time-loop steps.
void clock_step(model_record* rec);
void event_start_step(model_record* rec);
void peak_outflow_step(model_record* rec);
void progress_line_step(model_record* rec);
void event_end_step(model_record* rec);
void event_finish_step(model_record* rec);
