// The simulation clock and the process schedules: setup_clock_schedule fixes
// the start of the run and the first action times of every process (the last
// set-up step); clock_step advances Julian model time at the start of each pass.
#include <cmath>
#include <cstdio>
#include <limits>

#include "run/process_clocks.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double hour_days = 1.0 / 24.0;

// Whole time steps in a uniform rain of `minutes`. A duration that holds a
// whole number of steps keeps every one of them, though the quotient may come
// out a hair below that number (33 minutes of 1.1 s steps give 1799.9999...);
// a rain longer than any run is held below the counter's limit.
int uniform_rain_step_count(double minutes, double step_seconds) {
  if (!(step_seconds > 0.0) || !(minutes > 0.0)) return 0;
  const double steps = minutes * 60.0 / step_seconds;
  const double whole = std::floor(steps * (1.0 + 1e-12));
  const double limit = static_cast<double>(std::numeric_limits<int>::max() - 1);
  return whole < limit ? static_cast<int>(whole) : static_cast<int>(limit);
}

// The clock's day of year counts February as 29 days whenever (year - 1900)
// is divisible by 4; stored day-of-year series rely on this rule.
bool clock_leap_year(int year) { return (year - 1900) % 4 == 0; }

// Start time of event k, or 0 when no such event was read. Uniform rain is
// one event from the project's start date (its loading sets that start).
double event_start(const model_record* rec, int k) {
  if (rec->precip_unif && k == 1) return rec->event_start_times[1];
  if (k < 1 || k > rec->num_events || k >= event_start_capacity) return 0.0;
  return rec->event_start_times[k];
}

int day_of_year_of(int year, int month, int day) {
  static const int month_days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int doy = day;
  for (int m = 1; m < month && m <= 12; ++m) {
    doy += month_days[m];
    if (m == 2 && clock_leap_year(year)) doy += 1;
  }
  return doy;
}

}  // namespace

double first_clock_step_at_or_after(double origin, double step_days, double t,
                                    double tolerance) {
  if (!(t > origin + tolerance)) return origin;
  if (!(step_days > 0.0)) return t;
  // Step k of the clock is origin + k x step, the product the clock itself forms.
  const double k = std::ceil((t - origin - tolerance) / step_days);
  if (!(k < 2147483647.0)) return t;  // beyond any step count of a run
  return origin + static_cast<int>(k) * step_days;
}

double clock_step_at_or_after(const model_record* rec, double t) {
  const double origin = rec->clock_calls > 0 ? rec->run_start_time : rec->julian_time;
  return first_clock_step_at_or_after(origin, rec->dt_days, t, rec->time_tolerance);
}

bool schedule_due(const model_record* rec, double next_time) {
  return rec->julian_time >= next_time - rec->time_tolerance;
}

void clock_step(model_record* rec) {
  if (rec->clock_calls != 0) {
    rec->step_count += 1;
    rec->ov_step_count += 1;
    rec->chan_step_count += 1;
    // Recomputed from the start every pass so that round-off never accumulates.
    rec->julian_time = rec->run_start_time + rec->step_count * rec->dt_days;
    rec->elapsed_time = rec->step_count * rec->dt_seconds / 60.0;
  }
  rec->clock_calls += 1;

  double second = 0.0;
  from_julian_date(rec->julian_time, rec->start_year, rec->start_month, rec->start_day,
                   rec->start_hour, rec->start_minute, second);
  rec->current_second = static_cast<int>(second);
  rec->day_of_year = day_of_year_of(rec->start_year, rec->start_month, rec->start_day);
}

void setup_clock_schedule(model_record* rec) {
  const bool long_term = rec->long_term != 0;
  const bool dry_start = long_term && !rec->exfiltration_flag && !rec->surface_water_flag;
  const double e1 = event_start(rec, 1);

  // Start of the data and of the run.
  if (long_term) {
    rec->hmet_start_julian = to_julian_date(rec->hmet_begin_year, rec->hmet_begin_month,
                                            rec->hmet_begin_day, rec->hmet_begin_hour, 0, 0.0);
    rec->hmet_end_julian = to_julian_date(rec->hmet_end_year, rec->hmet_end_month,
                                          rec->hmet_end_day, rec->hmet_end_hour, 0, 0.0);
    // The weather start stamp (start_hhmm, start_yyyymmdd) was taken from the
    // first record as read by the event input set-up. A START_DATE of the
    // project file with a year other than 0 starts the run there instead.
    const run_parameters& rp = rec->run_parameters;
    if (rp.start_date[2] != 0) {
      rec->start_year = rp.start_date[2];
      rec->start_month = rp.start_date[1];
      rec->start_day = rp.start_date[0];
      rec->start_hour = rp.start_time[0];
      rec->start_minute = rp.start_time[1];
      rec->start_hhmm = rec->start_hour * 100 + rec->start_minute;
      rec->start_yyyymmdd = rec->start_year * 10000 + rec->start_month * 100 + rec->start_day;
      rec->start_date_given = 1;
      rec->julian_time = to_julian_date(rec->start_year, rec->start_month, rec->start_day,
                                        rec->start_hour, rec->start_minute, 0.0);
      // The weather is read record by record from the start: a start before
      // the first record would take each hour's weather from a later hour,
      // and a start after the last would end the run at once.
      if (rec->julian_time < rec->hmet_start_julian - rec->time_tolerance ||
          rec->julian_time > rec->hmet_end_julian + rec->time_tolerance) {
        fail_input(4000,
                   "The START_DATE %d/%d/%d %d:%2.2d of the project file lies outside the\n"
                   "hydrometeorological data, which run from %d/%d/%d %d:00 to %d/%d/%d %d:00.\n"
                   "Check START_DATE, START_TIME and the weather data file.  Program terminated.\n",
                   rec->start_year, rec->start_month, rec->start_day, rec->start_hour,
                   rec->start_minute, rec->hmet_begin_year, rec->hmet_begin_month,
                   rec->hmet_begin_day, rec->hmet_begin_hour, rec->hmet_end_year,
                   rec->hmet_end_month, rec->hmet_end_day, rec->hmet_end_hour);
        report_status(status);
        return;
      }
      int k = 1;
      while (k <= rec->num_events && k < event_start_capacity &&
             rec->julian_time > rec->event_start_times[k])
        ++k;
      rec->first_event_index = k;
      if (k > rec->num_events && !rec->precip_unif) {
        fail_input(4000,
                   "The START_DATE of the project file lies after the start of every\n"
                   "precipitation event (%d events read); no event is left to simulate.\n"
                   "Check START_DATE and the precipitation file.  Program terminated.\n",
                   rec->num_events);
        report_status(status);
        return;
      }
    }
  } else if (rec->precip_file_flag) {
    rec->hmet_start_julian = e1;
  }
  rec->vol_exfiltrated = 0.0;
  rec->vol_exfiltration = 0.0;
  rec->outlet_q = 0.0;
  rec->event_ended = 0;
  rec->in_event = 0;
  rec->time_tolerance = 1.1574074074074074e-07;
  rec->dt_days = rec->dt_seconds / seconds_per_day;
  if (!rec->start_date_given) rec->julian_time = rec->hmet_start_julian;
  if (rec->qor_flag) {
    rec->julian_time = rec->qor_event_num_flag ? event_start(rec, rec->qor_event_num) : e1;
  }
  const double now = rec->julian_time;
  const bool given = long_term && rec->start_date_given;
  const double e_first = given ? event_start(rec, rec->first_event_index) : e1;
  // A schedule time set from an event's start is the first clock step at or
  // after it: a process whose time fell between two steps would never act.
  const auto at_step = [rec, now](double t) {
    return first_clock_step_at_or_after(now, rec->dt_days, t, rec->time_tolerance);
  };

  // Overland flow.
  rec->timestep_seconds = rec->timestep;
  rec->timestep_days = rec->timestep_seconds / seconds_per_day;
  if (dry_start) {
    rec->overland_next_time = at_step(e1);
    rec->overland_last_time = rec->overland_next_time - rec->timestep_days;
  } else {
    rec->overland_next_time = now;
    rec->overland_last_time = now - rec->timestep_days;
  }
  if (given) {
    rec->overland_last_time = at_step(e_first);
    rec->overland_next_time = at_step(e_first + rec->timestep_days);
  }
  if (rec->qor_event_num_flag) {
    rec->overland_next_time = now;
    rec->overland_last_time = now - rec->timestep_days;
  }

  // Weather data.
  if (long_term) {
    rec->hmet_interval_seconds = 3600.0;
    rec->hmet_interval_days = hour_days;
    rec->hmet_next_time = now;
    rec->hmet_last_time = now - hour_days;
  }

  // Groundwater.
  if (rec->gw_simulation) {
    rec->gw_interval_seconds = rec->gw_timestep;
    rec->gw_interval_days = rec->gw_interval_seconds / seconds_per_day;
    rec->gw_last_time = now;
    rec->gw_next_time = now + rec->gw_interval_days;
  }

  // The lumped soil-moisture and groundwater models.
  if (rec->sacramento_flag) {
    rec->sacramento_interval_seconds = 3600.0;
    rec->sacramento_interval_days = hour_days;
    rec->sacramento_next_time = now;
  }
  if (rec->conceptual_gw_flag) {
    rec->congw_interval_seconds = 3600.0;
    rec->congw_interval_days = hour_days;
    // From the start of the weather input, or from the run start when the run starts later.
    rec->congw_next_time = rec->hmet_start_julian > now ? rec->hmet_start_julian : now;
  }

  // Infiltration.
  const bool infiltration = rec->green_ampt || rec->inf_redist || rec->inf_layered_soil ||
                            rec->inf_richards;
  if (infiltration) {
    if (rec->inf_richards && dry_start) {
      rec->infil_interval_seconds = 3600.0;
      if (rec->gw_simulation && rec->gw_interval_seconds < rec->infil_interval_seconds)
        rec->infil_interval_seconds = rec->gw_interval_seconds;
    } else {
      rec->infil_interval_seconds = rec->timestep_seconds;
    }
    rec->infil_interval_days = rec->infil_interval_seconds / seconds_per_day;
    if (dry_start && !rec->inf_richards) {
      rec->infil_last_time = at_step(e_first);
      rec->infil_next_time = at_step(e_first + rec->infil_interval_days);
    } else {
      rec->infil_last_time = now;
      rec->infil_next_time = now + rec->infil_interval_days;
      if (rec->inf_redist) rec->inf_redist_init = 1;
    }
    if (rec->qor_event_num_flag) {
      rec->infil_last_time = now;
      rec->infil_next_time = now + rec->dt_days;
    }
    if (rec->gw_simulation && !rec->inf_redist && !rec->infil_layers_flag &&
        rec->infil_interval_seconds < rec->gw_interval_seconds) {
      rec->gw_interval_seconds = rec->infil_interval_seconds;
      rec->gw_interval_days = rec->infil_interval_days;
      rec->gw_last_time = now;
      rec->gw_next_time = now + rec->gw_interval_days;
    }
  }

  // Soil evapotranspiration.
  if (rec->infil_layers_flag) {
    if (dry_start) {
      rec->et_interval_seconds = 3600.0;
      rec->et_interval_days = hour_days;
      rec->et_last_time = rec->hmet_next_time;
      rec->et_next_time = rec->hmet_next_time + hour_days;
    } else {
      rec->et_interval_seconds = rec->infil_interval_seconds;
      rec->et_interval_days = rec->infil_interval_days;
      rec->et_last_time = rec->infil_last_time;
      rec->et_next_time = rec->infil_next_time;
    }
    if (rec->start_date_given) {
      rec->et_next_time = now;
      rec->et_last_time = now - rec->dt_days;
    }
  }

  // Rainfall.
  if (rec->precip_unif) {
    rec->nrpds = uniform_rain_step_count(rec->rain_duration, rec->timestep_seconds);
    rec->uniform_rain_steps = 1;
    rec->next_rain_time = now;
    rec->event_num = 1;
    rec->precip_state = 1;
    rec->in_event = 1;
  } else if (rec->precip_file_flag) {
    if (rec->qor_event_num_flag) {
      rec->next_rain_time = event_start(rec, rec->qor_event_num);
    } else if (rec->start_date_given) {
      rec->next_rain_time = event_start(rec, rec->first_event_index);
      rec->event_num = rec->first_event_index - 1;
    } else {
      rec->next_rain_time = e1;
    }
    rec->precip_state = 0;
  }
  rec->event_end_flag = 0;
  if (rec->precip_unif && rec->start_year == 0) {
    fail_input(4000,
               "You did not specify the starting date and time in the\n"
               "project file.  You must do this for simulations with\n"
               "uniform precipitation using the START_DATE and START_TIME\n"
               "cards.  Edit the project file.   Program terminated.\n");
    report_status(status);
    return;
  }

  // Channel routing, with the shorter interval that a filling lake needs.
  if (rec->chan_explic) {
    rec->chan_interval_seconds = rec->dt_seconds;
    rec->chan_interval_days = rec->chan_interval_seconds / seconds_per_day;
    double chan_from = rec->hmet_start_julian;
    if (long_term && !rec->channel_water_flag) chan_from = e1;
    if (given) chan_from = e_first;
    rec->chan_last_time = at_step(chan_from);
    rec->chan_next_time = at_step(chan_from + rec->chan_interval_days);
    rec->lake_timestep_flag = 0;
    if (rec->chan_lake_flag && rec->lake_wse && rec->minwse) {
      for (int l = 1; l <= rec->num_lakes; ++l) {
        if (rec->minwse[l] < rec->lake_wse[l]) {
          rec->chan_interval_seconds = rec->dt_seconds < 60.0 ? 60.0 : rec->dt_seconds;
          rec->chan_interval_days = rec->chan_interval_seconds / seconds_per_day;
          rec->chan_last_time = now;
          rec->chan_next_time = now + rec->chan_interval_days;
          rec->channel_water_flag = 1;
          rec->lake_timestep_flag = 1;
        }
      }
    }
    if (rec->qor_event_num_flag) {
      rec->chan_last_time = now;
      rec->chan_next_time = now + rec->dt_days;
      rec->channel_water_flag = 1;
    }
    if (rec->chan_con_trans) set_channel_constituent_clocks(rec);
  }

  // Pipe network.
  if (rec->storm_sewer_flag) {
    rec->superlink_interval_seconds = rec->timestep_seconds;
    if (long_term) {
      if (rec->exfiltration_flag) {
        rec->superlink_last_time = now;
        rec->superlink_next_time = now + rec->timestep_days;
      } else {
        rec->superlink_last_time = at_step(e1);
        rec->superlink_next_time = at_step(e1 + rec->timestep_days);
      }
      if (rec->start_date_given) {
        rec->superlink_last_time = at_step(e_first);
        rec->superlink_next_time = at_step(e_first + rec->timestep_days);
      }
    } else {
      rec->superlink_last_time = now;
      rec->superlink_next_time = now + rec->timestep_days;
    }
    rec->superlink_interval_days = rec->superlink_interval_seconds / seconds_per_day;
  }

  // Overland constituents and their sub-steps.
  if (rec->ov_con_trans) {
    rec->ov_contam_interval_seconds = rec->timestep_seconds;
    rec->ov_contam_interval_days = rec->timestep_days;
    set_overland_constituent_clocks(rec, true);
    // A point source acts from the first step: its clocks start now.
    if (rec->ov_point_source_flag) {
      rec->ov_contam_next_time = now + rec->timestep_days;
      rec->ov_contam_last_time = now;
      rec->overland_last_time = now;
      rec->infil_last_time = now;
    }
    set_overland_constituent_clocks(rec, false);
  }

  // Finish.
  rec->ov_step_count = 0;
  rec->infil_step_count = 0;
  rec->chan_step_count = 0;
  rec->step_count = 0;
  rec->clock_calls = 0;
  rec->run_flag = 1;
  rec->new_precip_data = 0;
  rec->run_start_time = rec->julian_time;
  // End of a single-event run (the event start sets it again for its event).
  rec->event_end_time = rec->julian_time + rec->tot_time / 1440.0;
}
