// What other parts of the program may call in the transport code.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "transport/nsm_data.h"

struct model_record;

// Set-up step: initial constituent masses and totals.
void init_contam_mass(model_record* rec);

// Event-start parts (rows of the event-start table): overland constituent
// schedules, accounts and initial masses; sediment settling between events.
void start_constituents_event(model_record* rec);
void start_sediment_event(model_record* rec);

// Event-finish parts (rows of the event-finish table): final sediment volumes
// and final constituent masses, kg.
void final_sediment_event(model_record* rec);
void final_constituents_event(model_record* rec);

// Time-loop steps of the soil, overland and channel constituent transport.
void soil_contam_step(model_record* rec);

// What the surface sent into the soil columns of constituent c, drew up from
// them or exchanged with them as sorbed mass on eroded or deposited sediment
// since the soil step last ran (kg over all cells): it has left the surface,
// and the columns take it in at their next step. The soil budgets count it in
// the final mass and in the terms that brought it.
struct soil_pending_mass {
  double infiltrated = 0.0;  // sent down into the top layer
  double drawn_up = 0.0;     // net drawn up out of the top layer (signed)
  double from_soil = 0.0;    // drawn up, cells where the soil gave mass
  double to_soil = 0.0;      // given back, cells where the water gave mass (positive)
  double sediment = 0.0;     // sorbed mass deposited (+) or eroded (-); 0 without sorbed transport
  // What the top layer will gain.
  double net() const { return infiltrated - drawn_up + sediment; }
};
soil_pending_mass soil_pending_of(const model_record* rec, int c);
void ov_sed_contam_step(model_record* rec);
void ov_contam_exchange_step(model_record* rec);
void ov_contam_transport_step(model_record* rec);
void chan_sed_contam_step(model_record* rec);
void chan_contam_exchange_step(model_record* rec);
void chan_contam_transport_step(model_record* rec);

// --- overland constituents
struct ov_chan_entry;
// Grows the overland and soil constituent tables to the registered
// constituents and makes the per-cell work vectors (once).
void ensure_ov_constituent_tables(model_record* rec);
// A cell that the overland constituent steps treat as part of a channel lake.
bool ov_contam_lake_cell(const model_record* rec, int cell);
// Kernels of the overland exchange step, one constituent over all cells, dt
// the sub-step's interval in seconds.
void ov_contam_precip_load(model_record* rec, int c, double dt);
void ov_contam_infil_transfer(model_record* rec, int c);
void ov_land_transfer(model_record* rec, int c, double dt);
void ov_contam_decay(model_record* rec, int c, double dt);
// Mass exchanged with the channel nodes through the grid-stream entries:
// water to the channel carries the cell's concentration, water onto the
// cell the node's (chan_conc row of c; both rows over link x maxnodes_plus1
// + node, either may be null).
void ov_chan_lateral_mass(model_record* rec, int c, const std::vector<ov_chan_entry>& entries,
                          const double* chan_conc, double* chan_qlat_mass);
// Constituent mass of the water exchanged with a water table at the surface
// (volume m3 onto cell j, negative into the ground): upward water carries the
// groundwater concentration, downward the overland one; pending in
// exfil_mass_acc for the transport step.
void book_exfil_constituents(model_record* rec, int j, double volume);
// Books grams of negative overland mass cleared to 0 (event and run totals).
void book_cleared_mass(model_record* rec, int c, double grams);
// Share of a pending amount c filled over b seconds that a transport
// interval of a seconds takes: c a / b when a is shorter by more than 0.5 s.
double contam_share(double a, double b, double c);
// Net source rate (g/s) of cell i for constituent c over a transport
// interval of dt seconds; takes the shares it uses from the pending amounts.
double ov_cell_source_balance(model_record* rec, int c, int i, double dt);
// Advection and dispersion of the work vectors of constituent c over dt.
void ov_advect_disperse(model_record* rec, int c, double dt);
// Cell i's dissolved mass of constituent c goes into lake `lake`: first its
// pending sources and sinks are taken in full, then its mass goes to the
// lake's pending overland inflow, booked as overland mass into the lakes; the
// cell is left clean. Gives the grams moved (0 without the lake's tables).
double ov_cell_into_lake(model_record* rec, int c, int i, int lake);

// --- constituents of the cells and channel nodes a channel lake takes or gives back
// Cell i joins lake `lake`: its dissolved mass as by ov_cell_into_lake, and
// its sorbed mass (with its suspended fines) into the lake's pending overland
// sorbed mass.
void lake_contam_take_cell(model_record* rec, int lake, int i);
// Cell i comes back from lake `lake` clean: what its water was owed stays
// with the lake, and so does any mass still on it (a debt to the channel or
// the land surface it could not pay when taken stays pending).
void lake_contam_give_back_cell(model_record* rec, int lake, int i);
// Node j of link l goes under lake `lake`: its pending amounts are settled
// first (chan_node_settle_pending), then its dissolved and sorbed mass join
// the lake's at once (booked as channel-lake exchange); the overland mass on
// its way to the node goes to the lake's pending overland inflow, and a point
// withdrawal the node could not pay to the lake's pending point mass.
void lake_contam_take_node(model_record* rec, int lake, int j, int l);
// Node j of link l comes out of lake `lake` with `share` (0..1) of the lake's
// water: it takes that share of the lake's dissolved and sorbed mass, at the
// lake's concentrations.
void lake_contam_release_node(model_record* rec, int lake, int j, int l, double share);
// Grams of constituent c lake `lake` holds besides the dissolved mass of its
// water, between the channel constituent steps: the overland mass waiting to
// join it and, with sediment-bound constituents, the mass sorbed to its fines,
// the sorbed mass of the cells and nodes it has taken since its last step,
// and what has settled with its fines on its bed.
double lake_held_beyond_dissolved(const model_record* rec, int c, int lake);

// --- channel and lake constituents
// Channel set-up: the channel and lake constituent arrays, their starting
// values and the channel constituent output file (only with CHAN_CON_TRANS).
void setup_chan_contam(model_record* rec);
// The constituent part of the channel set-up. With nutrients the nutrient
// object's stream (and, with channel lakes, lake) compartment is sized first,
// so that the channel constituent tables take its species rows as their
// nutrient rows; then the channel constituent arrays; then, with nutrients,
// the compartments are linked to the network, the stream aquatic environment
// map is read and the stream species get their starting values.
void setup_chan_constituents(model_record* rec);
// Copies the lake concentrations and masses of the nutrient water species
// into the nutrient object's lake compartment (after set-up and after each
// channel constituent step).
void nsm_lake_take_routed(model_record* rec);
// Channel start state: node masses from the starting concentrations and the
// flow areas (dry nodes start clean); the run's initial channel masses.
void init_chan_contam_state(model_record* rec);
// Event start: the event totals of the channel and lake budgets.
void start_chan_contam_event(model_record* rec);
// Sizes the routing's working arrays for the record's network and lakes.
void chan_route_arrays(model_record* rec);
// Routes the working concentration, mass, dispersion and rate arrays
// (cw_*, lw_*) of one constituent over dt seconds; h_start > 0 caps the first
// sub-step. 0, or 4000 when the sub-step fell below 1 ms (the run stops).
int chan_contam_route(model_record* rec, int constituent, double dt, double h_start = 0.0);
// Takes the interval's face volumes and flow areas into node order (the
// routing does this on every call; the face and node rules read them).
void chan_route_take_interval(model_record* rec);
// Face fluxes of one sub-step h from concentrations c: A grams moved and D
// dispersive g/s, stored at the node on the upstream side of each face.
void chan_contam_fluxes(model_record* rec, const double* c, double h, double dt, double* A,
                        double* D);
// Applies face fluxes and the node rates over h to concentrations c and masses m.
void chan_contam_update(model_record* rec, double* c, double* m, const double* A, const double* D,
                        double h);
// Lake working masses from the channel inflow and outflow faces and the lake rates.
void lake_contam_update(model_record* rec, const double* A, double h);
// Pending-amount sub-steps of constituent c over t seconds.
void chan_contam_decay(model_record* rec, int c, double t);
void chan_contam_gw_exchange(model_record* rec, int c, double t);
void lake_cell_gw_exchange(model_record* rec, int c);
// x x dt / T when dt < T (beyond the time tolerance in seconds), else x.
double interval_share(double dt, double T, double x);
// Net source rates (g/s) of node j of link l and of a lake for constituent c;
// they book what they take into chan_step_amounts.
double chan_node_net_source(model_record* rec, int c, int l, int j, double dt);
double lake_net_source(model_record* rec, int c, int lake, double dt);
// Everything node j of link l was still owed or owing of constituent c
// (point source, groundwater exchange, decay, kinetics, exchange with its
// sediment) is taken into its mass at once, as if its whole interval had
// passed, and booked in the channel budgets; sinks take no more than the
// node holds. Left pending are the overland inflow on its way and the part of
// a point withdrawal the node cannot pay; the dissolved mass its sediment
// could not take stays dissolved. Its concentration is left to the caller.
void chan_node_settle_pending(model_record* rec, int c, int l, int j);
// Sediment-bound constituent c: attached mass moved with the fine-sediment
// fluxes over dt seconds, and the split of the node and lake totals.
void chan_sed_contam_move(model_record* rec, int c, double dt);
void chan_sed_partition(model_record* rec, int c);
void lake_sed_partition(model_record* rec, int c);
// Attached mass of constituent c that lateral fine sediment of class cls
// brings to a node: the suspended volume at its sorbed concentration and the
// deposited volume at the soil's (m3, g/m3 of sediment); added to the node's
// pending chan_qlat_sed_mass, and the grams returned for the overland side.
double chan_lateral_sorbed_mass(model_record* rec, int c, int link, int node, int cls,
                                double susp_vol, double susp_conc, double dep_vol, double dep_conc);

// Overland erosion and deposition of one overland interval of dt seconds:
// fills ov_sed_vol_deposited and ov_sed_vol_eroded per cell and size class (m3).
void ov_sed_transport(model_record* rec, double dt);
// Loose sediment v (m3, + settled, - taken away) of class cls that reaches or
// leaves the bed of a cell outside the erosion pass: booked in the cell's net
// deposition and, with ADJUST_ELEV, in its ground elevation.
void book_cell_bed_change(model_record* rec, int cell, int cls, double v);

// Soil constituent column. Layer count and thicknesses (m, thickness[1..3])
// of a cell's column: the fixed column, or under the layered soil 3 layers
// when the mixing depth lies within the soil type's layer 1, else 2 (0 when
// the cell has no soil type record).
int soil_column_geometry(const model_record* rec, int cell, double (&thickness)[4]);
// Porosity of column layer 1 of a cell: the soil type's layer-1 porosity
// under the layered soil, else phi.
double soil_column_top_porosity(const model_record* rec, int cell);
// Water content of layer k of a redistribution column of the given layers.
double soil_layer_theta(const model_record* rec, int cell, int layers, int k);
// Water content of every column layer of every cell into contam_layer_theta
// (the layered soil also writes the layer porosities into contam_layer_thetas).
void refresh_soil_theta(model_record* rec);

// Sediment-bound constituent c: the split of every cell's total mass between
// water and the fine suspended classes of volumes V[cell][class] (m3), and
// the erosion, face transport, deposition and outlet passes of one step.
void ov_sed_partition(model_record* rec, int c, double* const* V);
// Sorbed mass of constituent c per m3 of the fine parent soil of layer 1 of
// cell i, g/m3 (0 without fine parent soil or mixing depth).
double ov_soil_sorbed_conc(const model_record* rec, int c, int i);
// The constituents sorbed on the fine sediment of class cls that cell g hands
// to node j of link l: susp m3 of its suspended sediment at the cell's sorbed
// concentration and loose m3 of its loose sediment at the soil's; taken from
// the cell's sorbed total and soil layer 1 and added to the node.
void lateral_sorbed_to_channel(model_record* rec, int g, int l, int j, int cls, double susp,
                               double loose);
// Fines of class cls, vol m3, spilling over the banks from node j of link l
// onto cell g take the node's sorbed constituents with them: at the node's
// sorbed concentrations, out of the node's pending lateral sorbed mass and
// into the cell's total.
void spilled_sorbed_to_cell(model_record* rec, int g, int l, int j, int cls, double vol);
void ov_sed_bound_exchange(model_record* rec, int c);

// Layers of one cell's soil constituent column: thicknesses (m) and the
// porosity each layer's concentration refers to, [1..layers].
struct soil_column_view {
  int layers = 0;
  double thickness[4] = {};
  double porosity[4] = {};
};
soil_column_view soil_column_of(const model_record* rec, int cell);
// Decay of the dissolved part of layer k of constituent c over dt seconds
// (work arrays of the soil step).
void soil_layer_decay(model_record* rec, int cell, int k, int c, double dt,
                      const soil_column_view& col);
// Movement of constituent c's dissolved mass through every cell's column
// (work arrays of the soil step).
void soil_layer_leach(model_record* rec, int c);

// Set-up of sediments, contaminants and the nutrient submodel (input set-up sequence).
void setup_sediments(model_record* rec);

// Switches and names of the sediment outputs, and their files opened; a file
// that cannot be opened stops the run (status 4 with its role).
void open_sediment_files(model_record* rec);
// Channel and lake sediment arrays and the initial erodible bed of every
// erodible node (nothing without channel sediment transport).
void setup_chan_sediments(model_record* rec);
// Channel sediment of one channel step of dt seconds: exchange with the cells
// along the channels, sand and wash-load routing, run and event totals.
void chan_sediment_step(model_record* rec, double dt);
// Sand capacity (Yang) and movement over the network, then the bed elevation
// of erodible trapezoid nodes.
void chan_sed_transport(model_record* rec, double dt);
// Wash load: lateral inflow, advection, node concentrations, lake exchange.
void chan_susp_sed_transport(model_record* rec, double dt);
// A lake link, or a shaped link that a lake has taken over.
bool chan_lake_like(int ltype);
// Fall velocity (m/s) of natural sand of diam_m metres in water of the viscosity.
double sand_fall_velocity(double diam_m, double viscosity);
// Yang's sand concentration (ppm by weight) for grain diam_m (m), hydraulic
// radius (m), energy slope and mean velocity (m/s); 0 below incipient motion.
double yang_sand_ppm(double diam_m, double viscosity, double hyd_radius, double slope,
                     double velocity);
// Flow area and wetted perimeter of a break-point section table at depth y.
void bp_area_perimeter(const model_record* rec, int table, double y, double& area,
                       double& perimeter);

// Kinematic viscosity of water (m2/s) at temp_c degrees Celsius (0 below 0).
double water_kinematic_viscosity(double temp_c);
// Fall velocity (m/s) of a particle of diam_mm millimetres: Stokes' law up
// to 0.1 mm, above it the dimensionless-diameter relation.
double particle_fall_velocity(double diam_mm, double specific_gravity, double viscosity);
// Marks each class sand or fine against sand_size and lists the fine
// classes first in sed_class.
void classify_sediments(model_record* rec);

// Pieces of the overland erosion pass (one cell, one step of dt seconds on a
// cell of width w metres); volumes in m3.
void rain_detachment(model_record* rec, int cell, double rain_mm_h, double h, double dt, double w,
                     double kr, double a, double b);
void flow_detachment(model_record* rec, int cell, double slope, double h, double dt, double w,
                     double kf, double beta, double tau_c, double cap);
// Transport capacity (m3 per step) of one transfer with unit discharge q (m2/s).
double transport_capacity(model_record* rec, int formula, int cell, double slope, double h,
                          double q, double dt, double w, double tc, double fv);
// Median diameter (micrometres) of a cell's suspended, else deposited, else parent sediment.
double median_grain_size(model_record* rec, int cell);
void setup_contaminants(model_record* rec);
// Reads the aquatic environment file of the nutrient object and its overland
// ID map (input set-up); the stream ID map once the channel network exists.
void read_aq_env(nsm_aq_env& env, model_record* rec);
void read_aq_env_st_map(model_record* rec, nsm_aq_env& env);

// Registers count constituents over cells (nutrient_flag 0: contaminants,
// type 1; 1: the nutrient species, 9 or 13 with soil transport, types 2 and 3,
// count ignored) and grows every per-constituent array to num_constituents.
void add_constituents(model_record* rec, int count, int cells, int nutrient_flag);
// Nutrient parameters: overland species, rain concentrations, organic
// carbon and dispersion (status 119 table missing, 80 map missing: stops);
// groundwater tables; soil species of layer 1; stream species (status 120, 80;
// the next species is still assigned).
void assign_ov_nsm_params(model_record* rec, nsm_data* nsm);
void read_gw_nsm_tables(model_record* rec);
void assign_st_nsm_params(nsm_data* nsm, model_record* rec);
// One stream species by mode (1 stream map, 2 table, 3 uniform) over links
// with a cross-section type; masses (when given) = conc x flow area x node
// spacing, added to total, which is returned.
double assign_stream_nsm_param(int mode, double* conc, const std::string& name, int links,
                               const int* nx, const int* ltype, double* mass,
                               double* const* flow_area, const double* dx, double& total,
                               bool table_filled, const std::string& file, int max_nodes,
                               double value);
// Six per-cell arrays [cell 1..cells] into values 0..5 (Km, koc 0) or 6..11
// (Koc, koc 1) of every cell's partition-constant record.
void nsm_soil_store_constants(nsm_soil_part& soil, int cells, const double* const (&values)[6],
                              int koc);
// Layer 1 of a soil species [cell][layer] = values[cell].
void copy_soil_species_layer1(double** species, int cells, const double* values);

// --- the nutrient object
// Water-species k -> soil species and soil species k -> water species (-1 none).
extern const int water_soil_partner[nsm_soil_species];
extern const int soil_water_partner[nsm_soil_species];
// Display name of water (soil 0) or soil species number into buffer; numbers
// beyond the list leave it untouched.
void nsm_species_name(int number, std::string& buffer, int soil);
// Partner constituent of index (to_soil: water -> soil); -1 none; indices
// outside first..first+12 come back unchanged.
int nsm_partner(int index, int first, int to_soil);
// Ammonium equilibrium constant at a water temperature in degrees C.
double nsm_ammonium_ka(double water_temp_c);
// Sizing of the compartments (partition: the twelve Km and Koc values or null).
void nsm_ov_alloc(nsm_ov_part& ov, int cells, const double* depth, const double* partition,
                  double gridsize, double water_temp);
void nsm_ov_setup(int first_index, array2d<double>* kinetics_rows, nsm_data* nsm, nsm_ov_part& ov,
                  double gridsize, double pH);
void nsm_st_alloc(int max_nodes, int links, nsm_st_part& st, double* const* stream_area,
                  const double* link_dx, double* const* depth, double* const* bel,
                  const double* partition, double water_temp);
void nsm_st_setup(int maxnodes_plus1, int num_links_plus1, nsm_st_part& st, const int* nx,
                  const int* ltype, int first_index, owning_array<double>* chan_nsm_source,
                  nsm_data* nsm, double pH);
void nsm_lake_alloc(int lakes, nsm_lake_part& lake, const double* lake_volume,
                    const double* partition, double water_temp);
void nsm_lake_setup(nsm_data* nsm, nsm_lake_part& lake, int num_lakes,
                    owning_array2d<double>* lake_nsm_source, int links, const int* ltype,
                    const int* lake2link, double pH);
// Sizes the thirteen soil pools for cells x layers (zero) and lists them
// under the soil species numbers; theta: the column's layer water contents.
void nsm_soil_alloc(int cells, int layers, nsm_soil_part& soil, nsm_data* nsm, model_record* model,
                    double** theta);
// Slots 1..13 of out: the soil species mass arrays [cell][layer] of the
// nutrient object (null before the soil part is sized); slot 0 null.
void nsm_soil_species_arrays(nsm_data* nsm, double** (&out)[nsm_soil_species + 1]);
// Slots 1..9 of out: the overland species arrays (kind 0 conc, 1 maxconc,
// 2 mass); slots 0 and 10..13 null.
void nsm_ov_species_arrays(nsm_data* nsm, array1d<double>* (&out)[nsm_soil_species + 1], int kind);

// Derived nutrient results, g per cell, node or lake: NH3 first, then the
// totals (total N and TKN include the NH3 last computed).
void nsm_ov_nh3(nsm_ov_part& ov);
std::vector<double>& nsm_ov_total_n(nsm_ov_part& ov);
std::vector<double>& nsm_ov_total_p(nsm_ov_part& ov);
void nsm_st_nh3(nsm_st_part& st);
std::vector<double>& nsm_st_total_n(nsm_st_part& st);
std::vector<double>& nsm_st_total_p(nsm_st_part& st);
std::vector<double>& nsm_st_tkn(nsm_st_part& st);
void nsm_lake_nh3(nsm_lake_part& lake);
std::vector<double>& nsm_lake_total_n(nsm_lake_part& lake);
std::vector<double>& nsm_lake_total_p(nsm_lake_part& lake);
std::vector<double>& nsm_lake_tkn(nsm_lake_part& lake);
// Soil-to-water nutrient transfer of every cell: each exchanging soil species
// of layer 1 gives at most what brings the water to the layer's pore-water
// concentration (never more than the layer holds; a dry cell nothing), added
// to soil_uptake_acc of the soil species and uptake_mass_acc of the water species.
void nsm_ov_transfer(model_record* rec);
// Un-ionised ammonia of an NH4 mass (g) in a volume (m3); threshold in mol/m3.
double nsm_nh3_mass(double nh4_mass, double volume, double Ka, double h_ion, double threshold);
void assign_soil_nsm_params(model_record* rec);

// Readers of the mapping-table file.
struct file_handle;
// Sediment classes: three reals and an output name per class, elements 1..m.
void read_sediment_table(const std::string& path, std::vector<double>& first,
                         std::vector<double>& second, std::vector<double>& third, int& num_sed,
                         std::vector<std::string>& output_names);
// Soil-erosion properties: five per-cell destinations, then one value per
// sediment class into class_dest[cell][class 1..m]. A NUM_SED differing from m
// leaves status 91 pending and gives 0.
int read_soil_erosion_table(const std::array<double*, 5>& dest, int quiet, int zenf,
                            const std::string& path, double& north, double& south, double& east,
                            double& west, int& rows, int& cols, int** mask, int expected_rows,
                            int expected_cols, int num_sed, double** class_dest,
                            file_handle* summary);

// Contaminants: per constituent (rows appended to each given destination,
// [constituent][cell 0..n]), its precipitation concentration and partition
// coefficient (appended), description, output name and index-map name.
using contaminant_table = std::vector<std::vector<double>>;
int read_contaminant_table(const std::string& path, const std::array<contaminant_table*, 8>& dest,
                           std::vector<double>& precip_conc, std::vector<double>& partition,
                           double& north, double& south, double& east, double& west, int& rows,
                           int& cols, int** mask, int expected_rows, int expected_cols,
                           int num_cells, int& num_contam, std::vector<std::string>& descriptions,
                           std::vector<std::string>& output_names, file_handle* summary,
                           int quiet);
