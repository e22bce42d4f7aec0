// One calibration trial: the parameter values put into the keys of the
// replacement list, the whole project run once in this process with a
// results holder, and the simulated event peaks and volumes scored against
// the observed events. Called by the Monte Carlo driver and SCE-UA.
#include <cstdio>
#include <string>
#include <vector>

#include "base/base.h"
#include "calibration/calibration.h"
#include "input/input.h"
#include "run/run.h"

double run_calib_trial(const std::string& list_file, const std::string& project_file,
                       const double* x, calib_objective& obj, int n, const std::string& mode) {
  const int process = process_info.process_number;
  // Every file the run and the scoring write carries the run-number prefix.
  numbered_output = 1;
  run_number = process;

  calib_results results;
  run_handover handover;
  const bool list_read = read_replace_list(list_file, handover.pairs) == 0;
  const bool list_fits = list_read && static_cast<int>(handover.pairs.size()) <= n;
  if (list_read && !list_fits)
    std::printf("Error: the replacement list %s holds %d keys, more than the %d parameter values "
                "of the trial.\n",
                list_file.c_str(), static_cast<int>(handover.pairs.size()), n);
  if (list_fits) {
    for (std::size_t i = 0; i < handover.pairs.size(); ++i) handover.pairs[i].double_value = x[i + 1];
    handover.results = &results;
    handover.numbered_output = true;
    handover.run_number = process;
    run_project(mode, project_file, handover);
  }
  // A trial without a run is scored like a run that failed at set-up.
  numbered_output = 1;
  run_number = process;
  const double cost = evaluate_objectives(obj, results.sim_peaks, results.sim_volumes, process, n, x);
  calib_results_free_buffers(results);
  return cost;
}
