// Grid-reading tests: a fresh temporary folder, a clean status record, and
// helpers that write six-line grids and hand them to the grid reader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "run/run.h"
#include "support/program_runner.h"

inline bool has_text(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}
inline bool lacks_text(const std::string& text, const std::string& piece) {
  return !has_text(text, piece);
}

class GridFileTest : public ::testing::Test {
 protected:
  void SetUp() override { status = status_record{}; }
  void TearDown() override { status = status_record{}; }

  // Six header lines in the form the model writes.
  static std::string header(int rows, int cols, double north = 5000, double south = 4910,
                            double east = 1090, double west = 1000) {
    return "north: " + std::to_string(north) + "\nsouth: " + std::to_string(south) +
           "\neast: " + std::to_string(east) + "\nwest: " + std::to_string(west) +
           "\nrows: " + std::to_string(rows) + "\ncols: " + std::to_string(cols) + "\n";
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    test_support::write_file(path, text);
    return path;
  }

  // An integer grid [0..rows+1][0..cols+1] with the given rows 1..rows.
  struct int_grid {
    std::vector<std::vector<int>> cells;
    std::vector<int*> row_ptrs;
    int_grid(int rows, int cols, const std::vector<std::vector<int>>& values = {})
        : cells(rows + 2, std::vector<int>(cols + 2, 0)) {
      for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = 0; j < values[i].size(); ++j) cells[i + 1][j + 1] = values[i][j];
      for (auto& r : cells) row_ptrs.push_back(r.data());
    }
    int** get() { return row_ptrs.data(); }
  };

  struct header_out {
    double north = -1, south = -1, east = -1, west = -1;
    int rows = -1, cols = -1;
  };

  // Reads a grid file with read_grid_map and gives what it printed.
  std::string read(const std::string& path, int type, int** mask, double* first, double* second,
                   int* ints, int rows, int cols, int quiet = 0, header_out* h = nullptr) {
    header_out local;
    if (h == nullptr) h = &local;
    file_handle fh;
    std::string p = path;
    EXPECT_TRUE(file_open("r", fh, p));
    ::testing::internal::CaptureStdout();
    read_grid_map(fh, path, type, h->north, h->south, h->east, h->west, h->rows, h->cols, mask,
                  first, second, ints, rows, cols, quiet);
    std::string out = ::testing::internal::GetCapturedStdout();
    file_close(fh);
    return out;
  }

  test_support::temp_folder dir_;
};
