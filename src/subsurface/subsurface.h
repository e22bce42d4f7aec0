// What other parts of the program may call in the subsurface code.
#pragma once

#include <string>
#include <vector>

struct model_record;

// Event-start parts (rows of the event-start table): the groundwater schedule
// and mean stream exchange; the Sacramento event accounts and start storage.
void start_groundwater_event(model_record* rec);
void start_sacramento_event(model_record* rec);

// Time-loop steps.
void sacramento_step(model_record* rec);
// Subsurface water of the Sacramento model outside its store, m3: water that
// infiltrated since the store's last hourly step, and outflow the store has
// given that the channels have not yet received.
double sacramento_water_in_transit(const model_record* rec);
// The store's content with that water, m3 (the subsurface volume of the
// event balance).
double sacramento_subsurface_volume(const model_record* rec);
void congw_step(model_record* rec);
void groundwater_step(model_record* rec);

// Saturated groundwater: advances the unconfined heads water_table_elev over
// one interval of dt seconds (held, flux, leakage, well and exchange terms)
// and returns the net inputs to the aquifer over it, m3 (0 after a fatal
// error, which it reports).
double solve_groundwater_flow(model_record* rec, double dt);

// Seepage between the channel network and the aquifer: qriv of every node
// and gst_qriv of every grid-stream entry (m2/s, + = into the channel), and
// lake_seep_rate of channel-lake cells. 0: nothing exchanges (or STREAM_LOSS
// is off, or a section table was refused); 1: some node gains from the
// aquifer; 2: no node gains and some wet node loses.
int stream_aquifer_exchange(model_record* rec);
// Channel set-up: refuses a river bed of thickness <= 0 or conductivity < 0
// on a link that exchanges (4000, naming link and node) and allocates the
// exchange arrays. False after a refusal.
bool setup_stream_aquifer(model_record* rec);
// After each accepted routing sub-step of dt seconds: the seepage the nodes
// took (qriv, cut where a node ran dry), shared among their grid cells, into
// chan_seep_vol for the next groundwater solve, or without a groundwater
// model straight into the run's river seepage totals.
void book_routed_seepage(model_record* rec, double dt);

// Groundwater into the tile drains of the storm-drain network over one pipe
// step of dt seconds: adds each listed pipe node's inflow into
// superlink_tile_flow (m3/s) and each cell's matching outflow into
// cell_tile_flux (m3/s); the caller clears and consumes both. 0: no pipe lies
// below the water table; 1: the exchange was computed, or an error was stored
// (status and fatal flag set, a line printed).
int gw_tile_exchange(model_record* rec, double dt);
// Hooghoudt inflow (m3/s per m of drain, before the cell share) of a drain of
// the given diameter (m) and spacing Ls (m), K in m/h, the water table m above
// the pipe's water surface and the impervious base d below the drain (m);
// Moody's equivalent depth when `moody` is set, else the series form.
double hooghoudt_drain_flow(double K, double m, double d, double Ls, double diameter, int moody);

// Empties the run's list of active wells (at the start and end of every run).
void free_active_wells();
// One well of the index map at (row, col), cell number `cell`, with the
// WELL_TABLE row of its id; a missing id is refused (status 4000, reported).
void add_active_well(int id, int cell, int row, int col);
int active_well_count();
// gw_pumping[cell] of every well cell, m/s per unit area, at julian_time.
void apply_active_wells(double* gw_pumping, double julian_time, double gridsize);
// Active wells from the well index grid [1..rows][1..cols] and the WELL_TABLE
// list (which it empties).
void build_active_wells(int** well_index_grid, int** mask, int rows, int cols);

// Set-up readers of the input set-up sequence.
// Initial water table and aquifer bottom (called by the infiltration set-up).
void read_water_table_maps(model_record* rec);
void read_groundwater_maps(model_record* rec);
void setup_sacramento(model_record* rec);
void setup_congw(model_record* rec);

// Readers of the mapping-table file.
struct file_handle;
// One row of the WELL_TABLE: the process-wide list, newest row first, that
// the groundwater set-up turns into its active wells.
struct well_table_entry {
  int id = 0;
  int kind = 0;         // 0: value is a rate; otherwise int_value names a series
  double value = 0.0;
  int int_value = 0;
};
extern std::vector<well_table_entry> well_table;
void free_well_table();
int read_well_table(const std::string& path, double& north, double& south, double& east,
                    double& west, int& rows, int& cols, int** mask, int expected_rows,
                    int expected_cols, file_handle* summary, int quiet);

// Terrain of the lumped models, by cell number (1..n of the mask) from the
// per-cell elevation: the topographic index ln(a / tan b) and the upslope
// area (m2, also written as the header of "upslope.out" in the working
// folder). Both return 0, or -1 after a reported failure (status 4000).
int compute_topo_index(double* topo_index_out, const double* elevation, int** mask, int rows,
                       int cols, double dx);
int compute_upslope_area(const double* elevation, int** mask, double* upslope_out, int rows,
                         int cols, double dx);

// The Sacramento parameter file. The keyword reader returns the card of the
// line's first token (0..16 the counted cards in the order uztwm, uzfwm, uzk,
// zperc, rexp, lztwm, lzfsm, lzfpm, lzsk, lzpk, pfree, uztwc, uzfwc, lztwc,
// lzfsc, lzfpc, saved; or one of the values below) and leaves the rest of the
// line in it. The reader fills the record (contents in mm) and, with the
// TOPO_INDEX flag, the topographic index; 0, or -1 after a reported failure.
struct sacramento_state_record;
constexpr int sacramento_card_num_basins = 17;
constexpr int sacramento_card_basin = 18;
constexpr int sacramento_card_other = 19;
int sacramento_keyword(std::string& line);
int read_sacramento_input(double* topo_index_out, int** mask, file_handle& file, int& num_basins,
                          sacramento_state_record& sac, int topo_flag, const double* elevation,
                          int rows, int cols, double dx);
// One hourly SAC-SMA step of the store: et (mm) goes in as the demand and
// comes out as the actual evapotranspiration; input is the water entering
// (mm); the outflow is left in the record and the residual updated.
void sac_sma_step(sacramento_state_record& s, double& et, double input, double& deep_recharge);

// The conceptual groundwater file: capacities (mm), hourly rates, the start
// contents as fractions of the capacities and the unused underflow share;
// then the upslope area of every cell. 0, or -1 after a reported failure.
struct congw_state_record;
int read_conceptual_gw(int** mask, congw_state_record& cgw, file_handle& file, double* upslope_out,
                       const double* elevation, int rows, int cols, double dx);
// One hour of the two linear stores: both drain by their rates (the outflows
// in mm come out), then the input (mm) splits between them by their room.
void two_store_step(congw_state_record& s, double& fast_out, double& slow_out, double input);

// Channel set-up: the shares of the lumped models' outflow that reach each
// grid-stream piece (gst_sac_weight, gst_cgw_weight), summing to 1 over the
// network. Each does nothing without its model and channel routing; a share
// that cannot be formed is reported (status 4000).
void sacramento_channel_weights(model_record* rec);
void cgw_channel_weights(model_record* rec);
