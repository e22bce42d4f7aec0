// The overland lake file and the low-spot file (header words, card words in
// any case, counts and refusals) and the overland lake set-up that reads the
// lake map and computes each lake's cells and starting volume.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/base.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/program_runner.h"
#include "surface/surface.h"
#include "surface/surface_fields.h"
#include "surface/surface_inputs.h"

namespace {

bool has_text(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// Shared set-up for the tests that feed card text to the readers. Each helper writes its text to a
// temporary file, opens it, runs one reader with its printing captured, and returns what was
// printed. The reader's other results are left in the members and in the global status, which is
// cleared before and after every test so that one refusal cannot show up in the next test.
class CardFiles : public ::testing::Test {
 protected:
  void SetUp() override { status = status_record{}; }
  void TearDown() override { status = status_record{}; }

  // Writes the text and opens it for reading on h.
  void open_text(file_handle& h, const std::string& name, const std::string& text) {
    const std::string p = dir_.file(name);
    test_support::write_file(p, text);
    ASSERT_TRUE(file_open("r", h, p));
  }
  // Returns the standard output first and the error output after it, whatever order f wrote them
  // in, so a test can search both streams as one text.
  static std::string run(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    const std::string err = testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout() + err;
  }
  std::string read_spots(const std::string& text) {
    file_handle f;
    open_text(f, "spots.txt", text);
    // The bare name is passed separately from the open handle. It is the name the refusal message
    // quotes, not the temporary path.
    const std::string out = run([&] { read_lowspot_file(spots_, "spots.txt", f, count_); });
    file_close(f);
    return out;
  }
  std::string read_lakes(const std::string& text, int expected) {
    file_handle f;
    open_text(f, "lakes.txt", text);
    // Lake ids start at 1, so the array has one slot more than the lakes and slot 0 stays unused.
    // Refilling it on every call keeps values of an earlier case out of the next one.
    lakes_.assign(static_cast<std::size_t>(expected) + 1, oland_lake_record{});
    const std::string out = run([&] { read_lake_file(lakes_.data(), f, 1, expected); });
    file_close(f);
    return out;
  }

  test_support::temp_folder dir_;
  std::vector<lowspot_record> spots_;
  // Starts at -1 so that a first read that never sets the count is not taken for one that found 0
  // cards.
  int count_ = -1;
  std::vector<oland_lake_record> lakes_;
};

TEST_F(CardFiles, HeaderWordsPassWhenTheyLeadTheHeaderWord) {
  struct header_case {
    const char* first_line;
    bool passes;
  };
  // The first word of the line, in any case and after leading blanks, has to be a beginning of the
  // header word. So "low" and even an empty line pass, "lowspots" fails because it is longer than
  // the word, and "spot" fails because it matches only the end.
  const header_case cases[] = {{"LOWSPOT", true},     {"lowspot rest ignored", true},
                               {"LowSpot", true},     {"  low", true},
                               {"", true},            {"lowspots", false},
                               {"spot", false},       {"LOWSPOT_FILE", false}};
  for (const header_case& c : cases) {
    // A refused case leaves fatal at 1, which would otherwise carry over into the next case.
    status = status_record{};
    const std::string out = read_spots(std::string(c.first_line) + "\nSPOT 1 2 4 0.5 3.0\n");
    EXPECT_EQ(status.fatal, c.passes ? 0 : 1) << c.first_line;
    EXPECT_EQ(count_, c.passes ? 1 : 0) << c.first_line;
    if (!c.passes) {
      EXPECT_TRUE(has_text(out, "The lowspot input file: spots.txt does not start with the "
                                "LOWSPOT card.\nThe file format is invalid.  Program "
                                "terminated.\n"))
          << out;
    }
  }
  EXPECT_TRUE(header_word_passes("Torva_Overland_Lake_File", "torva_overland_lake_file"));
  EXPECT_TRUE(header_word_passes("TORVA", "torva_overland_lake_file"));
  EXPECT_FALSE(header_word_passes("OVERLAND_LAKE_FILE", "torva_overland_lake_file"));
}

TEST_F(CardFiles, LowSpotCardsInAnyCaseOtherLinesSkipped) {
  // Unlike the header, a card word must match in full: "spots" is skipped, while "spot" and "Spot"
  // followed by a tab are read. The last card stops after two values.
  const std::string out = read_spots(
      "LOWSPOT\n# a comment\n\nspot 2 3 4 0.5 12.25\nspots 9 9 9 9 9\nSpot\t7 8 1 1.25 4\n"
      "SPOT 5 6\n");
  ASSERT_EQ(status.fatal, 0) << out;
  ASSERT_EQ(count_, 3);
  // Three cards plus the unused slot 0, as the spots are stored from index 1.
  ASSERT_EQ(spots_.size(), 4u);
  const lowspot_record& a = spots_[1];
  EXPECT_EQ(a.row, 2);
  EXPECT_EQ(a.col, 3);
  EXPECT_EQ(a.direction, 4);
  // Exact comparison is sound here because 0.5, 12.25 and 1.25 have exact binary forms.
  EXPECT_EQ(a.length_fraction, 0.5);
  EXPECT_EQ(a.crest_elevation, 12.25);
  EXPECT_EQ(a.flow, 0.0);
  EXPECT_EQ(spots_[2].row, 7);
  EXPECT_EQ(spots_[2].length_fraction, 1.25);
  // Missing values read as 0.
  EXPECT_EQ(spots_[3].col, 6);
  EXPECT_EQ(spots_[3].direction, 0);
  EXPECT_EQ(spots_[3].crest_elevation, 0.0);
  EXPECT_EQ(out, "");

  // The empty file gets past the header check, since an empty word passes, and is refused only for
  // having no cards.
  for (const char* only_header : {"LOWSPOT\n", "LOWSPOT\n# SPOT 1 1 1 1 1\nspots\n", ""}) {
    status = status_record{};
    const std::string o = read_spots(only_header);
    EXPECT_TRUE(has_text(o, "Premature end-of-file in the lowspot input file.\n"
                            "No SPOT cards encountered before end of file.\n"
                            "Program terminated.\n"))
        << o;
    EXPECT_EQ(status.fatal, 1);
    EXPECT_EQ(count_, 0);
  }
}

TEST_F(CardFiles, LakeFileFillsTheRecordsOfItsIds) {
  // The ids come as 3, 1, 2 to show that a card fills the record of its id, not the one of its
  // position.
  const std::string out = read_lakes(
      "torva_overland_lake_file\nLAKE 3 101.5 20\nlakes 1 5 5\nLake 1 99.25 7.5\n"
      "comment line\nlake 2 100 0\n",
      3);
  ASSERT_EQ(status.fatal, 0) << out;
  EXPECT_EQ(out,
            "1   Elev: 101.50   Volume: 20.00\n2   Elev: 99.25   Volume: 7.50\n"
            "3   Elev: 100.00   Volume: 0.00\n");
  EXPECT_EQ(lakes_[1].wse, 99.25);
  EXPECT_EQ(lakes_[1].wse_init, 99.25);
  EXPECT_EQ(lakes_[1].volume, 7.5);
  EXPECT_EQ(lakes_[3].wse_init, 101.5);
  EXPECT_EQ(lakes_[0].wse, 0.0);
}

TEST_F(CardFiles, LakeFileFormatErrorsStopTheRun) {
  struct refusal {
    const char* what;
    const char* text;
    // Number of lakes the reader is told to expect; it also sizes the record array.
    int expected;
    const char* message;
  };
  // The last three cases with ids hold as many cards as expected, so the count check passes and
  // the id checks have to catch them. In the final case two cards satisfy the count of 2, yet both
  // name lake 1 and lake 2 is left without one.
  const refusal cases[] = {
      {"wrong header", "OVERLAND_LAKES\nLAKE 1 5 5\n", 1,
       "The overland lake input data file doesn't start with\n TORVA_OVERLAND_LAKE_FILE card.\n"
       "The file format is invalid.  Program terminated.\n"},
      {"header only", "TORVA_OVERLAND_LAKE_FILE\n", 1,
       "Premature end-of-file in the overland lake input data file.\n"
       "No LAKE cards encountered before end of file.\nProgram terminated.\n"},
      {"no LAKE card", "TORVA_OVERLAND_LAKE_FILE\nlakes 1 2 3\n", 1,
       "No LAKE cards encountered before end of file.\n"},
      {"a fourth card for three lakes",
       "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 5 5\nLAKE 2 5 5\nLAKE 3 5 5\nLAKE 2 6 6\n", 3,
       "Incorrect number of LAKE cards in the overland lake input data file.\n"
       "Expected 3 LAKE cards, read 4\nProgram terminated.\n"},
      {"lake id beyond the map's lakes", "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 5 5\nLAKE 4 5 5\n", 2,
       "LAKE card 2 of the overland lake input data file names lake 4, but the\n"
       "overland lake map holds lakes 1 to 2.\nProgram terminated.\n"},
      {"lake id 0", "TORVA_OVERLAND_LAKE_FILE\nLAKE 0 5 5\n", 1, "names lake 0"},
      {"one lake twice, another never", "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 5 5\nLAKE 1 6 6\n", 2,
       "Lake 2 of the overland lake map has no LAKE card"},
  };
  for (const refusal& c : cases) {
    status = status_record{};
    const std::string out = read_lakes(c.text, c.expected);
    // The message is looked for as a part of the output, so a case may give just the piece that
    // identifies its refusal.
    EXPECT_TRUE(has_text(out, c.message)) << c.what << "\n" << out;
    EXPECT_EQ(status.fatal, 1) << c.what;
  }
}

// The lake set-up on a 2 x 3 grid of 10 m cells.
class OverlandLakesSetup : public CardFiles {
 protected:
  void SetUp() override {
    // This override hides the base version, so the status reset has to be called explicitly.
    CardFiles::SetUp();
    test_support::overland_grid_fixture spec;
    spec.rows = 2;
    spec.cols = 3;
    spec.elevation = [](int row, int col) { return 100.0 + row + 0.5 * col; };
    rec_ = test_support::make_overland_record(spec);
    // A plain pointer for short access; rec_ keeps the ownership.
    r = rec_.get();
    r->rows = 2;
    r->cols = 3;
    r->super_quiet = 1;
    r->overland_lake_map_flag = 1;
  }
  // Both files must be open on the record before read_overland_lakes runs, because it reads from
  // these handles. The map header matches the grid: 20 m over 2 rows and 30 m over 3 columns give
  // 10 m cells.
  std::string set_up(const std::string& map_rows, const std::string& lake_file) {
    open_text(r->olake_map_file, "lakes.asc",
              "north: 20\nsouth: 0\neast: 30\nwest: 0\nrows: 2\ncols: 3\n" + map_rows);
    open_text(r->olake_data_file, "lakes.txt", lake_file);
    return run([&] { read_overland_lakes(r); });
  }

  test_support::record_ptr rec_;
  model_record* r = nullptr;
};

TEST_F(OverlandLakesSetup, CellsAndVolumesFromTheMapAndTheStartingLevels) {
  // Elevations: 101.5 102 102.5 / 102.5 103 103.5.
  const std::string out =
      set_up("1 1 0\n2 0 2\n", "TORVA_OVERLAND_LAKE_FILE\nLAKE 2 104 1\nLAKE 1 102.25 99\n");
  ASSERT_EQ(status.fatal, 0) << out;
  EXPECT_EQ(r->num_olakes, 2);
  // Cells are numbered from 1, row by row, so the six values sit at indexes 1 to 6 and the end
  // pointer is one past the last.
  EXPECT_EQ(std::vector<int>(r->oland_lake_new + 1, r->oland_lake_new + 7),
            (std::vector<int>{1, 1, 0, 2, 0, 2}));
  EXPECT_EQ(r->olake_records[1].num_cells, 2);
  EXPECT_EQ(r->olake_records[2].num_cells, 2);
  // The file's volume is replaced by the water above the lake cells.
  EXPECT_DOUBLE_EQ(r->olake_records[1].volume, 100.0 * (0.75 + 0.25));
  // Lake 2 stands at 104 over cells 4 and 6, with ground at 102.5 and 103.5. Depths of 1.5 and 0.5
  // m on 100 m2 each give 200 m3, in place of the 1 in the file.
  EXPECT_DOUBLE_EQ(r->olake_records[2].volume, 100.0 * (1.5 + 0.5));
  EXPECT_EQ(r->olake_records[2].wse, 104.0);
  // The set-up closes both input files itself once it has read them.
  EXPECT_FALSE(r->olake_map_file.is_open());
  EXPECT_FALSE(r->olake_data_file.is_open());
}

TEST_F(OverlandLakesSetup, UnusableLakeMapsAreRefused) {
  // Cell 3 has its ground at 102.5, just above the level of 102.25, while cells 1 and 2 lie below
  // it. One dry cell is enough for a refusal.
  std::string out =
      set_up("1 1 1\n0 0 0\n", "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 102.25 0\n");
  EXPECT_TRUE(has_text(out, "There is a lake cell in lake 1 that is above the initial lake water "
                            "surface\nelevation in that lake, which is specified as 102.250000.  "
                            "This situation is not\nphysically realistic.  Check your lake map.  "
                            "Program terminated.\n"))
      << out;
  EXPECT_EQ(status.fatal, 1);

  status = status_record{};
  // The level of 110 is above all the ground, so the negative lake number is the only thing left
  // to refuse.
  out = set_up("1 -2 0\n0 0 0\n", "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 110 0\n");
  EXPECT_TRUE(has_text(out, "gives grid cell 2 the lake number -2")) << out;
  EXPECT_EQ(status.fatal, 1);
}

}  // namespace
