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

// Grid writers. Values are per active cell, 1-based; each grid position takes
// the value of the cell its mask entry names, and a position outside the
// watershed (mask 0) takes the no-data value.
// ASCII grid with the ncols/nrows/xllcenter/yllcenter/cellsize header that GIS
// programs read; the lower-left centre is the smaller bound plus half a cell.
void write_esri_grid(int rows, std::FILE* f, int** mask, int cols, const double* values,
                     double north, double south, double east, double west, double cellsize);
// The north/south/east/west/rows/cols form that the project's grid reader
// reads back (0 outside the watershed).
void write_grid_map(int rows, std::FILE* f, int** mask, int cols, const double* values,
                    double north, double south, double east, double west);
// One time step of a grid dataset (ASCII or little-endian binary): the time
// in minutes, an active flag for every grid position, then every value (0
// outside the watershed).
void write_dataset_step(int rows, int cols, int** mask, const double* values, int binary,
                        double time, std::FILE* f);
// Dataset headers: open the file ("w" or "wb") and write the header with the
// object id and name; false when the file cannot be opened.
bool write_dataset_header_ascii(file_handle& f, const std::string& file_name, int objid,
                                const std::string& name, int grid_values);
bool write_dataset_header_binary(file_handle& f, const std::string& file_name, int objid,
                                 const std::string& name, int grid_values);

// A self-contained map series: its values, grid, file naming and mode; one
// map per mapout_write call. Modes: 1 numbered ASCII grid files, 2 ASCII
// dataset, 3 binary dataset, 0 nothing.
struct mapout {
  file_handle file;          // the open dataset file (modes 2, 3)
  std::string folder;        // folder or prefix of the file names
  const double* values = nullptr;  // per-cell values, owned by the caller
  int** mask = nullptr;      // cell-number grid
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int rows = 0, cols = 0;
  int mode = 0;
  int file_number = 1;       // number of the next ASCII grid file
  double cellsize = 0.0;
  std::string extension1;    // after the name (".conc", ".mass" or empty)
  std::string extension2;    // after the file number (".asc" or empty)
  std::string name;          // series name, also the dataset NAME
  const model_record* rec = nullptr;  // the run whose inputs no map may be written over

  mapout() = default;
  mapout(const mapout&) = delete;
  mapout& operator=(const mapout&) = delete;
};

void mapout_init(mapout& m);
// Closes the dataset file (the end marker is written by the end-of-run files).
void mapout_destroy(mapout& m);
void mapout_set_grid(mapout& m, const double* values, int** mask, double north, double east,
                     double south, double west, int rows, int cols, double cellsize);
// Stores mode, names and extensions and opens the series' dataset file
// (folder + extension 1); false (status 59, fatal) when it cannot be opened.
bool mapout_open(model_record* rec, int mode, mapout& m, const std::string& folder,
                 const std::string& extension1, const std::string& extension2, int objid,
                 const std::string& name);
// Writes one map at time t (minutes); false (status 4000) when an ASCII grid
// file cannot be opened.
bool mapout_write(mapout& m, double time);
// Mode of every map series from MAP_TYPE: 1 ASCII grids, 3 binary datasets, else 2.
int map_series_mode(const model_record* rec);

// Link/node files: one value per channel (or pipe-network) node for every
// link, one record per output time. Kinds select the header line.
constexpr int linknode_stream_depth = 0;
constexpr int linknode_stream_flow = 1;
constexpr int linknode_stream_stage = 2;
constexpr int linknode_stream_velocity = 3;
constexpr int linknode_flood_stream_depth = 4;
constexpr int linknode_superlink_flow = 5;
constexpr int linknode_superlink_head = 6;
constexpr int linknode_superlink_tile_flow = 7;
constexpr int linknode_mass = 26;
constexpr int linknode_concentration = 27;
constexpr int linknode_stream_sed_flux = 31;
// Record forms of the stream records.
constexpr int linknode_plain = 0;
constexpr int linknode_difference = 1;
constexpr int linknode_ratio = 2;

void write_linknode_header(int kind, std::FILE* f, int links, int time_step, int num_steps,
                           int day, int month, int year, int hour, int minute);
// TIME_STEP of the link/node headers: the hydrograph interval in whole
// minutes; NUM_TS: the records a run of tot_time minutes writes.
int linknode_time_step(int hyd_freq_steps, double timestep_s);
int linknode_num_steps(int tot_time, int time_step, int hyd_freq_steps, double timestep_s);
// Stream record: nodes beyond nx of a link (taken by a lake) write no data;
// lake links write the lake level (difference and ratio forms), structure
// links their first-node value (plain form). og_nx1 may be null (nx counts).
void write_linknode_record(int record, std::FILE* f, int links, const int* nx, const int* og_nx1,
                           const int* ltype, const double* const* first,
                           const double* const* second, int form, const int* lake2link,
                           const double* lake_wse);
// Pipe record: per superlink of n pipes, the n + 1 node values (head form) or
// the n pipe values (flow form), each preceded by its count. With node_map or
// pipe_map (input to computational numbering, [j][superlink]) the input
// nodes or pipes are written.
void write_pipe_record(int record, std::FILE* f, int superlinks, const int* pipe_count,
                       const double* const* values, bool flow_form,
                       const int* const* index_map);

// Constituent link/node writer: concentration or mass of one constituent
// along the network, bound to a link-major flat array (link x
// maxnodes_plus1 + node, divided by the factor) or to a node-major array
// [node][link] (multiplied by the factor).
struct chanout {
  int record = 0;
  int binding = -1;  // -1 unbound, 1 flat, 2 node-major
  const double* flat_values = nullptr;
  const double* const* node_values = nullptr;
  file_handle file;
  int kind = 0;
  int links = 0;
  const int* nx1 = nullptr;     // computational node counts of each link
  const int* og_nx1 = nullptr;  // node counts written per link
  const int* ltype = nullptr;
  const int* lake2link = nullptr;
  const double* lake_values = nullptr;  // per-lake values, 1-based
  int maxnodes_plus1 = 0;
  double factor = 1.0;
  int lakes = 0;
  owning_array2d<double> table;      // [node][link] values of the record being written
  owning_array<double> lake_table;   // per lake, divided by the factor

  chanout() = default;
  chanout(const chanout&) = delete;
  chanout& operator=(const chanout&) = delete;
};

void chanout_init(chanout& c);
void chanout_destroy(chanout& c);
void chanout_set_flat(chanout& c, int lakes, int kind, const double* flat, const int* nx1,
                      const int* og_nx1, const int* ltype, const int* lake2link,
                      const double* lake_values, int links, int maxnodes_plus1);
void chanout_set_nodes(chanout& c, int lakes, int kind, const double* const* values,
                       const int* nx1, const int* og_nx1, const int* ltype, const int* lake2link,
                       const double* lake_values, int links, int maxnodes_plus1);
// Opens folder + extension 1 + extension 2 and writes the header; a failed
// open prints a message and the run goes on (every write then says so).
void chanout_open(chanout& c, const std::string& extension1, const std::string& extension2,
                  const std::string& folder, double factor);
void chanout_write(chanout& c);

// The nutrient outputs of the map times: the overland total nitrogen and
// phosphorus series, per water species (nitrite, nitrate, ammonium, organic
// N, organic P, dissolved P, algae, CBOD, dissolved oxygen) its overland mass
// and concentration series, the channel total N, Kjeldahl N and P writers
// (kg per node) and per species the channel mass (kg) and concentration
// (g/m3) writers.
constexpr int nsm_output_species = 9;
struct nsm_output_objects {
  mapout total_ov_n, total_ov_p;
  mapout ov_mass[nsm_output_species], ov_conc[nsm_output_species];
  chanout total_chan_n, total_chan_kn, total_chan_p;
  chanout st_mass[nsm_output_species], st_conc[nsm_output_species];
};
// Sets the nutrient series and writers on the nutrient object's arrays and
// opens them (set-up, with the map series); false after a refused dataset
// file (status 59, fatal).
bool setup_nsm_map_outputs(model_record* rec);
// The nutrient maps and link/node records of one map time; false when an
// ASCII map could not be opened (status 4000).
bool write_nsm_map_outputs(model_record* rec);
// End markers of the nutrient datasets at the end of the run.
void write_nsm_dataset_ends(model_record* rec);
// Every file of the nutrient series and writers closed.
void close_nsm_outputs(model_record* rec, void (*close)(file_handle&));

// The pipe-network state the pipe link/node files write, bound by the
// storm-drain set-up (views, not owned): per superlink the pipe count, the
// pipe flows [pipe][superlink] (m3/s), the node heads [node][superlink] (m),
// the tile-drain flows, and with SUPERLINK_C_OPT the input-to-computational
// node and pipe numbering.
struct pipe_linknode_view {
  int num_superlinks = 0;
  const int* pipe_count = nullptr;
  const double* const* pipe_flow = nullptr;
  const double* const* node_head = nullptr;
  const double* const* tile_flow = nullptr;
  int has_tile_drains = 0;
  const int* const* otc_node = nullptr;
  const int* const* otc_pipe = nullptr;
};

// Event analyzers: objects that watch a run and are told, through one call,
// when set-up is done, an event starts or ends, a step ends and the run ends.
// Notice codes (bits, one at a time).
constexpr int analyzer_step_end = 1;
constexpr int analyzer_event_start = 2;
constexpr int analyzer_event_end = 4;
constexpr int analyzer_setup_done = 8;
constexpr int analyzer_normal_end = 16;
constexpr int analyzer_stopped = 32;

#include "output/analyzer.h"  // analyzer, logical operators

// Event analyzers: built from the analyzer file, told of set-up done (8),
// event start (2), end of step (1), event end (4), normal end (16) and a
// run stopped with a pending code (32).
void read_analyzers(const std::string& file_name, model_record* rec);
void notify_analyzers(model_record* rec, int event_code);

// Time-loop steps.
// At an event end (event_ended): in a hosted run with map exchange, the
// exchange maps and the day file, then the end of a one-event run or the maps
// read back and the clock moved to the next event's start; in every run with
// channel sediment the bed update of the erodible links. Failures: message,
// status 4000, the event left unfinished.
void event_exchange_step(model_record* rec);
// Day number of the exchange day file: whole days since 01:00 of 31 December
// of the year before start_year (0 from 00:00 to 01:00 on 1 January).
int volp_day_number(double julian_time, int start_year);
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
// The pipe junction and pipe node flow series at their listed points.
void write_pipe_location_series(model_record* rec);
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
// Sediment sections of the event summary: overland classes, channel sand and
// wash load of the event with their balances, and the lakes.
void write_event_sediment_summary(model_record* rec);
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
// Soil-column and overland parts of the constituent summaries. In the run
// summary: start_run_constituent_finals clears the final masses before the
// sediment summary, then write_soil_run_summary and write_overland_run_summary
// add the soil, dissolved, undissolved and sorbed final masses and write
// their blocks with the balance errors (SOIL_MASS_ERROR, OV_MASS_ERROR). In
// the event summary, write_soil_overland_event_summary computes the event's
// soil and overland errors and writes both sections.
void start_run_constituent_finals(model_record* rec);
void write_soil_run_summary(model_record* rec);
void write_overland_run_summary(model_record* rec);
void write_soil_overland_event_summary(model_record* rec);
// Sediment sections of the run summary and the file of updated bed elevations
// (a file that cannot be opened stops the run).
void write_sediment_run_summary(model_record* rec);
void write_end_of_run_files(model_record* rec);
// The end marker of a grid dataset: the 4-byte end card 210 of a binary
// dataset, "ENDDS" of an ASCII one (nothing when the file is not open).
void write_dataset_end(file_handle& f, bool binary);
// The hydrograph file of the pre- and post-processing interface: header line,
// the location count, start date, start time, output interval (steps) and
// number of output times, one "link node" line per location, the outlet
// discharges of the outlet file, then each location's series from the
// location file (time then one value per location a line). Ten values a line.
// A short outlet file leaves values out; a short location file repeats its
// last line. Nothing is written into a file that is not open.
void write_kvo_hydrograph(file_handle& location_file, file_handle& kvo_file,
                          file_handle& outlet_file, int num_locations, const int* links,
                          const int* nodes, int start_date, int start_time, int freq_steps,
                          int count);
void close_output_files(model_record* rec);

// Q3 inflow file of the run (opened by the project loader with the Q3_INPUT
// name; a refused open: message, status 4000): three header lines, then one
// "day discharge" line per hydrograph output time. The nutrient channel output
// files (opened with the project's files).
void open_q3_inflow_file(model_record* rec, const std::string& name);
void write_q3_inflow_row(model_record* rec, float discharge, double day);
void close_q3_inflow_file(model_record* rec);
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
// After the pipe network is read: a pipe junction or pipe node location that
// the network lacks is refused with a message naming the list file and the
// entry (status 4000).
void check_pipe_locations(model_record* rec);

// The Q3 exchange record: created zeroed by the input set-up when Q3 stream
// fluxes are asked for, filled by setup_q3_exchange, freed with its owner.
struct q3_exchange;
struct project_options;
struct q3_exchange_free {
  void operator()(q3_exchange* q3) const;
};
using q3_exchange_ptr = std::unique_ptr<q3_exchange, q3_exchange_free>;
q3_exchange_ptr new_q3_data();
// Reads the segment map and the link-node table (each row checked: a bad row
// gives a message naming file and line, status 4000), opens the segment flux
// file and writes its header. 0, or -1 after status 97 (a table row on no
// segment of the map), 98 (flux file refused) or a refused file. Warnings 95
// (no segments on the map) and 96 (neither map nor table) are reported here.
int setup_q3_data(project_options* q3_settings, q3_exchange* q3, int** mask, int rows, int cols,
                  int cell_count, int toolbox_mode);
// With explicit channels every table row must name a node of the network;
// false after the refusal (message, status 4000).
bool q3_links_in_network(const q3_exchange* q3, int num_links, const int* nx);
// One step's flows into the segments: |face flow| (m3/s) of every face between
// a segment cell and a cell of no segment, plus |stream_flow| of the table's
// nodes with explicit channels.
void accumulate_q3_segment_flows(q3_exchange* q3, const double* ov_qx, const double* ov_qy,
                                 int cell_count, const int* rightcon, const int* belowcon,
                                 int chan_explic, double* const* stream_flow);
// One row of means since the last row (nothing when no step was summed); the
// first row's day is the time origin (1.000).
void write_q3_segment_row(q3_exchange* q3, double day);

// The XY point output writer held in the project options.
#include "output/xy_output.h"
