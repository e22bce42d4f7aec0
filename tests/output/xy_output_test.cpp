// Closing the XY series writer of the project options: every open series file
// ends with END_TS exactly once; a writer that opened nothing writes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "input/card_blocks.h"
#include "output/output.h"
#include "base/base.h"
#include "output_fixture.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(XyOutputWriter, ReleaseEndsOpenSeriesFilesOnce) {
  char templ[] = "/tmp/torva_xyout_XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string folder = templ;
  std::string ov = folder + "/ov.ts";
  std::string gw = folder + "/gw.ts";
  {
    project_options po;
    ASSERT_TRUE(file_open("w", po.xy_output.ovdep_file, ov));
    std::fputs("2004 6 1 0 0 0.1\n", po.xy_output.ovdep_file.stream);
    ASSERT_TRUE(file_open("w", po.xy_output.gwhead_file, gw));
    po.xy_output.crossings.resize(3);
    project_options_release(po);
    EXPECT_FALSE(po.xy_output.ovdep_file.is_open());
    EXPECT_TRUE(po.xy_output.crossings.empty());
    project_options_release(po);  // and the destructor after it: nothing more is written
  }
  EXPECT_EQ(slurp(folder + "/ov.ts"), "2004 6 1 0 0 0.1\nEND_TS\n");
  EXPECT_EQ(slurp(folder + "/gw.ts"), "END_TS\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "/st.ts"));

  // Clearing the block for a new read leaves a valid empty writer.
  project_options po;
  po.xy_output.mode = 0;
  po.xy_output.points_file = "pts.txt";
  po.soil_nutrient_constants = std::make_unique<double[]>(12);
  project_options_init(po);
  EXPECT_EQ(po.xy_output.mode, 0);
  EXPECT_EQ(po.xy_output.points_file, "");
  EXPECT_FALSE(po.soil_nutrient_constants);
  std::filesystem::remove_all(folder);
}

// Points, weights, mask edge points, crossings and the series files, on the
// 3 x 3 grid of the output fixture (10 m cells, north 30, west 0; cell (1,1)
// outside, cells numbered 1..8 row by row).
namespace {

using output_test::format;

class XyPoints : public output_test::output_record {
 protected:
  void SetUp() override {
    output_record::SetUp();
    rec->grid_north = 30.0;
    rec->grid_west = 0.0;
    for (int c = 1; c <= 8; ++c) rec->ov_depth[c] = 0.1 * c;
    frame.north = 30.0;
    frame.west = 0.0;
    frame.cell_size = 10.0;
    frame.rows = frame.cols = 3;
    frame.cells = rec->mask.data();
    w.value_cells = 8;
  }
  // The point's weighted value of the overland depths.
  double value_at(double x, double y) {
    xy_output_point p;
    p.x = x;
    p.y = y;
    locate_xy_point(frame, p);
    compute_xy_weights(p);
    return xy_point_value(w, p, rec->ov_depth.data());
  }
  xy_grid_frame frame;
  xy_output w;
};

TEST_F(XyPoints, CentreQuadrantAndOutsidePoints) {
  const double* v = rec->ov_depth.data();
  // At the centre of cell 4: the east and south halves; its own cell weighs 1e8.
  const double d2 = std::sqrt(200.0);
  const double wc[4] = {1e8, 1.0 / 100.0, 1.0 / 100.0, 1.0 / (d2 * d2)};
  const double centre = (wc[0] * v[4] + wc[1] * v[5] + wc[2] * v[7] + wc[3] * v[8]) /
                        (wc[0] + wc[1] + wc[2] + wc[3]);
  EXPECT_DOUBLE_EQ(value_at(15.0, 15.0), centre);
  EXPECT_NEAR(value_at(15.0, 15.0), v[4], 1e-9);
  // North-west quadrant of cell 4: its block holds cells 1, 3, 4 (and the
  // inactive corner): 1/d^2 weights 1/58, 1/58, 1/18.
  const double quad = (v[1] / 58.0 + v[3] / 58.0 + v[4] / 18.0) / (2.0 / 58.0 + 1.0 / 18.0);
  EXPECT_DOUBLE_EQ(value_at(12.0, 18.0), quad);

  // Less than a cell west of the grid: column 1 by truncation, inside, no warning.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  xy_output_point near;
  near.x = -3.0;
  near.y = 15.0;
  locate_xy_point(frame, near);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(near.cell_count, 2);
  EXPECT_EQ(near.cells[0], 3);
  EXPECT_EQ(near.cells[1], 6);

  // Outside the grid, and in the inactive corner: the nearest cell, weight
  // 1, the warning on both streams.
  const std::string warning =
      "Warning... an XY output point (x=  -50.00, y=   15.00) is not located in an active "
      "cell. \n    The result will be the value of the single nearest neighbor.\n";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_DOUBLE_EQ(value_at(-50.0, 15.0), v[3]);
  // In the inactive corner cell: cells 1 and 3 lie equally near; the first in row order wins.
  EXPECT_DOUBLE_EQ(value_at(4.0, 26.0), v[1]);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.substr(0, warning.size()), warning);
  EXPECT_EQ(err.substr(0, warning.size()), warning);
}

TEST_F(XyPoints, NoActiveCellRevertsToCellOne) {
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) rec->mask[r][c] = 0;
  xy_output_point p;
  p.x = 15.0;
  p.y = 15.0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  locate_xy_point(frame, p);
  compute_xy_weights(p);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Reverting to cell id 1."), std::string::npos);
  EXPECT_EQ(p.cell_count, 1);
  EXPECT_EQ(p.cells[0], 1);
  EXPECT_EQ(p.weight_sum, 1.0);
}

// A 5 x 5 mask (10 m cells, north 50, west 0) with a 3 x 3 block of ones in
// its middle: the outline is the square 10..40 by 10..40.
const char* const block_mask =
    "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n"
    "0 0 0 0 0\n0 1 1 1 0\n0 1 1 1 0\n0 1 1 1 0\n0 0 0 0 0\n";

TEST_F(XyPoints, MaskEdgeCellsCountInteriorIds) {
  w.points_file = dir_.file("inset.asc");
  std::ofstream(w.points_file) << block_mask;
  read_xy_mask(w);
  const int ids[8] = {1, 2, 3, 4, 6, 7, 8, 9};
  ASSERT_EQ(w.points.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    const int cell = ids[k] - 1;  // 0..8 over the block, row by row
    EXPECT_EQ(w.points[k].id, ids[k]);
    EXPECT_DOUBLE_EQ(w.points[k].x, 15.0 + 10.0 * (cell % 3));
    EXPECT_DOUBLE_EQ(w.points[k].y, 35.0 - 10.0 * (cell / 3));
  }
}

TEST_F(XyPoints, RefusedMaskHeadersGiveNoPoints) {
  const char* const headers[] = {
      "north: 50\nsouth: 50\neast: 50\nwest: 0\nrows: 5\ncols: 5\n1\n",
      "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 0\ncols: 5\n",
      "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: -2\n",
      "north: 50\nsouth: 0\n",
      "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 100000\ncols: 100000\n1 1\n",
  };
  for (const char* text : headers) {
    xy_output m;
    m.points_file = dir_.file("bad.asc");
    std::ofstream(m.points_file) << text;
    testing::internal::CaptureStdout();
    read_xy_mask(m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(m.points_file), std::string::npos) << text;
    EXPECT_TRUE(m.points.empty()) << text;
    EXPECT_EQ(status.fatal, 0) << text;
  }
  xy_output missing;
  missing.points_file = dir_.file("none.asc");
  testing::internal::CaptureStdout();
  read_xy_mask(missing);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: unable to open the XY output mask file.\n"),
            std::string::npos);
}

TEST_F(XyPoints, PointsFileSeriesFiles) {
  xy_output& x = rec->project_options.xy_output;
  rec->project_options.xy_output_on = 1;
  x.mode = 0;
  x.points_file = dir_.file("pts.txt");
  std::ofstream(x.points_file) << "3\n15 15 7\n12.0,18.0,\t8\n";
  x.ovdep_name = dir_.file("ov.ts");
  x.gwhead_name = dir_.file("gw.ts");
  rec->gw_simulation = 1;
  rec->water_table_elev.alloc(8);
  for (int c = 1; c <= 8; ++c) rec->water_table_elev[c] = 100.0 + c;
  testing::internal::CaptureStdout();
  setup_xy_output(rec);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Warning!!! The number of points specified in the xy output file is more "
                     "than the actual points in the file.\n"),
            std::string::npos);
  ASSERT_EQ(x.points.size(), 2u);
  EXPECT_EQ(x.stream_on, 0);  // no channel network: no stream file, no message
  const double t = to_julian_date(2004, 6, 1, 12, 30, 0.0);
  write_xy_output(t, rec);
  xy_output_destroy(x);
  const double* v = rec->ov_depth.data();
  const double* h = rec->water_table_elev.data();
  const double q_ov = (v[1] / 58.0 + v[3] / 58.0 + v[4] / 18.0) / (2.0 / 58.0 + 1.0 / 18.0);
  const double q_gw = (h[1] / 58.0 + h[3] / 58.0 + h[4] / 18.0) / (2.0 / 58.0 + 1.0 / 18.0);
  EXPECT_EQ(output_test::slurp(dir_.file("ov.ts")),
            "XY_OV_DEPTH\n2\nDATE       TIME \t         7         8\n2004 06 01 12 30\t" +
                format("  %8.3lf  %8.3lf", 0.4, q_ov) + "\nEND_TS\n");
  EXPECT_EQ(output_test::slurp(dir_.file("gw.ts")),
            "XY_GW_HEAD\n2\nDATE       TIME \t         7         8\n2004 06 01 12 30\t" +
                format("  %8.3lf  %8.3lf", 104.0, q_gw) + "\nEND_TS\n");
}

// A channel file for the block mask: link 1 crosses the west side, leaves by
// the north side and comes back in; link 2 ends a segment exactly on the east
// side; link 3, first in the file, is not in the network and crosses before
// any NODE card.
const char* const crossing_cif =
    "LINKS 2\n"
    "LINK 3\nX_Y 25 0\nX_Y 25 20\n"
    "LINK 1\nNODE 1\nX_Y 0 25\nNODE 2\nX_Y 20 25\nNODE 3\nX_Y 20 45\nNODE 4\nX_Y 30 30\n"
    "LINK 2\nNODE 1\nX_Y 50 25\nNODE 2\nX_Y 40 25\n NODE 3\nNODE 3\nX_Y 30 25\n";

class XyCrossings : public XyPoints {
 protected:
  void SetUp() override {
    XyPoints::SetUp();
    rec->num_links = 2;
    rec->maxnodes_plus1 = 5;
    rec->nx.alloc(2);
    rec->nx[1] = 4;
    rec->nx[2] = 3;
    rec->stream_flow.alloc(5, 2);
    for (int j = 0; j <= 5; ++j)
      for (int i = 0; i <= 2; ++i) rec->stream_flow[j][i] = 10.0 * i + j + 0.5;
    const std::string cif = dir_.file("net.cif");
    std::ofstream(cif) << crossing_cif;
    std::snprintf(rec->chan_input_file_name, sizeof rec->chan_input_file_name, "%s", cif.c_str());
    rec->project_options.xy_output_on = 1;
    rec->project_options.xy_output.stflow_name = dir_.file("st.ts");
  }
};

TEST_F(XyCrossings, EachLinkOnceAtItsLargestNode) {
  xy_output& x = rec->project_options.xy_output;
  x.mode = 1;
  x.points_file = dir_.file("inset.asc");
  std::ofstream(x.points_file) << block_mask;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();  // mask points east of the model grid warn
  setup_xy_output(rec);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("link 3, node -1 lies outside the channel network"), std::string::npos);
  EXPECT_NE(out.find("TORVA identified 2 stream link/nodes as crossing the inset mask "
                     "boundary.\n1,3\t2,1\t\n"),
            std::string::npos);
  ASSERT_EQ(x.crossings.size(), 2u);
  EXPECT_EQ(x.crossings[0].link, 1);
  EXPECT_EQ(x.crossings[0].node, 3);  // out by the north side at 2, back in at 3
  EXPECT_DOUBLE_EQ(x.crossings[0].x, 25.0);
  EXPECT_DOUBLE_EQ(x.crossings[0].y, 37.5);
  EXPECT_EQ(x.crossings[1].link, 2);  // the segment that ends on the side, only
  EXPECT_EQ(x.crossings[1].node, 1);
  EXPECT_DOUBLE_EQ(x.crossings[1].x, 45.0);
  write_xy_output(to_julian_date(2004, 6, 1, 0, 5, 0.0), rec);
  xy_output_destroy(x);
  EXPECT_EQ(output_test::slurp(dir_.file("st.ts")),
            "XY_STREAM_HYDROGRAPHS\n2\nX                 \t" + format("   %12.3lf   %12.3lf", 25.0, 45.0) +
                "\nY                 \t" + format("   %12.3lf   %12.3lf", 37.5, 25.0) +
                "\n2004 06 01 00 05\t" + format("   %12.4lf   %12.4lf", 13.5, 21.5) +
                "\nEND_TS\n");
}

TEST_F(XyCrossings, PointsModeWritesAnEmptyStreamFile) {
  xy_output& x = rec->project_options.xy_output;
  x.mode = 0;
  x.points_file = dir_.file("pts.txt");
  std::ofstream(x.points_file) << "1\n15 15 1\n";
  testing::internal::CaptureStdout();
  setup_xy_output(rec);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(x.stream_on, 1);
  write_xy_output(to_julian_date(2004, 6, 1, 0, 5, 0.0), rec);
  write_xy_output(to_julian_date(2004, 6, 1, 0, 10, 0.0), rec);
  xy_output_destroy(x);
  EXPECT_EQ(output_test::slurp(dir_.file("st.ts")),
            "XY_STREAM_HYDROGRAPHS\n0\nX                 \t\nY                 \t\n"
            "2004 06 01 00 05\t\n2004 06 01 00 10\t\nEND_TS\n");
}

TEST(XySegments, CrossingBounds) {
  const xy_segment side{10.0, 0.0, 10.0, 10.0};  // x = 10, y 0..10
  EXPECT_TRUE(xy_segments_cross(0.0, 5.0, 20.0, 5.0, side));
  EXPECT_TRUE(xy_segments_cross(0.0, 5.0, 10.0, 5.0, side));    // ends on the side
  EXPECT_FALSE(xy_segments_cross(10.0, 5.0, 20.0, 5.0, side));  // starts on it
  EXPECT_TRUE(xy_segments_cross(0.0, 10.0, 20.0, 10.0, side));  // through the side's end
  EXPECT_FALSE(xy_segments_cross(0.0, 11.0, 20.0, 11.0, side));
  EXPECT_FALSE(xy_segments_cross(10.0, 2.0, 10.0, 8.0, side));  // parallel, on it
}

}  // namespace
