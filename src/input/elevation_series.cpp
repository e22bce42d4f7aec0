// Elevation series: named (x, y) tables such as rating curves (discharge
// against water-surface elevation) and rule curves, read from TORVA_ES blocks
// and looked up linearly or as a step function by the hydraulics.
#include <cerrno>
#include <cstdio>

#include "input/input.h"
#include "input/input_lists.h"
#include "input/series_text.h"
#include "run/run.h"

namespace {

void refuse_row(file_handle& h, const std::string& name, const std::string& why) {
  char where[48];
  std::snprintf(where, sizeof where, ", line %d: ", last_line_number(h));
  series_failure("Error: elevation series [" + name + "] in file " + h.name + where + why + "\n");
}

// Missing or empty tables give their message and status 4000; true when usable.
bool usable(const elevation_series* es) {
  if (es == nullptr) {
    series_failure(
        "Error: attempting to extract a value from an elevation series that does not exist.\n");
    return false;
  }
  if (es->count() == 0) {
    series_failure("Error: attempting to extract a value from an elevation series [" + es->name +
                   "] with no entries.\n");
    return false;
  }
  return true;
}

double messed_up(const elevation_series* es) {
  series_failure("Error: something is really messed up with your elevation series [" + es->name +
                 "].\n");
  return 0.0;
}

}  // namespace

int read_elev_series(file_handle& h) {
  std::string line;
  do {
    if (!read_line(h, line)) return 0;
  } while (!begins_with(line, "TORVA_ES"));

  auto& list = lists().elevations;
  list.push_back(std::make_unique<elevation_series>());
  elevation_series* es = list.back().get();
  if (list.size() > 1) list[list.size() - 2]->next = es;
  if (read_line(h, line)) {
    next_token(es->name, line);
    strip_quotes(es->name);
  }
  while (read_line(h, line) && !begins_with(line, "END_ES")) {
    if (is_blank(line)) continue;
    std::string row = line;
    double x = 0.0;
    double y = 0.0;
    std::string why;
    if (!take_number(row, x) || !take_number(row, y))
      why = "a row needs x and y";
    else if (!es->x.empty() && x < es->x.back())
      why = "x is below the x of the row before it";
    if (!why.empty()) {
      refuse_row(h, es->name, why);
      list.pop_back();
      if (!list.empty()) list.back()->next = nullptr;
      return -1;
    }
    es->x.push_back(x);
    es->y.push_back(y);
  }
  return 1;
}

int read_elev_series_file(const std::string& path) {
  return read_series_file(path, "Elevation series", "elevation series", read_elev_series);
}

elevation_series* find_elev_series(const std::string& name) {
  for (const auto& es : lists().elevations)
    if (es->name.compare(0, name.size(), name) == 0) return es.get();
  return nullptr;
}

double elev_series_value(elevation_series* es, double x) {
  if (!usable(es)) return 0.0;
  const int n = es->count();
  if (n == 1 || x < es->x[0]) return es->y[0];
  if (x >= es->x[n - 1]) return es->y[n - 1];
  // Half-open intervals: at a repeated abscissa the later y holds, never 0/0.
  for (int i = 0; i + 1 < n; ++i) {
    if (es->x[i] <= x && x < es->x[i + 1]) {
      const double f = (x - es->x[i]) / (es->x[i + 1] - es->x[i]);
      return (1.0 - f) * es->y[i] + f * es->y[i + 1];
    }
  }
  return messed_up(es);
}

double elev_series_step_value(elevation_series* es, double x) {
  if (!usable(es)) return 0.0;
  const int n = es->count();
  if (n == 1 || x <= es->x[0]) return es->y[0];
  if (x >= es->x[n - 1]) return es->y[n - 1];
  // y of the first interval x[i] <= x <= x[i+1]: at an inner abscissa x[k] this is y[k-1].
  for (int i = 0; i + 1 < n; ++i)
    if (es->x[i] <= x && x <= es->x[i + 1]) return es->y[i];
  return messed_up(es);
}

void free_elev_series() { lists().elevations.clear(); }
