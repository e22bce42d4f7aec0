// Fields of the model record for the channel constituents, the channel and
// lake sediment classes and their volume totals (m3 unless noted).
#pragma once

struct chan_sediment_fields {
  // --- channel constituents (per constituent and node, link or lake)
  double* q_node_mass = nullptr;           // ("q_node_mass")
  double* chan_point_conc = nullptr;       // ("chan_point_conc")
  double* chan_point_mass_flux = nullptr;  // ("chan_point_mass_flux")
  double* conc_qlat = nullptr;             // ("conc_qlat")
  double* chan_qlat_mass = nullptr;        // ("chan_qlat_mass")
  double* chan_nsm_source = nullptr;       // ("chan_nsm_source")
  double** qriv_mass = nullptr;            // ("qriv_mass")
  double* chan_disp = nullptr;             // ("chan_disp")
  double* chan_mass = nullptr;             // ("chan_mass")
  double* chan_gw_mass = nullptr;          // ("chan_gw_mass")
  double** lake_mass = nullptr;            // ("lake_mass")
  double** lake_conc = nullptr;            // ("lake_conc")
  double** lake_chan_exchange_mass = nullptr;  // ("lake_chan_exchange_mass")
  double** lake_ov_inflow_mass = nullptr;  // ("lake_ov_inflow_mass")
  double** lake_nsm_source = nullptr;      // ("lake_nsm_source")
  double* lake_precip_vol = nullptr;       // [0..lakes] rain onto each channel lake, pending for the lake transport
  double** chan_tot_node_mass = nullptr;   // ("chan_tot_node_mass")
  double* dissolved_chan_flux = nullptr;   // ("dissolved_chan_flux")
  double** attached_chan_flux = nullptr;   // ("attached_chan_flux")

  // --- channel and lake sediment
  int* snode = nullptr;                    // [0..n] ("snode")
  int* slink = nullptr;                    // [0..n] ("slink")
  double sand_size = 0.0;                  // working copy of SAND_SIZE
  double** qsmax = nullptr;                // ("qsmax")
  double** qsmax_total = nullptr;          // ("qsmax_total")
  int num_sand_classes = 0;                // sand sediment classes
  int num_fine_classes = 0;                // fine classes; bound of the fine-class channel transport
  double** sed_vol_overland_to_lake = nullptr;
  double** SS_vol_overland_to_lake = nullptr;
  double** SS_vol_lake_to_overland = nullptr;
  double** SS_vol_lake_settled = nullptr;
  double** SS_conc_lake = nullptr;
  double** SS_conc_vol_lake = nullptr;
  double** SS_vol_lake = nullptr;
  int* sand = nullptr;                     // [0..n] ("sand")
  double** SS_vol_chan_to_lake = nullptr;
  double** SS_vol_lake_to_chan = nullptr;
  double** GLOBAL_SS_vol_lake_to_chan = nullptr;
  double** GLOBAL_SS_vol_chan_to_lake = nullptr;
  double** GLOBAL_sed_vol_overland_to_lake = nullptr;
  double** GLOBAL_SS_vol_lake_to_overland = nullptr;
  double** GLOBAL_SS_vol_overland_to_lake = nullptr;
  double** GLOBAL_SS_vol_lake_settled = nullptr;
  double** lake_depo_vol = nullptr;
  double washload_settled_lakes = 0.0;     // total wash load settled in lakes
  double washload_into_lakes = 0.0;        // net wash load into lakes from overland
  double sand_to_chan = 0.0;               // total sand to channels from overland
  double evt_washload_into_lakes = 0.0;
  double evt_washload_settled_lakes = 0.0;
  int in_sed_loc_flag = 0;                 // working copy of the IN_SED_LOC flag
  int num_sed_locations = 0;               // sediment output locations of the IN_SED_LOC file
  int outlet_sed_tss_flag = 0;             // working copy of the OUTLET_SED_TSS flag
  int out_tss_loc_flag = 0;                // working copy of the OUT_TSS_LOC flag
  double** max_eros = nullptr;             // per link and node ("max_eros")
  double** new_bel = nullptr;              // ("new_bel")
  double** org_bel = nullptr;              // ("org_bel")
  double** SS_node_conc_vol = nullptr;     // ("SS_node_conc_vol")
  double washload_final = 0.0;             // wash load remaining in suspension
  double sand_outlet = 0.0;                // total sand outlet discharge
  double washload_outlet = 0.0;            // total wash-load outlet discharge
  double sand_chan_init = 0.0;             // initial sand in channels
  double sand_chan_final = 0.0;            // final sand in channels
  double sed_porosity = 0.0;               // working copy of SED_POROSITY
  double** ch_sand_vol0 = nullptr;         // channel sediment ("ch_sand_vol0")
  double evt_washload_init = 0.0;          // wash load in suspension at event start
  double evt_sand_chan_init = 0.0;         // sand in channels at event start
  double evt_washload_outlet = 0.0;        // event wash-load outlet discharge
  double evt_max_washload_rate = 0.0;      // m3/s, event maximum wash-load discharge rate
  double evt_sand_outlet = 0.0;            // event sand outlet discharge
  double evt_sand_to_chan = 0.0;           // event sand to channels from overland
  double** chan_sed_conc = nullptr;        // ("chan_sed_conc")
  double*** ch_sand_vol = nullptr;         // [node][link][0..n+1] sand volume by slot, m3; [n+1] erodible bed
  double*** ch_wash_vol = nullptr;         // [node][link][0..n] fine sediment in suspension, m3; total in [0]

  chan_sediment_fields() = default;
  ~chan_sediment_fields();
  chan_sediment_fields(const chan_sediment_fields&) = delete;
  chan_sediment_fields& operator=(const chan_sediment_fields&) = delete;
};
