// Allocates the per-cell state arrays (elements 0..n, zero-filled) that the
// chosen processes need: overland flow, infiltration and soil water,
// groundwater, snow and weather; and reads the overland output locations.
// Called by the input set-up sequence after the elevations are read.
#include <cstdio>
#include <string>

#include "input/input.h"
#include "base/base.h"
#include "run/model_record.h"

namespace {

// Freed first, so that a second set-up of the same record does not leak.
void real_cells(owning_array<double>& p, int n) { p.alloc(n); }
void int_cells(owning_array<int>& p, int n, const char* name) { p.alloc(n, name); }

// Reads an output-location list: a count m, then m pairs of row and column,
// into rows[1..m] and cols[1..m] (allocated 0..m+1). Rows and columns must lie
// in the grid: the output steps look them up in the mask.
void read_locations(model_record* rec, file_handle& f, const char* what, owning_array<int>& rows,
                    owning_array<int>& cols, int& count, const char* row_name,
                    const char* col_name) {
  count = 0;
  if (f.stream == nullptr) {
    std::printf("Error: the %s location file is not open\n", what);
    status.code = 4000;
    report_status(status);
    return;
  }
  const std::string name = f.name;
  int m = 0;
  if (std::fscanf(f.stream, "%d", &m) != 1 || m < 0) {
    std::printf("Error: the %s location file %s does not begin with a location count\n", what,
                name.c_str());
    status.code = 4000;
    report_status(status);
    return;
  }
  int_cells(rows, m + 1, row_name);
  int_cells(cols, m + 1, col_name);
  for (int k = 1; k <= m; ++k) {
    int r = 0, c = 0;
    if (std::fscanf(f.stream, "%d %d", &r, &c) != 2) {
      std::printf("Error: the %s location file %s ends before location %d of %d\n", what,
                  name.c_str(), k, m);
      status.code = 4000;
      report_status(status);
      return;
    }
    if (r < 1 || r > rec->rows || c < 1 || c > rec->cols) {
      std::printf("Error: location %d (row %d, column %d) of the %s location file %s lies "
                  "outside the grid of %d rows and %d columns\n",
                  k, r, c, what, name.c_str(), rec->rows, rec->cols);
      status.code = 4000;
      report_status(status);
      return;
    }
    rows[k] = r;
    cols[k] = c;
  }
  count = m;
}

}  // namespace

void alloc_cell_arrays(model_record* rec) {
  const int n = rec->num_active_cells;

  // Overland flow, neighbours, retention and roughness: every run.
  for (owning_array<double>* p : {&rec->ov_depth, &rec->ov_depth_old, &rec->rain_rate, &rec->ov_depth_aux,
                     &rec->slope_x, &rec->slope_y})
    real_cells(*p, n);
  // Face flows and work arrays of the overland routing.
  for (owning_array<double>* p : {&rec->ov_qx, &rec->ov_qy, &rec->ov_vol_x, &rec->ov_vol_y,
                     &rec->ov_depth_change, &rec->ov_depth_pred, &rec->ov_q_pred})
    real_cells(*p, n);
  int_cells(rec->belowcon, n, "belowcon");
  int_cells(rec->rightcon, n, "rightcon");
  int_cells(rec->abovecon, n, "abovecon");
  int_cells(rec->leftcon, n, "leftcon");
  int_cells(rec->yes_exfil, n, "yes_exfil");
  // Retention depth and roughness (the map value and the value routing uses),
  // filled by the retention and roughness readers.
  real_cells(rec->retention_depth, n);
  real_cells(rec->ov_roughness_map, n);
  real_cells(rec->ov_roughness, n);

  if (rec->flood_grid_flag) real_cells(rec->flood_depth_max, n);

  // Soil hydraulic maps, each when its card is given.
  if (rec->conductivity_flag) real_cells(rec->ksat, n);
  if (rec->capillary_flag) real_cells(rec->cap_head, n);
  if (rec->porosity_flag) real_cells(rec->phi, n);
  if (rec->pore_index_flag) real_cells(rec->pore_index, n);
  if (rec->residual_sat_flag) real_cells(rec->thr, n);
  if (rec->area_reduction_flag) real_cells(rec->area_reduction, n);

  // Infiltration and soil water.
  const bool layered = rec->inf_layered_soil != 0;
  const bool richards = rec->inf_richards != 0;
  const bool redist = rec->inf_redist != 0;
  if (rec->green_ampt || redist || layered || richards) {
    for (owning_array<double>* p : {&rec->thi, &rec->infil_depth, &rec->infil_depth_prev, &rec->fav,
                       &rec->surface_soil_moisture, &rec->recharge, &rec->recharge_cum,
                       &rec->layer2_outflow})
      real_cells(*p, n);
    if (redist) {
      real_cells(rec->redist_theta, n);
      real_cells(rec->field_cap, n);
      real_cells(rec->wilting_point, n);
      int_cells(rec->iter_pond_1, n, "iter_pond_1");
      int_cells(rec->iter_n, n, "iter_n");
      int_cells(rec->no_wat_prof, n, "no_wat_prof");
      int_cells(rec->iter_i_less_k, n, "iter_i_less_k");
    }
    if (redist || layered) {
      for (owning_array<double>* p : {&rec->layer1_outflow, &rec->soil_column_depth, &rec->column_water,
                         &rec->layer1_water, &rec->layer2_water, &rec->infil_since_et})
        real_cells(*p, n);
      if (rec->gw_simulation) real_cells(rec->unsat_drainable_porosity, n);
    }
    if (layered || richards) int_cells(rec->soiltype, n, "soiltype");
    if (layered) {
      rec->THETA_ML.alloc(n, 4, "THETA_ML");
    }
    if (richards) {
      const int richards_size = 151;  // soil-type slots of the Richards node counts
      int_cells(rec->num1, richards_size, "num1");
      int_cells(rec->num2, richards_size, "num2");
      int_cells(rec->num3, richards_size, "num3");
      int_cells(rec->numcells, n, "numcells");
      int_cells(rec->numtot, n, "numtot");
      int_cells(rec->bound_type, n, "bound_type");
      if (rec->bound_type != nullptr)
        for (int k = 1; k <= n; ++k) rec->bound_type[k] = 1;
      real_cells(rec->water_table_elev, n);
      real_cells(rec->aquifer_bottom_elev, n);
    }
  }

  // Groundwater boundaries and heads.
  if (rec->water_table_flag || rec->stream_loss || rec->chan_con_trans ||
      rec->chan_sediment_flag) {
    int_cells(rec->gwbound, n, "gwbound");
    if (!richards) real_cells(rec->water_table_elev, n);
  }
  if (rec->gw_simulation) {
    real_cells(rec->aquifer_porosity, n);
    if (!richards) real_cells(rec->aquifer_bottom_elev, n);
  }

  // Long-term runs: weather, evapotranspiration and snow.
  if (rec->long_term) {
    real_cells(rec->albedo, n);
    real_cells(rec->ground_temp, n);
    real_cells(rec->swe, n);
    real_cells(rec->swe_times_ten, n);
    rec->Melt_Vol.alloc(n, rec->melt_vol_slots + 2, "Melt_Vol");
    rec->sn_stat.alloc(n, 22, "sn_stat");
    // Cell first: every cell holds 51 fronts of 5 values (indices 1..51, 1..5).
    rec->wave.alloc(n, 51, 5, "wave");
    real_cells(rec->scf, n);
    if (rec->scf != nullptr)
      for (int k = 1; k <= n; ++k) rec->scf[k] = 1.0;
    real_cells(rec->cfgi, n);
    real_cells(rec->pond_evap, n);
    real_cells(rec->pet_rate, n);
    real_cells(rec->et_demand, n);
    if (rec->et_calc_penman) {
      real_cells(rec->vheight, n);
      real_cells(rec->tcoeff, n);
      real_cells(rec->canopy, n);
    }
    real_cells(rec->snow_ati, n);
    real_cells(rec->heat_deficit, n);
    real_cells(rec->hour_precip, n);
    for (owning_array<double>& p : rec->precip_hist) real_cells(p, n);
    int_cells(rec->St_Event, n, "St_Event");
    for (owning_array<double>* p : {&rec->precip_acc, &rec->precip_acc_hours, &rec->acc_hours,
                       &rec->precip_cum, &rec->snow_liquid, &rec->snow_ice})
      real_cells(*p, n);
  }

  if (rec->interception_coeff_flag) {
    real_cells(rec->intercept_capacity, n);
    real_cells(rec->intercept_coeff, n);
    real_cells(rec->intercept_storage, n);
    real_cells(rec->net_rain_rate, n);
  }
  if (rec->overland_lake_map_flag) {
    int_cells(rec->oland_lake_mask, n, "oland_lake_mask");
    int_cells(rec->oland_lake_new, n, "oland_lake_new");
  }

  // Overland output locations.
  if (rec->overland_depths_flag)
    read_locations(rec, rec->ov_depth_loc_file, "overland depth", rec->overland_depth_row,
                   rec->overland_depth_col, rec->overland_depth_count, "overland_depth_row",
                   "overland_depth_col");
  if (status.fatal) return;
  if (rec->overland_wse_flag)
    read_locations(rec, rec->ov_wse_loc_file, "overland water surface", rec->overland_wse_row,
                   rec->overland_wse_col, rec->overland_wse_count, "overland_wse_row",
                   "overland_wse_col");
}
