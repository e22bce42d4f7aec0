// Continuous frozen-ground index of the cells: it grows while the daily mean
// air temperature is below freezing and decays while it is above, the
// growth and the thaw damped by the snow cover.
#include <cmath>

#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

// Mean of the 24 hourly values of a row of the temperature history (hours not
// yet read count as 0).
double daily_mean(const model_record* rec, int row) {
  const double* h = rec->hmet_temperature_history[row];
  if (h == nullptr) return 0.0;
  double sum = 0.0;
  for (int k = 1; k <= 24; ++k) sum += h[k] / 24.0;
  return sum;
}

}  // namespace

double frozen_ground_index_step(double cfgi, double temperature, double snow_water_cm,
                                bool snow_no_infiltrate) {
  constexpr double decay = 0.99875;   // per hydromet step
  constexpr double snow_damping = -0.4;
  constexpr double frozen_under_snow = 86.0;
  if (snow_no_infiltrate && snow_water_cm > 1e-16) return frozen_under_snow;
  const double k = temperature < 0.0 ? 0.08 : 0.5;
  const double next = decay * cfgi - temperature * std::exp(snow_damping * k * snow_water_cm);
  return next < 0.0 ? 0.0 : next;
}

void update_frozen_ground_index(model_record* rec) {
  if (!rec->cfgi) return;
  const int n = rec->num_active_cells;
  const double m1 = daily_mean(rec, 1);
  const double m2 = daily_mean(rec, 2);
  const bool gridded = rec->hmet_ascii_flag != 0;
  const bool orog = rec->orogvar_hmet != 0 && rec->cell_elevation;
  const bool gages = rec->hmet_orog_gages_flag != 0;
  const bool snow_off = rec->snow_no_infiltrate != 0;
  const double gage_lapse =
      gages ? (m2 - m1) / ((rec->orog_gage_elevation - rec->orog_station_elevation) / 1000.0) : 0.0;
  const int* olake = rec->overland_lake_map_flag ? rec->oland_lake_new.data() : nullptr;
  const int* clake = rec->chan_lake_flag ? rec->lake_mask.data() : nullptr;
  const double* swe = rec->swe.data();
  const double* z = rec->cell_elevation.data();
  const double* cell_t = rec->cell_air_temperature.data;
  const int cell_t_size = rec->cell_air_temperature.n;
  double* cfgi = rec->cfgi.data();
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= n; ++i) {
    if ((olake && olake[i] > 0) || (clake && clake[i] > 0)) continue;
    double t = m1;
    if (gridded) {
      t = (cell_t && i <= cell_t_size) ? cell_t[i] : m1;
    } else if (orog && gages) {
      t = m1 + gage_lapse * (z[i] - rec->orog_station_elevation) / 1000.0;
    } else if (orog) {
      t = m1 + rec->hmet_temperature_lapse * (z[i] - rec->hmet_station_elevation) / 1000.0;
    }
    const double snow_cm = swe ? swe[i] * 100.0 : 0.0;
    cfgi[i] = frozen_ground_index_step(cfgi[i], t, snow_cm, snow_off);
  }
}
