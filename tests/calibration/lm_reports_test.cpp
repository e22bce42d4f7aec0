// The estimation's record file texts for two parameters, one fixed: the
// record head for LM and for SLM with full updating, the initial conditions,
// an iteration block, and the final report's number forms (small covariances,
// rows after a fixed last parameter, limits of a log parameter); the 95 % t
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "calibration/toolbox.h"

namespace {

// Returns the whole text of a stream the writers have filled, and closes it. The caller must open
// a new temporary file before it writes again, as the tests do by assigning f anew.
std::string text_of(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
  std::fclose(f);
  return s;
}

// k (log, adjustable, stored 1) and f (fixed, last); one group og.
toolbox_control two_parameters() {
  toolbox_control c;
  c.pestmode = "estimation";
  c.npar = 2;
  c.nobs = 1;
  c.npargp = 1;
  c.nobsgp = 1;
  c.noptmax = 5;
  c.params.resize(3);
  c.params[1].name = "k";
  c.params[1].partrans = "log";
  // A log parameter holds its value and bounds as base 10 logarithms: 1.0 is reported as
  // 10.000000, and the bounds -2 and 2 stand for 0.01 and 100.
  c.params[1].value = 1.0;
  c.params[1].lower = -2.0;
  c.params[1].upper = 2.0;
  c.params[2].name = "f";
  c.params[2].partrans = "fixed";
  c.params[2].value = 2.5;
  c.obs_groups.resize(2);
  c.obs_groups[1].name = "og";
  c.obs_groups[1].phi_contribution = 0.25;
  c.observations.resize(2);
  c.observations[1].name = "q";
  c.observations[1].obsval = 1.5;
  c.observations[1].simulated = 1.0;
  c.observations[1].weight = 1.0;
  c.observations[1].group = "og";
  // Derives the adjustable, fixed and tied counts from partrans, so it must come after the
  // parameters are filled in and run again whenever a partrans changes.
  count_param_kinds(c);
  return c;
}

// The numbers follow from two_parameters: two parameters, of which k is adjustable and f fixed,
// none tied, and one observation in one group.
const char* const counts =
    "\n\n\nCONTROL DATA INPUT"
    "\n\nThe number of parameters specified in the input control file is:\t\t\t\t2"
    "\nThe number of adjustable model parameters specified in the input control file is:\t\t1"
    "\nThe number of fixed model parameters specified in the input control file is:\t\t\t1"
    "\nThe number of tied model parameters specified in the input control file is:\t\t\t0"
    "\nThe number of observations specified in the input control file is:\t\t\t\t1"
    "\nThe number of pieces of prior information specified in the input control file is:\t\t0"
    "\nThe number of parameter groups specified in the input control file is:\t\t\t\t1"
    "\nThe number of observation groups specified in the input control file is:\t\t\t1"
    "\n\n\n";

TEST(lm_reports, record_head_for_lm_and_for_slm_with_full_updating) {
  const std::string head =
      "\n                            RECORD FILE \n\n\nINPUT INFORMATION \n\n\nINPUT CONTROL FILE "
      "\n\nInput control file case name: case.pst\n\n\nALGORITHM \n\n";
  toolbox_control c = two_parameters();
  FILE* f = std::tmpfile();
  write_record_header(c, f, "case.pst");
  // For LM the counts follow the method sentence directly; the SLM settings below put their own
  // paragraphs between the two.
  EXPECT_EQ(text_of(f), head + "The LM method is employed for this case." + counts);
  c.slm_switch = 1;
  c.cyclic_columns = 1;
  // With full updating on, the head also prints the ratio, as 0.500000; the cyclic column count
  // has its own sentence.
  c.full_update_switch = 1;
  c.full_update_ratio = 0.5;
  f = std::tmpfile();
  write_record_header(c, f, "case.pst");
  EXPECT_EQ(text_of(f),
            head +
                "The SLM method is employed for this case.\n\nThe number of columns used for "
                "cyclic updating with the SLM method for this case is: 1.\n\nFull updating of "
                "the model sensitivity matrix was activated with the SLM method for this case."
                "\n\nThe threshold value (i.e., the ratio of the current to the previous "
                "objective function value) specified to activate a full update with the SLM "
                "method for this case is 0.500000." +
                counts);
}

TEST(lm_reports, initial_conditions_and_iteration_block) {
  toolbox_control c = two_parameters();
  FILE* f = std::tmpfile();
  FILE* par = std::tmpfile();
  // The second stream receives the bare parameter values, one per line, with k turned back from
  // its logarithm and the fixed f included.
  write_optimisation_start(c, f, par, 0.25, 0.0, 0.25);
  EXPECT_EQ(text_of(f),
            "                            OPTIMIZATION RECORD\n\nINITIAL CONDITIONS:\n"
            "   Sum of squared weighted residuals = 2.500000E-01\n"
            "   Contribution to phi from observation group 'og' = 2.500000E-01\n\n"
            "      Current parameter values\n"
            "      k               10.000000\n"
            "      f               2.500000\n");
  EXPECT_EQ(text_of(par), "10.000000\n2.500000\n");
  f = std::tmpfile();
  write_iteration_header(c, f, 2, 7, 0.25, 0.0, 0.25);
  EXPECT_EQ(text_of(f),
            "\nOPTIMIZATION ITERATION NO.\t\t\t\t: 2\nModel Calls so far\t\t\t\t\t: 7\n"
            "Starting objective function value for this iteration\t: 2.500000E-01\n"
            "Contribution to phi from observation group 'og'\t= 2.500000E-01\n\n");
}

TEST(lm_reports, final_report_number_forms_and_log_limits) {
  toolbox_control c = two_parameters();
  matrix_block cov(1, 1), cor(1, 1), vec(1, 1), p(1, 1);
  cov[1][1] = 0.01;
  cor[1][1] = 1.0;
  vec[1][1] = 1.0;
  // Element 0 is padding. 0.00005 is small enough to be printed in exponent form, 5.0000E-05,
  // while 0.01 keeps the fixed form 0.010000.
  const double values[3] = {0.0, 0.00005, 0.00005};
  FILE* f = std::tmpfile();
  // Two degrees of freedom: t = 4.303; the limits on the logarithm.
  write_optimisation_results(c, f, cov, cor, vec, values, 0, 2, p, 0.25);
  std::string rec = text_of(f);
  char line[200];
  // The standard error is the root of the covariance, 0.1. The limits are taken on the logarithm
  // and then raised: 10^(1 - 0.4303) is about 3.71 and 10^(1 + 0.4303) about 26.93, so they do not
  // lie evenly around 10.
  std::snprintf(line, sizeof line, "k              %10lf         %10lf        %10lf\n", 10.0,
                std::pow(10.0, 1.0 - 4.303 * 0.1), std::pow(10.0, 1.0 + 4.303 * 0.1));
  EXPECT_NE(rec.find(line), std::string::npos) << rec;
  EXPECT_NE(rec.find("Fixed parameters ----->\n\nParameter        Fixed value\n"
                     "f                2.500000\n\n\n"),
            std::string::npos);
  // The fixed last parameter: header and rows end in a tab and a newline.
  EXPECT_NE(rec.find("Parameter covariance matrix ----->\n\t\tk\t\nk\t0.010000\t\n\n\n"),
            std::string::npos);
  // Observed, simulated and residual, the last as observed minus simulated: 1.5 - 1.0 = 0.5.
  EXPECT_NE(rec.find("q\t\t1.50000000000000000000\t1.00000000000000000000\t"
                     "0.50000000000000000000\t1.000000\tog\n"),
            std::string::npos);
  // The report's last 13 characters: a newline, a tab, the ten characters of the number and a
  // closing tab, with no newline after it.
  EXPECT_EQ(rec.substr(rec.size() - 13), "\n\t5.0000E-05\t");

  // t = 2 (60 degrees of freedom) and covariance 0.01: 10^0.8 and 10^1.2.
  c.params[2].partrans = "none";
  // f is adjustable from here on, so the counts must be renewed, and the matrices passed below
  // must be 2 by 2 to match them.
  count_param_kinds(c);
  matrix_block cov2(2, 2), cor2(2, 2), vec2(2, 2);
  cov2[1][1] = 0.01;
  cov2[2][2] = 0.5;
  // The matrix is symmetric, so the small value appears in both rows. With an adjustable last
  // parameter the header and rows end in a newline without the tab seen above.
  cov2[1][2] = cov2[2][1] = 0.00005;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) cor2[i][j] = vec2[i][j] = i == j ? 1.0 : 0.0;
  f = std::tmpfile();
  write_optimisation_results(c, f, cov2, cor2, vec2, values, 0, 60, p, 0.25);
  rec = text_of(f);
  std::snprintf(line, sizeof line, "k              %10lf         %10lf        %10lf\n", 10.0,
                std::pow(10.0, 0.8), std::pow(10.0, 1.2));
  EXPECT_NE(rec.find(line), std::string::npos) << rec;
  EXPECT_NE(rec.find("\t\tk\tf\nk\t0.010000\t5.0000E-05\nf\t5.0000E-05\t0.500000\n\n\n"),
            std::string::npos)
      << rec;
}

TEST(lm_reports, student_t_values) {
  // 30, 40 and 120 give 2.042, 2.021 and 1.98. Between such points the value is interpolated
  // linearly: 35 lies halfway between 30 and 40, so (2.042 + 2.021) / 2 = 2.0315; 90 lies halfway
  // between 60, with 2.000, and 120, so 1.99.
  const struct {
    int nu;
    double t;
  } cases[] = {{1, 12.706}, {3, 3.182}, {30, 2.042}, {35, 2.0315}, {40, 2.021},
               {50, 2.0105}, {90, 1.99}, {120, 1.98}, {9999999, 1.96}};
  for (const auto& tc : cases) {
    double t = -1.0;
    student_t_95(tc.nu, t);
    EXPECT_NEAR(t, tc.t, 1e-9) << tc.nu;
  }
  // Outside the accepted range the function leaves t untouched. 9999999 above is still accepted
  // and 10000000 is not, so a caller must give t a usable value beforehand.
  for (int nu : {0, -3, 10000000}) {
    double t = -1.0;
    student_t_95(nu, t);
    EXPECT_EQ(t, -1.0) << nu;
  }
}

}  // namespace
