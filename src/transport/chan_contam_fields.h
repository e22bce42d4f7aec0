// Fields of the model record for the dissolved constituents of the channels
// and channel lakes: the per-node and per-lake tables and pending masses, the
// working arrays of the transport step and its water-quality routing, and the
// per-constituent run and event totals (g in the pending arrays and tables,
// kg in the totals).
#pragma once

#include "base/base.h"

#include <vector>

// Amounts booked by the transport step for the constituent being moved, g;
// cleared after each constituent's totals are taken.
struct chan_interval_amounts {
  double outlet = 0.0, point = 0.0, decay = 0.0, lateral = 0.0, gw = 0.0;
  double nsm_gain = 0.0, nsm_loss = 0.0, sed = 0.0, cleanup = 0.0;
  double lake_chan_in = 0.0, lake_chan_out = 0.0, lake_ov_in = 0.0, lake_exchange = 0.0;
  double lake_precip = 0.0, lake_point = 0.0, lake_decay = 0.0, lake_gw = 0.0;
  double lake_nsm = 0.0, lake_sed = 0.0, lake_cut = 0.0, lake_cleanup = 0.0;
};

// Per-constituent totals of the channel and lake budgets, kg. One set holds
// the run, another the current event (cleared by the event start).
struct chan_mass_totals {
  owning_array<double> ov_in;        // lateral inflow from the overland plane
  owning_array<double> point;        // channel point sources
  owning_array<double> gw;           // stream-aquifer exchange, + into the streams
  owning_array<double> outlet;       // dissolved mass out of the outlet
  owning_array<double> decay;        // first-order decay in the channels
  owning_array<double> nsm_gain;     // nutrient kinetics, gains
  owning_array<double> nsm_loss;     // nutrient kinetics, losses (positive)
  owning_array<double> sed_exchange; // attached-to-dissolved exchange of the nodes
  owning_array<double> cleanup;      // removed by clearing dry or negative nodes (+ removed)
  owning_array<double> lake_to_chan; // lake outflow into the channels
  owning_array<double> chan_to_lake; // channel inflow into the lakes
  owning_array<double> lake_exchange;  // pending channel-lake exchange booked into the lakes
  owning_array<double> lake_ov_in;   // overland inflow into the lakes
  owning_array<double> lake_point;
  owning_array<double> lake_gw;
  owning_array<double> lake_precip;
  owning_array<double> lake_decay;
  owning_array<double> lake_nsm_gain;
  owning_array<double> lake_nsm_loss;
  owning_array<double> lake_sed_exchange;
  owning_array<double> lake_cut;     // lake sinks cut to the lake's mass
  owning_array<double> attached_in;   // attached mass arriving with the lateral sediment
  owning_array<double> attached_out;  // attached mass leaving by the outlet
  owning_array<double> lake_attached_in;   // attached mass into the lakes from the channels
  owning_array<double> lake_attached_ov_in;  // attached mass into the lakes from the overland plane
  owning_array<double> lake_cleanup;  // removed by clearing lakes left with a negative mass
  owning_array<double> lake_attached_settled;
};

struct chan_contam_fields {
  // --- constituent tables (stream_conc and stream_mass are the concentration
  // and mass tables; the dispersion rows of the nutrient species are borrowed)
  array2d<double> chan_disp_rows;        // [constituent][flat node] m2/s
  owning_array<double> chan_decay_rate;  // flat [constituent][node] first-order decay rate, 1/s
  owning_array<double> chan_outlet_mass; // [constituent] pending outlet mass, g
  int chan_contam_ready = 0;             // the channel constituent arrays exist
  // [constituent] rows of chan_qlat_mass, lent to the overland-channel
  // exchange through chan_qlat_mass_rows
  std::vector<double*> chan_qlat_mass_row_list;

  // --- lakes [constituent][lake]
  owning_array2d<double> lake_decay_coef;        // 1/s
  owning_array2d<double> lake_chan_inflow_mass;  // g, run sum of channel inflow
  owning_array2d<double> lake_chan_outflow_mass; // g, run sum of outflow to the channels
  owning_array2d<double> lake_point_mass;        // pending, g
  owning_array2d<double> lake_decay_mass;        // pending, g
  owning_array2d<double> lake_precip_mass;       // pending, g
  owning_array2d<double> lake_gw_mass;           // pending, g (+ into the lake)
  owning_array<double> lake_seepage_volume;      // [cell] pending lake-bed seepage, m3 (+ into the lake)
  // [stream cell][entry] stream-aquifer volume of each grid-stream entry since
  // the last channel transport step, m3, + into the stream (the groundwater
  // exchange fills it; the transport step clears it)
  owning_array2d<double> gst_gw_exchange_vol;
  double nsm_st_interval = 0.0;             // days of the last nutrient stream interval
  double chan_contam_decay_interval = 0.0;  // s of the last decay sub-step
  double chan_contam_outlet_interval = 0.0; // s of the last outlet sub-step
  double chan_contam_gw_interval = 0.0;     // s of the last stream-aquifer sub-step

  // --- working arrays of the transport step and the routing [flat node]
  owning_array<double> cw_conc, cw_mass, cw_disp, cw_rate;  // current constituent
  owning_array<double> cp_conc, cp_mass;   // predictor
  owning_array<double> cs_conc, cs_mass;   // start of the sub-step
  owning_array<double> cx_conc, cx_mass;   // start of the interval
  owning_array<double> cw_cleared;         // mass the last node update cleared, g
  owning_array<double> gw_share, gw_share_conc;  // grid-stream shares of each node and their groundwater concentration sums
  owning_array<double> adv_pred, disp_pred, adv_corr, disp_corr, adv_avg, disp_avg;
  owning_array<double> area_adt;           // [flat node] flow area interpolated in time, m2
  // flat copies of the interval's face volumes (m3) and flow areas at its
  // start and end (m2), taken once per routing call
  owning_array<double> route_qp, route_ao, route_a1;
  // per lake [0..lakes]
  owning_array<double> lw_conc, lw_mass, lw_rate, lw_vol, lx_conc, lx_mass, lw_in, lw_out;
  int route_nodes = 0;                     // flat nodes the working arrays hold
  int route_links = 0, route_node_rows = 0, route_lakes = 0;
  double route_cleanup = 0.0;              // clean-up of the last routing call, g (+ removed)
  double route_last_h = 0.0;               // last sub-step of the last call, s
  double route_start_h = 0.0;              // sub-step the last call started (or restarted) with, s
  int route_substeps = 0;                  // sub-steps of the last call
  int route_restarts = 0;                  // restarts of the last call
  int route_corrector_passes = 0;          // corrector passes of the last call

  // --- booking
  chan_interval_amounts chan_step_amounts;
  chan_mass_totals chan_run_totals;
  chan_mass_totals chan_event_totals;
  owning_array<double> lake_nsm_total;       // [constituent] kg, signed
  owning_array<double> GLOBAL_NSM_MASS_IN;   // [constituent] kg
  owning_array<double> GLOBAL_NSM_MASS_OUT;  // [constituent] kg
  owning_array<double> chan_mass_run_init;   // [constituent] kg in the channels at the run's start
  owning_array<double> lake_mass_run_init;   // [constituent] kg in the lakes at the run's start
  owning_array<double> chan_mass_error;      // percent, run summary
  owning_array<double> lake_mass_error;      // percent, run summary
  owning_array<double> chan_attached_final;  // kg attached to suspended channel sediment
  owning_array<double> chan_event_error;     // percent, event summary
  owning_array<double> lake_event_error;     // percent, event summary
  double nsm_dmdt_in_total = 0.0;   // nutrient kinetics rate totals of the run (the kinetics fill them)
  double nsm_dmdt_out_total = 0.0;

  // --- sediment-bound constituents (SEDIMENT_CONTAM)
  owning_array<double> chan_partition_coef;     // [constituent] L/kg
  owning_array<double> chan_node_fraction_dissolved;  // flat [constituent][node]
  owning_array<double> chan_node_sed_source_mass;     // flat, pending, g
  owning_array3d<double> chan_qlat_sed_mass;          // [constituent][flat node][class 0..n] pending, g
  owning_array3d<double> chan_sed_contam_node_conc;   // [constituent][flat node][class] g/m3 of sediment
  owning_array3d<double> chan_sed_fract_attached;     // [constituent][flat node][class]; 0 the sum
  owning_array2d<double> lake_tot_mass;               // [constituent][lake] g
  owning_array2d<double> lake_fraction_dissolved;
  owning_array2d<double> lake_sed_contam_source;      // pending, g
  owning_array2d<double> chan_lake_sed_source;        // pending, g
  owning_array2d<double> ov_lake_sed_source;          // pending, g
  owning_array2d<double> lake_settled_sed_mass;       // g
  owning_array3d<double> lake_sed_contam_conc;        // [constituent][lake][class]
  owning_array3d<double> lake_sed_fract_attached;     // [constituent][lake][ordinal]; 0 the sum
  owning_array<double> sed_move_out, sed_move_in;     // [flat node] attached mass out / lateral in, g

  chan_contam_fields() = default;
  chan_contam_fields(const chan_contam_fields&) = delete;
  chan_contam_fields& operator=(const chan_contam_fields&) = delete;
};
