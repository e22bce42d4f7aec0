// XY boundary inputs: the point files and their series, the depths and heads
// they impose with the volumes this moves, the inverse-distance weights of
// interpolated groundwater cells, and the files and points that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "input/xy_boundary.h"
#include "run/run.h"
#include "support/program_runner.h"

namespace {

// Gives each test an empty set of time series and a clear status. Series are found by name in a
// list shared by the whole process, and names such as XY_GW_HEAD_INTERP_0000 recur between tests,
// so leftovers could be picked up by a later one.
class XyBoundary : public testing::Test {
 protected:
  void SetUp() override {
    input_reset_run_state();
    status = status_record{};
  }
  void TearDown() override {
    input_release_lists();
    status = status_record{};
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    test_support::write_file(path, text);
    return path;
  }
  // Sources at the given points, each with a constant head series.
  void sources(xy_input& in, const std::vector<std::pair<double, double>>& at,
               const std::vector<double>& heads) {
    // The file is built by column: the k-th number on the X line, the Y line and the value row all
    // belong to source k. heads therefore needs at least as many entries as at. The points (0, 0)
    // and (40, 0) with heads 10 and 20 give two X values, two Y values and one row ending in 10
    // and 20.
    std::string xs = "X", ys = "Y", row = "2004 6 1 0 0";
    for (std::size_t k = 0; k < at.size(); ++k) {
      xs += " " + std::to_string(at[k].first);
      ys += " " + std::to_string(at[k].second);
      row += " " + std::to_string(heads[k]);
    }
    const std::string path =
        write("src.xy", "XY_GW_HEAD_INTERP\n" + std::to_string(at.size()) + "\n" + xs + "\n" +
                            ys + "\n" + row + "\nEND_TS\n");
    // The last argument is 1 for a file that places its points by X and Y lines; the overland
    // calls pass 0 for a file with one line of cell numbers.
    read_xy_points("groundwater", "XY_GW_HEAD_INTERP", path, in.interp_sources,
                   in.interp_source_count, in.gw_first_series, 1);
    ASSERT_FALSE(status.fatal);
  }
  test_support::temp_folder dir_;
};

TEST_F(XyBoundary, OverlandDepthsAndTheVolumeTheyAdd) {
  xy_input in;
  const std::string path = write(
      "ov.xy", "XY_OV_DEPTH\n2\nCELLS are 15 40\n2004 6 1 0 0 0.1 0.3\n2004 6 1 2 0 -0.5 0.3\nEND_TS\n");
  read_xy_points("overland", "XY_OV_DEPTH", path, in.ovpts, in.ov_count, in.ov_first_series, 0);
  ASSERT_FALSE(status.fatal);
  ASSERT_EQ(in.ov_count, 2);
  ASSERT_EQ(in.ovpts.size(), 2u);
  EXPECT_EQ(in.ovpts[0].cell, 15);
  EXPECT_EQ(in.ovpts[1].cell, 40);
  // A series is named after the file header plus the point's position, counted from 0 in four
  // digits.
  EXPECT_EQ(find_time_series("XY_OV_DEPTH_0000"), in.ovpts[0].series);
  EXPECT_EQ(find_time_series("XY_OV_DEPTH_0001"), in.ovpts[1].series);
  EXPECT_EQ(in.ov_first_series, in.ovpts[0].series);

  // Cells are numbered from 1, so 41 entries make cell 40 a valid index.
  std::vector<double> depth(41, 0.0);
  // Starting from -1 shows that each call overwrites both volumes instead of adding to them.
  double gained = -1, lost = -1;
  // Times are Julian dates in days, which is why two hours later is written as 2.0 / 24.0.
  const double t0 = to_julian_date(2004, 6, 1, 0, 0, 0.0);
  apply_ov_xy_boundary(in, depth.data(), gained, lost, 30.0, t0);
  EXPECT_DOUBLE_EQ(depth[15], 0.1);
  EXPECT_DOUBLE_EQ(depth[40], 0.3);
  // A 30 m cell covers 900 m2, so the gain is 0.1 * 900 + 0.3 * 900 = 90 + 270 = 360.
  EXPECT_NEAR(gained, 360.0, 1e-9);
  EXPECT_EQ(lost, 0.0);
  // Two hours on the first series is negative: the cell dries, the loss is its water.
  apply_ov_xy_boundary(in, depth.data(), gained, lost, 30.0, t0 + 2.0 / 24.0);
  EXPECT_EQ(depth[15], 0.0);
  // The loss is limited to the water that was there, 0.1 * 900 = 90, whatever the size of the
  // negative value. Cell 40 already stands at 0.3, so nothing is gained.
  EXPECT_NEAR(lost, 90.0, 1e-9);
  EXPECT_NEAR(gained, 0.0, 1e-12);

  // The second argument is the highest valid cell number, so cell 40 passes with 40 and fails with
  // 39.
  EXPECT_TRUE(check_xy_point_cells(in, 40));
  // The message quotes the file name from the input record, and read_xy_points was given only the
  // path, so it is set here by hand.
  in.ov_file = path;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(check_xy_point_cells(in, 39));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(out.find("point 2 of the overland xy boundary input file " + path + " names cell 40"),
            std::string::npos)
      << out;
}

TEST_F(XyBoundary, InterpolatedCellsWeighTheNearestSources) {
  // Seven sources on the x axis at 0, 10, ..., 60; cells at x = 0, 25 and 100.
  xy_input in;
  std::vector<std::pair<double, double>> at;
  std::vector<double> heads;
  for (int k = 0; k < 7; ++k) {
    at.push_back({10.0 * k, 0.0});
    heads.push_back(100.0 + k);
  }
  sources(in, at, heads);
  // Type 8 marks a cell to be interpolated, and a successful call turns it into type 2. Cell 3 has
  // type 1 and gets no record, which leaves three records for cells 1, 2 and 4. Entry 0 is unused.
  std::vector<int> types = {0, 8, 8, 1, 8};
  const std::vector<double> x = {0, 0.0, 25.0, 0, 100.0}, y = {0, 0, 0, 0, 0};
  ASSERT_TRUE(interp_gw_xy_boundary(in, types.data(), 4, x.data(), y.data()));
  EXPECT_EQ(types, (std::vector<int>{0, 2, 2, 1, 2}));
  ASSERT_EQ(in.gw_interp_pts.size(), 3u);
  const xy_interp_record& on_point = in.gw_interp_pts[0];
  // Only the five nearest of the seven sources are kept.
  EXPECT_EQ(on_point.count, 5);
  // The cell lies exactly on source 0, where 1 / d^2 has no finite value; the weight is 1e8
  // instead.
  EXPECT_DOUBLE_EQ(on_point.weights[0], 1e8);
  // The cell midway between sources 2 and 3 (x 20, 30) takes them first.
  const xy_interp_record& midway = in.gw_interp_pts[1];
  EXPECT_EQ(midway.cell, 2);
  EXPECT_DOUBLE_EQ(midway.weights[0], 1.0 / 25.0);
  EXPECT_DOUBLE_EQ(midway.weights[1], 1.0 / 25.0);
  // The far cell takes the five nearest: x 60 down to x 20.
  const xy_interp_record& far = in.gw_interp_pts[2];
  EXPECT_EQ(far.series[0], find_time_series("XY_GW_HEAD_INTERP_0006"));
  EXPECT_EQ(far.series[4], find_time_series("XY_GW_HEAD_INTERP_0002"));

  std::vector<double> head(5, 100.0), factor(5, 0.25);
  double gained = 0, lost = 0;
  apply_gw_xy_boundary(in, head.data(), factor.data(), gained, lost, 30.0,
                       to_julian_date(2004, 6, 1, 0, 0, 0.0));
  // A tolerance is needed because the other four sources still count a little: the next one, 10 m
  // away, weighs 0.01 against 1e8.
  EXPECT_NEAR(head[1], 100.0, 1e-6);  // on source 0
  double expected_far = 0.0, w = 0.0;
  // Sources 2 to 6 lie 80 m down to 40 m from the cell at x = 100, each weighted by 1 / d^2.
  for (int k = 2; k <= 6; ++k) {
    const double d = 100.0 - 10.0 * k;
    expected_far += (100.0 + k) / (d * d);
    w += 1.0 / (d * d);
  }
  EXPECT_NEAR(head[4], expected_far / w, 1e-12);
  // Volume is factor times cell area times the rise in head. For cell 2, sources 0 and 5 tie for
  // fifth place at 25 m, so the sum reads its computed head back and does not depend on which one
  // is taken.
  EXPECT_NEAR(gained, 0.25 * 900.0 * ((head[1] - 100.0) + (head[2] - 100.0) + (head[4] - 100.0)),
              1e-9);
  EXPECT_EQ(head[3], 100.0);
}

TEST_F(XyBoundary, MidwayBetweenTwoOfThreeSourcesGivesTheirMean) {
  xy_input in;
  // The third source is a million metres away. Its weight of about 1e-12 against 1 / 400 for each
  // of the near two moves the mean of 15 by far less than the tolerance. With fewer than five
  // sources, all three are used.
  sources(in, {{0.0, 0.0}, {40.0, 0.0}, {20.0, 1e6}}, {10.0, 20.0, 99.0});
  std::vector<int> types = {0, 8};
  const std::vector<double> x = {0, 20.0}, y = {0, 0.0};
  ASSERT_TRUE(interp_gw_xy_boundary(in, types.data(), 1, x.data(), y.data()));
  ASSERT_EQ(in.gw_interp_pts[0].count, 3);
  std::vector<double> head(2, 0.0), factor(2, 1.0);
  double gained = 0, lost = 0;
  apply_gw_xy_boundary(in, head.data(), factor.data(), gained, lost, 1.0,
                       to_julian_date(2004, 6, 1, 0, 0, 0.0));
  EXPECT_NEAR(head[1], 15.0, 1e-6);
}

TEST_F(XyBoundary, RefusedFilesAndPoints) {
  struct refusal {
    const char* name;
    std::string text;  // empty: no file
    const char* says;
  };
  // Each text breaks one rule and keeps the parts before it valid, so that reading gets as far as
  // the check being tested.
  const refusal cases[] = {
      {"missing file", "", "unable to open overland xy boundary input file"},
      {"wrong header", "XY_GW_HEAD\n1\nC c 1\n2004 6 1 0 0 0.1\nEND_TS\n",
       "File header does not match XY_OV_DEPTH"},
      {"short point line", "XY_OV_DEPTH\n2\nC c 1\n2004 6 1 0 0 0.1 0.2\nEND_TS\n",
       "does not give 2 cell numbers"},
      {"short value block", "XY_OV_DEPTH\n2\nC c 1 2\n2004 6 1 0 0 0.1\nEND_TS\n",
       "a row needs year, month, day, hour, minute and 2 values"},
      {"no values", "XY_OV_DEPTH\n2\nC c 1 2\nEND_TS\n", "holds no values"},
  };
  for (const refusal& c : cases) {
    xy_input in;
    // For the empty text only a path is formed and nothing is written, so opening it fails.
    const std::string path =
        c.text.empty() ? dir_.file("none.xy") : write("bad.xy", c.text);
    testing::internal::CaptureStdout();
    read_xy_points("overland", "XY_OV_DEPTH", path, in.ovpts, in.ov_count, in.ov_first_series, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(status.fatal) << c.name;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << ": " << out;
    // A refused file leaves no points behind, even when its point line was good and the fault lies
    // in the values.
    EXPECT_TRUE(in.ovpts.empty()) << c.name;
    status = status_record{};
  }

  // Type-8 cells with no source point.
  xy_input none;
  std::vector<int> types = {0, 8};
  const std::vector<double> xy = {0, 0};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(interp_gw_xy_boundary(none, types.data(), 1, xy.data(), xy.data()));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("boundary type 8"), std::string::npos);
  status = status_record{};
}

TEST_F(XyBoundary, StreamPointsOnTheNetwork) {
  // The flow series has to be loaded before the point file is read, because the points refer to it
  // by name.
  const std::string flows = write(
      "st.ts", "TORVA_TS\nflow\nABSOLUTE\n2004 6 1 0 0 1.5\nEND_TS\n");
  ASSERT_EQ(read_time_series_file(flows), 1);
  // One point is placed by link and node, the other by coordinates, and the series name is
  // accepted with or without quotes.
  const std::string path = write(
      "st.xy",
      "TORVA_XY_ST_BDY_TS\nTORVA_TS\nLINKNODE 2 3\nTIMESERIES flow\nEND_TS\n"
      "TORVA_TS\nXY 100.5 200.5\nTIMESERIES \"flow\"\nEND_TS\n");
  xy_input in;
  read_xy_stream_series(path, in);
  ASSERT_FALSE(status.fatal);
  ASSERT_EQ(in.st_count, 2);
  EXPECT_EQ(in.stpts[0].placed, 1);
  EXPECT_EQ(in.stpts[0].cell, 2);
  EXPECT_EQ(in.stpts[0].node, 3);
  EXPECT_EQ(in.stpts[1].placed, 0);
  EXPECT_DOUBLE_EQ(in.stpts[1].x, 100.5);
  EXPECT_NE(in.stpts[1].series, nullptr);

  // Entry 0 is unused; link 1 has 5 nodes and link 2 has 3, so the point at link 2, node 3 sits on
  // the last valid node.
  const int nodes[] = {0, 5, 3};
  struct network_case {
    int flags2;
    int links;
    bool ok;
  };
  // The second case is refused for the flag of link 2. The third gives link 2 the same flag as
  // link 1 but says there is only one link, so link 2 does not exist. Both refusals name the
  // point, counting from 1.
  for (const network_case& c : {network_case{1 << 3, 2, true}, network_case{1 << 0, 2, false},
                                network_case{1 << 2, 1, false}}) {
    const int flags[] = {0, 1 << 2, c.flags2};
    testing::internal::CaptureStdout();
    EXPECT_EQ(index_st_xy_points(in, c.links, nodes, flags), c.ok);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.ok) {
      EXPECT_NE(out.find("have no effect"), std::string::npos) << out;
    } else {
      EXPECT_EQ(status.code, 4000);
      EXPECT_NE(out.find("stream xy boundary point 1 names link 2, node 3"), std::string::npos)
          << out;
    }
    status = status_record{};
  }
  // Node 4 is one past the three nodes of link 2, and this gets a message of its own.
  in.stpts[0].node = 4;
  const int flags[] = {0, 0, 1 << 4};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(index_st_xy_points(in, 2, nodes, flags));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("beyond the link's nodes"),
            std::string::npos);
  status = status_record{};
}

}  // namespace
