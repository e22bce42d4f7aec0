// Teardown of the output location lists of the model record.
#include "output/location_fields.h"

#include "base/base.h"

location_fields::~location_fields() {
  int1d_free(hlink);
  int1d_free(hnode);
  int1d_free(gwflink);
  int1d_free(gwfnode);
  int1d_free(celrowloc);
  int1d_free(celcolloc);
  int1d_free(gnumlocater);
  int1d_free(sjunc);
  int1d_free(sl_link);
  int1d_free(sl_node);
  int1d_free(cell_loc);
  int1d_free(cell_num);
  int2d_free(theta_nodes);
}
