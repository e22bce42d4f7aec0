// Sediment tables of the mapping-table file: the sediment size classes and
// the soil erosion properties per cell and class. Called by the sediment
// set-up.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "transport/transport.h"

namespace {

constexpr std::size_t sediment_value_column = 41;  // 1-based column of a class row's values

// A negative detachment coefficient or parent-soil fraction has no physical
// meaning (a negative fraction erodes negative volumes): refused, naming the
// table row. Zero coefficients stay allowed (the erosion step then uses its
// default coefficients).
bool erosion_values_non_negative(const table_rows& table, int num_sed, const std::string& path) {
  for (std::size_t r = 0; r < table.values.size(); ++r) {
    const std::vector<double>& v = table.values[r];
    for (int j = 0; j < 5 + num_sed && j < static_cast<int>(v.size()); ++j) {
      if (!(v[j] < 0.0) || j == 2 || j == 3 || j == 4) continue;
      char msg[240];
      if (j < 2)
        std::snprintf(msg, sizeof msg,
                      " has a negative %s detachment coefficient %s (%g) for index %d\n",
                      j == 0 ? "rain-splash" : "flow", j == 0 ? "K" : "A", v[j], table.id[r]);
      else
        std::snprintf(msg, sizeof msg,
                      " has a negative parent-soil fraction of class %d (%g) for index %d\n",
                      j - 4, v[j], table.id[r]);
      refuse_input("Error: table SOIL_EROSION_PROPS of mapping table file " + path + msg);
      return false;
    }
  }
  return true;
}

}  // namespace

// --- sediment classes

void read_sediment_table(const std::string& path, std::vector<double>& first,
                         std::vector<double>& second, std::vector<double>& third, int& num_sed,
                         std::vector<std::string>& output_names) {
  num_sed = 0;
  file_handle f;
  if (!open_table_file(f, path)) return;
  std::string line;
  int m = 0;
  if (read_whole_line(f, line) &&
      line.compare(0, grid_table_layout.header_length, grid_table_layout.header) == 0) {
    while (read_whole_line(f, line)) {
      if (table_kind(line) == kind_sediments) {
        m = read_num_sed(f);
        break;
      }
    }
  }
  // Each class row reaches column 41, where its values begin: a count the
  // rest of the file cannot hold is refused before the class arrays are sized.
  if (m > 0 && static_cast<long long>(m) * static_cast<long long>(sediment_value_column) >
                   file_bytes_left(f)) {
    char msg[200];
    std::snprintf(msg, sizeof msg,
                  "Error: NUM_SED %d on line %d of mapping table file ", m, last_line_number(f));
    refuse_input(msg + path + " gives more sediment classes than the rest of the file can hold\n");
    file_close(f);
    return;
  }
  num_sed = m;
  if (m > 0) {
    first.assign(m + 1, 0.0);
    second.assign(m + 1, 0.0);
    third.assign(m + 1, 0.0);
    output_names.assign(m + 1, std::string());
    read_whole_line(f, line);  // the column header
    for (int k = 1; k <= m; ++k) {
      if (!read_whole_line(f, line) || line.size() < sediment_value_column) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "Error: row %d of the SEDIMENTS table in mapping table file ", k);
        refuse_input(msg + path + " is missing or ends before column 41, where its values begin\n");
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
  if (!read_table_rows(f, n, 5 + num_sed, "SOIL_EROSION_PROPS", path, table) ||
      !erosion_values_non_negative(table, num_sed, path) ||
      !open_and_read_index_map(map_path, north, south, east, west, rows, cols, mask,
                               expected_rows, expected_cols, index.grid, table.largest_id, quiet,
                               summary) ||
      !index_grid_positive(index.grid, mask, expected_rows, expected_cols, map_path) ||
      !index_ids_have_rows(index.grid, mask, expected_rows, expected_cols, table,
                           "SOIL_EROSION_PROPS", map_path)) {
    file_close(f);
    return 0;
  }
  for (int j = 0; j < 5; ++j)
    if (dest[j] != nullptr)
      fill_cells_from_index(dest[j], table, j, index.grid, mask, expected_rows, expected_cols);
  if (class_dest != nullptr) {
    int k = 0;
    for (int i = 1; i <= expected_rows; ++i)
      for (int j = 1; j <= expected_cols; ++j)
        if (mask[i][j] != 0) {
          ++k;
          for (int c = 1; c <= num_sed; ++c)
            class_dest[k][c] = table.value(index.grid[i][j], 4 + c);
        }
  }
  file_close(f);
  return 1;
}

