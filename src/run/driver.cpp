// The project-run driver: builds the model record, runs the set-up chain and the
// time loop in their fixed order with a status check between the steps, and
// tears the run down. Called by the entry point and by every family of runs.
#include "run/driver.h"

#include <chrono>
#include <cstdio>
#include <new>

#include "calibration/calibration.h"
#include "channel/channel.h"
#include "input/input.h"
#include "meteo/meteo.h"
#include "output/output.h"
#include "base/base.h"
#include "run/test_seams.h"
#include "run/model_record.h"
#include "run/run.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"
#include "transport/transport.h"

namespace {

driver_watcher watcher = nullptr;

using run_clock = std::chrono::steady_clock;

double seconds_since(run_clock::time_point start) {
  return std::chrono::duration<double>(run_clock::now() - start).count();
}

void tell(model_record* rec, const char* event) {
  if (watcher != nullptr) watcher(rec, event);
}

// Calls one step and tells the watcher that it ran.
void call(model_record* rec, void (*step)(model_record*), const char* name) {
  step(rec);
  tell(rec, name);
}

// Reports a pending code; true when the run must stop (fatal flag set).
bool status_stops_run(model_record* rec) {
  tell(rec, "check");
  if (status.code >= 1) report_status(status);
  return status.fatal != 0;
}

bool is_toolbox_option(const std::string& option) {
  return option == "-slm" || option == "-ms" || option == "-tr" || option == "-mlsl";
}

bool console_silent(const model_record* rec) {
  return rec->super_quiet != 0 || rec->toolbox_mode == 1;
}

void notify(model_record* rec, int code) {
  notify_analyzers(rec, code);
  tell(rec, code == analyzer_setup_done ? "notify_analyzers(8)"
            : code == analyzer_step_end ? "notify_analyzers(1)"
            : code == analyzer_normal_end ? "notify_analyzers(16)"
                                          : "notify_analyzers(32)");
}

// Steps whose call takes more than the record.
void load_project_step(model_record* rec) { load_project(rec->project_file_path, rec); }
// A calibration trial keeps optimising: loading copied the OPTIMIZE card over the flag.
void check_project_options_step(model_record* rec) {
  if (rec->results_out != nullptr) rec->optimize_flag = 1;
  check_project_options(rec);
}
void open_project_files_step(model_record* rec) { open_project_files(rec); }
void print_startup_info_step(model_record* rec) { print_startup_info(rec, rec->project_file_path); }
void shift_relative_time_series_step(model_record* rec) { shift_relative_time_series(rec->julian_time); }
void read_analyzers_step(model_record* rec) { read_analyzers(rec->project_options.analyzers, rec); }

bool contam_map_output_wanted(const model_record* rec) { return rec->all_contam_output && rec->ov_con_trans; }
bool contam_chan_output_wanted(const model_record* rec) { return rec->all_contam_output && rec->chan_con_trans; }
bool analyzers_wanted(const model_record* rec) { return rec->project_options.analyzers_flag != 0; }

// One step of the set-up chain: it runs when its condition holds (no condition:
// always); a status check follows it when `checked` is set, also when the
// condition kept the step from running.
struct setup_step {
  const char* name;
  void (*step)(model_record*);
  bool (*when)(const model_record*);
  bool checked;
};

constexpr bool check = true;
constexpr bool no_check = false;

// The set-up chain, in order.
const setup_step setup_chain[] = {
    {"load_project", load_project_step, nullptr, check},
    {"check_project_options", check_project_options_step, nullptr, check},
    {"open_project_files", open_project_files_step, nullptr, check},
    {"print_startup_info", print_startup_info_step, nullptr, no_check},
    {"setup_time_steps", setup_time_steps, nullptr, check},
    {"setup_input_data", setup_input_data, nullptr, check},
    {"setup_map_series_output", setup_map_series_output, nullptr, check},
    {"write_linknode_headers", write_linknode_headers, nullptr, check},
    {"setup_contam_map_output", setup_contam_map_output, contam_map_output_wanted, no_check},
    {"setup_contam_chan_output", setup_contam_chan_output, contam_chan_output_wanted, check},
    {"build_cell_connectivity", build_cell_connectivity, nullptr, check},
    {"compute_cell_slopes", compute_cell_slopes, nullptr, check},
    {"setup_event_input", setup_event_input, nullptr, check},
    {"init_soil_and_lake_storage", init_soil_and_lake_storage, nullptr, check},
    {"init_channel_state", init_channel_state, nullptr, check},
    {"alloc_calib_results", alloc_calib_results, nullptr, no_check},
    {"init_volp_exchange", init_volp_exchange, nullptr, check},
    {"shift_relative_time_series", shift_relative_time_series_step, nullptr, no_check},
    {"setup_xy_output", setup_xy_output, nullptr, check},
    {"init_overland_volume", init_overland_volume, nullptr, no_check},
    {"init_contam_mass", init_contam_mass, nullptr, no_check},
    {"setup_clock_schedule", setup_clock_schedule, nullptr, check},
    {"read_analyzers", read_analyzers_step, analyzers_wanted, no_check},
};

// The set-up chain; false when a status check stopped the run.
bool run_setup_chain(model_record* rec) {
  for (const setup_step& s : setup_chain) {
    if (s.when == nullptr || s.when(rec)) call(rec, s.step, s.name);
    if (s.checked && status_stops_run(rec)) return false;
  }
  notify(rec, analyzer_setup_done);
  return true;
}

struct loop_step {
  void (*step)(model_record*);
  const char* name;
};

// One pass of the time loop, in order; a status check follows each.
const loop_step time_loop[] = {
    {clock_step, "clock_step"},
    {precip_event_step, "precip_event_step"},
    {event_start_step, "event_start_step"},
    {rain_to_cells_step, "rain_to_cells_step"},
    {apply_rain_step, "apply_rain_step"},
    {ov_point_source_step, "ov_point_source_step"},
    {infiltration_step, "infiltration_step"},
    {hmet_step, "hmet_step"},
    {soil_et_step, "soil_et_step"},
    {sacramento_step, "sacramento_step"},
    {congw_step, "congw_step"},
    {soil_contam_step, "soil_contam_step"},
    {overland_flow_step, "overland_flow_step"},
    {superlink_step, "superlink_step"},
    {ov_sed_contam_step, "ov_sed_contam_step"},
    {ov_contam_exchange_step, "ov_contam_exchange_step"},
    {ov_contam_transport_step, "ov_contam_transport_step"},
    {groundwater_step, "groundwater_step"},
    {overland_lake_step, "overland_lake_step"},
    {channel_routing_step, "channel_routing_step"},
    {chan_point_input_step, "chan_point_input_step"},
    {peak_outflow_step, "peak_outflow_step"},
    {chan_sed_contam_step, "chan_sed_contam_step"},
    {chan_contam_exchange_step, "chan_contam_exchange_step"},
    {chan_contam_transport_step, "chan_contam_transport_step"},
    {progress_line_step, "progress_line_step"},
    {event_end_step, "event_end_step"},
    {event_exchange_step, "event_exchange_step"},
    {event_finish_step, "event_finish_step"},
    {timeseries_output_step, "timeseries_output_step"},
    {map_output_step, "map_output_step"},
};

// The time loop, until a step clears run_flag or a status stops the run.
void run_time_loop(model_record* rec) {
  for (;;) {
    for (const loop_step& s : time_loop) {
      call(rec, s.step, s.name);
      if (status_stops_run(rec)) return;
    }
    notify(rec, analyzer_step_end);
    if (status.code != 0) {
      notify(rec, analyzer_stopped);
      return;
    }
    if (rec->run_flag) continue;
    call(rec, write_run_summary, "write_run_summary");
    if (status_stops_run(rec)) return;
    notify(rec, analyzer_normal_end);
    return;
  }
}

void write_summary_text(model_record* rec, const char* text) {
  if (rec->summary_file.is_open()) std::fputs(text, rec->summary_file.stream);
}

// Appends the run time to out_time.out and prints it unless the run was silent.
void report_run_time(double run_seconds, bool silent) {
  file_handle times;
  const bool opened = file_open("a", times, "out_time.out");
  if (opened) std::fprintf(times.stream, "total time (s): %8.2lf\n", run_seconds);
  if (!silent) {
    if (process_info.thread_count <= 1)
      std::printf("Run time: %6.2lf(s) \n", run_seconds);
    else
      std::printf("%d: Run time: %6.2lf(s) \n", process_info.process_number, run_seconds);
  }
  std::fflush(stdout);
  if (opened) file_close(times);
}

// Everything a run may see besides its record starts clean, whatever an
// earlier run in this process left: the whole status record and summary
// target, the quiet and pause switches and the thread count, the folders, the
// series, well and replacement lists and the replacement mode and row. Then
// the handover is taken. A project started from another folder finds its own
// inputs next to the project file and writes its outputs there; a
// PROJECT_FOLDER card in the file still has the last word.
void start_clean(const std::string& project_path, const run_handover& handover) {
  status_clear();
  reset_run_settings();
  reset_file_folders();
  numbered_output = handover.numbered_output ? 1 : 0;
  run_number = handover.run_number;
  std::string folder = folder_of_path(project_path);
  set_project_dir(folder);
  input_reset_run_state(&handover.pairs, handover.value_row);
}

}  // namespace

void set_driver_watcher(driver_watcher w) { watcher = w; }

int run_project(const std::string& option, const std::string& project_path,
                calib_results* results) {
  run_handover handover;
  handover.results = results;
  return run_project(option, project_path, handover);
}

int run_project(const std::string& option, const std::string& project_path,
                const run_handover& handover) {
  const run_clock::time_point start = run_clock::now();
  init_parallel_settings();
  start_clean(project_path, handover);
  calib_results* const results = handover.results;

  model_record* rec = new (std::nothrow) model_record();
  if (rec == nullptr) {
    std::fputs("Error: not enough memory for the model record of the run.\n", stderr);
    input_reset_run_state();
    status.code = 0;
    status.fatal = 1;
    return 0;
  }
  model_record_init(rec);
  rec->toolbox_mode = is_toolbox_option(option) ? 1 : 0;
  if (results != nullptr) {
    rec->optimize_flag = 1;
    rec->results_out = results;
  }
  rec->project_file_path = project_path;  // never cut: an overlong path fails to open as a whole

  // Pairs handed over that could not be used have stopped the run already.
  if (status.fatal == 0 && run_setup_chain(rec)) {
    const double setup_seconds = seconds_since(start);
    if (replace_mode_active()) print_replace_usage(rec->summary_file, rec->toolbox_mode);
    if (!console_silent(rec)) std::printf("total time to init(s): %8.1lf\n", setup_seconds);
    if (status.code != 0) {
      notify(rec, analyzer_stopped);
    } else {
      if (!console_silent(rec)) std::printf("Running....\n");
      write_summary_text(rec, "Running.... \n\n");
      run_time_loop(rec);
    }
  }

  const bool silent = rec->toolbox_mode == 1;
  close_output_files(rec);
  std::fflush(stdout);
  std::fflush(stderr);
  model_record_release(rec);
  delete rec;
  report_run_time(seconds_since(start), silent);
  return status.code;
}
