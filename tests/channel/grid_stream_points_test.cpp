// Grid-stream connectivity file and the head of the channel point-source
// file, on a two-link network of the channel input file.
#include <string>
#include <vector>

#include "channel/chan_input_fixture.h"

namespace {

// Link 1 has three computational nodes, link 2 one.
const char* const two_links =
    "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 10\nCONNECT 1 2 0\nCONNECT 2 0 1 1\n"
    "LINK 1\nTRAPEZOID\nNODES 4\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n"
    "LINK 2\nTRAPEZOID\nNODES 2\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n";

// Gives the grid-stream tests their one way in: the channel file stays the same two-link network
// while each test varies the grid-stream text, so a differing result comes from that text alone.
class GridStream : public ChanInputTest {
 protected:
  // The grid-stream file is read inside read_chan, so the flag and the open file have to be in
  // place before that call. The returned text is what the tests search for messages.
  std::string read_with_gst(const std::string& gst) {
    rec_->non_ortho_flag = 1;
    open(rec_->grid_stream_file, write("net.gst", gst));
    return read_chan(two_links);
  }
};

// Cell 1 is tied to two nodes of link 1 and cell 2 to the single node of link 2. The line of plain
// words between the two cells must be passed over without an error.
TEST_F(GridStream, TiesStreamCellsToNodesWithTheirCellNumbers) {
  const std::string out = read_with_gst(
      "GRIDSTREAMFILE\nSTREAMCELLS 2\nCELLIJ 2 3\nNUMNODES 2\nLINKNODE 1 1 0.4\nLINKNODE 1 2 0.6\n"
      "comment line\nCELLIJ 4 1\nNUMNODES 1\nLINKNODE 2 1 1.0\n");
  ASSERT_EQ(status.code, 0) << out;
  model_record* r = rec_.get();
  EXPECT_EQ(r->num_stream_cells, 2);
  // The largest NUMNODES of the file, here the larger of 2 and 1, not the sum of the ties.
  EXPECT_EQ(r->gst_max_nodes, 2);
  EXPECT_EQ(r->gst_ncellsingrid[1], 2);
  EXPECT_EQ(r->gst_ncellsingrid[2], 1);
  // The first index is the stream cell in file order, the second the tie within it. Both ties of
  // cell 1 repeat the same grid cell number, looked up in mask by the CELLIJ row and column.
  EXPECT_EQ(r->gst_gnum[1][1], r->mask[2][3]);
  EXPECT_EQ(r->gst_gnum[1][2], r->mask[2][3]);
  EXPECT_EQ(r->gst_gnum[2][1], r->mask[4][1]);
  EXPECT_EQ(r->gst_node[1][2], 2);
  EXPECT_EQ(r->gst_link[2][1], 2);
  EXPECT_DOUBLE_EQ(r->gst_pct[1][1], 0.4);
  EXPECT_NE(r->gst_Vlat.data(), nullptr);
  EXPECT_FALSE(r->grid_stream_file.is_open());
}

// Card names are matched by case. An unrecognised header is no error: status stays 0, the arrays
// stay unallocated and the cell count stays 0, so a caller can't tell from the status that the
// file was passed over.
TEST_F(GridStream, LowerCaseHeaderIsNotRead) {
  read_with_gst("gridstreamfile\nSTREAMCELLS 1\nCELLIJ 2 3\nNUMNODES 1\nLINKNODE 1 1 1\n");
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(rec_->gst_gnum.data(), nullptr);
  EXPECT_EQ(rec_->num_stream_cells, 0);
}

// One refused file: what labels the case in a failure, and message is the part of the output that
// must appear.
struct gst_case {
  const char* what;
  const char* file;
  std::string message;
};

class GridStreamRefusals : public GridStream, public ::testing::WithParamInterface<gst_case> {};

// A refusal must set the fatal flag as well as the code, and must still close the file, just as a
// successful reading does.
TEST_P(GridStreamRefusals, StopTheReading) {
  const std::string out = read_with_gst(GetParam().file);
  EXPECT_EQ(status.code, 4000) << out;
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(out.find(GetParam().message), std::string::npos) << GetParam().what << "\n" << out;
  EXPECT_FALSE(rec_->grid_stream_file.is_open());
}

// The limits come from two_links and the 5 x 5 grid: links 1..2, nodes 1..3 on link 1 and only
// node 1 on link 2. Cell (5, 5) lies in the grid but outside the watershed, while (0, 2) is off
// the grid, so the two get different messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridStreamRefusals,
    ::testing::Values(
        gst_case{"zero cells", "GRIDSTREAMFILE\nSTREAMCELLS 0\n",
                 "The number of STREAMCELLS in the grid-stream (.gst) file\n"
                 "must be greater than 0.  File format error, program terminating\n"},
        gst_case{"second card", "GRIDSTREAMFILE\nCELLIJ 1 1\n",
                 "The second card in the grid-stream file must be STREAMCELLS\n"
                 "File format error, program terminating.\n"},
        gst_case{"count text", "GRIDSTREAMFILE\nSTREAMCELLS two\n",
                 "line 2: STREAMCELLS needs a whole number"},
        gst_case{"outside watershed",
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 5 5\nNUMNODES 1\nLINKNODE 1 1 1\n",
                 "line 3: CELLIJ cell (5, 5) is outside the watershed"},
        gst_case{"outside grid",
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 0 2\nNUMNODES 1\nLINKNODE 1 1 1\n",
                 "CELLIJ cell (0, 2) is outside the 5 x 5 grid"},
        gst_case{"linknode first",
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nLINKNODE 1 1 1\nCELLIJ 1 1\nNUMNODES 1\n",
                 "line 3: LINKNODE comes before any CELLIJ line"},
        gst_case{"fewer ties",
                 "GRIDSTREAMFILE\nSTREAMCELLS 2\nCELLIJ 1 1\nNUMNODES 2\nLINKNODE 1 1 1\n"
                 "CELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 2 1\n",
                 "stream cell 1 has 1 LINKNODE lines, its NUMNODES is 2"},
        gst_case{"more ties",
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 0.5\n"
                 "LINKNODE 1 2 0.5\n",
                 "stream cell 1 has more LINKNODE lines than its NUMNODES (1)"},
        gst_case{"more cells",
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1\n"
                 "CELLIJ 1 2\n",
                 "more CELLIJ lines than STREAMCELLS (1)"},
        gst_case{"more numnodes", "GRIDSTREAMFILE\nSTREAMCELLS 1\nNUMNODES 1\nNUMNODES 1\n",
                 "line 4: more NUMNODES lines than STREAMCELLS (1)"},
        gst_case{"link beyond",
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 3 1 1\n",
                 "link 3 of LINKNODE is outside 1..2"},
        gst_case{"node beyond",
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 2 2 1\n",
                 "node 2 of LINKNODE is outside 1..1 of link 2"},
        gst_case{"cellij text", "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ one 1\n",
                 "CELLIJ needs a row and a column"}));

// ----- channel point sources

class PointSources : public ChanInputTest {
 protected:
  // The network is read first because point sources are checked against its links and nodes, and
  // their addresses depend on its MAXNODES.
  void SetUp() override {
    ChanInputTest::SetUp();
    read_chan(two_links);
    ASSERT_EQ(status.code, 0);
  }
  // Can be called repeatedly within a test: a file left open by the last call is closed first, and
  // console_ holds the output of the latest call alone. The result needs status beside it, since 0
  // means either no timed changes or a refused file.
  int read_points(const std::string& text, int constituents = 0) {
    if (rec_->chan_point_input_file.is_open()) file_close(rec_->chan_point_input_file);
    open(rec_->chan_point_input_file, write("q.pts", text));
    testing::internal::CaptureStdout();
    const int r = read_chan_point_sources(rec_.get(), rec_->chan_point_input_file, constituents);
    console_ = testing::internal::GetCapturedStdout();
    return r;
  }
  std::string console_;
};

TEST_F(PointSources, HeadGivesAddressesFirstValuesAndTheDate) {
  ASSERT_EQ(
      read_points("NUMPT 2\nPOINT 3 1 0.25 1.5\nPOINT 1 2 0.0 2.5\nNRPDS 2\nINPUT 2004 6 1 12 30\n",
                  1),
      1)
      << console_;
  model_record* r = rec_.get();
  EXPECT_EQ(r->chan_point_count, 2);
  // The number of changes is kept in the record; the return value of 1 just says that there are
  // some.
  EXPECT_EQ(r->chan_point_changes, 2);
  // POINT gives node, then link, and the flat address is node + link * (MAXNODES + 1). With
  // MAXNODES 10, node 3 of link 1 is 3 + 11 = 14 and node 1 of link 2 is 1 + 22 = 23.
  EXPECT_EQ(r->chan_point_address[1], 3 + 1 * 11);
  EXPECT_EQ(r->chan_point_address[2], 1 + 2 * 11);
  // Flows and constituents are indexed by that address, not by the order of the points in the
  // file.
  EXPECT_DOUBLE_EQ(r->chan_point_flow[14], 0.25);
  EXPECT_DOUBLE_EQ(r->chan_point_constituents[1][14], 1.5);
  EXPECT_DOUBLE_EQ(r->chan_point_constituents[1][23], 2.5);
  EXPECT_EQ(r->chan_point_year, 2004);
  EXPECT_EQ(r->chan_point_month, 6);
  EXPECT_EQ(r->chan_point_hour, 12);
  EXPECT_EQ(r->chan_point_minute, 30);
}

TEST_F(PointSources, AddressOfNodeThreeOfLinkFiveInATenNodeNetwork) {
  // A separate record, so that the five-link network does not disturb the fixture's two-link one.
  test_support::record_ptr big = make_record();
  std::string text = "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 5\nMAXNODES 10\n";
  for (int l = 1; l <= 5; ++l)
    text += "CONNECT " + std::to_string(l) + " 0 0\nLINK " + std::to_string(l) +
            "\nTRAPEZOID\nNODES 5\nMANNINGS_N 0.03\nNODE 1\nXSEC\n";
  read_chan(text, big.get());
  ASSERT_EQ(status.code, 0);
  open(big->chan_point_input_file, write("five.pts", "NUMPT 1\nPOINT 3 5 0.25\nNRPDS 0\n"));
  EXPECT_EQ(read_chan_point_sources(big.get(), big->chan_point_input_file, 0), 0);
  // 3 + 5 * 11 = 58.
  EXPECT_EQ(big->chan_point_address[1], 58);
  EXPECT_DOUBLE_EQ(big->chan_point_flow[58], 0.25);
}

TEST_F(PointSources, DateForms) {
  struct date_case {
    const char* date_line;
    int result;
    int year;
  } cases[] = {{"INPUT 99 1 2 3 4", 1, 1999},
               {"input 2004 6 1 0 0", 1, 2004},
               {"START 2004 6 1 0 0", 1, 0},  // not INPUT: the date stays
               {"", 0, 0}};                   // NRPDS 0
  for (const date_case& c : cases) {
    // Cleared each time, so that a year left by the previous case can't pass for one read now; the
    // START case relies on this to show that nothing was stored.
    rec_->chan_point_year = 0;
    const std::string changes = c.date_line[0] ? "1" : "0";
    EXPECT_EQ(read_points(std::string("NUMPT 1\nPOINT 1 1 0.5\nNRPDS ") + changes + "\n" +
                          c.date_line + "\n"),
              c.result)
        << c.date_line;
    EXPECT_EQ(rec_->chan_point_year, c.year) << c.date_line;
  }
  // Words are read five characters at a time: "NUMPTS" is NUMPT followed by "S".
  EXPECT_EQ(read_points("header words\nNUMPTS 1\n"), 0);
  // The left-over "S" stands where the count belongs, so the reading stops with an error although
  // the result is 0.
  EXPECT_EQ(status.code, 4000);
  status = status_record{};
}

TEST_F(PointSources, NotFoundTextsAndEndOfFile) {
  std::string many;
  // Enough words to make the reader give up before it reaches the card that does follow them.
  for (int k = 0; k < 10001; ++k) many += "word ";
  struct missing_case {
    std::string text;
    int result;
    const char* line;
  } cases[] = {
      {many + "NUMPT 1\n", 0,
       "find the first card.  Check the format of your channel source file\n\n"},
      {"NUMPT 1\n" + many + "POINT 1 1 0\n", 0,
       "find the point source location card.  Check the format of your channel source file\n\n"},
      {"NUMPT 1\nPOINT 1 1 0\n" + many + "NRPDS 1\n", -1,
       "find the number of timed changes to your point inputs.  Check the format of your channel "
       "source "
       "file\n\n"}};
  // The missing card decides the result: 0 for the first two, -1 for NRPDS. The console is
  // compared whole, so extra output fails too.
  for (const missing_case& c : cases) {
    status = status_record{};
    EXPECT_EQ(read_points(c.text), c.result);
    EXPECT_EQ(
        console_,
        std::string("There is a problem with your channel source input file.  TORVA cannot\n") +
            c.line);
    EXPECT_EQ(status.code, 4000);
  }
  status = status_record{};
  EXPECT_EQ(read_points("NUMPT 1\nPOINT 1 1 0\n"), 0);  // no NRPDS: no changes
  // The file ends before the second of two promised points. Running out of file gives -1 but sets
  // no error code, unlike the long search for NRPDS above, which gives -1 with 4000.
  EXPECT_EQ(read_points("NUMPT 2\nPOINT 1 1 0\n"), -1);
  EXPECT_EQ(read_points("NUMPT 1\nPOINT 1 1 0\nNRPDS 1\nINPUT 2004 6\n"), -1);
  // The date line stops after the month, so the fields not reached are reported as 0.
  EXPECT_NE(console_.find(" last year 2004 last month 6 last day 0 last hour 0 last minute 0 "),
            std::string::npos);
  EXPECT_EQ(status.code, 0);
}

TEST_F(PointSources, PointsOutsideTheNetworkAreRefused) {
  // In turn: a link beyond 2, a node beyond the three of link 1, node 0, a count that is no
  // number, and a point without its flow.
  const char* const files[] = {"NUMPT 1\nPOINT 1 3 0.5\n", "NUMPT 1\nPOINT 4 1 0.5\n",
                               "NUMPT 1\nPOINT 0 1 0.5\n", "NUMPT x\n", "NUMPT 1\nPOINT 1 1\n"};
  for (const char* f : files) {
    status = status_record{};
    EXPECT_EQ(read_points(f), 0) << f;
    // The result of 0 is also what a file without changes gives, so the code is what proves the
    // refusal.
    EXPECT_EQ(status.code, 4000) << f;
    EXPECT_NE(console_.find("q.pts, line"), std::string::npos) << console_;
  }
  status = status_record{};
}

}  // namespace
