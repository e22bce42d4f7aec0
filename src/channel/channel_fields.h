// Fields of the model record that the channel code allocates or fills.
#pragma once

#include "base/base.h"

#include "channel/lake_fields.h"

struct channel_fields : lake_fields {
  double overbank_max_dv = 0.01;  // working copy of OVERBANK_MAX_DV
  int chan_first_step = 1;        // the first routing step fills new_flooded_grid, then clears it
  int chan_sediment_keep = 0;     // chan_sediment_flag was 1 before the channel set-up, which restores it

  // --- channel network from the channel input file; per-link arrays run
  // over 0..num_links + 1, per-node arrays are [node 0..maxnodes_plus1][link]
  int num_links = 0;
  int maxnodes_plus1 = 0;
  owning_array<double> link_dx;      // node spacing of each link, m
  owning_array<double> inv_mannings_n;  // 1 / Manning's n of each link
  owning_array<int> ndep;            // upstream link count
  owning_array<int> dslink;          // downstream link, 0 at the outlet
  owning_array<int> ltype;           // link type bits (4 trapezoid, 8 break-point, 32 lake, 64 structure; +1, +2)
  owning_array<int> ldex;
  owning_array<int> nx1;             // NODES of the link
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

  channel_fields() = default;
  channel_fields(const channel_fields&) = delete;
  channel_fields& operator=(const channel_fields&) = delete;
};
