// Builds the cell model of the watershed: reads the mask grid, checks its cell
// size against GRIDSIZE, numbers the active cells row by row, writes the
// numbered "maskmap", then reads the ground elevations and finds the outlet.
// Called by the input set-up sequence.
#include <cmath>
#include <cstdio>
#include <string>

#include "input/grid_messages.h"
#include "input/input.h"
#include "run/model_record.h"
#include "base/base.h"

namespace {

// Cell size agrees with GRIDSIZE to a tenth of a metre (both truncated).
// (A cell size that is not a finite number of sensible size never agrees.)
bool same_cell_size(double gridsize, double header_size) {
  const double a = (gridsize + 0.001) * 10.0;
  const double b = (header_size + 0.001) * 10.0;
  if (!(std::fabs(a) < 1e15) || !(std::fabs(b) < 1e15)) return false;
  return static_cast<long long>(a) == static_cast<long long>(b);
}

}  // namespace

bool write_mask_map(model_record* rec, const std::string& path) {
  file_handle out;
  if (!file_open("w", out, path.c_str())) return false;
  std::FILE* f = out.stream;
  std::fprintf(f, "north: %9.2lf\n", rec->grid_north);
  std::fprintf(f, "south: %9.2lf\n", rec->grid_south);
  std::fprintf(f, "east: %9.2lf\n", rec->grid_east);
  std::fprintf(f, "west: %9.2lf\n", rec->grid_west);
  std::fprintf(f, "rows: %5d\n", rec->grid_rows);
  std::fprintf(f, "cols: %5d\n", rec->grid_cols);
  for (int i = 1; i <= rec->rows; ++i) {
    for (int j = 1; j <= rec->cols; ++j) std::fprintf(f, "%d ", rec->mask[i][j]);
    std::fputs("\n", f);
  }
  file_close(out);
  return true;
}

void read_watershed_mask(model_record* rec) {
  rec->grid_map_type = 2;
  setup_message(rec, "reading watershed mask from file: " + rec->watershed_mask_file.name + "\n",
                true);
  const std::string map_name = rec->watershed_mask_file.name;
  read_grid_map(rec->watershed_mask_file, map_name, 2, rec->grid_north, rec->grid_south,
                rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask, nullptr,
                nullptr, nullptr, rec->rows, rec->cols, rec->toolbox_mode);
  file_close(rec->watershed_mask_file);
  if (status.fatal) return;

  // Cell size from the header, north-south first, then east-west.
  const double dy = (rec->grid_north - rec->grid_south) / rec->grid_rows;
  const double dx = (rec->grid_east - rec->grid_west) / rec->grid_cols;
  if (!(dy > 0.0) || !(dx > 0.0)) {
    fail_input(4000,
               "Error: the header of the watershed mask %s gives cells of %g m (north-south) by "
               "%g m (east-west); north must lie above south and east beyond west.\n",
               map_name.c_str(), dy, dx);
    report_status(status);
    return;
  }
  const char* direction[2] = {"north-south", "east-west"};
  const double size[2] = {dy, dx};
  for (int d = 0; d < 2; ++d) {
    if (same_cell_size(rec->gridsize, size[d])) continue;
    if (!rec->super_quiet)
      fail_input(4000,
                 "\nThe grid size specified in the project file: %7.4f m differs from\n"
                 "the %s dimension of the raster grid cells %7.4f m as calculated\n"
                 "from the WATERSHED_MASK header.  Check your data to make sure they agree.\n"
                 "TORVA terminating.\n\n",
                 rec->gridsize, direction[d], size[d]);
    else
      status.code = 4000;  // a quiet run stops without the text
    report_status(status);
    return;
  }

  // Number the active cells row by row; any non-zero value marks a cell.
  int n = 0;
  for (int i = 0; i <= rec->rows + 1; ++i)
    for (int j = 0; j <= rec->cols + 1; ++j)
      if (rec->mask[i][j] != 0) rec->mask[i][j] = ++n;
  rec->num_active_cells = n;
  if (n == 0) {
    fail_input(4000, "Error: the watershed mask %s has no active cell (every value is 0)\n",
               map_name.c_str());
    report_status(status);
    return;
  }

  // Row, column and centre coordinates of each cell.
  array1d_destroy(rec->cell_row);
  array1d_destroy(rec->cell_col);
  array1d_destroy(rec->cell_x);
  array1d_destroy(rec->cell_y);
  array1d_int_append(rec->cell_row, n, 0);
  array1d_int_append(rec->cell_col, n, 0);
  array1d_double_append(rec->cell_x, n, 0.0);
  array1d_double_append(rec->cell_y, n, 0.0);
  for (int i = 1; i <= rec->rows; ++i) {
    for (int j = 1; j <= rec->cols; ++j) {
      const int k = rec->mask[i][j];
      if (k == 0) continue;
      rec->cell_row[k] = i;
      rec->cell_col[k] = j;
      rec->cell_x[k] = rec->grid_west + (j - 0.5) * dx;
      rec->cell_y[k] = rec->grid_north - (i - 0.5) * dy;
    }
  }

  if (!write_mask_map(rec, "maskmap")) {
    std::printf("Error: unable to open mask map file for writing\n");
    std::fflush(stdout);
  }

  setup_message(rec, "number of grid cells in watershed: " + std::to_string(n) + "\n", true);
  rec->watershed_area = rec->gridsize * rec->gridsize * n;

  // The split of the grid into parts (with one part only its data is emptied).
  if (!partition_grid(rec->mask, rec->rows, rec->cols, n)) {
    report_status(status);
    return;
  }
  // The cells of the XY boundary points read with the project file.
  if (!check_xy_point_cells(rec->project_options.xy_input, n)) report_status(status);
}

void read_elevation_map(model_record* rec) {
  rec->grid_map_type = 1;
  setup_message(rec, "reading elevation map from file: " + rec->elevation_file.name + "\n", true);
  const std::string map_name = rec->elevation_file.name;
  read_grid_map(rec->elevation_file, map_name, 1, rec->grid_north, rec->grid_south,
                rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask,
                rec->cell_elevation, nullptr, nullptr, rec->rows, rec->cols, rec->toolbox_mode);
  file_close(rec->elevation_file);
  if (status.fatal) return;

  const int r = rec->outrow;
  const int c = rec->outcol;
  rec->outlet_cell = 0;
  if (r >= 1 && r <= rec->grid_rows && c >= 1 && c <= rec->grid_cols && r <= rec->rows &&
      c <= rec->cols)
    rec->outlet_cell = rec->mask[r][c];

  if (rec->outlet_cell == 0 && !rec->chan_explic) {
    fail_input(4000,
               "\nThe outlet row and column you specified in the project file are not\n"
               "inside the watershed mask.  Check the outlet row and column again, and\n"
               "make sure they are correctly specified in the project file using the\n"
               "OUTROW and OUTCOL project file cards.  TORVA terminating.\n\n");
    report_status(status);
    return;
  }
  setup_message(rec, "outlet is in grid cell: " + std::to_string(rec->outlet_cell) + "\n", true);
}
