// Stand-ins for output routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "output/output.h"

#include "run/model_record.h"

void init_volp_exchange(model_record*) {}
void event_exchange_step(model_record*) {}
void q3_accumulate_step(model_record*) {}
void q3_output_lines(model_record*) {}
void write_outlet_sediment_series(model_record*) {}
void write_channel_location_series(model_record*) {}
void write_sediment_location_series(model_record*) {}
void write_nsm_outlet_series(model_record*) {}
void write_event_transport_summary(model_record*) {}
void write_transport_run_summary(model_record*) {}
void write_end_of_run_files(model_record*) {}
void open_q3_inflow_file(const std::string&) {}

struct q3_exchange {};
q3_exchange_ptr new_q3_data() { return q3_exchange_ptr(new q3_exchange()); }
void q3_exchange_free::operator()(q3_exchange* q3) const { delete q3; }
int setup_q3_exchange(project_options*, q3_exchange*, int**, int, int, int, int) { return 0; }
