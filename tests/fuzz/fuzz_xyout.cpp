// Fuzz target of the XY point output and event analyzer readers, on a fresh
// record with a 3 x 4 grid and a small two-link channel network. The first
// byte picks the reader:
//   0 points file, 1 inset mask file with a channel file (the input's parts
//   split at "~~~~" lines) for the stream crossings, 2 analyzer file (then
//   notified of set-up, step ends and an event start; folder separators in
//   it become '_', so that the output files it names stay in the folder).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "output/output.h"

namespace {

void give_network(model_record* r) {
  r->num_links = 2;
  r->maxnodes_plus1 = 4;
  r->link_node_size = 12;
  r->nx.alloc(2);
  r->nx[1] = 3;
  r->nx[2] = 2;
  for (auto* a : {&r->yp, &r->bel, &r->stream_flow, &r->stream_area}) a->alloc(4, 2);
  r->ov_depth.alloc(r->num_active_cells);
  r->num_constituents = 2;
  array2d_add_rows(12, r->stream_conc, 2);
  array2d_add_rows(12, r->stream_mass, 2);
}

void run_xy(model_record* r, int mode, const std::string& first, const std::string& cif) {
  xy_output& w = r->project_options.xy_output;
  r->project_options.xy_output_on = 1;
  w.mode = mode;
  w.points_file = first;
  w.ovdep_name = fuzz_support::path_of("ov.ts");
  w.stflow_name = fuzz_support::path_of("st.ts");
  std::snprintf(r->chan_input_file_name, sizeof r->chan_input_file_name, "%s", cif.c_str());
  setup_xy_output(r);
  if (status.code >= 1) report_status(status);
  write_xy_output(r->julian_time, r);
  xy_output_destroy(w);
}

void run_analyzers(model_record* r, const std::string& path) {
  r->project_options.analyzers_flag = 1;
  read_analyzers(path, r);
  notify_analyzers(r, analyzer_setup_done);
  for (int step = 0; step < 3; ++step) {
    r->julian_time += 60.0 / 86400.0;
    notify_analyzers(r, analyzer_step_end);
  }
  notify_analyzers(r, analyzer_event_start);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const unsigned which = fuzz_support::take_selector(input) % 3;
  // Analyzer lines name their own output files: no folder separators, so
  // that every file the input names stays in the target's folder.
  if (which == 2)
    for (char& c : input)
      if (c == '/' || c == '\\') c = '_';
  const std::vector<std::string> parts = fuzz_support::split_parts(input, 2);
  const std::string first = fuzz_support::write_file("xy.in", parts[0]);
  const std::string cif = fuzz_support::write_file("net.cif", parts[1]);
  fuzz_support::reset_process_state();
  {
    fuzz_support::record_ptr rec = fuzz_support::fresh_record();
    model_record* r = rec.get();
    fuzz_support::give_grid(r);
    give_network(r);
    r->julian_time = 2453157.5;
    if (which == 2)
      run_analyzers(r, first);
    else
      run_xy(r, static_cast<int>(which), first, cif);
  }
  fuzz_support::reset_process_state();
  return 0;
}
