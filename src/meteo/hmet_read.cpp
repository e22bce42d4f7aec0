// The hourly weather reader of a long-term run: picks the file format, scans
// the file once at set-up, delivers one record an hour, and varies the air
// temperature over the cells with their elevation (a fixed lapse rate or one
// derived hour by hour from a second, higher temperature gage).
#include <cmath>
#include <cstdio>
#include <string>

#include "meteo/hmet_internal.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

namespace hmet {

int days_in_month(int year, int month) {
  static const int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month];
}

void hour24_to_next_day(int& year, int& month, int& day, int& hour) {
  if (hour != 24) return;
  hour = 0;
  day += 1;
  if (day > days_in_month(year, month)) {
    day = 1;
    month += 1;
    if (month > 12) {
      month = 1;
      year += 1;
    }
  }
}

double record_julian(int year, int month, int day, int hour) {
  return to_julian_date(year, month, day, hour, 0, 0.0);
}

int check_record_date(const char* format_name, const std::string& file, int line, int year,
                      int month, int day, int hour, double& prev_julian) {
  // Years of four digits at most: the run's start date is kept as yyyymmdd.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month)) {
    fail_input(4000,
               "Error: %s file %s, line %d: %d/%d/%d is not a calendar date.\n"
               "Program terminated.\n",
               format_name, file.c_str(), line, year, month, day);
    return -1;
  }
  const double now = record_julian(year, month, day, hour);
  if (prev_julian >= 0.0) {
    const double hours = (now - prev_julian) * 24.0;
    if (std::fabs(hours - 1.0) > 1e-3) {
      fail_input(4000,
                 "Error: %s file %s, line %d: the record of %d/%d/%d hour %d is not one hour\n"
                 "after the record before it (%.0f hours); the weather data must hold one\n"
                 "record for every hour.  Program terminated.\n",
                 format_name, file.c_str(), line, year, month, day, hour, hours);
      return -1;
    }
  }
  prev_julian = now;
  return 0;
}

}  // namespace hmet

namespace {

// Shifts a row of the 24-hour history one hour back and puts value first.
void push_history(model_record* rec, int row, double value) {
  double* h = rec->hmet_temperature_history[row];
  if (h == nullptr) return;
  for (int k = 24; k > 1; --k) h[k] = h[k - 1];
  h[1] = value;
}

// One line of the orographic gage file: the gage temperature of this hour.
// 0, or -1 after a refusal (the file ended before the weather data).
int read_gage_hour(model_record* rec) {
  int year = 0, month = 0, day = 0, hour = 0;
  double t = -9999.0;
  std::FILE* f = rec->hmet_orog_file.stream;
  if (f == nullptr || std::fscanf(f, "%d%d%d%d%lf", &year, &month, &day, &hour, &t) != 5) {
    fail_input(4000,
               "The orographic temperature gage file %s holds no temperature for\n"
               "%d/%d/%d hour %d of the weather data: it must hold a line for every hour of\n"
               "the weather data.  Program terminated.\n",
               rec->hmet_orog_file.name.c_str(), rec->hmet_begin_year, rec->hmet_begin_month,
               rec->hmet_begin_day, rec->hmet_begin_hour);
    return -1;
  }
  if (year != rec->hmet_begin_year || month != rec->hmet_begin_month ||
      day != rec->hmet_begin_day || hour != rec->hmet_begin_hour)
    std::printf("\nHave an Issue with the correct time using the Orographic Temperature File");
  if (t < -998.0) {
    std::printf("\nHave an Issue with the Orographic Temperature!!!");
    // A missing gage value: the hour keeps the last good one (the station's
    // own temperature before any was read, which gives no lapse this hour).
    t = rec->hmet_gage_temperature_seen ? rec->hmet_last_gage_temperature
                                        : rec->hmet_air_temperature;
    rec->hmet_repaired_count += 1;
  } else {
    rec->hmet_last_gage_temperature = t;
    rec->hmet_gage_temperature_seen = 1;
  }
  rec->hmet_gage_temperature = t;
  return 0;
}

// The record just read: its temperature into the history and, with
// orographic variation, onto every cell. -1 after a refusal.
int orographic_step(model_record* rec) {
  double lapse = rec->hmet_temperature_lapse;
  double base_elevation = rec->hmet_station_elevation;
  if (rec->hmet_orog_gages_flag) {
    if (read_gage_hour(rec) < 0) return -1;
    base_elevation = rec->orog_station_elevation;
    lapse = (rec->hmet_gage_temperature - rec->hmet_air_temperature) /
            ((rec->orog_gage_elevation - rec->orog_station_elevation) / 1000.0);
    push_history(rec, 1, rec->hmet_air_temperature);
    push_history(rec, 2, rec->hmet_gage_temperature);
  } else {
    push_history(rec, 1, rec->hmet_air_temperature);
  }
  if (rec->orogvar_hmet && rec->cell_elevation) {
    const int n = rec->num_active_cells;
    hmet::grow_cells_to(rec->cell_air_temperature, n);
    double* cell_t = rec->cell_air_temperature.data;
    const double* z = rec->cell_elevation.data();
    const double t = rec->hmet_air_temperature;
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= n; ++i) cell_t[i] = t + lapse * (z[i] - base_elevation) / 1000.0;
  }
  return 0;
}

}  // namespace

int read_hmet_data(model_record* rec) {
  const bool scanning = rec->hmet_call_count == 1;
  if (scanning) {
    rec->hmet_records_delivered = 0;
    rec->hmet_header_skipped = 0;
    if (rec->hmet_kal_flag) {
      if (rec->orogvar_hmet) hmet::grow_cells_to(rec->cell_air_temperature, rec->num_active_cells);
      return hmet::scan_kal(rec);
    }
    if (rec->hmet_ascii_flag) return hmet::scan_gridded(rec);
    if (rec->hmet_surfaways_flag) {
      if (rec->orogvar_hmet) hmet::grow_cells_to(rec->cell_air_temperature, rec->num_active_cells);
      return hmet::scan_airways(rec);
    }
    if (rec->hmet_samson_flag) {
      if (rec->orogvar_hmet) hmet::grow_cells_to(rec->cell_air_temperature, rec->num_active_cells);
      return hmet::scan_samson(rec);
    }
    return 0;
  }
  int got = -1;
  if (rec->hmet_kal_flag)
    got = hmet::read_kal(rec);
  else if (rec->hmet_samson_flag)
    got = hmet::read_samson(rec);
  else if (rec->hmet_surfaways_flag)
    got = hmet::read_airways(rec);
  else if (rec->hmet_ascii_flag)
    got = hmet::read_gridded(rec);
  else
    return -1;
  if (got == -1) return -1;
  rec->hmet_records_delivered += 1;
  // Gridded weather gives every cell its own temperature: only the history follows.
  if (rec->hmet_ascii_flag) {
    push_history(rec, 1, rec->hmet_air_temperature);
    return got;
  }
  if (orographic_step(rec) < 0) return -1;
  return got;
}
