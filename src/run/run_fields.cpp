// Teardown of the arrays of run control in the model record (the per-location
// event peaks and volumes of a calibration run); runs when the record of a
// project run is destroyed.
#include "run/run_fields.h"

#include "base/base.h"

run_fields::~run_fields() { free_arrays({&optim_peak, &optim_volume}); }
