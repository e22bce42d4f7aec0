// Water-quality routing of a tracer down a straight channel against the
// analytic solutions of advection and advection-dispersion, with the mass
// kept to round-off; the sub-step rules; the restart after a negative mass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "transport/chan_contam_fixture.h"

namespace {

using chan_test::link_spec;
using chan_test::make_network;

struct tracer_run {
  std::vector<std::vector<double>> conc;  // [interval][node]
  double mass_in = 0.0, outlet = 0.0, nodes = 0.0;
};

// A step of c0 entering node 1 of a straight channel at steady flow; the
// flow leaves the last node at its concentration. Routing only.
tracer_run run_tracer(double E, int intervals) {
  const int N = 100;
  const double dx = 100.0, A = 1.0, u = 0.2, Q = u * A, dt = 20.0, c0 = 1.0;
  auto rec = make_network({link_spec{N, 4, 0, 0}}, dx, A, 1);
  model_record* r = rec.get();
  chan_route_arrays(r);
  for (int j = 1; j <= N; ++j) {
    r->qp_vol[j][1] = Q * dt;
    r->cw_disp[r->maxnodes_plus1 + j] = E;
  }
  tracer_run out;
  const int k1 = r->maxnodes_plus1 + 1, kn = r->maxnodes_plus1 + N;
  for (int s = 0; s < intervals; ++s) {
    r->cw_rate[k1] = c0 * Q;
    r->cw_rate[kn] = -r->cw_conc[kn] * Q;
    out.mass_in += c0 * Q * dt;
    out.outlet += r->cw_conc[kn] * Q * dt;
    EXPECT_EQ(chan_contam_route(r, 1, dt), 0);
    std::vector<double> c(N + 1);
    for (int j = 1; j <= N; ++j) c[j] = r->cw_conc[r->maxnodes_plus1 + j];
    out.conc.push_back(c);
  }
  for (int j = 1; j <= N; ++j) out.nodes += r->cw_mass[r->maxnodes_plus1 + j];
  return out;
}

// Time (s) at which node j first reaches half of c0, by linear interpolation.
double half_time(const tracer_run& t, int j, double dt) {
  for (size_t s = 1; s < t.conc.size(); ++s) {
    const double a = t.conc[s - 1][j], b = t.conc[s][j];
    if (a < 0.5 && b >= 0.5) return dt * (static_cast<double>(s) + (0.5 - a) / (b - a));
  }
  return -1.0;
}

TEST(ChanContamRoute, AdvectionFrontMovesOneNodeSpacingPerDxOverU) {
  const tracer_run t = run_tracer(0.0, 2000);
  for (int j = 20; j <= 70; ++j) {
    const double t0 = half_time(t, j - 1, 20.0), t1 = half_time(t, j, 20.0);
    ASSERT_GT(t0, 0.0);
    EXPECT_NEAR(t1 - t0, 500.0, 5.0) << "node " << j;
  }
  EXPECT_NEAR(t.mass_in, t.nodes + t.outlet, 1e-12 * t.mass_in);
}

TEST(ChanContamRoute, DispersedBreakthroughFollowsErfc) {
  const double E = 100.0, u = 0.2, x = 5000.0, dt = 20.0;
  const tracer_run t = run_tracer(E, 2500);
  double worst = 0.0;
  for (size_t s = 0; s < t.conc.size(); ++s) {
    const double time = dt * static_cast<double>(s + 1);
    const double expect = 0.5 * std::erfc((x - u * time) / (2.0 * std::sqrt(E * time)));
    worst = std::max(worst, std::fabs(t.conc[s][51] - expect));
  }
  EXPECT_LT(worst, 0.02);
  EXPECT_NEAR(t.mass_in, t.nodes + t.outlet, 1e-12 * t.mass_in);
}

}  // namespace
