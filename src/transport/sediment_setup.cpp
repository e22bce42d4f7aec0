// Sediment set-up: the size classes and their fall velocities, the soil
// erosion properties per cell, and the overland sediment arrays of the run.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

constexpr double gravity = 9.81;

// Prints a set-up line on the console (unless silenced) and always into the summary.
void setup_line(model_record* rec, const char* text) {
  if (!rec->super_quiet) std::fputs(text, stdout);
  if (rec->summary_file.stream != nullptr) std::fputs(text, rec->summary_file.stream);
}

void stop_with(int code) {
  status.code = code;
  status.fatal = 1;
  report_status(status);
}

}  // namespace

double water_kinematic_viscosity(double temp_c) {
  const double t = temp_c < 0.0 ? 0.0 : temp_c;
  return std::pow(6005.52, 1.6012) * 7.125025025025025e-10 / std::pow(t + 45.28, 1.6012) *
         std::pow(t / 6005.52 + 1.0, 1.6012);
}

double particle_fall_velocity(double diam_mm, double specific_gravity, double viscosity) {
  const double d = diam_mm / 1000.0;
  const double g1 = specific_gravity - 1.0;
  if (d > 0.0001) {
    const double dstar = d * std::pow(g1 * gravity / (viscosity * viscosity), 0.3333333);
    return 8.0 * viscosity / d * (std::sqrt(1.0 + 0.0139 * dstar * dstar * dstar) - 1.0);
  }
  return g1 * gravity * d * d / (18.0 * viscosity);
}

void classify_sediments(model_record* rec) {
  const int n = rec->sed_options.num_sed;
  sed_data& s = *rec->ov_sed;
  rec->num_sand_classes = 0;
  rec->num_fine_classes = 0;
  for (int k = 1; k <= n; ++k) {
    rec->sand[k] = s.sed_diam[k] >= rec->sand_size ? 1 : 0;
    if (rec->sand[k]) ++rec->num_sand_classes; else ++rec->num_fine_classes;
  }
  int j = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 1; k <= n; ++k)
      if (rec->sand[k] == pass) s.sed_class[++j] = k;
}

void setup_sediments(model_record* rec) {
  if (rec->sed_options.soil_erosion_flag == 0) return;
  rec->ov_sed = std::make_unique<sed_data>();
  sed_data& s = *rec->ov_sed;
  const project_options& po = rec->project_options;
  int code = rec->sed_options.soil_erosion;
  rec->sediment_mode = 1;
  if (code >= 10) {
    rec->sediment_mode = 2;
    code -= 10;
  }
  if (code < 1 || code > 6) {
    fail_input(4000,
               "Error: SOIL_EROSION card of the project file gives transport capacity formula %d;"
               " formulas 1 to 6 exist\n",
               code);
    return;
  }
  rec->transport_formula = code;
  rec->water_temp = po.water_temp < 0.0 ? 0.0 : po.water_temp;
  rec->sand_size = po.sand_size;
  rec->sed_porosity = po.sed_porosity;
  rec->adjust_elev_flag = po.adjust_elev_flag;
  rec->kinematic_viscosity = water_kinematic_viscosity(rec->water_temp);
  open_sediment_files(rec);
  if (status.fatal) return;

  setup_line(rec, "Reading sediments table from mapping table file\n");
  if (!rec->mapping_table_flag || !rec->mapping_table_avail[avail_sediments]) {
    stop_with(92);
    return;
  }
  const std::string path = rec->mapping_table_file_name;
  std::vector<double> sg, diam, third;
  std::vector<std::string> names;
  int n = 0;
  read_sediment_table(path, sg, diam, third, n, names);
  if (status.fatal) return;
  if (n <= 0) {
    stop_with(92);
    return;
  }
  for (int k = 1; k <= n; ++k) {
    if (!(diam[k] > 0.0) || !(sg[k] > 1.0)) {
      fail_input(4000,
                 "Error: sediment class %d of the SEDIMENTS table in mapping table file %s has"
                 " diameter %g mm and specific gravity %g; the diameter must be above 0 and the"
                 " specific gravity above 1\n",
                 k, path.c_str(), diam[k], sg[k]);
      return;
    }
  }
  rec->sed_options.num_sed = n;
  const int cells = rec->num_active_cells;
  bool ok = s.sed_sg.alloc(n, "sed_sg") && s.sed_diam.alloc(n, "sed_diam");
  if (ok) {
    for (int k = 1; k <= n; ++k) {
      s.sed_sg[k] = sg[k];
      s.sed_diam[k] = diam[k];
    }
  }
  if (rec->sediment_mode == 2) {
    add_constituents(rec, n, cells, 0);
    rec->ov_con_trans = 1;
  }
  ok = ok && s.cap_x.alloc(cells, "cap_x") && s.cap_y.alloc(cells, "cap_y") &&
       s.rain_detach_coef.alloc(cells, "rain_detach_coef") &&
       s.flow_detach_coef.alloc(cells, "flow_detach_coef") &&
       s.flow_detach_exp.alloc(cells, "flow_detach_exp") &&
       s.crit_shear_stress.alloc(cells, "crit_shear_stress") &&
       s.transport_coef.alloc(cells, "transport_coef") &&
       s.vol_sed.alloc(cells + 1, n + 1, 5, "vol_sed") &&
       s.sed_fract.alloc(cells + 1, n + 1, 5, "sed_fract") && s.tot_sed.alloc(n + 1, 5, "tot_sed") &&
       s.sed_class.alloc(n, "sed_class") && rec->sand.alloc(n, "sand") &&
       rec->ov_sed_conc.alloc(cells + 1, n + 1, "ov_sed_conc") &&
       rec->ov_sed_vol_deposited.alloc(cells + 1, n + 1, "ov_sed_vol_deposited") &&
       rec->ov_sed_vol_eroded.alloc(cells + 1, n + 1, "ov_sed_vol_eroded") &&
       s.ov_qsvol.alloc(cells + 1, n + 1, "ov_qsvol");
  if (ok && rec->sed_options.max_sed_flux_flag)
    ok = s.ov_qsmax.alloc(cells + 1, n + 1, "ov_qsmax") && s.ov_qsmax_peak.alloc(cells, "ov_qsmax_peak");
  if (ok && rec->sed_options.net_sed_volume_flag) ok = s.ov_net_map.alloc(cells, "ov_net_map");
  if (ok && rec->sed_options.vol_sed_susp_flag)
    ok = s.ov_qsconc.alloc(cells + 1, n + 1, "ov_qsconc") && s.ov_susp_map.alloc(cells, "ov_susp_map");
  if (!ok) {
    fail_input(4000, "Error: not enough memory for the sediment arrays of %d cells\n", cells);
    return;
  }

  setup_line(rec, "Reading soil erosion properties table from mapping table file\n");
  if (!rec->mapping_table_avail[avail_sediment_erosion]) {
    stop_with(93);
    return;
  }
  std::vector<double*> class_rows(cells + 1, nullptr);
  std::vector<std::vector<double>> class_vals(cells + 1, std::vector<double>(n + 1, 0.0));
  for (int i = 1; i <= cells; ++i) class_rows[i] = class_vals[i].data();
  const int read = read_soil_erosion_table(
      {s.rain_detach_coef.data(), s.flow_detach_coef.data(), s.flow_detach_exp.data(),
       s.crit_shear_stress.data(), s.transport_coef.data()},
      rec->super_quiet, rec->toolbox_mode, path, rec->grid_north, rec->grid_south, rec->grid_east,
      rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask.data(), rec->rows, rec->cols, n,
      class_rows.data(), rec->summary_file.stream != nullptr ? &rec->summary_file : nullptr);
  if (status.fatal) return;
  if (!read) {
    if (status.code == 0) status.code = 93;
    stop_with(status.code);
    return;
  }
  for (int i = 1; i <= cells; ++i)
    for (int k = 1; k <= n; ++k) s.sed_fract[i][k][1] = class_vals[i][k];

  if (!rec->channel_cells.alloc(cells, "channel_cells") ||
      !rec->settling_vel.alloc(n, "settling_vel") || !rec->sed_density.alloc(n, "sed_density") ||
      !rec->sed_settle_frac.alloc(n, "sed_settle_frac")) {
    fail_input(4000, "Error: not enough memory for the sediment class arrays\n");
    return;
  }
  for (int k = 1; k <= n; ++k) {
    rec->sed_density[k] = s.sed_sg[k] * 998.2 * 1000.0;
    rec->settling_vel[k] = particle_fall_velocity(s.sed_diam[k], s.sed_sg[k], rec->kinematic_viscosity);
  }
  classify_sediments(rec);
}
