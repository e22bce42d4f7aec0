// Named time series (boundary heads and depths, inflows, pump and structure
// schedules, XY boundary values): read from TORVA_TS blocks of the project's
// time-series files, shifted to the start date when relative, and looked up
// with linear interpolation in time by the boundary and structure steps.
#include <cerrno>
#include <cstdio>

#include "input/input.h"
#include "input/input_lists.h"
#include "input/series_text.h"
#include "run/run.h"

namespace {

void say(const std::string& text) { std::fputs(text.c_str(), stdout); }

// Julian date of year 0, month 0, day 0 at midnight: relative entries are
// counted from it, so day d, hour h lies d + h/24 days after the start.
constexpr double relative_epoch = 1721028.5;

// The list owns each series through a unique_ptr, so the raw pointers in next and those handed to
// callers stay valid when the vector grows. Linking the previous tail to the new series keeps next
// in the same order as the list.
time_series* append_series() {
  auto& list = lists().series;
  list.push_back(std::make_unique<time_series>());
  time_series* ts = list.back().get();
  if (list.size() > 1) list[list.size() - 2]->next = ts;
  return ts;
}

// Removes the newest series (and its link) after a refused block.
void drop_newest_series(std::size_t keep) {
  auto& list = lists().series;
  while (list.size() > keep) list.pop_back();
  // The last remaining series still links to one just destroyed, so a walk along next would run
  // into freed memory without this.
  if (!list.empty()) list.back()->next = nullptr;
}

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  const std::size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Reads year, month, day, hour and minute off the front of a row.
bool take_date(std::string& row, bool relative, double& t) {
  // The fields are taken off row in order, so on success row begins with the value columns that
  // the caller reads next. On failure t is untouched and row may be partly consumed.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (!take_whole(row, year) || !take_whole(row, month) || !take_whole(row, day) ||
      !take_whole(row, hour) || !take_whole(row, minute))
    return false;
  t = to_julian_date(year, month, day, hour, minute, 0.0);
  if (relative) t -= relative_epoch;
  return true;
}

void refuse_row(file_handle& h, const std::string& name, const std::string& why) {
  char where[48];
  std::snprintf(where, sizeof where, ", line %d: ", last_line_number(h));
  series_failure("Error: time series [" + name + "] in file " + h.name + where + why + "\n");
}

// The interval i with times[i] <= t < times[i+1], searched from `from`; -1 when none.
int find_interval(const time_series& ts, double t, int from) {
  // Two rows with the same time form an empty interval that cannot match. Times 0, 5, 5, 10 at t =
  // 5 give i = 2, so the later row counts and the interpolation never divides by zero.
  const int last = ts.count() - 2;
  for (int i = from; i <= last; ++i)
    if (ts.times[i] <= t && t < ts.times[i + 1]) return i;
  return -1;
}

}  // namespace

// Returns 1 when a block was stored, 0 when no further TORVA_TS line turns up and -1 when a row
// was refused. Lines ahead of the header are skipped; after it come the name, the line that may
// say RELATIVE, and the rows.
int read_time_series(file_handle& h) {
  std::string line;
  do {
    if (!read_line(h, line)) return 0;
  } while (!begins_with(line, "TORVA_TS"));

  // The series joins the list before its rows are checked, so the earlier length is kept to take
  // it off again on a refusal.
  const std::size_t before = lists().series.size();
  time_series* ts = append_series();
  if (read_line(h, line)) {
    ts->name = trimmed(line);
    strip_quotes(ts->name);
  }
  if (read_line(h, line)) ts->relative = begins_with(line, "RELATIVE") ? 1 : 0;

  while (read_line(h, line) && !begins_with(line, "END_TS")) {
    if (is_blank(line)) continue;
    std::string row = line;
    double t = 0.0;
    double value = 0.0;
    if (!take_date(row, ts->relative != 0, t) || !take_number(row, value)) {
      refuse_row(h, ts->name, "a row needs year, month, day, hour, minute and a value");
      drop_newest_series(before);
      return -1;
    }
    // Equal times pass, which lets a series jump in value at one moment. A step back is refused
    // because the lookup needs ascending times.
    if (!ts->times.empty() && t < ts->times.back()) {
      refuse_row(h, ts->name, "the time is earlier than the time of the row before it");
      drop_newest_series(before);
      return -1;
    }
    ts->times.push_back(t);
    ts->values.push_back(value);
  }
  say("Read time series " + ts->name + "\n");
  return 1;
}

int read_time_series_file(const std::string& path) {
  return read_series_file(path, "Time series", "time series", read_time_series);
}

// Turns rows of one date and n values into n series and returns the first, or nullptr when a row
// is refused or n is not positive. Dates are taken as absolute here.
time_series* read_time_series_block(file_handle& h, int n, const std::string& base) {
  struct row {
    double t;
    std::vector<double> values;
  };
  // Rows are gathered in full before a series is made, so a refused row leaves the list as it was.
  std::vector<row> rows;
  std::string line;
  std::string label = base.substr(0, 100);
  while (read_whole_line(h, line) && !begins_with(line, "END_TS")) {
    if (is_blank(line) || n <= 0) continue;
    row r{0.0, std::vector<double>(static_cast<std::size_t>(n))};
    std::string rest = line;
    bool ok = take_date(rest, false, r.t);
    for (int j = 0; ok && j < n; ++j) ok = take_number(rest, r.values[j]);
    if (!ok) {
      char why[96];
      std::snprintf(why, sizeof why, "a row needs year, month, day, hour, minute and %d values", n);
      refuse_row(h, label, why);
      return nullptr;
    }
    if (!rows.empty() && r.t < rows.back().t) {
      refuse_row(h, label, "the time is earlier than the time of the row before it");
      return nullptr;
    }
    rows.push_back(std::move(r));
  }
  // The columns are appended one after another, so the caller can pair point j with the j-th
  // series along next. Base HEADS with n = 2 gives HEADS_0000 and HEADS_0001. Without rows the
  // series still exist but are empty.
  time_series* first = nullptr;
  for (int j = 0; j < n; ++j) {
    time_series* ts = append_series();
    char number[16];
    std::snprintf(number, sizeof number, "_%04d", j);
    ts->name = label + number;
    ts->times.reserve(rows.size());
    ts->values.reserve(rows.size());
    for (const row& r : rows) {
      ts->times.push_back(r.t);
      ts->values.push_back(r.values[j]);
    }
    if (first == nullptr) first = ts;
  }
  return first;
}

time_series* find_time_series(const std::string& name) {
  for (const auto& ts : lists().series)
    if (ts->name.compare(0, name.size(), name) == 0) return ts.get();
  return nullptr;
}

// Before its first time a series holds its first value, and from its last time on its last value;
// a single entry is constant. These exits come first so that the search below only meets times
// inside the range.
double time_series_value(time_series* ts, double t) {
  if (ts == nullptr) {
    series_failure(
        "Error: attempting to extract a value from a time series that does not exist.\n");
    return 0.0;
  }
  const int n = ts->count();
  if (n == 0) {
    series_failure("Error: attempting to extract a value from a time series [" + ts->name +
                   "] with no entries.\n");
    return 0.0;
  }
  if (n == 1) return ts->values[0];
  if (t < ts->times[0]) return ts->values[0];
  if (t >= ts->times[n - 1]) return ts->values[n - 1];
  // Successive steps ask for later times: start where the last lookup ended.
  int from = ts->cursor.load(std::memory_order_relaxed);
  // The cursor is only a hint: a value outside the intervals 0 to n - 2 falls back to the start,
  // and a time earlier than the last lookup is found by the second search from 0.
  if (from < 0 || from > n - 2) from = 0;
  int i = find_interval(*ts, t, from);
  if (i < 0 && from > 0) i = find_interval(*ts, t, 0);
  if (i < 0) {
    series_failure("Error: something is really messed up with your time series [" + ts->name +
                   "].\n");
    return 0.0;
  }
  ts->cursor.store(i, std::memory_order_relaxed);
  // Times 10 and 20 with values 4 and 8 at t = 15 give f = 0.5 and the result 6.
  const double f = (t - ts->times[i]) / (ts->times[i + 1] - ts->times[i]);
  return (1.0 - f) * ts->values[i] + f * ts->values[i + 1];
}

// The relative flag stays set, so a second call would add the start date again; series read after
// the call are not shifted.
void shift_relative_time_series(double start) {
  for (const auto& ts : lists().series)
    if (ts->relative)
      for (double& t : ts->times) t += start;
}

void add_time_series_index(const std::string& name, int index) {
  say("Adding table to list: " + name + "... ");
  time_series* ts = find_time_series(name);
  say(ts != nullptr ? "Success!\n" : "Failure, table not found.\n");
  // The entry is added even when the name was not found; its null series then raises the error at
  // lookup.
  lists().series_index.push_back(time_series_index_entry{index, ts});
}

double time_series_index_value(int index, double t) {
  const auto& table = lists().series_index;
  // Searching from the back lets the newest entry win when an index was added twice.
  for (auto it = table.rbegin(); it != table.rend(); ++it)
    if (it->index == index) return time_series_value(it->series, t);
  char text[400];
  std::snprintf(text, sizeof text,
                "Error: attempting to extract a value from an unknown time series in the time "
                "series table.    Check the mapping table file (.cmt). The specified time series "
                "index is %d, but the \nindex is not found in the time series index table.\n",
                index);
  series_failure(text);
  return 0.0;
}

bool time_series_index_read() { return lists().series_index_read; }

void mark_time_series_index_read() { lists().series_index_read = true; }

void free_time_series() {
  input_lists& l = lists();
  // The index entries point into the series list, so they go first. Series pointers kept
  // elsewhere, as in the XY points, are invalid after this.
  l.series_index.clear();
  l.series_index_read = false;
  l.series.clear();
}
