// Opens every file the loaded options call for, in a fixed order, each into
// its own handle of the model record: grids and tables for reading, outputs
// for writing, the summary file first among the outputs. Third step of the
// set-up chain; a missing input stops the run with the file's role.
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

class file_opener {
 public:
  explicit file_opener(model_record* r) : rec(r) {}

  // One open; an empty name never opens (it would name a folder). A survey
  // opens nothing: it notes the inputs that the opening would read.
  bool open(file_handle& h, const std::string& name, const char* mode) {
    if (name.empty()) {
      last = 0;
      return false;
    }
    if (survey) {
      if (mode[0] == 'r') {
        file_identity id;
        if (identity_of(input_path(name), id)) inputs.push_back(id);
      }
      last = 1;
      return true;
    }
    std::string path = name;
    if (mode[0] != 'r' && overwrites_input(path)) {
      last = 0;
      return false;
    }
    last = file_open(mode, h, path) ? 1 : 0;
    return last == 1;
  }

  // An output that would be written over the project file or an input of the
  // run: refused with a message and a fatal status before it is opened.
  bool overwrites_input(const std::string& name) {
    std::string text = name;
    std::string resolved;
    resolve_file_name(text, "w", resolved);
    file_identity out;
    if (!identity_of(resolved, out)) return false;
    for (const file_identity& in : inputs) {
      if (in.device != out.device || in.inode != out.inode) continue;
      std::printf("Error: the output file %s is the input %s of this run; an output may not be "
                  "written over the project file or an input.\n",
                  resolved.c_str(), in.path.c_str());
      std::fflush(stdout);
      status.code = 4000;
      report_status(status);
      refused = true;
      return true;
    }
    return false;
  }

  // A required file: status 4 with its role when it cannot be opened, unless
  // the mapping table holds the same values (excused).
  bool need(file_handle& h, const std::string& name, const char* mode, const char* item,
            bool excused = false) {
    if (open(h, name, mode) || (excused && !refused)) return true;
    if (!refused) store_failure(4, item, name);
    return false;
  }

  bool table(int slot) const { return rec->mapping_table_avail[slot] != 0; }

  // A failed open of an output or a hotstart, unless it was refused (and
  // reported) as the name of an input.
  void fail(int code, const std::string& item, const std::string& file) {
    if (!refused) store_failure(code, item, file);
  }

  model_record* rec;
  int last = 1;
  bool survey = false;                // note the inputs only
  bool refused = false;               // an output was refused as an input's name
  std::vector<file_identity> inputs;  // the project file and the inputs of the run
};

// The header line of the evaporation output.
void write_evap_header(model_record* rec) {
  std::FILE* f = rec->evap_out_file.stream;
  std::fputs("yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      "
             "avgbottomfav  CFGI         temp(C)  ",
             f);
  if (rec->infil_layers_flag) std::fputs(" avg_theta_L1  avg_theta_L2", f);
  std::fputs("\n", f);
}

bool open_grids_and_outlet(file_opener& op) {
  model_record* rec = op.rec;
  if (!op.need(rec->watershed_mask_file, rec->watershed_mask_file_name, "r", "watershed mask"))
    return false;
  if (!op.need(rec->elevation_file, rec->elevation_file_name, "r", "elevation data")) return false;
  if (!op.need(rec->summary_file, rec->summary_file_name, "w", "output summary")) return false;
  if (!op.survey) set_summary_target(&rec->summary_file);
  if (!op.need(rec->hyd_out_file, rec->hyd_out_file_name, "w", "output hydrograph")) return false;
  if (rec->overland_depths_flag) {
    if (!op.need(rec->ov_depth_loc_file, rec->ov_depth_loc_file_name, "r",
                 "overland depth locations") ||
        !op.need(rec->ov_depth_out_file, rec->ov_depth_out_file_name, "w",
                 "overland depth output"))
      return false;
  }
  if (rec->overland_wse_flag) {
    if (!op.need(rec->ov_wse_loc_file, rec->ov_wse_loc_file_name, "r", "overland wse locations") ||
        !op.need(rec->ov_wse_out_file, rec->ov_wse_out_file_name, "w", "overland depth output"))
      return false;
  }
  return true;
}

bool open_groundwater(file_opener& op) {
  model_record* rec = op.rec;
  if (!rec->gw_simulation) return true;
  if (!op.need(rec->gw_boundary_file, rec->gw_boundary_file_name, "r", "groundwater boundary"))
    return false;
  if (rec->gw_well_level_flag) {
    if (!op.need(rec->well_location_file, rec->well_location_file_name, "r", "well location") ||
        !op.need(rec->well_level_out_file, rec->well_level_out_file_name, "w",
                 "well level output"))
      return false;
  }
  if (rec->gw_hycond_map_flag &&
      !op.need(rec->gw_hycond_file, rec->gw_hycond_file_name, "r", "groundwater hycond"))
    return false;
  if (rec->gw_porosity_map_flag &&
      !op.need(rec->gw_porosity_file, rec->gw_porosity_file_name, "r", "groundwater porosity"))
    return false;
  if (!rec->inf_richards) {
    // With Richards the water table and aquifer bottom are opened with the soils.
    if (rec->water_table_flag &&
        !op.need(rec->water_table_file, rec->water_table_file_name, "r", "water table"))
      return false;
    if (!op.need(rec->aquifer_bottom_file, rec->aquifer_bottom_file_name, "r", "aquifer bottom"))
      return false;
  }
  return true;
}

bool open_soil_column(file_opener& op) {
  model_record* rec = op.rec;
  if (!rec->inf_layered_soil && !rec->inf_richards && !rec->inf_redist) return true;
  if (rec->soil_type_file_name[0] == '\0') {
    std::string map_path;
    if (find_richards_index_map(rec->mapping_table_file_name, rec->richards_c_option, map_path) &&
        !copy_record_name(rec->soil_type_file_name, map_path))
      rec->soil_type_file_name[0] = '\0';
  }
  // The soil tables may live in the mapping table; redistribution alone never needs them.
  bool excused = false;
  if (rec->inf_richards)
    excused = op.table(avail_richards_havercamp) || op.table(avail_richards_brooks);
  else if (rec->inf_layered_soil)
    excused = op.table(avail_multi_layer_soil);
  else
    excused = true;
  if (!op.need(rec->soil_type_file, rec->soil_type_file_name, "r", "soil type", excused) ||
      !op.need(rec->ml_soil_table_file, rec->ml_soil_table_file_name, "r",
               "multi-layer soil table", excused))
    return false;
  if (rec->water_table_flag && !rec->water_table_file.is_open() &&
      !op.need(rec->water_table_file, rec->water_table_file_name, "r", "water table"))
    return false;
  if (rec->gw_simulation && !rec->aquifer_bottom_file.is_open() &&
      !op.need(rec->aquifer_bottom_file, rec->aquifer_bottom_file_name, "r", "aquifer bottom"))
    return false;
  if (rec->inf_richards || rec->infil_layers_flag) {
    if (!op.open(rec->evap_out_file, "evap_out", "w")) {
      op.fail(4, "evaporation output", "evap_out");
      return false;
    }
    if (!op.survey) write_evap_header(rec);
  }
  return true;
}

bool open_green_ampt(file_opener& op) {
  model_record* rec = op.rec;
  if (!rec->green_ampt && !rec->inf_redist) return true;
  const bool ga_table = op.table(avail_ga_infiltration);
  if (rec->moisture_flag &&
      !op.need(rec->soil_moisture_file, rec->soil_moisture_file_name, "r", "soil moisture",
               op.table(avail_ga_soil_moisture)))
    return false;
  if (rec->conductivity_flag &&
      !op.need(rec->hyd_cond_file, rec->hyd_cond_file_name, "r", "Ks", ga_table))
    return false;
  if (rec->capillary_flag &&
      !op.need(rec->cap_head_file, rec->cap_head_file_name, "r", "Hc", ga_table))
    return false;
  if (rec->porosity_flag &&
      !op.need(rec->porosity_file, rec->porosity_file_name, "r", "soil porosity", ga_table))
    return false;
  if (rec->inf_redist) {
    if (rec->pore_index_flag &&
        !op.need(rec->pore_index_file, rec->pore_index_file_name, "r", "pore dist. index",
                 ga_table))
      return false;
    if (rec->residual_sat_flag &&
        !op.need(rec->residual_sat_file, rec->residual_sat_file_name, "r",
                 "residual saturation", ga_table))
      return false;
  }
  return true;
}

bool open_weather(file_opener& op) {
  model_record* rec = op.rec;
  if (!rec->long_term) return true;
  const bool et_table = op.table(avail_evapotranspiration);
  if (!op.need(rec->hmet_file, rec->hmet_file_name, "r", "hydromet data")) return false;
  if (rec->hmet_orog_gages_flag &&
      !op.need(rec->hmet_orog_file, rec->hmet_orog_file_name, "r", "orog met data"))
    return false;
  if (rec->albedo_flag &&
      !op.need(rec->albedo_file, rec->albedo_file_name, "r", "albedo", et_table))
    return false;
  if (rec->et_calc_penman) {
    if (rec->vheight_flag &&
        !op.need(rec->veg_height_file, rec->veg_height_file_name, "r", "veg. height", et_table))
      return false;
    if (rec->tcoeff_flag &&
        !op.need(rec->trans_coeff_file, rec->trans_coeff_file_name, "r", "trans. coeff", et_table))
      return false;
    if (rec->canopy_flag &&
        !op.need(rec->canopy_resist_file, rec->canopy_resist_file_name, "r", "canopy resist.",
                 et_table))
      return false;
    if (rec->wilting_point_flag &&
        !op.need(rec->wilting_point_file, rec->wilting_point_file_name, "r", "wilting point",
                 et_table))
      return false;
  }
  return true;
}

bool open_surface_and_channel(file_opener& op) {
  model_record* rec = op.rec;
  if (rec->precip_file_flag &&
      !op.need(rec->raingage_file, rec->raingage_file_name, "r", "raingage data"))
    return false;
  if (rec->chan_explic && !op.need(rec->grid_stream_file, rec->grid_stream_file_name, "r",
                                   "grid-stream connectivity"))
    return false;
  if (rec->interception_coeff_flag) {
    const bool excused = op.table(avail_interception);
    if (!op.need(rec->storage_capacity_file, rec->storage_capacity_file_name, "r",
                 "interception storage", excused) ||
        !op.need(rec->interception_coeff_file, rec->interception_coeff_file_name, "r",
                 "interception coeff.", excused))
      return false;
  }
  if (rec->overland_lake_map_flag) {
    if (!op.need(rec->olake_map_file, rec->olake_map_file_name, "r", "overland lake map") ||
        !op.need(rec->olake_data_file, rec->olake_data_file_name, "r", "overland lake data"))
      return false;
  }
  if (rec->reten_depth_flag &&
      !op.need(rec->retention_depth_file, rec->retention_depth_file_name, "r", "retention depth",
               op.table(avail_retention)))
    return false;
  if (rec->roughness_flag &&
      !op.need(rec->roughness_file, rec->roughness_file_name, "r", "Manning roughness",
               op.table(avail_roughness)))
    return false;
  if (rec->chan_explic &&
      !op.need(rec->chan_input_file, rec->chan_input_file_name, "r", "channel input"))
    return false;
  if (rec->chan_hotstart_write) {
    if (!op.need(rec->chan_depth_out_file, rec->chan_depth_out_file_name, "w", "channel depth") ||
        !op.need(rec->chan_discharge_out_file, rec->chan_discharge_out_file_name, "w",
                 "channel discharge"))
      return false;
  }
  return true;
}

bool open_hotstarts(file_opener& op) {
  model_record* rec = op.rec;
  const project_options& po = rec->project_options;
  // The two hotstart maps store their failure and the opening goes on.
  if (po.ov_init_depth_flag && !op.open(rec->ov_hotstart_file, po.ov_init_depth, "r"))
    op.fail(4, "overland hotstart", po.ov_init_depth);
  if (po.init_swe_depth == 1 &&
      !op.need(rec->init_swe_file, po.init_swe_depth_file, "r", "SWE input hotstart"))
    return false;
  if (po.read_sm_hotstart_flag &&
      !op.open(rec->soil_moist_hotstart_file, po.read_sm_hotstart, "r"))
    op.fail(4, "soil moisture hotstart", po.read_sm_hotstart);
  if (rec->chan_hotstart_read) {
    if (!op.need(rec->chan_depth_in_file, rec->chan_depth_in_file_name, "r", "channel depth") ||
        !op.need(rec->chan_discharge_in_file, rec->chan_discharge_in_file_name, "r",
                 "channel discharge"))
      return false;
  }
  return true;
}

// A location list (read) and its output series (write); the output failing
// gives status 51 with the output path as item and the list's path as file.
bool open_location_pair(file_opener& op, bool given, file_handle& in, const char* in_name,
                        const char* item, file_handle& out, const char* out_name) {
  if (!given) return true;
  if (!op.need(in, in_name, "r", item)) return false;
  if (!op.open(out, out_name, "w")) {
    op.fail(51, out_name, in_name);
    return false;
  }
  return true;
}

// An output series of the hydrograph locations.
bool open_location_output(file_opener& op, bool given, file_handle& out, const char* out_name,
                          int code) {
  if (!given || op.open(out, out_name, "w")) return true;
  op.fail(code, out_name, op.rec->hyd_location_file_name);
  return false;
}

bool open_location_outputs(file_opener& op) {
  model_record* rec = op.rec;
  if (!open_location_pair(op, rec->in_hyd_location_flag, rec->hyd_location_file,
                          rec->hyd_location_file_name, "hydrograph location", rec->out_hyd_file,
                          rec->out_hyd_file_name) ||
      !open_location_pair(op, rec->in_gwflux_location_flag, rec->gwflux_location_file,
                          rec->gwflux_location_file_name, "groundwater flux location",
                          rec->out_gwflux_file, rec->out_gwflux_file_name) ||
      !open_location_pair(op, rec->in_celldepdis_location_flag, rec->depdis_location_file,
                          rec->depdis_location_file_name, "dep dis cell location",
                          rec->out_depdis_file, rec->out_depdis_file_name))
    return false;
  if (rec->sig_outlet_hydro_flag &&
      !op.need(rec->sig_outlet_hydro_file, rec->sig_outlet_hydro_file_name, "w",
               "optional 6 digit hydrograph"))
    return false;
  if (rec->superlink_junc_location_flag &&
      !op.need(rec->superlink_junc_loc_file, rec->superlink_junc_loc_file_name, "r",
               "superjunction location"))
    return false;
  if (rec->superlink_junc_flow_flag &&
      !op.open(rec->superlink_junc_flow_file, rec->superlink_junc_flow_file_name, "w")) {
    op.fail(51, rec->superlink_junc_flow_file_name, rec->superlink_junc_loc_file_name);
    return false;
  }
  if (rec->superlink_node_location_flag &&
      !op.need(rec->superlink_node_loc_file, rec->superlink_node_loc_file_name, "r",
               "superlink node location"))
    return false;
  if (rec->superlink_node_flow_flag &&
      !op.open(rec->superlink_node_flow_file, rec->superlink_node_flow_file_name, "w")) {
    op.fail(51, rec->superlink_node_flow_file_name, rec->superlink_node_loc_file_name);
    return false;
  }
  if (rec->lake_output_flag &&
      !op.need(rec->lake_output_file, rec->lake_output_file_name, "w", "lake output"))
    return false;
  if (!open_location_output(op, rec->out_dep_location_flag, rec->out_dep_file,
                            rec->out_dep_file_name, 50) ||
      !open_location_output(op, rec->out_con_location_flag, rec->out_con_file,
                            rec->out_con_file_name, 49) ||
      !open_location_output(op, rec->out_mass_location_flag, rec->out_mass_file,
                            rec->out_mass_file_name, 49))
    return false;
  if (rec->in_theta_location_flag) {
    if (!op.need(rec->theta_location_file, rec->theta_location_file_name, "r",
                 "in_theta location"))
      return false;
    if (!op.open(rec->out_theta_file, rec->out_theta_file_name, "w")) {
      op.fail(48, rec->theta_location_file_name,
                    std::string(rec->out_theta_file_name) + " (out_theta_location_file)");
      return false;
    }
  }
  return true;
}

bool open_series_outputs(file_opener& op) {
  model_record* rec = op.rec;
  const project_options& po = rec->project_options;
  struct series {
    int given;
    file_handle& h;
    const std::string& name;
    const char* item;
  };
  const series channel[] = {
      {rec->chan_depth_flag, rec->chan_depth_file, po.chan_depth, "output channel depth"},
      {rec->chan_discharge_flag, rec->chan_discharge_file, po.chan_discharge,
       "output channel discharge"},
      {rec->chan_stage_flag, rec->chan_stage_file, po.chan_stage, "output channel stage"},
      {rec->chan_velocity_flag, rec->chan_velocity_file, po.chan_velocity,
       "output channel velocity"},
      {rec->flood_stream_flag, rec->flood_stream_file, po.flood_stream,
       "output flood stream stage"},
      {rec->chan_sed_flux_flag, rec->chan_sed_flux_file, po.chan_sed_flux,
       "output stream_sed_flux"},
  };
  for (const series& s : channel)
    if (s.given && !op.need(s.h, s.name, "w", s.item)) return false;
  if (rec->nutrients && !op.survey) {
    open_nutrient_chan_outputs(rec);
    if (status.fatal) return false;
  }
  if (rec->storm_sewer_flag) {
    const series pipes[] = {
        {po.pipe_head_flag, rec->pipe_head_file, po.pipe_head, "superlink head"},
        {po.pipe_tile_flag, rec->pipe_tile_file, po.pipe_tile, "superlink tile"},
        {po.pipe_flow_flag, rec->pipe_flow_file, po.pipe_flow, "superlink flow"},
    };
    for (const series& s : pipes)
      if (s.given && !op.need(s.h, s.name, "w", s.item)) return false;
  }
  if (rec->contam_map_flag == 1 &&
      !op.need(rec->contam_map_file, rec->contam_map_file_name, "r", "contam"))
    return false;
  return true;
}

}  // namespace

namespace {

bool open_all(file_opener& op) {
  return open_grids_and_outlet(op) && open_groundwater(op) && open_soil_column(op) &&
         open_green_ampt(op) && open_weather(op) && open_surface_and_channel(op) &&
         open_hotstarts(op) && open_location_outputs(op) && open_series_outputs(op);
}

}  // namespace

int open_project_files(model_record* rec) {
  // First the inputs the opening will read (with the project file and the
  // mapping table), so that no output is written over one of them.
  file_opener survey(rec);
  survey.survey = true;
  file_identity id;
  if (identity_of(input_path(rec->project_file_path), id)) survey.inputs.push_back(id);
  if (identity_of(input_path(rec->mapping_table_file_name), id)) survey.inputs.push_back(id);
  open_all(survey);

  file_opener op(rec);
  op.inputs = survey.inputs;
  open_all(op);
  return op.last;
}
