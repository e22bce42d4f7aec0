// The constituent and sediment parts of the event start: the overland
// constituent schedules, event accounts and initial masses, and the sediment
// that settles between events with the constituents bound to it. Rows of the
// event-start table of run control.
#include "channel/channel.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Writes outside 1..n are dropped without a message, so a list shorter than the constituent count,
// or one whose n is 0, is passed over.
void set(array1d<double>& list, int c, double v) {
  if (c >= 1 && c <= list.n) list.data[c] = v;
}

void zero(array1d<double>& list, int c) { set(list, c, 0.0); }

// A read outside 1..n gives 0.0, so an at() followed by a set() on a short list changes nothing.
double at(const array1d<double>& list, int c) { return c >= 1 && c <= list.n ? list.data[c] : 0.0; }

// Overland constituents: schedules, event accounts and the event's initial masses.
void start_constituents(model_record* rec, int n, double t1) {
  // The step lengths and the last times are copied from the overland flow, and infiltration keeps
  // its own pair of times. These source fields must therefore hold the event's values before this
  // runs.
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
  // The nutrient clocks take overland_next_time as it stands, not t1, so it too has to be set
  // beforehand.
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
    // The initial masses further down are built with +=, so event_ov_mass_init and
    // event_ov_land_mass must be zeroed here first or the previous event's sums would carry over.
    array1d<double>* event_lists[] = {
        &rec->event_ov_precip_mass, &rec->event_ov_decay_mass, &rec->event_ov_uptake_mass,
        &rec->event_ov_qlat_mass,   &rec->event_ov_mass_out,   &rec->event_ov_infil_mass,
        &rec->event_ov_point_mass,  &rec->event_ov_mass_init,  &rec->event_ov_land_mass,
        &rec->event_ov_neg_mass,    &rec->event_ov_exfil_mass};
    for (array1d<double>* l : event_lists) zero(*l, c);
    array1d<double>* own_lists[] = {&rec->event_soil_uptake_out, &rec->event_ov_sed_source_mass,
                                    &rec->event_sed_outlet_mass, &rec->event_ov_lake_mass};
    for (array1d<double>* l : own_lists) zero(*l, c);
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
          // evt_lake_in serves as a count here: without lakes only the slots numbered below it are
          // cleared. Slots that exist only with lakes must therefore keep the numbers from
          // evt_lake_in upward.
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
      // A cell for which chan_lake_cell holds adds no dissolved mass, yet its land mass is still
      // counted on the next line. The division turns the stored mass into kg: an entry of 2500
      // adds 2.5.
      if (mass && i <= rec->ov_mass.row_length && !chan_lake_cell(rec, i))
        rec->event_ov_mass_init[c] += mass[i] / 1000.0;
      if (land && i <= rec->ov_land_mass.row_length) rec->event_ov_land_mass[c] += land[i] / 1000.0;
      if (rec->soil_con_trans && soil && i <= rec->soil_mass.r)
        for (int k = 1; k <= rec->soil_mass.c; ++k)
          rec->event_soil_totals[evt_soil_mass_init][c] += soil[i][k] / 1000.0;
    }
    // What the surface sent into the columns, drew up or exchanged with them
    // before the event and the soil step has not yet taken in lies in the top
    // layer at the start: the event's initial mass holds it, and its soil terms
    // start without it, since the next soil step books it whole.
    if (rec->soil_con_trans) {
      // This has to follow the cell loop, because the initial mass is added to while the other
      // terms are overwritten. With 3 kg infiltrated but pending, the infiltration term starts at
      // -3 and returns to 0 when the soil step books the 3. If no soil step comes during the
      // event, final_constituents adds the pending 3 back instead.
      const soil_pending_mass p = soil_pending_of(rec, c);
      array1d<double>* terms = rec->event_soil_totals;
      set(terms[evt_soil_mass_init], c, at(terms[evt_soil_mass_init], c) + p.net());
      set(terms[evt_soil_infil], c, -p.infiltrated);
      set(terms[evt_soil_uptake], c, -p.from_soil);
      set(rec->event_soil_uptake_out, c, -p.to_soil);
      set(terms[evt_soil_sed], c, -p.sediment);
    }
  }
}

// Sediment at the event start: suspended sediment settles, with the
// constituents bound to it.
void start_sediment(model_record* rec, int n) {
  const int classes = rec->sed_options.num_sed;
  sed_data* sd = rec->ov_sed.get();
  const bool contam = rec->sediment_contam && rec->ov_sed_vol_susp;
  if (sd && sd->vol_sed) {
    for (int i = 1; i <= n; ++i) {
      for (int k = 1; k <= classes; ++k) {
        // The suspended volume moves to the loose deposit and is passed to the bed booking. Both
        // read slot 2, so it may be zeroed only at the end of the class loop.
        sd->vol_sed[i][k][3] += sd->vol_sed[i][k][2];
        book_cell_bed_change(rec, i, k, sd->vol_sed[i][k][2]);
        if (contam) {
          for (int c = 1; c <= rec->num_constituents; ++c) {
            double** t = rec->sed_bound_class_mass.plane(c);
            double* a = rec->sed_bound_mass.row(c);
            double* b = rec->sed_bound_soil_mass.row(c);
            // A missing or too small class table skips only the bound constituent; the sediment
            // volume itself still settles.
            if (!t || i > rec->sed_bound_class_mass.r || k > rec->sed_bound_class_mass.c) continue;
            // Every constituent reads the same suspended volume, so ov_sed_vol_susp is cleared
            // after this loop and not inside it.
            const double m = rec->ov_sed_vol_susp[i][k] * t[i][k];
            // Index 0 gets the same addition as the cell. Cell sums must start at 1, as in
            // final_constituents, or the mass would count twice.
            if (a && i <= rec->sed_bound_mass.row_length) {
              a[i] += m;
              a[0] += m;
            }
            if (b && i <= rec->sed_bound_soil_mass.row_length) {
              b[i] -= m;
              // The row is held at zero: 5 less 8 leaves 0, not -3.
              if (b[i] < 0.0) b[i] = 0.0;
            }
            t[i][k] = 0.0;
            t[i][0] = 0.0;
          }
        }
        sd->vol_sed[i][k][2] = 0.0;
        if (contam) rec->ov_sed_vol_susp[i][k] = 0.0;
      }
      // The class loop starts at 1, so the total in class 0 needs its own reset.
      sd->vol_sed[i][0][2] = 0.0;
      if (contam) rec->ov_sed_vol_susp[i][0] = 0.0;
    }
  }
  // Without channel sediment the lake resets at the end are skipped as well.
  if (!rec->chan_sediment_flag) return;
  rec->evt_washload_outlet = 0.0;
  rec->evt_max_washload_rate = 0.0;
  rec->evt_sand_outlet = 0.0;
  rec->evt_sand_to_chan = 0.0;
  rec->evt_sand_chan_init = 0.0;
  rec->evt_washload_init = 0.0;
  if (rec->evt_chan_sed_in) rec->evt_chan_sed_in.fill(0.0);
  // The clean-up total is noted, not reset, and counts as 0 where the array does not exist.
  rec->evt_wash_cleanup_start = rec->chan_wash_cleanup ? rec->chan_wash_cleanup[0] : 0.0;
  if (rec->ch_sand_vol && rec->ch_wash_vol && rec->ltype && rec->og_nx1) {
    for (int link = 1; link <= rec->num_links; ++link) {
      // Nodes under a lake keep their bed sand: links taken whole count too.
      if (rec->ltype[link] & (32 | 64)) continue;
      // Link filter, node range and class range match those in final_sediment, so the initial and
      // final volumes cover the same nodes. Change one and the other must follow.
      for (int j = 1; j <= rec->og_nx1[link]; ++j) {
        // The sand has one slot more than num_sand_classes, and it counts too; the wash load is
        // read from slot 0 alone.
        for (int m = 1; m <= rec->num_sand_classes + 1; ++m)
          rec->evt_sand_chan_init += rec->ch_sand_vol[j][link][m];
        rec->evt_washload_init += rec->ch_wash_vol[j][link][0];
      }
    }
  }
  if (rec->chan_lake_flag && rec->SS_vol_lake && rec->lake_chan_sand) {
    // The table is allocated at the first event that needs it and then reused. The loop condition
    // tests it again, so a failed allocation skips the copy.
    if (!rec->evt_lake_sed_base) rec->evt_lake_sed_base.alloc(rec->num_lakes, 6, "evt_lake_sed_base");
    // Row 0 stands for all lakes together. With three lakes its suspended volume is the sum over
    // 1..3, while row 2 takes lake 2 alone; the other columns read index 0 directly.
    for (int lake = 0; lake <= rec->num_lakes && rec->evt_lake_sed_base; ++lake) {
      double* b = rec->evt_lake_sed_base[lake];
      double susp = 0.0;
      for (int l = (lake == 0 ? 1 : lake); l <= (lake == 0 ? rec->num_lakes : lake); ++l)
        susp += rec->SS_vol_lake[l][0];
      b[0] = susp;
      // The running totals are copied and left untouched, so an event's share can be had by
      // subtraction: 120 at the start and 150 at the end make 30.
      b[1] = rec->GLOBAL_SS_vol_lake_to_chan[lake][0];
      b[2] = rec->GLOBAL_SS_vol_chan_to_lake[lake][0];
      b[3] = rec->GLOBAL_SS_vol_overland_to_lake[lake][0];
      b[4] = rec->GLOBAL_SS_vol_lake_settled[lake][0];
      b[5] = rec->lake_chan_sand[lake];
      b[6] = rec->lake_bank_sand[lake];
    }
  }
  if (rec->chan_lake_flag) {
    rec->evt_washload_into_lakes = 0.0;
    rec->evt_washload_settled_lakes = 0.0;
    double** lake_tables[] = {rec->SS_vol_overland_to_lake, rec->SS_vol_lake_to_overland,
                              rec->SS_vol_lake_settled, rec->SS_vol_lake_to_chan,
                              rec->SS_vol_chan_to_lake};
    // Row 0 and class 0 are cleared with the rest. SS_vol_lake is not in the list, so what is
    // suspended in the lakes carries over into the event.
    for (double** t : lake_tables) {
      if (!t) continue;
      for (int lake = 0; lake <= rec->num_lakes; ++lake)
        for (int m = 0; m <= rec->num_fine_classes; ++m) t[lake][m] = 0.0;
    }
  }
}

}  // namespace

void start_constituents_event(model_record* rec) {
  const int n = rec->num_active_cells;
  // t1 is the end of the event's first step: julian_time 100.0 with a step of 0.01 days gives
  // 100.01. The clock and the step length must be set before the call.
  const double t1 = rec->julian_time + rec->timestep_days;
  start_constituents(rec, n, t1);
}

void start_sediment_event(model_record* rec) { start_sediment(rec, rec->num_active_cells); }
