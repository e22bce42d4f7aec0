// What other parts of the program may call in the surface code.
#pragma once

#include <string>
#include <vector>

#include "surface/surface_fields.h"

struct model_record;
struct file_handle;
template <class T>
class owning_array;

// Soil-type values of cell i, layer l = 1..3 (a soil type outside the table
// reads as all zero): porosity, residual water content and thickness.
double cell_soil_value(const model_record* rec, int i, int slot);
double soil_porosity(const model_record* rec, int i, int l);
double soil_residual(const model_record* rec, int i, int l);
double soil_thickness(const model_record* rec, int i, int l);
// Water the two-layer soil column of cell i holds, m: its two layers and
// what has infiltrated since its evapotranspiration step last took the
// infiltration into the layers.
double column_water_held(const model_record* rec, int i);
// Water-surface elevation of overland lake k (0 when k names no lake).
double olake_surface(const model_record* rec, int k);
// True when cell j is an overland boundary cell (a level, flow or rating
// that acts on the cell's own depth): no overland lake may hold it.
bool is_overland_boundary_cell(const model_record* rec, int j);
// Thickness-weighted mean of THETA / THETAS of a Richards column from the top
// down to and including the node whose bottom reaches soil_moist_depth (cm).
double richards_top_saturation(const model_record* rec, int i);

// Start of a run: the infiltration state of every cell, each soil column and
// the water of its two zones (vol_column_water_init), the long-term snow state.
void init_soil_state(model_record* rec);

// Set-up steps: neighbour-cell arrays and per-cell overland slopes.
void build_cell_connectivity(model_record* rec);
void compute_cell_slopes(model_record* rec);

// Event-start parts (rows of the event-start table): the dry interval of
// long-term Richards runs, the Richards event accounts, each cell's overland
// water and infiltration state, the event's initial surface water, and the
// soil water of the redistribution and the long-term layered-soil schemes.
void close_richards_dry_interval(model_record* rec);
void reset_richards_event_accounts(model_record* rec);
void start_surface_cells(model_record* rec);
void start_initial_surface_water(model_record* rec);
void start_redistribution_event(model_record* rec);
void start_layered_soil_event(model_record* rec);

// Event-finish parts (rows of the event-finish table): the water infiltrated
// over the event, the final surface water, the final soil water with the
// Richards balance, and the mean relative soil saturation at the event end.
void sum_event_infiltration(model_record* rec);
void final_surface_water_event(model_record* rec);
void final_soil_water_event(model_record* rec);
void final_saturation_event(model_record* rec);

// Time-loop steps.
void ov_point_source_step(model_record* rec);
void infiltration_step(model_record* rec);
void overland_flow_step(model_record* rec);
void overland_lake_step(model_record* rec);
// Each overland lake's pending inflow into a new level and extent (the lake
// step calls it); sort2 orders values[1..count] ascending, by (value, cell),
// carrying cells[1..count] along.
void olake_extent(model_record* rec);
void sort2(int count, double* values, int* cells);

// Canopy interception of the rain over an overland interval of dt seconds:
// fills net_rain_rate (mm/h) from cell_rain and grows the canopy storages.
void canopy_interception(int n, double* intercept_coeff, double* cell_rain,
                         double* intercept_storage, double& vol_interception, int seasonal_rs,
                         int chan_lake_flag, int* lake_mask, double dt, double gridsize,
                         double latitude, double* intercept_capacity, int month,
                         double* net_rain_rate);

// Overland routing of one interval of dt seconds. Both return the volume (m3)
// that left through the outlet cell when there is no channel routing, else 0;
// the alternating-direction scheme returns -1 after a fatal sub-step failure.
double ov_route_ade(model_record* rec, double dt);
double ov_route_explicit(model_record* rec, double dt);
// Overland boundary values brought up to time t (Julian days), and the
// boundary-cell fluxes applied over dt seconds.
void update_ov_boundary_values(model_record* rec, double t);
void apply_ov_boundaries(model_record* rec, double dt, double t);
// Weir flow over dike low spots for dt seconds; adds the volumes that head
// boundaries took (loss) and gave (gain), m3.
void lowspot_weir_flow(model_record* rec, double dt, double* bdy_loss, double* bdy_gain);
// Overland pumps over dt seconds; flood grid as the running maximum depth.
void apply_ov_pumps(model_record* rec, double dt);
void track_flood_depth(int n, const double* ov_depth, double* flood_depth_max);

// Set-up readers of the input set-up sequence.
void read_dike_and_lowspot(model_record* rec);
void setup_wetlands(model_record* rec);
void read_ov_boundary(model_record* rec);
void read_infiltration_maps(model_record* rec);
// Area-reduction factors (1 - the map value) of the infiltration set-up.
void read_area_reduction(model_record* rec);
// Layered soil table (text) from an open file into the soil-type records;
// the number of soil types read, or -1 after its message (status 4000).
struct file_handle;
struct soil_type_entry;
template <class T, int N>
struct fixed_table;
// Reads the layered soil table; where `described` is given, marks in it (by
// soil id) the soils the table describes.
int read_layered_soil_table(fixed_table<soil_type_entry, 10000>& soils, file_handle& f,
                            std::vector<char>* described = nullptr);
// Richards soil table and the initial soil columns.
void setup_richards(model_record* rec);
// Soils of a Richards table (retention option 1 Brooks-Corey, 2 Haverkamp)
// from an open file: the plain soil table (section 0) or the mapping-table
// section positioned after its keyword line (section 1). Fills the soil-type
// records, the node layout per soil and each cell's node counts; returns the
// largest numtot + 2, or -1 after its message (status 4000).
int read_richards_soil_params(file_handle& f, int richards_type, int section, model_record* rec);
// Every cell's column from its soil: node parameters, initial heads and
// contents, conductivities and capacities, the water table when one is set.
void init_richards_columns(model_record* rec);

// Soil-water relations of node k of cell i (option 1 Brooks-Corey, any other
// value Haverkamp): PHEAD from THETA, THETA from PHEAD; KHEAD and WATCAP of
// nodes 1..n from PHEAD (Haverkamp also THETA at saturation), node 0 copying node 1.
void head_from_theta(model_record* rec, int i, int k, int option);
void theta_from_head(model_record* rec, int i, int k, int option);
void brooks_corey_k_capacity(model_record* rec, int i, int n);
void haverkamp_k_capacity(model_record* rec, int i, int n);

// Soil-column solver of the Richards method over an interval of dt seconds
// (long_term_switch 1 for the whole dry spell of a long-term run); returns the
// evapotranspiration depth (m) it took from the columns, summed over cells.
double richards_infiltration(model_record* rec, double dt, int long_term_switch);

// Water content and porosity of the constituent-transport soil layers 1..count
// (2 or 3) of one cell of a layered soil, from the cell's upper and lower
// storages (cm) and its water-table depth; into theta[1..count] and
// porosity[1..count]. layer_depth[1..count] are the layer thicknesses, m.
struct soil_type_entry;
void soil_layer_moisture(int cell, const double* layer_depth, const soil_type_entry* soil_records,
                         const int* soiltype, const double* upper_storage,
                         const double* lower_storage, const double* water_table_elev,
                         const double* cell_elevation, int water_table_flag, int count,
                         double* theta, double* porosity);
void read_interception_maps(model_record* rec);
void read_overland_lakes(model_record* rec);
void read_retention_map(model_record* rec);
void read_roughness_map(model_record* rec);
void setup_snow_flow_option(model_record* rec);

// Readers of the mapping-table file.
struct file_handle;
// Wetlands: records of eight doubles per wetland number (allocated here) and
// each cell's wetland number in wetland_mask[1..n] (0 outside every wetland).
int read_wetland_table(const std::string& path, int& num_wetlands,
                       owning_array<double>& wetland_records, int* wetland_mask, double& north,
                       double& south, double& east, double& west, int& rows, int& cols, int** mask,
                       int expected_rows, int expected_cols, file_handle* summary, int quiet);

// Soil tables: the soil-type index map into soiltype[1..n], then the soils.
// Richards: the result of the Richards soil-parameter reader, or -1 (status
// 132 pending). Multi-layer: the soil count, or -1 (status 136 pending).
int read_richards_soil_table(const std::string& path, int richards_type, double& north,
                             double& south, double& east, double& west, int& rows, int& cols,
                             int** mask, int expected_rows, int expected_cols, int quiet,
                             int* soiltype, model_record* rec);
struct soil_type_entry;
template <class T, int N>
struct fixed_table;
using soil_type_table = fixed_table<soil_type_entry, 10000>;
int read_multi_layer_soil_table(const std::string& path, int* soiltype, soil_type_table& soils,
                                double& north, double& south, double& east, double& west,
                                int& rows, int& cols, int** mask, int expected_rows,
                                int expected_cols, int quiet,
                                std::vector<char>* described = nullptr);
// The soils of a MULTI_LAYER_SOIL table; described[id] = 1 for every soil it
// gives when described is not null.
int read_multi_layer_values(soil_type_table& soils, file_handle& f,
                            std::vector<char>* described = nullptr);

// Rating curves of overland boundary cells of types 6 and 7 (elements 1..n).
int read_rating_curve_table(std::vector<rating_curve_record>& records, const std::string& path,
                            const int* boundary_type, const double* rating_ids, int num_cells);
