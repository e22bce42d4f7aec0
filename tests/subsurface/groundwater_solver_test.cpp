// The saturated groundwater solver against analytic solutions: steady Dupuit
// flow between two held heads, the recharged strip, Thiem drawdown around a
// well and Theis drawdown in time; the water balance of a mixed aquifer to
// round-off, its independence of the thread count, and the guards of the
// line iteration and of a zero interval.
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"

using test_support::record_ptr;

namespace {

constexpr double k_36cm_h = 36.0 / 100.0 / 3600.0;  // 36 cm/h in m/s

struct aquifer_spec {
  int rows = 1;
  int cols = 1;
  double gridsize = 10.0;
  double head = 10.0;
  double bottom = 0.0;
  double k = k_36cm_h;
  double porosity = 0.2;
  double lsor_con = 1e-10;
  double relax = 1.0;
  int lsor_dir = 1;
};

// A rectangular aquifer of free cells (type 1) numbered row by row, with its
// neighbours, heads, conductivity and storage set, as the set-up leaves them.
record_ptr make_aquifer(const aquifer_spec& a) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->rows = a.rows;
  r->cols = a.cols;
  r->gridsize = a.gridsize;
  r->gw_simulation = 1;
  r->gw_relax_coeff = a.relax;
  r->gw_lsor_con = a.lsor_con;
  r->gw_lsor_dir = a.lsor_dir;
  r->gw_sweep_order = 1;
  r->mask.alloc(a.rows + 1, a.cols + 1);
  int n = 0;
  for (int row = 1; row <= a.rows; ++row)
    for (int col = 1; col <= a.cols; ++col) r->mask[row][col] = ++n;
  r->num_active_cells = n;
  for (owning_array<int>* p : {&r->abovecon, &r->belowcon, &r->leftcon, &r->rightcon,
                               &r->gwbound})
    p->alloc(n);
  for (owning_array<double>* p :
       {&r->water_table_elev, &r->aquifer_bottom_elev, &r->cell_elevation, &r->gw_kx, &r->gw_ky,
        &r->gw_dx, &r->gw_dy, &r->gw_storage, &r->aquifer_porosity, &r->gw_static_flux,
        &r->recharge, &r->gw_exfiltration, &r->gw_unsat_exchange, &r->gw_pumping,
        &r->gw_bound_flux})
    p->alloc(n);
  for (int row = 1; row <= a.rows; ++row)
    for (int col = 1; col <= a.cols; ++col) {
      const int i = r->mask[row][col];
      r->abovecon[i] = r->mask[row - 1][col];
      r->belowcon[i] = r->mask[row + 1][col];
      r->leftcon[i] = r->mask[row][col - 1];
      r->rightcon[i] = r->mask[row][col + 1];
      r->gwbound[i] = 1;
      r->water_table_elev[i] = a.head;
      r->aquifer_bottom_elev[i] = a.bottom;
      r->cell_elevation[i] = a.head + 1000.0;
      r->gw_kx[i] = a.k;
      r->gw_ky[i] = a.k;
      r->gw_dx[i] = a.gridsize;
      r->gw_dy[i] = a.gridsize;
      r->gw_storage[i] = a.porosity;
      r->aquifer_porosity[i] = a.porosity;
    }
  return rec;
}

int cell(const model_record* r, int row, int col) { return r->mask[row][col]; }

// One well of constant rate (m3/s, + = withdrawal) in the active list.
void add_well(model_record* r, int id, int row, int col, double rate) {
  well_table_entry e;
  e.id = id;
  e.kind = 0;
  e.value = rate;
  well_table.insert(well_table.begin(), e);
  add_active_well(id, cell(r, row, col), row, col);
  free_well_table();
  r->wells_active = 1;
}

// Exponential integral E1(u) = Theis well function W(u), by its series.
double well_function(double u) {
  double sum = -0.5772156649015329 - std::log(u);
  double term = 1.0;
  for (int k = 1; k < 60; ++k) {
    term *= -u / k;
    sum -= term / k;
  }
  return sum;
}

class groundwater_solver : public ::testing::Test {
 protected:
  void SetUp() override {
    status_clear();
    free_active_wells();
  }
  void TearDown() override {
    free_active_wells();
    status_clear();
  }
};

// Steady unconfined flow between two held heads: (h - z_b)^2 is linear in x
// (Dupuit), both for a thin and for a nearly confined aquifer.
TEST_F(groundwater_solver, steady_strip_between_held_heads_follows_dupuit) {
  for (double zb : {0.0, -1000.0}) {
    SCOPED_TRACE(zb);
    aquifer_spec a;
    a.cols = 51;
    a.bottom = zb;
    a.head = 15.0;
    a.porosity = 1e-4;  // the storage term of one long interval stays far below the flow terms
    record_ptr rec = make_aquifer(a);
    model_record* r = rec.get();
    r->gwbound[1] = 2;
    r->gwbound[51] = 2;
    r->water_table_elev[1] = 20.0;
    r->water_table_elev[51] = 10.0;
    solve_groundwater_flow(r, 1e9);
    ASSERT_EQ(status.fatal, 0);
    const double L = 500.0;
    const double s0 = (20.0 - zb) * (20.0 - zb), s1 = (10.0 - zb) * (10.0 - zb);
    double worst = 0.0;
    for (int c = 1; c <= 51; ++c) {
      const double x = 10.0 * (c - 1);
      const double exact = zb + std::sqrt(s0 + (s1 - s0) * x / L);
      worst = std::max(worst, std::fabs(r->water_table_elev[c] - exact));
    }
    EXPECT_LT(worst, 1e-3);
    if (zb < 0.0) {  // nearly confined: close to the straight line
      for (int c = 1; c <= 51; ++c)
        EXPECT_NEAR(r->water_table_elev[c], 20.0 - 10.0 * (c - 1) / 50.0, 0.013);
    }
  }
}

// A strip held at 10 m at both ends with recharge R on its free cells:
// h^2 = 100 + (R/K) x (1000 - x).
TEST_F(groundwater_solver, recharged_strip_has_the_parabolic_mound) {
  aquifer_spec a;
  a.cols = 101;
  a.porosity = 1e-4;
  record_ptr rec = make_aquifer(a);
  model_record* r = rec.get();
  r->gwbound[1] = 2;
  r->gwbound[101] = 2;
  const double R = 1e-8, dt = 1e9;
  for (int c = 2; c <= 100; ++c) r->recharge[c] = R * dt * 100.0;  // cm over the interval
  solve_groundwater_flow(r, dt);
  ASSERT_EQ(status.fatal, 0);
  double worst = 0.0;
  for (int c = 1; c <= 101; ++c) {
    const double x = 10.0 * (c - 1);
    const double exact = std::sqrt(100.0 + R / a.k * x * (1000.0 - x));
    worst = std::max(worst, std::fabs(r->water_table_elev[c] - exact));
  }
  EXPECT_LT(worst, 1e-3);
  EXPECT_NEAR(r->water_table_elev[51], 11.180, 1e-3);
}

// Steady drawdown around a pumped well inside a held ring (Thiem).
TEST_F(groundwater_solver, steady_well_drawdown_follows_thiem) {
  aquifer_spec a;
  a.rows = a.cols = 81;
  a.head = 100.0;
  a.relax = 1.8;
  a.porosity = 1e-4;
  record_ptr rec = make_aquifer(a);
  model_record* r = rec.get();
  const int mid = 41;
  for (int row = 1; row <= 81; ++row)
    for (int col = 1; col <= 81; ++col) {
      const double d = 10.0 * std::hypot(row - mid, col - mid);
      if (d >= 350.0) r->gwbound[cell(r, row, col)] = 2;
    }
  const double Q = 0.01;
  add_well(r, 7, mid, mid, Q);
  // One long interval; the well may not draw more than its own cell holds
  // (q dt below the saturated thickness), so 1e9 s would cut its rate.
  solve_groundwater_flow(r, 5e5);
  ASSERT_EQ(status.fatal, 0);
  auto check = [&](int r1, int c1, int r2, int c2) {
    const int i1 = cell(r, r1, c1), i2 = cell(r, r2, c2);
    const double d1 = 10.0 * std::hypot(r1 - mid, c1 - mid);
    const double d2 = 10.0 * std::hypot(r2 - mid, c2 - mid);
    const double h1 = r->water_table_elev[i1], h2 = r->water_table_elev[i2];
    const double T = a.k * 0.5 * (h1 + h2);
    const double expected = Q / (2.0 * M_PI * T) * std::log(d2 / d1);
    EXPECT_NEAR(h2 - h1, expected, 0.01 * expected) << d1 << " to " << d2;
  };
  check(mid + 5, mid, mid + 20, mid);  // 50 m and 200 m on the axes
  check(mid, mid - 5, mid, mid - 20);
  check(mid + 5, mid + 5, mid + 14, mid + 14);  // 70.7 m and 198 m on a diagonal
}

// Transient drawdown of a well in a wide aquifer (Theis), and the same heads
// on 1 and 4 threads.
TEST_F(groundwater_solver, transient_well_drawdown_follows_theis_on_any_thread_count) {
  aquifer_spec a;
  a.rows = a.cols = 61;
  a.head = 100.0;
  a.relax = 1.6;
  a.lsor_con = 1e-9;
  const double Q = 0.01, dt = 300.0;
  std::vector<double> heads[2];
  const int threads[2] = {1, 4};
  const int mid = 31;
  for (int t = 0; t < 2; ++t) {
    omp_set_num_threads(threads[t]);
    record_ptr rec = make_aquifer(a);
    model_record* r = rec.get();
    free_active_wells();
    add_well(r, 1, mid, mid, Q);
    const int steps = t == 0 ? 288 : 12;  // one day; the thread check takes an hour
    for (int s = 0; s < steps; ++s) {
      r->julian_time = s * dt / 86400.0;
      solve_groundwater_flow(r, dt);
      ASSERT_EQ(status.fatal, 0);
    }
    if (t == 0) {
      const double T = a.k * 100.0;
      for (int off : {5, 10}) {
        const double rr = 10.0 * off;
        const double u = rr * rr * a.porosity / (4.0 * T * 86400.0);
        const double expected = Q / (4.0 * M_PI * T) * well_function(u);
        const double s = 100.0 - r->water_table_elev[cell(r, mid + off, mid)];
        EXPECT_NEAR(s, expected, 0.02 * expected) << rr << " m";
      }
      // Run the 12 steps again for the thread comparison.
      record_ptr again = make_aquifer(a);
      free_active_wells();
      add_well(again.get(), 1, mid, mid, Q);
      for (int s = 0; s < 12; ++s) solve_groundwater_flow(again.get(), dt);
      heads[0].assign(again->water_table_elev.data(),
                      again->water_table_elev.data() + again->num_active_cells + 1);
    } else {
      heads[1].assign(r->water_table_elev.data(),
                      r->water_table_elev.data() + r->num_active_cells + 1);
    }
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(heads[0], heads[1]);
}

// Water balance of a mixed aquifer: storage change = net inputs + held-face
// inflow, to round-off, over 20 intervals.
struct balance_result {
  double storage = 0.0;
  double inputs = 0.0;
  double bound = 0.0;
  double scale = 0.0;
  std::vector<double> heads;
};

balance_result run_balance(int thread_count) {
  omp_set_num_threads(thread_count);
  free_active_wells();
  aquifer_spec a;
  a.rows = 30;
  a.cols = 40;
  a.gridsize = 20.0;
  a.head = 20.0;
  a.lsor_con = 1e-12;
  a.relax = 1.5;
  record_ptr rec = make_aquifer(a);
  model_record* r = rec.get();
  const int n = r->num_active_cells;
  for (int row = 1; row <= 30; ++row)
    for (int col = 1; col <= 40; ++col) {
      const int i = cell(r, row, col);
      if (col > 20) r->gw_kx[i] = r->gw_ky[i] = 10.0 * a.k;
      if (col == 1) {
        r->gwbound[i] = 2;
        r->water_table_elev[i] = 22.0;
      }
      r->aquifer_bottom_elev[i] = 0.01 * row;  // a sloping bottom
    }
  r->gw_leakage_rate = 0.05;  // cm/h
  add_well(r, 1, 15, 25, 0.02);
  add_well(r, 2, 10, 8, -0.01);   // injection
  // A perched, thin corner pumped hard next to a stronger well: its head
  // reaches the floor.
  const int corner = cell(r, 30, 40);
  r->aquifer_bottom_elev[corner] = r->water_table_elev[corner] - 0.02;
  add_well(r, 3, 30, 40, 0.5);
  add_well(r, 4, 30, 39, 0.2);
  std::vector<double> start(r->water_table_elev.data(), r->water_table_elev.data() + n + 1);
  balance_result out;
  for (int s = 0; s < 20; ++s) {
    for (int i = 1; i <= n; ++i) r->recharge[i] = (i % 7 == 0) ? 0.2 : 0.0;  // cm
    out.inputs += solve_groundwater_flow(r, 3600.0);
    EXPECT_EQ(status.fatal, 0);
  }
  for (int i = 1; i <= n; ++i) {
    if (r->gwbound[i] == 2) {
      out.bound += r->gw_bound_flux[i];
      continue;
    }
    out.storage += r->gw_storage[i] * r->gw_dx[i] * r->gw_dy[i] *
                   (r->water_table_elev[i] - start[i]);
  }
  out.scale = std::fabs(out.inputs) + std::fabs(out.bound);
  out.heads = std::vector<double>(r->water_table_elev.data(), r->water_table_elev.data() + n + 1);
  EXPECT_NEAR(r->water_table_elev[corner], r->aquifer_bottom_elev[corner] + 0.001, 1e-12);
  return out;
}

TEST_F(groundwater_solver, mixed_aquifer_balances_to_round_off_on_any_thread_count) {
  const balance_result one = run_balance(1);
  EXPECT_NEAR(one.storage, one.inputs + one.bound, 1e-9 * one.scale);
  EXPECT_GT(std::fabs(one.bound), 0.0);
  const balance_result four = run_balance(4);
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(one.heads, four.heads);
}

// A small grid, then a larger one in the same process: the larger gives what
// it gives alone (the solver's scratch belongs to each run's record).
TEST_F(groundwater_solver, larger_grid_after_a_smaller_one_equals_a_fresh_solve) {
  auto solve = [](int side) {
    aquifer_spec a;
    a.rows = a.cols = side;
    a.relax = 1.5;
    record_ptr rec = make_aquifer(a);
    model_record* r = rec.get();
    free_active_wells();
    r->gwbound[1] = 2;
    r->water_table_elev[1] = 12.0;
    add_well(r, 1, side / 2, side / 2, 0.001);
    for (int s = 0; s < 3; ++s) solve_groundwater_flow(r, 600.0);
    EXPECT_EQ(status.fatal, 0);
    return std::vector<double>(r->water_table_elev.data(),
                               r->water_table_elev.data() + r->num_active_cells + 1);
  };
  const std::vector<double> alone = solve(60);
  solve(10);
  EXPECT_EQ(solve(60), alone);
}

// Guards: a line iteration that cannot reach its tolerance stops with its
// message; a zero interval consumes nothing; an all-held grid keeps its heads.
TEST_F(groundwater_solver, sweep_limit_zero_interval_and_all_held_grid) {
  aquifer_spec a;
  a.rows = 3;
  a.cols = 4;
  {
    record_ptr rec = make_aquifer(a);
    model_record* r = rec.get();
    r->gw_lsor_sweep_limit = 2;
    r->gw_lsor_dir = 2;
    r->gw_lsor_con = 1e-300;
    r->gwbound[1] = 2;
    r->water_table_elev[1] = 30.0;
    const std::string out = test_support::console_of([&] {
      EXPECT_EQ(solve_groundwater_flow(r, 3600.0), 0.0);
    });
    EXPECT_NE(out.find("Error: the groundwater line iteration did not reach GW_LSOR_CON after 2 "
                       "sweeps."),
              std::string::npos);
    EXPECT_EQ(status.fatal, 1);
    status_clear();
  }
  {
    record_ptr rec = make_aquifer(a);
    model_record* r = rec.get();
    r->gw_exfiltration[2] = 0.3;
    r->gw_static_flux[3] = 1e-6;
    EXPECT_EQ(solve_groundwater_flow(r, 0.0), 0.0);
    EXPECT_EQ(r->gw_exfiltration[2], 0.3);
    EXPECT_EQ(r->water_table_elev[3], 10.0);
  }
  {
    record_ptr rec = make_aquifer(a);
    model_record* r = rec.get();
    for (int i = 1; i <= r->num_active_cells; ++i) {
      r->gwbound[i] = (i % 2) ? 2 : 5;
      r->water_table_elev[i] = 10.0 + i;
      r->gw_static_flux[i] = 1e-3;
    }
    EXPECT_EQ(solve_groundwater_flow(r, 3600.0), 0.0);
    for (int i = 1; i <= r->num_active_cells; ++i) {
      EXPECT_EQ(r->water_table_elev[i], 10.0 + i);
      EXPECT_EQ(r->gw_bound_flux[i], 0.0);
    }
  }
}

// Thin cells: below 0.01 m no pumping and no leakage; a falling head stops at
// the floor with its outflow cut so that the floor is reached, not passed.
TEST_F(groundwater_solver, thin_cells_stop_pumping_and_leakage) {
  aquifer_spec a;
  a.cols = 3;
  a.head = 0.005;
  record_ptr rec = make_aquifer(a);
  model_record* r = rec.get();
  r->gw_leakage_rate = 10.0;
  for (int i = 1; i <= 3; ++i) r->gw_static_flux[i] = 1e-4;
  solve_groundwater_flow(r, 100.0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(r->gw_pumping[i], 0.0);
    EXPECT_EQ(r->gw_leakage[i], 0.0);
    EXPECT_NEAR(r->water_table_elev[i], 0.005, 1e-9);
  }
}

}  // namespace
