// The aquatic environment file of the nutrient submodel: the IDs of the
// overland cells and stream nodes and the 52 parameters of every ID.
#include <cstdio>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "input/input.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

const char* const aq_env_header = "AQUATIC_ENV_NSM10";

// Every ID up to NUM_IDS gets a record of 52 values (416 bytes) whether the
// file gives its block or not; a million IDs is far beyond any watershed's
// aquatic environments and still a modest table.
constexpr int max_aq_env_ids = 1000000;

// Slots filled by the ten value lines of an ID block.
struct value_line {
  int count;
  int first;
  int step;
};
const value_line block_lines[10] = {{7, 0, 2},  {7, 1, 2},  {4, 14, 2}, {4, 15, 2}, {4, 22, 2},
                                    {4, 23, 2}, {7, 30, 2}, {7, 31, 2}, {4, 44, 1}, {4, 48, 1}};

bool starts_with(const std::string& line, const char* word) {
  return line.compare(0, std::char_traits<char>::length(word), word) == 0;
}

bool blank(const std::string& line) {
  return line.find_first_not_of(" \t,\r") == std::string::npos;
}

std::string second_token(const std::string& line) {
  std::string rest = line, tok;
  next_token(tok, rest);
  tok.clear();
  next_token(tok, rest);
  return tok;
}

void store_status(int code, const std::string& file, const std::string& item = std::string()) {
  status_set(code, item, file);
  status.fatal = 1;
}

int refuse(const std::string& file, int line, const char* what) {
  return fail_input(4000, "Error: the aquatic environment file %s, line %d: %s.\n", file.c_str(),
                    line, what);
}

// Reads the ID blocks from line index start on; false after a failure.
// Without a NUM_IDS line (search) the lines are searched for the first ID line.
bool read_id_blocks(const std::vector<std::string>& lines, std::size_t start, nsm_aq_env& env,
                    bool search) {
  std::size_t i = start;
  while (i < lines.size()) {
    const std::string& id_line = lines[i++];
    if (blank(id_line) || starts_with(id_line, "OV_MAP") || starts_with(id_line, "ST_MAP"))
      continue;
    std::string rest = id_line;
    int id = 0;
    std::string tok;
    next_token(tok, rest);
    double v = 0.0;
    if (!whole_number(tok, v)) {
      if (search) continue;
      refuse(env.file, static_cast<int>(i), "an ID line must begin with the ID");
      return false;
    }
    id = static_cast<int>(v);
    if (id > env.num_ids) {
      status_set(78);
      status.value1 = id;
      status.value2 = env.num_ids;
      status.fatal = 1;
      return false;
    }
    if (id < 1) {
      refuse(env.file, static_cast<int>(i), "an ID must be 1 or more");
      return false;
    }
    if (i >= lines.size()) {
      refuse(env.file, static_cast<int>(i), "the block of this ID is cut by the end of the file");
      return false;
    }
    if (starts_with(lines[i], "DEFAULT")) {
      ++i;
      continue;
    }
    std::array<double, aq_env_slots>& slots = env.params[id];
    for (const value_line& vl : block_lines) {
      if (i >= lines.size()) {
        refuse(env.file, static_cast<int>(i), "the block of this ID is cut by the end of the file");
        return false;
      }
      std::string values = lines[i++];
      for (int n = 0; n < vl.count; ++n) {
        std::string t;
        double x = 0.0;
        if (!next_token(t, values) || !whole_number(t, x)) {
          refuse(env.file, static_cast<int>(i), "the line holds fewer numbers than its slots");
          return false;
        }
        slots[vl.first + n * vl.step] = x;
      }
    }
  }
  return true;
}

}  // namespace

void read_aq_env(nsm_aq_env& env, model_record* rec) {
  std::printf("Reading the aquatic environment file %s.\n", env.file.c_str());
  env.ov_map.clear();
  env.st_map.clear();
  env.num_ids = 0;
  env.params.clear();
  file_handle f;
  if (!file_open("r", f, env.file)) {
    store_status(76, env.file);
    return;
  }
  std::vector<std::string> lines;
  std::string line;
  while (read_line(f, line)) lines.push_back(line);
  file_close(f);

  if (lines.empty() || lines[0].compare(0, 17, aq_env_header) != 0) {
    store_status(77, env.file, aq_env_header);
    return;
  }
  // Map names: the search ends with the second map line.
  int found = 0;
  for (std::size_t i = 0; i < lines.size() && found < 2; ++i) {
    if (starts_with(lines[i], "OV_MAP")) {
      env.ov_map = second_token(lines[i]);
      ++found;
    } else if (starts_with(lines[i], "ST_MAP")) {
      env.st_map = second_token(lines[i]);
      ++found;
    }
  }
  std::size_t ids_from = lines.size();
  bool have_count = false;
  env.num_ids = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (starts_with(lines[i], "NUM_IDS")) {
      std::string rest = lines[i].substr(second_word(lines[i]));
      int n = 0;
      if (!next_int(rest, n) || n < 0) {
        refuse(env.file, static_cast<int>(i) + 1, "NUM_IDS needs a count of 0 or more");
        return;
      }
      if (n > max_aq_env_ids) {
        fail_input(4000,
                   "Error: the aquatic environment file %s, line %d: NUM_IDS %d is beyond the "
                   "%d IDs the file may give.\n",
                   env.file.c_str(), static_cast<int>(i) + 1, n, max_aq_env_ids);
        return;
      }
      env.num_ids = n;
      ids_from = i + 2;  // the line after NUM_IDS is passed over
      have_count = true;
      break;
    }
  env.params.assign(static_cast<std::size_t>(env.num_ids) + 1, std::array<double, aq_env_slots>{});
  // Without NUM_IDS the count is 0 and the first ID line is above it.
  if (!read_id_blocks(lines, have_count ? ids_from : 1, env, !have_count)) return;

  env.cell_count = rec->num_active_cells;
  env.cell_ids.assign(static_cast<std::size_t>(env.cell_count) + 1, 0);
  file_handle m;
  if (env.ov_map.empty() || !file_open("r", m, env.ov_map)) {
    store_status(81, env.ov_map);
    return;
  }
  read_grid_map(m, env.ov_map, 4, rec->grid_north, rec->grid_south, rec->grid_east, rec->grid_west,
                rec->grid_rows, rec->grid_cols, rec->mask, nullptr, nullptr, env.cell_ids.data(),
                rec->rows, rec->cols, rec->toolbox_mode);
  file_close(m);
}

void read_aq_env_st_map(model_record* rec, nsm_aq_env& env) {
  env.stream_ids.alloc(rec->maxnodes_plus1, rec->num_links_alloc, "aq_env stream ids");
  if (env.st_map.empty()) return;
  const int r = read_stream_map(nullptr, env.st_map, rec->num_links, rec->maxnodes, rec->nx,
                                env.stream_ids, 0);
  if (r != 0)
    fail_input(4000, "Error: the stream aquatic environment map %s of %s cannot be read.\n",
               env.st_map.c_str(), env.file.c_str());
}
