// Channel and lake constituent sections of the event summary: the event's
// dissolved and attached budgets of the channels and lakes in kg with their
// mass-balance errors, and each lake's final mass and concentration. Written
// by the event summary after the groundwater section; the soil, overland and
// sediment sections come from their own writers.
#include <cstdio>

#include "output/output.h"
#include "output/transport_summary.h"
#include "run/model_record.h"

namespace {

// Constituent arrays are read from index 1 with n as the last valid index. An unallocated array or
// an index out of range reads as 0.0, so a budget term that this run does not carry adds nothing
// and callers need no test of their own.
double at(const array1d<double>& a, int c) { return a.data && c >= 0 && c <= a.n ? a.data[c] : 0.0; }
// The same rule for owning arrays, with size() taken as the last index that may be read.
double at(const owning_array<double>& a, int c) {
  return a.data() && c >= 0 && c <= a.size() ? a[c] : 0.0;
}
void put(std::FILE* f, const char* s) { std::fputs(s, f); }
void line(std::FILE* f, const char* label, double v, int extra = 0) {
  print_summary_line("%14.2lf", f, label, extra, v);
}
// Four decimals, for percentages and small kinetic masses that two decimals could show as 0.00.
void line4(std::FILE* f, const char* label, double v, int extra = 0) {
  print_summary_line("%14.4lf", f, label, extra, v);
}

// Both the flag and the storage must be there, because the code behind this test indexes
// lake_mass[c][l] without checking it again.
bool lakes_on(const model_record* rec) { return rec->chan_lake_flag && rec->lake_mass.data(); }

}  // namespace

// Closes the dissolved budgets and stores the percentages that
// write_channel_constituent_event_summary prints later. A positive error means inputs exceed what
// was found again: with in = 200 and out = 190 it is 5 percent. chan_mass_final is only read here,
// so it has to be current before the call.
void channel_event_errors(model_record* rec) {
  if (!rec->chan_con_trans || !rec->chan_contam_ready) return;
  const chan_mass_totals& t = rec->chan_event_totals;
  const bool lakes = lakes_on(rec);
  for (int c = 1; c <= rec->num_constituents; ++c) {
    const int type = rec->constituent_type.data[c];
    // Runs ahead of the type test, so every constituent within the array gets its lake total, and
    // ahead of the lake budget below, which reads it as a storage term. The division by 1000
    // brings the lake masses to the kg of the other terms.
    if (lakes && c <= rec->lake_mass_final.n) {
      double m = 0.0;
      for (int l = 1; l <= rec->num_lakes; ++l) m += rec->lake_mass[c][l] / 1000.0;
      rec->lake_mass_final.data[c] = m;
    }
    // Other types get no error here; their stored values stay as they were.
    if (type != 1 && type != 2) continue;
    // The groundwater term is signed, so a net loss lowers the inputs instead of raising the
    // outputs.
    double in = at(t.point, c) + at(rec->chan_mass_init, c) + at(t.ov_in, c) + at(t.gw, c);
    double out = at(t.decay, c) + at(rec->chan_mass_final, c) + at(t.outlet, c) + at(t.cleanup, c);
    if (lakes) {
      in += at(t.lake_to_chan, c);
      // lake_exchange is positive from channel to lake: it is an output here and the same figure
      // is an input of the lake budget below, so both signs must change together.
      out += at(t.chan_to_lake, c) + at(t.lake_exchange, c);
    }
    const double sed = at(t.sed_exchange, c);
    // A positive exchange is mass the water gained from sediment, a negative one mass it lost.
    // With sed = -3 the outputs rise by 3 and the inputs, which are the divisor of the error, stay
    // as they are.
    if (rec->sediment_contam) {
      if (sed > 0.0) in += sed;
      else out -= sed;
    }
    // Without inputs the error is set to 0, which also avoids dividing by zero.
    rec->chan_event_error[c] = in > 0.0 ? (in - out) / in * 100.0 : 0.0;
    if (!lakes) continue;
    double lin = at(rec->lake_mass_init, c) + at(t.lake_precip, c) + at(t.chan_to_lake, c) +
                 at(t.lake_ov_in, c) + at(t.lake_gw, c) + at(t.lake_exchange, c) + at(t.lake_point, c);
    // Here the signed value goes straight into the inputs, so an uptake by sediment lowers lin
    // instead of raising lout.
    if (rec->sediment_contam) lin += at(t.lake_sed_exchange, c);
    const double lout =
        at(t.lake_to_chan, c) + at(rec->lake_mass_final, c) + at(t.lake_decay, c) + at(t.lake_cleanup, c);
    rec->lake_event_error[c] = lin > 0.0 ? (lin - lout) / lin * 100.0 : 0.0;
  }
}

// Reads the errors and lake totals left by channel_event_errors, so that must have run for the
// same event.
void write_channel_constituent_event_summary(model_record* rec, std::FILE* f) {
  if (!rec->chan_con_trans || !rec->chan_contam_ready) return;
  const chan_mass_totals& t = rec->chan_event_totals;
  const bool lakes = lakes_on(rec);
  const bool table = rec->contam_table_flag != 0;
  for (int c = 1; c <= rec->num_constituents; ++c) {
    const int type = rec->constituent_type.data[c];
    if (type == 3) continue;
    const std::string name = constituent_display_name(rec, c);
    const double sed = at(t.sed_exchange, c);
    put(f, "\n \n");
    std::fprintf(f, "Channel Contaminant Transport Summary for %s \n", name.c_str());
    put(f, "Amounts are total for event in (Kg) \n \n");
    put(f, "Dissolved State Mass Balance... \n \n");
    line(f, "Initial Dissolved Mass in Channels", at(rec->chan_mass_init, c));
    line(f, "Final Dissolved Mass in Channels", at(rec->chan_mass_final, c), 1);
    line(f, "Mass gain from overland", at(t.ov_in, c));
    line(f, "Point source mass gain", at(t.point, c));
    if (type == 2) line4(f, "Mass gained in NSM kinetics", at(t.nsm_gain, c), 1);
    if (lakes) {
      line(f, "Flow from lake to channel", at(t.lake_to_chan, c));
      line(f, "Exchange with lakes (-)", at(t.lake_exchange, c));
    }
    // The row depends on stream_loss, while the error counts t.gw whether or not it is printed.
    if (rec->stream_loss) line(f, "Groundwater net mass gain(+)/loss(-)", at(t.gw, c));
    if (rec->sediment_contam) line(f, "Exhange with sediments", sed);
    if (lakes) line(f, "Flows to lake", at(t.chan_to_lake, c));
    line(f, "Outlet mass flux", at(t.outlet, c));
    if (type == 1 && table) line(f, "Mass decay loss", at(t.decay, c));
    if (type == 2) line4(f, "Mass lost in NSM kinetics", at(t.nsm_loss, c));
    put(f, "\n");
    line4(f, "Contam mass balance error", at(rec->chan_event_error, c));
    put(f, "\n");
    if (rec->sediment_contam) {
      const double attached = at(rec->chan_sed_bound_final[0], c);
      put(f, "Contaminants Attached to Sediment Mass Balance...\n \n");
      line(f, "Lateral flow into channels", at(t.attached_in, c));
      line(f, "Exiting watershed", at(t.attached_out, c));
      // What the dissolved side gains the attached side loses, so the sign is turned: 2.50 in the
      // dissolved block appears as -2.50 here.
      line(f, "Exchange with dissolved", -sed);
      line(f, "Attached to suspended sed", attached);
      if (lakes) line(f, "Attached entering lakes", at(t.lake_attached_in, c));
      line4(f, "Total (dissolved+attached)", attached + at(rec->chan_mass_final, c));
      put(f, "\n");
    }
    if (!lakes) continue;
    std::fprintf(f, "Lake Contaminant Transport Summary for %s \n", name.c_str());
    put(f, "Amounts are total mass for event (Kg) \n \n");
    put(f, "Dissolved State Mass Balance...\n");
    line(f, "Initial Dissolved in Lakes", at(rec->lake_mass_init, c));
    line(f, "Final Dissolved in Lakes", at(rec->lake_mass_final, c));
    put(f, "\n");
    line(f, "Precip", at(t.lake_precip, c));
    line(f, "Inflow", at(t.chan_to_lake, c));
    line(f, "Lake/chan exchange", at(t.lake_exchange, c));
    line(f, "Overland flux", at(t.lake_ov_in, c));
    line(f, "Point source", at(t.lake_point, c));
    line(f, "Groundwater flux", at(t.lake_gw, c), 1);
    line(f, "Outflow", at(t.lake_to_chan, c));
    line(f, "Dissolved decay loss", at(t.lake_decay, c));
    if (rec->sediment_contam) line(f, "Exchange with attached", at(t.lake_sed_exchange, c));
    put(f, "\n");
    line4(f, "Dissolved mass balance error", at(rec->lake_event_error, c));
    if (rec->sediment_contam) {
      put(f, "\n");
      line(f, "Overland inflow", at(t.lake_attached_ov_in, c));
      line(f, "Channel inflow", at(t.lake_attached_in, c));
      line(f, "Exchange with dissolved", -at(t.lake_sed_exchange, c));
    }
    put(f, "\n");
    // lake_mass is indexed by constituent, then lake. Masses are scaled to kg, concentrations are
    // printed as stored.
    for (int j = 1; j <= rec->num_lakes; ++j) {
      std::fprintf(f, "Final Mass in lake %d =        %14.2lf \n", j, rec->lake_mass[c][j] / 1000.0);
      std::fprintf(f, "Final Conc in lake (mg/L) %d = %14.2lf \n \n", j, rec->lake_conc[c][j]);
    }
  }
  put(f, "\n");
}

// Errors are computed before any writer runs because the channel section prints them. With no open
// stream the function returns first, so the errors and the event's lake totals are not refreshed
// either.
void write_event_transport_summary(model_record* rec) {
  std::FILE* f = rec->summary_file.stream;
  if (f == nullptr) return;
  channel_event_errors(rec);
  write_soil_overland_event_summary(rec);
  write_channel_constituent_event_summary(rec, f);
}
