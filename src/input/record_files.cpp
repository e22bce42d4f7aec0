// Clearing and teardown of the record's sub-records, and the one list of the
// record's file handles that the end of a run walks to close what is still
// open. Used by the record's construction and teardown and by the output close.
#include "input/record_files.h"

#include <cstdio>
#include <cstring>

#include "base/base.h"
#include "run/model_record.h"

namespace {

using handle_member = file_handle model_record::*;

// Every handle of the record, in record order.
constexpr handle_member handle_list[] = {
    &model_record::elevation_file,
    &model_record::watershed_mask_file,
    &model_record::soil_type_file,
    &model_record::raingage_file,
    &model_record::soil_moisture_file,
    &model_record::roughness_file,
    &model_record::hyd_cond_file,
    &model_record::contam_map_file,
    &model_record::cap_head_file,
    &model_record::porosity_file,
    &model_record::pore_index_file,
    &model_record::residual_sat_file,
    &model_record::storage_capacity_file,
    &model_record::interception_coeff_file,
    &model_record::retention_depth_file,
    &model_record::hyd_location_file,
    &model_record::gwflux_location_file,
    &model_record::depdis_location_file,
    &model_record::superlink_node_loc_file,
    &model_record::superlink_junc_loc_file,
    &model_record::superlink_junc_flow_file,
    &model_record::superlink_node_flow_file,
    &model_record::hmet_file,
    &model_record::hmet_orog_file,
    &model_record::albedo_file,
    &model_record::veg_height_file,
    &model_record::trans_coeff_file,
    &model_record::canopy_resist_file,
    &model_record::wilting_point_file,
    &model_record::sed_location_file,
    &model_record::grid_stream_file,
    &model_record::dike_map_file,
    &model_record::lowspot_in_file,
    &model_record::olake_map_file,
    &model_record::olake_data_file,
    &model_record::sacramento_file,
    &model_record::conceptual_gw_file,
    &model_record::water_table_file,
    &model_record::gw_hotstart_out_file,
    &model_record::satsource_out_file,
    &model_record::new_bed_elev_file,
    &model_record::aquifer_bottom_file,
    &model_record::summary_file,
    &model_record::volp_exchange_file,
    &model_record::depth_map_file,
    &model_record::discharge_map_file,
    &model_record::rain_map_file,
    &model_record::gw_recharge_cum_map_file,
    &model_record::gw_recharge_inc_map_file,
    &model_record::inf_depth_map_file,
    &model_record::infil_rate_map_file,
    &model_record::surf_moist_map_file,
    &model_record::out_hyd_file,
    &model_record::out_gwflux_file,
    &model_record::out_depdis_file,
    &model_record::out_dep_file,
    &model_record::out_con_file,
    &model_record::out_mass_file,
    &model_record::theta_location_file,
    &model_record::out_theta_file,
    &model_record::ml_soil_table_file,
    &model_record::out_sed_file,
    &model_record::optimize_file,
    &model_record::well_location_file,
    &model_record::contam_conc_map_file,
    &model_record::sig_outlet_hydro_file,
    &model_record::lake_output_file,
    &model_record::chan_depth_file,
    &model_record::chan_discharge_file,
    &model_record::chan_velocity_file,
    &model_record::chan_stage_file,
    &model_record::chan_sed_flux_file,
    &model_record::storm_sewer_file,
    &model_record::grid_pipe_file,
    &model_record::chan_input_file,
    &model_record::chan_depth_in_file,
    &model_record::chan_discharge_in_file,
    &model_record::chan_depth_out_file,
    &model_record::chan_discharge_out_file,
    &model_record::link_map_file,
    &model_record::hyd_out_file,
    &model_record::kvo_hydro_file,
    &model_record::out_hyd_reread_file,
    &model_record::chan_point_input_file,
    &model_record::chan_contam_out_file,
    &model_record::snow_band_file,
    &model_record::fyssi_file,
    &model_record::adjusted_elev_file,
    &model_record::gw_boundary_file,
    &model_record::gw_hycond_file,
    &model_record::gw_flux_bound_file,
    &model_record::gw_porosity_file,
    &model_record::well_level_out_file,
    &model_record::ov_depth_loc_file,
    &model_record::ov_wse_loc_file,
    &model_record::ov_depth_out_file,
    &model_record::ov_wse_out_file,
    &model_record::gw_head_map_file,
    &model_record::mask_map_file,
    &model_record::evap_out_file,
    &model_record::volp_day_file,
    &model_record::qor_precip_sum_file,
    &model_record::area_reduction_file,
    &model_record::flood_grid_map_file,
    &model_record::flood_stream_file,
    &model_record::swe_map_file,
    &model_record::init_swe_file,
    &model_record::initial_depth_file,
    &model_record::ov_hotstart_file,
    &model_record::ov_hotstart_out_file,
    &model_record::soil_moist_hotstart_file,
    &model_record::sm_hotstart_out_file,
    &model_record::pipe_head_file,
    &model_record::pipe_tile_file,
    &model_record::pipe_flow_file,
    &model_record::total_chan_n_file,
    &model_record::total_chan_p_file,
    &model_record::total_chan_kn_file,
};

// The count comes from the array itself, so a new entry in the list needs no other change here. It
// is also the border between the two index ranges that record_handle uses.
constexpr std::size_t own_handle_count = sizeof(handle_list) / sizeof(handle_list[0]);

using sed_handle_member = file_handle sed_options_record::*;

// These pointers name members of sed_options_record, a different type from the one the first list
// points into, so they need their own list. Their order fixes the index each gets after the
// record's own handles.
constexpr sed_handle_member sed_handle_list[] = {
    &sed_options_record::vol_sed_susp_file,  &sed_options_record::max_sed_flux_file,
    &sed_options_record::net_sed_volume_file, &sed_options_record::outlet_sed_file,
    &sed_options_record::outlet_tss_file,     &sed_options_record::tss_loc_out_file,
};

constexpr std::size_t sed_handle_count = sizeof(sed_handle_list) / sizeof(sed_handle_list[0]);

}  // namespace

// Reached from slot_from_input, the template in the header, when a slot number is below 0 or not
// below the capacity. It returns normally; the null pointer that slot_from_input then gives back
// is what the caller has to test.
void fixed_table_refused(const char* table_name, int k, int capacity) {
  // The message shows the last usable slot, not the size: for the soil type table, with capacity
  // 10000, slot 10000 is reported as outside 0 to 9999.
  fail_input(4000, "Error: %s %d is outside the allowed range 0 to %d.\n", table_name, k,
             capacity - 1);
}

// Assigning a fresh record brings back every default from the struct. The rain pointer becomes
// null, but the array it pointed to is not freed here, since this record does not own it.
void radar_grid_clear(radar_grid_record& r) { r = radar_grid_record(); }

// Resets the fields one by one and then releases the handles. A field added to the struct must be
// added here too, or its old value survives the clear.
void sed_options_clear(sed_options_record& r) {
  r.soil_erosion_flag = 0;
  r.soil_erosion = 0;
  r.adjust_channel_bed = 0;
  r.transport_const1 = 0.0;
  r.transport_const2 = 0.0;
  r.num_sed = 0;
  r.net_sed_volume_flag = 0;
  r.vol_sed_susp_flag = 0;
  r.max_sed_flux_flag = 0;
  char* names[] = {r.vol_sed_susp_name,    r.max_sed_flux_name,   r.net_sed_volume_name,
                   r.outlet_sed_flux_name, r.outlet_sed_tss_name, r.out_tss_loc_name};
  // The size has to be given by name: n is a plain char pointer, so sizeof(n) would be the size of
  // a pointer and not of the 1024-character buffer.
  for (char* n : names) std::memset(n, 0, record_name_size);
  for (std::size_t k = 0; k < sed_handle_count; ++k) file_handle_release(r.*sed_handle_list[k]);
}

// Closes only the handles that are open and leaves the switches, constants and file names as they
// are, unlike sed_options_clear.
void sed_options_release(sed_options_record& r) {
  // The test runs before the decrement, so the body sees k from 5 down to 0. A condition of k >= 0
  // would never end the loop, because std::size_t has no negative values.
  for (std::size_t k = sed_handle_count; k-- > 0;) {
    file_handle& h = r.*sed_handle_list[k];
    if (h.is_open()) file_close(h);
  }
}

// The pointer carries no length, so it must point to at least mapping_table_kinds (31) ints.
void mapping_table_avail_clear(int* avail) {
  for (int k = 0; k < mapping_table_kinds; ++k) avail[k] = 0;
}

void sacramento_state_clear(sacramento_state_record& r) { r = sacramento_state_record(); }

void soil_type_record_clear(soil_type_entry& r) {
  for (double& v : r.value) v = 0.0;
}

// Frees the work arrays and puts the record back in its unsized state. The source pointer is only
// set to null; what it points to is not freed here.
void soil_layer_work_release(soil_layer_work_record& r) {
  array1d_destroy(r.layer_list2);
  array1d_destroy(r.layer_list1);
  array2d_destroy(r.layer_theta);
  // -1 marks the arrays as not yet sized, the same value a new record starts with.
  r.row_count = -1;
  r.col_count = 0;
  r.source = nullptr;
}

// This body runs before the members are destroyed, so both sub-records are still whole when they
// are released.
record_files::~record_files() {
  sed_options_release(sed_options);
  soil_layer_work_release(soil_layer_work);
  // Handles still open are closed by their own destructors.
}

std::size_t record_handle_count() { return own_handle_count + sed_handle_count; }

// Maps one running index onto the two lists. With k equal to own_handle_count + 2, the subtraction
// gives 2, which is net_sed_volume_file. There is no range check, so k must stay below
// record_handle_count() and rec must not be null.
file_handle& record_handle(model_record* rec, std::size_t k) {
  if (k < own_handle_count) return rec->*handle_list[k];
  return rec->sed_options.*sed_handle_list[k - own_handle_count];
}

int close_record_handles(model_record* rec) {
  int closed = 0;
  for (std::size_t k = 0; k < record_handle_count(); ++k) {
    // Bound by reference so that file_close acts on the handle inside the record.
    file_handle& h = record_handle(rec, k);
    if (h.is_open()) {
      file_close(h);
      ++closed;
    }
  }
  return closed;
}
