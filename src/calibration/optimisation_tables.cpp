// The optimisation tables of the output locations: the per-location peaks and
// volumes that the event start clears for a calibration run, and the event's
// optimisation row that the event finish writes and hands to the calibration
// results. Rows of the event-start and event-finish tables of run control.
#include <cstdio>
#include <string>

#include "calibration/calibration.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

constexpr double optim_cfs_factor = 35.32;  // ft3 per m3 of the optimisation rows

}  // namespace

// Optimisation tables of the output locations.
void reset_optimisation_tables(model_record* rec) {
  int count = 0;
  if (rec->in_hyd_location_flag == 1 && rec->optimize_flag == 1 && rec->optimize_sed == 0)
    count = rec->num_hyd_locations;
  else if (rec->optimize_flag == 1 && rec->optimize_sed == 1 && rec->in_sed_loc_flag == 1 &&
           rec->chan_sediment_flag == 1)
    count = rec->num_sed_locations;
  if (count > max_hyd_locations) count = max_hyd_locations;
  calib_results* res = rec->results_out;
  for (int k = 1; k <= count; ++k) {
    if (rec->optim_peak) rec->optim_peak[k] = 0.0;
    if (rec->optim_volume) rec->optim_volume[k] = 0.0;
    if (res && k <= res->values_per_event) {
      if (res->loc_peaks) res->loc_peaks[k] = -999.99;
      if (res->loc_volumes) res->loc_volumes[k] = -999.99;
    }
  }
}

// The event's optimisation row and its calibration results.
void optimisation_row(model_record* rec) {
  if (!rec->optimize_flag) return;
  calib_results* res = rec->results_out;
  const int v = res ? res->values_per_event : 0;
  const bool store = res && rec->event_num >= 1 && rec->event_num <= res->event_count && v >= 1;
  const int base = (rec->event_num - 1) * v + 1;
  auto put = [&](int k, double peak, double volume) {
    if (!store || k > v - 1) return;  // slot base + k exists for k = 0 .. v - 1
    if (res->sim_peaks) res->sim_peaks[base + k] = peak;
    if (res->sim_volumes) res->sim_volumes[base + k] = volume;
  };
  std::string row;
  char field[96];
  int locations = 0;
  const double* loc_peak = rec->optim_peak;
  const double* loc_volume = rec->optim_volume;
  if (!rec->optimize_sed) {
    const double f = rec->qout_cfs ? optim_cfs_factor : 1.0;
    std::snprintf(field, sizeof field, rec->qout_cfs ? "%d %8.2lf %13.1lf" : "%d %9.3lf %13.1lf",
                  rec->event_num, rec->peak_q * f, rec->vol_discharge_evt * f);
    row += field;
    put(0, rec->peak_q * f, rec->vol_discharge_evt * f);
    if (rec->in_hyd_location_flag == 1) locations = rec->num_hyd_locations;
    if (locations > max_hyd_locations) locations = max_hyd_locations;
    for (int k = 1; k <= locations && loc_peak && loc_volume; ++k) {
      if (res && k <= v) {
        if (res->loc_peaks) res->loc_peaks[k] = loc_peak[k];
        if (res->loc_volumes) res->loc_volumes[k] = loc_volume[k];
      }
      std::snprintf(field, sizeof field, rec->qout_cfs ? "%8.2lf %13.1lf" : "%9.3lf %13.1lf",
                    loc_peak[k] * f, loc_volume[k] * f);
      row += field;
      put(k, loc_peak[k] * f, loc_volume[k] * f);
    }
  } else {
    std::snprintf(field, sizeof field, "%d %9.6lf %13.3lf", rec->event_num,
                  rec->evt_max_washload_rate, rec->evt_washload_outlet);
    row += field;
    put(0, rec->evt_max_washload_rate, rec->evt_washload_outlet);
    if (rec->in_sed_loc_flag == 1) locations = rec->num_sed_locations;
    if (locations > max_hyd_locations) locations = max_hyd_locations;
    for (int k = 1; k <= locations && loc_peak && loc_volume; ++k) {
      if (res && k <= v) {
        if (res->loc_peaks) res->loc_peaks[k] = loc_peak[k];
        if (res->loc_volumes) res->loc_volumes[k] = loc_volume[k];
      }
      std::snprintf(field, sizeof field, "%9.6lf %13.3lf", loc_peak[k], loc_volume[k]);
      row += field;
      put(k, loc_peak[k], loc_volume[k]);
    }
  }
  row += "\n";
  if (rec->optimize_file.is_open()) {
    std::fputs(row.c_str(), rec->optimize_file.stream);
    std::fflush(rec->optimize_file.stream);
  }
}
