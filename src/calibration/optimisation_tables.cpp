// The optimisation tables of the output locations: the per-location peaks and
// volumes that the event start clears for a calibration run. A row of the
// event-start table of run control.
#include "calibration/calibration.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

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
