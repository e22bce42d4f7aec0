// Teardown of the hydrograph location lists of the model record.
#include "output/location_fields.h"

#include "run/alloc.h"

location_fields::~location_fields() {
  int1d_free(hlink);
  int1d_free(hnode);
}
