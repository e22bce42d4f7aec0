// Set-up lines of the grid readers: on the console in process 0 unless the run
// is quiet (SUPER_QUIET or a toolbox mode), and always into the summary file.
#pragma once

#include <cstdio>
#include <string>

#include "run/model_record.h"
#include "base/base.h"

inline void setup_message(model_record* rec, const std::string& text, bool to_summary) {
  if (process_info.process_number == 0 && !rec->super_quiet && !rec->toolbox_mode) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
  if (to_summary && rec->summary_file.stream != nullptr)
    std::fputs(text.c_str(), rec->summary_file.stream);
}
