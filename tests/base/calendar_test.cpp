#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"

namespace {

// Julian day number of a Gregorian date after Fliegel and Van Flandern (1968).
long fliegel_van_flandern(long y, long m, long d) {
  return (1461 * (y + 4800 + (m - 14) / 12)) / 4 + (367 * (m - 2 - 12 * ((m - 14) / 12))) / 12 -
         (3 * ((y + 4900 + (m - 14) / 12) / 100)) / 4 + d - 32075;
}

int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

TEST(Calendar, KnownEpochs) {
  EXPECT_DOUBLE_EQ(to_julian_date(2000, 1, 1, 12, 0, 0.0), 2451545.0);
  EXPECT_DOUBLE_EQ(to_julian_date(2000, 1, 1, 0, 0, 0.0), 2451544.5);
  EXPECT_DOUBLE_EQ(to_julian_date(1970, 1, 1, 0, 0, 0.0), 2440587.5);
  EXPECT_DOUBLE_EQ(to_julian_date(1858, 11, 17, 0, 0, 0.0), 2400000.5);
  // Month 1 or 2 counts in the previous computing year.
  EXPECT_DOUBLE_EQ(to_julian_date(2001, 2, 15, 0, 0, 0.0) - to_julian_date(2000, 12, 31, 0, 0, 0.0), 46.0);
}

// Every day from 1800 to 2200 against an independent day-number formula, and
// the way back through from_julian_date at a time of day that changes daily.
TEST(Calendar, AgreesWithIndependentDayNumbersAndRoundTrips) {
  long count = 0;
  for (int y = 1800; y <= 2200; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= days_in_month(y, m); ++d, ++count) {
        const double expected = static_cast<double>(fliegel_van_flandern(y, m, d)) - 0.5;
        ASSERT_EQ(to_julian_date(y, m, d, 0, 0, 0.0), expected) << y << "-" << m << "-" << d;

        const int hour = static_cast<int>(count % 24);
        const int minute = static_cast<int>((count * 7) % 60);
        const double second = static_cast<double>(count % 50) + 0.25;
        int yy = 0, mm = 0, dd = 0, hh = 0, mi = 0;
        double ss = 0.0;
        from_julian_date(to_julian_date(y, m, d, hour, minute, second), yy, mm, dd, hh, mi, ss);
        ASSERT_EQ(yy, y);
        ASSERT_EQ(mm, m);
        ASSERT_EQ(dd, d);
        ASSERT_EQ(hh, hour);
        ASSERT_EQ(mi, minute);
        ASSERT_NEAR(ss, second + 0.01, 1e-4) << y << "-" << m << "-" << d;
      }
    }
  }
  EXPECT_EQ(count, 146462);
}

TEST(Calendar, MidnightAndNoonSplit) {
  int y = 0, m = 0, d = 0, h = 0, mi = 0;
  double s = 0.0;
  from_julian_date(2451545.5, y, m, d, h, mi, s);  // exactly .5: midnight of the next civil day
  EXPECT_EQ(std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d), "2000-1-2");
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);
  EXPECT_NEAR(s, 0.01, 1e-4);
  from_julian_date(to_julian_date(2005, 7, 14, 6, 30, 0.0), y, m, d, h, mi, s);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20050714);
  EXPECT_EQ(h * 100 + mi, 630);
  EXPECT_NEAR(s, 0.01, 1e-4);
}

// Relative time series use year 0 month 0 as day 0: the day count must come
// out exactly, which needs truncation toward zero in the computing year -1.
TEST(Calendar, RelativeDatesCountFromYearZero) {
  for (int d = 0; d <= 800; d += 7) {
    for (int h = 0; h < 24; h += 5) {
      for (int mi = 0; mi < 60; mi += 17) {
        const double rel = to_julian_date(0, 0, d, h, mi, 0.0) - 1721028.5;
        ASSERT_NEAR(rel, d + h / 24.0 + mi / 1440.0, 1e-9) << d << " " << h << " " << mi;
      }
    }
  }
}

TEST(Calendar, FindGnumNumbersActiveCellsRowByRow) {
  // 3 x 4 mask; active cells marked 1.
  int data[4][5] = {{0, 0, 0, 0, 0}, {0, 0, 1, 1, 0}, {0, 1, 0, 1, 1}, {0, 0, 0, 1, 0}};
  int* mask[4] = {data[0], data[1], data[2], data[3]};
  const int rows[] = {0, 2, 1, 2, 9};
  const int cols[] = {0, 1, 1, 4, 9};
  int numbers[] = {-7, -7, -7, -7, -7};

  testing::internal::CaptureStdout();
  for (int k = 1; k <= 4; ++k) find_gnum(k, mask, 3, 4, rows, cols, numbers);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(numbers[1], 3);   // row 2, column 1 is the third active cell
  EXPECT_EQ(numbers[2], -7);  // outside the watershed
  EXPECT_EQ(numbers[3], 5);
  EXPECT_EQ(numbers[4], -7);  // outside the grid
  EXPECT_EQ(out, "2  1   3 \n2  4   5 \n");
}
