// Fields of the model record that the overland and soil constituent steps
// own: the intervals of the overland sub-steps, the soil column's step
// totals and pending masses, the sediment-bound tables and the solver's
// scratch vectors. Per-constituent tables are grown to the registered
// constituents by ensure_ov_constituent_tables (transport.h).
#pragma once

#include "base/base.h"

#include <vector>

// One grid-stream entry of the overland-channel exchange: the cell, the
// channel node it exchanges with and the water it sent to the channel since
// the last exchange sub-step (m3, negative from the channel onto the cell).
struct ov_chan_entry {
  int cell = 0;
  int link = 0;
  int node = 0;
  double volume = 0.0;
};

struct ov_constituent_fields {
  // --- lengths of the overland constituent sub-steps just done, s
  double ov_contam_precip_interval = 0.0;
  double ov_contam_infil_interval = 0.0;
  double ov_contam_exch1_interval = 0.0;  // land transfer
  double ov_contam_exch2_interval = 0.0;  // decay
  double ov_contam_outlet_interval = 0.0;
  double ov_contam_lateral_interval = 0.0;
  double nsm_ov_interval = 0.0;       // overland nutrient clock
  double nsm_ov_soil_interval = 0.0;  // nutrient soil-water transfer of the exchange step
  double nsm_soil_interval = 0.0;     // nutrient clock of the soil step

  // Grid-stream entries of the overland-channel exchange, one per entry of
  // the grid-stream table (made and filled by the channel's bank exchange;
  // empty without channel routing).
  std::vector<ov_chan_entry> ov_chan_entries;
  // Lateral mass of the channel nodes [constituent][link x maxnodes_plus1 +
  // node], g: the rows of chan_qlat_mass, lent by the channel constituent
  // set-up (null without channel constituents).
  double** chan_qlat_mass_rows = nullptr;

  // --- per-constituent tables of this block, rows 1..ov_constituent_rows
  int ov_constituent_rows = 0;
  int ov_constituent_cells = 0;
  int ov_constituent_classes = 0;  // sediment classes of the sediment-bound planes
  // soil column [constituent][cell]
  array2d<double> soil_surface_out_acc;  // mass carried up to the surface by exfiltration, g
  // sediment-bound [constituent][cell]
  array2d<double> sed_total_mass;       // total mass of the cell, g; after the step its sorbed part
  array2d<double> sed_frac_dissolved;   // dissolved fraction of the total
  array2d<double> sed_source_acc;       // dissolved-mass change of the partitioning, pending, g
  array2d<double> sed_soil_mass_acc;    // sorbed mass into soil layer 1 (+) or out of it (-), g
  array2d<double> sed_outlet_mass_acc;  // sorbed mass out at the outlet cell, g
  // [constituent][cell][class 0..n], element 0 the sum over the fine classes
  array3d<double> sed_sorbed_conc;    // g per m3 of suspended sediment
  array3d<double> sed_frac_attached;  // fraction of the total attached to each class
  // per-constituent totals: step values in g, run and event values in kg
  array1d<double> soil_leach_dmt;
  array1d<double> soil_gw_dmt;
  array1d<double> soil_decay_dmt;
  array1d<double> SOIL_GW_MASS_IN;
  array1d<double> SOIL_MASS_DECAY;
  array1d<double> soil_cleared_dmt;   // negative layer mass cleared in the step, g
  array1d<double> SOIL_MASS_CLEARED;  // run total of the cleared negative layer mass, kg
  array1d<double> event_soil_uptake_out;  // soil-to-water transfer out of the water (as its size)
  array1d<double> sed_source_dmt;
  array1d<double> OV_SED_SOURCE_MASS;
  array1d<double> event_ov_sed_source_mass;
  array1d<double> SED_SOIL_MASS;
  array1d<double> SED_OUTLET_MASS;
  array1d<double> event_sed_outlet_mass;
  array1d<double> ov_lake_dmt;         // dissolved mass into the channel lakes in the step, g (+ into a lake)
  array1d<double> OV_LAKE_MASS;        // run total of the dissolved mass into the channel lakes, kg
  array1d<double> event_ov_lake_mass;  // event total of it, kg
  array1d<double> GLOBAL_PRECIP_MASS;
  array1d<double> OV_MASS_CLEARED;   // run total of the negative overland mass cleared, kg
  array1d<double> OV_ATTACHED_MASS;  // sorbed on the suspended sediment at the end, kg
  array1d<double> SOIL_MASS_ERROR;   // percent
  array1d<double> event_soil_mass_error;  // percent, of the last event summary
  array1d<double> event_ov_mass_error;    // percent, of the last event summary

  // --- per-cell state and work of the soil step [cell 0..n]
  owning_array<double> soil_layer1_outflow_used;  // layer1_outflow at the soil step's last action, cm
  owning_array<double> soil_layer2_outflow_used;  // layer2_outflow at the soil step's last action, cm
  owning_array2d<double> soil_work_mass;  // [cell][layer] layer masses of one constituent, g
  owning_array2d<double> soil_work_conc;  // [cell][layer] layer concentrations, mg/kg
  owning_array2d<double> soil_work_fd;    // [cell][layer] dissolved fractions

  // --- sediment-bound work [cell][class 0..n]
  owning_array2d<double> ov_vol_sed_susp;  // working suspended volume of the step, m3
  owning_array2d<double> ov_sed_vol_qsx;   // sediment through the right face in the step, m3
  owning_array2d<double> ov_sed_vol_qsy;   // sediment through the lower face in the step, m3
  owning_array<double> ov_sed_outlet_vol;  // [class 0..n] sediment out at the outlet, m3
  owning_array<double> sed_soil_fd1;       // [cell] layer-1 dissolved fraction of the soil column
  owning_array<double> sed_soil_m1;        // [cell] layer-1 mass of the soil column, g

  // --- scratch of the advection-dispersion solver [cell 0..n]
  owning_array<double> ade_disp_face;   // dispersive flux of the predictor, g/s
  owning_array<double> ade_adv_face;    // advective flux of the predictor, g/s
  owning_array<double> ade_disp_corr;   // dispersive flux of the corrector, g/s
  owning_array<double> ade_adv_corr;    // advective flux of the corrector, g/s
  owning_array<double> ade_mass_pred;   // predicted mass, g
  owning_array<double> ade_conc_pred;   // predicted concentration, g/m3
  owning_array<double> ade_cleared;     // negative mass cleared by the corrector per cell, g
  owning_array<double> ade_lake_flux;   // mass into a lake across the cell's face, g
  owning_array<double> ov_face_q_x;     // mean discharge through the right face of the interval, m3/s
  owning_array<double> ov_face_q_y;     // mean discharge through the lower face, m3/s

  ov_constituent_fields() = default;
  ov_constituent_fields(const ov_constituent_fields&) = delete;
  ov_constituent_fields& operator=(const ov_constituent_fields&) = delete;
};
