// Process-wide lists of the project input: time series, the time-series
// index table, elevation series and replacement pairs. They belong to one run
// and are emptied by the model-record teardown, so each run starts afresh.
#include "input/input_lists.h"

#include "subsurface/subsurface.h"

namespace {
input_lists the_lists;
}

input_lists& lists() { return the_lists; }

std::vector<replace_pair> replace_list;
int replace_mode = 0;
int replace_row = 0;
int replace_count = 0;

void input_release_lists() {
  free_time_series();
  free_elev_series();
  free_replace_params();
  free_well_table();
}
