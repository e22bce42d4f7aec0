// Whole runs of a small strip catchment, 10 rows by 3 columns of 20 m cells,
// whose centre column carries the channel network: the run and event water
// balances close to round-off with lakes that hold water at the start, with
// point-source series at channel nodes and with a head inflow, the volumes
// they print agree with hand figures, and a steady head inflow runs at the
// Manning normal depth of every kind of section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::value_after;

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

constexpr int strip_rows = 10;

// The centre column lies 0.5 m below its sides and falls 0.2 m a row. With
// a pit, the centre cells of rows 5 and 6 (19.1 m and 19.0 m) lie in a hollow
// closed by row 7 and by sides at 20.3 m, so a lake there rises over them.
std::string strip_grid(bool elevations, bool pit = false) {
  std::string g = "north: 200\nsouth: 0\neast: 60\nwest: 0\nrows: 10\ncols: 3\n";
  for (int r = 0; r < strip_rows; ++r) {
    char line[96];
    double centre = 20.0 - 0.2 * r, side = centre + 0.5;
    if (pit && r >= 4 && r <= 6) {
      const double hollow[] = {19.1, 19.0, 19.9};
      centre = hollow[r - 4];
      side = r == 6 ? 20.4 : 20.3;
    }
    if (elevations)
      std::snprintf(line, sizeof line, "%.2f %.2f %.2f\n", side, centre, side);
    else
      std::snprintf(line, sizeof line, "1 1 1\n");
    g += line;
  }
  return g;
}

// The run's rain, in mm/h for minutes, and its length in minutes.
struct strip_weather {
  const char* intensity = "100";
  const char* duration = "30";
  const char* minutes = "60";
};

// Rain of 100 mm/h for 30 minutes on 30 cells gives 600 m3 in 60 minutes.
std::string strip_project(const std::string& extra_cards, const strip_weather& w) {
  return std::string("TORVAPROJECT\nWATERSHED_MASK p.msk\nELEVATION p.ele\nSUMMARY p.sum\n") +
         "OUTLET_HYDRO p.otl\nGRIDSIZE 20\nROWS 10\nCOLS 3\nSTART_DATE 2020 6 1\n" +
         "START_TIME 12 0\nTOT_TIME " + w.minutes + "\nTIMESTEP 5\nOUTROW 10\nOUTCOL 2\n" +
         "OUTSLOPE 0.01\nHYD_FREQ 1\nMAP_FREQ 10000\nMANNING_N 0.05\nPRECIP_UNIF\n" +
         "RAIN_INTENSITY " + w.intensity + "\nRAIN_DURATION " + w.duration + "\n" + extra_cards +
         "CHAN_EXPLIC\nCHANNEL_INPUT p.chan\nSTREAM_CELL p.gst\n";
}

// A link of `nodes` input nodes whose bed starts at `top` and falls
// 0.2 m a node; `node_cards` go under the given input node. The section is
// a trapezoid of bottom width 2 m and side slope 1 unless `section` gives
// the cards of another (they follow the first NODE card).
std::string trapezoid_link(int link, double top, int nodes, int card_node = 0,
                           const std::string& node_cards = "",
                           const std::string& kind = "TRAPEZOID",
                           const std::string& section =
                               "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\n") {
  std::string t = "LINK " + std::to_string(link) + "\n" + kind + "\nNODES " +
                  std::to_string(nodes) + "\nDX 20\nMANNINGS_N 0.03\n";
  for (int k = 1; k <= nodes; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "NODE %d\nELEV %.3f\n", k, top - 0.2 * (k - 1));
    t += line;
    if (k == 1) t += section;
    if (k == card_node) t += node_cards;
  }
  return t;
}

// Centre cells of rows first..last tied to link `link`, node row - first + 1.
std::string ties(int link, int first, int last) {
  std::string t;
  for (int r = first; r <= last; ++r)
    t += "CELLIJ " + std::to_string(r) + " 2\nNUMNODES 1\nLINKNODE " + std::to_string(link) +
         " " + std::to_string(r - first + 1) + " 1.0\n";
  return t;
}

std::string grid_stream(const std::string& body, int cells) {
  return "GRIDSTREAMFILE\nSTREAMCELLS " + std::to_string(cells) + "\n" + body;
}

// Writes the project into dir and runs it; gives the summary, "" on failure.
std::string run_strip(const temp_folder& dir, const std::string& chan, const std::string& gst,
                      const std::string& extra_cards = "",
                      const std::string& series_file = "", bool pit = false,
                      const strip_weather& weather = strip_weather()) {
  write_file(dir.file("p.msk"), strip_grid(false));
  write_file(dir.file("p.ele"), strip_grid(true, pit));
  write_file(dir.file("p.prj"), strip_project(extra_cards, weather));
  write_file(dir.file("p.chan"), chan);
  write_file(dir.file("p.gst"), gst);
  if (!series_file.empty()) write_file(dir.file("p.ts"), series_file);
  const int rc = test_support::run_torva(dir.path(),
                                         "p.prj", "> run.log", "OMP_THREAD_LIMIT=2 ").exit_status;
  return rc == 0 ? read_file(dir.file("p.sum")) : "";
}

// Link 1 on rows 1..4 drains into a lake on the centre cells of rows 6 (ground
// 19.0 m) and 5 (19.2 m); a weir with its crest at 19.1 m passes the lake's
// outflow into link 4 on rows 7..10. Link 1 has `upper_nodes` input nodes.
std::string lake_network(const std::string& lake_cards, const char* crest = "19.1",
                         int upper_nodes = 5, int upper_card_node = 0,
                         const std::string& upper_cards = "") {
  return "TORVA_CHAN\nALPHA 1\nBETA 0.6\nTHETA 0.7\nLINKS 4\nMAXNODES 7\n"
         "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 4 1 2\nCONNECT 4 0 1 3\n" +
         trapezoid_link(1, 19.7, upper_nodes, upper_card_node, upper_cards) + "LINK 2\nLAKE\nNODES 1\nNODE 1\nELEV 18.8\n" +
         lake_cards + "LINK 3\nSTRUCTURE\nNUMSTRUCTS 1\nNODE 1\nELEV 18.9\nNODE 2\nELEV 18.8\n" +
         "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV " + crest +
         "\nDISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.6\n" +
         trapezoid_link(4, 18.5, 5);
}

// A lake whose initial surface stands above one of its cells starts the run
// with water; the run balance, the lake balance and the surface balance count
// it as initial storage.
TEST(StripNetworkRuns, LakeHoldingWaterAtTheStartKeepsTheRunBalance) {
  const std::string lake = "MINWSE 19.1\nINITWSE 19.1\nMAXWSE 20\nNUMPTS 2\n6 2 5 2\n";
  struct lake_case {
    const char* name;
    std::string cards;
    double initial;  // m3, by hand
  } cases[] = {
      // 0.1 m over the 400 m2 cell of row 6.
      {"level lake", lake, 40.0},
      // Rating table: 19.1 m lies two thirds of the way from 18.9 m (0 m3)
      // to 19.2 m (100 m3).
      {"rating table", lake + "NUMRATE 4\n18.9 0 0\n19.2 100 400\n19.6 400 800\n20.5 1500 1200\n",
       200.0 / 3.0},
  };
  for (const lake_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    const std::string sum = run_strip(dir, lake_network(c.cards),
                                      grid_stream(ties(1, 1, 4) + ties(4, 7, 10), 8));
    ASSERT_FALSE(sum.empty()) << read_file(dir.file("run.log"));
    const std::string totals = "SIMULATION TOTALS";
    EXPECT_NEAR(value_after(sum, "Initial volume in perennial lakes", totals), c.initial, 0.006);
    EXPECT_NEAR(value_after(sum, "initial volume in lakes"), c.initial, 0.06);
    EXPECT_NEAR(value_after(sum, "Total amount of precip=", totals), 600.0, 0.006);
    // Printed to 2 decimals (m3) and to 6 decimals (percent).
    EXPECT_LT(std::fabs(value_after(sum, "Perennial lake mass bal error m^3=", totals)), 0.006)
        << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =", totals)), 2e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Mass balance error of surface components =", totals)),
              2e-6)
        << sum;
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 2e-6) << sum;
  }
}

// A node fed by a point-source series of the channel input file: 0.5 m3/s
// for 30 minutes, falling to 0.02 m3/s over the next minute and held there.
// The event balance counts what the series brought, as the run balance does.
TEST(StripNetworkRuns, PointSourceSeriesAtANodeKeepsTheEventBalance) {
  const std::string series =
      "TORVA_TS\nps\nABSOLUTE\n2020 6 1 12 0 0.5\n2020 6 1 12 30 0.5\n2020 6 1 12 31 0.02\n"
      "2020 6 1 14 0 0.02\nEND_TS\n";
  const std::string chan = "TORVA_CHAN\nALPHA 1\nBETA 0.6\nTHETA 0.7\nLINKS 1\nMAXNODES 11\n"
                           "CONNECT 1 0 0\n" +
                           trapezoid_link(1, 19.7, 11, 3, "POINTSOURCE ps\n");
  temp_folder dir;
  const std::string sum = run_strip(dir, chan, grid_stream(ties(1, 1, 10), 10),
                                    "TIME_SERIES_FILE p.ts\n", series);
  ASSERT_FALSE(sum.empty()) << read_file(dir.file("run.log"));
  // 0.5 x 1800 s + 0.26 x 60 s + 0.02 x 1740 s.
  const double hand = 900.0 + 15.6 + 34.8;
  const double run_total = value_after(sum, "Total channel point sources=", "SIMULATION TOTALS");
  EXPECT_NEAR(run_total, hand, 0.005 * hand);
  EXPECT_NEAR(value_after(sum, "volume of stream point sources:"), run_total, 0.06);
  EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 2e-6) << sum;
  EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =", "SIMULATION TOTALS")), 2e-6)
      << sum;
}

// The lake in the pit rises over the cells of rows 5 and 4, which link 1's
// last two nodes cross, and takes those nodes in turn. The bank exchange of
// the interval has already drawn their lateral inflow from the cells when the
// lake takes them: it goes into the lake with the nodes, and every balance
// closes.
TEST(StripNetworkRuns, LakeTakingChannelNodesKeepsTheirLateralInflow) {
  const std::string lake = "MINWSE 19.0\nINITWSE 19.05\nMAXWSE 21\nNUMPTS 3\n6 2 5 2 4 2\n";
  const struct {
    const char* name;
    std::string cards;
  } cases[] = {
      {"level lake", lake},
      {"rating table", lake + "NUMRATE 4\n18.9 0 0\n19.2 100 400\n19.6 400 800\n20.5 1500 1200\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    // Link 1's five computational nodes on rows 1..5.
    const std::string sum =
        run_strip(dir, lake_network(c.cards, "19.5", 6),
                  grid_stream(ties(1, 1, 5) + ties(4, 7, 10), 9), "", "", true);
    ASSERT_FALSE(sum.empty()) << read_file(dir.file("run.log"));
    const std::string log = read_file(dir.file("run.log"));
    EXPECT_NE(log.find("node taken: [5][1]"), std::string::npos) << log;
    EXPECT_NE(log.find("node taken: [4][1]"), std::string::npos) << log;
    const std::string totals = "SIMULATION TOTALS";
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 2e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =", totals)), 2e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Perennial lake mass bal error m^3=", totals)), 0.006)
        << sum;
  }
}

// The lake of the pit stands at 19.45 m over the cells of rows 4 to 6 and
// takes the last two nodes of link 1 at the first routing; a point inflow of
// 0.2 m3/s at node 1 of link 4 runs the lower link up from dry. A run of two
// minutes writes the channel hotstart while the lake holds those nodes; a
// second run reads it back and goes on for two minutes more. It reads every
// node, and ends where an unbroken run of four minutes ends (to the six
// decimals of the hotstart stages), at the outlet and at every node. The
// hotstart gives stages only, so the second run starts with no flows: a
// Courant limit of 1 keeps its first step whole, as in the unbroken run.
TEST(StripNetworkRuns, ChannelHotstartWrittenWhileALakeHoldsNodesReadsBack) {
  const std::string lake = "MINWSE 19.0\nINITWSE 19.45\nMAXWSE 21\nNUMPTS 3\n6 2 5 2 4 2\n";
  const std::string chan = lake_network(lake, "19.5", 6);
  const std::string gst = grid_stream(ties(1, 1, 5) + ties(4, 7, 10), 9);
  const std::string cards =
      "CHAN_POINT_INPUT p.cp\nMAX_COURANT_NUMBER 1\nIN_HYD_LOCATION p.hl\n"
      "OUT_HYD_LOCATION p.hq\n";
  strip_weather dry;
  dry.intensity = "0.0001";
  dry.duration = "1";
  const auto prepare = [](const temp_folder& dir) {
    write_file(dir.file("p.cp"), "NUMPT 1\nPOINT 1 4 0.2\nNRPDS 0\n");
    write_file(dir.file("p.hl"), "2\n4 1\n4 4\n");
  };
  // Discharges at the two locations in the last line of a location file.
  const auto last_flows = [](const std::string& text) {
    const std::size_t end = text.find_last_not_of(" \n");
    const std::size_t start = text.rfind('\n', end);
    double t = 0.0, q1 = 0.0, q2 = 0.0;
    std::sscanf(text.c_str() + (start == std::string::npos ? 0 : start + 1), "%lf %lf %lf", &t,
                &q1, &q2);
    return std::make_pair(q1, q2);
  };
  const auto stages = [](const std::string& text) {
    std::vector<double> list;
    int node = 0, link = 0;
    double s = 0.0;
    for (const char* p = text.c_str(); std::sscanf(p, "%d %d %lf", &node, &link, &s) == 3;) {
      list.push_back(s);
      p = std::strchr(p, '\n');
      if (p == nullptr) break;
      ++p;
    }
    return list;
  };

  temp_folder whole;
  prepare(whole);
  dry.minutes = "4";
  ASSERT_FALSE(run_strip(whole, chan, gst, cards + "WRITE_CHAN_HOTSTART end\n", "", true, dry)
                   .empty())
      << read_file(whole.file("run.log"));

  temp_folder split;
  prepare(split);
  dry.minutes = "2";
  ASSERT_FALSE(run_strip(split, chan, gst, cards + "WRITE_CHAN_HOTSTART half\n", "", true, dry)
                   .empty())
      << read_file(split.file("run.log"));
  EXPECT_NE(read_file(split.file("run.log")).find("node taken: [4][1]"), std::string::npos);
  // Link 1's five nodes (the lake holds two of them) and link 4's four.
  const std::vector<double> half = stages(read_file(split.file("half.dht")));
  ASSERT_EQ(half.size(), 9u) << read_file(split.file("half.dht"));
  EXPECT_EQ(half[3], 19.0);  // held nodes are listed dry, at their beds
  EXPECT_LE(half[4], 18.8);
  EXPECT_NEAR(half[4], 18.8, 1.5e-6);

  std::string second = strip_project(cards + "READ_CHAN_HOTSTART half\nWRITE_CHAN_HOTSTART end\n", dry);
  second.replace(second.find("START_TIME 12 0"), 15, "START_TIME 12 2");
  write_file(split.file("p.prj"), second);
  const int rc = test_support::run_torva(split.path(),
                                         "p.prj", "> run2.log", "OMP_THREAD_LIMIT=2 ").exit_status;
  ASSERT_EQ(rc, 0) << read_file(split.file("run2.log"));
  EXPECT_NE(read_file(split.file("run2.log")).find("node taken: [4][1]"), std::string::npos);

  const std::vector<double> a = stages(read_file(whole.file("end.dht")));
  const std::vector<double> b = stages(read_file(split.file("end.dht")));
  ASSERT_EQ(a.size(), 9u);
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(b[k], a[k], 2e-6) << "line " << k + 1;
  const auto qa = last_flows(read_file(whole.file("p.hq")));
  const auto qb = last_flows(read_file(split.file("p.hq")));
  EXPECT_GT(qa.second, 0.1);
  EXPECT_NEAR(qb.first, qa.first, 1e-5 * 0.2);
  EXPECT_NEAR(qb.second, qa.second, 1e-5 * 0.2);
  const std::string totals = "SIMULATION TOTALS";
  const std::string sum = read_file(split.file("p.sum"));
  EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =", totals)), 2e-6) << sum;
  EXPECT_LT(std::fabs(value_after(sum, "Perennial lake mass bal error m^3=", totals)), 0.006)
      << sum;
}

// A point sink of 0.5 m3/s on a link that a head inflow of 0.1 m3/s feeds
// draws its node dry from the first step: the channel cannot give that
// water, and the run stops with a message naming the sink and its node
// (rather than a routing time step that grows too small). A sink at a lake
// stops the run when the lake is empty rather than leave it holding a
// negative volume.
TEST(StripNetworkRuns, PointSinkLargerThanItsNodeStopsNamingIt) {
  const std::string series =
      "TORVA_TS\nsink\nABSOLUTE\n2020 6 1 12 0 -0.5\n2020 6 1 14 0 -0.5\nEND_TS\n";
  const std::string plain = "TORVA_CHAN\nALPHA 1\nBETA 0.6\nTHETA 0.7\nLINKS 1\nMAXNODES 11\n"
                            "CONNECT 1 0 0\n";
  const struct {
    const char* name;
    std::string chan, cards, message;
  } cases[] = {
      {"point-source file", plain + trapezoid_link(1, 19.7, 11),
       "FIRST_ORDER_CHAN_Q 0.1\nCHAN_POINT_INPUT p.cp\n",
       "point sink at node 3 of link 1 (point 1 of the channel point-source file p.cp) draws 0.5 "
       "m3/s"},
      {"series", plain + trapezoid_link(1, 19.7, 11, 3, "POINTSOURCE sink\n"),
       "FIRST_ORDER_CHAN_Q 0.1\nTIME_SERIES_FILE p.ts\n",
       "point sink at node 3 of link 1 (the POINTSOURCE series sink) draws 0.5 m3/s"},
      {"head inflow", plain + trapezoid_link(1, 19.7, 11), "FIRST_ORDER_CHAN_Q -0.1\n",
       "point sink at node 1 of link 1 (the head inflow FIRST_ORDER_CHAN_Q) draws 0.1 m3/s"},
      // The lake holds 20 m3 (0.05 m over the 400 m2 cell of row 6): the
      // sink empties it in 40 s and would then leave it holding less than
      // nothing.
      {"file at the lake",
       lake_network("MINWSE 19.0\nINITWSE 19.05\nMAXWSE 20\nNUMPTS 2\n6 2 5 2\n"),
       "FIRST_ORDER_CHAN_Q 0.1\nCHAN_POINT_INPUT p.cp\n",
       "point sink at node 1 of link 2 (point 1 of the channel point-source file p.cp) draws 0.5 "
       "m3/s, more than lake 1 holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    const bool lake = c.chan.find("LAKE") != std::string::npos;
    write_file(dir.file("p.cp"),
               lake ? "NUMPT 1\nPOINT 1 2 -0.5\nNRPDS 0\n" : "NUMPT 1\nPOINT 3 1 -0.5\nNRPDS 0\n");
    strip_weather dry;
    dry.intensity = "0.0001";
    dry.duration = "1";
    dry.minutes = "30";
    const std::string gst =
        lake ? grid_stream(ties(1, 1, 4) + ties(4, 7, 10), 8) : grid_stream(ties(1, 1, 10), 10);
    EXPECT_TRUE(run_strip(dir, c.chan, gst, c.cards, series, false, dry).empty());
    const std::string log = read_file(dir.file("run.log"));
    EXPECT_NE(log.find("Error: the channel " + c.message), std::string::npos) << log;
    EXPECT_EQ(log.find("getting really small"), std::string::npos) << log;
  }
}

// Depth at which Manning's formula carries q on the slope s with roughness
// n, for a section whose area and wetted perimeter section(y) gives.
double normal_depth(double q, double s, double n,
                    const std::function<void(double, double&, double&)>& section) {
  double lo = 1e-6, hi = 10.0;
  for (int i = 0; i < 200; ++i) {
    const double y = 0.5 * (lo + hi);
    double a = 0.0, p = 0.0;
    section(y, a, p);
    (a * std::pow(a / p, 2.0 / 3.0) * std::sqrt(s) / n > q ? hi : lo) = y;
  }
  return 0.5 * (lo + hi);
}

// A head inflow of 1 m3/s down a dry link of ten computational nodes on the
// bed slope 0.01 settles, after two hours, at the Manning normal depth of its
// section, and the outlet passes the inflow. The inflow enters the network
// like a channel point source: both balances count its 7,200 m3.
TEST(StripNetworkRuns, HeadInflowRunsAtTheNormalDepthOfEverySection) {
  const struct {
    const char* name;
    const char* kind;
    std::string cards;
    std::function<void(double, double&, double&)> section;
    double tolerance;  // m; a break-point table is read between its rows
  } cases[] = {
      {"trapezoid", "TRAPEZOID", "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 3\nSIDE_SLOPE 1\n",
       [](double y, double& a, double& p) {
         a = (2.0 + y) * y;
         p = 2.0 + 2.0 * y * std::sqrt(2.0);
       },
       2e-4},
      {"rectangle", "TRAPEZOID", "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 3\nSIDE_SLOPE 0\n",
       [](double y, double& a, double& p) {
         a = 2.0 * y;
         p = 2.0 + 2.0 * y;
       },
       2e-4},
      {"triangle", "TRAPEZOID", "XSEC\nBOTTOM_WIDTH 0\nBANKFULL_DEPTH 3\nSIDE_SLOPE 2\n",
       [](double y, double& a, double& p) {
         a = 2.0 * y * y;
         p = 2.0 * y * std::sqrt(5.0);
       },
       2e-4},
      // The same triangle and trapezoid as natural sections, tabulated every 1 cm.
      {"break-point triangle", "BREAKPOINT", "NPAIRS 3\nNUM_INTERP 200\nX1 0 2\nX1 4 0\nX1 8 2\n",
       [](double y, double& a, double& p) {
         a = 2.0 * y * y;
         p = 2.0 * y * std::sqrt(5.0);
       },
       1e-3},
      {"break-point trapezoid", "BREAKPOINT",
       "NPAIRS 4\nNUM_INTERP 300\nX1 0 3\nX1 3 0\nX1 5 0\nX1 8 3\n",
       [](double y, double& a, double& p) {
         a = (2.0 + y) * y;
         p = 2.0 + 2.0 * y * std::sqrt(2.0);
       },
       1e-3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    const std::string chan = "TORVA_CHAN\nALPHA 1\nBETA 0.6\nTHETA 0.7\nLINKS 1\nMAXNODES 11\n"
                             "CONNECT 1 0 0\n" +
                             trapezoid_link(1, 19.7, 11, 0, "", c.kind, c.cards);
    strip_weather dry;
    dry.intensity = "0.0001";
    dry.duration = "1";
    dry.minutes = "120";
    const std::string sum =
        run_strip(dir, chan, grid_stream(ties(1, 1, 10), 10),
                  "FIRST_ORDER_CHAN_Q 1.0\nWRITE_CHAN_HOTSTART hot\n", "", false, dry);
    ASSERT_FALSE(sum.empty()) << read_file(dir.file("run.log"));
    const double yn = normal_depth(1.0, 0.01, 0.03, c.section);
    // The stages of the ten nodes, whose beds lie at 19.6 m - 0.2 m a node.
    std::ifstream stages(dir.file("hot.dht"));
    int node = 0, link = 0, seen = 0;
    double stage = 0.0;
    while (stages >> node >> link >> stage) {
      ++seen;
      if (node >= 3 && node <= 8) {
        EXPECT_NEAR(stage - (19.6 - 0.2 * (node - 1)), yn, c.tolerance) << "node " << node;
      }
    }
    EXPECT_EQ(seen, 10);
    const std::string hyd = read_file(dir.file("p.otl"));
    double t = 0.0, q = 0.0;
    std::sscanf(hyd.c_str() + hyd.rfind("120.00"), "%lf %lf", &t, &q);
    EXPECT_NEAR(q, 1.0, 0.0011) << hyd;
    const std::string totals = "SIMULATION TOTALS";
    EXPECT_NEAR(value_after(sum, "Total channel point sources=", totals), 7200.0, 0.006);
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 2e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =", totals)), 2e-6) << sum;
  }
}

// Point sources at the node of a lake link, and at a channel node that a
// lake has taken, from a series named in the channel input file or from the
// point-source file, feed the lake: 0.1 m3/s over the hour is 360 m3 in
// every balance. A structure link holds no water, and a point source there is
// refused.
TEST(StripNetworkRuns, PointSourcesAtALakeFeedTheLake) {
  const std::string series =
      "TORVA_TS\nps\nABSOLUTE\n2020 6 1 12 0 0.1\n2020 6 1 14 0 0.1\nEND_TS\n";
  const std::string lake = "MINWSE 19.1\nINITWSE 19.1\nMAXWSE 20\nNUMPTS 2\n6 2 5 2\n";
  const std::string gst = grid_stream(ties(1, 1, 4) + ties(4, 7, 10), 8);
  // The lake of the pit takes node 5 of link 1 early in the rain (see above).
  const std::string pit_lake = "MINWSE 19.0\nINITWSE 19.05\nMAXWSE 21\nNUMPTS 3\n6 2 5 2 4 2\n";
  const std::string pit_gst = grid_stream(ties(1, 1, 5) + ties(4, 7, 10), 9);
  const struct {
    const char* name;
    std::string chan, cards, point_file, gst;
    bool pit;
  } feeds[] = {
      {"series at the lake", lake_network(lake + "POINTSOURCE ps\n"), "TIME_SERIES_FILE p.ts\n",
       "", gst, false},
      {"file at the lake", lake_network(lake), "CHAN_POINT_INPUT p.cp\n",
       "NUMPT 1\nPOINT 1 2 0.1\nNRPDS 0\n", gst, false},
      {"series at a taken node", lake_network(pit_lake, "19.5", 6, 5, "POINTSOURCE ps\n"),
       "TIME_SERIES_FILE p.ts\n", "", pit_gst, true},
      {"file at a taken node", lake_network(pit_lake, "19.5", 6), "CHAN_POINT_INPUT p.cp\n",
       "NUMPT 1\nPOINT 5 1 0.1\nNRPDS 0\n", pit_gst, true},
  };
  for (const auto& c : feeds) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    write_file(dir.file("p.cp"), c.point_file);
    const std::string sum = run_strip(dir, c.chan, c.gst, c.cards, series, c.pit);
    ASSERT_FALSE(sum.empty()) << read_file(dir.file("run.log"));
    if (c.pit) {
      EXPECT_NE(read_file(dir.file("run.log")).find("node taken: [5][1]"), std::string::npos);
    }
    const std::string totals = "SIMULATION TOTALS";
    EXPECT_NEAR(value_after(sum, "Total channel point sources=", totals), 360.0, 0.006);
    EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 2e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =", totals)), 2e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Perennial lake mass bal error m^3=", totals)), 0.006)
        << sum;
  }
  const std::string weir =
      "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 19.1\nDISCHARGE_COEFF_FORWARD 0.6\n"
      "DISCHARGE_COEFF_REVERSE 0.6\n";
  std::string at_weir = lake_network(lake);
  at_weir.insert(at_weir.find(weir) + weir.size(), "POINTSOURCE ps\n");
  const struct {
    const char* name;
    std::string chan;
    std::string cards, point_file, message;
  } refusals[] = {
      {"series", at_weir, "TIME_SERIES_FILE p.ts\n", "",
       "POINTSOURCE under structure link 3, which holds no water"},
      {"point-source file", lake_network(lake), "CHAN_POINT_INPUT p.cp\n",
       "NUMPT 1\nPOINT 1 3 0.1\nNRPDS 0\n", "the link of POINT is a structure link"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    write_file(dir.file("p.cp"), c.point_file);
    EXPECT_TRUE(run_strip(dir, c.chan, gst, c.cards, series).empty());
    const std::string log = read_file(dir.file("run.log"));
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

// A lake that starts at the inverts of its outlet drains through every kind
// of structure element, one at a time and all seven on one link: the run
// goes through (a round barrel's first centimetres of head included) and the
// run, channel and lake balances close.
TEST(StripNetworkRuns, LakeDrainingThroughEveryKindOfStructureKeepsItsBalances) {
  const std::string lake = "MINWSE 19.0\nINITWSE 19.05\nMAXWSE 20\nNUMPTS 2\n6 2 5 2\n";
  const std::string rated =
      lake + "NUMRATE 4\n18.9 0 0\n19.2 100 400\n19.6 400 800\n20.5 1500 1200\n";
  const std::string series =
      "TORVA_TS\n\"rel\"\nRELATIVE\n0 0 0 0 0 0.05\n0 0 0 0 20 0.05\n0 0 0 0 21 0.0\n"
      "0 0 0 5 0 0.0\nEND_TS\n";
  const std::string coefficients = "DISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.6\n";
  const std::string barrel =
      "LENGTH 10\nUPINVERT 19.05\nINLET_DISCH_COEFF 0.6\nREV_FLOW_DISCH_COEFF 0.6\n"
      "ROUGH_COEFF 0.013\n";
  const std::string elements[] = {
      "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 19.05\n" + coefficients,
      "STRUCTTYPE SAG_WEIR\nCREST_LENGTH 4\nCREST_LOW_ELEV 19.05\nSTEEP_SLOPE -0.5\n"
      "SHALLOW_SLOPE 0.2\n" + coefficients,
      // Mild (its slope at 1 % by the inverts) and steep round barrels, and a box.
      "STRUCTTYPE ROUND_CULVERT\n" + barrel + "DOWNINVERT 18.95\nDIAMETER 0.5\n",
      "STRUCTTYPE ROUND_CULVERT\n" + barrel + "SLOPE 0.02\nDIAMETER 0.5\n",
      "STRUCTTYPE RECT_CULVERT\n" + barrel + "DOWNINVERT 18.95\nWIDTH 1\nHEIGHT 0.4\n",
      "STRUCTTYPE RATING_CURVE rc\n",
      "STRUCTTYPE RULE_CURVE rc\n",
      "STRUCTTYPE SCHEDULED_RELEASE rel\n",
  };
  std::vector<std::pair<std::string, int>> outlets;
  std::string all;
  for (const std::string& e : elements) {
    outlets.emplace_back(e, 1);
    all += e;
  }
  outlets.emplace_back(all, 8);
  const std::string weir = "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 19.1\n" + coefficients;
  for (const std::string& cards : {lake, rated})
    for (const auto& o : outlets) {
      SCOPED_TRACE(o.first.substr(11, o.first.find('\n') - 11) + " of " +
                   std::to_string(o.second) + (cards == lake ? ", level lake" : ", rating table"));
      std::string chan = lake_network(cards);
      chan.replace(chan.find("NUMSTRUCTS 1"), 12, "NUMSTRUCTS " + std::to_string(o.second));
      chan.replace(chan.find(weir), weir.size(), o.first);
      temp_folder dir;
      write_file(dir.file("p.es"), "TORVA_ES\n\"rc\"\n18.9 0\n19.5 0.3\n21 1.5\nEND_ES\n");
      const std::string sum =
          run_strip(dir, chan, grid_stream(ties(1, 1, 4) + ties(4, 7, 10), 8),
                    "ELEV_SERIES_FILE p.es\nTIME_SERIES_FILE p.ts\n", series, true);
      ASSERT_FALSE(sum.empty()) << read_file(dir.file("run.log"));
      const std::string totals = "SIMULATION TOTALS";
      EXPECT_LT(std::fabs(value_after(sum, "mass conservation error:")), 2e-6) << sum;
      EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =", totals)), 2e-6) << sum;
      EXPECT_LT(std::fabs(value_after(sum, "Perennial lake mass bal error m^3=", totals)), 0.006)
          << sum;
    }
}

// A rating table whose first row already holds water (20 m3 of dead storage
// at 19.0 m) says nothing of the lake below that row: a lake drained below it
// by a release of 1 m3/s, or one whose initial surface lies below it, stops
// the run with a message instead of going on with a surface interpolated
// from 0 m (4.75 m when 15 m3 were left).
TEST(StripNetworkRuns, LakeBelowTheFirstRowOfItsTableStopsWithAMessage) {
  const std::string table = "NUMRATE 3\n19.0 20 100\n19.2 100 400\n20.5 1500 1200\n";
  const std::string release = "STRUCTTYPE SCHEDULED_RELEASE rel\n";
  const std::string series =
      "TORVA_TS\n\"rel\"\nRELATIVE\n0 0 0 0 0 1.0\n0 0 0 5 0 1.0\nEND_TS\n";
  const std::string weir =
      "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 19.1\nDISCHARGE_COEFF_FORWARD 0.6\n"
      "DISCHARGE_COEFF_REVERSE 0.6\n";
  const struct {
    const char* name;
    const char* initial;
    const char* message;
  } cases[] = {
      {"drained", "19.1", "Error: the volume of lake 1 (15.000 m3) lies below the first row of "
                          "its rating table (20.000 m3 at 19.000 m)"},
      {"starting below", "18.95", "Error: the water surface of lake 1 (18.950 m) lies below the "
                                  "first row of its rating table (20.000 m3 at 19.000 m)"},
  };
  strip_weather dry;
  dry.intensity = "0.0001";
  dry.duration = "1";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string chan = lake_network(std::string("MINWSE 19.0\nINITWSE ") + c.initial +
                                    "\nMAXWSE 20\nNUMPTS 2\n6 2 5 2\n" + table);
    chan.replace(chan.find(weir), weir.size(), release);
    temp_folder dir;
    EXPECT_TRUE(run_strip(dir, chan, grid_stream(ties(1, 1, 4) + ties(4, 7, 10), 8),
                          "TIME_SERIES_FILE p.ts\n", series, true, dry)
                    .empty());
    const std::string log = read_file(dir.file("run.log"));
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

// The lake of rows 5 and 6 (40 m3 at 19.1 m) borders the ground of row 7 at
// 18.8 m, and its overland face feeds that cell from a flow depth of
// 19.1 m - 18.8 m whatever the lake holds. With no rain the explicit scheme
// once ended with -245.8 m3 in the lake and 270 m3 discharged, and ADE drew a
// lake below empty in its first interval. Both schemes now give the cell no
// more than the lake holds.
TEST(StripNetworkRuns, LakeBesideALowerCellGivesNoMoreThanItHolds) {
  const std::string lake = "MINWSE 19.1\nINITWSE 19.1\nMAXWSE 20\nNUMPTS 2\n6 2 5 2\n";
  strip_weather dry;
  dry.intensity = "0.0001";
  dry.duration = "1";
  dry.minutes = "120";
  const std::string gst = grid_stream(ties(1, 1, 4) + ties(4, 7, 10), 8);
  for (const char* scheme : {"OVERTYPE 1\n", "OVERTYPE 2\nLAKE_OUTPUT p.lak\n"}) {
    SCOPED_TRACE(scheme);
    temp_folder dir;
    const std::string sum = run_strip(dir, lake_network(lake), gst, scheme, "", false, dry);
    ASSERT_FALSE(sum.empty()) << read_file(dir.file("run.log"));
    const std::string totals = "SIMULATION TOTALS";
    EXPECT_GE(value_after(sum, "Final volume in perennial lakes", totals), 0.0) << sum;
    EXPECT_LE(value_after(sum, "Total amount of discharge=", totals), 40.0) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =", totals)), 2e-6) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Perennial lake mass bal error m^3=", totals)), 0.006)
        << sum;
  }
}

}  // namespace
