// XY boundary inputs: overland depths and groundwater heads imposed on chosen
// cells, groundwater heads on boundary cells weighted from scattered head
// points, and stream inflow points. Each file lists its points and then one
// series per point; during the run the points' cells take the series values
// and the water this adds or removes is accounted.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "input/xy_boundary.h"
#include "run/model_record.h"

namespace {

// Upper limit on the head points that are weighted for one groundwater cell.
constexpr int max_interp_points = 5;

std::string first_word(const std::string& line) {
  std::string rest = line, word;
  next_token(word, rest);
  return word;
}

std::string upper(std::string s) {
  // The cast to unsigned char matters because toupper is undefined for negative char values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// `count` numbers after `skip` leading words of a line; false when short.
template <class T>
bool numbers_after(std::string line, int skip, int count, std::vector<T>& out) {
  // The line is a copy, so the caller's text stays whole while words are taken off it. With skip =
  // 2 and count = 2, a line of two labels followed by 4 and 7 fills out with 4 and 7. Further
  // words on the line are ignored.
  std::string word;
  for (int k = 0; k < skip; ++k)
    if (!next_token(word, line)) return false;
  out.assign(static_cast<std::size_t>(count), T());
  for (int k = 0; k < count; ++k) {
    double v = 0.0;
    if (!next_token(word, line) || !whole_number(word, v)) return false;
    // For whole-number targets a fraction such as 3.5 is refused rather than cut to 3, and the 2e9
    // limit keeps the cast below within the range of a 32-bit int.
    if (std::is_integral<T>::value && (v != std::floor(v) || std::fabs(v) > 2e9)) return false;
    out[static_cast<std::size_t>(k)] = static_cast<T>(v);
  }
  return true;
}

// Always returns false, so a caller can report and leave in one statement. The text goes through
// "%s" because it may hold file names, in which a percent sign would otherwise be read as a
// format.
bool refuse(const std::string& text) {
  fail_input(4000, "%s", text.c_str());
  return false;
}

// The point lines and the value block of an open file with n points.
bool read_points_and_block(file_handle& f, const std::string& what, const std::string& base,
                           int n, int coordinates, std::vector<xy_point>& points,
                           time_series*& first) {
  std::string line;
  // Every point takes at least a value on each of its lines: a count the rest
  // of the file cannot hold is refused before anything is sized by it.
  if (static_cast<long long>(n) > file_bytes_left(f))
    return refuse("Error: the " + what + " xy boundary input file " + f.name + " gives " +
                  std::to_string(n) + " points, more than the file holds.\n");
  // The points are built in a local vector and reach the caller's list only at the end, so a
  // refused file adds none of them.
  std::vector<xy_point> read(static_cast<std::size_t>(n));
  if (coordinates) {
    std::vector<double> xs, ys;
    std::string yline;
    // The x values stand on one line and the y values on the next, each after one leading word.
    // Both lines are read before either is parsed.
    if (!read_whole_line(f, line) || !read_whole_line(f, yline) ||
        !numbers_after(line, 1, n, xs) || !numbers_after(yline, 1, n, ys))
      return refuse("Error: the " + what + " xy boundary input file " + f.name +
                    " does not give " + std::to_string(n) + " x and y values.\n");
    for (int i = 0; i < n; ++i) {
      read[static_cast<std::size_t>(i)].x = xs[static_cast<std::size_t>(i)];
      read[static_cast<std::size_t>(i)].y = ys[static_cast<std::size_t>(i)];
    }
  } else {
    std::vector<int> cells;
    // The cell form has a single line with two leading words before the n cell numbers.
    if (!read_whole_line(f, line) || !numbers_after(line, 2, n, cells))
      return refuse("Error: the " + what + " xy boundary input file " + f.name +
                    " does not give " + std::to_string(n) + " cell numbers.\n");
    for (int i = 0; i < n; ++i) read[static_cast<std::size_t>(i)].cell = cells[static_cast<std::size_t>(i)];
  }
  time_series* ts = read_time_series_block(f, n, base);
  // A failure already recorded ends the work here, without a second message on top of it.
  if (status.fatal) return false;
  if (ts == nullptr || ts->count() == 0)
    return refuse("Error: the " + what + " xy boundary input file " + f.name +
                  " holds no values for its points.\n");
  first = ts;
  // The block reader appended its n series in column order, so following next gives point i the
  // series of column i.
  for (int i = 0; i < n && ts != nullptr; ++i, ts = ts->next) read[static_cast<std::size_t>(i)].series = ts;
  // Appending rather than assigning lets several stream files add to the same list.
  points.insert(points.end(), read.begin(), read.end());
  return true;
}

// The result never falls below 1e-4, so the weight 1/d² stays finite, at most about 1e8. A head
// point on the cell centre then outweighs one 10 m away, whose weight is 0.01, and practically
// sets the head alone.
double distance(double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  double d = (std::fabs(dx) < 1e-5 && std::fabs(dy) < 1e-5) ? 0.0 : std::sqrt(dx * dx + dy * dy);
  return d < 1e-4 ? 1e-4 : d;
}

}  // namespace

// Reads one file of points in the order header, point count, points, series block. Non-zero
// coordinates selects x and y lines, zero a line of cell numbers. The list is replaced, not
// extended, unlike in the stream readers.
void read_xy_points(const std::string& kind, const std::string& header, const std::string& path,
                    std::vector<xy_point>& points, int& count, time_series*& first_series,
                    int coordinates) {
  file_handle f;
  if (!file_open("r", f, path)) {
    fail_input(4000, "Error: unable to open %s xy boundary input file.\nFile: %s\n", kind.c_str(),
               path.c_str());
    return;
  }
  std::string line;
  // The header must match in case and only at the start of the line.
  if (!read_whole_line(f, line) || line.compare(0, header.size(), header) != 0) {
    file_close(f);
    fail_input(4000,
               "Error: file used for %s xy boundary input file is not of appropriate type. File "
               "header does not match %s.\nFile: %s\n",
               kind.c_str(), header.c_str(), path.c_str());
    return;
  }
  // The first word of the header line, as written in the file, becomes the stem of the series
  // names.
  const std::string base = first_word(line);
  std::string count_line;
  std::vector<int> n_value;
  if (!read_whole_line(f, count_line) || !numbers_after(count_line, 0, 1, n_value)) {
    file_close(f);
    fail_input(4000, "Error: the %s xy boundary input file %s does not give its point count.\n",
               kind.c_str(), path.c_str());
    return;
  }
  const int n = n_value[0];
  count = n;
  first_series = nullptr;
  points.clear();
  // A file without points is only a warning: the list is left empty and the run goes on.
  if (n < 1) {
    std::printf("Warning: No points in %s xy boundary input file.\n", kind.c_str());
    file_close(f);
    return;
  }
  // On refusal the count goes back to 0 to agree with the list, which was cleared above.
  if (!read_points_and_block(f, kind, base, n, coordinates, points, first_series)) count = 0;
  file_close(f);
}

// Adds the points of one file to those already in stpts, so it can be called for several files.
// The header word is compared without regard to case.
void read_xy_stream_hydrographs(const std::string& path, xy_input& in) {
  file_handle f;
  if (!file_open("r", f, path)) {
    fail_input(4000, "Error: unable to open stream xy boundary input file.\nFile: %s\n",
               path.c_str());
    return;
  }
  std::string line;
  if (!read_whole_line(f, line) || upper(first_word(line)) != "XY_STREAM_HYDROGRAPHS") {
    file_close(f);
    fail_input(4000,
               "Error: file used for stream xy boundary input file is not of appropriate type. "
               "File header does not match XY_STREAM_HYDROGRAPHS.\nFile: %s\n",
               path.c_str());
    return;
  }
  std::string count_line;
  std::vector<int> n_value;
  if (!read_whole_line(f, count_line) || !numbers_after(count_line, 0, 1, n_value)) {
    file_close(f);
    fail_input(4000, "Error: the stream xy boundary input file %s does not give its point count.\n",
               path.c_str());
    return;
  }
  const int n = n_value[0];
  if (n < 1) {
    std::printf("Warning: No points in the stream xy boundary input file.\n");
    file_close(f);
    return;
  }
  // The count grows only when the whole file was accepted, which keeps it in step with the points
  // appended.
  if (read_points_and_block(f, "stream", first_word(line), n, 1, in.stpts, in.st_first_series))
    in.st_count += n;
  file_close(f);
}

// Reads a file in which each point has its own TORVA_TS to END_TS block, giving its place by an XY
// or LINKNODE line and naming a series that was read earlier. The file is passed over twice, first
// to count the blocks and then to fill the points.
void read_xy_stream_series(const std::string& path, xy_input& in) {
  file_handle f;
  if (!file_open("r", f, path)) {
    fail_input(4000, "Error: unable to open stream xy boundary input file.\nFile: %s\n",
               path.c_str());
    return;
  }
  std::string line;
  if (!read_whole_line(f, line) || upper(first_word(line)) != "TORVA_XY_ST_BDY_TS") {
    file_close(f);
    fail_input(4000,
               "Error: incorrectly formatted header for stream xy time series boundary input "
               "file.\nFile: %s\n",
               path.c_str());
    return;
  }
  int m = 0;
  while (read_whole_line(f, line))
    if (upper(first_word(line)) == "TORVA_TS") ++m;
  // The second pass starts from the top again, so the header line has to be read off once more
  // before the blocks.
  std::rewind(f.stream);
  read_whole_line(f, line);
  // New points go behind those of earlier files, and start marks the first one that this file
  // fills.
  const std::size_t start = in.stpts.size();
  in.stpts.resize(start + static_cast<std::size_t>(m));
  in.st_count += m;
  std::size_t current = start;
  while (read_whole_line(f, line) && current < in.stpts.size()) {
    std::string rest = line, word;
    if (!next_token(word, rest)) continue;
    word = upper(word);
    xy_point& p = in.stpts[current];
    // Only END_TS moves on to the next point, so the lines within a block may come in any order.
    // After the last counted block the loop ends.
    if (word == "END_TS") {
      ++current;
    } else if (word == "XY") {
      std::vector<double> v;
      if (!numbers_after(rest, 0, 2, v)) {
        fail_input(4000, "Error: an XY line of the stream xy time series file %s needs x and y.\n",
                   path.c_str());
        break;
      }
      p.x = v[0];
      p.y = v[1];
    } else if (word == "LINKNODE") {
      std::vector<int> v;
      if (!numbers_after(rest, 0, 2, v)) {
        fail_input(4000,
                   "Error: a LINKNODE line of the stream xy time series file %s needs a link and "
                   "a node.\n",
                   path.c_str());
        break;
      }
      // For stream points cell holds the link number, not a grid cell. Setting placed marks the
      // point for the link and node check in index_st_xy_points; points given by XY leave it
      // alone.
      p.cell = v[0];
      p.node = v[1];
      p.placed = 1;
    } else if (word == "TIMESERIES") {
      std::string name;
      next_token(name, rest);
      strip_quotes(name);
      // The name is looked up at once, so the series must already be in the list when this file is
      // read.
      p.series = find_time_series(name);
      if (p.series == nullptr) {
        fail_input(4000,
                   "Error!!! unable to find time series [%s] for the xy boundary stream time "
                   "series file.\n         Perhaps the related TIME_SERIES_FILE card in the "
                   "project file is below the XYBDYINPUT_STTIMESERIES card?\n",
                   name.c_str());
        break;
      }
    }
  }
  file_close(f);
}

// Run after the mask has numbered the active cells, since the valid range 1 to cells is not known
// before. The apply steps index their arrays by these numbers without a further check.
bool check_xy_point_cells(const xy_input& in, int cells) {
  // The table holds references, so the point lists are not copied. The message counts points from
  // 1, hence i + 1.
  const struct {
    const std::vector<xy_point>& points;
    const std::string& file;
    const char* what;
  } kinds[] = {{in.ovpts, in.ov_file, "overland"}, {in.gwpts, in.gw_file, "groundwater"}};
  for (const auto& k : kinds)
    for (std::size_t i = 0; i < k.points.size(); ++i)
      if (k.points[i].cell < 1 || k.points[i].cell > cells)
        return refuse("Error: point " + std::to_string(i + 1) + " of the " + k.what +
                      " xy boundary input file " + k.file + " names cell " +
                      std::to_string(k.points[i].cell) + "; the watershed has cells 1 to " +
                      std::to_string(cells) + ".\n");
  return true;
}

// Prepares the weighting of scattered head points for each cell of type 8 and turns that cell into
// type 2. The arrays types, x and y are indexed from 1 to cells.
bool interp_gw_xy_boundary(xy_input& in, int* types, int cells, const double* x, const double* y) {
  int marked = 0;
  for (int i = 1; i <= cells; ++i)
    if (types[i] == 8) ++marked;
  // With no marked cell the records stay as they are. That also covers a second call, because the
  // first one has already changed each 8 into a 2.
  if (marked == 0) return true;
  const int p = static_cast<int>(in.interp_sources.size());
  if (p == 0)
    return refuse("Error: " + std::to_string(marked) +
                  " groundwater cells have the boundary type 8 (heads from XY points) but no "
                  "XYBDYINPUT_GWHEADINTERP point was read.\n");
  if (x == nullptr || y == nullptr)
    return refuse("Error: the cell centres are not known; the groundwater cells of boundary "
                  "type 8 cannot be weighted from the XY head points.\n");
  // With 3 head points each cell uses all 3; with 12 it uses the nearest 5.
  const int c = std::min(p, max_interp_points);
  in.gw_interp_pts.clear();
  std::vector<double> d(static_cast<std::size_t>(p));
  std::vector<int> order(static_cast<std::size_t>(p));
  for (int i = 1; i <= cells; ++i) {
    if (types[i] != 8) continue;
    types[i] = 2;  // a fixed-head cell from now on
    for (int j = 0; j < p; ++j)
      d[static_cast<std::size_t>(j)] =
          distance(x[i], y[i], in.interp_sources[static_cast<std::size_t>(j)].x,
                   in.interp_sources[static_cast<std::size_t>(j)].y);
    std::iota(order.begin(), order.end(), 0);
    // Sorting is needed only when some points must be left out, as otherwise the order does not
    // change the weighted mean. The stable sort keeps the reading order among points at equal
    // distance.
    if (p > max_interp_points)
      std::stable_sort(order.begin(), order.end(), [&d](int a, int b) {
        return d[static_cast<std::size_t>(a)] < d[static_cast<std::size_t>(b)];
      });
    xy_interp_record r;
    r.cell = i;
    r.count = c;
    for (int k = 0; k < c; ++k) {
      const int j = order[static_cast<std::size_t>(k)];
      const double dj = d[static_cast<std::size_t>(j)];
      r.series.push_back(in.interp_sources[static_cast<std::size_t>(j)].series);
      // The weights are inverse squared distances and are not normalised here;
      // apply_gw_xy_boundary divides by their sum. Distances of 10 and 20 give 0.01 and 0.0025.
      r.weights.push_back(1.0 / (dj * dj));
    }
    in.gw_interp_pts.push_back(std::move(r));
  }
  in.interp_cell_count = static_cast<int>(in.gw_interp_pts.size());
  return true;
}

void apply_ov_xy_boundary(const xy_input& in, double* depth, double& gained, double& lost,
                          double scale, double t) {
  // Both totals start from zero, so they hold the volumes of this call alone and the caller must
  // add them up over the run. Both come out as positive numbers.
  gained = lost = 0.0;
  const double area = scale * scale;
  for (const xy_point& p : in.ovpts) {
    double v = time_series_value(p.series, t);
    // A series value below zero is taken as a dry cell.
    if (v < 0.0) v = 0.0;
    // The change must be taken before the depth is overwritten. With scale 10, a rise from 0.01 to
    // 0.03 counts as 100 * 0.02 = 2 gained. If two points name one cell, the second is measured
    // from the first one's value and its own value stays.
    const double change = v - depth[p.cell];
    if (change >= 0.0)
      gained += area * change;
    else
      lost -= area * change;
    depth[p.cell] = v;
  }
}

void apply_gw_xy_boundary(const xy_input& in, double* head, const double* factor, double& gained,
                          double& lost, double scale, double t) {
  gained = lost = 0.0;
  const double area = scale * scale;
  // Both kinds of groundwater points go through this one step, so they are accounted alike. The
  // volume is the head change times the cell area times the cell's factor. Heads may be negative
  // and are not cut at zero as the overland depths are.
  const auto set = [&](int cell, double v) {
    const double change = v - head[cell];
    if (change >= 0.0)
      gained += factor[cell] * area * change;
    else
      lost -= factor[cell] * area * change;
    head[cell] = v;
  };
  for (const xy_point& p : in.gwpts) set(p.cell, time_series_value(p.series, t));
  // Interpolated cells come after the directly named ones, so their value stands if a cell is in
  // both lists.
  for (const xy_interp_record& r : in.gw_interp_pts) {
    double sum = 0.0, weights = 0.0;
    for (int k = 0; k < r.count; ++k) {
      sum += r.weights[static_cast<std::size_t>(k)] *
             time_series_value(r.series[static_cast<std::size_t>(k)], t);
      weights += r.weights[static_cast<std::size_t>(k)];
    }
    // Dividing by the weight sum gives the mean. Weights 0.01 and 0.0025 with heads 5 and 10 give
    // 0.075 / 0.0125 = 6. A record without weights leaves the head unchanged.
    if (weights > 0.0) set(r.cell, sum / weights);
  }
}

// Checks the points placed by link and node against the channel network and stops at the first bad
// one. The points themselves are not changed.
bool index_st_xy_points(xy_input& in, int links, const int* nodes_per_link,
                        const int* link_type_flags) {
  // Mask of the link type bits that may take a point: 4 + 8 + 16 = 28. A link with flags 8 passes,
  // one with flags 2 is refused.
  constexpr int point_links = (1 << 2) | (1 << 3) | (1 << 4);
  for (std::size_t i = 0; i < in.stpts.size(); ++i) {
    const xy_point& p = in.stpts[i];
    if (!p.placed) continue;
    // Links and nodes count from 1. The later tests start with link_ok so that the per-link arrays
    // are not read with a link number out of range.
    const bool link_ok = p.cell >= 1 && p.cell <= links;
    const bool node_ok = link_ok && p.node >= 1 && p.node <= nodes_per_link[p.cell];
    const bool type_ok = link_ok && (link_type_flags[p.cell] & point_links) != 0;
    if (!link_ok || !node_ok || !type_ok)
      return refuse("Error: stream xy boundary point " + std::to_string(i + 1) + " names link " +
                    std::to_string(p.cell) + ", node " + std::to_string(p.node) +
                    (link_ok ? (node_ok ? ", a link that cannot take a point" : ", beyond the link's nodes")
                             : ", beyond the links of the network") +
                    ".\n");
  }
  if (!in.stpts.empty())
    std::printf("Warning: the stream xy boundary points have no effect: no channel step takes "
                "their flows into the network.\n");
  return true;
}
