// Pumping wells of the saturated aquifer: the cells of the well index map
// with a copy of their WELL_TABLE row, and the per-cell pumping rate they set
// at the start of every groundwater interval (a constant rate or a value of a
// time series, m3/s, + = withdrawal). Built by the well-table reader at set-up,
// applied by the groundwater solver.
#include <cstdio>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "subsurface/subsurface.h"

namespace {

// One well of the run: its cell and the table row it took.
struct active_well {
  int cell = 0;
  int kind = 0;       // 0: value is the rate; otherwise int_value is a series index
  double value = 0.0;
  int int_value = 0;
};

// The run's wells, newest first; emptied when a run starts and when it ends.
std::vector<active_well> active_wells;

}  // namespace

void free_active_wells() { std::vector<active_well>().swap(active_wells); }

int active_well_count() { return static_cast<int>(active_wells.size()); }

void add_active_well(int id, int cell, int row, int col) {
  // The table list runs newest row first, so a repeated id takes its last row.
  for (const well_table_entry& e : well_table) {
    if (e.id != id) continue;
    active_well w;
    w.cell = cell;
    w.kind = e.kind;
    w.value = e.value;
    w.int_value = e.int_value;
    active_wells.insert(active_wells.begin(), w);
    return;
  }
  fail_input(4000,
             "Error: A well was found in the index map (cell [%d,%d]) that \n  was not found in "
             "the well table.\n",
             row, col);
  report_status(status);
}

void build_active_wells(int** well_index_grid, int** mask, int rows, int cols) {
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int id = well_index_grid[r][c];
      if (id != 0) add_active_well(id, mask[r][c], r, c);
    }
  free_well_table();
}

void apply_active_wells(double* gw_pumping, double julian_time, double gridsize) {
  const double area = gridsize * gridsize;
  for (const active_well& w : active_wells) {
    if (w.cell <= 0) continue;  // outside the watershed: no cell to pump from
    const double rate =
        w.kind == 0 ? w.value : time_series_index_value(w.int_value, julian_time);
    gw_pumping[w.cell] = rate / area;
  }
}
