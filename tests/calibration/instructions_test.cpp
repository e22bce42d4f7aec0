// Instruction files read back model output written from known doubles (LF and
// CRLF line ends, fixed columns, exponents, markers), the small cases of the
// instruction language and the refusals of what cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calibration/toolbox.h"
#include "support/program_runner.h"

namespace {

using test_support::scoped_cwd;
using test_support::temp_folder;
using test_support::write_file;

// Each test describes a one-file case with declare, then read writes both texts to disk, opens the
// instruction streams and runs one read into the chosen slot. Results are checked through the
// control record, and refusals through the return value and the captured text. The status is
// cleared before and after each test so that a refusal in one cannot carry over into another.
class instruction_files : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }

  // A control record with the given observations and one instruction file.
  void declare(const std::vector<std::string>& names, const std::string& ins = "case.ins",
               const std::string& out = "model.out") {
    c_ = toolbox_control();
    c_.nobs = static_cast<int>(names.size());
    // Observations and instruction files are numbered from 1, so both vectors get an extra element
    // and index 0 stays unused.
    c_.observations.assign(names.size() + 1, obs_data());
    for (std::size_t i = 0; i < names.size(); ++i) {
      c_.observations[i + 1].name = names[i];
      // The marker value -999 lets a test tell that a read stored nothing.
      c_.observations[i + 1].simulated = -999.0;
    }
    c_.ninsfle = 1;
    c_.instructions.assign(2, instruction_file());
    c_.instructions[1].insfle = ins;
    c_.instructions[1].outfle = out;
  }

  // Reads instruction text over output text into the slot; the result and
  // what was printed.
  int read(const std::string& instructions, const std::string& output, int slot,
           std::string* printed = nullptr) {
    write_file(c_.instructions[1].insfle, instructions);
    write_file(c_.instructions[1].outfle, output);
    instruction_streams s;
    // -1 keeps a failed open apart from the 0 and 1 that the tests expect of the read itself. This
    // return comes before the capture starts, so printed is left as it was.
    if (open_instruction_files(s, c_) != 0) return -1;
    testing::internal::CaptureStdout();
    const int result = read_instruction_file(1, c_, slot, s);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed != nullptr) *printed = out;
    close_instruction_files(s, c_);
    return result;
  }

  double sim(int k) const { return c_.observations[static_cast<std::size_t>(k)].simulated; }

  // The order of these two members matters: cwd_ is built from the path of folder_, so folder_
  // must be constructed first, and it is then destroyed last.
  temp_folder folder_;
  scoped_cwd cwd_{folder_.path()};
  toolbox_control c_;
};

// 17 significant digits are enough for a double to survive the trip through text unchanged, which
// the exact comparisons rely on.
std::string g17(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

TEST_F(instruction_files, output_written_from_doubles_reads_back_exactly) {
  const double peak = 0.12345678901234568, volume = 6.02214076e+23, result = -3.25e-7;
  const double tabbed = -0.000123456789;
  for (const char* eol : {"\n", "\r\n"}) {
    const std::string e = eol;
    // On the third output line the leading blanks count as one whitespace skip, so the first w
    // stops at 1, the second at the peak and the third at the volume. In the last line t6 passes
    // the six letters of abcdef, so the number is read from column 7.
    const std::string instructions = "pif $" + e + "l3 w w !peak1! w !vol1!" + e + "l1 [Flow]8:15" +
                                     e + "$RESULT=$ !res! &" + e + "l1 t6 !tabv!" + e;
    const std::string output = "Simulated event results" + e + "  EVENT   PEAK   VOLUME" + e +
                               "  1       " + g17(peak) + "  " + g17(volume) + e +
                               "FLOW   12.5e-1 99" + e + "outlet RESULT= " + g17(result) + " tail" +
                               e + "abcdef" + g17(tabbed) + e;
    // Declaring again in each pass resets the values, so the CRLF pass cannot succeed on numbers
    // left by the LF pass. The order of the names fixes the indices used with sim.
    declare({"peak1", "vol1", "FLOW", "res", "tabv"});
    std::string printed;
    ASSERT_EQ(read(instructions, output, 0, &printed), 0) << printed;
    EXPECT_EQ(sim(1), peak);
    EXPECT_EQ(sim(2), volume);
    EXPECT_EQ(sim(3), 1.25);  // column 7 blank, 12.5e-1 in columns 8 to 14
    EXPECT_EQ(sim(4), result);
    EXPECT_EQ(sim(5), tabbed);
  }
}

TEST_F(instruction_files, small_cases_of_the_language) {
  declare({"q"});
  EXPECT_EQ(read("pif $\nl3 !q!\n", "1\n2\n3.5 x\n4\n", 0), 0);
  EXPECT_EQ(sim(1), 3.5);

  // jif with ~ as its marker acts as pif.
  EXPECT_EQ(read("jif ~\n~H=~ !q!\n", "x H= 7.5\n", 0), 0);
  EXPECT_EQ(sim(1), 7.5);

  // An l1 that ends its instruction line advances one line and leaves the next
  // instruction line alone.
  EXPECT_EQ(read("pif $\nl1\n!q!\n", "1\n2\n", 0), 0);
  // l1 takes the line holding 1, and !q! opens a new instruction line that moves on to the next
  // output line, hence 2.0 and not 1.0.
  EXPECT_EQ(sim(1), 2.0);

  // A fixed observation followed by more text on its output line: the next l1
  // takes the rest of that line.
  declare({"a", "b"});
  EXPECT_EQ(read("pif $\nl1 [a]1:3\nl1 !b!\n", "1.5 2.5\n9\n", 0), 0);
  EXPECT_EQ(sim(1), 1.5);
  // A value of 9 here would mean that l1 had left the first output line too early.
  EXPECT_EQ(sim(2), 2.5);

  // The slot chooses the field; another slot reads and stores nothing.
  declare({"q"});
  EXPECT_EQ(read("pif $\n!q!\n", "4.5\n", 1), 0);
  EXPECT_EQ(c_.observations[1].simulated_first, 4.5);
  EXPECT_EQ(read("pif $\n!q!\n", "5.5\n", 2), 0);
  EXPECT_EQ(c_.observations[1].simulated_second, 5.5);
  EXPECT_EQ(read("pif $\n!q!\n", "6.5\n", 7), 0);
  // No declare comes between these reads, so the untouched -999 also shows that slots 1 and 2 did
  // not write to simulated.
  EXPECT_EQ(sim(1), -999.0);

  // Flow and flow find FLOW; an observation named Flow only as written.
  declare({"FLOW"});
  EXPECT_EQ(read("pif $\n!flow!\n", "1.0\n", 0), 0);
  EXPECT_EQ(sim(1), 1.0);
  declare({"Flow"});
  std::string printed;
  // The upper-case form of flow is FLOW, which does not equal the stored Flow, so the lookup
  // fails.
  EXPECT_EQ(read("pif $\n!flow!\n", "1.0\n", 0, &printed), 1);
  EXPECT_EQ(read("pif $\n!Flow!\n", "1.0\n", 0), 0);
}

TEST_F(instruction_files, what_cannot_be_read_is_refused) {
  // The message need only occur somewhere in the printed text. Two cases turn on single columns:
  // for 9:16 the first number ends in column 8, so the field has no blank before it, and for 1:10
  // the first number fills all ten columns and the next digit follows in column 11.
  struct refusal {
    const char* what;
    std::string instructions, output, message;
  } cases[] = {
      {"marker not found", "pif $\n$NOPE$ !q!\n", "a 1\n",
       "the marker \"NOPE\" was not found in the model output file model.out"},
      {"w past the end", "pif $\nw w !q!\n", "a b\n", "the whitespace skip w passes the end"},
      {"t past the end", "pif $\nt99 !q!\n", "a 1\n", "the tab t99 passes the end"},
      {"l past the end", "pif $\nl5 !q!\n", "a 1\n", "the line advance l5 passes the end"},
      {"l count below 1", "pif $\nl0 !q!\n", "1\n",
       "the line advance l0 needs a count of 1 or more"},
      {"fixed field without a number", "pif $\n[q]3:6\n", "abcdef 5\n",
       "observation q: columns 3:6 hold no number"},
      {"fixed field past its columns", "pif $\n[q]1:3\n", "       5\n",
       "observation q: columns 1:3 hold no number"},
      {"fixed fields that touch", "pif $\n[q]9:16\n", "   1.000   2.000\n",
       "observation q: columns 9:16: the column before the field is not blank"},
      {"packed fixed fields", "pif $\n[q]1:10\n", "1.0000E+001.0000E+00\n",
       "observation q: columns 1:10: the number runs on past the last column"},
      {"unknown observation", "pif $\n!zz!\n", "1\n", "observation zz is not in the control file"},
      {"header neither pif nor jif", "ptf $\n!q!\n", "1\n", "is not a \"pif\" or \"jif\" header"},
      {"free observation without a number", "pif $\n!q!\n", "NaN\n",
       "observation q: no number at \"NaN\""},
      {"semi-fixed observation", "pif $\n(q)1:5\n", "1\n",
       "Semi-fixed observations are currently not supported with the calibration toolbox.\n"
       "Modify the instruction file(s) accordingly and rerun the toolbox.\n"},
  };
  for (const refusal& r : cases) {
    // A fresh record per case puts q back to -999, which the check after the read needs to prove
    // that a refusal stores nothing.
    declare({"q"});
    std::string printed;
    EXPECT_EQ(read(r.instructions, r.output, 0, &printed), 1) << r.what;
    EXPECT_NE(printed.find(r.message), std::string::npos) << r.what << "\n" << printed;
    // The semi-fixed message is printed without the file and line prefix. The exception is picked
    // by the label text, so the label in the table and this string must stay equal.
    if (std::string(r.what) != "semi-fixed observation") {
      EXPECT_EQ(printed.compare(0, 15, "case.ins, line "), 0) << printed;
    }
    EXPECT_EQ(sim(1), -999.0) << r.what;
    status_clear();
  }

  // The read helper would create the output file, so this case calls the functions directly.
  // Opening the instruction files succeeds without it, and the absence is reported only by the
  // read.
  declare({"q"}, "case.ins", "absent.out");
  write_file("case.ins", "pif $\n!q!\n");
  instruction_streams s;
  ASSERT_EQ(open_instruction_files(s, c_), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_instruction_file(1, c_, 0, s), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "case.ins: the model output file absent.out cannot be opened.\n");
  close_instruction_files(s, c_);

  // 26 is the first count above the limit of 25, and the vector holds 27 elements because index 0
  // is unused.
  c_.ninsfle = 26;
  c_.instructions.assign(27, instruction_file());
  instruction_streams many;
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_instruction_files(many, c_), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nCurrently, the Toolbox does not support more than 25 instruction files.\n"
            "Please recompile the code to accomodate the unusually large number of instruction "
            "files.\n\n");
}

}  // namespace
