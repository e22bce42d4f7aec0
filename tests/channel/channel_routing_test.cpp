// Channel routing: a prismatic link at uniform flow against Manning's normal
// depth, a flood wave travelling at the kinematic celerity, volume kept to
// round-off, the bank exchange cases and the stops of the routing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "input/input.h"
#include "run/model_record.h"
#include "support/program_runner.h"
#include "support/record_fixture.h"

namespace {

using test_support::record_ptr;

// One trapezoid link of `nodes` nodes spaced dx on a uniform bed slope,
// optionally with `cells` grid cells for the bank exchange.
record_ptr make_link(int nodes, double dx, double b, double z, double n, double slope,
                     int cells = 0) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->chan_explic = 1;
  r->num_links = 1;
  r->num_links_alloc = 2;
  r->maxnodes = nodes;
  r->maxnodes_plus1 = nodes + 1;
  r->link_node_size = 2 * (nodes + 1);
  const int L = 2, N = nodes + 1;
  for (auto* a : {&r->ltype, &r->ldex, &r->nx, &r->nx1, &r->og_nx1, &r->dslink, &r->ndep})
    a->alloc(L);
  r->link_dx.alloc(L);
  r->inv_mannings_n.alloc(L);
  r->uslinks.alloc(L, 1);
  for (auto* a : {&r->bel, &r->yp, &r->stream_area, &r->stream_flow, &r->chan_depth, &r->conv,
                  &r->bottom, &r->sslope, &r->bankfull_dep, &r->qp_vol, &r->qp_vol_sed})
    a->alloc(N, L);
  r->ltype[1] = 4;
  r->ldex[1] = 1;
  r->nx[1] = r->nx1[1] = r->og_nx1[1] = nodes;
  r->link_dx[1] = dx;
  r->inv_mannings_n[1] = 1.0 / n;
  for (int k = 1; k <= nodes; ++k) {
    r->bel[k][1] = 100.0 - slope * dx * (k - 1);
    r->yp[k][1] = r->bel[k][1];
    r->bottom[k][1] = b;
    r->sslope[k][1] = z;
    r->bankfull_dep[k][1] = 3.0;
  }
  r->max_courant_number = 0.04;
  r->gridsize = 100.0;
  if (cells > 0) {
    r->num_active_cells = cells;
    r->ov_depth.alloc(cells);
    r->cell_elevation.alloc(cells);
    r->ov_roughness.alloc(cells);
    r->num_stream_cells = cells;
    r->gst_max_nodes = 1;
    r->gst_ncellsingrid.alloc(cells);
    r->gst_link.alloc(cells, 1);
    r->gst_node.alloc(cells, 1);
    r->gst_gnum.alloc(cells, 1);
    r->gst_pct.alloc(cells, 1);
    r->gst_qlat.alloc(cells, 1);
    for (int c = 1; c <= cells; ++c) {
      r->ov_roughness[c] = 0.05;
      r->gst_ncellsingrid[c] = 1;
      r->gst_link[c][1] = 1;
      r->gst_node[c][1] = c <= nodes ? c : nodes;
      r->gst_gnum[c][1] = c;
      r->gst_pct[c][1] = 1.0;
    }
  }
  return rec;
}

// Normal depth of the trapezoid for Q by bisection of Manning's law.
double normal_depth(double q, double b, double z, double n, double s) {
  double lo = 1e-6, hi = 20.0;
  for (int i = 0; i < 200; ++i) {
    const double y = 0.5 * (lo + hi);
    const double a = (b + z * y) * y, p = b + 2.0 * y * std::sqrt(1.0 + z * z);
    const double f = a * std::pow(a / p, 2.0 / 3.0) * std::sqrt(s) / n - q;
    (f < 0.0 ? lo : hi) = y;
  }
  return 0.5 * (lo + hi);
}

double storage(const model_record* r) { return routed_node_volume(r, false); }

// The explicit scheme is bound by diffusion as well as by the Courant number:
// at 0.04 this link's sub-step gives D dt / dx^2 = 0.52 with D = Q / (2 B S0),
// just over the limit of 0.5, and the flow wavers by about 1 %; 0.02 is stable.
TEST(ChannelRouting, DryLinkFillsToManningsNormalDepth) {
  auto rec = make_link(41, 50.0, 5.0, 2.0, 0.03, 0.001);
  model_record* r = rec.get();
  r->first_order_chan_q = 20.0;
  const double yn = normal_depth(20.0, 5.0, 2.0, 0.03, 0.001);
  EXPECT_NEAR(yn, 1.8843, 5e-5);
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(r->channel_water_flag, 1);  // the head inflow routes from the first step
  double out = 0.0;
  for (int s = 0; s < 180; ++s) {
    ASSERT_EQ(ex_flow_route(r, 60.0, 0.02, 0.0), 0);
    out += r->chan_outlet_vol_step;
  }
  for (int k = 1; k <= 41; ++k) {
    EXPECT_NEAR(r->stream_flow[k][1], 20.0, 20.0 * 1e-4) << "node " << k;
    EXPECT_NEAR(r->chan_depth[k][1], yn, yn * 1e-3) << "node " << k;
  }
  const double in = 20.0 * 180 * 60.0;
  EXPECT_NEAR(in - out, storage(r), 1e-12 * in);
  EXPECT_EQ(r->vol_chan_area_clip, 0.0);
}

// A pulse at node 1 of a 10 km link at 20 m3/s: the routed run and a run
// without the pulse, interval by interval.
TEST(ChannelRouting, FloodWaveTravelsAtTheKinematicCelerity) {
  const double b = 5.0, z = 2.0, n = 0.03, s0 = 0.001, q0 = 20.0, dx = 100.0;
  const double yn = normal_depth(q0, b, z, n, s0);
  // c = dQ/dA at normal depth, by a central difference of Manning's law
  auto flow = [&](double y) {
    const double a = (b + z * y) * y, w = b + 2.0 * y * std::sqrt(1.0 + z * z);
    return a * std::pow(a / w, 2.0 / 3.0) * std::sqrt(s0) / n;
  };
  auto area = [&](double y) { return (b + z * y) * y; };
  const double h = 1e-6;
  const double c = (flow(yn + h) - flow(yn - h)) / (area(yn + h) - area(yn - h));
  EXPECT_NEAR(c, 1.6632, 1e-3);

  time_series pulse;
  pulse.name = "pulse";
  const double t0 = 1000.0, hour = 1.0 / 24.0;
  pulse.times = {t0, t0 + 0.5 * hour, t0 + hour};
  pulse.values = {0.0, 2.0, 0.0};

  record_ptr runs[2] = {make_link(101, dx, b, z, n, s0), make_link(101, dx, b, z, n, s0)};
  for (auto& rec : runs) {
    model_record* r = rec.get();
    r->first_order_chan_q = q0;
    for (int k = 1; k <= 101; ++k) {
      r->yp[k][1] = r->bel[k][1] + yn;
      r->stream_flow[k][1] = q0;
    }
    init_channel_state(r);
    ASSERT_EQ(status.code, 0);
  }
  runs[0]->stream_pointsource.assign(102, std::vector<time_series*>(2, nullptr));
  runs[0]->stream_pointsource[1][1] = &pulse;

  const double dt = 10.0;
  const double v0 = storage(runs[0].get());
  double in_mom = 0.0, in_sum = 0.0, out_mom = 0.0, out_sum = 0.0, peak_in = 0.0, peak_out = 0.0;
  double t_peak_in = 0.0, t_peak_out = 0.0, inflow = 0.0, outflow = 0.0;
  for (int step = 0; step < 6 * 360; ++step) {
    const double t = t0 + step * dt / 86400.0;
    const double p = time_series_value(&pulse, t);
    for (auto& rec : runs) ASSERT_EQ(ex_flow_route(rec.get(), dt, 0.04, t), 0);
    const double mid = (step + 0.5) * dt, end = (step + 1) * dt;
    in_mom += p * mid;
    in_sum += p;
    if (p > peak_in) {
      peak_in = p;
      t_peak_in = mid;
    }
    const double extra = runs[0]->stream_flow[50][1] - runs[1]->stream_flow[50][1];
    out_mom += extra * end;
    out_sum += extra;
    if (extra > peak_out) {
      peak_out = extra;
      t_peak_out = end;
    }
    inflow += (q0 + p) * dt;
    outflow += runs[0]->chan_outlet_vol_step;
  }
  const double lag = out_mom / out_sum - in_mom / in_sum;
  const double expected = 49.5 * dx / c;  // node 50's flow leaves from 4,950 m downstream
  EXPECT_NEAR(lag, expected, 0.03 * expected);
  EXPECT_LT(peak_out, peak_in);
  EXPECT_GT(t_peak_out, t_peak_in);
  EXPECT_NEAR(inflow - outflow, storage(runs[0].get()) - v0, 1e-12 * inflow);
}

TEST(ChannelRouting, OutletReachStops) {
  {
    auto rec = make_link(5, 50.0, 5.0, 2.0, 0.03, 0.0);  // level last reach
    model_record* r = rec.get();
    for (int k = 1; k <= 5; ++k) r->yp[k][1] = r->bel[k][1] + 1.0;
    init_channel_state(r);
    double** q = r->stream_flow;
    ASSERT_EQ(chan_link_flows(r, q, 1.0, 0.0), 0);
    EXPECT_EQ(q[5][1], 0.0);
  }
  {
    auto rec = make_link(5, 50.0, 5.0, 2.0, 0.03, 0.001);
    model_record* r = rec.get();
    r->bel[5][1] = r->bel[4][1] + 0.1;  // rising last reach
    for (int k = 1; k <= 5; ++k) r->yp[k][1] = r->bel[k][1] + 1.0;
    init_channel_state(r);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ex_flow_route(r, 60.0, 0.04, 0.0), -1);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("The outlet slope is negative.  Make sure that the bed\n"
                        "elevation of the most downstream node is lower than\n"
                        "the bed elevation of the node just upstream from it.\n"
                        "Program stopped.\n"),
              std::string::npos);
    EXPECT_EQ(status.code, 4000);
    status = status_record();
  }
}

TEST(ChannelRouting, HeadBoundaryKeepsTheOutletStageAndPassesItsInflow) {
  auto rec = make_link(5, 50.0, 5.0, 2.0, 0.03, 0.001);
  model_record* r = rec.get();
  for (int k = 1; k <= 5; ++k) r->bel[k][1] = 10.0;
  r->head_bound = 1;
  r->bound_depth = 1.5;
  r->first_order_chan_q = 3.0;
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  EXPECT_DOUBLE_EQ(r->yp[5][1], 11.5);
  const double a5 = r->stream_area[5][1];
  EXPECT_DOUBLE_EQ(a5, (5.0 + 2.0 * 1.5) * 1.5);
  const double v0 = storage(r);
  double out = 0.0;
  for (int s = 0; s < 200; ++s) {
    ASSERT_EQ(ex_flow_route(r, 30.0, 0.04, 0.0), 0);
    out += r->chan_outlet_vol_step;
  }
  EXPECT_DOUBLE_EQ(r->stream_area[5][1], a5);
  const double in = 3.0 * 200 * 30.0;
  EXPECT_NEAR(in - out, storage(r) - v0, 1e-12 * in);
}

TEST(LateralInflow, SubmergenceTable) {
  EXPECT_EQ(weir_submergence_factor(0.0), 1.0);
  EXPECT_EQ(weir_submergence_factor(0.8), 0.947);
  EXPECT_EQ(weir_submergence_factor(0.80005), 0.947);
  EXPECT_NEAR(weir_submergence_factor(0.9), 0.75 + (0.05 / 0.15) * (0.947 - 0.75), 1e-12);
  EXPECT_EQ(weir_submergence_factor(1.0 - 5e-8), 0.0);
  EXPECT_EQ(weir_submergence_factor(-0.5), 0.0);
}

// One cell tied to node 2 of a short link: the exchange flow of one interval.
struct bank_case {
  const char* what;
  int backwater, overbank;
  double h, G, S, bel, bank;
  double expected;  // m3/s into the channel, NAN: only the sign rules below
};

TEST(LateralInflow, BankExchangeCases) {
  const double dx = 100.0, p = 1.0, w = 3.40978982734 * dx * p;
  auto weir = [&](double head) { return w * std::pow(head, 1.5); };
  const double manning_034 =
      2.0 * dx * 0.42 * std::pow(0.42, 2.0 / 3.0) * std::sqrt(0.16 / 50.0) / 0.05;
  const bank_case cases[] = {
      {"flags off: free weir above a higher channel", 0, 0, 0.1, 0.0, 5.0, -1.0, 0.5, weir(0.1)},
      {"backwater, channel above the cell surface", 1, 0, 0.1, 0.0, 0.2, -1.0, 0.5, 0.0},
      {"backwater, bank top above the cell surface", 1, 0, 0.1, 0.0, -0.5, -1.0, 1.2, 0.0},
      {"T/H = 0.66: the weir alone", 1, 0, 0.5, 0.0, 0.33, -1.0, 0.5, weir(0.5)},
      {"T/H above 0.66: the Manning check", 1, 0, 0.5, 0.0, 0.34, -1.0, 0.5, manning_034},
  };
  for (const bank_case& c : cases) {
    auto rec = make_link(3, dx, 5.0, 2.0, 0.03, 0.0, 1);
    model_record* r = rec.get();
    r->gst_node[1][1] = 2;
    r->overland_backwater = c.backwater;
    r->overbank_flow = c.overbank;
    r->ov_depth[1] = c.h;
    r->cell_elevation[1] = c.G;
    r->bel[2][1] = c.bel;
    r->bankfull_dep[2][1] = c.bank;
    r->yp[2][1] = c.S;
    double loss = 0.0, gain = 0.0;
    lateral_inflow(r, 1.0, loss, gain);
    EXPECT_NEAR(r->gst_qlat[1][1], c.expected, 1e-9 * (1.0 + c.expected)) << c.what;
    EXPECT_NEAR(r->qlat[2][1] * dx, c.expected, 1e-9 * (1.0 + c.expected)) << c.what;
    EXPECT_NEAR(r->ov_depth[1], c.h - c.expected / 1e4, 1e-12) << c.what;
  }
}

TEST(LateralInflow, CellEmptiedToExactlyZero) {
  auto rec = make_link(3, 100.0, 5.0, 2.0, 0.03, 0.0, 1);
  model_record* r = rec.get();
  r->ov_depth[1] = 1e-3;
  double loss = 0.0, gain = 0.0;
  lateral_inflow(r, 3600.0, loss, gain);
  EXPECT_EQ(r->ov_depth[1], 0.0);
  EXPECT_DOUBLE_EQ(r->gst_qlat[1][1], 1e-3 * 1e4 / 3600.0);
}

TEST(LateralInflow, OverbankCappedAndLevelledAtTheStage) {
  auto rec = make_link(3, 100.0, 5.0, 0.0, 0.03, 0.0, 1);
  model_record* r = rec.get();
  r->overbank_flow = 1;
  r->overbank_max_dv = 0.01;
  r->cell_elevation[1] = 101.0;
  r->bankfull_dep[1][1] = 1.0;  // bank top at the cell's ground
  r->yp[1][1] = 103.0;          // 2 m above the bank top
  r->ov_con_trans = r->con_trans_any = 1;  // the entry keeps the water for the constituents
  ex_section(r, 2);
  double loss = 0.0, gain = 0.0;
  lateral_inflow(r, 60.0, loss, gain);
  const double avail = 5.0 * 2.0 * 100.0;  // water above the bank top over the cell's share
  EXPECT_NEAR(-r->gst_qlat[1][1] * 60.0, 0.01 * avail, 1e-9);
  ASSERT_EQ(r->ov_chan_entries.size(), 1u);
  EXPECT_EQ(r->ov_chan_entries[0].cell, 1);
  EXPECT_EQ(r->ov_chan_entries[0].node, 1);
  EXPECT_DOUBLE_EQ(r->ov_chan_entries[0].volume, r->gst_qlat[1][1] * 60.0);  // out of the channel
  EXPECT_NEAR(r->ov_depth[1], 0.01 * avail / 1e4, 1e-15);
  // A long interval would raise the cell above the stage: levelled at it.
  auto rec2 = make_link(3, 100.0, 5.0, 0.0, 0.03, 0.0, 1);
  model_record* q = rec2.get();
  q->overbank_flow = 1;
  q->overbank_max_dv = 1.0;
  q->gridsize = 10.0;
  q->cell_elevation[1] = 101.0;
  q->bankfull_dep[1][1] = 1.0;
  q->yp[1][1] = 101.01;
  ex_section(q, 2);
  lateral_inflow(q, 3600.0, loss, gain);
  EXPECT_LE(q->ov_depth[1] + 101.0 - 101.01, 1e-12);
  EXPECT_NEAR(-q->gst_qlat[1][1] * 3600.0, q->ov_depth[1] * 100.0, 1e-9);
}

// Cells spill into a link with overbank flow on and a head-boundary cell:
// every volume is accounted for, interval after interval.
TEST(LateralInflow, GridAndChannelBalanceWithOverbankFlow) {
  const int nodes = 8;
  auto rec = make_link(nodes, 100.0, 5.0, 0.0, 0.03, 0.001, nodes);
  model_record* r = rec.get();
  r->overbank_flow = 1;
  r->overland_backwater = 1;
  r->ov_boundary = 1;
  r->boundary_type.alloc(nodes);
  r->boundary_type[3] = 2;
  r->first_order_chan_q = 30.0;
  for (int c = 1; c <= nodes; ++c) {
    r->cell_elevation[c] = r->bel[c][1] + 1.0;
    r->bankfull_dep[c][1] = 1.0;
    r->ov_depth[c] = c % 2 ? 0.3 : 0.0;
  }
  init_channel_state(r);
  auto cells = [&]() {
    double v = 0.0;
    for (int c = 1; c <= nodes; ++c) v += r->ov_depth[c] * 1e4;
    return v;
  };
  const double start = cells() + storage(r);
  double in = 0.0, out = 0.0, bdy = 0.0;
  bool spilled = false;
  for (int s = 0; s < 120; ++s) {
    double loss = 0.0, gain = 0.0;
    lateral_inflow(r, 30.0, loss, gain);
    for (int c = 1; c <= nodes; ++c) spilled = spilled || r->gst_qlat[c][1] < 0.0;
    ASSERT_EQ(ex_flow_route(r, 30.0, 0.04, 0.0), 0);
    bdy += gain - loss - r->chan_bdy_vol_step;
    for (int l = 1; l <= r->num_links; ++l)
      for (int j = 1; j <= nodes; ++j) r->qlat[j][l] = r->qlat_base[j][l] = 0.0;
    in += 30.0 * 30.0;
    out += r->chan_outlet_vol_step;
  }
  EXPECT_TRUE(spilled);
  const double end = cells() + storage(r);
  EXPECT_NEAR(start + in + bdy + r->vol_chan_area_clip, end + out, 1e-12 * (start + in));
}

}  // namespace

namespace {

TEST(ChannelSetup, HotstartStagesInFileOrder) {
  test_support::temp_folder dir;
  auto rec = make_link(3, 50.0, 5.0, 2.0, 0.03, 0.0);
  model_record* r = rec.get();
  for (int k = 1; k <= 3; ++k) r->bel[k][1] = 10.0;
  r->chan_hotstart_read = 1;
  const std::string path = dir.file("stages.txt");
  test_support::write_file(path, "3, 2, 12.5, 7.0\n9 9 8.0\n1\t1\t11.25\n");
  std::string p = path;
  ASSERT_TRUE(file_open("r", r->chan_depth_in_file, p));
  ASSERT_TRUE(read_chan_hotstart(r));
  EXPECT_EQ(r->yp[1][1], 12.5);  // its turn in file order, whatever the numbers say
  EXPECT_EQ(r->yp[2][1], 10.0);  // below the bed: the bed, depth 0
  EXPECT_EQ(r->chan_depth[2][1], 0.0);
  EXPECT_EQ(r->yp[3][1], 11.25);
  file_close(r->chan_depth_in_file);

  test_support::write_file(path, "1 1 12.0\n2 1 12.0\n");
  p = path;
  ASSERT_TRUE(file_open("r", r->chan_depth_in_file, p));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(read_chan_hotstart(r));
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("ends after 2 lines; the network has 3 routed nodes"), std::string::npos)
      << text;
  EXPECT_EQ(status.code, 4000);
  status = status_record();
  file_close(r->chan_depth_in_file);
}

// The channel point file: read exactly NRPDS times; a missing record stops.
TEST(ChannelSetup, PointFileRecords) {
  struct point_case {
    const char* what;
    const char* text;
    std::vector<double> flows;  // after each record
    int code;                   // status after the last
  };
  const point_case cases[] = {
      {"three records", "NUMPT 1\nPOINT 1 1 5.0\nNRPDS 3\nINPUT 2020 6 1 12 10\n6.0\n"
       "INPUT 2020 6 1 12 20\n7.0\nINPUT 2020 6 1 12 30\n8.0\nINPUT 2020 6 1 12 40\n9.0\n",
       {6.0, 7.0, 8.0}, 0},
      {"missing record", "NUMPT 1\nPOINT 1 1 5.0\nNRPDS 3\nINPUT 2020 6 1 12 10\n6.0\n"
       "INPUT 2020 6 1 12 20\n7.0\n",
       {6.0, 7.0}, 4000},
  };
  for (const point_case& c : cases) {
    test_support::temp_folder dir;
    auto rec = make_link(3, 50.0, 5.0, 2.0, 0.03, 0.001);
    model_record* r = rec.get();
    const std::string path = dir.file("points.txt");
    test_support::write_file(path, c.text);
    std::snprintf(r->chan_point_input_file_name, sizeof r->chan_point_input_file_name, "%s",
                  path.c_str());
    init_channel_state(r);
    ASSERT_EQ(status.code, 0) << c.what;
    EXPECT_EQ(r->channel_water_flag, 1) << c.what;
    const int a = 1 * r->maxnodes_plus1 + 1;
    EXPECT_EQ(r->chan_point_flow[a], 5.0) << c.what;
    testing::internal::CaptureStdout();
    for (double q : c.flows) {
      ASSERT_GT(r->chan_point_next_time, 0.0) << c.what;
      r->julian_time = r->chan_point_next_time;
      chan_point_input_step(r);
      EXPECT_EQ(r->chan_point_flow[a], q) << c.what;
    }
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status.code, c.code) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(r->chan_point_next_time, 0.0) << c.what;  // never acts again
      EXPECT_EQ(r->chan_point_records, 3);
    } else {
      EXPECT_NE(text.find("Unexpected end of file in chan point input data file.\n"
                          "Check the format of the data file.\nProgram terminated."),
                std::string::npos)
          << text;
    }
    status = status_record();
    file_close(r->chan_point_input_file);
  }
}

// Changes dated before the run's start or between two clock steps take effect
// at the first step at or after their time, and the later ones still come.
TEST(ChannelSetup, PointFileChangesOffTheClockAreRead) {
  test_support::temp_folder dir;
  auto rec = make_link(3, 50.0, 5.0, 2.0, 0.03, 0.001);
  model_record* r = rec.get();
  const std::string path = dir.file("points.txt");
  test_support::write_file(path, "NUMPT 1\nPOINT 1 1 5.0\nNRPDS 3\nINPUT 2020 6 1 11 50\n6.0\n"
                                 "INPUT 2020 6 1 12 20\n7.0\nINPUT 2020 6 1 12 30\n8.0\n"
                                 "INPUT 2020 6 1 12 40\n9.0\n");
  std::snprintf(r->chan_point_input_file_name, sizeof r->chan_point_input_file_name, "%s",
                path.c_str());
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  const int a = 1 * r->maxnodes_plus1 + 1;
  const double start = to_julian_date(2020, 6, 1, 12, 0, 0.0);
  r->time_tolerance = 1e-3 / 86400.0;
  // A clock of 7 s steps from noon: no step falls on 12:20 or 12:30.
  std::vector<std::pair<double, double>> seen;  // (minutes after noon, flow)
  for (int k = 1; k * 7 <= 45 * 60; ++k) {
    r->julian_time = start + k * 7.0 / 86400.0;
    chan_point_input_step(r);
    ASSERT_EQ(status.code, 0);
    seen.push_back({k * 7.0 / 60.0, r->chan_point_flow[a]});
  }
  for (const auto& s : seen) {
    const double expected = s.first < 20.0 ? 6.0 : (s.first < 30.0 ? 7.0 : 8.0);
    EXPECT_EQ(s.second, expected) << s.first << " min";
  }
  EXPECT_EQ(r->chan_point_records, 3);
  EXPECT_EQ(r->chan_point_next_time, 0.0);
  file_close(r->chan_point_input_file);
}

TEST(ChannelRouting, SubStepBelowAMillisecondStops) {
  auto rec = make_link(5, 50.0, 5.0, 2.0, 0.03, 0.001);
  model_record* r = rec.get();
  for (int k = 1; k <= 5; ++k) r->yp[k][1] = r->bel[k][1] + 1.0;
  init_channel_state(r);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ex_flow_route(r, 0.0009, 0.04, 0.0), -1);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("The channel routing time step is getting really small\n"
                      "less than 1/1000 of a second\n"
                      "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \n"
                      "Program stopped.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(status.code, 4000);
  status = status_record();
  // An interval of 1e-16 s or less changes nothing.
  auto calm = make_link(5, 50.0, 5.0, 2.0, 0.03, 0.001);
  for (int k = 1; k <= 5; ++k) calm->yp[k][1] = calm->bel[k][1] + 1.0;
  init_channel_state(calm.get());
  const double v = storage(calm.get());
  EXPECT_EQ(ex_flow_route(calm.get(), 1e-17, 0.04, 0.0), 0);
  EXPECT_EQ(storage(calm.get()), v);
  EXPECT_EQ(calm->chan_outlet_vol_step, 0.0);
}

}  // namespace

namespace {

// Base flow of the lumped models reaches the channels in a step without
// overland water (into a dry channel too), is counted once, and stays in
// qlat through the overbank rebuild of the routing.
TEST(ChannelStep, BaseFlowEntersWithoutOverlandWaterOnce) {
  const int cases[3][2] = {{0, 1}, {1, 1}, {0, 0}};  // overbank flow, channel wet at the start
  for (const auto& run_case : cases) {
    const int overbank = run_case[0], wet = run_case[1];
    auto rec = make_link(3, 50.0, 5.0, 2.0, 0.03, 0.001, 3);
    model_record* r = rec.get();
    r->sacramento_flag = 1;
    r->overbank_flow = overbank;
    r->gst_sac_weight.alloc(3, 1);
    for (int c = 1; c <= 3; ++c) {
      r->gst_sac_weight[c][1] = 1.0 / 3.0;
      r->cell_elevation[c] = r->bel[c][1] + 1.0;
      r->bankfull_dep[c][1] = 1.0;
    }
    r->sac_chan_inflow_rate = 0.6;
    r->sac_baseflow_in_transit = 0.6 * 3600.0;  // the hour's outflow, given by the store
    init_channel_state(r);
    r->channel_water_flag = wet;
    const double dt = 60.0;
    r->julian_time = 1.0;
    r->sacramento_next_time = 1.0 + 1.0 / 24.0;  // the store's hour began now
    r->chan_interval_seconds = dt;
    r->chan_interval_days = dt / 86400.0;
    double in = 0.0;
    for (int s = 0; s < 30; ++s) {
      r->chan_last_time = r->julian_time;
      r->julian_time += r->chan_interval_days;
      r->chan_next_time = r->julian_time;
      channel_routing_step(r);
      ASSERT_EQ(status.code, 0);
      in += 0.6 * dt;
    }
    EXPECT_NEAR(r->vol_chan_lat_in, in, 1e-6 * in) << overbank << wet;
    EXPECT_NEAR(r->vol_chan_lateral_inflow, in, 1e-6 * in) << overbank << wet;
    EXPECT_NEAR(storage(r) + r->event_outflow_volume, r->vol_chan_lat_in,
                1e-12 * in)
        << overbank << wet;
    EXPECT_GT(r->outlet_q, 0.0);
    EXPECT_NEAR(r->sac_baseflow_delivered, in, 1e-9 * in);
    EXPECT_NEAR(r->sac_baseflow_in_transit + r->sac_baseflow_delivered, 0.6 * 3600.0, 1e-9);
  }
}

}  // namespace
