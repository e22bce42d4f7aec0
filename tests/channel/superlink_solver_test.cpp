// The storm-drain network solver on one long pipe: steady uniform flow
// against Manning's equation with one local loss, the outfall flow against
// the inflow, the head rules of the superjunctions and a singular network.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "base/base.h"
#include "channel/channel.h"
#include "channel/superlink_fields.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// One circular pipe of length L from junction 1 (plan area 1 m2) to an
// outfall junction 2 held at its invert, cut into `pieces` computational pipes.
void one_pipe(superlink_fields& s, int pieces, double L, double D, double n, double S0) {
  s.n_sjunc = 2;
  s.num_superlinks = 1;
  s.superlink_dim = pieces + 2;
  const int rows = s.superlink_dim + 2;
  for (owning_array<double>* a : {&s.sjunc_ground_elev, &s.sjunc_invert, &s.sjunc_area, &s.sjunc_head,
                                  &s.superlink_junc_q})
    a->alloc(2);
  s.bound.alloc(2);
  for (owning_array<int>* a : {&s.us_sjunc, &s.ds_sjunc, &s.nnodes, &s.superlink_cnodes}) a->alloc(1);
  for (owning_array2d<double>* a : {&s.slink_node_Zinv, &s.node_ground_elev, &s.As, &s.slink_node_depth, &s.Q_node,
                                    &s.diameter, &s.width, &s.S0, &s.M_n, &s.dx, &s.dxc})
    a->alloc(rows, 1);
  s.sec_type.alloc(rows, 1);
  s.otc_pipe.alloc(rows, 1);
  s.us_sjunc[1] = 1, s.ds_sjunc[1] = 2, s.nnodes[1] = 1, s.superlink_cnodes[1] = pieces;
  s.otc_pipe[1][1] = 1;
  s.dx[1][1] = L;
  const double top = 100.0;
  s.sjunc_invert[1] = top, s.sjunc_ground_elev[1] = top + 3.0, s.sjunc_area[1] = 1.0;
  s.sjunc_invert[2] = top - S0 * L, s.sjunc_ground_elev[2] = top - S0 * L + 3.0, s.bound[2] = 1;
  for (int k = 1; k <= pieces + 1; ++k) {
    s.slink_node_Zinv[k][1] = top - S0 * L * (k - 1) / pieces;
    s.node_ground_elev[k][1] = s.slink_node_Zinv[k][1] + 3.0;
  }
  for (int k = 1; k <= pieces; ++k) {
    s.sec_type[k][1] = 1, s.diameter[k][1] = D, s.S0[k][1] = S0, s.M_n[k][1] = n, s.dxc[k][1] = L / pieces;
  }
}

// Depth of steady uniform flow Q in a circle with a friction slope of
// Manning's equation plus one velocity head per length L.
double uniform_depth(double Q, double D, double n, double S0, double L) {
  auto excess = [&](double y) {
    const double t = 2.0 * std::acos(1.0 - 2.0 * y / D);
    const double A = D * D * (t - std::sin(t)) / 8.0, R = A / (D * t / 2.0);
    return Q * Q * (n * n / std::pow(R, 4.0 / 3.0) + 1.0 / (9.81 * L)) - A * A * S0;
  };
  double lo = 1e-6, hi = 0.9 * D;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (excess(mid) > 0.0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(SuperlinkSolver, LongPipeReachesUniformFlowWithOneLocalLoss) {
  superlink_fields s;
  const double L = 860.0, D = 0.6, n = 0.013, S0 = 0.005, Q = 0.1303;
  one_pipe(s, 13, L, D, n, S0);
  ASSERT_EQ(superlink_hydraulics(s, 1, 5.0), 0);  // sets the network up empty
  s.superlink_junc_q[1] = Q;
  for (int step = 0; step < 8000; ++step) ASSERT_EQ(superlink_hydraulics(s, 1, 5.0), 0);
  EXPECT_NEAR(superlink_pipe_flow(s, 13, 1), Q, 1e-6);
  EXPECT_NEAR(superlink_pipe_flow(s, 1, 1), Q, 1e-6);
  EXPECT_EQ(s.sjunc_head[2], s.sjunc_invert[2]);
  const double y = uniform_depth(Q, D, n, S0, L);
  EXPECT_NEAR(y, 0.2279, 1e-4);
  EXPECT_GT(std::fabs(y - uniform_depth(Q, D, n, S0, 1e30)), 0.002);  // the local loss is felt
  for (int k = 2; k <= 8; ++k) EXPECT_NEAR(s.slink_node_depth[k][1], y, 0.005 * y) << k;
}

TEST(SuperlinkSolver, FillAndDrainKeepsTheWaterOfTheScheme) {
  // Water put into the upper junction of an empty pipe leaves at the outfall:
  // once it has drained the outflow matches the inflow, and the junction is
  // back at its invert. The hard part is the first step, in which the empty
  // 1 m2 junction fills the dry pipe end next to it: storage taken at the dry
  // pipe's top width alone would raise it 0.65 m and make about 5 % of the
  // inflow out of nothing. Once the inflow stops the junction runs dry with
  // its head just under its invert and the pipe drains past nodes at the
  // depth floor: the pipe end at the junction, left below the floor by the
  // head, was raised again at each next call (up to 2e-3 m3 a call), and a
  // node the pipe below drew dry was put back at the floor (up to 8e-4 m3 a
  // call); together 3.9e-4 of the inflow. What is left is mostly the film
  // the first call lays on the dry pipe.
  superlink_fields s;
  one_pipe(s, 13, 860.0, 0.6, 0.013, 0.005);
  const double dt = 5.0;
  double in = 0.0, out = 0.0, worst = 0.0, worst_made = 0.0;
  for (int step = 0; step < 8000; ++step) {
    s.superlink_junc_q[1] = step < 400 ? 0.1303 : 0.0;
    const double before = superlink_stored_volume(s);
    ASSERT_EQ(superlink_hydraulics(s, 1, dt), 0);
    const double in_call = dt * s.superlink_junc_q[1];  // after the call: the first one sets the network up dry
    const double out_call = superlink_boundary_volume(s, 1, 1, dt);
    in += in_call;
    out += out_call;
    if (step > 0) worst_made = std::fmax(worst_made, std::fabs(superlink_stored_volume(s) - before - in_call + out_call));
    for (int k = 2; k <= 14; ++k) worst = std::fmax(worst, s.slink_node_depth[k][1]);
  }
  EXPECT_NEAR(out + superlink_stored_volume(s), in, 2e-5 * in);
  // In one call: the passes may stop short while the drained nodes are held
  // one after another (9e-5 m3 once here), against 0.65 m3 a call in the flow.
  EXPECT_LT(worst_made, 2e-4) << worst_made;
  std::printf("fill and drain: (out + stored - in) / in = %.3e, most made in a call %.3e m3\n",
              (out + superlink_stored_volume(s) - in) / in, worst_made);
  EXPECT_LT(superlink_stored_volume(s), 1e-4 * in);
  EXPECT_NEAR(s.sjunc_head[1], s.sjunc_invert[1], 1e-3);
  EXPECT_LT(worst, 0.6);  // the front fills no node of the pipe past its crown
}

TEST(SuperlinkSolver, BoxPipeStartsStillAndCarriesItsInflow) {
  superlink_fields s;
  one_pipe(s, 4, 200.0, 0.6, 0.013, 0.005);
  for (int k = 1; k <= 4; ++k) s.sec_type[k][1] = 3, s.width[k][1] = 0.8;
  ASSERT_EQ(superlink_hydraulics(s, 1, 5.0), 0);
  for (int k = 1; k <= 4; ++k) EXPECT_LT(std::fabs(superlink_pipe_flow(s, k, 1)), 1e-4);  // the floor's film only
  s.superlink_junc_q[1] = 0.2;
  for (int step = 0; step < 3000; ++step) ASSERT_EQ(superlink_hydraulics(s, 1, 5.0), 0);
  EXPECT_NEAR(superlink_end_flow(s, 1, 1), 0.2, 1e-6);
  EXPECT_EQ(s.sjunc_head[2], s.sjunc_invert[2]);
}

TEST(SuperlinkSolver, SurchargedBoxPipeKeepsItsOwnSectionAndItsWater) {
  // A box culvert 0.8 m wide and 0.6 m high carries 0.6 m3/s part full; then
  // 1.2 m3/s, more than it carries full, surcharges it. Full, it holds its
  // own area (not a circle's) and loses head by Manning's equation for the
  // full box plus its share of the local loss; its water stays booked.
  superlink_fields s;
  const double L = 200.0, D = 0.6, b = 0.8, n = 0.013, S0 = 0.005, dt = 5.0;
  const int pieces = 4;
  one_pipe(s, pieces, L, D, n, S0);
  for (int k = 1; k <= pieces; ++k) s.sec_type[k][1] = 3, s.width[k][1] = b;
  ASSERT_EQ(superlink_hydraulics(s, 1, dt), 0);
  double in = 0.0, gained = 0.0;
  for (int step = 0; step < 3000; ++step) {
    s.superlink_junc_q[1] = step < 1500 ? 0.6 : 1.2;
    const double before = superlink_stored_volume(s);
    ASSERT_EQ(superlink_hydraulics(s, 1, dt), 0);
    if (step < 1500) {
      if (step == 1499) {
        for (int k = 2; k <= pieces; ++k) ASSERT_LT(s.slink_node_depth[k][1], D) << k;  // part full
      }
      continue;
    }
    in += dt * s.superlink_junc_q[1];
    gained += superlink_stored_volume(s) - before + superlink_boundary_volume(s, 1, 1, dt) - dt * s.superlink_junc_q[1];
  }
  // What the surcharging made or lost: the passes stop short in the two
  // calls in which the upper pieces fill to their crowns (about 7e-7 of the
  // inflow); a circle's area in the full box lost 12 % of it.
  EXPECT_LT(std::fabs(gained), 2e-6 * in) << gained;
  std::printf("box pipe surcharging: imbalance / inflow = %.3e\n", gained / in);
  EXPECT_NEAR(superlink_end_flow(s, 1, 1), 1.2, 1e-9);
  for (int k = 2; k <= pieces; ++k) EXPECT_GT(s.slink_node_depth[k][1], D) << k;
  // Every piece is full: the box's own area, plus the junction's water.
  const double Lp = L / pieces, A = D * b, R = A / (2.0 * D + 2.0 * b);
  EXPECT_NEAR(superlink_stored_volume(s), pieces * A * Lp + (s.sjunc_head[1] - s.sjunc_invert[1]), 1e-9);
  // Head lost along an inner piece: full-box friction and a quarter of one
  // loss of V^2 / g.
  const double Q = 1.2, Sf = std::pow(Q * n / (A * std::pow(R, 2.0 / 3.0)), 2.0);
  const double loss = Sf * Lp + (Lp / L) * Q * Q / (9.81 * A * A);
  for (int k = 2; k < pieces; ++k) {
    const double drop = s.slink_node_Zinv[k][1] + s.slink_node_depth[k][1] - s.slink_node_Zinv[k + 1][1] -
                        s.slink_node_depth[k + 1][1];
    EXPECT_NEAR(drop, loss, 1e-6) << k;
  }
}

TEST(SuperlinkSolver, BoundaryHeadsStayAndLowHeadsReset) {
  superlink_fields s;
  one_pipe(s, 4, 200.0, 0.6, 0.013, 0.005);
  s.bound[1] = 1;  // both ends fixed: no junction equation moves a head
  ASSERT_EQ(superlink_hydraulics(s, 1, 5.0), 0);
  s.superlink_junc_q[1] = 1.0;
  for (int step = 0; step < 20; ++step) ASSERT_EQ(superlink_hydraulics(s, 1, 5.0), 0);
  EXPECT_EQ(s.sjunc_head[1], s.sjunc_invert[1]);
  EXPECT_EQ(s.sjunc_head[2], s.sjunc_invert[2]);
}

TEST(SuperlinkSolver, JunctionTakingOutMoreThanItHoldsResetsToItsInvert) {
  struct row { double draw; bool reset; };
  for (const row& r : {row{-0.002, true}, row{-0.0005, false}}) {
    superlink_fields s;
    one_pipe(s, 4, 200.0, 0.6, 0.013, 0.005);
    s.sjunc_area[1] = 1000.0;
    ASSERT_EQ(superlink_hydraulics(s, 1, 1.0), 0);  // sets up, empty
    s.superlink_junc_q[1] = r.draw * 1000.0;          // a draw of r.draw m over one second
    ASSERT_EQ(superlink_hydraulics(s, 1, 1.0), 0);
    if (r.reset) {
      EXPECT_EQ(s.sjunc_head[1], s.sjunc_invert[1]);
    } else {
      EXPECT_LT(s.sjunc_head[1], s.sjunc_invert[1]);
      EXPECT_GT(s.sjunc_head[1], s.sjunc_invert[1] - 0.001);
    }
  }
}

TEST(SuperlinkSolver, NodeDepthBeyondTenDiametersIsRepaired) {
  // A node left far above its pipes' crowns by a bad state: a depth of more
  // than ten diameters is not believed and the node starts again dry.
  struct row { double diameters; bool repaired; };
  for (const row& r : {row{11.0, true}, row{3.0, false}}) {
    superlink_fields s;
    one_pipe(s, 4, 200.0, 0.6, 0.013, 0.005);
    ASSERT_EQ(superlink_hydraulics(s, 1, 5.0), 0);
    s.slink_node_depth[3][1] = r.diameters * 0.6;
    ASSERT_EQ(superlink_hydraulics(s, 1, 5.0), 0);
    if (r.repaired) {
      EXPECT_EQ(s.slink_node_depth[3][1], 0.0);
    } else {  // drains, still above the crown
      EXPECT_GT(s.slink_node_depth[3][1], 0.6);
      EXPECT_LT(s.slink_node_depth[3][1], r.diameters * 0.6);
    }
  }
}

TEST(SuperlinkSolver, SingularNetworkStopsTheRunWithStatus4000) {
  superlink_fields s;
  one_pipe(s, 4, 200.0, 0.6, 0.013, 0.005);
  s.sjunc_area[1] = 0.0;
  // Junction 1 with no area and a superlink that carries nothing in or out
  // of it: an all-zero row.
  s.us_sjunc[1] = 2;
  status_clear();
  EXPECT_EQ(superlink_hydraulics(s, 1, 5.0), -1);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(status.code, 4000);
  status_clear();
}

}  // namespace
