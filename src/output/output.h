// What other parts of the program may call in the output code.
#pragma once

#include <string>

struct model_record;

// Output set-up steps called by the run driver.
void setup_map_series_output(model_record* rec);
void write_linknode_headers(model_record* rec);
void setup_contam_map_output(model_record* rec);
void setup_contam_chan_output(model_record* rec);
void init_volp_exchange(model_record* rec);
void setup_xy_output(model_record* rec);

// Event analyzers: built from the analyzer file, told of set-up done (8),
// event start (2), end of step (1), event end (4), normal end (16) and a
// run stopped with a pending code (32).
void read_analyzers(const std::string& file_name, model_record* rec);
void notify_analyzers(model_record* rec, int event_code);

// Time-loop steps.
void event_exchange_step(model_record* rec);
void timeseries_output_step(model_record* rec);
void map_output_step(model_record* rec);
// The event's runoff summary in the summary file (called by the event finish).
void write_event_summary(model_record* rec);

// End of run: the run summary after a normal end; closing every open file.
void write_run_summary(model_record* rec);
void close_output_files(model_record* rec);

// Q3 inflow file (opened by the project loader with the Q3_INPUT name) and the
// nutrient channel output files (opened with the project's files).
void open_q3_inflow_file(const std::string& name);
void open_nutrient_chan_outputs(model_record* rec);

// Soil-moisture output locations (input set-up sequence).
void read_theta_locations(model_record* rec);

// The Q3 exchange record: created zeroed by the input set-up when Q3 stream
// fluxes are asked for, filled by setup_q3_exchange, freed by free_q3_data.
struct q3_exchange;
struct project_options;
q3_exchange* new_q3_data();
void free_q3_data(q3_exchange*& q3);
int setup_q3_exchange(project_options* q3_settings, q3_exchange* q3, int** mask, int rows, int cols,
                      int cell_count, int toolbox_mode);
