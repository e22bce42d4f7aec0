// Teardown of the channel-network arrays of the model record (per-link and
// per-node arrays of the channel input file); runs when the record of a
// project run is destroyed.
#include "channel/channel_fields.h"

#include "base/base.h"

channel_fields::~channel_fields() {
  free_arrays({&link_dx, &inv_mannings_n, &lake_wse, &lake_volume, &lake_ov_in_vol,
               &lake_ov_out_vol});
  free_arrays({&lake_mask, &ndep, &dslink, &ltype, &ldex, &nx1, &og_nx1, &nx, &numhts,
               &numpairs});
  free_arrays({&yp, &stream_flow, &stream_area, &bottom, &bel, &sslope, &sslope2,
               &bankfull_dep, &xarea, &xtw, &xk, &superlink_tile_flow});
  int2d_free(table_num);
}
