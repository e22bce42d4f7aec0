// Model time step and output intervals: the storm-step choice, minutes turned
// into step counts (truncated), the defaults and the one-step floor.
#include <string>

#include "setup_chain_fixture.h"

namespace {

class TimeStepsTest : public SetupChainTest {
 protected:
  // Loads the base project with the given cards and sets the time steps.
  void set_up(const std::string& cards) {
    load(cards);
    ASSERT_EQ(status.code, 0) << out_;
    testing::internal::CaptureStdout();
    setup_time_steps(rec_.get());
    out_ = testing::internal::GetCapturedStdout();
  }
};

struct step_case {
  const char* name;
  const char* cards;
  double timestep;      // s
  int hyd_steps;
  int map_steps;
  bool floor_warning;   // an interval below one step was raised to one
};

class StepCountTest : public TimeStepsTest, public ::testing::WithParamInterface<step_case> {};

TEST_P(StepCountTest, IntervalsInSteps) {
  const step_case& c = GetParam();
  set_up(c.cards);
  EXPECT_EQ(status.code, 0);
  EXPECT_DOUBLE_EQ(rec_->timestep, c.timestep);
  EXPECT_DOUBLE_EQ(rec_->dt_seconds, c.timestep);
  EXPECT_EQ(rec_->hyd_freq_steps, c.hyd_steps);
  EXPECT_EQ(rec_->map_freq_steps, c.map_steps);
  EXPECT_EQ(out_.find("interval is shorter than the time step") != std::string::npos,
            c.floor_warning)
      << out_;
}

const step_case step_cases[] = {
    // 60 / 7 = 8.57 steps per minute, truncated.
    {"SevenSecondStep", "TIMESTEP 7\nHYD_FREQ 1\nMAP_FREQ 2\n", 7.0, 8, 17, false},
    // No map interval: 360 minutes, 360 x 60 / 7 = 3085.7 steps.
    {"MapDefaultSixHours", "TIMESTEP 7\nHYD_FREQ 1\nMAP_FREQ 0\n", 7.0, 8, 3085, false},
    // A negative map interval is kept as it comes out.
    {"NegativeMapInterval", "TIMESTEP 10\nMAP_FREQ -5\n", 10.0, 30, -30, false},
    {"StormStepShorter", "TIMESTEP 10\nST_TIME_STEP 2\nHYD_FREQ 1\n", 2.0, 30, 900, false},
    {"StormStepLonger", "TIMESTEP 10\nST_TIME_STEP 20\nHYD_FREQ 1\n", 10.0, 6, 180, false},
    // Half a minute of hydrograph interval with a two-minute step: one step.
    {"HydrographBelowOneStep", "TIMESTEP 120\nHYD_FREQ 0.5\nMAP_FREQ 60\n", 120.0, 1, 30, true},
    {"MapBelowOneStep", "TIMESTEP 120\nHYD_FREQ 60\nMAP_FREQ 1\n", 120.0, 30, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Intervals, StepCountTest, ::testing::ValuesIn(step_cases),
                         [](const ::testing::TestParamInfo<step_case>& tp) {
                           return std::string(tp.param.name);
                         });

TEST_F(TimeStepsTest, MissingStormStepTakesTheTimeStep) {
  set_up("TIMESTEP 10\n");
  EXPECT_DOUBLE_EQ(rec_->timestep, 10.0);
  EXPECT_DOUBLE_EQ(rec_->run_parameters.st_time_step, 10.0);
}

TEST_F(TimeStepsTest, MissingHydrographIntervalIsTheHourWithWarning55) {
  set_up("TIMESTEP 10\nHYD_FREQ 0\n");
  EXPECT_EQ(rec_->hyd_freq_steps, 360);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.fatal, 0);
  EXPECT_NE(out_.find("\nWarning: Write hydrograph time step not specified, defaulting to 1 "
                      "hour.\n"),
            std::string::npos);
}

TEST_F(TimeStepsTest, MapDefaultWarningIsSilencedBySuperQuiet) {
  set_up("MAP_FREQ 0\n");
  EXPECT_NE(out_.find("Warning: Write solution time step not specified, defaulting to 6 hours.\n"),
            std::string::npos);
  set_up("MAP_FREQ 0\nSUPER_QUIET\n");
  EXPECT_EQ(out_.find("defaulting to 6 hours"), std::string::npos);
}

TEST_F(TimeStepsTest, SiteOutletAndProvisionalOutletCell) {
  set_up("LATITUDE 40.5\nLONGITUDE 105.2\nGMT -7\nQOUT_CFS\nQUIET\n");
  EXPECT_EQ(status.code, 0);
  EXPECT_DOUBLE_EQ(rec_->outslope, 0.01);
  EXPECT_DOUBLE_EQ(rec_->gridsize, 30.0);
  EXPECT_DOUBLE_EQ(rec_->latitude, 40.5);
  EXPECT_DOUBLE_EQ(rec_->gmt, -7.0);
  EXPECT_EQ(rec_->gmt_flag, 1);
  EXPECT_EQ(rec_->qout_cfs, 1);
  EXPECT_EQ(rec_->quiet, 1);
  EXPECT_EQ(rec_->rows, 3);
  EXPECT_EQ(rec_->tot_time, 120);
  // Row 3, column 2 of a 3-column grid.
  EXPECT_EQ(rec_->outlet_cell, 8);
}

TEST_F(TimeStepsTest, EventRunNeedsNoSiteData) {
  set_up("LATITUDE 0\nLONGITUDE 0\n");
  EXPECT_EQ(status.code, 0);
}

}  // namespace
