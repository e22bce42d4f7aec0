// Stand-ins for groundwater and soil-moisture routines whose real versions
// are not written yet. Each one goes when its real version lands.
#include "subsurface/subsurface.h"

void sacramento_step(model_record*) {}
void congw_step(model_record*) {}
void groundwater_step(model_record*) {}
void free_active_wells() {}
void build_active_wells(int**, int**, int, int) {}

void read_water_table_maps(model_record*) {}
void read_groundwater_maps(model_record*) {}
void setup_sacramento(model_record*) {}
void setup_congw(model_record*) {}
