// What other parts of the program may call in the project-input code.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "base/base.h"

struct model_record;
struct file_handle;

// Replacement pairs: bracketed keys in any input line, rewritten as the
// current parameter values while replacement mode is on.
struct replace_pair {
  std::string key;      // brackets included, e.g. [ROUGH1]
  int key_length = 0;   // characters of the key, brackets included
  std::string format;   // checked printf-style format with one conversion
  int type = 0;         // 0 int (%d), 1 double (%f, %lf), 2 text (%s)
  double double_value = 0.0;
  int int_value = 0;
  std::string text_value;
  unsigned char used = 0;  // substituted since the values were last set
};
// Replacement state of the run in progress; input_reset_run_state clears it
// when a run starts and when its record is released.
extern std::vector<replace_pair> replace_list;
extern int replace_mode;    // set by a value file or by pairs handed to the run
extern int replace_row;     // 0-based row of the value file
extern int replace_row_handed;  // the row was handed to the run: REPLACE_LINE leaves it
extern int replace_count;   // substitutions since the last reset

bool replace_mode_active();
void apply_replace_pairs(std::string& line);
// Empties the list, then reads the list file; 0, or -1 after its message.
int read_replace_params(const std::string& path);
// Appends one pair from a key line; 0, or -1 for a refused line.
int parse_replace_line(const std::string& line);
// Reads a list file into a list of the caller's own (a driver of a family of
// runs builds the pairs it hands to each run); the run's list is not touched.
// 0, or -1 after its message.
int read_replace_list(const std::string& path, std::vector<replace_pair>& pairs);
// Reads row replace_row of the value file into the pairs and sets the mode.
int read_replace_values(const std::string& path);
// One token per pair in list order; clears the used flags and the count.
int set_replace_values(const std::string& line);
// The row of the value file that the next value-file reading of the run in
// progress takes (a driver hands a run its row through run_handover).
void set_replace_row(int row);
void print_replace_values(file_handle& summary, int quiet);
void free_replace_params();

// Time series: named (Julian time, value) series in one list of the run.
struct time_series {
  std::vector<double> times;   // Julian days (relative series: days from the start until shifted)
  std::vector<double> values;
  int relative = 0;
  time_series* next = nullptr;  // next series in reading order
  std::string name;
  // Interval found by the last lookup; only where a search starts, so the
  // boundary update may look a series up from several threads at once.
  std::atomic<int> cursor{0};
  int count() const { return static_cast<int>(times.size()); }
};
// Reads every series block of a time-series file; the number read, or -1.
int read_time_series_file(const std::string& path);
// Reads the next block: 1, 0 when no further header, -1 for a refused block.
int read_time_series(file_handle& h);
// n series side by side, named "<base>_0000".."<base>_<n-1>"; the first of them.
time_series* read_time_series_block(file_handle& h, int n, const std::string& base);
time_series* find_time_series(const std::string& name);
// Linear in time, held constant beyond both ends.
double time_series_value(time_series* ts, double t);
void add_time_series_index(const std::string& name, int index);
double time_series_index_value(int index, double t);
// Whether this run has read its time-series index table yet.
bool time_series_index_read();
void mark_time_series_index_read();
void free_time_series();

// Elevation series: named (x, y) tables, x ascending (rating and rule curves).
struct elevation_series {
  std::vector<double> x;
  std::vector<double> y;
  elevation_series* next = nullptr;
  std::string name;
  int count() const { return static_cast<int>(x.size()); }
};
int read_elev_series_file(const std::string& path);
int read_elev_series(file_handle& h);
elevation_series* find_elev_series(const std::string& name);
double elev_series_value(elevation_series* es, double x);
double elev_series_step_value(elevation_series* es, double x);
void free_elev_series();

struct file_handle;

// Project loading and set-up steps called by the run driver, in its order.
void load_project(const std::string& project_path, model_record* rec);
void check_project_options(model_record* rec);
int open_project_files(model_record* rec);
void print_startup_info(model_record* rec, const std::string& project_path);
void setup_time_steps(model_record* rec);
void setup_input_data(model_record* rec);

// The project file into the three card blocks (quiet: no unknown-card warnings).
struct run_parameters;
struct rainfall_options;
struct project_options;
void read_project_file(run_parameters& run, rainfall_options& rain, const std::string& path,
                       project_options& options, int quiet);
// Sets the project folder from the first PROJECT_FOLDER card of a project file,
// or else from the file's own path (calibration set-up, before any run).
void find_project_folder(const std::string& project_path);
// XY boundary inputs, read while the project file is read.
struct xy_point;
struct xy_input;
struct time_series;
// Overland or groundwater points (cell numbers) or interpolation source points
// (coordinate form, coordinates = 1) with their block of series.
void read_xy_points(const std::string& kind, const std::string& header, const std::string& path,
                    std::vector<xy_point>& points, int& count, time_series*& first_series,
                    int coordinates);
void read_xy_stream_hydrographs(const std::string& path, xy_input& in);
void read_xy_stream_series(const std::string& path, xy_input& in);
// Availability of each kind of table in a mapping-table file (flags indexed by
// mapping_table_slot) and in a stream mapping-table file.
void check_mapping_tables(const std::string& path, int* avail, int quiet);
void check_stream_mapping_tables(const std::string& path, int* stream_avail, int quiet);
// The index map of the Richards table of a type (1 Brooks, 2 Havercamp); 1 found, 0 not.
int find_richards_index_map(const std::string& path, int richards_type, std::string& map_path);

// Mapping tables (grid): a table and its index map into per-cell arrays
// (element k = k-th cell inside the mask). Destination j takes value column j;
// a null destination skips its column. Nutrient tables may open with a
// PRECIP_CONC line: with precip_count > 0 its values go to precip_dest[1..count].
// 1 read; 0 after the status was reported. The summary file may be null.
using table_destinations = std::array<double*, 7>;
int read_mapping_table(int quiet, const std::string& path, int kind,
                       const table_destinations& dest, double& north, double& south,
                       double& east, double& west, int& rows, int& cols, int** mask,
                       int expected_rows, int expected_cols, file_handle* summary,
                       int precip_count, double* precip_dest);
void read_precip_conc(file_handle& f, int count, double* destination);
// The TIME_SERIES_INDEX table into the time-series index; 1 or 0.
int read_time_series_index(const std::string& path);

// Stream mapping tables: per-node values, element link x (max_nodes + 1) + node.
using stream_destinations = std::array<double*, 4>;
int read_stream_mapping_table(const stream_destinations& dest, const std::string& path, int kind,
                              int num_links, int max_nodes, const int* nodes_per_link);
// A stream map: type 0 integer ids into id_matrix[node][link], type 2 reals
// into flat. 0 read, -1 cannot open, -2 wrong first line, -3 link count
// differs, -4 a value cannot be read.
int read_stream_map(double* flat, const std::string& map_path, int num_links, int max_nodes,
                    const int* nodes_per_link, int** id_matrix, int type);

// Sediment classes: three reals and an output name per class, elements 1..m.
void read_sediment_table(const std::string& path, std::vector<double>& first,
                         std::vector<double>& second, std::vector<double>& third, int& num_sed,
                         std::vector<std::string>& output_names);
// Soil-erosion properties: five per-cell destinations, then one value per
// sediment class into class_dest[cell][class 1..m]. A NUM_SED differing from m
// leaves status 91 pending and gives 0.
int read_soil_erosion_table(const std::array<double*, 5>& dest, int quiet, int zenf,
                            const std::string& path, double& north, double& south, double& east,
                            double& west, int& rows, int& cols, int** mask, int expected_rows,
                            int expected_cols, int num_sed, double** class_dest,
                            file_handle* summary);

// One row of the WELL_TABLE: the run's list, newest row first, that
// the groundwater set-up turns into its active wells.
struct well_table_entry {
  int id = 0;
  int kind = 0;         // 0: value is a rate; otherwise int_value names a series
  double value = 0.0;
  int int_value = 0;
};
extern std::vector<well_table_entry> well_table;
void free_well_table();
int read_well_table(const std::string& path, double& north, double& south, double& east,
                    double& west, int& rows, int& cols, int** mask, int expected_rows,
                    int expected_cols, file_handle* summary, int quiet);

// Wetlands: records of eight doubles per wetland number (allocated here) and
// each cell's wetland number in wetland_mask[1..n] (0 outside every wetland).
int read_wetland_table(const std::string& path, int& num_wetlands,
                       owning_array<double>& wetland_records, int* wetland_mask, double& north,
                       double& south, double& east, double& west, int& rows, int& cols, int** mask,
                       int expected_rows, int expected_cols, file_handle* summary, int quiet);

// Contaminants: per constituent (rows appended to each given destination,
// [constituent][cell 0..n]), its precipitation concentration and partition
// coefficient (appended), description, output name and index-map name.
using contaminant_table = std::vector<std::vector<double>>;
int read_contaminant_table(const std::string& path, const std::array<contaminant_table*, 8>& dest,
                           std::vector<double>& precip_conc, std::vector<double>& partition,
                           double& north, double& south, double& east, double& west, int& rows,
                           int& cols, int** mask, int expected_rows, int expected_cols,
                           int num_cells, int& num_contam, std::vector<std::string>& descriptions,
                           std::vector<std::string>& output_names, file_handle* summary,
                           int quiet);

// Soil tables: the soil-type index map into soiltype[1..n], then the soils.
// Richards: the result of the Richards soil-parameter reader, or -1 (status
// 132 pending). Multi-layer: the soil count, or -1 (status 136 pending).
int read_richards_soil_table(const std::string& path, int richards_type, double& north,
                             double& south, double& east, double& west, int& rows, int& cols,
                             int** mask, int expected_rows, int expected_cols, int quiet,
                             int* soiltype, model_record* rec);
struct soil_type_entry;
template <class T, int N>
struct fixed_table;
using soil_type_table = fixed_table<soil_type_entry, 10000>;
int read_multi_layer_soil_table(const std::string& path, int* soiltype, soil_type_table& soils,
                                double& north, double& south, double& east, double& west,
                                int& rows, int& cols, int** mask, int expected_rows,
                                int expected_cols, int quiet);
int read_multi_layer_values(soil_type_table& soils, file_handle& f);

// Rating curves of overland boundary cells of types 6 and 7 (elements 1..n).
struct rating_curve_record {
  elevation_series* series = nullptr;
};
int read_rating_curve_table(std::vector<rating_curve_record>& records, const std::string& path,
                            const int* boundary_type, const double* rating_ids, int num_cells);
// Bounded copy into a fixed name field; false (nothing copied) when it does not fit.
bool copy_record_name(char* dest, std::size_t size, const std::string& text);
template <std::size_t N>
bool copy_record_name(char (&dest)[N], const std::string& text) {
  return copy_record_name(dest, N, text);
}

// ASCII grids in the six-line header form (north, south, east, west, rows,
// cols), row 1 northmost. Map types of read_grid_map:
//   1 real map into real_first, 3 real map into real_second (cells inside the
//   mask, numbered row by row), 2 integer grid into mask[row][col] (every
//   cell), 4 index map into int_dest (cells inside the mask, categories listed).
// The file stays open. Failure: message, status 4000, report_status.
void read_grid_map(file_handle& f, const std::string& map_name, int type, double& north,
                   double& south, double& east, double& west, int& rows, int& cols, int** mask,
                   double* real_first, double* real_second, int* int_dest, int expected_rows,
                   int expected_cols, int quiet);
// Watershed mask: numbers the active cells, writes "maskmap"; elevations and
// the outlet cell; the per-cell arrays of the chosen processes.
void read_watershed_mask(model_record* rec);
void read_elevation_map(model_record* rec);
void alloc_cell_arrays(model_record* rec);
// Writes the numbered mask in the six-line grid form; false when it cannot be opened.
bool write_mask_map(model_record* rec, const std::string& path);
// Hotstart maps of snow water and overland depth, and of soil moisture.
void read_swe_ov_hotstart(model_record* rec);
void read_soil_moisture_hotstart(model_record* rec);
// Adds the simulation start (Julian days) to every time of every relative series.
void shift_relative_time_series(double start);
// Reports into the summary file which replacement keys were used.
void print_replace_usage(file_handle& summary, int quiet);
// Empties the time-series, elevation-series, well and replacement-pair lists.
void input_release_lists();
// The input state in which a run starts: every list empty, replacement off,
// value row 0. A driver of a family of runs hands the run its values here:
// with pairs (keys, formats and values; a calibration trial) the run starts in
// replacement mode with them; a value_row of 0 or more is the row of the value
// file the run takes whatever its REPLACE_LINE card says (batch run i, row i).
void input_reset_run_state(const std::vector<replace_pair>* pairs = nullptr, int value_row = -1);
