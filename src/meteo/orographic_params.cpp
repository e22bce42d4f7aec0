// Station elevation and temperature lapse rate of a run whose air
// temperature varies over the cells with their elevation.
#include "meteo/meteo.h"
#include "run/model_record.h"

void set_orographic_hmet_params(model_record* rec) {
  if (!rec->orogvar_hmet) return;
  const project_options& po = rec->project_options;
  rec->hmet_station_elevation = rec->hmet_elev_gage_flag ? po.hmet_elev_gage : 0.0;
  rec->hmet_temperature_lapse = rec->hmet_lapse_rate_flag ? po.hmet_lapse_rate : 5.0;
  // The gage-derived rate of a run with a second temperature gage replaces it.
  if (!rec->hmet_lapse_rate_flag && !rec->hmet_orog_gages_flag)
    echo_message(
        "Warning: OROGVAR_HMET without HMET_LAPSE_RATE: the air temperature changes by\n"
        "+5.0 deg C per 1000 m of elevation above the station (higher cells warmer).\n"
        "Give HMET_LAPSE_RATE with its sign (for example -6.5) for cooling with height.\n");
}
