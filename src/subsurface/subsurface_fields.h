// Fields of the model record that the subsurface code allocates or fills.
#pragma once

#include "base/base.h"

#include <string>
#include <vector>

// The two linear stores of the conceptual groundwater model (mm; rates are
// the share of a store drained per hour).
struct congw_state_record {
  double slow_max = 0.0;
  double fast_max = 0.0;
  double slow_rate = 0.0;
  double fast_rate = 0.0;
  double slow_content = 0.0;
  double fast_content = 0.0;
  double underflow_percent = 0.0;  // read and limited; takes no part in the step
  double outflow = 0.0;            // both stores' outflow in the last step
  double max_outflow = 0.0;        // slow_max x slow_rate + fast_max x fast_rate
};

// Soil column, Richards solver, saturated groundwater, the run and event
// volumes of the subsurface balance, and the two lumped models (Sacramento
// soil-moisture accounting and the conceptual groundwater stores).
// The arrays are owning arrays: they go with the record.
struct subsurface_fields {
  // --- soil column and layered soils
  int inf_layered_soil = 0;          // infiltration method 3
  int inf_richards = 0;              // infiltration method 4
  int richards_soil_count = 0;       // soil types of the Richards soil table
  owning_array2d<double> THETA_ML;   // [0..n][0..4] layered-soil water contents
  owning_array<double> recharge;     // [0..n] cm leaving the column bottom since the gw step took it
  owning_array<double> recharge_cum;  // [0..n] cm cumulative recharge
  owning_array<double> layer1_outflow;  // [0..n] cm cumulative flow upper -> lower soil zone
  owning_array<double> layer2_outflow;  // [0..n] cm cumulative flow out of the lower zone
  owning_array<double> column_water;   // cm
  owning_array<double> layer1_water;   // cm
  owning_array<double> layer2_water;   // cm
  owning_array<double> soil_column_depth;  // cm
  double avg_fav = 0.0;              // watershed mean infiltration rate (non-lake cells)
  double avg_bottom_fav = 0.0;       // watershed mean recharge (non-lake cells)
  double event_recharge_sum = 0.0;   // cm, sum over cells at event end
  // Evapotranspiration drawn from the soil column.
  owning_array<double> pet_rate;     // [0..n] potential rate, cm/s
  owning_array<double> et_demand;    // [0..n] rate with canopy resistance and area reduction, cm/s
  owning_array<double> pond_evap;    // [0..n] cumulative evaporation of ponded water, cm

  // --- Richards soil tables per cell and soil node
  int richards_upper_option = 0;
  int richards_iter_max = 0;
  double richards_weight = 0.0;
  int richards_k_option = 0;
  int richards_c_option = 0;
  double richards_dtheta_max = 0.0;
  double richards_mass_error = 0.0;  // percent
  double richards_evap_depth = 0.0;  // m
  owning_array2d<double> PHEAD;
  owning_array2d<double> KHEAD;
  owning_array2d<double> THETA;
  owning_array2d<double> WATCAP;
  owning_array2d<double> WATFLUX;
  owning_array2d<double> SOURCE;
  owning_array2d<double> KS;
  owning_array2d<double> DZ;
  owning_array2d<double> thehac;
  owning_array2d<double> BChc;
  owning_array2d<double> BP;
  owning_array2d<double> LAM;
  owning_array2d<double> THETAS;
  owning_array2d<double> THETAR;
  owning_array2d<double> THETAWP;
  owning_array2d<double> THETAFC;
  owning_array2d<double> ALPHA;
  owning_array2d<double> BETA;
  owning_array2d<double> AHAV;
  owning_array2d<double> BHAV;
  owning_array<int> num1;            // [0..151] node counts of the Richards soil types
  owning_array<int> num2;
  owning_array<int> num3;
  owning_array<int> numcells;
  owning_array<int> numtot;
  // [0..n] surface condition of each column: 1 flux, 2 ponded head, 3 ponded
  // on a saturated top node
  owning_array<int> bound_type;
  owning_array<double> net_soil_infil;  // [0..n] net infiltration into the Richards column since the event start, m
  owning_array<double> richards_dt;  // [0..n] Richards time step of each column, h
  double richards_water_total = 0.0; // sum of THETA x DZ over the soil nodes, cm
  int richards_max_nodes = 0;        // width of the column tables: the largest numtot + 2
  owning_array<double> root_depth;   // [0..n] root depth of each column, m
  owning_array<double> richards_col_ks;     // [0..n] depth-weighted soil conductivity, cm/h
  owning_array<double> richards_col_depth;  // [0..n] soil depth of the column, cm
  // Work rows of the column solver, [0..richards_max_nodes], shared from cell to cell.
  owning_array<double> rich_h_saved;     // heads at the start of a sub-step
  owning_array<double> rich_theta_saved;  // contents at the start of a sub-step
  owning_array<double> rich_h_prev;      // heads of the previous Picard iterate
  owning_array<double> rich_k_face;      // conductivity at the top face of each node, cm/h
  owning_array<double> rich_lower;       // the tridiagonal system
  owning_array<double> rich_diag;
  owning_array<double> rich_upper;
  owning_array<double> rich_rhs;

  // --- saturated groundwater
  std::string adjusted_elev_map_name;
  int adjust_elev_flag = 0;
  double gw_timestep = 0.0;
  int gw_assign_theta = 0;
  int gw_simulation = 0;
  int gw_hycond_map_flag = 0;
  int gw_porosity_map_flag = 0;
  int gw_unif_porosity_flag = 0;
  int gw_unif_hycond_flag = 0;
  int gw_sweep_order = 1;           // alternated 1/2 by every groundwater solve
  int gw_event_step_count = 0;      // groundwater steps of the current event (event start: 0)
  double gw_event_start_recharge = 0.0;  // cm summed over cells: recharge waiting for the
                                         // aquifer at the event start (it left the soil before)
  int gw_lsor_dir = 0;
  double gw_relax_coeff = 1.0;      // working copy of GW_RELAX_COEFF
  double gw_unif_porosity = 0.0;
  double gw_leakage_rate = 0.0;
  double gw_lsor_con = 0.0;
  double gw_unif_hycond = 0.0;
  int channel_water_flag = 0;        // the channel holds water to be routed
  int gw_stream_mode = 0;            // last stream-aquifer result of the step's own exchange (no routing)
  int storm_mode = 0;                // a long-term run has gone over to its storm step (event start clears it)
  double storm_timestep_seconds = 0.0;  // the run's storm step, s
  int storm_soil_reinit_done = 0;    // the redistribution soil state was taken from the zones once this run
  owning_array<double> gw_head_prev;  // [0..n] m head before the solve of the step
  double single_unsat_sat = 0.0;
  owning_array2d<double> qriv;
  owning_array2d<double> av_qriv;
  owning_array2d<double> qriv_computed;  // qriv as the exchange gave it, before routing cut a drying node's loss
  owning_array<int> gwbound;         // [0..n]
  owning_array<int> og_gwbound_type;  // [0..n]
  owning_array<int> yes_exfil;       // [0..n]
  int exfiltration_flag = 0;         // some cell's water table reaches the surface
  owning_array<double> gw_exfiltration;  // [0..n] m out of the aquifer onto the surface since the last solve (- = leakage down)
  owning_array<double> aquifer_porosity;       // [0..n]
  owning_array<double> unsat_drainable_porosity;  // [0..n] single_unsat_sat x aquifer_porosity
  owning_array<double> aquifer_bottom_elev;    // [0..n] m
  owning_array<double> water_table_elev;       // [0..n] m
  double aquifer_delta_z = 0.0;
  int gw_well_level_flag = 0;
  int well_count = 0;                // wells of the well-level output (well_row, well_column 1..n)
  owning_array<int> well_row;
  owning_array<int> well_column;
  int gw_output_flag = 0;
  int satsource_output_flag = 1;
  double k_river = 0.0;
  double m_river = 1.0;             // working copy of M_RIVER
  int gw_fluxboundtable_flag = 0;
  int water_table_flag = 0;
  int use_wells = 0;                 // USE_WELLS: pumping from the WELL_TABLE wells
  int water_table_read = 0;          // the set-up has read the initial water table
  int wells_active = 0;              // the active well list sets the pumping of every interval
  int static_flux_count = 0;         // rows of the static flux table (m3/day)
  int dynamic_well_count = 0;        // cells of type 3 in the boundary map (solved as ordinary cells)

  // Per-cell aquifer arrays of the saturated solver [0..n] (element 0 = no cell).
  owning_array<double> gw_static_flux;  // m/s per unit area, + = withdrawal
  owning_array<double> gw_kx;        // m/s along the grid columns (x)
  owning_array<double> gw_ky;        // m/s along the grid rows (y)
  owning_array<double> gw_dx;        // m
  owning_array<double> gw_dy;        // m
  owning_array<double> gw_storage;   // storage coefficient of the interval
  owning_array<double> gw_tx;        // m2/s transmissivity of the current iterate
  owning_array<double> gw_ty;
  owning_array<double> gw_sat_thickness;  // m
  owning_array<double> gw_sink_rate;  // m/s net outflow per unit area (+ = loss)
  owning_array<double> gw_pumping;   // m/s per unit area (+ = withdrawal)
  owning_array<double> gw_well_rate;  // m/s per unit area the wells asked for this interval, before any cut
  owning_array<double> gw_well_deficit;  // m3 of the last solve that each well's cell could not give it
  owning_array<double> gw_well_pumped;   // m3 each cell's wells have been booked with over the run
  owning_array<double> gw_leakage;   // m/s deep leakage per unit area
  owning_array<double> gw_bound_flux;  // m3 into the aquifer through each held cell (summed until booked)
  owning_array<double> gw_coef_north;  // 1/s conductances to the four neighbours
  owning_array<double> gw_coef_south;
  owning_array<double> gw_coef_east;
  owning_array<double> gw_coef_west;
  owning_array<double> gw_coef_centre;  // 1/s diagonal
  owning_array<double> gw_rhs;       // m/s right-hand side
  owning_array<double> gw_tri_upper;  // one packed line of the system (entries 1..m)
  owning_array<double> gw_tri_diag;
  owning_array<double> gw_tri_lower;
  owning_array<double> gw_tri_rhs;
  owning_array<double> gw_sweep_prev;  // m head before the latest line update
  owning_array<double> gw_substep_head;  // m head at the start of the current sub-step
  owning_array<double> gw_prev_iterate;  // m head of the previous Picard pass
  owning_array<int> gw_line_cells;   // cell numbers of one line of the line iteration
  double gw_richards_exchange = 0.0;  // cm re-injected over the remaining sub-steps of the last solve
  // Of the last solve, m3: the change of the aquifer's water (each sub-step's
  // head change at the storage coefficient it was solved with), and the water
  // the head floor added beyond what the wells of the lifted cells did not get.
  double gw_solve_storage_change = 0.0;
  double gw_solve_floor_water = 0.0;
  double gw_floor_water_vol = 0.0;  // m3 the head floor added over the run (cells without a well)
  int gw_lsor_sweep_limit = 100000;   // line sweeps allowed to one linear solve
  long long gw_lsor_sweeps = 0;       // line sweeps of the run so far (every cell once per sweep)
  // Exchange volumes that other steps hand the solver (m3 per cell since the
  // last solve, + = out of the aquifer); null when no step fills them.
  owning_array<double> chan_seep_vol;     // to the channel (filled by channel routing)
  owning_array<double> lake_seep_vol;     // to a channel lake through its bed
  owning_array<double> cell_tile_volume;  // to tile drains of the storm-drain network
  // Stream-aquifer exchange per unit channel length, m2/s (+ = into the
  // channel): of every grid-stream entry [stream cell][entry], and of the
  // channel-lake bed under every lake cell [0..n].
  owning_array2d<double> gst_qriv;
  owning_array<double> lake_seep_rate;

  // --- subsurface volumes (m3 unless noted)
  double vol_gw_to_unsat_evt = 0.0;
  double vol_gw_to_chan = 0.0;
  double vol_chan_to_gw = 0.0;
  double vol_chan_lateral_inflow = 0.0;
  double vol_chan_lateral_inflow_begin = 0.0;  // event-start copies of the channel lateral volumes
  double vol_chan_lateral_outflow = 0.0;        // run total of overbank flow out of the channels, m3
  double vol_chan_lateral_outflow_begin = 0.0;
  double vol_gw_to_river_begin = 0.0;
  double vol_river_to_gw_begin = 0.0;
  double vol_gw_to_river = 0.0;
  double vol_river_to_gw = 0.0;
  double vol_gw_to_lakes = 0.0;
  double vol_lakes_to_gw = 0.0;
  double vol_gw_to_lakes_total = 0.0;
  double vol_lakes_to_gw_total = 0.0;
  double gw_total_inputs = 0.0;
  double gw_vol_start = 0.0;
  // Saturated storage, cm summed over cells: (head - bottom) x porosity x 100
  // at the start, then changed by each step's head changes at the storage
  // coefficients its solve used.
  double gw_storage_total = 0.0;
  double subsurface_water_total = 0.0;  // gw_storage_total + the unsaturated storage sum
  owning_array<double> gw_unsat_exchange;  // [0..n] cm exchanged between soil column and aquifer since the last solve (+ = into the aquifer)
  double pumping_vol_evt = 0.0;      // pumping of the current event, m3
  double gw_unsat_to_sat_vol = 0.0;
  double gw_recharge_vol = 0.0;
  double gw_deep_leakage_vol = 0.0;
  double gw_pumping_vol = 0.0;
  double gw_boundary_flux_vol = 0.0;
  double vol_net_infil_soil = 0.0;
  double vol_gw_recharge_evt = 0.0;
  double vol_soil_init_evt = 0.0;
  double vol_soil_final = 0.0;
  double vol_column_water_init = 0.0;
  double vol_soil_init = 0.0;
  double vol_unsat_downward = 0.0;
  double vol_et_from_gw = 0.0;
  double vol_subsurface_evt_start = 0.0;
  double vol_subsurface_evt_end = 0.0;
  double xy_bdy_gain_vol = 0.0;
  double xy_bdy_loss_vol = 0.0;
  double vol_xy_bdy_gain_evt = 0.0;
  double vol_xy_bdy_loss_evt = 0.0;

  // --- Sacramento soil-moisture accounting
  int sacramento_flag = 0;
  double sacramento_interval_seconds = 3600.0;
  double sacramento_interval_days = 1.0 / 24.0;
  double sacramento_next_time = 0.0;
  double sacramento_last_time = 0.0;
  int sac_step_count = 0;
  double sac_infil_last = 0.0;        // sac_infil_input at the last hourly step, m
  double sac_step_input_mm = 0.0;     // water entering the store in the last step, mm
  double sac_step_et_mm = 0.0;        // actual evapotranspiration of the last step, mm
  double sac_step_deep_mm = 0.0;      // deep recharge of the last step (0), mm
  double uztwc_init = 0.0;           // mm
  double uzfwc_init = 0.0;
  double lztwc_init = 0.0;
  double lzfpc_init = 0.0;
  double lzfsc_init = 0.0;
  int topo_index = 0;
  int num_basins = 0;
  std::vector<double> topo_index_cells;  // [0..n] topographic index by cell number
  double sac_baseflow_vol = 0.0;
  double sac_infil_vol = 0.0;
  double sac_et_vol = 0.0;          // Sacramento evapotranspiration of the event, m3
  double sac_infil_input = 0.0;     // m of infiltrated depth handed to the Sacramento model
  double sac_init_storage_mm = 0.0;
  double sac_pet_mm = 0.0;
  double sac_aet_mm = 0.0;
  double sac_rain_mm = 0.0;
  double sac_deep_recharge_mm = 0.0;
  double sac_subsurface_runoff_mm = 0.0;
  double sac_baseflow_total = 0.0;   // run total of Sacramento base flow into the channels, m3
  // Outflow the store has given and the channels and lakes not yet received
  // (the rest of the hour's volume), and the run total they did receive, m3.
  double sac_baseflow_in_transit = 0.0;
  double sac_baseflow_delivered = 0.0;
  double sac_vol_init_mm = 0.0;      // Sacramento storage, rain and ET totals of the run, mm
  double sac_vol_precip_mm = 0.0;
  double sac_vol_et_mm = 0.0;

  // --- conceptual groundwater stores
  int conceptual_gw_flag = 0;
  double congw_interval_seconds = 3600.0;
  double congw_interval_days = 1.0 / 24.0;
  double congw_next_time = 0.0;
  double congw_last_time = 0.0;
  double congw_input = 0.0;           // m of infiltrated depth summed over the cells (cumulative)
  double congw_input_last = 0.0;      // congw_input at the last hourly step, m
  int congw_step_count = 0;
  double congw_step_input_mm = 0.0;   // recharge of the last step, mm
  double congw_slow_out_mm = 0.0;     // slow and fast outflow of the last step, mm
  double congw_fast_out_mm = 0.0;
  double congw_init_storage_mm = 0.0; // both stores at the first step, mm
  double congw_input_total_mm = 0.0;  // run totals of recharge and outflow, mm
  double congw_outflow_total_mm = 0.0;
  double cgw_baseflow_total = 0.0;    // run total of the stores' outflow delivered to the channels, m3
  double cgw_baseflow_in_transit = 0.0;  // outflow given by the stores, not yet delivered, m3
  double cgw_baseflow_begin = 0.0;    // its value at the event start
  double vol_cgw_to_chan = 0.0;       // the event's share, m3
  congw_state_record congw_state;
  std::vector<double> upslope_area_cells;  // [0..n] upslope area by cell number, m2
  owning_array2d<double> gst_cgw_weight;   // [stream cell][entry] share of the stores' outflow
  // Per link [0..num_links]: largest, smallest and second-largest upslope
  // area of its cells, the area it drains itself (m2) and its weight factor.
  owning_array<double> cgw_link_max_area;
  owning_array<double> cgw_link_min_area;
  owning_array<double> cgw_link_second_area;
  owning_array<double> cgw_link_own_area;
  owning_array<double> cgw_link_factor;

  subsurface_fields() = default;
  subsurface_fields(const subsurface_fields&) = delete;
  subsurface_fields& operator=(const subsurface_fields&) = delete;
};
