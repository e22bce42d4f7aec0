// Builds a model record for a rectangular overland grid directly (cells,
// neighbours, elevations, slopes, roughness, retention, outlet, overland
// schedule), so that the overland routing and step can be driven without a
// project file; and advances the overland clock one step at a time.
#pragma once

#include <functional>
#include <memory>

#include "run/model_record.h"

namespace test_support {

// A rectangular overland grid for a test: its size, interval, outlet and cell values.
struct overland_grid_fixture {
  int rows = 1;
  int cols = 1;
  double gridsize = 10.0;  // m
  double dt = 10.0;        // overland interval, s
  int overtype = 2;        // 2 ADE, 3 ADE-PC
  int outlet_row = 1;      // 1-based grid position of the outlet cell
  int outlet_col = 1;
  double outslope = 0.01;
  // Ground elevation (m) and Manning n of grid cell (row, col), 1-based.
  std::function<double(int, int)> elevation = [](int, int) { return 0.0; };
  std::function<double(int, int)> roughness = [](int, int) { return 0.03; };
  // Cells outside the watershed when this says false.
  std::function<bool(int, int)> active = [](int, int) { return true; };
};

struct model_record_deleter {
  void operator()(model_record* rec) const;
};
using record_ptr = std::unique_ptr<model_record, model_record_deleter>;

// Cells are numbered row by row over the active cells.
record_ptr make_overland_record(const overland_grid_fixture& spec);

// Cell number of grid position (row, col), 0 outside the watershed.
int cell_at(const model_record* rec, int row, int col);

// Moves the clock to the next overland step time.
void advance_to_next_overland_step(model_record* rec);

// Water on the routed cells, m3.
double surface_volume(const model_record* rec);

}  // namespace test_support
