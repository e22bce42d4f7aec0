// Richards soil columns: the soil-water relations against hand values and a
// published sand, the tridiagonal solver against a dense solve, the column
// solver against the analytic unit-gradient steady state and its water
// balance to round-off, the soil-table reader and column set-up, and the
// Richards form of the exchange with a water table at the surface.
#include "surface/richards.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "output/output.h"
#include "run/model_record.h"
#include "support/record_fixture.h"
#include "surface/surface.h"

using test_support::record_ptr;

namespace {

namespace rs = richards;

// Fills the four curve parameters first, because the junction call takes them as inputs and writes
// theta_j and h_j. With these values the relative saturation at the junction is (20/31.25)^0.5 =
// 0.8, so theta_j = 0.05 + 0.35 x 0.8 = 0.33.
rs::node_soil brooks_corey_soil() {
  rs::node_soil s;
  s.theta_s = 0.40;
  s.theta_r = 0.05;
  s.lambda = 0.5;
  s.hb = -20.0;
  rs::brooks_corey_junction(s.theta_s, s.theta_r, s.lambda, s.hb, s.theta_j, s.h_j);
  return s;
}

// The sand of Haverkamp et al. (1977).
rs::node_soil haverkamp_sand() {
  rs::node_soil s;
  s.theta_s = 0.287;
  s.theta_r = 0.075;
  // The published curve is a/(a + |h|^beta) with a = 1.611e6. Here alpha is a head, used as
  // (|h|/alpha)^beta, so the constant is raised to 1/beta, which gives about 36.9 cm.
  s.alpha = std::pow(1.611e6, 1.0 / 3.96);
  s.beta = 3.96;
  s.A = 1.175e6;
  s.B = 4.74;
  return s;
}

TEST(RichardsRelations, BrooksCoreyByHand) {
  const rs::node_soil s = brooks_corey_soil();
  EXPECT_NEAR(s.h_j, -31.25, 1e-12);
  EXPECT_NEAR(s.theta_j, 0.33, 1e-12);
  // Below the junction the power law applies: (20/40)^0.5 = 0.70711, and 0.05 + 0.35 x 0.70711 =
  // 0.297487.
  EXPECT_NEAR(rs::bc_theta(-40.0, s), 0.297487, 1e-6);
  // Between the junction and saturation the curve is a parabola in h: 1 - 0.2 x (10/31.25)^2 =
  // 0.97952, and 0.05 + 0.35 x 0.97952 = 0.392832. The factor 0.2 makes it meet the power law at
  // 0.8.
  EXPECT_NEAR(rs::bc_theta(-10.0, s), 0.392832, 1e-6);
  // A positive head has to give the saturated content exactly, hence the exact comparison.
  EXPECT_EQ(rs::bc_theta(3.0, s), 0.40);
  double k = 0.0, cm = 0.0;
  rs::bc_k_capacity(-40.0, rs::bc_theta(-40.0, s), s, k, cm);
  // The conductivity is relative to Ks: (20/40)^(2 + 3 x 0.5) = 0.5^3.5 = 0.088388.
  EXPECT_NEAR(k, 0.088388, 1e-6);
  // The curve is continuous at the junction and the two heads invert it.
  EXPECT_NEAR(rs::bc_theta(s.h_j * (1 + 1e-12), s), rs::bc_theta(s.h_j * (1 - 1e-12), s), 1e-10);
  // (Closer to saturation 1 - Se loses digits: the round trip is then ill-conditioned.)
  for (double h : {-500.0, -40.0, -31.3, -31.2, -25.0, -10.0, -2.0}) {
    const double t = rs::bc_theta(h, s);
    // The second argument is the head to fall back on when the content cannot be inverted. It
    // plays no part for these contents, which lie above residual, so 0.0 will do.
    EXPECT_NEAR(rs::bc_head(t, 0.0, s), h, 1e-12 * std::fabs(h)) << h;
  }
  // Capacity equals the derivative of the retention curve, on both branches
  // and across the junction.
  for (double h : {-200.0, -40.0, s.h_j - 1e-3, s.h_j, s.h_j + 1e-3, -20.0, -5.0}) {
    // Central difference with a step of 1e-5 cm. At h_j itself the two points lie on different
    // branches, so the check also fails if the branches meet at a kink.
    const double e = 1e-5;
    const double slope = (rs::bc_theta(h + e, s) - rs::bc_theta(h - e, s)) / (2 * e);
    rs::bc_k_capacity(h, rs::bc_theta(h, s), s, k, cm);
    EXPECT_NEAR(cm, slope, 1e-6) << h;
  }
  // Both capacity and conductivity are sampled 1e-9 cm either side of the junction; a jump in
  // either would show up as a difference far above the tolerance.
  double k_below = 0.0, k_above = 0.0, c_below = 0.0, c_above = 0.0;
  rs::bc_k_capacity(s.h_j - 1e-9, rs::bc_theta(s.h_j - 1e-9, s), s, k_below, c_below);
  rs::bc_k_capacity(s.h_j + 1e-9, rs::bc_theta(s.h_j + 1e-9, s), s, k_above, c_above);
  EXPECT_NEAR(c_below, c_above, 1e-9);
  EXPECT_NEAR(k_below, k_above, 1e-9);
  // A content at or below residual leaves the head as it was.
  EXPECT_EQ(rs::bc_head(0.05, -77.0, s), -77.0);
}

TEST(RichardsRelations, HaverkampSandMatchesThePublishedCurve) {
  const rs::node_soil s = haverkamp_sand();
  EXPECT_NEAR(s.alpha, 36.936, 1e-3);
  EXPECT_NEAR(rs::hav_theta(-61.5, s), 0.0999, 1e-4);
  EXPECT_NEAR(rs::hav_theta(-20.7, s), 0.2676, 1e-4);
  for (double h : {-300.0, -61.5, -20.7, -5.0}) {
    const double t = rs::hav_theta(h, s);
    EXPECT_NEAR(rs::hav_head(t, 0.0, s), h, 1e-9 * std::fabs(h)) << h;
    const double e = 1e-5;
    double k = 0.0, cm = 0.0;
    rs::hav_k_capacity(h, s, k, cm);
    EXPECT_NEAR(cm, (rs::hav_theta(h + e, s) - rs::hav_theta(h - e, s)) / (2 * e), 1e-6) << h;
    // Relative conductivity again, without Ks. The head is negated because a fractional power of a
    // negative number is not defined.
    EXPECT_NEAR(k, s.A / (s.A + std::pow(-h, s.B)), 1e-15);
  }
}

// Builds one system twice, as a full matrix and as three bands, and compares the two solutions.
// All arrays are 1-based with element 0 unused, the convention both solvers expect.
TEST(TridiagSolve, MatchesADenseSolveAndRefusesAZeroPivot) {
  const int n = 12;
  std::vector<double> lo(n + 1), di(n + 1), up(n + 1), b(n + 1);
  matrix_block a(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a[i][j] = 0.0;
  for (int k = 1; k <= n; ++k) {
    // The first row has no lower neighbour and the last no upper one, so those band ends are zero.
    // The bands vary with k so that a shifted index or swapped bands would change the answer.
    lo[k] = k > 1 ? -1.0 - 0.1 * k : 0.0;
    up[k] = k < n ? -0.5 + 0.03 * k : 0.0;
    di[k] = 3.0 + std::sin(k);
    b[k] = std::cos(3.0 * k);
    a[k][k] = di[k];
    if (k > 1) a[k][k - 1] = lo[k];
    if (k < n) a[k][k + 1] = up[k];
  }
  std::vector<int> index(n + 1);
  // The copy has to be taken before either solve, since each solver overwrites its right-hand side
  // with the solution.
  std::vector<double> x = b;
  double parity = 0.0;
  int singular = 0;
  ASSERT_EQ(lu_decompose(a, n, index.data(), parity, singular), 0);
  lu_back_substitute(a, n, index.data(), x.data());
  // The band order is diagonal, upper, lower, then the right-hand side.
  ASSERT_TRUE(tridiag_solve(di.data(), n, up.data(), lo.data(), b.data()));
  for (int k = 1; k <= n; ++k) EXPECT_NEAR(b[k], x[k], 1e-12);

  // The matrix is {1 1; 1 1}: eliminating the first row leaves 1 - 1 x 1 = 0 as the second pivot,
  // which the solver reports by returning false. Both diagonal entries are nonzero, so a check of
  // the input diagonal alone would miss it.
  std::vector<double> d2 = {0.0, 1.0, 1.0}, u2 = {0.0, 1.0, 0.0}, l2 = {0.0, 0.0, 1.0},
                      r2 = {0.0, 1.0, 2.0};
  EXPECT_FALSE(tridiag_solve(d2.data(), 2, u2.data(), l2.data(), r2.data()));
}

// ---------------------------------------------------------------------------
// Columns built by the set-up from a plain soil table.

// Named by process as well: ctest runs the tests of this file side by side.
std::string temp_path(const std::string& name) {
  return testing::TempDir() + "torva_richards_" + std::to_string(getpid()) + "_" + name;
}

std::string write_file(const std::string& name, const std::string& text) {
  const std::string path = temp_path(name);
  // The stream is a temporary, so it is flushed and closed at the end of this statement and a
  // reader can open the path straight away.
  std::ofstream(path) << text;
  return path;
}

std::string num(double v) {
  char b[40];
  // Seventeen significant digits bring a double back unchanged from text. The steady-state test
  // needs this: its starting content goes through the soil table and is then held to 1e-9.
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// A Brooks-Corey layer line: Ks, theta_s, theta_r, theta_i, wp, fc, D, lambda, hb, dz.
std::string bc_layer(double ks, double theta_i, double depth, double dz) {
  // The bubbling head is written as the positive number 20; the reader stores it as -20. Depth and
  // spacing are in cm, Ks in cm/h.
  return num(ks) + " 0.40 0.05 " + num(theta_i) + " 0.10 0.20 " + num(depth) + " 0.5 20 " +
         num(dz) + "\n";
}

// One soil of three equal layers, without the two header lines, which the callers put in front.
// The defaults give 20/2 = 10 nodes a layer, 60 cm in all.
std::string one_soil(int id, double theta_i, double depth = 20.0, double dz = 2.0) {
  return std::to_string(id) + "\n" + bc_layer(1.0, theta_i, depth, dz) +
         bc_layer(1.0, theta_i, depth, dz) + bc_layer(1.0, theta_i, depth, dz);
}

struct column_options {
  int cells = 1;
  int water_table = 0;
  int soil_of_cells = 1;
};

// Sets up the least a column solve needs, for cells 1 to `cells`. Tests add to ov_depth and
// compare running totals without setting them first, so they rely on alloc leaving zeros.
record_ptr empty_record(int cells) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->num_active_cells = cells;
  r->gridsize = 10.0;
  r->timestep_seconds = 60.0;
  r->inf_richards = 1;
  r->richards_c_option = 1;
  r->richards_k_option = 1;
  r->richards_iter_max = 1;
  r->richards_weight = 1.0;
  r->richards_dtheta_max = 0.0025;
  r->soil_moist_depth = 30.0;
  for (owning_array<double>* p :
       {&r->ov_depth, &r->fav, &r->infil_depth, &r->infil_depth_prev, &r->recharge,
        &r->recharge_cum, &r->rain_rate, &r->cell_elevation, &r->aquifer_bottom_elev,
        &r->water_table_elev, &r->surface_soil_moisture})
    p->alloc(cells);
  for (owning_array<int>* p :
       {&r->soiltype, &r->numcells, &r->numtot, &r->bound_type, &r->yes_exfil})
    p->alloc(cells);
  // These arrays are indexed by soil id, not by cell, so the highest valid index is the largest id
  // the table may use.
  for (owning_array<int>* p : {&r->num1, &r->num2, &r->num3}) p->alloc(soil_type_capacity - 1);
  // Every cell starts unponded; the ponding test expects this to have become 2 once rain outruns
  // the soil.
  for (int i = 1; i <= cells; ++i) r->bound_type[i] = 1;
  return rec;
}

// Reads the table; the reader's result (-1 after a refusal).
int read_table(model_record* r, const std::string& text, const std::string& name = "soils.txt") {
  // The curve option is taken from the record, so a test that wants another curve must set
  // richards_c_option before calling this. The third argument, 0, selects the plain layout; 1
  // selects the mapping-table section.
  const std::string path = write_file(name, text);
  file_handle f;
  EXPECT_TRUE(file_open("r", f, path));
  const int widest = read_richards_soil_params(f, r->richards_c_option, 0, r);
  file_close(f);
  return widest;
}

// The order matters: the cells get their soil id before the read, because the reader checks that
// their soils exist and sets their node counts, and richards_max_nodes is set from the reader's
// result before the columns are built.
record_ptr column_record(const std::string& table, const column_options& o = {}) {
  record_ptr rec = empty_record(o.cells);
  model_record* r = rec.get();
  r->water_table_flag = o.water_table;
  for (int i = 1; i <= o.cells; ++i) r->soiltype[i] = o.soil_of_cells;
  const int widest = read_table(r, table);
  EXPECT_GT(widest, 0);
  r->richards_max_nodes = widest;
  build_richards_columns(r);
  return rec;
}

double column_water_cm(const model_record* r, int i) {
  double w = 0.0;
  // The last node, numcells, is the boundary below the soil and holds no counted water. With the
  // default layers the sum runs over 30 nodes of 2 cm, so a uniform content of 0.25 gives 15 cm.
  for (int k = 1; k <= r->numcells[i] - 1; ++k) w += r->THETA[i][k] * r->DZ[i][k];
  return w;
}

class RichardsColumn : public ::testing::Test {
 protected:
  // The status is shared by the whole process, and a refused table leaves it fatal, so it is
  // cleared on both sides of each test.
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
};

// Rain of rate_mm_h onto the cell for `hours` in 60 s intervals.
void rain_on(model_record* r, double rate_mm_h, double hours, double& rain_cm) {
  const int steps = static_cast<int>(std::lround(hours * 60.0));
  for (int s = 0; s < steps; ++s) {
    // The rain is put on the surface and the solver then takes in what it can. A rate of 1 mm/h
    // adds 0.1/60 cm a step, a tenth of the Ks of 1 cm/h. rain_cm is added to, not reset, so it
    // runs on over successive calls.
    const double add = rate_mm_h / 1000.0 / 60.0;  // m per minute
    r->ov_depth[1] += add;
    rain_cm += 100.0 * add;
    richards_infiltration(r, 60.0, 0);
  }
}

// Unit-gradient steady state of rain r on a column of conductivity Ks:
// K(h*) = r / Ks, h* = hb (r/Ks)^(-1/(2 + 3 lambda)).
double steady_theta() {
  const rs::node_soil s = brooks_corey_soil();
  // Rain of 0.1 cm/h on Ks = 1 cm/h gives the ratio 0.1, and 2 + 3 x 0.5 = 3.5 gives the exponent.
  // The head is below the junction at -31.25, so the power-law branch applies.
  const double h = -20.0 * std::pow(0.1, -1.0 / 3.5);
  EXPECT_NEAR(h, -38.614, 1e-3);
  return rs::bc_theta(h, s);
}

// Starts the column at the steady content, so a day of rain should change nothing and the 2.4 cm
// that enter should leave at the bottom.
TEST_F(RichardsColumn, UnitGradientSteadyStateHoldsAndRechargeEqualsRain) {
  const double theta_star = steady_theta();
  EXPECT_NEAR(theta_star, 0.301890, 1e-6);
  record_ptr rec = column_record("1\n0\n" + one_soil(1, theta_star));
  model_record* r = rec.get();
  ASSERT_EQ(r->numcells[1], 31);
  double rain = 0.0;
  rain_on(r, 1.0, 24.0, rain);
  double worst = 0.0;
  // Includes node 31, the boundary node, which has to stay at the steady content too for the
  // gradient to remain one.
  for (int k = 1; k <= 31; ++k) worst = std::fmax(worst, std::fabs(r->THETA[1][k] - theta_star));
  EXPECT_LT(worst, 1e-9);
  EXPECT_NEAR(r->recharge[1], rain, 1e-9);
  // infil_depth is in metres while recharge and the rain total are in cm, hence the factor of 100.
  EXPECT_NEAR(r->infil_depth[1] * 100.0, rain, 1e-9);
}

TEST_F(RichardsColumn, DrierColumnApproachesTheSteadyStateAndConservesWater) {
  const double theta_star = steady_theta();
  record_ptr rec = column_record("1\n0\n" + one_soil(1, 0.25));
  model_record* r = rec.get();
  const double start = column_water_cm(r, 1);
  double rain = 0.0;
  rain_on(r, 1.0, 24.0, rain);
  // Water balance of the column to round-off.
  const double infiltrated = 100.0 * r->infil_depth[1];
  const double change = column_water_cm(r, 1) - start;
  // What the nodes gained must equal what came in at the top less what left at the bottom. This is
  // checked while the wetting is still under way, so it does not lean on the steady state.
  EXPECT_NEAR(change, infiltrated - r->recharge[1], 1e-10 * infiltrated);
  // Continues the same column to 120 hours in all, long enough for the content to settle at
  // theta_star.
  rain_on(r, 1.0, 96.0, rain);
  for (int k = 1; k <= 30; ++k) EXPECT_NEAR(r->THETA[1][k], theta_star, 1e-4 * theta_star) << k;
  EXPECT_NEAR(r->fav[1], 0.1, 1e-9);
  // The flux at the bottom node, in cm/h, has come up to the rain rate. It is held less tightly
  // than the surface flux, as the bottom is the last to feel the rain.
  EXPECT_NEAR(r->WATFLUX[1][31], 0.1, 5e-4 * 0.1);
}

TEST_F(RichardsColumn, PondedColumnConservesWater) {
  record_ptr rec = column_record("1\n0\n" + one_soil(1, 0.15));
  model_record* r = rec.get();
  r->richards_upper_option = 2;  // the ponded surface conducts at saturation
  r->richards_k_option = 2;
  const double start = column_water_cm(r, 1);
  double rain = 0.0;
  // Two hours at 3 cm/h bring 6 cm, three times what Ks alone would pass. The 60 cm column has
  // room for (0.40 - 0.15) x 60 = 15 cm, so the rate limits the intake, not the storage.
  rain_on(r, 30.0, 2.0, rain);
  // The rain outran the soil: the surface is ponded, and a saturated surface
  // took in more than Ks t.
  EXPECT_EQ(r->bound_type[1], 2);
  EXPECT_GT(r->ov_depth[1], 0.005);
  EXPECT_GT(100.0 * r->infil_depth[1], 1.0 * 2.0);
  rain_on(r, 0.0, 4.0, rain);
  // The pond has to end at exactly zero, not at a small remainder of either sign.
  EXPECT_EQ(r->ov_depth[1], 0.0);
  const double infiltrated = 100.0 * r->infil_depth[1];
  const double change = column_water_cm(r, 1) - start;
  EXPECT_NEAR(change, infiltrated - r->recharge[1], 1e-5 * infiltrated);
  // Surface, soil and recharge together hold the rain.
  EXPECT_NEAR(100.0 * r->ov_depth[1] + change + r->recharge[1], rain, 1e-5 * rain);
}

TEST_F(RichardsColumn, EvaporationTakesPondedWaterThenTheRootZone) {
  record_ptr rec = column_record("1\n0\n" + one_soil(1, 0.30));
  model_record* r = rec.get();
  r->long_term = 1;
  for (owning_array<double>* p : {&r->pet_rate, &r->et_demand, &r->pond_evap}) p->alloc(1);
  r->pet_rate[1] = 0.05 / 3600.0;   // 0.5 mm/h from ponded water, cm/s
  r->et_demand[1] = 0.02 / 3600.0;  // 0.2 mm/h from the soil
  r->root_depth[1] = 0.2;
  r->ov_depth[1] = 0.0005;  // 0.05 cm
  const double start = column_water_cm(r, 1);
  double evaporated = 0.0;  // m
  // The return value is the depth in metres evaporated in the step, from pond and soil together;
  // pond_evap keeps the pond's share as a running total in cm.
  for (int s = 0; s < 6 * 60; ++s) evaporated += richards_infiltration(r, 60.0, 0);
  // The pond goes partly into the air, the rest into the soil, within the first hour.
  EXPECT_EQ(r->ov_depth[1], 0.0);
  EXPECT_GT(r->pond_evap[1], 0.0);
  // Each bit of the 0.05 cm pond ends up in either the soil or the air.
  EXPECT_NEAR(100.0 * r->infil_depth[1] + r->pond_evap[1], 0.05, 1e-12);
  // Above field capacity the roots take the full demand once the pond is gone.
  const double from_soil = 100.0 * evaporated - r->pond_evap[1];
  EXPECT_LE(from_soil, 0.02 * 6.0);
  // Six hours of full demand would be 0.12 cm. The lower bound of five hours allows for the first
  // hour, in which the pond may still be supplying the evaporation.
  EXPECT_GE(from_soil, 0.02 * 5.0);
  const double change = column_water_cm(r, 1) - start;
  EXPECT_NEAR(change, 100.0 * r->infil_depth[1] - from_soil - r->recharge[1], 1e-10);
  // net_soil_infil is infiltration less what the soil gave up to evaporation; pond evaporation
  // does not enter it.
  EXPECT_NEAR(100.0 * r->net_soil_infil[1], 100.0 * r->infil_depth[1] - from_soil, 1e-10);
}

// A record switched to long-term after its set-up has no pond-evaporation
// array: the solver makes one and books there what it evaporates.
TEST_F(RichardsColumn, PondEvaporationIsBookedWithoutTheArrayOfTheSetUp) {
  record_ptr rec = column_record("1\n0\n" + one_soil(1, 0.30));
  model_record* r = rec.get();
  r->long_term = 1;
  for (owning_array<double>* p : {&r->pet_rate, &r->et_demand}) p->alloc(1);
  r->pet_rate[1] = 0.05 / 3600.0;
  r->ov_depth[1] = 0.0005;
  const double evaporated = richards_infiltration(r, 60.0, 0);
  // Stops here if the array is missing, since the next lines index it.
  ASSERT_TRUE(r->pond_evap);
  EXPECT_GT(r->pond_evap[1], 0.0);
  // No soil demand was set, so the whole returned depth comes from the pond. One step can take at
  // most 0.05/60 cm, so part of the pond is accounted for by the other two terms below.
  EXPECT_NEAR(r->pond_evap[1] / 100.0, evaporated, 1e-15);
  EXPECT_NEAR(100.0 * (r->infil_depth[1] + r->ov_depth[1]) + r->pond_evap[1], 0.05, 1e-12);
}

TEST_F(RichardsColumn, MappingTableSectionRowsTakeTheirValuesFromTheValueColumn) {
  record_ptr rec = empty_record(1);
  model_record* r = rec.get();
  r->soiltype[1] = 7;
  std::string row = "     7 Silty loam, 3 layers";
  // Pads the row so that the first layer's values begin at character 86. The description holds a
  // comma and a digit on purpose: a reader that took numbers from anywhere in the row would pick
  // up the 3.
  row.resize(86, ' ');
  const std::string layer = bc_layer(1.0, 0.2, 20.0, 2.0);
  const std::string text =
      "NUM_IDS 1\nNUM_LAYERS 3\nID DESCRIPTION KS THETAS ...\n" + row + layer + layer + layer;
  int widest = 0;
  // The refusal message is captured to keep it out of the test output. read_table also leaves the
  // file behind, and the section read below opens it again.
  test_support::console_of([&] { widest = read_table(r, text, "section.cmt"); });
  file_handle f;
  ASSERT_TRUE(file_open("r", f, temp_path("section.cmt")));
  const int section_widest = read_richards_soil_params(f, 1, 1, r);
  file_close(f);
  EXPECT_EQ(widest, -1);  // the plain reader refuses the section layout
  status_clear();
  // Thirty soil nodes make numcells 31, and the returned width is two more than that.
  EXPECT_EQ(section_widest, 33);
  EXPECT_EQ(r->numcells[1], 31);
  EXPECT_EQ(r->soil_type_record[7].value[4], 1.0);
  // Values are stored under the soil id itself, and the bubbling head's sign has been turned on
  // reading.
  EXPECT_EQ(r->soil_type_record[7].value[28], -20.0);
}

TEST_F(RichardsColumn, HaverkampSandColumnConservesWater) {
  // Ks, theta_s, theta_r, theta_i, wp, fc, D, alpha, beta, A, B, dz of the sand.
  const std::string layer = "34 0.287 0.075 0.10 0.08 0.15 20 " +
                            num(std::pow(1.611e6, 1.0 / 3.96)) + " 3.96 1.175e6 4.74 2\n";
  record_ptr rec = empty_record(1);
  model_record* r = rec.get();
  // Must be set before the table is read: a Haverkamp layer has twelve values where a Brooks-Corey
  // layer has ten. For that reason column_record, which reads with option 1, is not used here.
  r->richards_c_option = 2;
  r->soiltype[1] = 1;
  r->richards_max_nodes = read_table(r, "1\n0\n1\n" + layer + layer + layer);
  ASSERT_EQ(r->richards_max_nodes, 33);
  build_richards_columns(r);
  ASSERT_TRUE(r->ALPHA && r->AHAV);
  const double start = column_water_cm(r, 1);
  double rain = 0.0;
  rain_on(r, 10.0, 6.0, rain);
  const double infiltrated = 100.0 * r->infil_depth[1];
  EXPECT_NEAR(infiltrated, rain, 1e-12);  // 1 cm/h never ponds a 34 cm/h sand
  const double change = column_water_cm(r, 1) - start;
  EXPECT_NEAR(change, infiltrated - r->recharge[1], 1e-10 * infiltrated);
  EXPECT_GT(r->THETA[1][1], 0.10);  // the top has wetted
}

TEST_F(RichardsColumn, LongTermSoilLinesCarryTheEvapotranspirationMaps) {
  record_ptr rec = empty_record(2);
  model_record* r = rec.get();
  r->long_term = 1;
  for (owning_array<double>* p : {&r->albedo, &r->vheight, &r->tcoeff, &r->canopy}) p->alloc(2);
  r->soiltype[1] = r->soiltype[2] = 5;
  const std::string layer = bc_layer(1.0, 0.2, 20.0, 2.0);
  // The four values after the soil id are albedo, vegetation height, transmission coefficient and
  // canopy. The reader copies them to each cell with that soil, so the map arrays are allocated
  // first.
  ASSERT_GT(read_table(r, "1\n0\n5 0.2 1.5 0.7 40\n" + layer + layer + layer), 0);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(r->albedo[i], 0.2);
    EXPECT_EQ(r->vheight[i], 1.5);
    EXPECT_EQ(r->tcoeff[i], 0.7);
    EXPECT_EQ(r->canopy[i], 40.0);
  }
  status_clear();
  record_ptr bare = empty_record(1);
  bare->long_term = 1;
  bare->soiltype[1] = 5;
  int result = 0;
  // The same table with a bare id line: a long-term run must refuse it rather than take the
  // missing values from the layer line that follows.
  const std::string out = test_support::console_of(
      [&] { result = read_table(bare.get(), "1\n0\n5\n" + layer + layer + layer, "lt.txt"); });
  EXPECT_EQ(result, -1);
  EXPECT_NE(out.find("four evapotranspiration parameters"), std::string::npos) << out;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(RichardsColumn, WettingColumnEventBalancePrintsZeroError) {
  record_ptr rec = column_record("1\n0\n" + one_soil(1, 0.25));
  model_record* r = rec.get();
  const double g2 = r->gridsize * r->gridsize;
  // The event's starting volume in cubic metres, taken before any rain: 15 cm over a 10 m x 10 m
  // cell is 15.
  r->vol_soil_init_evt = column_water_cm(r, 1) / 100.0 * g2;
  double rain = 0.0;
  rain_on(r, 1.0, 24.0, rain);
  const std::string path = temp_path("event_summary.txt");
  ASSERT_TRUE(file_open("w", r->summary_file, path));
  // Closes the event's balance, and has to come before the summary is written, which prints the
  // error.
  final_soil_water_event(r);
  EXPECT_LT(std::fabs(r->richards_mass_error), 1e-8);
  write_event_summary(r);
  file_close(r->summary_file);
  // The round-off left may have either sign: "0.0000" or "-0.0000".
  const std::string text = read_all(path);
  const std::size_t at = text.find("Richard equation mass balance error");
  ASSERT_NE(at, std::string::npos);
  const std::string line = text.substr(at, text.find('\n', at) - at);
  EXPECT_NE(line.find("0.0000 percent"), std::string::npos) << line;
}

TEST_F(RichardsColumn, NodeLayoutBubblingHeadAndInitialVolume) {
  const std::string table =
      "2\n0\n"
      "3\n" +
      bc_layer(1.0, 0.2, 25.0, 10.0) + bc_layer(1.0, 0.2, 20.0, 5.0) +
      bc_layer(1.0, 0.2, 15.0, 5.0) + "4\n" + bc_layer(2.0, 0.2, 20.0, 2.0) +
      bc_layer(0.5, 0.25, 20.0, 2.0) + bc_layer(1.0, 0.3, 20.0, 2.0);
  column_options o;
  o.cells = 2;
  o.soil_of_cells = 4;
  record_ptr rec = empty_record(o.cells);
  model_record* r = rec.get();
  r->soiltype[1] = 3;
  r->soiltype[2] = 4;
  const int widest = read_table(r, table);
  // Spacings that do not divide the depth are cut down to whole nodes. Soil 3 gets 2 nodes, then
  // 20/5 = 4 to make 6, then 15/5 = 3 and the bottom node to make 10.
  EXPECT_EQ(r->num1[3], 2);  // 25 cm at 10 cm: 2 nodes
  EXPECT_EQ(r->num2[3], 6);
  EXPECT_EQ(r->num3[3], 10);
  EXPECT_EQ(r->soil_type_record[3].value[28], -20.0);  // written 20
  EXPECT_EQ(r->numcells[1], 10);                       // no water table: numcells = num3
  EXPECT_EQ(r->numcells[2], 31);
  EXPECT_EQ(widest, 33);
  r->richards_max_nodes = widest;
  const std::string path = temp_path("summary.txt");
  // The summary file must be open before the build, which writes the initial volume to it.
  ASSERT_TRUE(file_open("w", r->summary_file, path));
  build_richards_columns(r);
  file_close(r->summary_file);
  // Layer boundary conductivity is the spacing-weighted harmonic mean.
  EXPECT_NEAR(r->KS[2][11], 4.0 / (2.0 / 0.5 + 2.0 / 2.0), 1e-12);
  // Cell 1: 0.2 x (20 + 20 + 15) cm of its 60 cm (25 cm hold 2 nodes of 10);
  // cell 2: 0.2 x 20 + 0.25 x 20 + 0.3 x 20 cm; each x dx^2 / 100.
  const double expected = (0.2 * (20.0 + 20.0 + 15.0) + 15.0) * 100.0 / 100.0;
  const std::string text = read_all(path);
  const std::size_t at = text.find("Inital volume of water in soil column= ");
  ASSERT_NE(at, std::string::npos) << text;
  // 39 is the length of the label searched for above, so the two must change together.
  EXPECT_NEAR(std::atof(text.c_str() + at + 39), expected, 1e-6);
}

TEST_F(RichardsColumn, AquiferBelowTheSoilAddsNodes) {
  record_ptr rec = empty_record(3);
  model_record* r = rec.get();
  r->water_table_flag = 1;
  r->aquifer_delta_z = 0.2;
  // The soil ends at 9.4 m. Aquifer thicknesses of 0.3 and 0.22 m over a spacing of 0.2 m give 1.5
  // and 1.1, rounded to 2 and 1 nodes, and each column has one node more. Element 0 is unused.
  const double bottoms[4] = {0.0, 9.1, 9.18, 9.5};  // 0.3, 0.22 and no aquifer below 60 cm
  for (int i = 1; i <= 3; ++i) {
    r->soiltype[i] = 1;
    r->cell_elevation[i] = 10.0;
    r->aquifer_bottom_elev[i] = bottoms[i];
  }
  ASSERT_GT(read_table(r, "1\n0\n" + one_soil(1, 0.2)), 0);
  const int num3 = r->num3[1];
  EXPECT_EQ(num3, 30);  // one node less with a water table
  EXPECT_EQ(r->numcells[1], num3 + 3);
  EXPECT_EQ(r->numcells[2], num3 + 2);
  EXPECT_EQ(r->numcells[3], num3 + 1);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(r->numtot[i], r->numcells[i] + 9);
}

TEST_F(RichardsColumn, WaterTableCutsTheColumnAtHydrostaticHeads) {
  record_ptr rec = empty_record(2);
  model_record* r = rec.get();
  r->water_table_flag = 1;
  r->aquifer_delta_z = 0.2;
  for (int i = 1; i <= 2; ++i) {
    r->soiltype[i] = 1;
    r->cell_elevation[i] = 10.0;
    r->aquifer_bottom_elev[i] = 9.0;
  }
  r->water_table_elev[1] = 9.75;   // 25 cm down: node 13 ends at it
  r->water_table_elev[2] = 10.05;  // above the ground
  const int widest = read_table(r, "1\n0\n" + one_soil(1, 0.2));
  r->richards_max_nodes = widest;
  build_richards_columns(r);
  EXPECT_EQ(r->yes_exfil[1], 0);
  EXPECT_EQ(r->numcells[1], 14);
  // Node 13 would span 24 to 26 cm, but the table at 25 cm cuts it to 1 cm. Its centre is then at
  // 24.5 cm, which gives the head of -0.5 below.
  EXPECT_NEAR(r->DZ[1][13], 1.0, 1e-12);
  EXPECT_NEAR(r->PHEAD[1][13], -0.5, 1e-12);
  EXPECT_NEAR(r->PHEAD[1][1], -24.0, 1e-12);  // centre of node 1 is 24 cm above the table
  EXPECT_NEAR(r->PHEAD[1][14], 1.0, 1e-12);
  EXPECT_EQ(r->THETA[1][14], 0.40);
  EXPECT_EQ(r->yes_exfil[2], 1);
  EXPECT_EQ(r->numcells[2], 1);
  // With the table 5 cm above the ground the column shrinks to a single saturated node, whose
  // centre lies 1 cm down, so its head is 1 + 5 cm.
  EXPECT_NEAR(r->PHEAD[2][1], 1.0 + 5.0, 1e-12);
}

struct refused_table {
  const char* what;
  std::string table;
  const char* message_part;
};

TEST_F(RichardsColumn, BadTablesAreRefusedNamingFileAndLine) {
  const std::string good = bc_layer(1.0, 0.2, 20.0, 2.0);
  const refused_table cases[] = {
      {"short layer line", "1\n0\n1\n" + good + "1.0 0.40 0.05 0.2 0.1 0.2 20 0.5 20\n" + good,
       "line 5"},
      {"zero node spacing", "1\n0\n1\n" + good + good + bc_layer(1.0, 0.2, 20.0, 0.0), "line 6"},
      {"content above saturation", "1\n0\n1\n" + bc_layer(1.0, 0.5, 20.0, 2.0) + good + good,
       "line 4"},
      {"unknown soil of a cell", "1\n0\n2\n" + good + good + good, "soil type 1"},
      {"soil id out of range", "1\n0\n10000\n" + good + good + good, "line 3"},
  };
  for (const refused_table& c : cases) {
    // Cleared for each case, so that the fatal status checked below comes from this table and not
    // the one before.
    status_clear();
    record_ptr rec = empty_record(1);
    model_record* r = rec.get();
    r->soiltype[1] = 1;
    int result = 0;
    const std::string out =
        test_support::console_of([&] { result = read_table(r, c.table, "bad_soils.txt"); });
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(status.fatal, 1) << c.what;
    EXPECT_NE(out.find("bad_soils.txt"), std::string::npos) << c.what << "\n" << out;
    EXPECT_NE(out.find(c.message_part), std::string::npos) << c.what << "\n" << out;
  }
  status_clear();
  record_ptr rec = empty_record(1);
  rec->richards_c_option = 0;
  const std::string out = test_support::console_of([&] { setup_richards(rec.get()); });
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(out.find("RICHARDS_C_OPTION"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// The exchange with a water table at the surface, Richards form.

struct exfil_case {
  const char* what;
  int gw;
  double head, ground, depth;
  // Positive when water rises onto the surface, negative when it goes down.
  double expected;  // m onto the surface
};

TEST_F(RichardsColumn, ExfiltrationFormsAndEmptyingACell) {
  const double dt = 60.0;
  // With the groundwater model, the table's 0.4 m above the water surface, times porosity, is
  // spread over the 600 s interval: 0.4 x 0.1 x 0.3 = 0.012 m. Below the water surface the leakage
  // rate, in cm/h, applies instead. Without the model, the head difference is scaled by column Ks
  // over column depth, 2/50 per hour, and the loss is limited to the water present.
  const exfil_case cases[] = {
      {"groundwater model, table above the water", 1, 10.5, 10.0, 0.1, 0.4 * 60.0 / 600.0 * 0.3},
      {"groundwater model, leakage", 1, 10.05, 10.0, 0.1, -60.0 * 0.36 / 360000.0},
      {"column rises", 0, 10.5, 10.0, 0.0, 0.5 * 2.0 / 50.0 * 60.0 / 3600.0},
      {"column drains the surface", 0, 9.0, 10.0, 0.05, -1.05 * 2.0 / 50.0 * 60.0 / 3600.0},
      {"drain larger than the water", 0, 5.0, 10.0, 1e-4, -1e-4},
  };
  for (const exfil_case& c : cases) {
    record_ptr rec = empty_record(1);
    model_record* r = rec.get();
    r->gw_simulation = c.gw;
    r->gw_interval_seconds = 600.0;
    r->gw_leakage_rate = 0.36;
    r->aquifer_porosity.alloc(1);
    r->aquifer_porosity[1] = 0.3;
    r->richards_col_ks.alloc(1);
    r->richards_col_depth.alloc(1);
    r->gw_exfiltration.alloc(1);
    r->richards_col_ks[1] = 2.0;
    r->richards_col_depth[1] = 50.0;
    r->yes_exfil[1] = 1;
    r->exfiltration_flag = 1;
    r->water_table_elev[1] = c.head;
    r->cell_elevation[1] = c.ground;
    r->ov_depth[1] = c.depth;
    r->julian_time = 100.0;
    r->infil_next_time = 100.0;
    // The step takes its length from the Julian clock, so the last time is set 60 s back and the
    // next time to now, which makes the step due.
    r->infil_last_time = 100.0 - dt / 86400.0;
    r->infil_interval_days = dt / 86400.0;
    r->time_tolerance = 0.01 / 86400.0;
    infiltration_step(r);
    // (dt comes back from the Julian clock to about 1e-11 s.)
    const double tol = 1e-9 * std::fabs(c.expected);
    EXPECT_NEAR(r->gw_exfiltration[1], c.expected, tol) << c.what;
    EXPECT_NEAR(r->ov_depth[1], c.depth + c.expected, tol) << c.what;
    // The volume is the depth times the 100 square metre cell. The record is new for each case, so
    // nothing carries over from the one before.
    EXPECT_NEAR(r->vol_exfiltration, c.expected * 100.0, 100.0 * tol) << c.what;
    EXPECT_GE(r->ov_depth[1], 0.0) << c.what;
    // Only the last case gets here: the drain would be about 0.0033 m against 0.0001 m of water.
    // The cell must end at exactly zero and the booked amount must equal the depth it held.
    if (-c.expected >= c.depth) {
      EXPECT_EQ(r->ov_depth[1], 0.0) << c.what;
      EXPECT_EQ(r->gw_exfiltration[1], -c.depth) << c.what;
    }
  }
}

}  // namespace
