// Fields of the model record that the transport code allocates or fills.
#pragma once

#include "base/base.h"

#include <memory>
#include <string>

#include "transport/chan_contam_fields.h"
#include "transport/chan_sediment_fields.h"
#include "transport/constituent_accounts.h"
#include "transport/ov_constituent_fields.h"

// The overland sediment record; the sediment set-up creates it (and its
// further arrays), and it goes with the record.
struct sed_data {
  owning_array2d<double> ov_qsvol;  // [cell][class 0..n] net deposition (deposited - eroded), m3; total in 0
  // [cell 0..n][class 0..n][0..4] sediment volumes, m3: 1 eroded (negative),
  // 2 in suspension, 3 deposited and loose, 4 routed out at the outlet
  owning_array3d<double> vol_sed;
  owning_array2d<double> tot_sed;  // [class 0..n][0..4] grid totals of the vol_sed quantities, m3
  double outlet_sed_vol = 0.0;       // m3 (all classes) out at the overland outlet in the latest step
  owning_array<double> sed_sg;       // [class 1..n] specific gravity
  owning_array<double> sed_diam;     // [class 1..n] particle diameter, mm
  owning_array<double> rain_detach_coef;   // [cell] rain-splash detachment coefficient
  owning_array<double> flow_detach_coef;   // [cell] flow detachment coefficient
  owning_array<double> flow_detach_exp;    // [cell] flow detachment exponent
  owning_array<double> crit_shear_stress;  // [cell] critical shear stress, N/m2
  owning_array<double> transport_coef;     // [cell] transport capacity multiplier
  // [cell][class 1..n][0..4] class fractions: 1 parent soil, 2 suspended
  // (last x transfer), 0 suspended (last y transfer), 3 deposited
  owning_array3d<double> sed_fract;
  owning_array<double> cap_x;        // [cell] capacity of the last x transfer, m3 per step
  owning_array<double> cap_y;        // [cell] capacity of the last y transfer, m3 per step
  owning_array<double> ov_qsmax_peak;  // [cell] sediment flux map values
  owning_array2d<double> ov_qsmax;   // [cell][class 0..n] flux leaving the cell, m3/s
  owning_array2d<double> ov_qsconc;  // [cell][class 0..n] suspended volume after the step, m3
  owning_array<double> ov_susp_map;  // [cell] suspended sediment map values
  owning_array<double> ov_net_map;   // [cell] net deposition map values
  owning_array<int> sed_class;       // [1..n] fine classes first, then sand
};

struct transport_fields : chan_sediment_fields, constituent_accounts, ov_constituent_fields,
                          chan_contam_fields {
  std::unique_ptr<sed_data> ov_sed;  // overland sediment record, null without sediments
  owning_array2d<double> ov_sed_vol_susp;  // [cell][class 0..n] suspended sediment, m3; total in 0
  owning_array2d<double> ov_sed_vol_eroded;
  owning_array2d<double> ov_sed_vol_deposited;
  // --- overland sediment set-up and erosion pass
  int transport_formula = 1;       // transport capacity formula 1..6 of SOIL_EROSION
  double water_temp = 0.0;         // water temperature for the viscosity, C (never below 0)
  double kinematic_viscosity = 0.0;  // m2/s
  owning_array<double> settling_vel;  // [class 1..n] fall velocity, m/s
  owning_array<double> sed_density;   // [class 1..n] particle density, g/m3
  owning_array2d<double> ov_sed_conc;  // [cell][class 1..n] for the sediment-bound constituents
  owning_array<int> channel_cells;    // [cell] 1 where a channel node lies: no parent-soil erosion
  owning_array<double> sed_wse_slope_x;  // [cell] water-surface slope toward the right neighbour
  owning_array<double> sed_wse_slope_y;  // [cell] water-surface slope toward the lower neighbour
  owning_array<double> sed_flow_mag;     // [cell] magnitude of the cell's outflow, m3/s
  owning_array<double> sed_settle_frac;  // [class 1..n] fraction settling in this cell
  int sediment_mode = 0;          // 1 normal; 2 when the sediment classes travel as constituents
  int ov_contam_sweep_order = 1;  // sweep order of the overland constituent transport (1 or 2)
  int ov_con_trans = 0;           // working copy of OV_CON_TRANS
  int chan_con_trans = 0;         // working copy of CHAN_CON_TRANS
  int num_contam = -1;            // contaminants of the mapping table; -1 until read
  int first_nsm_index = -1;       // first nutrient constituent among the constituents; -1 when none
  int num_contaminants = 0;       // contaminants of the last contaminant registration
  int num_nsm_constituents = 0;   // nutrient constituents (9, or 13 with soil transport)
  // --- soil constituent column (SOIL_CON_TRANS)
  int soil_contam_layers = 0;            // layers 1..3
  array1d<double> soil_layer_thickness{"soil_layer_thickness"};  // [layer 1..], m
  array1d<double> soil_layer_bottom{"soil_layer_bottom"};        // [layer 1..], m
  owning_array2d<double> contam_layer_theta;   // [cell][layer] water content of the column layers
  owning_array2d<double> contam_layer_thetas;  // [cell][layer] saturated water content
  // --- per-cell work vectors of the constituent steps (first registration)
  int constituent_work_ready = 0;
  owning_array<double> rain_vol_cell;     // rain volume since the last constituent sub-step, m3
  owning_array<double> qlat_vol_cell;     // volume exchanged with the channel, m3
  owning_array<double> ade_conc_work;     // transport work: concentration
  owning_array<double> ade_mass_work;     // transport work: mass
  owning_array<double> ade_disp_work;     // transport work: dispersion
  owning_array<double> ade_source_work;   // transport work: net source rate
  owning_array<double> contam_load_map;   // CONTAM_MAP values per cell
  double ov_mass_cleanup_cum = 0.0;    // overland mass removed by clean-up
  double ov_mass_cleanup_begin = 0.0;  // event-start copy
  double ov_mass_cleanup_error = 0.0;  // m3
  double mass_in_plus_initial = 0.0;   // m3
  double mass_out_plus_final = 0.0;    // m3
  std::string chan_contam_out_name = "con_output";  // channel constituent output file name

  transport_fields() = default;
  transport_fields(const transport_fields&) = delete;
  transport_fields& operator=(const transport_fields&) = delete;
};
