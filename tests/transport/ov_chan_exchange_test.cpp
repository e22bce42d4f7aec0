// A plane draining over the banks into a channel with a rain-borne tracer:
// the bank exchange hands each grid-stream entry's water to the overland
// constituent exchange, the grams the cells give are the grams the channel
// nodes take, and plane, channel and outlet together keep the tracer to
// round-off.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "base/base.h"
#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "output/output.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/program_runner.h"
#include "surface/surface.h"
#include "transport/transport.h"

using test_support::record_ptr;

namespace {

constexpr int rows = 4, cols = 6;

// The plane slopes toward its last column; the cells of that column lie
// along one trapezoid link of `rows` nodes, one node per cell.
record_ptr plane_with_channel(double dt) {
  test_support::overland_grid_fixture spec;
  spec.rows = rows;
  spec.cols = cols;
  spec.gridsize = 10.0;
  spec.dt = dt;
  spec.outlet_row = rows;
  spec.outlet_col = cols;
  spec.elevation = [](int row, int col) { return 1.0 - 0.01 * col - 0.005 * row; };
  record_ptr rec = test_support::make_overland_record(spec);
  model_record* r = rec.get();
  const int n = r->num_active_cells;
  r->ov_con_trans = 1;
  r->chan_con_trans = 1;
  r->con_trans_any = 1;
  r->chan_explic = 1;
  r->rain_rate.alloc(n);
  r->ov_depth_old.alloc(n);
  add_constituents(r, 1, n, 0);
  ensure_ov_constituent_tables(r);
  r->precip_conc[1] = 3.0;
  r->ov_contam_interval_days = r->timestep_days;
  r->ov_contam_interval_seconds = r->timestep_seconds;
  double* next[] = {&r->ov_contam_next_time, &r->ov_contam_precip_next_time,
                    &r->ov_contam_infil_next_time, &r->ov_contam_exch1_next_time,
                    &r->ov_contam_exch2_next_time, &r->ov_contam_lateral_next_time};
  double* last[] = {&r->ov_contam_last_time, &r->ov_contam_precip_last_time,
                    &r->ov_contam_infil_last_time, &r->ov_contam_exch1_last_time,
                    &r->ov_contam_exch2_last_time, &r->ov_contam_lateral_last_time};
  for (double* t : next) *t = r->overland_next_time;
  for (double* t : last) *t = r->overland_last_time;
  r->infil_next_time = r->overland_next_time;
  r->kinetics_timestep_factor = 1.0;

  // The channel.
  const int nodes = rows, L = 2, N = nodes + 1;
  const double dx = 10.0;
  r->num_links = 1;
  r->num_links_alloc = 2;
  r->maxnodes = nodes;
  r->maxnodes_plus1 = nodes + 1;
  r->link_node_size = 2 * (nodes + 1);
  for (auto* a : {&r->ltype, &r->ldex, &r->nx, &r->nx1, &r->og_nx1, &r->dslink, &r->ndep})
    a->alloc(L);
  r->link_dx.alloc(L);
  r->inv_mannings_n.alloc(L);
  r->uslinks.alloc(L, 1);
  for (auto* a : {&r->bel, &r->yp, &r->stream_area, &r->stream_flow, &r->chan_depth, &r->conv,
                  &r->bottom, &r->sslope, &r->bankfull_dep, &r->qp_vol, &r->qp_vol_sed,
                  &r->area_old})
    a->alloc(N, L);
  r->ltype[1] = 4;
  r->ldex[1] = 1;
  r->nx[1] = r->nx1[1] = r->og_nx1[1] = nodes;
  r->link_dx[1] = dx;
  r->inv_mannings_n[1] = 1.0 / 0.03;
  for (int j = 1; j <= nodes; ++j) {
    const int cell = test_support::cell_at(r, j, cols);
    r->bel[j][1] = r->cell_elevation[cell] - 1.0;
    r->yp[j][1] = r->bel[j][1];
    r->bottom[j][1] = 2.0;
    r->sslope[j][1] = 1.0;
    r->bankfull_dep[j][1] = 3.0;
  }
  r->max_courant_number = 0.04;
  r->num_stream_cells = nodes;
  r->gst_max_nodes = 1;
  r->gst_ncellsingrid.alloc(nodes);
  for (auto* a : {&r->gst_link, &r->gst_node, &r->gst_gnum})
    a->alloc(nodes, 1);
  for (auto* a : {&r->gst_pct, &r->gst_qlat, &r->gst_Vlat}) a->alloc(nodes, 1);
  for (int s = 1; s <= nodes; ++s) {
    r->gst_ncellsingrid[s] = 1;
    r->gst_link[s][1] = 1;
    r->gst_node[s][1] = s;
    r->gst_gnum[s][1] = test_support::cell_at(r, s, cols);
    r->gst_pct[s][1] = 1.0;
  }
  init_channel_state(r);
  r->chan_contam_out_name.clear();  // no output file
  setup_chan_contam(r);
  init_chan_contam_state(r);
  r->chan_contam_next_time = r->chan_contam_outlet_next_time = r->overland_next_time;
  r->chan_contam_last_time = r->chan_contam_outlet_last_time = r->overland_last_time;
  return rec;
}

double sum_row(const array2d<double>& t, int c, int n) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += t[c][i];
  return s;
}

double pending_lateral(const model_record* r, int c) {
  const double* p = r->chan_qlat_mass.data() + c * (r->link_node_size + 1);
  double s = 0.0;
  for (int k = 0; k <= r->link_node_size; ++k) s += p[k];
  return s;
}

double node_mass(const model_record* r, int c) {
  double s = 0.0;
  for (int j = 1; j <= r->nx[1]; ++j) s += r->stream_mass.row(c)[r->maxnodes_plus1 + j];
  return s;
}

// One model time step of rain at mm_h over the plane, its bank exchange and
// the channel; adds the rain and the outlet water of the step, m3. With
// `dry_node` the routing is taken to have emptied the upper node.
void model_step(model_record* r, double dt, double mm_h, double& rain, double& outlet_water,
                bool dry_node = false) {
  const int n = r->num_active_cells;
  for (int i = 1; i <= n; ++i) {
    r->rain_rate[i] = mm_h;
    r->ov_depth[i] += mm_h * dt / 3.6e6;
    rain += mm_h * dt / 3.6e6 * r->gridsize * r->gridsize;
  }
  r->rain_on_flag = mm_h > 0.0 ? 1 : 0;
  test_support::advance_to_next_overland_step(r);
  overland_flow_step(r);
  ov_contam_exchange_step(r);
  ov_contam_transport_step(r);
  ASSERT_EQ(status.code, 0);

  for (int j = 1; j <= r->nx[1]; ++j) r->area_old[j][1] = r->stream_area[j][1];
  double loss = 0.0, gain = 0.0;
  lateral_inflow(r, dt, loss, gain);
  // Each grid-stream entry holds the water its cell sent over the bank.
  ASSERT_EQ(r->ov_chan_entries.size(), static_cast<std::size_t>(rows));
  for (int k = 1; k <= rows; ++k)
    ASSERT_NEAR(r->ov_chan_entries[k - 1].volume, r->gst_qlat[k][1] * dt, 1e-15);
  ASSERT_EQ(ex_flow_route(r, dt, 0.04, r->julian_time), 0);
  outlet_water += r->chan_outlet_vol_step;
  for (int j = 1; j <= r->nx[1]; ++j) r->qlat[j][1] = r->qlat_base[j][1] = 0.0;
  if (dry_node) r->stream_area[1][1] = 0.0;
  r->chan_next_time = r->julian_time + r->timestep_days;
  chan_contam_exchange_step(r);
  chan_contam_transport_step(r);
  ASSERT_EQ(status.code, 0);
}

TEST(OverlandChannelExchange, CellsGiveWhatTheNodesTakeAndTheTracerBalances) {
  status = status_record();
  const double dt = 10.0;
  record_ptr rec = plane_with_channel(dt);
  model_record* r = rec.get();
  ASSERT_EQ(status.code, 0);
  const int n = r->num_active_cells;
  ASSERT_EQ(r->ov_chan_entries.size(), 0u);
  // The overland exchange writes into the rows the channel reads.
  ASSERT_NE(r->chan_qlat_mass_rows, nullptr);
  EXPECT_EQ(r->chan_qlat_mass_rows[1], r->chan_qlat_mass.data() + (r->link_node_size + 1));

  double rain = 0.0, outlet_water = 0.0;
  for (int s = 0; s < 360; ++s) {
    model_step(r, dt, s < 180 ? 30.0 : 0.0, rain, outlet_water);
    if (HasFatalFailure()) return;
  }
  ASSERT_GT(outlet_water, 0.2 * rain);

  const double rain_g = 1000.0 * r->OV_PRECIP_MASS[1] + sum_row(r->precip_mass_acc, 1, n);
  EXPECT_NEAR(rain_g, 3.0 * rain, 1e-9 * rain_g);
  const double cleared = 1000.0 * r->event_ov_neg_mass[1];
  const double ov_water = sum_row(r->ov_mass, 1, n);
  const double ov_owed = sum_row(r->qlat_mass_acc, 1, n);  // booked to the nodes, still on the cells
  const double cells_gave = 1000.0 * r->OV_QLAT_MASS[1] + ov_owed;
  const double nodes_took = 1000.0 * r->chan_run_totals.ov_in[1] + pending_lateral(r, 1);
  ASSERT_GT(1000.0 * r->chan_run_totals.ov_in[1], 0.5 * rain_g);
  EXPECT_NEAR(cells_gave, nodes_took, 1e-12 * rain_g);
  // The plane alone, then plane, channel and outlet together.
  EXPECT_NEAR(rain_g + cleared, ov_water + 1000.0 * r->OV_QLAT_MASS[1], 1e-10 * rain_g);
  const double outlet = 1000.0 * r->chan_run_totals.outlet[1];
  const double cleanup = 1000.0 * r->chan_run_totals.cleanup[1];
  const double total = ov_water - ov_owed + node_mass(r, 1) + pending_lateral(r, 1) + outlet + cleanup;
  EXPECT_NEAR(rain_g + cleared, total, 1e-10 * rain_g);
  // All the water is rain at 3 g/m3: so is what leaves the outlet.
  EXPECT_NEAR(outlet / outlet_water, 3.0, 0.03);

  // The run summary's budgets close as well: the plane's final mass is what
  // its cells hold, though the channel took the last step's water after the
  // transport step.
  test_support::temp_folder dir;
  ASSERT_TRUE(file_open("w", r->summary_file, dir.file("run.sum")));
  write_transport_run_summary(r);
  file_close(r->summary_file);
  EXPECT_NEAR(r->OV_MASS_FINAL[1], ov_water / 1000.0, 1e-12 * rain_g);
  EXPECT_LT(std::fabs(r->OV_MASS_ERROR[1]), 1e-9);
  EXPECT_LT(std::fabs(r->chan_mass_error[1]), 1e-9);
  // The watershed's misses only what the cells gave and the nodes have not
  // taken yet.
  const double in_flight = pending_lateral(r, 1) - ov_owed;
  EXPECT_NEAR(r->GLOBAL_MASS_CON_ERROR[1], 100.0 * in_flight / rain_g, 1e-9);
  status = status_record();
}

// The routing empties the upper node in the last step: the channel clean-up
// takes its tracer, and the watershed's budget books it with the mass out.
TEST(OverlandChannelExchange, TheWatershedBooksWhatTheChannelCleanUpTakes) {
  status = status_record();
  const double dt = 10.0;
  record_ptr rec = plane_with_channel(dt);
  model_record* r = rec.get();
  ASSERT_EQ(status.code, 0);
  double rain = 0.0, outlet_water = 0.0;
  for (int s = 0; s < 240; ++s) {
    model_step(r, dt, s < 180 ? 30.0 : 0.0, rain, outlet_water, s == 239);
    if (HasFatalFailure()) return;
  }
  const int n = r->num_active_cells;
  const double rain_g = 1000.0 * r->OV_PRECIP_MASS[1] + sum_row(r->precip_mass_acc, 1, n);
  const double cleanup = r->chan_run_totals.cleanup[1];
  ASSERT_GT(1000.0 * cleanup, 1e-3 * rain_g);
  test_support::temp_folder dir;
  ASSERT_TRUE(file_open("w", r->summary_file, dir.file("run.sum")));
  write_transport_run_summary(r);
  file_close(r->summary_file);
  EXPECT_LT(std::fabs(r->chan_mass_error[1]), 1e-9);
  const double in_flight = pending_lateral(r, 1) - sum_row(r->qlat_mass_acc, 1, n);
  EXPECT_NEAR(r->GLOBAL_MASS_CON_ERROR[1], 100.0 * in_flight / rain_g, 1e-9);
  EXPECT_NEAR(r->GLOBAL_MASS_OUT[1], r->chan_run_totals.outlet[1] + cleanup, 1e-12 * rain_g);
  status = status_record();
}

}  // namespace
