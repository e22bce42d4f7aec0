// Fuzz target of the Surface Airways weather file: scanned by the event
// input set-up of a dry long-term run and, when the scan passes, read hour by
// hour by the weather step.
#include <cstddef>
#include <cstdint>
#include <string>

#include "weather_run.h"

namespace {

constexpr int weather_hours = 200;

void airways_run(const std::string& path, unsigned selector) {
  fuzz_support::record_ptr rec = fuzz_support::fresh_record();
  model_record* r = rec.get();
  fuzz_support::weather_record(r);
  r->hmet_surfaways_flag = 1;
  if (selector & 1) {
    r->orogvar_hmet = 1;
    r->hmet_temperature_lapse = -6.5;
  }
  if (!fuzz_support::open_input(r->hmet_file, path)) return;
  fuzz_support::run_weather_hours(r, weather_hours);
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
