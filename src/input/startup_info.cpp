// The start-up block at the head of the summary file, and the model time
// step with the hydrograph and map output intervals turned into step counts,
// the site and outlet data of the run. Set-up steps after the file opening.
#include <cstdio>
#include <string>

#include "input/input.h"
#include "run/model_record.h"
#include "run/run.h"

void print_startup_info(model_record* rec, const std::string& project_path) {
  std::FILE* f = rec->summary_file.stream;
  if (f == nullptr) return;
  std::fputs("\n\n", f);
  std::fputs("_________TORVA start-up information________\n", f);
  std::fprintf(f, "Run parameters read from KVO project file: %s\n", project_path.c_str());
  if (replace_mode_active()) print_replace_values(rec->summary_file, rec->toolbox_mode);
}

namespace {

bool set_up_messages_shown(const model_record* rec) {
  return !rec->super_quiet && process_info.process_number == 0;
}

// An output interval of less than one step still writes every step.
int at_least_one_step(int steps, const char* what) {
  if (steps != 0) return steps;
  std::printf("Warning: the %s output interval is shorter than the time step; "
              "writing every time step.\n",
              what);
  return 1;
}

}  // namespace

void setup_time_steps(model_record* rec) {
  run_parameters& rp = rec->run_parameters;

  // A shorter storm step (0.01 s or more) replaces TIMESTEP.
  if (rp.st_time_step < 0.01) {
    rp.st_time_step = rp.timestep;
    rec->timestep = rp.timestep;
  } else if (rp.st_time_step >= rp.timestep) {
    rec->timestep = rp.timestep;
  } else {
    rec->timestep = rp.st_time_step;
  }

  rec->storm_timestep_seconds = rec->timestep;  // the step a long-term run storms at

  if (rec->timestep <= 0.001) {
    status.code = 52;
    return;
  }

  rec->dt_seconds = rec->timestep;
  rec->rows = rp.rows;
  rec->cols = rp.cols;
  rec->tot_time = rp.tot_time;

  // Hydrograph interval (minutes to steps).
  double hyd_freq = rp.hyd_freq;
  if (hyd_freq <= 0.0) {
    status.code = 55;
    report_status(status);
    hyd_freq = 60.0;
  }
  rec->hyd_freq_steps = at_least_one_step(static_cast<int>(hyd_freq * 60.0 / rec->timestep),
                                          "hydrograph");

  // Map interval (minutes to steps); only 0 takes the 6-hour default.
  int map_freq = rp.map_freq;
  if (map_freq == 0) {
    map_freq = 360;
    if (set_up_messages_shown(rec))
      std::printf("Warning: Write solution time step not specified, defaulting to 6 hours.\n");
  }
  const int map_steps = static_cast<int>(60.0 / rec->timestep * map_freq);
  rec->map_freq_steps = map_freq > 0 ? at_least_one_step(map_steps, "map") : map_steps;

  // Outlet.
  rec->outslope = rp.outslope;
  rec->outrow = rp.outrow;
  rec->outcol = rp.outcol;
  if (rec->outslope < 1e-9) {
    status.code = 56;
    return;
  }

  // Site.
  rec->gridsize = rp.gridsize;
  rec->latitude = rp.latitude;
  rec->longitude = rp.longitude;
  if (rec->long_term && (rec->latitude < 0.01 || rec->longitude < 0.01)) {
    status.code = 57;
    return;
  }

  rec->gmt = rp.gmt;
  rec->qout_cfs = rp.qout_cfs;
  rec->gmt_flag = rp.gmt_flag;
  rec->quiet = rp.quiet;
  if (rec->long_term && !rec->gmt_flag) {
    status.code = 58;
    return;
  }

  // Provisional grid size and outlet cell; the mask header sets them for good.
  rec->mask_grid_rows = rec->rows;
  rec->mask_grid_cols = rec->cols;
  rec->outlet_cell = rec->outcol + (rec->outrow - 1) * rec->mask_grid_cols;
}
