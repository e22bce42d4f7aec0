// Gridded ASCII hourly weather: the weather file lists one entry per hour, a
// path stem ending in the hour's date (yyyymmddhh); the hour's quantities are
// grids named by the stem and a suffix. Each hourly read puts the value of the
// weather-grid cell under every model cell's centre into the per-cell weather
// arrays; the station record keeps the date and the watershed mean
// temperature.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "meteo/hmet_internal.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

constexpr double missing_below = -9990.0;  // values at or below are missing (-9999 and lower)
constexpr double default_wind = 3.0;       // m/s when no wind grid is given
constexpr int max_grid_side = 100000;
constexpr long long max_grid_values = 50000000;

struct entry_date {
  int year = 0, month = 0, day = 0, hour = 0;
};

// The date of a list entry from its last ten characters; false when they are not digits.
bool date_of_entry(const std::string& entry, entry_date& d) {
  if (entry.size() < 10) return false;
  const std::string digits = entry.substr(entry.size() - 10);
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  const long long v = std::stoll(digits);
  d.year = static_cast<int>(v / 1000000);
  d.month = static_cast<int>((v / 10000) % 100);
  d.day = static_cast<int>((v / 100) % 100);
  d.hour = static_cast<int>(v % 100);
  return true;
}

// Next entry of the list; false at its end.
bool next_entry(file_handle& fh, std::string& entry) {
  char buf[1024];
  if (std::fscanf(fh.stream, "%1023s", buf) != 1) return false;
  entry = buf;
  return true;
}

void format_help(int line) {
  fail_input(4000,
             "Error: Problem encountered in hmet_ASCII file, line %d \n\n"
             "Make sure your file is in the correct format, including making sure\n"
             "the dates are in integers and in the following format:\n"
             " Format:\nyyyymmddhh\n2008050100int\n\n",
             line);
}

// A good entry date: a calendar date, hour 0-23, one hour after the one before.
bool check_entry(const std::string& file, int line, const entry_date& d, double& prev) {
  if (d.hour < 0 || d.hour > 23) {
    format_help(line);
    return false;
  }
  return hmet::check_record_date("hmet_ASCII", file, line, d.year, d.month, d.day, d.hour,
                                 prev) == 0;
}

struct grid_header {
  int ncols = 0, nrows = 0;
  double x0 = 0.0, y0 = 0.0, size = 0.0;
  bool same_as(const grid_header& o) const {
    return ncols == o.ncols && nrows == o.nrows && x0 == o.x0 && y0 == o.y0 && size == o.size;
  }
};

// The grids of an hour.
struct grid_kind {
  const char* suffix;
  const char* open_name;
  const char* fill_name;
  bool needed;  // the hour cannot be had without it
};
constexpr int grid_cloud = 0, grid_pressure = 2, grid_temperature = 4, grid_wind = 7;
const grid_kind kinds[8] = {
    {"_Clod.asc", "Cloud", "Cloud", true},
    {"_Prcp.asc", "Precip", "Precipitation", false},
    {"_Pres.asc", "Pressure", "Pressure", true},
    {"_RlHm.asc", "Relative Humidity", "Relative Humidity", true},
    {"_Temp.asc", "Temperature", "Temperature", true},
    {"_Drad.asc", "Direct Radiation", "Direct Radiation", true},
    {"_Grad.asc", "Global Radiation", "Global Radiation", false},
    {"_WndS.asc", "Wind Speed", "Wind Speed", false},
};

bool header_line(std::FILE* f, double& value) {
  char word[256];
  return std::fscanf(f, "%255s %lf", word, &value) == 2 && std::isfinite(value);
}

bool read_header(std::FILE* f, grid_header& h) {
  double v[6] = {};
  for (double& x : v)
    if (!header_line(f, x)) return false;
  if (v[0] < 1 || v[0] > max_grid_side || v[1] < 1 || v[1] > max_grid_side ||
      v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]) || !(v[4] > 0.0))
    return false;
  h.ncols = static_cast<int>(v[0]);
  h.nrows = static_cast<int>(v[1]);
  if (static_cast<long long>(h.ncols) * h.nrows > max_grid_values) return false;
  h.x0 = v[2];
  h.y0 = v[3];
  h.size = v[4];
  return true;
}

std::string hour_text(const entry_date& d) {
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d/%d hour %d", d.year, d.month, d.day, d.hour);
  return text;
}

// One grid of the hour into values; 0 read, 1 not there, -1 refused.
int read_grid(const std::string& path, const grid_kind& kind, const entry_date& d,
              bool have_first, grid_header& first, std::vector<double>& values) {
  file_handle f;
  if (!file_open_here("r", f, path)) return 1;
  grid_header h;
  const auto refuse = [&](const char* why) {
    file_close(f);
    fail_input(4000, "Error: the %s grid %s of %s %s.  Program terminated.\n", kind.fill_name,
               path.c_str(), hour_text(d).c_str(), why);
    return -1;
  };
  if (!read_header(f.stream, h)) return refuse("has a header that cannot be read");
  if (!have_first) first = h;
  if (!h.same_as(first))
    return refuse("has another size or position than the first grid of the hour");
  const std::size_t count = static_cast<std::size_t>(h.ncols) * static_cast<std::size_t>(h.nrows);
  values.assign(count, 0.0);
  for (std::size_t k = 0; k < count; ++k)
    if (std::fscanf(f.stream, "%lf", &values[k]) != 1 || !std::isfinite(values[k]))
      return refuse("holds fewer readable values than its columns times rows");
  file_close(f);
  return 0;
}

double convert(int k, double v) {
  switch (k) {
    case grid_cloud: return v / 10.0;
    case grid_pressure: return v * 1013.25 / 29.92;
    case grid_temperature: return (v - 32.0) * 5.0 / 9.0;
    default: return v;
  }
}

}  // namespace

namespace hmet {

int scan_gridded(model_record* rec) {
  file_handle& fh = rec->hmet_file;
  rec->hmet_record_count = 0;
  rec->hmet_gridded = hmet_gridded_state();
  if (!fh.is_open()) return 0;
  std::rewind(fh.stream);
  int lines = 0;
  double prev = -1.0;
  std::string entry;
  while (next_entry(fh, entry)) {
    entry_date d;
    if (!date_of_entry(entry, d)) {
      format_help(lines + 1);
      return -1;
    }
    if (!check_entry(fh.name, lines + 1, d, prev)) return -1;
    rec->hmet_end_year = d.year;
    rec->hmet_end_month = d.month;
    rec->hmet_end_day = d.day;
    rec->hmet_end_hour = d.hour;
    if (lines == 0) {
      rec->hmet_begin_year = d.year;
      rec->hmet_begin_month = d.month;
      rec->hmet_begin_day = d.day;
      rec->hmet_begin_hour = d.hour;
    }
    ++lines;
  }
  if (!rec->super_quiet) std::printf("End of hmet_ASCII file encountered after %d lines\n", lines);
  rec->hmet_record_count = lines;
  std::rewind(fh.stream);
  return 0;
}

int read_gridded(model_record* rec) {
  file_handle& fh = rec->hmet_file;
  if (!fh.is_open()) return -1;
  std::string entry;
  if (!next_entry(fh, entry)) return -1;
  hmet_gridded_state& s = rec->hmet_gridded;
  s.line_number += 1;
  entry_date d;
  if (!date_of_entry(entry, d)) {
    format_help(s.line_number);
    return -1;
  }
  const bool first_step = rec->hmet_call_count == 2;
  const int n = rec->num_active_cells;
  array1d<double>* dest[8] = {&rec->cell_cloud_cover,      nullptr,
                              &rec->cell_pressure,         &rec->cell_relative_humidity,
                              &rec->cell_air_temperature,  &rec->cell_direct_radiation,
                              &rec->cell_global_radiation, &rec->cell_wind_speed};
  for (array1d<double>* a : dest)
    if (a != nullptr) grow_cells_to(*a, n);

  // The hour's grids; precipitation and global radiation are not needed (the
  // radiation input of the evapotranspiration is the direct-radiation grid).
  std::vector<double> values[8];
  bool present[8] = {};
  grid_header first;
  bool have_first = false;
  for (int k = 0; k < 8; ++k) {
    if (k == 1 || k == 6) continue;
    const std::string path = entry + kinds[k].suffix;
    const int got = read_grid(path, kinds[k], d, have_first, first, values[k]);
    if (got < 0) return -1;
    if (got == 1) {
      if (first_step) std::printf("ERROR!!! CANNOT OPEN %s FILE\n", kinds[k].open_name);
      if (kinds[k].needed) {
        fail_input(4000,
                   "Error: the %s grid %s of %s cannot be opened; the gridded weather needs it "
                   "for every hour.  Program terminated.\n",
                   kinds[k].fill_name, path.c_str(), hour_text(d).c_str());
        return -1;
      }
      continue;
    }
    if (first_step) std::printf("Filling %s Array\n", kinds[k].fill_name);
    present[k] = true;
    have_first = true;
  }
  if (!present[grid_wind] && first_step)
    std::printf("NO WIND VALUE READ, using %lf \n", default_wind);

  // Every model cell takes the weather-grid cell under its centre.
  const int rows = rec->mask_grid_rows > 0 ? rec->mask_grid_rows : rec->grid_rows;
  const int cols = rec->mask_grid_cols > 0 ? rec->mask_grid_cols : rec->grid_cols;
  const double g = rec->gridsize;
  const double s_ = first.size;
  double sum_t = 0.0;
  int valid_t = 0;
  int cell = 0;
  for (int r = 1; r <= rows && cell < n; ++r) {
    for (int c = 1; c <= cols && cell < n; ++c) {
      if (rec->mask[r][c] == 0) continue;
      ++cell;
      const double x = rec->grid_west + (c - 1) * g + g / 2.0;
      const double y = rec->grid_north - g / 2.0 - (r - 1) * g;
      // Grid column and row of the cell centre, held to the grid (clamped
      // before the conversion: a far-off grid origin gives huge quotients).
      const auto grid_index = [](double q, int last) {
        const double t = std::trunc(q);
        if (!(t > 0.0)) return 0;
        return t > last ? last : static_cast<int>(t);
      };
      const int j = grid_index(std::trunc(x - first.x0) / s_, first.ncols - 1);
      const int i = grid_index(std::trunc(first.y0 + first.nrows * s_ - y) / s_, first.nrows - 1);
      const double px = first.x0 + j * s_;
      const double py = first.y0 + (first.nrows - 1 - i) * s_;
      if (std::fabs(std::fabs(x) - std::fabs(px)) > 1.3 * s_)
        std::printf("\nERROR!! in the conversion of X coordinates in the ASCII HMET");
      if (std::fabs(std::fabs(y) - std::fabs(py)) > 1.3 * s_)
        std::printf("\nERROR!! in the conversion of Y coordinates in the ASCII HMET");
      const std::size_t index = static_cast<std::size_t>(i) * first.ncols + j;
      for (int k = 0; k < 8; ++k) {
        if (dest[k] == nullptr) continue;
        double v = 0.0;
        if (!present[k]) {
          if (k == grid_wind) dest[k]->data[cell] = default_wind;
          continue;
        }
        v = values[k][index];
        if (v <= missing_below) {
          if (k == grid_wind) {
            dest[k]->data[cell] = default_wind;
            continue;
          }
          fail_input(4000,
                     "Error: the %s grid of %s has no value (%g) at row %d, column %d, under "
                     "model cell %d.  Program terminated.\n",
                     kinds[k].fill_name, hour_text(d).c_str(), v, i + 1, j + 1, cell);
          return -1;
        }
        dest[k]->data[cell] = convert(k, v);
      }
      // The radiation input of the evapotranspiration is the direct radiation.
      rec->cell_global_radiation.data[cell] = rec->cell_direct_radiation.data[cell];
      sum_t += rec->cell_air_temperature.data[cell];
      ++valid_t;
    }
  }
  rec->hmet_begin_year = d.year;
  rec->hmet_begin_month = d.month;
  rec->hmet_begin_day = d.day;
  rec->hmet_begin_hour = d.hour;
  if (valid_t > 0) rec->hmet_air_temperature = sum_t / valid_t;
  return 1;
}

}  // namespace hmet
