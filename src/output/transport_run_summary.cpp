// End-of-run constituent summaries of the channels, channel lakes and the
// whole watershed: final masses, each budget in kg with its mass-balance
// error, and the nutrient rate totals. Written by the run summary after the
// water balance; the sediment, soil and overland blocks come from their own
// writers.
#include <cstdio>
#include <string>

#include "output/output.h"
#include "output/map_files.h"
#include "output/transport_summary.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Bit 32 or 64 alone rules a link out; bit 128 does so only together with 4, 8 or 16. So 4 and 128
// both pass, while 132 (128 + 4) and 33 (32 + 1) fail.
bool ordinary(int t) {
  if (t & (32 | 64)) return false;
  return !((t & 128) && (t & (4 | 8 | 16)));
}

// Missing arrays and indices outside 0 to n read as 0.0, so optional budget terms drop out of the
// sums by themselves.
double at(const array1d<double>& a, int c) { return a.data && c >= 0 && c <= a.n ? a.data[c] : 0.0; }
double at(const owning_array<double>& a, int c) {
  return a.data() && c >= 0 && c <= a.size() ? a[c] : 0.0;
}
// Writes outside the array are dropped silently. Together with at() this lets running sums such as
// set(a, c, at(a, c) + m) run without a test when the array was not allocated.
void set(array1d<double>& a, int c, double v) {
  if (a.data && c >= 0 && c <= a.n) a.data[c] = v;
}
void put(std::FILE* f, const char* s) { std::fputs(s, f); }

// Share of the inputs not found again, in percent: in = 50 and out = 49 give 2. Inputs at or below
// the floor give 0, so a nearly empty budget does not blow up the quotient.
double percent_error(double in, double out, double floor) {
  return in > floor ? (in - out) / in * 100.0 : 0.0;
}

}  // namespace

// Gives the lowest index of type 2, which constituent_display_name uses as the origin for species
// numbers, or -1 when there is none.
int first_nutrient_constituent(const model_record* rec) {
  for (int c = 1; c <= rec->num_constituents; ++c)
    if (rec->constituent_type.data && c <= rec->constituent_type.n && rec->constituent_type.data[c] == 2)
      return c;
  return -1;
}

// Types 2 and 3 are named by their distance from the first type 2 constituent: with that at 4,
// constituent 6 asks for species 2. This needs the species to stand in the constituent list in the
// order nsm_species_name numbers them, without gaps. If no type 2 exists the name is empty.
std::string constituent_display_name(const model_record* rec, int c) {
  const int type = c <= rec->constituent_type.n ? rec->constituent_type.data[c] : 0;
  if (type == 2 || type == 3) {
    const int first = first_nutrient_constituent(rec);
    std::string name;
    if (first >= 1) nsm_species_name(c - first, name, 0);
    return name;
  }
  // contam_names is indexed by the constituent number itself, so a size of 3 serves constituents 1
  // and 2. Anything outside gives an empty name.
  if (c >= 1 && c < static_cast<int>(rec->contam_names.size()))
    return rec->contam_names[static_cast<std::size_t>(c)];
  return std::string();
}

// Rebuilds the end-of-run masses from the present concentrations and volumes instead of adding up
// fluxes, which is what lets the budgets check the fluxes against them. It overwrites
// GLOBAL_MASS_FINAL, so masses from other parts of the watershed can only be added after it.
void channel_final_masses(model_record* rec) {
  if (!rec->chan_con_trans || !rec->chan_contam_ready) return;
  const int NC = rec->num_constituents;
  const bool lakes = rec->chan_lake_flag && rec->lake_mass.data();
  if (lakes)
    for (int c = 1; c <= NC; ++c) {
      // The lakes' block counts the dissolved mass of their water; the
      // watershed's also what waits to join it from the cells, what is sorbed
      // to the lakes' fines and what has settled with them on the lake beds.
      double m = 0.0, held = 0.0;
      for (int l = 1; l <= rec->num_lakes; ++l) {
        m += rec->lake_mass[c][l] / 1000.0;
        held += lake_held_beyond_dissolved(rec, c, l) / 1000.0;
      }
      set(rec->lake_mass_final, c, m);
      set(rec->GLOBAL_MASS_FINAL, c, m + held);
    }
  // The channel sums start from zero for each constituent. GLOBAL_MASS_FINAL is cleared only
  // without lakes, since the loop above has already put the lake masses in it and clearing it
  // would lose them.
  for (int c = 1; c <= NC; ++c) {
    set(rec->chan_mass_final, c, 0.0);
    if (rec->chan_attached_final.data()) rec->chan_attached_final[c] = 0.0;
    if (!lakes) set(rec->GLOBAL_MASS_FINAL, c, 0.0);
  }
  // Without sediment classes the count is 0 and the attached loop below does not run, which keeps
  // it from dereferencing ov_sed.
  const int F = rec->ov_sed && rec->ov_sed->sed_class.data() ? rec->num_fine_classes : 0;
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!ordinary(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) {
      const double V = rec->stream_area[j][l] * rec->link_dx[l];
      // The concentration rows are flat, with maxnodes_plus1 places per link: for a stride of 10,
      // node 3 of link 2 is at 23. The hydraulic arrays are indexed the other way round, node
      // first and then link.
      const int k = l * rec->maxnodes_plus1 + j;
      for (int c = 1; c <= NC; ++c) {
        const double* conc = rec->stream_conc.row(c);
        if (!conc) continue;
        // Volume times concentration, scaled to kg: an area of 4 and a length of 50 give 200, and
        // at a concentration of 5 the node holds 1.0.
        const double m = V * conc[k] / 1000.0;
        set(rec->chan_mass_final, c, at(rec->chan_mass_final, c) + m);
        set(rec->GLOBAL_MASS_FINAL, c, at(rec->GLOBAL_MASS_FINAL, c) + m);
        if (rec->sediment_contam && rec->chan_sed_contam_node_conc.data() && rec->ch_wash_vol.data())
          for (int o = 1; o <= F; ++o) {
            // The concentration is looked up by the sediment class that sed_class assigns to fine
            // class o, the volume by o itself; the two indices are not interchangeable.
            const double a = rec->chan_sed_contam_node_conc[c][k][rec->ov_sed->sed_class[o]] *
                             rec->ch_wash_vol[j][l][o] / 1000.0;
            // Attached mass counts in the watershed total but stays out of chan_mass_final, which
            // has to remain dissolved mass only for the channel budget.
            rec->chan_attached_final[c] += a;
            set(rec->GLOBAL_MASS_FINAL, c, at(rec->GLOBAL_MASS_FINAL, c) + a);
          }
      }
    }
  }
}

// Unlike the event summary, this works out the errors while it prints, from the run totals and the
// final masses of channel_final_masses, which must have run before.
void write_channel_constituent_run_summary(model_record* rec, std::FILE* f) {
  if (!rec->chan_con_trans || !rec->chan_contam_ready) return;
  const chan_mass_totals& t = rec->chan_run_totals;
  const bool lakes = rec->chan_lake_flag && rec->lake_mass.data();
  const bool table = rec->contam_table_flag != 0;
  put(f, "\n\n *************   Channel Transport Summaries   **************** \n\n");
  for (int c = 1; c <= rec->num_constituents; ++c) {
    const int type = rec->constituent_type.data[c];
    if (type == 3) continue;
    const double init = at(rec->chan_mass_run_init, c), fin = at(rec->chan_mass_final, c);
    // Groundwater is signed: a net loss to the ground reduces the inputs.
    double in = at(t.point, c) + init + at(t.ov_in, c) + at(t.gw, c);
    // What clearing dry and negative nodes removed counts with the outputs.
    double out = fin + at(t.outlet, c) + at(t.cleanup, c);
    if (lakes) {
      in += at(t.lake_to_chan, c);
      // A positive exchange leaves the channels. The lake budget further down takes the same
      // figure as an input, so what one loses the other gains.
      out += at(t.chan_to_lake, c) + at(t.lake_exchange, c);
    }
    // Decay counts only under the condition that also prints its row, so the error agrees with the
    // rows shown.
    if (type == 1 && table) out += at(t.decay, c);
    if (type == 2) {
      // Gains and losses by kinetics are entered gross on their own sides and not as a net figure,
      // which makes the inputs, and so the divisor of the error, larger.
      out += at(t.nsm_loss, c);
      in += at(t.nsm_gain, c);
      if (lakes) {
        out += at(t.lake_nsm_loss, c);
        in += at(t.lake_nsm_gain, c);
      }
    }
    const double sed = at(t.sed_exchange, c);
    // The sign picks the side: sed = 3 adds 3 to the inputs, sed = -3 adds 3 to the outputs.
    if (rec->sediment_contam) {
      if (sed > 0.0) in += sed;
      else out -= sed;
    }
    rec->chan_mass_error[c] = percent_error(in, out, 1e-16);
    put(f, "\n \n");
    // Type 1 is headed by its number and the others by name, so a missing contaminant name cannot
    // leave this heading blank.
    if (type == 1) std::fprintf(f, "Channel Contaminant Transport Summary for Contaminant %5d \n", c);
    else std::fprintf(f, "Channel Contaminant Transport Summary for %s \n", constituent_display_name(rec, c).c_str());
    put(f, "Amounts are total for simulations in (Kg) \n \n");
    put(f, "Dissolved\n");
    std::fprintf(f, "Initial Mass in Channels      %14.2lf \n", init);
    std::fprintf(f, "Final Mass in Channels        %14.2lf \n \n", fin);
    std::fprintf(f, "Mass gain from overland       %14.2lf \n", at(t.ov_in, c));
    std::fprintf(f, "Point source mass gain        %14.2lf \n", at(t.point, c));
    if (lakes) std::fprintf(f, "Flux from lake                %14.2lf \n", at(t.lake_to_chan, c));
    if (rec->stream_loss) std::fprintf(f, "Groundwater mass gain/loss    %14.2lf \n \n", at(t.gw, c));
    std::fprintf(f, "Outlet mass flux              %14.2lf \n", at(t.outlet, c));
    if (type == 1 && table) std::fprintf(f, "Mass decay loss               %14.2lf \n", at(t.decay, c));
    if (type == 2) {
      std::fprintf(f, "Mass gained from NSM kinetics   %14.6lf \n", at(t.nsm_gain, c));
      std::fprintf(f, "Mass lost to NSM kinetics       %14.6lf \n", at(t.nsm_loss, c));
    }
    if (lakes) {
      std::fprintf(f, "Flux to lake                  %14.2lf \n", at(t.chan_to_lake, c));
      std::fprintf(f, "Exchange with lake            %14.2lf \n", at(t.lake_exchange, c));
    }
    if (rec->sediment_contam) std::fprintf(f, "Exchange with sediment        %14.2lf \n", sed);
    put(f, "\n");
    std::fprintf(f, "Dissolved mass balance error       %14.4lf percent \n", rec->chan_mass_error[c]);
    put(f, "\n");
    put(f, "Attached\n");
    if (rec->sediment_contam) {
      std::fprintf(f, "Lateral flow into channels    %14.2lf \n", at(t.attached_in, c));
      std::fprintf(f, "Final suspended               %14.2lf \n", at(rec->chan_attached_final, c));
      // Same exchange seen from the sediment, hence the opposite sign to the dissolved row.
      std::fprintf(f, "Exchange with dissolved       %14.2lf \n", -sed);
      std::fprintf(f, "Exiting outlet                %14.2lf \n", at(t.attached_out, c));
    }
    put(f, "\n");
    // The rest of the loop body is the lake block, so anything to be printed for every constituent
    // has to stand above this line.
    if (!lakes) continue;
    const double linit = at(rec->lake_mass_run_init, c), lfin = at(rec->lake_mass_final, c);
    // Inputs of the lakes, with the channel outflow and the exchange entering with the sign they
    // had as channel outputs.
    double lin = at(t.chan_to_lake, c) + linit + at(t.lake_point, c) + at(t.lake_ov_in, c) +
                 at(t.lake_precip, c) + at(t.lake_exchange, c);
    // Groundwater enters the lake budget only when calc_loss is allocated, though its row below is
    // printed in either case.
    if (rec->calc_loss.data()) lin += at(t.lake_gw, c);
    // Dissolved mass the lakes' fines took up (negative) or gave back, as in
    // the event summary.
    if (rec->sediment_contam) lin += at(t.lake_sed_exchange, c);
    double lout = at(t.lake_to_chan, c) + lfin + at(t.lake_cleanup, c);
    if (type == 1 && table) lout += at(t.lake_decay, c);
    // Guards against a zero or negative input sum, where the error is reported as 0.
    rec->lake_mass_error[c] = lin > 0.0 ? (lin - lout) / lin * 100.0 : 0.0;
    put(f, "\n \n");
    std::fprintf(f, "Lake Contaminant Transport Summary for Constituent %5d \n", c);
    put(f, "Amounts are total for simulations in (Kg) \n \n");
    std::fprintf(f, "Initial Mass in Lakes         %14.2lf \n", linit);
    std::fprintf(f, "Final Mass in Lakes           %14.2lf \n \n", lfin);
    std::fprintf(f, "Mass gain from overland       %14.2lf \n", at(t.lake_ov_in, c));
    std::fprintf(f, "Mass channel trib inflow      %14.2lf \n", at(t.chan_to_lake, c));
    std::fprintf(f, "Mass lake outlet flow         %14.2lf \n", at(t.lake_to_chan, c));
    std::fprintf(f, "Lake chan exchange mass       %14.2lf \n", at(t.lake_exchange, c));
    std::fprintf(f, "Point source mass gain        %14.2lf \n", at(t.lake_point, c));
    std::fprintf(f, "Groundwater mass gain/loss    %14.2lf \n \n", at(t.lake_gw, c));
    std::fprintf(f, "Precip mass flux              %14.2lf \n", at(t.lake_precip, c));
    std::fprintf(f, "Mass decay loss               %14.2lf \n \n", at(t.lake_decay, c));
    std::fprintf(f, "Contam mass balance error       %14.4lf percent \n \n", rec->lake_mass_error[c]);
    for (int m = 1; m <= rec->num_lakes; ++m) {
      // The mass is scaled to kg, the concentration is printed as stored.
      std::fprintf(f, "Final Mass in lake %d = %14.2lf \n", m, rec->lake_mass[c][m] / 1000.0);
      std::fprintf(f, "Final Conc in lake %d = %14.2lf \n \n", m, rec->lake_conc[c][m]);
    }
  }
}

// Balances the whole watershed, so transfers between channels and lakes do not appear. Besides
// printing, it adds groundwater losses, cleared mass and, without soil transport, infiltration to
// GLOBAL_MASS_OUT. It must therefore run once per run: a second call would count them again.
void write_global_constituent_run_summary(model_record* rec, std::FILE* f) {
  if (!rec->con_trans_any) return;
  const bool table = rec->contam_table_flag != 0;
  const bool chan = rec->chan_con_trans && rec->chan_contam_ready;
  put(f, "\n\n *************   Global Transport Summaries   **************** \n\n");
  double N = 0.0;  // net nutrient kinetics, summed over the species
  for (int c = 1; c <= rec->num_constituents; ++c) {
    const int type = rec->constituent_type.data[c];
    double in = at(rec->GLOBAL_POINT_SOURCE, c) + at(rec->GLOBAL_MASS_INIT, c) +
                at(rec->GLOBAL_PRECIP_MASS, c);
    // A copy of the outflow before the additions below. Each later addition has to go both to this
    // sum and to GLOBAL_MASS_OUT, or the printed total and the error would disagree.
    double out = at(rec->GLOBAL_MASS_OUT, c) + at(rec->GLOBAL_MASS_FINAL, c);
    if (type == 1 && table) out += at(rec->GLOBAL_MASS_DECAY, c);
    if (type == 2) {
      in += at(rec->OV_NSM_MASS_IN, c);
      out += at(rec->OV_NSM_MASS_OUT, c);
      N += at(rec->OV_NSM_MASS_IN, c) - at(rec->OV_NSM_MASS_OUT, c);
      // Channel kinetics join the overland ones only when channel transport is active, so totals
      // of an inactive channel part stay out.
      if (chan) {
        in += at(rec->chan_run_totals.nsm_gain, c);
        out += at(rec->chan_run_totals.nsm_loss, c);
        N += at(rec->chan_run_totals.nsm_gain, c) - at(rec->chan_run_totals.nsm_loss, c);
      }
    }
    if (rec->chan_explic && (rec->water_table_flag || rec->stream_loss)) {
      const double gw = at(rec->GLOBAL_GW_MASS, c);
      if (gw > 0.0) {
        in += gw;
      } else {
        // Here gw is zero or negative, so subtracting it raises the outputs: gw = -4 adds 4 to
        // this sum and 4 to the stored outflow.
        out -= gw;
        set(rec->GLOBAL_MASS_OUT, c, at(rec->GLOBAL_MASS_OUT, c) - gw);
      }
    }
    // What the channel and lake clean-up took from dry nodes (or gave back
    // to negative ones) leaves the watershed, as in their own budgets.
    if (chan) {
      // Signed, so a negative clean-up total lowers the outputs.
      double cleared = at(rec->chan_run_totals.cleanup, c);
      if (rec->chan_lake_flag && rec->lake_mass.data())
        cleared += at(rec->chan_run_totals.lake_cleanup, c);
      out += cleared;
      set(rec->GLOBAL_MASS_OUT, c, at(rec->GLOBAL_MASS_OUT, c) + cleared);
    }
    // With soil constituents the soil columns are inside the watershed: what
    // seeps up into them from groundwater enters it. Negative masses cleared
    // on the cells (and in the soil layers) are inputs, as in their budgets.
    in += at(rec->OV_MASS_CLEARED, c);
    // These two terms apply only when the soil is part of the balance.
    if (rec->soil_con_trans) in += at(rec->SOIL_GW_MASS_IN, c) + at(rec->SOIL_MASS_CLEARED, c);
    // Without soil constituents the boundary lies at the ground surface: infiltrated mass has left
    // the watershed, and exfiltrated mass enters it when there is a water table.
    if (!rec->soil_con_trans) {
      if (rec->water_table_flag) in += at(rec->OV_EXFIL_MASS, c);
      out += at(rec->OV_INFIL_MASS, c);
      set(rec->GLOBAL_MASS_OUT, c, at(rec->GLOBAL_MASS_OUT, c) + at(rec->OV_INFIL_MASS, c));
    }
    set(rec->GLOBAL_MASS_CON_ERROR, c, in > 0.0 ? (in - out) / in * 100.0 : 0.0);
    put(f, "\n \n");
    if (type == 1) std::fprintf(f, "Contaminant Transport Global Summary for Contaminant %5d \n", c);
    else if (type == 2)
      std::fprintf(f, "Contaminant Transport Global Summary for %s \n", constituent_display_name(rec, c).c_str());
    put(f, "Amounts are total for simulations in (Kg) \n \n");
    std::fprintf(f, "Total initial mass            %14.2lf \n", at(rec->GLOBAL_MASS_INIT, c));
    std::fprintf(f, "Total final Mass              %14.2lf \n \n", at(rec->GLOBAL_MASS_FINAL, c));
    std::fprintf(f, "Point source inputs           %14.2lf\n", at(rec->GLOBAL_POINT_SOURCE, c));
    std::fprintf(f, "Precipitation inputs          %14.2lf \n", at(rec->GLOBAL_PRECIP_MASS, c));
    std::fprintf(f, "Flux from GW to streams       %14.2lf \n", at(rec->GLOBAL_GW_MASS, c));
    if (rec->soil_con_trans)
      std::fprintf(f, "Soil mass in from groundwater %14.2lf \n \n", at(rec->SOIL_GW_MASS_IN, c));
    // Printed after all the additions above, so it includes them. Decay and kinetic losses are not
    // in it; they enter the error separately and have their own rows.
    std::fprintf(f, "Total mass out of system      %14.2lf \n \n", at(rec->GLOBAL_MASS_OUT, c));
    if (type == 1 && table) std::fprintf(f, "Mass decay loss               %14.2lf \n", at(rec->GLOBAL_MASS_DECAY, c));
    if (type == 2) std::fprintf(f, "NSM gain/loss                 %14.2lf \n", N);
    put(f, "\n");
    std::fprintf(f, "Contam mass balance error       %14.4lf percent \n", at(rec->GLOBAL_MASS_CON_ERROR, c));
  }
}

// Prints the two totals kept over all species, so it stands outside the constituent loops and
// appears once.
void write_nutrient_rate_summary(model_record* rec, std::FILE* f) {
  if (!rec->nutrients) return;
  put(f, "NSM dm/dt Summary\n");
  std::fprintf(f, "  Total dm/dt in:  %14.4lf\n", rec->nsm_dmdt_in_total);
  std::fprintf(f, "  Total dm/dt out: %14.4lf\n\n", rec->nsm_dmdt_out_total);
}

// The final masses come first because the budgets printed later read them, and they are computed
// even when no summary file is open. The sediment writer is also called ahead of the stream test,
// so it can be reached with a null stream. A fatal status by then stops the remaining sections.
// The channel section precedes the global one, which reads the same run totals but changes only
// the GLOBAL arrays.
void write_transport_run_summary(model_record* rec) {
  std::FILE* f = rec->summary_file.stream;
  channel_final_masses(rec);
  start_run_constituent_finals(rec);
  write_sediment_run_summary(rec);
  if (status.fatal || f == nullptr) return;
  write_soil_run_summary(rec);
  write_overland_run_summary(rec);
  write_channel_constituent_run_summary(rec, f);
  write_global_constituent_run_summary(rec, f);
  write_nutrient_rate_summary(rec, f);
}
