// Mapping-table file of the grid parameters: keyword recognition, the table
// search, count lines, rows read by fixed columns, the generic reader that
// turns a table and its index map into per-cell parameter arrays, the
// time-series index and precipitation-concentration lines, and the
// availability check printed when the project is loaded.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/input.h"
#include "input/record_files.h"
#include "base/base.h"

namespace {

// Pairs a keyword with the kind number it selects. table_kind walks the pairs from keyword to
// kind, and table_keyword walks them back for messages.
struct keyword_entry {
  const char* keyword;
  int kind;
};

// Tried in this order; each keyword is compared over its own length.
const keyword_entry grid_keywords[] = {
    {"ROUGHNESS", kind_roughness},
    {"INTERCEPTION", kind_interception},
    {"RETENTION", kind_retention},
    {"GREEN_AMPT_INFILTRATION", kind_ga_infiltration},
    {"GREEN_AMPT_INITIAL_SOIL_MOISTURE", kind_ga_soil_moisture},
    {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", kind_richards_havercamp},  // stored files spell it so
    {"RICHARDS_EQN_INFILTRATION_BROOKS", kind_richards_brooks},
    {"EVAPOTRANSPIRATION", kind_evapotranspiration},
    {"SEDIMENTS", kind_sediments},
    {"SOIL_EROSION_PROPS", kind_soil_erosion},
    {"MATERIAL_INDEX", kind_material_index},
    {"NUM_IDS", kind_num_ids},
    {"NUM_CONTAM", kind_num_contam},
    {"NUM_SED", kind_num_sed},
    {"MULTI_LAYER_SOIL", kind_multi_layer_soil},
    {"RATINGCURVES", kind_rating_curves},
    {"INDEX_MAP", kind_index_map},
    {"CONTAMINANT_TRANSPORT", kind_contaminants},
    {"WETLAND_PROPERTIES", kind_wetlands},
    {"OVERLAND_BOUNDARY", kind_overland_boundary},
    {"GROUNDWATER_BOUNDARY", kind_gw_boundary},
    {"TIME_SERIES_INDEX", kind_time_series_index},
    {"WELL_TABLE", kind_well_table},
    {"GROUNDWATER", kind_groundwater},
    {"AREA_REDUCTION", kind_area_reduction},
    {"NSM_N", kind_nsm_n},
    {"NSM_P", kind_nsm_p},
    {"NSM_C", kind_nsm_c},
    {"NSM_OTH", kind_nsm_oth},
    {"DISPERSION", kind_dispersion},
    {"PRECIP_CONC", kind_precip_conc},
    {"PARTITION", kind_partition},
    {"NSM_SOIL_C", kind_nsm_soil_c},
    {"NSM_SOIL_N", kind_nsm_soil_n},
    {"NSM_SOIL_P", kind_nsm_soil_p},
    {"NSM_GW_N", kind_nsm_gw_n},
    {"NSM_GW_P", kind_nsm_gw_p},
    {"NSM_GW_OTH", kind_nsm_gw_oth},
    {"NSM_SOIL_KM", kind_nsm_soil_km},
    {"NSM_SOIL_KOC", kind_nsm_soil_koc},
};

// Values per row of kinds 1..32.
const int grid_values_per_row[33] = {0, 1, 2, 1, 7, 1, 9, 11, 4, 0, 5, 8, 7, 0, 2, 1, 3,
                                     2, 1, 1, 4, 3, 2, 3, 1, 2, 5, 6, 4, 4, 2, 6, 6};

// A line shorter than the prefix never matches, because compare then sees fewer characters than
// length. Text after the prefix is ignored, so "NUM_IDS 12" matches NUM_IDS.
bool starts_with(const std::string& line, const char* prefix, std::size_t length) {
  return line.compare(0, length, prefix, length) == 0 && line.size() >= length;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Returns an empty string when s holds nothing but blanks: b then runs up to e, and the second
// loop stops at once. Only spaces and tabs are removed, and inner blanks stay.
std::string trim_blanks(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The entries of the availability check, in print order.
struct check_entry {
  int slot;
  const char* display;
  int kind;
};
const check_entry check_entries[] = {
    {avail_roughness, "Roughness", kind_roughness},
    {avail_interception, "Interception", kind_interception},
    {avail_retention, "Retention", kind_retention},
    {avail_ga_infiltration, "G&A Infiltration", kind_ga_infiltration},
    {avail_ga_soil_moisture, "G&A Soil Moisture", kind_ga_soil_moisture},
    {avail_multi_layer_soil, "Multi layer G&A Infiltration", kind_multi_layer_soil},
    {avail_richards_havercamp, "Richards Havercamp", kind_richards_havercamp},
    {avail_richards_brooks, "Richards Brooks", kind_richards_brooks},
    {avail_evapotranspiration, "Evapotranspiration", kind_evapotranspiration},
    {avail_sediments, "Sediments", kind_sediments},
    {avail_sediment_erosion, "Sediment Erosion Properties", kind_soil_erosion},
    {avail_contaminants, "Contaminants", kind_contaminants},
    {avail_wetlands, "Wetlands", kind_wetlands},
    {avail_overland_boundary, "Overland Boundary", kind_overland_boundary},
    {avail_gw_wells, "Groundwater Wells", kind_well_table},
    {avail_groundwater, "Groundwater", kind_groundwater},
    {avail_gw_boundary, "Groundwater Boundary", kind_gw_boundary},
    {avail_area_reduction, "Area Reduction", kind_area_reduction},
    {avail_nsm_nitrogen, "NSM Nitrogen", kind_nsm_n},
    {avail_nsm_phosphorus, "NSM Phosphorus", kind_nsm_p},
    {avail_nsm_other, "NSM Other", kind_nsm_oth},
    {avail_nsm_carbon, "NSM Carbon", kind_nsm_c},
    {avail_nsm_dispersion, "NSM Dispersion", kind_dispersion},
    {avail_nsm_soil_carbon, "NSM Soil Carbon", kind_nsm_soil_c},
    {avail_nsm_soil_nitrogen, "NSM Soil Nitrogen", kind_nsm_soil_n},
    {avail_nsm_soil_phosphorus, "NSM Soil Phosphorus", kind_nsm_soil_p},
    {avail_nsm_gw_nitrogen, "NSM Groundwater Nitrogen", kind_nsm_gw_n},
    {avail_nsm_gw_phosphorus, "NSM Groundwater Phosphorus", kind_nsm_gw_p},
    {avail_nsm_gw_other, "NSM Groundwater Other", kind_nsm_gw_oth},
    {avail_nsm_soil_km, "NSM Soil Km", kind_nsm_soil_km},
    {avail_nsm_soil_koc, "NSM Soil Koc", kind_nsm_soil_koc},
};
// Stops the build when a flag is added without a check entry or the reverse, since
// check_mapping_tables fills only the slots named here.
static_assert(sizeof check_entries / sizeof check_entries[0] == mapping_table_kinds,
              "one check entry per availability flag");

// The flag of one availability entry.
int table_available(const std::string& path, const check_entry& entry) {
  file_handle f;
  std::string p = path;
  if (!file_open("r", f, p)) return 0;
  std::string map_path;
  const int found = find_table(f, entry.kind, map_path);
  int flag = 0;
  // These two kinds are judged by the count line after their keyword line, not by a map file.
  // "NUM_SED 3" gives 1 and "NUM_SED 0" gives 0; if another line follows, the search result
  // stands.
  if (entry.kind == kind_sediments || entry.kind == kind_contaminants) {
    std::string line;
    const int count_kind = entry.kind == kind_sediments ? kind_num_sed : kind_num_contam;
    // Sediments go on even when the search returned 0, because find_table also returns 0 when the
    // keyword line is there but its index map name is not. The stream then stands just after that
    // line and the count can still be read.
    if (found || entry.kind == kind_sediments) {
      if (read_whole_line(f, line) && table_kind(line) == count_kind)
        flag = count_from_line(line, count_kind, table_kind) > 0 ? 1 : 0;
      else
        flag = found;
    }
  } else if (found) {
    // For the other kinds finding the table is not enough: the index map file that its keyword
    // line leads to must be readable too.
    flag = file_readable(map_path) ? 1 : 0;
  }
  file_close(f);
  return flag;
}

}  // namespace

// The 22 is the length of the header text, compared as a prefix of the file's first line. The last
// two members tell the shared search functions how to recognise lines, so another file format can
// reuse them with its own layout.
const table_file_layout grid_table_layout = {"TORVA_INDEX_MAP_TABLES", 22, kind_index_map,
                                             table_kind};

// The first entry that matches wins, so a keyword that begins another must stand after it:
// GROUNDWATER_BOUNDARY comes before GROUNDWATER, which would otherwise claim its lines. A line
// that matches nothing, such as a column header or an empty line, gives kind_none.
int table_kind(const std::string& line) {
  for (const keyword_entry& k : grid_keywords) {
    const std::size_t length = std::char_traits<char>::length(k.keyword);
    if (starts_with(line, k.keyword, length)) return k.kind;
  }
  return kind_none;
}

std::string table_keyword(int kind) {
  for (const keyword_entry& k : grid_keywords)
    if (k.kind == kind) return k.keyword;
  return std::string();
}

// A result of 0 makes the row reader ask for the id alone and leaves the generic reader with no
// column to fill.
int table_values_per_row(int kind) {
  if (kind >= 1 && kind <= 32) return grid_values_per_row[kind];
  return 0;
}

// --- shared building blocks

bool file_readable(const std::string& path) {
  std::string name = path;
  strip_quotes(name);
  if (name.empty()) return false;
  std::string resolved;
  return find_file_path(resolved, name, output_folder, "r", false);
}

bool open_table_file(file_handle& f, const std::string& path) {
  std::string p = path;
  if (file_open("r", f, p)) return true;
  report_with_file(64, path);
  return false;
}

// Returns the row count with f open just after the NUM_IDS line, and the caller must then close
// it. On 0 the error is already reported and f needs no closing. A missing table, an unresolved
// map name and a count of zero all lead to the same report 66.
int open_counted_table(file_handle& f, const std::string& path, int kind,
                       const std::string& keyword, std::string& map_path) {
  if (!open_table_file(f, path)) return 0;
  int n = 0;
  if (find_table(f, kind, map_path)) n = read_num_ids(f);
  if (n <= 0) {
    report_with_item(66, keyword);
    file_close(f);
    return 0;
  }
  return n;
}

// Sets the code and the file name in the shared status before reporting, so the report carries
// both.
void report_with_file(int code, const std::string& file) {
  status.code = code;
  status_set_file(file);
  report_status(status);
}

void report_with_item(int code, const std::string& item) {
  status.code = code;
  status_set_item(item);
  report_status(status);
}

// The text goes through "%s" because it can contain paths and input rows, where a percent sign
// would otherwise be read as a format.
void refuse_input(const std::string& message) {
  fail_input(4000, "%s", message.c_str());
  report_status(status);
}

void print_check_line(const std::string& name, bool yes, int quiet) {
  if (quiet) return;
  std::string text = "  " + name;
  // Dots fill the name up to 35 characters so that the answers line up: "Roughness" has 9 and gets
  // 26 dots. A longer name gets none and pushes its answer to the right.
  if (name.size() < 35) text.append(35 - name.size(), '.');
  text += yes ? "Y\n" : "N\n";
  std::fputs(text.c_str(), stdout);
}

// The quiet flag silences the console only; the summary still receives the text. A null or closed
// summary is skipped.
void write_console_and_summary(const std::string& text, int quiet, file_handle* summary) {
  if (!quiet) std::fputs(text.c_str(), stdout);
  if (summary != nullptr && summary->is_open()) std::fputs(text.c_str(), summary->stream);
}

index_grid_buffer::index_grid_buffer(int rows, int cols) {
  // Sizes below 1 are raised to 1, so the allocation is never asked for an empty grid. The
  // destructor frees it, which lets the generic reader return early without a release of its own.
  int2d_alloc(grid, "Index File Data", rows < 1 ? 1 : rows, cols < 1 ? 1 : cols);
}
index_grid_buffer::~index_grid_buffer() { int2d_free(grid); }

// Reads one line beyond the INDEX_MAP block and hands it back in line; the caller must examine it
// before reading on, or the first table's keyword is lost. A file that ends inside or right after
// the block still returns true, with at_end set. False means a closed handle or a wrong header.
bool read_index_map_lines(file_handle& f, const table_file_layout& layout,
                          std::vector<index_map_entry>& maps, std::string& line, bool& at_end) {
  maps.clear();
  at_end = false;
  line.clear();
  if (!f.is_open()) return false;
  std::string first;
  if (!read_whole_line(f, first) || !starts_with(first, layout.header, layout.header_length))
    return false;
  for (;;) {
    if (!read_whole_line(f, line)) {
      line.clear();
      at_end = true;
      return true;
    }
    if (layout.kind_of(line) != layout.index_map_kind) return true;
    std::string rest = line.substr(second_word(line));
    // The first token after the keyword is the file, and whatever remains, trimmed, is the name. A
    // name may therefore contain blanks inside, as keyword_line_map_name allows too.
    index_map_entry e;
    next_token(e.file, rest, std::string::npos);
    e.name = trim_blanks(rest);
    maps.push_back(e);
  }
}

std::string keyword_line_map_name(const std::string& line) {
  return trim_blanks(line.substr(second_word(line)));
}

const index_map_entry* find_index_map_entry(const std::vector<index_map_entry>& maps,
                                            const std::string& name) {
  // Searches from the back, so when two INDEX_MAP lines share a name the later one wins. The
  // pointer refers into maps and is valid only while that vector is unchanged.
  for (auto it = maps.rbegin(); it != maps.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

int find_table_in(file_handle& f, const table_file_layout& layout, int kind, bool map_lookup,
                  std::string& map_path) {
  map_path.clear();
  std::vector<index_map_entry> maps;
  std::string line;
  bool at_end = false;
  if (!read_index_map_lines(f, layout, maps, line, at_end)) return 0;
  // Starts with the line left over from the index map block, then reads on until the kind matches.
  // On a match the stream stands directly after the keyword line, where callers expect the count
  // line.
  while (!at_end && layout.kind_of(line) != kind) {
    if (!read_whole_line(f, line)) at_end = true;
  }
  if (at_end) return 0;
  // Tables that name no map succeed here with map_path left empty. For the others a name absent
  // from the INDEX_MAP block makes the whole search fail.
  if (!map_lookup) return 1;
  const index_map_entry* e = find_index_map_entry(maps, keyword_line_map_name(line));
  if (e == nullptr) return 0;
  map_path = e->file;
  return 1;
}

int find_table(file_handle& f, int kind, std::string& map_path) {
  // The keyword lines of these two kinds are not looked up among the index maps, so for them
  // success depends on the keyword alone.
  const bool names_map = kind != kind_time_series_index && kind != kind_contaminants;
  return find_table_in(f, grid_table_layout, kind, names_map, map_path);
}

// Gives 0 for a wrong keyword, a missing number and a negative one alike, so callers need only
// test for a positive count. "NUM_IDS 12" gives 12 and "NUM_IDS -3" gives 0.
int count_from_line(const std::string& line, int kind, table_kind_fn kind_of) {
  if (kind_of(line) != kind) return 0;
  std::string rest = line.substr(second_word(line));
  int n = 0;
  if (!next_int(rest, n)) return 0;
  return n > 0 ? n : 0;
}

// Consumes one line even when it is not a NUM_IDS line, so it must be called while the stream
// stands right after the table's keyword line.
int read_num_ids(file_handle& f) {
  std::string line;
  if (!read_whole_line(f, line)) return 0;
  return count_from_line(line, kind_num_ids, table_kind);
}
int read_num_sed(file_handle& f) {
  std::string line;
  if (!read_whole_line(f, line)) return 0;
  return count_from_line(line, kind_num_sed, table_kind);
}
int read_num_contam(file_handle& f) {
  std::string line;
  if (!read_whole_line(f, line)) return 0;
  return count_from_line(line, kind_num_contam, table_kind);
}

// Passes over any further keyword lines and stops after the first line of no known kind, leaving
// the stream at the first row. An empty line counts as that header as well.
void skip_table_header_of(file_handle& f, table_kind_fn kind_of) {
  std::string line;
  while (read_whole_line(f, line)) {
    if (kind_of(line) == kind_none) return;  // the column header, discarded
  }
}
void skip_table_header(file_handle& f) { skip_table_header_of(f, table_kind); }

// Looks at the first 6 characters only, so "12345678" gives 123456 and the number cannot overflow
// an int. A sign is accepted, and characters after the digits are ignored. Without a digit it
// returns false and leaves id unchanged.
bool row_id(const std::string& line, int& id) {
  const std::string field = line.substr(0, 6);
  std::size_t p = 0;
  while (p < field.size() && (is_blank(field[p]) || field[p] == '\n')) ++p;
  std::size_t q = p;
  if (q < field.size() && (field[q] == '+' || field[q] == '-')) ++q;
  const std::size_t digits = q;
  while (q < field.size() && field[q] >= '0' && field[q] <= '9') ++q;
  if (q == digits) return false;
  id = std::atoi(field.substr(p, q - p).c_str());
  return true;
}

// True means only that the id was read; name may still be empty, which the caller must test. The
// line is handed back so that an error message can quote it.
bool read_named_row(file_handle& f, std::string& line, int& id, std::string& name) {
  name.clear();
  if (!read_whole_line(f, line) || !row_id(line, id)) return false;
  std::string rest = line.size() > 6 ? line.substr(6) : std::string();
  next_token(name, rest, std::string::npos);
  return true;
}

// The column is counted from 0 here, while table_value_column counts from 1, hence the minus 1 at
// the calls. Words beyond count are ignored. On failure the values before the bad word have
// already been stored.
bool row_values(const std::string& line, std::size_t column, double* values, int count) {
  std::size_t p = column;
  for (int j = 0; j < count; ++j) {
    while (p < line.size() && is_blank(line[p])) ++p;
    if (p >= line.size()) return false;
    std::size_t e = p;
    while (e < line.size() && !is_blank(line[e])) ++e;
    const std::string word = line.substr(p, e - p);
    char* stop = nullptr;
    errno = 0;
    const double v = std::strtod(word.c_str(), &stop);
    // The whole word must be a finite number: "1.5x" leaves text at stop, "nan" parses but is not
    // finite, and "1e999" overflows to infinity. All three are refused.
    if (stop == word.c_str() || *stop != '\0' || !std::isfinite(v)) return false;
    values[j] = v;
    p = e;
  }
  return true;
}

// Returns 1 for a complete row, 0 when the id or a value is not a number, and -1 at the end of the
// file or when the line is too short to reach the value column. Unlike read_table_rows it reports
// nothing.
int read_table_row(file_handle& f, int& id, double* values, int count) {
  std::string line;
  if (!read_whole_line(f, line)) return -1;
  if (count > 0 && line.size() < static_cast<std::size_t>(table_value_column)) return -1;
  if (!row_id(line, id)) return 0;
  return row_values(line, table_value_column - 1, values, count) ? 1 : 0;
}

// An unknown id or a column outside the row gives 0.0, which looks like a real value. This is why
// the generic reader runs index_ids_have_rows before it fills any cells.
double table_rows::value(int id_value, int column) const {
  auto it = row_of_id.find(id_value);
  if (it == row_of_id.end()) return 0.0;
  const std::vector<double>& row = values[it->second];
  return column >= 0 && column < static_cast<int>(row.size()) ? row[column] : 0.0;
}

// Reads exactly n rows and stops at the first bad one with a message. Paths and input lines are
// appended as strings, and only numbers go through the fixed msg buffer, so a long path is not
// cut.
bool read_table_rows(file_handle& f, int n, int count, const std::string& table,
                     const std::string& path, table_rows& rows) {
  rows = table_rows{};
  char msg[160];
  for (int r = 1; r <= n; ++r) {
    std::vector<double> v(count > 0 ? count : 0, 0.0);
    int id = 0;
    std::string line;
    if (!read_whole_line(f, line)) {
      // Here r is the row that could not be read, so r - 1 were complete: a fourth read that fails
      // with n = 5 reports 3 of 5... rows read before it.
      std::snprintf(msg, sizeof msg, " ends after %d of its %d rows (NUM_IDS)\n", r - 1, n);
      refuse_input("Error: table " + table + " of mapping table file " + path + msg);
      return false;
    }
    if (count > 0 && line.size() < static_cast<std::size_t>(table_value_column)) {
      std::snprintf(msg, sizeof msg, " ends before column %d, where its values begin:\n",
                    table_value_column);
      refuse_input("Error: a row of table " + table + " in mapping table file " + path + msg +
                   line + "\n");
      return false;
    }
    // A row must give its id and every value as a number: a letter or a
    // missing value would otherwise reach the cells as a silent zero.
    if (!row_id(line, id)) {
      refuse_input("Error: a row of table " + table + " in mapping table file " + path +
                   " has no id in columns 1-6:\n" + line + "\n");
      return false;
    }
    if (!row_values(line, table_value_column - 1, v.data(), count)) {
      std::snprintf(msg, sizeof msg,
                    " does not give its %d value%s as numbers from column %d on:\n", count,
                    count == 1 ? "" : "s", table_value_column);
      refuse_input("Error: row " + std::to_string(id) + " of table " + table +
                   " in mapping table file " + path + msg + line + "\n");
      return false;
    }
    rows.id.push_back(id);
    rows.values.push_back(v);
    if (id > rows.largest_id) rows.largest_id = id;
    // A repeated id points to its last row, though the earlier rows stay in values. Rows with an
    // id of 0 or less are kept but cannot be found by id, in line with the rule that cells inside
    // the watershed need 1 or more.
    if (id > 0) rows.row_of_id[id] = rows.values.size() - 1;
  }
  return true;
}

// Grid and mask are both counted from 1. Cells with mask 0 are not looked at, so they may hold any
// index.
bool index_grid_positive(int** index_grid, int** mask, int rows, int cols,
                         const std::string& map_path) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      if (mask[i][j] != 0 && index_grid[i][j] <= 0) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      " has index %d at row %d, column %d inside the watershed; every cell "
                      "inside needs an id of 1 or more\n",
                      index_grid[i][j], i, j);
        refuse_input("Error: index map " + map_path + msg);
        return false;
      }
  return true;
}

// Ids may have gaps, so staying within the largest id is not enough: with rows 1, 2 and 5, a cell
// holding 4 is refused here.
bool index_ids_have_rows(int** index_grid, int** mask, int rows, int cols, const table_rows& table,
                         const std::string& table_name, const std::string& map_path) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      if (mask[i][j] != 0 && table.row_of_id.count(index_grid[i][j]) == 0) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      " has id %d at row %d, column %d, which no row of table ", index_grid[i][j],
                      i, j);
        refuse_input("Error: index map " + map_path + msg + table_name + " gives\n");
        return false;
      }
  return true;
}

std::size_t cells_inside(int** mask, int rows, int cols) {
  std::size_t n = 0;
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      if (mask[i][j] != 0) ++n;
  return n;
}

// Packs the cells inside the mask row by row into dest from element 1. If row 1 of the mask is 0,
// 1, 1, then cell (1,2) goes to dest[1] and cell (1,3) to dest[2]. The array must hold
// cells_inside + 1 elements, as element 0 is left alone.
void fill_cells_from_index(double* dest, const table_rows& rows, int column, int** index_grid,
                           int** mask, int expected_rows, int expected_cols) {
  int k = 0;
  for (int i = 1; i <= expected_rows; ++i)
    for (int j = 1; j <= expected_cols; ++j)
      if (mask[i][j] != 0) dest[++k] = rows.value(index_grid[i][j], column);
}

bool open_and_read_index_map(const std::string& map_path, double& north, double& south,
                             double& east, double& west, int& rows, int& cols, int** mask,
                             int expected_rows, int expected_cols, int** index_grid,
                             int largest_id, int quiet, file_handle* summary) {
  file_handle map;
  std::string mp = map_path;
  if (!file_open("r", map, mp)) {
    report_with_file(65, map_path);
    return false;
  }
  const int ok = read_index_map(map, map_path, north, south, east, west, rows, cols, mask,
                                expected_rows, expected_cols, index_grid, largest_id, quiet,
                                summary);
  file_close(map);
  // A fatal status counts as failure even if the map reader returned success, so callers do not go
  // on with a grid read under a fatal error.
  return ok != 0 && status.fatal == 0;
}

// --- the generic reader

int read_mapping_table(int quiet, const std::string& path, int kind,
                       const table_destinations& dest, double& north, double& south,
                       double& east, double& west, int& rows, int& cols, int** mask,
                       int expected_rows, int expected_cols, file_handle* summary,
                       int precip_count, double* precip_dest) {
  // The time-series index is loaded before the first table. Its result is not tested here, so a
  // failure there does not by itself end this read.
  if (!time_series_index_read()) read_time_series_index(path);

  file_handle f;
  std::string map_path;
  const int n = open_counted_table(f, path, kind, table_keyword(kind), map_path);
  if (n <= 0) return 0;
  // Either branch leaves the stream at the first row. The first also picks up a concentration line
  // if one precedes the column header.
  if (precip_count > 0 && precip_dest != nullptr)
    read_precip_conc(f, precip_count, precip_dest);
  else
    skip_table_header(f);

  const int per_row = table_values_per_row(kind);
  table_rows table;
  if (!read_table_rows(f, n, per_row, table_keyword(kind), path, table)) {
    file_close(f);
    return 0;
  }
  index_grid_buffer index(expected_rows, expected_cols);
  // The order matters: the map must be read before its ids can be checked, and both checks must
  // pass before a destination is written. A refused table therefore leaves the parameter arrays
  // untouched.
  if (!open_and_read_index_map(map_path, north, south, east, west, rows, cols, mask,
                               expected_rows, expected_cols, index.grid, table.largest_id,
                               quiet, summary) ||
      !index_grid_positive(index.grid, mask, expected_rows, expected_cols, map_path) ||
      !index_ids_have_rows(index.grid, mask, expected_rows, expected_cols, table,
                           table_keyword(kind), map_path)) {
    file_close(f);
    return 0;
  }
  // Column j of the table goes to dest[j]. A null entry skips that column, and columns beyond the
  // size of dest are dropped.
  for (int j = 0; j < per_row && j < static_cast<int>(dest.size()); ++j)
    if (dest[j] != nullptr)
      fill_cells_from_index(dest[j], table, j, index.grid, mask, expected_rows, expected_cols);
  file_close(f);
  return 1;
}

// Fills destination[1] to destination[count], so it needs count + 1 elements. Missing or
// non-finite values become 0. When no PRECIP_CONC line is present the destination is unchanged.
void read_precip_conc(file_handle& f, int count, double* destination) {
  std::string line;
  if (!read_whole_line(f, line)) return;
  if (table_kind(line) != kind_precip_conc) return;  // that line was the column header
  std::string rest = line.substr(second_word(line));
  for (int k = 1; k <= count; ++k) {
    double v = 0.0;
    if (!next_double(rest, v)) v = 0.0;
    destination[k] = std::isfinite(v) ? v : 0.0;
  }
  read_whole_line(f, line);  // the column header
}

int read_time_series_index(const std::string& path) {
  // Marked before the file is opened, so a failed attempt also counts as read and the generic
  // reader does not repeat it for each table.
  mark_time_series_index_read();
  file_handle f;
  if (!open_table_file(f, path)) return 0;
  std::string unused;
  int n = 0;
  // The table is optional: when it is absent or has no rows, n stays 0 and the function still
  // returns 1. A bad row returns 0, but the rows before it have already been added.
  if (find_table(f, kind_time_series_index, unused)) n = read_num_ids(f);
  if (n > 0) {
    skip_table_header(f);
    for (int r = 1; r <= n; ++r) {
      std::string line;
      std::string name;
      int id = 0;
      if (!read_named_row(f, line, id, name)) {
        file_close(f);
        return 0;
      }
      if (name.empty()) {
        refuse_input("Error: a row of table TIME_SERIES_INDEX in mapping table file " + path +
                     " names no time series:\n" + line + "\n");
        file_close(f);
        return 0;
      }
      add_time_series_index(name, id);
    }
  }
  file_close(f);
  return 1;
}

void check_mapping_tables(const std::string& path, int* avail, int quiet) {
  {
    file_handle f;
    // This first opening reports an unreadable file once, instead of once per entry. On that
    // return avail is not written, so the caller must have set it beforehand.
    if (!open_table_file(f, path)) return;
    file_close(f);
  }
  if (!quiet) std::fputs("\nChecking 2D grid mapping tables...\n", stdout);
  for (const check_entry& e : check_entries) {
    avail[e.slot] = table_available(path, e);
    print_check_line(e.display, avail[e.slot] != 0, quiet);
  }
}

// Type 1 selects the Brooks table and type 2 the Havercamp table; other types return 0 without
// opening the file. A missing file also gives 0, with no report.
int find_richards_index_map(const std::string& path, int richards_type, std::string& map_path) {
  map_path.clear();
  int kind = 0;
  if (richards_type == 1) kind = kind_richards_brooks;
  if (richards_type == 2) kind = kind_richards_havercamp;
  if (kind == 0) return 0;
  file_handle f;
  std::string p = path;
  if (!file_open("r", f, p)) return 0;
  const int found = find_table(f, kind, map_path);
  file_close(f);
  return found;
}

bool truncate_to_int(double v, int& out) {
  // The limits lie one beyond the int range because the cast drops the fraction: 2147483647.9
  // becomes 2147483647 and -2147483648.5 becomes -2147483648, both valid. Testing before the cast
  // is needed since converting a value out of range is undefined. On false, out is unchanged.
  if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return false;
  out = static_cast<int>(v);
  return true;
}
