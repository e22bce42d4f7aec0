// Small watershed records and precipitation files for the rainfall tests: a
// rectangular grid with every cell active, a precipitation file written into
// a fresh temporary folder, and the rain passes of the time loop.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "meteo/meteo.h"
#include "run/model_record.h"
#include "run/run.h"
#include "support/program_runner.h"
#include "support/record_fixture.h"

namespace rain_test {

using test_support::record_deleter;
using test_support::record_ptr;

inline void reset_status() {
  status.code = 0;
  status.fatal = 0;
  status.terminate = 0;
}

// rows x cols cells of `size` metres, all active, numbered row by row; the
// north-west corner at (west, north).
inline record_ptr make_grid_record(int rows, int cols, double size, double west = 0.0,
                                   double north = 0.0) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->mask.alloc(rows + 1, cols + 1, "mask");
  int n = 0;
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) r->mask[i][j] = ++n;
  r->num_active_cells = n;
  r->grid_rows = r->mask_grid_rows = rows;
  r->grid_cols = r->mask_grid_cols = cols;
  r->gridsize = size;
  r->grid_west = west;
  r->grid_north = north;
  r->grid_east = west + cols * size;
  r->grid_south = north - rows * size;
  r->rain_rate.alloc(n);
  r->ov_depth.alloc(n);
  r->ov_depth_aux.alloc(n);
  r->super_quiet = 1;
  return rec;
}

// Writes the precipitation file and opens it as the record's rain gage file.
inline void open_precip_file(model_record* rec, const test_support::temp_folder& dir,
                             const std::string& text) {
  const std::string path = dir.file("rain.gag");
  std::ofstream(path) << text;
  std::snprintf(rec->raingage_file_name, sizeof rec->raingage_file_name, "%s", path.c_str());
  std::string name = path;
  ASSERT_TRUE(file_open("r", rec->raingage_file, name));
}

// A single-event run from a precipitation file with a clock step of dt seconds.
inline void setup_file_run(model_record* rec, double dt, bool thiessen = false) {
  rec->precip_file_flag = 1;
  rec->rain_inv_distance = thiessen ? 0 : 1;
  rec->rain_thiessen = thiessen ? 1 : 0;
  rec->timestep = dt;
  rec->dt_seconds = dt;
  setup_event_input(rec);
  setup_clock_schedule(rec);
}

// One pass of the rainfall steps of the time loop, with the overland schedule
// advanced as the overland step advances it.
// A step that reports a failure ends the pass, as the driver's status check does.
inline void rain_pass(model_record* rec) {
  clock_step(rec);
  precip_event_step(rec);
  if (status.fatal) return;
  rain_to_cells_step(rec);
  if (status.fatal) return;
  apply_rain_step(rec);
  if (status.fatal) return;
  if (std::fabs(rec->overland_next_time - rec->julian_time) < rec->time_tolerance) {
    rec->overland_last_time = rec->julian_time;
    rec->overland_next_time = rec->julian_time + rec->timestep_days;
  }
}

inline void rain_passes(model_record* rec, int passes) {
  for (int p = 0; p < passes && !status.fatal; ++p) rain_pass(rec);
}

using test_support::console_of;

}  // namespace rain_test
