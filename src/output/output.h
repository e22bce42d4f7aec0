// What other parts of the program may call in the output code.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/base.h"

struct model_record;

// Output set-up steps called by the run driver.
void setup_map_series_output(model_record* rec);
void write_linknode_headers(model_record* rec);
void setup_contam_map_output(model_record* rec);
void setup_contam_chan_output(model_record* rec);
void init_volp_exchange(model_record* rec);
void setup_xy_output(model_record* rec);

// Event analyzers: objects that watch a run and are told, through one call,
// when set-up is done, an event starts or ends, a step ends and the run ends.
// Notice codes (bits, one at a time).
constexpr int analyzer_step_end = 1;
constexpr int analyzer_event_start = 2;
constexpr int analyzer_event_end = 4;
constexpr int analyzer_setup_done = 8;
constexpr int analyzer_normal_end = 16;
constexpr int analyzer_stopped = 32;

struct analyzer {
  std::unique_ptr<analyzer> next;  // next analyzer of the record's list (owned)
  virtual void notify(model_record* rec, int event_code) = 0;
  virtual ~analyzer() = default;
};

// Event analyzers: built from the analyzer file, told of set-up done (8),
// event start (2), end of step (1), event end (4), normal end (16) and a
// run stopped with a pending code (32).
void read_analyzers(const std::string& file_name, model_record* rec);
void notify_analyzers(model_record* rec, int event_code);

// Time-loop steps.
void event_exchange_step(model_record* rec);
void timeseries_output_step(model_record* rec);
// Time column of long-term series: year + minutes into the year / year length
// (527,040 minutes in a year divisible by 4, else 525,600); day 1 is 1 January.
double long_term_decimal_year(int year, int day_of_year, int hour, int minute);
// Writers the time-series step calls at each output time (the Q3 sums every
// step): the Q3 exchange, the outlet sediment, the channel depth, constituent
// and pipe-network series at their locations, the sediment locations, the
// channel and pipe link/node records, the nutrient outlet series, the
// constituent link/node records and the XY points.
void q3_accumulate_step(model_record* rec);
void q3_output_lines(model_record* rec);
void write_outlet_sediment_series(model_record* rec);
void write_channel_location_series(model_record* rec);
void write_sediment_location_series(model_record* rec);
void write_linknode_series(model_record* rec);
void write_nsm_outlet_series(model_record* rec);
void write_constituent_linknode_series(model_record* rec);
void write_xy_output(double julian_time, model_record* rec);
void map_output_step(model_record* rec);
// The event's runoff summary in the summary file (called by the event finish).
void write_event_summary(model_record* rec);
// Constituent and sediment sections of the event summary (written between the
// groundwater section and the warnings).
void write_event_transport_summary(model_record* rec);
// Aligned summary line: label, a blank, dots to 49 characters, blanks that put
// the decimal point of the value (printed with format) in column 66, then
// extra_lines + 1 newlines. The one value follows extra_lines.
__attribute__((format(printf, 1, 5))) void print_summary_line(const char* format, std::FILE* f,
                                                              const std::string& label,
                                                              int extra_lines, ...);

// End of run: the run summary after a normal end; closing every open file.
void write_run_summary(model_record* rec);
// The parts of the run summary that follow the water balance: the sediment and
// constituent summaries, then the end-of-run files (hotstarts, KVO file, ...).
void write_transport_run_summary(model_record* rec);
void write_end_of_run_files(model_record* rec);
void close_output_files(model_record* rec);

// Q3 inflow file (opened by the project loader with the Q3_INPUT name) and the
// nutrient channel output files (opened with the project's files).
void open_q3_inflow_file(const std::string& name);
void open_nutrient_chan_outputs(model_record* rec);

// A list of grid cells given by row and column (a count, then the pairs) into
// rows[1..count] and cols[1..count]; every cell must lie in the grid. False
// (count 0, the failure given through fail_input) on a refused list.
bool read_cell_locations(model_record* rec, file_handle& f, const char* what, int& count,
                         owning_array<int>& rows, const char* row_name, owning_array<int>& cols,
                         const char* col_name);
// Soil-moisture output locations (input set-up sequence).
void read_theta_locations(model_record* rec);
// Output location lists read by the channel set-up once the network is known:
// hydrograph, stream/groundwater flux, cell depth/discharge and sediment
// locations, pipe junctions and pipe nodes. Each does nothing when its switch
// is off; an early end of file prints its message and stores status 4000.
void read_hyd_locations(model_record* rec);
void read_gwflux_locations(model_record* rec);
void read_celldepdis_locations(model_record* rec);
void read_sed_locations(model_record* rec);
void read_sjunc_locations(model_record* rec);
void read_sl_node_locations(model_record* rec);

// The Q3 exchange record: created zeroed by the input set-up when Q3 stream
// fluxes are asked for, filled by setup_q3_exchange, freed with its owner.
struct q3_exchange;
struct project_options;
struct q3_exchange_free {
  void operator()(q3_exchange* q3) const;
};
using q3_exchange_ptr = std::unique_ptr<q3_exchange, q3_exchange_free>;
q3_exchange_ptr new_q3_data();
int setup_q3_exchange(project_options* q3_settings, q3_exchange* q3, int** mask, int rows, int cols,
                      int cell_count, int toolbox_mode);

// The XY time-series output writer: boundary values at chosen points or at the
// cells of a mask, written as series files for the exchange with XY models.
struct xy_stream_crossing {
  int link = 0;
  int node = 0;
  double x = 0.0;
  double y = 0.0;
};

struct xy_output {
  int mode = -1;             // -1 off, 0 points file, 1 mask file
  std::string points_file;   // XYBDYOUTPUT_PTS points or XYBDYOUTPUT_MASK mask file
  std::string ovdep_name;    // XYBDYOUTPUT_OVDEP
  std::string gwhead_name;   // XYBDYOUTPUT_GWHEAD
  std::string stflow_name;   // XYBDYOUTPUT_STFLOW
  file_handle ovdep_file;
  file_handle gwhead_file;
  file_handle stflow_file;
  std::vector<xy_stream_crossing> crossings;

  xy_output() = default;
  xy_output(const xy_output&) = delete;
  xy_output& operator=(const xy_output&) = delete;
  ~xy_output();
};

// Empties the writer: no file open, no points or crossings, mode -1.
void xy_output_init(xy_output& w);
// Ends every open output file with "END_TS", closes it and frees the crossings.
void xy_output_destroy(xy_output& w);
