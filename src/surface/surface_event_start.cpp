// The surface parts of the event start: the soil water of long-term Richards
// runs over the dry interval before the event, the overland water, wetland
// and infiltration state of each cell, the event's initial surface water and
// the soil water of the redistribution and layered-soil schemes. Rows of the
// event-start table of run control.
#include <cmath>
#include <cstdio>

#include "run/model_record.h"
#include "surface/surface.h"

namespace {

// Recharge below the soil column of cell i that no groundwater model takes up
// goes to the unsaturated downward volume and restarts at zero.
void take_leftover_recharge(model_record* rec, int i, double g2) {
  if (!rec->gw_simulation && rec->recharge) {
    rec->vol_unsat_downward += rec->recharge[i] / 100.0 * g2;
    rec->recharge[i] = 0.0;
  }
}

// Ponded-water evaporation of cell i goes to the direct evaporation volume
// and restarts at zero.
void take_leftover_pond_evap(model_record* rec, int i, double g2) {
  if (rec->pond_evap) {
    rec->vol_direct_evap += rec->pond_evap[i] / 100.0 * g2;
    rec->pond_evap[i] = 0.0;
  }
}

// Long-term Richards runs: the soil water is redistributed over the dry
// interval since the last infiltration step.
void redistribute_dry_interval(model_record* rec, int n, double g2) {
  const double dt = (rec->julian_time - rec->infil_last_time) * 86400.0;
  rec->richards_evap_depth = richards_infiltration(rec, dt, rec->long_term);
  rec->vol_evaporation += rec->gridsize * rec->richards_evap_depth * rec->gridsize;
  if (rec->summary_file.is_open())
    std::fprintf(rec->summary_file.stream, "Total evaporation at beginning of event %lf \n",
                 rec->vol_evaporation);
  rec->vol_total_evap_evt = 0.0;
  if (rec->infil_depth && rec->infil_depth_prev)
    for (int i = 1; i <= n; ++i) rec->vol_infiltration += (rec->infil_depth[i] - rec->infil_depth_prev[i]) * g2;
  const double t = rec->julian_time + rec->timestep_days;
  if (t < rec->infil_next_time) {
    rec->infil_last_time = rec->julian_time;
    rec->infil_next_time = t;
    if (rec->ov_con_trans) rec->ov_contam_infil_next_time = t;
  }
}

// Wetland cell i: its wetland number, 0 outside every wetland (or for a
// number without a record). A wetland cell under an overland lake is part
// of the lake: the lake holds its water, and neither its depth nor its
// bottom is reset.
int wetland_of(const model_record* rec, int i) {
  if (!rec->wetlands_flag || !rec->wetland_mask || !rec->wetland_records) return 0;
  if (rec->overland_lake_map_flag && rec->oland_lake_new && rec->oland_lake_new[i] != 0) return 0;
  const int k = rec->wetland_mask[i];
  return (k >= 1 && k <= rec->num_wetlands) ? k : 0;
}

// Overland water and infiltration state of each cell at the event start.
// The change of surface water that the wetland reset makes is booked in
// vol_wetland_reset_evt and vol_wetland_reset, so that no balance sees water
// appear or vanish.
void start_cells(model_record* rec, int n, double g2) {
  const bool first_event = rec->event_starts == 1;
  const bool init_maps = rec->project_options.ov_init_depth_flag ||
                         rec->project_options.init_elev_head_flag ||
                         rec->project_options.initial_depth_flag;
  const bool reset_surface =
      !(rec->inf_richards || rec->gw_simulation || rec->ov_point_source_flag || rec->inf_redist);
  // Schemes that carry the surface water from event to event still start the
  // run with every wetland at its initial depth.
  const bool reset_wetlands = reset_surface || first_event;
  // Wetland bottoms drop once per run: every later event finds them lowered.
  const bool lower_wetlands = reset_wetlands && !rec->wetland_lowered;
  bool lowered = false;
  double added = 0.0;  // m of depth summed over the cells
  for (int i = 1; i <= n; ++i) {
    if (reset_surface && rec->ov_depth_aux && (init_maps || !rec->wetlands_flag))
      rec->ov_depth_aux[i] = 0.0;
    if (reset_wetlands && rec->wetlands_flag && rec->ov_depth) {
      const int w = wetland_of(rec, i);
      const double before = rec->ov_depth[i];
      if (w != 0) {
        const double* r = rec->wetland_records + static_cast<long>(w) * wetland_record_size;
        rec->ov_depth[i] = r[wet_init_depth];
        if (lower_wetlands && rec->cell_elevation) {
          rec->cell_elevation[i] -= r[wet_bottom_drop];
          lowered = true;
        }
      } else if (reset_surface && !init_maps) {
        rec->ov_depth[i] = 0.0;
      }
      added += rec->ov_depth[i] - before;
    }
    if (rec->green_ampt == 1) {
      if (rec->infil_depth) rec->infil_depth[i] = 0.0;
      if (rec->infil_depth_prev) rec->infil_depth_prev[i] = 0.0;
    }
    if (rec->inf_layered_soil == 1) {
      if (rec->ml_wf_depth) rec->ml_wf_depth[i] = 0.0;
      if (rec->fav) rec->fav[i] = 0.0;
      if (rec->infil_depth) rec->infil_depth[i] = 0.0;
      if (rec->infil_depth_prev) rec->infil_depth_prev[i] = 0.0;
    }
    if (rec->inf_richards == 1) {
      rec->vol_gw_to_unsat_evt = 0.0;
      if (rec->fav) rec->fav[i] = 0.0;
      if (rec->infil_depth) rec->infil_depth[i] = 0.0;
      if (rec->infil_depth_prev) rec->infil_depth_prev[i] = 0.0;
      if (rec->long_term && rec->pond_evap) {
        rec->vol_direct_evap += rec->pond_evap[i] / 100.0 * g2;
        rec->pond_evap[i] = 0.0;
      }
      if (rec->net_soil_infil) rec->net_soil_infil[i] = 0.0;
      if (rec->bound_type) rec->bound_type[i] = 1;
      const int nodes = rec->numcells ? rec->numcells[i] : 0;
      for (int k = 1; k <= nodes - 1 && rec->THETA && rec->DZ; ++k) {
        rec->vol_soil_init_evt += rec->THETA[i][k] * rec->DZ[i][k] / 100.0 * g2;
        rec->cells_at_event_start += 1;
      }
      if (rec->long_term && rec->soil_moist_depth > 0.0)
        rec->event_init_saturation += richards_top_saturation(rec, i);
      const double limit = rec->infil_interval_seconds / 3600.0;
      if (rec->richards_dt && rec->richards_dt[i] > limit) rec->richards_dt[i] = limit;
      take_leftover_recharge(rec, i, g2);
    }
    if (rec->interception_coeff_flag == 1 && rec->intercept_storage) rec->intercept_storage[i] = 0.0;
  }
  if (lowered) rec->wetland_lowered = 1;
  rec->vol_wetland_reset_evt = added * g2;
  rec->vol_wetland_reset += rec->vol_wetland_reset_evt;
}

// Initial overland water of the event: whatever stands on the cells when the
// event starts, with every infiltration scheme, so that water a long-term
// run's previous event left on the ground enters this event's balance. The
// option sets whose runs start events on standing water also count the event
// as running from its start.
void initial_surface_water(model_record* rec, int n, double g2) {
  const bool starts_wet = rec->inf_richards || rec->gw_simulation || rec->infil_layers_flag ||
                          rec->overland_lake_map_flag || rec->wetlands_flag ||
                          rec->project_options.ov_init_depth_flag ||
                          rec->project_options.init_elev_head_flag ||
                          rec->project_options.initial_depth_flag;
  // A lake counts over the cells it covers now: a lake that spread in an
  // earlier event holds water beyond its map extent, which the event finish
  // counts with it.
  const int* lakes = rec->oland_lake_new ? rec->oland_lake_new.data() : rec->oland_lake_mask.data();
  double v = 0.0;
  for (int i = 1; i <= n && rec->ov_depth; ++i) {
    const int lake = lakes ? lakes[i] : 0;
    if (lake != 0 && rec->cell_elevation)
      v += g2 * (olake_surface(rec, lake) - rec->cell_elevation[i]);
    else
      v += g2 * rec->ov_depth[i];
  }
  rec->vol_surface_init_evt = v;
  // Standing water makes the event's running rain sum positive from the
  // start; the rain itself has not begun until some reaches the ground.
  if (starts_wet && v > 1e-6) rec->rain_rate_sum = v;
}

// Soil water of the redistribution scheme at the event start.
void start_redistribution(model_record* rec, int n, double g2) {
  rec->inf_redist_init = 1;
  rec->event_init_saturation = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (rec->iter_pond_1) rec->iter_pond_1[i] = 0;
    if (rec->iter_n) rec->iter_n[i] = 0;
    if (rec->no_wat_prof) rec->no_wat_prof[i] = 0;
    if (rec->iter_i_less_k) rec->iter_i_less_k[i] = 0;
    if (rec->redist_depth) rec->redist_depth[i] = 0.0;
    if (rec->infil_depth) rec->infil_depth[i] = 0.0;
    if (rec->infil_depth_prev) rec->infil_depth_prev[i] = 0.0;
    if (!rec->thi || !rec->phi || !rec->thr) continue;
    if (rec->long_term) {
      const double d = rec->soil_column_depth ? rec->soil_column_depth[i] : 0.0;
      const double w1 = rec->layer1_water ? rec->layer1_water[i] : 0.0;
      double& thi = rec->thi[i];
      if (d <= 1e-16)
        thi = rec->phi[i];
      else if (rec->top_layer_depth <= d)
        thi = w1 / rec->top_layer_depth;
      else
        thi = w1 / d;
      const double thr = rec->thr[i];
      const double phi = rec->phi[i];
      if (thi < thr || thi > phi) {
        std::printf("cell: %d  thi: %lf  thr: %lf   phi: %lf\n", i, thi, thr, phi);
        if (thi < thr) {
          std::printf(
              "Problem initializing inf_redist in main loop, thi<thr at grid cell %d, increasing it to %lf\n",
              i, thr + 0.01);
          thi = thr + 0.01;
        }
        if (thi > phi) {
          std::printf(
              "Problem initializing inf_redist in main loop, thi>phi at grid cell %d, decreasing it to %lf\n",
              i, phi - 0.01);
          thi = phi - 0.01;
        }
      }
      rec->event_init_saturation += thi / phi;
      if (std::isnan(rec->event_init_saturation) && rec->toolbox_mode != 1)
        std::printf("bad initial value of soil moisture cell %d\n", i);
      take_leftover_recharge(rec, i, g2);
      take_leftover_pond_evap(rec, i, g2);
    }
    if (rec->redist_theta) rec->redist_theta[i] = rec->thi[i];
    if (rec->upper_theta) rec->upper_theta[i] = rec->thi[i];
  }
  if (n > 0) rec->event_init_saturation /= n;
}

// Layer water contents of the layered soil at the event start.
void start_layered_soil(model_record* rec, int n, double g2) {
  rec->event_init_saturation = 0.0;
  for (int i = 1; i <= n; ++i) {
    double max[4], min[4], th[4];
    for (int l = 1; l <= 3; ++l) {
      max[l] = soil_porosity(rec, i, l);
      min[l] = soil_residual(rec, i, l);
    }
    const double t1 = soil_thickness(rec, i, 1);
    const double t2 = soil_thickness(rec, i, 2);
    const double d = rec->soil_column_depth ? rec->soil_column_depth[i] : 0.0;
    const double w1 = rec->layer1_water ? rec->layer1_water[i] : 0.0;
    const double w2 = rec->layer2_water ? rec->layer2_water[i] : 0.0;
    if (d <= 1e-16) {
      th[1] = max[1], th[2] = max[2], th[3] = max[3];
    } else if (d <= t1) {
      th[1] = w1 / d, th[2] = max[2], th[3] = max[3];
    } else if (d <= t1 + t2) {
      th[1] = w1 / t1, th[2] = w2 / (d - t1), th[3] = max[3];
    } else {
      th[1] = w1 / t1, th[2] = w2 / t2, th[3] = th[2];
    }
    for (int l = 1; l <= 3; ++l) {
      if (th[l] < min[l]) th[l] = min[l];
      if (th[l] > max[l]) th[l] = max[l];
      if (rec->THETA_ML) rec->THETA_ML[i][l] = th[l];
    }
    rec->event_init_saturation += th[1] / max[1];
    if (std::isnan(rec->event_init_saturation))
      std::printf("bad initial value of soil moisture cell %d\n", i);
    take_leftover_recharge(rec, i, g2);
    take_leftover_pond_evap(rec, i, g2);
  }
  if (n > 0) rec->event_init_saturation /= n;
}

}  // namespace

void close_richards_dry_interval(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  redistribute_dry_interval(rec, n, g2);
}

void reset_richards_event_accounts(model_record* rec) {
  rec->event_init_saturation = 0.0;
  rec->vol_soil_init_evt = 0.0;
  rec->cells_at_event_start = 0;
}

void start_surface_cells(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  start_cells(rec, n, g2);
  if (rec->inf_richards && rec->long_term && n > 0) rec->event_init_saturation /= n;
}

void start_initial_surface_water(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  initial_surface_water(rec, n, g2);
}

void start_redistribution_event(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  start_redistribution(rec, n, g2);
}

void start_layered_soil_event(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  start_layered_soil(rec, n, g2);
}
