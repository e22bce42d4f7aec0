// End-of-run water balance: the final storages of the whole system (surface,
// soils, groundwater, channels, lakes, snow), the groundwater and Sacramento
// balances and the global mass balance, written into the summary file; then
// the sediment and constituent summaries and the end-of-run files. Called
// once by the run driver after a normal end.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "output/output.h"
#include "run/model_record.h"
#include "run/run.h"
#include "channel/channel.h"
#include "meteo/meteo.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"

namespace {

void text(FILE* f, const char* t) {
  if (f) std::fputs(t, f);
}
__attribute__((format(printf, 2, 3))) void line(FILE* f, const char* format, ...) {
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
}

void groundwater_block(model_record* rec, FILE* f) {
  text(f, "\n \n");
  text(f, "GROUNDWATER CALCULATIONS \n\n");
  line(f, "GW volume start =                %14.2lf \n", rec->gw_vol_start);
  line(f, "GW volume end =                  %14.2lf \n", rec->gw_vol_end);
  line(f, "Sat/unsat. trickery (into gw) =  %14.2lf \n", rec->gw_unsat_to_sat_vol);
  line(f, "Exfiltration back on overland =  %14.2lf \n", rec->vol_exfiltration);
  line(f, "Recharge to groundwater =        %14.2lf \n", rec->gw_recharge_vol);
  line(f, "Total inputs to groundwater=     %14.2lf \n", rec->gw_total_inputs);
  line(f, "Flux across head boundaries=     %14.2lf \n", rec->gw_boundary_flux_vol);
  line(f, "Leakage to deep aquifer+         %14.2lf \n", rec->gw_deep_leakage_vol);
  line(f, "Pumping                          %14.2lf \n", rec->gw_pumping_vol);
  line(f, "To tile drains                   %14.2lf \n", rec->gw_to_tile_vol);
  line(f, "Gain from XY boundaries          %14.2lf \n", rec->xy_bdy_gain_vol);
  line(f, "Loss to XY boundaries            %14.2lf \n", rec->xy_bdy_loss_vol);
  line(f, "Mass Balance error =             %14.2lf %%  \n", rec->gw_mass_balance_error);
  text(f, "\n");
  text(f, "If you have any head boundaries \n");
  text(f, "Mass balance errors are likely due to flux across boundary \n");
  text(f, "Which is not exactly calculated \n");
}

// Final storages of the run (channel lakes, direct evaporation of long-term
// two-layer runs, groundwater, surface and soil, channels, snow, boundaries).
void final_storages(model_record* rec, FILE* f) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  if (rec->chan_lake_flag) {
    rec->vol_perennial_lakes_final = 0.0;
    for (int k = 1; k <= rec->num_lakes && rec->lake_volume; ++k)
      rec->vol_perennial_lakes_final += rec->lake_volume[k];
  }
  if (rec->long_term && rec->infil_layers_flag && rec->pond_evap)
    for (int i = 1; i <= n; ++i) rec->vol_direct_evap += rec->pond_evap[i] / 100.0 * g2;
  // Water drained below the soil columns since the last event's books took
  // it, with no groundwater model to take it up: a run stopped between
  // events (its weather data ended) has it still waiting.
  if (!rec->gw_simulation && rec->recharge) {
    for (int i = 1; i <= n; ++i) {
      rec->vol_unsat_downward += rec->recharge[i] / 100.0 * g2;
      rec->recharge[i] = 0.0;
    }
  }
  if (rec->gw_simulation) {
    // The water the aquifer holds as its steps stored it (each head change at
    // the storage coefficient it was solved with), from the start volume.
    rec->gw_vol_end = rec->gw_storage_total / 100.0 * g2;
    // Relative to the water the aquifer started with; an aquifer that
    // started dry measures it against the larger of what it ended with and
    // what went in, and one that held and received nothing has no error.
    const double residual = rec->gw_vol_end - rec->gw_vol_start - rec->gw_total_inputs -
                            rec->gw_boundary_flux_vol - rec->xy_bdy_gain_vol + rec->xy_bdy_loss_vol;
    double scale = rec->gw_vol_start;
    if (!(scale > 0.0))
      scale = std::max(std::fabs(rec->gw_vol_end),
                       std::fabs(rec->gw_total_inputs + rec->gw_boundary_flux_vol + rec->xy_bdy_gain_vol -
                                 rec->xy_bdy_loss_vol));
    rec->gw_mass_balance_error = scale > 0.0 ? residual / scale * 100.0 : 0.0;
    groundwater_block(rec, f);
  }
  rec->vol_surface_final = 0.0;
  rec->vol_soil_final = 0.0;
  rec->vol_simple_soil_final = 0.0;
  // A cell of an overland lake holds the lake's water, counted with the
  // lakes below; a depth of its own (from an initial depth map) was not
  // counted at the start either, as the events do not count it.
  const bool olake_cells = rec->overland_lake_map_flag && !rec->chan_lake_flag && rec->oland_lake_new;
  for (int i = 1; i <= n; ++i) {
    if (rec->ov_depth && !chan_lake_cell(rec, i) && !(olake_cells && rec->oland_lake_new[i] != 0))
      rec->vol_surface_final += rec->ov_depth[i] * g2;
    if (rec->inf_richards) {
      const int nodes = rec->numcells ? rec->numcells[i] : 0;
      for (int m = 1; m <= nodes - 1 && rec->THETA && rec->DZ; ++m)
        rec->vol_soil_final += rec->THETA[i][m] * rec->DZ[i][m] / 100.0 * g2;
    } else if (rec->infil_layers_flag) {
      const double column = column_water_held(rec, i) * g2;
      rec->vol_simple_soil_final += column;
      rec->vol_soil_final += column;
      if (rec->water_table_flag && rec->cell_elevation && rec->water_table_elev) {
        if (rec->inf_layered_soil)
          rec->soil_moist_depth = soil_thickness(rec, i, 1) + soil_thickness(rec, i, 2);
        const double d = rec->soil_moist_depth / 100.0;
        const double below = rec->cell_elevation[i] - rec->water_table_elev[i];
        if (d < below && rec->unsat_drainable_porosity)
          rec->vol_soil_final += (below - d) * rec->unsat_drainable_porosity[i] * g2;
      }
    }
    // Water on its way between the soil and the aquifer, which the next solve
    // would take (below zero: would give): what the Richards columns gave as
    // they followed the last water table, or what the band below a soil zone
    // still has to give, and the recharge handed down since the last solve.
    if ((rec->inf_richards || rec->infil_layers_flag) && rec->gw_simulation) {
      if (rec->gw_unsat_exchange) rec->vol_soil_final += rec->gw_unsat_exchange[i] / 100.0 * g2;
      if (rec->recharge) rec->vol_soil_final += rec->recharge[i] / 100.0 * g2;
    }
  }
  rec->vol_chan_final = 0.0;
  if (rec->chan_explic && rec->ltype && rec->nx && rec->stream_area && rec->link_dx) {
    for (int link = 1; link <= rec->num_links; ++link) {
      if (!routed_link(rec->ltype[link])) continue;
      int last = rec->nx[link];
      if (rec->chan_lake_flag && rec->og_nx1 && rec->og_nx1[link] < last) last = rec->og_nx1[link];
      for (int j = 1; j <= last; ++j) rec->vol_chan_final += rec->stream_area[j][link] * rec->link_dx[link];
    }
  }
  if (rec->swe) {
    // Snow water equivalent and the melt water still waiting in the lag rows.
    rec->vol_snow_final = snow_lag_volume(rec);
    for (int i = 1; i <= n; ++i) rec->vol_snow_final += rec->swe[i] * g2;
  }
  // The water of the overland lakes above their cells' ground, as the event
  // finish counts it.
  if (rec->overland_lake_map_flag && !rec->chan_lake_flag && rec->oland_lake_new &&
      rec->cell_elevation) {
    rec->vol_olakes_final = 0.0;
    for (int i = 1; i <= n; ++i) {
      const int lake = rec->oland_lake_new[i];
      if (lake != 0) rec->vol_olakes_final += (olake_surface(rec, lake) - rec->cell_elevation[i]) * g2;
    }
  }
  // The head gain also holds the water that kept an overland lake at its
  // initial surface.
  if (rec->ov_boundary || rec->xybdyinput_ovdep_flag || rec->overland_lake_map_flag) {
    rec->bdy_gain_total = rec->vol_q_bdy_gain + rec->vol_head_bdy_gain;
    rec->bdy_loss_total = rec->vol_slope_bdy_loss + rec->vol_head_bdy_loss + rec->vol_q_bdy_loss;
  }
}

// Water held in the overland lakes at the start and at the end of the run
// (m3): surface water that the cell depths do not show.
double olakes_init(const model_record* rec) {
  return rec->overland_lake_map_flag ? rec->vol_olakes_init : 0.0;
}
double olakes_final(const model_record* rec) {
  return rec->overland_lake_map_flag ? rec->vol_olakes_final : 0.0;
}

void global_balance(model_record* rec) {
  rec->vol_total_init = rec->vol_surface_init + rec->vol_chan_init + rec->vol_soil_init +
                        rec->gw_vol_start + rec->vol_perennial_lakes_init + rec->vol_snow_run_init +
                        olakes_init(rec);
  rec->vol_total_final = rec->vol_chan_final + rec->vol_surface_final + rec->vol_soil_final +
                         rec->gw_vol_end + rec->vol_snow_final + rec->vol_perennial_lakes_final +
                         rec->vol_drains_final + olakes_final(rec);
  // The event-start wetland resets put water on the surface (or take it off)
  // that no flux carries: a gain of its own.
  // The conceptual groundwater stores lie outside the balance: what they
  // return to the channels is a gain, as the infiltration they take is a loss.
  double gain = rec->vol_precip + rec->gw_boundary_flux_vol + rec->vol_ov_point_sources +
                rec->vol_gw_to_lakes_total + rec->vol_chan_point_sources + rec->bdy_gain_total +
                rec->vol_wetland_reset + rec->cgw_baseflow_total;
  double loss = rec->vol_discharge + rec->vol_evaporation + rec->bdy_loss_total +
                rec->vol_lakes_to_gw_total + rec->vol_lake_evap;
  // Storm drains: what their scheme creates is a gain, boundary outfalls a loss.
  gain += rec->vol_drains_solver;
  loss += rec->vol_drains_to_boundary;
  if (rec->gw_simulation) {
    // The aquifer's head floor makes water where a cell would fall below it.
    gain += rec->gw_floor_water_vol;
    loss += (rec->vol_unsat_downward - rec->gw_recharge_vol) + rec->gw_deep_leakage_vol + rec->gw_pumping_vol;
  } else if (rec->green_ampt) {
    loss += rec->vol_infiltration + rec->vol_river_to_gw;
    gain += rec->vol_gw_to_river;
  } else {
    // With the water table held as given, what drains to it leaves the run
    // and what it gives back onto the ground enters it.
    loss += rec->vol_unsat_downward + rec->vol_river_to_gw;
    gain += rec->vol_gw_to_river + rec->vol_exfiltration;
  }
  const double in = rec->vol_total_init + gain;
  const double out = rec->vol_total_final + loss;
  rec->overall_mass_balance_error = in > 0.0 ? (in - out) * 100.0 / in : 0.0;

  const double s = rec->vol_gw_to_river + rec->vol_precip + rec->vol_gw_to_lakes_total +
                   rec->vol_exfiltration + rec->vol_ov_point_sources + rec->vol_chan_point_sources +
                   rec->vol_drains_to_chan + rec->vol_drains_to_ov + rec->bdy_gain_total +
                   rec->vol_wetland_reset + rec->cgw_baseflow_total;
  rec->surface_mass_balance_error = 0.0;
  if (s > 0.0) {
    const double fin = rec->vol_chan_final + rec->vol_snow_final + rec->vol_surface_final +
                       rec->vol_perennial_lakes_final + olakes_final(rec);
    const double o = rec->vol_river_to_gw + rec->vol_lakes_to_gw_total + rec->vol_direct_evap +
                     rec->vol_discharge + rec->vol_infiltration + rec->bdy_loss_total + rec->vol_lake_evap +
                     rec->vol_ov_to_drains;
    rec->surface_mass_balance_error =
        ((rec->vol_surface_init + rec->vol_chan_init + rec->vol_perennial_lakes_init +
          rec->vol_snow_run_init + olakes_init(rec) + s) -
         (o + fin)) *
        100.0 / (s + fin);
  }
}

// Two-layer soil column balance, percent.
double simple_soil_error(const model_record* rec) {
  if (!(rec->vol_soil_init > 0.0)) return 0.0;
  const double g2 = rec->gridsize * rec->gridsize;
  // The evapotranspiration drawn from the groundwater is kept in m summed over cells.
  const double et_from_gw = rec->vol_et_from_gw * g2;
  // The recharge the columns handed down since the last groundwater solve
  // (or since the last booking) has left the soil, though no solve took it.
  double in_transit = 0.0;
  for (int i = 1; i <= rec->num_active_cells && rec->recharge; ++i)
    in_transit += rec->recharge[i] / 100.0 * g2;
  // The recharge holds what the soil drained less what evapotranspiration
  // drew from the groundwater through it: the soil gave the drainage, and
  // the draw is not the soil's evapotranspiration.
  const double drained = rec->vol_unsat_downward + in_transit + et_from_gw;
  return (rec->vol_column_water_init + rec->vol_infiltration - rec->vol_simple_soil_final -
          (rec->vol_evaporation - rec->vol_direct_evap - et_from_gw) - drained) *
         100.0 / (rec->vol_soil_init + rec->vol_infiltration);
}

void sacramento_block(model_record* rec, FILE* f) {
  const sacramento_state_record& s = rec->sacramento_state;
  rec->sac_final_storage_mm = s.uzfwc + s.uztwc + s.lztwc + s.lzfsc + s.lzfpc;
  rec->sac_final_storage2_mm = rec->sac_final_storage_mm;
  text(f, "\n\nSimulation summary for the Sacramento Soil Moisture Accounting Model\n");
  text(f, "as incorporated in the Grid-Based, Physically Based Watershed Simulation\n");
  text(f, "(TORVA) Model.  Internal SAC-SMA mass conservation check.\n\n");
  auto state = [f](const char* name, double c, double cap) {
    line(f, "%s:  %10.3lf mm, %8.2lf%%\n", name, c, c / cap * 100.0);
  };
  text(f, "Initial state variable values:\n");
  state("uztwc", rec->uztwc_init, s.uztwm);
  state("uzfwc", rec->uzfwc_init, s.uzfwm);
  state("lztwc", rec->lztwc_init, s.lztwm);
  state("lzfpc", rec->lzfpc_init, s.lzfpm);
  state("lzfsc", rec->lzfsc_init, s.lzfsm);
  text(f, "Final state variable values:\n");
  state("uztwc", s.uztwc, s.uztwm);
  state("uzfwc", s.uzfwc, s.uzfwm);
  state("lztwc", s.lztwc, s.lztwm);
  state("lzfpc", s.lzfpc, s.lzfpm);
  state("lzfsc", s.lzfsc, s.lzfsm);
  text(f, "\n");
  text(f, "\nMass Balance Information:\n\n");
  line(f, "Initial subsurface storage(mm):        %10.3lf\n", rec->sac_init_storage_mm);
  line(f, "Input rainfall (mm):                   %10.3lf\n", rec->sac_rain_mm);
  line(f, "PET calculated by TORVA (mm):          %10.3lf\n", rec->sac_pet_mm);
  line(f, "AET calculated by Sacramento (mm):     %10.3lf\n", rec->sac_aet_mm);
  line(f, "Subsurface runoff (mm):                %10.3lf\n", rec->sac_subsurface_runoff_mm);
  line(f, "Recharge to deep g.w. (mm):            %10.3lf\n", rec->sac_deep_recharge_mm);
  line(f, "Final volume of subsurface water (mm): %10.3lf\n", rec->sac_final_storage2_mm);
  line(f, "Residual (neg. means mass created (mm):%10.3lf\n",
       rec->sac_init_storage_mm + rec->sac_rain_mm - rec->sac_aet_mm - rec->sac_subsurface_runoff_mm -
           rec->sac_deep_recharge_mm - rec->sac_final_storage2_mm);
  text(f, "\n");
  line(f, "Sacramento simulation total residual water balance: %18.16f mm\n", s.sac_residual_mm);
  rec->sac_mm_to_m3 = rec->gridsize * rec->gridsize * rec->num_active_cells / 1000.0;
  const double k = rec->sac_mm_to_m3;
  text(f, "\nSacramento storages and fluxes expressed as volumes (m^3):\n");
  line(f, "Initial volume=   %10.1lf\n", rec->sac_vol_init_mm * k);
  line(f, "Volume of ET=     %10.1lf\n", rec->sac_vol_et_mm * k);
  line(f, "Volume of precip= %10.1lf\n", rec->sac_vol_precip_mm * k);
  line(f, "Volume of outflow=%10.1lf\n", rec->sac_subsurface_runoff_mm * k);
  line(f, "Final volume=     %10.1lf\n", rec->sac_final_storage_mm * k);
  line(f, "Residual=         %10.1lf\n",
       (rec->sac_vol_init_mm - rec->sac_vol_et_mm + rec->sac_vol_precip_mm - rec->sac_subsurface_runoff_mm -
        rec->sac_final_storage_mm) *
           k);

  const double a = rec->watershed_area / 1000.0;
  rec->vol_soil_init = (rec->lztwc_init + rec->uztwc_init) * a;
  rec->gw_vol_start = (rec->lzfsc_init + rec->uzfwc_init + rec->lzfpc_init) * a;
  rec->vol_soil_final = (s.lztwc + s.uztwc) * a;
  // Water on its way into the store or from it to the channels is still
  // subsurface water: it counts with the free water of the store.
  rec->gw_vol_end = (s.uzfwc + s.lzfsc + s.lzfpc) * a + sacramento_water_in_transit(rec);
  rec->vol_evaporation = rec->sac_aet_mm * a;
  rec->vol_river_to_gw = rec->sac_baseflow_total;
  rec->sac_deep_recharge_mm *= a;  // a volume from here on
  rec->vol_total_final = rec->vol_chan_final + rec->vol_surface_final + rec->vol_soil_final + rec->gw_vol_end +
                         rec->vol_snow_final + rec->vol_perennial_lakes_final + olakes_final(rec);
  rec->vol_total_init = rec->vol_surface_init + rec->vol_chan_init + rec->vol_soil_init + rec->gw_vol_start +
                        rec->vol_perennial_lakes_init + rec->vol_snow_run_init + olakes_init(rec);
  // Besides the store's evapotranspiration, water leaves by evaporation from
  // the ponded surface, by recharge to the deep groundwater and, with no
  // channel network to carry it, by the store's outflow itself.
  const double outflow_without_channels = rec->chan_explic ? 0.0 : rec->sac_baseflow_total;
  rec->overall_mass_balance_error =
      (rec->vol_total_final - rec->vol_total_init - rec->vol_precip + rec->vol_evaporation + rec->vol_discharge +
       rec->vol_direct_evap + rec->sac_deep_recharge_mm + outflow_without_channels -
       rec->gw_boundary_flux_vol - rec->vol_ov_point_sources - rec->xy_bdy_gain_vol + rec->xy_bdy_loss_vol -
       rec->vol_wetland_reset) /
      (rec->vol_total_init + rec->vol_precip) * 100.0;
  // The base flow the channels and lakes received comes into the surface water.
  rec->surface_mass_balance_error =
      ((rec->vol_surface_init + rec->vol_snow_run_init + rec->vol_precip + rec->vol_chan_init +
        rec->vol_gw_to_river +
        rec->sac_baseflow_delivered + rec->vol_ov_point_sources + olakes_init(rec)) -
       (rec->vol_direct_evap + rec->vol_discharge + rec->vol_infiltration + rec->vol_chan_final +
        rec->vol_snow_final + rec->vol_surface_final + olakes_final(rec))) *
      100.0 / rec->vol_precip;
}

void simulation_totals(model_record* rec, FILE* f, double soil_error) {
  const bool simple_soil = rec->infil_layers_flag && !rec->gw_simulation;
  const bool sac = rec->sacramento_flag != 0;
  text(f, "\n \n");
  text(f, "SIMULATION TOTALS");
  text(f, "\n");
  text(f, "GLOBAL MASS BALANCE CALCULATIONS \n");
  text(f, "All volumes are in cubic meters \n \n");
  line(f, "Initial volume on surface=                      %14.2lf \n", rec->vol_surface_init);
  line(f, "Initial volume in channels=                     %14.2lf \n", rec->vol_chan_init);
  line(f, simple_soil ? "Initial volume in soil over simple soil depth   %14.2lf \n"
                      : "Initial volume in soils=                        %14.2lf \n",
       rec->vol_soil_init);
  line(f, "Initial volume in groundwater=                  %14.2lf \n", rec->gw_vol_start);
  if (rec->vol_snow_run_init > 0.0)
    line(f, "Initial volume of snow=                         %14.2lf \n", rec->vol_snow_run_init);
  if (rec->chan_lake_flag)
    line(f, "Initial volume in perennial lakes               %14.2lf \n", rec->vol_perennial_lakes_init);
  text(f, "\n");
  line(f, "Final volume on surface=                        %14.2lf\n", rec->vol_surface_final);
  if (rec->overland_lake_map_flag)
    line(f, "Final volume in overland lakes=                 %14.2lf\n", rec->vol_olakes_final);
  line(f, "Final volume in channels=                       %14.2lf\n", rec->vol_chan_final);
  if (rec->storm_sewer_flag)
    line(f, "Final volume in drains=                         %14.2lf\n", rec->vol_drains_final);
  line(f, simple_soil ? "Final volume in soil over simple soil depth     %14.2lf\n"
                      : "Final volume in soils=                          %14.2lf\n",
       rec->vol_soil_final);
  line(f, "Final volume in groundwater=                    %14.2lf\n", rec->gw_vol_end);
  line(f, "Final volume of snow=                           %14.2lf\n", rec->vol_snow_final);
  if (rec->chan_lake_flag)
    line(f, "Final volume in perennial lakes                 %14.2lf\n", rec->vol_perennial_lakes_final);
  text(f, "\n");
  line(f, "Total amount of precip=                         %14.2lf\n", rec->vol_precip);
  line(f, "Total amount of interception=                   %14.2lf\n", rec->vol_interception);
  line(f, "Total amount of infiltration=                   %14.2lf\n", rec->vol_infiltration);
  line(f, "Total amount of evaporation=                    %14.2lf\n", rec->vol_evaporation);
  line(f, "Total direct evaporation=                       %14.2lf\n", rec->vol_direct_evap);
  if (!sac) line(f, "Total amount of exfiltration=                   %14.2lf\n", rec->vol_exfiltration);
  text(f, "\n");
  if (!sac && rec->gw_simulation) {
    line(f, "Total recharge inputs to groundwater=           %14.2lf\n", rec->gw_recharge_vol);
    line(f, "Total pumping from groundwater=                 %14.2lf\n", rec->gw_pumping_vol);
  }
  if (!sac) {
    line(f, "Total downward flux from unsaturated zone=      %14.2lf\n", rec->vol_unsat_downward);
    line(f, "Total flux of gw across bounds=                 %14.2lf\n", rec->gw_boundary_flux_vol);
  } else {
    line(f, "Total recharge to deep g.w.=                    %14.2lf\n", rec->sac_deep_recharge_mm);
    if (!rec->chan_explic)
      line(f, "Subsurface outflow with no channel to take it=  %14.2lf\n", rec->sac_baseflow_total);
  }
  line(f, "Total overland point sources=                   %14.2lf\n", rec->vol_ov_point_sources);
  line(f, "Total channel point sources=                    %14.2lf\n\n", rec->vol_chan_point_sources);
  if (rec->wetlands_flag)
    line(f, "Volume added by wetland resets at event starts= %14.2lf\n\n", rec->vol_wetland_reset);
  for (const volume_account& a : run_volume_accounts())
    if (a.run_label != nullptr && a.reported(rec)) line(f, "%s%14.2lf\n", a.run_label, rec->*a.cumulative);
  text(f, "\n");
  line(f, "Total lateral inflow into channels=             %14.2lf\n", rec->vol_chan_lateral_inflow);
  line(f, "Total amount of discharge=                      %14.2lf\n", rec->vol_discharge);
  if (rec->stream_loss) line(f, "Total flux from river to gw=                    %14.2lf\n", rec->vol_river_to_gw);
  if (rec->stream_loss && rec->water_table_flag)
    line(f, "Total flux from gw to river=                    %14.2lf\n", rec->vol_gw_to_river);
  if (rec->chan_lake_flag) {
    text(f, "\n");
    line(f, "Volume precip to lakes=                         %14.2lf\n", rec->vol_precip_to_lakes);
    line(f, "Volume of flow into lakes=                      %14.2lf\n", rec->vol_into_lakes);
    line(f, "Volume of flow from lakes=                      %14.2lf\n", rec->vol_from_lakes);
    line(f, "Volume of lake evap=                            %14.2lf\n", rec->vol_lake_evap);
    if (rec->lake_loss_flag) {
      line(f, "Total flux from lakes to gw=                    %14.2lf\n", rec->vol_lakes_to_gw_total);
      line(f, "Total flux from gw to lakes=                    %14.2lf\n", rec->vol_gw_to_lakes_total);
    }
  }
  if (rec->storm_sewer_flag) {
    text(f, "\n");
    line(f, "Volume of overland to subsurface drains         %14.2lf\n", rec->vol_ov_to_drains);
    line(f, "Volume of subsurface drains to overland         %14.2lf\n", rec->vol_drains_to_ov);
    line(f, "Volume of subsurface drains to channels         %14.2lf\n", rec->vol_drains_to_chan);
    line(f, "Volume of groundwater to tile drains            %14.2lf\n", rec->gw_to_tile_vol);
    line(f, "Volume of subsurface drains to boundaries       %14.2lf\n", rec->vol_drains_to_boundary);
    line(f, "Volume created by the drain solver              %14.2lf\n", rec->vol_drains_solver);
  }
  if (rec->xy_bdy_gain_vol != 0.0 || rec->xy_bdy_loss_vol != 0.0) {
    text(f, "\n");
    line(f, "Volume gained from XY boundaries                %14.2lf\n", rec->xy_bdy_gain_vol);
    line(f, "Volume lost to XY boundaries                    %14.2lf\n", rec->xy_bdy_loss_vol);
  }
  text(f, "\n");
  line(f, "Mass balance error of surface components =              %10.6lf percent\n\n",
       rec->surface_mass_balance_error);
  if (!sac) {
    line(f, "Overall mass balance error =                        %14.6lf percent\n \n",
         rec->overall_mass_balance_error);
  } else {
    line(f, "Overall mass balance error =                    %10.6lf percent\n \n", rec->overall_mass_balance_error);
    text(f, "*overall mass balance error will not be zero when using the Sacramento\n");
    text(f, "model because of errors associated with interpolating hourly outflows to\n");
    text(f, "the channel routing time step, which is generally much less than one\n");
    text(f, "hour.  However, this error should be less than one percent, except for\n");
    text(f, "simulations of very short events (only a few hours long).\n \n");
  }
  if (rec->infil_layers_flag)
    line(f, "Simple soil moisture mass balance =             %19.6lf percent \n\n", soil_error);
}

void lake_drain_dike_lines(model_record* rec, FILE* f) {
  if (rec->overland_lake_map_flag) {
    line(f, "Volume of flow into overland lakes:             %14.2lf\n", rec->vol_into_olakes);
    line(f, "Volume of flow from overland lakes:             %14.2lf\n", rec->vol_from_olakes);
    line(f, "Volume of evaporation from lakes:               %14.2lf\n", rec->vol_lake_evap);
    rec->olake_mass_balance_error =
        rec->vol_olakes_init + rec->vol_into_olakes - rec->vol_olakes_final - rec->vol_from_olakes;
    line(f, "Overland lake mass bal error m^3:               %14.2lf\n\n", rec->olake_mass_balance_error);
  }
  if (rec->chan_lake_flag) {
    rec->perennial_lake_mass_balance_error = rec->vol_into_lakes - rec->vol_from_lakes -
                                             rec->vol_perennial_lakes_final + rec->vol_perennial_lakes_init -
                                             rec->vol_lake_evap;
    line(f, "Perennial lake mass bal error m^3=              %14.2lf\n\n", rec->perennial_lake_mass_balance_error);
  }
  if (rec->storm_sewer_flag) {
    const double d = rec->vol_ov_to_drains + rec->gw_to_tile_vol + rec->vol_drains_solver - rec->vol_drains_to_ov -
                     rec->vol_drains_to_chan - rec->vol_drains_to_boundary - rec->vol_drains_final;
    line(f, "Subsurface drain mass bal error m^3=            %14.2lf\n\n", d);
  }
  if (rec->dike_map_flag && rec->lowspot_file_flag && f) {
    text(f, "You specifed overland dikes and lowspots \n");
    text(f, "The following cells experienced flow from over the embankment \n");
    text(f, "If no cells are listed then there was no flow overtopping the dike \n");
    text(f, "Check the 'maskmap' to see the location of these cells \n");
    for (int i = 1; i <= rec->num_active_cells && rec->low_spot_flow_cell; ++i)
      if (rec->low_spot_flow_cell[i] == 1) std::fprintf(f, "Dike Overtopped in cell:  %d \n", i);
    text(f, "\n");
  }
}

}  // namespace

void write_run_summary(model_record* rec) {
  FILE* f = rec->summary_file.stream;
  final_storages(rec, f);
  global_balance(rec);
  // The two-layer soil balance is taken before the Sacramento block books
  // the store's own soil water and evapotranspiration in the run totals.
  const double soil_error = simple_soil_error(rec);
  if (rec->sacramento_flag) sacramento_block(rec, f);
  simulation_totals(rec, f, soil_error);
  lake_drain_dike_lines(rec, f);
  write_transport_run_summary(rec);
  if (status.fatal) return;
  write_end_of_run_files(rec);
}
