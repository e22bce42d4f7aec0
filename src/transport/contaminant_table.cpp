// Contaminant table of the mapping-table file: per constituent its
// description, index map, output name, concentration in precipitation,
// partition coefficient and eight per-cell parameters. Called by the
// contaminant set-up.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "input/input.h"
#include "base/base.h"
#include "transport/transport.h"

namespace {

constexpr int contaminant_values = 8;
constexpr long long min_constituent_bytes = 7;

// The k-th double-quoted text of a line; quoted keeps the quotes.
bool quoted_text(const std::string& line, int k, bool quoted, std::string& out) {
  std::size_t pos = 0;
  for (int i = 0; i <= k; ++i) {
    const std::size_t open = line.find('"', pos);
    if (open == std::string::npos) return false;
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return false;
    if (i == k) {
      out = quoted ? line.substr(open, close - open + 1) : line.substr(open + 1, close - open - 1);
      return true;
    }
    pos = close + 1;
  }
  return false;
}

// The eight per-cell values of a constituent (dispersion, decay rate,
// uptake, land load, groundwater and starting concentrations, soil
// partition coefficient and the largest concentration) are amounts or rates
// that cannot be negative: a negative decay rate makes mass as it "decays",
// a negative starting concentration starts the cells with negative mass.
// Refused, naming the value and the index.
bool cell_values_non_negative(const table_rows& table, int constituent, const std::string& path) {
  static const char* const names[contaminant_values] = {
      "dispersion coefficient", "decay rate", "uptake coefficient", "land load",
      "groundwater concentration", "starting concentration", "soil partition coefficient",
      "largest concentration"};
  for (std::size_t r = 0; r < table.values.size(); ++r) {
    const std::vector<double>& v = table.values[r];
    for (int j = 0; j < contaminant_values && j < static_cast<int>(v.size()); ++j) {
      if (!(v[j] < 0.0)) continue;
      char msg[240];
      std::snprintf(msg, sizeof msg, " has a negative %s (%g) for index %d of constituent #%d\n",
                    names[j], v[j], table.id[r], constituent);
      refuse_input("Error: table CONTAMINANT_TRANSPORT of mapping table file " + path + msg);
      return false;
    }
  }
  return true;
}

double line_value(const std::string& line) {
  std::string rest = line.substr(second_word(line));
  double v = 0.0;
  next_double(rest, v);
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

int read_contaminant_table(const std::string& path, const std::array<contaminant_table*, 8>& dest,
                           std::vector<double>& precip_conc, std::vector<double>& partition,
                           double& north, double& south, double& east, double& west, int& rows,
                           int& cols, int** mask, int expected_rows, int expected_cols,
                           int num_cells, int& num_contam, std::vector<std::string>& descriptions,
                           std::vector<std::string>& output_names, file_handle* summary,
                           int quiet) {
  file_handle f;
  if (!open_table_file(f, path)) return 0;
  std::vector<index_map_entry> maps;
  std::string line;
  bool at_end = false;
  if (!read_index_map_lines(f, grid_table_layout, maps, line, at_end)) {
    file_close(f);
    return 0;
  }
  while (!at_end && table_kind(line) != kind_contaminants)
    if (!read_whole_line(f, line)) at_end = true;

  std::printf("\nReading contaminant table...  ");
  bool failed = at_end;
  if (!at_end) {
    const int c = read_num_contam(f);
    std::printf("%d contaminants found\n", c);
    // Each constituent needs at least a line of three double-quoted texts
    // (seven characters): a count the rest of the file cannot hold is refused.
    if (static_cast<long long>(c) * min_constituent_bytes > file_bytes_left(f)) {
      char msg[200];
      std::snprintf(msg, sizeof msg,
                    "Error: NUM_CONTAM %d on line %d of mapping table file ", c,
                    last_line_number(f));
      refuse_input(msg + path + " gives more constituents than the rest of the file can hold\n");
      file_close(f);
      return 0;
    }
    num_contam = c;
    if (c == 0) {
      file_close(f);
      return 0;
    }
    descriptions.assign(c + 1, std::string());
    output_names.assign(c + 1, std::string());
    // Constituent i goes to element base + i - 1 of the lists and to row
    // first_row[d] + i - 1 of destination d (row 0 of a fresh table unused).
    const std::size_t base = precip_conc.size();
    precip_conc.resize(base + c, 0.0);
    const std::size_t part_base = partition.size();
    partition.resize(part_base + c, 0.0);
    std::size_t first_row[contaminant_values] = {};
    for (int d = 0; d < contaminant_values; ++d) {
      if (dest[d] == nullptr) continue;
      if (dest[d]->empty()) dest[d]->resize(1);
      first_row[d] = dest[d]->size();
    }

    for (int i = 1; i <= c; ++i) {
      std::string map_name;
      if (!read_whole_line(f, line)) {
        std::printf("Error: the contaminant table ends before constituent #%d\n", i);
        failed = true;
        break;
      }

      const bool named = quoted_text(line, 0, false, descriptions[i]) &&
                         quoted_text(line, 1, true, map_name) &&
                         quoted_text(line, 2, false, output_names[i]);
      // The per-cell rows of a constituent are made once the file names it
      // (so the rows follow what the file holds, not the count alone).
      if (named)
        for (int d = 0; d < contaminant_values; ++d)
          if (dest[d] != nullptr)
            dest[d]->resize(first_row[d] + i, std::vector<double>(num_cells + 1, 0.0));
      if (!named) {
        std::printf(
            "Error: constituent #%d needs a description, an index map name and an output file "
            "name, each in double quotes\n",
            i);
        failed = true;
      }
      if (!read_whole_line(f, line)) line.clear();
      if (table_kind(line) == kind_precip_conc) {
        precip_conc[base + i - 1] = line_value(line);
        // A concentration in rainfall cannot be negative: it would take mass out of
        // the grid as a negative precipitation gain.
        if (precip_conc[base + i - 1] < 0.0) {
          char msg[200];
          std::snprintf(msg, sizeof msg,
                        " has a negative PRECIP_CONC (%g) for constituent #%d\n",
                        precip_conc[base + i - 1], i);
          refuse_input("Error: table CONTAMINANT_TRANSPORT of mapping table file " + path + msg);
          file_close(f);
          return 0;
        }
        if (!read_whole_line(f, line)) line.clear();
      } else {
        std::printf("Error in reading the precip concentration of constituent #%d\n", i);
        failed = true;
      }
      if (table_kind(line) == kind_partition) {
        partition[part_base + i - 1] = line_value(line);
        // A negative partition coefficient gives the fines a negative sorbed
        // share, which the exchange with the water turns into mass made from nothing.
        if (partition[part_base + i - 1] < 0.0) {
          char msg[200];
          std::snprintf(msg, sizeof msg, " has a negative PARTITION (%g) for constituent #%d\n",
                        partition[part_base + i - 1], i);
          refuse_input("Error: table CONTAMINANT_TRANSPORT of mapping table file " + path + msg);
          file_close(f);
          return 0;
        }
        if (!read_whole_line(f, line)) line.clear();
      } else {
        std::printf("Error in reading the partition coefficient of constituent #%d\n", i);
        failed = true;
      }
      // line now holds the constituent's NUM_IDS line.
      std::string check = "  Checking " + descriptions[i];
      if (descriptions[i].size() < 35) check.append(35 - descriptions[i].size(), '.');
      std::fputs(check.c_str(), stdout);
      const index_map_entry* map = find_index_map_entry(maps, map_name);
      const int n = count_from_line(line, kind_num_ids, table_kind);
      table_rows table;
      if (n > 0) {
        skip_table_header(f);
        if (!read_table_rows(f, n, contaminant_values, "CONTAMINANT_TRANSPORT", path, table) ||
            !cell_values_non_negative(table, i, path)) {
          file_close(f);
          return 0;
        }
      }
      if (map == nullptr) {
        // Its rows were passed over so that the next constituent reads from its own lines.
        std::fputs("unable to match index map\n", stdout);
        failed = true;
        continue;
      }
      if (n <= 0) continue;
      index_grid_buffer index(expected_rows, expected_cols);
      file_handle map_file;
      std::string mp = map->file;
      if (!file_open("r", map_file, mp)) {
        std::fputs("unable to open index map file.\n", stdout);
        report_with_file(65, map->file);
        file_close(f);
        return 0;
      }
      const int read = read_index_map(map_file, map->file, north, south, east, west, rows, cols,
                                      mask, expected_rows, expected_cols, index.grid,
                                      table.largest_id, quiet, summary);
      file_close(map_file);
      if (!read || status.fatal ||
          !index_grid_positive(index.grid, mask, expected_rows, expected_cols, map->file) ||
          !index_ids_have_rows(index.grid, mask, expected_rows, expected_cols, table,
                               "CONTAMINANT_TRANSPORT", map->file)) {
        file_close(f);
        return 0;
      }
      for (int d = 0; d < contaminant_values; ++d) {
        if (dest[d] == nullptr || dest[d]->size() < first_row[d] + i) continue;
        std::vector<double>& row = (*dest[d])[first_row[d] + i - 1];
        const std::size_t cells = cells_inside(mask, expected_rows, expected_cols);
        if (row.size() < cells + 1) row.resize(cells + 1, 0.0);
        fill_cells_from_index(row.data(), table, d, index.grid, mask, expected_rows,
                              expected_cols);
      }
      std::fputs("found and read index map\n", stdout);
    }
  }
  file_close(f);
  if (failed) {
    status.code = 69;
    report_status(status);
    return 0;
  }
  return 1;
}
