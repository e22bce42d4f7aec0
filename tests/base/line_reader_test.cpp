/*
 * Checks how text input is cut into lines, tokens and numbers, from in-memory strings and from
 * small temporary files. The token and number readers consume the string they are given, so the
 * cases compare the remaining text as well as the result. The file tests write exact bytes, read
 * them back through a file handle and compare the lines, with long lines either split at the
 * buffer size or joined whole.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/base.h"

namespace {

// Takes the line by value because next_token cuts each token off its front. The loop ends at the
// first 0, which an empty quoted token also gives, so such a token would hide whatever follows it.
std::vector<std::string> all_tokens(std::string line) {
  std::vector<std::string> out;
  std::string token;
  while (next_token(token, line)) out.push_back(token);
  return out;
}

struct LineFile : testing::Test {
  std::string folder;
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/torva_lines_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    // Binary mode keeps the carriage returns and newlines exactly as the test spelled them.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  std::vector<std::string> lines(const std::string& path, bool whole) {
    file_handle h;
    std::string p = path;
    EXPECT_TRUE(file_open("r", h, p));
    std::vector<std::string> out;
    std::string line;
    while (whole ? read_whole_line(h, line) : read_line(h, line)) out.push_back(line);
    // End of file must be stable: one more read after the loop has stopped still gives 0.
    EXPECT_EQ(read_line(h, line), 0);
    file_close(h);
    return out;
  }
};

}  // namespace

TEST(TokenReader, TokenCases) {
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"  a,b\tc", {"a", "b", "c"}},
      {"\"my file.txt\" rest", {"my file.txt", "rest"}},
      {"\"q\"ab", {"q", "ab"}},  // what follows a closing quote starts the next token
      {"\"open ended, still", {"open ended, still"}},
      {"a\"b c", {"a\"b", "c"}},  // a quote inside an unquoted token is ordinary
      {"tok\r next", {"tok\r", "next"}},
      {", ,\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(all_tokens(c.line), c.tokens) << c.line;
}

TEST(TokenReader, CutsTokenAndSeparatorsAndRefusesTooLong) {
  std::string line = "\"my file.txt\"  next";
  std::string token;
  ASSERT_EQ(next_token(token, line), 1);
  EXPECT_EQ(line, "next");

  // An empty quoted token gives 0 once, then the rest of the line.
  line = "\"\" after";
  EXPECT_EQ(next_token(token, line), 0);
  EXPECT_EQ(token, "");
  ASSERT_EQ(next_token(token, line), 1);
  EXPECT_EQ(token, "after");

  line = " ,";
  EXPECT_EQ(next_token(token, line), 0);
  EXPECT_EQ(line, " ,");

  // Names live in 1,024-character fields: 1,023 characters fit, 1,024 do not.
  line = std::string(1023, 'n') + " x";
  ASSERT_EQ(next_token(token, line), 1);
  EXPECT_EQ(token.size(), 1023u);
  line = std::string(1024, 'n') + " x";
  const std::string before = line;
  EXPECT_EQ(next_token(token, line), 0);
  EXPECT_EQ(token, "");
  EXPECT_EQ(line, before);
  // The limit counts one place beyond the text: with 60, the 59-character token fits and the
  // 60-character one left in the line is refused.
  line = std::string(59, 'i') + " " + std::string(60, 'j');
  EXPECT_EQ(next_token(token, line, 60), 1);
  EXPECT_EQ(next_token(token, line, 60), 0);
}

TEST(TokenReader, NumberCases) {
  struct Case {
    std::string line;
    int taken;
    double value;
    std::string rest;
  };
  // The whole token is consumed even when only its start is numeric: "1.5e3x 2" gives 1500 and
  // leaves "2". A token with no number, such as "abc", still counts as taken and gives 0.
  const Case doubles[] = {
      {"1.5e3x 2", 1, 1500.0, "2"}, {"abc", 1, 0.0, ""}, {", ,", 0, 0.0, ", ,"},
      {"\r2.5,7", 1, 2.5, "7"},     {"-0.25", 1, -0.25, ""},
  };
  for (const Case& c : doubles) {
    std::string line = c.line;
    // The odd starting value shows that the result is set to 0 even when no token was found, as
    // with ", ,".
    double v = 99.0;
    EXPECT_EQ(next_double(line, v), c.taken) << c.line;
    EXPECT_EQ(v, c.value) << c.line;
    EXPECT_EQ(line, c.rest) << c.line;
  }
  // Fractions are cut off, so 3.7 gives 3, and values beyond the int range stop at INT_MAX or
  // INT_MIN instead of wrapping.
  const Case ints[] = {
      {"3.7 9", 1, 3, "9"},
      {"x12", 1, 0, ""},
      {"\t", 0, 0, "\t"},
      {"99999999999", 1, INT_MAX, ""},
      {"-99999999999", 1, INT_MIN, ""},
  };
  for (const Case& c : ints) {
    std::string line = c.line;
    int v = 99;
    EXPECT_EQ(next_int(line, v), c.taken) << c.line;
    EXPECT_EQ(v, static_cast<int>(c.value)) << c.line;
    EXPECT_EQ(line, c.rest) << c.line;
  }
}

TEST(TokenReader, WordsAndKeywords) {
  EXPECT_EQ(second_word("OV_MAP"), 6u);
  // The result is an offset: six letters plus two blanks give 8. With no second word it is the
  // length of the line, as in the case above.
  EXPECT_EQ(second_word("OV_MAP  a.map"), 8u);
  EXPECT_EQ(second_word("  A,B c"), 6u);  // commas do not part words here
  EXPECT_EQ(second_word(""), 0u);

  EXPECT_TRUE(same_first_word("Watershed_Mask  mask.asc", "WATERSHED_MASK"));
  // Whole words are compared, so a keyword that is only a prefix of the other fails in both
  // directions.
  EXPECT_FALSE(same_first_word("WATERSHED", "WATERSHED_MASK"));
  EXPECT_FALSE(same_first_word("WATERSHED_MASK", "WATERSHED"));
  EXPECT_TRUE(same_first_word("\"Two Words\" x", "\"two words\""));
  EXPECT_TRUE(same_first_word(" ,", ""));

  std::string s = "AbC_1\xC4";
  lower_case(s);
  EXPECT_EQ(s, "abc_1\xC4");

  std::string d;
  EXPECT_EQ(drop_chars(d, 1), -1);
  d = "abc";
  EXPECT_EQ(drop_chars(d, 2), 0);
  EXPECT_EQ(d, "c");
  EXPECT_EQ(drop_chars(d, 5), 0);
  EXPECT_EQ(d, "");

  std::string q = "\"x\"";
  strip_quotes(q);
  EXPECT_EQ(q, "x");
  q = "\"";
  strip_quotes(q);
  EXPECT_EQ(q, "");
}

TEST_F(LineFile, WindowsLineEndsLongLinesAndLastLine) {
  const std::string long_line(30000, 'z');
  // With the carriage return this makes 24,999 characters, a full piece, so the newline falls just
  // outside it. It must not come back as an extra empty line, hence seven lines and not eight.
  const std::string cut_at_cr(24998, 'w');  // its carriage return is character 24,999
  const std::string path =
      write("in.txt", "first\r\nsecond  \n" + long_line + "\n" + cut_at_cr + "\r\nafter\r\nlast");
  const std::vector<std::string> got = lines(path, false);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], "first");
  EXPECT_EQ(got[1], "second  ");
  // The 30,000 characters arrive as 24,999 and then 5,001; read_whole_line joins them, which is
  // why the second pass counts six lines.
  EXPECT_EQ(got[2], std::string(24999, 'z'));
  EXPECT_EQ(got[3], std::string(5001, 'z'));
  EXPECT_EQ(got[4], cut_at_cr);
  EXPECT_EQ(got[5], "after");
  EXPECT_EQ(got[6], "last");

  const std::vector<std::string> whole = lines(path, true);
  ASSERT_EQ(whole.size(), 6u);
  EXPECT_EQ(whole[2], long_line);
  EXPECT_EQ(whole[5], "last");
}

TEST_F(LineFile, ShortBufferAndEmptyFile) {
  const std::string path = write("short.txt", "abcdefgh\n");
  file_handle h;
  std::string p = path;
  ASSERT_TRUE(file_open("r", h, p));
  std::string line;
  // A size of 5 gives at most 4 characters per read, so the 8-character line takes two reads
  // before its newline is reached.
  ASSERT_EQ(read_line_n(h, line, 5), 1);
  EXPECT_EQ(line, "abcd");
  ASSERT_EQ(read_line_n(h, line, 5), 1);
  EXPECT_EQ(line, "efgh");
  ASSERT_EQ(read_line_n(h, line, 5), 1);  // the newline left over from the cut
  EXPECT_EQ(line, "");
  EXPECT_EQ(read_line_n(h, line, 5), 0);
  file_close(h);

  EXPECT_TRUE(lines(write("empty.txt", ""), false).empty());
  file_handle closed;
  EXPECT_EQ(read_line(closed, line), 0);
}
