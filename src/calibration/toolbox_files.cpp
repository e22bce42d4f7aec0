// The case files of an estimation: the names of the record, sensitivity,
// parameter-value and restart files from the control-file name; the restart
// file that lets an interrupted estimation resume with "/r"; the stop file
// pest.stp through which a user ends a running estimation. Called by the
// toolbox modes and the Levenberg-Marquardt engine.
#include <cstdio>
#include <cstdlib>

#include "calibration/toolbox.h"
#include "calibration/toolbox_text.h"

// Names the files of an estimation case, saves and restores the state an interrupted run resumes
// from, and polls for a user's stop request. The restart file carries no labels or counts:
// write_restart_file and read_restart_file agree only through the order of items and through sizes
// both take from the control record, so a change to one needs the same change in the other. The
// writer checks the engine's vectors before it touches the disk. The reader fills copies through
// restart_reader and hands them over only once the whole file has been accepted.
int FilesNamesForWrite(toolbox_file_names& names, const std::string& control_name) {
  const std::string stem = toolbox_stem(control_name);
  names.case_name = stem;
  names.rec_name = stem + ".rec";
  names.sen_name = stem + ".sen";
  names.mtt_name = stem + ".mtt";
  names.par_name = stem + ".par";
  names.rst_name = stem + ".rst";
  return 0;
}

int FilesNamesForWrite(toolbox_file_names& names, char** arguments) {
  // The entries are tested in order, so a list that ends with a null right after the program name
  // is refused before arguments[2] is read.
  if (arguments == nullptr || arguments[1] == nullptr || arguments[2] == nullptr) {
    fail_input(4000, "The toolbox needs the name of its control file.\n");
    return 1;
  }
  return FilesNamesForWrite(names, std::string(arguments[2]));
}

void print_no_memory() { std::printf("Not enough memory to allocate buffer\n"); }

namespace {

// Number of rows in both sensitivity matrices, for example 5 for nobs 3 and nprior 2. The fit
// check, the writer and the reader share it because the file itself does not record the count.
int restart_rows(const toolbox_control& c) { return c.nobs + c.nprior; }

// The engine's vectors hold the elements the restart file lists.
bool engine_fits(const toolbox_control& c, const lm_restart_items& e) {
  // Element 0 of every vector is unused, so m rows need a size of at least m + 1 and n columns at
  // least n + 1.
  const std::size_t m = static_cast<std::size_t>(restart_rows(c));
  const std::size_t n = static_cast<std::size_t>(c.n_adjustable);
  if (e.jacobian.size() < m + 1 || e.best_jacobian.size() < m + 1) return false;
  for (std::size_t i = 1; i <= m; ++i)
    if (e.jacobian[i].size() < n + 1 || e.best_jacobian[i].size() < n + 1) return false;
  // The sign is tested before the cast: an iteration of -1 would wrap to the largest size, plus 1
  // gives 0, and the history test would then pass for any vector.
  return e.optimisation_iteration >= 0 &&
         e.phi_history.size() >= static_cast<std::size_t>(e.optimisation_iteration) + 1 &&
         e.best_values.size() >= static_cast<std::size_t>(c.npar) + 1 &&
         e.best_simulated.size() >= static_cast<std::size_t>(c.nobs) + 1 &&
         e.start_values.size() >= n + 1;
}

}  // namespace

int write_restart_file(const toolbox_control& c, const lm_restart_items& e,
                       const std::string& restart_name) {
  // The fit check comes before the old file is removed, so a refusal leaves an earlier restart
  // file in place, and the loops below can index without further tests.
  if (!engine_fits(c, e)) {
    fail_input(
        4000, "The engine items do not fit the control file: the restart file %s is not written.\n",
        restart_name.c_str());
    return 1;
  }
  std::remove(restart_name.c_str());
  file_handle h;
  if (!file_open_here("wb", h, restart_name)) {
    fail_input(4000, "Cannot create the restart file %s \n", restart_name.c_str());
    return 1;
  }
  FILE* f = h.stream;
  const int m = restart_rows(c);
  const int n = c.n_adjustable;
  // Writes one line per row with a tab after each number, the last one included; row() in the
  // reader skips that trailing tab. With n equal to 0 it still writes m empty lines, which the
  // reader takes as m rows of no numbers.
  auto matrix_rows = [&](const std::vector<std::vector<double>>& a) {
    for (int i = 1; i <= m; ++i) {
      for (int j = 1; j <= n; ++j)
        std::fprintf(f, "%.18lf\t", a[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
      std::fprintf(f, "\n");
    }
  };
  std::fprintf(f, "%d\n", c.slm_switch);
  std::fprintf(f, "%d\n", c.full_update_switch);
  std::fprintf(f, "%.18lf\n", c.full_update_ratio);
  std::fprintf(f, "%d\n", c.cyclic_columns);
  std::fprintf(f, "%.18lf\n", c.phi_ratio);
  // The two matrices follow each other without a separator. The reader finds the boundary by
  // counting m lines.
  matrix_rows(e.jacobian);
  matrix_rows(e.best_jacobian);
  // The iteration must precede the phi history, because it tells the reader how many history lines
  // follow. Iteration 0 is followed by none.
  std::fprintf(f, "%d\n", e.optimisation_iteration);
  std::fprintf(f, "%.18lf\n", e.phi);
  std::fprintf(f, "%.18lf\n", e.previous_phi);
  for (int k = 1; k <= e.optimisation_iteration; ++k)
    std::fprintf(f, "%.18lf\n", e.phi_history[static_cast<std::size_t>(k)]);
  for (int k = 1; k <= c.npar; ++k)
    std::fprintf(f, "%.18lf\n", e.best_values[static_cast<std::size_t>(k)]);
  for (int k = 1; k <= c.nobs; ++k)
    std::fprintf(f, "%.18lf\n", e.best_simulated[static_cast<std::size_t>(k)]);
  std::fprintf(f, "%.18lf\n", e.best_phi);
  std::fprintf(f, "%d\n", e.best_iteration);
  std::fprintf(f, "%d\n", e.central_switch);
  // From here the current model state is taken from the control record, while the best values
  // above come from the engine.
  for (int k = 1; k <= c.nobs; ++k)
    std::fprintf(f, "%.18lf\n", c.observations[static_cast<std::size_t>(k)].simulated);
  for (int k = 1; k <= c.nobs; ++k)
    std::fprintf(f, "%.18lf\n", c.observations[static_cast<std::size_t>(k)].simulated_first);
  for (int k = 1; k <= c.npar; ++k)
    std::fprintf(f, "%.18lf\n", c.params[static_cast<std::size_t>(k)].value);
  for (int k = 1; k <= c.nobsgp; ++k)
    std::fprintf(f, "%.18lf\n", c.obs_groups[static_cast<std::size_t>(k)].phi_contribution);
  std::fprintf(f, "%.18lf\n", c.rlambda1);
  std::fprintf(f, "%.18lf\n", e.max_relative_change);
  std::fprintf(f, "%d\n", e.relpar_count);
  std::fprintf(f, "%.18lf\n", e.last_relative_change);
  for (int k = 1; k <= n; ++k)
    std::fprintf(f, "%.18lf\n", e.start_values[static_cast<std::size_t>(k)]);
  std::fprintf(f, "%d\n", e.model_calls);
  std::fprintf(f, "%d\n", e.secant_cursor);
  file_close(h);
  return 0;
}

namespace {

// The restart file line by line, each item checked as it is taken.
class restart_reader {
 public:
  // Splits the text at line feeds. A last line without a line feed is kept, and a line feed at the
  // very end adds no empty line: "1\n2" and "1\n2\n" both give two lines.
  restart_reader(const std::string& text, std::string name) : name_(std::move(name)) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      std::string l = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      // Dropping the carriage return lets a file with Windows line ends read the same as one
      // without.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines_.push_back(l);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }

  // A failure is permanent: once set, later reads consume nothing and report nothing, so a caller
  // can run through a series of reads and test this once at the end.
  bool failed() const { return failed_; }

  // The whole trimmed line has to convert. The return value means nothing once failed() is true,
  // so it has to be tested before the number is used.
  int integer(const char* what) {
    int v = 0;
    const std::string t = one_token(what);
    if (!failed_ && !whole_int(t, v)) refuse(what, "\"" + t + "\" is not a whole number");
    return v;
  }
  double real(const char* what) {
    double v = 0.0;
    const std::string t = one_token(what);
    if (!failed_ && !whole_number(t, v)) refuse(what, "\"" + t + "\" is not a number");
    return v;
  }
  // One matrix row of exactly n numbers, each followed by a tab.
  void row(std::vector<double>& dest, int n, const char* what) {
    // The row gets its full width before any line is taken, so it has n + 1 elements even when the
    // read fails.
    dest.assign(static_cast<std::size_t>(n) + 1, 0.0);
    std::string l;
    if (!take(l, what)) return;
    std::size_t at = 0;
    int count = 0;
    while (!failed_) {
      at = l.find_first_not_of(" \t", at);
      if (at == std::string::npos) break;
      const std::size_t end = l.find_first_of(" \t", at);
      const std::string t = l.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? l.size() : end;
      double v = 0.0;
      if (!whole_number(t, v)) return refuse(what, "\"" + t + "\" is not a number");
      // Numbers past the n-th are counted but not stored. This keeps the write in bounds and lets
      // the message give the true length, such as 5 numbers for 3 parameters.
      if (++count <= n) dest[static_cast<std::size_t>(count)] = v;
    }
    if (!failed_ && count != n)
      refuse(what, "the row holds " + std::to_string(count) + " numbers for " + std::to_string(n) +
                       " adjustable parameters");
  }
  // Accepts blank lines after the last item but refuses anything else, which catches a file
  // written for a larger case whose first items happened to convert.
  void finish() {
    while (!failed_ && next_ < lines_.size()) {
      if (lines_[next_].find_first_not_of(" \t") != std::string::npos) {
        // Stepping past the line first makes next_ its number counted from 1, as refuse() prints
        // it.
        ++next_;
        refuse("the end", "more lines follow the last item");
        return;
      }
      ++next_;
    }
  }

 private:
  // Only the first refusal is reported, since later ones would merely follow from it.
  void refuse(const char* what, const std::string& why) {
    if (failed_) return;
    failed_ = true;
    fail_input(4000, "%s, line %d: the restart file does not fit the control file: %s: %s\n",
               name_.c_str(), static_cast<int>(next_), what, why.c_str());
  }
  bool take(std::string& l, const char* what) {
    if (failed_) return false;
    if (next_ >= lines_.size()) {
      ++next_;
      refuse(what, "the file ends before it");
      return false;
    }
    l = lines_[next_++];
    return true;
  }
  // Trims only the outer blanks. Two numbers on one line stay together as one string for the
  // conversion to judge.
  std::string one_token(const char* what) {
    std::string l;
    if (!take(l, what)) return std::string();
    const std::size_t first = l.find_first_not_of(" \t");
    const std::size_t last = l.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : l.substr(first, last - first + 1);
  }

  std::string name_;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

}  // namespace

int read_restart_file(lm_restart_items& engine, toolbox_control& control,
                      const std::string& restart_name) {
  std::string text;
  if (!toolbox_read_file(restart_name, text)) {
    fail_input(4000,
               "\n\nError opening the restart file.\nPossibly previous run was not halted "
               "prematurely.\n\n");
    return 1;
  }
  // Read into copies: the engine and the control record change only when the
  // whole file fits.
  restart_reader r(text, restart_name);
  toolbox_control c = control;
  lm_restart_items e = engine;
  const int m = restart_rows(c);
  const int n = c.n_adjustable;
  c.slm_switch = r.integer("the SLM switch");
  c.full_update_switch = r.integer("the full-update switch");
  c.full_update_ratio = r.real("the full-update ratio");
  c.cyclic_columns = r.integer("the number of cyclic columns");
  // Held apart because the ratio is normally recomputed from the restored phis at the end.
  const double saved_ratio = r.real("the phi ratio");
  e.jacobian.assign(static_cast<std::size_t>(m) + 1, std::vector<double>());
  e.best_jacobian.assign(static_cast<std::size_t>(m) + 1, std::vector<double>());
  // Row 0 is never in the file, but it gets the same width as the others so the matrix stays
  // rectangular.
  e.jacobian[0].assign(static_cast<std::size_t>(n) + 1, 0.0);
  e.best_jacobian[0].assign(static_cast<std::size_t>(n) + 1, 0.0);
  for (int i = 1; i <= m; ++i)
    r.row(e.jacobian[static_cast<std::size_t>(i)], n, "a sensitivity matrix row");
  for (int i = 1; i <= m; ++i)
    r.row(e.best_jacobian[static_cast<std::size_t>(i)], n, "a row of the best sensitivity matrix");
  e.optimisation_iteration = r.integer("the optimisation iteration");
  // With NOPTMAX 30 an iteration up to 31 is accepted; a NOPTMAX of 0 or less sets no upper limit.
  // The failed() test comes first so that a read error already reported does not bring a second
  // message.
  if (!r.failed() && (e.optimisation_iteration < 0 ||
                      (c.noptmax > 0 && e.optimisation_iteration > c.noptmax + 1))) {
    fail_input(4000,
               "%s: the restart file does not fit the control file: iteration %d with NOPTMAX %d\n",
               restart_name.c_str(), e.optimisation_iteration, c.noptmax);
    return 1;
  }
  e.phi = r.real("phi");
  e.previous_phi = r.real("the previous phi");
  const std::size_t history = static_cast<std::size_t>(r.failed() ? 0 : e.optimisation_iteration);
  // The history grows with the values read, not with the iteration the file
  // claims (a file cut short ends the read at its end).
  if (e.phi_history.empty()) e.phi_history.assign(1, 0.0);
  for (std::size_t k = 1; k <= history && !r.failed(); ++k) {
    const double phi = r.real("the phi history");
    if (e.phi_history.size() < k + 1) e.phi_history.resize(k + 1, 0.0);
    e.phi_history[k] = phi;
  }
  // The loops from here on do not test for failure: after one, each read returns 0.0 at once, and
  // the copies are discarded.
  e.best_values.assign(static_cast<std::size_t>(c.npar) + 1, 0.0);
  for (int k = 1; k <= c.npar; ++k)
    e.best_values[static_cast<std::size_t>(k)] = r.real("the best parameter values");
  e.best_simulated.assign(static_cast<std::size_t>(c.nobs) + 1, 0.0);
  for (int k = 1; k <= c.nobs; ++k)
    e.best_simulated[static_cast<std::size_t>(k)] = r.real("the best simulated values");
  e.best_phi = r.real("the best phi");
  e.best_iteration = r.integer("the best iteration");
  e.central_switch = r.integer("the central-difference switch");
  // These records are filled in place and not resized, so observations, params and obs_groups must
  // already hold elements 1 up to their counts when the function is called.
  for (int k = 1; k <= c.nobs; ++k)
    c.observations[static_cast<std::size_t>(k)].simulated = r.real("the simulated values");
  for (int k = 1; k <= c.nobs; ++k)
    c.observations[static_cast<std::size_t>(k)].simulated_first =
        r.real("the trial simulated values");
  for (int k = 1; k <= c.npar; ++k)
    c.params[static_cast<std::size_t>(k)].value = r.real("the parameter values");
  for (int k = 1; k <= c.nobsgp; ++k)
    c.obs_groups[static_cast<std::size_t>(k)].phi_contribution =
        r.real("the group contributions to phi");
  c.rlambda1 = r.real("the Marquardt lambda");
  e.max_relative_change = r.real("the largest relative change");
  e.relpar_count = r.integer("the relative-change count");
  e.last_relative_change = r.real("the last relative change");
  e.start_values.assign(static_cast<std::size_t>(n) + 1, 0.0);
  for (int k = 1; k <= n; ++k)
    e.start_values[static_cast<std::size_t>(k)] = r.real("the start values");
  e.model_calls = r.integer("the model calls");
  e.secant_cursor = r.integer("the secant cursor");
  r.finish();
  if (r.failed()) return 1;
  // The ratio of the restored phis replaces the saved one; before a previous
  // phi exists the saved ratio stays.
  c.phi_ratio = e.previous_phi != 0.0 ? e.phi / e.previous_phi : saved_ratio;
  // Nothing can be refused after this point; each earlier return leaves both arguments as they
  // were.
  control = std::move(c);
  engine = std::move(e);
  return 0;
}

// Returns 0 to carry on, or the requested code 1, 2 or 3. For those three codes the file stays on
// disk, so a later call sees the request again.
int check_stop_file() {
  std::string text;
  if (!toolbox_read_file("pest.stp", text)) return 0;
  // Stands for no usable number. An empty file, or one that starts with text, keeps it and ends in
  // the default case.
  int code = 999;
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str() + first, &end, 10);
    // An end pointer that has not moved means no digits were found. The range test keeps the
    // narrowing to int exact. Text after the number is ignored, so "2 now" gives 2.
    if (end != text.c_str() + first && v >= -1000000 && v <= 1000000) code = static_cast<int>(v);
  }
  switch (code) {
    case 1:
      return 1;
    case 2:
      echo_message(
          "\n\nThe toolbox does not currently support\nceasing execution with a full parameter "
          "statistics "
          "printout.\n\n");
      return 2;
    case 3:
      echo_message("\n\nThe toolbox does not currently support pausing execution.\n\n");
      return 3;
    default:
      // An unrecognised request is deleted so that it is not read again at the next poll.
      std::remove("pest.stp");
      return 0;
  }
}
