// Opens every file the loaded options call for, in a fixed order, each into
// its own handle of the model record: grids and tables for reading, outputs
// for writing, the summary file first among the outputs. Called by the set-up
// chain after the option checks; a missing input stops the run with the
// file's role. One row of the file-role table per file.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/input.h"
#include "output/output.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

// Stores a failed open for the driver: code, fatal flag, item and file texts.
void store_failure(int code, const std::string& item, const std::string& file) {
  status.code = code;
  status.fatal = 1;
  status_set_item(item);
  status_set_file(file);
}

// The identity of an existing file (device and inode), so that two names of
// one file, through links or different folders, are known as the same.
struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
};

bool identity_of(const std::string& path, file_identity& id) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.path = path;
  return true;
}

// Where an input name is found for reading, without a message when it is not.
std::string input_path(const std::string& name) {
  std::string bare = name;
  strip_quotes(bare);
  std::string found;
  if (bare.empty() || !find_file_path(found, bare, output_folder, "r", false)) return std::string();
  return found;
}

void note_input(std::vector<file_identity>& inputs, const std::string& name) {
  file_identity id;
  if (identity_of(input_path(name), id)) inputs.push_back(id);
}

// The file an output name would be written to, when it exists already (a
// new file overwrites nothing).
bool existing_output(const std::string& name, file_identity& out) {
  std::string text = name;
  std::string resolved;
  resolve_file_name(text, "w", resolved);
  return identity_of(resolved, out);
}

// An output that would be written over the project file or an input of the
// run: refused with a message and a fatal status before it is opened.
bool overwrites_input(const std::string& name, const std::vector<file_identity>& inputs) {
  file_identity out;
  if (!existing_output(name, out)) return false;
  const std::string& resolved = out.path;
  for (const file_identity& in : inputs) {
    if (in.device != out.device || in.inode != out.inode) continue;
    fail_input(4000,
               "Error: the output file %s is the input %s of this run; an output may not be "
               "written over the project file or an input.\n",
               resolved.c_str(), in.path.c_str());
    report_status(status);
    return true;
  }
  return false;
}

// One open; an empty name never opens (it would name a folder).
bool open_named(file_handle& h, const std::string& name, const char* mode) {
  if (name.empty()) return false;
  std::string path = name;
  return file_open(mode, h, path);
}

// What a failed open stores as the status item and file texts.
enum class failure_texts {
  role_and_name,       // the file's role and its name
  name_and_list,       // the output's name and the name of its location list
  list_and_named_name, // the location list's name, and the output's name followed by the role
};

// One file role: when the run uses it, its handle, its name, the open mode
// and what a failed open stores. A row with a step instead of a handle runs a
// set-up action at that point of the order (false stops the opening).
struct file_role {
  bool (*used)(const model_record&);
  file_handle model_record::*handle;
  std::string (*name)(const model_record&);
  const char* mode;
  const char* role;  // the file's role in the status item (or after the name, see texts)
  int code = 4;
  failure_texts texts = failure_texts::role_and_name;
  std::string (*list)(const model_record&) = nullptr;  // location list of an output
  bool (*excused)(const model_record&) = nullptr;      // the mapping table holds the values
  bool go_on = false;                                  // a failure is stored, the opening goes on
  bool (*step)(model_record*) = nullptr;
};

bool table(const model_record& r, int slot) { return r.mapping_table_avail[slot] != 0; }

bool soil_column(const model_record& r) {
  return r.inf_layered_soil || r.inf_richards || r.inf_redist;
}

// The soil tables may live in the mapping table; redistribution alone never needs them.
bool soil_tables_excused(const model_record& r) {
  if (r.inf_richards) return table(r, avail_richards_havercamp) || table(r, avail_richards_brooks);
  if (r.inf_layered_soil) return table(r, avail_multi_layer_soil);
  return true;
}

// Without a soil type map name, the index map that the mapping table names for the
// Richards option.
bool find_soil_type_map(model_record* rec) {
  if (rec->soil_type_file_name[0] == '\0') {
    std::string map_path;
    if (find_richards_index_map(rec->mapping_table_file_name, rec->richards_c_option, map_path) &&
        !copy_record_name(rec->soil_type_file_name, map_path))
      rec->soil_type_file_name[0] = '\0';
  }
  return true;
}

// The header line of the evaporation output.
bool write_evap_header(model_record* rec) {
  std::FILE* f = rec->evap_out_file.stream;
  std::fputs("yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      "
         "avgbottomfav  CFGI         temp(C)  ",
         f);
  if (rec->infil_layers_flag) std::fputs(" avg_theta_L1  avg_theta_L2", f);
  std::fputs("\n", f);
  return true;
}

bool summary_takes_reports(model_record* rec) {
  set_summary_target(&rec->summary_file);
  return true;
}

bool nutrient_outputs(model_record* rec) {
  open_nutrient_chan_outputs(rec);
  return !status.fatal;
}

#define WHEN(condition) [](const model_record& r) -> bool { return (condition); }
#define ALWAYS WHEN(((void)r, true))
#define NAME(f) [](const model_record& r) { return std::string(r.f); }
#define CARD_NAME(f) [](const model_record& r) { return r.project_options.f; }
#define FIXED_NAME(text) [](const model_record&) { return std::string(text); }
#define TABLE(slot) WHEN(table(r, slot))
#define HANDLE(h) &model_record::h

// A required file: status 4 with its role when it cannot be opened.
constexpr file_role need(bool (*used)(const model_record&), file_handle model_record::*handle,
           std::string (*name)(const model_record&), const char* mode, const char* role,
           bool (*excused)(const model_record&) = nullptr) {
  file_role f{used, handle, name, mode, role};
  f.excused = excused;
  return f;
}

// A file whose failed open is stored while the opening goes on.
constexpr file_role try_open(bool (*used)(const model_record&), file_handle model_record::*handle,
               std::string (*name)(const model_record&), const char* mode, const char* role) {
  file_role f{used, handle, name, mode, role};
  f.go_on = true;
  return f;
}

// The output series of a location list: status `code` with the output's name
// and the list's name.
constexpr file_role location_output(bool (*used)(const model_record&), file_handle model_record::*handle,
                      std::string (*name)(const model_record&), int code,
                      std::string (*list)(const model_record&)) {
  file_role f{used, handle, name, "w", ""};
  f.code = code;
  f.texts = failure_texts::name_and_list;
  f.list = list;
  return f;
}

constexpr file_role step(bool (*used)(const model_record&), bool (*action)(model_record*)) {
  file_role f{used, nullptr, nullptr, "", ""};
  f.step = action;
  return f;
}

// The water-content output of the theta location list: status 48 with the
// list's name, and the output's name followed by its role.
constexpr file_role theta_output(bool (*used)(const model_record&),
                         file_handle model_record::*handle,
                         std::string (*name)(const model_record&),
                         std::string (*list)(const model_record&)) {
  file_role f{used, handle, name, "w", "out_theta_location_file"};
  f.code = 48;
  f.texts = failure_texts::list_and_named_name;
  f.list = list;
  return f;
}

// Every file the run may open, in opening order.
constexpr file_role file_roles[] = {
    // grids and the outlet
    need(ALWAYS, HANDLE(watershed_mask_file), NAME(watershed_mask_file_name), "r",
         "watershed mask"),
    need(ALWAYS, HANDLE(elevation_file), NAME(elevation_file_name), "r", "elevation data"),
    need(ALWAYS, HANDLE(summary_file), NAME(summary_file_name), "w", "output summary"),
    step(ALWAYS, summary_takes_reports),
    need(ALWAYS, HANDLE(hyd_out_file), NAME(hyd_out_file_name), "w", "output hydrograph"),
    need(WHEN(r.overland_depths_flag), HANDLE(ov_depth_loc_file), NAME(ov_depth_loc_file_name),
         "r", "overland depth locations"),
    need(WHEN(r.overland_depths_flag), HANDLE(ov_depth_out_file), NAME(ov_depth_out_file_name),
         "w", "overland depth output"),
    need(WHEN(r.overland_wse_flag), HANDLE(ov_wse_loc_file), NAME(ov_wse_loc_file_name), "r",
         "overland wse locations"),
    need(WHEN(r.overland_wse_flag), HANDLE(ov_wse_out_file), NAME(ov_wse_out_file_name), "w",
         "overland depth output"),
    // groundwater; with Richards the water table and aquifer bottom open with the soils
    need(WHEN(r.gw_simulation), HANDLE(gw_boundary_file), NAME(gw_boundary_file_name), "r",
         "groundwater boundary",
         WHEN(r.gw_boundary_file_name[0] == '\0' && r.mapping_table_flag &&
              table(r, avail_gw_boundary))),
    need(WHEN(r.gw_simulation && r.gw_well_level_flag), HANDLE(well_location_file),
         NAME(well_location_file_name), "r", "well location"),
    need(WHEN(r.gw_simulation && r.gw_well_level_flag), HANDLE(well_level_out_file),
         NAME(well_level_out_file_name), "w", "well level output"),
    need(WHEN(r.gw_simulation && r.gw_hycond_map_flag), HANDLE(gw_hycond_file),
         NAME(gw_hycond_file_name), "r", "groundwater hycond"),
    need(WHEN(r.gw_simulation && r.gw_porosity_map_flag), HANDLE(gw_porosity_file),
         NAME(gw_porosity_file_name), "r", "groundwater porosity"),
    need(WHEN(r.gw_simulation && !r.inf_richards && r.water_table_flag),
         HANDLE(water_table_file), NAME(water_table_file_name), "r", "water table"),
    need(WHEN(r.gw_simulation && !r.inf_richards), HANDLE(aquifer_bottom_file),
         NAME(aquifer_bottom_file_name), "r", "aquifer bottom"),
    // the soil column
    step(WHEN(soil_column(r)), find_soil_type_map),
    need(WHEN(soil_column(r)), HANDLE(soil_type_file), NAME(soil_type_file_name), "r",
         "soil type", soil_tables_excused),
    need(WHEN(soil_column(r)), HANDLE(ml_soil_table_file), NAME(ml_soil_table_file_name), "r",
         "multi-layer soil table", soil_tables_excused),
    need(WHEN(soil_column(r) && r.water_table_flag && !r.water_table_file.is_open()),
         HANDLE(water_table_file), NAME(water_table_file_name), "r", "water table"),
    need(WHEN(soil_column(r) && r.gw_simulation && !r.aquifer_bottom_file.is_open()),
         HANDLE(aquifer_bottom_file), NAME(aquifer_bottom_file_name), "r", "aquifer bottom"),
    need(WHEN(soil_column(r) && (r.inf_richards || r.infil_layers_flag)), HANDLE(evap_out_file),
         FIXED_NAME("evap_out"), "w", "evaporation output"),
    step(WHEN(soil_column(r) && (r.inf_richards || r.infil_layers_flag)), write_evap_header),
    // Green-Ampt soil parameters
    need(WHEN((r.green_ampt || r.inf_redist) && r.moisture_flag), HANDLE(soil_moisture_file),
         NAME(soil_moisture_file_name), "r", "soil moisture", TABLE(avail_ga_soil_moisture)),
    need(WHEN((r.green_ampt || r.inf_redist) && r.conductivity_flag), HANDLE(hyd_cond_file),
         NAME(hyd_cond_file_name), "r", "Ks", TABLE(avail_ga_infiltration)),
    need(WHEN((r.green_ampt || r.inf_redist) && r.capillary_flag), HANDLE(cap_head_file),
         NAME(cap_head_file_name), "r", "Hc", TABLE(avail_ga_infiltration)),
    need(WHEN((r.green_ampt || r.inf_redist) && r.porosity_flag), HANDLE(porosity_file),
         NAME(porosity_file_name), "r", "soil porosity", TABLE(avail_ga_infiltration)),
    need(WHEN(r.inf_redist && r.pore_index_flag), HANDLE(pore_index_file),
         NAME(pore_index_file_name), "r", "pore dist. index", TABLE(avail_ga_infiltration)),
    need(WHEN(r.inf_redist && r.residual_sat_flag), HANDLE(residual_sat_file),
         NAME(residual_sat_file_name), "r", "residual saturation",
         TABLE(avail_ga_infiltration)),
    // weather and evapotranspiration
    need(WHEN(r.long_term), HANDLE(hmet_file), NAME(hmet_file_name), "r", "hydromet data"),
    need(WHEN(r.long_term && r.hmet_orog_gages_flag), HANDLE(hmet_orog_file),
         NAME(hmet_orog_file_name), "r", "orog met data"),
    need(WHEN(r.long_term && r.albedo_flag), HANDLE(albedo_file), NAME(albedo_file_name), "r",
         "albedo", TABLE(avail_evapotranspiration)),
    need(WHEN(r.long_term && r.et_calc_penman && r.vheight_flag), HANDLE(veg_height_file),
         NAME(veg_height_file_name), "r", "veg. height", TABLE(avail_evapotranspiration)),
    need(WHEN(r.long_term && r.et_calc_penman && r.tcoeff_flag), HANDLE(trans_coeff_file),
         NAME(trans_coeff_file_name), "r", "trans. coeff", TABLE(avail_evapotranspiration)),
    need(WHEN(r.long_term && r.et_calc_penman && r.canopy_flag), HANDLE(canopy_resist_file),
         NAME(canopy_resist_file_name), "r", "canopy resist.",
         TABLE(avail_evapotranspiration)),
    need(WHEN(r.long_term && r.et_calc_penman && r.wilting_point_flag),
         HANDLE(wilting_point_file), NAME(wilting_point_file_name), "r", "wilting point",
         TABLE(avail_evapotranspiration)),
    // rain, surface and channel
    need(WHEN(r.precip_file_flag), HANDLE(raingage_file), NAME(raingage_file_name), "r",
         "raingage data"),
    need(WHEN(r.chan_explic), HANDLE(grid_stream_file), NAME(grid_stream_file_name), "r",
         "grid-stream connectivity"),
    need(WHEN(r.interception_coeff_flag), HANDLE(storage_capacity_file),
         NAME(storage_capacity_file_name), "r", "interception storage",
         TABLE(avail_interception)),
    need(WHEN(r.interception_coeff_flag), HANDLE(interception_coeff_file),
         NAME(interception_coeff_file_name), "r", "interception coeff.",
         TABLE(avail_interception)),
    need(WHEN(r.overland_lake_map_flag), HANDLE(olake_map_file), NAME(olake_map_file_name), "r",
         "overland lake map"),
    need(WHEN(r.overland_lake_map_flag), HANDLE(olake_data_file), NAME(olake_data_file_name),
         "r", "overland lake data"),
    need(WHEN(r.reten_depth_flag), HANDLE(retention_depth_file),
         NAME(retention_depth_file_name), "r", "retention depth", TABLE(avail_retention)),
    need(WHEN(r.roughness_flag), HANDLE(roughness_file), NAME(roughness_file_name), "r",
         "Manning roughness", TABLE(avail_roughness)),
    need(WHEN(r.chan_explic), HANDLE(chan_input_file), NAME(chan_input_file_name), "r",
         "channel input"),
    need(WHEN(r.chan_hotstart_write), HANDLE(chan_depth_out_file),
         NAME(chan_depth_out_file_name), "w", "channel depth"),
    need(WHEN(r.chan_hotstart_write), HANDLE(chan_discharge_out_file),
         NAME(chan_discharge_out_file_name), "w", "channel discharge"),
    // hotstarts
    need(WHEN(r.project_options.initial_depth_flag), HANDLE(initial_depth_file),
         CARD_NAME(initial_depth), "r", "initial overland depth"),
    try_open(WHEN(r.project_options.ov_init_depth_flag), HANDLE(ov_hotstart_file),
             CARD_NAME(ov_init_depth), "r", "overland hotstart"),
    need(WHEN(r.project_options.init_swe_depth == 1), HANDLE(init_swe_file),
         CARD_NAME(init_swe_depth_file), "r", "SWE input hotstart"),
    try_open(WHEN(r.project_options.read_sm_hotstart_flag), HANDLE(soil_moist_hotstart_file),
             CARD_NAME(read_sm_hotstart), "r", "soil moisture hotstart"),
    need(WHEN(r.chan_hotstart_read), HANDLE(chan_depth_in_file), NAME(chan_depth_in_file_name),
         "r", "channel depth"),
    need(WHEN(r.chan_hotstart_read), HANDLE(chan_discharge_in_file),
         NAME(chan_discharge_in_file_name), "r", "channel discharge"),
    // location lists and their output series
    need(WHEN(r.in_hyd_location_flag), HANDLE(hyd_location_file), NAME(hyd_location_file_name),
         "r", "hydrograph location"),
    location_output(WHEN(r.in_hyd_location_flag), HANDLE(out_hyd_file), NAME(out_hyd_file_name),
                    51, NAME(hyd_location_file_name)),
    need(WHEN(r.in_gwflux_location_flag), HANDLE(gwflux_location_file),
         NAME(gwflux_location_file_name), "r", "groundwater flux location"),
    location_output(WHEN(r.in_gwflux_location_flag), HANDLE(out_gwflux_file),
                    NAME(out_gwflux_file_name), 51, NAME(gwflux_location_file_name)),
    need(WHEN(r.in_celldepdis_location_flag), HANDLE(depdis_location_file),
         NAME(depdis_location_file_name), "r", "dep dis cell location"),
    location_output(WHEN(r.in_celldepdis_location_flag), HANDLE(out_depdis_file),
                    NAME(out_depdis_file_name), 51, NAME(depdis_location_file_name)),
    need(WHEN(r.sig_outlet_hydro_flag), HANDLE(sig_outlet_hydro_file),
         NAME(sig_outlet_hydro_file_name), "w", "optional 6 digit hydrograph"),
    need(WHEN(r.superlink_junc_location_flag), HANDLE(superlink_junc_loc_file),
         NAME(superlink_junc_loc_file_name), "r", "superjunction location"),
    location_output(WHEN(r.superlink_junc_flow_flag), HANDLE(superlink_junc_flow_file),
                    NAME(superlink_junc_flow_file_name), 51,
                    NAME(superlink_junc_loc_file_name)),
    need(WHEN(r.superlink_node_location_flag), HANDLE(superlink_node_loc_file),
         NAME(superlink_node_loc_file_name), "r", "superlink node location"),
    location_output(WHEN(r.superlink_node_flow_flag), HANDLE(superlink_node_flow_file),
                    NAME(superlink_node_flow_file_name), 51,
                    NAME(superlink_node_loc_file_name)),
    need(WHEN(r.lake_output_flag), HANDLE(lake_output_file), NAME(lake_output_file_name), "w",
         "lake output"),
    location_output(WHEN(r.out_dep_location_flag), HANDLE(out_dep_file), NAME(out_dep_file_name),
                    50, NAME(hyd_location_file_name)),
    location_output(WHEN(r.out_con_location_flag), HANDLE(out_con_file), NAME(out_con_file_name),
                    49, NAME(hyd_location_file_name)),
    location_output(WHEN(r.out_mass_location_flag), HANDLE(out_mass_file),
                    NAME(out_mass_file_name), 49, NAME(hyd_location_file_name)),
    need(WHEN(r.in_theta_location_flag), HANDLE(theta_location_file),
         NAME(theta_location_file_name), "r", "in_theta location"),
    theta_output(WHEN(r.in_theta_location_flag), HANDLE(out_theta_file),
             NAME(out_theta_file_name), NAME(theta_location_file_name)),
    // channel, nutrient and storm-drain series
    need(WHEN(r.chan_depth_flag), HANDLE(chan_depth_file), CARD_NAME(chan_depth), "w",
         "output channel depth"),
    need(WHEN(r.chan_discharge_flag), HANDLE(chan_discharge_file), CARD_NAME(chan_discharge),
         "w", "output channel discharge"),
    need(WHEN(r.chan_stage_flag), HANDLE(chan_stage_file), CARD_NAME(chan_stage), "w",
         "output channel stage"),
    need(WHEN(r.chan_velocity_flag), HANDLE(chan_velocity_file), CARD_NAME(chan_velocity), "w",
         "output channel velocity"),
    need(WHEN(r.flood_stream_flag), HANDLE(flood_stream_file), CARD_NAME(flood_stream), "w",
         "output flood stream stage"),
    need(WHEN(r.chan_sed_flux_flag), HANDLE(chan_sed_flux_file), CARD_NAME(chan_sed_flux), "w",
         "output stream_sed_flux"),
    step(WHEN(r.nutrients), nutrient_outputs),
    need(WHEN(r.storm_sewer_flag && r.project_options.pipe_head_flag), HANDLE(pipe_head_file),
         CARD_NAME(pipe_head), "w", "superlink head"),
    need(WHEN(r.storm_sewer_flag && r.project_options.pipe_tile_flag), HANDLE(pipe_tile_file),
         CARD_NAME(pipe_tile), "w", "superlink tile"),
    need(WHEN(r.storm_sewer_flag && r.project_options.pipe_flow_flag), HANDLE(pipe_flow_file),
         CARD_NAME(pipe_flow), "w", "superlink flow"),
    need(WHEN(r.contam_map_flag == 1), HANDLE(contam_map_file), NAME(contam_map_file_name), "r",
         "contam"),
};

#undef WHEN
#undef ALWAYS
#undef NAME
#undef CARD_NAME
#undef FIXED_NAME
#undef TABLE
#undef HANDLE

void store_role_failure(const model_record& rec, const file_role& f, const std::string& name) {
  switch (f.texts) {
    case failure_texts::role_and_name:
      store_failure(f.code, f.role, name);
      break;
    case failure_texts::name_and_list:
      store_failure(f.code, name, f.list(rec));
      break;
    case failure_texts::list_and_named_name:
      store_failure(f.code, f.list(rec), name + " (" + f.role + ")");
      break;
  }
}

// The inputs of the run: the project file, the mapping table and every file
// the opening reads.
std::vector<file_identity> run_inputs(const model_record* rec) {
  std::vector<file_identity> inputs;
  note_input(inputs, rec->project_file_path);
  note_input(inputs, rec->mapping_table_file_name);
  for (const file_role& f : file_roles)
    if (f.step == nullptr && f.used(*rec) && f.mode[0] == 'r') note_input(inputs, f.name(*rec));
  return inputs;
}

}  // namespace

bool output_over_input(const model_record* rec, const std::string& name) {
  file_identity out;
  if (name.empty() || !existing_output(name, out)) return false;
  return overwrites_input(name, run_inputs(rec));
}

int open_project_files(model_record* rec) {
  // First the inputs the opening will read (with the project file and the
  // mapping table), so that no output is written over one of them; the soil
  // type map, one of them, is named by its step.
  for (const file_role& f : file_roles)
    if (f.step == find_soil_type_map && f.used(*rec)) f.step(rec);
  const std::vector<file_identity> inputs = run_inputs(rec);

  int last = 1;  // 1 when the last open tried succeeded (or none was tried)
  for (const file_role& f : file_roles) {
    if (!f.used(*rec)) continue;
    if (f.step != nullptr) {
      if (!f.step(rec)) break;
      continue;
    }
    const std::string name = f.name(*rec);
    if (f.mode[0] != 'r' && !name.empty() && overwrites_input(name, inputs)) {
      last = 0;
      break;
    }
    last = open_named(rec->*f.handle, name, f.mode) ? 1 : 0;
    if (last == 1) continue;
    if (f.excused != nullptr && f.excused(*rec)) continue;
    store_role_failure(*rec, f, name);
    if (!f.go_on) break;
  }
  return last;
}
