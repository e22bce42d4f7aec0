// Files finished at the normal end of a run, after the water balance and the
// sediment and constituent summaries: the calibration result line, the flood
// maxima, the end markers of the grid datasets, the channel, groundwater,
// overland and soil-moisture hotstarts that a later run reads, the adjusted
// elevation and saturated-source maps, the KVO hydrograph file and the lateral
// sediment table. The groundwater hotstart, adjusted elevation and
// saturated-source maps are required: when one cannot be opened the step
// stops there with status 4000. The others only print when they cannot be
// opened.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "output/output.h"
#include "run/model_record.h"

namespace {

// The cubic-feet-per-cubic-metre factor of the calibration result line.
constexpr double calibration_cfs = 35.32;

// The end card of a binary grid dataset, a little-endian 4-byte integer.
constexpr std::int32_t binary_dataset_end = 210;

void close_if_open(file_handle& h) {
  if (h.stream != nullptr) file_close(h);
}

void calibration_line(model_record* rec) {
  if (!rec->optimize_flag || rec->optimize_file.stream == nullptr) return;
  double result = 0.0;
  if (rec->optimize_sed) {
    result = rec->washload_outlet;
  } else {
    result = rec->vol_discharge;
    if (rec->qout_cfs) result *= calibration_cfs;
  }
  std::fprintf(rec->optimize_file.stream, "%d %13lf\n", rec->event_num + 1, result);
  std::fflush(rec->optimize_file.stream);
  file_close(rec->optimize_file);
}

void flood_outputs(model_record* rec) {
  if (rec->flood_grid_flag && rec->map_per_time_grids && rec->flood_grid_map_file.stream != nullptr &&
      rec->flood_depth_max != nullptr) {
    // ASCII map files: the flood grid in the form of the other maps.
    write_esri_grid(rec->grid_rows, rec->flood_grid_map_file.stream, rec->mask, rec->grid_cols,
                    rec->flood_depth_max, rec->grid_north, rec->grid_south, rec->grid_east,
                    rec->grid_west, rec->gridsize);
    file_close(rec->flood_grid_map_file);
  } else if (rec->flood_grid_flag && rec->flood_grid_map_file.stream != nullptr) {
    write_dataset_step(rec->grid_rows, rec->grid_cols, rec->mask, rec->flood_depth_max,
                       rec->map_dataset_binary, rec->elapsed_time,
                       rec->flood_grid_map_file.stream);
    write_dataset_end(rec->flood_grid_map_file, rec->map_dataset_binary != 0);
  }
  if (rec->flood_stream_flag && rec->flood_stream_file.stream != nullptr && rec->yp_max_flood)
    write_linknode_record(1, rec->flood_stream_file.stream, rec->num_links, rec->nx1,
                          rec->og_nx1, rec->ltype, rec->yp_max_flood, nullptr, linknode_plain,
                          rec->lake2link, rec->lake_wse);
}

// End markers of the grid datasets, in their fixed order.
void dataset_end_markers(model_record* rec) {
  if (!rec->map_dataset_output || rec->chan_drain) return;
  const bool binary = rec->map_dataset_binary != 0;
  const bool erosion = rec->sed_options.soil_erosion_flag != 0;
  struct marker {
    bool on;
    file_handle* file;
  };
  const marker markers[] = {
      {rec->depth_flag != 0, &rec->depth_map_file},
      {rec->discharge_flag != 0, &rec->discharge_map_file},
      {rec->gw_output_flag != 0, &rec->gw_head_map_file},
      {rec->dis_rain_flag != 0, &rec->rain_map_file},
      {rec->gw_recharge_cum_flag != 0, &rec->gw_recharge_cum_map_file},
      {rec->gw_recharge_inc_flag != 0, &rec->gw_recharge_inc_map_file},
      {rec->inf_depth_flag != 0, &rec->inf_depth_map_file},
      {rec->rate_of_infil_flag != 0, &rec->infil_rate_map_file},
      {rec->surf_moist_flag != 0, &rec->surf_moist_map_file},
      {erosion && rec->sed_options.net_sed_volume_flag, &rec->sed_options.net_sed_volume_file},
      {erosion && rec->sed_options.max_sed_flux_flag, &rec->sed_options.max_sed_flux_file},
      {erosion && rec->sed_options.vol_sed_susp_flag, &rec->sed_options.vol_sed_susp_file},
      {rec->ov_con_trans && rec->ov_con_map_flag, &rec->contam_conc_map_file},
  };
  for (const marker& m : markers)
    if (m.on) write_dataset_end(*m.file, binary);
}

// A link whose nodes the channel hotstart lists leave out: a structure link,
// and with lakes a lake link. A link a lake has taken, whole or in part, is
// listed with every node it was built with, since the reader takes one line
// for each of them.
bool hotstart_skips_link(const model_record* rec, int link) {
  const int t = rec->ltype[link];
  if (rec->chan_lake_flag) return (t & 32) || (t & 64);
  return (t & 64) != 0;
}

// The stage listed for a node that a lake holds: its bed, cut down to the
// list's six decimals, so that the reader starts the node dry and the lake
// takes it back at the first routing with no water of its own (the lake
// already holds that water).
double held_node_stage(double bed) { return std::floor(bed * 1e6) / 1e6; }

void channel_hotstart_lists(model_record* rec) {
  if (rec->chan_hotstart_write != 1 || !rec->ltype || !rec->nx || !rec->yp || !rec->stream_flow)
    return;
  std::FILE* stage = rec->chan_depth_out_file.stream;
  std::FILE* flow = rec->chan_discharge_out_file.stream;
  const bool lakes = rec->chan_lake_flag && rec->og_nx1 && rec->bel;
  const int links = rec->chan_lake_flag ? rec->og_num_links : rec->num_links;
  for (int l = 1; l <= links && l <= rec->num_links_alloc; ++l) {
    if (hotstart_skips_link(rec, l)) continue;
    const bool taken =
        rec->chan_lake_flag && (rec->ltype[l] & (4 | 8 | 16)) && (rec->ltype[l] & 128);
    const int routed = taken ? 0 : rec->nx[l];
    const int top = lakes ? std::max(rec->og_nx1[l], routed) : routed;
    for (int j = 1; j <= top && j <= rec->maxnodes_plus1; ++j) {
      const bool held = j > routed;
      const double s = held ? held_node_stage(rec->bel[j][l]) : rec->yp[j][l];
      const double q = held ? 0.0 : rec->stream_flow[j][l];
      if (stage != nullptr) std::fprintf(stage, "%d %d %lf \n", j, l, s);
      if (flow != nullptr) std::fprintf(flow, "%d %d %lf\n", j, l, q);
    }
  }
}

// One required map in the project's grid form; false (status 4000, reported)
// when its file cannot be opened.
bool required_map(model_record* rec, file_handle& f, const std::string& name,
                  const char* message, const double* values) {
  if (!file_open("w", f, name)) {
    fail_input(4000, "%s%s\n", message, name.c_str());
    return false;
  }
  write_grid_map(rec->grid_rows, f.stream, rec->mask, rec->grid_cols, values, rec->grid_north,
                 rec->grid_south, rec->grid_east, rec->grid_west);
  file_close(f);
  return true;
}

bool saturated_source_map(model_record* rec) {
  file_handle& f = rec->satsource_out_file;
  const std::string name = "satsource_file";
  if (!file_open("w", f, name)) {
    fail_input(4000, "Can't open map for writing out sat. source info: %s\n", name.c_str());
    return false;
  }
  std::FILE* out = f.stream;
  std::fprintf(out, "north: %9.2lf\n", rec->grid_north);
  std::fprintf(out, "south: %9.2lf\n", rec->grid_south);
  std::fprintf(out, "east: %9.2lf\n", rec->grid_east);
  std::fprintf(out, "west: %9.2lf\n", rec->grid_west);
  std::fprintf(out, "rows: %5d\n", rec->grid_rows);
  std::fprintf(out, "cols: %5d\n", rec->grid_cols);
  for (int r = 1; r <= rec->grid_rows; ++r) {
    for (int c = 1; c <= rec->grid_cols; ++c) {
      const int cell = rec->mask ? rec->mask[r][c] : 0;
      if (cell > 0 && rec->yes_exfil)
        std::fprintf(out, "%d ", rec->yes_exfil[cell]);
      else
        std::fputs("0 ", out);
    }
    std::fputs("\n", out);
  }
  file_close(f);
  return true;
}

// The maps a later run or another program reads; false when a required one
// could not be opened.
bool required_maps(model_record* rec) {
  if (rec->gw_simulation &&
      !required_map(rec, rec->gw_hotstart_out_file, "hotstart_file",
                    "Can't open gw hot start map for writing out hotstart info: ",
                    rec->water_table_elev))
    return false;
  if (rec->adjust_elev_flag == 1 &&
      !required_map(rec, rec->adjusted_elev_file, rec->project_options.adjust_elev,
                    "Can't open adjusted elevation map for writing: ", rec->cell_elevation))
    return false;
  if (rec->exfiltration_flag == 1 && !saturated_source_map(rec)) return false;
  return true;
}

void kvo_file(model_record* rec) {
  if (!rec->kvo_hydro_flag) return;
  // The series files are closed first so that everything written is there.
  close_if_open(rec->hyd_out_file);
  close_if_open(rec->out_hyd_file);
  file_handle outlet;
  const bool outlet_open = file_open("r", outlet, rec->hyd_out_file_name);
  bool locations_open = true;
  if (rec->in_hyd_location_flag)
    locations_open = file_open("r", rec->out_hyd_reread_file, rec->out_hyd_file_name);
  file_open("w", rec->kvo_hydro_file, rec->kvo_hydro_file_name);
  if (outlet_open && locations_open && rec->kvo_hydro_file.stream != nullptr) {
    write_kvo_hydrograph(rec->out_hyd_reread_file, rec->kvo_hydro_file, outlet,
                         rec->num_hyd_locations, rec->hlink, rec->hnode, rec->start_yyyymmdd,
                         rec->start_hhmm, rec->hyd_freq_steps, rec->hyd_lines_written);
  } else {
    std::printf("\n\nError: Unable to open files to write the KVO hydrograph file.\n Write aborted.\n");
  }
  close_if_open(outlet);
  close_if_open(rec->out_hyd_reread_file);
  close_if_open(rec->kvo_hydro_file);
}

// An optional map in the project's grid form: a file that cannot be opened
// only prints.
void optional_map(model_record* rec, file_handle& f, const std::string& name,
                  const char* message, const double* values) {
  if (!file_open("w", f, name)) {
    std::printf("%s%s\n", message, name.c_str());
    return;
  }
  write_grid_map(rec->grid_rows, f.stream, rec->mask, rec->grid_cols, values, rec->grid_north,
                 rec->grid_south, rec->grid_east, rec->grid_west);
  file_close(f);
}

// Lateral sediment of every node and class, appended to the FYSSI table.
void lateral_sediment_table(model_record* rec) {
  if (!(rec->sed_options.soil_erosion_flag && rec->chan_sediment_flag &&
        rec->project_options.fyssi_flag) ||
      !rec->qlat_tot_sed || !rec->nx)
    return;
  file_handle& f = rec->fyssi_file;
  if (!file_open("a", f, rec->project_options.fyssi)) return;
  for (int k = 1; k <= rec->sed_options.num_sed; ++k) {
    for (int l = 1; l < rec->num_links_alloc; ++l)
      for (int j = 1; j <= rec->nx[l] && j <= rec->maxnodes_plus1; ++j)
        std::fprintf(f.stream, "%6.2lf ", rec->qlat_tot_sed[j][l][k]);
    std::fputs("\n", f.stream);
  }
  std::fputs("\n----------------------------------------------------------\n", f.stream);
  file_close(f);
}

void snow_dataset_ends(model_record* rec) {
  if (rec->project_options.snow_temp_flag && rec->snow_temp_mapout.file.stream != nullptr)
    write_dataset_end(rec->snow_temp_mapout.file, rec->snow_temp_mapout.mode == 3);
  if (rec->project_options.snow_swe_file_flag)
    write_dataset_end(rec->swe_map_file, rec->map_dataset_binary != 0);
}

}  // namespace

void write_dataset_end(file_handle& f, bool binary) {
  if (f.stream == nullptr) return;
  if (binary) {
    unsigned char b[4];
    const std::uint32_t v = static_cast<std::uint32_t>(binary_dataset_end);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xffu);
    std::fwrite(b, 1, sizeof b, f.stream);
  } else {
    std::fputs("ENDDS\n", f.stream);
  }
}

void write_end_of_run_files(model_record* rec) {
  // Nothing of this is written after a run that stopped on an error.
  if (status.fatal) return;
  calibration_line(rec);
  flood_outputs(rec);
  dataset_end_markers(rec);
  if (rec->nutrients) write_nsm_dataset_ends(rec);
  channel_hotstart_lists(rec);
  if (!required_maps(rec)) return;
  kvo_file(rec);
  if (rec->q3_settings != nullptr && rec->q3_settings->q3_input_flag && rec->run_parameters.map_type != 4)
    close_q3_inflow_file(rec);
  close_if_open(rec->ov_hotstart_file);
  if (rec->project_options.write_ov_hotstart_flag)
    optional_map(rec, rec->ov_hotstart_out_file, rec->project_options.write_ov_hotstart,
                 "Can't open overland hotstart file for writing: ", rec->ov_depth);
  close_if_open(rec->soil_moist_hotstart_file);
  if (rec->project_options.write_sm_hotstart_flag)
    optional_map(rec, rec->sm_hotstart_out_file, rec->project_options.write_sm_hotstart,
                 "Can't open soil moisture hotstart file for writing: ",
                 rec->surface_soil_moisture);
  lateral_sediment_table(rec);
  snow_dataset_ends(rec);
}
