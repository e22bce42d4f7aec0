// Teardown of the grid arrays of the model record (mask, scratch grid, cell
// elevations, work arrays, overland output locations).
#include "input/input_fields.h"

#include "output/output.h"
#include "base/base.h"

input_fields::~input_fields() {
  free_arrays({&mask, &data});
  free_arrays({&cell_elevation, &exchange_work, &setup_work});
  free_arrays({&overland_depth_row, &overland_depth_col, &overland_wse_row, &overland_wse_col});
  free_q3_data(q3_data);
}
