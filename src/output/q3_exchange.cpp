// Exchange files of the reservoir water-quality model: the outlet inflow
// series, and the mean flow into every water-quality segment (overland flow
// across the segment's edge plus the channel flow at the nodes given to it)
// over each hydrograph interval.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "input/input.h"
#include "output/output.h"
#include "run/model_record.h"

// Gathers flows into segments step by step and writes their means as rows of a text table, beside
// a separate outlet inflow file. setup_q3_data fills the one shared q3_exchange from the segment
// map and the link-node table and opens the flux file. q3_accumulate_step then adds flows to
// segment_flow_sum and counts the step, and q3_output_lines divides by that count, writes the row
// and clears both for the next interval. The table's links and nodes index the channel flows
// directly, so q3_links_in_network has to accept them before the first accumulation.
struct q3_exchange {
  int max_segment = 0;             // highest segment of the map; -1 map without cells
  owning_array<int> seg_map;       // [1..cells] segment of each cell, 0 none
  owning_array<int> active_array;  // [0..max_segment] 1 for a segment on the map
  owning_array<double> segment_flow_sum;  // [0..max_segment] m3/s summed since the last row
  // Calls of accumulate_q3_segment_flows since the last row, the divisor of the mean; 0 means
  // there is nothing to write.
  int sum_steps = 0;
  file_handle flux_file;
  int num_seg_links = 0;
  owning_array<int> link, node, segment;  // [0..rows-1] of the link-node table
  int first_row = 0;               // the next row sets the time origin
  double origin = 0.0;
};

q3_exchange_ptr new_q3_data() { return q3_exchange_ptr(new q3_exchange()); }
// The delete stands here because it needs the complete struct, which is defined in this file.
void q3_exchange_free::operator()(q3_exchange* q3) const { delete q3; }

namespace {

// The link-node table; false after a refused row (message, status 4000).
// rows = -1 when the table is missing.
bool read_seg_table(q3_exchange* q3, const std::string& name, int& rows) {
  rows = -1;
  file_handle f;
  // The table is optional: an empty name, a file that does not open or a count that is not
  // positive leaves rows at -1 and still returns true.
  if (name.empty() || !file_open("r", f, name)) return true;
  std::string line;
  int count = 0;
  if (!read_line(f, line) || !next_int(line, count) || count <= 0) {
    file_close(f);
    return true;
  }
  // Bounds the count before the arrays are sized by it. The shortest row, "1 1 1" with its line
  // end, takes 6 bytes, and the + 1.0 allows for a last row without a line end: 12 bytes left
  // admit at most 3 rows.
  if (static_cast<double>(count) > static_cast<double>(file_bytes_left(f)) / 6.0 + 1.0) {
    fail_input(4000, "Error: in the Q3 link-node file %s, line 1: %d rows are more than the "
                     "file holds.\n",
               name.c_str(), count);
    file_close(f);
    return false;
  }
  q3->link.alloc(count, "q3_data->link");
  q3->node.alloc(count, "q3_data->node");
  q3->segment.alloc(count, "q3_data->segment");
  for (int k = 0; k < count; ++k) {
    int v[3] = {0, 0, 0};
    bool ok = read_line(f, line) != 0;
    for (int j = 0; ok && j < 3; ++j) {
      std::string token;
      double x = 0.0;
      // The value is read as a double and range-checked first, so that the cast to int below
      // cannot overflow.
      ok = next_token(token, line) && whole_number(token, x) && x == std::floor(x) &&
           std::fabs(x) < 2147483647.0;
      if (ok) v[j] = static_cast<int>(x);
    }
    if (!ok) {
      fail_input(4000, "Error: in the Q3 link-node file %s, line %d: three whole numbers "
                       "(link, node, segment) are needed.\n",
                 name.c_str(), k + 2);
      file_close(f);
      return false;
    }
    q3->link[k] = v[0];
    q3->node[k] = v[1];
    q3->segment[k] = v[2];
  }
  file_close(f);
  rows = count;
  return true;
}

}  // namespace

// Largest segment id of a Q3 segment map (the segment sums are sized by it).
constexpr int max_segment_id = 1000000;

// Returns 0 to carry on and a failure code when the set-up is refused. A 0 does not promise
// output: it also comes back when the fluxes are switched off or there is neither a usable map nor
// a table.
int setup_q3_data(project_options* q3_settings, q3_exchange* q3, int** mask, int rows, int cols,
                  int cell_count, int toolbox_mode) {
  if (q3_settings == nullptr || q3 == nullptr || !q3_settings->q3_fluxes) return 0;
  q3->first_row = 1;
  bool map_missing = true;
  file_handle mf;
  if (!q3_settings->q3_segment_map.empty() && file_open("r", mf, q3_settings->q3_segment_map)) {
    q3->seg_map.alloc(cell_count > 0 ? cell_count : 0, "q3_data->seg_map");
    double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
    int r = 0, c = 0;
    const int fatal_before = status.fatal;
    read_grid_map(mf, q3_settings->q3_segment_map, 4, north, south, east, west, r, c, mask,
                  nullptr, nullptr, q3->seg_map, rows, cols, toolbox_mode);
    file_close(mf);
    // Only a fatal status raised by this read stops the set-up here; one that was already set does
    // not count.
    if (status.fatal && !fatal_before) return -1;
    q3->max_segment = -1;
    for (int i = 1; i <= cell_count; ++i)
      if (q3->seg_map[i] > q3->max_segment) q3->max_segment = q3->seg_map[i];
    // Holds for a map without cells (-1) and for one with no positive id. Status 95 is reported,
    // but the set-up goes on to the table.
    if (q3->max_segment <= 0) {
      status_set(95);
      report_status(status);
    } else if (q3->max_segment > max_segment_id) {
      // The segment sums are sized by the largest id.
      return fail_input(4000,
                        "Error: segment id %d of the Q3 segment map %s is above %d; number the "
                        "segments from 1\n",
                        q3->max_segment, q3_settings->q3_segment_map.c_str(), max_segment_id);
    } else {
      map_missing = false;
      q3->segment_flow_sum.alloc(q3->max_segment, "q3_data->segment_flow_sum");
      q3->active_array.alloc(q3->max_segment, "q3_data->active_array");
      q3->sum_steps = 0;
      // Ids may have gaps: a map with segments 1, 2 and 5 gives max_segment 5 but marks only three
      // entries, and only those get columns.
      for (int i = 1; i <= cell_count; ++i)
        if (q3->seg_map[i] > 0) q3->active_array[q3->seg_map[i]] = 1;
    }
  }
  int table_rows = -1;
  if (!read_seg_table(q3, q3_settings->q3_nodes_to_segs, table_rows)) return -1;
  if (table_rows > 0) {
    q3->num_seg_links = table_rows;
    bool valid = true;
    for (int k = 0; k < table_rows; ++k) {
      const int s = q3->segment[k];
      // The range tests come first because they guard the index into active_array. Without a
      // usable map max_segment is 0 or -1, so every row fails and the table is refused with status
      // 97.
      if (s < 1 || s > q3->max_segment || q3->active_array[s] == 0) valid = false;
    }
    if (!valid) {
      status_set(97);
      return -1;
    }
  }
  if (map_missing && table_rows <= 0) {
    status_set(96);
    report_status(status);
    return 0;
  }
  // Opened for writing only after the map and table have passed, so a refused set-up does not
  // touch an existing flux file.
  if (!file_open("w", q3->flux_file, q3_settings->q3_segment_fluxes)) {
    status_set(98, "", q3_settings->q3_segment_fluxes);
    return -1;
  }
  std::fprintf(q3->flux_file.stream, "   jday   ");
  for (int s = 1; s <= q3->max_segment; ++s)
    if (q3->active_array[s] == 1) std::fprintf(q3->flux_file.stream, "%-8d  ", s);
  std::fprintf(q3->flux_file.stream, "\n");
  return 0;
}

// A null q3 or an empty table passes. nx[l] is the highest node number accepted on link l, and l
// is checked before it is used as an index.
bool q3_links_in_network(const q3_exchange* q3, int num_links, const int* nx) {
  for (int k = 0; q3 != nullptr && k < q3->num_seg_links; ++k) {
    const int l = q3->link[k], n = q3->node[k];
    if (l < 1 || l > num_links || nx == nullptr || n < 1 || n > nx[l]) {
      fail_input(4000,
                 "Error: row %d of the Q3 link-node file names link %d node %d, which is not "
                 "in the channel network.\n",
                 k + 1, l, n);
      return false;
    }
  }
  return true;
}

void accumulate_q3_segment_flows(q3_exchange* q3, const double* ov_qx, const double* ov_qy,
                                 int cell_count, const int* rightcon, const int* belowcon,
                                 int chan_explic, double* const* stream_flow) {
  if (q3 == nullptr || q3->max_segment <= 0) return;
  q3->sum_steps += 1;
  const int* seg = q3->seg_map;
  double* sum = q3->segment_flow_sum;
  const int* neighbour[2] = {rightcon, belowcon};
  const double* flow[2] = {ov_qx, ov_qy};
  for (int face = 0; face < 2; ++face) {
    if (neighbour[face] == nullptr || flow[face] == nullptr) continue;
    for (int i = 1; i <= cell_count; ++i) {
      const int r = neighbour[face][i];
      // 0 marks a cell with no neighbour on that side.
      if (r == 0) continue;
      const int a = seg[i], b = seg[r];
      // Counts a face only where exactly one of its cells has a segment. Ids 0 and 3 add the flow
      // to segment 3; ids 2 and 3, or 0 and 0, add nothing.
      if ((a != 0) == (b != 0)) continue;
      // Flows are m3/s across the face already; negative map values land in 0.
      const int s = a > b ? a : b;
      sum[s > 0 ? s : 0] += std::fabs(flow[face][i]);
    }
  }
  // The table's flows join the same sums as the overland flows, by magnitude. stream_flow is
  // indexed by node first, then link.
  if (chan_explic && stream_flow != nullptr)
    for (int k = 0; k < q3->num_seg_links; ++k)
      sum[q3->segment[k]] += std::fabs(stream_flow[q3->node[k]][q3->link[k]]);
}

void write_q3_segment_row(q3_exchange* q3, double day) {
  // Without an accumulated step no row is written, which also keeps the division below from
  // dividing by zero.
  if (q3 == nullptr || q3->sum_steps == 0 || q3->flux_file.stream == nullptr) return;
  if (q3->first_row) {
    q3->origin = day;
    q3->first_row = 0;
  }
  std::FILE* f = q3->flux_file.stream;
  // Days count from 1 at the first row written: if that was day 152.5, a row at 153.25 shows
  // 1.750.
  std::fprintf(f, "%-8.3lf  ", day - q3->origin + 1.0);
  for (int s = 1; s <= q3->max_segment; ++s) {
    if (q3->active_array[s] == 0) continue;
    // Plain mean over the steps, each with equal weight: sums of 1.5, 2.0 and 2.5 over three steps
    // print as 2.00. The active test above matches the header's, which keeps values under their
    // columns.
    q3->segment_flow_sum[s] /= q3->sum_steps;
    std::fprintf(f, "%-8.2lf  ", q3->segment_flow_sum[s]);
    q3->segment_flow_sum[s] = 0.0;
  }
  std::fprintf(f, "\n");
  q3->sum_steps = 0;
}

// Returns nothing, so a caller learns of a failed open only from the status that fail_input sets.
void open_q3_inflow_file(model_record* rec, const std::string& name) {
  if (!file_open("w", rec->q3_inflow_file, name)) {
    fail_input(4000, "Error: unable to open the Q3 inflow file %s for writing.\n", name.c_str());
    return;
  }
  std::fprintf(rec->q3_inflow_file.stream, "  output from %s\n\n    JDAY     QIN\n", "TORVA");
}

void write_q3_inflow_row(model_record* rec, float discharge, double day) {
  if (rec->q3_inflow_file.stream == nullptr) return;
  std::fprintf(rec->q3_inflow_file.stream, "%-8.1lf %-7.1f\n", day, static_cast<double>(discharge));
}

void close_q3_inflow_file(model_record* rec) {
  if (rec->q3_inflow_file.stream != nullptr) file_close(rec->q3_inflow_file);
}

// Belongs before q3_output_lines in a step, or that step's flow falls into the next row.
void q3_accumulate_step(model_record* rec) {
  if (rec->q3_settings == nullptr || !rec->q3_settings->q3_fluxes || !rec->q3_data) return;
  accumulate_q3_segment_flows(rec->q3_data.get(), rec->ov_qx, rec->ov_qy, rec->num_active_cells,
                              rec->rightcon, rec->belowcon, rec->chan_explic, rec->stream_flow);
}

void q3_output_lines(model_record* rec) {
  if (rec->q3_settings == nullptr) return;
  // Hours and minutes become fractions of a day: day 100 with hour 6 and minute 30 gives about
  // 100.271. Both files get this same value, but the flux file shifts it to its own origin.
  const double day = rec->day_of_year + rec->start_hour / 24.0 + rec->start_minute / 1440.0;
  if (rec->q3_settings->q3_input_flag)
    write_q3_inflow_row(rec, static_cast<float>(rec->outlet_q), day);
  if (rec->q3_settings->q3_fluxes && rec->q3_data) write_q3_segment_row(rec->q3_data.get(), day);
}
