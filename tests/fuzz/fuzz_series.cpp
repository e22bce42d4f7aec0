// Fuzz target of the series readers. The first byte picks the file kind:
//   0 a time-series file (TORVA_TS blocks), whose series are then shifted to
//     a start date and looked up as the boundary updates do;
//   1 an elevation-series file (TORVA_ES blocks), looked up linearly and
//     stepwise as rating and rule curves are;
//   2 a block of three series side by side, as the XY boundary inputs give them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

namespace {

constexpr double start_julian = 2453157.5;  // 1 June 2004, midnight

void look_up_series(time_series* first) {
  const double t[] = {0.0, start_julian - 1.0, start_julian, start_julian + 0.04, 1e9};
  for (time_series* ts = first; ts != nullptr; ts = ts->next)
    for (double x : t) time_series_value(ts, x);
}

void time_series_file(const std::string& path) {
  if (read_time_series_file(path) <= 0) return;
  shift_relative_time_series(start_julian);
  look_up_series(find_time_series("inflow"));
  look_up_series(find_time_series("q"));
}

void elevation_series_file(const std::string& path) {
  if (read_elev_series_file(path) <= 0) return;
  for (const char* name : {"weir", "stage", "rating curve"}) {
    elevation_series* es = find_elev_series(name);
    if (es == nullptr) continue;
    for (double x : {-1e30, -1.0, 0.0, 0.5, 2.0, 1e30}) {
      elev_series_value(es, x);
      elev_series_step_value(es, x);
    }
  }
}

void series_block(const std::string& path) {
  file_handle h;
  if (!fuzz_support::open_input(h, path)) return;
  time_series* first = read_time_series_block(h, 3, "block");
  file_close(h);
  look_up_series(first);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const unsigned kind = fuzz_support::take_selector(input) % 3;
  const std::string path = fuzz_support::write_file("series.txt", input);
  fuzz_support::reset_process_state();
  if (kind == 0) time_series_file(path);
  if (kind == 1) elevation_series_file(path);
  if (kind == 2) series_block(path);
  fuzz_support::reset_process_state();
  return 0;
}
