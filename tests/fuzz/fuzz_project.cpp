// Fuzz target of the project-file reader: the input is a project file, read
// into a fresh record by the project loader, then put through the option
// checks and the time-step set-up as a run does. The folder holds a small
// input of every kind that a card may name (grids, mapping table, series,
// replacement files), so that the cards reach their own readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

namespace {

// A pending status is reported, as the run driver does between its steps;
// true when the run would stop here.
bool run_stops() {
  if (status.code >= 1) report_status(status);
  return status.fatal != 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using fuzz_support::write_file;
  fuzz_support::work_dir();
  write_file("mask.msk",
             "north: 90\nsouth: 0\neast: 120\nwest: 0\nrows: 3\ncols: 4\n"
             "0 1 1 1\n1 1 1 1\n1 1 1 1\n");
  write_file("elev.ele",
             "north: 90\nsouth: 0\neast: 120\nwest: 0\nrows: 3\ncols: 4\n"
             "9 9 9 9\n8 7 8 8\n7 6 7 7\n");
  write_file("lu.idx",
             "north: 90\nsouth: 0\neast: 120\nwest: 0\nrows: 3\ncols: 4\n"
             "0 1 2 1\n1 2 2 1\n1 1 2 2\n");
  write_file("table.cmt",
             "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\n"
             "ROUGHNESS \"land use\"\nNUM_IDS 2\nID DESCRIPTION N\n"
             "1     grass" + std::string(75, ' ') + "0.1\n"
             "2     forest" + std::string(74, ' ') + "0.3\n");
  write_file("series.ts",
             "TORVA_TS\ninflow\nABSOLUTE\n2004 6 1 0 0 1\n2004 6 1 1 0 2\nEND_TS\n");
  write_file("series.es", "TORVA_ES\nweir\n0 0\n1 5\nEND_ES\n");
  write_file("keys.txt", "2\n[N1] \"%5.3lf\"\n[ID] \"%d\"\n");
  write_file("values.txt", "0.01 1\n0.02 2\n");
  write_file("xy.txt", "1\n5\n2004 6 1 0 0 1\n2004 6 1 1 0 2\nEND_TS\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path =
      fuzz_support::write_file("project.prj", std::string(reinterpret_cast<const char*>(data), size));
  fuzz_support::reset_process_state();
  {
    fuzz_support::record_ptr rec = fuzz_support::fresh_record();
    rec->project_file_path = path;
    load_project(path, rec.get());
    if (!run_stops()) {
      check_project_options(rec.get());
      if (!run_stops()) {
        setup_time_steps(rec.get());
        run_stops();
      }
    }
  }
  fuzz_support::reset_process_state();
  return 0;
}
