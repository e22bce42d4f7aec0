// Runs of several projects in one process, as the batch, Monte Carlo, SCE-UA
// and toolbox modes make them: nothing one run sets (folders, quiet and pause
// switches, thread count, series, well and replacement lists, replacement
// mode and row, the status record) reaches the next, a driver hands a run its
// values through the run hand-over, and memory does not grow run after run.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "input/input.h"
#include "input/input_lists.h"
#include "run/driver.h"
#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "run/test_seams.h"
#include "support/program_runner.h"

#if defined(__SANITIZE_ADDRESS__)
#define TORVA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVA_TEST_ASAN 1
#endif
#endif

namespace fs = std::filesystem;

namespace {

using test_support::read_file;
using test_support::write_file;

const std::string example_dir = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";

// The example's grid and run cards, without its rain (each project brings its own).
std::string minimal_cards(const std::string& stem) {
  return "WATERSHED_MASK   minimal.msk\n"
         "ELEVATION        minimal.ele\n"
         "SUMMARY          " + stem + ".sum\n"
         "OUTLET_HYDRO     " + stem + ".otl\n"
         "GRIDSIZE         30\nROWS             3\nCOLS             3\n"
         "START_DATE       2020 6 1\nSTART_TIME       12 0\nTOT_TIME         30\n"
         "TIMESTEP         10\nOUTROW           3\nOUTCOL           2\nOUTSLOPE         0.01\n"
         "HYD_FREQ         5\nMAP_FREQ         60\nMANNING_N        0.1\nPRECIP_UNIF\n";
}

// One row of a mapping table: the id in six columns, an 80-column description, the values.
std::string table_row(int id, const std::string& values) {
  std::string line = std::to_string(id);
  line.resize(6, ' ');
  std::string desc = "well";
  desc.resize(80, ' ');
  return line + desc + values + "\n";
}

void copy_grids(const std::string& folder) {
  for (const char* f : {"minimal.msk", "minimal.ele"})
    write_file(folder + "/" + f, read_file(example_dir + f));
}

// Project A: outputs into its own folder "out", silent console, replacement
// values from row 3 of its value file (also inside its time-series file).
void write_project_a(const std::string& folder) {
  fs::create_directories(folder + "/out");
  copy_grids(folder);
  write_file(folder + "/a.lst", "3\n[RAIN] \"%.1f\"\n[DUR] \"%d\"\n[Q] \"%.2f\"\n");
  write_file(folder + "/a.vals", "10.0 5 1.0\n15.0 8 2.0\n25.0 12 3.5\n");
  write_file(folder + "/a.ts",
             "TORVA_TS\ninflow\nABSOLUTE\n2020 6 1 12 0 [Q]\n2020 6 1 13 0 0.5\nEND_TS\n");
  write_file(folder + "/a.prj", "TORVAPROJECT\n# project A\nOUTPUT_FOLDER out\nSUPER_QUIET\n"
                                "NUM_THREADS 1\nREPLACE_PARAMS a.lst\nREPLACE_LINE 3\n"
                                "REPLACE_VALS a.vals\nTIME_SERIES_FILE a.ts\n" +
                                    minimal_cards("a") +
                                    "RAIN_INTENSITY   [RAIN]\nRAIN_DURATION    [DUR]\n");
  // A wells table as a groundwater project holds it in its mapping-table file.
  write_file(folder + "/wells.idx",
             "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n0 1 0\n0 0 0\n0 2 0\n");
  write_file(folder + "/a.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP wells.idx wells\n"
                                "WELL_TABLE wells\nNUM_IDS 2\nID DESC KIND VALUE UNUSED\n" +
                                    table_row(1, "0 -0.5 1") + table_row(2, "0 -0.25 1"));
}

// Project B: its own replacement files without REPLACE_LINE (so row 1), its
// own series of the same name, no output folder, console not silenced. It
// has an empty "out" folder too: a leftover output folder would fill it.
void write_project_b(const std::string& folder) {
  fs::create_directories(folder + "/out");
  copy_grids(folder);
  write_file(folder + "/b.lst", "1\n[INT] \"%.1f\"\n");
  write_file(folder + "/b.vals", "30.0\n40.0\n50.0\n");
  write_file(folder + "/b.ts", "TORVA_TS\ninflow\nABSOLUTE\n2020 6 1 12 0 9\nEND_TS\n");
  write_file(folder + "/b.prj", "TORVAPROJECT\n# project B\nREPLACE_PARAMS b.lst\n"
                                "REPLACE_VALS b.vals\nTIME_SERIES_FILE b.ts\n" +
                                    minimal_cards("b") +
                                    "RAIN_INTENSITY   [INT]\nRAIN_DURATION    6\n");
}

const std::set<std::string> input_names = {"minimal.msk", "minimal.ele", "a.lst",  "a.vals",
                                           "a.ts",        "a.prj",       "a.cmt",  "wells.idx",
                                           "b.lst",       "b.vals",      "b.ts",   "b.prj"};

// Every file below the folder that a run wrote (relative path -> bytes);
// out_time.out holds run times and is left out.
std::map<std::string, std::string> outputs_in(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (input_names.count(name) != 0 || name == "out_time.out") continue;
    files[fs::relative(e.path(), folder).string()] = read_file(e.path().string());
  }
  return files;
}

void remove_outputs(const std::string& folder) {
  for (const auto& [name, bytes] : outputs_in(folder)) fs::remove(folder + "/" + name);
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  return names;
}

// What a watcher saw at the first check of a run, before any step of it ran
// beyond reading its project file.
struct seen_at_load {
  int console_quiet = -1;
  std::size_t series = 0;
  std::string first_series_value;
  std::size_t wells = 0;
  int replace_row = -1;
  int threads = 0;
};
seen_at_load at_load;
std::string wells_table_path;  // read during the run when set

void watch(model_record* rec, const std::string& event) {
  if (event == "load_project") {
    at_load.console_quiet = console_quiet;
    at_load.series = lists().series.size();
    at_load.first_series_value =
        lists().series.empty() ? "" : std::to_string(lists().series.front()->values.front());
    at_load.wells = well_table.size() + static_cast<std::size_t>(active_well_count());
    at_load.replace_row = replace_row;
    at_load.threads = omp_get_max_threads();
  }
  // Read the WELL_TABLE where the groundwater set-up reads it, so that the run
  // holds a well list without a groundwater project.
  if (event == "setup_input_data" && !wells_table_path.empty()) {
    int** mask = rec->mask;
    double north = 0, south = 0, east = 0, west = 0;
    int rows = 0, cols = 0;
    ASSERT_EQ(read_well_table(wells_table_path, north, south, east, west, rows, cols, mask,
                              rec->grid_rows, rec->grid_cols, nullptr, 1),
              1);
    ASSERT_EQ(active_well_count(), 2);  // the table rows became the run's wells
  }
}

class RunIsolation : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_status_ = status;
    set_driver_watcher(watch);
  }
  void TearDown() override {
    set_driver_watcher(nullptr);
    status = saved_status_;
  }
  // Runs a project from its own folder; gives the console text.
  std::string run(const std::string& folder, const std::string& project,
                  const std::string& wells = std::string()) {
    test_support::scoped_cwd here(folder);
    wells_table_path = wells;
    at_load = seen_at_load();
    ::testing::internal::CaptureStdout();
    result_ = run_project(project, project, nullptr);
    const std::string console = ::testing::internal::GetCapturedStdout();
    wells_table_path.clear();
    return console;
  }
  status_record saved_status_;
  int result_ = -1;
};

// A, then B, then A again in one process: B writes what B alone writes, and A
// the second time what it wrote the first time, every file byte for byte.
TEST_F(RunIsolation, ProjectAThenBThenAGiveWhatEachGivesAlone) {
  test_support::temp_folder tree;
  const std::string a = tree.file("A");
  const std::string b = tree.file("B");
  write_project_a(a);
  write_project_b(b);
  test_support::temp_folder alone_tree;
  const std::string b_alone = alone_tree.file("B");
  write_project_b(b_alone);

  // B alone: the program in a process of its own.
  const auto alone = test_support::run_command("cd '" + b_alone + "' && '" TORVA_EXE
                                               "' b.prj");
  ASSERT_EQ(alone.exit_status, 0) << alone.output;
  const auto b_reference = outputs_in(b_alone);
  ASSERT_EQ(b_reference.count("b.sum"), 1u);
  EXPECT_EQ(b_reference.count("out/b.sum"), 0u);
  EXPECT_NE(b_reference.at("b.sum").find("[INT]          = 30.0"), std::string::npos);

  const std::string a_console = run(a, "a.prj", a + "/a.cmt");
  ASSERT_EQ(result_, 0);
  const auto a_first = outputs_in(a);
  ASSERT_EQ(a_first.count("out/a.sum"), 1u) << ::testing::PrintToString(names_of(a_first));
  EXPECT_EQ(a_first.count("a.sum"), 0u);
  EXPECT_NE(a_first.at("out/a.sum").find("[RAIN]         = 25.0"), std::string::npos);
  EXPECT_EQ(a_console.find("Running...."), std::string::npos);  // SUPER_QUIET
  remove_outputs(a);

  const std::string b_console = run(b, "b.prj");
  ASSERT_EQ(result_, 0);
  EXPECT_EQ(at_load.console_quiet, 0);
  EXPECT_EQ(at_load.series, 1u);  // its own series only
  EXPECT_EQ(at_load.first_series_value, std::to_string(9.0));
  EXPECT_EQ(at_load.wells, 0u);
  EXPECT_EQ(at_load.replace_row, 0);
  EXPECT_EQ(at_load.threads, process_info.thread_count);  // A's NUM_THREADS 1 was A's alone
  EXPECT_NE(b_console.find("Running...."), std::string::npos);
  EXPECT_EQ(b_console.find("unable to match replace pair"), std::string::npos);
  const auto b_in_sequence = outputs_in(b);
  EXPECT_EQ(names_of(b_in_sequence), names_of(b_reference));
  for (const auto& [name, bytes] : b_reference) {
    ASSERT_EQ(b_in_sequence.count(name), 1u) << name;
    EXPECT_EQ(b_in_sequence.at(name), bytes) << name;
  }
  EXPECT_TRUE(outputs_in(a).empty());  // nothing of B went into A's folders

  const std::string a_console_again = run(a, "a.prj", a + "/a.cmt");
  ASSERT_EQ(result_, 0);
  EXPECT_EQ(at_load.series, 1u);
  EXPECT_EQ(at_load.wells, 0u);
  const auto a_second = outputs_in(a);
  EXPECT_EQ(names_of(a_second), names_of(a_first));
  for (const auto& [name, bytes] : a_first) {
    ASSERT_EQ(a_second.count(name), 1u) << name;
    EXPECT_EQ(a_second.at(name), bytes) << name;
  }
  EXPECT_EQ(a_console_again.find("Running...."), std::string::npos);
}

// Whatever the process holds when a run starts (left by a caller, or by a run
// that a crash-free failure cut short), the run starts from nothing of it.
TEST_F(RunIsolation, ARunStartsCleanWhateverTheProcessHolds) {
  test_support::temp_folder dir;
  copy_grids(dir.path());
  write_file(dir.file("minimal.prj"),
             read_file(example_dir + "minimal.prj") + "# a note about [brackets]\n");
  fs::create_directories(dir.file("stale"));

  console_quiet = 1;
  pause_flag = 1;
  replace_mode = 1;
  replace_row = 2;
  replace_row_handed = 1;
  replace_pair left;
  left.key = "[LEFT]";
  left.key_length = 6;
  left.format = "%d";
  replace_list.push_back(left);
  std::string stale = "stale";
  set_output_dir(stale);
  std::string elsewhere = dir.file("stale/");
  set_project_dir(elsewhere);
  well_table.push_back(well_table_entry());
  lists().series.push_back(std::make_unique<time_series>());
  status.code = 7;
  status.fatal = 1;
  status.terminate = 1;
  status.value1 = 11;
  status.value2 = 12;
  status_set_item("stale item");
  status_set_file("stale.file");
  file_handle stale_summary;
  ASSERT_TRUE(file_open("w", stale_summary, dir.file("stale/stale.sum")));
  set_summary_target(&stale_summary);
  set_driver_watcher([](model_record*, const std::string& event) {
    if (event != "load_project") return;
    at_load.console_quiet = console_quiet;
    at_load.series = lists().series.size();
    at_load.wells = well_table.size() + static_cast<std::size_t>(active_well_count());
    at_load.replace_row = replace_row;
  });

  const std::string console = run(dir.path(), "minimal.prj");
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(at_load.console_quiet, 0);
  EXPECT_EQ(at_load.series, 0u);
  EXPECT_EQ(at_load.wells, 0u);
  EXPECT_EQ(at_load.replace_row, 0);
  EXPECT_NE(console.find("Running...."), std::string::npos);
  EXPECT_EQ(console.find("unable to match replace pair"), std::string::npos);
  EXPECT_EQ(pause_flag, 0);
  EXPECT_EQ(status.value1, 0);
  EXPECT_EQ(status.value2, 0);
  EXPECT_STREQ(status.item, "");
  EXPECT_STREQ(status.file, "");
  EXPECT_EQ(status.fatal, 0);
  // The outputs are next to the project file, not in the folders set before.
  EXPECT_TRUE(fs::exists(dir.file("minimal.sum")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("stale")), {}), 1);  // stale.sum
  EXPECT_EQ(read_file(dir.file("stale/stale.sum")), "");  // no message of the run went there
  EXPECT_TRUE(replace_list.empty());
  EXPECT_EQ(replace_mode, 0);
  EXPECT_EQ(summary_target(), nullptr);
  file_close(stale_summary);
  reset_file_folders();
}

// A driver of a family of runs hands each run its values: a calibration trial
// its keys with their values, a batch run its row of the value file (over the
// project's REPLACE_LINE) and its run number for the names of written files.
TEST_F(RunIsolation, TheHandOverGivesTheRunItsValues) {
  test_support::temp_folder dir;
  copy_grids(dir.path());
  write_file(dir.file("k.lst"), "1\n[INT] \"%.1f\"\n");
  write_file(dir.file("k.vals"), "30.0\n40.0\n50.0\n");
  const std::string cards = minimal_cards("k") + "RAIN_INTENSITY   [INT]\nRAIN_DURATION    6\n";
  write_file(dir.file("trial.prj"), "TORVAPROJECT\n" + cards);
  write_file(dir.file("batch.prj"),
             "TORVAPROJECT\nREPLACE_PARAMS k.lst\nREPLACE_LINE 1\nREPLACE_VALS k.vals\n" + cards);
  test_support::scoped_cwd here(dir.path());

  // Calibration trial: the driver reads the list once and writes its values in.
  run_handover trial;
  ASSERT_EQ(read_replace_list("k.lst", trial.pairs), 0);
  ASSERT_EQ(trial.pairs.size(), 1u);
  EXPECT_TRUE(replace_list.empty());  // the driver's list is its own
  trial.pairs[0].double_value = 12.5;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_project("temp", "trial.prj", trial), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(read_file("k.sum").find("[INT]          = 12.5"), std::string::npos);
  EXPECT_NE(read_file("k.sum").find("uniform rainfall of   12.5 mm/h"), std::string::npos);
  EXPECT_TRUE(replace_list.empty());
  EXPECT_EQ(replace_mode, 0);

  // Batch run 2: row 3 of the value file (counted from 0: 2) and "0002_" names.
  run_handover batch;
  batch.value_row = 2;
  batch.numbered_output = true;
  batch.run_number = 2;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_project("-b3", "batch.prj", batch), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(read_file("0002_k.sum").find("uniform rainfall of   50.0 mm/h"), std::string::npos);
  // Nothing handed: the project's own REPLACE_LINE 1 and plain names.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_project("batch.prj", "batch.prj", nullptr), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(read_file("k.sum").find("uniform rainfall of   30.0 mm/h"), std::string::npos);

  // A pair whose format could not be used safely is refused before the run reads anything.
  run_handover bad;
  bad.pairs = trial.pairs;
  bad.pairs[0].format = "%n";
  ::testing::internal::CaptureStdout();
  run_project("temp", "trial.prj", bad);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("handed to the run has an unusable key or format"), std::string::npos);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(console.find("reading run parameters"), std::string::npos);
}

// Resident memory after 1,000 in-process runs of the minimal example stays
// within 1 MB of that after 10 runs.
long resident_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

TEST_F(RunIsolation, MemoryStaysFlatOverAThousandRuns) {
  test_support::temp_folder dir;
  for (const char* f : {"minimal.prj", "minimal.msk", "minimal.ele"})
    write_file(dir.file(f), read_file(example_dir + f));
  set_driver_watcher(nullptr);
  test_support::scoped_cwd here(dir.path());
  // The console of a thousand runs goes nowhere.
  std::fflush(stdout);
  const int saved_stdout = dup(1);
  FILE* null_stream = std::fopen("/dev/null", "w");
  ASSERT_NE(null_stream, nullptr);
  dup2(fileno(null_stream), 1);
  int failed_runs = 0;
  long after_ten = 0;
  std::string first_summary, first_hydrograph;
  for (int i = 1; i <= 1000; ++i) {
    if (run_project("minimal.prj", "minimal.prj", nullptr) != 0 || status.fatal != 0)
      ++failed_runs;
    if (i == 1) {
      first_summary = read_file("minimal.sum");
      first_hydrograph = read_file("minimal.otl");
    }
    if (i == 10) after_ten = resident_kb();
  }
  const long after_thousand = resident_kb();
  std::fflush(stdout);
  dup2(saved_stdout, 1);
  close(saved_stdout);
  std::fclose(null_stream);
  EXPECT_EQ(failed_runs, 0);
  // The last run writes what the first wrote.
  EXPECT_FALSE(first_summary.empty());
  EXPECT_EQ(read_file("minimal.sum"), first_summary);
  EXPECT_EQ(read_file("minimal.otl"), first_hydrograph);
#ifndef TORVA_TEST_ASAN
  // The sanitizer keeps freed blocks in quarantine: its figures say nothing here.
  ASSERT_GT(after_ten, 0);
  std::printf("resident memory: %ld kB after 10 runs, %ld kB after 1,000\n", after_ten,
              after_thousand);
  EXPECT_LE(after_thousand - after_ten, 1024) << after_ten << " kB after 10 runs, "
                                              << after_thousand << " kB after 1,000";
#else
  (void)after_ten;
  (void)after_thousand;
#endif
}

}  // namespace
