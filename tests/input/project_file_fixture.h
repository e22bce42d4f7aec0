// Reads small project files written into a fresh temporary folder into three
// card blocks, capturing what the reader prints; restores every process-wide
// setting a card can change (folders, quiet switch, thread count, lists).
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/card_blocks.h"
#include "input/card_table.h"
#include "input/input.h"
#include "base/base.h"
#include "transport/transport.h"

class ProjectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/torva_project_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    folder_ = templ;
    saved_project_folder_ = project_folder;
    saved_output_folder_ = output_folder;
    saved_console_quiet_ = console_quiet;
    saved_replace_mode_ = replace_mode;
    saved_replace_row_ = replace_row;
    saved_threads_ = omp_get_max_threads();
    status = status_record{};
  }

  void TearDown() override {
    drop_nutrients();
    project_options_release(options_);
    project_folder = saved_project_folder_;
    output_folder = saved_output_folder_;
    console_quiet = saved_console_quiet_;
    replace_mode = saved_replace_mode_;
    replace_row = saved_replace_row_;
    omp_set_num_threads(saved_threads_);
    input_release_lists();
    status = status_record{};
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A fresh read starts without the nutrient object of the one before.
  void drop_nutrients() { options_.nsm_object.reset(); }

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Reads a project file of the given text as it stands (magic line included).
  void read_file_text(const std::string& text, int quiet = 0) {
    read_path(write("project.prj", text), quiet);
  }

  // Reads the magic line followed by the given cards.
  void read_cards(const std::string& cards, int quiet = 0) {
    read_file_text("TORVAPROJECT\n" + cards, quiet);
  }

  void read_path(const std::string& path, int quiet = 0) {
    drop_nutrients();
    status = status_record{};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    read_project_file(run_, rain_, path, options_, quiet);
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
  }

  // Every entry of the card vocabulary, in table order.
  static std::vector<const card_entry*> all_cards() {
    std::vector<const card_entry*> cards;
    for_each_card([](const card_entry& e, void* v) {
      static_cast<std::vector<const card_entry*>*>(v)->push_back(&e);
    }, &cards);
    return cards;
  }

  std::string folder_;
  run_parameters run_;
  rainfall_options rain_;
  project_options options_;
  std::string out_, err_;

 private:
  std::string saved_project_folder_, saved_output_folder_;
  int saved_console_quiet_ = 0, saved_replace_mode_ = 0, saved_replace_row_ = 0;
  int saved_threads_ = 1;
};
