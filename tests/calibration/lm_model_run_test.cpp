// One toolbox model run in a temporary folder: values.in, the project run,
// the post-run command through the shell, the instruction reads and the stop
// file, and a project that does not load.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calibration/toolbox.h"
#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::scoped_cwd;
using test_support::temp_folder;
using test_support::write_file;

// Fixture for a control with one parameter, one observation and one instruction file; the arrays
// are 1-based, so each has size 2 and element 0 stays unused. cwd_ is built from the path of
// folder_, so folder_ must stay declared before it.
class lm_model_run : public ::testing::Test {
 protected:
  void SetUp() override {
    status_clear();
    c_.npar = 1;
    c_.params.resize(2);
    c_.params[1].name = "k";
    c_.params[1].partrans = "none";
    c_.params[1].value = 2.5;
    // Differs from the value 2.5 so that the result shows which of the two a run wrote:
    // evaluate(c_, 0, 0, ...) gives 2.5 in simulated, evaluate(c_, 1, 1, ...) gives 3.0 in
    // simulated_first.
    c_.params[1].perturbed_first = 3.0;
    c_.nobs = 1;
    c_.observations.resize(2);
    c_.observations[1].name = "q";
    c_.ninsfle = 1;
    c_.instructions.resize(2);
    c_.instructions[1].insfle = "case.ins";
    c_.instructions[1].outfle = "model.out";
    c_.model_project = "model.prj";
    // The copy makes values.in the model output, so the simulated value must equal the parameter
    // that was written. The log line shows when the command ran.
    c_.post_command = "printf 'post\\n' >> log.txt; cp values.in model.out";
    write_file("case.ins", "pif $\n!q!\n");
    // A leftover output: a run that read it before the command had copied values.in would give -1
    // instead of 2.5.
    write_file("model.out", "-1\n");
  }
  void TearDown() override { status_clear(); }
  temp_folder folder_;
  scoped_cwd cwd_{folder_.path()};
  toolbox_control c_;
};

TEST_F(lm_model_run, values_project_command_reads_and_stop_file_in_order) {
  instruction_streams streams;
  ASSERT_EQ(open_instruction_files(streams, c_), 0);
  std::vector<std::string> projects;
  toolbox_model_run run;
  run.mode_word = "-slm";
  run.streams = &streams;
  run.run_project_fn = [&](const std::string& mode, const std::string& project) {
    // The project sees this run's values; the command has not run yet.
    projects.push_back(mode + " " + project + " " + read_file("values.in"));
    // Rewrites the log with one more line; project and command share the file, so their order can
    // be checked in one comparison.
    write_file("log.txt", read_file("log.txt") + "project\n");
    return 0;
  };
  // A start value that evaluate must overwrite, so the 0 below proves that a missing stop file is
  // reported as 0.
  int stop = -1;
  ASSERT_EQ(run.evaluate(c_, 0, 0, stop), 0);
  EXPECT_EQ(stop, 0);
  EXPECT_DOUBLE_EQ(c_.observations[1].simulated, 2.5);
  // A stop request is not a failure: evaluate still returns 0 and reads its outputs, and passes
  // the 2 on through stop.
  write_file("pest.stp", "2\n");
  ASSERT_EQ(run.evaluate(c_, 1, 1, stop), 0);
  EXPECT_EQ(stop, 2);
  EXPECT_DOUBLE_EQ(c_.observations[1].simulated_first, 3.0);
  EXPECT_EQ(read_file("log.txt"), "project\npost\nproject\npost\n");
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0], "-slm model.prj 2.5000000E+00 ");
  EXPECT_EQ(projects[1], "-slm model.prj 3.0000000E+00 ");

  // The shell gets exactly the control file's token, once per run.
  std::vector<std::string> commands;
  // Replaces the shell, so nothing copies values.in now; the reads still succeed on the model.out
  // left by the second run.
  run.run_command_fn = [&](const std::string& command) {
    commands.push_back(command);
    return 0;
  };
  std::remove("pest.stp");
  ASSERT_EQ(run.evaluate(c_, 0, 0, stop), 0);
  EXPECT_EQ(commands, std::vector<std::string>{c_.post_command});
  close_instruction_files(streams, c_);
}

TEST_F(lm_model_run, a_project_that_does_not_load_stops_the_estimation) {
  instruction_streams streams;
  ASSERT_EQ(open_instruction_files(streams, c_), 0);
  // The message counts the run being made, so four earlier calls give "Model run 5".
  int calls = 4;
  std::vector<std::string> commands;
  toolbox_model_run run;
  // No run_project_fn is set here, so the project is really loaded, and the fixture writes no
  // model.prj.
  run.mode_word = "-slm";
  run.streams = &streams;
  run.model_calls = &calls;
  run.run_command_fn = [&](const std::string& command) {
    commands.push_back(command);
    return 0;
  };
  std::FILE* record = std::tmpfile();
  ASSERT_NE(record, nullptr);
  run.record = record;
  int stop = -1;
  testing::internal::CaptureStdout();
  const int result = run.evaluate(c_, 0, 0, stop);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 1);
  const std::string line = "Model run 5 failed; the estimation stops.\n";
  EXPECT_NE(console.find(line), std::string::npos);
  // Switching a stream from writing to reading needs a reposition in between.
  std::rewind(record);
  char text[100] = {};
  EXPECT_EQ(std::string(text, std::fread(text, 1, sizeof text - 1, record)), line);
  std::fclose(record);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(c_.observations[1].simulated, 0.0);  // the old outputs were not read
  close_instruction_files(streams, c_);
}

}  // namespace
