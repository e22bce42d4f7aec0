// What other parts of the program may call in the channel code.
#pragma once

#include <array>
#include <string>
#include <vector>

struct model_record;
struct chan_pump;
struct file_handle;

// A routed link is neither a lake link (32) nor a hydraulic structure (64)
// nor a shaped link taken over by a lake (128).
inline bool routed_link(int ltype) {
  if (ltype & (32 | 64)) return false;
  if ((ltype & (4 | 8 | 16)) && (ltype & 128)) return false;
  return true;
}

// Whether cell i lies under a channel lake.
bool chan_lake_cell(const model_record* rec, int i);

// Set-up step: channel start state.
void init_channel_state(model_record* rec);

// Event-start part (a row of the event-start table): channel schedules, start
// state and the event's initial channel and lake water.
void start_channel_event(model_record* rec);

// Event-finish parts (rows of the event-finish table): the channel lakes take
// the cells their water covers at the event end; the lakes' final water and
// constituent masses.
void close_channel_lakes(model_record* rec);
void final_lake_storage(model_record* rec);
// Water in the routed channel nodes (nodes 1..last of each routed link; last
// from og_nx1 when built_nodes is set, else from nx), m3.
double routed_node_volume(const model_record* rec, bool built_nodes);

// Time-loop steps.
void superlink_step(model_record* rec);
void channel_routing_step(model_record* rec);
void chan_point_input_step(model_record* rec);

// Cross sections of every trapezoid and break-point link (lake and structure
// links untouched), nodes 1..nx: type 1 gives chan_depth, yp and conv from
// stream_area; type 2 gives stream_area and conv from yp; other types compute
// nothing. A break-point node beyond its table raises xsec_table_exceeded. A
// stop (negative area or depth, bad table number) leaves the status set and
// the later links as they were; the caller checks status.code.
void ex_section(model_record* rec, int type);
// End of an event: the channel lakes take the cells their water now covers and
// give up the uncovered ones (overland water taken in goes to lake_ov_capture).
void chan_lake_extent(model_record* rec);
// Moves the lakes' pending exchange volumes (lake_ov_capture in, lake_ov_out_vol
// out) into the run totals and clears them.
void book_lake_exchange(model_record* rec);
// Seepage of dt seconds through the beds of the lakes with an MLAKE card,
// from lake_seep_rate of each of their cells: the lake gains or loses it (a
// lake gives no more than it holds; a held aquifer cell exchanges nothing),
// vol_into_lakes or vol_from_lakes and the lake-groundwater totals of the
// event and the run count it, and with a groundwater model it waits in
// lake_seep_vol for the next solve.
void lake_bed_seepage(model_record* rec, double dt);
// Depth map values of the cells: the overland depth, and under a channel lake
// the lake surface less the ground.
void depth_map_with_lakes(const model_record* rec, double* values);
// Evaporation from a lake surface of `area` m2 in one hour (m3) at the air
// temperature (deg C), wind speed (m/s) and relative humidity (percent).
double lake_evaporation_volume(double temperature, double wind_speed, double rel_humidity,
                               double area);
// Weather step: every channel lake loses its evaporation over `seconds` at
// the hour's weather (no more than it holds), then takes or gives back cells.
void lake_evaporation(model_record* rec, double seconds);

// The channel input file (the open chan_input_file of the record): network,
// sections, structures, lakes, point sources, pumps and river beds, then the
// grid-stream file and the lakes. Gives 1 when an MLAKE card is present, else
// 0; a refusal leaves the status set. The file is closed on every path.
int read_chan_input(model_record* rec);
// The card code of the line's first token (whole, lower-cased, first match;
// blanks and tabs separate), cut off the line; 76 for none.
int chan_card_lookup(std::string& line);
// A PUMPTO card's arguments (link, node, ELEV or TS, series name) as a pump
// record owned by the run; null after a bad flow type (status 4000).
chan_pump* read_chan_pump(model_record* rec, std::string& line, int link, int link_type);
// Linear interpolation of y at x in the rating table of the lake (rows 0..count;
// row 0 is the empty-lake row); outside the table a message, fatal status, 0.
double lake_rating_lookup(double** x_table, int count, int lake, double** y_table, double x);
// False, with a message and status 4000, when the water surface or volume x
// (of the given column of the lake's rating table) lies below a first row
// that already holds water.
bool lake_above_table_floor(model_record* rec, int lake, double** column, double x,
                            const char* what, const char* unit);
// Head of the channel point-source file: points, first values and the first
// change date into the record. 1 a change date was read, 0 none or a refusal,
// -1 an unexpected end of file.
int read_chan_point_sources(model_record* rec, file_handle& h, int num_constituents);

// The break-point sections given under one link, as read.
struct bp_link_sections {
  int link = 0;
  double mannings_n = 0.0;
  std::vector<int> node;        // [section] node that carries it
  std::vector<int> npairs;      // [section] points
  std::vector<int> num_interp;  // [section] interpolation count
  std::vector<std::vector<double>> x, y;  // [section][point]
};
// Property tables of a link's break-point sections: numbers the link's tables
// from xsec_table_count on, fills table_num of its nodes, and for an erodible
// link the stored section of every node. A refusal leaves the status set.
void interp_bp_xsecs(model_record* rec, const bp_link_sections& sections);
// Bed update of the erodible break-point links from the sand budget
// (ch_sand_vol0 against ch_sand_vol[k][link][0]): moves new_bel, and with
// sed_options.adjust_channel_bed 1 also the stored sections, bel and their tables. A stop
// leaves the status set and the later nodes as they were.
void xsec_update(model_record* rec);

// Set-up readers of the input set-up sequence.
void read_link_map(model_record* rec);
void setup_channels(model_record* rec);
void setup_superlink(model_record* rec);
void connect_superlink_outlets(model_record* rec);

// Availability of each kind of table in a stream mapping-table file (checked
// when the project is loaded).
void check_stream_mapping_tables(const std::string& path, int* stream_avail, int quiet);
// Stream mapping tables: per-node values, element link x (max_nodes + 1) + node.
using stream_destinations = std::array<double*, 4>;
int read_stream_mapping_table(const stream_destinations& dest, const std::string& path, int kind,
                              int num_links, int max_nodes, const int* nodes_per_link);
// A stream map: type 0 integer ids into id_matrix[node][link], type 2 reals
// into flat. 0 read, -1 cannot open, -2 wrong first line, -3 link count
// differs, -4 a value cannot be read.
int read_stream_map(double* flat, const std::string& map_path, int num_links, int max_nodes,
                    const int* nodes_per_link, int** id_matrix, int type);

// A pipe's flow area (m2), wetted perimeter (m) and top width (m) at a depth.
struct pipe_section {
  double area = 0.0;
  double perimeter = 0.0;
  double top_width = 0.0;
};
// Section of a storm-drain pipe of type 1 (circular, diameter D), 2 (fitted
// closed shape of height D and width b) or 3 (rectangular, D by b) at depth y;
// zero for another type.
pipe_section superlink_section(int type, double D, double y, double b);
// Critical depth of a pipe for the flow magnitude Q into yc; 0 on success, -1
// (after its message) for a type without a critical-depth rule (type 2).
// Another type leaves yc.
int superlink_crit_calc(int type, double D, double b, double Q, double& yc);
// Normal depth of a pipe of Manning roughness n and slope S for the flow Q
// into yn (D when the flow exceeds the pipe's largest Manning flow or S is 0;
// 0 for no flow); 0 on success, -1 (after its message) for type 2. Another
// type leaves yn.
int superlink_norm_calc(int type, double D, double b, double n, double Q, double S, double& yn);

struct superlink_fields;
// One step dt (s) of unsteady flow in the storm-drain network: superjunction
// heads, node depths and pipe flows, with the exchanges already in
// superlink_junc_q and Q_node. Sets the network up at its first call
// (c_opt: work on the graded pipes). 0, or -1 with status 4000 after its
// message (a singular junction matrix, an end pipe without a depth rule).
int superlink_hydraulics(superlink_fields& s, int c_opt, double dt);
// Water held by the network as the last solver step left it, m3: each pipe's
// flow area at its mean depth times its length, the manholes of the internal
// nodes and the superjunctions that are not boundaries.
double superlink_stored_volume(const superlink_fields& s);
// Flow of pipe k of superlink l and end flows of the last solver step, m3/s.
double superlink_pipe_flow(const superlink_fields& s, int k, int l);
// Flow at the upstream (end 0) or downstream (end 1) end of superlink l, m3/s.
double superlink_end_flow(const superlink_fields& s, int l, int end);
// Volume that the upstream (end 0) or downstream (end 1) end of superlink l
// handed over to its boundary superjunction in the last solver step of dt s,
// m3: the end flow times dt, less what the end pipe's half next to the
// boundary took up itself (that water stands at the boundary's level).
double superlink_boundary_volume(const superlink_fields& s, int l, int end, double dt);
// Sets the network up empty once per run (heads at the inverts, depths at
// the floor); later calls do nothing.
void superlink_setup(superlink_fields& s, int c_opt);

// What one call of the storm-drain network moved, m3.
struct superlink_call_volumes {
  double surface_inflow = 0.0;  // through grate inlets
  double tile_inflow = 0.0;     // from the tile drains
  double inflow = 0.0;          // all water in
  double outflow = 0.0;         // all water out (releases, outfalls, boundaries)
  double to_channel = 0.0;      // into channels through 999 outfalls (negative: drawn back)
  double to_boundary = 0.0;     // out of the model through boundary superjunctions
  double solver_gain = 0.0;     // storage the scheme created (+) or lost (-)
};
// Grate inlet capacity (m3/s) of `grates` grates of side `side` and opening
// diameter `dia` (m) under overland water `depth` (m): weir flow up to 0.4 ft,
// orifice flow from 1 ft, the smaller of the two in between.
double grate_inlet_capacity(double side, double dia, int grates, double depth);
// One call of the network over dt seconds with its exchanges: inlets,
// releases, tile inflow, the hydraulic solution, outfalls, the run totals and
// the line of superlink_flows.out. 0, or -1 with status 4000 after its
// message (the log cannot be created, a singular junction matrix).
int superlink_solver(model_record* rec, double dt, superlink_call_volumes& out);
// Inflow (m3/s) that the 999 outfalls of the network give the channel node
// (node, link) over the routing interval, from the volumes they passed since
// the last routing; superlink_channel_taken clears those volumes after it.
double superlink_channel_inflow(const model_record* rec, int node, int link);
void superlink_channel_taken(model_record* rec);

// The storm-drain network file (the open storm_sewer_file of the record), the
// grading of long pipes under SUPERLINK_C_OPT and, with leaky pipes, the open
// grid-pipe file: 0 read (the size limits are tested by the caller), 9 when
// the counts are too large to read, -1 after a refusal (status 4000).
int read_superlink_file(model_record* rec);
// The word code of a grid-pipe line (its first word lower-cased, cut off the
// line): 0 pipecells, 1 cellij, 2 numpipes, 3 spipe, 4 any other or none.
int gridpipe_keyword(std::string& line);
// Computational pipe lengths of one superlink's input pipes (in order): short
// pieces at both ends growing 10, 20, 50 and 100 m inwards, interior pipes
// whole; the pieces of each pipe add up to its length. Past limit pieces in
// a pipe the grading stops growing the list (the count then shows the excess).
std::vector<std::vector<double>> grade_superlink(const std::vector<double>& lengths, int limit);
