// Terrain quantities of the lumped soil-moisture and groundwater models: the
// topographic index ln(a / tan b) and the upslope area of every cell, from a
// multiple-flow-direction pass in which each cell hands its accumulated area
// to all its lower neighbours in proportion to slope times contour length.
//
// The cells are taken once, in decreasing elevation (equal elevations in
// column-major order): every higher neighbour of a cell has handed its area
// on before the cell itself is done, so no sweep has to be repeated and a
// long flow path against the grid order costs nothing extra.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/base.h"
#include "subsurface/subsurface.h"

namespace {

struct position {
  int row;
  int col;
};

// The flow pass. index[row][col] and area[row][col] are filled for every
// active position (1-based grids of rows x cols, indices 0-based inside).
void terrain_pass(const double* elevation, int** mask, int rows, int cols, double dx,
                  std::vector<double>& index, std::vector<double>& area) {
  const int stride = cols + 2;
  const std::size_t size = static_cast<std::size_t>(rows + 2) * static_cast<std::size_t>(stride);
  std::vector<double> z(size, 0.0);
  index.assign(size, 0.0);
  area.assign(size, dx * dx);
  std::vector<position> order;
  for (int col = 1; col <= cols; ++col)
    for (int row = 1; row <= rows; ++row)
      if (mask[row][col] > 0) {
        z[static_cast<std::size_t>(row) * stride + col] = elevation[mask[row][col]];
        order.push_back({row, col});
      }
  std::stable_sort(order.begin(), order.end(), [&](const position& a, const position& b) {
    return z[static_cast<std::size_t>(a.row) * stride + a.col] >
           z[static_cast<std::size_t>(b.row) * stride + b.col];
  });

  const double diagonal = dx * std::sqrt(2.0);
  const double contour_cardinal = 0.5 * dx;
  const double contour_diagonal = 0.25 * std::sqrt(2.0) * dx;
  for (const position& p : order) {
    const std::size_t at = static_cast<std::size_t>(p.row) * stride + p.col;
    const double here = z[at];
    double weight[9] = {};
    double total = 0.0;
    double slope_sum = 0.0;
    int neighbours = 0;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        if (dr == 0 && dc == 0) continue;
        const int r = p.row + dr;
        const int c = p.col + dc;
        if (r < 1 || r > rows || c < 1 || c > cols || mask[r][c] <= 0) continue;
        const bool is_diagonal = dr != 0 && dc != 0;
        const double distance = is_diagonal ? diagonal : dx;
        const double nb = z[static_cast<std::size_t>(r) * stride + c];
        ++neighbours;
        slope_sum += (nb - here) / distance;
        if (nb < here) {
          const double w = (here - nb) / distance * (is_diagonal ? contour_diagonal : contour_cardinal);
          weight[(dr + 1) * 3 + (dc + 1)] = w;
          total += w;
        }
      }
    if (total > 0.0) {
      const double x = area[at] / total;
      index[at] = std::log(x);
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const double w = weight[(dr + 1) * 3 + (dc + 1)];
          if (w > 0.0) area[static_cast<std::size_t>(p.row + dr) * stride + (p.col + dc)] += x * w;
        }
    } else {
      const double s = neighbours > 0 ? slope_sum / neighbours : 0.0;
      if (s > 1e-8) {
        index[at] = std::log(area[at] / (s * 2.0 * dx));
        if (s < 1e-6) std::printf("sslope<1.0e-6 in read_sacramento : %.10lf\n", s);
      } else {
        index[at] = 0.333;
      }
    }
  }
}

}  // namespace

int compute_topo_index(double* topo_index_out, const double* elevation, int** mask, int rows,
                       int cols, double dx) {
  std::vector<double> index;
  std::vector<double> area;
  terrain_pass(elevation, mask, rows, cols, dx, index, area);
  const int stride = cols + 2;
  bool negative = false;
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) {
      const int cell = mask[row][col];
      if (cell <= 0) continue;
      const double value = index[static_cast<std::size_t>(row) * stride + col];
      topo_index_out[cell] = value;
      if (value < 0.0) negative = true;
    }
  if (negative)
    return fail_input(4000,
                      "Warning: topodex routine has computed a negative topodex value\n"
                      "Check your input elevation file for large flat areas with\n"
                      "either the exact same elevation or nearly so (~0.0000x)\n"
                      "If you do not want to do this, you can remove the TOPO_INDEX card from your\n"
                      "TORVA project file, and the TORVA Sacramento Routine will the\n"
                      "simply put its output into the channels uniformly.\n"
                      "Program terminated.\n");
  return 0;
}

int compute_upslope_area(const double* elevation, int** mask, double* upslope_out, int rows,
                         int cols, double dx) {
  file_handle out;
  if (!file_open_here("w", out, "upslope.out"))
    return fail_input(4000, "Can't open debug file in produce upslope area\n");
  std::vector<double> index;
  std::vector<double> area;
  terrain_pass(elevation, mask, rows, cols, dx, index, area);
  std::fprintf(out.stream, "north: %f\n", rows * dx + 1000000.0);
  std::fprintf(out.stream, "south: %f\n", 1000000.0);
  std::fprintf(out.stream, "east:  %f\n", cols * dx + 100000.0);
  std::fprintf(out.stream, "west:  %f\n", 100000.0);
  std::fprintf(out.stream, "rows:  %d\n", rows);
  std::fprintf(out.stream, "cols:  %d\n", cols);
  const int stride = cols + 2;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const int cell = mask[row][col];
      if (cell > 0) upslope_out[cell] = area[static_cast<std::size_t>(row) * stride + col];
    }
    std::fprintf(out.stream, "\n");
  }
  file_close(out);
  return 0;
}
