// Snow melt of long-term runs: the elevation-band parameter file, the
// degree-day and energy-balance melt against hand computations, the lag store
// shapes, and conservation of water from snowfall to the surface.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "meteo/rain_fixture.h"
#include "run/water_balance.h"

namespace {

using rain_test::console_of;
using rain_test::make_grid_record;
using rain_test::reset_status;
using test_support::record_ptr;
using test_support::temp_folder;

// A long-term snow record of rows x cols cells of 30 m, on `month`/`day`.
record_ptr snow_record(int rows, int cols, int month = 3, int day = 21) {
  record_ptr rec = make_grid_record(rows, cols, 30.0);
  model_record* r = rec.get();
  // Cells are numbered from 1 to n throughout, so index 0 of a per-cell array is never a cell.
  const int n = r->num_active_cells;
  r->long_term = 1;
  r->swe.alloc(n);
  r->scf.alloc(n);
  r->scf.fill(1.0);
  // Each cell gets two slots more than melt_vol_slots, so an index just past the last lag slot
  // still falls inside the array.
  r->Melt_Vol.alloc(n, r->melt_vol_slots + 2);
  r->sn_stat.alloc(n, 22);
  r->wave.alloc(n, 51, 5);
  r->cell_elevation.alloc(n);
  for (auto* a : {&r->snow_ati, &r->heat_deficit, &r->snow_liquid, &r->snow_ice})
    a->alloc(n);
  for (int i = 1; i <= n; ++i) reset_cell_snow(r, i);
  // The clock starts at noon. melt_hour and precip_interval move it before they call the model, so
  // the first melt hour of a test is computed at 13:00 unless the test sets the clock back.
  r->julian_time = to_julian_date(2004, month, day, 12, 0, 0.0);
  r->hmet_pressure = 990.0;
  r->hmet_relative_humidity = 70.0;
  r->hmet_wind_speed = 2.0;
  r->time_tolerance = 1e-7;
  reset_status();
  return rec;
}

// One weather hour at temperature t with no precipitation.
int melt_hour(model_record* r, double t) {
  // Time moves first, so the melt step sees the end of its hour.
  r->julian_time += 1.0 / 24.0;
  r->in_event = 0;
  r->precip_state = 0;
  // Rates stay in the record after a precipitation interval, so they are cleared here or a dry
  // hour would still carry the last rain.
  for (int i = 1; i <= r->num_active_cells; ++i) r->rain_rate[i] = 0.0;
  r->hmet_air_temperature = t;
  r->hmet_step_seconds = 3600.0;
  // The flag is up only during this call. Left at 1, it would still be set when the next
  // precip_interval runs.
  r->snow_melt_from_weather = 1;
  const int present = snow_melt_step(r);
  r->snow_melt_from_weather = 0;
  // The result is kept in the record as well as returned, so the following interval knows whether
  // a pack is left.
  r->snow_present = present;
  return present;
}

// One rain-step interval of `seconds` with precipitation `rate` (mm/h,
// times the cell number's factor) at temperature t.
void precip_interval(model_record* r, double seconds, double rate, double t) {
  r->julian_time += seconds / 86400.0;
  // The clock has already moved, so the start of the interval is found by going back: for 900 s
  // the two times lie exactly one quarter hour apart around the new rain.
  r->overland_last_time = r->julian_time - seconds / 86400.0;
  r->overland_next_time = r->julian_time;
  r->in_event = 1;
  r->precip_state = 1;
  r->hmet_air_temperature = t;
  // The factor runs from 1.0 (cells 7, 14, ...) to 1.6 (cells 6, 13, ...), so neighbouring cells
  // get different depths and a mix-up between cells would change the results.
  for (int i = 1; i <= r->num_active_cells; ++i) r->rain_rate[i] = rate * (1.0 + 0.1 * (i % 7));
  apply_rain_step(r);
}

double sum_cells(const model_record* r, const double* a) {
  double s = 0.0;
  for (int i = 1; i <= r->num_active_cells; ++i) s += a[i];
  return s;
}

// The melt steps write totalsnowmelt.out into a folder of the test's own.
class SnowMelt : public ::testing::Test {
 protected:
  // output_folder is global, so its old value is put back in TearDown. That runs before out_ is
  // destroyed, and later tests never see this test's folder.
  void SetUp() override {
    saved_ = output_folder;
    set_output_dir(out_.path());
  }
  void TearDown() override { output_folder = saved_; }
  temp_folder out_;
  std::string saved_;
};

// --- elevation bands ---------------------------------------------------------

struct band_case {
  // The folder is a member so that it lives as long as the record that holds the path of a file in
  // it.
  temp_folder dir;
  record_ptr rec = snow_record(1, 4);
  band_case(const std::string& text) {
    const std::string path = dir.file("bands.txt");
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before a test calls the reader.
    std::ofstream(path) << text;
    std::snprintf(rec->snow_band_file_name, sizeof rec->snow_band_file_name, "%s", path.c_str());
    rec->nwsrfs_elev_snow_flag = 1;
    rec->nwsrfs_snow = 1;
    // The leading 0 only fills index 0, since cells count from 1.
    const double z[] = {0, 50.0, 100.0, 150.0, 2000.0};
    for (int i = 1; i <= 4; ++i) rec->cell_elevation[i] = z[i];
  }
};

// The header announces three bands, so a text built on it is complete only with three rows of ten
// numbers.
const std::string band_header =
    "Number_Bands: 3\n"
    "Lower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF FUA PLWHC\n";

TEST(SnowBands, CellsInsideABandTakeItsValuesBoundariesNeitherAndCardsWin) {
  band_case b(band_header +
              "0 100 0.1 1.0 1.1 0.2 0.3 0.4 0.5 0.06\n"
              "100 1000 0.2 1.5 1.2 0.3 0.4 0.5 0.6 0.07\n"
              "1000 100000000 0.3 2.0 1.3 0.4 0.5 0.6 0.7 0.08\n");
  // A card is a flag together with its value. 1.7 differs from the 1.0, 1.5 and 2.0 of the three
  // bands, so finding it in each cell can only come from the card.
  b.rec->nwsrfs_mf_max_flag = 1;
  b.rec->project_options.nwsrfs_mf_max = 1.7;
  b.rec->snow_temp_base_flag = 1;
  b.rec->project_options.snow_temp_base = 1.5;
  read_nwsrfs_elev_snow(b.rec.get());
  ASSERT_FALSE(status.fatal);
  model_record* r = b.rec.get();
  EXPECT_DOUBLE_EQ(r->snow_threshold_temp, 1.5);
  // Cell 1 (50 m) in band 1; cell 2 (100 m) on the boundary: defaults; cell 3
  // in band 2; cell 4 in band 3. MF_MAX given as a card wins everywhere.
  const double mf_min[] = {0, 0.1, 0.0, 0.2, 0.3};
  const double scf[] = {0, 1.1, 1.0, 1.2, 1.3};
  const double plwhc[] = {0, 0.06, 0.05, 0.07, 0.08};
  const double tipm[] = {0, 0.3, 0.2, 0.4, 0.5};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_DOUBLE_EQ(r->mf_min[i], mf_min[i]) << i;
    EXPECT_DOUBLE_EQ(r->scf[i], scf[i]) << i;
    EXPECT_DOUBLE_EQ(r->plwhc[i], plwhc[i]) << i;
    EXPECT_DOUBLE_EQ(r->tipm[i], tipm[i]) << i;
    EXPECT_DOUBLE_EQ(r->mf_max[i], 1.7) << i;
  }
  // The other columns for the boundary cell: taking it into band 1 would give a fua of 0.5, into
  // band 2 a fua of 0.6, so 0.18 shows that neither band claimed it.
  EXPECT_DOUBLE_EQ(r->fua[2], 0.18);
  EXPECT_DOUBLE_EQ(r->nmf[2], 0.2);
  EXPECT_DOUBLE_EQ(r->fr_use[2], 0.0);
}

TEST(SnowBands, AWrongHeaderWordPrintsTheFormatHelpAndFails) {
  // Only the case of one word differs, MF_MAX for MF_Max, so the header comparison has to be
  // case-sensitive.
  band_case b("Number_Bands: 1\nLower_Elevation Upper_Elevation MF_Min MF_MAX SCF FR_USE TIPM NMF "
              "FUA PLWHC\n0 100 0.1 1.0 1.1 0.2 0.3 0.4 0.5 0.06\n");
  const std::string out = console_of([&] { read_nwsrfs_elev_snow(b.rec.get()); });
  EXPECT_TRUE(status.fatal);
  EXPECT_EQ(status.code, 4000);
  const std::string path = b.rec->snow_band_file_name;
  // The line with the path is expected twice, the second time followed by an empty line. The help
  // is matched as one piece, so its tabs and trailing blanks count too.
  const std::string expected =
      "Error reading elevation based NWSRFS snow input parameter file: " + path + "\n" +
      "Error reading elevation based NWSRFS snow input parameter file: " + path + "\n\n" +
      "The Elevation based NWSRFS input file should have the following format: \n\n"
      "Number_Bands:\tint(number of elevation bands) \n"
      "Lower_Elevation\tUpper_Elevation\tMF_Min\tMF_Max\tSCF\tFR_USE\tTIPM\tNMF\tFUA\tPLWHC \n"
      "0              \t##Elev_1\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
      "##Elev_1       \t##Elev_2\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
      "##Elev_2       \t##Elev_3\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
      "...            \t100000000\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n\n";
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  // The parameters keep their defaults.
  EXPECT_DOUBLE_EQ(b.rec->mf_min[1], 0.0);
}

TEST(SnowBands, ShortRowsMissingFilesAndLongWordsAreRefusedClearly) {
  {
    // The second row stops after four numbers, and the message must name that band rather than
    // only the file.
    band_case b(band_header + "0 100 0.1 1.0 1.1 0.2 0.3 0.4 0.5 0.06\n100 1000 0.2 1.5\n");
    const std::string out = console_of([&] { read_nwsrfs_elev_snow(b.rec.get()); });
    EXPECT_EQ(status.code, 4000);
    EXPECT_NE(out.find("band 2 has fewer than ten numbers"), std::string::npos) << out;
    EXPECT_NE(out.find(b.rec->snow_band_file_name), std::string::npos);
  }
  {
    // A first word of 5000 characters must end in the ordinary format message, whatever room the
    // reader has for a word.
    band_case b(std::string(5000, 'x') + " 3\n");
    const std::string out = console_of([&] { read_nwsrfs_elev_snow(b.rec.get()); });
    EXPECT_EQ(status.code, 4000);
    EXPECT_NE(out.find("should have the following format"), std::string::npos);
  }
  {
    band_case b("");
    // The constructor has written an empty bands.txt, so the name is pointed at a file that was
    // never created.
    std::snprintf(b.rec->snow_band_file_name, sizeof b.rec->snow_band_file_name, "%s",
                  b.dir.file("absent.txt").c_str());
    const std::string out = console_of([&] { read_nwsrfs_elev_snow(b.rec.get()); });
    EXPECT_EQ(status.code, 4000);
    EXPECT_NE(out.find("Cannot open elevation based NWSRFS snow input parameter file: "),
              std::string::npos);
  }
  {
    // With EB_SNOW the bands are not read: a warning, no failure.
    band_case b("garbage");
    b.rec->eb_snow = 1;
    const std::string out = console_of([&] { read_nwsrfs_elev_snow(b.rec.get()); });
    EXPECT_FALSE(status.fatal);
    EXPECT_NE(out.find("NWSRFS_ELEV_SNOW is not used"), std::string::npos);
    // The parameter array was never allocated, which shows that the reader returned before setting
    // up any band values.
    EXPECT_FALSE(b.rec->mf_max);
  }
}

// A correction factor of 0 or less would remove the snow that falls, or
// store it as a negative snow water equivalent: the card and the band file
// refuse it, and a factor above 0 is taken.
TEST(SnowBands, SnowCorrectionFactorsOfZeroOrLessAreRefused) {
  struct scf_case {
    const char* name;
    // True gives the factor through the card, false through the SCF column of the band file.
    bool card;
    double scf;
    bool refused;
  };
  const scf_case cases[] = {
      {"card 0", true, 0.0, true},       {"card -1", true, -1.0, true},
      {"card 1.3", true, 1.3, false},    {"band 0", false, 0.0, true},
      {"band -0.5", false, -0.5, true},  {"band 0.8", false, 0.8, false},
  };
  for (const scf_case& c : cases) {
    SCOPED_TRACE(c.name);
    char row[128];
    // In a card case the row holds a valid 1.0, so a refusal can only be due to the card. The
    // single band reaches from 0 to 100000000 and has all four cells strictly inside it.
    std::snprintf(row, sizeof row, "0 100000000 0.1 1.0 %g 0.2 0.3 0.4 0.5 0.06\n",
                  c.card ? 1.0 : c.scf);
    band_case b("Number_Bands: 1\n"
                "Lower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF FUA PLWHC\n" +
                std::string(row));
    if (c.card) {
      b.rec->nwsrfs_scf_flag = 1;
      b.rec->project_options.nwsrfs_scf = c.scf;
    }
    const std::string out = console_of([&] { read_nwsrfs_elev_snow(b.rec.get()); });
    if (c.refused) {
      EXPECT_TRUE(status.fatal);
      EXPECT_EQ(status.code, 4000);
      EXPECT_NE(out.find("snow correction factor"), std::string::npos) << out;
    } else {
      EXPECT_FALSE(status.fatal) << out;
      // For "card 1.3" this also shows that the card replaces the 1.0 of the band row.
      for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(b.rec->scf[i], c.scf);
    }
  }
}

// --- degree-day and energy balance -----------------------------------------

TEST_F(SnowMelt, DegreeDayHourOnARipePackReleasesMeltFactorTimesTemperature) {
  record_ptr rec = snow_record(1, 1);
  model_record* r = rec.get();
  r->nwsrfs_snow = 1;
  read_nwsrfs_elev_snow(r);
  r->swe[1] = 0.1;  // 100 mm
  // A ripe pack: no heat deficit, liquid at its capacity.
  console_of([&] { melt_hour(r, -1.0); });  // sets the ice content; no melt below 0
  EXPECT_DOUBLE_EQ(r->swe[1], 0.1);
  // The ripe state is set after the cold hour because that hour fills snow_ice, from which the
  // liquid capacity is computed, and may change the deficit and the index.
  r->heat_deficit[1] = 0.0;
  r->snow_ati[1] = 0.0;
  r->snow_liquid[1] = r->snow_ice[1] * r->plwhc[1];
  const double ov0 = r->ov_depth[1];
  // One hour is taken off because melt_hour adds it again, so the step falls on noon of 21 March.
  r->julian_time = to_julian_date(2004, 3, 21, 12, 0, 0.0) - 1.0 / 24.0;
  console_of([&] { melt_hour(r, 4.0); });
  // MF on 21 March = (0 + 1.2) / 12 = 0.1 mm/degC/h: 0.4 mm at 4 degC.
  EXPECT_NEAR(r->swe[1], 0.1 - 0.0004, 1e-15);
  // All of the melt reaches the surface within the hour. The depth is compared as a difference, so
  // whatever the first hour left there does not matter.
  EXPECT_NEAR(r->ov_depth[1] - ov0, 0.0004, 1e-15);
}

TEST_F(SnowMelt, FreezingHoursMeltNothingAndTheIndexDecaysGeometrically) {
  record_ptr rec = snow_record(1, 1);
  model_record* r = rec.get();
  r->nwsrfs_snow = 1;
  read_nwsrfs_elev_snow(r);
  r->swe[1] = 0.05;
  r->snow_ati[1] = -1.0;
  // 0.2 is the index weight for six hours and w the equal weight for one, about 0.0365. The gap to
  // the air temperature shrinks by 1 - w each hour: from -1 towards -6 it is 5 at first and 5 *
  // 0.8 = 4 after six hours, so the index is then -2.
  const double t = -6.0, w = 1.0 - std::pow(1.0 - 0.2, 1.0 / 6.0);
  for (int h = 1; h <= 30; ++h) {
    console_of([&] { melt_hour(r, t); });
    EXPECT_NEAR(r->snow_ati[1], t + (-1.0 - t) * std::pow(1.0 - w, h), 1e-12) << h;
  }
  EXPECT_DOUBLE_EQ(r->swe[1], 0.05);
  EXPECT_DOUBLE_EQ(r->ov_depth[1], 0.0);
  EXPECT_GT(r->heat_deficit[1], 0.0);
}

TEST_F(SnowMelt, SeasonDayNumbersTurnOn21March) {
  // 20 March is day 364, 21 March day 0: seen through the melt factor.
  const auto melt_on = [](int day) {
    // Each date gets a fresh record, so the second call does not start from the pack of the first.
    record_ptr rec = snow_record(1, 1, 3, day);
    model_record* r = rec.get();
    r->nwsrfs_snow = 1;
    read_nwsrfs_elev_snow(r);
    // These are set after the reader, which would otherwise leave its defaults. With 0 and 6 the
    // mean factor and its seasonal swing are both 6 / 12 = 0.5, and a plwhc of 0 keeps no
    // meltwater in the pack.
    r->mf_min[1] = 0.0;
    r->mf_max[1] = 6.0;
    r->plwhc[1] = 0.0;
    r->swe[1] = 1.0;
    console_of([&] { melt_hour(r, 1.0); });
    return (1.0 - r->swe[1]) * 1000.0;  // mm at 1 degC = MF
  };
  // On day 0 the sine is zero and only the mean of 0.5 is left.
  EXPECT_NEAR(melt_on(21), 0.5, 1e-12);
  // Day 364 gives about 0.4828. Day 365 would give about 0.4914, far outside the tolerance, so a
  // count that is off by one day is noticed.
  EXPECT_NEAR(melt_on(20), 0.5 + 0.5 * std::sin(2.0 * M_PI * 364.0 / 366.0), 1e-12);
}

TEST_F(SnowMelt, EnergyBalanceHourMatchesTheHandComputation) {
  record_ptr rec = snow_record(1, 1);
  model_record* r = rec.get();
  r->eb_snow = 1;
  read_nwsrfs_elev_snow(r);
  r->swe[1] = 0.1;
  const double T = 8.0;
  // The leading 2.0 is the wind speed from snow_record, and 990.0 and 0.7 below are its pressure
  // and humidity. A change there must be repeated here. w6 comes to 0.00144.
  const double w6 = 2.0 * 0.0002 / 1000.0 * 3600.0;
  const double es = 2.749e8 * std::exp(-4278.6 / (T + 242.8));
  const double e = w6 * 600.0 * 0.00061 * 990.0 * T + (es * 0.7 - 6.11) * 600.0 * w6 +
                   std::pow(T + 273.15, 4) * 4.956e-9 - 27.0;
  // Checks the hand formula itself before the model is compared with it: the terms are about 4.17
  // + 1.20 + 3.97 = 9.34.
  EXPECT_NEAR(e, 9.344, 0.02);
  console_of([&] { melt_hour(r, T); });
  EXPECT_NEAR((0.1 - r->swe[1]) * 100.0, e / 80.0, 1e-12);  // cm
  // The same melt against a plain number, 9.344 / 80 = 0.1168 cm, so an error made alike in the
  // formula above and in the model would still show.
  EXPECT_NEAR((0.1 - r->swe[1]) * 100.0, 0.1168, 3e-4);
  EXPECT_NEAR(r->ov_depth[1], e / 80.0 / 100.0, 1e-15);
}

// --- lag store ---------------------------------------------------------------

TEST_F(SnowMelt, EveryLagShapePutsExactlyTheMeltIntoItsSlots) {
  for (int method : {1, 2, 3, 4})
    for (double depth : {0.0, 0.002, 0.05, 1.0, 1e9}) {
      std::vector<double> slots(1003, 0.0);
      slots[2] = 0.25;  // water lagged by an earlier hour stays
      // 0.01 of melt is added to the 0.25 already waiting, hence the total of 0.26 below.
      const int n = melt_lag_distribution(slots.data(), method, 1.0, 0.01, depth, 19.98, 0.67);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, 1000);
      double total = 0.0;
      for (int s = 0; s <= 1000; ++s) {
        EXPECT_GE(slots[s], 0.0);
        total += slots[s];
      }
      EXPECT_NEAR(total, 0.26, 1e-13) << method << " " << depth;
      // While a pack remains, slot 0 gets nothing; it is filled only in the run-out case at the
      // end of this test.
      EXPECT_DOUBLE_EQ(slots[0], 0.0);
      // Slots after the last one used stay empty. Slot 2 is left out because it holds the earlier
      // 0.25 even when only one slot is used.
      for (int s = n + 1; s <= 1000; ++s)
        if (s != 2) {
          EXPECT_DOUBLE_EQ(slots[s], 0.0);
        }
    }
  // Three slots, falling triangle: 3:2:1 of the melt.
  std::vector<double> slots(1003, 0.0);
  // c is the depth that counts as one slot here. With 2.5 * c the part slot is not dropped, so
  // three slots are used, and 0.006 splits into 3/6, 2/6 and 1/6: 0.003, 0.002 and 0.001.
  const double c = std::pow(0.006, 2.0 / 3.0) * std::cbrt(19.98) * 3.0 / 0.62;
  ASSERT_EQ(melt_lag_distribution(slots.data(), 1, 1.0, 0.006, 2.5 * c, 19.98, 0.67), 3);
  EXPECT_NEAR(slots[1], 0.003, 1e-15);
  EXPECT_NEAR(slots[2], 0.002, 1e-15);
  EXPECT_NEAR(slots[3], 0.001, 1e-15);
  // A pack that has run out sends everything to the next release.
  std::vector<double> gone(1003, 0.0);
  // A far slot shows that the entire row is gathered up: 0.5 waiting plus 0.01 new gives 0.51 in
  // slot 0.
  gone[700] = 0.5;
  melt_lag_distribution(gone.data(), 4, 0.0, 0.01, 1.0, 19.98, 0.67);
  EXPECT_NEAR(gone[0], 0.51, 1e-15);
}

// --- conservation over a season --------------------------------------------

struct season_result {
  // These are volumes over the whole grid, while swe and ov below hold depths per cell, with cell
  // 1 at index 0.
  double snowfall = 0.0, surface = 0.0, lagged = 0.0, snow = 0.0, balance_error = 0.0;
  std::vector<double> swe, ov;
};

// A 30-day season on rows x cols cells: sub-hourly snowfall and rain, hourly
// melt in warm spells.
season_result run_season(int rows, int cols, int model, int routing, int days = 30,
                         bool layered = false) {
  temp_folder dir;
  record_ptr rec = snow_record(rows, cols, 3, 1);
  model_record* r = rec.get();
  // Model 0 is the degree-day melt and model 1 the energy balance; model 2 sets neither flag and
  // runs what the record does without them.
  r->nwsrfs_snow = model == 0;
  r->eb_snow = model == 1;
  r->varns_waves = routing;
  r->snap_retention = layered ? 1 : 0;
  r->dt_seconds = r->timestep = 900.0;
  read_nwsrfs_elev_snow(r);
  start_snow_event(r);
  // Both volumes are read after the start of the event and before the first interval, so what
  // falls during the season is a plain difference from v0.
  const double init = r->vol_snow_init;
  const double v0 = r->vol_precip;
  console_of([&] {
    for (int day = 0; day < days; ++day) {
      // Three cold days alternate with three warm ones. With the daily swing of 3 the cold spells
      // stay between -7 and -1 and the warm ones between 3 and 9, so the pack builds up and melts
      // again five times in 30 days.
      const double base = (day % 6 < 3) ? -4.0 : 6.0;
      for (int h = 0; h < 24; ++h) {
        const double t = base + 3.0 * std::sin(2.0 * M_PI * h / 24.0);
        // Hours 2, 10 and 18 bring precipitation in four quarter hours at 2, 3, 4 and 5 mm/h, or
        // 3.5 mm for a cell with factor 1.0. The other 21 hours are melt hours.
        if (h % 8 == 2) {
          for (int q = 0; q < 4; ++q) precip_interval(r, 900.0, 2.0 + q, t);
          for (int i = 1; i <= r->num_active_cells; ++i) r->rain_rate[i] = 0.0;
        } else {
          melt_hour(r, t);
        }
      }
    }
  });
  // The event is closed before its final snow volume is read for the balance below.
  final_snow_event(r);
  season_result s;
  // Depths are in metres, so each is multiplied by the cell area, 30 * 30 = 900 square metres, to
  // give a volume.
  const double g2 = r->gridsize * r->gridsize;
  s.snowfall = r->vol_precip - v0;
  s.surface = sum_cells(r, r->ov_depth) * g2;
  s.lagged = snow_lag_volume(r);
  s.snow = sum_cells(r, r->swe) * g2;
  event_volume_set v;
  v.vol_rain_to_overland = r->vol_rain_to_overland;
  v.vol_snow_init = init;
  v.vol_surface_final = s.surface;
  v.vol_snow_final_evt = r->vol_snow_final_evt;
  s.balance_error = overland_balance(v).error;
  // The last line of totalsnowmelt.out: melt put on the surface, water in the
  // lag rows, swe and depth of cell 10, slots.
  std::fflush(r->total_snowmelt_file.stream);
  std::ifstream melt_file(output_folder + "totalsnowmelt.out");
  std::string line, last;
  int lines = 0;
  while (std::getline(melt_file, line)) {
    last = line;
    ++lines;
  }
  // A day has 21 melt hours and 12 precipitation intervals, 33 steps in all, so a line for each
  // step passes this bound easily, while lines from the melt hours alone would not.
  EXPECT_GT(lines, 24 * days);
  // The melt volumes cannot be negative, so values left at -1 by a failed read do not pass the
  // comparisons below.
  double on_surface = -1.0, in_lag = -1.0, swe10 = -1.0;
  EXPECT_EQ(std::sscanf(last.c_str(), "%lf %lf %lf", &on_surface, &in_lag, &swe10), 3) << last;
  EXPECT_NEAR(on_surface, r->snow_melt_to_surface, 1e-6);
  EXPECT_NEAR(in_lag, s.lagged, 1e-6);
  // A grid with fewer than ten cells is compared through its last cell.
  EXPECT_NEAR(swe10, r->swe[std::min(10, r->num_active_cells)], 1e-4);
  // The depths are copied out because the record is destroyed when the function returns.
  for (int i = 1; i <= r->num_active_cells; ++i) {
    s.swe.push_back(r->swe[i]);
    s.ov.push_back(r->ov_depth[i]);
  }
  return s;
}

TEST_F(SnowMelt, WaterIsConservedFromSnowfallToTheSurfaceForEveryModelAndRouting) {
  for (int model = 0; model <= 2; ++model)
    for (int routing = 0; routing <= 4; ++routing) {
      const season_result s = run_season(5, 5, model, routing);
      // Without snowfall the relative tolerance below would be zero and the conservation check
      // would say nothing.
      ASSERT_GT(s.snowfall, 0.0);
      EXPECT_GT(s.surface, 0.0) << model << " " << routing;
      // Water is either on the surface, in the lag rows or still in the pack, and the three
      // together must equal what fell.
      const double stored = s.surface + s.lagged + s.snow;
      EXPECT_NEAR(stored, s.snowfall, 1e-9 * s.snowfall) << model << " " << routing;
      EXPECT_NEAR(s.balance_error, 0.0, 1e-9) << model << " " << routing;
      if (routing == 0) {
        // Compared exactly, because without routing no water may ever enter the lag rows.
        EXPECT_EQ(s.lagged, 0.0) << model << " " << routing;
      }
    }
}

TEST_F(SnowMelt, TheLayeredPackShapesTheLagButLosesNoWater) {
  for (int model = 0; model <= 2; ++model) {
    const season_result s = run_season(5, 5, model, 2, 30, true);
    EXPECT_NEAR(s.surface + s.lagged + s.snow, s.snowfall, 1e-9 * s.snowfall) << model;
    EXPECT_NEAR(s.balance_error, 0.0, 1e-9) << model;
  }
}

TEST_F(SnowMelt, ResultsDoNotDependOnTheNumberOfThreads) {
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  // 42 x 50 gives 2100 cells to share among the threads, and eight days cover a cold spell, a warm
  // one and the start of the next cold one.
  const season_result one = run_season(42, 50, 2, 2, 8);
  omp_set_num_threads(4);
  const season_result four = run_season(42, 50, 2, 2, 8);
  // The thread count is global to the process. It is restored before the first ASSERT, which would
  // leave the test at once on a failure.
  omp_set_num_threads(threads);
  ASSERT_EQ(one.swe.size(), four.swe.size());
  for (std::size_t i = 0; i < one.swe.size(); ++i) {
    // Equality is exact: each cell must go through the same arithmetic whichever thread handles
    // it.
    ASSERT_EQ(one.swe[i], four.swe[i]) << i;
    ASSERT_EQ(one.ov[i], four.ov[i]) << i;
  }
  // This is a sum over the cells, so it also needs an order of addition that does not change with
  // the number of threads.
  EXPECT_EQ(one.lagged, four.lagged);
}

}  // namespace
