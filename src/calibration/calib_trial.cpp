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
  // An observed entry beyond the events and locations of the run has no
  // simulated value: it is scored as one of an event that never ended, and
  // nothing past the run's results is read.
  const double* peaks = results.sim_peaks;
  const double* volumes = results.sim_volumes;
  std::vector<double> padded_peaks, padded_volumes;
  const long long given =
      static_cast<long long>(results.event_count) * static_cast<long long>(results.values_per_event);
  if (peaks != nullptr && volumes != nullptr && obj.entry_count > given) {
    std::printf("Error: the observation file holds %d entries, but the run gives %lld (%d events of "
                "%d values each); the entries beyond them are scored as missing.\n",
                obj.entry_count, given, results.event_count, results.values_per_event);
    const std::size_t size = static_cast<std::size_t>(obj.entry_count) + 1;
    padded_peaks.assign(size, calib_unfilled_value);
    padded_volumes.assign(size, calib_unfilled_value);
    for (long long i = 1; i <= given; ++i) {
      padded_peaks[static_cast<std::size_t>(i)] = peaks[i];
      padded_volumes[static_cast<std::size_t>(i)] = volumes[i];
    }
    peaks = padded_peaks.data();
    volumes = padded_volumes.data();
  }
  const double cost = evaluate_objectives(obj, peaks, volumes, process, n, x);
  calib_results_free_buffers(results);
  return cost;
}
