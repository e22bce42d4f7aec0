// Watching the outlet during the time loop: the event's peak discharge, the
// console progress line of each routing step, and the tests that end an event
// (and the run) by the clock, by the outflow cutoff or by an absolute end time.
#include <cstdio>

#include "meteo/meteo.h"
#include "output/output.h"
#include "run/process_clocks.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

void end_event(model_record* rec) {
  rec->in_event = 0;
  rec->event_ended = 1;
  rec->event_end_flag = 1;
}

bool console_talks(const model_record* rec) {
  return !rec->super_quiet && rec->toolbox_mode != 1;
}

// Moves the schedules over the dry spell to the start of the next event.
void jump_to_next_event(model_record* rec, bool clear_channel_water) {
  if (rec->inf_richards || rec->gw_simulation || rec->ov_point_source_flag || rec->inf_redist ||
      rec->lake_timestep_flag)
    return;
  const int next = rec->event_num + 1;
  // Past the last event there is no start to jump to; the run is ending.
  if (next < 1 || next > rec->num_events || next >= event_start_capacity) return;
  if (clear_channel_water && (rec->chan_explic || rec->chan_mesh)) rec->channel_water_flag = 0;
  rec->overland_next_time = clock_step_at_or_after(rec, rec->event_start_times[next]);
  rec->overland_last_time = rec->overland_next_time - rec->timestep_days;
  const bool channel = rec->chan_explic || rec->chan_mesh;
  if (channel) rec->chan_next_time = rec->overland_next_time;
  if (rec->ov_con_trans) {
    jump_overland_constituent_clocks(rec, channel);
    // The constituent step acts with whichever of its water steps comes first.
    if (rec->infil_next_time < rec->ov_contam_next_time)
      rec->ov_contam_next_time = rec->infil_next_time;
  }
  if (rec->chan_con_trans) {
    align_channel_contaminant_clocks(rec, rec->stream_loss != 0);
  }
}

bool channel_still_flowing(const model_record* rec) {
  // Per-node channel arrays are indexed [node][link].
  if (!rec->stream_flow || !rec->nx) return false;
  for (int l = 1; l <= rec->num_links; ++l)
    for (int n = 1; n <= rec->nx[l]; ++n)
      if (rec->stream_flow[n][l] > rec->event_min_q) return true;
  return false;
}

}  // namespace

void peak_outflow_step(model_record* rec) {
  if (rec->max_outlet_q < rec->outlet_q) {
    rec->max_outlet_q = rec->outlet_q;
    rec->peak_julian = rec->julian_time;
    rec->peak_year = rec->start_year;
    rec->peak_month = rec->start_month;
    rec->peak_day = rec->start_day;
    rec->peak_hour = rec->start_hour;
    rec->peak_minute = rec->start_minute;
    rec->peak_second = rec->current_second;
  }
  if (rec->optimize_flag && rec->in_hyd_location_flag && rec->chan_explic && !rec->optimize_sed &&
      rec->optim_peak && rec->hlink && rec->hnode && rec->stream_flow) {
    const int n = rec->num_hyd_locations < max_hyd_locations ? rec->num_hyd_locations
                                                              : max_hyd_locations;
    for (int i = 1; i <= n; ++i) {
      const double q = rec->stream_flow[rec->hnode[i]][rec->hlink[i]];
      if (q >= rec->optim_peak[i]) rec->optim_peak[i] = q;
    }
  }
}

void progress_line_step(model_record* rec) {
  const bool channel = rec->chan_explic || rec->chan_mesh;
  const double last = channel ? rec->chan_last_time : rec->overland_last_time;
  if (last != rec->julian_time) return;
  if (rec->quiet) return;
  if (console_talks(rec)) {
    if (rec->qout_cfs) {
      std::printf(
          "event %2d elapsed time %8.2lf  %2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d Qout=%10.1lf cfs\n",
          rec->event_num, rec->elapsed_time, rec->start_month, rec->start_day, rec->start_year,
          rec->start_hour, rec->start_minute, rec->current_second, rec->outlet_q * rec->cms_to_cfs);
    } else {
      std::printf(
          "event %2d elapsed time %8.2lf  %2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d Qout=%8.2lf cms\n",
          rec->event_num, rec->elapsed_time, rec->start_month, rec->start_day, rec->start_year,
          rec->start_hour, rec->start_minute, rec->current_second, rec->outlet_q);
    }
  }
  if (rec->flush_buffer_flag) {
    rec->flush_line_count += 1;
    if (rec->flush_line_count >= rec->flush_buffer) {
      std::fflush(stdout);
      rec->flush_line_count = 0;
    }
  }
  if (rec->stream_info && rec->yp && rec->bel && rec->stream_flow && rec->nx) {
    double max_y = -5000.0, min_y = 5000.0, max_q = -5000.0, min_q = 5000.0;
    int max_y_n = -1, max_y_l = -1, min_y_n = -1, min_y_l = -1;
    int max_q_n = -1, max_q_l = -1, min_q_n = -1, min_q_l = -1;
    for (int l = 1; l <= rec->num_links; ++l) {
      for (int n = 1; n <= rec->nx[l]; ++n) {
        const double y = rec->yp[n][l] - rec->bel[n][l];
        const double q = rec->stream_flow[n][l];
        if (y > max_y) { max_y = y; max_y_n = n; max_y_l = l; }
        if (y < min_y) { min_y = y; min_y_n = n; min_y_l = l; }
        if (q > max_q) { max_q = q; max_q_n = n; max_q_l = l; }
        if (q < min_q) { min_q = q; min_q_n = n; min_q_l = l; }
      }
    }
    std::printf("    ==> Max Yp (N %d, L %d) = %lf\n", max_y_n, max_y_l, max_y);
    std::printf("    ==> Min Yp (N %d, L %d) = %lf\n", min_y_n, min_y_l, min_y);
    std::printf("    ==> Max Qp (N %d, L %d) = %lf\n", max_q_n, max_q_l, max_q);
    std::printf("    ==> Min Qp (N %d, L %d) = %lf\n", min_q_n, min_q_l, min_q);
  }
}

void event_end_step(model_record* rec) {
  // An absolute end of the run, also in the middle of an event.
  if (rec->abs_end_time_flag && rec->abs_end_time < rec->julian_time) {
    end_event(rec);
    rec->run_flag = 0;
    return;
  }

  if (!rec->long_term && !rec->qor_flag) {
    // A single-event run ends by the clock; the tolerance keeps the end
    // time from being missed by the round-off of the Julian clock.
    if (rec->event_end_time <= rec->julian_time + rec->time_tolerance) {
      rec->run_flag = 0;
      end_event(rec);
    }
  } else if (rec->in_event == 1 && (rec->precip_state == 0 || rec->precip_state == 3)) {
    const bool last_event = rec->event_num == rec->num_events;
    const bool continuous = rec->water_table_flag || rec->sacramento_flag;
    if (rec->outlet_q >= rec->event_min_q) {
      // Still flowing: only exhausted weather data end the last event.
      if (last_event && continuous && rec->hmet_next_time == -10.0) {
        end_event(rec);
        rec->run_flag = 0;
      }
    } else {
      // Outflow below the cutoff.
      bool goes_on = false;
      if (last_event) {
        double stored = 0.0;
        if (rec->ov_depth) {
          const double area = rec->gridsize * rec->gridsize;
          for (int c = 1; c <= rec->num_active_cells; ++c) stored += rec->ov_depth[c] * area;
        }
        rec->vol_surface_final = stored;
        if (rec->vol_rain_to_overland > 0.0 &&
            (rec->vol_surface_final - rec->vol_surface_init_evt) >=
                0.05 * rec->vol_rain_to_overland &&
            !continuous) {
          rec->run_flag = 1;
          goes_on = true;
        }
      }
      if (!goes_on) {
        if (rec->max_outlet_q >= rec->event_min_q) {
          end_event(rec);
          if (last_event) {
            rec->run_flag = 0;
            if (console_talks(rec))
              std::printf("simulation ended normally; end of data for last event reached\n");
          }
          jump_to_next_event(rec, false);
        } else if (rec->chan_explic && channel_still_flowing(rec)) {
          rec->run_flag = 1;
        } else {
          end_event(rec);
          if (last_event) {
            rec->run_flag = 0;
            if (console_talks(rec))
              std::printf(
                  "simulation ended normally; peak flow after last event fell below cutoff "
                  "value.\n");
          }
          jump_to_next_event(rec, true);
        }
      }
    }
  }

  // Tell the analyzers that the event is over.
  if (rec->event_ended) notify_analyzers(rec, 4);
}
