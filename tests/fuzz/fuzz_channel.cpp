// Fuzz target of the channel input readers. The input holds up to three
// files cut at "~~~~" lines: the channel input file, the grid-stream file and
// the channel point-source file. The first byte sets the switches: bit 0
// reads the grid-stream file, bit 1 the point-source head, bit 2 makes the
// project quiet, bit 3 turns on groundwater with a boundary array.
#include <cstddef>
#include <cstdint>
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
  const std::vector<std::string> parts = fuzz_support::split_parts(input, 3);
  const std::string chan = fuzz_support::write_file("net.chan", parts[0]);
  const std::string gst = fuzz_support::write_file("net.gst", parts[1]);
  const std::string pts = fuzz_support::write_file("net.pts", parts[2]);
  fuzz_support::reset_process_state();
  {
    fuzz_support::record_ptr rec = fuzz_support::fresh_record();
    model_record* r = rec.get();
    fuzz_support::give_grid(r);
    r->cell_elevation.alloc(r->num_active_cells);
    for (int c = 1; c <= r->num_active_cells; ++c) r->cell_elevation[c] = 10.0 + c;
    r->super_quiet = (flags & 4) ? 1 : 0;
    if (flags & 8) {
      r->gw_simulation = 1;
      r->gwbound.alloc(r->num_active_cells);
    }
    if (flags & 1) {
      r->non_ortho_flag = 1;
      fuzz_support::open_input(r->grid_stream_file, gst);
    }
    if (fuzz_support::open_input(r->chan_input_file, chan)) {
      read_chan_input(r);
      if ((flags & 2) && status.code == 0 &&
          fuzz_support::open_input(r->chan_point_input_file, pts)) {
        read_chan_point_sources(r, r->chan_point_input_file, 1);
        file_close(r->chan_point_input_file);
      }
    }
    if (r->grid_stream_file.is_open()) file_close(r->grid_stream_file);
  }
  fuzz_support::reset_process_state();
  return 0;
}
