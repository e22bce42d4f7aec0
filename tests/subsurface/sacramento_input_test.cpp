// The Sacramento parameter file: complete files, clipped values and every
// refused file, each with its lines.
#include <gtest/gtest.h>

#include <string>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "support/program_runner.h"

namespace {

// The header is 17 characters with its newline, so file_with().substr(17) yields the cards alone
// and a test can put another header or extra lines in front of them.
const char* const header = "TORVA_SACRAMENTO\n";
// The 17 counted cards; a case replaces one line by its own text.
const char* const cards[17] = {"uztwm 29.5\n", "uzfwm 20.6\n", "uzk 0.44\n",   "zperc 316\n",
                               "rexp 1.27\n",  "lztwm 6.4\n",  "lzfsm 11.2\n", "lzfpm 22.0\n",
                               "lzsk 0.083\n", "lzpk 0.024\n", "pfree 0.18\n", "uztwc 0.73\n",
                               "uzfwc 0.97\n", "lztwc 0.98\n", "lzfsc 0.42\n", "lzfpc 0.64\n",
                               "saved 1.0\n"};

// The default of -1 matches no index and gives the complete file. A replacement text has to bring
// its own newline, or it would run into the next card.
std::string file_with(int replace = -1, const std::string& text = "") {
  std::string s = header;
  for (int i = 0; i < 17; ++i) s += i == replace ? text : cards[i];
  return s;
}

// With its newline this header is 20 characters, which is the offset used to cut it off in the
// lower case header case.
const char* const cgw_header = "TORVA_CONCEPTUAL_GW\n";
// The 7 counted cards of the conceptual groundwater file.
const char* const cgw_cards[7] = {"slow_max 50\n",     "fast_max 10\n",     "slow_rate 0.1\n",
                                  "fast_rate 0.5\n",   "slow_content 0.5\n", "fast_content 0.2\n",
                                  "underflow_percent 0.3\n"};

std::string cgw_file_with(int replace = -1, const std::string& text = "") {
  std::string s = cgw_header;
  for (int i = 0; i < 7; ++i) s += i == replace ? text : cgw_cards[i];
  return s;
}

// Selects which of the fixture's two read functions a table row goes through.
enum which_file { sac_file, cgw_file };

struct file_case {
  const char* what;
  which_file file;
  std::string contents;
  int expect;        // 0 read, -1 refused
  const char* line;  // a line the reader prints (console or error stream)
};

// The status record is global, so it is cleared on both sides of a test: a refused file leaves
// code 4000 there, which would otherwise reach the next test.
class SacramentoInput : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
  // Writes the contents to a real file and hands the open handle to the reader, so a case covers
  // opening, parsing and closing. The results come back through sac and basins, and the reader's
  // own return value is passed on.
  int read(const std::string& contents, sacramento_state_record& sac, int& basins) {
    const std::string path = dir.file("sac.txt");
    test_support::write_file(path, contents);
    file_handle f;
    EXPECT_TRUE(file_open("r", f, path));
    const int r = read_sacramento_input(nullptr, nullptr, f, basins, sac, 0, nullptr, 0, 0, 1.0);
    file_close(f);
    return r;
  }
  // A one-cell grid, so that the upslope area is dx^2 (written to the
  // temporary folder's upslope.out).
  int read_cgw(const std::string& contents, congw_state_record& cgw, double& area) {
    const std::string path = dir.file("cgw.txt");
    test_support::write_file(path, contents);
    // The reader writes upslope.out to the working directory; the scope moves that directory into
    // the temporary folder until the function returns.
    test_support::scoped_cwd here(dir.path());
    owning_array2d<int> mask;
    mask.alloc(1, 1);
    mask[1][1] = 1;
    // Cells are numbered from 1, so slot 0 of elevation and upslope is only padding and the single
    // cell's area is read from upslope[1].
    const double elevation[2] = {0.0, 5.0};
    double upslope[2] = {0.0, 0.0};
    file_handle f;
    EXPECT_TRUE(file_open("r", f, path));
    const int r = read_conceptual_gw(mask, cgw, f, upslope, elevation, 1, 1, 20.0);
    file_close(f);
    area = upslope[1];
    return r;
  }
  test_support::temp_folder dir;
};

TEST_F(SacramentoInput, FileCases) {
  const std::string tail = file_with().substr(17);
  // Clipped values are expected to read with a warning, while refused files return -1. The
  // early-end cuts fall inside a card: 60 characters end after "re" of rexp, and 50 characters of
  // the groundwater file end after "slow_r". The duplicate cases keep the number of cards right,
  // so a plain count would not catch them. The case with pfree 1 and rexp 0 changes two cards, the
  // second by replacing the 9 characters of "rexp 1.27".
  const file_case table[] = {
      {"num_basins and basin first", sac_file, std::string(header) + "num_basins 3\nbasin 1\n" + tail, 0, ""},
      {"uztwc 1.5", sac_file, file_with(11, "uztwc 1.5\n"), 0, "WARNING:uztwc changed!\n"},
      {"uztwc -0.2", sac_file, file_with(11, "uztwc -0.2\n"), 0, "WARNING:uztwc changed!\n"},
      {"lzpk 2", sac_file, file_with(9, "lzpk 2\n"), 0, "WARNING:lzpk changed!\n"},
      {"saved above lzfpc", sac_file, file_with(16, "saved 100\n"), 0, "WARNING:saved changed!\n"},
      {"upper case keyword", sac_file, file_with(0, "UZTWM 29.5\n"), 0, ""},
      {"lower case header", sac_file, "torva_sacramento\n" + tail, -1,
       "have the proper header: TORVA_SACRAMENTO \n"},
      {"uzk twice, pfree missing", sac_file, file_with(10, "uzk 0.3\n"), -1,
       "Duplicate cards read in Sacramento parameter file.\n"},
      {"early end", sac_file, file_with().substr(0, 60), -1,
       "Premature end-of-file in the Sacramento parameter input file.\n"},
      {"capacity 0", sac_file, file_with(5, "lztwm 0\n"), -1, "line 7: the capacity lztwm"},
      {"zperc below 0", sac_file, file_with(3, "zperc -5\n"), -1, "line 5: zperc must not be below 0"},
      {"rexp below 0", sac_file, file_with(4, "rexp -1\n"), -1, "line 6: rexp must not be below 0"},
      {"saved below 0", sac_file, file_with(16, "saved -200\n"), -1, "line 18: saved must not be below 0"},
      {"pfree above 1", sac_file, file_with(10, "pfree 1.8\n"), -1, "line 12: pfree is the share"},
      {"pfree below 0", sac_file, file_with(10, "pfree -0.5\n"), -1, "line 12: pfree is the share"},
      {"pfree 1 and rexp 0 at their limits", sac_file,
       file_with(10, "pfree 1\n").replace(file_with(10, "pfree 1\n").find("rexp 1.27"), 9, "rexp 0"), 0, ""},
      {"not a number", sac_file, file_with(3, "zperc abc\n"), -1, "line 5: zperc \"abc\" is not a number"},
      {"groundwater file read", cgw_file, cgw_file_with(), 0, ""},
      {"underflow_percent 5", cgw_file, cgw_file_with(6, "underflow_percent 5\n"), 0,
       "WARNING:underflow_percent changed!\n"},
      {"negative capacity", cgw_file, cgw_file_with(0, "slow_max -1\n"), 0, "WARNING:slow_max changed!\n"},
      {"groundwater header in lower case", cgw_file, "torva_conceptual_gw\n" + cgw_file_with().substr(20), -1,
       "have the proper header: TORVA_CONCEPTUAL_GW \n"},
      {"slow_rate twice", cgw_file, cgw_file_with(3, "SLOW_RATE 0.2\n"), -1,
       "There should be only 8 different cards in the file\n"},
      {"groundwater early end", cgw_file, cgw_file_with().substr(0, 50), -1,
       "Premature end-of-file in the Conceptual GW parameter input file.\n"},
      {"groundwater capacity 0", cgw_file, cgw_file_with(1, "fast_max 0\n"), -1,
       "line 3: the capacity fast_max must be above 0"},
      {"groundwater abc", cgw_file, cgw_file_with(4, "slow_content abc\n"), -1,
       "line 6: slow_content \"abc\" is not a number"},
      {"rate above 1", cgw_file, cgw_file_with(3, "fast_rate 1.5\n"), -1, "line 5: the rate fast_rate"},
  };
  for (const file_case& c : table) {
    // Cleared for each row as well, since the fixture's SetUp runs once for the whole table and a
    // refused row would leave its code to the next.
    status_clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int r = 0;
    if (c.file == sac_file) {
      sacramento_state_record sac;
      int basins = 0;
      r = read(c.contents, sac, basins);
    } else {
      congw_state_record cgw;
      double area = 0.0;
      r = read_cgw(c.contents, cgw, area);
    }
    std::fflush(stdout);
    // Both streams are joined because a row doesn't say where its line is printed. Each capture
    // also has to be ended here, as googletest allows only one per stream at a time.
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, c.expect) << c.what;
    // A clipped value is no error: the code stays 0 even though a warning was printed.
    EXPECT_EQ(status.code, c.expect == 0 ? 0 : 4000) << c.what;
    EXPECT_NE(printed.find(c.line), std::string::npos) << c.what << ": " << printed;
    // A row that expects a read and names no line must also be free of warnings, so values at
    // their limits are shown to pass unclipped.
    if (c.expect == 0 && c.line[0] == '\0') {
      EXPECT_EQ(printed.find("WARNING"), std::string::npos) << c.what;
    }
  }
}

// Contents become millimetres, the clips hold, and the one cell gets its own
// area; the capacity that was below 0 becomes 10 mm.
TEST_F(SacramentoInput, GroundwaterValues) {
  congw_state_record cgw;
  double area = 0.0;
  testing::internal::CaptureStderr();
  ASSERT_EQ(read_cgw(cgw_file_with(0, "slow_max -1\n"), cgw, area), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_DOUBLE_EQ(cgw.slow_max, 10.0);
  // The content cards are fractions of the capacity after its clip: 0.5 x 10 = 5 mm, not 0.5 x -1.
  EXPECT_DOUBLE_EQ(cgw.slow_content, 0.5 * 10.0);
  EXPECT_DOUBLE_EQ(cgw.fast_content, 0.2 * 10.0);
  // Each store adds capacity times rate: 10 x 0.1 from the clipped slow_max and 10 x 0.5 from the
  // fast_max card, 6 in all.
  EXPECT_DOUBLE_EQ(cgw.max_outflow, 10.0 * 0.1 + 10.0 * 0.5);
  EXPECT_DOUBLE_EQ(cgw.underflow_percent, 0.3);
  // The cell size passed by read_cgw is 20, hence 20 x 20.
  EXPECT_DOUBLE_EQ(area, 400.0);
}

TEST_F(SacramentoInput, ValuesAndClips) {
  sacramento_state_record sac;
  int basins = 0;
  ASSERT_EQ(read(std::string(header) + "num_basins 3\nbasin 1\n" + file_with().substr(17), sac, basins), 0);
  EXPECT_EQ(basins, 3);
  // The file gives contents as fractions of their capacity, and the record holds the product: 0.73
  // x 29.5 = 21.535. The saved card is taken as it stands.
  EXPECT_DOUBLE_EQ(sac.uztwc, 0.73 * 29.5);
  EXPECT_DOUBLE_EQ(sac.lzfpc, 0.64 * 22.0);
  EXPECT_DOUBLE_EQ(sac.saved, 1.0);
  // The sum of each lower-zone free water capacity times its own rate: 0.528 + 0.9296 = 1.4576.
  EXPECT_DOUBLE_EQ(sac.pbase, 0.024 * 22.0 + 0.083 * 11.2);

  // A fresh record before each read keeps values of the previous file from satisfying the next
  // check.
  sac = sacramento_state_record();
  ASSERT_EQ(read(file_with(11, "uztwc 1.5\n"), sac, basins), 0);
  // The fraction is held between 0.01 and 0.99 before it is multiplied by the capacity, so 1.5
  // gives 29.205 and, below, -0.2 gives 0.295.
  EXPECT_DOUBLE_EQ(sac.uztwc, 0.99 * 29.5);
  sac = sacramento_state_record();
  ASSERT_EQ(read(file_with(11, "uztwc -0.2\n"), sac, basins), 0);
  EXPECT_DOUBLE_EQ(sac.uztwc, 0.01 * 29.5);
  sac = sacramento_state_record();
  ASSERT_EQ(read(file_with(9, "lzpk 2\n"), sac, basins), 0);
  EXPECT_DOUBLE_EQ(sac.lzpk, 0.5);
  sac = sacramento_state_record();
  ASSERT_EQ(read(file_with(16, "saved 100\n"), sac, basins), 0);
  // The upper limit of saved is the content lzfpc, 14.08, and not the capacity lzfpm of 22.
  EXPECT_DOUBLE_EQ(sac.saved, 0.64 * 22.0);
}

TEST(SacramentoKeyword, LeavesTheValue) {
  std::string line = "LZSK  0.083 rest";
  // The number returned is the card's index in the list above, counted from 0, and upper case is
  // accepted. The call must leave the line so that next_double takes 0.083 next, whatever text
  // follows it.
  EXPECT_EQ(sacramento_keyword(line), 8);
  double v = 0.0;
  ASSERT_TRUE(next_double(line, v));
  EXPECT_DOUBLE_EQ(v, 0.083);
  line = "";
  // An empty line and the header word are both no card, and must give the "other" value instead of
  // an index.
  EXPECT_EQ(sacramento_keyword(line), sacramento_card_other);
  line = "torva_sacramento";
  EXPECT_EQ(sacramento_keyword(line), sacramento_card_other);
}

}  // namespace
