// Replacement keys: list and value files, the substitution walk and the reports.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "series_fixture.h"

namespace {

using ReplacePairs = InputListsTest;

// Declares one key per line text and gives the pairs one value row.
void declare(const std::vector<std::string>& key_lines, const std::string& values) {
  // The keys must be known before the values, because a value row is checked against their number
  // and formats. A failed ASSERT leaves only this helper, not the test that called it.
  for (const std::string& l : key_lines) ASSERT_EQ(parse_replace_line(l), 0) << l;
  ASSERT_EQ(set_replace_values(values), 0);
}

TEST_F(ReplacePairs, KeysAreRewrittenInTheirFormats) {
  // Brackets belong to the key, so [A] does not match inside [AB]. Text ahead of the key is
  // description, and the format may stand without quotes. A quoted value keeps its blank: "a b" in
  // %-5s| is padded to five characters and followed by the bar, which gives "xa b  |y". The value
  // 7.0 suits %d because it is whole, and is written as 7.
  struct example {
    std::vector<std::string> keys;
    std::string values, line, expected;
  } cases[] = {
      {{"[N1] \"%5.3lf\""}, "0.035", "3 [N1] 0.5", "3 0.035 0.5"},
      {{"[ID] \"%d\""}, "7", "[ID]0", "70"},
      {{"[ID] \"%d\""}, "7.0", "[ID]", "7"},
      {{"[T] \"%8s\""}, "abc", "[T]", "     abc"},
      {{"[T] \"%-5s|\""}, "\"a b\"", "x[T]y", "xa b  |y"},
      {{"[A] \"%d\"", "[AB] \"%d\""}, "1 2", "[AB] [A] [AB]", "2 1 2"},
      {{"roughness of land use 3 [R3] %4.2lf"}, "0.1", "3 [R3]", "3 0.10"},
      {{"[P] \"%+.1f%%\""}, "2.3", "[P]", "+2.3%"},
      // A value that holds a key is written once, never substituted again.
      {{"[S] \"%s\""}, "x[S]", "a [S] b", "a x[S] b"},
      // An unknown key stays in the line.
      {{"[K] \"%d\""}, "1", "[Q] [K]", "[Q] 1"},
  };
  for (const example& c : cases) {
    // The key list is global and parse_replace_line adds to it, so keys of the previous case would
    // otherwise still be there and the value row would not fit.
    reset();
    declare(c.keys, c.values);
    std::string line = c.line;
    // The case with an unknown key prints a report. It is captured and dropped here, since the
    // text of that report has its own test.
    testing::internal::CaptureStdout();
    apply_replace_pairs(line);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(line, c.expected) << c.line;
  }
}

// A format read from a list file is written from its parts, never handed to
// printf: flags, width and precision act as a C library's printf does (the
// expected texts are its output for the same format and value).
TEST_F(ReplacePairs, FormatsActAsPrintfConversions) {
  // Some flags cancel others. In %06.3d the precision turns off the zero padding, so 5 becomes 005
  // and is filled with blanks to six. A minus overrides the zero in %-+04d, and a plus overrides
  // the blank in %+ d. Zeros go between sign and digits: -3.142 in %08.3lf becomes -003.142.
  struct example {
    const char* format;
    // The smallest int is among the values because its positive counterpart does not fit an int;
    // writing the sign and then negating the number as an int would overflow.
    const char* value;
    // A sign stays even when the digits round to zero, as -0.001 gives -0.00. An exact tie goes to
    // the even digit, so 2.5 gives 2. Zero with precision 0 in %.0d gives no digits at all.
    const char* expected;
  } cases[] = {
      {"%d", "-7", "-7"},
      {"%+5d", "42", "  +42"},
      {"% d", "3", " 3"},
      {"%+ d", "5", "+5"},
      {"%05d", "-42", "-0042"},
      {"%-6d|", "12", "12    |"},
      {"%.3d", "5", "005"},
      {"%06.3d", "5", "   005"},
      {"%.0d", "0", ""},
      {"%d", "-2147483648", "-2147483648"},
      {"%-+04d|", "7", "+7  |"},
      {"%+.2f", "-0.001", "-0.00"},
      {"%08.3lf", "-3.14159", "-003.142"},
      {"%#.0f", "2.0", "2."},
      {"%.0f", "2.5", "2"},
      {"%f", "0.333333333333333", "0.333333"},
      {"%- 9.2f|", "1.5", " 1.50    |"},
      {"%+010.1f", "0", "+0000000.0"},
      {"%.2lf", "-0.0", "-0.00"},
      {"%.2s", "abc", "ab"},
      {"%-4.1s|", "xyz", "x   |"},
      {"%6s", "ab", "    ab"},
      {"%% %d%%", "1", "% 1%"},
      {"%16.9e", "1.23e-6", " 1.230000000e-06"},
      {"%16.9e", "-1e-9", "-1.000000000e-09"},
      {"%.3E", "12345.678", "1.235E+04"},
      {"%g", "0.0001234", "0.0001234"},
      {"%G", "1e-20", "1E-20"},
      {"%#.3g", "2", "2.00"},
      {"%-+12.2le|", "3.5", "+3.50e+00   |"},
      {"%010.2e", "-7.25", "-07.25e+00"},
  };
  for (const example& c : cases) {
    reset();
    declare({std::string("[K] \"") + c.format + "\""}, c.value);
    // The angle brackets mark where the written value starts and ends, so padding on either side
    // shows, and an empty result reads as <>.
    std::string line = "<[K]>";
    apply_replace_pairs(line);
    EXPECT_EQ(line, std::string("<") + c.expected + ">") << c.format << " " << c.value;
  }
}

TEST_F(ReplacePairs, SubstitutionsAreCountedAndMarkedUsed) {
  declare({"[A] \"%d\"", "[B] \"%d\""}, "1 2");
  std::string line = "[A] [A]";
  apply_replace_pairs(line);
  // The count is per occurrence, so the same key twice in a line gives 2.
  EXPECT_EQ(replace_count, 2);
  // used is a yes-or-no mark: it is 1 although the key was replaced twice.
  EXPECT_EQ(replace_list[0].used, 1);
  EXPECT_EQ(replace_list[1].used, 0);
  EXPECT_EQ(set_replace_values("3 4"), 0);  // new values start a new tally
  EXPECT_EQ(replace_count, 0);
  EXPECT_EQ(replace_list[0].used, 0);
}

TEST_F(ReplacePairs, UnmatchedKeyIsReported) {
  declare({"[A] \"%d\""}, "1");
  std::string line = "x [Z] y";
  testing::internal::CaptureStdout();
  apply_replace_pairs(line);
  // The report repeats the whole line and not only the key. An unmatched key leaves the line and
  // the count as they were.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: unable to match replace pair: x [Z] y\n");
  EXPECT_EQ(line, "x [Z] y");
  EXPECT_EQ(replace_count, 0);
}

TEST_F(ReplacePairs, UnsafeOrUnknownFormatsAreRefused) {
  const std::string bracket_msg =
      "Error: Improperly formatted line in the replacement parameter file\nline:";
  const std::string format_msg =
      "---> The format must be a C-style format in quotes, such as \"%4.2lf\"\n";
  // The refused formats fall into groups: conversions other than the supported ones, more than one
  // conversion, a width taken from an argument, a very large width or precision, the length ld,
  // flags that do not go with their conversion, a lone percent sign after a valid conversion, and
  // texts with no conversion. A doubled percent sign is not among them; it is literal text.
  for (const char* format : {"%n", "%x", "%a", "%s%s", "%*d", "%1000d", "%4.100f", "%ld",
                             "%0s", "%#d", "%d feet %", "%", "plain", "\"\""}) {
    reset();
    const std::string line = std::string("[K] \"") + format + "\"";
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_replace_line(line), -1) << format;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), bracket_msg + line + "\n" + format_msg);
    // A refused line must add no entry. A half-filled one would count as a key when the value row
    // is checked.
    EXPECT_TRUE(replace_list.empty());
  }
  // Here the key itself is at fault: no brackets, no closing bracket, or a closing bracket before
  // the opening one. The hint about formats is left out, as the format is not the problem.
  for (const char* line : {"no key here \"%d\"", "[K \"%d\"", "] [K \"%d\""}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_replace_line(line), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), bracket_msg + line + "\n");
  }
}

TEST_F(ReplacePairs, TypeComesFromTheConversion) {
  // The type follows from the conversion letter alone: 0 for d, 1 for f, 2 for s. Flags, width,
  // the length l and the text around the conversion play no part.
  ASSERT_EQ(parse_replace_line("[A] \"%d feet\""), 0);
  ASSERT_EQ(parse_replace_line("[B] \"%-12.4lf\""), 0);
  ASSERT_EQ(parse_replace_line("[C] \"%s.dat\""), 0);
  EXPECT_EQ(replace_list[0].type, 0);
  EXPECT_EQ(replace_list[1].type, 1);
  EXPECT_EQ(replace_list[2].type, 2);
  EXPECT_EQ(replace_list[2].key, "[C]");
  // The length includes both brackets.
  EXPECT_EQ(replace_list[2].key_length, 3);
  EXPECT_EQ(replace_list[2].format, "%s.dat");
}

TEST_F(ReplacePairs, ValueRowsMustFitTheKeys) {
  declare({"[A] \"%d\"", "[B] \"%f\""}, "1 2.5");
  testing::internal::CaptureStdout();
  // Each of the three rows breaks one rule: too few values, a fraction for %d, and a word for %f.
  // Their messages gather in one capture, which is why they are searched for and not compared
  // whole.
  EXPECT_EQ(set_replace_values("4"), -1);
  EXPECT_EQ(set_replace_values("1.5 2"), -1);
  EXPECT_EQ(set_replace_values("1 abc"), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("holds 1 values for 2 parameters"), std::string::npos) << out;
  EXPECT_NE(out.find("value 1.5 for [A] is not a whole number"), std::string::npos) << out;
  EXPECT_NE(out.find("value abc for [B] is not a number"), std::string::npos) << out;
}

TEST_F(ReplacePairs, ListAndValueFilesSelectTheRow) {
  // The first line gives the number of keys. The first key line has a description before the key,
  // and the second ends in a carriage return that must not become part of the format.
  const std::string list =
      write("keys.txt", "2\nManning n of the channel [N1] \"%5.3lf\"\n[ID] \"%d\"\r\n");
  // The rows show that blanks and commas both separate values and that a number may be quoted.
  const std::string values = write("values.txt", "0.01 1\n0.02,2\n\"0.035\" 3\n");
  ASSERT_EQ(read_replace_params(list), 0);
  set_replace_row(2);  // the third row
  // The row must be chosen before this call, since the file is read through to the chosen row
  // here.
  ASSERT_EQ(read_replace_values(values), 0);
  EXPECT_TRUE(replace_mode_active());
  std::string line = "[N1] [ID]";
  apply_replace_pairs(line);
  EXPECT_EQ(line, "0.035 3");

  // The list is rebuilt from empty by every read of a list file.
  ASSERT_EQ(read_replace_params(list), 0);
  // Without the rebuild the second read would leave four entries, and a row of two values would no
  // longer fit.
  EXPECT_EQ(replace_list.size(), 2u);
  EXPECT_EQ(status.code, 0);
}

TEST_F(ReplacePairs, BrokenListOrValueFileStopsTheRun) {
  struct example {
    std::string list, values, message;
    // Counted from 0. The fourth case asks for row 2 of a file with rows 0 and 1, and the last
    // asks for row 0 of an empty file.
    int row;
  } cases[] = {
      {"4\n[A] %d\n[B] %d\n[C] %d\n", "",
       "Error: unexpected end of parameter list file after 3 parameters. Expecting 4\n", 0},
      {"keys\n[A] %d\n", "", "Error: unable to read the number of parameters in the parameter "
                             "list file\n", 0},
      {"2\n[A] %d\n[B] %x\n", "", "---> The format must be", 0},
      {"1\n[A] %d\n", "1\n2\n", "Error: the value file", 2},
      {"1\n[A] %d\n", "", "Error: the value file", 0},
  };
  for (const example& c : cases) {
    reset();
    const std::string list = write("keys.txt", c.list);
    const std::string values = write("values.txt", c.values);
    set_replace_row(c.row);
    testing::internal::CaptureStdout();
    const int a = read_replace_params(list);
    // The value file is read only after a good list. Otherwise b is set to -1 directly, so one
    // check covers a failure in either file.
    const int b = a == 0 ? read_replace_values(values) : -1;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(b, -1) << c.list;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(status.code, 4000) << "left for the driver's next check";
    // Replacement stays off after a failure, so later lines are not rewritten from a partly read
    // set.
    EXPECT_EQ(replace_mode, 0);
  }
  reset();
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_replace_params(folder_ + "/none.txt"), -1);
  EXPECT_EQ(read_replace_values(folder_ + "/none.txt"), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: unable to open the replace parameter file.\n"), std::string::npos);
  const std::string tail = "Error: unable to open the value file " + folder_ + "/none.txt";
  // The value file's message comes last and has no newline after the name, so the end of the
  // output is compared. The min keeps the start position from going below zero when the output is
  // shorter than the expected tail.
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), tail.size())), tail);
}

TEST_F(ReplacePairs, LineReaderAppliesKeysToEveryInput) {
  const std::string list = write("keys.txt", "2\n[ROUGH1] \"%4.2lf\"\n[Q] \"%.1f\"\n");
  const std::string values = write("values.txt", "0.05 12.5\n");
  ASSERT_EQ(read_replace_params(list), 0);
  ASSERT_EQ(read_replace_values(values), 0);

  // A mapping-table row with its values in columns 87 on.
  const std::string row = "1     Forest" + std::string(74, ' ') + "[ROUGH1]";
  const std::string table = write("table.cmt", row + "\n");
  file_handle h;
  std::string path = table;
  ASSERT_TRUE(file_open("r", h, path));
  std::string line;
  ASSERT_EQ(read_line(h, line), 1);
  EXPECT_EQ(line.substr(86), "0.05");
  file_close(h);

  const std::string ts = write("inflow.ts", "TORVA_TS\ninflow\nABSOLUTE\n"
                                            "2004 6 1 0 0 [Q]\nEND_TS\n");
  testing::internal::CaptureStdout();
  // The series reader is given no keys itself; [Q] is replaced because its lines come through the
  // same line reader. "%.1f" writes 12.5, which is then read as the first value.
  ASSERT_EQ(read_time_series_file(ts), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(find_time_series("inflow")->values[0], 12.5);
  // One replacement from each of the two files, added up in the same global count.
  EXPECT_EQ(replace_count, 2);
}

TEST_F(ReplacePairs, ReportsListValuesAndUse) {
  declare({"[N1] \"%5.3lf\"", "[NAME] \"%s\""}, "0.035 wet");
  std::string line = "[N1]";
  apply_replace_pairs(line);
  const std::string path = folder_ + "/summary.txt";
  file_handle summary;
  summary.stream = std::fopen(path.c_str(), "w");
  summary.stream_check = summary.stream;
  ASSERT_NE(summary.stream, nullptr);
  testing::internal::CaptureStdout();
  // With 0 as second argument the reports go to both the console and the file; with 1, as below,
  // to the file only. The file therefore ends up with two usage blocks and the console with one.
  print_replace_values(summary, 0);
  print_replace_usage(summary, 0);
  const std::string console = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  print_replace_usage(summary, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Closing writes out what is still buffered, so it has to come before the file is read back.
  file_close(summary);
  std::ifstream in(path);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const std::string usage_tail = "\nWas replacement value used?:\n";
  // Printing the usage also sets the count back: the first block says 1 and the second 0. The
  // marks stay, so [N1] is Yes in both.
  EXPECT_EQ(written,
            "\nUsing replacement values:\n"
            "  [N1]           = 0.035\n"
            "  [NAME]         = wet\n\n"
            "\nTotal times a value was replaced: 1\n\n" + usage_tail +
            "  [N1]           = Yes\n"
            "  [NAME]         = No\n\n"
            "\nTotal times a value was replaced: 0\n\n" + usage_tail +
            "  [N1]           = Yes\n"
            "  [NAME]         = No\n\n");
  // The console lines are indented by one blank and the file lines by two, so the two texts cannot
  // share one expected string.
  EXPECT_EQ(console,
            "\nUsing replacement values:\n"
            " [N1]           = 0.035\n"
            " [NAME]         = wet\n\n"
            "\nTotal times a value was replaced: 1\n\n" + usage_tail +
            " [N1]           = Yes\n"
            " [NAME]         = No\n\n");
}

}  // namespace
