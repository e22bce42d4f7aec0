// Batch runs in one process: run k on row k of the value file writes exactly
// the files a separate run on a one-row value file writes, each named 000k_;
// a run count of 0 runs nothing; a run that fails at set-up does not stop the
// next, and the mode then reports the failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/base.h"
#include "calibration/calibration.h"
#include "run/driver.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

const std::string example_dir = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";
const std::set<std::string> inputs = {"minimal.msk", "minimal.ele", "b.prj", "k.lst", "k.vals",
                                      "wet.ele"};

void write_project(const std::string& folder, const std::string& values) {
  for (const char* f : {"minimal.msk", "minimal.ele"})
    write_file(folder + "/" + f, read_file(example_dir + f));
  write_file(folder + "/k.lst", "2\n[INT] \"%.1f\"\n[ELE] \"%s\"\n");
  write_file(folder + "/k.vals", values);
  write_file(folder + "/b.prj",
             "TORVAPROJECT\nREPLACE_PARAMS k.lst\nREPLACE_VALS k.vals\n"
             "WATERSHED_MASK   minimal.msk\nELEVATION        [ELE]\nSUMMARY          b.sum\n"
             "OUTLET_HYDRO     b.otl\nGRIDSIZE         30\nROWS             3\nCOLS             3\n"
             "START_DATE       2020 6 1\nSTART_TIME       12 0\nTOT_TIME         30\n"
             "TIMESTEP         10\nOUTROW           3\nOUTCOL           2\nOUTSLOPE         0.01\n"
             "HYD_FREQ         5\nMAP_FREQ         60\nMANNING_N        0.1\nPRECIP_UNIF\n"
             "RAIN_INTENSITY   [INT]\nRAIN_DURATION    10\n");
}

// The files a run wrote in the folder (inputs and run times aside), by name.
std::map<std::string, std::string> written(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (inputs.count(name) || name.find("out_time.out") != std::string::npos) continue;
    files[name] = read_file(entry.path().string());
  }
  return files;
}

class BatchRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = status;
    reset_file_folders();
  }
  void TearDown() override {
    reset_file_folders();
    status = saved_;
  }
  status_record saved_;
};

TEST_F(BatchRuns, EachRunWritesTheFilesOfASeparateRunUnderItsNumber) {
  const char* rows[3] = {"20.0 minimal.ele\n", "35.0 minimal.ele\n", "5.0 minimal.ele\n"};
  temp_folder batch;
  write_project(batch.path(), std::string(rows[0]) + rows[1] + rows[2]);
  {
    test_support::scoped_cwd here(batch.path());
    ::testing::internal::CaptureStdout();
    const int result = run_batch("-b3", 3, "b.prj");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.rfind("TORVA is running in batch mode, and is running 3 runs...\n", 0), 0u) << out;
  }
  const std::map<std::string, std::string> batch_files = written(batch.path());
  std::size_t twins = 0;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    temp_folder single;
    write_project(single.path(), rows[k]);
    {
      test_support::scoped_cwd here(single.path());
      ::testing::internal::CaptureStdout();
      run_project("b.prj", "b.prj", nullptr);
      ::testing::internal::GetCapturedStdout();
    }
    const std::map<std::string, std::string> own = written(single.path());
    ASSERT_GE(own.size(), 2u);
    for (const auto& [name, bytes] : own) {
      const std::string twin = "000" + std::to_string(k) + "_" + name;
      const auto found = batch_files.find(twin);
      ASSERT_NE(found, batch_files.end()) << twin;
      EXPECT_EQ(found->second, bytes) << twin;
      ++twins;
    }
    EXPECT_TRUE(fs::exists(batch.file("000" + std::to_string(k) + "_out_time.out")));
  }
  // Nothing else was written by the batch (the three run-time files aside).
  EXPECT_EQ(batch_files.size(), twins);
  EXPECT_NE(batch_files.at("0001_b.sum").find("uniform rainfall of   35.0 mm/h"), std::string::npos);
}

TEST_F(BatchRuns, ZeroRunsAndAFailingRun) {
  temp_folder dir;
  write_project(dir.path(), "20.0 minimal.ele\n20.0 missing.ele\n30.0 minimal.ele\n");
  test_support::scoped_cwd here(dir.path());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_batch("-b0", 0, "b.prj"), 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "TORVA is running in batch mode, and is running 0 runs...\n");
  EXPECT_TRUE(written(dir.path()).empty());

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_batch("-b3", 3, "b.prj"), 1);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists(dir.file("0000_b.otl")));
  EXPECT_FALSE(fs::exists(dir.file("0001_b.otl")));
  EXPECT_TRUE(fs::exists(dir.file("0002_b.otl"))) << out;
  EXPECT_NE(read_file(dir.file("0002_b.sum")).find("uniform rainfall of   30.0 mm/h"),
            std::string::npos);
}

// The program's exit status: 1 after a batch with a failed run, 0 otherwise;
// 1 from a Monte Carlo or sensitivity mode without a trial.
TEST_F(BatchRuns, ProgramExitStatus) {
  temp_folder dir;
  write_project(dir.path(), "20.0 minimal.ele\n20.0 missing.ele\n");
  const std::string cd = "cd '" + dir.path() + "' && '" TORVA_EXE "' ";
  EXPECT_EQ(test_support::run_command(cd + "-b1 b.prj").exit_status, 0);
  EXPECT_EQ(test_support::run_command(cd + "-b2 b.prj").exit_status, 1);
  EXPECT_TRUE(fs::exists(dir.file("0000_b.sum")));
  // Monte Carlo and sensitivity modes that cannot make a trial fail.
  for (const char* mode : {"-m3 none.in", "-s none.in"}) {
    const auto r = test_support::run_command(cd + mode);
    EXPECT_EQ(r.exit_status, 1) << mode;
    EXPECT_NE(r.output.find("Error: unable to read the input monte carlo file.\n"), std::string::npos);
  }
}

}  // namespace
