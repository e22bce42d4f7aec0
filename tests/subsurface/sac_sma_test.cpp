// The SAC-SMA store step against values worked by hand and its water balance
// over many random steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"

namespace {

sacramento_state_record store(double uztwm, double uzfwm, double lztwm, double lzfsm, double lzfpm) {
  sacramento_state_record s;
  s.uztwm = uztwm;
  s.uzfwm = uzfwm;
  s.lztwm = lztwm;
  s.lzfsm = lzfsm;
  s.lzfpm = lzfpm;
  return s;
}

double contents(const sacramento_state_record& s) { return s.uztwc + s.uzfwc + s.lztwc + s.lzfsc + s.lzfpc; }

TEST(SacSma, DemandAboveAFullUpperTensionStore) {
  for (double free_water : {5.0, 1.0}) {
    sacramento_state_record s = store(10.0, 20.0, 50.0, 50.0, 50.0);
    s.uztwc = 10.0;
    s.uzfwc = free_water;
    double et = 12.0;
    double deep = -1.0;
    sac_sma_step(s, et, 0.0, deep);
    // All 10 mm of tension water, then up to 2 mm of free water.
    EXPECT_DOUBLE_EQ(et, 10.0 + std::min(free_water, 2.0)) << free_water;
    EXPECT_EQ(deep, 0.0);
    EXPECT_NEAR(s.sac_residual_mm, 0.0, 1e-12);
  }
}

TEST(SacSma, EmptyStoresStayEmpty) {
  sacramento_state_record s = store(10.0, 20.0, 50.0, 50.0, 50.0);
  s.uzk = 0.3;
  s.lzsk = 0.1;
  s.lzpk = 0.01;
  s.pbase = s.lzpk * s.lzfpm + s.lzsk * s.lzfsm;
  double et = 0.0;
  double deep = 0.0;
  sac_sma_step(s, et, 0.0, deep);
  EXPECT_EQ(contents(s), 0.0);
  EXPECT_EQ(s.outflow, 0.0);
  EXPECT_EQ(s.sac_residual_mm, 0.0);
}

// Without percolation or base flow, the interflow of n increments of
// 1 - (1 - uzk)^(1/n) each, with the input added after each increment.
TEST(SacSma, IncrementsOfFiveMillimetres) {
  struct increment_case {
    double free_water;
    double input;
    int n;
  };
  for (const increment_case c : {increment_case{4.0, 5.0, 2}, increment_case{5.0, 5.0, 3}}) {
    sacramento_state_record s = store(10.0, 100.0, 50.0, 50.0, 50.0);
    s.uztwc = 10.0;
    s.uzfwc = c.free_water;
    s.uzk = 0.5;
    double et = 0.0;
    double deep = 0.0;
    sac_sma_step(s, et, c.input, deep);
    const double d = 1.0 - std::pow(0.5, 1.0 / c.n);
    double u = c.free_water;
    double interflow = 0.0;
    for (int i = 0; i < c.n; ++i) {
      interflow += d * u;
      u = u - d * u + c.input / c.n;
    }
    EXPECT_NEAR(s.outflow, interflow, 1e-12) << c.n;
    EXPECT_NEAR(s.uzfwc, u, 1e-12) << c.n;
    EXPECT_NEAR(s.sac_residual_mm, 0.0, 1e-12);
  }
}

TEST(SacSma, SupplementaryOverflowGoesToPrimary) {
  // An empty lower tension store (held from the free water by the reserve)
  // draws a large percolation, all of it to the nearly full free stores.
  sacramento_state_record s = store(5.0, 50.0, 50.0, 100.0, 1.0);
  s.uztwc = 5.0;
  s.uzfwc = 50.0;
  s.lzfsc = 99.9;
  s.lzfpc = 0.5;
  s.saved = 100.4;
  s.uzk = 0.1;
  s.zperc = 50.0;
  s.rexp = 1.5;
  s.lzsk = 0.001;
  s.lzpk = 0.001;
  s.pfree = 1.0;
  s.pbase = s.lzpk * s.lzfpm + s.lzsk * s.lzfsm;
  double et = 0.0;
  double deep = 0.0;
  sac_sma_step(s, et, 0.0, deep);
  EXPECT_EQ(s.lzfsc, s.lzfsm);
  EXPECT_GT(s.lzfpc, 0.5);
  EXPECT_NEAR(s.sac_residual_mm, 0.0, 1e-12);
}

// A shallow lower zone: percolation capped by the free water there is would
// overfill it; the excess stays in the upper free store.
TEST(SacSma, CappedPercolationKeepsTheLowerZoneWithinCapacity) {
  sacramento_state_record s = store(29.5, 20.6, 6.4, 11.2, 22.0);
  s.uzk = 0.44;
  s.zperc = 316.0;
  s.rexp = 1.27;
  s.lzsk = 0.083;
  s.lzpk = 0.024;
  s.pfree = 0.18;
  s.uztwc = 0.73 * 29.5;
  s.uzfwc = 0.97 * 20.6;
  s.lztwc = 0.98 * 6.4;
  s.lzfsc = 0.42 * 11.2;
  s.lzfpc = 0.64 * 22.0;
  s.pbase = s.lzpk * s.lzfpm + s.lzsk * s.lzfsm;
  double et = 0.0;
  double deep = 0.0;
  sac_sma_step(s, et, 0.0, deep);
  EXPECT_NEAR(s.lztwc + s.lzfsc + s.lzfpc, 38.738, 1e-3);
  et = 0.0;
  sac_sma_step(s, et, 12.5, deep);
  EXPECT_TRUE(std::isfinite(contents(s)));
  EXPECT_TRUE(std::isfinite(s.outflow));
  EXPECT_NEAR(s.sac_residual_mm, 0.0, 1e-12);
}

TEST(SacSma, RandomStepsKeepTheBalance) {
  std::mt19937 gen(37);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  sacramento_state_record s = store(29.5, 20.6, 6.4, 11.2, 22.0);
  s.uzk = 0.44;
  s.zperc = 316.0;
  s.rexp = 1.27;
  s.lzsk = 0.083;
  s.lzpk = 0.024;
  s.pfree = 0.18;
  s.saved = 2.0;
  s.pbase = s.lzpk * s.lzfpm + s.lzsk * s.lzfsm;
  for (int i = 0; i < 10000; ++i) {
    double et = u(gen) < 0.5 ? 0.0 : 3.0 * u(gen);
    const double input = u(gen) < 0.7 ? 0.0 : 40.0 * u(gen);
    double deep = 0.0;
    sac_sma_step(s, et, input, deep);
    ASSERT_TRUE(std::isfinite(contents(s)) && std::isfinite(s.outflow)) << i;
    ASSERT_GE(s.lztwc + s.lzfsc + s.lzfpc, 0.0);
  }
  EXPECT_LT(std::fabs(s.sac_residual_mm), 1e-9);
}

// The hourly step: the infiltration since the last call as a depth over the
// grid, the demand from the hour's potential rate, the outflow as a rate.
// A lower zone whose primary free store (300 mm) is empty and whose small
// supplementary store (10 mm) is nearly full: percolation of a full upper
// free store leans on the primary store's room and draws on the
// supplementary water. Through a dry day the store only drains: no content
// below 0, no outflow below 0, the total never rises, the balance closes.
TEST(SacSma, DryDaysOnALowerZoneOfUnequalFreeStores) {
  sacramento_state_record s = store(10.0, 40.0, 20.0, 10.0, 300.0);
  s.uzk = 0.1;
  s.zperc = 2.0;
  s.rexp = 1.0;
  s.lzsk = 0.1;
  s.lzpk = 0.5;
  s.pfree = 0.5;
  s.uztwc = 10.0;
  s.uzfwc = 40.0;
  s.lztwc = 20.0;
  s.lzfsc = 9.9;
  s.pbase = s.lzpk * s.lzfpm + s.lzsk * s.lzfsm;
  for (int hour = 0; hour < 24; ++hour) {
    const double before = contents(s);
    double et = 0.0, deep = 0.0;
    sac_sma_step(s, et, 0.0, deep);
    for (double c : {s.uztwc, s.uzfwc, s.lztwc, s.lzfsc, s.lzfpc}) EXPECT_GE(c, 0.0) << hour;
    EXPECT_GE(s.outflow, 0.0) << hour;
    EXPECT_LE(contents(s), before + 1e-12) << hour;
  }
  EXPECT_LT(std::fabs(s.sac_residual_mm), 1e-9);
}

TEST(SacramentoStep, HourlyInputAndChannelRate) {
  test_support::record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->sacramento_flag = 1;
  r->num_active_cells = 4;
  r->watershed_area = 400.0;
  r->time_tolerance = 1e-8;
  r->julian_time = 100.0;
  r->sacramento_next_time = 100.0;
  sacramento_state_record& s = r->sacramento_state;
  s = store(10.0, 20.0, 30.0, 40.0, 50.0);
  s.uzk = 0.3;
  s.lzsk = 0.05;
  s.lzpk = 0.01;
  s.zperc = 20.0;
  s.rexp = 1.5;
  s.pfree = 0.2;
  s.lzfpc = 25.0;
  s.pbase = s.lzpk * s.lzfpm + s.lzsk * s.lzfsm;
  r->sac_pet_demand = 0.02;  // cm in the hour
  r->sac_infil_input = 0.048;  // m summed over the cells: 12 mm each
  sacramento_step(r);
  EXPECT_EQ(r->sac_step_count, 1);
  EXPECT_DOUBLE_EQ(r->sac_rain_mm, 12.0);
  EXPECT_DOUBLE_EQ(r->sac_pet_mm, 0.2);
  EXPECT_DOUBLE_EQ(r->sac_vol_init_mm, 25.0);
  EXPECT_DOUBLE_EQ(r->sac_chan_inflow_rate, s.outflow * 400.0 / 3.6e6);
  EXPECT_GT(s.outflow, 0.0);
  EXPECT_NEAR(r->sacramento_next_time, 100.0 + 1.0 / 24.0, 1e-12);
  // Not due before the hour; the same infiltration sum adds nothing later.
  r->julian_time = 100.02;
  sacramento_step(r);
  EXPECT_EQ(r->sac_step_count, 1);
  r->julian_time = 100.0 + 1.0 / 24.0;
  sacramento_step(r);
  EXPECT_EQ(r->sac_step_count, 2);
  EXPECT_DOUBLE_EQ(r->sac_rain_mm, 12.0);
  const double stored = contents(s);
  EXPECT_NEAR(r->sac_vol_init_mm + r->sac_vol_precip_mm - r->sac_vol_et_mm -
                  r->sac_subsurface_runoff_mm - stored,
              0.0, 1e-12);
}

}  // namespace
