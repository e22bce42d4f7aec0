// Map series: the dataset files of the fixed map kinds (depth, discharge,
// rain, recharge, infiltration, moisture, groundwater head, sediment, snow
// water), opened with their headers at set-up, and the self-contained map
// series objects of the snow temperature and the contaminants, which write
// one map per call as numbered ASCII grids or as dataset time steps; the
// nutrient series are set up here too (nutrient_outputs.cpp).
#include <cstdio>
#include <string>

#include "output/output.h"
#include "output/map_files.h"
#include "input/input.h"
#include "run/model_record.h"

namespace {

// The empty test comes first because back() on an empty string is undefined. Both slash forms
// count as separators.
bool ends_with_separator(const std::string& s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// Counts every grid position, including those outside the watershed, because a dataset step writes
// a value for each of them.
int grid_values(const model_record* rec) { return rec->grid_cols * rec->grid_rows; }

// Fixed map kinds in their opening order, with the dataset name and object id.
struct fixed_kind {
  // Added to 1010 to form the dataset object id, so kind 12 gets 1022. The table's order sets the
  // opening order, not this number.
  int kind;
  const char* name;
  bool (*on)(const model_record*);
  file_handle& (*file)(model_record*);
  std::string (*file_name)(const model_record*);
};

// These lambdas capture nothing, so they convert to the plain function pointers of fixed_kind and
// the table can be constant. The record arrives as an argument at each call.
#define ON(cond) [](const model_record* r) -> bool { return (cond); }
// The explicit reference return type matters: callers must open the handle held in the record
// itself, not a copy.
#define FILE_OF(h) [](model_record* r) -> file_handle& { return r->h; }
#define NAME_OF(n) [](const model_record* r) { return std::string(r->n); }

// Gates the sediment kinds: their own map flags open no file unless soil erosion is also on.
bool sediment(const model_record* r) { return r->sed_options.soil_erosion_flag != 0; }

const fixed_kind fixed_kinds[] = {
    {0, "depth", ON(r->depth_flag), FILE_OF(depth_map_file), NAME_OF(project_options.depth)},
    {1, "discharge", ON(r->discharge_flag), FILE_OF(discharge_map_file),
     NAME_OF(project_options.discharge)},
    {2, "rain", ON(r->dis_rain_flag), FILE_OF(rain_map_file), NAME_OF(project_options.dis_rain)},
    {12, "gw_recharge_cum", ON(r->gw_recharge_cum_flag), FILE_OF(gw_recharge_cum_map_file),
     NAME_OF(project_options.gw_recharge_cum)},
    {13, "gw_recharge_inc", ON(r->gw_recharge_inc_flag), FILE_OF(gw_recharge_inc_map_file),
     NAME_OF(project_options.gw_recharge_inc)},
    {3, "infiltrated_depth", ON(r->inf_depth_flag), FILE_OF(inf_depth_map_file),
     NAME_OF(project_options.inf_depth)},
    {4, "infiltration_rate", ON(r->rate_of_infil_flag), FILE_OF(infil_rate_map_file),
     NAME_OF(project_options.rate_of_infil)},
    {5, "surface_moisture", ON(r->surf_moist_flag), FILE_OF(surf_moist_map_file),
     NAME_OF(project_options.surf_moist)},
    {6, "groundwater_head", ON(r->gw_output_flag), FILE_OF(gw_head_map_file),
     NAME_OF(gw_head_map_file_name)},
    {7, "sediment_flux", ON(sediment(r) && r->sed_options.max_sed_flux_flag),
     FILE_OF(sed_options.max_sed_flux_file), NAME_OF(sed_options.max_sed_flux_name)},
    {8, "sediment_volume", ON(sediment(r) && r->sed_options.net_sed_volume_flag),
     FILE_OF(sed_options.net_sed_volume_file), NAME_OF(sed_options.net_sed_volume_name)},
    {9, "suspended_sediment_conc", ON(sediment(r) && r->sed_options.vol_sed_susp_flag),
     FILE_OF(sed_options.vol_sed_susp_file), NAME_OF(sed_options.vol_sed_susp_name)},
    {10, "contaminant_conc", ON(r->ov_con_trans && r->ov_con_map_flag),
     FILE_OF(contam_conc_map_file), NAME_OF(project_options.ov_con_map)},
    {11, "flood_grid", ON(r->flood_grid_flag), FILE_OF(flood_grid_map_file),
     NAME_OF(flood_grid_file_name)},
    {14, "snow_water_equivalent", ON(r->project_options.snow_swe_file_flag),
     FILE_OF(swe_map_file), NAME_OF(project_options.snow_swe_file)},
};

#undef ON
#undef FILE_OF
#undef NAME_OF

}  // namespace

// Numbered grids take precedence: with both flags set the result is 1, and the binary flag only
// decides between the two dataset forms.
int map_series_mode(const model_record* rec) {
  if (rec->map_per_time_grids) return 1;
  if (rec->map_dataset_binary) return 3;
  return 2;
}

// True means the run may go on, not that a file is open: with numbered grids it returns at once
// and leaves f untouched. False follows a name refused by output_over_input or a failed open, and
// the latter sets the fatal status 59.
bool open_dataset_file(file_handle& f, const std::string& file_name, model_record* rec,
                       const std::string& name, int objid) {
  if (rec->map_per_time_grids) return true;
  // Must come before the header call, which opens the file for writing and so would already have
  // emptied an input file of that name.
  if (output_over_input(rec, file_name)) return false;
  const bool opened = rec->map_dataset_binary
                          ? write_dataset_header_binary(f, file_name, objid, name, grid_values(rec))
                          : write_dataset_header_ascii(f, file_name, objid, name, grid_values(rec));
  if (opened) return true;
  status_set(59, std::string(), file_name);
  status.fatal = 1;
  return false;
}

// Returns a series to its blank state. Mode 0 makes mapout_write do nothing until mapout_open sets
// a mode, and numbering restarts so that the first grid file is .0001.
void mapout_init(mapout& m) {
  file_close(m.file);
  m.folder.clear();
  m.values = nullptr;
  m.mask = nullptr;
  m.north = m.south = m.east = m.west = 0.0;
  m.rows = m.cols = 0;
  m.mode = 0;
  m.file_number = 1;
  m.cellsize = 0.0;
  m.extension1.clear();
  m.extension2.clear();
  m.name.clear();
  m.rec = nullptr;
}

void mapout_destroy(mapout& m) {
  if (m.file.is_open()) file_close(m.file);
}

// Keeps the pointers without copying, so values and mask must outlive the series or be set again,
// and each map shows what the array holds at write time. The bounds come as north, east, south,
// west here, but write_esri_grid takes north, south, east, west.
void mapout_set_grid(mapout& m, const double* values, int** mask, double north, double east,
                     double south, double west, int rows, int cols, double cellsize) {
  m.values = values;
  m.mask = mask;
  m.north = north;
  m.east = east;
  m.south = south;
  m.west = west;
  m.rows = rows;
  m.cols = cols;
  m.cellsize = cellsize;
}

// The fields are stored before the mode is tested because mode 1 opens nothing here, yet
// mapout_write later builds its file names from them.
bool mapout_open(model_record* rec, int mode, mapout& m, const std::string& folder,
                 const std::string& extension1, const std::string& extension2, int objid,
                 const std::string& name) {
  m.mode = mode;
  m.extension1 = extension1;
  m.extension2 = extension2;
  m.folder = folder;
  m.name = name;
  m.rec = rec;
  if (mode != 2 && mode != 3) return true;
  // In the dataset modes folder is the file name itself: no separator is added and extension2 is
  // unused. Folder "run" with ".conc" gives run.conc, while mode 1 would write
  // run/conc_01.conc.0001.asc for the series conc_01.
  if (output_over_input(rec, folder + extension1)) return false;
  const bool opened = mode == 3 ? write_dataset_header_binary(m.file, folder + extension1, objid,
                                                              name, rec->grid_cols * rec->grid_rows)
                                : write_dataset_header_ascii(m.file, folder + extension1, objid,
                                                             name, rec->grid_cols * rec->grid_rows);
  if (opened) return true;
  status_set(59, std::string(), folder + extension1);
  status.fatal = 1;
  return false;
}

// An empty folder leaves the name relative to the working directory. Otherwise "out" and "out/"
// both lead to out/name.
std::string map_file_path(const std::string& folder, const std::string& file_part) {
  if (folder.empty() || ends_with_separator(folder)) return folder + file_part;
  return folder + "/" + file_part;
}

// Mode 1 opens, writes and closes one file per call and ignores time. The dataset modes append a
// step to the file that mapout_open left open.
bool mapout_write(mapout& m, double time) {
  if (m.mode == 1) {
    char number[16];
    // Four digits is a minimum width: 7 gives .0007 and 10000 gives .10000, which still fits the
    // buffer.
    std::snprintf(number, sizeof number, ".%04d", m.file_number);
    const std::string path =
        map_file_path(m.folder, m.name + m.extension1 + number + m.extension2);
    std::printf("opening file %s\n", path.c_str());
    // Checked on every call, since each numbered file has a new name that mapout_open never
    // tested.
    if (m.rec != nullptr && output_over_input(m.rec, path)) return false;
    file_handle out;
    std::string open_path = path;
    if (!file_open("w", out, open_path)) {
      fail_input(4000, "Can't open map for writing: %s\n", path.c_str());
      return false;
    }
    write_esri_grid(m.rows, out.stream, m.mask, m.cols, m.values, m.north, m.south, m.east,
                    m.west, m.cellsize);
    file_close(out);
    // Reached only after a grid has been written, so a refused or failed call leaves the number
    // unused.
    m.file_number += 1;
    return true;
  }
  if (m.mode == 2 || m.mode == 3)
    write_dataset_step(m.rows, m.cols, m.mask, m.values, m.mode == 3 ? 1 : 0, time,
                       m.file.stream);
  return true;
}

// Opens one kind whether or not its flag is on, so the caller decides. An unknown kind does
// nothing.
void open_map_kind(int kind, model_record* rec) {
  for (const fixed_kind& k : fixed_kinds) {
    if (k.kind != kind) continue;
    open_dataset_file(k.file(rec), k.file_name(rec), rec, k.name, 1010 + kind);
    return;
  }
}

void setup_map_series_output(model_record* rec) {
  // The fixed kinds take dataset files only when the maps are written as
  // datasets (MAP_TYPE 1 or 2); numbered ASCII grids need none.
  if (rec->map_dataset_output && !rec->map_per_time_grids) {
    for (const fixed_kind& k : fixed_kinds) {
      if (!k.on(rec)) continue;
      // The first failure ends the whole set-up: later kinds, the snow temperature and the
      // nutrient series are not opened either.
      if (!open_dataset_file(k.file(rec), k.file_name(rec), rec, k.name, 1010 + k.kind)) return;
    }
  }
  // With ASCII map files the flood grid, the one map of the run's largest
  // depths, is one ASCII grid under the card's name, written at the end of
  // the run; its file is opened now, so that a name that cannot be written
  // stops the run before it starts.
  if (rec->map_per_time_grids && rec->flood_grid_flag) {
    std::string name = rec->flood_grid_file_name;
    if (output_over_input(rec, name)) return;
    if (!file_open("w", rec->flood_grid_map_file, name)) {
      status_set(59, std::string(), rec->flood_grid_file_name);
      status.fatal = 1;
      return;
    }
  }
  if (rec->project_options.snow_temp_flag) {
    mapout& m = rec->snow_temp_mapout;
    mapout_init(m);
    mapout_set_grid(m, rec->snow_ati, rec->mask, rec->grid_north, rec->grid_east, rec->grid_south,
                    rec->grid_west, rec->grid_rows, rec->grid_cols, rec->gridsize);
    // With both extensions empty a dataset takes the card's name unchanged, while numbered grids
    // become Snow_Temperature.0001 and so on in that folder.
    if (!mapout_open(rec, map_series_mode(rec), m, rec->project_options.snow_temp, "", "", 1060,
                     "Snow_Temperature"))
      return;
  }
  if (rec->nutrients) setup_nsm_map_outputs(rec);
}

// Builds two series for each counted constituent, concentration then mass, so those of constituent
// j sit at indexes 2(j-1) and 2(j-1)+1 of the array.
void setup_contam_map_output(model_record* rec) {
  rec->constituent_output_count = 0;
  for (int k = 1; k <= rec->num_constituents; ++k)
    if (rec->constituent_type.n >= k && rec->constituent_type.at(k) == 1)
      rec->constituent_output_count += 1;
  const int count = rec->constituent_output_count;
  // Cleared before the count is tested, so that a repeated set-up without such constituents leaves
  // no old series behind.
  rec->contam_mapout_array.clear();
  if (count <= 0) return;
  const int mode = map_series_mode(rec);
  for (int j = 1; j <= count; ++j) {
    const std::string folder = contam_output_name(rec, j);
    char name[16];
    for (int slot = 0; slot < 2; ++slot) {
      // A mapout cannot be copied or moved, so the array holds pointers and can grow without
      // touching the series.
      std::unique_ptr<mapout> m(new mapout());
      mapout_init(*m);
      const array2d<double>& table = slot == 0 ? rec->ov_conc : rec->ov_mass;
      const double* values = table.row(j);
      // Cell numbers run up to num_active_cells, so a shorter row is replaced by null rather than
      // read past its end.
      if (values != nullptr && table.row_length < rec->num_active_cells) values = nullptr;
      mapout_set_grid(*m, values, rec->mask, rec->grid_north, rec->grid_east, rec->grid_south,
                      rec->grid_west, rec->grid_rows, rec->grid_cols, rec->gridsize);
      std::snprintf(name, sizeof name, slot == 0 ? "conc_%02d" : "mass_%02d", j);
      // With three constituents, j = 2 gives 5003 and 5004. Ids stay distinct because j reaches 2
      // only when num_constituents, the step between pairs, is at least 2.
      const int objid = 5000 + slot + (j - 1) * rec->num_constituents;
      const bool opened = mapout_open(rec, mode, *m, folder, slot == 0 ? ".conc" : ".mass",
                                      ".asc", objid, name);
      // Stored even when the open failed. The return that follows can leave fewer than two series
      // per counted constituent, while constituent_output_count keeps the full count.
      rec->contam_mapout_array.push_back(std::move(m));
      if (!opened) return;
    }
  }
}
