// Teardown of the channel-lake and grid-stream arrays of the model record;
// runs when the record of a project run is destroyed.
#include "channel/lake_fields.h"

#include "run/alloc.h"

lake_fields::~lake_fields() {
  double1d_free(lake_area);
  double1d_free(minwse);
  double1d_free(lake_ov_capture);
  int1d_free(numpts);
  int1d_free(lake_cells);
  int1d_free(lake2link);
  int1d_free(new_flooded_grid);
  int1d_free(yes_static_lake);
  int1d_free(yes_defined_curve_lake);
  int1d_free(numrate);
  int1d_free(num_lake_cells);
  int1d_free(gst_ncellsingrid);
  int2d_free(lake_search);
  int2d_free(gst_node);
  int2d_free(gst_gnum);
  double2d_free(lake_rate_elev);
  double2d_free(lake_rate_area);
  double2d_free(lake_rate_volume);
}
