// Soil parameters of the infiltration methods, loaded once at input set-up:
// area-reduction factors, the Green-Ampt grids or their mapping-table values
// in model units, the soil types and layered soil table of the three-layer
// method and the initial water contents; and the layer contents of a cell's
// soil column for the soil constituent model. Called by the input set-up
// sequence (read_infiltration_maps) and by soil constituent transport.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "input/input.h"
#include "meteo/meteo.h"
#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"

namespace {

constexpr int table_ga_infiltration = 4;  // kinds of the mapping-table file
constexpr int table_area_reduction = 19;
// One m/s is 100 cm times 3600 s, or 360000 cm/h, and the constant is used as a divisor: 3.6 cm/h
// becomes 1e-5 m/s.
constexpr double cm_per_h_in_m_per_s = 360000.0;

// Set-up lines: the summary file always; the console unless the run is quiet.
void announce(model_record* rec, const std::string& text) {
  // Only process 0 writes to the console, and neither super_quiet nor toolbox_mode may be set. The
  // flush makes the line appear before the read that it announces, which may take a while.
  if (process_info.process_number == 0 && !rec->super_quiet && !rec->toolbox_mode) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
  if (rec->summary_file.stream != nullptr) std::fputs(text.c_str(), rec->summary_file.stream);
}

// A refused input: message on the console and in the summary, status 4000,
// reported at once.
void refuse(const std::string& text) {
  // The message goes in as an argument to %s, so a percent sign in a file or table name is not
  // taken as a format. Each caller returns right after refuse, and the set-up sequence then learns
  // of the refusal from status.fatal.
  fail_input(4000,
             "%s"
             "Program stopped.\n",
             text.c_str());
  report_status(status);
}

// One real grid of an open file into cells 1..n; the file is closed after.
void read_real_grid(model_record* rec, file_handle& f, double* dest) {
  // The name is copied because the handle itself is also passed to the read, so the text stays
  // valid whatever the read does with the handle.
  const std::string name = f.name;
  read_grid_map(f, name, 1, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                rec->grid_rows, rec->grid_cols, rec->mask, dest, nullptr, nullptr, rec->rows,
                rec->cols, rec->toolbox_mode);
  // The close also happens after a failed read, because status is left for the caller to test.
  file_close(f);
}

// A Green-Ampt parameter from its grid file when the card gave one, else
// (already filled) from the mapping table; then scaled to model units.
void read_parameter(model_record* rec, file_handle& f, double* dest, const char* file_text,
                    const char* table_text, double divisor) {
  // The open handle alone decides the source. Without one, dest keeps what the mapping table put
  // there earlier, and those values are scaled below just like grid values.
  if (f.is_open()) {
    announce(rec, std::string(file_text) + f.name + "\n");
    read_real_grid(rec, f, dest);
    if (status.fatal) return;
  } else {
    announce(rec, table_text);
  }
  // Scaling happens in place, so it must run once per load: a second call without a new grid would
  // divide the same values again. A capillary head of 25 cm with divisor 100 becomes 0.25 m.
  if (dest == nullptr || divisor == 1.0) return;
  for (int i = 1; i <= rec->num_active_cells; ++i) dest[i] /= divisor;
}

// An array that already exists keeps its storage and its contents.
void alloc_if_missing(owning_array<double>& p, int n, const char* name) {
  if (p == nullptr) p.alloc(n, name);
}

// Every parameter the Green-Ampt kernels read must have a source, and the
// values must describe a soil: a cell that does not is refused with its number.
bool check_green_ampt_soils(model_record* rec) {
  const bool redist = rec->inf_redist != 0;
  struct needed {
    const double* values;
    bool required;
    const char* what;
  };
  // Four parameters serve both Green-Ampt forms, while the last two are required only with
  // redistribution. A null array counts as having no source, and this test must come before the
  // cell loop, which indexes the arrays without a further null test.
  const needed list[] = {
      {rec->ksat, true, "saturated hydraulic conductivity (CONDUCTIVITY)"},
      {rec->cap_head, true, "capillary head (CAPILLARY)"},
      {rec->phi, true, "porosity (POROSITY)"},
      {rec->thi, true, "initial soil moisture (MOISTURE)"},
      {rec->pore_index, redist, "pore distribution index (PORE_INDEX)"},
      {rec->thr, redist, "residual saturation (RESIDUAL_SAT)"},
  };
  for (const needed& p : list) {
    if (!p.required || p.values != nullptr) continue;
    refuse(std::string("Green-Ampt infiltration needs a ") + p.what +
           " map or the G&A infiltration table of the mapping table\n");
    return false;
  }
  char text[400];
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    const double phi = rec->phi[i];
    const double thi = rec->thi[i];
    // The comparisons are negated on purpose: any comparison with NaN is false, so a NaN value is
    // refused together with the negative ones.
    if (!(rec->ksat[i] >= 0.0) || !(rec->cap_head[i] >= 0.0)) {
      std::snprintf(text, sizeof text,
                    "Cell %d has a negative or non-real saturated conductivity (%g m/s) or "
                    "capillary head (%g m)\n",
                    i, rec->ksat[i], rec->cap_head[i]);
      refuse(text);
      return false;
    }
    // With the moisture at or below the porosity the deficit cannot be negative. A porosity of
    // 0.45 with a moisture of 0.50 would give a deficit of -0.05 and is refused; equal values pass
    // and give a deficit of 0.
    if (!(phi > 0.0 && phi <= 1.0) || !(thi <= phi)) {
      std::snprintf(text, sizeof text,
                    "Initial soil moisture %g of cell %d is above its porosity %g (the porosity "
                    "must lie above 0 and at most 1)\n",
                    thi, i, phi);
      refuse(text);
      return false;
    }
    if (!redist) continue;
    const double thr = rec->thr[i];
    // These bounds keep the arithmetic of redist_kernel defined: it divides by porosity minus
    // residual, raises the initial saturation to fractional powers and divides by the pore index.
    // With residual 0.05, moisture 0.20 and porosity 0.45 the saturation is 0.15 / 0.40 = 0.375,
    // and an index of 0.5 gives exponents of 7 and 5.
    if (!(thr >= 0.0 && thr < phi) || !(thi >= thr) || !(rec->pore_index[i] > 0.0)) {
      std::snprintf(text, sizeof text,
                    "Cell %d: infiltration redistribution needs 0 <= residual saturation (%g) "
                    "<= initial moisture (%g) <= porosity (%g), residual below porosity, and a "
                    "pore distribution index above 0 (%g)\n",
                    i, thr, thi, phi, rec->pore_index[i]);
      refuse(text);
      return false;
    }
  }
  // The soil column holds no water below a depth of 0.
  if (redist && rec->soil_moist_depth < 0.0) {
    // The depth is held in centimetres and the message prints metres, hence the division by 100.
    std::snprintf(text, sizeof text,
                  "Infiltration redistribution needs a SOIL_MOIST_DEPTH of 0 or more, not %g m\n",
                  rec->soil_moist_depth / 100.0);
    refuse(text);
    return false;
  }
  // A depth of exactly 0 passes the test above but is refused once there is a water table.
  if (redist && rec->water_table_flag && !(rec->soil_moist_depth > 0.0)) {
    refuse("With a water table, infiltration redistribution needs SOIL_MOIST_DEPTH above 0\n");
    return false;
  }
  return true;
}

// The order matters: the mapping table fills its parameters together, then each grid file replaces
// its own parameter, and the scaling follows. The soil check comes after that, so it reads values
// in model units, and its conductivity message prints m/s.
void read_green_ampt_maps(model_record* rec) {
  const int n = rec->num_active_cells;
  const int ga_table = rec->mapping_table_avail[avail_ga_infiltration];
  const bool redist = rec->inf_redist != 0;

  // The initial moisture first: the surface and profile contents below are
  // copies of it.
  read_initial_moisture(rec);
  if (status.fatal) return;

  if (rec->mapping_table_flag && ga_table) {
    // The destinations are matched by position, so their order is part of the call. The
    // area-reduction table uses the first slot alone.
    const table_destinations dest = {rec->ksat,      rec->cap_head, rec->phi,
                                     rec->pore_index, rec->thr,      rec->field_cap,
                                     rec->wilting_point};
    // Both a false result and a fatal status end the set-up here, before table values can be
    // scaled or checked.
    if (!read_mapping_table(rec->toolbox_mode, rec->mapping_table_file_name,
                            table_ga_infiltration, dest, rec->grid_north, rec->grid_south,
                            rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols,
                            rec->mask, rec->rows, rec->cols, &rec->summary_file, 0, nullptr) ||
        status.fatal)
      return;
  }
  if (rec->conductivity_flag) {
    read_parameter(rec, rec->hyd_cond_file, rec->ksat,
                   "reading saturated hydraulic conductivity map from file: ",
                   "reading saturated hydraulic conductivity table and map from the master "
                   "table file\n",
                   cm_per_h_in_m_per_s);
    if (status.fatal) return;
  }
  if (rec->capillary_flag) {
    read_parameter(rec, rec->cap_head_file, rec->cap_head,
                   "reading capillary drive map from file: ",
                   "reading capillary drive map from the master table file\n", 100.0);
    if (status.fatal) return;
  }
  if (rec->porosity_flag) {
    read_parameter(rec, rec->porosity_file, rec->phi, "reading porosity map from file: ",
                   "reading porosity table and map from the master table file\n", 1.0);
    if (status.fatal) return;
  }

  if (redist) {
    // Either a card or the mapping table can supply the index. With the table alone,
    // read_parameter finds no open file and keeps the table values; the divisor of 1 leaves them
    // unscaled.
    if (!rec->pore_index_flag && !ga_table) {
      refuse("For infiltration redistribution, pore index map must be specified\n");
      return;
    }
    read_parameter(rec, rec->pore_index_file, rec->pore_index,
                   "reading pore distribution index map from file: ",
                   "reading pore distribution index map from master table file\n", 1.0);
    if (status.fatal) return;
    if (!rec->residual_sat_flag && !ga_table) {
      refuse("For infiltration redistribution, residual saturation map must be specified\n");
      return;
    }
    read_parameter(rec, rec->residual_sat_file, rec->thr,
                   "reading residual saturation map from file: ",
                   "reading residual saturation map from the master table file\n", 1.0);
    if (status.fatal) return;
    // The redistribution driver indexes both arrays for every cell it runs, without a null test,
    // so they must exist before the first infiltration step.
    alloc_if_missing(rec->upper_theta, n, "upper_theta");
    alloc_if_missing(rec->redist_depth, n, "redist_depth");
    // The check comes before the copy loop because it also proves that the initial moisture array
    // exists.
    if (!check_green_ampt_soils(rec)) return;
    for (int i = 1; i <= n; ++i) {
      rec->surface_soil_moisture[i] = rec->thi[i];
      // The profile starts as an exact copy of the initial moisture. redist_kernel compares the
      // two with == to recognise a cell without a wetter profile, so rounding one of them alone
      // would break that test.
      rec->redist_theta[i] = rec->thi[i];
      rec->upper_theta[i] = rec->thi[i];
    }
  } else {
    // The null test is needed here because in this branch the soil check runs after the loop.
    // Negative moisture is raised to 0 first, so it passes the check; NaN is not below 0, stays as
    // it is and is refused there.
    if (rec->thi != nullptr) {
      for (int i = 1; i <= n; ++i) {
        rec->surface_soil_moisture[i] = rec->thi[i];
        if (rec->thi[i] < 0.0) rec->thi[i] = 0.0;
      }
    }
    // The result can be dropped because nothing follows in this function and the caller tests
    // status.fatal.
    check_green_ampt_soils(rec);
  }
}

// Loads the soil type of each cell and the layer records from the mapping table or from two
// separate files, then validates the record behind each cell before copying its starting moisture.
// Soils are checked through the cells, so a soil that no cell uses is not checked.
void read_layered_soils(model_record* rec) {
  const int n = rec->num_active_cells;
  // The soils the layered soil table describes: a cell of any other soil
  // type would take no water and hold none.
  std::vector<char> described;
  std::string table_name;
  if (rec->mapping_table_flag && rec->mapping_table_avail[avail_multi_layer_soil]) {
    const int soils = read_multi_layer_soil_table(
        rec->mapping_table_file_name, rec->soiltype, rec->soil_type_record, rec->grid_north,
        rec->grid_south, rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols,
        rec->mask, rec->rows, rec->cols, rec->toolbox_mode, &described);
    if (soils < 0) {
      // An index map that cannot be opened leaves its code pending: stop here.
      if (!status.fatal) {
        // A code that is already pending is kept, and 4000 is only the fallback. The fatal flag
        // has to be raised because read_infiltration_maps looks at nothing else to decide whether
        // to go on.
        if (status.code == 0) status.code = 4000;
        status.fatal = 1;
        report_status(status);
      }
      return;
    }
    if (status.fatal) return;
    table_name = std::string("MULTI_LAYER_SOIL table of ") + rec->mapping_table_file_name;
  } else {
    if (!rec->soil_type_file.is_open() || !rec->ml_soil_table_file.is_open()) {
      refuse("The layered soil method needs a soil-type map (SOIL_TYPE_MAP) and a layered soil "
             "table (SOIL_LAYER_INPUT_FILE), or the mapping table's MULTI_LAYER_SOIL table\n");
      return;
    }
    const std::string name = rec->soil_type_file.name;
    announce(rec, "reading soil map from file: " + name + "\n");
    // Kind 4 goes with the integer destination, soiltype, and the real destination is null;
    // read_real_grid uses kind 1 the other way round.
    read_grid_map(rec->soil_type_file, name, 4, rec->grid_north, rec->grid_south, rec->grid_east,
                  rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask, nullptr, nullptr,
                  rec->soiltype, rec->rows, rec->cols, rec->toolbox_mode);
    file_close(rec->soil_type_file);
    if (status.fatal) return;
    if (read_layered_soil_table(rec->soil_type_record, rec->ml_soil_table_file, &described) < 0)
      return;
    table_name = "layered soil table " + rec->ml_soil_table_file.name;
  }

  alloc_if_missing(rec->ml_wf_depth, n, "ml_wf_depth");
  char text[300];
  for (int i = 1; i <= n; ++i) {
    const int id = rec->soiltype[i];
    // The range test must come before the id is used as an index into the records below.
    if (!rec->soil_type_record.in_range(id)) {
      std::snprintf(text, sizeof text, "Cell %d has soil type %d, outside the soil ids 0 to %d\n",
                    i, id, soil_type_capacity - 1);
      refuse(text);
      return;
    }
    // The size is tested first because the separate-table reader grows the marks only as far as
    // the highest id it meets. With soils 2 and 5 described there are 6 marks: id 7 fails on the
    // size, id 3 on its zero mark. A table with a count of 0 leaves no marks, so the first cell is
    // refused.
    if (!(id < static_cast<int>(described.size()) && described[id])) {
      std::snprintf(text, sizeof text, "Cell %d has soil type %d, which the %s does not describe\n",
                    i, id, table_name.c_str());
      refuse(text);
      return;
    }
    const soil_type_entry& soil = rec->soil_type_record[id];
    if (rec->water_table_flag && !(soil.value[22] + soil.value[23] > 0.0)) {
      std::snprintf(text, sizeof text,
                    "Soil type %d: with a water table the depths of layers 1 and 2 must add up "
                    "to more than 0 cm\n",
                    id);
      refuse(text);
      return;
    }
    // The two layers of the soil column: a depth of 0 or more, a residual
    // moisture below the porosity and a starting moisture between them.
    for (int k = 0; k < 2; ++k) {
      // Each property takes consecutive elements, one per layer. For layer 2 (k = 1) these are
      // porosity 8, residual moisture 20, initial moisture 11 and depth 23.
      const double phi = soil.value[7 + k], thr = soil.value[19 + k], start = soil.value[10 + k];
      if (!(soil.value[22 + k] >= 0.0) || !(thr >= 0.0 && thr < phi) ||
          !(start >= thr && start <= phi)) {
        std::snprintf(text, sizeof text,
                      "Soil type %d, layer %d: the layered soil method needs a depth of 0 or "
                      "more (%g cm) and 0 <= residual moisture (%g) <= initial moisture (%g) <= "
                      "porosity (%g), residual below porosity\n",
                      id, k + 1, soil.value[22 + k], thr, start, phi);
        refuse(text);
        return;
      }
    }
    // Every layer the wetting front can reach: a conductivity and a capillary
    // head of 0 or more, a porosity above 0 and at most 1 and a starting
    // moisture within it. Outside these the front takes in more than the
    // layer holds or gives water back to the surface.
    for (int l = 0; l < 3; ++l) {
      const double K = soil.value[4 + l], Hc = soil.value[l], phi = soil.value[7 + l],
                   start = soil.value[10 + l];
      // Infinity would pass a plain >= 0 test, so the conductivity and the head are also tested
      // for being finite. A start equal to the porosity is accepted: layered_kernel replaces a
      // zero deficit with 1 percent of the porosity, 0.004 for a porosity of 0.4.
      if (!(K >= 0.0 && std::isfinite(K)) || !(Hc >= 0.0 && std::isfinite(Hc)) ||
          !(phi > 0.0 && phi <= 1.0) || !(start >= 0.0 && start <= phi)) {
        std::snprintf(text, sizeof text,
                      "Soil type %d, layer %d: the layered soil method needs a conductivity "
                      "(%g cm/h) and a capillary head (%g cm) of 0 or more and 0 <= initial "
                      "moisture (%g) <= porosity (%g) <= 1, porosity above 0\n",
                      id, l + 1, K, Hc, start, phi);
        refuse(text);
        return;
      }
    }
    rec->surface_soil_moisture[i] = soil.value[10];
    // THETA_ML counts layers from 1, so layer 1 takes element 10 and layer 3 element 12. Each cell
    // gets its own copy, and ml_infiltration reads the contents from there rather than from the
    // shared soil record.
    for (int l = 1; l <= 3; ++l) rec->THETA_ML[i][l] = soil.value[9 + l];
  }
}

}  // namespace

// Turns the map into the factor by which the kernels multiply their capacity. A named grid file
// takes precedence over the mapping table; with neither, the values already in the array go
// through the same check and conversion.
void read_area_reduction(model_record* rec) {
  if (!rec->area_reduction_flag || rec->area_reduction == nullptr) return;
  const std::string& name = rec->project_options.area_reduction_name;
  if (!name.empty()) {
    if (!file_open("r", rec->area_reduction_file, name)) {
      fail_input(4000, "Can't open area reduction file named: %s\n", name.c_str());
      report_status(status);
      return;
    }
    announce(rec, "reading area reduction map from file: " + rec->area_reduction_file.name + "\n");
    read_real_grid(rec, rec->area_reduction_file, rec->area_reduction);
    if (status.fatal) return;
  } else if (rec->mapping_table_flag && rec->mapping_table_avail[avail_area_reduction]) {
    announce(rec, "reading area reduction map from the mapping table file.\n");
    const table_destinations dest = {rec->area_reduction, nullptr, nullptr, nullptr,
                                     nullptr,             nullptr, nullptr};
    if (!read_mapping_table(rec->toolbox_mode, rec->mapping_table_file_name,
                            table_area_reduction, dest, rec->grid_north, rec->grid_south,
                            rec->grid_east, rec->grid_west, rec->grid_rows, rec->grid_cols,
                            rec->mask, rec->rows, rec->cols, &rec->summary_file, 0, nullptr) ||
        status.fatal)
      return;
  }
  // The map gives the share of the cell that does not infiltrate: a share
  // below 0 or above 1 would take in more than the soil can or give water
  // back out of the soil.
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    const double v = rec->area_reduction[i];
    // The whole map is checked as shares before any value is converted, so the message shows the
    // input value. The negated form refuses NaN too.
    if (!(v >= 0.0 && v <= 1.0)) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "Cell %d has an area reduction of %g: the share of a cell that does not "
                    "infiltrate must lie from 0 to 1\n",
                    i, v);
      refuse(text);
      return;
    }
  }
  // A share of 0.25 that does not infiltrate becomes a factor of 0.75, and 0 becomes 1. The
  // conversion must run once per load, since a second pass would turn the factors back into
  // shares.
  for (int i = 1; i <= rec->num_active_cells; ++i)
    rec->area_reduction[i] = 1.0 - rec->area_reduction[i];
}

// The table holds a count line, one skipped line, and for each soil an id line followed by three
// layer lines. The result is the number of soil blocks read, 0 when the count is not positive, or
// -1 after a reported failure.
int read_layered_soil_table(fixed_table<soil_type_entry, soil_type_capacity>& soils,
                            file_handle& f, std::vector<char>* described) {
  const std::string name = f.name;
  std::string line;
  // Reports the failure and yields -1, so each failed read can return its result directly. The
  // soil number is 0 while the header lines are being read.
  auto premature_end = [&](int soil, int count) {
    fail_input(4000, "Unexpected end of the layered soil table %s in soil %d of %d\n",
               name.c_str(), soil, count);
    report_status(status);
    return -1;
  };
  int count = 0;
  if (!read_whole_line(f, line)) return premature_end(0, 0);
  next_int(line, count);
  if (count <= 0) return 0;
  if (!read_whole_line(f, line)) return premature_end(0, count);  // a number not used

  // Element of each value of a layer line (values 1..9) in the soil record,
  // for layer l = 0, 1, 2; -1 for none.
  auto element = [](int value, int l) {
    // The layer index is added to the first element of each property: value 3 on the line of layer
    // 2 goes to element 1, and value 8 of layer 3 to element 12. The check and the kernel driver
    // above read the same positions, so a change here must be made there too.
    switch (value) {
      case 1: return 4 + l;   // conductivity, cm/h
      case 2: return 25 + l;
      case 3: return 0 + l;   // capillary head, cm
      case 4: return 7 + l;   // porosity
      case 5: return 16 + l;
      case 6: return 13 + l;
      case 7: return 19 + l;
      case 8: return 10 + l;  // initial water content
      case 9: return l < 2 ? 22 + l : -1;  // layer depth, cm
      default: return -1;
    }
  };
  for (int k = 1; k <= count; ++k) {
    if (!read_whole_line(f, line)) return premature_end(k, count);
    int id = 0;
    next_int(line, id);
    // A null slot means the id was not accepted. The fatal flag is set here, before the report, so
    // that the set-up stops.
    soil_type_entry* soil = soils.slot_from_input(id, "soil type of the layered soil table");
    if (soil == nullptr) {
      status.fatal = 1;
      report_status(status);
      return -1;
    }
    if (described != nullptr) {
      // The marks grow on demand to id + 1 entries, with new ones at 0. The id serves as an index
      // only after slot_from_input has returned a slot for it.
      if (static_cast<int>(described->size()) <= id) described->resize(id + 1, 0);
      (*described)[id] = 1;
    }
    for (int l = 0; l < 3; ++l) {
      if (!read_whole_line(f, line)) return premature_end(k, count);
      // The third layer line has no depth value: layered_kernel uses only D1 and D2 and lets the
      // front advance in layer 3 without a lower limit.
      const int values = l < 2 ? 9 : 8;
      for (int v = 1; v <= values; ++v) {
        double x = 0.0;
        next_double(line, x);
        const int e = element(v, l);
        // Values go straight into the record, so a later block with the same id overwrites the
        // earlier one, and both are included in the returned count.
        if (e >= 0) soil->value[e] = x;
      }
    }
  }
  return count;
}

// Works out the depth of water in each of the 2 or 3 layers in centimetres, then divides by the
// layer thickness. The storages are added to porosity times thickness, so they must be in
// centimetres as well, while layer depths and elevations come in metres. Output arrays are filled
// from index 1.
void soil_layer_moisture(int cell, const double* layer_depth, const soil_type_entry* soil_records,
                         const int* soiltype, const double* upper_storage,
                         const double* lower_storage, const double* water_table_elev,
                         const double* cell_elevation, int water_table_flag, int count,
                         double* theta, double* porosity) {
  const soil_type_entry& soil = soil_records[soiltype[cell]];
  const double phi1 = soil.value[7];
  const double phi2 = soil.value[8];
  const double D1 = soil.value[22];
  const double D2 = soil.value[23];
  const double L1 = 100.0 * layer_depth[1];  // cm
  const double L2 = 100.0 * layer_depth[2];
  const double L3 = count == 3 ? 100.0 * layer_depth[3] : 0.0;
  const double Su = upper_storage[cell];
  const double Sl = lower_storage[cell];
  // This is the depth from the surface down to the water table. Without a water table it is set 1
  // cm below the two soil layers, so no layer counts as saturated as long as the layers passed in
  // reach no deeper than that.
  const double a = water_table_flag ? 100.0 * (cell_elevation[cell] - water_table_elev[cell])
                                    : D1 + D2 + 1.0;
  // With three layers, the first two both lie in the upper soil and share its porosity; the third
  // takes that of the lower soil.
  const double phi[4] = {0.0, phi1, count == 3 ? phi1 : phi2, phi2};
  for (int l = 1; l <= count; ++l) porosity[l] = phi[l];
  // A water table at or above the surface saturates every layer. Returning here also keeps the
  // divisions by this depth below away from zero.
  if (a <= 1e-16) {
    for (int l = 1; l <= count; ++l) theta[l] = phi[l];
    return;
  }
  double W[4] = {};
  if (count == 2) {
    // Water below the table fills the pores and is added to the stored water. With L1 = 20, the
    // table at 10, porosity 0.4 and a storage of 2, layer 1 holds 2 + 0.4 * 10 = 6 cm, a content
    // of 0.3.
    W[1] = Su + (a < L1 ? phi1 * (L1 - a) : 0.0);
    if (a < L1)
      W[2] = phi2 * L2;
    else if (a < L1 + L2)
      W[2] = Sl + phi2 * (L1 + L2 - a);
    else
      W[2] = Sl;
  } else {
    // The upper storage is spread evenly over the unsaturated part of layers 1 and 2. With L1 =
    // 10, L2 = 20, a storage of 6 and the table at 15, layer 1 gets 6 * 10 / 15 = 4 and layer 2
    // gets 6 * 5 / 15 = 2 plus its saturated 15 cm times the porosity. A table inside layer 1
    // leaves the whole storage there.
    if (a > L1 + L2)
      W[1] = Su * L1 / (L1 + L2);
    else if (a < L1)
      W[1] = Su + phi1 * (L1 - a);
    else
      W[1] = Su * L1 / a;
    if (a < L1)
      W[2] = phi1 * L2;
    else if (a < L1 + L2)
      W[2] = Su * (a - L1) / a + phi1 * (L1 + L2 - a);
    else
      W[2] = Su * L2 / (L1 + L2);
    // The lower storage belongs to layer 3 alone and is left out once the table stands above that
    // layer, because the layer is then counted as full.
    if (a < L1 + L2)
      W[3] = phi2 * L3;
    else if (a < L1 + L2 + L3)
      W[3] = Sl + phi2 * (L1 + L2 + L3 - a);
    else
      W[3] = Sl;
  }
  const double L[4] = {0.0, L1, L2, L3};
  // A layer without thickness reports its porosity, which avoids a division by zero.
  for (int l = 1; l <= count; ++l) theta[l] = L[l] > 0.0 ? W[l] / L[l] : phi[l];
}

void read_infiltration_maps(model_record* rec) {
  // Redistribution counts as Green-Ampt even when only its own flag is set, since both forms load
  // the same maps.
  const bool green_ampt = rec->green_ampt || rec->inf_redist;
  // With no method selected, none of the readers below is called, including those for
  // evapotranspiration and the water table.
  if (!green_ampt && !rec->inf_layered_soil && !rec->inf_richards) return;
  alloc_if_missing(rec->inf_depth_total, rec->num_active_cells, "inf_depth_total");

  read_area_reduction(rec);
  // The readers return nothing, so status.fatal is the only sign of failure and is tested after
  // each one before the next step relies on its data.
  if (status.fatal) return;
  if (green_ampt) {
    read_green_ampt_maps(rec);
    if (status.fatal) return;
  }
  if (rec->inf_layered_soil) {
    read_layered_soils(rec);
    if (status.fatal) return;
  }
  read_et_maps(rec);
  if (status.fatal) return;
  read_water_table_maps(rec);
  if (status.fatal) return;
  setup_richards(rec);
}
