// Stand-ins for overland-flow and infiltration routines whose real versions
// are not written yet. Each one goes when its real version lands.
#include "surface/surface.h"

void build_cell_connectivity(model_record*) {}
void compute_cell_slopes(model_record*) {}
void ov_point_source_step(model_record*) {}
double ov_route_explicit(model_record*, double) { return 0.0; }
void update_ov_boundary_values(model_record*, double) {}
void apply_ov_boundaries(model_record*, double, double) {}
void lowspot_weir_flow(model_record*, double, double* bdy_loss, double* bdy_gain) {
  *bdy_loss = 0.0;
  *bdy_gain = 0.0;
}
void overland_lake_step(model_record*) {}
// Richards columns: until the solver lands, nothing moves and nothing evaporates.
double richards_infiltration(model_record*, double, int) { return 0.0; }
void setup_richards(model_record*) {}
// Canopy interception: until it lands, all of the rain reaches the ground.
void canopy_interception(int n, double*, double* cell_rain, double*, double&, int, int, int*,
                         double, double, double, double*, int, double* net_rain_rate) {
  if (!cell_rain || !net_rain_rate) return;
  for (int c = 1; c <= n; ++c) net_rain_rate[c] = cell_rain[c];
}

void read_dike_and_lowspot(model_record*) {}
void setup_wetlands(model_record*) {}
void read_ov_boundary(model_record*) {}
void read_interception_maps(model_record*) {}
void read_overland_lakes(model_record*) {}
void read_retention_map(model_record*) {}
void read_roughness_map(model_record*) {}
void setup_snow_flow_option(model_record*) {}
