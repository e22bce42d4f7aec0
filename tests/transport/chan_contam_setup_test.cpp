// Channel constituent set-up and the source and sink sub-steps: borrowed
// nutrient rows, the starting state, the output file, and the pending
// masses of decay, outlet and stream-aquifer exchange with their booking.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "support/program_runner.h"
#include "transport/chan_contam_fixture.h"

namespace {

using chan_test::link_spec;
using chan_test::make_network;

// Element k of constituent 1 in a flat per-constituent node array.
double& first(const owning_array<double>& a, const model_record* r, int k) {
  return a[r->link_node_size + 1 + k];
}

TEST(ChanContamSetup, NutrientRowsAreBorrowedAndDryNodesStartClean) {
  nsm_data nsm;  // outlives the record, whose tables only borrow its rows
  auto rec = make_network({link_spec{4, 4, 0, 0}}, 10.0, 2.0, 10, 0, 0.0, 2);
  model_record* r = rec.get();
  r->constituent_type.data[1] = 1;
  const int N = r->link_node_size;
  for (int s = 0; s < nsm_water_species; ++s) nsm_species_alloc(nsm.st.species[s], N, "species");
  nsm.st.dispersion.assign(static_cast<size_t>(N) + 1, 0.0);
  r->nsm_object = &nsm;
  r->init_chan_conc = 4.0;
  r->chan_disp_coef = 2.0;
  r->stream_area[2][1] = 0.0;
  test_support::temp_folder dir;
  r->chan_contam_out_name = dir.file("con_output");
  setup_chan_contam(r);
  init_chan_contam_state(r);
  ASSERT_EQ(r->stream_conc.n, 10);
  EXPECT_NE(r->stream_conc.row(1), nsm.st.species[0].conc.data);  // the contaminant's own row
  for (int s = 0; s < nsm_water_species; ++s) {
    EXPECT_EQ(r->stream_conc.row(2 + s), nsm.st.species[s].conc.data);
    EXPECT_EQ(r->stream_mass.row(2 + s), nsm.st.species[s].mass.data);
    EXPECT_EQ(r->chan_disp_rows.row(2 + s), nsm.st.dispersion.data());
  }
  const int M = r->maxnodes_plus1;
  EXPECT_DOUBLE_EQ(nsm.st.species[0].conc.data[M + 1], 4.0);
  EXPECT_DOUBLE_EQ(nsm.st.species[0].mass.data[M + 1], 4.0 * 2.0 * 10.0);
  EXPECT_EQ(r->stream_conc.row(1)[M + 2], 0.0);  // dry at the start
  EXPECT_DOUBLE_EQ(nsm.st.dispersion[M + 3], 2.0);
  EXPECT_DOUBLE_EQ(first(r->chan_decay_rate, r, M + 3), 0.0);
  EXPECT_NEAR(r->chan_mass_run_init[1], 3 * 4.0 * 20.0 / 1000.0, 1e-15);
  // The channel constituent file exists and stays empty.
  EXPECT_TRUE(r->chan_contam_out_file.is_open());
  file_close(r->chan_contam_out_file);
  std::ifstream f(dir.file("con_output"));
  EXPECT_TRUE(f.good());
  EXPECT_EQ(f.peek(), std::ifstream::traits_type::eof());
  r->nsm_object = nullptr;
}

TEST(ChanContamSetup, OutputFileThatCannotOpenStopsTheRun) {
  auto rec = make_network({link_spec{2, 4, 0, 0}}, 10.0, 1.0, 1);
  model_record* r = rec.get();
  r->chan_contam_out_name = "/no/such/folder/con_output";
  const std::string out = test_support::console_of([&] { setup_chan_contam(r); });
  EXPECT_EQ(status.code, 4000);
  EXPECT_TRUE(status.fatal);
  EXPECT_NE(out.find("Can't open /no/such/folder/con_output to write channel contam data \n"),
            std::string::npos);
  status = status_record();
}

// A closed reach of three nodes ready for the sub-steps, clocks at time 0.
test_support::record_ptr closed_reach(double conc) {
  auto rec = make_network({link_spec{3, 4, 0, 0}}, 10.0, 1.0, 1);
  model_record* r = rec.get();
  r->contam_table_flag = 1;
  r->chan_decay_coef = 86.4;  // 1e-3 per second
  r->init_chan_conc = conc;
  setup_chan_contam(r);
  init_chan_contam_state(r);
  const double d = 10.0 / 86400.0;
  r->julian_time = d;
  r->chan_interval_days = d;
  r->kinetics_timestep_factor = 1.0;
  r->chan_next_time = 2 * d;
  r->chan_contam_next_time = r->chan_contam_decay_next_time = d;
  r->chan_contam_outlet_next_time = r->chan_contam_gw_next_time = d;
  return rec;
}

TEST(ChanContamExchange, DecayOutletAndAquiferSubSteps) {
  auto rec = closed_reach(5.0);
  model_record* r = rec.get();
  const int M = r->maxnodes_plus1;
  r->area_old[2][1] = 0.0;  // no decay where the start area is 0
  r->stream_loss = 1;
  r->qriv.alloc(r->maxnodes_plus1, 2);
  r->qriv[1][1] = 0.01;   // gaining, m2/s
  r->qriv[3][1] = -0.02;  // losing
  r->chan_outlet_vol_step = 0.0;
  chan_contam_exchange_step(r);
  EXPECT_NEAR(first(r->chan_mass, r, M + 1), 10.0 * 1.0 * 10.0 * 5.0 * 1e-3, 1e-15);
  EXPECT_EQ(first(r->chan_mass, r, M + 2), 0.0);
  EXPECT_EQ(r->chan_outlet_mass[1], 0.0);
  EXPECT_DOUBLE_EQ(r->chan_contam_outlet_interval, 10.0);  // restarted all the same
  EXPECT_DOUBLE_EQ(r->chan_contam_outlet_next_time, r->chan_next_time);
  // Per-node form: t x qriv x dx, the stream's concentration without grid cells.
  EXPECT_NEAR(first(r->chan_gw_mass, r, M + 1), 10.0 * 0.01 * 10.0 * 5.0, 1e-12);
  EXPECT_NEAR(first(r->chan_gw_mass, r, M + 3), -10.0 * 0.02 * 10.0 * 5.0, 1e-12);
  // With the water table the grid-stream entries carry the exchange instead.
  auto wt = closed_reach(5.0);
  model_record* w = wt.get();
  w->stream_loss = 1;
  w->water_table_flag = 1;
  w->qriv.alloc(w->maxnodes_plus1, 2);
  w->qriv[1][1] = 0.01;
  w->num_stream_cells = 1;
  w->gst_ncellsingrid.alloc(1);
  w->gst_ncellsingrid[1] = 1;
  for (auto* a : {&w->gst_link, &w->gst_node, &w->gst_gnum}) a->alloc(1, 1);
  w->gst_link[1][1] = 1;
  w->gst_node[1][1] = 2;
  w->gst_gnum[1][1] = 1;
  w->gst_gw_exchange_vol.alloc(1, 1);
  w->gst_gw_exchange_vol[1][1] = 3.0;
  array2d_add_rows(1, w->gw_conc, 1);
  w->gw_conc.row(1)[1] = 7.0;
  chan_contam_exchange_step(w);
  EXPECT_EQ(first(w->chan_gw_mass, w, w->maxnodes_plus1 + 1), 0.0);
  EXPECT_DOUBLE_EQ(first(w->chan_gw_mass, w, w->maxnodes_plus1 + 2), 3.0 * 7.0);
}

TEST(ChanContamExchange, AquiferGainsCarryTheGroundwaterOfTheNodesCells) {
  auto rec = closed_reach(5.0);
  model_record* r = rec.get();
  r->stream_loss = 1;
  r->qriv.alloc(r->maxnodes_plus1, 2);
  r->qriv[2][1] = 0.01;
  r->num_stream_cells = 2;
  r->gst_ncellsingrid.alloc(2);
  for (auto* a : {&r->gst_link, &r->gst_node, &r->gst_gnum}) a->alloc(2, 1);
  r->gst_pct.alloc(2, 1);
  const double share[] = {0.0, 0.25, 0.75};
  for (int i = 1; i <= 2; ++i) {
    r->gst_ncellsingrid[i] = 1;
    r->gst_link[i][1] = 1;
    r->gst_node[i][1] = 2;
    r->gst_gnum[i][1] = i;
    r->gst_pct[i][1] = share[i];
  }
  array2d_add_rows(2, r->gw_conc, 1);
  r->gw_conc.row(1)[1] = 4.0;
  r->gw_conc.row(1)[2] = 8.0;
  chan_contam_exchange_step(r);
  EXPECT_NEAR(first(r->chan_gw_mass, r, r->maxnodes_plus1 + 2), 10.0 * 0.01 * 10.0 * 7.0, 1e-12);
}

TEST(ChanContamTransport, SinksStopAtZeroAndLongPendingIsShared) {
  auto rec = closed_reach(5.0);
  model_record* r = rec.get();
  const int M = r->maxnodes_plus1;
  const double m0 = r->stream_mass.row(1)[M + 1];
  first(r->chan_mass, r, M + 1) = 3.0 * m0;  // decay beyond what the node holds
  r->chan_contam_decay_interval = 10.0;
  r->ov_contam_lateral_interval = 40.0;  // the lateral mass covers four intervals
  first(r->chan_qlat_mass, r, M + 3) = 8.0;
  chan_contam_transport_step(r);
  EXPECT_EQ(r->stream_mass.row(1)[M + 1], 0.0);
  EXPECT_EQ(first(r->chan_mass, r, M + 1), 0.0);  // limited: nothing stays pending
  EXPECT_NEAR(r->chan_run_totals.decay[1], m0 / 1000.0, 1e-15);
  EXPECT_DOUBLE_EQ(first(r->chan_qlat_mass, r, M + 3), 6.0);
  EXPECT_NEAR(r->stream_mass.row(1)[M + 3], 5.0 * 10.0 + 2.0, 1e-12);
  EXPECT_EQ(r->chan_contam_next_time, r->chan_next_time);
}

}  // namespace
