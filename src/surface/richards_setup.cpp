// Set-up of the Richards soil columns: the soil table (a plain file or the
// mapping-table section) into the soil-type records, the node layout of each
// soil, every cell's node count, the column tables and each column's initial
// heads, contents, conductivities and capacities, cut at the water table when
// one is given. Called once per run at the end of the infiltration set-up.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base.h"
#include "input/input.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "surface/richards.h"
#include "surface/surface.h"
#include "surface/surface_inputs.h"

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Elements of a soil-type record (first layer; layers 2 and 3 follow).
enum soil_element {
  el_ks = 4,
  el_theta_s = 7,
  el_theta_i = 10,
  el_theta_wp = 13,
  el_theta_fc = 16,
  el_theta_r = 19,
  el_depth = 22,
  el_lambda = 25,
  el_hb = 28,
  el_dz = 31,
  el_alpha = 34,
  el_beta = 37,
  el_hav_a = 40,
  el_hav_b = 43,
  el_et = 46,  // four evapotranspiration parameters, 46..49
};

// layer runs from 1 to 3: the spacing of layer 2 is element 31 + 2 - 1 = 32. The four values from
// el_et are not per layer and are indexed directly.
double soil_value(const soil_type_entry& s, soil_element e, int layer) {
  return s.value[e + layer - 1];
}

// The numbers of a text, each a whole token; false at the first word that is
// no finite number.
bool line_numbers(const std::string& text, std::vector<double>& values) {
  values.clear();
  std::size_t p = 0;
  while (true) {
    while (p < text.size() && space(text[p])) ++p;
    // A blank text succeeds with no values, so callers must check the count themselves.
    if (p >= text.size()) return true;
    std::size_t e = p;
    while (e < text.size() && !space(text[e])) ++e;
    const std::string word = text.substr(p, e - p);
    char* stop = nullptr;
    errno = 0;
    const double v = std::strtod(word.c_str(), &stop);
    // Refuses a number with trailing characters, such as 12cm, as well as nan and values that
    // overflow to infinity.
    if (stop == word.c_str() || *stop != '\0' || !std::isfinite(v)) return false;
    values.push_back(v);
    p = e;
  }
}

// Reads lines of the soil table, counting them, skipping empty ones.
struct table_lines {
  table_lines(file_handle& file, bool in_section) : f(file), name(file.name), section(in_section) {}
  file_handle& f;
  std::string name;
  int line_number = 0;
  bool section = false;
  std::string text;

  // Blank lines are skipped but still counted, so that a refusal gives the true line of a plain
  // file. After false there is no new row to parse.
  bool next() {
    while (read_whole_line(f, text)) {
      ++line_number;
      std::size_t p = 0;
      while (p < text.size() && space(text[p])) ++p;
      if (p < text.size()) return true;
    }
    return false;
  }
  // Refusal naming the file and the line.
  int refuse(const std::string& why) {
    // A section gets no line number, because skip_table_header reads from the same file without
    // passing through this counter.
    std::string where = section ? "the Richards section of " + name
                                : name + ", line " + std::to_string(line_number);
    std::string shown = text;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    // The fixed return of -1 lets the integer readers report and leave in one statement;
    // store_layer turns it into false.
    fail_input(4000, "Error: Richards soil table %s: %s\n   %s\n", where.c_str(), why.c_str(),
               shown.c_str());
    report_status(status);
    return -1;
  }
};

// The checked values of one layer line into the record; false after the refusal.
bool store_layer(table_lines& in, const std::vector<double>& v, int option, int layer,
                 soil_type_entry& soil) {
  // Seven numbers are common to both forms. Brooks-Corey adds lambda and hb, Haverkamp adds alpha,
  // beta, A and B, and the node spacing is last in both, at index 9 or 11.
  const int expected = option == 1 ? 10 : 12;
  if (static_cast<int>(v.size()) != expected) {
    in.refuse("layer " + std::to_string(layer) + " needs " + std::to_string(expected) +
              " numbers, the line holds " + std::to_string(v.size()));
    return false;
  }
  const double ks = v[0], ts = v[1], tr = v[2], ti = v[3], twp = v[4], tfc = v[5], d = v[6];
  const double dz = v[expected - 1];
  const char* bad = nullptr;
  // The first failed test supplies the message. Several limits protect later divisions: ks in the
  // harmonic means, ts - tr in the effective saturation, dz in the node counts. A depth of 0 is
  // accepted and gives a layer without nodes.
  if (!(ks > 0.0))
    bad = "the saturated conductivity must be above 0";
  else if (!(tr < ts))
    bad = "the residual content must be below the saturated content";
  else if (!(ti >= tr && ti <= ts))
    bad = "the initial content must lie between residual and saturation";
  else if (!(d >= 0.0))
    bad = "the layer depth must not be negative";
  else if (!(dz > 0.0))
    bad = "the node spacing must be above 0";
  else if (option == 1 && !(v[7] > 0.0))
    bad = "the pore index lambda must be above 0";
  else if (option == 1 && v[8] == 0.0)
    bad = "the bubbling head must not be 0";
  else if (option != 1 && !(v[7] > 0.0 && v[8] > 0.0 && v[9] > 0.0 && v[10] > 0.0))
    bad = "alpha, beta, A and B must be above 0";
  // Nothing is stored until every test has passed, so a refused line leaves this layer's elements
  // as they were.
  if (bad != nullptr) {
    in.refuse("layer " + std::to_string(layer) + ": " + bad);
    return false;
  }
  double* e = soil.value;
  const int l = layer - 1;
  e[el_ks + l] = ks;
  e[el_theta_s + l] = ts;
  e[el_theta_r + l] = tr;
  e[el_theta_i + l] = ti;
  e[el_theta_wp + l] = twp;
  e[el_theta_fc + l] = tfc;
  e[el_depth + l] = d;
  e[el_dz + l] = dz;
  if (option == 1) {
    e[el_lambda + l] = v[7];
    // The table may give the bubbling head with either sign: 20 and -20 are both stored as -20,
    // since the curve relations need a negative hb.
    e[el_hb + l] = -std::fabs(v[8]);
  } else {
    e[el_alpha + l] = v[7];
    e[el_beta + l] = v[8];
    e[el_hav_a + l] = v[9];
    e[el_hav_b + l] = v[10];
  }
  return true;
}

// The count line of a section: a word and an integer.
bool section_count(const std::string& text, int& count) {
  std::string rest = text.substr(second_word(text));
  return next_int(rest, count) != 0;
}

// Node count of cell c with soil s (numcells, numtot); false after a refusal.
bool cell_nodes(model_record* rec, int c, const soil_type_entry& soil, int s) {
  // Without a water table the soil's own layout is the whole column. With one, num3 was stored one
  // lower, and the counts below add that node back along with any aquifer nodes.
  const int num3 = rec->num3[s];
  if (!rec->water_table_flag) {
    rec->numcells[c] = num3;
    rec->numtot[c] = num3;
    return true;
  }
  const double soil_depth_m = (soil_value(soil, el_depth, 1) + soil_value(soil, el_depth, 2) +
                               soil_value(soil, el_depth, 3)) /
                              100.0;
  const double ground = rec->cell_elevation ? rec->cell_elevation[c] : 0.0;
  const double bottom = rec->aquifer_bottom_elev ? rec->aquifer_bottom_elev[c] : 0.0;
  // Metres of aquifer between the bottom of the soil layers and the aquifer bottom. At zero or
  // less the column needs no aquifer nodes, so their spacing is not checked.
  const double z = (ground - bottom) - soil_depth_m;
  int n = num3 + 1;
  if (z > 0.0) {
    if (!(rec->aquifer_delta_z > 0.0)) {
      fail_input(4000,
                 "Error: cell %d has %.4f m of aquifer below its Richards soil column, but the "
                 "aquifer node spacing (aquifer_delta_z) is %g m; it must be above 0\n",
                 c, z, rec->aquifer_delta_z);
      report_status(status);
      return false;
    }
    // A remainder of at least a quarter spacing earns another node. With 1 m spacing, 2.6 m below
    // the soil gives num3 + 4 nodes and 2.1 m gives num3 + 3; anything thinner than one spacing
    // gives num3 + 2.
    const double q = z / rec->aquifer_delta_z;
    const int m = static_cast<int>(q);
    if (q < 1.0)
      n = num3 + 2;
    else
      n = num3 + m + 1 + (q - m >= 0.25 ? 1 : 0);
  }
  rec->numcells[c] = n;
  // Nine more nodes than the starting count. The column tables are sized and filled to numtot,
  // while init_richards_columns may move numcells anywhere up to it.
  rec->numtot[c] = n + 9;
  return true;
}

}  // namespace

// Returns the largest numtot plus 2, which becomes the width of the column tables, or -1 once a
// refusal has been reported. rec->soiltype must already be filled, because the node counts of the
// cells are set here too.
int read_richards_soil_params(file_handle& f, int richards_type, int section, model_record* rec) {
  table_lines in(f, section != 0);
  const int option = richards_type;
  std::vector<double> v;
  int count = 0;
  if (in.section) {
    if (!in.next() || !section_count(in.text, count)) return in.refuse("no soil count line");
    in.next();  // a second count line, not used
    skip_table_header(f);
  } else {
    if (!in.next() || !line_numbers(in.text, v) || v.size() != 1)
      return in.refuse("the first line must hold the number of soils");
    count = static_cast<int>(v[0]);
    if (v[0] != count) return in.refuse("the number of soils must be a whole number");
    // This line is read and dropped, whatever it holds; the first soil starts on the next
    // non-empty line. Leaving it out of a table would lose that soil's id line.
    if (!in.next()) return in.refuse("the table ends after its soil count");
  }
  if (count < 1 || count > soil_type_capacity)
    return in.refuse("the number of soils must be 1 to " + std::to_string(soil_type_capacity));

  // Marks the ids read so far. It serves twice: to refuse a repeated id, and later to refuse a
  // cell whose soil type has no row.
  std::vector<char> present(soil_type_capacity, 0);
  for (int soil = 1; soil <= count; ++soil) {
    if (!in.next())
      return in.refuse("the table ends before soil " + std::to_string(soil) + " of its " +
                       std::to_string(count));
    int id = -1;
    std::string layer1;
    if (in.section) {
      if (!row_id(in.text, id)) return in.refuse("the row does not begin with a soil id");
      // In a section the first layer shares the row with the id. A row too short to reach the
      // value column gives an empty text, which store_layer then refuses as holding 0 numbers.
      layer1 = in.text.size() >= static_cast<std::size_t>(table_value_column)
                   ? in.text.substr(table_value_column - 1)
                   : std::string();
    } else {
      std::vector<double> head;
      std::string rest = in.text;
      std::string first;
      next_token(first, rest);
      if (!line_numbers(first, head) || head.size() != 1 || head[0] != std::floor(head[0]))
        return in.refuse("the line does not begin with a soil id");
      id = static_cast<int>(head[0]);
      if (!line_numbers(rest, head)) return in.refuse("a value is no number");
      // The id line of a plain file carries four more numbers in a long-term run and none
      // otherwise, so a table made for one kind of run is refused in the other.
      const std::size_t et_count = rec->long_term ? 4 : 0;
      if (head.size() != et_count)
        return in.refuse(rec->long_term ? "the soil id must be followed by four "
                                          "evapotranspiration parameters"
                                        : "the soil id line must hold the id alone");
      if (rec->long_term) {
        // The general range check on the id comes only after this block, so the write needs its
        // own bounds test.
        if (id >= 0 && id < soil_type_capacity)
          for (int k = 0; k < 4; ++k) rec->soil_type_record[id].value[el_et + k] = head[k];
      }
    }
    if (id < 0 || id >= soil_type_capacity)
      return in.refuse("soil id " + std::to_string(id) + " is outside 0 to " +
                       std::to_string(soil_type_capacity - 1));
    if (present[id]) return in.refuse("soil id " + std::to_string(id) + " is given twice");
    present[id] = 1;
    soil_type_entry& entry = rec->soil_type_record[id];
    for (int layer = 1; layer <= 3; ++layer) {
      std::string text;
      if (in.section && layer == 1) {
        text = layer1;
      } else {
        if (!in.next()) return in.refuse("the table ends within soil " + std::to_string(id));
        text = in.text;
        // A section row may carry its values from the value column on.
        if (in.section && text.size() >= static_cast<std::size_t>(table_value_column) &&
            !line_numbers(text, v))
          text = text.substr(table_value_column - 1);
      }
      if (!line_numbers(text, v)) return in.refuse("a value is no number");
      // store_layer has already reported its refusal, so only the code is passed on.
      if (!store_layer(in, v, option, layer, entry)) return -1;
    }
    // Node layout of the soil.
    int nodes[4] = {0, 0, 0, 0};
    // The division is cut to a whole number: 25 cm at a spacing of 10 cm gives 2 nodes, and the
    // odd 5 cm gets none.
    for (int layer = 1; layer <= 3; ++layer)
      nodes[layer] =
          static_cast<int>(soil_value(entry, el_depth, layer) / soil_value(entry, el_dz, layer));
    // These are running totals, so each is the last node of its layer. Layers of 10, 10 and 14
    // nodes give 10, 20 and 35 without a water table, the 35 including one extra bottom node, or
    // 34 with one.
    rec->num1[id] = nodes[1];
    rec->num2[id] = nodes[2] + rec->num1[id];
    rec->num3[id] = nodes[3] + rec->num2[id] + 1 - (rec->water_table_flag ? 1 : 0);
  }
  rec->richards_soil_count = count;

  // Node counts of the cells.
  int widest = 0;
  for (int c = 1; c <= rec->num_active_cells; ++c) {
    const int s = rec->soiltype[c];
    if (s < 0 || s >= soil_type_capacity || !present[s]) {
      fail_input(4000,
                 "Error: cell %d has soil type %d, which the Richards soil table %s does "
                 "not list\n",
                 c, s, in.name.c_str());
      report_status(status);
      return -1;
    }
    const soil_type_entry& soil = rec->soil_type_record[s];
    // Only plain files carry these four values, so in a section run the maps keep what they hold.
    // A map that is not allocated is passed over.
    if (rec->long_term && !in.section) {
      owning_array<double>* maps[4] = {&rec->albedo, &rec->vheight, &rec->tcoeff, &rec->canopy};
      for (int k = 0; k < 4; ++k)
        if (*maps[k]) (*maps[k])[c] = soil.value[el_et + k];
    }
    if (!cell_nodes(rec, c, soil, s)) return -1;
    if (rec->numtot[c] > widest) widest = rec->numtot[c];
  }
  return widest + 2;
}

// Each column is built in a fixed order: soil values, changed bottom nodes, layer boundaries,
// heads from contents, the cut at the water table, then node 0 and the conductivities. The later
// steps read what the earlier ones wrote, and the final node count is known only after the cut.
void init_richards_columns(model_record* rec) {
  const int option = rec->richards_c_option;
  const int width = rec->richards_max_nodes;
  double root_water = 0.0;
  double column_water = 0.0;
  for (int j = 1; j <= rec->num_active_cells; ++j) {
    const int s = rec->soiltype[j];
    const soil_type_entry& soil = rec->soil_type_record[s];
    double depth = 0.0, ks_depth = 0.0;
    for (int l = 1; l <= 3; ++l) {
      depth += soil_value(soil, el_depth, l);
      ks_depth += soil_value(soil, el_depth, l) * soil_value(soil, el_ks, l);
    }
    rec->richards_col_depth[j] = depth;
    // Mean conductivity weighted by layer depth: 10 cm at 1 cm/h over 30 cm at 3 cm/h gives 2.5. A
    // soil with no depth takes the value of its first layer.
    rec->richards_col_ks[j] = depth > 0.0 ? ks_depth / depth : soil_value(soil, el_ks, 1);
    const int num1 = rec->num1[s], num2 = rec->num2[s], num3 = rec->num3[s];
    int n = rec->numcells[j];
    const int last = rec->numtot[j] < width ? rec->numtot[j] : width;
    for (int k = 0; k <= last; ++k) {
      // Node 0 takes the values of layer 1, and nodes below num3 take those of layer 3, so the
      // aquifer and reserve nodes are filled as well.
      const int l = k <= num1 ? 1 : (k <= num2 ? 2 : 3);
      rec->THETA[j][k] = soil_value(soil, el_theta_i, l);
      rec->KS[j][k] = soil_value(soil, el_ks, l);
      rec->THETAS[j][k] = soil_value(soil, el_theta_s, l);
      rec->THETAR[j][k] = soil_value(soil, el_theta_r, l);
      rec->THETAWP[j][k] = soil_value(soil, el_theta_wp, l);
      rec->THETAFC[j][k] = soil_value(soil, el_theta_fc, l);
      rec->DZ[j][k] = soil_value(soil, el_dz, l);
      if (option == 1) {
        rec->LAM[j][k] = soil_value(soil, el_lambda, l);
        rec->BP[j][k] = soil_value(soil, el_hb, l);
        // Reads the four values just stored for this node, so it has to follow them.
        richards::brooks_corey_junction(rec->THETAS[j][k], rec->THETAR[j][k], rec->LAM[j][k],
                                        rec->BP[j][k], rec->thehac[j][k], rec->BChc[j][k]);
      } else {
        rec->ALPHA[j][k] = soil_value(soil, el_alpha, l);
        rec->BETA[j][k] = soil_value(soil, el_beta, l);
        rec->AHAV[j][k] = soil_value(soil, el_hav_a, l);
        rec->BHAV[j][k] = soil_value(soil, el_hav_b, l);
      }
      // aquifer_delta_z is in metres and DZ in centimetres. This replaces the layer 3 spacing set
      // above.
      if (rec->water_table_flag && k > num3) rec->DZ[j][k] = 100.0 * rec->aquifer_delta_z;
    }
    if (rec->water_table_flag && rec->gw_simulation && n >= 2) {
      // The lowest nodes are stiffened so that the column bottom barely moves.
      rec->KS[j][n] = 1e-6;
      rec->THETAS[j][n] = 1.0;
      rec->KS[j][n - 1] = 1e-5;
      rec->THETAS[j][n - 1] = 0.8;
      // Covers up to nine nodes above the lowest two: 10 to 18 for n = 20, and 1 to 4 for n = 6,
      // where the start is held at node 1.
      for (int k = n - 10 < 1 ? 1 : n - 10; k <= n - 2; ++k) {
        rec->KS[j][k] /= 100.0;
        rec->THETAS[j][k] = 0.75;
      }
    }
    // Harmonic conductivity at the layer boundaries.
    const double dz1 = soil_value(soil, el_dz, 1), dz2 = soil_value(soil, el_dz, 2),
                 dz3 = soil_value(soil, el_dz, 3);
    const double ks1 = soil_value(soil, el_ks, 1), ks2 = soil_value(soil, el_ks, 2),
                 ks3 = soil_value(soil, el_ks, 3);
    // The first node of the lower layer gets the conductivity of both layers in series, weighted
    // by node spacing. With equal spacings, 1 and 9 cm/h give 1.8, much nearer the slower layer.
    // The tests on last keep the index within the filled nodes.
    if (num1 + 1 <= last) rec->KS[j][num1 + 1] = (dz2 + dz1) / (dz2 / ks2 + dz1 / ks1);
    if (num2 + 1 <= last) rec->KS[j][num2 + 1] = (dz2 + dz3) / (dz2 / ks2 + dz3 / ks3);
    for (int k = 0; k <= last; ++k) {
      // head_from_theta falls back on the present head for a node at residual content, so the row
      // needs a defined value first.
      rec->PHEAD[j][k] = 0.0;
      head_from_theta(rec, j, k, option);
    }
    if (rec->gw_simulation) rec->richards_col_depth[j] -= 10.0 * rec->aquifer_delta_z;

    if (rec->water_table_flag && rec->water_table_elev && rec->cell_elevation) {
      const double wt = rec->water_table_elev[j];
      const double ground = rec->cell_elevation[j];
      // With the table at or above ground the column shrinks to one saturated node. Its head,
      // taken at the node centre, is half the node plus the water standing above ground: a 1 cm
      // node under 0.2 m has 20.5 cm.
      if (wt >= ground) {
        n = 1;
        rec->PHEAD[j][1] = rec->DZ[j][1] / 2.0 + 100.0 * (wt - ground);
        rec->THETA[j][1] = rec->THETAS[j][1];
        rec->yes_exfil[j] = 1;
      } else {
        rec->yes_exfil[j] = 0;
        double top = ground;  // elevation of the top of node k, m
        int k = 1;
        // Walks down from the surface. Example with 20 cm nodes, ground at 10 m and the table at
        // 9.65 m: node 1 ends at 9.8 m and gets head -25 cm; node 2 is cut to 15 cm with head -7.5
        // cm; node 3 gets +10 cm, and n becomes 3.
        for (; k < last; ++k) {
          const double bottom = top - rec->DZ[j][k] / 100.0;
          if (bottom > wt) {
            // Hydrostatic start: minus the height of the node centre above the water table, in cm.
            // The content is then recomputed from this head, replacing the initial content of the
            // soil table.
            rec->PHEAD[j][k] = 100.0 * (wt - bottom) - rec->DZ[j][k] / 2.0;
            theta_from_head(rec, j, k, option);
            top = bottom;
            continue;
          }
          // The node that reaches the water table ends at it.
          const double dz = 100.0 * (top - wt);
          // A remainder of 1e-5 cm or less gets no node of its own, which avoids a node of almost
          // no thickness; node k itself then becomes the one below the table.
          if (dz > 1e-5) {
            if (std::fabs(rec->DZ[j][k] - dz) > 1e-5) rec->DZ[j][k] = dz;
            rec->PHEAD[j][k] = -rec->DZ[j][k] / 2.0;
            theta_from_head(rec, j, k, option);
            ++k;
          }
          break;
        }
        // The node below holds the water table's head.
        rec->PHEAD[j][k] = rec->DZ[j][k] / 2.0;
        rec->THETA[j][k] = rec->THETAS[j][k];
        n = k;
      }
      rec->numcells[j] = n;
    }
    // Node 0 repeats node 1 at the surface. This must wait until the cut has settled node 1; the
    // calls below copy conductivity and capacity to node 0 in the same way.
    rec->DZ[j][0] = rec->DZ[j][1];
    rec->THETA[j][0] = rec->THETA[j][1];
    rec->PHEAD[j][0] = rec->PHEAD[j][1];
    rec->WATFLUX[j][0] = 0.0;
    if (option == 1)
      brooks_corey_k_capacity(rec, j, n);
    else
      haverkamp_k_capacity(rec, j, n);

    // Root-zone content and the water of the soil nodes.
    const double root_cm = 100.0 * rec->root_depth[j];
    double zone = 0.0, zone_dz = 0.0;
    // The lowest node is left out, except in a column of a single node, which would otherwise
    // count as empty. The node that reaches the root depth is counted whole: roots of 25 cm in 10
    // cm nodes take in 30 cm.
    for (int k = 1; k <= n - 1 || (k == 1 && n == 1); ++k) {
      zone += rec->THETA[j][k] * rec->DZ[j][k];
      zone_dz += rec->DZ[j][k];
      if (zone_dz >= root_cm) break;
    }
    root_water += zone;
    if (rec->long_term && rec->thi) {
      const double t = zone_dz > 0.0 ? zone / zone_dz : 0.0;
      rec->thi[j] = t < 0.0 ? 0.0 : t;
    }
    // Node n is left out here as well: it is the extra bottom node, or the one that holds the
    // water table. A flooded column of one node therefore adds nothing.
    for (int k = 1; k <= n - 1; ++k) column_water += rec->THETA[j][k] * rec->DZ[j][k];
  }
  const double g2 = rec->gridsize * rec->gridsize;
  if (rec->summary_file.is_open()) {
    // The sums are centimetres of water over all cells, and every cell has the same area, so one
    // factor turns them into m3: 500 cm on 10 m cells is 500 m3.
    std::fprintf(rec->summary_file.stream, "Inital volume of water in root zone= %lf \n \n",
                 root_water * g2 / 100.0);
    std::fprintf(rec->summary_file.stream, "Inital volume of water in soil column= %lf \n \n",
                 column_water * g2 / 100.0);
  }
}

namespace {

bool refuse_setup(const std::string& text) {
  // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  fail_input(4000, "%sProgram stopped.\n", text.c_str());
  report_status(status);
  return false;
}

// The soil table by either route into the records and node counts; the
// widest column + 2, or -1 after the refusal.
int read_soil_table(model_record* rec) {
  const int option = rec->richards_c_option;
  // An open soil table file takes precedence; the mapping table is consulted only without one.
  if (rec->ml_soil_table_file.is_open()) {
    if (!rec->soil_type_file.is_open()) {
      refuse_setup(
          "The Richards soil table (SOIL_LAYER_INPUT_FILE) needs a soil-type map "
          "(SOIL_TYPE_MAP)\n");
      return -1;
    }
    const std::string name = rec->soil_type_file.name;
    // The soil-type map has to be read before the table, because the table reader looks up every
    // cell's soil to count its nodes.
    read_grid_map(rec->soil_type_file, name, 4, rec->grid_north, rec->grid_south, rec->grid_east,
                  rec->grid_west, rec->grid_rows, rec->grid_cols, rec->mask, nullptr, nullptr,
                  rec->soiltype, rec->rows, rec->cols, rec->toolbox_mode);
    file_close(rec->soil_type_file);
    if (status.fatal) return -1;
    const int widest = read_richards_soil_params(rec->ml_soil_table_file, option, 0, rec);
    file_close(rec->ml_soil_table_file);
    return widest;
  }
  const int slot = option == 1 ? avail_richards_brooks : avail_richards_havercamp;
  if (!rec->mapping_table_flag || !rec->mapping_table_avail[slot]) {
    refuse_setup(
        std::string("Richards infiltration needs a soil table: SOIL_LAYER_INPUT_FILE "
                    "with SOIL_TYPE_MAP, or the mapping table's ") +
        (option == 1 ? "RICHARDS_EQN_INFILTRATION_BROOKS" : "RICHARDS_EQN_INFILTRAIION_HAVERCAMP") +
        " section\n");
    return -1;
  }
  const int widest = read_richards_soil_table(rec->mapping_table_file_name, option, rec->grid_north,
                                              rec->grid_south, rec->grid_east, rec->grid_west,
                                              rec->grid_rows, rec->grid_cols, rec->mask, rec->rows,
                                              rec->cols, rec->toolbox_mode, rec->soiltype, rec);
  // The section reader can fail without marking the run fatal. The failure is made fatal here,
  // keeping a code that is already set and using 4000 otherwise.
  if (widest < 0 && !status.fatal) {
    // An index map that cannot be opened leaves its code pending.
    if (status.code == 0) status.code = 4000;
    status.fatal = 1;
    report_status(status);
  }
  return widest;
}

}  // namespace

// The options are checked first, since the form decides which table is looked for and how its
// lines are read. Each failure returns early, leaving the run driver to find status.fatal.
void setup_richards(model_record* rec) {
  if (!rec->inf_richards) return;
  if (rec->richards_c_option != 1 && rec->richards_c_option != 2) {
    refuse_setup("RICHARDS_C_OPTION must be brooks (1) or haverkamp (2); it is " +
                 std::to_string(rec->richards_c_option) + "\n");
    return;
  }
  if (!(rec->richards_dtheta_max > 0.0)) {
    refuse_setup("RICHARDS_DTHETA_MAX must be above 0\n");
    return;
  }
  if (setup_console_on(rec) && !rec->quiet) std::printf("Reading Soil Table");
  const int widest = read_soil_table(rec);
  if (widest < 0 || status.fatal) return;
  // Must be set before the build, which takes the width of every column table from it.
  rec->richards_max_nodes = widest;
  if (setup_console_on(rec) && !rec->quiet) std::printf("   Done\n");
  if (setup_console_on(rec) && !rec->quiet) std::printf("Initialize Richards Params");
  build_richards_columns(rec);
  if (status.fatal) return;
  if (setup_console_on(rec) && !rec->quiet) std::printf("   Done\n");
}

void build_richards_columns(model_record* rec) {
  const int n = rec->num_active_cells;
  const int w = rec->richards_max_nodes;
  for (owning_array2d<double>* t :
       {&rec->PHEAD, &rec->KHEAD, &rec->THETA, &rec->WATCAP, &rec->WATFLUX, &rec->SOURCE, &rec->DZ,
        &rec->KS, &rec->THETAS, &rec->THETAR, &rec->THETAWP, &rec->THETAFC, &rec->LAM, &rec->BP,
        &rec->thehac, &rec->BChc})
    if (!t->alloc(n, w, "Richards column")) return;
  // The Brooks-Corey tables above exist for both forms, but these four only for Haverkamp; node_of
  // checks for them before reading.
  if (rec->richards_c_option == 2)
    for (owning_array2d<double>* t : {&rec->AHAV, &rec->BHAV, &rec->ALPHA, &rec->BETA})
      if (!t->alloc(n, w, "Richards column")) return;
  // Arrays that already exist are kept and only missing ones are allocated.
  for (owning_array<double>* a : {&rec->root_depth, &rec->richards_col_ks, &rec->richards_col_depth,
                                  &rec->richards_dt, &rec->net_soil_infil})
    if (!*a && !a->alloc(n, "Richards column")) return;
  // Roots reach the soil-moisture depth; in long-term Penman-Monteith runs the
  // vegetation map sets them, no deeper than that.
  const double deepest = rec->soil_moist_depth / 100.0;
  const bool from_vegetation = rec->long_term && rec->et_calc_penman && rec->vheight;
  for (int i = 1; i <= n; ++i) {
    const double v = from_vegetation ? rec->vheight[i] : deepest;
    // The smaller of the two depths, in metres. It has to be set before init_richards_columns,
    // which sums the root-zone water down to it.
    rec->root_depth[i] = v < deepest ? v : deepest;
  }

  // One row of column width each, not one per cell.
  for (owning_array<double>* a :
       {&rec->rich_h_saved, &rec->rich_theta_saved, &rec->rich_h_prev, &rec->rich_k_face,
        &rec->rich_lower, &rec->rich_diag, &rec->rich_upper, &rec->rich_rhs})
    if (!a->alloc(w, "Richards work")) return;
  init_richards_columns(rec);
  for (int i = 1; i <= n; ++i) {
    // The first time step of each column is the model's own, converted from seconds to hours to
    // match conductivities in cm/h.
    rec->richards_dt[i] = rec->timestep_seconds / 3600.0;
    // A single cell that starts with the water table at or above ground is enough to raise the
    // flag for the whole run.
    if (rec->water_table_flag && rec->yes_exfil && rec->yes_exfil[i] == 1)
      rec->exfiltration_flag = 1;
    if (rec->surface_soil_moisture) rec->surface_soil_moisture[i] = rec->THETA[i][1];
  }
}
