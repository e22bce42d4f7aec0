// Fields of the model record for the lakes on the channel network and the
// grid-stream tables of the channel input: per-lake areas, levels and rating
// tables, the lake cells of the grid, and the lake water totals (the lake
// count, mask, levels and volumes are with the channel fields).
#pragma once

struct lake_fields {
  double* lake_area = nullptr;         // [0..num_lakes] surface area, m2
  double* minwse = nullptr;            // [0..num_lakes] lowest water-surface elevation of the lake, m
  int* numpts = nullptr;               // per lake: cells in the lake search order ("numpts")
  int** lake_search = nullptr;         // per lake: search-order cell lists ("lake_search")
  int* lake_cells = nullptr;           // per lake: grid cells in the lake ("lake_cells")
  int* lake2link = nullptr;            // per link: lake number of a lake link ("lake2link")
  int* new_flooded_grid = nullptr;     // per cell ("new_flooded_grid")
  int* yes_static_lake = nullptr;      // per lake: 1 for a STATIC lake
  int* yes_defined_curve_lake = nullptr;  // per lake: 1 when a NUMRATE rating table was given
  double** lake_rate_elev = nullptr;   // per lake rating table: elevations
  double** lake_rate_area = nullptr;   // per lake rating table: areas
  double** lake_rate_volume = nullptr; // per lake rating table: volumes
  int* numrate = nullptr;              // per lake: rows of the rating table
  double* lake_ov_capture = nullptr;   // [0..num_lakes] overland water taken into the lake (routing, lake growth), m3
  int* num_lake_cells = nullptr;       // [0..n] ("num_lake_cells")
  int* gst_ncellsingrid = nullptr;     // grid-stream: cells of each stream grid ("gst_ncellsingrid")
  int** gst_node = nullptr;            // grid-stream: node of each stream cell ("gst_node")
  int** gst_gnum = nullptr;            // grid-stream: cell number of each stream cell ("gst_gnum")
  int lake_timestep_flag = 0;          // a lake above its minimum level forces the channel interval
  double vol_lake_evap = 0.0;          // evaporation from lakes, m3
  double vol_perennial_lakes_init = 0.0;  // initial volume in perennial lakes, m3
  double vol_lakes_init = 0.0;         // initial volume in lakes, m3
  double vol_lakes_final = 0.0;        // volume remaining in lakes, m3

  lake_fields() = default;
  ~lake_fields();
  lake_fields(const lake_fields&) = delete;
  lake_fields& operator=(const lake_fields&) = delete;
};
