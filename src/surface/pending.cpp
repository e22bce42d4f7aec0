// Stand-ins for overland-flow and infiltration routines whose real versions
// are not written yet. Each one goes when its real version lands.
#include "surface/surface.h"

void ov_point_source_step(model_record*) {}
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

void read_ov_boundary(model_record*) {}
