// Mapping-table file: keyword recognition, table search, the generic reader
// with its index map, the time-series index, precipitation concentrations
// and the availability check.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "input/mapping_table_fixture.h"

namespace {

// Wraps the generic table reader: the fixture's header fields receive the map header, and the text
// printed by the latest read stays in console_ for the test to search.
class MappingTables : public MappingTableTest {
 protected:
  // Reads a table into dest with a mask of rows x cols.
  int read(const std::string& path, int kind, const table_destinations& dest, int** mask,
           int rows, int cols, int quiet = 0, file_handle* summary = nullptr, int precip = 0,
           double* precip_dest = nullptr) {
    // The result is passed out through a captured variable, because captured() returns the printed
    // text and not the value of the call.
    int result = 0;
    console_ = captured([&] {
      result = read_mapping_table(quiet, path, kind, dest, h_.north, h_.south, h_.east, h_.west,
                                  h_.rows, h_.cols, mask, rows, cols, summary, precip, precip_dest);
    });
    return result;
  }
  std::string console_;
};

// A line matches when it starts with a keyword, so ROUGHNESS_OLD still counts as roughness.
// GROUNDWATER is itself a prefix of GROUNDWATER_BOUNDARY, so the longer word has to be tried first
// or boundary tables would be taken for groundwater tables. Matching respects case.
TEST_F(MappingTables, KeywordsArePrefixesTriedInOrder) {
  struct keyword_case {
    const char* line;
    int kind;
  } cases[] = {
      {"ROUGHNESS_OLD \"land use\"", kind_roughness},
      {"GROUNDWATER_BOUNDARY \"gw\"", kind_gw_boundary},
      {"GROUNDWATER \"gw\"", kind_groundwater},
      {"NUM_IDS 4", kind_num_ids},
      {"NUM_SED 2", kind_num_sed},
      {"NUM_CONTAM 2", kind_num_contam},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP \"soils\"", kind_richards_havercamp},
      {"RICHARDS_EQN_INFILTRATION_HAVERCAMP \"soils\"", kind_none},  // stored files misspell it
      {"RICHARDS_EQN_INFILTRATION_BROOKS \"soils\"", kind_richards_brooks},
      {"NSM_SOIL_KOC \"x\"", kind_nsm_soil_koc},
      {"INDEX_MAP lu.idx \"land use\"", kind_index_map},
      {"PRECIP_CONC 1 2", kind_precip_conc},
      {"ID   DESCRIPTION1   DESCRIPTION2", kind_none},
      {"roughness \"land use\"", kind_none},
      {"", kind_none},
  };
  for (const keyword_case& c : cases) EXPECT_EQ(table_kind(c.line), c.kind) << c.line;
  EXPECT_EQ(table_keyword(kind_well_table), "WELL_TABLE");
  // Seven matches the columns KS, HC, PHI, LAM, THR, FC and WP of the Green-Ampt table in the next
  // test, which passes one destination for each.
  EXPECT_EQ(table_values_per_row(kind_ga_infiltration), 7);
}

// Every cell gets the value of the last table row of its index, 0 for an
// index without a row; checked against an independent walk of mask and map.
TEST_F(MappingTables, CellValuesEqualTheTableRowOfTheirIndex) {
  // The fixed seed repeats the same sequence of raw numbers on each run, so a failing trial can be
  // reproduced.
  std::mt19937 rng(7321);
  for (int trial = 0; trial < 12; ++trial) {
    const int rows = 3 + static_cast<int>(rng() % 5);
    const int cols = 2 + static_cast<int>(rng() % 6);
    // At least 2 ids are needed, so that a cell drawing the missing id has another one to move to.
    const int largest = 2 + static_cast<int>(rng() % 7);
    // Rows for every id but one missing, which no cell inside uses; one id
    // given twice (the later wins).
    const int missing = 1 + static_cast<int>(rng() % largest);
    // This may equal missing; in that case no repeated row is added below.
    const int twice = 1 + static_cast<int>(rng() % largest);
    int_grid mask(rows, cols);
    std::vector<std::vector<int>> index(rows, std::vector<int>(cols, 0));
    int n = 0;
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        if (rng() % 4 != 0) {
          // Inside cells are numbered from 1, row by row. The mask value is the cell's position in
          // the destination arrays.
          mask.cells[i + 1][j + 1] = ++n;
          index[i][j] = 1 + static_cast<int>(rng() % largest);
          // Moves to the next id and wraps at the end: with 5 ids, a missing 3 becomes 4 and a
          // missing 5 becomes 1.
          if (index[i][j] == missing) index[i][j] = missing % largest + 1;
        } else {
          index[i][j] = static_cast<int>(rng() % 50);  // outside: never checked
        }
      }
    std::vector<std::pair<int, std::vector<double>>> table;
    std::uniform_real_distribution<double> value(-5.0, 50.0);
    auto add_row = [&](int id) {
      std::vector<double> v(7);
      // Cuts the value to three decimals, so that the %.3f text written to the file reads back as
      // the same number: 12.3456 becomes 12345 and then 12.345.
      for (double& x : v) x = static_cast<double>(static_cast<int>(value(rng) * 1000)) / 1000.0;
      table.push_back({id, v});
    };
    for (int id = 1; id <= largest; ++id)
      if (id != missing) add_row(id);
    if (twice != missing) add_row(twice);
    if (missing == largest) add_row(largest);  // keep the largest id in the table
    // The last entry keeps its place and the rest are mixed. Rows therefore do not stand in id
    // order, and the reader has to go by the id in the row rather than by its position.
    std::shuffle(table.begin(), table.end() - 1, rng);

    std::string text = "TORVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx \"soil type\"\n"
                       "INDEX_MAP other.idx other\nGREEN_AMPT_INFILTRATION \"soil type\"\n"
                       "NUM_IDS " + std::to_string(table.size()) +
                       "\nID   DESCRIPTION   KS  HC  PHI  LAM  THR  FC  WP\n";
    for (const auto& r : table) {
      char v[256];
      // Mixes a tab with single and double spaces, so the values must be split at white space and
      // not at fixed columns.
      std::snprintf(v, sizeof v, "%.3f\t%.3f  %.3f %.3f %.3f %.3f %.3f", r.second[0], r.second[1],
                    r.second[2], r.second[3], r.second[4], r.second[5], r.second[6]);
      text += row(r.first, v, "soil " + std::to_string(r.first));
    }
    const std::string path = write("tables.cmt", text);
    write_grid("soils.idx", index);
    {
      // The table names soils.idx without a folder, so the working directory has to be the
      // temporary one while the table is read.
      test_support::scoped_cwd in(dir_.path());
      // One extra element because cells start at 1. The filler of -99 lies outside the range of
      // table values, so an entry that was not written stands out.
      std::vector<std::vector<double>> out(7, std::vector<double>(n + 1, -99.0));
      table_destinations dest = {out[0].data(), out[1].data(), nullptr, out[3].data(),
                                 out[4].data(), out[5].data(), out[6].data()};
      ASSERT_EQ(read(path, kind_ga_infiltration, dest, mask.get(), rows, cols), 1) << console_;
      int k = 0;
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
          if (mask.cells[i + 1][j + 1] == 0) continue;
          // Counts inside cells in the same row by row order that numbered the mask, so k is the
          // cell's number.
          ++k;
          std::vector<double> expected(7, 0.0);
          // Goes through the whole table without stopping at a match, so the later of two rows
          // with the same id decides, as it must in the reader.
          for (const auto& r : table)
            if (r.first == index[i][j]) expected = r.second;
          for (int c = 0; c < 7; ++c) {
            if (c == 2) continue;
            EXPECT_DOUBLE_EQ(out[c][k], expected[c]) << "trial " << trial << " cell " << k;
          }
        }
      EXPECT_EQ(k, n);
      EXPECT_EQ(out[2][1], -99.0);  // a null destination skips its column
      EXPECT_EQ(status.fatal, 0);
    }
  }
}

TEST_F(MappingTables, IndexAboveTheLargestIdStopsWithItsCell) {
  // NUM_IDS counts rows and is not the largest id: three rows carry the ids 1, 2 and 5, which
  // leaves a gap at 3 and 4.
  const std::string path =
      write("t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + dir_.file("lu.idx") +
                         " lu\nROUGHNESS lu\nNUM_IDS 3\nhdr\n" + row(1, "0.1") + row(2, "0.2") +
                         row(5, "0.5"));
  int_grid mask(2, 3, {{1, 2, 3}, {4, 5, 6}});
  std::vector<double> n(7, 0.0);
  // Ids 3 and 4 lie below the largest id but have no row: the first cell that
  // uses one is named, and no cell takes a zero roughness.
  write_grid("lu.idx", {{1, 2, 4}, {5, 2, 3}});
  EXPECT_EQ(read(path, kind_roughness, {n.data()}, mask.get(), 2, 3), 0);
  EXPECT_TRUE(has_text(console_, "Error: index map " + dir_.file("lu.idx") +
                                     " has id 4 at row 1, column 3, which no row of table "
                                     "ROUGHNESS gives\n"))
      << console_;
  EXPECT_EQ(status.fatal, 1);
  // Clears the expected failure, so that the next read is judged on its own.
  status = status_record{};

  write_grid("lu.idx", {{1, 2, 1}, {5, 2, 5}});
  ASSERT_EQ(read(path, kind_roughness, {n.data()}, mask.get(), 2, 3), 1) << console_;
  // Element 0 stays unused; cells 1 to 6 take the values of ids 1, 2, 1, 5, 2 and 5. Each of those
  // ids appears twice in the map, which is what the category lines report.
  EXPECT_EQ(n, (std::vector<double>{0, 0.1, 0.2, 0.1, 0.5, 0.2, 0.5}));
  EXPECT_TRUE(has_text(console_, "In map " + dir_.file("lu.idx") + " category 5 has 2 values\n"));
  EXPECT_TRUE(has_text(console_, "category 1 has 2 values\n"));

  // This map uses ids 3 and 4, which have no row, before it reaches 6 in row 2. The message still
  // names the 6, so the check against the largest id comes ahead of the search for ids without a
  // row.
  write_grid("lu.idx", {{1, 2, 3}, {4, 6, 1}});
  EXPECT_EQ(read(path, kind_roughness, {n.data()}, mask.get(), 2, 3), 0);
  EXPECT_TRUE(has_text(console_, "Index ID exceeds table limit, file: " + dir_.file("lu.idx") +
                                     " [row 2:col 2]\n"))
      << console_;
  EXPECT_EQ(status.fatal, 1);
}

// Each case must return 0, print its message and set the fatal flag. The mask leaves row 2, column
// 1 outside, so in the case with index 0 the 5 at that place passes although the table ends at 2,
// and the 0 beside it is the value refused.
TEST_F(MappingTables, RefusedFilesAndMapsReportTheirStatus) {
  int_grid mask(2, 2, {{1, 2}, {0, 3}});
  const std::string lu = dir_.file("lu.idx");
  const std::string table = "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + lu +
                            " \"land use\"\nRETENTION \"land use\"\nNUM_IDS 2\nhdr\n" +
                            row(1, "1.5") + row(2, "2.5");
  struct refusal {
    // Names the case in failure output; the two texts after it decide which files exist, and
    // message is a part of the expected console text.
    const char* what;
    std::string table_text;  // empty: no table file
    std::string map_text;    // empty: no index map
    std::string message;
  } cases[] = {
      {"no table file", "", "", "Unable to open Mapping Table file: " + dir_.file("t.cmt") + "\n"},
      {"wrong first line", "INDEX_MAP_TABLES\n" + table.substr(table.find('\n') + 1), "",
       "no entries found in table RETENTION (NUM_IDS is 0)\n"},
      {"no such table", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\n", "",
       "no entries found in table RETENTION (NUM_IDS is 0)\n"},
      {"unquoted map name",
       "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\nRETENTION land use\nNUM_IDS 1\n",
       "", "no entries found in table RETENTION (NUM_IDS is 0)\n"},
      {"NUM_IDS 0",
       "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\nRETENTION \"land use\"\nNUM_IDS 0\n",
       "", "no entries found in table RETENTION (NUM_IDS is 0)\n"},
      {"no index map", table, "", "Unable to open index file " + lu + "\n"},
      {"short map", table, header(2, 2) + "1 2\n", "Unexpected end of file in file: " + lu + "\n"},
      {"rows and columns", table, header(3, 3) + "1 1 1\n1 1 1\n1 1 1\n",
       "Incorrect number of rows and columns in map: " + lu + "\n"},
      {"rows", table, header(3, 2) + "1 1\n1 1\n1 1\n", "Incorrect number of rows in map: " + lu + "\n"},
      {"columns", table, header(2, 3) + "1 1 1\n1 1 1\n",
       "Incorrect number of columns in map: " + lu + "\n"},
      {"cols beyond the int counter", table, header(2, 2147483647) + "1 1\n1 1\n",
       "Error: index map " + lu + " gives rows 2 and cols 2147483647 on header lines 5 and 6"},
      {"values beyond rows x cols", table, header(2, 2) + "1 1 1\n1 1\n",
       "Error: index map " + lu + " holds more values than the rows x cols of its header\n"},
      {"index 0 inside", table, header(2, 2) + "1 2\n5 0\n",
       "Error: index map " + lu + " has index 0 at row 2, column 2 inside the watershed"},
      {"word in map", table, header(2, 2) + "1 x\n1 1\n", "of index map " + lu},
      {"row ends before its values",
       "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\nRETENTION \"land use\"\nNUM_IDS "
       "2\nhdr\n" + row(1, "1.5") + "2     short row\n" + row(3, "3.5"),
       header(2, 2) + "1 1\n1 1\n", "ends before column 87, where its values begin"},
      {"letter among the values",
       "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\nRETENTION \"land use\"\nNUM_IDS "
       "2\nhdr\n" + row(1, "1.5") + row(2, "0.2e"),
       header(2, 2) + "1 1\n1 1\n", "Error: row 2 of table RETENTION in mapping table file"},
      {"value missing",
       "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\nRETENTION \"land use\"\nNUM_IDS "
       "2\nhdr\n" + row(1, "   ") + row(2, "2.5"),
       header(2, 2) + "1 1\n1 1\n", "does not give its 1 value as numbers from column 87 on"},
      {"row without its id",
       "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\nRETENTION \"land use\"\nNUM_IDS "
       "2\nhdr\n" + row(1, "1.5") + "      " + row(2, "2.5").substr(6),
       header(2, 2) + "1 1\n1 1\n", "has no id in columns 1-6"},
      {"fewer rows than NUM_IDS",
       "TORVA_INDEX_MAP_TABLES\nINDEX_MAP lu.idx \"land use\"\nRETENTION \"land use\"\nNUM_IDS "
       "3\nhdr\n" + row(1, "1.5"),
       header(2, 2) + "1 1\n1 1\n", "ends after 1 of its 3 rows"},
  };
  for (const refusal& c : cases) {
    status = status_record{};
    // Both files are removed before each case; otherwise a table or map from the case before would
    // be found where a case needs none.
    std::remove(dir_.file("t.cmt").c_str());
    std::remove(lu.c_str());
    if (!c.table_text.empty()) write("t.cmt", c.table_text);
    if (!c.map_text.empty()) write("lu.idx", c.map_text);
    // Several tables name lu.idx without a folder, and those reach the map only from inside the
    // temporary directory.
    test_support::scoped_cwd in(dir_.path());
    // Three inside cells numbered from 1 need four elements.
    std::vector<double> depth(4, 0.0);
    EXPECT_EQ(read(dir_.file("t.cmt"), kind_retention, {depth.data()}, mask.get(), 2, 2), 0)
        << c.what;
    EXPECT_TRUE(has_text(console_, c.message)) << c.what << "\n" << console_;
    EXPECT_EQ(status.fatal, 1) << c.what;
  }
}

TEST_F(MappingTables, QuietRunsListCategoriesOnlyInTheSummary) {
  // Two lines that start with keywords stand between NUM_IDS and the column header. They must be
  // passed over without being taken for the header or for rows, and NUM_SED 5 must not change the
  // row count of 2.
  const std::string path =
      write("t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + dir_.file("lu.idx") +
                         " lu\nAREA_REDUCTION lu\nNUM_IDS 2\n"
                         "MATERIAL_INDEX is a keyword line\nNUM_SED 5 is one too\nID DESC VALUE\n" +
                         row(1, "0.25") + row(2, "0.5"));
  // Id 2 appears three times and id 1 once, which gives the two summary counts and the areas 0.5,
  // 0.25, 0.5 and 0.5 for cells 1 to 4.
  write_grid("lu.idx", {{2, 1}, {2, 2}});
  int_grid mask(2, 2, {{1, 2}, {3, 4}});
  std::vector<double> a(5, 0.0);
  file_handle summary;
  std::string sp = dir_.file("summary.txt");
  ASSERT_TRUE(file_open("w", summary, sp));
  ASSERT_EQ(read(path, kind_area_reduction, {a.data()}, mask.get(), 2, 2, 1, &summary), 1);
  // Closed before the file is read back, so that buffered text has reached it.
  file_close(summary);
  EXPECT_EQ(console_, "");
  EXPECT_EQ(test_support::read_file(dir_.file("summary.txt")),
            "In map " + dir_.file("lu.idx") + " category 1 has 1 values\nIn map " +
                dir_.file("lu.idx") + " category 2 has 3 values\n");
  // Only the line before the first row that is no keyword line was a header.
  EXPECT_EQ(a, (std::vector<double>{0, 0.5, 0.25, 0.5, 0.5}));
}

// The precipitation line is optional: present, its four numbers fill elements 1 to 4 of conc;
// absent, conc keeps its filler of -1. The rows below must be read correctly both ways. The second
// and third columns have null destinations, so c4 also shows that skipped columns do not shift the
// fourth.
TEST_F(MappingTables, NutrientTableOpensWithPrecipitationConcentrations) {
  const std::string lu = dir_.file("lu.idx");
  write_grid("lu.idx", {{1, 2}});
  int_grid mask(1, 2, {{1, 2}});
  for (bool with_line : {true, false}) {
    const std::string path = write(
        "t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + lu + " lu\nNSM_N lu\nNUM_IDS 2\n" +
                     (with_line ? "PRECIP_CONC 0.5 1.25 2 4\n" : "") + "ID DESC A B C D\n" +
                     row(1, "1 2 3 4") + row(2, "5 6 7 8"));
    std::vector<double> c1(3, 0.0), c4(3, 0.0), conc(5, -1.0);
    ASSERT_EQ(read(path, kind_nsm_n, {c1.data(), nullptr, nullptr, c4.data()}, mask.get(), 1, 2,
                   0, nullptr, 4, conc.data()),
              1)
        << console_;
    EXPECT_EQ(c1, (std::vector<double>{0, 1, 5}));
    EXPECT_EQ(c4, (std::vector<double>{0, 4, 8}));
    if (with_line)
      EXPECT_EQ(conc, (std::vector<double>{-1, 0.5, 1.25, 2, 4}));
    else
      EXPECT_EQ(conc, (std::vector<double>(5, -1.0)));
  }
}

TEST_F(MappingTables, TimeSeriesIndexIsReadOnceByTheFirstTable) {
  int series = 0;
  // The series must be loaded before the table is read, because the index looks its names up among
  // the series already in memory.
  captured([&] {
    series = read_time_series_file(
        write("s.ts", "TORVA_TS\n\"inflow A\"\nABSOLUTE\n2004 6 1 0 0 3.5\nEND_TS\n"));
  });
  ASSERT_EQ(series, 1);
  const std::string path = write(
      "t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + dir_.file("lu.idx") +
                   " lu\nTIME_SERIES_INDEX\nNUM_IDS 2\nID NAME\n4     \"inflow A\" rest\n"
                   "9     missing\nROUGHNESS lu\nNUM_IDS 1\nhdr\n" + row(1, "0.3"));
  write_grid("lu.idx", {{1}});
  int_grid mask(1, 1, {{1}});
  std::vector<double> n(2, 0.0);
  // A name that matches no series is reported but does not fail the read, so the roughness table
  // after the index is still used.
  ASSERT_EQ(read(path, kind_roughness, {n.data()}, mask.get(), 1, 1), 1);
  EXPECT_TRUE(has_text(console_, "Adding table to list: inflow A... Success!\n")) << console_;
  EXPECT_TRUE(has_text(console_, "Adding table to list: missing... Failure, table not found.\n"));
  // The id in the index row, 4, becomes the key for the value. The series holds the single number
  // 3.5, so that is what comes back.
  EXPECT_DOUBLE_EQ(time_series_index_value(4, 2453000.0), 3.5);
  EXPECT_TRUE(time_series_index_read());
  // The second read of the same file passes over the index, since it has been taken in already,
  // and still fills the roughness.
  ASSERT_EQ(read(path, kind_roughness, {n.data()}, mask.get(), 1, 1), 1);
  EXPECT_TRUE(lacks_text(console_, "Adding table")) << "read once per run";
  EXPECT_DOUBLE_EQ(n[1], 0.3);
}

// A grid table gets Y when its name leads to an INDEX_MAP line whose file can be opened. Retention
// gets N because none.idx is not created, and wetlands because no map is called other. Sediments
// and contaminants name no map and go by a count above 0. Rows are not looked at: Havercamp gets Y
// with NUM_IDS 1 and no row below it.
TEST_F(MappingTables, AvailabilityCheckPrintsEveryTable) {
  write_grid("lu.idx", {{1}});
  const std::string lu = dir_.file("lu.idx");
  const std::string path = write(
      "t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + lu + " lu\nINDEX_MAP none.idx gone\n"
               "ROUGHNESS lu\nNUM_IDS 1\nhdr\n" + row(1, "0.1") +
               "RETENTION gone\nNUM_IDS 1\nhdr\n" + row(1, "1") +
               "SEDIMENTS\nNUM_SED 3\n"
               "CONTAMINANT_TRANSPORT\nNUM_CONTAM 2\n"
               "WETLAND_PROPERTIES other\nNUM_IDS 1\n"
               "RICHARDS_EQN_INFILTRAIION_HAVERCAMP lu\nNUM_IDS 1\n"
               "NSM_SOIL_KOC lu\n");
  int avail[31];
  // Filling with -1 exposes a slot that the check does not write, since the comparison below
  // accepts 0 and 1 alone.
  for (int& a : avail) a = -1;
  const std::string out = captured([&] { check_mapping_tables(path, avail, 0); });
  const char* expected =
      "\nChecking 2D grid mapping tables...\n"
      "  Roughness..........................Y\n"
      "  Interception.......................N\n"
      "  Retention..........................N\n"
      "  G&A Infiltration...................N\n"
      "  G&A Soil Moisture..................N\n"
      "  Multi layer G&A Infiltration.......N\n"
      "  Richards Havercamp.................Y\n"
      "  Richards Brooks....................N\n"
      "  Evapotranspiration.................N\n"
      "  Sediments..........................Y\n"
      "  Sediment Erosion Properties........N\n"
      "  Contaminants.......................Y\n"
      "  Wetlands...........................N\n"
      "  Overland Boundary..................N\n"
      "  Groundwater Wells..................N\n"
      "  Groundwater........................N\n"
      "  Groundwater Boundary...............N\n"
      "  Area Reduction.....................N\n"
      "  NSM Nitrogen.......................N\n"
      "  NSM Phosphorus.....................N\n"
      "  NSM Other..........................N\n"
      "  NSM Carbon.........................N\n"
      "  NSM Dispersion.....................N\n"
      "  NSM Soil Carbon....................N\n"
      "  NSM Soil Nitrogen..................N\n"
      "  NSM Soil Phosphorus................N\n"
      "  NSM Groundwater Nitrogen...........N\n"
      "  NSM Groundwater Phosphorus.........N\n"
      "  NSM Groundwater Other..............N\n"
      "  NSM Soil Km........................N\n"
      "  NSM Soil Koc.......................Y\n";
  EXPECT_EQ(out, expected);
  const std::vector<int> flags(avail, avail + 31);
  std::vector<int> want(31, 0);
  for (int slot : {avail_roughness, avail_richards_havercamp, avail_sediments, avail_contaminants,
                   avail_nsm_soil_koc})
    want[slot] = 1;
  EXPECT_EQ(flags, want);

  // Quiet: the same flags, nothing printed; NUM_CONTAM 0 and a missing table give N.
  write("t.cmt", "TORVA_INDEX_MAP_TABLES\nSEDIMENTS\nNUM_SED 0\nCONTAMINANT_TRANSPORT\nNUM_CONTAM 0\n");
  // The same array is used again, so the zeros below also show that flags set by the first check
  // are cleared.
  EXPECT_EQ(captured([&] { check_mapping_tables(path, avail, 1); }), "");
  EXPECT_EQ(avail[avail_sediments], 0);
  EXPECT_EQ(avail[avail_contaminants], 0);
  EXPECT_EQ(avail[avail_roughness], 0);

  // Quiet mode does not hide this error: a table file that cannot be opened is still printed and
  // sets the fatal flag.
  EXPECT_TRUE(has_text(captured([&] { check_mapping_tables(dir_.file("no.cmt"), avail, 1); }),
                       "Unable to open Mapping Table file: " + dir_.file("no.cmt")));
  EXPECT_EQ(status.fatal, 1);
}

// Quotes count when names are compared. Number 1 gives the map of the BROOKS table, whose quoted
// name meets the one quoted map line. Number 2 gives that of the first HAVERCAMP table, whose
// unquoted name meets two lines, and second.idx wins as the later one. Number 3 and a file that
// does not exist both return 0.
TEST_F(MappingTables, SearchFindsTheFirstTableAndTheLaterOfTwoMapLines) {
  const std::string path = write(
      "t.cmt", "TORVA_INDEX_MAP_TABLES\nINDEX_MAP first.idx soils\nINDEX_MAP \"with blank.idx\" "
               "\"soils\"\nINDEX_MAP second.idx soils\n"
               "RICHARDS_EQN_INFILTRATION_BROOKS \"soils\"\nRICHARDS_EQN_INFILTRAIION_HAVERCAMP soils\n"
               "RICHARDS_EQN_INFILTRAIION_HAVERCAMP \"soils\"\n");
  std::string map;
  EXPECT_EQ(find_richards_index_map(path, 1, map), 1);
  EXPECT_EQ(map, "with blank.idx");
  EXPECT_EQ(find_richards_index_map(path, 2, map), 1);
  EXPECT_EQ(map, "second.idx");
  EXPECT_EQ(find_richards_index_map(path, 3, map), 0);
  EXPECT_EQ(find_richards_index_map(dir_.file("none.cmt"), 1, map), 0);

  // A file that ends on a keyword line: the header skip stops at its end.
  file_handle f;
  // Both lines start with keywords, so the skip passes over them while looking for a header and
  // reaches the end of the file. It must stop there, and the next read_line then returns 0.
  std::string p = write("end.cmt", "NUM_IDS 2\nROUGHNESS x\n");
  ASSERT_TRUE(file_open("r", f, p));
  skip_table_header(f);
  std::string line;
  EXPECT_EQ(read_line(f, line), 0);
  file_close(f);
}

}  // namespace
