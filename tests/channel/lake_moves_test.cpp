// What moves with channel lakes: seepage through an MLAKE bed while the
// channels are routed (lake, channel and aquifer keep every volume, each
// booked once), and the sediment of the cells and nodes a lake takes and
// gives back (cells, nodes and lake stores keep it to round-off).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "network_fixture.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"
#include "transport/transport.h"

namespace {

using test_support::add_lake;
using test_support::channel_interval;
using test_support::link_plan;
using test_support::put_weir;
using test_support::weir;

constexpr double day = 86400.0;

// Head link -> lake on five 100 m cells (ground 99.0 to 99.8) -> weir -> link.
test_support::record_ptr lake_network(double inflow, double wse) {
  link_plan head, lake, structure, below;
  head.nodes = 3;
  head.dx = 100.0;
  head.bed = 101.0;
  head.slope = 0.002;
  head.down = 2;
  lake.type = 32;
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
  add_lake(r, 2, {99.0, 99.2, 99.4, 99.6, 99.8}, {1, 2, 3, 4, 5}, wse);
  put_weir(r, 3, weir(99.5, 5.0, 0.6));
  r->first_order_chan_q = inflow;
  return rec;
}

// An MLAKE bed of 1 m over saturated conductivity ks under every lake cell.
void add_lake_bed(model_record* r, double ks) {
  const int n = r->num_active_cells;
  r->lake_loss_flag = 1;
  r->calc_loss.alloc(r->num_lakes);
  r->lake_bed_thickness.alloc(r->num_lakes);
  for (int k = 1; k <= r->num_lakes; ++k) {
    r->calc_loss[k] = 1;
    r->lake_bed_thickness[k] = 1.0;
  }
  r->ksat.alloc(n);
  for (int c = 1; c <= n; ++c) r->ksat[c] = ks;
}

// A one-row aquifer under the cells (porosity 0.2, bottom 80 m) with the
// given water table, solved every hour on the two-zone soil path; lake cells
// are of type 7, the others free.
void add_aquifer(model_record* r, const std::vector<double>& table) {
  const int n = r->num_active_cells;
  for (owning_array<int>* p : {&r->abovecon, &r->belowcon, &r->leftcon, &r->rightcon, &r->gwbound,
                               &r->yes_exfil, &r->og_gwbound_type})
    p->alloc(n);
  for (owning_array<double>* p :
       {&r->ov_roughness, &r->water_table_elev, &r->aquifer_bottom_elev, &r->gw_kx, &r->gw_ky,
        &r->gw_dx, &r->gw_dy, &r->gw_storage, &r->aquifer_porosity, &r->gw_static_flux,
        &r->gw_unsat_exchange, &r->gw_pumping, &r->gw_bound_flux})
    p->alloc(n);
  for (int c = 1; c <= n; ++c) {
    r->leftcon[c] = c > 1 ? c - 1 : 0;
    r->rightcon[c] = c < n ? c + 1 : 0;
    r->og_gwbound_type[c] = 1;
    r->gwbound[c] = r->lake_mask[c] > 0 ? 7 : 1;
    r->ov_roughness[c] = 0.05;
    r->water_table_elev[c] = table[c - 1];
    r->aquifer_bottom_elev[c] = 80.0;
    r->gw_kx[c] = r->gw_ky[c] = 1e-5;
    r->gw_dx[c] = r->gw_dy[c] = r->gridsize;
    r->aquifer_porosity[c] = r->gw_storage[c] = 0.2;
  }
  r->water_table_flag = 1;
  r->gw_simulation = 1;
  r->inf_redist = 1;
  r->infil_layers_flag = 1;
  r->soil_moist_depth = 50.0;
  r->gw_relax_coeff = 1.0;
  r->gw_lsor_con = 1e-13;
  r->gw_lsor_dir = 1;
  r->gw_interval_seconds = 3600.0;
  r->gw_interval_days = 3600.0 / day;
  r->gw_next_time = r->gw_interval_days;
}

double pending_lake_seepage(const model_record* r) {
  double v = 0.0;
  for (int c = 1; c <= r->num_active_cells; ++c) v += r->lake_seep_vol[c];
  return v;  // + into the lakes, out of the aquifer
}

class LakeMoves : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
};

// Two cells under the lake gain from a water table above its surface, the
// third loses to one below its ground; the channels are routed every 5
// minutes and the aquifer solved every hour for most of a day. The lake-groundwater
// totals are what the lake took and gave, once (not as overland water), and
// what the aquifer's solves took; lake, channels and outlet keep their water
// to round-off, and the aquifer's change is its booked inputs.
TEST_F(LakeMoves, RoutedLakeSeepageIsWhatTheAquiferBooks) {
  auto rec = lake_network(0.5, 99.5);
  model_record* r = rec.get();
  add_lake_bed(r, 1e-6);
  add_aquifer(r, {100.5, 100.4, 98.0, 98.0, 98.0});
  ASSERT_TRUE(setup_stream_aquifer(r));
  ASSERT_NE(r->lake_seep_vol.data(), nullptr);
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  const double v0 = r->lake_volume[1];
  const double surface0 = v0 + routed_node_volume(r, false);
  double fed = 0.0;
  bool gained = false, lost = false;
  double stored = 0.0;  // the aquifer's gain, by the storage of each solve
  for (int s = 0; s < 286; ++s) {  // a day less 10 minutes: the last seepage waits
    const double solved = r->gw_last_time;
    test_support::console_of([&] {
      channel_interval(r, 300.0);
      groundwater_step(r);
    });
    ASSERT_EQ(status.code, 0) << s;
    if (r->gw_last_time != solved)
      for (int c = 1; c <= r->num_active_cells; ++c)
        stored += r->gw_storage[c] * (r->water_table_elev[c] - r->gw_head_prev[c]) * 1e4;
    fed += 0.5 * 300.0;
    const double lake = r->lake_volume[1];
    const double seeped = r->vol_gw_to_lakes_total - r->vol_lakes_to_gw_total;
    // The aquifer takes what waits for its next solve; the event totals are the run's here.
    ASSERT_EQ(r->vol_gw_to_lakes, r->vol_gw_to_lakes_total) << s;
    ASSERT_EQ(r->vol_lakes_to_gw, r->vol_lakes_to_gw_total) << s;
    // Lake, channels and outlet: what came in at the head and through the bed.
    const double surface = lake + routed_node_volume(r, false) + r->event_outflow_volume;
    ASSERT_NEAR(surface, surface0 + fed + seeped, 1e-11 * surface) << s;
    // The lake's run totals count the seepage; the overland ones do not.
    const double seep_in = r->vol_into_lakes - r->vol_ov_to_lake;
    const double seep_out = r->vol_from_lakes - r->vol_lake_to_ov;
    ASSERT_NEAR(seep_in - seep_out, seeped, 1e-11 * surface) << s;
    ASSERT_NEAR(lake, v0 + r->vol_into_lakes - r->vol_from_lakes + r->lake_ov_capture[1] -
                          r->lake_ov_out_vol[1],
                1e-11 * lake)
        << s;
    gained = gained || r->vol_gw_to_lakes_total > 0.0;
    lost = lost || r->vol_lakes_to_gw_total > 0.0;
  }
  EXPECT_TRUE(gained);
  EXPECT_TRUE(lost);
  // The solves took exactly the booked lake seepage but what waits for the
  // next (their inputs hold it with the opposite sign); the aquifer's storage
  // follows its inputs to the solver's tolerance.
  const double booked = r->vol_gw_to_lakes_total - r->vol_lakes_to_gw_total;
  const double flux = std::fabs(r->gw_total_inputs) + std::fabs(booked);
  EXPECT_NE(pending_lake_seepage(r), 0.0);
  EXPECT_NEAR(r->gw_total_inputs + booked - pending_lake_seepage(r), 0.0, 1e-12 * flux);
  EXPECT_NEAR(stored, r->gw_total_inputs + r->gw_boundary_flux_vol, 1e-7 * flux);
  // Lake, channels, outlet and aquifer together: only the head inflow came in.
  const double all = r->lake_volume[1] + routed_node_volume(r, false) + r->event_outflow_volume +
                     stored - pending_lake_seepage(r);
  EXPECT_NEAR(all, surface0 + fed, 1e-7 * flux);
  // A new event counts its own exchange; the run totals go on.
  const double run_in = r->vol_gw_to_lakes_total;
  start_channel_event(r);
  EXPECT_EQ(r->vol_gw_to_lakes, 0.0);
  EXPECT_EQ(r->vol_lakes_to_gw, 0.0);
  EXPECT_EQ(r->vol_gw_to_lakes_total, run_in);
}

// A lake on a leaky bed with nothing flowing in gives no more than it holds,
// booked at once, with an aquifer (whose next solve takes what the lake gave)
// and without one.
TEST_F(LakeMoves, RoutedLakeSeepsNoMoreThanItHolds) {
  for (const bool aquifer : {true, false}) {
    SCOPED_TRACE(aquifer ? "aquifer" : "no aquifer");
    status_clear();
    auto rec = lake_network(0.0, 99.3);  // 0.3 and 0.1 m over the two lowest cells
    model_record* r = rec.get();
    add_lake_bed(r, 1e-2);  // cell 1 alone would lose 18,000 m3 in the interval
    if (aquifer) add_aquifer(r, {90.0, 90.0, 90.0, 90.0, 90.0});
    ASSERT_TRUE(setup_stream_aquifer(r));
    init_channel_state(r);
    const double v0 = r->lake_volume[1];
    EXPECT_NEAR(v0, 4000.0, 1e-9);
    test_support::console_of([&] { channel_interval(r, 600.0); });
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(r->lake_volume[1], 0.0);
    test_support::console_of([&] { channel_interval(r, 600.0); });  // gives the cells back
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(r->lake_volume[1], 0.0);
    EXPECT_EQ(r->lake_cells[1], 0);
    EXPECT_NEAR(r->vol_lakes_to_gw, v0, 1e-9);
    EXPECT_NEAR(r->vol_lakes_to_gw_total, v0, 1e-9);
    EXPECT_EQ(r->vol_gw_to_lakes_total, 0.0);
    if (aquifer) {
      EXPECT_NEAR(r->lake_seep_vol[1] + r->lake_seep_vol[2], -v0, 1e-9);  // for the next solve
      EXPECT_GT(-r->lake_seep_vol[1], -r->lake_seep_vol[2]);
    } else {
      EXPECT_EQ(pending_lake_seepage(r), 0.0);
    }
    EXPECT_NEAR(r->vol_from_lakes, v0, 1e-9);
  }
}

// Without a water table map the bed loses by the lake's depth alone; a lake
// cell the aquifer holds at its head takes nothing from the lake.
TEST_F(LakeMoves, AHeldAquiferCellUnderALakeExchangesNothing) {
  auto rec = lake_network(0.0, 99.3);
  model_record* r = rec.get();
  add_lake_bed(r, 1e-6);
  add_aquifer(r, {90.0, 90.0, 90.0, 90.0, 90.0});
  r->water_table_flag = 0;
  r->gwbound[1] = 2;
  ASSERT_TRUE(setup_stream_aquifer(r));
  init_channel_state(r);
  const double v0 = r->lake_volume[1];
  test_support::console_of([&] { channel_interval(r, 600.0); });
  ASSERT_EQ(status.code, 0);
  const double cell2 = -1e-6 * 0.1 * 100.0 * 100.0 * 600.0;  // 0.1 m over cell 2's ground
  EXPECT_EQ(r->lake_seep_vol[1], 0.0);
  EXPECT_NEAR(r->lake_seep_vol[2], cell2, 1e-12);
  EXPECT_NEAR(r->lake_volume[1], v0 + cell2, 1e-9);
  EXPECT_NEAR(r->vol_lakes_to_gw, -cell2, 1e-12);
}

// Three sediment classes, fines 1 and 2 (ordinals 1, 2) and sand 3, with the
// overland, channel and lake stores the moves work on.
void add_sediment(model_record* r) {
  const int n = 3, cells = r->num_active_cells;
  r->sed_options.soil_erosion_flag = 1;
  r->sed_options.num_sed = n;
  r->num_fine_classes = 2;
  r->num_sand_classes = 1;
  r->ov_sed = std::make_unique<sed_data>();
  sed_data& s = *r->ov_sed;
  s.vol_sed.alloc(cells + 1, n + 1, 5);
  s.sed_class.alloc(n);
  r->sand.alloc(n);
  for (int k = 1; k <= n; ++k) s.sed_class[k] = k;
  r->sand[3] = 1;
  const int rows = r->maxnodes_plus1, cols = r->num_links_alloc, flat = (cols + 1) * rows + 1;
  r->ch_wash_vol.alloc(rows, cols, n);
  r->ch_sand_vol.alloc(rows, cols, n + 1);
  r->SS_node_conc_vol.alloc(flat, n);
  r->chan_sed_conc.alloc(flat, n);
  for (auto* a : {&r->sed_vol_overland_to_lake, &r->SS_vol_lake, &r->SS_vol_chan_to_lake,
                  &r->SS_vol_lake_to_chan})
    a->alloc(r->num_lakes, n);
  r->lake_bank_sand.alloc(r->num_lakes);
}

// Overland sediment of the cells (suspended and deposited, every class) and
// of lake 1 (its suspension and the fines waiting to join it).
double cell_and_lake_sediment(const model_record* r) {
  const sed_data& s = *r->ov_sed;
  double t = 0.0;
  for (int c = 1; c <= r->num_active_cells; ++c)
    for (int k = 1; k <= 3; ++k) t += s.vol_sed[c][k][2] + s.vol_sed[c][k][3];
  for (int o = 1; o <= 2; ++o) t += r->sed_vol_overland_to_lake[1][o] + r->SS_vol_lake[1][o];
  return t;
}

// Rising over cells 4 and 5 the lake takes their suspended fines into its
// pending overland sediment and settles their suspended sand on them (its
// edge); falling, it gives them back dry, the fines staying in the lake and
// the beds as they were. The sediment of cells and lake is kept throughout.
TEST_F(LakeMoves, SedimentOfTheCellsALakeTakesAndGivesBack) {
  auto rec = test_support::make_network({link_plan{}});
  model_record* r = rec.get();
  const std::vector<double> ground = {99.0, 99.2, 99.4, 99.6, 99.8};
  add_lake(r, 1, ground, {1, 2, 3, 4, 5}, 99.5);
  add_sediment(r);
  sed_data& s = *r->ov_sed;
  for (int c = 1; c <= 5; ++c)
    for (int k = 1; k <= 3; ++k) {
      s.vol_sed[c][k][2] = 1e-3 * k * c;
      s.vol_sed[c][k][3] = 5e-4 * (4 - k);
      s.vol_sed[c][0][2] += s.vol_sed[c][k][2];
      s.vol_sed[c][0][3] += s.vol_sed[c][k][3];
    }
  r->ov_depth[4] = 0.02;
  r->SS_vol_lake[1][1] = 0.3;
  const double total0 = cell_and_lake_sediment(r);
  auto suspended = [&](int c, int k) { return 1e-3 * k * c; };
  auto bed = [&](int k) { return 5e-4 * (4 - k); };

  r->lake_volume[1] += 2.1e4;  // to 100.0 m over the five cells, and cell 4's water
  const std::string rise = test_support::console_of([&] { chan_lake_extent(r); });
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(r->lake_cells[1], 5);
  EXPECT_NE(rise.find("Lake 1 is taking cell 4 with depth 0.020000"), std::string::npos) << rise;
  EXPECT_NEAR(r->lake_volume[1], 3e4 + 200.0, 1e-9);
  EXPECT_NEAR(cell_and_lake_sediment(r), total0, 1e-15 * total0);
  for (int k = 1; k <= 2; ++k)
    EXPECT_NEAR(r->sed_vol_overland_to_lake[1][k], suspended(4, k) + suspended(5, k), 1e-18);
  EXPECT_NEAR(r->lake_bank_sand[1], suspended(4, 3) + suspended(5, 3), 1e-18);
  for (int c : {4, 5}) {
    for (int k = 0; k <= 3; ++k) EXPECT_EQ(s.vol_sed[c][k][2], 0.0) << c << " " << k;
    EXPECT_NEAR(s.vol_sed[c][3][3], bed(3) + suspended(c, 3), 1e-18);
    EXPECT_NEAR(s.vol_sed[c][0][3], bed(1) + bed(2) + bed(3) + suspended(c, 3), 1e-18);
  }
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(s.vol_sed[c][1][2], suspended(c, 1));  // already lake cells

  r->lake_volume[1] = 0.9e4;  // back to 99.5 m
  test_support::console_of([&] { chan_lake_extent(r); });
  EXPECT_EQ(r->lake_cells[1], 3);
  EXPECT_EQ(r->ov_depth[4], 0.0);
  EXPECT_NEAR(cell_and_lake_sediment(r), total0, 1e-15 * total0);
  for (int c : {4, 5}) {
    EXPECT_EQ(s.vol_sed[c][1][2], 0.0);
    EXPECT_EQ(s.vol_sed[c][1][3], bed(1));
  }
  EXPECT_NEAR(r->sed_vol_overland_to_lake[1][1], suspended(4, 1) + suspended(5, 1), 1e-18);
}

double node_wash(const model_record* r, int o) {
  double t = 0.0;
  for (int l = 1; l <= r->num_links; ++l) {
    if (r->ltype[l] & (32 | 64)) continue;
    for (int j = 1; j <= r->og_nx1[l]; ++j) t += r->ch_wash_vol[j][l][o];
  }
  return t;
}

// Link 2 drains into a lake whose cells lie under its three nodes (the
// network of the node take-and-release test): each node the lake takes hands
// its fines in suspension to the lake and keeps its bed sand; each node it
// releases takes the lake's fines with its water, in the lake's proportions.
// Fines of nodes and lake are kept to round-off, and while the link is taken
// whole its sand still counts in the channels' final sand.
TEST_F(LakeMoves, SedimentOfTheNodesALakeTakesAndReleases) {
  auto rec = test_support::inflowing_lake_network();
  model_record* r = rec.get();
  add_sediment(r);
  r->chan_sediment_flag = 1;  // the stores are kept; the sediment step itself does not run
  for (int l : {1, 2, 5})
    for (int j = 1; j <= r->og_nx1[l]; ++j) {
      for (int o = 1; o <= 2; ++o) {
        r->ch_wash_vol[j][l][o] = 0.01 * o * (j + l);
        r->ch_wash_vol[j][l][0] += r->ch_wash_vol[j][l][o];
      }
      r->ch_sand_vol[j][l][1] = 0.1 * j;
      r->ch_sand_vol[j][l][2] = 2.0 + l;
    }
  r->SS_vol_lake[1][1] = 0.5;
  r->SS_vol_lake[1][2] = 2.0;
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  double fines0[3];
  for (int o = 1; o <= 2; ++o) fines0[o] = node_wash(r, o) + r->SS_vol_lake[1][o];
  bool checked_whole = false, checked_release = false;
  for (int s = 0; s < 400; ++s) {
    if (s == 60) r->first_order_chan_q = 0.0;
    const int before = r->nx[2];
    const double lake1 = r->SS_vol_lake[1][1], lake2 = r->SS_vol_lake[1][2];
    const double out1 = r->SS_vol_lake_to_chan[1][1], out2 = r->SS_vol_lake_to_chan[1][2];
    test_support::console_of([&] { channel_interval(r, 120.0); });
    ASSERT_EQ(status.code, 0) << s;
    for (int o = 1; o <= 2; ++o)
      ASSERT_NEAR(node_wash(r, o) + r->SS_vol_lake[1][o], fines0[o], 1e-13 * fines0[o]) << s;
    for (int j = 1; j <= 3; ++j) {
      if (r->status_node[j][2] == 1) {
        ASSERT_EQ(r->ch_wash_vol[j][2][0], 0.0) << s;
      }
      ASSERT_EQ(r->ch_sand_vol[j][2][1], 0.1 * j);
      ASSERT_EQ(r->ch_sand_vol[j][2][2], 4.0);
    }
    if (r->nx[2] == before + 1) {
      // The released node's fines are the same share of each class in the lake.
      const int j = r->nx[2];
      const double f1 = (r->SS_vol_lake_to_chan[1][1] - out1) / lake1;
      const double f2 = (r->SS_vol_lake_to_chan[1][2] - out2) / lake2;
      EXPECT_GT(f1, 0.0);
      EXPECT_LT(f1, 1.0);
      EXPECT_NEAR(f1, f2, 1e-12);
      EXPECT_NEAR(r->ch_wash_vol[j][2][1], f1 * lake1, 1e-15);
      checked_release = true;
    }
    if ((r->ltype[2] & 128) && !checked_whole) {
      final_sediment_event(r);
      double sand = 0.0;
      for (int l : {1, 2, 5})
        for (int j = 1; j <= r->og_nx1[l]; ++j) sand += r->ch_sand_vol[j][l][1] + r->ch_sand_vol[j][l][2];
      EXPECT_NEAR(r->sand_chan_final, sand, 1e-12 * sand);
      EXPECT_EQ(r->washload_final, node_wash(r, 1) + node_wash(r, 2));
      checked_whole = true;
    }
  }
  EXPECT_TRUE(checked_whole);
  EXPECT_TRUE(checked_release);
  EXPECT_EQ(r->nx[2], 3);  // all given back
  for (int o = 1; o <= 2; ++o) {
    EXPECT_GT(r->SS_vol_chan_to_lake[1][o], 0.0);
    EXPECT_NEAR(r->SS_vol_lake[1][o] - r->SS_vol_chan_to_lake[1][o] + r->SS_vol_lake_to_chan[1][o],
                o == 1 ? 0.5 : 2.0, 1e-13);
  }
}

}  // namespace
