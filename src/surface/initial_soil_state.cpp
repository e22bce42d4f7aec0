// The infiltration state of every cell at the start of a run: the per-cell
// infiltration arrays of the chosen method, the depth of each soil column
// against the water table and the water of its two zones, and the long-term
// snow state. Called by the initial storages of run control.
#include "channel/channel.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "surface/surface.h"

namespace {

bool any_infiltration(const model_record* rec) {
  return rec->inf_richards || rec->inf_redist || rec->inf_layered_soil || rec->green_ampt;
}

// Layered soil state of cell i and the water of its two zones, cm.
void soil_column(model_record* rec, int i) {
  if (rec->yes_exfil) rec->yes_exfil[i] = 0;
  if (rec->layer1_outflow) rec->layer1_outflow[i] = 0.0;
  const double t1 = soil_thickness(rec, i, 1);
  const double t2 = soil_thickness(rec, i, 2);
  double& depth = rec->soil_column_depth[i];
  depth = rec->inf_redist ? rec->soil_moist_depth : t1 + t2;
  if (rec->water_table_flag && rec->cell_elevation && rec->water_table_elev) {
    if (rec->gw_unsat_exchange) rec->gw_unsat_exchange[i] = 0.0;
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

// Infiltration state of cell i at the start of the run.
void reset_cell(model_record* rec, int i, double g2, double& column_sum) {
  if (rec->gw_simulation && rec->gw_unsat_exchange) rec->gw_unsat_exchange[i] = 0.0;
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
  if (rec->long_term) reset_cell_snow(rec, i);
}

}  // namespace

void init_soil_state(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  if (rec->green_ampt || rec->inf_redist) {
    if (rec->top_layer_depth < 1e-16) rec->top_layer_depth = rec->soil_moist_depth;
    if (rec->soil_contam_depth < 1e-16) rec->soil_contam_depth = rec->top_layer_depth;
  }
  double column_sum = 0.0;
  for (int i = 1; i <= n; ++i) reset_cell(rec, i, g2, column_sum);

  rec->vol_column_water_init = column_sum;
}
