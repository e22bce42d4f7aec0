// Stand-ins for constituent-transport routines whose real versions are not
// written yet. Each one goes when its real version lands.
#include "transport/transport.h"

void soil_contam_step(model_record*) {}
void ov_sed_contam_step(model_record*) {}
void ov_contam_exchange_step(model_record*) {}
void ov_contam_transport_step(model_record*) {}

