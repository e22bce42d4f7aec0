// Fuzz target of the precipitation event file. The file is opened as the
// record's rain-gage file of a single-event run on a fresh record; the event
// set-up scans every event, and (first byte odd) a few passes of the rain
// steps of the time loop then read and spread the first event's rain.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "meteo/meteo.h"
#include "run/run.h"

namespace {

constexpr int rain_passes = 24;

void event_run(const std::string& path, bool run_steps) {
  fuzz_support::record_ptr rec = fuzz_support::fresh_record();
  model_record* r = rec.get();
  fuzz_support::give_grid(r);
  const int n = r->num_active_cells;
  r->rain_rate.alloc(n);
  r->ov_depth.alloc(n);
  r->ov_depth_aux.alloc(n);
  r->super_quiet = 1;
  r->precip_file_flag = 1;
  r->rain_inv_distance = 1;
  r->timestep = 300.0;
  r->dt_seconds = 300.0;
  std::snprintf(r->raingage_file_name, sizeof r->raingage_file_name, "%s", path.c_str());
  if (!fuzz_support::open_input(r->raingage_file, path)) return;
  setup_event_input(r);
  if (status.code >= 1) report_status(status);
  if (status.fatal || !run_steps) return;
  setup_clock_schedule(r);
  if (status.code >= 1) report_status(status);
  void (*const steps[])(model_record*) = {clock_step, precip_event_step, rain_to_cells_step,
                                          apply_rain_step};
  for (int pass = 0; pass < rain_passes && !status.fatal; ++pass) {
    for (auto step : steps) {
      step(r);
      if (status.code >= 1) report_status(status);
      if (status.fatal) return;
    }
    r->overland_last_time = r->julian_time;
    r->overland_next_time = r->julian_time + r->timestep_days;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const bool run_steps = (fuzz_support::take_selector(input) & 1) != 0;
  const std::string path = fuzz_support::write_file("rain.gag", input);
  fuzz_support::reset_process_state();
  event_run(path, run_steps);
  fuzz_support::reset_process_state();
  return 0;
}
