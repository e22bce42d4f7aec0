// Set-up of the overland lakes: the lake map, the starting water surface of
// each lake from the overland lake file, and each lake's cell count and
// initial volume above the ground of its cells. Called by the input set-up
// sequence after the interception maps.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "input/input.h"
#include "base/base.h"
#include "run/model_record.h"
#include "surface/surface.h"
#include "surface/surface_inputs.h"

namespace {

constexpr int overland_lake_file_kind = 1;
constexpr long long min_lake_card_bytes = 5;  // "LAKE" and a line end

void stop_with_status() {
  status.code = 4000;
  report_status(status);
}

void refuse_file(const std::string& text) {
  fail_input(4000, "%s", text.c_str());
  stop_with_status();
}

}  // namespace

void read_lake_file(oland_lake_record* records, file_handle& f, int kind, int expected_count) {
  if (kind != overland_lake_file_kind || records == nullptr || f.stream == nullptr) return;
  std::string line;
  if (read_line(f, line) && !header_word_passes(line, "torva_overland_lake_file")) {
    refuse_file("The overland lake input data file doesn't start with\n"
                " TORVA_OVERLAND_LAKE_FILE card.\n"
                "The file format is invalid.  Program terminated.\n");
    return;
  }
  std::vector<char> given(static_cast<std::size_t>(expected_count > 0 ? expected_count : 0) + 1, 0);
  int count = 0;
  char text[200];
  while (read_whole_line(f, line)) {
    if (!is_lake_card(line)) continue;
    ++count;
    int id = 0;
    double elevation = 0.0;
    double volume = 0.0;
    next_int(line, id);
    next_double(line, elevation);
    next_double(line, volume);
    // The id indexes the lake records: only the lakes of the map are accepted.
    if (id < 1 || id > expected_count) {
      std::snprintf(text, sizeof text,
                    "LAKE card %d of the overland lake input data file names lake %d, but the\n"
                    "overland lake map holds lakes 1 to %d.\nProgram terminated.\n",
                    count, id, expected_count);
      refuse_file(text);
      return;
    }
    oland_lake_record& lake = records[id];
    lake.wse = elevation;
    lake.wse_init = elevation;
    lake.volume = volume;
    given[static_cast<std::size_t>(id)] = 1;
    std::printf("%d   Elev: %.2lf   Volume: %.2lf\n", count, elevation, volume);
  }
  if (count == 0) {
    refuse_file("Premature end-of-file in the overland lake input data file.\n"
                "No LAKE cards encountered before end of file.\n"
                "Program terminated.\n");
    return;
  }
  if (count != expected_count) {
    std::snprintf(text, sizeof text,
                  "Incorrect number of LAKE cards in the overland lake input data file.\n"
                  "Expected %d LAKE cards, read %d\nProgram terminated.\n",
                  expected_count, count);
    refuse_file(text);
    return;
  }
  // As many cards as lakes, but one lake given twice leaves another without a level.
  for (int id = 1; id <= expected_count; ++id) {
    if (given[static_cast<std::size_t>(id)]) continue;
    std::snprintf(text, sizeof text,
                  "Lake %d of the overland lake map has no LAKE card in the overland lake input\n"
                  "data file (another lake is given twice).\nProgram terminated.\n",
                  id);
    refuse_file(text);
    return;
  }
}

void read_overland_lakes(model_record* rec) {
  if (rec->overland_lake_map_flag != 1) return;
  const int n = rec->num_active_cells;
  if (!rec->olake_map_file.is_open() || !rec->olake_data_file.is_open()) {
    fail_input(4000,
               "Overland lakes need both the OVERLAND_LAKE_MAP and the OVERLAND_LAKE_FILE "
               "files, open for reading: %s, %s\n",
               rec->olake_map_file_name, rec->olake_data_file_name);
    report_status(status);
    return;
  }
  if (rec->oland_lake_mask == nullptr) rec->oland_lake_mask.alloc(n, "oland_lake_mask");
  if (rec->oland_lake_new == nullptr) rec->oland_lake_new.alloc(n, "oland_lake_new");
  if (rec->oland_lake_mask == nullptr || rec->oland_lake_new == nullptr) {
    stop_with_status();  // the allocator has named the array
    return;
  }

  // The lake map, one lake number per active cell.
  const std::string map_name = rec->olake_map_file.name;
  announce_setup(rec, "reading overland lake map from file: " + map_name + "\n");
  read_grid_map(rec->olake_map_file, map_name, 4, rec->grid_north, rec->grid_south,
                rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask, nullptr,
                nullptr, rec->oland_lake_mask, rec->rows, rec->cols, rec->toolbox_mode);
  file_close(rec->olake_map_file);
  if (status.fatal) return;

  // The number of lakes is the largest lake number; lake numbers index the
  // lake records, so none may be negative.
  int largest = 0;
  for (int j = 1; j <= n; ++j) {
    const int lake = rec->oland_lake_mask[j];
    if (lake < 0) {
      fail_input(4000,
                 "The overland lake map %s gives grid cell %d the lake number %d.  Lake\n"
                 "numbers are 0 (no lake) or 1 and up.  Program terminated.\n",
                 map_name.c_str(), j, lake);
      report_status(status);
      return;
    }
    if (lake > largest) largest = lake;
  }
  // Lakes 1 to the largest number each need a LAKE card (five characters or
  // more) in the lake file: a number the file cannot hold is refused before
  // the lake records are made.
  if (static_cast<long long>(largest) * min_lake_card_bytes >
      file_bytes_left(rec->olake_data_file)) {
    int cell = 1;
    while (cell < n && rec->oland_lake_mask[cell] != largest) ++cell;
    const int row = cell <= rec->cell_row.size() ? rec->cell_row[cell] : 0;
    const int col = cell <= rec->cell_col.size() ? rec->cell_col[cell] : 0;
    fail_input(4000,
               "The overland lake map %s gives the cell of row %d, column %d (line %d) the lake\n"
               "number %d, but the overland lake file %s is too short to hold LAKE cards\n"
               "for lakes 1 to %d.  Program terminated.\n",
               map_name.c_str(), row, col, row + 6, largest, rec->olake_data_file.name.c_str(),
               largest);
    stop_with_status();
    return;
  }
  rec->num_olakes = largest;
  for (int j = 0; j <= n; ++j) rec->oland_lake_new[j] = rec->oland_lake_mask[j];

  // One zero-filled record per lake, then the lake file.
  if (!rec->olake_records.alloc(largest, "olake_records")) {
    fail_input(4000, "Error allocating memory for the %d overland lake records\n", largest);
    stop_with_status();
    return;
  }
  read_lake_file(rec->olake_records, rec->olake_data_file, overland_lake_file_kind, largest);
  file_close(rec->olake_data_file);
  if (status.fatal) return;

  // Cell counts and the water of each lake above the ground of its cells.
  const double cell_area = rec->gridsize * rec->gridsize;
  for (int lake = 1; lake <= largest; ++lake) {
    rec->olake_records[lake].num_cells = 0;
    rec->olake_records[lake].volume = 0.0;
  }
  for (int j = 1; j <= n; ++j) {
    const int lake = rec->oland_lake_mask[j];
    if (lake <= 0) continue;
    oland_lake_record& r = rec->olake_records[lake];
    r.num_cells += 1;
    // Written so that a level that is not a number is refused as well.
    if (!(r.wse >= rec->cell_elevation[j])) {
      fail_input(4000,
                 "There is a lake cell in lake %d that is above the initial lake water surface\n"
                 "elevation in that lake, which is specified as %f.  This situation is not\n"
                 "physically realistic.  Check your lake map.  Program terminated.\n",
                 lake, r.wse);
      report_status(status);
      return;
    }
    r.volume += cell_area * (r.wse - rec->cell_elevation[j]);
  }

  // A boundary cell acts on its own depth, which a lake cell does not have:
  // the lake holds its water. A level or inflow set there would be booked
  // as gained but held by neither, and the balances would not close.
  for (int j = 1; j <= n; ++j) {
    if (!is_overland_boundary_cell(rec, j) || rec->oland_lake_mask[j] <= 0) continue;
    const int row = j <= rec->cell_row.size() ? rec->cell_row[j] : 0;
    const int col = j <= rec->cell_col.size() ? rec->cell_col[j] : 0;
    fail_input(4000,
               "Grid cell %d (row %d, column %d) lies in overland lake %d of the map %s and is\n"
               "an overland boundary cell of type %d.  A lake holds the water of its cells, so\n"
               "no boundary can act there.  Move the boundary off the lake.  Program "
               "terminated.\n",
               j, row, col, rec->oland_lake_mask[j], map_name.c_str(), rec->boundary_type[j]);
    report_status(status);
    return;
  }
}

bool is_overland_boundary_cell(const model_record* rec, int j) {
  if (!rec->ov_boundary || rec->boundary_type == nullptr) return false;
  const int type = rec->boundary_type[j];
  return (type >= 1 && type <= 7) || type == 9 || type == 99;
}
