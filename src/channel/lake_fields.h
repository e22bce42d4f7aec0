// Fields of the model record for the lakes on the channel network and the
// grid-stream tables of the channel input: per-lake areas, levels and rating
// tables, the lake cells of the grid, and the lake water totals (the lake
// count, mask, levels and volumes are with the channel fields).
#pragma once

#include <vector>

#include "base/base.h"

// Search-order cells of each lake: at(lake, 1, k) the row and at(lake, 2, k)
// the column of the k-th cell.
struct lake_search_table {
  std::vector<int> cells;
  int lakes = 0;
  int points = 0;
  void alloc(int num_lakes, int max_points) {
    lakes = num_lakes;
    points = max_points;
    cells.assign(index(num_lakes + 1, 0, 0), 0);
  }
  std::size_t index(int lake, int plane, int k) const {
    const std::size_t row = static_cast<std::size_t>(lake) * 3 + static_cast<std::size_t>(plane);
    return row * static_cast<std::size_t>(points + 1) + static_cast<std::size_t>(k);
  }
  int& at(int lake, int plane, int k) { return cells[index(lake, plane, k)]; }
  int at(int lake, int plane, int k) const { return cells[index(lake, plane, k)]; }
};

struct lake_fields {
  owning_array<double> lake_area;      // [0..num_lakes] surface area, m2
  owning_array<double> minwse;         // [0..num_lakes] lowest water-surface elevation of the lake, m
  owning_array<int> numpts;            // per lake: cells in the lake search order ("numpts")
  lake_search_table lake_search;       // per lake: search-order cells
  owning_array<double> initwse;        // [0..num_lakes] starting water-surface elevation, m
  owning_array<double> maxwse;         // [0..num_lakes] highest water-surface elevation, m
  owning_array<int> calc_loss;         // per lake: 1 when it exchanges with the aquifer (MLAKE)
  owning_array<double> lake_bed_thickness;  // per lake: MLAKE bed thickness, m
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
  int num_stream_cells = 0;            // grid-stream: STREAMCELLS
  int gst_max_nodes = 0;               // grid-stream: largest NUMNODES
  owning_array2d<int> gst_link;        // grid-stream [stream cell][entry]: link of each entry
  owning_array2d<int> gst_node;        // grid-stream: node of each entry
  owning_array2d<double> gst_pct;      // grid-stream: share of the link spacing in the cell
  owning_array2d<double> gst_sac_weight;
  owning_array2d<double> gst_Vlat;     // grid-stream: exchange volume, m3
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
