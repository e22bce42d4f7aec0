// The one state record of a project run.
#pragma once

#include "run/run_fields.h"
#include "input/input_fields.h"
#include "meteo/meteo_fields.h"
#include "surface/surface_fields.h"
#include "channel/channel_fields.h"
#include "output/output_fields.h"
#include "subsurface/subsurface_fields.h"
#include "transport/transport_fields.h"
#include "calibration/calibration_fields.h"

// Joins the field blocks of the subsystems by inheritance into one object, so one record pointer,
// or a member pointer of type double model_record::*, can reach a field whichever block declares
// it.
struct model_record : run_fields,
                      input_fields,
                      meteo_fields,
                      surface_fields,
                      channel_fields,
                      output_fields,
                      subsurface_fields,
                      transport_fields,
                      calibration_fields {};

model_record* model_record_init(model_record* rec);
// Accepts null and then does nothing; it does not delete the record itself.
void model_record_release(model_record* rec);
