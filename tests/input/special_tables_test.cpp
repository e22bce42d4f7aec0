// Mapping tables with layouts of their own: sediment classes, soil erosion,
// wells, wetlands, contaminants, soil tables and rating curves.
#include <memory>
#include <string>
#include <vector>

#include "input/mapping_table_fixture.h"
#include "input/record_files.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"
#include "transport/transport.h"

namespace {

// Gives the table tests a working folder of their own and leaves no well rows behind for the next
// test. The base SetUp must run first because it provides dir_, from which cwd_ is made; TearDown
// goes the other way, dropping cwd_ before the base class cleans up. Tests run a reader inside
// captured and keep what it printed in console_, to be compared and shown on failure.
class SpecialTables : public MappingTableTest {
 protected:
  void SetUp() override {
    MappingTableTest::SetUp();
    cwd_ = std::make_unique<test_support::scoped_cwd>(dir_.path());
  }
  void TearDown() override {
    cwd_.reset();
    free_well_table();
    MappingTableTest::TearDown();
  }
  // A sediment class row: a description in columns 1-40, values from 41.
  static std::string class_row(const std::string& desc, const std::string& values) {
    // resize pads a short description with blanks and cuts a long one, so the values always begin
    // in column 41: "Sand" gets 36 blanks after it.
    std::string d = desc;
    d.resize(40, ' ');
    return d + values + "\n";
  }
  std::unique_ptr<test_support::scoped_cwd> cwd_;
  std::string console_;
};

TEST_F(SpecialTables, SedimentClassesAndTheirOutputNames) {
  const std::string path =
      write("t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx lu\nROUGHNESS lu\nNUM_IDS 0\n"
                     "SEDIMENTS\nNUM_SED 3\nDESCRIPTION   DIAM  SG  FALL  FILE\n" +
                         class_row("Sand", "0.25 2.65 0.03 sand.out") +
                         class_row("Silt, fine", "0.01\t2.65 0.0001 \"silt out.txt\"") +
                         class_row("Clay", "0.001"));
  std::vector<double> a, b, c;
  std::vector<std::string> names;
  // Starts at -1, a value no outcome here should leave, so that both 3 and 0 must have been
  // written by the reader.
  int m = -1;
  read_sediment_table(path, a, b, c, m, names);
  ASSERT_EQ(m, 3);
  // Classes count from 1 and slot 0 is a filler, so three classes give four entries. The Clay row
  // has only a diameter; its other numbers become 0 and its file name stays empty.
  EXPECT_EQ(a, (std::vector<double>{0, 0.25, 0.01, 0.001}));
  EXPECT_EQ(b, (std::vector<double>{0, 2.65, 2.65, 0}));
  EXPECT_EQ(c, (std::vector<double>{0, 0.03, 0.0001, 0}));
  // The quotes keep "silt out.txt" together as one name although it has a blank in it, and they
  // are not part of the result.
  EXPECT_EQ(names, (std::vector<std::string>{"", "sand.out", "silt out.txt", ""}));
  EXPECT_EQ(status.fatal, 0);

  // A class row that ends before column 41 has no values: refused.
  write("t.cmt", "TORVA_INDEX_MAP_TABLES\nSEDIMENTS\nNUM_SED 2\nhdr\n" +
                     class_row("Sand", "0.25 2.65 0.03 sand.out") + "Silt only a name\n");
  console_ = captured([&] { read_sediment_table(path, a, b, c, m, names); });
  // The count falls to 0 and not to 1, although the Sand row before the short one was good: a
  // refused table yields no classes at all.
  EXPECT_EQ(m, 0);
  EXPECT_TRUE(has_text(console_, "row 2 of the SEDIMENTS table")) << console_;
  EXPECT_EQ(status.fatal, 1);

  // No sediment table, or not a mapping-table file: no classes, no status.
  status = status_record{};
  // The first text lacks the SEDIMENTS section, the second lacks the TORVA_INDEX_MAP_TABLES line
  // at the top. Both mean "no classes" and must leave the freshly reset status without a fatal
  // flag.
  for (const char* text : {"TORVA_INDEX_MAP_TABLES\nROUGHNESS lu\n", "SEDIMENTS\nNUM_SED 2\n"}) {
    write("t.cmt", text);
    read_sediment_table(path, a, b, c, m, names);
    EXPECT_EQ(m, 0) << text;
  }
  EXPECT_EQ(status.fatal, 0);
}

TEST_F(SpecialTables, SoilErosionFillsPerCellAndPerClassValues) {
  write_grid("lu.idx", {{2, 1}, {0, 2}});
  // The mask holds cell numbers, and 0 marks a place outside the area. With the index map above,
  // cell 1 has index 2, cell 2 has index 1 and cell 3 has index 2; the index 0 falls on the place
  // outside.
  int_grid mask(2, 2, {{1, 2}, {0, 3}});
  const std::string path =
      write("t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx lu\nSOIL_EROSION_PROPS lu\n"
                     "NUM_IDS 2\nNUM_SED 2\nID DESC K A B C D S1 S2\n" +
                         row(1, "1 2 3 4 5 0.6 0.4") + row(2, "10 20 30 40 50 0.9 0.1"));
  // Five per-cell arrays, one for each of K, A, B, C and D. Their four entries are three cells
  // plus the unused slot 0; the class rows below are laid out the same way, with two classes plus
  // slot 0.
  std::vector<std::vector<double>> v(5, std::vector<double>(4, 0.0));
  std::vector<std::vector<double>> cls(4, std::vector<double>(3, 0.0));
  std::vector<double*> cls_rows = {cls[0].data(), cls[1].data(), cls[2].data(), cls[3].data()};
  // m is the class count the caller already knows from the sediment table; the file written above
  // says NUM_SED 2, so only m = 2 agrees with it.
  auto read = [&](int m) {
    int r = 0;
    console_ = captured([&] {
      r = read_soil_erosion_table({v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data()},
                                  0, 0, path, h_.north, h_.south, h_.east, h_.west, h_.rows,
                                  h_.cols, mask.get(), 2, 2, m, cls_rows.data(), nullptr);
    });
    return r;
  };
  // Three classes in the sediment table but two here: 91 is left for the driver.
  EXPECT_EQ(read(3), 0);
  // A mismatch is recorded with both counts, the caller's first, but without the fatal flag and
  // before any cell is filled, so the arrays are still all 0.
  EXPECT_EQ(status.code, 91);
  EXPECT_EQ(status.value1, 3);
  EXPECT_EQ(status.value2, 2);
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(v[0], (std::vector<double>(4, 0.0)));
  status = status_record{};

  ASSERT_EQ(read(2), 1) << console_;
  // Cells 1 and 3 take K from the row of index 2 and cell 2 from the row of index 1, which gives
  // 10, 1, 10.
  EXPECT_EQ(v[0], (std::vector<double>{0, 10, 1, 10}));
  EXPECT_EQ(v[4], (std::vector<double>{0, 50, 5, 50}));
  // The fractions are stored by cell first and by class second: cell 1 has index 2, hence 0.9 and
  // 0.1.
  EXPECT_EQ(cls[1], (std::vector<double>{0, 0.9, 0.1}));
  EXPECT_EQ(cls[2], (std::vector<double>{0, 0.6, 0.4}));
  EXPECT_EQ(cls[3], (std::vector<double>{0, 0.9, 0.1}));

  // Without the SOIL_EROSION_PROPS section the reader reports the same "NUM_IDS is 0" as for a
  // table with no rows, and returns 0.
  write("t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx lu\n");
  EXPECT_EQ(read(2), 0);
  EXPECT_TRUE(has_text(console_, "no entries found in table SOIL_EROSION_PROPS (NUM_IDS is 0)"));
}

TEST_F(SpecialTables, WellRowsBecomeActiveWellsAndTheLaterRowWins) {
  // Index 5 lies on cell 1 and index 6 on cell 4, so cells 2 and 3 must end without pumping.
  write_grid("wells.idx", {{5, 0}, {0, 6}});
  int_grid mask(2, 2, {{1, 2}, {3, 4}});
  const std::string path =
      write("t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP wells.idx wells\nWELL_TABLE wells\n"
                     "NUM_IDS 3\nID DESC KIND VALUE UNUSED\n" +
                         row(5, "0 2.5 1") + row(6, "0 12 0") + row(5, "0 4.0 1"));
  // The active wells are shared by the whole process; any left from earlier would be counted
  // below.
  free_active_wells();
  int r = 0;
  console_ = captured([&] {
    r = read_well_table(path, h_.north, h_.south, h_.east, h_.west, h_.rows, h_.cols, mask.get(),
                        2, 2, nullptr, 0);
  });
  ASSERT_EQ(r, 1) << console_;
  EXPECT_TRUE(well_table.empty());  // the rows became the active wells
  // Three rows make two wells, because the second row for index 5 replaces the first and is not
  // added to it.
  ASSERT_EQ(active_well_count(), 2);
  std::vector<double> pumping(5, 0.0);
  apply_active_wells(pumping.data(), 0.0, 2.0);
  // Cell 1 gets 4.0 / 4 = 1.0 from the later row; the earlier one would have given 0.625 and the
  // two together 1.625. Cell 4 gets 12 / 4 = 3.0.
  EXPECT_EQ(pumping, (std::vector<double>{0, 1.0, 0, 0, 3.0}));  // m3/s over 4 m2
  free_active_wells();

  // Here the section is present and its count is 0, which has to end in the same kind of message
  // as a section that is absent.
  write("t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP wells.idx wells\nWELL_TABLE wells\nNUM_IDS 0\n");
  console_ = captured([&] {
    r = read_well_table(path, h_.north, h_.south, h_.east, h_.west, h_.rows, h_.cols, mask.get(),
                        2, 2, nullptr, 0);
  });
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(has_text(console_, "no entries found in table WELL_TABLE (NUM_IDS is 0)"));
}

// Builds a wetland map and table from a few ids and reads them, so a test states only the map, the
// ids and, when it matters, the values. The map may have any size with rows of equal length, since
// the mask and the array of cell results are sized from it. The records of the last read stay in
// records_ until the test or TearDown releases them.
class WetlandTable : public SpecialTables {
 protected:
  // Each id's row holds `values` when given, else values made from the id.
  int read(const std::vector<std::vector<int>>& map, const std::vector<int>& ids,
           const std::string& values = "") {
    write_grid("wet.idx", map);
    std::string text = "TORVA_INDEX_MAP_TABLES\nINDEX_MAP wet.idx wet\nWETLAND_PROPERTIES wet\n"
                       "NUM_IDS " + std::to_string(ids.size()) + "\nID DESC A B C D E F G\n";
    for (int id : ids) {
      // The id is worked into three of the values so that each record can be told apart: id 3
      // gives "3000 2000 86400 3 172800 0.03 500". Given values are used for every id alike.
      const std::string s = std::to_string(id);
      text += row(id, values.empty() ? s + "000 2000 86400 " + s + " 172800 0.0" + s + " 500"
                                     : values);
    }
    const std::string path = write("t.cmt", text);
    mask_ = std::make_unique<int_grid>(static_cast<int>(map.size()),
                                       static_cast<int>(map[0].size()));
    // Cells are numbered row by row from 1 with none left out, so in a map of 2 rows and 3 columns
    // the second row starts at cell 4.
    int k = 0;
    for (std::size_t i = 0; i < map.size(); ++i)
      for (std::size_t j = 0; j < map[0].size(); ++j) mask_->cells[i + 1][j + 1] = ++k;
    // Filled with -1 so that an entry the reader did not write differs from 0, its value for a
    // cell without a wetland.
    cell_wetland_.assign(k + 1, -1);
    int r = 0;
    console_ = captured([&] {
      r = read_wetland_table(path, count_, records_, cell_wetland_.data(), h_.north, h_.south,
                             h_.east, h_.west, h_.rows, h_.cols, mask_->get(),
                             static_cast<int>(map.size()), static_cast<int>(map[0].size()),
                             nullptr, 0);
    });
    return r;
  }
  void TearDown() override {
    records_.release();
    SpecialTables::TearDown();
  }
  std::unique_ptr<int_grid> mask_;
  std::vector<int> cell_wetland_;
  owning_array<double> records_;
  int count_ = 0;
};

TEST_F(WetlandTable, IndicesAreNumberedInTheOrderTheMapMeetsThem) {
  ASSERT_EQ(read({{0, 7, 3}, {7, 12, 0}}, {3, 7, 12}), 1) << console_;
  EXPECT_EQ(count_, 3);
  // Read row by row, the map meets 7 first, then 3, then 12, so these become wetlands 1, 2 and 3
  // whatever the order of the table rows. Entry 0 is no cell and keeps its -1.
  EXPECT_EQ(cell_wetland_, (std::vector<int>{-1, 0, 1, 2, 1, 3, 0}));
  // Row of id 3 fills record 2, id 7 record 1, id 12 record 3; units to m and s.
  const double* w2 = records_ + 2 * 8;
  // Each record takes 8 numbers and record 0 is unused, so wetland 2 begins at 16. The first
  // value, 3000, comes out as 3.0 after division by 1000.
  EXPECT_DOUBLE_EQ(w2[0], 3.0);
  EXPECT_DOUBLE_EQ(w2[1], 2.0);
  // The conductivity is divided by 86400, the seconds of a day, so 86400 gives 1.0 and the 172800
  // two slots on gives 2.0.
  EXPECT_DOUBLE_EQ(w2[2], 1.0);
  EXPECT_DOUBLE_EQ(w2[3], 0.003);
  EXPECT_DOUBLE_EQ(w2[4], 2.0);
  // Slot 5 has no column in the table: the seven values of a row go to slots 0 to 4, 6 and 7, and
  // this one starts at 0.
  EXPECT_DOUBLE_EQ(w2[5], 0.0);
  EXPECT_DOUBLE_EQ(w2[6], 0.03);
  EXPECT_DOUBLE_EQ(w2[7], 0.5);
  EXPECT_DOUBLE_EQ(records_[1 * 8 + 0], 7.0);
  EXPECT_DOUBLE_EQ(records_[3 * 8 + 0], 12.0);
  EXPECT_EQ(status.fatal, 0);
}

TEST_F(WetlandTable, RefusesCountMismatchTooManyIndicesAndUnmappedIds) {
  // The limit is on the index itself and includes 300; it is not about how many there are, as this
  // map has only two.
  ASSERT_EQ(read({{1, 300}}, {1, 300}), 1) << console_;
  records_.release();

  EXPECT_EQ(read({{1, 301}}, {1, 301}), 0);
  EXPECT_TRUE(has_text(console_, "is over 300!")) << console_;
  EXPECT_EQ(status.fatal, 1);

  status = status_record{};
  // The map holds two different ids, 1 and 2, with the repeated 2 counted once, against three rows
  // in the table.
  EXPECT_EQ(read({{1, 2}, {2, 0}}, {1, 2, 3}), 0);
  EXPECT_TRUE(has_text(console_, "It contains\n2 ID's, while the mapping table file contains 3 "
                                 "ID's.\n"))
      << console_;

  status = status_record{};
  records_.release();
  // Two ids on the map and two in the table, so the count test cannot catch this one; only looking
  // up each row's id shows that 5 has no cell.
  EXPECT_EQ(read({{1, 2}}, {1, 5}), 0);
  EXPECT_TRUE(has_text(console_, "wetland id 5 of the WETLAND_PROPERTIES table has no cells"));
  EXPECT_EQ(status.fatal, 1);
}

// Depths and conductivities below 0 and a Manning n of 0 or less are refused
// at reading, naming the wetland id and the value: with them the layer flow
// runs uphill and drains cells below empty, or the flow above the layer has
// no bound. Zero depths and conductivities and a negative bottom drop read.
TEST_F(WetlandTable, RefusesNegativeDepthsConductivitiesAndManningN) {
  // Every case changes one value of the same valid row, "20 50 8640 20 17280 0.05 0.3", so the
  // refusal can come only from that value. The message shows the number as it was written in the
  // table, before any change of units.
  struct refusal {
    const char* values;
    const char* message;
  } const cases[] = {
      {"-20 50 8640 20 17280 0.05 0.3", "has an initial depth of -20; it must be 0 or more."},
      {"20 -50 8640 20 17280 0.05 0.3", "has a layer depth of -50; it must be 0 or more."},
      {"20 50 -8640 20 17280 0.05 0.3", "has a layer conductivity of -8640; it must be 0"},
      {"20 50 8640 -20 17280 0.05 0.3", "has a transition depth of -20; it must be 0"},
      {"20 50 8640 20 -17280 0.05 0.3", "has a surface conductivity of -17280; it must be 0"},
      {"20 50 8640 20 17280 0 0.3", "has a Manning n of 0; it must be above 0."},
      {"20 50 8640 20 17280 -0.05 0.3", "has a Manning n of -0.05; it must be above 0."},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.values);
    status = status_record{};
    records_.release();
    // The map and the table both hold just id 4, which keeps the count and lookup refusals out of
    // the way.
    EXPECT_EQ(read({{4, 0}}, {4}, c.values), 0);
    EXPECT_TRUE(has_text(console_, "wetland id 4 of the WETLAND_PROPERTIES table in")) << console_;
    EXPECT_TRUE(has_text(console_, c.message)) << console_;
    EXPECT_EQ(status.fatal, 1);
  }
  status = status_record{};
  records_.release();
  // The limits themselves: 0 passes for the depths and conductivities, and the bottom drop may be
  // negative. It is divided by 1000 like the depths, so -0.3 is stored as -0.0003.
  ASSERT_EQ(read({{4, 0}}, {4}, "0 0 0 0 0 0.05 -0.3"), 1) << console_;
  EXPECT_DOUBLE_EQ(records_[1 * 8 + 7], -0.0003);
  EXPECT_EQ(status.fatal, 0);
}

// Reads contaminant tables for one row of three cells with the indices 2, 1, 2. The small text
// builders make up the file so that each constituent and each index has its own numbers, and a
// value stored in the wrong place shows. The results are members and live through several reads
// within a test, so a test clears those it will look at again.
class ContaminantTable : public SpecialTables {
 protected:
  int read(const std::string& text) {
    const std::string path = write("t.cmt", text);
    int r = 0;
    console_ = captured([&] {
      // One destination for each of the eight value columns of a row. Only the first and the last
      // are kept, in decay_ and load_; null is given for the six between them.
      r = read_contaminant_table(path, {&decay_, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, &load_},
                                 conc_, partition_, h_.north, h_.south, h_.east, h_.west, h_.rows,
                                 h_.cols, mask_.get(), 1, 3, 3, count_, desc_, out_, nullptr, 1);
    });
    return r;
  }
  static std::string constituent(const std::string& desc, const std::string& map, bool conc,
                                 bool part, const std::string& rows) {
    // The length of the description supplies the numbers: "Nitrate" has 7 letters, hence
    // PRECIP_CONC 0.7 and PARTITION 7. With a false flag the line is left out entirely, not
    // written with a zero.
    return "\"" + desc + "\" " + map + " \"" + desc + ".out\"\n" +
           (conc ? "PRECIP_CONC 0." + std::to_string(desc.size()) + "\n" : "") +
           (part ? "PARTITION " + std::to_string(desc.size()) + "\n" : "") + rows;
  }
  static std::string rows_of(int id_a, int id_b) {
    // The first id gets 1 to 8 and the second gets ten times as much. Swapping the arguments swaps
    // the values of the two indices, which tells constituents on the same map apart.
    return "NUM_IDS 2\nID DESC 1 2 3 4 5 6 7 8\n" + row(id_a, "1 2 3 4 5 6 7 8") +
           row(id_b, "10 20 30 40 50 60 70 80");
  }
  void SetUp() override {
    SpecialTables::SetUp();
    write_grid("lu.idx", {{2, 1, 2}});
  }
  // Always announces two constituents. The map name has a blank in it, so it is quoted both here
  // and where a constituent refers to it.
  const std::string head_ =
      "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\nROUGHNESS \"land use\"\n"
      "CONTAMINANT_TRANSPORT\nNUM_CONTAM 2\n";
  int_grid mask_{1, 3, {{1, 2, 3}}};
  contaminant_table decay_, load_;
  std::vector<double> conc_, partition_;
  std::vector<std::string> desc_, out_;
  int count_ = -1;
};

TEST_F(ContaminantTable, ReadsEachConstituentIntoItsOwnRow) {
  ASSERT_EQ(read(head_ + constituent("Nitrate", "\"land use\"", true, true, rows_of(1, 2)) +
                 constituent("Atrazine_x", "\"land use\"", true, true, rows_of(2, 1))),
            1)
      << console_;
  EXPECT_EQ(count_, 2);
  EXPECT_TRUE(has_text(console_, "\nReading contaminant table...  2 contaminants found\n"
                                 "  Checking Nitrate............................found and read "
                                 "index map\n"))
      << console_;
  ASSERT_EQ(decay_.size(), 3u);
  // The cells have indices 2, 1, 2. For the first constituent index 2 has the tens, giving 10, 1,
  // 10; the second has its rows swapped and gives 1, 10, 1.
  EXPECT_EQ(decay_[1], (std::vector<double>{0, 10, 1, 10}));
  EXPECT_EQ(decay_[2], (std::vector<double>{0, 1, 10, 1}));
  EXPECT_EQ(load_[1], (std::vector<double>{0, 80, 8, 80}));
  // The concentrations and partition coefficients count constituents from 0, while the per-cell
  // tables, descriptions and file names count from 1. Code that uses both must shift the number by
  // one.
  EXPECT_EQ(conc_, (std::vector<double>{0.7, 0.10}));
  EXPECT_EQ(partition_, (std::vector<double>{7, 10}));
  EXPECT_EQ(desc_[2], "Atrazine_x");
  EXPECT_EQ(out_[1], "Nitrate.out");
}

TEST_F(ContaminantTable, UnmatchedMapOrMissingLinesEndInCode69WithoutShiftingOthers) {
  // The second constituent names a map that no index-map line carries.
  EXPECT_EQ(read(head_ + constituent("Nitrate", "\"land use\"", true, true, rows_of(1, 2)) +
                 constituent("Atrazine", "\"soils\"", true, true, rows_of(1, 2))),
            0);
  EXPECT_TRUE(has_text(console_, "  Checking Atrazine...........................unable to "
                                 "match index map\n"))
      << console_;
  EXPECT_TRUE(has_text(console_, "Error reading the contaminant transport tables"));
  // The first constituent was read before the second failed and its values remain, so a return of
  // 0 does not mean that the tables are empty.
  EXPECT_EQ(decay_[1], (std::vector<double>{0, 10, 1, 10}));
  EXPECT_EQ(status.fatal, 1);

  // Unquoted map names never match: the index-map line's name keeps its quotes.
  status = status_record{};
  // Clears the rows of the read before, so that they cannot be taken for results of the next one.
  decay_.clear();
  EXPECT_EQ(read(head_ + constituent("Nitrate", "land use", true, true, rows_of(1, 2))), 0);
  EXPECT_TRUE(has_text(console_, "unable to match index map"));

  // A missing PRECIP_CONC line: its message, code 69, later values in their places.
  status = status_record{};
  decay_.clear();
  conc_.clear();
  partition_.clear();
  EXPECT_EQ(read(head_ + constituent("Nitrate", "\"land use\"", false, true, rows_of(1, 2)) +
                 constituent("Atrazine", "\"land use\"", true, true, rows_of(2, 1))),
            0);
  EXPECT_TRUE(has_text(console_, "Error in reading the precip concentration of constituent #1\n"));
  // The first constituent keeps its place with 0.0, and the 0.8 of "Atrazine" (8 letters) stays
  // second. If the reader closed the gap, the second constituent's concentration would be used for
  // the first.
  EXPECT_EQ(conc_, (std::vector<double>{0.0, 0.8}));
  EXPECT_EQ(partition_, (std::vector<double>{7, 8}));
  EXPECT_EQ(decay_[2], (std::vector<double>{0, 1, 10, 1}));
  EXPECT_EQ(status.fatal, 1);

  status = status_record{};
  // A file without the CONTAMINANT_TRANSPORT section is an error here, whereas the sediment reader
  // takes a missing section as no classes.
  EXPECT_EQ(read("TORVA_INDEX_MAP_TABLES\nROUGHNESS x\n"), 0);
  EXPECT_TRUE(has_text(console_, "Error reading the contaminant transport tables"));
}

// Counts that would size the class and constituent tables beyond what the
// file holds are refused at their line before anything is sized.
TEST_F(ContaminantTable, CountsBeyondTheFileAreRefusedAtTheirLine) {
  // The count fits into a 32-bit int, whose largest value is 2,147,483,647, so it reads as a valid
  // number. The refusal has to come from comparing it with the one row that follows.
  const std::string sed =
      write("sed.cmt", "TORVA_INDEX_MAP_TABLES\nSEDIMENTS\nNUM_SED 2000000000\nhdr\n" +
                           class_row("Sand", "0.25 2.65 0.03 sand.out"));
  std::vector<double> a, b, c;
  std::vector<std::string> names;
  int m = -1;
  console_ = captured([&] { read_sediment_table(sed, a, b, c, m, names); });
  EXPECT_EQ(m, 0);
  // Still empty, without even the filler slot 0: the refusal came before the arrays were sized.
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(has_text(console_, "Error: NUM_SED 2000000000 on line 3 of mapping table file " +
                                     sed + " gives more sediment classes than the rest"))
      << console_;
  EXPECT_EQ(status.fatal, 1);

  status = status_record{};
  EXPECT_EQ(read("TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\n"
                 "CONTAMINANT_TRANSPORT\nNUM_CONTAM 2000000000\n" +
                 constituent("Nitrate", "\"land use\"", true, true, rows_of(1, 2))),
            0);
  EXPECT_TRUE(has_text(console_, "Error: NUM_CONTAM 2000000000 on line 4 of mapping table file "))
      << console_;
  EXPECT_TRUE(decay_.empty());
  EXPECT_EQ(status.fatal, 1);
}

// Negative detachment coefficients, parent-soil fractions, rainfall
// concentrations, partition coefficients and per-cell constituent values are refused at reading, naming the table, value and index;
// zero coefficients (the erosion defaults) and a zero concentration pass.
TEST_F(ContaminantTable, NegativePhysicalAmountsAreRefusedNamingValueAndIndex) {
  // Ends with a valid row for index 1, so each erosion case only adds the row for index 2 and the
  // message has to name that index.
  const std::string erosion_head =
      "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx lu\nSOIL_EROSION_PROPS lu\n"
      "NUM_IDS 2\nNUM_SED 2\nID DESC K A B C D S1 S2\n" + row(1, "1 2 3 4 5 0.6 0.4");
  struct refusal_case {
    bool erosion;
    std::string text;
    std::string message;  // empty: accepted
  };
  // The values' places decide the names in the messages: for erosion the first is K, the second A,
  // and the sixth and seventh are the fractions of classes 1 and 2. The fractions 1.5 and -0.5 add
  // up to 1, so checking the sum alone would let them through. For a constituent the second value
  // is the decay rate and the sixth the starting concentration.
  const std::vector<refusal_case> cases = {
      {true, erosion_head + row(2, "0 0 0 0 0 1 0"), ""},
      {true, erosion_head + row(2, "-1 2 3 4 5 0.9 0.1"),
       "has a negative rain-splash detachment coefficient K (-1) for index 2\n"},
      {true, erosion_head + row(2, "1 -0.002 3 4 5 0.9 0.1"),
       "has a negative flow detachment coefficient A (-0.002) for index 2\n"},
      {true, erosion_head + row(2, "1 2 3 4 5 1.5 -0.5"),
       "has a negative parent-soil fraction of class 2 (-0.5) for index 2\n"},
      {false,
       head_ + constituent("Nitrate", "\"land use\"", true, true, rows_of(1, 2)) +
           "\"Atrazine\" \"land use\" \"a.out\"\nPRECIP_CONC 0\nPARTITION 1\n" + rows_of(1, 2),
       ""},
      {false,
       head_ + constituent("Nitrate", "\"land use\"", true, true, rows_of(1, 2)) +
           "\"Atrazine\" \"land use\" \"a.out\"\nPRECIP_CONC -2.5\nPARTITION 1\n" +
           rows_of(1, 2),
       "t.cmt has a negative PRECIP_CONC (-2.5) for constituent #2\n"},
      // A negative partition coefficient: with sorbed lead on eroded silt a
      // 30-minute run made 2.3e11 kg.
      {false,
       head_ + constituent("Nitrate", "\"land use\"", true, true, rows_of(1, 2)) +
           "\"Atrazine\" \"land use\" \"a.out\"\nPRECIP_CONC 0\nPARTITION -10\n" +
           rows_of(1, 2),
       "t.cmt has a negative PARTITION (-10) for constituent #2\n"},
      // Per-cell values: a negative decay rate made mass as it decayed (900 g
      // of a still pond grew to 2,446 g in a day at -1/day), a negative
      // starting concentration started the cells with negative mass.
      {false,
       head_ + constituent("Nitrate", "\"land use\"", true, true, rows_of(1, 2)) +
           "\"Atrazine\" \"land use\" \"a.out\"\nPRECIP_CONC 0\nPARTITION 1\n" +
           "NUM_IDS 2\nID DESC 1 2 3 4 5 6 7 8\n" + row(1, "0 0 0 0 0 0 0 0") +
           row(2, "0 -1 0 0 0 0 0 1000"),
       "t.cmt has a negative decay rate (-1) for index 2 of constituent #2\n"},
      {false,
       head_ + "\"Nitrate\" \"land use\" \"n.out\"\nPRECIP_CONC 0\nPARTITION 1\n" +
           "NUM_IDS 2\nID DESC 1 2 3 4 5 6 7 8\n" + row(1, "0 0.5 0 0 0 -10 0 1000") +
           row(2, "0 0 0 0 0 0 0 0") +
           constituent("Atrazine", "\"land use\"", true, true, rows_of(1, 2)),
       "t.cmt has a negative starting concentration (-10) for index 1 of constituent #1\n"},
  };
  for (const refusal_case& c : cases) {
    status = status_record{};
    int r = 0;
    if (c.erosion) {
      const std::string path = write("t.cmt", c.text);
      // Fresh arrays for each case, sized for the three cells of this fixture's map plus slot 0,
      // with two classes plus slot 0 in each class row.
      std::vector<std::vector<double>> v(5, std::vector<double>(4, 0.0));
      std::vector<std::vector<double>> cls(4, std::vector<double>(3, 0.0));
      std::vector<double*> cls_rows = {cls[0].data(), cls[1].data(), cls[2].data(), cls[3].data()};
      console_ = captured([&] {
        r = read_soil_erosion_table(
            {v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data()}, 0, 0, path,
            h_.north, h_.south, h_.east, h_.west, h_.rows, h_.cols, mask_.get(), 1, 3, 2,
            cls_rows.data(), nullptr);
      });
    } else {
      // The fixture's members outlive a case, so each one starts from empty results.
      decay_.clear();
      load_.clear();
      conc_.clear();
      partition_.clear();
      r = read(c.text);
    }
    if (c.message.empty()) {
      EXPECT_EQ(r, 1) << c.text << console_;
      EXPECT_EQ(status.fatal, 0) << c.text;
    } else {
      EXPECT_EQ(r, 0) << c.text;
      EXPECT_EQ(status.fatal, 1) << c.text;
      EXPECT_TRUE(has_text(console_, c.message)) << console_;
      // Whichever value is refused, the message opens with the name of the table, so one check
      // covers both readers.
      const std::string table = c.erosion ? "SOIL_EROSION_PROPS" : "CONTAMINANT_TRANSPORT";
      EXPECT_TRUE(has_text(console_, "Error: table " + table + " of mapping table file "))
          << console_;
    }
  }
}

// Reads soil tables for two cells, the first with soil id 4 and the second with id 0. The soil
// values go into soils_, addressed by soil id, and each cell's id into soiltype_. That array
// starts at -1, so an entry left alone differs from the valid soil id 0.
class SoilTables : public SpecialTables {
 protected:
  void SetUp() override {
    SpecialTables::SetUp();
    soils_ = std::make_unique<soil_type_table>();
    write_grid("soils.idx", {{4, 0}});
  }
  int read_multi(const std::string& text) {
    const std::string path = write("t.cmt", text);
    int r = 0;
    console_ = captured([&] {
      r = read_multi_layer_soil_table(path, soiltype_.data(), *soils_, h_.north, h_.south,
                                      h_.east, h_.west, h_.rows, h_.cols, mask_.get(), 1, 2, 1);
    });
    return r;
  }
  std::unique_ptr<soil_type_table> soils_;
  std::vector<int> soiltype_ = std::vector<int>(3, -1);
  int_grid mask_{1, 2, {{1, 2}}};
  const std::string head_ =
      "TORVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx soils\nMULTI_LAYER_SOIL soils\n";
};

TEST_F(SoilTables, MultiLayerSoilLinesPassOverDescriptionWords) {
  // Each soil takes three lines, one for each layer, and only the first begins with an id and a
  // description. The reader must find the first number after the words, 0.35, however many words
  // there are. The result 2 equals the number of soils in the table.
  ASSERT_EQ(read_multi(head_ + "NUM_IDS 2\nNUM_LAYERS 3\nID DESCRIPTION V1 ... V9\n"
                               "4 Silty loam 0.35 2 3 4 5 6 7 8 9\n11 12 13 14 15 16 17 18 19\n"
                               "21 22 23 24 25 26 27 28\n"
                               "0 id zero 1.5\n\n\n"),
            2)
      << console_;
  // Cell 2 gets 0 because 0 is the id on its map place and has a row in this table; slot 0 keeps
  // its -1.
  EXPECT_EQ(soiltype_, (std::vector<int>{-1, 4, 0}));
  const double* v = (*soils_)[4].value;
  const std::vector<double> fields(v, v + 28);
  // The values are regrouped from lines by layer to triples by property: the third numbers of the
  // lines, 3, 13 and 23, go to slots 0 to 2 and the first numbers, 0.35, 11 and 21, to slots 4 to
  // 6. The third line has only eight numbers, so slot 24, after 9 and 19, is 0. Slot 3 takes
  // nothing from the lines.
  EXPECT_EQ(fields, (std::vector<double>{3,  13, 23, 0,  0.35, 11, 21, 4,  14, 24,
                                         8,  18, 28, 6,  16,   26, 5,  15, 25, 7,
                                         17, 27, 9,  19, 0,    2,  12, 22}));
  // The single number in the row of soil 0 is its first value and so lands in slot 4, as 0.35 did
  // for soil 4. The two blank lines still count as its second and third layer.
  EXPECT_EQ((*soils_)[0].value[4], 1.5);
  EXPECT_EQ((*soils_)[0].value[25], 0.0);  // missing values read as 0
}

TEST_F(SoilTables, RefusesSoilIdsBeyondTheTableAndMissingMaps) {
  // 10000 is the first id past the end. Storing it would write outside the table, so it is refused
  // with the fatal flag at once.
  EXPECT_EQ(read_multi(head_ + "NUM_IDS 1\nX 0\nhdr\n10000 big 1\n1\n1\n"), -1);
  EXPECT_TRUE(has_text(console_, "soil id 10000 of the MULTI_LAYER_SOIL table is outside 0 to 9999"))
      << console_;
  EXPECT_EQ(status.fatal, 1);

  status = status_record{};
  // This reader returns -1 for a missing index map as well, so only the status tells it from a bad
  // soil id: here a code and the map's name, with the fatal flag still 0.
  EXPECT_EQ(read_multi("TORVA_INDEX_MAP_TABLES\nINDEX_MAP gone.idx soils\nMULTI_LAYER_SOIL soils\n"),
            -1);
  EXPECT_EQ(status.code, 136);  // pending: the driver reports it after the set-up
  EXPECT_EQ(std::string(status.file), "gone.idx");
  EXPECT_EQ(status.fatal, 0);

  status = status_record{};
  const std::string path = write("r.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP gone.idx s\n"
                                          "RICHARDS_EQN_INFILTRATION_BROOKS s\n");
  EXPECT_EQ(read_richards_soil_table(path, 1, h_.north, h_.south, h_.east, h_.west, h_.rows,
                                     h_.cols, mask_.get(), 1, 2, 1, soiltype_.data(), nullptr),
            -1);
  // The Richards reader meets the same missing map but records its own code, 132 where the
  // multi-layer reader gives 136.
  EXPECT_EQ(status.code, 132);
  EXPECT_EQ(status.fatal, 0);
}

TEST_F(SpecialTables, RatingCurvesLinkBoundaryCellsToTheirSeries) {
  int series = 0;
  captured([&] {
    // The series must be loaded before the table is read, because the rows name series and each
    // name is looked up among those already known.
    series = read_elev_series_file(write("rc.es", "TORVA_ES\n\"rc one\"\n0 0\n1 5\nEND_ES\n"));
  });
  ASSERT_EQ(series, 1);
  const std::string path =
      write("t.cmt", "TORVA_INDEX_MAP_TABLES\nRATINGCURVES\nNUM_IDS 3\nID NAME\n"
                     "2     \"rc one\"\n3     missing\n2     \"rc one\"\n");
  // Types 6 and 7 are the rating-curve cells. Entry 0 of both arrays is unused, so the four cells
  // are entries 1 to 4.
  const int types[] = {0, 6, 7, 1, 6};
  // 2.7 has to find the row of id 2, so the fraction is dropped; rounding would lead to id 3 and
  // its unknown series. The -0.5 of cell 4 finds no row at all.
  const double ids[] = {0, 2.7, 5, 2, -0.5};
  std::vector<rating_curve_record> curves;
  ASSERT_EQ(read_rating_curve_table(curves, path, types, ids, 4), 1);
  ASSERT_EQ(curves.size(), 5u);
  EXPECT_EQ(curves[1].series, find_elev_series("rc one"));
  EXPECT_EQ(curves[2].series, nullptr);  // no row with id 5: no status
  EXPECT_EQ(curves[3].series, nullptr);  // not a rating-curve cell
  EXPECT_EQ(curves[4].series, nullptr);
  // The row of id 3 names an unknown series, yet no rating-curve cell uses it here, so it raises
  // no status. A repeated row for id 2 does no harm either.
  EXPECT_EQ(status.code, 0);

  // A row that names no known series: 86 with the fatal flag, left for the driver.
  const double missing[] = {0, 3, 5, 2, 0};
  // Cell 1 now asks for id 3, which turns the same unused row into an error.
  console_ = captured([&] { read_rating_curve_table(curves, path, types, missing, 4); });
  EXPECT_EQ(status.code, 86);
  EXPECT_EQ(status.fatal, 1);
  // Nothing is printed by the reader itself. Unlike codes 91 and 136 this pending status already
  // has its fatal flag set.
  EXPECT_EQ(console_, "");
}

}  // namespace
