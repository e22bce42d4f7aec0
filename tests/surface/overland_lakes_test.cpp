// Overland lakes: rising, spreading, shrinking and the floor at the initial
// surface, with the level always the one that holds the lake's volume and
// every volume booked once.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "meteo/meteo.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "surface/surface.h"

using test_support::overland_grid_fixture;
using test_support::record_ptr;

namespace {

// Lake 1 on rows 1..rows-1 of a grid with `cols` columns at ground 0 and
// surface 0.05; the last row is a terrace at `terrace` m.
record_ptr lake_grid(int rows, int cols, double terrace) {
  overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.gridsize = 10.0;
  // Every cell above the last row gets ground of exactly 0.0, which the loop below relies on to
  // pick the lake's cells with an equality test. A terrace of 0.0 would put the last row in the
  // lake too, and the cell count and volume set below would no longer fit.
  spec.elevation = [=](int row, int) { return row == rows ? terrace : 0.0; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  const int n = r->num_active_cells;
  r->overland_lake_map_flag = 1;
  r->num_olakes = 1;
  r->oland_lake_mask.alloc(n, "oland_lake_mask");
  r->oland_lake_new.alloc(n, "oland_lake_new");
  for (int i = 1; i <= n; ++i) {
    if (r->cell_elevation[i] == 0.0) r->oland_lake_mask[i] = r->oland_lake_new[i] = 1;
  }
  r->olake_records.alloc(1, "olake_records");
  oland_lake_record& lake = r->olake_records[1];
  lake.wse = lake.wse_init = 0.05;
  lake.num_cells = (rows - 1) * cols;
  // Cells of 10 m by 10 m cover 100 m2, so a 4 x 3 grid starts with 9 lake cells holding 9 * 100 *
  // 0.05 = 45 m3, in agreement with its level.
  lake.volume = lake.num_cells * 100.0 * 0.05;
  return rec;
}

// Counts from the map of the current extent rather than from the lake's record, so a test can hold
// the record's num_cells against it.
int lake_cell_count(const model_record* r) {
  int k = 0;
  for (int i = 1; i <= r->num_active_cells; ++i) k += r->oland_lake_new[i] == 1;
  return k;
}

// Rebuilds the volume from the level and the ground of each covered cell. Agreement with the
// record's own volume shows that level, extent and volume belong together after a step.
double held_over_cells(const model_record* r) {
  double v = 0.0;
  for (int i = 1; i <= r->num_active_cells; ++i) {
    if (r->oland_lake_new[i] == 1) v += (r->olake_records[1].wse - r->cell_elevation[i]) * 100.0;
  }
  return v;
}

TEST(OlakeExtent, RisesSpreadsShrinksAndStopsAtTheInitialSurface) {
  record_ptr rec = lake_grid(4, 3, 0.10);
  model_record* r = rec.get();
  const double A = 100.0;
  struct step {
    double dV;  // over A
    double wse;
    int cells;
    double head_gain;  // over A
  };
  // Worked in units of A. The first inflow adds 0.36 / 9 = 0.04 and stays below the terrace. The
  // second holds 1.71 and takes in three cells at 0.10: (1.71 + 0.30) / 12 = 0.1675. Losing 0.6
  // over 12 cells lowers it by 0.05. The next loss leaves 0.51, too little to cover the terrace,
  // so 0.51 / 9 = 0.0567. The last would leave 0.24, but the initial surface needs 0.45, so 0.21
  // is booked as gained.
  const std::vector<step> steps = {
      {0.36, 0.09, 9, 0.0},    {0.9, 0.1675, 12, 0.0}, {-0.6, 0.1175, 12, 0.0},
      {-0.6, 0.056666666666666667, 9, 0.0}, {-0.27, 0.05, 9, 0.21},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.dV);
    // The record's totals run on from step to step, so each step is judged by its differences from
    // these values.
    const double into = r->vol_into_olakes, from = r->vol_from_olakes;
    const double gain = r->vol_head_bdy_gain, before = r->olake_records[1].volume;
    r->olake_records[1].inflow = s.dV * A;
    r->olake_rain_flag = 1;
    overland_lake_step(r);
    const oland_lake_record& lake = r->olake_records[1];
    EXPECT_NEAR(lake.wse, s.wse, 1e-12);
    EXPECT_EQ(lake_cell_count(r), s.cells);
    EXPECT_EQ(lake.num_cells, s.cells);
    EXPECT_NEAR(r->vol_head_bdy_gain - gain, s.head_gain * A, 1e-10);
    EXPECT_NEAR(held_over_cells(r), lake.volume, 1e-10);
    // Every change of the lake's volume is booked once.
    EXPECT_NEAR(lake.volume - before, (r->vol_into_olakes - into) - (r->vol_from_olakes - from),
                1e-10);
    // The step uses up the inflow and clears the flag; an inflow left standing would be counted
    // again at the next call.
    EXPECT_EQ(lake.inflow, 0.0);
    EXPECT_EQ(r->olake_rain_flag, 0);
  }
}

TEST(OlakeExtent, OneCandidateJoinsWithItsWaterAndTheLevelIsTheWeightedMean) {
  record_ptr rec = lake_grid(2, 1, 0.02);  // one lake cell, one neighbour below
  model_record* r = rec.get();
  // The neighbour's water surface is 0.02 + 0.01 = 0.03, below the tentative lake level of 0.10,
  // so it joins. Both cells have the same area, which makes the common level the plain mean,
  // 0.065. Its 1 m3 of water moves from the cell's depth to the lake and is booked as inflow
  // beside the 5 m3.
  r->ov_depth[2] = 0.01;
  r->olake_records[1].inflow = 0.05 * 100.0;  // tentative 0.10
  r->olake_rain_flag = 1;
  overland_lake_step(r);
  EXPECT_NEAR(r->olake_records[1].wse, (0.10 + 0.03) / 2.0, 1e-14);
  EXPECT_EQ(r->oland_lake_new[2], 1);
  EXPECT_EQ(r->ov_depth[2], 0.0);
  EXPECT_NEAR(r->vol_into_olakes, 5.0 + 1.0, 1e-12);
}

TEST(OlakeExtent, DikesStopTheSpreadAndTinyInflowStillCounts) {
  record_ptr rec = lake_grid(4, 3, 0.0001);
  model_record* r = rec.get();
  r->dike_map_flag = 1;
  r->dike_mask.alloc(r->num_active_cells, "dike_mask");
  // Row 3 is the lake's edge towards the terrace. The level rises by 0.9 / 9 to 0.15, far above
  // the terrace at 0.0001, so only the dikes can keep the count at 9 cells.
  for (int c = 1; c <= 3; ++c) r->dike_mask[test_support::cell_at(r, 3, c)] = 4;
  r->olake_records[1].inflow = 0.9 * 100.0;
  r->olake_rain_flag = 1;
  overland_lake_step(r);
  EXPECT_EQ(lake_cell_count(r), 9);
  EXPECT_NEAR(r->olake_records[1].wse, 0.15, 1e-12);
  // An inflow of less than 1e-10 m over the lake still raises its volume.
  const double before = r->olake_records[1].volume;
  // Spread over 900 m2 this is a rise of about 1e-12 m, so a step that skipped small level changes
  // would lose the water.
  r->olake_records[1].inflow = 1e-9;
  r->olake_rain_flag = 1;
  overland_lake_step(r);
  EXPECT_NEAR(r->olake_records[1].volume, before + 1e-9, 1e-12);
  EXPECT_NEAR(held_over_cells(r), r->olake_records[1].volume, 1e-10);
}

TEST(OlakeExtent, NeighboursAtOneLevelJoinTogetherAndALakeWithoutCellsIsLeftAlone) {
  record_ptr rec = lake_grid(4, 3, 0.10);
  model_record* r = rec.get();
  // This cell's water surface is 0.10005 and its neighbours' is 0.10. All three lie below the
  // tentative level of 0.15 and have to join in the same step.
  r->ov_depth[test_support::cell_at(r, 4, 2)] = 0.00005;  // within 0.1 mm of the others
  r->num_olakes = 2;
  // The one-lake array from lake_grid is allocated anew for two lakes, so lake 1's level and
  // volume have to be set again.
  r->olake_records.alloc(2, "olake_records");
  oland_lake_record& lake = r->olake_records[1];
  lake.wse = lake.wse_init = 0.05;
  lake.volume = 9 * 100.0 * 0.05;
  r->olake_records[2].inflow = 7.0;  // lake 2 has no cell
  lake.inflow = 0.9 * 100.0;
  r->olake_rain_flag = 1;
  overland_lake_step(r);
  EXPECT_EQ(lake_cell_count(r), 12);
  EXPECT_EQ(r->olake_records[2].num_cells, 0);
  EXPECT_EQ(r->olake_records[2].volume, 0.0);
  EXPECT_NEAR(held_over_cells(r), r->olake_records[1].volume, 1e-10);
}

TEST(Sort2, OrdersByValueThenCell) {
  // Entry 0 is unused padding, since the sort works on entries 1 to 5. Equal values fall back on
  // the cell number: the two 1.0 entries come out as cells 4, 9 and the two 3.0 entries as cells
  // 2, 7.
  std::vector<double> v = {0.0, 3.0, 1.0, 3.0, 1.0, 2.0};
  std::vector<int> c = {0, 7, 9, 2, 4, 5};
  sort2(5, v.data(), c.data());
  EXPECT_EQ(v, (std::vector<double>{0.0, 1.0, 1.0, 2.0, 3.0, 3.0}));
  EXPECT_EQ(c, (std::vector<int>{0, 4, 9, 5, 2, 7}));
}

// Rain on a slope with a pit lake, routed by the explicit scheme: the lake's
// own balance closes, and so does the water of the whole grid.
TEST(OlakeRun, RainRunClosesTheLakeAndTheGridBalances) {
  overland_grid_fixture spec;
  spec.rows = 5;
  spec.cols = 5;
  spec.gridsize = 10.0;
  spec.dt = 10.0;
  spec.overtype = 1;
  spec.outlet_row = 5;
  spec.outlet_col = 5;
  auto in_lake = [](int row, int col) { return row >= 2 && row <= 3 && col >= 2 && col <= 3; };
  // The slope falls towards the outlet at (5, 5), where the ground is lowest at 0.03. That is
  // still above the lake's initial surface of 0.02, so the lake starts on its own four cells and
  // has to rise before it can spread.
  spec.elevation = [&](int row, int col) {
    return in_lake(row, col) ? 0.0 : 0.01 * (10 - row - col) + 0.03;
  };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  const int n = r->num_active_cells;
  const double A = 100.0;
  r->overland_lake_map_flag = 1;
  r->num_olakes = 1;
  r->oland_lake_mask.alloc(n, "oland_lake_mask");
  r->oland_lake_new.alloc(n, "oland_lake_new");
  for (int row = 1; row <= 5; ++row) {
    for (int col = 1; col <= 5; ++col) {
      if (in_lake(row, col)) {
        const int c = test_support::cell_at(r, row, col);
        r->oland_lake_mask[c] = r->oland_lake_new[c] = 1;
      }
    }
  }
  r->olake_records.alloc(1, "olake_records");
  r->olake_records[1].wse = r->olake_records[1].wse_init = 0.02;
  r->olake_records[1].volume = 4 * A * 0.02;
  r->olake_records[1].num_cells = 4;
  const double lake_start = r->olake_records[1].volume;
  r->precip_state = 1;
  r->rain_rate.alloc(n);
  for (int i = 1; i <= n; ++i) r->rain_rate[i] = 50.0;  // mm/h

  // Leaves out the cells the lake covers now, because held_over_cells counts their water; together
  // the two count each cell once.
  auto grid_water = [&]() {
    double v = 0.0;
    for (int i = 1; i <= n; ++i) {
      if (r->oland_lake_new[i] == 0) v += r->ov_depth[i] * A;
    }
    return v;
  };
  testing::internal::CaptureStdout();
  // 180 steps of 10 s make 30 minutes of rain. The lake step follows rain and routing so that it
  // settles what they brought in this step, and the clock moves last because all three belong to
  // the same time.
  for (int k = 0; k < 180; ++k) {
    apply_rain_step(r);
    overland_flow_step(r);
    overland_lake_step(r);
    test_support::advance_to_next_overland_step(r);
  }
  testing::internal::GetCapturedStdout();
  const oland_lake_record& lake = r->olake_records[1];
  EXPECT_GT(lake.num_cells, 4);  // the lake spread over the slope
  for (int i = 1; i <= n; ++i) {
    if (r->oland_lake_new[i] == 1) {
      EXPECT_EQ(r->ov_depth[i], 0.0) << i;
    }
  }
  const double lake_final = held_over_cells(r);
  EXPECT_NEAR(lake_final, lake.volume, 1e-9);
  EXPECT_NEAR(lake_start + r->vol_into_olakes - lake_final - r->vol_from_olakes, 0.0, 1e-9);
  const double rain = r->vol_rain_to_overland;
  // Dividing by 3.6e6 turns mm/h into m/s: 25 mm over 25 cells of 100 m2 is 62.5 m3, with the rain
  // on the lake's cells included.
  EXPECT_NEAR(rain, 50.0 / 3.6e6 * 10.0 * 180 * 25 * A, 1e-9 * rain);
  const double in = rain + r->vol_head_bdy_gain - r->vol_head_bdy_loss;
  // Water that entered has either left at the outlet, stands on the slope or has raised the lake's
  // volume. Only the lake's change counts, as it held 8 m3 before the rain.
  EXPECT_NEAR(in, r->event_outflow_volume + grid_water() + lake_final - lake_start, 1e-9 * in);
}

}  // namespace
