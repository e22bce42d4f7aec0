// Stream mapping tables: per-link parameters of the channel network (stream
// roughness, nutrient and dispersion coefficients) given by id tables and
// stream index maps, a link's id applying to every node of the link. Used by
// the stream nutrient set-up; the availability check runs when the project
// is loaded.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel/channel.h"
#include "channel/stream_tables.h"
#include "input/input.h"
#include "base/base.h"

namespace {

// Reads per-link stream parameters from a mapping-table file and spreads them over the nodes of
// each link. A table's section is found by its keyword and names an index map file; the map gives
// each link an id, and the id picks the row of values in the table. The search leaves the file at
// the section's count line, so the count, the header and the rows must be read in that order. The
// kinds 1 to 6 are value tables and also index the row widths, while 37 and 38 mark lines inside a
// section. The check routine uses the same search but only tests that the section and its map file
// are there.
enum stream_kind {
  st_roughness = 1,
  st_nsm_n = 2,
  st_nsm_p = 3,
  st_nsm_c = 4,
  st_nsm_oth = 5,
  st_dispersion = 6,
  st_num_ids = 37,
  st_index_map = 38,
};

struct stream_keyword {
  const char* keyword;
  std::size_t compared;
  int kind;
};
// Tried in this order, each over its given number of characters.
const stream_keyword stream_keywords[] = {
    {"ROUGHNESS", 9, st_roughness}, {"NSM_N", 5, st_nsm_n},         {"NSM_P", 5, st_nsm_p},
    {"NSM_OTH", 6, st_nsm_oth},     {"NSM_C", 5, st_nsm_c},         {"NUM_IDS", 7, st_num_ids},
    {"ST_INDEX_MAP", 9, st_index_map}, {"DISPERSION", 5, st_dispersion},
};

// flag is the entry's position in stream_avail, which needs room for six values. It does not
// follow the order of the kinds: carbon is kind 4 and flag 4, while the other nutrients are kind 5
// and flag 3.
struct stream_check_entry {
  const char* display;
  int kind;
  int flag;
};
const stream_check_entry stream_checks[] = {
    {"Roughness", st_roughness, 0}, {"NSM Nitrogen", st_nsm_n, 1}, {"NSM Phosphorus", st_nsm_p, 2},
    {"NSM Carbon", st_nsm_c, 4},    {"NSM Other", st_nsm_oth, 3},  {"Dispersion", st_dispersion, 5},
};

}  // namespace

const table_file_layout stream_table_layout = {"TORVA_STREAM_INDEX_MAP_TABLES", 29, st_index_map,
                                               stream_table_kind};

int stream_table_kind(const std::string& line) {
  // Matches only the start of the line, so any text may follow the keyword; leading blanks or
  // lower case do not match. ST_INDEX_MAP is already recognised by its first 9 characters.
  for (const stream_keyword& k : stream_keywords)
    if (line.size() >= k.compared && line.compare(0, k.compared, k.keyword, k.compared) == 0)
      return k.kind;
  return kind_none;
}

std::string stream_table_keyword(int kind) {
  switch (kind) {
    case st_roughness: return "ROUGHNESS (Stream)";
    case st_nsm_n: return "NSM_N (Stream)";
    case st_nsm_p: return "NSM_P (Stream)";
    case st_nsm_c: return "NSM_C (Stream)";
    case st_nsm_oth: return "NSM_OTH (Stream)";
    case st_dispersion: return "DISPERSION (Stream)";
    case st_num_ids: return "NUM_IDS (Stream)";
    case st_index_map: return "ST_INDEX_MAP (Stream)";
    default: return std::string();
  }
}

int stream_table_values_per_row(int kind) {
  static const int per_row[7] = {0, 1, 4, 3, 2, 3, 1};
  return kind >= 1 && kind <= 6 ? per_row[kind] : 0;
}

int find_stream_table(file_handle& f, int kind, std::string& map_path) {
  return find_table_in(f, stream_table_layout, kind, true, map_path);
}

// Call it straight after find_stream_table, since it takes the next line as the count line. An
// unreadable line gives 0, which the table reader treats as a missing table.
int read_stream_num_ids(file_handle& f) {
  std::string line;
  if (!read_whole_line(f, line)) return 0;
  return count_from_line(line, st_num_ids, stream_table_kind);
}

// Type 0 reads integer ids into id_matrix[node][link]; another type reads real values into flat.
// Returns 0 when done, -1 when the file does not open, -2 for a wrong first line, -3 when link or
// node counts do not fit, and -4 for a missing destination or an unreadable value. Links read
// before a failure stay filled in.
int read_stream_map(double* flat, const std::string& map_path, int num_links, int max_nodes,
                    const int* nodes_per_link, int** id_matrix, int type) {
  if (type == 0 ? id_matrix == nullptr : flat == nullptr) return -4;
  file_handle f;
  std::string p = map_path;
  if (!file_open("r", f, p)) return -1;
  std::string line;
  if (!read_whole_line(f, line) || line.compare(0, 10, "STREAM_MAP") != 0) {
    file_close(f);
    return -2;
  }
  IndexMapReader in(f.stream);
  in.word(6);
  int links = 0;
  if (!IndexMapReader::to_int(in.word(), links) || links != num_links) {
    file_close(f);
    return -3;
  }
  for (int i = 1; i <= num_links; ++i) {
    const int nodes = nodes_per_link != nullptr ? nodes_per_link[i] : 0;
    if (nodes > max_nodes) {
      std::printf("Error: link %d has %d nodes, more than the largest node count %d\n", i, nodes,
                  max_nodes);
      file_close(f);
      return -3;
    }
    const std::string w = in.word();
    int id = 0;
    double v = 0.0;
    const bool ok = type == 0 ? IndexMapReader::to_int(w, id) : IndexMapReader::to_double(w, v);
    if (!ok) {
      file_close(f);
      return -4;
    }
    // The map holds one value per link, copied to each of its nodes. Links and nodes count from 1,
    // so a row of flat is max_nodes + 1 wide: with max_nodes = 4, link 2 node 3 is element 13.
    for (int node = 1; node <= nodes; ++node) {
      if (type == 0)
        id_matrix[node][i] = id;
      else
        flat[i * (max_nodes + 1) + node] = v;
    }
  }
  file_close(f);
  return 0;
}

int read_stream_mapping_table(const stream_destinations& dest, const std::string& path, int kind,
                              int num_links, int max_nodes, const int* nodes_per_link) {
  file_handle f;
  std::string p = path;
  if (!file_open("r", f, p)) {
    report_with_file(64, path);
    return 0;
  }
  std::string map_path;
  int n = 0;
  if (find_stream_table(f, kind, map_path)) n = read_stream_num_ids(f);
  if (n <= 0) {
    report_with_item(66, stream_table_keyword(kind));
    file_close(f);
    return 0;
  }
  skip_table_header_of(f, stream_table_kind);
  const int per_row = stream_table_values_per_row(kind);
  table_rows table;
  if (!read_table_rows(f, n, per_row, stream_table_keyword(kind), path, table)) {
    file_close(f);
    return 0;
  }
  int** ids = nullptr;
  // At least one by one, so that an empty network does not ask for an array of size zero.
  int2d_alloc(ids, "filedata", max_nodes > 1 ? max_nodes : 1, num_links > 1 ? num_links : 1);
  if (ids == nullptr) {
    file_close(f);
    return 0;
  }
  const int r = read_stream_map(nullptr, map_path, num_links, max_nodes, nodes_per_link, ids, 0);
  if (r != 0) {
    const int code = r == -1 ? 115 : r == -2 ? 116 : r == -3 ? 117 : 118;
    report_with_file(code, map_path);
    int2d_free(ids);
    file_close(f);
    return 0;
  }
  // Value column j of the table goes to dest[j]; a null destination skips its column. Nodes with
  // id 0 keep the value they had, so defaults must be set before the call.
  for (int j = 0; j < per_row && j < static_cast<int>(dest.size()); ++j) {
    if (dest[j] == nullptr) continue;
    for (int link = 1; link <= num_links; ++link)
      for (int node = 1; node <= nodes_per_link[link]; ++node)
        if (ids[node][link] != 0)
          dest[j][link * (max_nodes + 1) + node] = table.value(ids[node][link], j);
  }
  int2d_free(ids);
  file_close(f);
  return 1;
}

void check_stream_mapping_tables(const std::string& path, int* stream_avail, int quiet) {
  file_handle f;
  std::string p = path;
  if (!file_open("r", f, p)) {
    report_with_file(64, path);
    return;
  }
  if (!quiet) std::fputs("\nChecking stream mapping table file...\n", stdout);
  for (const stream_check_entry& e : stream_checks) {
    // Each search starts from the top, so the sections may stand in the file in any order.
    std::rewind(f.stream);
    std::string map_path;
    int flag = 0;
    if (find_stream_table(f, e.kind, map_path) && file_readable(map_path)) flag = 1;
    stream_avail[e.flag] = flag;
    print_check_line(e.display, flag != 0, quiet);
  }
  file_close(f);
}
