// What other parts of the program may call in the project-input code.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <unordered_map>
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
// True when an output opened after the file opening (a map, a dataset or the
// flood grid) would be written over the project file or an input of the run:
// the refusal is printed and the status made fatal, and nothing is opened.
bool output_over_input(const model_record* rec, const std::string& name);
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
// Every overland and groundwater point names an active cell 1..cells; false
// after the message naming the file and point (status 4000).
bool check_xy_point_cells(const xy_input& in, int cells);
// Groundwater cells of boundary type 8 become fixed-head cells whose heads are
// weighted (inverse distance squared) from the nearest five XY head points;
// false after a message when such cells exist and no point was read.
bool interp_gw_xy_boundary(xy_input& in, int* types, int cells, const double* x, const double* y);
// The overland depths of the XY points at time t (negative values give a dry
// cell); gained and lost are the volumes this adds and removes (scale = cell size).
void apply_ov_xy_boundary(const xy_input& in, double* depth, double& gained, double& lost,
                          double scale, double t);
// The heads of the groundwater XY points and interpolated cells at time t;
// the volumes count the storage factor of each cell.
void apply_gw_xy_boundary(const xy_input& in, double* head, const double* factor, double& gained,
                          double& lost, double scale, double t);
// Checks the stream points placed by LINKNODE lines against the network (link
// count, nodes per link, link type bits 2-4 for links that take points); the
// other points stay unplaced. False after a message for a point off the network.
bool index_st_xy_points(xy_input& in, int links, const int* nodes_per_link,
                        const int* link_type_flags);
// Availability of each kind of table in a mapping-table file (flags indexed by
// mapping_table_slot).
void check_mapping_tables(const std::string& path, int* avail, int quiet);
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

// --- building blocks of the mapping-table readers (of every subsystem):
// keyword recognition, the table search, count lines, header skipping, table
// rows read by fixed columns, and the id lookup that turns rows and an index
// grid into per-cell values.
// Kind codes of the mapping-table keywords.
enum mapping_table_kind {
  kind_none = 0,
  kind_roughness = 1,
  kind_interception = 2,
  kind_retention = 3,
  kind_ga_infiltration = 4,
  kind_ga_soil_moisture = 5,
  kind_richards_havercamp = 6,
  kind_richards_brooks = 7,
  kind_evapotranspiration = 8,
  kind_sediments = 9,
  kind_soil_erosion = 10,
  kind_contaminants = 11,
  kind_wetlands = 12,
  kind_material_index = 13,
  kind_overland_boundary = 14,
  kind_time_series_index = 15,
  kind_well_table = 16,
  kind_groundwater = 17,
  kind_gw_boundary = 18,
  kind_area_reduction = 19,
  kind_nsm_n = 20,
  kind_nsm_p = 21,
  kind_nsm_c = 22,
  kind_nsm_oth = 23,
  kind_dispersion = 24,
  kind_nsm_soil_c = 25,
  kind_nsm_soil_n = 26,
  kind_nsm_soil_p = 27,
  kind_nsm_gw_n = 28,
  kind_nsm_gw_p = 29,
  kind_nsm_gw_oth = 30,
  kind_nsm_soil_km = 31,
  kind_nsm_soil_koc = 32,
  kind_num_ids = 137,
  kind_index_map = 138,
  kind_num_contam = 139,
  kind_num_sed = 140,
  kind_multi_layer_soil = 201,
  kind_rating_curves = 202,
  kind_precip_conc = 50000,
  kind_partition = 60000,
};

constexpr int table_value_column = 87;  // 1-based column where the values of a row begin

// Keyword recognition of grid mapping-table files.
int table_kind(const std::string& line);
std::string table_keyword(int kind);
int table_values_per_row(int kind);

using table_kind_fn = int (*)(const std::string&);

// One index-map line of a mapping-table file.
struct index_map_entry {
  std::string name;  // rest of the line after the file token, quotes kept
  std::string file;  // the map's path, quotes removed
};

// The file layout that a search follows: header text and its compared length,
// the index-map kind and the keyword recogniser.
struct table_file_layout {
  const char* header;
  std::size_t header_length;
  int index_map_kind;
  table_kind_fn kind_of;
};
extern const table_file_layout grid_table_layout;

// Reads the header line and the index-map lines that follow it; false when the
// header line is missing. On return `line` holds the first other line (empty
// with at_end set when the file ended).
bool read_index_map_lines(file_handle& f, const table_file_layout& layout,
                          std::vector<index_map_entry>& maps, std::string& line, bool& at_end);
// Name of the index map that a keyword line names: the text after its first word.
std::string keyword_line_map_name(const std::string& line);
// Later index-map lines of the same name win.
const index_map_entry* find_index_map_entry(const std::vector<index_map_entry>& maps,
                                            const std::string& name);

// 1 when the table was found (and its index map named, where the kind names one).
int find_table(file_handle& f, int kind, std::string& map_path);
int find_table_in(file_handle& f, const table_file_layout& layout, int kind, bool map_lookup,
                  std::string& map_path);

// Count lines: n from a NUM_IDS, NUM_SED or NUM_CONTAM line, else 0.
int read_num_ids(file_handle& f);
int read_num_sed(file_handle& f);
int read_num_contam(file_handle& f);
int count_from_line(const std::string& line, int kind, table_kind_fn kind_of);
// Passes over keyword lines and discards the column-header line after them.
void skip_table_header(file_handle& f);
void skip_table_header_of(file_handle& f, table_kind_fn kind_of);

// The integer of columns 1-6 of a row; false when they hold none.
bool row_id(const std::string& line, int& id);
// A row that names a series: reads the line, its id (columns 1-6) and the
// first word after them into name (empty when the row names none); false
// when there is no line or no id.
bool read_named_row(file_handle& f, std::string& line, int& id, std::string& name);
// Reals from a 0-based column on, one per blank- or tab-separated word, into
// values[0..count-1]; false when a value does not parse (those read stay).
bool row_values(const std::string& line, std::size_t column, double* values, int count);
// One row: 1 parsed, 0 a value or the id did not parse, -1 no line or a line
// that ends before its values begin.
int read_table_row(file_handle& f, int& id, double* values, int count);

// The rows of one table.
struct table_rows {
  std::vector<int> id;
  std::vector<std::vector<double>> values;
  int largest_id = 0;
  std::unordered_map<int, std::size_t> row_of_id;  // last row of each id

  // Value column j of the row of id; 0 when no row has this id.
  double value(int id_value, int column) const;
};
// Reads n rows of count values. A row that ends before its values, or a file
// that ends early, prints a message naming the table and reports status 4000.
bool read_table_rows(file_handle& f, int n, int count, const std::string& table,
                     const std::string& path, table_rows& rows);

// Cells inside the mask whose index is 0 or below have no table row: message
// and status 4000. True when every cell has a positive index.
bool index_grid_positive(int** index_grid, int** mask, int rows, int cols,
                         const std::string& map_path);
// Cells inside the mask whose index no row of the table has: message naming
// the cell and status 4000 (the cell would otherwise take zeros).
bool index_ids_have_rows(int** index_grid, int** mask, int rows, int cols, const table_rows& table,
                         const std::string& table_name, const std::string& map_path);
// Number of cells inside the mask over the expected grid.
std::size_t cells_inside(int** mask, int rows, int cols);
// For the k-th cell inside the mask (row by row), dest[k] = value of its index.
void fill_cells_from_index(double* dest, const table_rows& rows, int column, int** index_grid,
                           int** mask, int expected_rows, int expected_cols);

// Prints "  <name>....Y" (dots up to 35 columns) unless quiet.
void print_check_line(const std::string& name, bool yes, int quiet);
// Console (unless quiet) and summary file.
void write_console_and_summary(const std::string& text, int quiet, file_handle* summary);

// Index grid [0..rows][0..cols], zero-filled, freed on scope exit.
struct index_grid_buffer {
  int** grid = nullptr;
  index_grid_buffer(int rows, int cols);
  ~index_grid_buffer();
  index_grid_buffer(const index_grid_buffer&) = delete;
  index_grid_buffer& operator=(const index_grid_buffer&) = delete;
};

// Index map reader: header, values of the cells inside the mask into the
// index grid, category listing and size checks (statuses 70-74).
int read_index_map(file_handle& f, const std::string& map_path, double& north, double& south,
                   double& east, double& west, int& rows, int& cols, int** mask,
                   int expected_rows, int expected_cols, int** index_grid, int largest_id,
                   int quiet, file_handle* summary);
// Opens the map (status 65 when it cannot be opened), reads it and closes it.
bool open_and_read_index_map(const std::string& map_path, double& north, double& south,
                             double& east, double& west, int& rows, int& cols, int** mask,
                             int expected_rows, int expected_cols, int** index_grid,
                             int largest_id, int quiet, file_handle* summary);

// Whether a file can be opened for reading (no message when it cannot).
bool file_readable(const std::string& path);
// Opens a mapping-table file for reading; status 64 reported when it cannot be.
bool open_table_file(file_handle& f, const std::string& path);
// Opens a mapping-table file at its table of one kind and reads the count
// line: the number of rows (the table's index map in map_path), or 0 with the
// file closed (a table missing or empty reported as 66 with its keyword).
int open_counted_table(file_handle& f, const std::string& path, int kind,
                       const std::string& keyword, std::string& map_path);
// A real from input truncated toward zero; false when it is not finite or
// lies outside the int range.
bool truncate_to_int(double v, int& out);
// Reports status code with a file name at once.
void report_with_file(int code, const std::string& file);
void report_with_item(int code, const std::string& item);
// Message on the console and status 4000 reported at once.
void refuse_input(const std::string& message);

// White-space separated words straight from a stream, over any number of
// lines (index maps and stream maps; no replacement pairs).
class IndexMapReader {
 public:
  explicit IndexMapReader(std::FILE* f);
  // A word of at most limit characters (0: no limit); empty at end of file.
  std::string word(std::size_t limit = 0);
  static bool to_double(const std::string& w, double& v);
  static bool to_int(const std::string& w, int& v);

 private:
  std::FILE* f_;
};
