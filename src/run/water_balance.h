// The event water balance: the volumes that enter, leave and remain in the
// watershed over one event, and the balance error in its three forms (grid
// only, grid with channel routing, channel routing with the Sacramento soil
// model). Used by the event finish step.
#pragma once

struct model_record;

// One event's volumes, m3 (names as in the model record).
struct event_volume_set {
  // water in, and storages at the event start
  double vol_rain_to_overland = 0.0;
  double vol_precip_to_lake_evt = 0.0;
  double vol_surface_init_evt = 0.0;
  double vol_chan_init_evt = 0.0;
  double vol_lakes_init = 0.0;
  double vol_perennial_lakes_init = 0.0;
  double vol_snow_init = 0.0;
  double vol_subsurface_evt_start = 0.0;
  double vol_exfiltrated = 0.0;
  double vol_ov_point_sources_evt = 0.0;
  double vol_gw_to_chan = 0.0;
  double vol_gw_to_lakes = 0.0;
  double vol_gw_to_tile_evt = 0.0;
  double vol_from_head_bdy = 0.0;
  double vol_from_q_bdy = 0.0;
  double vol_lake_point_sources = 0.0;
  double vol_stream_point_sources = 0.0;
  double sac_baseflow_vol = 0.0;
  double vol_cgw_to_chan = 0.0;
  // water out, and storages at the event end
  double vol_infiltrated_evt = 0.0;
  double vol_surface_final = 0.0;
  double vol_chan_final = 0.0;
  double vol_lakes_final = 0.0;
  double vol_snow_final_evt = 0.0;
  double vol_subsurface_evt_end = 0.0;
  double vol_discharge_evt = 0.0;
  double vol_et_removed = 0.0;
  double vol_chan_to_gw = 0.0;
  double vol_lakes_to_gw = 0.0;
  double vol_to_head_bdy = 0.0;
  double vol_to_slope_bdy = 0.0;
  double vol_to_q_bdy = 0.0;
  double vol_lake_point_sinks = 0.0;
  double vol_stream_point_sinks = 0.0;
  double vol_lake_evap_evt = 0.0;
};

// Error of a balance and the two sums it was formed from.
struct balance_result {
  double error = -1.0;         // fraction; -1.0 when there was nothing to balance
  double mass_in = 0.0;        // water in plus initial storage, m3
  double mass_out = 0.0;       // water out plus final storage, m3
};

// Below this much water in (m3) there is nothing to balance.
constexpr double balance_min_volume = 1e-16;

// Overland grid without channel routing: (in - out) / in.
balance_result overland_balance(const event_volume_set& v);
// Grid with channel routing (channels, lakes, groundwater exchange): (in - out) / in.
balance_result channel_balance(const event_volume_set& v);
// Channel routing with the Sacramento model: -B / D, B the residual of the
// budget including the Sacramento storages, D the water in plus initial
// storage; the sign is opposite to the other forms. mass_in is D and
// mass_out is D - B.
balance_result sacramento_balance(const event_volume_set& v);

// The event volumes of the balance, gathered from the record through the
// volume accounts.
event_volume_set event_volumes_of(const model_record* rec);
// Volume accounts at the event start: the event volumes set to zero, and the
// copies of the run totals taken. At the event finish: the event shares of
// the run totals formed where their condition holds.
void reset_event_volumes(model_record* rec);
void take_begin_copies(model_record* rec);
void form_event_shares(model_record* rec);
