// Channel input file: the network, sections, structures, pumps and point
// sources of a small hand-checked network, the fatal stops and refusals of
// malformed files, and the independence of two projects in one process.
#include <cmath>
#include <string>
#include <vector>

#include "channel/chan_input_fixture.h"
#include "run/test_seams.h"

namespace {

// Links 1 and 2 (trapezoid) join into link 3 (trapezoid), then a break-point
// link 4 with two sections, a structure link 5 with a weir and a round
// culvert, and a lake link 6 at the outlet.
std::string lake_pairs() {
  // The cells are listed row by row as pairs of row and column, broken into lines of 10, 10 and 5
  // pairs. The reader therefore has to carry on over line ends until it has the 25 pairs that
  // NUMPTS announces.
  std::string text;
  int k = 0;
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      // The fixture gives cell (5, 5) the mask value 0, and a search cell there is refused.
      // Repeating 4 4 keeps the count at 25 with a cell that is accepted. This last pair stands
      // directly before NUMRATE, where the "numpts short" case cuts it out to leave 24.
      const bool outside = i == 5 && j == 5;  // the one cell outside the watershed: 4 4 again
      text += outside ? "4 4" : std::to_string(i) + " " + std::to_string(j);
      // k counts the pairs written so far: a line ends after pairs 10, 20 and 25. The last break
      // is needed so that the NUMRATE card appended by network() starts on a line of its own.
      text += (++k % 10 == 0 || k == 25) ? "\n" : " ";
    }
  return text;
}

std::string network() {
  // A CONNECT card gives the link, the link below it (0 for none), the count of links above it and
  // then those links: CONNECT 3 4 2 1 2 says that link 3 drains into link 4 and takes links 1 and
  // 2. Links 1 to 3 differ in DX, roughness and section, so a value stored under the wrong link
  // shows up.
  return "TORVA_CHAN\nALPHA 1.0\nBETA 0.6\nDX 99\nTHETA 0.7\nLINKS 6\nMAXNODES 5\n"
         "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 4 2 1 2\nCONNECT 4 5 1 3\nCONNECT 5 6 1 4\n"
         "CONNECT 6 0 1 5\n"
         "LINK 1\nTRAPEZOID\nNODES 3\nDX 100\nMANNINGS_N 0.04\n"
         "NODE 1\nELEV 10\nNODE 2\nELEV 9\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1.5\nSIDE_SLOPE 2\n"
         "X_Y 5 6\nNODE 3\nELEV 8\nPOINTSOURCE inflow\nPUMPTO 3 2 TS inflow\n"
         "LINK 2\nTRAPEZOID\nNODES 2\nDX 50\nMANNINGS_N 0.05\n"
         "NODE 1\nELEV 9.5\nXSEC\nBOTTOM_WIDTH 1\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV "
         "8.5\n"
         "LINK 3\nTRAPEZOID\nNODES 3\nDX 200\nMANNINGS_N 0.03\n"
         "NODE 1\nELEV 8\nNODE 2\nELEV 7\nNODE 3\nELEV 6\nXSEC\nBOTTOM_WIDTH 4\nBANKFULL_DEPTH 2\n"
         "SIDE_SLOPE 3\n"
         "LINK 4\nBREAKPOINT\nNODES 4\nDX 100\nMANNINGS_N 0.035\n"
         "NODE 1\nELEV 6\nNPAIRS 3\nNUM_INTERP 10\nX1 0 2\nX1 5 0\nX1 10 2\n"
         "NODE 2\nELEV 5\nNODE 3\nELEV 4.5\nNPAIRS 4\nNUM_INTERP 12\nX1 0 3\nX1 3 0\nX1 7 0\nX1 10 "
         "3\n"
         "NODE 4\nELEV 4\n"
         "LINK 5\nSTRUCTURE\nNUMSTRUCTS 2\nNODE 1\nELEV 10.0\nNODE 2\nELEV 10.0\n"
         "STRUCTTYPE WEIR\nCREST_LENGTH 5\nCREST_LOW_ELEV 10.5\nDISCHARGE_COEFF_FORWARD 0.6\n"
         "DISCHARGE_COEFF_REVERSE 0.5\n"
         "STRUCTTYPE ROUND_CULVERT\nLENGTH 20\nUPINVERT 9.8\nDOWNINVERT 9.6\nSLOPE 0.01\n"
         "INLET_DISCH_COEFF 0.7\nREV_FLOW_DISCH_COEFF 0.65\nDIAMETER 1.2\nROUGH_COEFF 0.013\n"
         "LINK 6\nLAKE\nNODES 1\nNODE 1\nELEV 3\nPOINTSOURCE inflow\n"
         "MINWSE 1\nINITWSE 2.5\nMAXWSE 5\nNUMPTS 25\n" +
         lake_pairs() + "NUMRATE 3\n1.0 10 5\n2.0 110 60\n3.0 310 100\n";
}

// Kept outside the fixture because the watcher is a plain function, handed only the record and the
// sections, with no way to reach a test object.
std::vector<bp_link_sections> seen_sections;
// The sections are copied, since the test looks at them only after the reading has returned.
void keep_sections(model_record*, const bp_link_sections& s) { seen_sections.push_back(s); }

// Adds to the base fixture what the six-link network needs: the time series its cards name, and a
// watcher that catches the break-point sections on their way to the table step. Tests that write
// their own small network without series or sections can use ChanInputTest directly.
class ChanNetwork : public ChanInputTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it clears the input lists and the status; run after the
    // next step, it would undo the reading of the series.
    ChanInputTest::SetUp();
    // POINTSOURCE and PUMPTO cards look their series up by name while the channel file is read,
    // and an unknown name is fatal. The series inflow must therefore be defined before read_chan
    // is called.
    ASSERT_EQ(read_time_series_file(
                  write("q.ts", "TORVA_TS\ninflow\nABSOLUTE\n2004 6 1 0 0 1\nEND_TS\n")),
              1);
    // The vector outlives a test, so sections kept by an earlier reading would spoil the expected
    // count of one.
    seen_sections.clear();
    set_bp_sections_watcher(keep_sections);
  }
  void TearDown() override {
    // The watcher is set for the process and not for a record. Left in place, it would go on
    // collecting from the readings of later tests.
    set_bp_sections_watcher(nullptr);
    ChanInputTest::TearDown();
  }
};

// Reads the network once and compares the record with values worked out by hand. Arrays count from
// 1, so entry 0 of the expected tables is filler. Node arrays are indexed [node][link], while
// uslinks is indexed [link][position].
TEST_F(ChanNetwork, EveryArrayTakesItsHandValue) {
  const std::string out = read_chan(network());
  // The checks below index arrays that a refused file may leave unallocated, so the test stops
  // here on a failed reading and shows the console.
  ASSERT_EQ(status.code, 0) << out;
  model_record* r = rec_.get();
  EXPECT_EQ(result_, 0);
  EXPECT_DOUBLE_EQ(r->chan_alpha, 1.0);
  EXPECT_DOUBLE_EQ(r->chan_theta, 0.7);
  EXPECT_EQ(r->maxnodes_plus1, 6);
  // The flat size has room for index 0 in both directions: 6 links and 5 nodes give 7 * 6 = 42.
  EXPECT_EQ(r->link_node_size, 7 * 6);

  const int ltype[] = {0, 4, 4, 4, 8, 64, 32};
  // A channel link with n NODES has n - 1 computational nodes, one between two neighbouring ELEV
  // values: links 1 to 4 with 3, 2, 3 and 4 nodes give 2, 1, 2 and 3. The structure link keeps its
  // two nodes and the lake its one.
  const int nx[] = {0, 2, 1, 2, 3, 2, 1};
  const int dslink[] = {0, 3, 3, 4, 5, 6, 0};
  const double dx[] = {0, 100, 50, 200, 100, 0, 0};
  for (int l = 1; l <= 6; ++l) {
    EXPECT_EQ(r->ltype[l], ltype[l]) << l;
    EXPECT_EQ(r->nx[l], nx[l]) << l;
    EXPECT_EQ(r->og_nx1[l], nx[l]) << l;
    EXPECT_EQ(r->dslink[l], dslink[l]) << l;
    EXPECT_DOUBLE_EQ(r->link_dx[l], dx[l]) << l;
  }
  EXPECT_DOUBLE_EQ(r->link_dx[0], 0.0);  // DX in the header block is skipped
  EXPECT_EQ(r->ldex[6], 1);              // lake number
  EXPECT_EQ(r->ndep[3], 2);
  EXPECT_EQ(r->uslinks[3][1], 1);
  EXPECT_EQ(r->uslinks[3][2], 2);
  EXPECT_EQ(r->uslinks[5][1], 4);
  // The record stores the inverse of the card's value: 1 / 0.04 = 25.
  EXPECT_DOUBLE_EQ(r->inv_mannings_n[1], 25.0);

  // Computational bed elevations are means of consecutive ELEV values; the
  // structure's last node takes half its own (node 3 gives 0), the lake too.
  EXPECT_DOUBLE_EQ(r->bel[1][1], 9.5);
  // Link 1 has the elevations 10, 9 and 8, so its two computational nodes lie at (10 + 9) / 2 =
  // 9.5 and (9 + 8) / 2 = 8.5.
  EXPECT_DOUBLE_EQ(r->bel[2][1], 8.5);
  EXPECT_DOUBLE_EQ(r->bel[1][2], 9.0);
  EXPECT_DOUBLE_EQ(r->bel[1][4], 5.5);
  EXPECT_DOUBLE_EQ(r->bel[2][4], 4.75);
  EXPECT_DOUBLE_EQ(r->bel[3][4], 4.25);
  EXPECT_DOUBLE_EQ(r->bel[1][5], 10.0);
  // The structure has no third node, so its second value is (10 + 0) / 2 = 5. The lake's single
  // elevation 3 gives 1.5 in the same way.
  EXPECT_DOUBLE_EQ(r->bel[2][5], 5.0);
  EXPECT_DOUBLE_EQ(r->bel[1][6], 1.5);
  EXPECT_DOUBLE_EQ(r->yp[2][4], 4.75);
  // The X_Y card stands under node 2 of link 1 and is stored for that node as given, without the
  // averaging applied to the elevations.
  EXPECT_DOUBLE_EQ(r->lnx[2][1], 5.0);
  EXPECT_DOUBLE_EQ(r->lny[2][1], 6.0);

  // Trapezoid parameters of the XSEC node on every node of the link.
  for (int k = 1; k <= 3; ++k) {
    // The XSEC block of link 1 stands under node 2 and that of link 3 under node 3, yet nodes 1 to
    // 3 are expected to hold the values. The parameters must thus reach nodes before and after the
    // one that carries the cards.
    EXPECT_DOUBLE_EQ(r->bottom[k][1], 2.0);
    EXPECT_DOUBLE_EQ(r->bankfull_dep[k][1], 1.5);
    EXPECT_DOUBLE_EQ(r->sslope[k][1], 2.0);
    EXPECT_DOUBLE_EQ(r->bottom[k][3], 4.0);
    EXPECT_DOUBLE_EQ(r->sslope[k][3], 3.0);
  }

  // Structures.
  ASSERT_EQ(r->struct_elements.size(), 3u);
  EXPECT_EQ(r->num_struct_elements, 2);
  EXPECT_EQ(r->link_structs[5].struct_count, 2);
  EXPECT_EQ(r->link_structs[5].first_struct, 1);
  EXPECT_EQ(r->link_structs[5].last_struct, 2);
  // A link without structures keeps 10000 as its first element, a number above any element here,
  // so a search for the smallest number can start from it.
  EXPECT_EQ(r->link_structs[1].first_struct, 10000);
  const struct_element& weir = r->struct_elements[1];
  EXPECT_EQ(weir.struct_type, 1);
  EXPECT_DOUBLE_EQ(weir.length, 5.0);
  // Structure types share one set of fields: the weir's CREST_LENGTH goes to length and its
  // CREST_LOW_ELEV to up_invert. The culvert below puts its DIAMETER into width.
  EXPECT_DOUBLE_EQ(weir.up_invert, 10.5);
  EXPECT_DOUBLE_EQ(weir.disch_coeff_forward, 0.6);
  EXPECT_DOUBLE_EQ(weir.disch_coeff_reverse, 0.5);
  const struct_element& culvert = r->struct_elements[2];
  EXPECT_EQ(culvert.struct_type, 3);
  EXPECT_DOUBLE_EQ(culvert.length, 20.0);
  EXPECT_DOUBLE_EQ(culvert.up_invert, 9.8);
  EXPECT_DOUBLE_EQ(culvert.down_invert, 9.6);
  EXPECT_DOUBLE_EQ(culvert.slope, 0.01);
  EXPECT_DOUBLE_EQ(culvert.disch_coeff_forward, 0.7);
  EXPECT_DOUBLE_EQ(culvert.disch_coeff_reverse, 0.65);
  EXPECT_DOUBLE_EQ(culvert.width, 1.2);
  EXPECT_DOUBLE_EQ(culvert.rough_coeff, 0.013);

  // Point sources (the lake's on node 1) and the pump, stored.
  time_series* inflow = find_time_series("inflow");
  // The first POINTSOURCE card follows NODE 3 of link 1, so the series is stored at that node. The
  // index is the node of the file and not a computational node, of which link 1 has only two.
  EXPECT_EQ(r->stream_pointsource[3][1], inflow);
  EXPECT_EQ(r->stream_pointsource[1][6], inflow);
  ASSERT_NE(r->stream_pumps[3][1], nullptr);
  EXPECT_EQ(r->stream_pumps[3][1]->pump_to_link, 3);
  // The card says PUMPTO 3 2, and the target node is stored one lower, as 1.
  EXPECT_EQ(r->stream_pumps[3][1]->pump_to_node, 1);  // a plain trapezoid link
  EXPECT_EQ(r->stream_pumps[3][1]->flow_type, 1);
  EXPECT_EQ(r->stream_pumps[3][1]->pump_time_series, inflow);
  // The list starts at the network's only pump, the very object the node points to, so the two
  // share it and it must be freed only once.
  EXPECT_EQ(r->chan_pump_list, r->stream_pumps[3][1]);

  // The sections of the break-point link reach the table step as read.
  ASSERT_EQ(seen_sections.size(), 1u);
  const bp_link_sections& s = seen_sections[0];
  EXPECT_EQ(s.link, 4);
  EXPECT_DOUBLE_EQ(s.mannings_n, 0.035);
  // Only nodes 1 and 3 of link 4 carry X1 cards. The vectors of s run in parallel from 0, so
  // s.x[1] and s.npairs[1] belong to the section at node 3.
  EXPECT_EQ(s.node, (std::vector<int>{1, 3}));
  EXPECT_EQ(s.npairs, (std::vector<int>{3, 4}));
  EXPECT_EQ(s.num_interp, (std::vector<int>{10, 12}));
  EXPECT_EQ(s.x[1], (std::vector<double>{0, 3, 7, 10}));
  EXPECT_EQ(s.y[0], (std::vector<double>{2, 0, 2}));
  EXPECT_EQ(r->num_xsec_per_bp_link[4], 2);
  EXPECT_EQ(r->num_xsec_tables, 3 * 6);  // nodes 1..3 carry tables, times MAXNODES + 1

  // The lake: its table gives volume 210 at 2.5 m and area 80 at that volume.
  EXPECT_EQ(r->num_lakes, 1);
  EXPECT_EQ(r->lake2link[6], 1);
  EXPECT_EQ(r->numpts[1], 25);
  // The indices are the lake, then 1 for the row or 2 for the column, then the position in the
  // search order. With five cells to a row, position 11 is cell (3, 1) and position 21 is in row
  // 5.
  EXPECT_EQ(r->lake_search.at(1, 1, 11), 3);
  EXPECT_EQ(r->lake_search.at(1, 2, 11), 1);
  EXPECT_EQ(r->lake_search.at(1, 1, 21), 5);
  // The surface 2.5 lies halfway between the rows 2.0 and 3.0: 110 + 0.5 * (310 - 110) = 210. The
  // area is then looked up by volume: 210 lies halfway from 110 to 310, which gives 60 + 0.5 *
  // (100 - 60) = 80.
  EXPECT_DOUBLE_EQ(r->lake_volume[1], 210.0);
  EXPECT_DOUBLE_EQ(r->lake_area[1], 80.0);
  EXPECT_EQ(r->og_lytpe[6], 32);
  // The og_ arrays keep a copy of the network as read. Equal column counts matter because the copy
  // is indexed in the same way as uslinks.
  EXPECT_EQ(r->og_uslinks.cols(), r->uslinks.cols());
  EXPECT_EQ(r->og_uslinks[3][2], 2);
}

TEST_F(ChanNetwork, SummaryLinesAsTheUserSeesThem) {
  const std::string out = read_chan(network());
  ASSERT_EQ(status.code, 0) << out;
  const std::string summary =
      "\n\nChannel input data:\n"
      "  max. number of u.s. dependencies:      2\n"
      "  number of trapezoidal links:           3\n"
      "    num w/ subsurface attribute:           0\n"
      "    num w/ erodible attribute:             0\n"
      "  number of breakpoint links:            1\n"
      "    num w/ subsurface attribute:           0\n"
      "    num w/ erodible attribute:             0\n"
      "    max number of xsec in any bp link:     2\n"
      "    max number of xsec pairs:              4\n"
      "  number of lake links:                  1\n"
      "  number of hydraulic structure links:   1\n"
      "    total no. of hydr. structure elements: 2\n"
      "  number of groundwater links:           0\n"
      "Reading and interpolating break-point cross-sections .\n";
  // Only the start of the console is compared, up to the first progress dot, so text printed after
  // it does not disturb the check. The lake lines are searched for separately.
  EXPECT_EQ(out.substr(0, summary.size()), summary);
  EXPECT_NE(out.find("Minimum Water Surface Elevation Lake #1: 1.00\n"
                     "Initial Water Surface Elevation Lake #1: 2.50\n"
                     "Maximum Water Surface Elevation Lake #1: 5.00\n"
                     "number of coords for lake #1's search order: 25\n"),
            std::string::npos)
      << out;
  // A quiet project prints only the lake lines.
  test_support::record_ptr quiet = make_record();
  quiet->super_quiet = 1;
  status = status_record{};
  const std::string q = read_chan(network(), quiet.get());
  EXPECT_EQ(q.find("Channel input"), std::string::npos);
  EXPECT_NE(q.find("Minimum Water Surface"), std::string::npos);
}

// The lookup changes its argument: a recognised card is cut off the front together with the blanks
// before it, and the remainder keeps its leading blank. With no match it returns 76 and leaves the
// line as it was. A comma does not end a token, so LINK,3 is no card.
TEST_F(ChanNetwork, CardLookupTakesWholeLowerCasedTokens) {
  struct lookup_case {
    const char* line;
    int code;
    const char* rest;
  } cases[] = {{"  Trapezoid", 10, ""},          {"TRAPEZOID_ERODE", 12, ""},
               {"trapezoidx", 76, "trapezoidx"}, {"LINK,3", 76, "LINK,3"},
               {"\tNODE 4", 33, " 4"},           {"", 76, ""},
               {"k_river 1e-6", 26, " 1e-6"},    {"PUMPTO 3 2 TS q", 75, " 3 2 TS q"}};
  for (const lookup_case& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(chan_card_lookup(line), c.code) << c.line;
    EXPECT_EQ(line, c.rest) << c.line;
  }
}

TEST_F(ChanNetwork, FirstWordOtherThanTheHeaderReadsNothing) {
  std::string text = network();
  // The replacement has ten characters like the original, so the text behind the header word is
  // unchanged and only the word can cause the difference.
  text.replace(0, 10, "TORVA_CHAX");
  const std::string out = read_chan(text);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(out, "");
  // The array has no storage, which shows that the reading ended before anything was allocated.
  // Even so, the handle has to be closed.
  EXPECT_EQ(rec_->ltype.data(), nullptr);
  EXPECT_FALSE(rec_->chan_input_file.is_open());
  // "TORVA_CHANNEL" shares the ten characters that are compared.
  test_support::record_ptr other = make_record();
  // Puts a longer, lower-case word in place of the ten characters, so this reading also shows that
  // case does not matter in the header.
  text.replace(0, 10, "torva_channel");
  read_chan(text, other.get());
  EXPECT_EQ(status.code, 0);
  EXPECT_NE(other->ltype.data(), nullptr);
}

TEST_F(ChanNetwork, StructureTypesMatchByPrefix) {
  std::string text = network();
  // Weir_A still counts as type 1: the name only has to begin with the known word, in either case.
  // The second edit turns the culvert into type 7, which takes the name of a series from the same
  // card; the culvert cards that follow are still accepted.
  text.replace(text.find("STRUCTTYPE WEIR"), 15, "STRUCTTYPE Weir_A");
  text.replace(text.find("STRUCTTYPE ROUND_CULVERT"), 24, "STRUCTTYPE scheduled_release inflow");
  read_chan(text);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(rec_->struct_elements[1].struct_type, 1);
  EXPECT_EQ(rec_->struct_elements[2].struct_type, 7);
  EXPECT_EQ(rec_->struct_elements[2].struct_time_series, find_time_series("inflow"));
}

TEST_F(ChanNetwork, StructureAndLakeLinksReadMlakeAsTheResult) {
  std::string text = network();
  // The card is appended at the end, where link 6 is the current link, so it applies to lake 1. It
  // alone turns the result from 0 into 1, as the plain network gives 0.
  text += "MLAKE 0.5\n";
  read_chan(text);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(rec_->lake_loss_flag, 1);
  EXPECT_DOUBLE_EQ(rec_->lake_bed_thickness[1], 0.5);
}

TEST_F(ChanNetwork, TwoProjectsInOneProcessShareNothing) {
  read_chan(network());
  ASSERT_EQ(status.code, 0);
  ASSERT_NE(rec_->chan_pump_list, nullptr);
  ASSERT_EQ(rec_->num_lakes, 1);
  // Gives the first record a point source with a year as well, so that there is something to leak
  // into the second record. The first record stays alive until the end of the test.
  open(rec_->chan_point_input_file,
       write("p1.pts", "NUMPT 1\nPOINT 1 1 0.5\nNRPDS 1\nINPUT 2004 6 1 12 0\n"));
  ASSERT_EQ(read_chan_point_sources(rec_.get(), rec_->chan_point_input_file, 0), 1);

  test_support::record_ptr second = make_record();
  status = status_record{};
  // The second network has no pump, lake, structure or series, so a value found in those fields
  // could only have come from the first project.
  read_chan(
      "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 2\nCONNECT 1 0 0\nLINK 1\n"
      "TRAPEZOID\nNODES 2\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n",
      second.get());
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(second->chan_pump_list, nullptr);
  EXPECT_TRUE(second->stream_pumps.empty());
  EXPECT_EQ(second->num_lakes, 0);
  EXPECT_EQ(second->chan_lake_flag, 0);
  EXPECT_EQ(second->lake_mask.data(), nullptr);
  EXPECT_EQ(second->chan_point_count, 0);
  EXPECT_EQ(second->chan_point_year, 0);
  EXPECT_EQ(second->chan_point_address.data(), nullptr);
}

// ----- malformed files

struct bad_case {
  const char* what;
  std::string from;  // text replaced in the network (empty: appended)
  std::string to;
  int code;
  std::vector<std::string> lines;  // printed, in this order
};

// Runs one edit of the network per parameter, on the set-up of ChanNetwork, so the time series and
// the watcher are in place and the edit is the only thing out of order.
class ChanRefusals : public ChanNetwork, public ::testing::WithParamInterface<bad_case> {};

TEST_P(ChanRefusals, StopsWithItsLinesAndStatus) {
  const bad_case& c = GetParam();
  std::string text = network();
  if (c.from.empty()) {
    text += c.to;
  } else {
    // Only the first match is replaced. The ASSERT stops a case whose fragment has vanished from
    // network(), which would otherwise read the unedited text.
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
  }
  const std::string out = read_chan(text);
  EXPECT_EQ(status.code, c.code) << out;
  EXPECT_EQ(status.fatal, 1);
  // The fixture starts result_ at -1, so 0 here means that the reading ran and returned and was
  // not merely skipped.
  EXPECT_EQ(result_, 0);
  EXPECT_FALSE(rec_->chan_input_file.is_open());
  // Each search starts behind the line found before, which checks the order too. A missing line
  // leaves the position alone, so the lines after it are still checked.
  std::size_t at = 0;
  for (const std::string& l : c.lines) {
    const std::size_t found = out.find(l, at);
    EXPECT_NE(found, std::string::npos) << c.what << ": no [" << l << "] in\n" << out;
    if (found != std::string::npos) at = found + l.size();
  }
}

// Tables beyond their bounds are refused before they take gigabytes.
TEST_F(ChanNetwork, SectionTablesBeyondTheirBoundsAreRefused) {
  // One case needs several edits at once, which bad_case cannot hold, so these run in a loop of
  // their own.
  struct table_case {
    std::vector<std::pair<std::string, std::string>> edits;
    std::string line;
  };
  // 240000 nodes stay under the earlier limit on link-node entries: 8 * 240002 = 1920016, below
  // 2000000. Only then are the section limits reached. The first message counts 2 * 240002 * 13 =
  // 6240052 points, the second 3 * 240001 = 720003 tables.
  const table_case cases[] = {
      {{{"MAXNODES 5", "MAXNODES 240000"},
        {"LINK 4\nBREAKPOINT", "LINK 4\nBREAK_ERODE"},
        {"NPAIRS 4", "NPAIRS 12"}},
       "1 erodible break-point links of up to 240000 nodes with up to 12 points (NPAIRS) make "
       "6240052 section points, more than the 5000000"},
      {{{"MAXNODES 5", "MAXNODES 240000"}, {"NUM_INTERP 12", "NUM_INTERP 30"}},
       "NUM_INTERP 30 over 720003 section tables is too large"},
  };
  for (const table_case& c : cases) {
    std::string text = network();
    for (const auto& e : c.edits) text.replace(text.find(e.first), e.first.size(), e.second);
    const std::string out = read_chan(text);
    EXPECT_EQ(status.code, 4000) << c.line;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    // Renews the record, the status and the series before the next case, since the fatal status
    // would otherwise carry over. SetUp comes last so that the framework's own TearDown finds a
    // fixture that is set up.
    TearDown();
    SetUp();
  }
}

// Builds a replacement for the CONNECT card of link 6 that names link 5 n times. It stays a single
// card, so the number of CONNECT cards still matches LINKS, and with 21 it is the limit of 20
// upstream links that stops the reading.
std::string upstream_connect(int n) {
  std::string text = "CONNECT 6 0 " + std::to_string(n);
  for (int k = 0; k < n; ++k) text += " 5";
  return text + "\n";
}

const std::string file_line = "Error in the file ";

INSTANTIATE_TEST_SUITE_P(
    Cases, ChanRefusals,
    ::testing::Values(
        bad_case{"header end",
                 "LINKS 6\nMAXNODES 5\n",
                 "",
                 4000,
                 {"Premature end-of-file in the channel input file.\n"
                  "The channel input file does not contain all the required parameter cards.\n"
                  "These include: ALPHA, BETA, THETA, DX, LINKS, and MAXNODES.\n"
                  "Repair your channel input file and try again.  These cards must appear at\n"
                  "The beginning of the file before and COORD or LINK cards.\n"
                  "Program terminated in read_chan_input.\n"}},
        bad_case{"numstructs sum",
                 "NUMSTRUCTS 2",
                 "NUMSTRUCTS 3",
                 4000,
                 {"\nThe sum of NUMSTRUCTS arguments is 3, while the total number\n"
                  "of hydraulic structure element cards (e.g. WEIR, ROUND_CULVERT,\n"
                  "etc.) is 2.  This inconstency is intolerable.  Check your channel\n"
                  "input file.  Program terminated.\n"}},
        bad_case{"unknown type",
                 "STRUCTTYPE WEIR",
                 "STRUCTTYPE gate",
                 4000,
                 {"The sum of NUMSTRUCTS arguments is 2", "etc.) is 1."}},
        bad_case{"21 upstream",
                 "CONNECT 6 0 1 5\n",
                 upstream_connect(21),
                 4000,
                 {"Whoa there pardner!  You mean to tell me that you have more than 20\n",
                  "in the read_chan_input subroutine was equal to 21, which is, frankly, a\n"
                  "reediculous number.  Fifteen yard penalty from the spot of the foul.\n"}},
        bad_case{"connect count",
                 "CONNECT 2 3 0\n",
                 "",
                 4000,
                 {"Your channel input file contains 6 links, and 5 CONNECT cards\n"
                  "These two numbers must be equal.  Therefore, you have a major \n"
                  "problem with your channel input file.  TORVA cannot proceed.\n"
                  "Fifteen yard penalty from the line of scrimmage.\n"
                  "program terminated.\n"}},
        bad_case{"mannings 0",
                 "MANNINGS_N 0.05",
                 "MANNINGS_N 0",
                 4000,
                 {"Error encountered when reading the channel input file, link 2:\n"
                  "    Manning's Roughness is 0.000\n"}},
        bad_case{"no mannings", "MANNINGS_N 0.05\n", "", 4000, {"link 2 has no MANNINGS_N card"}},
        bad_case{"subsurface after xsec",
                 "SIDE_SLOPE 3\n",
                 "SIDE_SLOPE 3\nSUBSURFACE\n",
                 4000,
                 {"Error: Cross section parameters not found for link 3.\n"}},
        bad_case{"x1 beyond npairs",
                 "X1 10 2\n",
                 "X1 10 2\nX1 12 3\n",
                 4000,
                 {"\n\nError: There are more X1 cards than the NPAIRS card specifies \n"
                  "for table 1 in link 4.\n"}},
        bad_case{"rating curve without name", "STRUCTTYPE WEIR", "STRUCTTYPE RATING_CURVE", 85, {}},
        bad_case{
            "rating curve unknown", "STRUCTTYPE WEIR", "STRUCTTYPE RATING_CURVE nowhere", 86, {}},
        bad_case{"links missing",
                 "LINKS 6",
                 "LINKS",
                 4000,
                 {file_line, "line 6: LINKS needs a whole number"}},
        bad_case{"maxnodes text", "MAXNODES 5", "MAXNODES five", 4000, {"line 7: MAXNODES needs"}},
        bad_case{"link beyond", "LINK 2\n", "LINK 7\n", 4000, {"link 7 of LINK is outside 1..6"}},
        bad_case{"connect link", "CONNECT 2 3 0", "CONNECT 0 3 0", 4000, {"link 0 of CONNECT"}},
        bad_case{"upstream beyond",
                 "CONNECT 3 4 2 1 2",
                 "CONNECT 3 4 2 1 9",
                 4000,
                 {"upstream link 9 of CONNECT is outside 1..6"}},
        bad_case{"upstream short",
                 "CONNECT 3 4 2 1 2",
                 "CONNECT 3 4 2 1",
                 4000,
                 {"line 10: CONNECT counts 2 upstream links but gives 1"}},
        bad_case{
            "nodes beyond", "NODES 4", "NODES 6", 4000, {"NODES 6 is outside 1..MAXNODES (5)"}},
        bad_case{"nodes of a structure",
                 "LINK 5\nSTRUCTURE\n",
                 "LINK 5\nSTRUCTURE\nNODES 3\n",
                 4000,
                 {"NODES 3 under structure link 5, which has two nodes"}},
        bad_case{"node beyond", "NODE 4\n", "NODE 6\n", 4000, {"NODE 6 is outside 1..5 of link 4"}},
        bad_case{"npairs under trapezoid",
                 "NODE 3\nELEV 8\n",
                 "NODE 3\nELEV 8\nNPAIRS 2\n",
                 4000,
                 {"NPAIRS under link 1, which is not a break-point link"}},
        bad_case{"x1 under trapezoid",
                 "NODE 3\nELEV 8\n",
                 "NODE 3\nELEV 8\nX1 0 0\n",
                 4000,
                 {"X1 under link 1, which is not a break-point link"}},
        bad_case{"struct beyond sum",
                 "ROUGH_COEFF 0.013\n",
                 "ROUGH_COEFF 0.013\nSTRUCTTYPE gate\n",
                 4000,
                 {"STRUCTTYPE card 3 is beyond the sum of NUMSTRUCTS (2)"}},
        bad_case{"pumpto link", "PUMPTO 3 2", "PUMPTO 8 2", 4000, {"link 8 of PUMPTO is outside"}},
        bad_case{"pump flow type",
                 "PUMPTO 3 2 TS",
                 "PUMPTO 3 2 FLOW",
                 4000,
                 {"\n\nError in the channel input file: Flow type for pump is incorrectly\n"
                  "defined for link 1. Must be ELEV or TS.\n"}},
        bad_case{"numpts short",
                 "4 4\nNUMRATE",
                 "\nNUMRATE",
                 4000,
                 {"NUMPTS 25 of lake 1 is followed by 24 cells"}},
        bad_case{"numpts text", "NUMPTS 25", "NUMPTS many", 4000, {"NUMPTS needs a whole number"}},
        bad_case{"numrate short",
                 "3.0 310 100\n",
                 "",
                 4000,
                 {"NUMRATE 3 of lake 1 is followed by 2 rows"}},
        bad_case{"rating falls",
                 "3.0 310 100",
                 "3.0 100 100",
                 4000,
                 {"the rating table of lake 1 does not increase"}},
        bad_case{"rating volume below zero",
                 "1.0 10 5",
                 "1.0 -10 5",
                 4000,
                 {"row 1 of the rating table of lake 1 needs a finite elevation and a volume and an "
                  "area of 0 or more"}},
        bad_case{"lake card first",
                 "LINK 1\nTRAPEZOID",
                 "INITWSE 3\nLINK 1\nTRAPEZOID",
                 4000,
                 {"a lake card comes before the first LAKE card"}},
        bad_case{"search cell outside grid",
                 "NUMPTS 25\n1 1",
                 "NUMPTS 25\n6 1",
                 4000,
                 {"lake search cell (6, 1) is outside the 5 x 5 grid"}},
        bad_case{"search cell outside watershed",
                 "NUMPTS 25\n1 1",
                 "NUMPTS 25\n5 5",
                 4000,
                 {"lake search cell (5, 5) is outside the watershed"}},
        bad_case{
            "above the table",
            "INITWSE 2.5",
            "INITWSE 3.5",
            4000,
            {"Error: something is really messed up with your lake rating curve for lake [1].\n"}},
        // Cards inside the header block are skipped by the counting pass but met by the later ones.
        bad_case{"connect in header",
                 "ALPHA 1.0\n",
                 "CONNECT 3 4 9 1 1 1 1 1 1 1 1 1\nALPHA 1.0\n",
                 4000,
                 {"line 2: CONNECT needs a count of upstream links in 0..2"}},
        bad_case{"lake in header",
                 "ALPHA 1.0\n",
                 "LAKE\nALPHA 1.0\n",
                 4000,
                 {"LAKE card 2 inside the header block"}},
        bad_case{"pointsource in header",
                 "ALPHA 1.0\n",
                 "POINTSOURCE nothing\nALPHA 1.0\n",
                 4000,
                 {"line 2: the POINTSOURCE time series \"nothing\" is not defined"}},
        bad_case{
            "numrate zero",
            "NUMRATE 3\n1.0 10 5\n2.0 110 60\n3.0 310 100\n",
            "NUMRATE 0\n",
            4000,
            {"Error: something is really messed up with your lake rating curve for lake [1].\n"}},
        bad_case{"numpts huge",
                 "NUMPTS 25",
                 "NUMPTS 2000000000",
                 4000,
                 {"NUMPTS 2000000000 is more than the file holds"}},
        bad_case{"links huge",
                 "LINKS 6",
                 "LINKS 2000000000",
                 4000,
                 {"are more than the file can describe"}},
        // Dense tables far beyond what the links need are refused before they
        // take gigabytes.
        bad_case{"maxnodes huge",
                 "MAXNODES 5",
                 "MAXNODES 1000000",
                 4000,
                 {"LINKS 6 and MAXNODES 1000000 make 8000016 link-node entries, more than the "
                  "2000000"}},
        bad_case{"unknown pointsource",
                 "POINTSOURCE inflow\nPUMPTO",
                 "POINTSOURCE nothing\nPUMPTO",
                 4000,
                 {"the POINTSOURCE time series \"nothing\" is not defined"}}));

// ----- lakes without a table, and a static lake

class ChanLakes : public ChanInputTest {
 protected:
  static std::string lake_file(const std::string& lake_cards) {
    // Link 1 is a plain trapezoid that drains into lake link 2. The lake cards are appended last,
    // so they belong to that lake, and a test passes only the cards it is about.
    return "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 2\nCONNECT 1 2 0\nCONNECT 2 0 "
           "1 1\n"
           "LINK 1\nTRAPEZOID\nNODES 2\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n"
           "LINK 2\nLAKE\nNODES 1\n" +
           lake_cards;
  }
};

TEST_F(ChanLakes, LakeWithoutTableFillsTheCellsBelowItsSurface) {
  model_record* r = rec_.get();
  // Search cells 1..5; three lie 0.2, 0.5 and 1.0 m below the surface, one
  // exactly 1e-7 below it and one above it.
  const double wse = 50.0;
  // Cells 1 to 5 are the first row of the grid. Their ground must be set before the reading, which
  // works out the first volume and area of the lake.
  const double ground[] = {0, wse - 0.2, wse - 0.5, wse - 1.0, wse - 1e-7, wse + 1.0};
  for (int c = 1; c <= 5; ++c) r->cell_elevation[c] = ground[c];
  read_chan(lake_file("MINWSE 40\nINITWSE 50\nMAXWSE 60\nNUMPTS 5\n1 1 1 2 1 3 1 4 1 5\n"));
  ASSERT_EQ(status.code, 0);
  const double g2 = r->gridsize * r->gridsize;
  // The depths of the three wet cells add up to 0.2 + 0.5 + 1.0 = 1.7 m, and a cell covers 10 * 10
  // = 100 m2, so the lake holds 170 m3 on 300 m2.
  EXPECT_NEAR(r->lake_volume[1], 1.7 * g2, 1e-9);
  EXPECT_DOUBLE_EQ(r->lake_area[1], 3 * g2);
  EXPECT_EQ(r->lake_cells[1], 3);
  // Cell 4 lies below the surface by 1e-7 m only and counts as dry: it is missing from the mask,
  // the cell count and the area.
  EXPECT_EQ(r->lake_mask[4], 0);
  EXPECT_EQ(r->lake_mask[3], 1);
  // The volumes of the earlier steps start equal to the current one, so a difference taken in the
  // first step is zero.
  EXPECT_DOUBLE_EQ(r->lake_volume_old[1], r->lake_volume[1]);
  EXPECT_DOUBLE_EQ(r->lake_volume_prev[1], r->lake_volume[1]);
  EXPECT_DOUBLE_EQ(r->lake_wse[1], wse);
}

TEST_F(ChanLakes, LakeBelowAllItsCellsIsEmpty) {
  // The fixture's cells lie at 100 m, 50 m above this surface, so no depth may turn negative and
  // reduce the volume. MINWSE and MAXWSE are left out and the file is still accepted.
  read_chan(lake_file("INITWSE 50\nNUMPTS 2\n1 1 2 2\n"));
  ASSERT_EQ(status.code, 0);
  EXPECT_DOUBLE_EQ(rec_->lake_volume[1], 0.0);
  EXPECT_DOUBLE_EQ(rec_->lake_area[1], 0.0);
  EXPECT_EQ(rec_->lake_cells[1], 0);
}

TEST_F(ChanLakes, StaticLakeFloodsEverySearchCellAndTakesItsTable) {
  // Elevation 100..104 m over volume 0..4000 m3; 102.25 m lies a quarter of
  // the way from 102 (1500) to 103 (2500): 1750 m3. Area at 1750 m3 lies a
  // quarter of the way from 300 to 500 m2: 350 m2.
  read_chan(
      lake_file("STATIC\nINITWSE 102.25\nNUMPTS 3\n1 1 2 2 3 3\nNUMRATE 4\n"
                "101 500 100\n102 1500 300\n103 2500 500\n104 4000 700\n"));
  ASSERT_EQ(status.code, 0);
  EXPECT_DOUBLE_EQ(rec_->lake_volume[1], 1750.0);
  EXPECT_DOUBLE_EQ(rec_->lake_area[1], 350.0);
  EXPECT_EQ(rec_->lake_cells[1], 3);  // every cell, all of them 100 m high
  // Search cell (3, 3) is cell (3 - 1) * 5 + 3 = 13 in the numbering of the mask.
  EXPECT_EQ(rec_->lake_mask[13], 1);
}

TEST_F(ChanLakes, LossesMarkTheGroundwaterBoundary) {
  model_record* r = rec_.get();
  r->gw_simulation = 1;
  // The boundary array is not part of make_record, so the test allocates it before the reading
  // marks cells in it.
  r->gwbound.alloc(r->num_active_cells);
  // Cell 7 is (2, 2). At 10 m it lies under the surface of 20 m, while cell 13 at (3, 3) stays at
  // 100 m and dry. Only the wet one may be marked.
  r->cell_elevation[7] = 10.0;
  const std::string out = read_chan(lake_file("MLAKE 0.25\nINITWSE 20\nNUMPTS 2\n2 2 3 3\n"));
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(r->gwbound[7], 7);
  EXPECT_EQ(r->gwbound[13], 0);
  // The thickness is printed with one decimal, so 0.25 appears as 0.2. The exact value is kept in
  // the record, as the MLAKE test above checks with 0.5.
  EXPECT_NE(out.find("Simulating Lake Losses for Lake #1, Bed Thickness: 0.2 m\n"),
            std::string::npos)
      << out;
}

// Calls the lookup on bare arrays, without a fixture, so the test resets the global status itself
// at both ends.
TEST(LakeRatingLookup, InterpolatesWithinAndRefusesOutside) {
  status = status_record{};
  double row0[] = {0, 0, 0};
  double elev[] = {0, 10, 20};
  double vol[] = {0, 100, 300};
  // The first index is the lake, counted from 1, so row0 only fills place 0. Within a lake, entry
  // 0 is the empty state and entries 1 and 2 are the two table rows.
  double* x[] = {row0, elev};
  double* y[] = {row0, vol};
  // 15 lies halfway from 10 to 20, so the result is 100 + 0.5 * (300 - 100) = 200.
  EXPECT_DOUBLE_EQ(lake_rating_lookup(x, 2, 1, y, 15.0), 200.0);
  EXPECT_DOUBLE_EQ(lake_rating_lookup(x, 2, 1, y, 5.0), 50.0);  // the empty-lake row 0
  EXPECT_EQ(status.code, 0);
  testing::internal::CaptureStdout();
  // 25 lies above the last entry of 20. The curve is not extended: the call returns 0, prints its
  // line and sets the fatal status, so a caller has to look at the status to tell this from a true
  // 0.
  EXPECT_DOUBLE_EQ(lake_rating_lookup(x, 2, 1, y, 25.0), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: something is really messed up with your lake rating curve for lake [1].\n");
  EXPECT_EQ(status.code, 4000);
  EXPECT_EQ(status.fatal, 1);
  status = status_record{};
}

}  // namespace

namespace {

TEST_F(ChanInputTest, ChannelSetUpReadsTheFileOfAnExplicitChannelProject) {
  model_record* r = rec_.get();
  const std::string path = write("bad.chan", "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS x\n");
  // The record holds the path besides the open handle, because the set-up names the file in its
  // console line and in its error messages.
  std::snprintf(r->chan_input_file_name, sizeof r->chan_input_file_name, "%s", path.c_str());
  // Without explicit channel routing the file is not touched.
  open(r->chan_input_file, path);
  std::string out = test_support::console_of([&] { setup_channels(r); });
  EXPECT_EQ(out.find("reading channel input"), std::string::npos);
  // The handle is still open after the first call, so the second call can read the same file from
  // its start without opening it again.
  EXPECT_TRUE(r->chan_input_file.is_open());
  r->chan_explic = 1;
  out = test_support::console_of([&] { setup_channels(r); });
  // Position 0 means that the announcement is the first thing printed, ahead of the error it
  // introduces.
  EXPECT_EQ(out.find("reading channel input data from file " + path + "\n"), 0u) << out;
  EXPECT_NE(out.find("bad.chan, line 5: LINKS needs a whole number"), std::string::npos) << out;
  EXPECT_EQ(status.code, 4000);
  EXPECT_FALSE(r->chan_input_file.is_open());
}

}  // namespace

namespace {

// Water leaves the network only at the end of the last link, at the discharge
// of the bed slope between its last two computational nodes (unless a head
// boundary holds its stage); every other link drains into a link below it,
// or ends a closed basin as a lake. A network that breaks this is refused at
// set-up, before any water is routed into a channel end that holds it.
TEST_F(ChanInputTest, ChannelSetUpRefusesNetworksWithoutTheirOutletAtTheLastLink) {
  const std::string head = "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\n";
  // Writes one trapezoid link whose elevations fall by 1 m from node to node, 19, 18, 17, with the
  // section on node 1. The cases therefore differ only in their connections, node counts and head
  // boundary.
  const auto link = [](int l, int nodes) {
    std::string t = "LINK " + std::to_string(l) + "\nTRAPEZOID\nNODES " + std::to_string(nodes) +
                    "\nDX 10\nMANNINGS_N 0.03\n";
    for (int k = 1; k <= nodes; ++k) {
      t += "NODE " + std::to_string(k) + "\nELEV " + std::to_string(20 - k) + "\n";
      if (k == 1) t += "XSEC\nBOTTOM_WIDTH 1\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\n";
    }
    return t;
  };
  // The two cases with a single link use the same text and differ only in head_bound. NODES 2
  // leaves one computational node, so there is no slope between two of them; a head boundary makes
  // this acceptable because the slope is then not needed.
  const struct {
    const char* name;
    std::string text;
    int head_bound;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"two links in order", head + "LINKS 2\nMAXNODES 3\nCONNECT 1 2 0\nCONNECT 2 0 1 1\n" +
                                 link(1, 3) + link(2, 3),
       0, nullptr},
      {"outlet of one node under a head boundary",
       head + "LINKS 1\nMAXNODES 2\nCONNECT 1 0 0\n" + link(1, 2), 1, nullptr},
      {"outlet of one node", head + "LINKS 1\nMAXNODES 2\nCONNECT 1 0 0\n" + link(1, 2), 0,
       "the outlet link 1 has one computational node (NODES 2)"},
      {"outlet at the first link",
       head + "LINKS 2\nMAXNODES 3\nCONNECT 1 0 1 2\nCONNECT 2 1 0\n" + link(1, 3) + link(2, 3), 0,
       "link 2 drains into link 1; the last link holds the outlet"},
      {"two outlets", head + "LINKS 2\nMAXNODES 3\nCONNECT 1 0 0\nCONNECT 2 0 0\n" + link(1, 3) +
                          link(2, 3),
       0, "link 1 drains into no link"},
      {"loop above the outlet",
       head + "LINKS 3\nMAXNODES 3\nCONNECT 1 2 1 2\nCONNECT 2 1 1 1\nCONNECT 3 0 0\n" +
           link(1, 3) + link(2, 3) + link(3, 3),
       0, "link 1 drains in a loop"},
  };
  for (const auto& c : cases) {
    // Renews the record and the status for each case, since a refusal leaves a fatal status
    // behind. The record pointer must be fetched after this call, because the earlier record is
    // gone.
    SetUp();
    model_record* r = rec_.get();
    const std::string path = write("net.chan", c.text);
    std::snprintf(r->chan_input_file_name, sizeof r->chan_input_file_name, "%s", path.c_str());
    open(r->chan_input_file, path);
    r->chan_explic = 1;
    r->head_bound = c.head_bound;
    test_support::scoped_cwd cwd(dir_.path());  // the set-up's diagnostics files
    const std::string out = test_support::console_of([&] { setup_channels(r); });
    SCOPED_TRACE(c.name);
    if (c.message == nullptr) {
      EXPECT_EQ(status.code, 0) << out;
    } else {
      EXPECT_EQ(status.code, 4000) << out;
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // The framework runs TearDown once more after the loop, on a record that is already released,
    // so TearDown has to bear being called twice.
    TearDown();
  }
}

}  // namespace
