// Q3 exchange: the segment flux file of a 4 x 4 grid against hand means of the
// face flows, the warnings and refusals of the segment set-up, and the inflow
// file of two runs in one process.
#include <string>

#include "output/output.h"
#include "output_fixture.h"

namespace {

using output_test::format;
using output_test::slurp;

// Segment 2 on cells 6 and 7, segment 5 on cell 11 of a 4 x 4 grid.
const char* const segment_map =
    "north: 40\nsouth: 0\neast: 40\nwest: 0\nrows: 4\ncols: 4\n"
    "0 0 0 0\n0 2 2 0\n0 0 5 0\n0 0 0 0\n";

class Q3Exchange : public output_test::output_record {
 protected:
  void SetUp() override {
    output_record::SetUp();
    rec->rows = rec->cols = 4;
    rec->mask.alloc(5, 5, "mask");
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) rec->mask[r][c] = (r - 1) * 4 + c;
    n = rec->num_active_cells = 16;
    rightcon.alloc(n);
    belowcon.alloc(n);
    qx.alloc(n);
    qy.alloc(n);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) {
        rightcon[rec->mask[r][c]] = rec->mask[r][c + 1];
        belowcon[rec->mask[r][c]] = rec->mask[r + 1][c];
      }
    po.q3_fluxes = 1;
    po.q3_segment_map = file("segments.map", segment_map);
    po.q3_segment_fluxes = dir_.file("fluxes.txt");
  }
  std::string file(const std::string& name, const std::string& text) {
    file_handle h;
    const std::string path = open_in(h, name, text);
    file_close(h);
    return path;
  }
  int setup() {
    q3 = new_q3_data();
    return setup_q3_data(&po, q3.get(), rec->mask, 4, 4, n, 1);
  }
  void step(double fx, double fy) {
    for (int i = 1; i <= n; ++i) {
      qx[i] = fx;
      qy[i] = fy;
    }
    accumulate_q3_segment_flows(q3.get(), qx, qy, n, rightcon, belowcon, 0, nullptr);
  }
  int n = 0;
  project_options po;
  q3_exchange_ptr q3;
  owning_array<int> rightcon, belowcon;
  owning_array<double> qx, qy;
};

TEST_F(Q3Exchange, RowsAreTheMeansOfTheFlowsAcrossEachSegmentEdge) {
  ASSERT_EQ(setup(), 0);
  // Segment 2 has right faces 5|6 and 7|8 and top faces 2/6, 3/7, bottom 6/10
  // on its edge (7/11 lies between two segments); segment 5 has 10|11, 11|12
  // and 11/15. Directions do not count.
  step(1.0, -0.5);  // segment 2: 2 x 1 + 3 x 0.5 = 3.5; segment 5: 2 + 0.5 = 2.5
  step(2.0, -1.0);  // 7 and 5
  write_q3_segment_row(q3.get(), 100.5);
  step(0.5, 0.25);  // 1.75 and 1.25
  write_q3_segment_row(q3.get(), 100.75);
  write_q3_segment_row(q3.get(), 101.0);  // no step summed: no row
  q3.reset();
  EXPECT_EQ(slurp(dir_.file("fluxes.txt")),
            "   jday   2         5         \n" + format("%-8.3lf  %-8.2lf  %-8.2lf  \n", 1.0, 5.25, 3.75) +
                format("%-8.3lf  %-8.2lf  %-8.2lf  \n", 1.25, 1.75, 1.25));
}

TEST_F(Q3Exchange, ChannelNodesOfTheTableAddTheirFlow) {
  po.q3_nodes_to_segs = file("links.txt", "1\n2 3 5\n");
  ASSERT_EQ(setup(), 0);
  owning_array2d<double> flow;
  flow.alloc(4, 3);
  flow[3][2] = -0.75;
  for (int i = 1; i <= n; ++i) qx[i] = qy[i] = 0.0;
  accumulate_q3_segment_flows(q3.get(), qx, qy, n, rightcon, belowcon, 1, flow);
  write_q3_segment_row(q3.get(), 10.0);
  owning_array<int> nx;
  nx.alloc(2);
  nx[1] = 5;
  nx[2] = 3;
  EXPECT_TRUE(q3_links_in_network(q3.get(), 2, nx));
  nx[2] = 2;  // node 3 of link 2 is no longer in the network
  EXPECT_FALSE(q3_links_in_network(q3.get(), 2, nx));
  EXPECT_EQ(status.code, 4000);
  q3.reset();
  EXPECT_EQ(slurp(dir_.file("fluxes.txt")),
            "   jday   2         5         \n" + format("%-8.3lf  %-8.2lf  %-8.2lf  \n", 1.0, 0.0, 0.75));
}

TEST_F(Q3Exchange, SetUpWarningsAndRefusals) {
  const std::string zero_map = file("zero.map",
                                    "north: 40\nsouth: 0\neast: 40\nwest: 0\nrows: 4\ncols: 4\n"
                                    "0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n");
  // An all-zero map with a table: warning 95, then every row is invalid (97).
  po.q3_segment_map = zero_map;
  po.q3_nodes_to_segs = file("links.txt", "1\n1 1 2\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(setup(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no segments in the Q3 segment map"),
            std::string::npos);
  EXPECT_EQ(status.code, 97);
  status = status_record();
  // A segment of the table that lies on no cell of the map: 97.
  po.q3_segment_map = file("segments.map", segment_map);
  po.q3_nodes_to_segs = file("links.txt", "2\n1 1 2\n1 2 3\n");
  EXPECT_EQ(setup(), -1);
  EXPECT_EQ(status.code, 97);
  status = status_record();
  // Neither map nor table: warning 96, no flux file, nothing summed.
  po.q3_segment_map = dir_.file("missing.map");
  po.q3_nodes_to_segs = "";
  testing::internal::CaptureStdout();
  EXPECT_EQ(setup(), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("internal segment flux option"),
            std::string::npos);
  step(1.0, 1.0);
  write_q3_segment_row(q3.get(), 1.0);
  EXPECT_TRUE(slurp(dir_.file("fluxes.txt")).empty());
  status = status_record();
  // A flux file that cannot be opened: 98 with its name.
  po.q3_segment_map = file("segments.map", segment_map);
  po.q3_segment_fluxes = dir_.file("no/such/folder/fluxes.txt");
  EXPECT_EQ(setup(), -1);
  EXPECT_EQ(status.code, 98);
  EXPECT_EQ(std::string(status.file), po.q3_segment_fluxes);
  status = status_record();
  // Table rows read checked: a short row and an early end.
  for (const char* table : {"2\n1 1 2\n1 2\n", "3\n1 1 2\n", "1\n1 x 2\n"}) {
    po.q3_segment_fluxes = dir_.file("fluxes.txt");
    po.q3_nodes_to_segs = file("links.txt", table);
    testing::internal::CaptureStdout();
    EXPECT_EQ(setup(), -1) << table;
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find(po.q3_nodes_to_segs + ", line"), std::string::npos) << console;
    EXPECT_EQ(status.code, 4000);
    status = status_record();
  }
}

TEST_F(Q3Exchange, EachRunWritesItsOwnWholeInflowFile) {
  for (int run = 1; run <= 2; ++run) {
    output_test::output_record::TearDown();
    output_test::output_record::SetUp();
    const std::string path = dir_.file(format("inflow%d.txt", run));
    open_q3_inflow_file(rec, path);
    write_q3_inflow_row(rec, 3.14159f, 100.5);
    write_q3_inflow_row(rec, 12.06f, 100.75);
    close_q3_inflow_file(rec);
    EXPECT_EQ(slurp(path), "  output from TORVA\n\n    JDAY     QIN\n"
                           "100.5    3.1    \n"
                           "100.8    12.1   \n");
  }
  open_q3_inflow_file(rec, dir_.file("no/folder/inflow.txt"));
  EXPECT_EQ(status.code, 4000);
}

}  // namespace
