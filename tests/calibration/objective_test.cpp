// The objective functions of a calibration trial worked by hand: a three-event
// case with every measure and the bytes of the cost log, the observation log
// and results_all.out, a table of the weight, zero, negative, missing and
// non-finite cases, and the observation file reader's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/base.h"
#include "calibration/calibration.h"
#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// One event in the column order of the observation file. A weight decides whether its measure
// counts at all, and scales it in the cost.
struct obs_entry {
  double peak, peak_weight, volume, volume_weight;
};

// Moves the entries from 0-based to the 1-based arrays the objective functions use. Without
// entries the arrays still hold the padding element and entry_count is 0.
calib_objective objective_of(const std::vector<obs_entry>& entries) {
  calib_objective obj;
  obj.entry_count = static_cast<int>(entries.size());
  obj.obs_peaks.assign(entries.size() + 1, 0.0);
  obj.peak_weights.assign(entries.size() + 1, 0.0);
  obj.obs_volumes.assign(entries.size() + 1, 0.0);
  obj.volume_weights.assign(entries.size() + 1, 0.0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    obj.obs_peaks[i + 1] = entries[i].peak;
    obj.peak_weights[i + 1] = entries[i].peak_weight;
    obj.obs_volumes[i + 1] = entries[i].volume;
    obj.volume_weights[i + 1] = entries[i].volume_weight;
  }
  return obj;
}

// 1-based buffer from the values.
std::vector<double> buffer(std::vector<double> v) {
  v.insert(v.begin(), 0.0);
  return v;
}

// The status record and the file folders are global, so the fixture saves and restores the first
// and resets the second around each test. The tests then write and read in a folder of their own.
class Objective : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = status;
    status_clear();
    reset_file_folders();
    cwd_ = std::make_unique<test_support::scoped_cwd>(dir_.path());
  }
  void TearDown() override {
    // Ends the stay in the test folder first; dir_ itself lives until the fixture is destroyed.
    cwd_.reset();
    reset_file_folders();
    status = saved_;
  }
  temp_folder dir_;
  std::unique_ptr<test_support::scoped_cwd> cwd_;
  status_record saved_;
};

TEST_F(Objective, ThreeEventsByHand) {
  calib_objective obj = objective_of({{10, 1, 100, 1}, {5, 0.5, 400, 0}, {8, 1e-6, 200, 2}});
  const std::vector<double> peaks = buffer({11, 7, 9});
  const std::vector<double> volumes = buffer({90, 380, 260});
  const double x[] = {0.0, 0.5, 1.25};

  // The largest observed peak over the largest observed volume, 10 / 400. The weights play no
  // part: the 400 belongs to an event whose volume weight is 0.
  EXPECT_DOUBLE_EQ(observation_scale(obj), 0.025);
  double lambda = 0.0;
  // At l = 2 the two counted peaks have the factors 10^2 = 100 and 5^2 = 25. The mean of 100 x 1^2
  // and 25 x 2^2 is 100; divided by the geometric mean of the factors, 50, it gives 2. The weight
  // 0.5 only admits its entry and does not scale it.
  EXPECT_NEAR(calc_hmle(obj, peaks.data(), volumes.data(), &lambda), 2.0, 1e-5);
  // 10^2(l-1) = 4 x 5^2(l-1) balances the two weighted errors at l = 2.
  EXPECT_NEAR(lambda, 2.0, 1e-5);

  const double cost = evaluate_objectives(obj, peaks.data(), volumes.data(), 0, 2, x);
  // Weighted relative errors: 1 x 1/10 + 0.5 x 2/5 for the peaks and 1 x 10/100 + 2 x 60/200 for
  // the volumes, so 0.1 + 0.2 + 0.1 + 0.6.
  EXPECT_NEAR(cost, 1.0, 1e-12);
  // The volume errors 10 and 60 are first brought to the size of the peaks by the scale 0.025. The
  // squares 1, 4, 0.25^2 and 1.5^2 then add up to 7.3125.
  EXPECT_NEAR(obj.rmse, std::sqrt(7.3125), 1e-12);
  EXPECT_NEAR(obj.rmse, 2.704163, 1e-6);
  // The logarithms of simulated over observed are added by absolute value, so 90 for 100 does not
  // cancel 110 for 100.
  EXPECT_NEAR(obj.log_error,
              std::log(1.1) + std::fabs(std::log(0.9)) + std::log(1.4) + std::log(1.3), 1e-12);
  EXPECT_NEAR(obj.log_error, 0.799507, 1e-6);
  EXPECT_DOUBLE_EQ(obj.max_peak, 11.0);
  // The largest simulated volume is 380, but its weight is 0, so the maximum comes from the
  // counted 90 and 260.
  EXPECT_DOUBLE_EQ(obj.max_volume, 260.0);
  EXPECT_NEAR(obj.hmle, 2.0, 1e-5);
  ASSERT_EQ(obj.run_list.size(), 1u);
  // evaluate_objectives queues the trial in run_list; this call writes it out and empties the
  // list.
  finish_calib_trial(obj, 0);
  EXPECT_TRUE(obj.run_list.empty());

  // Peaks and volumes are listed by their own count, not by event: the second line pairs the peak
  // of event 2 with the volume of event 3. Differences here are simulated minus observed.
  EXPECT_EQ(read_file(dir_.file("0_cost.out")),
            "p:11.000000, 1.000000  v:90.000000, -10.000000  \n"
            "p:7.000000, 2.000000  v:260.000000, 60.000000  \n"
            "Total Points: 4\ncost: 1.000000\n"
            "-------------------------------------------------------------------------------\n");
  // Unlike the cost log, this one keeps the entries that do not count, and its differences are
  // observed minus simulated. The weight 1e-6 shows as 0.00.
  EXPECT_EQ(read_file(dir_.file("0_obs.log")),
            "-------------------------------------------------------\n"
            "Event\tWeight\tObs Peak   \tSim Peak    \tDiff        \tWeight\tObs Vol     \tSim Vol     \tDiff\n"
            "1    \t1.00  \t10.00       \t11.00       \t-1.00       \t1.00  \t100.00      \t90.00       \t10.00       \n"
            "2    \t0.50  \t5.00        \t7.00        \t-2.00       \t0.00  \t400.00      \t380.00      \t20.00       \n"
            "3    \t0.00  \t8.00        \t9.00        \t-1.00       \t2.00  \t200.00      \t260.00      \t-60.00      \n"
            "\n\n");
  const std::string header =
      "--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max Vol---\t: params\n";
  const std::string row =
      "1.00    \t2.0000      \t2.70        \t0.799507    \t11.00       \t260.00      \t: 0.5000  1.2500  \n";
  EXPECT_EQ(read_file(dir_.file("results_all.out")), header + row);
  // A second trial appends its row (and its logs) without a second header.
  evaluate_objectives(obj, peaks.data(), volumes.data(), 0, 2, x);
  finish_calib_trial(obj, 0);
  EXPECT_EQ(read_file(dir_.file("results_all.out")), header + row + row);
}

TEST_F(Objective, EdgeCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double R = calib_reject_score;
  // The value the maxima keep when no entry updates them.
  const double no_max = -99999.999;
  struct edge_case {
    const char* what;
    std::vector<obs_entry> obs;
    std::vector<double> peaks, volumes;  // empty: the buffer is missing
    double cost, rmse, log_error, hmle, max_peak;
  };
  // The factor in a cost is the weight: 0.2 x 1.1e-6 for the entry just above the limit. An
  // observed 0 allows no ratio, so the cost takes 2 x 3 = 6 while log_error and hmle are rejected.
  // A negative simulated peak rejects rmse and log_error even with weight 0, yet cost and hmle
  // still use the other entry. In the scale case the volume error 50 times 8 / 400 gives rmse 1.
  const std::vector<edge_case> cases = {
      {"one peak-weighted entry", {{10, 1, 100, 0}}, {12}, {90}, 0.2, 2.0, std::log(1.2), 4.0, 12.0},
      {"weight 1e-6 does not count", {{10, 1e-6, 100, 0}}, {12}, {90}, -1.0, 0.0, 0.0, -1.0, no_max},
      {"weight 1.1e-6 counts", {{10, 1.1e-6, 100, 0}}, {12}, {90}, 0.2 * 1.1e-6, 2.0, std::log(1.2),
       4.0, 12.0},
      {"observed peak 0: absolute error", {{0, 2, 100, 0}}, {3}, {90}, 6.0, 3.0, R, R, 3.0},
      {"all weights 0", {{10, 0, 100, 0}, {4, 0, 50, 0}}, {12, 5}, {90, 40}, -1.0, 0.0, 0.0, -1.0,
       no_max},
      {"zero-weight negative peak", {{10, 0, 100, 0}, {10, 1, 100, 1}}, {-5, 11}, {100, 100}, 0.1, R,
       R, 1.0, no_max},
      {"scale of peaks 5, 8 and volumes 100, 400", {{5, 0, 100, 1}, {8, 0, 400, 0}}, {5, 8},
       {150, 400}, 0.5, 1.0, std::log(1.5), -1.0, no_max},
      {"missing buffers", {{10, 1, 100, 1}}, {}, {}, R, R, R, R, no_max},
      {"simulated peak not a number", {{10, 1, 100, 1}}, {nan}, {90}, R, R, R, R, no_max},
      {"simulated volume infinite", {{10, 1, 100, 1}}, {11}, {inf}, R, R, R, R, 11.0},
      {"no observations", {}, {11}, {90}, -1.0, 0.0, 0.0, -1.0, no_max},
  };
  for (const edge_case& c : cases) {
    SCOPED_TRACE(c.what);
    calib_objective obj = objective_of(c.obs);
    const std::vector<double> p = buffer(c.peaks);
    const std::vector<double> v = buffer(c.volumes);
    // buffer() returns one padding element even for an empty list, so the missing buffer has to be
    // passed as a null pointer explicitly.
    const double* pp = c.peaks.empty() ? nullptr : p.data();
    const double* vp = c.volumes.empty() ? nullptr : v.data();
    const double cost = evaluate_objectives(obj, pp, vp, 0, 0, nullptr);
    EXPECT_NEAR(cost, c.cost, 1e-12);
    EXPECT_NEAR(obj.rmse, c.rmse, 1e-12);
    EXPECT_NEAR(obj.log_error, c.log_error, 1e-12);
    EXPECT_NEAR(obj.hmle, c.hmle, 1e-9);
    EXPECT_NEAR(obj.max_peak, c.max_peak, 1e-12);
    // Whatever goes in, no score may come out as infinite or not a number; such cases end as
    // calib_reject_score.
    for (double score : {obj.cost, obj.rmse, obj.log_error, obj.hmle, obj.max_peak, obj.max_volume})
      EXPECT_TRUE(std::isfinite(score));
  }
}

// Only volume weights count: there is no peak-weighted entry to fit.
TEST_F(Objective, HmleWithoutPeakWeightsIsMinusOne) {
  calib_objective obj = objective_of({{10, 0, 100, 1}});
  const std::vector<double> p = buffer({11}), v = buffer({90});
  EXPECT_EQ(calc_hmle(obj, p.data(), v.data()), -1.0);
}

TEST_F(Objective, ObservationFileRefusals) {
  struct file_case {
    const char* text;
    int result;
    int code;
  };
  // Blanks, commas and tabs all separate numbers. Code 135 marks a data line that cannot be read
  // as four finite numbers; a bad count or too few lines fails with the code left at 0.
  const std::vector<file_case> cases = {
      {"3\n10 1 100 1\n5, 0.5, 400, 0\n8\t1e-6 200 2\n", 1, 0},
      {"2\n10 1 100 1\n", -1, 0},     // a line short: no code
      {"1\n10 1 100\n", -1, 135},     // three numbers
      {"1\n10 1 abc 1\n", -1, 135},   // not a number
      {"1\n10 1 nan 1\n", -1, 135},   // not a finite number
      {"0\n", -1, 0},
      {"x\n", -1, 0},
      {"1000000000\n1 1 1 1\n", -1, 0},  // a count far beyond the file
  };
  for (const file_case& c : cases) {
    SCOPED_TRACE(c.text);
    // The code would otherwise carry over from the case before, and the refusals that set none
    // could not be told apart.
    status_clear();
    // Written by full path and read back by its bare name, which works because the fixture has
    // made dir_ the current folder.
    write_file(dir_.file("obs.txt"), c.text);
    calib_objective obj;
    ::testing::internal::CaptureStdout();
    const int result = read_observations("obs.txt", obj);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(status.code, c.code);
    if (c.code == 135) {
      EXPECT_NE(out.find("line 2 of the observed data file obs.txt"), std::string::npos) << out;
    }
    if (c.result == 1) {
      ASSERT_EQ(obj.entry_count, 3);
      EXPECT_EQ(obj.obs_peaks[2], 5.0);
      EXPECT_EQ(obj.peak_weights[3], 1e-6);
      EXPECT_EQ(obj.volume_weights[3], 2.0);
    }
  }
  calib_objective none;
  EXPECT_EQ(read_observations("missing.txt", none), -1);
  EXPECT_EQ(none.entry_count, 0);
}

}  // namespace
