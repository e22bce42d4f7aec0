// Reading precipitation events: accepted layouts and the refusal of each
// malformed event with its exact console lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "meteo/rain_fixture.h"

namespace {

using rain_test::console_of;
using rain_test::make_grid_record;
using rain_test::open_precip_file;
using rain_test::reset_status;

// Writes literal precipitation texts to a temporary file, runs read_precip_event on them with a
// small grid record, and checks the return value, the console output, the global status and the
// fields left in the record. A return of 1 means an event was read and -1 that the file ended
// inside a record; 0 stands both for a refusal and for a plain end of file, so status.fatal has to
// be read beside it. The malformed texts are rows of a table run by one parameterised test, while
// the table limits, the accepted layouts and the growth of the gage table have tests of their own.
// The status is shared by the whole program, so a test that reads a file clears it after opening
// the file and before the read.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One malformed file and what its refusal must look like. The name becomes part of the test's
// name, so it must be unique in the table and hold nothing but letters, digits and underscores.
struct refused_case {
  const char* name;
  std::string text;
  int result;        // what the reader returns
  // Selects three expectations at once: the extra newline after the lines, the copy in the summary
  // file, and a raised status.fatal.
  bool reported;     // status 4000 reported (fatal), or no status at all
  // Leaves out the reporter's own newline, which the test appends when reported is true.
  std::string lines; // exact console output
};

class PrecipFileRefusal : public testing::TestWithParam<refused_case> {};

// Reads the text once with both the console and a summary file listening, then compares whole
// strings, so a changed space or line break in a message fails the case.
TEST_P(PrecipFileRefusal, PrintsItsLinesAndFails) {
  const refused_case& c = GetParam();
  test_support::temp_folder dir;
  auto rec = make_grid_record(1, 1, 30.0);
  open_precip_file(rec.get(), dir, c.text);
  reset_status();
  // A refusal reaches the summary file as it reaches the console.
  file_handle summary;
  summary.stream = std::fopen(dir.file("summary.txt").c_str(), "w");
  // Stops the test before the target is set, so a failed open leaves no global pointer to this
  // local handle.
  ASSERT_NE(summary.stream, nullptr);
  summary.stream_check = summary.stream;
  set_summary_target(&summary);
  // 99 is no return value that the table expects, so a result that was not assigned cannot pass
  // for a real one.
  int result = 99;
  const std::string out = console_of([&] { result = read_precip_event(rec->raingage_file, rec.get()); });
  // The target points at a local variable and must be cleared before that goes out of scope.
  // Clearing it ahead of file_close also keeps later reports away from a closed stream, and the
  // close flushes the text that is read back below.
  set_summary_target(nullptr);
  file_close(summary);
  EXPECT_EQ(result, c.result);
  // The reporter opens every report with a blank line of its own.
  EXPECT_EQ(out, c.lines + (c.reported ? "\n" : ""));
  if (c.reported) {
    std::ifstream in(dir.file("summary.txt"), std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from taking this line as
    // the declaration of a function.
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, out);
  }
  EXPECT_EQ(status.fatal != 0, c.reported);
  // A refusal by the reader shows in status.fatal; the code is expected to stay 0 in both kinds of
  // case.
  EXPECT_EQ(status.code, 0);
  reset_status();
}

// Four well-formed lines to which a case adds its data records. Some cases add fewer than the
// three records promised by NRPDS and still expect 0, so the reader has to refuse the bad record
// when it meets it; running on to the end of the file would give -1.
const std::string event_head = "EVENT storm\nNRGAG 1\nNRPDS 3\nCOORD 10.0 20.0 gage one\n";

// The line numbers in the messages count the data records of the event, not the lines of the file:
// in earlier_date the bad record is the sixth line of the text but "line no. 2". In
// file_ends_in_gage_values two gages are declared and the second record holds one value, so the
// message names record 2 and gage 2. The two cases with result -1 print their lines without
// raising the status.
INSTANTIATE_TEST_SUITE_P(
    Malformed, PrecipFileRefusal,
    testing::Values(
        refused_case{"event_card_too_late", repeat("x ", 10000) + "EVENT a\n", 0, true,
                     "There is a problem with your rainfall input file.  TORVA cannot\n"
                     "find the first event card.  Check the format of the rainfall input for "
                     "event 0\nfile.\n\n"},
        refused_case{"no_count_cards", "EVENT title\n" + repeat("x ", 10000), 0, true,
                     "\nThere is a problem with your rainfall input file.  TORVA cannot\n"
                     "find the NRPDS or NRGAG card for the event entitled:\n"
                     "    title\n\n\n"
                     "Check the format of the rainfall input file.\n"},
        refused_case{"no_coord_card", "EVENT t\nNRGAG 1\nNRPDS 1\nCORD 1 2\n", 0, true,
                     "\nCannot find gage coordinate card in rainfall input file for event "
                     "entitled:\n        t\n\n\nCheck rainfall input file format.\n"},
        refused_case{"two_types",
                     event_head + "GAGES 2003 6 1 10 0 0.0\nRATES 2003 6 1 10 30 1.0\n", 0, true,
                     "\nERROR:\n\nThere is a problem in the precipitation input file.\n"
                     "More than one precipitation data card type has been specified.\n"
                     "There may only be one of the following card types per event:\n\n"
                     "     1) RADAR\n     2) GAGES\n     3) RATES\n\n"
                     "Check the precipitation input file.  TORVA exiting\n"},
        refused_case{"no_type", event_head + "VALUE 2003 6 1 10 0 0.0\n", 0, true,
                     "\nERROR:\n\nThere is a problem in the precipitation input file.\n"
                     "At least one precipitation data card type must be specified.\n"
                     "There may only be one of the following card types per event:\n\n"
                     "     1) RADAR\n     2) GAGES\n     3) RATES    4) ACCUM\n\n"
                     "Check the precipitation input file.  TORVA exiting\n"},
        refused_case{"earlier_date",
                     event_head + "GAGES 2003 6 1 10 0 0.0\nGAGES 2003 6 1 9 59 1.0\n", 0, true,
                     "\nERROR:\nThere is a data error in the precipitation file.  This error "
                     "occurred in the\nEVENT titled:\n  storm\n\n"
                     "On line no. 2, the given time of the recorded data is:    2003/6/1 9:59\n"
                     "Which is earlier than the date/time on the previous line:  2003/6/1 10:00\n"
                     "This error in your precipitation input file must be corrected before "
                     "TORVA\ncan continue.  Program exiting on error.\n\n"},
        refused_case{"same_date",
                     event_head + "GAGES 2003 6 1 10 0 0.0\nGAGES 2003 6 1 10 0 1.0\n", 0, true,
                     "\nERROR:\nThere is a data error in the precipitation file.  This error "
                     "occurred in the\nEVENT titled:\n  storm\n\n"
                     "On line no. 2, the given time of the recorded data is:    2003/6/1 10:00\n"
                     "Which is the same as the date/time on the previous line.\n"
                     "Each record must come later than the one before it.  Program exiting on "
                     "error.\n\n"},
        refused_case{"accum_decreasing",
                     event_head +
                         "ACCUM 2003 6 1 10 0 0.0\nACCUM 2003 6 1 10 30 1.5\n"
                         "ACCUM 2003 6 1 11 0 1.2\n",
                     0, true,
                     "\nERROR:\nThere is a data error in the precipitation file.  This error "
                     "occurred in the\nEVENT titled:\n  storm\n\n"
                     "On line no. 3, the accumulated precip. for gage number 1 is:  1.20000 mm\n"
                     "Which is less than the accumulated precip. on the previous line:  1.50000 "
                     "mm\nThis error in your precipitation input file must be corrected before "
                     "TORVA\ncan continue.  Accumulated precip is CUMULATIVE.  The values should "
                     "increase\nmonotonically.  Program exiting on error.\n\n"},
        refused_case{"file_ends_in_gage_values",
                     "EVENT t\nNRGAG 2\nNRPDS 2\nCOORD 0 0\nCOORD 1 1\n"
                     "GAGES 2003 6 1 10 0 0.0 0.0\nGAGES 2003 6 1 10 30 1.0\n",
                     -1, false,
                     "\n ERROR: \n\n check out gage input for precip record 2\n look at gage 2 \n"},
        // The first record dates the event: an event without one has no start.
        refused_case{"no_time_records", "EVENT dry\nNRGAG 1\nNRPDS 0\nCOORD 0 0\n", 0, true,
                     "\nThe event entitled:\n    dry\nhas no time record (NRPDS 0); an event needs "
                     "at least one.\nCheck the format of the rainfall input file.\n"},
        // A gage at nan or inf would take no weight or all of it, and a
        // value that is not a number would reach the cells unseen.
        refused_case{"gage_at_infinity",
                     "EVENT storm\nNRGAG 2\nNRPDS 2\nCOORD 10.0 20.0\nCOORD inf 20.0\n", 0, true,
                     "\nERROR:\nGage 2 of the EVENT titled:\n  storm\n\n"
                     "has the coordinates inf 20; a gage must lie at a real easting and "
                     "northing.\nCheck the precipitation input file.  Program exiting on "
                     "error.\n\n"},
        refused_case{"gage_at_nan", "EVENT storm\nNRGAG 1\nNRPDS 2\nCOORD 10.0 nan\n", 0, true,
                     "\nERROR:\nGage 1 of the EVENT titled:\n  storm\n\n"
                     "has the coordinates 10 nan; a gage must lie at a real easting and "
                     "northing.\nCheck the precipitation input file.  Program exiting on "
                     "error.\n\n"},
        refused_case{"value_not_a_number",
                     event_head + "GAGES 2003 6 1 10 0 0.0\nGAGES 2003 6 1 10 30 nan\n", 0, true,
                     "\nERROR:\nThere is a data error in the precipitation file.  This error "
                     "occurred in the\nEVENT titled:\n  storm\n\n"
                     "On line no. 2, the value of gage number 1 is nan, which is not a number of\n"
                     "millimetres.  Program exiting on error.\n\n"},
        refused_case{"value_infinite", event_head + "RATES 2003 6 1 10 0 inf\n", 0, true,
                     "\nERROR:\nThere is a data error in the precipitation file.  This error "
                     "occurred in the\nEVENT titled:\n  storm\n\n"
                     "On line no. 1, the value of gage number 1 is inf, which is not a number of\n"
                     "millimetres.  Program exiting on error.\n\n"},
        refused_case{"file_ends_in_record", event_head + "GAGES 2003 6 1 10 0 0.0\nGAGES 2003 6\n",
                     -1, false,
                     "\n last year 2003 last month 6 last day 1 last hour 10 last minute 0 \n"}),
    [](const testing::TestParamInfo<refused_case>& tp) { return std::string(tp.param.name); });

// Limits of the fixed tables are refused before anything is written past them.
TEST(PrecipFileLimits, TablesAreNeverOverrun) {
  // One character more than the 150 that a radar file name may have.
  const std::string long_name(151, 'r');
  // The first three rows each go one past a limit: 99999 records against 99998, 2001 radar files
  // against 2000, and 151 characters against 150. The first two texts hold no data records, so the
  // count itself must be refused. The last two rows break the rules of a radar event instead: a
  // record of another type, and a record without a file name.
  const struct {
    std::string text;
    const char* fragment;
  } cases[] = {
      {"EVENT t\nNRGAG 1\nNRPDS 99999\nCOORD 0 0\n", "an event may hold at most 99998"},
      {"EVENT t\nNRGAG FILES\nNRPDS 2001\n", "an event may name at most 2000"},
      {"EVENT t\nNRGAG FILES\nNRPDS 1\nRADAR 2003 6 1 10 0 " + long_name + "\n", "at most 150"},
      {"EVENT t\nNRGAG FILES\nNRPDS 1\nGAGES 2003 6 1 10 0 a.asc\n", "are not RADAR records"},
      {"EVENT t\nNRGAG FILES\nNRPDS 1\nRADAR 2003 6 1 10 0\n", "names no radar grid file"},
  };
  for (const auto& c : cases) {
    test_support::temp_folder dir;
    // Each text gets a fresh record, because a record keeps values such as the gage count from one
    // event to the next.
    auto rec = make_grid_record(1, 1, 30.0);
    open_precip_file(rec.get(), dir, c.text);
    reset_status();
    int result = 99;
    const std::string out =
        console_of([&] { result = read_precip_event(rec->raingage_file, rec.get()); });
    EXPECT_EQ(result, 0) << c.text.substr(0, 40);
    EXPECT_NE(out.find(c.fragment), std::string::npos) << out;
    EXPECT_TRUE(status.fatal);
    reset_status();
  }
}

// Reads two events through the same open file and the same record, so it also checks what the
// second event takes over from the first and what it replaces.
TEST(PrecipFileRead, AcceptedLayouts) {
  test_support::temp_folder dir;
  auto rec = make_grid_record(1, 1, 30.0);
  // Only four letters of a keyword count; the count cards come in any order;
  // a two-digit year is of the 1900s; a record without a known type token
  // takes the event's type; NRGAG "none" keeps the previous gage count.
  open_precip_file(rec.get(), dir,
                   "junk before EVEN first\nNRPDS 3 NRGAG 2\n"
                   "COORD 100.5 200.25 north gage\nCOORD 300 400\n"
                   "GAGES 97 6 1 10 0 0.0 0.5\nGAGES 97 6 1 10 30 5.0 6.0\n"
                   "other 97 6 1 11 0 2.0 3.0\n"
                   "Events second\nNRGAG none NRPDS 2\nCOORD 1 2\nCOORD 3 4\n"
                   "RATES 2003 6 2 0 0 1 2\nRATES 2003 6 2 1 0 3 4\n");
  reset_status();
  // An assertion, since the checks below index tables that a failed read may not have filled.
  ASSERT_EQ(read_precip_event(rec->raingage_file, rec.get()), 1);
  EXPECT_EQ(rec->nrgag, 2);
  EXPECT_EQ(rec->nrpds, 3);
  EXPECT_EQ(rec->gages_flag, 1);
  // Gages and records are numbered from 1, and gage_values is indexed by gage first and record
  // second: [2][2] is the 6.0 of the second GAGES line.
  EXPECT_DOUBLE_EQ(rec->gage_x[1], 100.5);
  EXPECT_DOUBLE_EQ(rec->gage_y[1], 200.25);
  EXPECT_DOUBLE_EQ(rec->gage_x[2], 300.0);
  EXPECT_EQ(rec->rain_record_date[1].year, 1997);
  EXPECT_EQ(rec->rain_record_date[3].hour, 11);
  EXPECT_DOUBLE_EQ(rec->gage_values[2][2], 6.0);
  // Comes from the line starting with "other", read as a third GAGES record.
  EXPECT_DOUBLE_EQ(rec->gage_values[1][3], 2.0);

  // Carries on where the first call stopped in the file. It needs the same record, because "NRGAG
  // none" relies on the count of 2 left by the first event.
  ASSERT_EQ(read_precip_event(rec->raingage_file, rec.get()), 1);
  EXPECT_EQ(rec->nrgag, 2);
  EXPECT_EQ(rec->nrpds, 2);
  // The type flags belong to one event: the GAGES flag must drop when a RATES event follows, or
  // two types would appear to be set.
  EXPECT_EQ(rec->gages_flag, 0);
  EXPECT_EQ(rec->rates_flag, 1);
  EXPECT_EQ(rec->rain_record_date[1].year, 2003);
  EXPECT_DOUBLE_EQ(rec->gage_values[2][2], 4.0);
  // With no event left the reader returns 0 without raising the status, which is how a caller
  // tells the end of the file from a refusal.
  EXPECT_EQ(read_precip_event(rec->raingage_file, rec.get()), 0);
  EXPECT_FALSE(status.fatal);
}

TEST(PrecipFileRead, RadarFileNamesFillTheirSlots) {
  test_support::temp_folder dir;
  auto rec = make_grid_record(1, 1, 30.0);
  // The name table is allocated here because the test calls the reader directly, without
  // setup_event_input.
  rec->radar_filenames.alloc(max_radar_records, max_radar_name, "radar_filenames");
  open_precip_file(rec.get(), dir,
                   "EVENT radar\nNRGAG radarfiles\nNRPDS 3\n"
                   "RADAR 2003 6 1 10 0 a.asc\nRADAR 2003 6 1 10 5 \"b c.asc\"\n"
                   "RADAR 2003 6 1 10 10 c.asc trailing words\n");
  reset_status();
  ASSERT_EQ(read_precip_event(rec->raingage_file, rec.get()), 1);
  EXPECT_EQ(rec->radar_flag, 2);
  // A radar event names files instead of a gage count, and the count is then expected to be 1.
  EXPECT_EQ(rec->nrgag, 1);
  // File names are stored from slot 0 although record dates start at 1, so record k has its name
  // in slot k - 1. Quotes let a name contain a blank, and words after the name are dropped.
  EXPECT_STREQ(rec->radar_filenames[0], "a.asc");
  EXPECT_STREQ(rec->radar_filenames[1], "b c.asc");
  EXPECT_STREQ(rec->radar_filenames[2], "c.asc");
  // The slot after the last record repeats the last name, so three records fill four slots.
  EXPECT_STREQ(rec->radar_filenames[3], "c.asc");
}

TEST(PrecipFileRead, GageTableGrowsKeepingItsValues) {
  std::vector<std::vector<double>> t;
  size_gage_values(t, 2, 3, 0.0);
  ASSERT_EQ(t.size(), 2u);
  // Marks the last cell of the old 2 x 3 table, the one a wrong copy would be likeliest to lose.
  t[1][2] = 7.0;
  // The fill value differs from the first one, so the cells added by this call can be told from
  // the old ones: -1.0 is expected both in the new columns of an old row and in the new row.
  size_gage_values(t, 3, 5, -1.0);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].size(), 5u);
  EXPECT_DOUBLE_EQ(t[1][2], 7.0);
  EXPECT_DOUBLE_EQ(t[1][4], -1.0);
  EXPECT_DOUBLE_EQ(t[2][4], -1.0);
}

}  // namespace
