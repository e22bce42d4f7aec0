// Explicit overland routing against analytic sheet flow (kinematic plane,
// tilted V-catchment), conservation of water to round-off, the division of
// the sub-step and its carry into later intervals, and the outlet that never
// takes more than the cell holds.
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/threads.h"
#include "surface/surface.h"

using test_support::overland_grid_fixture;
using test_support::record_ptr;
using test_support::scoped_threads;

namespace {

double rain_and_step(model_record* rec, double rate) {
  double added = 0.0;
  const double dt = rec->timestep_seconds;
  if (rate > 0.0) {
    for (int i = 1; i <= rec->num_active_cells; ++i) rec->ov_depth[i] += rate * dt;
    added = rate * dt * rec->gridsize * rec->gridsize * rec->num_active_cells;
  }
  overland_flow_step(rec);
  test_support::advance_to_next_overland_step(rec);
  return added;
}

TEST(ExplicitPlane, EquilibriumDischargeRiseTimeAndDepthProfile) {
  const double dx = 10.0, S = 0.01, n = 0.03, i = 50.0 / 1000.0 / 3600.0;
  const int cells = 50;
  const double L = cells * dx;
  overland_grid_fixture spec;
  spec.cols = cells;
  spec.gridsize = dx;
  spec.dt = 5.0;
  spec.overtype = 1;
  spec.outlet_col = cells;
  spec.outslope = S;
  spec.elevation = [&](int, int col) { return (cells - col) * dx * S; };
  spec.roughness = [&](int, int) { return n; };
  record_ptr rec = test_support::make_overland_record(spec);

  const double q_eq = i * L * dx;
  const double t_e = std::pow(n * L / (std::sqrt(S) * std::pow(i, 2.0 / 3.0)), 0.6);
  double t95 = -1.0, q_tail = 0.0;
  const int steps = static_cast<int>(4.0 * t_e / spec.dt), tail = 20;
  for (int k = 1; k <= steps; ++k) {
    rain_and_step(rec.get(), i);
    if (t95 < 0.0 && rec->outlet_q >= 0.95 * q_eq) t95 = k * spec.dt;
    if (k > steps - tail) q_tail += rec->outlet_q / tail;
  }
  EXPECT_NEAR(q_tail, q_eq, 0.005 * q_eq);
  ASSERT_GT(t95, 0.0);
  EXPECT_NEAR(t95, t_e, 0.10 * t_e);
  for (int k = 1; k < cells; ++k) {
    const double h = std::pow(i * n / std::sqrt(S), 0.6) * std::pow(k * dx, 0.6);
    EXPECT_NEAR(rec->ov_depth[k] + 0.5 * i * spec.dt, h, 0.03 * h) << "cell " << k;
  }
}

struct vcatchment_result {
  double q90 = 0.0;
  double balance_error = 0.0;
  std::vector<double> depths;
};

vcatchment_result run_vcatchment(double dt, int wet_minutes = 90) {
  const int rows = 50, cols = 81, centre = 41;
  const double dx = 20.0, rain = 3e-6;
  overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.gridsize = dx;
  spec.dt = dt;
  spec.overtype = 1;
  spec.outlet_row = rows;
  spec.outlet_col = centre;
  spec.outslope = 0.02;
  spec.elevation = [&](int row, int col) {
    return 0.05 * std::abs(col - centre) * dx + 0.02 * (rows - row) * dx;
  };
  spec.roughness = [&](int, int col) { return col == centre ? 0.15 : 0.015; };
  record_ptr rec = test_support::make_overland_record(spec);
  vcatchment_result res;
  double rain_in = 0.0;
  const int wet_steps = static_cast<int>(wet_minutes * 60.0 / dt + 0.5);
  for (int k = 1; k <= 2 * wet_steps; ++k) {
    rain_in += rain_and_step(rec.get(), k <= wet_steps ? rain : 0.0);
    if (k == wet_steps - 1 || k == wet_steps) res.q90 += 0.5 * rec->outlet_q;
  }
  const double stored = test_support::surface_volume(rec.get());
  res.balance_error = (rain_in - rec->event_outflow_volume - stored) / rain_in;
  res.depths.assign(rec->ov_depth + 1, rec->ov_depth + 1 + rec->num_active_cells);
  return res;
}

TEST(ExplicitVCatchment, OutletDischargeAt90MinutesAndWaterBalance) {
  scoped_threads threads(2);
  const vcatchment_result r = run_vcatchment(10.0);
  EXPECT_NEAR(r.q90, 4.86, 0.01 * 4.86);
  EXPECT_LT(std::fabs(r.balance_error), 1e-9);
}

TEST(ExplicitThreads, OneAndFourThreadsGiveIdenticalDepths) {
  // Long intervals: divisions and rerouted intervals happen.
  vcatchment_result one, many;
  testing::internal::CaptureStdout();  // the split lines of every division
  {
    scoped_threads threads(1);
    one = run_vcatchment(120.0, 30);
  }
  {
    scoped_threads threads(4);
    many = run_vcatchment(120.0, 30);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find(" *Changing overland time step to 40.00 seconds...\n"),
            std::string::npos);
  ASSERT_EQ(one.depths.size(), many.depths.size());
  for (size_t c = 0; c < one.depths.size(); ++c) {
    ASSERT_EQ(one.depths[c], many.depths[c]) << "cell " << c + 1;
  }
}

// Counts the occurrences of `what` in `text`.
int count_of(const std::string& text, const std::string& what) {
  int k = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++k;
  return k;
}

TEST(ExplicitSubsteps, DivisionReroutesAndTheNextFourIntervalsStartReduced) {
  overland_grid_fixture spec;
  spec.cols = 10;
  spec.dt = 60.0;
  spec.overtype = 1;
  spec.outlet_col = 10;
  spec.elevation = [](int, int col) { return (10 - col) * 0.5; };
  spec.roughness = [](int, int) { return 0.02; };
  record_ptr rec = test_support::make_overland_record(spec);
  for (int i = 1; i <= 10; ++i) rec->ov_depth[i] = 0.2;
  const double before = test_support::surface_volume(rec.get());
  testing::internal::CaptureStdout();
  const double out = ov_route_explicit(rec.get(), spec.dt);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(printed.find("need to split...(y-dir)") != std::string::npos ||
              printed.find("need to split...(x-dir)") != std::string::npos);
  EXPECT_GE(count_of(printed, " *Changing overland time step to "), 1);
  EXPECT_NE(printed.find(" *Changing overland time step to 20.00 seconds...\n"),
            std::string::npos);
  EXPECT_EQ(rec->exp_calls_left, 4);
  const double reduced = rec->exp_reduced_substep;
  EXPECT_LT(reduced, spec.dt);
  for (int i = 1; i <= 10; ++i) EXPECT_GE(rec->ov_depth[i], 0.0) << i;
  EXPECT_NEAR(before, test_support::surface_volume(rec.get()) + out, 1e-12 * before);

  // A dry grid: the next four calls start with the reduced sub-step, the
  // fifth goes back to the whole interval and says so.
  for (int i = 1; i <= 10; ++i) rec->ov_depth[i] = 0.0;
  for (int call = 1; call <= 5; ++call) {
    testing::internal::CaptureStdout();
    ov_route_explicit(rec.get(), spec.dt);
    printed = testing::internal::GetCapturedStdout();
    SCOPED_TRACE(call);
    EXPECT_EQ(rec->exp_calls_left, call <= 4 ? 4 - call : 0);
    EXPECT_EQ(rec->exp_reduced_in_force, call <= 4 ? 1 : 0);
    EXPECT_EQ(count_of(printed, "Resetting time step to 60.00 for overland flow...\n"),
              call == 5 ? 1 : 0);
  }
}

TEST(ExplicitSubsteps, SplitLinesAreShownWhenQuietAndTheReportsAreNot) {
  overland_grid_fixture spec;
  spec.cols = 10;
  spec.dt = 60.0;
  spec.overtype = 1;
  spec.outlet_col = 10;
  spec.elevation = [](int, int col) { return (10 - col) * 0.5; };
  spec.roughness = [](int, int) { return 0.02; };
  record_ptr rec = test_support::make_overland_record(spec);
  rec->quiet = 1;
  for (int i = 1; i <= 10; ++i) rec->ov_depth[i] = 0.2;
  testing::internal::CaptureStdout();
  ov_route_explicit(rec.get(), spec.dt);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("need to split...(x-dir) curr_du="), std::string::npos);
  EXPECT_EQ(printed.find("Changing overland time step"), std::string::npos);
}

// One 10 m cell, n 0.001, outlet slope 1, 60 s intervals, 120 mm/h: the
// outlet could take some 90 times the water the cell holds.
TEST(ExplicitOutlet, TakesExactlyTheRainAndLeavesTheCellDry) {
  overland_grid_fixture spec;
  spec.dt = 60.0;
  spec.overtype = 1;
  spec.outslope = 1.0;
  spec.roughness = [](int, int) { return 0.001; };
  record_ptr rec = test_support::make_overland_record(spec);
  const double rate = 0.12 / 3600.0;
  double rain = 0.0;
  for (int k = 0; k < 10; ++k) rain += rain_and_step(rec.get(), rate);
  EXPECT_EQ(rec->ov_depth[1], 0.0);
  EXPECT_NEAR(rec->event_outflow_volume, rain, 1e-12 * rain);
}

// Two cells: the upper gives 0.03 m of depth in one interval while it holds
// 0.01 m. The receiver would pass a test of its own depth (0 + 0.03 >= 0);
// the test on the giver divides the step, and no depth goes negative.
TEST(ExplicitSubsteps, TheSplitTestLooksAtTheCellThatGives) {
  overland_grid_fixture spec;
  spec.cols = 2;
  spec.dt = 10.0;
  spec.overtype = 1;
  spec.outlet_col = 2;
  spec.elevation = [](int, int col) { return col == 1 ? 0.1 : 0.0; };
  spec.roughness = [](int, int) { return 0.003; };
  record_ptr rec = test_support::make_overland_record(spec);
  rec->ov_depth[1] = 0.01;
  const double q = std::sqrt(0.011) / 0.003 * std::pow(0.01, 5.0 / 3.0);  // m2/s
  const double dhh = q * spec.dt / 10.0;
  ASSERT_LT(dhh, 0.06);
  ASSERT_LT(0.01 - dhh, -0.0001);
  testing::internal::CaptureStdout();
  const double out = ov_route_explicit(rec.get(), spec.dt);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("need to split...(x-dir)"), std::string::npos);
  EXPECT_NE(printed.find(" *Changing overland time step to 3.33 seconds...\n"),
            std::string::npos);
  EXPECT_GE(rec->ov_depth[1], 0.0);
  EXPECT_GE(rec->ov_depth[2], 0.0);
  EXPECT_NEAR(rec->ov_depth[1] + rec->ov_depth[2] + out / 100.0, 0.01, 1e-15);
}

// A mound cell of a 3 x 3 grid holding 0.01 m gives to its four lower
// neighbours at once. Each face alone moves 0.0046 m, less than the cell
// holds, but the four together would take it to -0.0086 m: the test of the
// giving cell's depth after all its faces divides the step, and no depth
// goes below the split test's tolerance.
TEST(ExplicitSubsteps, ACellGivingThroughSeveralFacesDividesTheStep) {
  overland_grid_fixture spec;
  spec.rows = 3;
  spec.cols = 3;
  spec.dt = 10.0;
  spec.overtype = 1;
  spec.outlet_row = 3;
  spec.outlet_col = 3;
  spec.elevation = [](int row, int col) { return row == 2 && col == 2 ? 0.1 : 0.0; };
  spec.roughness = [](int, int) { return 0.01; };
  record_ptr rec = test_support::make_overland_record(spec);
  const int mound = test_support::cell_at(rec.get(), 2, 2);
  rec->ov_depth[mound] = 0.01;
  const double q = std::sqrt(0.01) / 0.01 * std::pow(0.01, 5.0 / 3.0);  // m2/s per face
  const double dhh = q * spec.dt / 10.0;
  ASSERT_GT(0.01 - dhh, 0.0);
  ASSERT_LT(0.01 - 4.0 * dhh, -0.0001);
  testing::internal::CaptureStdout();
  const double out = ov_route_explicit(rec.get(), spec.dt);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("need to split"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" *Changing overland time step to 3.33 seconds...\n"), std::string::npos)
      << printed;
  double held = 0.0;
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    EXPECT_GE(rec->ov_depth[i], -0.0001) << i;
    held += rec->ov_depth[i];
  }
  EXPECT_GE(rec->ov_depth[mound], 0.0);
  EXPECT_NEAR(held + out / 100.0, 0.01, 1e-15);
}

// Faces that would take from a cell more water than it holds, where the
// split test lets them pass: a single face or four faces together leaving
// the giver 0.05 mm short (within the split tolerance of 0.1 mm), and a face
// so fast that five divisions of the sub-step cannot tame it. The cell gives
// what it holds, shared among its faces, and no more: no depth goes below
// zero and the water balance closes to round-off.
TEST(ExplicitSubsteps, NoFaceTakesMoreThanTheCellHolds) {
  struct overdraw_case {
    const char* name;
    bool mound;    // a 3 x 3 grid whose centre gives through four faces
    double short_by;  // depth (m) the faces would take beyond what the giver holds
    double n;      // Manning n; 0: the n that takes exactly 0.01 m + short_by
  };
  const overdraw_case cases[] = {
      {"one face, within the tolerance", false, 5e-5, 0.0},
      {"four faces, within the tolerance", true, 5e-5, 0.0},
      {"one face, beyond five divisions", false, 0.0, 1e-5},
  };
  for (const overdraw_case& c : cases) {
    SCOPED_TRACE(c.name);
    overland_grid_fixture spec;
    spec.rows = c.mound ? 3 : 1;
    spec.cols = c.mound ? 3 : 2;
    spec.dt = 10.0;
    spec.overtype = 1;
    spec.outlet_row = spec.rows;
    spec.outlet_col = spec.cols;
    const double h0 = 0.01, dz = 0.1;  // the giver's depth and height above its neighbours, m
    const double S = dz / 10.0 + h0 / 10.0;
    const int faces = c.mound ? 4 : 1;
    const double n = c.n > 0.0 ? c.n
                               : std::sqrt(S) * std::pow(h0, 5.0 / 3.0) * spec.dt /
                                     (10.0 * (h0 + c.short_by) / faces);
    spec.elevation = [&](int row, int col) {
      const bool giver = c.mound ? row == 2 && col == 2 : col == 1;
      return giver ? dz : 0.0;
    };
    spec.roughness = [&](int, int) { return n; };
    record_ptr rec = test_support::make_overland_record(spec);
    const int giver = c.mound ? test_support::cell_at(rec.get(), 2, 2) : 1;
    rec->ov_depth[giver] = h0;
    if (c.n <= 0.0) {
      // Each face, and all of them, pass the split tests.
      const double dhh = std::sqrt(S) / n * std::pow(h0, 5.0 / 3.0) * spec.dt / 10.0;
      ASSERT_LT(dhh, 0.06);
      ASSERT_LT(h0 - faces * dhh, 0.0);
      ASSERT_GT(h0 - faces * dhh, -0.0001);
    }
    testing::internal::CaptureStdout();
    const double out = ov_route_explicit(rec.get(), spec.dt);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (c.n > 0.0) {
      EXPECT_NE(printed.find(" *Time step to small to divide, continuing with current time step"),
                std::string::npos)
          << printed;
    }
    double held = 0.0;
    for (int i = 1; i <= rec->num_active_cells; ++i) {
      EXPECT_GE(rec->ov_depth[i], 0.0) << "cell " << i;
      held += rec->ov_depth[i];
    }
    EXPECT_NEAR(held + out / 100.0, h0, 1e-15);
  }
}

// A held level and a channel lake beside ordinary cells: every drop is
// accounted for, and the held level stays.
TEST(ExplicitExchange, HeadBoundaryAndChannelLakeConserveWater) {
  overland_grid_fixture spec;
  spec.rows = 2;
  spec.cols = 4;
  spec.dt = 10.0;
  spec.overtype = 1;
  spec.outlet_row = 2;
  spec.outlet_col = 4;
  spec.elevation = [](int row, int col) { return 0.3 - 0.05 * col - 0.02 * row; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  for (int i = 1; i <= r->num_active_cells; ++i) r->ov_depth[i] = 0.05;
  r->ov_boundary = 1;
  r->boundary_type.alloc(r->num_active_cells, "boundary_type");
  const int head = test_support::cell_at(r, 1, 4);
  r->boundary_type[head] = 2;
  r->chan_lake_flag = 1;
  r->num_lakes = 1;
  r->lake_mask.alloc(r->num_active_cells, "lake_mask");
  const int lake_cell = test_support::cell_at(r, 2, 1);
  r->lake_mask[lake_cell] = 1;
  r->lake_wse.alloc(1);
  r->lake_volume.alloc(1);
  r->lake_ov_capture.alloc(1);
  r->lake_ov_out_vol.alloc(1);
  r->lake_wse[1] = r->cell_elevation[lake_cell] + 0.2;
  r->lake_volume[1] = 1000.0;
  auto grid_water = [&]() {
    double v = 0.0;
    for (int i = 1; i <= r->num_active_cells; ++i) {
      if (i != lake_cell) v += r->ov_depth[i] * 100.0;
    }
    return v;
  };
  const double start = grid_water() + r->lake_volume[1];
  double out = 0.0, lake_in = 0.0, lake_out = 0.0;
  testing::internal::CaptureStdout();
  for (int k = 0; k < 30; ++k) {
    out += ov_route_explicit(r, spec.dt);
    lake_in += r->lake_ov_capture[1];
    lake_out += r->lake_ov_out_vol[1];
    r->lake_ov_capture[1] = r->lake_ov_out_vol[1] = 0.0;
  }
  testing::internal::GetCapturedStdout();
  const double end = grid_water() + r->lake_volume[1];
  const double bdy = r->vol_head_bdy_loss - r->vol_head_bdy_gain;
  EXPECT_GT(lake_out, 0.0);
  EXPECT_NEAR(r->lake_volume[1], 1000.0 + lake_in - lake_out, 1e-9);
  EXPECT_NEAR(start, end + out + bdy, 1e-10 * start);
  EXPECT_DOUBLE_EQ(r->ov_depth[head], 0.05);
}

TEST(ExplicitExchange, OverlandLakeTakesAndGivesWithoutLoss) {
  overland_grid_fixture spec;
  spec.rows = 3;
  spec.cols = 3;
  spec.dt = 10.0;
  spec.overtype = 1;
  spec.outlet_row = 3;
  spec.outlet_col = 3;
  spec.elevation = [](int row, int col) { return 0.2 - 0.03 * col - 0.01 * row; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  for (int i = 1; i <= r->num_active_cells; ++i) r->ov_depth[i] = 0.03;
  r->overland_lake_map_flag = 1;
  r->num_olakes = 1;
  r->oland_lake_new.alloc(r->num_active_cells, "oland_lake_new");
  const int lake_cell = test_support::cell_at(r, 2, 2);
  r->oland_lake_new[lake_cell] = 1;
  r->ov_depth[lake_cell] = 0.0;
  r->olake_records.alloc(1, "olake_records");
  r->olake_records[1].wse = r->cell_elevation[lake_cell] + 0.1;
  const double start = test_support::surface_volume(r);
  double out = 0.0;
  testing::internal::CaptureStdout();
  for (int k = 0; k < 20; ++k) out += ov_route_explicit(r, spec.dt);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(r->olake_records[1].inflow, 0.0);
  EXPECT_EQ(r->ov_depth[lake_cell], 0.0);
  EXPECT_NEAR(start, test_support::surface_volume(r) + out + r->olake_records[1].inflow,
              1e-10 * start);
}

// --- Face rules of the explicit scheme, read from one very short call.
struct explicit_face_case {
  const char* name;
  double z1, z2, h1, h2;  // ground and depth of the left and right cell, m
  double n1, n2;
  double ret1;
  int dike1;
  int wet1;
  double expected;  // discharge through the face, m3/s (+ to the right)
};

TEST(ExplicitFaceFlow, FollowsTheFaceRules) {
  const double e53 = 5.0 / 3.0, g = 10.0;
  const double layer = 0.05, layer_k = 1e-3;
  const std::vector<explicit_face_case> cases = {
      {"downhill: the giver's roughness", 0.1, 0.0, 0.02, 0.02, 0.03, 0.06, 0.0, 0, 0,
       g * 0.1 / 0.03 * std::pow(0.02, e53)},
      {"uphill on an x face: the left cell's roughness", 0.0, 0.1, 0.02, 0.02, 0.03, 0.06, 0.0, 0,
       0, -g * 0.1 / 0.03 * std::pow(0.02, e53)},
      {"flow above retention only", 0.1, 0.0, 0.02, 0.0, 0.03, 0.03, 0.005, 0, 0,
       g * std::sqrt(0.012) / 0.03 * std::pow(0.015, e53)},
      {"a dike on the right side", 0.1, 0.0, 0.02, 0.0, 0.03, 0.03, 0.0, 2, 0, 0.0},
      {"wetland water within its layer", 0.1, 0.0, 0.03, 0.0, 0.03, 0.03, 0.0, 0, 1,
       g * 0.013 * 0.03 * layer_k},
      {"equal surfaces: a vanishing flow to the right", 0.0, 0.0, 0.02, 0.02, 0.03, 0.03, 0.0, 0,
       0, g * 1e-10 / 0.03 * std::pow(0.02, e53)},
  };
  for (const explicit_face_case& c : cases) {
    SCOPED_TRACE(c.name);
    overland_grid_fixture spec;
    spec.cols = 2;
    spec.dt = 1e-3;
    spec.overtype = 1;
    spec.outlet_col = 2;
    spec.elevation = [&](int, int col) { return col == 1 ? c.z1 : c.z2; };
    spec.roughness = [&](int, int col) { return col == 1 ? c.n1 : c.n2; };
    record_ptr rec = test_support::make_overland_record(spec);
    model_record* r = rec.get();
    r->chan_explic = 1;  // no outlet outflow
    r->ov_depth[1] = c.h1;
    r->ov_depth[2] = c.h2;
    r->retention_depth[1] = c.ret1;
    if (c.dike1 != 0) {
      r->dike_map_flag = 1;
      r->dike_mask.alloc(2, "dike_mask");
      r->dike_mask[1] = c.dike1;
    }
    if (c.wet1 != 0) {
      r->wetlands_flag = 1;
      r->wetland_mask.alloc(2, "wetland_mask");
      r->wetland_mask[1] = c.wet1;
      r->wetland_records.alloc(2 * wetland_record_size);
      r->wetland_records[wetland_record_size + wet_layer_depth] = layer;
      r->wetland_records[wetland_record_size + wet_layer_k] = layer_k;
      r->wetland_records[wetland_record_size + wet_transition_depth] = 0.1;
      r->wetland_records[wetland_record_size + wet_surface_k] = 2e-3;
      r->wetland_records[wetland_record_size + wet_manning_n] = 0.2;
    }
    const double before = r->ov_depth[1] + r->ov_depth[2];
    ov_route_explicit(r, spec.dt);
    EXPECT_NEAR(r->ov_qx[1], c.expected, 1e-12 * std::fabs(c.expected) + 1e-300);
    EXPECT_NEAR(r->ov_depth[1] + r->ov_depth[2], before, 1e-16);
  }
}

}  // namespace
