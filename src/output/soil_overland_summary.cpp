// The soil-column and overland parts of the constituent summaries: the final
// masses of the run, the run summary's soil and overland transport blocks
// and the event summary's soil and overland constituent sections, each with
// its mass-balance error. Masses are printed in kg.
#include <cstdio>
#include <string>

#include "output/output.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Turns the masses gathered during a run or an event into summary text and percentage balance
// errors. The run starts its final masses at zero in start_run_constituent_finals; the soil and
// overland run writers then add to those totals and to the shared GLOBAL_MASS_FINAL, so the reset
// has to come first and each writer should run once per reset. The event writer adds nothing to
// the finals: it reads them as they stand and sets them against the event tables. All three
// writers work out their errors before looking at the stream, so the errors are stored even
// without a summary file.
void text(FILE* f, const char* t) {
  if (f != nullptr) std::fputs(t, f);
}

// Reads as 0 when c lies outside 1..n, so a table shorter than the constituent list adds nothing
// to a balance and the sums below need no test of their own.
double at(const array1d<double>& a, int c) { return c >= 1 && c <= a.n ? a.data[c] : 0.0; }

// Lowest constituent number of type 2, or -1 when there is none. Type 3 entries are not looked at,
// so a run with type 3 alone also gives -1.
int first_nutrient(const model_record* rec) {
  for (int c = 1; c <= rec->num_constituents; ++c)
    if (rec->constituent_type.data[c] == 2) return c;
  return -1;
}

// A contaminant's number indexes contam_names directly, and a number past its end leaves the name
// empty. The soil argument matters for nutrients alone: 1 asks for the soil-side name, 0 for the
// water-side one.
std::string species_name(const model_record* rec, int c, int first, int soil) {
  const int type = rec->constituent_type.data[c];
  std::string name;
  if (type == 1) {
    if (c < static_cast<int>(rec->contam_names.size()))
      name = rec->contam_names[static_cast<std::size_t>(c)];
  } else {
    // The nutrient's position is counted from the first nutrient: with first = 4, constituent 6 is
    // looked up as 2. With no first nutrient the offset falls back to 0.
    nsm_species_name(c - (first < 0 ? c : first), name, soil);
  }
  return name;
}

// The water-side partner of a nutrient soil species (itself for a contaminant); -1 none.
int water_side(const model_record* rec, int c) {
  // Without a positive first_nsm_index there is nothing to count partners from, so the number
  // itself comes back and the caller's partner > 0 test still passes.
  if (rec->constituent_type.data[c] == 1 || rec->first_nsm_index <= 0) return c;
  return nsm_partner(c, rec->first_nsm_index, 0);
}

// Share of the incoming mass that the outgoing side does not account for: in = 200 and out = 198
// give 1.0, and a negative result means more mass was found than came in. At or below the floor
// the result is 0 whatever out holds, which also keeps the division away from zero.
double percent_error(double in, double out, double floor) {
  return in > floor ? (in - out) / in * 100.0 : 0.0;
}

}  // namespace

// Has to run before the run writers, because they add to these totals with +=; values left from
// before would be counted again.
void start_run_constituent_finals(model_record* rec) {
  if (!rec->con_trans_any && !rec->ov_con_trans) return;
  ensure_ov_constituent_tables(rec);
  for (int c = 1; c <= rec->num_constituents; ++c) {
    rec->OV_MASS_FINAL[c] = 0.0;
    // With channel transport on, GLOBAL_MASS_FINAL is left alone, so what it already holds stays
    // in the global total and the soil and overland masses are added on top.
    if (!rec->chan_con_trans) rec->GLOBAL_MASS_FINAL[c] = 0.0;
    rec->OV_LAND_MASS_FINAL[c] = 0.0;
    if (rec->soil_con_trans) rec->soil_mass_final[c] = 0.0;
  }
}

// For each constituent it sums the column, adds the mass still on its way between surface and
// soil, then forms the balance and prints it. The pending masses also go into the cumulative
// terms, so a second call would book them twice.
void write_soil_run_summary(model_record* rec) {
  if (!rec->soil_con_trans) return;
  FILE* f = rec->summary_file.stream;
  ensure_ov_constituent_tables(rec);
  const int n = rec->num_active_cells;
  int first = first_nutrient(rec);
  text(f, "Soil Contaminant Transport Summary \n \n");
  for (int c = 1; c <= rec->num_constituents; ++c) {
    double** soil = rec->soil_mass.plane(c);
    // A constituent without a soil plane skips the cell loop; its final mass then comes from the
    // pending terms alone.
    for (int i = 1; soil != nullptr && i <= n; ++i)
      for (int k = 1; k <= rec->soil_contam_layers; ++k) {
        // The division by 1000 brings the layer masses to the kg of the summary: a layer holding
        // 2500 adds 2.5. The global total takes the same amount, so the two must change together.
        rec->soil_mass_final[c] += soil[i][k] / 1000.0;
        rec->GLOBAL_MASS_FINAL[c] += soil[i][k] / 1000.0;
      }
    // What the surface sent down into the soil, drew up from it or exchanged
    // with it as sorbed mass on sediment since the soil's last step has left
    // the surface but not yet reached the column: it lies in the top layer at
    // the end of the run.
    const soil_pending_mass pending = soil_pending_of(rec, c);
    // Pending masses are already in kg and are not scaled. Final mass and flux terms are corrected
    // together to keep the balance closed: for a nutrient with 3 infiltrated and 1 drawn up, the
    // final mass gains 2 and the uptake 1 on the outgoing side, matching the 3 added to
    // infiltration on the incoming side.
    rec->soil_mass_final[c] += pending.infiltrated - pending.drawn_up;
    rec->GLOBAL_MASS_FINAL[c] += pending.infiltrated - pending.drawn_up;
    rec->soil_mass_infil[c] += pending.infiltrated;
    rec->SOIL_UPTAKE_MASS[c] += pending.drawn_up;
    if (rec->sediment_contam) {
      // Signed: a negative value lowers the final mass and SED_SOIL_MASS alike, and the balance
      // below then treats the net sediment term as a loss.
      rec->soil_mass_final[c] += pending.sediment;
      rec->GLOBAL_MASS_FINAL[c] += pending.sediment;
      rec->SED_SOIL_MASS[c] += pending.sediment;
    }
    const int type = rec->constituent_type.data[c];
    // These two flags pick which uptake and decay terms enter the balance, and the same flags pick
    // the lines printed, so the printed figures can be added up to check the error.
    const bool table = type == 1 && rec->contam_table_flag;
    const bool nutrient = (type == 2 || type == 3) && rec->nutrients;
    // Negative layer mass cleared to 0 is mass the column gained.
    double in = at(rec->OV_LAND_MASS_INIT, c) + at(rec->soil_mass_infil, c) +
                at(rec->SOIL_GW_MASS_IN, c) + at(rec->SOIL_MASS_CLEARED, c);
    double out = at(rec->soil_mass_final, c) + at(rec->SOIL_MASS_LEACHED, c);
    if (rec->water_table_flag) out += at(rec->soil_mass_exfil, c);
    // A table contaminant takes its uptake from the overland table, while a nutrient takes it from
    // SOIL_UPTAKE_MASS. The two cases exclude each other by type, so decay is not counted twice.
    if (table) out += at(rec->SOIL_MASS_DECAY, c) + at(rec->OV_UPTAKE_MASS, c);
    if (nutrient) out += at(rec->SOIL_UPTAKE_MASS, c) + at(rec->SOIL_MASS_DECAY, c);
    if (rec->sediment_contam) {
      // Net deposition counts as a gain. Net erosion is negative, so subtracting it raises the
      // outgoing side: s = -4 adds 4 to out. Moving it across this way keeps in, the divisor of
      // the error, from shrinking.
      const double s = at(rec->SED_SOIL_MASS, c);
      if (s > 0.0) in += s;
      else out -= s;
    }
    rec->SOIL_MASS_ERROR[c] = percent_error(in, out, 1e-6);
    // Comes after the totals and the error, which are needed whether or not there is a file to
    // print to.
    if (f == nullptr) continue;
    text(f, "\n \n");
    if (type == 1 || type == 2 || type == 3) {
      // Reached by a type 3 constituent when the run has no type 2 at all. The first one met
      // becomes the base for the names, so it gets offset 0 and later ones count on from it.
      if (type != 1 && first == -1) first = c;
      std::fprintf(f, "Soil Constituent Transport Summary for %s \n",
                   species_name(rec, c, first, 1).c_str());
    }
    text(f, "\n");
    std::fprintf(f, "Initial Mass in Soil Column   %14.2lf \n", at(rec->OV_LAND_MASS_INIT, c));
    std::fprintf(f, "Final Mass in Soil Column     %14.2lf \n \n", at(rec->soil_mass_final, c));
    std::fprintf(f, "Mass added by infiltration    %14.2lf \n", at(rec->soil_mass_infil, c));
    std::fprintf(f, "Mass seepage up from GW       %14.2lf \n \n", at(rec->SOIL_GW_MASS_IN, c));
    if (table) {
      std::fprintf(f, "Uptake from soil              %14.2lf \n", at(rec->OV_UPTAKE_MASS, c));
      std::fprintf(f, "Soil decay mass               %14.2lf \n", at(rec->SOIL_MASS_DECAY, c));
    }
    if (nutrient) {
      std::fprintf(f, "Uptake from soil (NSM)        %14.2lf \n", at(rec->SOIL_UPTAKE_MASS, c));
      std::fprintf(f, "NSM decay mass               %14.2lf \n", at(rec->SOIL_MASS_DECAY, c));
    }
    if (rec->water_table_flag)
      std::fprintf(f, "Exfiltration mass loss        %14.2lf \n", at(rec->soil_mass_exfil, c));
    std::fprintf(f, "Mass seepage down to GW       %14.2lf \n \n", at(rec->SOIL_MASS_LEACHED, c));
    if (rec->sediment_contam)
      std::fprintf(f, "Sediment eroded(-)/deposited  %14.2lf \n \n", at(rec->SED_SOIL_MASS, c));
    std::fprintf(f, "Soil mass balance error       %14.4lf \n", rec->SOIL_MASS_ERROR[c]);
    if (rec->soil_static_conc)
      text(f, "When using static soil concentrations, mass balance errors represent implied "
              "additions to soil top layer \n");
    text(f, "\n");
  }
}

// Works in two passes: the first sums the final masses over the cells for every constituent, the
// second forms the balances and prints them. Type 3 takes part in the first pass, so its mass
// reaches the global total although it gets no block of its own.
void write_overland_run_summary(model_record* rec) {
  if (!rec->ov_con_trans) return;
  FILE* f = rec->summary_file.stream;
  ensure_ov_constituent_tables(rec);
  const int n = rec->num_active_cells;
  const int classes = rec->sed_options.num_sed;
  text(f, "\n\n *************   Overland Transport Summaries   **************** \n\n");
  const int first = first_nutrient(rec);
  for (int c = 1; c <= rec->num_constituents; ++c) {
    // start_run_constituent_finals does not clear this total, so it is set to zero here before the
    // cells are added.
    if (rec->sediment_contam) rec->OV_ATTACHED_MASS[c] = 0.0;
    // The dissolved mass the cells hold. Not concentration times depth: the
    // water the channels took after the last transport step has left the
    // cells, its mass only goes with the next exchange.
    const double* held = rec->ov_mass.row(c);
    const double* land = rec->ov_land_mass.row(c);
    double** sorbed = rec->sed_sorbed_conc.plane(c);
    for (int i = 1; i <= n; ++i) {
      // A cell that ov_contam_lake_cell picks out is left out of the dissolved total; its
      // undissolved and sorbed masses are still added below.
      if (held != nullptr && !ov_contam_lake_cell(rec, i)) {
        const double m = held[i] / 1000.0;
        rec->OV_MASS_FINAL[c] += m;
        rec->GLOBAL_MASS_FINAL[c] += m;
      }
      if (land != nullptr) {
        rec->OV_LAND_MASS_FINAL[c] += land[i] / 1000.0;
        // With soil transport on, the soil writer has the ground's mass in the global total from
        // the column layers; adding the land mass too would count it twice.
        if (!rec->soil_con_trans) rec->GLOBAL_MASS_FINAL[c] += land[i] / 1000.0;
      }
      // Sorbed mass of the cell: each fine class's concentration times its volume.
      if (rec->sediment_contam && sorbed != nullptr && rec->ov_sed_vol_susp != nullptr) {
        double m = 0.0;
        // Classes with concentrations 20 and 5 in volumes 3 and 2 give 60 + 10 = 70, which enters
        // the totals as 0.07 kg.
        for (int k = 1; k <= classes; ++k) m += sorbed[i][k] * rec->ov_sed_vol_susp[i][k];
        rec->OV_ATTACHED_MASS[c] += m / 1000.0;
        rec->GLOBAL_MASS_FINAL[c] += m / 1000.0;
      }
    }
    // Adds to a cumulative total, so a repeated call would book the sediment-borne outlet mass
    // again.
    if (rec->sediment_contam && rec->chan_explic == 0)
      rec->GLOBAL_MASS_OUT[c] += at(rec->SED_OUTLET_MASS, c);
  }
  for (int c = 1; c <= rec->num_constituents; ++c) {
    const int type = rec->constituent_type.data[c];
    if (type == 3) continue;
    const bool table = type == 1 && rec->contam_table_flag;
    // Decides both whether soil uptake enters the balance and whether its line is printed.
    const bool uptake_case = table || (type == 2 && rec->nutrients);
    double in = at(rec->OV_POINT_MASS, c) + at(rec->OV_MASS_INIT, c) + at(rec->OV_PRECIP_MASS, c) +
                at(rec->OV_MASS_CLEARED, c);
    if (rec->water_table_flag) in += at(rec->OV_EXFIL_MASS, c);
    double out = at(rec->OV_INFIL_MASS, c) + at(rec->OV_MASS_FINAL, c);
    const double uptake = at(rec->OV_UPTAKE_MASS, c);
    if (uptake_case) {
      // Uptake is signed: a positive value is mass gained from the soil, while -2 means the
      // surface gave mass away and adds 2 to the outgoing side.
      if (uptake > 1e-16) in += uptake;
      else out -= uptake;
    }
    // One exit path is counted, not both: the lateral flow to the channels when chan_explic is
    // set, otherwise the outlet mass.
    out += rec->chan_explic ? at(rec->OV_QLAT_MASS, c) : at(rec->OV_MASS_OUT, c);
    out += at(rec->OV_LAKE_MASS, c);  // signed: water from a lake onto the cells brings mass
    if (table) out += at(rec->OV_MASS_DECAY, c);
    if (type == 2) {
      out += at(rec->OV_NSM_MASS_OUT, c);
      in += at(rec->OV_NSM_MASS_IN, c);
    }
    if (rec->sediment_contam) {
      const double s = at(rec->OV_SED_SOURCE_MASS, c);
      if (s > 0.0) in += s;
      else out -= s;
    }
    // The floor is far lower than the 1e-6 of the soil block: an incoming mass of 1e-8 kg still
    // gets a percentage here but would report 0 there.
    rec->OV_MASS_ERROR[c] = percent_error(in, out, 1e-16);
    if (f == nullptr) continue;
    text(f, "\n\n");
    if (type == 1)
      std::fprintf(f, "Overland Constituent Transport Summary for Constituent %5d (%s)\n", c,
                   species_name(rec, c, first, 0).c_str());
    else
      std::fprintf(f, "Overland Constituent Transport Summary for %s \n",
                   species_name(rec, c, first, 0).c_str());
    text(f, "Amounts are total for simulations in (Kg) \n \n");
    std::fprintf(f, "Initial Dissolved mass on ov  %14.2lf \n", at(rec->OV_MASS_INIT, c));
    std::fprintf(f, "Final Dissolved mass on ov    %14.2lf \n", at(rec->OV_MASS_FINAL, c));
    text(f, "\n");
    // With soil transport on, the soil block prints OV_LAND_MASS_INIT as the column's initial
    // mass, so the undissolved lines are left out here.
    if (!rec->soil_con_trans) {
      std::fprintf(f, "Initial undissolved mass      %14.2lf \n", at(rec->OV_LAND_MASS_INIT, c));
      std::fprintf(f, "Final undissolved mass        %14.2lf \n", at(rec->OV_LAND_MASS_FINAL, c));
      text(f, "\n");
    }
    std::fprintf(f, "Point source mass gain        %14.2lf \n", at(rec->OV_POINT_MASS, c));
    if (rec->water_table_flag)
      std::fprintf(f, "Exfiltration mass gain        %14.2lf \n", at(rec->OV_EXFIL_MASS, c));
    std::fprintf(f, "Precipitation mass gain       %14.2lf \n", at(rec->OV_PRECIP_MASS, c));
    if (uptake_case) std::fprintf(f, "Uptake from soil              %14.2lf \n", uptake);
    if (rec->sediment_contam)
      std::fprintf(f, "Sediment source               %14.2lf \n", at(rec->OV_SED_SOURCE_MASS, c));
    text(f, "\n");
    std::fprintf(f, "Mass loss to infiltration     %14.2lf \n", at(rec->OV_INFIL_MASS, c));
    if (rec->chan_explic)
      std::fprintf(f, "Mass loss to stream           %14.2lf \n", at(rec->OV_QLAT_MASS, c));
    // Printed in both channel modes, though with chan_explic set the balance uses the stream loss
    // above instead; leave this line out when checking the error by hand in that case.
    std::fprintf(f, "Outlet mass flux              %14.2lf \n", at(rec->OV_MASS_OUT, c));
    if (table)
      std::fprintf(f, "Mass decay loss on overland   %14.2lf \n", at(rec->OV_MASS_DECAY, c));
    if (type == 2) {
      std::fprintf(f, "Mass gained from NSM kinetics   %14.4lf \n", at(rec->OV_NSM_MASS_IN, c));
      std::fprintf(f, "Mass lost to NSM kinetics       %14.4lf \n", at(rec->OV_NSM_MASS_OUT, c));
    }
    if (rec->chan_lake_flag)
      std::fprintf(f, "Lateral flow to lake          %14.2lf \n", at(rec->OV_LAKE_MASS, c));
    text(f, "\n");
    if (rec->sediment_contam) {
      std::fprintf(f, "Attached to susp sediments    %14.2lf \n", at(rec->OV_ATTACHED_MASS, c));
      if (rec->chan_explic)
        std::fprintf(f, "Attached entering streams     %14.2lf \n", 0.0);
      else
        std::fprintf(f, "Attached exiting watershed    %14.2lf \n", at(rec->SED_OUTLET_MASS, c));
    }
    text(f, "\n");
    std::fprintf(f, "Contam mass balance error       %14.4lf percent \n", rec->OV_MASS_ERROR[c]);
  }
}

// The final masses must be up to date before this call, since they are read and not summed here.
// Errors for all constituents are set first, then the soil sections and the overland sections are
// printed in two separate loops.
void write_soil_overland_event_summary(model_record* rec) {
  FILE* f = rec->summary_file.stream;
  if (!rec->ov_con_trans) return;
  ensure_ov_constituent_tables(rec);
  const int nc = rec->num_constituents;
  const int first = first_nutrient(rec);
  const array1d<double>* soil = rec->event_soil_totals;
  // Errors first.
  for (int c = 1; c <= nc; ++c) {
    const int type = rec->constituent_type.data[c];
    const int partner = water_side(rec, c);
    // Exfiltrated mass is booked under the water-side species, so a soil species has to look it up
    // through its partner; without one it counts as 0.
    const double exfil = partner > 0 ? at(rec->event_ov_exfil_mass, partner) : 0.0;
    if (rec->soil_con_trans) {
      double in = at(soil[evt_soil_mass_init], c) + at(soil[evt_soil_infil], c) +
                  at(soil[evt_soil_gw_in], c);
      double out = at(rec->soil_mass_final, c) + at(soil[evt_soil_leached], c);
      if (rec->water_table_flag) out += exfil;
      // The exchange with surface water is kept as two one-way totals, not one signed value: 5
      // from the soil and 2 back to it add 5 to out and 2 to in. Decay enters for contaminants
      // alone.
      if ((type == 1 && rec->contam_table_flag) || (type != 1 && rec->nutrients)) {
        if (type == 1) out += at(soil[evt_soil_decay], c);
        out += at(soil[evt_soil_uptake], c);
        in += at(rec->event_soil_uptake_out, c);
      }
      if (rec->sediment_contam) {
        const double s = at(soil[evt_soil_sed], c);
        if (s > 0.0) in += s;
        else out -= s;
      }
      rec->event_soil_mass_error[c] = percent_error(in, out, 1e-16);
    }
    // Placed after the soil balance because type 3 has one, but no overland balance. Writing 0
    // keeps an earlier event's value from standing.
    if (type == 3) {
      rec->event_ov_mass_error[c] = 0.0;
      continue;
    }
    double in = at(rec->event_ov_point_mass, c) + at(rec->event_ov_mass_init, c) +
                at(rec->event_ov_precip_mass, c) + at(rec->event_ov_neg_mass, c);
    if (rec->water_table_flag) in += at(rec->event_ov_exfil_mass, c);
    // There is no separate event table for the final dissolved mass; the run's OV_MASS_FINAL
    // serves as the event's end state.
    double out = at(rec->event_ov_infil_mass, c) + at(rec->OV_MASS_FINAL, c);
    const double uptake = at(rec->event_ov_uptake_mass, c);
    if (type == 1 && rec->contam_table_flag) {
      out += at(rec->event_ov_decay_mass, c);
      if (uptake > 0.0) in += uptake;
      else out -= uptake;
    }
    out += rec->chan_explic ? at(rec->event_ov_qlat_mass, c) : at(rec->event_ov_mass_out, c);
    out += at(rec->event_ov_lake_mass, c);
    if (rec->sediment_contam) {
      const double s = at(rec->event_ov_sed_source_mass, c);
      if (s > 0.0) in += s;
      else out -= s;
    }
    if (type == 2 && rec->nutrients) {
      out += at(rec->event_ov_nsm_mass_out, c);
      in += at(rec->event_ov_nsm_mass_in, c);
      // For nutrients, uptake and decay count only when the soil is simulated too, the same
      // condition under which the nutrient uptake line is printed further down.
      if (rec->soil_con_trans) {
        out += at(rec->event_ov_decay_mass, c);
        if (uptake > 0.0) in += uptake;
        else out -= uptake;
      }
    }
    rec->event_ov_mass_error[c] = percent_error(in, out, 1e-16);
  }
  // Leaves only after the loop above, so event_soil_mass_error and event_ov_mass_error are filled
  // even when nothing is printed.
  if (f == nullptr) return;
  if (rec->soil_con_trans) {
    for (int c = 1; c <= nc; ++c) {
      const int type = rec->constituent_type.data[c];
      const int partner = water_side(rec, c);
      text(f, "\n\n");
      std::fprintf(f, "Soil Contaminant Transport Summary for %s \n",
                   species_name(rec, c, first, type == 1 ? 0 : 1).c_str());
      text(f, "\n");
      print_summary_line("%14.2lf", f, "Initial Mass in Soil Column", 0, at(soil[evt_soil_mass_init], c));
      print_summary_line("%14.2lf", f, "Final Mass in Soil Column", 1, at(rec->soil_mass_final, c));
      print_summary_line("%14.2lf", f, "Mass added by infiltration", 1, at(soil[evt_soil_infil], c));
      // Uses the same partner lookup as the balance, so the printed loss is the one that entered
      // the error.
      if (rec->water_table_flag)
        print_summary_line("%14.2lf", f, "Exfiltration mass loss", 0,
                           partner > 0 ? at(rec->event_ov_exfil_mass, partner) : 0.0);
      print_summary_line("%14.2lf", f, "Mass seepage to water table", 0, at(soil[evt_soil_leached], c));
      if (rec->water_table_flag)
        print_summary_line("%14.2lf", f, "Mass seepage from water table", 0, at(soil[evt_soil_gw_in], c));
      if (type == 1 && rec->contam_table_flag) {
        print_summary_line("%14.2lf", f, "Soil decay mass", 0, at(soil[evt_soil_decay], c));
        print_summary_line("%14.2lf", f, "Surface water exchange from soil", 0, at(soil[evt_soil_uptake], c));
        print_summary_line("%14.2lf", f, "Surface water exchange to soil", 0, at(rec->event_soil_uptake_out, c));
      }
      if (type != 1 && rec->nutrients) {
        print_summary_line("%14.2lf", f, "NSM surface water exchange from soil", 0,
                           at(soil[evt_soil_uptake], c));
        print_summary_line("%14.2lf", f, "NSM surface water exchange to soil", 0,
                           at(rec->event_soil_uptake_out, c));
      }
      if (rec->sediment_contam)
        print_summary_line("%14.2lf", f, "Sediment eroded(-)/deposited(+)", 0, at(soil[evt_soil_sed], c));
      text(f, "\n");
      print_summary_line("%14.4lf", f, "Soil mass balance error", 0, rec->event_soil_mass_error[c]);
      if (rec->soil_static_conc)
        text(f, "When using static soil concentrations, mass balance errors represent implied "
                "additions to soil top layer \n");
    }
  }
  for (int c = 1; c <= nc; ++c) {
    const int type = rec->constituent_type.data[c];
    if (type == 3) continue;
    const bool table = type == 1 && rec->contam_table_flag;
    text(f, "\n \n");
    std::fprintf(f, "Overland Contaminant Transport Summary for %s \n",
                 species_name(rec, c, first, 0).c_str());
    text(f, "Amounts are total mass for event in (Kg) \n \n");
    print_summary_line("%14.2lf", f, "Initial Dissolved Mass on Overland", 0, at(rec->event_ov_mass_init, c));
    print_summary_line("%14.2lf", f, "Final Dissolved Mass on Overland", 0, at(rec->OV_MASS_FINAL, c));
    if (rec->sediment_contam) {
      const int n = rec->num_active_cells;
      const int classes = rec->sed_options.num_sed;
      double** sorbed = rec->sed_sorbed_conc.plane(c);
      // Summed afresh from the present cell values instead of taken from OV_ATTACHED_MASS, which
      // the run writer fills. With 0.5 kg attached and 2.0 kg dissolved the total line shows 2.5.
      double attached = 0.0;
      for (int i = 1; sorbed != nullptr && rec->ov_sed_vol_susp != nullptr && i <= n; ++i)
        for (int k = 1; k <= classes; ++k) attached += sorbed[i][k] * rec->ov_sed_vol_susp[i][k];
      attached /= 1000.0;
      print_summary_line("%14.2lf", f, "Final attached to susp seds", 0, attached);
      print_summary_line("%14.2lf", f, "Final total (attached+dissolved)", 0, attached + at(rec->OV_MASS_FINAL, c));
    }
    text(f, "\n");
    if (!rec->soil_con_trans && rec->contam_table_flag) {
      print_summary_line("%14.2lf", f, "Initial undissolved mass", 0, at(rec->event_ov_land_mass, c));
      print_summary_line("%14.2lf", f, "Final undissolved mass", 0, at(rec->OV_LAND_MASS_FINAL, c));
      text(f, "\n");
    }
    print_summary_line("%14.2lf", f, "Point source mass gain", 0, at(rec->event_ov_point_mass, c));
    if (rec->water_table_flag)
      print_summary_line("%14.2lf", f, "Exfiltration gain", 0, at(rec->event_ov_exfil_mass, c));
    print_summary_line("%14.2lf", f, "Precipitation gain", 0, at(rec->event_ov_precip_mass, c));
    if (table) print_summary_line("%14.2lf", f, "Uptake from soil", 0, at(rec->event_ov_uptake_mass, c));
    if (type == 2 && rec->nutrients && rec->soil_con_trans)
      print_summary_line("%14.2lf", f, "Uptake from soil (NSM)", 0, at(rec->event_ov_uptake_mass, c));
    if (type == 2)
      print_summary_line("%14.4lf", f, "Gained from NSM kinetics", 0, at(rec->event_ov_nsm_mass_in, c));
    text(f, "\n");
    print_summary_line("%14.2lf", f, "Infiltration", 0, at(rec->event_ov_infil_mass, c));
    // Prints just the exit path that the event balance used, unlike the run summary, which prints
    // the outlet flux in both modes.
    if (rec->chan_explic)
      print_summary_line("%14.2lf", f, "Lateral flow to streams", 0, at(rec->event_ov_qlat_mass, c));
    else
      print_summary_line("%14.2lf", f, "Outlet flux", 0, at(rec->event_ov_mass_out, c));
    if (table) print_summary_line("%14.2lf", f, "Decay loss", 0, at(rec->event_ov_decay_mass, c));
    if (type == 2)
      print_summary_line("%14.4lf", f, "Loss to NSM kinetics", 0, at(rec->event_ov_nsm_mass_out, c));
    if (rec->chan_lake_flag)
      print_summary_line("%14.2lf", f, "Flux to lake", 0, at(rec->event_ov_lake_mass, c));
    // This amount stands on the gain side of the event balance, so it has to be added to the gains
    // when the error is checked by hand.
    print_summary_line("%14.2lf", f, "Negative mass", 0, at(rec->event_ov_neg_mass, c));
    if (rec->sediment_contam) {
      print_summary_line("%14.2lf", f, "Sediment source", 0, at(rec->event_ov_sed_source_mass, c));
      text(f, "\n");
      if (rec->chan_explic)
        print_summary_line("%14.2lf", f, "Attached entering channels", 0, 0.0);
      else
        print_summary_line("%14.2lf", f, "Attached exiting outlet", 0, at(rec->event_sed_outlet_mass, c));
      if (rec->chan_lake_flag) print_summary_line("%14.2lf", f, "Attached entering lakes", 0, 0.0);
    }
    text(f, "\n");
    print_summary_line("%14.4lf", f, "Dissolved mass balance error", 0, rec->event_ov_mass_error[c]);
  }
  text(f, "\n");
}
