// Fuzz target of the gridded ASCII weather: the input is the list of hourly
// entries and, after a "~~~~" line, the text of a weather grid that is
// written under every suffix of the entries h2008050100 and h2008050101 of
// the folder (the first selector bit leaves out the wind grids). The list is
// scanned by the event input set-up of a dry long-term run and read hour by
// hour by the weather step.
#include <cstddef>
#include <cstdint>
#include <string>

#include "weather_run.h"

namespace {

constexpr int weather_hours = 50;
const char* const suffixes[] = {"_Clod.asc", "_Prcp.asc", "_Pres.asc", "_RlHm.asc",
                                "_Temp.asc", "_Drad.asc", "_Grad.asc", "_WndS.asc"};

void gridded_run(const std::string& path) {
  fuzz_support::record_ptr rec = fuzz_support::fresh_record();
  model_record* r = rec.get();
  fuzz_support::weather_record(r);
  r->hmet_ascii_flag = 1;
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
  const std::vector<std::string> parts = fuzz_support::split_parts(input, 2);
  for (const char* stem : {"h2008050100", "h2008050101"})
    for (const char* suffix : suffixes) {
      const std::string name = std::string(stem) + suffix;
      if ((selector & 1) && std::string(suffix) == "_WndS.asc") {
        std::remove(fuzz_support::path_of(name).c_str());
        continue;
      }
      fuzz_support::write_file(name, parts[1]);
    }
  const std::string path = fuzz_support::write_file("list.txt", parts[0]);
  fuzz_support::reset_process_state();
  gridded_run(path);
  fuzz_support::reset_process_state();
  return 0;
}
