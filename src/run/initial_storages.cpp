// Initial storages of a run: after the surface code has set the infiltration
// state of every cell, the initial soil, groundwater and overland-lake
// volumes, and the initial overland water and snow. Two set-up steps of the run driver.
#include <cstdio>

#include "run/model_record.h"
#include "run/run.h"
#include "base/base.h"
#include "surface/surface.h"

void init_soil_and_lake_storage(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  init_soil_state(rec);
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
        fail_input(4000,
                   "\nWARNING: initial water surface elevation in lake %d is %f which is\n"
                   "less than the land surface elevation in grid cell %d, %f.\n"
                   "You should either raise your initial lake elevation or lower that grid\n"
                   "cell elevation.  Program stopped.\n",
                   lake, surface, i, rec->cell_elevation[i]);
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
  // An initial snowpack (a uniform depth or a map) is water stored at the
  // start like the overland water; the final snow is counted on every cell.
  double snow = 0.0;
  for (int i = 1; i <= rec->num_active_cells && rec->swe; ++i) snow += rec->swe[i] * (g * g);
  rec->vol_snow_run_init = snow;
}
