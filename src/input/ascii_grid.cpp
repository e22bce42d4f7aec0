// Reads the raster inputs of the watershed (mask, elevation, soil and land-use
// parameter maps, initial conditions, index maps) from ASCII grids with the
// six-line header. Called by the mask, elevation, map and hotstart readers.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/input.h"
#include "base/base.h"

namespace {

constexpr int max_category = 10000;  // index values counted in the category listing

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// Row tokens of real maps are separated by blanks, tabs and commas (and any
// stray white space).
bool is_row_separator(char c) { return c == ',' || is_space(static_cast<unsigned char>(c)); }

void fail(const std::string& text) {
  fail_input(4000, "%s", text.c_str());
  report_status(status);
}

std::string shorten(const std::string& token) {
  return token.size() > 40 ? token.substr(0, 40) + "..." : token;
}

void skip_space(std::FILE* f) {
  int c;
  while ((c = std::fgetc(f)) != EOF && is_space(c)) {
  }
  if (c != EOF) std::ungetc(c, f);
}

// One white-space separated word of at most limit characters (a longer word
// leaves its rest in the stream, as a formatted "%Ns" read does).
std::string read_word(std::FILE* f, std::size_t limit) {
  skip_space(f);
  std::string w;
  int c;
  while (w.size() < limit && (c = std::fgetc(f)) != EOF) {
    if (is_space(c)) {
      std::ungetc(c, f);
      break;
    }
    w.push_back(static_cast<char>(c));
  }
  return w;
}

// A leading plus sign is allowed once, as a formatted read allows it.
bool skip_plus(const char*& b, const char* e) {
  if (b < e && *b == '+') {
    ++b;
    if (b == e || *b == '+' || *b == '-') return false;
  }
  return true;
}

bool parse_double(const char* b, const char* e, double& v) {
  if (!skip_plus(b, e)) return false;
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}
bool parse_int(const char* b, const char* e, int& v) {
  if (!skip_plus(b, e)) return false;
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e;
}

// One number token of a real-map row starting at p: parsed in place and
// accepted only when it ends at a separator or at the end of the line.
bool parse_row_value(const char*& p, const char* e, double& v) {
  const char* b = p;
  if (!skip_plus(b, e)) return false;
  auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || (r.ptr < e && !is_row_separator(*r.ptr)) || !std::isfinite(v))
    return false;
  p = r.ptr;
  return true;
}

// Header line: a keyword of at most key_limit characters and a number.
bool read_header_real(std::FILE* f, std::size_t key_limit, double& out) {
  read_word(f, key_limit);
  std::string w = read_word(f, 4096);
  double v = 0.0;
  if (!parse_double(w.data(), w.data() + w.size(), v)) return false;
  out = v;
  return true;
}
bool read_header_int(std::FILE* f, std::size_t key_limit, int& out) {
  read_word(f, key_limit);
  std::string w = read_word(f, 4096);
  int v = 0;
  if (!parse_int(w.data(), w.data() + w.size(), v)) return false;
  out = v;
  return true;
}

// Integer tokens of whole integer grids and index maps, read straight from
// the stream (no replacement pairs), separated by any white space and spread
// over any number of lines.
class int_token_stream {
 public:
  explicit int_token_stream(std::FILE* f) : f_(f) {}
  ~int_token_stream() { std::free(buf_); }
  int_token_stream(const int_token_stream&) = delete;
  int_token_stream& operator=(const int_token_stream&) = delete;

  // 1 a value, 0 end of file, -1 a token that is not an integer (in bad).
  int next(int& v, std::string& bad) {
    for (;;) {
      while (p_ < end_ && is_space(static_cast<unsigned char>(*p_))) ++p_;
      if (p_ < end_) break;
      ssize_t n = getline(&buf_, &cap_, f_);
      if (n <= 0) return 0;
      ++line_;
      p_ = buf_;
      end_ = buf_ + n;
    }
    const char* b = p_;
    while (p_ < end_ && !is_space(static_cast<unsigned char>(*p_))) ++p_;
    if (parse_int(b, p_, v)) return 1;
    bad.assign(b, p_);
    return -1;
  }
  // Lines taken from the file so far (the line of the last token).
  int line() const { return line_; }

 private:
  int line_ = 0;
  std::FILE* f_;
  char* buf_ = nullptr;
  std::size_t cap_ = 0;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
};

}  // namespace

void read_grid_map(file_handle& fh, const std::string& map_name, int type, double& north,
                   double& south, double& east, double& west, int& rows, int& cols, int** mask,
                   double* real_first, double* real_second, int* int_dest, int expected_rows,
                   int expected_cols, int quiet) {
  const char* name = map_name.c_str();
  char msg[256];
  if (fh.stream == nullptr) {
    fail("Error: map file is not open: " + map_name + "\n");
    return;
  }
  if (type < 1 || type > 4) {
    std::snprintf(msg, sizeof msg, "Error: unknown grid map type %d for map: ", type);
    fail(msg + map_name + "\n");
    return;
  }
  std::FILE* f = fh.stream;

  // The six header items, in fixed order; keywords are not compared.
  const std::size_t key_limit[6] = {6, 6, 5, 5, 5, 5};
  double* reals[4] = {&north, &south, &east, &west};
  for (int item = 0; item < 6; ++item) {
    bool ok = item < 4 ? read_header_real(f, key_limit[item], *reals[item])
                       : read_header_int(f, key_limit[item], item == 4 ? rows : cols);
    if (!ok) {
      std::snprintf(msg, sizeof msg, "Error: header line %d of map: ", item + 1);
      fail(msg + map_name + " has no number after its keyword\n");
      return;
    }
  }
  skip_space(f);
  const int header_rows = rows;
  const int header_cols = cols;
  // Lines of the header: grid row i begins on line header_lines + i.
  const int header_lines = last_line_number(fh);

  // The size of the header against the project grid, before any row is read.
  const bool rows_differ = header_rows != expected_rows;
  const bool cols_differ = header_cols != expected_cols;
  if (rows_differ || cols_differ || header_rows < 1 || header_cols < 1) {
    std::snprintf(msg, sizeof msg,
                  "Error: the header (lines 5 and 6) gives rows %d and cols %d; the project "
                  "grid has %d rows and %d columns. Map: ",
                  header_rows, header_cols, expected_rows, expected_cols);
    std::fputs((msg + map_name + "\n").c_str(), stdout);
    fail(std::string(rows_differ && cols_differ ? "Incorrect number of rows and columns in map: "
                     : rows_differ                ? "Incorrect number of rows in map: "
                     : cols_differ                ? "Incorrect number of columns in map: "
                                                  : "Incorrect number of rows and columns in map: ") +
         map_name + "\n");
    return;
  }
  const int keep_rows = header_rows;
  const int keep_cols = header_cols;

  bool non_zero = false;
  int zero_cells = 0;
  int k = 1;

  if (type == 1 || type == 3) {
    // One text line per grid row; replacement pairs apply to it.
    double* dest = type == 1 ? real_first : real_second;
    std::string line;
    for (int i = 1; i <= header_rows; ++i) {
      if (!read_whole_line(fh, line)) {
        fail("Unexpected end of file in file: " + map_name + "\n");
        return;
      }
      const char* p = line.data();
      const char* e = p + line.size();
      const int* mask_row = (i <= keep_rows && mask != nullptr) ? mask[i] : nullptr;
      for (int j = 1; j <= header_cols; ++j) {
        while (p < e && is_row_separator(*p)) ++p;
        double v = 0.0;  // a short row gives 0 for its missing cells
        if (p < e) {
          const char* b = p;
          if (!parse_row_value(p, e, v)) {
            while (p < e && !is_row_separator(*p)) ++p;
            std::snprintf(msg, sizeof msg, " in row %d, column %d (line %d) of map: ", i, j,
                          header_lines + i);
            fail("Error: the value '" + shorten(std::string(b, p)) + "'" + msg + map_name +
                 " is not a number\n");
            return;
          }
          if (v != 0.0) non_zero = true;
        }
        if (mask_row != nullptr && j <= keep_cols && mask_row[j] != 0) {
          if (dest != nullptr) dest[k] = v;
          ++k;
          if (v == 0.0) ++zero_cells;
        }
      }
      while (p < e && is_row_separator(*p)) ++p;
      if (p < e) {
        std::snprintf(msg, sizeof msg,
                      "Error: row %d (line %d) holds more than the %d values of cols in map: ", i,
                      header_lines + i, header_cols);
        fail(msg + map_name + "\n");
        return;
      }
    }
  } else {
    // Integer tokens straight from the file.
    std::vector<int> category;
    if (type == 4) category.assign(max_category + 1, 0);
    int_token_stream tokens(f);
    std::string bad;
    for (int i = 1; i <= header_rows; ++i) {
      for (int j = 1; j <= header_cols; ++j) {
        int v = 0;
        int got = tokens.next(v, bad);
        if (got == 0) {
          fail("Unexpected end of file in file: " + map_name + "\n");
          return;
        }
        if (got < 0) {
          std::snprintf(msg, sizeof msg, " in row %d, column %d (line %d) of map: ", i, j,
                        header_lines + tokens.line());
          fail("Error: the value '" + shorten(bad) + "'" + msg + map_name +
               " is not an integer\n");
          return;
        }
        if (v != 0) non_zero = true;
        if (i > keep_rows || j > keep_cols || mask == nullptr) continue;
        if (type == 2) {
          mask[i][j] = v;
        } else if (mask[i][j] != 0) {
          if (int_dest != nullptr) int_dest[k] = v;
          ++k;
          if (v >= 1 && v <= max_category) ++category[v];
        }
      }
    }
    // Values beyond rows x cols would belong to no cell: a row longer than
    // cols shifts every later value, so the map is refused, not cut.
    int extra = 0;
    if (tokens.next(extra, bad) != 0) {
      std::snprintf(msg, sizeof msg,
                    "Error: line %d holds values beyond the %d rows x %d cols of the header of map: ",
                    header_lines + tokens.line(), header_rows, header_cols);
      fail(msg + map_name + "\n");
      return;
    }
    if (type == 4 && quiet != 1) {
      for (int c = 1; c <= max_category; ++c)
        if (category[c] > 0) std::printf("In map %s category %d has %d values\n", name, c, category[c]);
    }
  }

  if (!non_zero) std::printf("Warning: Map contains only zero values. Map: %s\n", name);
  if (zero_cells > 0 && quiet != 1)
    std::printf("Warning: Map contains %d cells with zero values. Map: %s\n", zero_cells, name);
}
