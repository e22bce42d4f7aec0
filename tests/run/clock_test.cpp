// The simulation clock over long runs, and the start schedules that the clock
// set-up gives each process.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "run/model_record.h"
#include "run/run.h"
#include "input/setup_chain_fixture.h"
#include "support/record_fixture.h"

namespace {

using test_support::record_ptr;

// Checks how the simulation clock advances and which first times setup_clock_schedule gives the
// processes. A test takes a fresh record, fills in start, events and step length, runs the set-up,
// and then either steps the clock or compares the scheduled times. The set-up has to come before
// the first clock_step, and it reports a refusal through the global status and a run_flag of 0. As
// that status outlives a record, tests that look at it clear it first.
record_ptr new_record() { return record_ptr(new model_record()); }

// Clears the code and the fatal mark left by an earlier set-up, so that a later check sees only
// its own.
void reset_status() {
  status.code = 0;
  status.fatal = 0;
}

// Hours in which a process scheduled from the clock acts, over ten years of
// hourly steps; `advance` moves its next time after it has acted.
template <class Advance>
int hours_acted(Advance advance) {
  // Counts the steps on which the process's next time matches the clock. After one miss the next
  // time stays behind while the clock moves on, so the process does not act again; a small drift
  // thus ends the count instead of lowering it by one.
  auto rec = new_record();
  rec->julian_time = to_julian_date(2000, 1, 1, 0, 0, 0.0);
  rec->hmet_start_julian = rec->julian_time;
  rec->timestep = rec->dt_seconds = 3600.0;
  setup_clock_schedule(rec.get());
  // Equal to the clock's start, and the first clock_step runs at the start, so the process acts on
  // the very first pass.
  double next = rec->julian_time;
  // A 24th of a day has no exact binary value, so repeated addition gathers rounding error.
  const double interval = 1.0 / 24.0;
  int acted = 0;
  // 8766 hours are a year of 365.25 days, giving 87660 steps.
  const int hours = 10 * 8766;
  for (int h = 0; h < hours; ++h) {
    clock_step(rec.get());
    if (std::fabs(next - rec->julian_time) < rec->time_tolerance) {
      ++acted;
      next = advance(next, rec->julian_time, interval);
    }
  }
  return acted;
}

TEST(Clock, HourlyProcessActsEveryHourForTenYears) {
  // The next time is rebuilt from the clock after each action, so its error is that of one
  // addition and does not grow.
  EXPECT_EQ(hours_acted([](double, double now, double dt) { return now + dt; }), 10 * 8766);
  // Adding the interval to the previous next time drifts off the clock.
  EXPECT_LT(hours_acted([](double next, double, double dt) { return next + dt; }), 10 * 8766);
}

TEST(Clock, TimeIsAProductOfSteps) {
  auto rec = new_record();
  rec->julian_time = rec->hmet_start_julian = to_julian_date(2003, 2, 28, 0, 0, 0.0);
  rec->timestep = rec->dt_seconds = 1.0;
  setup_clock_schedule(rec.get());
  // Read after the set-up, which may place the clock itself.
  const double start = rec->julian_time;
  clock_step(rec.get());
  EXPECT_EQ(rec->julian_time, start);  // the first pass runs at the start
  EXPECT_EQ(rec->step_count, 0);
  // One day of one-second steps on top of the first pass. If time were summed step by step,
  // rounding could leave it a little short of midnight, and the date fields would still show 28
  // February.
  for (int s = 0; s < 86400; ++s) clock_step(rec.get());
  EXPECT_NEAR(rec->julian_time, start + 1.0, 1e-9);
  EXPECT_EQ(rec->start_month, 3);
  EXPECT_EQ(rec->start_day, 1);
  EXPECT_EQ(rec->start_hour, 0);
  EXPECT_EQ(rec->current_second, 0);
  // Elapsed time is in minutes: 86400 s are 1440.
  EXPECT_DOUBLE_EQ(rec->elapsed_time, 1440.0);
  // 31 days of January, 28 of February and 1 make 60.
  EXPECT_EQ(rec->day_of_year, 60);

  // 1 March of a leap year is day 61.
  auto leap = new_record();
  leap->julian_time = leap->hmet_start_julian = to_julian_date(2004, 3, 1, 12, 0, 0.0);
  leap->timestep = leap->dt_seconds = 60.0;
  setup_clock_schedule(leap.get());
  clock_step(leap.get());
  EXPECT_EQ(leap->day_of_year, 61);
}

// Start schedules of the processes, one row per situation.
struct schedule_case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A plain function pointer: the lambdas given for it cannot capture anything and must work on
  // the record alone.
  void (*prepare)(model_record*);
  void (*check)(const model_record*);
};

// Start of event k in June 2003, for k from 1 to 4. Entry 0 is a filler that keeps the index equal
// to the event number; a larger k would read past the table.
double e(int k) {
  static const double starts[] = {0.0, to_julian_date(2003, 6, 1, 10, 0, 0.0),
                                  to_julian_date(2003, 6, 5, 0, 0, 0.0),
                                  to_julian_date(2003, 6, 9, 12, 0, 0.0),
                                  to_julian_date(2003, 6, 12, 6, 0, 0.0)};
  return starts[k];
}

// Common base of the long-term situations: weather from 20 May to 1 July 2003, four events in June
// and 30 s steps. The run thus begins dry, twelve days before the first event, unless a situation
// adds a start date.
void long_term_with_events(model_record* rec) {
  rec->long_term = 1;
  rec->precip_file_flag = 1;
  rec->num_events = 4;
  for (int k = 1; k <= 4; ++k) rec->event_start_times[k] = e(k);
  rec->hmet_begin_year = 2003, rec->hmet_begin_month = 5, rec->hmet_begin_day = 20;
  rec->hmet_begin_hour = 0;
  rec->hmet_end_year = 2003, rec->hmet_end_month = 7, rec->hmet_end_day = 1;
  rec->timestep = rec->dt_seconds = 30.0;
}

class ClockSchedule : public testing::TestWithParam<schedule_case> {};

// The situation is prepared before the set-up runs, because the set-up derives its times from
// those fields. Conditions shared by the situations are checked here, the rest by the row's own
// check.
TEST_P(ClockSchedule, StartTimes) {
  auto rec = new_record();
  GetParam().prepare(rec.get());
  reset_status();
  setup_clock_schedule(rec.get());
  EXPECT_FALSE(status.fatal);
  EXPECT_EQ(rec->run_flag, 1);
  EXPECT_EQ(rec->run_start_time, rec->julian_time);
  GetParam().check(rec.get());
}

const double weather_start = to_julian_date(2003, 5, 20, 0, 0, 0.0);
// 30 s in days, the unit of the clock; adding it to a start gives the time one step later.
const double step30 = 30.0 / 86400.0;

INSTANTIATE_TEST_SUITE_P(
    Situations, ClockSchedule,
    testing::Values(
        schedule_case{"single_event_starts_at_the_first_event",
                      [](model_record* r) {
                        r->precip_file_flag = 1;
                        r->num_events = 1;
                        r->event_start_times[1] = e(1);
                        r->timestep = r->dt_seconds = 10.0;
                      },
                      [](const model_record* r) {
                        EXPECT_EQ(r->julian_time, e(1));
                        EXPECT_EQ(r->overland_next_time, r->julian_time);
                        EXPECT_EQ(r->next_rain_time, e(1));
                        // The clock stands at the event's start but rain is not yet falling,
                        // unlike uniform rain, where the state is 1 from the set-up on.
                        EXPECT_EQ(r->precip_state, 0);
                      }},
        schedule_case{"dry_long_term_start_jumps_to_the_first_event",
                      [](model_record* r) {
                        long_term_with_events(r);
                        r->green_ampt = 1;
                        r->chan_explic = 1;
                        r->storm_sewer_flag = 1;
                        r->sacramento_flag = 1;
                        r->conceptual_gw_flag = 1;
                        r->gw_simulation = 1;
                        // Longer than the 30 s infiltration step, so that the set-up has an
                        // interval to lower.
                        r->gw_timestep = 900.0;
                      },
                      [](const model_record* r) {
                        EXPECT_EQ(r->julian_time, weather_start);
                        // Overland flow waits for the event itself, at 10:00:00 on 1 June;
                        // infiltration, channels and sewers are first due one step later, at
                        // 10:00:30. Weather, soil moisture accounting and groundwater start with
                        // the weather on 20 May, since they also act between events.
                        EXPECT_EQ(r->overland_next_time, e(1));
                        EXPECT_EQ(r->infil_next_time, e(1) + step30);
                        EXPECT_EQ(r->chan_next_time, e(1) + step30);
                        EXPECT_EQ(r->superlink_next_time, e(1) + step30);
                        EXPECT_EQ(r->hmet_next_time, weather_start);
                        EXPECT_EQ(r->sacramento_next_time, weather_start);
                        EXPECT_EQ(r->congw_next_time, weather_start);
                        EXPECT_EQ(r->gw_last_time, weather_start);
                        EXPECT_DOUBLE_EQ(r->gw_interval_seconds, 30.0);  // lowered to infiltration's
                      }},
        schedule_case{"start_date_after_the_third_event",
                      [](model_record* r) {
                        long_term_with_events(r);
                        // START_DATE 2003 6 10 and START_TIME 8 0 of the card block
                        r->run_parameters.start_date[0] = 10;
                        r->run_parameters.start_date[1] = 6;
                        r->run_parameters.start_date[2] = 2003;
                        r->run_parameters.start_time[0] = 8;
                        r->green_ampt = 1;
                        r->conceptual_gw_flag = 1;
                      },
                      [](const model_record* r) {
                        EXPECT_EQ(r->start_date_given, 1);
                        // The next event to come is 4, while event_num stays one behind until that
                        // event begins.
                        EXPECT_EQ(r->first_event_index, 4);
                        EXPECT_EQ(r->event_num, 3);
                        EXPECT_EQ(r->julian_time, to_julian_date(2003, 6, 10, 8, 0, 0.0));
                        EXPECT_EQ(r->overland_last_time, e(4));
                        EXPECT_EQ(r->infil_last_time, e(4));
                        EXPECT_EQ(r->next_rain_time, e(4));
                        // Packed decimal forms: 8 * 100 + 0 = 800 and 2003 * 10000 + 6 * 100 + 10
                        // = 20030610.
                        EXPECT_EQ(r->start_hhmm, 800);
                        EXPECT_EQ(r->start_yyyymmdd, 20030610);
                        // The weather began earlier: the stores start with the run.
                        EXPECT_EQ(r->congw_next_time, r->julian_time);
                      }},
        schedule_case{"lake_above_its_minimum_with_30_s_steps",
                      [](model_record* r) {
                        long_term_with_events(r);
                        r->surface_water_flag = 1;
                        r->chan_explic = 1;
                        r->chan_lake_flag = 1;
                        r->num_lakes = 1;
                        r->lake_wse.alloc(1);
                        r->minwse.alloc(1);
                        // One unit above the minimum level, so the channel system holds water from
                        // the start.
                        r->lake_wse[1] = 101.0;
                        r->minwse[1] = 100.0;
                      },
                      [](const model_record* r) {
                        // The channel interval is raised from the 30 s step to 60 s.
                        EXPECT_DOUBLE_EQ(r->chan_interval_seconds, 60.0);
                        EXPECT_EQ(r->lake_timestep_flag, 1);
                        EXPECT_EQ(r->channel_water_flag, 1);
                        // Water in the lake keeps the channels running in dry weather: their first
                        // time is counted from the start of the run, not from the first event as
                        // in the dry start above.
                        EXPECT_EQ(r->chan_next_time, r->julian_time + 60.0 / 86400.0);
                      }},
        schedule_case{"lake_with_60_s_steps",
                      [](model_record* r) {
                        long_term_with_events(r);
                        r->timestep = r->dt_seconds = 60.0;
                        r->chan_explic = 1;
                        r->chan_lake_flag = 1;
                        r->num_lakes = 1;
                        r->lake_wse.alloc(1);
                        r->minwse.alloc(1);
                        r->lake_wse[1] = 101.0;
                        r->minwse[1] = 100.0;
                      },
                      [](const model_record* r) {
                        // With 60 s steps the interval is still 60 s, so the lake sets a lower
                        // limit and does not double the step.
                        EXPECT_DOUBLE_EQ(r->chan_interval_seconds, 60.0);
                      }},
        schedule_case{"richards_in_a_dry_start_takes_the_groundwater_interval",
                      [](model_record* r) {
                        long_term_with_events(r);
                        r->inf_richards = 1;
                        r->gw_simulation = 1;
                        r->gw_timestep = 900.0;
                      },
                      [](const model_record* r) {
                        // Here the infiltration interval grows from 30 s to the 900 s of
                        // groundwater, the reverse of the Green-Ampt row, where groundwater is
                        // lowered. Its last time is the weather start, so it runs through the dry
                        // days instead of waiting for event 1.
                        EXPECT_DOUBLE_EQ(r->infil_interval_seconds, 900.0);
                        EXPECT_EQ(r->infil_last_time, weather_start);
                      }}),
    [](const testing::TestParamInfo<schedule_case>& tp) { return std::string(tp.param.name); });

// A uniform-rain project starts its clock at the START_DATE and START_TIME of
// its project file, with the rain falling from the first step.
using ClockFromProject = SetupChainTest;

TEST_F(ClockFromProject, UniformRainStartsAtTheProjectStartDate) {
  const chain_result r = run_chain(
      "WATERSHED_MASK @/mask.asc\nELEVATION @/elev.asc\nSUMMARY @/summary.txt\n"
      "OUTLET_HYDRO @/outlet.hyd\nPRECIP_UNIF\nRAIN_INTENSITY 5\nRAIN_DURATION 10\n"
      "START_DATE 2003 6 1\nSTART_TIME 10 0\nTIMESTEP 7\nTOT_TIME 60\nHYD_FREQ 5\n"
      "MAP_FREQ 30\nOUTSLOPE 0.01\nGRIDSIZE 30\nROWS 3\nCOLS 3\nOUTROW 3\nOUTCOL 2\n",
      false);
  // The clock set-up needs the fields the input chain fills, so a chain that stopped early ends
  // the test here.
  ASSERT_TRUE(r.stopped_after.empty()) << r.out;
  model_record* rec = rec_.get();
  setup_clock_schedule(rec);
  EXPECT_FALSE(status.fatal);
  EXPECT_EQ(rec->julian_time, to_julian_date(2003, 6, 1, 10, 0, 0.0));
  // 600 s / 7 s = 85.7, and the broken step is dropped.
  EXPECT_EQ(rec->nrpds, 85);  // whole 7 s steps in 10 minutes of rain
  EXPECT_EQ(rec->precip_state, 1);
  EXPECT_EQ(rec->event_num, 1);
  EXPECT_EQ(rec->in_event, 1);
  EXPECT_EQ(rec->run_flag, 1);
}

// Steps of uniform rain: whole steps of the duration, a fraction of a step
// dropped; a quotient a hair below a whole number keeps that step; a rain
// longer than the step counter can hold stays positive and ends never.
TEST(UniformRainSteps, WholeStepsOfTheDuration) {
  struct step_case {
    double step_seconds;
    int minutes;
    int steps;
  };
  // The cases cover a broken step (600 / 7), an exact one (600 / 10), rain shorter than a step
  // (600 / 900 gives 0), quotients that rounding may leave just under 1800 or 6000, and 6e11
  // steps, which a 32-bit int cannot hold, so the count stays at 2147483646.
  const step_case cases[] = {{7.0, 10, 85},   {10.0, 10, 60},    {900.0, 10, 0},
                             {1.1, 33, 1800}, {1.1, 110, 6000},  {0.01, 100000000, 2147483646}};
  for (const step_case& c : cases) {
    auto rec = new_record();
    rec->precip_unif = 1;
    rec->rain_duration = c.minutes;
    rec->timestep = rec->dt_seconds = c.step_seconds;
    // Uniform rain without a start date is refused, so the year has to be there for the set-up to
    // reach the step count.
    rec->start_year = 2003;  // the project's START_DATE
    reset_status();
    setup_clock_schedule(rec.get());
    EXPECT_FALSE(status.fatal);
    EXPECT_EQ(rec->nrpds, c.steps) << c.step_seconds << " s, " << c.minutes << " min";
    reset_status();
  }
}

TEST(ClockScheduleRefusal, UniformRainWithoutStartDate) {
  auto rec = new_record();
  rec->precip_unif = 1;
  rec->timestep = rec->dt_seconds = 60.0;
  reset_status();
  testing::internal::CaptureStdout();
  setup_clock_schedule(rec.get());
  // Text still in the output buffer has to reach the capture before it is read back.
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "You did not specify the starting date and time in the\n"
            "project file.  You must do this for simulations with\n"
            "uniform precipitation using the START_DATE and START_TIME\n"
            "cards.  Edit the project file.   Program terminated.\n\n");
  EXPECT_TRUE(status.fatal);
  // The refusal shows in the run flag as well as in the status, so a loop that watches only
  // run_flag does not start either.
  EXPECT_EQ(rec->run_flag, 0);
  reset_status();
}

// A long-term start date outside the weather data (20 May to 1 July 2003)
// is refused: the weather is read record by record from the start.
TEST(ClockScheduleRefusal, StartDateOutsideTheWeatherData) {
  // One hour outside at either end: 23:00 on 19 May is before the first record at 0:00 on 20 May,
  // and 1:00 on 1 July is after the end at 0:00.
  const int starts[][4] = {{19, 5, 2003, 23}, {1, 7, 2003, 1}};  // day, month, year, hour
  for (const auto& d : starts) {
    auto rec = new_record();
    long_term_with_events(rec.get());
    rec->run_parameters.start_date[0] = d[0];
    rec->run_parameters.start_date[1] = d[1];
    rec->run_parameters.start_date[2] = d[2];
    rec->run_parameters.start_time[0] = d[3];
    reset_status();
    const std::string out = test_support::console_of([&] { setup_clock_schedule(rec.get()); });
    EXPECT_NE(out.find("lies outside the\nhydrometeorological data, which run from 2003/5/20 0:00 "
                       "to 2003/7/1 0:00.\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(status.fatal);
    EXPECT_EQ(rec->run_flag, 0);
    reset_status();
  }
}

TEST(ClockScheduleRefusal, StartDateAfterEveryEvent) {
  auto rec = new_record();
  long_term_with_events(rec.get());
  // 20 June lies inside the weather data but after event 4 on 12 June, so the check against the
  // weather range lets it pass and the one against the events has to refuse it.
  rec->run_parameters.start_date[0] = 20;
  rec->run_parameters.start_date[1] = 6;
  rec->run_parameters.start_date[2] = 2003;
  reset_status();
  testing::internal::CaptureStdout();
  setup_clock_schedule(rec.get());
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("lies after the start of every"), std::string::npos);
  EXPECT_TRUE(status.fatal);
  EXPECT_EQ(rec->run_flag, 0);
  reset_status();
}

}  // namespace
