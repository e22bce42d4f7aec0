// Project loader: reads the project file into the card blocks and copies what
// the run needs into the record's working fields (method flags, switches,
// depths in cm, working file names). First step of the set-up chain.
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
  std::printf("Error: the file name given with %s is longer than %d characters.\n", card,
              static_cast<int>(size) - 1);
  if (status.code == 0) status.code = 4000;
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

void copy_overland_and_surface(model_record* rec) {
  const project_options& po = rec->project_options;
  rec->overland_depths_flag = po.overland_depths_flag;
  take_name(rec->ov_depth_loc_file_name, po.overland_depth_location, "OVERLAND_DEPTH_LOCATION");
  take_name(rec->ov_depth_out_file_name, po.overland_depths, "OVERLAND_DEPTHS");
  rec->overland_wse_flag = po.overland_wse_flag;
  take_name(rec->ov_wse_loc_file_name, po.overland_wse_location, "OVERLAND_WSE_LOCATION");
  take_name(rec->ov_wse_out_file_name, po.overland_wse, "OVERLAND_WSE");
  rec->dike_map_flag = po.dike_map_flag;
  take_name(rec->dike_map_file_name, po.dike_map, "DIKE_MAP");
  rec->lowspot_file_flag = po.lowspot_file_flag;
  take_name(rec->lowspot_in_file_name, po.lowspot_file, "LOWSPOT_FILE");
  rec->ov_con_trans = po.ov_con_trans;
  rec->all_contam_output = po.all_contam_output;
  rec->contam_map_flag = po.contam_map_flag;
  rec->soil_static_conc = po.soil_static_conc;
  rec->soil_con_trans = po.soil_con_trans;
  rec->sediment_contam = po.sediment_contam;
  rec->ov_decay_coef = po.ov_decay_coef;
  rec->ov_disp_coef = po.ov_disp_coef;
  rec->ov_mass_load = po.ov_mass_load;
  rec->ov_uptake_rate = po.ov_uptake_rate;
  rec->kinetics_timestep_factor = po.kinetics_timestep_factor;
  rec->units = rec->run_parameters.units;
  rec->manning_n = po.manning_n;
  rec->manning_n_flag = po.manning_n_flag;
  rec->retention_flag = po.retention_flag;
  rec->reten_depth_flag = po.reten_depth_flag;
  rec->overtype = po.overtype;
  rec->overland_lake_map_flag = po.overland_lake_map_flag;
  take_name(rec->olake_map_file_name, po.overland_lake_map, "OVERLAND_LAKE_MAP");
  take_name(rec->olake_data_file_name, po.overland_lake_file, "OVERLAND_LAKE_FILE");
  rec->storm_sewer_flag = po.storm_sewer_flag;
  take_name(rec->storm_sewer_file_name, po.storm_sewer, "STORM_SEWER");
  take_name(rec->grid_pipe_file_name, po.grid_pipe, "GRID_PIPE");
  rec->superlink_c_opt = po.superlink_c_opt;
  rec->high_head_release = po.high_head_release;
  rec->superlink_drainmod = po.superlink_drainmod;
  rec->superlink_junc_location_flag = po.superlink_junc_location_flag;
  take_name(rec->superlink_junc_loc_file_name, po.superlink_junc_location,
            "SUPERLINK_JUNC_LOCATION");
  rec->superlink_node_location_flag = po.superlink_node_location_flag;
  take_name(rec->superlink_node_loc_file_name, po.superlink_node_location,
            "SUPERLINK_NODE_LOCATION");
  rec->superlink_junc_flow_flag = po.superlink_junc_flow_flag;
  take_name(rec->superlink_junc_flow_file_name, po.superlink_junc_flow, "SUPERLINK_JUNC_FLOW");
  rec->superlink_node_flow_flag = po.superlink_node_flow_flag;
  take_name(rec->superlink_node_flow_file_name, po.superlink_node_flow, "SUPERLINK_NODE_FLOW");
  rec->wetlands_flag = table_avail(rec, avail_wetlands);
  rec->interception_coeff_flag = po.interception_coeff_flag;
  rec->chan_lake_flag = 0;
}

void copy_channel_method(model_record* rec) {
  const project_options& po = rec->project_options;
  rec->chan_mesh = 0;
  rec->chan_implicit = 0;
  rec->chan_explic = 0;
  rec->chan_drain = 0;
  rec->chan_depth_flag = po.chan_depth_flag;
  rec->chan_discharge_flag = po.chan_discharge_flag;
  rec->chan_stage_flag = po.chan_stage_flag;
  rec->chan_velocity_flag = po.chan_velocity_flag;
  rec->chan_sed_flux_flag = po.chan_sed_flux_flag;
  rec->max_courant_number = po.max_courant_number;
  switch (rec->run_parameters.channel_method) {
    case 3: rec->chan_explic = 1; break;
    case 2: rec->chan_implicit = 1; rec->chan_drain = 1; break;
    case 5: rec->chan_implicit = 1; break;
    case 4: rec->chan_mesh = 1; break;
    default: break;  // 1 (Preissmann) and none raise no flag
  }
  if (!rec->chan_explic) return;
  // Only explicit routing takes over the channel group.
  rec->overbank_flow = po.overbank_flow;
  if (po.overbank_max_dv_flag == 1) rec->overbank_max_dv = po.overbank_max_dv;
  rec->overland_backwater = po.overland_backwater;
  rec->non_ortho_flag = 1;
  rec->head_bound = po.head_bound;
  rec->bound_depth = po.bound_depth;
  rec->bound_ts_flag = po.bound_ts_flag;
  take_name(rec->bound_ts_name, po.bound_ts, "BOUND_TS");
  rec->k_river = po.k_river;
  rec->m_river = po.m_river;
  rec->m_lake = po.m_lake;
  rec->chan_hotstart_write = (po.explic_backwater_flag || po.write_chan_hotstart) ? 1 : 0;
  rec->chan_hotstart_read = (po.explic_hotstart_flag || po.read_chan_hotstart_flag) ? 1 : 0;
  rec->stream_loss = po.stream_loss;
  take_name(rec->grid_stream_file_name, po.stream_cell, "STREAM_CELL");
  rec->first_order_chan_q = po.first_order_chan_q;
  rec->chan_decay_coef = po.chan_decay_coef;
  rec->chan_disp_coef = po.chan_disp_coef;
  rec->init_chan_conc = po.init_chan_conc;
  rec->out_con_location_flag = po.out_con_location_flag;
  rec->out_mass_location_flag = po.out_mass_location_flag;
  rec->chan_con_trans = po.chan_con_trans;
  if (rec->chan_con_trans == 1) rec->con_trans_any = 1;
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
  rec->richards_iter_max = po.richards_iter_max;
  rec->richards_weight = po.richards_weight;
  rec->richards_k_option = po.richards_k_option;
  rec->richards_c_option = po.richards_c_option;
  rec->richards_dtheta_max = po.richards_dtheta_max;
  rec->richards_upper_option = po.richards_upper_option;

  rec->water_table_flag = po.water_table_flag;
  if (rec->water_table_flag) {
    rec->gw_assign_theta = po.gw_assign_theta;
    take_name(rec->water_table_file_name, po.water_table, "WATER_TABLE");
    rec->gw_simulation = po.gw_simulation;
  }
  if (rec->water_table_flag && rec->gw_simulation) {
    rec->stream_loss = 1;
    rec->gw_lsor_dir = po.gw_lsor_dir;
    rec->gw_timestep = po.gw_timestep;
    rec->gw_lsor_con = po.gw_lsor_con;
    rec->single_unsat_sat = po.single_unsat_sat;
    rec->gw_leakage_rate = po.gw_leakage_rate;
    // The record keeps its relaxation default unless the card gave a value.
    if (po.gw_relax_coeff != 0.0) rec->gw_relax_coeff = po.gw_relax_coeff;
    rec->gw_porosity_map_flag = po.gw_porosity_map_flag;
    rec->gw_unif_porosity_flag = po.gw_unif_porosity_flag;
    rec->gw_unif_porosity = po.gw_unif_porosity;
    take_name(rec->gw_porosity_file_name, po.gw_porosity_map, "GW_POROSITY_MAP");
    rec->gw_hycond_map_flag = po.gw_hycond_map_flag;
    rec->gw_unif_hycond_flag = po.gw_unif_hycond_flag;
    rec->gw_unif_hycond = po.gw_unif_hycond;
    take_name(rec->gw_hycond_file_name, po.gw_hycond_map, "GW_HYCOND_MAP");
    take_name(rec->gw_flux_bound_file_name, po.gw_fluxboundtable, "GW_FLUXBOUNDTABLE");
    take_name(rec->gw_boundary_file_name, po.gw_boundfile, "GW_BOUNDFILE");
    take_name(rec->gw_head_map_file_name, po.gw_output, "GW_OUTPUT");
    take_name(rec->well_level_out_file_name, po.gw_well_level, "GW_WELL_LEVEL");
    take_name(rec->well_location_file_name, po.out_well_location, "OUT_WELL_LOCATION");
    take_name(rec->aquifer_bottom_file_name, po.aquifer_bottom, "AQUIFER_BOTTOM");
    rec->gw_well_level_flag = po.gw_well_level_flag;
    rec->gw_output_flag = po.gw_output_flag;
    rec->aquifer_delta_z = po.aquifer_delta_z;
  }

  rec->sacramento_flag = po.sacramento_flag;
  if (rec->sacramento_flag) {
    rec->topo_index = po.topo_index;
    take_name(rec->sacramento_file_name, po.sacramento, "SACRAMENTO");
  }
  rec->conceptual_gw_flag = po.conceptual_gw_flag;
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
  rec->area_reduction_flag = po.area_reduction_flag;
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
    rec->start_yyyymmdd = rec->start_year * 10000 + rec->start_month * 100 + rec->start_day;
    rec->start_hhmm = rec->start_hour * 100 + rec->start_minute;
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
    rec->event_start_times[1] = start;  // the first (and only) event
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
  rec->qor_flag = po.qor;
  rec->volp_flag = po.volp_flag;
  rec->qor_event_num = po.qor_event_num;
  rec->qor_event_num_flag = po.qor_event_num_flag;
  rec->volp_first = po.volp_first;
  rec->moist_to_volp_flag = po.moist_to_volp_flag;
  rec->ksat_to_volp_flag = po.ksat_to_volp_flag;
  rec->rough_to_volp_flag = po.rough_to_volp_flag;
  rec->poros_to_volp_flag = po.poros_to_volp_flag;
  rec->erosivity_to_volp_flag = po.erosivity_to_volp_flag;
  rec->crop_fact_to_volp_flag = po.crop_fact_to_volp_flag;
  rec->net_erosion_to_volp_flag = po.net_erosion_to_volp_flag;
  rec->moist_from_volp_flag = po.moist_from_volp_flag;
  rec->ksat_from_volp_flag = po.ksat_from_volp_flag;
  rec->rough_from_volp_flag = po.rough_from_volp_flag;
  rec->erosivity_from_volp_flag = po.erosivity_from_volp_flag;
  rec->crop_fact_from_volp_flag = po.crop_fact_from_volp_flag;
  rec->et_demand_from_volp_flag = po.et_demand_from_volp_flag;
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

void copy_output_flags(model_record* rec) {
  const project_options& po = rec->project_options;
  rec->depth_flag = po.depth_flag;
  rec->dis_rain_flag = po.dis_rain_flag;
  rec->gw_recharge_cum_flag = po.gw_recharge_cum_flag;
  rec->gw_recharge_inc_flag = po.gw_recharge_inc_flag;
  rec->inf_depth_flag = po.inf_depth_flag;
  rec->surf_moist_flag = po.surf_moist_flag;
  rec->discharge_flag = po.discharge_flag;
  rec->out_list_chan_depth = po.chan_depth_flag;
  rec->out_list_chan_discharge = po.chan_discharge_flag;
  rec->out_list_chan_sed_flux = po.chan_sed_flux_flag;
  rec->in_hyd_location_flag = po.in_hyd_location_flag;
  rec->in_gwflux_location_flag = po.in_gwflux_location_flag;
  rec->in_celldepdis_location_flag = po.in_celldepdis_location_flag;
  rec->out_dep_location_flag = po.out_dep_location_flag;
  rec->in_theta_location_flag = po.in_theta_location_flag;
  rec->ov_con_map_flag = po.ov_con_map_flag;
  rec->ov_point_source_flag = po.ov_point_source_flag;
  rec->sig_outlet_hydro_flag = po.sig_outlet_hydro_flag;
  rec->lake_output_flag = po.lake_output_flag;
  rec->kvo_hydro_flag = po.kvo_hydro_flag;
  rec->gw_fluxboundtable_flag = rec->run_parameters.gw_fluxboundtable_flag;
  rec->rate_of_infil_flag =
      rec->run_parameters.infiltration_method != 0 ? po.rate_of_infil_flag : 0;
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
  // Channel hotstarts: one name for depths (".dht") and one for discharges (".qht").
  take_name(rec->chan_depth_in_file_name, po.explic_hotstart + ".dht", "EXPLIC_HOTSTART");
  take_name(rec->chan_discharge_in_file_name, po.explic_hotstart + ".qht", "EXPLIC_HOTSTART");
  take_name(rec->chan_depth_out_file_name, po.explic_backwater + ".dht", "EXPLIC_BACKWATER");
  take_name(rec->chan_discharge_out_file_name, po.explic_backwater + ".qht",
            "EXPLIC_BACKWATER");
}

void copy_snow_and_gages(model_record* rec) {
  const project_options& po = rec->project_options;
  rec->nwsrfs_snow = po.nwsrfs_snow;
  rec->eb_snow = po.eb_snow;
  rec->nwsrfs_retention = po.nwsrfs_retention;
  rec->varns_waves = po.varns_waves;
  rec->snap_retention = po.snap_retention;
  rec->route_lat_snow = po.route_lat_snow;
  rec->nwsrfs_mf_max_flag = po.nwsrfs_mf_max_flag;
  rec->nwsrfs_mf_min_flag = po.nwsrfs_mf_min_flag;
  rec->nwsrfs_fr_use_flag = po.nwsrfs_fr_use_flag;
  rec->nwsrfs_scf_flag = po.nwsrfs_scf_flag;
  rec->nwsrfs_tipm_flag = po.nwsrfs_tipm_flag;
  rec->nwsrfs_nmf_flag = po.nwsrfs_nmf_flag;
  rec->nwsrfs_fua_flag = po.nwsrfs_fua_flag;
  rec->nwsrfs_plwhc_flag = po.nwsrfs_plwhc_flag;
  rec->snow_temp_base_flag = po.snow_temp_base_flag;
  rec->orogvar_hmet = po.orogvar_hmet;
  rec->hmet_elev_gage_flag = po.hmet_elev_gage_flag;
  rec->hmet_lapse_rate_flag = po.hmet_lapse_rate_flag;
  rec->nwsrfs_elev_snow_flag = po.nwsrfs_elev_snow_flag;
  if (rec->nwsrfs_elev_snow_flag == 1)
    take_name(rec->snow_band_file_name, po.nwsrfs_elev_snow, "NWSRFS_ELEV_SNOW");
  rec->hmet_orog_gages_flag = po.hmet_orog_gages_flag;
  if (rec->hmet_orog_gages_flag == 1)
    take_name(rec->hmet_orog_file_name, po.hmet_orog_gages, "HMET_OROG_GAGES");
}

}  // namespace

void load_project(const std::string& project_path, model_record* rec) {
  // 1. Announce the read.
  if (!rec->optimize_flag && process_info.process_number == 0 && !console_quiet &&
      !rec->toolbox_mode)
    std::printf("reading run parameters from project file: %s\n", project_path.c_str());

  // 2. The project file into the card blocks.
  read_project_file(rec->run_parameters, rec->rainfall_options, project_path,
                    rec->project_options, rec->toolbox_mode);
  if (rec->run_parameters.project_open_failed) {
    status.code = 3;
    status.fatal = 1;
    return;
  }
  const project_options& po = rec->project_options;
  const run_parameters& rp = rec->run_parameters;

  // 3. Console pause at the end of the process.
  if (po.pause) pause_flag = 1;

  // 4. Absolute end time (fields day, month, year, hour, minute).
  if (rp.end_time[2] != 0) {
    rec->abs_end_time_flag = 1;
    rec->abs_end_time =
        to_julian_date(rp.end_time[2], rp.end_time[1], rp.end_time[0], rp.end_time[3],
                       rp.end_time[4], 0.0);
  }

  // 5. Nutrient model: the record takes over the nutrient object.
  rec->nutrients = po.nutrients;
  if (rec->nutrients) rec->nsm_object = po.nsm_object;

  // 6. Q3 exchange.
  if (po.q3_input_flag || po.q3_fluxes) {
    rec->q3_settings = &rec->project_options;
    if (po.q3_input_flag && rp.map_type != 4) open_q3_inflow_file(po.q3_input);
  }

  // 7.-9. Overland boundaries, flood outputs, progress buffer.
  rec->ov_boundary = po.ov_boundary;
  rec->xybdyinput_ovdep_flag = po.xybdyinput_ovdep;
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

  // 10. The grid-dataset format is not available.
  if (rp.map_type == 4) {
    status.code = 5;
    status.fatal = 1;
    return;
  }

  // 11.-12. Mapping tables: which kinds of table they hold.
  rec->mapping_table_flag = po.mapping_table_flag;
  if (rec->mapping_table_flag) {
    take_name(rec->mapping_table_file_name, po.mapping_table, "MAPPING_TABLE");
    check_mapping_tables(po.mapping_table, rec->mapping_table_avail, rec->toolbox_mode);
  }
  if (po.st_mapping_table_flag) {
    take_name(rec->st_mapping_table_file_name, po.st_mapping_table, "ST_MAPPING_TABLE");
    check_stream_mapping_tables(po.st_mapping_table, rec->stream_table_avail, rec->toolbox_mode);
  }

  // 13.-14. Overland, constituent, surface and storm-drain groups.
  copy_overland_and_surface(rec);
  if (rec->ov_con_trans == 1) {
    rec->ov_contam_flag = 1;
    rec->con_trans_any = 1;
  }

  // 15. Roughness from a grid or the mapping table, unless uniform.
  if (po.manning_n_flag)
    rec->roughness_flag = po.roughness_flag;
  else
    rec->roughness_flag = (po.roughness_flag || table_avail(rec, avail_roughness)) ? 1 : 0;

  // 16. Snow over land.
  rec->snow_no_infiltrate = po.snow_no_infiltrate;
  rec->snow_roughness_flag = po.snow_roughness_flag;
  rec->snow_darcy_flag = po.snow_darcy_flag;
  if (rec->snow_darcy_flag) rec->snow_darcy = po.snow_darcy;
  rec->snow_reynolds_flag = po.snow_reynolds_flag;
  if (rec->snow_reynolds_flag) rec->snow_reynolds = po.snow_reynolds;

  // 17. Weather and evapotranspiration maps.
  rec->long_term = po.long_term;
  rec->strict_julian_date = po.strict_julian_date;
  rec->hmet_surfaways_flag = po.hmet_surfaways_flag;
  rec->hmet_samson_flag = po.hmet_samson_flag;
  rec->hmet_kal_flag = po.hmet_kal_flag;
  rec->hmet_ascii_flag = po.hmet_ascii_flag;
  rec->hmet_ascii_pet_flag = po.hmet_ascii_pet_flag;
  if (rec->hmet_surfaways_flag || rec->hmet_samson_flag || rec->hmet_kal_flag ||
      rec->hmet_ascii_flag || rec->hmet_ascii_pet_flag)
    take_name(rec->hmet_file_name, po.hmet_file_name, "HMET");
  rec->et_calc_penman = po.et_calc_penman;
  rec->et_calc_deardorff = po.et_calc_deardorff;
  const int et_table = table_avail(rec, avail_evapotranspiration);
  rec->albedo_flag = (po.albedo_flag || et_table) ? 1 : 0;
  rec->vheight_flag = (po.vheight_flag || et_table) ? 1 : 0;
  rec->tcoeff_flag = (po.tcoeff_flag || et_table) ? 1 : 0;
  rec->canopy_flag = (po.canopy_flag || et_table) ? 1 : 0;
  rec->wilting_point_flag = (po.wilting_point_flag || et_table) ? 1 : 0;

  // 18. Outflow below which a long-term event ends.
  rec->event_min_q = po.event_min_q;
  if (rec->event_min_q < 0.00001) rec->event_min_q = 0.05;

  // 19. Soil depths from metres to centimetres.
  rec->soil_moist_depth = po.soil_moist_depth * 100.0;
  rec->top_layer_depth = po.top_layer_depth * 100.0;
  rec->soil_contam_depth = po.mixing_layer_depth * 100.0;

  // 20. Optimisation output and sediment switches.
  rec->seasonal_rs = po.seasonal_rs;
  rec->optimize_flag = po.optimize_flag;
  if (rec->optimize_flag) take_name(rec->optimize_file_name, po.optimize, "OPTIMIZE");
  rec->optimize_sed = po.optimize_sed;
  rec->sed_options.soil_erosion_flag = po.soil_erosion_flag;
  rec->sed_options.soil_erosion = po.soil_erosion;
  rec->sed_options.adjust_channel_bed = po.adjust_channel_bed;

  // 21.-22. Channel method and the explicit-routing group.
  copy_channel_method(rec);

  // 23.-28. Infiltration, soil, groundwater and the lumped models.
  copy_infiltration_and_groundwater(rec);

  // 29. Precipitation source and, for uniform rain, the start of the run.
  copy_precipitation(rec);

  // 30.-31. Host, exchange and the map output form.
  copy_host_exchange(rec);
  if (rp.map_type == 0) rec->map_per_time_grids = 1;
  if (rp.map_type == 1) rec->map_dataset_output = 1;
  if (rp.map_type == 2) {
    rec->map_dataset_output = 1;
    rec->map_dataset_binary = 1;
  }

  // 32.-33. Output switches and working file names.
  copy_output_flags(rec);
  copy_file_names(rec);

  // 34. Snow and weather gages.
  copy_snow_and_gages(rec);

  // 35. Uniform retention depth and two working constants.
  rec->retention = rec->retention_flag ? po.retention : 0.0;
  rec->infil_param_constant = 0.15;
  rec->end_test_outflow_ref = 0.0;

  // 36.
  rec->super_quiet = po.super_quiet;
  if (!rec->super_quiet && console_may_print(rec)) std::printf("\nfinished reading project file\n");
}
