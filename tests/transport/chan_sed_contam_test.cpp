// Constituents on the fine channel sediment: the split of a node's total
// between water and sediment, and the attached mass carried by the fine
// sediment flux, upwind in either direction.
#include <gtest/gtest.h>

#include "transport/chan_contam_fixture.h"

namespace {

using chan_test::link_spec;
using chan_test::make_network;

test_support::record_ptr sediment_reach() {
  auto rec = make_network({link_spec{3, 4, 0, 0}}, 10.0, 1.0, 1);
  model_record* r = rec.get();
  r->sediment_contam = 1;
  r->sed_options.num_sed = 1;
  r->num_fine_classes = 1;
  r->ov_sed.reset(new sed_data());
  r->ov_sed->sed_class.alloc(1);
  r->ov_sed->sed_class[1] = 1;
  r->sed_density.alloc(1);
  r->sed_density[1] = 2.0e6;  // g/m3
  r->qsmax.alloc(r->link_node_size, 1);
  r->ch_wash_vol.alloc(r->maxnodes_plus1, 2, 1);
  r->init_chan_conc = 1.0;
  setup_chan_contam(r);
  init_chan_contam_state(r);
  return rec;
}

TEST(ChanSedContam, PartitionSplitsByTheSuspendedSediment) {
  auto rec = sediment_reach();
  model_record* r = rec.get();
  const int M = r->maxnodes_plus1;
  r->ch_wash_vol[1][1][1] = 0.005;  // 1e4 g of sediment in 10 m3
  r->stream_area[3][1] = 0.0;       // no water: not partitioned
  r->chan_sed_fract_attached[1][M + 3][1] = 0.25;
  chan_sed_partition(r, 1);
  const double p = 0.5e-6, X = 2.0e6 * 0.005 / 10.0, a = p * X / (p * X + 1.0);
  const double* fd = r->chan_node_fraction_dissolved.data() + (r->link_node_size + 1);
  EXPECT_DOUBLE_EQ(fd[M + 1], 1.0 - a);
  EXPECT_DOUBLE_EQ(r->chan_sed_contam_node_conc[1][M + 1][1], a * 10.0 / 0.005);
  EXPECT_DOUBLE_EQ(fd[M + 2], 1.0);  // no suspended sediment: all dissolved
  EXPECT_EQ(r->chan_sed_contam_node_conc[1][M + 2][1], 0.0);
  EXPECT_DOUBLE_EQ(r->chan_sed_fract_attached[1][M + 3][1], 0.25);  // kept
}

TEST(ChanSedContam, AttachedMassMovesUpwindOfTheSedimentFlux) {
  auto rec = sediment_reach();
  model_record* r = rec.get();
  const int M = r->maxnodes_plus1;
  for (int j = 1; j <= 3; ++j) r->chan_sed_contam_node_conc[1][M + j][1] = 100.0 * j;
  r->qsmax[M + 1][1] = 1e-3;   // node 1 -> 2, at node 1's concentration
  r->qsmax[M + 2][1] = -2e-3;  // reversed: node 3 -> 2, at node 3's concentration
  const double before = r->chan_tot_node_mass[1][M + 1] + r->chan_tot_node_mass[1][M + 2] +
                        r->chan_tot_node_mass[1][M + 3];
  chan_sed_contam_move(r, 1, 10.0);
  EXPECT_DOUBLE_EQ(r->sed_move_out[M + 1], 100.0 * 10.0 * 1e-3);
  EXPECT_DOUBLE_EQ(r->sed_move_out[M + 2], 300.0 * 10.0 * -2e-3);
  const double after = r->chan_tot_node_mass[1][M + 1] + r->chan_tot_node_mass[1][M + 2] +
                       r->chan_tot_node_mass[1][M + 3];
  EXPECT_NEAR(after, before, 1e-12);  // the outlet node passed nothing on
  EXPECT_DOUBLE_EQ(r->chan_tot_node_mass[1][M + 3], 10.0 - 6.0);  // node 3 fed node 2
}

}  // namespace
