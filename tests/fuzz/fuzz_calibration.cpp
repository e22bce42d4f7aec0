// Fuzz target of the calibration inputs: the first byte picks the observed
// event file (peaks, volumes and weights) or the Monte Carlo input file, whose
// observation file is the second part of the input (after a line "~~~~").
// Observations read are scored against simulated values of the same count.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const unsigned selector = fuzz_support::take_selector(input);
  const std::vector<std::string> part = fuzz_support::split_parts(input, 2);
  fuzz_support::reset_process_state();
  if (selector % 2 == 0) {
    const std::string obs = fuzz_support::write_file("obs.txt", part[0]);
    calib_objective obj;
    if (read_observations(obs, obj) == 1) {
      std::vector<double> sim(static_cast<std::size_t>(obj.entry_count) + 1, 1.0);
      for (std::size_t i = 1; i < sim.size(); ++i) sim[i] = obj.obs_peaks[i] * 1.1;
      const double x[] = {0.0};
      evaluate_objectives(obj, sim.data(), sim.data(), 0, 0, x);
      obj.run_list.clear();
      // The logs are appended by every scoring: keep the folder small.
      std::remove(fuzz_support::path_of("0_cost.out").c_str());
      std::remove(fuzz_support::path_of("0_obs.log").c_str());
    }
    calib_objective_free(obj);
  } else {
    fuzz_support::write_file("mc.in", part[0]);
    fuzz_support::write_file("obs.txt", part[1]);
    montecarlo mc(fuzz_support::path_of("mc.in"), 1, 1u);
    if (mc.input_read)
      for (int k = 0; k < 3; ++k) mc.draw_sample();
  }
  fuzz_support::reset_process_state();
  return 0;
}
