// Stand-ins for output routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "output/output.h"

#include "run/model_record.h"

void write_channel_location_series(model_record*) {}
void write_nsm_outlet_series(model_record*) {}
void write_event_transport_summary(model_record*) {}
void write_transport_run_summary(model_record*) {}

