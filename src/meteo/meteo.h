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
// Soil evapotranspiration and drainage of every cell over dt seconds, from
// per-cell soil maps (redistribution) or the three-layer soil table; the
// evaporated depth summed over cells (m).
double soil_et_one_column(model_record* rec, double dt);
double soil_et_layered(model_record* rec, double dt);
// Soil properties of one zone: porosity, residual moisture, field capacity,
// wilting point, saturated conductivity (m/s for one column, cm/h for the
// layered soil) and Brooks-Corey pore index.
struct soil_zone_props {
  double phi = 0.0, thr = 0.0, fc = 0.0, wp = 0.0, ksat = 0.0, lambda = 1.0;
};
// One cell's soil column through one soil ET step (depths in cm of water).
struct soil_et_column {
  // inputs
  double depth = 0.0;        // column depth h, cm
  double top = 0.0;          // upper-zone depth, cm
  double infiltrated = 0.0;  // aj, cm since the last step
  double pet = 0.0;          // cm/s
  double demand = 0.0;       // cm/s
  bool draw = false;         // evapotranspiration acts (long-term, no rain, no snow)
  bool layered = false;      // three-layer soil (else one column of per-cell maps)
  bool deardorff = false;    // moisture factors of the Deardorff method
  soil_zone_props zone[3];   // upper, lower, third layer (layered only)
  double third_top = 0.0;    // depth of layers 1 and 2 together (layered), cm
  // state, updated
  double pond = 0.0;         // ponded water, cm
  double v = 0.0, w = 0.0;   // water of the upper and lower zone, cm
  int exfil = 0;
  // results
  double pond_evaporated = 0.0;  // cm
  double y = 0.0;                // drawn from the soil or the groundwater, cm
  double p = 0.0, q = 0.0;       // upper and bottom outflow, cm
  bool drained = false;          // the step handed the infiltrated water on
  bool from_groundwater = false; // y came from the groundwater (exfiltrating cell)
};
void soil_et_column_step(soil_et_column& c, double dt);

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

// Potential evapotranspiration of the hour into pet_rate and et_demand (cm/s)
// by Penman-Monteith or Deardorff, from a surface energy balance per cell;
// the hour's mean potential rate into sac_pet_demand (cm/h). Returns the air
// temperature that the weather step keeps in hmet_air_temperature. A cell
// whose ground temperature or rate is not finite stops the run (status 4000).
double evapo_trans(model_record* rec);

// --- evapotranspiration building blocks (SI units unless marked)
// Day of year of the evapotranspiration (February 29 counted when year % 4 == 0).
int et_day_of_year(int year, int month, int day);
// Position of the sun at the clock hour (0..23, no longitude correction).
struct sun_position {
  double declination = 0.0;   // rad
  double hour_angle = 0.0;    // rad, pi at hour 0, 2 pi at hour 12
  double sin_altitude = 0.0;
  double cos_altitude = 0.0;
  double altitude_deg = 0.0;
  double air_mass = 0.0;      // 0 with the sun below the horizon
  double rayleigh = 0.0;      // Rayleigh optical thickness, 0 below the horizon
  double azimuth = 0.0;       // rad, 0 with the sun at the zenith
  double eccentricity = 0.0;  // eccentricity factor of the earth's orbit
};
sun_position et_sun_position(double latitude_deg, int doy, int hour);
// Cosine of the sun's incidence on a cell of slopes sx (to the right) and sy
// (to the lower neighbour).
double et_cos_incidence(double sx, double sy, const sun_position& sun);
// Saturation vapour pressure (kPa) at t_c deg C.
double et_saturation_pressure(double t_c);
// Combination equation: available energy (kW/m2), slope of the saturation
// curve delta and psychrometric constant gamma (kPa/K), air density (kg/m3),
// vapour pressure deficit (kPa), aerodynamic and surface resistances (s/m);
// the rate in cm of water per second. rs = 0 gives the potential rate.
double et_combination(double delta, double available, double rho, double vpd, double ra,
                      double gamma, double rs);
// Air over a cell: temperature (K), pressure (kPa), vapour pressure ea (kPa),
// emissivity, density (kg/m3), specific humidity and wind (m/s, floored).
struct et_air {
  double ta = 0.0, p = 0.0, ea = 0.0, emissivity = 0.0, rho = 0.0, qa = 0.0, wind = 0.0;
};
// Air state from temperature (deg C), pressure (kPa), relative humidity
// (fraction), cloud fraction (capped at 1 by the caller) and wind (m/s).
et_air et_air_state(double t_c, double p_kpa, double rh, double cloud, double wind);
// Converged surface energy balance of one cell.
struct ground_balance {
  double tg = 0.0;             // K
  double evaporation = 0.0;    // kg m-2 s-1
  double sensible = 0.0;       // kW/m2
  double net_radiation = 0.0;  // kW/m2
  int passes = 0;
  bool converged = false;
};
// Newton solution of latent + 4/3 sensible heat = net radiation, from the
// ground temperature tg_start (K). Net radiation is longwave + rsn (W/m2);
// with gridded true, rsn is the cell's net radiation (W/m2) and no
// longwave term is added.
ground_balance et_ground_balance(const et_air& air, double rsn, double tg_start, bool gridded);

// One update of a cell's frozen-ground index at temperature T (deg C) under
// snow_water_cm of snow water; never negative.
double frozen_ground_index_step(double cfgi, double temperature, double snow_water_cm,
                                bool snow_no_infiltrate);
// The frozen-ground index cfgi of every non-lake cell, from the daily mean of
// the temperature history (or the gridded hour's temperature).
void update_frozen_ground_index(model_record* rec);

// Snow melt of the cells; 1 while any snow or lagged melt water remains.
int snow_melt_step(model_record* rec);
// Spreads `melt` (m) over slots 1..n of a cell's lag row (slots[0..1000]) by
// the routing method's shape (1 falling, 3 rising, 4 uniform, else a
// symmetric triangle), adding to what the slots hold; the slots receive
// exactly the melt. A pack of swe at most 1e-5 m moves every slot into slot 0.
// Returns n, the slots used.
int melt_lag_distribution(double* slots, int method, double swe, double melt, double depth,
                          double k, double porosity);
// Volume (m3) of melt water waiting in the cells' lag rows; land_only leaves
// the channel lake cells out.
double snow_lag_volume(const model_record* rec, bool land_only = false);
