// Mapping tables with layouts of their own: sediment size classes, soil
// erosion properties per class, groundwater wells, wetland properties and
// the rating curves of overland boundary cells. Called by the sediment,
// groundwater, wetland and overland-boundary set-up steps.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/input.h"
#include "base/base.h"
#include "subsurface/subsurface.h"

namespace {

constexpr std::size_t sediment_value_column = 41;  // 1-based column of a class row's values
constexpr int max_wetland_index = 300;

// Eight doubles per wetland number, the layout the wetland process reads.
constexpr int wetland_values = 8;

}  // namespace

std::vector<well_table_entry> well_table;

// Swapping with an empty temporary gives the memory back as well; clear() would keep the capacity.
void free_well_table() { std::vector<well_table_entry>().swap(well_table); }

// Cuts the fraction off toward zero. The bounds lie one beyond the int limits because the fraction
// goes first: 2147483647.9 still gives 2147483647, while 2147483648.0 is refused. On refusal `out`
// keeps its old value.
bool truncate_to_int(double v, int& out) {
  if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return false;
  out = static_cast<int>(v);
  return true;
}

// --- sediment classes

void read_sediment_table(const std::string& path, std::vector<double>& first,
                         std::vector<double>& second, std::vector<double>& third, int& num_sed,
                         std::vector<std::string>& output_names) {
  // Zeroed before the file is opened, so every early return leaves the caller with no classes.
  num_sed = 0;
  file_handle f;
  if (!open_table_file(f, path)) return;
  std::string line;
  int m = 0;
  // The tables are searched only when the first line carries the mapping table header; otherwise m
  // stays 0 and the output vectors are left as they were.
  if (read_whole_line(f, line) &&
      line.compare(0, grid_table_layout.header_length, grid_table_layout.header) == 0) {
    while (read_whole_line(f, line)) {
      if (table_kind(line) == kind_sediments) {
        // The count is read from the lines right after the table's name, and the search ends
        // there, so a second table of this kind would be ignored.
        m = read_num_sed(f);
        break;
      }
    }
  }
  num_sed = m;
  if (m > 0) {
    // One element more than there are classes: they are numbered from 1 and element 0 stays zero.
    first.assign(m + 1, 0.0);
    second.assign(m + 1, 0.0);
    third.assign(m + 1, 0.0);
    output_names.assign(m + 1, std::string());
    read_whole_line(f, line);  // the column header
    for (int k = 1; k <= m; ++k) {
      // A row must reach column 41, which also keeps the substr below inside the line: it starts
      // at offset 40 and then has at least one character.
      if (!read_whole_line(f, line) || line.size() < sediment_value_column) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "Error: row %d of the SEDIMENTS table in mapping table file ", k);
        refuse_input(msg + path + " is missing or ends before column 41, where its values begin\n");
        // The vectors may be partly filled by now, so the count is what tells the caller that no
        // class can be used.
        num_sed = 0;
        file_close(f);
        return;
      }
      std::string rest = line.substr(sediment_value_column - 1);
      double* dest[3] = {&first[k], &second[k], &third[k]};
      for (double* d : dest) {
        double v = 0.0;
        next_double(rest, v);
        *d = std::isfinite(v) ? v : 0.0;
      }
      // The three reads above cut their numbers off `rest`, so the name must be taken after them.
      next_token(output_names[k], rest, std::string::npos);
    }
  }
  file_close(f);
}

// --- soil erosion properties

int read_soil_erosion_table(const std::array<double*, 5>& dest, int quiet, int zenf,
                            const std::string& path, double& north, double& south, double& east,
                            double& west, int& rows, int& cols, int** mask, int expected_rows,
                            int expected_cols, int num_sed, double** class_dest,
                            file_handle* summary) {
  (void)zenf;  // the erosion values are the same for every output format
  if (!time_series_index_read()) read_time_series_index(path);
  file_handle f;
  std::string map_path;
  const int n = open_counted_table(f, path, kind_soil_erosion, "SOIL_EROSION_PROPS", map_path);
  if (n <= 0) return 0;
  const int classes = read_num_sed(f);
  // The counts must agree because num_sed sets both the width of a table row and the number of
  // class columns copied below.
  if (classes != num_sed) {
    // Left pending: the run driver reports it after the input set-up.
    status.code = 91;
    status.value1 = num_sed;
    status.value2 = classes;
    file_close(f);
    return 0;
  }
  skip_table_header(f);
  table_rows table;
  index_grid_buffer index(expected_rows, expected_cols);
  // The order matters: the rows are read first because the map reader is given their largest id,
  // and the grid must be filled before it is checked and used for look-ups. With three classes a
  // row holds 5 + 3 = 8 values.
  if (!read_table_rows(f, n, 5 + num_sed, "SOIL_EROSION_PROPS", path, table) ||
      !open_and_read_index_map(map_path, north, south, east, west, rows, cols, mask,
                               expected_rows, expected_cols, index.grid, table.largest_id, quiet,
                               summary) ||
      !index_grid_positive(index.grid, mask, expected_rows, expected_cols, map_path)) {
    file_close(f);
    return 0;
  }
  for (int j = 0; j < 5; ++j)
    if (dest[j] != nullptr)
      fill_cells_from_index(dest[j], table, j, index.grid, mask, expected_rows, expected_cols);
  // k numbers the active cells from 1 in row order, and class_dest must have a row for each of
  // them.
  if (class_dest != nullptr) {
    int k = 0;
    for (int i = 1; i <= expected_rows; ++i)
      for (int j = 1; j <= expected_cols; ++j)
        if (mask[i][j] != 0) {
          ++k;
          // Columns count from 0 and the first five hold the common properties, so class 1 is in
          // column 5 and, with three classes, class 3 in column 7.
          for (int c = 1; c <= num_sed; ++c)
            class_dest[k][c] = table.value(index.grid[i][j], 4 + c);
        }
  }
  file_close(f);
  return 1;
}

// --- wells

int read_well_table(const std::string& path, double& north, double& south, double& east,
                    double& west, int& rows, int& cols, int** mask, int expected_rows,
                    int expected_cols, file_handle* summary, int quiet) {
  if (!time_series_index_read()) read_time_series_index(path);
  file_handle f;
  std::string map_path;
  const int n = open_counted_table(f, path, kind_well_table, "WELL_TABLE", map_path);
  if (n <= 0) return 0;
  skip_table_header(f);
  table_rows table;
  index_grid_buffer index(expected_rows, expected_cols);
  if (!read_table_rows(f, n, 3, "WELL_TABLE", path, table) ||
      !open_and_read_index_map(map_path, north, south, east, west, rows, cols, mask,
                               expected_rows, expected_cols, index.grid, table.largest_id, quiet,
                               summary)) {
    file_close(f);
    return 0;
  }
  file_close(f);
  // The old wells are dropped only after the table and the map have both been read, so a failure
  // before this point keeps the earlier list.
  free_well_table();
  for (std::size_t r = 0; r < table.id.size(); ++r) {
    well_table_entry e;
    e.id = table.id[r];
    int kind = 0;
    int int_value = 0;
    const double v1 = table.values[r][0];
    const double v2 = table.values[r][1];
    // The second value must fit an int only for a kind other than 0, where it is stored as
    // int_value. For kind 0 it stays a double, so -12.5 keeps its fraction.
    if (!truncate_to_int(v1, kind) || (kind != 0 && !truncate_to_int(v2, int_value))) {
      char msg[160];
      std::snprintf(msg, sizeof msg, "Error: well %d of the WELL_TABLE in mapping table file ",
                    e.id);
      refuse_input(msg + path + " has a kind or series number that is not a whole number\n");
      // Empties the list again so that no half-read table stays behind.
      free_well_table();
      return 0;
    }
    e.kind = kind;
    if (kind == 0)
      e.value = v2;
    else
      e.int_value = int_value;
    well_table.insert(well_table.begin(), e);  // newest row first
  }
  // Called last, when well_table holds every row.
  build_active_wells(index.grid, mask, expected_rows, expected_cols);
  return 1;
}

// --- wetlands

int read_wetland_table(const std::string& path, int& num_wetlands, double*& wetland_records,
                       int* wetland_mask, double& north, double& south, double& east,
                       double& west, int& rows, int& cols, int** mask, int expected_rows,
                       int expected_cols, file_handle* summary, int quiet) {
  file_handle f;
  std::string map_path;
  const int n = open_counted_table(f, path, kind_wetlands, "WETLAND_PROPERTIES", map_path);
  if (n <= 0) return 0;
  skip_table_header(f);
  table_rows table;
  index_grid_buffer index(expected_rows, expected_cols);
  // The outcome is kept so that the file is closed once, whether or not both reads succeed.
  const bool ok = read_table_rows(f, n, 7, "WETLAND_PROPERTIES", path, table) &&
                  open_and_read_index_map(map_path, north, south, east, west, rows, cols, mask,
                                          expected_rows, expected_cols, index.grid,
                                          table.largest_id, quiet, summary);
  file_close(f);
  if (!ok) return 0;

  // Wetland numbers 1, 2, 3 ... in the order a row-by-row walk first meets the indices.
  std::unordered_map<int, int> number;
  int largest = 0;
  for (int i = 1; i <= expected_rows; ++i)
    for (int j = 1; j <= expected_cols; ++j) {
      const int v = index.grid[i][j];
      if (v > largest) largest = v;
      // Only positive indices are numbered, and the mask is not consulted, so inactive cells count
      // too. A map reading 5 5 2 and then 2 9 gives 5 number 1, 2 number 2 and 9 number 3.
      if (v > 0 && number.find(v) == number.end()) {
        // The size is taken before number[v] inserts the new key, so the first index gets 1.
        const int next = static_cast<int>(number.size()) + 1;
        number[v] = next;
      }
    }
  const int distinct = static_cast<int>(number.size());
  // The map must hold as many different indices as the table has rows. Equal counts do not prove
  // equal ids, which is why each id is looked up again below.
  if (distinct != n) {
    status.code = 67;
    status.value1 = distinct;
    status.value2 = n;
    report_status(status);
    return 0;
  }
  // Tested before the allocation, whose size grows with the largest index and not with the number
  // of wetlands.
  if (largest > max_wetland_index) {
    status.code = 68;
    report_status(status);
    return 0;
  }

  double1d_free(wetland_records);
  // The size covers records 0 to `largest`; record 0 is not filled. Different positive indices
  // can't outnumber the largest one, so each wetland number fits: indices 2, 5 and 9 give a last
  // element of 79, while records 1 to 3 end at 31.
  double1d_alloc(wetland_records, (largest + 1) * wetland_values - 1, "wetland_records");
  if (wetland_records == nullptr) return 0;
  for (std::size_t r = 0; r < table.id.size(); ++r) {
    auto it = number.find(table.id[r]);
    if (it == number.end()) {
      char msg[160];
      std::snprintf(msg, sizeof msg,
                    "Error: wetland id %d of the WETLAND_PROPERTIES table has no cells in the "
                    "index map ",
                    table.id[r]);
      refuse_input(msg + map_path + "\n");
      return 0;
    }
    const std::vector<double>& v = table.values[r];
    // Records are placed by wetland number, not by table id or row: wetland 2 starts at element
    // 16.
    double* rec = wetland_records + it->second * wetland_values;
    rec[0] = v[0] / 1000.0;   // initial depth, mm to m
    rec[1] = v[1] / 1000.0;   // layer depth, mm to m
    rec[2] = v[2] / 86400.0;  // layer conductivity, per day to per second
    rec[3] = v[3] / 1000.0;   // transition depth, mm to m
    rec[4] = v[4] / 86400.0;  // surface conductivity, per day to per second
    // No table column feeds this element, so from here on the source column is one behind: seven
    // table values fill eight elements.
    rec[5] = 0.0;
    rec[6] = v[5];            // Manning n
    rec[7] = v[6] / 1000.0;   // bottom drop, mm to m
  }
  int k = 0;
  for (int i = 1; i <= expected_rows; ++i)
    for (int j = 1; j <= expected_cols; ++j)
      if (mask[i][j] != 0) {
        const int v = index.grid[i][j];
        auto it = number.find(v);
        // Written for active cells only, from element 1 on; 0 marks a cell without a wetland.
        wetland_mask[++k] = v > 0 && it != number.end() ? it->second : 0;
      }
  num_wetlands = n;
  return 1;
}

// --- rating curves of overland boundary cells

int read_rating_curve_table(std::vector<rating_curve_record>& records, const std::string& path,
                            const int* boundary_type, const double* rating_ids, int num_cells) {
  // Starts every cell with a default record, which stays in place wherever no curve is matched
  // below. Element 0 is spare, as the cells count from 1.
  records.assign(num_cells > 0 ? num_cells + 1 : 1, rating_curve_record{});
  bool wanted = false;
  for (int i = 1; i <= num_cells; ++i)
    if (boundary_type[i] == 6 || boundary_type[i] == 7) wanted = true;
  // Without a cell of type 6 or 7 the mapping table file is not even opened, and this counts as
  // success.
  if (!wanted) return 1;

  file_handle f;
  if (!open_table_file(f, path)) return 0;
  struct curve_row {
    int id;
    std::string name;
  };
  // Stays empty when the file has no such table; the function then still returns 1 and the records
  // keep their defaults.
  std::vector<curve_row> curves;
  std::string unused;
  // The table names no index map: the cells' ids come from the boundary table.
  if (find_table_in(f, grid_table_layout, kind_rating_curves, false, unused)) {
    const int n = read_num_ids(f);
    skip_table_header(f);
    for (int r = 1; r <= n; ++r) {
      std::string line;
      curve_row c{0, std::string()};
      if (!read_named_row(f, line, c.id, c.name)) {
        file_close(f);
        return 0;
      }
      curves.push_back(c);
    }
  }
  file_close(f);

  for (int i = 1; i <= num_cells; ++i) {
    if (boundary_type[i] != 6 && boundary_type[i] != 7) continue;
    int id = 0;
    // An id that is not finite or does not fit an int leaves its cell without a curve and raises
    // no error.
    if (!truncate_to_int(rating_ids[i], id)) continue;
    // The search goes on after a match, so when an id is listed twice the later row whose series
    // is found wins.
    for (const curve_row& c : curves) {
      if (c.id != id) continue;
      elevation_series* es = find_elev_series(c.name);
      // A name without a series does not stop the walk or change the return value of 1; only the
      // status tells of it.
      if (es == nullptr) {
        status.code = 86;  // reported by the run driver's check
        status.fatal = 1;
      } else {
        records[i].series = es;
      }
    }
  }
  return 1;
}
