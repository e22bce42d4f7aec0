// The two linear stores against hand values, the linear-reservoir recession
// and their balance over many random steps; the hourly step; and the shares
// of both lumped models' outflow along the channels, worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "support/program_runner.h"
#include "support/record_fixture.h"

namespace {

congw_state_record stores(double slow_max, double slow_rate, double slow, double fast_max,
                          double fast_rate, double fast) {
  congw_state_record s;
  s.slow_max = slow_max;
  s.slow_rate = slow_rate;
  s.slow_content = slow;
  s.fast_max = fast_max;
  s.fast_rate = fast_rate;
  s.fast_content = fast;
  return s;
}

TEST(TwoStores, DrainWithoutInput) {
  congw_state_record s = stores(100.0, 0.1, 50.0, 20.0, 0.5, 10.0);
  double fast = 0.0, slow = 0.0;
  two_store_step(s, fast, slow, 0.0);
  EXPECT_DOUBLE_EQ(slow, 5.0);
  EXPECT_DOUBLE_EQ(fast, 5.0);
  EXPECT_DOUBLE_EQ(s.outflow, 10.0);
  EXPECT_DOUBLE_EQ(s.slow_content, 45.0);
  EXPECT_DOUBLE_EQ(s.fast_content, 5.0);
}

// Both stores empty: F = 2 fm / (fm + sm) x 1/2, the input splits by capacity.
TEST(TwoStores, EmptyStoresSplitByCapacity) {
  congw_state_record s = stores(30.0, 0.1, 0.0, 10.0, 0.5, 0.0);
  double fast = 0.0, slow = 0.0;
  two_store_step(s, fast, slow, 8.0);
  EXPECT_DOUBLE_EQ(s.outflow, 0.0);
  EXPECT_DOUBLE_EQ(s.fast_content, 8.0 * 10.0 / 40.0);
  EXPECT_DOUBLE_EQ(s.slow_content, 8.0 * 30.0 / 40.0);
}

// The slow store keeps its capacity, what does not fit goes to the fast store;
// with both stores full (the split 0 / 0) the fast store takes all.
TEST(TwoStores, SlowOverflowGoesToTheFastStore) {
  // After draining: s = 19.8 of 20 (room 0.01), f = 0 (room 1): F = 2*10/30/1.01.
  congw_state_record s = stores(20.0, 0.01, 20.0, 10.0, 0.5, 0.0);
  double fast = 0.0, slow = 0.0;
  const double x = 30.0;
  two_store_step(s, fast, slow, x);
  EXPECT_DOUBLE_EQ(s.slow_content, 20.0);
  EXPECT_NEAR(s.fast_content, x - 0.2, 1e-12);
  EXPECT_NEAR(s.slow_content + s.fast_content + s.outflow, 20.0 + x, 1e-12);

  congw_state_record full = stores(20.0, 0.0, 20.0, 10.0, 0.0, 10.0);
  two_store_step(full, fast, slow, 4.0);
  EXPECT_DOUBLE_EQ(full.slow_content, 20.0);
  EXPECT_DOUBLE_EQ(full.fast_content, 14.0);
}

// A share above 1 (a small slow store nearly full, a large empty fast store)
// hands slow water to the fast store, but never more than the slow store holds.
TEST(TwoStores, NoStoreGoesBelowZero) {
  congw_state_record s = stores(1.0, 0.0, 0.999, 100.0, 0.0, 0.0);
  double fast = 0.0, slow = 0.0;
  two_store_step(s, fast, slow, 50.0);
  EXPECT_GE(s.slow_content, 0.0);
  EXPECT_GE(s.fast_content, 0.0);
  EXPECT_NEAR(s.slow_content + s.fast_content, 50.999, 1e-12);
}

// Without input each store is a linear reservoir: after n hours it holds
// S0 (1 - k)^n = S0 exp(-t / K) with K = -1 / ln(1 - k) hours.
TEST(TwoStores, LinearReservoirRecession) {
  congw_state_record s = stores(80.0, 0.05, 60.0, 20.0, 0.3, 15.0);
  double out = 0.0, fast = 0.0, slow = 0.0;
  const int hours = 48;
  for (int h = 0; h < hours; ++h) {
    two_store_step(s, fast, slow, 0.0);
    out += s.outflow;
  }
  const double ks = -1.0 / std::log(1.0 - 0.05), kf = -1.0 / std::log(1.0 - 0.3);
  EXPECT_NEAR(s.slow_content, 60.0 * std::exp(-hours / ks), 1e-12);
  EXPECT_NEAR(s.fast_content, 15.0 * std::exp(-hours / kf), 1e-12);
  EXPECT_NEAR(out, 60.0 * (1.0 - std::exp(-hours / ks)) + 15.0 * (1.0 - std::exp(-hours / kf)), 1e-11);
}

TEST(TwoStores, RandomStepsKeepTheBalance) {
  std::mt19937 gen(37);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  congw_state_record s = stores(5.0 + 100.0 * u(gen), 0.2 * u(gen), 0.0, 1.0 + 30.0 * u(gen),
                                u(gen), 0.0);
  double fast = 0.0, slow = 0.0;
  for (int i = 0; i < 10000; ++i) {
    if (i % 500 == 0) {
      s.slow_max = s.slow_content + 1.0 + 100.0 * u(gen);
      s.fast_max = 1.0 + 100.0 * u(gen);
      s.slow_rate = u(gen);
      s.fast_rate = u(gen);
    }
    const double before = s.slow_content + s.fast_content;
    const double x = u(gen) < 0.6 ? 0.0 : 60.0 * u(gen);
    two_store_step(s, fast, slow, x);
    ASSERT_NEAR(s.slow_content + s.fast_content + s.outflow, before + x, 1e-12) << i;
    ASSERT_GE(s.slow_content, 0.0) << i;
    ASSERT_GE(s.fast_content, 0.0) << i;
    ASSERT_LE(s.slow_content, s.slow_max * (1.0 + 1e-15)) << i;
  }
}

// The hourly step: the recharge since the last call as a depth over the
// grid, both lines at every call, the outflow as a rate over the watershed.
TEST(ConceptualGroundwaterStep, HourlyRechargeAndRate) {
  test_support::record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->conceptual_gw_flag = 1;
  r->num_active_cells = 100;
  r->watershed_area = 40000.0;
  r->time_tolerance = 1e-8;
  r->julian_time = 10.0;
  r->congw_next_time = 10.0;
  r->congw_interval_days = 1.0 / 24.0;
  r->congw_state = stores(50.0, 0.1, 20.0, 10.0, 0.5, 4.0);
  r->congw_input = 1.25;  // m summed over 100 cells: 12.5 mm
  const std::string out = test_support::console_of([&] { congw_step(r); });
  EXPECT_EQ(r->congw_step_count, 1);
  EXPECT_DOUBLE_EQ(r->congw_step_input_mm, 12.5);
  EXPECT_DOUBLE_EQ(r->congw_slow_out_mm, 2.0);
  EXPECT_DOUBLE_EQ(r->congw_fast_out_mm, 2.0);
  EXPECT_DOUBLE_EQ(r->cgw_chan_inflow_rate, 4.0 * 40000.0 / 3.6e6);
  EXPECT_EQ(out, "congw_input 1.250000 \ncongw_qlat  0.044444 \n");
  EXPECT_NEAR(r->congw_next_time, 10.0 + 1.0 / 24.0, 1e-12);
  r->julian_time = 10.02;
  congw_step(r);
  EXPECT_EQ(r->congw_step_count, 1);
  r->julian_time = 10.0 + 1.0 / 24.0;
  const double stored = r->congw_state.slow_content + r->congw_state.fast_content;
  test_support::console_of([&] { congw_step(r); });
  EXPECT_EQ(r->congw_step_count, 2);
  EXPECT_EQ(r->congw_step_input_mm, 0.0);
  EXPECT_NEAR(r->congw_state.outflow,
              0.1 * r->congw_state.slow_content / 0.9 + 0.5 * r->congw_state.fast_content / 0.5,
              1e-12);
  EXPECT_NEAR(r->congw_state.slow_content + r->congw_state.fast_content + r->congw_state.outflow,
              stored, 1e-12);
  EXPECT_NEAR(r->congw_init_storage_mm + r->congw_input_total_mm - r->congw_outflow_total_mm -
                  r->congw_state.slow_content - r->congw_state.fast_content,
              0.0, 1e-12);
}

// A small channel network on a grid of n cells: links with their node counts,
// and grid-stream pieces (cell, link, share of the node spacing).
struct piece {
  int cell, link;
  double pct;
};

void build_network(model_record* r, int cells, const std::vector<int>& nodes,
                   const std::vector<piece>& pieces) {
  r->chan_explic = 1;
  r->num_active_cells = cells;
  r->gridsize = 10.0;
  const int links = static_cast<int>(nodes.size());
  r->num_links = links;
  r->nx1.alloc(links + 1);
  r->link_dx.alloc(links + 1);
  r->ndep.alloc(links + 1);
  r->dslink.alloc(links + 1);
  r->uslinks.alloc(links + 1, 3);
  for (int l = 1; l <= links; ++l) {
    r->nx1[l] = nodes[l - 1];
    r->link_dx[l] = 10.0 * l;
  }
  r->num_stream_cells = static_cast<int>(pieces.size());
  r->gst_max_nodes = 2;
  const int rows = r->num_stream_cells;
  r->gst_ncellsingrid.alloc(rows);
  r->gst_link.alloc(rows, 2);
  r->gst_gnum.alloc(rows, 2);
  r->gst_pct.alloc(rows, 2);
  r->gst_sac_weight.alloc(rows, 2);
  // One piece per stream cell here; same-cell pieces are added by the tests.
  for (int i = 1; i <= rows; ++i) {
    r->gst_ncellsingrid[i] = 1;
    r->gst_gnum[i][1] = pieces[i - 1].cell;
    r->gst_link[i][1] = pieces[i - 1].link;
    r->gst_pct[i][1] = pieces[i - 1].pct;
  }
}

double sum_of(const owning_array2d<double>& w, const model_record* r) {
  double s = 0.0;
  for (int i = 1; i <= r->num_stream_cells; ++i)
    for (int k = 1; k <= r->gst_ncellsingrid[i]; ++k) s += w[i][k];
  return s;
}

TEST(LumpedChannelWeights, SacramentoByLengthAndIndex) {
  for (int topo : {0, 1}) {
    status_clear();
    test_support::record_ptr rec(new model_record());
    model_record* r = rec.get();
    r->sacramento_flag = 1;
    build_network(r, 6, {3, 4}, {{2, 1, 0.5}, {4, 1, 1.0}, {5, 2, 0.8}});
    // Stream cell 1 holds two pieces of link 1 with equal shares.
    r->gst_ncellsingrid[1] = 2;
    r->gst_link[1][2] = 1;
    r->gst_gnum[1][2] = 2;
    r->gst_pct[1][2] = 0.5;
    r->topo_index = topo;
    r->topo_index_cells = {0.0, 1.0, 3.0, 1.0, 5.0, 2.0, 1.0};
    test_support::console_of([&] { sacramento_channel_weights(r); });
    ASSERT_EQ(status.code, 0) << topo;
    EXPECT_NEAR(sum_of(r->gst_sac_weight, r), 1.0, 1e-15) << topo;
    EXPECT_DOUBLE_EQ(r->gst_sac_weight[1][1], r->gst_sac_weight[1][2]) << topo;
    // Lengths 5, 5, 10 (link 1, spacing 10) and 16 (link 2, spacing 20);
    // with the index, times 3, 3, 5 and 2 of the cells 2, 2, 4 and 5.
    const double len[4] = {5.0, 5.0, 10.0, 16.0};
    const double idx[4] = {3.0, 3.0, 5.0, 2.0};
    double total = 0.0;
    for (int p = 0; p < 4; ++p) total += len[p] * (topo ? idx[p] : 1.0);
    EXPECT_NEAR(r->gst_sac_weight[2][1], len[2] * (topo ? idx[2] : 1.0) / total, 1e-15) << topo;
    EXPECT_NEAR(r->gst_sac_weight[3][1], len[3] * (topo ? idx[3] : 1.0) / total, 1e-15) << topo;
  }
  status_clear();
}

// A channel cell whose topographic index is 0 would receive nothing: refused.
TEST(LumpedChannelWeights, SacramentoRefusesAPieceWithoutShare) {
  status_clear();
  test_support::record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->sacramento_flag = 1;
  build_network(r, 3, {3}, {{1, 1, 1.0}, {2, 1, 1.0}});
  r->topo_index = 1;
  r->topo_index_cells = {0.0, 2.0, 0.0, 1.0};
  const std::string out = test_support::console_of([&] { sacramento_channel_weights(r); });
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(out.find("Problem, gst_sac_weight <=0.0\nProgram terminated\n"), std::string::npos) << out;
  status_clear();
}

// Links 1 and 2 join into link 3; the upslope areas of their cells:
// link 1: 100, 300; link 2: 200, 500; link 3: 1000, 1200 (A_max).
void build_y(model_record* r) {
  r->conceptual_gw_flag = 1;
  build_network(r, 8, {3, 3, 3},
                {{1, 1, 1.0}, {2, 1, 1.0}, {3, 2, 1.0}, {4, 2, 1.0}, {5, 3, 1.0}, {6, 3, 1.0}});
  r->ndep[3] = 2;
  r->uslinks[3][1] = 1;
  r->uslinks[3][2] = 2;
  r->dslink[1] = 3;
  r->dslink[2] = 3;
  r->con_link.alloc(8);
  const int links[9] = {0, 1, 1, 2, 2, 3, 3, 0, 0};
  for (int c = 1; c <= 8; ++c) r->con_link[c] = links[c];
  r->upslope_area_cells = {0.0, 100.0, 300.0, 200.0, 500.0, 1000.0, 1200.0, 50.0, 2000.0};
}

TEST(LumpedChannelWeights, GroundwaterOnAYNetwork) {
  status_clear();
  test_support::record_ptr rec(new model_record());
  model_record* r = rec.get();
  build_y(r);
  const std::string out = test_support::console_of([&] { cgw_channel_weights(r); });
  ASSERT_EQ(status.code, 0) << out;
  // Link 1 (a head link): its largest area. Link 2: its largest less the
  // second value of its lower-numbered sibling, 500 - 100. Link 3 starts at
  // link 1's largest: 1200 - 300. Factor: own / (nodes - 1) / A_max.
  const double own[4] = {0.0, 300.0, 400.0, 900.0};
  for (int l = 1; l <= 3; ++l) {
    EXPECT_DOUBLE_EQ(r->cgw_link_own_area[l], own[l]) << l;
    EXPECT_DOUBLE_EQ(r->cgw_link_factor[l], own[l] / 2.0 / 1200.0) << l;
  }
  EXPECT_DOUBLE_EQ(r->cgw_link_max_area[3], 1200.0);
  EXPECT_DOUBLE_EQ(r->cgw_link_min_area[3], 300.0);
  EXPECT_DOUBLE_EQ(r->cgw_link_second_area[3], 1000.0);
  // The factors sum to 4/3 over the pieces: the line, then shares summing to 1.
  EXPECT_NE(out.find("1  link  1 area   100.00 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("CGW Weights: 1.333333\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Summation of the cgw weights is not equal to 1.0.\n"), std::string::npos);
  EXPECT_NEAR(sum_of(r->gst_cgw_weight, r), 1.0, 1e-15);
  EXPECT_NEAR(r->gst_cgw_weight[5][1], own[3] / 2.0 / (4.0 / 3.0 * 1200.0), 1e-15);
  EXPECT_DOUBLE_EQ(r->gst_cgw_weight[1][1], r->gst_cgw_weight[2][1]);
  status_clear();
}

TEST(LumpedChannelWeights, GroundwaterShortLinksAndNoChannelCells) {
  status_clear();
  {
    // A link of one node gets no share; the others share all.
    test_support::record_ptr rec(new model_record());
    model_record* r = rec.get();
    build_y(r);
    r->nx1[2] = 1;
    test_support::console_of([&] { cgw_channel_weights(r); });
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(r->cgw_link_factor[2], 0.0);
    EXPECT_EQ(r->gst_cgw_weight[3][1], 0.0);
    EXPECT_NEAR(sum_of(r->gst_cgw_weight, r), 1.0, 1e-15);
  }
  {
    // No cell of the link map lies on a channel: nothing to spread by.
    test_support::record_ptr rec(new model_record());
    model_record* r = rec.get();
    build_y(r);
    r->con_link.fill(0);
    const std::string out = test_support::console_of([&] { cgw_channel_weights(r); });
    EXPECT_EQ(status.code, 4000);
    EXPECT_NE(out.find("conceptual groundwater weights"), std::string::npos) << out;
  }
  status_clear();
}

}  // namespace

namespace {

// The set-up opens the named file, reads it and the upslope area of every
// cell; a file that cannot be opened stops the set-up with its line.
TEST(ConceptualGroundwaterSetup, ReadsTheFileAndTheUpslopeAreas) {
  test_support::temp_folder dir;
  test_support::scoped_cwd here(dir.path());
  test_support::write_file(dir.file("cgw.txt"),
                           "TORVA_CONCEPTUAL_GW\nslow_max 50\nfast_max 10\nslow_rate 0.1\n"
                           "fast_rate 0.5\nslow_content 0.5\nfast_content 0.2\nunderflow_percent 0\n");
  for (const char* name : {"cgw.txt", "none.txt", "both"}) {
    status_clear();
    test_support::record_ptr rec(new model_record());
    model_record* r = rec.get();
    r->conceptual_gw_flag = 1;
    r->rows = 1;
    r->cols = 2;
    r->gridsize = 10.0;
    r->num_active_cells = 2;
    r->mask.alloc(1, 2);
    r->mask[1][1] = 1;
    r->mask[1][2] = 2;
    r->cell_elevation.alloc(2);
    r->cell_elevation[1] = 2.0;  // drains east into cell 2
    r->cell_elevation[2] = 1.0;
    const bool both = std::string(name) == "both";
    r->sacramento_flag = both;
    const std::string path = dir.file(both ? "cgw.txt" : name);
    std::snprintf(r->conceptual_gw_file_name, sizeof r->conceptual_gw_file_name, "%s", path.c_str());
    const std::string out = test_support::console_of([&] { setup_congw(r); });
    if (both) {
      // The two lumped models would both return the same infiltrated water.
      EXPECT_EQ(status.code, 4000);
      EXPECT_NE(out.find("SACRAMENTO and CONCEPTUAL_GW"), std::string::npos) << out;
      continue;
    }
    if (std::string(name) == "none.txt") {
      EXPECT_EQ(status.code, 4000);
      EXPECT_NE(out.find("Cannot open Conceptual GW input parameter file: " + path + "\n"),
                std::string::npos)
          << out;
      continue;
    }
    ASSERT_EQ(status.code, 0) << out;
    EXPECT_DOUBLE_EQ(r->congw_state.slow_content, 25.0);
    ASSERT_EQ(r->upslope_area_cells.size(), 3u);
    EXPECT_DOUBLE_EQ(r->upslope_area_cells[1], 100.0);
    EXPECT_DOUBLE_EQ(r->upslope_area_cells[2], 200.0);
  }
  status_clear();
}

}  // namespace
