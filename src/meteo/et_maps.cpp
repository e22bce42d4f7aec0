// Initial soil moisture of the infiltration methods: the water content of
// every cell at the start of the run, from the MOISTURE grid or from the
// mapping table's G&A soil-moisture table. Called by the infiltration set-up
// before it derives the surface and wetting-profile contents from it.
#include <cstdio>
#include <string>

#include "input/input.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "base/base.h"

namespace {

constexpr int table_ga_soil_moisture = 5;  // kind of the G&A soil-moisture table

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
