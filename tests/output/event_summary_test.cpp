// Event summary: the whole report of a single-event Green-Ampt run against
// text composed from the report's own lines, the no-rain and large-error
// cases, the long-term header and separator, and the aligned line writer.
#include <cstdio>
#include <string>

#include "output/output.h"
#include "output_fixture.h"

namespace {

// The fixture describes one uniform-rain event whose numbers balance. Each test changes just the
// fields its case depends on and then compares the text that write() returns.
class EventSummary : public output_test::output_record {
 protected:
  void SetUp() override {
    output_record::SetUp();
    rec->event_start_month = 6;
    rec->event_start_day = 1;
    rec->event_start_year = 2004;
    rec->event_start_hour = 7;
    rec->event_start_minute = 5;
    rec->precip_unif = 1;
    rec->rain_intensity = 50.8;
    rec->rain_duration = 30.0;
    rec->timestep = 30.0;
    rec->rain_steps = 60;
    // The expected report shows 0.00 as the elapsed time for this 0.5, so the value is not printed
    // as it stands.
    rec->rain_begin_time = 0.5;
    rec->peak_q = 4.8612;
    // Julian days begin at noon, so the fraction .8125 is 19.5 hours after noon, or 07:30. It has
    // to agree with the peak date and time set below, because the report prints both.
    rec->peak_julian = 2453157.8125;
    rec->peak_month = 6;
    rec->peak_day = 1;
    rec->peak_year = 2004;
    rec->peak_hour = 7;
    rec->peak_minute = 30;
    rec->peak_second = 0;
    // The rain of 10000 is fully accounted for: 2000 infiltrated, 7000 discharged and 1000 left on
    // the surface. That is why the error is zero and the two mass totals are equal.
    rec->vol_rain_to_overland = 10000.0;
    rec->vol_infiltrated_evt = 2000.0;
    rec->vol_discharge_evt = 7000.0;
    rec->vol_surface_final = 1000.0;
    rec->event_mass_balance_error = 0.0;
    rec->mass_in_plus_initial = 10000.0;
    rec->mass_out_plus_final = 10000.0;
    rec->green_ampt = 1;
    rec->manning_n_flag = 1;
    rec->map_freq_steps = 10;
    rec->hyd_freq_steps = 2;
  }
  // The report is taken from rec at the moment of the call, so a test must set its fields first.
  std::string write() {
    open_out(rec->summary_file, "run.sum");
    write_event_summary(rec);
    return read_back(rec->summary_file);
  }
};

// The whole text is compared, so a changed blank, a moved line or a missing empty line fails the
// test.
TEST_F(EventSummary, SingleEventReportLineByLine) {
  std::string want;
  want += "         TORVA EVENT RUNOFF SIMULATION SUMMARY\n";
  want += "            Event began on 06/01/2004 at 07:05\n";
  want += "   With uniform rainfall of   50.8 mm/h for   30.0 minutes.\n\n";
  want += "elevation and gridsize are in meters\n";
  want += "timestep                                    30.0 seconds\n";
  want += "number of timesteps with rain:             60\n";
  want += "elapsed time when rain began:               0.00\n \n";
  want += output_test::format("peak occured on strict Julian date:       %16.8lf\n", 2453157.8125);
  want += "date/time of peak discharge:              6/1/2004  7:30:00\n";
  want += "Event peak discharge (cubic meters per second):        4.8612\n\n";
  want += "Note: all volumes in cubic meters.\n";
  // Labels carry their own trailing blanks and the number fills 16 columns: 10000.0 has 7
  // characters and gets 9 blanks before it. Trimming a label would shift its number.
  auto v = [](const char* label, double x) { return std::string(label) + output_test::format("%16.1lf\n", x); };
  want += v("initial volume of overland flow:      ", 0.0);
  // The line after the snow volume holds a single blank; it is not empty.
  want += v("initial liquid-equiv. volume of snow: ", 0.0) + " \n";
  want += v("volume of rainfall to overland:      ", 10000.0);
  want += v("volume of interception:              ", 0.0);
  want += v("volume of direct evaporation:        ", 0.0);
  want += v("volume of infiltrated water:         ", 2000.0);
  want += v("volume of water exfiltrated:         ", 0.0);
  want += v("volume of discharge:                 ", 7000.0);
  want += v("volume from overland point sources:  ", 0.0);
  want += "\n";
  want += v("volume remaining on surface:         ", 1000.0);
  want += v("final volume of snow (cu. m):        ", 0.0) + " \n";
  // An error of exactly zero takes the wording for a positive error.
  want += "mass conservation error:                          0.000000 percent\n";
  want += "Note: positive mass conservation error indicates mass was created.\n";
  want += "Mass input + original mass:           10000.000000 m3\n";
  want += "Mass output + final mass:             10000.000000 m3\n";
  want += "mass cleanup error from overland:      0.000000 m3\n";
  want += "\n";
  // 10 % of the rain still on the surface counts as a warning without a text.
  want += "THE FOLLOWING WARNINGS ARE GIVEN:\n";
  // Not even "No Warnings." stands before this heading, because the water left on the surface
  // counts as a warning.
  want += "\n THE FOLLOWING INPUTS WERE READ:\n";
  want += "A KVO Project File was used.\n";
  want += "Floating point GRASS maps were read.\n";
  want += "\n THE FOLLOWING PROCESSES WERE SIMULATED:\n";
  want += "Uniform overland roughness.\n";
  want += "Uniform initial soil moisture.\n";
  want += "Green & Ampt infiltration.\n";
  // The 10 is map_freq_steps and the 2 further down is hyd_freq_steps. The heading is printed even
  // with no map listed under it.
  want += "\n THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY 10 TIMESTEP(S):\n";
  want += "\n THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY 2 TIMESTEP(S):\n";
  want += "     hydrograph at the catchment outlet.\n";
  EXPECT_EQ(write(), want);
}

TEST_F(EventSummary, NoRainfallIsNotAMassBalanceWarning) {
  rec->event_mass_balance_error = -1.0;
  // With no rain, an error far beyond the 2 percent limit must not raise the warning. The surface
  // volume is cleared too, which keeps the leftover-water case of the first test out of this one.
  rec->vol_rain_to_overland = 0.0;
  rec->vol_surface_final = 0.0;
  const std::string got = write();
  // The field holds a fraction and the report a percentage: -1.0 is printed as -100.
  EXPECT_NE(got.find("mass conservation error:                         -100.000000 percent\n"
                     "Note: positive mass conservation error indicates mass was created.\n"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find("\nNote: no rainfall was input.\n"), std::string::npos);
  EXPECT_NE(got.find("THE FOLLOWING WARNINGS ARE GIVEN:\nNo Warnings.\n"), std::string::npos);
}

TEST_F(EventSummary, LargeErrorPrintsTheSixWarningLines) {
  // This is -2.5 percent, past the limit of 2 in absolute value. Rainfall stays at 10000, so the
  // no-rain exception does not apply.
  rec->event_mass_balance_error = -0.025;
  rec->vol_surface_final = 0.0;
  const std::string got = write();
  EXPECT_NE(got.find("Note: negative mass conservation error indicates mass was gained.\n"),
            std::string::npos);
  // The match runs on into the next heading, which shows that nothing else follows the warning and
  // fixes the number of empty lines.
  EXPECT_NE(got.find("THE FOLLOWING WARNINGS ARE GIVEN:\n"
                     "-Mass conservation error (absolute) is larger than typical values (<2 percent).\n"
                     " This indicates a problem with your data set, or that you are using the model\n"
                     " to simulate an extreme event which violates one or more assumptions made\n"
                     " in the development of TORVA.  You should first check for errors in the\n"
                     " channel inputs, including cross-sectional data.  A decrease in the model\n"
                     " time step may also help alleviate this problem.\n\n\n THE FOLLOWING INPUTS"),
            std::string::npos)
      << got;
  EXPECT_EQ(got.find("No Warnings."), std::string::npos);
}

TEST_F(EventSummary, LongTermEventsAfterTheFirstBeginWithARule) {
  rec->long_term = 1;
  // The event number is also the index into event_start_times, so the start date must be stored at
  // the same position.
  rec->event_num = 2;
  // The header must show 18:00 from this date, not the 07:05 that SetUp stored.
  rec->event_start_times[2] = 2453158.25;  // 1 June 2004 18:00
  rec->julian_time = 2453158.5;
  // The offset is only printed after the time; 18:00 is not shifted by it.
  rec->gmt = -6.0;
  rec->events_finished = 1;
  rec->hmet_samson_flag = 1;
  // The header names the station as DENVER, without the number that follows it here.
  std::snprintf(rec->hmet_station_name, sizeof rec->hmet_station_name, "%s", "DENVER 23062");
  const std::string got = write();
  const std::string head = "\n\n" + std::string(78, '-') + "\n" +
                           "       TORVA LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT 2\n" +
                           output_test::format("Event began on strict Julian date:                    %16.8lf\n", 2453158.25) +
                           output_test::format("Event ended on strict Julian date:                    %16.8lf\n", 2453158.5) +
                           "Event began on 06/01/2004 at 18:00  GMT -6.0 hours.\n\n" +
                           "TORVA used NCDC/SAMSON hydrometeorological data from the DENVER station\n";
  // Only the opening of the report is compared exactly; the rest of the long-term text is left
  // open.
  EXPECT_EQ(got.substr(0, head.size()), head);
  EXPECT_NE(got.find("initial basin-averaged soil water content:  0.00 percent\n"), std::string::npos);
}

TEST(SummaryLine, PutsTheDecimalPointInColumn66) {
  test_support::temp_folder dir;
  const std::string path = dir.file("lines.txt");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The fourth argument asks for an extra empty line after the entry. The formats differ in
  // decimals, so the padding must differ too: a 14-wide field has 11 characters before the point
  // with two decimals, but 9 with four.
  print_summary_line("%14.2lf", f, "Initial Mass in Soil Column", 0, 12.5);
  print_summary_line("%14.4lf", f, "Soil mass balance error", 1, -123456.0);
  print_summary_line("%14.2lf", f, "Point source mass gain", 0, 0.0);
  // Closing flushes the buffered lines, which must be on disk before the file is read back.
  std::fclose(f);
  const std::string got = output_test::slurp(path);
  // The label and its blank take 28 columns and 22 dots fill up to 50. Thirteen blanks and "12"
  // then reach column 65, which puts the point in 66.
  EXPECT_EQ(got.substr(0, got.find('\n') + 1),
            "Initial Mass in Soil Column " + std::string(22, '.') + "             12.50\n");
  std::size_t start = 0;
  int lines = 0;
  for (std::size_t end; (end = got.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string l = got.substr(start, end - start);
    if (l.empty()) continue;
    // The search starts after the dot leader, which ends in column 50; an earlier start would find
    // a leader dot instead.
    EXPECT_EQ(l.find('.', 50), 65u) << l;  // 0-based 65 is column 66
    ++lines;
  }
  // Without this count the loop would also pass on an empty file.
  EXPECT_EQ(lines, 3);
  EXPECT_NE(got.find("-123456.0000\n\n"), std::string::npos);  // one extra blank line
}

}  // namespace
