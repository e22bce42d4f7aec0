// The run's volume accounts: each event volume of the water budget with the
// run total it is a share of, the run total's copy at the event start, the
// condition under which the share is formed and reported, its place in the
// event water balance and its summary lines. The event start resets the
// event volumes and takes the copies, the event finish forms the shares and
// gathers the balance, and the event and run summaries print the labelled
// accounts (the overland boundary accounts) from this one table.
#include "run/model_record.h"
#include "run/run.h"
#include "run/water_balance.h"

namespace {

bool boundary_or_xy(const model_record* rec) { return rec->ov_boundary || rec->xybdyinput_ovdep_flag; }
// The head accounts also take the water that holds an overland lake at its
// initial surface.
bool head_accounts(const model_record* rec) { return boundary_or_xy(rec) || rec->overland_lake_map_flag; }
bool boundary(const model_record* rec) { return rec->ov_boundary != 0; }
bool interception(const model_record* rec) { return rec->interception_coeff_flag != 0; }
bool lake_points(const model_record* rec) { return rec->lake_point_flag != 0; }
// Channel point sources: the point-source file, series named at nodes of
// the channel input file, or the head inflow of the head links.
bool chan_points(const model_record* rec) {
  return rec->chan_point_flag != 0 || !rec->stream_pointsource.empty() ||
         rec->first_order_chan_q != 0.0;
}
bool lakes(const model_record* rec) { return rec->chan_lake_flag != 0; }
bool conceptual_gw(const model_record* rec) { return rec->conceptual_gw_flag != 0; }

constexpr bool reset = true;
constexpr bool kept = false;

using m = model_record;
using v = event_volume_set;

// Columns: event volume, reset at the event start, run total, its copy at the
// event start, condition of the share, place in the balance, event summary
// label, run summary line.
const volume_account accounts[] = {
    // overland boundaries
    {&m::vol_to_head_bdy, reset, &m::vol_head_bdy_loss, &m::vol_head_bdy_loss_begin, head_accounts,
     &v::vol_to_head_bdy, "Volume to specified head (out):      ",
     "Volume lost to specified head boundary:         "},
    {&m::vol_from_head_bdy, reset, &m::vol_head_bdy_gain, &m::vol_head_bdy_gain_begin, head_accounts,
     &v::vol_from_head_bdy, "Volume from specified head (in):     ",
     "Volume gained from specified head boundary:     "},
    {&m::vol_to_slope_bdy, reset, &m::vol_slope_bdy_loss, &m::vol_slope_bdy_loss_begin, boundary,
     &v::vol_to_slope_bdy, "Volume to specified slope (out):     ",
     "Volume lost to specified slope boundary:        "},
    {&m::vol_from_q_bdy, reset, &m::vol_q_bdy_gain, &m::vol_q_bdy_gain_begin, boundary, &v::vol_from_q_bdy,
     "Volume from specified discharge (in):", "Volume gained from specified discharge boundary:"},
    {&m::vol_to_q_bdy, reset, &m::vol_q_bdy_loss, &m::vol_q_bdy_loss_begin, boundary, &v::vol_to_q_bdy,
     "Volume to specified discharge (out): ", "Volume lost from specified discharge boundary:  "},
    {&m::vol_q_bdy_unmet_evt, reset, &m::vol_q_bdy_unmet, &m::vol_q_bdy_unmet_begin, boundary, nullptr,
     "Volume of specified discharge unmet: ", "Volume of specified discharge boundary unmet:   "},
    // other shares of run totals
    {&m::vol_cgw_to_chan, reset, &m::cgw_baseflow_total, &m::cgw_baseflow_begin, conceptual_gw,
     &v::vol_cgw_to_chan, nullptr, nullptr},
    {&m::vol_exfiltrated, reset, &m::vol_exfiltration, &m::vol_exfiltrated_begin, nullptr, &v::vol_exfiltrated,
     nullptr, nullptr},
    {&m::ov_mass_cleanup_error, kept, &m::ov_mass_cleanup_cum, &m::ov_mass_cleanup_begin, nullptr, nullptr,
     nullptr, nullptr},
    {&m::vol_interception_evt, kept, &m::vol_interception, &m::vol_interception_begin, interception, nullptr,
     nullptr, nullptr},
    {&m::vol_lake_point_sources, kept, &m::vol_lake_point_sources_cum, &m::vol_lake_point_sources_begin,
     lake_points, &v::vol_lake_point_sources, nullptr, nullptr},
    {&m::vol_lake_point_sinks, kept, &m::vol_lake_point_sinks_cum, &m::vol_lake_point_sinks_begin, lake_points,
     &v::vol_lake_point_sinks, nullptr, nullptr},
    {&m::vol_stream_point_sinks, kept, &m::vol_stream_point_sinks_cum, &m::vol_stream_point_sinks_begin,
     lake_points, &v::vol_stream_point_sinks, nullptr, nullptr},
    {&m::vol_stream_point_sources, kept, &m::vol_chan_point_sources, &m::vol_chan_point_sources_begin,
     chan_points, &v::vol_stream_point_sources, nullptr, nullptr},
    {&m::vol_lake_evap_evt, kept, &m::vol_lake_evap, &m::vol_lake_evap_begin, lakes, &v::vol_lake_evap_evt,
     nullptr, nullptr},
    // run totals whose event share the event summary forms itself
    {nullptr, kept, &m::vol_chan_lateral_inflow, &m::vol_chan_lateral_inflow_begin, nullptr, nullptr, nullptr,
     nullptr},
    {nullptr, kept, &m::vol_chan_lateral_outflow, &m::vol_chan_lateral_outflow_begin, nullptr, nullptr,
     nullptr, nullptr},
    {nullptr, kept, &m::vol_gw_to_river, &m::vol_gw_to_river_begin, nullptr, nullptr, nullptr, nullptr},
    {nullptr, kept, &m::vol_river_to_gw, &m::vol_river_to_gw_begin, nullptr, nullptr, nullptr, nullptr},
    // event volumes that the steps add up over the event
    {&m::vol_rain_to_overland, reset, nullptr, nullptr, nullptr, &v::vol_rain_to_overland, nullptr, nullptr},
    {&m::vol_precip_to_lake_evt, reset, nullptr, nullptr, nullptr, &v::vol_precip_to_lake_evt, nullptr, nullptr},
    {&m::vol_ov_to_lake, reset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {&m::vol_lake_to_ov, reset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {&m::vol_surface_init_evt, reset, nullptr, nullptr, nullptr, &v::vol_surface_init_evt, nullptr, nullptr},
    {&m::vol_discharge_evt, reset, nullptr, nullptr, nullptr, &v::vol_discharge_evt, nullptr, nullptr},
    {&m::vol_et_removed, reset, nullptr, nullptr, nullptr, &v::vol_et_removed, nullptr, nullptr},
    {&m::vol_net_infil_soil, reset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {&m::vol_infiltrated_evt, reset, nullptr, nullptr, nullptr, &v::vol_infiltrated_evt, nullptr, nullptr},
    {&m::vol_ov_point_sources_evt, reset, nullptr, nullptr, nullptr, &v::vol_ov_point_sources_evt, nullptr,
     nullptr},
    // storm drains: the event's exchanges (the vol_*drains* names are the run totals)
    {&m::vol_ov_to_superlink, reset, nullptr, nullptr, nullptr, &v::vol_ov_to_superlink, nullptr, nullptr},
    {&m::vol_superlink_to_chan, reset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {&m::vol_superlink_to_ov, reset, nullptr, nullptr, nullptr, &v::vol_superlink_to_ov, nullptr, nullptr},
    {&m::vol_gw_to_tile_evt, reset, nullptr, nullptr, nullptr, &v::vol_gw_to_tile_evt, nullptr, nullptr},
    {&m::vol_drains_init, reset, nullptr, nullptr, nullptr, &v::vol_drains_init, nullptr, nullptr},
    {&m::vol_drains_final, kept, nullptr, nullptr, nullptr, &v::vol_drains_final, nullptr, nullptr},
    {&m::vol_drains_solver_evt, kept, &m::vol_drains_solver, &m::vol_drains_solver_begin, nullptr,
     &v::vol_drains_solver, nullptr, nullptr},
    {&m::vol_drains_to_boundary_evt, kept, &m::vol_drains_to_boundary, &m::vol_drains_to_boundary_begin, nullptr,
     &v::vol_drains_to_boundary, nullptr, nullptr},
    {&m::vol_xy_bdy_gain_evt, reset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {&m::vol_xy_bdy_loss_evt, reset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {&m::pumping_vol_evt, reset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    // storages and exchanges that the event-start and event-finish parts set
    {&m::vol_chan_init_evt, kept, nullptr, nullptr, nullptr, &v::vol_chan_init_evt, nullptr, nullptr},
    {&m::vol_lakes_init, kept, nullptr, nullptr, nullptr, &v::vol_lakes_init, nullptr, nullptr},
    {&m::vol_perennial_lakes_init, kept, nullptr, nullptr, nullptr, &v::vol_perennial_lakes_init, nullptr,
     nullptr},
    {&m::vol_snow_init, kept, nullptr, nullptr, nullptr, &v::vol_snow_init, nullptr, nullptr},
    {&m::vol_subsurface_evt_start, kept, nullptr, nullptr, nullptr, &v::vol_subsurface_evt_start, nullptr,
     nullptr},
    {&m::vol_gw_to_chan, kept, nullptr, nullptr, nullptr, &v::vol_gw_to_chan, nullptr, nullptr},
    {&m::vol_gw_to_lakes, kept, nullptr, nullptr, nullptr, &v::vol_gw_to_lakes, nullptr, nullptr},
    {&m::sac_baseflow_vol, kept, nullptr, nullptr, nullptr, &v::sac_baseflow_vol, nullptr, nullptr},
    {&m::vol_surface_final, kept, nullptr, nullptr, nullptr, &v::vol_surface_final, nullptr, nullptr},
    {&m::vol_chan_final, kept, nullptr, nullptr, nullptr, &v::vol_chan_final, nullptr, nullptr},
    {&m::vol_lakes_final, kept, nullptr, nullptr, nullptr, &v::vol_lakes_final, nullptr, nullptr},
    {&m::vol_snow_final_evt, kept, nullptr, nullptr, nullptr, &v::vol_snow_final_evt, nullptr, nullptr},
    {&m::vol_subsurface_evt_end, kept, nullptr, nullptr, nullptr, &v::vol_subsurface_evt_end, nullptr, nullptr},
    {&m::vol_chan_to_gw, kept, nullptr, nullptr, nullptr, &v::vol_chan_to_gw, nullptr, nullptr},
    {&m::vol_lakes_to_gw, kept, nullptr, nullptr, nullptr, &v::vol_lakes_to_gw, nullptr, nullptr},
};

}  // namespace

const volume_account* volume_account_list::begin() const { return accounts; }
const volume_account* volume_account_list::end() const { return accounts + sizeof accounts / sizeof accounts[0]; }

volume_account_list run_volume_accounts() { return {}; }

bool volume_account::reported(const model_record* rec) const { return when == nullptr || when(rec); }

void reset_event_volumes(model_record* rec) {
  for (const volume_account& a : accounts)
    if (a.reset) rec->*a.event = 0.0;
}

void take_begin_copies(model_record* rec) {
  for (const volume_account& a : accounts)
    if (a.begin != nullptr) rec->*a.begin = rec->*a.cumulative;
}

void form_event_shares(model_record* rec) {
  for (const volume_account& a : accounts)
    if (a.event != nullptr && a.begin != nullptr && a.reported(rec))
      rec->*a.event = rec->*a.cumulative - rec->*a.begin;
}

event_volume_set event_volumes_of(const model_record* rec) {
  event_volume_set set;
  for (const volume_account& a : accounts)
    if (a.balance != nullptr) set.*a.balance = rec->*a.event;
  return set;
}
