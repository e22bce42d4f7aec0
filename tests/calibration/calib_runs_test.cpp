// The results holder of a run, one calibration trial and the Monte Carlo
// sampler: the holder filled event by event at the outlet and the result
// locations, trials that take their parameter values in list order and write
// numbered files, the C standard's example generator, fixed parameters, the
// best trial, the trial log and best.out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "calibration/calibration.h"
#include "input/input.h"
#include "meteo/meteo.h"
#include "run/driver.h"
#include "run/model_record.h"
#include "run/test_seams.h"
#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// Only the two grid files are read from this source folder. Each test gets copies in its own
// temporary folder, so whatever a run writes lands there.
const std::string example_dir = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";

// F_OK asks only whether the name exists, not whether it can be read. Relative names are resolved
// against the folder that the fixture has entered.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The example's grid and run cards without its rain and roughness.
std::string minimal_cards(const std::string& summary) {
  // The cards end without MANNING_N, OUTSLOPE and RAIN_INTENSITY. A test that runs the model
  // appends them as numbers or as keys of the replacement list. The summary name is an argument so
  // that a test can look for its numbered form afterwards.
  return "WATERSHED_MASK   minimal.msk\nELEVATION        minimal.ele\n"
         "SUMMARY          " + summary + "\nOUTLET_HYDRO     minimal.otl\n"
         "GRIDSIZE         30\nROWS             3\nCOLS             3\n"
         "START_DATE       2020 6 1\nSTART_TIME       12 0\nTOT_TIME         30\n"
         "TIMESTEP         10\nOUTROW           3\nOUTCOL           2\nHYD_FREQ         5\n"
         "MAP_FREQ         60\nPRECIP_UNIF\nRAIN_DURATION    10\n";
}

void copy_grids(const temp_folder& dir) {
  for (const char* f : {"minimal.msk", "minimal.ele"})
    write_file(dir.file(f), read_file(example_dir + f));
}

// What the watcher saw of the last run.
struct seen_values {
  // One load_project step is counted per run, so 0 proves that a trial or mode was refused before
  // any run began.
  int loads = 0;
  double manning_n = 0.0, rain_intensity = 0.0, outslope = 0.0;
  // The negative start value means "not captured yet". The watcher tests it to keep the first
  // finished event and pass over later calls.
  double peak_q = -1.0, vol_discharge_evt = -1.0;
  bool own_holder = false;
};
// Shared by the tests because the watcher is a plain function and carries no state of its own.
// SetUp resets it, and a test that makes a second check of the load count must reset it again.
seen_values seen;

// Called by the driver at named steps of a run. It copies values out of the record, so the tests
// can compare them after the run without holding a pointer to the record.
void watch(model_record* rec, const std::string& step) {
  if (step == "load_project") {
    ++seen.loads;
  } else if (step == "compute_cell_slopes") {
    // These are the values in force in the model, after the keys of the project file were
    // replaced. With several runs the last one overwrites the earlier ones.
    seen.manning_n = rec->manning_n;
    seen.rain_intensity = rec->rain_intensity;
    seen.outslope = rec->outslope;
  } else if (step == "event_finish_step" && rec->events_finished == 1 && seen.peak_q < 0.0) {
    seen.peak_q = rec->peak_q;
    seen.vol_discharge_evt = rec->vol_discharge_evt;
    // Both conditions are needed: a holder passed in by the caller is also non-null, but does not
    // carry results_owned == 1.
    seen.own_holder = rec->results_out != nullptr && rec->results_owned == 1;
  }
}

class CalibRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global status record is saved first and restored last, so a test that ends in a fatal
    // status does not pass it on to the next one.
    saved_ = status;
    seen = seen_values();
    set_driver_watcher(watch);
    reset_file_folders();
    copy_grids(dir_);
    // Entered only after the grids are in place. The pointer lets TearDown leave the folder at a
    // chosen moment, before dir_ is destroyed.
    cwd_ = std::make_unique<test_support::scoped_cwd>(dir_.path());
  }
  void TearDown() override {
    cwd_.reset();
    // Cleared so that tests outside this fixture do not report into seen.
    set_driver_watcher(nullptr);
    reset_file_folders();
    status = saved_;
  }
  temp_folder dir_;
  std::unique_ptr<test_support::scoped_cwd> cwd_;
  status_record saved_;
};

// --- The results holder.

TEST_F(CalibRuns, MinimalRunFillsTheOutletEntry) {
  write_file("p.prj", "TORVAPROJECT\n" + minimal_cards("p.sum") +
                          "MANNING_N 0.1\nOUTSLOPE 0.01\nRAIN_INTENSITY 20\n");
  calib_results holder;
  ::testing::internal::CaptureStdout();
  // The caller passes its own holder here, which is why own_holder must stay false and why the
  // buffers are still readable after the run.
  run_project("temp", "p.prj", &holder);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(status.fatal, 0) << out;
  EXPECT_EQ(holder.event_count, 1);
  EXPECT_EQ(holder.values_per_event, 1);
  ASSERT_NE(holder.sim_peaks, nullptr);
  EXPECT_GT(seen.peak_q, 0.0);
  EXPECT_GT(seen.vol_discharge_evt, 0.0);
  // Entries count from 1. The comparison is exact because the value is stored without conversion
  // when the outlet discharge is not in cfs.
  EXPECT_EQ(holder.sim_peaks[1], seen.peak_q);
  EXPECT_EQ(holder.sim_volumes[1], seen.vol_discharge_evt);
  EXPECT_EQ(holder.sim_peaks[2], calib_unfilled_value);  // the spare entry
  EXPECT_FALSE(seen.own_holder);
  // The buffers outlive the run and belong to the holder's owner, here the test.
  calib_results_free_buffers(holder);
}

// An OPTIMIZE run without a driver makes its own holder and frees it whole.
TEST_F(CalibRuns, OptimizeRunOwnsItsHolder) {
  write_file("p.prj", "TORVAPROJECT\n" + minimal_cards("p.sum") +
                          "MANNING_N 0.1\nOUTSLOPE 0.01\nRAIN_INTENSITY 20\nOPTIMIZE opt.out\n");
  ::testing::internal::CaptureStdout();
  // With a null holder the OPTIMIZE card alone must make the run create one. The watcher is the
  // only witness, since the holder is gone when the run returns.
  run_project("p.prj", "p.prj", nullptr);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.fatal, 0) << out;
  EXPECT_TRUE(seen.own_holder) << out;
}

// Event start and finish driven on a record: flat buffers event by event,
// outlet first, then the result locations.
TEST(CalibHolder, EventsFillTheirEntries) {
  struct layout_case {
    int events, locations, cfs;
  };
  // The layouts cover the outlet alone, the outlet with conversion to cubic feet, and the outlet
  // with two result locations.
  for (const layout_case c : {layout_case{3, 0, 0}, layout_case{3, 0, 1}, layout_case{2, 2, 0}}) {
    SCOPED_TRACE(std::to_string(c.events) + " events, " + std::to_string(c.locations) +
                 " locations, cfs " + std::to_string(c.cfs));
    auto rec = std::make_unique<model_record>();
    calib_results holder;
    rec->optimize_flag = 1;
    rec->results_out = &holder;
    rec->num_events = c.events;
    rec->qout_cfs = c.cfs;
    // No project is loaded here, so the location flag, count and tables are set by hand. They must
    // be in place before alloc_calib_results sizes the buffers from them.
    if (c.locations > 0) {
      rec->in_hyd_location_flag = 1;
      rec->num_hyd_locations = c.locations;
      rec->optim_peak.alloc(max_hyd_locations, "optim_peak");
      rec->optim_volume.alloc(max_hyd_locations, "optim_volume");
    }
    alloc_calib_results(rec.get());
    const int v = c.locations + 1;
    ASSERT_EQ(holder.values_per_event, v);
    ASSERT_EQ(holder.event_count, c.events);
    for (int e = 1; e <= c.events; ++e) {
      rec->event_num = e;
      // The order within an event matters: reset, then the location values, then the row. For
      // event 2 the check below shows that the location peaks of event 1 were wiped.
      reset_optimisation_tables(rec.get());
      for (int k = 1; k <= c.locations; ++k) {
        EXPECT_EQ(holder.loc_peaks[k], calib_unfilled_value);
        // Each number encodes its event and location, so a value in the wrong entry is recognised:
        // event 2 at location 2 gives 22 and 2002.
        rec->optim_peak[k] = 10.0 * e + k;
        rec->optim_volume[k] = 1000.0 * e + k;
      }
      rec->peak_q = 1.0 * e;
      rec->vol_discharge_evt = 100.0 * e;
      optimisation_row(rec.get());
    }
    // 35.32 is the number of cubic feet in a cubic metre, applied to peaks and volumes alike.
    const double f = c.cfs ? 35.32 : 1.0;
    for (int e = 1; e <= c.events; ++e) {
      // The outlet leads each event's group of v entries. With two locations v is 3, so event 2
      // starts at (2 - 1) * 3 + 1 = 4 and its location 2 is entry 6.
      EXPECT_DOUBLE_EQ(holder.sim_peaks[(e - 1) * v + 1], 1.0 * e * f);
      EXPECT_DOUBLE_EQ(holder.sim_volumes[(e - 1) * v + 1], 100.0 * e * f);
    }
    if (c.cfs) {
      EXPECT_DOUBLE_EQ(holder.sim_peaks[1], 35.32);
      EXPECT_DOUBLE_EQ(holder.sim_volumes[1], 3532.0);
    }
    if (c.locations == 2) {
      EXPECT_EQ(holder.sim_peaks[4], 2.0);     // event 2 at the outlet
      EXPECT_EQ(holder.sim_peaks[6], 22.0);    // event 2 at location 2
      EXPECT_EQ(holder.sim_volumes[6], 2002.0);
      EXPECT_EQ(holder.loc_peaks[2], 22.0);
    }
    // Releasing drops the per-location working arrays but leaves the flat event buffers, which are
    // needed for scoring after the run. The owner frees those separately.
    release_calib_results(rec.get());
    EXPECT_EQ(holder.loc_peaks, nullptr);
    EXPECT_NE(holder.sim_peaks, nullptr);
    calib_results_free_buffers(holder);
  }
}

// A holder whose event 2 never ended, and one that was never sized, score
// 999999.99 against two observed events.
TEST_F(CalibRuns, UnfinishedOrMissingResultsScoreAsRejected) {
  auto rec = std::make_unique<model_record>();
  calib_results holder;
  rec->optimize_flag = 1;
  rec->results_out = &holder;
  rec->num_events = 2;
  alloc_calib_results(rec.get());
  // Only event 1 gets its row. Entry 2 keeps the unfilled marker, which must reject the whole
  // score instead of being compared as a number.
  rec->event_num = 1;
  rec->peak_q = 1.0;
  rec->vol_discharge_evt = 100.0;
  optimisation_row(rec.get());
  calib_objective obj;
  write_file("obs.txt", "2\n1 1 100 1\n1 1 100 1\n");
  ASSERT_EQ(read_observations("obs.txt", obj), 1);
  EXPECT_EQ(evaluate_objectives(obj, holder.sim_peaks, holder.sim_volumes, 0, 0, nullptr),
            calib_reject_score);
  EXPECT_EQ(obj.rmse, calib_reject_score);
  EXPECT_EQ(obj.hmle, calib_reject_score);
  release_calib_results(rec.get());
  calib_results_free_buffers(holder);

  // A run that fails at set-up leaves the holder unsized.
  const double x[] = {0.0};
  // No keys match the zero parameters passed below, so the rejection comes from the missing
  // project and not from the list.
  write_file("k.lst", "0\n");
  ::testing::internal::CaptureStdout();
  const double cost = run_calib_trial("k.lst", "no_such.prj", x, obj, 0, "temp");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(cost, calib_reject_score);
}

// --- One trial.

TEST_F(CalibRuns, TrialPutsValuesInListOrderAndNumbersItsFiles) {
  // The formats hold enough digits for 0.125, 25.0 and 0.02 to be written exactly, so the model
  // must read back the same numbers.
  write_file("k.lst", "3\n[N] \"%.3f\"\n[R] \"%.1f\"\n[S] \"%.4f\"\n");
  write_file("p.prj", "TORVAPROJECT\n" + minimal_cards("summary.txt") +
                          "MANNING_N [N]\nRAIN_INTENSITY [R]\nOUTSLOPE [S]\n");
  write_file("obs.txt", "1\n0.01 1 10 1\n");
  calib_objective obj;
  ASSERT_EQ(read_observations("obs.txt", obj), 1);
  // Parameter arrays count from 1 and element 0 is unused. The first key takes x[1], the second
  // x[2] and the third x[3].
  const double x[] = {0.0, 0.125, 25.0, 0.02};
  ::testing::internal::CaptureStdout();
  const double cost = run_calib_trial("k.lst", "p.prj", x, obj, 3, "temp");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(seen.loads, 1) << out;
  EXPECT_DOUBLE_EQ(seen.manning_n, 0.125);
  EXPECT_DOUBLE_EQ(seen.rain_intensity, 25.0);
  EXPECT_DOUBLE_EQ(seen.outslope, 0.02);
  EXPECT_TRUE(std::isfinite(cost));
  EXPECT_GT(cost, 0.0);
  // A score below the reject value shows that the trial was compared with the observation and not
  // merely refused.
  EXPECT_LT(cost, calib_reject_score);
  // The summary file gets the number prefix, so later runs need not overwrite it, and the plain
  // name must not appear.
  EXPECT_TRUE(exists("0000_summary.txt"));
  EXPECT_FALSE(exists("summary.txt"));
  EXPECT_TRUE(exists("0000_0_cost.out"));
  EXPECT_TRUE(exists("0000_0_obs.log"));
  EXPECT_EQ(obj.run_list.size(), 1u);

  // Three keys for two values: refused before any run.
  seen = seen_values();
  ::testing::internal::CaptureStdout();
  // The same list and values with a count of 2. Going on would need x[3], which lies beyond the
  // stated count.
  const double refused = run_calib_trial("k.lst", "p.prj", x, obj, 2, "temp");
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused, calib_reject_score);
  EXPECT_EQ(seen.loads, 0);
  EXPECT_NE(said.find("holds 3 keys, more than the 2 parameter values"), std::string::npos) << said;
}

// --- The sampler.

TEST(Rand15, PublishedSequenceFromSeedOne) {
  rand15 g(1);
  // From seed 1 the state becomes 1103515245 + 12345 = 1103527590, and dividing by 65536 gives
  // 16838, already below 32768.
  EXPECT_EQ(g.next(), 16838);
  EXPECT_EQ(g.next(), 5758);
  EXPECT_EQ(g.next(), 10113);
}

// Fake trials: the costs in turn, no run.
std::vector<double> fake_costs;
// Counts across trials and picks the cost in turn. A test sets it to 0 and fills fake_costs first,
// as an empty list would make the remainder undefined.
std::size_t fake_calls = 0;
double fake_trial(const std::string&, const std::string&, const double* x, calib_objective& obj,
                  int n, const std::string&) {
  const double cost = fake_costs[fake_calls++ % fake_costs.size()];
  calib_run_record r;
  r.cost = cost;
  r.param_count = n;
  // Copies n + 1 numbers, the unused element 0 included, so that the stored parameters keep
  // counting from 1.
  r.params.assign(x, x + n + 1);
  obj.run_list.push_back(r);
  return cost;
}

TEST_F(CalibRuns, DrawsLieInTheBoundsAndFixedParametersStay) {
  write_file("k.lst", "0\n");
  // After the three file names and the count comes one line per parameter: two numbers are bounds,
  // a single number fixes the value, and text after # is ignored.
  write_file("mc.in", "p.prj\nk.lst\nobs.txt\n3\n1 3\n0.5 # fixed\n0.5\n");
  montecarlo mc("mc.in", 1, 7u);
  ASSERT_EQ(mc.input_read, 1);
  ASSERT_EQ(mc.param_count, 3);
  const int draws = 10000;
  double sum = 0.0, sum2 = 0.0;
  bool inside = true;
  for (int k = 0; k < draws; ++k) {
    mc.draw_sample();
    const double s = mc.sample[1];
    // The upper bound is excluded because the generator's largest number, 32767, is divided by
    // 32768.
    inside = inside && s >= 1.0 && s < 3.0;
    sum += s;
    sum2 += s * s;
    EXPECT_EQ(mc.sample[2], 0.5);
    EXPECT_EQ(mc.sample[3], 0.5);
    // Stops at the first wrong fixed value, which would otherwise be reported up to 10000 times.
    if (mc.sample[2] != 0.5 || mc.sample[3] != 0.5) break;
  }
  EXPECT_TRUE(inside);
  const double mean = sum / draws;
  const double variance = sum2 / draws - mean * mean;
  EXPECT_NEAR(mean, 2.0, 0.02);
  // A uniform variable on a range of width 2 has variance 2 * 2 / 12 = 1/3. The tolerance is 3
  // percent of that.
  EXPECT_NEAR(variance, 1.0 / 3.0, 0.03 / 3.0);
  // The largest draw is 32767 / 32768 of the range.
  montecarlo top("mc.in", 1, 7u);
  top.minimum[1] = 1.0;
  top.maximum[1] = 2.0;
  double largest = 0.0;
  // About six times as many draws as there are distinct generator values, so draws close to the
  // top of the range are to be expected.
  for (int k = 0; k < 200000; ++k) {
    top.draw_sample();
    largest = std::max(largest, top.sample[1]);
  }
  EXPECT_LT(largest, 2.0);
}

TEST_F(CalibRuns, InputRefusals) {
  struct input_case {
    const char* text;
    const char* said;
  };
  const std::vector<input_case> cases = {
      {"p.prj\nk.lst\nobs.txt\ntwo\n", "line 4 of the Monte Carlo input file mc.in"},
      {"p.prj\nk.lst\nobs.txt\n1\nlow 2\n", "line 5 of the Monte Carlo input file mc.in"},
      {"p.prj\nk.lst\nobs.txt\n1\n1 high\n", "as the maximum"},
      {"p.prj\nk.lst\nobs.txt\n2\n1 2\n", "ends before the bounds"},
      {"p.prj\nk.lst\n", "gives no observation file name"},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file("mc.in", c.text);
    ::testing::internal::CaptureStdout();
    // The constructor reads the input and records the outcome in input_read. run_trials must then
    // make nothing, and the output is captured over both calls.
    montecarlo mc("mc.in", 1, 1u);
    const int made = mc.run_trials();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(mc.input_read, 0);
    EXPECT_EQ(made, 0);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_NE(out.find("Error: unable to read the input monte carlo file.\n"), std::string::npos);
  }
}

TEST_F(CalibRuns, BestTrialIsTheSmallestAbsoluteCost) {
  write_file("k.lst", "2\n[A] \"%.3f\"\n[B] \"%.3f\"\n");
  write_file("mc.in", "p.prj\nk.lst\nobs.txt\n2\n0 1\n10 20\n");
  // By absolute value the costs rank 1, 2, 3, so the second trial wins. best_cost keeps the sign,
  // hence -1.0.
  fake_costs = {3.0, -1.0, 2.0};
  fake_calls = 0;
  montecarlo mc("mc.in", 3, 11u);
  mc.trial = fake_trial;
  ASSERT_EQ(mc.run_trials(), 1);
  EXPECT_EQ(mc.best_cost, -1.0);
  // The second draw of the generator from the same seed.
  rand15 g(11u);
  // The first trial used one number for each of the two parameters. Skipping both brings this
  // generator to the start of the second trial.
  g.next();
  g.next();
  const double a2 = g.next() / 32768.0;
  const double b2 = 10.0 + g.next() / 32768.0 * 10.0;
  EXPECT_DOUBLE_EQ(mc.best[1], a2);
  EXPECT_DOUBLE_EQ(mc.best[2], b2);
  ::testing::internal::CaptureStdout();
  mc.write_best();
  const std::string out = ::testing::internal::GetCapturedStdout();
  char line[200];
  std::snprintf(line, sizeof line, "-1.000000:  %le %le \n", a2, b2);
  EXPECT_EQ(read_file("best.out"), line);
  std::snprintf(line, sizeof line,
                "\n\nBest objective function value: -1.000000\nParameters:\n %lf %lf \n", a2, b2);
  EXPECT_EQ(out, line);
}

// -m10 of the minimal project with two parameters: one header with the keys,
// ten rows, results_all.out with ten rows, best.out; and the same seed in a
// second mode of the same process draws the same samples.
TEST_F(CalibRuns, MonteCarloModeLogsEveryTrial) {
  write_file("k.lst", "2\n[A] \"%.4f\"\n[B] \"%.1f\"\n");
  write_file("p.prj", "TORVAPROJECT\n" + minimal_cards("p.sum") +
                          "MANNING_N [A]\nRAIN_INTENSITY [B]\nOUTSLOPE 0.01\n");
  write_file("obs.txt", "1\n0.01 1 10 1\n");
  write_file("mc.in", "p.prj\nk.lst\nobs.txt\n2\n0.05 0.2\n10 30\n");
  ::testing::internal::CaptureStdout();
  // The arguments are the number of trials, the input file and the seed; every trial here is a
  // full model run.
  const int exit_status = run_montecarlo(10, "mc.in", 5u);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(exit_status, 0) << out;
  EXPECT_EQ(seen.loads, 10);
  const std::string log = read_file("0000_log_file_p0.log");
  std::istringstream rows(log);
  std::string row;
  std::getline(rows, row);
  EXPECT_EQ(row + "\n", "Cost  \t[A]\t[B]\t\n");
  int count = 0;
  rand15 g(5u);
  while (std::getline(rows, row)) {
    ++count;
    char expected[200];
    // Each trial takes one number for A and then one for B, each scaled as lower + r / 32768 *
    // (upper - lower). Another order of draws would shift every row.
    const double a = 0.05 + g.next() / 32768.0 * (0.2 - 0.05);
    const double b = 10.0 + g.next() / 32768.0 * 20.0;
    std::snprintf(expected, sizeof expected, "\t%le\t%le\t", a, b);
    EXPECT_NE(row.find(expected), std::string::npos) << row;
  }
  EXPECT_EQ(count, 10);
  const std::string all = read_file("0000_results_all.out");
  // Eleven line ends are one header and ten rows.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 11);
  EXPECT_TRUE(exists("0000_0_cost.out"));
  EXPECT_TRUE(exists("0000_0_obs.log"));
  EXPECT_TRUE(exists("0000_best.out"));
  EXPECT_NE(out.find("Best objective function value: "), std::string::npos);

  // A second mode with the same seed: the same samples, appended to the log.
  ::testing::internal::CaptureStdout();
  run_montecarlo(10, "mc.in", 5u);
  ::testing::internal::GetCapturedStdout();
  const std::string twice = read_file("0000_log_file_p0.log");
  // The log is opened for appending and its header is not repeated: the second mode adds the first
  // log from after its first line end.
  EXPECT_EQ(twice, log + log.substr(log.find('\n') + 1));
}

TEST_F(CalibRuns, ModeRefusesBadListsAndObservations) {
  write_file("p.prj", "TORVAPROJECT\n" + minimal_cards("p.sum"));
  write_file("obs.txt", "1\n0.01 1 10 1\n");
  struct mode_case {
    const char* list;   // null: no list file
    const char* obs;    // observation file of the input
    const char* said;
  };
  const std::vector<mode_case> cases = {
      {"3\n[A] \"%.1f\"\n[B] \"%.1f\"\n[C] \"%.1f\"\n", "obs.txt", "holds 3 keys for 2 parameters"},
      {nullptr, "obs.txt", "unable to read the replacement list"},
      {"0\n", "none.txt",
       "Error: unable to open the observation file for reading or problem while reading it.\n"
       "Attempted to read file: none.txt\n"},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.said);
    // The list of the previous case is removed, so that a null entry really leaves no list file.
    std::remove("k.lst");
    if (c.list) write_file("k.lst", c.list);
    write_file("mc.in", std::string("p.prj\nk.lst\n") + c.obs + "\n2\n0 1\n0 1\n");
    // Needed in each case, so that the zero load count below speaks for this case alone.
    seen = seen_values();
    ::testing::internal::CaptureStdout();
    const int exit_status = run_montecarlo(4, "mc.in", 1u);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit_status, 1);
    EXPECT_EQ(seen.loads, 0);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_FALSE(exists("best.out"));
    EXPECT_FALSE(exists("0000_best.out"));
  }
}

}  // namespace
