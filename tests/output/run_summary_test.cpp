// End-of-run water balance: the totals of a plain Green-Ampt run against
// text composed from the summary's own lines, the final storages from the
// grid, a run that conserves water exactly, and the guarded errors.
#include <cstdio>
#include <string>

#include "output/output.h"
#include "output_fixture.h"

namespace {

class RunSummary : public output_test::output_record {
 protected:
  // 8 cells of 100 m2; 1,000 m3 of rain of which 300 infiltrate, 600 leave
  // and 100 stay on the ground (0.125 m on cell 1).
  void SetUp() override {
    output_record::SetUp();
    rec->green_ampt = 1;
    rec->vol_precip = 1000.0;
    rec->vol_infiltration = 300.0;
    rec->vol_discharge = 600.0;
    rec->ov_depth[1] = 0.5;
    rec->ov_depth[2] = 0.5;
  }
  std::string write() {
    open_out(rec->summary_file, "run.sum");
    write_run_summary(rec);
    return read_back(rec->summary_file);
  }
};

TEST_F(RunSummary, PlainRunWritesTheTotalsAndConservesWater) {
  const std::string got = write();
  EXPECT_DOUBLE_EQ(rec->vol_surface_final, 100.0);
  EXPECT_NEAR(rec->overall_mass_balance_error, 0.0, 1e-12);
  EXPECT_NEAR(rec->surface_mass_balance_error, 0.0, 1e-12);
  std::string want = "\n \nSIMULATION TOTALS\nGLOBAL MASS BALANCE CALCULATIONS \nAll volumes are in cubic meters \n \n";
  want += output_test::format("Initial volume on surface=                      %14.2lf \n", 0.0);
  want += output_test::format("Initial volume in channels=                     %14.2lf \n", 0.0);
  want += output_test::format("Initial volume in soils=                        %14.2lf \n", 0.0);
  want += output_test::format("Initial volume in groundwater=                  %14.2lf \n", 0.0);
  want += "\n";
  want += output_test::format("Final volume on surface=                        %14.2lf\n", 100.0);
  want += output_test::format("Final volume in channels=                       %14.2lf\n", 0.0);
  want += output_test::format("Final volume in soils=                          %14.2lf\n", 0.0);
  want += output_test::format("Final volume in groundwater=                    %14.2lf\n", 0.0);
  want += output_test::format("Final volume of snow=                           %14.2lf\n", 0.0);
  want += "\n";
  want += output_test::format("Total amount of precip=                         %14.2lf\n", 1000.0);
  want += output_test::format("Total amount of interception=                   %14.2lf\n", 0.0);
  want += output_test::format("Total amount of infiltration=                   %14.2lf\n", 300.0);
  want += output_test::format("Total amount of evaporation=                    %14.2lf\n", 0.0);
  want += output_test::format("Total direct evaporation=                       %14.2lf\n", 0.0);
  want += output_test::format("Total amount of exfiltration=                   %14.2lf\n", 0.0);
  want += "\n";
  want += output_test::format("Total downward flux from unsaturated zone=      %14.2lf\n", 0.0);
  want += output_test::format("Total flux of gw across bounds=                 %14.2lf\n", 0.0);
  want += output_test::format("Total overland point sources=                   %14.2lf\n", 0.0);
  want += output_test::format("Total channel point sources=                    %14.2lf\n\n", 0.0);
  want += "\n";
  want += output_test::format("Total lateral inflow into channels=             %14.2lf\n", 0.0);
  want += output_test::format("Total amount of discharge=                      %14.2lf\n", 600.0);
  want += "\n";
  want += output_test::format("Mass balance error of surface components =              %10.6lf percent\n\n", 0.0);
  want += output_test::format("Overall mass balance error =                        %14.6lf percent\n \n", 0.0);
  EXPECT_EQ(got, want);
}

TEST_F(RunSummary, ErrorsFollowTheirOwnDenominatorsAndGuards) {
  // One per cent of the rain unaccounted for: both errors are 1 % of the
  // water in (the surface error divides by inflow plus final storage).
  rec->vol_discharge = 590.0;
  write();
  EXPECT_NEAR(rec->overall_mass_balance_error, 10.0 * 100.0 / 1000.0, 1e-12);
  EXPECT_NEAR(rec->surface_mass_balance_error, 10.0 * 100.0 / (1000.0 + 100.0), 1e-12);

  // Nothing in at all: both errors are 0, never a division by zero.
  rec->vol_precip = 0.0;
  rec->vol_infiltration = rec->vol_discharge = 0.0;
  rec->ov_depth[1] = rec->ov_depth[2] = 0.0;
  rec->vol_surface_init = -5.0;
  write();
  EXPECT_EQ(rec->overall_mass_balance_error, 0.0);
  EXPECT_EQ(rec->surface_mass_balance_error, 0.0);
}

TEST_F(RunSummary, GroundwaterErrorOfAnAquiferThatStartedDryIsANumber) {
  // 8 cells of 100 m2 whose water table starts on the aquifer bottom.
  rec->gw_simulation = 1;
  rec->water_table_elev.alloc(8);
  rec->aquifer_bottom_elev.alloc(8);
  rec->aquifer_porosity.alloc(8);
  for (int i = 1; i <= 8; ++i) {
    rec->water_table_elev[i] = rec->aquifer_bottom_elev[i] = 5.0;
    rec->aquifer_porosity[i] = 0.3;
  }
  rec->gw_vol_start = 0.0;
  // Nothing in, nothing held: no error.
  std::string got = write();
  EXPECT_EQ(rec->gw_mass_balance_error, 0.0);
  EXPECT_NE(got.find("Mass Balance error =                       0.00 %"), std::string::npos) << got;
  // 12 m3 went in and 3 m3 (0.1 m over porosity 0.3 on cell 1, as the steps
  // stored it) stayed: 9 of the 12 unaccounted for.
  rec->gw_total_inputs = 12.0;
  rec->water_table_elev[1] = 5.1;
  rec->gw_storage_total = 0.1 * 0.3 * 100.0;  // cm summed over the cells
  got = write();
  EXPECT_NEAR(rec->gw_mass_balance_error, -75.0, 1e-9);
  EXPECT_NE(got.find("Mass Balance error =                     -75.00 %"), std::string::npos) << got;
}

TEST_F(RunSummary, ChannelLakeCellsAndDikeListing) {
  rec->chan_lake_flag = 1;
  rec->lake_mask.alloc(8, "lake_mask");
  rec->lake_mask[2] = 1;  // cell 2 lies in a channel lake: its water is the lake's
  rec->num_lakes = 1;
  rec->lake_volume.alloc(1);
  rec->lake_volume[1] = 40.0;
  rec->dike_map_flag = rec->lowspot_file_flag = 1;
  rec->low_spot_flow_cell.alloc(8, "low_spot_flow_cell");
  rec->low_spot_flow_cell[3] = 1;
  rec->low_spot_flow_cell[5] = 2;  // only cells flagged exactly 1 are listed
  const std::string got = write();
  EXPECT_DOUBLE_EQ(rec->vol_surface_final, 50.0);
  EXPECT_DOUBLE_EQ(rec->vol_perennial_lakes_final, 40.0);
  EXPECT_NE(got.find(output_test::format("Perennial lake mass bal error m^3=              %14.2lf\n\n", -40.0)), std::string::npos);
  EXPECT_NE(got.find("Check the 'maskmap' to see the location of these cells \n"
                     "Dike Overtopped in cell:  3 \n\n"),
            std::string::npos)
      << got;
}

}  // namespace
