// Reader state of the hourly weather formats that deliver a day or a grid at
// a time: Surface Airways element records and gridded ASCII series. Fresh for
// every run (reset by the scanning call).
#pragma once

#include <string>

// Surface Airways: the decoded values of the current day per element, by
// value position 1-24, and the line that begins the next day.
struct hmet_airways_state {
  // Elements in the order DR GR PR RH TM TS WI.
  double values[7][25] = {};
  int direct_seen = 0;   // the day has a DR line
  int global_seen = 0;   // the day has a GR line
  std::string ahead;     // first line of the next day (empty when none)
  std::string previous_element;  // element type of the line read last
  int year = 0, month = 0, day = 0;  // date of the day's lines
  int days_loaded = 0;
  int line_number = 0;   // lines read by the hourly reads
  double last_pressure = 0.0;  // last good value, thousandths of inHg
  int last_wind_speed = 0;     // last good speed, knots
  int last_sky_cover = 0;      // last good total-sky value div 100
  int ended = 0;         // the data have ended
};

// Gridded ASCII: the list line of the hour read last.
struct hmet_gridded_state {
  int line_number = 0;
  double last_julian = -1.0;
};
