// A small record for the output writers: a 3 x 3 grid whose corner (1,1) lies
// outside the watershed, files in a fresh temporary folder, and helpers that
// open an output handle and read a file back.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/base.h"
#include "run/model_record.h"
#include "../support/program_runner.h"

namespace output_test {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

__attribute__((format(printf, 1, 2))) inline std::string format(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

class output_record : public ::testing::Test {
 protected:
  void SetUp() override {
    status = status_record();
    rec_.reset(new model_record());
    rec = rec_.get();
    rec->rows = 3;
    rec->cols = 3;
    rec->mask.alloc(4, 4, "mask");
    int cell = 0;
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) rec->mask[r][c] = (r == 1 && c == 1) ? 0 : ++cell;
    rec->num_active_cells = cell;
    rec->gridsize = 10.0;
    rec->ov_depth.alloc(cell);
    rec->ov_qx.alloc(cell);
    rec->ov_qy.alloc(cell);
    rec->cell_elevation.alloc(cell);
    rec->hyd_freq_steps = 1;
  }
  void TearDown() override {
    model_record_release(rec);
    status = status_record();
  }
  // Opens h for writing on a file of the temporary folder.
  std::string open_out(file_handle& h, const std::string& name) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(file_open("w", h, path));
    return path;
  }
  // Writes text into a file of the temporary folder and opens h on it for reading.
  std::string open_in(file_handle& h, const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    std::ofstream(path) << text;
    EXPECT_TRUE(file_open("r", h, path));
    return path;
  }
  std::string read_back(file_handle& h) {
    const std::string path = h.name;
    file_close(h);
    return slurp(path);
  }

  test_support::temp_folder dir_;
  std::unique_ptr<model_record> rec_;
  model_record* rec = nullptr;
};

}  // namespace output_test
