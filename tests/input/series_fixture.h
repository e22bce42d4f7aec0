// A fresh temporary folder and clean process-wide input lists for each test of
// the replacement pairs and the series readers; restores what it changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/input.h"
#include "run/run.h"

class InputListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/torva_lists_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    folder_ = templ;
    reset();
  }
  void TearDown() override {
    reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  static void reset() {
    input_release_lists();
    replace_mode = 0;
    replace_row = 0;
    replace_count = 0;
    status = status_record{};
  }
  // Writes text into a file of the temporary folder and gives its path.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string folder_;
};
