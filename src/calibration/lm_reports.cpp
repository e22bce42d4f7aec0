// The estimation's record file and console reports: the record head, the run
// record after the first model run, the initial conditions, the block that
// opens every optimisation iteration and the final report with estimates,
// confidence limits, residuals, phi and the covariance, correlation and
// eigenvector tables.
#include <cmath>
#include <cstdio>
#include <vector>

#include "calibration/toolbox.h"

namespace {

// Counts and loop indices here are int and start at 1, so element 0 of the control vectors goes
// unread. The cast turns such an index into the unsigned type that vector subscripts take.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Accepts both spellings, compared exactly and with case. A mode such as "Regularisation" would
// not match, and the regularisation lines would then be left out of the reports.
bool regularisation_mode(const std::string& mode) {
  return mode == "regularization" || mode == "regularisation";
}

// A "log" parameter is stored as its base-10 logarithm, so a stored value of 2 is reported as 100.
// Any other transformation returns the stored number unchanged.
double plain_value(const param_data& p) {
  return p.partrans == "log" ? std::pow(10.0, p.value) : p.value;
}

// Adjustable is whatever is neither fixed nor tied, so "log" qualifies. The running counters below
// step on this test and then index matrices, so it must select the same parameters in the same
// order as the code that filled them.
bool adjustable(const param_data& p) { return p.partrans != "fixed" && p.partrans != "tied"; }

// One line per observation group: indent, name, then separator before phi.
void group_lines(const toolbox_control& control, FILE* out, const char* indent,
                 const char* separator) {
  // Groups are numbered from 1 to nobsgp, and the phi contributions are printed as stored. They
  // have to be brought up to date before any report is written.
  for (int g = 1; g <= control.nobsgp; ++g) {
    const obs_group& group = control.obs_groups[at(g)];
    std::fprintf(out, "%sContribution to phi from observation group '%s'%s%E\n", indent,
                 group.name.c_str(), separator, group.phi_contribution);
  }
}

// The caller picks the weight: the reports on the starting state pass wfinit, the iteration block
// passes the current weight_factor. The second newline on the last line closes the group with a
// blank line.
void regularisation_lines(FILE* out, const char* indent, double weight, double measurement,
                          double regularisation) {
  std::fprintf(out, "%sCurrent regularization weight factor                      =  %E\n", indent,
               weight);
  std::fprintf(out, "%sCurrent value of measurement objective function           =  %E\n", indent,
               measurement);
  std::fprintf(out, "%sCurrent value of regularisation objective function        =  %E\n\n",
               indent, regularisation);
}

// Shared by the console and record versions of the iteration header, so both show the same text.
// Only the stream differs.
void iteration_block(const toolbox_control& control, FILE* out, int iteration, int model_calls,
                     double measurement_phi, double regularisation_phi, double phi) {
  const bool regularisation = regularisation_mode(control.pestmode);
  // Modes other than estimation and the two regularisation spellings get no block at all, not even
  // the blank line.
  if (control.pestmode != "estimation" && !regularisation) return;
  std::fprintf(out, "\n");
  std::fprintf(out, "OPTIMIZATION ITERATION NO.\t\t\t\t: %d\n", iteration);
  std::fprintf(out, "Model Calls so far\t\t\t\t\t: %d\n", model_calls);
  // The weight factor is read from control at the time of the call, so it must already hold the
  // value for this iteration. In estimation mode the two partial phi arguments are ignored.
  if (regularisation)
    regularisation_lines(out, "", control.weight_factor, measurement_phi, regularisation_phi);
  std::fprintf(out, "Starting objective function value for this iteration\t: %E\n", phi);
  group_lines(control, out, "", "\t= ");
  std::fprintf(out, "\n");
}

// Covariance entries: six decimals above 0.0001 in size, else four-digit
// mantissa with exponent.
void covariance_value(FILE* out, double v) {
  // Fixed notation keeps six decimals, so 0.0000314 would shrink to 0.000031; the exponent form
  // prints 3.1400E-05. The comparison is strict, so exactly 0.0001 takes the exponent form, as do
  // zero and NaN.
  if (std::fabs(v) > 0.0001) {
    std::fprintf(out, "%lf", v);
  } else {
    std::fprintf(out, "%.4E", v);
  }
}

// One table of adjustable-by-adjustable values, rows and header ended after
// the column of the last parameter of the control file.
void matrix_table(const toolbox_control& control, FILE* out, const char* title, double** values,
                  bool covariance_form) {
  // Line ends are tied to the last parameter of the control file, which may be fixed or tied and
  // so have no column. This flag tells whether that newline will come from the loop or has to be
  // added afterwards. The npar test keeps element 0 from being examined when there are no
  // parameters.
  const bool last_adjustable = control.npar >= 1 && adjustable(control.params[at(control.npar)]);
  std::fprintf(out, "%s", title);
  std::fprintf(out, "\t\t");
  for (int p = 1; p <= control.npar; ++p) {
    const param_data& d = control.params[at(p)];
    if (!adjustable(d)) continue;
    // The format is chosen by position: a newline after the last parameter of the file, a tab
    // after the others. With parameters a, b and a fixed c, b is followed by a tab and the line is
    // closed by the check after the loop.
    std::fprintf(out, p == control.npar ? "%s\n" : "%s\t", d.name.c_str());
  }
  if (!last_adjustable) std::fprintf(out, "\n");
  // row and col count adjustable parameters only, since the matrices have no rows for the others.
  // With a, a fixed b and c, the entry of c against a is values[2][1], although c is parameter 3.
  // Index 0 is not used.
  int row = 0;
  for (int r = 1; r <= control.npar; ++r) {
    const param_data& rp = control.params[at(r)];
    if (!adjustable(rp)) continue;
    ++row;
    std::fprintf(out, "%s\t", rp.name.c_str());
    int col = 0;
    for (int c = 1; c <= control.npar; ++c) {
      if (!adjustable(control.params[at(c)])) continue;
      ++col;
      const double v = values[row][col];
      if (covariance_form) {
        covariance_value(out, v);
      } else {
        std::fprintf(out, "%lf", v);
      }
      // Same rule as in the header: when the last parameter is skipped, c never equals npar here
      // and the row is ended below instead.
      std::fprintf(out, c == control.npar ? "\n" : "\t");
    }
    if (!last_adjustable) std::fprintf(out, "\n");
  }
  std::fprintf(out, "\n\n");
}

}  // namespace

int write_record_header(const toolbox_control& control, FILE* record, const char* control_name) {
  std::fprintf(record, "\n                            RECORD FILE \n\n");
  std::fprintf(record, "\nINPUT INFORMATION \n\n");
  std::fprintf(record, "\nINPUT CONTROL FILE \n\n");
  std::fprintf(record, "Input control file case name: %s\n\n", control_name);
  std::fprintf(record, "\nALGORITHM \n\n");
  // Any slm_switch value other than 0 or 1 writes no sentence about the method, and the record
  // goes straight on to the control data.
  if (control.slm_switch == 0) {
    std::fprintf(record, "The LM method is employed for this case.");
  } else if (control.slm_switch == 1) {
    std::fprintf(record, "The SLM method is employed for this case.");
    std::fprintf(record,
                 "\n\nThe number of columns used for cyclic updating with the SLM method for this "
                 "case is: %d.",
                 control.cyclic_columns);
    // The ratio is reported only when full updating is on, because it is the threshold that
    // triggers such an update and says nothing otherwise.
    if (control.full_update_switch == 1) {
      std::fprintf(record,
                   "\n\nFull updating of the model sensitivity matrix was activated with the SLM "
                   "method for this case.");
      std::fprintf(record,
                   "\n\nThe threshold value (i.e., the ratio of the current to the previous "
                   "objective function value) specified to activate a full update with the SLM "
                   "method for this case is %lf.",
                   control.full_update_ratio);
    }
  }
  // From here on each entry begins with its own newline and leaves its line open, so an entry can
  // be added or dropped without upsetting its neighbours. The newlines at the end close the last
  // one.
  std::fprintf(record, "\n\n\nCONTROL DATA INPUT");
  std::fprintf(record,
               "\n\nThe number of parameters specified in the input control file is:\t\t\t\t%d",
               control.npar);
  std::fprintf(record,
               "\nThe number of adjustable model parameters specified in the input control file "
               "is:\t\t%d",
               control.n_adjustable);
  std::fprintf(record,
               "\nThe number of fixed model parameters specified in the input control file "
               "is:\t\t\t%d",
               control.n_fixed);
  std::fprintf(record,
               "\nThe number of tied model parameters specified in the input control file "
               "is:\t\t\t%d",
               control.n_tied);
  std::fprintf(record,
               "\nThe number of observations specified in the input control file is:\t\t\t\t%d",
               control.nobs);
  std::fprintf(record,
               "\nThe number of pieces of prior information specified in the input control file "
               "is:\t\t%d",
               control.nprior);
  std::fprintf(record,
               "\nThe number of parameter groups specified in the input control file "
               "is:\t\t\t\t%d",
               control.npargp);
  std::fprintf(record,
               "\nThe number of observation groups specified in the input control file "
               "is:\t\t\t%d",
               control.nobsgp);
  std::fprintf(record, "\n\n\n");
  return 0;
}

// Writes to the console only and runs nothing itself: the phi values come in as arguments, so they
// must be known before the call even though the text says the model is running.
int print_run_record(const toolbox_control& control, double measurement_phi,
                     double regularisation_phi, double phi, const std::string& case_name) {
  std::printf("\n");
  std::printf("Run record: case %s\n", case_name.c_str());
  std::printf("\n");
  std::printf("Model command line:\n");
  std::printf("pre TORVA batch file : %s\n", control.pre_command.c_str());
  std::printf("post TORVA batch file : %s\n", control.post_command.c_str());
  std::printf("\n");
  std::printf("Running model ...\n");
  std::printf("\n");
  // Uses wfinit, the same weight that write_optimisation_start reports for the initial conditions,
  // so console and record agree.
  if (regularisation_mode(control.pestmode))
    regularisation_lines(stdout, "  ", control.wfinit, measurement_phi, regularisation_phi);
  std::printf("Sum of squared weighted residuals = %E\n", phi);
  group_lines(control, stdout, "", " = ");
  std::printf("\n");
  return 0;
}

// Writes one plain value per line for every parameter, fixed and tied ones included, in control
// file order. A null par means no parameter file is wanted and counts as success. When values is
// given, it replaces the values held in control.
int write_parameter_values(const toolbox_control& control, FILE* par,
                           const std::vector<double>* values) {
  if (par == nullptr) return 0;
  // Each call starts again at the beginning of the file and writes its set over the previous one,
  // so the file is not a history of the iterations.
  std::rewind(par);
  for (int p = 1; p <= control.npar; ++p) {
    // A copy is taken so that a substituted value does not reach control, while partrans still
    // decides on the conversion. Entries of values are therefore expected in stored units, with
    // logarithms for "log" parameters, and numbered from 1.
    param_data d = control.params[at(p)];
    if (values != nullptr) d.value = (*values)[at(p)];
    std::fprintf(par, "%lf\n", plain_value(d));
  }
  // Pushes the buffered lines out now, so the file can be read while the estimation is still
  // running.
  std::fflush(par);
  return 0;
}

// Also puts the first set of values into the parameter file, so record and parameter file start
// from the same numbers.
int write_optimisation_start(const toolbox_control& control, FILE* record, FILE* par,
                             double measurement_phi, double regularisation_phi, double phi) {
  std::fprintf(record, "                            OPTIMIZATION RECORD\n\n");
  std::fprintf(record, "INITIAL CONDITIONS:\n");
  if (regularisation_mode(control.pestmode))
    regularisation_lines(record, "  ", control.wfinit, measurement_phi, regularisation_phi);
  std::fprintf(record, "   Sum of squared weighted residuals = %E\n", phi);
  group_lines(control, record, "   ", " = ");
  std::fprintf(record, "\n");
  std::fprintf(record, "      Current parameter values\n");
  for (int p = 1; p <= control.npar; ++p) {
    const param_data& d = control.params[at(p)];
    std::fprintf(record, "      %s               %lf\n", d.name.c_str(), plain_value(d));
  }
  // With no separate vector, the values held in control are written, the same ones just listed in
  // the record. A null par is accepted.
  write_parameter_values(control, par, nullptr);
  return 0;
}

// model_calls comes first here but after iteration in write_iteration_header and iteration_block.
// Both are int, so the compiler will not notice if they are swapped.
int print_iteration_header(int model_calls, const toolbox_control& control, int iteration,
                           double measurement_phi, double regularisation_phi, double phi) {
  iteration_block(control, stdout, iteration, model_calls, measurement_phi, regularisation_phi,
                  phi);
  return 0;
}

// Takes iteration before model_calls, the reverse of the console version.
int write_iteration_header(const toolbox_control& control, FILE* record, int iteration,
                           int model_calls, double measurement_phi, double regularisation_phi,
                           double phi) {
  iteration_block(control, record, iteration, model_calls, measurement_phi, regularisation_phi,
                  phi);
  return 0;
}

// Vectors and matrices are numbered from 1 over the adjustable parameters. Covariance,
// correlation, eigenvectors, eigenvalues and degrees_of_freedom are read only if statistics exist,
// so their contents do not matter when singular is non-zero or noptmax is 0. prior_matrix is read
// only when there is prior information.
int write_optimisation_results(const toolbox_control& control, FILE* record, double** covariance,
                               double** correlation, double** eigenvectors,
                               const double* eigenvalues, int singular, int degrees_of_freedom,
                               double** prior_matrix, double phi) {
  std::fprintf(record, "\n\n");
  std::fprintf(record, "                            OPTIMISATION RESULTS\n");
  std::fprintf(record, "\n\n");
  // Decided once and used twice, for the confidence limits near the top and the matrix tables at
  // the end, so the two parts cannot disagree.
  const bool no_statistics = singular != 0 || control.noptmax == 0;
  // Gives the reasons in both places where statistics are missing; the flag only changes the
  // wording's line ends. The codes follow compute_covariance: 2 when there are no more weighted
  // rows than parameters, 1 when the inversion gives no usable variance. The noptmax test stands
  // apart, so both reasons can appear.
  auto why_not = [&](bool matrices) {
    if (singular == 1) {
      std::fprintf(record, matrices ? "Normal matrix nearly singular; cannot be inverted.\n"
                                    : "Normal matrix nearly singular; cannot be inverted.\n\n");
    } else if (singular == 2) {
      std::fprintf(record,
                   matrices
                       ? "Too few observations with non-zero weight for a covariance matrix.\n"
                       : "Too few observations with non-zero weight for a covariance matrix.\n\n");
    }
    if (control.noptmax == 0)
      std::fprintf(record,
                   matrices ? "No optimisation iterations carried out so Jacobian never "
                              "calculated.\n"
                            : "No optimisation iterations carried out so Jacobian never "
                              "calculated..\n\n");
  };
  if (no_statistics) {
    std::fprintf(record,
                 "Covariance matrix and parameter confidence intervals cannot be determined:\n");
    why_not(false);
    std::fprintf(record, "Adjustable Parameters ----->\n");
    std::fprintf(record, "\n");
    std::fprintf(record, "Parameter        Estimated\n");
    std::fprintf(record, "                 value\n");
    for (int p = 1; p <= control.npar; ++p) {
      const param_data& d = control.params[at(p)];
      if (!adjustable(d)) continue;
      std::fprintf(record, "%s              %10lf\n", d.name.c_str(), plain_value(d));
    }
    std::fprintf(record, "\n\n\n");
  } else {
    // student_t_95 leaves t untouched when the degrees of freedom are below 1 or above 9999999.
    // Starting from zero keeps it defined; the limits then fall on the estimate itself.
    double t = 0.0;
    student_t_95(degrees_of_freedom, t);
    std::fprintf(record, "Adjustable Parameters ----->\n");
    std::fprintf(record, "\n");
    std::fprintf(record, "Parameter        Estimated         95 percent confidence limits\n");
    std::fprintf(record, "                 value             lower limit       upper limit\n");
    // k is the position among the adjustable parameters and so the row of the covariance matrix,
    // while p is the position in the control file.
    int k = 0;
    for (int p = 1; p <= control.npar; ++p) {
      const param_data& d = control.params[at(p)];
      if (!adjustable(d)) continue;
      ++k;
      // Half width in stored units. With 10 degrees of freedom t is 2.228, so a variance of 0.04
      // gives 2.228 * 0.2 = 0.4456, and a value of 1 gets limits 0.5544 and 1.4456.
      const double half = t * std::sqrt(covariance[k][k]);
      double estimate = d.value;
      double lower = d.value - half;
      double upper = d.value + half;
      // The limits are formed on the logarithm first and raised afterwards, so they are not
      // symmetric about the estimate. In the example above, the estimate 10 gets limits of about
      // 3.58 and 27.9. Converting before adding the half width would mix two units.
      if (d.partrans == "log") {
        estimate = std::pow(10.0, estimate);
        lower = std::pow(10.0, lower);
        upper = std::pow(10.0, upper);
      }
      std::fprintf(record, "%s              %10lf         %10lf        %10lf\n", d.name.c_str(),
                   estimate, lower, upper);
    }
    std::fprintf(record, "\n");
    std::fprintf(record,
                 "Note: confidence limits provide only an indication of parameter uncertainty.\n");
    std::fprintf(record,
                 "      They rely on a linearity assumption which  may not extend as far in\n");
    std::fprintf(record, "      parameter space as the confidence limits themselves.\n\n\n");
  }
  // The count decides whether the section appears and partrans decides which parameters are
  // listed, so n_tied has to agree with the parameter list. Tied values are printed as stored,
  // which is also what plain_value would return for them.
  if (control.n_tied > 0) {
    std::fprintf(record, "Tied parameters ----->\n\n");
    for (int p = 1; p <= control.npar; ++p) {
      const param_data& d = control.params[at(p)];
      if (d.partrans == "tied") std::fprintf(record, "%s              %10lf\n", d.name.c_str(), d.value);
    }
    std::fprintf(record, "\n\n");
  }
  if (control.n_fixed > 0) {
    std::fprintf(record, "Fixed parameters ----->\n\n");
    std::fprintf(record, "Parameter        Fixed value\n");
    for (int p = 1; p <= control.npar; ++p) {
      const param_data& d = control.params[at(p)];
      if (d.partrans == "fixed")
        std::fprintf(record, "%s              %10lf\n", d.name.c_str(), plain_value(d));
    }
    std::fprintf(record, "\n\n");
  }
  std::fprintf(record, "Observations ----->\n");
  std::fprintf(record, "\n");
  std::fprintf(record,
               "Observation            Measured       Calculated     Residual       Weight     "
               "Group\n");
  std::fprintf(record, "                       value          value\n");
  // The residual is measured minus calculated and is not weighted: 5.0 measured and 4.2 simulated
  // gives 0.8. The simulated values are taken as they stand, so they must belong to the final
  // parameter set before this call.
  for (int i = 1; i <= control.nobs; ++i) {
    const obs_data& o = control.observations[at(i)];
    std::fprintf(record, "%s\t\t%.20lf\t%.20lf\t%.20lf\t%lf\t%s\n", o.name.c_str(), o.obsval,
                 o.simulated, o.obsval - o.simulated, o.weight, o.group.c_str());
  }
  std::fprintf(record, "\n\n");
  if (control.nprior > 0) {
    // Holds the adjustable values numbered from 1, which is why one extra element is needed.
    // n_adjustable must equal the number of parameters that adjustable() accepts, or the filling
    // loop would run past the end.
    std::vector<double> x(at(control.n_adjustable) + 1, 0.0);
    int k = 0;
    for (int p = 1; p <= control.npar; ++p) {
      const param_data& d = control.params[at(p)];
      if (adjustable(d)) x[at(++k)] = d.value;
    }
    std::fprintf(record, "Prior information ----->\n");
    std::fprintf(record, "\n");
    std::fprintf(record,
                 "Prior                  Provided       Calculated     Residual       Weight     "
                 "Group\n");
    std::fprintf(record, "information            value          value\n");
    for (int l = 1; l <= control.nprior; ++l) {
      const prior_info& pi = control.priors[at(l)];
      double calculated = 0.0;
      // The prior equation is evaluated in stored units, so a "log" parameter enters as its
      // logarithm. With a factor of 1, a stored value of 2 and a provided value of 1.5, the
      // calculated value is 2 and the residual -0.5.
      for (int c = 1; c <= control.n_adjustable; ++c) calculated += prior_matrix[l][c] * x[at(c)];
      std::fprintf(record, "%s\t\t%.20lf\t%.20lf\t%.20lf\t%lf\t%s\n", pi.label.c_str(), pi.pival,
                   calculated, pi.pival - calculated, pi.weight, pi.group.c_str());
    }
    std::fprintf(record, "\n\n");
  }
  std::fprintf(record, "\n");
  std::fprintf(record, "Objective function ----->\n");
  std::fprintf(record, "\n");
  std::fprintf(record, "Sum of squared weighted residuals (ie phi)\t\t: %E\n", phi);
  group_lines(control, record, "", "\t= ");
  std::fprintf(record, "\n\n");
  // The record ends here when there are no statistics, and the matrix arguments stay untouched.
  if (no_statistics) {
    std::fprintf(record, "Covariance and other statistical matricies cannot be determined:\n");
    why_not(true);
    return 0;
  }
  // Only the covariance uses the exponent form for small entries, as its size depends on the units
  // of the parameters. Correlations and the components of normalised vectors do not exceed 1 in
  // size, so six decimals are used throughout.
  matrix_table(control, record, "Parameter covariance matrix ----->\n", covariance, true);
  matrix_table(control, record, "Parameter correlation coefficient matrix ----->\n", correlation,
               false);
  matrix_table(control, record, "Normalized eigenvectors of covariance matrix ----->\n",
               eigenvectors, false);
  std::fprintf(record, "Eigenvalues ----->\n");
  std::fprintf(record, "\n");
  std::fprintf(record, "\t");
  for (int k = 1; k <= control.n_adjustable; ++k) {
    // Same threshold and formats as covariance_value, written out here because each number is
    // followed by a tab on one common line.
    if (std::fabs(eigenvalues[k]) > 0.0001) {
      std::fprintf(record, "%lf\t", eigenvalues[k]);
    } else {
      std::fprintf(record, "%.4E\t", eigenvalues[k]);
    }
  }
  return 0;
}
