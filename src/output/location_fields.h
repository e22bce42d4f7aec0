// Fields of the model record for the output location lists (channel nodes,
// cells and pipe-network points at which series are written) and the
// counters of the time-series output.
#pragma once

#include "base/base.h"

struct location_fields {
  int num_hyd_locations = 0;  // hydrograph locations read from the IN_HYD_LOCATION file
  owning_array<int> hlink;    // [0..n] link of each location ("hlink")
  owning_array<int> hnode;    // [0..n] node of each location ("hnode")

  int num_gwflux_locations = 0;  // stream/groundwater exchange locations (IN_GWFLUX_LOCATION)
  owning_array<int> gwflink;     // [0..n] link ("gwflink")
  owning_array<int> gwfnode;     // [0..n] node ("gwfnode")

  int num_depdis_locations = 0;  // cell depth/discharge locations (IN_CELLDEPDIS_LOCATION)
  owning_array<int> celrowloc;   // [0..n] grid row ("celrowloc")
  owning_array<int> celcolloc;   // [0..n] grid column ("celcolloc")
  owning_array<int> gnumlocater;  // [0..n] active-cell number, 0 outside the watershed ("gnumlocater")

  int num_sjunc_locations = 0;   // pipe junctions (SUPERLINK_JUNC_LOCATION)
  owning_array<int> sjunc;       // [0..n] superjunction number ("sjunc")
  int num_sl_node_locations = 0; // pipe nodes (SUPERLINK_NODE_LOCATION)
  owning_array<int> sl_link;     // [0..n] superlink ("sl_link")
  owning_array<int> sl_node;     // [0..n] node of the superlink ("sl_node")

  int num_theta_locations = 0;   // soil-moisture cells (IN_THETA_LOCATION)
  owning_array<int> cell_loc;    // [0..n] active-cell number ("cell_loc")
  owning_array<int> cell_num;    // [0..n] Richards nodes listed per location ("cell_num")
  owning_array2d<int> theta_nodes;  // [0..n][0..m] Richards node numbers ("cell_num")

  // Time-series output counters.
  int hyd_lines_written = 0;     // outlet hydrograph lines written
  double output_time = 0.0;      // time column of long-term runs (decimal year or Julian date)
  int chan_depth_ts_count = 0;   // records written to each link/node file
  int chan_discharge_ts_count = 0;
  int chan_velocity_ts_count = 0;
  int chan_stage_ts_count = 0;
  int chan_sed_flux_ts_count = 0;
  int pipe_flow_ts_count = 0;
  int pipe_head_ts_count = 0;
  int pipe_tile_ts_count = 0;

  location_fields() = default;
  location_fields(const location_fields&) = delete;
  location_fields& operator=(const location_fields&) = delete;
};
