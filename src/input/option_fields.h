// Working copies of the project-file cards in the model record: the method
// flags, switches, parameters (in model units) and working file names that
// the project loader and the time-step set-up copy from the card blocks once
// per run, and that every later step reads.
#pragma once

#include "input/record_files.h"

struct nsm_data;

struct option_fields {
  // --- time step, grid and outlet (time-step set-up)
  double timestep = 0.0;       // s, TIMESTEP or a shorter ST_TIME_STEP
  double dt_seconds = 0.0;     // s, the model step length
  int rows = 0;                // ROWS
  int cols = 0;                // COLS
  int tot_time = 0;            // TOT_TIME, minutes
  int hyd_freq_steps = 0;      // hydrograph output interval, time steps
  int map_freq_steps = 0;      // map output interval, time steps
  double outslope = 0.0;       // OUTSLOPE
  int outrow = 0;              // OUTROW
  int outcol = 0;              // OUTCOL
  double gridsize = 0.0;       // GRIDSIZE, m
  double latitude = 0.0;       // LATITUDE, degrees
  double longitude = 0.0;      // LONGITUDE, degrees
  double gmt = 0.0;            // GMT offset, hours
  int gmt_flag = 0;            // GMT given
  int qout_cfs = 0;            // QOUT_CFS: outlet discharge reported in cfs
  int quiet = 0;               // QUIET
  int mask_grid_rows = 0;      // rows and columns of the cell-number grid
  int mask_grid_cols = 0;

  // --- switches of the run
  int units = 0;
  int long_term = 0;
  int strict_julian_date = 0;
  int abs_end_time_flag = 0;   // END_TIME with a year other than 0
  double abs_end_time = 0.0;   // Julian date of END_TIME
  double event_min_q = 0.0;    // m3/s; below 1e-5 it becomes 0.05
  int kvo_hydro_flag = 0;
  int mapping_table_flag = 0;
  int map_per_time_grids = 0;  // MAP_TYPE 0
  int map_dataset_output = 0;  // MAP_TYPE 1 or 2
  int map_dataset_binary = 0;  // MAP_TYPE 2
  int flush_buffer_flag = 0;
  int optimize_sed = 0;
  int seasonal_rs = 0;
  int nutrients = 0;
  nsm_data* nsm_object = nullptr;  // the nutrient object of the record's project options (a view)

  // --- surface
  int interception_coeff_flag = 0;
  int roughness_flag = 0;
  int manning_n_flag = 0;
  double manning_n = 0.0;
  int moisture_flag = 0;
  int reten_depth_flag = 0;    // retention depth grid given
  int retention_flag = 0;      // uniform retention depth given
  double retention = 0.0;      // uniform retention depth
  int conductivity_flag = 0;
  int contam_map_flag = 0;
  int capillary_flag = 0;
  int porosity_flag = 0;
  int pore_index_flag = 0;
  int residual_sat_flag = 0;
  int overtype = 0;            // overland routing scheme 1, 2 or 3
  int dike_map_flag = 0;
  int lowspot_file_flag = 0;
  int overland_lake_map_flag = 0;
  int wetlands_flag = 0;       // the mapping table holds a wetland table
  int area_reduction_flag = 0;
  int ov_boundary = 0;
  int xybdyinput_ovdep_flag = 0;
  int snow_roughness_flag = 0;
  int snow_darcy_flag = 0;
  int snow_reynolds_flag = 0;
  double snow_darcy = 0.0;
  double snow_reynolds = 0.0;
  int snow_no_infiltrate = 0;
  double infil_param_constant = 0.0;  // working constant of the infiltration set-up (0.15)

  // --- infiltration and soil depths
  int green_ampt = 0;          // method 1
  int inf_redist = 0;          // method 2
  int infil_layers_flag = 0;   // method 2 or 3: two soil layers
  double soil_moist_depth = 0.0;   // cm
  double top_layer_depth = 0.0;    // cm
  double soil_contam_depth = 0.0;  // cm, mixing layer of the soil constituents

  // --- weather and evapotranspiration
  int hmet_surfaways_flag = 0;
  int hmet_samson_flag = 0;
  int hmet_kal_flag = 0;
  int hmet_ascii_flag = 0;
  int hmet_ascii_pet_flag = 0;
  int et_calc_penman = 0;
  int et_calc_deardorff = 0;
  int albedo_flag = 0;
  int vheight_flag = 0;
  int tcoeff_flag = 0;
  int canopy_flag = 0;
  int wilting_point_flag = 0;
  int nwsrfs_snow = 0;
  int eb_snow = 0;
  int nwsrfs_retention = 0;
  int varns_waves = 0;
  int snap_retention = 0;
  int route_lat_snow = 0;
  int nwsrfs_mf_max_flag = 0;
  int nwsrfs_mf_min_flag = 0;
  int nwsrfs_fr_use_flag = 0;
  int nwsrfs_scf_flag = 0;
  int nwsrfs_tipm_flag = 0;
  int nwsrfs_nmf_flag = 0;
  int nwsrfs_fua_flag = 0;
  int nwsrfs_plwhc_flag = 0;
  int snow_temp_base_flag = 0;
  int orogvar_hmet = 0;
  int hmet_elev_gage_flag = 0;
  int hmet_lapse_rate_flag = 0;
  int nwsrfs_elev_snow_flag = 0;
  int hmet_orog_gages_flag = 0;

  // --- precipitation
  int precip_unif = 0;         // uniform rainfall
  int precip_file_flag = 0;    // rainfall from the precipitation event file
  int rain_inv_distance = 0;
  int rain_thiessen = 0;
  int uniform_rain_flag = 0;   // the precipitation and routing steps apply uniform rain
  double rain_intensity = 0.0; // mm/h
  double rain_duration = 0.0;  // minutes
  int event_start_year = 0;
  int event_start_month = 0;
  int event_start_day = 0;
  int event_start_hour = 0;
  int event_start_minute = 0;
  double event_start_julian = 0.0;

  // --- channel
  int chan_implicit = 0;       // an implicit scheme was asked for (refused by the checks)
  int chan_explic = 0;         // method 3
  int chan_drain = 0;          // method 2
  int chan_mesh = 0;           // method 4
  int chan_depth_flag = 0;
  int chan_discharge_flag = 0;
  int chan_velocity_flag = 0;
  int chan_stage_flag = 0;
  int chan_sed_flux_flag = 0;
  double max_courant_number = 0.0;
  int overbank_flow = 0;
  int overland_backwater = 0;
  int non_ortho_flag = 0;
  int head_bound = 0;
  double bound_depth = 0.0;
  int bound_ts_flag = 0;
  double m_lake = 0.0;
  int chan_hotstart_write = 0;
  int chan_hotstart_read = 0;
  int stream_loss = 0;
  double first_order_chan_q = 0.0;
  double chan_decay_coef = 0.0;  // per day
  double chan_disp_coef = 0.0;
  double init_chan_conc = 0.0;
  int chan_lake_flag = 0;      // set by the channel reader when a LAKE link exists
  int chan_sediment_flag = 0;  // channel sediment transport (explicit routing with erosion)
  double end_test_outflow_ref = 0.0;  // outflow reference of the end-of-event test

  // --- storm drains
  int storm_sewer_flag = 0;
  int superlink_c_opt = 0;
  int high_head_release = 0;
  int superlink_drainmod = 0;
  int superlink_junc_location_flag = 0;
  int superlink_node_location_flag = 0;
  int superlink_junc_flow_flag = 0;
  int superlink_node_flow_flag = 0;

  // --- constituents
  int con_trans_any = 0;       // some constituent transport is on
  int ov_contam_flag = 0;      // the overland constituent sub-step runs
  double ov_disp_coef = 0.0;
  double ov_decay_coef = 0.0;
  double ov_uptake_rate = 0.0;
  double ov_mass_load = 0.0;
  double kinetics_timestep_factor = 0.0;
  int soil_con_trans = 0;
  int soil_static_conc = 0;
  int sediment_contam = 0;

  // --- outputs
  int depth_flag = 0;
  int dis_rain_flag = 0;
  int gw_recharge_cum_flag = 0;
  int gw_recharge_inc_flag = 0;
  int inf_depth_flag = 0;
  int surf_moist_flag = 0;
  int rate_of_infil_flag = 0;
  int discharge_flag = 0;
  int out_list_chan_depth = 0;
  int out_list_chan_discharge = 0;
  int out_list_chan_sed_flux = 0;
  int in_hyd_location_flag = 0;
  int in_gwflux_location_flag = 0;
  int in_celldepdis_location_flag = 0;
  int out_dep_location_flag = 0;
  int out_con_location_flag = 0;
  int out_mass_location_flag = 0;
  int in_theta_location_flag = 0;
  int ov_con_map_flag = 0;
  int ov_point_source_flag = 0;
  int sig_outlet_hydro_flag = 0;
  int lake_output_flag = 0;
  int flood_grid_flag = 0;
  int flood_stream_flag = 0;
  int stream_info = 0;         // STREAM_INFO: channel extremes after each progress line

  // --- host and exchange
  int qor_flag = 0;
  int volp_flag = 0;
  int qor_event_num = 0;
  int qor_event_num_flag = 0;
  int volp_first = 0;
  int moist_to_volp_flag = 0;
  int ksat_to_volp_flag = 0;
  int rough_to_volp_flag = 0;
  int poros_to_volp_flag = 0;
  int erosivity_to_volp_flag = 0;
  int crop_fact_to_volp_flag = 0;
  int net_erosion_to_volp_flag = 0;
  int moist_from_volp_flag = 0;
  int ksat_from_volp_flag = 0;
  int rough_from_volp_flag = 0;
  int erosivity_from_volp_flag = 0;
  int crop_fact_from_volp_flag = 0;
  int et_demand_from_volp_flag = 0;

  // --- working file names (1,024 characters each), named after their handle
  char elevation_file_name[record_name_size] = {};
  char watershed_mask_file_name[record_name_size] = {};
  char mapping_table_file_name[record_name_size] = {};
  char st_mapping_table_file_name[record_name_size] = {};
  char soil_type_file_name[record_name_size] = {};
  char ml_soil_table_file_name[record_name_size] = {};
  char raingage_file_name[record_name_size] = {};
  char soil_moisture_file_name[record_name_size] = {};
  char roughness_file_name[record_name_size] = {};
  char hyd_cond_file_name[record_name_size] = {};
  char contam_map_file_name[record_name_size] = {};
  char cap_head_file_name[record_name_size] = {};
  char porosity_file_name[record_name_size] = {};
  char pore_index_file_name[record_name_size] = {};
  char residual_sat_file_name[record_name_size] = {};
  char storage_capacity_file_name[record_name_size] = {};
  char interception_coeff_file_name[record_name_size] = {};
  char retention_depth_file_name[record_name_size] = {};
  char hyd_location_file_name[record_name_size] = {};
  char gwflux_location_file_name[record_name_size] = {};
  char depdis_location_file_name[record_name_size] = {};
  char theta_location_file_name[record_name_size] = {};
  char superlink_node_loc_file_name[record_name_size] = {};
  char superlink_junc_loc_file_name[record_name_size] = {};
  char superlink_junc_flow_file_name[record_name_size] = {};
  char superlink_node_flow_file_name[record_name_size] = {};
  char storm_sewer_file_name[record_name_size] = {};
  char grid_pipe_file_name[record_name_size] = {};
  char hmet_file_name[record_name_size] = {};
  char hmet_orog_file_name[record_name_size] = {};
  char snow_band_file_name[record_name_size] = {};
  char albedo_file_name[record_name_size] = {};
  char veg_height_file_name[record_name_size] = {};
  char trans_coeff_file_name[record_name_size] = {};
  char canopy_resist_file_name[record_name_size] = {};
  char wilting_point_file_name[record_name_size] = {};
  char grid_stream_file_name[record_name_size] = {};
  char dike_map_file_name[record_name_size] = {};
  char lowspot_in_file_name[record_name_size] = {};
  char olake_map_file_name[record_name_size] = {};
  char olake_data_file_name[record_name_size] = {};
  char summary_file_name[record_name_size] = {};
  char hyd_out_file_name[record_name_size] = {};
  char sig_outlet_hydro_file_name[record_name_size] = {};
  char lake_output_file_name[record_name_size] = {};
  char kvo_hydro_file_name[record_name_size] = {};
  char out_hyd_file_name[record_name_size] = {};
  char out_gwflux_file_name[record_name_size] = {};
  char out_depdis_file_name[record_name_size] = {};
  char out_dep_file_name[record_name_size] = {};
  char out_con_file_name[record_name_size] = {};
  char out_mass_file_name[record_name_size] = {};
  char out_theta_file_name[record_name_size] = {};
  char link_map_file_name[record_name_size] = {};
  char chan_input_file_name[record_name_size] = {};
  char chan_point_input_file_name[record_name_size] = {};
  char ov_point_source_file_name[record_name_size] = {};
  char chan_depth_in_file_name[record_name_size] = {};       // hotstart name + ".dht"
  char chan_discharge_in_file_name[record_name_size] = {};   // hotstart name + ".qht"
  char chan_depth_out_file_name[record_name_size] = {};      // write-hotstart name + ".dht"
  char chan_discharge_out_file_name[record_name_size] = {};  // write-hotstart name + ".qht"
  char bound_ts_name[record_name_size] = {};
  char optimize_file_name[record_name_size] = {};
  char flood_grid_file_name[record_name_size] = {};
  char flood_stream_file_name[record_name_size] = {};
  char ov_depth_loc_file_name[record_name_size] = {};
  char ov_depth_out_file_name[record_name_size] = {};
  char ov_wse_loc_file_name[record_name_size] = {};
  char ov_wse_out_file_name[record_name_size] = {};
  char water_table_file_name[record_name_size] = {};
  char aquifer_bottom_file_name[record_name_size] = {};
  char gw_hycond_file_name[record_name_size] = {};
  char gw_porosity_file_name[record_name_size] = {};
  char gw_flux_bound_file_name[record_name_size] = {};
  char gw_boundary_file_name[record_name_size] = {};
  char gw_head_map_file_name[record_name_size] = {};
  char well_level_out_file_name[record_name_size] = {};
  char well_location_file_name[record_name_size] = {};
  char sacramento_file_name[record_name_size] = {};
  char conceptual_gw_file_name[record_name_size] = {};
  char volp_exchange_file_name[record_name_size] = {};  // "exchange/" + VOLP token
  char moist_to_volp_name[record_name_size] = {};
  char ksat_to_volp_name[record_name_size] = {};
  char rough_to_volp_name[record_name_size] = {};
  char poros_to_volp_name[record_name_size] = {};
  char erosivity_to_volp_name[record_name_size] = {};
  char crop_fact_to_volp_name[record_name_size] = {};
  char net_erosion_to_volp_name[record_name_size] = {};
  char moist_from_volp_name[record_name_size] = {};
  char ksat_from_volp_name[record_name_size] = {};
  char rough_from_volp_name[record_name_size] = {};
  char erosivity_from_volp_name[record_name_size] = {};
  char crop_fact_from_volp_name[record_name_size] = {};
  char et_demand_from_volp_name[record_name_size] = {};

};
