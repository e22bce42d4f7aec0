// Surface Airways (NCDC) hourly weather: each line holds the hourly values of
// one element (radiation, pressure, humidity, temperature, sky cover, wind)
// for one day, and the lines of a day follow each other. The scan counts the
// lines of each element and checks that every day has humidity, sky cover and
// wind with its temperature; the hourly read loads a day of lines at hour 0
// and delivers the day's hours one by one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "meteo/hmet_internal.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

constexpr std::size_t max_line_with_break = 790;
constexpr int max_values = 24;
constexpr int group_width = 12;
constexpr int first_group_column = 31;
constexpr int missing = 99999;

enum element { el_direct, el_global, el_pressure, el_humidity, el_temperature, el_sky, el_wind,
               el_other };

element element_of(const std::string& type) {
  const std::string code = type.substr(0, 2);
  if (code == "DR") return el_direct;
  if (code == "GR") return el_global;
  if (code == "PR") return el_pressure;
  if (code == "RH") return el_humidity;
  if (code == "TM") return el_temperature;
  if (code == "TS") return el_sky;
  if (code == "WI") return el_wind;
  return el_other;
}

struct airways_line {
  std::string type;  // columns 12-15
  int year = 0, month = 0, day = 0;
  int count = 0;
  int values[max_values + 1] = {};  // positions 1..count
};

// Columns first..last (from 1) as an integer; blanks around it allowed.
bool int_columns(const std::string& line, int first, int last, int& value) {
  if (line.size() < static_cast<std::size_t>(last)) return false;
  const std::string s = line.substr(static_cast<std::size_t>(first - 1),
                                    static_cast<std::size_t>(last - first + 1));
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return false;
  const std::size_t b = s.find_last_not_of(' ');
  const std::string t = s.substr(a, b - a + 1);
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (end == t.c_str() || *end != '\0') return false;
  value = static_cast<int>(v);
  return true;
}

bool blank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

std::string element_type(const std::string& line) {
  return line.size() >= 15 ? line.substr(11, 4) : std::string();
}

// The fields of a line; false after the message naming the file and line.
bool parse_line(const std::string& raw, const std::string& file, int line_no, airways_line& a) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const auto refuse = [&](const char* why) {
    fail_input(4000,
               "Error: hmet_NCDC file %s, line %d: %s.\nProgram terminated.\n", file.c_str(),
               line_no, why);
    return false;
  };
  a.type = element_type(line);
  if (!int_columns(line, 18, 21, a.year) || !int_columns(line, 22, 23, a.month) ||
      !int_columns(line, 26, 27, a.day))
    return refuse("the date in columns 18-27 is not a number");
  if (!int_columns(line, 28, 30, a.count) || a.count < 0)
    return refuse("the value count in columns 28-30 is not a number");
  if (a.count > max_values) return refuse("the line holds more than 24 values");
  for (int k = 1; k <= a.count; ++k) {
    const int start = first_group_column + group_width * (k - 1);  // column of the hour
    const std::size_t value_end = static_cast<std::size_t>(start + 9);
    if (line.size() < value_end) return refuse("the line is shorter than its value groups");
    int v = 0;
    if (!int_columns(line, start + 5, start + 9, v))
      return refuse("a value in its value groups is not a number");
    // The fifth character of a group carries the sign of the value.
    const char sign = line[static_cast<std::size_t>(start + 3)];
    if (sign == '-') v = -v;
    a.values[k] = v;
  }
  return true;
}

// A new day must be the calendar day after the day before (none for the first).
bool check_new_day(const std::string& file, int line_no, const airways_line& a, int days_before,
                   int prev_year, int prev_month, int prev_day) {
  double prev = -1.0;
  if (days_before > 0) prev = hmet::record_julian(prev_year, prev_month, prev_day, 23);
  return hmet::check_record_date("hmet_NCDC", file, line_no, a.year, a.month, a.day, 0, prev) == 0;
}

// The values of a line into the day table of its element, missing values
// replaced as each element's fill-in says.
void decode_into_day(model_record* rec, const airways_line& a) {
  hmet_airways_state& s = rec->hmet_airways;
  const element e = element_of(a.type);
  if (e == el_other) return;
  if (e == el_direct) s.direct_seen = 1;
  if (e == el_global) s.global_seen = 1;
  double* table = s.values[e];
  int& repaired = rec->hmet_repaired_count;
  for (int k = 1; k <= a.count; ++k) {
    const int v = a.values[k];
    switch (e) {
      case el_direct:
      case el_global:
      case el_humidity:
      case el_temperature:
        // The same hour of an earlier day is kept.
        if (v == missing)
          ++repaired;
        else
          table[k] = v;
        break;
      case el_pressure:
        if (v == missing) {
          table[k] = s.last_pressure;
          ++repaired;
        } else {
          table[k] = s.last_pressure = v;
        }
        break;
      case el_sky:
        if (v / 100 == 999) {
          ++repaired;
        } else {
          s.last_sky_cover = v / 100;
          table[k] = v % 100;
        }
        break;
      case el_wind: {
        const int speed = v % 1000;
        if (speed == 999) {
          table[k] = s.last_wind_speed;
          ++repaired;
        } else {
          table[k] = s.last_wind_speed = speed;
        }
        break;
      }
      default:
        break;
    }
  }
}

// Loads the lines of the next day; false at the end of the data (or after a
// refusal, with status set).
bool load_day(model_record* rec) {
  hmet_airways_state& s = rec->hmet_airways;
  file_handle& fh = rec->hmet_file;
  if (s.ended) return false;
  s.direct_seen = 0;
  s.global_seen = 0;
  std::string line;
  airways_line a;
  if (!s.ahead.empty()) {
    line = s.ahead;
    s.ahead.clear();
  } else {
    if (!read_whole_line(fh, line) || blank(line)) {
      s.ended = 1;
      return false;
    }
    ++s.line_number;
  }
  if (!parse_line(line, fh.name, s.line_number, a)) return false;
  if (!check_new_day(fh.name, s.line_number, a, s.days_loaded, s.year, s.month, s.day))
    return false;
  s.year = a.year;
  s.month = a.month;
  s.day = a.day;
  s.days_loaded += 1;
  s.previous_element = a.type;
  decode_into_day(rec, a);
  while (read_whole_line(fh, line)) {
    ++s.line_number;
    // A blank line or a repeated element ends the data, as in the scan.
    if (blank(line) || element_type(line) == s.previous_element) {
      s.ended = 1;
      break;
    }
    if (!parse_line(line, fh.name, s.line_number, a)) return false;
    s.previous_element = a.type;
    if (a.day != s.day || a.month != s.month || a.year != s.year) {
      s.ahead = line;
      break;
    }
    decode_into_day(rec, a);
  }
  return true;
}

void count_message(const char* const lines[5]) {
  std::string text;
  for (int i = 0; i < 5; ++i) text += lines[i];
  fail_input(4000, "%s", text.c_str());
}

}  // namespace

namespace hmet {

int scan_airways(model_record* rec) {
  file_handle& fh = rec->hmet_file;
  rec->hmet_record_count = 0;
  rec->hmet_airways = hmet_airways_state();
  if (!fh.is_open()) return 0;
  std::rewind(fh.stream);
  int counts[7] = {};
  long lines = 0;
  int line_no = 0;
  std::string line, previous;
  int prev_year = 0, prev_month = 0, prev_day = 0, days = 0;
  while (read_whole_line(fh, line)) {
    ++line_no;
    const std::string type = blank(line) ? previous : element_type(line);
    if (line_no > 1 && type == previous) {
      if (!rec->super_quiet)
        std::printf("End of hmet_NCDC file encountered after %ld lines\n", lines);
      break;
    }
    ++lines;
    if (line.size() + 1 > max_line_with_break) {
      fail_input(4000, "Line too long in hmet_NCDC input file.  Program exiting\n");
      return -1;
    }
    airways_line a;
    if (!parse_line(line, fh.name, line_no, a)) return -1;
    if (days == 0 || a.day != prev_day || a.month != prev_month || a.year != prev_year) {
      if (!check_new_day(fh.name, line_no, a, days, prev_year, prev_month, prev_day)) return -1;
      if (days == 0) {
        rec->hmet_begin_year = a.year;
        rec->hmet_begin_month = a.month;
        rec->hmet_begin_day = a.day;
      }
      rec->hmet_record_count += 24;
      ++days;
      prev_year = a.year;
      prev_month = a.month;
      prev_day = a.day;
    }
    rec->hmet_end_year = a.year;
    rec->hmet_end_month = a.month;
    rec->hmet_end_day = a.day;
    const element e = element_of(a.type);
    if (e != el_other) counts[e] += 1;
    previous = type;
  }
  std::printf("DRAD GRAD PRES RHUM TMPD TSKC WIND\n");
  std::printf(" %d  %d  %d  %d  %d  %d  %d\n", counts[el_direct], counts[el_global],
              counts[el_pressure], counts[el_humidity], counts[el_temperature], counts[el_sky],
              counts[el_wind]);
  static const char* const humidity[5] = {
      "There is an error in the Surface Airways hydrometeorology\n",
      "data file.  There appears to be a different number of \n",
      "days of rel. humidity data than temperature data.  Rel. hum.\n",
      "data is required for each day.  Examine the file and supply\n",
      "the missing data.  Program terminating\n\n"};
  static const char* const sky[5] = {
      "There is an error in the Surface Airways hydrometeorology\n",
      "data file.  There appear to be a different number of days\n",
      "of cloud cover data than temperature data.  Clouds data is\n",
      "required for each day.  Examine the file and supply the \n",
      "missing data.  Program terminating\n\n"};
  static const char* const wind[5] = {
      "There is an error in the Surface Airways hydrometeorology\n",
      "data file.  There appear to be different number of days of ",
      "wind data than temperature data.  Wind speed data is\n",
      "required for each day.  Examine the file and supply the \n",
      "missing data.  Program terminating\n\n"};
  const int t = counts[el_temperature];
  if (counts[el_humidity] != t) return count_message(humidity), -1;
  if (counts[el_sky] != t) return count_message(sky), -1;
  if (counts[el_wind] != t) return count_message(wind), -1;
  std::rewind(fh.stream);
  return 0;
}

int read_airways(model_record* rec) {
  if (!rec->hmet_file.is_open()) return -1;
  hmet_airways_state& s = rec->hmet_airways;
  // Call k delivers hour (k - 1) mod 24 of the file's day (k - 1) div 24.
  const int h = rec->hmet_records_delivered % 24;
  if (h == 0 || s.days_loaded == 0) {
    if (!load_day(rec)) return -1;
  }
  const int k = h + 1;
  rec->hmet_direct_radiation = s.values[el_direct][k] / 10.0 * s.direct_seen;
  rec->hmet_global_radiation = s.values[el_global][k] / 10.0 * s.global_seen;
  rec->hmet_pressure = s.values[el_pressure][k] * (1013.25 / 29.92) / 1000.0;
  rec->hmet_relative_humidity = s.values[el_humidity][k];
  rec->hmet_air_temperature = (s.values[el_temperature][k] - 32.0) * 5.0 / 9.0;
  rec->hmet_cloud_cover = s.values[el_sky][k];
  rec->hmet_wind_speed = s.values[el_wind][k] * 0.514444;
  rec->hmet_begin_year = s.year;
  rec->hmet_begin_month = s.month;
  rec->hmet_begin_day = s.day;
  rec->hmet_begin_hour = h;
  return 0;
}

}  // namespace hmet
