// Stand-ins for precipitation and hydrometeorology routines whose real
// versions are not written yet. Each one goes when its real version lands.
#include "meteo/meteo.h"
#include "run/model_record.h"

void soil_et_step(model_record*) {}

void read_nwsrfs_elev_snow(model_record*) {}
// Evapotranspiration maps: none are read until their reader lands.
void read_et_maps(model_record*) {}

// Radar grids: until their reader lands, no radar grid is read and the cells
// keep the rates they have.
int read_radar_header(const std::string&, radar_grid_record&) { return -1; }
void alloc_precip_cell_map(model_record*, radar_grid_record&) {}
void map_cells_to_radar(radar_grid_record&, int**) {}
int read_radar_grid(const std::string&, radar_grid_record&, int) { return -1; }
void apply_radar_grid(radar_grid_record&) {}

// Evapotranspiration: no potential rate is computed yet; the air
// temperature of the weather record is returned as it is.
double evapo_trans(model_record* rec) { return rec->hmet_air_temperature; }
// Channel lakes: nothing evaporates from them yet.
void lake_evaporation(model_record*, double) {}
// Snow melt: nothing melts yet; whether snow lies is left as it is.
int snow_melt_step(model_record* rec) { return rec->snow_present; }
