// The -slm mode: one Levenberg-Marquardt (or secant LM) estimation of the
// adjustable parameters of a PEST-style control file from their initial
// values, each model run being the project simulated in this process and the
// control file's post-run command.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "calibration/calibration.h"
#include "calibration/toolbox.h"

namespace {

struct file_closer {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using owned_file = std::unique_ptr<FILE, file_closer>;

owned_file open_case_file(const std::string& name, const char* mode) {
  owned_file f(std::fopen(name.c_str(), mode));
  if (!f) fail_input(4000, "Cannot open %s for writing.\n", name.c_str());
  return f;
}

}  // namespace

int run_slm(char** arguments, int argument_count) {
  if (argument_count < 3 || arguments == nullptr || arguments[2] == nullptr) {
    echo_message(
        "\nNo command line arguments.\nAt the command prompt, please also enter the name\nof "
        "the input control file following the program name, slm_pru.\n");
    return 1;
  }
  echo_message(
      "\nUsing the (Secant) Levenberg-Marquardt local search method,\nas implemented directly in "
      "TORVA, to calibrate the current TORVA model.\n");
  toolbox_control control;
  if (read_toolbox_control(control, arguments, argument_count) != 0) return 1;
  template_streams templates;
  if (open_template_files(templates, control) != 0) return 1;
  if (read_template_files(control, templates) != 0) return 1;
  instruction_streams instructions;
  if (open_instruction_files(instructions, control) != 0) return 1;
  std::remove("pest.stp");
  if (control.pestmode == "prediction") {
    echo_message(
        "\nCurrently, slm_pru does not support prediction capabilities similar to that within "
        "the PEST.\nPlease change the MODE parameter in the control\nfile to 'estimation' or "
        "'regularization' and recommence execution of slm_pru.\n\n");
    return 1;
  }
  count_param_kinds(control);
  if (control.n_adjustable == 0) {
    echo_message(
        "\n\nThe number of adjustable model parameters is zero. \nModify the input control file "
        "and try again. \n\n\n");
    return 1;
  }
  bool outside = false;
  for (int p = 1; p <= control.npar; ++p) {
    const param_data& d = control.params[static_cast<std::size_t>(p)];
    if (d.value < d.lower || d.value > d.upper) {
      echo_message(
          "\nThe intial value for the following parameter is outside of its specified bounds: " +
          d.name);
      outside = true;
    }
  }
  if (outside) {
    echo_message("\nModify the input control file and try again.");
    return 1;
  }
  compute_tie_ratios(control);
  toolbox_file_names names;
  if (FilesNamesForWrite(names, arguments) != 0) return 1;
  const bool restart = argument_count > 3 && arguments[3] != nullptr &&
                       std::strcmp(arguments[3], "/r") == 0;
  const char* record_mode = restart ? "a" : "w";
  owned_file record = open_case_file(names.rec_name, record_mode);
  if (!record) return 1;
  owned_file sensitivity = open_case_file(names.sen_name, record_mode);
  if (!sensitivity) return 1;
  owned_file mtt = open_case_file(names.mtt_name, "w");
  if (!mtt) return 1;
  owned_file parameters = open_case_file(names.par_name, "w");
  if (!parameters) return 1;
  write_record_header(control, record.get(), arguments[2]);
  int result = 0;
  if (control.pestmode == "estimation") {
    int runs = 0;
    toolbox_model_run model;
    model.mode_word = arguments[1] != nullptr ? arguments[1] : "-slm";
    model.streams = &instructions;
    model.record = record.get();
    model.model_calls = &runs;
    lm_engine_io io;
    io.record = record.get();
    io.sensitivity = sensitivity.get();
    io.parameters = parameters.get();
    io.names = &names;
    io.restart = restart;
    io.model = [&model, &runs](toolbox_control& c, int selector, int slot, int& stop) {
      const int r = model.evaluate(c, selector, slot, stop);
      ++runs;
      return r;
    };
    lm_engine_outcome outcome;
    result = lm_engine(control, io, outcome) != 0 ? 1 : 0;
  }
  std::fflush(nullptr);
  close_template_files(templates, control);
  close_instruction_files(instructions, control);
  return result;
}
