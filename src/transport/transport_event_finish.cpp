// The sediment and constituent parts of the event finish: the final sediment
// volumes on the land and in the channels, and the final constituent masses
// on the land, in the soils, in the channels and bound to sediment. Rows of
// the event-finish table of run control.
#include "channel/channel.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Final sediment volumes.
void final_sediment(model_record* rec, int n) {
  if (!rec->sed_options.soil_erosion_flag) return;
  const int classes = rec->sed_options.num_sed;
  sed_data* sd = rec->ov_sed.get();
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
      // Nodes under a lake keep their bed sand: links taken whole count too.
      if (rec->ltype[link] & (32 | 64)) continue;
      for (int j = 1; j <= rec->og_nx1[link]; ++j) {
        for (int m = 1; m <= rec->num_sand_classes + 1; ++m)
          rec->sand_chan_final += rec->ch_sand_vol[j][link][m];
        rec->washload_final += rec->ch_wash_vol[j][link][0];
      }
    }
  }
}

// Final constituent masses, kg.
void final_constituents(model_record* rec, int n) {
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
          // The dissolved mass the cell holds, kg like every other term.
          rec->OV_MASS_FINAL[c] += m;
          rec->GLOBAL_MASS_FINAL[c] += m;
        }
        rec->GLOBAL_MASS_FINAL[c] += l;
      }
      rec->OV_LAND_MASS_FINAL[c] += l;
      if (rec->soil_con_trans && soil && i <= rec->soil_mass.r)
        for (int k = 1; k <= rec->soil_mass.c; ++k) rec->soil_mass_final[c] += soil[i][k] / 1000.0;
    }
    // What the surface sent into the columns, drew up or exchanged with them
    // on sediment since the soil's last step lies in the top layer at the
    // event's end: the event's soil terms count it as the run's do.
    if (rec->soil_con_trans) {
      const soil_pending_mass p = soil_pending_of(rec, c);
      rec->soil_mass_final[c] += p.net();
      rec->event_soil_totals[evt_soil_infil][c] += p.infiltrated;
      rec->event_soil_totals[evt_soil_uptake][c] += p.from_soil;
      rec->event_soil_uptake_out[c] += p.to_soil;
      rec->event_soil_totals[evt_soil_sed][c] += p.sediment;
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

}  // namespace

void final_sediment_event(model_record* rec) { final_sediment(rec, rec->num_active_cells); }

void final_constituents_event(model_record* rec) {
  final_constituents(rec, rec->num_active_cells);
}
