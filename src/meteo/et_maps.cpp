// Evapotranspiration parameter maps (albedo, vegetation height, canopy
// transmission, canopy resistance, wilting point) from their grids or the
// mapping table's evapotranspiration table, and the initial soil moisture of
// the infiltration methods: the water content of every cell at the start of
// the run, from the MOISTURE grid or the mapping table's G&A soil-moisture
// table, which the infiltration set-up reads before it derives the surface
// and wetting-profile contents from it.
#include <cstdio>
#include <string>

#include "input/input.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "base/base.h"

namespace {

constexpr int table_ga_soil_moisture = 5;  // kind of the G&A soil-moisture table
constexpr int table_evapotranspiration = 8;  // albedo, vegetation height, transmission, canopy

// Set-up announcements: the summary file always; the console unless quiet.
void announce(model_record* rec, const std::string& text) {
  if (process_info.process_number == 0 && !rec->super_quiet && !rec->toolbox_mode) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
  if (rec->summary_file.stream != nullptr) std::fputs(text.c_str(), rec->summary_file.stream);
}

}  // namespace

void read_initial_moisture(model_record* rec) {
  if (!rec->moisture_flag || rec->thi == nullptr) return;
  if (rec->soil_moisture_file.is_open()) {
    const std::string name = rec->soil_moisture_file.name;
    announce(rec, "reading soil moisture map from file: " + name + "\n");
    read_grid_map(rec->soil_moisture_file, name, 1, rec->grid_north, rec->grid_south,
                  rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask,
                  rec->thi, nullptr, nullptr, rec->rows, rec->cols, rec->toolbox_mode);
    file_close(rec->soil_moisture_file);
    return;
  }
  announce(rec, "reading soil moisture table and map from the master table file\n");
  if (rec->mapping_table_flag && rec->mapping_table_avail[avail_ga_soil_moisture]) {
    const table_destinations dest = {rec->thi, nullptr, nullptr, nullptr,
                                     nullptr,  nullptr, nullptr};
    read_mapping_table(rec->toolbox_mode, rec->mapping_table_file_name, table_ga_soil_moisture,
                       dest, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                       rec->grid_rows, rec->grid_cols, rec->mask, rec->rows, rec->cols,
                       &rec->summary_file, 0, nullptr);
  }
}

void read_et_maps(model_record* rec) {
  if (!rec->long_term) return;
  const bool table = rec->mapping_table_flag && rec->mapping_table_avail[avail_evapotranspiration];
  if (table) {
    const table_destinations dest = {rec->albedo, rec->vheight, rec->tcoeff, rec->canopy,
                                     nullptr,     nullptr,      nullptr};
    if (read_mapping_table(rec->toolbox_mode, rec->mapping_table_file_name,
                           table_evapotranspiration, dest, rec->grid_north, rec->grid_south,
                           rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols,
                           rec->mask, rec->rows, rec->cols, &rec->summary_file, 0, nullptr) == 0)
      return;
  }
  struct et_map {
    bool wanted;
    file_handle& file;
    const char* what;
    double* dest;
  };
  const bool penman = rec->et_calc_penman != 0;
  const et_map maps[] = {
      {rec->albedo_flag != 0, rec->albedo_file, "albedo", rec->albedo},
      {penman && rec->vheight_flag, rec->veg_height_file, "vegetation-height", rec->vheight},
      {penman && rec->tcoeff_flag, rec->trans_coeff_file, "transmission-coefficient", rec->tcoeff},
      {penman && rec->canopy_flag, rec->canopy_resist_file, "canopy resistance", rec->canopy},
      {penman && rec->wilting_point_flag, rec->wilting_point_file, "wilting point",
       rec->wilting_point},
  };
  for (const et_map& m : maps) {
    if (!m.wanted) continue;
    if (m.file.is_open()) {
      const std::string name = m.file.name;
      announce(rec, std::string("reading ") + m.what + " map from file: " + name + "\n");
      if (m.dest == nullptr) {
        fail_input(4000, "Error: no cell array holds the %s map %s\n", m.what, name.c_str());
        return;
      }
      read_grid_map(m.file, name, 1, rec->grid_north, rec->grid_south, rec->grid_east,
                    rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask, m.dest, nullptr,
                    nullptr, rec->rows, rec->cols, rec->toolbox_mode);
      file_close(m.file);
      if (status.fatal) return;
    } else {
      announce(rec, std::string("reading ") + m.what +
                        " table and map from the master table file\n");
    }
  }
}
