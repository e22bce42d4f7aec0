// Fuzz target of the estimation toolbox's readers. The first byte picks the
// reader: the control file; an instruction file (then, after a line "~~~~",
// the model output it reads); or a restart file against a fixed small case.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calibration/toolbox.h"
#include "fuzz_support.h"

namespace {

// The arrays are sized one above their counts because entries are numbered from 1: nobs = 3 goes
// with four observations, and names are set at 1 to 3 while element 0 stays default.
toolbox_control small_case() {
  toolbox_control c;
  c.npar = 2;
  c.nobs = 3;
  c.nprior = 1;
  c.nobsgp = 1;
  c.n_adjustable = 2;
  c.noptmax = 5;
  c.ninsfle = 1;
  c.params.assign(3, param_data());
  c.observations.assign(4, obs_data());
  c.observations[1].name = "q1";
  c.observations[2].name = "Q2";
  c.observations[3].name = "flow";
  c.obs_groups.assign(2, obs_group());
  c.instructions.assign(2, instruction_file());
  // These are the same relative paths that write_file gives for case.ins and model.out, so the
  // instruction branch finds the two parts of the input here.
  c.instructions[1].insfle = fuzz_support::path_of("case.ins");
  c.instructions[1].outfle = fuzz_support::path_of("model.out");
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // The selector byte is gone from input before the split, so it never reaches a file; a byte of 7
  // picks 7 % 3 = 1, the instruction reader.
  const unsigned reader = fuzz_support::take_selector(input) % 3;
  const std::vector<std::string> part = fuzz_support::split_parts(input, 2);
  fuzz_support::reset_process_state();
  if (reader == 0) {
    toolbox_control c;
    if (read_toolbox_control(c, fuzz_support::write_file("case.pst", part[0])) == 0) {
      count_param_kinds(c);
      compute_tie_ratios(c);
      write_values_in(c, 0);
    }
  } else if (reader == 1) {
    toolbox_control c = small_case();
    // Both files must be on disk before open_instruction_files, since the control record holds
    // just their paths.
    fuzz_support::write_file("case.ins", part[0]);
    fuzz_support::write_file("model.out", part[1]);
    instruction_streams s;
    if (open_instruction_files(s, c) == 0) {
      for (int slot = 0; slot < 3; ++slot) read_instruction_file(1, c, slot, s);
      close_instruction_files(s, c);
    }
  } else {
    toolbox_control c = small_case();
    lm_restart_items e;
    // An accepted restart is written back under another name, which exercises the writer on
    // whatever values the reader let through.
    if (read_restart_file(e, c, fuzz_support::write_file("case.rst", part[0])) == 0)
      write_restart_file(c, e, fuzz_support::path_of("again.rst"));
  }
  fuzz_support::reset_process_state();
  return 0;
}
