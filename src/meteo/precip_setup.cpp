// Event input set-up of a run: scans the weather data for its first and last
// dates, opens the optimisation output, and pre-reads the precipitation file
// to count its events and record each event's start; also the date check of
// an event against the weather data. Called from the set-up chain and the event step.
#include <cstdio>
#include <string>

#include "meteo/hmet_internal.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

// Messages are held back under super_quiet and in toolbox mode 1. The quiet flag is a separate
// test that the callers make themselves.
bool talks(const model_record* rec) { return !rec->super_quiet && rec->toolbox_mode != 1; }

// Does nothing when no summary file is open, so callers write to it without checking first.
void write_summary(model_record* rec, const std::string& text) {
  if (rec->summary_file.is_open()) std::fputs(text.c_str(), rec->summary_file.stream);
}

// The step has printed its message: stop the run.
void fail() {
  // The explanation has to be printed before this runs, because only the code is set here. Callers
  // must return straight afterwards, as this function itself returns to them.
  status.code = 4000;
  report_status(status);
}

// The three header lines of the orographic temperature gage file.
bool read_orog_header(model_record* rec) {
  // Without an open stream there is no header to read, and that counts as success. The two
  // elevations then keep their earlier values.
  FILE* f = rec->hmet_orog_file.stream;
  if (f == nullptr) return true;
  char w1[64], w2[64], w3[64], w4[64], w5[64];
  double station = 0.0, gage = 0.0;
  // The reads go by tokens, not by lines: 2 words, then word-number-word-number, then 5 words. The
  // stream is left just after the eleventh token, where the data begin. The width 63 leaves room
  // for the closing null in the 64-byte buffers.
  if (std::fscanf(f, "%63s%63s", w1, w2) != 2 ||
      std::fscanf(f, "%63s%lf%63s%lf", w1, &station, w2, &gage) != 4 ||
      std::fscanf(f, "%63s%63s%63s%63s%63s", w1, w2, w3, w4, w5) != 5) {
    fail_input(4000,
               "The header of the orographic temperature gage file could not be read.\n"
               "Its second line must hold a word, the station elevation, a word and the\n"
               "gage elevation.  Program terminated.\n");
    return false;
  }
  // Equal elevations would put a zero height difference under the lapse rate, so they are refused
  // before either value is stored in the record.
  if (gage == station) {
    fail_input(4000,
               "The orographic temperature gage file gives the station and the gage the same\n"
               "elevation (%g m): the lapse rate between them cannot be found.\n"
               "Program terminated.\n",
               station);
    return false;
  }
  rec->orog_station_elevation = station;
  rec->orog_gage_elevation = gage;
  return true;
}

}  // namespace

namespace {

// The rain data's month, day and hour in the year where the weather data
// begins (`ends` false: the rain may not start earlier) or ends (`ends` true:
// the rain may not start later). 0 with the message when it does.
int check_weather_edge(long year, long month, long day, long hour, long w_year, long w_month,
                       long w_day, long w_hour, bool ends) {
  const char* dates = "Program terminating.  Check your dates.\n";
  const char* times = "Program terminating.  Check your times and dates.\n";
  // One comparison serves both edges: at the start a smaller rain value is outside, at the end a
  // larger one. Equal values count as inside.
  const auto outside = [ends](long rain, long weather) {
    return ends ? rain > weather : rain < weather;
  };
  // A different year needs no finer test here, because check_precip_dates has already refused
  // years before the first or after the last weather year.
  if (year != w_year) return 1;
  if (outside(month, w_month)) {
    fail_input(4000,
               "\nRaingage Data starts in month %ld of %ld while hmet data %s in\n"
               "month %ld of %ld\n"
               "%s",
               month, year, ends ? "ends" : "starts", w_month, w_year, dates);
    return 0;
  }
  // Days are compared only when the months are equal, and hours only when the days are too. With
  // weather from month 3 day 10, rain on month 4 day 2 passes although 2 < 10, while rain on month
  // 3 day 9 is refused.
  if (month == w_month && outside(day, w_day)) {
    fail_input(4000,
               "\nRaingage data starts on day %ld of month %ld in year %ld\n"
               "while the hmet data %s on day %ld of month %ld in year %ld\n"
               "%s",
               day, month, year, ends ? "ends" : "begins", w_day, w_month, w_year, dates);
    return 0;
  }
  if (month == w_month && day == w_day && outside(hour, w_hour)) {
    fail_input(4000,
               "\nRaingage data starts on hour %ld day %ld month %ld in year %ld\n"
               "while the hmet data %s on hour %ld day %ld of month %ld in year %ld\n"
               "%s",
               hour, day, month, year, ends ? "ends" : "begins", w_hour, w_day, w_month, w_year,
               times);
    return 0;
  }
  return 1;
}

}  // namespace

// The arguments come in three groups of year, month, day and hour: rain start (a, b, o, r),
// weather start (c, d, e, f) and weather end (g, h, l, m). Returns 1 when the rain start lies
// within the weather data, bounds included, and 0 after printing a message. Minutes are not
// compared, and stopping the run is left to the caller.
int check_precip_dates(long a, long b, long o, long r, long c, long d, long e, long f, long g,
                       long h, long l, long m) {
  const char* dates = "Program terminating.  Check your dates.\n";
  if (a < c) {
    fail_input(4000,
               "\nRaingage Data starts in %ld, hydromet data doesn't start until %ld.\n"
               "%s",
               a, c, dates);
    return 0;
  }
  if (a > g) {
    fail_input(4000,
               "\nRaingage Data starts in %ld, hydromet data ends in %ld.\n"
               "%s",
               a, g, dates);
    return 0;
  }
  // The && stops at the first edge that fails, so one message is printed at most. Both edges are
  // tested because the weather data may begin and end in the same year.
  return check_weather_edge(a, b, o, r, c, d, e, f, false) &&
         check_weather_edge(a, b, o, r, g, h, l, m, true);
}

// Leaves the record ready for precip_event_step: event starts stored from index 1, num_events set,
// and the file rewound. Errors are reported through status, so the caller must look there after
// the return. With uniform precipitation it returns before the file is scanned.
void setup_event_input(model_record* rec) {
  // Weather data of a long-term run.
  if (rec->long_term) {
    rec->hmet_repaired_count = 0;
    // The shared increment further down raises this to 2 for a long-term run.
    rec->hmet_call_count = 1;
    if (rec->hmet_orog_gages_flag && !read_orog_header(rec)) return fail();
    // The 24 by 2 history is created only when empty, so a second set-up keeps the rows it already
    // has.
    if (rec->hmet_temperature_history.size() == 0)
      array2d_add_rows_filled(24, 2, rec->hmet_temperature_history, 0.0);
    if (read_hmet_data(rec) == -1) return;  // the reader has printed and set its code
    // The start is packed as hhmm and yyyymmdd: hour 5 gives 500, and 2001, 3, 10 gives (2001 *
    // 100 + 3) * 100 + 10 = 20010310. It is taken before the hour-24 calls below, from the begin
    // fields as they stand after the read.
    rec->start_hhmm = rec->hmet_begin_hour * 100;
    rec->start_yyyymmdd =
        (rec->hmet_begin_year * 100 + rec->hmet_begin_month) * 100 + rec->hmet_begin_day;
    hmet::hour24_to_next_day(rec->hmet_begin_year, rec->hmet_begin_month, rec->hmet_begin_day,
                     rec->hmet_begin_hour);
    hmet::hour24_to_next_day(rec->hmet_end_year, rec->hmet_end_month, rec->hmet_end_day,
                     rec->hmet_end_hour);
  } else {
    rec->hmet_record_count = 1;
  }
  rec->hmet_call_count += 1;
  rec->event_num = 0;
  rec->events_finished = 0;

  // Optimisation output.
  if (rec->optimize_flag) {
    // The default name is used only when the project gave none.
    if (rec->optimize_file_name[0] == '\0')
      std::snprintf(rec->optimize_file_name, sizeof rec->optimize_file_name, "%s",
                    "torva_optim.out");
    // This must come before the arrays below are allocated, as they are sized for
    // max_hyd_locations entries and not for the number given.
    if (rec->num_hyd_locations > max_hyd_locations) {
      fail_input(4000,
                 "The optimisation output holds at most %d hydrograph locations; the\n"
                 "IN_HYD_LOCATION file gives %d.  Program terminated.\n",
                 max_hyd_locations, rec->num_hyd_locations);
      return fail();
    }
    std::string name = rec->optimize_file_name;
    if (!file_open("w", rec->optimize_file, name)) {
      fail_input(4000, "Problem opening optimization output file named:%s for writing\n",
                 rec->optimize_file_name);
      return fail();
    }
    // Arrays from an earlier set-up are kept and not allocated again.
    if (!rec->optim_peak) rec->optim_peak.alloc(max_hyd_locations, "optim_peak");
    if (!rec->optim_volume) rec->optim_volume.alloc(max_hyd_locations, "optim_volume");
    char line[1200];
    std::snprintf(line, sizeof line, "writing output for optimization to file %s\n",
                  rec->optimize_file_name);
    // This notice goes to stderr, unlike the precipitation notice below, which goes to stdout and
    // only from process 0.
    if (talks(rec)) std::fputs(line, stderr);
    write_summary(rec, line);
  }

  // Announce the precipitation source.
  if (!rec->quiet) {
    char line[1200];
    std::snprintf(line, sizeof line, "using precipitation data from file: %s\n",
                  rec->raingage_file_name);
    if (talks(rec) && process_info.process_number == 0) std::fputs(line, stdout);
    write_summary(rec, line);
    if (rec->qor_flag && rec->qor_event_num == 0)
      std::printf("\n\nReading precip file to write QOR summary in file: QOR_PRECIP.SUM\n");
  }
  // Uniform rain has no event file to scan, so num_events and the event starts are not set here.
  // The QOR switch to a single-event run has to be made on this path too, since the one at the end
  // is not reached.
  if (rec->precip_unif) {
    if (rec->qor_flag) rec->long_term = 0;
    return;
  }

  // The QOR event summary is written instead of a simulation.
  const bool qor_summary = rec->qor_flag && rec->qor_event_num_flag && rec->qor_event_num == 0;
  // The summary file is opened before the scan, so an unwritable path stops the run before the
  // precipitation file is read.
  if (qor_summary) {
    std::string name = "exchange/QOR_PRECIP.SUM";
    if (!file_open("w", rec->qor_precip_sum_file, name)) {
      fail_input(4000, "Unable to open file QOR_PRECIP.SUM for writing. Program terminated\n");
      return fail();
    }
  }

  // Pre-scan: count the events and take each event's start.
  int count = 0;
  int result = 0;
  bool radar_seen = false;
  for (;;) {
    // A result of 1 means one more event was read. Any other value ends the scan, and the tests
    // after the loop tell an unexpected end of file (-1) from a normal end.
    result = read_precip_event(rec->raingage_file, rec);
    if (result != 1) break;
    // Tested before the event is stored, so count cannot pass max_precip_events when it indexes
    // event_start_times.
    if (count + 1 > max_precip_events) {
      fail_input(4000,
                 "The precipitation file holds more than %d events; at most %d can be\n"
                 "simulated from one file.  Split the file.  Program terminated.\n",
                 max_precip_events, max_precip_events);
      return fail();
    }
    count += 1;
    // Records are numbered from 1, and the first one gives the event's start. The event_start
    // fields are overwritten by each event and end up holding the last one, which the end-of-file
    // message below uses as the event before the broken one.
    const rain_date& d = rec->rain_record_date[1];
    rec->event_start_year = d.year;
    rec->event_start_month = d.month;
    rec->event_start_day = d.day;
    rec->event_start_hour = d.hour;
    rec->event_start_minute = d.minute;
    rec->event_start_times[count] = to_julian_date(d.year, d.month, d.day, d.hour, d.minute, 0.0);
    // The name table is allocated at the first radar-file event and shared by later ones. The cell
    // map waits until after the loop, so it is allocated once however many radar events there are.
    if (rec->radar_flag == 2) {
      if (rec->radar_filenames == nullptr)
        rec->radar_filenames.alloc(max_radar_records, max_radar_name, "radar_filenames");
      if (rec->radar_filenames == nullptr) {
        fail_input(4000, "Error allocating memory for variable %s\n", "radar_filenames");
        return fail();
      }
      radar_seen = true;
    }
  }
  // This comes before the test for -1 so that an event the reader has already reported does not
  // get a second message.
  if (status.fatal) return;  // the reader reported a refused event
  if (result == -1) {
    fail_input(4000,
               "Unexpected end of file in rain gage data file.\n"
               "Check the format of the data file.\nProgram terminated."
               "Check rain event %d, event after %d %d %d \n",
               count + 1, rec->event_start_year, rec->event_start_month, rec->event_start_day);
    return fail();
  }
  if (!rec->quiet && talks(rec)) {
    std::printf("End of precipitation input file reached.\n");
    if (rec->long_term && !rec->qor_flag) {
      std::printf("Precip. file contains %d events\n", count);
    } else if (!rec->long_term && !rec->qor_flag) {
      std::printf("Precip. file contains %d events, simulating first event only\n", count);
      std::printf("because LONG_TERM project file card not set in project file.\n");
    } else if (rec->qor_flag) {
      std::printf("Precip. file contains %d events.\n", count);
    }
  }
  // A single-event run starts at the first record of the first event: with
  // no event it would have no start (a long-term run starts from its weather
  // data and ends when no event is left; the QOR event summary lists none).
  if (count == 0 && !rec->long_term && !qor_summary) {
    fail_input(4000,
               "Error: the precipitation file %s holds no EVENT; a single-event run starts at "
               "the first record of its first event.\n",
               rec->raingage_file_name);
    return fail();
  }
  // A plain single-event run keeps one event: 3 in the file become 1. Long-term and QOR runs keep
  // the full count, and QOR needs it to check the requested event number below.
  rec->num_events = (!rec->long_term && !rec->qor_flag && count > 1) ? 1 : count;
  if (radar_seen) alloc_precip_cell_map(rec, rec->radar_grid);
  // The scan has used up the file. Without the rewind precip_event_step, which reads on from the
  // current position, would find no event.
  if (rec->raingage_file.stream) std::rewind(rec->raingage_file.stream);
  rec->precip_events_found = 0;

  if (rec->qor_flag && rec->qor_event_num_flag) {
    if (rec->qor_event_num == 0) {
      FILE* f = rec->qor_precip_sum_file.stream;
      if (f) {
        // The first line holds the number of events, followed by one line per event with year,
        // month, day, hour and minute. The seconds from the conversion are dropped.
        std::fprintf(f, "%d\n", rec->num_events);
        for (int k = 1; k <= rec->num_events; ++k) {
          int y, mo, dd, hh, mi;
          double s;
          from_julian_date(rec->event_start_times[k], y, mo, dd, hh, mi, s);
          std::fprintf(f, "%4d %2d %2d %2d %2d\n", y, mo, dd, hh, mi);
        }
      }
      file_close(rec->qor_precip_sum_file);
      // This is the normal end of a summary request, yet it leaves through the same stop path as
      // an error, so that no simulation follows.
      fail_input(4000,
                 "TORVA wrote precipitation data event summary to file: exchange/QOR_PRECIP.SUM\n"
                 "No simulations performed.  TORVA terminated.\n\n");
      return fail();
    }
    // Zero was dealt with above, so the accepted range is 1 to num_events: with 3 events, both 4
    // and -1 are refused.
    if (rec->qor_event_num > rec->num_events || rec->qor_event_num < 0) {
      fail_input(4000,
                 "\n\nQOR has requested that TORVA run event %d.\n"
                 "The precip file specified in the project file: %s\n"
                 "contains only %d events.  PROGRAM TERMINATED.\n\n",
                 rec->qor_event_num, rec->raingage_file_name, rec->num_events);
      return fail();
    }
  }
  // Cleared last because the event messages and the test for an empty file above still need the
  // project's own long_term setting.
  if (rec->qor_flag) rec->long_term = 0;
}
