// Channel sediment: Yang's sand concentration by hand, and sediment kept to
// round-off on small networks fed by the channel routing: two erodible
// tributaries into a third, the same with a lake and its structure on the
// main stem, and two tributaries drawing fine sediment back from one node.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "output/output.h"
#include "run/model_record.h"
#include "support/record_fixture.h"
#include "transport/transport.h"

namespace {

using test_support::record_ptr;

constexpr int kNodes = 5;
constexpr double kDx = 50.0;

struct link_spec {
  int type;
  int down;
  std::vector<int> up;
  double top_bed;
  int nodes;
};

// A network of trapezoid links (5 m bottom, side slope 2, slope 0.001), one
// grid cell beside each node of the links listed in `fed`, and the classes of
// the given diameters (mm; below 0.3 mm fine): by default 0.01 and 0.05 mm
// fines and 0.5 mm sand.
record_ptr make_network(const std::vector<link_spec>& links, const std::vector<int>& fed,
                        const std::vector<double>& diam = {0.01, 0.05, 0.5}) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  const int nl = static_cast<int>(links.size());
  r->chan_explic = 1;
  r->num_links = nl;
  r->num_links_alloc = nl + 1;
  r->maxnodes = kNodes;
  r->maxnodes_plus1 = kNodes + 1;
  r->link_node_size = (nl + 1) * (kNodes + 1);
  const int L = nl + 1, N = kNodes + 1;
  for (auto* a : {&r->ltype, &r->ldex, &r->nx, &r->nx1, &r->og_nx1, &r->dslink, &r->ndep, &r->lake2link})
    a->alloc(L);
  r->link_dx.alloc(L);
  r->inv_mannings_n.alloc(L);
  r->uslinks.alloc(L, 2);
  for (auto* a : {&r->bel, &r->yp, &r->stream_area, &r->stream_flow, &r->chan_depth, &r->conv,
                  &r->bottom, &r->sslope, &r->bankfull_dep, &r->qp_vol, &r->qp_vol_sed, &r->max_eros})
    a->alloc(N, L);
  for (int l = 1; l <= nl; ++l) {
    const link_spec& s = links[l - 1];
    r->ltype[l] = s.type;
    r->ldex[l] = l;
    r->nx[l] = r->nx1[l] = r->og_nx1[l] = s.nodes;
    r->dslink[l] = s.down;
    r->ndep[l] = static_cast<int>(s.up.size());
    for (int k = 0; k < r->ndep[l]; ++k) r->uslinks[l][k + 1] = s.up[k];
    r->link_dx[l] = kDx;
    r->inv_mannings_n[l] = 1.0 / 0.03;
    for (int k = 1; k <= s.nodes; ++k) {
      r->bel[k][l] = s.top_bed - 0.001 * kDx * (k - 1);
      r->yp[k][l] = r->bel[k][l];
      r->bottom[k][l] = 5.0;
      r->sslope[k][l] = 2.0;
      r->bankfull_dep[k][l] = 3.0;
      r->max_eros[k][l] = 0.3;
    }
  }
  r->max_courant_number = 0.04;
  r->gridsize = 50.0;
  const int cells = static_cast<int>(fed.size()) * kNodes;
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
  int c = 0;
  for (int l : fed)
    for (int k = 1; k <= kNodes; ++k) {
      ++c;
      r->ov_depth[c] = 0.01;
      r->gst_ncellsingrid[c] = 1;
      r->gst_link[c][1] = l;
      r->gst_node[c][1] = k;
      r->gst_gnum[c][1] = c;
      r->gst_pct[c][1] = 1.0;
    }

  // Sediment classes, as the sediment set-up leaves them.
  const int n = static_cast<int>(diam.size());
  r->sed_options.soil_erosion_flag = 1;
  r->sed_options.num_sed = n;
  r->sediment_mode = 1;
  r->chan_sediment_flag = 1;
  r->sand_size = 0.3;
  r->sed_porosity = 0.4;
  r->kinematic_viscosity = water_kinematic_viscosity(20.0);
  r->ov_sed = std::make_unique<sed_data>();
  sed_data& s = *r->ov_sed;
  s.sed_sg.alloc(n);
  s.sed_diam.alloc(n);
  s.vol_sed.alloc(cells + 1, n + 1, 5);
  s.sed_class.alloc(n);
  r->sand.alloc(n);
  r->settling_vel.alloc(n);
  r->sed_density.alloc(n);
  r->channel_cells.alloc(cells);
  for (int k = 1; k <= n; ++k) {
    s.sed_sg[k] = 2.65;
    s.sed_diam[k] = diam[k - 1];
    r->sed_density[k] = 2.65 * 998.2 * 1000.0;
    r->settling_vel[k] = particle_fall_velocity(diam[k - 1], 2.65, r->kinematic_viscosity);
  }
  classify_sediments(r);
  for (int l = 1; l <= nl; ++l)
    if (r->ltype[l] & 32) r->chan_lake_flag = 1;
  return rec;
}

// Cells beside the channel get sediment of every class each step.
void feed_cells(model_record* r, int step) {
  sed_data& s = *r->ov_sed;
  for (int c = 1; c <= r->num_active_cells; ++c)
    for (int k = 1; k <= r->sed_options.num_sed; ++k) {
      const double susp = 1e-3 * k * (1.0 + 0.1 * ((c + step) % 3));
      const double dep = 5e-4 * (4 - k);
      s.vol_sed[c][k][2] += susp;
      s.vol_sed[c][k][3] += dep;
    }
}

double cell_total(const model_record* r, int k) {
  double t = 0.0;
  for (int c = 1; c <= r->num_active_cells; ++c) t += r->ov_sed->vol_sed[c][k][2] + r->ov_sed->vol_sed[c][k][3];
  return t;
}

struct sand_state {
  double loose = 0.0, bed = 0.0;
};

sand_state sand_in_channels(const model_record* r) {
  sand_state s;
  const int ns = r->num_sand_classes;
  for (int l = 1; l <= r->num_links; ++l) {
    if (!routed_link(r->ltype[l])) continue;
    for (int j = 1; j <= r->nx[l]; ++j) {
      for (int m = 1; m <= ns; ++m) s.loose += r->ch_sand_vol[j][l][m];
      s.bed += r->ch_sand_vol[j][l][ns + 1];
    }
  }
  return s;
}

double wash_in_channels(const model_record* r, int o) {
  double t = 0.0;
  for (int l = 1; l <= r->num_links; ++l) {
    if (!routed_link(r->ltype[l])) continue;
    for (int j = 1; j <= r->nx[l]; ++j) t += r->ch_wash_vol[j][l][o];
  }
  return t;
}

// Steps of routing (with a base flow into each head link and lateral inflow
// along every link) followed by the channel sediment step.
void run_steps(model_record* r, int steps, double dt) {
  for (int s = 0; s < steps; ++s) {
    feed_cells(r, s);
    for (int l = 1; l <= r->num_links; ++l)
      for (int j = 1; j <= r->nx[l]; ++j) r->qlat[j][l] = routed_link(r->ltype[l]) ? 1e-3 : 0.0;
    ASSERT_EQ(ex_flow_route(r, dt, 0.04, 0.0), 0);
    chan_sediment_step(r, dt);
    ASSERT_EQ(status.code, 0);
  }
}

TEST(ChannelSediment, YangHandValue) {
  // 5 m trapezoid, side slope 2, depth 0.8 m, 6 m3/s on a slope of 0.001.
  const double y = 0.8, b = 5.0, z = 2.0, q = 6.0;
  const double a = b * y + z * y * y, p = b + 2.0 * y * std::sqrt(1.0 + z * z);
  const double nu = water_kinematic_viscosity(20.0);
  const double ct = yang_sand_ppm(0.5e-3, nu, a / p, 0.001, q / a);
  EXPECT_NEAR(ct, 677.0, 0.5);
  EXPECT_NEAR(ct * 9810.0 * q / 25996500000.0, 1.533e-3, 1e-6);
  // Below incipient motion, on a flat bed and for a log argument <= 0: nothing moves.
  EXPECT_EQ(yang_sand_ppm(0.5e-3, nu, a / p, 0.001, 0.01), 0.0);
  EXPECT_EQ(yang_sand_ppm(0.5e-3, nu, a / p, 0.0, q / a), 0.0);
  EXPECT_NEAR(sand_fall_velocity(0.5e-3, nu), 0.07036, 2e-4);
}

TEST(ChannelSediment, TwoErodibleTributariesKeepEveryClass) {
  auto rec = make_network({{6, 3, {}, 100.5, kNodes}, {6, 3, {}, 100.5, kNodes}, {6, 0, {1, 2}, 100.25, kNodes}},
                          {1, 2, 3});
  model_record* r = rec.get();
  r->first_order_chan_q = 3.0;
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= kNodes; ++k) r->yp[k][l] = r->bel[k][l] + 0.5;
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  ASSERT_EQ(r->num_sand_classes, 1);
  ASSERT_EQ(r->num_fine_classes, 2);
  EXPECT_NEAR(r->sand_chan_init, 15 * 0.6 * 0.3 * 5.0 * kDx, 1e-9);
  const double sand_cells0 = cell_total(r, 3);
  const double fine_cells0[] = {0.0, cell_total(r, 1), cell_total(r, 2)};

  run_steps(r, 60, 30.0);

  // Sand: initial bed + lateral = outlet + loose + bed.
  const sand_state now = sand_in_channels(r);
  const double lateral_sand = r->chan_sed_in[3];
  EXPECT_GT(lateral_sand, 0.0);
  EXPECT_NEAR(r->sand_to_chan, lateral_sand, 1e-12 * lateral_sand);
  EXPECT_GT(r->sand_outlet, 0.0);
  const double in = r->sand_chan_init + lateral_sand;
  EXPECT_NEAR(in, r->sand_outlet + now.loose + now.bed, 1e-10 * in);
  EXPECT_LT(now.bed, r->sand_chan_init);  // the bed gave sand to the flow
  // Every cell gave its whole share (one piece per cell) to its node.
  EXPECT_EQ(sand_cells0, 0.0);
  EXPECT_NEAR(cell_total(r, 3), 0.0, 1e-15);

  // Fines: lateral = outlet + suspended + clean-up, class by class.
  for (int o = 1; o <= 2; ++o) {
    const int cls = r->ov_sed->sed_class[o];
    const double lat = r->chan_sed_in[cls];
    EXPECT_GT(lat, 0.0);
    EXPECT_GT(r->wash_out_vol[o], 0.0);
    EXPECT_NEAR(lat, r->wash_out_vol[o] + wash_in_channels(r, o) + r->chan_wash_cleanup[o], 1e-10 * lat)
        << "class " << cls;
    EXPECT_LE(std::fabs(r->chan_wash_cleanup[o]), 1e-12 * lat);
    EXPECT_NEAR(cell_total(r, cls), fine_cells0[o], 1e-15);
  }
  EXPECT_NEAR(r->washload_outlet, r->wash_out_vol[0], 1e-12 * r->washload_outlet);

  // Erodible trapezoid beds follow their sand: scoured nodes lie below the
  // original bed, never below the erodible layer.
  bool scoured = false;
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= kNodes; ++k) {
      EXPECT_GE(r->new_bel[k][l], r->org_bel[k][l] - 0.3 - 1e-12);
      const double v = r->ch_sand_vol[k][l][0];
      const double v0 = 0.6 * 0.3 * 5.0 * kDx;
      if (v < v0 - 1e-9) {
        EXPECT_LT(r->new_bel[k][l], r->org_bel[k][l]);
        scoured = true;
      }
      if (v > v0 + 1e-9) {
        EXPECT_GT(r->new_bel[k][l], r->org_bel[k][l]);
      }
    }
  EXPECT_TRUE(scoured);
}

// Sand alone, without any fine class beside it, is routed and kept.
TEST(ChannelSediment, SandAloneIsRoutedAndKept) {
  auto rec = make_network({{6, 0, {}, 100.5, kNodes}}, {1}, {0.5});
  model_record* r = rec.get();
  r->first_order_chan_q = 3.0;
  for (int k = 1; k <= kNodes; ++k) r->yp[k][1] = r->bel[k][1] + 0.5;
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  ASSERT_EQ(r->num_fine_classes, 0);
  run_steps(r, 30, 30.0);
  const sand_state now = sand_in_channels(r);
  const double in = r->sand_chan_init + r->chan_sed_in[1];
  EXPECT_GT(r->sand_outlet, 0.0);
  EXPECT_NEAR(in, r->sand_outlet + now.loose + now.bed, 1e-10 * in);
  EXPECT_EQ(r->washload_outlet, 0.0);
}

TEST(ChannelSediment, LakeAndStructureOnTheMainStem) {
  // 1, 2 -> 3 -> lake 4 -> structure 5 -> 6 (outlet).
  auto rec = make_network({{6, 3, {}, 100.5, kNodes},
                           {6, 3, {}, 100.5, kNodes},
                           {6, 4, {1, 2}, 100.25, kNodes},
                           {32, 5, {3}, 99.0, 1},
                           {64, 6, {4}, 99.0, 2},
                           {6, 0, {5}, 98.5, kNodes}},
                          {1, 2, 3});
  model_record* r = rec.get();
  r->first_order_chan_q = 3.0;
  r->num_lakes = 1;
  r->lake2link[4] = 1;
  for (auto* a : {&r->lake_wse, &r->lake_volume, &r->lake_area, &r->lake_volume_prev,
                  &r->lake_volume_old, &r->lake_evap, &r->lake_ov_capture, &r->lake_ov_out_vol})
    a->alloc(1);
  r->lake_wse[1] = 99.5;
  r->lake_volume[1] = 5e4;
  r->lake_area[1] = 2.5e4;
  r->lake_mask.alloc(r->num_active_cells);
  for (int l = 1; l <= 6; ++l)
    if (routed_link(r->ltype[l]))
      for (int k = 1; k <= kNodes; ++k) r->yp[k][l] = r->bel[k][l] + 0.5;
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  run_steps(r, 60, 30.0);

  const sand_state now = sand_in_channels(r);
  const double in = r->sand_chan_init + r->chan_sed_in[3];
  double lake_bed = 0.0;
  for (int m = 1; m <= 2; ++m) lake_bed += r->lake_depo_vol[1][m];
  EXPECT_GT(lake_bed, 0.0);
  EXPECT_NEAR(lake_bed, r->lake_chan_sand[0], 1e-12 * lake_bed);
  EXPECT_NEAR(in, r->sand_outlet + now.loose + now.bed + lake_bed, 1e-10 * in);

  for (int o = 1; o <= 2; ++o) {
    const int cls = r->ov_sed->sed_class[o];
    const double lat = r->chan_sed_in[cls];
    const double into_lake = r->GLOBAL_SS_vol_chan_to_lake[1][o];
    const double settled = r->GLOBAL_SS_vol_lake_settled[1][o];
    EXPECT_GT(into_lake, 0.0);
    EXPECT_GT(settled, 0.0);
    EXPECT_NEAR(into_lake, r->SS_vol_lake[1][o] + settled + r->GLOBAL_SS_vol_lake_to_chan[1][o],
                1e-10 * into_lake);
    EXPECT_NEAR(lat + r->GLOBAL_SS_vol_lake_to_chan[1][o],
                r->wash_out_vol[o] + wash_in_channels(r, o) + r->chan_wash_cleanup[o] + into_lake,
                1e-10 * lat);
  }
}

TEST(ChannelSediment, TwoTributariesDrawingBackTakeNoMoreThanTheNodeHolds) {
  auto rec = make_network({{6, 3, {}, 100.5, kNodes}, {6, 3, {}, 100.5, kNodes}, {6, 0, {1, 2}, 100.25, kNodes}},
                          {1});
  model_record* r = rec.get();
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= kNodes; ++k) r->stream_area[k][l] = 2.0;
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  for (int o = 1; o <= 2; ++o) {
    r->ch_wash_vol[1][3][o] = 0.01;
    r->ch_wash_vol[1][3][0] += 0.01;
  }
  // Both tributaries pull back far more water than node 1 of link 3 holds.
  r->qp_vol_sed[kNodes][1] = -80.0;
  r->qp_vol_sed[kNodes][2] = -80.0;
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= kNodes; ++k) {
      const int idx = l * r->maxnodes_plus1 + k;
      for (int o = 0; o <= 2; ++o)
        r->SS_node_conc_vol[idx][o] = r->ch_wash_vol[k][l][o] / (2.0 * kDx);
    }
  chan_susp_sed_transport(r, 10.0);
  for (int o = 1; o <= 2; ++o) {
    EXPECT_GE(r->ch_wash_vol[1][3][o], -1e-18);
    const double got = r->ch_wash_vol[kNodes][1][o] + r->ch_wash_vol[kNodes][2][o];
    EXPECT_GT(got, 0.0);
    EXPECT_NEAR(got + r->ch_wash_vol[1][3][o] + r->chan_wash_cleanup[o], 0.01, 1e-15);
    EXPECT_EQ(r->chan_wash_cleanup[o], 0.0);
  }
}

}  // namespace

namespace {

std::string read_all(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, got);
    std::fclose(f);
  }
  return s;
}

// One value printed with a literal format.
#define FORMAT(fmt, value)                           \
  ([&] {                                              \
    char buf_[128];                                   \
    std::snprintf(buf_, sizeof buf_, fmt, (value));   \
    return std::string(buf_);                         \
  }())

std::string temp_name(const char* stem) {
  return testing::TempDir() + stem + std::to_string(getpid()) + ".txt";
}

record_ptr routed_tributaries() {
  auto rec = make_network({{6, 3, {}, 100.5, kNodes}, {6, 3, {}, 100.5, kNodes}, {6, 0, {1, 2}, 100.25, kNodes}},
                          {1, 2, 3});
  model_record* r = rec.get();
  r->first_order_chan_q = 3.0;
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= kNodes; ++k) r->yp[k][l] = r->bel[k][l] + 0.5;
  init_channel_state(r);
  setup_chan_sediments(r);
  r->ov_sed->tot_sed.alloc(3, 4);
  return rec;
}

// The outlet line of each step, its values integrated over the run, against
// the sand and wash load routed out; the located series at the outlet node.
TEST(SedimentOutput, OutletSeriesIntegratesToTheRoutedOutTotal) {
  auto rec = routed_tributaries();
  model_record* r = rec.get();
  const std::string outlet = temp_name("sed_outlet_series_"), located = temp_name("sed_located_");
  ASSERT_TRUE(file_open("w", r->sed_options.outlet_sed_file, outlet));
  ASSERT_TRUE(file_open("w", r->out_sed_file, located));
  r->in_sed_loc_flag = 1;
  r->num_sed_locations = 1;
  r->slink.alloc(1);
  r->snode.alloc(1);
  r->slink[1] = 3;
  r->snode[1] = kNodes;
  r->optimize_flag = 1;
  r->optimize_sed = 1;
  r->optim_peak.alloc(100);
  r->optim_volume.alloc(100);
  const double dt = 30.0;
  double loc_volume = 0.0, loc_peak = 0.0;
  std::string expected, expected_loc;
  for (int s = 0; s < 40; ++s) {
    run_steps(r, 1, dt);
    r->elapsed_time = (s + 1) * dt / 60.0;
    write_outlet_sediment_series(r);
    write_sediment_location_series(r);
    std::string l = FORMAT("%16.10lf", r->elapsed_time);
    std::string m = FORMAT("%14.8lf ", r->elapsed_time);
    const int row = 3 * r->maxnodes_plus1 + kNodes;
    for (int k = 1; k <= 2; ++k) {
      l += FORMAT(" %16.10lf", r->wash_out_rate[k]);
      m += FORMAT("%16.10lf ", r->qsmax[row][k]);
    }
    for (int k = 1; k <= 2; ++k) {
      l += FORMAT(" %16.10lf", r->sand_out_rate[k]);
      m += FORMAT("%16.10lf ", r->qsmax[row][2 + k]);
    }
    expected += l + "\n";
    expected_loc += m + "\n";
    const double fines = r->qsmax[row][1] + r->qsmax[row][2];
    loc_volume += fines * dt;
    loc_peak = std::max(loc_peak, fines);
  }
  // The calibration totals of the location: fines only.
  EXPECT_NEAR(r->optim_volume[1], loc_volume, 1e-15 + 1e-12 * loc_volume);
  EXPECT_EQ(r->optim_peak[1], loc_peak);
  EXPECT_GT(loc_peak, 0.0);
  file_close(r->sed_options.outlet_sed_file);
  file_close(r->out_sed_file);
  const std::string text = read_all(outlet);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(read_all(located), expected_loc);
  // Integrate the written rates.
  double total = 0.0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    double t = 0, a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + pos, "%lf %lf %lf %lf %lf", &t, &a, &b, &c, &d), 5);
    total += (a + b + c + d) * dt;
    pos = end + 1;
  }
  const double routed = r->sand_outlet + r->washload_outlet;
  EXPECT_GT(routed, 0.0);
  EXPECT_NEAR(total, routed, 1e-8 * routed);  // the file keeps ten decimals of each rate
  std::remove(outlet.c_str());
  std::remove(located.c_str());
}

TEST(SedimentOutput, OverlandOutletLineWithoutChannelSediment) {
  auto rec = routed_tributaries();
  model_record* r = rec.get();
  r->chan_sediment_flag = 0;
  r->qout_cfs = 1;
  r->timestep_seconds = 10.0;
  r->elapsed_time = 12.5;
  r->ov_sed->outlet_sed_vol = 0.25;
  const std::string outlet = temp_name("sed_outlet_overland_");
  ASSERT_TRUE(file_open("w", r->sed_options.outlet_sed_file, outlet));
  write_outlet_sediment_series(r);
  file_close(r->sed_options.outlet_sed_file);
  char want[128];
  std::snprintf(want, sizeof want, "%16.8lf %16.10lf\n", 12.5, 0.025 * r->cms_to_cfs);
  EXPECT_EQ(read_all(outlet), want);
  std::remove(outlet.c_str());
}

// The sediment blocks of both summaries and the bed elevation file, line by
// line against the texts they are written from.
TEST(SedimentOutput, SummariesAndBedElevations) {
  auto rec = routed_tributaries();
  model_record* r = rec.get();
  start_sediment_event(r);
  run_steps(r, 40, 30.0);
  final_sediment_event(r);
  sed_data& sd = *r->ov_sed;
  sd.tot_sed[1][1] = -2.0;
  sd.tot_sed[1][2] = 0.25;
  sd.tot_sed[1][3] = 0.5;
  const std::string summary = temp_name("sed_summary_");
  ASSERT_TRUE(file_open("w", r->summary_file, summary));
  write_event_sediment_summary(r);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(testing::TempDir().c_str()), 0);
  write_sediment_run_summary(r);
  file_close(r->new_bed_elev_file);
  const std::string bed = read_all("new_bed_elevations.txt");
  std::remove("new_bed_elevations.txt");
  ASSERT_EQ(chdir(cwd), 0);
  file_close(r->summary_file);
  const std::string text = read_all(summary);
  std::remove(summary.c_str());
  EXPECT_EQ(status.fatal, 0);

  const double e = 2.0, x = r->chan_sed_in[1];
  char want[256];
  std::snprintf(want, sizeof want, "Mass balance error for sediment %ld %10.4lf percent \n", 1L,
                (e - (0.5 + 0.25 + x)) / e * 100.0);
  EXPECT_NE(text.find(want), std::string::npos) << text;
  std::snprintf(want, sizeof want, "Mass balance error for sediment %ld %10.4lf \n", 1L,
                (e - (0.5 + 0.25 + x)) / e * 100.0);
  EXPECT_NE(text.find(want), std::string::npos);
  std::snprintf(want, sizeof want, "Event sand outlet discharge:               %16.8lf m3\n", r->evt_sand_outlet);
  EXPECT_NE(text.find(want), std::string::npos);
  std::snprintf(want, sizeof want, "Total sand outlet discharge:               %16.8lf m3\n", r->sand_outlet);
  EXPECT_NE(text.find(want), std::string::npos);
  std::snprintf(want, sizeof want, "Final wash-load remaining in suspension:   %16.8lf m3\n", r->washload_final);
  EXPECT_NE(text.find(want), std::string::npos);
  // Both balances close: the errors print as zero.
  EXPECT_NE(text.find("Mass conservation error for sand load:       0.000000 percent\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Mass conservation error for wash load:       0.000000 percent\n"), std::string::npos);
  EXPECT_NE(text.find("\n Total channel sediment mass-balance:\n"), std::string::npos);
  EXPECT_NE(text.find("\n Event channel sediment mass-balance:\n"), std::string::npos);

  std::string want_bed =
      "Link Node  New Elev(m) Old ELev (m) struct_flag: 0 no structure, 1 - structure, 2 - lake \n";
  for (int l = 1; l <= 3; ++l)
    for (int j = 1; j <= kNodes; ++j) {
      char row[128];
      std::snprintf(row, sizeof row, "%ld %ld %10.3lf %10.3lf  %ld \n", static_cast<long>(l),
                    static_cast<long>(j), r->new_bel[j][l], r->org_bel[j][l], 0L);
      want_bed += row;
    }
  EXPECT_EQ(bed, want_bed);
}

}  // namespace

namespace {

TEST(ChannelSediment, NetworkWithoutErodibleTrapezoidIsRefused) {
  status_clear();
  auto rec = make_network({{4, 0, {}, 100.0, kNodes}}, {1});
  std::snprintf(rec->chan_input_file_name, sizeof rec->chan_input_file_name, "%s", "net.chan");
  const std::string out = test_support::console_of([&] { setup_chan_sediments(rec.get()); });
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(out.find("erodable trapezoidal link in the channel input file net.chan"), std::string::npos)
      << out;
  EXPECT_FALSE(rec->ch_sand_vol);
  status_clear();
}

}  // namespace

namespace {

// Water released through the structure below a lake carries the lake's fines
// into the link below; what the lake loses the link gains.
TEST(ChannelSediment, StructureBelowALakePassesTheLakesFines) {
  auto rec = make_network({{6, 2, {}, 100.5, kNodes},
                           {32, 3, {1}, 99.0, 1},
                           {64, 4, {2}, 99.0, 2},
                           {6, 0, {3}, 98.5, kNodes}},
                          {1});
  model_record* r = rec.get();
  r->num_lakes = 1;
  r->lake2link[2] = 1;
  for (auto* a : {&r->lake_wse, &r->lake_volume, &r->lake_area}) a->alloc(1);
  r->lake_volume[1] = 1e4;
  r->lake_area[1] = 0.0;  // no settling here
  r->lake_mask.alloc(r->num_active_cells);
  for (int l : {1, 4})
    for (int k = 1; k <= kNodes; ++k) r->stream_area[k][l] = 2.0;
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  for (int o = 1; o <= 2; ++o) {
    r->SS_vol_lake[1][o] = 0.5;
    r->SS_conc_vol_lake[1][o] = 0.5 / 1e4;
  }
  r->qp_vol_sed[1][3] = r->qp_vol_sed[2][3] = 300.0;  // m3 through the structure this step
  chan_susp_sed_transport(r, 10.0);
  for (int o = 1; o <= 2; ++o) {
    const double moved = 0.5 * 300.0 / 1e4;
    EXPECT_NEAR(r->SS_vol_lake_to_chan[1][o], moved, 1e-15);
    EXPECT_NEAR(r->SS_vol_lake[1][o], 0.5 - moved, 1e-15);
    EXPECT_NEAR(r->ch_wash_vol[1][4][o], moved, 1e-15);
    EXPECT_NEAR(r->qsmax[2 * r->maxnodes_plus1 + 1][o], moved / 10.0, 1e-15);  // the lake's outflow
  }
  // No flow through the structure: nothing passes.
  r->qp_vol_sed[1][3] = r->qp_vol_sed[2][3] = 0.0;
  const double before = r->ch_wash_vol[1][4][1];
  chan_susp_sed_transport(r, 10.0);
  EXPECT_EQ(r->ch_wash_vol[1][4][1], before);
}

}  // namespace

namespace {

TEST(ChannelSediment, BedLoadNotANumberStopsTheRun) {
  status_clear();
  auto rec = make_network({{6, 0, {}, 100.0, kNodes}}, {1});
  model_record* r = rec.get();
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  for (int k = 1; k <= kNodes; ++k) r->chan_depth[k][1] = 0.5;
  r->stream_flow[2][1] = std::nan("");
  const std::string out = test_support::console_of([&] { chan_sed_transport(r, 10.0); });
  EXPECT_NE(out.find("bed load NaN\n"), std::string::npos) << out;
  EXPECT_EQ(status.fatal, 1);
  status_clear();
}

}  // namespace

namespace {

// Water spilling over the banks carries the node's fines back onto the cell;
// the channel loses what the cell gains.
TEST(ChannelSediment, OverbankFlowReturnsFinesToTheCells) {
  auto rec = make_network({{6, 0, {}, 100.0, kNodes}}, {1});
  model_record* r = rec.get();
  r->overbank_flow = 1;
  for (int k = 1; k <= kNodes; ++k) r->stream_area[k][1] = 2.0;
  alloc_routing_state(r);
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  for (int k = 1; k <= kNodes; ++k) {
    const int idx = r->maxnodes_plus1 + k;
    for (int o = 1; o <= 2; ++o) {
      r->ch_wash_vol[k][1][o] = 0.02;
      r->SS_node_conc_vol[idx][o] = 0.02 / (2.0 * kDx);
    }
    r->qlat[k][1] = -1e-3;  // m2/s over the bank
  }
  chan_sediment_step(r, 10.0);
  ASSERT_EQ(status.code, 0);
  for (int o = 1; o <= 2; ++o) {
    const int cls = r->ov_sed->sed_class[o];
    double cells = 0.0, chan = 0.0;
    for (int c = 1; c <= r->num_active_cells; ++c) cells += r->ov_sed->vol_sed[c][cls][2];
    for (int k = 1; k <= kNodes; ++k) chan += r->ch_wash_vol[k][1][o];
    const double per_node = kDx * 1e-3 * 0.02 / (2.0 * kDx) * 10.0;
    EXPECT_NEAR(cells, kNodes * per_node, 1e-15);
    EXPECT_NEAR(chan + cells + r->chan_wash_cleanup[o], kNodes * 0.02, 1e-15);
    EXPECT_NEAR(r->chan_sed_in[cls], -cells, 1e-15);
  }
  // Sand stays in the channel.
  EXPECT_EQ(r->chan_sed_in[r->ov_sed->sed_class[3]], 0.0);
}

}  // namespace

namespace {

// Sand pushed into a structure passes to the first node of the link below it
// in the same call; the sand moved matches the discharge recorded.
TEST(ChannelSediment, SandPassesAStructureInTheSameCall) {
  auto rec = make_network({{6, 2, {}, 100.5, kNodes}, {64, 3, {1}, 100.0, 2}, {6, 0, {2}, 99.5, kNodes}},
                          {1});
  model_record* r = rec.get();
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  for (int l : {1, 3})
    for (int k = 1; k <= kNodes; ++k) {
      r->chan_depth[k][l] = 0.8;
      r->stream_flow[k][l] = 6.0;
    }
  const double dt = 10.0;
  const double before = sand_in_channels(r).loose + sand_in_channels(r).bed;
  chan_sed_transport(r, dt);
  ASSERT_EQ(status.code, 0);
  const int last = r->maxnodes_plus1 + kNodes;  // link 1, last node
  double moved = 0.0;
  for (int m = 1; m <= 2; ++m) moved += r->qsmax[last][2 + m] * dt;
  EXPECT_GT(moved, 0.0);
  double structure = 0.0;
  for (int m = 0; m <= 2; ++m) structure += r->ch_sand_vol[1][2][m];
  EXPECT_EQ(structure, 0.0);
  // Node 1 of link 3 received the structure's sand (and passed its own on).
  const double out = (r->sand_out_rate[1] + r->sand_out_rate[2]) * dt;
  const sand_state now = sand_in_channels(r);
  EXPECT_NEAR(before, now.loose + now.bed + out, 1e-12 * before);
  EXPECT_GT(r->ch_sand_vol[1][3][1] + r->ch_sand_vol[1][3][2], 0.0);
}

}  // namespace

namespace {

// With sediment-bound constituents the fines a cell hands to its node carry
// their sorbed mass: the suspended part at the cell's sorbed concentration,
// the loose part at the soil's. The grams the cells and soil give are the
// grams the nodes receive, class by class; sand carries none.
TEST(ChannelSediment, LateralFinesCarryTheirSorbedMass) {
  auto rec = make_network({{6, 0, {}, 100.0, kNodes}}, {1});
  model_record* r = rec.get();
  for (int k = 1; k <= kNodes; ++k) r->stream_area[k][1] = 2.0;
  alloc_routing_state(r);
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  const int cells = r->num_active_cells, n = r->sed_options.num_sed;
  r->sediment_contam = 1;
  r->chan_con_trans = r->ov_con_trans = r->soil_con_trans = 1;
  r->soil_contam_layers = 1;
  r->soil_contam_depth = 10.0;
  r->phi.alloc(cells);
  add_constituents(r, 2, cells, 0);
  r->chan_contam_out_name.clear();  // no output file
  setup_chan_contam(r);
  ASSERT_EQ(status.code, 0);
  r->ov_sed->sed_fract.alloc(cells, n, 1);
  feed_cells(r, 0);
  for (int c = 1; c <= cells; ++c) {
    r->phi[c] = 0.4;
    for (int k = 1; k <= n; ++k) r->ov_sed->sed_fract[c][k][1] = 1.0 / n;
    for (int q = 1; q <= 2; ++q) {
      r->soil_mass[q][c][1] = 500.0 * q;
      r->soil_frac_dissolved[q][c][1] = 0.25;
      r->sed_total_mass[q][c] = 0.0;
      for (int k = 1; k <= n; ++k) {
        const double conc = r->sand[k] ? 0.0 : 40.0 * q * k;  // g per m3 of sediment
        r->sed_sorbed_conc[q][c][k] = conc;
        r->sed_total_mass[q][c] += conc * r->ov_sed->vol_sed[c][k][2];
        r->ov_sed_vol_susp[c][k] = r->ov_sed->vol_sed[c][k][2];
      }
    }
  }
  // Sorbed mass per m3 of fine soil of layer 1: (1 - fd) M1 / (F (1 - phi) depth A).
  const double F = 2.0 / 3.0, solid = F * 0.6 * 0.1 * r->gridsize * r->gridsize;
  std::vector<double> expected(3, 0.0), total_before(3, 0.0);
  for (int q = 1; q <= 2; ++q)
    for (int c = 1; c <= cells; ++c) {
      total_before[q] += r->sed_total_mass[q][c];
      for (int k = 1; k <= n; ++k)
        if (!r->sand[k])
          expected[q] += r->ov_sed->vol_sed[c][k][2] * r->sed_sorbed_conc[q][c][k] +
                         r->ov_sed->vol_sed[c][k][3] * 0.75 * 500.0 * q / solid;
    }
  for (int k = 1; k <= kNodes; ++k) r->qlat[k][1] = 1e-3;
  chan_sediment_step(r, 10.0);
  ASSERT_EQ(status.code, 0);
  const int sand = r->ov_sed->sed_class[3];
  for (int q = 1; q <= 2; ++q) {
    double cells_gave = total_before[q], nodes_got = 0.0, by_class = 0.0;
    for (int c = 1; c <= cells; ++c) {
      cells_gave -= r->sed_total_mass[q][c] + r->sed_soil_mass_acc[q][c];
      EXPECT_NEAR(r->sed_total_mass[q][c], 0.0, 1e-12);  // all its suspended fines left
      for (int o = 1; o <= 2; ++o)  // and so did their volume
        EXPECT_NEAR(r->ov_sed_vol_susp[c][r->ov_sed->sed_class[o]], 0.0, 1e-18);
    }
    for (int k = 1; k <= kNodes; ++k) {
      const int idx = r->maxnodes_plus1 + k;
      nodes_got += r->chan_qlat_sed_mass[q][idx][0];
      for (int o = 1; o <= 2; ++o) by_class += r->chan_qlat_sed_mass[q][idx][r->ov_sed->sed_class[o]];
      EXPECT_EQ(r->chan_qlat_sed_mass[q][idx][sand], 0.0);
    }
    EXPECT_GT(nodes_got, 0.0);
    EXPECT_NEAR(nodes_got, expected[q], 1e-12 * expected[q]) << q;
    EXPECT_NEAR(cells_gave, nodes_got, 1e-12 * nodes_got) << q;
    EXPECT_NEAR(by_class, nodes_got, 1e-12 * nodes_got) << q;
  }
  status = status_record();
}

// Fines spilling over the banks take the node's sorbed constituents back onto
// the cells, class by class at the node's sorbed concentration: what the
// cells' totals gain the nodes' pending lateral sorbed mass loses, and the
// cells' suspended volumes grow by the fines.
TEST(ChannelSediment, SpilledFinesCarryTheNodesSorbedMass) {
  auto rec = make_network({{6, 0, {}, 100.0, kNodes}}, {1});
  model_record* r = rec.get();
  r->overbank_flow = 1;
  for (int k = 1; k <= kNodes; ++k) r->stream_area[k][1] = 2.0;
  alloc_routing_state(r);
  setup_chan_sediments(r);
  ASSERT_EQ(status.code, 0);
  const int cells = r->num_active_cells;
  r->sediment_contam = 1;
  r->chan_con_trans = r->ov_con_trans = 1;
  add_constituents(r, 2, cells, 0);
  r->chan_contam_out_name.clear();  // no output file
  setup_chan_contam(r);
  ASSERT_EQ(status.code, 0);
  for (int k = 1; k <= kNodes; ++k) {
    const int idx = r->maxnodes_plus1 + k;
    for (int o = 1; o <= 2; ++o) {
      r->ch_wash_vol[k][1][o] = 0.02;
      r->SS_node_conc_vol[idx][o] = 0.02 / (2.0 * kDx);
      for (int q = 1; q <= 2; ++q) r->chan_sed_contam_node_conc[q][idx][r->ov_sed->sed_class[o]] = 60.0 * q * o;
    }
    r->qlat[k][1] = -1e-3;  // m2/s over the bank
  }
  chan_sediment_step(r, 10.0);
  ASSERT_EQ(status.code, 0);
  const double per_node = kDx * 1e-3 * 0.02 / (2.0 * kDx) * 10.0;  // m3 of each fine class
  for (int q = 1; q <= 2; ++q) {
    double cells_got = 0.0, nodes_gave = 0.0;
    for (int c = 1; c <= cells; ++c) cells_got += r->sed_total_mass[q][c];
    for (int k = 1; k <= kNodes; ++k) nodes_gave -= r->chan_qlat_sed_mass[q][r->maxnodes_plus1 + k][0];
    const double expected = kNodes * per_node * (60.0 * q + 120.0 * q);
    EXPECT_NEAR(cells_got, expected, 1e-12 * expected) << q;
    EXPECT_NEAR(nodes_gave, expected, 1e-12 * expected) << q;
  }
  for (int o = 1; o <= 2; ++o) {
    const int cls = r->ov_sed->sed_class[o];
    double volume = 0.0;
    for (int c = 1; c <= cells; ++c) volume += r->ov_sed_vol_susp[c][cls];
    EXPECT_NEAR(volume, kNodes * per_node, 1e-15);
  }
  status = status_record();
}

}  // namespace
