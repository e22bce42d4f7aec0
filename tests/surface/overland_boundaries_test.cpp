// Overland boundary cells: a held water level feeding a strip reaches normal
// depth and its outlet discharge under every routing scheme with the head
// gain balancing outflow and storage; the flux rules of each boundary type;
// and weir flow across dike low spots.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base.h"
#include "input/input.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/program_runner.h"
#include "surface/surface.h"

using test_support::overland_grid_fixture;
using test_support::record_ptr;

namespace {

void enable_boundaries(model_record* r) {
  const int n = r->num_active_cells;
  r->ov_boundary = 1;
  r->boundary_type.alloc(n, "boundary_type");
  r->ov_bound_value.alloc(n, "ov_bound_value");
  r->ov_bound_param.alloc(n, "ov_bound_param");
  r->ov_rating_curve.assign(static_cast<std::size_t>(n + 1), rating_curve_record{});
}

void add_channel_lake(model_record* r, int cell, double wse, double volume) {
  r->chan_lake_flag = 1;
  r->num_lakes = 1;
  r->lake_mask.alloc(r->num_active_cells, "lake_mask");
  r->lake_mask[cell] = 1;
  r->lake_wse.alloc(1);
  r->lake_volume.alloc(1);
  r->lake_ov_capture.alloc(1);
  r->lake_ov_out_vol.alloc(1);
  r->lake_wse[1] = wse;
  r->lake_volume[1] = volume;
}

// --- A type-2 cell 0.05 m above its ground heads a 1 x 30 strip.
class HeadStrip : public ::testing::TestWithParam<int> {};

TEST_P(HeadStrip, ReachesNormalDepthAndTheHeadGainBalances) {
  const int cells = 30;
  const double dx = 10.0, S = 0.01, n = 0.03;
  overland_grid_fixture spec;
  spec.cols = cells;
  spec.gridsize = dx;
  spec.dt = 5.0;
  spec.overtype = GetParam();
  spec.outlet_col = cells;
  spec.outslope = S;
  spec.elevation = [&](int, int col) { return (cells - col) * dx * S; };
  spec.roughness = [&](int, int) { return n; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  enable_boundaries(r);
  r->boundary_type[1] = 2;
  r->ov_bound_param[1] = r->cell_elevation[1] + 0.05;
  r->ov_depth[1] = 1e-6;  // some water, so that the routing acts from the first step

  const double start = test_support::surface_volume(r);
  const int steps = 720;
  double q_cycle = 0.0;
  for (int k = 1; k <= steps; ++k) {
    testing::internal::CaptureStdout();
    overland_flow_step(r);
    testing::internal::GetCapturedStdout();
    test_support::advance_to_next_overland_step(r);
    if (k > steps - 2) q_cycle += 0.5 * r->outlet_q;
  }
  const double q_normal = dx * std::pow(0.05, 5.0 / 3.0) * std::sqrt(S) / n;
  EXPECT_NEAR(q_normal, 0.2262, 0.0001);
  EXPECT_NEAR(q_cycle, q_normal, 0.005 * q_normal);
  // Normal depth along the strip; the outlet draws down its upslope neighbour.
  for (int c = 1; c < cells - 1; ++c) EXPECT_NEAR(r->ov_depth[c], 0.05, 0.05 * 0.01) << c;
  const double storage = test_support::surface_volume(r) - start;
  const double net_gain = r->vol_head_bdy_gain - r->vol_head_bdy_loss;
  EXPECT_NEAR(net_gain, r->event_outflow_volume + storage, 1e-9 * net_gain);
}

INSTANTIATE_TEST_SUITE_P(Schemes, HeadStrip, ::testing::Values(1, 2, 3));

// --- The held level is the outlet cell itself, at the top of the strip:
// the water it gives to the strip is a negative outlet volume, not a
// stopped scheme, and every interval is routed and booked in turn.
class HeadOutlet : public ::testing::TestWithParam<int> {};

TEST_P(HeadOutlet, WaterGivenByAHeldOutletIsBookedAndTheScheduleGoesOn) {
  const int cells = 10;
  const double dx = 10.0, S = 0.01, n = 0.03;
  overland_grid_fixture spec;
  spec.cols = cells;
  spec.gridsize = dx;
  spec.dt = 5.0;
  spec.overtype = GetParam();
  spec.outlet_col = 1;
  spec.outslope = S;
  spec.elevation = [&](int, int col) { return (cells - col) * dx * S; };
  spec.roughness = [&](int, int) { return n; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  enable_boundaries(r);
  r->boundary_type[1] = 2;
  r->ov_bound_param[1] = r->cell_elevation[1] + 0.05;
  r->ov_depth[1] = 1e-6;

  const double start = test_support::surface_volume(r);
  const int steps = 60;
  for (int k = 1; k <= steps; ++k) {
    testing::internal::CaptureStdout();
    overland_flow_step(r);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status.fatal, 0) << k << printed;
    // The interval just routed is the last one of the schedule.
    ASSERT_NEAR(r->overland_last_time, r->julian_time, 1e-9) << k;
    test_support::advance_to_next_overland_step(r);
  }
  // The strip filled from the held level through the outlet cell.
  EXPECT_LT(r->event_outflow_volume, -1.0);
  const double storage = test_support::surface_volume(r) - start;
  const double in = r->vol_head_bdy_gain - r->vol_head_bdy_loss - r->event_outflow_volume;
  EXPECT_NEAR(in, storage, 1e-9 * storage);
  EXPECT_NEAR(r->vol_discharge, r->event_outflow_volume, 1e-12);
}

// Explicit, ADE and ADE-PC.
INSTANTIATE_TEST_SUITE_P(Schemes, HeadOutlet, ::testing::Values(1, 2, 3));

// --- Flux rules of each type, on a 2 x 2 grid of 10 m cells, one call of 5 s.
struct flux_case {
  const char* name;
  int type;
  double value;          // the boundary value of cell 1
  double depth;          // its depth before the call, m
  double expected_depth;  // after, m
  double slope_loss, head_gain, head_loss, q_gain, q_loss, q_unmet;  // m3
};

TEST(BoundaryFluxes, EachTypeMovesAndBooksItsWater) {
  const double A = 100.0, dt = 5.0;
  // Type 1 at a corner: one face's discharge, or all the water when the
  // cell could not feed its two open faces.
  const double q1 = std::sqrt(0.01) * std::pow(0.1, 1.666667) * 10.0 / 0.03 * dt / A;
  const double q1_steep = std::sqrt(0.25) * std::pow(0.04, 1.666667) * 10.0 / 0.03 * dt / A;
  ASSERT_LT(2.0 * q1, 0.1);
  ASSERT_LT(q1_steep, 0.04);
  ASSERT_GT(2.0 * q1_steep, 0.04);
  const std::vector<flux_case> cases = {
      {"type 1, corner, one face's discharge", 1, 0.01, 0.1, 0.1 - q1, q1 * A, 0, 0, 0, 0, 0},
      {"type 1, corner, drained", 1, 0.25, 0.04, 0.0, 4.0, 0, 0, 0, 0, 0},
      {"type 1, dry cell", 1, 0.01, 0.0, 0.0, 0, 0, 0, 0, 0, 0},
      {"type 2 above the ground, wet start: only the change", 2, 1.05, 0.02, 0.05, 0, 3.0, 0, 0,
       0, 0},
      {"type 2 below the ground stays dry", 2, 0.5, 0.0, 0.0, 0, 0, 0, 0, 0, 0},
      {"type 3 falling below the ground dries the cell", 3, 0.9, 0.04, 0.0, 0, 0, 4.0, 0, 0, 0},
      {"type 3 rising", 3, 1.1, 0.04, 0.1, 0, 6.0, 0, 0, 0, 0},
      {"type 4 inflow in ft3/s", 4, 10.0, 0.0, 10.0 * 0.0283168466 * dt / A, 0, 0, 0,
       10.0 * 0.0283168466 * dt, 0, 0},
      {"type 5 outflow within the depth", 5, -1.0, 0.1, 0.05, 0, 0, 0, 0, 5.0, 0},
      {"type 5 outflow beyond the depth: the rest unmet", 5, -1.0, 0.02, 0.0, 0, 0, 0, 0, 2.0,
       3.0},
  };
  for (const flux_case& c : cases) {
    SCOPED_TRACE(c.name);
    overland_grid_fixture spec;
    spec.rows = 2;
    spec.cols = 2;
    spec.elevation = [](int, int) { return 1.0; };
    record_ptr rec = test_support::make_overland_record(spec);
    model_record* r = rec.get();
    enable_boundaries(r);
    r->boundary_type[1] = c.type;
    r->ov_bound_param[1] = c.value;
    r->ov_bound_value[1] = c.value;
    r->ov_depth[1] = c.depth;
    if (c.type <= 2) update_ov_boundary_values(r, r->julian_time);
    apply_ov_boundaries(r, dt, r->julian_time);
    EXPECT_NEAR(r->ov_depth[1], c.expected_depth, 1e-14);
    EXPECT_NEAR(r->vol_slope_bdy_loss, c.slope_loss, 1e-12);
    EXPECT_NEAR(r->vol_head_bdy_gain, c.head_gain, 1e-12);
    EXPECT_NEAR(r->vol_head_bdy_loss, c.head_loss, 1e-12);
    EXPECT_NEAR(r->vol_q_bdy_gain, c.q_gain, 1e-12);
    EXPECT_NEAR(r->vol_q_bdy_loss, c.q_loss, 1e-12);
    EXPECT_NEAR(r->vol_q_bdy_unmet, c.q_unmet, 1e-12);
    // Type 2 sets its level once: a later call leaves the depth alone.
    if (c.type == 2) {
      r->ov_depth[1] = 0.3;
      apply_ov_boundaries(r, dt, r->julian_time);
      EXPECT_EQ(r->ov_depth[1], 0.3);
    }
  }
}

TEST(BoundaryFluxes, LakeCellsWorkOnTheLake) {
  overland_grid_fixture spec;
  spec.rows = 2;
  spec.cols = 2;
  spec.elevation = [](int, int) { return 1.0; };
  // Type 5 outflow larger than the lake empties it exactly.
  {
    record_ptr rec = test_support::make_overland_record(spec);
    model_record* r = rec.get();
    enable_boundaries(r);
    add_channel_lake(r, 1, 1.2, 30.0);
    r->boundary_type[1] = 5;
    r->ov_bound_value[1] = -10.0;
    apply_ov_boundaries(r, 5.0, 0.0);
    EXPECT_EQ(r->lake_volume[1], 0.0);
    EXPECT_DOUBLE_EQ(r->lake_ov_out_vol[1], 30.0);
    EXPECT_DOUBLE_EQ(r->vol_q_bdy_loss, 30.0);
    EXPECT_DOUBLE_EQ(r->vol_q_bdy_unmet, 20.0);
  }
  // Type 1 in a lake standing at or below the ground moves nothing; above
  // it, never more than the lake holds.
  for (double wse : {0.9, 1.0, 3.0}) {
    record_ptr rec = test_support::make_overland_record(spec);
    model_record* r = rec.get();
    enable_boundaries(r);
    add_channel_lake(r, 1, wse, 5.0);
    r->boundary_type[1] = 1;
    r->ov_bound_value[1] = 0.01;
    apply_ov_boundaries(r, 5.0, 0.0);
    SCOPED_TRACE(wse);
    EXPECT_EQ(r->lake_volume[1], wse > 1.0 ? 0.0 : 5.0);
    EXPECT_EQ(r->vol_slope_bdy_loss, wse > 1.0 ? 5.0 : 0.0);
  }
}

// Rating-curve types: a constant discharge of 2 m3/s whatever the head or depth.
TEST(BoundaryFluxes, RatingCurvesExchangeWithPartnerCellsOnly) {
  elevation_series curve;
  curve.x = {0.0, 10.0};
  curve.y = {2.0, 2.0};
  overland_grid_fixture spec;
  spec.rows = 3;
  spec.cols = 3;
  spec.elevation = [](int, int) { return 0.0; };
  const double dt = 5.0, dq = 2.0 * dt / 100.0;  // 0.1 m per face

  // Type 7 in the centre with three partner neighbours drains three faces,
  // each at the depth the faces before it left; the fourth neighbour is no
  // partner and gets nothing.
  {
    record_ptr rec = test_support::make_overland_record(spec);
    model_record* r = rec.get();
    enable_boundaries(r);
    r->face_dir.alloc(4, "face_dir");
    r->face_head_diff.alloc(4, "face_head_diff");
    const int c = test_support::cell_at(r, 2, 2);
    r->boundary_type[c] = 7;
    r->ov_rating_curve[static_cast<std::size_t>(c)].series = &curve;
    for (int m : {r->abovecon[c], r->rightcon[c], r->belowcon[c]}) r->boundary_type[m] = 99;
    r->ov_depth[c] = 0.25;
    apply_ov_boundaries(r, dt, 0.0);
    EXPECT_NEAR(r->ov_depth[r->abovecon[c]], dq, 1e-15);
    EXPECT_NEAR(r->ov_depth[r->rightcon[c]], dq, 1e-15);
    EXPECT_NEAR(r->ov_depth[r->belowcon[c]], 0.05, 1e-15);  // what was left
    EXPECT_EQ(r->ov_depth[r->leftcon[c]], 0.0);
    EXPECT_EQ(r->ov_depth[c], 0.0);
  }
  // Type 6: equal surfaces (within 1e-8 m) move nothing; a higher partner
  // gives, capped by the head difference.
  for (double partner : {0.2, 0.25, 0.2 + 1e-9}) {
    record_ptr rec = test_support::make_overland_record(spec);
    model_record* r = rec.get();
    enable_boundaries(r);
    r->face_dir.alloc(4, "face_dir");
    r->face_head_diff.alloc(4, "face_head_diff");
    const int c = test_support::cell_at(r, 2, 2);
    const int m = r->rightcon[c];
    r->boundary_type[c] = 6;
    r->boundary_type[m] = 99;
    r->ov_rating_curve[static_cast<std::size_t>(c)].series = &curve;
    r->ov_depth[c] = 0.2;
    r->ov_depth[m] = partner;
    r->ov_depth[r->leftcon[c]] = 0.5;  // no partner: never exchanges
    apply_ov_boundaries(r, dt, 0.0);
    SCOPED_TRACE(partner);
    const double moved = partner > 0.2 + 1e-8 ? 0.05 : 0.0;
    EXPECT_NEAR(r->ov_depth[c], 0.2 + moved, 1e-15);
    EXPECT_NEAR(r->ov_depth[m], partner - moved, 1e-15);
    EXPECT_EQ(r->ov_depth[r->leftcon[c]], 0.5);
  }
}

// --- Low spots across a dike between two cells side by side (10 m cells,
// ground 0, the dike on the right face of cell 1), one call of 10 s.
struct spot_case {
  const char* name;
  double h1, h2;     // depths, m
  double crest;      // m
  double fraction;   // weir length over the cell size
  int lake;          // 0 none, 1 cell 2 in a channel lake holding `lake_volume`, 2 cell 1 so
  double lake_volume;
  double moved;      // depth moved from the high to the low side, m (< 0: compute the weir)
};

TEST(LowSpots, WeirFlowAcrossTheDike) {
  const double dt = 10.0, A = 100.0;
  auto weir = [&](double head, double fraction) {
    return 1.48 * fraction * 10.0 * std::pow(head, 1.5) * dt / A;
  };
  const std::vector<spot_case> cases = {
      {"levels within 1 mm move nothing", 0.3, 0.2995, 0.1, 1.0, 0, 0, 0.0},
      {"crest above both levels moves nothing", 0.3, 0.0, 0.5, 1.0, 0, 0, 0.0},
      {"weir flow from the high side", 0.3, 0.0, 0.28, 0.1, 0, 0, weir(0.02, 0.1)},
      {"the high side stops at the crest", 1.0, 0.0, 0.1, 1.0, 0, 0, 0.9},
      {"from the low cell's side of the spot", 0.0, 0.3, 0.28, 0.1, 0, 0, -weir(0.02, 0.1)},
      {"a lake holding less than the weir volume gives all it holds", 0.0, 0.0, 0.1, 1.0, 2, 2.0,
       0.02},
  };
  for (const spot_case& c : cases) {
    SCOPED_TRACE(c.name);
    overland_grid_fixture spec;
    spec.cols = 2;
    record_ptr rec = test_support::make_overland_record(spec);
    model_record* r = rec.get();
    r->dike_map_flag = 1;
    r->dike_mask.alloc(2, "dike_mask");
    r->dike_mask[1] = 2;
    r->dike_mask[2] = 8;
    r->lowspot_file_flag = 1;
    r->lowspots.assign(2, lowspot_record{});
    r->lowspots[1].row = 1;
    r->lowspots[1].col = 1;
    r->lowspots[1].direction = 2;
    r->lowspots[1].length_fraction = c.fraction;
    r->lowspots[1].crest_elevation = c.crest;
    r->num_lowspots = 1;
    r->low_spot_flow_cell.alloc(2, "low_spot_flow_cell");
    r->ov_depth[1] = c.h1;
    r->ov_depth[2] = c.h2;
    if (c.lake == 2) add_channel_lake(r, 1, 1.0, c.lake_volume);
    double loss = 0.0, gain = 0.0;
    lowspot_weir_flow(r, dt, &loss, &gain);
    if (c.lake == 2) {
      EXPECT_NEAR(r->lake_volume[1], 0.0, 1e-12);
      EXPECT_NEAR(r->ov_depth[2], c.moved, 1e-15);
      EXPECT_NEAR(r->lake_ov_out_vol[1], c.lake_volume, 1e-12);
    } else {
      EXPECT_NEAR(r->ov_depth[1], c.h1 - c.moved, 1e-15);
      EXPECT_NEAR(r->ov_depth[2], c.h2 + c.moved, 1e-15);
    }
    const bool flowed = c.moved != 0.0;
    EXPECT_EQ(r->low_spot_flow_cell[1], flowed ? 1 : 0);
    EXPECT_EQ(r->low_spot_flow_cell[2], flowed ? 1 : 0);
    EXPECT_EQ(loss, 0.0);
    EXPECT_EQ(gain, 0.0);
  }
}

TEST(LowSpots, HeadCellsGiveAndTakeThroughTheBoundaryTotals) {
  overland_grid_fixture spec;
  spec.cols = 2;
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  r->dike_map_flag = 1;
  r->dike_mask.alloc(2, "dike_mask");
  r->dike_mask[1] = 2;
  r->dike_mask[2] = 8;
  r->lowspots.assign(2, lowspot_record{});
  r->lowspots[1] = lowspot_record{1, 1, 2, 1.0, 0.1, 0.0};
  r->num_lowspots = 1;
  enable_boundaries(r);
  r->boundary_type[1] = 2;
  r->ov_depth[1] = 0.3;
  double loss = 0.0, gain = 0.0;
  lowspot_weir_flow(r, 10.0, &loss, &gain);
  const double v = 1.48 * 10.0 * std::pow(0.2, 1.5) * 10.0;
  EXPECT_EQ(r->ov_depth[1], 0.3);
  EXPECT_NEAR(gain, v, 1e-12);
  EXPECT_NEAR(r->ov_depth[2] * 100.0, v, 1e-12);
  EXPECT_EQ(loss, 0.0);
}

}  // namespace

// --- Overland XY boundary points: the set-up marks their cells type 9 and
// every boundary pass holds them at their series' depths, booking the water
// as a head-boundary gain.
TEST(OverlandXyBoundary, PointCellsTakeTheirSeriesDepths) {
  input_reset_run_state();
  status = status_record{};
  test_support::temp_folder dir;
  const std::string path = dir.file("ov.xy");
  test_support::write_file(path,
                           "XY_OV_DEPTH\n1\nCELLS at 2\n2004 6 1 0 0 0.1\n2004 6 1 1 0 0.2\nEND_TS\n");
  overland_grid_fixture spec;
  spec.cols = 3;
  spec.gridsize = 30.0;
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  xy_input& in = r->project_options.xy_input;
  read_xy_points("overland", "XY_OV_DEPTH", path, in.ovpts, in.ov_count, in.ov_first_series, 0);
  ASSERT_FALSE(status.fatal);
  r->ov_boundary = 1;
  r->xybdyinput_ovdep_flag = 1;
  read_ov_boundary(r);
  ASSERT_FALSE(status.fatal);
  EXPECT_EQ(r->boundary_type[2], 9);
  EXPECT_EQ(r->boundary_type[1], 0);
  const double t = to_julian_date(2004, 6, 1, 0, 30, 0.0);
  const double before = r->vol_head_bdy_gain;
  apply_ov_boundaries(r, 10.0, t);
  // Half way through the hour (to the round-off of the clock's Julian date).
  EXPECT_NEAR(r->ov_depth[2], 0.15, 1e-8);
  EXPECT_NEAR(r->vol_head_bdy_gain - before, r->ov_depth[2] * 900.0, 1e-9);
  input_release_lists();
}
