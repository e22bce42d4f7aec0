// The event finish: the event's water balance from the event start's copies,
// the once-per-event guard, and the optimisation rows with the calibration
// results they fill.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "calibration/calibration.h"
#include "run/event_fixture.h"
#include "base/base.h"
#include "run/run.h"

namespace {

using namespace event_fixture;

// A single-event Green-Ampt run over four 10 m cells without channels: 100 m3
// of rain, 1 mm infiltrated everywhere (0.4 m3), 5 cm left on the ground
// (20 m3), 70 m3 out of the outlet: error (100 - 90.4) / 100.
TEST(EventFinish, GridOnlyBalanceIsRainMinusWhatLeftAndRemains) {
  record_ptr rec = grid_record(4, 10.0);
  rec->green_ampt = 1;
  rec->julian_time = rec->first_record_julian = 2450000.5;
  console_of([&] { event_start_step(rec.get()); });
  rec->vol_rain_to_overland = 100.0;
  for (int i = 1; i <= 4; ++i) {
    rec->infil_depth[i] = 0.001;
    rec->ov_depth[i] = 0.05;
  }
  rec->event_outflow_volume = 70.0;
  rec->max_outlet_q = 0.8;
  rec->event_end_flag = 1;
  const std::string out = console_of([&] { event_finish_step(rec.get()); });
  EXPECT_NEAR(rec->event_mass_balance_error, 0.096, 1e-12);
  EXPECT_NEAR(rec->vol_infiltrated_evt, 0.4, 1e-12);
  EXPECT_NEAR(rec->vol_surface_final, 20.0, 1e-12);
  EXPECT_EQ(rec->vol_discharge_evt, 70.0);
  EXPECT_EQ(rec->peak_q, 0.8);
  EXPECT_EQ(out, "finished event \n");
  EXPECT_EQ(rec->events_finished, 1);
  EXPECT_EQ(rec->event_end_flag, 0);
  // Finished once: a second call in the same pass does nothing.
  event_finish_step(rec.get());
  EXPECT_EQ(rec->events_finished, 1);
}

TEST(EventFinish, OverlandAndChannelLakesTogetherWarnPerCell) {
  record_ptr rec = grid_record(3, 10.0);
  rec->overland_lake_map_flag = 1;
  rec->chan_lake_flag = 1;
  for (int i = 1; i <= 3; ++i) rec->ov_depth[i] = 0.5;
  rec->event_end_flag = 1;
  const std::string warning =
      "You are simulating overland lakes and perennial lakes, not recommended presently. "
      "Contact your TORVA developer for further advice\n\n";
  const std::string out = console_of([&] { event_finish_step(rec.get()); });
  EXPECT_EQ(out, warning + warning + warning + "finished event \n");
  EXPECT_EQ(rec->vol_surface_final, 0.0);
}

// Layered soil with layer 1 of 10 cm and porosity 0.4: an empty column (water
// table at the surface) counts as saturated, a 5 cm column holding 1 cm of
// water is half saturated, a 30 cm column with 2 cm in layer 1 at 0.5.
TEST(EventFinish, FinalSaturationOfLayeredSoilColumns) {
  record_ptr rec = grid_record(3, 10.0);
  rec->inf_layered_soil = 1;
  rec->soiltype.alloc(3, "soiltype");
  rec->soil_column_depth.alloc(3, "soil_column_depth");
  rec->layer1_water.alloc(3, "layer1_water");
  rec->soil_type_record[0].value[7] = 0.4;
  rec->soil_type_record[0].value[22] = 10.0;
  rec->soil_column_depth[2] = 5.0, rec->layer1_water[2] = 1.0;
  rec->soil_column_depth[3] = 30.0, rec->layer1_water[3] = 2.0;
  rec->event_end_flag = 1;
  console_of([&] { event_finish_step(rec.get()); });
  EXPECT_NEAR(rec->event_final_saturation, (1.0 + 0.5 + 0.5) / 3.0, 1e-12);
}

// Optimisation output of one finished event, read back from its file.
struct optim_run {
  record_ptr rec = grid_record(1, 10.0);
  std::string folder;
  std::string path;
  calib_results res;
  double peaks[9] = {};
  double volumes[9] = {};

  optim_run() {
    char tmpl[] = "/tmp/torva_optim_XXXXXX";
    folder = mkdtemp(tmpl);
    path = folder + "/optim.out";
    EXPECT_TRUE(file_open("w", rec->optimize_file, path));
    rec->optimize_flag = 1;
    res.event_count = 2;
    res.values_per_event = 3;
    for (double& p : peaks) p = -1.0;
    for (double& v : volumes) v = -1.0;
    res.sim_peaks = peaks;
    res.sim_volumes = volumes;
    double1d_alloc(res.loc_peaks, 3, "loc_peaks");
    double1d_alloc(res.loc_volumes, 3, "loc_volumes");
    rec->results_out = &res;
    rec->optim_peak.alloc(100, "optim_peak");
    rec->optim_volume.alloc(100, "optim_volume");
    rec->optim_peak[1] = 1.5;
    rec->optim_volume[1] = 2000.3;
    rec->optim_peak[2] = 0.25;
    rec->optim_volume[2] = 10.0;
    rec->max_outlet_q = 12.3456;
    rec->event_outflow_volume = 98765.43;
  }
  ~optim_run() {
    rec.reset();
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
  std::string finish(int event_num) {
    rec->event_num = event_num;
    rec->event_end_flag = 1;
    console_of([&] { event_finish_step(rec.get()); });
    file_close(rec->optimize_file);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST(EventFinish, OptimisationRowsInCubicMetresAndCubicFeet) {
  {
    optim_run run;
    run.rec->in_hyd_location_flag = 1;
    run.rec->num_hyd_locations = 2;
    EXPECT_EQ(run.finish(2), "2    12.346       98765.4    1.500        2000.3    0.250          10.0\n");
    // Event 2 of three values per event starts at index (2 - 1) x 3 + 1 = 4.
    EXPECT_EQ(run.peaks[3], -1.0);
    EXPECT_DOUBLE_EQ(run.peaks[4], 12.3456);
    EXPECT_DOUBLE_EQ(run.volumes[4], 98765.43);
    EXPECT_DOUBLE_EQ(run.peaks[5], 1.5);
    EXPECT_DOUBLE_EQ(run.volumes[5], 2000.3);
    EXPECT_DOUBLE_EQ(run.peaks[6], 0.25);
    EXPECT_EQ(run.peaks[7], -1.0);
    EXPECT_DOUBLE_EQ(run.res.loc_peaks[1], 1.5);
    EXPECT_DOUBLE_EQ(run.res.loc_volumes[2], 10.0);
  }
  {
    optim_run run;
    run.rec->qout_cfs = 1;
    // 12.3456 x 35.32 = 436.046592, 98765.43 x 35.32 = 3488395.0...
    EXPECT_EQ(run.finish(1), "1   436.05     3488395.0\n");
    EXPECT_DOUBLE_EQ(run.peaks[1], 12.3456 * 35.32);
    EXPECT_DOUBLE_EQ(run.volumes[1], 98765.43 * 35.32);
  }
}

TEST(EventFinish, SedimentRowAndTheRowBeforeAnyEvent) {
  {
    optim_run run;
    run.rec->optimize_sed = 1;
    run.rec->evt_max_washload_rate = 0.0123456;
    run.rec->evt_washload_outlet = 45.6789;
    run.rec->in_sed_loc_flag = 1;
    run.rec->num_sed_locations = 1;
    EXPECT_EQ(run.finish(1), "1  0.012346        45.679 1.500000      2000.300\n");
    EXPECT_DOUBLE_EQ(run.peaks[1], 0.0123456);
    EXPECT_DOUBLE_EQ(run.volumes[1], 45.6789);
    EXPECT_DOUBLE_EQ(run.peaks[2], 1.5);
  }
  {
    optim_run run;
    EXPECT_EQ(run.finish(0), "0    12.346       98765.4\n");
    for (int k = 0; k < 9; ++k) EXPECT_EQ(run.peaks[k], -1.0) << k;
  }
}

}  // namespace
