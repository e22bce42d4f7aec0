// The toolbox's control file: every field of a hand-written case, the log10
// storage, tie ratios, iw_ parameters, prior equations and torva.in byte for
// byte; the refusals of files that would otherwise be misread; values.in and
// the template headers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "calibration/toolbox.h"
#include "input/input.h"
#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::scoped_cwd;
using test_support::temp_folder;
using test_support::write_file;

// Runs the reader of the toolbox's control file over one hand-written case and over edited copies
// of it. A test writes the text into a temporary folder, reads it into a toolbox_control, and
// checks the record, the return code and the torva.in that reading leaves behind.
// count_param_kinds and compute_tie_ratios then work on the filled record, and later tests write
// values.in from such a record and send both files through the model's replacement cards. Lists in
// the record start at index 1. The counts on the fourth and fifth lines must match the lines below
// them, so adding a parameter or observation means changing its count too.
const char* const case_text =
    "pcf\n"
    "* control data\n"
    "restart estimation\n"
    "6 4 2 2 2\n"
    "1 2 single point 1 0 0\n"
    "5.0 2.0 0.3 0.03 10\n"
    "3.0 3.0 0.001 0\n"
    "0.1 aui\n"
    "30 0.01 3 3 0.01 3\n"
    "1 1 1\n"
    "1 1 1.5 2 0.05 model.prj\n"
    "* singular value decomposition\n"
    "1\n"
    "5 5e-7\n"
    "0\n"
    "* parameter groups\n"
    "gk relative 0.01 0.0 switch 2.0 parabolic\n"
    "gm absolute 0.1 0.0 always_2 2.0 outside_pts\n"
    "* parameter data\n"
    "k1 log factor 1e-4 1e-8 1e-4 gk 1.0 0.0 1\n"
    "k2 log factor 100.0 1.0 1000.0 gk 1.0 0.0 1\n"
    "fx fixed factor 3.5 0 10 none 1.0 0.0 1\n"
    "tk tied factor 2e-5 1e-9 1e-3 gk 1.0 0.0 1\n"
    "iw_w1 none relative 0.5 0 1 gm 1.0 0.0 1\n"
    "rough none relative 0.03 0.01 0.1 gm 2.0 0.5 1\n"
    "tk k1\n"
    "* observation groups\n"
    "flows\n"
    "heads\n"
    "* observation data\n"
    "q1 1.5 1.0 flows\n"
    "q2 2.5 1.0 flows\n"
    "h1 10.25 0.5 heads\n"
    "h2 11.0 0.5 heads\n"
    "* model command line\n"
    "run_model post.sh\n"
    "* model input/output\n"
    "k.tpl k.dat\n"
    "flow.ins flow.out\n"
    "head.ins head.out\n"
    "* prior information\n"
    "pi1 1.0 * log(k1) - 2.0 * log(k2) = 0.5 1.0 heads\n"
    "pi2 1.0 * rough = 0.3 2.0 flows\n"
    "* regularisation\n"
    "10.0 10.5 0.1\n"
    "1.0 1e-10 1e10\n"
    "1.3 1e-2\n";

// The 1-based line of the fixture that holds piece.
int line_of(const std::string& text, const std::string& piece) {
  // The first match decides, so a piece must not occur earlier in the text: "tk k" finds the tie
  // line because the parameter line reads "tk tied".
  const std::size_t at = text.find(piece);
  int line = 1;
  // Counts the line ends before the match. For an absent piece find gives npos, the size test ends
  // the loop, and the result is the line after the last: the case cut before its prior information
  // has 40 lines and gives 41, which that refusal row relies on.
  for (std::size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// Changes the first occurrence only, so the passage must be long enough to pick out the intended
// line.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // This must be an EXPECT, since the ASSERT macros need a function that returns void. It names a
  // passage that no longer matches the fixture, which would otherwise leave a test running on
  // unedited text.
  EXPECT_NE(at, std::string::npos) << from;
  // std::string::replace throws for a start of npos, so a missing passage leaves the text as it
  // was.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Clears the status before and after each test, because several tests provoke failures on purpose
// and the next one must start without them.
class toolbox_control_file : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
  // Must stay above cwd_, whose initialiser calls folder_.path(). Members are built in this order
  // and destroyed in reverse, so the folder object outlives the one that uses its path.
  temp_folder folder_;
  scoped_cwd cwd_{folder_.path()};
};

TEST_F(toolbox_control_file, hand_written_case_gives_every_field) {
  write_file("case.pst", case_text);
  toolbox_control c;
  // The name is given without its extension, and the reader finds case.pst.
  ASSERT_EQ(read_toolbox_control(c, "case"), 0);
  EXPECT_EQ(c.header_line, "pcf");
  EXPECT_EQ(c.control_line, "* control data");
  EXPECT_EQ(c.rstfle, "restart");
  EXPECT_EQ(c.pestmode, "estimation");
  EXPECT_EQ(c.npar, 6);
  EXPECT_EQ(c.nobs, 4);
  EXPECT_EQ(c.npargp, 2);
  EXPECT_EQ(c.nprior, 2);
  EXPECT_EQ(c.nobsgp, 2);
  EXPECT_EQ(c.ntplfle, 1);
  EXPECT_EQ(c.ninsfle, 2);
  EXPECT_EQ(c.precis, "single");
  EXPECT_EQ(c.dpoint, "point");
  EXPECT_EQ(c.numcom, 1);
  EXPECT_EQ(c.rlambda1, 5.0);
  EXPECT_EQ(c.rlamfac, 2.0);
  EXPECT_EQ(c.phiratsuf, 0.3);
  EXPECT_EQ(c.phiredlam, 0.03);
  EXPECT_EQ(c.numlam, 10);
  EXPECT_EQ(c.relparmax, 3.0);
  EXPECT_EQ(c.facorig, 0.001);
  EXPECT_EQ(c.phiredswh, 0.1);
  EXPECT_EQ(c.spare_word, "aui");
  EXPECT_EQ(c.noptmax, 30);
  EXPECT_EQ(c.phiredstp, 0.01);
  EXPECT_EQ(c.nphistp, 3);
  EXPECT_EQ(c.nphinored, 3);
  EXPECT_EQ(c.relparstp, 0.01);
  EXPECT_EQ(c.nrelpar, 3);
  // The three switches of the line "1 1 1" are checked together through their sum.
  EXPECT_EQ(c.icov + c.icor + c.ieig, 3);
  EXPECT_EQ(c.slm_switch, 1);
  EXPECT_EQ(c.full_update_switch, 1);
  EXPECT_EQ(c.full_update_ratio, 1.5);
  EXPECT_EQ(c.cyclic_columns, 2);
  EXPECT_EQ(c.min_start_distance, 0.05);
  EXPECT_EQ(c.model_project, "model.prj");
  EXPECT_EQ(c.svdmode, 1);
  EXPECT_EQ(c.maxsing, 5);
  EXPECT_EQ(c.eigthresh, 5e-7);
  EXPECT_EQ(c.eigwrite, 0);

  EXPECT_EQ(c.param_groups[1].name, "gk");
  EXPECT_EQ(c.param_groups[1].inctyp, "relative");
  EXPECT_EQ(c.param_groups[1].derinc, 0.01);
  EXPECT_EQ(c.param_groups[1].forcen, "switch");
  EXPECT_EQ(c.param_groups[1].derincmul, 2.0);
  EXPECT_EQ(c.param_groups[1].dermthd, "parabolic");
  EXPECT_EQ(c.param_groups[2].forcen, "always_2");
  EXPECT_EQ(c.param_groups[2].dermthd, "outside_pts");

  const param_data& k1 = c.params[1];
  EXPECT_EQ(k1.name, "k1");
  EXPECT_EQ(k1.partrans, "log");
  EXPECT_EQ(k1.parchglim, "factor");
  // A log parameter is held as log10 of its value and bounds, so the typed 1e-4, 1e-8 and 1e-4
  // become -4, -8 and -4. Code that needs the plain value has to raise 10 to it.
  EXPECT_EQ(k1.value, -4.0);
  EXPECT_EQ(k1.lower, -8.0);
  EXPECT_EQ(k1.upper, -4.0);
  EXPECT_EQ(k1.at_upper, 1);  // compared as logarithms
  EXPECT_EQ(k1.at_lower, 0);
  EXPECT_EQ(c.params[2].value, 2.0);
  EXPECT_EQ(c.params[2].upper, 3.0);
  EXPECT_EQ(c.params[3].value, 3.5);  // fixed: plain
  EXPECT_EQ(c.params[3].group, "none");
  // Without a transform the value and bounds stay as typed. Its scale of 2.0 and offset of 0.5
  // differ from the 1.0 and 0.0 of the other parameters, so a column that is skipped or swapped
  // shows up here.
  const param_data& rough = c.params[6];
  EXPECT_EQ(rough.value, 0.03);
  EXPECT_EQ(rough.lower, 0.01);
  EXPECT_EQ(rough.upper, 0.1);
  EXPECT_EQ(rough.group, "gm");
  EXPECT_EQ(rough.scale, 2.0);
  EXPECT_EQ(rough.offset, 0.5);
  EXPECT_EQ(rough.dercom, 1);
  // The tie line "tk k1" is stored with the parameter it names, in slot 4 where tk stands in the
  // parameter data, not in a list of its own.
  EXPECT_EQ(c.params[4].tied_name, "tk");
  EXPECT_EQ(c.params[4].tie_parent_name, "k1");

  EXPECT_EQ(c.obs_groups[1].name, "flows");
  EXPECT_EQ(c.obs_groups[2].name, "heads");
  EXPECT_EQ(c.observations[3].name, "h1");
  EXPECT_EQ(c.observations[3].obsval, 10.25);
  EXPECT_EQ(c.observations[3].weight, 0.5);
  EXPECT_EQ(c.observations[3].group, "heads");
  EXPECT_EQ(c.pre_command, "run_model");
  EXPECT_EQ(c.post_command, "post.sh");
  EXPECT_EQ(c.templates[1].tempfle, "k.tpl");
  EXPECT_EQ(c.templates[1].infle, "k.dat");
  EXPECT_EQ(c.instructions[2].insfle, "head.ins");
  EXPECT_EQ(c.instructions[2].outfle, "head.out");

  const prior_info& pi1 = c.priors[1];
  EXPECT_EQ(pi1.label, "pi1");
  ASSERT_EQ(pi1.n_terms, 2);
  EXPECT_EQ(pi1.factors[1], 1.0);
  // The minus sign between the terms goes into the factor: "- 2.0 * log(k2)" gives -2.0. The term
  // itself keeps the bare name without the log().
  EXPECT_EQ(pi1.factors[2], -2.0);
  EXPECT_EQ(pi1.terms[1], "k1");
  EXPECT_EQ(pi1.terms[2], "k2");
  EXPECT_EQ(pi1.pival, 0.5);
  EXPECT_EQ(pi1.weight, 1.0);
  EXPECT_EQ(pi1.group, "heads");
  EXPECT_EQ(c.priors[2].n_terms, 1);
  EXPECT_EQ(c.priors[2].terms[1], "rough");
  EXPECT_EQ(c.priors[2].weight, 2.0);

  EXPECT_EQ(c.phimlim, 10.0);
  EXPECT_EQ(c.phimaccept, 10.5);
  EXPECT_EQ(c.fracphim, 0.1);
  EXPECT_EQ(c.wfinit, 1.0);
  // The running weight factor starts at WFINIT, the first number on the second regularisation
  // line.
  EXPECT_EQ(c.weight_factor, 1.0);
  EXPECT_EQ(c.wfmin, 1e-10);
  EXPECT_EQ(c.wfmax, 1e10);
  EXPECT_EQ(c.wffac, 1.3);
  EXPECT_EQ(c.wftol, 1e-2);

  ASSERT_EQ(count_param_kinds(c), 0);
  // The four are k1, k2, iw_w1 and rough, so an iw_ parameter counts as adjustable and is counted
  // again in n_iw. With one fixed and one tied they add up to the six of npar.
  EXPECT_EQ(c.n_adjustable, 4);
  EXPECT_EQ(c.n_fixed, 1);
  EXPECT_EQ(c.n_tied, 1);
  EXPECT_EQ(c.n_frozen, 0);
  EXPECT_EQ(c.n_iw, 1);
  EXPECT_EQ(c.params[5].iw_flag, 1);
  // The name is kept without its iw_ prefix.
  EXPECT_EQ(c.params[5].iw_name, "w1");
  // Starts at a value that is none of the kinds, so a call that leaves it unset fails the first
  // check. The kinds seen here are 0 for adjustable, 1 for fixed and 2 for tied.
  int kind = -1;
  param_kind(3, c, kind);
  EXPECT_EQ(kind, 1);
  param_kind(4, c, kind);
  EXPECT_EQ(kind, 2);
  param_kind(6, c, kind);
  EXPECT_EQ(kind, 0);

  ASSERT_EQ(compute_tie_ratios(c), 0);
  // The parent's name is resolved to its index in params. A parameter that is not tied gets parent
  // 0, which no real parameter has, and ratio 1.
  EXPECT_EQ(c.params[4].tie_parent, 1);
  // The ratio is taken between plain values, 2e-5 / 1e-4 = 0.2, although k1 is stored as -4. Going
  // back from the logarithm can change the last digits, hence the tolerance.
  EXPECT_NEAR(c.params[4].tie_ratio, 2e-5 / 1e-4, 1e-15);
  EXPECT_EQ(c.params[1].tie_parent, 0);
  EXPECT_EQ(c.params[1].tie_ratio, 1.0);

  // The count comes first, then one line per parameter in file order with its bracketed key and
  // quoted format. Fixed and tied parameters are listed too, so the model can substitute all six.
  EXPECT_EQ(read_file("torva.in"),
            "6\n[k1] \"%16.9e\"\n[k2] \"%16.9e\"\n[fx] \"%16.9e\"\n[tk] \"%16.9e\"\n"
            "[iw_w1] \"%16.9e\"\n[rough] \"%16.9e\"\n");
}

TEST_F(toolbox_control_file, optional_sections_and_name_rules) {
  // Without the decomposition and regularisation sections, tie lines in any
  // order, and a fixed iw_ parameter that gets no flag.
  std::string text = case_text;
  text = replaced(text, "* singular value decomposition\n1\n5 5e-7\n0\n", "");
  // Regularisation is the last section, so cutting the text at its header removes it whole.
  text = text.substr(0, text.find("* regularisation"));
  text = replaced(text, "fx fixed factor 3.5 0 10 none", "iw_fx fixed factor 3.5 0 10 none");
  text = replaced(text, "rough none relative", "rough tied relative");
  // With rough tied as well there must be two tie lines. They stand in the opposite order to the
  // parameters, which shows that each is matched by name and not by position.
  text = replaced(text, "tk k1\n", "rough k2\ntk k1\n");
  write_file("case.ctl", text);
  toolbox_control c;
  ASSERT_EQ(read_toolbox_control(c, "case.ctl"), 0);
  EXPECT_EQ(c.svdmode, 0);
  // Without the regularisation section there is no WFINIT to start from, and the factor stays 0.
  EXPECT_EQ(c.weight_factor, 0.0);
  EXPECT_EQ(c.params[6].tie_parent_name, "k2");
  EXPECT_EQ(c.params[4].tie_parent_name, "k1");
  count_param_kinds(c);
  EXPECT_EQ(c.params[3].iw_flag, 0);
  // Only iw_w1 is counted: iw_fx has the prefix but is fixed.
  EXPECT_EQ(c.n_iw, 1);
  compute_tie_ratios(c);
  EXPECT_EQ(c.params[6].tie_parent, 2);
  // k2 is stored as 2.0, and the ratio uses its plain value of 100, giving 3e-4.
  EXPECT_NEAR(c.params[6].tie_ratio, 0.03 / 100.0, 1e-17);

  // No parameters: torva.in stays empty.
  text =
      "pcf\n* control data\nrestart estimation\n0 0 0 0 0\n0 0 single point 1 0 0\n"
      "5.0 2.0 0.3 0.03 10\n3.0 3.0 0.001 0\n0.1 aui\n30 0.01 3 3 0.01 3\n1 1 1\n"
      "0 0 1.5 2 0.05 model.prj\n* parameter groups\n* parameter data\n"
      "* observation groups\n* observation data\n* model command line\na b\n"
      "* model input/output\n* prior information\n";
  write_file("empty.pst", text);
  // The same record is read into again and torva.in still holds six parameters from the first
  // read, so the empty file below shows that the old content is dropped.
  ASSERT_EQ(read_toolbox_control(c, "./empty.pst"), 0);
  EXPECT_EQ(read_file("torva.in"), "");
}

TEST_F(toolbox_control_file, files_that_would_be_misread_are_refused) {
  const std::string base = case_text;
  // Each row breaks the good case in one respect. The message is searched for as a part of the
  // output, and line_piece has to be found in the edited text, not in the original. Two counts of
  // 2000000000 check that a size is refused against what the file can hold before it is relied on.
  struct refusal {
    const char* what;
    std::string text;
    std::string message;
    std::string line_piece;  // the fixture line the message names
  } cases[] = {
      {"log lower bound 0", replaced(base, "1e-4 1e-8 1e-4", "1e-4 0 1e-4"),
       "The log transformed parameter k1 has an input value less than zero!\nProgram "
       "terminating.\n",
       "k1 log"},
      {"prior term without *", replaced(base, "pi2 1.0 * rough", "pi2 1.0 rough"),
       "Error reading prior information pi2", "pi2"},
      {"prior operator", replaced(base, "- 2.0 * log(k2) =", "- 2.0 * log(k2) x"),
       "Error reading prior information pi1", "pi1"},
      {"item that does not convert", replaced(base, "0.03 10\n", "0.03 10.5\n"),
       "NUMLAM \"10.5\" is not a whole number", "0.03 10"},
      {"count larger than the lines", replaced(base, "6 4 2 2 2", "6 5 2 2 2"),
       "OBSVAL \"model\" is not a number", "* model command"},
      {"count smaller than the lines", replaced(base, "6 4 2 2 2", "6 3 2 2 2"),
       "expected the \"* model command line\" header line, found \"h2 11.0 0.5 heads\"", "h2 11"},
      {"undeclared observation group", replaced(base, "q2 2.5 1.0 flows", "q2 2.5 1.0 flowz"),
       "observation q2 names the group flowz", "q2 2.5"},
      {"undeclared parameter group", replaced(base, "0.5 0 1 gm", "0.5 0 1 gx"),
       "parameter iw_w1 names the group gx", "iw_w1"},
      {"undeclared prior group", replaced(base, "0.3 2.0 flows", "0.3 2.0 regul"),
       "prior information pi2 names the group regul", "pi2"},
      {"unknown tie parent", replaced(base, "tk k1\n", "tk k9\n"),
       "the tied parameter tk names the parent k9", "tk k"},
      {"tie parent of value 0",
       replaced(replaced(base, "tk k1\n", "tk rough\n"), "0.03 0.01 0.1", "0 -1 0.1"),
       "the parent rough of the tied parameter tk has the value 0", "tk rough"},
      {"tie line naming no tied parameter", replaced(base, "tk k1\n", "k2 k1\n"),
       "the tie line of k2 names no tied parameter", "k2 k1"},
      {"negative count", replaced(base, "6 4 2 2 2", "6 4 -2 2 2"), "may not be negative", "6 4"},
      {"group count beyond the file", replaced(base, "6 4 2 2 2", "6 4 2000000000 2 2"),
       "NPARGP 2000000000 is more than the rest of the file can hold", "6 4"},
      {"file count beyond the file", replaced(base, "1 2 single", "1 2000000000 single"),
       "NTPLFLE and NINSFLE are more than the rest of the file can hold", "single"},
      {"NOPTMAX below -1", replaced(base, "30 0.01 3 3", "-2 0.01 3 3"),
       "NOPTMAX must be -1 or more", "0.01 3 3"},
      {"SLM switch", replaced(base, "1 1 1.5 2", "2 1 1.5 2"), "the SLM switch must be 0 or 1",
       "1.5 2"},
      {"FORCEN word", replaced(base, "switch 2.0", "sometimes 2.0"),
       "FORCEN \"sometimes\" of group gk", "gk relative"},
      {"DERMTHD word", replaced(base, "outside_pts", "outside"), "DERMTHD \"outside\" of group gm",
       "gm absolute"},
      {"name longer than its field", replaced(base, "rough none", std::string(100, 'r') + " none"),
       "is longer than 99 characters", "relative 0.03"},
      {"label longer than 23", replaced(base, "pi2 1.0", std::string(24, 'p') + " 1.0"),
       "label " + std::string(24, 'p') + " is longer than 23 characters", "0.3 2.0"},
      {"post command longer than its field", replaced(base, "post.sh", std::string(100, 'x')),
       "the post-run command", "run_model"},
      {"end before prior information", base.substr(0, base.find("* prior information")),
       "the file ends before the prior information section", "* prior information"},
      {"PEST file without the six items", replaced(base, "1 1 1.5 2 0.05 model.prj\n", ""),
       "the SLM switch \"*\" is not a whole number", "* singular"},
  };
  for (const refusal& r : cases) {
    write_file("case.pst", r.text);
    // A new record for each row keeps values from an earlier, partly read file out of the next
    // check.
    toolbox_control c;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_toolbox_control(c, "case.pst"), 1) << r.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(r.message), std::string::npos) << r.what << "\n" << out;
    // The line number is worked out from the edited text, since some edits remove lines. For the
    // row with k1's lower bound of 0 it is 20.
    const std::string where =
        "case.pst, line " + std::to_string(line_of(r.text, r.line_piece)) + ": ";
    EXPECT_NE(out.find(where), std::string::npos) << r.what << "\n" << out << "\nwanted " << where;
    status_clear();
  }

  // With the file gone, the short name must fail on opening. The message names case.pst, which
  // shows that the extension was added, and it goes to stderr while the refusals above go to
  // stdout.
  std::remove("case.pst");
  toolbox_control c;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_toolbox_control(c, "case"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open case.pst \n");
  EXPECT_EQ(read_file("torva.in"), "");  // created first
}

toolbox_control two_parameters() {
  toolbox_control c;
  c.npar = 2;
  // One slot more than npar, as slot 0 is unused. The perturbed values not set below keep their
  // default, which the expected texts show to be 0.
  c.params.assign(3, param_data());
  c.params[1].name = "k1";
  c.params[1].value = 2.5;
  c.params[1].perturbed_first = 2.525;
  c.params[2].name = "k2";
  c.params[2].partrans = "log";
  c.params[2].value = 1.0;
  c.params[2].perturbed_second = -2.0;
  return c;
}

TEST_F(toolbox_control_file, values_in_holds_plain_values_on_one_line) {
  const toolbox_control c = two_parameters();
  // The second argument picks the column: 0 the current values, 1 the first perturbed ones, 2 the
  // second. k2 is a log parameter, so its stored 1.0 is written as 10.
  ASSERT_EQ(write_values_in(c, 0), 0);
  EXPECT_EQ(read_file("values.in"), "2.5000000E+00 1.0000000E+01 ");
  write_values_in(c, 1);
  // k2 has no first perturbed value set, and its stored 0 is written as 10 to the power 0, which
  // is 1.
  EXPECT_EQ(read_file("values.in"), "2.5250000E+00 1.0000000E+00 ");
  write_values_in(c, 2);
  EXPECT_EQ(read_file("values.in"), "0.0000000E+00 1.0000000E-02 ");
  write_values_in(c, 3);
  // An index beyond the three columns leaves an empty file, not the values of the previous call.
  EXPECT_EQ(read_file("values.in"), "");
}

// The model reads torva.in and values.in through its replacement cards: a
// small conductivity keeps its significant digits.
TEST_F(toolbox_control_file, model_substitutes_the_values_with_their_digits) {
  write_file("case.pst", case_text);
  toolbox_control c;
  ASSERT_EQ(read_toolbox_control(c, "case.pst"), 0);
  // k1 is a log parameter, so a new value has to be stored as its logarithm.
  c.params[1].value = std::log10(1.234567891e-6);
  c.params[6].perturbed_first = 0.0303;
  c.params[6].value = 0.0303;
  ASSERT_EQ(write_values_in(c, 0), 0);
  ASSERT_EQ(read_replace_params("torva.in"), 0);
  // The keys are read first, then the row is chosen, then its values are read. values.in has a
  // single line, so the row is 0.
  set_replace_row(0);
  ASSERT_EQ(read_replace_values("values.in"), 0);
  std::string line = "K=[k1] N=[rough] F=[fx]";
  apply_replace_pairs(line);
  // values.in carries 8 significant digits, torva.in's format passes them on.
  EXPECT_EQ(line, "K= 1.234567900e-06 N= 3.030000000e-02 F= 3.500000000e+00");
  // The replacement lists, replace_mode and replace_count live outside the record, so they are
  // reset by hand for the tests that follow in the same program.
  input_release_lists();
  replace_mode = 0;
  replace_count = 0;
}

TEST_F(toolbox_control_file, template_headers_are_tested) {
  toolbox_control c;
  c.ntplfle = 3;
  c.templates.assign(4, template_file());
  c.templates[1].tempfle = "a.tpl";
  c.templates[2].tempfle = "b.tpl";
  c.templates[3].tempfle = "c.tpl";
  // Both "ptf" and "jtf" pass as the first word, and b.tpl also shows that CRLF line ends are
  // accepted.
  write_file("a.tpl", "ptf #\nK = #k1      #\n");
  write_file("b.tpl", "jtf ~\r\nK = ~nobody   ~\r\n");  // unknown keys are not looked at
  write_file("c.tpl", "ptf $\n");
  {
    template_streams s;
    ASSERT_EQ(open_template_files(s, c), 0);
    EXPECT_EQ(read_template_files(c, s), 0);
    close_template_files(s, c);
  }
  // Two swapped letters are enough for a refusal. The output names b.tpl, so a.tpl before it was
  // accepted.
  write_file("b.tpl", "tpf #\n");
  {
    template_streams s;
    ASSERT_EQ(open_template_files(s, c), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_template_files(c, s), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nb.tpl is not a valid PEST template file.\n\n");
    close_template_files(s, c);
  }
  c.templates[3].tempfle = "absent.tpl";
  {
    template_streams s;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_template_files(s, c), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("absent.tpl"), std::string::npos);
  }
  // One more than the limit of 25. The names are left blank, and the output holds only the message
  // about the count, with no complaint about a file.
  c.ntplfle = 26;
  c.templates.assign(27, template_file());
  {
    template_streams s;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_template_files(s, c), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nCurrently, slm_pru does not support more than 25 template files.\n"
              "Please modify and recompile the code to accomodate the unusually large number of "
              "template files.\n\n");
  }
}

}  // namespace
