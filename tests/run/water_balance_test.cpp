// The event water-balance error in its three forms over hand-built volume
// sets: conserving sets close to round-off, empty sets report -1, and the
// Sacramento form carries the opposite sign.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run/water_balance.h"

namespace {

using volume_setter = std::function<void(event_volume_set&)>;

// A watershed event that conserves water in every form: rain, snow, initial
// storages and boundary inflow leave as outflow, infiltration, evaporation
// and final storages. The Sacramento form books infiltration inside its
// subsurface storages, so there the infiltrated volume shows up in
// vol_subsurface_evt_end.
event_volume_set conserving_overland() {
  event_volume_set v;
  v.vol_rain_to_overland = 12345.678;
  v.vol_surface_init_evt = 321.5;
  v.vol_snow_init = 40.25;
  v.vol_exfiltrated = 7.125;
  v.vol_ov_point_sources_evt = 3.0;
  v.vol_from_head_bdy = 11.0;
  v.vol_from_q_bdy = 2.5;
  // 12731.053 in; out:
  v.vol_infiltrated_evt = 4000.0;
  v.vol_surface_final = 512.803;
  v.vol_discharge_evt = 7000.0;
  v.vol_et_removed = 900.0;
  v.vol_snow_final_evt = 10.0;
  v.vol_to_head_bdy = 100.0;
  v.vol_to_slope_bdy = 150.0;
  v.vol_gw_to_tile_evt = 25.0;
  v.vol_to_q_bdy = 33.25;
  return v;
}

event_volume_set conserving_channel() {
  event_volume_set v;
  v.vol_rain_to_overland = 50000.0;
  v.vol_precip_to_lake_evt = 1234.5;
  v.vol_chan_init_evt = 800.0;
  v.vol_surface_init_evt = 60.0;
  v.vol_gw_to_chan = 410.0;
  v.vol_gw_to_lakes = 90.0;
  v.vol_lakes_init = 250000.0;
  v.vol_snow_init = 5.5;
  v.vol_lake_point_sources = 700.0;
  v.vol_stream_point_sources = 300.0;
  v.vol_gw_to_tile_evt = 12.0;
  v.vol_from_q_bdy = 1.0;
  v.vol_cgw_to_chan = 750.0;  // the conceptual stores' base flow
  // 304363.0 in; out:
  v.vol_infiltrated_evt = 20000.0;
  v.vol_surface_final = 113.0;
  v.vol_chan_final = 900.0;
  v.vol_discharge_evt = 29750.0;
  v.vol_et_removed = 100.0;
  v.vol_lakes_final = 251000.0;
  v.vol_chan_to_gw = 600.0;
  v.vol_lakes_to_gw = 400.0;
  v.vol_lake_point_sinks = 500.0;
  v.vol_stream_point_sinks = 200.0;
  v.vol_lake_evap_evt = 800.0;
  return v;
}

event_volume_set conserving_sacramento() {
  event_volume_set v;
  v.vol_rain_to_overland = 50000.0;
  v.vol_precip_to_lake_evt = 1000.0;
  v.vol_subsurface_evt_start = 80000.0;
  v.vol_chan_init_evt = 800.0;
  v.vol_surface_init_evt = 60.0;
  v.vol_gw_to_chan = 410.0;
  v.vol_chan_to_gw = 10.0;
  v.vol_lakes_init = 2000.0;
  v.vol_from_head_bdy = 40.0;
  // 134300 in (net of the channel exchange); out:
  v.vol_subsurface_evt_end = 99000.0;
  v.vol_surface_final = 100.0;
  v.vol_chan_final = 900.0;
  v.vol_discharge_evt = 30000.0;
  v.vol_et_removed = 1200.0;
  v.vol_lakes_final = 3000.0;
  v.vol_to_slope_bdy = 60.0;
  v.vol_to_head_bdy = 20.0;
  v.vol_to_q_bdy = 20.0;
  return v;
}

struct balance_form {
  std::string name;
  balance_result (*apply)(const event_volume_set&);
  event_volume_set (*conserving)();
};

const std::vector<balance_form> forms = {
    {"overland", overland_balance, conserving_overland},
    {"channel", channel_balance, conserving_channel},
    {"sacramento", sacramento_balance, conserving_sacramento},
};

TEST(EventWaterBalance, ConservingSetsCloseToRoundOffInEveryForm) {
  for (const balance_form& f : forms) {
    const event_volume_set v = f.conserving();
    const balance_result r = f.apply(v);
    EXPECT_NEAR(r.error, 0.0, 1e-14) << f.name;
    EXPECT_NEAR(r.mass_in, r.mass_out, 1e-9 * r.mass_in) << f.name;
    EXPECT_GT(r.mass_in, 0.0) << f.name;
  }
}

TEST(EventWaterBalance, EmptySetHasNothingToBalance) {
  for (const balance_form& f : forms) EXPECT_EQ(f.apply(event_volume_set{}).error, -1.0) << f.name;
}

// A tenth of the rain is lost: +0.1 in the grid and channel forms, -0.1 in
// the Sacramento form.
TEST(EventWaterBalance, SacramentoFormHasTheOppositeSign) {
  event_volume_set v;
  v.vol_rain_to_overland = 1000.0;
  v.vol_discharge_evt = 900.0;
  EXPECT_NEAR(overland_balance(v).error, 0.1, 1e-15);
  EXPECT_NEAR(channel_balance(v).error, 0.1, 1e-15);
  EXPECT_NEAR(sacramento_balance(v).error, -0.1, 1e-15);
}

// Each case: the only water of the set, and the error of the form named.
TEST(EventWaterBalance, GuardIsTheFormsOwnDenominator) {
  struct guard_case {
    std::string what;
    volume_setter set;
    balance_result (*apply)(const event_volume_set&);
    double error;
  };
  const std::vector<guard_case> cases = {
      {"perennial lakes alone, channel form", [](event_volume_set& v) { v.vol_perennial_lakes_init = 5e4; },
       channel_balance, -1.0},
      {"Sacramento base flow alone, channel form", [](event_volume_set& v) { v.sac_baseflow_vol = 300.0; },
       channel_balance, -1.0},
      {"Sacramento base flow alone, Sacramento form", [](event_volume_set& v) { v.sac_baseflow_vol = 300.0; },
       sacramento_balance, -1.0},
      {"groundwater into lakes alone", [](event_volume_set& v) { v.vol_gw_to_lakes = 500.0; }, channel_balance,
       1.0},
      {"groundwater into lakes, 400 left in them",
       [](event_volume_set& v) {
         v.vol_gw_to_lakes = 500.0;
         v.vol_lakes_final = 400.0;
       },
       channel_balance, 0.2},
      {"flow boundary inflow alone, grid form", [](event_volume_set& v) { v.vol_from_q_bdy = 8.0; },
       overland_balance, 1.0},
      {"water below the threshold", [](event_volume_set& v) { v.vol_rain_to_overland = 1e-17; }, overland_balance,
       -1.0},
  };
  for (const guard_case& c : cases) {
    event_volume_set v;
    c.set(v);
    EXPECT_DOUBLE_EQ(c.apply(v).error, c.error) << c.what;
  }
}

}  // namespace
