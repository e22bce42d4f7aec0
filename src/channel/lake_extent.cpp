// Channel lakes on the grid: a lake takes the cells its rising surface covers
// (with the overland water on them) and gives back the cells its falling
// surface uncovers; lakes evaporate at the weather step; the depth map shows a
// lake cell's depth below the lake surface.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "channel/lake_moves.h"
#include "run/model_record.h"

namespace {

const double lake_margin = 1e-7;  // a cell is covered when the surface is this far above its ground
const double negative_volume_tolerance = 1e-6;  // m3, round-off of an emptied lake

int search_cell(const model_record* rec, int lake, int k) {
  return rec->mask[rec->lake_search.at(lake, 1, k)][rec->lake_search.at(lake, 2, k)];
}

struct lake_update {
  model_record* rec;
  int lake;
  double volume;
  int cells;
  double area_cell;
};

// Takes cell c into the lake; gives the overland water it brings (m3).
double take_cell(lake_update& u, int c, double wet_above) {
  model_record* rec = u.rec;
  rec->lake_mask[c] = u.lake;
  rec->new_flooded_grid[c] = 1;
  ++u.cells;
  if (rec->gw_simulation && rec->gwbound.data()) rec->gwbound[c] = 7;
  const double depth = rec->ov_depth[c];
  // The move books into the lake's volume, which the update then carries.
  rec->lake_volume[u.lake] = u.volume;
  const double brought = cell_into_lake(rec, u.lake, c, wet_above);
  u.volume = rec->lake_volume[u.lake];
  std::printf("Lake %d is taking cell %d with depth %lf", u.lake, c, depth);
  return brought;
}

void give_back_cell(lake_update& u, int c) {
  model_record* rec = u.rec;
  rec->lake_mask[c] = 0;
  rec->new_flooded_grid[c] = -1;
  --u.cells;
  cell_out_of_lake(rec, u.lake, c);
  if (rec->gw_simulation && rec->gwbound.data() && rec->og_gwbound_type.data())
    rec->gwbound[c] = rec->og_gwbound_type[c];
}

void end_of_search_list(model_record* rec, int lake) {
  if (rec->lake_extent_warned) return;
  rec->lake_extent_warned = 1;
  const int n = rec->numpts[lake];
  const int row = rec->lake_search.at(lake, 1, n), col = rec->lake_search.at(lake, 2, n);
  char text[400];
  std::snprintf(text, sizeof text,
                "Warning: Lake #%d has reached your specified maximum areal extent\n"
                "This likely means you should increase the maximum water surface elevation\n"
                "The last grid cell coordinates defined in your input file are: [%d][%d] \n",
                lake, row, col);
  std::printf("%s", text);
  file_handle* summary = summary_target();
  if (summary && summary->stream) std::fprintf(summary->stream, "\n%s\n", text);
}

// A lake with a rating table: stage and area from the table, cells by their ground.
bool rated_lake(lake_update& u, double dv, double& wse, double& area) {
  model_record* rec = u.rec;
  const int i = u.lake;
  if (!lake_above_table_floor(rec, i, rec->lake_rate_volume, u.volume, "volume", "m3"))
    return false;
  const double w =
      lake_rating_lookup(rec->lake_rate_volume, rec->numrate[i], i, rec->lake_rate_elev, u.volume);
  if (status.code != 0) return false;
  const double a =
      lake_rating_lookup(rec->lake_rate_volume, rec->numrate[i], i, rec->lake_rate_area, u.volume);
  if (status.code != 0) return false;
  if (!rec->yes_static_lake[i]) {
    if (dv >= 0.0) {
      for (int k = 1; k <= rec->numpts[i]; ++k) {
        const int c = search_cell(rec, i, k);
        if (rec->lake_mask[c] == 0 && w - rec->cell_elevation[c] > lake_margin)
          take_cell(u, c, 1e-16);
      }
    } else {
      // Its cells lie anywhere in its list: every point is looked at, and
      // only the lake's own cells go back.
      for (int k = 1; k <= rec->numpts[i]; ++k) {
        const int c = search_cell(rec, i, k);
        if (rec->lake_mask[c] == i && w < rec->cell_elevation[c]) {
          std::printf("Removing cell %d from lake %d ", c, i);
          give_back_cell(u, c);
        }
      }
    }
  }
  wse = w;
  area = a;
  return true;
}

// A lake without table: its cells fill in search order, a level surface.
bool level_lake(lake_update& u, double dv, double& wse, double& area) {
  model_record* rec = u.rec;
  const int i = u.lake;
  const double A = u.area_cell;
  double w = rec->lake_wse[i], a = rec->lake_area[i];
  if (rec->yes_static_lake[i]) {
    // A static lake keeps its cells: the surface moves over their area.
    if (a > 0.0) w += dv / a;
    wse = w;
    area = a;
    return true;
  }
  if (dv < 0.0) {
    while (dv < 0.0) {
      if (u.cells < 1) break;
      const int c = search_cell(rec, i, u.cells);
      const double d = w - rec->cell_elevation[c];
      if (a > 0.0 && std::fabs(dv / a) < d) {
        w -= std::fabs(dv / a);
        break;
      }
      std::printf("Removing cell %d from lake\n", c);
      give_back_cell(u, c);
      dv += d * a;
      w -= d;
      a = u.cells * A;
    }
  } else if (dv > 0.0) {
    while (dv > 0.0) {
      int c = 0;
      double h = 0.0;
      const bool at_end = u.cells >= rec->numpts[i];
      if (!at_end) {
        c = search_cell(rec, i, u.cells + 1);
        h = rec->cell_elevation[c] - w;
      } else {
        end_of_search_list(rec, i);
        // The lake keeps rising over the area it has.
        if (a > 0.0) w += dv / a;
        break;
      }
      if (a > 0.0 && dv / a < h + lake_margin) {
        w += dv / a;
        break;
      }
      if (rec->lake_mask[c] >= 1) {
        fail_input(4000,
                   "Your lake has potentially merged with another lake.....\n"
                   "Current TORVA formulation is not up for this. Will be soon.\n"
                   "TORVA Terminating.\n");
        return false;
      }
      dv -= h * a;
      w += h;
      dv += take_cell(u, c, 0.0);
      a = u.cells * A;
    }
  }
  wse = w;
  area = u.cells * A;
  return true;
}

}  // namespace

void chan_lake_extent(model_record* rec) {
  if (!rec->chan_lake_flag || rec->num_lakes < 1 || rec->lake_mask.data() == nullptr) return;
  for (int c = 1; c <= rec->num_active_cells; ++c) rec->new_flooded_grid[c] = 0;
  const double A = rec->gridsize * rec->gridsize;
  for (int i = 1; i <= rec->num_lakes; ++i) {
    lake_update u{rec, i, rec->lake_volume[i], rec->lake_cells[i], A};
    if (u.volume < -negative_volume_tolerance) {
      // The overland faces of a lake draw on its surface, which holds over an
      // overland interval: a lake standing high above its neighbours can give
      // them more than it holds, and an empty lake would go on feeding them.
      fail_input(4000,
                 "Error: lake %d holds %.3lf m3 after giving its neighbouring cells and links more "
                 "water than it held (it held %.3lf m3 at %.3lf m); shorten the time step "
                 "(TIMESTEP).\n",
                 i, u.volume, rec->lake_volume_prev[i], rec->lake_wse[i]);
      return;
    }
    const double dv = u.volume - rec->lake_volume_prev[i];
    double wse = rec->lake_wse[i], area = rec->lake_area[i];
    const bool ok = rec->yes_defined_curve_lake[i] ? rated_lake(u, dv, wse, area)
                                                   : level_lake(u, dv, wse, area);
    rec->lake_volume[i] = u.volume;
    rec->lake_volume_prev[i] = u.volume;
    rec->lake_area[i] = area;
    rec->lake_wse[i] = wse;
    rec->lake_cells[i] = u.cells;
    if (!ok) return;
    if (rec->chan_con_trans && rec->lake_mass.data() && rec->lake_conc.data())
      for (int k = 1; k <= rec->num_constituents; ++k)
        rec->lake_conc[k][i] = u.volume > 0.0 ? rec->lake_mass[k][i] / u.volume : 0.0;
  }
}

void depth_map_with_lakes(const model_record* rec, double* values) {
  for (int c = 1; c <= rec->num_active_cells; ++c) values[c] = rec->ov_depth[c];
  if (!rec->chan_lake_flag || rec->lake_mask.data() == nullptr) return;
  for (int c = 1; c <= rec->num_active_cells; ++c) {
    const int k = rec->lake_mask[c];
    if (k >= 1 && k <= rec->num_lakes) values[c] = rec->lake_wse[k] - rec->cell_elevation[c];
  }
}

double lake_evaporation_volume(double temperature, double wind_speed, double rel_humidity,
                               double area) {
  const double es = 6.11 * std::exp(17.3 * temperature / (temperature + 237.3));
  const double u = wind_speed * 0.001 * 86400.0;  // km per day
  const double a_km = std::max(area / 1e6, 1e-6);
  return 0.000169 * std::pow(a_km, -0.05) * u * es * (1.0 - rel_humidity / 100.0) / 24.0 * area /
         100.0;
}

void lake_evaporation(model_record* rec, double seconds) {
  if (!rec->chan_lake_flag || rec->num_lakes < 1 || rec->lake_volume.data() == nullptr) return;
  for (int i = 1; i <= rec->num_lakes; ++i) {
    const double e = lake_evaporation_volume(rec->hmet_air_temperature, rec->hmet_wind_speed,
                                             rec->hmet_relative_humidity, rec->lake_area[i]) *
                     seconds / 3600.0;
    if (!(e > 0.0)) continue;
    const double held = std::max(rec->lake_volume[i], 0.0);
    const double taken = e < held ? e : held;
    rec->lake_volume[i] -= taken;
    rec->lake_evap[i] += taken;
    rec->vol_lake_evap += taken;
  }
  chan_lake_extent(rec);
}
