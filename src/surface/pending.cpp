// Stand-ins for overland-flow and infiltration routines whose real versions
// are not written yet. Each one goes when its real version lands.
#include "surface/surface.h"

// Richards columns: until the solver lands, nothing moves and nothing evaporates.
double richards_infiltration(model_record*, double, int) { return 0.0; }
void setup_richards(model_record*) {}

