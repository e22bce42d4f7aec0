// Starting states other than dry and snow-free: an initial snow water
// equivalent (one value or a map), an overland-depth hotstart map, a water
// surface that floods every cell below it, and a soil-moisture hotstart map
// that seeds the moisture state of the active infiltration methods. Set-up
// steps late in the input sequence, after the cell arrays exist.
#include <cstdio>
#include <string>

#include "base/base.h"
#include "input/input.h"
#include "run/model_record.h"

namespace {

// A reading line: console in process 0 unless super quiet, summary always.
void announce(model_record* rec, const std::string& text) {
  if (process_info.process_number == 0 && !rec->super_quiet) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
  if (rec->summary_file.stream != nullptr) std::fputs(text.c_str(), rec->summary_file.stream);
}

// One masked real map of an open file into cells 1..n.
bool read_cell_map(model_record* rec, file_handle& f, double* dest) {
  const std::string name = f.name;
  read_grid_map(f, name, 1, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                rec->grid_rows, rec->grid_cols, rec->mask, dest, nullptr, nullptr, rec->rows,
                rec->cols, rec->toolbox_mode);
  return !status.fatal;
}

// A snow or water depth below zero cannot be a starting state.
bool depths_not_negative(const double* v, int n, const std::string& what) {
  for (int i = 1; i <= n; ++i)
    if (v[i] < 0.0)
    {
      fail_input(4000, "Error: the %s gives cell %d a negative depth (%g).\n", what.c_str(), i,
                 v[i]);
      return false;
    }
  return true;
}

bool load_snow(model_record* rec, int n) {
  const project_options& o = rec->project_options;
  if (o.init_swe_depth <= 0) return true;
  if (!rec->long_term || rec->swe == nullptr || rec->swe_times_ten == nullptr)
  {
    fail_input(4000, "Error: the card INIT_SWE_DEPTH needs LONG_TERM (the snow state exists only "
                     "in long-term runs).\n");
    return false;
  }
  if (o.init_swe_depth == 1) {
    announce(rec, "reading initial snow swe map from file: " + o.init_swe_depth_file + "\n");
    const bool ok = read_cell_map(rec, rec->init_swe_file, rec->swe.data());
    file_close(rec->init_swe_file);
    if (!ok) return false;
    if (!depths_not_negative(rec->swe.data(), n, "initial snow map " + o.init_swe_depth_file))
      return false;
  } else if (o.init_swe_depth == 3) {
    if (o.init_swe_depth_value < 0.0)
    {
      fail_input(4000, "Error: the card INIT_SWE_DEPTH gives a negative snow water equivalent "
                       "(%g).\n", o.init_swe_depth_value);
      return false;
    }
    for (int i = 1; i <= n; ++i) rec->swe[i] = o.init_swe_depth_value;
  }
  for (int i = 1; i <= n; ++i) rec->swe_times_ten[i] = 10.0 * rec->swe[i];
  rec->snow_present = 1;
  return true;
}

bool load_overland(model_record* rec, int n) {
  const project_options& o = rec->project_options;
  const bool initial = o.initial_depth_flag && rec->initial_depth_file.is_open();
  const bool hotstart = o.ov_init_depth_flag && rec->ov_hotstart_file.is_open();
  if (!initial && !hotstart && !o.init_elev_head_flag) return true;
  if (rec->ov_depth == nullptr || rec->ov_depth_old == nullptr) return true;
  if (initial) {
    // The water the run starts with on the ground; a hotstart map, the later
    // state of an earlier run, and an initial water surface replace it.
    announce(rec, "reading initial overland depth map from file: " + o.initial_depth + "\n");
    const bool ok = read_cell_map(rec, rec->initial_depth_file, rec->ov_depth.data());
    file_close(rec->initial_depth_file);
    if (!ok) return false;
    if (!depths_not_negative(rec->ov_depth.data(), n, "initial overland depth map " + o.initial_depth))
      return false;
    for (int i = 1; i <= n; ++i) rec->ov_depth_old[i] = rec->ov_depth[i];
  }
  if (hotstart) {
    announce(rec, "reading overland hotstart map from file: " + o.ov_init_depth + "\n");
    // The file stays open until the output files close at the end of the run.
    if (!read_cell_map(rec, rec->ov_hotstart_file, rec->ov_depth.data())) return false;
    if (!depths_not_negative(rec->ov_depth.data(), n, "overland hotstart map " + o.ov_init_depth))
      return false;
    for (int i = 1; i <= n; ++i) rec->ov_depth_old[i] = rec->ov_depth[i];
  }
  if (o.init_elev_head_flag && rec->cell_elevation != nullptr) {
    // The water surface sets the depth of every cell below it, whatever the hotstart said.
    for (int i = 1; i <= n; ++i) {
      if (o.init_elev_head > rec->cell_elevation[i])
        rec->ov_depth[i] = o.init_elev_head - rec->cell_elevation[i];
      rec->ov_depth_old[i] = rec->ov_depth[i];
    }
  }
  return true;
}

}  // namespace

void read_swe_ov_hotstart(model_record* rec) {
  const int n = rec->num_active_cells;
  if (!load_snow(rec, n) || !load_overland(rec, n)) return;
  if (!rec->long_term) return;
  for (int i = 1; i <= n; ++i) {
    if (rec->ov_depth != nullptr && rec->ov_depth[i] > 1e-16) rec->surface_water_flag = 1;
    if (rec->swe != nullptr && rec->swe[i] > 1e-16) rec->snow_present = 1;
  }
}

void read_soil_moisture_hotstart(model_record* rec) {
  const project_options& o = rec->project_options;
  if (!o.read_sm_hotstart_flag) return;
  const int n = rec->num_active_cells;
  if (rec->surface_soil_moisture == nullptr) {
    fail_input(4000, "Error: the card READ_SM_HOTSTART needs an infiltration method (the soil "
                     "moisture it sets exists only when one is on).\n");
    return;
  }
  if (!rec->soil_moist_hotstart_file.is_open()) return;  // the opener reported it
  announce(rec, "reading soil moisture hotstart map from file: " + o.read_sm_hotstart + "\n");
  // The file stays open until the end of the run.
  if (!read_cell_map(rec, rec->soil_moist_hotstart_file, rec->surface_soil_moisture.data()))
    return;
  const double* sm = rec->surface_soil_moisture.data();
  for (int i = 1; i <= n; ++i) {
    if (rec->inf_richards && rec->THETA != nullptr) rec->THETA[i][1] = sm[i];
    if ((rec->green_ampt || rec->inf_redist) && rec->thi != nullptr) rec->thi[i] = sm[i];
    if (rec->inf_redist) {
      if (rec->redist_theta != nullptr) rec->redist_theta[i] = sm[i];
      if (rec->upper_theta != nullptr) rec->upper_theta[i] = sm[i];
    }
    if (rec->inf_layered_soil && rec->THETA_ML != nullptr) rec->THETA_ML[i][1] = sm[i];
  }
}
