// Mapping-table tests: a fresh temporary folder, clean status and input
// lists, and helpers that write table rows in their fixed columns and small
// masks and index maps.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/grid_fixture.h"
#include "input/input.h"
#include "input/record_files.h"
#include "run/run.h"

class MappingTableTest : public GridFileTest {
 protected:
  void SetUp() override {
    GridFileTest::SetUp();
    input_release_lists();
  }
  void TearDown() override {
    input_release_lists();
    GridFileTest::TearDown();
  }

  // A row: id in columns 1-6, a description in 7-86, values from column 87.
  static std::string row(int id, const std::string& values, const std::string& desc = "cell kind") {
    std::string line = std::to_string(id);
    line.resize(6, ' ');
    std::string d = desc;
    d.resize(80, ' ');
    return line + d + values + "\n";
  }

  // An integer grid file in the six-line form with the given rows.
  std::string write_grid(const std::string& name, const std::vector<std::vector<int>>& cells) {
    std::string text = header(static_cast<int>(cells.size()), static_cast<int>(cells[0].size()));
    for (const auto& r : cells) {
      for (std::size_t j = 0; j < r.size(); ++j) text += (j ? " " : "") + std::to_string(r[j]);
      text += "\n";
    }
    return write(name, text);
  }

  // Runs f with standard output captured; gives what it printed.
  static std::string captured(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
  }

  header_out h_;
};
