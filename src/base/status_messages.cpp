// The fixed messages of the status codes 1..136 that every routine of a run
// may raise; report_status composes them with the status record's item, file
// name and two values.
#include <cstddef>
#include <string>

#include "base/status.h"

namespace {

// Turns a numeric status code into its severity and its finished message text. A constant table
// holds code c at index c - 1, a layout checked at compile time, and one lookup by position serves
// both public functions. status_message copies the chosen text and fills its brace-marked fields
// from the record passed in, while status_is_warning reads the flag stored beside that text.
// Nothing here prints or changes the record: report_status does both, asking for the text first
// and for the severity after it. A code outside the table yields an empty message and does not
// count as a warning.
struct status_text {
  // Read only by table_in_code_order. The lookup goes by position, so this number serves to prove
  // at compile time that the position is right.
  int code;
  // This flag alone decides the severity; the wording of the text is not consulted. Code 38 has no
  // "Error:" in its text and is still fatal, because its flag is false. For a warning,
  // report_status puts back the fatal flag it saved beforehand, so an error raised earlier in the
  // run stays in force.
  bool warning;      // reporting it leaves the fatal flag clear
  // The characters go out as they stand apart from the fields, and no line end is added, so a
  // newline has to be part of the literal. The text is not a printf format: a percent sign needs
  // no doubling, and an opening brace is reserved for the four field names.
  const char* text;  // {item}, {file}, {value1}, {value2} mark inserted fields; null: no message
};

// clang-format off
constexpr status_text status_table[] = {
    {1, false,
     "Error: Can't open file debug.out\n"},
    {2, false,
     "Error: You must give the name of a valid TORVA project file as a command line\n"
     "argument.\n"},
    {3, false,
     "Error: The specified project file was not found.\n"},
    {4, false,
     "Error: Unable to open {item} file.\n"
     "  (File: {file})\n"},
    {5, false,
     "Error: TORVA not compiled with ZENF, but ZENF file format specified\n"},
    {6, false,
     "Error: You have specified both spatially-varied and uniform Manning roughness\n"
     "using both the ROUGHNESS and MANNING_N project file cards.  Only one of\n"
     "these may be specified.  Select only one option.\n"},
    {7, false,
     "Error: You have specified both the Penman Montieth and Deardorff\n"
     "evapo-transpiration calculation methods.  Only one may be \n"
     "specified for long-term simulations.  Select only one method.\n"},
    {8, false,
     "Error: You have specified two of either the Surface Airways, SAMSON, or KAL\n"
     "hydromet. file input type.  Only one file type may be specified for GINT-\n"
     "term simulations.  Select only one method.  Check your project file.\n"},
    {9, false,
     "Error: You have specified neither the Penman Montieth or Deardorff\n"
     "evapo-transpiration calculation methods.  One method must be \n"
     "specified for long-term simulations.  Select only one method.\n"},
    {10, false,
     "Error: You have specified both a rain gage file, and uniform rainfall\n"
     "options.  These options are mutually exclusive.  Please select\n"
     "only one option.\n"},
    {11, false,
     "Error: You have an error in your input due to one of the following:\n"
     "\n"
     " - You have not specified a precipitation card in your project file.\n"
     "   One of either PRECIP_UNIF or PRECIP_FILE must be specified.\n"
     "   The PRECIP_FILE card must be followed by the name of the precipitation\n"
     "   input data file.  If PRECIP_UNIF is specified, then the RAIN_DURATION\n"
     "   and RAIN_INTENSITY cards must also be given, followed by the proper values\n"
     " - You have specified spatially-uniform rainfall with either a zero\n"
     "   rate or duration.  Please check that your rain rate in mm/h or\n"
     "   rain duration in minutes are both non-zero.\n"},
    {12, false,
     "Error: The number of X-windows plot ordinates {value1} is greater than the dimension of the array {value2}\n"},
    {13, false,
     "Error: The project file specifies X-Windows plotting, but does not specify what to plot.\n"
     "You must include one or more of the following cards: XRAIN, XDEPTH, or XINFDEP\n"},
    {14, true,
     "Warning: X-Windows Graphics Warning:\n"
     "The project file specifies X-Windows plotting of channel flow depth, but does\n"
     "not specify a channel routing method card.  This plotting routine\n"
     "can only plot channel flow depth when using channel routing.  Plotting of\n"
     "channel flow depth disabled.\n"
     "You must include the one of the following cards: CHAN_EXPLIC to enable\n"
     "plotting of channel flow depth in an X-window.\n"
     "\n"},
    {15, false,
     "Error: The project file specifies X-Windows plotting, but does not specify how often to plot.\n"
     "You must include the following card: X_FREQ  N, where N is the plotting frequency.\n"},
    {16, true,
     "Warning: X-Windows Graphics Warning:\n"
     "The project file specifies X-Windows plotting of infiltrated depth, but does\n"
     "not specify an infiltration method card.  This plotting routine\n"
     "currently only plots infiltrated depth when using the Green & Ampt or\n"
     "Green & Ampt with redistribution methods.  Plotting of infiltrated depth\n"
     "disabled.\n"
     "You must include the one of the following cards: INF_REDIST or GREEN_AMPT\n"
     "to enable plotting of infiltrated depth in an X-window.\n"
     "\n"},
    {17, true,
     "X-Windows Graphics Warning:\n"
     "The project file specifies X-Windows plotting of soil surface moisture, but\n"
     "does not specify an infiltration method card.  This plotting routine\n"
     "currently plots soil surface water content when using the Green & Ampt,\n"
     "Green & Ampt with redistribution or Richards Equation.  Plotting of soil\n"
     "surface water content disabled.\n"
     "You must include the one of the following cards: INF_REDIST, GREEN_AMPT\n"
     "or INF_RICHARDS to enable plotting of surface water content in an X-window.\n"
     "\n"},
    {18, false,
     "Error: The project file specifies both plotting of cumulative infiltrated depth via the\n"
     "XINFDEP card and plotting of soil surface water content via the XSURF card.\n"
     "Only one of the cards may be present in the project, because they are drawn\n"
     "in the same region of the X-Window.  Remove one of the cards.\n"},
    {19, false,
     "Error: Either your XWIN_WIDTH is less than 750 or XWIN_HEIGHT is less than 500 pixels.\n"
     "These are the minimum values that allow legible plotting in the X-Window.  Make\n"
     "the values in your project file at least as large as these lower limits.\n"
     "Advanced apologies to those executing this program on a Palm Pilot.\n"},
    {20, false,
     "Error: For long-term simulations, you must specify the redistribution form\n"
     "of the Green and Ampt infiltration equation.  Redistribution requires\n"
     "values of pore distribution index and residual saturation in addition\n"
     "to the 4 standard Green and Ampt parameters (hydraulic conductivity,\n"
     "capillary head, porosity, and initial soil moisture content).\n"
     "\n"
     "Change the infiltration option to Green & Ampt with redistribution\n"
     "and specify the 6 required parameters.\n"},
    {21, false,
     "Error: Albedo values not specified for long term simulation. Check project file.\n"},
    {22, false,
     "Error: Vegetation height values not specified for Penman-Montieth long term simulation.\n"
     " Check project file.\n"},
    {23, false,
     "Error: Transmission coeff. values not specified for Penman-Montieth long term simulation.\n"
     " Check project file.\n"},
    {24, false,
     "Error: tomatal resistance values not specified for Penman-Montieth long term simulation.\n"
     " Check project file.\n"},
    {25, false,
     "Error: Wilting point values not specified for Penman-Montieth long term simulation.\n"
     " Check project file.\n"},
    {26, false,
     "Error: You have specified both Green and Ampt and multi-layered\n"
     "soil infiltration.  Please select only one in the \n"
     "project file.\n"},
    {27, false,
     "Error: You have specified both redistribution and multi-layered\n"
     "soil infiltration.  Please select only one in the \n"
     "project file. \n"},
    {28, false,
     "Error: You have specified both Green and Ampt and Richards\n"
     "soil infiltration.  Please select only one in the \n"
     "project file. \n"},
    {29, false,
     "Error: You have specified both Green and Ampt and Richards\n"
     "soil infiltration.  Please select only one in the \n"
     "project file. \n"},
    {30, false,
     "Error: You have specified both redistribution and Richards\n"
     "soil infiltration.  Please select only one in the \n"
     "project file. \n"},
    {31, false,
     "Error: You have specified both Layered Soil and Richards\n"
     "soil infiltration.  Please select only one in the \n"
     "project file. \n"},
    {32, false,
     "Error: Groundwater cell vertical grid size not specified in project file.\n"
     "If you are simulating the influence of the water table on Richards\n"
     "equation, you must put the AQUIFER_DELTA_Z card in the project file.\n"},
    {33, false,
     "Error: You have chosen both Green and Ampt and Redististribution\n"
     "Choose one or the other and try again\n"},
    {34, false,
     "Error: Both the drain and backwater channel initialization methods have been\n"
     "selected.  Only one method may be specified. \n"},
    {35, false,
     "Error: Preissmann implicit channel routing is not supported by TORVA.\n"
     "Select explicit channel routing method. \n"},
    {36, false,
     "Error: Both the implicit and explicit channel routing methods have been\n"
     "selected.  Only one method may be specified. \n"},
    {37, false,
     "Error: Both the explicit and mesh channel routing methods have been\n"
     "selected.  Only one method may be specified.  Program terminated\n"},
    {38, false,
     "You have specified both spatially-varied and uniform porosity for\n"
     "groundwater soil using both the gw_unif_porosity and gw_porosity_map\n"
     "project file cards. Only one of these may be specified.\n"
     "Select only one option.\n"},
    {39, true,
     "Warning: You have specified neither spatially-varied, uniform, or mapping table porosity for\n"
     "groundwater soil without using both the gw_unif_porosity and\n"
     "gw_porosity_map project file cards. Groundwater porosities will be the.\n"
     "same as those in the last layer of your soil input table.\n"},
    {40, false,
     "You have specified both spatially-varied and uniform hydraulic\n"
     "conductivity for groundwater soil using both the gw_unif_hycond and\n"
     "gw_hycond_map project file cards. Only one of these may be specified.\n"
     "Select only one option.\n"},
    {41, true,
     "Warning: You have specified neither spatially-varied, uniform, or mapping table hydraulic \n"
     "conductivity for groundwater soil without using both the gw_unif_hycond\n"
     "and gw_hycond_map project file cards. Groundwater hydraulic conductivies \n"
     "will be taken from the soil input table.\n"},
    {42, false,
     "Error: You have specified both groundwater routing and Sacramento soil moisture\n"
     "accounting.  These two methods are mutually-exclusive.  Use one or the other.\n"},
    {43, false,
     "Error: You have specified that TORVA is being run within QOR, but you did\n"
     "not specify the model(s) that are being co-run.  The present options are:\n"
     "VOLP.  If you want to run with VOLP for instance, you must place the VOLP\n"
     "project file card in the project file. \n"},
    {44, false,
     "Error: TORVA is running within QOR in event mode.  The QOR_EVENT_NUM card\n"
     "was placed in the TORVA project file without an argument.  The\n"
     "QOR_EVENT_NUM card must be followed by a GINT int argument that specifies\n"
     "the event number to be simulated.  If 'QOR_EVENT_NUM 0' is specified,\n"
     "then TORVA writes out all available precip. events into the file named\n"
     "QOR_PRECIP.SUM, and terminates.  If the QOR_EVENT_NUM argument is greater than\n"
     "0, then that particular event is simulated.  Check the project file. \n"},
    {45, false,
     "Error: Groundwater simulations in TORVA within the QOR environment\n"
     "are not yet supported. \n"},
    {46, false,
     "Error: You have specified that TORVA is being run with VOLP, but you did\n"
     "not specify that TORVA is being run within the QOR environment.\n"
     "TORVA only runs with VOLP in the QOR environment.  You must place the\n"
     "QOR project file card in the project file, and pay close attention to\n"
     "start-up conditions. (e.g. QOR_EVENT_NUM card). \n"},
    {47, false,
     "Error: Unable to open ZENF data source {item}, {file}.\n"},
    {48, false,
     "Error: Can't open theta location output file: {file}\n"
     "You specify the name of the output file which will contain the soil moisture\n"
     "ordinates at the points specified in the file {item}\n"
     "This is done by using the OUT_THETA_LOCATION card in the project file.\n"},
    {49, false,
     "Error: Can't open concentration location output file: {item}\n"
     "You specify the name of the output file which will contain the concentration\n"
     "ordinates at the points specified in the file {file}\n"
     "This is done by using the OUT_CON_LOCATION card in the project file.\n"},
    {50, false,
     "Error: Can't open depth location output file: {item}\n"
     "You specify the name of the output file which will contain the depth\n"
     "ordinates at the points specified in the file {file}\n"
     "This is done by using the OUT_DEP_LOCATION card in the project file.\n"},
    {51, false,
     "Error: Can't open hydrograph location output file: {item}\n"
     "You specify the name of the output file which will contain the hydrograph\n"
     "ordinates at the points specified in the file {file}\n"
     "This is done by using the OUT_HYD_LOCATION card in the project file.\n"},
    {52, false,
     "Error: Time step is 0 seconds.\n"},
    {53, false,
     "Error: Time step is greater than 60 seconds.\n"},
    {54, false,
     "Error: The time step ({value1}) must be evenly divisible into 60 seconds.\n"},
    {55, true,
     "Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n"},
    {56, false,
     "Error: Outlet slope not specified.\n"},
    {57, false,
     "Error: Latitude and longitude of basin centroid required for long-term simulations.\n"
     "Specify these in the project file using keywords 'latitude' and 'longitude'\n"},
    {58, false,
     "Error: GMT time offset required for long-term simulations.\n"
     "Specify the offset in the project file using keyword 'GMT'\n"},
    {59, false,
     "Error: Can't open output file: {file}\n"},
    {60, false,
     "Error: Unable to open the ZENF file {file} for output.\n"},
    {61, false,
     "Error: Unable to open output data set group {file} for writing in the grid {item} of the ZENF file."},
    {62, false,
     "Error: Unable to create {file} map in the ZENF file\n"},
    {63, false,
     "Error: Unable to open output data set group {file} for writing in the stream {item} of the ZENF file."},
    {64, false,
     "Unable to open Mapping Table file: {file}\n"},
    {65, false,
     "Unable to open index file {file}\n"},
    {66, false,
     "Problem reading mapping table file -- no entries found in table {item} (NUM_IDS is 0)\n"},
    {67, false,
     "There is a problem with the wetlands index map.  It contains\n"
     "{value1} ID's, while the mapping table file contains {value2} ID's.\n"
     "The index map and mapping table file must have the same number\n"
     "of ID's. \n"},
    {68, false,
     "The number of wetland ids specified in the master table file \n"
     "is over 300!  This is highly unusual.  I'm bombing... in a   \n"
     "dazed and confused state.  So many wetlands!\n"},
    {69, false,
     "Error reading the contaminant transport tables in the mapping table file.\n"},
    {70, false,
     "Unexpected end of file in file: {file}\n"},
    {71, false,
     "Index ID exceeds table limit, file: {file} [row {value1}:col {value2}]\n"},
    {72, false,
     "Incorrect number of rows and columns in map: {file}\n"},
    {73, false,
     "Incorrect number of rows in map: {file}\n"},
    {74, false,
     "Incorrect number of columns in map: {file}\n"},
    {75, false,
     "Error: There were {value1} errors trying to open the nutrient output files.\n"
     "The last error was: unable to open nutrient output file {file}.\n"},
    {76, false,
     "Error: unable to open the aquatic environment file {file}.\n"},
    {77, false,
     "Error: The header for the aquatic environment file is invalid or does not match \n"
     " the current version. \n"
     " The aquatic environment file specified is: {file}\n"
     " The header should be : {item}"},
    {78, false,
     "Error: An index [{value1}] in the aquatic environment table is greater than the\n"
     "number of IDs specified [{value2}]\n"},
    {79, false,
     "Error: The NUTRIENTS card in the project file must be specified before the {item} card\n"},
    {80, false,
     "Error: Unable to open the nutrient file {file}\n"},
    {81, false,
     "Error: Unable to open the overland Aquatic Environment map.\n"},
    {82, false,
     "Error: Unable to open the nutrient summary file\n"},
    {83, false,
     "Error: Unable to open the overland pump file\n"},
    {84, false,
     "Error: The OV_BOUNDARY card has been specified in the project file but the \n"
     "       OVERLAND_BOUNDARY table was not found...\n"},
    {85, false,
     "Error: Incorrect usage of the RATING_CURVE card. It should be STRUCTTYPE RATING_CURVE \"elev series name\"\n"
     "The elevation series is missing\n"},
    {86, false,
     "Error: The elevation series for a RATING_CURVE card is not found. Make sure that the elevation series\n"
     " file is in the project file before the channel input file and that the elevation series is defined."},
    {87, false,
     "Error: Incorrect usage of the SCHEDULED_RELEASE card. It should be STRUCTTYPE SCHEDULED_RELEASE \"time series name\"\n"
     "The time series is missing\n"},
    {88, false,
     "Error: The time series for a SCHEDULED_RELEASE card is not found. Make sure that the time series\n"
     " file is in the project file before the channel input file and that the time series is defined."},
    {89, false,
     "Error: Incorrect usage of the RULE_CURVE card. It should be STRUCTTYPE RULE_CURVE \"elev series name\"\n"
     "The elevation series is missing\n"},
    {90, false,
     "Error: The elevation series for a RULE_CURVE card is not found. Make sure that the elevation series\n"
     " file is in the project file before the channel input file and that the elevation series is defined."},
    {91, false,
     "Error: The number of sediments specified in the SEDIMENTS table is {value1} while the number of sediments \n"
     "specified in the SED_EROS_PROPS table is {value2}. The values must match.\n"},
    {92, false,
     "Error: Sediment transport specified but sediments table missing in the .cmt file.\n"},
    {93, false,
     "Error: Unable to read the soil erosion properties table from mapping table file\n"},
    {94, false,
     "Error: 0.0 values for roughness found. Check the roughness map/table\n"},
    {95, true,
     "Warning: There are no segments in the Q3 segment map.\n"},
    {96, true,
     "Warning: The TORVA to Q3 internal segment flux option is turned on\n"
     "But there are no segments in the Q3 segment map or in the link-node to segment file.\n"},
    {97, false,
     "Error: In the Q3 internal stream flux to segment file, some link/node pairs \n"
     "refer to a segment of 0 or a segment that is not in the segment map file.\n"},
    {98, false,
     "Error: Unable to open the Q3 internal flux output file [{file}].\n"},
    {99, false,
     "Too many super-junctions (>1000!) in superlink.  Your network is too large.\n"},
    {100, false,
     "Too many nodes (>50!) in one link in superlink.  Your network is too large.\n"},
    {101, false,
     "Too many superlinks (>1000!) in superlink.  Your network is too large.\n"},
    {102, false,
     "Error in creating radar mapping to grid.\n"},
    {103, false,
     "Error: unable to read value for CALIB_COMP_DATA. Please provide one of DAILY, EVENT. \n"},
    {104, false,
     "Error: unable to read value for CALIB_OBJ_FUNC. Please provide one of RMSE, HMLE. \n"},
    {105, false,
     "Error: Calibration is turned on but one or more values for CALIB_COMP_DATA, CALIB_OBJ_FUNC are invalid.\n"},
    {106, false,
     "Error: Unable to calibration observed data file (CALIB_OBS_DATA) : {file}.\n"},
    {107, false,
     "Error: Invalid header line in the observed data file. Should be OBS_DATA_FILE.\n"},
    {108, false,
     "Error: Invalid NUM_LOCATIONS line in the observed data file. \n"
     "It should be the second line in the file.\n"},
    {109, false,
     "Error: Invalid NUM_DATA_POINTS line in the observed data file. \n"
     "It should be the third line in the file.\n"},
    {110, false,
     "Error: The number of output locations in the observed data file \n"
     "does not match the number of output locations in the outlet \n"
     "hydrograph file.\n"},
    {111, false,
     "Error: Invalid data line in the observed data file. Check file.\n"},
    {112, false,
     "Error: More event/daily values in the observed data file than specified by the NUM_DATA_POINTS value. Check file.\n"},
    {113, false,
     "Error: A location number is not valid in the observed data file. Check file.\n"},
    {114, false,
     "Error: Reached end of observed data file before finding all of the data values. Check file.\n"},
    {115, false,
     "Unable to open stream map file {file}\n"},
    {116, false,
     "Stream map file does not use correct header (file: {file})\n"},
    {117, false,
     "NLINKS or MAXNODES card in stream map file does not match channel input file (file: {file})\n"},
    {118, false,
     "Error reading data from stream map file. Check to make sure that the correct number of \n"
     "data points exist for each link. (file: {file})\n"},
    {119, false,
     "Error: Nutrient constituent to use mapping table for input value but no mapping table exists (Grid): {item}\n"},
    {120, false,
     "Error: Nutrient constituent to use mapping table for input value but no mapping table exists (Stream): {item}\n"},
    {121, false,
     "Error: Unable to open the stream Aquatic Environment map.\n"},
    {122, false,
     "no convergence in culvert critical depth routine\n"},
    {123, false,
     "arch culverts not yet supported in subroutine crit_calc() \n"},
    {124, false,
     "Root must be bracketed in ZBRENT\n"},
    {125, false,
     "Error: The number of contaminants is not a positive value.\n"},
    {126, false,
     "Error: the mapping table for the groundwater table is not set up correctly. Check index map file names.\n"},
    {127, false,
     "Error: Stream head boundary time series ({item}) can not be found. Check project file.\n"},
    {128, false,
     "You are trying to simulate NSM soil dynamics without specifying a soil bulk density table.\n"},
    {129, false, nullptr},
    {130, false,
     "Error: unable to open the nutrient summary file.\n"},
    {131, false,
     "Error: Pipe invert must be above the bottom of the aquifer\n"},
    {132, false,
     "You are trying to simulate Richards' Equation soil dynamics but without using a valid soil type index map.\n"
     "Index map filename = {file}\n"},
    {133, false,
     "Error: NaN error in groundwater tile exchange\n"},
    {134, false,
     "TORVA crashed during an update of Superlink, Check your Superlink/Supernode network/numbering {file}\n"},
    {135, false,
     "Error: observed data file improperly formatted.\n"},
    {136, false,
     "You are trying to simulate MLGA soil dynamics but without using a valid soil type index map.\n"
     "Index map filename = {file}\n"},

};
// clang-format on

constexpr std::size_t status_table_size = sizeof(status_table) / sizeof(status_table[0]);

// Compares each entry's code with the one its position demands: index 0 must hold 1, index 135
// must hold 136. Being constexpr, it can run inside the static_assert below and costs nothing at
// run time. If the entry for 57 were removed, index 56 would hold 58 where 57 is expected, and the
// build would stop instead of every later code showing its neighbour's message.
constexpr bool table_in_code_order() {
  // The index is unsigned while the codes are int, so the expected value is cast before the
  // comparison to keep both sides signed.
  for (std::size_t i = 0; i < status_table_size; ++i)
    if (status_table[i].code != static_cast<int>(i) + 1) return false;
  // Reached only when every position matched, which also rules out gaps and duplicates: a code
  // that appeared twice would be wrong in at least one of its two places.
  return true;
}
// Both halves are needed. A table cut off after 135 would still be in order, and one with two
// entries swapped would still have 136 of them. To add a code, append its entry at the end and
// raise this count; inserting one in the middle would renumber the codes that other routines
// store.
static_assert(status_table_size == 136 && table_in_code_order(), "one entry per code, in order");

// Length of a fixed text field, never reading past its end.
std::size_t bounded_length(const char* text, std::size_t size) {
  // Counts the characters before the terminator. The loop tests n against size before it reads
  // text[n], and that order matters: with a 60-byte field holding no terminator, the reversed test
  // would read text[60], one past the array. "abc" gives 3, an empty field 0.
  std::size_t n = 0;
  while (n < size && text[n] != '\0') ++n;
  // At most size, and equal to it only when the field holds no terminator, so the callers can use
  // it directly as the length of a string built from the field.
  return n;
}

// Gives a pointer into the constant table, which lives as long as the program, so the caller
// neither frees it nor needs to copy the entry. Null means that the code has no entry, and both
// callers test for that before they read a member.
const status_text* find_status_text(int code) {
  // The lower bound is tested first, so only a positive code reaches the conversion to an unsigned
  // type. Zero, negative codes and 137 upwards are turned away, and so is 4000, the code for a
  // failure whose message has already been written.
  if (code < 1 || static_cast<std::size_t>(code) > status_table_size) return nullptr;
  // Codes start at 1 and the array at 0: code 1 is at index 0, code 136 at index 135. The
  // static_assert above is what makes this subtraction enough, with no search through the table.
  return &status_table[code - 1];
}

}  // namespace

// Called by report_status after the message has been written, to decide whether the fatal flag it
// raised stays up. It looks at the code alone and ignores the rest of the record.
bool status_is_warning(int code) {
  // Null here for a code outside the table, for example 4000.
  const status_text* t = find_status_text(code);
  // The null test must come first, since the right-hand side reads through the pointer. A code
  // without an entry therefore gives false, and report_status leaves the fatal flag raised for it:
  // 4000 prints nothing more but still counts as fatal.
  return t != nullptr && t->warning;
}

// Builds the message in one pass over the table text, copying ordinary characters and replacing
// each {name} by a value from st. The entry is chosen by the code argument, and st.code is not
// read, so a caller has to pass the two in agreement, as report_status does. The record is left
// unchanged and the result is a string of its own, which stays valid when the record is cleared
// afterwards.
std::string status_message(int code, const status_record& st) {
  // The same lookup as in status_is_warning, so text and severity come from one entry and cannot
  // disagree about which codes exist.
  const status_text* t = find_status_text(code);
  // Two cases share the empty result: a code outside the table, such as 4000, and an entry with a
  // null text, such as 129. report_status then skips the writing, but the severity is settled
  // separately, so 129 is silent and fatal all the same. The test also protects the loop below,
  // which reads through t->text at once.
  if (t == nullptr || t->text == nullptr) return std::string();
  // The fields are bounded: item holds at most 59 characters, file at most 1,023.
  const std::string item(st.item, bounded_length(st.item, sizeof(st.item)));
  // sizeof gives the full capacity because the member is an array inside the record. Were it
  // changed to a pointer, the same expression would give the size of the pointer and cut the name
  // after a few characters. An unset field gives an empty string, and the message then simply has
  // nothing at that place.
  const std::string file(st.file, bounded_length(st.file, sizeof(st.file)));
  // Grows as the pass goes on, so the length of the inserted values need not be worked out
  // beforehand.
  std::string out;
  // The loop header has no step, because the two branches advance by different amounts: one
  // character for plain text, a whole field for a brace. A branch added here must move p itself,
  // or the loop would not end.
  for (const char* p = t->text; *p != '\0';) {
    // An opening brace always starts a field, as there is no escape for a literal one. A closing
    // brace met outside a field is copied like any other character, and the square brackets used
    // in some texts have no special meaning.
    if (*p == '{') {
      // The search starts at the opening brace and stops at the next closing one. It does not look
      // for the end of the text, so each opening brace in the table must have its partner later in
      // the same literal. This holds for new entries too, and the static_assert does not check it.
      const char* close = p;
      while (*close != '}') ++close;
      // The range leaves out both braces: for {value1}, close is p + 7 and the field is the six
      // characters "value1". Names are compared exactly, so a space inside the braces or a capital
      // letter would make a different name.
      const std::string field(p + 1, close);
      // Picks the value by name. The last branch tests nothing, so whatever is not item, file or
      // value1 prints value2; a new field name needs its own test ahead of that branch. Inserted
      // text goes straight to the output and is not scanned again, so a file name that contains
      // braces appears unchanged. The two values are written as plain decimal integers, with a
      // minus sign when negative.
      if (field == "item") out += item;
      else if (field == "file") out += file;
      else if (field == "value1") out += std::to_string(st.value1);
      else out += std::to_string(st.value2);
      // Continues just behind the closing brace. In code 54, "({value1})" with value1 = 7 gives
      // "(7)": the opening parenthesis is copied, the field becomes 7, and the pass goes on at the
      // closing parenthesis.
      p = close + 1;
    } else {
      // Appends the current character and only then moves on, so nothing is skipped, and line
      // breaks inside a text pass through unchanged.
      out += *p++;
    }
  }
  // For code 71 with file "a.idx", value1 = 12 and value2 = 7, the result ends in "file: a.idx
  // [row 12:col 7]" and a newline. The caller writes it by length through echo_message, not as a
  // format, so a percent sign in a file name does no harm.
  return out;
}
