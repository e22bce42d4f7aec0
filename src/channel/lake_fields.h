// Fields of the model record for the lakes on the channel network and the
// grid-stream tables of the channel input: per-lake areas, levels and rating
// tables, the lake cells of the grid, and the lake water totals (the lake
// count, mask, levels and volumes are with the channel fields).
#pragma once

#include "base/base.h"

struct lake_fields {
  owning_array<double> lake_area;      // [0..num_lakes] surface area, m2
  owning_array<double> minwse;         // [0..num_lakes] lowest water-surface elevation of the lake, m
  owning_array<int> numpts;            // per lake: cells in the lake search order ("numpts")
  owning_array2d<int> lake_search;     // per lake: search-order cell lists ("lake_search")
  owning_array<int> lake_cells;        // per lake: grid cells in the lake ("lake_cells")
  owning_array<int> lake2link;         // per link: lake number of a lake link ("lake2link")
  owning_array<int> new_flooded_grid;  // per cell ("new_flooded_grid")
  owning_array<int> yes_static_lake;   // per lake: 1 for a STATIC lake
  owning_array<int> yes_defined_curve_lake;  // per lake: 1 when a NUMRATE rating table was given
  owning_array2d<double> lake_rate_elev;  // per lake rating table: elevations
  owning_array2d<double> lake_rate_area;  // per lake rating table: areas
  owning_array2d<double> lake_rate_volume;  // per lake rating table: volumes
  owning_array<int> numrate;           // per lake: rows of the rating table
  owning_array<double> lake_ov_capture;  // [0..num_lakes] overland water taken into the lake (routing, lake growth), m3
  owning_array<int> num_lake_cells;    // [0..n] ("num_lake_cells")
  owning_array<int> gst_ncellsingrid;  // grid-stream: cells of each stream grid ("gst_ncellsingrid")
  owning_array2d<int> gst_node;        // grid-stream: node of each stream cell ("gst_node")
  owning_array2d<int> gst_gnum;        // grid-stream: cell number of each stream cell ("gst_gnum")
  int lake_timestep_flag = 0;          // a lake above its minimum level forces the channel interval
  double vol_lake_evap = 0.0;          // evaporation from lakes, m3
  double vol_perennial_lakes_init = 0.0;  // initial volume in perennial lakes, m3
  double vol_lakes_init = 0.0;         // initial volume in lakes, m3
  double vol_lakes_final = 0.0;        // volume remaining in lakes, m3

  lake_fields() = default;
  lake_fields(const lake_fields&) = delete;
  lake_fields& operator=(const lake_fields&) = delete;
};
