// Whole runs with storm drains: a 3 x 3 grid of 30 m cells under 30 minutes
// of rain at 100 mm/h, a grate inlet on the top row and one at the internal
// node of a two-pipe superlink, and an outfall onto the ground or out of the
// model. The printed drain, surface and run balances close to round-off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::value_after;
using test_support::write_file;

const char* const ground = "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n"
                           "10.6 10.5 10.6\n10.4 10.3 10.4\n10.2 10.0 10.2\n";

// The project, with `cards` appended.
std::string project(const std::string& cards) {
  return "TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\nOUTLET_HYDRO g.otl\n"
         "GRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 60\n"
         "TIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 5\nMAP_FREQ 600\n"
         "MANNING_N 0.1\nPRECIP_UNIF\nRAIN_INTENSITY 100\nRAIN_DURATION 30\nSTORM_SEWER net.slk\n" +
         cards;
}

// A grate inlet at cell (1, 2) drains through two 30 m pipes, with a second
// grate at the internal node under cell (2, 2), into an outfall of the given
// inlet type at cell (3, 1).
std::string network(int outfall) {
  return "SJUNC 1 10.6 8.6 1.0 1 1 2 0.5 0.5\n"
         "SJUNC 2 10.2 8.0 1.0 " + std::to_string(outfall) + " 3 1 0 0\n"
         "CONNECT 1 1 2\nSLINK 1 2\n"
         "NODE 1 10.6 8.6 1.0 0 1 2 0 0\nNODE 2 10.4 8.3 1.0 1 2 2 0.5 0.5\n"
         "NODE 3 10.2 8.0 1.0 0 3 1 0 0\n"
         "PIPE 1 1 0.3 0 0.01 0.013 30 0 0\nPIPE 2 1 0.3 0 0.01 0.013 30 0 0\n";
}

struct drain_run {
  std::string console, summary;
  int exit_status;
};

drain_run run(const std::string& net, const std::string& cards = std::string()) {
  test_support::temp_folder dir;
  write_file(dir.file("g.msk"), "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n"
                                "1 1 1\n1 1 1\n1 1 1\n");
  write_file(dir.file("g.ele"), ground);
  write_file(dir.file("net.slk"), net);
  write_file(dir.file("g.prj"), project(cards));
  const test_support::program_result r = test_support::run_torva(dir.path(), "g.prj", "2>&1");
  return {r.output, read_file(dir.file("g.sum")), r.exit_status};
}

// A network without channels: an outfall onto the ground, one out of the
// model, with and without the release of heads above the ground.
TEST(StormDrainRun, NetworkWithoutChannelsClosesItsBalances) {
  struct row {
    const char* name;
    int outfall;
    const char* cards;
  };
  const row rows[] = {
      {"outfall onto the ground", 888, ""},
      {"outfall out of the model", 11, ""},
      {"outfall onto the ground, high-head release", 888, "HIGH_HEAD_RELEASE\n"},
      {"graded pipes", 888, "SUPERLINK_C_OPT\n"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    const drain_run r = run(network(c.outfall), c.cards);
    ASSERT_EQ(r.exit_status, 0) << r.console;
    const std::string& sum = r.summary;
    // 50 mm of rain on 8100 m2.
    EXPECT_NEAR(value_after(sum, "Total amount of precip="), 405.0, 0.01) << sum;
    const double into = value_after(sum, "Volume of overland to subsurface drains");
    EXPECT_GT(into, 10.0) << sum;
    const double back = value_after(sum, "Volume of subsurface drains to overland");
    const double out = value_after(sum, "Volume of subsurface drains to boundaries");
    EXPECT_NEAR(back + out + value_after(sum, "Final volume in drains="), into, 0.02) << sum;
    EXPECT_EQ(back > 1.0, c.outfall == 888) << sum;
    EXPECT_EQ(out > 1.0, c.outfall == 11) << sum;
    EXPECT_NEAR(value_after(sum, "Subsurface drain mass bal error m^3="), 0.0, 0.005) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-5) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =")), 1e-5)
        << sum;
  }
}

// An outfall into a channel needs the channel network: without one the run
// is refused at set-up with a message.
TEST(StormDrainRun, ChannelOutfallWithoutChannelsIsRefused) {
  const drain_run r = run(network(999));
  EXPECT_EQ(r.exit_status, 1) << r.console;
  EXPECT_NE(r.console.find("superjunction 2 is an outfall into a channel (inlet type 999), but "
                           "the project routes no channels"),
            std::string::npos)
      << r.console;
}

// A strip of 10 rows by 3 columns of 20 m cells whose centre column, 0.5 m
// below its sides and falling 0.2 m a row, carries one trapezoidal link of
// 11 nodes; 10 mm/h of rain for 30 minutes, 60 minutes simulated.
drain_run run_strip(const std::string& net) {
  test_support::temp_folder dir;
  std::string mask = "north: 200\nsouth: 0\neast: 60\nwest: 0\nrows: 10\ncols: 3\n", ele = mask;
  std::string chan = "TORVA_CHAN\nALPHA 1\nBETA 0.6\nTHETA 0.7\nLINKS 1\nMAXNODES 12\nCONNECT 1 0 0\n"
                     "LINK 1\nTRAPEZOID\nNODES 11\nDX 20\nMANNINGS_N 0.03\n";
  std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 10\n";
  for (int r = 0; r < 10; ++r) {
    char line[96];
    const double centre = 20.0 - 0.2 * r;
    std::snprintf(line, sizeof line, "%.2f %.2f %.2f\n", centre + 0.5, centre, centre + 0.5);
    ele += line;
    mask += "1 1 1\n";
    gst += "CELLIJ " + std::to_string(r + 1) + " 2\nNUMNODES 1\nLINKNODE 1 " + std::to_string(r + 1) +
           " 1.0\n";
  }
  for (int k = 1; k <= 11; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "NODE %d\nELEV %.2f\n", k, 19.5 - 0.2 * (k - 1));
    chan += line;
    if (k == 1) chan += "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\n";
  }
  write_file(dir.file("p.msk"), mask);
  write_file(dir.file("p.ele"), ele);
  write_file(dir.file("p.chan"), chan);
  write_file(dir.file("p.gst"), gst);
  write_file(dir.file("net.slk"), net);
  write_file(dir.file("p.prj"),
             "TORVAPROJECT\nWATERSHED_MASK p.msk\nELEVATION p.ele\nSUMMARY p.sum\nOUTLET_HYDRO p.otl\n"
             "GRIDSIZE 20\nROWS 10\nCOLS 3\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 60\n"
             "TIMESTEP 5\nOUTROW 10\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 1\nMAP_FREQ 10000\n"
             "MANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 10\nRAIN_DURATION 30\n"
             "CHAN_EXPLIC\nCHANNEL_INPUT p.chan\nSTREAM_CELL p.gst\nSTORM_SEWER net.slk\n");
  const test_support::program_result r = test_support::run_torva(dir.path(), "p.prj", "2>&1");
  return {r.output, read_file(dir.file("p.sum")), r.exit_status};
}

// A grate inlet at the side cell (2, 1) and one at the internal node under
// (5, 1) drain through pipes of the given diameter into link 1, node 10.
std::string channel_network(double diameter, int inlet = 1) {
  char pipes[160];
  std::snprintf(pipes, sizeof pipes, "PIPE 1 1 %.2f 0 0.0083 0.013 60 0 0\nPIPE 2 1 %.2f 0 0.011 0.013 100 0 0\n",
                diameter, diameter);
  const std::string grate = std::to_string(inlet);
  return "SJUNC 1 20.3 19.3 1.0 " + grate + " 2 1 0.5 0.5\nSJUNC 2 18.2 17.7 1.0 999 1 10 0 0\n"
         "CONNECT 1 1 2\nSLINK 1 2\nNODE 1 20.3 19.3 1.0 0 2 1 0 0\n"
         "NODE 2 19.7 18.8 1.0 " + grate + " 5 1 0.5 0.5\nNODE 3 18.2 17.7 1.0 0 10 2 0 0\n" + pipes;
}

// The tilted V-catchment of the examples (50 x 81 cells of 20 m, 10.8 mm/h
// for 90 minutes, a channel of 50 nodes down its centre) with a grate inlet
// on the west hillslope at (10, 20) and one at the internal node under
// (18, 30), draining through two pipes of the given diameter into node 25.
drain_run run_vcatchment(double diameter, int inlet) {
  test_support::temp_folder dir;
  const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/vcatchment/";
  for (const char* f : {"vcatchment.msk", "vcatchment.ele", "vcatchment.rough", "vcatchment_channel.chan",
                        "vcatchment_channel.gst"})
    write_file(dir.file(f), read_file(example + f));
  write_file(dir.file("vcatchment_channel.prj"),
             read_file(example + "vcatchment_channel.prj") + "STORM_SEWER net.slk\n");
  char pipes[160];
  std::snprintf(pipes, sizeof pipes, "PIPE 1 1 %.2f 0 0.05 0.013 260 0 0\nPIPE 2 1 %.2f 0 0.05 0.013 256 0 0\n",
                diameter, diameter);
  const std::string grate = std::to_string(inlet);
  write_file(dir.file("net.slk"), "SJUNC 1 37.0 35.0 1.0 " + grate + " 10 20 0.6 0.6\n"
                                  "SJUNC 2 10.2 9.7 1.0 999 1 25 0 0\nCONNECT 1 1 2\nSLINK 1 2\n"
                                  "NODE 1 37.0 35.0 1.0 0 10 20 0 0\nNODE 2 23.8 22.0 1.0 " + grate +
                                  " 18 30 0.6 0.6\nNODE 3 10.2 9.7 1.0 0 25 41 0 0\n" + pipes);
  const test_support::program_result r = test_support::run_torva(dir.path(),
                                                                 "vcatchment_channel.prj", "2>&1");
  return {r.output, read_file(dir.file("vcatchment_channel.sum")), r.exit_status};
}

// An outfall into a channel node that is dry when the pipes start: the
// films the pipes start with run back and forth through the outfall, and the
// empty node may not give what the pipes draw back. It did: the routing cut
// the slivers below empty off (water made, 1.6e-6 of the strip's rain), or,
// under the V-catchment's 1.5 m pipes, halved its step to nothing and
// stopped the run at its third step.
TEST(StormDrainRun, ChannelOutfallKeepsTheRunAndItsBalances) {
  struct row {
    const char* name;
    bool strip;
    double diameter;
    int inlet;
    double rain;  // m3
  };
  const row rows[] = {
      {"strip, 0.5 m pipes", true, 0.5, 1, 60.0},
      {"strip, 1.5 m pipes", true, 1.5, 1, 60.0},
      {"strip, 1.5 m pipes without inlets", true, 1.5, 0, 60.0},
      {"V-catchment, 0.5 m pipes", false, 0.5, 2, 26244.0},
      {"V-catchment, 1.5 m pipes without inlets", false, 1.5, 0, 26244.0},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    const drain_run r = c.strip ? run_strip(channel_network(c.diameter, c.inlet)) : run_vcatchment(c.diameter, c.inlet);
    ASSERT_EQ(r.exit_status, 0) << r.console;
    const std::string& sum = r.summary;
    EXPECT_NEAR(value_after(sum, "Total amount of precip="), c.rain, 0.01) << sum;
    const double into = value_after(sum, "Volume of overland to subsurface drains");
    EXPECT_EQ(into > 0.1, c.inlet != 0) << sum;
    const double to_chan = value_after(sum, "Volume of subsurface drains to channels");
    EXPECT_NEAR(to_chan + value_after(sum, "Final volume in drains=") +
                    value_after(sum, "Volume of subsurface drains to boundaries"),
                into + value_after(sum, "Volume created by the drain solver"), 0.02)
        << sum;
    EXPECT_NEAR(value_after(sum, "Subsurface drain mass bal error m^3="), 0.0, 0.005) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 1e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-6) << sum;
  }
}

// Tile drains under the 3 x 3 grid: two 30 m pipes 1 m below the ground
// under cells (1, 2) and (2, 2), a water table 0.5 m down over 3 m of
// aquifer, 30 mm/h of rain for an hour, four hours simulated; the pipes end
// out of the model. Gives the summary and the tile-flow series.
struct tile_run {
  std::string summary, tiles;
  int exit_status;
};
tile_run run_tiles(const std::string& cards, bool from_outfall = false) {
  test_support::temp_folder dir;
  const auto grid = [](const char* rows) {
    return std::string("north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n") + rows;
  };
  const auto uniform = [&](const char* v) {
    const std::string row = std::string(v) + " " + v + " " + v + "\n";
    return grid((row + row + row).c_str());
  };
  write_file(dir.file("g.msk"), uniform("1"));
  write_file(dir.file("g.ele"), ground);
  write_file(dir.file("wt.grd"), grid("10.1 10.0 10.1\n9.9 9.8 9.9\n9.7 9.5 9.7\n"));
  write_file(dir.file("ab.grd"), grid("7.6 7.5 7.6\n7.4 7.3 7.4\n7.2 7.0 7.2\n"));
  const char* maps[][2] = {{"k", "0.5"}, {"h", "10"}, {"p", "0.45"}, {"m", "0.2"},
                           {"pi", "0.3"}, {"rs", "0.05"}, {"bd", "1"}};
  for (const auto& m : maps) write_file(dir.file(std::string(m[0]) + ".grd"), uniform(m[1]));
  // Numbered from the outfall up, the superlink starts at the fixed-head
  // outfall and its pipes rise along it.
  write_file(dir.file("net.slk"),
             from_outfall
                 ? "SJUNC 1 10.5 9.5 1.0 10 1 2 0 0\nSJUNC 2 10.2 8.9 1.0 11 3 1 0 0\nCONNECT 1 2 1\n"
                   "SLINK 1 2\nNODE 1 10.2 8.9 1.0 0 3 1 0 0\nNODE 2 10.3 9.3 1.0 0 2 2 0 0\n"
                   "NODE 3 10.5 9.5 1.0 0 1 2 0 0\nPIPE 1 1 0.1 0 -0.013 0.013 30 1.0 20\n"
                   "PIPE 2 1 0.1 0 -0.007 0.013 30 1.0 20\n"
                 : "SJUNC 1 10.5 9.5 1.0 10 1 2 0 0\nSJUNC 2 10.2 8.9 1.0 11 3 1 0 0\nCONNECT 1 1 2\n"
                   "SLINK 1 2\nNODE 1 10.5 9.5 1.0 0 1 2 0 0\nNODE 2 10.3 9.3 1.0 0 2 2 0 0\n"
                   "NODE 3 10.2 8.9 1.0 0 3 1 0 0\nPIPE 1 1 0.1 0 0.007 0.013 30 1.0 20\n"
                   "PIPE 2 1 0.1 0 0.013 0.013 30 1.0 20\n");
  write_file(dir.file("net.gpi"), from_outfall ? "GRIDPIPEFILE\nPIPECELLS 2\nCELLIJ 1 2\nNUMPIPES 1\nSPIPE 1 2 1.0\n"
                                                 "CELLIJ 2 2\nNUMPIPES 1\nSPIPE 1 1 1.0\n"
                                               : "GRIDPIPEFILE\nPIPECELLS 2\nCELLIJ 1 2\nNUMPIPES 1\nSPIPE 1 1 1.0\n"
                                                 "CELLIJ 2 2\nNUMPIPES 1\nSPIPE 1 2 1.0\n");
  write_file(dir.file("g.prj"),
             "TORVAPROJECT\nWATERSHED_MASK g.msk\nELEVATION g.ele\nSUMMARY g.sum\nOUTLET_HYDRO g.otl\n"
             "GRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\nTOT_TIME 240\n"
             "TIMESTEP 60\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 5\nMAP_FREQ 600\n"
             "MANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 30\nRAIN_DURATION 60\nINF_REDIST\n"
             "CONDUCTIVITY k.grd\nCAPILLARY h.grd\nPOROSITY p.grd\nMOISTURE m.grd\nPORE_INDEX pi.grd\n"
             "RESIDUAL_SAT rs.grd\nSOIL_MOIST_DEPTH 0.4\nWATER_TABLE wt.grd\nAQUIFER_BOTTOM ab.grd\n"
             "GW_SIMULATION\nGW_UNIF_POROSITY 0.3\nGW_UNIF_HYCOND 1.0\nGW_LSOR_CON 1e-12\n"
             "GW_BOUNDFILE bd.grd\nSTORM_SEWER net.slk\nGRID_PIPE net.gpi\nPIPE_TILE pt.out\n" + cards);
  const test_support::program_result r = test_support::run_torva(dir.path(), "g.prj", "2>&1");
  return {read_file(dir.file("g.sum")), read_file(dir.file("pt.out")), r.exit_status};
}

// The tile inflow of each pipe in the records of the tile-flow series, pipe
// by pipe ("2   1  q1   1  q2").
std::vector<std::vector<double>> tile_records(const std::string& text) {
  std::vector<std::vector<double>> records;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("2   1", 0) != 0) continue;
    std::istringstream row(line);
    double count = 0, one = 0, q1 = 0, q2 = 0;
    row >> count >> one >> q1 >> one >> q2;
    records.push_back({q1, q2});
  }
  return records;
}

// Both pipes lie under the water table from the start: each takes
// groundwater in every record of the series, graded into computational
// pipes or not (graded, the series read the inflows of pipe 2 from its
// computational node and wrote 0), and the run and drain balances close.
TEST(StormDrainRun, TileDrainsUnderAWaterTable) {
  std::vector<std::vector<double>> plain;
  for (const char* cards : {"", "SUPERLINK_C_OPT\n"}) {
    SCOPED_TRACE(cards);
    const tile_run r = run_tiles(cards);
    ASSERT_EQ(r.exit_status, 0) << r.summary;
    const std::string& sum = r.summary;
    const double tiles = value_after(sum, "Volume of groundwater to tile drains");
    EXPECT_GT(tiles, 0.3) << sum;
    EXPECT_NEAR(value_after(sum, "To tile drains"), tiles, 0.005) << sum;
    EXPECT_NEAR(value_after(sum, "Volume of subsurface drains to boundaries") +
                    value_after(sum, "Final volume in drains="),
                tiles + value_after(sum, "Volume created by the drain solver"), 0.02)
        << sum;
    EXPECT_NEAR(value_after(sum, "Subsurface drain mass bal error m^3="), 0.0, 0.005) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-5) << sum;
    const std::vector<std::vector<double>> records = tile_records(r.tiles);
    ASSERT_EQ(records.size(), 49u) << r.tiles;
    for (std::size_t k = 1; k < records.size(); ++k) {
      EXPECT_GT(records[k][0], 0.0) << k;
      EXPECT_GT(records[k][1], 0.0) << k;
      if (!plain.empty()) {
        EXPECT_NEAR(records[k][0], plain[k][0], 0.2 * plain[k][0] + 1e-5) << k;
        EXPECT_NEAR(records[k][1], plain[k][1], 0.2 * plain[k][1] + 1e-5) << k;
      }
    }
    if (plain.empty()) plain = records;
  }
}

// Numbered from the outfall, the tile water joins the superlink at the
// fixed-head outfall it starts from, and leaves across it (the outfall's
// equation has no inflow: the water was lost, all of it the solver's own
// imbalance).
TEST(StormDrainRun, TileDrainsJoiningAtAnOutfallLeaveThroughIt) {
  const tile_run r = run_tiles("", true);
  ASSERT_EQ(r.exit_status, 0) << r.summary;
  const std::string& sum = r.summary;
  const double tiles = value_after(sum, "Volume of groundwater to tile drains");
  EXPECT_GT(tiles, 0.3) << sum;
  EXPECT_NEAR(value_after(sum, "Volume of subsurface drains to boundaries") +
                  value_after(sum, "Final volume in drains="),
              tiles, 0.02)
      << sum;
  EXPECT_NEAR(value_after(sum, "Volume created by the drain solver"), 0.0, 0.02) << sum;
  EXPECT_NEAR(value_after(sum, "Subsurface drain mass bal error m^3="), 0.0, 0.005) << sum;
  EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 1e-5) << sum;
}

}  // namespace
