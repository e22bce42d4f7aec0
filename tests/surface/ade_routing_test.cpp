// Overland routing by the alternating-direction schemes against analytic
// sheet-flow solutions (kinematic plane, draining reservoir, tilted
// V-catchment), against conservation of water to round-off, and the face-flow
// rules of wetlands, snowpacks, dikes and roughness.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/threads.h"
#include "surface/cell_runs.h"
#include "surface/manning.h"
#include "surface/surface.h"

using test_support::overland_grid_fixture;
using test_support::record_ptr;
using test_support::scoped_threads;

namespace {

const char* scheme_name(int overtype) { return overtype == 2 ? "ADE" : "ADE-PC"; }

// Rain (m/s) onto every cell for one overland interval, then one overland step.
// Returns the volume of rain added, m3.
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

// --- Kinematic plane: 1 x 50 strip of 10 m cells, S = 0.01, n = 0.03, 50 mm/h.
class KinematicPlane : public ::testing::TestWithParam<int> {};

TEST_P(KinematicPlane, EquilibriumDischargeRiseTimeAndDepthProfile) {
  const int overtype = GetParam();
  const double dx = 10.0, S = 0.01, n = 0.03, i = 50.0 / 1000.0 / 3600.0;
  const int cells = 50;
  const double L = cells * dx;
  overland_grid_fixture spec;
  spec.rows = 1;
  spec.cols = cells;
  spec.gridsize = dx;
  spec.dt = overtype == 2 ? 10.0 : 5.0;
  spec.overtype = overtype;
  spec.outlet_row = 1;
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
  SCOPED_TRACE(scheme_name(overtype));
  // The discharge of single intervals alternates with the sweep order; the
  // equilibrium is the mean over whole sweep cycles.
  EXPECT_NEAR(q_tail, q_eq, 0.005 * q_eq);
  ASSERT_GT(t95, 0.0);
  EXPECT_NEAR(t95, t_e, 0.10 * t_e);
  for (int k = 1; k < cells; ++k) {
    const double h = std::pow(i * n / std::sqrt(S), 0.6) * std::pow(k * dx, 0.6);
    // Rain arrives as one pulse per interval: the mean depth over the interval
    // lies half a pulse above the depth at its end.
    EXPECT_NEAR(rec->ov_depth[k] + 0.5 * i * spec.dt, h, 0.03 * h) << "cell " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, KinematicPlane, ::testing::Values(2, 3));

// --- One cell draining through the outlet: h(t) = (h0^-2/3 + 2/3 k t)^-3/2.
class OneCellReservoir : public ::testing::TestWithParam<int> {};

TEST_P(OneCellReservoir, FollowsAnalyticDecayAndConvergesWithTheStep) {
  const int overtype = GetParam();
  const double dx = 100.0, S = 0.01, n = 0.03, h0 = 0.1, t_end = 600.0;
  const double k = std::sqrt(S) / (n * dx);
  const double exact = std::pow(std::pow(h0, -2.0 / 3.0) + 2.0 / 3.0 * k * t_end, -1.5);
  std::vector<double> errors;
  for (double dt : {20.0, 10.0, 5.0, 2.5}) {
    overland_grid_fixture spec;
    spec.gridsize = dx;
    spec.dt = dt;
    spec.overtype = overtype;
    spec.outslope = S;
    spec.roughness = [&](int, int) { return n; };
    record_ptr rec = test_support::make_overland_record(spec);
    rec->ov_depth[1] = h0;
    for (int s = 0; s < static_cast<int>(t_end / dt + 0.5); ++s) rain_and_step(rec.get(), 0.0);
    const double out = rec->event_outflow_volume;
    // Every drop that left the cell went through the outlet.
    EXPECT_NEAR(out + rec->ov_depth[1] * dx * dx, h0 * dx * dx, 1e-9 * h0 * dx * dx);
    errors.push_back(std::fabs(rec->ov_depth[1] - exact));
  }
  SCOPED_TRACE(scheme_name(overtype));
  EXPECT_LT(errors.back(), 0.01 * exact);
  for (size_t m = 1; m < errors.size(); ++m) {
    EXPECT_LT(errors[m], 0.7 * errors[m - 1]) << "step halving " << m;
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, OneCellReservoir, ::testing::Values(2, 3));

// --- Tilted V-catchment: two 800 m hillslopes (n = 0.015, cross slope 0.05)
// draining into a 20 m channel column (n = 0.15), longitudinal slope 0.02.
struct vcatchment_result {
  double q90 = 0.0;
  double balance_error = 0.0;
  std::vector<double> depths;
};

vcatchment_result run_vcatchment(int overtype, double dt) {
  const int rows = 50, cols = 81, centre = 41;
  const double dx = 20.0, rain = 3e-6;
  overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.gridsize = dx;
  spec.dt = dt;
  spec.overtype = overtype;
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
  const int wet_steps = static_cast<int>(90.0 * 60.0 / dt + 0.5);
  for (int k = 1; k <= 2 * wet_steps; ++k) {
    rain_in += rain_and_step(rec.get(), k <= wet_steps ? rain : 0.0);
    // One sweep cycle (two intervals) ending at 90 minutes.
    if (k == wet_steps - 1 || k == wet_steps) res.q90 += 0.5 * rec->outlet_q;
  }
  const double stored = test_support::surface_volume(rec.get());
  res.balance_error = (rain_in - rec->event_outflow_volume - stored) / rain_in;
  res.depths.assign(rec->ov_depth + 1, rec->ov_depth + 1 + rec->num_active_cells);
  return res;
}

class VCatchment : public ::testing::TestWithParam<int> {};

// A few threads: the grid is small, and the tests run side by side. The
// grids here are small for a team, so that a team still takes them the
// sweeps give each thread team_cells cells (or the cells asked) instead of
// the usual share.
constexpr long team_cells = 4096;

TEST_P(VCatchment, OutletDischargeAt90MinutesAndWaterBalance) {
  const int overtype = GetParam();
  scoped_threads threads(2, team_cells);
  const vcatchment_result r = run_vcatchment(overtype, overtype == 2 ? 10.0 : 5.0);
  SCOPED_TRACE(scheme_name(overtype));
  EXPECT_NEAR(r.q90, 4.86, 0.01 * 4.86);
  EXPECT_LT(std::fabs(r.balance_error), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Schemes, VCatchment, ::testing::Values(2, 3));

// Tilted V-catchments: hillslopes (cross slope 0.05, n 0.015) on either side
// of a 20 m wide centre strip (n 0.15) that is flat across and falls 0.02
// toward the outlet, the left strip cell of the last row. At 10 m the strip is
// two cells wide, so half of its water crosses the flat face into the outlet
// cell. At equilibrium the outlet discharge of every interval equals the rain
// on the catchment, whatever the time step: neither the sweep order nor the
// number of sub-steps may show in it.
struct equilibrium_case {
  double dx, dt;
  double hillslope, length;  // m
};
class AdeEquilibrium : public ::testing::TestWithParam<equilibrium_case> {};

TEST_P(AdeEquilibrium, OutletDischargeIsSteadyAtEveryInterval) {
  const equilibrium_case& c = GetParam();
  const double dx = c.dx, dt = c.dt, rain = 3e-6;
  const int strip = static_cast<int>(std::lround(20.0 / dx));
  const int side = static_cast<int>(std::lround(c.hillslope / dx));
  const int rows = static_cast<int>(std::lround(c.length / dx)), cols = 2 * side + strip;
  overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.gridsize = dx;
  spec.dt = dt;
  spec.outlet_row = rows;
  spec.outlet_col = side + 1;
  spec.outslope = 0.02;
  const auto in_strip = [&](int col) { return col > side && col <= side + strip; };
  spec.elevation = [&](int row, int col) {
    const int away = col <= side ? side + 1 - col : (col > side + strip ? col - side - strip : 0);
    return 0.05 * away * dx + 0.02 * (rows - row) * dx;
  };
  spec.roughness = [&](int, int col) { return in_strip(col) ? 0.15 : 0.015; };
  scoped_threads threads(2, team_cells);
  record_ptr rec = test_support::make_overland_record(spec);
  const double q_eq = rain * rows * cols * dx * dx;
  const int steps = static_cast<int>(90.0 * 60.0 / dt);
  double rain_in = 0.0, lo = 1e9, hi = 0.0;
  for (int k = 1; k <= steps; ++k) {
    rain_in += rain_and_step(rec.get(), rain);
    if (k > steps - static_cast<int>(15.0 * 60.0 / dt)) {
      lo = std::min(lo, rec->outlet_q);
      hi = std::max(hi, rec->outlet_q);
    }
  }
  EXPECT_GT(lo, (1.0 - 0.002) * q_eq);
  EXPECT_LT(hi, (1.0 + 0.002) * q_eq);
  const double stored = test_support::surface_volume(rec.get());
  EXPECT_NEAR(rain_in, rec->event_outflow_volume + stored, 1e-9 * rain_in);
}

// The full 800 m x 1000 m catchment at 20 m with 2 and 4 s steps, where the
// stable sub-step lies near the step, and at 10 m with 10 s steps, where
// four sub-steps an interval whose pass orders started alternately xy and yx
// made the intervals alternate by 0.44 %; reduced ones elsewhere.
INSTANTIATE_TEST_SUITE_P(
    StripOneAndTwoCellsWide, AdeEquilibrium,
    ::testing::Values(equilibrium_case{20.0, 1.0, 200.0, 300.0},
                      equilibrium_case{20.0, 2.0, 800.0, 1000.0},
                      equilibrium_case{20.0, 4.0, 800.0, 1000.0},
                      equilibrium_case{20.0, 10.0, 800.0, 1000.0},
                      equilibrium_case{10.0, 10.0, 200.0, 300.0},
                      equilibrium_case{10.0, 10.0, 800.0, 1000.0}));

// At 5 m the strip is four cells wide, and a few narrow lanes drain far
// faster than the hillslopes: the bottom row, carrying the hillslope water
// sideways along the closed lower edge, the smooth cells beside the rough
// strip and the strip itself. Those cells alone take several shorter updates
// within a sub-step. The rising limb must stay smooth through the switch, the
// outlet still settle at the rain on the catchment, the water balance close
// to round-off, and the depths not depend on the number of threads nor on
// the team changing from one interval to the next.
TEST(AdeFastLanes, ShorterUpdatesForTheFastCellsKeepBalanceAndEquilibrium) {
  const double dx = 5.0, dt = 10.0, rain = 3e-6;
  const int strip = 4, side = 80, rows = 60, cols = 2 * side + strip;
  overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.gridsize = dx;
  spec.dt = dt;
  spec.outlet_row = rows;
  spec.outlet_col = side + 2;
  spec.outslope = 0.02;
  const auto in_strip = [&](int col) { return col > side && col <= side + strip; };
  spec.elevation = [&](int row, int col) {
    const int away = col <= side ? side + 1 - col : (col > side + strip ? col - side - strip : 0);
    return 0.05 * away * dx + 0.02 * (rows - row) * dx;
  };
  spec.roughness = [&](int, int col) { return in_strip(col) ? 0.15 : 0.015; };
  const double q_eq = rain * rows * cols * dx * dx;
  const int steps = static_cast<int>(70.0 * 60.0 / dt);
  struct outcome {
    std::vector<double> h;
    double lo = 1e9, hi = 0.0, balance = 0.0, kink = 0.0;
    std::size_t lanes = 0;
  };
  // With `switching` the team changes from interval to interval, between
  // one thread and `threads`, as the program's choice of team by time may.
  const auto run = [&](int threads, bool switching = false) {
    scoped_threads team(threads, team_cells);
    record_ptr rec = test_support::make_overland_record(spec);
    outcome o;
    double rain_in = 0.0;
    std::vector<double> q;
    for (int k = 1; k <= steps; ++k) {
      if (switching) omp_set_num_threads(k % 3 == 0 ? 1 : threads);
      rain_in += rain_and_step(rec.get(), rain);
      q.push_back(rec->outlet_q);
      o.lanes = std::max(o.lanes, rec->ade_lanes[0].size() + rec->ade_lanes[1].size());
      if (k > steps - static_cast<int>(10.0 * 60.0 / dt)) {
        o.lo = std::min(o.lo, rec->outlet_q);
        o.hi = std::max(o.hi, rec->outlet_q);
      }
    }
    // Rising limb: how far an interval's discharge departs from the mean of
    // its neighbours, over the discharge.
    for (std::size_t k = 1; k + 1 < q.size(); ++k) {
      if (q[k] < 0.1 * q_eq || q[k] > 0.98 * q_eq) continue;
      o.kink = std::max(o.kink, std::fabs(q[k] - 0.5 * (q[k - 1] + q[k + 1])) / q[k]);
    }
    o.balance = (rain_in - rec->event_outflow_volume - test_support::surface_volume(rec.get())) / rain_in;
    o.h.assign(rec->ov_depth.data() + 1, rec->ov_depth.data() + 1 + rec->num_active_cells);
    return o;
  };
  const outcome one = run(1);
  EXPECT_GT(one.lanes, 0u);
  EXPECT_LE(one.lanes, static_cast<std::size_t>(rows * cols / 20));
  EXPECT_GT(one.lo, (1.0 - 0.002) * q_eq);
  EXPECT_LT(one.hi, (1.0 + 0.002) * q_eq);
  EXPECT_LT(std::fabs(one.balance), 1e-9);
  // The fast cells switching on or the sub-step lengthening leaves no kink
  // in the rising limb (a sudden longer sub-step gave 4.3 %).
  EXPECT_LT(one.kink, 0.015);
  for (const bool switching : {false, true}) {
    const outcome many = run(3, switching);
    ASSERT_EQ(one.h.size(), many.h.size());
    for (std::size_t c = 0; c < one.h.size(); ++c) {
      ASSERT_EQ(one.h[c], many.h[c]) << "cell " << c + 1 << (switching ? ", team switching" : "");
    }
  }
}

TEST(AdeThreads, OneAndManyThreadsGiveIdenticalDepths) {
  for (int overtype : {2, 3}) {
    const double dt = overtype == 2 ? 30.0 : 5.0;  // ADE with sub-steps and restarts
    vcatchment_result one, many;
    {
      scoped_threads threads(1, team_cells);
      one = run_vcatchment(overtype, dt);
    }
    {
      // Shares of a few hundred cells, so that the 4,050 cells get a team.
      scoped_threads threads(3, 256);
      many = run_vcatchment(overtype, dt);
    }
    ASSERT_EQ(one.depths.size(), many.depths.size());
    for (size_t c = 0; c < one.depths.size(); ++c) {
      ASSERT_EQ(one.depths[c], many.depths[c]) << scheme_name(overtype) << " cell " << c + 1;
    }
  }
}

// Head-type boundary cells keep their level and book its change as
// boundary loss, gain or outlet volume. On a grid of more than one chunk of
// cells those volumes are summed chunk by chunk, so that, like the depths,
// they come out the same to the bit on any team (the team may change from
// interval to interval).
TEST(OverlandTeams, HeadBoundaryVolumesDoNotDependOnTheTeam) {
  overland_grid_fixture spec;
  spec.rows = 140;
  spec.cols = 140;  // 19,600 cells: two chunks
  spec.gridsize = 10.0;
  spec.dt = 10.0;
  spec.outlet_row = 140;
  spec.outlet_col = 70;
  spec.elevation = [](int row, int col) {
    return 0.01 * (140 - row) * 10.0 + 0.004 * std::abs(col - 70) * 10.0 +
           0.003 * ((row * 7 + col * 13) % 5);
  };
  for (int overtype : {1, 2, 3}) {  // explicit, ADE, ADE-PC
    spec.overtype = overtype;
    struct outcome {
      double loss = 0.0, gain = 0.0, out = 0.0;
      std::vector<double> h;
    };
    const auto run = [&](int threads) {
      scoped_threads team(threads, team_cells);
      record_ptr rec = test_support::make_overland_record(spec);
      model_record* r = rec.get();
      const int n = r->num_active_cells;
      r->ov_boundary = 1;
      r->boundary_type.alloc(n);
      for (int i = 1; i <= n; ++i) {
        r->ov_depth[i] = 0.001 + 0.02 * ((i * 17) % 11) / 11.0;
        // Head cells: the first column, and scattered cells that rise or fall.
        r->boundary_type[i] = (i - 1) % 140 == 0 || i % 97 == 0 ? 2 : 0;
      }
      outcome o;
      for (int k = 0; k < 12; ++k) {
        const double v = overtype == 1 ? ov_route_explicit(r, spec.dt) : ov_route_ade(r, spec.dt);
        EXPECT_GE(v, 0.0);
        o.out += v;
        r->ov_sweep_order = r->ov_sweep_order == 1 ? 2 : 1;
      }
      o.loss = r->vol_head_bdy_loss;
      o.gain = r->vol_head_bdy_gain;
      o.h.assign(r->ov_depth.data() + 1, r->ov_depth.data() + 1 + n);
      return o;
    };
    const outcome one = run(1), many = run(3);
    SCOPED_TRACE(overtype == 1 ? "explicit" : scheme_name(overtype));
    EXPECT_GT(one.loss + one.gain, 0.0);
    EXPECT_EQ(one.loss, many.loss);
    EXPECT_EQ(one.gain, many.gain);
    EXPECT_EQ(one.out, many.out);
    ASSERT_EQ(one.h.size(), many.h.size());
    for (std::size_t c = 0; c < one.h.size(); ++c) ASSERT_EQ(one.h[c], many.h[c]) << "cell " << c + 1;
  }
}

// --- Face-flow rules, read from the first pass of one very short ADE call.

// Depths, face volumes and flows of a grid after some ADE intervals, and the
// volume that left it.
struct swept_outcome {
  std::vector<double> h, vx, vy, qx, qy;
  double out = 0.0;
  int fewest = 1 << 30, most = 0;  // sub-steps an interval
};

struct team_case {
  int threads;
  long cells_per_thread;
};

// Routes the grid of `spec` (depths, retention and dikes from the cell
// number) for `intervals` intervals of dt, alternating the lead direction,
// by the single sweep or by working out every face first and then updating.
swept_outcome route_sweep_case(const overland_grid_fixture& spec, bool single_sweep, team_case tc,
                               double dt, int intervals) {
  scoped_threads team(tc.threads, tc.cells_per_thread);
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  const int n = r->num_active_cells;
  r->dike_map_flag = 1;
  r->dike_mask.alloc(n);
  for (int i = 1; i <= n; ++i) {
    r->ov_depth[i] = i % 13 == 0 ? 0.0 : 0.002 + 0.03 * ((i * 17) % 11) / 11.0;
    r->retention_depth[i] = i % 5 == 0 ? 0.004 : 0.0;
    r->dike_mask[i] = i % 29 == 0 ? 2 : (i % 31 == 0 ? 4 : 0);
  }
  if (!single_sweep) r->ade_sweep_order_ok = -1;
  swept_outcome o;
  for (int k = 0; k < intervals; ++k) {
    const double v = ov_route_ade(r, dt);
    EXPECT_GE(v, 0.0);
    o.out += v;
    o.fewest = std::min(o.fewest, r->ade_substeps_taken);
    o.most = std::max(o.most, r->ade_substeps_taken);
    r->ov_sweep_order = r->ov_sweep_order == 1 ? 2 : 1;
  }
  EXPECT_EQ(r->ade_sweep_order_ok, single_sweep ? 1 : -1);
  const auto cells = [n](const double* a) { return std::vector<double>(a + 1, a + 1 + n); };
  o.h = cells(r->ov_depth);
  o.vx = cells(r->ov_vol_x);
  o.vy = cells(r->ov_vol_y);
  o.qx = cells(r->ov_qx);
  o.qy = cells(r->ov_qy);
  return o;
}

void expect_same_to_the_bit(const swept_outcome& swept, const swept_outcome& faces_first) {
  EXPECT_EQ(swept.out, faces_first.out);
  ASSERT_EQ(swept.h.size(), faces_first.h.size());
  for (size_t c = 0; c < swept.h.size(); ++c) {
    ASSERT_EQ(swept.h[c], faces_first.h[c]) << "cell " << c + 1;
    ASSERT_EQ(swept.vx[c], faces_first.vx[c]) << "cell " << c + 1;
    ASSERT_EQ(swept.vy[c], faces_first.vy[c]) << "cell " << c + 1;
    ASSERT_EQ(swept.qx[c], faces_first.qx[c]) << "cell " << c + 1;
    ASSERT_EQ(swept.qy[c], faces_first.qy[c]) << "cell " << c + 1;
  }
}

// A rippled grid of rows x cols cells of 10 m falling to the lower right,
// with a gap about every `gap_every` cells (none in the last row, which
// holds the outlet) and roughness varying from cell to cell.
overland_grid_fixture swept_grid(int rows, int cols, int gap_every) {
  overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.gridsize = 10.0;
  spec.dt = 20.0;
  spec.outlet_row = rows;
  spec.outlet_col = cols;
  spec.active = [rows, gap_every](int row, int col) {
    return (row * 7 + col * 3) % gap_every != 0 || row == rows;
  };
  spec.elevation = [rows, cols](int row, int col) {
    return 0.01 * (cols - col) * 10.0 + 0.004 * (rows - row) * 10.0 + 0.03 * ((row * 5 + col * 11) % 7);
  };
  spec.roughness = [](int row, int col) { return 0.02 + 0.01 * ((row + 2 * col) % 4); };
  return spec;
}

// A grid large enough for a team of two (with each thread given at least
// team_cells cells), with gaps in the watershed so that the
// step from a cell to the one below varies, a rippled surface so that water
// moves both ways across faces, dry cells, retention and dikes. The single
// sweep that works out each face flow where it applies it must give, on one
// thread and on a team, to the last bit what working out every face first and
// then updating gives: with intervals of several sub-steps and of one, and
// with teams of 3 to 64 threads, which sweep in shares of 8 rows and more
// (the cells near either end of a share wait for the neighbouring shares),
// fewer or more shares than threads. The
// gaps leave runs of cells whose neighbours lie the same step away, which
// the sweep loads in order, between cells it reaches through the links.
TEST(AdeThreads, SingleSweepMatchesFacesThenUpdateOnOneThreadAndATeam) {
  const overland_grid_fixture spec = swept_grid(96, 100, 41);
  for (double dt : {spec.dt, 0.5}) {
    const swept_outcome faces_first = route_sweep_case(spec, false, {1, 4096}, dt, 12);
    // Both kinds of interval are met: split into sub-steps, and whole.
    if (dt == spec.dt) {
      EXPECT_GT(faces_first.most, 1);
    } else {
      EXPECT_EQ(faces_first.fewest, 1);
    }
    for (team_case tc : {team_case{1, 4096}, team_case{3, 4096}, team_case{7, 64}, team_case{64, 32}}) {
      SCOPED_TRACE(testing::Message() << tc.threads << " threads, interval " << dt << " s");
      expect_same_to_the_bit(route_sweep_case(spec, true, tc, dt, 12), faces_first);
    }
  }
}

// Grids of a million cells and more store the face volumes and start depths
// of the sweeps straight to memory; the values must be the same.
TEST(AdeThreads, SingleSweepOfAMillionCellsMatchesFacesThenUpdate) {
  const overland_grid_fixture spec = swept_grid(1030, 1024, 401);
  for (double dt : {spec.dt, 0.5}) {
    const swept_outcome faces_first = route_sweep_case(spec, false, {1, 4096}, dt, 2);
    ASSERT_GE(faces_first.h.size(), std::size_t{1} << 20);
    for (team_case tc : {team_case{1, 4096}, team_case{3, 4096}}) {
      SCOPED_TRACE(testing::Message() << tc.threads << " threads, interval " << dt << " s");
      expect_same_to_the_bit(route_sweep_case(spec, true, tc, dt, 2), faces_first);
    }
  }
}

// Runs of equal steps to the neighbours, and the pieces a range of cells
// falls into: every range comes out whole, in order, each piece in one run
// and with that run's step, and the cells of a step's run have their
// neighbour that step away.
TEST(AdeCellRuns, PiecesTileEveryRangeAndKeepTheRunsSteps) {
  // Links to the right of a 3 x 20 grid: the last cell of each row has none,
  // and the second row (cells 21-38) lacks two cells after its fourth, so
  // its runs are 3 and 13 cells long.
  std::vector<int> link(1, 0);
  const int row_len[] = {20, 18, 20};
  int c = 0;
  for (int len : row_len) {
    for (int k = 1; k <= len; ++k) link.push_back(k < len ? c + k + 1 : 0);
    c += len;
  }
  link[20 + 4] = 0;  // no face across the gap
  const int n = c;
  struct runs_case {
    int min_length;
    std::vector<cell_run> expected;
  };
  for (const runs_case& rc :
       {runs_case{16, {{1, 1}, {20, 0}, {39, 1}, {58, 0}}},
        runs_case{4, {{1, 1}, {20, 0}, {25, 1}, {38, 0}, {39, 1}, {58, 0}}},
        runs_case{3, {{1, 1}, {20, 0}, {21, 1}, {24, 0}, {25, 1}, {38, 0}, {39, 1}, {58, 0}}}}) {
    const std::vector<cell_run> runs = cell_runs_of(link.data(), n, rc.min_length);
    EXPECT_EQ(runs, rc.expected) << "shortest run " << rc.min_length;
    for (const cell_run& r : runs) {
      const int end = &r == &runs.back() ? n : (&r + 1)->first - 1;
      for (int i = r.first; r.second != 0 && i <= end; ++i) {
        ASSERT_EQ(link[i], i + r.second);
      }
    }
    for (int a = 1; a <= n; ++a) {
      for (int b = a; b <= n; ++b) {
        int next = a;
        for (run_pieces p(runs.data(), static_cast<int>(runs.size()), a, b); p.more(); p.next()) {
          ASSERT_EQ(p.x, next);
          ASSERT_LE(p.x, p.y);
          ASSERT_LE(p.y, b);
          int k = 0;
          while (k + 1 < static_cast<int>(runs.size()) && runs[k + 1].first <= p.x) ++k;
          ASSERT_EQ(p.step, runs[k].second) << a << ".." << b;
          if (k + 1 < static_cast<int>(runs.size())) {
            ASSERT_LT(p.y, runs[k + 1].first);
          }
          next = p.y + 1;
        }
        ASSERT_EQ(next, b + 1) << a << ".." << b;
      }
    }
  }
  int pieces = 0;
  for (run_pieces p(nullptr, 0, 3, 9); p.more(); p.next()) {
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 9);
    EXPECT_EQ(p.step, 0);
    ++pieces;
  }
  EXPECT_EQ(pieces, 1);
}

struct face_case {
  const char* name;
  bool y_face;         // the two cells one above the other, else side by side
  double z1, z2;       // ground of the upper/left and lower/right cell, m
  double h1, h2;       // depths, m
  double n1, n2;       // roughness
  double ret1, ret2;   // retention depths, m
  int wet1, wet2;      // wetland id of each cell (0 none)
  double snow1;        // snow water equivalent on cell 1, m
  int dike1;           // dike bits of cell 1
  double expected;     // discharge through the face, m3/s (+ from cell 1 to cell 2)
  int lake_at = 0;      // the cell (1 or 2) that lies in a channel lake, 0 none
  double lake_level = 0.0;  // that lake's water level, m
};

// Wetland 1: layer 0.05 m, layer k 1e-3 /s, transition 0.1 m, surface k 2e-3 /s, n 0.2.
constexpr double wl = 0.05, wk = 1e-3, wt = 0.1, wsk = 2e-3, wn = 0.2;
constexpr double g = 10.0;
const double e53 = 5.0 / 3.0;

double blend(double s, double d, double e) {
  const double qm = (s > 0 ? 1.0 : -1.0) * std::sqrt(std::fabs(s)) / wn * std::pow(d, e);
  const double ql = d * s * wsk;
  return d < wt ? qm * d / wt + (1.0 - d / wt) * ql : qm;
}

// A face case with ordinary, dry-retention cells and roughness 0.03, then changed.
face_case base(const char* name, bool y_face, double z1, double z2, double h1, double h2) {
  return face_case{name, y_face, z1, z2, h1, h2, 0.03, 0.03, 0.0, 0.0, 0, 0, 0.0, 0, 0.0, 0, 0.0};
}

std::vector<face_case> face_cases() {
  const double s_down = 0.1 / g;  // 0.1 m fall over one cell
  std::vector<face_case> v;
  face_case c = base("ordinary, downhill: giver's roughness", false, 0.1, 0.0, 0.02, 0.02);
  c.n2 = 0.06;
  c.expected = g / 0.03 * std::pow(0.02, e53) * std::sqrt(s_down);
  v.push_back(c);
  c = base("ordinary, water leaves the right cell on an x face: its roughness", false, 0.0, 0.1,
           0.02, 0.02);
  c.n2 = 0.06;
  c.expected = -g / 0.06 * std::pow(0.02, e53) * std::sqrt(s_down);
  v.push_back(c);
  c = base("ordinary, water moves up on a y face: receiver's roughness", true, 0.0, 0.1, 0.02,
           0.02);
  c.n2 = 0.06;
  c.expected = -g / 0.03 * std::pow(0.02, e53) * std::sqrt(s_down);
  v.push_back(c);
  c = base("flow depth above retention only", false, 0.1, 0.0, 0.02, 0.0);
  c.ret1 = 0.005;
  c.expected = g / 0.03 * std::pow(0.015, e53) * std::sqrt(0.12 / g);
  v.push_back(c);
  c = base("water held in retention does not flow", false, 0.1, 0.0, 0.004, 0.0);
  c.ret1 = 0.005;
  v.push_back(c);
  c = base("dike on the right side stops the flow", false, 0.1, 0.0, 0.02, 0.0);
  c.dike1 = 2;
  v.push_back(c);
  c = base("wetland within its layer", false, 0.1, 0.0, 0.03, 0.0);
  c.wet1 = 1;
  c.expected = wk * (0.13 / g) * 0.03 * g;
  v.push_back(c);
  c = base("wetland above its layer, in the transition", false, 0.1, 0.0, 0.09, 0.0);
  c.wet1 = 1;
  c.expected = (0.19 / g * wl * wk + blend(0.19 / g, 0.04, e53)) * g;
  v.push_back(c);
  c = base("wetland above its layer and transition, y face exponent 1.25", true, 0.1, 0.0, 0.2,
           0.0);
  c.wet1 = 1;
  c.expected = (0.3 / g * wl * wk + blend(0.3 / g, 0.15, 1.25)) * g;
  v.push_back(c);
  c = base("ordinary cell beside a wetland within its layer receives nothing", false, 0.0, 0.1,
           0.0, 0.04);
  c.wet2 = 1;
  v.push_back(c);
  c = base("ordinary cell below a wetland above its layer: blend, exponent 5/3, no layer term",
           true, 0.0, 0.1, 0.0, 0.09);
  c.wet2 = 1;
  c.expected = blend(-0.19 / g, 0.04, e53) * g;
  v.push_back(c);
  // A wetland beside a channel lake gives the water above its retention, also
  // while its depth lies within the wetland layer, on either side of the lake.
  c = base("wetland right of a channel lake spills into it above its retention", false, 0.0,
           0.1, 0.0, 0.04);
  c.wet2 = 1;
  c.ret2 = 0.01;
  c.lake_at = 1;
  c.lake_level = 0.05;
  c.expected = -g / 0.03 * std::pow(0.03, e53) * std::sqrt(0.09 / g);
  v.push_back(c);
  c = base("wetland left of a channel lake spills into it above its retention", false, 0.1, 0.0,
           0.04, 0.0);
  c.wet1 = 1;
  c.ret1 = 0.01;
  c.lake_at = 2;
  c.lake_level = 0.05;
  c.expected = g / 0.03 * std::pow(0.03, e53) * std::sqrt(0.09 / g);
  v.push_back(c);
  c = base("snowpack: Darcy flow out of the snow-covered cell, even uphill", false, 0.0, 0.1,
           0.02, 0.0);
  c.snow1 = 0.1;
  c.expected = 19.98 * (0.08 / g) / 0.5 * g * 0.02;
  v.push_back(c);
  return v;
}

TEST(AdeFaceFlow, FollowsTheFaceRules) {
  for (const face_case& c : face_cases()) {
    overland_grid_fixture spec;
    spec.rows = c.y_face ? 2 : 1;
    spec.cols = c.y_face ? 1 : 2;
    spec.gridsize = g;
    spec.dt = 1e-3;
    spec.outslope = 0.0;
    spec.elevation = [&](int row, int col) { return (row + col == 2) ? c.z1 : c.z2; };
    spec.roughness = [&](int row, int col) { return (row + col == 2) ? c.n1 : c.n2; };
    record_ptr rec = test_support::make_overland_record(spec);
    model_record* r = rec.get();
    r->chan_explic = 1;  // no outlet outflow
    r->ov_sweep_order = c.y_face ? 2 : 1;
    r->ov_depth[1] = c.h1;
    r->ov_depth[2] = c.h2;
    r->retention_depth[1] = c.ret1;
    r->retention_depth[2] = c.ret2;
    if (c.wet1 || c.wet2) {
      r->wetlands_flag = 1;
      r->wetland_mask.alloc(2, "wetland_mask");
      r->wetland_records.alloc(2 * wetland_record_size);
      r->wetland_mask[1] = c.wet1;
      r->wetland_mask[2] = c.wet2;
      double* w = r->wetland_records + wetland_record_size;
      w[wet_layer_depth] = wl;
      w[wet_layer_k] = wk;
      w[wet_transition_depth] = wt;
      w[wet_surface_k] = wsk;
      w[wet_manning_n] = wn;
    }
    if (c.snow1 > 0.0) {
      r->snow_present = 1;
      r->route_lat_snow = 1;
      r->swe.alloc(2);
      r->sn_stat.alloc(2, 22, "sn_stat");
      r->swe[1] = c.snow1;
      r->sn_stat[1][10] = 0.5;
    }
    if (c.lake_at != 0) {
      r->chan_lake_flag = 1;
      r->num_lakes = 1;
      r->lake_mask.alloc(2, "lake_mask");
      r->lake_mask[c.lake_at] = 1;
      r->lake_wse.alloc(1);
      r->lake_volume.alloc(1);
      r->lake_ov_capture.alloc(1);
      r->lake_ov_out_vol.alloc(1);
      r->lake_wse[1] = c.lake_level;
      r->lake_volume[1] = 100.0;
    }
    if (c.dike1) {
      r->dike_map_flag = 1;
      r->dike_mask.alloc(2, "dike_mask");
      r->dike_mask[1] = c.dike1;
    }
    ASSERT_GE(ov_route_ade(r, spec.dt), 0.0) << c.name;
    const double q = c.y_face ? r->ov_qy[1] : r->ov_qx[1];
    EXPECT_NEAR(q, c.expected, 1e-12 + 1e-9 * std::fabs(c.expected)) << c.name;
    r->swe.release();
    r->sn_stat.release();
  }
}

// --- Sub-step control.
TEST(AdeSubsteps, ShrinksForFastFlowAndCarriesTheStepToTheNextInterval) {
  overland_grid_fixture spec;
  spec.rows = 1;
  spec.cols = 10;
  spec.gridsize = 10.0;
  spec.dt = 60.0;
  spec.outlet_col = 10;
  spec.elevation = [](int, int col) { return (10 - col) * 0.5; };  // steep: 5 %
  spec.roughness = [](int, int) { return 0.02; };
  record_ptr rec = test_support::make_overland_record(spec);
  for (int i = 1; i <= 10; ++i) rec->ov_depth[i] = 0.2;
  const double before = test_support::surface_volume(rec.get());
  // The first interval is routed whole; its passes show the flow is too fast
  // for that, and the next interval is split.
  double out = ov_route_ade(rec.get(), spec.dt);
  EXPECT_LT(rec->ade_step_estimate, 0.5 * spec.dt);
  out += ov_route_ade(rec.get(), spec.dt);
  EXPECT_LE(rec->ade_last_substep, rec->ade_step_estimate * (1.0 + 1e-12));
  EXPECT_GE(rec->ade_last_substep, 0.001);
  for (int i = 1; i <= 10; ++i) EXPECT_GE(rec->ov_depth[i], 0.0);
  EXPECT_NEAR(before, test_support::surface_volume(rec.get()) + out, 1e-12 * before);
  // Once the grid is dry nothing limits the step: the interval after the
  // first dry one takes the whole of it.
  ASSERT_LT(rec->ade_last_substep, 0.5 * spec.dt);
  for (int i = 1; i <= 10; ++i) rec->ov_depth[i] = 0.0;
  ov_route_ade(rec.get(), spec.dt);
  for (int i = 1; i <= 10; ++i) rec->ov_depth[i] = 0.0;
  ov_route_ade(rec.get(), spec.dt);
  EXPECT_EQ(rec->ade_last_substep, spec.dt);
}

TEST(AdeSubsteps, StopsTheRunWhenTheStepFallsBelowAMillisecond) {
  overland_grid_fixture spec;
  spec.rows = 1;
  spec.cols = 2;
  spec.dt = 10.0;
  spec.elevation = [](int, int col) { return col == 1 ? 1.0 : 0.0; };
  // So smooth that every sub-step empties cell 1 past its last drop.
  spec.roughness = [](int, int) { return 1e-12; };
  record_ptr rec = test_support::make_overland_record(spec);
  rec->ov_depth[1] = 0.1;
  status = status_record();
  testing::internal::CaptureStdout();
  const double r = ov_route_ade(rec.get(), spec.dt);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, -1.0);
  EXPECT_NE(printed.find("The ADE overland routing time step is getting really small\n"),
            std::string::npos);
  EXPECT_NE(printed.find("Reduce the model time step by a factor of 2 and try again.\n"),
            std::string::npos);
  EXPECT_EQ(rec->ov_depth[1], 0.1);  // the interval's start depths are kept
  status = status_record();
}

TEST(AdeSubsteps, NegativeDepthHandedInIsReportedAndZeroed) {
  overland_grid_fixture spec;
  spec.rows = 1;
  spec.cols = 3;
  record_ptr rec = test_support::make_overland_record(spec);
  rec->ov_depth[2] = -0.01;
  testing::internal::CaptureStdout();
  ov_route_ade(rec.get(), spec.dt);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("A negative number for water depth has been sent to overland routing "
                         "for overland cell 2 \nValue being set to zero\n"),
            std::string::npos);
  EXPECT_EQ(rec->ov_depth[2], 0.0);
}

// A depth a hair below zero (the round-off of a step that emptied the cell)
// is dry: it neither stops the routing with the small-step message nor is
// reported as a negative depth.
TEST(AdeSubsteps, DepthAHairBelowZeroIsDry) {
  for (const int rows : {1, 3})
  for (const double hair : {-1e-22, -1e-17}) {
    SCOPED_TRACE(testing::Message() << rows << " rows, depth " << hair);
    overland_grid_fixture spec;
    spec.rows = rows;
    spec.cols = 3;
    record_ptr rec = test_support::make_overland_record(spec);
    rec->ov_depth[2] = hair;
    status = status_record();
    testing::internal::CaptureStdout();
    const double r = ov_route_ade(rec.get(), spec.dt);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(r, -1.0) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(rec->ov_depth[2], 0.0);
    EXPECT_EQ(status.code, 0);
  }
}

// --- Head boundaries and lakes exchange water with the grid; nothing is lost.
class AdeExchange : public ::testing::TestWithParam<int> {};

TEST_P(AdeExchange, HeadBoundaryAndChannelLakeConserveWater) {
  overland_grid_fixture spec;
  spec.rows = 2;
  spec.cols = 4;
  spec.gridsize = 10.0;
  spec.dt = GetParam() == 2 ? 10.0 : 1.0;  // the predictor-corrector has no step control
  spec.overtype = GetParam();
  spec.outlet_row = 2;
  spec.outlet_col = 4;
  spec.elevation = [](int row, int col) { return 0.3 - 0.05 * col - 0.02 * row; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  const double g2 = 100.0;
  for (int i = 1; i <= r->num_active_cells; ++i) r->ov_depth[i] = 0.05;
  // Cell (1, 4) holds a fixed level; cell (2, 1) lies in channel lake 1.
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
      if (i != lake_cell) v += r->ov_depth[i] * g2;
    }
    return v;
  };
  const double start = grid_water() + r->lake_volume[1];
  double out = 0.0, lake_in = 0.0, lake_out = 0.0;
  for (int k = 0; k < 30; ++k) {
    out += ov_route_ade(r, spec.dt);
    lake_in += r->lake_ov_capture[1];
    lake_out += r->lake_ov_out_vol[1];
    r->lake_ov_capture[1] = r->lake_ov_out_vol[1] = 0.0;
  }
  const double end = grid_water() + r->lake_volume[1];
  const double bdy = r->vol_head_bdy_loss - r->vol_head_bdy_gain;
  SCOPED_TRACE(scheme_name(spec.overtype));
  EXPECT_GT(lake_out, 0.0);  // the higher lake spilled onto its neighbours
  EXPECT_NEAR(r->lake_volume[1], 1000.0 + lake_in - lake_out, 1e-9);
  EXPECT_NEAR(start, end + out + bdy, 1e-10 * start);
  EXPECT_DOUBLE_EQ(r->ov_depth[head], 0.05);
}

TEST_P(AdeExchange, OverlandLakeTakesAndGivesWithoutLoss) {
  overland_grid_fixture spec;
  spec.rows = 3;
  spec.cols = 3;
  spec.gridsize = 10.0;
  spec.dt = GetParam() == 2 ? 10.0 : 1.0;
  spec.overtype = GetParam();
  spec.outlet_row = 3;
  spec.outlet_col = 3;
  spec.elevation = [](int row, int col) { return 0.2 - 0.03 * col - 0.01 * row; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  for (int i = 1; i <= r->num_active_cells; ++i) r->ov_depth[i] = 0.03;
  // The centre cell is overland lake 1, standing above its upslope neighbours.
  r->overland_lake_map_flag = 1;
  r->num_olakes = 1;
  r->oland_lake_new.alloc(r->num_active_cells, "oland_lake_new");
  const int lake_cell = test_support::cell_at(r, 2, 2);
  r->oland_lake_new[lake_cell] = 1;
  r->olake_records.alloc(1, "olake_records");
  r->olake_records[1].wse = r->cell_elevation[lake_cell] + 0.1;
  auto grid_water = [&]() {
    double v = 0.0;
    for (int i = 1; i <= r->num_active_cells; ++i) {
      if (i != lake_cell) v += r->ov_depth[i] * 100.0;
    }
    return v;
  };
  const double start = grid_water();
  double out = 0.0;
  for (int k = 0; k < 20; ++k) out += ov_route_ade(r, spec.dt);
  SCOPED_TRACE(scheme_name(spec.overtype));
  EXPECT_NE(r->olake_records[1].inflow, 0.0);
  EXPECT_NEAR(start, grid_water() + out + r->olake_records[1].inflow, 1e-10 * start);
}

INSTANTIATE_TEST_SUITE_P(Schemes, AdeExchange, ::testing::Values(2, 3));

TEST(ManningOutlet, NormalDepthVolumeIsCappedAtTheWaterHeld) {
  // 10 m cell, n 0.03, 0.1 m deep, slope 0.01: Q = 10/0.03 * 0.1^(5/3) * 0.1.
  const double q = 10.0 / 0.03 * std::pow(0.1, 5.0 / 3.0) * 0.1;
  EXPECT_NEAR(outlet_normal_volume(1.0, 10.0, 0.03, 0.1, 0.01), q, 1e-12);
  EXPECT_DOUBLE_EQ(outlet_normal_volume(1e6, 10.0, 0.03, 0.1, 0.01), 10.0);
  EXPECT_EQ(outlet_normal_volume(1.0, 10.0, 0.03, -0.1, 0.01), 0.0);
}

// depth^(5/3) against the cube root in extended precision, over depths from
// far below a film to far above any flood, across the edges of the range
// where the exponent-bit guess is used.
TEST(ManningDepthPower, WithinThreeUnitsInTheLastPlace) {
  double worst = 0.0;
  for (double e = -153.0; e <= 153.0; e += 0.0137) {
    const double d = std::pow(10.0, e);
    const long double exact = static_cast<long double>(d) * cbrtl(static_cast<long double>(d) * d);
    const double got = depth_five_thirds(d);
    const long double rel = fabsl(got - exact) / exact;
    worst = std::max(worst, static_cast<double>(rel));
  }
  EXPECT_LT(worst, 3.0 * 2.220446049250313e-16);
  EXPECT_EQ(depth_five_thirds(0.0), 0.0);
  EXPECT_EQ(depth_five_thirds(1.0), 1.0);
  EXPECT_EQ(depth_five_thirds(8.0), 32.0);
}

// The exponent-bit guess divides the bits by three with products of 32-bit
// halves: the same as the division for the ends of the range, the carries
// between the halves and the bits of depths across the whole range.
TEST(ManningDepthPower, ThirdOfTheBitsIsTheDivision) {
  std::vector<std::uint64_t> xs = {0,          1,           2,           3,          4,
                                   0xFFFFFFFFull, 0x100000000ull, 0x1FFFFFFFFull, 0x2FFFFFFFDull,
                                   0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull,
                                   0xAAAAAAAAAAAAAAAAull, 0x5555555555555555ull,
                                   0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull};
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int k = 0; k < 100000; ++k) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    xs.push_back(x);
  }
  for (double e = -160.0; e <= 160.0; e += 0.37) {
    const double d = std::pow(10.0, e);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    xs.push_back(bits);
  }
  for (std::uint64_t v : xs) ASSERT_EQ(third_of_bits(v), v / 3) << v;
}

// Face flows worked out many at a time are to the bit those of the single
// face: either way down the slope, capped or not, with the face constant
// from the roughness or given, and with the flow over the slope; faces on
// level ground or without water above retention carry nothing, and depths
// outside the range of the fast depth power are left to the single face.
TEST(ManningFaceBlock, MatchesTheSingleFaceToTheBit) {
  const double width = 10.0;
  std::vector<double> rise, d, n;
  for (double slope : {0.2, 3e-3, 1e-7, 0.0, -1e-7, -0.05, -2.0}) {
    for (double depth : {-0.01, 0.0, 1e-200, 1e-9, 4e-4, 0.013, 0.6, 12.0}) {
      for (double rough : {0.011, 0.035, 0.4}) {
        rise.push_back(slope * width);
        d.push_back(depth);
        n.push_back(rough);
      }
    }
  }
  const int count = static_cast<int>(rise.size());
  for (double qcap : {0.0, 0.5, 1e3}) {
    for (bool from_roughness : {true, false}) {
      std::vector<double> k(n.size()), q(n.size()), per_slope(n.size()), state(n.size());
      for (std::size_t f = 0; f < n.size(); ++f) k[f] = from_roughness ? n[f] : width / n[f];
      manning_face_block(rise.data(), d.data(), k.data(), count, width, qcap, from_roughness,
                         q.data(), per_slope.data(), state.data());
      for (std::size_t f = 0; f < n.size(); ++f) {
        const double s = rise[f] / width;
        if (s == 0.0 || !(d[f] > 0.0)) {
          ASSERT_EQ(state[f], 0.0) << f;
          continue;
        }
        ASSERT_EQ(state[f], d[f] < 1e-150 ? 2.0 : 1.0) << f;
        if (state[f] != 1.0) continue;
        const double sa = std::fabs(s);
        const double raw = manning_face_q(width, n[f], d[f], sa);
        double want = s > 0.0 ? raw : -raw;
        if (qcap > 0.0) want = std::max(-qcap * sa, std::min(qcap * sa, want));
        ASSERT_EQ(q[f], want) << f << " qcap " << qcap;
        ASSERT_EQ(per_slope[f], raw / sa) << f;
      }
    }
  }
}

}  // namespace
