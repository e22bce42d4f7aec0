// Stand-ins for output routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "output/output.h"
#include "output/transport_summary.h"

#include "run/model_record.h"

void write_outlet_sediment_series(model_record*) {}
void write_sediment_location_series(model_record*) {}
// Blocks of the constituent and sediment summaries that their subsystems write.
void overland_final_masses(model_record*) {}
void write_sediment_run_summary(model_record*, std::FILE*) {}
void write_soil_constituent_run_summary(model_record*, std::FILE*) {}
void write_overland_constituent_run_summary(model_record*, std::FILE*) {}
void write_soil_constituent_event_summary(model_record*, std::FILE*) {}
void write_overland_constituent_event_summary(model_record*, std::FILE*) {}
void write_sediment_event_summary(model_record*, std::FILE*) {}
void write_end_of_run_files(model_record*) {}

