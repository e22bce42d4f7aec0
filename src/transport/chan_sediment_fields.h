// Fields of the model record for the channel constituents, the channel and
// lake sediment classes and their volume totals (m3 unless noted).
#pragma once

#include "base/base.h"

struct chan_sediment_fields {
  // --- channel constituents (per constituent and node, link or lake)
  owning_array<double> q_node_mass;        // ("q_node_mass")
  owning_array<double> chan_point_conc;    // ("chan_point_conc")
  owning_array<double> chan_point_mass_flux;  // ("chan_point_mass_flux")
  owning_array<double> conc_qlat;          // ("conc_qlat")
  owning_array<double> chan_qlat_mass;     // ("chan_qlat_mass")
  owning_array<double> chan_nsm_source;    // ("chan_nsm_source")
  owning_array2d<double> qriv_mass;        // ("qriv_mass")
  owning_array<double> chan_disp;          // ("chan_disp")
  owning_array<double> chan_mass;          // ("chan_mass")
  owning_array<double> chan_gw_mass;       // ("chan_gw_mass")
  owning_array2d<double> lake_mass;        // ("lake_mass")
  owning_array2d<double> lake_conc;        // ("lake_conc")
  owning_array2d<double> lake_chan_exchange_mass;  // ("lake_chan_exchange_mass")
  owning_array2d<double> lake_ov_inflow_mass;  // ("lake_ov_inflow_mass")
  owning_array2d<double> lake_nsm_source;  // ("lake_nsm_source")
  owning_array<double> lake_precip_vol;    // [0..lakes] rain onto each channel lake, pending for the lake transport
  owning_array2d<double> chan_tot_node_mass;  // ("chan_tot_node_mass")
  owning_array<double> dissolved_chan_flux;  // ("dissolved_chan_flux")
  owning_array2d<double> attached_chan_flux;  // ("attached_chan_flux")

  // --- channel and lake sediment
  owning_array<int> snode;                 // [0..n] ("snode")
  owning_array<int> slink;                 // [0..n] ("slink")
  double sand_size = 0.0;                  // working copy of SAND_SIZE
  owning_array2d<double> qsmax;            // ("qsmax")
  owning_array2d<double> qsmax_total;      // ("qsmax_total")
  int num_sand_classes = 0;                // sand sediment classes
  int num_fine_classes = 0;                // fine classes; bound of the fine-class channel transport
  owning_array2d<double> sed_vol_overland_to_lake;
  owning_array2d<double> SS_vol_overland_to_lake;
  owning_array2d<double> SS_vol_lake_to_overland;
  owning_array2d<double> SS_vol_lake_settled;
  owning_array2d<double> SS_conc_lake;
  owning_array2d<double> SS_conc_vol_lake;
  owning_array2d<double> SS_vol_lake;
  owning_array<int> sand;                  // [0..n] ("sand")
  owning_array2d<double> SS_vol_chan_to_lake;
  owning_array2d<double> SS_vol_lake_to_chan;
  owning_array2d<double> GLOBAL_SS_vol_lake_to_chan;
  owning_array2d<double> GLOBAL_SS_vol_chan_to_lake;
  owning_array2d<double> GLOBAL_sed_vol_overland_to_lake;
  owning_array2d<double> GLOBAL_SS_vol_lake_to_overland;
  owning_array2d<double> GLOBAL_SS_vol_overland_to_lake;
  owning_array2d<double> GLOBAL_SS_vol_lake_settled;
  owning_array2d<double> lake_depo_vol;
  double washload_settled_lakes = 0.0;     // total wash load settled in lakes
  double washload_into_lakes = 0.0;        // net wash load into lakes from overland
  double sand_to_chan = 0.0;               // total sand to channels from overland
  double evt_washload_into_lakes = 0.0;
  double evt_washload_settled_lakes = 0.0;
  int in_sed_loc_flag = 0;                 // working copy of the IN_SED_LOC flag
  int num_sed_locations = 0;               // sediment output locations of the IN_SED_LOC file
  int outlet_sed_tss_flag = 0;             // working copy of the OUTLET_SED_TSS flag
  int out_tss_loc_flag = 0;                // working copy of the OUT_TSS_LOC flag
  owning_array2d<double> max_eros;         // per link and node ("max_eros")
  owning_array2d<double> new_bel;          // ("new_bel")
  owning_array2d<double> org_bel;          // ("org_bel")
  owning_array2d<double> SS_node_conc_vol;  // ("SS_node_conc_vol")
  double washload_final = 0.0;             // wash load remaining in suspension
  double sand_outlet = 0.0;                // total sand outlet discharge
  double washload_outlet = 0.0;            // total wash-load outlet discharge
  double sand_chan_init = 0.0;             // initial sand in channels
  double sand_chan_final = 0.0;            // final sand in channels
  double sed_porosity = 0.0;               // working copy of SED_POROSITY
  owning_array2d<double> ch_sand_vol0;     // channel sediment ("ch_sand_vol0")
  double evt_washload_init = 0.0;          // wash load in suspension at event start
  double evt_sand_chan_init = 0.0;         // sand in channels at event start
  double evt_washload_outlet = 0.0;        // event wash-load outlet discharge
  double evt_max_washload_rate = 0.0;      // m3/s, event maximum wash-load discharge rate
  double evt_sand_outlet = 0.0;            // event sand outlet discharge
  double evt_sand_to_chan = 0.0;           // event sand to channels from overland
  owning_array2d<double> chan_sed_conc;    // ("chan_sed_conc")
  owning_array3d<double> ch_sand_vol;      // [node][link][0..n+1] sand volume by slot, m3; [n+1] erodible bed
  owning_array3d<double> ch_wash_vol;      // [node][link][0..n] fine sediment in suspension, m3; total in [0]

  // --- channel sediment exchange and transport, sized by setup_chan_sediments
  owning_array3d<double> qlat_sed;         // [node][link][class 0..n] lateral sediment of the step, m3
  owning_array3d<double> qlat_tot_sed;     // [node][link][class 0..n] lateral sediment of the run, m3
  owning_array<double> chan_sed_in;        // [class 0..n] run total into the channels, m3; [0] fine classes
  owning_array<double> evt_chan_sed_in;    // [class 0..n] the same for the event
  owning_array<double> sand_in_by_slot;    // [slot 0..sand+1] lateral sand of the step, m3
  owning_array<double> sand_out_rate;      // [slot 0..sand+1] sand leaving the outlet, m3/s
  owning_array<double> wash_out_rate;      // [fine 0..fine] fines leaving the outlet, m3/s; total in 0
  owning_array<double> sand_out_vol;       // [slot 0..sand+1] run total of sand out, m3
  owning_array<double> wash_out_vol;       // [fine 0..fine] run total of fines out, m3
  owning_array<double> chan_wash_cleanup;  // [fine 0..fine] fines cleared from dry or negative nodes, m3 (+ removed)
  owning_array<double> sand_qs;            // [flat node] signed sand discharge, m3/s
  owning_array2d<double> advect_flux;      // [flat node][fine 0..fine] face fluxes of the fines, m3
  owning_array2d<double> temp_conc;        // [flat node][fine 0..fine] predicted concentrations
  owning_array2d<double> temp_flux;        // [flat node][fine 0..fine] predictor face fluxes, m3
  owning_array3d<double> temp_mass;        // [node][link][fine 0..fine] predicted volumes, m3
  owning_array<double> wash_drawn;         // [fine 0..fine] volume drawn back from a junction node, m3
  owning_array<double> lake_settle_vol;    // [fine 0..fine] water cleared by settling in one lake and step, m3
  owning_array<double> lake_chan_sand;     // [lake 0..lakes] sand the channels brought to each lake, m3; total in 0
  // [lake 0..lakes][0..6] lake values at the event start: suspended, to and
  // from the channels, from overland, settled, channel sand, bank sand
  owning_array2d<double> evt_lake_sed_base;
  double evt_wash_cleanup_start = 0.0;     // channel wash-load clean-up total at the event start, m3
  owning_array<double> lake_bank_sand;     // [lake 0..lakes] overland sand settled at lake edges, m3; total in 0

  chan_sediment_fields() = default;
  chan_sediment_fields(const chan_sediment_fields&) = delete;
  chan_sediment_fields& operator=(const chan_sediment_fields&) = delete;
};
