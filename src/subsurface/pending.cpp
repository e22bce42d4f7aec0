// Stand-ins for groundwater and soil-moisture routines whose real versions
// are not written yet. Each one goes when its real version lands.
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"

