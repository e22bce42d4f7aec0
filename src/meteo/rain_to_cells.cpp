// Rain rates of the cells: switches the records of the current event on as
// the clock reaches them, spreads gage values over the grid (inverse distance
// squared or nearest gage) or takes radar grids, and books the rain that each
// record puts on each cell so that every overland interval receives exactly
// the rain that fell within it. Fourth step of every time-loop pass; the
// nearest-gage map is built by the precipitation event step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

constexpr double seconds_per_day = 86400.0;

int grid_rows_of(const model_record* rec) {
  return rec->mask_grid_rows > 0 ? rec->mask_grid_rows : rec->grid_rows;
}
int grid_cols_of(const model_record* rec) {
  return rec->mask_grid_cols > 0 ? rec->mask_grid_cols : rec->grid_cols;
}

void ensure_cell_arrays(model_record* rec) {
  const int cells = rec->num_active_cells;
  const std::size_t size = static_cast<std::size_t>(cells) + 1;
  if (!rec->rain_rate) rec->rain_rate.alloc(cells);
  if (rec->interception_coeff_flag && !rec->net_rain_rate) rec->net_rain_rate.alloc(cells);
  if (rec->record_rain_rate.size() < size) rec->record_rain_rate.resize(size, 0.0);
  if (rec->rain_owed.size() < size) rec->rain_owed.resize(size, 0.0);
}

// Rates of record k of the current event into record_rain_rate.
void put_record_rates(model_record* rec, int k) {
  double* rate = rec->record_rain_rate.data();
  if (rec->radar_flag == 2) {
    std::string name;
    if (rec->radar_filenames && k >= 0 && k <= max_radar_records) name = rec->radar_filenames[k];
    std::printf("Reading radar precip file %s.\n", name.c_str());
    if (read_radar_grid(name, rec->radar_grid, rec->project_options.radar_mm) != 0) return;
    rec->radar_grid.rain = rate;
    apply_radar_grid(rec->radar_grid);
  } else if (rec->rain_thiessen) {
    nearest_gage_rain(rec->num_active_cells, rate, rec->gage_values, k, rec->nrgag,
                      rec->nearest.data());
  } else {
    // Inverse distance is the spreading of a precipitation file unless nearest gage is asked for.
    interpolate_gage_rain(grid_rows_of(rec), grid_cols_of(rec), rate, k, rec->mask, rec->nrgag,
                          rec->gage_y.data(), rec->gage_x.data(), rec->gage_values, rec->gridsize,
                          rec->grid_north, rec->grid_west);
  }
}

// Adds the rain of the record in force over `seconds` to every cell's account.
void book_rain(model_record* rec, double seconds) {
  if (seconds <= 0.0) return;
  const int cells = rec->num_active_cells;
  double* owed = rec->rain_owed.data();
  const double* rate = rec->record_rain_rate.data();
  for (int c = 1; c <= cells; ++c) owed[c] += rate[c] * seconds;
}

// The rain of the loaded event up to the current clock time.
void book_event_rain(model_record* rec) {
  const int n = rec->rain_record_count;
  const std::vector<double>& at = rec->rain_record_seconds;
  double& pos = rec->rain_accum_seconds;
  // Clock time after the first record, to the millisecond: the Julian dates
  // themselves carry some 1e-5 s of round-off.
  const double now_s =
      std::round((rec->julian_time - rec->first_record_julian) * seconds_per_day * 1000.0) / 1000.0;
  while (rec->rain_record_index <= n &&
         rec->julian_time >= rec->next_rain_time - rec->time_tolerance) {
    const int k = rec->rain_record_index;
    // Record k-1 rained up to the time of record k.
    if (k >= 2) book_rain(rec, at[k] - pos);
    if (at[k] > pos) pos = at[k];
    if (k == n) {
      // The event's rain ends at its last record; the rain booked since the
      // last overland time is still applied at the next one.
      rec->rain_on_flag = 0;
      if (rec->precip_state == 1) rec->precip_state = 0;
      else if (rec->precip_state == 2) rec->precip_state = 3;
      rec->rain_record_index = rec->nrpds;
      rec->rain_tail_pending = 1;
      std::fill(rec->record_rain_rate.begin(), rec->record_rain_rate.end(), 0.0);
      return;
    }
    put_record_rates(rec, k);
    rec->rain_record_index = k + 1;
    const rain_date& d = rec->rain_record_date[k + 1];
    rec->next_rain_time = to_julian_date(d.year, d.month, d.day, d.hour, d.minute, 0.0);
  }
  if (rec->rain_record_index >= 2 && now_s > pos) {
    book_rain(rec, now_s - pos);
    pos = now_s;
  }
}

}  // namespace

void interpolate_gage_rain(int rows, int cols, double* rate, int k, int** mask, int nrgag,
                           const double* gage_y, const double* gage_x,
                           const std::vector<std::vector<double>>& gage_values, double cell_size,
                           double north, double west) {
  if (!rate || !mask || nrgag < 1) return;
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= cols; ++j) {
      const int c = mask[i][j];
      if (c <= 0) continue;
      if (nrgag == 1) {
        rate[c] = gage_values[1][k];
        continue;
      }
      const double x = west + (j - 0.5) * cell_size;
      const double y = north - (i - 0.5) * cell_size;
      double weights = 0.0, values = 0.0;
      bool close = false;
      for (int g = 1; g <= nrgag; ++g) {
        const double dx = x - gage_x[g];
        const double dy = y - gage_y[g];
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < cell_size) {
          rate[c] = gage_values[g][k];
          close = true;
          break;
        }
        weights += 1.0 / (d * d);
        values += gage_values[g][k] / (d * d);
      }
      if (!close) rate[c] = values / weights;
    }
  }
}

void nearest_gage_rain(int cells, double* rate, const std::vector<std::vector<double>>& gage_values,
                       int k, int nrgag, const int* nearest) {
  if (!rate || nrgag < 1) return;
#pragma omp parallel for schedule(static)
  for (int c = 1; c <= cells; ++c) {
    if (nrgag == 1) {
      rate[c] = gage_values[1][k];
    } else if (nearest && nearest[c] >= 1 && nearest[c] <= nrgag) {
      rate[c] = gage_values[nearest[c]][k];
    }
  }
}

int find_neighbor(int nrgag, int** mask, const double* gage_x, const double* gage_y, int* nearest,
                  double north, double west, double cell_size, int rows, int cols) {
  if (!mask || !nearest) return 0;
  int failed = 0;
#pragma omp parallel for schedule(static) reduction(+ : failed)
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= cols; ++j) {
      const int c = mask[i][j];
      if (c <= 0) continue;
      const double x = west + (j - 0.5) * cell_size;
      const double y = north - (i - 0.5) * cell_size;
      double smallest = 1.0e6;
      nearest[c] = 0;
      for (int g = 1; g <= nrgag; ++g) {
        const double dx = x - gage_x[g];
        const double dy = y - gage_y[g];
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < smallest) {
          smallest = d;
          nearest[c] = g;
        }
      }
      if (smallest > 9.0e5) failed += 1;
    }
  }
  if (failed > 0) {
    fail_input(4000,
               "Failure to identify closest raingauge in find_neighbor\n"
               "check rain gage data file, particularly gage coordinates\n");
    report_status(status);
    return -1;
  }
  return 0;
}

void rain_to_cells_step(model_record* rec) {
  const int cells = rec->num_active_cells;
  ensure_cell_arrays(rec);

  if (rec->precip_file_flag) {
    if (rec->precip_state == 1 && rec->rain_record_index >= 1) book_event_rain(rec);
    // At an overland time the cells take the mean rate of the interval that ends now.
    const bool overland_due = schedule_due(rec, rec->overland_next_time);
    if (overland_due && (rec->precip_state == 1 || rec->rain_tail_pending)) {
      const double dt = overland_interval_seconds(rec);
      if (dt > 0.0) {
        double* rate = rec->rain_rate;
        double* owed = rec->rain_owed.data();
        const int team = grid_team(cells);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
        for (int c = 1; c <= cells; ++c) {
          rate[c] = owed[c] / dt;
          owed[c] = 0.0;
        }
      }
    }
  }

  if (rec->precip_unif && rec->precip_state == 1) {
    if (rec->step_count == 0) {
      rec->in_event = 1;
      rec->rain_on_flag = 1;
      for (int c = 1; c <= cells; ++c) rec->rain_rate[c] = rec->rain_intensity;
    }
    if (rec->uniform_rain_steps == rec->nrpds + 1) {
      for (int c = 1; c <= cells; ++c) rec->rain_rate[c] = 0.0;
      if (rec->interception_coeff_flag)
        for (int c = 1; c <= cells; ++c) rec->net_rain_rate[c] = 0.0;
      rec->in_event = 0;
      rec->rain_on_flag = 0;
      rec->precip_state = 3;
    }
  }

  // The first cell in cell order with a negative rate stops the run.
  const double* rate = rec->rain_rate;
  const double* recorded = rec->precip_file_flag ? rec->record_rain_rate.data() : nullptr;
  const int team = grid_team(cells);
  int first = cells + 1;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1) reduction(min : first)
  for (int c = 1; c <= cells; ++c) {
    if (rate[c] < -1e-16 || (recorded != nullptr && recorded[c] < -1e-16)) first = std::min(first, c);
  }
  if (first <= cells) {
    fail_input(4000,
               "A negative rainfall has been detected for overland cell %d, check your rainfall "
               "input for negative values\n",
               first);
    report_status(status);
  }
}
