// Composite sensitivities: how strongly each adjustable parameter acts on the
// weighted observations (and prior information), the marking of parameters
// without effect, and the sensitivity file (".sen") of the estimation.
#include <cmath>
#include <cstdio>
#include <vector>

#include "calibration/toolbox.h"

namespace {

// Turns the int indices, which start at 1, into vector subscripts; element 0 is left unused.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Both spellings of the mode are accepted, so the prior rows are treated alike whichever one the
// control file uses.
bool regularisation(const toolbox_control& control) {
  return control.pestmode == "regularisation" || control.pestmode == "regularization";
}

// s_k over the weighted rows; group empty takes every row. Prior rows follow
// the mode: the sensitivity matrix in estimation, weight_factor times the
// prior factors in regularisation, none otherwise. A set with no row gives 0.
double composite(const toolbox_control& control, double** jacobian, double** prior_matrix, int k,
                 const std::string* group) {
  // Computes the root of the sum of squared weighted entries of column k, divided by the number of
  // rows. Weight 2 with slope 3 and weight 1 with slope 8 give 6 and 8, so the sum is 100 and the
  // result 10 / 2 = 5.
  double sum = 0.0;
  int count = 0;
  for (int i = 1; i <= control.nobs; ++i) {
    const obs_data& o = control.observations[at(i)];
    // Written as a negated comparison so that a NaN weight is dropped along with zero and negative
    // ones.
    if (!(o.weight > 0.0) || (group != nullptr && o.group != *group)) continue;
    const double e = o.weight * jacobian[i][k];
    sum += e * e;
    ++count;
  }
  const bool estimation = control.pestmode == "estimation";
  if (estimation || regularisation(control)) {
    for (int l = 1; l <= control.nprior; ++l) {
      const prior_info& p = control.priors[at(l)];
      if (!(p.weight > 0.0) || (group != nullptr && p.group != *group)) continue;
      // In estimation the prior rows lie below the observations, so the sensitivity matrix must
      // have nobs + nprior rows. In regularisation the factors come from prior_matrix instead;
      // when that is null the row adds 0 to the sum but is still counted.
      const double x = estimation ? jacobian[control.nobs + l][k]
                                  : (prior_matrix != nullptr
                                         ? control.weight_factor * prior_matrix[l][k]
                                         : 0.0);
      const double e = p.weight * x;
      sum += e * e;
      ++count;
    }
  }
  // The count divides outside the root. The test avoids 0 / 0 when no row was taken.
  return count > 0 ? std::sqrt(sum) / count : 0.0;
}

// Prints the sensitivities stored in the parameters, without computing them. The caller must have
// filled them for the set of rows its heading announces.
void parameter_lines(FILE* sen, const toolbox_control& control, const std::vector<int>& list) {
  std::fprintf(sen, " Parameter name    Group          Current value    Sensitivity       \n");
  for (int k = 1; k <= control.n_adjustable; ++k) {
    const param_data& p = control.params[at(list[at(k)])];
    const double v = p.partrans == "log" ? std::pow(10.0, p.value) : p.value;
    std::fprintf(sen, "%s\t%s\t%lf\t%lf\n", p.name.c_str(), p.group.c_str(), v, p.sensitivity);
  }
}

// Counts prior rows in every mode, whereas composite uses them only in estimation and
// regularisation.
int weighted_rows(const toolbox_control& control, const std::string* group) {
  int count = 0;
  for (int i = 1; i <= control.nobs; ++i) {
    const obs_data& o = control.observations[at(i)];
    if (o.weight > 0.0 && (group == nullptr || o.group == *group)) ++count;
  }
  for (int l = 1; l <= control.nprior; ++l) {
    const prior_info& p = control.priors[at(l)];
    if (p.weight > 0.0 && (group == nullptr || p.group == *group)) ++count;
  }
  return count;
}

// k numbers the matrix columns and list maps it to the position in the control file. The results
// overwrite the sensitivity field, the one place the printing and the no-effect check read from.
void all_rows(toolbox_control& control, double** jacobian, double** prior_matrix,
              const std::vector<int>& list) {
  for (int k = 1; k <= control.n_adjustable; ++k) {
    control.params[at(list[at(k)])].sensitivity =
        composite(control, jacobian, prior_matrix, k, nullptr);
  }
}

}  // namespace

// Refreshes the overall sensitivities first, so they are also ready for an iteration report from
// write_sensitivities. The no_effect mark is only set here and n_no_effect only added to, so
// clearing them is up to the caller.
int check_no_effect(toolbox_control& control, double** jacobian, double** prior_matrix,
                    FILE* record) {
  std::vector<int> list;
  list_adjustable(control, list);
  all_rows(control, jacobian, prior_matrix, list);
  for (int k = 1; k <= control.n_adjustable; ++k) {
    param_data& p = control.params[at(list[at(k)])];
    // A parameter for which no weighted row exists has sensitivity 0 and is marked as well.
    if (std::fabs(p.sensitivity) < 1e-8) {
      p.no_effect = 1;
      ++control.n_no_effect;
      std::printf("   Parameter \"%s\" has no effect on observations.\n", p.name.c_str());
      if (record != nullptr) {
        std::fprintf(record, "   Parameter \"%s\" has no effect on observations.\n",
                     p.name.c_str());
      }
    }
  }
  return 0;
}

int write_sensitivities(int iteration, toolbox_control& control, double** jacobian,
                        double** prior_matrix, FILE* sen, int form,
                        const toolbox_file_names& names) {
  if (sen == nullptr) return 0;
  std::vector<int> list;
  list_adjustable(control, list);
  // Form 0 is the report of one iteration and prints the stored sensitivities as they are, so they
  // must have been computed from the current matrix beforehand. Any other form writes the closing
  // report, which computes its own.
  if (form == 0) {
    if (iteration == 1) {
      std::fprintf(sen, "                        PARAMETER SENSITIVITIES: CASE %s\n\n\n",
                   names.case_name.c_str());
    }
    std::fprintf(sen, " OPTIMISATION ITERATION NO.\t%d ----->\n", iteration);
    parameter_lines(sen, control, list);
    std::fprintf(sen, "\n\n");
    return 0;
  }
  std::fprintf(sen, "\n                        COMPLETION OF OPTIMISATION PROCESS\n\n");
  for (int g = 1; g <= control.nobsgp; ++g) {
    const std::string& name = control.obs_groups[at(g)].name;
    std::fprintf(sen, " Composite sensitivities for observation group \"%s\" ----->\n\n",
                 name.c_str());
    const int count = weighted_rows(control, &name);
    // A group without weighted rows skips the computation, and the parameters keep the
    // sensitivities of an earlier set; printing them here would show another group's numbers.
    if (count > 0) {
      std::fprintf(sen, " Number of observations with non-zero weight =\t%d\n", count);
      for (int k = 1; k <= control.n_adjustable; ++k) {
        control.params[at(list[at(k)])].sensitivity =
            composite(control, jacobian, prior_matrix, k, &name);
      }
      parameter_lines(sen, control, list);
    } else {
      std::fprintf(sen, "\n No observations/prior_info with non-zero weight belong to this group.\n\n");
    }
    std::fprintf(sen, "\n\n");
  }
  std::fprintf(sen, " Composite sensitivities for all observations/prior info ----->\n\n");
  std::fprintf(sen, " Number of observations with non-zero weight =\t%d\n",
               weighted_rows(control, nullptr));
  // Has to come after the group loop, which used the same sensitivity field for its partial
  // results. It puts the overall values back, both for this table and for later readers of
  // control.
  all_rows(control, jacobian, prior_matrix, list);
  parameter_lines(sen, control, list);
  return 0;
}
