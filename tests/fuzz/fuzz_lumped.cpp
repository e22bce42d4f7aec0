// Fuzz target of the parameter files of the two lumped subsurface models:
// the first byte picks the Sacramento file (with or without the topographic
// index of a small grid) or the conceptual groundwater file (which also
// computes the grid's upslope area).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const unsigned which = fuzz_support::take_selector(input) % 3;
  const std::string path = fuzz_support::write_file("lumped.txt", input);
  fuzz_support::reset_process_state();
  {
    fuzz_support::record_ptr rec = fuzz_support::fresh_record();
    fuzz_support::give_grid(rec.get());
    const int n = rec->num_active_cells;
    std::vector<double> elevation(static_cast<std::size_t>(n) + 1, 0.0);
    for (int c = 1; c <= n; ++c) elevation[c] = 100.0 - 0.5 * c;
    std::vector<double> out(static_cast<std::size_t>(n) + 1, 0.0);
    file_handle f;
    if (fuzz_support::open_input(f, path)) {
      if (which < 2) {
        int basins = 0;
        read_sacramento_input(out.data(), rec->mask, f, basins, rec->sacramento_state,
                              static_cast<int>(which), elevation.data(), rec->rows, rec->cols,
                              rec->gridsize);
      } else {
        read_conceptual_gw(rec->mask, rec->congw_state, f, out.data(), elevation.data(), rec->rows,
                           rec->cols, rec->gridsize);
      }
      file_close(f);
    }
  }
  fuzz_support::reset_process_state();
  return 0;
}
