// Fields of the model record that the meteo code allocates or fills.
#pragma once

#include <string>
#include <vector>

#include "base/base.h"
#include "meteo/hmet_format_state.h"

// Last good values of the hourly weather, used in place of a missing value:
// per hour of the day (slots 0-24) or the last good value of any hour. Values
// are in the units of the weather record.
struct hmet_fill_state {
  double direct_radiation[25] = {};
  double global_radiation[25] = {};
  double air_temperature[25] = {};    // deg C
  double relative_humidity[25] = {};  // percent
  double pressure = 0.0;              // mbar
  double cloud_cover = 0.0;           // tenths
  double wind_speed = 0.0;            // m/s
};

struct meteo_fields {
  int uniform_rain_steps = 1;  // applications of uniform rain so far

  // --- snow melt and layered snowpack constants
  int melt_vol_slots = 1000;         // slots per cell of the melt lag rows
  double effective_porosity = 0.67;  // effective porosity of the layered snowpack
  double flow_exponent = 3.0;        // exponent of the snowpack water-flux law
  int snow_step_seconds = 3600;      // layered snowpack update step, s
  double snow_melt_divisor = 80.0;   // latent heat of fusion, cal/g
  double snow_heat_offset = 27.0;    // cal/cm2 per hour subtracted from every energy balance
  int snow_melt_from_weather = 0;    // 1 while the hourly weather step runs the melt step
  double snow_melt_to_surface = 0.0;  // m3 of melt water put on the overland water so far
  int snow_last_lag_slots = 0;       // slot count of the last melt lag distribution
  file_handle total_snowmelt_file;   // totalsnowmelt.out, one line per melt step
  int snow_front_overflow_warned = 0;  // the full front list was reported in this run
  int total_snowmelt_file_failed = 0;  // totalsnowmelt.out could not be opened (warned once)
  std::vector<double> snow_surface_cell;  // [1..n] melt step scratch: m put on each cell's surface
  std::vector<int> snow_slots_cell;       // [1..n] melt step scratch: lag slots used per cell
  std::vector<double> snow_lag_cell;      // [1..n] melt step scratch: m left in each lag row

  // --- precipitation event of the precipitation file (current event)
  int radar_flag = 0;        // 0 none, 1 numeric RADAR records, 2 radar-file event
  int gages_flag = 0;        // the event's records are GAGES depths
  int rates_flag = 0;        // RATES intensities
  int accum_flag = 0;        // ACCUM cumulative depths
  int nrgag = 0;             // gages of the event (-1 while NRGAG announces radar files)
  int nrpds = 0;             // records of the event (one more for RATES events once read)
  int num_events = 0;        // events of the precipitation file
  int precip_state = 0;      // 0 waiting, 1 raining, 2 no event found, 3 last rain over
  int precip_events_found = 0;  // EVENT cards met by the reader so far (for its messages)
  int precip_read_done = 0;     // the event step has read from the file in this run
  std::vector<double> gage_x;   // [0..nrgag] gage eastings, m
  std::vector<double> gage_y;   // [0..nrgag] gage northings, m
  // gage_values[g][k]: value of gage g at record k (rows 0..nrgag, columns 0..nrpds);
  // after the event step's conversion the rate (mm/h) from record k on.
  std::vector<std::vector<double>> gage_values;
  std::vector<int> nearest;     // [0..cells] nearest gage of each cell
  std::string radar_first_name; // radar file of record 1 while the name table is not made

  // --- rain of the current event over the overland intervals
  int rain_on_flag = 0;             // 1 while rain is being applied
  int rain_record_index = 0;        // next precipitation record to apply
  int rain_not_begun = 0;           // 1 until the first rain of the event
  int rain_steps = 0;               // time steps with rain
  int new_precip_data = 0;          // an event was read and awaits conversion
  double rain_rate_sum = 0.0;       // running sum of the cells' effective rain rates
  double rain_begin_time = 0.0;     // elapsed minutes when the event's rain began
  double first_record_julian = 0.0;
  owning_array<double> rain_rate;      // mm/h
  owning_array<double> net_rain_rate;  // mm/h after canopy interception
  int rain_record_count = 0;             // records read for the event (its rain ends at the last)
  std::vector<double> rain_record_seconds;  // [1..n] record times, s after record 1
  double rain_accum_seconds = 0.0;       // rain is booked into rain_owed up to this time, s after record 1
  std::vector<double> record_rain_rate;  // [0..cells] rate of the record in force, mm/h
  std::vector<double> rain_owed;         // [0..cells] rain booked since the last application, mm/h x s
  int rain_tail_pending = 0;             // the event's rain has ended; its last interval is still to apply
  double vol_into_olakes = 0.0;          // rain volume into overland lakes, m3
  double vol_precip = 0.0;               // run total of precipitation, m3
  int olake_rain_flag = 0;               // rain fell on an overland lake in this step

  // --- weather record of the hydrometeorological file (current record)
  int hmet_begin_year = 0;
  int hmet_begin_month = 0;
  int hmet_begin_day = 0;
  int hmet_begin_hour = 0;
  int hmet_end_year = 0;
  int hmet_end_month = 0;
  int hmet_end_day = 0;
  int hmet_end_hour = 0;
  int hmet_record_count = 0;
  int hmet_call_count = 0;
  int hmet_repaired_count = 0;
  double hmet_global_radiation = 0.0;
  double hmet_direct_radiation = 0.0;
  double hmet_cloud_cover = 0.0;    // tenths
  double hmet_air_temperature = 0.0;    // deg C
  double hmet_relative_humidity = 0.0;  // percent
  double hmet_pressure = 0.0;       // mbar
  double hmet_wind_speed = 0.0;     // m/s
  char hmet_station_name[22] = {};
  double hmet_temperature_lapse = 0.0;  // deg C per 1000 m, added with its sign
  double hmet_station_elevation = 0.0;  // m, elevation of the weather station
  hmet_fill_state hmet_fill_tables;     // fill-in of missing values, fresh for every run
  int hmet_records_delivered = 0;       // records handed out by the hourly reads of this run
  int hmet_header_skipped = 0;          // SAMSON: the two header lines are behind the read position
  int hmet_start_skip_done = 0;         // the records before a START_DATE have been passed
  double hmet_gage_temperature = 0.0;   // deg C, orographic gage temperature of the current hour
  double hmet_last_gage_temperature = 0.0;  // deg C, last good orographic gage temperature
  int hmet_gage_temperature_seen = 0;   // a good gage temperature has been read in this run
  double hmet_step_seconds = 3600.0;    // length of the current weather step (since the last one), s
  hmet_airways_state hmet_airways;      // Surface Airways day tables
  hmet_gridded_state hmet_gridded;      // gridded ASCII list position
  // Gridded weather of the current hour per cell [1..n] (gridded ASCII mode).
  array1d<double> cell_cloud_cover{"cell_cloud_cover"};              // tenths
  array1d<double> cell_pressure{"cell_pressure"};                    // mbar
  array1d<double> cell_relative_humidity{"cell_relative_humidity"};  // percent
  array1d<double> cell_direct_radiation{"cell_direct_radiation"};
  array1d<double> cell_global_radiation{"cell_global_radiation"};    // the radiation input of the evapotranspiration
  array1d<double> cell_wind_speed{"cell_wind_speed"};                // m/s

  // --- evapotranspiration parameters and ground temperature per cell [0..n]
  owning_array<double> albedo;
  owning_array<double> vheight;        // m
  owning_array<double> tcoeff;
  owning_array<double> canopy;         // s/m
  owning_array<double> ground_temp;    // K
  int et_call_count = 0;               // evapotranspiration calls of this run (0: none yet)
  double sac_pet_demand = 0.0;         // mean potential rate of the hour over the active cells, cm/h

  // --- snow on the cells
  owning_array<double> swe;        // [0..n] snow water equivalent, m
  owning_array<double> swe_times_ten;  // [0..n] companion of swe
  owning_array<double> scf;        // [1..n] snow correction factor
  int snow_present = 0;            // snow lies or fell in this step
  owning_array2d<double> sn_stat;  // [0..n][0..22] layered snowpack state of each cell
  owning_array2d<double> Melt_Vol;  // [0..n][0..melt_vol_slots+2] melt water still to reach the surface
  owning_array3d<double> wave;     // [cell 0..n][front 0..51][value 0..5] snowpack wetting fronts
  owning_array<double> cfgi;       // [1..n] continuous frozen-ground index
  owning_array<double> snow_ati;   // [1..n] snow temperature index, deg C (<= 0)
  owning_array<double> heat_deficit;  // [1..n] heat deficit of the snowpack, mm
  owning_array<double> hour_precip;  // [1..n] precipitation of the last completed hour, mm
  owning_array<double> precip_hist[5];     // [1..n] each: the five hours before hour_precip, newest first, mm
  owning_array<int> St_Event;      // [0..n]
  owning_array<double> precip_acc;  // [1..n] precipitation gathered in the current hour, mm
  owning_array<double> precip_acc_hours;  // [1..n] hours of precipitation gathered in the current hour
  owning_array<double> acc_hours;  // [1..n] hours of time gathered in the current hour
  owning_array<double> precip_cum;  // [1..n] cumulative hourly precipitation, mm
  owning_array<double> snow_liquid;  // [1..n] liquid water held in the snowpack, mm
  owning_array<double> snow_ice;   // [1..n] ice content of the snowpack, mm
  double snow_threshold_temp = 0.0;  // deg C at or below which precipitation is snow
  array1d<double> cell_air_temperature{"cell_air_temperature"};  // [1..n] deg C
  owning_array<double> mf_max;     // [1..n] maximum melt factor (default 1.2)
  owning_array<double> mf_min;     // [1..n] minimum melt factor (default 0)
  owning_array<double> fr_use;     // [1..n] share of the hour's rain used as heat and liquid input
  owning_array<double> tipm;       // [1..n] antecedent temperature index weight (default 0.2)
  owning_array<double> nmf;        // [1..n] negative melt factor (default 0.2)
  owning_array<double> fua;        // [1..n] wind-function factor of rain-on-snow melt (default 0.18)
  owning_array<double> plwhc;      // [1..n] liquid water holding capacity, share of the ice (0.05)
  // rows 1-2 (station, orographic gage), columns 1-24 newest first, deg C
  array2d<double> hmet_temperature_history;
  double orog_station_elevation = 0.0;  // m, second header line of the orographic gage file
  double orog_gage_elevation = 0.0;     // m

  meteo_fields() = default;
  meteo_fields(const meteo_fields&) = delete;
  meteo_fields& operator=(const meteo_fields&) = delete;
};
