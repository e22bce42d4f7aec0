// Fields of the model record for the output location lists (channel nodes,
// cells and pipe-network points at which series are written) and the
// counters of the time-series output.
#pragma once

struct location_fields {
  int num_hyd_locations = 0;  // hydrograph locations read from the IN_HYD_LOCATION file
  int* hlink = nullptr;       // [0..n] link of each location ("hlink")
  int* hnode = nullptr;       // [0..n] node of each location ("hnode")

  int num_gwflux_locations = 0;  // stream/groundwater exchange locations (IN_GWFLUX_LOCATION)
  int* gwflink = nullptr;        // [0..n] link ("gwflink")
  int* gwfnode = nullptr;        // [0..n] node ("gwfnode")

  int num_depdis_locations = 0;  // cell depth/discharge locations (IN_CELLDEPDIS_LOCATION)
  int* celrowloc = nullptr;      // [0..n] grid row ("celrowloc")
  int* celcolloc = nullptr;      // [0..n] grid column ("celcolloc")
  int* gnumlocater = nullptr;    // [0..n] active-cell number, 0 outside the watershed ("gnumlocater")

  int num_sjunc_locations = 0;   // pipe junctions (SUPERLINK_JUNC_LOCATION)
  int* sjunc = nullptr;          // [0..n] superjunction number ("sjunc")
  int num_sl_node_locations = 0; // pipe nodes (SUPERLINK_NODE_LOCATION)
  int* sl_link = nullptr;        // [0..n] superlink ("sl_link")
  int* sl_node = nullptr;        // [0..n] node of the superlink ("sl_node")

  int num_theta_locations = 0;   // soil-moisture cells (IN_THETA_LOCATION)
  int* cell_loc = nullptr;       // [0..n] active-cell number ("cell_loc")
  int* cell_num = nullptr;       // [0..n] Richards nodes listed per location ("cell_num")
  int** theta_nodes = nullptr;   // [0..n][0..m] Richards node numbers ("cell_num")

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
  ~location_fields();
  location_fields(const location_fields&) = delete;
  location_fields& operator=(const location_fields&) = delete;
};
