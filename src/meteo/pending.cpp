// Stand-ins for precipitation and hydrometeorology routines whose real
// versions are not written yet. Each one goes when its real version lands.
#include "meteo/meteo.h"
#include "run/model_record.h"

// Channel lakes: nothing evaporates from them yet.
void lake_evaporation(model_record*, double) {}
