// Channel lakes: a lake fed by a link and drained over a weir keeps its water
// to round-off and its stage on the level-storage relation of its cells,
// reaching the free-weir head at steady state; a rating-table lake follows
// its table; a lake takes and gives back the nodes of an inflowing link with
// the water conserved; evaporation; a lake that drains into a routed link is
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chan_input_fixture.h"
#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "network_fixture.h"
#include "run/model_record.h"
#include "support/record_fixture.h"

namespace {

using test_support::link_plan;
using test_support::put_weir;
using test_support::weir;

using test_support::add_lake;
using test_support::channel_interval;

// Stage of a level lake holding volume v over cells of the given ground taken
// in order as the surface passes ground + 1e-7.
double level_storage_stage(const std::vector<double>& ground, double v, double cell_area) {
  double sum = 0.0;
  for (std::size_t k = 0; k < ground.size(); ++k) {
    sum += ground[k];
    const double s = (v / cell_area + sum) / static_cast<double>(k + 1);
    if (k + 1 == ground.size() || s <= ground[k + 1] + 1e-7) return s;
  }
  return ground.back();
}

double routed_water(const model_record* r) { return routed_node_volume(r, false); }

TEST(ChannelLakes, LevelLakeBalanceStageAndSteadyWeirHead) {
  link_plan head, lake, structure, below;
  head.nodes = 3;
  head.dx = 100.0;
  head.bed = 101.0;
  head.slope = 0.002;
  head.down = 2;
  lake.type = 32;
  lake.nodes = 1;
  lake.bed = 99.0;
  lake.down = 3;
  structure.type = 64;
  structure.nodes = 2;
  structure.down = 4;
  below.nodes = 5;
  below.dx = 100.0;
  below.bed = 97.0;
  below.slope = 0.002;
  auto rec = test_support::make_network({head, lake, structure, below});
  model_record* r = rec.get();
  const std::vector<double> ground = {99.0, 99.2, 99.4, 99.6, 99.8};
  add_lake(r, 2, ground, {1, 2, 3, 4, 5}, 99.5);
  put_weir(r, 3, weir(99.5, 5.0, 0.6));
  r->first_order_chan_q = 2.0;
  r->ov_depth[5] = 0.05;  // overland water the lake takes in with the cell
  r->hmet_air_temperature = 20.0;
  r->hmet_wind_speed = 3.0;
  r->hmet_relative_humidity = 50.0;
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  const double A = 1e4, v0 = r->lake_volume[1];
  EXPECT_NEAR(v0, 0.9 * A, 1e-9);
  const double system0 = v0 + routed_water(r) + A * 0.05;
  const double dt = 300.0;
  double t = 0.0;
  bool took_cell5 = false;
  std::string text;
  for (int s = 0; s < 288; ++s) {
    text += test_support::console_of([&] {
      channel_interval(r, dt);
      if (s % 12 == 11) lake_evaporation(r, 3600.0);
    });
    ASSERT_EQ(status.code, 0);
    t += dt;
    const double v = r->lake_volume[1];
    // Booked totals, with what the cell update of the evaporation has not yet
    // handed to the next channel step.
    const double booked = v0 + r->vol_into_lakes - r->vol_from_lakes - r->vol_lake_evap +
                          r->lake_ov_capture[1] - r->lake_ov_out_vol[1];
    ASSERT_NEAR(v, booked, 1e-10 * v) << s;
    const double system =
        v + routed_water(r) + r->event_outflow_volume + r->vol_lake_evap + r->ov_depth[5] * A;
    ASSERT_NEAR(system, system0 + 2.0 * t, 1e-10 * system) << s;
    // The stage is that of the volume at the last cell update.
    ASSERT_NEAR(r->lake_wse[1], level_storage_stage(ground, r->lake_volume_prev[1], A), 1e-9) << s;
    took_cell5 = took_cell5 || r->lake_mask[5] == 1;
  }
  EXPECT_TRUE(took_cell5);
  EXPECT_EQ(r->ov_depth[5], 0.0);
  EXPECT_NE(text.find("Lake 1 is taking cell 5 with depth 0.050000"), std::string::npos);
  EXPECT_GT(r->vol_lake_evap, 0.0);
  const double head_m = std::cbrt(3.0 / 19.62);
  EXPECT_NEAR(99.5 + head_m, 100.0347, 1e-4);
  EXPECT_NEAR(r->stream_flow[1][3], 2.0, 0.005 * 2.0);
  EXPECT_NEAR(r->lake_wse[1], 99.5 + head_m, 0.01 * head_m);
  EXPECT_EQ(r->lake_cells[1], 5);
}

// Falling from the level of all five cells, the lake gives cells back from
// the end of its list until the drop fits above the last cell kept.
TEST(ChannelLakes, LevelLakeGivesCellsBackFromTheEnd) {
  auto rec = test_support::make_network({link_plan{}});
  model_record* r = rec.get();
  const std::vector<double> ground = {99.0, 99.2, 99.4, 99.6, 99.8};
  add_lake(r, 1, ground, {1, 2, 3, 4, 5}, 100.0);
  const double A = 1e4;
  ASSERT_EQ(r->lake_cells[1], 5);
  const double v = 0.7 * A;  // 0.5 + 0.2 over the two lowest cells: stage 99.45
  r->lake_volume[1] = v;
  testing::internal::CaptureStdout();
  chan_lake_extent(r);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r->lake_cells[1], 3);
  EXPECT_NEAR(r->lake_wse[1], level_storage_stage(ground, v, A), 1e-12);
  EXPECT_EQ(r->lake_mask[4], 0);
  EXPECT_EQ(r->new_flooded_grid[5], -1);
  EXPECT_EQ(r->new_flooded_grid[3], 0);
  EXPECT_NE(text.find("Removing cell 5 from lake"), std::string::npos);
  EXPECT_DOUBLE_EQ(r->lake_volume[1], v);
  EXPECT_DOUBLE_EQ(r->lake_area[1], 3 * A);
  // Rising by exactly what brings the surface to the next cell's ground: the
  // cell stays dry; a little more and it is taken, dry, with its line.
  r->lake_volume[1] += (99.6 - r->lake_wse[1]) * 3 * A;
  testing::internal::CaptureStdout();
  chan_lake_extent(r);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r->lake_cells[1], 3);
  EXPECT_NEAR(r->lake_wse[1], 99.6, 1e-9);
  r->lake_volume[1] += 1e-3 * 3 * A;
  testing::internal::CaptureStdout();
  chan_lake_extent(r);
  const std::string rise = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r->lake_cells[1], 4);
  EXPECT_EQ(r->new_flooded_grid[4], 1);
  EXPECT_NE(rise.find("Lake 1 is taking cell 4 with depth 0.000000"), std::string::npos) << rise;
  EXPECT_NEAR(r->lake_wse[1], level_storage_stage(ground, r->lake_volume[1], A), 1e-12);
}

// A rating-table lake: stage and area by the table; falling, the cell of a
// search point beyond its cell count goes back and another lake's cell stays.
TEST(ChannelLakes, RatingTableLakeFollowsItsTableAndGivesBackItsOwnCells) {
  auto rec = test_support::make_network({link_plan{}});
  model_record* r = rec.get();
  // Cells: 1 ground 99.0 (lake 1), 2 ground 100.5 (lake 2's), 3 ground 99.6 (lake 1).
  add_lake(r, 1, {99.0, 100.5, 99.6}, {1, 2, 3}, 90.0, 2);
  r->yes_defined_curve_lake[1] = 1;
  r->numrate[1] = 3;
  const double e[] = {0.0, 99.5, 100.0, 101.0}, vol[] = {0.0, 1000.0, 30000.0, 80000.0},
               ar[] = {0.0, 2e4, 4e4, 5e4};
  for (int k = 1; k <= 3; ++k) {
    r->lake_rate_elev[1][k] = e[k];
    r->lake_rate_volume[1][k] = vol[k];
    r->lake_rate_area[1][k] = ar[k];
  }
  r->lake_mask[1] = r->lake_mask[3] = 1;
  r->lake_mask[2] = 2;
  r->lake_cells[1] = 2;
  r->lake_cells[2] = 1;
  r->lake_volume[1] = r->lake_volume_prev[1] = 30000.0;
  r->lake_wse[1] = 100.0;
  const double v = 20000.0;
  r->lake_volume[1] = v;
  testing::internal::CaptureStdout();
  chan_lake_extent(r);
  testing::internal::GetCapturedStdout();
  const double f = (v - 1000.0) / 29000.0;
  EXPECT_NEAR(r->lake_wse[1], 99.5 + 0.5 * f, 1e-12);
  EXPECT_NEAR(r->lake_area[1], 2e4 + 2e4 * f, 1e-9);
  EXPECT_EQ(r->lake_mask[3], 1);  // 99.6 still under 99.83
  r->lake_volume[1] = 5000.0;     // stage 99.569: cell 3 comes out
  testing::internal::CaptureStdout();
  chan_lake_extent(r);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r->lake_mask[3], 0);
  EXPECT_EQ(r->new_flooded_grid[3], -1);
  EXPECT_EQ(r->lake_mask[2], 2);
  EXPECT_EQ(r->new_flooded_grid[2], 0);
  EXPECT_EQ(r->lake_mask[1], 1);
  EXPECT_EQ(r->lake_cells[1], 1);
  EXPECT_NE(text.find("Removing cell 3 from lake 1 "), std::string::npos);
  // Outside its table the lake stops the run.
  r->lake_volume[1] = 90000.0;
  testing::internal::CaptureStdout();
  chan_lake_extent(r);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.code, 4000);
  status = status_record();
}

// Link 2 drains into the lake whose cells lie under its three nodes: rising,
// the lake takes them from downstream and then the whole link; falling, it
// gives them back; the water of nodes, lake and outlet is kept throughout.
TEST(ChannelLakes, LakeTakesAndReleasesTheNodesOfAnInflowingLink) {
  auto rec = test_support::inflowing_lake_network();
  model_record* r = rec.get();
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  const double start = r->lake_volume[1] + routed_water(r);
  double fed = 0.0;
  int fewest = 3, most_after = 0;
  bool overtaken = false, rising_order = true;
  std::string text;
  for (int s = 0; s < 400; ++s) {
    if (s == 60) r->first_order_chan_q = 0.0;
    testing::internal::CaptureStdout();
    channel_interval(r, 120.0);
    text += testing::internal::GetCapturedStdout();
    ASSERT_EQ(status.code, 0) << s;
    fed += s < 60 ? 20.0 * 120.0 : 0.0;
    const double now = r->lake_volume[1] + routed_water(r) + r->event_outflow_volume;
    ASSERT_NEAR(now, start + fed, 1e-12 * (start + fed)) << s;
    if (s < 60) {
      // Nodes go from downstream: a held node has every node below it held.
      for (int j = 1; j < 3; ++j)
        if (r->status_node[j][2] == 1 && r->status_node[j + 1][2] != 1) rising_order = false;
      fewest = std::min(fewest, r->nx[2]);
    } else {
      most_after = std::max(most_after, r->nx[2]);
    }
    overtaken = overtaken || (r->ltype[2] & 128);
  }
  EXPECT_TRUE(rising_order);
  EXPECT_EQ(fewest, 0);
  EXPECT_TRUE(overtaken);
  EXPECT_EQ(most_after, 3);
  EXPECT_EQ(r->ltype[2], 4);  // given back whole
  EXPECT_NE(text.find("node taken: [3][2] lake_elev:"), std::string::npos);
  EXPECT_NE(text.find("***TORVA  has overtaken link: 2***\n"), std::string::npos);
  EXPECT_NE(text.find("node released:[1][2]"), std::string::npos);
  EXPECT_LT(text.find("node taken: [3][2]"), text.find("node taken: [2][2]"));
  EXPECT_EQ(r->nx[1], 2);  // the head link is never under the lake
}

// A head link the lake has taken whole hands its head inflow to the lake.
TEST(ChannelLakes, HeadLinkUnderTheLakeFeedsTheLake) {
  link_plan head, lake, structure, below;
  head.nodes = 2;
  head.dx = 100.0;
  head.bed = 96.0;
  head.down = 2;
  lake.type = 32;
  lake.bed = 95.0;
  lake.down = 3;
  structure.type = 64;
  structure.nodes = 2;
  structure.down = 4;
  below.nodes = 3;
  below.bed = 90.0;
  auto rec = test_support::make_network({head, lake, structure, below});
  model_record* r = rec.get();
  // Cells 1 and 2 under the head link, 3 the lake's own; the lake stands over all three.
  add_lake(r, 2, {96.5, 96.4, 95.0}, {3, 2, 1}, 97.0);
  put_weir(r, 3, weir(99.0, 5.0, 0.6));  // above the lake: nothing leaves
  r->num_stream_cells = 2;
  r->gst_max_nodes = 1;
  r->gst_ncellsingrid.alloc(2);
  r->gst_link.alloc(2, 1);
  r->gst_node.alloc(2, 1);
  r->gst_gnum.alloc(2, 1);
  r->gst_pct.alloc(2, 1);
  r->gst_qlat.alloc(2, 1);
  for (int c = 1; c <= 2; ++c) {
    r->gst_ncellsingrid[c] = 1;
    r->gst_link[c][1] = 1;
    r->gst_node[c][1] = c;
    r->gst_gnum[c][1] = c;
    r->gst_pct[c][1] = 1.0;
  }
  r->first_order_chan_q = 3.0;
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  const double start = r->lake_volume[1] + routed_water(r);
  std::string text;
  for (int s = 1; s <= 10; ++s) {
    text += test_support::console_of([&] { channel_interval(r, 60.0); });
    ASSERT_EQ(status.code, 0);
    const double now = r->lake_volume[1] + routed_water(r) + r->event_outflow_volume;
    EXPECT_NEAR(now, start + 3.0 * 60.0 * s, 1e-12 * now) << s;
  }
  EXPECT_EQ(r->nx[1], 0);
  EXPECT_NE(text.find("***TORVA  has overtaken link: 1***"), std::string::npos) << text;
}

TEST(ChannelLakes, EvaporationByTheMagnusFormAndNoMoreThanTheLakeHolds) {
  const double T = 20.0, u = 3.0, rh = 50.0, area = 1e6;
  const double es = 6.11 * std::exp(17.3 * T / (T + 237.3));
  const double expected =
      0.000169 * 1.0 * (u * 86.4) * es * (1.0 - rh / 100.0) / 24.0 * area / 100.0;
  EXPECT_NEAR(expected, 213.96, 0.01);
  EXPECT_NEAR(lake_evaporation_volume(T, u, rh, area), expected, 1e-9 * expected);

  auto rec = test_support::make_network({link_plan{}});
  model_record* r = rec.get();
  add_lake(r, 1, {99.0}, {1}, 99.01);  // 100 m3 on one cell
  r->hmet_air_temperature = T;
  r->hmet_wind_speed = u;
  r->hmet_relative_humidity = rh;
  r->lake_area[1] = area;  // as large as the formula's case: it would take 213.96 m3
  const double held = r->lake_volume[1];
  EXPECT_NEAR(held, 100.0, 1e-9);
  testing::internal::CaptureStdout();
  lake_evaporation(r, 3600.0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r->lake_volume[1], 0.0);
  EXPECT_DOUBLE_EQ(r->lake_evap[1], held);
  EXPECT_DOUBLE_EQ(r->vol_lake_evap, held);
}

TEST(ChannelLakes, DepthMapShowsTheLakeSurface) {
  auto rec = test_support::make_network({link_plan{}});
  model_record* r = rec.get();
  add_lake(r, 1, {99.0, 99.4, 100.0}, {1, 2, 3}, 99.5);
  r->ov_depth[3] = 0.02;
  std::vector<double> map(4, -1.0);
  depth_map_with_lakes(r, map.data());
  EXPECT_DOUBLE_EQ(map[1], 0.5);
  EXPECT_NEAR(map[2], 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(map[3], 0.02);
}

// A weir below a lake draws no more than the lake holds over the sub-step.
TEST(ChannelLakes, WeirCannotOverdrawALake) {
  link_plan lake, structure, below;
  lake.type = 32;
  lake.bed = 99.0;
  lake.down = 2;
  structure.type = 64;
  structure.nodes = 2;
  structure.down = 3;
  below.nodes = 3;
  below.bed = 95.0;
  auto rec = test_support::make_network({lake, structure, below});
  model_record* r = rec.get();
  add_lake(r, 1, {99.0}, {1}, 101.0);  // 2 m over one cell: 20,000 m3
  put_weir(r, 2, weir(99.0, 50.0, 0.6));
  double** q = r->stream_flow;
  const double free_weir = weir_flow(r->struct_elements[1], 101.0, 95.0);
  structure_link_flow(r, q, 2, 1.0, 0.0);
  EXPECT_DOUBLE_EQ(q[1][2], free_weir);  // 250 m3/s: the lake holds enough for 1 s
  structure_link_flow(r, q, 2, 600.0, 0.0);
  EXPECT_DOUBLE_EQ(q[1][2], 20000.0 / 600.0);
  EXPECT_DOUBLE_EQ(q[2][2], q[1][2]);
  r->lake_volume[1] = -5.0;  // a lake drawn below empty gives nothing
  structure_link_flow(r, q, 2, 600.0, 0.0);
  EXPECT_EQ(q[1][2], 0.0);
}

class ChanStructureRefusals : public ChanInputTest {};

TEST_F(ChanStructureRefusals, LakeDrainingIntoARoutedLinkIsRefused) {
  const std::string text = read_chan(
      "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 2\nCONNECT 1 2 0\nCONNECT 2 0 "
      "1 1\n"
      "LINK 1\nLAKE\nNODES 1\n"
      "LINK 2\nTRAPEZOID\nNODES 2\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n"
      "MINWSE 40\nINITWSE 50\nMAXWSE 60\nNUMPTS 1\n1 1\n");
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(text.find("net.chan: lake link 1 drains into link 2, which is not a STRUCTURE link"),
            std::string::npos)
      << text;
}

// Structure links without a side to draw from or give to, and elements
// without the sizes their formulas need.
TEST_F(ChanStructureRefusals, UnsoundStructuresAreRefused) {
  auto file = [](const std::string& connect, const std::string& elements) {
    return "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 2\n" + connect +
           "LINK 1\nTRAPEZOID\nNODES 2\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n"
           "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nNODE 1\nELEV 10\nNODE 2\nELEV 10\n" +
           elements + "LINK 3\nTRAPEZOID\nNODES 2\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n";
  };
  const std::string chain = "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n";
  const std::string weir_ok =
      "STRUCTTYPE WEIR\nCREST_LENGTH 5\nCREST_LOW_ELEV 10.5\nDISCHARGE_COEFF_FORWARD 0.6\n";
  // Four links: 1 and 4 routed, 2 the structure, 3 routed or a second structure.
  auto four = [&](const std::string& connect, bool third_structure) {
    const std::string routed = "TRAPEZOID\nNODES 2\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n";
    const std::string structure =
        "STRUCTURE\nNUMSTRUCTS 1\nNODE 1\nELEV 10\nNODE 2\nELEV 10\n" + weir_ok;
    return "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 4\nMAXNODES 2\n" + connect +
           "LINK 1\n" + routed + "LINK 2\n" + structure + "LINK 3\n" +
           (third_structure ? structure : routed) + "LINK 4\n" + routed;
  };
  struct refusal {
    const char* what;
    std::string text;
    const char* message;
  };
  const refusal cases[] = {
      {"structure at the outlet",
       file("CONNECT 1 3 0\nCONNECT 3 2 1 1\nCONNECT 2 0 1 3\n", weir_ok),
       "structure link 2 needs an upstream and a downstream link"},
      {"weir without a crest length", file(chain, "STRUCTTYPE WEIR\nCREST_LOW_ELEV 10.5\n"),
       "structure element 1 of link 2 (weir) needs a CREST_LENGTH above 0"},
      {"sag weir rising from its steep end",
       file(chain, "STRUCTTYPE SAG_WEIR\nCREST_LENGTH 20\nSTEEP_SLOPE 0.5\nSHALLOW_SLOPE 0.1\n"),
       "(sag_weir) needs a STEEP_SLOPE below 0 and a SHALLOW_SLOPE above 0"},
      {"round culvert without a diameter", file(chain, "STRUCTTYPE ROUND_CULVERT\nLENGTH 20\n"),
       "(round_culvert) needs a DIAMETER or WIDTH above 0"},
      {"box culvert without a height", file(chain, "STRUCTTYPE RECT_CULVERT\nLENGTH 20\nWIDTH 2\n"),
       "(rect_culvert) needs a HEIGHT above 0"},
      // A negative coefficient sends water over the weir against the head.
      {"weir with a negative coefficient",
       file(chain, "STRUCTTYPE WEIR\nCREST_LENGTH 5\nCREST_LOW_ELEV 10.5\n"
                   "DISCHARGE_COEFF_FORWARD -0.6\n"),
       "(weir) needs forward and reverse discharge coefficients of 0 or above"},
      {"culvert with a negative reverse coefficient",
       file(chain, "STRUCTTYPE ROUND_CULVERT\nLENGTH 20\nDIAMETER 1\nINLET_DISCH_COEFF 0.6\n"
                   "REV_FLOW_DISCH_COEFF -0.6\n"),
       "(round_culvert) needs forward and reverse discharge coefficients of 0 or above"},
      {"weir crest at infinity", file(chain, "STRUCTTYPE WEIR\nCREST_LENGTH 5\nCREST_LOW_ELEV inf\n"),
       "(weir) needs finite numbers in its cards"},
      {"culvert coefficient not a number",
       file(chain, "STRUCTTYPE RECT_CULVERT\nLENGTH 20\nWIDTH 2\nHEIGHT 1\nINLET_DISCH_COEFF nan\n"),
       "(rect_culvert) needs"},
      // Link 3 would be drained at the discharge the structure takes from link 1.
      {"two links draining into one structure",
       four("CONNECT 1 2 0\nCONNECT 3 2 0\nCONNECT 2 4 2 1 3\nCONNECT 4 0 1 2\n", false),
       "structure link 2 needs one upstream link (it has 2)"},
      // The upper structure would pass water that the lower one never holds.
      {"structure draining into a structure",
       four("CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 4 1 2\nCONNECT 4 0 1 3\n", true),
       "structure link 2 needs one upstream link (it has 1) and may not drain into or from "
       "another structure link"},
  };
  for (const refusal& c : cases) {
    status = status_record{};
    input_release_lists();
    rec_ = make_record();
    const std::string text = read_chan(c.text);
    EXPECT_EQ(status.code, 4000) << c.what;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << "\n" << text;
  }
  status = status_record{};
  // The same chain with a sound weir reads.
  rec_ = make_record();
  read_chan(file(chain, weir_ok));
  EXPECT_EQ(status.code, 0);
}

}  // namespace
