// Map exchange of a hosted run: day numbers of the day file, the maps written
// and read back at every event end with their bounds, the clock moved to the
// next event, the one-event mode and the refusals of missing maps.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "channel/channel.h"
#include "input/input.h"
#include "output/output.h"
#include "output_fixture.h"
#include "run/run.h"

namespace {

using output_test::format;
using output_test::slurp;

// Drives event_exchange_step and init_volp_exchange on a 3 by 3 grid and compares the files and
// record fields they leave. A fixture fills the record, names the exchange files and sets the
// clock by hand; a test then lays out the incoming maps, marks an event as ended and calls the
// step. Record, exchange folder and the global status are shared by these parts, so incoming maps
// must exist before the step, and values to compare must be copied before it overwrites them. Day
// numbers are checked on their own first, and a last test moves an erodible channel bed with the
// exchange off.
TEST(VolpDayNumber, CountsDaysFromOneInTheMorningOfNewYearsEve) {
  struct day_case {
    int year, month, day, hour, minute, expected;
  } cases[] = {
      {2000, 1, 1, 0, 30, 0}, {2000, 1, 1, 12, 0, 1}, {2000, 1, 2, 12, 0, 2},
      {2000, 1, 1, 1, 0, 1},  {2001, 1, 1, 12, 0, 367},
  };
  // Numbers run on over the year's end: 2000 has 366 days, so noon of 1 January 2001 counted from
  // 2000 is 367. Half past midnight still belongs to the day before, which gives 0 on the first
  // day.
  for (const day_case& c : cases)
    EXPECT_EQ(volp_day_number(to_julian_date(c.year, c.month, c.day, c.hour, c.minute, 0.0), 2000),
              c.expected)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
}

// Record of a hosted run with three events, ready for an event end. Cell arrays are filled from
// index 1 to num_active_cells, and cells differ in conductivity, roughness and infiltrated depth,
// so a map written from the wrong array or in the wrong cell order shows up.
class VolpExchange : public output_test::output_record {
 protected:
  void SetUp() override {
    output_record::SetUp();
    // The exchange names below point into this folder, and opening a file for writing does not
    // create it.
    mkdir(dir_.file("exchange").c_str(), 0755);
    rec->grid_rows = 3;
    rec->grid_cols = 3;
    rec->grid_north = 230.0;
    rec->grid_south = 200.0;
    rec->grid_east = 130.0;
    rec->grid_west = 100.0;
    const int n = rec->num_active_cells;
    for (owning_array<double>* a : {&rec->thi, &rec->thr, &rec->phi, &rec->ksat, &rec->ov_roughness,
                                    &rec->inf_depth_total})
      a->alloc(n);
    for (int i = 1; i <= n; ++i) {
      rec->phi[i] = 0.45;
      rec->thr[i] = 0.05;
      rec->thi[i] = 0.2;
      rec->ksat[i] = 1e-6 * i;
      rec->ov_roughness[i] = 0.03 + 0.01 * i;
      rec->inf_depth_total[i] = 0.001 * i;
    }
    // Lies under the 0.1 floor for water content, so this cell shows which bound wins when floor
    // and porosity conflict.
    rec->phi[3] = 0.08;  // a soil of low porosity
    rec->qor_flag = 1;
    rec->volp_flag = 1;
    name(rec->volp_exchange_file_name, "day");
    name(rec->moist_to_volp_name, "moist_out");
    name(rec->rough_to_volp_name, "rough_out");
    name(rec->ksat_to_volp_name, "ksat_out");
    name(rec->poros_to_volp_name, "poros_out");
    name(rec->moist_from_volp_name, "moist_in");
    name(rec->rough_from_volp_name, "rough_in");
    name(rec->ksat_from_volp_name, "ksat_in");
    rec->moist_to_volp_flag = rec->rough_to_volp_flag = rec->ksat_to_volp_flag = 1;
    rec->poros_to_volp_flag = 1;
    rec->moist_from_volp_flag = rec->rough_from_volp_flag = rec->ksat_from_volp_flag = 1;
    // Three events on 1, 3 and 10 May 2000; one-minute steps from the first.
    rec->start_year = 2000;
    rec->num_events = 3;
    rec->event_start_times[1] = to_julian_date(2000, 5, 1, 6, 0, 0.0);
    rec->event_start_times[2] = to_julian_date(2000, 5, 3, 14, 30, 20.0);
    rec->event_start_times[3] = to_julian_date(2000, 5, 10, 0, 0, 0.0);
    rec->dt_seconds = 60.0;
    rec->dt_days = 60.0 / 86400.0;
    rec->timestep_days = rec->dt_days;
    rec->run_start_time = rec->event_start_times[1];
    rec->julian_time = rec->run_start_time;
    // The clock is set here without setup_clock_schedule, so start, step length and call count
    // must all be in place before this first step.
    rec->clock_calls = 0;
    clock_step(rec);
  }
  // A failed ASSERT leaves only this helper; SetUp goes on and the test is still marked as failed.
  void name(char (&dest)[record_name_size], const std::string& file) {
    ASSERT_TRUE(copy_record_name(dest, dir_.file("exchange/" + file)));
  }
  // Expected text of a map, made with the same writer as put_map. Comparing it with an exchange
  // file therefore checks which values, units and bounds were used, not the number format. The
  // scratch file is overwritten by each call, so the text is read back at once.
  std::string grid_text(const double* values) {
    const std::string path = dir_.file("expected");
    file_handle h;
    EXPECT_TRUE(file_open("w", h, path));
    write_grid_map(3, h.stream, rec->mask, 3, values, 230.0, 200.0, 130.0, 100.0);
    file_close(h);
    return slurp(path);
  }
  void put_map(const char* path, const double* values) {
    file_handle h;
    ASSERT_TRUE(file_open("w", h, path));
    write_grid_map(3, h.stream, rec->mask, 3, values, 230.0, 200.0, 130.0, 100.0);
    file_close(h);
  }
  // The maps the other model hands back: moisture 0.5 everywhere, roughness
  // 0 in cell 1 and negative in cell 2, conductivity as it was given.
  void put_volp_maps() {
    const int n = rec->num_active_cells;
    owning_array<double> moist, rough, ksat;
    moist.alloc(n);
    rough.alloc(n);
    ksat.alloc(n);
    for (int i = 1; i <= n; ++i) {
      moist[i] = 0.5;
      rough[i] = 0.07;
      // From m/s to cm/h: 100 cm per metre times 3600 s per hour. Cell 1 with 1e-6 m/s becomes
      // 0.36.
      ksat[i] = rec->ksat[i] * 360000.0;
    }
    // Below the 0.1 floor, while the 0.5 of the other cells lies above their porosity, so both
    // bounds are reached.
    moist[4] = 0.01;
    rough[1] = 0.0;
    rough[2] = -0.3;
    put_map(rec->moist_from_volp_name, moist);
    put_map(rec->rough_from_volp_name, rough);
    put_map(rec->ksat_from_volp_name, ksat);
  }
  // Ends event e at the record's clock.
  void end_event(int e) {
    rec->event_num = e;
    rec->event_ended = 1;
    rec->event_end_flag = 1;
    rec->run_flag = e == rec->num_events ? 0 : 1;
  }
  std::string ex(const std::string& file) { return dir_.file("exchange/" + file); }
};

TEST_F(VolpExchange, EveryEventEndWritesMapsAndDayFileReadsBackAndJumpsToTheNextStart) {
  for (int e = 1; e <= 3; ++e) {
    // Some hours of the event pass.
    for (int s = 0; s < 150; ++s) clock_step(rec);
    // Kept because the clock moves on later, while the day file holds the time of the event's end.
    // The first event ends at 8:30 on 1 May, day 122, and the next starts on 3 May, day 124.
    const double now = rec->julian_time;
    put_volp_maps();
    const int n = rec->num_active_cells;
    owning_array<double> ksat_before, ksat_cmh;
    ksat_before.alloc(n);
    ksat_cmh.alloc(n);
    for (int i = 1; i <= n; ++i) {
      ksat_before[i] = rec->ksat[i];
      ksat_cmh[i] = rec->ksat[i] * 360000.0;
    }
    // Taken before the step, which replaces roughness and conductivity with the incoming values.
    // The outgoing moisture map carries the infiltrated depth, not the water content thi that the
    // incoming one sets.
    const std::string moist = grid_text(rec->inf_depth_total), rough = grid_text(rec->ov_roughness),
                      ksat = grid_text(ksat_cmh), poros = grid_text(rec->phi);
    end_event(e);
    testing::internal::CaptureStdout();
    event_exchange_step(rec);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(rec->event_ended, 0);
    EXPECT_EQ(rec->event_end_flag, 1);
    EXPECT_EQ(slurp(ex("moist_out")), moist);
    EXPECT_EQ(slurp(ex("rough_out")), rough);
    EXPECT_EQ(slurp(ex("ksat_out")), ksat);
    EXPECT_EQ(slurp(ex("poros_out")), poros);
    if (e < 3) {
      EXPECT_EQ(slurp(ex("day")), format("%3d %3d\n", volp_day_number(now, 2000),
                                         volp_day_number(rec->event_start_times[e + 1], 2000)));
      EXPECT_NE(console.find("reading VOLP exchange maps"), std::string::npos);
      // Bounds: porosity cut, 0.1 floor, roughness floor, conductivity in m/s.
      EXPECT_DOUBLE_EQ(rec->thi[1], 0.99 * 0.45);
      // 0.99 * 0.08 = 0.0792: the porosity cut holds even where it ends below the 0.1 floor, so
      // the cell is never filled beyond its pores.
      EXPECT_DOUBLE_EQ(rec->thi[3], 0.99 * 0.08);
      EXPECT_LT(rec->thi[3], rec->phi[3]);
      EXPECT_DOUBLE_EQ(rec->thi[4], 0.1);
      EXPECT_DOUBLE_EQ(rec->ov_roughness[1], 0.04);
      // Cell 2 held 0.05 before the first exchange, so 0.04 is a fixed replacement for zero and
      // negative roughness, not the old value kept.
      EXPECT_DOUBLE_EQ(rec->ov_roughness[2], 0.04);
      EXPECT_DOUBLE_EQ(rec->ov_roughness[3], 0.07);
      // The values went through cm/h and text and back, so they agree closely but not bit for bit.
      for (int i = 1; i <= n; ++i) EXPECT_NEAR(rec->ksat[i], ksat_before[i], 1e-12);
      // The next clock step is the first at or after the next event's start.
      EXPECT_EQ(rec->run_flag, 1);
      clock_step(rec);
      const double start = rec->event_start_times[e + 1];
      EXPECT_GE(rec->julian_time, start - rec->time_tolerance);
      // Event 2 starts at 14:30:20 and whole minutes count from 6:00:00, so the clock should stand
      // at 14:31:00; one step earlier, 14:30:00, is still before the start.
      EXPECT_LT(rec->julian_time - rec->dt_days, start);
      EXPECT_DOUBLE_EQ(rec->overland_next_time, rec->julian_time);
      EXPECT_TRUE(schedule_due(rec, rec->infil_next_time));
    } else {
      // There is no next event to name, so both numbers are 999. The incoming maps were laid out
      // here too, yet they stay unread and conductivity keeps its exact values.
      EXPECT_EQ(slurp(ex("day")), "999 999\n");
      EXPECT_EQ(console.find("reading VOLP exchange maps"), std::string::npos);
      EXPECT_EQ(rec->run_flag, 0);
      for (int i = 1; i <= n; ++i) EXPECT_EQ(rec->ksat[i], ksat_before[i]);
    }
  }
}

TEST_F(VolpExchange, LongTermBoundsKeepTheWaterContentInsideTheSoilRange) {
  rec->long_term = 1;
  // With these two maps switched off, the moisture map is the only one this test has to supply.
  rec->rough_from_volp_flag = rec->ksat_from_volp_flag = 0;
  const int n = rec->num_active_cells;
  owning_array<double> moist;
  moist.alloc(n);
  for (int i = 1; i <= n; ++i) moist[i] = 0.2;
  moist[1] = rec->thr[1];
  moist[2] = rec->phi[2];
  moist[5] = 0.9;
  put_map(rec->moist_from_volp_name, moist);
  rec->volp_first = 1;
  init_volp_exchange(rec);
  ASSERT_EQ(status.code, 0);
  // Limits are residual content plus 1 or 99 percent of the range up to porosity: 0.05 + 0.01 *
  // 0.4 = 0.054 and 0.05 + 0.99 * 0.4 = 0.446. A value equal to porosity stays at 0.45, although
  // 0.9 is cut to 0.446.
  EXPECT_NEAR(rec->thi[1], 0.05 + 0.01 * 0.4, 1e-12);
  EXPECT_NEAR(rec->thi[2], 0.45, 1e-12);
  EXPECT_NEAR(rec->thi[5], 0.05 + 0.99 * 0.4, 1e-12);
  EXPECT_NEAR(rec->thi[6], 0.2, 1e-12);
}

TEST_F(VolpExchange, OneEventModeEndsTheRunAfterWritingItsFiles) {
  rec->qor_event_num_flag = 1;
  rec->qor_event_num = 2;
  // Event 2 of 3 leaves run_flag at 1, so the 0 found below comes from the step itself. No
  // incoming maps are laid out, as this mode does not read them.
  end_event(2);
  testing::internal::CaptureStdout();
  event_exchange_step(rec);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("End of QOR event 2\n"), std::string::npos);
  EXPECT_EQ(rec->run_flag, 0);
  EXPECT_EQ(rec->event_end_flag, 1);
  EXPECT_EQ(console.find("reading VOLP"), std::string::npos);
  EXPECT_FALSE(slurp(ex("day")).empty());
}

TEST_F(VolpExchange, MissingMapStopsWithItsMessageAndLeavesTheEventOpen) {
  struct missing_case {
    const char* file;
    const char* message;
  } cases[] = {
      {"moist_in", "2 Can't open soil moisture exchange file "},
      {"rough_in", "2 Can't open roughness exchange file "},
      {"ksat_in", "2 Can't open Ksat exchange file "},
  };
  for (const missing_case& c : cases) {
    // Writes all three maps again, so that only the one removed next is missing and the message
    // names that file.
    put_volp_maps();
    std::remove(ex(c.file).c_str());
    end_event(1);
    rec->event_end_flag = 0;
    testing::internal::CaptureStdout();
    event_exchange_step(rec);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find(std::string(c.message) + ex(c.file) + " for reading"),
              std::string::npos)
        << console;
    EXPECT_EQ(status.code, 4000);
    EXPECT_TRUE(status.fatal);
    EXPECT_EQ(rec->event_ended, 1);
    EXPECT_EQ(rec->event_end_flag, 0);
    // The status is global; without this the next round would start with the error of this one.
    status = status_record();
  }
  // At set-up the message carries the "1 " prefix.
  rec->volp_first = 1;
  // The last round of the loop removed only the conductivity map, so the moisture map is there
  // again and has to go.
  std::remove(ex("moist_in").c_str());
  testing::internal::CaptureStdout();
  init_volp_exchange(rec);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("1 Can't open soil moisture exchange file " + ex("moist_in")),
            std::string::npos);
  EXPECT_EQ(status.code, 4000);
}

TEST_F(VolpExchange, WithoutTheHostOnlyTheEventIsMarkedOver) {
  rec->qor_flag = 0;
  end_event(1);
  // Cleared so that the 1 expected below can only come from the step.
  rec->event_end_flag = 0;
  event_exchange_step(rec);
  EXPECT_EQ(rec->event_ended, 0);
  EXPECT_EQ(rec->event_end_flag, 1);
  EXPECT_TRUE(slurp(ex("day")).empty());
  EXPECT_TRUE(slurp(ex("moist_out")).empty());
}

}  // namespace

namespace {

// Erodible trapezoid links take the bed the sediment budget gives them and
// keep their water depth: the flow area, and so the water stored in the
// channel, is the same before and after the bed moves.
TEST_F(VolpExchange, ErodibleTrapezoidBedMovesAndKeepsItsWater) {
  rec->qor_flag = 0;
  rec->chan_sediment_flag = 1;
  rec->sed_options.adjust_channel_bed = 1;
  rec->num_links = 1;
  rec->maxnodes_plus1 = 3;
  rec->num_links_alloc = 2;
  for (owning_array<int>* a : {&rec->ltype, &rec->ldex, &rec->nx}) a->alloc(2);
  rec->inv_mannings_n.alloc(2);
  rec->ltype[1] = 4 | 2;
  rec->ldex[1] = 1;
  rec->nx[1] = 2;
  rec->inv_mannings_n[1] = 1.0 / 0.035;
  for (owning_array2d<double>* a : {&rec->bel, &rec->yp, &rec->chan_depth, &rec->new_bel,
                                    &rec->stream_area, &rec->conv, &rec->bottom, &rec->sslope})
    a->alloc(3, 2);
  for (int k = 1; k <= 2; ++k) {
    rec->bottom[k][1] = 2.0;
    rec->sslope[k][1] = 1.5;
    rec->bel[k][1] = 100.0 - k;
    rec->chan_depth[k][1] = 0.4 * k;
    rec->yp[k][1] = rec->bel[k][1] + rec->chan_depth[k][1];
    // The bed drops by 0.05 at node 1 and 0.1 at node 2, so a shift that ignores the node would be
    // noticed.
    rec->new_bel[k][1] = rec->bel[k][1] - 0.05 * k;  // eroded
  }
  // Fills the flow areas from the depths, so it has to run before they are saved. With area (2 +
  // 1.5 d) d, depths of 0.4 and 0.8 give 1.04 and 2.56.
  ex_section(rec, 2);
  const double area1 = rec->stream_area[1][1], area2 = rec->stream_area[2][1];
  end_event(1);
  event_exchange_step(rec);
  ASSERT_EQ(status.code, 0);
  for (int k = 1; k <= 2; ++k) {
    // Repeats the arithmetic of the set-up in the same order, so exact equality holds if the new
    // bed is copied unchanged.
    EXPECT_EQ(rec->bel[k][1], 100.0 - k - 0.05 * k);
    // The water surface sinks with the bed: at node 1 from 99.4 to 99.35, over a bed lowered from
    // 99 to 98.95.
    EXPECT_DOUBLE_EQ(rec->yp[k][1], rec->bel[k][1] + 0.4 * k);
    const double d = 0.4 * k;
    EXPECT_NEAR(rec->stream_area[k][1], (2.0 + 1.5 * d) * d, 1e-12);
  }
  EXPECT_NEAR(rec->stream_area[1][1], area1, 1e-12);
  EXPECT_NEAR(rec->stream_area[2][1], area2, 1e-12);
  EXPECT_EQ(rec->event_end_flag, 1);
}

}  // namespace
