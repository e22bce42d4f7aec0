// The project-file reader: the magic line, the defaults, the failures that
// stop the read, the lines passed over, and the project-folder scan.
#include <omp.h>

#include <fstream>
#include <string>

#include "input/card_table.h"
#include "input/project_file_fixture.h"

namespace {

// The three parts are joined in this order by the bad-magic test, which adds one more newline at
// the end. That test compares the whole console text, so a change to one character of the refusal
// shows up there.
const char* const refused_lines[] = {
    "File Does not Appear to be a Valid TORVA/PLOVEX Project file\n",
    "Perhaps you Should Issue a 'dos2unix' Command if you are on a Unix machine?\n",
    "TORVA Terminating....\n"};

}  // namespace

TEST_F(ProjectFileTest, BadMagicIsRefusedAndLeavesTheBlocksAlone) {
  // The match on the first line is exact. Lower case, one trailing blank, an empty file, a blank
  // line ahead of the word and the word without PROJECT are all refused.
  const char* const bad_files[] = {"torvaproject\nROWS 5\n", "TORVAPROJECT \nROWS 5\n", "",
                                   "\nTORVAPROJECT\n", "PLOVEX\n"};
  for (const char* text : bad_files) {
    SCOPED_TRACE(text);
    // Both values differ from the default 0 and from the ROWS 5 of the texts. A reader that reset
    // the blocks, or went on to the cards, before checking the magic line would change them. They
    // are set again in each round so that no case leans on the one before.
    run_.rows = 77;
    options_.manning_n = 0.5;
    read_file_text(text);
    // The refusal goes where every failure goes: the console and the summary.
    EXPECT_EQ(err_, "");
    EXPECT_EQ(out_, std::string(refused_lines[0]) + refused_lines[1] + refused_lines[2] + "\n");
    EXPECT_EQ(status.fatal, 1);
    EXPECT_EQ(run_.rows, 77);
    EXPECT_EQ(options_.manning_n, 0.5);
  }
}

TEST_F(ProjectFileTest, BothMagicWordsAndCrlfLineEndsAreAccepted) {
  // The carriage return must be dropped before the magic word is compared, although a trailing
  // blank is refused. ROWS 5 followed by a carriage return must likewise still give 5.
  for (const char* text : {"PLOVEXPROJECT\nROWS 5\n", "TORVAPROJECT\r\nROWS 5\r\n"}) {
    read_file_text(text);
    EXPECT_EQ(err_, "");
    EXPECT_EQ(status.fatal, 0);
    EXPECT_EQ(run_.rows, 5);
  }
}

TEST_F(ProjectFileTest, MissingFileRaisesTheOpenFailureOnly) {
  // The 9 shows that a failed open leaves the blocks as they were: the reset to defaults must not
  // come before the open.
  run_.rows = 9;
  read_path(folder_ + "/absent.prj");
  EXPECT_EQ(run_.project_open_failed, 1);
  EXPECT_EQ(err_, "Error opening project file named: " + folder_ + "/absent.prj\n");
  EXPECT_EQ(run_.rows, 9);
  // A file that cannot be opened is reported through project_open_failed, not through the fatal
  // status, so a caller has to look at both.
  EXPECT_EQ(status.fatal, 0);
  // The same run block is read again with a file that exists. The flag has to go back to 0, or one
  // failed open would mark every later read as failed.
  read_cards("ROWS 3\n");
  EXPECT_EQ(run_.project_open_failed, 0);
}

// Defaults of a project file with no card, after a file that set every card:
// every field a card fills is zero or empty except these.
TEST_F(ProjectFileTest, MagicLineAloneGivesExactlyTheDefaults) {
  // The XY boundary input cards read their point files at once: they name
  // the files of the test data folder.
  std::ifstream in(std::string(TORVA_SOURCE_DIR) + "/tests/data/every_card.prj");
  std::string text, line;
  while (std::getline(in, line)) {
    // rfind with position 0 looks for the prefix at the start of the line only. A line
    // "XYBDYINPUT_A p.txt" keeps its keyword and blank and gets the data folder put before p.txt,
    // so the result does not depend on the working directory. The cut is made at the first blank,
    // so the keyword must be followed by one.
    if (line.rfind("XYBDYINPUT_", 0) == 0)
      line = line.substr(0, line.find(' ') + 1) + TORVA_SOURCE_DIR + "/tests/data/" +
             line.substr(line.find(' ') + 1);
    text += line + "\n";
  }
  read_file_text(text);
  // A read that stopped early would leave the later fields untouched, and the default checks below
  // would then pass without having tested a reset. The test therefore ends here if the file is
  // refused.
  ASSERT_EQ(status.fatal, 0) << out_;
  // This read without cards is the one under test. Its blocks still hold the values of the full
  // file, so a field that is not reset shows its old value.
  read_cards("");

  struct expected_default {
    const char* keyword;
    double value;
  };
  // A keyword that is not in this list is expected to be 0. A card that gets a non-zero default
  // must be added here, or the walk over the card table fails for it.
  const expected_default defaults[] = {
      {"M_LAKE", 10.0},         {"RICHARDS_ITER_MAX", 1},
      {"RICHARDS_WEIGHT", 1.0}, {"RICHARDS_DTHETA_MAX", 0.0025},
      {"EVENT_MIN_Q", 0.1},     {"SOIL_MOIST_DEPTH", 0.4}, {"AQUIFER_DELTA_Z", -999.9},
      {"MAX_COURANT_NUMBER", 0.04}, {"GW_TIMESTEP", 1.0}, {"GW_LSOR_CON", 0.00001},
      {"SINGLE_UNSAT_SAT", 0.75}, {"KINETICS_TIMESTEP_FACTOR", 1.0}, {"X_FREQ", -1},
      {"XWIN_WIDTH", 1000},     {"XWIN_HEIGHT", 660},    {"CHAN_PH", 7.2},
      {"SOIL_EROSION", 1},      {"OVERTYPE", 2},         {"RICHARDS_K_OPTION", 2},
      {"RICHARDS_UPPER_OPTION", 1}, {"QOR_EVENT_NUM", -1}, {"CALIB_COMP_DATA", 2},
      {"CALIB_OBJ_FUNC", 2}};
  // The walk goes over the card table itself, so a new card is checked without a change to the
  // loop. An entry may offer several accessors, and each one that is set is tested.
  for (const card_entry* e : all_cards()) {
    SCOPED_TRACE(e->keyword);
    card_context c{run_, rain_, options_};
    double expected = 0.0;
    for (const expected_default& d : defaults) {
      if (e->keyword == d.keyword) expected = d.value;
    }
    if (e->int_field) {
      // The list holds doubles for both kinds of field. The cast gives the integer back exactly,
      // for example -1.0 to -1 for X_FREQ.
      EXPECT_EQ(e->int_field(c), static_cast<int>(expected));
    }
    if (e->real_field) {
      EXPECT_DOUBLE_EQ(e->real_field(c), expected);
    }
    if (e->text_field) {
      EXPECT_EQ(e->text_field(c), "");
    }
    // Flags are compared with 0 and not with the listed default. A card with a non-zero default
    // value must still leave its flags at 0 when the file does not name it.
    if (e->flag) {
      EXPECT_EQ(e->flag(c), 0);
    }
    if (e->flag2) {
      EXPECT_EQ(e->flag2(c), 0);
    }
  }

  // Fields that the special cards fill.
  EXPECT_EQ(options_.overtype, 2);
  EXPECT_EQ(options_.richards_k_option, 2);
  EXPECT_EQ(options_.richards_c_option, 0);
  EXPECT_EQ(options_.richards_upper_option, 1);
  EXPECT_EQ(options_.qor_event_num, -1);
  EXPECT_EQ(options_.qor_event_num_flag, 0);
  EXPECT_EQ(options_.calib_comp_data, 2);
  EXPECT_EQ(options_.calib_obj_func, 2);
  EXPECT_EQ(options_.varns_waves, 0);
  EXPECT_EQ(options_.init_swe_depth, 0);
  EXPECT_EQ(options_.reten_depth_flag, 0);
  EXPECT_EQ(options_.xy_output_on, 0);
  EXPECT_EQ(options_.xy_output.mode, 0);
  EXPECT_EQ(options_.xy_output.points_file, "");
  EXPECT_EQ(options_.project_folder, "");
  EXPECT_EQ(options_.nutrients, 0);
  // The pointer and the constants are checked besides the switch, since a switch back at 0 would
  // not show whether data of the earlier file was still held.
  EXPECT_EQ(options_.nsm_object, nullptr);
  EXPECT_FALSE(options_.soil_nutrient_constants);
  EXPECT_EQ(options_.ov_boundary, 0);
  EXPECT_EQ(options_.xybdyinput_ovdep, 0);
  EXPECT_EQ(options_.super_quiet, 0);
  EXPECT_EQ(run_.infiltration_method, 0);
  EXPECT_EQ(run_.channel_method, 0);
  EXPECT_EQ(rain_.rainfall_source, 0);
  for (int v : run_.start_date) EXPECT_EQ(v, 0);
  for (int v : run_.start_time) EXPECT_EQ(v, 0);
  for (int v : run_.end_time) EXPECT_EQ(v, 0);
}

TEST_F(ProjectFileTest, PassedOverLinesPrintNothing) {
  // Silence is the point here, because an unknown word would print a warning. The set has empty
  // lines, lines of separators only, comments with and without indent, and words that are passed
  // over without being cards to store.
  read_cards(
      "\n   \n , \t,\n#comment\n# comment ROWS 9\n  #indented\nkvo 1 2\nMETRIC\n"
      "simulation_input x\nLAKE 5\nFLINE\nROWS 4\n");
  EXPECT_EQ(out_, "");
  // ROWS 4 is the last line, so the value shows that none of the lines above ended the read.
  EXPECT_EQ(run_.rows, 4);
}

TEST_F(ProjectFileTest, UnknownCardIsWarnedInLowerCaseUnlessLookupsAreQuiet) {
  // The names are near misses on both sides: GRIDSIZ and MANNING are shorter than a real card,
  // MANNING_NX is longer. Keywords must match as whole words, or 30 would land in gridsize and 0.1
  // or 0.2 in manning_n.
  read_cards("GRIDSIZ 30\nMANNING 0.1\nMANNING_NX 0.2\nROWS 4\n");
  EXPECT_EQ(out_,
            "Warning: unknown card found in the project file: gridsiz\n"
            "Warning: unknown card found in the project file: manning\n"
            "Warning: unknown card found in the project file: manning_nx\n");
  EXPECT_EQ(run_.gridsize, 0.0);
  EXPECT_EQ(options_.manning_n_flag, 0);
  EXPECT_EQ(run_.rows, 4);

  // QUIET and SUPER_QUIET do not silence it; quiet lookups do.
  read_cards("QUIET\nSUPER_QUIET\nGridSiz 30\n");
  EXPECT_EQ(out_, "Warning: unknown card found in the project file: gridsiz\n");
  // The second argument turns on quiet lookups for this read. The expected text is empty although
  // three warnings were printed earlier, because out_ holds the output of the latest read only.
  read_cards("GRIDSIZ 30\n", 1);
  EXPECT_EQ(out_, "");
}

TEST_F(ProjectFileTest, UnknownCardIsNotWarnedOutsideProcessZero) {
  // process_info is global and shared with the other tests, so the number is saved here and put
  // back right after the read.
  const int saved = process_info.process_number;
  process_info.process_number = 1;
  read_cards("GRIDSIZ 30\n");
  process_info.process_number = saved;
  EXPECT_EQ(out_, "");
}

// Codes 79, 103 and 104 stop the read at the card: ROWS after it is not read.
TEST_F(ProjectFileTest, FatalCardErrorsStopTheRead) {
  struct stop_case {
    const char* cards;
    int code;
    const char* item;
  };
  // Code 79 carries an item for its message. For most cards it is the group name, as OV_INIT_NO3
  // gives OV_INIT_XXX, while AQ_ENV gives its own name. Codes 103 and 104 leave the item empty.
  // Their cases cover a wrong word, a missing word, the wrong letter case and text after the word.
  const stop_case cases[] = {
      {"OV_INIT_NO3 0.5\n", 79, "OV_INIT_XXX"},
      {"AQ_ENV env.txt\n", 79, "AQ_ENV"},
      {"ST_INIT_DO 3\n", 79, "ST_INIT_XXX"},
      {"OUT_OV_NH4 a.out\n", 79, "OUT_OV_XXX"},
      {"OUT_ST_ALG a.out\n", 79, "OUT_ST_XXX"},
      {"OUT_HYD_CBOD a.out\n", 79, "OUT_HYD_XXX"},
      {"CALIB_COMP_DATA daily\n", 103, ""},
      {"CALIB_COMP_DATA\n", 103, ""},
      {"CALIB_OBJ_FUNC rmse\n", 104, ""},
      {"CALIB_OBJ_FUNC RMSE x\n", 104, ""},
  };
  for (const stop_case& k : cases) {
    SCOPED_TRACE(k.cards);
    // The card stands between two ROWS cards. A result of 3 proves both halves: the read got as
    // far as the first one and did not reach the 8.
    read_cards(std::string("ROWS 3\n") + k.cards + "ROWS 8\n");
    EXPECT_EQ(status.code, k.code);
    EXPECT_STREQ(status.item, k.item);
    EXPECT_EQ(run_.rows, 3);
  }
  read_cards("CALIB_COMP_DATA weekly\n");
  EXPECT_EQ(options_.calib_comp_data, 2);
  read_cards("CALIB_OBJ_FUNC RMSE \n");
  EXPECT_EQ(options_.calib_obj_func, 2);
}

TEST_F(ProjectFileTest, OverlongNameOrLineIsRefusedNeverCut) {
  // 1024 characters is one more than the longest name that is stored, as the 1023 of the quoted
  // case below show. The refused name leaves text and flag at their defaults; no shortened name is
  // kept, since that could point to another file.
  const std::string long_name(1024, 'a');
  read_cards("ROUGHNESS " + long_name + "\nROWS 8\n");
  EXPECT_NE(out_.find("ROUGHNESS"), std::string::npos);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(options_.roughness, "");
  EXPECT_EQ(options_.roughness_flag, 0);
  EXPECT_EQ(run_.rows, 0);

  // A quoted name with blanks is measured without its quotes.
  read_cards("ROUGHNESS \"" + std::string(1023, 'b') + "\"\n");
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(options_.roughness, std::string(1023, 'b'));

  // The file name is short here and the length lies in the text after it, so this case is about
  // the limit on the line. ROWS staying 0 shows that the read ended there.
  read_cards("SUMMARY s.txt " + std::string(25000, 'x') + "\nROWS 8\n");
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(run_.rows, 0);
}

TEST_F(ProjectFileTest, ReplaceLineBelowOneIsRefused) {
  read_cards("REPLACE_LINE 4\n");
  // The card counts rows from 1 and replace_row counts from 0, so 4 is stored as 3.
  EXPECT_EQ(replace_row, 3);
  for (const char* cards : {"REPLACE_LINE 0\nROWS 2\n", "REPLACE_LINE -3\nROWS 2\n",
                            "REPLACE_LINE\nROWS 2\n"}) {
    SCOPED_TRACE(cards);
    read_cards(cards);
    EXPECT_NE(out_.find("REPLACE_LINE"), std::string::npos);
    EXPECT_EQ(status.fatal, 1);
    // replace_row is a global that a new read does not reset. It keeps the 3 of the first read
    // through all three refusals, including the card without a number.
    EXPECT_EQ(replace_row, 3);
    EXPECT_EQ(run_.rows, 0);
  }
}

TEST_F(ProjectFileTest, NumThreadsSetsTheParallelLoopsThreadCount) {
  const int saved_count = process_info.thread_count;
  // The OpenMP setting belongs to the whole process. A known start of 3 makes it visible that the
  // refused count 0 changes nothing.
  omp_set_num_threads(3);
  read_cards("NUM_THREADS 0\n");
  EXPECT_EQ(out_, "Error: unable to set the thread level to 0.\n");
  EXPECT_EQ(omp_get_max_threads(), 3);

  read_cards("NUM_THREADS 2\n");
  EXPECT_EQ(out_, "Setting the thread level to 2.\n");
  int threads = 0;
#pragma omp parallel
  {
#pragma omp single
    // omp_get_num_threads gives 1 outside a parallel region, so it is asked inside one. The single
    // construct lets one thread write the shared variable, and the region's end makes the value
    // visible to the check below.
    threads = omp_get_num_threads();
  }
  EXPECT_EQ(threads, 2);
  EXPECT_EQ(process_info.thread_count, saved_count);

  read_cards("NUM_THREADS -4\n");
  EXPECT_EQ(omp_get_max_threads(), 2);
}

TEST_F(ProjectFileTest, FolderCardsActAtOnce) {
  read_cards("PROJECT_PATH base\nOUTPUT_FOLDER results\n");
  // Only the start of the folder is compared, which leaves room for a separator after the name.
  // The card must reach both the options block and the global project_folder.
  EXPECT_EQ(options_.project_folder.rfind("base", 0), 0u);
  EXPECT_EQ(project_folder.rfind("base", 0), 0u);
  EXPECT_EQ(output_folder.rfind("results", 0), 0u);
  read_cards("PROJECT_FOLDER other\nREPLACE_FOLDER out2\n");
  EXPECT_EQ(project_folder.rfind("other", 0), 0u);
  EXPECT_EQ(output_folder.rfind("out2", 0), 0u);
}

TEST_F(ProjectFileTest, SuperQuietAlsoSilencesTheConsoleAtOnce) {
  console_quiet = 0;
  read_cards("SUPER_QUIET\n");
  EXPECT_EQ(options_.super_quiet, 1);
  EXPECT_EQ(console_quiet, 1);
}

TEST_F(ProjectFileTest, TimeSeriesFileIsReadAtOnce) {
  const std::string series = write("rain.ts",
                                   "TORVA_TS\ninflow_a\nABSOLUTE\n"
                                   "2004 6 1 0 0 1.0\n2004 6 1 1 0 2.0\nEND_TS\n");
  // The series table outlives a single read. A series of this name left from elsewhere would make
  // the last check pass without the card having done anything.
  ASSERT_EQ(find_time_series("inflow_a"), nullptr);
  read_cards("TIME_SERIES_FILE " + series + "\n");
  EXPECT_NE(find_time_series("inflow_a"), nullptr);
}

// The replacement files are read at once, so the cards below them see the values.
TEST_F(ProjectFileTest, ReplacementCardsActOnTheLinesThatFollow) {
  const std::string keys = write("keys.txt", "2\n[ROUGH] \"%4.2lf\"\n[NROWS] \"%d\"\n");
  const std::string vals = write("values.txt", "0.07 12\n0.09 40\n");
  // REPLACE_LINE has to stand above REPLACE_VALS, because the value file is read as soon as its
  // card is met, with the row set by then. Row 2 is "0.09 40", so the last two lines become
  // MANNING_N 0.09 and ROWS 40; the first row would give 0.07 and 12.
  read_cards("REPLACE_PARAMS " + keys + "\nREPLACE_LINE 2\nREPLACE_VALS " + vals +
             "\nMANNING_N [ROUGH]\nROWS [NROWS]\n");
  EXPECT_EQ(status.code, 0);
  EXPECT_DOUBLE_EQ(options_.manning_n, 0.09);
  EXPECT_EQ(run_.rows, 40);
}

TEST_F(ProjectFileTest, FindProjectFolderTakesTheFirstFolderCard) {
  project_folder.clear();
  const std::string path =
      write("scan.prj", "TORVAPROJECT\nROWS 3\nPROJECT_PATH first\nPROJECT_FOLDER second\n");
  find_project_folder(path);
  EXPECT_EQ(project_folder.rfind("first", 0), 0u);

  // Without the card the folder of the path is taken, whichever separator it
  // uses; a bare file name sets nothing.
  project_folder.clear();
  // On a POSIX system c: is an ordinary folder name, so a path in drive style can be tried without
  // a drive.
  std::filesystem::create_directories(folder_ + "/c:/runs");
  write("c:/runs/scan.prj", "TORVAPROJECT\nROWS 3\n");
  // The last forward slash stands before c:, and the rest of the path uses backslashes. A search
  // for forward slashes alone would give the folder above c: and lose runs, which the two checks
  // below would show.
  const std::string windows_path = folder_ + "/c:\\runs\\scan.prj";
  find_project_folder(windows_path);
  EXPECT_EQ(project_folder.rfind(folder_ + "/c:", 0), 0u);
  EXPECT_NE(project_folder.find("runs"), std::string::npos);

  project_folder.clear();
  find_project_folder(write("plain.prj", "TORVAPROJECT\nROWS 3\n"));
  EXPECT_EQ(project_folder, folder_ + "/");

  project_folder.clear();
  {
    std::filesystem::path here = std::filesystem::current_path();
    // The bare name can only be opened from inside the folder, so the working directory is changed
    // for this one call. It is process-wide and is put back before the check.
    std::filesystem::current_path(folder_);
    find_project_folder("plain.prj");
    std::filesystem::current_path(here);
  }
  EXPECT_EQ(project_folder, "");

  testing::internal::CaptureStderr();
  find_project_folder(folder_ + "/absent.prj");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error opening project file named: " + folder_ + "/absent.prj\n");
}
