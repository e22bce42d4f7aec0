// Fuzz target of the mapping-table readers. The input is a mapping-table
// file, then (after a line "~~~~") the index map "lu.idx" that its tables may
// name, then an elevation-series file "curves.es" for the rating curves. The
// first byte picks the reader, the second the kind of a generic table; every
// grid reader works on the cells of a fresh record's 3 x 4 grid; the
// stream readers on a network of three links.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "channel/channel.h"
#include "surface/surface.h"
#include "transport/transport.h"
#include "input/record_files.h"

namespace {

// The 32 table kinds read by the generic reader where the kind has values.
constexpr int generic_kinds = 32;

// Output buffers for one reader call. The dest entries are raw pointers into values, so those
// vectors must not be resized once built, and a copy of the struct would still point at the
// original's storage.
struct cells {
  int n = 0;
  std::vector<std::vector<double>> values;  // seven destinations, elements 0..n
  std::vector<double> precip;               // precipitation concentrations 0..3
  table_destinations dest{};
  // One element more than count, because cells are numbered from 1 and element 0 stays spare. The
  // pointers are taken only after values has its final size.
  explicit cells(int count) : n(count), values(7, std::vector<double>(count + 1, 0.0)), precip(4, 0.0) {
    for (int j = 0; j < 7; ++j) dest[j] = values[j].data();
  }
};

// Expands to nine arguments in the order the table readers take them. The argument is evaluated
// nine times, so pass a plain pointer.
#define GRID_ARGS(r)                                                                          \
  (r)->grid_north, (r)->grid_south, (r)->grid_east, (r)->grid_west, (r)->grid_rows,          \
      (r)->grid_cols, (r)->mask, (r)->rows, (r)->cols

// Runs one reader on the table file at path. Buffers are local to the call and discarded
// afterwards; errors are left in the process-wide state that the caller resets.
void read_one(unsigned reader, unsigned kind_byte, const std::string& path, model_record* r) {
  cells c(r->num_active_cells);
  const int n = r->num_active_cells;
  switch (reader) {
    case 0:
      check_mapping_tables(path, r->mapping_table_avail, 0);
      break;
    case 1: {
      // Wraps the byte into kinds 1 to 32: 0 gives 1, 31 gives 32 and 32 gives 1 again.
      const int kind = 1 + static_cast<int>(kind_byte % generic_kinds);
      if (table_values_per_row(kind) <= 0) break;
      // Three precipitation values at most, matching c.precip, whose elements 1 to 3 follow a
      // spare element 0.
      const int precip = kind >= kind_nsm_n ? 3 : 0;
      read_mapping_table(0, path, kind, c.dest, GRID_ARGS(r), &r->summary_file, precip,
                         c.precip.data());
      break;
    }
    case 2: {
      std::vector<double> a, b, d;
      std::vector<std::string> names;
      int m = 0;
      read_sediment_table(path, a, b, d, m, names);
      break;
    }
    case 3: {
      // One to three classes; a byte of 5 gives 3, so the rows below have four elements, with
      // index 0 spare.
      const int classes = 1 + static_cast<int>(kind_byte % 3);
      std::vector<std::vector<double>> per_class(n + 1, std::vector<double>(classes + 1, 0.0));
      std::vector<double*> rows;
      // Row pointers are collected once per_class is complete, since growing it later could
      // invalidate them.
      for (auto& v : per_class) rows.push_back(v.data());
      read_soil_erosion_table({c.dest[0], c.dest[1], c.dest[2], c.dest[3], c.dest[4]}, 0, 0,
                              path, GRID_ARGS(r), classes, rows.data(), &r->summary_file);
      break;
    }
    case 4: {
      std::array<contaminant_table, 8> tables;
      std::array<contaminant_table*, 8> dest{};
      for (int j = 0; j < 8; ++j) dest[j] = &tables[j];
      std::vector<double> conc, partition;
      std::vector<std::string> descriptions, outputs;
      int count = 0;
      read_contaminant_table(path, dest, conc, partition, GRID_ARGS(r), n, count, descriptions,
                             outputs, &r->summary_file, 0);
      break;
    }
    case 5: {
      std::vector<int> wetland_of_cell(n + 1, 0);
      int count = 0;
      owning_array<double> records;
      read_wetland_table(path, count, records, wetland_of_cell.data(), GRID_ARGS(r),
                         &r->summary_file, 0);
      break;
    }
    case 6:
      read_well_table(path, GRID_ARGS(r), &r->summary_file, 0);
      break;
    case 7: {
      auto soils = std::make_unique<soil_type_table>();
      std::vector<int> soiltype(n + 1, 0);
      read_multi_layer_soil_table(path, soiltype.data(), *soils, GRID_ARGS(r), 0);
      break;
    }
    case 8: {
      std::vector<int> soiltype(n + 1, 0);
      read_richards_soil_table(path, 1 + static_cast<int>(kind_byte % 2), GRID_ARGS(r), 0,
                               soiltype.data(), r);
      break;
    }
    case 9: {
      // The series are loaded before the rating-curve table, which may refer to them.
      read_elev_series_file(fuzz_support::path_of("curves.es"));
      std::vector<int> types(n + 1, 0);
      std::vector<double> ids(n + 1, 0.0);
      for (int k = 1; k <= n; ++k) {
        // Mixes cells of types 6 and 7 with cells of type 0: cells 1 to 6 get 7, 6, 0, 6, 7, 0.
        // The ids stay within 1 to 4, and the byte shifts which cell gets which.
        types[k] = k % 3 == 0 ? 0 : (k % 2 == 0 ? 6 : 7);
        ids[k] = 1 + (k + static_cast<int>(kind_byte)) % 4;
      }
      std::vector<rating_curve_record> curves;
      read_rating_curve_table(curves, path, types.data(), ids.data(), n);
      break;
    }
    case 10: {
      read_time_series_index(path);
      std::string map;
      find_richards_index_map(path, 1 + static_cast<int>(kind_byte % 2), map);
      break;
    }
    case 11: {
      // A stream network of three links of 2, 0 and 3 nodes.
      constexpr int links = 3, max_nodes = 3;
      // Indexed by link from 1. Link 2 has no nodes, which exercises the empty-link case.
      const int nodes[links + 1] = {0, 2, 0, 3};
      int avail[8] = {};
      check_stream_mapping_tables(path, avail, 0);
      // Flat arrays of 4 x 4 = 16 values, leaving room for link and node numbers that start at 1.
      std::vector<std::vector<double>> v(4, std::vector<double>((links + 1) * (max_nodes + 1), 0.0));
      read_stream_mapping_table({v[0].data(), v[1].data(), v[2].data(), v[3].data()}, path,
                                1 + static_cast<int>(kind_byte % 6), links, max_nodes, nodes);
      // Reads the index map directly, whether or not the table names it, and reuses the first
      // value array.
      read_stream_map(v[0].data(), fuzz_support::path_of("lu.idx"), links, max_nodes, nodes,
                      nullptr, 2);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // Both selector bytes must come off the input before it is split, or they would end up in the
  // table text.
  const unsigned reader = fuzz_support::take_selector(input) % 12;
  const unsigned kind_byte = fuzz_support::take_selector(input);
  const std::vector<std::string> part = fuzz_support::split_parts(input, 3);
  const std::string path = fuzz_support::write_file("table.cmt", part[0]);
  // Both side files are rewritten for each input, even when their part is empty, so no content
  // from an earlier input remains.
  fuzz_support::write_file("lu.idx", part[1]);
  fuzz_support::write_file("curves.es", part[2]);
  fuzz_support::reset_process_state();
  {
    // The inner block destroys the record before the final reset of the process state.
    fuzz_support::record_ptr rec = fuzz_support::fresh_record();
    fuzz_support::give_grid(rec.get());
    read_one(reader, kind_byte, path, rec.get());
  }
  fuzz_support::reset_process_state();
  return 0;
}
