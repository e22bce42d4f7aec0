// Teardown of the per-cell arrays of the run scalars and clock block of the
// model record (neighbour cells, soil, overland, rain and weather arrays);
// runs when the record of a project run is destroyed.
#include "run/run_fields.h"

#include "base/base.h"

run_fields::~run_fields() {
  free_arrays({&rightcon, &belowcon, &leftcon, &abovecon, &soiltype, &low_spot_flow_cell,
               &wetland_mask, &iter_pond_1, &iter_n, &no_wat_prof, &iter_i_less_k});
  free_arrays({&optim_peak, &optim_volume, &surface_soil_moisture, &ksat, &phi, &pore_index,
               &thr, &field_cap, &thi, &infil_depth, &infil_depth_prev, &ov_depth,
               &ov_depth_old, &fav, &infil_since_et, &rain_rate, &net_rain_rate,
               &wetland_records, &redist_theta, &albedo, &vheight, &tcoeff, &canopy,
               &wilting_point, &column_water, &layer1_water, &layer2_water, &ground_temp,
               &soil_column_depth, &ov_depth_aux, &slope_x, &slope_y});
  free_arrays({&ov_sed_vol_eroded, &ov_sed_vol_deposited, &superlink_tile_flow});
}
