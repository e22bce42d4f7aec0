// Fields of the model record that the surface code allocates or fills.
#pragma once

#include <utility>
#include <vector>

#include "base/base.h"

struct time_series;
struct elevation_series;

// One overland lake (lake number k at olake_records[k], k = 1..num_olakes).
struct oland_lake_record {
  double wse = 0.0;       // water-surface elevation now, m
  double wse_init = 0.0;  // initial water-surface elevation from the lake file, m; floor of wse
  double volume = 0.0;    // lake volume, m3
  double inflow = 0.0;    // net volume delivered since the last extent update, m3 (+ in)
  double rain_volume = 0.0;  // rain onto the lake since the last lake step, m3 (rain step)
  int num_cells = 0;      // cells the lake covers
};

// One low spot of an overland dike from the low-spot file (records
// 1..num_lowspots of lowspots; element 0 unused): where the dike is lower and
// lets water across one side of one cell.
struct lowspot_record {
  int row = 0;                   // grid row of the cell, 1 = northern row
  int col = 0;                   // grid column of the cell
  int direction = 0;             // side crossed: 1 top, 2 right, 4 bottom, 8 left
  double length_fraction = 0.0;  // length of the low spot over the cell size
  double crest_elevation = 0.0;  // m
  double flow = 0.0;             // discharge across the low spot (dike flow step)
};

// Layout of wetland_records: eight doubles per wetland id k (k >= 1), slot s
// of wetland k at wetland_records[k * wetland_record_size + s].
constexpr int wetland_record_size = 8;
enum wetland_slot {
  wet_init_depth = 0,        // m
  wet_layer_depth = 1,       // depth of the organic layer, m
  wet_layer_k = 2,           // conductivity of the layer, 1/s
  wet_transition_depth = 3,  // depth over which laminar flow blends into Manning flow, m
  wet_surface_k = 4,         // laminar conductivity above the layer, 1/s
  wet_unused = 5,
  wet_manning_n = 6,         // roughness of the flow above the layer
  wet_bottom_drop = 7,       // m
};

// One overland pump: the cell it drains and where its rate comes from.
struct ov_pump_record {
  int cell = 0;
  int flow_kind = 0;                          // 1: rate from a time series; else from depth
  time_series* series = nullptr;              // rate (m3/s) against time
  elevation_series* elev_series = nullptr;    // rate (m3/s) against the cell's depth
};

// Rating curve of an overland boundary cell of type 6 or 7: discharge (m3/s)
// against a head difference or a depth (m).
struct rating_curve_record {
  elevation_series* series = nullptr;
};

struct surface_fields {
  // --- per-cell overland state [0..n], element 0 unused
  owning_array<double> ov_depth;      // water depth on the cell, m
  owning_array<double> ov_depth_old;
  owning_array<double> ov_depth_aux;
  owning_array<double> slope_x;
  owning_array<double> slope_y;
  owning_array<int> rightcon;
  owning_array<int> belowcon;
  owning_array<int> leftcon;
  owning_array<int> abovecon;
  owning_array<int> low_spot_flow_cell;
  owning_array<int> wetland_mask;
  owning_array<double> wetland_records;  // eight doubles per wetland id (layout: wetland_slot above)
  int num_wetlands = 0;                // wetland records 1..num_wetlands in wetland_records
  owning_array<double> ov_qx;          // discharge through the right face, m3/s (+ toward right)
  owning_array<double> ov_qy;          // discharge through the bottom face, m3/s (+ toward below)
  owning_array<double> ov_vol_x;       // volume through the right face over one ADE call, m3
  owning_array<double> ov_vol_y;       // volume through the bottom face over one ADE call, m3
  owning_array<double> ov_depth_change;  // change of depth in the last pass, m
  owning_array<double> ov_depth_pred;  // predicted depths of ADE-PC, m
  owning_array<double> ov_q_pred;      // predictor face discharges of ADE-PC, m3/s
  owning_array<double> ov_roughness;   // Manning n the routing uses this step
  owning_array<double> ov_roughness_map;  // Manning n from the map, table or uniform value
  owning_array<double> retention_depth;  // depression storage that does not flow, m
  owning_array<double> flood_depth_max;  // running maximum depth (flood grid), m
  owning_array<int> dike_mask;         // dike sides of the cell: 1 top, 2 right, 4 bottom, 8 left
  std::vector<lowspot_record> lowspots;  // [0..num_lowspots], element 0 unused
  int num_lowspots = 0;
  owning_array<int> boundary_type;     // overland boundary type, 0 for an ordinary cell
  owning_array<double> intercept_capacity;  // canopy interception storage capacity, mm
  owning_array<double> intercept_coeff;  // share of the rain caught once the storage is full
  owning_array<double> intercept_storage;  // water held in the canopy, mm
  double vol_interception = 0.0;       // run total of intercepted rain, m3

  // --- overland lakes
  owning_array<int> oland_lake_mask;   // lake number on the map, 0 for none
  owning_array<int> oland_lake_new;    // lake number now, 0 for none
  int num_olakes = 0;
  owning_array<oland_lake_record> olake_records;  // [1..num_olakes]
  double vol_from_olakes = 0.0;        // flow from overland lakes, m3

  // --- overland step
  int ov_sweep_order = 1;
  int ov_water_present = 0;            // some routed cell holds water
  int ov_flow_flag = 0;                // some routed cell has face flow
  int inf_redist_init = 0;             // the redistribution scheme needs its start values again
  double vol_discharge = 0.0;          // run total of the outlet volume, m3
  double vol_outlet_contam = 0.0;      // outlet volume for the overland constituent accounting, m3
  double vol_head_bdy_gain = 0.0;      // run total into the grid from head boundaries, m3
  double vol_head_bdy_loss = 0.0;      // run total out of the grid into head boundaries, m3
  // Boundary and interception volumes of the summaries (m3); _begin copies
  // are taken at event start.
  double vol_slope_bdy_loss = 0.0;
  double vol_slope_bdy_loss_begin = 0.0;
  double vol_head_bdy_loss_begin = 0.0;
  double vol_head_bdy_gain_begin = 0.0;
  double vol_to_slope_bdy = 0.0;
  double vol_to_head_bdy = 0.0;
  double vol_from_head_bdy = 0.0;
  double vol_q_bdy_gain = 0.0;
  double vol_from_q_bdy = 0.0;
  double vol_q_bdy_gain_begin = 0.0;
  double vol_q_bdy_loss = 0.0;
  double vol_to_q_bdy = 0.0;
  double vol_q_bdy_loss_begin = 0.0;
  double vol_q_bdy_unmet = 0.0;
  double vol_q_bdy_unmet_evt = 0.0;
  double vol_q_bdy_unmet_begin = 0.0;
  double vol_interception_begin = 0.0;
  double vol_interception_evt = 0.0;
  std::vector<ov_pump_record> ov_pumps;  // overland pumps (none are read at present)

  // --- infiltration: soil maps and Green-Ampt state per cell [0..n] and the constituent hand-off
  owning_array<double> surface_soil_moisture;
  owning_array<double> ksat;
  owning_array<double> cap_head;     // [0..n] capillary head of the wetting front (m)
  owning_array<double> area_reduction;  // [0..n] 1 - the AREA_REDUCTION map value
  owning_array<double> phi;           // porosity
  owning_array<double> pore_index;
  owning_array<double> thr;
  owning_array<double> field_cap;
  owning_array<double> thi;
  owning_array<double> infil_depth;    // m, cumulative
  owning_array<double> infil_depth_prev;  // m
  owning_array<double> fav;
  owning_array<double> infil_since_et;  // m
  owning_array<int> soiltype;
  owning_array<int> iter_pond_1;
  owning_array<int> iter_n;
  owning_array<int> no_wat_prof;
  owning_array<int> iter_i_less_k;
  owning_array<double> redist_theta;
  owning_array<double> wilting_point;
  owning_array<double> inf_depth_total;   // infiltrated depth over the whole run, m
  owning_array<double> upper_theta;       // upper-profile water content of the redistribution scheme
  owning_array<double> redist_depth;      // depth in the redistributing profile (F2), m
  owning_array<double> ga_moisture_deficit;  // (porosity - initial content) x capillary head, m; once per run
  owning_array<double> ml_wf_depth;       // wetting-front depth in the layered soil, cm
  // Per-step volumes for constituent transport, m3 (allocated by the constituent set-up).
  owning_array<double> infil_vol_cell;
  owning_array<double> exfil_vol_cell;
  owning_array<double> soil_exfil_vol;

  // --- state the alternating-direction scheme keeps for the whole run
  int ade_call_count = 0;              // calls so far
  double ade_interval = 0.0;           // overland interval of the stored constants, s
  double ade_cell_area = 0.0;          // gridsize^2, m2
  double ade_dt_over_area = 0.0;       // interval / gridsize^2, s/m2
  double ade_last_substep = 0.0;       // last sub-step used, s
  double ade_step_estimate = 0.0;      // longest stable sub-step after the last pass, s (0: none yet)
  int ade_halve_next = 0;              // the next sub-step is to be halved
  int ade_substeps_taken = 0;          // sub-steps the last interval took
  int ade_lead_taken = 0;              // direction of the last interval's first pass (0 x, 1 y)
  owning_array<double> ade_start_depth;  // depths at the start of the interval [0..n]
  owning_array<double> ade_face_k;     // gridsize / Manning n of each cell, refreshed every interval [0..n]
  // Connections of the grid for the single-sweep passes: 1 when every cell's
  // right and lower neighbours come after it and its left and upper ones
  // before it, -1 when not, 0 not yet looked at; and the largest step in cell
  // numbers between a cell and its neighbours across the faces of x and of y.
  int ade_sweep_order_ok = 0;
  int ade_reach_x = 0;
  int ade_reach_y = 0;
  // Runs of cells whose neighbour across the faces lies the same number of
  // cells away (first cell, step; step 0 where the links tell), of a
  // single-sweep grid: right, below, left and above.
  std::vector<std::pair<int, int>> ade_runs[4];
  // Fast-draining cells of a single-sweep grid that take several shorter
  // updates within a sub-step, per direction (0 x, 1 y): cell and drainage
  // rate (1/s) from the last sub-step; their marks [0..n] while a pass runs,
  // and beside them the cells whose face of the pass's direction meets a
  // marked cell (the marked cells and those before them); and the fastest
  // rate of the last sub-step (0: none yet).
  std::vector<std::pair<int, double>> ade_lanes[2];
  std::vector<unsigned char> ade_lane_mark;
  std::vector<unsigned char> ade_lane_near;
  std::vector<double> ade_face_rate;  // response rate of each cell's right or lower face in the last pass, 1/s [0..n]
  double ade_fastest_rate = 0.0;
  owning_array<double> ade_lake_acc;   // net volume moved into each channel lake [0..num_lakes]
  owning_array<double> ade_olake_acc;  // net volume moved into each overland lake [0..num_olakes]
  // The team of the time steps of an ADE grid, chosen between the run's team
  // for the grid (the first interval's) and one thread.
  team_choice ade_team;

  // --- explicit overland scheme: state kept for the whole run
  owning_array<double> exp_saved_depth;  // depths at the start of the interval [0..n]
  owning_array<double> exp_outflow_share;  // share of its outflow a cell can give this sub-step [0..n]
  owning_array<double> exp_lake_in;    // into each channel lake this interval [0..num_lakes], m3
  owning_array<double> exp_lake_out;   // out of each channel lake this interval, m3
  owning_array<double> exp_olake_acc;  // net volume moved into each overland lake [0..num_olakes]
  int exp_call_parity = 0;             // flips every call; 1: the y faces are swept first
  double exp_reduced_substep = 0.0;    // sub-step of the last division, s
  int exp_calls_left = 0;              // calls still to start with the reduced sub-step
  int exp_reduced_in_force = 0;        // the current call started with the reduced sub-step
  // The team of the time steps, chosen between the run's team for the grid
  // (the first interval's) and one thread.
  team_choice exp_team;

  // --- overland boundary conditions
  owning_array<double> ov_bound_value;  // current boundary value of each cell
  owning_array<double> ov_bound_param;  // slope, level, series index or rating-curve id
  std::vector<rating_curve_record> ov_rating_curve;  // [0..n], types 6 and 7
  owning_array<int> face_dir;          // [0..4] rating-curve faces: 1 out, -1 in, 0 none
  owning_array<double> face_head_diff;  // [0..4] head difference across each face, m
  int cellN[6] = {};                   // [1..4] top, right, bottom, left neighbours of the cell
  double ov_bound_area = 0.0;          // gridsize^2 of the flux calls, m2
  int ov_bound_update_calls = 0;       // value updates so far this run
  int ov_bound_apply_calls = 0;        // flux applications so far this run

  // --- overland point sources
  owning_array<double> ov_point_source_rate;  // inflow onto each cell, m3/s

  // --- overland lake extent scratch
  std::vector<int> olake_can_cell;     // candidate cells of the extent update
  std::vector<double> olake_can_value;  // their water surface or ground, m

  surface_fields() = default;
  surface_fields(const surface_fields&) = delete;
  surface_fields& operator=(const surface_fields&) = delete;
};
