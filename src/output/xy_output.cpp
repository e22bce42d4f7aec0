// Construction and closing of the XY time-series output writer held in the
// project options; the options reset and teardown call these.
#include "output/output.h"

#include <cstdio>

namespace {

void finish_series_file(file_handle& h) {
  if (!h.is_open()) return;
  std::fputs("END_TS\n", h.stream);
  file_close(h);
}

}  // namespace

xy_output::~xy_output() { xy_output_destroy(*this); }

void xy_output_destroy(xy_output& w) {
  finish_series_file(w.ovdep_file);
  finish_series_file(w.gwhead_file);
  finish_series_file(w.stflow_file);
  w.crossings.clear();
  w.crossings.shrink_to_fit();
}

void xy_output_init(xy_output& w) {
  xy_output_destroy(w);
  w.mode = -1;
  w.points_file.clear();
  w.ovdep_name.clear();
  w.gwhead_name.clear();
  w.stflow_name.clear();
}
