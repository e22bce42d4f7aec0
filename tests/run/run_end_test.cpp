// Whole runs of the torva program: a single-event run ends when its total
// time is reached, and a file of several events without LONG_TERM runs its
// first event only.
#include <gtest/gtest.h>

#include <string>

#include "support/program_runner.h"

namespace {

using test_support::count_occurrences;
using test_support::read_file;
using test_support::run_command;
using test_support::temp_folder;
using test_support::write_file;

// The 3 x 3 example watershed with the given rainfall and total time cards.
std::string write_project(const temp_folder& dir, const std::string& rain_cards, int tot_time) {
  const std::string examples = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";
  write_file(dir.file("minimal.msk"), read_file(examples + "minimal.msk"));
  write_file(dir.file("minimal.ele"), read_file(examples + "minimal.ele"));
  const std::string prj = dir.file("run.prj");
  write_file(prj, "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\n"
                  "SUMMARY run.sum\nOUTLET_HYDRO run.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\n"
                  "START_DATE 2020 6 1\nSTART_TIME 12 0\nTIMESTEP 10\nOUTROW 3\nOUTCOL 2\n"
                  "OUTSLOPE 0.01\nHYD_FREQ 5\nMAP_FREQ 60\nMANNING_N 0.1\n" +
                      rain_cards + "TOT_TIME " + std::to_string(tot_time) + "\n");
  return prj;
}

TEST(RunEnd, TotalTimeEndsTheRun) {
  temp_folder dir;
  const std::string prj =
      write_project(dir, "PRECIP_UNIF\nRAIN_INTENSITY 20\nRAIN_DURATION 10\n", 120);
  const auto r = run_command("cd '" + dir.path() + "' && '" TORVA_EXE "' '" + prj + "'");
  EXPECT_EQ(r.exit_status, 0);
  // One line per 10 s step from 0 to 120 minutes, the last at the end time.
  EXPECT_EQ(count_occurrences(r.output, "elapsed time"), 721);
  EXPECT_NE(r.output.find("event  1 elapsed time   120.00   6/01/2020 14:00:00 Qout="),
            std::string::npos);
  EXPECT_EQ(r.output.find("elapsed time   120.17"), std::string::npos);
}

TEST(RunEnd, SeveralEventsWithoutLongTermRunTheFirst) {
  temp_folder dir;
  std::string events;
  for (int day = 1; day <= 5; day += 2) {
    const std::string d = std::to_string(day);
    events += "EVENT day " + d + "\nNRGAG 1\nNRPDS 2\nCOORD 45 45\nGAGES 2020 6 " + d +
              " 12 0 0.0\nGAGES 2020 6 " + d + " 12 30 2.0\n";
  }
  write_file(dir.file("rain.gag"), events);
  const std::string prj = write_project(dir, "PRECIP_FILE rain.gag\n", 60);
  const auto r = run_command("cd '" + dir.path() + "' && '" TORVA_EXE "' '" + prj + "'");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.output.find("End of precipitation input file reached.\n"
                          "Precip. file contains 3 events, simulating first event only\n"
                          "because LONG_TERM project file card not set in project file.\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(count_occurrences(r.output, "reading precip data from file: rain.gag"), 1);
  EXPECT_NE(r.output.find("event  1 elapsed time    60.00   6/01/2020 13:00:00"),
            std::string::npos);
}

}  // namespace
