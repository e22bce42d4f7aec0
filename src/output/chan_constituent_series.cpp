// Channel constituent time series: the concentration and the dissolved (and
// attached) mass flux of every constituent at the hydrograph locations, and
// the outlet concentration and mass flux of the nutrient species. Written by
// the time-series output step.
#include <cstdio>

#include "output/output.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Writes the time and a trailing space but no newline, so the callers can append their values to
// the same row and end it themselves.
void time_column(const model_record* rec, std::FILE* f) {
  if (rec->long_term) std::fprintf(f, "%16.8lf ", rec->output_time);
  else std::fprintf(f, "%14.8lf ", rec->elapsed_time);
}

// Flat node of hydrograph location j, or -1 outside the network.
int location_node(const model_record* rec, int j) {
  // Links run from 1 to num_links and nodes from 0 to maxnodes. With maxnodes_plus1 at 11, link 2
  // and node 3 give 2 * 11 + 3 = 25.
  const int link = rec->hlink[j], node = rec->hnode[j];
  if (link < 1 || link > rec->num_links || node < 0 || node > rec->maxnodes) return -1;
  return link * rec->maxnodes_plus1 + node;
}

// Constituent c owns one block of link_node_size + 1 values, and k is the flat node inside it. An
// array that was not allocated, or a location outside the network (k of -1), reads as 0.
double flat_value(const owning_array<double>& a, const model_record* rec, int c, int k) {
  if (!a.data() || k < 0) return 0.0;
  return a[c * (rec->link_node_size + 1) + k];
}

}  // namespace

void write_channel_location_series(model_record* rec) {
  if (!rec->chan_con_trans || !rec->chan_contam_ready) return;
  const int NC = rec->num_constituents;
  if (rec->out_con_location_flag == 1 && rec->out_con_file.stream) {
    std::FILE* f = rec->out_con_file.stream;
    time_column(rec, f);
    for (int j = 1; j <= rec->num_hyd_locations; ++j) {
      const int k = location_node(rec, j);
      for (int c = 1; c <= NC; ++c) {
        const double* conc = rec->stream_conc.row(c);
        // A missing row or location prints 0 instead of being skipped, so each row keeps the same
        // number of columns.
        std::fprintf(f, "%12.6lf ", conc && k >= 0 ? conc[k] : 0.0);
      }
    }
    std::fputs("\n", f);
  }
  if (rec->out_mass_location_flag == 1 && rec->out_mass_file.stream) {
    std::FILE* f = rec->out_mass_file.stream;
    time_column(rec, f);
    for (int j = 1; j <= rec->num_hyd_locations; ++j) {
      const int k = location_node(rec, j);
      for (int c = 1; c <= NC; ++c) {
        std::fprintf(f, "%12.6lf ", flat_value(rec->dissolved_chan_flux, rec, c, k));
        // The attached flux follows the dissolved flux of the same constituent, so two
        // constituents give four columns per location.
        if (rec->sediment_contam)
          std::fprintf(f, "%12.6lf ",
                       rec->attached_chan_flux.data() && k >= 0 ? rec->attached_chan_flux[c][k] : 0.0);
      }
    }
    std::fputs("\n", f);
  }
}

void write_nsm_outlet_series(model_record* rec) {
  const nsm_data* nsm = rec->nsm_object;
  if (!nsm || !rec->chan_contam_ready || rec->num_links < 1) return;
  const int first = rec->first_nsm_index;
  const int L = rec->num_links;
  // The outlet is taken as the last node of the highest-numbered link, and node 1 when that link
  // has none.
  const int k = L * rec->maxnodes_plus1 + (rec->nx[L] >= 1 ? rec->nx[L] : 1);
  const double t = rec->long_term ? rec->output_time : rec->elapsed_time;
  for (int s = 0; s < nsm_water_species; ++s) {
    if (!nsm->hyd_output[s].flag) continue;
    const int c = first + s;
    // Species s lives in constituent first + s; one past the last constituent has no data and gets
    // no line.
    if (first < 1 || c > rec->num_constituents) continue;
    const double* conc = rec->stream_conc.row(c);
    if (std::FILE* f = rec->nsm_outlet_conc_file[s].stream)
      std::fprintf(f, "%16.8lf %11.4lf\n", t, conc ? conc[k] : 0.0);
    if (std::FILE* f = rec->nsm_outlet_mass_file[s].stream)
      std::fprintf(f, "%16.8lf %11.4lf\n", t, flat_value(rec->dissolved_chan_flux, rec, c, k));
  }
}
