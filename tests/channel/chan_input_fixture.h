// Channel input tests: a 5 x 5 grid record of 10 m cells, the channel,
// grid-stream and point-source files written into a temporary folder and
// opened as the record's handles, and the console a reading prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "channel/channel.h"
#include "input/input.h"
#include "run/model_record.h"
#include "support/program_runner.h"
#include "support/record_fixture.h"

class ChanInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    status = status_record{};
    input_release_lists();
    rec_ = make_record();
  }
  void TearDown() override {
    rec_.reset();
    input_release_lists();
    status = status_record{};
  }

  static test_support::record_ptr make_record() {
    test_support::record_ptr rec(new model_record());
    model_record* r = rec.get();
    r->rows = r->cols = 5;
    r->mask.alloc(6, 6, "mask");
    int n = 0;
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j) r->mask[i][j] = ++n;
    r->mask[5][5] = 0;  // one cell outside the watershed
    r->num_active_cells = n - 1;
    r->cell_elevation.alloc(n);
    for (int c = 1; c <= n; ++c) r->cell_elevation[c] = 100.0;
    r->gridsize = 10.0;
    return rec;
  }

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    test_support::write_file(path, text);
    return path;
  }
  static void open(file_handle& h, const std::string& path) {
    std::string p = path;
    ASSERT_TRUE(file_open("r", h, p));
  }
  // Reads text as the channel input file of rec; gives the console.
  std::string read_chan(const std::string& text, model_record* rec = nullptr) {
    if (rec == nullptr) rec = rec_.get();
    open(rec->chan_input_file, write("net.chan", text));
    testing::internal::CaptureStdout();
    result_ = read_chan_input(rec);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  test_support::temp_folder dir_;
  test_support::record_ptr rec_;
  int result_ = -1;
};
