// Teardown of the overland sediment record and the sediment arrays of the
// model record; runs when the record of a project run is destroyed.
#include "transport/transport_fields.h"

#include "base/base.h"

transport_fields::~transport_fields() {
  free_arrays({&ov_sed_vol_susp, &ov_sed_vol_eroded, &ov_sed_vol_deposited});
  if (ov_sed) {
    double2d_free(ov_sed->ov_qsvol);
    double3d_free(ov_sed->vol_sed);
    double2d_free(ov_sed->tot_sed);
    delete ov_sed;
    ov_sed = nullptr;
  }
}
