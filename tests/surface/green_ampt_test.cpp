// Green-Ampt kernels against the analytic Green-Ampt solution (cumulative
// infiltration under ponding, time to ponding under steady rain), and the
// edge cases of the classic, redistribution and three-layer kernels. Every
// kernel call must conserve d + F: water only moves from the surface into the
// soil.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "surface/green_ampt.h"

namespace ga = green_ampt;

namespace {

constexpr double cm_h = 1.0 / 360000.0;  // 1 cm/h in m/s

// Implicit Green-Ampt: K t = F - M ln(1 + F/M), solved for F by bisection.
double implicit_green_ampt(double K, double M, double t) {
  double lo = 0.0, hi = K * t + 10.0 * M + 1.0;
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    const double g = mid - M * std::log(1.0 + mid / M) - K * t;
    (g > 0.0 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

// Classic kernel with the cell kept ponded: F after `hours`.
double ponded_classic(double K, double M, double dt, double hours) {
  ga::classic_cell c;
  const int steps = static_cast<int>(std::lround(hours * 3600.0 / dt));
  for (int s = 0; s < steps; ++s) {
    c.d = 1.0;  // more water than the soil can take in a step
    EXPECT_TRUE(ga::classic_kernel(K, M, 1.0, dt, c));
  }
  return c.F;
}

TEST(GreenAmptClassic, PondedInfiltrationConvergesToTheImplicitSolutionToFirstOrder) {
  const double K = 0.65 * cm_h;
  const double M = (0.340) * 0.167;  // deficit x capillary head, m
  const double reference = implicit_green_ampt(K, M, 3600.0);
  EXPECT_NEAR(reference, 0.03166, 5e-6);
  std::vector<double> errors;
  for (double dt : {120.0, 60.0, 30.0, 15.0}) {
    const double error_cm = std::fabs(ponded_classic(K, M, dt, 1.0) - reference) * 100.0;
    EXPECT_LE(error_cm, 0.002 * dt) << "dt " << dt;
    errors.push_back(error_cm);
  }
  for (std::size_t k = 1; k < errors.size(); ++k) {
    const double ratio = errors[k - 1] / errors[k];
    EXPECT_GT(ratio, 1.7);
    EXPECT_LT(ratio, 2.3);
  }
}

// First step (end time, s) at which water is left on the surface under steady rain.
double first_ponded_time(double K, double M, double rain, double dt, double t_end) {
  ga::classic_cell c;
  for (double t = dt; t <= t_end + 1e-9; t += dt) {
    c.d += rain * dt;
    const double before = c.d + c.F;
    ga::classic_kernel(K, M, 1.0, dt, c);
    EXPECT_NEAR(c.d + c.F, before, 1e-15);
    if (c.d > 0.0) return t;
  }
  return -1.0;
}

TEST(GreenAmptClassic, PondingTimeUnderSteadyRain) {
  const double K = 1.0 * cm_h;
  const double M = 0.3 * 0.11;
  const double dt = 10.0;
  for (double ratio : {1.5, 2.0, 5.0, 20.0}) {
    const double rain = ratio * K;
    const double tp = K * M / (rain * (rain - K));
    EXPECT_NEAR(first_ponded_time(K, M, rain, dt, 4.0 * tp + 100.0), tp, dt) << "i/K " << ratio;
  }
  // Rain below the conductivity never ponds.
  EXPECT_LT(first_ponded_time(K, M, 0.9 * K, dt, 20.0 * 3600.0), 0.0);
}

TEST(GreenAmptClassic, EdgeCases) {
  const double K = 2.0 * cm_h;
  struct row {
    const char* name;
    double M, d, F, dt;
    double d_after, F_after, rate_after;
  };
  const double dt = 60.0;
  const double M = 0.02;
  // The capacity of the first wet step from F = 0, for the "exact" row.
  ga::classic_cell probe{1.0, 0.0, 0.0};
  ga::classic_kernel(K, M, 1.0, dt, probe);
  const double capacity_depth = probe.F;
  const row rows[] = {
      // A trace of water below 1e-16 m: depth and rate 0, the trace booked into F.
      {"trace", M, 5e-17, 0.01, dt, 0.0, 0.01 + 5e-17, 0.0},
      // No capillary drive (soil at saturation), dry profile: the loop ends and the rate is K.
      {"saturated", 0.0, 1.0, 0.0, dt, 1.0 - K * dt, K * dt, 2.0},
      {"negative deficit", -0.01, 1.0, 0.003, dt, 1.0 - K * dt, 0.003 + K * dt, 2.0},
      // Exactly the capacity on the surface: all of it infiltrates at d/dt.
      {"exact", M, capacity_depth, 0.0, dt, 0.0, capacity_depth,
       capacity_depth / dt * 360000.0},
  };
  for (const row& r : rows) {
    ga::classic_cell c{r.d, r.F, 99.0};
    EXPECT_TRUE(ga::classic_kernel(K, r.M, 1.0, r.dt, c)) << r.name;
    EXPECT_NEAR(c.d, r.d_after, 1e-15) << r.name;
    EXPECT_NEAR(c.F, r.F_after, 1e-15) << r.name;
    EXPECT_NEAR(c.rate, r.rate_after, 1e-9) << r.name;
  }
  // First wet step from F = 0: the rate is K (1 + M/Fp) with Fp the ponded depth.
  double fp = 0.0;
  ASSERT_TRUE(ga::ponded_depth(0.0, K, M, dt, fp));
  EXPECT_NEAR(probe.rate, 360000.0 * K * (1.0 + M / fp), 1e-9);
  EXPECT_GT(fp, 0.0);
  // An area factor scales the capacity; an area factor of 0 stops infiltration.
  ga::classic_cell half{1.0, 0.0, 0.0}, none{1.0, 0.0, 0.0};
  ga::classic_kernel(K, M, 0.5, dt, half);
  ga::classic_kernel(K, M, 0.0, dt, none);
  EXPECT_NEAR(half.F, 0.5 * capacity_depth, 1e-15);
  EXPECT_EQ(none.F, 0.0);
  EXPECT_EQ(none.d, 1.0);
}

TEST(GreenAmptClassic, NonRealParametersStopTheSolveWithinItsBound) {
  ga::classic_cell c{0.1, 0.0, 0.0};
  EXPECT_FALSE(ga::classic_kernel(std::numeric_limits<double>::quiet_NaN(), 0.02, 1.0, 60.0, c));
  EXPECT_EQ(c.d, 0.1);  // nothing moved
  EXPECT_EQ(c.F, 0.0);
}

// --- redistribution

ga::redist_soil loam() {
  ga::redist_soil s;
  s.K = 1.0 * cm_h;
  s.cap_head = 0.11;
  s.phi = 0.45;
  s.theta_i = 0.2;
  s.theta_r = 0.05;
  s.lambda = 0.25;
  return s;
}

bool finite(const ga::redist_cell& c) {
  return std::isfinite(c.d) && std::isfinite(c.F) && std::isfinite(c.F2) &&
         std::isfinite(c.theta0) && std::isfinite(c.upper_theta) && std::isfinite(c.rate);
}

TEST(GreenAmptRedistribution, StateMachine) {
  const ga::redist_soil soil = loam();
  const double K = soil.K;
  const double dt = 600.0;
  ga::redist_soil wet = soil;
  wet.theta_i = wet.phi;  // initial content at porosity: 1 - Se^q is 0
  struct row {
    const char* name;
    ga::redist_soil soil;
    int s;
    bool exfil;
    ga::redist_cell in;
    // Checks on the result.
    int iter_pond_1, iter_n, iter_i_less_k, no_wat_prof;
    double theta0;  // < 0: only bounded by [theta_i, phi]
    double d;       // < 0: not checked
    double rate;    // < 0: not checked
  };
  auto cell = [](double d, double F, double F2, double theta0, int pond, int n, int less,
                 int prof) {
    ga::redist_cell c;
    c.d = d;
    c.F = F;
    c.F2 = F2;
    c.theta0 = theta0;
    c.upper_theta = theta0;
    c.iter_pond_1 = pond;
    c.iter_n = n;
    c.iter_i_less_k = less;
    c.no_wat_prof = prof;
    return c;
  };
  const double low = 0.5 * K * dt;   // supply below the conductivity
  const double high = 50.0 * K * dt; // far above the capacity: ponds
  const row rows[] = {
      {"first step, light rain: the shortcut", soil, 1, false, cell(low, 0, 0, 0.3, 0, 0, 0, 0),
       0, 0, 1, 0, 0.2, 0.0, 0.5},
      {"water table at the surface", soil, 3, true, cell(low, 0.01, 0, 0.3, 0, 0, 0, 0), 0, 0, 0,
       0, 0.45, low, -1},
      {"dry cell, no profile: theta0 stays at theta_i", soil, 4, false,
       cell(0.0, 0.0, 0.0, 0.2, 0, 0, 0, 0), 0, 4, 0, 0, 0.2, 0.0, 0.0},
      {"below K, no infiltrated depth yet: no division by 0", soil, 4, false,
       cell(0.0, 0.0, 0.0, 0.3, 2, 0, 0, 0), 2, 4, 0, 0, 0.2, 0.0, 0.0},
      {"below K, redistributing profile drains", soil, 5, false,
       cell(0.0, 0.02, 0.02, 0.4, 2, 3, 0, 0), 2, 5, 0, 0, -1, 0.0, 0.0},
      {"heavy rain at porosity: drive is Hc, no division by 0", wet, 5, false,
       cell(high, 0.02, 0.02, 0.45, 2, 3, 0, 0), 2, 3, 0, 2, 0.45, high - K * dt, 1.0},
      {"after a second profile: merge", soil, 6, false, cell(low, 0.03, 0.01, 0.35, 2, 4, 0, 2),
       2, 6, 0, 0, -1, 0.0, 0.5},
      {"heavy rain from dry: ponds at once", soil, 2, false, cell(high, 0, 0, 0.2, 0, 0, 0, 0),
       2, 0, 0, 0, 0.45, -1, -1},
      {"heavy rain after redistribution: second-profile test", soil, 7, false,
       cell(high, 0.02, 0.02, 0.3, 2, 5, 0, 0), 2, 5, 0, 2, -1, -1, -1},
      {"profile at porosity: denominator 1e-20", soil, 7, false,
       cell(high, 0.02, 0.0, 0.45, 2, 5, 0, 0), 2, 5, 0, 1, 0.45, -1, -1},
      {"trace of water: all of it infiltrates at rate 0", soil, 3, false,
       cell(1e-17, 0.01, 0.01, 0.2, 0, 0, 0, 0), 0, 3, 0, 0, 0.2, 0.0, 0.0},
  };
  for (const row& r : rows) {
    ga::redist_cell c = r.in;
    const double before = c.d + c.F;
    ga::redist_kernel(r.soil, r.s, dt, r.exfil, c);
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(finite(c));
    EXPECT_NEAR(c.d + c.F, before, 1e-15);
    EXPECT_EQ(c.iter_pond_1, r.iter_pond_1);
    EXPECT_EQ(c.iter_n, r.iter_n);
    EXPECT_EQ(c.iter_i_less_k, r.iter_i_less_k);
    EXPECT_EQ(c.no_wat_prof, r.no_wat_prof);
    if (r.theta0 >= 0.0) {
      EXPECT_NEAR(c.theta0, r.theta0, 1e-12);
    }
    EXPECT_GE(c.theta0, r.soil.theta_i - 1e-12);
    EXPECT_LE(c.theta0, r.soil.phi + 1e-12);
    if (r.d >= 0.0) {
      EXPECT_NEAR(c.d, r.d, 1e-15);
    }
    if (r.rate >= 0.0) {
      EXPECT_NEAR(c.rate, r.rate * 360000.0 * K, 1e-9);
    }
  }
}

TEST(GreenAmptRedistribution, DrainingProfileMovesTowardTheInitialContent) {
  const ga::redist_soil soil = loam();
  ga::redist_cell c;
  c.F = c.F2 = 0.02;
  c.theta0 = 0.45;
  c.iter_pond_1 = 1;
  c.iter_n = 1;
  double previous = c.theta0;
  for (int s = 2; s < 200; ++s) {
    ga::redist_kernel(soil, s, 600.0, false, c);
    EXPECT_LE(c.theta0, previous + 1e-15);
    previous = c.theta0;
  }
  EXPECT_LT(c.theta0, 0.45);
  EXPECT_GT(c.theta0, soil.theta_i);
  EXPECT_EQ(c.F, 0.02);
}

TEST(GreenAmptRedistribution, SurfaceDeficitBeyondTheSoilWaterMakesNoWater) {
  const ga::redist_soil soil = loam();
  ga::redist_cell c;
  c.d = -0.003;
  c.F = c.F2 = 0.001;
  c.theta0 = 0.3;
  c.iter_i_less_k = -5;  // not the previous step: no shortcut
  ga::redist_kernel(soil, 4, 600.0, false, c);
  EXPECT_EQ(c.F, 0.0);
  EXPECT_EQ(c.F2, 0.0);
  EXPECT_NEAR(c.d, -0.002, 1e-15);
}

// --- three layers

ga::layered_soil uniform_layers(double K_cm_h, double Hc_cm, double phi, double theta) {
  ga::layered_soil s;
  for (int l = 1; l <= 3; ++l) {
    s.K[l] = K_cm_h;
    s.cap_head[l] = Hc_cm;
    s.phi[l] = phi;
    s.theta[l] = theta;
  }
  s.D1 = 10.0;
  s.D2 = 10.0;
  return s;
}

TEST(GreenAmptLayered, IdenticalLayersAgreeWithTheClassicKernel) {
  const ga::layered_soil soil = uniform_layers(0.65, 16.7, 0.5, 0.16);
  ga::layered_cell c;
  ga::classic_cell g;
  const double dt = 30.0;
  for (int s = 0; s < 6 * 120; ++s) {  // 6 h: the front crosses layer 1 and 2
    c.d = g.d = 1.0;
    const double before = c.d + c.F;
    ASSERT_TRUE(ga::layered_kernel(soil, dt, c));
    ASSERT_TRUE(ga::classic_kernel(0.65 * cm_h, 0.34 * 0.167, 1.0, dt, g));
    ASSERT_NEAR(c.d + c.F, before, 1e-14);
  }
  EXPECT_NEAR(c.F, g.F, 2e-5);
  EXPECT_NEAR(c.Z, 100.0 * c.F / 0.34, 0.05);  // front depth = infiltrated depth / deficit
  EXPECT_GT(c.Z, soil.D1 + soil.D2);  // the front reached layer 3
}

TEST(GreenAmptLayered, EdgeCases) {
  const double dt = 60.0;
  // Trace of water: only the rate is zeroed.
  {
    ga::layered_cell c{5e-17, 0.01, 3.0, 7.0};
    ga::layered_kernel(uniform_layers(1.0, 10.0, 0.4, 0.2), dt, c);
    EXPECT_EQ(c.rate, 0.0);
    EXPECT_EQ(c.d, 5e-17);
    EXPECT_EQ(c.F, 0.01);
  }
  // A saturated layer 1 has 1 % of its porosity as deficit: finite, and the
  // front runs fast.
  {
    ga::layered_soil soil = uniform_layers(1.0, 10.0, 0.4, 0.2);
    soil.theta[1] = 0.4;
    ga::layered_cell c{1.0, 0.0, 0.0, 0.0};
    EXPECT_TRUE(ga::layered_kernel(soil, dt, c));
    EXPECT_TRUE(std::isfinite(c.rate) && std::isfinite(c.Z));
    EXPECT_GT(c.Z, 100.0 * c.F / 0.2);  // far deeper than through an unsaturated layer
  }
  // Area factor: 1 or more leaves the capacity alone, below 1 scales it.
  {
    const ga::layered_soil base = uniform_layers(1.0, 10.0, 0.4, 0.2);
    double F[3] = {};
    const double factors[3] = {1.0, 1.5, 0.5};
    for (int k = 0; k < 3; ++k) {
      ga::layered_soil soil = base;
      soil.a = factors[k];
      ga::layered_cell c{1.0, 0.0, 0.0, 0.0};
      ga::layered_kernel(soil, dt, c);
      F[k] = c.F;
      EXPECT_NEAR(c.d + c.F, 1.0, 1e-15);
    }
    EXPECT_EQ(F[1], F[0]);
    EXPECT_NEAR(F[2], 0.5 * F[0], 1e-15);
  }
  // Supply below the capacity: all of it enters and the front moves by d / deficit.
  {
    ga::layered_cell c{0.0001, 0.0, 0.0, 0.0};
    ga::layered_kernel(uniform_layers(1.0, 10.0, 0.4, 0.2), dt, c);
    EXPECT_EQ(c.d, 0.0);
    EXPECT_NEAR(c.F, 0.0001, 1e-15);
    EXPECT_NEAR(c.Z, 0.01 / 0.2, 1e-12);
    EXPECT_NEAR(c.rate, 0.01 / (dt / 3600.0), 1e-9);
  }
  // No capillary head: the capacity is the effective conductivity.
  {
    ga::layered_cell c{1.0, 0.0, 0.0, 0.0};
    EXPECT_TRUE(ga::layered_kernel(uniform_layers(1.0, 0.0, 0.4, 0.2), dt, c));
    EXPECT_NEAR(c.rate, 1.0, 1e-12);
  }
}

TEST(GreenAmptLayered, SlowSecondLayerThrottlesInfiltration) {
  // Once the front is in a layer of conductivity K2 < K1 the rate falls
  // toward the series conductivity (D1 + E)/(D1/K1 + E/K2), and stays above K2.
  ga::layered_soil soil = uniform_layers(2.0, 5.0, 0.45, 0.15);
  soil.K[2] = 0.2;
  soil.K[3] = 0.2;
  ga::layered_cell c;
  const double dt = 60.0;
  double rate_in_layer1 = 0.0;
  for (int s = 0; s < 48 * 60; ++s) {
    c.d = 1.0;
    ga::layered_kernel(soil, dt, c);
    if (c.Z < soil.D1) rate_in_layer1 = c.rate;
  }
  ASSERT_GT(c.Z, soil.D1);
  EXPECT_LT(c.rate, rate_in_layer1);
  EXPECT_GT(c.rate, 0.2);
  const double E = (100.0 * c.F - soil.D1 * 0.3) / 0.3;
  const double series = (soil.D1 + E) / (soil.D1 / 2.0 + E / 0.2);
  // The Green-Ampt capacity with that conductivity, M = Hc x deficit = 1.5 cm.
  EXPECT_NEAR(c.rate, series * (1.0 + 1.5 / (100.0 * c.F)), 1e-3 * c.rate);
}

TEST(GreenAmptLayered, LongPondedIntervalsNeverGiveWaterBack) {
  // Thin fast first layers over slow ones, 30 mm/h of rain in hourly steps.
  // The first ponded hour places the front (by the Newton depth) in layer 3
  // while the water taken in has not filled layers 1 and 2; the next hour
  // gave the series conductivity as -0.10 cm/h and a rate of -0.157 cm/h,
  // and the infiltrated depth fell from 1.95 to 1.79 cm.
  ga::layered_soil soil = uniform_layers(1.0, 10.0, 0.45, 0.15);
  soil.K[2] = soil.K[3] = 0.01;
  soil.phi[2] = 0.40;
  soil.theta[2] = 0.20;
  soil.phi[3] = 0.35;
  soil.theta[3] = 0.25;
  soil.D1 = soil.D2 = 5.0;
  ga::layered_cell c;
  const double dt = 3600.0;
  for (int s = 0; s < 6; ++s) {
    SCOPED_TRACE(s);
    c.d += 0.03;
    const double F = c.F, before = c.d + c.F;
    ga::layered_kernel(soil, dt, c);
    EXPECT_GE(c.rate, 0.0);
    EXPECT_GE(c.F, F);
    EXPECT_NEAR(c.d + c.F, before, 1e-15);
  }
}

}  // namespace
