// The groundwater wells of the mapping-table file: the WELL_TABLE rows, kept
// in a process-wide list that the groundwater set-up turns into its active
// wells.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "subsurface/subsurface.h"

// Loads one table in stages: rows and index map are read into locals first, and the shared list is
// replaced only once both succeed. A failure up to that point returns 0 with the earlier list
// intact, while a row refused later leaves the list empty. A return of 1 means the active wells
// were built too.
std::vector<well_table_entry> well_table;

// Swapping with an empty temporary releases the storage as well, which clear() would not.
void free_well_table() { std::vector<well_table_entry>().swap(well_table); }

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
  free_well_table();
  for (std::size_t r = 0; r < table.id.size(); ++r) {
    well_table_entry e;
    e.id = table.id[r];
    int kind = 0;
    int int_value = 0;
    const double v1 = table.values[r][0];
    const double v2 = table.values[r][1];
    // The second value must convert only for a nonzero kind, where it is a series number; a row
    // with values 0 and -0.5 keeps -0.5 as its value.
    if (!truncate_to_int(v1, kind) || (kind != 0 && !truncate_to_int(v2, int_value))) {
      char msg[160];
      std::snprintf(msg, sizeof msg, "Error: well %d of the WELL_TABLE in mapping table file ",
                    e.id);
      refuse_input(msg + path + " has a kind or series number that is not a whole number\n");
      free_well_table();
      return 0;
    }
    e.kind = kind;
    if (kind == 0)
      e.value = v2;
    else
      e.int_value = int_value;
    // Rows with ids 1, 2, 3 end up as 3, 2, 1.
    well_table.insert(well_table.begin(), e);  // newest row first
  }
  // Comes after the loop, when well_table holds every row.
  build_active_wells(index.grid, mask, expected_rows, expected_cols);
  return 1;
}

