// The channel link map: the channel link that each active cell of the grid
// holds (0 for none), which spreads the conceptual groundwater outflow over
// the links. Read by the input set-up with channel routing and that model.
#include <string>

#include "base/base.h"
#include "channel/channel.h"
#include "input/input.h"
#include "run/model_record.h"

void read_link_map(model_record* rec) {
  if (!rec->chan_explic || !rec->conceptual_gw_flag) return;
  rec->con_link.alloc(rec->num_active_cells, "con_link");
  file_handle& f = rec->link_map_file;
  const std::string name = rec->link_map_file_name;
  if (!f.is_open() && (name.empty() || !file_open("r", f, name))) {
    fail_input(4000, "Cannot open link file: %s\n", rec->link_map_file_name);
    report_status(status);
    return;
  }
  echo_message("reading link map from file: " + name + "\n");
  owning_array2d<int> grid;
  grid.alloc(rec->rows, rec->cols, "link map");
  read_grid_map(f, name, 2, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                rec->grid_rows, rec->grid_cols, grid, nullptr, nullptr, nullptr, rec->rows,
                rec->cols, rec->toolbox_mode);
  file_close(f);
  if (status.fatal) return;
  for (int r = 1; r <= rec->rows; ++r)
    for (int c = 1; c <= rec->cols; ++c) {
      const int g = rec->mask[r][c];
      if (g >= 1 && g <= rec->num_active_cells) rec->con_link[g] = grid[r][c];
    }
}
