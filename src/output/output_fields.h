// Fields of the model record that the output code allocates or fills.
#pragma once

#include "output/location_fields.h"
#include "run/file_handle.h"

struct analyzer;

struct output_fields : location_fields {
  file_handle summary_file;           // SUMMARY: run summary; also the status reporter's echo target
  int all_contam_output = 0;          // working copy of ALL_CONTAM_OUTPUT
  analyzer* analyzer_list = nullptr;  // head of the event-analyzer list (destroyed with the record)
};
