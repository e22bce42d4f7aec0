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

// Cross sections of every link: mode 1 depth, stage and conveyance from the
// flow area; mode 2 area, top width, conveyance and its derivative from the
// stage; other modes compute nothing.
void ex_section(model_record* rec, int mode);
// End of an event: the channel lakes take the cells their water now covers and
// give up the uncovered ones (overland water taken in goes to lake_ov_capture).
void chan_lake_extent(model_record* rec);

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
// Property tables of a link's break-point sections.
void interp_bp_xsecs(model_record* rec, const bp_link_sections& sections);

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
