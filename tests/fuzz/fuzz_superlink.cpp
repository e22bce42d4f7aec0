// Fuzz target of the storm-drain network readers. The input holds two files
// cut at "~~~~" lines: the superlink file and the grid-pipe file. The first
// byte sets the switches: bit 0 grades long pipes into computational pipes,
// bit 1 names the grid-pipe file, bit 2 makes the project quiet, bit 3 ties
// the channel outfalls to a one-link channel network.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const unsigned flags = fuzz_support::take_selector(input);
  const std::vector<std::string> parts = fuzz_support::split_parts(input, 2);
  const std::string net = fuzz_support::write_file("net.slk", parts[0]);
  const std::string gpi = fuzz_support::write_file("net.gpi", parts[1]);
  fuzz_support::reset_process_state();
  {
    fuzz_support::record_ptr rec = fuzz_support::fresh_record();
    model_record* r = rec.get();
    fuzz_support::give_grid(r);
    r->storm_sewer_flag = 1;
    r->superlink_c_opt = (flags & 1) ? 1 : 0;
    r->super_quiet = (flags & 4) ? 1 : 0;
    std::snprintf(r->storm_sewer_file_name, sizeof r->storm_sewer_file_name, "%s", net.c_str());
    if (flags & 2)
      std::snprintf(r->grid_pipe_file_name, sizeof r->grid_pipe_file_name, "%s", gpi.c_str());
    setup_superlink(r);
    if ((flags & 8) && status.code == 0) {
      r->num_links = 1;
      r->nx.alloc(2);
      r->nx[1] = 3;
      connect_superlink_outlets(r);
    }
  }
  fuzz_support::reset_process_state();
  return 0;
}
