// The project-run driver: the order of the set-up chain and the time loop with
// the status checks between them, how pending, self-reported and warning codes
// stop or continue a run, the analyzer notices, the quiet rules and the
// run-time record. Runs use a copy of the minimal example in a temporary folder.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "output/output.h"
#include "base/base.h"
#include "run/driver.h"
#include "run/model_record.h"
#include "run/test_seams.h"
#include "support/program_runner.h"

namespace {

using test_support::count_occurrences;
using test_support::read_file;

// What the watcher does during a run.
struct run_plan {
  std::string inject_after;  // event after which a status is raised
  // Written to status.code as it stands; ignored when self_reported is set, because that path
  // leaves the code at 0 and raises only the fatal flag.
  int inject_code = 0;
  bool self_reported = false;  // the step printed its own message and reported it
  int passes = 1;              // the loop ends after this many passes
  bool analyzers = false;      // the project asks for an analyzer file
  bool all_contam = false;     // ALL_CONTAM_OUTPUT
  bool ov_trans = false;       // overland constituent transport
  bool chan_trans = false;     // channel constituent transport
  bool quiet = false;          // SUPER_QUIET
};

// The watcher handed to the driver is a plain function, so it shares its state with the tests
// through these globals. SetUp resets most of them; status_at_load and loop_threads keep their
// last value until a run writes them again.
run_plan plan;
std::vector<std::string> events;
std::vector<int> notices;
int analyzers_destroyed = 0;
std::string summary_path;
int optimize_seen = -1;
status_record status_at_load;
int loop_threads = 0;  // team size a parallel loop of the overland step gets

// Records the driver's own notices; event start and end come from the steps.
struct recording_analyzer : analyzer {
  void notify(model_record*, int code) override {
    // Other codes are dropped, so the expected lists hold only set-up done (8), pass done (1),
    // normal end (16) and stop on a pending code (32).
    if (code == 8 || code == 1 || code == 16 || code == 32) notices.push_back(code);
  }
  // Counting destructions shows that a run releases its analyzer list exactly once, however it
  // ends.
  ~recording_analyzer() override { ++analyzers_destroyed; }
};

// Called by the driver with each event name. It logs the event first, then adjusts the record at
// the points where the later steps will read it, and raises the planned status last, so the
// driver's next look at the status sees it.
void watch(model_record* rec, const std::string& event) {
  events.push_back(event);
  if (event == "load_project") {
    // Taken before any injection below, so it shows the status the driver itself had at loading.
    status_at_load = status;
    auto a = std::make_unique<recording_analyzer>();
    // The old list must move into next before the new analyzer becomes the head; the other way
    // round the assignment would destroy the analyzers already listed.
    a->next = std::move(rec->analyzer_list);
    rec->analyzer_list = std::move(a);
    rec->project_options.analyzers_flag = plan.analyzers ? 1 : 0;
    rec->all_contam_output = plan.all_contam ? 1 : 0;
    rec->ov_con_trans = plan.ov_trans ? 1 : 0;
    if (plan.ov_trans) rec->num_contam = 1;  // one uniform contaminant
    rec->chan_con_trans = plan.chan_trans ? 1 : 0;
    if (plan.quiet) rec->super_quiet = 1;
  }
  // Read here because a results holder given by the caller should have switched the flag on by
  // this point.
  if (event == "check_project_options") optimize_seen = rec->optimize_flag;
  if (event == "overland_flow_step") {
#pragma omp parallel
    {
#pragma omp single
      // One thread writes the shared counter, so there is no race; the value is the team size that
      // any parallel region opened at this point of the run gets.
      loop_threads = omp_get_num_threads();
    }
  }
  if (event == "open_project_files") {
    // When the project has opened no summary file, one is supplied and made the summary target, so
    // that the path recorded below always names a file the run writes to.
    if (!rec->summary_file.is_open()) {
      file_open("w", rec->summary_file, "driver_test.sum");
      set_summary_target(&rec->summary_file);
    }
    summary_path = rec->summary_file.name;
  }
  if (event == "event_end_step") {
    int pass = 0;
    // The current event is already in the list, so the first pass counts as 1. With passes = 2 the
    // flag becomes 1 after the first pass (1 < 2) and 0 after the second. This overrides whatever
    // the end step decided.
    for (const std::string& e : events) pass += e == "event_end_step";
    rec->run_flag = pass < plan.passes ? 1 : 0;
  }
  if (event == plan.inject_after) {
    // Loop steps recur in each pass; without clearing the name, a plan of several passes would
    // raise the status again.
    plan.inject_after.clear();  // once
    if (plan.self_reported) {
      status.code = 0;
      status.fatal = 1;
    } else {
      status.code = plan.inject_code;
    }
  }
}

class Driver : public ::testing::Test {
 protected:
  // Also called directly by tests that run several cases, to return the plan, the logs and the
  // project files to their starting state between runs.
  void SetUp() override {
    saved_status_ = status;
    // Runs append to this file, so a leftover would break the checks that expect exactly one time
    // line.
    std::remove(dir_.file("out_time.out").c_str());  // cases in a loop start afresh
    for (const char* f : {"minimal.prj", "minimal.msk", "minimal.ele"})
      test_support::write_file(dir_.file(f), read_file(std::string(TORVA_SOURCE_DIR) +
                                                       "/examples/minimal/" + f));
    plan = run_plan();
    events.clear();
    notices.clear();
    analyzers_destroyed = 0;
    summary_path.clear();
    optimize_seen = -1;
    set_driver_watcher(watch);
  }
  void TearDown() override {
    // The watcher is global to the process; left in place it would go on acting on runs started by
    // other tests.
    set_driver_watcher(nullptr);
    status = saved_status_;
  }
  // Runs the example in the temporary folder; returns what the console received.
  std::string run(const std::string& option = "minimal.prj",
                  const std::string& project = "minimal.prj", calib_results* results = nullptr) {
    // Output names are relative, so the working folder decides where they land. It is restored on
    // return, which is why tests build full paths with dir_.file afterwards.
    test_support::scoped_cwd here(dir_.path());
    ::testing::internal::CaptureStdout();
    result_ = run_project(option, project, results);
    return ::testing::internal::GetCapturedStdout();
  }
  test_support::temp_folder dir_;
  status_record saved_status_;
  // Starts at -1, a value none of the tests expects, so a result that was never set cannot pass
  // for a normal 0.
  int result_ = -1;
};

// Expected events of a set-up with no optional steps. Steps without a "check" after them matter: a
// status raised there is acted on only at the next check, after further steps have run. The lone
// check is the eighth, which setup_with relies on when it is asked for position 8.
const std::vector<std::string> setup_order = {
    "load_project", "check",
    "check_project_options", "check",
    "open_project_files", "check",
    "print_startup_info",
    "setup_time_steps", "check",
    "setup_input_data", "check",
    "setup_map_series_output", "check",
    "write_linknode_headers", "check",
    "check",  // after the two constituent outputs, also when neither is wanted
    "build_cell_connectivity", "check",
    "compute_cell_slopes", "check",
    "setup_event_input", "check",
    "init_soil_and_lake_storage", "check",
    "init_channel_state", "check",
    "alloc_calib_results",
    "init_volp_exchange", "check",
    "shift_relative_time_series",
    "setup_xy_output", "check",
    "init_overland_volume",
    "init_contam_mass",
    "setup_clock_schedule", "check",
    "notify_analyzers(8)",
};

// Steps of one pass in calling order, without the checks, which one_pass adds after each of them.
const std::vector<std::string> loop_steps = {
    "clock_step", "precip_event_step", "event_start_step", "rain_to_cells_step",
    "apply_rain_step", "ov_point_source_step", "infiltration_step", "hmet_step",
    "soil_et_step", "sacramento_step", "congw_step", "soil_contam_step",
    "overland_flow_step", "superlink_step", "ov_sed_contam_step", "ov_contam_exchange_step",
    "ov_contam_transport_step", "groundwater_step", "overland_lake_step",
    "channel_routing_step", "chan_point_input_step", "peak_outflow_step",
    "chan_sed_contam_step", "chan_contam_exchange_step", "chan_contam_transport_step",
    "progress_line_step", "event_end_step", "event_exchange_step", "event_finish_step",
    "timeseries_output_step", "map_output_step",
};

std::vector<std::string> one_pass() {
  std::vector<std::string> pass;
  for (const std::string& s : loop_steps) {
    pass.push_back(s);
    pass.push_back("check");
  }
  // No check follows this notice, so a code raised here is still pending when the driver decides
  // whether to go on.
  pass.push_back("notify_analyzers(1)");
  return pass;
}

// Builds the full event list of a run that ends normally: set-up, the given number of passes, then
// the summary with its check and the closing notice. The set-up list is taken by value and
// extended in place.
std::vector<std::string> normal_run(std::vector<std::string> setup, int passes) {
  for (int p = 0; p < passes; ++p) {
    const std::vector<std::string> pass = one_pass();
    setup.insert(setup.end(), pass.begin(), pass.end());
  }
  for (const char* e : {"write_run_summary", "check", "notify_analyzers(16)"}) setup.push_back(e);
  return setup;
}

// Returns the set-up order with extra events placed before the nth occurrence of a name. If there
// are fewer occurrences, the order comes back unchanged.
std::vector<std::string> setup_with(std::vector<std::string> extra, const std::string& before,
                                    int nth = 1) {
  std::vector<std::string> s = setup_order;
  int seen = 0;
  for (auto it = s.begin(); it != s.end(); ++it)
    if (*it == before && ++seen == nth) {
      // Inserting invalidates the iterator, so the loop has to end right after it.
      s.insert(it, extra.begin(), extra.end());
      break;
    }
  return s;
}

TEST_F(Driver, StepOrderAndStatusChecks) {
  plan.passes = 2;
  run();
  EXPECT_EQ(events, normal_run(setup_order, 2));
  // Two passes give two notices of code 1 between the single 8 and the single 16.
  EXPECT_EQ(notices, (std::vector<int>{8, 1, 1, 16}));
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(analyzers_destroyed, 1);
}

TEST_F(Driver, ConditionalSetUpSteps) {
  // Both constituent outputs share the one check that follows them.
  plan.all_contam = plan.ov_trans = plan.chan_trans = true;
  run();
  EXPECT_EQ(events, normal_run(setup_with({"setup_contam_map_output", "setup_contam_chan_output"},
                                          "check", 8),
                               1));
  SetUp();
  // With overland transport off, only the channel output is set up, still ahead of the same shared
  // check.
  plan.all_contam = plan.chan_trans = true;
  run();
  EXPECT_EQ(events, normal_run(setup_with({"setup_contam_chan_output"}, "check", 8), 1));
  // Constituent transport alone asks for no constituent outputs.
  SetUp();
  plan.ov_trans = plan.chan_trans = true;
  run();
  EXPECT_EQ(events, normal_run(setup_order, 1));
  // The analyzer file is read after the clock set-up, without a check.
  SetUp();
  plan.analyzers = true;
  run();
  EXPECT_EQ(events, normal_run(setup_with({"read_analyzers"}, "notify_analyzers(8)"), 1));
}

// One injected status and the state it must leave behind.
struct status_case {
  const char* name;
  const char* inject_after;
  int code;
  bool self_reported;
  int passes;
  const char* last_events;  // the run's events end with these two
  std::vector<int> notices;
  // Return value of run_project. It stays 0 even when the run stopped on an error; only a code
  // still pending outside a check is returned.
  int result;
  int fatal;
  bool running;  // "Running...." printed
};

// The same code ends differently by where it is raised. 4000 after hmet_step meets a check, which
// makes it fatal, and the run returns 0 with no closing notice. 4000 after notify_analyzers(1)
// meets no check, so it is returned as it is, with notice 32 and fatal still 0. Warnings such as
// 55 and 14 pass the checks and the run reaches notice 16.
TEST_F(Driver, StatusStopsOrContinues) {
  const std::vector<status_case> cases = {
      {"error in set-up", "setup_input_data", 3, false, 1, "setup_input_data check", {}, 0, 1,
       false},
      {"self-reported in set-up", "init_channel_state", 0, true, 1, "init_channel_state check",
       {}, 0, 1, false},
      {"error where no check follows", "print_startup_info", 3, false, 1,
       "setup_time_steps check", {}, 0, 1, false},
      {"error before the analyzer set-up", "init_contam_mass", 3, false, 1,
       "setup_clock_schedule check", {}, 0, 1, false},
      {"warning in set-up", "setup_time_steps", 55, false, 1, "check notify_analyzers(16)",
       {8, 1, 16}, 0, 0, true},
      {"pending at the end of set-up", "notify_analyzers(8)", 4000, false, 1,
       "notify_analyzers(8) notify_analyzers(32)", {8, 32}, 4000, 0, false},
      {"error in the loop", "hmet_step", 4000, false, 1, "hmet_step check", {8}, 0, 1, true},
      {"self-reported in the loop", "overland_flow_step", 0, true, 1,
       "overland_flow_step check", {8}, 0, 1, true},
      {"warning in the loop", "soil_et_step", 14, false, 1, "check notify_analyzers(16)",
       {8, 1, 16}, 0, 0, true},
      {"pending after a pass, run going on", "notify_analyzers(1)", 4000, false, 3,
       "notify_analyzers(1) notify_analyzers(32)", {8, 1, 32}, 4000, 0, true},
      {"pending after the last pass", "notify_analyzers(1)", 77, false, 1,
       "notify_analyzers(1) notify_analyzers(32)", {8, 1, 32}, 77, 0, true},
      {"error in the run summary", "write_run_summary", 59, false, 1, "write_run_summary check",
       {8, 1}, 0, 1, true},
      {"warning in the run summary", "write_run_summary", 55, false, 1,
       "check notify_analyzers(16)", {8, 1, 16}, 0, 0, true},
  };
  for (const status_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    plan.inject_after = c.inject_after;
    plan.inject_code = c.code;
    plan.self_reported = c.self_reported;
    plan.passes = c.passes;
    const std::string console = run();
    // Guards the index below: with fewer than two events the unsigned subtraction would wrap
    // round.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2] + " " + events.back(), c.last_events);
    EXPECT_EQ(notices, c.notices);
    EXPECT_EQ(result_, c.result);
    EXPECT_EQ(status.fatal, c.fatal);
    // The line marks entry into the loop, so it is absent for stops in set-up, including a code
    // pending after the last set-up notice.
    EXPECT_EQ(console.find("Running....\n") != std::string::npos, c.running);
    // The run-time record is written once on each way out, failed runs included.
    EXPECT_EQ(count_occurrences(read_file(dir_.file("out_time.out")), "total time (s): "), 1);
    EXPECT_EQ(analyzers_destroyed, 1);
  }
}

TEST_F(Driver, ReportedMessagesReachTheConsole) {
  plan.inject_after = "setup_time_steps";
  plan.inject_code = 55;
  const std::string console = run();
  EXPECT_NE(console.find("\nWarning: Write hydrograph time step not specified, defaulting to 1 "
                         "hour.\n"),
            std::string::npos);
}

// Here the status comes from the loading step itself, not from the watcher, and the first check
// stops the run.
TEST_F(Driver, MissingProjectFileStopsAfterLoading) {
  const std::string console = run("nowhere.prj", "nowhere.prj");
  EXPECT_NE(console.find("\nError: The specified project file was not found.\n"),
            std::string::npos);
  EXPECT_EQ(events, (std::vector<std::string>{"load_project", "check"}));
  // The return value alone does not show this failure; the fatal flag does.
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(console.find("Running...."), std::string::npos);
  EXPECT_EQ(count_occurrences(read_file(dir_.file("out_time.out")), "total time (s): "), 1);
  // A path beyond 1,023 characters is not cut down to some other file's name.
  SetUp();
  // 1,100 characters plus the 12 of "/minimal.prj" make 1,112, past the limit.
  const std::string overlong = std::string(1100, 'd') + "/minimal.prj";
  run("x", overlong);
  EXPECT_EQ(events, (std::vector<std::string>{"load_project", "check"}));
  EXPECT_EQ(status.fatal, 1);
}

// The near misses cover both directions: "-msx" extends a known option and "-mls" cuts one short.
// Neither may silence the run, and the time file is written in every case.
TEST_F(Driver, ToolboxOptionsSilenceTheConsoleOnlyWhenMatchedWhole) {
  struct option_case {
    const char* option;
    bool silent;
  };
  const std::vector<option_case> cases = {
      {"-slm", true}, {"-ms", true},  {"-tr", true},  {"-mlsl", true}, {"-sl", false},
      {"-msx", false}, {"-t", false}, {"-trv", false}, {"-mls", false}, {"temp", false},
  };
  for (const option_case& c : cases) {
    SCOPED_TRACE(c.option);
    SetUp();
    const std::string console = run(c.option);
    for (const char* line : {"total time to init(s): ", "Running....\n", "Run time: "})
      EXPECT_EQ(console.find(line) == std::string::npos, c.silent) << line;
    EXPECT_EQ(count_occurrences(read_file(dir_.file("out_time.out")), "total time (s): "), 1);
  }
}

TEST_F(Driver, RunningLineGoesIntoTheSummaryWhateverTheQuietSettings) {
  plan.quiet = true;
  const std::string console = run("-ms");
  EXPECT_EQ(console.find("Running...."), std::string::npos);
  EXPECT_EQ(console.find("total time to init"), std::string::npos);
  ASSERT_FALSE(summary_path.empty());
  // A relative name was opened inside the temporary folder, but the working folder has been
  // restored by now, so it is resolved against that folder.
  const std::string path =
      summary_path[0] == '/' ? summary_path : dir_.file(summary_path);
  EXPECT_EQ(count_occurrences(read_file(path), "Running.... \n\n"), 1);
  // SUPER_QUIET alone silences the set-up lines; the run time is still printed.
  SetUp();
  plan.quiet = true;
  const std::string quiet_console = run();
  EXPECT_EQ(quiet_console.find("Running...."), std::string::npos);
  EXPECT_NE(quiet_console.find("Run time: "), std::string::npos);
}

// There is no SetUp between the two runs, so the notices add up and the out_time.out lines
// accumulate. The second run still ends after one pass, since the end-step count is then 2, which
// is not below 1.
TEST_F(Driver, TwoRunsInOneProcessEachStartCleared) {
  run();
  ASSERT_EQ(result_, 0);
  // Leaves every status field dirty, so the zeros seen at loading can only come from the driver
  // clearing them.
  status.code = 7;
  status.fatal = 1;
  status.terminate = 1;
  run();
  EXPECT_EQ(status_at_load.code, 0);
  EXPECT_EQ(status_at_load.fatal, 0);
  EXPECT_EQ(status_at_load.terminate, 0);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(notices, (std::vector<int>{8, 1, 16, 8, 1, 16}));
  const std::string times = read_file(dir_.file("out_time.out"));
  EXPECT_EQ(count_occurrences(times, "total time (s): "), 2);
  // Two line ends for two records: each run appends exactly one line.
  EXPECT_EQ(count_occurrences(times, "\n"), 2);
}

// NUM_THREADS sets the team of the run's parallel loops for that run only: a
// later run in the same process gets the processor count again.
TEST_F(Driver, NumThreadsCardSetsTheLoopTeam) {
  const int saved_threads = omp_get_max_threads();
  // A caller's setting of 3 differs from the card's 2, so the first run shows that the card wins
  // over what was set before.
  omp_set_num_threads(3);
  const std::string plain = read_file(dir_.file("minimal.prj"));
  test_support::write_file(dir_.file("minimal.prj"), plain + "NUM_THREADS 2\n");
  // Zeroed so that a run that never reaches the overland step cannot pass on an old value.
  loop_threads = 0;
  const std::string console = run();
  EXPECT_NE(console.find("Setting the thread level to 2.\n"), std::string::npos);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(loop_threads, 2);

  test_support::write_file(dir_.file("minimal.prj"), plain);
  loop_threads = 0;
  run();
  // Without the card the team is neither the 2 of the previous run nor the caller's 3, but the
  // count held in process_info, unless that happens to be equal.
  EXPECT_EQ(loop_threads, process_info.thread_count);
  // The thread setting outlives the test, so the earlier value is put back for those that follow.
  omp_set_num_threads(saved_threads);
}

TEST_F(Driver, ResultsHolderIsUsedAndKept) {
  calib_results holder;
  run("temp", "minimal.prj", &holder);
  // Passing a holder is what turns the flag on; the project file is the same as in the other
  // tests.
  EXPECT_EQ(optimize_seen, 1);
  // The run frees the per-location vectors; the flat buffers stay the caller's.
  EXPECT_EQ(holder.loc_peaks, nullptr);
  EXPECT_EQ(holder.loc_volumes, nullptr);
  EXPECT_NE(holder.sim_peaks, nullptr);
  EXPECT_NE(holder.sim_volumes, nullptr);
  // The caller owns these buffers after the run and has to release them.
  calib_results_free_buffers(holder);
  EXPECT_EQ(result_, 0);
}

// Starts the built program as a separate process, without the watcher, so the loop ends by the
// project's own end tests and the exit status can be seen.
TEST(ProgramRun, MinimalExampleRunsToANormalEnd) {
  test_support::temp_folder dir;
  // mkdir makes one level at a time, so the parent folder has to come first.
  ASSERT_EQ(mkdir(dir.file("examples").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.file("examples/minimal").c_str(), 0777), 0);
  const std::string example = dir.file("examples/minimal/");
  for (const char* f : {"minimal.prj", "minimal.msk", "minimal.ele"})
    test_support::write_file(example + f, read_file(std::string(TORVA_SOURCE_DIR) +
                                                    "/examples/minimal/" + f));
  const auto r = test_support::run_command("cd '" + example + "' && '" TORVA_EXE
                                           "' minimal.prj");
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_NE(r.output.find("Running....\n"), std::string::npos);
  EXPECT_NE(r.output.find("Run time: "), std::string::npos);
  EXPECT_EQ(count_occurrences(read_file(example + "out_time.out"), "total time (s): "), 1);

  // Started from the folder above, the project finds its inputs next to the
  // project file and writes its outputs there, not into the working folder.
  const auto above = test_support::run_command("cd '" + dir.path() + "' && '" TORVA_EXE
                                               "' examples/minimal/minimal.prj");
  EXPECT_EQ(above.exit_status, 0) << above.output;
  EXPECT_NE(above.output.find("Running....\n"), std::string::npos);
  // The second start appends to the file of the first, hence 2; a record written to the working
  // folder would leave it at 1.
  EXPECT_EQ(count_occurrences(read_file(example + "out_time.out"), "total time (s): "), 2);
  EXPECT_NE(read_file(example + "minimal.sum").find("Running...."), std::string::npos);
  // access returns -1 when the file does not exist.
  EXPECT_EQ(access(dir.file("out_time.out").c_str(), F_OK), -1);
  EXPECT_EQ(access(dir.file("minimal.sum").c_str(), F_OK), -1);
  // A missing project file ends with a failure status.
  const auto missing = test_support::run_command("cd '" + example + "' && '" TORVA_EXE
                                                 "' absent.prj");
  // The process reports 1 here, although run_project returns 0 for a missing project file.
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.output.find("Error: The specified project file was not found."),
            std::string::npos);
}

}  // namespace
