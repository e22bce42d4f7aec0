// Teardown of the channel-lake and grid-stream arrays of the model record;
// runs when the record of a project run is destroyed.
#include "channel/lake_fields.h"

#include "base/base.h"

lake_fields::~lake_fields() {
  free_arrays({&lake_area, &minwse, &lake_ov_capture});
  free_arrays({&numpts, &lake_cells, &lake2link, &new_flooded_grid, &yes_static_lake,
               &yes_defined_curve_lake, &numrate, &num_lake_cells, &gst_ncellsingrid});
  free_arrays({&lake_search, &gst_node, &gst_gnum});
  free_arrays({&lake_rate_elev, &lake_rate_area, &lake_rate_volume});
}
