// Line and token readers shared by every text input of the model (project
// file, mapping tables, series, precipitation, channel and parameter files).
// Replacement pairs of calibration runs are applied to each line read here.
#include "base/line_reader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/file_handle.h"

namespace {

constexpr std::size_t token_field_size = 1024;  // names are kept in 1,024-character fields

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; }
bool is_word_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skip_separators(const std::string& s, std::size_t pos) {
  while (pos < s.size() && is_separator(s[pos])) ++pos;
  return pos;
}

// Reads at most limit characters up to and including a newline (limit 0: no
// limit). Gives false when nothing could be read.
bool read_piece(FILE* f, std::string& line, std::size_t limit) {
  line.clear();
  if (!f || std::feof(f)) return false;
  int c = 0;
  bool newline = false;
  while ((limit == 0 || line.size() < limit) && (c = getc_unlocked(f)) != EOF) {
    if (c == '\n') {
      newline = true;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!newline && line.empty() && c == EOF) return false;
  if (!newline && !line.empty() && line.back() == '\r' && limit != 0 && line.size() == limit) {
    // A piece that ends exactly on the carriage return of a Windows line end.
    const int next = std::getc(f);
    if (next == '\n')
      newline = true;
    else if (next != EOF)
      std::ungetc(next, f);
  }
  if (newline && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

line_filter_fn line_filter = nullptr;

int finish_line(std::string& line) {
  if (line_filter != nullptr) line_filter(line);
  return 1;
}

// The first token of a text as next_token would take it, without changing the text.
std::string first_token(const std::string& s) {
  std::size_t pos = skip_separators(s, 0);
  if (pos >= s.size()) return std::string();
  if (s[pos] == '"') {
    const std::size_t end = s.find('"', pos + 1);
    return s.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
  }
  std::size_t end = pos;
  while (end < s.size() && !is_separator(s[end])) ++end;
  return s.substr(pos, end - pos);
}

// The characters of the next number token, or false when the line holds none.
bool take_number_token(std::string& line, std::string& token) {
  const std::size_t start = skip_separators(line, 0);
  if (start >= line.size()) return false;
  std::size_t end = start;
  while (end < line.size() && !is_separator(line[end])) ++end;
  token = line.substr(start, end - start);
  drop_chars(line, static_cast<int>(skip_separators(line, end)));
  return true;
}

}  // namespace

void set_line_filter(line_filter_fn filter) { line_filter = filter; }

int read_line(file_handle& h, std::string& line) { return read_line_n(h, line, line_buffer_size); }

int read_line_n(file_handle& h, std::string& line, std::size_t size) {
  if (size < 2) {
    line.clear();
    return 0;
  }
  if (!read_piece(h.stream, line, size - 1)) return 0;
  return finish_line(line);
}

int read_whole_line(file_handle& h, std::string& line) {
  // Whole lines (grid rows of thousands of columns) are read in one call.
  if (h.stream == nullptr) return 0;
  char* buf = nullptr;
  std::size_t cap = 0;
  const ssize_t got = ::getline(&buf, &cap, h.stream);
  if (got <= 0) {
    std::free(buf);
    line.clear();
    return 0;
  }
  std::size_t len = static_cast<std::size_t>(got);
  if (buf[len - 1] == '\n') {
    --len;
    if (len > 0 && buf[len - 1] == '\r') --len;
  }
  line.assign(buf, len);
  std::free(buf);
  return finish_line(line);
}

int drop_chars(std::string& s, int n) {
  if (s.empty()) return -1;
  if (n <= 0) return 0;
  if (static_cast<std::size_t>(n) >= s.size())
    s.clear();
  else
    s.erase(0, static_cast<std::size_t>(n));
  return 0;
}

void strip_quotes(std::string& s) {
  if (s.empty()) return;
  if (s.front() == '"') s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
}

int next_token(std::string& dest, std::string& line) { return next_token(dest, line, token_field_size); }

int next_token(std::string& dest, std::string& line, std::size_t size) {
  dest.clear();
  std::size_t pos = skip_separators(line, 0);
  if (pos >= line.size()) return 0;
  bool quoted = false;
  if (line[pos] == '"') {
    line[pos] = ' ';
    quoted = true;
    ++pos;
  }
  const std::size_t start = pos;
  std::size_t end = pos;
  if (quoted) {
    while (end < line.size() && line[end] != '"') ++end;
    if (end < line.size()) line[end] = ' ';
  } else {
    while (end < line.size() && !is_separator(line[end])) ++end;
  }
  const std::size_t length = end - start;
  if (length == 0) return 0;
  // A token that does not fit its field is refused rather than cut to a wrong name.
  if (size == 0 || length > size - 1) return 0;
  dest.assign(line, start, length);
  drop_chars(line, static_cast<int>(skip_separators(line, end)));
  return 1;
}

int next_double(std::string& line, double& value) {
  value = 0.0;
  std::string token;
  if (!take_number_token(line, token)) return 0;
  char* stop = nullptr;
  const double v = std::strtod(token.c_str(), &stop);
  if (stop != token.c_str()) value = v;
  return 1;
}

int next_int(std::string& line, int& value) {
  value = 0;
  std::string token;
  if (!take_number_token(line, token)) return 0;
  char* stop = nullptr;
  errno = 0;
  long v = std::strtol(token.c_str(), &stop, 10);
  if (stop == token.c_str()) return 1;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  value = static_cast<int>(v);
  return 1;
}

std::size_t second_word(const std::string& line) {
  std::size_t pos = 0;
  while (pos < line.size() && is_word_separator(line[pos])) ++pos;
  while (pos < line.size() && !is_word_separator(line[pos])) ++pos;
  while (pos < line.size() && is_word_separator(line[pos])) ++pos;
  return pos;
}

void lower_case(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

bool same_first_word(const std::string& a, const std::string& b) {
  std::string ta = first_token(a);
  std::string tb = first_token(b);
  lower_case(ta);
  lower_case(tb);
  return ta == tb;
}

int last_line_number(file_handle& h) {
  if (h.stream == nullptr) return 0;
  const long here = std::ftell(h.stream);
  if (here < 0) return 0;
  std::rewind(h.stream);
  int lines = 0;
  int c = 0;
  int previous = '\n';
  for (long k = 0; k < here && (c = std::fgetc(h.stream)) != EOF; ++k) {
    if (c == '\n') ++lines;
    previous = c;
  }
  if (previous != '\n') ++lines;  // the last line read had no newline
  std::fseek(h.stream, here, SEEK_SET);
  return lines;
}

bool whole_int(const std::string& token, int& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(token.c_str(), &end, 10);
  if (end != token.c_str() + token.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    return false;
  value = static_cast<int>(v);
  return true;
}

bool whole_number(const std::string& token, double& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (end != token.c_str() + token.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}
