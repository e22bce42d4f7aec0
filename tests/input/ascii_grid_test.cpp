/*
 * Checks the ASCII grid reader by writing small map files, reading them through the fixture and
 * comparing the stored values, the global status and the printed text. The type argument picks the
 * path: 1 and 3 read real maps into the first or second destination, 2 fills an integer grid in
 * place, and 4 reads an index map into cell ids. Except for type 2, the mask turns row and column
 * into a cell number, with 0 meaning outside. Cell arrays count from 1, so element 0, and in
 * places one element past the last cell, serves as a guard that must keep its starting value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/grid_fixture.h"


namespace {

// Plus-shaped watershed of five cells, numbered as the mask reader numbers them.
const std::vector<std::vector<int>> plus_mask = {{0, 1, 0}, {2, 3, 4}, {0, 5, 0}};

}  // namespace

// The mask takes 1.5e1 from row 1 as cell 1, then 2.25, 3 and the missing value of row 2 as cells
// 2 to 4, and -4 from row 3 as cell 5. The 9s and 7s lie outside the mask and must not appear.
TEST_F(GridFileTest, RealMapGoesIntoCellOrderWithShortRowsAsZero) {
  int_grid mask(3, 3, plus_mask);
  // Commas, tabs and runs of blanks separate; the middle row is short (its
  // third cell is 0); extra tokens past the last column are ignored.
  const std::string path =
      write("elev.asc", header(3, 3) + "9 1.5e1 9\n  2.25,\t+3 \n7 -4 7 \n");
  // Five cells need elements 1 to 5; elements 0 and 6 stay at -1 unless the reader writes out of
  // range.
  std::vector<double> first(7, -1.0), second(7, -1.0);
  header_out h;
  const std::string out =
      read(path, 1, mask.get(), first.data(), second.data(), nullptr, 3, 3, 0, &h);
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(first, (std::vector<double>{-1.0, 15.0, 2.25, 3.0, 0.0, -4.0, -1.0}));
  EXPECT_EQ(second, std::vector<double>(7, -1.0));
  EXPECT_DOUBLE_EQ(h.north, 5000);
  EXPECT_DOUBLE_EQ(h.south, 4910);
  EXPECT_DOUBLE_EQ(h.east, 1090);
  EXPECT_DOUBLE_EQ(h.west, 1000);
  EXPECT_EQ(h.rows, 3);
  EXPECT_EQ(h.cols, 3);
  // The one zero counted is cell 4, which the short middle row left without a value.
  EXPECT_EQ(out, "Warning: Map contains 1 cells with zero values. Map: " + path + "\n");

  // Type 3 fills the second destination only; the quiet switch drops the warning.
  std::vector<double> untouched(7, -1.0);
  // second still holds -1 everywhere before this call, so its match with first shows that type 3
  // wrote it.
  EXPECT_EQ(read(path, 3, mask.get(), untouched.data(), second.data(), nullptr, 3, 3, 1), "");
  EXPECT_EQ(untouched, std::vector<double>(7, -1.0));
  EXPECT_EQ(second, first);
}

// The header has no blank after a colon, blank lines, a carriage return and two items on one line,
// so the reader must go by keywords and not by line positions.
TEST_F(GridFileTest, HeaderItemsMaySpreadOverAnyWhiteSpace) {
  int_grid mask(1, 2, {{1, 2}});
  const std::string path =
      write("h.asc", "north:100\n\n south:  40\r\neast: 60 west: 0\nrows:\t1\ncols: 2\n\n5 6\n");
  std::vector<double> v(3, 0.0);
  header_out h;
  read(path, 1, mask.get(), v.data(), nullptr, nullptr, 1, 2, 0, &h);
  EXPECT_EQ(status.fatal, 0);
  EXPECT_DOUBLE_EQ(h.north, 100);
  EXPECT_DOUBLE_EQ(h.south, 40);
  EXPECT_DOUBLE_EQ(h.east, 60);
  EXPECT_DOUBLE_EQ(h.west, 0);
  EXPECT_EQ(v, (std::vector<double>{0, 5, 6}));
}

// A short row is filled with zeros instead of failing, so a line cut at some buffer size could
// pass unnoticed; the check of the last column, 6000.5, is what catches it.
TEST_F(GridFileTest, RowOfThousandsOfColumnsIsReadWhole) {
  const int cols = 6000;  // a row line of about 42,000 characters
  int_grid mask(1, cols);
  std::string row;
  for (int j = 1; j <= cols; ++j) {
    mask.cells[1][j] = j;
    row += std::to_string(j) + ".5 ";
  }
  const std::string path = write("wide.asc", header(1, cols) + row + "\n");
  std::vector<double> v(cols + 1, 0.0);
  read(path, 1, mask.get(), v.data(), nullptr, nullptr, 1, cols);
  EXPECT_EQ(status.fatal, 0);
  EXPECT_DOUBLE_EQ(v[1], 1.5);
  EXPECT_DOUBLE_EQ(v[cols], cols + 0.5);
}

// Values are taken one after another regardless of lines, so row 1 becomes 1, 0, -2 although -2
// stands on the next line. The grid has a border of one element on each side, which must stay 0.
TEST_F(GridFileTest, IntegerGridKeepsEveryCellWhateverTheLineBreaks) {
  int_grid grid(2, 3);
  const std::string path = write("ints.asc", header(2, 3) + "1 0\n-2\n\n 4 5\t6\n");
  EXPECT_EQ(read(path, 2, grid.get(), nullptr, nullptr, nullptr, 2, 3), "");
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(grid.cells[1], (std::vector<int>{0, 1, 0, -2, 0}));
  EXPECT_EQ(grid.cells[2], (std::vector<int>{0, 4, 5, 6, 0}));
  EXPECT_EQ(grid.cells[0], std::vector<int>(5, 0));
  EXPECT_EQ(grid.cells[3], std::vector<int>(5, 0));
}

// Ids land in cell order as 5, 5, 7, 5, 7, which gives the counts three and two; the 5 in the top
// left corner would make it four if the mask were ignored.
TEST_F(GridFileTest, IndexMapListsCategoriesOfMaskedCellsOnly) {
  int_grid mask(3, 3, plus_mask);
  // Inside the mask: 5, 5, 7, 5, 7. Outside: 5 (not counted), 9 (not counted).
  const std::string path = write("soil.asc", header(3, 3) + "5 5 9\n5 7 5\n5 7 0\n");
  std::vector<int> ids(7, -1);
  const std::string out = read(path, 4, mask.get(), nullptr, nullptr, ids.data(), 3, 3);
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(ids, (std::vector<int>{-1, 5, 5, 7, 5, 7, -1}));
  EXPECT_EQ(out, "In map " + path + " category 5 has 3 values\nIn map " + path +
                     " category 7 has 2 values\n");

  // A second map lists only its own cells; ids 0 and above 10,000 are stored
  // as read and not listed.
  const std::string second = write("soil2.asc", header(3, 3) + "0 0 0\n0 20000 8\n0 0 0\n");
  // Categories 5 and 7 must not show up again, so counts may not carry over from the previous map.
  const std::string out2 = read(second, 4, mask.get(), nullptr, nullptr, ids.data(), 3, 3);
  EXPECT_EQ(ids, (std::vector<int>{-1, 0, 0, 20000, 8, 0, -1}));
  EXPECT_EQ(out2, "In map " + second + " category 8 has 1 values\n");
  // The quiet switch drops the category list, though the ids are still read.
  EXPECT_EQ(read(path, 4, mask.get(), nullptr, nullptr, ids.data(), 3, 3, 1), "");
}

// Unlike the warning about some zero cells, which quiet suppresses, the one about an entirely zero
// map is printed either way.
TEST_F(GridFileTest, MapOfZerosWarnsEvenWhenQuiet) {
  int_grid mask(3, 3, plus_mask);
  const std::string path = write("zero.asc", header(3, 3) + "0 0 0\n0 0 0\n0 0 0\n");
  std::vector<double> v(6, 1.0);
  const std::string out = read(path, 1, mask.get(), v.data(), nullptr, nullptr, 3, 3, 1);
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(out, "Warning: Map contains only zero values. Map: " + path + "\n");
  // A value outside the mask counts for the non-zero test.
  const std::string edge = write("edge.asc", header(3, 3) + "3 0 0\n0 0 0\n0 0 0\n");
  // The 3 sits in the corner outside the plus, so all five cells are zero and yet the map does not
  // count as empty.
  EXPECT_PRED2(lacks_text, read(edge, 1, mask.get(), v.data(), nullptr, nullptr, 3, 3, 1),
               "only zero");
}

// The header announces 3 rows where the caller expects 2. Elements 1 to 4 also keep -1, which
// shows that the rows that would have fitted are not stored first.
TEST_F(GridFileTest, ExtraRowsAreRefusedWithoutStoringThem) {
  int_grid mask(2, 2, {{1, 2}, {3, 4}});
  const std::string path = write("tall.asc", header(3, 2) + "1 2\n3 4\n5 6\n");
  std::vector<double> v(6, -1.0);  // element 5 lies past the four cells
  const std::string out = read(path, 1, mask.get(), v.data(), nullptr, nullptr, 2, 2);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_PRED2(has_text, out, "Incorrect number of rows in map: " + path + "\n");
  EXPECT_EQ(v, std::vector<double>(6, -1.0));  // refused at the header
}

struct bad_grid_case {
  const char* what;
  // Reader type as passed to read: 1 for a real map, 2 for an integer grid, 4 for an index map.
  int type;
  std::string text;
  std::string message;  // printed before the failure, with the file path after it
  std::string after;    // printed after the path
};

TEST_F(GridFileTest, BadGridsFailWithTheirMessage) {
  const std::vector<bad_grid_case> cases = {
      {"real map one row short", 1, header(3, 3) + "1 1 1\n1 1 1\n",
       "Unexpected end of file in file: ", "\n"},
      {"real map several rows short", 1, header(3, 3) + "1 1 1\n",
       "Unexpected end of file in file: ", "\n"},
      {"integer grid one value short", 2, header(3, 3) + "1 1 1 1 1 1 1 1\n",
       "Unexpected end of file in file: ", "\n"},
      {"index map without body", 4, header(3, 3), "Unexpected end of file in file: ", "\n"},
      {"rows differ", 1, header(2, 3) + "1 1 1\n1 1 1\n", "Incorrect number of rows in map: ",
       "\n"},
      {"columns differ", 2, header(3, 2) + "1 1\n1 1\n1 1\n",
       "Incorrect number of columns in map: ", "\n"},
      {"both differ", 1, header(2, 2) + "1 1\n1 1\n",
       "Incorrect number of rows and columns in map: ", "\n"},
      {"text in a real map", 1, header(3, 3) + "1 1 1\n1 x 1\n1 1 1\n",
       "Error: the value 'x' in row 2, column 2 (line 8) of map: ", " is not a number\n"},
      {"number with trailing text", 1, header(3, 3) + "1 1 1\n1 1 1\n1 1 1.5e3x\n",
       "Error: the value '1.5e3x' in row 3, column 3 (line 9) of map: ", " is not a number\n"},
      {"doubled sign", 1, header(3, 3) + "1 1 1\n1 +-5 1\n1 1 1\n",
       "Error: the value '+-5' in row 2, column 2 (line 8) of map: ", " is not a number\n"},
      {"real value in an index map", 4, header(3, 3) + "1 1 1\n1 2.5 1\n1 1 1\n",
       "Error: the value '2.5' in row 2, column 2 (line 8) of map: ", " is not an integer\n"},
      {"real row longer than cols", 1, header(3, 3) + "1 1 1\n1 1 1 4\n1 1 1\n",
       "Error: row 2 (line 8) holds more than the 3 values of cols in map: ", "\n"},
      {"integer grid with values beyond rows x cols", 2, header(3, 3) + "1 1 1\n1 1 1 1\n1 1 1\n",
       "Error: line 9 holds values beyond the 3 rows x 3 cols of the header of map: ", "\n"},
      {"header of zero rows", 1, header(0, 3), "Incorrect number of rows in map: ", "\n"},
      {"header cols beyond the int counter", 4, header(3, 2147483647),
       "Incorrect number of columns in map: ", "\n"},
      {"header without a number", 1, "north: 10\nsouth: x\neast: 3\nwest: 0\nrows: 3\ncols: 3\n",
       "Error: header line 2 of map: ", " has no number after its keyword\n"},
      {"empty file", 2, "", "Error: header line 1 of map: ", " has no number after its keyword\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case left the global fatal flag set, so each case starts from a cleared status.
    status = status_record{};
    // Built anew per case because type 2 reads into the grid itself and would overwrite the mask.
    int_grid mask(3, 3, plus_mask);
    std::vector<double> reals(7, 0.0);
    std::vector<int> ints(7, 0);
    const std::string path = write("bad.asc", c.text);
    const std::string out =
        read(path, c.type, mask.get(), reals.data(), nullptr, ints.data(), 3, 3);
    // The path sits between the two halves of the message, so the expected text is joined here,
    // and other output around it is allowed.
    EXPECT_PRED2(has_text, out, c.message + path + c.after);
    // Reporting clears the code but leaves fatal set, which is how a caller still sees that the
    // read failed.
    EXPECT_EQ(status.fatal, 1);
    EXPECT_EQ(status.code, 0);  // reported
  }
}

// The key must be defined before its value is set, and replacement happens only while replace_mode
// is on. 7.25 is exact at two decimals, so the "%.2lf" format does not change it and the cell can
// be compared exactly.
TEST_F(GridFileTest, ReplacementKeysApplyToRealRowsOnly) {
  ASSERT_EQ(parse_replace_line("[Z1] \"%.2lf\""), 0);
  ASSERT_EQ(set_replace_values("7.25"), 0);
  const int saved_mode = replace_mode;
  replace_mode = 1;
  int_grid mask(1, 2, {{1, 2}});
  std::vector<double> v(3, 0.0);
  read(write("r.asc", header(1, 2) + "[Z1] 3\n"), 1, mask.get(), v.data(), nullptr, nullptr, 1, 2);
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(v, (std::vector<double>{0, 7.25, 3}));
  // Integer grids are read straight from the file: the key stays a key.
  std::vector<int> ids(3, 0);
  const std::string out =
      read(write("i.asc", header(1, 2) + "[Z1] 3\n"), 4, mask.get(), nullptr, nullptr, ids.data(), 1, 2);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_PRED2(has_text, out, "Error: the value '[Z1]' in row 1, column 1 (line 7) of map: ");
  // Mode and key list are process-wide, so they are put back here to keep later tests from having
  // their input lines replaced.
  replace_mode = saved_mode;
  free_replace_params();
}
