// The project-file vocabulary: every keyword with the kind of value it takes
// and the card-block fields it fills, looked up by lower-cased keyword. The
// project-file reader and the project-folder scan look cards up here.
#include "input/card_table.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "base/base.h"
#include "transport/transport.h"

namespace {

// These macros turn a field name into a small function that returns a reference to that field in
// whatever card block it is given. The lambdas capture nothing, so they convert to plain function
// pointers and one fixed table can serve different blocks. The prefix picks options, run or rain;
// the suffix I, R or T picks int, double or string. A field of the wrong type does not compile,
// since the reference could not bind to it. Nested fields such as xy_output.ovdep_name work too.
#define PO_I(f) [](card_context& c) -> int& { return c.options.f; }
#define PO_R(f) [](card_context& c) -> double& { return c.options.f; }
#define PO_T(f) [](card_context& c) -> std::string& { return c.options.f; }
#define RUN_I(f) [](card_context& c) -> int& { return c.run.f; }
#define RUN_R(f) [](card_context& c) -> double& { return c.run.f; }
#define RAIN_I(f) [](card_context& c) -> int& { return c.rain.f; }
#define RAIN_R(f) [](card_context& c) -> double& { return c.rain.f; }
#define RAIN_T(f) [](card_context& c) -> std::string& { return c.rain.f; }

// Sets what the builders below have in common; each then adds the members its kind needs. Members
// not set here must start out null or zero in card_entry itself, because raise and
// store_card_defaults test the function pointers against null. apply_card does not test the main
// field, so a builder has to supply the one that its kind writes.
card_entry make_entry(const char* keyword, card_kind kind) {
  card_entry e;
  e.keyword = keyword;
  e.kind = kind;
  return e;
}

// A card without a value: field = value, flag raised.
card_entry flag_card(const char* keyword, int_field_fn field, int_field_fn flag, int value) {
  // The value need not be 1, and cards may share a field as alternatives: RAIN_INV_DISTANCE stores
  // 0 and RAIN_THIESSEN stores 1 in gage_interpolation, so the one applied last decides. The flag
  // is a second field that is set to 1 whatever the value: CHAN_EXPLIC stores 3 in channel_method
  // and 1 in non_ortho_channels.
  card_entry e = make_entry(keyword, card_kind::flag);
  e.int_field = field;
  e.flag = flag;
  e.value = value;
  return e;
}

// The optional flag records that the card was given, which the number alone cannot show when it
// equals the field's starting value. FLUSH_BUFFER has such a flag; ROWS goes without.
card_entry int_card(const char* keyword, int_field_fn field, int_field_fn flag = nullptr) {
  card_entry e = make_entry(keyword, card_kind::int_value);
  e.int_field = field;
  e.flag = flag;
  return e;
}

// Works as int_card does, with a double. GMT shows why a flag is useful: 0 is a possible value, so
// gmt_flag is needed to tell "GMT 0" from a project without the card.
card_entry real_card(const char* keyword, real_field_fn field, int_field_fn flag = nullptr) {
  card_entry e = make_entry(keyword, card_kind::real_value);
  e.real_field = field;
  e.flag = flag;
  return e;
}

// The second flag is for a card that also switches something else on: HMET_OROG_GAGES raises its
// own flag and orogvar_hmet, so it includes what the OROGVAR_HMET card does. A flag may also be a
// choice between sources: PRECIP_FILE raises rainfall_source to 1, where PRECIP_UNIF stores 0.
card_entry token_card(const char* keyword, text_field_fn field, int_field_fn flag = nullptr,
                      int_field_fn flag2 = nullptr) {
  card_entry e = make_entry(keyword, card_kind::token);
  e.text_field = field;
  e.flag = flag;
  e.flag2 = flag2;
  return e;
}

// Differs from token_card when the value is absent: the flag is still raised, but the name already
// in the field is kept instead of being overwritten. MOISTURE is the card that uses it.
card_entry token_keep_name_card(const char* keyword, text_field_fn field, int_field_fn flag) {
  card_entry e = token_card(keyword, field, flag);
  e.kind = card_kind::token_keep_name;
  return e;
}

// The strictest of the three name cards: without a value, neither the name nor the flag changes,
// so a bare GW_BOUNDFILE has the same effect as leaving the card out.
card_entry token_if_present_card(const char* keyword, text_field_fn field, int_field_fn flag) {
  card_entry e = token_card(keyword, field, flag);
  e.kind = card_kind::token_if_present;
  return e;
}

// The keyword is copied into the entry, so it may be a temporary such as "OV_INIT_" + s. The text
// is kept as a pointer and has to outlive the table, which string literals do. The index and text
// let one handler serve many keywords; what they mean is up to the handler.
card_entry special_card(const std::string& keyword, card_handler_fn handler, int index = 0,
                        const char* text = "") {
  card_entry e;
  e.keyword = keyword;
  e.kind = card_kind::special;
  e.handler = handler;
  e.index = index;
  e.text = text;
  return e;
}

// A card handled by its own handler that sets one int field.
card_entry special_int_card(const char* keyword, card_handler_fn handler, int_field_fn field) {
  // The field serves twice: the handler writes its result through it, and store_card_defaults uses
  // it for the default. A special card that is to have a default must therefore be built here,
  // since special_card leaves the field empty.
  card_entry e = special_card(keyword, handler);
  e.int_field = field;
  return e;
}

// Keeps the keyword in the vocabulary, so find_card returns an entry instead of null and a caller
// can tell an accepted card from an unknown one. apply_card then does nothing with it.
card_entry no_effect_card(const char* keyword) { return make_entry(keyword, card_kind::no_effect); }

// Nutrient species in the order of the nutrient object's tables.
const char* const water_species[nsm_water_species] = {"NO2", "NO3", "NH4", "ON",  "OP",
                                                      "DP",  "ALG", "CBOD", "DO"};
// The order fixes where the constants are stored: species i uses slot i for KM and 6 + i for KOC
// in the twelve-value array that card_soil_nutrient_constant creates. Reordering or extending the
// list moves values to other slots, so the array's size and its readers have to change with it.
const char* const soil_constant_species[6] = {"NO2", "NO3", "NH4", "ON", "OP", "DP"};

// Returns the whole vocabulary by value, first the cards written out, then the generated nutrient
// families. The order is the one in which store_card_defaults and for_each_card go through it. It
// also matters if a keyword is entered twice, because the lookup keeps the earlier entry.
std::vector<card_entry> build_card_table() {
  // Some keywords are second names for the same fields, such as SACRAMENTO and SACRAMENTO_PARS.
  // Others share only the name field: EXPLIC_BACKWATER and WRITE_CHAN_HOTSTART both fill
  // explic_backwater but raise different flags, so the flag tells which use is meant. A default
  // does not raise the card's flag: M_LAKE starts at 10.0 while m_lake_flag waits for the card.
  // Fields without by_default get no starting value from this table.
  std::vector<card_entry> t = {
      // run control, grid and time
      special_card("UNITS", card_units),
      real_card("GRIDSIZE", RUN_R(gridsize)),
      int_card("ROWS", RUN_I(rows)),
      int_card("COLS", RUN_I(cols)),
      int_card("TOT_TIME", RUN_I(tot_time)),
      real_card("TIMESTEP", RUN_R(timestep)),
      real_card("ST_TIME_STEP", RUN_R(st_time_step)),
      special_card("START_DATE", card_start_date),
      special_card("START_TIME", card_start_time),
      special_card("END_TIME", card_end_time),
      flag_card("LONG_TERM", PO_I(long_term), nullptr, 1),
      flag_card("STRICT_JULIAN_DATE", PO_I(strict_julian_date), nullptr, 1),
      real_card("EVENT_MIN_Q", PO_R(event_min_q)).by_default(0.1),
      int_card("OUTROW", RUN_I(outrow)),
      int_card("OUTCOL", RUN_I(outcol)),
      real_card("OUTSLOPE", RUN_R(outslope)),
      real_card("LATITUDE", RUN_R(latitude)),
      real_card("LONGITUDE", RUN_R(longitude)),
      real_card("GMT", RUN_R(gmt), RUN_I(gmt_flag)),
      flag_card("QOUT_CFS", RUN_I(qout_cfs), nullptr, 1),
      flag_card("QUIET", RUN_I(quiet), nullptr, 1),
      special_card("SUPER_QUIET", card_super_quiet),
      int_card("SUPPRESS_PRINTING", PO_I(suppress_printing)),
      special_card("NUM_THREADS", card_num_threads),
      flag_card("PAUSE", PO_I(pause), nullptr, 1),
      int_card("FLUSH_BUFFER", PO_I(flush_buffer), PO_I(flush_buffer_flag)),
      special_card("PROJECT_FOLDER", card_project_folder),
      special_card("PROJECT_PATH", card_project_folder),
      special_card("REPLACE_FOLDER", card_output_folder),
      special_card("OUTPUT_FOLDER", card_output_folder),
      special_card("REPLACE_PARAMS", card_replace_params),
      special_card("REPLACE_VALS", card_replace_vals),
      special_card("REPLACE_LINE", card_replace_line),
      special_card("TIME_SERIES_FILE", card_time_series_file),
      special_card("ELEV_SERIES_FILE", card_elev_series_file),
      // input grids and tables
      token_card("WATERSHED_MASK", PO_T(watershed_mask)),
      token_card("ELEVATION", PO_T(elevation)),
      token_card("MAPPING_TABLE", PO_T(mapping_table), PO_I(mapping_table_flag)),
      token_card("ST_MAPPING_TABLE", PO_T(st_mapping_table), PO_I(st_mapping_table_flag)),
      token_card("MATERIALS", PO_T(materials)),
      token_card("SOIL_TYPE_MAP", PO_T(soil_type_map)),
      token_card("SOIL_LAYER_INPUT_FILE", PO_T(soil_layer_input_file)),
      // precipitation
      flag_card("PRECIP_UNIF", RAIN_I(rainfall_source), nullptr, 0),
      token_card("PRECIP_FILE", RAIN_T(precip_file), RAIN_I(rainfall_source)),
      real_card("RAIN_INTENSITY", RAIN_R(rain_intensity)),
      int_card("RAIN_DURATION", RAIN_I(rain_duration)),
      flag_card("RAIN_INV_DISTANCE", RAIN_I(gage_interpolation), nullptr, 0),
      flag_card("RAIN_THIESSEN", RAIN_I(gage_interpolation), nullptr, 1),
      flag_card("RADAR_MM", PO_I(radar_mm), nullptr, 1),
      // weather, evapotranspiration and snow
      token_card("HMET_SURFAWAYS", PO_T(hmet_file_name), PO_I(hmet_surfaways_flag)),
      token_card("HMET_SAMSON", PO_T(hmet_file_name), PO_I(hmet_samson_flag)),
      token_card("HMET_KAL", PO_T(hmet_file_name), PO_I(hmet_kal_flag)),
      token_card("HMET_ASCII", PO_T(hmet_file_name), PO_I(hmet_ascii_flag)),
      token_card("HMET_ASCII_PET", PO_T(hmet_file_name), PO_I(hmet_ascii_pet_flag)),
      token_card("HMET_OROG_GAGES", PO_T(hmet_orog_gages), PO_I(hmet_orog_gages_flag), PO_I(orogvar_hmet)),
      flag_card("OROGVAR_HMET", PO_I(orogvar_hmet), nullptr, 1),
      real_card("HMET_ELEV_GAGE", PO_R(hmet_elev_gage), PO_I(hmet_elev_gage_flag)),
      real_card("HMET_LAPSE_RATE", PO_R(hmet_lapse_rate), PO_I(hmet_lapse_rate_flag)),
      flag_card("ET_CALC_PENMAN", PO_I(et_calc_penman), nullptr, 1),
      flag_card("ET_CALC_DEARDORFF", PO_I(et_calc_deardorff), nullptr, 1),
      token_card("ALBEDO", PO_T(albedo), PO_I(albedo_flag)),
      token_card("VHEIGHT", PO_T(vheight), PO_I(vheight_flag)),
      token_card("TCOEFF", PO_T(tcoeff), PO_I(tcoeff_flag)),
      token_card("CANOPY", PO_T(canopy), PO_I(canopy_flag)),
      token_card("WILTING_POINT", PO_T(wilting_point), PO_I(wilting_point_flag)),
      flag_card("SEASONAL_RS", PO_I(seasonal_rs), nullptr, 1),
      real_card("SOIL_MOIST_DEPTH", PO_R(soil_moist_depth)).by_default(0.4),
      real_card("TOP_LAYER_DEPTH", PO_R(top_layer_depth)),
      real_card("MIXING_LAYER_DEPTH", PO_R(mixing_layer_depth)),
      real_card("SNOW_ROUGHNESS", PO_R(snow_roughness), PO_I(snow_roughness_flag)),
      real_card("SNOW_DARCY", PO_R(snow_darcy), PO_I(snow_darcy_flag)),
      real_card("SNOW_REYNOLDS", PO_R(snow_reynolds), PO_I(snow_reynolds_flag)),
      flag_card("SNOW_NO_INFILTRATE", PO_I(snow_no_infiltrate), nullptr, 1),
      special_card("INIT_SWE_DEPTH", card_init_swe_depth),
      token_card("SNOW_SWE_FILE", PO_T(snow_swe_file), PO_I(snow_swe_file_flag)),
      token_card("SNOW_TEMP", PO_T(snow_temp), PO_I(snow_temp_flag)),
      real_card("SNOW_TEMP_BASE", PO_R(snow_temp_base), PO_I(snow_temp_base_flag)),
      flag_card("NWSRFS_SNOW", PO_I(nwsrfs_snow), nullptr, 1),
      flag_card("EB_SNOW", PO_I(eb_snow), nullptr, 1),
      flag_card("NWSRFS_RETENTION", PO_I(nwsrfs_retention), nullptr, 1),
      special_card("VARNS_WAVES", card_varns_waves),
      special_card("SNAP_RETENTION", card_snap_retention),
      flag_card("VERT_SNOW_RETENTION", PO_I(varns_waves), nullptr, 2),
      flag_card("ROUTE_LAT_SNOW", PO_I(route_lat_snow), nullptr, 1),
      token_card("NWSRFS_ELEV_SNOW", PO_T(nwsrfs_elev_snow), PO_I(nwsrfs_elev_snow_flag)),
      real_card("NWSRFS_MF_MAX", PO_R(nwsrfs_mf_max), PO_I(nwsrfs_mf_max_flag)),
      real_card("NWSRFS_MF_MIN", PO_R(nwsrfs_mf_min), PO_I(nwsrfs_mf_min_flag)),
      real_card("NWSRFS_FR_USE", PO_R(nwsrfs_fr_use), PO_I(nwsrfs_fr_use_flag)),
      real_card("NWSRFS_SCF", PO_R(nwsrfs_scf), PO_I(nwsrfs_scf_flag)),
      real_card("NWSRFS_TIPM", PO_R(nwsrfs_tipm), PO_I(nwsrfs_tipm_flag)),
      real_card("NWSRFS_NMF", PO_R(nwsrfs_nmf), PO_I(nwsrfs_nmf_flag)),
      real_card("NWSRFS_FUA", PO_R(nwsrfs_fua), PO_I(nwsrfs_fua_flag)),
      real_card("NWSRFS_PLWHC", PO_R(nwsrfs_plwhc), PO_I(nwsrfs_plwhc_flag)),
      // overland surface
      special_int_card("OVERTYPE", card_overtype, PO_I(overtype)).by_default(2),
      real_card("MANNING_N", PO_R(manning_n), PO_I(manning_n_flag)),
      token_card("ROUGHNESS", PO_T(roughness), PO_I(roughness_flag)),
      token_card("INITIAL_DEPTH", PO_T(initial_depth), PO_I(initial_depth_flag)),
      token_card("OV_INIT_DEPTH", PO_T(ov_init_depth), PO_I(ov_init_depth_flag)),
      token_card("READ_OV_HOTSTART", PO_T(ov_init_depth), PO_I(ov_init_depth_flag)),
      token_card("WRITE_OV_HOTSTART", PO_T(write_ov_hotstart), PO_I(write_ov_hotstart_flag)),
      flag_card("INTERCEPTION", PO_I(storage_capacity_flag), PO_I(interception_coeff_flag), 1),
      token_card("STORAGE_CAPACITY", PO_T(storage_capacity), PO_I(storage_capacity_flag)),
      token_card("INTERCEPTION_COEFF", PO_T(interception_coeff), PO_I(interception_coeff_flag)),
      real_card("RETENTION", PO_R(retention), PO_I(retention_flag)),
      special_card("RETEN_DEPTH", card_reten_depth),
      token_card("AREA_REDUCTION", PO_T(area_reduction_name), PO_I(area_reduction_flag)),
      real_card("UNIF_AREA_REDUCTION", PO_R(unif_area_reduction), PO_I(unif_area_reduction_flag)),
      flag_card("OV_BOUNDARY", PO_I(ov_boundary), nullptr, 1),
      flag_card("OVERLAND_BACKWATER", PO_I(overland_backwater), nullptr, 1),
      token_card("DIKE_MAP", PO_T(dike_map), PO_I(dike_map_flag)),
      token_card("EMBANKMENT", PO_T(dike_map), PO_I(dike_map_flag)),
      token_card("LOWSPOT_FILE", PO_T(lowspot_file), PO_I(lowspot_file_flag)),
      token_card("OVERLAND_LAKE_MAP", PO_T(overland_lake_map), PO_I(overland_lake_map_flag)),
      token_card("OVERLAND_LAKE_FILE", PO_T(overland_lake_file)),
      token_card("OV_PUMP", PO_T(ov_pump), PO_I(ov_pump_flag)),
      real_card("INIT_ELEV_HEAD", PO_R(init_elev_head), PO_I(init_elev_head_flag)),
      // infiltration and soil water
      flag_card("GREEN_AMPT", RUN_I(infiltration_method), nullptr, 1),
      flag_card("INF_REDIST", RUN_I(infiltration_method), nullptr, 2),
      flag_card("INF_LAYERED_SOIL", RUN_I(infiltration_method), nullptr, 3),
      flag_card("INF_RICHARDS", RUN_I(infiltration_method), nullptr, 4),
      flag_card("NO_CONT_INF_REDIST", PO_I(no_cont_inf_redist), nullptr, 1),
      token_card("CONDUCTIVITY", PO_T(conductivity), PO_I(conductivity_flag)),
      token_card("CAPILLARY", PO_T(capillary), PO_I(capillary_flag)),
      token_card("POROSITY", PO_T(porosity), PO_I(porosity_flag)),
      token_card("PORE_INDEX", PO_T(pore_index), PO_I(pore_index_flag)),
      token_card("RESIDUAL_SAT", PO_T(residual_sat), PO_I(residual_sat_flag)),
      token_keep_name_card("MOISTURE", PO_T(moisture), PO_I(moisture_flag)),
      token_card("READ_SM_HOTSTART", PO_T(read_sm_hotstart), PO_I(read_sm_hotstart_flag)),
      token_card("WRITE_SM_HOTSTART", PO_T(write_sm_hotstart), PO_I(write_sm_hotstart_flag)),
      real_card("RICHARDS_WEIGHT", PO_R(richards_weight)).by_default(1.0),
      real_card("RICHARDS_DTHETA_MAX", PO_R(richards_dtheta_max)).by_default(0.0025),
      int_card("RICHARDS_ITER_MAX", PO_I(richards_iter_max)).by_default(1),
      special_int_card("RICHARDS_K_OPTION", card_richards_k_option, PO_I(richards_k_option))
          .by_default(2),
      special_int_card("RICHARDS_C_OPTION", card_richards_c_option, PO_I(richards_c_option)),
      special_int_card("RICHARDS_UPPER_OPTION", card_richards_upper_option,
                       PO_I(richards_upper_option))
          .by_default(1),
      // channel and pipe networks
      flag_card("CHAN_PREISS", RUN_I(channel_method), nullptr, 1),
      flag_card("CHAN_DRAIN", RUN_I(channel_method), nullptr, 2),
      flag_card("CHAN_EXPLIC", RUN_I(channel_method), PO_I(non_ortho_channels), 3),
      flag_card("DIFFUSIVE_WAVE", RUN_I(channel_method), PO_I(non_ortho_channels), 3),
      flag_card("CHAN_MESH", RUN_I(channel_method), nullptr, 4),
      flag_card("CHAN_BACKWATER", RUN_I(channel_method), nullptr, 5),
      flag_card("NON_ORTHO_CHANNELS", PO_I(non_ortho_channels), nullptr, 1),
      real_card("MAX_COURANT_NUMBER", PO_R(max_courant_number)).by_default(0.04),
      token_card("CHANNEL_INPUT", PO_T(channel_input)),
      token_card("SECTION_TABLE", PO_T(section_table)),
      token_card("STREAM_CELL", PO_T(stream_cell)),
      token_card("LINKS", PO_T(links)),
      token_card("NODES", PO_T(nodes)),
      flag_card("OVERBANK_FLOW", PO_I(overbank_flow), nullptr, 1),
      real_card("OVERBANK_MAX_DV", PO_R(overbank_max_dv), PO_I(overbank_max_dv_flag)),
      flag_card("HEAD_BOUND", PO_I(head_bound), nullptr, 1),
      real_card("BOUND_DEPTH", PO_R(bound_depth)),
      token_card("BOUND_TS", PO_T(bound_ts), PO_I(bound_ts_flag)),
      real_card("K_RIVER", PO_R(k_river)),
      real_card("M_RIVER", PO_R(m_river), PO_I(m_river_flag)),
      real_card("M_LAKE", PO_R(m_lake), PO_I(m_lake_flag)).by_default(10.0),
      flag_card("STREAM_LOSS", PO_I(stream_loss), nullptr, 1),
      token_card("EXPLIC_BACKWATER", PO_T(explic_backwater), PO_I(explic_backwater_flag)),
      token_card("WRITE_CHAN_HOTSTART", PO_T(explic_backwater), PO_I(write_chan_hotstart)),
      token_card("EXPLIC_HOTSTART", PO_T(explic_hotstart), PO_I(explic_hotstart_flag)),
      token_card("READ_CHAN_HOTSTART", PO_T(explic_hotstart), PO_I(read_chan_hotstart_flag)),
      flag_card("HOTSTART_IS_DEPTH", PO_I(hotstart_is_depth), nullptr, 1),
      real_card("FIRST_ORDER_CHAN_Q", PO_R(first_order_chan_q)),
      token_card("CHAN_POINT_INPUT", PO_T(chan_point_input)),
      token_card("LAKE_PUMP", PO_T(lake_pump), PO_I(lake_pump_flag)),
      token_card("DIS_PROFILE", PO_T(dis_profile)),
      token_card("DIS_PROFILE_OUT", PO_T(dis_profile_out)),
      token_card("WAT_SURF_PROFILE", PO_T(wat_surf_profile)),
      token_card("WAT_SURF_PROFILE_OUT", PO_T(wat_surf_profile_out)),
      token_card("STORM_SEWER", PO_T(storm_sewer), PO_I(storm_sewer_flag)),
      token_card("GRID_PIPE", PO_T(grid_pipe)),
      flag_card("SUPERLINK_C_OPT", PO_I(superlink_c_opt), nullptr, 1),
      flag_card("HIGH_HEAD_RELEASE", PO_I(high_head_release), nullptr, 1),
      flag_card("SUPERLINK_DRAINMOD", PO_I(superlink_drainmod), nullptr, 1),
      token_card("PIPE_FLOW", PO_T(pipe_flow), PO_I(pipe_flow_flag)),
      token_card("PIPE_HEAD", PO_T(pipe_head), PO_I(pipe_head_flag)),
      token_card("PIPE_TILE", PO_T(pipe_tile), PO_I(pipe_tile_flag)),
      token_card("SUPERLINK_JUNC_LOCATION", PO_T(superlink_junc_location), PO_I(superlink_junc_location_flag)),
      token_card("SUPERLINK_NODE_LOCATION", PO_T(superlink_node_location), PO_I(superlink_node_location_flag)),
      token_card("SUPERLINK_JUNC_FLOW", PO_T(superlink_junc_flow), PO_I(superlink_junc_flow_flag)),
      token_card("SUPERLINK_NODE_FLOW", PO_T(superlink_node_flow), PO_I(superlink_node_flow_flag)),
      // groundwater and soil-moisture accounting
      flag_card("GW_SIMULATION", PO_I(gw_simulation), nullptr, 1),
      token_card("WATER_TABLE", PO_T(water_table), PO_I(water_table_flag)),
      token_card("AQUIFER_BOTTOM", PO_T(aquifer_bottom)),
      real_card("AQUIFER_DELTA_Z", PO_R(aquifer_delta_z)).by_default(-999.9),
      flag_card("GW_ASSIGN_THETA", PO_I(gw_assign_theta), nullptr, 1),
      int_card("GW_LSOR_DIR", PO_I(gw_lsor_dir)),
      real_card("GW_TIMESTEP", PO_R(gw_timestep)).by_default(1.0),
      real_card("GW_LSOR_CON", PO_R(gw_lsor_con)).by_default(0.00001),
      real_card("SINGLE_UNSAT_SAT", PO_R(single_unsat_sat)).by_default(0.75),
      real_card("GW_LEAKAGE_RATE", PO_R(gw_leakage_rate)),
      real_card("GW_RELAX_COEFF", PO_R(gw_relax_coeff), PO_I(gw_relax_coeff_flag)),
      real_card("GW_UNIF_POROSITY", PO_R(gw_unif_porosity), PO_I(gw_unif_porosity_flag)),
      token_card("GW_POROSITY_MAP", PO_T(gw_porosity_map), PO_I(gw_porosity_map_flag)),
      real_card("GW_UNIF_HYCOND", PO_R(gw_unif_hycond), PO_I(gw_unif_hycond_flag)),
      token_card("GW_HYCOND_MAP", PO_T(gw_hycond_map), PO_I(gw_hycond_map_flag)),
      token_if_present_card("GW_BOUNDFILE", PO_T(gw_boundfile), PO_I(gw_boundfile_flag)),
      token_card("GW_FLUXBOUNDTABLE", PO_T(gw_fluxboundtable), RUN_I(gw_fluxboundtable_flag)),
      token_card("GW_FLUX_BOUNDTABLE", PO_T(gw_fluxboundtable), RUN_I(gw_fluxboundtable_flag)),
      token_card("GW_OUTPUT", PO_T(gw_output), PO_I(gw_output_flag)),
      token_card("GW_WELL_LEVEL", PO_T(gw_well_level), PO_I(gw_well_level_flag)),
      token_card("OUT_WELL_LOCATION", PO_T(out_well_location)),
      flag_card("USE_WELLS", PO_I(use_wells), nullptr, 1),
      token_card("SACRAMENTO", PO_T(sacramento), PO_I(sacramento_flag)),
      token_card("SACRAMENTO_PARS", PO_T(sacramento), PO_I(sacramento_flag)),
      flag_card("TOPO_INDEX", PO_I(topo_index), nullptr, 1),
      token_card("CONCEPTUAL_GW", PO_T(conceptual_gw), PO_I(conceptual_gw_flag)),
      flag_card("TOPO_INDEX_CGS", PO_I(topo_index_cgs), nullptr, 1),
      // sediment
      int_card("SOIL_EROSION", PO_I(soil_erosion), PO_I(soil_erosion_flag)).by_default(1),
      flag_card("ADJUST_CHANNEL_BED", PO_I(adjust_channel_bed), nullptr, 1),
      token_card("ADJUST_ELEV", PO_T(adjust_elev), PO_I(adjust_elev_flag)),
      token_card("IN_SED_LOC", PO_T(in_sed_loc), PO_I(in_sed_loc_flag)),
      token_card("VOL_SED_SUSP", PO_T(vol_sed_susp), PO_I(vol_sed_susp_flag)),
      token_card("MAX_SED_FLUX", PO_T(max_sed_flux), PO_I(max_sed_flux_flag)),
      token_card("NET_SED_VOLUME", PO_T(net_sed_volume), PO_I(net_sed_volume_flag)),
      token_card("OUTLET_SED_FLUX", PO_T(outlet_sed_flux)),
      token_card("OUTLET_SED_TSS", PO_T(outlet_sed_tss), PO_I(outlet_sed_tss_flag)),
      token_card("OUT_TSS_LOC", PO_T(out_tss_loc), PO_I(out_tss_loc_flag)),
      token_card("OUT_SED_LOC", PO_T(out_sed_loc)),
      real_card("SAND_SIZE", PO_R(sand_size)),
      real_card("SILT_SIZE", PO_R(silt_size)),
      real_card("CLAY_SIZE", PO_R(clay_size)),
      real_card("WATER_TEMP", PO_R(water_temp)),
      real_card("SED_POROSITY", PO_R(sed_porosity)),
      token_card("SOIL_ERODABILITY", PO_T(soil_erodability)),
      token_card("CROP_MANAGEMENT", PO_T(crop_management)),
      token_card("CONSERVATION_PRACTICE", PO_T(conservation_practice)),
      token_card("SAND_MAP", PO_T(sand_map)),
      token_card("SILT_MAP", PO_T(silt_map)),
      // contaminants
      token_card("CONTAM_MAP", PO_T(contam_map), PO_I(contam_map_flag)),
      flag_card("OV_CON_TRANS", PO_I(ov_con_trans), nullptr, 1),
      flag_card("CHAN_CON_TRANS", PO_I(chan_con_trans), nullptr, 1),
      flag_card("SOIL_CON_TRANS", PO_I(soil_con_trans), nullptr, 1),
      flag_card("SOIL_CONTAM", PO_I(soil_con_trans), nullptr, 1),
      flag_card("SOIL_STATIC_CONC", PO_I(soil_static_conc), nullptr, 1),
      flag_card("SEDIMENT_CONTAM", PO_I(sediment_contam), nullptr, 1),
      flag_card("ALL_CONTAM_OUTPUT", PO_I(all_contam_output), nullptr, 1),
      token_card("OV_POINT_SOURCE", PO_T(ov_point_source), PO_I(ov_point_source_flag)),
      token_card("OV_CON_MAP", PO_T(ov_con_map), PO_I(ov_con_map_flag)),
      real_card("OV_DECAY_COEF", PO_R(ov_decay_coef)),
      real_card("OV_DISP_COEF", PO_R(ov_disp_coef)),
      real_card("OV_MASS_LOAD", PO_R(ov_mass_load)),
      real_card("OV_UPTAKE_RATE", PO_R(ov_uptake_rate)),
      real_card("KINETICS_TIMESTEP_FACTOR", PO_R(kinetics_timestep_factor)).by_default(1.0),
      real_card("SOIL_KINETICS_TIMESTEP_FACTOR", PO_R(soil_kinetics_timestep_factor)),
      real_card("CHAN_DECAY_COEF", PO_R(chan_decay_coef)),
      real_card("CHAN_DISP_COEF", PO_R(chan_disp_coef)),
      real_card("INIT_CHAN_CONC", PO_R(init_chan_conc)),
      token_card("OUT_CON_LOCATION", PO_T(out_con_location), PO_I(out_con_location_flag)),
      token_card("OUT_MASS_LOCATION", PO_T(out_mass_location), PO_I(out_mass_location_flag)),
      // nutrients (the species families are added from the species table)
      special_card("NUTRIENTS", card_nutrients),
      special_card("AQ_ENV", card_aq_env, 0, "AQ_ENV"),
      token_card("SOURCEFILE", PO_T(sourcefile), PO_I(sourcefile_flag)),
      token_card("TOTAL_OV_N", PO_T(total_ov_n), PO_I(total_ov_n_flag)),
      token_card("TOTAL_OV_P", PO_T(total_ov_p), PO_I(total_ov_p_flag)),
      token_card("TOTAL_CHAN_N", PO_T(total_chan_n), PO_I(total_chan_n_flag)),
      token_card("TOTAL_CHAN_KN", PO_T(total_chan_kn), PO_I(total_chan_kn_flag)),
      token_card("TOTAL_CHAN_P", PO_T(total_chan_p), PO_I(total_chan_p_flag)),
      real_card("CHAN_PH", PO_R(chan_ph)).by_default(7.2),
      flag_card("SOILS_NSM_P", PO_I(soils_nsm_p), nullptr, 2),
      flag_card("SOILS_NSM_N", PO_I(soils_nsm_n), nullptr, 2),
      flag_card("SOILS_NSM_C", PO_I(soils_nsm_c), nullptr, 2),
      // output
      token_card("SUMMARY", PO_T(summary)),
      token_card("OUTLET_HYDRO", PO_T(outlet_hydro)),
      token_card("SIG_OUTLET_HYDRO", PO_T(sig_outlet_hydro), PO_I(sig_outlet_hydro_flag)),
      token_card("KVO_HYDRO", PO_T(kvo_hydro), PO_I(kvo_hydro_flag)),
      real_card("HYD_FREQ", RUN_R(hyd_freq)),
      int_card("MAP_FREQ", RUN_I(map_freq)),
      int_card("MAP_TYPE", RUN_I(map_type)),
      token_card("DEPTH", PO_T(depth), PO_I(depth_flag)),
      token_card("DISCHARGE", PO_T(discharge), PO_I(discharge_flag)),
      token_card("INF_DEPTH", PO_T(inf_depth), PO_I(inf_depth_flag)),
      token_card("SURF_MOIST", PO_T(surf_moist), PO_I(surf_moist_flag)),
      token_card("RATE_OF_INFIL", PO_T(rate_of_infil), PO_I(rate_of_infil_flag)),
      token_card("DIS_RAIN", PO_T(dis_rain), PO_I(dis_rain_flag)),
      token_card("GW_RECHARGE_CUM", PO_T(gw_recharge_cum), PO_I(gw_recharge_cum_flag)),
      token_card("GW_RECHARGE_INC", PO_T(gw_recharge_inc), PO_I(gw_recharge_inc_flag)),
      flag_card("INCLUDE_CHANNEL_DEPTH", PO_I(include_channel_depth), nullptr, 1),
      token_card("CHAN_DEPTH", PO_T(chan_depth), PO_I(chan_depth_flag)),
      token_card("CHAN_DISCHARGE", PO_T(chan_discharge), PO_I(chan_discharge_flag)),
      token_card("CHAN_STAGE", PO_T(chan_stage), PO_I(chan_stage_flag)),
      token_card("CHAN_VELOCITY", PO_T(chan_velocity), PO_I(chan_velocity_flag)),
      token_card("CHAN_SED_FLUX", PO_T(chan_sed_flux), PO_I(chan_sed_flux_flag)),
      token_card("IN_HYD_LOCATION", PO_T(in_hyd_location), PO_I(in_hyd_location_flag)),
      token_card("OUT_HYD_LOCATION", PO_T(out_hyd_location)),
      token_card("IN_GWFLUX_LOCATION", PO_T(in_gwflux_location), PO_I(in_gwflux_location_flag)),
      token_card("OUT_GWFLUX_LOCATION", PO_T(out_gwflux_location)),
      token_card("IN_CELLDEPDIS_LOCATION", PO_T(in_celldepdis_location), PO_I(in_celldepdis_location_flag)),
      token_card("OUT_CELLDEPDIS_LOCATION", PO_T(out_celldepdis_location)),
      token_card("IN_THETA_LOCATION", PO_T(in_theta_location), PO_I(in_theta_location_flag)),
      token_card("OUT_THETA_LOCATION", PO_T(out_theta_location)),
      token_card("OUT_DEP_LOCATION", PO_T(out_dep_location), PO_I(out_dep_location_flag)),
      token_card("OVERLAND_DEPTH_LOCATION", PO_T(overland_depth_location)),
      token_card("OVERLAND_DEPTHS", PO_T(overland_depths), PO_I(overland_depths_flag)),
      token_card("OVERLAND_WSE_LOCATION", PO_T(overland_wse_location)),
      token_card("OVERLAND_WSE", PO_T(overland_wse), PO_I(overland_wse_flag)),
      token_card("FLOOD_GRID", PO_T(flood_grid), PO_I(flood_grid_flag)),
      token_card("FLOOD_STREAM", PO_T(flood_stream), PO_I(flood_stream_flag)),
      token_card("LAKE_OUTPUT", PO_T(lake_output), PO_I(lake_output_flag)),
      token_card("DAILY_OUTPUT", PO_T(daily_output), PO_I(daily_output_flag)),
      token_card("FYSSI", PO_T(fyssi), PO_I(fyssi_flag)),
      token_card("ANALYZERS", PO_T(analyzers), PO_I(analyzers_flag)),
      flag_card("STREAM_INFO", PO_I(stream_info), nullptr, 1),
      special_card("XYBDYOUTPUT_PTS", card_xy_output_points),
      special_card("XYBDYOUTPUT_MASK", card_xy_output_mask),
      token_card("XYBDYOUTPUT_OVDEP", PO_T(xy_output.ovdep_name)),
      token_card("XYBDYOUTPUT_GWHEAD", PO_T(xy_output.gwhead_name)),
      token_card("XYBDYOUTPUT_STFLOW", PO_T(xy_output.stflow_name)),
      token_card("ZENF_FILE", PO_T(zenf_file)),
      token_card("ZENF_BASE_GRID", PO_T(zenf_base_grid)),
      token_card("ZENF_BASE_STREAM", PO_T(zenf_base_stream)),
      token_card("ZENF_DATASETGROUP", PO_T(zenf_datasetgroup)),
      int_card("ZENF_COMPRESSION", PO_I(zenf_compression)),
      token_card("CELL_HYDRO", PO_T(cell_hydro)),
      // XY boundary inputs, read at once
      special_card("XYBDYINPUT_OVDEP", card_xy_input_ovdep),
      special_card("XYBDYINPUT_GWHEAD", card_xy_input_gwhead),
      special_card("XYBDYINPUT_GWHEADINTERP", card_xy_input_gwhead_interp),
      special_card("XYBDYINPUT_STFLOW", card_xy_input_stflow),
      special_card("XYBDYINPUT_STTIMESERIES", card_xy_input_st_series),
      // calibration
      token_card("OPTIMIZE", PO_T(optimize), PO_I(optimize_flag)),
      flag_card("OPTIMIZE_SED", PO_I(optimize_sed), nullptr, 1),
      special_int_card("CALIB_COMP_DATA", card_calib_comp_data, PO_I(calib_comp_data)).by_default(2),
      special_int_card("CALIB_OBJ_FUNC", card_calib_obj_func, PO_I(calib_obj_func)).by_default(2),
      token_card("CALIB_OBS_DATA", PO_T(calib_obs_data)),
      // host and exchange programs
      flag_card("QOR", PO_I(qor), nullptr, 1),
      special_int_card("QOR_EVENT_NUM", card_qor_event_num, PO_I(qor_event_num)).by_default(-1),
      token_card("VOLP", PO_T(volp), PO_I(volp_flag)),
      flag_card("VOLP_FIRST", PO_I(volp_first), nullptr, 1),
      token_card("MOIST_TO_VOLP", PO_T(moist_to_volp), PO_I(moist_to_volp_flag)),
      token_card("KSAT_TO_VOLP", PO_T(ksat_to_volp), PO_I(ksat_to_volp_flag)),
      token_card("ROUGH_TO_VOLP", PO_T(rough_to_volp), PO_I(rough_to_volp_flag)),
      token_card("POROS_TO_VOLP", PO_T(poros_to_volp), PO_I(poros_to_volp_flag)),
      token_card("EROSIVITY_TO_VOLP", PO_T(erosivity_to_volp), PO_I(erosivity_to_volp_flag)),
      token_card("CROP_FACT_TO_VOLP", PO_T(crop_fact_to_volp), PO_I(crop_fact_to_volp_flag)),
      token_card("NET_EROSION_TO_VOLP", PO_T(net_erosion_to_volp), PO_I(net_erosion_to_volp_flag)),
      token_card("MOIST_FROM_VOLP", PO_T(moist_from_volp), PO_I(moist_from_volp_flag)),
      token_card("KSAT_FROM_VOLP", PO_T(ksat_from_volp), PO_I(ksat_from_volp_flag)),
      token_card("ROUGH_FROM_VOLP", PO_T(rough_from_volp), PO_I(rough_from_volp_flag)),
      token_card("EROSIVITY_FROM_VOLP", PO_T(erosivity_from_volp), PO_I(erosivity_from_volp_flag)),
      token_card("CROP_FACT_FROM_VOLP", PO_T(crop_fact_from_volp), PO_I(crop_fact_from_volp_flag)),
      token_card("ET_DEMAND_FROM_VOLP", PO_T(et_demand_from_volp), PO_I(et_demand_from_volp_flag)),
      token_card("Q3_INPUT", PO_T(q3_input), PO_I(q3_input_flag)),
      flag_card("Q3_FLUXES", PO_I(q3_fluxes), nullptr, 1),
      token_card("Q3_NODES_TO_SEGS", PO_T(q3_nodes_to_segs)),
      token_card("Q3_SEGMENT_MAP", PO_T(q3_segment_map)),
      token_card("Q3_SEGMENT_FLUXES", PO_T(q3_segment_fluxes)),
      // display cards: stored, no effect on a run
      flag_card("XWINDOWS", PO_I(xwindows), nullptr, 1),
      flag_card("XRAIN", PO_I(xrain), nullptr, 1),
      flag_card("XGWRECHARGE", PO_I(xgwrecharge), nullptr, 1),
      flag_card("XDEPTH", PO_I(xdepth), nullptr, 1),
      flag_card("XINFDEP", PO_I(xinfdep), nullptr, 1),
      flag_card("XSURF", PO_I(xsurf), nullptr, 1),
      flag_card("XCHAN", PO_I(xchan), nullptr, 1),
      flag_card("XBIG", PO_I(xbig), nullptr, 1),
      int_card("X_FREQ", PO_I(x_freq)).by_default(-1),
      int_card("XWIN_WIDTH", PO_I(xwin_width)).by_default(1000),
      int_card("XWIN_HEIGHT", PO_I(xwin_height)).by_default(660),
      // accepted without effect
      no_effect_card("LAKE"),
      no_effect_card("LAKE_ELEV"),
      no_effect_card("RADAR_INTENSITY"),
      no_effect_card("LAKES_MASK"),
      no_effect_card("LAKES_ELEVATION"),
      no_effect_card("FLINE"),
      no_effect_card("NTR_SUM"),
      no_effect_card("KVO"),
      no_effect_card("METRIC"),
      no_effect_card("SIMULATION_INPUT"),
      // read and echoed, nothing stored
      special_card("ALPHA", card_echo_real, 0, "Alpha"),
      special_card("BETA", card_echo_real, 0, "Beta"),
      special_card("THETA", card_echo_real, 0, "Theta"),
      special_card("CHANNEL_GRIDSIZE", card_echo_real, 0, "Channel grid size"),
      special_card("CHANNEL_DELTAT", card_echo_int, 0, "Channel time step"),
      special_card("DRAIN_TIME", card_echo_int, 0, "Drainage time"),
      special_card("Q_MIN", card_echo_real, 0, "Minimum channel flow"),
      special_card("N_LINKS", card_echo_int, 0, "Number of links"),
      special_card("MAX_NODES", card_echo_int, 0, "Number of nodes"),
  };
  // Nutrient families, generated from the species tables.
  for (int i = 0; i < nsm_water_species; ++i) {
    // A std::string is needed because two char pointers cannot be joined with +. Each pass adds
    // five cards whose index is the species' place in the table: with i = 1 they are OV_INIT_NO3,
    // ST_INIT_NO3, OUT_OV_NO3, OUT_ST_NO3 and OUT_HYD_NO3.
    const std::string s = water_species[i];
    // The last argument is the family name that nutrient_object passes on with status 79 when
    // NUTRIENTS has not come first. It is the same for the whole family, so it does not tell which
    // species card was met.
    t.push_back(special_card("OV_INIT_" + s, card_nsm_ov_init, i, "OV_INIT_XXX"));
    t.push_back(special_card("ST_INIT_" + s, card_nsm_st_init, i, "ST_INIT_XXX"));
    t.push_back(special_card("OUT_OV_" + s, card_nsm_ov_output, i, "OUT_OV_XXX"));
    t.push_back(special_card("OUT_ST_" + s, card_nsm_st_output, i, "OUT_ST_XXX"));
    t.push_back(special_card("OUT_HYD_" + s, card_nsm_hyd_output, i, "OUT_HYD_XXX"));
  }
  // These three use the same handler and array as the OV_INIT cards and take the places right
  // after the nine species, which fill 0 to 8. The numbers are written out, so a tenth species
  // would also claim index 9; they have to move if the species table grows.
  t.push_back(special_card("OV_DOC_INIT", card_nsm_ov_init, 9, "OV_INIT_XXX"));
  t.push_back(special_card("OV_DOC_FOC", card_nsm_ov_init, 10, "OV_INIT_XXX"));
  t.push_back(special_card("OV_DISPERSION", card_nsm_ov_init, 11, "OV_INIT_XXX"));
  for (int i = 0; i < 6; ++i) {
    const std::string s = soil_constant_species[i];
    // KM fills slots 0 to 5 and KOC slots 6 to 11. For NH4, at i = 2, NH4_KM goes to slot 2 and
    // NH4_KOC to slot 8. No text is given, as the handler does not use it.
    t.push_back(special_card(s + "_KM", card_soil_nutrient_constant, i));
    t.push_back(special_card(s + "_KOC", card_soil_nutrient_constant, 6 + i));
  }
  return t;
}

// Owns the entries and an index of pointers into them. The pointers hold only while the vector
// keeps its storage, so entries must not be added, removed or sorted once the index is filled, and
// a copy of this object would still point into the original's vector.
struct card_vocabulary {
  std::vector<card_entry> entries;
  std::unordered_map<std::string, const card_entry*> by_keyword;

  // The vector is complete before the body runs, so the addresses taken below are final. Filling
  // the index while entries were still being pushed could leave it with dangling pointers each
  // time the vector grew.
  card_vocabulary() : entries(build_card_table()) {
    by_keyword.reserve(entries.size());
    for (const card_entry& e : entries) {
      // The key is a lower-cased copy, while the entry keeps its own spelling. Lookups thus do not
      // depend on case, and messages that print the keyword show it as it stands in the table.
      std::string key = e.keyword;
      lower_case(key);
      // emplace does not replace a key that is already there. Should a keyword be entered twice,
      // the first entry answers lookups, while the second is still visited by store_card_defaults
      // and for_each_card, so its default would be the one that stays.
      by_keyword.emplace(key, &e);
    }
  }
};

// The vocabulary is fixed: built once, never changed.
const card_vocabulary& vocabulary() {
  // A local static is built at the first call, which makes the table usable from other static
  // initialisers whatever their order, and C++ guarantees that concurrent first calls build it
  // once. Pointers handed out by find_card stay good because the object lives until the program
  // ends.
  static const card_vocabulary v;
  return v;
}

// A null function means that the card has no such flag, so callers need not test first. A flag is
// only ever set to 1 here; a later card does not lower it through this function.
void raise(card_context& c, int_field_fn f) {
  if (f != nullptr) f(c) = 1;
}

}  // namespace

// The longest value that take_name_token accepts: 1023 characters pass and 1024 stop the run.
// Numbers read with next_int or next_double do not go through this limit.
constexpr std::size_t max_name_length = 1023;

// This set has to agree with the one next_token uses. If the two differed, the length check would
// measure another piece of text than the one that is then taken.
static bool is_separator(char ch) { return ch == ' ' || ch == '\t' || ch == ',' || ch == '\n'; }

// Length of the token next_token would take off the front of the line.
std::size_t next_token_length(const std::string& line) {
  // The line is only measured, never changed, so the caller can refuse a token before it is taken.
  // Leading separators are skipped and not counted.
  std::size_t i = 0;
  while (i < line.size() && is_separator(line[i])) ++i;
  // An empty line or one of separators only has no token. An empty pair of quotes also gives 0, so
  // the result tells the length and not whether a value is present.
  if (i == line.size()) return 0;
  // Inside quotes, blanks and commas belong to the token, and the quotes themselves are not
  // counted. For two blanks followed by "my dir" in quotes, i is 2 and close is 9, which gives 9 -
  // 2 - 1 = 6.
  if (line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    // Without a closing quote the token runs to the end of the line. Putting close one past the
    // last character keeps the formula below right: an opening quote followed by abc has size 4,
    // so 4 - 0 - 1 = 3. A lone quote gives 0.
    if (close == std::string::npos) close = line.size();
    return close - i - 1;
  }
  // An unquoted token ends at the next separator or at the end of the line: for "run1.dat,5" j
  // stops at the comma and the length is 8. A quote further inside such a token counts as an
  // ordinary character.
  std::size_t j = i;
  while (j < line.size() && !is_separator(line[j])) ++j;
  return j - i;
}

// The caller must have lower-cased the keyword, as nothing is converted here: "gridsize" is found,
// "GRIDSIZE" is not. Null means an unknown keyword. The entry belongs to the vocabulary and must
// not be freed.
const card_entry* find_card(const std::string& lower_keyword) {
  const auto& map = vocabulary().by_keyword;
  auto it = map.find(lower_keyword);
  return it == map.end() ? nullptr : it->second;
}

// Has to run before the cards are applied, since it writes without looking at what a field already
// holds and would overwrite values read from the project file. It does not raise flags, so a
// default cannot be mistaken for a card that was given.
void store_card_defaults(card_context& c) {
  for (const card_entry& e : vocabulary().entries) {
    if (!e.has_default) continue;
    // The default is held as a double and goes to the real field if there is one, otherwise it is
    // cut to int: 660 for XWIN_HEIGHT, -1 for X_FREQ. There is no branch for text, and the int
    // field is called without a test, so by_default belongs only on entries with a real or int
    // field.
    if (e.real_field != nullptr)
      e.real_field(c) = e.default_value;
    else
      e.int_field(c) = static_cast<int>(e.default_value);
  }
}

// Visits the cards in table order, not by keyword. The data pointer is handed through untouched:
// since fn is a plain function pointer and cannot carry captures, that is how a caller gets its
// own state into the callback.
void for_each_card(void (*fn)(const card_entry&, void*), void* data) {
  for (const card_entry& e : vocabulary().entries) fn(e, data);
}

// Takes the next name or path off rest into dest and returns nonzero when there was one. A 0 has
// two meanings, no value or a value that is too long, and c.stop separates them. Callers that
// treat a missing value as valid must therefore test c.stop before they act on the 0.
int take_name_token(card_context& c, const std::string& keyword, std::string& rest,
                    std::string& dest) {
  // Clearing first means that an overlong value leaves dest empty and not with the caller's
  // earlier text; option_word relies on this.
  dest.clear();
  // The length is checked before next_token runs, so a refused value is still in rest and nothing
  // of it reaches dest. The limit itself is allowed.
  if (next_token_length(rest) > max_name_length) {
    fail_input(4000,
               "Error: the value of the %s card in the project file is longer than %zu "
               "characters.\n",
               keyword.c_str(), max_name_length);
    report_status(status);
    // This only asks for a stop. Control returns to the caller, which has to leave without storing
    // anything, and whoever applies the cards has to look at c.stop afterwards.
    c.stop = 1;
    return 0;
  }
  return next_token(dest, rest);
}

// Carries out one card: the entry's kind decides how rest, the text after the keyword, is read and
// which fields are written. Nothing is returned; trouble shows in c.stop, which the caller has to
// test after each card. Text left in rest after the value is not examined here.
void apply_card(card_context& c, const card_entry& e, std::string& rest) {
  switch (e.kind) {
    // The value comes from the table, so rest is not read and anything written after such a
    // keyword has no effect.
    case card_kind::flag:
      e.int_field(c) = e.value;
      raise(c, e.flag);
      break;
    case card_kind::int_value: {
      // Starting from 0 gives v a defined value even if next_int does not set it. The result of
      // next_int is not tested, so the field is written and the flag raised in either case, and a
      // default stored earlier is replaced.
      int v = 0;
      next_int(rest, v);
      e.int_field(c) = v;
      raise(c, e.flag);
      break;
    }
    case card_kind::real_value: {
      // Follows the same rule as the int case: a local that starts at 0, then the field and the
      // flag without a test of the result.
      double v = 0.0;
      next_double(rest, v);
      e.real_field(c) = v;
      raise(c, e.flag);
      break;
    }
    case card_kind::token: {
      std::string name;
      take_name_token(c, e.keyword, rest, name);
      // Leaving here keeps the old name and both flags untouched when the value was too long. A
      // value that is merely missing does not stop: the field is overwritten and the flags are
      // raised.
      if (c.stop) return;
      e.text_field(c) = name;
      raise(c, e.flag);
      raise(c, e.flag2);
      break;
    }
    case card_kind::token_keep_name: {
      std::string name;
      const int got = take_name_token(c, e.keyword, rest, name);
      if (c.stop) return;
      // This test is what sets the kind apart from token: a card without a value leaves the stored
      // name in place, yet the flag below is still raised.
      if (got) e.text_field(c) = name;
      raise(c, e.flag);
      break;
    }
    case card_kind::token_if_present: {
      std::string name;
      // No separate stop test is needed, because an overlong value also returns 0 and so skips
      // both the name and the flag.
      if (take_name_token(c, e.keyword, rest, name)) {
        e.text_field(c) = name;
        raise(c, e.flag);
      }
      break;
    }
    case card_kind::no_effect:
      break;
    case card_kind::special:
      // The entry is passed along so that a shared handler can tell its keywords apart by index,
      // text or field. The handler takes what it needs from rest and raises flags itself: flag and
      // flag2 are not looked at for this kind.
      e.handler(c, e, rest);
      break;
  }
}
