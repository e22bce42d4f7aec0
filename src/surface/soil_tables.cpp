// Soil tables of the mapping-table file: the soil-type index map of the
// Richards and multi-layer Green-Ampt methods, and the three layer lines per
// soil of the multi-layer table. Called by the infiltration set-up.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/input.h"
#include "run/model_record.h"
#include "surface/surface.h"
#include "base/base.h"
#include "subsurface/subsurface.h"

namespace {

constexpr int max_description_words = 87;  // words passed over before value 1 of layer 1

// Opens the table's soil-type index map and reads it into soiltype[1..n];
// false with code left pending (132 or 136) when it cannot be opened, or
// after the reader's own report, or for a soil id outside 0..9,999.
bool read_soil_type_map(const std::string& map_path, int pending_code, double& north,
                        double& south, double& east, double& west, int& rows, int& cols,
                        int** mask, int expected_rows, int expected_cols, int quiet,
                        int* soiltype) {
  file_handle map;
  std::string mp = map_path;
  if (!file_open("r", map, mp)) {
    status.code = pending_code;
    status_set_file(map_path);
    return false;
  }
  read_grid_map(map, map_path, 4, north, south, east, west, rows, cols, mask, nullptr, nullptr,
                soiltype, expected_rows, expected_cols, quiet);
  file_close(map);
  if (status.fatal) return false;  // the grid reader reported its failure
  const int n = static_cast<int>(cells_inside(mask, expected_rows, expected_cols));
  for (int k = 1; k <= n; ++k)
    if (soiltype[k] < 0 || soiltype[k] >= soil_type_capacity) {
      char msg[160];
      std::snprintf(msg, sizeof msg,
                    "Error: soil type %d of cell %d is outside the soil types 0 to %d; map: ",
                    soiltype[k], k, soil_type_capacity - 1);
      refuse_input(msg + map_path + "\n");
      return false;
    }
  return true;
}

// A word read as a real: text that is no number reads as 0.
double word_value(const std::string& w) {
  char* stop = nullptr;
  const double v = std::strtod(w.c_str(), &stop);
  return stop != w.c_str() && std::isfinite(v) ? v : 0.0;
}

}  // namespace

int read_richards_soil_table(const std::string& path, int richards_type, double& north,
                             double& south, double& east, double& west, int& rows, int& cols,
                             int** mask, int expected_rows, int expected_cols, int quiet,
                             int* soiltype, model_record* rec) {
  file_handle f;
  if (!open_table_file(f, path)) return -1;
  const int kind = richards_type == 1 ? kind_richards_brooks : kind_richards_havercamp;
  std::string map_path;
  find_table(f, kind, map_path);
  if (!read_soil_type_map(map_path, 132, north, south, east, west, rows, cols, mask,
                          expected_rows, expected_cols, quiet, soiltype)) {
    file_close(f);
    return -1;
  }
  const int result = read_richards_soil_params(f, richards_type, 1, rec);
  file_close(f);
  return result;
}

int read_multi_layer_soil_table(const std::string& path, int* soiltype, soil_type_table& soils,
                                double& north, double& south, double& east, double& west,
                                int& rows, int& cols, int** mask, int expected_rows,
                                int expected_cols, int quiet, std::vector<char>* described) {
  file_handle f;
  if (!open_table_file(f, path)) return -1;
  std::string map_path;
  find_table(f, kind_multi_layer_soil, map_path);
  if (!read_soil_type_map(map_path, 136, north, south, east, west, rows, cols, mask,
                          expected_rows, expected_cols, quiet, soiltype)) {
    file_close(f);
    return -1;
  }
  const int count = read_multi_layer_values(soils, f, described);
  file_close(f);
  return count;
}

int read_multi_layer_values(soil_type_table& soils, file_handle& f,
                            std::vector<char>* described) {
  std::string line;
  int s = 0;
  if (read_whole_line(f, line)) {
    std::string rest = line.substr(second_word(line));
    next_int(rest, s);
  }
  read_whole_line(f, line);  // a second count line, not used
  skip_table_header(f);

  // Fields of the soil record per value number (1-based) and layer.
  const int first_field[10] = {-1, 4, 25, 0, 7, 16, 13, 19, 10, 22};
  for (int soil = 1; soil <= s; ++soil) {
    double value[4][10] = {};
    int id = 0;
    for (int layer = 1; layer <= 3; ++layer) {
      if (!read_whole_line(f, line)) {
        char msg[128];
        std::snprintf(msg, sizeof msg,
                      "Error: the MULTI_LAYER_SOIL table ends within soil %d of its %d\n", soil, s);
        refuse_input(msg);
        return -1;
      }
      std::vector<std::string> words;
      std::string rest = line;
      std::string w;
      while (next_token(w, rest, std::string::npos)) words.push_back(w);
      std::size_t p = 0;
      int first_value = 1;
      if (layer == 1) {
        char* stop = nullptr;
        const long v = words.empty() ? 0 : std::strtol(words[0].c_str(), &stop, 10);
        if (words.empty() || stop == words[0].c_str() || *stop != '\0') {
          refuse_input("Error: a layer-1 line of the MULTI_LAYER_SOIL table does not begin with "
                       "a soil id:\n" + line + "\n");
          return -1;
        }
        if (v < 0 || v >= soil_type_capacity) {
          char msg[128];
          std::snprintf(msg, sizeof msg,
                        "Error: soil id %ld of the MULTI_LAYER_SOIL table is outside 0 to %d\n", v,
                        soil_type_capacity - 1);
          refuse_input(msg);
          return -1;
        }
        id = static_cast<int>(v);
        // Description words read as 0 and are passed over: value 1 is the
        // first word that is not 0.
        p = 1;
        double v1 = 0.0;
        for (int k = 0; k < max_description_words && p < words.size(); ++k) {
          v1 = word_value(words[p++]);
          if (v1 != 0.0) break;
        }
        value[1][1] = v1;
        first_value = 2;
      }
      const int last_value = layer == 3 ? 8 : 9;
      for (int k = first_value; k <= last_value; ++k)
        value[layer][k] = p < words.size() ? word_value(words[p++]) : 0.0;
    }
    soil_type_entry* rec = soils.slot_from_input(id, "soil type");
    if (rec == nullptr) {
      report_status(status);
      return -1;
    }
    if (described != nullptr) {
      if (static_cast<int>(described->size()) <= id) described->resize(id + 1, 0);
      (*described)[id] = 1;
    }
    for (int k = 1; k <= 9; ++k)
      for (int layer = 1; layer <= 3; ++layer) {
        if (k == 9 && layer == 3) continue;
        rec->value[first_field[k] + layer - 1] = value[layer][k];
      }
  }
  return s;
}
