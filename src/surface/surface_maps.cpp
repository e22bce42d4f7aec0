// Per-cell surface parameters loaded once at input set-up: the dike sides and
// low spots, the wetland map, the canopy interception capacity and
// coefficient, the depression (retention) storage depth, the Manning
// roughness and the roughness switch for snow. Called in this order by the
// input set-up sequence.
#include <cstdio>
#include <string>

#include "input/input.h"
#include "base/base.h"
#include "run/model_record.h"
#include "surface/surface.h"
#include "surface/surface_inputs.h"

namespace {

// Kinds of the mapping-table file.
constexpr int table_roughness = 1;
constexpr int table_interception = 2;
constexpr int table_retention = 3;

void stop_with_status() {
  status.code = 4000;
  report_status(status);
}

// A grid of one value per active cell (type 1 real, 4 integer) from an open
// file, which is closed after.
void read_cell_grid(model_record* rec, file_handle& f, int type, double* reals, int* ints) {
  const std::string name = f.name;
  read_grid_map(f, name, type, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                rec->grid_rows, rec->grid_cols, rec->mask, reals, nullptr, ints, rec->rows,
                rec->cols, rec->toolbox_mode);
  file_close(f);
}

// One table of the mapping-table file into up to two per-cell arrays; false
// after the table reader has reported its status.
bool read_table(model_record* rec, int kind, double* first, double* second) {
  const table_destinations dest = {first, second, nullptr, nullptr, nullptr, nullptr, nullptr};
  return read_mapping_table(rec->toolbox_mode, rec->mapping_table_file_name, kind, dest,
                            rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                            rec->grid_rows, rec->grid_cols, rec->mask, rec->rows, rec->cols,
                            &rec->summary_file, 0, nullptr) != 0 &&
         !status.fatal;
}

void alloc_cells(owning_array<double>& p, int n, const char* name) {
  if (p == nullptr) p.alloc(n, name);
}

// Opens a card's file for reading; on failure prints the dike-file message.
bool open_dike_input(file_handle& f, const char* name) {
  if (file_open("r", f, name)) return true;
  fail_input(4000, "Can't open input dike mask file named: %s\n", name);
  report_status(status);
  return false;
}

// Interception inputs must describe a canopy: a capacity of 0 mm or more and
// a coefficient from 0 to 1 (a larger share would take water off the ground).
bool interception_values_usable(const model_record* rec) {
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    const double cap = rec->intercept_capacity[i];
    const double coeff = rec->intercept_coeff[i];
    if (cap >= 0.0 && coeff >= 0.0 && coeff <= 1.0) continue;
    fail_input(4000,
               "Interception storage %f mm and coefficient %f at grid cell %d are not usable:\n"
               "the storage must be 0 or more and the coefficient from 0 to 1.  Program "
               "terminating.\n",
               cap, coeff, i);
    report_status(status);
    return false;
  }
  return true;
}

}  // namespace

void read_dike_and_lowspot(model_record* rec) {
  if (!rec->dike_map_flag) return;
  const int n = rec->num_active_cells;
  if (!open_dike_input(rec->dike_map_file, rec->dike_map_file_name)) return;
  rec->dike_mask.alloc(n, "dike_mask");
  announce_setup(rec, "reading overland flow dike map from file: " + rec->dike_map_file.name + "\n");
  read_cell_grid(rec, rec->dike_map_file, 4, nullptr, rec->dike_mask);
  if (status.fatal) return;

  if (!rec->lowspot_file_flag) return;
  if (!open_dike_input(rec->lowspot_in_file, rec->lowspot_in_file_name)) return;
  read_lowspot_file(rec->lowspots, rec->lowspot_in_file_name, rec->lowspot_in_file,
                    rec->num_lowspots);
  file_close(rec->lowspot_in_file);
}

void setup_wetlands(model_record* rec) {
  if (!rec->wetlands_flag) return;
  rec->wetland_mask.alloc(rec->num_active_cells, "wetland_mask");
  if (!read_wetland_table(rec->mapping_table_file_name, rec->num_wetlands, rec->wetland_records,
                          rec->wetland_mask, rec->grid_north, rec->grid_south, rec->grid_east,
                          rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask, rec->rows,
                          rec->cols, &rec->summary_file, rec->toolbox_mode) ||
      status.fatal) {
    // The table reader reported its code; make sure the run stops.
    if (!status.fatal) stop_with_status();
    return;
  }
  announce_setup(rec, "Simulating wetlands\n");
}

void read_interception_maps(model_record* rec) {
  if (rec->interception_coeff_flag != 1) return;
  const int n = rec->num_active_cells;
  alloc_cells(rec->intercept_capacity, n, "intercept_capacity");
  alloc_cells(rec->intercept_coeff, n, "intercept_coeff");
  alloc_cells(rec->intercept_storage, n, "intercept_storage");
  alloc_cells(rec->net_rain_rate, n, "net_rain_rate");

  // The table first: a grid file given by its card overrides it.
  if (rec->mapping_table_flag && rec->mapping_table_avail[avail_interception] &&
      !read_table(rec, table_interception, rec->intercept_capacity, rec->intercept_coeff))
    return;
  if (rec->storage_capacity_file.is_open()) {
    announce_setup(rec, "reading interception storage from file: " +
                            rec->storage_capacity_file.name + "\n");
    read_cell_grid(rec, rec->storage_capacity_file, 1, rec->intercept_capacity, nullptr);
    if (status.fatal) return;
  } else {
    announce_setup(rec, "reading interception storage table and map from master table file\n");
  }
  if (rec->interception_coeff_file.is_open()) {
    announce_setup(rec, "reading interception coeff. from file: " +
                            rec->interception_coeff_file.name + "\n");
    read_cell_grid(rec, rec->interception_coeff_file, 1, rec->intercept_coeff, nullptr);
    if (status.fatal) return;
  } else {
    announce_setup(rec, "reading interception coeff. table and map from the master table file\n");
  }
  interception_values_usable(rec);
}

void read_retention_map(model_record* rec) {
  const int n = rec->num_active_cells;
  alloc_cells(rec->retention_depth, n, "retention_depth");
  double* depth = rec->retention_depth;
  if (rec->reten_depth_flag == 1) {
    if (rec->retention_depth_file.is_open()) {
      announce_setup(rec, "reading retention storage map from file: " +
                              rec->retention_depth_file.name + "\n");
      read_cell_grid(rec, rec->retention_depth_file, 1, depth, nullptr);
      if (status.fatal) return;
    } else {
      announce_setup(rec, "reading retention storage table and map from master table file\n");
      if (rec->mapping_table_flag && rec->mapping_table_avail[avail_retention] &&
          !read_table(rec, table_retention, depth, nullptr))
        return;
    }
    for (int i = 1; i <= n; ++i) depth[i] /= 1000.0;  // mm to m
  } else {
    const double uniform = rec->retention_flag == 1 ? rec->retention / 1000.0 : 0.0;
    for (int i = 1; i <= n; ++i) depth[i] = uniform;
  }
  // Depression storage below 0 would let a cell send on more water than it holds.
  for (int i = 1; i <= n; ++i) {
    if (depth[i] >= 0.0) continue;
    fail_input(4000, "Retention depth %f mm at grid cell %d is not 0 or more.  Program terminating.\n",
               depth[i] * 1000.0, i);
    report_status(status);
    return;
  }
}

void read_roughness_map(model_record* rec) {
  const int n = rec->num_active_cells;
  alloc_cells(rec->ov_roughness, n, "ov_roughness");
  double* rough = rec->ov_roughness;
  if (rec->roughness_flag) {
    if (rec->roughness_file.is_open()) {
      announce_setup(rec, "reading roughness map from file: " + rec->roughness_file.name + "\n");
      read_cell_grid(rec, rec->roughness_file, 1, rough, nullptr);
      if (status.fatal) return;
    } else {
      announce_setup(rec, "reading roughness table and map from master table file\n");
      if (rec->mapping_table_flag && rec->mapping_table_avail[avail_roughness] &&
          !read_table(rec, table_roughness, rough, nullptr))
        return;
    }
    for (int i = 1; i <= n; ++i) {
      if (rough[i] > 0.0) continue;  // also refuses a value that is not a number
      fail_input(4000, "Overland Manning n=0 at grid cell %d.  Program terminating.\n", i);
      report_status(status);
      return;
    }
    return;
  }
  if (!(rec->manning_n > 1e-6)) {
    fail_input(4000, "\nInvalid spatially uniform overland flow Manning n value=%lf\nTORVA exiting.\n",
               rec->manning_n);
    report_status(status);
    return;
  }
  for (int i = 1; i <= n; ++i) rough[i] = rec->manning_n;
}

void setup_snow_flow_option(model_record* rec) {
  if (rec->snow_roughness_flag != 1) return;
  if (rec->snow_darcy_flag == 1) {
    rec->snow_roughness_flag = 0;
    if (setup_console_on(rec)) {
      std::printf("Both manning and darcy flow are turned on for when snow is present \n");
      std::printf("Turning off manning flow for when snow is present.  Darcy still turned on. \n");
    }
    return;
  }
  // A Manning n on snow of 0 or less gives an endless or reversed flow on
  // every snow-covered cell that melt water stands on.
  const double snow = rec->project_options.snow_roughness;
  if (!(snow > 1e-6)) {
    fail_input(4000,
               "\nInvalid overland flow Manning n value on snow (SNOW_ROUGHNESS)=%lf\nTORVA exiting.\n",
               snow);
    report_status(status);
    return;
  }
  // The overland step switches each cell between the snow roughness of the
  // SNOW_ROUGHNESS card and this copy of the map roughness.
  const int n = rec->num_active_cells;
  alloc_cells(rec->ov_roughness_map, n, "ov_roughness_map");
  for (int i = 1; i <= n; ++i) rec->ov_roughness_map[i] = rec->ov_roughness[i];
}
