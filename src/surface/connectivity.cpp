// Cell-to-cell connectivity and bed slopes of the overland grid: the cell
// numbers of every active cell's four neighbours (with the check of the dike
// low spots) and the slopes toward the right and lower neighbours. Called
// once by the run driver after the input set-up, before the initial storages.
#include <cstdio>

#include "base/base.h"
#include "run/model_record.h"
#include "surface/surface.h"
#include "surface/surface_inputs.h"

void set_neighbor_links(int** mask, int grid_rows, int grid_cols, int num_cells, int* rightcon,
                        int* belowcon, int* abovecon, int* leftcon) {
  // Cells are numbered in this same walk, so the counter is the cell number.
  int k = 1;
  for (int row = 1; row <= grid_rows; ++row) {
    for (int col = 1; col <= grid_cols; ++col) {
      if (mask[row][col] == 0) continue;
      if (k > num_cells) return;
      rightcon[k] = col < grid_cols ? mask[row][col + 1] : 0;
      leftcon[k] = col > 1 ? mask[row][col - 1] : 0;
      belowcon[k] = row < grid_rows ? mask[row + 1][col] : 0;
      abovecon[k] = row > 1 ? mask[row - 1][col] : 0;
      ++k;
    }
  }
}

namespace {

// Checks the dike codes (sums of 1 top, 2 right, 4 bottom and 8 left, from 0
// to 15; false after the message) and marks every dike between two cells on
// both of them. The routing reads the dike of a face from the cell left of it
// or above it, so a dike marked only on the cell right of it or below it
// would otherwise hold no water at all.
bool pair_dike_marks(model_record* rec, int rows, int cols) {
  struct side {
    int bit;
    int facing;  // the neighbour's side that faces the cell
  };
  const side sides[] = {{1, 4}, {2, 8}, {4, 1}, {8, 2}};
  const int n = rec->num_active_cells;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const int c = rec->mask[row][col];
      if (c < 1 || c > n) continue;
      const int code = rec->dike_mask[c];
      if (code < 0 || code > 15) {
        fail_input(4000,
                   "\nThe overland flow dike map gives grid cell %d (row %d col %d) the code %d.\n"
                   "Dike codes are sums of 1 top, 2 right, 4 bottom and 8 left, from 0 to 15.\n"
                   "Program terminated.\n",
                   c, row, col, code);
        return false;
      }
    }
  }
  for (int c = 1; c <= n; ++c) {
    const int code = rec->dike_mask[c];
    const int across[] = {rec->abovecon[c], rec->rightcon[c], rec->belowcon[c], rec->leftcon[c]};
    for (int k = 0; k < 4; ++k) {
      const int a = across[k];
      if ((code & sides[k].bit) != 0 && a >= 1 && a <= n) rec->dike_mask[a] |= sides[k].facing;
    }
  }
  return true;
}

}  // namespace

void build_cell_connectivity(model_record* rec) {
  const int n = rec->num_active_cells;
  if (rec->mask == nullptr || rec->rightcon == nullptr || rec->leftcon == nullptr ||
      rec->belowcon == nullptr || rec->abovecon == nullptr || rec->cell_elevation == nullptr) {
    fail_input(4000,
               "Error: the cell grid, the elevations and the neighbour arrays must exist before "
               "the cell connectivity is built\n");
    report_status(status);
    return;
  }
  if (setup_console_on(rec)) {
    std::printf("building cell to cell connectivity information\n");
    std::fflush(stdout);
  }
  const int rows = rec->mask_grid_rows > 0 ? rec->mask_grid_rows : rec->grid_rows;
  const int cols = rec->mask_grid_cols > 0 ? rec->mask_grid_cols : rec->grid_cols;
  set_neighbor_links(rec->mask, rows, cols, n, rec->rightcon, rec->belowcon, rec->abovecon,
                     rec->leftcon);

  if (rec->dike_map_flag && rec->dike_mask != nullptr &&
      !pair_dike_marks(rec, rows, cols)) {
    std::fflush(stdout);
    report_status(status);
    return;
  }
  if (!(rec->dike_map_flag && rec->lowspot_file_flag)) return;
  rec->low_spot_flow_cell.alloc(n, "low_spot_flow_cell");
  check_low_spots(rec);
}

void compute_cell_slopes(model_record* rec) {
  const int n = rec->num_active_cells;
  double* z = rec->cell_elevation;
  double* sx = rec->slope_x;
  double* sy = rec->slope_y;
  if (z == nullptr || sx == nullptr || sy == nullptr || rec->rightcon == nullptr ||
      rec->belowcon == nullptr)
    return;
  const double g = rec->gridsize;
  sx[0] = 0.0;
  for (int i = 0; i <= n; ++i) sy[i] = 0.0;
  // A cell without a right neighbour takes the slope of the cell numbered
  // before it (element 0 holds 0 for cell 1).
  for (int i = 1; i <= n; ++i) {
    const int r = rec->rightcon[i];
    sx[i] = r != 0 ? (z[i] - z[r]) / g : sx[i - 1];
  }
  // The lowest cell of a column takes the slope of the cell above it.
  for (int i = 1; i <= n; ++i) {
    const int b = rec->belowcon[i];
    if (b == 0) continue;
    sy[i] = (z[i] - z[b]) / g;
    if (rec->belowcon[b] == 0) sy[b] = sy[i];
  }
}
