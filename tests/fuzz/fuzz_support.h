// Shared pieces of the libFuzzer targets of the input readers: a temporary
// folder of this process (also the working folder, so that relative names in
// the inputs stay inside it), the fuzz input written into a file there, a
// fresh model record per input, and the reset of every process-wide setting
// a reader can change, so that one input never shapes the next.
#pragma once

#include <omp.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "input/input.h"
#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"

namespace fuzz_support {

// The folder of this process, made on first use (in memory where the
// machine has /dev/shm) and removed at exit. It is the working folder too:
// run the targets on absolute corpus paths.
inline const std::string& work_dir() {
  static const std::string* dir = [] {
    std::error_code ignored;
    std::string pattern = std::filesystem::is_directory("/dev/shm", ignored) &&
                                  access("/dev/shm", W_OK) == 0
                              ? "/dev/shm/torva_fuzz_XXXXXX"
                              : "/tmp/torva_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr || chdir(made) != 0) {
      std::perror("torva fuzz: temporary folder");
      std::abort();
    }
    auto* d = new std::string(made);  // outlives every static, for the removal at exit
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(work_dir(), ignored);
    });
    return d;
  }();
  return *dir;
}

// A file of the folder by a name relative to it (the working folder), so that
// no input's run depends on the folder's drawn name: a run with a given seed
// makes the same calls on every machine.
inline std::string path_of(const std::string& name) {
  work_dir();
  return "./" + name;
}

// Writes bytes into a file of the folder; gives its path.
inline std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = path_of(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::abort();
  }
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// The input cut into `parts` files' contents at lines "~~~~" (missing parts
// are empty; the last part takes the rest). Lets one input carry a table and
// the index map it names, or a key list and its value file.
inline std::vector<std::string> split_parts(const std::string& input, std::size_t parts) {
  static const std::string mark = "\n~~~~\n";
  std::vector<std::string> out;
  std::size_t from = 0;
  while (out.size() + 1 < parts) {
    const std::size_t at = input.find(mark, from);
    if (at == std::string::npos) break;
    out.push_back(input.substr(from, at + 1 - from));
    from = at + mark.size();
  }
  out.push_back(from <= input.size() ? input.substr(from) : std::string());
  out.resize(parts);
  return out;
}

// A selector byte taken off the front of the input (0 for an empty input).
inline unsigned take_selector(std::string& input) {
  if (input.empty()) return 0;
  const unsigned s = static_cast<unsigned char>(input[0]);
  input.erase(0, 1);
  return s;
}

// Every process-wide setting that a reader or a project card may change.
inline void reset_process_state() {
  status_clear();
  reset_run_settings();
  reset_file_folders();
  input_reset_run_state();
  omp_set_num_threads(1);
}

// A fresh record per input, value-initialised as a run creates it, built in
// one block that the process keeps: the record is several megabytes, and a
// new block for every input would spend the run in page faults.
inline void* record_storage() {
  static void* block = ::operator new(sizeof(model_record), std::align_val_t(alignof(model_record)));
  return block;
}

struct record_deleter {
  void operator()(model_record* rec) const {
    model_record_release(rec);
    rec->~model_record();
  }
};
using record_ptr = std::unique_ptr<model_record, record_deleter>;

inline record_ptr fresh_record() {
  record_ptr rec(new (record_storage()) model_record());
  model_record_init(rec.get());
  return rec;
}

// The grid of the targets that read into cells: rows x cols, the corner
// (1,1) outside the watershed and the other cells numbered row by row, as
// the watershed-mask reader leaves the mask.
constexpr int grid_rows = 3;
constexpr int grid_cols = 4;
inline void give_grid(model_record* rec) {
  rec->rows = grid_rows;
  rec->cols = grid_cols;
  rec->gridsize = 30.0;
  rec->mask.alloc(grid_rows + 1, grid_cols + 1, "mask");
  rec->data.alloc(grid_rows + 1, grid_cols + 1, "data");
  int n = 0;
  for (int i = 1; i <= grid_rows; ++i)
    for (int j = 1; j <= grid_cols; ++j) rec->mask[i][j] = (i == 1 && j == 1) ? 0 : ++n;
  rec->num_active_cells = n;
  rec->grid_rows = grid_rows;
  rec->grid_cols = grid_cols;
  rec->grid_north = 90.0;
  rec->grid_south = 0.0;
  rec->grid_east = 120.0;
  rec->grid_west = 0.0;
}

// Opens a handle for reading on a file of the folder; false when it cannot.
inline bool open_input(file_handle& h, const std::string& path) {
  return file_open("r", h, path);
}

}  // namespace fuzz_support
