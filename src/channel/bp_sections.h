// Tabulation of natural cross sections, shared by the channel input and the
// bed update. Points are 1-based: x[1..np], y[1..np].
#pragma once

#include <vector>

struct model_record;

// A wetted stretch of a section at one water level: the points start..end
// bound it, left and right are its edges at the water surface.
struct wet_piece {
  int start = 0;
  int end = 0;
  double left = 0.0;
  double right = 0.0;
};

// The wetted stretches at level z, walking the points in order. False (status
// 4000) past 49 stretches, or, on the input path, where the water enters or
// leaves along a level segment.
bool wetted_pieces(const double* x, const double* y, int np, double z, int link, bool input_path,
                   std::vector<wet_piece>& pieces);

// Rows 1..numhts[t] of table t (area, top width, wetted perimeter,
// conveyance) from the points, at levels lowest point + j * xsec_dh[t].
bool tabulate_section(model_record* rec, int t, const double* x, const double* y, int np,
                      double inv_n, int link, bool input_path);

// Table of node of an erodible break-point link from its stored section; the
// depth step follows the section's height. Failures leave the status set.
void bp_xsec_table(model_record* rec, int link, int node);
