// Overland lakes through a run: the pending inflow of each lake (routing,
// dike flow and rain) becomes a new level surface; a rising lake takes in the
// lower neighbouring cells that the surface covers, with their water, and a
// falling lake gives back the cells beyond its map extent that come dry. The
// level is always the one that holds the lake's volume over its cells, and a
// lake never falls below its initial surface: water needed to hold it there
// comes from the head boundary. Called once per model time step.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/base.h"
#include "run/model_record.h"
#include "surface/surface.h"

namespace {

constexpr double same_level = 0.0001;  // candidates closer than this move together, m

struct lake_cells {
  int count = 0;
  double ground_sum = 0.0;  // sum of the ground elevations of the lake's cells, m
};

lake_cells gather(const model_record* rec, int M) {
  lake_cells s;
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    if (rec->oland_lake_new[i] != M) continue;
    ++s.count;
    s.ground_sum += rec->cell_elevation[i];
  }
  return s;
}

// Level (m) at which `volume` m3 stands over `count` cells of ground sum `ground_sum`.
inline double level_for(double volume, double area, double ground_sum, int count) {
  return (volume / area + ground_sum) / count;
}

// Volume (m3) the lake holds at `level` over count cells.
inline double volume_at(double level, double area, double ground_sum, int count) {
  return (level * count - ground_sum) * area;
}

// Faces of cell i across which lake water may spread: to a neighbour in no
// overland lake, not across a dike and not a boundary cell (whose level or
// inflow acts on the cell's own depth, which a lake cell does not keep: its
// water would be booked as gained and held by no one). A lake that reaches a
// boundary cell exchanges with it across their faces, as with any cell it
// does not cover.
void add_candidates(model_record* rec, int i, double level, std::vector<int>& cells,
                    std::vector<double>& values) {
  const int nb[4] = {rec->abovecon[i], rec->rightcon[i], rec->belowcon[i], rec->leftcon[i]};
  const int bit[4] = {1, 2, 4, 8};
  const bool dikes = rec->dike_map_flag && rec->dike_mask != nullptr;
  for (int k = 0; k < 4; ++k) {
    const int m = nb[k];
    if (m == 0 || rec->oland_lake_new[m] != 0) continue;
    if (dikes && (rec->dike_mask[i] & bit[k])) continue;
    if (is_overland_boundary_cell(rec, m)) continue;
    const double surface = rec->ov_depth[m] + rec->cell_elevation[m];
    if (!(surface < level)) continue;
    cells.push_back(m);
    values.push_back(surface);
  }
}

// Candidates sorted by (value, cell) with repeats of a cell merged; 0-based.
void sort_and_merge(std::vector<int>& cells, std::vector<double>& values) {
  const int count = static_cast<int>(cells.size());
  if (count == 0) return;
  cells.insert(cells.begin(), 0);
  values.insert(values.begin(), 0.0);
  sort2(count, values.data(), cells.data());
  cells.erase(cells.begin());
  values.erase(values.begin());
  std::size_t w = 0;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    if (w > 0 && cells[w - 1] == cells[r]) continue;
    cells[w] = cells[r];
    values[w] = values[r];
    ++w;
  }
  cells.resize(w);
  values.resize(w);
}

struct lake_booking {
  double absorbed = 0.0;  // water of cells taken into the lake, m3
  double floor_gain = 0.0;  // water the head boundary gave to hold the initial surface, m3
};

// The lake rises by dV: spreads over the candidates that the level covers.
void grow(model_record* rec, int M, oland_lake_record& lake, lake_cells& s, double area,
          double target, lake_booking& b) {
  std::vector<int>& cells = rec->olake_can_cell;
  std::vector<double>& values = rec->olake_can_value;
  cells.clear();
  values.clear();
  const double tentative = level_for(target, area, s.ground_sum, s.count);
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    if (rec->oland_lake_new[i] == M) add_candidates(rec, i, tentative, cells, values);
  }
  sort_and_merge(cells, values);
  const std::size_t count = cells.size();
  // Groups of candidates at one level, ascending; the first group whose
  // joining leaves the level below the next group's surface is the last.
  std::size_t joined = 0;
  double water = 0.0, ground = s.ground_sum, level = tentative;
  int n_cells = s.count;
  std::size_t k = 0;
  while (k < count) {
    std::size_t end = k + 1;
    while (end < count && values[end] - values[k] < same_level) ++end;
    for (std::size_t c = k; c < end; ++c) {
      water += rec->ov_depth[cells[c]] * area;
      ground += rec->cell_elevation[cells[c]];
      ++n_cells;
    }
    level = level_for(target + water, area, ground, n_cells);
    joined = end;
    if (end >= count || level < values[end]) break;
    k = end;
  }
  for (std::size_t c = 0; c < joined; ++c) {
    const int m = cells[c];
    rec->ov_depth[m] = 0.0;
    rec->oland_lake_new[m] = M;
  }
  s.count = n_cells;
  s.ground_sum = ground;
  lake.num_cells = n_cells;
  lake.volume = target + water;
  lake.wse = level;
  b.absorbed += water;
}

// The lake falls to `target` m3: the cells beyond its map extent whose ground
// the level leaves dry go back to the grid, highest ground first.
void shrink(model_record* rec, int M, oland_lake_record& lake, lake_cells& s, double area,
            double target) {
  double level = level_for(target, area, s.ground_sum, s.count);
  std::vector<int>& cells = rec->olake_can_cell;
  std::vector<double>& values = rec->olake_can_value;
  cells.clear();
  values.clear();
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    if (rec->oland_lake_new[i] != M || rec->oland_lake_mask[i] == M) continue;
    cells.push_back(i);
    values.push_back(-rec->cell_elevation[i]);  // highest ground first
  }
  sort_and_merge(cells, values);
  const std::size_t count = cells.size();
  std::size_t left = 0;
  double ground = s.ground_sum;
  int n_cells = s.count;
  std::size_t k = 0;
  while (k < count && -values[k] > level && n_cells > 0) {
    std::size_t end = k + 1;
    while (end < count && values[end] - values[k] < same_level) ++end;
    if (static_cast<int>(end - k) >= n_cells) break;  // a lake keeps at least one cell
    for (std::size_t c = k; c < end; ++c) {
      ground -= rec->cell_elevation[cells[c]];
      --n_cells;
    }
    level = level_for(target, area, ground, n_cells);
    left = end;
    k = end;
  }
  for (std::size_t c = 0; c < left; ++c) rec->oland_lake_new[cells[c]] = 0;
  s.count = n_cells;
  s.ground_sum = ground;
  lake.num_cells = n_cells;
  lake.volume = target;
  lake.wse = level;
}

}  // namespace

void sort2(int count, double* values, int* cells) {
  if (count < 2) return;
  std::vector<std::pair<double, int>> v(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) v[static_cast<std::size_t>(i - 1)] = {values[i], cells[i]};
  std::sort(v.begin(), v.end());
  for (int i = 1; i <= count; ++i) {
    values[i] = v[static_cast<std::size_t>(i - 1)].first;
    cells[i] = v[static_cast<std::size_t>(i - 1)].second;
  }
}

void olake_extent(model_record* rec) {
  if (rec->oland_lake_new == nullptr || rec->oland_lake_mask == nullptr ||
      rec->olake_records == nullptr || rec->cell_elevation == nullptr ||
      rec->ov_depth == nullptr || rec->rightcon == nullptr)
    return;
  const double area = rec->gridsize * rec->gridsize;
  for (int M = 1; M <= rec->num_olakes; ++M) {
    oland_lake_record& lake = rec->olake_records[M];
    lake_cells s = gather(rec, M);
    lake.num_cells = s.count;
    if (s.count == 0) continue;  // a lake number without cells takes no part
    const double dV = lake.inflow;
    // The rain on the lake was booked by the rain step; the rest of dV here.
    const double rest = dV - lake.rain_volume;
    if (rest > 0.0) {
      rec->vol_into_olakes += rest;
    } else {
      rec->vol_from_olakes -= rest;
    }
    lake_booking b;
    const double target = lake.volume + dV;
    const double tentative = level_for(target, area, s.ground_sum, s.count);
    if (dV > 0.0 && tentative > lake.wse) {
      grow(rec, M, lake, s, area, target, b);
    } else if (dV < 0.0) {
      shrink(rec, M, lake, s, area, target);
    } else {
      lake.volume = target;
      lake.wse = tentative;
    }
    // The initial surface is the floor of the lake.
    if (lake.wse < lake.wse_init) {
      const double held = volume_at(lake.wse_init, area, s.ground_sum, s.count);
      b.floor_gain = held - lake.volume;
      lake.volume = held;
      lake.wse = lake.wse_init;
    }
    if (b.absorbed > 0.0) {
      rec->vol_into_olakes += b.absorbed;
    } else {
      rec->vol_from_olakes -= b.absorbed;
    }
    rec->vol_into_olakes += b.floor_gain;
    rec->vol_head_bdy_gain += b.floor_gain;
  }
}

void overland_lake_step(model_record* rec) {
  if (!rec->overland_lake_map_flag || !rec->olake_rain_flag || rec->olake_records == nullptr)
    return;
  for (int M = 1; M <= rec->num_olakes; ++M) {
    rec->olake_records[M].inflow += rec->olake_records[M].rain_volume;
  }
  olake_extent(rec);
  for (int M = 1; M <= rec->num_olakes; ++M) {
    rec->olake_records[M].inflow = 0.0;
    rec->olake_records[M].rain_volume = 0.0;
  }
  rec->olake_rain_flag = 0;
}
