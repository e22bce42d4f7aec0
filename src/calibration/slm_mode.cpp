// The -slm mode: one Levenberg-Marquardt (or secant LM) estimation of the
// adjustable parameters of a PEST-style control file from their initial
// values, each model run being the project simulated in this process and the
// control file's post-run command.
#include <cstdio>
#include <string>

#include "calibration/calibration.h"
#include "calibration/toolbox.h"

// Runs a single estimation: it opens the case, writes the record header and, when pestmode is
// "estimation", calls the engine once with a callback that runs the model. The engine works
// directly on the case's control record and borrows its files, so tc has to stay alive until the
// engine returns.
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
  toolbox_case tc;
  if (open_toolbox_case(tc, arguments, argument_count,
                        "\nCurrently, slm_pru does not support prediction capabilities similar "
                        "to that within the PEST.\nPlease change the MODE parameter in the "
                        "control\nfile to 'estimation' or 'regularization' and recommence "
                        "execution of slm_pru.\n\n") != 0)
    return 1;
  toolbox_control& control = tc.control;
  write_record_header(control, tc.record, arguments[2]);
  int result = 0;
  if (control.pestmode == "estimation") {
    int runs = 0;
    toolbox_model_run model;
    model.mode_word = arguments[1] != nullptr ? arguments[1] : "-slm";
    model.streams = &tc.instructions;
    model.record = tc.record;
    model.model_calls = &runs;
    lm_engine_io io;
    io.record = tc.record;
    io.sensitivity = tc.sensitivity;
    io.parameters = tc.parameters;
    io.names = &tc.names;
    // Passed on as the case has it, so "/r" lets this estimation resume from its restart file.
    io.restart = tc.restart;
    // Captures model and runs by reference, so io must not be used beyond this block.
    io.model = [&model, &runs](toolbox_control& c, int selector, int slot, int& stop) {
      const int r = model.evaluate(c, selector, slot, stop);
      ++runs;
      return r;
    };
    lm_engine_outcome outcome;
    // A stop asked for through pest.stp also gives 0 here, since the engine reports it in
    // outcome.stop_code and not as a failure.
    result = lm_engine(control, io, outcome) != 0 ? 1 : 0;
  }
  std::fflush(nullptr);
  return result;
}
