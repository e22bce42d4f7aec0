// Water-quality routing of a tracer down a straight channel against the
// analytic solutions of advection and advection-dispersion, with the mass
// kept to round-off; the sub-step rules; the restart after a negative mass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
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

namespace {

// A sharp concentration step under a dispersion far too strong for the
// whole interval: the first sub-steps leave negative masses and the
// interval restarts with shorter ones.
TEST(ChanContamRoute, RestartAfterNegativeMassEqualsRunFromTheFinalSubStep) {
  auto build = [] {
    auto rec = make_network({link_spec{20, 4, 0, 0}}, 10.0, 1.0, 1);
    model_record* r = rec.get();
    chan_route_arrays(r);
    for (int j = 1; j <= 20; ++j) {
      const int k = r->maxnodes_plus1 + j;
      r->qp_vol[j][1] = j < 20 ? 0.1 * 20.0 : 0.0;
      r->cw_disp[k] = 20.0;
      r->cw_conc[k] = j <= 10 ? 5.0 : 0.0;
      r->cw_mass[k] = r->cw_conc[k] * 10.0;
    }
    return rec;
  };
  auto a = build();
  double before = 0.0;
  for (int j = 1; j <= 20; ++j) before += a->cw_mass[a->maxnodes_plus1 + j];
  ASSERT_EQ(chan_contam_route(a.get(), 1, 20.0), 0);
  EXPECT_GT(a->route_restarts, 0);
  double after = a->route_cleanup;
  for (int j = 1; j <= 20; ++j) after += a->cw_mass[a->maxnodes_plus1 + j];
  EXPECT_NEAR(after, before, 1e-12 * before);

  auto b = build();
  ASSERT_EQ(chan_contam_route(b.get(), 1, 20.0, a->route_start_h), 0);
  EXPECT_EQ(b->route_restarts, 0);
  EXPECT_EQ(b->route_substeps, a->route_substeps);
  for (int j = 1; j <= 20; ++j) {
    const int k = a->maxnodes_plus1 + j;
    EXPECT_DOUBLE_EQ(b->cw_mass[k], a->cw_mass[k]) << "node " << j;
  }
}

TEST(ChanContamRoute, SubStepRules) {
  // Slow flow everywhere: the interval is one sub-step. A node that is dry
  // at the start but wet at the end cuts the step to a tenth.
  auto rec = make_network({link_spec{5, 4, 0, 0}}, 100.0, 1.0, 1);
  model_record* r = rec.get();
  chan_route_arrays(r);
  for (int j = 1; j <= 5; ++j) r->qp_vol[j][1] = 0.01 * 20.0;
  ASSERT_EQ(chan_contam_route(r, 1, 20.0), 0);
  EXPECT_EQ(r->route_substeps, 1);
  EXPECT_DOUBLE_EQ(r->route_last_h, 20.0);
  r->area_old[3][1] = 0.0;
  ASSERT_EQ(chan_contam_route(r, 1, 20.0), 0);
  EXPECT_EQ(r->route_substeps, 10);
}

TEST(ChanContamRoute, DryFaceCarriesAdvectionButNoDispersion) {
  auto rec = make_network({link_spec{3, 4, 0, 0}}, 10.0, 1.0, 1);
  model_record* r = rec.get();
  chan_route_arrays(r);
  const int k = r->maxnodes_plus1;
  for (int j = 1; j <= 3; ++j) {
    r->cw_disp[k + j] = 5.0;
    r->qp_vol[j][1] = 2.0;
  }
  r->area_old[2][1] = 0.0;
  std::vector<double> A(r->route_nodes + 1), D(r->route_nodes + 1);
  std::vector<double> cc(r->route_nodes + 1, 0.0);
  cc[k + 1] = 4.0;
  chan_route_take_interval(r);
  chan_contam_fluxes(r, cc.data(), 10.0, 20.0, A.data(), D.data());
  EXPECT_DOUBLE_EQ(A[k + 1], 4.0 * 2.0 * 0.5);
  EXPECT_EQ(D[k + 1], 0.0);
  EXPECT_EQ(A[k + 3], 0.0);  // the outlet face is never computed
}

}  // namespace

namespace {

TEST(ChanContamRoute, SubStepBelowAMillisecondStopsTheRun) {
  auto rec = make_network({link_spec{2, 4, 0, 0}}, 10.0, 1.0, 1);
  model_record* r = rec.get();
  chan_route_arrays(r);
  const int k = r->maxnodes_plus1 + 1;
  r->cw_mass[k] = 1.0;
  r->cw_conc[k] = 0.1;
  r->cw_rate[k] = -1e9;  // a sink no sub-step can meet
  int result = 0;
  const std::string out = test_support::console_of([&] { result = chan_contam_route(r, 1, 20.0); });
  EXPECT_EQ(result, 4000);
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(out.find("The channel water quality routing time step is getting really small\n"
                     "less than 1/1000 of a second\nProgram stopped.\n"),
            std::string::npos);
  status = status_record();
}

}  // namespace
