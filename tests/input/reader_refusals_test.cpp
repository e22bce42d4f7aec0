// Inputs that once crashed, hung or allocated gigabytes: each is run through
// the torva program on the 3 x 3 example watershed and must end at once with
// a message naming the file (and its line) and the failure status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::run_command;
using test_support::temp_folder;
using test_support::write_file;

// The example project; the cards of a case follow on line 22 and later, so a
// repeated card overrides the one above.
const char* const base_cards =
    "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\nSUMMARY run.sum\n"
    "OUTLET_HYDRO run.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\n"
    "TIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 5\nMAP_FREQ 60\nMANNING_N 0.1\n"
    "PRECIP_UNIF\nRAIN_INTENSITY 20\nRAIN_DURATION 10\nTOT_TIME 30\n";

std::string grid_header(const std::string& rows, const std::string& cols) {
  return "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: " + rows + "\ncols: " + cols + "\n";
}

// A case is the example project plus what differs from it. Empty cards leave the project text as
// it is, and a file with the name of an example file takes its place. The last field has a
// default, so only the cases that start the program on something other than run.prj give it.
struct refusal_case {
  const char* what;
  std::string cards;                                      // added after the example's cards
  std::vector<std::pair<std::string, std::string>> files;  // written into the folder
  std::vector<std::string> messages;  // each printed; {prj} and {dir} stand for the project and its folder
  std::string project = "run.prj";    // what the program is given, relative to the folder
};

// Replaces each occurrence of the key, as some messages hold {prj} twice. A text without the key
// comes back unchanged. The key must not be empty, since an empty string is found at every
// position.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
  // The search goes on behind the inserted value, so a value that contains the key is not replaced
  // again and the loop ends.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

TEST(ReaderRefusals, EveryFuzzFindingEndsWithItsMessageAndFailureStatus) {
  // The example's own mask is read once, written into the folder of each case, and used again
  // after the run to see whether it was changed. The source folder comes from a macro set by the
  // build.
  const std::string mask = read_file(std::string(TORVA_SOURCE_DIR) + "/examples/minimal/minimal.msk");
  // There is no newline in these 100000 characters, so a reader that waits for the end of the
  // first line before it looks at the magic word has to take in the whole file.
  std::string long_first_line(100000, 'A');
  const std::vector<refusal_case> cases = {
      // Project-file numbers, refused at option-check time before any use.
      {"time step not a number", "TIMESTEP nan\n", {},
       {"Error: TIMESTEP nan on line 22 of the project file {prj}: the value is not a finite "
        "number.\n"}},
      {"start date not numbers", "START_DATE x y z\n", {},
       {"Error: START_DATE on line 22 of the project file {prj}: its date and time values must "
        "be whole numbers.\n"}},
      {"start day beyond the int range", "START_DATE 2020 6 2147483647\n", {},
       {"Error: START_DATE 2020 6 2147483647 on line 22 of the project file {prj}: the date"}},
      {"month 13", "START_DATE 2020 13 1\n", {},
       {"Error: START_DATE 2020 13 1 on line 22 of the project file {prj}"}},
      {"hydrograph interval 1e300", "HYD_FREQ 1e300\n", {},
       {"Error: HYD_FREQ 1e+300 on line 22 of the project file {prj}: the hydrograph interval "
        "holds more time steps than can be counted.\n"}},
      {"map interval of 2^31-1 minutes", "MAP_FREQ 2147483647\n", {},
       {"Error: MAP_FREQ 2147483647 on line 22 of the project file {prj}"}},
      {"outlet row x cols overflows", "OUTROW 2147483647\n", {},
       {"Error: OUTROW 2147483647 on line 22 of the project file {prj}: the outlet row must lie "
        "in the grid.\n"}},
      {"rain duration -2^31", "RAIN_DURATION -2147483648\n", {},
       {"Error: RAIN_DURATION -2147483648 on line 22 of the project file {prj}: the duration "
        "must be 0 minutes or more.\n"}},
      {"no rows", "ROWS 0\n", {}, {"Error: ROWS 0 on line 22 of the project file {prj}"}},
      {"rows x cols beyond any grid", "ROWS 1000\nCOLS 2000000000\n", {},
       {"Error: COLS 2000000000 on line 23 of the project file {prj}: ROWS x COLS gives "
        "2000000000000 cells"}},
      {"negative cell size", "GRIDSIZE -30\n", {},
       {"Error: GRIDSIZE -30 on line 22 of the project file {prj}"}},

      // Grid headers, checked before any row is read.
      {"mask header cols 2^31-1", "", {{"minimal.msk", grid_header("3", "2147483647") + "1 1 1\n"}},
       {"Error: the header (lines 5 and 6) gives rows 3 and cols 2147483647; the project grid "
        "has 3 rows and 3 columns. Map: minimal.msk\n",
        "Incorrect number of columns in map: minimal.msk\n"}},
      {"2 KB mask saying 1,000 x 2e9", "",
       {{"minimal.msk", grid_header("1000", "2000000000") + std::string(2000, '1')}},
       {"gives rows 1000 and cols 2000000000",
        "Incorrect number of rows and columns in map: minimal.msk\n"}},
      {"mask row longer than cols", "",
       {{"minimal.msk", grid_header("3", "3") + "1 1 1\n1 1 1 1\n1 1 1\n"}},
       {"Error: line 9 holds values beyond the 3 rows x 3 cols of the header of map: "
        "minimal.msk\n"}},
      {"elevation row longer than cols", "",
       {{"minimal.ele", grid_header("3", "3") + "10 10 10\n10 10 10 10\n10 10 10\n"}},
       {"Error: row 2 (line 8) holds more than the 3 values of cols in map: minimal.ele\n"}},

      // Files that are not regular files.
      {"project file is a folder", "", {}, {"Error: The project file {prj} is a folder, not a file.\n"},
       "folder.prj"},
      {"project file is /dev/zero", "", {},
       {"Error: The project file /dev/zero is not a regular file (a device, pipe or socket).\n"},
       "/dev/zero"},
      {"first line without an end", "", {{"long.prj", long_first_line}},
       {"File Does not Appear to be a Valid TORVA/PLOVEX Project file\n"}, "long.prj"},
      {"time series file /dev/zero", "TIME_SERIES_FILE /dev/zero\n", {},
       {"Error: Time series file [/dev/zero] is not a regular file (a device, pipe or socket)\n"}},
      {"time series file a folder", "TIME_SERIES_FILE folder.prj\n", {},
       {"Error: Time series file [folder.prj] is a folder, not a file\n"}},

      // Outputs over inputs.
      {"summary naming the project file", "SUMMARY run.prj\n", {},
       {"Error: the output file {prj} is the input {prj} of this run; an output may not be "
        "written over the project file or an input.\n"}},
      {"summary naming the elevation grid", "SUMMARY minimal.ele\n", {},
       {"Error: the output file {dir}/minimal.ele is the input minimal.ele of this run"}},
      // Map, dataset and flood-grid files, opened after the other outputs.
      {"depth dataset naming the elevation grid", "MAP_TYPE 1\nDEPTH minimal.ele\n", {},
       {"Error: the output file {dir}/minimal.ele is the input minimal.ele of this run"}},
      {"binary discharge dataset naming the mask", "MAP_TYPE 2\nDISCHARGE minimal.msk\n", {},
       {"Error: the output file {dir}/minimal.msk is the input minimal.msk of this run"}},
      {"flood grid naming the elevation grid", "MAP_TYPE 0\nFLOOD_GRID minimal.ele\n", {},
       {"Error: the output file {dir}/minimal.ele is the input minimal.ele of this run"}},
      {"numbered depth map naming the elevation grid",
       "MAP_TYPE 0\nDEPTH ./\nELEVATION depth.0001.asc\n",
       {{"depth.0001.asc", grid_header("3", "3") + "12 11 12\n11 10.5 11\n11 10 11\n"}},
       {"Error: the output file {dir}/./depth.0001.asc is the input depth.0001.asc of this run"}},

      // Counts that size tables before their rows are read.
      {"NRGAG 2e9", "PRECIP_FILE rain.gag\n",
       {{"rain.gag", "EVENT big\nNRGAG 2000000000\nNRPDS 2\nCOORD 45 45\nGAGES 2020 6 1 12 0 0\n"}},
       {"NRGAG 2000000000 with NRPDS 2 (read up to line 3) of the precipitation file rain.gag",
        "Unexpected end of file in rain gage data file.\n"}},
      {"NRGAG x NRPDS", "PRECIP_FILE rain.gag\n",
       {{"rain.gag", "EVENT wide\nNRGAG 50000\nNRPDS 90000\nCOORD 45 45\n"}},
       {"NRGAG 50000 with NRPDS 90000 (read up to line 3) of the precipitation file rain.gag"}},
      {"lake number 2e9", "OVERLAND_LAKE_MAP lakes.map\nOVERLAND_LAKE_FILE lakes.dat\n",
       {{"lakes.map", grid_header("3", "3") + "0 0 0\n0 2000000000 0\n0 0 0\n"},
        {"lakes.dat", "TORVA_OVERLAND_LAKE_FILE\nLAKE 1 11 0\n"}},
       {"The overland lake map lakes.map gives the cell of row 2, column 2 (line 8) the lake\n"
        "number 2000000000, but the overland lake file lakes.dat is too short"}},
      {"soil moisture location count 2e9",
       "IN_THETA_LOCATION theta.loc\nOUT_THETA_LOCATION theta.out\n",
       {{"theta.loc", "2000000000\n1 1\n"}},
       {"Error: the count 2000000000 on line 1 of the location file theta.loc gives more "
        "locations than the rest of the file can hold, exiting\n"}},
  };

  const std::string elevation =
      read_file(std::string(TORVA_SOURCE_DIR) + "/examples/minimal/minimal.ele");
  // Gives the elevation text that should be on disk after the run: the case's own if it brings
  // one, otherwise the example's. Both returns must have the same type for the lambda to compile,
  // and both give a std::string copy.
  auto elevation_of = [&](const refusal_case& c) {
    for (const auto& f : c.files)
      if (f.first == "minimal.ele") return f.second;
    return elevation;
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is made inside the loop, so no case finds the outputs or replaced inputs of the
    // one before.
    temp_folder dir;
    write_file(dir.file("minimal.msk"), mask);
    write_file(dir.file("minimal.ele"), elevation);
    // A folder with the name of a project file is needed by the cases that pass a folder where a
    // file belongs. It is made for every case to keep the set-up the same.
    ASSERT_EQ(mkdir(dir.file("folder.prj").c_str(), 0755), 0);
    const std::string project_text = base_cards + c.cards;
    write_file(dir.file("run.prj"), project_text);
    // The case's files are written last. In the other order the example's mask or elevation would
    // overwrite the faulty one and the run would have nothing to refuse.
    for (const auto& f : c.files) write_file(dir.file(f.first), f.second);
    // An absolute name such as /dev/zero is passed as it stands. The others become full paths in
    // the folder, which is also the form the program prints and {prj} stands for.
    const std::string prj = c.project[0] == '/' ? c.project : dir.file(c.project);
    // The change of folder lets relative names in the cards, such as minimal.msk, be found.
    // Standard error is joined to standard output, so a message counts whichever stream it uses.
    // The quotes keep a path with blanks in one piece.
    const auto r = run_command("cd '" + dir.path() + "' && '" TORVA_EXE "' '" + prj + "' 2>&1");
    // The status must be exactly 1. A shell reports a program ended by a signal with a status
    // above 128, so a crash does not pass as a refusal.
    EXPECT_EQ(r.exit_status, 1) << r.output;
    for (const std::string& m : c.messages) {
      // The placeholders are filled in per case because the folder is known only at run time. For
      // instance "{dir}/./depth.0001.asc" becomes the path as the program builds it from DEPTH ./
      // and the map number.
      const std::string text = replaced(replaced(m, "{prj}", prj), "{dir}", dir.path());
      EXPECT_NE(r.output.find(text), std::string::npos)
          << "expected: " << text << "\noutput:\n" << r.output;
    }
    // Nothing the run was refused for has been written over.
    EXPECT_EQ(read_file(dir.file("run.prj")), project_text);
    // Opening a file for writing empties it at once. Comparing the contents shows whether the
    // check for an output over an input came before the open, which the message alone would not
    // tell.
    EXPECT_EQ(read_file(dir.file("minimal.ele")), elevation_of(c));
    for (const auto& f : c.files) EXPECT_EQ(read_file(dir.file(f.first)), f.second) << f.first;
    // A mask brought by the case was already compared in the loop above. The example's mask is
    // compared only when the case left it in place, otherwise the check would expect the wrong
    // text.
    bool own_mask = false;
    for (const auto& f : c.files) own_mask = own_mask || f.first == "minimal.msk";
    if (!own_mask) {
      EXPECT_EQ(read_file(dir.file("minimal.msk")), mask);
    }
  }
}

// An unreadable project file is there: the run says it cannot be read, not
// that it was not found. The superuser reads every file, so as root the
// program is run as the user nobody (through setpriv), or the test skips.
TEST(ReaderRefusals, UnreadableProjectFileSaysItCannotBeRead) {
  std::string runner;
  if (geteuid() == 0) {
    // The trial run with the command true shows whether setpriv exists and may change the user
    // here. If not, the test is skipped, because root would read the file and the refusal could
    // not occur.
    if (run_command("setpriv --reuid=65534 --regid=65534 --clear-groups true").exit_status != 0)
      GTEST_SKIP() << "running as root without a way to drop the read permission";
    runner = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  temp_folder dir;
  // Temporary folders are often closed to other users. The user the program runs as must be able
  // to enter this one, or the access would fail at the folder and not at the file.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string prj = dir.file("run.prj");
  write_file(prj, base_cards);
  // Mode 0 denies reading to the file's owner too, so the test also works for an ordinary user
  // without setpriv. It is set after the text has been written.
  ASSERT_EQ(chmod(prj.c_str(), 0), 0);
  const auto r = run_command("cd '" + dir.path() + "' && " + runner + "'" TORVA_EXE "' '" + prj + "' 2>&1");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.output.find("Error: The project file " + prj +
                          " cannot be read (permission denied).\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("was not found"), std::string::npos) << r.output;
}

}  // namespace
