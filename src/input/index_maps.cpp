// Index maps of the mapping tables: integer grids that give every cell the id
// of the table row that applies to it. Reads the six-line header and the ids
// of the cells inside the watershed, lists the cells per category, and checks
// the map against the grid size. Called by the mapping-table readers.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "input/input.h"
#include "base/base.h"

namespace {

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

IndexMapReader::IndexMapReader(std::FILE* f) : f_(f) {}

std::string IndexMapReader::word(std::size_t limit) {
  int c;
  while ((c = std::fgetc(f_)) != EOF && is_space(c)) {
  }
  std::string w;
  while (c != EOF && !is_space(c)) {
    w.push_back(static_cast<char>(c));
    if (limit != 0 && w.size() >= limit) break;
    c = std::fgetc(f_);
  }
  if (c != EOF && is_space(c)) std::ungetc(c, f_);
  return w;
}

bool IndexMapReader::to_double(const std::string& w, double& v) {
  const char* b = w.data();
  const char* e = b + w.size();
  if (b < e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && b != e && std::isfinite(v);
}

bool IndexMapReader::to_int(const std::string& w, int& v) {
  const char* b = w.data();
  const char* e = b + w.size();
  if (b < e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && b != e;
}

int read_index_map(file_handle& f, const std::string& map_path, double& north, double& south,
                   double& east, double& west, int& rows, int& cols, int** mask,
                   int expected_rows, int expected_cols, int** index_grid, int largest_id,
                   int quiet, file_handle* summary) {
  if (!f.is_open()) {
    report_with_file(65, map_path);
    return 0;
  }
  IndexMapReader in(f.stream);

  // Header: a keyword of at most 6, 6, 5, 5, 5, 5 characters and a number each.
  const std::size_t key_limit[6] = {6, 6, 5, 5, 5, 5};
  double* reals[4] = {&north, &south, &east, &west};
  for (int item = 0; item < 6; ++item) {
    in.word(key_limit[item]);
    const std::string w = in.word();
    bool ok = item < 4 ? IndexMapReader::to_double(w, *reals[item])
                       : IndexMapReader::to_int(w, item == 4 ? rows : cols);
    if (!ok) {
      char msg[96];
      std::snprintf(msg, sizeof msg, " has no number on header line %d\n", item + 1);
      refuse_input("Error: index map " + map_path + msg);
      return 0;
    }
  }

  // The size of the header against the project grid, before any row is read.
  const bool rows_differ = rows != expected_rows;
  const bool cols_differ = cols != expected_cols;
  if (rows_differ || cols_differ || rows < 1 || cols < 1) {
    char msg[160];
    std::snprintf(msg, sizeof msg,
                  " gives rows %d and cols %d on header lines 5 and 6; the project grid has %d "
                  "rows and %d columns\n",
                  rows, cols, expected_rows, expected_cols);
    std::fputs(("Error: index map " + map_path + msg).c_str(), stdout);
    report_with_file(rows_differ && cols_differ ? 72 : rows_differ ? 73 : cols_differ ? 74 : 72,
                     map_path);
    return 0;
  }
  const int header_lines = last_line_number(f);

  std::map<int, int> count;  // cells per category 1..largest_id
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= cols; ++j) {
      const std::string w = in.word();
      if (w.empty()) {
        report_with_file(70, map_path);
        return 0;
      }
      int v = 0;
      if (!IndexMapReader::to_int(w, v)) {
        char msg[96];
        std::snprintf(msg, sizeof msg, " at row %d, column %d (line %d) is not an integer id\n",
                      i, j, header_lines + i);
        refuse_input("Error: the value " + w.substr(0, 40) + " of index map " + map_path + msg);
        return 0;
      }
      if (i > expected_rows || j > expected_cols || mask[i][j] == 0) continue;
      if (v > largest_id) {
        status.code = 71;
        status.value1 = i;
        status.value2 = j;
        status_set_file(map_path);
        report_status(status);
        return 0;
      }
      index_grid[i][j] = v;
      if (v >= 1) ++count[v];
    }
  }

  // Values beyond rows x cols belong to no cell: the map is refused, not cut.
  if (!in.word().empty()) {
    refuse_input("Error: index map " + map_path +
                 " holds more values than the rows x cols of its header\n");
    return 0;
  }

  char line[96];
  for (const auto& c : count) {
    std::snprintf(line, sizeof line, " category %d has %d values\n", c.first, c.second);
    write_console_and_summary("In map " + map_path + line, quiet, summary);
  }

  return 1;
}
