// Fields of the model record that the surface code allocates or fills.
#pragma once

#include <vector>

struct time_series;
struct elevation_series;

// One overland lake (lake number k at olake_records[k], k = 1..num_olakes).
struct oland_lake_record {
  double wse = 0.0;       // water-surface elevation now, m
  double wse_init = 0.0;  // initial water-surface elevation from the lake file, m; floor of wse
  double volume = 0.0;    // lake volume, m3
  double inflow = 0.0;    // net volume delivered since the last extent update, m3 (+ in)
  double rain_volume = 0.0;  // rain onto the lake in the current step, m3 (rain step)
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

struct surface_fields {
  // --- per-cell overland state [0..n], element 0 unused
  double* ov_depth = nullptr;         // water depth on the cell, m
  double* ov_depth_old = nullptr;
  double* ov_depth_aux = nullptr;
  double* slope_x = nullptr;
  double* slope_y = nullptr;
  int* rightcon = nullptr;
  int* belowcon = nullptr;
  int* leftcon = nullptr;
  int* abovecon = nullptr;
  int* low_spot_flow_cell = nullptr;
  int* wetland_mask = nullptr;
  double* wetland_records = nullptr;   // eight doubles per wetland id (layout: wetland_slot above)
  int num_wetlands = 0;                // wetland records 1..num_wetlands in wetland_records
  double* ov_qx = nullptr;             // discharge through the right face, m3/s (+ toward right)
  double* ov_qy = nullptr;             // discharge through the bottom face, m3/s (+ toward below)
  double* ov_vol_x = nullptr;          // volume through the right face over one ADE call, m3
  double* ov_vol_y = nullptr;          // volume through the bottom face over one ADE call, m3
  double* ov_depth_change = nullptr;   // change of depth in the last pass, m
  double* ov_depth_pred = nullptr;     // predicted depths of ADE-PC, m
  double* ov_q_pred = nullptr;         // predictor face discharges of ADE-PC, m3/s
  double* ov_roughness = nullptr;      // Manning n the routing uses this step
  double* ov_roughness_map = nullptr;  // Manning n from the map, table or uniform value
  double* retention_depth = nullptr;   // depression storage that does not flow, m
  double* flood_depth_max = nullptr;   // running maximum depth (flood grid), m
  int* dike_mask = nullptr;            // dike sides of the cell: 1 top, 2 right, 4 bottom, 8 left
  std::vector<lowspot_record> lowspots;  // [0..num_lowspots], element 0 unused
  int num_lowspots = 0;
  int* boundary_type = nullptr;        // overland boundary type, 0 for an ordinary cell
  double* intercept_capacity = nullptr;  // canopy interception storage capacity, mm
  double* intercept_coeff = nullptr;     // share of the rain caught once the storage is full
  double* intercept_storage = nullptr;   // water held in the canopy, mm
  double vol_interception = 0.0;       // run total of intercepted rain, m3

  // --- overland lakes
  int* oland_lake_mask = nullptr;      // lake number on the map, 0 for none
  int* oland_lake_new = nullptr;       // lake number now, 0 for none
  int num_olakes = 0;
  oland_lake_record* olake_records = nullptr;  // [1..num_olakes]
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
  double* surface_soil_moisture = nullptr;
  double* ksat = nullptr;
  double* phi = nullptr;              // porosity
  double* pore_index = nullptr;
  double* thr = nullptr;
  double* field_cap = nullptr;
  double* thi = nullptr;
  double* infil_depth = nullptr;       // m, cumulative
  double* infil_depth_prev = nullptr;  // m
  double* fav = nullptr;
  double* infil_since_et = nullptr;    // m
  int* soiltype = nullptr;
  int* iter_pond_1 = nullptr;
  int* iter_n = nullptr;
  int* no_wat_prof = nullptr;
  int* iter_i_less_k = nullptr;
  double* redist_theta = nullptr;
  double* wilting_point = nullptr;
  double* inf_depth_total = nullptr;      // infiltrated depth over the whole run, m
  double* upper_theta = nullptr;          // upper-profile water content of the redistribution scheme
  double* redist_depth = nullptr;         // depth in the redistributing profile (F2), m
  double* ga_moisture_deficit = nullptr;  // (porosity - initial content) x capillary head, m; once per run
  double* ml_wf_depth = nullptr;          // wetting-front depth in the layered soil, cm
  // Per-step volumes for constituent transport, m3 (allocated by the constituent set-up).
  double* infil_vol_cell = nullptr;
  double* exfil_vol_cell = nullptr;
  double* soil_exfil_vol = nullptr;

  // --- state the alternating-direction scheme keeps for the whole run
  int ade_call_count = 0;              // calls so far
  double ade_interval = 0.0;           // overland interval of the stored constants, s
  double ade_cell_area = 0.0;          // gridsize^2, m2
  double ade_dt_over_area = 0.0;       // interval / gridsize^2, s/m2
  double ade_last_substep = 0.0;       // last sub-step used, s
  int ade_halve_next = 0;              // the next sub-step is to be halved
  double* ade_start_depth = nullptr;   // depths at the start of the interval [0..n]
  double* ade_ref_depth = nullptr;     // depths before the current pass [0..n]
  double* ade_lake_acc = nullptr;      // net volume moved into each channel lake [0..num_lakes]
  double* ade_olake_acc = nullptr;     // net volume moved into each overland lake [0..num_olakes]

  surface_fields() = default;
  ~surface_fields();
  surface_fields(const surface_fields&) = delete;
  surface_fields& operator=(const surface_fields&) = delete;
};
