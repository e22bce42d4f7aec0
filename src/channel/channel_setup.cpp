// Channel set-up before the time loop: the channel input file, the routing
// arrays, the starting stages of a channel hotstart, the grid rows and columns
// of the stream cells and two diagnostics files; then the start state of the
// run: the outlet stage of a head boundary, every node's area from its stage,
// the initial channel volume and the channel point-source file.
#include <cmath>
#include <cstdio>
#include <string>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "input/input.h"
#include "output/output.h"
#include "run/model_record.h"
#include "transport/transport.h"
#include "subsurface/subsurface.h"

namespace {

bool quiet(const model_record* rec) {
  return rec->super_quiet || rec->toolbox_mode || process_info.process_number != 0;
}

template <class F>
void for_hotstart_nodes(const model_record* rec, F f) {
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) f(j, l);
  }
}

}  // namespace

bool read_chan_hotstart(model_record* rec) {
  if (!rec->chan_hotstart_read) return true;
  file_handle& h = rec->chan_depth_in_file;
  if (!h.is_open()) return true;
  int nodes = 0;
  for_hotstart_nodes(rec, [&](int, int) { ++nodes; });
  int read = 0;
  bool ok = true;
  for_hotstart_nodes(rec, [&](int j, int l) {
    if (!ok) return;
    std::string line;
    if (!read_whole_line(h, line)) {
      fail_input(4000,
                 "Error: the channel hotstart file %s ends after %d lines; the network has %d "
                 "routed nodes.\n",
                 h.name.c_str(), read, nodes);
      ok = false;
      return;
    }
    ++read;
    for (char& c : line)
      if (c == ',') c = ' ';
    int node = 0, link = 0;
    double s = 0.0;
    if (!next_int(line, node) || !next_int(line, link) || !next_double(line, s) ||
        !std::isfinite(s)) {
      fail_input(4000,
                 "Error in the file %s, line %d: a node, a link and a stage are needed.\n",
                 h.name.c_str(), read);
      ok = false;
      return;
    }
    rec->yp[j][l] = s;
    rec->chan_depth[j][l] = s - rec->bel[j][l];
    if (rec->chan_depth[j][l] < 0.0) {
      rec->yp[j][l] = rec->bel[j][l];
      rec->chan_depth[j][l] = 0.0;
    }
  });
  return ok;
}

namespace {

bool setup_grid_stream_cells(model_record* rec) {
  if (!rec->non_ortho_flag) return true;
  for (int l = 1; l <= rec->num_links; ++l) {
    if (rec->ltype[l] & (32 | 64)) continue;
    if (rec->link_dx[l] < 0.0001) {
      fail_input(4000,
                 "\nYour channel node spacing is %f in link %d\n"
                 "You must specify a realistic value.  Program terminated.\n",
                 rec->link_dx[l], l);
      return false;
    }
  }
  const int rows = rec->num_stream_cells, cols = rec->gst_max_nodes > 0 ? rec->gst_max_nodes : 1;
  rec->gst_row.alloc(rows, cols, "gst_row");
  rec->gst_col.alloc(rows, cols, "gst_col");
  rec->gst_qlat.alloc(rows, cols, "gst_qlat");
  if (rows < 1 || rec->num_active_cells < 1) return true;
  // Row and column of every active cell in one pass over the mask.
  std::vector<int> cell_row(rec->num_active_cells + 1, 0), cell_col(rec->num_active_cells + 1, 0);
  for (int r = 1; r <= rec->rows; ++r)
    for (int c = 1; c <= rec->cols; ++c) {
      const int g = rec->mask[r][c];
      if (g >= 1 && g <= rec->num_active_cells) {
        cell_row[g] = r;
        cell_col[g] = c;
      }
    }
  for (int i = 1; i <= rows; ++i)
    for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) {
      const int g = rec->gst_gnum[i][k];
      if (g < 1 || g > rec->num_active_cells) continue;
      rec->gst_row[i][k] = cell_row[g];
      rec->gst_col[i][k] = cell_col[g];
    }
  return true;
}

void write_diagnostics(model_record* rec) {
  file_handle h;
  std::string name = "short_links.out";
  if (file_open("w", h, name)) {
    std::fprintf(h.stream, "Links with 1 node:\n");
    for (int l = 1; l <= rec->num_links; ++l)
      if (rec->nx[l] == 1) std::fprintf(h.stream, "%d\n", l);
    file_close(h);
  }
  file_handle b;
  name = "bad_thalweg.out";
  if (!file_open("w", b, name)) return;
  std::fprintf(b.stream,
               "Problem    link    node    thalweg     cell    elev\n"
               "--> problem codes: 0=thalweg>cell elev, 1= difference <0.5, 2= "
               "difference<1.0, 3=difference>3.5\n");
  for (int i = 1; i <= rec->num_stream_cells; ++i)
    for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) {
      const int n = rec->gst_node[i][k], l = rec->gst_link[i][k], c = rec->gst_gnum[i][k];
      if (rec->cell_elevation[c] < rec->bel[n][l])
        std::fprintf(b.stream, "0     %4d    %4d   %lf   %d   %lf\n", l, n, rec->bel[n][l], c,
                     rec->cell_elevation[c]);
    }
  file_close(b);
}

// Outlet stage of a head boundary at the run's start.
void set_outlet_stage(model_record* rec, time_series* series) {
  if (series) rec->bound_depth = time_series_value(series, rec->julian_time);
  const int L = rec->num_links, n = rec->nx[L];
  if (n < 1) return;
  rec->yp[n][L] = rec->bel[n][L] + rec->bound_depth;
  rec->chan_depth[n][L] = rec->bound_depth;
}

bool has_point_series(const model_record* rec) {
  if (rec->stream_pointsource.empty()) return false;
  for (int l = 1; l <= rec->num_links; ++l)
    for (int j = 1; j <= rec->nx[l]; ++j)
      if (rec->stream_pointsource[j][l]) return true;
  return false;
}

// Water leaves the network only at the end of the last link, at the
// discharge that the bed slope between its last two computational nodes gives
// (a head boundary holds its stage instead). Every other link drains into a
// link below it, or ends a closed basin as a lake: a routed link that drained
// into no link would hold its water at its end, and a link that drained into
// the links above it would route water in a loop.
bool network_drains_to_the_outlet(model_record* rec) {
  const int last = rec->num_links;
  if (last < 1) return true;
  const char* file = rec->chan_input_file_name;
  const auto refuse = [&](const std::string& text) {
    fail_input(4000, "Error in the channel input file %s: %s\n", file, text.c_str());
    return false;
  };
  if (rec->dslink[last] != 0)
    return refuse("link " + std::to_string(last) + " drains into link " +
                  std::to_string(rec->dslink[last]) +
                  "; the last link holds the outlet of the network and drains into no link.");
  for (int l = 1; l < last; ++l) {
    if (rec->dslink[l] == 0 && !(rec->ltype[l] & 32))
      return refuse("link " + std::to_string(l) + " drains into no link; only the last link (" +
                    std::to_string(last) +
                    ") holds the outlet, and only a lake ends a closed basin.");
    int d = rec->dslink[l], steps = 0;
    while (d != 0 && d != l && ++steps <= last) d = rec->dslink[d];
    if (d != 0)
      return refuse("link " + std::to_string(l) +
                    " drains in a loop through the links below it and never reaches the outlet.");
  }
  if (!rec->head_bound && routed_link(rec->ltype[last]) && rec->nx[last] == 1)
    return refuse("the outlet link " + std::to_string(last) +
                  " has one computational node (NODES " + std::to_string(rec->nx1[last]) +
                  "); its outflow follows the bed slope between its last two nodes, so it needs "
                  "NODES " + std::to_string(rec->nx1[last] + 1) + " or more, or a HEAD_BOUND.");
  return true;
}

}  // namespace

void setup_channels(model_record* rec) {
  if (rec->chan_explic) {
    echo_message(std::string("reading channel input data from file ") +
                 rec->chan_input_file_name + "\n");
    rec->lake_loss_flag = read_chan_input(rec);
    if (status.code != 0 || !network_drains_to_the_outlet(rec)) return;
    // The lakes' water at their initial surfaces is stored at the run's start.
    rec->vol_perennial_lakes_init = 0.0;
    if (rec->chan_lake_flag && rec->lake_volume.data())
      for (int k = 1; k <= rec->num_lakes; ++k) rec->vol_perennial_lakes_init += rec->lake_volume[k];
    alloc_routing_state(rec);
    if (!read_chan_hotstart(rec)) return;
  }
  void (*const readers[])(model_record*) = {read_hyd_locations,  read_gwflux_locations,
                                            read_celldepdis_locations, read_sed_locations,
                                            read_sjunc_locations, read_sl_node_locations};
  for (auto reader : readers) {
    reader(rec);
    if (status.code != 0) return;
  }
  if (!rec->chan_explic) return;
  if (!rec->toolbox_mode) std::printf("Setting up the grid-stream data... ");
  if (!setup_grid_stream_cells(rec)) return;
  if (!quiet(rec)) std::printf("done.\n");
  if (rec->gst_qlat.data() == nullptr) {
    const int rows = rec->num_stream_cells > 0 ? rec->num_stream_cells : 0;
    rec->gst_qlat.alloc(rows, rec->gst_max_nodes > 0 ? rec->gst_max_nodes : 1, "gst_qlat");
  }
  setup_chan_sediments(rec);
  if (status.code != 0) return;
  // Shares of the lumped subsurface models' outflow along the channels.
  sacramento_channel_weights(rec);
  if (status.code != 0) return;
  cgw_channel_weights(rec);
  if (status.code != 0) return;
  if (!setup_stream_aquifer(rec)) return;
  write_diagnostics(rec);
  setup_chan_constituents(rec);
}

void init_channel_state(model_record* rec) {
  rec->channel_water_flag = 0;
  if (!rec->chan_explic || rec->num_links < 1 || rec->nx.data() == nullptr) return;
  alloc_routing_state(rec);
  if (rec->head_bound) {
    time_series* series = nullptr;
    if (rec->bound_ts_flag) {
      series = find_time_series(rec->bound_ts_name);
      if (series == nullptr) {
        status_set(127, rec->bound_ts_name);
        return;
      }
    }
    set_outlet_stage(rec, series);
  }
  ex_section(rec, 2);
  if (status.code != 0) return;
  // The flood maxima start from the initial stages.
  if (rec->yp_max_flood.data())
    for (int l = 1; l <= rec->num_links; ++l)
      for (int j = 1; j <= rec->nx1[l] && j <= rec->maxnodes_plus1; ++j)
        rec->yp_max_flood[j][l] = rec->yp[j][l];
  rec->vol_chan_init = 0.0;
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) rec->vol_chan_init += rec->stream_area[j][l] * rec->link_dx[l];
  }
  init_chan_contam_state(rec);
  if (rec->chan_point_input_file_name[0] != '\0') {
    file_handle& h = rec->chan_point_input_file;
    std::string name = rec->chan_point_input_file_name;
    if (!h.is_open() && !file_open("r", h, name)) {
      std::printf("Can't open %s to read channel point source input file \n",
                  rec->chan_point_input_file_name);
      std::printf("There will be no point inputs to the channel file \n");
    } else {
      rec->chan_point_flag = 1;
      rec->chan_point_records = 0;
      const int r = read_chan_point_sources(rec, h, rec->chan_con_trans ? rec->num_constituents : 0);
      if (status.code != 0) return;
      if (r == 1) {
        rec->chan_point_next_time =
            to_julian_date(rec->chan_point_year, rec->chan_point_month, rec->chan_point_day,
                           rec->chan_point_hour, rec->chan_point_minute, 0.0);
      } else if (r < 0) {
        fail_input(4000,
                   "Unexpected end of file in chan point data file.\n"
                   "Check the format of the data file.\nProgram terminated.");
        return;
      }
    }
  }
  // Water that is already in the network routes from the first step.
  if (rec->vol_chan_init > 0.0 || rec->head_bound || rec->chan_point_flag ||
      has_point_series(rec) || rec->first_order_chan_q > 0.0)
    rec->channel_water_flag = 1;
}
