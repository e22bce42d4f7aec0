// Set-up of the saturated aquifer: the initial water table and the aquifer
// bottom (called by the infiltration set-up), then the groundwater cell types,
// wells or the static flux table, conductivity and porosity in solver units
// and the cells of the well-level output. Called by the input set-up sequence.
#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "run/model_record.h"
#include "subsurface/groundwater_solver.h"
#include "subsurface/subsurface.h"

namespace {

// Only process 0 writes to the console, so a parallel run prints each line once. Quiet and toolbox
// runs print none, yet announce still writes their summary lines.
bool console_may_print(const model_record* rec) {
  return process_info.process_number == 0 && !rec->super_quiet && !rec->toolbox_mode;
}

// A progress line: the console wording and the summary wording.
void announce(model_record* rec, const std::string& console, const std::string& summary) {
  if (console_may_print(rec)) {
    std::fputs(console.c_str(), stdout);
    std::fflush(stdout);
  }
  // The summary depends only on its stream being open, not on the console rule above, so a quiet
  // run still records its progress.
  if (rec->summary_file.stream != nullptr) std::fputs(summary.c_str(), rec->summary_file.stream);
}
void announce(model_record* rec, const std::string& text) { announce(rec, text, text); }

// A refused input: message on the console and in the summary, status 4000, reported.
bool refuse(const std::string& text) {
  // The finished text goes through "%s" because it may hold file names or table words. A percent
  // sign in one of them would otherwise be taken as a conversion with no argument behind it.
  fail_input(4000, "%s", text.c_str());
  report_status(status);
  return false;
}

// The attribute lets the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC does not accept it in this place on a definition.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  // Messages have a fixed limit: vsnprintf cuts longer text at 1399 characters and still ends it
  // with a null, so a very long file name shortens the message but cannot overrun the buffer.
  char text[1400];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// One masked real grid of an open file into cells 1..n; the file is closed after.
bool read_real_grid(model_record* rec, file_handle& f, double* dest) {
  const std::string name = f.name;
  read_grid_map(f, name, 1, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                rec->grid_rows, rec->grid_cols, rec->mask, dest, nullptr, nullptr, rec->rows,
                rec->cols, rec->toolbox_mode);
  file_close(f);
  // The result comes from the global status, not from the grid reader's return. A fatal status
  // left by an earlier step would therefore also count as a failure here.
  return !status.fatal;
}

bool open_for_reading(file_handle& f, const char* name, const char* what) {
  // A handle that is already open is used from its current position, and its configured name is
  // then not looked at. Otherwise an empty name is refused without trying to open anything.
  if (f.is_open()) return true;
  if (name[0] != '\0' && file_open("r", f, std::string(name))) return true;
  return refuse(format("Error: cannot open the %s file %s\n", what, name));
}

void alloc_cells(owning_array<double>& a, int n) {
  // An array with room for n cells is kept with its contents, so nobody may count on fresh values
  // after this call. Cells are numbered from 1 to n throughout.
  if (a.data() == nullptr || a.size() < n) a.alloc(n);
}

// Words of a plain-text table with the line each one starts on; any white
// space separates them.
class word_reader {
 public:
  // The reader borrows the stream and never closes it; the function that opened the table must
  // close it after the last word.
  explicit word_reader(std::FILE* f) : f_(f) {}
  // False at the end of the file.
  bool next(std::string& w) {
    w.clear();
    // The character is held as an int so that EOF stays distinct from every byte value; a char
    // could confuse the two.
    int c = std::getc(f_);
    while (c != EOF && std::isspace(c)) {
      if (c == '\n') ++line_;
      c = std::getc(f_);
    }
    if (c == EOF) return false;
    word_line_ = line_;
    while (c != EOF && !std::isspace(c)) {
      w.push_back(static_cast<char>(c));
      c = std::getc(f_);
    }
    if (c == '\n') ++line_;
    return true;
  }
  int line() const { return word_line_; }

 private:
  std::FILE* f_;
  int line_ = 1;
  int word_line_ = 1;
};

bool whole_number(const std::string& w, int& v) {
  if (w.empty()) return false;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  const long x = std::strtol(w.c_str(), &end, 10);
  // The whole word must be used up, so "3.0" and "12a" are refused. The explicit limits matter
  // where long is wider than int; where both are 32 bits, errno catches the overflow. The value
  // -2147483648 is refused too.
  if (*end != '\0' || errno != 0 || x < -2147483647L || x > 2147483647L) return false;
  v = static_cast<int>(x);
  return true;
}

bool real_number(const std::string& w, double& v) {
  if (w.empty()) return false;
  char* end = nullptr;
  v = std::strtod(w.c_str(), &end);
  // strtod also accepts "inf" and "nan" and turns an overflow into infinity; the finite test
  // refuses all three. v has been written by then, so it must not be used after a false return.
  return *end == '\0' && std::isfinite(v);
}

// The next word of a table as a whole number or a real; false after the
// message naming the file, the line and what was expected.
bool next_int(word_reader& in, const std::string& file, const char* what, int& v) {
  std::string w;
  if (!in.next(w))
    return refuse(format("Error: the file %s ends before %s.\n", file.c_str(), what));
  // v is set only on success; after a refused word it keeps the caller's value.
  if (whole_number(w, v)) return true;
  return refuse(format("Error: line %d of the file %s holds '%.40s' where %s (a whole number) "
                       "belongs.\n",
                       in.line(), file.c_str(), w.c_str(), what));
}
bool next_real(word_reader& in, const std::string& file, const char* what, double& v) {
  std::string w;
  if (!in.next(w))
    return refuse(format("Error: the file %s ends before %s.\n", file.c_str(), what));
  if (real_number(w, v)) return true;
  return refuse(format("Error: line %d of the file %s holds '%.40s' where %s (a number) "
                       "belongs.\n",
                       in.line(), file.c_str(), w.c_str(), what));
}

// A grid position of a table row inside the grid; false after the message.
bool inside_grid(const model_record* rec, int row, int col, int line, const std::string& file) {
  // Rows and columns count from 1. The static flux reader relies on this test before it indexes
  // the mask with numbers taken from the file.
  if (row >= 1 && row <= rec->rows && col >= 1 && col <= rec->cols) return true;
  return refuse(format("Error: line %d of the file %s names row %d, column %d, outside the grid "
                       "of %d rows and %d columns.\n",
                       line, file.c_str(), row, col, rec->rows, rec->cols));
}

// Cell types from the mapping table's GROUNDWATER_BOUNDARY table or the
// boundary grid, checked to lie in 0..8.
bool read_cell_types(model_record* rec) {
  const int n = rec->num_active_cells;
  if (rec->gwbound.data() == nullptr || rec->gwbound.size() < n) rec->gwbound.alloc(n, "gwbound");
  std::string source;
  // A boundary file named in the input takes precedence: the mapping table is used only when it
  // holds the boundary table and no file name was given.
  if (rec->mapping_table_flag && rec->mapping_table_avail[avail_gw_boundary] &&
      rec->gw_boundary_file_name[0] == '\0') {
    announce(rec, "reading the groundwater boundary file from the mapping table\n",
             "reading groundwater boundary file from the mapping table\n");
    // The table reader delivers real numbers while the cell types are integers, so the values pass
    // through this temporary array and are converted below.
    owning_array<double> values;
    values.alloc(n);
    const table_destinations dest = {values.data(), nullptr, nullptr, nullptr,
                                     nullptr,       nullptr, nullptr};
    if (!read_mapping_table(rec->toolbox_mode, rec->mapping_table_file_name, kind_gw_boundary,
                            dest, rec->grid_north, rec->grid_south, rec->grid_east,
                            rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask, rec->rows,
                            rec->cols, &rec->summary_file, 0, nullptr) ||
        status.fatal)
      return false;
    for (int i = 1; i <= n; ++i) {
      int t = -1;
      // A value that cannot become an int is turned into -1, which the range check at the end
      // refuses with the cell number. No separate message is needed here.
      if (!truncate_to_int(values[i], t)) t = -1;
      rec->gwbound[i] = t;
    }
    source = std::string("the GROUNDWATER_BOUNDARY table of ") + rec->mapping_table_file_name;
  } else {
    if (!open_for_reading(rec->gw_boundary_file, rec->gw_boundary_file_name,
                          "groundwater boundary"))
      return false;
    source = rec->gw_boundary_file.name;
    announce(rec, "reading the groundwater boundary file: " + source + "\n",
             "reading groundwater boundary file: " + source + "\n");
    read_grid_map(rec->gw_boundary_file, source, 4, rec->grid_north, rec->grid_south,
                  rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask,
                  nullptr, nullptr, rec->gwbound, rec->rows, rec->cols, rec->toolbox_mode);
    file_close(rec->gw_boundary_file);
    if (status.fatal) return false;
  }
  // Both sources pass through this check, and the first bad cell stops the set-up. The solver
  // later picks held cells by comparing these numbers, so they must be settled before anything
  // uses them.
  for (int i = 1; i <= n; ++i)
    if (rec->gwbound[i] < 0 || rec->gwbound[i] > 8)
      return refuse(format("Error: groundwater cell %d of %s has the cell type %d; the types "
                           "are 0 to 8.\n",
                           i, source.c_str(), rec->gwbound[i]));
  return true;
}

// Static flux table: m rows of grid row, column and rate (m3/day, + = withdrawal).
bool read_static_flux_table(model_record* rec) {
  file_handle& f = rec->gw_flux_bound_file;
  if (!f.is_open() && !(rec->gw_flux_bound_file_name[0] != '\0' &&
                        file_open("r", f, std::string(rec->gw_flux_bound_file_name)))) {
    fail_input(4000, "Can't open static flux table file: %s\n", rec->gw_flux_bound_file_name);
    report_status(status);
    return false;
  }
  const std::string file = f.name;
  word_reader in(f.stream);
  int count = 0;
  bool ok = next_int(in, file, "the number of rows", count);
  if (ok && count < 0)
    ok = refuse(format("Error: the static flux table %s gives a negative number of rows, %d.\n",
                       file.c_str(), count));
  // Divisor from m3/day to m/s over one cell: seconds per day times cell area. With a 10 m grid it
  // is 86400 * 100 = 8640000, so a withdrawal of 864 m3/day becomes 0.0001 m/s. The sign is kept.
  const double per_area = 86400.0 * rec->gridsize * rec->gridsize;
  for (int k = 1; ok && k <= count; ++k) {
    int row = 0, col = 0;
    double rate = 0.0;
    const std::string what = format("row %d of the table", k);
    // The chain stops at the first failure, so only one message is given per row. The grid test
    // comes last because it needs both numbers, and it reports the line on which the rate was
    // read.
    ok = next_int(in, file, what.c_str(), row) && next_int(in, file, what.c_str(), col) &&
         next_real(in, file, what.c_str(), rate) && inside_grid(rec, row, col, in.line(), file);
    if (!ok) break;
    // The mask turns the grid position into a cell number; 0 marks a position inside the grid but
    // outside the watershed. Such a row brings a warning and is skipped, and the reading goes on.
    const int cell = rec->mask[row][col];
    if (cell == 0) {
      const std::string text =
          format("Warning: line %d of the static flux table %s names row %d, column %d, outside "
                 "the watershed; the row has no effect.\n",
                 in.line(), file.c_str(), row, col);
      echo_message(text);
      continue;
    }
    // Rates are assigned, not added, so a later row for the same cell replaces the earlier one.
    // The cell's type is not consulted. Without active wells the solver takes this value as the
    // pumping of a free cell.
    rec->gw_static_flux[cell] = rate / per_area;
  }
  // The row count of the table replaces the number of type-6 cells counted by the caller. It
  // includes rows skipped for lying outside the watershed.
  if (ok) rec->static_flux_count = count;
  // The file is closed after a refused row as well, since the loop is left by break and not by
  // return.
  file_close(f);
  return ok;
}

// The cells of the well-level output.
bool read_well_locations(model_record* rec) {
  file_handle& f = rec->well_location_file;
  if (!open_for_reading(f, rec->well_location_file_name, "well location")) return false;
  const std::string file = f.name;
  word_reader in(f.stream);
  int count = 0;
  bool ok = next_int(in, file, "the number of wells", count);
  if (ok && count < 0)
    ok = refuse(format("Error: the well location file %s gives a negative number of wells, %d.\n",
                       file.c_str(), count));
  // The arrays are sized only once the count has been read and found not negative, so a bad count
  // never reaches alloc.
  if (ok) {
    rec->well_count = count;
    rec->well_row.alloc(count, "well_row");
    rec->well_column.alloc(count, "well_column");
  }
  for (int k = 1; ok && k <= count; ++k) {
    const std::string what = format("the row and column of well %d", k);
    int row = 0, col = 0;
    ok = next_int(in, file, what.c_str(), row) && next_int(in, file, what.c_str(), col) &&
         inside_grid(rec, row, col, in.line(), file);
    if (!ok) break;
    // The position is stored as row and column, not as a cell number, so any later use has to go
    // through the mask itself.
    rec->well_row[k] = row;
    rec->well_column[k] = col;
  }
  file_close(f);
  return ok;
}

bool read_groundwater_table(model_record* rec, double* kx, double* porosity) {
  // The first slot takes conductivity and the second porosity. A caller that wants porosity alone
  // passes null for kx.
  const table_destinations dest = {kx, porosity, nullptr, nullptr, nullptr, nullptr, nullptr};
  return read_mapping_table(rec->toolbox_mode, rec->mapping_table_file_name, kind_groundwater,
                            dest, rec->grid_north, rec->grid_south, rec->grid_east,
                            rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask, rec->rows,
                            rec->cols, &rec->summary_file, 0, nullptr) &&
         !status.fatal;
}

bool richards_columns(const model_record* rec) {
  // The fallbacks below index all three arrays, so the Richards option alone is not enough: the
  // columns must already exist.
  return rec->inf_richards && rec->numcells && rec->KS && rec->THETAS;
}

// Conductivity (cm/h) and porosity from the first source that applies.
bool read_conductivity_and_porosity(model_record* rec) {
  const int n = rec->num_active_cells;
  alloc_cells(rec->gw_kx, n);
  alloc_cells(rec->aquifer_porosity, n);
  const bool table = rec->mapping_table_flag && rec->mapping_table_avail[avail_groundwater];
  // One pass over the table can fill both arrays. This remembers that it happened, so that the
  // porosity part does not read the table a second time.
  bool table_read = false;
  if (rec->gw_hycond_map_flag) {
    if (!open_for_reading(rec->gw_hycond_file, rec->gw_hycond_file_name,
                          "groundwater conductivity"))
      return false;
    const std::string name = rec->gw_hycond_file.name;
    announce(rec, "reading ground water hydraulic conductivity map from file: " + name + "\n",
             "reading hyd. cond. map from file: " + name + "\n");
    if (!read_real_grid(rec, rec->gw_hycond_file, rec->gw_kx)) return false;
  } else if (table) {
    announce(rec, "reading ground water hydraulic conductivity map from the master table file\n",
             "reading hyd. cond. map from the master table file\n");
    // Porosity is filled here too. If a porosity map is also given, its values overwrite these
    // further down, because the two quantities choose their sources independently.
    if (!read_groundwater_table(rec, rec->gw_kx, rec->aquifer_porosity)) return false;
    table_read = true;
  } else if (rec->gw_unif_hycond_flag) {
    for (int i = 1; i <= n; ++i) rec->gw_kx[i] = rec->gw_unif_hycond;
  } else if (richards_columns(rec)) {
    // Each cell takes the conductivity of the last node of its own soil column, at index
    // numcells[i]; the porosity fallback uses the same node.
    for (int i = 1; i <= n; ++i) rec->gw_kx[i] = rec->KS[i][rec->numcells[i]];
  } else {
    status.code = 126;
    status.fatal = 1;
    return false;
  }
  // Written as a negated comparison so that NaN is refused along with negative values. Zero is
  // allowed: the solver's face conductance then becomes 0 and no water crosses that cell's faces.
  for (int i = 1; i <= n; ++i)
    if (!(rec->gw_kx[i] >= 0.0))
      return refuse(format("Error: the aquifer conductivity of groundwater cell %d is %g cm/h; it "
                           "may not be negative.\n",
                           i, rec->gw_kx[i]));

  if (rec->gw_porosity_map_flag) {
    if (!open_for_reading(rec->gw_porosity_file, rec->gw_porosity_file_name,
                          "groundwater porosity"))
      return false;
    const std::string name = rec->gw_porosity_file.name;
    announce(rec, "reading ground water porosity map from file: " + name + "\n");
    if (!read_real_grid(rec, rec->gw_porosity_file, rec->aquifer_porosity)) return false;
  } else if (table) {
    announce(rec, "reading ground water porosity map from the master table file\n",
             "reading porosity map from the master table file\n");
    // When conductivity came from a map, the table is read now with null in the conductivity slot,
    // which keeps the map's values from being replaced.
    if (!table_read && !read_groundwater_table(rec, nullptr, rec->aquifer_porosity)) return false;
  } else if (rec->gw_unif_porosity_flag) {
    for (int i = 1; i <= n; ++i) rec->aquifer_porosity[i] = rec->gw_unif_porosity;
  } else if (richards_columns(rec)) {
    for (int i = 1; i <= n; ++i) rec->aquifer_porosity[i] = rec->THETAS[i][rec->numcells[i]];
  } else {
    return refuse("Error: the aquifer porosity has no source: give GW_POROSITY_MAP, "
                  "GW_UNIF_POROSITY, a GROUNDWATER table in the mapping table, or Richards "
                  "soil columns.\n");
  }
  for (int i = 1; i <= n; ++i) {
    const double p = rec->aquifer_porosity[i];
    // The negated test also catches NaN. Porosity becomes the storage coefficient, and with 0 a
    // cell without neighbours would have a zero diagonal in the solver's equations.
    if (!(p > 0.0 && p <= 1.0))
      return refuse(format("Error: the aquifer porosity of groundwater cell %d is %g; it must "
                           "lie above 0 and at most 1.\n",
                           i, p));
  }
  return true;
}

}  // namespace

void read_water_table_maps(model_record* rec) {
  if (!rec->water_table_flag) return;
  // Set before any file is opened, so read_groundwater_maps does not start a second reading, even
  // if this one fails. Failures are passed on through the global status, as the function returns
  // nothing.
  rec->water_table_read = 1;
  const int n = rec->num_active_cells;
  if (!open_for_reading(rec->water_table_file, rec->water_table_file_name, "water table")) return;
  const std::string name = rec->water_table_file.name;
  announce(rec, "reading water table map from file: " + name + "\n");
  alloc_cells(rec->water_table_elev, n);
  if (!read_real_grid(rec, rec->water_table_file, rec->water_table_elev)) return;
  alloc_cells(rec->gw_exfiltration, n);

  if (rec->gw_simulation) {
    if (!open_for_reading(rec->aquifer_bottom_file, rec->aquifer_bottom_file_name,
                          "aquifer bottom"))
      return;
    const std::string bottom = rec->aquifer_bottom_file.name;
    announce(rec, "reading aquifer bottom map from file: " + bottom + "\n");
    alloc_cells(rec->aquifer_bottom_elev, n);
    if (!read_real_grid(rec, rec->aquifer_bottom_file, rec->aquifer_bottom_elev)) return;
  } else if (rec->inf_richards) {
    // Without a groundwater simulation there is no bottom map, so the Richards columns get a layer
    // 0.1 thick: a water table at 12.0 puts the bottom at 11.9. The stored thickness and the
    // offset below must stay equal.
    rec->aquifer_delta_z = 0.1;
    alloc_cells(rec->aquifer_bottom_elev, n);
    for (int i = 1; i <= n; ++i) rec->aquifer_bottom_elev[i] = rec->water_table_elev[i] - 0.1;
  }
  if (rec->aquifer_bottom_elev.data() == nullptr || rec->cell_elevation.data() == nullptr) return;
  for (int i = 1; i <= n; ++i) {
    // A reference, so that the correction at the end of the loop changes the stored bottom itself.
    double& bottom = rec->aquifer_bottom_elev[i];
    const double ground = rec->cell_elevation[i];
    if (ground > bottom) continue;
    announce(rec, format("Aquifer bottom elevation %lf for cell %d is at or above ground surface "
                         "elevation %lf \n",
                         bottom, i, ground));
    announce(rec, "Aquifer bottom elevation set to ground elevation \n");
    // The bottom is lowered before the water table is checked, which can change the outcome. With
    // ground at 100, bottom at 105 and water table at 102, the bottom becomes 100 and the cell
    // passes; against the old bottom it would have been refused.
    bottom = ground;
  }
  // A water table under the aquifer bottom would start the aquifer with a
  // negative saturated thickness: its stored water would be below nothing,
  // and lifting it to the bottom would create water no balance counts.
  if (!rec->gw_simulation) return;
  for (int i = 1; i <= n; ++i) {
    const double wt = rec->water_table_elev[i], bottom = rec->aquifer_bottom_elev[i];
    // Equality passes: a water table exactly at the bottom is an empty aquifer, and the solver's
    // head floor deals with it.
    if (!(wt < bottom)) continue;
    refuse(format("Error: the initial water table %lf of cell %d (%s) lies below the aquifer "
                  "bottom %lf; give a water table at or above the aquifer bottom.\n",
                  wt, i, name.c_str(), bottom));
    return;
  }
}

void read_groundwater_maps(model_record* rec) {
  if (!rec->gw_simulation) return;
  const int n = rec->num_active_cells;
  // Without an infiltration method the infiltration set-up reads no water table.
  if (!rec->water_table_read) {
    read_water_table_maps(rec);
    if (status.fatal) return;
  }
  // The types come first because the boundary interpolation and the counts of type-3 and type-6
  // cells below both read them.
  if (!read_cell_types(rec)) return;
  if (!interp_gw_xy_boundary(rec->project_options.xy_input, rec->gwbound.data(), n,
                             rec->cell_x.data, rec->cell_y.data)) {
    report_status(status);
    return;
  }

  alloc_cells(rec->gw_static_flux, n);
  alloc_cells(rec->gw_pumping, n);
  if (rec->use_wells) {
    // This switch makes the solver refresh the pumping from the well table at each interval; while
    // it is off, the solver copies the static flux instead.
    rec->wells_active = 1;
    announce(rec, "reading well map from the master table file\n");
    if (!read_well_table(rec->mapping_table_file_name, rec->grid_north, rec->grid_south,
                         rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask,
                         rec->rows, rec->cols, &rec->summary_file, rec->toolbox_mode) ||
        status.fatal) {
      // The reader can report failure without a fatal status. It is forced here because the
      // function returns nothing and the caller can only see the status.
      if (!status.fatal) status.fatal = 1;
      return;
    }
  } else {
    rec->static_flux_count = 0;
    rec->dynamic_well_count = 0;
    for (int i = 1; i <= n; ++i) {
      if (rec->gwbound[i] == 6) ++rec->static_flux_count;
      if (rec->gwbound[i] == 3) ++rec->dynamic_well_count;
    }
    // One type-6 cell is enough to make the flux table compulsory. The flag asks for the table
    // even when no cell has that type.
    if (rec->static_flux_count > 0 || rec->gw_fluxboundtable_flag)
      if (!read_static_flux_table(rec)) return;
    // Type-3 cells without the well table bring only this console message; the status is left
    // alone and the set-up continues.
    if (rec->dynamic_well_count > 0 && console_may_print(rec))
      std::printf("You can't have a dynamic wells in the groundwater boundary map. You must use "
                  "the\nWELL_TABLE table in the mapping table file\n");
  }

  if (!read_conductivity_and_porosity(rec)) return;

  // Solver units: conductivity cm/h to m/s, the same along both axes.
  alloc_cells(rec->gw_ky, n);
  alloc_cells(rec->gw_dx, n);
  alloc_cells(rec->gw_dy, n);
  alloc_cells(rec->gw_storage, n);
  for (int i = 1; i <= n; ++i) {
    // Converted in place, so it must run exactly once after each reading; a second pass would
    // divide again. For example, 3.6 cm/h becomes 0.00001 m/s. The y value is copied afterwards
    // and so is already in m/s.
    rec->gw_kx[i] = rec->gw_kx[i] / 100.0 / 3600.0;
    rec->gw_ky[i] = rec->gw_kx[i];
    rec->gw_dx[i] = rec->gridsize;
    rec->gw_dy[i] = rec->gridsize;
    // Porosity is the starting storage coefficient. With Richards columns the solver resets it
    // from the soil water content around the water table.
    rec->gw_storage[i] = rec->aquifer_porosity[i];
  }

  // Nothing here depends on the well-level cells, so they are read last; a failure shows only in
  // the status.
  if (rec->gw_well_level_flag) read_well_locations(rec);
}
