// Reads the project file, the run's whole configuration, card by card into
// the three card blocks; called first by the project loader. Also the scan
// for the project-folder card that calibration runs make before any run.
#include <cerrno>
#include <cstdio>
#include <string>

#include "input/card_table.h"
#include "input/input.h"
#include "base/base.h"

namespace {

constexpr std::size_t max_line_length = line_buffer_size - 1;  // 24,999 characters

bool is_project_magic(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line == "PLOVEXPROJECT" || line == "TORVAPROJECT";
}

// The magic line is short: the check reads no more than this of line 1.
constexpr std::size_t magic_read_size = 64;

// Reads one line of at most the line length; a longer line is refused
// (status 4000) without reading the rest of it.
int read_card_line(file_handle& fh, std::string& line, int line_number) {
  if (!read_line_n(fh, line, max_line_length + 2)) return 0;
  if (line.size() > max_line_length) {
    fail_input(4000, "Error: line %d of the project file %s is longer than %zu characters.\n",
               line_number, fh.name.c_str(), max_line_length);
    report_status(status);
    return -1;
  }
  return 1;
}

}  // namespace

const card_entry* lookup_card(std::string& line, bool quiet_lookups) {
  std::string keyword;
  if (!next_token(keyword, line)) return nullptr;  // empty, or separators only
  if (keyword[0] == '#') return nullptr;           // comment
  lower_case(keyword);
  const card_entry* e = find_card(keyword);
  if (e == nullptr && !quiet_lookups && process_info.process_number == 0) {
    std::printf("Warning: unknown card found in the project file: %s\n", keyword.c_str());
  }
  return e;
}

void read_project_file(run_parameters& run, rainfall_options& rain,
                       const std::string& project_path, project_options& options,
                       int quiet_lookups) {
  run.project_open_failed = 0;
  file_handle fh;
  std::string path = project_path;
  if (!file_open("r", fh, path)) {
    std::fprintf(stderr, "Error opening project file named: %s\n", project_path.c_str());
    // A project file that is there but cannot be read is not a missing one.
    run.project_open_failed = fh.open_error == ENOENT || fh.open_error == 0 ? 1 : 2;
    run.project_open_error = fh.open_error;
    return;
  }

  std::string line;
  int line_number = 1;
  if (!read_line_n(fh, line, magic_read_size) || !is_project_magic(line)) {
    fail_input(4000,
               "File Does not Appear to be a Valid TORVA/PLOVEX Project file\n"
               "Perhaps you Should Issue a 'dos2unix' Command if you are on a Unix machine?\n"
               "TORVA Terminating....\n");
    file_close(fh);
    report_status(status);
    return;
  }

  run_parameters_init(run);
  rain = rainfall_options();
  project_options_init(options);

  card_context c{run, rain, options};
  store_card_defaults(c);
  for (;;) {
    const int got = read_card_line(fh, line, ++line_number);
    if (got <= 0) break;
    const card_entry* e = lookup_card(line, quiet_lookups != 0);
    if (e == nullptr) continue;
    run.card_lines[e->keyword] = line_number;
    apply_card(c, *e, line);
    if (c.stop) break;
  }
  file_close(fh);
}

void find_project_folder(const std::string& project_path) {
  file_handle fh;
  std::string path = project_path;
  if (!file_open("r", fh, path)) {
    std::fprintf(stderr, "Error opening project file named: %s\n", project_path.c_str());
    return;
  }
  std::string line;
  int line_number = 0;
  int got = 0;
  while ((got = read_card_line(fh, line, ++line_number)) > 0) {
    if (line_number == 1 && is_project_magic(line)) continue;
    const card_entry* e = lookup_card(line, false);
    if (e == nullptr || e->handler != card_project_folder) continue;
    std::string folder;
    if (next_token_length(line) > 1023) {
      fail_input(4000,
                 "Error: the value of the %s card in the project file is longer than 1023 "
                 "characters.\n",
                 e->keyword.c_str());
      report_status(status);
    } else {
      next_token(folder, line);
      set_project_dir(folder);
    }
    file_close(fh);
    return;
  }
  file_close(fh);
  if (got < 0) return;
  // No folder card: the folder that holds the project file (either separator).
  std::string folder = folder_of_path(project_path);
  set_project_dir(folder);
}
