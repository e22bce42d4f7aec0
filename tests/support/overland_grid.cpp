// Small overland grids built straight into a model record for the routing tests.
#include "support/overland_grid.h"

#include "base/base.h"

namespace test_support {

// Turns a fixture into a record in dependent passes: active cells are numbered, that count sizes
// the per-cell arrays, then links and elevations are filled, and slopes follow from both. The
// returned pointer owns the record and deletes it through this deleter. Tests then alternate an
// overland step with a clock advance.
void model_record_deleter::operator()(model_record* rec) const { delete rec; }

record_ptr make_overland_record(const overland_grid_fixture& s) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->mask.alloc(s.rows + 1, s.cols + 1, "mask");
  int n = 0;
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) {
      if (s.active(row, col)) r->mask[row][col] = ++n;
    }
  }
  r->num_active_cells = n;
  r->grid_rows = s.rows;
  r->grid_cols = s.cols;
  r->gridsize = s.gridsize;

  r->rightcon.alloc(n, "rightcon");
  r->leftcon.alloc(n, "leftcon");
  r->belowcon.alloc(n, "belowcon");
  r->abovecon.alloc(n, "abovecon");
  r->cell_elevation.alloc(n);
  r->slope_x.alloc(n);
  r->slope_y.alloc(n);
  r->ov_depth.alloc(n);
  r->ov_roughness.alloc(n);
  r->ov_roughness_map.alloc(n);
  r->retention_depth.alloc(n);
  r->ov_qx.alloc(n);
  r->ov_qy.alloc(n);
  r->ov_vol_x.alloc(n);
  r->ov_vol_y.alloc(n);
  r->ov_depth_change.alloc(n);
  r->ov_depth_pred.alloc(n);
  r->ov_q_pred.alloc(n);

  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) {
      const int c = r->mask[row][col];
      if (c == 0) continue;
      r->cell_elevation[c] = s.elevation(row, col);
      r->ov_roughness[c] = s.roughness(row, col);
      r->ov_roughness_map[c] = r->ov_roughness[c];
      // A grid edge and an inactive neighbour both give link 0. In a 2 x 3 grid with (1, 2)
      // inactive, the rows number 1 0 2 and 3 4 5, so cell 1 links right to 0 and below to 3.
      r->rightcon[c] = col < s.cols ? r->mask[row][col + 1] : 0;
      r->leftcon[c] = col > 1 ? r->mask[row][col - 1] : 0;
      r->belowcon[c] = row < s.rows ? r->mask[row + 1][col] : 0;
      r->abovecon[c] = row > 1 ? r->mask[row - 1][col] : 0;
    }
  }
  // Slopes need a second pass because right and lower neighbours have higher numbers, so their
  // elevations come later. Positive means falling right or down: 0.5 m over 10 m gives 0.05.
  for (int c = 1; c <= n; ++c) {
    if (r->rightcon[c]) {
      r->slope_x[c] = (r->cell_elevation[c] - r->cell_elevation[r->rightcon[c]]) / s.gridsize;
    }
    if (r->belowcon[c]) {
      r->slope_y[c] = (r->cell_elevation[c] - r->cell_elevation[r->belowcon[c]]) / s.gridsize;
    }
  }

  r->outlet_cell = r->mask[s.outlet_row][s.outlet_col];
  r->outslope = s.outslope;
  r->overtype = s.overtype;
  r->chan_explic = 0;
  r->ov_sweep_order = 1;
  r->timestep_seconds = s.dt;
  r->timestep_days = s.dt / 86400.0;
  r->time_tolerance = 1.1574074074074074e-07;
  r->julian_time = 2450000.5;
  // Next time equals the current time, so advancing before a first step leaves the clock
  // unchanged.
  r->overland_next_time = r->julian_time;
  r->overland_last_time = r->julian_time - r->timestep_days;
  r->rain_on_flag = 1;
  r->run_flag = 1;
  return rec;
}

int cell_at(const model_record* rec, int row, int col) { return rec->mask[row][col]; }

void advance_to_next_overland_step(model_record* rec) {
  rec->julian_time = rec->overland_next_time;
}

double surface_volume(const model_record* rec) {
  double v = 0.0;
  // Cell numbers start at 1; eight cells of 10 m holding 0.05 m give 40 m3.
  for (int i = 1; i <= rec->num_active_cells; ++i) v += rec->ov_depth[i];
  return v * rec->gridsize * rec->gridsize;
}

}  // namespace test_support
