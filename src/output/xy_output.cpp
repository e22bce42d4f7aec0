// XY point output: the overland depth and groundwater head at map points
// (inverse-distance weighted over the 2 x 2 block of cells around each point)
// and the channel discharge where a stream crosses the outline of an inset
// mask, written at every hydrograph time as the boundary series of an inset
// run. Set up once before the time loop; the series step writes it.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "input/input.h"
#include "output/output.h"
#include "run/model_record.h"

namespace {

// A message for standard error and for the console and summary file.
void warn_both(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  echo_message(text);
}

// The END_TS line goes in just before closing. A handle that isn't open is skipped, so teardown
// may run on series that were not started, or run twice.
void finish_series_file(file_handle& h) {
  if (!h.is_open()) return;
  std::fputs("END_TS\n", h.stream);
  file_close(h);
}

// Columns and rows count from 1, rows downward from the north edge. With west = 100 and cell size
// 10, column 3 has its centre at 100 + 2.5 * 10 = 125.
double centre_x(const xy_grid_frame& f, int col) { return f.west + (col - 0.5) * f.cell_size; }
double centre_y(const xy_grid_frame& f, int row) { return f.north - (row - 0.5) * f.cell_size; }

// Offsets below 1e-5 in both directions count as coincident and give exactly 0; compute_xy_weights
// later raises such a distance to its floor before dividing.
double distance(double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  if (std::fabs(dx) < 1e-5 && std::fabs(dy) < 1e-5) return 0.0;
  return std::sqrt(dx * dx + dy * dy);
}

// Returning 0 for positions off the grid lets callers probe neighbours of border cells without
// bounds checks of their own; a frame without cells also reads as 0 throughout.
int cell_at(const xy_grid_frame& f, int row, int col) {
  if (f.cells == nullptr || row < 1 || row > f.rows || col < 1 || col > f.cols) return 0;
  return f.cells[row][col];
}

// A non-zero cell on the grid's border or beside a zero cell.
bool edge_cell(const xy_grid_frame& f, int i, int j) {
  if (cell_at(f, i, j) == 0) return false;
  return i == 1 || i == f.rows || j == 1 || j == f.cols || cell_at(f, i - 1, j) == 0 ||
         cell_at(f, i + 1, j) == 0 || cell_at(f, i, j - 1) == 0 || cell_at(f, i, j + 1) == 0;
}

// 1-based grid index of a map coordinate (truncation toward zero), 0 when
// it lies outside 1..limit (or is not a number).
int grid_index(double offset, double cell_size, int limit) {
  // The range test is made on the double, before the cast, so a huge or NaN value does not reach
  // the conversion to int. An offset of 25 with cell size 10 gives trunc(2.5) + 1 = 3.
  const double k = std::trunc(offset / cell_size) + 1.0;
  if (!(k >= 1.0 && k <= limit)) return 0;
  return static_cast<int>(k);
}

// Must run after the points are read, since it prints their count and ids. The id columns have the
// same width (two blanks plus 8) as the values written under them at each output time.
void write_point_header(file_handle& h, const char* word, const std::vector<xy_output_point>& points) {
  std::fprintf(h.stream, "%s\n%d\nDATE       TIME \t", word, static_cast<int>(points.size()));
  for (const xy_output_point& p : points) std::fprintf(h.stream, "  %8d", p.id);
  std::fputs("\n", h.stream);
}

// Seconds are decoded but not printed, so the stamp resolves to the minute.
void write_date(std::FILE* f, double julian_time) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
  from_julian_date(julian_time, year, month, day, hour, minute, second);
  std::fprintf(f, "%4d %02d %02d %02d %02d\t", year, month, day, hour, minute);
}

}  // namespace

xy_output::~xy_output() { xy_output_destroy(*this); }

// Files are closed first so that open series get their end line. The value pointers are only
// dropped, because the arrays belong to the caller. Mode and file names survive this call;
// xy_output_init clears them as well.
void xy_output_destroy(xy_output& w) {
  finish_series_file(w.ovdep_file);
  finish_series_file(w.gwhead_file);
  finish_series_file(w.stflow_file);
  w.gw_on = w.ov_on = w.stream_on = 0;
  w.points.clear();
  w.points.shrink_to_fit();
  w.crossings.clear();
  w.crossings.shrink_to_fit();
  w.model_frame = xy_grid_frame();
  w.inset_frame.owned_cells.release();
  w.inset_frame = xy_grid_frame();
  w.ov_values = w.gw_values = nullptr;
  w.stream_values = nullptr;
  w.value_cells = 0;
}

// Starts by tearing down the old state, so the object must already be constructed. Mode and file
// names have to be set after this call, or they are lost.
void xy_output_init(xy_output& w) {
  xy_output_destroy(w);
  w.mode = 0;
  w.points_file.clear();
  w.ovdep_name.clear();
  w.gwhead_name.clear();
  w.stflow_name.clear();
}

void read_xy_output_points(xy_output& w) {
  if (w.points_file.empty()) {
    echo_message("Error: filename for XY Output File not specified.\n");
    return;
  }
  file_handle f;
  std::string path = w.points_file;
  if (!file_open("r", f, path)) {
    echo_message("Error: unable to open the xy output file " + w.points_file + ".\n");
    return;
  }
  std::string line;
  int count = 0;
  // If the first line can't be read, count stays 0 and no point is taken. Otherwise it announces
  // how many lines of x, y and id follow.
  if (read_line(f, line)) next_int(line, count);
  for (int k = 0; k < count; ++k) {
    if (!read_line(f, line)) {
      echo_message("Warning!!! The number of points specified in the xy output file is more "
                   "than the actual points in the file.\n");
      // The points read so far are kept; the header count later comes from the vector's size, not
      // from the number announced here.
      break;
    }
    xy_output_point p;
    next_double(line, p.x);
    next_double(line, p.y);
    next_int(line, p.id);
    w.points.push_back(p);
  }
  file_close(f);
}

// Mode 1 source of points: one at the centre of every edge cell of the inset mask. The frame
// filled here also supplies the outline that find_stream_crossings tests the streams against.
void read_xy_mask(xy_output& w) {
  file_handle f;
  std::string path = w.points_file;
  if (path.empty() || !file_open("r", f, path)) {
    echo_message("Error: unable to open the XY output mask file.\n");
    return;
  }
  xy_grid_frame& m = w.inset_frame;
  // The six header lines: north, south, east, west, rows, cols.
  char key[8];
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int rows = 0, cols = 0;
  // The header is read here just to size the allocation. The field widths keep each keyword within
  // key and the counts within nine digits. The size test that follows multiplies in long long,
  // since two such counts can overflow an int, and refuses a grid with more cells than bytes left
  // in the file.
  const bool header = std::fscanf(f.stream, "%6s %lf", key, &north) == 2 &&
                      std::fscanf(f.stream, "%6s %lf", key, &south) == 2 &&
                      std::fscanf(f.stream, "%5s %lf", key, &east) == 2 &&
                      std::fscanf(f.stream, "%5s %lf", key, &west) == 2 &&
                      std::fscanf(f.stream, "%5s %9d", key, &rows) == 2 &&
                      std::fscanf(f.stream, "%5s %9d", key, &cols) == 2;
  // Every cell needs at least a digit and a separator in the file.
  if (!header || rows <= 0 || cols <= 0 || !(north > south) || !std::isfinite(north - south) ||
      static_cast<long long>(rows) * cols > file_bytes_left(f)) {
    echo_message("Error: the header of the XY output mask file " + w.points_file +
                 " does not give north above south and a positive number of rows and "
                 "columns; no XY output points.\n");
    file_close(f);
    return;
  }
  // Back to the top, because read_grid_map parses the header again for itself.
  std::rewind(f.stream);
  if (!m.owned_cells.alloc(rows, cols, "smaller_mask.mask")) {
    file_close(f);
    return;
  }
  // The fatal flag is cleared so that a failure of this one read can be told apart from an earlier
  // one. Afterwards the old value is OR-ed back, so neither failure is lost.
  const int fatal_before = status.fatal;
  status.fatal = 0;
  read_grid_map(f, w.points_file, 2, m.north, m.south, m.east, m.west, m.rows, m.cols,
                m.owned_cells.data(), nullptr, nullptr, nullptr, rows, cols, 1);
  const bool failed = status.fatal != 0;
  status.fatal = status.fatal | fatal_before;
  file_close(f);
  if (failed) {
    // Resetting the frame leaves its cells null, which makes find_stream_crossings skip the
    // outline.
    m = xy_grid_frame();
    return;
  }
  m.cells = m.owned_cells.data();
  // Taken from the north-south extent alone, so cells are treated as square.
  m.cell_size = (m.north - m.south) / m.rows;
  // Counts all non-zero cells row by row, not only edge cells, so a point's id is the number of
  // its cell within the inset. In a full 3 x 3 mask the centre cell is number 5 and gets no point;
  // the ids are 1 to 4 and 6 to 9.
  int counter = 1;
  for (int i = 1; i <= m.rows; ++i)
    for (int j = 1; j <= m.cols; ++j) {
      if (m.cells[i][j] == 0) continue;
      if (edge_cell(m, i, j)) {
        xy_output_point p;
        p.x = centre_x(m, j);
        p.y = centre_y(m, i);
        p.id = counter;
        w.points.push_back(p);
      }
      ++counter;
    }
}

// Leaves distances, not weights, in p.weights; compute_xy_weights has to follow before the point
// is used. A point outside the active cells falls back to the nearest active cell.
void locate_xy_point(const xy_grid_frame& frame, xy_output_point& p) {
  p.cell_count = 0;
  const double cs = frame.cell_size;
  const int c = cs > 0.0 ? grid_index(p.x - frame.west, cs, frame.cols) : 0;
  const int r = cs > 0.0 ? grid_index(frame.north - p.y, cs, frame.rows) : 0;
  if (c != 0 && r != 0 && cell_at(frame, r, c) != 0) {
    // The half of the cell holding the point decides which neighbours join the block. With west =
    // 0 and cell size 10, x = 27 lies in the east half of column 3 and takes columns 3 and 4; x =
    // 22 takes columns 2 and 3.
    const bool east = std::fmod(p.x - frame.west, cs) / cs >= 0.5;
    const bool south = std::fmod(frame.north - p.y, cs) / cs >= 0.5;
    const int c0 = east ? c : c - 1;
    const int r0 = south ? r : r - 1;
    for (int i = r0; i <= r0 + 1; ++i)
      for (int j = c0; j <= c0 + 1; ++j) {
        const int cell = cell_at(frame, i, j);
        // Inactive and off-grid cells are left out. The cell holding the point is part of the
        // block and active, so between one and four cells remain.
        if (cell == 0) continue;
        p.cells[p.cell_count] = cell;
        p.weights[p.cell_count] = distance(p.x, p.y, centre_x(frame, j), centre_y(frame, i));
        ++p.cell_count;
      }
    return;
  }
  char msg[256];
  std::snprintf(msg, sizeof msg,
                "Warning... an XY output point (x=%8.2lf, y=%8.2lf) is not located in an active "
                "cell. \n    The result will be the value of the single nearest neighbor.\n",
                p.x, p.y);
  warn_both(msg);
  // Full scan of the grid; the strict comparison below gives a tie to the first cell in row order.
  double best = 9e16;
  int best_cell = 0;
  for (int i = 1; i <= frame.rows; ++i)
    for (int j = 1; j <= frame.cols; ++j) {
      const int cell = cell_at(frame, i, j);
      if (cell == 0) continue;
      const double d = distance(p.x, p.y, centre_x(frame, j), centre_y(frame, i));
      if (d < best) {
        best = d;
        best_cell = cell;
      }
    }
  if (best_cell == 0) {
    warn_both("Error: unable to find nearest neighbor for out-of-bound x/y value. Something is "
              "really messed up with your input. Reverting to cell id 1.\n");
    best_cell = 1;
  }
  p.cells[0] = best_cell;
  p.weights[0] = 0.0;
  p.cell_count = 1;
}

// Turns the stored distances into inverse-square weights in place, so it must run exactly once
// after locate_xy_point. Distances 5 and 10 give 0.04 and 0.01, a sum of 0.05, and so shares of 80
// and 20 percent.
void compute_xy_weights(xy_output_point& p) {
  if (p.cell_count == 1) {
    p.weights[0] = 1.0;
    p.weight_sum = 1.0;
    return;
  }
  p.weight_sum = 0.0;
  for (int k = 0; k < p.cell_count; ++k) {
    // The floor avoids dividing by zero for a point on a cell centre. Its weight becomes 1e8,
    // which in practice swamps the other cells.
    const double d = p.weights[k] < 0.0001 ? 0.0001 : p.weights[k];
    p.weights[k] = 1.0 / (d * d);
    p.weight_sum += p.weights[k];
  }
}

// The values array is indexed by cell number from 1. Without an array or a positive weight sum the
// result is 0.
double xy_point_value(const xy_output& w, const xy_output_point& p, const double* values) {
  if (values == nullptr || !(p.weight_sum > 0.0)) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < p.cell_count; ++k)
    if (p.cells[k] >= 1 && p.cells[k] <= w.value_cells) sum += values[p.cells[k]] * p.weights[k];
  return sum / p.weight_sum;
}

// Mask and value arrays are borrowed, not copied here: write_xy_output reads current values
// through these pointers at each output time, so the arrays must stay in place until
// xy_output_destroy.
void open_xy_output(xy_output& w, const double* gw_values, int cols, int rows, int** mask,
                    int cell_count, const double* ov_values, double north, double west,
                    double cell_size) {
  xy_grid_frame& f = w.model_frame;
  f.north = north;
  f.west = west;
  f.cell_size = cell_size;
  f.rows = rows;
  f.cols = cols;
  f.cells = mask;
  f.south = north - rows * cell_size;
  f.east = west + cols * cell_size;
  w.gw_values = gw_values;
  w.ov_values = ov_values;
  w.value_cells = cell_count;

  if (w.mode == 1)
    read_xy_mask(w);
  else
    read_xy_output_points(w);

  // A series needs both its array and a file name. Its flag falls back to 0 when the open fails,
  // which keeps the header and the time series from writing to a stream that isn't there.
  if (gw_values != nullptr && !w.gwhead_name.empty()) {
    w.gw_on = 1;
    std::string path = w.gwhead_name;
    if (!file_open("w", w.gwhead_file, path)) {
      warn_both("Error: XY Groundwater output file name is not valid\n");
      w.gw_on = 0;
    }
  }
  if (ov_values != nullptr && !w.ovdep_name.empty()) {
    w.ov_on = 1;
    std::string path = w.ovdep_name;
    if (!file_open("w", w.ovdep_file, path)) {
      warn_both("Error: XY Overland Flow output file name is not valid\n");
      w.ov_on = 0;
    }
  }
  for (xy_output_point& p : w.points) {
    locate_xy_point(f, p);
    compute_xy_weights(p);
  }
  if (w.ov_on) write_point_header(w.ovdep_file, "XY_OV_DEPTH", w.points);
  if (w.gw_on) write_point_header(w.gwhead_file, "XY_GW_HEAD", w.points);
}

// After a quick bounding-box rejection, solves for the parameters of the intersection on both
// segments. For a stream from (0,0) to (10,0) and a side from (4,-1) to (4,1), d = 20, t = 0.5 and
// s = 0.4, so they cross.
bool xy_segments_cross(double b0x, double b0y, double b1x, double b1y, const xy_segment& side) {
  const double min_x = std::fmin(side.x0, side.x1), max_x = std::fmax(side.x0, side.x1);
  const double min_y = std::fmin(side.y0, side.y1), max_y = std::fmax(side.y0, side.y1);
  if ((b0x < min_x && b1x < min_x) || (b0x > max_x && b1x > max_x) ||
      (b0y < min_y && b1y < min_y) || (b0y > max_y && b1y > max_y))
    return false;
  const double ax = side.x1 - side.x0, ay = side.y1 - side.y0;
  const double bx = b1x - b0x, by = b1y - b0y;
  const double cx = side.x0 - b0x, cy = side.y0 - b0y;
  const double d = bx * ay - by * ax;
  // Parallel segments and a stream segment of zero length end here, before the divisions.
  if (d == 0.0) return false;
  const double t = (by * cx - bx * cy) / d;  // along the side
  const double s = (ay * cx - ax * cy) / d;  // along the stream segment
  // The start of the stream segment is excluded and its end included, so a stream vertex lying
  // exactly on a side counts for the segment that arrives there and not again for the one that
  // leaves.
  return t >= 0.0 && t <= 1.0 && s > 0.0 && s <= 1.0;
}

namespace {

// The sides of the inset outline: every side of an edge cell that faces a
// zero cell or the grid's border.
void build_outline(xy_grid_frame& m) {
  m.sides.clear();
  for (int i = 1; i <= m.rows; ++i)
    for (int j = 1; j <= m.cols; ++j) {
      if (!edge_cell(m, i, j)) continue;
      const double w = m.west + (j - 1) * m.cell_size, e = m.west + j * m.cell_size;
      const double n = m.north - (i - 1) * m.cell_size, s = m.north - i * m.cell_size;
      // Off-grid neighbours read as 0, so one test covers both the border and a zero cell. An
      // isolated cell yields all four sides.
      if (cell_at(m, i - 1, j) == 0) m.sides.push_back({w, n, e, n});
      if (cell_at(m, i, j + 1) == 0) m.sides.push_back({e, n, e, s});
      if (cell_at(m, i + 1, j) == 0) m.sides.push_back({e, s, w, s});
      if (cell_at(m, i, j - 1) == 0) m.sides.push_back({w, s, w, n});
    }
}

// The link is checked against the size of nx before nx is indexed, and both numbers against the
// dimensions of the flow array.
bool in_network(const xy_network& net, int link, int node) {
  if (link < 1 || link > net.num_links || net.nx == nullptr || link > net.nx_size) return false;
  return node >= 1 && node <= net.nx[link] && node <= net.node_rows && link <= net.link_cols;
}

// Each link once, at its largest node index (its most downstream crossing).
void record_crossing(xy_output& w, const xy_network& net, int link, int node, double x, double y) {
  // Checked once here because write_xy_output indexes the flow array by node and link without a
  // further test.
  if (!in_network(net, link, node)) {
    char msg[256];
    std::snprintf(msg, sizeof msg,
                  "Warning: a stream crossing of the inset mask boundary at link %d, node %d lies "
                  "outside the channel network and is left out.\n",
                  link, node);
    echo_message(msg);
    return;
  }
  for (xy_output_point& c : w.crossings)
    if (c.link == link) {
      if (node > c.node) {
        c.node = node;
        c.x = x;
        c.y = y;
      }
      return;
    }
  xy_output_point c;
  c.link = link;
  c.node = node;
  c.x = x;
  c.y = y;
  w.crossings.push_back(c);
}

}  // namespace

// Follows the node coordinates of the channel input and tests each stretch between successive
// nodes of a link against the outline. Must come after open_xy_output, which reads the mask;
// without a mask there are no sides and the file is written with zero crossings.
void find_stream_crossings(xy_output& w, const double* const* stream_values,
                           const std::string& channel_input, const xy_network& net) {
  w.stream_on = 0;
  if (stream_values == nullptr || channel_input.empty()) return;
  w.stream_on = 1;
  w.stream_values = stream_values;
  xy_grid_frame& m = w.inset_frame;
  if (m.cells != nullptr) build_outline(m);

  file_handle cif;
  std::string path = channel_input;
  if (!file_open("r", cif, path)) {
    echo_message("Error: unable to open the .cif file for reading for the stream boundary XY "
                 "hydrograph ouput file\n");
    w.stream_on = 0;
    return;
  }
  int link = 0, node = 0;
  bool have_start = false;
  double px = 0.0, py = 0.0;
  std::string line;
  while (read_line(cif, line)) {
    if (line.compare(0, 5, "LINK ") == 0) {
      line.erase(0, 5);
      next_int(line, link);
      // Forgets the last coordinates, so that no segment is drawn from the end of one link to the
      // start of the next.
      have_start = false;
    } else if (line.compare(0, 5, "NODE ") == 0) {
      line.erase(0, 5);
      next_int(line, node);
    } else if (line.compare(0, 4, "X_Y ") == 0) {
      line.erase(0, 4);
      double x = 0.0, y = 0.0;
      next_double(line, x);
      next_double(line, y);
      if (have_start) {
        for (const xy_segment& side : m.sides)
          if (xy_segments_cross(px, py, x, y, side)) {
            // The segment ends at the current node, so node - 1 is its upstream end. Between nodes
            // 4 and 5 the crossing is stored at node 4, with the midpoint of the segment as its
            // position. Stopping at the first side hit keeps a segment through a corner from being
            // recorded twice.
            record_crossing(w, net, link, node - 1, 0.5 * (px + x), 0.5 * (py + y));
            break;
          }
      }
      px = x;
      py = y;
      have_start = true;
    }
  }
  file_close(cif);

  std::printf("TORVA identified %d stream link/nodes as crossing the inset mask boundary.\n",
              static_cast<int>(w.crossings.size()));
  for (const xy_output_point& c : w.crossings) std::printf("%d,%d\t", c.link, c.node);
  std::printf("\n");

  std::string out = w.stflow_name;
  if (out.empty() || !file_open("w", w.stflow_file, out)) {
    echo_message("Error: unable to open the stream boundary XY hydrograph ouput file\n");
    w.stream_on = 0;
    return;
  }
  std::FILE* s = w.stflow_file.stream;
  std::fprintf(s, "XY_STREAM_HYDROGRAPHS\n%d\nX                 \t",
               static_cast<int>(w.crossings.size()));
  for (const xy_output_point& c : w.crossings) std::fprintf(s, "   %12.3lf", c.x);
  std::fputs("\nY                 \t", s);
  for (const xy_output_point& c : w.crossings) std::fprintf(s, "   %12.3lf", c.y);
  std::fputs("\n", s);
  std::fflush(s);
}

// A null pointer switches a series off: groundwater heads without a groundwater simulation, stream
// flow without links. The points and mask are set up first, since the crossing search uses the
// inset frame.
void setup_xy_output(model_record* rec) {
  if (!rec->project_options.xy_output_on) return;
  xy_output& w = rec->project_options.xy_output;
  const double* gw = rec->gw_simulation ? rec->water_table_elev.data() : nullptr;
  open_xy_output(w, gw, rec->cols, rec->rows, rec->mask.data(), rec->num_active_cells,
                 rec->ov_depth.data(), rec->grid_north, rec->grid_west, rec->gridsize);
  xy_network net;
  net.num_links = rec->num_links;
  net.nx = rec->nx.data();
  net.nx_size = rec->nx.size();
  net.node_rows = rec->stream_flow.rows();
  net.link_cols = rec->stream_flow.cols();
  const double* const* flow = rec->num_links > 0 ? rec->stream_flow.data() : nullptr;
  find_stream_crossings(w, flow, rec->chan_input_file_name, net);
}

// Assumes setup_xy_output has run: the flags tell which streams are open. Columns follow the order
// of points and crossings used in the headers, so neither list may change once the headers are
// written.
void write_xy_output(double julian_time, model_record* rec) {
  xy_output& w = rec->project_options.xy_output;
  if (w.ov_on) {
    write_date(w.ovdep_file.stream, julian_time);
    for (const xy_output_point& p : w.points)
      std::fprintf(w.ovdep_file.stream, "  %8.3lf", xy_point_value(w, p, w.ov_values));
    std::fputs("\n", w.ovdep_file.stream);
  }
  if (w.gw_on) {
    write_date(w.gwhead_file.stream, julian_time);
    for (const xy_output_point& p : w.points)
      std::fprintf(w.gwhead_file.stream, "  %8.3lf", xy_point_value(w, p, w.gw_values));
    std::fputs("\n", w.gwhead_file.stream);
  }
  if (w.stream_on) {
    write_date(w.stflow_file.stream, julian_time);
    for (const xy_output_point& c : w.crossings)
      std::fprintf(w.stflow_file.stream, "   %12.4lf", w.stream_values[c.node][c.link]);
    std::fputs("\n", w.stflow_file.stream);
  }
}
