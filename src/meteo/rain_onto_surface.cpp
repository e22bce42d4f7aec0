// Rain and snow onto the surface at each overland time: the cells' rain over
// the overland interval goes into channel lakes, overland lakes and the
// overland water, or into the snowpack in freezing weather, with the
// precipitation volume totals. Fifth step of every time-loop pass.
#include <cmath>
#include <cstdio>

#include "meteo/meteo.h"
#include "base/base.h"
#include "run/model_record.h"
#include "run/run.h"
#include "surface/surface.h"

namespace {

constexpr double mm_hours_to_m_seconds = 3.6e6;  // (mm/h) x s / 3.6e6 = m

void fail() {
  status.code = 4000;
  report_status(status);
}

// Where one cell's rain goes once it is neither a channel lake's nor an
// overland lake's: into the snowpack in freezing weather, else onto the
// overland water.
struct rain_target {
  double* h = nullptr;  // overland depth, m
  double* aux = nullptr;
  double* swe = nullptr;
  double* scf = nullptr;
  bool snow_possible = false;
  bool eb_snow = false;
  double threshold = 0.0;  // deg C
  double dt = 0.0;         // s
};

rain_target rain_target_of(model_record* rec, double dt) {
  rain_target t;
  t.h = rec->ov_depth;
  t.aux = rec->ov_depth_aux;
  t.swe = rec->swe;
  t.scf = rec->scf;
  t.snow_possible = rec->long_term && rec->swe && rec->scf;
  t.eb_snow = rec->eb_snow != 0;
  t.threshold = rec->snow_threshold_temp;
  t.dt = dt;
  return t;
}

// A cell's depth after its rain: good, not a real number, or negative.
enum rain_outcome { rain_landed = 0, rain_non_real = 1, rain_negative = 2 };

// The rain rate r (mm/h) of the interval onto cell c at air temperature
// `temperature`; `snowed` is set when it fell as snow. Snow is corrected by
// the cell's snow correction factor: what the correction adds to the gauge's
// rate (mm/h) is added to `corrected`, since it is precipitation too.
inline rain_outcome land_rain(const rain_target& t, int c, double r, double temperature,
                              int& snowed, double& corrected) {
  if (t.snow_possible && temperature <= t.threshold) {
    snowed = 1;
    if (t.eb_snow) t.scf[c] = 1.0;
    t.swe[c] += r * t.scf[c] * t.dt / mm_hours_to_m_seconds;
    corrected += r * (t.scf[c] - 1.0);
  } else {
    t.h[c] += r * t.dt / mm_hours_to_m_seconds;
    if (!std::isfinite(t.h[c])) return rain_non_real;
  }
  if (t.h[c] < -1e-16) return rain_negative;
  t.aux[c] = 0.0;
  return rain_landed;
}

// Stops the run for the bad depth of cell c after its rain.
void fail_rain_depth(long c, rain_outcome outcome) {
  if (outcome == rain_non_real) {
    fail_input(4000,
               "A non-real number for water depth has been detected for overland cell %ld after "
               "applying rainfall\n",
               c);
  } else {
    fail_input(4000,
               "A negative depth has been detected for overland cell %ld after applying rainfall, "
               "check your rainfall input for negative values\n",
               c);
  }
  fail();
}

// What the cells of a chunk received, summed in cell order, and the first
// of them whose depth came out bad.
struct chunk_rain {
  double landed = 0.0;  // m3
  double rate = 0.0;    // the cells' rain rates
  long bad = 0;         // the cell
  rain_outcome outcome = rain_landed;
  int snowed = 0;
  chunk_rain& operator+=(const chunk_rain& o) {
    landed += o.landed;
    rate += o.rate;
    if (o.bad != 0 && (bad == 0 || o.bad < bad)) {
      bad = o.bad;
      outcome = o.outcome;
    }
    snowed |= o.snowed;
    return *this;
  }
};

// The rain of one interval onto the cells of a grid without channel or
// overland lakes, on the team: each cell takes its rain by land_rain, and
// the volumes and rates are summed by sum_by_chunks, so that no total
// depends on the team. False, after the message, when a cell's depth came
// out bad (the first such cell in cell order is named). The sum of the
// cells' effective rates of the interval goes to `rate_sum`.
bool rain_on_open_grid(model_record* rec, double dt, bool intercept, bool cell_temps,
                       double area, double& rate_sum) {
  const double* rain = rec->rain_rate;
  const double* net = intercept ? rec->net_rain_rate.data() : nullptr;
  const double* temps = cell_temps ? rec->cell_air_temperature.data : nullptr;
  const double air = rec->hmet_air_temperature;
  const rain_target target = rain_target_of(rec, dt);
  const chunk_rain got = sum_by_chunks<chunk_rain>(
      rec->num_active_cells, sum_chunk_cells, [&](int from, int to, chunk_rain& sum) {
        for (int c = from; c <= to; ++c) {
          const double temperature = temps != nullptr ? temps[c] : air;
          const double volume = rain[c] * dt * area / mm_hours_to_m_seconds;
          const double r = intercept ? net[c] : rain[c];
          const double landed = intercept ? r * dt * area / mm_hours_to_m_seconds : volume;
          sum.landed += landed;
          sum.rate += r;
          double corrected = 0.0;
          const rain_outcome o = land_rain(target, c, r, temperature, sum.snowed, corrected);
          sum.landed += corrected * dt * area / mm_hours_to_m_seconds;
          if (o != rain_landed && sum.bad == 0) {
            sum.bad = c;
            sum.outcome = o;
          }
        }
      });
  if (got.snowed) rec->snow_present = 1;
  rec->vol_rain_to_overland += got.landed;
  rec->vol_precip += got.landed;
  rec->rain_rate_sum += got.rate;
  rate_sum = got.rate;
  if (got.bad == 0) return true;
  fail_rain_depth(got.bad, got.outcome);
  return false;
}

}  // namespace

double overland_interval_seconds(const model_record* rec) {
  const double seconds = (rec->julian_time - rec->overland_last_time) * 86400.0;
  return std::round(seconds * 1000.0) / 1000.0;
}

void apply_rain_step(model_record* rec) {
  if (!schedule_due(rec, rec->overland_next_time)) return;
  // After the last record of an event the rain of its last interval is still due.
  const bool tail = rec->rain_tail_pending != 0;
  if (rec->precip_state != 1 && !tail) return;
  const int cells = rec->num_active_cells;
  if (!rec->rain_rate) rec->rain_rate.alloc(cells);
  if (!rec->ov_depth) rec->ov_depth.alloc(cells);
  if (!rec->ov_depth_aux) rec->ov_depth_aux.alloc(cells);
  const bool intercept = rec->interception_coeff_flag != 0;
  if (intercept && !rec->net_rain_rate) rec->net_rain_rate.alloc(cells);

  const double dt = overland_interval_seconds(rec);
  if (rec->precip_unif) rec->uniform_rain_steps += 1;
  if (intercept)
    canopy_interception(cells, rec->intercept_coeff, rec->rain_rate, rec->intercept_storage,
                        rec->vol_interception, rec->seasonal_rs, rec->chan_lake_flag,
                        rec->lake_mask, dt, rec->gridsize, rec->latitude,
                        rec->intercept_capacity, rec->start_month, rec->net_rain_rate);
  const bool olakes = rec->overland_lake_map_flag && rec->oland_lake_new && rec->olake_records;
  // The lakes' rain_volume collects until the overland lake step takes it.

  const double area = rec->gridsize * rec->gridsize;
  const bool cell_temps = (rec->hmet_ascii_flag || rec->orogvar_hmet) &&
                          rec->cell_air_temperature.data && rec->cell_air_temperature.n >= cells;
  double temperature = rec->hmet_air_temperature;
  const bool open_grid = !olakes && !(rec->chan_lake_flag && rec->lake_mask && rec->lake_volume);
  const bool chunked = open_grid && cells > sum_chunk_cells;
  // The cells' effective rates of this interval alone: the event's running
  // sum may start above zero on water that stood on the ground at the event
  // start, which is not rain.
  double interval_rate_sum = 0.0;
  if (chunked) {
    if (!rain_on_open_grid(rec, dt, intercept, cell_temps, area, interval_rate_sum)) return;
    if (cell_temps) temperature = rec->cell_air_temperature.data[cells];
  }
  const rain_target target = rain_target_of(rec, dt);
  for (int c = 1; !chunked && c <= cells; ++c) {
    temperature = cell_temps ? rec->cell_air_temperature.data[c] : rec->hmet_air_temperature;
    const double volume = rec->rain_rate[c] * dt * area / mm_hours_to_m_seconds;
    if (rec->chan_lake_flag && rec->lake_mask && rec->lake_mask[c] > 0 && rec->lake_volume &&
        rec->lake_mask[c] <= rec->num_lakes) {
      const int l = rec->lake_mask[c];
      rec->lake_volume[l] += volume;
      rec->vol_into_lakes += volume;
      rec->vol_precip_to_lakes += volume;
      rec->vol_precip_to_lake_evt += volume;
      rec->vol_precip += volume;
      if (rec->chan_con_trans && rec->lake_precip_vol) rec->lake_precip_vol[l] += volume;
      continue;
    }
    const double r = intercept ? rec->net_rain_rate[c] : rec->rain_rate[c];
    const double landed = intercept ? r * dt * area / mm_hours_to_m_seconds : volume;
    rec->vol_rain_to_overland += landed;
    rec->vol_precip += landed;
    rec->rain_rate_sum += r;
    interval_rate_sum += r;
    // A cell of an overland lake holds no depth of its own: its rain goes to the lake.
    if (olakes && rec->oland_lake_new[c] > 0 && rec->oland_lake_new[c] <= rec->num_olakes) {
      rec->olake_records[rec->oland_lake_new[c]].rain_volume += landed;
      rec->vol_into_olakes += landed;
      rec->olake_rain_flag = 1;
      rec->ov_depth_aux[c] = 0.0;
      continue;
    }
    double corrected = 0.0;
    const rain_outcome o = land_rain(target, c, r, temperature, rec->snow_present, corrected);
    const double correction = corrected * dt * area / mm_hours_to_m_seconds;
    rec->vol_rain_to_overland += correction;
    rec->vol_precip += correction;
    if (o != rain_landed) return fail_rain_depth(c, o);
  }

  if (rec->rain_rate_sum > 0.0) rec->rain_steps += 1;
  // The rain of the event begins with the first interval whose rain reaches
  // the ground (or the snowpack or an overland lake) past the canopy.
  if (interval_rate_sum > 0.0 && rec->rain_not_begun == 1) {
    rec->rain_not_begun = 0;
    rec->rain_begin_time = rec->elapsed_time;
  }
  if (rec->snow_present == 1 && (!rec->eb_snow || temperature > rec->snow_threshold_temp))
    rec->snow_present = snow_melt_step(rec);

  if (tail) {
    // The event's rain is over once its last interval is on the ground.
    for (int c = 1; c <= cells; ++c) rec->rain_rate[c] = 0.0;
    if (intercept)
      for (int c = 1; c <= cells; ++c) rec->net_rain_rate[c] = 0.0;
    rec->rain_tail_pending = 0;
  }
}
