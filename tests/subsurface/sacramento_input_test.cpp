// The Sacramento parameter file: complete files, clipped values and every
// refused file, each with its lines.
#include <gtest/gtest.h>

#include <string>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "support/program_runner.h"

namespace {

const char* const header = "TORVA_SACRAMENTO\n";
// The 17 counted cards; a case replaces one line by its own text.
const char* const cards[17] = {"uztwm 29.5\n", "uzfwm 20.6\n", "uzk 0.44\n",   "zperc 316\n",
                               "rexp 1.27\n",  "lztwm 6.4\n",  "lzfsm 11.2\n", "lzfpm 22.0\n",
                               "lzsk 0.083\n", "lzpk 0.024\n", "pfree 0.18\n", "uztwc 0.73\n",
                               "uzfwc 0.97\n", "lztwc 0.98\n", "lzfsc 0.42\n", "lzfpc 0.64\n",
                               "saved 1.0\n"};

std::string file_with(int replace = -1, const std::string& text = "") {
  std::string s = header;
  for (int i = 0; i < 17; ++i) s += i == replace ? text : cards[i];
  return s;
}

struct file_case {
  const char* what;
  std::string contents;
  int expect;  // 0 read, -1 refused
};

class SacramentoInput : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
  int read(const std::string& contents, sacramento_state_record& sac, int& basins) {
    const std::string path = dir.file("sac.txt");
    test_support::write_file(path, contents);
    file_handle f;
    EXPECT_TRUE(file_open("r", f, path));
    const int r = read_sacramento_input(nullptr, nullptr, f, basins, sac, 0, nullptr, 0, 0, 1.0);
    file_close(f);
    return r;
  }
  test_support::temp_folder dir;
};

TEST_F(SacramentoInput, FileCases) {
  const file_case table[] = {
      {"num_basins and basin first", std::string(header) + "num_basins 3\nbasin 1\n" + file_with().substr(17), 0},
      {"uztwc 1.5", file_with(11, "uztwc 1.5\n"), 0},
      {"uztwc -0.2", file_with(11, "uztwc -0.2\n"), 0},
      {"lzpk 2", file_with(9, "lzpk 2\n"), 0},
      {"saved above lzfpc", file_with(16, "saved 100\n"), 0},
      {"upper case keyword", file_with(0, "UZTWM 29.5\n"), 0},
      {"lower case header", "torva_sacramento\n" + file_with().substr(17), -1},
      {"uzk twice, pfree missing", file_with(10, "uzk 0.3\n"), -1},
      {"early end", file_with().substr(0, 60), -1},
      {"capacity 0", file_with(5, "lztwm 0\n"), -1},
      {"not a number", file_with(3, "zperc abc\n"), -1},
  };
  for (const file_case& c : table) {
    status_clear();
    sacramento_state_record sac;
    int basins = 0;
    EXPECT_EQ(read(c.contents, sac, basins), c.expect) << c.what;
    EXPECT_EQ(status.code, c.expect == 0 ? 0 : 4000) << c.what;
  }
}

TEST_F(SacramentoInput, ValuesAndClips) {
  sacramento_state_record sac;
  int basins = 0;
  ASSERT_EQ(read(std::string(header) + "num_basins 3\nbasin 1\n" + file_with().substr(17), sac, basins), 0);
  EXPECT_EQ(basins, 3);
  EXPECT_DOUBLE_EQ(sac.uztwc, 0.73 * 29.5);
  EXPECT_DOUBLE_EQ(sac.lzfpc, 0.64 * 22.0);
  EXPECT_DOUBLE_EQ(sac.saved, 1.0);
  EXPECT_DOUBLE_EQ(sac.pbase, 0.024 * 22.0 + 0.083 * 11.2);

  sac = sacramento_state_record();
  ASSERT_EQ(read(file_with(11, "uztwc 1.5\n"), sac, basins), 0);
  EXPECT_DOUBLE_EQ(sac.uztwc, 0.99 * 29.5);
  sac = sacramento_state_record();
  ASSERT_EQ(read(file_with(11, "uztwc -0.2\n"), sac, basins), 0);
  EXPECT_DOUBLE_EQ(sac.uztwc, 0.01 * 29.5);
  sac = sacramento_state_record();
  ASSERT_EQ(read(file_with(9, "lzpk 2\n"), sac, basins), 0);
  EXPECT_DOUBLE_EQ(sac.lzpk, 0.5);
  sac = sacramento_state_record();
  ASSERT_EQ(read(file_with(16, "saved 100\n"), sac, basins), 0);
  EXPECT_DOUBLE_EQ(sac.saved, 0.64 * 22.0);
}

TEST(SacramentoKeyword, LeavesTheValue) {
  std::string line = "LZSK  0.083 rest";
  EXPECT_EQ(sacramento_keyword(line), 8);
  double v = 0.0;
  ASSERT_TRUE(next_double(line, v));
  EXPECT_DOUBLE_EQ(v, 0.083);
  line = "";
  EXPECT_EQ(sacramento_keyword(line), sacramento_card_other);
  line = "torva_sacramento";
  EXPECT_EQ(sacramento_keyword(line), sacramento_card_other);
}

}  // namespace
