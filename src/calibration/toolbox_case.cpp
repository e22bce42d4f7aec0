// The set-up the estimation modes share: the control file read, its template
// and instruction files opened and checked, a stale stop file removed, the
// parameters counted and checked against their bounds, and the case's record,
// sensitivity, matrix and parameter-value files opened.
#include <cstdio>
#include <cstring>
#include <string>

#include "calibration/toolbox.h"

// open_toolbox_case can return early, before all four streams are opened, and std::fclose may not
// be given a null pointer, so each is tested first. The body runs before the members are
// destroyed, so control is still there for the two close calls.
toolbox_case::~toolbox_case() {
  close_template_files(templates, control);
  close_instruction_files(instructions, control);
  for (FILE* f : {record, sensitivity, mtt, parameters})
    if (f != nullptr) std::fclose(f);
}

namespace {

// Reports a failed open and returns null, so callers must test the result.
FILE* open_case_file(const std::string& name, const char* mode) {
  FILE* f = std::fopen(name.c_str(), mode);
  if (f == nullptr) fail_input(4000, "Cannot open %s for writing.\n", name.c_str());
  return f;
}

}  // namespace

int open_toolbox_case(toolbox_case& tc, char** arguments, int argument_count,
                      const std::string& prediction_refusal) {
  toolbox_control& control = tc.control;
  if (read_toolbox_control(control, arguments, argument_count) != 0) return 1;
  if (open_template_files(tc.templates, control) != 0) return 1;
  if (read_template_files(control, tc.templates) != 0) return 1;
  if (open_instruction_files(tc.instructions, control) != 0) return 1;
  std::remove("pest.stp");
  if (control.pestmode == "prediction") {
    echo_message(prediction_refusal);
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
  // Both bounds count as inside. A log parameter is compared in log10 form on both sides, so the
  // outcome is the same as for plain values. The loop runs to the end so that all offenders are
  // named before the refusal.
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
  // Must follow count_param_kinds, whose n_tied decides whether any ratio is worked out.
  compute_tie_ratios(control);
  if (FilesNamesForWrite(tc.names, arguments) != 0) return 1;
  tc.restart = argument_count > 3 && arguments[3] != nullptr &&
               std::strcmp(arguments[3], "/r") == 0;
  // A restart appends to the record and sensitivity files; the other two are written afresh either
  // way.
  const char* record_mode = tc.restart ? "a" : "w";
  tc.record = open_case_file(tc.names.rec_name, record_mode);
  if (tc.record == nullptr) return 1;
  tc.sensitivity = open_case_file(tc.names.sen_name, record_mode);
  if (tc.sensitivity == nullptr) return 1;
  tc.mtt = open_case_file(tc.names.mtt_name, "w");
  if (tc.mtt == nullptr) return 1;
  tc.parameters = open_case_file(tc.names.par_name, "w");
  if (tc.parameters == nullptr) return 1;
  return 0;
}
