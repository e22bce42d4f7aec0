// The model record's open files (one handle per role, kept for the whole run)
// and its embedded sub-records and fixed tables: precipitation record dates,
// event start times, the radar grid header, the sediment options, the
// mapping-table availability flags, the Sacramento state and the soil types.
// Filled by the project loader, the file-opening step and the set-up readers.
#pragma once

#include <cstddef>

#include "base/base.h"

// Capacities of the fixed tables.
constexpr int rain_record_capacity = 100000;   // precipitation records per event (slot 0 unused)
constexpr int event_start_capacity = 2000;     // events per precipitation file (slot 0 unused)
constexpr int soil_type_capacity = 10000;      // soil type ids 0..9,999
constexpr int soil_type_values = 50;           // properties per soil type
constexpr int mapping_table_kinds = 31;        // availability flags of the mapping-table check
constexpr int record_name_size = 1024;         // a working file name holds at most 1,023 characters

// Index of each kind of table in mapping_table_avail.
enum mapping_table_slot {
  avail_roughness = 0,
  avail_interception = 1,
  avail_retention = 2,
  avail_ga_infiltration = 3,
  avail_ga_soil_moisture = 4,
  avail_multi_layer_soil = 5,
  avail_richards_havercamp = 6,
  avail_richards_brooks = 7,
  avail_evapotranspiration = 8,
  avail_sediments = 9,
  avail_sediment_erosion = 10,
  avail_contaminants = 11,
  avail_wetlands = 12,
  avail_overland_boundary = 13,
  avail_gw_wells = 14,
  avail_groundwater = 15,
  avail_gw_boundary = 16,
  avail_area_reduction = 17,
  avail_nsm_nitrogen = 18,
  avail_nsm_phosphorus = 19,
  avail_nsm_other = 20,
  avail_nsm_carbon = 21,
  avail_nsm_dispersion = 22,
  avail_nsm_soil_carbon = 23,
  avail_nsm_soil_nitrogen = 24,
  avail_nsm_soil_phosphorus = 25,
  avail_nsm_gw_nitrogen = 26,
  avail_nsm_gw_phosphorus = 27,
  avail_nsm_gw_other = 28,
  avail_nsm_soil_km = 29,
  avail_nsm_soil_koc = 30,
};

// Date of one precipitation record: year, month, day, hour, minute.
struct rain_date {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
};

// Message and status 4000 for a slot number beyond a fixed table.
void fixed_table_refused(const char* table_name, int k, int capacity);

// A fixed table whose slots are addressed by numbers that come from input:
// at() refuses a slot outside the table (returns false) instead of writing
// past its end.
template <class T, int N>
struct fixed_table {
  T slot[N] = {};
  static constexpr int capacity = N;
  static bool in_range(int k) { return k >= 0 && k < N; }
  T* at(int k) { return in_range(k) ? &slot[k] : nullptr; }
  const T* at(int k) const { return in_range(k) ? &slot[k] : nullptr; }
  // For slot numbers read from input: a slot outside the table prints a
  // message naming the table, stores status 4000 and gives null.
  T* slot_from_input(int k, const char* table_name) {
    if (in_range(k)) return &slot[k];
    fixed_table_refused(table_name, k, N);
    return nullptr;
  }
  T& operator[](int k) { return slot[k]; }
  const T& operator[](int k) const { return slot[k]; }
};

// Header and work data of the radar grids of the current event.
struct radar_grid_record {
  int grid_cols = 0;
  int grid_rows = 0;
  double grid_west = 0.0;
  double grid_north = 0.0;
  double grid_cell_size = 0.0;
  double* rain = nullptr;      // the record's rain_rate array (not owned)
  int cells = 0;
  int radar_ncols = 0;
  int radar_nrows = 0;
  double radar_xll = 0.0;
  double radar_yll = 0.0;
  double radar_cell_size = 0.0;
  double radar_nodata = 0.0;
  double radar_west = 0.0;
  double radar_north = 0.0;
  owning_array<int> map;       // [0..cells] radar cell of each active cell ("torva_to_precip")
  owning_array<double> data;   // [ncols x nrows] current radar grid, mm/h
};

// Sediment switches and the six sediment output files.
struct sed_options_record {
  int soil_erosion_flag = 0;    // working copy of SOIL_EROSION: sediment transport is on
  int soil_erosion = 0;         // erosion option number given with SOIL_EROSION
  int adjust_channel_bed = 0;   // working copy of ADJUST_CHANNEL_BED
  double transport_const1 = 0.0;  // two constants of the overland sediment transport
  double transport_const2 = 0.0;
  int num_sed = 0;              // sediment classes of the mapping-table sediment table
  int net_sed_volume_flag = 0;
  int vol_sed_susp_flag = 0;
  int max_sed_flux_flag = 0;
  // VOL_SED_SUSP, MAX_SED_FLUX, NET_SED_VOLUME, OUTLET_SED_FLUX, OUTLET_SED_TSS, OUT_TSS_LOC
  char vol_sed_susp_name[record_name_size] = {};
  char max_sed_flux_name[record_name_size] = {};
  char net_sed_volume_name[record_name_size] = {};
  char outlet_sed_flux_name[record_name_size] = {};
  char outlet_sed_tss_name[record_name_size] = {};
  char out_tss_loc_name[record_name_size] = {};
  file_handle vol_sed_susp_file;    // also the suspended_sediment_conc map series
  file_handle max_sed_flux_file;    // also the sediment_flux map series
  file_handle net_sed_volume_file;  // also the sediment_volume map series
  file_handle outlet_sed_file;      // outlet sediment flux
  file_handle outlet_tss_file;      // outlet suspended solids
  file_handle tss_loc_out_file;     // suspended solids at the output locations
};

// State of the Sacramento soil-moisture accounting model (mm).
struct sacramento_state_record {
  double uztwc = 0.0;  // contents: upper tension, upper free, lower tension,
  double uzfwc = 0.0;  // lower supplementary free, lower primary free water
  double lztwc = 0.0;
  double lzfsc = 0.0;
  double lzfpc = 0.0;
  double uztwm = 0.0;  // capacities
  double uzfwm = 0.0;
  double lztwm = 0.0;
  double lzfsm = 0.0;
  double lzfpm = 0.0;
  double uzk = 0.0;    // depletion rates per hour step
  double lzsk = 0.0;
  double lzpk = 0.0;
  double zperc = 0.0;  // percolation multiplier and exponent
  double rexp = 0.0;
  double pfree = 0.0;  // share of percolation going straight to lower free water
  double saved = 0.0;  // lower free water held back from the tension store
  double pbase = 0.0;  // lzfsm x lzsk + lzfpm x lzpk
  double outflow = 0.0;  // water that left the store in the last step
  double sac_residual_mm = 0.0;
};

// Soil properties of one soil type (layers of the multi-layer and Richards tables).
struct soil_type_entry {
  double value[soil_type_values] = {};
};

// Layer water contents per cell for the soil constituent model.
struct soil_layer_work_record {
  array2d<double> layer_theta;  // per-cell layer water contents
  int row_count = -1;           // -1 until first sized
  int col_count = 0;
  const double* source = nullptr;
  array1d<double> layer_list1;  // per-layer lists
  array1d<double> layer_list2;
};

void radar_grid_clear(radar_grid_record& r);
void sed_options_clear(sed_options_record& r);
void sed_options_release(sed_options_record& r);
void mapping_table_avail_clear(int* avail);
void sacramento_state_clear(sacramento_state_record& r);
void soil_type_record_clear(soil_type_entry& r);
void soil_layer_work_release(soil_layer_work_record& r);

struct record_files {
  // --- input and output files
  file_handle elevation_file;
  file_handle watershed_mask_file;
  file_handle soil_type_file;
  file_handle raingage_file;
  file_handle soil_moisture_file;
  file_handle roughness_file;
  file_handle hyd_cond_file;
  file_handle contam_map_file;
  file_handle cap_head_file;
  file_handle porosity_file;
  file_handle pore_index_file;
  file_handle residual_sat_file;
  file_handle storage_capacity_file;
  file_handle interception_coeff_file;
  file_handle retention_depth_file;
  file_handle hyd_location_file;
  file_handle gwflux_location_file;
  file_handle depdis_location_file;
  file_handle superlink_node_loc_file;
  file_handle superlink_junc_loc_file;
  file_handle superlink_junc_flow_file;
  file_handle superlink_node_flow_file;
  file_handle hmet_file;
  file_handle hmet_orog_file;
  file_handle albedo_file;
  file_handle veg_height_file;
  file_handle trans_coeff_file;
  file_handle canopy_resist_file;
  file_handle wilting_point_file;
  file_handle sed_location_file;
  file_handle grid_stream_file;
  file_handle dike_map_file;
  file_handle lowspot_in_file;
  file_handle olake_map_file;
  file_handle olake_data_file;
  file_handle sacramento_file;
  file_handle conceptual_gw_file;
  file_handle water_table_file;
  file_handle gw_hotstart_out_file;
  file_handle satsource_out_file;
  file_handle new_bed_elev_file;
  file_handle aquifer_bottom_file;
  file_handle volp_exchange_file;
  file_handle depth_map_file;
  file_handle discharge_map_file;
  file_handle rain_map_file;
  file_handle gw_recharge_cum_map_file;
  file_handle gw_recharge_inc_map_file;
  file_handle inf_depth_map_file;
  file_handle infil_rate_map_file;
  file_handle surf_moist_map_file;
  file_handle out_hyd_file;
  file_handle out_gwflux_file;
  file_handle out_depdis_file;
  file_handle out_dep_file;
  file_handle out_con_file;
  file_handle out_mass_file;
  file_handle theta_location_file;
  file_handle out_theta_file;
  file_handle ml_soil_table_file;
  file_handle out_sed_file;
  file_handle optimize_file;
  file_handle well_location_file;
  file_handle contam_conc_map_file;
  file_handle sig_outlet_hydro_file;
  file_handle lake_output_file;
  // --- channel series outputs
  file_handle chan_depth_file;
  file_handle chan_discharge_file;
  file_handle chan_velocity_file;
  file_handle chan_stage_file;
  file_handle chan_sed_flux_file;
  // --- storm drains
  file_handle storm_sewer_file;
  file_handle grid_pipe_file;
  // --- channel files
  file_handle chan_input_file;
  file_handle chan_depth_in_file;
  file_handle chan_discharge_in_file;
  file_handle chan_depth_out_file;
  file_handle chan_discharge_out_file;
  file_handle link_map_file;
  file_handle hyd_out_file;
  file_handle kvo_hydro_file;
  file_handle out_hyd_reread_file;
  // --- channel point inputs and constituents
  file_handle chan_point_input_file;
  file_handle chan_contam_out_file;
  // --- snow bands
  file_handle snow_band_file;
  // --- soil column, groundwater, overland locations, exchange
  file_handle fyssi_file;
  file_handle adjusted_elev_file;
  file_handle gw_boundary_file;
  file_handle gw_hycond_file;
  file_handle gw_flux_bound_file;
  file_handle gw_porosity_file;
  file_handle well_level_out_file;
  file_handle ov_depth_loc_file;
  file_handle ov_wse_loc_file;
  file_handle ov_depth_out_file;
  file_handle ov_wse_out_file;
  file_handle gw_head_map_file;
  file_handle mask_map_file;
  file_handle evap_out_file;
  file_handle volp_day_file;
  file_handle qor_precip_sum_file;
  // --- flood, area reduction, snow water
  file_handle area_reduction_file;
  file_handle flood_grid_map_file;
  file_handle flood_stream_file;
  file_handle swe_map_file;
  file_handle init_swe_file;
  // --- hotstarts, pipes, nutrients
  file_handle initial_depth_file;
  file_handle ov_hotstart_file;
  file_handle ov_hotstart_out_file;
  file_handle soil_moist_hotstart_file;
  file_handle sm_hotstart_out_file;
  file_handle pipe_head_file;
  file_handle pipe_tile_file;
  file_handle pipe_flow_file;
  file_handle total_chan_n_file;
  file_handle total_chan_p_file;
  file_handle total_chan_kn_file;

  // --- embedded sub-records and fixed tables
  fixed_table<rain_date, rain_record_capacity> rain_record_date;
  owning_array2d<char> radar_filenames;  // table of radar grid file names; null until made
  radar_grid_record radar_grid;
  fixed_table<double, event_start_capacity> event_start_times;
  sed_options_record sed_options;
  int mapping_table_avail[mapping_table_kinds] = {};
  sacramento_state_record sacramento_state;
  fixed_table<soil_type_entry, soil_type_capacity> soil_type_record;
  soil_layer_work_record soil_layer_work;

  record_files() = default;
  ~record_files();
  record_files(const record_files&) = delete;
  record_files& operator=(const record_files&) = delete;
};

struct model_record;

// The one list of the record's file handles, in record order (the summary
// file among them, the six handles of the sediment options last): what the
// end of a run walks to close every file still open.
std::size_t record_handle_count();
file_handle& record_handle(model_record* rec, std::size_t k);
// Closes every handle of the list that is still open; returns how many it closed.
int close_record_handles(model_record* rec);
