// Writes small projects into a fresh temporary folder and runs the first set-up
// steps on them (loading, option checks, file opening, start-up block, time
// steps) with the driver's status check between the steps. Restores the
// process-wide folders, quiet switch, pause flag and status record.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "input/input.h"
#include "output/output.h"
#include "base/base.h"
#include "run/model_record.h"
#include "transport/transport.h"

// What a run of the first set-up steps left: the first code the status check
// met (with its texts and message), the step after which the run stopped, and
// everything printed.
struct chain_result {
  int code = 0;
  std::string item;
  std::string file;
  std::string message;
  std::string stopped_after;  // empty when every step passed
  std::string out;
};

class SetupChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/torva_setup_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    folder_ = templ;
    saved_project_folder_ = project_folder;
    saved_output_folder_ = output_folder;
    saved_console_quiet_ = console_quiet;
    saved_pause_ = pause_flag;
    project_folder.clear();
    set_output_dir(folder_);
    status = status_record{};
    write("mask.asc", "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n1 1 1\n1 1 1\n1 1 1\n");
    write("elev.asc", "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n5 4 3\n4 3 2\n3 2 1\n");
    write("in.txt", "1\n");
  }

  void TearDown() override {
    drop_record();
    project_folder = saved_project_folder_;
    output_folder = saved_output_folder_;
    console_quiet = saved_console_quiet_;
    pause_flag = saved_pause_;
    status = status_record{};
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void drop_record() {
    if (!rec_) return;
    close_output_files(rec_.get());
    model_record_release(rec_.get());
    rec_.reset();
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }

  std::string read(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // A project that every step accepts: uniform rain, no channel, no soil method.
  // "@/" stands for the temporary folder.
  std::string base_cards() const {
    return "WATERSHED_MASK @/mask.asc\n"
           "ELEVATION @/elev.asc\n"
           "SUMMARY @/summary.txt\n"
           "OUTLET_HYDRO @/outlet.hyd\n"
           "PRECIP_UNIF\nRAIN_INTENSITY 10\nRAIN_DURATION 60\n"
           "START_DATE 2000 6 1\nSTART_TIME 12 30\n"
           "TIMESTEP 10\nTOT_TIME 120\nHYD_FREQ 5\nMAP_FREQ 30\n"
           "OUTSLOPE 0.01\nGRIDSIZE 30\nROWS 3\nCOLS 3\nOUTROW 3\nOUTCOL 2\n";
  }

  std::string expand(std::string text) const {
    for (std::size_t at; (at = text.find("@/")) != std::string::npos;)
      text.replace(at, 2, folder_ + "/");
    return text;
  }

  // Writes the project (magic line, the base cards unless told otherwise, the extra cards).
  std::string write_project(const std::string& extra, bool with_base = true) {
    return write("project.prj",
                 "TORVAPROJECT\n" + expand((with_base ? base_cards() : std::string()) + extra));
  }

  // Loads the project only.
  void load(const std::string& extra, bool with_base = true) {
    const std::string prj = write_project(extra, with_base);
    drop_record();
    rec_.reset(new model_record());
    model_record_init(rec_.get());
    status = status_record{};
    testing::internal::CaptureStdout();
    load_project(prj, rec_.get());
    out_ = testing::internal::GetCapturedStdout();
  }

  // Runs loading, checks, opening, start-up block and time steps with the
  // driver's status check after each, stopping where the driver would.
  chain_result run_chain(const std::string& extra, bool with_base = true) {
    const std::string prj = write_project(extra, with_base);
    return run_chain_on(prj);
  }

  chain_result run_chain_on(const std::string& prj) {
    drop_record();
    rec_.reset(new model_record());
    model_record_init(rec_.get());
    status = status_record{};
    chain_result r;
    model_record* rec = rec_.get();
    testing::internal::CaptureStdout();
    auto check = [&](const char* step) {
      if (status.code >= 1) {
        if (r.code == 0) {
          r.code = status.code;
          r.item = status.item;
          r.file = status.file;
          r.message = status_message(status.code, status);
        }
        report_status(status);
      }
      if (status.fatal) r.stopped_after = step;
      return status.fatal == 0;
    };
    if (load_project(prj, rec), check("load_project")) {
      if (check_project_options(rec), check("check_project_options")) {
        if (open_project_files(rec), check("open_project_files")) {
          print_startup_info(rec, prj);
          setup_time_steps(rec);
          check("setup_time_steps");
        }
      }
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
  }

  std::string folder_;
  std::unique_ptr<model_record> rec_;
  std::string out_;

 private:
  std::string saved_project_folder_;
  std::string saved_output_folder_;
  int saved_console_quiet_ = 0;
  int saved_pause_ = 0;
};
