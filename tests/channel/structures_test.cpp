// Hydraulic structures: weir and culvert discharges against hand values, the
// critical depth of a round barrel against its definition, the inlet-control
// root, the failures, and a weir in a network at steady state against the
// free-weir head.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "input/input.h"
#include "network_fixture.h"
#include "run/model_record.h"
#include "support/record_fixture.h"

namespace {

using test_support::weir;

struct_element culvert(int type, double width, double height, double length, double n, double cd,
                       double up, double down, double slope = 0.0) {
  struct_element e;
  e.struct_type = type;
  e.width = width;
  e.height = height;
  e.length = length;
  e.rough_coeff = n;
  e.disch_coeff_forward = e.disch_coeff_reverse = cd;
  e.up_invert = up;
  e.down_invert = down;
  e.slope = slope;
  return e;
}

TEST(Structures, WeirAgainstHandValues) {
  const struct_element w = weir(100.0, 10.0, 0.6);
  struct weir_case {
    const char* what;
    double su, sd, q;
  };
  const weir_case cases[] = {
      {"free", 100.5, 99.0, 3.6166},
      {"drowned", 100.5, 100.45, 2.6742},
      {"linear below 1 cm", 100.5, 100.495, 0.65777},
      {"free, reversed", 99.0, 100.5, -3.6166},
      {"drowned, reversed", 100.45, 100.5, -2.6742},
      {"linear, reversed", 100.495, 100.5, -0.65777},
      {"both below the crest", 99.9, 99.5, 0.0},
      {"equal stages", 100.3, 100.3, 0.0},
  };
  for (const weir_case& c : cases)
    EXPECT_NEAR(weir_flow(w, c.su, c.sd), c.q, 5e-5 * (1.0 + std::fabs(c.q))) << c.what;
  // The drowned form meets the linear one at a drop of 1 cm.
  EXPECT_NEAR(weir_flow(w, 100.5, 100.49), weir_flow(w, 100.5, 100.49 + 1e-12), 1e-9);
}

TEST(Structures, SagWeirPassesNothingBelowItsLowPointAndTurnsWithTheFlow) {
  struct_element e;
  e.struct_type = 2;
  e.up_invert = 50.0;
  e.length = 20.0;
  e.width = -0.5;  // steep slope, falling to the low point
  e.height = 0.1;  // shallow slope, rising from it
  e.disch_coeff_forward = e.disch_coeff_reverse = 0.6;
  EXPECT_EQ(sag_weir_flow(e, 50.0, 49.0), 0.0);
  const double q = sag_weir_flow(e, 50.4, 49.0);
  EXPECT_GT(q, 0.0);
  EXPECT_DOUBLE_EQ(sag_weir_flow(e, 49.0, 50.4), -q);
  EXPECT_GT(sag_weir_flow(e, 50.8, 49.0), q);
}

TEST(Structures, RectangularCulvertFullBarrelAndReverseFlow) {
  const struct_element e = culvert(5, 2.0, 1.0, 20.0, 0.013, 0.8, 100.0, 99.9);
  const culvert_result fwd = culv_flow(e, 1, 102.0, 101.5);
  EXPECT_EQ(fwd.flow_class, 4);
  EXPECT_NEAR(fwd.q, 4.4444, 1e-4);
  const culvert_result rev = culv_flow(e, 1, 101.5, 102.0);
  EXPECT_LT(rev.q, 0.0);
  EXPECT_EQ(rev.flow_class, -4);
  EXPECT_NEAR(rev.q, -4.4444, 1e-4);
  // Both stages below the inlet: nothing passes.
  const culvert_result dry = culv_flow(e, 1, 99.5, 99.0);
  EXPECT_EQ(dry.q, 0.0);
  EXPECT_EQ(dry.flow_class, 0);
}

TEST(Structures, RoundBarrelCriticalDepthAndInletControlRoot) {
  const double D = 1.2;
  for (double q : {0.05, 0.4, 1.5, 3.0}) {
    const double yc = crit_calc(1, D, D, q);
    const barrel_section s = culvert_section(1, D, yc, D);
    ASSERT_GT(yc, 0.0);
    ASSERT_LT(yc, D);
    EXPECT_NEAR(s.area * std::sqrt(s.area / s.top_width), q / std::sqrt(9.81),
                1e-6 * q / std::sqrt(9.81))
        << q;
  }
  EXPECT_EQ(status.code, 0);
  // A short steep barrel with a free outlet: critical depth at the inlet.
  const struct_element e = culvert(3, 1.0, 0.0, 10.0, 0.013, 0.7, 100.0, 99.8);
  const culvert_result r = culv_flow(e, 1, 100.8, 0.0);
  EXPECT_EQ(r.flow_class, 1);
  ASSERT_GT(r.q, 0.0);
  const double h = 0.8;
  const double lo = culvert_inlet_residual(1, 1.0, 1.0, 0.7, h, r.q - 1e-4);
  const double hi = culvert_inlet_residual(1, 1.0, 1.0, 0.7, h, r.q + 1e-4);
  EXPECT_LE(lo * hi, 0.0);
  EXPECT_NEAR(r.depth, crit_calc(1, 1.0, 1.0, r.q), 1e-12);
  // The same barrel given its slope instead of its downstream invert.
  const struct_element sloped = culvert(3, 1.0, 0.0, 10.0, 0.013, 0.7, 100.0, 0.0, 0.02);
  const culvert_result s = culv_flow(sloped, 1, 100.8, 0.0);
  EXPECT_EQ(s.flow_class, 1);
  EXPECT_NEAR(s.q, r.q, 1e-12);
}

// A round barrel under inlet control whose head is a centimetre or a few over
// its invert passes less than 0.0001 m3/s: it passes nothing, without a
// failure, and the discharge grows with the head from there on.
TEST(Structures, RoundBarrelUnderAFewCentimetresOfHeadPassesLittleOrNothing) {
  for (double cd : {0.2, 0.6}) {
    SCOPED_TRACE(cd);
    const struct_element e = culvert(3, 0.5, 0.0, 10.0, 0.013, cd, 100.0, 99.8);
    double last = 0.0;
    for (double h : {0.011, 0.013, 0.02, 0.04, 0.08, 0.2}) {
      culvert_result r;
      const std::string text =
          test_support::console_of([&] { r = culv_flow(e, 1, 100.0 + h, 0.0); });
      EXPECT_EQ(text, "") << h;
      ASSERT_GE(r.q, 0.0) << h;
      EXPECT_GE(r.q, last) << h;
      // No more than a free weir as wide as the barrel, with a coefficient of 1.
      EXPECT_LT(r.q, 2.0 / 3.0 * std::sqrt(19.62 * h) * 0.5 * h) << h;
      last = r.q;
    }
    EXPECT_GT(last, 0.0);
  }
  EXPECT_EQ(status.code, 0);
}

TEST(Structures, FailuresAndTheirMessages) {
  const struct_element e = culvert(3, 1.0, 0.0, 0.0, 0.013, 0.7, 100.0, 99.8);
  culvert_result r;
  const std::string text = test_support::console_of([&] { r = culv_flow(e, 7, 101.0, 0.0); });
  EXPECT_EQ(r.q, -9999.99);
  EXPECT_NE(text.find("Problem in culv_flow (ex_flow_route.c).  The culvert barrel length\n"
                      "in culvert number 7 is 0.0.  This is not possible. Program terminated.\n"),
            std::string::npos)
      << text;
  double root = 0.0;
  const std::string z = test_support::console_of(
      [&] { root = zbrent([](double x) { return x * x + 1.0; }, 0.0, 1.0, 1e-6); });
  EXPECT_EQ(root, -9999.99);
  EXPECT_NE(z.find("Problem in ZBRENT root finder\nRoot must be bracketed\n"), std::string::npos);
  EXPECT_NEAR(zbrent([](double x) { return x * x - 2.0; }, 0.0, 2.0, 1e-12), std::sqrt(2.0), 1e-11);
  // An oval barrel has no critical-depth rule and passes nothing under inlet control.
  const struct_element oval = culvert(4, 1.5, 1.0, 10.0, 0.013, 0.7, 100.0, 99.8);
  const culvert_result o = culv_flow(oval, 1, 100.8, 0.0);
  EXPECT_EQ(o.q, 0.0);
  crit_calc(2, 1.0, 1.5, 1.0);
  EXPECT_EQ(status.code, 123);
  EXPECT_EQ(status.fatal, 1);
  status = status_record();
}

// Rating curve, rule curve and scheduled release by the upstream stage and the
// time, summed with a weir over the link's elements.
TEST(Structures, SeriesElementsAndTheirSumOverTheLink) {
  using test_support::link_plan;
  link_plan up, s, down;
  up.nodes = 3;
  up.down = 2;
  s.type = 64;
  s.nodes = 2;
  s.down = 3;
  down.nodes = 3;
  down.bed = 95.0;
  auto rec = test_support::make_network({up, s, down});
  model_record* r = rec.get();
  for (int k = 1; k <= 3; ++k) r->yp[k][1] = r->bel[k][1] + 0.6;  // stage 100.5 at node 3
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  const double su = r->yp[3][1];
  elevation_series rating, rule;
  rating.x = {99.0, 100.0, 101.0};
  rating.y = {0.0, 2.0, 6.0};
  rule.x = rating.x;
  rule.y = {0.5, 1.5, 3.0};
  time_series release;
  release.times = {10.0, 11.0};
  release.values = {1.0, 3.0};
  r->link_structs.assign(5, link_struct_info{});
  r->link_structs[2].first_struct = 1;
  r->link_structs[2].last_struct = 4;
  r->struct_elements.assign(5, struct_element{});
  r->struct_elements[1].struct_type = 6;
  r->struct_elements[1].struct_series = &rating;
  r->struct_elements[2].struct_type = 8;
  r->struct_elements[2].struct_series = &rule;
  r->struct_elements[3].struct_type = 7;
  r->struct_elements[3].struct_time_series = &release;
  r->struct_elements[4] = weir(100.0, 1.0, 0.6);
  const double expected =
      2.0 + 4.0 * (su - 100.0) + 1.5 + 2.0 + weir_flow(r->struct_elements[4], su, r->yp[1][3]);
  double** q = r->qp_last;
  structure_link_flow(r, q, 2, 1.0, 10.5);
  EXPECT_NEAR(q[1][2], expected, 1e-9);
  EXPECT_EQ(q[2][2], q[1][2]);
  // Over a long sub-step the draw is held to what the upstream node holds.
  structure_link_flow(r, q, 2, 1e4, 10.5);
  EXPECT_DOUBLE_EQ(q[1][2], r->stream_area[3][1] * r->link_dx[1] / 1e4);
}

// A head link fed 5 m3/s pools behind a weir and spills into a link 5 m lower.
TEST(Structures, WeirInANetworkPassesItsInflowAtTheFreeWeirHead) {
  using test_support::link_plan;
  link_plan up, weir_link, down;
  up.nodes = 10;
  up.down = 2;
  up.bed = 104.0;  // steep enough that the pool behind the weir stays short
  up.slope = 0.01;
  weir_link.type = 64;
  weir_link.nodes = 2;
  weir_link.down = 3;
  down.nodes = 10;
  down.bed = 94.0;
  auto rec = test_support::make_network({up, weir_link, down});
  model_record* r = rec.get();
  test_support::put_weir(r, 2, weir(100.0, 10.0, 0.6));
  r->first_order_chan_q = 5.0;
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  // Both sides dry: the structure keeps the flow it had.
  double** q = r->qp_last;
  q[1][2] = q[2][2] = 0.25;
  structure_link_flow(r, q, 2, 10.0, 0.0);
  EXPECT_EQ(q[1][2], 0.25);
  EXPECT_EQ(q[2][2], 0.25);
  q[1][2] = q[2][2] = 0.0;
  auto water = [&] { return routed_node_volume(r, false); };
  double out = 0.0;
  const int steps = 240;
  for (int s = 0; s < steps; ++s) {
    ASSERT_EQ(ex_flow_route(r, 60.0, 0.04, 0.0), 0);
    out += r->chan_outlet_vol_step;
  }
  EXPECT_NEAR(r->stream_flow[10][3], 5.0, 0.005 * 5.0);
  EXPECT_NEAR(r->stream_flow[1][2], 5.0, 0.005 * 5.0);
  const double head = std::cbrt(3.0 * std::pow(5.0 / (2.0 / 3.0 * 0.6 * 10.0), 2) / 19.62);
  EXPECT_NEAR(head, 0.6205, 1e-4);
  EXPECT_NEAR(r->yp[10][1], 100.0 + head, 0.01 * head);
  EXPECT_NEAR(5.0 * 60.0 * steps - out, water(), 1e-12 * 5.0 * 60.0 * steps);
}

}  // namespace
