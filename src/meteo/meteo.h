// What other parts of the program may call in the meteo code.
#pragma once

#include <string>
#include <vector>

struct model_record;
struct file_handle;
struct radar_grid_record;

// Set-up step: event input and precipitation pre-scan.
void setup_event_input(model_record* rec);

// Long-term runs: the snow state of cell i starts afresh at the run start.
void reset_cell_snow(model_record* rec, int i);

// Event-start part (a row of the event-start table): the snow volume at the
// event start.
void start_snow_event(model_record* rec);

// Event-finish part (a row of the event-finish table): the snow volume at the
// event end.
void final_snow_event(model_record* rec);

// Time-loop steps.
void precip_event_step(model_record* rec);
void rain_to_cells_step(model_record* rec);
void apply_rain_step(model_record* rec);
void hmet_step(model_record* rec);
void soil_et_step(model_record* rec);

// Snow and weather set-up of the input set-up sequence.
void read_nwsrfs_elev_snow(model_record* rec);
void set_orographic_hmet_params(model_record* rec);
// Evapotranspiration parameter maps (albedo, vegetation height, transmission
// coefficient, canopy resistance, wilting point); called by the infiltration
// set-up after its own maps.
void read_et_maps(model_record* rec);
// Initial soil moisture (MOISTURE card: its grid, or the mapping table's G&A
// soil-moisture table) into thi. The infiltration set-up calls it before it
// copies thi into the surface and wetting-profile contents; read_et_maps does
// not read it again.
void read_initial_moisture(model_record* rec);

// --- precipitation events
// Limits of one precipitation file (the record's tables hold one slot more).
constexpr int max_rain_records = 99998;   // time records per event
constexpr int max_precip_events = 1999;   // events per file
constexpr int max_radar_records = 2000;   // records of a radar-file event
constexpr int max_radar_name = 150;       // characters of a radar grid file name
constexpr int max_hyd_locations = 100;    // hydrograph locations of the optimisation tables

// Reads the next event from the precipitation file: 1 event read, 0 end of
// file before an event card or an error already reported (status 4000),
// -1 end of file inside an event or an unreadable gage value.
int read_precip_event(file_handle& fh, model_record* rec);
// Makes the table hold at least rows x cols values (index 0 counted), new ones = fill.
void size_gage_values(std::vector<std::vector<double>>& table, int rows, int cols, double fill);
// 1 when the event's start (year, month, day, hour) lies within the weather
// data from (c,d,e,f) to (g,h,l,m), else 0 after printing why.
int check_precip_dates(long a, long b, long o, long r, long c, long d, long e, long f, long g,
                       long h, long l, long m);
// Rain of record k of the gages onto every active cell, inverse-distance squared.
void interpolate_gage_rain(int rows, int cols, double* rate, int k, int** mask, int nrgag,
                           const double* gage_y, const double* gage_x,
                           const std::vector<std::vector<double>>& gage_values, double cell_size,
                           double north, double west);
// Rain of record k from each cell's nearest gage.
void nearest_gage_rain(int cells, double* rate, const std::vector<std::vector<double>>& gage_values,
                       int k, int nrgag, const int* nearest);
// Nearest gage of every active cell (ties to the lower gage number); 0, or -1
// when a cell lies over 900 km from every gage (status 4000 reported).
int find_neighbor(int nrgag, int** mask, const double* gage_x, const double* gage_y, int* nearest,
                  double north, double west, double cell_size, int rows, int cols);

// Length of the overland interval that ends now, (julian_time - overland_last_time),
// in seconds rounded to the millisecond so that the round-off of Julian dates
// near 2.45e6 days (some 1e-5 s) never scales the rain put on the cells.
double overland_interval_seconds(const model_record* rec);

// --- radar rainfall grids
int read_radar_header(const std::string& file_name, radar_grid_record& grid);
void alloc_precip_cell_map(model_record* rec, radar_grid_record& grid);
void map_cells_to_radar(radar_grid_record& grid, int** mask);
int read_radar_grid(const std::string& file_name, radar_grid_record& grid, int millimetres);
void apply_radar_grid(radar_grid_record& grid);

// --- weather data and snow
// Scanning call of the weather reader: first and last record dates and the
// record count into the record, file rewound; -1 after a format error.
int read_hmet_data(model_record* rec);
// Hourly weather record fields (meteo_fields.h): hmet_air_temperature (deg C),
// hmet_pressure (mbar), hmet_relative_humidity (percent), hmet_wind_speed
// (m/s), hmet_cloud_cover (tenths), hmet_direct_radiation and
// hmet_global_radiation (as in the file), hmet_begin_year..hmet_begin_hour
// (date of the record delivered last); with OROGVAR_HMET cell_air_temperature
// [1..n] (deg C); hmet_temperature_history rows 1 (station) and 2 (orographic
// gage), columns 1-24, newest first.
// Hourly read (hmet_call_count above 1): -1 when the data are exhausted or a
// record was refused (status.fatal set then), else a record was delivered.

// Potential evapotranspiration of the hour into pet_rate; returns the air
// temperature that the weather step keeps in hmet_air_temperature.
double evapo_trans(model_record* rec);
// Evaporation from the channel lakes over `seconds`.
void lake_evaporation(model_record* rec, double seconds);

// One update of a cell's frozen-ground index at temperature T (deg C) under
// snow_water_cm of snow water; never negative.
double frozen_ground_index_step(double cfgi, double temperature, double snow_water_cm,
                                bool snow_no_infiltrate);
// The frozen-ground index cfgi of every non-lake cell, from the daily mean of
// the temperature history (or the gridded hour's temperature).
void update_frozen_ground_index(model_record* rec);

// Snow melt of the cells; 1 while any snow or lagged melt water remains.
int snow_melt_step(model_record* rec);
