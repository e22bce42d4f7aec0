// What moves with channel lakes: seepage through an MLAKE bed while the
// channels are routed (lake, channel and aquifer keep every volume, each
// booked once), and the sediment of the cells and nodes a lake takes and
// gives back (cells, nodes and lake stores keep it to round-off).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "network_fixture.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"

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
// minutes and the aquifer solved every hour for a day. The lake's own water
// shows the seepage the aquifer books, once; lake, channels and outlet keep
// their water to round-off, and the aquifer's change is its booked inputs.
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
  for (int s = 0; s < 288; ++s) {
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
    const double seeped = r->vol_gw_to_lakes_total - r->vol_lakes_to_gw_total + pending_lake_seepage(r);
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
  // The solve took exactly the booked lake seepage (its inputs hold it with
  // the opposite sign); its storage follows its inputs to the solver's tolerance.
  const double booked = r->vol_gw_to_lakes_total - r->vol_lakes_to_gw_total;
  const double flux = std::fabs(r->gw_total_inputs) + std::fabs(booked);
  EXPECT_NEAR(r->gw_total_inputs + booked, 0.0, 1e-12 * flux);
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
// with an aquifer (its next solve takes what the lake gave) and without one
// (the totals take it at once).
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
    if (aquifer) {
      EXPECT_NEAR(pending_lake_seepage(r), -v0, 1e-9);
      EXPECT_EQ(r->vol_lakes_to_gw_total, 0.0);  // booked by the groundwater step
      EXPECT_NEAR(r->lake_seep_vol[1] + r->lake_seep_vol[2], -v0, 1e-9);
    } else {
      EXPECT_NEAR(r->vol_lakes_to_gw, v0, 1e-9);
      EXPECT_NEAR(r->vol_lakes_to_gw_total, v0, 1e-9);
      EXPECT_EQ(pending_lake_seepage(r), 0.0);
    }
    EXPECT_NEAR(r->vol_from_lakes, v0, 1e-9);
  }
}

}  // namespace
