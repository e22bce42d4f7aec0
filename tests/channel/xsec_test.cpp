// Channel cross sections: trapezoid and natural-section hydraulics against
// closed forms, property tables against hand sums, tables between sections,
// and the bed update of erodible sections.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "run/model_record.h"
#include "support/record_fixture.h"

namespace {

using test_support::record_ptr;

// A network of `links` links of up to `nodes` input nodes, with room for
// `tables` property tables of up to `rows` rows and `points` points.
record_ptr make_net(int links, int nodes, int tables = 0, int rows = 0, int points = 0) {
  // Links and nodes count from 1, so the arrays get one slot more than the largest link or node
  // number and slot 0 stays spare. Callers set link types, geometry and sections themselves; with
  // `tables` left at 0 the property table arrays stay unallocated, which is enough for trapezoids.
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->num_links = links;
  r->num_links_alloc = links + 1;
  r->maxnodes = nodes;
  r->maxnodes_plus1 = nodes + 1;
  const int L = r->num_links_alloc, N = r->maxnodes_plus1;
  for (auto* a : {&r->ltype, &r->ldex, &r->nx, &r->nx1, &r->bplink}) a->alloc(L);
  r->inv_mannings_n.alloc(L);
  r->link_dx.alloc(L);
  for (auto* a : {&r->bel, &r->yp, &r->stream_area, &r->chan_depth, &r->conv, &r->bottom,
                  &r->sslope, &r->max_eros, &r->new_bel})
    a->alloc(N, L);
  r->table_num.alloc(N, L);
  if (tables > 0) {
    r->num_xsec_tables = tables;
    r->max_num_interp = rows;
    r->max_npairs = points;
    for (auto* a : {&r->xarea, &r->xtw, &r->xk, &r->xp}) a->alloc(rows, tables);
    r->numhts.alloc(tables);
    r->numpairs.alloc(tables);
    r->xsec_dh.alloc(tables);
  }
  // nx1 holds the input nodes and nx the computational ones, one fewer. A net made with 3 nodes
  // therefore has nodes 1 and 2 to compute.
  for (int l = 1; l <= links; ++l) {
    r->ldex[l] = l;
    r->nx1[l] = nodes;
    r->nx[l] = nodes - 1;
  }
  return rec;
}

// One surveyed section: the node it is given at, the number of rows wanted in its table, and its
// points from bank to bank. x and y must have equal length and must not be empty where a valid
// table is expected.
struct section {
  int node;
  int num_interp;
  std::vector<double> x, y;
};

// Turns the sections into the parallel vectors that interp_bp_xsecs takes. The point count comes
// from x alone, and the order of `given` is kept, so a test can pass sections in the wrong order
// on purpose.
bp_link_sections link_sections(int link, double n, const std::vector<section>& given) {
  bp_link_sections s;
  s.link = link;
  s.mannings_n = n;
  for (const section& g : given) {
    s.node.push_back(g.node);
    s.npairs.push_back(static_cast<int>(g.x.size()));
    s.num_interp.push_back(g.num_interp);
    s.x.push_back(g.x);
    s.y.push_back(g.y);
  }
  return s;
}

// Root of f(y) = 0 on [lo, hi] by bisection, f(lo) < 0 < f(hi).
double bisect(const std::function<double(double)>& f, double lo, double hi) {
  // f has to rise through the root: a negative value moves lo up and any other value moves hi
  // down. The cap of 200 halvings ends the loop where the width test can't, since doubles of 8 and
  // above lie at least 1.8e-15 apart.
  for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) < 0.0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// The tolerance is relative for wanted values above 1 in size and absolute below that. A wanted
// area near zero, as in the lowest rows of a table, thus doesn't ask for more digits than the sums
// can give.
void expect_rel(double got, double want, double tol, const std::string& what) {
  EXPECT_NEAR(got, want, tol * std::max(1.0, std::fabs(want))) << what;
}

// `status` is global and keeps the code of the last stop. It is cleared on both sides of a test so
// that an expected 4000 can't reach the next one; tests that provoke several stops also clear it
// in between.
class XsecTest : public ::testing::Test {
 protected:
  void SetUp() override { status = status_record{}; }
  void TearDown() override { status = status_record{}; }
};

// ---------------------------------------------------------------- trapezoids

struct trapezoid_case {
  // Bottom width b, side slope z (horizontal per vertical), Manning's n, bed slope and discharge
  // q, followed by the normal depth and area worked by hand.
  double b, z, n, slope, q, depth_hand, area_hand;
};

// Normal depth is found independently of the code by bisection on Manning's formula, then compared
// with ex_section. Mode 1 goes from area to depth, level and conveyance, mode 2 from level to area
// and conveyance, and running 2 then 1 has to come back to the starting depth.
TEST_F(XsecTest, TrapezoidAndRectangleNormalDepthAndRoundTrip) {
  // The second case has z = 0 and is the rectangle, where the area is just width times depth. For
  // the first, (5 + 2 * 1.8843) * 1.8843 = 16.5227 m2.
  const trapezoid_case cases[] = {{5.0, 2.0, 0.03, 0.001, 20.0, 1.8843, 16.5227},
                                  {20.0, 0.0, 0.15, 0.02, 4.86, 0.45121, 20.0 * 0.45121}};
  for (const trapezoid_case& c : cases) {
    SCOPED_TRACE(c.b);
    record_ptr rec = make_net(1, 3);
    model_record* r = rec.get();
    r->ltype[1] = 4;
    r->inv_mannings_n[1] = 1.0 / c.n;
    for (int k = 1; k <= 2; ++k) {
      r->bottom[k][1] = c.b;
      r->sslope[k][1] = c.z;
      r->bel[k][1] = 10.0 - k;
    }
    // Discharge at depth y minus the wanted one, with hydraulic radius a / p. It rises with depth,
    // as bisect needs.
    auto flow = [&](double y) {
      const double a = (c.b + c.z * y) * y, p = c.b + 2.0 * y * std::sqrt(1.0 + c.z * c.z);
      return a * std::pow(a / p, 2.0 / 3.0) * std::sqrt(c.slope) / c.n - c.q;
    };
    const double yn = bisect(flow, 1e-6, 10.0);
    EXPECT_NEAR(yn, c.depth_hand, 1e-4);
    const double an = (c.b + c.z * yn) * yn;
    // The area tolerance follows from the depth tolerance: 1e-4 m over a top width of 20 m is 2e-3
    // m2.
    EXPECT_NEAR(an, c.area_hand, 2e-3);

    r->stream_area[1][1] = an;
    ex_section(r, 1);
    ASSERT_EQ(status.code, 0);
    EXPECT_NEAR(r->chan_depth[1][1], yn, 1e-10);
    EXPECT_DOUBLE_EQ(r->yp[1][1], r->bel[1][1] + r->chan_depth[1][1]);
    // Conveyance already contains 1/n, so multiplying by the root of the bed slope gives the
    // discharge back.
    EXPECT_NEAR(r->conv[1][1] * std::sqrt(c.slope) / c.q, 1.0, 1e-10);

    // Depths from an empty channel to far above the normal depth, with very small ones where
    // solving the area for the depth loses digits most easily.
    for (double y : {0.0, 1e-6, 0.01, 0.3, 1.0, 1.8843, 4.0, 25.0}) {
      r->yp[2][1] = r->bel[2][1] + y;
      ex_section(r, 2);
      // Both values are saved before the mode 1 call, which writes conveyance anew. The area is
      // that call's input and must come through unchanged.
      const double a = r->stream_area[2][1], k2 = r->conv[2][1];
      ex_section(r, 1);
      ASSERT_EQ(status.code, 0);
      EXPECT_NEAR(r->chan_depth[2][1], y, 1e-12 * std::max(1.0, y)) << y;
      EXPECT_NEAR(r->conv[2][1], k2, 1e-12 * std::max(1.0, k2)) << y;
      EXPECT_DOUBLE_EQ(r->stream_area[2][1], a);
    }
  }
}

// ------------------------------------------------------- property tables

// One natural section under link 1 (type 8), tabulated through the input path.
struct one_section {
  // The record must outlive any use of the table, so it is kept here together with the table
  // number of node 1 and the console text, which the failing cases search for messages.
  record_ptr rec;
  int t = 0;
  std::string out;
};

one_section tabulate(const std::vector<double>& x, const std::vector<double>& y, int nh,
                     double n = 0.03) {
  one_section s;
  // At least one row is allocated even when nh is 0, so that the row count itself reaches the
  // check in interp_bp_xsecs. Success isn't asserted here because several callers expect a stop.
  s.rec = make_net(1, 2, 2, std::max(nh, 1), static_cast<int>(x.size()));
  model_record* r = s.rec.get();
  r->ltype[1] = 8;
  r->inv_mannings_n[1] = 1.0 / n;
  const bp_link_sections sec = link_sections(1, n, {{1, nh, x, y}});
  s.out = test_support::console_of([&] { interp_bp_xsecs(r, sec); });
  s.t = r->table_num[1][1];
  return s;
}

TEST_F(XsecTest, VSectionAndIslandMatchHandSums) {
  {
    // A V 1 m deep with 2 rows has a step of 0.5 m. Row 1 is the lower half: width 1, area 0.5 * 1
    // * 0.5 = 0.25, and two sides of sqrt(0.5) each.
    one_section v = tabulate({0, 1, 2}, {1, 0, 1}, 2);
    ASSERT_EQ(status.code, 0) << v.out;
    model_record* r = v.rec.get();
    ASSERT_EQ(v.t, 1);
    // Node 2 has no section of its own and shares the table of node 1.
    EXPECT_EQ(r->table_num[2][1], 1);
    EXPECT_DOUBLE_EQ(r->xsec_dh[1], 0.5);
    EXPECT_DOUBLE_EQ(r->xtw[1][1], 1.0);
    EXPECT_DOUBLE_EQ(r->xarea[1][1], 0.25);
    EXPECT_DOUBLE_EQ(r->xp[1][1], 2.0 * std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(r->xtw[2][1], 2.0);
    EXPECT_DOUBLE_EQ(r->xarea[2][1], 1.0);
    EXPECT_DOUBLE_EQ(r->xp[2][1], 2.0 * std::sqrt(2.0));
    const double a = 1.0, p = 2.0 * std::sqrt(2.0);
    EXPECT_DOUBLE_EQ(r->xk[2][1], a * std::pow(a / p, 2.0 / 3.0) / 0.03);
  }
  // A middle bank rising to 1 m: two pieces below it, one above.
  one_section is = tabulate({0, 1, 2, 3, 4}, {2, 0, 1, 0, 2}, 4);
  ASSERT_EQ(status.code, 0) << is.out;
  model_record* r = is.rec.get();
  // Slant lengths of the wetted banks. The outer banks drop 2 m over 1 m and the island's sides 1
  // m over 1 m, so at 0.5 m depth one piece is 0.25 + 0.5 = 0.75 m wide, with sides s1 and s2. At
  // 1.5 m the outer bank is wet over 0.75 m, giving s5, and the island's sides are wet in full,
  // giving s4.
  const double s1 = std::sqrt(0.25 * 0.25 + 0.25), s2 = std::sqrt(0.5), s3 = std::sqrt(1.25);
  const double s4 = std::sqrt(2.0), s5 = std::sqrt(0.75 * 0.75 + 1.5 * 1.5);
  const struct {
    int row;
    double tw, area, per;
  } rows[] = {{1, 0.75 + 0.75, 0.1875 + 0.1875, (s1 + s2) * 2.0},
              {2, 1.5 + 1.5, 0.75 + 0.75, (s3 + s4) * 2.0},
              {3, 3.5, 0.5625 + 1.0 + 1.0 + 0.5625, 2.0 * s5 + 2.0 * s4}};
  for (const auto& w : rows) {
    EXPECT_NEAR(r->xtw[w.row][1], w.tw, 1e-14) << w.row;
    EXPECT_NEAR(r->xarea[w.row][1], w.area, 1e-14) << w.row;
    EXPECT_NEAR(r->xp[w.row][1], w.per, 1e-14) << w.row;
  }
}

TEST_F(XsecTest, TrapezoidPointsGiveTheTrapezoidAndItsNormalDepth) {
  // The banks fall 2 m over 4 m, so the side slope is 2, and the bed is 5 m wide: the first
  // trapezoid of the test above, now given as points. 200 rows over 2 m make the step 0.01 m.
  one_section tr = tabulate({0, 4, 9, 13}, {2, 0, 0, 2}, 200);
  ASSERT_EQ(status.code, 0) << tr.out;
  model_record* r = tr.rec.get();
  const double dh = r->xsec_dh[1];
  EXPECT_NEAR(dh, 0.01, 1e-16);
  for (int j = 1; j <= 200; ++j) {
    const double y = j * dh;
    const double a = (5.0 + 2.0 * y) * y, p = 5.0 + 2.0 * y * std::sqrt(5.0);
    expect_rel(r->xarea[j][1], a, 1e-12, "area");
    expect_rel(r->xtw[j][1], 5.0 + 4.0 * y, 1e-12, "top width");
    expect_rel(r->xp[j][1], p, 1e-12, "perimeter");
    expect_rel(r->xk[j][1], a * std::pow(a / p, 2.0 / 3.0) / 0.03, 1e-12, "conveyance");
  }
  r->nx[1] = 1;
  // Sets the level and lets ex_section read the conveyance from the table, so the bisection runs
  // through the tabulated section and not the closed form. The bracket ends at 2 m, the top of the
  // table.
  auto flow = [&](double y) {
    r->yp[1][1] = r->bel[1][1] + y;
    ex_section(r, 2);
    return r->conv[1][1] * std::sqrt(0.001) - 20.0;
  };
  const double yn = bisect(flow, 0.0, 2.0);
  ASSERT_EQ(status.code, 0);
  EXPECT_NEAR(yn / 1.8843, 1.0, 1e-3);
}

TEST_F(XsecTest, SectionChecksStopWithTheirMessages) {
  // 12 m deep: 10 rows give a step of 1.2 m, 12 rows exactly 1.0 m.
  one_section deep = tabulate({0, 5, 10}, {12, 0, 12}, 10);
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(deep.out.find("The interpolation distance [1.20000] produced by the number of "
                          "interpolation points [10]\nfor table 1 in link 1 is invalid."),
            std::string::npos)
      << deep.out;
  // Without this reset the stop of the first section would still stand in status.code and the
  // valid one would seem to fail.
  status = status_record{};
  one_section ok = tabulate({0, 5, 10}, {12, 0, 12}, 12);
  EXPECT_EQ(status.code, 0) << ok.out;
  EXPECT_DOUBLE_EQ(ok.rec->xsec_dh[1], 1.0);

  status = status_record{};
  one_section none = tabulate({0, 5, 10}, {1, 0, 1}, 0);
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(none.out.find("The number of interpolation points [0] for table 1 in link 1 is "
                          "invalid. (Range is 1-30000.)"),
            std::string::npos);

  status = status_record{};
  one_section single = tabulate({0}, {1}, 2);
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(single.out.find("section 1 of link 1 has 1 point"), std::string::npos) << single.out;

  status = status_record{};
  // Two rows over 2 m put row 1 at exactly 1 m, level with the bench. Equal neighbours at the
  // lowest level do pass, as the flat bed of the trapezoid points shows.
  one_section flat = tabulate({0, 1, 2, 3, 4}, {2, 1, 1, 0, 2}, 2);  // a bench at 1 m
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(flat.out.find("Error in your channel (1). Each Z values must be different from it's "
                          "neighbor"),
            std::string::npos)
      << flat.out;
}

// -------------------------------------------------------- between sections

TEST_F(XsecTest, NodesBetweenSectionsBlendTheTables) {
  record_ptr rec = make_net(1, 9, 9 * 10, 2, 3);
  model_record* r = rec.get();
  r->ltype[1] = 8;
  // V sections of side slope 1: 1 m deep at node 2, 2 m deep at node 6.
  const bp_link_sections sec =
      link_sections(1, 0.03, {{2, 2, {0, 1, 2}, {1, 0, 1}}, {6, 2, {0, 2, 4}, {2, 0, 2}}});
  interp_bp_xsecs(r, sec);
  ASSERT_EQ(status.code, 0);
  // Slot 0 is a filler so that the node number is the index. Node 1 lies before the first section
  // and takes its table, nodes 3 to 5 get blended tables of their own, and nodes 7 to 9 lie past
  // the last section and reuse table 5.
  const int want[] = {0, 1, 1, 2, 3, 4, 5, 5, 5, 5};
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(r->table_num[k][1], want[k]) << k;
  EXPECT_EQ(r->xsec_table_count, 5);
  // Node 3 (weight 3/4 on node 2): step 0.625; node 2's table read at 0.625
  // and extrapolated to 1.25, node 6's scaled below its first row at 0.625.
  EXPECT_DOUBLE_EQ(r->xsec_dh[2], 0.625);
  EXPECT_DOUBLE_EQ(r->xsec_dh[3], 0.75);
  EXPECT_DOUBLE_EQ(r->xsec_dh[4], 0.875);
  // Node 2's area at 0.625 m lies a quarter of the way from 0.25 to 1.0, so 0.4375; node 6's first
  // row is 1.0 m2 at 1 m, scaled to 0.625. Weighted 3/4 and 1/4 they give 0.484375 m2.
  EXPECT_DOUBLE_EQ(r->xarea[1][2], 0.75 * 0.4375 + 0.25 * 0.625);
  // At 1.25 m, node 2's last slope of 1.5 m2 per m carries on past its top to 1.375, and node 6
  // lies a quarter of the way from 1.0 to 4.0, so 1.75.
  EXPECT_DOUBLE_EQ(r->xarea[2][2], 0.75 * 1.375 + 0.25 * 1.75);
  EXPECT_DOUBLE_EQ(r->xtw[1][2], 1.25);
  EXPECT_DOUBLE_EQ(r->xtw[2][2], 2.5);
  // Node 4 (half and half): step 0.75.
  EXPECT_DOUBLE_EQ(r->xarea[1][3], 0.5 * (0.25 + 0.5 * 0.75) + 0.5 * 0.75);
  // Row 2 is at 1.5 m: node 2 extrapolated gives 1.75 m2, node 6 halfway between its rows 2.5 m2,
  // and their mean is 2.125 m2.
  EXPECT_DOUBLE_EQ(r->xarea[2][3], 0.5 * (1.0 + 0.5 * 0.75 / 0.5) + 0.5 * (1.0 + 0.5 * 3.0));
  for (int t = 1; t <= 5; ++t) {
    EXPECT_EQ(r->numhts[t], 2);
    EXPECT_EQ(r->numpairs[t], 3);
  }
}

TEST_F(XsecTest, UnequalSectionsWarnAndUseTheSmallerPointCount) {
  std::vector<double> x12, y12, x15, y15;
  for (int i = 0; i < 15; ++i) {
    // Heights fall from 5.5 to 0.5 at points 5 and 6 and rise again to 5.5 at point 11. The longer
    // section has the same first 12 points plus three at 7.0, so dropping those three makes the
    // two sections identical.
    const double y = std::fabs(i - 5.5);
    if (i < 12) {
      x12.push_back(i);
      y12.push_back(y);
    }
    x15.push_back(i);
    y15.push_back(i < 12 ? y : 7.0);
  }
  record_ptr rec = make_net(1, 4, 40, 20, 15);
  model_record* r = rec.get();
  r->ltype[1] = 8;
  const bp_link_sections sec = link_sections(1, 0.03, {{1, 10, x12, y12}, {3, 20, x15, y15}});
  const std::string out = test_support::console_of([&] { interp_bp_xsecs(r, sec); });
  ASSERT_EQ(status.code, 0) << out;
  EXPECT_NE(out.find("\nWARNING!!!! When using two break-point cross-sections the number of pairs "
                     "\n            must be equal, which they are not for link 1.\n\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  ---> Disregarding the last 3 pairs of the second cross-section. <---"),
            std::string::npos);
  EXPECT_NE(out.find("Using the greater of the two number of interpolation points \nfor both "
                     "cross-section in link 1."),
            std::string::npos);
  // Tables 1 and 3 belong to the given sections and table 2 to the node between them. The smaller
  // point count, 12, and the larger row count, 20, apply to all three.
  for (int t = 1; t <= 3; ++t) {
    EXPECT_EQ(r->numpairs[t], 12);
    EXPECT_EQ(r->numhts[t], 20);
  }
  // Both sections keep their first 12 points, so the two tables agree.
  for (int j = 1; j <= 20; ++j) EXPECT_DOUBLE_EQ(r->xarea[j][1], r->xarea[j][3]) << j;
}

TEST_F(XsecTest, SectionsOutOfOrderAreRefused) {
  record_ptr rec = make_net(1, 9, 90, 2, 3);
  model_record* r = rec.get();
  r->ltype[1] = 8;
  // The section at node 6 comes before the one at node 2, the reverse of the order that blending
  // between neighbouring sections relies on.
  const bp_link_sections sec =
      link_sections(1, 0.03, {{6, 2, {0, 1, 2}, {1, 0, 1}}, {2, 2, {0, 2, 4}, {2, 0, 2}}});
  const std::string out = test_support::console_of([&] { interp_bp_xsecs(r, sec); });
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(out.find("increasing order"), std::string::npos) << out;
}

// ------------------------------------------------------- erodible sections

// An erodible link of 4 input nodes (3 computational) with the trapezoid
// 0-4-9-13 m, 2 m deep, given at node 1 in 27 points 0.5 m apart.
struct erodible_link {
  // Starts with sand volumes equal to their reference values, so an update moves nothing until a
  // test changes a volume. x and y keep the section as given, for comparison with the points that
  // xsec_update moves.
  record_ptr rec;
  std::vector<double> x, y;
  erodible_link() {
    rec = make_net(1, 4, 4 * 5, 40, 27);
    model_record* r = rec.get();
    // A natural section (8) with the erodible bit (2) set. bplink gives the link's row in the
    // per-link arrays, here 1, which is the first index of xbp_lnn, ybp_lnn, max_yp and
    // ch_sand_vol0.
    r->ltype[1] = 8 | 2;
    r->bplink[1] = 1;
    r->num_erode_bp_links = 1;
    r->inv_mannings_n[1] = 1.0 / 0.03;
    r->link_dx[1] = 100.0;
    r->xbp_lnn.alloc(1, r->maxnodes_plus1, 27);
    r->ybp_lnn.alloc(1, r->maxnodes_plus1, 27);
    r->max_yp.alloc(1, r->maxnodes_plus1);
    r->ch_sand_vol0.alloc(1, r->maxnodes_plus1);
    // The index order differs between the two volumes: ch_sand_vol0 is [bplink][node], while
    // ch_sand_vol is [node][link][0].
    r->ch_sand_vol.alloc(r->maxnodes_plus1, r->num_links_alloc, 1);
    for (int i = 0; i < 27; ++i) {
      const double xi = 0.5 * i;
      x.push_back(xi);
      y.push_back(xi < 4 ? 2.0 - 0.5 * xi : (xi > 9 ? 0.5 * (xi - 9) : 0.0));
    }
    interp_bp_xsecs(r, link_sections(1, 0.03, {{1, 40, x, y}}));
    for (int k = 0; k <= 4; ++k) {
      r->bel[k][1] = 0.0;
      r->new_bel[k][1] = 0.0;
      r->max_eros[k][1] = 0.5;
      r->max_yp[1][k] = 1.5;
      r->ch_sand_vol0[1][k] = 50.0;
      r->ch_sand_vol[k][1][0] = 50.0;
    }
    r->sed_porosity = 0.4;
  }
  // Area between the node's stored section now and the given one, m2
  // (positive where the bed went down).
  double moved_area(int k) const {
    // Trapezoidal rule over the drop of each point, with x taken as unmoved. The given points
    // count from 0 and the stored ones from 1, so y[i] pairs with ybp_lnn[1][k][i + 1].
    double a = 0.0;
    for (int i = 1; i < 27; ++i) {
      const double d0 = y[i - 1] - rec->ybp_lnn[1][k][i], d1 = y[i] - rec->ybp_lnn[1][k][i + 1];
      a += (x[i] - x[i - 1]) * 0.5 * (d0 + d1);
    }
    return a;
  }
};

TEST_F(XsecTest, ErodibleLinkGetsOneEqualTablePerNode) {
  // One section is given, yet each node gets its own copy, where a fixed link would share one
  // table. The bed update moves nodes separately, so a shared table would change its neighbours
  // too.
  erodible_link e;
  ASSERT_EQ(status.code, 0);
  model_record* r = e.rec.get();
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(r->table_num[k][1], k);
  EXPECT_EQ(r->xsec_table_count, 4);
  for (int k = 2; k <= 4; ++k)
    for (int j = 1; j <= 40; ++j) {
      EXPECT_EQ(r->xarea[j][k], r->xarea[j][1]);
      EXPECT_EQ(r->xk[j][k], r->xk[j][1]);
    }
  // 40 rows over 2 m make the step 0.05 m, so row 20 is at 1 m and the area is (5 + 2) * 1 = 7 m2.
  const double y = 20 * r->xsec_dh[1];
  EXPECT_NEAR(r->xarea[20][1], (5.0 + 2.0 * y) * y, 1e-12);
}

TEST_F(XsecTest, ErodibleNodesBetweenSectionsBlendThePoints) {
  record_ptr rec = make_net(1, 4, 20, 2, 3);
  model_record* r = rec.get();
  r->ltype[1] = 8 | 2;
  r->bplink[1] = 1;
  r->inv_mannings_n[1] = 1.0 / 0.03;
  r->xbp_lnn.alloc(1, r->maxnodes_plus1, 3);
  r->ybp_lnn.alloc(1, r->maxnodes_plus1, 3);
  interp_bp_xsecs(
      r, link_sections(1, 0.03, {{1, 2, {0, 1, 2}, {1, 0, 1}}, {3, 2, {0, 2, 4}, {2, 0, 2}}}));
  ASSERT_EQ(status.code, 0);
  // Here the points are blended before tabulating, not the tables. Node 2 lies halfway, so its
  // middle point is at x = 1.5 and its banks at 1.5 m; node 4 lies past the last section and
  // copies node 3.
  const double want_x[][3] = {{0, 1, 2}, {0, 1.5, 3}, {0, 2, 4}, {0, 2, 4}};
  const double want_y[][3] = {{1, 0, 1}, {1.5, 0, 1.5}, {2, 0, 2}, {2, 0, 2}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(r->table_num[k][1], k);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_DOUBLE_EQ(r->xbp_lnn[1][k][i], want_x[k - 1][i - 1]) << k << " " << i;
      EXPECT_DOUBLE_EQ(r->ybp_lnn[1][k][i], want_y[k - 1][i - 1]) << k << " " << i;
    }
  }
  EXPECT_DOUBLE_EQ(r->xsec_dh[2], 0.75);
  // Exactly 2.25 m2, because the blended points form a true V. Blending finished tables, as on a
  // fixed link, gives 2.125 m2 for the same halfway node.
  EXPECT_DOUBLE_EQ(r->xarea[2][2], 1.5 * 1.5);  // V of side slope 1 at 1.5 m
}

TEST_F(XsecTest, BedUpdateMovesTheSandBudget) {
  struct bed_case {
    double sand_change;  // ch_sand_vol - ch_sand_vol0, m3
    int adjust;
  };
  // Erosion, deposition, erosion with the adjustment switched off, and no change. Node 2 alone
  // gets a changed volume.
  const bed_case cases[] = {{-6.0, 1}, {6.0, 1}, {-6.0, 0}, {0.0, 1}};
  for (const bed_case& c : cases) {
    SCOPED_TRACE(c.sand_change + 100 * c.adjust);
    erodible_link e;
    model_record* r = e.rec.get();
    r->sed_options.adjust_channel_bed = c.adjust;
    r->ch_sand_vol[2][1][0] += c.sand_change;
    const double k_before = r->xk[10][2];
    const std::string out = test_support::console_of([&] { xsec_update(r); });
    ASSERT_EQ(status.code, 0) << out;
    // The volumes count solid sand, so the bed volume is larger by 1 / (1 - 0.4). A loss of 6 m3
    // lowers the bed by 10 m3, which over 100 m of link is 0.1 m2 of section.
    const double dv = -c.sand_change / 0.6;  // erosion positive
    for (int k : {1, 3}) {
      EXPECT_EQ(r->new_bel[k][1], 0.0);
      EXPECT_EQ(e.moved_area(k), 0.0);
    }
    // With the adjustment off, the new bed level is still worked out and falls, but the points,
    // the table and bel stay as they were. With no change in sand even new_bel stays at zero.
    if (c.sand_change == 0.0 || c.adjust == 0) {
      EXPECT_EQ(e.moved_area(2), 0.0);
      EXPECT_EQ(r->bel[2][1], 0.0);
      EXPECT_EQ(r->xk[10][2], k_before);
      if (c.sand_change == 0.0) EXPECT_EQ(r->new_bel[2][1], 0.0);
      else EXPECT_LT(r->new_bel[2][1], 0.0);
      continue;
    }
    EXPECT_NEAR(e.moved_area(2) * 100.0 / dv, 1.0, 1e-5);
    double low = 1e9;
    for (int i = 1; i <= 27; ++i) low = std::min(low, r->ybp_lnn[1][2][i]);
    // The bed level of an adjusted node is the lowest point of its moved section, and bel must
    // follow it, or depths would be measured from the old bed.
    EXPECT_DOUBLE_EQ(r->new_bel[2][1], low);
    EXPECT_EQ(r->bel[2][1], r->new_bel[2][1]);
    if (dv > 0) EXPECT_LT(low, 0.0);
    else EXPECT_GT(low, 0.0);
    // The rebuilt table is a fresh tabulation of the moved points.
    std::vector<double> mx(r->xbp_lnn[1][2] + 1, r->xbp_lnn[1][2] + 28);
    std::vector<double> my(r->ybp_lnn[1][2] + 1, r->ybp_lnn[1][2] + 28);
    // The default n of tabulate, 0.03, equals that of the erodible link. Otherwise the conveyances
    // couldn't match exactly.
    one_section fresh = tabulate(mx, my, 40);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(r->xsec_dh[2], fresh.rec->xsec_dh[1]);
    for (int j = 1; j <= 40; ++j) {
      EXPECT_EQ(r->xarea[j][2], fresh.rec->xarea[j][1]) << j;
      EXPECT_EQ(r->xtw[j][2], fresh.rec->xtw[j][1]) << j;
      EXPECT_EQ(r->xp[j][2], fresh.rec->xp[j][1]) << j;
      EXPECT_EQ(r->xk[j][2], fresh.rec->xk[j][1]) << j;
    }
  }
}

TEST_F(XsecTest, BedUpdateStopsAtTheErosionFloorAndSkipsDryNodes) {
  erodible_link e;
  model_record* r = e.rec.get();
  // 300 m3 of sand is 500 m3 of bed, or 5 m2 of section over the 100 m. The limit max_eros of 0.5
  // m has to stop the lowering first.
  r->ch_sand_vol[1][1][0] -= 300.0;  // far more than 0.5 m of bed
  r->max_yp[1][2] = 0.0;             // node 2 never carried water
  r->ch_sand_vol[2][1][0] -= 6.0;
  // The second round shows that the floor holds: another update must not dig node 1 below -0.5 m,
  // nor start to move the dry node 2.
  for (int round = 0; round < 2; ++round) {
    test_support::console_of([&] { xsec_update(r); });
    ASSERT_EQ(status.code, 0);
    EXPECT_DOUBLE_EQ(r->new_bel[1][1], -0.5);
    EXPECT_EQ(r->new_bel[2][1], 0.0);
  }
}

TEST_F(XsecTest, JaggedSectionAndOverlargeBedChangeGiveTheirMessages) {
  // 50 dips below 0.5 m between banks of 2 m.
  std::vector<double> x{0.0}, y{2.0};
  // Odd x lie at 0 and even x at 1 m. Four rows over 2 m put the first at 0.5 m, where the water
  // line crosses the section between every two neighbouring points and splits it into far too many
  // pieces.
  for (int i = 1; i <= 101; ++i) {
    x.push_back(i);
    y.push_back(i % 2 == 1 ? 0.0 : 1.0);
  }
  x.push_back(102);
  y.push_back(2.0);
  one_section jag = tabulate(x, y, 4);
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(jag.out.find("\n\nThere is a serious problem with a channel cross-section in\nlink 1."),
            std::string::npos)
      << jag.out;

  status = status_record{};
  erodible_link e;
  model_record* r = e.rec.get();
  // A greatest depth of 0.1 m is far less than the bed change that the lost sand asks for. This
  // prints the message but isn't a stop: status stays 0 and the bed is still lowered.
  r->max_yp[1][1] = 0.1;
  r->ch_sand_vol[1][1][0] -= 300.0;
  const std::string out = test_support::console_of([&] { xsec_update(r); });
  EXPECT_EQ(status.code, 0) << out;
  EXPECT_NE(out.find("In xsec_update.c - 3\nIt is impossible that change of stream bed elevation "
                     "is greater than maximum channel depth\n"),
            std::string::npos)
      << out;
  EXPECT_LT(r->new_bel[1][1], 0.0);
}

// --------------------------------------------------------- edge cases

TEST_F(XsecTest, HydraulicsEdgeCases) {
  // Links 1-3 trapezoids, 4 a natural section, 5 a lake, 6 a structure.
  one_section v = tabulate({0, 1, 2}, {1, 0, 1}, 4);
  ASSERT_EQ(status.code, 0);
  record_ptr rec = make_net(6, 3, 2, 4, 3);
  model_record* r = rec.get();
  const int types[] = {0, 4, 4, 4, 8, 32, 64};
  for (int l = 1; l <= 6; ++l) {
    r->ltype[l] = types[l];
    r->inv_mannings_n[l] = 20.0;
    for (int k = 1; k <= 2; ++k) {
      r->bottom[k][l] = 2.0;
      r->sslope[k][l] = 1.0;
      r->bel[k][l] = 3.0;
      r->table_num[k][l] = 1;
      r->stream_area[k][l] = 1.0;
      // The values 7 and 9 are marks. On links 5 and 6 they must survive the call, which shows
      // that lakes and structures are passed over.
      r->yp[k][l] = 7.0;
      r->chan_depth[k][l] = 9.0;
      r->conv[k][l] = 9.0;
    }
  }
  for (int j = 1; j <= 4; ++j) {
    r->xarea[j][1] = v.rec->xarea[j][1];
    r->xk[j][1] = v.rec->xk[j][1];
  }
  r->xsec_dh[1] = v.rec->xsec_dh[1];
  r->numhts[1] = 4;
  // A negative area this small counts as rounding and is set to zero, giving a dry node at bed
  // level. The -0.0002 used further down is already large enough to stop the run.
  r->stream_area[1][1] = -0.00005;
  r->stream_area[1][4] = r->xarea[4][1];     // the last row's area
  r->stream_area[2][4] = r->xarea[4][1] * 2;  // beyond the table
  ex_section(r, 1);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(r->stream_area[1][1], 0.0);
  EXPECT_EQ(r->chan_depth[1][1], 0.0);
  EXPECT_EQ(r->yp[1][1], 3.0);
  EXPECT_EQ(r->conv[1][1], 0.0);
  EXPECT_EQ(r->chan_depth[1][4], 4 * r->xsec_dh[1]);
  EXPECT_NEAR(r->conv[1][4], r->xk[4][1], 1e-13);
  EXPECT_GT(r->chan_depth[2][4], 1.0);
  EXPECT_EQ(r->xsec_table_exceeded, 1);
  for (int l = 5; l <= 6; ++l) {
    EXPECT_EQ(r->yp[1][l], 7.0);
    EXPECT_EQ(r->conv[2][l], 9.0);
  }

  // Depth N dh gives the last row; a depth beyond raises the mark at once.
  r->xsec_table_exceeded = 0;
  r->yp[1][4] = r->bel[1][4] + 4 * r->xsec_dh[1];
  r->yp[2][4] = r->bel[2][4];
  ex_section(r, 2);
  ASSERT_EQ(status.code, 0);
  EXPECT_NEAR(r->stream_area[1][4], r->xarea[4][1], 1e-15);
  EXPECT_NEAR(r->conv[1][4], r->xk[4][1], 1e-13);
  EXPECT_EQ(r->stream_area[2][4], 0.0);
  EXPECT_EQ(r->conv[2][4], 0.0);
  EXPECT_EQ(r->xsec_table_exceeded, 0);
  r->yp[2][4] = r->bel[2][4] + 1.5;
  ex_section(r, 2);
  EXPECT_EQ(r->xsec_table_exceeded, 1);

  // A stop in link 3 leaves link 4 as it was.
  r->stream_area[1][3] = -0.0002;
  // 0.1 m2 lies between rows 1 and 2 (0.0625 and 0.25 m2), so a recomputed depth would be under
  // 0.5 m and differ from y4, which is the full 1 m.
  r->stream_area[1][4] = 0.1;
  const double y4 = r->chan_depth[1][4];
  const std::string out = test_support::console_of([&] { ex_section(r, 1); });
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(out.find("In ex_section.c - 1\nprogram stopped for negative area, node 1, link 3"),
            std::string::npos);
  EXPECT_EQ(r->chan_depth[1][4], y4);

  // Table number outside 1..num_xsec_tables.
  for (int bad : {0, 3}) {
    status = status_record{};
    r->stream_area[1][3] = 1.0;
    r->table_num[1][4] = bad;
    const std::string msg = test_support::console_of([&] { ex_section(r, 1); });
    EXPECT_EQ(status.code, 4000);
    EXPECT_NE(msg.find("Error in section: Request for table beyond max. table number."),
              std::string::npos);
  }
  status = status_record{};
  ex_section(r, 0);  // the event start's call computes nothing
  EXPECT_EQ(status.code, 0);
}

}  // namespace

#include "chan_input_fixture.h"

namespace {

// The first shape gives neither value and the other two have one negative value each. A side slope
// of 0 is not among them, since that is a rectangle. Each round reads into a new record, so
// nothing carries over from the refused one.
TEST_F(ChanInputTest, TrapezoidWithoutWidthOrSlopeIsRefused) {
  const char* shapes[] = {"", "BOTTOM_WIDTH -1\nSIDE_SLOPE 1\n", "BOTTOM_WIDTH 1\nSIDE_SLOPE -0.5\n"};
  for (const char* shape : shapes) {
    status = status_record{};
    test_support::record_ptr rec = make_record();
    const std::string out = read_chan(std::string("TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\n"
                                                  "MAXNODES 3\nCONNECT 1 0 0\nLINK 1\nTRAPEZOID\n"
                                                  "NODES 3\nMANNINGS_N 0.03\nNODE 1\nXSEC\n") +
                                          shape,
                                      rec.get());
    EXPECT_EQ(status.code, 4000) << shape;
    EXPECT_NE(out.find("net.chan: the trapezoid of link 1 has bottom width"), std::string::npos)
        << out;
  }
}

TEST_F(ChanInputTest, BreakPointLinkOfTheChannelFileGetsItsTables) {
  const std::string out = read_chan(
      "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 4\nCONNECT 1 0 0\nLINK 1\n"
      "BREAKPOINT\nNODES 4\nDX 100\nMANNINGS_N 0.03\nNODE 1\nELEV 6\nNPAIRS 3\n"
      "NUM_INTERP 2\nX1 0 1\nX1 1 0\nX1 2 1\nNODE 2\nELEV 5\nNODE 3\nELEV 4\nNPAIRS 3\n"
      "NUM_INTERP 2\nX1 0 2\nX1 2 0\nX1 4 2\nNODE 4\nELEV 3\n");
  ASSERT_EQ(status.code, 0) << out;
  model_record* r = rec_.get();
  // Sections stand at nodes 1 and 3. Node 2 gets a blended table, with a step halfway between 0.5
  // and 1.0 m, and node 4, past the last section, reuses table 3.
  const int want[] = {0, 1, 2, 3, 3};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(r->table_num[k][1], want[k]) << k;
  EXPECT_DOUBLE_EQ(r->xsec_dh[1], 0.5);
  EXPECT_DOUBLE_EQ(r->xsec_dh[2], 0.75);
  EXPECT_DOUBLE_EQ(r->xsec_dh[3], 1.0);
  // Level to area and back on the computational nodes.
  for (int k = 1; k <= r->nx[1]; ++k) r->yp[k][1] = r->bel[k][1] + 0.5;
  ex_section(r, 2);
  ASSERT_EQ(status.code, 0);
  EXPECT_DOUBLE_EQ(r->stream_area[1][1], 0.25);
  ex_section(r, 1);
  ASSERT_EQ(status.code, 0);
  for (int k = 1; k <= r->nx[1]; ++k) EXPECT_NEAR(r->chan_depth[k][1], 0.5, 1e-14) << k;
}

}  // namespace
