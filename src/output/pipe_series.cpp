// Series of the storm-drain network at the listed points: the exchange rate
// of each listed superjunction and of each listed superlink node, one line
// per hydrograph interval.
#include <cstdio>

#include "output/output.h"
#include "run/model_record.h"

namespace {

// The time column of the location series (the form every location series uses).
void pipe_time_column(const model_record* rec, FILE* f) {
  if (rec->long_term)
    std::fprintf(f, "%16.8lf ", rec->output_time);
  else
    std::fprintf(f, "%14.8lf ", rec->elapsed_time);
}

}  // namespace

void write_pipe_location_series(model_record* rec) {
  if (!rec->storm_sewer_flag) return;
  const double f = rec->qout_cfs ? rec->cms_to_cfs : 1.0;
  if (rec->superlink_junc_flow_flag == 1 && rec->superlink_junc_flow_file.stream && rec->superlink_junc_q) {
    FILE* out = rec->superlink_junc_flow_file.stream;
    pipe_time_column(rec, out);
    for (int j = 1; j <= rec->num_sjunc_locations; ++j) {
      const int sj = rec->sjunc[j];
      const double q = sj >= 1 && sj <= rec->n_sjunc ? rec->superlink_junc_q[sj] : 0.0;
      std::fprintf(out, "%12.6lf ", q * f);
    }
    std::fputs("\n", out);
  }
  if (rec->superlink_node_flow_flag == 1 && rec->superlink_node_flow_file.stream && rec->Q_node) {
    FILE* out = rec->superlink_node_flow_file.stream;
    pipe_time_column(rec, out);
    for (int j = 1; j <= rec->num_sl_node_locations; ++j) {
      const int l = rec->sl_link[j];
      int n = rec->sl_node[j];
      double q = 0.0;
      if (l >= 1 && l <= rec->num_superlinks && n >= 1 && n <= rec->nnodes[l] + 1) {
        if (rec->superlink_c_opt && rec->otc_node) n = rec->otc_node[n][l];
        if (n >= 1 && n <= rec->superlink_cnodes[l] + 1) q = rec->Q_node[n][l];
      }
      std::fprintf(out, "%12.6lf ", q * f);
    }
    std::fputs("\n", out);
  }
}
