// The infiltration step of the time loop: at every infiltration interval it
// moves overland water into the soil by the project's method (classic
// Green-Ampt, Green-Ampt with redistribution, three-layer Green-Ampt or the
// Richards columns), exchanges water with a water table that reaches the
// surface, and books the infiltrated depths into the run's volume totals and
// the inputs of the lumped groundwater models. Called by the run driver once
// per model time step, after the overland point sources.
#include <cmath>
#include <cstdio>

#include "run/model_record.h"
#include "run/run.h"
#include "base/base.h"
#include "surface/green_ampt.h"
#include "surface/surface.h"
#include "transport/transport.h"

namespace {

// Depth D (m, + onto the surface) exchanged in dt seconds with the water table
// of cell j at conductivity k_m_per_s over a soil of thickness depth_m.
double exfiltration_depth(const model_record* rec, int j, double k_m_per_s, double depth_m,
                          double dt) {
  const double h = rec->water_table_elev[j];
  const double z = rec->cell_elevation[j];
  const double d = rec->ov_depth[j];
  const double gradient_depth = (h - z - d) * k_m_per_s / depth_m * dt;
  if (rec->gw_simulation) {
    if (z + d < h) return gradient_depth;
    return dt * rec->gw_leakage_rate / (-360000.0);  // leakage at the set rate (cm/h)
  }
  // Without the groundwater model the soil is never drained through this exchange.
  return gradient_depth < 0.0 ? 0.0 : gradient_depth;
}

// Richards columns: depth D (m, + onto the surface) exchanged in dt seconds
// with the water table of cell j. With the groundwater model the rise above
// the ground fills the aquifer's pores over one groundwater interval; without
// it the column's mean conductivity drives the exchange either way.
double richards_exfiltration_depth(const model_record* rec, int j, double dt) {
  const double h = rec->water_table_elev[j];
  const double z = rec->cell_elevation[j];
  const double d = rec->ov_depth[j];
  if (rec->gw_simulation) {
    if (z + d < h) {
      const double porosity = rec->aquifer_porosity ? rec->aquifer_porosity[j] : 0.0;
      return rec->gw_interval_seconds > 0.0
                 ? (h - z - d) * dt / rec->gw_interval_seconds * porosity
                 : 0.0;
    }
    return dt * rec->gw_leakage_rate / (-360000.0);
  }
  if (!rec->richards_col_ks || !rec->richards_col_depth || !(rec->richards_col_depth[j] > 0.0))
    return 0.0;
  return (h - z - d) * rec->richards_col_ks[j] / rec->richards_col_depth[j] * dt / 3600.0;
}

// Exchange with the water table at the cells where it reaches the surface.
void exfiltration_exchange(model_record* rec, double dt, double dx) {
  if (rec->yes_exfil == nullptr || rec->water_table_elev == nullptr ||
      rec->cell_elevation == nullptr)
    return;
  const int n = rec->num_active_cells;
  const bool richards = rec->inf_richards && !rec->inf_redist && !rec->inf_layered_soil;
  const bool layered = !rec->inf_redist;
  for (int j = 1; j <= n; ++j) {
    if (green_ampt::lake_cell(rec, j)) continue;
    if (richards ? rec->yes_exfil[j] != 1 : rec->yes_exfil[j] < 1) continue;
    double D = 0.0;
    if (richards) {
      D = richards_exfiltration_depth(rec, j, dt);
    } else if (layered) {
      const soil_type_entry& soil = rec->soil_type_record[rec->soiltype[j]];
      const double K1 = soil.value[4];              // cm/h
      const double depth = soil.value[22] + soil.value[23];  // cm
      rec->soil_moist_depth = depth;
      D = exfiltration_depth(rec, j, K1 / 360000.0, depth / 100.0, dt);
    } else {
      D = exfiltration_depth(rec, j, rec->ksat[j], rec->soil_moist_depth / 100.0, dt);
    }
    const double d = rec->ov_depth[j];
    if (-D > d) {
      D = -d;
      rec->ov_depth[j] = 0.0;
    } else {
      rec->ov_depth[j] = d + D;
    }
    if (rec->gw_exfiltration != nullptr) rec->gw_exfiltration[j] += D;
    const double volume = D * dx * dx;
    rec->vol_exfiltration += volume;
    // Volumes handed to constituent transport.
    if (richards && rec->ov_con_trans && rec->exfil_vol_cell != nullptr)
      rec->exfil_vol_cell[j] += volume;
    if (rec->soil_con_trans) {
      if (rec->soil_exfil_vol != nullptr) rec->soil_exfil_vol[j] += volume;
    } else if (rec->ov_con_trans) {
      if (!richards && rec->exfil_vol_cell != nullptr) rec->exfil_vol_cell[j] += volume;
      book_exfil_constituents(rec, j, volume);
    }
  }
}

// Infiltrated depths of the interval into the run totals.
void book_infiltration(model_record* rec, double dx) {
  if (rec->infil_depth == nullptr || rec->infil_depth_prev == nullptr) return;
  const int n = rec->num_active_cells;
  const double area = dx * dx;
  for (int j = 1; j <= n; ++j) {
    const double dF = rec->infil_depth[j] - rec->infil_depth_prev[j];
    rec->vol_infiltration += dF * area;
    if (rec->inf_depth_total != nullptr) rec->inf_depth_total[j] += dF;
    if (rec->sacramento_flag) rec->sac_infil_input += dF;
    if (rec->conceptual_gw_flag) rec->congw_input += dF;
    if (rec->infil_layers_flag && rec->infil_since_et != nullptr) rec->infil_since_et[j] += dF;
    if (rec->ov_con_trans && rec->infil_vol_cell != nullptr) rec->infil_vol_cell[j] += dF * area;
    rec->infil_depth_prev[j] = rec->infil_depth[j];
  }
}

void report_not_converged(model_record* rec, const char* method, int cells, int first) {
  fail_input(4000,
             "%s infiltration: the Newton solve did not converge in %d cell(s), first in cell "
             "%d, at Julian time %.6f; check the soil parameters of those cells\n",
             method, cells, first, rec->julian_time);
  report_status(status);
}

}  // namespace

double column_water_held(const model_record* rec, int i) {
  const double layers = rec->column_water ? rec->column_water[i] / 100.0 : 0.0;
  return layers + (rec->infil_since_et ? rec->infil_since_et[i] : 0.0);
}

void infiltration_step(model_record* rec) {
  if (!schedule_due(rec, rec->infil_next_time)) return;
  const double dt = (rec->julian_time - rec->infil_last_time) * 86400.0;
  const double dx = rec->gridsize;

  // The method's kernels over the grid.
  int first_bad = 0;
  if (rec->inf_redist) {
    green_ampt::gar_infiltration(rec, rec->infil_step_count, dt);
    rec->infil_step_count += 1;
    if (rec->exfiltration_flag) exfiltration_exchange(rec, dt, dx);
  } else if (rec->green_ampt) {
    const int bad = green_ampt::ga_infiltration(rec, dt, first_bad);
    if (bad > 0) report_not_converged(rec, "Green-Ampt", bad, first_bad);
  } else if (rec->inf_layered_soil) {
    const int bad = green_ampt::ml_infiltration(rec, dt, first_bad);
    if (bad > 0) report_not_converged(rec, "Layered Green-Ampt", bad, first_bad);
    if (rec->exfiltration_flag) exfiltration_exchange(rec, dt, dx);
  } else if (rec->inf_richards) {
    if (rec->exfiltration_flag) exfiltration_exchange(rec, dt, dx);
    const double r = richards_infiltration(rec, dt, 0);
    rec->richards_evap_depth = r;
    rec->vol_total_evap_evt += r * dx * dx;
    rec->vol_evaporation += r * dx * dx;
    if (rec->surface_soil_moisture != nullptr && rec->THETA != nullptr) {
      for (int j = 1; j <= rec->num_active_cells; ++j) {
        const bool olake = rec->overland_lake_map_flag && rec->oland_lake_new != nullptr &&
                           rec->oland_lake_new[j] > 0;
        if (!olake && rec->THETA[j] != nullptr) rec->surface_soil_moisture[j] = rec->THETA[j][1];
      }
    }
  }

  // Bookkeeping of the infiltrated depths.
  book_infiltration(rec, dx);

  // Schedule.
  rec->infil_last_time = rec->julian_time;
  rec->infil_next_time = rec->julian_time + rec->infil_interval_days;

  // Between events of a long-term run the soil rests until one model step
  // after the next event starts.
  if (rec->infil_layers_flag && !rec->surface_water_flag && !rec->ov_water_present &&
      !rec->exfiltration_flag && !rec->in_event) {
    if (rec->inf_redist) rec->inf_redist_init = 0;
    const int next = rec->event_num + 1;
    // After the last event there is no start to wait for.
    if (next < 1 || next > rec->num_events || !rec->event_start_times.in_range(next)) return;
    const double t = clock_step_at_or_after(rec, rec->event_start_times[next] + rec->timestep_days);
    rec->infil_next_time = t;
    if (rec->ov_con_trans) {
      rec->ov_contam_infil_next_time = t;
      rec->ov_contam_next_time = t;
      if (rec->contam_table_flag) {
        rec->ov_contam_exch1_next_time = t;
        rec->ov_contam_exch2_next_time = t;
      }
    }
  }
}
