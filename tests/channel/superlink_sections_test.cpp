// Storm-drain pipe sections against their closed forms, and critical and
// normal depths against Manning's and the critical-flow equations.
#include <gtest/gtest.h>

#include <cmath>

#include "base/base.h"
#include "channel/channel.h"

namespace {

// Checks the pipe section geometry first and then the depth solvers that rest on it. Types 1
// (circle) and 3 (box) are compared with closed forms, while type 2, which has none here, is held
// to sign, continuity and its behaviour at and above the crown. The depth tests put a solved depth
// back through superlink_section and measure what is left over in Manning's or the critical-flow
// equation. Both solvers return a status and write the depth through their last argument.
constexpr double pi = 3.14159265358979323846;

// Manning's discharge Q = A R^(2/3) sqrt(S) / n with R = A / P, the inverse of what
// superlink_norm_calc solves. S must not be negative, and the section needs a wetted perimeter
// above zero.
double manning_flow(int type, double D, double b, double n, double S, double y) {
  const pipe_section s = superlink_section(type, D, y, b);
  return s.area * std::pow(s.area / s.perimeter, 2.0 / 3.0) * std::sqrt(S) / n;
}

TEST(SuperlinkSection, CircleMatchesTheSegmentFormulas) {
  const double D = 0.8;
  for (double f : {0.0, 0.1, 0.5, 0.9, 1.0, 1.5}) {
    SCOPED_TRACE(f);
    const double y = f * D;
    // Depths above the crown count as a full pipe, so f = 1.5 expects the same section as f = 1.
    const double fc = std::fmin(f, 1.0);
    // Angle at the centre spanned by the water surface: 0 when empty, pi at half depth, 2 pi when
    // full.
    const double p = 2.0 * std::acos(1.0 - 2.0 * fc);
    const pipe_section s = superlink_section(1, D, y, 0.0);
    const double A = D * D * (p - std::sin(p)) / 8.0, P = D * p / 2.0, T = D * std::sin(p / 2.0);
    // The small absolute term keeps the tolerance above zero at f = 0, where A itself vanishes.
    EXPECT_NEAR(s.area, A, 1e-6 * A + 1e-15);
    EXPECT_NEAR(s.perimeter, P, 1e-6 * P + 1e-15);
    EXPECT_NEAR(s.top_width, T, 1e-6 * D);
    // An empty pipe would make the ratio 0 / 0.
    if (f > 0.0 && f < 1.0) {
      EXPECT_NEAR(s.area / s.perimeter, A / P, 1e-6 * A / P);  // hydraulic radius
    }
  }
  const pipe_section half = superlink_section(1, D, D / 2.0, 0.0);
  EXPECT_NEAR(half.area, pi * D * D / 8.0, 1e-12);
  EXPECT_NEAR(half.top_width, D, 1e-12);
  const pipe_section below = superlink_section(1, D, -0.1, 0.0);
  EXPECT_EQ(below.area + below.perimeter + below.top_width, 0.0);
}

TEST(SuperlinkSection, RectangleIsExact) {
  const double D = 1.2, b = 2.0;
  struct row { double y, A, P, T; };
  // A dry box keeps its bottom width as perimeter, so A / P is 0 and not 0 / 0. At y = 0.5 the
  // perimeter is 2 + 2 * 0.5 = 3; from the crown up the lid is wetted too, 2 * 1.2 + 2 * 2 = 6.4,
  // and no free surface is left.
  for (const row& r : {row{-0.1, 0.0, b, b}, row{0.0, 0.0, b, b}, row{0.5, 1.0, 3.0, b},
                       row{1.2, 2.4, 6.4, 0.0}, row{2.0, 2.4, 6.4, 0.0}}) {
    const pipe_section s = superlink_section(3, D, r.y, b);
    EXPECT_EQ(s.area, r.A) << r.y;
    EXPECT_EQ(s.perimeter, r.P) << r.y;
    EXPECT_EQ(s.top_width, r.T) << r.y;
  }
  const pipe_section s = superlink_section(3, D, 0.5, b);
  EXPECT_DOUBLE_EQ(s.area / s.perimeter, 1.0 / 3.0);
}

TEST(SuperlinkSection, FittedShapeIsPositiveAndContinuousUpToTheCrown) {
  const double D = 1.5, b = 2.0;
  pipe_section last = superlink_section(2, D, 1e-9, b);
  EXPECT_GT(last.area, 0.0);
  for (int i = 1; i <= 100000; ++i) {
    const double y = D * i / 100000.0;
    const pipe_section s = superlink_section(2, D, y, b);
    ASSERT_GT(s.area, 0.0) << y;
    ASSERT_GT(s.perimeter, 0.0) << y;
    // Holds at y = D as well, unlike the box, whose top width drops to zero there.
    ASSERT_GT(s.top_width, 0.0) << y;
    ASSERT_TRUE(std::isfinite(std::pow(s.area / s.perimeter, 4.0 / 3.0))) << y;
    // One step is only 1.5e-5 in depth, so a change of a thousandth of the full scale means a jump
    // between branches of the fit.
    ASSERT_NEAR(s.area, last.area, 1e-3 * D * b) << y;
    ASSERT_NEAR(s.perimeter, last.perimeter, 1e-3 * (D + b)) << y;
    ASSERT_NEAR(s.top_width, last.top_width, 1e-3 * b) << y;
    last = s;
  }
  // The loop ended at y = D exactly, so `last` is the section at the crown.
  const pipe_section above = superlink_section(2, D, 2.0 * D, b);
  EXPECT_DOUBLE_EQ(above.area, last.area);
  EXPECT_EQ(superlink_section(2, D, 0.0, b).area, 0.0);
}

TEST(SuperlinkNormalDepth, CircleMeetsManningOverTheWholeRange) {
  const double D = 0.6, n = 0.013, S = 0.005;
  const double q_full = pi * D * D / 4.0 * std::pow(D / 4.0, 2.0 / 3.0) * std::sqrt(S) / n;
  EXPECT_NEAR(q_full, 0.4342, 1e-4);
  struct row { double ratio, depth_fraction; };
  // A ratio of -1 in the second column means no reference depth. A circle carries its full flow
  // already at 0.8196 D and somewhat more above that, so ratio 1.0 has two solutions and the lower
  // one is expected; 1.07 still has a depth below the crown.
  for (const row& r : {row{1e-6, -1}, row{0.1, 0.21358}, row{0.5, 0.5}, row{0.9, 0.7417},
                       row{1.0, 0.8196}, row{1.07, 0.9097}}) {
    SCOPED_TRACE(r.ratio);
    const double Q = r.ratio * q_full;
    double y = -1.0;
    ASSERT_EQ(superlink_norm_calc(1, D, 0.0, n, Q, S, y), 0);
    EXPECT_GT(y, 0.0);
    EXPECT_LT(y, D);
    EXPECT_NEAR(manning_flow(1, D, 0.0, n, S, y), Q, 1e-6 * Q);
    if (r.depth_fraction > 0.0) {
      EXPECT_NEAR(y / D, r.depth_fraction, 1e-4);
    }
  }
  double y = -1.0;
  // 1.08 is beyond the most a circle can carry with a free surface, so the depth is set to D. The
  // zero slope below ends at D too, as no finite depth can carry a flow without a slope.
  ASSERT_EQ(superlink_norm_calc(1, D, 0.0, n, 1.08 * q_full, S, y), 0);
  EXPECT_EQ(y, D);
  ASSERT_EQ(superlink_norm_calc(1, D, 0.0, n, 0.1, 0.0, y), 0);
  EXPECT_EQ(y, D);
  ASSERT_EQ(superlink_norm_calc(1, D, 0.0, n, 0.0, S, y), 0);
  EXPECT_GE(y, 0.0);
  EXPECT_TRUE(std::isfinite(y));
  // The slope and the flow enter by their magnitudes.
  double y_neg = -1.0;
  ASSERT_EQ(superlink_norm_calc(1, D, 0.0, n, -0.5 * q_full, -S, y_neg), 0);
  EXPECT_NEAR(y_neg, D / 2.0, 1e-7);
}

TEST(SuperlinkNormalDepth, BoxFromNoFlowToCapacity) {
  const double D = 1.0, b = 1.0, n = 0.013, S = 0.001;
  // Taken with the lid wetted: A = 1, P = 4, R = 0.25, about 0.965. Flows above this value give y
  // = D.
  const double capacity = manning_flow(3, D, b, n, S, D);
  double y = -1.0;
  ASSERT_EQ(superlink_norm_calc(3, D, b, n, 0.0, S, y), 0);
  EXPECT_EQ(y, 0.0);
  // The flows below 0.2 % of capacity included, where a fixed-point update stalls.
  for (double ratio : {1e-7, 1e-4, 0.001, 0.0022 / capacity, 0.01, 0.3, 0.9, 0.999999}) {
    SCOPED_TRACE(ratio);
    const double Q = ratio * capacity;
    ASSERT_EQ(superlink_norm_calc(3, D, b, n, Q, S, y), 0);
    EXPECT_GT(y, 0.0);
    EXPECT_LE(y, D);
    EXPECT_NEAR(manning_flow(3, D, b, n, S, y), Q, 1e-6 * Q);
  }
  ASSERT_EQ(superlink_norm_calc(3, D, b, n, 1.01 * capacity, S, y), 0);
  EXPECT_EQ(y, D);
  ASSERT_EQ(superlink_norm_calc(3, D, b, n, 0.5, 0.0, y), 0);
  EXPECT_EQ(y, D);
}

TEST(SuperlinkCriticalDepth, BoxAndCircleMeetTheCriticalFlowCondition) {
  double y = -1.0;
  ASSERT_EQ(superlink_crit_calc(3, 2.0, 1.0, 1.0, y), 0);
  EXPECT_NEAR(y, 0.4672, 1e-4);
  // For a box y = cbrt((Q / b)^2 / g), here with Q / b = 1 and g = 9.81.
  EXPECT_NEAR(y, std::cbrt(1.0 / 9.81), 1e-10);
  const double D = 0.9;
  // Even Q = 3 stays below the crown: the top width shrinks to zero there, so A^3 / T grows
  // without bound and meets any Q^2 / g.
  for (double Q : {1e-4, 0.01, 0.1, 0.5, 1.0, 3.0}) {
    SCOPED_TRACE(Q);
    ASSERT_EQ(superlink_crit_calc(1, D, 0.0, Q, y), 0);
    ASSERT_GT(y, 0.0);
    ASSERT_LT(y, D);
    const pipe_section s = superlink_section(1, D, y, 0.0);
    const double lhs = s.area * s.area * s.area / s.top_width, rhs = Q * Q / 9.81;
    EXPECT_NEAR(lhs, rhs, 1e-6 * rhs);
  }
  ASSERT_EQ(superlink_crit_calc(1, D, 0.0, 0.0, y), 0);
  EXPECT_EQ(y, 0.0);
}

TEST(SuperlinkDepths, FittedShapeStopsWithItsMessagesAndOtherTypesLeaveTheDepth) {
  double y = 0.25;
  testing::internal::CaptureStdout();
  // Despite the "program terminated" text the call returns, with -1, so the caller has to act on
  // the status.
  EXPECT_EQ(superlink_norm_calc(2, 1.0, 1.0, 0.013, 0.1, 0.001, y), -1);
  EXPECT_EQ(superlink_crit_calc(2, 1.0, 1.0, 0.1, y), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("arch culverts not yet supported in subroutine superlink_norm_calc() \n"
                     "program terminated\n"),
            std::string::npos);
  EXPECT_NE(out.find("arch culverts not yet supported in subroutine superlink_crit_calc() \n"
                     "program terminated\n"),
            std::string::npos);
  EXPECT_EQ(superlink_norm_calc(7, 1.0, 1.0, 0.013, 0.1, 0.001, y), 0);
  EXPECT_EQ(superlink_crit_calc(7, 1.0, 1.0, 0.1, y), 0);
  // Covers all four calls: neither the refused type 2 nor the unhandled type 7, which reports
  // success, writes to y.
  EXPECT_EQ(y, 0.25);
}

}  // namespace
