// Fuzz target of radar rainfall: the input is a precipitation event file and,
// after "~~~~" lines, two radar grids written as a.asc and b.asc in the
// folder (the event's records name them). The event runs through the rain
// passes of the time loop on a small grid; the first selector bit keeps the
// radar values in millimetres per hour.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "weather_run.h"

namespace {

constexpr int passes = 300;

void radar_run(const std::string& path, unsigned selector) {
  fuzz_support::record_ptr rec = fuzz_support::fresh_record();
  model_record* r = rec.get();
  fuzz_support::give_grid(r);
  const int n = r->num_active_cells;
  r->rain_rate.alloc(n);
  r->ov_depth.alloc(n);
  r->ov_depth_aux.alloc(n);
  r->super_quiet = 1;
  r->project_options.radar_mm = selector & 1;
  r->precip_file_flag = 1;
  r->rain_inv_distance = 1;
  r->timestep = r->dt_seconds = 300.0;
  if (!fuzz_support::open_input(r->raingage_file, path)) return;
  if (!fuzz_support::start_event(r)) return;
  for (int p = 0; p < passes && r->run_flag && !status.fatal; ++p) {
    clock_step(r);
    precip_event_step(r);
    if (status.fatal) break;
    rain_to_cells_step(r);
    if (status.fatal) break;
    apply_rain_step(r);
    if (status.code >= 1) report_status(status);
    if (std::fabs(r->overland_next_time - r->julian_time) < r->time_tolerance) {
      r->overland_last_time = r->julian_time;
      r->overland_next_time = r->julian_time + r->timestep_days;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const unsigned selector = fuzz_support::take_selector(input);
  const std::vector<std::string> parts = fuzz_support::split_parts(input, 3);
  fuzz_support::write_file("a.asc", parts[1]);
  fuzz_support::write_file("b.asc", parts[2]);
  const std::string path = fuzz_support::write_file("rain.gag", parts[0]);
  fuzz_support::reset_process_state();
  radar_run(path, selector);
  fuzz_support::reset_process_state();
  return 0;
}
