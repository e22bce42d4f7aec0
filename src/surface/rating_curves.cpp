// The rating curves of the overland boundary cells of types 6 and 7 in the
// mapping-table file. Called by the overland-boundary set-up.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "surface/surface.h"
#include "surface/surface_fields.h"

// --- rating curves of overland boundary cells

int read_rating_curve_table(std::vector<rating_curve_record>& records, const std::string& path,
                            const int* boundary_type, const double* rating_ids, int num_cells) {
  records.assign(num_cells > 0 ? num_cells + 1 : 1, rating_curve_record{});
  bool wanted = false;
  for (int i = 1; i <= num_cells; ++i)
    if (boundary_type[i] == 6 || boundary_type[i] == 7) wanted = true;
  if (!wanted) return 1;

  file_handle f;
  if (!open_table_file(f, path)) return 0;
  struct curve_row {
    int id;
    std::string name;
  };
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
    if (!truncate_to_int(rating_ids[i], id)) continue;
    for (const curve_row& c : curves) {
      if (c.id != id) continue;
      elevation_series* es = find_elev_series(c.name);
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
