// Replacement parameters: bracketed keys written in place of numbers in any
// input file are rewritten as the current batch or calibration values as each
// line is read. Used by the line reader, the replacement cards of the project
// file, the start-up and end-of-set-up reports and the calibration drivers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "input/input.h"
#include "input/input_lists.h"
#include "input/series_text.h"
#include "run/run.h"

namespace {

// Checks a format read from a list file: exactly one conversion (%d, %s, or
// %f, %e, %E, %g, %G with or without l; flags fitting the letter and a width
// and precision of at most two digits), otherwise plain text and doubled
// percent signs. Gives the type of the value the conversion takes.
bool check_format(const std::string& f, int& type) {
  int conversions = 0;
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    std::string flags;
    while (j < f.size() && std::strchr("-+ #0", f[j]) != nullptr) flags += f[j++];
    int digits = 0;
    while (j < f.size() && f[j] >= '0' && f[j] <= '9') ++j, ++digits;
    if (digits > 2) return false;
    if (j < f.size() && f[j] == '.') {
      ++j;
      digits = 0;
      while (j < f.size() && f[j] >= '0' && f[j] <= '9') ++j, ++digits;
      if (digits > 2) return false;
    }
    bool long_flag = false;
    if (j < f.size() && f[j] == 'l') long_flag = true, ++j;
    if (j >= f.size()) return false;
    const char letter = f[j];
    const char* allowed = nullptr;
    if (letter == 'd' && !long_flag) {
      type = 0;
      allowed = "-+ 0";
    } else if (letter == 'f' || letter == 'e' || letter == 'E' || letter == 'g' || letter == 'G') {
      type = 1;
      allowed = "-+ #0";
    } else if (letter == 's' && !long_flag) {
      type = 2;
      allowed = "-";
    } else {
      return false;
    }
    for (char c : flags)
      if (std::strchr(allowed, c) == nullptr) return false;
    ++conversions;
    i = j + 1;
  }
  return conversions == 1;
}

// The one conversion of a checked format, taken apart.
struct conversion {
  bool left = false, plus = false, space = false, alternate = false, zeros = false;
  int width = 0;
  int precision = -1;  // none given
  char letter = 'f';   // of a double: f, e, E, g or G
};

// Sign, digits and padding put together the way a printf conversion does.
std::string pad_number(const conversion& c, bool negative, const std::string& digits, bool zeros) {
  const std::string sign = negative ? "-" : c.plus ? "+" : c.space ? " " : "";
  const std::size_t length = sign.size() + digits.size();
  const std::size_t fill = c.width > 0 && static_cast<std::size_t>(c.width) > length
                               ? static_cast<std::size_t>(c.width) - length
                               : 0;
  if (c.left) return sign + digits + std::string(fill, ' ');
  if (zeros) return sign + std::string(fill, '0') + digits;
  return std::string(fill, ' ') + sign + digits;
}

// The digits of a double's magnitude in the conversion's letter, with '#'.
void print_magnitude(char* out, std::size_t n, const conversion& c, int precision, double m) {
  const bool a = c.alternate;
  switch (c.letter) {
    case 'e':
      a ? std::snprintf(out, n, "%#.*e", precision, m) : std::snprintf(out, n, "%.*e", precision, m);
      break;
    case 'E':
      a ? std::snprintf(out, n, "%#.*E", precision, m) : std::snprintf(out, n, "%.*E", precision, m);
      break;
    case 'g':
      a ? std::snprintf(out, n, "%#.*g", precision, m) : std::snprintf(out, n, "%.*g", precision, m);
      break;
    case 'G':
      a ? std::snprintf(out, n, "%#.*G", precision, m) : std::snprintf(out, n, "%.*G", precision, m);
      break;
    default:
      a ? std::snprintf(out, n, "%#.*f", precision, m) : std::snprintf(out, n, "%.*f", precision, m);
      break;
  }
}

std::string conversion_text(const replace_pair& p, const conversion& c) {
  char digits[512];  // 309 digits, a point and 99 decimals at most
  if (p.type == 0) {
    const long long v = p.int_value;
    const long long magnitude = v < 0 ? -v : v;
    const int precision = c.precision < 0 ? 1 : c.precision;
    if (precision == 0 && magnitude == 0)
      digits[0] = '\0';
    else
      std::snprintf(digits, sizeof digits, "%.*lld", precision, magnitude);
    return pad_number(c, v < 0, digits, c.zeros && c.precision < 0);
  }
  if (p.type == 1) {
    const double v = p.double_value;
    const int precision = c.precision < 0 ? 6 : c.precision;
    print_magnitude(digits, sizeof digits, c, precision, std::fabs(v));
    return pad_number(c, std::signbit(v), digits, c.zeros && std::isfinite(v));
  }
  std::string text = p.text_value.c_str();
  if (c.precision >= 0 && text.size() > static_cast<std::size_t>(c.precision))
    text.resize(static_cast<std::size_t>(c.precision));
  const std::size_t fill = c.width > 0 && static_cast<std::size_t>(c.width) > text.size()
                               ? static_cast<std::size_t>(c.width) - text.size()
                               : 0;
  return c.left ? text + std::string(fill, ' ') : std::string(fill, ' ') + text;
}

// A value written with its pair's checked format. The format comes from a
// list file, so it never reaches printf as a format: its one conversion is
// written here from its parts and the text around it is copied, a doubled
// percent sign as one.
std::string format_value(const replace_pair& p) {
  const std::string f = p.format.c_str();
  std::string out;
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      out += f[i++];
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    conversion c;
    for (++i; i < f.size() && std::strchr("-+ #0", f[i]) != nullptr; ++i) {
      if (f[i] == '-') c.left = true;
      if (f[i] == '+') c.plus = true;
      if (f[i] == ' ') c.space = true;
      if (f[i] == '#') c.alternate = true;
      if (f[i] == '0') c.zeros = true;
    }
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) c.width = c.width * 10 + (f[i] - '0');
    if (i < f.size() && f[i] == '.') {
      c.precision = 0;
      for (++i; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
        c.precision = c.precision * 10 + (f[i] - '0');
    }
    if (i < f.size() && f[i] == 'l') ++i;
    if (i < f.size()) c.letter = f[i];
    ++i;  // the conversion letter: the pair's type says which
    out += conversion_text(p, c);
  }
  return out;
}

void say(const std::string& text) { std::fputs(text.c_str(), stdout); }

// One raw line of a list or value file: these files declare the keys, so they
// are read without replacement. False at the end of the file.
bool raw_line(file_handle& h, std::string& line) {
  line.clear();
  if (h.stream == nullptr) return false;
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(h.stream)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// A whole number written as 7 or 7.0 that fits an int.
bool whole_number(const std::string& token, int& value) {
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (end == token.c_str() || *end != '\0' || !std::isfinite(v) || v != std::floor(v) ||
      v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(v);
  return true;
}

// A failed list or value file leaves the keys unusable: the run stops at the
// driver's next check instead of reading bracketed keys as zeros.
void leave_pending_failure() {
  if (status.code == 0) status.code = 4000;
}

// A key left-aligned in 14 columns after its indent, then " = ".
std::string key_column(const char* indent, const std::string& key) {
  const int n = std::snprintf(nullptr, 0, "%s%-14s = ", indent, key.c_str());
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  std::snprintf(&out[0], out.size(), "%s%-14s = ", indent, key.c_str());
  out.resize(out.size() - 1);
  return out;
}

void write_summary(file_handle& summary, const std::string& text) {
  if (summary.stream != nullptr) std::fputs(text.c_str(), summary.stream);
}

// A heading and one "key = text" line a replaced key, into the summary file
// (keys indented two blanks) and, unless quiet, onto the console (one blank).
template <class Text>
void print_key_list(file_handle& summary, int quiet, const std::string& heading, Text text_of) {
  std::string file_text = heading;
  std::string console_text = heading;
  for (const replace_pair& p : replace_list) {
    const std::string text = text_of(p);
    file_text += key_column("  ", p.key) + text;
    console_text += key_column(" ", p.key) + text;
  }
  file_text += "\n";
  console_text += "\n";
  write_summary(summary, file_text);
  if (quiet != 1) console_print(console_text);
}

}  // namespace

bool replace_mode_active() { return replace_mode != 0; }

namespace {
// Every line the readers return passes through the replacement while it is on.
void replace_line_filter(std::string& line) {
  if (replace_mode_active()) apply_replace_pairs(line);
}
const bool line_filter_set = (set_line_filter(replace_line_filter), true);
}  // namespace

void set_replace_row(int row) { replace_row = row; }

void free_replace_params() { replace_list.clear(); }

namespace {

int parse_into(const std::string& line, std::vector<replace_pair>& pairs) {
  const std::string bad =
      "Error: Improperly formatted line in the replacement parameter file\nline:" + line + "\n";
  const std::size_t open = line.rfind('[');
  const std::size_t close = line.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    say(bad);
    return -1;
  }
  std::string rest = line.substr(close + 1);
  std::string format;
  next_token(format, rest);
  int type = 0;
  if (format.empty() || !check_format(format, type)) {
    say(bad);
    say("---> The format must be a C-style format in quotes, such as \"%4.2lf\"\n");
    return -1;
  }
  replace_pair p;
  p.key = line.substr(open, close - open + 1);
  p.key_length = static_cast<int>(p.key.size());
  p.format = format;
  p.type = type;
  pairs.push_back(p);
  return 0;
}

}  // namespace

int parse_replace_line(const std::string& line) { return parse_into(line, replace_list); }

int read_replace_params(const std::string& path) {
  free_replace_params();
  const int result = read_replace_list(path, replace_list);
  if (result != 0) leave_pending_failure();
  return result;
}

int read_replace_list(const std::string& path, std::vector<replace_pair>& pairs) {
  pairs.clear();
  file_handle h;
  std::string name = path;
  if (!file_open("r", h, name)) {
    say("Error: unable to open the replace parameter file.\n");
    return -1;
  }
  std::string line;
  int n = 0;
  if (!raw_line(h, line) || !take_whole(line, n) || n < 0) {
    say("Error: unable to read the number of parameters in the parameter list file\n");
    file_close(h);
    return -1;
  }
  int result = 0;
  for (int k = 0; k < n; ++k) {
    if (!raw_line(h, line)) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Error: unexpected end of parameter list file after %d parameters. "
                    "Expecting %d\n",
                    k, n);
      say(text);
      result = -1;
      break;
    }
    if (parse_into(line, pairs) != 0) result = -1;
  }
  file_close(h);
  return result;
}

void take_handed_pairs(const std::vector<replace_pair>& pairs) {
  replace_list.clear();
  bool refused = false;
  for (const replace_pair& given : pairs) {
    int type = -1;
    const bool key_ok = given.key.size() >= 2 && given.key.front() == '[' &&
                        given.key.back() == ']' && given.key.find('[', 1) == std::string::npos;
    if (!key_ok || !check_format(given.format, type) || type != given.type) {
      fail_input(4000,
                 "Error: the replacement pair %s handed to the run has an unusable key or "
                 "format: %s\n",
                 given.key.c_str(), given.format.c_str());
      refused = true;
      continue;
    }
    replace_pair p = given;
    p.key_length = static_cast<int>(p.key.size());
    p.used = 0;
    replace_list.push_back(p);
  }
  replace_count = 0;
  replace_mode = 1;
  if (refused) report_status(status);
}

int set_replace_values(const std::string& row) {
  std::string line = row;
  std::string token;
  int given = 0;
  for (replace_pair& p : replace_list) {
    if (!next_token(token, line)) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Error: the replacement value row holds %d values for %d parameters\n",
                    given, static_cast<int>(replace_list.size()));
      say(text);
      return -1;
    }
    ++given;
    bool ok = true;
    if (p.type == 0)
      ok = whole_number(token, p.int_value);
    else if (p.type == 1)
      ok = whole_number(token, p.double_value);
    else
      p.text_value = token;
    if (!ok) {
      say("Error: the replacement value " + token + " for " + p.key + " is not " +
          (p.type == 0 ? "a whole number" : "a number") + "\n");
      return -1;
    }
  }
  for (replace_pair& p : replace_list) p.used = 0;
  replace_count = 0;
  return 0;
}

int read_replace_values(const std::string& path) {
  file_handle h;
  std::string name = path;
  if (!file_open("r", h, name)) {
    say("Error: unable to open the value file " + path);
    leave_pending_failure();
    return -1;
  }
  std::string line;
  bool found = replace_row >= 0;
  for (int r = 0; found && r <= replace_row; ++r) found = raw_line(h, line);
  file_close(h);
  if (!found) {
    char text[64];
    std::snprintf(text, sizeof text, "%d", replace_row + 1);
    say("Error: the value file " + path + " has no row " + text + "\n");
    leave_pending_failure();
    return -1;
  }
  if (set_replace_values(line) != 0) {
    leave_pending_failure();
    return -1;
  }
  replace_mode = 1;
  return 0;
}

void apply_replace_pairs(std::string& line) {
  std::size_t pos = 0;
  while ((pos = line.find('[', pos)) != std::string::npos) {
    replace_pair* match = nullptr;
    for (replace_pair& p : replace_list) {
      if (line.compare(pos, p.key.size(), p.key) == 0) {
        match = &p;
        break;
      }
    }
    if (match == nullptr) {
      say("Error: unable to match replace pair: " + line + "\n");
      ++pos;
      continue;
    }
    const std::string value = format_value(*match);
    line.replace(pos, match->key.size(), value);
    ++replace_count;
    match->used = 1;
    pos += value.size();  // go on after the value, never inside it
  }
}

void print_replace_values(file_handle& summary, int quiet) {
  print_key_list(summary, quiet, "\nUsing replacement values:\n",
                 [](const replace_pair& p) { return format_value(p) + "\n"; });
}

void print_replace_usage(file_handle& summary, int quiet) {
  char head[96];
  std::snprintf(head, sizeof head, "\nTotal times a value was replaced: %d\n\n", replace_count);
  print_key_list(summary, quiet, std::string(head) + "\nWas replacement value used?:\n",
                 [](const replace_pair& p) { return std::string(p.used ? "Yes\n" : "No\n"); });
  replace_count = 0;
}
