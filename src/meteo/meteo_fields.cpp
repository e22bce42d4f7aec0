// Teardown of the precipitation and snow arrays of the model record; runs
// when the record of a project run is destroyed.
#include "meteo/meteo_fields.h"

#include "base/base.h"

meteo_fields::~meteo_fields() {
  free_arrays({&swe, &swe_times_ten, &scf, &mf_max, &mf_min, &fr_use, &tipm, &nmf, &fua,
               &plwhc});
  free_arrays({&sn_stat, &Melt_Vol});
  double3d_free(wave);
  free_arrays({&cfgi, &snow_ati, &heat_deficit, &hour_precip, &precip_acc, &precip_acc_hours,
               &acc_hours, &precip_cum, &snow_liquid, &snow_ice});
  for (double*& p : precip_hist) double1d_free(p);
  int1d_free(St_Event);
  free_arrays({&rain_rate, &net_rain_rate, &albedo, &vheight, &tcoeff, &canopy, &ground_temp});
}
