// Initial storages of a run: the infiltration state of every cell, the depth
// of each soil column and the water of its two zones, the long-term snow
// state, the initial soil, groundwater and overland-lake volumes, and the
// initial overland water. Two set-up steps of the run driver.
#include <cstdio>

#include "run/model_record.h"
#include "run/run.h"
#include "base/base.h"
#include "channel/channel.h"
#include "surface/surface.h"

namespace {

bool any_infiltration(const model_record* rec) {
  return rec->inf_richards || rec->inf_redist || rec->inf_layered_soil || rec->green_ampt;
}

// Layered soil state of cell i and the water of its two zones, cm (step 2.4).
void soil_column(model_record* rec, int i) {
  if (rec->yes_exfil) rec->yes_exfil[i] = 0;
  if (rec->layer1_outflow) rec->layer1_outflow[i] = 0.0;
  const double t1 = soil_thickness(rec, i, 1);
  const double t2 = soil_thickness(rec, i, 2);
  double& depth = rec->soil_column_depth[i];
  depth = rec->inf_redist ? rec->soil_moist_depth : t1 + t2;
  if (rec->water_table_flag && rec->cell_elevation && rec->water_table_elev) {
    if (rec->water_table_exchange) rec->water_table_exchange[i] = 0.0;
    if (rec->cell_elevation[i] <= rec->water_table_elev[i]) {
      // water table at or above the surface: the column is saturated
      if (rec->inf_redist) {
        if (rec->thi && rec->phi) rec->thi[i] = rec->phi[i];
      } else if (rec->THETA_ML) {
        for (int l = 1; l <= 3; ++l) rec->THETA_ML[i][l] = soil_porosity(rec, i, l);
      }
      depth = 0.0;
      if (!chan_lake_cell(rec, i)) {
        if (rec->yes_exfil) rec->yes_exfil[i] = 1;
        rec->exfiltration_flag = 1;
      }
    } else {
      if (rec->inf_layered_soil) rec->soil_moist_depth = t1 + t2;
      const double d = rec->cell_elevation[i] - rec->water_table_elev[i];
      if (rec->soil_moist_depth / 100.0 > d) depth = 100.0 * d;
    }
    if (rec->gw_simulation && rec->unsat_drainable_porosity && rec->aquifer_porosity)
      rec->unsat_drainable_porosity[i] = rec->single_unsat_sat * rec->aquifer_porosity[i];
  }
  const double D = depth;
  double w1 = 0.0, w2 = 0.0, column = 0.0;
  if (rec->inf_redist) {
    const double thi = rec->thi ? rec->thi[i] : 0.0;
    column = thi * D;
    if (rec->top_layer_depth < D) {
      w1 = rec->top_layer_depth * thi;
      w2 = (D - rec->top_layer_depth) * thi;
    } else {
      w1 = D * thi;
      w2 = 0.0;
    }
  } else {
    const double th1 = rec->THETA_ML ? rec->THETA_ML[i][1] : 0.0;
    const double th2 = rec->THETA_ML ? rec->THETA_ML[i][2] : 0.0;
    if (t1 >= D) {
      w1 = D * th1;
      w2 = 0.0;
    } else {
      w1 = t1 * th1;
      w2 = t1 + t2 > D ? th2 * (D - t1) : t2 * th2;
    }
    column = w1 + w2;
  }
  if (rec->layer1_water) rec->layer1_water[i] = w1;
  if (rec->layer2_water) rec->layer2_water[i] = w2;
  if (rec->column_water) rec->column_water[i] = column;
}

// Long-term runs: the snow state of cell i starts afresh (step 2.6).
void reset_snow(model_record* rec, int i) {
  rec->melt_vol_slots = 1000;
  if (rec->Melt_Vol)
    for (int s = 0; s <= 1000; ++s) rec->Melt_Vol[i][s] = 0.0;
  rec->snow_step_seconds = 3600;
  rec->flow_exponent = 3.0;
  rec->effective_porosity = 0.67;
  if (rec->sn_stat) {
    for (int s = 1; s <= 20; ++s) rec->sn_stat[i][s] = 0.0;
    rec->sn_stat[i][10] = rec->effective_porosity;
    rec->sn_stat[i][16] = rec->flow_exponent;
  }
  if (rec->wave)
    for (int k = 1; k <= 51; ++k)
      for (int s = 1; s <= 5; ++s) rec->wave[i][k][s] = 0.0;
  if (rec->project_options.init_swe_depth <= 0) {
    if (rec->swe) rec->swe[i] = 0.0;
    if (rec->swe_times_ten) rec->swe_times_ten[i] = 0.0;
  }
  if (rec->cfgi) rec->cfgi[i] = 0.0;
}

// Infiltration state of cell i at the start of the run (step 2).
void reset_cell(model_record* rec, int i, double g2, double& column_sum) {
  if (rec->gw_simulation && rec->gw_cell_exchange) rec->gw_cell_exchange[i] = 0.0;
  if (!any_infiltration(rec)) return;
  double* per_cell[] = {rec->fav, rec->infil_depth, rec->infil_depth_prev, rec->recharge,
                        rec->recharge_cum, rec->layer2_outflow};
  for (double* p : per_cell)
    if (p) p[i] = 0.0;
  if (rec->inf_richards == 1) {
    if (rec->bound_type) rec->bound_type[i] = 1;
    if (rec->net_soil_infil) rec->net_soil_infil[i] = 0.0;
  }
  if (rec->inf_redist == 1) {
    if (rec->iter_pond_1) rec->iter_pond_1[i] = 0;
    if (rec->iter_n) rec->iter_n[i] = 0;
    if (rec->no_wat_prof) rec->no_wat_prof[i] = 0;
    if (rec->iter_i_less_k) rec->iter_i_less_k[i] = 0;
    if (rec->thi) {
      if (rec->redist_theta) rec->redist_theta[i] = rec->thi[i];
      if (rec->upper_theta) rec->upper_theta[i] = rec->thi[i];
    }
    if (rec->redist_depth) rec->redist_depth[i] = 0.0;
  }
  if (rec->infil_layers_flag && rec->soil_column_depth) {
    soil_column(rec, i);
    if (rec->column_water) column_sum += g2 * rec->column_water[i] / 100.0;
  }
  if (rec->inf_layered_soil == 1 && rec->ml_wf_depth) rec->ml_wf_depth[i] = 0.0;
  if (rec->long_term) reset_snow(rec, i);
}

}  // namespace

void init_soil_and_lake_storage(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  if (rec->green_ampt || rec->inf_redist) {
    if (rec->top_layer_depth < 1e-16) rec->top_layer_depth = rec->soil_moist_depth;
    if (rec->soil_contam_depth < 1e-16) rec->soil_contam_depth = rec->top_layer_depth;
  }
  double column_sum = 0.0;
  for (int i = 1; i <= n; ++i) reset_cell(rec, i, g2, column_sum);

  rec->vol_column_water_init = column_sum;
  rec->gw_storage_total = 0.0;
  rec->richards_water_total = 0.0;
  rec->subsurface_water_total = 0.0;
  rec->gw_vol_start = 0.0;

  double unsat_sum = 0.0;  // m3
  for (int i = 1; i <= n; ++i) {
    const bool wt = rec->cell_elevation && rec->water_table_elev;
    if (rec->gw_simulation && wt && rec->aquifer_bottom_elev && rec->aquifer_porosity) {
      const double saturated = rec->water_table_elev[i] - rec->aquifer_bottom_elev[i];
      rec->gw_vol_start += g2 * saturated * rec->aquifer_porosity[i];
      rec->gw_storage_total += saturated * 100.0 * rec->aquifer_porosity[i];
    }
    const int lake = rec->oland_lake_mask ? rec->oland_lake_mask[i] : 0;
    if (rec->overland_lake_map_flag && lake > 0 && rec->cell_elevation) {
      const double surface = rec->olake_records && lake <= rec->num_olakes ? rec->olake_records[lake].wse_init : 0.0;
      const double d = surface - rec->cell_elevation[i];
      if (d < 0.0) {
        std::printf("\nWARNING: initial water surface elevation in lake %d is %f which is\n", lake, surface);
        std::printf("less than the land surface elevation in grid cell %d, %f.\n", i, rec->cell_elevation[i]);
        std::printf("You should either raise your initial lake elevation or lower that grid\n");
        std::printf("cell elevation.  Program stopped.\n");
        status.code = 4000;
        report_status(status);
        return;
      }
      rec->vol_olakes_init += g2 * d;
    }
    if (rec->infil_layers_flag) {
      double held = rec->column_water ? rec->column_water[i] / 100.0 : 0.0;
      if (rec->gw_simulation && wt && rec->soil_column_depth && rec->unsat_drainable_porosity) {
        const double d = rec->cell_elevation[i] - rec->water_table_elev[i];
        if (rec->soil_column_depth[i] / 100.0 <= d)
          held += (d - rec->soil_column_depth[i] / 100.0) * rec->unsat_drainable_porosity[i];
      }
      unsat_sum += g2 * held;
      rec->richards_water_total += 100.0 * held;
    }
    if (rec->inf_richards == 1 && rec->numcells && rec->DZ && rec->THETA) {
      for (int k = 1; k <= rec->numcells[i] - 1; ++k) {
        rec->vol_soil_init += g2 * rec->DZ[i][k] * rec->THETA[i][k] / 100.0;
        rec->richards_water_total += rec->DZ[i][k] * rec->THETA[i][k];
      }
    }
  }
  if (rec->infil_layers_flag) rec->vol_soil_init = unsat_sum;
  rec->subsurface_water_total = rec->gw_storage_total + rec->richards_water_total;
}

void init_overland_volume(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g = rec->gridsize;
  double v = 0.0;
  for (int i = 1; i <= n && rec->ov_depth; ++i) {
    if (rec->overland_lake_map_flag) {
      if (rec->oland_lake_mask && rec->oland_lake_mask[i] != 0) continue;
    } else if (rec->chan_lake_flag) {
      if (rec->lake_mask && rec->lake_mask[i] != 0) continue;
    }
    v += g * (g * rec->ov_depth[i]);
  }
  rec->vol_surface_init = v;
}
