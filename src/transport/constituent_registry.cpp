// The constituent registry: numbering of the contaminants and nutrient
// species, growth of every per-constituent array, the contaminant set-up of
// the input and the initial masses before the time loop.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "input/input.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Depths, and differences of depths, at or below this count as zero, so rounding residue neither
// makes a soil layer nor a wet cell.
constexpr double tiny = 1e-16;

// The quiet flags silence the console only; the summary text is written whenever the summary file
// is open.
void echo_unless_quiet(model_record* rec, const std::string& console, const std::string& summary) {
  if (!rec->toolbox_mode && !rec->super_quiet) std::fputs(console.c_str(), stdout);
  if (rec->summary_file.is_open()) std::fputs(summary.c_str(), rec->summary_file.stream);
}

// Allocates the per-cell work vectors of the constituent steps (once).
void alloc_constituent_work(model_record* rec, int cells) {
  // add_constituents runs once for contaminants and again for nutrients. The flag keeps the second
  // call from allocating again and from appending another entry to the two layer lists below.
  if (rec->constituent_work_ready) return;
  rec->constituent_work_ready = 1;
  rec->rain_vol_cell.alloc(cells, "rain_vol_cell");
  // The vector may already exist from elsewhere, and is then kept as it is.
  if (rec->infil_vol_cell == nullptr) rec->infil_vol_cell.alloc(cells, "infil_vol_cell");
  rec->qlat_vol_cell.alloc(cells, "qlat_vol_cell");
  rec->ade_conc_work.alloc(cells, "ade_conc_work");
  rec->ade_mass_work.alloc(cells, "ade_mass_work");
  rec->ade_disp_work.alloc(cells, "ade_disp_work");
  rec->ade_source_work.alloc(cells, "ade_source_work");
  if (rec->soil_con_trans) {
    // Groundwater rising through the soil column to the surface, per cell
    // since the last soil step: its dissolved mass moves up with it.
    if (rec->soil_exfil_vol == nullptr) rec->soil_exfil_vol.alloc(cells, "soil_exfil_vol");
    // Only layer 1 gets an entry here; init_contam_mass appends the others once it needs them.
    array1d_append(rec->soil_layer_thickness, 1, 0.0);
    array1d_append(rec->soil_layer_bottom, 1, 0.0);
  }
  if (rec->contam_map_flag) rec->contam_load_map.alloc(cells, "contam_load_map");
}

// Registers constituents that were counted (sediment classes travelling as
// constituents) but have no rows yet: they come first, type 1, zero rows.
void register_counted(model_record* rec, int cells) {
  // num_constituents already includes the counted classes, so it is not raised here. With 3
  // counted and no rows, pending is 3 and they take rows 1 to 3; two contaminants added next
  // become 4 and 5. Afterwards the two numbers agree and a later call finds nothing pending.
  const int pending = rec->num_constituents - rec->constituent_type.size();
  if (pending > 0)
    grow_constituent_accounts(*rec, pending, 1, cells,
                              rec->soil_con_trans ? rec->soil_contam_layers : 0);
}

// Refuses a soil column that the infiltration method cannot carry; fixes the
// layer count. True when the column may be built.
bool set_soil_layers(model_record* rec) {
  // The order of these defaults matters, because the second reads the result of the first. With
  // only soil_moist_depth given as 50, the top layer becomes 50 and then the mixing layer becomes
  // 50 as well.
  if (rec->top_layer_depth < tiny) rec->top_layer_depth = rec->soil_moist_depth;
  if (rec->soil_contam_depth < tiny) rec->soil_contam_depth = rec->top_layer_depth;
  // Richards infiltration is refused even if one of the accepted methods is also switched on.
  if (rec->inf_richards || !(rec->green_ampt || rec->inf_redist || rec->inf_layered_soil)) {
    fail_input(4000,
               "Error: SOIL_CON_TRANS needs the Green-Ampt, redistribution or layered-soil "
               "infiltration method.\n");
    return false;
  }
  if (rec->green_ampt) {
    if (rec->soil_contam_depth < tiny) {
      fail_input(4000,
                 "Error: SOIL_CON_TRANS with Green-Ampt infiltration needs a mixing layer "
                 "depth above 0 (MIXING_LAYER_DEPTH, TOP_LAYER_DEPTH or SOIL_MOIST_DEPTH).\n");
      return false;
    }
    rec->soil_contam_layers = 1;
  } else if (rec->inf_redist) {
    if (rec->soil_contam_depth < tiny) {
      fail_input(4000,
                 "Error: SOIL_CON_TRANS with redistribution needs a mixing layer, top layer "
                 "and soil-moisture depth above 0.\n");
      return false;
    }
    // A layer is added for each depth interval that is not empty. Depths of 2 (mixing), 30 (top)
    // and 50 (moisture) give 3 layers; with the top layer defaulted to 50 the lower interval
    // vanishes and 2 remain.
    rec->soil_contam_layers = 1;
    if (rec->soil_moist_depth - rec->top_layer_depth > tiny) ++rec->soil_contam_layers;
    if (rec->top_layer_depth - rec->soil_contam_depth > tiny) ++rec->soil_contam_layers;
  } else {
    rec->soil_contam_layers = rec->soil_contam_depth > tiny ? 3 : 2;
  }
  const int cells = rec->num_active_cells;
  // These are sized by the layer count, so they follow the choice above. add_constituents later
  // hands contam_layer_theta to the nutrient soil allocation.
  rec->contam_layer_theta.alloc(cells, rec->soil_contam_layers, "THETA");
  rec->contam_layer_thetas.alloc(cells, rec->soil_contam_layers, "THETAS");
  return true;
}

// The eight contaminant table values of constituent c into its rows.
void copy_table_rows(model_record* rec, const std::array<contaminant_table, 8>& values, int first) {
  // The order of the targets must match the order in which the table reader fills the eight value
  // sets, since they are paired by position alone.
  array2d<double>* target[8] = {&rec->ov_disp,  &rec->ov_decay, &rec->ov_uptake, &rec->ov_land_mass,
                                &rec->gw_conc,  &rec->ov_conc,  &rec->soil_kd,   &rec->ov_max_conc};
  for (int d = 0; d < 8; ++d) {
    const contaminant_table& t = values[d];
    for (std::size_t i = 1; i < t.size(); ++i) {
      // Table entry 1 belongs to the first new constituent: with first = 4, entry 2 goes to row 5.
      // Entry 0 is not used.
      double* row = target[d]->row(first + static_cast<int>(i) - 1);
      if (row == nullptr) continue;
      // The shorter of the two rows sets the limit, so a short table row leaves the remaining
      // cells at their earlier values.
      const std::size_t n = std::min(t[i].size(), static_cast<std::size_t>(target[d]->row_length) + 1);
      for (std::size_t j = 1; j < n; ++j) row[j] = t[i][j];
    }
  }
}

}  // namespace

// Appends contaminants or the nutrient species behind the constituents already numbered. Work
// vectors and counted classes are handled first, so the new rows land at num_constituents + 1.
// num_constituents rises only after the rows exist, which keeps it equal to the list length for
// the next call.
void add_constituents(model_record* rec, int count, int cells, int nutrient_flag) {
  // For nutrients the count passed in is replaced: 9 water species, or 13 when soil transport
  // carries the four soil-only species too.
  if (nutrient_flag) count = 9 + ((rec->soil_con_trans && rec->nutrients) ? 4 : 0);
  if (count < 0) return;
  alloc_constituent_work(rec, cells);
  register_counted(rec, cells);
  const int layers = rec->soil_con_trans ? rec->soil_contam_layers : 0;
  if (!nutrient_flag) {
    // A zero count still gets this far, so that the work vectors and the counted classes are in
    // place.
    if (count == 0) return;
    rec->num_contaminants = count;
    grow_constituent_accounts(*rec, count, 1, cells, layers);
    rec->num_constituents += count;
    return;
  }
  // Nutrient species: the nine water species lend their arrays; the soil-only
  // species get fresh rows.
  nsm_data* nsm = rec->nsm_object;
  // The lists start as nulls, so any species without an array to lend receives a fresh zero row.
  double* conc[nsm_soil_species] = {};
  double* max_conc[nsm_soil_species] = {};
  double* mass[nsm_soil_species] = {};
  double* disp[nsm_soil_species] = {};
  // The nutrient arrays can serve as table rows only if they were sized for the same number of
  // cells.
  if (nsm != nullptr && nsm->ov.cells == cells) {
    for (int k = 0; k < nsm_water_species; ++k) {
      conc[k] = nsm->ov.species[k].conc.data;
      max_conc[k] = nsm->ov.species[k].maxconc.data;
      mass[k] = nsm->ov.species[k].mass.data;
      // All nine species lend the same dispersion array, so their ov_disp rows are one piece of
      // memory and a write to one row changes the others.
      disp[k] = nsm->ov.dispersion.empty() ? nullptr : nsm->ov.dispersion.data();
    }
  }
  lent_rows lent;
  lent.ov_conc = conc;
  lent.ov_max_conc = max_conc;
  lent.ov_mass = mass;
  lent.ov_disp = disp;
  lent.count = nsm_water_species;
  // With soil transport the nutrient object sizes its soil pools for the
  // column, and they become the soil planes of all thirteen species.
  double** soil[nsm_soil_species] = {};
  // Planes are lent only for the full set of 13. The allocation has to come before the loop, which
  // picks up the plane pointers it creates; soil species are numbered from 1, unlike the water
  // species above.
  if (layers > 0 && count == nsm_soil_species && nsm != nullptr) {
    nsm_soil_alloc(cells, layers, nsm->soil, nsm, rec, rec->contam_layer_theta);
    for (int k = 0; k < nsm_soil_species; ++k) soil[k] = nsm->soil.species[k + 1];
    lent.soil_mass = soil;
    lent.soil_count = nsm_soil_species;
  }
  // Taken before num_constituents is raised, as it is the number of the first species.
  const int first = rec->num_constituents + 1;
  grow_constituent_accounts(*rec, count, 2, cells, layers, &lent);
  rec->num_constituents += count;
  rec->num_nsm_constituents = count;
  rec->first_nsm_index = first;
  // Growth gave every species type 2; those past the ninth are changed to 3. With first = 3 and 13
  // species, 3 to 11 stay type 2 and 12 to 15 become type 3.
  for (int k = nsm_water_species; k < count; ++k) rec->constituent_type[first + k] = 3;
}

// Chooses between table and uniform values, fixes the soil layers, adds the contaminants and then
// fills their rows. The load map comes last because it overrides the land load set by either
// source.
void setup_contaminants(model_record* rec) {
  // The sorbed constituents read the soil column and the eroded volumes, and
  // only the soil step takes up the sorbed mass they deposit.
  if (rec->sediment_contam &&
      !(rec->sed_options.soil_erosion_flag && rec->sediment_mode == 1 && rec->ov_con_trans &&
        rec->soil_con_trans)) {
    fail_input(4000,
               "Error: SEDIMENT_CONTAM needs overland erosion (SOIL_EROSION, sediment classes "
               "moved as sediment), OV_CON_TRANS and SOIL_CON_TRANS.\n");
    return;
  }
  if (!rec->ov_con_trans) return;
  const int cells = rec->num_active_cells;
  // Soil erosion forces the table route even when the mapping table lists no contaminants.
  const bool table = (rec->mapping_table_flag && rec->mapping_table_avail[avail_contaminants]) ||
                     rec->sed_options.soil_erosion_flag;
  if (!table) {
    echo_unless_quiet(rec, "using uniform contaminant transport values\n",
                      "using uniform contaminant transport values\n");
    // A negative count becomes 0, so the steps below add no contaminant. The run goes on only if
    // nutrients or sediment_mode 2 give it something else to carry.
    if (rec->num_contam < 0) {
      rec->num_contam = 0;
      // Only a run that would then carry nothing stops.
      const bool others = rec->nutrients || rec->sediment_mode == 2;
      if (!others) {
        status.code = 125;
        status.fatal = 1;
        return;
      }
    }
  }
  // Must precede add_constituents, which reads soil_contam_layers to size the soil planes.
  if (rec->soil_con_trans && !set_soil_layers(rec)) return;

  std::array<contaminant_table, 8> values;
  if (table) {
    rec->contam_table_flag = 1;
    echo_unless_quiet(rec, "reading contaminant transport table and map from master table file\n",
                      "reading contaminant transport table and map from master table file\n");
    std::array<contaminant_table*, 8> dest;
    for (int d = 0; d < 8; ++d) dest[d] = &values[d];
    std::vector<double> precip, partition;
    std::vector<std::string> descriptions, output_names;
    if (!read_contaminant_table(rec->mapping_table_file_name, dest, precip, partition,
                                rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                                rec->grid_rows, rec->grid_cols, rec->mask, rec->rows, rec->cols,
                                cells, rec->num_contam, descriptions, output_names,
                                &rec->summary_file, rec->toolbox_mode) ||
        status.fatal)
      return;
    // Counted classes are already part of num_constituents, so this number stays right although
    // add_constituents registers their rows first.
    const int first = rec->num_constituents + 1;
    add_constituents(rec, rec->num_contam, cells, 0);
    copy_table_rows(rec, values, first);
    // The summaries name each contaminant by its description; its map and
    // link/node series are written under its output name.
    const std::size_t end = static_cast<std::size_t>(first + rec->num_contam);
    // Names are indexed by constituent number, so the size is one past the last one. The vectors
    // only grow, which keeps names stored earlier.
    if (rec->contam_names.size() < end) rec->contam_names.resize(end);
    if (rec->contam_output_names.size() < end) rec->contam_output_names.resize(end);
    for (int i = 0; i < rec->num_contam; ++i) {
      const std::size_t c = static_cast<std::size_t>(first + i);
      // The name lists start at index 1, whereas precip and partition below start at 0.
      const std::size_t k = static_cast<std::size_t>(i + 1);
      if (k < descriptions.size()) rec->contam_names[c] = descriptions[k];
      if (k < output_names.size()) rec->contam_output_names[c] = output_names[k];
    }
    for (int i = 0; i < rec->num_contam && i < static_cast<int>(precip.size()); ++i) {
      rec->precip_conc[first + i] = precip[i];
      if (i < static_cast<int>(partition.size())) rec->water_soil_partition_coef[first + i] = partition[i];
    }
  } else {
    const int first = rec->num_constituents + 1;
    add_constituents(rec, rec->num_contam, cells, 0);
    for (int c = first; c < first + rec->num_contam; ++c)
      for (int j = 1; j <= cells; ++j) {
        rec->ov_disp[c][j] = rec->ov_disp_coef;
        rec->ov_decay[c][j] = rec->ov_decay_coef;
        rec->ov_uptake[c][j] = rec->ov_uptake_rate;
        rec->ov_land_mass[c][j] = rec->ov_mass_load;
      }
  }

  // A load map gives the land-surface load of the first contaminant.
  if (rec->contam_map_flag && rec->num_contaminants > 0 && rec->contam_load_map != nullptr) {
    const std::string name = rec->contam_map_file_name;
    if (!rec->toolbox_mode && !rec->super_quiet)
      std::printf("reading contamimant load map from file: %s\n", name.c_str());
    // The console line was printed just above; the empty first argument sends this text to the
    // summary alone.
    echo_unless_quiet(rec, "", "reading contaminant load map from file: " + name + "\n");
    file_handle f;
    if (!file_open("r", f, name)) {
      fail_input(4000, "Error: unable to open the contaminant load map %s.\n", name.c_str());
      return;
    }
    read_grid_map(f, name, 1, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                  rec->grid_rows, rec->grid_cols, rec->mask, rec->contam_load_map, nullptr,
                  nullptr, rec->rows, rec->cols, rec->toolbox_mode);
    file_close(f);
    if (status.fatal) return;
    // Holds only while the contaminants are the last constituents added, before any nutrient
    // species. With 3 sediment classes and 2 contaminants it gives 5 - 2 + 1 = 4.
    const int c = rec->num_constituents - rec->num_contaminants + 1;
    for (int j = 1; j <= cells; ++j) rec->ov_land_mass[c][j] = rec->contam_load_map[j];
  }
}

// Turns input values into starting masses and sums them for the budgets. It converts rates and
// loads in place, so it must run once, after all constituents are added; a second run would
// convert them again.
void init_contam_mass(model_record* rec) {
  if (!rec->ov_con_trans) return;
  const int cells = rec->num_active_cells;
  const double area = rec->gridsize * rec->gridsize;
  const int layers = rec->soil_con_trans ? rec->soil_contam_layers : 0;

  // Column layer thicknesses, m.
  if (layers > 0) {
    const int have = rec->soil_layer_thickness.size();
    // Layered soil gets three entries even when the column itself has two layers.
    const int want = rec->inf_layered_soil ? 3 : layers;
    if (want > have) {
      array1d_append(rec->soil_layer_thickness, want - have, 0.0);
      array1d_append(rec->soil_layer_bottom, want - have, 0.0);
    }
    if (rec->inf_redist) {
      // Depths of 2, 30 and 50 give thicknesses 0.02, 0.28 and 0.20, and bottoms 0.02, 0.30 and
      // 0.50. With two layers one inner interval is empty, so the second layer runs from the
      // mixing depth straight to the moisture depth.
      rec->soil_layer_thickness[1] = rec->soil_contam_depth / 100.0;
      if (layers == 2)
        rec->soil_layer_thickness[2] = (rec->soil_moist_depth - rec->soil_contam_depth) / 100.0;
      if (layers == 3) {
        rec->soil_layer_thickness[2] = (rec->top_layer_depth - rec->soil_contam_depth) / 100.0;
        rec->soil_layer_thickness[3] = (rec->soil_moist_depth - rec->top_layer_depth) / 100.0;
      }
    } else if (rec->green_ampt) {
      rec->soil_layer_thickness[1] = rec->soil_contam_depth / 100.0;
    }
    double bottom = 0.0;
    // Layered soil is skipped because its thicknesses depend on the soil type and are fetched cell
    // by cell below.
    for (int l = 1; l <= layers && !rec->inf_layered_soil; ++l) {
      bottom += rec->soil_layer_thickness[l];
      rec->soil_layer_bottom[l] = bottom;
    }
  }

  const double* depth = rec->ov_depth;
  for (int c = 1; c <= rec->num_constituents; ++c) {
    rec->OV_MASS_INIT[c] = 0.0;
    rec->OV_LAND_MASS_INIT[c] = 0.0;
    const int type = rec->constituent_type[c];
    double* conc = rec->ov_conc[c];
    double* mass = rec->ov_mass[c];
    double* land = rec->ov_land_mass[c];
    // A constituent without these rows keeps the zero totals just set.
    if (conc == nullptr || mass == nullptr || land == nullptr) continue;
    for (int j = 1; j <= cells; ++j) {
      if (type == 1) {
        // Per day to per second. This comes before the soil copy two lines down, so soil_decay
        // receives the converted rate.
        rec->ov_decay[c][j] /= 86400.0;
        rec->ov_uptake[c][j] /= 86400.0;
        if (layers > 0) rec->soil_decay[c][j] = rec->ov_decay[c][j];
      }
      land[j] *= 1000.0;
      const double h = depth != nullptr ? depth[j] : 0.0;
      // A dry cell, or a run without a depth array, cannot hold dissolved mass, so an initial
      // concentration there is dropped.
      if (h <= tiny) {
        mass[j] = 0.0;
        conc[j] = 0.0;
      } else {
        // Concentration 2 g/m3 at depth 0.5 m over 100 m2 gives 100 g, which adds 0.1 kg to
        // OV_MASS_INIT.
        mass[j] = conc[j] * h * area;
      }
      const bool lake_cell = rec->chan_lake_flag && rec->lake_mask != nullptr && rec->lake_mask[j] != 0;
      // Overland water in a lake cell starts empty and stays out of OV_MASS_INIT; the land mass of
      // the cell is still counted below.
      if (lake_cell) {
        mass[j] = 0.0;
        conc[j] = 0.0;
      } else {
        rec->OV_MASS_INIT[c] += mass[j] / 1000.0;
      }
      // Nutrient species are passed over because their soil_mass planes can belong to the nutrient
      // object, whose contents would be wiped here.
      if (type != 2 && type != 3 && layers > 0) {
        double** column = rec->soil_mass.plane(c);
        double** column_conc = rec->soil_conc.plane(c);
        for (int l = 1; l <= layers; ++l) {
          column[j][l] = 0.0;
          column_conc[j][l] = 0.0;
        }
        // The table value is a soil concentration, mg/kg of dry soil.
        const double soil_c = land[j] / 1000.0;
        column_conc[j][1] = soil_c;
        // Layered soil: the mixing depth within the soil type's layer 1, else
        // that layer, over the soil type's porosity.
        double thickness[4];
        soil_column_geometry(rec, j, thickness);
        const double porosity = soil_column_top_porosity(rec, j);
        const double top = thickness[1];
        // With soil_c 10, porosity 0.4, top 0.1 and area 100, m is 159000, so land and layer 1
        // each hold 159 g and OV_LAND_MASS_INIT gains 0.159 kg.
        const double m = soil_c * (1.0 - porosity) * top * area * 2.65 * 1000.0;
        land[j] = m / 1000.0;
        // Layer 1 and the land surface describe the same mass, so both get the same value and only
        // land enters the totals.
        column[j][1] = m / 1000.0;
      }
      rec->OV_LAND_MASS_INIT[c] += land[j] / 1000.0;
      rec->GLOBAL_MASS_INIT[c] += (mass[j] + land[j]) / 1000.0;
    }
  }
  // The tables of the time-loop steps, before the first overland step fills any.
  ensure_ov_constituent_tables(rec);
}
