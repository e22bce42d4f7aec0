// Fuzz target of the output location lists, read into a fresh record with a
// 3 x 4 grid as the set-up reads them. The first byte picks the list:
//   0 hydrograph nodes, 1 groundwater-flux nodes, 2 depth/discharge cells,
//   3 sediment nodes, 4 pipe junctions, 5 pipe nodes (all through the channel
//   set-up), 6 soil-moisture cells, 7 the same with Richards nodes,
//   8 overland depth cells and 9 overland water-surface cells (through the
//   per-cell array set-up).
#include <cstddef>
#include <cstdint>
#include <string>

#include "channel/channel.h"
#include "fuzz_support.h"
#include "output/output.h"

namespace {

void read_list(unsigned which, const std::string& path) {
  fuzz_support::record_ptr rec = fuzz_support::fresh_record();
  model_record* r = rec.get();
  fuzz_support::give_grid(r);
  file_handle* f = nullptr;
  switch (which) {
    case 0: r->in_hyd_location_flag = 1; f = &r->hyd_location_file; break;
    case 1: r->in_gwflux_location_flag = 1; f = &r->gwflux_location_file; break;
    case 2: r->in_celldepdis_location_flag = 1; f = &r->depdis_location_file; break;
    case 3:
      r->in_sed_loc_flag = 1;
      r->chan_sediment_flag = 1;
      f = &r->sed_location_file;
      if (!file_open("w", r->out_sed_file, fuzz_support::path_of("sed.out"))) return;
      break;
    case 4: r->superlink_junc_location_flag = 1; f = &r->superlink_junc_loc_file; break;
    case 5: r->superlink_node_location_flag = 1; f = &r->superlink_node_loc_file; break;
    case 6: r->in_theta_location_flag = 1; f = &r->theta_location_file; break;
    case 7:
      r->in_theta_location_flag = 1;
      r->inf_richards = 1;
      f = &r->theta_location_file;
      break;
    case 8: r->overland_depths_flag = 1; f = &r->ov_depth_loc_file; break;
    default: r->overland_wse_flag = 1; f = &r->ov_wse_loc_file; break;
  }
  if (!fuzz_support::open_input(*f, path)) return;
  if (which <= 5)
    setup_channels(r);
  else if (which <= 7)
    read_theta_locations(r);
  else
    alloc_cell_arrays(r);
  if (status.code >= 1) report_status(status);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const unsigned which = fuzz_support::take_selector(input) % 10;
  const std::string path = fuzz_support::write_file("points.loc", input);
  fuzz_support::reset_process_state();
  read_list(which, path);
  fuzz_support::reset_process_state();
  return 0;
}
