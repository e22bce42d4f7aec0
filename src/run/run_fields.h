// Fields of the model record that the run code allocates or fills.
#pragma once

#include "base/base.h"

#include <string>

struct calib_results;

struct run_fields {
  // --- driver block
  std::string project_file_path;  // the project file passed to run_project (at most 1,023 characters)
  int toolbox_mode = 0;           // 1 when started by a toolbox mode ("-slm", "-ms", "-tr", "-mlsl")
  int optimize_flag = 0;          // working copy of OPTIMIZE; 1 whenever a results holder is given
  calib_results* results_out = nullptr;  // results holder of a calibration driver (not owned)
  int super_quiet = 0;            // working copy of SUPER_QUIET: silences set-up console lines
  int flush_line_count = 0;       // console lines since standard output was last flushed
  int start_date_given = 0;       // a long-term run has its own start date (skip weather records before it)
  int first_event_index = 0;      // first event starting at or after a long-term START_DATE

  // --- clock
  int run_flag = 0;         // 1 while the time loop is to go on
  double julian_time = 0.0; // current simulation time, Julian days

  // --- run scalars
  double cms_to_cfs = 35.314667;  // cubic feet per cubic metre (outlet discharge in cfs)
  int flush_buffer = 5000;        // working copy of FLUSH_BUFFER (progress output)

  // --- run scalars: event peak, outlet and event volumes (m3 unless noted)
  double peak_q = 0.0;              // event peak discharge, m3/s
  double elapsed_time = 0.0;        // elapsed simulation time
  double max_outlet_q = 0.0;        // highest outlet_q of the current event
  double outlet_q = 0.0;            // outlet discharge, m3/s
  double peak_julian = 0.0;         // Julian date of the peak discharge
  int peak_year = 0;
  int peak_month = 0;
  int peak_day = 0;
  int peak_hour = 0;
  int peak_minute = 0;
  int peak_second = 0;
  int clock_calls = 0;              // clock_step calls in the run
  int step_count = 0;               // steps taken, 0 in the first pass
  int float_maps_flag = 1;          // grid maps are floating point
  double vol_discharge_evt = 0.0;
  double event_outflow_volume = 0.0;
  double vol_surface_final = 0.0;
  double vol_surface_init_evt = 0.0;
  double vol_chan_init_evt = 0.0;
  double vol_chan_final = 0.0;
  double vol_rain_to_overland = 0.0;
  double vol_precip_to_lake_evt = 0.0;
  double vol_precip_to_lakes = 0.0;
  double vol_ov_to_lake = 0.0;
  double vol_lake_to_ov = 0.0;
  double vol_infiltrated_evt = 0.0;
  double event_mass_balance_error = 0.0;  // fraction; -1.0 when nothing to balance
  owning_array<double> optim_peak;  // [0..100] per output location
  owning_array<double> optim_volume;  // [0..100] per output location, m3 of the event

  // --- clock and schedules (Julian days unless noted)
  int start_year = 0;               // calendar date of the current simulation time
  int start_month = 0;
  int start_day = 0;
  int start_hour = 0;
  int start_minute = 0;
  int current_second = 0;
  int day_of_year = 0;
  int start_yyyymmdd = 0;           // year*10000 + month*100 + day
  int start_hhmm = 0;               // hour*100 + minute
  double hmet_start_julian = 0.0;   // Julian date at which the input data begin
  double hmet_end_julian = 0.0;
  double time_tolerance = 1.1574074074074074e-07;  // 0.01 s
  double dt_days = 0.0;
  double run_start_time = 0.0;
  double timestep_seconds = 0.0;
  double timestep_days = 0.0;
  double overland_last_time = 0.0;
  double overland_next_time = 0.0;
  double infil_interval_seconds = 0.0;
  double infil_interval_days = 0.0;
  double infil_last_time = 0.0;
  double infil_next_time = 0.0;
  double chan_interval_seconds = 0.0;
  double chan_interval_days = 0.0;
  double chan_last_time = 0.0;
  double chan_next_time = 0.0;
  double hmet_interval_seconds = 3600.0;
  double hmet_interval_days = 1.0 / 24.0;
  double hmet_last_time = 0.0;
  double hmet_next_time = 0.0;
  double et_interval_seconds = 0.0;
  double et_interval_days = 0.0;
  double et_last_time = 0.0;
  double et_next_time = 0.0;
  double gw_interval_seconds = 0.0;
  double gw_interval_days = 0.0;
  double gw_last_time = 0.0;
  double gw_next_time = 0.0;
  double next_rain_time = 0.0;
  double vol_exfiltrated = 0.0;
  double vol_exfiltrated_begin = 0.0;
  double vol_exfiltration = 0.0;
  // First-record time of the event whose start has been run; 0 before the first.
  double event_start_done_time = 0.0;
  int event_starts = 0;  // event starts run so far, this one included
  int event_end_flag = 0;
  int ov_step_count = 0;
  int infil_step_count = 0;
  int chan_step_count = 0;
  double event_end_time = 0.0;      // tot_time / 1440 + hmet_start_julian
  double vol_infil_to_et = 0.0;     // m
  int event_num = 0;
  int events_finished = 0;
  int event_ended = 0;
  int in_event = 0;
  double avg_theta = 0.0;
  double avg_evap_depth = 0.0;      // cm
  double event_init_saturation = 0.0;
  double event_final_saturation = 0.0;
  int surface_water_flag = 0;

  // --- constituent schedules and totals
  double ov_contam_interval_seconds = 0.0;
  double ov_contam_interval_days = 0.0;
  double ov_contam_next_time = 0.0;
  double ov_contam_last_time = 0.0;
  double ov_contam_precip_next_time = 0.0;
  double ov_contam_precip_last_time = 0.0;
  double ov_contam_infil_next_time = 0.0;
  double ov_contam_infil_last_time = 0.0;
  double ov_contam_exch1_next_time = 0.0;
  double ov_contam_exch1_last_time = 0.0;
  double ov_contam_exch2_next_time = 0.0;
  double ov_contam_exch2_last_time = 0.0;
  double ov_contam_outlet_next_time = 0.0;
  double ov_contam_outlet_last_time = 0.0;
  double ov_contam_lateral_next_time = 0.0;
  double ov_contam_lateral_last_time = 0.0;
  double nsm_ov_next_time = 0.0;
  double nsm_ov_last_time = 0.0;
  double nsm_ov_soil_next_time = 0.0;
  double nsm_ov_soil_last_time = 0.0;
  double vol_ov_point_sources_evt = 0.0;
  double vol_ov_point_sources = 0.0;
  double chan_contam_next_time = 0.0;
  double chan_contam_last_time = 0.0;
  double chan_contam_outlet_next_time = 0.0;
  double chan_contam_outlet_last_time = 0.0;
  double chan_contam_decay_next_time = 0.0;
  double chan_contam_decay_last_time = 0.0;
  double chan_contam_gw_next_time = 0.0;
  double chan_contam_gw_last_time = 0.0;
  double nsm_st_next_time = 0.0;
  double nsm_st_last_time = 0.0;
  double nsm_soil_next_time = 0.0;
  double nsm_soil_last_time = 0.0;
  int num_constituents = 0;
  int contam_table_flag = 0;
  double soil_contam_next_time = 0.0;
  double soil_contam_last_time = 0.0;

  // --- storm drains
  double superlink_interval_seconds = 0.0;
  double superlink_interval_days = 0.0;
  double superlink_next_time = 0.0;
  double superlink_last_time = 0.0;
  double vol_drains_final = 0.0;
  double vol_ov_to_superlink = 0.0;
  double vol_ov_to_drains = 0.0;
  double vol_superlink_to_chan = 0.0;
  double vol_drains_to_chan = 0.0;
  double vol_superlink_to_ov = 0.0;
  double vol_drains_to_ov = 0.0;
  double vol_gw_to_tile_evt = 0.0;
  double gw_to_tile_vol = 0.0;
  double vol_drains_init = 0.0;
  // Water the pipe-network scheme itself creates (+) or loses (-) over its
  // calls, and water that leaves the network into boundary outfalls, m3:
  // run totals, event shares and the run totals' copies at the event start.
  double vol_drains_solver = 0.0;
  double vol_drains_solver_evt = 0.0;
  double vol_drains_solver_begin = 0.0;
  double vol_drains_to_boundary = 0.0;
  double vol_drains_to_boundary_evt = 0.0;
  double vol_drains_to_boundary_begin = 0.0;
  int superlink_calls = 0;          // pipe-network solver calls so far (restarts at 1 at every event start)
  int superlink_first_call = 0;     // the next pipe-network step is the first of an event
  double superlink_init_volume = 0.0;  // water stored in the pipe network at the event's first solve, m3

  // --- run and event water-balance totals of the summaries, m3
  double vol_surface_init = 0.0;
  double vol_snow_run_init = 0.0;  // snow water equivalent on the cells at the run's start
  double vol_olakes_init = 0.0;     // overland lake water above the cells' land surface at start
  double vol_olakes_final = 0.0;
  double vol_chan_init = 0.0;
  double vol_evaporation = 0.0;
  double evap_volume_last = 0.0;    // vol_evaporation at the previous hydromet step
  double vol_total_evap_evt = 0.0;
  double vol_direct_evap = 0.0;
  double vol_infiltration = 0.0;
  double vol_et_removed = 0.0;
  int cells_at_event_start = 0;
  int cells_at_event_end = 0;
  double vol_snow_init = 0.0;       // snow water on the land surface at event start
  double vol_snow_final_evt = 0.0;  // snow water on the land surface at event end
  int wetland_lowered = 0;          // wetland cells have been lowered by their bottom drop
  // Net surface water that the event-start reset of the wetlands put on the
  // grid over the run (wetland cells brought to their initial depth, the
  // other cells of a wetland run dried), m3; a gain of the run balance.
  double vol_wetland_reset = 0.0;
  // The same for the current event (part of its initial surface water), m3.
  double vol_wetland_reset_evt = 0.0;

  run_fields() = default;
  run_fields(const run_fields&) = delete;
  run_fields& operator=(const run_fields&) = delete;
};
