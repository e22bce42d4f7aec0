// Strict number reading, line numbers and failure reports shared by the
// time-series and elevation-series readers.
#include "input/series_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "run/run.h"

namespace {
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; }
}  // namespace

// Separators count as one run, so "1,,2" gives 1 and then 2: an empty field between commas is
// skipped, not read as zero.
bool take_number(std::string& line, double& value) {
  std::size_t a = 0;
  while (a < line.size() && is_separator(line[a])) ++a;
  std::size_t b = a;
  while (b < line.size() && !is_separator(line[b])) ++b;
  if (b == a) return false;
  const std::string token = line.substr(a, b - a);
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  // A token must be used up to its last character, so "12abc" is refused. The finite test turns
  // away "inf" and "nan", and also 1e999, which strtod returns as infinity.
  if (end == token.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  while (b < line.size() && is_separator(line[b])) ++b;
  line.erase(0, b);
  value = v;
  return true;
}

bool take_whole(std::string& line, int& value) {
  // Works on a copy because take_number cuts 2.5 off before the whole-number test refuses it; the
  // caller's line changes only at the swap.
  std::string rest = line;
  double v = 0.0;
  if (!take_number(rest, v)) return false;
  // The range is tested before the cast, since converting a double outside the int range is
  // undefined.
  if (v != std::floor(v) || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(v);
  line.swap(rest);
  return true;
}

bool begins_with(const std::string& line, const char* word) {
  return line.compare(0, std::strlen(word), word) == 0;
}

bool is_blank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

void series_failure(const std::string& message) {
  fail_input(4000, "%s", message.c_str());
  report_status(status);
}

int read_series_file(const std::string& path, const char* title, const char* kind,
                     int (*read_one)(file_handle& h)) {
  file_handle h;
  std::string name = path;
  if (!file_open("r", h, name)) {
    if (h.open_error == ENOENT) {
      std::printf("Error: %s file not found [%s]\n", title, path.c_str());
      return 0;
    }
    // There, but no file the series can be read from: the run cannot go on.
    series_failure("Error: " + std::string(title) + " file [" + path + "] " +
                   open_error_text(h.open_error) + "\n");
    return -1;
  }
  int count = 0;
  int result = 0;
  while ((result = read_one(h)) == 1) ++count;
  // Closed before the result is looked at, so a refused series also releases the file.
  file_close(h);
  std::printf("%d %s read from file %s\n", count, kind, path.c_str());
  // The message above still counts the series read before a refusal, but the caller gets -1
  // instead of that count.
  return result < 0 ? -1 : count;
}
