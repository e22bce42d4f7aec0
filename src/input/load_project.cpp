// Project loader: reads the project file into the card blocks and copies what
// the run needs into the record's working fields (method flags, switches,
// depths in cm, working file names). The set-up chain starts with it.
#include <cstdio>
#include <cstring>
#include <string>

#include "channel/channel.h"
#include "input/input.h"
#include "output/output.h"
#include "run/model_record.h"
#include "run/run.h"

bool copy_record_name(char* dest, std::size_t size, const std::string& text) {
  if (size == 0 || text.size() >= size) return false;
  std::memcpy(dest, text.data(), text.size());
  dest[text.size()] = '\0';
  return true;
}

namespace {

// Copies a card's token into a working name; a token that does not fit its
// field is refused with a message (status 4000, left for the driver).
bool take_name(char* dest, std::size_t size, const std::string& text, const char* card) {
  if (copy_record_name(dest, size, text)) return true;
  // A code already pending (an earlier refusal) stays the one reported.
  const int pending = status.code;
  fail_input(4000, "Error: the file name given with %s is longer than %d characters.\n", card,
             static_cast<int>(size) - 1);
  if (pending != 0) status.code = pending;
  dest[0] = '\0';
  return false;
}

template <std::size_t N>
bool take_name(char (&dest)[N], const std::string& text, const char* card) {
  return take_name(dest, N, text, card);
}

// Flag of a mapping-table kind.
int table_avail(const model_record* rec, int slot) { return rec->mapping_table_avail[slot]; }

bool console_may_print(const model_record* rec) {
  return process_info.process_number == 0 && !rec->toolbox_mode;
}

// Working fields that take a card-block value unchanged. Each row names the
// record field and the card-block field it copies; the rows of a group are
// copied together by copy_fields, in table order, when the loader reaches the
// group. The copies that change a value (units, joined names, flags that the
// mapping table can raise, values kept unless their card is given) are code.
enum class copy_group {
  before_format_check,  // made even when the map format stops the load
  always,
  explicit_channel,     // only explicit routing takes over the channel group
  water_table,          // with a water table
  groundwater,          // with a water table and groundwater simulation
  sacramento,           // with the Sacramento model
};

struct field_copy {
  copy_group group;
  void (*copy)(model_record&);
};

#define SAME(g, f) {copy_group::g, [](model_record& r) { r.f = r.project_options.f; }}
#define SAME_AS(g, to, from) {copy_group::g, [](model_record& r) { r.to = r.project_options.from; }}
#define RUN_SAME(g, f) {copy_group::g, [](model_record& r) { r.f = r.run_parameters.f; }}
#define SED_SAME(g, f) {copy_group::g, [](model_record& r) { r.sed_options.f = r.project_options.f; }}

constexpr field_copy field_copies[] = {
    // nutrients and overland boundaries
    SAME(before_format_check, nutrients), SAME(before_format_check, ov_boundary),
    SAME_AS(before_format_check, xybdyinput_ovdep_flag, xybdyinput_ovdep),
    // mapping tables
    SAME(always, mapping_table_flag),
    // overland outputs, dikes, low spots and constituents over land
    SAME(always, overland_depths_flag), SAME(always, overland_wse_flag),
    SAME(always, dike_map_flag), SAME(always, lowspot_file_flag), SAME(always, ov_con_trans),
    SAME(always, all_contam_output), SAME(always, contam_map_flag), SAME(always, soil_static_conc),
    SAME(always, soil_con_trans), SAME(always, sediment_contam), SAME(always, ov_decay_coef),
    SAME(always, ov_disp_coef), SAME(always, ov_mass_load), SAME(always, ov_uptake_rate),
    SAME(always, kinetics_timestep_factor),
    // overland surface, lakes and storm drains
    RUN_SAME(always, units), SAME(always, manning_n), SAME(always, manning_n_flag),
    SAME(always, retention_flag), SAME(always, reten_depth_flag), SAME(always, overtype),
    SAME(always, overland_lake_map_flag), SAME(always, storm_sewer_flag),
    SAME(always, superlink_c_opt), SAME(always, high_head_release),
    SAME(always, superlink_drainmod), SAME(always, superlink_junc_location_flag),
    SAME(always, superlink_node_location_flag), SAME(always, superlink_junc_flow_flag),
    SAME(always, superlink_node_flow_flag), SAME(always, interception_coeff_flag),
    // snow over land
    SAME(always, snow_no_infiltrate), SAME(always, snow_roughness_flag),
    SAME(always, snow_darcy_flag), SAME(always, snow_reynolds_flag),
    // weather and evapotranspiration
    SAME(always, long_term), SAME(always, strict_julian_date), SAME(always, hmet_surfaways_flag),
    SAME(always, hmet_samson_flag), SAME(always, hmet_kal_flag), SAME(always, hmet_ascii_flag),
    SAME(always, hmet_ascii_pet_flag), SAME(always, et_calc_penman),
    SAME(always, et_calc_deardorff),
    // optimisation output and sediment switches
    SAME(always, seasonal_rs), SAME(always, optimize_flag), SAME(always, optimize_sed),
    SED_SAME(always, soil_erosion_flag), SED_SAME(always, soil_erosion),
    SED_SAME(always, adjust_channel_bed),
    // channel outputs and time step
    SAME(always, chan_depth_flag), SAME(always, chan_discharge_flag), SAME(always, chan_stage_flag),
    SAME(always, chan_velocity_flag), SAME(always, chan_sed_flux_flag),
    SAME(always, max_courant_number),
    // infiltration, Richards solver and the lumped models
    SAME(always, richards_iter_max), SAME(always, richards_weight), SAME(always, richards_k_option),
    SAME(always, richards_c_option), SAME(always, richards_dtheta_max),
    SAME(always, richards_upper_option), SAME(always, water_table_flag),
    SAME(always, sacramento_flag), SAME(always, conceptual_gw_flag),
    SAME(always, area_reduction_flag),
    // host and exchange programs
    SAME_AS(always, qor_flag, qor), SAME(always, volp_flag), SAME(always, qor_event_num),
    SAME(always, qor_event_num_flag), SAME(always, volp_first), SAME(always, moist_to_volp_flag),
    SAME(always, ksat_to_volp_flag), SAME(always, rough_to_volp_flag),
    SAME(always, poros_to_volp_flag), SAME(always, erosivity_to_volp_flag),
    SAME(always, crop_fact_to_volp_flag), SAME(always, net_erosion_to_volp_flag),
    SAME(always, moist_from_volp_flag), SAME(always, ksat_from_volp_flag),
    SAME(always, rough_from_volp_flag), SAME(always, erosivity_from_volp_flag),
    SAME(always, crop_fact_from_volp_flag), SAME(always, et_demand_from_volp_flag),
    // output switches
    SAME(always, depth_flag), SAME(always, dis_rain_flag), SAME(always, gw_recharge_cum_flag),
    SAME(always, gw_recharge_inc_flag), SAME(always, inf_depth_flag), SAME(always, surf_moist_flag),
    SAME(always, discharge_flag), SAME_AS(always, out_list_chan_depth, chan_depth_flag),
    SAME_AS(always, out_list_chan_discharge, chan_discharge_flag),
    SAME_AS(always, out_list_chan_sed_flux, chan_sed_flux_flag), SAME(always, in_hyd_location_flag),
    SAME(always, in_gwflux_location_flag), SAME(always, in_celldepdis_location_flag),
    SAME(always, out_dep_location_flag), SAME(always, in_theta_location_flag),
    SAME(always, ov_con_map_flag), SAME(always, ov_point_source_flag),
    SAME(always, sig_outlet_hydro_flag), SAME(always, lake_output_flag),
    SAME(always, kvo_hydro_flag), RUN_SAME(always, gw_fluxboundtable_flag),
    // snow models and weather gages
    SAME(always, nwsrfs_snow), SAME(always, eb_snow), SAME(always, nwsrfs_retention),
    SAME(always, varns_waves), SAME(always, snap_retention), SAME(always, route_lat_snow),
    SAME(always, nwsrfs_mf_max_flag), SAME(always, nwsrfs_mf_min_flag),
    SAME(always, nwsrfs_fr_use_flag), SAME(always, nwsrfs_scf_flag), SAME(always, nwsrfs_tipm_flag),
    SAME(always, nwsrfs_nmf_flag), SAME(always, nwsrfs_fua_flag), SAME(always, nwsrfs_plwhc_flag),
    SAME(always, snow_temp_base_flag), SAME(always, orogvar_hmet),
    SAME(always, hmet_elev_gage_flag), SAME(always, hmet_lapse_rate_flag),
    SAME(always, nwsrfs_elev_snow_flag), SAME(always, hmet_orog_gages_flag),
    SAME(always, super_quiet),
    // the explicit-routing channel group
    SAME(explicit_channel, overbank_flow), SAME(explicit_channel, overland_backwater),
    SAME(explicit_channel, head_bound), SAME(explicit_channel, bound_depth),
    SAME(explicit_channel, bound_ts_flag), SAME(explicit_channel, k_river),
    SAME(explicit_channel, m_lake), SAME(explicit_channel, stream_loss),
    SAME(explicit_channel, first_order_chan_q), SAME(explicit_channel, chan_decay_coef),
    SAME(explicit_channel, chan_disp_coef), SAME(explicit_channel, init_chan_conc),
    SAME(explicit_channel, out_con_location_flag), SAME(explicit_channel, out_mass_location_flag),
    SAME(explicit_channel, chan_con_trans),
    // the water table and groundwater
    SAME(water_table, gw_assign_theta), SAME(water_table, gw_simulation),
    SAME(groundwater, gw_lsor_dir), SAME(groundwater, gw_timestep), SAME(groundwater, gw_lsor_con),
    SAME(groundwater, single_unsat_sat), SAME(groundwater, gw_leakage_rate),
    SAME(groundwater, gw_porosity_map_flag), SAME(groundwater, gw_unif_porosity_flag),
    SAME(groundwater, gw_unif_porosity), SAME(groundwater, gw_hycond_map_flag),
    SAME(groundwater, gw_unif_hycond_flag), SAME(groundwater, gw_unif_hycond),
    SAME(groundwater, gw_well_level_flag), SAME(groundwater, gw_output_flag),
    SAME(groundwater, aquifer_delta_z), SAME(groundwater, use_wells),
    // the Sacramento model
    SAME(sacramento, topo_index),
};

#undef SAME
#undef SAME_AS
#undef RUN_SAME
#undef SED_SAME

void copy_fields(model_record* rec, copy_group group) {
  for (const field_copy& c : field_copies)
    if (c.group == group) c.copy(*rec);
}

// Working names of the overland outputs, dikes, low spots, lakes and storm drains.
void take_overland_and_surface_names(model_record* rec) {
  const project_options& po = rec->project_options;
  take_name(rec->ov_depth_loc_file_name, po.overland_depth_location, "OVERLAND_DEPTH_LOCATION");
  take_name(rec->ov_depth_out_file_name, po.overland_depths, "OVERLAND_DEPTHS");
  take_name(rec->ov_wse_loc_file_name, po.overland_wse_location, "OVERLAND_WSE_LOCATION");
  take_name(rec->ov_wse_out_file_name, po.overland_wse, "OVERLAND_WSE");
  take_name(rec->dike_map_file_name, po.dike_map, "DIKE_MAP");
  take_name(rec->lowspot_in_file_name, po.lowspot_file, "LOWSPOT_FILE");
  take_name(rec->olake_map_file_name, po.overland_lake_map, "OVERLAND_LAKE_MAP");
  take_name(rec->olake_data_file_name, po.overland_lake_file, "OVERLAND_LAKE_FILE");
  take_name(rec->storm_sewer_file_name, po.storm_sewer, "STORM_SEWER");
  take_name(rec->grid_pipe_file_name, po.grid_pipe, "GRID_PIPE");
  take_name(rec->superlink_junc_loc_file_name, po.superlink_junc_location,
            "SUPERLINK_JUNC_LOCATION");
  take_name(rec->superlink_node_loc_file_name, po.superlink_node_location,
            "SUPERLINK_NODE_LOCATION");
  take_name(rec->superlink_junc_flow_file_name, po.superlink_junc_flow, "SUPERLINK_JUNC_FLOW");
  take_name(rec->superlink_node_flow_file_name, po.superlink_node_flow, "SUPERLINK_NODE_FLOW");
}

void copy_channel_method(model_record* rec) {
  const project_options& po = rec->project_options;
  rec->chan_mesh = 0;
  rec->chan_implicit = 0;
  rec->chan_explic = 0;
  rec->chan_drain = 0;
  switch (rec->run_parameters.channel_method) {
    case 3: rec->chan_explic = 1; break;
    case 2: rec->chan_implicit = 1; rec->chan_drain = 1; break;
    case 5: rec->chan_implicit = 1; break;
    case 4: rec->chan_mesh = 1; break;
    default: break;  // 1 (Preissmann) and none raise no flag
  }
  if (!rec->chan_explic) return;
  // Only explicit routing takes over the channel group.
  copy_fields(rec, copy_group::explicit_channel);
  if (po.overbank_max_dv_flag == 1) rec->overbank_max_dv = po.overbank_max_dv;
  rec->non_ortho_flag = 1;
  take_name(rec->bound_ts_name, po.bound_ts, "BOUND_TS");
  // The river-bed thickness keeps the record's default unless the card gave one.
  if (po.m_river_flag) rec->m_river = po.m_river;
  rec->chan_hotstart_write = (po.explic_backwater_flag || po.write_chan_hotstart) ? 1 : 0;
  rec->chan_hotstart_read = (po.explic_hotstart_flag || po.read_chan_hotstart_flag) ? 1 : 0;
  take_name(rec->grid_stream_file_name, po.stream_cell, "STREAM_CELL");
  if (rec->chan_con_trans == 1) rec->con_trans_any = 1;
  // The channel constituents' decay rate, dispersion and starting
  // concentration cannot be negative: a negative rate makes mass in every
  // node and lake as it "decays".
  if (rec->chan_con_trans) {
    const struct {
      const char* card;
      double value;
    } channel_values[] = {{"CHAN_DECAY_COEF", rec->chan_decay_coef},
                          {"CHAN_DISP_COEF", rec->chan_disp_coef},
                          {"INIT_CHAN_CONC", rec->init_chan_conc}};
    for (const auto& v : channel_values)
      if (v.value < 0.0)
        fail_input(4000, "Error: %s cannot be negative; the project gives %g.\n", v.card, v.value);
  }
}

void copy_infiltration_and_groundwater(model_record* rec) {
  const project_options& po = rec->project_options;
  rec->green_ampt = 0;
  rec->inf_redist = 0;
  rec->inf_richards = 0;
  rec->inf_layered_soil = 0;
  switch (rec->run_parameters.infiltration_method) {
    case 1: rec->green_ampt = 1; break;
    case 2: rec->inf_redist = 1; rec->infil_layers_flag = 1; break;
    case 3: rec->inf_layered_soil = 1; rec->infil_layers_flag = 1; break;
    case 4: rec->inf_richards = 1; break;
    default: break;
  }
  rec->moisture_flag = po.moisture_flag;
  if (rec->mapping_table_flag) rec->moisture_flag = 1;

  if (rec->water_table_flag) {
    copy_fields(rec, copy_group::water_table);
    take_name(rec->water_table_file_name, po.water_table, "WATER_TABLE");
  }
  if (rec->water_table_flag && rec->gw_simulation) {
    copy_fields(rec, copy_group::groundwater);
    rec->stream_loss = 1;  // groundwater exchanges with the streams
    // The record keeps its relaxation default unless the card gave a value;
    // 0 would never end the line iteration and 2 or more need not converge.
    if (po.gw_relax_coeff_flag) rec->gw_relax_coeff = po.gw_relax_coeff;
    if (!(rec->gw_relax_coeff > 0.0 && rec->gw_relax_coeff < 2.0))
      fail_input(4000,
                 "Error: GW_RELAX_COEFF must lie between 0 and 2 (both excluded); the project "
                 "gives %g.\n",
                 rec->gw_relax_coeff);
    if (!(rec->gw_lsor_con > 0.0))
      fail_input(4000, "Error: GW_LSOR_CON must be above 0; the project gives %g.\n",
                 rec->gw_lsor_con);
    if (!(rec->gw_timestep > 0.0))
      fail_input(4000, "Error: GW_TIMESTEP must be above 0 seconds; the project gives %g.\n",
                 rec->gw_timestep);
    take_name(rec->gw_porosity_file_name, po.gw_porosity_map, "GW_POROSITY_MAP");
    take_name(rec->gw_hycond_file_name, po.gw_hycond_map, "GW_HYCOND_MAP");
    take_name(rec->gw_flux_bound_file_name, po.gw_fluxboundtable, "GW_FLUXBOUNDTABLE");
    take_name(rec->gw_boundary_file_name, po.gw_boundfile, "GW_BOUNDFILE");
    take_name(rec->gw_head_map_file_name, po.gw_output, "GW_OUTPUT");
    take_name(rec->well_level_out_file_name, po.gw_well_level, "GW_WELL_LEVEL");
    take_name(rec->well_location_file_name, po.out_well_location, "OUT_WELL_LOCATION");
    take_name(rec->aquifer_bottom_file_name, po.aquifer_bottom, "AQUIFER_BOTTOM");
  }

  if (rec->sacramento_flag) {
    copy_fields(rec, copy_group::sacramento);
    take_name(rec->sacramento_file_name, po.sacramento, "SACRAMENTO");
  }
  if (rec->conceptual_gw_flag == 1)
    take_name(rec->conceptual_gw_file_name, po.conceptual_gw, "CONCEPTUAL_GW");

  // Green-Ampt parameters may come from the mapping table's infiltration table.
  const int from_table = (rec->green_ampt || rec->inf_redist || rec->long_term)
                             ? table_avail(rec, avail_ga_infiltration)
                             : 0;
  rec->conductivity_flag = (po.conductivity_flag || from_table) ? 1 : 0;
  rec->capillary_flag = (po.capillary_flag || from_table) ? 1 : 0;
  rec->porosity_flag = (po.porosity_flag || from_table) ? 1 : 0;
  rec->pore_index_flag = (po.pore_index_flag || from_table) ? 1 : 0;
  rec->residual_sat_flag = (po.residual_sat_flag || from_table) ? 1 : 0;
}

void copy_precipitation(model_record* rec) {
  const rainfall_options& ro = rec->rainfall_options;
  const run_parameters& rp = rec->run_parameters;
  rec->precip_unif = 0;
  rec->precip_file_flag = 0;
  rec->rain_inv_distance = 0;
  rec->rain_thiessen = 0;
  if (ro.rainfall_source == 0) {
    rec->precip_unif = 1;
    rec->rain_intensity = ro.rain_intensity;
    rec->rain_duration = static_cast<double>(ro.rain_duration);
    rec->start_year = rp.start_date[2];
    rec->start_month = rp.start_date[1];
    rec->start_day = rp.start_date[0];
    rec->start_hour = rp.start_time[0];
    rec->start_minute = rp.start_time[1];
    // Out-of-range dates are refused by the option checks that follow; until
    // then the packed forms stay 0 rather than overflow.
    const bool packs = rec->start_year >= 0 && rec->start_year <= 9999 && rec->start_month >= 0 &&
                       rec->start_month <= 99 && rec->start_day >= 0 && rec->start_day <= 99 &&
                       rec->start_hour >= 0 && rec->start_hour <= 99 && rec->start_minute >= 0 &&
                       rec->start_minute <= 99;
    rec->start_yyyymmdd =
        packs ? rec->start_year * 10000 + rec->start_month * 100 + rec->start_day : 0;
    rec->start_hhmm = packs ? rec->start_hour * 100 + rec->start_minute : 0;
    rec->event_start_year = rec->start_year;
    rec->event_start_month = rec->start_month;
    rec->event_start_day = rec->start_day;
    rec->event_start_hour = rec->start_hour;
    rec->event_start_minute = rec->start_minute;
    rec->uniform_rain_flag = 1;
    const double start = to_julian_date(rec->start_year, rec->start_month, rec->start_day,
                                        rec->start_hour, rec->start_minute, 0.0);
    rec->julian_time = start;
    rec->hmet_start_julian = start;
    // The first (and only) event begins at the start: its first record is
    // the start, so that the event start runs at the first pass.
    rec->event_start_times[1] = start;
    rec->first_record_julian = start;
    rec->event_start_julian = start;
  } else if (ro.rainfall_source == 1) {
    rec->precip_file_flag = 1;
    rec->uniform_rain_flag = 0;
    if (ro.gage_interpolation == 0) rec->rain_inv_distance = 1;
    if (ro.gage_interpolation == 1) rec->rain_thiessen = 1;
  }
}

// "exchange/" followed by a card's token.
bool take_exchange_name(char (&dest)[record_name_size], const std::string& token,
                        const char* card) {
  return take_name(dest, std::string("exchange/") + token, card);
}

void copy_host_exchange(model_record* rec) {
  const project_options& po = rec->project_options;
  take_exchange_name(rec->volp_exchange_file_name, po.volp, "VOLP");
  take_exchange_name(rec->moist_to_volp_name, po.moist_to_volp, "MOIST_TO_VOLP");
  take_exchange_name(rec->ksat_to_volp_name, po.ksat_to_volp, "KSAT_TO_VOLP");
  take_exchange_name(rec->rough_to_volp_name, po.rough_to_volp, "ROUGH_TO_VOLP");
  take_exchange_name(rec->poros_to_volp_name, po.poros_to_volp, "POROS_TO_VOLP");
  take_exchange_name(rec->erosivity_to_volp_name, po.erosivity_to_volp, "EROSIVITY_TO_VOLP");
  take_exchange_name(rec->crop_fact_to_volp_name, po.crop_fact_to_volp, "CROP_FACT_TO_VOLP");
  take_exchange_name(rec->net_erosion_to_volp_name, po.net_erosion_to_volp,
                     "NET_EROSION_TO_VOLP");
  take_exchange_name(rec->moist_from_volp_name, po.moist_from_volp, "MOIST_FROM_VOLP");
  take_exchange_name(rec->ksat_from_volp_name, po.ksat_from_volp, "KSAT_FROM_VOLP");
  take_exchange_name(rec->rough_from_volp_name, po.rough_from_volp, "ROUGH_FROM_VOLP");
  take_exchange_name(rec->erosivity_from_volp_name, po.erosivity_from_volp,
                     "EROSIVITY_FROM_VOLP");
  take_exchange_name(rec->crop_fact_from_volp_name, po.crop_fact_from_volp,
                     "CROP_FACT_FROM_VOLP");
  take_exchange_name(rec->et_demand_from_volp_name, po.et_demand_from_volp,
                     "ET_DEMAND_FROM_VOLP");
}

void copy_file_names(model_record* rec) {
  const project_options& po = rec->project_options;
  struct name_copy {
    char* dest;
    const std::string* token;
    const char* card;
  };
  const name_copy names[] = {
      {rec->elevation_file_name, &po.elevation, "ELEVATION"},
      {rec->watershed_mask_file_name, &po.watershed_mask, "WATERSHED_MASK"},
      {rec->soil_moisture_file_name, &po.moisture, "MOISTURE"},
      {rec->hyd_cond_file_name, &po.conductivity, "CONDUCTIVITY"},
      {rec->cap_head_file_name, &po.capillary, "CAPILLARY"},
      {rec->porosity_file_name, &po.porosity, "POROSITY"},
      {rec->pore_index_file_name, &po.pore_index, "PORE_INDEX"},
      {rec->residual_sat_file_name, &po.residual_sat, "RESIDUAL_SAT"},
      {rec->roughness_file_name, &po.roughness, "ROUGHNESS"},
      {rec->raingage_file_name, &rec->rainfall_options.precip_file, "PRECIP_FILE"},
      {rec->link_map_file_name, &po.links, "LINKS"},
      {rec->chan_input_file_name, &po.channel_input, "CHANNEL_INPUT"},
      {rec->summary_file_name, &po.summary, "SUMMARY"},
      {rec->hyd_out_file_name, &po.outlet_hydro, "OUTLET_HYDRO"},
      {rec->sig_outlet_hydro_file_name, &po.sig_outlet_hydro, "SIG_OUTLET_HYDRO"},
      {rec->lake_output_file_name, &po.lake_output, "LAKE_OUTPUT"},
      {rec->kvo_hydro_file_name, &po.kvo_hydro, "KVO_HYDRO"},
      {rec->storage_capacity_file_name, &po.storage_capacity, "STORAGE_CAPACITY"},
      {rec->interception_coeff_file_name, &po.interception_coeff, "INTERCEPTION_COEFF"},
      {rec->retention_depth_file_name, &po.reten_depth, "RETEN_DEPTH"},
      {rec->out_hyd_file_name, &po.out_hyd_location, "OUT_HYD_LOCATION"},
      {rec->out_gwflux_file_name, &po.out_gwflux_location, "OUT_GWFLUX_LOCATION"},
      {rec->out_depdis_file_name, &po.out_celldepdis_location, "OUT_CELLDEPDIS_LOCATION"},
      {rec->out_dep_file_name, &po.out_dep_location, "OUT_DEP_LOCATION"},
      {rec->out_con_file_name, &po.out_con_location, "OUT_CON_LOCATION"},
      {rec->out_mass_file_name, &po.out_mass_location, "OUT_MASS_LOCATION"},
      {rec->chan_point_input_file_name, &po.chan_point_input, "CHAN_POINT_INPUT"},
      {rec->ov_point_source_file_name, &po.ov_point_source, "OV_POINT_SOURCE"},
      {rec->theta_location_file_name, &po.in_theta_location, "IN_THETA_LOCATION"},
      {rec->out_theta_file_name, &po.out_theta_location, "OUT_THETA_LOCATION"},
      {rec->contam_map_file_name, &po.contam_map, "CONTAM_MAP"},
      {rec->hyd_location_file_name, &po.in_hyd_location, "IN_HYD_LOCATION"},
      {rec->gwflux_location_file_name, &po.in_gwflux_location, "IN_GWFLUX_LOCATION"},
      {rec->depdis_location_file_name, &po.in_celldepdis_location, "IN_CELLDEPDIS_LOCATION"},
      {rec->albedo_file_name, &po.albedo, "ALBEDO"},
      {rec->veg_height_file_name, &po.vheight, "VHEIGHT"},
      {rec->trans_coeff_file_name, &po.tcoeff, "TCOEFF"},
      {rec->canopy_resist_file_name, &po.canopy, "CANOPY"},
      {rec->wilting_point_file_name, &po.wilting_point, "WILTING_POINT"},
      {rec->soil_type_file_name, &po.soil_type_map, "SOIL_TYPE_MAP"},
      {rec->ml_soil_table_file_name, &po.soil_layer_input_file, "SOIL_LAYER_INPUT_FILE"},
  };
  for (const name_copy& n : names) take_name(n.dest, record_name_size, *n.token, n.card);
  // The point-source rates are not read from the file: every source stays at 0.
  if (po.ov_point_source_flag) {
    echo_message("Warning: the OV_POINT_SOURCE file is not read; the overland point sources "
                 "add no water.\n");
  }
  // Channel hotstarts: one name for depths (".dht") and one for discharges (".qht").
  take_name(rec->chan_depth_in_file_name, po.explic_hotstart + ".dht", "EXPLIC_HOTSTART");
  take_name(rec->chan_discharge_in_file_name, po.explic_hotstart + ".qht", "EXPLIC_HOTSTART");
  take_name(rec->chan_depth_out_file_name, po.explic_backwater + ".dht", "EXPLIC_BACKWATER");
  take_name(rec->chan_discharge_out_file_name, po.explic_backwater + ".qht",
            "EXPLIC_BACKWATER");
}

// Working names of the snow bands and the orographic weather gages.
void take_snow_and_gage_names(model_record* rec) {
  const project_options& po = rec->project_options;
  if (rec->nwsrfs_elev_snow_flag == 1)
    take_name(rec->snow_band_file_name, po.nwsrfs_elev_snow, "NWSRFS_ELEV_SNOW");
  if (rec->hmet_orog_gages_flag == 1)
    take_name(rec->hmet_orog_file_name, po.hmet_orog_gages, "HMET_OROG_GAGES");
}

}  // namespace

void load_project(const std::string& project_path, model_record* rec) {
  if (!rec->optimize_flag && process_info.process_number == 0 && !console_quiet &&
      !rec->toolbox_mode)
    std::printf("reading run parameters from project file: %s\n", project_path.c_str());

  // Reading the cards afresh drops the nutrient object of an earlier read.
  rec->nsm_object = nullptr;
  read_project_file(rec->run_parameters, rec->rainfall_options, project_path,
                    rec->project_options, rec->toolbox_mode);
  if (rec->run_parameters.project_open_failed == 2) {
    fail_input(4000, "Error: The project file %s %s.\n", project_path.c_str(),
               open_error_text(rec->run_parameters.project_open_error));
    report_status(status);
    return;
  }
  if (rec->run_parameters.project_open_failed) {
    status.code = 3;
    status.fatal = 1;
    return;
  }
  const project_options& po = rec->project_options;
  const run_parameters& rp = rec->run_parameters;

  // Console pause at the end of the process.
  if (po.pause) pause_flag = 1;

  // Absolute end time (fields day, month, year, hour, minute).
  if (rp.end_time[2] != 0) {
    rec->abs_end_time_flag = 1;
    rec->abs_end_time =
        to_julian_date(rp.end_time[2], rp.end_time[1], rp.end_time[0], rp.end_time[3],
                       rp.end_time[4], 0.0);
  }

  // Nutrient switch and overland boundaries; the record views the nutrient object
  // that its project options own.
  copy_fields(rec, copy_group::before_format_check);
  rec->nsm_object = rec->nutrients ? po.nsm_object.get() : nullptr;

  // Q3 exchange.
  if (po.q3_input_flag || po.q3_fluxes) {
    rec->q3_settings = &rec->project_options;
    if (po.q3_input_flag && rp.map_type != 4) open_q3_inflow_file(rec, po.q3_input);
  }

  // Flood outputs and the progress buffer, only when their cards are given.
  if (po.flood_grid_flag) {
    rec->flood_grid_flag = 1;
    take_name(rec->flood_grid_file_name, po.flood_grid, "FLOOD_GRID");
  }
  if (po.flood_stream_flag) {
    rec->flood_stream_flag = 1;
    take_name(rec->flood_stream_file_name, po.flood_stream, "FLOOD_STREAM");
  }
  if (po.flush_buffer_flag) {
    rec->flush_buffer_flag = 1;
    rec->flush_buffer = po.flush_buffer;
  }

  // The grid-dataset format is not available.
  if (rp.map_type == 4) {
    status.code = 5;
    status.fatal = 1;
    return;
  }

  // Switches, parameters and output flags that the run takes as given.
  copy_fields(rec, copy_group::always);

  // Mapping tables: which kinds of table they hold.
  if (rec->mapping_table_flag) {
    take_name(rec->mapping_table_file_name, po.mapping_table, "MAPPING_TABLE");
    check_mapping_tables(po.mapping_table, rec->mapping_table_avail, rec->toolbox_mode);
  }
  if (po.st_mapping_table_flag) {
    take_name(rec->st_mapping_table_file_name, po.st_mapping_table, "ST_MAPPING_TABLE");
    check_stream_mapping_tables(po.st_mapping_table, rec->stream_table_avail, rec->toolbox_mode);
  }

  // Overland, constituent, surface and storm-drain groups.
  take_overland_and_surface_names(rec);
  rec->wetlands_flag = table_avail(rec, avail_wetlands);
  rec->chan_lake_flag = 0;
  if (rec->ov_con_trans == 1) {
    rec->ov_contam_flag = 1;
    rec->con_trans_any = 1;
  }

  // Roughness from a grid or the mapping table, unless uniform.
  if (po.manning_n_flag)
    rec->roughness_flag = po.roughness_flag;
  else
    rec->roughness_flag = (po.roughness_flag || table_avail(rec, avail_roughness)) ? 1 : 0;

  // Snow over land: the record keeps its values unless the cards are given.
  if (rec->snow_darcy_flag) rec->snow_darcy = po.snow_darcy;
  if (rec->snow_reynolds_flag) rec->snow_reynolds = po.snow_reynolds;

  // Weather file and evapotranspiration maps (or the mapping table's values).
  if (rec->hmet_surfaways_flag || rec->hmet_samson_flag || rec->hmet_kal_flag ||
      rec->hmet_ascii_flag || rec->hmet_ascii_pet_flag)
    take_name(rec->hmet_file_name, po.hmet_file_name, "HMET");
  const int et_table = table_avail(rec, avail_evapotranspiration);
  rec->albedo_flag = (po.albedo_flag || et_table) ? 1 : 0;
  rec->vheight_flag = (po.vheight_flag || et_table) ? 1 : 0;
  rec->tcoeff_flag = (po.tcoeff_flag || et_table) ? 1 : 0;
  rec->canopy_flag = (po.canopy_flag || et_table) ? 1 : 0;
  rec->wilting_point_flag = (po.wilting_point_flag || et_table) ? 1 : 0;

  // Outflow below which a long-term event ends.
  rec->event_min_q = po.event_min_q;
  if (rec->event_min_q < 0.00001) rec->event_min_q = 0.05;

  // Soil depths from metres to centimetres.
  rec->soil_moist_depth = po.soil_moist_depth * 100.0;
  rec->top_layer_depth = po.top_layer_depth * 100.0;
  rec->soil_contam_depth = po.mixing_layer_depth * 100.0;

  // Optimisation output.
  if (rec->optimize_flag) take_name(rec->optimize_file_name, po.optimize, "OPTIMIZE");

  copy_channel_method(rec);
  copy_infiltration_and_groundwater(rec);

  // Precipitation source and, for uniform rain, the start of the run.
  copy_precipitation(rec);

  // Host, exchange and the map output form.
  copy_host_exchange(rec);
  if (rp.map_type == 0) rec->map_per_time_grids = 1;
  if (rp.map_type == 1) rec->map_dataset_output = 1;
  if (rp.map_type == 2) {
    rec->map_dataset_output = 1;
    rec->map_dataset_binary = 1;
  }

  // The infiltration rate map needs an infiltration method; working file names.
  rec->rate_of_infil_flag = rp.infiltration_method != 0 ? po.rate_of_infil_flag : 0;
  copy_file_names(rec);
  take_snow_and_gage_names(rec);

  // Uniform retention depth and two working constants.
  rec->retention = rec->retention_flag ? po.retention : 0.0;
  rec->infil_param_constant = 0.15;
  rec->end_test_outflow_ref = 0.0;

  if (!rec->super_quiet && console_may_print(rec)) std::printf("\nfinished reading project file\n");
}
