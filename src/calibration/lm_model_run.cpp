// One model run of the estimation toolbox: the parameter values written to
// values.in, the project simulated in this process, the control file's
// post-run command, the model outputs read back through the instruction files
// and the stop file tested. Used by the derivative step and the engine.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calibration/toolbox.h"
#include "run/run.h"

int toolbox_model_run::evaluate(toolbox_control& control, int selector, int slot,
                                int& stop) const {
  stop = 0;
  if (write_values_in(control, selector) != 0) return 1;
  status.fatal = 0;
  if (run_project_fn) {
    run_project_fn(mode_word, control.model_project);
  } else {
    run_project(mode_word, control.model_project, static_cast<calib_results*>(nullptr));
  }
  if (status.fatal != 0) {
    // The outputs on disk belong to an earlier run: reading them would pass
    // them off as this one's.
    const int number = (model_calls != nullptr ? *model_calls : 0) + 1;
    std::printf("Model run %d failed; the estimation stops.\n", number);
    if (record != nullptr) std::fprintf(record, "Model run %d failed; the estimation stops.\n", number);
    return 1;
  }
  // The job's own script: exactly the control file's command, its exit
  // status left to the instruction reads (a script may end non-zero).
  if (!control.post_command.empty()) {
    if (run_command_fn) {
      run_command_fn(control.post_command);
    } else {
      const int ignored = std::system(control.post_command.c_str());
      (void)ignored;
    }
  }
  if (streams != nullptr) {
    for (int f = 1; f <= control.ninsfle; ++f) {
      if (read_instruction_file(f, control, slot, *streams) != 0) return 1;
    }
  }
  stop = check_stop_file();
  return 0;
}
