// Where the base flow of the lumped subsurface models goes on a network with
// a lake and a structure: a piece on a routed node feeds that node, a piece
// whose cell the lake covers, whose node the lake holds or whose link is the
// lake (or taken by it) feeds the lake, a piece on a structure feeds the
// first routed node below it (above it at the outlet). Each hour's outflow
// reaches the network over its hour, and never more than the stores have
// handed over.
#include <gtest/gtest.h>

#include <vector>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "network_fixture.h"
#include "run/model_record.h"

namespace {

using test_support::link_plan;
using test_support::record_ptr;

// Grid-stream pieces, one per stream cell: link and node of each.
void set_pieces(model_record* r, const std::vector<int>& links, const std::vector<int>& nodes,
                const std::vector<int>& cells) {
  const int n = static_cast<int>(links.size());
  r->num_stream_cells = n;
  r->gst_max_nodes = 1;
  r->gst_ncellsingrid.alloc(n);
  r->gst_link.alloc(n, 1);
  r->gst_node.alloc(n, 1);
  r->gst_gnum.alloc(n, 1);
  r->gst_pct.alloc(n, 1);
  r->gst_qlat.alloc(n, 1);
  for (int i = 1; i <= n; ++i) {
    r->gst_ncellsingrid[i] = 1;
    r->gst_link[i][1] = links[i - 1];
    r->gst_node[i][1] = nodes[i - 1];
    r->gst_gnum[i][1] = cells[i - 1];
    r->gst_pct[i][1] = 1.0;
  }
}

// Both models hand over base flow by their own weights; their hour began
// `elapsed` seconds before the clock's time (day 1).
void set_base_flow(model_record* r, const std::vector<double>& sac, const std::vector<double>& cgw,
                   double sac_rate, double cgw_rate, double elapsed) {
  const int n = r->num_stream_cells;
  r->sacramento_flag = 1;
  r->conceptual_gw_flag = 1;
  r->gst_sac_weight.alloc(n, 1);
  r->gst_cgw_weight.alloc(n, 1);
  for (int i = 1; i <= n; ++i) {
    r->gst_sac_weight[i][1] = sac[i - 1];
    r->gst_cgw_weight[i][1] = cgw[i - 1];
  }
  r->sac_chan_inflow_rate = sac_rate;
  r->cgw_chan_inflow_rate = cgw_rate;
  r->sac_baseflow_in_transit = sac_rate * 3600.0;
  r->cgw_baseflow_in_transit = cgw_rate * 3600.0;
  r->julian_time = 1.0;
  r->sacramento_next_time = r->congw_next_time = 1.0 + (3600.0 - elapsed) / 86400.0;
}

// Lateral inflow of a node, m3/s.
double node_inflow(const model_record* r, int j, int l) { return r->qlat[j][l] * r->link_dx[l]; }

void clear_qlat(model_record* r) {
  for (int l = 1; l <= r->num_links; ++l)
    for (int j = 1; j <= r->og_nx1[l]; ++j) r->qlat[j][l] = r->qlat_base[j][l] = 0.0;
}

TEST(BaseFlowTargets, LakeAndStructureSharesReachTheNetwork) {
  // head (1) -> reach (2) -> lake (3) -> structure (4) -> below (5); the lake
  // covers cell 6, and holds node 3 of the reach.
  record_ptr rec = test_support::inflowing_lake_network();
  model_record* r = rec.get();
  r->nx[2] = 2;
  set_pieces(r, {1, 2, 2, 3, 4, 5}, {1, 3, 2, 1, 1, 2}, {1, 2, 6, 3, 4, 5});
  const std::vector<double> ws = {0.1, 0.15, 0.2, 0.25, 0.1, 0.2}, wc = {0.3, 0.1, 0.1, 0.1, 0.2, 0.2};
  const double qs = 0.6, qc = 0.2, dt = 60.0;
  set_base_flow(r, ws, wc, qs, qc, dt);
  alloc_routing_state(r);
  const double lake0 = r->lake_volume[1];

  const double v = lateral_base_flow(r, dt);
  auto share = [&](int i) { return ws[i - 1] * qs + wc[i - 1] * qc; };
  EXPECT_NEAR(node_inflow(r, 1, 1), share(1), 1e-12);
  EXPECT_NEAR(node_inflow(r, 2, 2), 0.0, 1e-12);  // its cell lies under the lake
  EXPECT_NEAR(node_inflow(r, 1, 5), share(5), 1e-12);  // through the structure
  EXPECT_NEAR(node_inflow(r, 2, 5), share(6), 1e-12);
  EXPECT_NEAR(r->lake_volume[1] - lake0, (share(2) + share(3) + share(4)) * dt, 1e-9);
  EXPECT_NEAR(r->vol_into_lakes, (share(2) + share(3) + share(4)) * dt, 1e-9);
  EXPECT_NEAR(v, (qs + qc) * dt, 1e-9);
  EXPECT_NEAR(r->sac_baseflow_delivered, qs * dt, 1e-9);
  EXPECT_NEAR(r->sac_baseflow_in_transit, qs * (3600.0 - dt), 1e-9);
  EXPECT_NEAR(r->cgw_baseflow_total, qc * dt, 1e-9);
  EXPECT_NEAR(r->cgw_baseflow_in_transit, qc * (3600.0 - dt), 1e-9);

  // A link the lake has taken whole sends its share into the lake.
  clear_qlat(r);
  r->nx[1] = 0;
  r->ltype[1] |= 128;
  r->lake2link[1] = 1;
  r->julian_time += dt / 86400.0;
  const double lake1 = r->lake_volume[1];
  lateral_base_flow(r, dt);
  EXPECT_EQ(node_inflow(r, 1, 1), 0.0);
  EXPECT_NEAR(r->lake_volume[1] - lake1, (share(1) + share(2) + share(3) + share(4)) * dt, 1e-9);
}

TEST(BaseFlowTargets, StructureAtTheOutletFeedsThePoolAbove) {
  link_plan reach, structure;
  reach.nodes = 3;
  reach.down = 2;
  structure.type = 64;
  structure.nodes = 2;
  record_ptr rec = test_support::make_network({reach, structure}, 2);
  model_record* r = rec.get();
  set_pieces(r, {1, 2}, {2, 1}, {1, 2});
  set_base_flow(r, {0.5, 0.5}, {0.25, 0.75}, 1.0, 0.4, 10.0);
  alloc_routing_state(r);
  lateral_base_flow(r, 10.0);
  EXPECT_NEAR(node_inflow(r, 2, 1), 0.5 * 1.0 + 0.25 * 0.4, 1e-12);
  EXPECT_NEAR(node_inflow(r, 3, 1), 0.5 * 1.0 + 0.75 * 0.4, 1e-12);
  EXPECT_NEAR(r->sac_baseflow_delivered + r->cgw_baseflow_total, 14.0, 1e-9);
}

// Each hour's outflow reaches the channels over its hour, as the channel
// steps cover it: steps through the whole hour take exactly the hour's
// volume; outflow overdue after a gap in the steps comes in at once; water
// the stores have not handed over never does.
TEST(BaseFlowTargets, DeliveryFollowsTheHour) {
  link_plan reach;
  reach.nodes = 2;
  record_ptr rec = test_support::make_network({reach}, 2);
  model_record* r = rec.get();
  set_pieces(r, {1, 1}, {1, 2}, {1, 2});
  set_base_flow(r, {0.5, 0.5}, {0.5, 0.5}, 0.6, 0.2, 0.0);
  alloc_routing_state(r);
  double in = 0.0;
  for (int step = 1; step <= 60; ++step) {
    r->julian_time = 1.0 + step * 60.0 / 86400.0;
    in += lateral_base_flow(r, 60.0);
  }
  EXPECT_NEAR(in, 0.8 * 3600.0, 1e-9);
  EXPECT_NEAR(r->sac_baseflow_delivered, 0.6 * 3600.0, 1e-9);
  EXPECT_NEAR(r->sac_baseflow_in_transit, 0.0, 1e-9);
  EXPECT_NEAR(r->cgw_baseflow_total, 0.2 * 3600.0, 1e-9);

  struct delivery_case {
    const char* what;
    double transit, elapsed, expected;  // m3 of Sacramento water, s into the hour, m3 delivered
  } cases[] = {
      {"a gap in the steps left 500 m3 overdue", 0.6 * 3600.0 + 500.0, 60.0, 0.6 * 60.0 + 500.0},
      {"the hour is over before the store's next step", 0.6 * 90.0, 3600.0 + 30.0, 0.6 * 90.0},
      {"the store has handed nothing over", 0.0, 60.0, 0.0},
  };
  for (const delivery_case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_qlat(r);
    r->sac_baseflow_delivered = 0.0;
    r->sac_baseflow_in_transit = c.transit;
    r->cgw_baseflow_in_transit = 0.0;
    r->julian_time = 2.0;
    r->sacramento_next_time = 2.0 + (3600.0 - c.elapsed) / 86400.0;
    EXPECT_NEAR(lateral_base_flow(r, 60.0), c.expected, 1e-9);
    EXPECT_NEAR(r->sac_baseflow_delivered, c.expected, 1e-9);
    EXPECT_NEAR(r->sac_baseflow_in_transit, c.transit - c.expected, 1e-9);
    EXPECT_NEAR((node_inflow(r, 1, 1) + node_inflow(r, 2, 1)) * 60.0, c.expected, 1e-9);
  }
}

}  // namespace
