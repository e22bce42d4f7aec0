// Rain onto the grid: gage interpolation by hand, nearest-gage cells, and the
// rain volume of whole events against the depths of the precipitation file,
// with record times on and off the clock's steps.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "meteo/rain_fixture.h"
#include "support/threads.h"

namespace {

using rain_test::console_of;
using rain_test::make_grid_record;
using rain_test::open_precip_file;
using rain_test::rain_passes;
using rain_test::reset_status;
using rain_test::setup_file_run;

// 10 x 10 cells of 30 m, north-west corner at (0, 300). Gage 1 lies 24 m west
// of the centre of cell (2,2) and gage 2 15 m east of it.
const char* two_gage_event =
    "EVENT two gages\nNRGAG 2\nNRPDS 3\n"
    "COORD 21.0 255.0 west\nCOORD 60.0 255.0 east\n"
    "GAGES 2003 6 1 10 0 0.0 0.0\n"
    "GAGES 2003 6 1 10 30 6.0 3.0\n"
    "GAGES 2003 6 1 11 0 2.0 4.0\n";

double cell_area(const model_record* rec) { return rec->gridsize * rec->gridsize; }

TEST(GageInterpolation, HandValues) {
  auto rec = make_grid_record(10, 10, 30.0, 0.0, 300.0);
  const std::vector<double> gx = {0.0, 21.0, 60.0};
  const std::vector<double> gy = {0.0, 255.0, 255.0};
  const std::vector<std::vector<double>> v = {{0, 0}, {0, 12.0}, {0, 6.0}};
  interpolate_gage_rain(10, 10, rec->rain_rate, 1, rec->mask, 2, gy.data(), gx.data(), v, 30.0,
                        300.0, 0.0);
  // Cell (2,2): gage 1 lies 24 m away, gage 2 15 m: the first gage in order within
  // one cell size gives the value, not the nearer one.
  EXPECT_DOUBLE_EQ(rec->rain_rate[rec->mask[2][2]], 12.0);
  // Cell (2,3): only gage 2 lies within one cell size (15 m; gage 1 is 54 m off).
  EXPECT_DOUBLE_EQ(rec->rain_rate[rec->mask[2][3]], 6.0);
  // Cell (10,10), centre (285, 15): d1^2 = 264^2 + 240^2, d2^2 = 225^2 + 240^2.
  const double w1 = 1.0 / 127296.0, w2 = 1.0 / 108225.0;
  EXPECT_NEAR(rec->rain_rate[rec->mask[10][10]], (12.0 * w1 + 6.0 * w2) / (w1 + w2), 1e-12);
  // Cell (1,1), centre (15, 285): d1^2 = 6^2 + 30^2 = 936 (30.6 m), d2^2 = 45^2 + 30^2 = 2925.
  EXPECT_NEAR(rec->rain_rate[rec->mask[1][1]], (12.0 / 936 + 6.0 / 2925) / (1.0 / 936 + 1.0 / 2925),
              1e-12);

  // Two gages at 100 m and 200 m with 4 and 8 mm/h give 4.8 mm/h; one gage gives
  // its own value everywhere.
  auto one = make_grid_record(1, 1, 30.0, 0.0, 30.0);
  const std::vector<double> hx = {0.0, 115.0, 15.0}, hy = {0.0, 15.0, 215.0};
  const std::vector<std::vector<double>> hv = {{0, 0}, {0, 4.0}, {0, 8.0}};
  interpolate_gage_rain(1, 1, one->rain_rate, 1, one->mask, 2, hy.data(), hx.data(), hv, 30.0,
                        30.0, 0.0);
  EXPECT_NEAR(one->rain_rate[1], 4.8, 1e-12);
  interpolate_gage_rain(1, 1, one->rain_rate, 1, one->mask, 1, hy.data(), hx.data(), hv, 30.0,
                        30.0, 0.0);
  EXPECT_DOUBLE_EQ(one->rain_rate[1], 4.0);
}

// The nearest map is the Voronoi partition of the cell centres, ties going to
// the lower gage number; gages far off every cell stop the run.
TEST(GageInterpolation, NearestGageCells) {
  auto rec = make_grid_record(10, 10, 30.0, 0.0, 300.0);
  // Gages on the centres of cells (5,3), (5,7) and (9,9): column 5 lies halfway
  // between gages 1 and 2.
  const std::vector<double> gx = {0.0, 75.0, 195.0, 255.0};
  const std::vector<double> gy = {0.0, 165.0, 165.0, 45.0};
  std::vector<int> nearest(101, 0);
  reset_status();
  ASSERT_EQ(find_neighbor(3, rec->mask, gx.data(), gy.data(), nearest.data(), 300.0, 0.0, 30.0,
                          10, 10),
            0);
  // Squared distances in half-cell units are exact integers.
  const int gr[] = {0, 5, 5, 9}, gc[] = {0, 3, 7, 9};
  for (int i = 1; i <= 10; ++i)
    for (int j = 1; j <= 10; ++j) {
      int best = 1;
      long best_d = -1;
      for (int g = 1; g <= 3; ++g) {
        const long d = (i - gr[g]) * (i - gr[g]) + (j - gc[g]) * (j - gc[g]);
        if (best_d < 0 || d < best_d) best_d = d, best = g;
      }
      EXPECT_EQ(nearest[rec->mask[i][j]], best) << i << "," << j;
    }
  EXPECT_EQ(nearest[rec->mask[5][5]], 1);  // tie between gages 1 and 2

  const std::vector<std::vector<double>> v = {{0, 0}, {0, 1.0}, {0, 2.0}, {0, 3.0}};
  nearest_gage_rain(100, rec->rain_rate, v, 1, 3, nearest.data());
  EXPECT_DOUBLE_EQ(rec->rain_rate[rec->mask[5][6]], 2.0);
  EXPECT_DOUBLE_EQ(rec->rain_rate[rec->mask[10][10]], 3.0);

  const std::vector<double> far_x = {0.0, 2.0e6}, far_y = {0.0, 2.0e6};
  std::string out = console_of([&] {
    EXPECT_EQ(find_neighbor(1, rec->mask, far_x.data(), far_y.data(), nearest.data(), 300.0, 0.0,
                            30.0, 10, 10),
              -1);
  });
  EXPECT_EQ(out,
            "Failure to identify closest raingauge in find_neighbor\n"
            "check rain gage data file, particularly gage coordinates\n\n");
  EXPECT_TRUE(status.fatal);
  reset_status();
}

// Each cell's rate is its own iteration's work: the thread count changes nothing.
TEST(GageInterpolation, SameRatesOnAnyThreadCount) {
  auto rec = make_grid_record(40, 30, 30.0, 0.0, 1200.0);
  std::vector<double> gx = {0.0}, gy = {0.0};
  std::vector<std::vector<double>> v(8, std::vector<double>(2, 0.0));
  for (int g = 1; g <= 7; ++g) {
    gx.push_back(37.0 * g * g);
    gy.push_back(1200.0 - 101.0 * g);
    v[g][1] = 0.7 * g;
  }
  const int saved = omp_get_max_threads();
  std::vector<double> one(1201, 0.0), many(1201, 0.0);
  std::vector<int> near_one(1201, 0), near_many(1201, 0);
  omp_set_num_threads(1);
  interpolate_gage_rain(40, 30, one.data(), 1, rec->mask, 7, gy.data(), gx.data(), v, 30.0, 1200.0,
                        0.0);
  find_neighbor(7, rec->mask, gx.data(), gy.data(), near_one.data(), 1200.0, 0.0, 30.0, 40, 30);
  omp_set_num_threads(4);
  interpolate_gage_rain(40, 30, many.data(), 1, rec->mask, 7, gy.data(), gx.data(), v, 30.0,
                        1200.0, 0.0);
  find_neighbor(7, rec->mask, gx.data(), gy.data(), near_many.data(), 1200.0, 0.0, 30.0, 40, 30);
  omp_set_num_threads(saved);
  EXPECT_EQ(one, many);
  EXPECT_EQ(near_one, near_many);
}

// Whole events: every cell ends with the depth the file puts on it, however
// the record times fall on the clock's steps.
struct volume_case {
  const char* name;
  double dt;      // clock and overland step, s
  bool thiessen;  // nearest gage instead of inverse distance
};

class EventRainVolume : public testing::TestWithParam<volume_case> {};

TEST_P(EventRainVolume, CellsReceiveTheFileDepths) {
  const volume_case& c = GetParam();
  test_support::temp_folder dir;
  auto rec = make_grid_record(10, 10, 30.0, 0.0, 300.0);
  open_precip_file(rec.get(), dir, two_gage_event);
  reset_status();
  setup_file_run(rec.get(), c.dt, c.thiessen);
  ASSERT_FALSE(status.fatal);
  const int passes = static_cast<int>(3600.0 / c.dt) + 3;
  rain_passes(rec.get(), passes);
  ASSERT_FALSE(status.fatal);
  EXPECT_EQ(rec->precip_state, 0);
  EXPECT_EQ(rec->rain_on_flag, 0);

  // The depths of records 2 and 3 spread over the grid as the rates are.
  std::vector<double> d2(101, 0.0), d3(101, 0.0);
  const std::vector<std::vector<double>> depths = {{0, 0, 0, 0}, {0, 0.0, 6.0, 2.0},
                                                   {0, 0.0, 3.0, 4.0}};
  if (c.thiessen) {
    nearest_gage_rain(100, d2.data(), depths, 2, 2, rec->nearest.data());
    nearest_gage_rain(100, d3.data(), depths, 3, 2, rec->nearest.data());
  } else {
    interpolate_gage_rain(10, 10, d2.data(), 2, rec->mask, 2, rec->gage_y.data(),
                          rec->gage_x.data(), depths, 30.0, 300.0, 0.0);
    interpolate_gage_rain(10, 10, d3.data(), 3, rec->mask, 2, rec->gage_y.data(),
                          rec->gage_x.data(), depths, 30.0, 300.0, 0.0);
  }
  double expected_volume = 0.0;
  for (int cell = 1; cell <= 100; ++cell) {
    const double expected = (d2[cell] + d3[cell]) / 1000.0;  // m
    EXPECT_NEAR(rec->ov_depth[cell], expected, 1e-7 * expected) << "cell " << cell;
    expected_volume += expected * cell_area(rec.get());
  }
  EXPECT_NEAR(rec->vol_precip, expected_volume, 1e-7 * expected_volume);
  EXPECT_NEAR(rec->vol_rain_to_overland, expected_volume, 1e-7 * expected_volume);
}

INSTANTIATE_TEST_SUITE_P(
    RecordTimes, EventRainVolume,
    testing::Values(volume_case{"on_the_steps", 60.0, false}, volume_case{"off_the_steps", 7.0, false},
                    volume_case{"coarse_steps", 1200.0, false},
                    volume_case{"nearest_gage_off_the_steps", 7.0, true}),
    [](const testing::TestParamInfo<volume_case>& tp) { return std::string(tp.param.name); });

// Over an interval inside one record the cells carry that record's rates, and
// no rain falls before the event's first record.
TEST(EventRainVolume, RatesOfTheIntervalInForce) {
  test_support::temp_folder dir;
  auto rec = make_grid_record(10, 10, 30.0, 0.0, 300.0);
  open_precip_file(rec.get(), dir, two_gage_event);
  reset_status();
  setup_file_run(rec.get(), 60.0);
  rain_passes(rec.get(), 1);  // 10:00, interval (9:59, 10:00]
  EXPECT_DOUBLE_EQ(rec->rain_rate[rec->mask[2][2]], 0.0);
  rain_passes(rec.get(), 1);  // interval (10:00, 10:01] of record 1
  EXPECT_NEAR(rec->rain_rate[rec->mask[2][2]], 12.0, 1e-9);
  EXPECT_NEAR(rec->rain_rate[rec->mask[2][3]], 6.0, 1e-9);
  rain_passes(rec.get(), 30);  // interval (10:30, 10:31] of record 2
  EXPECT_NEAR(rec->rain_rate[rec->mask[2][2]], 4.0, 1e-9);
  EXPECT_NEAR(rec->rain_rate[rec->mask[2][3]], 8.0, 1e-9);
  EXPECT_EQ(rec->rain_record_index, 3);
  rain_passes(rec.get(), 29);  // 11:00: the last interval applied, then the rain is over
  EXPECT_EQ(rec->precip_state, 0);
  EXPECT_DOUBLE_EQ(rec->rain_rate[rec->mask[2][2]], 0.0);
  EXPECT_NEAR(rec->ov_depth[rec->mask[2][2]], 0.008, 1e-12);
}

// RATES hold from their record's time to the next; ACCUM depths are the
// differences; a one-record event puts no rain; gaps of days, month ends and
// leap days give the true interval.
TEST(EventRainVolume, RecordTypesAndIntervals) {
  const struct {
    const char* records;  // one gage
    double depth_mm;      // on the cell at the end
  } cases[] = {
      {"NRPDS 3\nCOORD 15 15\nRATES 2003 6 1 10 0 12.0\nRATES 2003 6 1 10 30 4.0\n"
       "RATES 2003 6 1 11 0 99.0\n",
       8.0},
      {"NRPDS 3\nCOORD 15 15\nACCUM 2003 6 1 10 0 1.0\nACCUM 2003 6 1 10 30 6.0\n"
       "ACCUM 2003 6 1 11 0 8.0\n",
       7.0},
      {"NRPDS 1\nCOORD 15 15\nGAGES 2003 6 1 10 0 5.0\n", 0.0},
      {"NRPDS 2\nCOORD 15 15\nGAGES 2003 1 31 23 30 0.0\nGAGES 2003 2 1 0 30 3.0\n", 3.0},
  };
  for (const auto& c : cases) {
    test_support::temp_folder dir;
    auto rec = make_grid_record(1, 1, 30.0, 0.0, 30.0);
    open_precip_file(rec.get(), dir, std::string("EVENT t\nNRGAG 1\n") + c.records);
    reset_status();
    setup_file_run(rec.get(), 300.0);
    rain_passes(rec.get(), 15);
    ASSERT_FALSE(status.fatal) << c.records;
    EXPECT_NEAR(rec->ov_depth[1], c.depth_mm / 1000.0, 1e-12) << c.records;
  }

  // Rates of GAGES depths over long and month-crossing gaps (mm/h).
  const struct {
    const char* records;
    double rate;
    bool warned;
  } gaps[] = {
      {"GAGES 2003 6 1 10 0 0\nGAGES 2003 6 3 11 0 49\n", 1.0, true},   // 49 h
      {"GAGES 2003 6 1 10 0 0\nGAGES 2003 6 3 9 0 47\n", 1.0, true},    // 47 h
      {"GAGES 2003 6 1 10 0 0\nGAGES 2003 6 2 9 0 23\n", 1.0, false},   // 23 h
      {"GAGES 2004 2 28 23 30 0\nGAGES 2004 3 1 0 30 25\n", 1.0, true}, // leap day
      {"GAGES 2003 2 28 23 30 0\nGAGES 2003 3 1 0 30 1\n", 1.0, false},
  };
  for (const auto& g : gaps) {
    test_support::temp_folder dir;
    auto rec = make_grid_record(1, 1, 30.0, 0.0, 30.0);
    open_precip_file(rec.get(), dir, std::string("EVENT t\nNRGAG 1\nNRPDS 2\nCOORD 15 15\n") +
                                         g.records);
    reset_status();
    setup_file_run(rec.get(), 60.0);
    const std::string out = console_of([&] { rain_passes(rec.get(), 1); });
    ASSERT_FALSE(status.fatal);
    EXPECT_NEAR(rec->gage_values[1][1], g.rate, 1e-12) << g.records;
    EXPECT_EQ(out.find("long delta t") != std::string::npos, g.warned) << g.records;
  }
}

// The long-interval warning comes once per gage whose depth is spread over
// the interval (GAGES and ACCUM); RATES are not converted and give none.
TEST(EventRainVolume, LongIntervalWarnedPerGage) {
  const struct {
    const char* type;
    int warnings;
  } cases[] = {{"GAGES", 2}, {"ACCUM", 2}, {"RATES", 0}};
  for (const auto& c : cases) {
    const std::string t = c.type;
    test_support::temp_folder dir;
    auto rec = make_grid_record(1, 1, 30.0, 0.0, 30.0);
    open_precip_file(rec.get(), dir,
                     "EVENT t\nNRGAG 2\nNRPDS 2\nCOORD 15 15\nCOORD 20 20\n" + t +
                         " 2003 6 1 10 0 0 0\n" + t + " 2003 6 2 11 0 25 50\n");
    reset_status();
    setup_file_run(rec.get(), 60.0);
    const std::string out = console_of([&] { rain_passes(rec.get(), 1); });
    ASSERT_FALSE(status.fatal) << t;
    EXPECT_EQ(test_support::count_occurrences(out, "WARNING: you have a long delta t"), c.warnings)
        << t;
  }
}

// A host run asking for an event that the file does not hold names that event.
TEST(EventRainVolume, MissingHostEventNamesTheAskedEvent) {
  test_support::temp_folder dir;
  auto rec = make_grid_record(1, 1, 30.0, 0.0, 30.0);
  open_precip_file(rec.get(), dir,
                   "EVENT a\nNRGAG 1\nNRPDS 2\nCOORD 15 15\nGAGES 2003 6 1 10 0 0\n"
                   "GAGES 2003 6 1 11 0 2\n");
  rec->precip_file_flag = 1;
  rec->long_term = 1;
  rec->qor_flag = 1;
  rec->qor_event_num_flag = 1;
  rec->qor_event_num = 3;
  rec->num_events = 3;  // as a pre-scan of a longer file would have found
  for (int k = 1; k <= 3; ++k) rec->event_start_times[k] = to_julian_date(2003, 6, k, 10, 0, 0.0);
  rec->julian_time = rec->event_start_times[3];
  reset_status();
  const std::string out = console_of([&] { precip_event_step(rec.get()); });
  EXPECT_NE(out.find("Precip data for event 3 was not found in file: "), std::string::npos) << out;
  EXPECT_EQ(rec->precip_state, 2);
  EXPECT_EQ(rec->run_flag, 0);
  reset_status();
}

TEST(EventRainVolume, RefusedEvents) {
  const struct {
    const char* text;
    const char* lines;
  } cases[] = {
      {"EVENT t\nNRGAG 1\nNRPDS 2\nCOORD 15 15\nGAGES 2003 6 1 10 0 0\nGAGES 2003 6 1 11 0 -2\n",
       "You have a negative precip value for gage 1, rain period 1\n"
       "Check your rainfall inputs for event 1 \n\n"},
      {"EVENT t\nNRGAG 0\nNRPDS 2\nGAGES 2003 6 1 10 0\nGAGES 2003 6 1 11 0\n",
       "The precipitation event 1 has no gages (NRGAG 0): there is no gage to\n"
       "spread its rain from.  Check the precipitation input file.\n\n"},
  };
  for (const auto& c : cases) {
    test_support::temp_folder dir;
    auto rec = make_grid_record(1, 1, 30.0, 0.0, 30.0);
    open_precip_file(rec.get(), dir, c.text);
    reset_status();
    setup_file_run(rec.get(), 60.0);
    const std::string out = console_of([&] { rain_passes(rec.get(), 1); });
    EXPECT_EQ(out, c.lines);
    EXPECT_TRUE(status.fatal);
    reset_status();
  }
}

// Uniform rain of i mm/h for d minutes puts i x d / 60 mm on every cell.
TEST(UniformRain, DepthAndVolume) {
  const struct {
    double dt, minutes, intensity;
    int applications;
  } cases[] = {{60.0, 30.0, 36.0, 30}, {10.0, 45.0, 12.0, 270}, {900.0, 60.0, 5.0, 4}};
  for (const auto& c : cases) {
    auto rec = make_grid_record(3, 4, 30.0, 0.0, 90.0);
    rec->precip_unif = 1;
    rec->rain_intensity = c.intensity;
    rec->rain_duration = c.minutes;
    rec->timestep = rec->dt_seconds = c.dt;
    rec->start_year = 2003;
    rec->start_month = 6;
    rec->start_day = 1;
    rec->start_hour = 10;
    rec->hmet_start_julian = rec->julian_time = to_julian_date(2003, 6, 1, 10, 0, 0.0);
    reset_status();
    setup_clock_schedule(rec.get());
    ASSERT_EQ(rec->nrpds, c.applications);
    rain_passes(rec.get(), c.applications + 5);
    EXPECT_EQ(rec->precip_state, 3);
    const double depth = c.intensity * c.minutes / 60.0 / 1000.0;
    for (int cell = 1; cell <= 12; ++cell) EXPECT_NEAR(rec->ov_depth[cell], depth, 1e-12 * depth);
    EXPECT_NEAR(rec->vol_precip, depth * 12 * 900.0, 1e-9);
  }
}

// A grid of more cells than one chunk (18,200) takes its rain on the team:
// each cell's depth or snowpack (every fifth cell snows) is what the
// cell-by-cell rule gives it, and the volume, summed chunk by chunk, is the
// same on every team and the sum of the cells' volumes to round-off. A bad
// depth stops the run at the first cell in cell order, on a large grid as on
// one of a single chunk.
TEST(RainOntoTheGrid, LargeGridOnATeamIsCellByCellAndTeamFree) {
  const int rows = 140, cols = 130, n = rows * cols;
  const double dt = 30.0;
  const auto rain_on = [&](int threads, const std::vector<std::pair<int, double>>& bad_rain,
                           int grid_rows) {
    const test_support::scoped_threads team(threads, 1);
    auto rec = make_grid_record(grid_rows, cols, 10.0, 0.0, 1400.0);
    const int cells = grid_rows * cols;
    model_record* r = rec.get();
    r->long_term = 1;
    r->eb_snow = 1;  // the snow cover of a snowing cell is whole; no melt after the rain
    r->swe.alloc(cells);
    r->scf.alloc(cells);
    r->hmet_ascii_flag = 1;
    array1d_grow(r->cell_air_temperature, cells);
    r->snow_threshold_temp = 0.5;
    for (int c = 1; c <= cells; ++c) {
      r->rain_rate[c] = 2.0 + 0.37 * (c % 11);
      r->ov_depth[c] = 0.001 * (c % 3);
      r->scf[c] = 0.5;
      r->cell_air_temperature.data[c] = c % 5 == 0 ? -1.0 : 4.0;  // every fifth cell snows
    }
    for (const auto& [c, rate] : bad_rain) r->rain_rate[c] = rate;
    r->time_tolerance = 1e-7;
    r->julian_time = 2450000.5;
    r->overland_next_time = r->julian_time;
    r->overland_last_time = r->julian_time - dt / 86400.0;
    r->precip_state = 1;
    reset_status();
    const std::string printed = console_of([&] { apply_rain_step(r); });
    return std::make_pair(std::move(rec), printed);
  };
  const auto [one, quiet] = rain_on(1, {}, rows);
  EXPECT_EQ(quiet, "");
  double expected = 0.0;
  for (int c = 1; c <= n; ++c) {
    const double rate = 2.0 + 0.37 * (c % 11);
    expected += rate * dt * 100.0 / 3.6e6;
    if (c % 5 == 0) {
      ASSERT_EQ(one->scf[c], 1.0) << c;
      ASSERT_EQ(one->swe[c], rate * 1.0 * dt / 3.6e6) << c;
      ASSERT_EQ(one->ov_depth[c], 0.001 * (c % 3)) << c;
    } else {
      ASSERT_EQ(one->ov_depth[c], 0.001 * (c % 3) + rate * dt / 3.6e6) << c;
    }
  }
  EXPECT_EQ(one->snow_present, 1);
  EXPECT_NEAR(one->vol_rain_to_overland, expected, 1e-12 * expected);
  EXPECT_EQ(one->vol_precip, one->vol_rain_to_overland);
  for (int threads : {2, 3, 7}) {
    const auto [team, printed] = rain_on(threads, {}, rows);
    EXPECT_EQ(team->vol_rain_to_overland, one->vol_rain_to_overland) << threads;
    EXPECT_EQ(team->rain_rate_sum, one->rain_rate_sum) << threads;
    for (int c = 1; c <= n; ++c) {
      ASSERT_EQ(team->ov_depth[c], one->ov_depth[c]) << c;
      ASSERT_EQ(team->swe[c], one->swe[c]) << c;
    }
  }
  // The first bad cell in cell order is named, whichever thread met it; a
  // grid of one chunk (10 rows) takes its rain in cell order.
  const struct {
    int grid_rows;
    std::vector<std::pair<int, double>> bad_rain;
    const char* message;
  } refusals[] = {
      {rows, {{17001, -1e6}, {9001, -1e6}},
       "A negative depth has been detected for overland cell 9001 after applying rainfall"},
      {rows, {{17001, -1e6}, {16386, std::nan("")}, {16391, -1e6}},
       "A non-real number for water depth has been detected for overland cell 16386 after "
       "applying rainfall"},
      {10, {{1001, -1e6}, {901, -1e6}},
       "A negative depth has been detected for overland cell 901 after applying rainfall, check "
       "your rainfall input for negative values"},
      {10, {{1001, -1e6}, {386, std::nan("")}, {391, -1e6}},
       "A non-real number for water depth has been detected for overland cell 386 after "
       "applying rainfall"},
  };
  for (const auto& refusal : refusals) {
    const auto [rec, printed] = rain_on(3, refusal.bad_rain, refusal.grid_rows);
    EXPECT_NE(printed.find(refusal.message), std::string::npos) << printed;
    EXPECT_EQ(status.fatal, 1);
  }
}

// A negative rain rate stops the run at the first such cell in cell order,
// on a team as on one thread.
TEST(RainOntoTheGrid, NegativeRateNamesTheFirstCell) {
  for (int threads : {1, 3}) {
    const test_support::scoped_threads team(threads, 1);
    auto rec = make_grid_record(140, 130, 10.0, 0.0, 1400.0);
    for (int c : {17001, 9001, 12000}) rec->rain_rate[c] = -2.0;
    reset_status();
    const std::string printed = console_of([&] { rain_to_cells_step(rec.get()); });
    EXPECT_NE(printed.find("A negative rainfall has been detected for overland cell 9001, check "
                           "your rainfall input for negative values"),
              std::string::npos)
        << threads << " threads: " << printed;
    EXPECT_EQ(status.fatal, 1);
  }
}

}  // namespace
