// The V-catchment with its channel split below row 25 by a weir whose crest
// stands 0.1 m above the bed: the outlet hydrograph at 90 minutes keeps the
// published 4.86 m3/s and the event balance closes; with a lake on the strip
// above the weir the balance closes too and the lake output follows the lake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// ELEV values of the example's single link, node by node.
std::vector<std::string> node_elevations(const std::string& chan) {
  std::vector<std::string> elev;
  std::istringstream in(chan);
  std::string word;
  while (in >> word)
    if (word == "ELEV") {
      std::string v;
      in >> v;
      elev.push_back(v);
    }
  return elev;
}

std::string link_text(int link, const std::vector<std::string>& elev, int first, int count) {
  std::string t = "LINK " + std::to_string(link) + "\nTRAPEZOID\nNODES " + std::to_string(count) +
                  "\nDX 20\nMANNINGS_N 0.15\n";
  for (int k = 1; k <= count; ++k) {
    t += "NODE " + std::to_string(k) + "\nELEV " + elev[first + k - 2] + "\n";
    if (k == 1) t += "XSEC\nBOTTOM_WIDTH 20\nBANKFULL_DEPTH 2\nSIDE_SLOPE 0\n";
  }
  return t;
}

// Grid-stream lines of the rows below `split` move to link `link`, node
// row - split.
std::string split_grid_stream(const std::string& gst, int split, int link) {
  std::istringstream in(gst);
  std::string line, out;
  while (std::getline(in, line)) {
    int l = 0, node = 0;
    double pct = 0.0;
    if (std::sscanf(line.c_str(), "LINKNODE %d %d %lf", &l, &node, &pct) == 3 && node > split)
      line = "LINKNODE " + std::to_string(link) + " " + std::to_string(node - split) + " 1.0";
    out += line + "\n";
  }
  return out;
}

// The grid-stream file without the cells of rows first..last.
std::string drop_rows(const std::string& gst, int first, int last) {
  std::istringstream in(gst);
  std::string line, out;
  int cells = 0, skip = 0;
  std::string body;
  while (std::getline(in, line)) {
    int row = 0, col = 0;
    if (std::sscanf(line.c_str(), "CELLIJ %d %d", &row, &col) == 2) {
      skip = row >= first && row <= last ? 3 : 0;
      if (skip == 0) ++cells;
    }
    if (line.rfind("STREAMCELLS", 0) == 0) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    body += line + "\n";
  }
  // The STREAMCELLS line follows the file's first line.
  const std::size_t nl = body.find('\n');
  out =
      body.substr(0, nl + 1) + "STREAMCELLS " + std::to_string(cells) + "\n" + body.substr(nl + 1);
  return out;
}

double discharge_at(const std::string& hydrograph, double minutes) {
  std::istringstream in(hydrograph);
  double t = 0.0, q = 0.0;
  std::string line;
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), "%lf %lf", &t, &q) == 2 && std::fabs(t - minutes) < 1e-9)
      return q;
  return std::nan("");
}

// Copies the grids and the channel project into dir, writes the channel and
// grid-stream files given and runs the program; gives its exit status.
int run_split(const temp_folder& dir, const std::string& chan, const std::string& gst,
              const std::string& extra_cards = "") {
  const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/vcatchment/";
  for (const char* f : {"vcatchment.msk", "vcatchment.ele", "vcatchment.rough"})
    write_file(dir.file(f), read_file(example + f));
  write_file(dir.file("vcatchment_channel.prj"),
             read_file(example + "vcatchment_channel.prj") + extra_cards);
  write_file(dir.file("vcatchment_channel.chan"), chan);
  write_file(dir.file("vcatchment_channel.gst"), gst);
  return test_support::run_torva(dir.path(), "vcatchment_channel.prj", "> run.log",
                                 "OMP_THREAD_LIMIT=2 ")
      .exit_status;
}

double event_error(const std::string& summary) {
  const std::string label = "mass conservation error:";
  const std::size_t at = summary.find(label);
  double e = std::nan("");
  if (at != std::string::npos) std::sscanf(summary.c_str() + at + label.size(), "%lf", &e);
  return e;
}

std::string example_file(const char* name) {
  return read_file(std::string(TORVA_SOURCE_DIR) + "/examples/vcatchment/" + name);
}

std::string weir_cards(const std::string& crest) {
  return "STRUCTTYPE WEIR\nCREST_LENGTH 20\nCREST_LOW_ELEV " + crest +
         "\nDISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.6\n";
}

TEST(VCatchmentWeir, SplitChannelKeepsTheHydrographAndTheBalance) {
  temp_folder dir;
  const std::vector<std::string> elev = node_elevations(example_file("vcatchment_channel.chan"));
  ASSERT_EQ(elev.size(), 51u);
  // Link 1 holds nodes 1..25, link 3 nodes 26..50; the weir sits at the
  // bed of node 25 (the mean of its two ELEV values) plus 0.1 m.
  const double bed25 = 0.5 * (std::stod(elev[24]) + std::stod(elev[25]));
  char crest[32];
  std::snprintf(crest, sizeof crest, "%.2f", bed25 + 0.1);
  const std::string chan =
      "TORVA_CHAN\nALPHA 1.0\nBETA 0.6\nTHETA 0.7\nDX 20\nLINKS 3\nMAXNODES 26\n"
      "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" +
      link_text(1, elev, 1, 26) + "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nNODE 1\nELEV " + elev[25] +
      "\nNODE 2\nELEV " + elev[25] + "\n" + weir_cards(crest) + link_text(3, elev, 26, 26);
  ASSERT_EQ(run_split(dir, chan, split_grid_stream(example_file("vcatchment_channel.gst"), 25, 3)),
            0)
      << read_file(dir.file("run.log"));
  const std::string hyd = read_file(dir.file("vcatchment_channel.otl"));
  EXPECT_NEAR(discharge_at(hyd, 90.0), 4.86, 0.01 * 4.86) << hyd;
  const std::string sum = read_file(dir.file("vcatchment_channel.sum"));
  EXPECT_LT(std::fabs(event_error(sum)), 1e-6) << sum;
  const std::string log = read_file(dir.file("run.log"));
  EXPECT_NE(log.find("number of hydraulic structure links:   1"), std::string::npos) << log;
}

// The channel file of a lake on the strip cells of rows 23..25 between the
// upper link (rows 1..22) and a weir of the crest given, starting at the
// stage given.
std::string lake_channel(const std::string& crest = "10.00", const std::string& start = "9.9") {
  const std::vector<std::string> elev = node_elevations(example_file("vcatchment_channel.chan"));
  if (elev.size() != 51u) return "";
  return "TORVA_CHAN\nALPHA 1.0\nBETA 0.6\nTHETA 0.7\nDX 20\nLINKS 4\nMAXNODES 26\n"
         "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 4 1 2\nCONNECT 4 0 1 3\n" +
         link_text(1, elev, 1, 23) +
         "LINK 2\nLAKE\nNODES 1\nNODE 1\nELEV 9.5\nMINWSE 9.9\nINITWSE " + start +
         "\nMAXWSE 12\nNUMPTS 3\n25 41 24 41 23 41\n"
         "LINK 3\nSTRUCTURE\nNUMSTRUCTS 1\nNODE 1\nELEV 10\nNODE 2\nELEV 10\n" +
         weir_cards(crest) + link_text(4, elev, 26, 26);
}

// Its grid-stream file: rows 23..25 leave it, they are the lake's cells.
std::string lake_grid_stream() {
  return drop_rows(split_grid_stream(example_file("vcatchment_channel.gst"), 25, 4), 23, 25);
}

// A lake on the strip cells of rows 23..25 between the upper link (rows
// 1..22) and a weir: the run keeps its balance with the lake's water and
// writes the lake's stages and volumes.
TEST(VCatchmentWeir, LakeBehindTheWeirKeepsTheBalance) {
  temp_folder dir;
  const std::string chan = lake_channel();
  ASSERT_FALSE(chan.empty());
  ASSERT_EQ(run_split(dir, chan, lake_grid_stream(), "LAKE_OUTPUT      lake.out\n"), 0)
      << read_file(dir.file("run.log"));
  const std::string sum = read_file(dir.file("vcatchment_channel.sum"));
  EXPECT_LT(std::fabs(event_error(sum)), 1e-6) << sum;
  const std::string lake = read_file(dir.file("lake.out"));
  EXPECT_FALSE(lake.empty());
  // Time, stage and volume every 5 minutes: the lake fills over its crest in the rain.
  std::istringstream lines(lake);
  double t = 0.0, stage = 0.0, volume = 0.0, top = 0.0, most = 0.0;
  while (lines >> t >> stage >> volume) {
    top = std::max(top, stage);
    most = std::max(most, volume);
  }
  EXPECT_EQ(t, 180.0);
  EXPECT_GT(top, 10.05);
  EXPECT_GT(most, 40.0);
  EXPECT_NE(sum.find("Lakes were simulated."), std::string::npos);
  const std::string hyd = read_file(dir.file("vcatchment_channel.otl"));
  EXPECT_GT(discharge_at(hyd, 90.0), 0.0) << hyd;
}

// The number printed after the first `label` of the summary.
double summary_value(const std::string& summary, const std::string& label) {
  const std::size_t at = summary.find(label);
  double e = std::nan("");
  if (at != std::string::npos) std::sscanf(summary.c_str() + at + label.size(), "%lf", &e);
  return e;
}

// The lake stands at 10.5 m behind a weir it cannot reach (crest 11 m), 0.5 m
// over the cell of row 25 and 0.1 m over that of row 24: 240 m3. It spills
// over its lower edge onto the strip cell of row 26 (ground 9.6 m) and from
// there into the link below, with next to no rain. Over 30-second overland
// intervals its faces would give far more than it holds while its level is
// held through the interval: it gives what it holds and no more, and the
// water it gives is the water the channel takes in. The predictor-corrector
// scheme moves a whole interval in one step: over 35 to 60 seconds the strip
// cell below the lake would give far more than it holds, and it too gives
// what it holds and no more.
TEST(VCatchmentWeir, ALakeSpillingOntoTheGridGivesNoMoreThanItHolds) {
  const struct {
    const char* overtype;
    const char* interval;
  } cases[] = {{"EXPLICIT", "30"}, {"ADE", "30"},    {"ADE-PC", "30"}, {"ADE-PC", "35"},
               {"ADE-PC", "40"},   {"ADE-PC", "45"}, {"ADE-PC", "60"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.overtype) + " every " + c.interval + " s");
    temp_folder dir;
    const std::string chan = lake_channel("11.0", "10.5");
    ASSERT_FALSE(chan.empty());
    ASSERT_EQ(run_split(dir, chan, lake_grid_stream(),
                        std::string("LAKE_OUTPUT      lake.out\nOVERTYPE         ") + c.overtype +
                            "\nTIMESTEP         " + c.interval +
                            "\nTOT_TIME         10\nHYD_FREQ         1\n"
                            "RAIN_INTENSITY   0.000001\nRAIN_DURATION    1\n"),
              0)
        << read_file(dir.file("run.log"));
    const std::string sum = read_file(dir.file("vcatchment_channel.sum"));
    const std::string lake = read_file(dir.file("lake.out"));
    // Time, stage and volume every minute (and at the steps between, where the
    // interval does not divide the minute): never below empty.
    std::istringstream lines(lake);
    double t = 0.0, stage = 0.0, volume = 0.0, least = 1e30;
    int rows = 0;
    while (lines >> t >> stage >> volume) {
      least = std::min(least, volume);
      ++rows;
    }
    EXPECT_GE(rows, 11) << lake;
    EXPECT_EQ(lake.find('-'), std::string::npos) << lake;
    EXPECT_GE(least, 0.0) << lake;
    EXPECT_NEAR(summary_value(sum, "initial volume in lakes"), 240.0, 0.05) << sum;
    // The lake gave no more than its 240 m3, and what it gave went to the
    // cells that carry it into the channel below: the explicit and ADE
    // schemes give all of it within the ten minutes.
    const double given = summary_value(sum, "volume overland from lake:");
    const double kept = summary_value(sum, "volume remaining in lakes");
    const double on_grid = summary_value(sum, "volume remaining on surface:");
    EXPECT_LE(given, 240.05) << sum;
    if (std::string(c.overtype) != "ADE-PC") {
      EXPECT_GT(given, 239.0) << sum;
    }
    EXPECT_NEAR(given + kept, 240.0, 0.1) << sum;
    EXPECT_NEAR(summary_value(sum, "lateral flow into channel") + on_grid, given, 0.1) << sum;
    EXPECT_GE(kept, 0.0) << sum;
    EXPECT_GE(on_grid, 0.0) << sum;
    EXPECT_LT(std::fabs(event_error(sum)), 1e-6) << sum;
  }
}

// The number printed on the first line labelled `label` after the heading
// `block`.
double block_value(const std::string& summary, const std::string& block, const std::string& label) {
  const std::size_t b = summary.find(block);
  const std::size_t at = b == std::string::npos ? b : summary.find(label, b);
  double e = std::nan("");
  if (at != std::string::npos) std::sscanf(summary.c_str() + at + label.size(), "%lf", &e);
  return e;
}

// Runs the V-catchment with a tracer in the rain, 2 g/m3, carried over the
// plane into the channels, with the channel and grid-stream files given;
// gives the run summary, or "" when the run failed.
std::string tracer_run(const temp_folder& dir, const std::string& chan, const std::string& gst) {
  // One index map ID over the whole grid: no dispersion, decay, uptake, load,
  // groundwater or starting concentration; the values start at column 87.
  write_file(dir.file("all.idx"), example_file("vcatchment.msk"));
  const std::string row = std::string("1     all").append(77, ' ') + "0 0 0 0 0 0 0 1000\n";
  write_file(dir.file("tables.cmt"),
             "TORVA_INDEX_MAP_TABLES\nINDEX_MAP all.idx \"all\"\nCONTAMINANT_TRANSPORT\n"
             "NUM_CONTAM 1\n\"Tracer\" \"all\" \"tracer.out\"\nPRECIP_CONC 2.0\nPARTITION 0\n"
             "NUM_IDS 1\nID DESC 1 2 3 4 5 6 7 8\n" + row);
  if (run_split(dir, chan, gst, "MAPPING_TABLE    tables.cmt\nOV_CON_TRANS\nCHAN_CON_TRANS\n") != 0)
    return "";
  return read_file(dir.file("vcatchment_channel.sum"));
}

// The tracer through the single channel, and through the lake behind the
// weir and the weir to the outlet. The plane's, the channels', the lake's
// and the watershed's budgets close to what the summary prints: whatever the
// cells and the lake hold at the end is counted.
TEST(VCatchmentWeir, ATracerInTheRainKeepsTheWatershedBudgetWithTheLake) {
  for (const bool with_lake : {false, true}) {
    SCOPED_TRACE(with_lake ? "lake" : "single channel");
    temp_folder dir;
    const std::string chan = with_lake ? lake_channel() : example_file("vcatchment_channel.chan");
    ASSERT_FALSE(chan.empty());
    const std::string gst = with_lake ? lake_grid_stream() : example_file("vcatchment_channel.gst");
    const std::string sum = tracer_run(dir, chan, gst);
    ASSERT_FALSE(sum.empty()) << read_file(dir.file("run.log"));
    const double overland = block_value(sum, "Overland Transport Summaries", "Contam mass balance error");
    const double channel = block_value(sum, "Channel Transport Summaries", "Dissolved mass balance error");
    const double global = block_value(sum, "Global Transport Summaries", "Contam mass balance error");
    // Printed to four decimals.
    EXPECT_LT(std::fabs(overland), 1e-4) << sum;
    EXPECT_LT(std::fabs(channel), 1e-4) << sum;
    EXPECT_LT(std::fabs(global), 1e-4) << sum;
    if (!with_lake) {
      // All the rain carried the tracer: 16.2 mm on 4,050 cells of 400 m2 at 2 g/m3.
      EXPECT_NEAR(block_value(sum, "Overland Transport Summaries", "Precipitation mass gain"), 52.49,
                  0.006)
          << sum;
      continue;
    }
    const std::string lake_block = "Lake Contaminant Transport Summary for Constituent";
    EXPECT_LT(std::fabs(block_value(sum, lake_block, "Contam mass balance error")), 1e-4) << sum;
    // The tracer went through the lake.
    EXPECT_GT(block_value(sum, lake_block, "Mass lake outlet flow"), 1.0) << sum;
  }
}

}  // namespace
