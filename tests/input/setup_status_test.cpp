// Every refusal of the loading, option checks, file opening and time-step
// set-up, each from a small project: its status code, the texts its message
// names and the step after which the run stops.
#include <string>
#include <vector>

#include "run/driver.h"
#include "setup_chain_fixture.h"

namespace {

// One project that the set-up must refuse, and what the refusal must leave behind. run_chain
// writes the cards after the base project, so a repeated card stands below the base's own:
// "RAIN_DURATION 0" follows "RAIN_DURATION 60" and still has to give code 11. The code and texts
// are those of the first status met by the check between the steps, not of the last one.
struct refusal_case {
  const char* name;
  std::string cards;     // added to the base project ("@/" is the temporary folder)
  int code;
  const char* step;      // the step after which the run stops
  // An empty text is not the same as "*": it demands that the status left the text empty, while
  // "*" skips the comparison.
  std::string item;      // expected item text ("@/" expanded), or "*" for any
  std::string file;      // expected file text, or "*" for any
};

// Cards of a long-term run that passes the option checks and opens its files.
const std::string long_term_ok =
    "LONG_TERM\nET_CALC_DEARDORFF\nINF_REDIST\nALBEDO @/in.txt\nHMET_KAL @/in.txt\n";
// Names one source each for porosity and conductivity, so that cases built on it fail on their own
// cards (42 for SACRAMENTO, 45 for QOR) and not on a doubled source (38, 40). It has to stay above
// refusal_cases: objects of one source file are initialised in order, and the table joins this
// string into its cards while it is being built.
const std::string gw_ok =
    "WATER_TABLE @/in.txt\nGW_SIMULATION\nGW_UNIF_POROSITY 0.3\nGW_UNIF_HYCOND 0.1\n";

class SetupRefusalTest : public SetupChainTest,
                         public ::testing::WithParamInterface<refusal_case> {};

// A run that passes every step leaves code 0 and an empty step name, so a refusal that no longer
// happens fails both of the first comparisons; the captured output is printed with the first.
TEST_P(SetupRefusalTest, StopsWithItsCodeAndTexts) {
  const refusal_case& c = GetParam();
  const chain_result r = run_chain(c.cards);
  EXPECT_EQ(r.code, c.code) << r.out;
  EXPECT_EQ(r.stopped_after, c.step);
  if (c.item != "*") {
    // The expected item is cut to 59 characters before comparing, so a longer text would have to
    // come back cut at that length. The paths in the table stay below it: the folder takes 23
    // characters and "/no_dir/con.out" 15, together 38. The file text is compared whole.
    EXPECT_EQ(r.item, expand(c.item).substr(0, 59));
  }
  if (c.file != "*") {
    EXPECT_EQ(r.file, expand(c.file));
  }
  EXPECT_FALSE(r.message.empty());
  // The reporter printed the message.
  EXPECT_NE(r.out.find(r.message), std::string::npos);
}

// Each case carries enough cards to get past the checks that would stop it earlier, so moving or
// adding a check can change the code a case meets. From NoVegHeight on the cards grow by one:
// ALBEDO alone gives 22, with VHEIGHT 23, with TCOEFF 24, with CANOPY 25. Names with "no_dir" make
// an output file impossible to open, because that folder is not created.
const refusal_case refusal_cases[] = {
    {"MapType4", "MAP_TYPE 4\n", 5, "load_project", "*", "*"},
    {"ManningAndRoughness", "MANNING_N 0.05\nROUGHNESS @/in.txt\n", 6, "check_project_options",
     "*", "*"},
    {"TwoEtMethods", "LONG_TERM\nET_CALC_PENMAN\nET_CALC_DEARDORFF\n", 7,
     "check_project_options", "*", "*"},
    {"TwoHmetFormats", "HMET_SURFAWAYS @/in.txt\nHMET_SAMSON @/in.txt\n", 8,
     "check_project_options", "*", "*"},
    {"NoEtMethod", "LONG_TERM\n", 9, "check_project_options", "*", "*"},
    {"ZeroRainDuration", "RAIN_DURATION 0\n", 11, "check_project_options", "*", "*"},
    {"LongTermGreenAmpt",
     "LONG_TERM\nET_CALC_PENMAN\nGREEN_AMPT\nALBEDO @/in.txt\nVHEIGHT @/in.txt\n"
     "TCOEFF @/in.txt\nCANOPY @/in.txt\nWILTING_POINT @/in.txt\n",
     20, "check_project_options", "*", "*"},
    {"NoAlbedo", "LONG_TERM\nET_CALC_DEARDORFF\nINF_REDIST\n", 21, "check_project_options", "*",
     "*"},
    {"NoVegHeight", "LONG_TERM\nET_CALC_PENMAN\nINF_REDIST\nALBEDO @/in.txt\n", 22,
     "check_project_options", "*", "*"},
    {"NoTransCoeff", "LONG_TERM\nET_CALC_PENMAN\nINF_REDIST\nALBEDO @/in.txt\nVHEIGHT @/in.txt\n",
     23, "check_project_options", "*", "*"},
    {"NoCanopy",
     "LONG_TERM\nET_CALC_PENMAN\nINF_REDIST\nALBEDO @/in.txt\nVHEIGHT @/in.txt\nTCOEFF @/in.txt\n",
     24, "check_project_options", "*", "*"},
    {"NoWiltingPoint",
     "LONG_TERM\nET_CALC_PENMAN\nINF_REDIST\nALBEDO @/in.txt\nVHEIGHT @/in.txt\nTCOEFF @/in.txt\n"
     "CANOPY @/in.txt\n",
     25, "check_project_options", "*", "*"},
    {"RichardsWithoutDeltaZ", "INF_RICHARDS\nWATER_TABLE @/in.txt\nGW_SIMULATION\n", 32,
     "check_project_options", "*", "*"},
    {"ImplicitChannel", "CHAN_DRAIN\n", 35, "check_project_options", "*", "*"},
    {"TwoPorosities",
     "WATER_TABLE @/in.txt\nGW_SIMULATION\nGW_POROSITY_MAP @/in.txt\nGW_UNIF_POROSITY 0.3\n", 38,
     "check_project_options", "*", "*"},
    {"TwoConductivities",
     "WATER_TABLE @/in.txt\nGW_SIMULATION\nGW_UNIF_POROSITY 0.3\nGW_HYCOND_MAP @/in.txt\n"
     "GW_UNIF_HYCOND 0.1\n",
     40, "check_project_options", "*", "*"},
    {"GroundwaterAndSacramento", gw_ok + "SACRAMENTO @/in.txt\n", 42, "check_project_options",
     "*", "*"},
    {"QorWithoutPartner", "QOR\n", 43, "check_project_options", "*", "*"},
    {"QorNegativeEvent", "QOR\nVOLP v.txt\nQOR_EVENT_NUM -3\n", 44, "check_project_options",
     "*", "*"},
    {"QorWithGroundwater", "QOR\nVOLP v.txt\n" + gw_ok, 45, "check_project_options", "*", "*"},
    {"VolpWithoutQor", "VOLP v.txt\n", 46, "check_project_options", "*", "*"},
    {"MissingMask", "WATERSHED_MASK @/nothing.asc\n", 4, "open_project_files", "watershed mask",
     "@/nothing.asc"},
    {"LongTermWithoutWeather", "LONG_TERM\nET_CALC_DEARDORFF\nINF_REDIST\nALBEDO @/in.txt\n", 4,
     "open_project_files", "hydromet data", ""},
    {"GreenAmptMissingKs", "GREEN_AMPT\nCONDUCTIVITY @/none.asc\n", 4, "open_project_files", "Ks",
     "@/none.asc"},
    {"ThetaOutputUnwritable",
     "IN_THETA_LOCATION @/in.txt\nOUT_THETA_LOCATION @/no_dir/theta.out\n", 48,
     "open_project_files", "@/in.txt", "@/no_dir/theta.out (out_theta_location_file)"},
    {"ConcentrationOutputUnwritable",
     "CHAN_EXPLIC\nSTREAM_CELL @/in.txt\nCHANNEL_INPUT @/in.txt\nIN_HYD_LOCATION @/in.txt\n"
     "OUT_HYD_LOCATION @/hyd_loc.out\nOUT_CON_LOCATION @/no_dir/con.out\n",
     49, "open_project_files", "@/no_dir/con.out", "@/in.txt"},
    {"DepthOutputUnwritable", "OUT_DEP_LOCATION @/no_dir/dep.out\n", 50, "open_project_files",
     "@/no_dir/dep.out", ""},
    {"HydrographOutputUnwritable",
     "IN_HYD_LOCATION @/in.txt\nOUT_HYD_LOCATION @/no_dir/hyd.out\n", 51, "open_project_files",
     "@/no_dir/hyd.out", "@/in.txt"},
    {"TimeStepTooShort", "TIMESTEP 0.0005\n", 52, "setup_time_steps", "*", "*"},
    {"NoOutletSlope", "OUTSLOPE 0\n", 56, "setup_time_steps", "*", "*"},
    {"LongTermSouthernLatitude", long_term_ok + "LATITUDE -33\nLONGITUDE 100\nGMT 2\n", 57,
     "setup_time_steps", "*", "*"},
    {"LongTermWithoutGmt", long_term_ok + "LATITUDE 40\nLONGITUDE 100\n", 58, "setup_time_steps",
     "*", "*"},
};

// The case name becomes the end of the test name, as in
// Codes/SetupRefusalTest.StopsWithItsCodeAndTexts/MapType4. GoogleTest needs these names to be
// unique and made of letters and digits, so a new row needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Codes, SetupRefusalTest, ::testing::ValuesIn(refusal_cases),
                         [](const ::testing::TestParamInfo<refusal_case>& tp) {
                           return std::string(tp.param.name);
                         });

TEST_F(SetupChainTest, MissingProjectFileIsCodeThree) {
  // Goes around write_project, which would create the file, and hands over a path where nothing
  // was written.
  const chain_result r = run_chain_on(path("no_such.prj"));
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.stopped_after, "load_project");
  EXPECT_EQ(r.message, "Error: The specified project file was not found.\n");
}

// The item "Ks" is placed in front of "file" and the path goes on a line of its own. The summary
// file is read while the record still holds it, since the fixture closes the output files only
// when the record is dropped; the echoed text must therefore have reached the disk by then.
TEST_F(SetupChainTest, OpenFailureMessageNamesRoleAndPath) {
  const chain_result r = run_chain("GREEN_AMPT\nCONDUCTIVITY @/none.asc\n");
  EXPECT_EQ(r.message,
            "Error: Unable to open Ks file.\n  (File: " + path("none.asc") + ")\n");
  // The summary file was opened before, so the message is echoed into it.
  EXPECT_NE(read("summary.txt").find("Error: Unable to open Ks file."), std::string::npos);
}

TEST_F(SetupChainTest, ThetaOutputMessageNamesBothFiles) {
  const chain_result r =
      run_chain("IN_THETA_LOCATION @/in.txt\nOUT_THETA_LOCATION @/no_dir/theta.out\n");
  // For this code the file text holds the output path with its role in brackets and the item holds
  // the input path, so the message prints the file first and the item second. Code 49 has the two
  // the other way round in the table above.
  EXPECT_EQ(r.message, "Error: Can't open theta location output file: " + path("no_dir/theta.out") +
                           " (out_theta_location_file)\nYou specify the name of the output file "
                           "which will contain the soil moisture\nordinates at the points "
                           "specified in the file " +
                           path("in.txt") +
                           "\nThis is done by using the OUT_THETA_LOCATION card in the project "
                           "file.\n");
}

TEST_F(SetupChainTest, GroundwaterWarningsAreReportedAtOnceAndTheChecksGoOn) {
  // No porosity and no conductivity source: warnings 39 and 41, then refusal 42.
  const chain_result r =
      run_chain("WATER_TABLE @/in.txt\nGW_SIMULATION\nSACRAMENTO @/in.txt\n");
  // The check looks at the status only after the whole step, when it holds 42. Warnings 39 and 41
  // can be seen only in the printed output, which is why they are searched for there.
  EXPECT_EQ(r.code, 42);
  // Both warnings begin with the same words, so each search text has to reach the word that
  // differs, "porosity" here and "hydraulic" below.
  const std::size_t w39 = r.out.find("Warning: You have specified neither spatially-varied, "
                                     "uniform, or mapping table porosity");
  const std::size_t w41 = r.out.find("Warning: You have specified neither spatially-varied, "
                                     "uniform, or mapping table hydraulic");
  // Both positions must be real before they are compared: npos is the largest value of its type,
  // so a missing second warning would otherwise pass the order test.
  ASSERT_NE(w39, std::string::npos) << r.out;
  ASSERT_NE(w41, std::string::npos) << r.out;
  EXPECT_LT(w39, w41);
}

TEST_F(SetupChainTest, WarningsAloneLetTheRunGoOn) {
  // HYD_FREQ 0 comes after the base card HYD_FREQ 5 and brings in the default of one hour. No
  // porosity or conductivity source is given either, so the option checks have something to warn
  // about as well.
  const chain_result r = run_chain("WATER_TABLE @/in.txt\nGW_SIMULATION\nGW_BOUNDFILE @/in.txt\n"
                                   "AQUIFER_BOTTOM @/in.txt\nHYD_FREQ 0\n");
  EXPECT_EQ(r.stopped_after, "") << r.out;
  EXPECT_EQ(status.fatal, 0);
  EXPECT_NE(r.out.find("Warning: Write hydrograph time step not specified, defaulting to 1 hour."),
            std::string::npos);
  // The step count rests on the base card TIMESTEP 10: 3600 s / 10 s = 360. The base value of 5
  // minutes would have given 30.
  EXPECT_EQ(rec_->hyd_freq_steps, 360);  // 60 minutes of 10 s steps
}

TEST_F(SetupChainTest, OverlongJoinedNameIsRefusedNotCut) {
  // The name is 1020 characters by itself; with the 23 characters of the temporary folder and a
  // slash in front it would be 1044. The refusal has to come while loading, before any option
  // check sees the QOR and VOLP pair.
  const std::string token(1020, 'v');
  const chain_result r = run_chain("QOR\nVOLP " + token + "\n");
  EXPECT_EQ(r.code, 4000);
  EXPECT_EQ(r.stopped_after, "load_project");
  EXPECT_NE(r.out.find("VOLP"), std::string::npos);
}

// A refused configuration stops before any file is opened: no output file,
// no "Running....", but the run time is still logged.
TEST_F(SetupChainTest, RefusedOptionsStopTheRunBeforeAnyFileIsCreated) {
  const std::string prj = write_project("MANNING_N 0.05\nROUGHNESS @/in.txt\n");
  testing::internal::CaptureStdout();
  // Calls the driver itself and not the fixture's chain, so the fixture's own record stays empty
  // and TearDown has no files to close for it.
  const int result = run_project("project.prj", prj, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  // The driver returns 0 for a refused project too; the refusal shows only in the printed text and
  // in what was not created.
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("Error: You have specified both spatially-varied and uniform Manning"),
            std::string::npos);
  EXPECT_EQ(out.find("Running...."), std::string::npos);
  // The base cards name both of these files, so their absence shows that the stop came before the
  // opening step.
  EXPECT_FALSE(exists("summary.txt"));
  EXPECT_FALSE(exists("outlet.hyd"));
  // The log is looked for in the temporary folder because SetUp made that the output folder.
  EXPECT_NE(read("out_time.out").find("total time (s): "), std::string::npos);
}

}  // namespace
