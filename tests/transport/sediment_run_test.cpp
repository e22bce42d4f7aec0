// Whole runs of small eroding projects: what the sediment outputs show is
// what the run moved. On a row of three cells draining east through its last
// cell, the sediment flux map of the outlet cell is the outlet sediment
// discharge of the same step, and the suspended-sediment map holds what the
// summary says is still in suspension. On a strip of 10 x 3 cells whose
// centre column holds an erodible channel, channel inputs that would start a
// negative bed or move no sand are refused, the net sediment volume map adds
// up to the run's deposition less erosion, and with a lake on the channel the
// lake's constituent balance closes with lead carried on the fines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::value_after;
using test_support::write_file;

// One row of three 30 m cells falling 0.3 m a cell to the east.
const std::string row_grid_head = "north: 30\nsouth: 0\neast: 90\nwest: 0\nrows: 1\ncols: 3\n";

// Silt and clay in equal parts under one erosion class.
std::string silt_clay_table() {
  const std::string pad(77, ' ');
  return "TORVA_INDEX_MAP_TABLES\nINDEX_MAP all.idx \"all\"\nSEDIMENTS\nNUM_SED 2\n"
         "DESC SG DIAM X FILE\n" + std::string("Silt").append(36, ' ') + "2.65 0.03 0.0 silt.out\n" +
         std::string("Clay").append(36, ' ') + "2.65 0.002 0.0 clay.out\n" +
         "SOIL_EROSION_PROPS \"all\"\nNUM_IDS 1\nNUM_SED 2\nID DESC K A B C D S1 S2\n1     all" + pad +
         "0.108 1.0 2.0 0.1 1.0 0.5 0.5\n";
}

// Twenty minutes of rain at 60 mm/h on the row, one-minute steps, the outlet
// sediment series and the maps at every step; `cards` are added.
std::string row_run(const temp_folder& dir, const std::string& cards) {
  write_file(dir.file("r.msk"), row_grid_head + "1 1 1\n");
  write_file(dir.file("all.idx"), row_grid_head + "1 1 1\n");
  write_file(dir.file("r.ele"), row_grid_head + "10.6 10.3 10\n");
  write_file(dir.file("r.cmt"), silt_clay_table());
  write_file(dir.file("r.prj"),
             "TORVAPROJECT\nWATERSHED_MASK r.msk\nELEVATION r.ele\nSUMMARY r.sum\n"
             "OUTLET_HYDRO r.otl\nGRIDSIZE 30\nROWS 1\nCOLS 3\nSTART_DATE 2020 6 1\n"
             "START_TIME 12 0\nTOT_TIME 20\nTIMESTEP 60\nOUTROW 1\nOUTCOL 3\nOUTSLOPE 0.01\n"
             "HYD_FREQ 1\nMAP_FREQ 1\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 60\n"
             "RAIN_DURATION 20\nQUIET\nMAPPING_TABLE r.cmt\nSOIL_EROSION 1\n"
             "OUTLET_SED_FLUX r.sfx\nSAND_SIZE 0.0625\n" + cards);
  const int rc = test_support::run_torva(dir.path(), "r.prj", "> run.log 2>&1").exit_status;
  EXPECT_EQ(rc, 0) << read_file(dir.file("run.log"));
  return rc == 0 ? read_file(dir.file("r.sum")) : std::string();
}

// The time steps of an ASCII grid dataset of `cells` cells: time, values.
std::vector<std::pair<double, std::vector<double>>> dataset_steps(const std::string& text, int cells) {
  std::vector<std::pair<double, std::vector<double>>> steps;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word != "TS") continue;
    int kind = 0;
    double t = 0.0;
    in >> kind >> t;
    int flag = 0;
    for (int c = 0; c < cells; ++c) in >> flag;
    std::vector<double> v(static_cast<std::size_t>(cells));
    for (double& x : v) in >> x;
    steps.emplace_back(t, v);
  }
  return steps;
}

// Outlet sediment discharge (m3/s) of the series line at `minutes`.
double outlet_rate_at(const std::string& series, double minutes) {
  std::istringstream in(series);
  double t = 0.0, q = 0.0;
  while (in >> t >> q)
    if (std::fabs(t - minutes) < 1e-6) return q;
  return std::nan("");
}

TEST(SedimentRun, FluxAndSuspendedMapsShowWhatTheRunMoved) {
  temp_folder dir;
  const std::string sum =
      row_run(dir, "MAP_TYPE 1\nMAX_SED_FLUX flux.dat\nVOL_SED_SUSP susp.dat\nNET_SED_VOLUME net.dat\n");
  ASSERT_FALSE(sum.empty());
  const auto flux = dataset_steps(read_file(dir.file("flux.dat")), 3);
  const auto susp = dataset_steps(read_file(dir.file("susp.dat")), 3);
  // A map at the end of every one-minute step.
  ASSERT_EQ(flux.size(), 21u);
  ASSERT_EQ(susp.size(), 21u);
  const std::string series = read_file(dir.file("r.sfx"));
  int compared = 0;
  for (const auto& step : flux) {
    const double rate = outlet_rate_at(series, step.first);
    if (!(rate > 1e-5)) continue;
    // cm3/s printed to 6 decimals against m3/s printed to 10.
    EXPECT_NEAR(step.second[2] * 1e-6, rate, 1e-9 + 1e-6 * rate) << "at minute " << step.first;
    ++compared;
  }
  EXPECT_GE(compared, 15);
  // The last map is the state the summary reports.
  EXPECT_DOUBLE_EQ(susp.back().first, 20.0);
  double held = 0.0;
  for (double v : susp.back().second) held += v;
  const double silt = value_after(sum, "Total sediment 1 remaining in suspension:", "Overland Sediment Summary");
  const double clay = value_after(sum, "Total sediment 2 remaining in suspension:", "Overland Sediment Summary");
  EXPECT_GT(silt + clay, 0.1) << sum;
  EXPECT_NEAR(held, silt + clay, 2e-6) << sum;
}

// As numbered grids the flux map goes into the folder its card names.
TEST(SedimentRun, FluxMapsAreWrittenAsNumberedGrids) {
  temp_folder dir;
  const int made = std::system(("mkdir -p '" + dir.file("flux") + "'").c_str());
  ASSERT_EQ(made, 0);
  const std::string sum = row_run(dir, "MAX_SED_FLUX flux\n");
  ASSERT_FALSE(sum.empty());
  const std::string grid = read_file(dir.file("flux/max_sed_flux.0021.asc"));
  ASSERT_FALSE(grid.empty());
  EXPECT_EQ(grid.find("ncols \t3\nnrows \t1\n"), 0u) << grid;
  const double rate = outlet_rate_at(read_file(dir.file("r.sfx")), 20.0);
  double a = 0.0, b = 0.0, c = 0.0;
  ASSERT_EQ(std::sscanf(grid.c_str() + grid.find("NODATA_value -9999.99\n") + 22, "%lf %lf %lf", &a, &b, &c), 3);
  EXPECT_GT(a, 0.0);
  EXPECT_NEAR(c * 1e-6, rate, 1e-8);
}

// An hour from noon with 30 minutes of rain at 100 mm/h, 5 s steps.
const std::string strip_hour =
    "START_TIME 12 0\nTOT_TIME 60\nTIMESTEP 5\nHYD_FREQ 1\nMAP_FREQ 10000\nPRECIP_UNIF\n"
    "RAIN_INTENSITY 100\nRAIN_DURATION 30\n";

// The strip: the centre column lies 0.5 m below its sides and falls 0.2 m a
// row; one erodible trapezoid link of ten nodes runs down it. Sand, silt and
// clay under one erosion class; `cards` are added to the project, `section`
// goes under the link's first node and `timing` gives the run's time and rain.
// An erodible trapezoid link of `nodes` input nodes whose bed starts at `top`
// and falls 0.2 m a node, with `section` under its first node.
std::string erodible_link(int link, double top, int nodes, const std::string& section) {
  std::string t = "LINK " + std::to_string(link) + "\nTRAP_ERODE\nNODES " + std::to_string(nodes) +
                  "\nDX 20\nMANNINGS_N 0.03\n";
  for (int k = 1; k <= nodes; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "NODE %d\nELEV %.3f\n", k, top - 0.2 * (k - 1));
    t += line;
    if (k == 1) t += section;
  }
  return t;
}

// Centre cells of rows first..last tied to link `link`, node row - first + 1.
std::string tied_rows(int link, int first, int last) {
  std::string t;
  for (int r = first; r <= last; ++r)
    t += "CELLIJ " + std::to_string(r) + " 2\nNUMNODES 1\nLINKNODE " + std::to_string(link) + " " +
         std::to_string(r - first + 1) + " 1.0\n";
  return t;
}

test_support::program_result strip_run(const temp_folder& dir, const std::string& cards,
                                       const std::string& section,
                                       const std::string& timing = strip_hour, bool lake = false,
                                       const std::string& more_tables = "") {
  std::string mask = "north: 200\nsouth: 0\neast: 60\nwest: 0\nrows: 10\ncols: 3\n", ground = mask;
  for (int r = 0; r < 10; ++r) {
    char line[96];
    double centre = 20.0 - 0.2 * r, side = centre + 0.5;
    // With the lake, the centre cells of rows 5 and 6 (19.1 m and 19.0 m)
    // lie in a hollow closed by row 7 and by sides at 20.3 m.
    if (lake && r >= 4 && r <= 6) {
      const double hollow[] = {19.1, 19.0, 19.9};
      centre = hollow[r - 4];
      side = r == 6 ? 20.4 : 20.3;
    }
    std::snprintf(line, sizeof line, "%.2f %.2f %.2f\n", side, centre, side);
    ground += line;
    mask += "1 1 1\n";
  }
  std::string chan, ties;
  if (!lake) {
    chan = "TORVA_CHAN\nALPHA 1\nBETA 0.6\nTHETA 0.7\nLINKS 1\nMAXNODES 11\nCONNECT 1 0 0\n" +
           erodible_link(1, 19.7, 11, section);
    ties = "GRIDSTREAMFILE\nSTREAMCELLS 10\n" + tied_rows(1, 1, 10);
  } else {
    // Link 1 on rows 1..4 drains into a lake on the hollow; a weir with its
    // crest at 19.1 m passes the lake's outflow into link 4 on rows 7..10.
    chan = "TORVA_CHAN\nALPHA 1\nBETA 0.6\nTHETA 0.7\nLINKS 4\nMAXNODES 7\n"
           "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 4 1 2\nCONNECT 4 0 1 3\n" +
           erodible_link(1, 19.7, 5, section) +
           "LINK 2\nLAKE\nNODES 1\nNODE 1\nELEV 18.8\nMINWSE 19.1\nINITWSE 19.1\nMAXWSE 20\n"
           "NUMPTS 2\n6 2 5 2\nLINK 3\nSTRUCTURE\nNUMSTRUCTS 1\nNODE 1\nELEV 18.9\nNODE 2\n"
           "ELEV 18.8\nSTRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 19.1\n"
           "DISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.6\n" +
           erodible_link(4, 18.5, 5, section);
    ties = "GRIDSTREAMFILE\nSTREAMCELLS 8\n" + tied_rows(1, 1, 4) + tied_rows(4, 7, 10);
  }
  const std::string pad(77, ' ');
  write_file(dir.file("p.msk"), mask);
  write_file(dir.file("all.idx"), mask);
  write_file(dir.file("p.ele"), ground);
  write_file(dir.file("p.chan"), chan);
  write_file(dir.file("p.gst"), ties);
  write_file(dir.file("p.cmt"),
             "TORVA_INDEX_MAP_TABLES\nINDEX_MAP all.idx \"all\"\nSEDIMENTS\nNUM_SED 3\n"
             "DESC SG DIAM X FILE\n" + std::string("Sand").append(36, ' ') + "2.65 0.5 0.0 sand.out\n" +
                 std::string("Silt").append(36, ' ') + "2.65 0.03 0.0 silt.out\n" +
                 std::string("Clay").append(36, ' ') + "2.65 0.002 0.0 clay.out\n" +
                 "SOIL_EROSION_PROPS \"all\"\nNUM_IDS 1\nNUM_SED 3\nID DESC K A B C D S1 S2 S3\n1     all" +
                 pad + "0.108 1.0 2.0 0.1 1.0 0.3 0.4 0.3\n" + more_tables);
  write_file(dir.file("p.prj"),
             "TORVAPROJECT\nWATERSHED_MASK p.msk\nELEVATION p.ele\nSUMMARY p.sum\n"
             "OUTLET_HYDRO p.otl\nGRIDSIZE 20\nROWS 10\nCOLS 3\nSTART_DATE 2020 6 1\n" + timing +
                 "OUTROW 10\nOUTCOL 2\nOUTSLOPE 0.01\nMANNING_N 0.05\nQUIET\nMAPPING_TABLE p.cmt\n"
                 "SOIL_EROSION 1\nOUTLET_SED_FLUX p.sfx\nCHAN_EXPLIC\nCHANNEL_INPUT p.chan\n"
                 "STREAM_CELL p.gst\n" + cards);
  return test_support::run_torva(dir.path(), "p.prj", "2>&1");
}

const std::string erodible_section = "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\nMAX_EROSION 0.3\n";

// A bed porosity of 1 or more, or below 0, gave a negative (or no) bed; a
// negative erodible depth a negative bed that raised the bed elevations; no
// SAND_SIZE, or one of 0, made every class sand and moved none of it.
TEST(SedimentRun, ChannelBedInputsOutOfRangeAreRefused) {
  struct bad_case {
    const char* name;
    std::string cards, section, message;
  } cases[] = {
      {"porosity of 1.5", "SAND_SIZE 0.0625\nSED_POROSITY 1.5\n", erodible_section,
       "SED_POROSITY of the project file is 1.5"},
      {"porosity of 1", "SAND_SIZE 0.0625\nSED_POROSITY 1\n", erodible_section,
       "SED_POROSITY of the project file is 1;"},
      {"negative porosity", "SAND_SIZE 0.0625\nSED_POROSITY -0.2\n", erodible_section,
       "SED_POROSITY of the project file is -0.2"},
      {"negative erodible depth", "SAND_SIZE 0.0625\nSED_POROSITY 0.4\n",
       "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\nMAX_EROSION -0.3\n",
       "MAX_EROSION of node 1 of link 1 in the channel input file p.chan is -0.3 m"},
      {"no sand size", "SED_POROSITY 0.4\n", erodible_section, "SAND_SIZE of the project file is 0 mm"},
      {"negative sand size", "SAND_SIZE -1\nSED_POROSITY 0.4\n", erodible_section,
       "SAND_SIZE of the project file is -1 mm"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    const test_support::program_result r = strip_run(dir, c.cards, c.section);
    EXPECT_EQ(r.exit_status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // The same strip with a sound bed runs, its sand balance closing.
  temp_folder dir;
  const test_support::program_result r = strip_run(dir, "SAND_SIZE 0.0625\nSED_POROSITY 0.4\n", erodible_section);
  ASSERT_EQ(r.exit_status, 0) << r.output;
  const std::string sum = read_file(dir.file("p.sum"));
  // 0.6 x 0.3 m x 2 m x 20 m under each of ten nodes.
  EXPECT_NEAR(value_after(sum, "Initial volume of sand in channels:", "SIMULATION TOTALS"), 72.0, 1e-8);
  EXPECT_GT(value_after(sum, "Total sand outlet discharge:", "SIMULATION TOTALS"), 1.0);
  EXPECT_LT(std::fabs(value_after(sum, "Mass conservation error for sand load:", "SIMULATION TOTALS")), 2e-6);
}

// The channel sediment flux file gives the total sediment discharge of every
// node: at the outlet node, what the outlet sediment series says leaves the
// network, sand scoured from the bed included. It left the bed material out
// and showed 994 cm3/s at minute 20 while 7903 cm3/s left.
TEST(SedimentRun, ChannelSedimentFluxFileHoldsTheScouredBed) {
  temp_folder dir;
  const test_support::program_result r =
      strip_run(dir, "SAND_SIZE 0.0625\nSED_POROSITY 0.4\nCHAN_SED_FLUX flux.lnk\n", erodible_section);
  ASSERT_EQ(r.exit_status, 0) << r.output;
  // The outlet node's value of every record: the last value of link 1.
  std::vector<double> file;
  std::istringstream in(read_file(dir.file("flux.lnk")));
  std::string word;
  while (in >> word) {
    if (word != "TS") continue;
    int record = 0, count = 0, flag = 0;
    double v = 0.0;
    in >> record >> count;
    for (int j = 1; j <= count; ++j) in >> flag >> v;
    file.push_back(v);
  }
  // Outlet series: time, two fine classes, the sand class and the bed.
  std::vector<double> series;
  std::istringstream out(read_file(dir.file("p.sfx")));
  double t = 0.0, a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  double scoured = 0.0;
  while (out >> t >> a >> b >> c >> d) {
    series.push_back((a + b + c + d) * 1e6);
    scoured = std::max(scoured, d * 1e6);
  }
  ASSERT_EQ(file.size(), series.size());
  ASSERT_EQ(series.size(), 61u);  // a line a minute
  EXPECT_GT(scoured, 1000.0);  // cm3/s of bed material at its highest
  for (std::size_t k = 0; k < series.size(); ++k)
    ASSERT_NEAR(file[k], series[k], 1e-5 + 5e-4) << "record " << k;
}

// The net sediment volume map, summed over the grid at the last step, is the
// run's deposition less its erosion, over all classes. The loose deposit that
// the channel takes from its cells, and the suspension that settles at the
// start of the next event, leave or join the beds of those cells.
TEST(SedimentRun, NetSedimentVolumeMapAddsUpToTheRunsDepositionLessErosion) {
  const std::string maps = "SAND_SIZE 0.0625\nSED_POROSITY 0.4\nMAP_TYPE 1\nNET_SED_VOLUME net.dat\n";
  // Two events of a long-term run, ten hours apart, on soils that take
  // some of the rain.
  std::string weather;
  for (int h = 0; h < 72; ++h) {
    char line[96];
    std::snprintf(line, sizeof line, "2020 6 %d %d 29.92 40 3 8 80 0.0 %.1f\n", 1 + h / 24, h % 24,
                  (h % 24 >= 7 && h % 24 <= 17) ? 300.0 : 0.0);
    weather += line;
  }
  const std::string soils =
      "LONG_TERM\nHMET_KAL w.kal\nET_CALC_DEARDORFF\nLATITUDE 40\nLONGITUDE 100\nGMT -6\n"
      "INF_REDIST\nCONDUCTIVITY k.map\nCAPILLARY cap.map\nPOROSITY por.map\nMOISTURE moist.map\n"
      "ALBEDO alb.map\nPORE_INDEX pidx.map\nRESIDUAL_SAT res.map\nSOIL_MOIST_DEPTH 1\n";
  struct run_case {
    const char* name;
    std::string timing, cards;
    bool long_term;
  } cases[] = {
      {"one event", "START_TIME 12 0\nTOT_TIME 60\nTIMESTEP 60\nHYD_FREQ 1\nMAP_FREQ 1\nPRECIP_UNIF\n"
                    "RAIN_INTENSITY 100\nRAIN_DURATION 30\n",
       maps + "ADJUST_ELEV adj.ele\n", false},
      {"two events", "START_TIME 0 0\nTOT_TIME 2000\nTIMESTEP 60\nHYD_FREQ 60\nMAP_FREQ 1\n"
                     "PRECIP_FILE rain.gag\n",
       maps + soils, true},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    if (c.long_term) {
      const std::string head = "north: 200\nsouth: 0\neast: 60\nwest: 0\nrows: 10\ncols: 3\n";
      const char* grids[][2] = {{"k", "0.1"},   {"cap", "10"},   {"por", "0.45"}, {"moist", "0.2"},
                                {"pidx", "0.3"}, {"res", "0.05"}, {"alb", "0.2"}};
      for (const auto& g : grids) {
        std::string text = head;
        for (int r = 0; r < 10; ++r) text += std::string(g[1]) + " " + g[1] + " " + g[1] + "\n";
        write_file(dir.file(std::string(g[0]) + ".map"), text);
      }
      write_file(dir.file("w.kal"), weather);
      write_file(dir.file("rain.gag"),
                 test_support::two_rain_events("30 100", {"2020 6 1 3 0", "2020 6 1 3 30", 100.0},
                                              {"2020 6 1 20 0", "2020 6 1 20 30", 60.0}));
    }
    const test_support::program_result r = strip_run(dir, c.cards, erodible_section, c.timing);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    const std::string sum = read_file(dir.file("p.sum"));
    const std::size_t totals = sum.rfind("SIMULATION TOTALS");
    ASSERT_NE(totals, std::string::npos) << sum;
    const std::string run = sum.substr(totals);
    double deposited = 0.0, eroded = 0.0, into_channels = 0.0;
    for (int k = 1; k <= 3; ++k) {
      const std::string cls = "Total sediment " + std::to_string(k);
      deposited += value_after(run, cls + " deposited on surface:");
      eroded += value_after(run, cls + " eroded from surface:");
      into_channels += value_after(run, cls + " transported into channels:");
    }
    EXPECT_GT(into_channels, 1.0) << run;
    // The last step's map, mm over 400 m2 cells, printed to 6 decimals.
    const std::string net = read_file(dir.file("net.dat"));
    const auto steps = dataset_steps(net, 30);
    ASSERT_FALSE(steps.empty());
    double mapped = 0.0;
    for (double v : steps.back().second) mapped += v * 400.0 / 1000.0;
    EXPECT_NEAR(mapped, deposited - eroded, 30 * 4e-7 + 1e-6) << run;
    if (c.long_term) continue;
    // The ground moved by the same volume; elevations printed to 6 decimals.
    auto grid_sum = [](const std::string& text) {
      std::istringstream in(text);
      std::string word;
      for (int k = 0; k < 12; ++k) in >> word;  // six header lines of two words
      double v = 0.0, total = 0.0;
      while (in >> v) total += v;
      return total;
    };
    const double moved = (grid_sum(read_file(dir.file("adj.ele"))) - grid_sum(read_file(dir.file("p.ele")))) * 400.0;
    EXPECT_NEAR(moved, deposited - eroded, 30 * 4e-4) << run;
  }
}

// Lead sorbed on the fines eroded from Green-Ampt soils travels down the
// channel into the lake, where the fines take up dissolved lead and settle.
// The run summary's lake balance counts that exchange as its event summary
// does: it left it out and printed an error of 97 percent.
TEST(SedimentRun, LakeConstituentBalanceCountsTheExchangeWithTheLakesFines) {
  temp_folder dir;
  const std::string grid_head = "north: 200\nsouth: 0\neast: 60\nwest: 0\nrows: 10\ncols: 3\n";
  const char* soils[][2] = {{"k", "0.5"}, {"h", "10"}, {"p", "0.45"}, {"m", "0.2"}};
  for (const auto& g : soils) {
    std::string text = grid_head;
    for (int r = 0; r < 10; ++r) text += std::string(g[1]) + " " + g[1] + " " + g[1] + "\n";
    write_file(dir.file(std::string(g[0]) + ".grd"), text);
  }
  // Land load 1000 g/m2, soil Kd 50, partition 10 onto the sediment.
  const std::string lead = "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Lead\" \"all\" \"lead.out\"\n"
                           "PRECIP_CONC 0\nPARTITION 10\nNUM_IDS 1\nID DESC 1 2 3 4 5 6 7 8\n1     all" +
                           std::string(77, ' ') + "0 0 0 1000 0 0 50 1000\n";
  const test_support::program_result r = strip_run(
      dir,
      "SAND_SIZE 0.0625\nSED_POROSITY 0.4\nOV_CON_TRANS\nCHAN_CON_TRANS\nSEDIMENT_CONTAM\n"
      "SOIL_CON_TRANS\nMIXING_LAYER_DEPTH 0.1\nGREEN_AMPT\nCONDUCTIVITY k.grd\nCAPILLARY h.grd\n"
      "POROSITY p.grd\nMOISTURE m.grd\n",
      erodible_section, strip_hour, true, lead);
  ASSERT_EQ(r.exit_status, 0) << r.output;
  const std::string sum = read_file(dir.file("p.sum"));
  const std::string lake = "Lake Contaminant Transport Summary for Constituent";
  // The lake took lead from the channel, and most of it left with the fines.
  EXPECT_GT(value_after(sum, "Mass channel trib inflow", lake), 1.0) << sum;
  EXPECT_LT(std::fabs(value_after(sum, "Contam mass balance error", lake)), 1e-4) << sum;
}

// A 3 x 3 grid of 30 m cells falling 0.3 m a cell (in row and column) to
// the outlet, or to the centre cell when `hole` (row, column) is left out of
// the mask; only the outlet cell's soil erodes, its neighbours hold none.
// Explicit routing, so that a grid turned or mirrored routes the same water.
struct turned_outlet {
  const char* name;
  int row, col;      // the outlet
  int hole_row = 0;  // cell left out of the mask, 0 none
  int hole_col = 0;
};

struct outlet_sediment {
  std::string series;  // outlet sediment discharge, m3/s a minute
  double out = 0.0, eroded = 0.0, deposited = 0.0, suspended = 0.0;
};

outlet_sediment turned_run(const turned_outlet& c) {
  temp_folder dir;
  std::vector<double> ground(9), mask(9, 1.0), soil(9, 2.0);
  const int lowest_row = c.hole_row > 0 ? 2 : c.row, lowest_col = c.hole_row > 0 ? 2 : c.col;
  for (int r = 1; r <= 3; ++r)
    for (int k = 1; k <= 3; ++k)
      ground[3 * (r - 1) + k - 1] = 10.0 + 0.3 * (std::abs(r - lowest_row) + std::abs(k - lowest_col));
  if (c.hole_row > 0) mask[3 * (c.hole_row - 1) + c.hole_col - 1] = 0.0;
  soil[3 * (c.row - 1) + c.col - 1] = 1.0;
  write_file(dir.file("t.msk"), test_support::grid_3x3(mask));
  write_file(dir.file("all.idx"), test_support::grid_3x3(soil));
  write_file(dir.file("t.ele"), test_support::grid_3x3(ground));
  const std::string pad(77, ' ');
  write_file(dir.file("t.cmt"),
             "TORVA_INDEX_MAP_TABLES\nINDEX_MAP all.idx \"all\"\nSEDIMENTS\nNUM_SED 2\n"
             "DESC SG DIAM X FILE\n" + std::string("Silt").append(36, ' ') + "2.65 0.03 0.0 silt.out\n" +
                 std::string("Clay").append(36, ' ') + "2.65 0.002 0.0 clay.out\n" +
                 "SOIL_EROSION_PROPS \"all\"\nNUM_IDS 2\nNUM_SED 2\nID DESC K A B C D S1 S2\n1     soil" +
                 pad + "60 1.0 2.0 0.1 0.01 0.5 0.5\n2     rock" + pad + "60 1.0 2.0 0.1 0.01 0 0\n");
  write_file(dir.file("t.prj"),
             "TORVAPROJECT\nWATERSHED_MASK t.msk\nELEVATION t.ele\nSUMMARY t.sum\nOUTLET_HYDRO t.otl\n"
             "GRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 30\n"
             "TIMESTEP 10\nOUTROW " + std::to_string(c.row) + "\nOUTCOL " + std::to_string(c.col) +
                 "\nOUTSLOPE 0.01\nHYD_FREQ 1\nMANNING_N 0.1\nOVERTYPE explicit\nPRECIP_UNIF\n"
                 "RAIN_INTENSITY 60\nRAIN_DURATION 20\nQUIET\nMAPPING_TABLE t.cmt\nSOIL_EROSION 1\n"
                 "OUTLET_SED_FLUX t.sfx\nSAND_SIZE 0.0625\n");
  outlet_sediment o;
  const int rc = test_support::run_torva(dir.path(), "t.prj", "> run.log 2>&1").exit_status;
  EXPECT_EQ(rc, 0) << read_file(dir.file("run.log"));
  const std::string sum = read_file(dir.file("t.sum"));
  const std::size_t at = sum.rfind("Overland Sediment Summary");
  if (at == std::string::npos) return o;
  const std::string run = sum.substr(at);
  for (int k = 1; k <= 2; ++k) {
    const std::string cls = "Total sediment " + std::to_string(k);
    o.out += value_after(run, cls + " routed through outlet");
    o.eroded += value_after(run, cls + " eroded from surface:");
    o.deposited += value_after(run, cls + " deposited on surface:");
    o.suspended += value_after(run, cls + " remaining in suspension:");
  }
  o.series = read_file(dir.file("t.sfx"));
  return o;
}

// The outlet lets its sediment out with its water by whichever face is open
// to the outside: a grid turned or mirrored about its outlet passes the same
// sediment as the grid whose outlet opens to the right or below. An outlet
// opening to the left or above passed none (the sediment stayed behind).
TEST(SedimentRun, OutletPassesTheSameSedimentWhicheverFaceIsOpen) {
  const std::vector<std::vector<turned_outlet>> families = {
      {{"bottom edge", 3, 2}, {"top edge", 1, 2}, {"right edge", 2, 3}, {"left edge", 2, 1}},
      {{"lower right corner", 3, 3}, {"upper left corner", 1, 1}, {"upper right corner", 1, 3},
       {"lower left corner", 3, 1}},
      {{"gap below", 2, 2, 3, 2}, {"gap above", 2, 2, 1, 2}, {"gap to the right", 2, 2, 2, 3},
       {"gap to the left", 2, 2, 2, 1}},
  };
  for (const auto& family : families) {
    const outlet_sediment first = turned_run(family.front());
    ASSERT_FALSE(first.series.empty()) << family.front().name;
    for (const turned_outlet& c : family) {
      SCOPED_TRACE(c.name);
      const outlet_sediment o = c.name == family.front().name ? first : turned_run(c);
      // Part of what the outlet's soil gave leaves, the rest lies on it,
      // the summary's balance closing to its printed digits.
      EXPECT_GT(o.out, 0.1 * o.eroded);
      EXPECT_GT(o.eroded, 1e-3);
      EXPECT_NEAR(o.eroded, o.deposited + o.suspended + o.out, 4e-8);
      EXPECT_NEAR(o.out, first.out, 2e-8);
      // Minute by minute, as printed.
      std::istringstream a(first.series), b(o.series);
      double ta = 0.0, qa = 0.0, tb = 0.0, qb = 0.0;
      int lines = 0;
      while (a >> ta >> qa) {
        ASSERT_TRUE(static_cast<bool>(b >> tb >> qb));
        EXPECT_DOUBLE_EQ(tb, ta);
        EXPECT_NEAR(qb, qa, 2e-10) << "at minute " << ta;
        ++lines;
      }
      EXPECT_EQ(lines, 31);
    }
  }
  // An outlet with no face to the outside still lets its water out, and
  // its sediment with it.
  const outlet_sediment inside = turned_run({"inside the grid", 2, 2});
  EXPECT_GT(inside.out, 0.1 * inside.eroded);
  EXPECT_NEAR(inside.eroded, inside.deposited + inside.suspended + inside.out, 4e-8);
}

}  // namespace

