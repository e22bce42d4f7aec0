// Water-balance error of one event in its three forms; called by the event
// finish step.
#include "run/water_balance.h"


namespace {

// The error of a balance, guarded by its own denominator.
balance_result finish(double in, double out) {
  balance_result r;
  r.mass_in = in;
  r.mass_out = out;
  // A positive error means water is missing at the event end: 200 in and 190 out give 0.05. The
  // test keeps a dry event from dividing by zero.
  r.error = in > balance_min_volume ? (in - out) / in : -1.0;
  return r;
}

}  // namespace

balance_result overland_balance(const event_volume_set& v) {
  // Soil water storage is not part of this budget, so infiltration counts as a loss and
  // exfiltration as a gain.
  const double in = v.vol_exfiltrated + v.vol_rain_to_overland + v.vol_surface_init_evt +
                    v.vol_snow_init + v.vol_ov_point_sources_evt + v.vol_from_head_bdy +
                    v.vol_from_q_bdy;
  const double out = v.vol_infiltrated_evt + v.vol_surface_final + v.vol_discharge_evt +
                     v.vol_et_removed + v.vol_snow_final_evt + v.vol_to_head_bdy +
                     v.vol_to_slope_bdy + v.vol_gw_to_tile_evt + v.vol_to_q_bdy;
  return finish(in, out);
}

balance_result channel_balance(const event_volume_set& v) {
  // Channel and lake storages join the budget here, at the start in this sum and at the end in the
  // other, so water still held in them is not taken for an error.
  const double in = v.vol_precip_to_lake_evt + v.vol_rain_to_overland + v.vol_exfiltrated +
                    v.vol_chan_init_evt + v.vol_surface_init_evt + v.vol_gw_to_chan +
                    v.vol_gw_to_lakes + v.vol_lakes_init + v.vol_snow_init +
                    v.vol_ov_point_sources_evt + v.vol_from_head_bdy + v.vol_lake_point_sources +
                    v.vol_stream_point_sources + v.vol_gw_to_tile_evt + v.vol_from_q_bdy +
                    v.vol_cgw_to_chan;
  const double out = v.vol_infiltrated_evt + v.vol_surface_final + v.vol_chan_final +
                     v.vol_discharge_evt + v.vol_et_removed + v.vol_snow_final_evt +
                     v.vol_lakes_final + v.vol_chan_to_gw + v.vol_lakes_to_gw + v.vol_to_head_bdy +
                     v.vol_to_slope_bdy + v.vol_lake_point_sinks + v.vol_stream_point_sinks +
                     v.vol_lake_evap_evt + v.vol_to_q_bdy;
  return finish(in, out);
}

balance_result sacramento_balance(const event_volume_set& v) {
  // Both subsurface storages are in this residual, so infiltrated water is not subtracted as an
  // outflow.
  const double b = v.vol_precip_to_lake_evt + v.vol_rain_to_overland + v.vol_subsurface_evt_start +
                   v.vol_exfiltrated + v.vol_chan_init_evt + v.vol_surface_init_evt +
                   v.vol_gw_to_chan - v.vol_chan_to_gw + v.vol_gw_to_lakes - v.vol_lakes_to_gw +
                   v.vol_lakes_init + v.vol_snow_init + v.vol_ov_point_sources_evt -
                   v.vol_surface_final - v.vol_chan_final - v.vol_discharge_evt -
                   v.vol_subsurface_evt_end - v.vol_et_removed - v.vol_snow_final_evt -
                   v.vol_lakes_final + v.vol_from_head_bdy + v.vol_from_q_bdy -
                   (v.vol_to_slope_bdy + v.vol_to_head_bdy + v.vol_to_q_bdy);
  // The scale of the error, narrower than the gains in b: rain on lakes, groundwater gains and
  // boundary inflows enter b alone.
  const double d = v.vol_rain_to_overland + v.vol_exfiltrated + v.vol_chan_init_evt +
                   v.vol_surface_init_evt + v.vol_snow_init + v.vol_ov_point_sources_evt +
                   v.vol_lakes_init + v.vol_subsurface_evt_start;
  balance_result r;
  r.mass_in = d;
  // Derived from the residual, not summed from outflows: d = 200 and b = 10 give 190 and an error
  // of -0.05, where finish() would give +0.05.
  r.mass_out = d - b;
  r.error = d > balance_min_volume ? -b / d : -1.0;
  return r;
}
