// Teardown of the channel-network arrays of the model record (per-link and
// per-node arrays of the channel input file); runs when the record of a
// project run is destroyed.
#include "channel/channel_fields.h"

#include "run/alloc.h"

channel_fields::~channel_fields() {
  double1d_free(link_dx);
  double1d_free(inv_mannings_n);
  double1d_free(lake_wse);
  double1d_free(lake_volume);
  int1d_free(lake_mask);
  double1d_free(lake_ov_in_vol);
  double1d_free(lake_ov_out_vol);
  int* ints[] = {ndep, dslink, ltype, ldex, nx1, og_nx1, nx, numhts, numpairs};
  for (int* p : ints) int1d_free(p);
  double** two_d[] = {yp, stream_flow, stream_area, bottom, bel, sslope, sslope2,
                      bankfull_dep, xarea, xtw, xk};
  for (double** p : two_d) double2d_free(p);
  int2d_free(table_num);
}
