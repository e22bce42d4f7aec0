// The -ms, -tr and -mlsl modes: the control, template and instruction files
// of a PEST-style case read and checked as for -slm, the search's options
// file read, and the global search run with the project simulated in this
// process as the model.
#include <cstdio>
#include <memory>
#include <string>

#include "calibration/calibration.h"
#include "calibration/toolbox.h"

namespace {

// Runs one of three global searches on a calibration case; the public entry points differ just in
// the search_kind they pass to run_search. That function picks the texts and file names for the
// kind, opens the search's own record, opens the case, reads the options and hands the search a
// callback that runs the model. The callback and the io structure borrow the case's files and
// local counters, so they are set up once the case is open and must not outlive run_search.
struct file_closer {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using owned_file = std::unique_ptr<FILE, file_closer>;

// Opening with "w" empties a record left by an earlier search. On failure the returned owner is
// null, so the caller has to test it.
owned_file open_search_record(const std::string& name) {
  owned_file f(std::fopen(name.c_str(), "w"));
  if (!f) fail_input(4000, "Cannot open %s for writing.\n", name.c_str());
  return f;
}

enum class search_kind { multistart, repulsion, mlsl };

// The pointers refer to string literals, which live as long as the program, so the struct can be
// returned by value without owning anything.
struct mode_texts {
  const char* intro;
  const char* options_file;
  const char* record_file;
  const char* self;
};

mode_texts texts_of(search_kind kind) {
  switch (kind) {
    case search_kind::multistart:
      return {"\nUsing the multistart stochastic global optimization method,\nas implemented "
              "directly in TORVA, to calibrate the current TORVA model.\nMultistart uses the "
              "(Secant) Levenberg-Marquardt local search method,\nas implemented directly in "
              "TORVA, for local search.\n\n",
              "ms.in", "slm_pru_ms1.rec", "slm_pru_ms1"};
    case search_kind::repulsion:
      return {"\nUsing the trajectory repulsion stochastic global optimization method,\nas "
              "implemented directly in TORVA, to calibrate the current TORVA model.\nTrajectory "
              "repulsion uses the (Secant) Levenberg-Marquardt local search method,\nas "
              "implemented directly in TORVA, for local search.\n\n",
              "tr.in", "slm_pru_ms2.rec", "slm_pru_ms2"};
    // Leaves the switch for the return after it, so the function ends in a return whatever value
    // kind holds.
    case search_kind::mlsl: break;
  }
  return {"\nUsing the Multi Level Single Linkage (MLSL) stochastic global optimization "
          "method,\nas implemented directly in TORVA, to calibrate the current TORVA model.\nMLSL "
          "uses the (Secant) Levenberg-Marquardt local search method,\nas implemented directly "
          "in TORVA, for local search.\n\n",
          "mlsl.in", "slm_pru_mlsl.rec", "slm_pru_mlsl"};
}

int run_search(char** arguments, int argument_count, search_kind kind) {
  // The control file name is arguments[2], after the mode word in arguments[1]. With a count of 2
  // the function ends here, before any file is touched.
  if (argument_count < 3 || arguments == nullptr || arguments[2] == nullptr) {
    echo_message("\nNo command line arguments.\nAt the command prompt, please also enter the "
                 "name\nof the input control file following the mode word.\n");
    return 1;
  }
  const mode_texts t = texts_of(kind);
  echo_message(t.intro);
  // Comes before the case is read, so a refused control file still leaves this record emptied.
  owned_file search_record = open_search_record(t.record_file);
  if (!search_record) return 1;
  toolbox_case tc;
  // The refusal text names the mode through t.self; the std::string at its front is needed because
  // plain character pointers cannot be joined with +.
  if (open_toolbox_case(tc, arguments, argument_count,
                        std::string("\nCurrently, the ") + t.self +
                            " does not support prediction capabilities.\nPlease change the "
                            "PESTMODE parameter in the input control\nfile to 'estimation' and "
                            "recommence execution of " + t.self + ".\n\n") != 0)
    return 1;
  toolbox_control& control = tc.control;
  ms_options ms;
  tr_options tr;
  mlsl_options mlsl;
  // One reader runs for the chosen kind and the other two option structs keep their defaults, so a
  // single result is enough to test.
  int read = 0;
  if (kind == search_kind::multistart) read = read_ms_options(t.options_file, ms);
  if (kind == search_kind::repulsion) {
    std::printf("This program will either generate or read seeds associated with\n");
    std::printf("random sampling - the ability to read thus precludes having\n");
    std::printf("to recompute previously computed pre-inversion runs.\n\n");
    read = read_tr_options(t.options_file, tr);
  }
  if (kind == search_kind::mlsl) read = read_mlsl_options(t.options_file, mlsl);
  if (read != 0) return 1;
  // The model reads this counter through a pointer and the callback raises it through a reference,
  // so one count spans all the runs of the search.
  int runs = 0;
  toolbox_model_run model;
  model.mode_word = arguments[1] != nullptr ? arguments[1] : "-ms";
  model.streams = &tc.instructions;
  model.record = tc.record;
  model.model_calls = &runs;
  global_search_io io;
  io.engine.record = tc.record;
  io.engine.sensitivity = tc.sensitivity;
  io.engine.parameters = tc.parameters;
  io.engine.names = &tc.names;
  // "/r" only appends to the case's record files: every engine call of the
  // search starts afresh from its own point (a restart file belongs to one
  // estimation, not to the many of a search).
  io.engine.restart = false;
  // The count rises after evaluate returns: the model sees 0 during the first run and 1 during the
  // second. A failed run is counted too, and its code goes back unchanged.
  io.engine.model = [&model, &runs](toolbox_control& c, int selector, int slot, int& stop) {
    const int r = model.evaluate(c, selector, slot, stop);
    ++runs;
    return r;
  };
  // Lends the stream only; search_record keeps ownership and closes it when the function returns.
  io.search_record = search_record.get();
  global_search_outcome outcome;
  int result = 0;
  if (kind == search_kind::multistart) result = ms_search(control, ms, io, outcome);
  if (kind == search_kind::repulsion) result = tr_search(control, tr, io, outcome);
  if (kind == search_kind::mlsl) result = mlsl_search(control, mlsl, io, outcome);
  // A null argument flushes all open output streams, console and record files alike.
  std::fflush(nullptr);
  return result != 0 ? 1 : 0;
}

}  // namespace

int run_ms(char** arguments, int argument_count) {
  return run_search(arguments, argument_count, search_kind::multistart);
}

int run_tr(char** arguments, int argument_count) {
  return run_search(arguments, argument_count, search_kind::repulsion);
}

int run_mlsl(char** arguments, int argument_count) {
  return run_search(arguments, argument_count, search_kind::mlsl);
}
