// Fields of the model record that the channel code allocates or fills.
#pragma once

#include "base/base.h"

#include <memory>
#include <vector>

#include "channel/lake_fields.h"
#include "channel/superlink_fields.h"

struct time_series;
struct elevation_series;

// A pump on the channel network (PUMPTO card): stored with its node, not run.
struct chan_pump {
  int lead = 0;
  chan_pump* next = nullptr;  // the list runs newest first
  int pump_to_link = 0;
  int pump_to_node = 0;
  int flow_type = 0;  // 0 by elevation series (ELEV), 1 by time series (TS)
  time_series* pump_time_series = nullptr;
  elevation_series* pump_elev_series = nullptr;
};

// The structure elements a structure link holds.
struct link_struct_info {
  int struct_count = 0;     // NUMSTRUCTS
  int first_struct = 0;     // lowest element number (10000 until one is read)
  int last_struct = 0;      // highest element number
};

// One hydraulic structure element (weir, culvert, rating curve, ...).
struct struct_element {
  int struct_type = 0;  // 1 weir, 2 sag_weir, 3 round_culvert, 4 oval_culvert, 5 rect_culvert,
                        // 6 rating_curve, 7 scheduled_release, 8 rule_curve, 0 unknown
  double length = 0.0;            // LENGTH, CREST_LENGTH
  double up_invert = 0.0;         // UPINVERT, CREST_LOW_ELEV (crest elevation of a weir)
  double down_invert = 0.0;       // DOWNINVERT
  double slope = 0.0;             // SLOPE
  double disch_coeff_forward = 0.0;  // INLET_DISCH_COEFF, DISCHARGE_COEFF_FORWARD
  double disch_coeff_reverse = 0.0;  // REV_FLOW_DISCH_COEFF, DISCHARGE_COEFF_REVERSE
  double orifice_coeff = 0.0;     // set by the culvert computation
  double width = 0.0;             // WIDTH, DIAMETER, A_VALUE, STEEP_SLOPE
  double height = 0.0;            // HEIGHT, B_VALUE, SHALLOW_SLOPE
  double crest_low_loc = 0.0;     // CREST_LOW_LOC
  double rough_coeff = 0.0;       // ROUGH_COEFF
  elevation_series* struct_series = nullptr;   // rating_curve, rule_curve
  time_series* struct_time_series = nullptr;   // scheduled_release
};

struct channel_fields : lake_fields, superlink_fields {
  double overbank_max_dv = 0.01;  // working copy of OVERBANK_MAX_DV
  int chan_first_step = 1;        // the first routing step fills new_flooded_grid, then clears it
  int chan_sediment_keep = 0;     // chan_sediment_flag was 1 before the channel set-up, which restores it

  // --- channel network from the channel input file; per-link arrays run
  // over 0..num_links + 1, per-node arrays are [node 0..maxnodes_plus1][link]
  int num_links = 0;
  int maxnodes = 0;
  int maxnodes_plus1 = 0;
  int num_links_alloc = 0;           // num_links + 1
  int link_node_size = 0;            // num_links_alloc * maxnodes_plus1
  double chan_alpha = 0.0;           // ALPHA, BETA, THETA: stored
  double chan_beta = 0.0;
  double chan_theta = 0.0;
  owning_array2d<int> uslinks;       // [link][1..ndep] upstream links in file order
  owning_array<int> num_xsec_per_bp_link;  // sections given under a break-point link
  owning_array<int> bplink;          // ordinal of an erodible break-point link, else 0
  std::vector<link_struct_info> link_structs;  // [link], when the file has structure links
  std::vector<struct_element> struct_elements;  // [1..sum of NUMSTRUCTS]
  int num_struct_elements = 0;       // STRUCTTYPE cards of a known type
  int max_npairs = 0;                // largest NPAIRS
  int max_num_interp = 0;            // largest NUM_INTERP
  int num_erode_bp_links = 0;
  int num_xsec_tables = 0;
  owning_array2d<double> Fr;         // [node][link] Froude number
  owning_array2d<double> qp_vol;     // [node][link]
  owning_array2d<double> qp_vol_sed; // [node][link]
  owning_array2d<double> lnx;        // [node][link] map coordinates of the node
  owning_array2d<double> lny;
  owning_array2d<double> Krb;        // [node][link] river-bed conductivity
  owning_array2d<double> Mrb;        // [node][link] river-bed thickness
  owning_array2d<double> xp;         // break-point tables [row][table]
  owning_array<double> xsec_dh;      // per break-point table
  owning_array3d<double> xbp_lnn;    // [erodible ordinal][node][point] stored sections
  owning_array3d<double> ybp_lnn;
  owning_array2d<double> max_yp;     // [erodible ordinal][node]
  owning_array2d<double> yp_max_flood;  // [node][link] largest stage of the run (flood output)
  // [node][link] POINTSOURCE series and PUMPTO records of the nodes (empty when none)
  std::vector<std::vector<time_series*>> stream_pointsource;
  std::vector<std::vector<chan_pump*>> stream_pumps;
  chan_pump* chan_pump_list = nullptr;            // newest first
  std::vector<std::unique_ptr<chan_pump>> chan_pump_store;  // owns the pumps of this run
  // The network as read, kept for the lake code.
  int og_num_links = 0;
  owning_array<int> og_ndep;
  owning_array<int> og_dslink;
  owning_array<int> og_lytpe;        // link types as read
  owning_array2d<int> og_uslinks;
  // Channel point sources: points, their flat node addresses (node + link *
  // maxnodes_plus1) and inflows, and the next change date.
  int chan_point_count = 0;
  int chan_point_changes = 0;
  int chan_point_year = 0;
  int chan_point_month = 0;
  int chan_point_day = 0;
  int chan_point_hour = 0;
  int chan_point_minute = 0;
  owning_array<int> chan_point_address;     // [1..chan_point_count]
  owning_array<double> chan_point_flow;     // [0..link_node_size] m3/s
  owning_array2d<double> chan_point_constituents;  // [constituent][0..link_node_size]
  owning_array<double> link_dx;      // node spacing of each link, m
  owning_array<double> inv_mannings_n;  // 1 / Manning's n of each link
  owning_array<int> ndep;            // upstream link count
  owning_array<int> dslink;          // downstream link, 0 at the outlet
  owning_array<int> ltype;           // link type bits (4 trapezoid, 8 break-point, 32 lake, 64 structure; +1, +2)
  owning_array<int> ldex;
  owning_array<int> nx1;             // NODES of the link
  owning_array<int> con_link;        // [0..n] channel link of each active cell (LINKS map), 0 none
  owning_array<int> og_nx1;
  owning_array<int> nx;              // computational nodes of the link
  owning_array<int> numhts;          // per break-point table
  owning_array<int> numpairs;        // per break-point table
  owning_array2d<double> yp;         // water-surface state per node
  owning_array2d<double> stream_flow;  // flow per node, m3/s
  owning_array2d<double> stream_area;  // flow area per node, m2
  owning_array2d<double> bottom;
  owning_array2d<double> bel;        // bed elevation, m
  owning_array2d<double> sslope;
  owning_array2d<double> sslope2;
  owning_array2d<double> bankfull_dep;
  owning_array2d<double> xarea;      // break-point section tables [row][table]
  owning_array2d<double> xtw;
  owning_array2d<double> xk;
  owning_array2d<int> table_num;     // [node][link] property-table number
  owning_array2d<double> chan_depth; // [node][link] flow depth, m
  owning_array2d<double> conv;       // [node][link] conveyance, m3/s
  int xsec_table_count = 0;          // property tables numbered so far by the break-point links
  // Work storage of the section tabulation and the bed update, kept between
  // calls and sized by this run's largest NPAIRS.
  std::vector<double> xsec_work_x, xsec_work_y;
  std::vector<double> xsec_moved_x, xsec_moved_y;
  owning_array2d<double> min_bel;    // [node][link] lowest bed the bed update allows, m
  int min_bel_set = 0;               // min_bel was set at this run's first bed update
  int trapezoid_slot_flag = 0;      // trapezoidal sections with Preissmann slots are routed
  int lookup_slot_flag = 0;         // look-up table sections with Preissmann slots are routed
  int lookup_data_flag = 0;         // look-up table section data were read
  int lake_loss_flag = 0;           // an MLAKE card is present: lakes exchange water with the aquifer
  int leaky_pipes_flag = 0;         // some pipe of the storm-drain network has a conductivity > 0 (tile drains)
  int xsec_table_exceeded = 0;       // a cross section met a stage beyond its tables (warning mark)
  int chan_point_flag = 0;           // channel point inputs are read
  int lake_point_flag = 0;           // lake point inputs are read

  // --- lakes of the channel network on the grid, per lake [0..num_lakes]
  int num_lakes = 0;
  owning_array<int> lake_mask;        // [0..n] channel lake number of each cell, 0 for none
  owning_array<double> lake_wse;      // water-surface elevation, m
  owning_array<double> lake_volume;   // water volume, m3
  owning_array<double> lake_volume_prev;  // volume at the last lake-extent step, m3
  owning_array<double> lake_volume_old;   // volume of a lake without table at the last routing step
  owning_array<double> lake_evap;     // evaporated volume, m3
  owning_array2d<double> pct_flooded; // [node][link]
  owning_array2d<int> status_node;    // [node][link] 1 while the node is held by a lake
  int lake_extent_warned = 0;         // the end of a lake's search list was reported in this run
  double vol_into_lakes = 0.0;        // run total of flow into the lakes, m3
  double vol_from_lakes = 0.0;        // run total of flow out of the lakes, m3

  // --- exchange of the channel lakes with the overland cells in the current
  // interval, per lake [0..num_lakes], m3 (the inflow is lake_ov_capture)
  owning_array<double> lake_ov_out_vol;  // from the lake onto overland cells
  int superlink_flag = 0;             // the pipe network spilled water onto the ground last call
  owning_array2d<double> superlink_tile_flow;
  // Point-source and lake volumes of the summaries (m3); _begin copies at event start.
  double vol_chan_point_sources = 0.0;
  double vol_stream_point_sinks_cum = 0.0;
  double vol_lake_point_sources_cum = 0.0;
  double vol_lake_point_sinks_cum = 0.0;
  double vol_lake_point_sources_begin = 0.0;
  double vol_lake_point_sinks_begin = 0.0;
  double vol_chan_point_sources_begin = 0.0;
  double vol_stream_point_sinks_begin = 0.0;
  double vol_lake_point_sources = 0.0;
  double vol_lake_point_sinks = 0.0;
  double vol_stream_point_sources = 0.0;
  double vol_stream_point_sinks = 0.0;
  double vol_lake_evap_evt = 0.0;
  double vol_lake_evap_begin = 0.0;

  // --- routing state of the run, sized by its network
  owning_array2d<double> qlat;       // [node][link] lateral inflow per metre of channel, m2/s
  owning_array2d<double> qlat_base;  // [node][link] the base-flow part of qlat, m2/s
  owning_array2d<double> area_old;   // [node][link] flow areas at the start of a step, m2
  owning_array2d<double> area_iter;  // [node][link] predicted flow areas, m2
  owning_array2d<double> qp_old;     // [node][link] flows at the start of a sub-step, m3/s
  owning_array2d<double> qp_iter;    // [node][link] corrector flows, m3/s
  owning_array2d<double> qp_last;    // [node][link] predictor flows, m3/s
  owning_array2d<double> qlat_old;   // [node][link] qlat at the start of a sub-step
  owning_array<double> ov_depth_copy;  // overland depths at the start of a sub-step, m
  owning_array2d<double> gst_qlat;   // [stream cell][entry] bank exchange flow, m3/s, + into the channel
  owning_array2d<int> gst_row;       // [stream cell][entry] grid row of the entry's cell
  owning_array2d<int> gst_col;       // [stream cell][entry] grid column of the entry's cell
  int routing_calls = 0;             // routing sub-steps taken in the run
  int routing_substeps = 0;          // sub-steps of the last routing call
  int routing_seeded = 0;            // the predictor and corrector flows were seeded from stream_flow
  double vol_chan_lat_in = 0.0;      // run total of lateral water into the channels, m3
  double vol_chan_lat_out = 0.0;     // run total of lateral water out of the channels (<= 0), m3
  double vol_chan_area_clip = 0.0;   // water the clip of tiny negative areas added, m3
  double chan_outlet_vol_step = 0.0; // outlet volume of the last routing call, m3
  double chan_bdy_vol_step = 0.0;    // overbank water of the last call left on head-boundary cells, m3
  int stream_aquifer_status = 0;     // last result of the routing call
  int chan_dry_steps = 0;            // channel steps of the current dry spell
  int chan_point_records = 0;        // records of the channel point file read in the run
  double chan_point_next_time = 0.0; // Julian day of the next channel point record, 0 none
  double sac_chan_inflow_rate = 0.0; // Sacramento base flow handed to the channels, m3/s
  double cgw_chan_inflow_rate = 0.0; // conceptual groundwater base flow handed to the channels, m3/s

  channel_fields() = default;
  channel_fields(const channel_fields&) = delete;
  channel_fields& operator=(const channel_fields&) = delete;
};
