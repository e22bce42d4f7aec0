// The values the toolbox hands to the model for a run: values.in, read by the
// model's replacement cards against torva.in, and the header test of the PEST
// template files the control file names. Called by the toolbox modes before
// their first run and by the engine before every run.
#include <cmath>
#include <cstdio>

#include "calibration/toolbox.h"

// Opens, checks and closes the template files, and writes the parameter values for a run to
// values.in. The template functions share the streams' slots, where slot k belongs to template k,
// so opening must come before the header test. Writing values.in needs only the control record.
int open_template_files(template_streams& streams, const toolbox_control& control) {
  if (control.ntplfle > toolbox_file_slots) {
    fail_input(4000,
               "\nCurrently, slm_pru does not support more than 25 template files.\n"
               "Please modify and recompile the code to accomodate the unusually large number of "
               "template files.\n\n");
    return 1;
  }
  for (int k = 1; k <= control.ntplfle; ++k) {
    const std::string& name = control.templates[static_cast<std::size_t>(k)].tempfle;
    if (!file_open_here("rb", streams.slot[k], name)) {
      fail_input(4000, "\nThe template file %s cannot be opened: it %s.\n\n", name.c_str(),
                 open_error_text(streams.slot[k].open_error));
      // Undoes the slots already opened: if template 3 fails, 1 and 2 are closed again.
      for (int j = 1; j < k; ++j) file_close(streams.slot[j]);
      return 1;
    }
  }
  return 0;
}

int read_template_files(const toolbox_control& control, template_streams& streams) {
  for (int k = 1; k <= control.ntplfle; ++k) {
    file_handle& h = streams.slot[k];
    std::string first;
    if (h.stream != nullptr) {
      // Starts from the top of the file, so the test gives the same result if it is repeated.
      std::rewind(h.stream);
      int ch = 0;
      // The length is tested before a character is read, which caps the line at 14999 characters.
      // ch is an int so that EOF stays distinct from every byte.
      while (first.size() < 14999 && (ch = std::fgetc(h.stream)) != EOF && ch != '\n')
        first += static_cast<char>(ch);
    }
    // The size test comes first and guards the indexing: an empty line or "pt" fails without
    // first[2] being read.
    const bool valid = first.size() >= 3 && (first[0] == 'p' || first[0] == 'j') &&
                       first[1] == 't' && first[2] == 'f';
    if (!valid) {
      fail_input(4000, "\n%s is not a valid PEST template file.\n\n",
                 control.templates[static_cast<std::size_t>(k)].tempfle.c_str());
      return 1;
    }
  }
  return 0;
}

int close_template_files(template_streams& streams, const toolbox_control& control) {
  // The second bound keeps the loop inside the slot array even if ntplfle is above 25.
  for (int k = 1; k <= control.ntplfle && k <= toolbox_file_slots; ++k)
    if (streams.slot[k].is_open()) file_close(streams.slot[k]);
  return 0;
}

int write_values_in(const toolbox_control& control, int selector) {
  file_handle h;
  if (!file_open_here("w", h, "values.in")) {
    fail_input(4000, "Cannot create values.in \n");
    return 1;
  }
  // Another selector leaves values.in empty, and the function still returns 0.
  if (selector >= 0 && selector <= 2) {
    for (int k = 1; k <= control.npar; ++k) {
      const param_data& p = control.params[static_cast<std::size_t>(k)];
      double v = selector == 0 ? p.value : selector == 1 ? p.perturbed_first : p.perturbed_second;
      // Log parameters are stored as log10, so a stored 2.0 is written as 1.0000000E+02.
      if (p.partrans == "log") v = std::pow(10.0, v);
      std::fprintf(h.stream, "%.7E ", v);
    }
  }
  file_close(h);
  return 0;
}
