// Groundwater into tile drains by Hooghoudt's equation: hand values of both
// equivalent-depth forms, the cell and pipe-node sums of a call, the edge
// cases of the exchange (pipe full to the water table, no conductivity or
// spacing, d/Ls at the Moody switch, an aquifer bottom above the drain), and
// the next groundwater solve removing exactly the drained volume.
#include <cmath>

#include <gtest/gtest.h>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"

using test_support::console_of;
using test_support::record_ptr;

namespace {

// One row of three 10 m cells (ground 10 m, aquifer bottom 0, water table
// 9 m, porosity 0.2) over one superlink of two 10 m pipes, nodes 1..3 in
// cells 1..3 with inverts 8.5 m and 0.1 m of water. Diameter 0.2 m,
// conductivity 360 cm/h, spacing 20 m. Grid-pipe table: cell 1 holds pipe 1
// whole, cell 2 half of each pipe, cell 3 half of pipe 2.
record_ptr make_drained_row() {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  const int n = 3;
  r->rows = 1;
  r->cols = n;
  r->num_active_cells = n;
  r->gridsize = 10.0;
  r->mask.alloc(2, n + 1);
  for (int c = 1; c <= n; ++c) r->mask[1][c] = c;
  for (owning_array<double>* p :
       {&r->water_table_elev, &r->aquifer_bottom_elev, &r->cell_elevation, &r->cell_tile_flux,
        &r->cell_tile_volume})
    p->alloc(n);
  for (int c = 1; c <= n; ++c) {
    r->cell_elevation[c] = 10.0;
    r->water_table_elev[c] = 9.0;
  }
  r->num_superlinks = 1;
  r->nnodes.alloc(1);
  r->nnodes[1] = 2;
  for (owning_array2d<double>* t :
       {&r->slink_node_Zinv, &r->slink_node_depth, &r->diameter, &r->dx,
        &r->superlink_pipe_conductivity, &r->drain_spacing, &r->superlink_tile_flow})
    t->alloc(4, 1);
  r->superlink_node_gnum.alloc(4, 1);
  for (int k = 1; k <= 3; ++k) {
    r->slink_node_Zinv[k][1] = 8.5;
    r->slink_node_depth[k][1] = 0.1;
    r->superlink_node_gnum[k][1] = k;
  }
  for (int k = 1; k <= 2; ++k) {
    r->diameter[k][1] = 0.2;
    r->dx[k][1] = 10.0;
    r->superlink_pipe_conductivity[k][1] = 360.0;
    r->drain_spacing[k][1] = 20.0;
  }
  r->num_pipe_cells = 3;
  r->gpi_ncellsingrid.alloc(3);
  for (owning_array2d<int>* t : {&r->gpi_link, &r->gpi_node, &r->gpi_gnum}) t->alloc(3, 2);
  r->gpi_pct.alloc(3, 2);
  struct {
    int cell, node;
    double pct;
  } rows[] = {{1, 1, 1.0}, {2, 1, 0.5}, {2, 2, 0.5}, {3, 2, 0.5}};
  for (const auto& e : rows) {
    const int k = ++r->gpi_ncellsingrid[e.cell];
    r->gpi_link[e.cell][k] = 1;
    r->gpi_node[e.cell][k] = e.node;
    r->gpi_gnum[e.cell][k] = e.cell;
    r->gpi_pct[e.cell][k] = e.pct;
  }
  return rec;
}

double cell_sum(const model_record* r) {
  double s = 0.0;
  for (int c = 1; c <= r->num_active_cells; ++c) s += r->cell_tile_flux[c];
  return s;
}

double node_sum(const model_record* r) {
  double s = 0.0;
  for (int k = 1; k <= 3; ++k) s += r->superlink_tile_flow[k][1];
  return s;
}

class tile_drains : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
};

// Water table 0.4 m above the pipe's water surface, base 8.5 m below the
// drain, K 3.6 m/h, Ls 20 m, r 0.1 m.
TEST_F(tile_drains, hooghoudt_forms_by_hand) {
  const double K = 3.6, m = 0.4, d = 8.5, Ls = 20.0, D = 0.2;
  // Moody, d/Ls = 0.425: the deep form de = pi Ls / (8 (ln(Ls/r) - 1.15)).
  const double de_deep = 3.14 * 20.0 / (8.0 * (std::log(200.0) - 1.15));
  EXPECT_NEAR(hooghoudt_drain_flow(K, m, d, Ls, D, 1),
              (8.0 * K * de_deep * m + 4.0 * K * m * m) / 400.0 * (3.14 * D / 3600.0), 1e-20);
  // Moody, shallow base d = 2 m (d/Ls = 0.1).
  const double t = 0.1;
  const double de_shallow =
      2.0 / (1.0 + t * (2.5477707006369426 * std::log(20.0) - (3.55 - 1.6 * t + 2.0 * t * t)));
  EXPECT_NEAR(hooghoudt_drain_flow(K, m, 2.0, Ls, D, 1),
              (8.0 * K * de_shallow * m + 4.0 * K * m * m) / 400.0 * (3.14 * D / 3600.0), 1e-20);
  // d/Ls exactly 0.3 takes the deep form.
  EXPECT_NEAR(hooghoudt_drain_flow(K, m, 6.0, Ls, D, 1),
              (8.0 * K * de_deep * m + 4.0 * K * m * m) / 400.0 * (3.14 * D / 3600.0), 1e-20);
  // Series form with L = Ls/2 = 10 m: x = 6.28 d / L.
  const double x = 6.28 * 8.5 / 10.0;
  auto T = [](double y) { return 4.0 * std::exp(-y) / (1.0 - std::exp(-y)); };
  const double de_series =
      (3.14 * 10.0 / 8.0) / (std::log(10.0 / (3.14 * 0.1)) + T(2 * x) + T(6 * x) + T(10 * x));
  EXPECT_NEAR(hooghoudt_drain_flow(K, m, d, Ls, D, 0),
              (m * m + 2.0 * de_series * m) * (K / 10.0) * 2.0 / 3600.0, 1e-20);
  // A drain on the impervious base: the equivalent depth goes to 0, not NaN.
  EXPECT_NEAR(hooghoudt_drain_flow(K, m, 0.0, Ls, D, 1),
              4.0 * K * m * m / 400.0 * (3.14 * D / 3600.0), 1e-20);
  EXPECT_TRUE(std::isfinite(hooghoudt_drain_flow(K, m, 0.0, Ls, D, 0)));
}

// One call: each entry's flow goes to its cell and its pipe node alike, the
// cell sums equal the node sums, and the storm-drain step's volume V = flux x
// dt is what the next groundwater solve takes out of the aquifer.
TEST_F(tile_drains, cell_and_node_sums_agree_and_the_solve_takes_the_drained_volume) {
  for (int drainmod : {0, 1}) {
    record_ptr rec = make_drained_row();
    model_record* r = rec.get();
    r->superlink_drainmod = drainmod;
    r->water_table_elev[3] = 9.3;  // a higher water table under the last cell
    ASSERT_EQ(gw_tile_exchange(r, 60.0), 1);
    ASSERT_EQ(status.code, 0);
    const double q1 = hooghoudt_drain_flow(3.6, 0.4, 8.5, 20.0, 0.2, drainmod) * 10.0;
    const double q3 = hooghoudt_drain_flow(3.6, 0.7, 8.5, 20.0, 0.2, drainmod) * 10.0;
    EXPECT_NEAR(r->cell_tile_flux[1], q1, 1e-14 * q1);
    EXPECT_NEAR(r->cell_tile_flux[2], q1, 1e-14 * q1);  // two halves
    EXPECT_NEAR(r->cell_tile_flux[3], 0.5 * q3, 1e-14 * q1);
    EXPECT_NEAR(r->superlink_tile_flow[1][1], 1.5 * q1, 1e-14 * q1);
    EXPECT_NEAR(r->superlink_tile_flow[2][1], 0.5 * q1 + 0.5 * q3, 1e-14 * q1);
    EXPECT_NEAR(cell_sum(r), node_sum(r), 1e-15 * node_sum(r));

    // The storm-drain step books V = flux x dt per cell; the solve removes it.
    const double dt = 3600.0;
    r->gw_simulation = 1;
    r->storm_sewer_flag = 1;
    r->leaky_pipes_flag = 1;
    r->gw_relax_coeff = 1.0;
    r->gw_lsor_con = 1e-13;
    r->gw_lsor_dir = 1;
    for (owning_array<int>* p : {&r->abovecon, &r->belowcon, &r->leftcon, &r->rightcon, &r->gwbound})
      p->alloc(3);
    for (owning_array<double>* p :
         {&r->gw_kx, &r->gw_ky, &r->gw_dx, &r->gw_dy, &r->gw_storage, &r->aquifer_porosity,
          &r->gw_static_flux, &r->gw_unsat_exchange, &r->gw_pumping, &r->gw_bound_flux})
      p->alloc(3);
    double drained = 0.0, before = 0.0;
    for (int c = 1; c <= 3; ++c) {
      r->leftcon[c] = c > 1 ? c - 1 : 0;
      r->rightcon[c] = c < 3 ? c + 1 : 0;
      r->gwbound[c] = 1;
      r->gw_kx[c] = r->gw_ky[c] = 1e-4;
      r->gw_dx[c] = r->gw_dy[c] = 10.0;
      r->aquifer_porosity[c] = r->gw_storage[c] = 0.2;
      r->cell_tile_volume[c] += r->cell_tile_flux[c] * dt;
      drained += r->cell_tile_flux[c] * dt;
      before += r->water_table_elev[c] * 0.2 * 100.0;
    }
    const double inputs = solve_groundwater_flow(r, dt);
    ASSERT_EQ(status.fatal, 0);
    double after = 0.0;
    for (int c = 1; c <= 3; ++c) {
      after += r->water_table_elev[c] * 0.2 * 100.0;
      EXPECT_EQ(r->cell_tile_volume[c], 0.0);
    }
    EXPECT_NEAR(inputs, -drained, 1e-12 * drained);
    EXPECT_NEAR(after - before, -drained, 1e-9 * drained) << drainmod;
  }
}

TEST_F(tile_drains, edge_cases_of_the_exchange) {
  struct {
    const char* name;
    void (*change)(model_record*);
    int result, code;
    bool flows;
  } cases[] = {
      {"pipe surface at the water table",
       [](model_record* r) {
         for (int c = 1; c <= 3; ++c) r->water_table_elev[c] = 8.6;
       },
       0, 0, false},
      {"no conductivity", [](model_record* r) {
         r->superlink_pipe_conductivity[1][1] = r->superlink_pipe_conductivity[2][1] = 0.0;
       },
       1, 0, false},
      {"no spacing", [](model_record* r) { r->drain_spacing[1][1] = r->drain_spacing[2][1] = 0.0; },
       1, 0, false},
      // The aquifer bottom above the invert stops the exchange even under a
      // water table at the ground.
      {"bottom above the invert",
       [](model_record* r) {
         for (int c = 1; c <= 3; ++c) {
           r->aquifer_bottom_elev[c] = 8.8;
           r->water_table_elev[c] = 10.0;
         }
       },
       1, 131, false},
  };
  for (const auto& c : cases) {
    status_clear();
    record_ptr rec = make_drained_row();
    model_record* r = rec.get();
    r->superlink_drainmod = 1;
    c.change(r);
    int result = -1;
    const std::string out = console_of([&] { result = gw_tile_exchange(r, 60.0); });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.fatal, c.code != 0 ? 1 : 0) << c.name;
    EXPECT_EQ(cell_sum(r) != 0.0, c.flows) << c.name;
    EXPECT_EQ(node_sum(r), 0.0) << c.name;
    if (c.code == 131) {
      EXPECT_NE(out.find("Node elevation must be above bottom of groundwater media: Link 1 Node 1 "
                         "Comp Node 1"),
                std::string::npos);
      EXPECT_EQ(status_message(131, status), "Error: Pipe invert must be above the bottom of the aquifer\n");
    }
  }
}

// Computational numbering: the pipe's nodes and properties come through the
// input-to-computational maps, its length is the pipe's own.
TEST_F(tile_drains, computational_numbering_maps_pipe_nodes) {
  record_ptr rec = make_drained_row();
  model_record* r = rec.get();
  r->superlink_c_opt = 1;
  r->superlink_drainmod = 1;
  r->otc_node.alloc(4, 1);
  r->otc_pipe.alloc(4, 1);
  // Pipe 1 is split in two computational pipes: nodes 1, (2), 3; pipe 2: 3, 4.
  r->otc_node[1][1] = 1;
  r->otc_node[2][1] = 3;
  r->otc_node[3][1] = 4;
  r->otc_pipe[1][1] = 1;
  r->otc_pipe[2][1] = 3;
  r->slink_node_Zinv.alloc(5, 1);
  r->slink_node_depth.alloc(5, 1);
  r->superlink_node_gnum.alloc(5, 1);
  for (int k = 1; k <= 4; ++k) {
    r->slink_node_Zinv[k][1] = 8.5;
    r->slink_node_depth[k][1] = 0.1;
    r->superlink_node_gnum[k][1] = k < 4 ? k : 3;
  }
  r->slink_node_depth[3][1] = 0.3;  // the mean over pipe 1 is 0.2 m
  r->slink_node_depth[4][1] = 0.3;  // over pipe 2, 0.3 m
  r->diameter.alloc(4, 1);
  r->superlink_pipe_conductivity.alloc(4, 1);
  r->drain_spacing.alloc(4, 1);
  for (int k = 1; k <= 3; ++k) {
    r->diameter[k][1] = 0.2;
    r->superlink_pipe_conductivity[k][1] = 360.0;
    r->drain_spacing[k][1] = 20.0;
  }
  ASSERT_EQ(gw_tile_exchange(r, 60.0), 1);
  const double q1 = hooghoudt_drain_flow(3.6, 0.3, 8.5, 20.0, 0.2, 1) * 10.0;  // m = 9 - 8.7
  const double q2 = hooghoudt_drain_flow(3.6, 0.2, 8.5, 20.0, 0.2, 1) * 10.0;  // m = 9 - 8.8
  EXPECT_NEAR(r->cell_tile_flux[1], q1, 1e-14 * q1);
  EXPECT_NEAR(r->cell_tile_flux[2], 0.5 * q1 + 0.5 * q2, 1e-14 * q1);
  EXPECT_NEAR(r->superlink_tile_flow[2][1], 0.5 * q2 + 0.5 * q2, 1e-14 * q1);
  EXPECT_NEAR(cell_sum(r), node_sum(r), 1e-15 * node_sum(r));
}


// A pipe node outside the watershed takes its ground from the network file;
// an entry at a superlink's last node (no pipe below it) drains nothing.
TEST_F(tile_drains, node_outside_the_watershed_and_the_last_node) {
  record_ptr rec = make_drained_row();
  model_record* r = rec.get();
  r->superlink_drainmod = 1;
  r->node_ground_elev.alloc(4, 1);
  r->node_ground_elev[3][1] = 10.0;
  r->superlink_node_gnum[3][1] = 0;
  r->gpi_node[3][1] = 3;  // cell 3's entry moves to the last node
  ASSERT_EQ(gw_tile_exchange(r, 60.0), 1);
  const double q1 = hooghoudt_drain_flow(3.6, 0.4, 8.5, 20.0, 0.2, 1) * 10.0;
  EXPECT_NEAR(r->cell_tile_flux[2], q1, 1e-14 * q1);  // pipe 2 over node 3 as before
  EXPECT_EQ(r->cell_tile_flux[3], 0.0);
  EXPECT_EQ(r->superlink_tile_flow[3][1], 0.0);
  EXPECT_NEAR(cell_sum(r), node_sum(r), 1e-15 * node_sum(r));
}

}  // namespace
