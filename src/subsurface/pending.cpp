// Stand-ins for groundwater and soil-moisture routines whose real versions
// are not written yet. Each one goes when its real version lands.
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"

void congw_step(model_record*) {}
void groundwater_step(model_record*) {}

void setup_congw(model_record*) {}

// The soil column at the water table (Richards path): the storage keeps the
// value the size pass gave it and the columns exchange nothing.
void column_specific_yield(model_record*) {}
void update_column_water_table(model_record*, int) {}
