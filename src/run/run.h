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

// Channel contaminant schedules follow the channel water clock: the clock
// set-up, the event start and the start of the channel phase copy the
// channel's next/last times into the channel contaminant, decay, nutrient
// stream and groundwater-exchange clocks. `gw_exchange` says whether the
// groundwater-exchange clock is kept for this run.
void align_channel_contaminant_clocks(model_record* rec, bool gw_exchange);

// One volume account of the run: an event volume of the water budget, whether
// the event start resets it, the run total it is a share of with the run
// total's copy at the event start, when the event finish forms the share
// (event = total - copy) and the summaries print the account (no condition:
// always), its place in the event water balance, and its summary lines: the
// event summary prints label + "%16.1lf\n" of the event volume, the run
// summary label of the run total. Null columns: the account has none.
struct event_volume_set;
struct volume_account {
  double model_record::*event;
  bool reset;
  double model_record::*cumulative;
  double model_record::*begin;
  bool (*when)(const model_record*);
  double event_volume_set::*balance;
  const char* event_label;
  const char* run_label;  // run-summary line: label, then the cumulative volume as %14.2lf

  bool reported(const model_record* rec) const;
};
// The run's volume accounts, in table order.
struct volume_account_list {
  const volume_account* begin() const;
  const volume_account* end() const;
};
volume_account_list run_volume_accounts();
