// The status reporter: every code's message on the console and in the summary
// file, the fatal flag of errors and warnings, and the codes without a message.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "support/program_runner.h"

namespace {

// One line of the message table: code, kind and text, separated by bars in the data file.
struct expected_message {
  int code;
  bool warning;
  std::string text;  // with the test values below inserted
};

const char* const test_item = "channel input";
const char* const test_file = "maps/100%d%s.asc";  // percent signs must print as they are
const int test_value1 = 12;
const int test_value2 = -7;

// Composes a message written as "literal" + field + "literal" ...
std::string compose(const std::string& expr) {
  // The scan runs left to right and skips the blanks and plus signs between parts, so "Row " +
  // value1 + "\n" gives Row 12 and a line break.
  std::string out;
  std::size_t i = 0;
  while (i < expr.size()) {
    const char c = expr[i];
    if (c == ' ' || c == '+') {
      ++i;
    } else if (c == '"') {
      // Inside quotes a backslash takes the next character with it: n becomes a line break, others
      // stand for themselves, so an escaped quote does not end the literal.
      for (++i; expr[i] != '"'; ++i) {
        if (expr[i] == '\\') {
          ++i;
          out += expr[i] == 'n' ? '\n' : expr[i];
        } else {
          out += expr[i];
        }
      }
      ++i;
    } else {
      std::size_t end = expr.find_first_of(" +", i);
      if (end == std::string::npos) end = expr.size();
      const std::string field = expr.substr(i, end - i);
      if (field == "item") out += test_item;
      else if (field == "file") out += test_file;
      else if (field == "value1") out += std::to_string(test_value1);
      else if (field == "value2") out += std::to_string(test_value2);
      else ADD_FAILURE() << "unknown field " << field;
      i = end;
    }
  }
  return out;
}

std::vector<expected_message> load_expected() {
  std::vector<expected_message> all;
  std::ifstream in(std::string(TORVA_SOURCE_DIR) + "/tests/data/status_messages.txt");
  std::string line;
  // In a line starting 3|error| the bars are at 1 and 7; later bars belong to the text. A kind
  // other than warning counts as an error. If the file can't be opened the list stays empty, and
  // the size check in the first test fails.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('|');
    const std::size_t b = line.find('|', a + 1);
    all.push_back({std::stoi(line.substr(0, a)), line.substr(a + 1, b - a - 1) == "warning",
                   compose(line.substr(b + 1))});
  }
  return all;
}

// Each test works on a new global status record with known item, file and values, and the record
// found at the start is put back afterwards.
class StatusReport : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = status;
    status = status_record();
    status_set_item(test_item);
    status_set_file(test_file);
    status.value1 = test_value1;
    status.value2 = test_value2;
  }
  void TearDown() override {
    // Tests hand over handles that are local to them, so the target is dropped here before later
    // code could use a dead one.
    set_summary_target(nullptr);
    status = saved_;
  }
  // Reports code and returns what the console received.
  std::string report(int code) {
    status.code = code;
    ::testing::internal::CaptureStdout();
    report_status(status);
    return ::testing::internal::GetCapturedStdout();
  }
  status_record saved_;
};

TEST_F(StatusReport, EveryCodeEchoesItsMessageToConsoleAndSummary) {
  const std::vector<expected_message> expected = load_expected();
  ASSERT_EQ(expected.size(), 136u);
  test_support::temp_folder dir;
  file_handle summary;
  summary.stream = std::fopen(dir.file("summary.txt").c_str(), "w");
  ASSERT_NE(summary.stream, nullptr);
  summary.stream_check = summary.stream;
  set_summary_target(&summary);

  std::string all_console;
  for (const expected_message& m : expected) {
    if (m.code == 129) continue;
    SCOPED_TRACE("code " + std::to_string(m.code));
    // A warning does not clear the flag, so without this reset a warning that follows an error in
    // the table would still show that error's 1.
    status.fatal = 0;
    const std::string console = report(m.code);
    EXPECT_EQ(console, "\n" + m.text);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.fatal, m.warning ? 0 : 1);
    EXPECT_EQ(status_is_warning(m.code), m.warning);
    all_console += console;
  }
  set_summary_target(nullptr);
  // Closing flushes the buffered text, so it has to come before the file is read. The target is
  // taken away first so that no report can reach a closed stream.
  std::fclose(summary.stream);
  summary.stream = summary.stream_check = nullptr;
  EXPECT_EQ(test_support::read_file(dir.file("summary.txt")), all_console);
}

TEST_F(StatusReport, WarningsAreExactlyTheEightListed) {
  std::vector<int> warnings;
  for (int code = 1; code <= 136; ++code)
    if (status_is_warning(code)) warnings.push_back(code);
  EXPECT_EQ(warnings, (std::vector<int>{14, 16, 17, 39, 41, 55, 95, 96}));
}

TEST_F(StatusReport, CodesWithoutMessageGiveEmptyLineAndFatal) {
  for (int code : {129, 137, 4000, 99999}) {
    SCOPED_TRACE(code);
    status.fatal = 0;
    EXPECT_EQ(report(code), "\n");
    EXPECT_EQ(status.fatal, 1);
    EXPECT_EQ(status.code, 0);
  }
  // Zero and negative codes count as nothing to report: no line and no fatal flag, where a
  // positive code without a message gives both. Even -4 is set back to 0.
  for (int code : {0, -4}) {
    SCOPED_TRACE(code);
    status.fatal = 0;
    EXPECT_EQ(report(code), "");
    EXPECT_EQ(status.fatal, 0);
    EXPECT_EQ(status.code, 0);
  }
}

TEST_F(StatusReport, WarningAfterErrorKeepsTheErrorFatal) {
  report(3);
  ASSERT_EQ(status.fatal, 1);
  report(55);
  EXPECT_EQ(status.fatal, 1);
  // A warning on its own leaves the run going.
  status.fatal = 0;
  report(39);
  EXPECT_EQ(status.fatal, 0);
}

TEST_F(StatusReport, TerminateRequestAnnouncesAndKeepsTheCode) {
  // With terminate set the code stays at 3 instead of going back to 0, so the error can still be
  // read after the report.
  status.terminate = 1;
  EXPECT_EQ(report(3), "\nError: The specified project file was not found.\nTORVA Terminated.\n");
  EXPECT_EQ(status.code, 3);
  EXPECT_EQ(status.fatal, 1);
}

TEST_F(StatusReport, LongNamesAreCutToTheirFields) {
  status_set_item(std::string(200, 'i'));
  status_set_file(std::string(3000, 'f'));
  EXPECT_EQ(std::strlen(status.item), 59u);
  EXPECT_EQ(std::strlen(status.file), 1023u);
  EXPECT_EQ(report(4), "\nError: Unable to open " + std::string(59, 'i') + " file.\n  (File: " +
                           std::string(1023, 'f') + ")\n");
}

TEST_F(StatusReport, ClosedSummaryFileGetsNothing) {
  file_handle closed;
  set_summary_target(&closed);
  EXPECT_EQ(report(56), "\nError: Outlet slope not specified.\n");
}

// A failure that prints its own text reaches the console and the summary file,
// leaves its code pending for the next check and stops the run.
TEST_F(StatusReport, FailInputEchoesItsTextAndStopsTheRun) {
  test_support::temp_folder dir;
  file_handle summary;
  summary.stream = std::fopen(dir.file("summary.txt").c_str(), "w");
  ASSERT_NE(summary.stream, nullptr);
  summary.stream_check = summary.stream;
  set_summary_target(&summary);
  // Text from input goes in as an argument: its percent signs print as they are.
  const std::string name = "rain%d%s.dat";
  const std::string long_text(3000, 'x');
  ::testing::internal::CaptureStdout();
  // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the tie goes to the even
  // digit, hence 0.12 in the expected text.
  const int result = fail_input(4000, "Can't open the file %s (%d of %d, %.2f m)\n", name.c_str(), 2,
                                3, 0.125);
  // These 3000 characters exceed the 1023 kept for a file name, yet must come through whole. The
  // code of this later call, 57, replaces the 4000.
  const int result2 = fail_input(57, "%s|\n", long_text.c_str());
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(result2, -1);
  EXPECT_EQ(status.code, 57);
  EXPECT_EQ(status.fatal, 1);
  const std::string text =
      "Can't open the file rain%d%s.dat (2 of 3, 0.12 m)\n" + long_text + "|\n";
  EXPECT_EQ(console, text);
  set_summary_target(nullptr);
  std::fclose(summary.stream);
  summary.stream = summary.stream_check = nullptr;
  EXPECT_EQ(test_support::read_file(dir.file("summary.txt")), text);

  // The pending code reports as an already printed failure.
  status.code = 4000;
  status.fatal = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(fail_input(4000, "Program stopped.\n"), -1);
  // Code 4000 has no message, so report_status adds only its empty line to the text already
  // printed, then sets the code back to 0.
  report_status(status);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Program stopped.\n\n");
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(status.code, 0);
}

}  // namespace
