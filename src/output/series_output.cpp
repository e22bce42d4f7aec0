// Time-series output: at every hydrograph interval one line of the outlet
// hydrograph and of each location series of the grid, the soil and the
// groundwater wells; the channel, pipe, sediment, constituent, Q3 and XY
// series are written by their own writers, called from here. A time-loop
// step, run after the event finish and before the map output.
#include <cstdio>

#include "output/map_files.h"
#include "output/output.h"
#include "base/base.h"
#include "run/model_record.h"
#include "channel/channel.h"
#include "surface/surface.h"

namespace {

// The time column of the location series: minutes since the start, or the
// long-term time column; the cell depth/discharge series pads with five blanks.
void time_column(const model_record* rec, FILE* f, bool wide_pad) {
  if (rec->long_term)
    std::fprintf(f, wide_pad ? "%16.8lf     " : "%16.8lf ", rec->output_time);
  else
    std::fprintf(f, wide_pad ? "%14.8lf     " : "%14.8lf ", rec->elapsed_time);
}

double cfs_factor(const model_record* rec) { return rec->qout_cfs ? rec->cms_to_cfs : 1.0; }

// Outlet hydrograph line, and the second outlet hydrograph with more digits.
void outlet_hydrograph(model_record* rec) {
  const double q = rec->outlet_q * cfs_factor(rec);
  double t = rec->elapsed_time;
  if (rec->long_term) t = rec->output_time;
  else if (rec->strict_julian_date) t = rec->julian_time;
  if (FILE* f = rec->hyd_out_file.stream) {
    if (rec->long_term)
      std::fprintf(f, "%16.8lf %11.4lf\n", t, q);
    else if (rec->strict_julian_date)
      std::fprintf(f, rec->qout_cfs ? "%16.8lf %10.3lf\n" : "%16.8lf %9.3lf\n", t, q);
    else
      std::fprintf(f, rec->qout_cfs ? "%8.2lf %10.3lf\n" : "%8.2lf %9.3lf\n", t, q);
  }
  if (rec->sig_outlet_hydro_flag && rec->sig_outlet_hydro_file.stream)
    std::fprintf(rec->sig_outlet_hydro_file.stream, "%8.2lf %12.6lf\n", t, q);
  rec->hyd_lines_written += 1;
}

// A listed channel node inside the network's node tables (a list entry beyond
// them writes 0 rather than reading outside the tables).
bool node_in_network(const model_record* rec, int link, int node) {
  return link >= 1 && link <= rec->num_links && node >= 0 && node <= rec->maxnodes_plus1;
}

// Discharge at the hydrograph locations and the stream/groundwater exchange
// averaged over the output interval (the sums are cleared once written).
// Channel depth at the hydrograph locations.
void channel_location_depths(model_record* rec) {
  if (rec->out_dep_location_flag != 1 || !rec->out_dep_file.stream || !rec->chan_depth) return;
  FILE* out = rec->out_dep_file.stream;
  time_column(rec, out, false);
  for (int j = 1; j <= rec->num_hyd_locations; ++j) {
    const int link = rec->hlink[j], node = rec->hnode[j];
    const double d = node_in_network(rec, link, node) ? rec->chan_depth[node][link] : 0.0;
    std::fprintf(out, "%12.6lf ", d);
  }
  std::fputs("\n", out);
}

void channel_location_flows(model_record* rec) {
  const double f = cfs_factor(rec);
  if (rec->in_hyd_location_flag == 1 && rec->out_hyd_file.stream && rec->stream_flow) {
    FILE* out = rec->out_hyd_file.stream;
    time_column(rec, out, false);
    for (int j = 1; j <= rec->num_hyd_locations; ++j) {
      const int link = rec->hlink[j], node = rec->hnode[j];
      const double q = node_in_network(rec, link, node) ? rec->stream_flow[node][link] : 0.0;
      std::fprintf(out, "%12.6lf ", q * f);
    }
    std::fputs("\n", out);
  }
  if (rec->in_gwflux_location_flag == 1 && rec->out_gwflux_file.stream && rec->av_qriv &&
      rec->link_dx) {
    FILE* out = rec->out_gwflux_file.stream;
    time_column(rec, out, false);
    const double steps = rec->hyd_freq_steps > 0 ? rec->hyd_freq_steps : 1;
    for (int j = 1; j <= rec->num_gwflux_locations; ++j) {
      if (!node_in_network(rec, rec->gwflink[j], rec->gwfnode[j])) {
        std::fprintf(out, "%12.6lf ", 0.0);
        continue;
      }
      double& sum = rec->av_qriv[rec->gwfnode[j]][rec->gwflink[j]];
      std::fprintf(out, "%12.6lf ", sum / steps * rec->link_dx[rec->gwflink[j]] * f);
      sum = 0.0;
    }
    std::fputs("\n", out);
  }
}

// Depth and discharge at the listed cells (discharges only in cfs mode).
// A listed position outside the watershed (cell 0) writes 0.
void cell_depth_discharge(model_record* rec) {
  if (rec->in_celldepdis_location_flag != 1 || !rec->out_depdis_file.stream) return;
  FILE* out = rec->out_depdis_file.stream;
  time_column(rec, out, true);
  const int n = rec->num_depdis_locations;
  if (!rec->qout_cfs)
    for (int j = 1; j <= n; ++j) {
      const int c = rec->gnumlocater[j];
      std::fprintf(out, "%12.6lf  ", c > 0 ? cell_map_depth(rec, c) : 0.0);
    }
  std::fputs("        ", out);
  for (int j = 1; j <= n; ++j) {
    const int c = rec->gnumlocater[j];
    const double q = c > 0 ? cell_discharge(rec, c) : 0.0;
    std::fprintf(out, "%12.6lf  ", q * cfs_factor(rec));
  }
  std::fputs("\n", out);
}

// Layer water content of the two-layer soil; 999.99 for a layer that is not
// there (a zero thickness).
double layer_content(double water, double thickness) {
  return thickness != 0.0 ? water / thickness : 999.99;
}

// Soil moisture at the listed cells.
void soil_moisture(model_record* rec) {
  if (rec->in_theta_location_flag != 1 || !rec->out_theta_file.stream) return;
  FILE* out = rec->out_theta_file.stream;
  time_column(rec, out, false);
  for (int j = 1; j <= rec->num_theta_locations; ++j) {
    const int c = rec->cell_loc[j];
    if (rec->inf_richards) {
      for (int i = 1; i <= rec->cell_num[j]; ++i) {
        const int node = rec->theta_nodes[j][i];
        std::fprintf(out, "%12.6lf ", c > 0 && rec->THETA ? rec->THETA[c][node] : 0.0);
      }
    } else if (rec->long_term && rec->infil_layers_flag) {
      double d = rec->top_layer_depth;
      if (rec->inf_layered_soil && c > 0) d = soil_thickness(rec, c, 1);
      const double z = c > 0 && rec->soil_column_depth ? rec->soil_column_depth[c] : 0.0;
      const double w1 = c > 0 && rec->layer1_water ? rec->layer1_water[c] : 0.0;
      const double w2 = c > 0 && rec->layer2_water ? rec->layer2_water[c] : 0.0;
      if (d <= z)
        std::fprintf(out, "%12.6lf %12.6lf ", layer_content(w1, d), layer_content(w2, z - d));
      else
        std::fprintf(out, "%12.6lf %12.6lf ", layer_content(w1, z), 999.99);
    } else {
      const double m = c > 0 && rec->surface_soil_moisture ? rec->surface_soil_moisture[c] : 0.0;
      std::fprintf(out, "%12.6lf ", m);
    }
  }
  std::fputs("\n", out);
}

// Cell number of a listed grid position (0 outside the grid or the watershed).
int listed_cell(const model_record* rec, int row, int col) {
  if (!rec->mask || row < 0 || row > rec->rows + 1 || col < 0 || col > rec->cols + 1) return 0;
  return rec->mask[row][col];
}

void cell_series(model_record* rec, FILE* out, const int* rows, const int* cols, int count,
                 bool surface) {
  time_column(rec, out, false);
  for (int k = 1; k <= count; ++k) {
    const int c = listed_cell(rec, rows[k], cols[k]);
    double v = 0.0;
    if (c > 0 && rec->ov_depth) v = rec->ov_depth[c];
    if (c > 0 && surface && rec->cell_elevation) v += rec->cell_elevation[c];
    std::fprintf(out, "%12.6lf ", v);
  }
  std::fputs("\n", out);
}

// Wells, overland depth and overland water surface at the listed cells.
void well_and_overland_series(model_record* rec) {
  if (rec->gw_well_level_flag && rec->well_level_out_file.stream) {
    FILE* out = rec->well_level_out_file.stream;
    time_column(rec, out, false);
    for (int k = 1; k <= rec->well_count; ++k) {
      const int c = listed_cell(rec, rec->well_row[k], rec->well_column[k]);
      std::fprintf(out, "%12.6lf ", c > 0 && rec->water_table_elev ? rec->water_table_elev[c] : 0.0);
    }
    std::fputs("\n", out);
  }
  if (rec->overland_depths_flag && rec->ov_depth_out_file.stream)
    cell_series(rec, rec->ov_depth_out_file.stream, rec->overland_depth_row,
                rec->overland_depth_col, rec->overland_depth_count, false);
  if (rec->overland_wse_flag && rec->ov_wse_out_file.stream)
    cell_series(rec, rec->ov_wse_out_file.stream, rec->overland_wse_row, rec->overland_wse_col,
                rec->overland_wse_count, true);
}

// Water surface and volume of every channel lake.
void lake_series(model_record* rec) {
  if (!(rec->chan_lake_flag && rec->lake_output_flag) || !rec->lake_output_file.stream) return;
  FILE* out = rec->lake_output_file.stream;
  if (rec->long_term) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0.0;
    from_julian_date(rec->julian_time, y, mo, d, h, mi, s);
    std::fprintf(out, "%4d %2d %2d %2d %2d ", y, mo, d, h, mi);
  } else {
    std::fprintf(out, "%14.8lf ", rec->elapsed_time);
  }
  for (int k = 1; k <= rec->num_lakes && rec->lake_wse && rec->lake_volume; ++k)
    std::fprintf(out, "%9.3lf  %9.3lf ", rec->lake_wse[k], rec->lake_volume[k]);
  std::fputs("\n", out);
}

}  // namespace

double long_term_decimal_year(int year, int day_of_year, int hour, int minute) {
  const double minutes_in_year = year % 4 == 0 ? 527040.0 : 525600.0;
  return year + (day_of_year * 1440.0 + hour * 60.0 + minute) / minutes_in_year;
}

void timeseries_output_step(model_record* rec) {
  q3_accumulate_step(rec);
  const int every = rec->hyd_freq_steps > 0 ? rec->hyd_freq_steps : 1;
  if (rec->step_count % every != 0) return;

  if (rec->long_term)
    rec->output_time = rec->strict_julian_date
                           ? rec->julian_time
                           : long_term_decimal_year(rec->start_year, rec->day_of_year,
                                                    rec->start_hour, rec->start_minute);
  q3_output_lines(rec);
  outlet_hydrograph(rec);
  write_outlet_sediment_series(rec);
  channel_location_flows(rec);
  cell_depth_discharge(rec);
  channel_location_depths(rec);
  write_channel_location_series(rec);
  write_pipe_location_series(rec);
  soil_moisture(rec);
  well_and_overland_series(rec);
  lake_series(rec);
  write_sediment_location_series(rec);
  if (rec->hyd_out_file.stream) std::fflush(rec->hyd_out_file.stream);
  if (rec->sig_outlet_hydro_flag && rec->sig_outlet_hydro_file.stream)
    std::fflush(rec->sig_outlet_hydro_file.stream);
  write_linknode_series(rec);
  if (rec->nutrients) write_nsm_outlet_series(rec);
  write_constituent_linknode_series(rec);
  if (rec->project_options.xy_output_on) write_xy_output(rec->julian_time, rec);
}
