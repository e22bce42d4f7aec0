// The two hourly station weather formats: KAL lines of eleven free-format
// numbers (English units) and SAMSON lines of fixed columns (metric units).
// Each has a scan, which checks the whole file and finds its first and last
// record, and an hourly read, which delivers the next record with missing
// values filled from the last good ones.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "meteo/hmet_internal.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

// A line with nothing but a carriage return counts as blank, so an empty line in a file with CRLF
// line ends is passed over instead of being refused as a record with no fields.
bool blank_line(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// ----- KAL

struct kal_line {
  int year = 0, month = 0, day = 0, hour = 0;
  double pressure = 0.0;  // inHg
  // Whole numbers in the file's own units: sky cover in tenths, wind in knots, temperature in
  // Fahrenheit. In each of the four, 999 marks a missing value, which read_kal must test for
  // before it converts.
  int humidity = 0, sky = 0, wind = 0, temperature = 0;
  double direct = 0.0, global = 0.0;
};

// The number of leading fields of the line that read as their type (11 for a
// whole line; 12 when a twelfth number follows).
int parse_kal(const std::string& line, kal_line& k) {
  char buf[64];
  const char* p = line.c_str();
  int fields = 0;
  for (;;) {
    int used = 0;
    // %n stores how many characters were consumed, leading blanks included, and does not add to
    // the return value, so 1 means a token was found. Moving p by that amount puts it right behind
    // the token; a token over 63 characters would be read in pieces as several fields.
    if (std::sscanf(p, "%63s%n", buf, &used) != 1) break;
    p += used;
    const std::string token = buf;
    bool ok = false;
    // The count of good fields also selects the next field, so the first token that fails its type
    // stops the parse. If the sixth token is refused the result is 5, and scan_kal names parameter
    // 6.
    switch (fields) {
      case 0: ok = whole_int(token, k.year); break;
      case 1: ok = whole_int(token, k.month); break;
      case 2: ok = whole_int(token, k.day); break;
      case 3: ok = whole_int(token, k.hour); break;
      case 4: ok = whole_number(token, k.pressure); break;
      case 5: ok = whole_int(token, k.humidity); break;
      case 6: ok = whole_int(token, k.sky); break;
      case 7: ok = whole_int(token, k.wind); break;
      case 8: ok = whole_int(token, k.temperature); break;
      case 9: ok = whole_number(token, k.direct); break;
      case 10: ok = whole_number(token, k.global); break;
      // An extra token ends the parse whatever it holds. Both callers accept 11 alone, so an
      // overlong line is refused like a short one.
      default: return 12;
    }
    if (!ok) break;
    ++fields;
  }
  return fields;
}

// The parameter number counts from 1. The message does not stop the scan by itself; the caller
// still has to return -1.
void kal_format_help(int line, int parameter) {
  fail_input(4000,
             "Error: Problem encountered in hmet_KAL file, line %d, near parameter %d\n\n"
             "Make sure your file is in the correct format, including making sure\n"
             "all input data are listed as floats or ints as specified in the following\n"
             "format table:\n"
             " Format:\n1   2   3   4    5     6           7        8         9    10        11  \n"
             "Yr  Mo  Day Hr  Press. RelHumidity SkyCover WindSpeed Temp DirectRad GlobalRad\n"
             "int int int int float  int         int      int       int  float     float\n\n",
             line, parameter);
}

// ----- SAMSON

struct samson_line {
  // The hour stays as written, 1 to 24, even after parsing. Callers roll hour 24 over in their own
  // copies because the fill tables are indexed by the written hour.
  int year = 0, month = 0, day = 0, hour = 0;
  int direct = 0, global = 0, sky = 0, humidity = 0, pressure = 0;
  double temperature = 0.0, wind = 0.0;
};

// This minimum is what lets columns() cut its fields without a check: substr throws when its start
// lies beyond the end of the string.
constexpr std::size_t samson_line_length = 85;  // the last field ends in column 85

// Columns first..last (from 1) of the line, blanks trimmed.
std::string columns(const std::string& line, int first, int last) {
  // Columns count from 1 and string positions from 0, so columns 80-85 become offset 79, length 6.
  std::string s = line.substr(static_cast<std::size_t>(first - 1),
                              static_cast<std::size_t>(last - first + 1));
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  const std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// The fields of a data line; 0, or -1 after the message naming file and line.
int parse_samson(const std::string& raw, const std::string& file, int line_no, samson_line& s) {
  // The carriage return is removed before the length test; otherwise a line of 84 characters plus
  // the return would pass as 85.
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() < samson_line_length) {
    fail_input(4000,
               "Error: hmet_SAMSON file %s, line %d holds %d characters; a data line needs\n"
               "%d (its last field, the wind speed, ends in column 85).  Program terminated.\n",
               file.c_str(), line_no, static_cast<int>(line.size()),
               static_cast<int>(samson_line_length));
    return -1;
  }
  struct int_field {
    int first, last;
    int* dest;
    const char* what;
  };
  // Fields are found by position alone, so whatever stands between these ranges, such as columns
  // 38-41, is not looked at and cannot cause a refusal.
  const int_field ints[] = {
      {2, 3, &s.year, "year"},           {5, 6, &s.month, "month"},
      {8, 9, &s.day, "day"},             {11, 12, &s.hour, "hour"},
      {34, 37, &s.direct, "direct radiation"}, {42, 45, &s.global, "global radiation"},
      {50, 51, &s.sky, "sky cover"},     {68, 70, &s.humidity, "relative humidity"},
      {72, 75, &s.pressure, "pressure"},
  };
  const auto bad = [&](const char* what, int first, int last) {
    fail_input(4000,
               "Error: hmet_SAMSON file %s, line %d: the %s in columns %d-%d is not a number.\n"
               "Program terminated.\n",
               file.c_str(), line_no, what, first, last);
    return -1;
  };
  for (const int_field& f : ints)
    if (!whole_int(columns(line, f.first, f.last), *f.dest)) return bad(f.what, f.first, f.last);
  if (!whole_number(columns(line, 56, 60), s.temperature)) return bad("temperature", 56, 60);
  if (!whole_number(columns(line, 80, 85), s.wind)) return bad("wind speed", 80, 85);
  // A two-column year cannot exceed 99, so 61 becomes 1961. This has to come before any calendar
  // test, since leap years depend on the full year.
  if (s.year < 100) s.year += 1900;
  if (s.hour < 1 || s.hour > 24) {
    fail_input(4000,
               "Error: hmet_SAMSON file %s, line %d: hour %d; SAMSON hours run from 1 to 24.\n"
               "Program terminated.\n",
               file.c_str(), line_no, s.hour);
    return -1;
  }
  // Month and day are only known to be numbers at this point; scan_samson tests them against the
  // calendar.
  return 0;
}

// Next data line of the file (blank lines passed over); false at the end.
bool next_data_line(file_handle& fh, std::string& line) {
  // Meant for the hourly reads. The scans loop over the lines themselves because they must count
  // blank ones to report the right line number.
  while (read_whole_line(fh, line))
    if (!blank_line(line)) return true;
  return false;
}

}  // namespace

namespace hmet {

int scan_kal(model_record* rec) {
  file_handle& fh = rec->hmet_file;
  // Cleared first, so a missing file or a refused scan leaves a count of zero. A file that is not
  // open is no error here and returns 0.
  rec->hmet_record_count = 0;
  if (!fh.is_open()) return 0;
  std::rewind(fh.stream);
  std::string line;
  int records = 0, line_no = 0;
  double prev = -1.0;
  while (read_whole_line(fh, line)) {
    ++line_no;
    if (blank_line(line)) continue;
    kal_line k;
    const int fields = parse_kal(line, k);
    if (fields != 11) {
      kal_format_help(line_no, fields + 1);
      return -1;
    }
    // check_record_date tests the calendar date and the one-hour step but not the range of the
    // hour, which read_kal uses as an index into the fill tables.
    if (k.hour < 0 || k.hour > 23) {
      fail_input(4000,
                 "Error: hmet_KAL file %s, line %d: hour %d; KAL hours run from 0 to 23.\n"
                 "Program terminated.\n",
                 fh.name.c_str(), line_no, k.hour);
      return -1;
    }
    if (check_record_date("hmet_KAL", fh.name, line_no, k.year, k.month, k.day, k.hour, prev) < 0)
      return -1;
    // Overwritten by each record, so the last one remains; the begin date below is set by the
    // first record alone. A file without records leaves both as they were.
    rec->hmet_end_year = k.year;
    rec->hmet_end_month = k.month;
    rec->hmet_end_day = k.day;
    rec->hmet_end_hour = k.hour;
    if (records == 0) {
      rec->hmet_begin_year = k.year;
      rec->hmet_begin_month = k.month;
      rec->hmet_begin_day = k.day;
      rec->hmet_begin_hour = k.hour;
    }
    ++records;
  }
  if (!rec->super_quiet && rec->toolbox_mode != 1)
    std::printf("End of hmet_KAL file encountered after %d lines\n", records);
  rec->hmet_record_count = records;
  // read_kal simply continues from the current file position, so without this the first hourly
  // read would find the end of the file.
  std::rewind(fh.stream);
  return 0;
}

int read_kal(model_record* rec) {
  file_handle& fh = rec->hmet_file;
  if (!fh.is_open()) return -1;
  std::string line;
  if (!next_data_line(fh, line)) return -1;
  kal_line k;
  if (parse_kal(line, k) != 11 || k.hour < 0 || k.hour > 23) return -1;  // the scan checked it
  hmet_fill_state& fill = rec->hmet_fill_tables;
  const int h = k.hour;
  int& repaired = rec->hmet_repaired_count;

  // A missing value is replaced by the last good one of the same hour of day: a gap at hour 14
  // takes the latest good hour 14, which keeps the daily cycle. Global radiation, humidity and
  // temperature work the same way; pressure, cloud cover and wind keep a single last value for all
  // hours.
  if (k.direct > 9999.9) {
    rec->hmet_direct_radiation = fill.direct_radiation[h];
    ++repaired;
  } else {
    rec->hmet_direct_radiation = fill.direct_radiation[h] = k.direct;
  }
  if (k.global > 9999.9) {
    rec->hmet_global_radiation = fill.global_radiation[h];
    ++repaired;
  } else {
    rec->hmet_global_radiation = fill.global_radiation[h] = k.global;
  }
  if (k.pressure == 999.0) {
    rec->hmet_pressure = fill.pressure;
    ++repaired;
  } else {
    // The last good pressure is kept to a thousandth of an inch.
    const double kept = std::trunc(k.pressure * 1000.0) / 1000.0;
    // The hour itself gets the full reading and only later gaps get the truncated one: 29.9256
    // inHg delivers about 1013.44, while 29.925 is remembered as about 1013.42.
    fill.pressure = kept * 1013.25 / 29.92;
    rec->hmet_pressure = k.pressure * 1013.25 / 29.92;
  }
  if (k.humidity == 999) {
    rec->hmet_relative_humidity = fill.relative_humidity[h];
    ++repaired;
  } else {
    rec->hmet_relative_humidity = fill.relative_humidity[h] = k.humidity;
  }
  if (k.sky == 999) {
    rec->hmet_cloud_cover = fill.cloud_cover;
    ++repaired;
  } else {
    rec->hmet_cloud_cover = fill.cloud_cover = k.sky / 10.0;
  }
  if (k.wind == 999) {
    rec->hmet_wind_speed = fill.wind_speed;
    ++repaired;
  } else {
    // Knots to metres per second: 10 knots give 5.14444.
    rec->hmet_wind_speed = fill.wind_speed = k.wind * 0.514444;
  }
  if (k.temperature == 999) {
    rec->hmet_air_temperature = fill.air_temperature[h];
    ++repaired;
  } else {
    rec->hmet_air_temperature = fill.air_temperature[h] = (k.temperature - 32.0) * 5.0 / 9.0;
  }
  // The begin date now serves as the date of the current record, replacing what the scan stored.
  // read_gage_hour compares the gage line with it, so it must be set on every successful read.
  rec->hmet_begin_year = k.year;
  rec->hmet_begin_month = k.month;
  rec->hmet_begin_day = k.day;
  rec->hmet_begin_hour = k.hour;
  return 11;
}

int scan_samson(model_record* rec) {
  file_handle& fh = rec->hmet_file;
  rec->hmet_record_count = 0;
  rec->hmet_records_delivered = 0;
  // The rewind below puts the header lines in front of the data again, so the next read_samson has
  // to skip them once more.
  rec->hmet_header_skipped = 0;
  if (!fh.is_open()) return 0;
  std::rewind(fh.stream);
  std::string line;
  std::string header;
  if (!read_whole_line(fh, header) || !read_whole_line(fh, line)) {
    fail_input(4000,
               "Error: hmet_SAMSON file %s ends before its two header lines.\n"
               "Program terminated.\n",
               fh.name.c_str());
    return -1;
  }
  // Columns 8-29 of the first header line name the station.
  const std::string name = header.size() > 7 ? header.substr(7, 22) : std::string();
  // Zeroing the whole array and copying at most its size less one keeps the name terminated. A
  // header of seven characters or fewer gives an empty name.
  std::memset(rec->hmet_station_name, 0, sizeof rec->hmet_station_name);
  std::memcpy(rec->hmet_station_name, name.data(),
              name.size() < sizeof rec->hmet_station_name ? name.size()
                                                          : sizeof rec->hmet_station_name - 1);
  int records = 0, line_no = 2;
  double prev = -1.0;
  while (read_whole_line(fh, line)) {
    ++line_no;
    if (blank_line(line)) continue;
    samson_line s;
    if (parse_samson(line, fh.name, line_no, s) < 0) return -1;
    int year = s.year, month = s.month, day = s.day, hour = s.hour;
    // This must precede the roll-over of hour 24: February 30 hour 24 would turn into March 1 hour
    // 0 and then pass check_record_date.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
      fail_input(4000,
                 "Error: hmet_SAMSON file %s, line %d: %d/%d/%d is not a calendar date.\n"
                 "Program terminated.\n",
                 fh.name.c_str(), line_no, year, month, day);
      return -1;
    }
    // With hour 24 taken as hour 0 of the next day, the sequence 23, 24, 1 moves in steps of one
    // hour, as the check requires.
    hour24_to_next_day(year, month, day, hour);
    if (check_record_date("hmet_SAMSON", fh.name, line_no, year, month, day, hour, prev) < 0)
      return -1;
    // The caller turns hour 24 of the first and last record into hour 0.
    if (records == 0) {
      rec->hmet_begin_year = s.year;
      rec->hmet_begin_month = s.month;
      rec->hmet_begin_day = s.day;
      rec->hmet_begin_hour = s.hour;
    }
    rec->hmet_end_year = s.year;
    rec->hmet_end_month = s.month;
    rec->hmet_end_day = s.day;
    rec->hmet_end_hour = s.hour;
    ++records;
  }
  rec->hmet_record_count = records;
  std::rewind(fh.stream);
  return 0;
}

int read_samson(model_record* rec) {
  file_handle& fh = rec->hmet_file;
  if (!fh.is_open()) return -1;
  std::string line;
  if (!rec->hmet_header_skipped) {
    if (!read_whole_line(fh, line) || !read_whole_line(fh, line)) return -1;
    rec->hmet_header_skipped = 1;
  }
  // The count comes from scan_samson, while read_hmet_data raises the delivered number after each
  // successful read. Without a completed scan the count is zero and nothing is delivered.
  if (rec->hmet_records_delivered >= rec->hmet_record_count) return -1;
  if (!next_data_line(fh, line)) return -1;
  samson_line s;
  // Line number 0 is passed because the hourly read does not count lines.
  if (parse_samson(line, fh.name, 0, s) < 0) return -1;
  hmet_fill_state& fill = rec->hmet_fill_tables;
  int year = s.year, month = s.month, day = s.day, hour = s.hour;
  // The delivered date is the rolled one: hour 24 of May 1 goes out as May 2 hour 0, yet its
  // values are stored in and filled from slot 24.
  hour24_to_next_day(year, month, day, hour);
  // The fill-in is kept by the hour as written in the file (1-24).
  const int h = s.hour;
  int& repaired = rec->hmet_repaired_count;

  if (s.direct == 9999) {
    rec->hmet_direct_radiation = fill.direct_radiation[h];
    ++repaired;
  } else {
    rec->hmet_direct_radiation = fill.direct_radiation[h] = s.direct;
  }
  if (s.global == 9999) {
    rec->hmet_global_radiation = fill.global_radiation[h];
    ++repaired;
  } else {
    rec->hmet_global_radiation = fill.global_radiation[h] = s.global;
  }
  if (s.sky == 99) {
    rec->hmet_cloud_cover = fill.cloud_cover;
    ++repaired;
  } else {
    rec->hmet_cloud_cover = fill.cloud_cover = s.sky;
  }
  // 999.9 and 9999. both mark a missing temperature.
  // Whole tenths by truncation, in floating point so that no reading overflows.
  const double tenths = std::trunc(s.temperature * 10.0);
  if (tenths == 9999.0 || tenths == 99990.0) {
    rec->hmet_air_temperature = fill.air_temperature[h];
    ++repaired;
  } else {
    rec->hmet_air_temperature = s.temperature;
    // A reading of 21.37 is delivered as it stands but remembered as 21.3 for later gaps.
    fill.air_temperature[h] = tenths / 10.0;
  }
  if (s.humidity == 999) {
    rec->hmet_relative_humidity = fill.relative_humidity[h];
    ++repaired;
  } else {
    rec->hmet_relative_humidity = fill.relative_humidity[h] = s.humidity;
  }
  if (s.pressure == 9999) {
    rec->hmet_pressure = fill.pressure;
    ++repaired;
  } else {
    rec->hmet_pressure = fill.pressure = s.pressure;
  }
  // Comparing the whole part makes everything from 99.0 up to just under 100 count as missing,
  // whatever its decimals.
  const double whole_wind = std::trunc(s.wind);
  if (whole_wind == 99.0 || whole_wind == 9999.0) {
    rec->hmet_wind_speed = fill.wind_speed;
    ++repaired;
  } else {
    rec->hmet_wind_speed = s.wind;
    fill.wind_speed = std::trunc(s.wind * 100.0) / 100.0;
  }
  rec->hmet_begin_year = year;
  rec->hmet_begin_month = month;
  rec->hmet_begin_day = day;
  rec->hmet_begin_hour = hour;
  // read_hmet_data tests only for -1, so this 1 and the 11 from read_kal both simply mean that a
  // record was delivered.
  return 1;
}

}  // namespace hmet
