// Stand-ins for overland-flow and infiltration routines whose real versions
// are not written yet. Each one goes when its real version lands.
#include "surface/surface.h"


