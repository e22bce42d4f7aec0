// Stand-ins for precipitation and hydrometeorology routines whose real
// versions are not written yet. Each one goes when its real version lands.
#include "meteo/meteo.h"
#include "run/model_record.h"

// Radar grids: until their reader lands, no radar grid is read and the cells
// keep the rates they have.
int read_radar_header(const std::string&, radar_grid_record&) { return -1; }
void alloc_precip_cell_map(model_record*, radar_grid_record&) {}
void map_cells_to_radar(radar_grid_record&, int**) {}
int read_radar_grid(const std::string&, radar_grid_record&, int) { return -1; }
void apply_radar_grid(radar_grid_record&) {}

// Channel lakes: nothing evaporates from them yet.
void lake_evaporation(model_record*, double) {}
