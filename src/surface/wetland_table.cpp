// The wetland table of the mapping-table file: the properties of each wetland
// and each cell's wetland number. Called by the wetland set-up.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "surface/surface.h"

namespace {

constexpr int max_wetland_index = 300;

// Eight doubles per wetland number, the layout the wetland process reads.
constexpr int wetland_values = 8;

// The first value of a wetland row that no wetland can have: a negative
// depth or conductivity, or a Manning n of 0 or less. A negative layer depth
// or conductivity turns the flow through the layer uphill and drains cells
// below empty; a Manning n of 0 gives the flow above the layer no bound.
// Returns false and fills `what` when a value is refused. (The bottom drop
// is not examined: a negative drop raises the wetland bed, and that is
// still a bed.)
bool wetland_row_usable(const std::vector<double>& v, std::string& what, double& value) {
  static const char* const names[] = {"initial depth",        "layer depth",
                                      "layer conductivity",   "transition depth",
                                      "surface conductivity", "Manning n"};
  for (int j = 0; j < 6; ++j) {
    const bool bad = j == 5 ? !(v[j] > 0.0) : v[j] < 0.0;
    if (bad) {
      what = names[j];
      value = v[j];
      return false;
    }
  }
  return true;
}

}  // namespace

// --- wetlands

int read_wetland_table(const std::string& path, int& num_wetlands,
                       owning_array<double>& wetland_records, int* wetland_mask, double& north,
                       double& south, double& east, double& west, int& rows, int& cols, int** mask,
                       int expected_rows, int expected_cols, file_handle* summary, int quiet) {
  file_handle f;
  std::string map_path;
  const int n = open_counted_table(f, path, kind_wetlands, "WETLAND_PROPERTIES", map_path);
  if (n <= 0) return 0;
  skip_table_header(f);
  table_rows table;
  index_grid_buffer index(expected_rows, expected_cols);
  const bool ok = read_table_rows(f, n, 7, "WETLAND_PROPERTIES", path, table) &&
                  open_and_read_index_map(map_path, north, south, east, west, rows, cols, mask,
                                          expected_rows, expected_cols, index.grid,
                                          table.largest_id, quiet, summary);
  file_close(f);
  if (!ok) return 0;
  for (std::size_t r = 0; r < table.id.size(); ++r) {
    std::string what;
    double value = 0.0;
    if (!wetland_row_usable(table.values[r], what, value)) {
      char detail[160];
      std::snprintf(detail, sizeof detail, " has %s %s of %g; it must be %s.\n",
                    what == "initial depth" ? "an" : "a", what.c_str(), value,
                    what == "Manning n" ? "above 0" : "0 or more");
      refuse_input("Error: wetland id " + std::to_string(table.id[r]) +
                   " of the WETLAND_PROPERTIES table in " + path + detail);
      return 0;
    }
  }

  // Wetland numbers 1, 2, 3 ... in the order a row-by-row walk first meets the indices.
  std::unordered_map<int, int> number;
  int largest = 0;
  for (int i = 1; i <= expected_rows; ++i)
    for (int j = 1; j <= expected_cols; ++j) {
      const int v = index.grid[i][j];
      if (v > largest) largest = v;
      if (v > 0 && number.find(v) == number.end()) {
        const int next = static_cast<int>(number.size()) + 1;
        number[v] = next;
      }
    }
  const int distinct = static_cast<int>(number.size());
  if (distinct != n) {
    status.code = 67;
    status.value1 = distinct;
    status.value2 = n;
    report_status(status);
    return 0;
  }
  if (largest > max_wetland_index) {
    status.code = 68;
    report_status(status);
    return 0;
  }

  wetland_records.alloc((largest + 1) * wetland_values - 1, "wetland_records");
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
    double* rec = wetland_records + it->second * wetland_values;
    rec[0] = v[0] / 1000.0;   // initial depth, mm to m
    rec[1] = v[1] / 1000.0;   // layer depth, mm to m
    rec[2] = v[2] / 86400.0;  // layer conductivity, per day to per second
    rec[3] = v[3] / 1000.0;   // transition depth, mm to m
    rec[4] = v[4] / 86400.0;  // surface conductivity, per day to per second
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
        wetland_mask[++k] = v > 0 && it != number.end() ? it->second : 0;
      }
  num_wetlands = n;
  return 1;
}

