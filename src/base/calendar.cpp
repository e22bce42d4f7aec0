// Model time as fractional Julian days (days begin at noon, Gregorian calendar
// for every year), used by the clock, the schedules, event and series dates;
// and the cell number of a grid row and column for output locations.
#include "base/calendar.h"

#include <cstdio>

double to_julian_date(int year, int month, int day, int hour, int minute, double second) {
  const double s = minute * 60.0 + hour * 3600.0 + second;
  long m = 0;
  long y = 0;
  if (month > 2) {
    m = month - 3;
    y = year;
  } else {
    m = month + 9;
    y = year - 1L;
  }
  // Integer divisions truncate toward zero, as the day-number conversion requires.
  const long c = y / 100;
  const long a = y - 100 * c;
  const long j = (146097 * c) / 4 + (1461 * a) / 4 + (153 * m + 2) / 5 + day + 1721119L;
  if (s < 43200.0) return static_cast<double>(j - 1) + (s + 43200.0) / 3600.0 / 24.0;
  return static_cast<double>(j) + (s - 43200.0) / 3600.0 / 24.0;
}

void from_julian_date(double jd, int& year, int& month, int& day, int& hour, int& minute,
                      double& second) {
  const double x = jd + 1.1574074074074074e-7;  // 0.01 s
  long j = static_cast<long>(x);
  double f = x - static_cast<double>(j);
  long jn = 0;
  if (f >= 0.5) {
    jn = j + 1;
    f -= 0.5;
  } else {
    jn = j;
    f += 0.5;
  }
  long t = jn - 1721119L;
  const long c = (4 * t - 1) / 146097;
  long d = (4 * t - 1 - 146097 * c) / 4;
  const long e = (4 * d + 3) / 1461;
  d = (4 * d + 3 - 1461 * e + 4) / 4;
  const long m = (5 * d - 3) / 153;
  day = static_cast<int>((5 * d - 3 - 153 * m + 5) / 5);
  long y = 100 * c + e;
  if (m < 10) {
    month = static_cast<int>(m + 3);
  } else {
    month = static_cast<int>(m - 9);
    ++y;
  }
  year = static_cast<int>(y);
  double secs = f * 24.0 * 3600.0;
  hour = static_cast<int>(secs / 3600.0);
  secs -= 3600.0 * hour;
  minute = static_cast<int>(secs / 60.0);
  second = secs - 60.0 * minute;
}

void find_gnum(int k, int** mask, int rows, int cols, const int* row_list, const int* col_list,
               int* numbers) {
  if (!mask || !row_list || !col_list || !numbers) return;
  const int want_row = row_list[k];
  const int want_col = col_list[k];
  if (want_row < 1 || want_row > rows || want_col < 1 || want_col > cols) return;
  int count = 0;
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= cols; ++j) {
      if (mask[i][j] == 0) continue;
      ++count;
      if (i == want_row && j == want_col) {
        numbers[k] = count;
        std::printf("%d  %d   %d \n", i, j, count);
        return;
      }
    }
  }
}
