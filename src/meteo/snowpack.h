// The layered snowpack of one cell and its wetting fronts: compaction, new
// snow and rain, melt against the pack's cold content and held water, grain
// growth and permeability, and melt water moving down as kinematic-wave
// fronts whose arrival at the base is the pack's outflow. Used by the snow
// melt step; lengths in cm, densities in g/cm3, times in s.
#pragma once

// Elements of a cell's state row (indexes 1..21 of its sn_stat row).
enum snow_state_element {
  ss_prev_depth = 1,
  ss_pack_depth = 2,
  ss_pack_density = 3,
  ss_wetted_depth = 4,
  ss_prev_wetted_depth = 5,
  ss_dry_grain = 6,
  ss_wet_grain = 7,
  ss_pack_clock = 8,
  ss_cold_mean = 9,
  ss_effective_porosity = 10,
  ss_held_water_fraction = 11,
  ss_swe_cm = 12,
  ss_surface_rain = 13,
  ss_cold_steps = 14,
  ss_front_count = 15,
  ss_flow_exponent = 16,
  ss_frozen_depth = 17,
  ss_held_water = 18,
  ss_pack_outflow = 19,
  ss_permeability = 20,
  ss_state_saved = 21,
};

// Values of a front (indexes 1..5 of a front entry).
enum front_value { fv_birth = 1, fv_travel_depth = 2, fv_water = 3, fv_travel_time = 4, fv_supply_end = 5 };

constexpr int max_fronts = 51;

// One cell's pack during an update: its working values and its front list
// (fronts[1..max_fronts][1..5]).
struct snowpack_cell {
  double** fronts = nullptr;
  int count = 0;            // fronts in use
  double depth = 0.0;       // D, cm
  double clock = 0.0;       // s since the pack started
  double celerity = 0.0;    // c of the water-flux law
  double exponent = 3.0;    // n
  double dt = 3600.0;       // s
  int messages = 0;         // "error_code = 1" events of the update
  int overflow = 0;         // a melt input found the front list full
};

// Problems met by one update, for the caller to report.
struct snowpack_report {
  int messages = 0;
  int overflow = 0;
};

double front_position(const snowpack_cell& p, int k, double t);
double front_arrival_time(snowpack_cell& p, int k, double water);
void add_front(snowpack_cell& p, double melt);
void merge_overtaking_fronts(snowpack_cell& p);
void remove_front(snowpack_cell& p, int k);
// Water (cm) leaving the base over [clock, clock + dt]; fronts that are
// exhausted or drained are removed.
double base_outflow(snowpack_cell& p);

// One update of a cell's pack: state row (indexes 1..21), front list, step
// dt (s), precipitation h (cm), air temperature T (deg C), wind u (m/s) and
// two further energy inputs (W/m2).
snowpack_report snowpack_update(double* row, double** fronts, int dt, double h, double T, double u,
                                double r1, double r2);
