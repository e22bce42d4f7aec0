// Map output step: at every map time the state of the grid (water depth,
// discharge, rain, infiltration, soil moisture, groundwater head and
// recharge, sediment, snow water) as numbered ASCII grids or as one more time
// step of the grid datasets, then the snow-temperature and contaminant map
// series. A time-loop step, run after the time-series output.
#include <cmath>
#include <cstdio>
#include <string>

#include "output/map_files.h"
#include "output/output.h"
#include "input/input.h"
#include "run/model_record.h"

namespace {

// A work array of the record sized to the active cells (kept for the run).
double* cell_work(owning_array<double>& a, int n) {
  // A work array is allocated again only when it is missing or its size differs from the cell
  // count. Otherwise it comes back with the values of its last use, so each caller has to fill
  // cells 1 to n itself. After a failed allocation the pointer can be null, which is why the fill
  // loops test it.
  if (a.data() == nullptr || a.size() != n) a.alloc(n, "map work");
  return a.data();
}

// Values of an array that the run may not have (a process that is off): a
// missing array shows as 0 in every cell.
const double* or_zero(model_record* rec, const double* values) {
  // An array that exists is handed out directly, without a copy. The zero substitute lives in
  // map_work, which the incremental recharge and net sediment maps also use, so a result has to be
  // written out before the next quantity is computed.
  if (values != nullptr) return values;
  double* w = cell_work(rec->map_work, rec->num_active_cells);
  // Clearing is needed on each call because map_work may still hold another quantity's values.
  for (int c = 0; w != nullptr && c <= rec->num_active_cells; ++c) w[c] = 0.0;
  return w;
}

// Fills its own work array through cell_map_depth, so lake cells show the lake depth rather than
// the overland depth. Only cells 1 to n are set; element 0 is left alone.
const double* depth_values(model_record* rec) {
  const int n = rec->num_active_cells;
  double* d = cell_work(rec->depth_map_values, n);
  for (int c = 1; d != nullptr && c <= n; ++c) d[c] = cell_map_depth(rec, c);
  return d;
}

const double* discharge_values(model_record* rec) {
  const int n = rec->num_active_cells;
  double* q = cell_work(rec->ov_q_magnitude, n);
  for (int c = 1; q != nullptr && c <= n; ++c) q[c] = cell_discharge(rec, c);
  return q;
}

const double* swe_values(model_record* rec) { return or_zero(rec, rec->swe); }
const double* rain_values(model_record* rec) { return or_zero(rec, rec->rain_rate); }
const double* inf_depth_values(model_record* rec) { return or_zero(rec, rec->inf_depth_total); }
const double* inf_rate_values(model_record* rec) { return or_zero(rec, rec->fav); }
const double* moisture_values(model_record* rec) {
  return or_zero(rec, rec->surface_soil_moisture);
}
const double* gw_head_values(model_record* rec) { return or_zero(rec, rec->water_table_elev); }
const double* recharge_cum_values(model_record* rec) { return or_zero(rec, rec->recharge_cum); }

// Recharge since the previous incremental map (cm); the first map gives the
// cumulative recharge.
const double* recharge_inc_values(model_record* rec) {
  const int n = rec->num_active_cells;
  double* prev = rec->gw_recharge_prev_cells.data();
  // The previous totals are created at the first incremental map, or again if the cell count
  // differs. The baseline then counts as 0, which is what makes the first map show the whole
  // cumulative recharge.
  if (prev == nullptr || rec->gw_recharge_prev_cells.size() != n) {
    rec->gw_recharge_prev_cells.alloc(n, "gw_recharge_prev_cells");
    prev = rec->gw_recharge_prev_cells.data();
  }
  double* w = cell_work(rec->map_work, n);
  const double* cum = rec->recharge_cum;
  // Only the difference is formed here; the baseline stays put until take_recharge runs. With
  // cumulative values of 3.0 and then 5.5 at two map times, the maps show 3.0 and 2.5.
  for (int c = 1; w != nullptr && prev != nullptr && c <= n; ++c)
    w[c] = (cum != nullptr ? cum[c] : 0.0) - prev[c];
  return w;
}

// Moves the baseline of the incremental map up to the present cumulative recharge. It has to run
// after the map is written: run earlier, it would make every difference 0. A missing cumulative
// array sets the baseline to 0, matching how recharge_inc_values reads it.
void take_recharge(model_record* rec) {
  double* prev = rec->gw_recharge_prev_cells.data();
  const double* cum = rec->recharge_cum;
  for (int c = 1; prev != nullptr && c <= rec->num_active_cells; ++c)
    prev[c] = cum != nullptr ? cum[c] : 0.0;
}

// Net sediment volume of each cell as a depth, mm (deposition positive).
const double* net_sed_values(model_record* rec) {
  const int n = rec->num_active_cells;
  double* w = cell_work(rec->map_work, n);
  const double area = rec->gridsize * rec->gridsize;
  for (int c = 1; w != nullptr && c <= n; ++c) {
    double v = 0.0;
    // Cells beyond the rows of the sediment table, and a grid with zero cell area, keep 0, which
    // also avoids a division by zero. Volume over area gives metres, times 1000 gives mm: 0.5 m3
    // on a 10 m cell is 0.5 * 1000 / 100 = 5 mm.
    if (rec->ov_sed && rec->ov_sed->ov_qsvol.data() != nullptr &&
        c <= rec->ov_sed->ov_qsvol.rows() && area > 0.0)
      v = rec->ov_sed->ov_qsvol[c][0] * 1000.0 / area;
    w[c] = v;
  }
  return w;
}

// Sediment leaving each cell in the latest erosion pass, all classes, cm3/s
// (m3/s x 1,000,000).
const double* sed_flux_values(model_record* rec) {
  const int n = rec->num_active_cells;
  if (!rec->ov_sed || rec->ov_sed->ov_qsmax.data() == nullptr) return or_zero(rec, nullptr);
  sed_data& sd = *rec->ov_sed;
  // The result goes into an array of the sediment data instead of map_work. It is overwritten at
  // each call, so it holds the sum for the latest pass and keeps no maximum over time.
  double* w = cell_work(sd.ov_qsmax_peak, n);
  const int classes = rec->sed_options.num_sed;
  for (int c = 1; w != nullptr && c <= n; ++c) {
    double v = 0.0;
    // Classes start at column 1, and the loop stops at the smaller of the class count and the
    // table width. Two classes of 0.000002 and 0.000003 m3/s add up to 5 cm3/s after the scaling
    // below.
    if (c <= sd.ov_qsmax.rows())
      for (int k = 1; k <= classes && k <= sd.ov_qsmax.cols(); ++k) v += sd.ov_qsmax[c][k];
    w[c] = v * 1000000.0;
  }
  return w;
}

// Sediment in suspension over each cell after the latest erosion pass, m3.
const double* sed_susp_values(model_record* rec) {
  const int n = rec->num_active_cells;
  if (!rec->ov_sed || rec->ov_sed->ov_qsconc.data() == nullptr) return or_zero(rec, nullptr);
  sed_data& sd = *rec->ov_sed;
  double* w = cell_work(sd.ov_susp_map, n);
  // Column 0 is the one mapped; cells beyond the table's rows show 0.
  for (int c = 1; w != nullptr && c <= n; ++c) w[c] = c <= sd.ov_qsconc.rows() ? sd.ov_qsconc[c][0] : 0.0;
  return w;
}

// The sediment maps need this switch as well as their own, so a map card alone writes nothing when
// soil erosion is off.
bool sediment(const model_record* r) { return r->sed_options.soil_erosion_flag != 0; }

// One fixed map: the ASCII base name, the quantity named in the failure
// message, its switch, its dataset file, its values and the card's name.
struct map_quantity {
  const char* base;
  const char* message;
  // Tested first at each map time; when it is false, neither the values nor the file of the
  // quantity are touched.
  bool (*on)(const model_record*);
  file_handle& (*dataset)(model_record*);
  // The returned pointer may refer to a shared work array and is valid only until the next
  // quantity is computed.
  const double* (*values)(model_record*);
  // Used by the ASCII writer alone, as the leading part of the path that base and the map number
  // complete.
  std::string (*card_name)(const model_record*);
};

// These lambdas capture nothing, so they convert to the plain function pointers of map_quantity.
// The conditions in the table refer to the record by the parameter name r.
#define ON(cond) [](const model_record* r) -> bool { return (cond); }
#define FILE_OF(h) [](model_record* r) -> file_handle& { return r->h; }
#define NAME_OF(n) [](const model_record* r) { return std::string(r->n); }

// The quantities in the order of the ASCII maps.
const map_quantity depth_map = {"depth", "Can't open depth map for writing: ",
                                ON(r->depth_flag), FILE_OF(depth_map_file), depth_values,
                                NAME_OF(project_options.depth)};
const map_quantity swe_map = {"swe", "Can't open snow water equivalent map for writing: ",
                              ON(r->project_options.snow_swe_file_flag), FILE_OF(swe_map_file),
                              swe_values, NAME_OF(project_options.snow_swe_file)};
const map_quantity discharge_map = {"discharge", "Can't open discharge map for writing: ",
                                    ON(r->discharge_flag), FILE_OF(discharge_map_file),
                                    discharge_values, NAME_OF(project_options.discharge)};
const map_quantity rain_map = {"rain", "Can't open rainfall map for writing: ",
                               ON(r->dis_rain_flag), FILE_OF(rain_map_file), rain_values,
                               NAME_OF(project_options.dis_rain)};
const map_quantity inf_depth_map = {"infdep",
                                    "Can't open Cum. infilt. depth map for writing: ",
                                    ON(r->inf_depth_flag), FILE_OF(inf_depth_map_file),
                                    inf_depth_values, NAME_OF(project_options.inf_depth)};
const map_quantity inf_rate_map = {"infrate",
                                   "Can't open infiltration rate map for writing: ",
                                   ON(r->rate_of_infil_flag), FILE_OF(infil_rate_map_file),
                                   inf_rate_values, NAME_OF(project_options.rate_of_infil)};
const map_quantity moisture_map = {"smoist",
                                   "Can't open surface moisture content map for writing: ",
                                   ON(r->surf_moist_flag), FILE_OF(surf_moist_map_file),
                                   moisture_values, NAME_OF(project_options.surf_moist)};
const map_quantity gw_head_map = {"gw_head", "Can't open groundwater head map for writing: ",
                                  ON(r->gw_output_flag), FILE_OF(gw_head_map_file),
                                  gw_head_values, NAME_OF(gw_head_map_file_name)};
const map_quantity recharge_cum_map = {"gwrechargecum",
                                       "Can't open cum gw recharge map for writing: ",
                                       ON(r->gw_recharge_cum_flag),
                                       FILE_OF(gw_recharge_cum_map_file), recharge_cum_values,
                                       NAME_OF(project_options.gw_recharge_cum)};
// Both writers recognise this entry by its address and call take_recharge after writing it, so it
// must remain a single object that the order lists point to.
const map_quantity recharge_inc_map = {
    "gwrechargeinc", "Can't open incremental groundwater recharge map for writing: ",
    ON(r->gw_recharge_inc_flag), FILE_OF(gw_recharge_inc_map_file), recharge_inc_values,
    NAME_OF(project_options.gw_recharge_inc)};
const map_quantity net_sed_map = {"net_sed_volume",
                                  "Can't open net sediment volume map for writing: ",
                                  ON(sediment(r) && r->sed_options.net_sed_volume_flag),
                                  FILE_OF(sed_options.net_sed_volume_file), net_sed_values,
                                  NAME_OF(sed_options.net_sed_volume_name)};
const map_quantity sed_flux_map = {"max_sed_flux", "Can't open sediment flux map for writing: ",
                                   ON(sediment(r) && r->sed_options.max_sed_flux_flag),
                                   FILE_OF(sed_options.max_sed_flux_file), sed_flux_values,
                                   NAME_OF(sed_options.max_sed_flux_name)};
// Written as a dataset only.
const map_quantity sed_susp_map = {"vol_sed_susp", "Can't open suspended sediment map for writing: ",
                                   ON(sediment(r) && r->sed_options.vol_sed_susp_flag),
                                   FILE_OF(sed_options.vol_sed_susp_file), sed_susp_values,
                                   NAME_OF(sed_options.vol_sed_susp_name)};

#undef ON
#undef FILE_OF
#undef NAME_OF

// The order decides which maps already exist when a file fails to open, because write_ascii_maps
// stops at the first failure.
const map_quantity* const ascii_order[] = {
    &depth_map,    &swe_map,      &discharge_map, &rain_map,         &inf_depth_map,
    &inf_rate_map, &moisture_map, &sed_flux_map,  &gw_head_map,      &recharge_cum_map,
    &recharge_inc_map, &net_sed_map,
};
const map_quantity* const dataset_order[] = {
    &depth_map,        &swe_map,          &discharge_map, &gw_head_map,  &rain_map,
    &recharge_cum_map, &recharge_inc_map, &inf_depth_map, &inf_rate_map, &moisture_map,
    &sed_flux_map,     &net_sed_map,      &sed_susp_map,
};

bool ends_with_separator(const std::string& s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// Numbered ASCII grids; false when a file could not be opened (status 4000).
bool write_ascii_maps(model_record* rec) {
  // The number advances once per map time and is shared by all quantities, so files with equal
  // numbers belong to the same time. A count of 11 becomes 12 and gives ".0012.asc"; beyond 9999
  // the number simply grows wider.
  rec->map_file_count += 1;
  char number[32];
  std::snprintf(number, sizeof number, ".%04d.asc", rec->map_file_count);
  for (const map_quantity* q : ascii_order) {
    if (!q->on(rec)) continue;
    const std::string folder = q->card_name(rec);
    std::string base = q->base;
    // Surface moisture has two base names. A card name "out/" gives "out/surf.0001.asc", while
    // "out" gives "out/smoist.0001.asc".
    if (q == &moisture_map && ends_with_separator(folder)) base = "surf";
    const std::string path = map_file_path(folder, base + number);
    const double* values = q->values(rec);
    if (!rec->super_quiet) std::printf("opening file %s\n", path.c_str());
    // Asked before the file is opened, since opening for writing would empty an existing file. A
    // true result ends the whole map step.
    if (output_over_input(rec, path)) return false;
    file_handle out;
    if (!file_open("w", out, path)) {
      fail_input(4000, "%s%s\n", q->message, path.c_str());
      return false;
    }
    write_esri_grid(rec->grid_rows, out.stream, rec->mask, rec->grid_cols, values,
                    rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                    rec->gridsize);
    file_close(out);
    // Reached only once the grid is written, so a file that could not be opened leaves the
    // recharge baseline unchanged.
    if (q == &recharge_inc_map) take_recharge(rec);
  }
  return true;
}

void write_dataset_maps(model_record* rec) {
  // No file is opened or closed here: each step goes to the stream held in the record, which must
  // have been opened beforehand.
  for (const map_quantity* q : dataset_order) {
    if (!q->on(rec)) continue;
    const double* values = q->values(rec);
    write_dataset_step(rec->grid_rows, rec->grid_cols, rec->mask, values, rec->map_dataset_binary,
                       rec->elapsed_time, q->dataset(rec).stream);
    if (q == &recharge_inc_map) take_recharge(rec);
  }
}

}  // namespace

double cell_map_depth(const model_record* rec, int c) {
  // The order of these tests matters: the cell is checked against the mask size before the mask is
  // read, and the lake number found there against the lake table before it is used as an index. A
  // lake surface of 101.5 m over ground at 100.2 m shows as 1.3 m.
  if (rec->chan_lake_flag && rec->lake_mask && c <= rec->lake_mask.size() &&
      rec->lake_mask[c] > 0 && rec->lake_wse && rec->lake_mask[c] <= rec->lake_wse.size() &&
      rec->cell_elevation)
    return rec->lake_wse[rec->lake_mask[c]] - rec->cell_elevation[c];
  return rec->ov_depth ? rec->ov_depth[c] : 0.0;
}

double cell_discharge(const model_record* rec, int c) {
  // Both flow arrays are needed; if either is missing the discharge is 0. Face flows of 3 and 4
  // m3/s combine to 5.
  if (!rec->ov_qx || !rec->ov_qy) return 0.0;
  return std::sqrt(rec->ov_qx[c] * rec->ov_qx[c] + rec->ov_qy[c] * rec->ov_qy[c]);
}

std::string contam_output_name(const model_record* rec, int j) {
  // Names are numbered from 1, so element 0 is never returned: a list of size 4 serves
  // constituents 1 to 3.
  if (j >= 1 && j < static_cast<int>(rec->contam_output_names.size()))
    return rec->contam_output_names[static_cast<std::size_t>(j)];
  return std::string();
}

void map_output_step(model_record* rec) {
  // A map interval of no steps writes no maps.
  if (rec->map_freq_steps <= 0) return;
  // Counting from step_count 1 makes the first step a map time: an interval of 10 writes at steps
  // 1, 11 and 21.
  if ((rec->step_count - 1) % rec->map_freq_steps != 0) return;

  // ASCII grids take precedence when both forms are switched on. With neither, the nutrient,
  // contaminant and snow-temperature series below are still written.
  if (rec->map_per_time_grids) {
    if (!write_ascii_maps(rec)) return;
  } else if (rec->map_dataset_output) {
    write_dataset_maps(rec);
  }

  // A failed write ends the step here, so the contaminant and snow-temperature series are skipped
  // for this map time.
  if (rec->nutrients && !write_nsm_map_outputs(rec)) return;
  for (const std::unique_ptr<mapout>& m : rec->contam_mapout_array)
    if (m && !mapout_write(*m, rec->elapsed_time)) return;
  // The result is not tested because nothing follows in this step.
  if (rec->project_options.snow_temp_flag) mapout_write(rec->snow_temp_mapout, rec->elapsed_time);
}
