// Fields of the model record that the input code allocates or fills.
#pragma once

#include "input/card_blocks.h"
#include "input/option_fields.h"
#include "input/record_files.h"
#include "base/base.h"
#include "output/output.h"


// The open files and sub-records (record_files) and the working copies of
// the cards (option_fields) are bases of their own headers.
struct input_fields : record_files, option_fields {
  // The project file as read (filled by read_project_file).
  ::project_options project_options;
  ::run_parameters run_parameters;
  ::rainfall_options rainfall_options;

  // Grid model built from the watershed mask (read_watershed_mask and the
  // input set-up sequence). Cells are numbered 1..num_active_cells row by row.
  int num_active_cells = 0;
  owning_array2d<int> mask;          // [0..rows+1][0..cols+1]; cell number inside, 0 outside
  owning_array2d<int> data;          // [0..rows+1][0..cols+1] scratch grid for whole integer grids
  double grid_north = 0.0;           // header of the grid read last (m)
  double grid_south = 0.0;
  double grid_east = 0.0;
  double grid_west = 0.0;
  int grid_rows = 0;
  int grid_cols = 0;
  int grid_map_type = 0;             // 2 mask, 1 elevation
  owning_array<double> cell_elevation;  // [0..n] ground elevation (m)
  owning_array<double> exchange_work;  // [0..n] work array of the exchange-map step
  owning_array<double> setup_work;   // [0..m] work array of Richards, groundwater and channel set-up
  int outlet_cell = 0;               // cell number of the outlet, 0 outside the mask
  array1d<int> cell_row{"cell_row"};     // elements 1..n: grid row of each cell
  array1d<int> cell_col{"cell_col"};     // grid column of each cell
  array1d<double> cell_x{"cell_x"};      // map x of each cell centre (m)
  array1d<double> cell_y{"cell_y"};      // map y of each cell centre (m)
  double watershed_area = 0.0;       // m2, gridsize^2 x num_active_cells
  ::project_options* q3_settings = nullptr;  // the Q3 cards of project_options, when given
  q3_exchange_ptr q3_data;           // Q3 exchange record of the run (created by the set-up)
  int stream_table_avail[6] = {};   // roughness, nitrogen, phosphorus, other species, carbon, dispersion
  // Overland output locations (OVERLAND_DEPTHS, OVERLAND_WSE), elements 1..m.
  int overland_depths_flag = 0;
  owning_array<int> overland_depth_row;
  owning_array<int> overland_depth_col;
  int overland_depth_count = 0;
  int overland_wse_flag = 0;
  owning_array<int> overland_wse_row;
  owning_array<int> overland_wse_col;
  int overland_wse_count = 0;

};
