// Lakes on the channel network: their levels, search-order cells and rating
// tables from the lake cards of the channel input file, and their starting
// water surface, volume, area and flooded cells.
#include <cmath>
#include <cstdio>
#include <string>

#include "channel/chan_input.h"
#include "channel/channel.h"
#include "run/model_record.h"

namespace {

const double lake_margin =
    1e-7;  // a cell is flooded when its ground lies this far below the surface

// Accepts 1-based positions on the grid with a nonzero mask entry. The lake cells accepted here
// are later turned into cell numbers through that mask without a second test, so a position let
// through wrongly would index the per-cell arrays at 0 or beyond.
bool cell_in_watershed(model_record* rec, chan_lines& in, int row, int col, const char* what) {
  // The range test has to come before the mask is read, since row and col come straight from the
  // file.
  if (row < 1 || row > rec->rows || col < 1 || col > rec->cols)
    return in.refuse("%s cell (%d, %d) is outside the %d x %d grid", what, row, col, rec->rows,
                     rec->cols);
  if (rec->mask[row][col] == 0)
    return in.refuse("%s cell (%d, %d) is outside the watershed", what, row, col);
  return true;
}

// The lake cards of one pass; false on a refusal.
bool read_lake_cards(model_record* rec, chan_lines& in) {
  // The counting pass has read the file to its end, so this pass starts over, which also restarts
  // the line numbers quoted in refusals.
  in.rewind();
  std::string line;
  // link holds the number from the latest LINK card. lake counts LAKE cards, so lakes are numbered
  // from 1 in file order and the cards that follow belong to the latest one.
  int link = 0, lake = 0;
  while (in.next(line)) {
    const int code = chan_card_lookup(line);
    if (code == cc_link) {
      card_int(line, link);
      continue;
    }
    if (code == cc_lake) {
      // The lake arrays hold num_lakes + 1 entries, so one more LAKE card would write past their
      // end.
      if (lake == rec->num_lakes)
        return in.refuse("LAKE card %d inside the header block", lake + 1);
      ++lake;
      rec->lake2link[link] = lake;
      continue;
    }
    const bool lake_card = code == cc_minwse || code == cc_initwse || code == cc_maxwse ||
                           code == cc_mlake || code == cc_static || code == cc_numpts ||
                           code == cc_numrate;
    if (!lake_card) continue;
    // Index 0 belongs to no lake, so a value stored there would be lost silently.
    if (lake == 0) return in.refuse("a lake card comes before the first LAKE card");
    switch (code) {
      case cc_minwse:
        next_double(line, rec->minwse[lake]);
        break;
      case cc_initwse:
        next_double(line, rec->initwse[lake]);
        break;
      case cc_maxwse:
        next_double(line, rec->maxwse[lake]);
        break;
      case cc_mlake:
        next_double(line, rec->lake_bed_thickness[lake]);
        // calc_loss and the bed thickness are allocated only when the counting pass met an MLAKE
        // card; this case relies on that same card having been seen.
        rec->calc_loss[lake] = 1;
        break;
      case cc_static:
        rec->yes_static_lake[lake] = 1;
        break;
      case cc_numpts: {
        int n = 0;
        card_int(line, n);  // checked by the counting pass
        rec->numpts[lake] = n;
        std::string pairs;
        for (int k = 1; k <= n; ++k) {
          // Cells come as row and column pairs, ten pairs to a line, so a new line is read at k =
          // 1, 11, 21 and so on. NUMPTS 23 takes three lines holding 10, 10 and 3 pairs.
          if (k % 10 == 1 && !in.next(pairs))
            return in.refuse("NUMPTS %d of lake %d is followed by %d cells", n, lake, k - 1);
          int row = 0, col = 0;
          if (!card_int(pairs, row) || !card_int(pairs, col))
            return in.refuse("NUMPTS %d of lake %d is followed by %d cells", n, lake, k - 1);
          if (!cell_in_watershed(rec, in, row, col, "lake search")) return false;
          rec->lake_search.at(lake, 1, k) = row;
          rec->lake_search.at(lake, 2, k) = col;
        }
        break;
      }
      case cc_numrate: {
        int n = 0;
        card_int(line, n);
        rec->numrate[lake] = n;
        rec->yes_defined_curve_lake[lake] = 1;
        std::string row;
        for (int k = 1; k <= n; ++k) {
          double e = 0.0, v = 0.0, a = 0.0;
          if (!in.next(row) || !card_real(row, e) || !card_real(row, v) || !card_real(row, a))
            return in.refuse("NUMRATE %d of lake %d is followed by %d rows", n, lake, k - 1);
          // The volume and area tests are written as a negated "all good" so that a NaN, which
          // fails every comparison, is refused too.
          if (!std::isfinite(e) || !(v >= 0.0 && a >= 0.0 && std::isfinite(v) && std::isfinite(a)))
            return in.refuse(
                "row %d of the rating table of lake %d needs a finite elevation and a volume and "
                "an area of 0 or more",
                k, lake);
          // Elevation and volume each serve as the lookup column, so both must rise strictly or an
          // interval would have no width. Area is only read out and may stay level or shrink. Row
          // 1 has no row before it from the file and is not compared.
          if (k > 1 &&
              (e <= rec->lake_rate_elev[lake][k - 1] || v <= rec->lake_rate_volume[lake][k - 1]))
            return in.refuse(
                "the rating table of lake %d does not increase in elevation and volume", lake);
          rec->lake_rate_elev[lake][k] = e;
          rec->lake_rate_volume[lake][k] = v;
          rec->lake_rate_area[lake][k] = a;
        }
        break;
      }
      default:
        break;
    }
  }
  return true;
}

// Sizes everything the card pass writes, so it must run between the counting pass and
// read_lake_cards.
void alloc_lakes(model_record* rec, int max_numpts, int max_numrate, bool mlake) {
  // Lakes are numbered from 1, which leaves entry 0 spare.
  const int n = rec->num_lakes + 1;
  owning_array<double>* reals[] = {&rec->minwse,           &rec->initwse,         &rec->maxwse,
                                   &rec->lake_wse,         &rec->lake_volume,     &rec->lake_area,
                                   &rec->lake_volume_prev, &rec->lake_volume_old, &rec->lake_evap,
                                   &rec->lake_ov_capture,  &rec->lake_ov_out_vol};
  for (auto* a : reals) a->alloc(n);
  owning_array<int>* ints[] = {&rec->numpts, &rec->yes_static_lake, &rec->yes_defined_curve_lake,
                               &rec->numrate, &rec->lake_cells};
  for (auto* a : ints) a->alloc(n);
  rec->lake_search.alloc(n, max_numpts);
  if (max_numrate < 1) max_numrate = 1;  // the empty-lake row and one more
  rec->lake_rate_elev.alloc(n, max_numrate, "lake_rate_elev");
  rec->lake_rate_volume.alloc(n, max_numrate, "lake_rate_volume");
  rec->lake_rate_area.alloc(n, max_numrate, "lake_rate_area");
  if (mlake) {
    rec->calc_loss.alloc(n, "calc_loss");
    rec->lake_bed_thickness.alloc(n, "lake_bed_thickness");
  }
  rec->lake2link.alloc(rec->num_links_alloc, "lake2link");
  rec->lake_mask.alloc(rec->num_active_cells, "lake_mask");
  rec->new_flooded_grid.alloc(rec->num_active_cells, "new_flooded_grid");
  rec->pct_flooded.alloc(rec->maxnodes_plus1, rec->num_links_alloc, "pct_flooded");
}

// Records the lake number on the cell and counts it; both the rating-table and the ground-level
// branch of read_chan_lakes flood cells through here. The boundary code changes only if losses are
// simulated and that array exists.
void take_cell(model_record* rec, int lake, int cell, bool losses) {
  rec->lake_mask[cell] = lake;
  ++rec->lake_cells[lake];
  if (losses && rec->gwbound) rec->gwbound[cell] = 7;
}

}  // namespace

// Linear interpolation in one lake's table, from row 0 (the empty lake) to row count, so each
// column needs count + 1 entries. With x values 0, 1000, 3000 and y values 0, 500, 900, x = 2000
// falls in the second interval at t = 0.5 and gives 700. An x outside the table, a NaN or an empty
// table ends in fail_input and a return of 0.
double lake_rating_lookup(double** x_table, int count, int lake, double** y_table, double x) {
  const double* xs = count > 0 && x_table != nullptr ? x_table[lake] : nullptr;
  const double* ys = count > 0 && y_table != nullptr ? y_table[lake] : nullptr;
  for (int i = 0; xs != nullptr && ys != nullptr && i < count; ++i) {
    if (xs[i] <= x && x <= xs[i + 1]) {
      // Happens when row 1 equals row 0, as with a first volume of 0; dividing by the zero width
      // would give NaN.
      if (xs[i + 1] <= xs[i]) return ys[i + 1];  // a row that repeats the one before it
      const double t = (x - xs[i]) / (xs[i + 1] - xs[i]);
      return (1.0 - t) * ys[i] + t * ys[i + 1];
    }
  }
  fail_input(4000,
             "Error: something is really messed up with your lake rating curve for lake [%d].\n",
             lake);
  return 0.0;
}

// Guards lake_rating_lookup, which would otherwise interpolate between row 0 and a first row that
// already holds water. With row 0 at zero and a first row of 500 m3 at 100 m, a level of 50 m
// would yield an invented 250 m3. The column must be the one x is measured in. A lake without a
// table passes.
bool lake_above_table_floor(model_record* rec, int lake, double** column, double x,
                            const char* what, const char* unit) {
  if (rec->numrate[lake] < 1) return true;
  // A first row holding water (a dead storage) says nothing of the lake below
  // it: a lake lower than that lies outside its table.
  const double floor_volume = rec->lake_rate_volume[lake][1];
  const double floor_x = column[lake][1];
  if (!(floor_volume > 0.0) || x >= floor_x) return true;
  fail_input(4000,
             "Error: the %s of lake %d (%.3lf %s) lies below the first row of its rating table "
             "(%.3lf m3 at %.3lf m); the table must reach down to the empty lake.\n",
             what, lake, x, unit, floor_volume, rec->lake_rate_elev[lake][1]);
  return false;
}

// Runs in three steps: a counting pass for table sizes, a second pass that fills the tables, then
// the starting state of each lake. A lake with a rating table gets volume and area from it, while
// the others sum them over their flooded search cells.
bool read_chan_lakes(model_record* rec, chan_lines& in) {
  // Table sizes: the largest NUMPTS and NUMRATE of the file.
  int max_numpts = 0, max_numrate = 0;
  bool mlake = false;
  {
    in.rewind();
    // Taken right after the rewind, so it covers the whole file.
    const long long file_size = file_bytes_left(in.h);
    std::string line;
    while (in.next(line)) {
      const int code = chan_card_lookup(line);
      int v = 0;
      if (code == cc_numpts && card_int(line, v) && v > max_numpts) max_numpts = v;
      if (code == cc_numrate && card_int(line, v) && v > max_numrate) max_numrate = v;
      if (code == cc_mlake) mlake = true;
    }
    // Each counted cell or row needs at least one byte, so a larger count cannot be true and is
    // refused before it sizes an allocation.
    if (max_numpts > file_size || max_numrate > file_size)
      return in.refuse("NUMPTS or NUMRATE is more than the file holds");
  }
  alloc_lakes(rec, max_numpts, max_numrate, mlake);
  if (!read_lake_cards(rec, in)) return false;

  const double g2 = rec->gridsize * rec->gridsize;
  for (int l = 1; l <= rec->num_lakes; ++l) {
    std::printf("Minimum Water Surface Elevation Lake #%d: %.2lf\n", l, rec->minwse[l]);
    std::printf("Initial Water Surface Elevation Lake #%d: %.2lf\n", l, rec->initwse[l]);
    std::printf("Maximum Water Surface Elevation Lake #%d: %.2lf\n", l, rec->maxwse[l]);
    std::printf("number of coords for lake #%d's search order: %d\n", l, rec->numpts[l]);
    // mlake is tested first because calc_loss is not allocated without an MLAKE card.
    const bool has_mlake = mlake && rec->calc_loss[l] == 1;
    if (has_mlake)
      std::printf("Simulating Lake Losses for Lake #%d, Bed Thickness: %.1lf m\n", l,
                  rec->lake_bed_thickness[l]);
    rec->lake_volume[l] = 0.0;
    rec->lake_cells[l] = 0;
    rec->lake_ov_capture[l] = 0.0;
    rec->lake_ov_out_vol[l] = 0.0;
    const bool losses = has_mlake && rec->gw_simulation == 1;
    const double wse = rec->initwse[l];
    if (rec->yes_defined_curve_lake[l]) {
      if (!lake_above_table_floor(rec, l, rec->lake_rate_elev, wse, "water surface", "m"))
        return false;
      rec->lake_wse[l] = wse;
      rec->lake_volume[l] =
          lake_rating_lookup(rec->lake_rate_elev, rec->numrate[l], l, rec->lake_rate_volume, wse);
      // The lookup returns 0 on failure, which is also a valid volume, so only the status tells
      // them apart.
      if (status.code != 0) return false;
      // Area is found through the volume just computed, not the elevation, so the volume lookup
      // must come first.
      rec->lake_area[l] = lake_rating_lookup(rec->lake_rate_volume, rec->numrate[l], l,
                                             rec->lake_rate_area, rec->lake_volume[l]);
      if (status.code != 0) return false;
      rec->lake_volume_prev[l] = rec->lake_volume[l];
      for (int k = 1; k <= rec->numpts[l]; ++k) {
        const int cell = rec->mask[rec->lake_search.at(l, 1, k)][rec->lake_search.at(l, 2, k)];
        // A static lake takes every listed cell whatever its ground level; otherwise only cells
        // below the surface count. Volume and area stay as the table gave them.
        if (rec->yes_static_lake[l] || rec->cell_elevation[cell] + lake_margin < wse)
          take_cell(rec, l, cell, losses);
      }
    } else {
      for (int k = 1; k <= rec->numpts[l]; ++k) {
        const int cell = rec->mask[rec->lake_search.at(l, 1, k)][rec->lake_search.at(l, 2, k)];
        const double ground = rec->cell_elevation[cell];
        if (ground + lake_margin < wse) {
          take_cell(rec, l, cell, losses);
          // Each flooded cell adds a column of water: with a 10 m grid, a surface at 101.5 and
          // ground at 100, that is 1.5 * 100 = 150 m3.
          rec->lake_volume[l] += (wse - ground) * g2;
        }
      }
      rec->lake_wse[l] = wse;
      rec->lake_volume_prev[l] = rec->lake_volume_old[l] = rec->lake_volume[l];
      rec->lake_area[l] = rec->lake_cells[l] * g2;
    }
  }
  return true;
}
