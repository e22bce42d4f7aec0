// Closing of every file of the model record at the end of a run, after the
// run summary: input lists and maps, series and link/node outputs, datasets,
// hotstarts, the summary and the outlet hydrograph. A write that failed (a
// full disk) is found here and reported; a handle already closed costs nothing.
#include <cstdio>
#include <string>

#include "output/output.h"
#include "run/model_record.h"

namespace {

// Closes one handle by the file-handle rule; for a file written by the run,
// a stream error or a failed final flush prints a warning with its name.
void close_checked(file_handle& h) {
  const bool written = !h.mode.empty() && (h.mode[0] == 'w' || h.mode[0] == 'a');
  const std::string name = h.name;
  const bool had_error = h.stream != nullptr && h.stream == h.stream_check && std::ferror(h.stream);
  const bool was_open = h.stream != nullptr;
  const int result = file_close(h);
  if (was_open && written && (had_error || result != 0))
    std::printf("Warning: output file %s could not be written completely.\n", name.c_str());
}

}  // namespace

void close_output_files(model_record* rec) {
  // The map series and constituent link/node files, then every other file;
  // the summary and the outlet hydrograph close last.
  close_checked(rec->snow_temp_mapout.file);
  for (const std::unique_ptr<mapout>& m : rec->contam_mapout_array)
    if (m) close_checked(m->file);
  for (const std::unique_ptr<chanout>& c : rec->chanout_array)
    if (c) close_checked(c->file);
  close_nsm_outputs(rec, close_checked);
  for (int k = 0; k < 9; ++k) {
    close_checked(rec->nsm_outlet_conc_file[k]);
    close_checked(rec->nsm_outlet_mass_file[k]);
  }
  for (std::size_t k = 0; k < record_handle_count(); ++k) {
    file_handle& h = record_handle(rec, k);
    if (&h == &rec->summary_file || &h == &rec->hyd_out_file) continue;
    close_checked(h);
  }
  close_checked(rec->summary_file);
  close_checked(rec->hyd_out_file);
}
