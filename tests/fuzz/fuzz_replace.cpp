// Fuzz target of the replacement files: a key list, then (after a line
// "~~~~") a value file, then text whose bracketed keys are replaced as every
// input line is while replacement mode is on. The first byte picks the row
// of the value file, as a batch run picks row i for run i.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const int row = static_cast<int>(fuzz_support::take_selector(input) % 4);
  const std::vector<std::string> part = fuzz_support::split_parts(input, 3);
  const std::string keys = fuzz_support::write_file("keys.txt", part[0]);
  const std::string values = fuzz_support::write_file("values.txt", part[1]);
  fuzz_support::reset_process_state();
  if (read_replace_params(keys) == 0) {
    set_replace_row(row);
    if (read_replace_values(values) == 0 && replace_mode_active()) {
      std::istringstream text(part[2]);
      std::string line;
      while (std::getline(text, line)) apply_replace_pairs(line);
      file_handle summary;
      if (file_open("w", summary, fuzz_support::path_of("summary.sum"))) {
        print_replace_values(summary, 0);
        print_replace_usage(summary, 0);
        file_close(summary);
      }
    }
  }
  fuzz_support::reset_process_state();
  return 0;
}
