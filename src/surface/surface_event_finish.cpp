// The surface parts of the event finish: the water infiltrated over the
// event, the water left on the land surface and in the soils at its end with
// the soil water balance of the Richards method, and the mean relative soil
// saturation at the event end. Rows of the event-finish table of run control.
#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "run/model_record.h"
#include "surface/surface.h"

namespace {

void summary_text(model_record* rec, const char* text) {
  // Text is dropped silently when no summary file is open, so callers need no check of their own.
  if (rec->summary_file.is_open()) std::fputs(text, rec->summary_file.stream);
}

bool any_infiltration(const model_record* rec) {
  return rec->inf_redist || rec->green_ampt || rec->inf_richards || rec->inf_layered_soil;
}

// Water on the land surface at the event end.
void final_surface_water(model_record* rec, int n, double g2) {
  // Zeroed before the depth test, so a run without overland depths reports 0 instead of the
  // previous event's volume.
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
    // oland_lake_new is the lake extent as it stands now, so cells a lake spread onto during the
    // event count as lake water.
    const int lake = rec->oland_lake_new ? rec->oland_lake_new[i] : 0;
    if (lake != 0 && rec->cell_elevation) {
      // Lake water is measured from the lake level, as initial_surface_water does at the event
      // start, so the two volumes compare. With a level of 12.5, ground at 12.1 and g2 = 100, the
      // cell adds 0.4 * 100 = 40 m3.
      const double d = olake_surface(rec, lake) - rec->cell_elevation[i];
      rec->vol_surface_final += g2 * d;
      rec->vol_olakes_final += g2 * d;
    } else {
      rec->vol_surface_final += g2 * rec->ov_depth[i];
    }
  }
}

// Soil storage at the event end.
void final_soil_water(model_record* rec, int n, double g2) {
  // With neither scheme active, every soil total in the record keeps the value it had before.
  if (!(rec->infil_layers_flag || rec->inf_richards)) return;
  for (int i = 1; i <= n && rec->recharge; ++i) {
    // The sum is taken before the reset below, so it covers runs with and without a groundwater
    // model.
    rec->event_recharge_sum += rec->recharge[i];
    if (!rec->gw_simulation) {
      rec->vol_unsat_downward += rec->recharge[i] / 100.0 * g2;
      // Once booked, the depth must go back to zero, or take_leftover_recharge would count it
      // again at the next event start. With a groundwater model it stays in place.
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
      // Cleared after booking, because the next event start adds whatever pond_evap holds to
      // vol_direct_evap.
      rec->pond_evap[i] = 0.0;
    }
    if (!rec->inf_richards) {
      const double column = column_water_held(rec, i);
      double held = column;
      if (rec->water_table_flag && rec->cell_elevation && rec->water_table_elev) {
        // The layered scheme takes its column depth from this cell's soil, so it must be set
        // before the comparison and the sum below use it.
        if (rec->inf_layered_soil)
          rec->soil_moist_depth = soil_thickness(rec, i, 1) + soil_thickness(rec, i, 2);
        const double d = rec->cell_elevation[i] - rec->water_table_elev[i];
        // When the water table lies at or below the column bottom, the zone between them holds
        // water too. For d = 3 m, a column of 100 cm and a drainable porosity of 0.2, held grows
        // by (3 - 1) * 0.2 = 0.4 m.
        if (rec->soil_moist_depth / 100.0 <= d && rec->unsat_drainable_porosity)
          held += (d - rec->soil_moist_depth / 100.0) * rec->unsat_drainable_porosity[i];
      }
      rec->vol_soil_final += g2 * held;
    } else {
      if (rec->net_soil_infil) rec->vol_net_infil_soil += g2 * rec->net_soil_infil[i];
      const int nodes = rec->numcells ? rec->numcells[i] : 0;
      // Nodes 1 to numcells - 1 are the same range start_cells sums into vol_soil_init_evt; the
      // two must match for the balance to close. DZ is in cm, hence the division by 100.
      for (int k = 1; k <= nodes - 1 && rec->DZ && rec->THETA; ++k) {
        // Counts soil nodes, not grid cells.
        rec->cells_at_event_end += 1;
        rec->vol_soil_final += g2 * rec->DZ[i][k] * rec->THETA[i][k] / 100.0;
      }
    }
  }
  rec->vol_direct_evap += rec->vol_et_removed;
  if (rec->inf_richards) {
    // The initial storage is the divisor of the error below, so a zero total is caught here.
    if (rec->vol_soil_init_evt <= 0.0) {
      rec->richards_mass_error = 0.0;
      summary_text(rec, "\n No Unsaturated Cells in Grid, No infiltration \n");
    } else {
      // Error in percent of the initial storage: storage change less net infiltration, plus
      // recharge lost below, less water gained from groundwater. Going from 1000 to 1040 m3 with
      // 50 infiltrated, 8 recharged and none gained gives (40 - 50 + 8) / 1000 * 100 = -0.2.
      rec->richards_mass_error =
          ((rec->vol_soil_final - rec->vol_soil_init_evt - rec->vol_net_infil_soil +
            rec->vol_gw_recharge_evt - rec->vol_gw_to_unsat_evt) /
           rec->vol_soil_init_evt) *
          100.0;
    }
  }
}

// Mean relative soil saturation at the event end.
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
      // A column depth of practically zero counts as saturated, which also avoids dividing by d.
      // Otherwise layer 1's water is spread over the part of the layer within the column: with w1
      // = 0.03, t1 = 0.2 and max1 = 0.4, d = 0.1 gives 0.3 / 0.4 = 0.75, while d = 0.5 gives 0.15
      // / 0.4 = 0.375.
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
  // Runs with none of these schemes, and Richards runs that are not long-term, report 0.
  return 0.0;
}

}  // namespace

void sum_event_infiltration(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  // The event start zeroes infil_depth, so it holds the event's depth here. The volume is added to
  // vol_infiltrated_evt, which is not reset in this step.
  if (any_infiltration(rec) && rec->infil_depth)
    for (int i = 1; i <= n; ++i) rec->vol_infiltrated_evt += g2 * rec->infil_depth[i];
}

void final_surface_water_event(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  final_surface_water(rec, n, g2);
}

void final_soil_water_event(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  final_soil_water(rec, n, g2);
}

void final_saturation_event(model_record* rec) {
  const int n = rec->num_active_cells;
  rec->event_final_saturation = final_saturation(rec, n);
}
