// The series and replacement lists of the project input of the run in
// progress, kept in one place; input_reset_run_state empties them.
#pragma once

#include <memory>
#include <vector>

#include "input/input.h"

// One entry of the time-series index table: a mapping-table index and its series.
struct time_series_index_entry {
  int index = 0;
  time_series* series = nullptr;  // null when no series of that name was read
};

struct input_lists {
  std::vector<std::unique_ptr<time_series>> series;           // reading order
  std::vector<time_series_index_entry> series_index;          // newest last
  bool series_index_read = false;                             // read once per run
  std::vector<std::unique_ptr<elevation_series>> elevations;  // reading order
};

input_lists& lists();

// Makes the pairs a driver handed to the run the run's list and switches
// replacement on; a pair whose key or format the list-file reader would refuse
// is refused with a message and a fatal status, and the run reads nothing.
void take_handed_pairs(const std::vector<replace_pair>& pairs);
