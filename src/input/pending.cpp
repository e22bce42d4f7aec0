// Stand-ins for input routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "input/input.h"
#include "input/xy_boundary.h"

#include <cstdio>

#include "base/base.h"


// XY boundary inputs: read nothing until their reader lands.
void read_xy_points(const std::string&, const std::string&, const std::string&,
                    std::vector<xy_point>&, int&, time_series*&, int) {}
void read_xy_stream_hydrographs(const std::string&, xy_input&) {}
void read_xy_stream_series(const std::string&, xy_input&) {}
