// A losing stream under channel routing and without it: the outlet flow of a rectangular
// link losing K/M b y through its bed against the integrated steady profile
// dQ/dx = -(K/M) b y_n(Q), and the river-to-groundwater volume against both
// the aquifer's storage gain and the channel's deficit. Also the river-bed
// checks of the set-up and a node that the seepage would drain below empty.
#include <cmath>

#include <gtest/gtest.h>

#include "base/base.h"
#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "run/model_record.h"
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"
#include "transport/transport.h"

using test_support::record_ptr;

namespace {

constexpr double day = 86400.0;

// One link of `nodes` nodes dx apart (bottom b, side slope z, Manning n, bed
// slope s), each node in its own grid cell of width dx over an aquifer of
// porosity 0.2 whose water table lies `below` m under the bed; cells of
// type 4, K_RIVER k (m/h), M_RIVER 1 m.
record_ptr make_losing_link(int nodes, double dx, double b, double z, double n, double s,
                            double k, double below) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->chan_explic = 1;
  r->stream_loss = 1;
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
                  &r->bottom, &r->sslope, &r->sslope2, &r->bankfull_dep, &r->qp_vol,
                  &r->qp_vol_sed, &r->Krb, &r->Mrb})
    a->alloc(N, L);
  r->table_num.alloc(N, L);
  r->ltype[1] = 4;
  r->ldex[1] = 1;
  r->nx[1] = r->nx1[1] = r->og_nx1[1] = nodes;
  r->link_dx[1] = dx;
  r->inv_mannings_n[1] = 1.0 / n;
  for (int j = 1; j <= nodes; ++j) {
    r->bel[j][1] = 100.0 - s * dx * (j - 1);
    r->yp[j][1] = r->bel[j][1];
    r->bottom[j][1] = b;
    r->sslope[j][1] = z;
    r->bankfull_dep[j][1] = 3.0;
    r->Krb[j][1] = k;
    r->Mrb[j][1] = 1.0;
  }
  r->max_courant_number = 0.04;
  r->gridsize = dx;
  // The cells and their aquifer.
  const int cells = nodes;
  r->rows = 1;
  r->cols = cells;
  r->num_active_cells = cells;
  r->mask.alloc(2, cells + 1);
  for (owning_array<int>* p :
       {&r->abovecon, &r->belowcon, &r->leftcon, &r->rightcon, &r->gwbound, &r->yes_exfil})
    p->alloc(cells);
  for (owning_array<double>* p :
       {&r->ov_depth, &r->cell_elevation, &r->ov_roughness, &r->water_table_elev,
        &r->aquifer_bottom_elev, &r->gw_kx, &r->gw_ky, &r->gw_dx, &r->gw_dy, &r->gw_storage,
        &r->aquifer_porosity, &r->gw_static_flux, &r->gw_unsat_exchange, &r->gw_pumping,
        &r->gw_bound_flux})
    p->alloc(cells);
  r->num_stream_cells = cells;
  r->gst_max_nodes = 1;
  r->gst_ncellsingrid.alloc(cells);
  for (owning_array2d<int>* t : {&r->gst_link, &r->gst_node, &r->gst_gnum}) t->alloc(cells, 1);
  r->gst_pct.alloc(cells, 1);
  r->gst_qlat.alloc(cells, 1);
  for (int c = 1; c <= cells; ++c) {
    r->mask[1][c] = c;
    r->leftcon[c] = c > 1 ? c - 1 : 0;
    r->rightcon[c] = c < cells ? c + 1 : 0;
    r->gwbound[c] = 4;
    r->ov_roughness[c] = 0.05;
    r->cell_elevation[c] = r->bel[c][1] + 3.0;
    r->water_table_elev[c] = r->bel[c][1] - below;
    r->aquifer_bottom_elev[c] = r->bel[c][1] - below - 20.0;
    r->gw_kx[c] = r->gw_ky[c] = 1e-6;
    r->gw_dx[c] = r->gw_dy[c] = dx;
    r->aquifer_porosity[c] = r->gw_storage[c] = 0.2;
    r->gst_ncellsingrid[c] = 1;
    r->gst_link[c][1] = 1;
    r->gst_node[c][1] = c;
    r->gst_gnum[c][1] = c;
    r->gst_pct[c][1] = 1.0;
  }
  r->water_table_flag = 1;
  r->gw_simulation = 1;
  r->inf_redist = 1;  // the two-zone soil path solves the aquifer
  r->infil_layers_flag = 1;
  r->soil_moist_depth = 50.0;
  r->gw_relax_coeff = 1.0;
  r->gw_lsor_con = 1e-13;
  r->gw_lsor_dir = 1;
  r->gw_interval_seconds = 3600.0;
  r->gw_interval_days = 3600.0 / day;
  r->gw_next_time = r->gw_interval_days;
  return rec;
}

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

double aquifer_water(const model_record* r) {
  double v = 0.0;
  const double a = r->gridsize * r->gridsize;
  for (int i = 1; i <= r->num_active_cells; ++i)
    v += (r->water_table_elev[i] - r->aquifer_bottom_elev[i]) * r->aquifer_porosity[i] * a;
  return v;
}

class routed_seepage : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
};

// 2 km of rectangular channel (6 m wide, n 0.035, slope 0.002) fed 5 m3/s,
// losing 0.3 m/h through a 1 m bed over a water table 3 m down: after 4 h
// the outlet carries what the steady profile leaves.
TEST_F(routed_seepage, losing_stream_matches_the_steady_profile_and_books_its_seepage) {
  const double b = 6.0, n = 0.035, s0 = 0.002, K = 0.3 / 3600.0, Q0 = 5.0, dx = 50.0;
  record_ptr rec = make_losing_link(40, dx, b, 0.0, n, s0, 0.3, 3.0);
  model_record* r = rec.get();
  r->first_order_chan_q = Q0;
  ASSERT_TRUE(setup_stream_aquifer(r));
  ASSERT_NE(r->gst_qriv.data(), nullptr);
  ASSERT_NE(r->chan_seep_vol.data(), nullptr);
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  const double aquifer0 = aquifer_water(r);

  double outlet = 0.0;
  const int steps = 240;
  for (int step = 1; step <= steps; ++step) {
    r->julian_time = step * 60.0 / day;
    ASSERT_GE(ex_flow_route(r, 60.0, 0.02, r->julian_time), 0);
    outlet += r->chan_outlet_vol_step;
    groundwater_step(r);
    ASSERT_EQ(status.fatal, 0);
  }
  // Steady profile by RK4 over the 40 nodes' length (the first node's
  // half-length upstream of node 1 also loses in the scheme: integrate 2 km).
  auto dq = [&](double q) { return -K * b * normal_depth(q, b, 0.0, n, s0); };
  double Q = Q0;
  const double h = 10.0;
  for (int i = 0; i < 200; ++i) {
    const double k1 = dq(Q), k2 = dq(Q + 0.5 * h * k1), k3 = dq(Q + 0.5 * h * k2),
                 k4 = dq(Q + h * k3);
    Q += h / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
  }
  EXPECT_NEAR(Q, 4.192, 0.001);
  EXPECT_NEAR(r->stream_flow[40][1], Q, 0.01 * Q);

  // The last hour's seepage waits in chan_seep_vol for the next solve.
  double pending = 0.0;
  for (int c = 1; c <= 40; ++c) pending -= r->chan_seep_vol[c];
  const double seepage = r->vol_river_to_gw - r->vol_gw_to_river;
  const double inflow = Q0 * steps * 60.0;
  const double deficit = inflow - outlet - routed_node_volume(r, false) + r->vol_chan_area_clip;
  EXPECT_GT(seepage, 0.0);
  EXPECT_NEAR(seepage, aquifer_water(r) - aquifer0, 1e-9 * seepage);
  EXPECT_NEAR(seepage + pending, deficit, 1e-9 * deficit);
  EXPECT_NEAR(seepage + pending, deficit, 0.01 * deficit);
}

// The routed seepage of each grid-stream entry is booked once more per entry
// for the channel constituents: the same volumes the aquifer's next solve
// takes, so a losing reach's tracer leaves with the water that seeped.
TEST_F(routed_seepage, entry_seepage_is_the_aquifers_and_carries_the_stream_tracer) {
  const int nodes = 10;
  record_ptr rec = make_losing_link(nodes, 50.0, 6.0, 0.0, 0.035, 0.002, 0.3, 3.0);
  model_record* r = rec.get();
  r->first_order_chan_q = 5.0;
  ASSERT_TRUE(setup_stream_aquifer(r));
  r->chan_con_trans = 1;
  add_constituents(r, 1, r->num_active_cells, 0);
  r->chan_contam_out_name.clear();  // no output file
  setup_chan_contam(r);
  ASSERT_EQ(status.code, 0);
  ASSERT_NE(r->gst_gw_exchange_vol.data(), nullptr);
  init_channel_state(r);
  for (int step = 1; step <= 30; ++step) {
    r->julian_time = step * 60.0 / day;
    ASSERT_GE(ex_flow_route(r, 60.0, 0.02, r->julian_time), 0);
  }
  double seeped = 0.0;
  for (int i = 1; i <= r->num_stream_cells; ++i) {
    const int cell = r->gst_gnum[i][1];
    EXPECT_DOUBLE_EQ(r->gst_gw_exchange_vol[i][1], r->chan_seep_vol[cell]) << i;
    seeped += r->gst_gw_exchange_vol[i][1];
  }
  ASSERT_LT(seeped, 0.0);  // a losing reach
  // Losses carry the node's concentration.
  double* conc = r->stream_conc.row(1);
  for (int j = 1; j <= nodes; ++j) conc[r->maxnodes_plus1 + j] = 2.0;
  chan_contam_gw_exchange(r, 1, 1800.0);
  const double* pending = r->chan_gw_mass.data() + (r->link_node_size + 1);
  double mass = 0.0;
  for (int k = 0; k <= r->link_node_size; ++k) mass += pending[k];
  EXPECT_NEAR(mass, 2.0 * seeped, 1e-12 * std::fabs(seeped));
}

// Without a groundwater model the routed seepage goes straight to the run's
// totals; a node the seepage would drain below empty loses only what it holds.
TEST_F(routed_seepage, without_an_aquifer_the_totals_take_it_and_a_drying_node_is_cut) {
  record_ptr rec = make_losing_link(10, 50.0, 6.0, 0.0, 0.035, 0.002, 3600.0 * 0.05, 3.0);
  model_record* r = rec.get();
  r->gw_simulation = 0;
  r->water_table_flag = 0;
  r->first_order_chan_q = 0.5;  // a small flow on a very leaky bed: the reach runs dry
  ASSERT_TRUE(setup_stream_aquifer(r));
  init_channel_state(r);
  double outlet = 0.0;
  for (int step = 1; step <= 60; ++step) {
    ASSERT_GE(ex_flow_route(r, 60.0, 0.02, 0.0), 0);
    outlet += r->chan_outlet_vol_step;
  }
  const double deficit = 0.5 * 3600.0 - outlet - routed_node_volume(r, false) + r->vol_chan_area_clip;
  EXPECT_GT(r->vol_river_to_gw, 0.0);
  EXPECT_EQ(r->vol_gw_to_river, 0.0);
  EXPECT_NEAR(r->vol_river_to_gw, deficit, 1e-9 * deficit);
  for (int j = 1; j <= 10; ++j) EXPECT_GE(r->stream_area[j][1], 0.0);
}

TEST_F(routed_seepage, river_beds_that_cannot_exchange_are_refused) {
  struct {
    double k, m;
    bool ok;
  } cases[] = {{0.3, 1.0, true}, {0.0, 1.0, true}, {0.3, 0.0, false},
               {0.3, -1.0, false}, {-0.1, 1.0, false}};
  for (const auto& c : cases) {
    status_clear();
    record_ptr rec = make_losing_link(3, 50.0, 6.0, 0.0, 0.035, 0.002, 0.3, 3.0);
    model_record* r = rec.get();
    r->Krb[2][1] = c.k;
    r->Mrb[2][1] = c.m;
    const std::string out = test_support::console_of([&] { EXPECT_EQ(setup_stream_aquifer(r), c.ok); });
    EXPECT_EQ(status.code, c.ok ? 0 : 4000);
    if (!c.ok) {
      EXPECT_NE(out.find("link 1 node 2"), std::string::npos) << out;
    }
  }
  // A lake link's nodes do not exchange: their beds are not checked.
  status_clear();
  record_ptr rec = make_losing_link(3, 50.0, 6.0, 0.0, 0.035, 0.002, 0.3, 3.0);
  rec->ltype[1] = 32;
  rec->Mrb[2][1] = 0.0;
  EXPECT_TRUE(setup_stream_aquifer(rec.get()));
}


// Without routing, a losing-only network gives its seepage from the node
// areas (a node about to empty gives what it holds), the aquifer's volumes
// match the channel's loss, and the sections follow the new areas.
TEST_F(routed_seepage, losing_network_without_routing_seeps_from_its_node_areas) {
  const double K = 0.3 / 3600.0, b = 6.0, dx = 50.0, dt = 3600.0;
  record_ptr rec = make_losing_link(4, dx, b, 0.0, 0.035, 0.002, 0.3, 3.0);
  model_record* r = rec.get();
  ASSERT_TRUE(setup_stream_aquifer(r));
  init_channel_state(r);
  const double y[] = {0.0, 0.5, 0.4, 0.3, 0.2};
  r->Krb[4][1] = 3.6;  // node 4 would lose 3.6 times what it holds within the hour
  for (int j = 1; j <= 4; ++j) r->stream_area[j][1] = b * y[j];
  ex_section(r, 1);
  double before = 0.0;
  for (int j = 1; j <= 4; ++j) before += r->stream_area[j][1] * dx;
  r->gst_gw_exchange_vol.alloc(r->num_stream_cells, 1);  // the channel constituents' account
  r->channel_water_flag = 0;
  r->julian_time = 1.0;
  seep_without_routing(r, dt);
  ASSERT_EQ(status.fatal, 0);
  EXPECT_EQ(r->gw_stream_mode, 2);
  EXPECT_EQ(r->channel_water_flag, 0);
  double after = 0.0, taken = 0.0;
  for (int j = 1; j <= 4; ++j) {
    after += r->stream_area[j][1] * dx;
    taken -= r->chan_seep_vol[j];
    const double expected = j < 4 ? b * y[j] - K * y[j] / 1.0 * b * dt : 0.0;
    EXPECT_NEAR(r->stream_area[j][1], expected, 1e-12) << j;
    EXPECT_NEAR(r->chan_depth[j][1], r->stream_area[j][1] / b, 1e-9) << j;
  }
  EXPECT_NEAR(before - after, taken, 1e-12 * taken);
  EXPECT_NEAR(-r->chan_seep_vol[4], b * y[4] * dx, 1e-15);  // all it held
  for (int i = 1; i <= r->num_stream_cells; ++i)
    EXPECT_DOUBLE_EQ(r->gst_gw_exchange_vol[i][1], r->chan_seep_vol[r->gst_gnum[i][1]]) << i;
}

// A node gaining from the aquifer starts the routing at once, at the
// groundwater interval halved to an hour or less.
TEST_F(routed_seepage, a_gaining_node_starts_the_routing) {
  record_ptr rec = make_losing_link(3, 50.0, 6.0, 0.0, 0.035, 0.002, 0.3, 3.0);
  model_record* r = rec.get();
  ASSERT_TRUE(setup_stream_aquifer(r));
  init_channel_state(r);
  r->water_table_elev[2] = r->bel[2][1] + 0.5;  // above the dry bed
  r->gw_interval_seconds = 3.0 * 3600.0;
  r->gw_interval_days = 3.0 / 24.0;
  r->channel_water_flag = 0;
  r->julian_time = 2.0;
  seep_without_routing(r, 3.0 * 3600.0);
  EXPECT_EQ(r->gw_stream_mode, 1);
  EXPECT_EQ(r->channel_water_flag, 1);
  EXPECT_DOUBLE_EQ(r->chan_interval_seconds, 2700.0);
  EXPECT_DOUBLE_EQ(r->chan_next_time, 2.0);
  EXPECT_DOUBLE_EQ(r->chan_last_time, 2.0 - 3.0 / 24.0);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(r->chan_seep_vol[c], 0.0);  // routing carries it
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(r->stream_area[j][1], 0.0);
}


// Without routing, a channel lake with an MLAKE bed loses through it into the
// aquifer's next solve, and gives no more than it holds.
TEST_F(routed_seepage, a_lake_without_routing_seeps_no_more_than_it_holds) {
  record_ptr rec = make_losing_link(3, 50.0, 6.0, 0.0, 0.035, 0.002, 0.3, 3.0);
  model_record* r = rec.get();
  r->chan_lake_flag = 1;
  r->lake_loss_flag = 1;
  r->num_lakes = 1;
  r->lake_mask.alloc(3);
  r->ksat.alloc(3);
  for (owning_array<double>* p : {&r->lake_bed_thickness, &r->lake_wse, &r->lake_volume})
    p->alloc(1);
  r->calc_loss.alloc(1);
  r->calc_loss[1] = 1;
  r->lake_bed_thickness[1] = 2.0;  // m
  r->lake_volume[1] = 30.0;
  for (int c = 1; c <= 2; ++c) {
    r->lake_mask[c] = 1;
    r->gwbound[c] = 7;
    r->ksat[c] = 1e-5;
  }
  r->lake_wse[1] = r->cell_elevation[1] + 0.5;  // 0.5 m over cell 1, below cell 2's ground
  r->cell_elevation[2] = r->lake_wse[1] - 0.5;  // also 0.5 m deep
  ASSERT_TRUE(setup_stream_aquifer(r));
  init_channel_state(r);
  r->channel_water_flag = 0;
  seep_without_routing(r, 3600.0);
  ASSERT_EQ(status.fatal, 0);
  const double q = -1e-5 * 0.5 / 2.0 * 50.0;  // m2/s per cell
  EXPECT_NEAR(r->lake_seep_rate[1], q, 1e-18);
  EXPECT_NEAR(r->lake_seep_vol[1], q * 3600.0 * 50.0, 1e-12);   // -22.5 m3
  EXPECT_NEAR(r->lake_seep_vol[2], -(30.0 + q * 3600.0 * 50.0), 1e-12);  // the 7.5 m3 left
  EXPECT_NEAR(r->lake_volume[1], 0.0, 1e-12);
  EXPECT_EQ(r->lake_seep_vol[3], 0.0);
}


// Two days of the routed stream over its aquifer with a held downstream end,
// a well and deep leakage, the water table starting 1.5 m over the bed in
// the head reach and 0.2 m under it below: the aquifer's storage change is
// its booked inputs and boundary flux, and the channel's deficit is the
// seepage booked both ways.
TEST_F(routed_seepage, two_days_of_stream_and_aquifer_keep_every_volume_booked) {
  record_ptr rec = make_losing_link(40, 50.0, 6.0, 0.0, 0.035, 0.002, 0.3, 0.2);
  model_record* r = rec.get();
  r->first_order_chan_q = 2.0;
  r->gwbound[40] = 2;  // held at its start head
  r->gw_static_flux[20] = 2e-6;
  r->gw_leakage_rate = 0.01;  // cm/h
  for (int c = 1; c <= 40; ++c) r->gw_kx[c] = r->gw_ky[c] = 1e-4;
  for (int c = 1; c <= 10; ++c) r->water_table_elev[c] = r->bel[c][1] + 1.5;  // a gaining head reach
  ASSERT_TRUE(setup_stream_aquifer(r));
  init_channel_state(r);
  const double aquifer0 = aquifer_water(r);
  double outlet = 0.0;
  const int steps = 2 * 24 * 60;
  int gaining = 0;
  for (int step = 1; step <= steps; ++step) {
    r->julian_time = step * 60.0 / day;
    const int result = ex_flow_route(r, 60.0, 0.02, r->julian_time);
    ASSERT_GE(result, 0);
    if (result == 1) ++gaining;
    outlet += r->chan_outlet_vol_step;
    groundwater_step(r);
    ASSERT_EQ(status.fatal, 0);
  }
  EXPECT_GT(gaining, 0);
  double pending = 0.0;
  for (int c = 1; c <= 40; ++c) pending += r->chan_seep_vol[c];  // + = out of the aquifer
  const double net_to_aquifer = r->vol_river_to_gw - r->vol_gw_to_river;
  const double flux = std::fabs(r->gw_total_inputs) + std::fabs(r->gw_boundary_flux_vol);
  EXPECT_LT(std::fabs(aquifer_water(r) - aquifer0 - r->gw_total_inputs - r->gw_boundary_flux_vol),
            1e-7 * flux);
  const double deficit = 2.0 * steps * 60.0 - outlet - routed_node_volume(r, false) +
                         r->vol_chan_area_clip;
  EXPECT_NEAR(net_to_aquifer - pending, deficit, 1e-9 * 2.0 * steps * 60.0);
  EXPECT_GT(r->vol_river_to_gw, 0.0);
  EXPECT_GT(r->vol_gw_to_river, 0.0);
}

}  // namespace
