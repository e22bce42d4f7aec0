// The storm-drain step on a 20 x 20 plane of 10 m cells: grate inlets take
// the water of their cells, an outfall puts it back, and every volume closes
// the drain, surface and event balances; the grate formula, inlet types,
// releases above ground, channel outfalls, waking of the routing, a step not
// due and a singular network.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "channel/channel.h"
#include "output/output.h"
#include "run/model_record.h"
#include "run/water_balance.h"
#include "support/program_runner.h"
#include "support/record_fixture.h"

namespace {

constexpr int side = 20;
constexpr double cell = 10.0;
constexpr double step_s = 10.0;
constexpr double step_days = step_s / 86400.0;

// Two grate inlets (cells (5,5) and (5,15)) each drain through their own
// superlink of two 100 m pipes into an outfall onto cell (15,10).
// With `reversed` the superlinks are numbered from the outfall up to the
// inlets (their pipes rise along them).
std::string plane_network(int inlet1 = 1, int inlet2 = 2, int outfall = 888, double outfall_invert = 95.0,
                          bool reversed = false) {
  std::ostringstream o;
  o << "SJUNC 1 100 97 1.0 " << inlet1 << " 5 5 0.5 0.5\n"
    << "SJUNC 2 100 97 1.0 " << inlet2 << " 5 15 0.5 0.5\n"
    << "SJUNC 3 99 " << outfall_invert << " 1.0 " << outfall << " 15 10 0 0\n"
    << (reversed ? "CONNECT 1 3 1\nCONNECT 2 3 2\n" : "CONNECT 1 1 3\nCONNECT 2 2 3\n");
  for (int l = 1; l <= 2; ++l) {
    const std::string inlet_node = "100 97 1.0 0 5 " + std::to_string(l == 1 ? 5 : 15) + " 0 0\n";
    const std::string outfall_node = "99 95 1.0 0 15 10 0 0\n";
    const char* slope = reversed ? "-0.01" : "0.01";
    o << "SLINK " << l << " 2\n"
      << "NODE 1 " << (reversed ? outfall_node : inlet_node) << "NODE 2 100 96 1.0 0 10 10 0 0\n"
      << "NODE 3 " << (reversed ? inlet_node : outfall_node) << "PIPE 1 1 0.45 0 " << slope
      << " 0.013 100 0 0\n"
      << "PIPE 2 1 0.45 0 " << slope << " 0.013 100 0 0\n";
  }
  return o.str();
}

class SuperlinkStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    status = status_record{};
    set_output_dir(dir_.path() + "/");
  }
  void TearDown() override {
    status = status_record{};
    set_output_dir("");
  }

  // A plane record with the network read from text, its schedule due now.
  test_support::record_ptr plane(const std::string& text, int c_opt = 0) {
    test_support::record_ptr rec(new model_record());
    model_record* r = rec.get();
    r->rows = r->cols = side;
    r->mask.alloc(side + 1, side + 1, "mask");
    int n = 0;
    for (int i = 1; i <= side; ++i)
      for (int j = 1; j <= side; ++j) r->mask[i][j] = ++n;
    r->num_active_cells = n;
    r->cell_elevation.alloc(n);
    r->ov_depth.alloc(n);
    r->ov_qx.alloc(n);
    r->ov_qy.alloc(n);
    for (int c = 1; c <= n; ++c) r->cell_elevation[c] = 100.0;
    r->gridsize = cell;
    r->num_links = side;  // channel links that 999 outfalls may discharge into
    r->chan_explic = 1;
    r->nx.alloc(side + 1);
    for (int l = 1; l <= side; ++l) r->nx[l] = side;
    r->storm_sewer_flag = 1;
    r->superlink_c_opt = c_opt;
    const std::string path = dir_.path() + "/net.slk";
    test_support::write_file(path, text);
    std::snprintf(r->storm_sewer_file_name, sizeof r->storm_sewer_file_name, "%s", path.c_str());
    test_support::console_of([&] {
      setup_superlink(r);
      connect_superlink_outlets(r);
    });
    EXPECT_EQ(status.code, 0);
    r->timestep_days = step_days;
    r->superlink_interval_days = step_days;
    r->julian_time = 1000.0;
    r->superlink_last_time = r->julian_time - step_days;
    r->superlink_next_time = r->julian_time;
    r->superlink_first_call = 1;
    return rec;
  }
  static int at(int i, int j) { return (i - 1) * side + j; }
  static void advance(model_record* r) { r->julian_time += step_days; }
  static double surface(const model_record* r) {
    double v = 0.0;
    for (int c = 1; c <= r->num_active_cells; ++c) v += r->ov_depth[c] * cell * cell;
    return v;
  }

  test_support::temp_folder dir_;
};

TEST(GrateInlet, WeirOrificeAndTheirTransition) {
  struct row { double depth; int grates; double expected; };
  // side 0.5 m, opening 0.5 m; 0.1 m and 0.2 m of water are weir flow, 0.5 m orifice flow
  const double weir_01 = 0.02832 * 3.0 * (3.0 * 3.28 * 0.5) * std::pow(0.328, 1.5);
  const double orifice_05 = 0.02832 * 0.67 * (0.25 * 0.785 * 10.764) * std::sqrt(64.4 * 1.64);
  for (const row& r : {row{0.1, 1, weir_01}, row{0.1, 2, 2.0 * weir_01}, row{0.2, 1, 0.2221},
                       row{0.5, 1, orifice_05}, row{0.0, 1, 0.0}})
    EXPECT_NEAR(grate_inlet_capacity(0.5, 0.5, r.grates, r.depth), r.expected, 1e-4) << r.depth;
  // Between 0.4 and 1 ft the smaller law holds: with a small opening the orifice.
  const double y = 0.2, yf = 3.28 * y;
  const double orifice_small = 0.02832 * 0.67 * (0.01 * 0.785 * 10.764) * std::sqrt(64.4 * yf);
  EXPECT_NEAR(grate_inlet_capacity(0.5, 0.1, 1, y), orifice_small, 1e-12);
}

TEST_F(SuperlinkStepTest, RainOnThePlaneClosesEveryBalance) {
  auto rec = plane(plane_network());
  model_record* r = rec.get();
  const double rain_rate = 50.0 / 1000.0 / 3600.0;  // 50 mm/h for 20 minutes, then it drains
  double rain = 0.0, worst_in = 0.0, worst_out = 0.0, made_setting_up = 0.0;
  const int c1 = at(5, 5), c2 = at(5, 15), c3 = at(15, 10);
  for (int s = 0; s < 1080; ++s) {
    if (s < 120) {
      for (int c = 1; c <= r->num_active_cells; ++c) r->ov_depth[c] += rain_rate * step_s;
      rain += rain_rate * step_s * cell * cell * r->num_active_cells;
    }
    const double d1 = r->ov_depth[c1], d2 = r->ov_depth[c2], d3 = r->ov_depth[c3];
    const double in0 = r->vol_ov_to_drains, out0 = r->vol_drains_to_ov;
    superlink_step(r);
    if (s == 0) made_setting_up = r->vol_drains_solver;
    ASSERT_EQ(status.code, 0);
    const double taken = (d1 - r->ov_depth[c1] + d2 - r->ov_depth[c2]) * cell * cell;
    const double added = (r->ov_depth[c3] - d3) * cell * cell;
    const double vin = r->vol_ov_to_drains - in0, vout = r->vol_drains_to_ov - out0;
    // Exact to the round-off of the cells' depths.
    worst_in = std::fmax(worst_in, std::fabs(taken - vin) / ((d1 + d2) * cell * cell));
    if (r->ov_depth[c3] > 0.0) worst_out = std::fmax(worst_out, std::fabs(added - vout) / (r->ov_depth[c3] * cell * cell));
    advance(r);
  }
  EXPECT_LT(worst_in, 1e-12);
  EXPECT_LT(worst_out, 1e-12);
  EXPECT_EQ(r->superlink_calls, 1080);
  EXPECT_GT(r->vol_ov_to_drains, 0.5 * 2 * 50.0 / 1000.0 / 3.0 * cell * cell);  // most of the inlet cells' rain
  EXPECT_GT(r->vol_drains_to_ov, 0.9 * r->vol_ov_to_drains);
  // The drain balance of the run summary.
  const double drains = r->vol_ov_to_drains + r->gw_to_tile_vol + r->vol_drains_solver - r->vol_drains_to_ov -
                        r->vol_drains_to_chan - r->vol_drains_to_boundary - r->vol_drains_final;
  EXPECT_LT(std::fabs(drains), 1e-9 * r->vol_ov_to_drains);
  // The surface: rain less what the inlets took plus what the outfall gave.
  const double ground = rain - r->vol_ov_to_drains + r->vol_drains_to_ov - surface(r);
  EXPECT_LT(std::fabs(ground), 1e-9 * rain);
  // The event balance of the grid alone sees the drains through their exchanges.
  r->vol_rain_to_overland = rain;
  r->vol_surface_final = surface(r);
  const balance_result b = overland_balance(event_volumes_of(r));
  EXPECT_LT(std::fabs(b.error), 1e-9);
  // What the scheme itself made of the water stays small against the inflow.
  // Nearly all of it is the film of the depth floor that the first call
  // lays on the dry network (1.7e-4 of the inflow here); the floor of the
  // dry nodes in the later calls is water their flows bring or the outfall
  // gives (it was made at every call, 2e-4 of the inflow), and the pipe ends
  // at the draining inlets keep it through the call (left below it by heads
  // under the inverts, they made 1.6e-5 of the inflow).
  const double made_later = r->vol_drains_solver - made_setting_up;
  EXPECT_LT(std::fabs(r->vol_drains_solver), 3e-4 * r->vol_ov_to_drains) << r->vol_drains_solver;
  EXPECT_LT(std::fabs(made_later), 1e-7 * r->vol_ov_to_drains) << made_later;
  std::printf("drain solver imbalance / inflow on the plane: %.3e (after the first call %.3e)\n",
              r->vol_drains_solver / r->vol_ov_to_drains, made_later / r->vol_ov_to_drains);
  // One log line per call below the header.
  std::ifstream log(dir_.path() + "/superlink_flows.out");
  std::string line;
  int lines = 0;
  std::getline(log, line);
  EXPECT_EQ(line, "Call# VtoSL VtoTORVA   QtoSL    QtoTORVA ");
  while (std::getline(log, line)) ++lines;
  EXPECT_EQ(lines, 1080);
}

TEST_F(SuperlinkStepTest, SecondEventStartsFromTheWaterLeftInThePipes) {
  auto rec = plane(plane_network());
  model_record* r = rec.get();
  for (int s = 0; s < 60; ++s) {  // the first event leaves water in the network
    r->ov_depth[at(5, 5)] += 0.003;
    superlink_step(r);
    advance(r);
  }
  const double held = superlink_stored_volume(*r);
  ASSERT_GT(held, 0.01);
  // The next event: its volumes restart, the run totals are copied.
  reset_event_volumes(r);
  take_begin_copies(r);
  r->superlink_first_call = 1;
  r->superlink_calls = 1;
  r->ov_depth[at(5, 15)] = 0.05;  // water waiting at the other inlet, taken at the first call
  for (int s = 0; s < 60; ++s) {
    superlink_step(r);
    advance(r);
  }
  EXPECT_EQ(r->superlink_init_volume, held);
  form_event_shares(r);
  r->vol_drains_init = r->superlink_init_volume;
  const double in = r->vol_drains_init + r->vol_ov_to_superlink + r->vol_drains_solver_evt;
  const double out = r->vol_drains_final + r->vol_superlink_to_ov + r->vol_superlink_to_chan +
                     r->vol_drains_to_boundary_evt;
  EXPECT_GT(r->vol_ov_to_superlink, 0.05 * cell * cell * 0.99);
  EXPECT_LT(std::fabs(in - out), 1e-9 * in);
}

TEST_F(SuperlinkStepTest, OneAndSeveralThreadsGiveTheSameNetwork) {
  std::vector<double> heads[2], depths[2];
  const int saved = omp_get_max_threads();
  // The small network takes a team too.
  const long saved_nodes = process_info.pipe_nodes_per_thread;
  process_info.pipe_nodes_per_thread = 1;
  for (int pass = 0; pass < 2; ++pass) {
    omp_set_num_threads(pass == 0 ? 1 : 4);
    auto rec = plane(plane_network());
    model_record* r = rec.get();
    for (int s = 0; s < 200; ++s) {
      r->ov_depth[at(5, 5)] += 0.002;
      r->ov_depth[at(5, 15)] += 0.001;
      superlink_step(r);
      advance(r);
    }
    for (int j = 1; j <= r->n_sjunc; ++j) heads[pass].push_back(r->sjunc_head[j]);
    for (int l = 1; l <= r->num_superlinks; ++l)
      for (int k = 1; k <= 3; ++k) depths[pass].push_back(r->slink_node_depth[k][l]);
    heads[pass].push_back(r->vol_drains_solver);
  }
  omp_set_num_threads(saved);
  process_info.pipe_nodes_per_thread = saved_nodes;
  EXPECT_EQ(heads[0], heads[1]);
  EXPECT_EQ(depths[0], depths[1]);
}

TEST_F(SuperlinkStepTest, InletTypesAndTheCellsWater) {
  struct row { int type; double depth; bool takes; };
  for (const row& t : {row{0, 0.3, false}, row{10, 0.3, false}, row{1, 0.3, true}, row{3, 0.001, true}}) {
    auto rec = plane(plane_network(t.type, 0));
    model_record* r = rec.get();
    const int c = at(5, 5);
    r->ov_depth[c] = t.depth;
    r->superlink_last_time = r->julian_time - 3600.0 / 86400.0;  // an hour's worth: capacity beyond the cell
    superlink_step(r);
    ASSERT_EQ(status.code, 0);
    if (t.takes) {
      EXPECT_EQ(r->ov_depth[c], 0.0) << t.type;  // never more than the cell holds
      EXPECT_NEAR(r->vol_ov_to_superlink, t.depth * cell * cell, 1e-12) << t.type;
    } else {
      EXPECT_EQ(r->ov_depth[c], t.depth) << t.type;
      EXPECT_EQ(r->vol_ov_to_superlink, 0.0) << t.type;
    }
  }
}

TEST_F(SuperlinkStepTest, HeadAboveGroundIsReleasedOnlyWhenAsked) {
  for (int release : {0, 1}) {
    auto rec = plane(plane_network());
    model_record* r = rec.get();
    r->high_head_release = release;
    superlink_step(r);  // sets the network up
    advance(r);
    r->sjunc_head[1] = r->sjunc_ground_elev[1] + 0.5;  // surcharged half a metre above its rim
    const int c = at(5, 5);
    const double before = r->ov_depth[c] * cell * cell, booked = r->vol_superlink_to_ov;
    r->surface_water_flag = 0;
    superlink_step(r);
    ASSERT_EQ(status.code, 0);
    const double put = r->ov_depth[c] * cell * cell - before;
    if (release) {
      EXPECT_NEAR(put, 0.5 * r->sjunc_area[1], 1e-12);
      EXPECT_NEAR(r->vol_superlink_to_ov - booked, 0.5 * r->sjunc_area[1], 1e-3);  // and the outfall's trickle
      EXPECT_EQ(r->superlink_flag, 1);
      EXPECT_EQ(r->surface_water_flag, 1);  // the overland routing wakes
      EXPECT_NEAR(r->overland_next_time, r->julian_time + step_days, 1e-12);
    } else {
      EXPECT_EQ(put, 0.0);
      EXPECT_GT(r->sjunc_head[1], r->sjunc_ground_elev[1]);  // still pressurised
    }
  }
}

TEST_F(SuperlinkStepTest, LeakyPipesWithoutAWaterTableTakeNoGroundwater) {
  auto rec = plane(plane_network());
  model_record* r = rec.get();
  r->leaky_pipes_flag = 1;
  r->water_table_flag = 0;
  r->superlink_tile_flow[1][1] = 0.5;  // left from elsewhere: the step clears it
  for (int s = 0; s < 5; ++s) {
    superlink_step(r);
    advance(r);
  }
  EXPECT_EQ(r->superlink_tile_flow[1][1], 0.0);
  EXPECT_EQ(r->gw_to_tile_vol, 0.0);
  EXPECT_EQ(r->vol_gw_to_tile_evt, 0.0);
  EXPECT_EQ(r->superlink_calls, 5);
}

TEST_F(SuperlinkStepTest, AStepNotDueChangesNothing) {
  auto rec = plane(plane_network());
  model_record* r = rec.get();
  r->ov_depth[at(5, 5)] = 0.1;
  r->superlink_next_time = r->julian_time + 0.02 / 86400.0;  // 0.02 s away
  superlink_step(r);
  EXPECT_EQ(r->superlink_calls, 0);
  EXPECT_EQ(r->ov_depth[at(5, 5)], 0.1);
  EXPECT_EQ(r->vol_ov_to_superlink, 0.0);
  r->storm_sewer_flag = 0;  // without the network nothing happens even when due
  r->superlink_next_time = r->julian_time;
  superlink_step(r);
  EXPECT_EQ(r->superlink_calls, 0);
}

// A network time that falls between two clock steps (here half a step
// before the present one, as after a change of the model step) is taken up at
// the first clock step after it, over the whole interval since the last action.
TEST_F(SuperlinkStepTest, ATimeBetweenClockStepsIsTakenAtTheNextStep) {
  auto rec = plane(plane_network());
  model_record* r = rec.get();
  r->ov_depth[at(5, 5)] = 0.1;
  r->superlink_last_time = r->julian_time - 1.5 * step_days;
  r->superlink_next_time = r->julian_time - 0.5 * step_days;
  superlink_step(r);
  EXPECT_EQ(r->superlink_calls, 1);
  // The weir capacity of one grate at 0.1 m over 15 s, less than the cell holds.
  const double taken = grate_inlet_capacity(0.5, 0.5, 1, 0.1) * 1.5 * step_s;
  EXPECT_NEAR(r->vol_ov_to_superlink, taken, 1e-9);
  EXPECT_NEAR(r->ov_depth[at(5, 5)], 0.1 - taken / (cell * cell), 1e-12);
  EXPECT_NEAR(r->superlink_next_time, r->julian_time + step_days, 1e-12);
  EXPECT_DOUBLE_EQ(r->superlink_last_time, r->julian_time);
}

TEST_F(SuperlinkStepTest, OutfallIntoAChannelIsBookedOncePerCall) {
  auto rec = plane(plane_network(1, 2, 999));
  model_record* r = rec.get();
  r->ov_depth[at(5, 5)] = 0.2;
  r->ov_depth[at(5, 15)] = 0.2;
  double passed = 0.0;
  for (int s = 0; s < 60; ++s) {
    superlink_step(r);
    ASSERT_EQ(status.code, 0);
    advance(r);
    if (s % 2 == 1) {  // the channel routing takes the volume every second step
      passed += r->sjunc_chan_volume[3];
      superlink_channel_taken(r);
    }
  }
  passed += r->sjunc_chan_volume[3];
  EXPECT_GT(passed, 0.0);
  EXPECT_NEAR(r->vol_superlink_to_chan, passed, 1e-12 * passed);
  EXPECT_NEAR(r->vol_drains_to_chan, passed, 1e-12 * passed);
  EXPECT_EQ(r->vol_drains_to_ov, 0.0);
}

TEST_F(SuperlinkStepTest, OutfallAboveThePipesFlowsBackIntoThem) {
  // The outfall's water level stands 1.5 m above the pipes' end: at the first
  // call water runs back into the empty network. An 888 outfall takes it from
  // its cell, never more than the cell holds, and the rest enters across the
  // boundary; a 999 outfall takes it from its channel node, never more than
  // the node holds (a dry node gives nothing: the backflow then enters across
  // the boundary, where a channel routing once drew the node below empty and
  // stopped the run). Every call books
  // exactly what its cell gained or lost, and the drain balance closes.
  // Numbered from the outfall up, the superlinks draw the backflow in at
  // their upstream ends, and the dry inlets sit at their downstream ends,
  // where the pipes would run water back up out of them.
  struct row { int type; double cell_water; bool reversed; };
  for (const row& w : {row{888, 0.0, false}, row{888, 0.002, false}, row{999, 0.0, false}, row{999, 5.0, false},
                       row{888, 0.0, true}}) {
    SCOPED_TRACE(w.reversed);
    SCOPED_TRACE(w.type);
    auto rec = plane(plane_network(1, 2, w.type, 96.5, w.reversed));
    model_record* r = rec.get();
    const int c3 = at(15, 10);
    // An 888 outfall's cell water (m), a 999 outfall's channel node area (m2)
    // over 20 m of link 15 at node 10.
    if (w.type == 999) {
      r->stream_area.alloc(side, side);
      r->link_dx.alloc(side);
      r->link_dx[15] = 20.0;
      r->stream_area[10][15] = w.cell_water;
    } else {
      r->ov_depth[c3] = w.cell_water;
    }
    double chan = 0.0;
    for (int s = 0; s < 30; ++s) {
      const double d3 = r->ov_depth[c3], ov0 = r->vol_drains_to_ov;
      superlink_step(r);
      ASSERT_EQ(status.code, 0);
      EXPECT_GE(r->ov_depth[c3], 0.0);
      EXPECT_NEAR((r->ov_depth[c3] - d3) * cell * cell, r->vol_drains_to_ov - ov0, 1e-12);
      chan += r->sjunc_chan_volume[3];
      superlink_channel_taken(r);
      advance(r);
      if (s > 0) continue;
      EXPECT_GT(r->vol_drains_final, 1.0) << w.type;  // the backflow filled the lower pipe ends
      if (w.type == 888) {
        EXPECT_EQ(r->ov_depth[c3], 0.0);
        EXPECT_NEAR(r->vol_drains_to_ov, -w.cell_water * cell * cell, 1e-12);
        EXPECT_LT(r->vol_drains_to_boundary, -0.5 * r->vol_drains_final);
      } else if (w.cell_water > 0.0) {
        EXPECT_LT(r->vol_drains_to_chan, -0.5 * r->vol_drains_final);
        EXPECT_EQ(r->vol_drains_to_boundary, 0.0);
      } else {
        EXPECT_LT(r->vol_drains_to_boundary, -0.5 * r->vol_drains_final);
      }
    }
    // A channel node never gives more than it holds.
    if (w.type == 999) {
      EXPECT_GE(r->vol_drains_to_chan, -w.cell_water * 20.0 - 1e-12);
    }
    const double drains = r->vol_ov_to_drains + r->vol_drains_solver - r->vol_drains_to_ov - r->vol_drains_to_chan -
                          r->vol_drains_to_boundary - r->vol_drains_final;
    EXPECT_LT(std::fabs(drains), 1e-9 * r->vol_drains_final) << w.type;
    // The still pool the backflow leaves does not run out of the dry upper
    // junctions into the pipes (it did, 2.4 m3 a call, with their heads reset
    // to the inverts): what the scheme makes or loses stays a small part of
    // the water that crossed the outfall. That holds for the reversed network
    // from its first calls on, in which the backflow fills the pipes from
    // their upper ends past the still-dry middle nodes (their flows once
    // disagreed with those nodes' continuity: 35 m3 made in one call). The
    // pipe ends at the dry junctions keep the floor through each call: left
    // below it by the heads just under the inverts, they lost 5e-3 m3 a call
    // that the next call made again, 7e-5 of the water moved in all.
    const double moved = std::fabs(r->vol_drains_to_ov) + std::fabs(r->vol_drains_to_chan) +
                         std::fabs(r->vol_drains_to_boundary) + r->vol_ov_to_drains;
    const double made = r->vol_drains_solver;
    EXPECT_LT(std::fabs(made), 1e-5 * moved) << w.type;
    if (!w.reversed) {
      EXPECT_LT(r->vol_drains_final, 1.05 * moved) << w.type;
    }
    std::printf("backflow, outfall %d%s: drain solver imbalance / water moved %.3e\n", w.type,
                w.reversed ? ", numbered from the outfall" : "", made / moved);
    if (w.type == 999) {
      EXPECT_NEAR(r->vol_drains_to_chan, chan, 1e-12 * std::fabs(chan));
    }
  }
}

// Two outfalls into the same channel node that holds 1 m3, both standing
// above their pipes: together they draw no more than the node holds, and the
// rest of the backflow enters across the boundary.
TEST_F(SuperlinkStepTest, OutfallsSharingAChannelNodeDrawNoMoreThanItHolds) {
  std::string text = plane_network(1, 2, 999, 96.5);
  const std::string second = "CONNECT 2 2 3";
  text.replace(text.find(second), second.size(), "CONNECT 2 2 4");
  text = "SJUNC 4 99 96.5 1.0 999 15 10 0 0\n" + text;
  auto rec = plane(text);
  model_record* r = rec.get();
  r->stream_area.alloc(side, side);
  r->link_dx.alloc(side);
  r->link_dx[15] = 20.0;
  r->stream_area[10][15] = 0.05;
  for (int s = 0; s < 10; ++s) {
    superlink_step(r);
    ASSERT_EQ(status.code, 0);
    EXPECT_GE(r->sjunc_chan_volume[3] + r->sjunc_chan_volume[4], -1.0 - 1e-12) << s;
    superlink_channel_taken(r);
    advance(r);
  }
  // The node (its water not routed away here) gives its 1 m3 at each of the ten routings.
  EXPECT_NEAR(r->vol_drains_to_chan, -10.0, 1e-9);
  EXPECT_LT(r->vol_drains_to_boundary, -1.0);
  const double drains = r->vol_ov_to_drains + r->vol_drains_solver - r->vol_drains_to_ov - r->vol_drains_to_chan -
                        r->vol_drains_to_boundary - r->vol_drains_final;
  EXPECT_LT(std::fabs(drains), 1e-9 * r->vol_drains_final);
}

TEST_F(SuperlinkStepTest, ChannelOutfallWakesTheChannelRouting) {
  auto rec = plane(plane_network(1, 2, 999));
  model_record* r = rec.get();
  r->ov_depth[at(5, 5)] = 0.5;
  r->chan_interval_days = 60.0 / 86400.0;
  for (int s = 0; s < 200 && r->superlink_chan_flag == 0; ++s) {
    superlink_step(r);
    advance(r);
  }
  ASSERT_EQ(r->superlink_chan_flag, 1);
  EXPECT_EQ(r->channel_water_flag, 1);
  EXPECT_NEAR(r->chan_next_time, r->julian_time - step_days + 60.0 / 86400.0, 1e-12);
  EXPECT_EQ(r->chan_interval_days, step_days);
  // The channel node of the outfall receives the volume spread over its interval.
  r->drain_route_interval = 20.0;
  const double v = r->sjunc_chan_volume[3];
  EXPECT_NEAR(superlink_channel_inflow(r, r->superlink_chan_con_node[3], r->superlink_chan_con_link[3]), v / 20.0,
              1e-15);
}

TEST_F(SuperlinkStepTest, PipeSeriesWriteTheListedJunctionsAndNodes) {
  auto rec = plane(plane_network());
  model_record* r = rec.get();
  r->ov_depth[at(5, 5)] = 0.2;
  superlink_step(r);
  r->superlink_junc_q[1] = 0.25;
  r->Q_node[2][2] = -0.125;
  r->superlink_junc_flow_flag = r->superlink_node_flow_flag = 1;
  r->num_sjunc_locations = 2;
  r->sjunc.alloc(2);
  r->sjunc[1] = 1, r->sjunc[2] = 7;  // a junction the network lacks writes 0
  r->num_sl_node_locations = 1;
  r->sl_link.alloc(1);
  r->sl_node.alloc(1);
  r->sl_link[1] = 2, r->sl_node[1] = 2;
  r->elapsed_time = 12.5;
  const std::string junc = dir_.path() + "/junc.out", node = dir_.path() + "/node.out";
  ASSERT_TRUE(file_open("w", r->superlink_junc_flow_file, junc));
  ASSERT_TRUE(file_open("w", r->superlink_node_flow_file, node));
  write_pipe_location_series(r);
  r->qout_cfs = 1;
  write_pipe_location_series(r);
  file_close(r->superlink_junc_flow_file);
  file_close(r->superlink_node_flow_file);
  char expected[256];
  std::snprintf(expected, sizeof expected, "%14.8lf %12.6lf %12.6lf \n%14.8lf %12.6lf %12.6lf \n", 12.5, 0.25, 0.0,
                12.5, 0.25 * r->cms_to_cfs, 0.0);
  std::ifstream j(junc), n(node);
  std::stringstream jt, nt;
  jt << j.rdbuf();
  nt << n.rdbuf();
  EXPECT_EQ(jt.str(), expected);
  std::snprintf(expected, sizeof expected, "%14.8lf %12.6lf \n%14.8lf %12.6lf \n", 12.5, -0.125, 12.5,
                -0.125 * r->cms_to_cfs);
  EXPECT_EQ(nt.str(), expected);
}

TEST_F(SuperlinkStepTest, SingularNetworkStopsTheRunAndTheNextRunSolves) {
  // A third superjunction of no area that no superlink touches: an empty row.
  std::string text = plane_network();
  text = "SJUNC 4 100 97 0.0 0 8 8 0 0\n" + text;
  auto rec = plane(text);
  model_record* r = rec.get();
  const std::string console = test_support::console_of([&] { superlink_step(r); });
  EXPECT_NE(console.find("Numerical Recipes run-time error...\nSingular matrix in routine ludcmp_hpz\n"
                         "...now exiting to system...\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(status.code, 4000);
  EXPECT_EQ(status.fatal, 1);
  status = status_record{};
  auto next = plane(plane_network());
  next->ov_depth[at(5, 5)] = 0.1;
  superlink_step(next.get());
  EXPECT_EQ(status.code, 0);
  EXPECT_GT(next->vol_ov_to_superlink, 0.0);
}

}  // namespace
