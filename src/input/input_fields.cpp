// Teardown of the grid arrays of the model record (mask, scratch grid, cell
// elevations, work arrays, overland output locations).
#include "input/input_fields.h"

#include "output/output.h"
#include "run/alloc.h"

input_fields::~input_fields() {
  int2d_free(mask);
  int2d_free(data);
  double1d_free(cell_elevation);
  double1d_free(exchange_work);
  double1d_free(setup_work);
  int1d_free(overland_depth_row);
  int1d_free(overland_depth_col);
  int1d_free(overland_wse_row);
  int1d_free(overland_wse_col);
  free_q3_data(q3_data);
}
