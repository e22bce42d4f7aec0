// Case file names, the restart file written and read back item for item, the
// refusal of one that does not fit, and the stop codes of pest.stp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/toolbox.h"
#include "support/program_runner.h"

namespace {

using test_support::count_occurrences;
using test_support::read_file;
using test_support::scoped_cwd;
using test_support::temp_folder;
using test_support::write_file;

// Checks the files that surround a toolbox run: the names derived from the control file, the
// restart file and the stop file pest.stp. Each test works in its own temporary folder with the
// status cleared before and after. For the restart file, a filled restart_case is written, read
// back into another one and compared item by item; edited copies of the same text must then be
// refused without touching the record. The sizes in toolbox_control have to be set before reading,
// because the reader checks the matrix rows against them.
class toolbox_case_files : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
  temp_folder folder_;
  scoped_cwd cwd_{folder_.path()};
};

TEST_F(toolbox_case_files, names_come_from_the_file_part_of_the_control_name) {
  struct example {
    const char* control;
    const char* stem;
  } cases[] = {{"case", "case"},
               {"case.pst", "case"},
               {"case.b.pst", "case"},
               {"./case.pst", "./case"},
               {"../runs.2/case", "../runs.2/case"}};
  // The stem ends at the first dot of the file part, so "case.b.pst" gives "case". Dots in the
  // folder part do not count: "../runs.2/case" stays whole.
  for (const example& e : cases) {
    toolbox_file_names n;
    ASSERT_EQ(FilesNamesForWrite(n, e.control), 0);
    const std::string stem = e.stem;
    EXPECT_EQ(n.case_name, stem) << e.control;
    EXPECT_EQ(n.rec_name, stem + ".rec");
    EXPECT_EQ(n.sen_name, stem + ".sen");
    EXPECT_EQ(n.mtt_name, stem + ".mtt");
    EXPECT_EQ(n.par_name, stem + ".par");
    EXPECT_EQ(n.rst_name, stem + ".rst");
  }
  // Writable arrays, because argv holds char* and string literals may not be bound to that. The
  // overload takes the control name from the third entry, after the program and the mode.
  char program[] = "torva", mode[] = "-slm", control[] = "./case.pst";
  char* argv[] = {program, mode, control, nullptr};
  toolbox_file_names n;
  ASSERT_EQ(FilesNamesForWrite(n, argv), 0);
  EXPECT_EQ(n.rec_name, "./case.rec");
}

// A record of 3 parameters (2 adjustable), 3 observations, 1 prior equation
// and 2 observation groups, and an engine at iteration 3.
struct restart_case {
  toolbox_control c;
  lm_restart_items e;
  // Builds the same values each time, so a second object can serve as the target of a read. The
  // lists have one slot more than their count, as slot 0 is unused.
  restart_case() {
    c.npar = 3;
    c.nobs = 3;
    c.nprior = 1;
    c.nobsgp = 2;
    c.n_adjustable = 2;
    c.noptmax = 10;
    c.slm_switch = 1;
    c.full_update_switch = 1;
    c.full_update_ratio = 0.75;
    c.cyclic_columns = 2;
    c.phi_ratio = 0.123;  // replaced on reading by phi / previous_phi
    c.rlambda1 = 2.5;
    c.params.assign(4, param_data());
    c.observations.assign(4, obs_data());
    c.obs_groups.assign(3, obs_group());
    for (int k = 1; k <= 3; ++k) {
      c.params[k].value = -0.5 * k;
      c.observations[k].simulated = 1.25 * k;
      c.observations[k].simulated_first = 1.5 * k;
    }
    c.obs_groups[1].phi_contribution = 3.75;
    c.obs_groups[2].phi_contribution = 0.625;
    // Five rows are three observations, one prior equation and the unused row 0; three columns are
    // the two adjustable parameters and the unused column 0.
    e.jacobian.assign(5, std::vector<double>(3, 0.0));
    e.best_jacobian.assign(5, std::vector<double>(3, 0.0));
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 2; ++j) {
        // Tenths have no exact binary form, so these entries come back equal only if the file
        // carries enough digits.
        e.jacobian[i][j] = 0.1 * i - 0.7 * j;
        e.best_jacobian[i][j] = 12345.678 * i + j;
      }
    e.optimisation_iteration = 3;
    e.phi = 4.375;
    e.previous_phi = 8.75;
    // Slots 1 to 3 belong to the three iterations done, and slot 2 equals previous_phi. The last
    // slot lies beyond iteration 3 and is not written.
    e.phi_history = {0.0, 20.0, 8.75, 4.375, 0.0};
    e.best_values = {0.0, 0.25, -1.75, 3.5};
    e.best_simulated = {0.0, 1.1, 2.2, 3.3};
    e.best_phi = 4.375;
    e.best_iteration = 3;
    e.central_switch = 1;
    e.max_relative_change = 0.3;
    e.relpar_count = 2;
    e.last_relative_change = 0.15;
    e.start_values = {0.0, -0.5, -1.0};
    e.model_calls = 17;
    e.secant_cursor = 1;
  }
};

TEST_F(toolbox_case_files, restart_file_restores_every_item) {
  const restart_case saved;
  ASSERT_EQ(write_restart_file(saved.c, saved.e, "case.rst"), 0);
  const std::string text = read_file("case.rst");
  // 5 settings, 2 x 4 matrix rows, 3 scalars, 3 history lines, 3 + 3 best,
  // 3 scalars, 3 + 3 simulated, 3 values, 2 groups, 4 scalars, 2 starts, 2.
  EXPECT_EQ(count_occurrences(text, "\n"), 5 + 8 + 3 + 3 + 6 + 3 + 6 + 3 + 2 + 4 + 2 + 2);
  EXPECT_EQ(text.find("\r"), std::string::npos);
  EXPECT_NE(text.find("\n8.750000000000000000\n20.000000000000000000\n8.750000000000000000\n"
                      "4.375000000000000000\n"),
            std::string::npos);  // previous phi, then the three history lines

  // Everything the file should restore is wiped first, so a match below can only come from the
  // file. The sizes npar, nobs, nprior, nobsgp and n_adjustable stay, since the reader depends on
  // them.
  restart_case fresh;
  fresh.c.slm_switch = fresh.c.full_update_switch = fresh.c.cyclic_columns = 0;
  fresh.c.full_update_ratio = fresh.c.rlambda1 = 0.0;
  // A default record has lost the sizes the constructor gave its vectors, so the reader has to set
  // those as well.
  fresh.e = lm_restart_items();
  for (int k = 1; k <= 3; ++k) {
    fresh.c.params[k].value = 0.0;
    fresh.c.observations[k].simulated = fresh.c.observations[k].simulated_first = 0.0;
  }
  fresh.c.obs_groups[1].phi_contribution = fresh.c.obs_groups[2].phi_contribution = 0.0;
  ASSERT_EQ(read_restart_file(fresh.e, fresh.c, "case.rst"), 0);
  const toolbox_control& c = fresh.c;
  const lm_restart_items& e = fresh.e;
  EXPECT_EQ(c.slm_switch, 1);
  EXPECT_EQ(c.full_update_switch, 1);
  EXPECT_EQ(c.full_update_ratio, 0.75);
  EXPECT_EQ(c.cyclic_columns, 2);
  // The ratio is worked out again on reading, 4.375 / 8.75 = 0.5, and replaces the 0.123 set by
  // the constructor.
  EXPECT_EQ(c.phi_ratio, 4.375 / 8.75);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 2; ++j) {
      // Compared exactly and not within a tolerance, so that a restarted run goes on from the same
      // numbers.
      EXPECT_EQ(e.jacobian[i][j], saved.e.jacobian[i][j]);
      EXPECT_EQ(e.best_jacobian[i][j], saved.e.best_jacobian[i][j]);
    }
  EXPECT_EQ(e.optimisation_iteration, 3);
  EXPECT_EQ(e.phi, 4.375);
  EXPECT_EQ(e.previous_phi, 8.75);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(e.phi_history[k], saved.e.phi_history[k]);
    EXPECT_EQ(e.best_values[k], saved.e.best_values[k]);
    EXPECT_EQ(e.best_simulated[k], saved.e.best_simulated[k]);
    EXPECT_EQ(c.observations[k].simulated, saved.c.observations[k].simulated);
    EXPECT_EQ(c.observations[k].simulated_first, saved.c.observations[k].simulated_first);
    EXPECT_EQ(c.params[k].value, saved.c.params[k].value);
  }
  EXPECT_EQ(e.best_phi, 4.375);
  EXPECT_EQ(e.best_iteration, 3);
  EXPECT_EQ(e.central_switch, 1);
  EXPECT_EQ(c.obs_groups[1].phi_contribution, 3.75);
  EXPECT_EQ(c.obs_groups[2].phi_contribution, 0.625);
  EXPECT_EQ(c.rlambda1, 2.5);
  EXPECT_EQ(e.max_relative_change, 0.3);
  EXPECT_EQ(e.relpar_count, 2);
  EXPECT_EQ(e.last_relative_change, 0.15);
  EXPECT_EQ(e.start_values[1], -0.5);
  EXPECT_EQ(e.start_values[2], -1.0);
  EXPECT_EQ(e.model_calls, 17);
  EXPECT_EQ(e.secant_cursor, 1);
}

TEST_F(toolbox_case_files, restart_file_that_does_not_fit_is_refused) {
  const restart_case saved;
  ASSERT_EQ(write_restart_file(saved.c, saved.e, "case.rst"), 0);
  const std::string good = read_file("case.rst");
  // The first two rows use the good text with a wrong adjustable count. The cut of four characters
  // takes the last line and part of the one before. The last row swaps the first three lines for
  // its own and goes on from the first line that holds just 2.
  struct refusal {
    const char* what;
    std::string text;
    int adjustable;
    std::string message;
  } cases[] = {
      {"another n", good, 3, "the row holds 2 numbers for 3 adjustable parameters"},
      {"fewer parameters", good, 1, "the row holds 2 numbers for 1 adjustable parameters"},
      {"a line after the last item", good + "7\n", 2, "more lines follow the last item"},
      {"cut short", good.substr(0, good.size() - 4), 2, "the file ends before it"},
      {"a number that does not convert", "1\n1\nx\n" + good.substr(good.find("\n2\n") + 1), 2,
       "the full-update ratio: \"x\" is not a number"},
  };
  for (const refusal& r : cases) {
    write_file("case.rst", r.text);
    restart_case fresh;
    fresh.c.n_adjustable = r.adjustable;
    // A copy taken before the read, to compare with after the refusal.
    const lm_restart_items before = fresh.e;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_restart_file(fresh.e, fresh.c, "case.rst"), 1) << r.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("case.rst, line "), std::string::npos) << out;
    EXPECT_NE(out.find(r.message), std::string::npos) << r.what << "\n" << out;
    EXPECT_EQ(fresh.e.model_calls, before.model_calls);  // nothing restored
    // A successful read would have replaced this by 0.5, so 0.123 shows that the refusal came
    // before the record was changed.
    EXPECT_EQ(fresh.c.phi_ratio, 0.123);
    status_clear();
  }
  restart_case fresh;
  testing::internal::CaptureStdout();
  // A missing file has its own message, which hints that the earlier run may have ended normally
  // and gives no line number.
  EXPECT_EQ(read_restart_file(fresh.e, fresh.c, "absent.rst"), 1);
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      "\n\nError opening the restart file.\nPossibly previous run was not halted prematurely.\n\n");
}

TEST_F(toolbox_case_files, stop_file_codes) {
  EXPECT_EQ(check_stop_file(), 0);  // none
  // A number outside 1 to 3, an empty file and plain words all mean carry on: code 0, no output,
  // and the file is removed.
  for (const char* text : {"4\n", "", "stop please\n"}) {
    write_file("pest.stp", text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_stop_file(), 0) << text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_file("pest.stp"), "") << "deleted";
    // Needed beside the check above, because read_file also gives an empty string for a file that
    // exists but is empty.
    EXPECT_NE(access("pest.stp", F_OK), 0);
  }
  struct stop {
    const char* text;
    int code;
    const char* lines;
  } stops[] = {
      {"1", 1, ""},
      {" 2\n", 2,
       "\n\nThe toolbox does not currently support\nceasing execution with a full parameter "
       "statistics "
       "printout.\n\n"},
      {"3\n", 3, "\n\nThe toolbox does not currently support pausing execution.\n\n"},
  };
  // Codes 1 to 3 are returned as they are, and 2 and 3 also print that the request is not
  // supported. The texts show that a missing line end and a leading blank do no harm.
  for (const stop& s : stops) {
    write_file("pest.stp", s.text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_stop_file(), s.code);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), s.lines);
    // Unlike the ignored requests above, a valid one stays on disk after it has been read.
    EXPECT_EQ(access("pest.stp", F_OK), 0) << "kept";
  }
}

}  // namespace
