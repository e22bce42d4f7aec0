// Building blocks of the mapping-table readers shared inside the input code:
// keyword recognition, the table search, count lines, header skipping, table
// rows read by fixed columns, and the id lookup that turns rows and an index
// grid into per-cell values.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

struct file_handle;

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

// Keyword recognition of grid and stream mapping-table files.
int table_kind(const std::string& line);
std::string table_keyword(int kind);
int table_values_per_row(int kind);
int stream_table_kind(const std::string& line);
std::string stream_table_keyword(int kind);
int stream_table_values_per_row(int kind);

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
extern const table_file_layout stream_table_layout;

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

// Stream mapping-table file: the section search and its count line.
int find_stream_table(file_handle& f, int kind, std::string& map_path);
int read_stream_num_ids(file_handle& f);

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
