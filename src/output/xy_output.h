// The XY point output: overland depth and groundwater head sampled at map
// points (a points file or the edge cells of an inset mask) and the channel
// discharge where a stream crosses the inset outline, written as the series
// files that the XY boundary inputs of an inset run read.
#pragma once

#include <string>
#include <vector>

#include "base/base.h"

struct model_record;

// An output point or a stream crossing: map position (m), label, the channel
// link and node index of a crossing, and up to four cells with their weights.
struct xy_output_point {
  double x = 0.0;
  double y = 0.0;
  int id = 0;
  int link = 0;
  int node = 0;
  int cells[4] = {};
  int cell_count = 0;
  double weights[4] = {};
  double weight_sum = 0.0;
};

// One side of the inset outline, from (x0, y0) to (x1, y1).
struct xy_segment {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// A grid placed on the map: row 1 northmost, column 1 westmost; the centre of
// cell (i, j) is x = west + (j - 0.5) cell_size, y = north - (i - 0.5) cell_size.
// The model frame borrows the run's cell-number grid; the inset frame owns the
// mask it read.
struct xy_grid_frame {
  double north = 0.0, west = 0.0, south = 0.0, east = 0.0;
  int rows = 0, cols = 0;
  double cell_size = 0.0;
  int** cells = nullptr;  // [1..rows][1..cols]; non-zero inside
  owning_array2d<int> owned_cells;
  std::vector<xy_segment> sides;
};

struct xy_output {
  int mode = 0;                // 0 points file, 1 mask file
  int gw_on = 0, ov_on = 0, stream_on = 0;
  const double* ov_values = nullptr;           // per cell 1..n, m
  const double* gw_values = nullptr;           // per cell 1..n, m; null without groundwater
  const double* const* stream_values = nullptr;  // [node][link], m3/s; null without channels
  int value_cells = 0;         // cells the per-cell values hold
  std::vector<xy_output_point> points;
  xy_grid_frame model_frame;
  xy_grid_frame inset_frame;
  std::vector<xy_output_point> crossings;
  std::string points_file;     // XYBDYOUTPUT_PTS points or XYBDYOUTPUT_MASK mask file
  std::string ovdep_name;      // XYBDYOUTPUT_OVDEP
  std::string gwhead_name;     // XYBDYOUTPUT_GWHEAD
  std::string stflow_name;     // XYBDYOUTPUT_STFLOW
  file_handle gwhead_file;
  file_handle ovdep_file;
  file_handle stflow_file;

  xy_output() = default;
  xy_output(const xy_output&) = delete;
  xy_output& operator=(const xy_output&) = delete;
  ~xy_output();
};

// Empties the writer: no file open, no points or crossings, mode 0.
void xy_output_init(xy_output& w);
// Ends every open output file with "END_TS", closes it and frees the points,
// crossings and the inset mask.
void xy_output_destroy(xy_output& w);

// Set-up pieces, in the order the set-up calls them.
void open_xy_output(xy_output& w, const double* gw_values, int cols, int rows, int** mask,
                    int cell_count, const double* ov_values, double north, double west,
                    double cell_size);
void read_xy_output_points(xy_output& w);
void read_xy_mask(xy_output& w);
void locate_xy_point(const xy_grid_frame& frame, xy_output_point& p);
void compute_xy_weights(xy_output_point& p);
// Channel network the crossings may name: links 1..num_links, node index
// 1..nx[link] (and inside the discharge table of node_rows x link_cols).
struct xy_network {
  int num_links = 0;
  const int* nx = nullptr;
  int nx_size = 0;
  int node_rows = 0;
  int link_cols = 0;
};
void find_stream_crossings(xy_output& w, const double* const* stream_values,
                           const std::string& channel_input, const xy_network& net);
// Value of a point: the weighted mean of its cells.
double xy_point_value(const xy_output& w, const xy_output_point& p, const double* values);
// Crossing test of a stream segment (b0 -> b1) against an outline side.
bool xy_segments_cross(double b0x, double b0y, double b1x, double b1y, const xy_segment& side);
