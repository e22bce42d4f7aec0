// Fuzz target of the Surface Airways weather file: scanned by the event
// input set-up of a dry long-term run and, when the scan passes, read hour by
// hour by the weather step.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "meteo/meteo.h"
#include "run/run.h"

namespace {

constexpr int weather_hours = 200;

void airways_run(const std::string& path, unsigned selector) {
  fuzz_support::record_ptr rec = fuzz_support::fresh_record();
  model_record* r = rec.get();
  fuzz_support::give_grid(r);
  const int n = r->num_active_cells;
  r->cfgi.alloc(n);
  r->swe.alloc(n);
  r->cell_elevation.alloc(n);
  r->super_quiet = 1;
  r->quiet = 1;
  r->long_term = 1;
  r->hmet_surfaways_flag = 1;
  if (selector & 1) {
    r->orogvar_hmet = 1;
    r->hmet_temperature_lapse = -6.5;
  }
  r->timestep = r->dt_seconds = 3600.0;
  if (!fuzz_support::open_input(r->hmet_file, path)) return;
  setup_event_input(r);
  if (status.code >= 1) report_status(status);
  if (status.fatal) return;
  setup_clock_schedule(r);
  if (status.code >= 1) report_status(status);
  for (int hour = 0; hour < weather_hours && r->run_flag && !status.fatal; ++hour) {
    clock_step(r);
    hmet_step(r);
    if (status.code >= 1) report_status(status);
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
  const std::string path = fuzz_support::write_file("airways.txt", input);
  fuzz_support::reset_process_state();
  airways_run(path, selector);
  fuzz_support::reset_process_state();
  return 0;
}
