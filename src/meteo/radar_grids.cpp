// Radar rainfall: each record of a radar-file event names a grid of rain
// intensities (inches per hour unless RADAR_MM says millimetres per hour).
// The first grid's header fixes the radar grid; every active cell takes the
// radar cell that holds its centre, and at each record time the record's grid
// gives every cell its rain rate.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

constexpr double mm_per_inch = 25.4;
constexpr double rate_cap = 100.0;  // mm/h
constexpr int max_radar_side = 100000;
// Caps the product as well as each side: 100000 by 100000 would be 10^10 values, beyond a 32-bit
// int, while 50 million fits, so later code can index with int.
constexpr long long max_radar_values = 50000000;

// The number after the keyword of one header line; false when there is none.
bool header_value(file_handle& f, double& value) {
  // Uses up one line per call and does not check the keyword, so the header lines must come in the
  // expected order.
  std::string line;
  if (!read_line(f, line)) return false;
  std::string keyword, token;
  if (!next_token(keyword, line) || !next_token(token, line)) return false;
  return whole_number(token, value);
}

bool header_count(file_handle& f, int& value) {
  double v = 0.0;
  // Refuses fractions such as 12.5 as well as counts below 1; value is left untouched on failure.
  if (!header_value(f, v) || v < 1.0 || v > max_radar_side || v != std::floor(v)) return false;
  value = static_cast<int>(v);
  return true;
}

// Rows and columns of a radar file (lines 1 and 2), and the four header
// values of lines 3-6 when wanted.
bool read_header_lines(file_handle& f, int& ncols, int& nrows, double* rest) {
  if (!header_count(f, ncols) || !header_count(f, nrows)) return false;
  // Widened before multiplying, so the test itself cannot overflow.
  if (static_cast<long long>(ncols) * nrows > max_radar_values) return false;
  // The four lines are read even when their values are not wanted, to leave the stream at the
  // first grid value.
  for (int k = 0; k < 4; ++k) {
    double v = 0.0;
    if (!header_value(f, v)) return false;
    if (rest != nullptr) rest[k] = v;
  }
  return true;
}

// Returns -1 so that a caller can close, report and leave in one statement.
int refuse_grid(file_handle& f, const char* why, const std::string& name) {
  if (f.is_open()) file_close(f);
  fail_input(4000, "Error: radar rainfall grid %s %s.\n", name.c_str(), why);
  return -1;
}

}  // namespace

// Returns 0 or -1 and prints nothing itself about a bad header, leaving that to the caller. It
// must run before map_cells_to_radar and read_radar_grid, which rely on the dimensions stored
// here.
int read_radar_header(const std::string& file_name, radar_grid_record& grid) {
  file_handle f;
  if (!file_open("r", f, file_name)) return -1;
  int ncols = 0, nrows = 0;
  double rest[4] = {};
  const bool ok = read_header_lines(f, ncols, nrows, rest);
  file_close(f);
  if (!ok) return -1;
  grid.radar_xll = rest[0];
  grid.radar_yll = rest[1];
  grid.radar_cell_size = rest[2];
  grid.radar_nodata = rest[3];
  if (!(grid.radar_cell_size > 0.0) || !std::isfinite(grid.radar_cell_size)) return -1;
  grid.radar_west = grid.radar_xll;
  // The header gives the lower left corner, but rows are counted from the north: 1000 plus 20 rows
  // of 500 puts the north edge at 11000.
  grid.radar_north = grid.radar_yll + nrows * grid.radar_cell_size;
  // The data array is replaced only when the shape changes, so a later event on the same grid
  // reuses it.
  if (ncols != grid.radar_ncols || nrows != grid.radar_nrows || grid.data == nullptr) {
    grid.radar_ncols = ncols;
    grid.radar_nrows = nrows;
    if (!grid.data.alloc(ncols * nrows, "radar precip data")) return -1;
  }
  return 0;
}

void alloc_precip_cell_map(model_record* rec, radar_grid_record& grid) {
  grid.grid_cols = rec->mask_grid_cols > 0 ? rec->mask_grid_cols : rec->grid_cols;
  grid.grid_rows = rec->mask_grid_rows > 0 ? rec->mask_grid_rows : rec->grid_rows;
  grid.grid_west = rec->grid_west;
  grid.grid_north = rec->grid_north;
  grid.grid_cell_size = rec->gridsize;
  // Borrows the storage of rain_rate, so that array must not be reallocated while the grid is in
  // use.
  grid.rain = rec->rain_rate.data();
  grid.cells = rec->num_active_cells;
  grid.map.alloc(grid.cells, "torva_to_precip");
}

void map_cells_to_radar(radar_grid_record& grid, int** mask) {
  if (grid.data == nullptr || grid.map == nullptr || mask == nullptr) {
    std::printf("Error: precip data not allocated\n");
    return;
  }
  const double size = grid.grid_cell_size;
  int k = 0;
  for (int r = 1; r <= grid.grid_rows; ++r) {
    for (int c = 1; c <= grid.grid_cols; ++c) {
      if (mask[r][c] == 0) continue;
      // k numbers the active cells row by row from 1. apply_radar_grid uses the same k to index
      // the rain rates, so both must follow this order.
      if (++k > grid.cells) return;
      // The half cell gives the centre: with west edge 0 and size 100, column 3 lies at 250. Rows
      // count southwards, so y falls as r grows.
      const double x = grid.grid_west + (c - 0.5) * size;
      const double y = grid.grid_north - (r - 0.5) * size;
      // Cells north or west of the radar grid take its first row or column.
      const double qi = y > grid.radar_north ? 0.0 : (grid.radar_north - y) / grid.radar_cell_size;
      const double qj = x < grid.radar_west ? 0.0 : (x - grid.radar_west) / grid.radar_cell_size;
      // A centre south or east of the radar grid has no radar cell and stops the run. The indices
      // are limited to twice the grid size before the cast, so a far-off cell cannot overflow the
      // int in the message.
      if (qi >= grid.radar_nrows || qj >= grid.radar_ncols) {
        const int pi = qi < grid.radar_nrows * 2.0 ? static_cast<int>(qi) : grid.radar_nrows * 2;
        const int pj = qj < grid.radar_ncols * 2.0 ? static_cast<int>(qj) : grid.radar_ncols * 2;
        std::printf("Error!! p_I=%d, p_J=%d\n", pi, pj);
        status.code = 102;
        status.fatal = 1;
        return;
      }
      const int pi = static_cast<int>(qi);
      const int pj = static_cast<int>(qj);
      // Index from 0, row by row, as read_radar_grid fills the data: row 2, column 4 of a
      // 10-column grid is 4 + 10 * 2 = 24.
      grid.map[k] = pj + grid.radar_ncols * pi;
    }
  }
}

int read_radar_grid(const std::string& file_name, radar_grid_record& grid, int millimetres) {
  file_handle f;
  if (!file_open("r", f, file_name)) return refuse_grid(f, "cannot be opened", file_name);
  int ncols = 0, nrows = 0;
  if (!read_header_lines(f, ncols, nrows, nullptr))
    return refuse_grid(f, "has a header that cannot be read", file_name);
  // The cell map was built with the first grid's column count, so a grid of another shape would
  // send cells to the wrong values.
  if (ncols != grid.radar_ncols || nrows != grid.radar_nrows || grid.data == nullptr) {
    file_close(f);
    fail_input(4000,
               "Error: radar rainfall grid %s has %d columns and %d rows; the first grid of the "
               "event has %d and %d.\n",
               file_name.c_str(), ncols, nrows, grid.radar_ncols, grid.radar_nrows);
    return -1;
  }
  double peak = 0.0;
  for (int i = 0; i < nrows; ++i) {
    for (int j = 0; j < ncols; ++j) {
      double v = 0.0;
      if (std::fscanf(f.stream, "%lf", &v) != 1 || !std::isfinite(v)) {
        file_close(f);
        fail_input(4000, "Error in reading radar precip file %s\n", file_name.c_str());
        return -1;
      }
      // Tested before the unit change, because the no-data value is in file units. That value
      // comes from the first grid's header; the one in this file is read but ignored.
      if (std::fabs(v - grid.radar_nodata) <= 0.01 || v <= 0.0)
        v = 0.0;
      else if (!millimetres)
        v *= mm_per_inch;
      // The cap applies after conversion: 3 inches per hour becomes 76.2 mm/h and stays, while 4
      // becomes 101.6 and is cut to 100.
      if (v > rate_cap) {
        std::printf(
            "Warning: really big precip value (%lf) in cell (%d,%d) from radar rainfall.\n "
            "resetting value to 100.0\n",
            v, i, j);
        v = rate_cap;
      }
      if (v > peak) peak = v;
      grid.data[i * ncols + j] = v;
    }
  }
  file_close(f);
  std::printf("Peak rainfall rate read: %lf mm/hr\n", peak);
  return 0;
}

void apply_radar_grid(radar_grid_record& grid) {
  const int total = grid.radar_ncols * grid.radar_nrows;
  if (grid.rain == nullptr || grid.map == nullptr || grid.data == nullptr) return;
  double peak = 0.0;
  for (int k = 1; k <= grid.cells; ++k) {
    const int index = grid.map[k];
    // An index outside the data ends the pass, and the cells after it keep the rates they had
    // before.
    if (index < 0 || index >= total) {
      std::printf("Error: cellnum=%d, totcells=%d\n", index, total);
      return;
    }
    const double v = grid.data[index];
    grid.rain[k] = v < 0.0 ? 0.0 : v;
    if (grid.rain[k] > peak) peak = grid.rain[k];
  }
  std::printf("Peak rainfall applied to watershed: %lf mm/hr\n", peak);
}
