// The lists of the project input (time series, the time-series index table,
// elevation series, wells and replacement pairs) and the replacement state.
// They belong to the run in progress: the driver clears them when a run
// starts and the model-record teardown when it ends.
#include "input/input_lists.h"

#include "subsurface/subsurface.h"

namespace {
input_lists the_lists;
}

input_lists& lists() { return the_lists; }

std::vector<replace_pair> replace_list;
int replace_mode = 0;
int replace_row = 0;
int replace_row_handed = 0;
int replace_count = 0;

void input_release_lists() {
  free_time_series();
  free_elev_series();
  free_replace_params();
  free_well_table();
  free_active_wells();
}

void input_reset_run_state(const std::vector<replace_pair>* pairs, int value_row) {
  input_release_lists();
  std::vector<replace_pair>().swap(replace_list);
  the_lists = input_lists();
  replace_mode = 0;
  replace_row = 0;
  replace_row_handed = 0;
  replace_count = 0;
  if (pairs != nullptr && !pairs->empty()) take_handed_pairs(*pairs);
  if (value_row >= 0) {
    replace_row = value_row;
    replace_row_handed = 1;
  }
}
