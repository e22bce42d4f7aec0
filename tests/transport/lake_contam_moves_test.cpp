// Constituents of the cells and channel nodes a channel lake takes and gives
// back: a taken cell's dissolved and sorbed mass go to the lake and the cell
// comes back clean; a taken node's mass joins the lake and a released node
// takes the lake's at the lake's concentration. Cells, nodes and lake keep
// every constituent to round-off, and the overland, channel and lake budgets
// close over a run in which the lake grows and shrinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel/network_fixture.h"
#include "output/output.h"
#include "run/model_record.h"
#include "support/program_runner.h"
#include "support/record_fixture.h"
#include "transport/transport.h"

namespace {

using test_support::add_lake;
using test_support::channel_interval;
using test_support::link_plan;
using test_support::record_ptr;

constexpr int nc = 2;

class LakeContamMoves : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
};

// Two contaminants on the cells, the nodes and the lakes, with the
// sediment-bound tables of two fine classes when `sorbed`; the nodes and
// lakes start at 2 g/m3.
void add_constituent_tables(model_record* r, bool sorbed) {
  r->ov_con_trans = r->chan_con_trans = r->con_trans_any = 1;
  if (sorbed) {
    r->sediment_contam = 1;
    r->sed_options.num_sed = 2;
  }
  add_constituents(r, nc, r->num_active_cells, 0);
  ensure_ov_constituent_tables(r);
  r->init_chan_conc = 2.0;
  r->chan_contam_out_name.clear();  // no output file
  setup_chan_contam(r);
  ASSERT_EQ(status.code, 0);
  init_chan_contam_state(r);
}

double node_mass(const model_record* r, int c, bool total) {
  double m = 0.0;
  for (int l = 1; l <= r->num_links; ++l) {
    if (r->ltype[l] & (32 | 64)) continue;
    for (int j = 1; j <= r->nx[l]; ++j) {
      const int k = l * r->maxnodes_plus1 + j;
      m += total && r->chan_tot_node_mass.data() ? r->chan_tot_node_mass[c][k] : r->stream_mass[c][k];
    }
  }
  return m;
}

// Dissolved mass of constituent c in cells, nodes and lakes, and what waits
// to join the lakes from the overland plane, g.
double dissolved(const model_record* r, int c) {
  double m = node_mass(r, c, false);
  for (int i = 1; i <= r->num_active_cells; ++i) m += r->ov_mass[c][i];
  for (int k = 1; k <= r->num_lakes; ++k) m += r->lake_mass[c][k] + r->lake_ov_inflow_mass[c][k];
  return m;
}

// Sorbed mass of constituent c: cell and node totals less their dissolved
// mass, the lakes' likewise, and the lakes' pending overland sorbed mass, g.
double sorbed(const model_record* r, int c) {
  double m = node_mass(r, c, true) - node_mass(r, c, false);
  for (int i = 1; i <= r->num_active_cells; ++i) m += r->sed_total_mass[c][i] - r->ov_mass[c][i];
  for (int k = 1; k <= r->num_lakes; ++k)
    m += r->lake_tot_mass[c][k] - r->lake_mass[c][k] + r->ov_lake_sed_source[c][k];
  return m;
}

// Pending overland mass of the channel nodes, constituent c, g.
double* lateral(const model_record* r, int c) {
  return r->chan_qlat_mass.data() + static_cast<long long>(c) * (r->link_node_size + 1);
}

// A lake on five cells (ground 99.0 to 99.8, surface 99.5 over cells 1-3)
// beside a one-link network; cells 4 and 5 hold dissolved and sorbed mass.
record_ptr lake_over_cells(bool with_sorbed) {
  record_ptr rec = test_support::make_network({link_plan{}});
  model_record* r = rec.get();
  add_lake(r, 1, {99.0, 99.2, 99.4, 99.6, 99.8}, {1, 2, 3, 4, 5}, 99.5);
  add_constituent_tables(r, with_sorbed);
  for (int c = 1; c <= nc; ++c)
    for (int i : {4, 5}) {
      r->ov_mass[c][i] = 3.0 * c + i;
      r->ov_conc[c][i] = 1.5;
      if (with_sorbed) {
        r->sed_total_mass[c][i] = r->ov_mass[c][i] + 0.25 * i * c;
        r->sed_sorbed_conc[c][i][1] = r->sed_sorbed_conc[c][i][0] = 40.0;
      }
    }
  if (with_sorbed)
    for (int i : {4, 5}) r->ov_sed_vol_susp[i][1] = r->ov_sed_vol_susp[i][0] = 1e-3;
  return rec;
}

// The lake rises over cells 4 and 5 and falls back: their dissolved mass
// goes to the lake's pending overland inflow and their sorbed mass to its
// pending overland sorbed mass, and the cells come back clean. Cells and
// lake keep both parts to round-off, with and without sorbed tables.
TEST_F(LakeContamMoves, TakenCellsHandTheirMassToTheLakeAndComeBackClean) {
  for (const bool with_sorbed : {false, true}) {
    SCOPED_TRACE(with_sorbed ? "sorbed" : "dissolved only");
    status_clear();
    record_ptr rec = lake_over_cells(with_sorbed);
    model_record* r = rec.get();
    double d0[nc + 1], s0[nc + 1];
    for (int c = 1; c <= nc; ++c) {
      d0[c] = dissolved(r, c);
      s0[c] = with_sorbed ? sorbed(r, c) : 0.0;
    }
    r->lake_volume[1] += 2.1e4;  // to 100.0 m over the five cells
    test_support::console_of([&] { chan_lake_extent(r); });
    ASSERT_EQ(status.code, 0);
    ASSERT_EQ(r->lake_cells[1], 5);
    for (int c = 1; c <= nc; ++c) {
      EXPECT_NEAR(dissolved(r, c), d0[c], 1e-12 * d0[c]) << c;
      EXPECT_DOUBLE_EQ(r->lake_ov_inflow_mass[c][1], 3.0 * c + 4 + 3.0 * c + 5);
      EXPECT_DOUBLE_EQ(r->OV_LAKE_MASS[c], r->lake_ov_inflow_mass[c][1] / 1000.0);
      EXPECT_DOUBLE_EQ(r->event_ov_lake_mass[c], r->OV_LAKE_MASS[c]);
      for (int i : {4, 5}) {
        EXPECT_EQ(r->ov_mass[c][i], 0.0);
        EXPECT_EQ(r->ov_conc[c][i], 0.0);
      }
      if (!with_sorbed) continue;
      EXPECT_NEAR(sorbed(r, c), s0[c], 1e-12 * s0[c]) << c;
      EXPECT_DOUBLE_EQ(r->ov_lake_sed_source[c][1], 0.25 * 9.0 * c);
      for (int i : {4, 5}) {
        EXPECT_EQ(r->sed_total_mass[c][i], 0.0);
        EXPECT_EQ(r->sed_sorbed_conc[c][i][1], 0.0);
      }
    }
    if (with_sorbed) {
      for (int i : {4, 5}) EXPECT_EQ(r->ov_sed_vol_susp[i][0], 0.0);
    }

    // Under the lake, cell 5 gathers an exfiltration gain: the lake's water's.
    r->exfil_mass_acc[1][5] = 0.7;
    r->lake_volume[1] = 0.9e4;  // back to 99.5 m
    test_support::console_of([&] { chan_lake_extent(r); });
    ASSERT_EQ(r->lake_cells[1], 3);
    EXPECT_EQ(r->exfil_mass_acc[1][5], 0.0);
    for (int c = 1; c <= nc; ++c) {
      EXPECT_NEAR(dissolved(r, c), d0[c], 1e-12 * d0[c]) << c;
      if (with_sorbed) {
        EXPECT_NEAR(sorbed(r, c), s0[c], 1e-12 * s0[c]) << c;
      }
      for (int i : {4, 5}) EXPECT_EQ(r->ov_mass[c][i], 0.0);
    }
  }
}

// What a taken cell's water was still owed or owing is settled before its
// mass goes: the rain already in it is booked, a pending loss to
// infiltration leaves first and a pending gain from the land surface comes
// in first. The overland budget of the run closes with the mass into the lake.
TEST_F(LakeContamMoves, ATakenCellSettlesItsPendingAmountsAndTheOverlandBudgetCloses) {
  record_ptr rec = lake_over_cells(false);
  model_record* r = rec.get();
  r->contam_table_flag = 1;  // contaminants take up from the land surface and decay
  for (int c = 1; c <= nc; ++c) {
    r->precip_mass_acc[c][4] = 1.0;  // already in the cell's mass
    r->infil_mass_acc[c][4] = 2.0;
    r->uptake_mass_acc[c][5] = 0.5;  // already taken from the land surface
    r->decay_mass_acc[c][5] = 0.25;
    r->OV_MASS_INIT[c] = (r->ov_mass[c][4] + r->ov_mass[c][5] - 1.0) / 1000.0;  // before the rain
  }
  r->lake_volume[1] += 2.1e4;
  test_support::console_of([&] { chan_lake_extent(r); });
  ASSERT_EQ(r->lake_cells[1], 5);
  write_overland_run_summary(r);  // no summary file: the budgets only
  for (int c = 1; c <= nc; ++c) {
    const double into_lake = 3.0 * c + 4 - 2.0 + 3.0 * c + 5 + 0.5 - 0.25;
    EXPECT_DOUBLE_EQ(r->lake_ov_inflow_mass[c][1], into_lake);
    EXPECT_DOUBLE_EQ(r->OV_LAKE_MASS[c], into_lake / 1000.0);
    EXPECT_DOUBLE_EQ(r->OV_PRECIP_MASS[c], 1.0 / 1000.0);
    EXPECT_DOUBLE_EQ(r->OV_INFIL_MASS[c], 2.0 / 1000.0);
    EXPECT_DOUBLE_EQ(r->OV_UPTAKE_MASS[c], 0.5 / 1000.0);
    EXPECT_DOUBLE_EQ(r->OV_MASS_DECAY[c], 0.25 / 1000.0);
    for (auto* p : {&r->precip_mass_acc, &r->infil_mass_acc, &r->uptake_mass_acc, &r->decay_mass_acc})
      for (int i : {4, 5}) EXPECT_EQ((*p)[c][i], 0.0);
    EXPECT_NEAR(r->OV_MASS_ERROR[c], 0.0, 1e-10) << c;
  }
  // Until the lake's next update the overland steps treat a cell it has just
  // taken as a dry land cell, and rain may still go onto it (its mass then
  // drains to the lake): the transport books that rain, but the cell takes no
  // further sources.
  ASSERT_EQ(r->new_flooded_grid[4], 1);
  ASSERT_FALSE(ov_contam_lake_cell(r, 4));
  r->precip_mass_acc[1][4] = 0.3;
  r->infil_mass_acc[1][4] = 0.1;
  r->ov_precip_dmt[1] = 0.0;
  EXPECT_EQ(ov_cell_source_balance(r, 1, 4, 60.0), 0.0);
  EXPECT_DOUBLE_EQ(r->ov_precip_dmt[1], 0.3);
  EXPECT_EQ(r->precip_mass_acc[1][4], 0.0);
  EXPECT_EQ(r->infil_mass_acc[1][4], 0.1);
}

// The lake of the inflowing network takes the last node of the reach above it
// and then gives it back with a quarter of the lake's water: the node's
// dissolved and sorbed mass, and the overland mass on its way to it, join the
// lake; coming back it takes a quarter of the lake's dissolved and of its
// total mass, at the lake's concentrations. Each move is booked as the
// channel-lake exchange, and nodes and lake keep both parts to round-off.
TEST_F(LakeContamMoves, ATakenNodeJoinsTheLakeAndAReleasedOneTakesItsShare) {
  record_ptr rec = test_support::inflowing_lake_network();
  model_record* r = rec.get();
  for (int j = 1; j <= 3; ++j) {
    r->stream_area[j][2] = 2.0;
    r->yp[j][2] = r->bel[j][2] + 0.4;
  }
  add_constituent_tables(r, true);
  const int k = 2 * r->maxnodes_plus1 + 3;
  for (int c = 1; c <= nc; ++c) {
    r->chan_tot_node_mass[c][k] = r->stream_mass[c][k] + 5.0 * c;
    r->lake_tot_mass[c][1] = r->lake_mass[c][1] + 20.0 * c;
    r->chan_qlat_sed_mass[c][k][1] = r->chan_qlat_sed_mass[c][k][0] = 0.5;
    r->lake_sed_contam_conc[c][1][1] = 30.0 * c;
  }
  double d0[nc + 1], s0[nc + 1];
  for (int c = 1; c <= nc; ++c) {
    lateral(r, c)[k] = 1.5;
    d0[c] = dissolved(r, c) + 1.5;
    s0[c] = sorbed(r, c) + 0.5;
  }
  const double node_m = r->stream_mass[1][k];
  ASSERT_NEAR(node_m, 2.0 * 2.0 * 100.0, 1e-12);  // 2 g/m3 in 200 m3
  lake_contam_take_node(r, 1, 3, 2);
  r->nx[2] = 2;
  for (int c = 1; c <= nc; ++c) {
    EXPECT_NEAR(dissolved(r, c), d0[c], 1e-12 * d0[c]) << c;
    EXPECT_NEAR(sorbed(r, c), s0[c], 1e-12 * s0[c]) << c;
    EXPECT_EQ(r->stream_mass[c][k], 0.0);
    EXPECT_EQ(r->chan_tot_node_mass[c][k], 0.0);
    EXPECT_EQ(lateral(r, c)[k], 0.0);
    EXPECT_DOUBLE_EQ(r->lake_ov_inflow_mass[c][1], 1.5);
    EXPECT_DOUBLE_EQ(r->ov_lake_sed_source[c][1], 0.5);
    EXPECT_DOUBLE_EQ(1000.0 * r->chan_run_totals.lake_exchange[c], node_m);
    EXPECT_DOUBLE_EQ(1000.0 * r->chan_event_totals.lake_attached_in[c], 5.0 * c);
  }
  const double lake_d = r->lake_mass[1][1], lake_t = r->lake_tot_mass[1][1];
  r->nx[2] = 3;
  lake_contam_release_node(r, 1, 3, 2, 0.25);
  for (int c = 1; c <= nc; ++c) {
    EXPECT_NEAR(dissolved(r, c), d0[c], 1e-12 * d0[c]) << c;
    EXPECT_NEAR(sorbed(r, c), s0[c], 1e-12 * s0[c]) << c;
    EXPECT_DOUBLE_EQ(r->chan_sed_contam_node_conc[c][k][1], 30.0 * c);
  }
  EXPECT_DOUBLE_EQ(r->stream_mass[1][k], 0.25 * lake_d);
  EXPECT_DOUBLE_EQ(r->chan_tot_node_mass[1][k], 0.25 * lake_t);
  EXPECT_DOUBLE_EQ(r->stream_conc[1][k], 0.25 * lake_d / 200.0);
  EXPECT_NEAR(1000.0 * r->chan_run_totals.lake_exchange[1], node_m - 0.25 * lake_d, 1e-12 * lake_d);
  EXPECT_NEAR(r->lake_conc[1][1], r->lake_mass[1][1] / r->lake_volume[1], 1e-15);
}

// Balances of the channel and of the lakes over the run so far, g, from the
// run totals as the summaries add them (in less out).
double channel_imbalance(const model_record* r, int c) {
  const chan_mass_totals& t = r->chan_run_totals;
  const double in = r->chan_mass_run_init[c] + t.ov_in[c] + t.point[c] + t.gw[c] + t.lake_to_chan[c];
  const double out = t.outlet[c] + t.cleanup[c] + t.chan_to_lake[c] + t.lake_exchange[c];
  return 1000.0 * (in - out) - node_mass(r, c, false);
}
double lake_imbalance(const model_record* r, int c) {
  const chan_mass_totals& t = r->chan_run_totals;
  const double in = r->lake_mass_run_init[c] + t.chan_to_lake[c] + t.lake_ov_in[c] +
                    t.lake_exchange[c] + t.lake_point[c] + t.lake_precip[c] + t.lake_gw[c];
  const double out = t.lake_to_chan[c] + t.lake_cleanup[c];
  return 1000.0 * (in - out) - r->lake_mass[c][1];
}

// Twenty cubic metres a second fill the lake of the inflowing network for two
// hours, then stop and the lake drains over its weir: it takes the nodes of
// the reach above it and three of its cells, and gives them all back. With
// overland mass coming to the upper nodes and the channel constituents routed
// every interval, each constituent's channel and lake budgets close to
// round-off throughout, and cells, nodes, lake and outlet together keep what
// was there at the start and what came in.
TEST_F(LakeContamMoves, BudgetsCloseWhileTheLakeTakesAndGivesBack) {
  record_ptr rec = test_support::inflowing_lake_network();
  model_record* r = rec.get();
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  add_constituent_tables(r, false);
  for (int c = 1; c <= nc; ++c)
    for (int i = 1; i <= 5; ++i) r->ov_mass[c][i] = 10.0 * c + i;  // cells 3-5 go under
  double total0[nc + 1];
  for (int c = 1; c <= nc; ++c) total0[c] = dissolved(r, c);
  int most_cells = r->lake_cells[1], fewest_nodes = r->nx[2];
  double most_exchanged[nc + 1] = {};  // node mass the lake has taken in, net, g
  double brought[nc + 1] = {};         // overland mass brought to the nodes, g
  bool released = false;
  for (int s = 0; s < 400; ++s) {
    if (s == 60) r->first_order_chan_q = 0.0;
    const int nodes_before = r->nx[2];
    // Overland water brings each open node of the upper links a gram or two
    // in every interval.
    for (int l : {1, 2})
      for (int j = 1; j <= r->nx[l]; ++j)
        for (int c = 1; c <= nc; ++c) {
          lateral(r, c)[l * r->maxnodes_plus1 + j] += c;
          brought[c] += c;
        }
    r->chan_contam_last_time = r->julian_time;
    test_support::console_of([&] { channel_interval(r, 120.0); });
    ASSERT_EQ(status.code, 0) << s;
    // A node the lake has just released holds the lake's concentration.
    if (r->nx[2] > nodes_before) {
      const int k = 2 * r->maxnodes_plus1 + r->nx[2];
      for (int c = 1; c <= nc; ++c) {
        if (r->stream_area[r->nx[2]][2] > 0.0) {
          EXPECT_NEAR(r->stream_conc[c][k], r->lake_conc[c][1], 1e-12 * r->lake_conc[c][1]) << s;
        }
      }
      released = true;
    }
    r->chan_contam_next_time = r->julian_time;
    chan_contam_transport_step(r);
    ASSERT_EQ(status.code, 0) << s;
    most_cells = std::max(most_cells, r->lake_cells[1]);
    fewest_nodes = std::min(fewest_nodes, r->nx[2]);
    for (int c = 1; c <= nc; ++c) {
      most_exchanged[c] = std::max(most_exchanged[c], 1000.0 * r->chan_run_totals.lake_exchange[c]);
      ASSERT_NEAR(channel_imbalance(r, c), 0.0, 1e-10 * total0[c]) << s << " " << c;
      ASSERT_NEAR(lake_imbalance(r, c), 0.0, 1e-10 * total0[c]) << s << " " << c;
      const chan_mass_totals& t = r->chan_run_totals;
      const double gone = 1000.0 * (t.outlet[c] + t.cleanup[c] + t.lake_cleanup[c]);
      double waiting = 0.0;  // overland mass not yet taken in by a node
      for (int k = 0; k <= r->link_node_size; ++k) waiting += lateral(r, c)[k];
      ASSERT_NEAR(dissolved(r, c) + waiting + gone, total0[c] + brought[c], 1e-10 * total0[c])
          << s << " " << c;
    }
  }
  EXPECT_GE(most_cells, 3);
  EXPECT_EQ(fewest_nodes, 0);  // the reach was taken whole
  EXPECT_TRUE(released);
  EXPECT_EQ(r->nx[2], 3);
  EXPECT_EQ(r->lake_cells[1], 1);
  for (int c = 1; c <= nc; ++c) {
    // The taken nodes' mass went in; the released ones took the lake's back.
    EXPECT_GT(most_exchanged[c], 0.0);
    EXPECT_LT(r->chan_run_totals.lake_exchange[c], 0.0);
    EXPECT_GT(r->chan_run_totals.lake_ov_in[c], 0.0);     // and the cells'
    for (int i = 3; i <= 5; ++i) EXPECT_EQ(r->ov_mass[c][i], 0.0);
    EXPECT_EQ(r->lake_ov_inflow_mass[c][1], 0.0);  // all taken in by the routing
  }
}

// Row c of a per-node pending table, g.
double* node_row(const owning_array<double>& a, const model_record* r, int c) {
  return a.data() + static_cast<long long>(c) * (r->link_node_size + 1);
}

// A lake takes the last node of the reach above it while the node still has
// amounts pending: a point source, groundwater exchange, decay (the
// contaminant) or kinetics (the nutrient species) and the exchange with its
// sediment. They are settled on the node first and booked as the channel's,
// so nothing stays behind on a node under the lake: every store together
// gains exactly what was settled, to round-off. In the second case the sinks
// are larger than the node holds and take only what it has; in the third a
// point withdrawal takes all the node holds and the lake owes the rest, and
// the sorption the emptied water can no longer pay is given up.
TEST_F(LakeContamMoves, ATakenNodeSettlesItsPendingAmountsFirst) {
  struct pending_case {
    const char* name;
    double point, gw, decay, kinetics, sed;
    double point_taken, gw_taken, decay_taken, kinetics_taken, sed_taken;
  };
  const pending_case cases[] = {
      {"gains and small sinks", 3.0, 0.8, 1.5, -0.4, -0.6, 3.0, 0.8, 1.5, -0.4, -0.6},
      {"sinks beyond the node", 0.0, -300.0, 250.0, -450.0, 0.0, 0.0, -300.0, 100.0, -100.0, 0.0},
      {"withdrawal beyond the node", -500.0, 0.0, 0.0, 0.0, -50.0, -400.0, 0.0, 0.0, 0.0, 0.0},
  };
  for (const pending_case& pc : cases) {
    SCOPED_TRACE(pc.name);
    status_clear();
    record_ptr rec = test_support::inflowing_lake_network();
    model_record* r = rec.get();
    for (int j = 1; j <= 3; ++j) {
      r->stream_area[j][2] = 2.0;
      r->yp[j][2] = r->bel[j][2] + 0.4;
    }
    r->chan_point_flag = r->stream_loss = r->contam_table_flag = 1;
    add_constituent_tables(r, true);
    r->constituent_type.data[2] = 2;  // the second behaves as a nutrient water species
    const int k = 2 * r->maxnodes_plus1 + 3;
    double before[nc + 1], expected_gain[nc + 1];
    for (int c = 1; c <= nc; ++c) {
      node_row(r->chan_point_mass_flux, r, c)[k] = pc.point;
      node_row(r->chan_gw_mass, r, c)[k] = pc.gw;
      if (c == 1) node_row(r->chan_mass, r, c)[k] = pc.decay;
      else node_row(r->chan_nsm_source, r, c)[k] = pc.kinetics;
      node_row(r->chan_node_sed_source_mass, r, c)[k] = pc.sed;
      r->chan_tot_node_mass[c][k] += 80.0;  // sorbed
      // The sediment exchange still pending is dissolved mass the node's
      // total already counts as sorbed.
      before[c] = dissolved(r, c) + sorbed(r, c) + pc.sed;
      expected_gain[c] = pc.point_taken + pc.gw_taken + (c == 1 ? -pc.decay_taken : pc.kinetics_taken);
    }
    ASSERT_NEAR(r->stream_mass[1][k], 400.0, 1e-12);
    lake_contam_take_node(r, 1, 3, 2);
    r->nx[2] = 2;
    for (int c = 1; c <= nc; ++c) {
      EXPECT_NEAR(dissolved(r, c) + sorbed(r, c), before[c] + expected_gain[c], 1e-12 * before[c]) << c;
      for (const owning_array<double>* p : {&r->chan_point_mass_flux, &r->chan_gw_mass, &r->chan_mass,
                                            &r->chan_nsm_source, &r->chan_node_sed_source_mass})
        EXPECT_EQ(node_row(*p, r, c)[k], 0.0) << c;
      EXPECT_EQ(r->stream_mass[c][k], 0.0);
      // What the node could not pay of the withdrawal waits for the lake.
      EXPECT_DOUBLE_EQ(r->lake_point_mass[c][1], pc.point - pc.point_taken);
      const chan_mass_totals& t = r->chan_event_totals;
      EXPECT_DOUBLE_EQ(1000.0 * t.point[c], pc.point_taken);
      EXPECT_DOUBLE_EQ(1000.0 * t.gw[c], pc.gw_taken);
      EXPECT_DOUBLE_EQ(1000.0 * t.sed_exchange[c], pc.sed_taken);
      EXPECT_DOUBLE_EQ(1000.0 * r->GLOBAL_POINT_SOURCE.data[c], pc.point_taken);
      EXPECT_DOUBLE_EQ(1000.0 * r->GLOBAL_GW_MASS.data[c], pc.gw_taken);
      // The node's mass went to the lake after its pending amounts.
      const double node_after = 400.0 + pc.point_taken + pc.gw_taken + pc.sed_taken +
                                (c == 1 ? -pc.decay_taken : pc.kinetics_taken);
      EXPECT_NEAR(1000.0 * t.lake_exchange[c], std::max(node_after, 0.0), 1e-12 * 400.0);
    }
    EXPECT_DOUBLE_EQ(1000.0 * r->chan_run_totals.decay[1], pc.decay_taken);
    EXPECT_DOUBLE_EQ(1000.0 * r->GLOBAL_MASS_DECAY.data[1], pc.decay_taken);
    EXPECT_DOUBLE_EQ(1000.0 * (r->chan_run_totals.nsm_gain[2] - r->chan_run_totals.nsm_loss[2]),
                     pc.kinetics_taken);
  }
}

// Whole-watershed budget of each constituent from the run summary, percent.
void write_run_budget(model_record* r, const std::string& path) {
  ASSERT_TRUE(file_open("w", r->summary_file, path));
  write_transport_run_summary(r);
  file_close(r->summary_file);
  ASSERT_EQ(status.code, 0);
}

// The inflowing network's lake rises over three cells that hold dissolved
// and sorbed mass, and takes the reach's last node with a point source
// pending; then the channel constituent steps run for ten intervals without
// flow, the cells' mass joins the lake water and its fines, and some settles
// with them. The watershed's final mass counts what waits to join the lake,
// what is sorbed to its fines and what has settled on its bed, so the global
// budget closes to round-off at every stage.
TEST_F(LakeContamMoves, TheGlobalBudgetClosesWithMassWaitingForAndSorbedInTheLake) {
  record_ptr rec = test_support::inflowing_lake_network();
  model_record* r = rec.get();
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  // One fine class (of two), on the nodes and in the lake.
  r->num_fine_classes = 1;
  r->ov_sed.reset(new sed_data());
  r->ov_sed->sed_class.alloc(1);
  r->ov_sed->sed_class[1] = 1;
  r->sed_density.alloc(2);
  r->sed_density[1] = 2.65e6;
  r->ch_wash_vol.alloc(r->maxnodes_plus1, r->num_links + 1, 1);
  for (int l = 1; l <= r->num_links; ++l)
    for (int j = 1; j <= r->nx[l]; ++j) r->ch_wash_vol[j][l][1] = r->ch_wash_vol[j][l][0] = 0.02;
  for (auto* a : {&r->SS_conc_lake, &r->SS_conc_vol_lake, &r->SS_vol_lake_settled}) a->alloc(1, 1);
  r->SS_conc_lake[1][1] = 300.0;
  r->SS_conc_vol_lake[1][1] = 0.5;
  r->SS_vol_lake_settled[1][1] = 2e-3;
  r->chan_point_flag = 1;
  add_constituent_tables(r, true);
  r->water_soil_partition_coef.data[1] = 50.0;
  r->water_soil_partition_coef.data[2] = 200.0;
  const double g2 = r->gridsize * r->gridsize;
  for (int c = 1; c <= nc; ++c)
    for (int i = 3; i <= 5; ++i) {
      const double m = 10.0 * c + i, s = 0.5 * i * c;
      r->ov_depth[i] = 0.01;
      r->ov_mass[c][i] = m;
      r->ov_conc[c][i] = m / (g2 * r->ov_depth[i]);
      r->sed_total_mass[c][i] = m + s;
      r->ov_sed_vol_susp[i][1] = r->ov_sed_vol_susp[i][0] = 1e-3;
      r->sed_sorbed_conc[c][i][1] = r->sed_sorbed_conc[c][i][0] = s / 1e-3;
      r->GLOBAL_MASS_INIT.data[c] += (m + s) / 1000.0;
    }
  test_support::temp_folder dir;
  const std::string path = dir.file("run.sum");
  write_run_budget(r, path);
  for (int c = 1; c <= nc; ++c) EXPECT_NEAR(r->GLOBAL_MASS_CON_ERROR.data[c], 0.0, 1e-10) << c;

  // The lake takes the cells and the node.
  const int k = 2 * r->maxnodes_plus1 + 3;
  for (int c = 1; c <= nc; ++c) node_row(r->chan_point_mass_flux, r, c)[k] = 2.0 * c;
  r->lake_volume[1] += 4e4;
  test_support::console_of([&] { chan_lake_extent(r); });
  ASSERT_EQ(r->lake_cells[1], 4);
  r->lake_volume[1] += r->stream_area[3][2] * r->link_dx[2];
  lake_contam_take_node(r, 1, 3, 2);
  r->stream_area[3][2] = 0.0;
  r->nx[2] = 2;
  write_run_budget(r, path);
  for (int c = 1; c <= nc; ++c) {
    EXPECT_GT(r->lake_ov_inflow_mass[c][1], 0.0);
    EXPECT_GT(r->ov_lake_sed_source[c][1], 0.0);
    EXPECT_NEAR(1000.0 * r->GLOBAL_POINT_SOURCE.data[c], 2.0 * c, 1e-12);
    EXPECT_NEAR(r->GLOBAL_MASS_CON_ERROR.data[c], 0.0, 1e-10) << c;
  }

  // Ten channel constituent intervals of a minute.
  const double dt = 60.0 / 86400.0;
  r->julian_time = 0.0;
  r->chan_contam_last_time = 0.0;
  r->chan_contam_next_time = dt;
  for (int s = 0; s < 10; ++s) {
    r->julian_time += dt;
    r->chan_next_time = r->julian_time + dt;
    chan_sed_contam_step(r);
    chan_contam_exchange_step(r);
    chan_contam_transport_step(r);
    ASSERT_EQ(status.code, 0) << s;
  }
  write_run_budget(r, path);
  for (int c = 1; c <= nc; ++c) {
    EXPECT_EQ(r->lake_ov_inflow_mass[c][1], 0.0);
    EXPECT_EQ(r->ov_lake_sed_source[c][1], 0.0);
    EXPECT_GT(r->lake_tot_mass[c][1] - r->lake_mass[c][1], 0.01 * r->lake_mass[c][1]);  // sorbed
    EXPECT_GT(r->chan_run_totals.lake_attached_settled[c], 0.0);
    EXPECT_NEAR(r->GLOBAL_MASS_CON_ERROR.data[c], 0.0, 1e-10) << c;
  }
}

// The run of BudgetsCloseWhileTheLakeTakesAndGivesBack with point sources on
// the upper nodes in place of the overland inflow: the lake takes the reach's
// nodes, with point mass still pending on them, and three cells whose mass
// waits for the lake's next step, then gives them back. The watershed's
// budget, from the run summary, closes to round-off after every interval, and
// all the point mass is booked but what waits on the open nodes.
TEST_F(LakeContamMoves, TheGlobalBudgetClosesOverARunInWhichTheLakeTakesAndGivesBack) {
  record_ptr rec = test_support::inflowing_lake_network();
  model_record* r = rec.get();
  init_channel_state(r);
  ASSERT_EQ(status.code, 0);
  r->chan_point_flag = 1;
  add_constituent_tables(r, false);
  const double g2 = r->gridsize * r->gridsize;
  for (int c = 1; c <= nc; ++c) {
    for (int i = 1; i <= 5; ++i) {  // cells 3-5 go under
      r->ov_depth[i] = 0.01;
      r->ov_mass[c][i] = 10.0 * c + i;
      r->ov_conc[c][i] = r->ov_mass[c][i] / (g2 * r->ov_depth[i]);
    }
    r->GLOBAL_MASS_INIT.data[c] = dissolved(r, c) / 1000.0;
  }
  test_support::temp_folder dir;
  const std::string path = dir.file("run.sum");
  int most_cells = r->lake_cells[1], fewest_nodes = r->nx[2];
  double waited[nc + 1] = {};    // most overland mass seen waiting for the lake, g
  double injected[nc + 1] = {};  // point mass put on the nodes, g
  for (int s = 0; s < 400; ++s) {
    if (s == 60) r->first_order_chan_q = 0.0;
    for (int l : {1, 2})
      for (int j = 1; j <= r->nx[l]; ++j)
        for (int c = 1; c <= nc; ++c) {
          node_row(r->chan_point_mass_flux, r, c)[l * r->maxnodes_plus1 + j] += c;
          injected[c] += c;
        }
    r->chan_contam_last_time = r->julian_time;
    test_support::console_of([&] { channel_interval(r, 120.0); });
    ASSERT_EQ(status.code, 0) << s;
    for (int c = 1; c <= nc; ++c) waited[c] = std::max(waited[c], r->lake_ov_inflow_mass[c][1]);
    r->chan_contam_next_time = r->chan_contam_outlet_next_time = r->julian_time;
    chan_contam_exchange_step(r);  // the outlet's loss
    chan_contam_transport_step(r);
    ASSERT_EQ(status.code, 0) << s;
    write_run_budget(r, path);
    for (int c = 1; c <= nc; ++c) {
      ASSERT_NEAR(r->GLOBAL_MASS_CON_ERROR.data[c], 0.0, 1e-10) << s << " " << c;
      // Nothing waits on a node under the lake.
      for (int j = r->nx[2] + 1; j <= 3; ++j)
        ASSERT_EQ(node_row(r->chan_point_mass_flux, r, c)[2 * r->maxnodes_plus1 + j], 0.0) << s << " " << j;
    }
    most_cells = std::max(most_cells, r->lake_cells[1]);
    fewest_nodes = std::min(fewest_nodes, r->nx[2]);
  }
  EXPECT_GE(most_cells, 3);
  EXPECT_EQ(fewest_nodes, 0);
  EXPECT_EQ(r->nx[2], 3);
  for (int c = 1; c <= nc; ++c) {
    EXPECT_GT(waited[c], 0.0);
    EXPECT_GT(r->GLOBAL_MASS_OUT.data[c], 0.0);
    // Every gram of point mass is booked or still pending on an open node.
    double pending = 0.0;
    for (int l : {1, 2})
      for (int j = 1; j <= r->nx[l]; ++j) pending += node_row(r->chan_point_mass_flux, r, c)[l * r->maxnodes_plus1 + j];
    EXPECT_NEAR(1000.0 * r->GLOBAL_POINT_SOURCE.data[c] + pending, injected[c], 1e-10 * injected[c]);
  }
}

}  // namespace
