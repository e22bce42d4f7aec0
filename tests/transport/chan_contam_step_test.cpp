// The channel constituent steps together: first-order decay in a closed
// reach and a lake converging on the exponential, and a network of two
// tributaries, a structure and a lake whose per-constituent budget closes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "transport/chan_contam_fixture.h"

namespace {

using chan_test::link_spec;
using chan_test::make_network;
using chan_test::node_mass;

// Clocks of the channel constituent steps for intervals of dt_days from time 0.
void start_clocks(model_record* r, double dt_days) {
  r->julian_time = 0.0;
  r->chan_interval_days = dt_days;
  r->kinetics_timestep_factor = 1.0;
  r->chan_contam_next_time = r->chan_contam_decay_next_time = dt_days;
  r->chan_contam_outlet_next_time = r->chan_contam_gw_next_time = dt_days;
  r->chan_contam_last_time = r->chan_contam_decay_last_time = 0.0;
  r->chan_contam_outlet_last_time = r->chan_contam_gw_last_time = 0.0;
}

// One channel interval: the clock moves on, then the three steps run.
void step(model_record* r, double dt_days) {
  r->julian_time += dt_days;
  r->chan_next_time = r->julian_time + dt_days;
  chan_sed_contam_step(r);
  chan_contam_exchange_step(r);
  chan_contam_transport_step(r);
}

// Closed reach (no flow) draining into a lake link that is the outlet.
std::pair<double, double> decay_ratios(int intervals) {
  auto rec = make_network({link_spec{5, 4, 2, 0}, link_spec{1, 32, 0, 1}}, 50.0, 2.0, 1, 1, 800.0);
  model_record* r = rec.get();
  r->contam_table_flag = 1;
  r->chan_decay_coef = 0.5;
  r->init_chan_conc = 3.0;
  setup_chan_contam(r);
  init_chan_contam_state(r);
  const double m0 = node_mass(r, 1), l0 = r->lake_mass[1][1];
  const double dt = 1.0 / intervals;
  start_clocks(r, dt);
  for (int s = 0; s < intervals; ++s) step(r, dt);
  return {node_mass(r, 1) / m0, r->lake_mass[1][1] / l0};
}

TEST(ChanContamStep, DecayConvergesToTheExponentialAtFirstOrder) {
  const double exact = std::exp(-0.5);
  double last_reach = 0.0, last_lake = 0.0;
  for (int n = 8; n <= 128; n *= 2) {
    const auto ratio = decay_ratios(n);
    const double er = std::fabs(ratio.first - exact), el = std::fabs(ratio.second - exact);
    if (last_reach > 0.0) {
      EXPECT_NEAR(last_reach / er, 2.0, 0.15) << n << " intervals";
      EXPECT_NEAR(last_lake / el, 2.0, 0.15) << n << " intervals";
    }
    last_reach = er;
    last_lake = el;
  }
  EXPECT_LT(last_reach, 2e-3);
}

// Links: 1 and 2 tributaries into 3; 3 into a structure (4); the structure
// into a lake (5); the lake into the outlet link 6.
struct network_case {
  test_support::record_ptr rec;
  double supplied_lateral = 0.0, supplied_point = 0.0, supplied_rain = 0.0, supplied_attached = 0.0;
};

network_case build_network(double disp, bool sediment = false) {
  network_case n;
  n.rec = make_network({link_spec{8, 4, 3, 0}, link_spec{6, 4, 3, 0}, link_spec{10, 4, 4, 0},
                        link_spec{1, 64, 5, 0}, link_spec{1, 32, 6, 1}, link_spec{10, 4, 0, 0}},
                       100.0, 1.5, 2, 1, 5000.0);
  model_record* r = n.rec.get();
  r->contam_table_flag = 1;
  r->chan_decay_coef = 0.5;
  r->chan_disp_coef = disp;
  r->init_chan_conc = 2.0;
  r->chan_point_flag = 1;
  if (sediment) {
    // One fine class whose fluxes and volumes the test sets.
    r->sediment_contam = 1;
    r->sed_options.num_sed = 1;
    r->num_fine_classes = 1;
    r->ov_sed.reset(new sed_data());
    r->ov_sed->sed_class.alloc(1);
    r->ov_sed->sed_class[1] = 1;
    r->sed_density.alloc(1);
    r->sed_density[1] = 2.65e6;
    r->qsmax.alloc(r->link_node_size, 1);
    r->ch_wash_vol.alloc(r->maxnodes_plus1, r->num_links + 1, 1);
    for (auto* a : {&r->SS_conc_lake, &r->SS_conc_vol_lake, &r->SS_vol_lake_settled}) a->alloc(1, 1);
    array1d_grow(r->water_soil_partition_coef, 2);
    r->water_soil_partition_coef.data[1] = 0.8;
    r->water_soil_partition_coef.data[2] = 200.0;
  }
  r->precip_conc.data[1] = 0.3;
  r->precip_conc.data[2] = 1.0;
  setup_chan_contam(r);
  init_chan_contam_state(r);
  return n;
}

// Steady flows with areas that swell and shrink, lateral inflow (and a
// withdrawal larger than a node holds), a point source, rain on the lake and
// the outlet volume, for 200 intervals of 30 s.
int run_network(network_case& n, int intervals) {
  int restarts = 0;
  model_record* r = n.rec.get();
  const double dt_days = 30.0 / 86400.0, dt = 30.0;
  start_clocks(r, dt_days);
  const int M = r->maxnodes_plus1;
  for (int s = 0; s < intervals; ++s) {
    const double Q1 = 0.4, Q2 = 0.3, Q3 = 0.8;
    for (int l = 1; l <= r->num_links; ++l)
      for (int j = 1; j <= r->nx[l]; ++j) {
        const double Q = l == 1 ? Q1 : l == 2 ? Q2 : Q3;
        r->qp_vol[j][l] = Q * dt;
        r->area_old[j][l] = r->stream_area[j][l];
        r->stream_area[j][l] = 1.5 + 0.3 * std::sin(0.05 * s + 0.2 * j + l);
      }
    r->lake_volume_old[1] = r->lake_volume[1];
    r->lake_volume[1] = 5000.0 + 200.0 * std::sin(0.03 * s);
    for (int c = 1; c <= 2; ++c) {
      double* qlat = r->chan_qlat_mass.data() + c * (r->link_node_size + 1);
      double* point = r->chan_point_mass_flux.data() + c * (r->link_node_size + 1);
      qlat[3 * M + 4] += 0.7 * c;
      qlat[1 * M + 2] += (s % 17 == 0) ? -400.0 : 0.2;
      point[3 * M + 7] += 1.5;
      n.supplied_lateral += 0.7 * c + ((s % 17 == 0) ? -400.0 : 0.2);
      n.supplied_point += 1.5;
      n.supplied_rain += 12.0 * r->precip_conc.data[c];
    }
    r->lake_precip_vol[1] += 12.0;
    if (r->sediment_contam) {
      for (int l = 1; l <= r->num_links; ++l)
        for (int j = 1; j <= r->nx[l]; ++j) {
          r->qsmax[l * M + j][1] = 2e-4 * (1.0 + 0.5 * std::sin(0.1 * s + j));
          r->ch_wash_vol[j][l][1] = r->ch_wash_vol[j][l][0] = 0.02 + 0.01 * std::cos(0.07 * s + l);
        }
      r->SS_conc_lake[1][1] = 300.0;
      r->SS_conc_vol_lake[1][1] = 0.5;
      r->SS_vol_lake_settled[1][1] = 1e-3;
      for (int c = 1; c <= 2; ++c)
        n.supplied_attached += chan_lateral_sorbed_mass(r, c, 3, 2, 1, 0.01, 40.0 * c, 0.002, 10.0);
    }
    r->chan_outlet_vol_step = Q3 * dt;
    step(r, dt_days);
    restarts += r->route_restarts;
    EXPECT_EQ(status.code, 0);
  }
  return restarts;
}

// Initial + booked inputs - booked outputs - stored - clean-up, g, and the scale.
std::pair<double, double> imbalance(const network_case& n, int c) {
  const model_record* r = n.rec.get();
  const chan_mass_totals& t = r->chan_run_totals;
  double out = 1000.0 * (t.outlet[c] + t.decay[c] + t.lake_decay[c] + t.cleanup[c] + t.lake_cut[c]);
  double in_attached = 0.0;
  if (r->sediment_contam) {
    // Totals of the nodes and lakes hold dissolved and attached mass; what
    // the dissolved side has not yet taken of the exchange is still pending.
    in_attached = 1000.0 * t.attached_in[c];
    out += 1000.0 * (t.attached_out[c] + t.lake_attached_settled[c]);
    const double* pend = r->chan_node_sed_source_mass.data() + c * (r->link_node_size + 1);
    for (int l = 1; l <= r->num_links; ++l)
      for (int j = 1; j <= r->nx[l]; ++j)
        if (!(r->ltype[l] & (32 | 64)))
          out += r->chan_tot_node_mass[c][l * r->maxnodes_plus1 + j] + pend[l * r->maxnodes_plus1 + j];
    out += r->lake_tot_mass[c][1] + r->lake_sed_contam_source[c][1];
  } else {
    out += node_mass(r, c) + r->lake_mass[c][1];
  }
  const double in = 1000.0 * (r->chan_mass_run_init[c] + r->lake_mass_run_init[c]) +
                    1000.0 * (t.ov_in[c] + t.point[c] + t.lake_precip[c]) + in_attached;
  return {in - out, in};
}

TEST(ChanContamStep, NetworkBudgetClosesPerConstituent) {
  network_case n = build_network(5.0);
  run_network(n, 200);
  const model_record* r = n.rec.get();
  for (int c = 1; c <= 2; ++c) {
    const auto b = imbalance(n, c);
    EXPECT_NEAR(b.first, 0.0, 1e-10 * b.second) << "constituent " << c;
    EXPECT_GT(r->chan_run_totals.outlet[c], 0.0);
    EXPECT_GT(r->chan_run_totals.chan_to_lake[c], 0.0);
    EXPECT_GT(r->chan_run_totals.lake_to_chan[c], 0.0);
    EXPECT_GT(r->chan_run_totals.decay[c], 0.0);
  }
  // What was supplied is booked or still pending.
  double booked = 0.0, pending = 0.0;
  for (int c = 1; c <= 2; ++c) {
    booked += 1000.0 * (r->chan_run_totals.ov_in[c] + r->chan_run_totals.point[c] +
                        r->chan_run_totals.lake_precip[c]);
    const double* qlat = r->chan_qlat_mass.data() + c * (r->link_node_size + 1);
    const double* point = r->chan_point_mass_flux.data() + c * (r->link_node_size + 1);
    for (int k = 0; k <= r->link_node_size; ++k) pending += qlat[k] + point[k];
  }
  EXPECT_NEAR(booked + pending, n.supplied_lateral + n.supplied_point + n.supplied_rain,
              1e-10 * (n.supplied_point + n.supplied_rain));
}

TEST(ChanContamStep, NetworkBudgetClosesWithAttachedMass) {
  network_case n = build_network(5.0, true);
  run_network(n, 200);
  const model_record* r = n.rec.get();
  for (int c = 1; c <= 2; ++c) {
    const auto b = imbalance(n, c);
    EXPECT_NEAR(b.first, 0.0, 1e-10 * b.second) << "constituent " << c;
    EXPECT_GT(r->chan_run_totals.attached_out[c], 0.0);
    EXPECT_NE(r->chan_run_totals.sed_exchange[c], 0.0);
  }
  EXPECT_NEAR(1000.0 * (r->chan_run_totals.attached_in[1] + r->chan_run_totals.attached_in[2]),
              n.supplied_attached, 1e-10 * n.supplied_attached);
}

TEST(ChanContamStep, NetworkBudgetClosesThroughRestarts) {
  network_case n = build_network(3000.0);
  EXPECT_GT(run_network(n, 20), 0);
  for (int c = 1; c <= 2; ++c) {
    const auto b = imbalance(n, c);
    EXPECT_NEAR(b.first, 0.0, 1e-10 * b.second) << "constituent " << c;
  }
}

}  // namespace
