// Whole runs of the event start and the clock: a uniform-rain project with
// wetlands and redistribution starts its event, a 7 s clock opens events that
// begin between its steps and puts all their rain on the grid, a long-term
// START_DATE picks the event it starts with, a two-event wetland run closes
// its event and run balances, and a scheduled process that the clock never
// lands on acts once per interval.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "input/input.h"
#include "meteo/rain_fixture.h"
#include "run/driver.h"
#include "run/test_seams.h"
#include "run/model_record.h"
#include "run/run.h"
#include "base/base.h"
#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// A 3 x 3 ASCII grid of 30 m cells with the given rows of values.
std::string grid3(const std::string& rows) {
  return "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n" + rows;
}
std::string uniform_grid(const char* v) {
  const std::string r = std::string(v) + " " + v + " " + v + "\n";
  return grid3(r + r + r);
}

// The 3 x 3 example watershed with the given cards and, when asked for,
// wetland 7 (initial depth 100 mm, bottom drop 0.3 mm) on the two left cells
// of the middle row.
void write_grid_project(const temp_folder& dir, const std::string& cards, bool wetland) {
  const std::string examples = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";
  write_file(dir.file("minimal.msk"), read_file(examples + "minimal.msk"));
  write_file(dir.file("minimal.ele"), read_file(examples + "minimal.ele"));
  const std::string base =
      "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\n"
      "SUMMARY run.sum\nOUTLET_HYDRO run.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\n"
      "OUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 5\nMAP_FREQ 60\nMANNING_N 0.1\n";
  if (!wetland) {
    write_file(dir.file("run.prj"), base + cards);
    return;
  }
  write_file(dir.file("wet.idx"), grid3("0 0 0\n7 7 0\n0 0 0\n"));
  std::string row = "7";
  row.resize(6, ' ');
  std::string desc = "wetland";
  desc.resize(80, ' ');
  write_file(dir.file("table.cmt"),
             "TORVA_INDEX_MAP_TABLES\nINDEX_MAP wet.idx wet\nWETLAND_PROPERTIES wet\nNUM_IDS 1\n"
             "ID DESC A B C D E F G\n" +
                 row + desc + "100 200 86400 50 172800 0.08 0.3\n");
  write_file(dir.file("run.prj"), base + "MAPPING_TABLE table.cmt\n" + cards);
}
void write_wetland_project(const temp_folder& dir, const std::string& cards) {
  write_grid_project(dir, cards, true);
}

// What the watcher saw of a run.
struct run_watch {
  double wetland_depth_at_start = -1.0;  // cell 4 after the first event start, m
  int step_of_first_infiltration = -1;   // infil_step_count the first acting infiltration used
  int count_before_infiltration = -1;
  std::vector<double> event_errors;      // event balance errors (fractions)
  std::vector<double> event_reset;       // wetland reset volume of each event, m3
  std::vector<double> event_surface_init;   // initial surface water of each event, m3
  std::vector<double> surface_at_start;     // water on the cells after each event start, m3
  std::vector<double> event_surface_final;  // surface water left at each event end, m3
  double run_error = std::nan("");       // overall balance error, percent
  double run_surface_error = std::nan("");
  bool fake_long_term = false;           // switch the run to long-term before its event input
};
run_watch watched;

// Hourly KAL weather from 1 June 2020 12:00 to 2 June 12:00.
std::string june_weather() {
  std::string kal;
  for (int h = 0; h <= 24; ++h) {
    char line[64];
    std::snprintf(line, sizeof line, "2020 6 %d %d 29.92 50 5 10 68 0.0 0.0\n", h < 12 ? 1 : 2,
                  (12 + h) % 24);
    kal += line;
  }
  return kal;
}

void watch(model_record* rec, const std::string& step) {
  if (step == "compute_cell_slopes" && watched.fake_long_term) {
    // A single-event project switched to LONG_TERM before its event input,
    // with the June weather.
    rec->long_term = 1;
    rec->hmet_kal_flag = 1;
    const std::string kal = "weather.kal";
    write_file(kal, june_weather());
    file_open("r", rec->hmet_file, kal);
  } else if (step == "event_start_step" && watched.wetland_depth_at_start < 0.0 &&
             rec->event_start_done_time > 0.0) {
    watched.wetland_depth_at_start = rec->ov_depth[4];
  }
  if (step == "event_start_step" &&
      watched.surface_at_start.size() < static_cast<std::size_t>(rec->event_starts)) {
    double v = 0.0;
    for (int i = 1; i <= rec->num_active_cells && rec->ov_depth; ++i)
      v += rec->ov_depth[i] * rec->gridsize * rec->gridsize;
    watched.surface_at_start.push_back(v);
  }
  if (step == "apply_rain_step") {
    watched.count_before_infiltration = rec->infil_step_count;
  } else if (step == "infiltration_step" && watched.step_of_first_infiltration < 0 &&
             rec->infil_last_time == rec->julian_time && rec->clock_calls > 1) {
    watched.step_of_first_infiltration = watched.count_before_infiltration;
  } else if (step == "event_finish_step" && watched.event_errors.size() <
                                                static_cast<std::size_t>(rec->events_finished)) {
    watched.event_errors.push_back(rec->event_mass_balance_error);
    watched.event_reset.push_back(rec->vol_wetland_reset_evt);
    watched.event_surface_init.push_back(rec->vol_surface_init_evt);
    watched.event_surface_final.push_back(rec->vol_surface_final);
  } else if (step == "write_run_summary") {
    watched.run_error = rec->overall_mass_balance_error;
    watched.run_surface_error = rec->surface_mass_balance_error;
  }
}

class EventClockRun : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_status_ = status;
    watched = run_watch();
    set_driver_watcher(watch);
  }
  void TearDown() override {
    set_driver_watcher(nullptr);
    status = saved_status_;
  }
  std::string run(const temp_folder& dir) {
    test_support::scoped_cwd here(dir.path());
    ::testing::internal::CaptureStdout();
    result_ = run_project("run.prj", "run.prj", nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
  status_record saved_status_;
  int result_ = -1;
};

// Uniform rain runs its event start at the first pass: the console lines
// appear, the wetland starts at its initial depth (0.1 m) and the first
// redistribution step is step 1.
TEST_F(EventClockRun, UniformRainWithWetlandsAndRedistributionStartsItsEvent) {
  temp_folder dir;
  for (const char* f : {"c.map", "cap.map", "por.map", "moist.map", "pidx.map", "res.map"}) {
    const std::string name = f;
    const char* v = name == "c.map" ? "0.1" : name == "cap.map" ? "5" : name == "por.map" ? "0.45"
                    : name == "moist.map" ? "0.3" : name == "pidx.map" ? "0.3" : "0.05";
    write_file(dir.file(f), uniform_grid(v));
  }
  write_wetland_project(dir,
                        "START_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 30\nTIMESTEP 10\n"
                        "PRECIP_UNIF\nRAIN_INTENSITY 20\nRAIN_DURATION 10\nINF_REDIST\n"
                        "CONDUCTIVITY c.map\nCAPILLARY cap.map\nPOROSITY por.map\n"
                        "MOISTURE moist.map\nPORE_INDEX pidx.map\nRESIDUAL_SAT res.map\n"
                        "SOIL_MOIST_DEPTH 100\n");
  const std::string out = run(dir);
  ASSERT_EQ(result_, 0) << out;
  EXPECT_EQ(test_support::count_occurrences(out, "Initialized Arrays\n"), 1) << out;
  EXPECT_NE(out.find("simulation duration 30 minutes\n"), std::string::npos);
  EXPECT_DOUBLE_EQ(watched.wetland_depth_at_start, 0.1);
  EXPECT_EQ(watched.step_of_first_infiltration, 1);
  // The event's initial surface water is the two wetland cells' 0.1 m, and
  // the run summary books it as the reset's.
  const std::string sum = read_file(dir.file("run.sum"));
  EXPECT_NE(sum.find("initial volume of overland flow:                 180.0\n"),
            std::string::npos)
      << sum;
  EXPECT_NE(sum.find("Volume added by wetland resets at event starts=         180.00\n"),
            std::string::npos)
      << sum;
}

// Uniform rain whose duration holds a whole number of steps puts every one of
// them on the grid, also when the quotient of the step count comes out a hair
// below that number: 33 minutes of 1.1 s steps are 1,800 steps, and 20 mm/h
// for 0.55 h on 8,100 m2 is 89.10 m3.
TEST_F(EventClockRun, UniformRainOfWholeStepsKeepsItsLastStep) {
  temp_folder dir;
  write_grid_project(dir,
                     "START_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 36\nTIMESTEP 1.1\n"
                     "PRECIP_UNIF\nRAIN_INTENSITY 20\nRAIN_DURATION 33\n",
                     false);
  const std::string out = run(dir);
  ASSERT_EQ(result_, 0) << out;
  const std::string sum = read_file(dir.file("run.sum"));
  EXPECT_NE(sum.find("number of timesteps with rain:             1800\n"), std::string::npos)
      << sum;
  EXPECT_NE(sum.find("Total amount of precip=                                  89.10\n"),
            std::string::npos)
      << sum;
}

// Two events of a long-term run on an impervious grid with a wetland: every
// event start dries the other cells and refills the wetland, and both the
// event balances and the run balance close.
TEST_F(EventClockRun, TwoEventWetlandRunClosesEventAndRunBalances) {
  temp_folder dir;
  write_file(dir.file("rain.gag"),
             "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 45 45\nGAGES 2020 6 1 12 5 0.0\n"
             "GAGES 2020 6 1 12 35 5.0\n"
             "EVENT two\nNRGAG 1\nNRPDS 2\nCOORD 45 45\nGAGES 2020 6 1 18 7 0.0\n"
             "GAGES 2020 6 1 18 37 4.0\n");
  write_wetland_project(dir, "TOT_TIME 1440\nTIMESTEP 7\nPRECIP_FILE rain.gag\n");
  watched.fake_long_term = true;
  const std::string out = run(dir);
  ASSERT_EQ(result_, 0) << out;
  ASSERT_EQ(watched.event_errors.size(), 2u) << out;
  for (int e = 0; e < 2; ++e) EXPECT_LT(std::fabs(watched.event_errors[e]), 1e-9) << "event " << e + 1;
  // The first start fills the wetland (2 cells x 900 m2 x 0.1 m); the second
  // refills what it gave off and dries the other cells.
  EXPECT_NEAR(watched.event_reset[0], 180.0, 1e-9);
  EXPECT_GT(std::fabs(watched.event_reset[1]), 1.0);
  EXPECT_LT(std::fabs(watched.run_error), 1e-9 * 100.0) << read_file(dir.file("run.sum"));
  EXPECT_LT(std::fabs(watched.run_surface_error), 1e-9 * 100.0);
}

// Two long-term events on the 3 x 3 grid, the second starting while the
// first's runoff still stands on the cells: whatever the infiltration scheme
// and the surface options, the second event starts with the water the first
// left (after any wetland reset), and every balance closes. With
// redistribution the clock runs on between the events: the runoff drains,
// soaks in and evaporates (ponded water too) before the second event. The
// runs are switched to long-term after their set-up, except the one whose
// project file says LONG_TERM.
struct carried_water_case {
  const char* name;
  std::string cards;
  bool wetland;
  bool runs_between_events = false;
  bool long_term_project = false;
};

const char* green_ampt_cards =
    "GREEN_AMPT\nCONDUCTIVITY c.map\nCAPILLARY cap.map\nPOROSITY por.map\nMOISTURE moist.map\n";
const char* redistribution_cards =
    "INF_REDIST\nCONDUCTIVITY c.map\nCAPILLARY cap.map\nPOROSITY por.map\nMOISTURE moist.map\n"
    "PORE_INDEX pidx.map\nRESIDUAL_SAT res.map\nSOIL_MOIST_DEPTH 100\n";
const char* long_term_cards =
    "LONG_TERM\nHMET_KAL weather.kal\nET_CALC_DEARDORFF\nALBEDO alb.map\nLATITUDE 40\n"
    "LONGITUDE 100\nGMT -6\n";

TEST_F(EventClockRun, SecondEventStartsWithTheSurfaceWaterTheFirstLeft) {
  const std::string ga = green_ampt_cards;
  const std::string rd = redistribution_cards;
  const carried_water_case cases[] = {
      {"no infiltration", "", false},
      {"Green-Ampt", green_ampt_cards, false},
      {"Green-Ampt with a wetland", green_ampt_cards, true},
      {"Green-Ampt with an initial water surface", ga + "INIT_ELEV_HEAD 10.05\n", false},
      {"Green-Ampt with an initial depth map", ga + "OV_INIT_DEPTH depth.map\n", false},
      {"Green-Ampt with a wetland and an initial depth map",
       ga + "OV_INIT_DEPTH depth.map\n", true},
      {"Green-Ampt with a wetland and an INITIAL_DEPTH map", ga + "INITIAL_DEPTH depth.map\n",
       true},
      {"redistribution", rd, false, true},
      {"redistribution with a wetland", rd, true, true},
      {"redistribution with an initial depth map", rd + "OV_INIT_DEPTH depth.map\n", false, true},
      {"redistribution with a wetland and an initial depth map", rd + "OV_INIT_DEPTH depth.map\n",
       true, true},
      {"redistribution in a long-term project", rd + long_term_cards, true, true, true},
  };
  for (const carried_water_case& c : cases) {
    SCOPED_TRACE(c.name);
    watched = run_watch();
    temp_folder dir;
    for (const char* f : {"c.map", "cap.map", "por.map", "moist.map", "pidx.map", "res.map"}) {
      const std::string name = f;
      const char* v = name == "c.map" ? "0.02" : name == "cap.map" ? "5" : name == "por.map" ? "0.45"
                      : name == "moist.map" ? "0.4" : name == "pidx.map" ? "0.3" : "0.05";
      write_file(dir.file(f), uniform_grid(v));
    }
    write_file(dir.file("depth.map"), grid3("0 0.01 0\n0 0 0\n0 0.02 0\n"));
    write_file(dir.file("alb.map"), uniform_grid("0.2"));
    write_file(dir.file("weather.kal"), june_weather());
    write_file(dir.file("rain.gag"),
               "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 45 45\nGAGES 2020 6 1 12 5 0.0\n"
               "GAGES 2020 6 1 12 35 30.0\n"
               "EVENT two\nNRGAG 1\nNRPDS 2\nCOORD 45 45\nGAGES 2020 6 1 18 7 0.0\n"
               "GAGES 2020 6 1 18 37 4.0\n");
    write_grid_project(dir, std::string("TOT_TIME 1440\nTIMESTEP 7\nPRECIP_FILE rain.gag\n") + c.cards,
                       c.wetland);
    watched.fake_long_term = !c.long_term_project;
    const std::string out = run(dir);
    ASSERT_EQ(result_, 0) << out;
    ASSERT_EQ(watched.event_errors.size(), 2u) << out;
    for (int e = 0; e < 2; ++e)
      EXPECT_LT(std::fabs(watched.event_errors[e]), 1e-9) << "event " << e + 1;
    ASSERT_EQ(watched.surface_at_start.size(), 2u);
    EXPECT_GT(watched.event_surface_final[0], 1.0);
    if (c.runs_between_events) {
      EXPECT_LT(watched.surface_at_start[1], 0.01 * watched.event_surface_final[0]);
    } else {
      EXPECT_GT(watched.surface_at_start[1], 1.0);
    }
    for (int e = 0; e < 2; ++e)
      EXPECT_NEAR(watched.event_surface_init[e], watched.surface_at_start[e],
                  1e-12 * (1.0 + watched.surface_at_start[e]))
          << "event " << e + 1;
    EXPECT_LT(std::fabs(watched.run_error), 1e-9 * 100.0) << read_file(dir.file("run.sum"));
    EXPECT_LT(std::fabs(watched.run_surface_error), 1e-9 * 100.0);
  }
}

// --- The clock and the event start driven through their steps on a record
// set up for a long-term run.

const char* two_events_off_the_steps =
    "EVENT noon\nNRGAG 1\nNRPDS 3\nCOORD 150 150\nGAGES 2020 6 1 12 5 0.0\n"
    "GAGES 2020 6 1 12 25 3.0\nGAGES 2020 6 1 12 50 2.5\n"
    "EVENT evening\nNRGAG 1\nNRPDS 2\nCOORD 150 150\nGAGES 2020 6 1 18 7 0.0\n"
    "GAGES 2020 6 1 18 40 4.0\n";

void long_term_weather(model_record* rec) {
  rec->long_term = 1;
  rec->hmet_begin_year = rec->hmet_end_year = 2020;
  rec->hmet_begin_month = rec->hmet_end_month = 6;
  rec->hmet_begin_day = 1;
  rec->hmet_end_day = 2;
  rec->hmet_begin_hour = 12;
  rec->hmet_end_hour = 0;
}

// One pass of the clock, the precipitation event step, the event start and
// the rain steps, with the overland schedule advanced as its step does.
void long_term_pass(model_record* rec) {
  clock_step(rec);
  precip_event_step(rec);
  if (status.fatal) return;
  event_start_step(rec);
  rain_to_cells_step(rec);
  apply_rain_step(rec);
  if (schedule_due(rec, rec->overland_next_time)) {
    rec->overland_last_time = rec->julian_time;
    rec->overland_next_time = rec->julian_time + rec->timestep_days;
  }
}

TEST(EventClockSteps, SevenSecondClockStartsBothEventsAndPutsAllTheirRainOnTheGrid) {
  temp_folder dir;
  auto rec = rain_test::make_grid_record(10, 10, 30.0, 0.0, 300.0);
  model_record* r = rec.get();
  rain_test::open_precip_file(r, dir, two_events_off_the_steps);
  rain_test::reset_status();
  long_term_weather(r);
  rain_test::setup_file_run(r, 7.0);
  ASSERT_FALSE(status.fatal);
  ASSERT_EQ(r->num_events, 2);
  const double area = 100 * 30.0 * 30.0;
  const double first_depth = 5.5e-3, second_depth = 4.0e-3;  // m

  std::vector<double> starts;  // clock times of the event starts
  double done = 0.0, rain_before_second = -1.0;
  const double mid = to_julian_date(2020, 6, 1, 15, 0, 0.0);
  const int passes = static_cast<int>(7.5 * 3600.0 / 7.0);
  for (int p = 0; p < passes && !status.fatal; ++p) {
    long_term_pass(r);
    if (r->event_start_done_time != done) {
      done = r->event_start_done_time;
      starts.push_back(r->julian_time);
    }
    if (rain_before_second < 0.0 && r->julian_time >= mid) rain_before_second = r->vol_precip;
  }
  ASSERT_FALSE(status.fatal);
  ASSERT_EQ(starts.size(), 2u);
  const double records[] = {to_julian_date(2020, 6, 1, 12, 5, 0.0),
                            to_julian_date(2020, 6, 1, 18, 7, 0.0)};
  for (int e = 0; e < 2; ++e) {
    // The first step at or after the event's first record.
    EXPECT_GE(starts[e], records[e] - r->time_tolerance) << "event " << e + 1;
    EXPECT_LT(starts[e], records[e] + r->dt_days) << "event " << e + 1;
  }
  EXPECT_EQ(r->event_num, 2);
  EXPECT_NEAR(rain_before_second, first_depth * area, 1e-9 * first_depth * area);
  const double total = (first_depth + second_depth) * area;
  EXPECT_NEAR(r->vol_precip, total, 1e-9 * total);
  EXPECT_NEAR(r->vol_rain_to_overland, second_depth * area, 1e-9 * second_depth * area);
  double on_grid = 0.0;
  for (int c = 1; c <= r->num_active_cells; ++c) on_grid += r->ov_depth[c] * 900.0;
  EXPECT_NEAR(on_grid, total, 1e-9 * total);
}

// START_DATE and START_TIME of a long-term project file: the run starts at
// 15:00 and its first event is the second of the file, at 18:07.
TEST(EventClockSteps, LongTermStartDateOfTheProjectFileChoosesTheEvent) {
  temp_folder dir;
  write_file(dir.file("run.prj"),
             "TORVAPROJECT\nLONG_TERM\nPRECIP_FILE rain.gag\nTIMESTEP 7\nGRIDSIZE 30\n"
             "START_DATE 2020 6 1\nSTART_TIME 15 0\n");
  auto rec = rain_test::make_grid_record(10, 10, 30.0, 0.0, 300.0);
  model_record* r = rec.get();
  rain_test::reset_status();
  test_support::console_of([&] { load_project(dir.file("run.prj"), r); });
  ASSERT_FALSE(status.fatal);
  ASSERT_EQ(r->long_term, 1);
  rain_test::open_precip_file(r, dir, two_events_off_the_steps);
  long_term_weather(r);
  rain_test::setup_file_run(r, 7.0);
  ASSERT_FALSE(status.fatal);
  EXPECT_EQ(r->start_date_given, 1);
  EXPECT_EQ(r->first_event_index, 2);

  long_term_pass(r);
  EXPECT_DOUBLE_EQ(r->julian_time, to_julian_date(2020, 6, 1, 15, 0, 0.0));
  EXPECT_EQ(r->start_hour, 15);
  EXPECT_EQ(r->start_hhmm, 1500);
  const double second = to_julian_date(2020, 6, 1, 18, 7, 0.0);
  test_support::console_of([&] {
    while (r->event_start_done_time == 0.0 && r->julian_time < second + 1.0 / 24.0 &&
           !status.fatal)
      long_term_pass(r);
  });
  EXPECT_EQ(r->event_num, 2);
  EXPECT_EQ(r->event_start_done_time, second);
  EXPECT_GE(r->julian_time, second - r->time_tolerance);
  EXPECT_LT(r->julian_time, second + r->dt_days);
}

// A process on an hourly schedule under a 7 s clock (which lands on no whole
// hour after the start) acts at the first step of every hour and sets its
// next time to the time it acted plus the hour.
TEST(EventClockSteps, HourlyProcessUnderASevenSecondClockActsEveryHour) {
  auto rec = rain_test::make_grid_record(1, 1, 30.0);
  model_record* r = rec.get();
  r->julian_time = r->run_start_time = to_julian_date(2020, 6, 1, 0, 0, 0.0);
  r->dt_days = 7.0 / 86400.0;
  const double hour = 1.0 / 24.0;
  double next = r->julian_time;
  std::vector<double> acted;
  for (int p = 0; p <= static_cast<int>(6 * 3600 / 7); ++p) {
    clock_step(r);
    if (schedule_due(r, next)) {
      acted.push_back(r->julian_time);
      next = r->julian_time + hour;
    }
  }
  ASSERT_EQ(acted.size(), 6u);
  for (std::size_t k = 1; k < acted.size(); ++k) {
    // One hour after the previous action, rounded up to the clock's step.
    const double gap_s = (acted[k] - acted[k - 1]) * 86400.0;
    EXPECT_GE(gap_s, 3600.0 - 0.01) << k;
    EXPECT_LT(gap_s, 3607.0) << k;
  }
  // The clock's own steps at or after a time.
  const double t0 = r->run_start_time;
  EXPECT_EQ(first_clock_step_at_or_after(t0, r->dt_days, t0 + 300.0 / 86400.0, r->time_tolerance),
            t0 + 43 * r->dt_days);  // 5 minutes after the start: the step at 301 s
  EXPECT_EQ(first_clock_step_at_or_after(t0, r->dt_days, t0 + 70.0 / 86400.0, r->time_tolerance),
            t0 + 10 * r->dt_days);  // on a step
  EXPECT_EQ(first_clock_step_at_or_after(t0, r->dt_days, t0 - 1.0, r->time_tolerance), t0);
}

}  // namespace
