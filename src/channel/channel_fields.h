// Fields of the model record that the channel code allocates or fills.
#pragma once

#include "channel/lake_fields.h"

struct channel_fields : lake_fields {
  double overbank_max_dv = 0.01;  // working copy of OVERBANK_MAX_DV
  int chan_first_step = 1;        // the first routing step fills new_flooded_grid, then clears it
  int chan_sediment_keep = 0;     // chan_sediment_flag was 1 before the channel set-up, which restores it

  // --- channel network from the channel input file; per-link arrays run
  // over 0..num_links + 1, per-node arrays are [node 0..maxnodes_plus1][link]
  int num_links = 0;
  int maxnodes_plus1 = 0;
  double* link_dx = nullptr;         // node spacing of each link, m
  double* inv_mannings_n = nullptr;  // 1 / Manning's n of each link
  int* ndep = nullptr;               // upstream link count
  int* dslink = nullptr;             // downstream link, 0 at the outlet
  int* ltype = nullptr;              // link type bits (4 trapezoid, 8 break-point, 32 lake, 64 structure; +1, +2)
  int* ldex = nullptr;
  int* nx1 = nullptr;                // NODES of the link
  int* og_nx1 = nullptr;
  int* nx = nullptr;                 // computational nodes of the link
  int* numhts = nullptr;             // per break-point table
  int* numpairs = nullptr;           // per break-point table
  double** yp = nullptr;             // water-surface state per node
  double** stream_flow = nullptr;    // flow per node, m3/s
  double** stream_area = nullptr;    // flow area per node, m2
  double** bottom = nullptr;
  double** bel = nullptr;            // bed elevation, m
  double** sslope = nullptr;
  double** sslope2 = nullptr;
  double** bankfull_dep = nullptr;
  double** xarea = nullptr;          // break-point section tables [row][table]
  double** xtw = nullptr;
  double** xk = nullptr;
  int** table_num = nullptr;         // [node][link] property-table number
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
  int* lake_mask = nullptr;           // [0..n] channel lake number of each cell, 0 for none
  double* lake_wse = nullptr;         // water-surface elevation, m
  double* lake_volume = nullptr;      // water volume, m3
  double vol_into_lakes = 0.0;        // run total of flow into the lakes, m3
  double vol_from_lakes = 0.0;        // run total of flow out of the lakes, m3

  // --- exchange of the channel lakes with the overland cells in the current
  // interval, per lake [0..num_lakes], m3
  double* lake_ov_in_vol = nullptr;   // from overland cells into the lake
  double* lake_ov_out_vol = nullptr;  // from the lake onto overland cells
  int superlink_flag = 0;             // the pipe network spilled water onto the ground last call
  double** superlink_tile_flow = nullptr;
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

  channel_fields() = default;
  ~channel_fields();
  channel_fields(const channel_fields&) = delete;
  channel_fields& operator=(const channel_fields&) = delete;
};
