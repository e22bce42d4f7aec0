// Sediment outputs: the outlet sediment hydrograph and suspended solids, the
// sediment series at the listed channel nodes, the sediment blocks of the
// event and run summaries with their balances, and the file of updated bed
// elevations.
#include <cstdio>

#include "base/base.h"
#include "output/output.h"
#include "run/model_record.h"

namespace {

// Floor for a balance's input: at or below it percent_error and overland_class report 0 percent,
// so a class with no sediment does not cause a division by zero.
constexpr double tiny = 1e-16;

// Factor applied to the outlet and listed-node rates just before printing; 1.0 leaves them as
// stored. The concentrations are printed without it.
double cfs_of(const model_record* rec) { return rec->qout_cfs ? rec->cms_to_cfs : 1.0; }

// Time value of the outlet lines.
double outlet_time(const model_record* rec) {
  // The order matters: a long-term run takes output_time even when strict_julian_date is also set.
  // write_outlet_sediment_series repeats this precedence when it picks the format of the time
  // column.
  if (rec->long_term) return rec->output_time;
  if (rec->strict_julian_date) return rec->julian_time;
  return rec->elapsed_time;
}

// True only when channel sediment is on and the three arrays exist, so a caller may index qsmax
// and the outlet rates after it. It does not cover chan_sed_conc or chan_sed_in, which callers
// test for themselves.
bool sediment_in_channels(const model_record* rec) {
  return rec->chan_sediment_flag && rec->qsmax && rec->sand_out_rate && rec->wash_out_rate;
}

// Flat row of a listed channel node, or -1 outside the network.
int listed_row(const model_record* rec, int link, int node) {
  // Node 0 is accepted but link 0 is not. Callers must test for -1 before indexing; they print 0.0
  // for such a node so that the columns of the series stay aligned.
  if (link < 1 || link > rec->num_links || node < 0 || node > rec->maxnodes_plus1) return -1;
  // Rows are laid out link by link: with maxnodes_plus1 = 10, node 3 of link 2 is row 23.
  return link * rec->maxnodes_plus1 + node;
}

// Positive means that part of the input is unaccounted for, negative that more came out than went
// in: 200 in and 190 out gives 5 percent.
double percent_error(double in, double out) { return in > tiny ? (in - out) / in * 100.0 : 0.0; }

// Writes the text as it stands, so a percent sign in it is not a format. The stream is not tested
// here; callers must have checked it first.
void line(FILE* f, const char* text) { std::fputs(text, f); }

// Overland balance of one class: E eroded, G the rest accounted.
void overland_class(const model_record* rec, FILE* f, int i, double into_chan, double to_lakes,
                    bool with_lakes) {
  // Dereferenced without a test: the public writers return early when ov_sed is null, and
  // overland_sediment_block checks tot_sed before calling.
  const sed_data& sd = *rec->ov_sed;
  const long k = i;
  // Eroded volume is kept as a negative number in slot 1, so the sign is flipped to make it the
  // input of the balance. Slots 2, 3 and 4 hold the suspended, deposited and outlet volumes and
  // are used with their own sign.
  const double e = -sd.tot_sed[i][1];
  const double d = sd.tot_sed[i][3];
  const double s = sd.tot_sed[i][2];
  std::fprintf(f, "Total sediment %ld eroded from surface:        %16.8lf m3\n", k, e);
  std::fprintf(f, "Total sediment %ld deposited on surface:       %16.8lf m3\n", k, d);
  std::fprintf(f, "Total sediment %ld remaining in suspension:    %16.8lf m3\n", k, s);
  // x gathers what left the overland plane: with channel sediment on, the load to the channels
  // plus, for fines, the load to lakes; otherwise the volume routed through the outlet.
  double x = 0.0;
  const bool fine = !rec->sand[i];
  if (rec->chan_sediment_flag) {
    std::fprintf(f, "Total sediment %ld transported into channels:  %16.8lf m3\n", k, into_chan);
    x = into_chan;
    if (with_lakes) {
      std::fprintf(f, "Net sediment %ld from overland to lakes:       %16.8lf m3\n", k, to_lakes);
      // The lake figure is printed for each class but enters the balance for fines only; for a
      // sand class x stays at the channel load.
      if (fine) x += to_lakes;
    }
  } else {
    x = sd.tot_sed[i][4];
    std::fprintf(f, "Total sediment %ld routed through outlet       %16.8lf m3\n", k, x);
  }
  // The deposited, suspended and departed parts should add up to the erosion. With e = 10, d = 6,
  // s = 1 and x = 2.5, half a cubic metre is unaccounted for and the error is 5 percent.
  const double err = e > tiny ? (e - (d + s + x)) / e * 100.0 : 0.0;
  // The line is left open on purpose: overland_sediment_block ends it with "percent" for the event
  // summary or with a bare newline for the run summary.
  std::fprintf(f, "Mass balance error for sediment %ld %10.4lf ", k, err);
}

void lake_note(FILE* f, long k) {
  std::fprintf(f,
               "NOTE:  Interactions between sediment %ld and lakes in the watershed prevent an exact "
               "mass balance calculation \n",
               k);
  line(f, "       Reported errors are likely accounting errors only \n");
}

struct channel_balance {
  double sand_err, wash_err, all_err;
};

// The overall error comes from the summed loads, not from the mean of the two errors. Sand 100 in
// and 99 out gives 1 percent, wash load 10 in and 8 out gives 20, but together 110 in and 107 out
// gives about 2.7.
channel_balance balances(double sand_in, double sand_out, double wash_in, double wash_out) {
  return {percent_error(sand_in, sand_out), percent_error(wash_in, wash_out),
          percent_error(sand_in + wash_in, sand_out + wash_out)};
}

// The file of updated bed elevations; false when it cannot be opened.
bool bed_elevation_file(model_record* rec) {
  const char* name = "new_bed_elevations.txt";
  if (!file_open("w", rec->new_bed_elev_file, name)) {
    std::printf("Can't open the file for printing updated bed elevations: %s\n", name);
    // A failed open is fatal for the run, not just for this file: the caller stops its summary on
    // false, and write_run_summary tests status.fatal before it writes the end-of-run files.
    status.code = 4000;
    status.fatal = 1;
    report_status(status);
    return false;
  }
  FILE* f = rec->new_bed_elev_file.stream;
  line(f, "Link Node  New Elev(m) Old ELev (m) struct_flag: 0 no structure, 1 - structure, 2 - lake \n");
  // Decides where the new elevation comes from: bel when the bed was adjusted during the run,
  // otherwise new_bel, or bel if that array is absent. The old elevation comes from org_bel, with
  // bel as its fallback.
  const bool adjusted = rec->sed_options.adjust_channel_bed == 1;
  for (int l = 1; l <= rec->num_links; ++l) {
    const int lt = rec->ltype[l];
    const long ll = l;
    // ltype is tested bit by bit, and the lake bit comes first: a link of type 96 has both bits 32
    // and 64 set and is listed as a lake, with one line and no node lines.
    if (lt & 32) {
      std::fprintf(f, "Link %5ld is a lake %5ld  \n", ll, 2L);
      continue;
    }
    const long flag = (lt & 64) ? 1 : 0;
    // og_nx1, where it exists, sets the number of nodes listed in place of nx; the loop below also
    // stops at maxnodes_plus1.
    const int top = rec->og_nx1 ? rec->og_nx1[l] : rec->nx[l];
    for (int j = 1; j <= top && j <= rec->maxnodes_plus1; ++j) {
      const long lj = j;
      const double old = rec->org_bel ? rec->org_bel[j][l] : rec->bel[j][l];
      if (adjusted)
        std::fprintf(f, "%ld %ld %10.3lf %10.3lf %ld \n", ll, lj, rec->bel[j][l], old, flag);
      else
        std::fprintf(f, "%ld %ld %10.3lf %10.3lf  %ld \n", ll, lj,
                     rec->new_bel ? rec->new_bel[j][l] : rec->bel[j][l], old, flag);
    }
  }
  // Pushes the buffered lines to disk now, since the stream is left open here.
  std::fflush(f);
  return true;
}

// The overland classes of the event summary (which says they are run totals
// and ends each class's error with "percent") or of the run summary; false
// when there is no overland sediment block.
bool overland_sediment_block(model_record* rec, FILE* f, bool event, bool lakes, bool chan) {
  // The result tells the event summary whether to add a separating blank line; the run summary
  // ignores it and writes its blank line in either case.
  if (rec->sediment_mode != 1 || !rec->ov_sed->tot_sed) return false;
  line(f, "Overland Sediment Summary\n");
  if (event) line(f, "Quantities are running totals for simulation - NOT EVENT \n");
  for (int k = 1; k <= rec->sed_options.num_sed; ++k) {
    // Without the channel arrays the load is taken as zero, yet overland_class still prints the
    // channel line if chan_sediment_flag is set.
    const double into = chan ? rec->chan_sed_in[k] : 0.0;
    // Lake row 0 serves as the figure for the lakes together; rows 1 to num_lakes belong to the
    // single lakes.
    const double to_lakes = lakes ? rec->GLOBAL_sed_vol_overland_to_lake[0][k] : 0.0;
    overland_class(rec, f, k, into, to_lakes, lakes && chan);
    line(f, event ? "percent \n" : "\n");
    if (!rec->sand[k] && lakes) lake_note(f, static_cast<long>(k));
    line(f, "\n");
  }
  return true;
}

}  // namespace

// Writes one line per call. With channel sediment the line holds a rate for each class, fines
// first; without it, the one overland outlet rate. The suspended solids file is filled only in the
// channel case, and independently of whether the hydrograph file is open.
void write_outlet_sediment_series(model_record* rec) {
  if (!rec->sed_options.soil_erosion_flag || !rec->ov_sed) return;
  FILE* f = rec->sed_options.outlet_sed_file.stream;
  const double t = outlet_time(rec);
  const double cfs = cfs_of(rec);
  if (!sediment_in_channels(rec)) {
    if (f) {
      // Turns the volume of the step into a rate: 3 m3 in a 60 s step is 0.05 m3/s before the unit
      // factor. A step of zero or less counts as 1 s, which avoids the division and prints the
      // volume itself.
      const double step = rec->timestep_seconds > 0.0 ? rec->timestep_seconds : 1.0;
      std::fprintf(f, "%16.8lf %16.10lf\n", t, rec->ov_sed->outlet_sed_vol / step * cfs);
    }
  } else {
    if (f) {
      if (!rec->qout_cfs) std::fprintf(f, rec->long_term ? "%16.8lf" : "%16.10lf", t);
      else std::fprintf(f, (rec->strict_julian_date && !rec->long_term) ? "%16.8lf " : "%16.8lf", t);
      for (int k = 1; k <= rec->num_fine_classes; ++k)
        std::fprintf(f, " %16.10lf", rec->wash_out_rate[k] * cfs);
      // Sand has one slot more than its class count, so two fine classes and one sand class give 2
      // + 2 = 4 rate columns. write_sediment_location_series uses the same count.
      for (int k = 1; k <= rec->num_sand_classes + 1; ++k)
        std::fprintf(f, " %16.10lf", rec->sand_out_rate[k] * cfs);
      std::fputs("\n", f);
    }
    FILE* tss = rec->sed_options.outlet_tss_file.stream;
    if (rec->outlet_sed_tss_flag && tss && rec->chan_sed_conc) {
      const int last = rec->num_links;
      // The outlet is taken to be the last node of the highest-numbered link, so this column
      // depends on how the links are numbered.
      const int r = listed_row(rec, last, rec->nx[last]);
      std::fprintf(tss, "%16.4lf %16.4lf \n", t, r >= 0 ? rec->chan_sed_conc[r][0] : 0.0);
    }
  }
}

void write_sediment_location_series(model_record* rec) {
  if (!sediment_in_channels(rec)) return;
  const double cfs = cfs_of(rec);
  // Only two time bases are used here: unlike outlet_time, this column does not follow
  // strict_julian_date.
  auto time_column = [&](FILE* f) {
    if (rec->long_term) std::fprintf(f, "%16.8lf ", rec->output_time);
    else std::fprintf(f, "%14.8lf ", rec->elapsed_time);
  };
  if (rec->in_sed_loc_flag && rec->out_sed_file.stream) {
    FILE* f = rec->out_sed_file.stream;
    time_column(f);
    const int nf = rec->num_fine_classes;
    for (int j = 1; j <= rec->num_sed_locations; ++j) {
      // The columns are grouped by location, then by class. In qsmax the sand slots follow the
      // fines: with nf = 2 and one sand class, slots 1 and 2 are fines and 3 and 4 are sand.
      const int r = listed_row(rec, rec->slink[j], rec->snode[j]);
      for (int k = 1; k <= nf; ++k) std::fprintf(f, "%16.10lf ", r >= 0 ? rec->qsmax[r][k] * cfs : 0.0);
      for (int k = 1; k <= rec->num_sand_classes + 1; ++k)
        std::fprintf(f, "%16.10lf ", r >= 0 ? rec->qsmax[r][nf + k] * cfs : 0.0);
    }
    std::fputs("\n", f);
  }
  FILE* tss = rec->sed_options.tss_loc_out_file.stream;
  if (rec->out_tss_loc_flag && tss && rec->chan_sed_conc) {
    time_column(tss);
    // Uses the same node list as the sediment series above, so the columns of both files follow
    // the same order of locations, here with one value each.
    for (int j = 1; j <= rec->num_sed_locations; ++j) {
      const int r = listed_row(rec, rec->slink[j], rec->snode[j]);
      std::fprintf(tss, "%16.4lf", r >= 0 ? rec->chan_sed_conc[r][0] : 0.0);
    }
    std::fputs("\n", tss);
  }
}

void write_event_sediment_summary(model_record* rec) {
  FILE* f = rec->summary_file.stream;
  // Everything below writes to f without testing it again, so this return must stay ahead of the
  // first line.
  if (!f || !rec->sed_options.soil_erosion_flag || !rec->ov_sed) return;
  const int n = rec->sed_options.num_sed;
  // The lake arrays are read only where this holds; SS_vol_lake stands for the group, as the other
  // lake tallies are not tested one by one.
  const bool lakes = rec->chan_lake_flag && rec->SS_vol_lake && rec->num_lakes >= 1;
  const bool chan = sediment_in_channels(rec) && rec->chan_sed_in;
  if (overland_sediment_block(rec, f, true, lakes, chan)) line(f, "\n");
  // Lake figures are part of the channel section, so without channel sediment the event summary
  // ends after the overland block.
  if (!chan) return;
  line(f, "Channel sediment routing mass quantities\n");
  line(f, "Quanties are this Event \n");
  for (int k = 1; k <= n; ++k)
    std::fprintf(f, "Total sediment %d transported into channels this event: %10.2lf m3\n", k,
                 rec->evt_chan_sed_in[k]);
  line(f, "\n");
  // The lake tallies run on through the whole simulation, and this row holds their values at the
  // event start. Without it the lines below show run totals.
  const double* base0 = lakes && rec->evt_lake_sed_base ? rec->evt_lake_sed_base[0] : nullptr;
  // Event amount as a difference of running totals: 12.5 now against 10.0 at the start gives 2.5.
  // The slot must match the tally: 1 lake to channel, 2 channel to lake, 3 from overland, 4
  // settled, 5 sand on the lake bottom, 6 sand at the lake boundary. Slot 0 is the suspended
  // volume at the start.
  auto since = [&](double now, int slot) { return base0 ? now - base0[slot] : now; };
  const double sand_lakes = lakes ? since(rec->lake_chan_sand[0], 5) : 0.0;
  const double wash_to_lakes = lakes ? since(rec->GLOBAL_SS_vol_chan_to_lake[0][0], 2) : 0.0;
  const double wash_from_lakes = lakes ? since(rec->GLOBAL_SS_vol_lake_to_chan[0][0], 1) : 0.0;
  std::fprintf(f, "Initial volume of sand in channels:        %16.8lf m3\n", rec->evt_sand_chan_init);
  std::fprintf(f, "Event sand to chan from overland:          %16.8lf m3\n", rec->evt_sand_to_chan);
  if (lakes) std::fprintf(f, "Event sand from chan to lakes:             %16.8lf m3\n", sand_lakes);
  std::fprintf(f, "Event sand outlet discharge:               %16.8lf m3\n", rec->evt_sand_outlet);
  std::fprintf(f, "Final sand in channels:                    %16.8lf m3\n", rec->sand_chan_final);
  line(f, "\n");
  std::fprintf(f, "Initial wash load in suspension:           %16.8lf m3 \n", rec->evt_washload_init);
  // Entry 0 is the wash load used in the balance; the per-class loads printed above start at entry
  // 1.
  std::fprintf(f, "Event wash-load to chan from overland:     %16.8lf m3\n", rec->evt_chan_sed_in[0]);
  if (lakes) {
    std::fprintf(f, "Event wash-load from chan to lakes :       %16.8lf m3\n", wash_to_lakes);
    std::fprintf(f, "Event wash-load from lake to chan:         %16.8lf m3\n", wash_from_lakes);
  }
  std::fprintf(f, "Event wash-load outlet discharge:          %16.8lf m3\n", rec->evt_washload_outlet);
  std::fprintf(f, "Final wash-load remaining in suspension:   %16.8lf m3\n", rec->washload_final);
  line(f, "\n");
  std::fprintf(f, "Maximum rate of wash-load discharge: %16.8lf cms\n", rec->evt_max_washload_rate);
  const double sand_in = rec->evt_sand_chan_init + rec->evt_sand_to_chan;
  // Sand that reaches a lake counts as having left the channels, and the sand balance has no
  // return term. Wash load is exchanged both ways: what lakes give back is an input, what they
  // take an output.
  const double sand_out = rec->evt_sand_outlet + rec->sand_chan_final + sand_lakes;
  const double wash_in = rec->evt_washload_init + rec->evt_chan_sed_in[0] + wash_from_lakes;
  // Fines cleared from dry or negative nodes count with the outflow.
  const double cleanup = rec->chan_wash_cleanup ? rec->chan_wash_cleanup[0] - rec->evt_wash_cleanup_start : 0.0;
  // With 50 m3 in, 30 discharged, 12 still suspended, 5 to lakes and 3 cleared, the balance
  // closes; without the cleared part it would show an error of 6 percent.
  const double wash_out = rec->evt_washload_outlet + rec->washload_final + wash_to_lakes + cleanup;
  const channel_balance b = balances(sand_in, sand_out, wash_in, wash_out);
  line(f, "\n Event channel sediment mass-balance:\n");
  std::fprintf(f, "Mass conservation error for wash load:     %10.6lf percent\n", b.wash_err);
  std::fprintf(f, "Mass conservation error for sand load:     %10.6lf percent\n", b.sand_err);
  std::fprintf(f, "Overall channel sediment mass cons. error: %10.6lf percent\n", b.all_err);
  if (lakes) {
    line(f, "\n");
    line(f, "Lake Summary \n");
    line(f, "Quanties are for this event \n");
    std::fprintf(f, "Net wash-load into lakes from overland:                     %16.8lf m3\n",
                 rec->evt_washload_into_lakes);
    std::fprintf(f, "Total wash-load settled in lakes:                           %16.8lf m3\n",
                 rec->evt_washload_settled_lakes);
    std::fprintf(f, "Total sand-load from upstream channel settled in lake bed:  %16.8lf m3\n", sand_lakes);
    std::fprintf(f, "Total overland sand-load settled in lake boundaries:        %16.8lf m3\n",
                 since(rec->lake_bank_sand[0], 6));
    line(f, "\n");
    for (int j = 1; j <= rec->num_lakes; ++j) {
      const double* b0 = rec->evt_lake_sed_base ? rec->evt_lake_sed_base[j] : nullptr;
      // Same differencing as since, but against this lake's own start row; the overall row would
      // give wrong event amounts here.
      auto ev = [&](double now, int slot) { return b0 ? now - b0[slot] : now; };
      std::fprintf(f, "Summary for lake %d \n", j);
      line(f, "Quanties are for this event \n");
      std::fprintf(f, "Initial vol of SS in lake:                  %16.8lf m3 \n", b0 ? b0[0] : 0.0);
      std::fprintf(f, "Event vol of SS from lake to chan           %16.8lf m3 \n",
                   ev(rec->GLOBAL_SS_vol_lake_to_chan[j][0], 1));
      std::fprintf(f, "Event vol of SS from chan to lake           %16.8lf m3 \n",
                   ev(rec->GLOBAL_SS_vol_chan_to_lake[j][0], 2));
      std::fprintf(f, "Event net vol of SS from overland to lake   %16.8lf m3 \n",
                   ev(rec->GLOBAL_SS_vol_overland_to_lake[j][0], 3));
      std::fprintf(f, "Event vol of SS settled in lake             %16.8lf m3 \n",
                   ev(rec->GLOBAL_SS_vol_lake_settled[j][0], 4));
      // This is what the lake holds now, not a running tally, so no start value is taken off.
      std::fprintf(f, "Total Suspended Sediment in lake            %16.8lf m3 \n", rec->SS_vol_lake[j][0]);
      line(f, "\n");
      // The stored value is a volume fraction, and a cubic metre has a million cubic centimetres:
      // 0.00025 prints as 250 cc/m3.
      std::fprintf(f, "Suspended Sediment Concentration              %16.8lf cc/m3\n",
                   rec->SS_conc_vol_lake[j][0] * 1000000.0);
      std::fprintf(f, "Suspended Sediment Concentration              %16.8lf mg/L\n", rec->SS_conc_lake[j][0]);
      line(f, "\n");
      std::fprintf(f, "Event sand settled into lake bottom:        %16.8lf m3 \n", ev(rec->lake_chan_sand[j], 5));
      std::fprintf(f, "Event sand settled in lake boundary:        %16.8lf m3 \n", ev(rec->lake_bank_sand[j], 6));
    }
  }
  line(f, "\n");
}

// Repeats the layout of the event summary with run totals, so no start values are subtracted. It
// also writes the bed elevation file, but only when channel sediment was routed.
void write_sediment_run_summary(model_record* rec) {
  FILE* f = rec->summary_file.stream;
  if (!f || !rec->sed_options.soil_erosion_flag || !rec->ov_sed) return;
  const int n = rec->sed_options.num_sed;
  const bool lakes = rec->chan_lake_flag && rec->SS_vol_lake && rec->num_lakes >= 1;
  const bool chan = sediment_in_channels(rec) && rec->chan_sed_in;
  overland_sediment_block(rec, f, false, lakes, chan);
  line(f, "\n");
  if (chan) {
    line(f, "Channel sediment routing mass quantities\n");
    for (int k = 1; k <= n; ++k)
      std::fprintf(f, "Total sediment %d transported into channels: %16.8lf m3\n", k, rec->chan_sed_in[k]);
    line(f, "\n");
    const double lake_bed = lakes ? rec->lake_chan_sand[0] : 0.0;
    const double to_lakes = lakes ? rec->GLOBAL_SS_vol_chan_to_lake[0][0] : 0.0;
    const double from_lakes = lakes ? rec->GLOBAL_SS_vol_lake_to_chan[0][0] : 0.0;
    std::fprintf(f, "Initial volume of sand in channels:        %16.8lf m3\n", rec->sand_chan_init);
    std::fprintf(f, "Total sand to chan from overland:          %16.8lf m3\n", rec->sand_to_chan);
    if (lakes) std::fprintf(f, "Total sand from chan to lakes:             %16.8lf m3\n", lake_bed);
    std::fprintf(f, "Total sand outlet discharge:               %16.8lf m3\n", rec->sand_outlet);
    std::fprintf(f, "Final sand in channels:                    %16.8lf m3\n", rec->sand_chan_final);
    line(f, "\n");
    std::fprintf(f, "Total wash-load to chan from overland:     %16.8lf m3\n", rec->chan_sed_in[0]);
    if (lakes) {
      std::fprintf(f, "Total wash-load from chan to lakes :       %16.8lf m3\n", to_lakes);
      std::fprintf(f, "Total wash-load from lake to chan:         %16.8lf m3\n", from_lakes);
    }
    std::fprintf(f, "Total wash-load outlet discharge:          %16.8lf m3\n", rec->washload_outlet);
    std::fprintf(f, "Final wash-load remaining in suspension:   %16.8lf m3\n", rec->washload_final);
    // Fines cleared from dry or negative nodes count with the outflow.
    const double cleanup = rec->chan_wash_cleanup ? rec->chan_wash_cleanup[0] : 0.0;
    // The arguments go in as sand in, sand out, wash in, wash out; all are doubles, so a swapped
    // pair would compile and give wrong errors.
    const channel_balance b =
        balances(rec->sand_chan_init + rec->sand_to_chan, rec->sand_outlet + rec->sand_chan_final + lake_bed,
                 rec->chan_sed_in[0] + from_lakes,
                 rec->washload_final + rec->washload_outlet + to_lakes + cleanup);
    line(f, "\n Total channel sediment mass-balance:\n");
    std::fprintf(f, "Mass conservation error for wash load:     %10.6f percent\n", b.wash_err);
    std::fprintf(f, "Mass conservation error for sand load:     %10.6lf percent\n", b.sand_err);
    std::fprintf(f, "Overall channel sediment mass cons. error: %10.6lf percent\n", b.all_err);
    // The cleared fines are already in the wash-load output above; the line shows how much of it
    // they make up, and is left out when nothing was cleared.
    if (cleanup != 0.0)
      std::fprintf(f, "Wash load cleared from dry or negative channel nodes: %16.8lf m3\n", cleanup);
    if (lakes) {
      line(f, "\n");
      line(f, "Lake Summary \n");
      std::fprintf(f, "Net wash-load into lakes from overland:                     %10.1lf m3\n",
                   rec->washload_into_lakes);
      std::fprintf(f, "Total wash-load settled in lakes:                           %10.1lf m3\n",
                   rec->washload_settled_lakes);
      std::fprintf(f, "Total sand-load from upstream channel settled in lake bed:  %10.1lf m3\n", lake_bed);
      std::fprintf(f, "Total overland sand-load settled in lake boundaries:        %10.1lf m3\n",
                   rec->lake_bank_sand[0]);
      line(f, "\n");
      for (int m = 1; m <= rec->num_lakes; ++m) {
        std::fprintf(f, "Summary for lake %d \n", m);
        line(f, "\n");
        std::fprintf(f, "Total vol of SS from lake to chan           %16.8lf m3 \n", rec->GLOBAL_SS_vol_lake_to_chan[m][0]);
        std::fprintf(f, "Total vol of SS from chan to lake           %16.8lf m3 \n", rec->GLOBAL_SS_vol_chan_to_lake[m][0]);
        std::fprintf(f, "Total net vol of SS from overland to lake   %16.8lf m3 \n",
                     rec->GLOBAL_SS_vol_overland_to_lake[m][0]);
        std::fprintf(f, "Total vol of SS settled in lake             %16.8lf m3 \n", rec->GLOBAL_SS_vol_lake_settled[m][0]);
        std::fprintf(f, "Total Suspended Sediment in lake            %16.8lf m3 \n", rec->SS_vol_lake[m][0]);
        line(f, "\n");
        std::fprintf(f, "Suspended Sediment Concentration              %16.8lf cc/m3\n",
                     rec->SS_conc_vol_lake[m][0] * 1000000.0);
        std::fprintf(f, "Suspended Sediment Concentration              %16.8lf mg/L\n", rec->SS_conc_lake[m][0]);
        line(f, "\n");
        // Sand in a lake is reported by where it settled: lake_chan_sand came in through the
        // channels and enters their balance as an output, while lake_bank_sand came from overland
        // and does not.
        std::fprintf(f, "Total sand settled into lake bottom:        %16.8lf m3 \n", rec->lake_chan_sand[m]);
        std::fprintf(f, "Total sand settled in lake boundary:        %16.8lf m3 \n", rec->lake_bank_sand[m]);
      }
    }
    // On failure the status is already set and reported, so the summary just stops here, without
    // its closing blank line.
    if (!bed_elevation_file(rec)) return;
  }
  line(f, "\n");
}
