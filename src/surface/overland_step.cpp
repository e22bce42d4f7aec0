// The overland flow step of the time loop: boundary fluxes and pumps, routing
// of sheet flow over the grid, outlet outflow, the flood grid, overland erosion,
// the non-real depth checks and the end of an event's runoff.
// Called by the run driver once per model time step.
#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "input/input.h"
#include "base/base.h"
#include "run/model_record.h"
#include "run/run.h"
#include "surface/surface.h"
#include "transport/transport.h"

namespace {

constexpr double holds_water = 1e-16;  // a cell holds water (or a face flows) above this

bool in_overland_lake(const model_record* rec, int i) {
  return rec->overland_lake_map_flag && rec->oland_lake_new != nullptr &&
         rec->oland_lake_new[i] >= 1;
}

bool in_channel_lake(const model_record* rec, int i) {
  return rec->chan_lake_flag && rec->lake_mask != nullptr && rec->lake_mask[i] >= 1;
}

// Scans the routed cells for water, face flow and non-real depths. Returns the
// number of routed cells with face flow, or -1 after a non-real depth (reported).
int scan_routed_cells(model_record* rec, const char* when) {
  const int n = rec->num_active_cells;
  const double* h = rec->ov_depth;
  const double* qx = rec->ov_qx;
  const double* qy = rec->ov_qy;
  const int team = grid_team(n);
  int flowing = 0, wet = 0, bad = n + 1;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1) \
    reduction(+ : flowing) reduction(| : wet) reduction(min : bad)
  for (int i = 1; i <= n; ++i) {
    if (in_overland_lake(rec, i) || in_channel_lake(rec, i)) continue;
    if (!std::isfinite(h[i])) {
      if (i < bad) bad = i;
      continue;
    }
    if (h[i] > holds_water) wet = 1;
    if (std::fabs(qx[i]) > holds_water || std::fabs(qy[i]) > holds_water) ++flowing;
  }
  // The first non-real depth stops the run; the flags are those of the cells
  // before it, as a scan in cell order leaves them.
  if (bad <= n) {
    for (int i = 1; i < bad; ++i) {
      if (in_overland_lake(rec, i) || in_channel_lake(rec, i)) continue;
      if (h[i] > holds_water) rec->ov_water_present = 1;
      if (std::fabs(qx[i]) > holds_water || std::fabs(qy[i]) > holds_water) rec->ov_flow_flag = 1;
    }
    fail_input(4000, "A non-real overland flow water depth has been detected in cell %d %s.\n",
               bad, when);
    report_status(status);
    return -1;
  }
  if (wet) rec->ov_water_present = 1;
  if (flowing > 0) rec->ov_flow_flag = 1;
  return flowing;
}

// Takes up the volumes that boundary fluxes or routing moved between overland
// cells and the channel lakes into the run totals.
void fold_lake_exchange(model_record* rec) { book_lake_exchange(rec); }

// Channel volume over the routed links (neither lake nor structure links, nor
// shaped links taken by a lake), m3.
double routed_channel_volume(const model_record* rec) {
  double v = 0.0;
  if (rec->ltype == nullptr || rec->nx == nullptr || rec->stream_area == nullptr ||
      rec->link_dx == nullptr)
    return 0.0;
  for (int link = 1; link <= rec->num_links; ++link) {
    const int t = rec->ltype[link];
    if (t & (32 | 64)) continue;
    if ((t & (4 | 8 | 16)) && (t & 128)) continue;
    for (int node = 1; node <= rec->nx[link]; ++node) {
      v += rec->stream_area[node][link] * rec->link_dx[link];
    }
  }
  return v;
}

// Long-term runs: moves the overland schedule, and with it the soil,
// groundwater and constituent schedules, to the start of the next event.
void skip_to_next_event(model_record* rec) {
  const int next = rec->event_num + 1;
  // At the last event there is no later start to skip to.
  if (next < 1 || next > rec->num_events || !rec->event_start_times.in_range(next)) return;
  rec->surface_water_flag = 0;
  rec->overland_next_time = clock_step_at_or_after(rec, rec->event_start_times[next]);
  rec->overland_last_time = rec->overland_next_time - rec->timestep_days;
  rec->outlet_q = 0.0;

  const bool redist_ready = rec->inf_redist == 0 || rec->inf_redist_init == 0;
  if ((rec->inf_richards == 0 && rec->gw_simulation == 0 && redist_ready) ||
      rec->ov_water_present == 0) {
    rec->infil_next_time = rec->overland_next_time;
    rec->infil_last_time = rec->overland_last_time;
  } else {
    rec->infil_next_time = rec->hmet_next_time;
    rec->infil_interval_seconds = rec->hmet_interval_seconds;
    rec->infil_interval_days = rec->hmet_interval_days;
    rec->et_next_time = rec->infil_next_time;
    if (rec->soil_con_trans) rec->soil_contam_next_time = rec->infil_next_time;
    rec->et_interval_seconds = rec->infil_interval_seconds;
    rec->et_interval_days = rec->infil_interval_days;
  }

  if (rec->gw_simulation) {
    const bool locked = rec->channel_water_flag != 0;
    if (rec->infil_interval_seconds <= rec->gw_timestep) {
      if (!locked) {
        rec->gw_interval_seconds = rec->gw_timestep;
        rec->gw_interval_days = rec->gw_timestep / 86400.0;
        rec->gw_next_time = rec->julian_time;
      }
    } else {
      if (!locked) {
        rec->gw_interval_seconds = rec->gw_timestep;
        rec->gw_interval_days = rec->gw_timestep / 86400.0;
        rec->gw_next_time = rec->julian_time;
        if (rec->hmet_next_time < rec->julian_time) rec->gw_next_time = rec->hmet_next_time;
      }
      rec->infil_interval_seconds = rec->gw_interval_seconds;
      rec->infil_interval_days = rec->gw_interval_days;
      rec->infil_next_time = rec->julian_time + rec->gw_interval_days;
    }
  }

  if (rec->ov_con_trans) {
    rec->ov_contam_next_time = rec->infil_next_time;
    rec->ov_contam_infil_next_time = rec->infil_next_time;
    rec->ov_contam_exch1_next_time = rec->infil_next_time;
    rec->ov_contam_exch2_next_time = rec->infil_next_time;
    rec->ov_contam_interval_seconds = rec->infil_interval_seconds;
    rec->ov_contam_interval_days = rec->infil_interval_days;
    if (rec->chan_explic) {
      rec->ov_contam_lateral_next_time = rec->overland_next_time;
    } else {
      rec->ov_contam_outlet_next_time = rec->overland_next_time;
    }
  }
}

// Adds the step's deposition and erosion to the net sediment volumes and, when
// asked, to the ground elevations; clears the step volumes unless the sediment
// constituents still need them.
void book_erosion(model_record* rec) {
  if (rec->ov_sed_vol_deposited == nullptr || rec->ov_sed_vol_eroded == nullptr) return;
  const int n = rec->num_active_cells;
  const int classes = rec->sed_options.num_sed;
  const double g2 = rec->gridsize * rec->gridsize;
  double** net = rec->ov_sed != nullptr ? rec->ov_sed->ov_qsvol.data() : nullptr;
  for (int i = 1; i <= n; ++i) {
    double* dep = rec->ov_sed_vol_deposited[i];
    double* ero = rec->ov_sed_vol_eroded[i];
    for (int k = 0; k <= classes; ++k) {
      if (net != nullptr) net[i][k] += dep[k] - ero[k];
    }
    if (rec->adjust_elev_flag == 1) rec->cell_elevation[i] += (dep[0] - ero[0]) / g2;
    if (!rec->sediment_contam) {
      for (int k = 0; k <= classes; ++k) {
        dep[k] = 0.0;
        ero[k] = 0.0;
      }
    }
  }
}

// The face-flow and prediction arrays belong to this step: made on its first
// action and kept for the run.
void ensure_step_arrays(model_record* rec) {
  const int n = rec->num_active_cells;
  owning_array<double>* own[] = {&rec->ov_qx,           &rec->ov_qy,         &rec->ov_vol_x,
                                 &rec->ov_vol_y,        &rec->ov_depth_change, &rec->ov_depth_pred,
                                 &rec->ov_q_pred};
  for (owning_array<double>* p : own) {
    if (*p == nullptr) p->alloc(n);
  }
}

// The routing needs the surface set-up: neighbours, elevations, roughness and
// retention of every cell. Without them the water stays where it is.
bool surface_setup_done(const model_record* rec) {
  return rec->rightcon != nullptr && rec->leftcon != nullptr && rec->belowcon != nullptr &&
         rec->abovecon != nullptr && rec->cell_elevation != nullptr &&
         rec->ov_roughness != nullptr && rec->retention_depth != nullptr;
}

}  // namespace

void track_flood_depth(int n, const double* ov_depth, double* flood_depth_max) {
  const int team = grid_team(n);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int i = 1; i <= n; ++i) {
    if (ov_depth[i] > flood_depth_max[i]) flood_depth_max[i] = ov_depth[i];
  }
}

void apply_ov_pumps(model_record* rec, double dt) {
  const double g2 = rec->gridsize * rec->gridsize;
  for (const ov_pump_record& p : rec->ov_pumps) {
    if (p.cell < 1 || p.cell > rec->num_active_cells) continue;
    double& h = rec->ov_depth[p.cell];
    double rate = 0.0;
    if (p.flow_kind == 1) {
      if (p.series != nullptr) rate = time_series_value(p.series, rec->julian_time);
    } else if (p.elev_series != nullptr) {
      rate = elev_series_value(p.elev_series, h);
    }
    double take = rate * dt / g2;
    if (take > h) take = h;
    if (take > 0.0) h -= take;
  }
}

void overland_flow_step(model_record* rec) {
  const int n = rec->num_active_cells;
  if (n <= 0 || rec->ov_depth == nullptr) return;

  // Roughness of snow-covered cells.
  if (rec->snow_roughness_flag == 1 && rec->swe != nullptr && rec->ov_roughness != nullptr &&
      rec->ov_roughness_map != nullptr) {
    double* rough = rec->ov_roughness;
    const double* swe = rec->swe;
    const double* map = rec->ov_roughness_map;
    const double snow = rec->project_options.snow_roughness;
    const int team = grid_team(n);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 1; i <= n; ++i) rough[i] = swe[i] > 0.0 ? snow : map[i];
  }

  // Schedule.
  if (!schedule_due(rec, rec->overland_next_time)) return;
  const double dt = (rec->julian_time - rec->overland_last_time) * 86400.0;
  ensure_step_arrays(rec);
  const bool can_route = surface_setup_done(rec);

  // Boundaries and pumps.
  rec->ov_flow_flag = 0;
  rec->ov_water_present = 0;
  if (rec->ov_boundary) {
    update_ov_boundary_values(rec, rec->julian_time);
    apply_ov_boundaries(rec, dt, rec->julian_time);
  }
  if (rec->project_options.ov_pump_flag) apply_ov_pumps(rec, dt);

  // Routed cells before routing.
  const int flowing =
      scan_routed_cells(rec, "after applying overland boundary conditions and overland pumping");
  if (flowing < 0) return;

  // Lake exchange of the boundary fluxes. With channel routing the outlet
  // discharge is the channel's and stays as the channel step left it.
  if (rec->chan_explic == 0) rec->outlet_q = 0.0;
  fold_lake_exchange(rec);

  // Routing.
  if (rec->ov_water_present == 1 && can_route) {
    const double r = rec->overtype == 1 ? ov_route_explicit(rec, dt) : ov_route_ade(rec, dt);
    // A scheme that stopped the run has reported why. A negative volume
    // alone is water that a held level at the outlet cell gave to the grid.
    if (r < 0.0 && status.fatal) return;
    double* qx = rec->ov_qx;
    double* qy = rec->ov_qy;
    double* vx = rec->ov_vol_x;
    double* vy = rec->ov_vol_y;
    const int team = grid_team(n);
    if (rec->overtype == 2 && !rec->chan_lake_flag && !rec->overland_lake_map_flag && dt > 0.0) {
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
      for (int i = 1; i <= n; ++i) {
        qx[i] = vx[i] / dt;
        qy[i] = vy[i] / dt;
      }
    }
    // The predictor-corrector's face discharges are the interval's means:
    // their volumes are what the constituents move with.
    if (rec->overtype == 3) {
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
      for (int i = 1; i <= n; ++i) {
        vx[i] = qx[i] * dt;
        vy[i] = qy[i] * dt;
      }
    }
    if (rec->flood_grid_flag && rec->flood_depth_max != nullptr) {
      track_flood_depth(n, rec->ov_depth, rec->flood_depth_max);
    }
    rec->ov_sweep_order = rec->ov_sweep_order == 1 ? 2 : 1;
    if (rec->chan_explic == 0) {
      rec->event_outflow_volume += r;
      rec->vol_discharge += r;
      if (rec->ov_con_trans) rec->vol_outlet_contam += r;
      rec->outlet_q = dt > 0.0 ? r / dt : 0.0;
    }
  } else {
    // No water moved over the faces in this interval.
    double* vx = rec->ov_vol_x;
    double* vy = rec->ov_vol_y;
    const int team = grid_team(n);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i <= n; ++i) {
      vx[i] = 0.0;
      vy[i] = 0.0;
    }
  }

  // Erosion, driven by the face flows that the previous interval left; a step
  // without it sends no sediment out.
  if (rec->ov_sed) rec->ov_sed->outlet_sed_vol = 0.0;
  if (flowing > 0 && rec->sed_options.soil_erosion_flag == 1 && rec->sediment_mode == 1) {
    ov_sed_transport(rec, dt);
    book_erosion(rec);
  }

  if (rec->overland_lake_map_flag) rec->olake_rain_flag = 1;
  fold_lake_exchange(rec);
  rec->overland_last_time = rec->julian_time;
  rec->overland_next_time = rec->julian_time + rec->timestep_days;

  // End of the event's runoff.
  if (rec->rain_on_flag == 1) return;
  rec->ov_flow_flag = 0;
  rec->ov_water_present = 0;
  if (scan_routed_cells(rec, "after overland flow routing") < 0) return;

  if (rec->long_term == 0) {
    if (rec->ov_water_present == 0 && rec->qor_flag == 0 && rec->chan_explic == 1) {
      rec->vol_chan_final = routed_channel_volume(rec);
      if (rec->vol_chan_final < rec->vol_rain_to_overland * 0.0001) {
        std::fputs("Rainfall for this event has ended.\n", stdout);
        if (rec->summary_file.stream != nullptr) {
          std::fputs("Rainfall for this event ended. Runoff is complete\n",
                     rec->summary_file.stream);
          std::fflush(rec->summary_file.stream);
        }
        rec->in_event = 0;
        rec->event_end_flag = 1;
        rec->run_flag = 0;
      }
    }
    return;
  }

  if (rec->exfiltration_flag == 0 && rec->project_options.ov_pump_flag == 0 &&
      rec->overbank_flow == 0 && rec->superlink_flag == 0 &&
      (rec->ov_water_present == 0 || rec->ov_flow_flag == 0)) {
    skip_to_next_event(rec);
  }
}
