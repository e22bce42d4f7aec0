// Event finish: the final storages of an event, its shares of the run's
// cumulative volumes, its water-balance error, final constituent and sediment
// masses and soil saturation, the event summary and the optimisation row.
// A time-loop step; the precipitation event step also calls it when a new
// event begins before the last one was finished.
#include <cmath>
#include <cstdio>
#include <string>

#include "calibration/calibration.h"
#include "channel/channel.h"
#include "meteo/meteo.h"
#include "output/output.h"
#include "run/model_record.h"
#include "base/base.h"
#include "run/run.h"
#include "surface/surface.h"
#include "run/water_balance.h"

namespace {

constexpr double optim_cfs_factor = 35.32;  // ft3 per m3 of the optimisation rows

void summary_text(model_record* rec, const char* text) {
  if (rec->summary_file.is_open()) std::fputs(text, rec->summary_file.stream);
}

bool any_infiltration(const model_record* rec) {
  return rec->inf_redist || rec->green_ampt || rec->inf_richards || rec->inf_layered_soil;
}

// Water on the land surface at the event end (step 4).
void final_surface_water(model_record* rec, int n, double g2) {
  rec->vol_surface_final = 0.0;
  if (!rec->ov_depth) return;
  if (!rec->overland_lake_map_flag) {
    for (int i = 1; i <= n; ++i) {
      if (chan_lake_cell(rec, i)) continue;
      rec->vol_surface_final += g2 * rec->ov_depth[i];
    }
    return;
  }
  if (rec->chan_lake_flag) {
    for (int i = 1; i <= n; ++i)
      std::printf(
          "You are simulating overland lakes and perennial lakes, not recommended presently. "
          "Contact your TORVA developer for further advice\n\n");
    return;
  }
  // The lakes' final storage is what they hold now, not a sum over events.
  rec->vol_olakes_final = 0.0;
  for (int i = 1; i <= n; ++i) {
    const int lake = rec->oland_lake_new ? rec->oland_lake_new[i] : 0;
    if (lake != 0 && rec->cell_elevation) {
      const double d = olake_surface(rec, lake) - rec->cell_elevation[i];
      rec->vol_surface_final += g2 * d;
      rec->vol_olakes_final += g2 * d;
    } else {
      rec->vol_surface_final += g2 * rec->ov_depth[i];
    }
  }
}

// Soil storage at the event end (step 5).
void final_soil_water(model_record* rec, int n, double g2) {
  if (!(rec->infil_layers_flag || rec->inf_richards)) return;
  for (int i = 1; i <= n && rec->recharge; ++i) {
    rec->event_recharge_sum += rec->recharge[i];
    if (!rec->gw_simulation) {
      rec->vol_unsat_downward += rec->recharge[i] / 100.0 * g2;
      rec->recharge[i] = 0.0;
    }
  }
  rec->cells_at_event_end = 0;
  rec->vol_gw_recharge_evt = rec->event_recharge_sum / 100.0 * g2;
  rec->vol_et_removed = 0.0;
  rec->vol_net_infil_soil = 0.0;
  rec->vol_soil_final = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (rec->long_term && rec->pond_evap) {
      rec->vol_et_removed += rec->pond_evap[i] / 100.0 * g2;
      rec->pond_evap[i] = 0.0;
    }
    if (!rec->inf_richards) {
      const double column = rec->column_water ? rec->column_water[i] / 100.0 : 0.0;
      double held = column;
      if (rec->water_table_flag && rec->cell_elevation && rec->water_table_elev) {
        if (rec->inf_layered_soil)
          rec->soil_moist_depth = soil_thickness(rec, i, 1) + soil_thickness(rec, i, 2);
        const double d = rec->cell_elevation[i] - rec->water_table_elev[i];
        if (rec->soil_moist_depth / 100.0 <= d && rec->unsat_drainable_porosity)
          held += (d - rec->soil_moist_depth / 100.0) * rec->unsat_drainable_porosity[i];
      }
      rec->vol_soil_final += g2 * held;
    } else {
      if (rec->net_soil_infil) rec->vol_net_infil_soil += g2 * rec->net_soil_infil[i];
      const int nodes = rec->numcells ? rec->numcells[i] : 0;
      for (int k = 1; k <= nodes - 1 && rec->DZ && rec->THETA; ++k) {
        rec->cells_at_event_end += 1;
        rec->vol_soil_final += g2 * rec->DZ[i][k] * rec->THETA[i][k] / 100.0;
      }
    }
  }
  rec->vol_direct_evap += rec->vol_et_removed;
  if (rec->inf_richards) {
    if (rec->vol_soil_init_evt <= 0.0) {
      rec->richards_mass_error = 0.0;
      summary_text(rec, "\n No Unsaturated Cells in Grid, No infiltration \n");
    } else {
      rec->richards_mass_error =
          ((rec->vol_soil_final - rec->vol_soil_init_evt - rec->vol_net_infil_soil +
            rec->vol_gw_recharge_evt - rec->vol_gw_to_unsat_evt) /
           rec->vol_soil_init_evt) *
          100.0;
    }
  }
}

// Event shares of the cumulative volumes (steps 6 to 9).
void event_shares(model_record* rec, int n, double g2) {
  rec->vol_exfiltrated = rec->vol_exfiltration - rec->vol_exfiltrated_begin;
  if (rec->chan_lake_flag) {
    rec->vol_lakes_final = 0.0;
    for (int k = 1; k <= rec->num_lakes && rec->lake_volume; ++k)
      rec->vol_lakes_final += rec->lake_volume[k];
    if (rec->chan_con_trans && rec->lake_mass) {
      for (int c = 1; c <= rec->num_constituents; ++c) {
        double m = 0.0;
        for (int k = 1; k <= rec->num_lakes; ++k) m += rec->lake_mass[c][k] / 1000.0;
        rec->lake_mass_final[c] = m;
      }
    }
  }
  if (rec->snow_present && rec->swe) {
    rec->vol_snow_final_evt = 0.0;
    for (int i = 1; i <= n; ++i)
      if (!chan_lake_cell(rec, i)) rec->vol_snow_final_evt += g2 * rec->swe[i];
  }
  rec->vol_discharge_evt = rec->event_outflow_volume;
  rec->peak_q = rec->max_outlet_q;
  rec->ov_mass_cleanup_error = rec->ov_mass_cleanup_cum - rec->ov_mass_cleanup_begin;
  if (rec->interception_coeff_flag)
    rec->vol_interception_evt = rec->vol_interception - rec->vol_interception_begin;
  if (rec->ov_boundary || rec->xybdyinput_ovdep_flag) {
    rec->vol_to_head_bdy = rec->vol_head_bdy_loss - rec->vol_head_bdy_loss_begin;
    rec->vol_from_head_bdy = rec->vol_head_bdy_gain - rec->vol_head_bdy_gain_begin;
  }
  if (rec->ov_boundary) {
    rec->vol_to_slope_bdy = rec->vol_slope_bdy_loss - rec->vol_slope_bdy_loss_begin;
    rec->vol_from_q_bdy = rec->vol_q_bdy_gain - rec->vol_q_bdy_gain_begin;
    rec->vol_to_q_bdy = rec->vol_q_bdy_loss - rec->vol_q_bdy_loss_begin;
    rec->vol_q_bdy_unmet_evt = rec->vol_q_bdy_unmet - rec->vol_q_bdy_unmet_begin;
  }
  if (rec->lake_point_flag) {
    rec->vol_lake_point_sources = rec->vol_lake_point_sources_cum - rec->vol_lake_point_sources_begin;
    rec->vol_lake_point_sinks = rec->vol_lake_point_sinks_cum - rec->vol_lake_point_sinks_begin;
    rec->vol_stream_point_sinks = rec->vol_stream_point_sinks_cum - rec->vol_stream_point_sinks_begin;
  }
  if (rec->chan_point_flag)
    rec->vol_stream_point_sources = rec->vol_chan_point_sources - rec->vol_chan_point_sources_begin;
  if (rec->chan_lake_flag) rec->vol_lake_evap_evt = rec->vol_lake_evap - rec->vol_lake_evap_begin;
  if (rec->storm_sewer_flag) rec->vol_drains_init = rec->superlink_init_volume;
}

// Water in the routed channel nodes (nodes 1..last of each routed link).
double routed_node_volume(const model_record* rec, bool built_nodes) {
  double v = 0.0;
  if (!rec->ltype || !rec->stream_area || !rec->link_dx) return 0.0;
  for (int link = 1; link <= rec->num_links; ++link) {
    if (!routed_link(rec->ltype[link])) continue;
    const int* count = built_nodes ? rec->og_nx1 : rec->nx;
    const int last = count ? count[link] : 0;
    for (int j = 1; j <= last; ++j) v += rec->stream_area[j][link] * rec->link_dx[link];
  }
  return v;
}

// Water-balance error of the event (step 10).
void event_balance(model_record* rec) {
  balance_result r;
  if (rec->chan_explic == 0 && rec->chan_mesh == 0) {
    r = overland_balance(event_volumes_of(rec));
  } else {
    rec->vol_chan_final = routed_node_volume(rec, false);
    if (rec->sacramento_flag) {
      const sacramento_state_record& s = rec->sacramento_state;
      rec->vol_subsurface_evt_end =
          (s.uzfwc + s.uztwc + s.lztwc + s.lzfsc + s.lzfpc) * rec->watershed_area / 1000.0;
      rec->vol_et_removed = rec->sac_et_vol;
      r = sacramento_balance(event_volumes_of(rec));
    } else {
      r = channel_balance(event_volumes_of(rec));
    }
  }
  rec->mass_in_plus_initial = r.mass_in;
  rec->mass_out_plus_final = r.mass_out;
  rec->event_mass_balance_error = r.error;
}

// Final sediment volumes (step 11).
void final_sediment(model_record* rec, int n) {
  if (!rec->sed_options.soil_erosion_flag) return;
  const int classes = rec->sed_options.num_sed;
  sed_data* sd = rec->ov_sed;
  if (sd && sd->tot_sed) {
    for (int k = 0; k <= classes; ++k)
      for (int e = 0; e <= 4; ++e) sd->tot_sed[k][e] = 0.0;
    for (int i = 1; i <= n && sd->vol_sed; ++i) {
      const bool lake = rec->chan_lake_flag && rec->lake_mask && rec->lake_mask[i] >= 1;
      for (int k = 1; k <= classes; ++k) {
        if (lake && rec->sand && rec->sand[k] == 0) continue;
        for (int e = 1; e <= 4; ++e) sd->tot_sed[k][e] += sd->vol_sed[i][k][e];
      }
    }
  }
  if (rec->chan_sediment_flag && rec->ch_sand_vol && rec->ch_wash_vol && rec->ltype && rec->og_nx1) {
    rec->sand_chan_final = 0.0;
    rec->washload_final = 0.0;
    for (int link = 1; link <= rec->num_links; ++link) {
      if (!routed_link(rec->ltype[link])) continue;
      for (int j = 1; j <= rec->og_nx1[link]; ++j) {
        for (int m = 1; m <= rec->num_sand_classes + 1; ++m)
          rec->sand_chan_final += rec->ch_sand_vol[j][link][m];
        rec->washload_final += rec->ch_wash_vol[j][link][0];
      }
    }
  }
}

// Final constituent masses, kg (step 12).
void final_constituents(model_record* rec, int n, double g2) {
  if (!rec->ov_con_trans) return;
  const int nc = rec->num_constituents;
  for (int c = 1; c <= nc; ++c) {
    rec->OV_MASS_FINAL[c] = 0.0;
    rec->GLOBAL_MASS_FINAL[c] = 0.0;
    rec->OV_LAND_MASS_FINAL[c] = 0.0;
    if (rec->soil_con_trans) rec->soil_mass_final[c] = 0.0;
  }
  for (int c = 1; c <= nc; ++c) {
    const double* mass = rec->ov_mass.row(c);
    const double* conc = rec->ov_conc.row(c);
    const double* land = rec->ov_land_mass.row(c);
    double** soil = rec->soil_mass.plane(c);
    for (int i = 1; i <= n; ++i) {
      const double m = mass && i <= rec->ov_mass.row_length ? mass[i] / 1000.0 : 0.0;
      const double l = land && i <= rec->ov_land_mass.row_length ? land[i] / 1000.0 : 0.0;
      if (!rec->chan_lake_flag) {
        rec->OV_MASS_FINAL[c] += m;
        rec->GLOBAL_MASS_FINAL[c] += m;
      } else {
        if (!chan_lake_cell(rec, i)) {
          rec->OV_MASS_FINAL[c] += m;
          // dissolved mass from depth and concentration, g -> kg like every other term
          if (conc && rec->ov_depth && i <= rec->ov_conc.row_length)
            rec->GLOBAL_MASS_FINAL[c] += rec->ov_depth[i] * conc[i] * g2 / 1000.0;
        }
        rec->GLOBAL_MASS_FINAL[c] += l;
      }
      rec->OV_LAND_MASS_FINAL[c] += l;
      if (rec->soil_con_trans && soil && i <= rec->soil_mass.r)
        for (int k = 1; k <= rec->soil_mass.c; ++k) rec->soil_mass_final[c] += soil[i][k] / 1000.0;
    }
  }
  if (rec->chan_con_trans) {
    for (int c = 1; c <= nc; ++c) {
      rec->chan_mass_final[c] = 0.0;
      if (rec->sediment_contam) {
        rec->chan_sed_bound_final[0][c] = 0.0;
        rec->chan_sed_bound_final[1][c] = 0.0;
      }
    }
    if (rec->ltype && rec->nx && rec->stream_area && rec->link_dx) {
      for (int link = 1; link <= rec->num_links; ++link) {
        if (!routed_link(rec->ltype[link])) continue;
        int last = rec->nx[link];
        if (rec->chan_lake_flag && rec->og_nx1 && rec->og_nx1[link] < last) last = rec->og_nx1[link];
        for (int j = 1; j <= last; ++j) {
          const double v = rec->stream_area[j][link] * rec->link_dx[link];
          const int node = link * rec->maxnodes_plus1 + j;
          for (int c = 1; c <= nc; ++c) {
            const double* conc = rec->stream_conc.row(c);
            if (!conc || node > rec->stream_conc.row_length) continue;
            const double m = conc[node] * v / 1000.0;
            rec->chan_mass_final[c] += m;
            rec->GLOBAL_MASS_FINAL[c] += m;
          }
        }
      }
    }
  }
  if (rec->sediment_contam) {
    const int classes = rec->sed_options.num_sed;
    for (int c = 1; c <= nc; ++c) {
      rec->ov_sed_bound_final[c] = 0.0;
      rec->ov_sed_class_bound_final[c] = 0.0;
      const double* bound = rec->sed_bound_mass.row(c);
      double** cls = rec->sed_bound_class_mass.plane(c);
      for (int i = 1; i <= n; ++i) {
        if (bound && i <= rec->sed_bound_mass.row_length) rec->ov_sed_bound_final[c] += bound[i] / 1000.0;
        if (cls && i <= rec->sed_bound_class_mass.r)
          for (int k = 1; k <= classes && k <= rec->sed_bound_class_mass.c; ++k)
            rec->ov_sed_class_bound_final[c] += cls[i][k] / 1000.0;
      }
    }
  }
}

// Mean relative soil saturation at the event end (step 13).
double final_saturation(model_record* rec, int n) {
  if (n <= 0) return 0.0;
  double sum = 0.0;
  if (rec->inf_redist) {
    if (!rec->redist_theta || !rec->phi) return 0.0;
    for (int i = 1; i <= n; ++i) {
      sum += rec->redist_theta[i] / rec->phi[i];
      if (std::isnan(sum) && rec->toolbox_mode != 1)
        std::printf("problem with final soil moisture in cell: %d\n", i);
    }
    return sum / n;
  }
  if (rec->inf_layered_soil) {
    for (int i = 1; i <= n; ++i) {
      const double d = rec->soil_column_depth ? rec->soil_column_depth[i] : 0.0;
      const double t1 = soil_thickness(rec, i, 1);
      const double max1 = soil_porosity(rec, i, 1);
      const double w1 = rec->layer1_water ? rec->layer1_water[i] : 0.0;
      if (d <= 1e-16)
        sum += 1.0;
      else if (d <= t1)
        sum += (w1 / d) / max1;
      else
        sum += (w1 / t1) / max1;
    }
    return sum / n;
  }
  if (rec->inf_richards && rec->long_term) {
    for (int i = 1; i <= n; ++i) sum += richards_top_saturation(rec, i);
    return sum / n;
  }
  return 0.0;
}

// The event's optimisation row and its calibration results (steps 15, 16).
void optimisation_row(model_record* rec) {
  if (!rec->optimize_flag) return;
  calib_results* res = rec->results_out;
  const int v = res ? res->values_per_event : 0;
  const bool store = res && rec->event_num >= 1 && rec->event_num <= res->event_count && v >= 1;
  const int base = (rec->event_num - 1) * v + 1;
  auto put = [&](int k, double peak, double volume) {
    if (!store || k > v - 1) return;  // slot base + k exists for k = 0 .. v - 1
    if (res->sim_peaks) res->sim_peaks[base + k] = peak;
    if (res->sim_volumes) res->sim_volumes[base + k] = volume;
  };
  std::string row;
  char field[96];
  int locations = 0;
  const double* loc_peak = rec->optim_peak;
  const double* loc_volume = rec->optim_volume;
  if (!rec->optimize_sed) {
    const double f = rec->qout_cfs ? optim_cfs_factor : 1.0;
    const char* first = rec->qout_cfs ? "%d %8.2lf %13.1lf" : "%d %9.3lf %13.1lf";
    const char* each = rec->qout_cfs ? "%8.2lf %13.1lf" : "%9.3lf %13.1lf";
    std::snprintf(field, sizeof field, first, rec->event_num, rec->peak_q * f, rec->vol_discharge_evt * f);
    row += field;
    put(0, rec->peak_q * f, rec->vol_discharge_evt * f);
    if (rec->in_hyd_location_flag == 1) locations = rec->num_hyd_locations;
    if (locations > max_hyd_locations) locations = max_hyd_locations;
    for (int k = 1; k <= locations && loc_peak && loc_volume; ++k) {
      if (res && k <= v) {
        if (res->loc_peaks) res->loc_peaks[k] = loc_peak[k];
        if (res->loc_volumes) res->loc_volumes[k] = loc_volume[k];
      }
      std::snprintf(field, sizeof field, each, loc_peak[k] * f, loc_volume[k] * f);
      row += field;
      put(k, loc_peak[k] * f, loc_volume[k] * f);
    }
  } else {
    std::snprintf(field, sizeof field, "%d %9.6lf %13.3lf", rec->event_num,
                  rec->evt_max_washload_rate, rec->evt_washload_outlet);
    row += field;
    put(0, rec->evt_max_washload_rate, rec->evt_washload_outlet);
    if (rec->in_sed_loc_flag == 1) locations = rec->num_sed_locations;
    if (locations > max_hyd_locations) locations = max_hyd_locations;
    for (int k = 1; k <= locations && loc_peak && loc_volume; ++k) {
      if (res && k <= v) {
        if (res->loc_peaks) res->loc_peaks[k] = loc_peak[k];
        if (res->loc_volumes) res->loc_volumes[k] = loc_volume[k];
      }
      std::snprintf(field, sizeof field, "%9.6lf %13.3lf", loc_peak[k], loc_volume[k]);
      row += field;
      put(k, loc_peak[k], loc_volume[k]);
    }
  }
  row += "\n";
  if (rec->optimize_file.is_open()) {
    std::fputs(row.c_str(), rec->optimize_file.stream);
    std::fflush(rec->optimize_file.stream);
  }
}

}  // namespace

void event_finish_step(model_record* rec) {
  if (rec->event_end_flag == 0) return;
  rec->vol_infiltrated_evt = 0.0;
  rec->event_end_flag = 0;
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;

  if (any_infiltration(rec) && rec->infil_depth)
    for (int i = 1; i <= n; ++i) rec->vol_infiltrated_evt += g2 * rec->infil_depth[i];

  if (rec->chan_lake_flag == 1) {
    chan_lake_extent(rec);
    for (int k = 1; k <= rec->num_lakes && rec->lake_ov_capture; ++k) {
      rec->vol_into_lakes += rec->lake_ov_capture[k];
      rec->vol_ov_to_lake += rec->lake_ov_capture[k];
      rec->lake_ov_capture[k] = 0.0;
    }
  }
  final_surface_water(rec, n, g2);
  final_soil_water(rec, n, g2);
  event_shares(rec, n, g2);
  event_balance(rec);
  final_sediment(rec, n);
  final_constituents(rec, n, g2);
  rec->event_final_saturation = final_saturation(rec, n);

  write_event_summary(rec);
  if (!console_quiet && !rec->super_quiet && rec->toolbox_mode != 1) std::printf("finished event \n");
  if (rec->summary_file.is_open()) std::fflush(rec->summary_file.stream);
  rec->events_finished += 1;

  optimisation_row(rec);
}
