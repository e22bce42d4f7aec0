// Time-series output: the outlet hydrograph in each time and unit form, the
// output interval, the long-term time column, and the grid and soil series.
#include <cstdio>
#include <string>

#include "output/output.h"
#include "output_fixture.h"

namespace {

using output_test::format;

class SeriesOutput : public output_test::output_record {};

// Runs steps 0..steps-1 with outlet discharge q(step) and returns the hydrograph file.
template <class Q>
std::string run_steps(model_record* rec, int steps, Q q) {
  for (int s = 0; s < steps; ++s) {
    rec->step_count = s;
    rec->elapsed_time = s * rec->timestep / 60.0;
    rec->julian_time = 2453000.5 + s * rec->timestep / 86400.0;
    rec->outlet_q = q(s);
    timeseries_output_step(rec);
  }
  const std::string name = rec->hyd_out_file.name;
  file_close(rec->hyd_out_file);
  return output_test::slurp(name);
}

TEST_F(SeriesOutput, OutletHydrographInEveryTimeAndUnitForm) {
  struct form {
    const char* what;
    int cfs, strict, long_term;
  };
  const form forms[] = {
      {"minutes, cms", 0, 0, 0},
      {"minutes, cfs", 1, 0, 0},
      {"julian date, cms", 0, 1, 0},
      {"julian date, cfs", 1, 1, 0},
      {"long-term julian, cfs", 1, 1, 1},
  };
  for (const form& f : forms) {
    rec->qout_cfs = f.cfs;
    rec->strict_julian_date = f.strict;
    rec->long_term = f.long_term;
    rec->timestep = 30.0;
    rec->hyd_lines_written = 0;
    open_out(rec->hyd_out_file, "hyd.otl");
    const std::string got = run_steps(rec, 3, [](int s) { return 1.25 * s; });
    std::string want;
    for (int s = 0; s < 3; ++s) {
      const double q = 1.25 * s * (f.cfs ? 35.314667 : 1.0);
      const double jd = 2453000.5 + s * 30.0 / 86400.0;
      if (f.long_term) want += format("%16.8lf %11.4lf\n", jd, q);
      else if (f.strict) want += format(f.cfs ? "%16.8lf %10.3lf\n" : "%16.8lf %9.3lf\n", jd, q);
      else want += format(f.cfs ? "%8.2lf %10.3lf\n" : "%8.2lf %9.3lf\n", s * 0.5, q);
    }
    EXPECT_EQ(got, want) << f.what;
    EXPECT_EQ(rec->hyd_lines_written, 3) << f.what;
  }
  // The plain form written out by hand: time 0 describes the start of the run.
  rec->qout_cfs = rec->strict_julian_date = rec->long_term = 0;
  rec->timestep = 60.0;
  open_out(rec->hyd_out_file, "hyd2.otl");
  EXPECT_EQ(run_steps(rec, 2, [](int s) { return s == 0 ? 0.0 : 4.8612; }),
            "    0.00     0.000\n    1.00     4.861\n");
}

TEST_F(SeriesOutput, LongTermDecimalYearUsesTheLengthOfTheYear) {
  // 2 March 12:00 of 2004 is day 62 of a 366-day year.
  EXPECT_DOUBLE_EQ(long_term_decimal_year(2004, 62, 12, 0), 2004 + (62 * 1440.0 + 720) / 527040.0);
  EXPECT_DOUBLE_EQ(long_term_decimal_year(2003, 1, 0, 0), 2003 + 1440.0 / 525600.0);

  rec->long_term = 1;
  rec->start_year = 2004;
  rec->day_of_year = 62;
  rec->start_hour = 12;
  rec->outlet_q = 2.0;
  open_out(rec->hyd_out_file, "hyd.otl");
  timeseries_output_step(rec);
  EXPECT_EQ(read_back(rec->hyd_out_file),
            format("%16.8lf %11.4lf\n", 2004 + (62 * 1440.0 + 720) / 527040.0, 2.0));
}

TEST_F(SeriesOutput, LinesAppearOnlyAtMultiplesOfTheOutputInterval) {
  rec->hyd_freq_steps = 5;
  rec->timestep = 60.0;
  rec->overland_depths_flag = 1;
  rec->overland_depth_row.alloc(1, "r");
  rec->overland_depth_col.alloc(1, "c");
  rec->overland_depth_row[1] = 2;
  rec->overland_depth_col[1] = 2;
  rec->overland_depth_count = 1;
  open_out(rec->ov_depth_out_file, "ovd.out");
  open_out(rec->hyd_out_file, "hyd.otl");
  const std::string hyd = run_steps(rec, 12, [](int) { return 0.0; });
  EXPECT_EQ(hyd, "    0.00     0.000\n    5.00     0.000\n   10.00     0.000\n");
  EXPECT_EQ(test_support::count_occurrences(read_back(rec->ov_depth_out_file), "\n"), 3);
}

TEST_F(SeriesOutput, CellDepthAndDischargeSeries) {
  rec->in_celldepdis_location_flag = 1;
  rec->num_depdis_locations = 2;
  rec->gnumlocater.alloc(2, "gnumlocater");
  rec->gnumlocater[1] = 4;
  rec->gnumlocater[2] = 0;  // outside the watershed
  rec->ov_depth[4] = 0.125;
  rec->ov_qx[4] = 0.03;
  rec->ov_qy[4] = 0.04;  // face discharges in m3/s: the cell discharge is 0.05 m3/s
  open_out(rec->out_depdis_file, "dd.out");
  timeseries_output_step(rec);
  EXPECT_EQ(read_back(rec->out_depdis_file),
            "    0.00000000         0.125000      0.000000          "
            "    0.050000      0.000000  \n");
  // In cfs mode the depths are left out and the line starts with eight blanks.
  rec->qout_cfs = 1;
  open_out(rec->out_depdis_file, "dd2.out");
  timeseries_output_step(rec);
  char q[32];
  std::snprintf(q, sizeof q, "%12.6lf  ", 0.05 * 35.314667);
  EXPECT_EQ(read_back(rec->out_depdis_file),
            std::string("    0.00000000             ") + q + "    0.000000  \n");
}

TEST_F(SeriesOutput, TwoLayerSoilMoistureGuardsMissingLayers) {
  rec->long_term = 1;
  rec->infil_layers_flag = 1;
  rec->in_theta_location_flag = 1;
  rec->top_layer_depth = 10.0;  // cm
  rec->num_theta_locations = 3;
  rec->cell_loc.alloc(3, "cell_loc");
  rec->cell_loc[1] = 1;
  rec->cell_loc[2] = 2;
  rec->cell_loc[3] = 3;
  rec->soil_column_depth.alloc(8);
  rec->layer1_water.alloc(8);
  rec->layer2_water.alloc(8);
  rec->soil_column_depth[1] = 40.0;  // both layers
  rec->layer1_water[1] = 3.0;
  rec->layer2_water[1] = 6.0;
  rec->soil_column_depth[2] = 5.0;  // shallower than the upper layer
  rec->layer1_water[2] = 1.0;
  rec->soil_column_depth[3] = 10.0;  // exactly the upper layer: no lower layer
  rec->layer1_water[3] = 2.0;
  open_out(rec->out_theta_file, "theta.out");
  timeseries_output_step(rec);
  // Year 0 at day 0: the long-term time column is 0.
  EXPECT_EQ(read_back(rec->out_theta_file),
            "      0.00000000     0.300000     0.200000     0.200000   999.990000     0.200000"
            "   999.990000 \n");
}

TEST_F(SeriesOutput, StreamAquiferExchangeIsAveragedOverTheIntervalAndCleared) {
  rec->in_gwflux_location_flag = 1;
  rec->hyd_freq_steps = 4;
  rec->num_gwflux_locations = 2;
  rec->gwflink.alloc(2, "gwflink");
  rec->gwfnode.alloc(2, "gwfnode");
  rec->gwflink[1] = 1;
  rec->gwfnode[1] = 2;
  rec->gwflink[2] = 9;  // not a link of the network: written as 0, nothing read
  rec->gwfnode[2] = 1;
  rec->av_qriv.alloc(3, 2, "av_qriv");
  rec->link_dx.alloc(2);
  rec->link_dx[1] = 50.0;
  rec->num_links = 1;
  rec->maxnodes_plus1 = 2;
  rec->av_qriv[2][1] = 0.0008;  // sum of four steps, m2/s
  open_out(rec->out_gwflux_file, "gwf.out");
  timeseries_output_step(rec);
  EXPECT_EQ(read_back(rec->out_gwflux_file), "    0.00000000     0.010000     0.000000 \n");
  EXPECT_EQ(rec->av_qriv[2][1], 0.0);
}

}  // namespace
