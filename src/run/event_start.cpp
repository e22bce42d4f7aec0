// Event start: closes the dry interval before an event, restarts the process
// schedules at the event, resets the per-event water and constituent
// accounts, takes the event-start copies of the cumulative volumes and sums
// the event's initial storages. A time-loop step, after the precipitation
// event step.
#include <cmath>
#include <cstdio>

#include "calibration/calibration.h"
#include "channel/channel.h"
#include "meteo/meteo.h"
#include "run/run.h"
#include "run/model_record.h"
#include "surface/surface.h"

namespace {

bool talks(const model_record* rec) { return !rec->super_quiet && rec->toolbox_mode != 1; }

void zero(array1d<double>& list, int c) {
  if (c >= 1 && c <= list.n) list.data[c] = 0.0;
}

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
// interval since the last infiltration step (step 3).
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

// Overland constituents: schedules, event accounts and the event's initial masses (step 5).
void start_constituents(model_record* rec, int n, double t1) {
  rec->ov_contam_interval_days = rec->timestep_days;
  rec->ov_contam_interval_seconds = rec->timestep_seconds;
  rec->ov_contam_next_time = t1;
  rec->ov_contam_last_time = rec->overland_last_time;
  rec->ov_contam_infil_next_time = rec->infil_next_time;
  rec->ov_contam_infil_last_time = rec->infil_last_time;
  rec->ov_contam_precip_next_time = t1;
  rec->ov_contam_precip_last_time = rec->overland_last_time;
  rec->ov_contam_outlet_next_time = t1;
  rec->ov_contam_outlet_last_time = rec->overland_last_time;
  if (rec->contam_table_flag) {
    rec->ov_contam_exch1_next_time = t1;
    rec->ov_contam_exch1_last_time = rec->overland_last_time;
    rec->ov_contam_exch2_next_time = t1;
    rec->ov_contam_exch2_last_time = rec->overland_last_time;
  }
  if (rec->nutrients) {
    rec->nsm_ov_next_time = rec->overland_next_time;
    rec->nsm_ov_last_time = rec->overland_last_time;
    rec->nsm_ov_soil_next_time = rec->overland_next_time;
    rec->nsm_ov_soil_last_time = rec->overland_last_time;
    rec->nsm_soil_next_time = rec->overland_next_time;
    rec->nsm_soil_last_time = rec->overland_last_time;
  }
  array1d_double_assign(rec->constituent_working, rec->constituent_reference);

  const int nc = rec->num_constituents;
  for (int c = 1; c <= nc; ++c) {
    array1d<double>* event_lists[] = {
        &rec->event_ov_precip_mass, &rec->event_ov_decay_mass, &rec->event_ov_uptake_mass,
        &rec->event_ov_qlat_mass,   &rec->event_ov_mass_out,   &rec->event_ov_infil_mass,
        &rec->event_ov_point_mass,  &rec->event_ov_mass_init,  &rec->event_ov_land_mass,
        &rec->event_ov_neg_mass,    &rec->event_ov_exfil_mass};
    for (array1d<double>* l : event_lists) zero(*l, c);
    if (rec->nutrients) {
      zero(rec->event_ov_nsm_mass_in, c);
      zero(rec->event_ov_nsm_mass_out, c);
    }
    if (rec->soil_con_trans) {
      zero(rec->event_ov_soil_uptake_mass, c);
      zero(rec->event_ov_soil_leached_mass, c);
      zero(rec->event_ov_cleanup_mass, c);
      zero(rec->event_ov_soil_exchange_mass, c);
      for (array1d<double>& l : rec->event_soil_totals) zero(l, c);
      if (rec->sediment_contam) {
        for (array1d<double>& l : rec->event_sed_bound_totals) zero(l, c);
        if (rec->chan_con_trans) {
          const int lists = rec->chan_lake_flag ? event_chan_slot_count : evt_lake_in;
          for (int s = 0; s < lists; ++s) zero(rec->event_chan_totals[s], c);
        }
      }
    }
  }
  for (int c = 1; c <= nc; ++c) {
    const double* mass = rec->ov_mass.row(c);
    const double* land = rec->ov_land_mass.row(c);
    double** soil = rec->soil_mass.plane(c);
    for (int i = 1; i <= n; ++i) {
      if (mass && i <= rec->ov_mass.row_length && !chan_lake_cell(rec, i))
        rec->event_ov_mass_init[c] += mass[i] / 1000.0;
      if (land && i <= rec->ov_land_mass.row_length) rec->event_ov_land_mass[c] += land[i] / 1000.0;
      if (rec->soil_con_trans && soil && i <= rec->soil_mass.r)
        for (int k = 1; k <= rec->soil_mass.c; ++k)
          rec->event_soil_totals[evt_soil_mass_init][c] += soil[i][k] / 1000.0;
    }
  }
}

// Wetland cell i: its wetland number, 0 outside every wetland (or for a
// number without a record).
int wetland_of(const model_record* rec, int i) {
  if (!rec->wetlands_flag || !rec->wetland_mask || !rec->wetland_records) return 0;
  const int k = rec->wetland_mask[i];
  return (k >= 1 && k <= rec->num_wetlands) ? k : 0;
}

// Overland water and infiltration state of each cell at the event start (step 10).
void start_cells(model_record* rec, int n, double g2) {
  const bool init_maps = rec->project_options.ov_init_depth_flag || rec->project_options.init_elev_head_flag;
  const bool reset_surface =
      !(rec->inf_richards || rec->gw_simulation || rec->ov_point_source_flag || rec->inf_redist);
  // Wetland bottoms drop once per run: every later event finds them lowered.
  const bool lower_wetlands = reset_surface && !rec->wetland_lowered;
  bool lowered = false;
  for (int i = 1; i <= n; ++i) {
    if (reset_surface) {
      if (rec->ov_depth_aux && (init_maps || !rec->wetlands_flag)) rec->ov_depth_aux[i] = 0.0;
      if (rec->wetlands_flag && rec->ov_depth) {
        const int w = wetland_of(rec, i);
        if (w != 0) {
          const double* r = rec->wetland_records + static_cast<long>(w) * wetland_record_size;
          rec->ov_depth[i] = r[wet_init_depth];
          if (lower_wetlands && rec->cell_elevation) {
            rec->cell_elevation[i] -= r[wet_bottom_drop];
            lowered = true;
          }
        } else if (!init_maps) {
          rec->ov_depth[i] = 0.0;
        }
      }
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
}

// Event-start copies of the cumulative volumes whose event share the event
// finish reports.
void take_begin_copies(model_record* rec) {
  rec->vol_exfiltrated_begin = rec->vol_exfiltration;
  rec->vol_slope_bdy_loss_begin = rec->vol_slope_bdy_loss;
  rec->vol_head_bdy_loss_begin = rec->vol_head_bdy_loss;
  rec->vol_head_bdy_gain_begin = rec->vol_head_bdy_gain;
  rec->vol_q_bdy_gain_begin = rec->vol_q_bdy_gain;
  rec->vol_q_bdy_loss_begin = rec->vol_q_bdy_loss;
  rec->vol_q_bdy_unmet_begin = rec->vol_q_bdy_unmet;
  rec->vol_lake_evap_begin = rec->vol_lake_evap;
  rec->vol_lake_point_sources_begin = rec->vol_lake_point_sources_cum;
  rec->vol_lake_point_sinks_begin = rec->vol_lake_point_sinks_cum;
  rec->vol_chan_point_sources_begin = rec->vol_chan_point_sources;
  rec->vol_stream_point_sinks_begin = rec->vol_stream_point_sinks_cum;
  rec->vol_interception_begin = rec->vol_interception;
  rec->ov_mass_cleanup_begin = rec->ov_mass_cleanup_cum;
  rec->vol_chan_lateral_inflow_begin = rec->vol_chan_lateral_inflow;
  rec->vol_gw_to_river_begin = rec->vol_gw_to_river;
  rec->vol_river_to_gw_begin = rec->vol_river_to_gw;
}

// Optimisation tables of the output locations (step 13).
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

// Initial overland water of the event (step 14).
void initial_surface_water(model_record* rec, int n, double g2) {
  if (!(rec->inf_richards || rec->gw_simulation || rec->infil_layers_flag ||
        rec->overland_lake_map_flag || rec->wetlands_flag || rec->project_options.ov_init_depth_flag ||
        rec->project_options.init_elev_head_flag))
    return;
  double v = 0.0;
  for (int i = 1; i <= n && rec->ov_depth; ++i) {
    const int lake = rec->oland_lake_mask ? rec->oland_lake_mask[i] : 0;
    if (lake != 0 && rec->cell_elevation)
      v += g2 * (olake_surface(rec, lake) - rec->cell_elevation[i]);
    else
      v += g2 * rec->ov_depth[i];
  }
  rec->vol_surface_init_evt = v;
  if (v > 1e-6) {
    rec->rain_not_begun = 0;
    rec->rain_rate_sum = v;
  }
}

// Sediment at the event start (step 17): suspended sediment settles, with the
// constituents bound to it.
void start_sediment(model_record* rec, int n) {
  const int classes = rec->sed_options.num_sed;
  sed_data* sd = rec->ov_sed;
  const bool contam = rec->sediment_contam && rec->ov_sed_vol_susp;
  if (sd && sd->vol_sed) {
    for (int i = 1; i <= n; ++i) {
      for (int k = 1; k <= classes; ++k) {
        sd->vol_sed[i][k][3] += sd->vol_sed[i][k][2];
        if (contam) {
          for (int c = 1; c <= rec->num_constituents; ++c) {
            double** t = rec->sed_bound_class_mass.plane(c);
            double* a = rec->sed_bound_mass.row(c);
            double* b = rec->sed_bound_soil_mass.row(c);
            if (!t || i > rec->sed_bound_class_mass.r || k > rec->sed_bound_class_mass.c) continue;
            const double m = rec->ov_sed_vol_susp[i][k] * t[i][k];
            if (a && i <= rec->sed_bound_mass.row_length) {
              a[i] += m;
              a[0] += m;
            }
            if (b && i <= rec->sed_bound_soil_mass.row_length) {
              b[i] -= m;
              if (b[i] < 0.0) b[i] = 0.0;
            }
            t[i][k] = 0.0;
            t[i][0] = 0.0;
          }
        }
        sd->vol_sed[i][k][2] = 0.0;
        if (contam) rec->ov_sed_vol_susp[i][k] = 0.0;
      }
      sd->vol_sed[i][0][2] = 0.0;
      if (contam) rec->ov_sed_vol_susp[i][0] = 0.0;
    }
  }
  if (!rec->chan_sediment_flag) return;
  rec->evt_washload_outlet = 0.0;
  rec->evt_max_washload_rate = 0.0;
  rec->evt_sand_outlet = 0.0;
  rec->evt_sand_to_chan = 0.0;
  rec->evt_sand_chan_init = 0.0;
  rec->evt_washload_init = 0.0;
  if (rec->ch_sand_vol && rec->ch_wash_vol && rec->ltype && rec->og_nx1) {
    for (int link = 1; link <= rec->num_links; ++link) {
      if (!routed_link(rec->ltype[link])) continue;
      for (int j = 1; j <= rec->og_nx1[link]; ++j) {
        for (int m = 1; m <= rec->num_sand_classes + 1; ++m)
          rec->evt_sand_chan_init += rec->ch_sand_vol[j][link][m];
        rec->evt_washload_init += rec->ch_wash_vol[j][link][0];
      }
    }
  }
  if (rec->chan_lake_flag) {
    rec->evt_washload_into_lakes = 0.0;
    rec->evt_washload_settled_lakes = 0.0;
    double** lake_tables[] = {rec->SS_vol_overland_to_lake, rec->SS_vol_lake_to_overland,
                              rec->SS_vol_lake_settled, rec->SS_vol_lake_to_chan,
                              rec->SS_vol_chan_to_lake};
    for (double** t : lake_tables) {
      if (!t) continue;
      for (int lake = 0; lake <= rec->num_lakes; ++lake)
        for (int m = 0; m <= rec->num_fine_classes; ++m) t[lake][m] = 0.0;
    }
  }
}

// Soil water of the redistribution scheme at the event start (step 19).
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

// Layer water contents of the layered soil at the event start (step 20).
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

// Channel schedules, start state and the event's initial channel and lake water (step 21).
void start_channels(model_record* rec) {
  rec->vol_chan_init_evt = 0.0;
  if (rec->chan_explic != 1) return;
  rec->chan_interval_days = rec->timestep_days;
  rec->chan_interval_seconds = rec->timestep_seconds;
  rec->chan_next_time = rec->overland_next_time;
  rec->chan_last_time = rec->overland_last_time;
  if (rec->ov_con_trans) {
    rec->ov_contam_lateral_next_time = rec->overland_next_time;
    rec->ov_contam_lateral_last_time = rec->overland_last_time;
  }
  const int nc = rec->num_constituents;
  if (rec->chan_con_trans) {
    align_channel_contaminant_clocks(rec, rec->stream_loss != 0);
    for (int c = 1; c <= nc; ++c)
      for (array1d<double>& l : rec->event_chan_totals) zero(l, c);
  }
  rec->vol_chan_lateral_inflow_begin = rec->vol_chan_lateral_inflow;
  rec->vol_gw_to_river_begin = rec->vol_gw_to_river;
  rec->vol_river_to_gw_begin = rec->vol_river_to_gw;
  rec->vol_gw_to_chan = 0.0;
  rec->vol_chan_to_gw = 0.0;

  const bool dry_start = (!rec->inf_richards && !rec->gw_simulation && !rec->infil_layers_flag) ||
                         rec->clock_calls == 1;
  if (dry_start && !rec->chan_hotstart_read && !rec->chan_hotstart_write && rec->nx &&
      rec->stream_flow && rec->yp && rec->bel) {
    for (int link = 1; link <= rec->num_links; ++link) {
      for (int j = 1; j <= rec->nx[link]; ++j) {
        rec->stream_flow[j][link] = 0.0;
        rec->yp[j][link] = rec->bel[j][link];
      }
    }
    if (rec->head_bound && rec->num_links >= 1) {
      const int last = rec->nx[rec->num_links];
      rec->yp[last][rec->num_links] = rec->bel[last][rec->num_links] + rec->bound_depth;
    }
  }
  ex_section(rec, 0);

  if (rec->chan_lake_flag) {
    rec->vol_lakes_init = 0.0;
    for (int k = 1; k <= rec->num_lakes && rec->lake_volume; ++k) rec->vol_lakes_init += rec->lake_volume[k];
    if (rec->chan_con_trans && rec->lake_mass) {
      for (int c = 1; c <= nc; ++c) {
        double m = 0.0;
        for (int k = 1; k <= rec->num_lakes; ++k) m += rec->lake_mass[c][k] / 1000.0;
        rec->lake_mass_init[c] = m;
      }
    }
  }
  if (rec->chan_con_trans)
    for (int c = 1; c <= nc; ++c) zero(rec->chan_mass_init, c);
  if (!rec->ltype || !rec->nx || !rec->stream_area || !rec->link_dx) return;
  for (int link = 1; link <= rec->num_links; ++link) {
    if (!routed_link(rec->ltype[link])) continue;
    for (int j = 1; j <= rec->nx[link]; ++j) {
      const double area = rec->stream_area[j][link];
      rec->vol_chan_init_evt += area * rec->link_dx[link];
      if (std::isnan(area))
        std::printf("Negative Area Computed At Startup for [Node][Link]: [%d][%d] ltype: %d\n", j, link,
                    rec->ltype[link]);
      if (rec->chan_con_trans) {
        const int node = link * rec->maxnodes_plus1 + j;
        for (int c = 1; c <= nc; ++c) {
          const double* mass = rec->stream_mass.row(c);
          if (mass && node <= rec->stream_mass.row_length) rec->chan_mass_init[c] += mass[node] / 1000.0;
        }
      }
    }
  }
}

}  // namespace

void event_start_step(model_record* rec) {
  if (!(std::fabs(rec->julian_time - rec->first_record_julian) < rec->time_tolerance)) return;
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  rec->surface_water_flag = 1;

  if (rec->long_term == 1 && rec->clock_calls != 1 && rec->inf_richards) redistribute_dry_interval(rec, n, g2);

  rec->overland_last_time = rec->julian_time;
  const double t1 = rec->julian_time + rec->timestep_days;
  rec->overland_next_time = t1;
  rec->infil_interval_days = rec->timestep_days;
  rec->infil_interval_seconds = rec->timestep_seconds;
  if (t1 + rec->timestep_days < rec->infil_next_time) rec->infil_next_time = t1 + rec->timestep_days;

  if (rec->ov_con_trans) start_constituents(rec, n, t1);

  if (rec->gw_simulation) {
    rec->gw_interval_days = rec->timestep_days;
    rec->gw_interval_seconds = rec->timestep_seconds;
    const double t = rec->overland_next_time + rec->timestep_days;
    if (t < rec->gw_next_time) rec->gw_next_time = t;
    if (rec->av_qriv && rec->nx)
      for (int link = 1; link <= rec->num_links; ++link)
        for (int j = 1; j <= rec->nx[link]; ++j) rec->av_qriv[j][link] = 0.0;
  }
  if (rec->infil_layers_flag) {
    rec->et_interval_days = rec->infil_interval_days;
    rec->et_interval_seconds = rec->infil_interval_seconds;
    rec->et_next_time = rec->infil_next_time;
    if (rec->soil_con_trans) rec->soil_contam_next_time = rec->infil_next_time;
  }
  if (rec->inf_richards) {
    rec->event_init_saturation = 0.0;
    rec->vol_soil_init_evt = 0.0;
    rec->cells_at_event_start = 0;
  }
  if (rec->sacramento_flag) {
    rec->sac_baseflow_vol = 0.0;
    rec->sac_et_vol = 0.0;
    rec->sac_infil_vol = 0.0;
    const sacramento_state_record& s = rec->sacramento_state;
    rec->vol_subsurface_evt_start =
        (s.uzfwc + s.uztwc + s.lztwc + s.lzfsc + s.lzfpc) * rec->watershed_area / 1000.0;
  }

  start_cells(rec, n, g2);
  if (rec->inf_richards && rec->long_term && n > 0) rec->event_init_saturation /= n;

  rec->event_recharge_sum = 0.0;
  if (rec->clock_calls != 1) rec->ov_step_count = 1;
  rec->infil_step_count = 1;
  rec->max_outlet_q = 0.0;
  rec->event_outflow_volume = 0.0;
  rec->xsec_table_exceeded = 0;
  rec->vol_rain_to_overland = 0.0;
  rec->vol_precip_to_lake_evt = 0.0;
  rec->vol_ov_to_lake = 0.0;
  rec->vol_lake_to_ov = 0.0;
  rec->vol_surface_init_evt = 0.0;
  rec->vol_discharge_evt = 0.0;
  rec->peak_q = 0.0;
  rec->vol_et_removed = 0.0;
  rec->vol_net_infil_soil = 0.0;
  rec->vol_exfiltrated = 0.0;
  take_begin_copies(rec);
  rec->rain_not_begun = 1;
  rec->rain_rate_sum = 0.0;

  reset_optimisation_tables(rec);
  initial_surface_water(rec, n, g2);

  rec->vol_infiltrated_evt = 0.0;
  rec->rain_begin_time = 0.0;
  rec->rain_steps = 0;
  rec->rain_record_index = 1;
  if (talks(rec)) std::printf("Initialized Arrays\n");

  if (rec->sed_options.soil_erosion_flag) start_sediment(rec, n);

  if (!rec->long_term && !rec->qor_flag) {
    if (talks(rec)) std::printf("simulation duration %d minutes\n", rec->tot_time);
    rec->event_end_time = rec->tot_time / 1440.0 + rec->hmet_start_julian;
  }
  if (rec->inf_redist) start_redistribution(rec, n, g2);
  if (rec->inf_layered_soil && rec->long_term) start_layered_soil(rec, n, g2);

  start_channels(rec);

  rec->vol_snow_final_evt = 0.0;
  rec->vol_snow_init = 0.0;
  if (rec->snow_present && rec->swe)
    for (int i = 1; i <= n; ++i)
      if (!chan_lake_cell(rec, i)) rec->vol_snow_init += g2 * rec->swe[i];

  rec->vol_ov_point_sources_evt = 0.0;
  rec->olake_rain_flag = 0;
  rec->vol_ov_to_drains = 0.0;
  rec->vol_drains_to_chan = 0.0;
  rec->vol_drains_to_ov = 0.0;
  rec->vol_drains_final = 0.0;
  rec->vol_gw_to_tile_evt = 0.0;
  rec->vol_drains_init = 0.0;
  rec->vol_xy_bdy_gain_evt = 0.0;
  rec->vol_xy_bdy_loss_evt = 0.0;
  rec->pumping_vol_evt = 0.0;
  if (rec->storm_sewer_flag) {
    if (rec->superlink_calls > 0) rec->superlink_calls = 1;
    rec->superlink_interval_days = rec->timestep_days;
    rec->superlink_next_time = rec->overland_next_time;
    rec->superlink_last_time = rec->overland_last_time;
    rec->superlink_first_call = 1;
  }

  rec->vol_to_slope_bdy = 0.0;
  rec->vol_to_head_bdy = 0.0;
  rec->vol_from_head_bdy = 0.0;
  rec->vol_from_q_bdy = 0.0;
  rec->vol_to_q_bdy = 0.0;
  rec->vol_q_bdy_unmet_evt = 0.0;
  if (rec->ov_boundary || rec->xybdyinput_ovdep_flag) {
    rec->vol_head_bdy_loss_begin = rec->vol_head_bdy_loss;
    rec->vol_head_bdy_gain_begin = rec->vol_head_bdy_gain;
  }
  if (rec->ov_boundary) {
    rec->vol_slope_bdy_loss_begin = rec->vol_slope_bdy_loss;
    rec->vol_q_bdy_gain_begin = rec->vol_q_bdy_gain;
    rec->vol_q_bdy_loss_begin = rec->vol_q_bdy_loss;
    rec->vol_q_bdy_unmet_begin = rec->vol_q_bdy_unmet;
  }
}
