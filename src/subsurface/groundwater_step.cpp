// The groundwater step of the time loop: when the groundwater clock is due it
// sets the XY boundary heads, books the stream exchange handed over
// since the last interval, advances the aquifer on the path of the
// infiltration method (Richards columns or the two-zone soil), sums the
// water-balance totals that the summaries print, switches a long-term run to
// its storm step when groundwater surfaces, and, while the channels are not
// routed, lets the streams seep themselves. The clock then moves on by one
// groundwater interval.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/base.h"
#include "input/input.h"
#include "run/model_record.h"
#include "run/run.h"
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double richards_dt_cap = 1.0 / 360.0;  // h

bool held_cell(const model_record* rec, int i) {
  return rec->gwbound && (rec->gwbound[i] == 2 || rec->gwbound[i] == 5);
}

bool type2(const model_record* rec, int i) { return rec->gwbound && rec->gwbound[i] == 2; }

// Stream seepage volumes waiting for the next solve, booked with the same
// conditions under which that solve takes them (m3, + = out of the aquifer).
// The lakes booked their bed seepage when they took or gave it; the solve takes
// it from lake_seep_vol.
void book_pending_exchange(model_record* rec) {
  const int n = rec->num_active_cells;
  const bool streams = rec->chan_explic && rec->chan_seep_vol;
  const bool tiles = rec->storm_sewer_flag && rec->leaky_pipes_flag && rec->cell_tile_volume;
  for (int i = 1; i <= n; ++i) {
    if (held_cell(rec, i)) {
      // A held cell's head stays: the water its tile drains took came in
      // through the boundary and left the aquifer at once.
      if (tiles && rec->cell_tile_volume[i] != 0.0) {
        rec->gw_boundary_flux_vol += rec->cell_tile_volume[i];
        rec->gw_total_inputs -= rec->cell_tile_volume[i];
        rec->cell_tile_volume[i] = 0.0;
      }
      continue;
    }
    if (streams) {
      const double v = rec->chan_seep_vol[i];
      if (v >= 0.0) {
        rec->vol_gw_to_chan += v;
        rec->vol_gw_to_river += v;
      } else {
        rec->vol_chan_to_gw -= v;
        rec->vol_river_to_gw -= v;
      }
    }
  }
}

double column_water(const model_record* rec, int i) {
  double w = 0.0;
  for (int j = 1; j < rec->numcells[i]; ++j) w += rec->DZ[i][j] * rec->THETA[i][j];
  return w;
}

// Recharge of a cell (cm) into the run totals, and into the event sum when
// count_event is set.
void book_recharge(model_record* rec, int i, double area, bool count_event) {
  const double r = rec->recharge[i];
  if (count_event) rec->event_recharge_sum += r;
  rec->vol_unsat_downward += r / 100.0 * area;
  if (!held_cell(rec, i)) rec->gw_recharge_vol += r / 100.0 * area;
  rec->recharge[i] = 0.0;
}

void richards_path(model_record* rec, double dt, double area) {
  rec->gw_total_inputs += solve_groundwater_flow(rec, dt);
  if (status.fatal) return;
  rec->gw_sweep_order = rec->gw_sweep_order == 1 ? 2 : 1;
  const int n = rec->num_active_cells;
  for (int i = 1; i <= n; ++i) {
    if (rec->richards_dt && rec->richards_dt[i] > richards_dt_cap)
      rec->richards_dt[i] = richards_dt_cap;
    if (rec->numcells && rec->numcells[i] >= 1) {
      if (rec->richards_c_option == 1)
        brooks_corey_k_capacity(rec, i, rec->numcells[i]);
      else
        haverkamp_k_capacity(rec, i, rec->numcells[i]);
    }
    if (rec->recharge) book_recharge(rec, i, area, true);
  }
  // The first step of an event adds none of the recharge that was waiting at
  // the event start: the soil gave it before the event (the previous event's
  // end or the dry interval booked it). What the event's own column solves
  // gave before this step is the event's.
  if (rec->gw_event_step_count == 1) rec->event_recharge_sum -= rec->gw_event_start_recharge;
  // What the columns gave the aquifer (below zero: took from it) as they
  // followed the water table is the soil's exchange with the aquifer, not
  // drainage: both what went down with the recharge within the interval
  // (taken back out of the event's recharge, which counted it) and what
  // waits after the final sub-step for the next solve's sink.
  double waiting = 0.0;
  for (int i = 1; i <= n; ++i)
    if (!held_cell(rec, i)) waiting += rec->gw_unsat_exchange[i];
  rec->event_recharge_sum -= rec->gw_richards_exchange;
  const double v = (rec->gw_richards_exchange + waiting) / 100.0 * area;
  rec->vol_gw_to_unsat_evt -= v;
  rec->gw_unsat_to_sat_vol += v;
}

// Two-zone soil (redistribution or layered soil): the storage from the depth
// to water, the solve, then the recharge booked and a water table at the
// ground emptying the soil zone into the aquifer's recharge.
void soil_zone_path(model_record* rec, double dt, double area) {
  const int n = rec->num_active_cells;
  double* h = rec->water_table_elev;
  for (int i = 1; i <= n; ++i) {
    double moist = rec->soil_moist_depth;
    double top = rec->top_layer_depth;
    if (rec->inf_layered_soil) {
      top = soil_thickness(rec, i, 1);
      moist = top + soil_thickness(rec, i, 2);
    }
    const double d = rec->cell_elevation[i] - h[i];
    double s;
    if (d <= 0.0)
      s = 1.0;
    else if (d > moist / 100.0)
      s = rec->aquifer_porosity[i];
    else if (rec->inf_layered_soil)
      s = soil_porosity(rec, i, rec->soil_column_depth && rec->soil_column_depth[i] >= top ? 2 : 1);
    else
      s = rec->phi ? rec->phi[i] : rec->aquifer_porosity[i];
    if (!(s > 0.0)) {
      s = rec->aquifer_porosity[i];
      if (!rec->toolbox_mode) std::printf("there is a problem with groundwater storage term\n");
    }
    rec->gw_storage[i] = s;
  }
  if (rec->gw_head_prev.data() == nullptr || rec->gw_head_prev.size() < n) rec->gw_head_prev.alloc(n);
  for (int i = 1; i <= n; ++i) rec->gw_head_prev[i] = h[i];
  rec->gw_total_inputs += solve_groundwater_flow(rec, dt);
  if (status.fatal) return;
  const bool zone =
      rec->soil_column_depth && rec->column_water && rec->layer1_water && rec->layer2_water;
  for (int i = 1; i <= n; ++i) {
    if (rec->yes_exfil) rec->yes_exfil[i] = 0;
    rec->gw_unsat_exchange[i] = 0.0;
    if (rec->recharge) book_recharge(rec, i, area, !type2(rec, i));
    if (std::isnan(h[i])) {
      fail_input(4000,
                 "A non-real value for the groudwater head was detected for in cell %d after "
                 "running the groundwater flow routine.\n",
                 i);
      report_status(status);
      return;
    }
    if (zone)
      reconcile_soil_zone(rec, i, h[i] - rec->gw_head_prev[i], area);
    else if (rec->yes_exfil && rec->cell_elevation[i] - h[i] <= tiny)
      rec->yes_exfil[i] = 1;
  }
  // As on the Richards path, the first step of an event leaves out only the
  // recharge that was waiting at the event start (the soil gave it before the
  // event); what the soil steps of the event's first pass gave is the event's.
  if (rec->gw_event_step_count == 1) rec->event_recharge_sum -= rec->gw_event_start_recharge;
}

// The step's totals: the aquifer's water changed by what its solve stored
// (cm summed over cells), pumping and leakage as the aquifer gave them (the
// wells less what their dry cells could not give), the water the head floor
// made, the held cells' boundary flux and the surfacing flag.
void sum_totals(model_record* rec, double dt, double area) {
  const int n = rec->num_active_cells;
  rec->gw_storage_total += rec->gw_solve_storage_change / area * 100.0;
  rec->gw_floor_water_vol += rec->gw_solve_floor_water;
  rec->gw_solve_storage_change = rec->gw_solve_floor_water = 0.0;
  const bool deficits = rec->gw_well_deficit && rec->gw_well_pumped;
  for (int i = 1; i <= n; ++i) {
    // Held cells take no pumping or leakage: their heads stay.
    const bool held = held_cell(rec, i);
    if (rec->gw_leakage && !held) rec->gw_deep_leakage_vol += rec->gw_leakage[i] * dt * area;
    if (rec->gw_pumping && !held) {
      double v = rec->gw_pumping[i] * dt * area;
      if (deficits) {
        v -= rec->gw_well_deficit[i];
        rec->gw_well_deficit[i] = 0.0;
        rec->gw_well_pumped[i] += v;
      }
      rec->gw_pumping_vol += v;
      rec->pumping_vol_evt += v;
    }
    if (rec->gw_bound_flux) {
      if (type2(rec, i)) rec->gw_boundary_flux_vol += rec->gw_bound_flux[i];
      rec->gw_bound_flux[i] = 0.0;
    }
    if (rec->yes_exfil && rec->yes_exfil[i] == 1) rec->exfiltration_flag = 1;
  }
  rec->subsurface_water_total = rec->gw_storage_total + rec->richards_water_total;
}

// XY boundary heads for the time, with the water they bring or take.
void apply_xy_heads(model_record* rec, double area) {
  const xy_input& xy = rec->project_options.xy_input;
  if (xy.gwpts.empty() && xy.gw_interp_pts.empty()) return;
  if (!rec->water_table_elev || !rec->gw_storage) return;
  double gained = 0.0, lost = 0.0;
  apply_gw_xy_boundary(xy, rec->water_table_elev, rec->gw_storage, gained, lost,
                       std::sqrt(area), rec->julian_time);
  rec->xy_bdy_gain_vol += gained;
  rec->xy_bdy_loss_vol += lost;
  rec->gw_storage_total += (gained - lost) / area * 100.0;
  rec->vol_xy_bdy_gain_evt += gained;
  rec->vol_xy_bdy_loss_evt += lost;
}

// Without a solve the aquifer takes nothing: the exchange volumes booked this
// step are let go here, so that the next step does not book them again.
void drop_booked_exchange(model_record* rec) {
  const int n = rec->num_active_cells;
  for (owning_array<double>* a : {&rec->chan_seep_vol, &rec->lake_seep_vol, &rec->cell_tile_volume})
    if (a->data() != nullptr)
      for (int i = 1; i <= n; ++i)
        if (!held_cell(rec, i)) (*a)[i] = 0.0;
}

void restart(double& next, double& last, double now, double days) {
  next = now + days;
  last = now;
}

// Soil state of the redistribution and layered-soil schemes taken anew from
// each cell's wetted zone when the run turns to its storm step.
void reinit_soil_from_zone(model_record* rec, double area) {
  const int n = rec->num_active_cells;
  if (!rec->soil_column_depth || !rec->layer1_water || !rec->layer2_water) return;
  for (int i = 1; i <= n; ++i) {
    const double d = rec->soil_column_depth[i];
    const double w1 = rec->layer1_water[i], w2 = rec->layer2_water[i];
    if (rec->inf_redist && rec->thi && rec->phi && rec->thr) {
      for (owning_array<int>* a : {&rec->iter_pond_1, &rec->iter_n, &rec->no_wat_prof,
                                   &rec->iter_i_less_k})
        if (a->data() != nullptr) (*a)[i] = 0;
      if (rec->redist_depth) rec->redist_depth[i] = 0.0;
      const double top = rec->top_layer_depth;
      double& thi = rec->thi[i];
      if (d <= tiny)
        thi = rec->phi[i];
      else if (d <= top)
        thi = w1 / d;
      else
        thi = w1 / top;
      const double thr = rec->thr[i], phi = rec->phi[i];
      if (thi < thr || thi > phi) {
        std::printf("cell: %d  thi: %lf  thr: %lf   phi: %lf\n", i, thi, thr, phi);
        if (thi < thr) {
          std::printf(
              "Problem initializing inf_redist in main loop, thi<thr at grid cell %d, increasing "
              "it to %lf\n",
              i, thr + 0.01);
          thi = thr + 0.01;
        } else {
          std::printf(
              "Problem initializing inf_redist in main loop, thi>phi at grid cell %d, decreasing "
              "it to %lf\n",
              i, phi - 0.01);
          thi = phi - 0.01;
        }
      }
      if (rec->redist_theta) rec->redist_theta[i] = thi;
      if (rec->upper_theta) rec->upper_theta[i] = thi;
    } else if (rec->inf_layered_soil && rec->THETA_ML) {
      const double t1 = soil_thickness(rec, i, 1), t2 = soil_thickness(rec, i, 2);
      double th[4] = {0.0, soil_porosity(rec, i, 1), soil_porosity(rec, i, 2),
                      soil_porosity(rec, i, 3)};
      if (d > tiny) {
        th[1] = d <= t1 ? w1 / d : w1 / t1;
        if (d > t1 && d < t1 + t2) {
          th[2] = w2 / (d - t1);
        } else if (d >= t1 + t2 && t2 > 0.0) {
          th[2] = w2 / t2;
          th[3] = th[2];
        }
      }
      // Held between each layer's residual and saturated contents, as at an
      // event start.
      for (int l = 1; l <= 3; ++l)
        rec->THETA_ML[i][l] =
            std::min(std::max(th[l], soil_residual(rec, i, l)), soil_porosity(rec, i, l));
    }
    if (rec->pond_evap) {
      rec->vol_direct_evap += rec->pond_evap[i] / 100.0 * area;
      rec->pond_evap[i] = 0.0;
    }
  }
}

// A long-term run that meets surfacing groundwater while no rain falls goes
// over to its storm step.
void storm_switch(model_record* rec, double area) {
  if (!rec->long_term || !rec->exfiltration_flag || rec->rain_on_flag != 0 || rec->storm_mode != 0)
    return;
  rec->storm_mode = 1;
  const double s = rec->storm_timestep_seconds > 0.0 ? rec->storm_timestep_seconds
                                                     : rec->timestep_seconds;
  const double days = s / 86400.0;
  const double now = rec->julian_time;
  rec->dt_seconds = s;
  rec->dt_days = days;
  rec->timestep_seconds = s;
  rec->timestep_days = days;
  rec->infil_interval_seconds = s;
  rec->infil_interval_days = days;
  restart(rec->infil_next_time, rec->infil_last_time, now, days);
  restart(rec->overland_next_time, rec->overland_last_time, now, days);
  if (rec->ov_con_trans) {
    rec->ov_contam_interval_seconds = s;
    rec->ov_contam_interval_days = days;
    restart(rec->ov_contam_next_time, rec->ov_contam_last_time, now, days);
  }
  if (rec->infil_layers_flag) {
    rec->et_interval_seconds = s;
    rec->et_interval_days = days;
    rec->et_next_time = rec->infil_next_time;
    rec->et_last_time = rec->infil_last_time;
    if (rec->soil_con_trans) {
      rec->soil_contam_next_time = rec->infil_next_time;
      rec->soil_contam_last_time = rec->infil_last_time;
    }
  }
  const bool redist_once = rec->inf_redist && !rec->storm_soil_reinit_done;
  if (redist_once || rec->inf_layered_soil) {
    if (rec->inf_redist) rec->storm_soil_reinit_done = 1;
    reinit_soil_from_zone(rec, area);
  }
  if (rec->storm_sewer_flag) {
    rec->superlink_interval_seconds = s;
    rec->superlink_interval_days = days;
    restart(rec->superlink_next_time, rec->superlink_last_time, now, days);
  }
}

}  // namespace

void groundwater_step(model_record* rec) {
  if (!rec->gw_simulation || !schedule_due(rec, rec->gw_next_time)) return;
  const int n = rec->num_active_cells;
  const double dt = (rec->julian_time - rec->gw_last_time) * 86400.0;
  const double area = rec->gridsize * rec->gridsize;
  rec->gw_event_step_count += 1;

  rec->exfiltration_flag = 0;
  rec->richards_water_total = 0.0;
  apply_xy_heads(rec, area);
  book_pending_exchange(rec);
  const bool columns = rec->inf_richards && rec->numcells && rec->DZ && rec->THETA;
  if (columns)
    for (int i = 1; i <= n; ++i) rec->richards_water_total += column_water(rec, i);
  rec->subsurface_water_total = rec->gw_storage_total + rec->richards_water_total;

  bool solved = false;
  if (n > 0 && rec->water_table_elev && rec->aquifer_bottom_elev && rec->aquifer_porosity) {
    if (rec->inf_richards) {
      richards_path(rec, dt, area);
      solved = true;
    } else if (rec->infil_layers_flag) {
      soil_zone_path(rec, dt, area);
      solved = true;
    }
    if (status.fatal) return;
    sum_totals(rec, dt, area);
  }
  if (!solved) drop_booked_exchange(rec);
  storm_switch(rec, area);
  if (rec->chan_explic && (rec->stream_loss || rec->lake_loss_flag == 1)) {
    seep_without_routing(rec, dt);
    if (status.fatal) return;
  }

  if (rec->stream_loss && rec->av_qriv && rec->qriv && rec->nx)
    for (int link = 1; link <= rec->num_links; ++link)
      for (int j = 1; j <= rec->nx[link]; ++j) rec->av_qriv[j][link] += rec->qriv[j][link];

  rec->gw_last_time = rec->julian_time;
  rec->gw_next_time = rec->julian_time + rec->gw_interval_days;
}
