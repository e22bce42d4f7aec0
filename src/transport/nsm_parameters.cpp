// Initial values and parameters of the nutrient species: overland species,
// rain concentrations, organic carbon and dispersion from tables, maps or
// uniform cards; groundwater concentrations; soil species of the top layer;
// stream species of the channel network.
#include <cstdio>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "input/input.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Kinds of the stream mapping-table sections.
constexpr int stream_nsm_n = 2, stream_nsm_p = 3, stream_nsm_c = 4, stream_nsm_oth = 5,
              stream_dispersion = 6;

// Reads one grid table of the mapping-table file into dest (and its rain
// concentrations into rain[1..rain_count]); false when the file does not hold
// it or the reader failed.
bool grid_table(model_record* rec, int kind, int slot, const table_destinations& dest,
                int rain_count, double* rain) {
  // A table that was not supplied returns false without raising an error. Callers must therefore
  // test status.fatal after a false result to tell a missing table from a failed read.
  if (!rec->mapping_table_flag || !rec->mapping_table_avail[slot]) return false;
  return read_mapping_table(rec->toolbox_mode, rec->mapping_table_file_name, kind, dest,
                            rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                            rec->grid_rows, rec->grid_cols, rec->mask, rec->rows, rec->cols,
                            &rec->summary_file, rain_count, rain) != 0 &&
         !status.fatal;
}

// A continuous map of real values per active cell into work; false when the
// file cannot be opened.
bool read_cell_map(model_record* rec, const std::string& path, std::vector<double>& work) {
  file_handle f;
  if (!file_open("r", f, path)) return false;
  // Slot 0 is unused, and cells that the reader does not set stay at zero.
  work.assign(static_cast<std::size_t>(rec->num_active_cells) + 1, 0.0);
  read_grid_map(f, path, 1, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                rec->grid_rows, rec->grid_cols, rec->mask, work.data(), nullptr, nullptr,
                rec->rows, rec->cols, rec->toolbox_mode);
  file_close(f);
  // True means that the file was opened, not that the map was read well. assign_entry looks at
  // status.fatal before it uses the values.
  return true;
}

void stop_with(int code, const std::string& item, const std::string& file) {
  status_set(code, item, file);
  status.fatal = 1;
}

// The text with its %s places taken by a, then b.
void print_text(const char* text, const std::string& a, const std::string& b = std::string()) {
  // The text is filled in by hand and written with fputs, so a percent sign in a name or path is
  // printed as it is and not taken as a format.
  std::string out = text;
  const std::string* args[] = {&a, &b};
  std::size_t pos = 0;
  for (const std::string* arg : args) {
    pos = out.find("%s", pos);
    if (pos == std::string::npos) break;
    out.replace(pos, 2, *arg);
    // Moves past the inserted text, so a %s inside the first argument is not replaced by the
    // second.
    pos += arg->size();
  }
  std::fputs(out.c_str(), stdout);
}

// Texts of one kind of overland entry: the species (with masses) and the
// three per-cell parameters, whose dispersion entry speaks of the
// "overland constituent".
struct entry_texts {
  // The first three texts take the constituent name; map_error takes the name and then the file
  // name, in that order.
  const char* uniform;
  const char* table;
  const char* map;
  const char* map_error;
};
const entry_texts species_texts = {
    "Assigning spatially uniform parameters for the %s constituent\n",
    "Assigning parameters for the %s constituent from the mapping table.\n",
    "Assigning parameters from a continuous map for the constituent %s\n",
    "Error opening initial condition continuous map file \nfor the grid %s constituent. \n"
    "Given filename: %s\n"};
const entry_texts dispersion_texts = {
    "Assigning spatially uniform parameters for the overland constituent %s\n",
    "Assigning parameters for the overland constituent %s from the mapping table.\n",
    "Assigning parameters from a continuous map for the overland constituent %s\n",
    "Error opening initial condition continuous map file \nfor the overland grid %s "
    "constituent. \nGiven filename: %s\n"};

// A starting concentration, organic-carbon value or dispersion coefficient
// below zero has no meaning (a negative concentration starts the water with
// negative mass): refused, naming the constituent, the value and where it is.
bool refuse_negative(double v, const std::string& name, bool overland, int at) {
  // Zero is accepted. A NaN is not below zero, so it also passes this test.
  if (!(v < 0.0)) return false;
  char msg[300];
  std::snprintf(msg, sizeof msg,
                "Error: the starting value of the %s constituent %s is negative (%g) at %s %d\n",
                overland ? "overland" : "stream", name.c_str(), v, overland ? "cell" : "link", at);
  refuse_input(msg);
  return true;
}

// Assigns one overland entry into values[1..cells] (and masses when given);
// false after a failure.
bool assign_entry(model_record* rec, const nsm_initial_values& e, int number, bool table_filled,
                  double* values, double* masses, bool announce_open) {
  // Fills the values from the source chosen by e.kind: 3 is a uniform value, 2 the mapping table,
  // 1 a map file. Table values must already be in the array, which is why the caller reads the
  // tables first and passes table_filled. Any other kind leaves values and masses as they are and
  // counts as success.
  std::string name;
  nsm_species_name(number, name, 0);
  const entry_texts& t = number == 11 ? dispersion_texts : species_texts;
  const int cells = rec->num_active_cells;
  const double area = rec->gridsize * rec->gridsize;
  const double* h = rec->ov_depth;
  // Checks all cells before it writes the first mass, so a refused value leaves the masses
  // unchanged, although the concentrations are already in place.
  auto masses_from_conc = [&] {
    for (int j = 1; j <= cells; ++j)
      if (refuse_negative(values[j], name, true, j)) return false;
    // Organic carbon and dispersion have no mass array; for them the check for negatives is all
    // that is done.
    if (masses == nullptr) return true;
    // Mass is water depth x cell area x concentration: depth 0.1, cell size 10 and concentration 2
    // give 0.1 x 100 x 2 = 20. Without a depth array the mass is zero.
    for (int j = 1; j <= cells; ++j) masses[j] = (h != nullptr ? h[j] : 0.0) * area * values[j];
    return true;
  };
  switch (e.kind) {
    case 3:
      print_text(t.uniform, name);
      for (int j = 1; j <= cells; ++j) values[j] = e.value;
      return masses_from_conc();
    case 2:
      // The entry asks for the table, but no table supplied this species. This stops the run
      // rather than starting from whatever the array holds.
      if (!table_filled) {
        stop_with(119, name, std::string());
        return false;
      }
      print_text(t.table, name);
      return masses_from_conc();
    case 1: {
      if (announce_open) std::printf("Opening file: %s\n", e.file.c_str());
      std::vector<double> work;
      if (!read_cell_map(rec, e.file, work)) {
        print_text(t.map_error, name, e.file);
        stop_with(80, std::string(), e.file);
        return false;
      }
      // The file opened but reading it failed. The status is already set, so it is left alone and
      // the values are not touched.
      if (status.fatal) return false;
      print_text(t.map, name);
      for (int j = 1; j <= cells; ++j) values[j] = work[j];
      return masses_from_conc();
    }
    default:
      return true;
  }
}

}  // namespace

// Works in two passes: first every available table is read into the concentration arrays and the
// rain list, then each entry is settled in species order. A uniform or map entry thus overrides
// the table's starting values. An index below 1 means that there are no nutrient constituents.
void assign_ov_nsm_params(model_record* rec, nsm_data* nsm) {
  const int F = rec->first_nsm_index;
  if (nsm == nullptr || F < 1) return;
  nsm_ov_part& ov = nsm->ov;
  // Cleared before any table is read, so an early return leaves zero rain concentrations and not
  // old ones.
  for (int k = 0; k < nsm_water_species; ++k) rec->precip_conc[F + k] = 0.0;
  double rain[nsm_water_species + 1] = {};  // rain concentration of species k at k + 1
  auto conc = [&ov](int k) { return ov.species[k].conc.data; };

  bool filled[nsm_ov_species] = {};
  // The reader fills rain values from position 1, so each buffer is one longer than its count.
  double r4[5] = {}, r3[4] = {};
  if (grid_table(rec, kind_nsm_n, avail_nsm_nitrogen, {conc(0), conc(1), conc(2), conc(3)}, 4, r4)) {
    for (int k = 0; k < 4; ++k) {
      filled[k] = true;
      rain[k + 1] = r4[k + 1];
    }
  }
  // Needed because grid_table returns false both for a missing table, which is allowed, and for a
  // failed one.
  if (status.fatal) return;
  // The third value of the phosphorus table has no target.
  if (grid_table(rec, kind_nsm_p, avail_nsm_phosphorus, {conc(4), conc(5), nullptr}, 3, r3)) {
    filled[4] = filled[5] = true;
    // Species 4 and 5 sit at positions 5 and 6 of the rain list, while the table counts from 1.
    rain[5] = r3[1];
    rain[6] = r3[2];
  }
  if (status.fatal) return;
  if (grid_table(rec, kind_nsm_c, avail_nsm_carbon, {ov.doc.data(), ov.doc_foc.data()}, 0, nullptr))
    filled[9] = filled[10] = true;
  if (status.fatal) return;
  double o3[4] = {};
  if (grid_table(rec, kind_nsm_oth, avail_nsm_other, {conc(6), conc(7), conc(8)}, 3, o3)) {
    for (int k = 6; k < 9; ++k) {
      filled[k] = true;
      // Shifts the species number to the table's own count: species 6 takes o3[1] and stores it at
      // rain[7], species 8 takes o3[3] and stores it at rain[9].
      rain[k + 1] = o3[k - 5];
    }
  }
  if (status.fatal) return;
  if (grid_table(rec, kind_dispersion, avail_nsm_dispersion, {ov.dispersion.data()}, 0, nullptr))
    filled[11] = true;
  if (status.fatal) return;

  for (int k = 0; k < nsm_water_species; ++k) {
    // Rain concentrations come from the tables whatever source the entry names, and are zero for a
    // species without a table. The first failing entry ends the loop, so later species keep the
    // zero set at the start.
    rec->precip_conc[F + k] = rain[k + 1];
    if (!assign_entry(rec, nsm->ov_init[k], k, filled[k], conc(k), ov.species[k].mass.data,
                      false))
      return;
  }
  // In the order of entries 9, 10 and 11, hence the index e - 9 below.
  double* cell_values[3] = {ov.doc.data(), ov.doc_foc.data(), ov.dispersion.data()};
  for (int e = 9; e < nsm_ov_species; ++e)
    if (!assign_entry(rec, nsm->ov_init[e], e, filled[e], cell_values[e - 9], nullptr, e == 10))
      return;
}

// The tables are optional: a missing one leaves the groundwater concentrations of its species as
// they were, and a fatal error skips the tables that follow.
void read_gw_nsm_tables(model_record* rec) {
  const int F = rec->first_nsm_index;
  if (F < 1) return;
  // Gives the destination inside gw_conc, so the reader writes straight into the model record
  // without a copy.
  auto row = [rec, F](int k) { return rec->gw_conc[F + k]; };
  grid_table(rec, kind_nsm_gw_n, avail_nsm_gw_nitrogen, {row(0), row(1), row(2), row(3)}, 0,
             nullptr);
  if (status.fatal) return;
  // Four values per row; the first two are organic and dissolved phosphorus.
  grid_table(rec, kind_nsm_gw_p, avail_nsm_gw_phosphorus, {row(4), row(5), nullptr, nullptr}, 0,
             nullptr);
  if (status.fatal) return;
  // Species 7 and 8 are oxygen demand and dissolved oxygen; algae, species 6, gets no value here.
  grid_table(rec, kind_nsm_gw_oth, avail_nsm_gw_other, {row(7), row(8)}, 0, nullptr);
}

// Arrays are indexed by cell, then layer. Layer 1 is overwritten and deeper layers are untouched;
// a null array on either side makes this do nothing.
void copy_soil_species_layer1(double** species, int cells, const double* values) {
  if (species == nullptr || values == nullptr) return;
  for (int j = 1; j <= cells; ++j) species[j][1] = values[j];
}

void nsm_soil_store_constants(nsm_soil_part& soil, int cells, const double* const (&values)[6],
                              int koc) {
  // Must come before the casts below, which would turn a negative count into a huge size.
  if (cells < 0) return;
  // Grows but never shrinks, and resize keeps existing rows, so the second call does not lose the
  // constants stored by the first.
  if (soil.constants.size() < static_cast<std::size_t>(cells) + 1)
    soil.constants.resize(static_cast<std::size_t>(cells) + 1, {});
  // Each cell has twelve slots: 0 to 5 for the first set and 6 to 11 when koc is set. With koc
  // set, v = 2 lands in slot 8. A null column leaves its slot unchanged.
  const int base = koc ? 6 : 0;
  for (int v = 0; v < 6; ++v)
    if (values[v] != nullptr)
      for (int j = 1; j <= cells; ++j) soil.constants[j][base + v] = values[v][j];
}

// Needs the whole block of thirteen soil species: the highest index used is F + 12, so the mass
// list must be longer than that.
void assign_soil_nsm_params(model_record* rec) {
  const int F = rec->first_nsm_index;
  if (F < 1 || rec->num_nsm_constituents < nsm_soil_species || rec->soil_mass.size() < F + 12)
    return;
  const int cells = rec->num_active_cells;
  const project_options& po = rec->project_options;
  struct soil_table {
    int kind, slot, given, first, count;
  };
  // The last two numbers are the first soil species and how many follow: carbon 0 to 1, nitrogen 2
  // to 6, phosphorus 7 to 12. Together they cover the thirteen species without overlap.
  const soil_table tables[] = {
      {kind_nsm_soil_n, avail_nsm_soil_nitrogen, po.soils_nsm_n, 2, 5},
      {kind_nsm_soil_p, avail_nsm_soil_phosphorus, po.soils_nsm_p, 7, 6},
      {kind_nsm_soil_c, avail_nsm_soil_carbon, po.soils_nsm_c, 0, 2}};
  for (const soil_table& t : tables) {
    if (!t.given) continue;
    table_destinations dest{};
    // The table is read into the land surface arrays of the same species, which keep the values as
    // read; the soil layer receives a copy of them.
    for (int v = 0; v < t.count; ++v) dest[v] = rec->ov_land_mass[F + t.first + v];
    if (!grid_table(rec, t.kind, t.slot, dest, 0, nullptr)) {
      if (status.fatal) return;
      continue;
    }
    for (int v = 0; v < t.count; ++v)
      copy_soil_species_layer1(rec->soil_mass[F + t.first + v], cells, dest[v]);
  }
  // Scales layer 1 of all thirteen species, including those for which no table was read, so a
  // second call would multiply those again. It has to follow the copies above, or the table values
  // would stay unscaled.
  for (int k = 0; k < nsm_soil_species; ++k) {
    double** s = rec->soil_mass[F + k];
    for (int j = 1; j <= cells && s != nullptr; ++j) s[j][1] *= 1000.0;
  }
  // Partition constants of the soil species per cell.
  if (rec->nsm_object == nullptr) return;
  // The row number doubles as the koc flag, so the order of the rows decides which half of the
  // constants each table fills.
  const int kinds[2][2] = {{kind_nsm_soil_km, avail_nsm_soil_km},
                           {kind_nsm_soil_koc, avail_nsm_soil_koc}};
  for (int koc = 0; koc < 2; ++koc) {
    // Fresh zeroed columns for each table, so values from the first cannot reach the second. They
    // need to last only until nsm_soil_store_constants has copied them.
    std::vector<std::vector<double>> columns(6, std::vector<double>(cells + 1, 0.0));
    table_destinations dest{};
    for (int v = 0; v < 6; ++v) dest[v] = columns[v].data();
    // A missing table leaves the constants already stored for the cells in place.
    if (!grid_table(rec, kinds[koc][0], kinds[koc][1], dest, 0, nullptr)) {
      if (status.fatal) return;
      continue;
    }
    const double* const values[6] = {dest[0], dest[1], dest[2], dest[3], dest[4], dest[5]};
    nsm_soil_store_constants(rec->nsm_object->soil, cells, values, koc);
  }
}

double assign_stream_nsm_param(int mode, double* conc, const std::string& name, int links,
                               const int* nx, const int* ltype, double* mass,
                               double* const* flow_area, const double* dx, double& total,
                               bool table_filled, const std::string& file, int max_nodes,
                               double value) {
  // The same flat layout as in nsm_st_alloc: with 10 nodes the stride is 11, and node 3 of link 2
  // is at 3 + 2 x 11 = 25.
  const int stride = max_nodes + 1;
  auto masses = [&](bool set_value) {
    for (int l = 1; l <= links; ++l) {
      // Links whose type has none of these three bits set, or that have no nodes, are skipped and
      // keep their values.
      if (!(ltype[l] & (4 | 8 | 16)) || nx[l] < 1) continue;
      for (int i = 1; i <= nx[l]; ++i) {
        const int k = i + l * stride;
        if (set_value) conc[k] = value;
        // Leaves the helper at the first negative value. Nodes before it already have their mass
        // and are counted in total; those after it are not reached. The refusal is reported
        // through the status, not the return value.
        if (refuse_negative(conc[k], name, false, l)) return;
        if (mass == nullptr) continue;
        // Concentration x flow area x link length. The area is indexed by node, then link, unlike
        // the flat arrays.
        mass[k] = conc[k] * flow_area[i][l] * dx[l];
        total += mass[k];
      }
    }
  };
  switch (mode) {
    case 3:
      std::printf("Assigning spatially uniform parameters for the stream constituent %s\n",
                  name.c_str());
      masses(true);
      break;
    case 2:
      if (!table_filled) {
        stop_with(120, name, std::string());
        return total;
      }
      std::printf("Assigning parameters for the stream constituent %s from the mapping table.\n",
                  name.c_str());
      break;
    case 1:
      // The readable test comes first, so the reader is not called on a file that cannot be
      // opened. Both failures end in the same message and status.
      if (!file_readable(file) ||
          read_stream_map(conc, file, links, max_nodes, nx, nullptr, 2) != 0) {
        std::printf(
            "Error opening initial condition continuous map file \nfor the stream %s "
            "constituent. \nGiven filename: %s\n",
            name.c_str(), file.c_str());
        stop_with(80, std::string(), file);
        return total;
      }
      std::printf("Assigning parameters from a continuous map for the stream constituent %s\n",
                  name.c_str());
      // False keeps the values just read from the map; the pass checks them for negatives and
      // derives the masses.
      masses(false);
      break;
    default:
      break;
  }
  return total;
}

void assign_st_nsm_params(nsm_data* nsm, model_record* rec) {
  if (nsm == nullptr) return;
  nsm_st_part& st = nsm->st;
  const int links = rec->num_links, max_nodes = rec->maxnodes;
  const int* nx = rec->nx;
  const std::string path = rec->st_mapping_table_file_name;
  auto conc = [&st](int k) { return st.species[k].conc.data; };
  bool filled[nsm_water_species] = {};
  // True when the section was supplied and read without a fatal error. A false result leaves its
  // species marked as not filled, which matters if their entry asks for the table.
  auto section = [&](int avail, int kind, const stream_destinations& dest) {
    if (!rec->stream_table_avail[avail]) return false;
    return read_stream_mapping_table(dest, path, kind, links, max_nodes, nx) != 0 && !status.fatal;
  };
  if (section(1, stream_nsm_n, {conc(0), conc(1), conc(2), conc(3)}))
    filled[0] = filled[1] = filled[2] = filled[3] = true;
  if (section(2, stream_nsm_p, {conc(4), conc(5), nullptr, nullptr})) filled[4] = filled[5] = true;
  if (section(3, stream_nsm_oth, {conc(6), conc(7), conc(8), nullptr}))
    filled[6] = filled[7] = filled[8] = true;
  // The results of these two sections are not recorded, since the loop below covers just the water
  // species and none of its entries depends on them.
  section(4, stream_nsm_c, {st.doc.data(), st.doc_foc.data(), nullptr, nullptr});
  section(5, stream_dispersion, {st.dispersion.data(), nullptr, nullptr, nullptr});
  double total = 0.0;
  // A failing species leaves its status; the next species is still assigned.
  for (int k = 0; k < nsm_water_species; ++k) {
    std::string name;
    nsm_species_name(k, name, 0);
    const nsm_initial_values& e = nsm->st_init[k];
    assign_stream_nsm_param(e.kind, conc(k), name, links, nx, rec->ltype, st.species[k].mass.data,
                            rec->stream_area, rec->link_dx, total, filled[k], e.file, max_nodes,
                            e.value);
  }
}
