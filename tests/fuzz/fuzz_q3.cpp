// Fuzz target of the Q3 exchange readers: a segment map and a link-node table
// (input cut in two at a line "~~~~"), read by the segment set-up on the fuzz
// grid, then one step summed and one row written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "output/output.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  fuzz_support::reset_process_state();
  const std::vector<std::string> part = fuzz_support::split_parts(input, 2);
  fuzz_support::record_ptr rec = fuzz_support::fresh_record();
  model_record* r = rec.get();
  fuzz_support::give_grid(r);
  r->project_options.q3_fluxes = 1;
  r->project_options.q3_segment_map = fuzz_support::write_file("segments.map", part[0]);
  r->project_options.q3_nodes_to_segs = fuzz_support::write_file("links.txt", part[1]);
  r->project_options.q3_segment_fluxes = fuzz_support::path_of("fluxes.txt");
  q3_exchange_ptr q3 = new_q3_data();
  const int n = r->num_active_cells;
  if (setup_q3_data(&r->project_options, q3.get(), r->mask, r->rows, r->cols, n, 1) == 0) {
    // A network of two links of three nodes: the table must stay inside it.
    owning_array<int> nx;
    nx.alloc(2);
    nx[1] = nx[2] = 3;
    owning_array2d<double> flow;
    flow.alloc(4, 3);
    if (q3_links_in_network(q3.get(), 2, nx)) {
      owning_array<int> right, below;
      owning_array<double> qx, qy;
      right.alloc(n);
      below.alloc(n);
      qx.alloc(n);
      qy.alloc(n);
      for (int i = 1; i <= r->rows; ++i)
        for (int j = 1; j <= r->cols; ++j) {
          const int c = r->mask[i][j];
          if (c == 0) continue;
          right[c] = j < r->cols ? r->mask[i][j + 1] : 0;
          below[c] = i < r->rows ? r->mask[i + 1][j] : 0;
          qx[c] = 1.0;
          qy[c] = -1.0;
        }
      accumulate_q3_segment_flows(q3.get(), qx, qy, n, right, below, 1, flow);
      write_q3_segment_row(q3.get(), 1.0);
    }
  }
  q3.reset();
  rec.reset();
  fuzz_support::reset_process_state();
  return 0;
}
