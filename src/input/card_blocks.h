// The three card blocks that hold the project file as read: run_parameters
// (grid, time, outlet, method switches), rainfall_options (uniform rain and
// gage files) and project_options (file names, switches, process parameters).
// Name fields are std::string of at most 1,023 characters (the reader refuses
// longer tokens); flags are 0 or 1; reals are double; everything else is int.
// Every field starts at zero or empty; a card whose value starts elsewhere
// says so in its row of the card vocabulary (card_table.cpp).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "input/xy_boundary.h"
#include "output/output.h"

// Carries the project file's settings as plain data from the card reader to the code that sets up
// and runs the model. Most of it is values that clear themselves by assignment from a fresh
// object, and only the nutrient object, the soil constants and the XY records need more care. For
// that reason project_options keeps its assignable part in a base struct, while the XY writer is
// reset by its own function. The blocks are cleared before cards are read, so that nothing from an
// earlier read stays behind, and project_options is released at teardown. The nutrient type is
// only declared here, which spares users of this header its full definition.
struct nsm_data;

// Frees a nutrient object (defined where the object's type is complete).
struct nsm_data_free {
  // The body stands in card_blocks.cpp, which includes transport/transport.h for the full type.
  // The default deleter would need that full type wherever a project_options is destroyed or
  // reset, and would not compile with the forward declaration alone. A unique_ptr skips its
  // deleter when it holds null, so a run without a nutrient object needs no special case.
  void operator()(nsm_data* object) const;
};
using nsm_data_ptr = std::unique_ptr<nsm_data, nsm_data_free>;

// Holds only values, so run_parameters_init clears it by assigning a fresh object. That also
// empties card_lines and bad_date_card, and a field added here with an initializer is reset
// without any change to the init function.
struct run_parameters {
  int units = 0;
  // read_grid_map compares each map header with the row and column counts it is given for the
  // project grid and refuses a map that differs. Counts below 1 are refused even when both sides
  // agree, so the zeros left by a reset cannot pass as a grid size.
  int rows = 0;
  int cols = 0;
  double gridsize = 0.0;       // m
  int tot_time = 0;            // minutes
  // Seconds, while tot_time is in minutes, so the two must be converted before they are compared:
  // a tot_time of 1440 with a timestep of 10 gives 1440 * 60 / 10 = 8640 steps.
  double timestep = 0.0;       // s
  int start_date[3] = {};      // day, month, year
  int start_time[2] = {};      // hour, minute
  int outrow = 0;
  int outcol = 0;
  double latitude = 0.0;
  double longitude = 0.0;
  double gmt = 0.0;
  int gmt_flag = 0;
  int qout_cfs = 0;
  int quiet = 0;
  double outslope = 0.0;
  double hyd_freq = 0.0;       // minutes
  int map_freq = 0;            // minutes
  int map_type = 0;
  int project_open_failed = 0;  // 1 the file was not found, 2 it is there but cannot be read
  int project_open_error = 0;   // the open's reason code (see open_error of file_handle)
  // Zero, the value after a reset, names none of the listed methods. The same holds for
  // channel_method below.
  int infiltration_method = 0; // 1 Green-Ampt, 2 redistribution, 3 layered soil, 4 Richards
  int channel_method = 0;      // 1 Preissmann, 2 drain, 3 explicit, 4 mesh, 5 backwater
  // The year is element 2, so that element, and not the first, tells whether an end time was
  // given. A reset sets all five to zero, which therefore reads as no end time.
  int end_time[5] = {};        // day, month, year, hour, minute; year 0 means none
  double st_time_step = 0.0;
  int gw_fluxboundtable_flag = 0;
  // Line of the project file each card was last read from (keyword in upper
  // case), for the messages of the option checks.
  std::unordered_map<std::string, int> card_lines;
  // A date or time card with a value that is not a whole number.
  std::string bad_date_card;
};

// Holds only values, so assigning a fresh object clears it. The defaults amount to uniform rain of
// zero intensity and zero duration. Intensity is per hour but duration is in minutes: 30 mm/h for
// 20 minutes gives 30 * 20 / 60 = 10 mm.
struct rainfall_options {
  int rainfall_source = 0;     // 0 uniform, 1 precipitation event file
  int gage_interpolation = 0;  // 0 inverse distance squared, 1 Thiessen
  double rain_intensity = 0.0; // mm/h
  int rain_duration = 0;       // minutes
  std::string precip_file;
};

// Plain values of project_options; reset by assigning a fresh value.
struct project_option_values {
  std::string watershed_mask;
  std::string mapping_table;
  // A name and its flag are two independent fields, and nothing in this struct keeps them in step;
  // code that changes one by hand must see to the other. They pair by name and not by position:
  // roughness_flag, for one, stands well apart from roughness.
  int mapping_table_flag = 0;
  std::string materials;
  std::string elevation;
  std::string overland_lake_map;
  std::string overland_lake_file;
  int overland_lake_map_flag = 0;
  std::string storm_sewer;
  std::string grid_pipe;
  // superlink_step goes on only when the record's field of this name equals 1 exactly, so another
  // non-zero value would leave the pipe network idle.
  int storm_sewer_flag = 0;
  int superlink_c_opt = 0;
  int high_head_release = 0;
  int superlink_drainmod = 0;
  std::string lake_output;
  int lake_output_flag = 0;
  std::string dike_map;
  std::string lowspot_file;
  std::string stream_cell;
  int initial_depth_flag = 0;
  std::string initial_depth;
  std::string sacramento;
  int sacramento_flag = 0;
  int topo_index = 0;
  std::string conceptual_gw;
  int conceptual_gw_flag = 0;
  int topo_index_cgs = 0;
  // With the record's field of this name set, superlink_step lets a nearly empty network follow
  // the overland clock between events. Nearly empty means vol_drains_final below 0.001 of the rain
  // volume, for example below 5 after 5000 of rain, or no rain at all. Rain, overland flow and
  // leaky pipes must also be off.
  int long_term = 0;
  int strict_julian_date = 0;
  int overbank_flow = 0;
  int overbank_max_dv_flag = 0;
  double overbank_max_dv = 0.0;
  int overland_backwater = 0;
  int non_ortho_channels = 0;
  int dike_map_flag = 0;
  int lowspot_file_flag = 0;
  int head_bound = 0;
  double bound_depth = 0.0;
  int bound_ts_flag = 0;
  std::string bound_ts;
  double max_courant_number = 0.0;
  int explic_backwater_flag = 0;
  int explic_hotstart_flag = 0;
  int write_chan_hotstart = 0;
  int hotstart_is_depth = 0;
  std::string explic_backwater;
  std::string explic_hotstart;
  int read_chan_hotstart_flag = 0;
  int stream_loss = 0;
  double k_river = 0.0;
  double m_river = 0.0;
  int m_river_flag = 0;
  double first_order_chan_q = 0.0;
  double event_min_q = 0.0;
  double manning_n = 0.0;
  double soil_moist_depth = 0.0;
  double top_layer_depth = 0.0;
  double mixing_layer_depth = 0.0;
  std::string hmet_file_name;
  std::string hmet_orog_gages;
  int hmet_surfaways_flag = 0;
  int hmet_samson_flag = 0;
  int hmet_kal_flag = 0;
  int hmet_ascii_flag = 0;
  int hmet_ascii_pet_flag = 0;
  int storage_capacity_flag = 0;
  std::string storage_capacity;
  int interception_coeff_flag = 0;
  std::string interception_coeff;
  int roughness_flag = 0;
  int manning_n_flag = 0;
  int radar_mm = 0;
  int snow_roughness_flag = 0;
  double snow_roughness = 0.0;
  int snow_darcy_flag = 0;
  double snow_darcy = 0.0;
  int snow_reynolds_flag = 0;
  double snow_reynolds = 0.0;
  int snow_no_infiltrate = 0;
  std::string roughness;
  std::string soil_layer_input_file;
  std::string soil_type_map;
  int nwsrfs_snow = 0;
  int eb_snow = 0;
  int nwsrfs_retention = 0;
  int varns_waves = 0;
  int snap_retention = 0;
  int route_lat_snow = 0;
  int nwsrfs_elev_snow_flag = 0;
  std::string nwsrfs_elev_snow;
  int orogvar_hmet = 0;
  int hmet_orog_gages_flag = 0;
  int nwsrfs_mf_max_flag = 0;
  int nwsrfs_mf_min_flag = 0;
  int nwsrfs_fr_use_flag = 0;
  int nwsrfs_scf_flag = 0;
  int hmet_elev_gage_flag = 0;
  int hmet_lapse_rate_flag = 0;
  int nwsrfs_tipm_flag = 0;
  int nwsrfs_nmf_flag = 0;
  int nwsrfs_fua_flag = 0;
  int nwsrfs_plwhc_flag = 0;
  int snow_temp_base_flag = 0;
  // The flags for these reals stand in the run of integers above. They are needed because 0.0 is
  // both the reset value and a number that could be given, so the value alone cannot show whether
  // it was set.
  double nwsrfs_mf_max = 0.0;
  double nwsrfs_mf_min = 0.0;
  double nwsrfs_fr_use = 0.0;
  double nwsrfs_scf = 0.0;
  double hmet_elev_gage = 0.0;
  double hmet_lapse_rate = 0.0;
  double nwsrfs_tipm = 0.0;
  double nwsrfs_nmf = 0.0;
  double nwsrfs_fua = 0.0;
  double nwsrfs_plwhc = 0.0;
  double snow_temp_base = 0.0;
  int soil_erosion_flag = 0;
  // The bed update in xsec_update tests its own copy of this switch for exactly 1. Then the moved
  // points replace the section, bel follows new_bel and the section table is rebuilt. Otherwise
  // only new_bel changes, and the section that the flow uses keeps its shape.
  int adjust_channel_bed = 0;
  std::string soil_erodability;
  std::string crop_management;
  std::string conservation_practice;
  std::string sand_map;
  std::string silt_map;
  int in_sed_loc_flag = 0;
  int outlet_sed_tss_flag = 0;
  int out_tss_loc_flag = 0;
  std::string in_sed_loc;
  std::string vol_sed_susp;
  std::string max_sed_flux;
  std::string net_sed_volume;
  std::string outlet_sed_flux;
  std::string outlet_sed_tss;
  std::string out_tss_loc;
  std::string out_sed_loc;
  int include_channel_depth = 0;
  int net_sed_volume_flag = 0;
  int max_sed_flux_flag = 0;
  int vol_sed_susp_flag = 0;
  int adjust_elev_flag = 0;
  std::string adjust_elev;
  double sand_size = 0.0;
  double silt_size = 0.0;
  double clay_size = 0.0;
  double water_temp = 0.0;
  // Must satisfy 0 <= porosity < 1 for the bed update, which stops the run otherwise. Sand volume
  // becomes bed volume by division by 1 - porosity, so at 0.4 a loss of 6 m3 of sand lowers the
  // bed by 10 m3, and at 1 the division would have no result.
  double sed_porosity = 0.0;
  // A separate field from soil_erosion_flag above; setting one leaves the other as it was.
  int soil_erosion = 0;
  double richards_weight = 0.0;
  double richards_dtheta_max = 0.0;
  int richards_k_option = 0;
  int richards_c_option = 0;
  int richards_iter_max = 0;
  int overtype = 0;
  std::string water_table;
  std::string aquifer_bottom;
  double aquifer_delta_z = 0.0;
  // When the record's field of this name is zero, the tile-drain step of the pipe network clears
  // the tile flows and returns before it asks the groundwater for any exchange.
  int water_table_flag = 0;
  int richards_upper_option = 0;
  int seasonal_rs = 0;
  int conductivity_flag = 0;
  std::string conductivity;
  int contam_map_flag = 0;
  std::string contam_map;
  int capillary_flag = 0;
  std::string capillary;
  int porosity_flag = 0;
  std::string porosity;
  int moisture_flag = 0;
  std::string moisture;
  int pore_index_flag = 0;
  std::string pore_index;
  int albedo_flag = 0;
  std::string albedo;
  int vheight_flag = 0;
  std::string vheight;
  int tcoeff_flag = 0;
  std::string tcoeff;
  int canopy_flag = 0;
  std::string canopy;
  int wilting_point_flag = 0;
  std::string wilting_point;
  // This and the next field are two switches and not one method number, so the struct itself
  // allows both or neither to be set, unlike infiltration_method, which can hold only one choice.
  int et_calc_penman = 0;
  int et_calc_deardorff = 0;
  int residual_sat_flag = 0;
  std::string residual_sat;
  int retention_flag = 0;
  double retention = 0.0;
  std::string reten_depth;  // retention depth grid
  int reten_depth_flag = 0;
  int area_reduction_flag = 0;
  std::string area_reduction_name;
  int unif_area_reduction_flag = 0;
  double unif_area_reduction = 0.0;
  int depth_flag = 0;
  std::string depth;
  int inf_depth_flag = 0;
  std::string inf_depth;
  int surf_moist_flag = 0;
  std::string surf_moist;
  int rate_of_infil_flag = 0;
  std::string rate_of_infil;
  int dis_rain_flag = 0;
  std::string dis_rain;
  int gw_recharge_cum_flag = 0;
  std::string gw_recharge_cum;
  int gw_recharge_inc_flag = 0;
  std::string gw_recharge_inc;
  int chan_depth_flag = 0;
  std::string chan_depth;
  int chan_sed_flux_flag = 0;
  std::string chan_sed_flux;
  int discharge_flag = 0;
  std::string discharge;
  int chan_discharge_flag = 0;
  std::string chan_discharge;
  int chan_stage_flag = 0;
  std::string chan_stage;
  int chan_velocity_flag = 0;
  std::string chan_velocity;
  std::string channel_input;
  std::string optimize;
  int optimize_flag = 0;
  int optimize_sed = 0;
  std::string section_table;
  std::string links;
  std::string nodes;
  std::string dis_profile;
  std::string wat_surf_profile;
  std::string dis_profile_out;
  std::string wat_surf_profile_out;
  std::string summary;
  std::string outlet_hydro;
  std::string sig_outlet_hydro;
  int sig_outlet_hydro_flag = 0;
  std::string kvo_hydro;
  int kvo_hydro_flag = 0;
  std::string cell_hydro;
  int suppress_printing = 0;
  std::string in_hyd_location;
  std::string in_gwflux_location;
  std::string in_celldepdis_location;
  std::string superlink_node_location;
  std::string superlink_junc_location;
  std::string superlink_junc_flow;
  std::string superlink_node_flow;
  std::string in_theta_location;
  std::string out_theta_location;
  std::string out_hyd_location;
  std::string out_gwflux_location;
  std::string out_celldepdis_location;
  std::string out_dep_location;
  int in_hyd_location_flag = 0;
  int in_gwflux_location_flag = 0;
  int in_celldepdis_location_flag = 0;
  int out_dep_location_flag = 0;
  int in_theta_location_flag = 0;
  int no_cont_inf_redist = 0;
  int superlink_junc_location_flag = 0;
  int superlink_node_location_flag = 0;
  int superlink_junc_flow_flag = 0;
  int superlink_node_flow_flag = 0;
  std::string out_con_location;
  int out_con_location_flag = 0;
  int out_mass_location_flag = 0;
  std::string out_mass_location;
  int chan_con_trans = 0;
  std::string chan_point_input;
  double chan_decay_coef = 0.0;
  double chan_disp_coef = 0.0;
  double init_chan_conc = 0.0;
  // When the pipe network wakes the overland routing, a non-zero value in the record's field of
  // this name also moves the overland constituent clocks to the same last and next times. Without
  // that they would start from times left over from before the pause.
  int ov_con_trans = 0;
  int all_contam_output = 0;
  int soil_con_trans = 0;
  int soil_static_conc = 0;
  int sediment_contam = 0;
  std::string ov_point_source;
  int ov_con_map_flag = 0;
  std::string ov_con_map;
  int ov_point_source_flag = 0;
  double ov_decay_coef = 0.0;
  double ov_disp_coef = 0.0;
  double ov_mass_load = 0.0;
  double ov_uptake_rate = 0.0;
  double kinetics_timestep_factor = 0.0;
  double soil_kinetics_timestep_factor = 0.0;
  int gw_simulation = 0;
  int gw_assign_theta = 0;
  int gw_lsor_dir = 0;
  double gw_timestep = 0.0;
  double gw_lsor_con = 0.0;
  double single_unsat_sat = 0.0;
  double gw_leakage_rate = 0.0;
  double gw_relax_coeff = 0.0;
  int gw_relax_coeff_flag = 0;
  std::string gw_fluxboundtable;
  std::string gw_boundfile;
  std::string gw_output;
  int gw_output_flag = 0;
  int gw_boundfile_flag = 0;
  double gw_unif_porosity = 0.0;
  int gw_unif_porosity_flag = 0;
  int gw_porosity_map_flag = 0;
  std::string gw_porosity_map;
  double gw_unif_hycond = 0.0;
  int gw_unif_hycond_flag = 0;
  int gw_hycond_map_flag = 0;
  std::string gw_hycond_map;
  int gw_well_level_flag = 0;
  std::string gw_well_level;
  std::string out_well_location;
  int overland_depths_flag = 0;
  std::string overland_depth_location;
  std::string overland_depths;
  int overland_wse_flag = 0;
  std::string overland_wse_location;
  std::string overland_wse;
  int qor = 0;
  int volp_flag = 0;
  int qor_event_num = 0;
  int qor_event_num_flag = 0;
  std::string volp;
  int volp_first = 0;
  int moist_to_volp_flag = 0;
  int ksat_to_volp_flag = 0;
  int rough_to_volp_flag = 0;
  int poros_to_volp_flag = 0;
  int erosivity_to_volp_flag = 0;
  int crop_fact_to_volp_flag = 0;
  int net_erosion_to_volp_flag = 0;
  std::string moist_to_volp;
  std::string ksat_to_volp;
  std::string rough_to_volp;
  std::string poros_to_volp;
  std::string erosivity_to_volp;
  std::string crop_fact_to_volp;
  std::string net_erosion_to_volp;
  // This set does not mirror the to_volp set above: porosity and net erosion occur only there, and
  // et_demand only here, so a loop or macro that assumes a counterpart for each name would fail.
  int moist_from_volp_flag = 0;
  int ksat_from_volp_flag = 0;
  int rough_from_volp_flag = 0;
  int erosivity_from_volp_flag = 0;
  int crop_fact_from_volp_flag = 0;
  int et_demand_from_volp_flag = 0;
  std::string moist_from_volp;
  std::string ksat_from_volp;
  std::string rough_from_volp;
  std::string erosivity_from_volp;
  std::string crop_fact_from_volp;
  std::string et_demand_from_volp;
  int flush_buffer_flag = 0;
  int flush_buffer = 0;
  int xwindows = 0;
  int xrain = 0;
  int xgwrecharge = 0;
  int xdepth = 0;
  int xinfdep = 0;
  int xsurf = 0;
  int x_freq = 0;
  int xchan = 0;
  int xwin_width = 0;
  int xwin_height = 0;
  int xbig = 0;
  int pause = 0;
  int m_lake_flag = 0;
  double m_lake = 0.0;
  int flood_grid_flag = 0;
  std::string flood_grid;
  int flood_stream_flag = 0;
  std::string flood_stream;
  int ov_boundary = 0;
  int xybdyinput_ovdep = 0;
  int use_wells = 0;
  int lake_pump_flag = 0;
  std::string lake_pump;
  std::string zenf_file;
  std::string zenf_base_grid;
  std::string zenf_base_stream;
  std::string zenf_datasetgroup;
  int zenf_compression = 0;
  int stream_info = 0;
  int nutrients = 0;
  // The only owner of the object. It makes this struct movable but not copyable, which still
  // allows the reset by assigning a temporary. That assignment deletes the object held so far, so
  // a view kept in the record is stale after project_options_init and must be set again.
  // project_options_release does not touch it.
  nsm_data_ptr nsm_object;  // created by NUTRIENTS; the record keeps a view of it
  int ov_init_depth_flag = 0;
  int write_ov_hotstart_flag = 0;
  std::string write_ov_hotstart;
  std::string ov_init_depth;
  int read_sm_hotstart_flag = 0;
  int write_sm_hotstart_flag = 0;
  std::string write_sm_hotstart;
  std::string read_sm_hotstart;
  int ov_pump_flag = 0;
  std::string ov_pump;
  double init_elev_head = 0.0;
  int init_elev_head_flag = 0;
  int fyssi_flag = 0;
  std::string fyssi;
  int daily_output_flag = 0;
  std::string daily_output;
  int super_quiet = 0;
  int q3_input_flag = 0;
  std::string q3_input;
  int q3_fluxes = 0;
  std::string q3_nodes_to_segs;
  std::string q3_segment_map;
  std::string q3_segment_fluxes;
  int calib_comp_data = 0;
  std::string calib_obs_data;
  int calib_obj_func = 0;
  int pipe_head_flag = 0;
  int pipe_tile_flag = 0;
  int pipe_flow_flag = 0;
  std::string pipe_head;
  std::string pipe_tile;
  std::string pipe_flow;
  int st_mapping_table_flag = 0;
  std::string st_mapping_table;
  int analyzers_flag = 0;
  std::string analyzers;
  std::string project_folder;
  double chan_ph = 0.0;
  int total_ov_n_flag = 0;
  int total_ov_p_flag = 0;
  int total_chan_n_flag = 0;
  int total_chan_kn_flag = 0;
  int total_chan_p_flag = 0;
  std::string total_ov_n;
  std::string total_ov_p;
  std::string total_chan_n;
  std::string total_chan_kn;
  std::string total_chan_p;
  int soils_nsm_p = 0;
  int soils_nsm_n = 0;
  int soils_nsm_c = 0;
  // Null until allocated, and the pointer does not carry its length, so users must keep to indices
  // 0 to 11. The Km values come first and the Koc values follow in the same order, six slots on:
  // the Koc that belongs to slot 2 is in slot 8. The array form makes the release use delete[].
  std::unique_ptr<double[]> soil_nutrient_constants;  // 12 slots: NO2_KM..DP_KM, NO2_KOC..DP_KOC
  std::string sourcefile;
  int sourcefile_flag = 0;
  std::string init_swe_depth_file;
  std::string snow_swe_file;
  int init_swe_depth = 0;
  int snow_swe_file_flag = 0;
  double init_swe_depth_value = 0.0;
  std::string snow_temp;
  int snow_temp_flag = 0;
  // Kept with the plain values, apart from the writer itself, so assigning a fresh base clears
  // this switch but leaves the writer to xy_output_init.
  int xy_output_on = 0;
};

// Adds the two XY members to the plain values. A field added to the base is reset by the base
// assignment in project_options_init, but a member added here must be reset there by hand, and
// released in project_options_release if it holds a resource. Both members share the name of their
// type, so the leading :: is needed to reach the type from inside the struct.
struct project_options : project_option_values {
  ::xy_output xy_output;  // XY time-series output writer
  ::xy_input xy_input;    // XY boundary inputs read with the project file

  // Has to be written out, because declaring a copy constructor, even a deleted one, suppresses
  // the implicit default constructor.
  project_options() = default;
  // Deleting the copy operations also keeps the compiler from supplying move operations, so a
  // block stays where it was built and is passed by reference. This is why project_options_init
  // casts to the base before it assigns.
  project_options(const project_options&) = delete;
  project_options& operator=(const project_options&) = delete;
  // Destroys the members and the base but does not call project_options_release; that is a
  // separate step, to be taken while the block still exists.
  ~project_options() = default;
};

// Every field zero or empty.
run_parameters& run_parameters_init(run_parameters& block);
// Every field zero or empty, the XY writer and XY input record emptied.
project_options& project_options_init(project_options& block);
// Frees the Km/Koc constants, empties the XY input record and closes the XY writer's files.
void project_options_release(project_options& block);
