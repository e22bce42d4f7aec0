// The XY time-series output writer: boundary values at chosen points or at the
// cells of a mask, written as series files for the exchange with XY models.
#pragma once

#include <string>
#include <vector>

#include "base/base.h"

struct xy_stream_crossing {
  int link = 0;
  int node = 0;
  double x = 0.0;
  double y = 0.0;
};

struct xy_output {
  int mode = -1;             // -1 off, 0 points file, 1 mask file
  std::string points_file;   // XYBDYOUTPUT_PTS points or XYBDYOUTPUT_MASK mask file
  std::string ovdep_name;    // XYBDYOUTPUT_OVDEP
  std::string gwhead_name;   // XYBDYOUTPUT_GWHEAD
  std::string stflow_name;   // XYBDYOUTPUT_STFLOW
  file_handle ovdep_file;
  file_handle gwhead_file;
  file_handle stflow_file;
  std::vector<xy_stream_crossing> crossings;

  xy_output() = default;
  xy_output(const xy_output&) = delete;
  xy_output& operator=(const xy_output&) = delete;
  ~xy_output();
};

// Empties the writer: no file open, no points or crossings, mode -1.
void xy_output_init(xy_output& w);
// Ends every open output file with "END_TS", closes it and frees the crossings.
void xy_output_destroy(xy_output& w);
