// Fields of the storm-drain network: superjunctions (manholes, inlets,
// outfalls), superlinks (chains of pipes between two superjunctions), their
// nodes and pipes, and the cells of the grid-pipe file. Numbers run from 1;
// node and pipe arrays are [node or pipe][superlink].
#pragma once

#include "base/base.h"
#include "channel/superlink_solver.h"

struct superlink_fields {
  // --- counts
  int n_sjunc = 0;              // superjunctions
  int num_superlinks = 0;       // superlinks
  int slink_max_nodes = 0;      // largest pipe count of one superlink (computational after subdivision)
  int superlink_dim = 0;        // largest of the three counts plus 2 (the solver's work-array size)
  int num_pipe_cells = 0;       // cells of the grid-pipe file
  int max_pipes_per_cell = 0;   // largest pipe count of one grid-pipe cell
  int superlink_network_read = 0;  // the network has been read in this run (it is read once)

  // --- per superjunction [0..n_sjunc]
  owning_array<double> sjunc_ground_elev;  // rim elevation, m
  owning_array<double> sjunc_invert;       // bottom elevation, m
  owning_array<double> sjunc_area;         // plan area, m2
  owning_array<int> superjunct_i;          // grid row; channel link of a 999 outfall
  owning_array<int> superjunct_j;          // grid column; channel node of a 999 outfall
  owning_array<double> sjunc_grate_side;   // grate side length, m
  owning_array<double> sjunc_grate_dia;    // grate opening diameter, m
  owning_array<int> bound;                 // 1 for a boundary superjunction (inlet type 11 and above)
  owning_array<int> superlink_junc_gnum;   // cell number of the junction's cell, 0 none
  owning_array<int> superlink_chan_con_link;  // channel link of a 999 outfall, else 0
  owning_array<int> superlink_chan_con_node;  // channel node of a 999 outfall, else 0
  owning_array<double> sjunc_head;         // water-surface elevation (solver state), m
  owning_array<double> superlink_junc_q;   // inflow to the superjunction (solver), m3/s
  owning_array<double> sjunc_chan_volume;     // to the channel in the interval, m3
  owning_array<double> sjunc_surface_volume;  // onto the ground in the interval, m3

  // --- per superlink [0..num_superlinks]
  owning_array<int> us_sjunc;          // upstream superjunction
  owning_array<int> ds_sjunc;          // downstream superjunction
  owning_array<int> nnodes;            // pipe count as read
  owning_array<int> superlink_cnodes;  // pipe count the solver works on (computational)

  // --- per node [0..pipes+1][0..superlinks]; row 0 of inlet_type holds the
  // superjunctions' inlet types [0][1..n_sjunc]
  owning_array2d<double> node_ground_elev;  // m
  owning_array2d<double> slink_node_Zinv;   // invert elevation, m
  owning_array2d<double> As;                // manhole plan area, m2
  owning_array2d<int> inlet_type;           // 0 none, 1..9 grates, 10 none, 11+ boundary, 888, 999
  owning_array2d<int> superlink_node_i;     // grid row
  owning_array2d<int> superlink_node_j;     // grid column
  owning_array2d<double> grate_sidelength_node;  // m
  owning_array2d<double> grate_dia_node;         // m
  owning_array2d<int> superlink_node_gnum;  // cell number of the node's cell, 0 none
  owning_array2d<double> slink_node_depth;  // depth above the invert (solver state), m
  owning_array2d<double> Q_node;            // flow (solver state), m3/s
  owning_array2d<double> flow_to_superlink; // inlet gate of each node (storm-drain step)

  // --- per pipe [0..pipes][0..superlinks] (computational pipes after subdivision)
  owning_array2d<int> sec_type;       // 1 circular, 2 fitted closed shape, 3 rectangular
  owning_array2d<double> diameter;    // m; the height of types 2 and 3
  owning_array2d<double> width;       // m; types 2 and 3
  owning_array2d<double> S0;          // bed slope
  owning_array2d<double> M_n;         // Manning roughness
  owning_array2d<double> dx;          // pipe length as read, m
  owning_array2d<double> dxc;         // computational pipe length, m (subdivision only)
  owning_array2d<double> superlink_pipe_conductivity;  // wall conductivity towards the soil, 0 tight
  owning_array2d<double> drain_spacing;                // spacing of parallel tile drains, m

  // --- input to computational numbering (subdivision only), [input k][superlink]
  owning_array2d<int> otc_node;  // computational node of input node k
  owning_array2d<int> otc_pipe;  // first computational pipe of input pipe k

  owning_array<double> cell_tile_flux;  // [0..num_active_cells] tile-drain flux of each cell

  // --- grid-pipe file, per cell c [1..num_pipe_cells], pipe p [1..]
  owning_array<int> gpi_ncellsingrid;  // pipes under cell c
  owning_array2d<int> gpi_link;        // superlink
  owning_array2d<int> gpi_node;        // node
  owning_array2d<double> gpi_pct;      // share of the cell the pipe drains
  owning_array2d<int> gpi_gnum;        // cell number

  // --- exchange of the last solver call and the run totals of the network
  int superlink_chan_flag = 0;        // an outfall discharged into a channel during the call
  int tile_exchange_status = 0;       // result of the last tile-drain exchange (0 none ran)
  int superlink_log_ready = 0;        // the exchange log of the run has been created
  double superlink_volume_in = 0.0;   // all water that entered the network, m3
  double superlink_volume_out = 0.0;  // all water that left it, m3
  double drain_route_interval = 0.0;  // channel interval over which the outfall volumes are spread, s

  superlink_solver_state slv;  // solver working state (set up at its first call)

  superlink_fields() = default;
  superlink_fields(const superlink_fields&) = delete;
  superlink_fields& operator=(const superlink_fields&) = delete;
};
