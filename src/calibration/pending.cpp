// Stand-ins for calibration routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "calibration/calibration.h"

void alloc_calib_results(model_record*) {}
