// The Richards column at a moving water table: the storage coefficient of the
// nodes the water table crosses, and the column rebuilt at the new water
// table, where the water the column loses is exactly what it hands the
// aquifer (rises, cut nodes, falls that add and merge nodes, a collapse at the
// surface, a water table at and above the ground, a fall past the column's end).
#include <cmath>

#include <gtest/gtest.h>

#include "base/base.h"
#include "input/record_files.h"
#include "run/model_record.h"
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"

using test_support::record_ptr;

namespace {

constexpr double ground = 100.0;

// One cell over a soil of three layers, 30, 30 and 40 cm thick with node
// spacings 5, 10 and 20 cm (nodes 1-6, 7-9, 10-11), 50 cm aquifer nodes below,
// Haverkamp retention, a column table `width` nodes wide, and its water table
// first at the ground.
record_ptr make_column(int width = 60) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->num_active_cells = 1;
  r->richards_c_option = 2;
  r->aquifer_delta_z = 0.5;
  for (owning_array<double>* p :
       {&r->cell_elevation, &r->water_table_elev, &r->aquifer_bottom_elev, &r->gw_unsat_exchange,
        &r->gw_storage, &r->gw_substep_head})
    p->alloc(1);
  for (owning_array<int>* p : {&r->numcells, &r->numtot, &r->gwbound, &r->yes_exfil, &r->soiltype})
    p->alloc(1);
  for (owning_array<int>* p : {&r->num1, &r->num2, &r->num3}) p->alloc(2);
  r->num1[1] = 6;
  r->num2[1] = 9;
  r->num3[1] = 11;
  r->soiltype[1] = 1;
  r->gwbound[1] = 1;
  soil_type_entry& soil = r->soil_type_record[1];
  const double depth[] = {30.0, 30.0, 40.0}, spacing[] = {5.0, 10.0, 20.0},
               sat[] = {0.45, 0.40, 0.35};
  for (int l = 0; l < 3; ++l) {
    soil.value[22 + l] = depth[l];
    soil.value[31 + l] = spacing[l];
    soil.value[7 + l] = sat[l];
  }
  for (owning_array2d<double>* t : {&r->DZ, &r->THETA, &r->THETAS, &r->THETAR, &r->PHEAD,
                                    &r->ALPHA, &r->BETA, &r->AHAV, &r->BHAV})
    t->alloc(1, width);
  for (int j = 0; j <= width; ++j) {
    r->THETAS[1][j] = 0.30 + 0.005 * j;
    r->THETAR[1][j] = 0.05;
    r->ALPHA[1][j] = 40.0;
    r->BETA[1][j] = 2.0;
    r->AHAV[1][j] = 1e6;
    r->BHAV[1][j] = 4.0;
  }
  r->numtot[1] = width;
  r->numcells[1] = 1;
  r->cell_elevation[1] = ground;
  r->aquifer_bottom_elev[1] = 80.0;
  r->water_table_elev[1] = ground;
  update_column_water_table(r, 1);
  return rec;
}

double column_water(const model_record* r) {
  double w = 0.0;
  for (int j = 1; j < r->numcells[1]; ++j) w += r->DZ[1][j] * r->THETA[1][j];
  return w;
}

double unsaturated_depth(const model_record* r) {
  double d = 0.0;
  for (int j = 1; j < r->numcells[1]; ++j) d += r->DZ[1][j];
  return d;
}

// The water table moves to h; returns the exchange after checking that it is
// the water the column lost.
double move_water_table(model_record* r, double h) {
  const double before = column_water(r);
  r->water_table_elev[1] = h;
  update_column_water_table(r, 1);
  const double e = r->gw_unsat_exchange[1];
  EXPECT_NEAR(e, before - column_water(r), 1e-12);
  EXPECT_LE(r->numcells[1], r->DZ.cols());
  for (int j = 1; j <= r->numcells[1]; ++j) EXPECT_GT(r->DZ[1][j], 0.0) << j;
  for (int j = 1; j < r->numcells[1]; ++j) {
    EXPECT_GE(r->THETA[1][j], r->THETAR[1][j]) << j;
    EXPECT_LE(r->THETA[1][j], r->THETAS[1][j] + 1e-12) << j;
  }
  return e;
}

// Unsaturated contents of the column set to a fraction of saturation.
void wet_column(model_record* r, double fraction) {
  for (int j = 1; j < r->numcells[1]; ++j) r->THETA[1][j] = fraction * r->THETAS[1][j];
}

struct move_case {
  const char* name;
  double from, to;  // water table, m
  int sign;         // of the exchange: + into the aquifer
};

TEST(column_water_table, rebuilt_column_hands_the_aquifer_exactly_its_lost_water) {
  const move_case cases[] = {
      {"rise that drops nodes", 99.0, 99.6, 1},
      {"rise within a layer-1 node", 99.82, 99.84, 0},
      {"cut node of the same count", 99.67, 99.63, 0},
      {"fall that adds nodes", 99.7, 99.05, -1},
      {"fall that merges a thin node", 99.7, 99.38, -1},
      {"fall into the aquifer nodes", 99.5, 97.3, 0},
      {"sliver at the water table", 99.5, 99.2 - 1e-5, -1},
      {"collapse at the surface", 99.5, 99.98, 1},
  };
  for (const move_case& c : cases) {
    SCOPED_TRACE(c.name);
    record_ptr rec = make_column();
    model_record* r = rec.get();
    move_water_table(r, c.from);
    wet_column(r, 0.6);
    const double e = move_water_table(r, c.to);
    if (c.sign > 0) {
      EXPECT_GT(e, 0.0);
    }
    if (c.sign < 0) {
      EXPECT_LT(e, 0.0);
    }
    if (r->numcells[1] > 1) {
      EXPECT_NEAR(unsaturated_depth(r), (ground - c.to) * 100.0, 1e-9);
      for (int j = 1; j < r->numcells[1]; ++j) EXPECT_GT(r->DZ[1][j], 20.0 / 10000.0) << j;
    } else {
      EXPECT_DOUBLE_EQ(r->DZ[1][1], 5.0);
      EXPECT_DOUBLE_EQ(r->THETA[1][1], r->THETAS[1][1]);
    }
  }
}

// A dry column over a water table that falls 2.2 m at once: the old last
// soil node's water spread over the opened nodes would leave them below
// residual. They keep their residual water, given by the aquifer, and hang
// on the water table.
TEST(column_water_table, deep_fall_leaves_the_opened_nodes_their_residual_water) {
  record_ptr rec = make_column();
  model_record* r = rec.get();
  move_water_table(r, 99.5);
  for (int j = 1; j < r->numcells[1]; ++j) r->THETA[1][j] = 0.06;
  const int before = r->numcells[1];
  const double e = move_water_table(r, 97.3);
  const int k = r->numcells[1];
  ASSERT_GT(k, before + 3);
  EXPECT_LT(e, 0.0);
  double above = r->PHEAD[1][k] - r->DZ[1][k] / 2.0;
  for (int j = k - 1; j >= 1; --j) {
    if (r->THETA[1][j] == r->THETAR[1][j]) {
      EXPECT_NEAR(r->PHEAD[1][j], above - r->DZ[1][j] / 2.0, 1e-9) << j;
    }
    EXPECT_LT(r->PHEAD[1][j], 0.0) << j;
    above -= r->DZ[1][j];
  }
}

TEST(column_water_table, water_table_at_or_above_the_ground_leaves_one_surface_node) {
  for (double h : {ground, ground + 0.3}) {
    SCOPED_TRACE(h);
    record_ptr rec = make_column();
    model_record* r = rec.get();
    move_water_table(r, 99.0);
    wet_column(r, 0.5);
    const double water = column_water(r);
    const double e = move_water_table(r, h);
    EXPECT_EQ(r->numcells[1], 1);
    EXPECT_EQ(r->yes_exfil[1], 1);
    EXPECT_DOUBLE_EQ(r->PHEAD[1][1], 2.5 + (h - ground) * 100.0);
    EXPECT_NEAR(e, water, 1e-12);  // the whole unsaturated water joins the aquifer
  }
}

// A water table falling further than the column table can hold ends the
// column in one thicker node down to the water table.
TEST(column_water_table, fall_past_the_allocated_column_stays_inside_it) {
  record_ptr rec = make_column(20);
  model_record* r = rec.get();
  move_water_table(r, 99.5);
  wet_column(r, 0.7);
  move_water_table(r, 82.0);
  EXPECT_LE(r->numcells[1], 20);
  EXPECT_NEAR(unsaturated_depth(r), 1800.0, 1e-9);
}

TEST(column_water_table, held_cells_exchange_nothing) {
  record_ptr rec = make_column();
  model_record* r = rec.get();
  move_water_table(r, 99.5);
  const int k = r->numcells[1];
  for (int type : {2, 5}) {
    r->gwbound[1] = type;
    r->gw_unsat_exchange[1] = 7.0;
    r->water_table_elev[1] = 98.0;
    update_column_water_table(r, 1);
    EXPECT_EQ(r->gw_unsat_exchange[1], 0.0);
    EXPECT_EQ(r->numcells[1], k);
  }
}

// Storage at the water table from the nodes it moved through in a sub-step.
TEST(column_water_table, specific_yield_from_the_crossed_nodes) {
  record_ptr rec = make_column();
  model_record* r = rec.get();
  move_water_table(r, 99.5);  // nodes 1-6 of 5 cm, 7-8 of 10 cm, water-table node 9
  ASSERT_EQ(r->numcells[1], 9);
  const double* ts = r->THETAS[1];
  struct {
    const char* name;
    double h0, h, expected;
  } cases[] = {
      {"no change", 99.5, 99.5, ts[8]},
      {"above the ground", 99.5, 100.2, ts[1]},
      {"rise through more than the bottom node", 99.5, 99.62, (ts[8] * 10.0 + ts[7] * 2.0) / 12.0},
      {"rise inside the bottom node", 99.5, 99.55, ts[8]},
      {"fall into the water-table node", 99.5, 99.42, ts[9]},
      {"fall too small for the spacing", 99.5, 99.49, ts[8]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r->gw_substep_head[1] = c.h0;
    r->water_table_elev[1] = c.h;
    column_specific_yield(r);
    EXPECT_NEAR(r->gw_storage[1], c.expected, 1e-15);
  }
}

}  // namespace
