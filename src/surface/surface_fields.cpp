// Teardown of the overland arrays of the model record (depths, face flows,
// roughness, retention, dikes, boundaries, overland lakes, routing work arrays).
#include "surface/surface_fields.h"

#include "base/base.h"

surface_fields::~surface_fields() {
  double* reals[] = {ov_qx,           ov_qy,           ov_vol_x,         ov_vol_y,
                     ov_depth_change, ov_depth_pred,   ov_q_pred,        ov_roughness,
                     ov_roughness_map, retention_depth, flood_depth_max, ade_start_depth,
                     ade_ref_depth,   ade_lake_acc,    ade_olake_acc,
                     intercept_capacity, intercept_coeff, intercept_storage};
  for (double*& p : reals) double1d_free(p);
  double* infiltration[] = {inf_depth_total, upper_theta,    redist_depth,  ga_moisture_deficit,
                            ml_wf_depth,     infil_vol_cell, exfil_vol_cell, soil_exfil_vol};
  for (double*& p : infiltration) double1d_free(p);
  free_arrays({&surface_soil_moisture, &ksat, &phi, &pore_index, &thr, &field_cap, &thi,
               &infil_depth, &infil_depth_prev, &ov_depth, &ov_depth_old, &fav, &infil_since_et,
               &wetland_records, &redist_theta, &wilting_point, &ov_depth_aux, &slope_x,
               &slope_y});
  free_arrays({&rightcon, &belowcon, &leftcon, &abovecon, &soiltype, &low_spot_flow_cell,
               &wetland_mask, &iter_pond_1, &iter_n, &no_wat_prof, &iter_i_less_k});
  int* ints[] = {dike_mask, boundary_type, oland_lake_mask, oland_lake_new};
  for (int*& p : ints) int1d_free(p);
  delete[] olake_records;  // made with new[] by the overland lake set-up
  olake_records = nullptr;
}
