// Opening a precipitation event when its start time comes: reads the event
// from the precipitation file, checks it against the weather data, turns the
// gage depths into rain rates (mm/h) record by record and builds the
// nearest-gage map. Second step of every time-loop pass.
#include <cmath>
#include <cstdio>
#include <string>

#include "meteo/meteo.h"
#include "output/output.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

// Screen output is held back under super_quiet and in toolbox mode 1; the summary file is not
// affected.
bool talks(const model_record* rec) { return !rec->super_quiet && rec->toolbox_mode != 1; }

void write_summary(model_record* rec, const char* text) {
  if (rec->summary_file.is_open()) std::fputs(text, rec->summary_file.stream);
}

// Sets the code and reports it, but control comes back here, so the caller has to return by
// itself.
void fail() {
  status.code = 4000;
  report_status(status);
}

// Records carry no seconds, so these are passed as zero.
double record_julian(const rain_date& d) {
  return to_julian_date(d.year, d.month, d.day, d.hour, d.minute, 0.0);
}

// The mask's own size wins when it is set. alloc_precip_cell_map picks its grid size by the same
// rule, and the two must stay in step.
int grid_rows_of(const model_record* rec) {
  return rec->mask_grid_rows > 0 ? rec->mask_grid_rows : rec->grid_rows;
}
int grid_cols_of(const model_record* rec) {
  return rec->mask_grid_cols > 0 ? rec->mask_grid_cols : rec->grid_cols;
}

// Record times in whole seconds after the first record, and the rates from
// the stored values. Returns false after a refused value (status reported).
bool convert_event(model_record* rec) {
  const int n = rec->rain_record_count;
  // One element more than the records, because they are numbered from 1. The assign also clears
  // the times of the previous event.
  rec->rain_record_seconds.assign(static_cast<std::size_t>(n) + 1, 0.0);
  for (int j = 1; j < n; ++j) {
    const double gap_days =
        record_julian(rec->rain_record_date[j + 1]) - record_julian(rec->rain_record_date[j]);
    // Differences of Julian dates carry rounding errors, so the gap is rounded to whole minutes: 5
    // minutes come out near 0.0034722 days, times 1440 is about 5, giving exactly 300 s.
    const double dt = 60.0 * static_cast<double>(std::llround(gap_days * 1440.0));
    rec->rain_record_seconds[j + 1] = rec->rain_record_seconds[j] + dt;
  }
  // Other kinds of event already hold rates or have no gage values to convert; they need only the
  // record times.
  if (!(rec->radar_flag == 1 || rec->gages_flag || rec->accum_flag)) return true;
  const bool depths = !(rec->radar_flag == 1);  // GAGES or ACCUM depths over an interval
  // The value at record j + 1 covers the interval from j and is stored at j. The loop must run
  // upwards so that v[j + 1] is still unconverted when it is read. The last record starts no
  // interval and keeps its raw value.
  for (int j = 1; j < n; ++j) {
    const double dt = rec->rain_record_seconds[j + 1] - rec->rain_record_seconds[j];
    const double dt_hours = dt / 3600.0;
    for (int g = 1; g <= rec->nrgag; ++g) {
      std::vector<double>& v = rec->gage_values[g];
      if (!depths) {
        v[j] = v[j + 1];
      } else {
        // Checked for every gage: each gage's depth is spread over this interval.
        if (dt > 86400.0) std::printf("WARNING: you have a long delta t in your precip file\n");
        // For values 0, 2 and 5 mm taken 30 minutes apart, GAGES gives 2 / 0.5 = 4 and 5 / 0.5 =
        // 10 mm/h, while ACCUM gives 4 and (5 - 2) / 0.5 = 6 mm/h.
        v[j] = rec->accum_flag ? (v[j + 1] - v[j]) / dt_hours : v[j + 1] / dt_hours;
      }
      // The small tolerance lets rounding noise around zero pass. An ACCUM total that falls from
      // one record to the next shows up here as a negative rate.
      if (v[j] < -1e-16) {
        fail_input(4000,
                   "You have a negative precip value for gage %d, rain period %d\n"
                   "Check your rainfall inputs for event %d \n",
                   g, j, rec->event_num);
        fail();
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Runs on each pass but acts only in state 0, where an event is awaited. State 1 means an event is
// open, and state 2 that the file gave no further event.
void precip_event_step(model_record* rec) {
  if (rec->precip_state != 0) return;
  const int next = rec->event_num + 1;
  // Keeps next within the stored events and within the array of start times before it is used as
  // an index.
  if (rec->event_num >= rec->num_events || next >= event_start_capacity) return;
  // The event opens at the first clock step at or after its start.
  const bool due = rec->julian_time >= rec->event_start_times[next] - rec->time_tolerance;
  // A requested QOR event does not wait for the clock to reach its start.
  if (!due && !rec->qor_event_num_flag) return;
  // A host run simulates its one requested event once.
  if (rec->qor_event_num_flag && rec->precip_read_done && rec->precip_file_flag == 1) return;

  notify_analyzers(rec, 2);
  // The previous event of a long-term run may still be open when the next falls due. It is
  // finished here first, while event_num and the rain data still belong to it.
  if (rec->long_term && !rec->start_date_given && rec->events_finished < rec->event_num) {
    rec->event_end_flag = 1;
    event_finish_step(rec);
  }
  rec->rain_on_flag = 1;
  rec->in_event = 1;
  // Without a precipitation file there is nothing to read; the rain flags set above are enough.
  if (rec->precip_file_flag != 1) return;

  char line[1200];
  if (!rec->qor_event_num_flag) {
    if (rec->long_term) {
      std::snprintf(line, sizeof line, "reading precip. data for event %3d from file: %s\n", next,
                    rec->raingage_file_name);
      if (talks(rec)) std::fputs(line, stdout);
      std::snprintf(line, sizeof line, "---reading precip. data for event %3d from file: %s\n",
                    next, rec->raingage_file_name);
      write_summary(rec, line);
    } else {
      std::snprintf(line, sizeof line, "reading precip data from file: %s\n",
                    rec->raingage_file_name);
      if (talks(rec)) std::fputs(line, stdout);
      write_summary(rec, line);
    }
    write_summary(rec, "\n\n");
    if (rec->summary_file.is_open()) std::fflush(rec->summary_file.stream);
  } else {
    if (talks(rec))
      std::printf("Searching through precip input file for QOR event %d\n", rec->qor_event_num);
    rec->event_num = rec->qor_event_num;
  }

  int to_read = 1;
  // Events can only be read in sequence, so event 3 is reached by rewinding and reading three
  // times, the last read being the one that stays. With a given start date, the first read
  // likewise skips the events before event_num + 1; after that one read per event is enough.
  if (rec->qor_event_num_flag) {
    to_read = rec->qor_event_num;
    if (rec->raingage_file.stream) std::rewind(rec->raingage_file.stream);
  } else if (!rec->precip_read_done && rec->start_date_given) {
    to_read = rec->event_num + 1;
  }
  rec->precip_read_done = 1;

  int result = 0;
  for (int i = 0; i < to_read; ++i) {
    result = read_precip_event(rec->raingage_file, rec);
    if (result != 1) break;
    // A RATES event counts one period more than its records. The count set below takes it off
    // again, so 5 records give nrpds 6 and rain_record_count 5.
    if (rec->rates_flag) rec->nrpds += 1;
  }

  if (result == 1) {
    const rain_date& d = rec->rain_record_date[1];
    // The event starts at the clock time of this step, while the rain times below follow the first
    // record; the two can differ by part of a step.
    rec->event_start_julian = rec->julian_time;
    rec->event_start_year = d.year;
    rec->event_start_month = d.month;
    rec->event_start_day = d.day;
    rec->event_start_hour = d.hour;
    rec->event_start_minute = d.minute;
    rec->first_record_julian = record_julian(d);
    rec->next_rain_time = rec->first_record_julian;
    rec->event_num += 1;
    rec->precip_state = 1;
    rec->rain_record_count = rec->rates_flag ? rec->nrpds - 1 : rec->nrpds;
    rec->rain_record_index = 1;
    rec->rain_accum_seconds = 0.0;
    if (rec->radar_flag == 2) {
      const std::string first =
          rec->radar_filenames ? std::string(rec->radar_filenames[0]) : rec->radar_first_name;
      // The header must be read first, since the mapping uses the radar origin, cell size and
      // dimensions it stores.
      if (read_radar_header(first, rec->radar_grid) != 0) {
        fail_input(4000, "Error: unable to read radar header in file %s\n", first.c_str());
        return;
      }
      map_cells_to_radar(rec->radar_grid, rec->mask);
    }
    // The increment above went one past the requested number, so it is put back.
    if (rec->qor_event_num_flag) rec->event_num = rec->qor_event_num;
    rec->new_precip_data = 1;
  } else if (result == -1) {
    fail_input(4000,
               "Unexpected end of file in rain gauge data file.\n"
               "Check the format of the data file.\nProgram terminated.");
    fail();
    return;
  } else {
    if (status.fatal) return;  // the reader refused the event and reported it
    // State 2 keeps later passes from trying to read again. In a long-term run, clearing run_flag
    // also ends the simulation.
    rec->precip_state = 2;
    rec->event_start_year = 1000;
    rec->new_precip_data = 0;
    if (rec->event_num == 0) {
      std::printf("\n**********************************\n");
      std::printf("Data was not correctly read from the rainfall input file.\n");
      std::printf("Verify the file format.\n");
      std::printf("***********************************\n");
    }
    if (rec->long_term) {
      if (!rec->quiet) {
        std::printf("Precip data for event %d was not found in file: %s\n",
                    rec->qor_event_num_flag ? rec->qor_event_num : next, rec->raingage_file_name);
        std::printf("TORVA assumes this means all events have been simulated.\n");
        std::printf("Program terminating normally.\n");
      }
      rec->run_flag = 0;
    }
    return;
  }

  // Only a long-term run has weather dates to check against. This follows the read because the
  // start is taken from the event's first record.
  if (rec->long_term &&
      !check_precip_dates(rec->event_start_year, rec->event_start_month, rec->event_start_day,
                          rec->event_start_hour, rec->hmet_begin_year, rec->hmet_begin_month,
                          rec->hmet_begin_day, rec->hmet_begin_hour, rec->hmet_end_year,
                          rec->hmet_end_month, rec->hmet_end_day, rec->hmet_end_hour)) {
    fail_input(4000, "Error: TORVA failed on date check for precip event %d\n", rec->event_num);
    fail();
    return;
  }

  if (rec->new_precip_data == 1) {
    // With a single record there is no interval to carry rain, so a missing gage matters only from
    // two records on. Radar-file events need no gages.
    if (rec->radar_flag != 2 && rec->nrgag < 1 && rec->rain_record_count > 1) {
      fail_input(4000,
                 "The precipitation event %d has no gages (NRGAG %d): there is no gage to\n"
                 "spread its rain from.  Check the precipitation input file.\n",
                 rec->event_num, rec->nrgag);
      fail();
      return;
    }
    if (!convert_event(rec)) return;
    if (rec->rain_thiessen && rec->nrgag > 1) {
      // The map grows when too small but is not shrunk; the extra element is there because active
      // cells are numbered from 1.
      if (rec->nearest.size() < static_cast<std::size_t>(rec->num_active_cells) + 1)
        rec->nearest.assign(static_cast<std::size_t>(rec->num_active_cells) + 1, 0);
      find_neighbor(rec->nrgag, rec->mask, rec->gage_x.data(), rec->gage_y.data(),
                    rec->nearest.data(), rec->grid_north, rec->grid_west, rec->gridsize,
                    grid_rows_of(rec), grid_cols_of(rec));
    }
    rec->new_precip_data = 0;
  }
}
