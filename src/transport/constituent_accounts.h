// Per-constituent mass accounting of the model record: the run, event and
// step totals of the overland, soil and channel constituent budgets, and the
// per-constituent tables of concentrations and masses. Element (row, plane) k
// of every per-constituent array belongs to constituent k (1-based); every
// add_constituents call grows them all together. Masses in the totals are kg
// (grams / 1000); masses in the tables are grams.
#pragma once

#include "base/base.h"

// Soil-budget event totals (per constituent, kg), slots of event_soil_totals.
enum event_soil_slot {
  evt_soil_mass_init = 0,  // soil mass at event start (summed by the event start)
  evt_soil_uptake = 1,
  evt_soil_leached = 2,
  evt_soil_gw_in = 3,
  evt_soil_decay = 4,
  evt_soil_infil = 5,
  evt_soil_exfil = 6,
  evt_soil_sed = 7,
  event_soil_slot_count = 8
};

// Channel event totals (per constituent, kg), slots of event_chan_totals; the
// last four are kept only with channel lakes.
enum event_chan_slot {
  evt_chan_in = 0,
  evt_chan_out = 1,
  evt_chan_decay = 2,
  evt_lake_in = 3,
  evt_lake_out = 4,
  evt_lake_decay = 5,
  evt_lake_settled = 6,
  event_chan_slot_count = 7
};

struct constituent_accounts {
  // --- channel constituent tables [constituent][node]
  array2d<double> stream_conc;           // channel concentration, g/m3
  array2d<double> stream_mass;           // channel mass, g
  array1d<double> precip_conc{"precip_conc"};  // concentration in precipitation, g/m3

  // --- overland constituent state [constituent][cell]
  // Rows of the nine nutrient water species in ov_conc, ov_max_conc, ov_mass
  // and ov_disp are the nutrient object's own arrays (not owned here).
  array2d<double> ov_conc;       // dissolved concentration of the overland water, g/m3
  array2d<double> ov_mass;       // dissolved mass in the overland water, g
  array2d<double> ov_max_conc;   // highest concentration land-surface mass dissolves to, g/m3
  array2d<double> ov_disp;       // dispersion coefficient, m2/s
  array2d<double> ov_decay;      // decay coefficient, 1/day at input, 1/s after init_contam_mass
  array2d<double> ov_uptake;     // land/soil-water transfer coefficient, per day, then per second
  array2d<double> gw_conc;       // concentration in groundwater, g/m3
  array2d<double> soil_kd;       // soil-water partition coefficient Kd, L/kg
  array2d<double> soil_decay;    // decay coefficient of the soil column, 1/s
  // pending masses of the overland sub-steps, g
  array2d<double> precip_mass_acc;
  array2d<double> exfil_mass_acc;
  array2d<double> infil_mass_acc;
  array2d<double> decay_mass_acc;
  array2d<double> uptake_mass_acc;  // signed, from land surface or soil into the water
  array2d<double> nsm_mass_acc;     // signed, nutrient kinetics
  array2d<double> qlat_mass_acc;    // positive toward the channel
  array2d<double> soil_infil_acc;   // entering the soil column, for the soil step
  array2d<double> soil_uptake_acc;  // leaving soil layer 1 to the water, for the soil step

  // --- overland totals of the run, kg
  array1d<double> OV_MASS_INIT{"OV_MASS_INIT"};
  array1d<double> OV_MASS_FINAL{"OV_MASS_FINAL"};
  array1d<double> OV_MASS_OUT{"OV_MASS_OUT"};
  array1d<double> OV_QLAT_MASS{"OV_QLAT_MASS"};
  array1d<double> OV_MASS_DECAY{"OV_MASS_DECAY"};
  array1d<double> OV_POINT_MASS{"OV_POINT_MASS"};
  array1d<double> OV_EXFIL_MASS{"OV_EXFIL_MASS"};
  array1d<double> OV_PRECIP_MASS{"OV_PRECIP_MASS"};
  array1d<double> OV_INFIL_MASS{"OV_INFIL_MASS"};
  array1d<double> SOIL_UPTAKE_MASS;  // soil-to-water transfer of the soil step
  array1d<double> OV_MASS_ERROR{"OV_MASS_ERROR"};
  array1d<double> OV_LAND_MASS{"OV_LAND_MASS"};
  array1d<double> OV_LAND_MASS_INIT{"OV_LAND_MASS_INIT"};
  array1d<double> OV_LAND_MASS_FINAL{"OV_LAND_MASS_FINAL"};
  array1d<double> OV_UPTAKE_MASS{"OV_UPTAKE_MASS"};
  array1d<double> SOIL_MASS_LEACHED;  // leached below the soil column
  array1d<double> OV_NSM_MASS_IN;     // nutrient kinetics gain in the overland water
  array1d<double> OV_NSM_MASS_OUT;    // nutrient kinetics loss in the overland water

  // --- overland totals of the current event, kg (reset at event start)
  array1d<double> event_ov_mass_init{"event_ov_mass_init"};
  array1d<double> event_ov_decay_mass{"event_ov_decay_mass"};
  array1d<double> event_ov_nsm_mass_in;
  array1d<double> event_ov_nsm_mass_out;
  array1d<double> event_ov_uptake_mass{"event_ov_uptake_mass"};
  array1d<double> event_ov_soil_uptake_mass;
  array1d<double> event_ov_soil_leached_mass;
  array1d<double> event_ov_cleanup_mass;  // reset by the event start only
  array1d<double> event_ov_infil_mass{"event_ov_infil_mass"};
  array1d<double> event_ov_soil_exchange_mass;
  array1d<double> event_ov_exfil_mass{"event_ov_exfil_mass"};
  array1d<double> event_ov_qlat_mass{"event_ov_qlat_mass"};
  array1d<double> event_ov_mass_out{"event_ov_mass_out"};
  array1d<double> event_ov_point_mass{"event_ov_point_mass"};
  array1d<double> event_ov_precip_mass{"event_ov_precip_mass"};
  array1d<double> event_ov_land_mass{"event_ov_land_mass"};
  array1d<double> event_ov_neg_mass{"event_ov_neg_mass"};

  // --- overland mass changes of the current transport step, g
  array1d<double> ov_out_dmt{"ov_out_dmt"};
  array1d<double> ov_point_dmt{"ov_point_dmt"};
  array1d<double> ov_decay_dmt{"ov_decay_dmt"};
  array1d<double> ov_infil_dmt{"ov_infil_dmt"};
  array1d<double> ov_qlat_dmt{"ov_qlat_dmt"};
  array1d<double> ov_uptake_dmt{"ov_uptake_dmt"};
  array1d<double> ov_nsm_dmt{"ov_nsm_dmt"};
  array1d<double> ov_nsm_dmt_in{"ov_nsm_dmt_in"};
  array1d<double> ov_nsm_dmt_out{"ov_nsm_dmt_out"};
  array1d<double> ov_precip_dmt{"ov_precip_dmt"};
  array1d<double> ov_exfil_dmt;

  // --- overland kinetics and transport tables [constituent][cell]
  array2d<double> ov_land_mass;    // mass held by the land surface (soil layer 1), g
  array1d<double> constituent_reference;  // run values copied into the working values at every event start
  array1d<double> constituent_working;
  array1d<double> ov_exit_mass{"ov_exit_mass"};

  // --- global totals of the run, kg
  array1d<double> GLOBAL_MASS_CON_ERROR{"GLOBAL_MASS_CON_ERROR"};
  array1d<double> GLOBAL_MASS_DECAY{"GLOBAL_MASS_DECAY"};
  array1d<double> GLOBAL_MASS_INIT{"GLOBAL_MASS_INIT"};
  array1d<double> GLOBAL_MASS_FINAL{"GLOBAL_MASS_FINAL"};
  array1d<double> GLOBAL_POINT_SOURCE{"GLOBAL_POINT_SOURCE"};
  array1d<double> GLOBAL_MASS_OUT{"GLOBAL_MASS_OUT"};
  array1d<double> GLOBAL_GW_MASS{"GLOBAL_GW_MASS"};
  array1d<double> GLOBAL_CHAN_MASS_IN;
  array1d<double> GLOBAL_CHAN_MASS_OUT;
  array1d<double> GLOBAL_CHAN_MASS_DECAY;

  // 1 contaminant, 2 nutrient water species, 3 nutrient soil-only species
  array1d<int> constituent_type{"constituent_type"};

  // --- soil constituent parameters and totals, per constituent
  array1d<double> soil_decay_coef;
  array1d<double> soil_uptake_coef;
  array1d<double> soil_mass_init;   // kg at the start of the run
  array1d<double> soil_mass_final;  // kg at the end of the event
  array1d<double> soil_mass_infil;  // kg, run total
  array1d<double> soil_mass_exfil;  // kg, run total
  array1d<double> event_soil_totals[event_soil_slot_count];  // kg, see event_soil_slot
  array1d<double> water_soil_partition_coef{"water_soil_partition_coef"};

  // --- soil constituent columns [constituent][cell][layer]
  array3d<double> soil_mass;  // g
  array3d<double> soil_conc;  // g/m3
  array3d<double> soil_frac_dissolved;  // dissolved fraction of each layer's mass

  // --- sediment-bound constituents and channel and lake budgets
  array3d<double> sed_bound_class_mass;  // [constituent][cell][class], g bound to suspended sediment
  array2d<double> sed_bound_mass;        // [constituent][cell 0..n] g settled with the sediment; total in 0
  array2d<double> sed_bound_soil_mass;   // [constituent][cell] g bound in the soil surface
  array1d<double> event_sed_bound_totals[2];  // kg: overland bound mass, settled bound mass
  array1d<double> ov_sed_bound_final;         // kg bound to overland sediment at the event end
  array1d<double> ov_sed_class_bound_final;   // kg: sum over classes of the bound fraction x class value
  array1d<double> chan_mass_init;   // kg in the channels at event start
  array1d<double> chan_mass_final;  // kg in the channels at event end
  array1d<double> chan_sed_bound_final[2];  // kg bound to channel sediment at the event end
  array1d<double> lake_mass_init;   // kg in the channel lakes at event start
  array1d<double> lake_mass_final;  // kg in the channel lakes at event end
  array1d<double> event_chan_totals[event_chan_slot_count];  // kg, see event_chan_slot

  constituent_accounts() = default;
  constituent_accounts(const constituent_accounts&) = delete;
  constituent_accounts& operator=(const constituent_accounts&) = delete;
};

// Rows that other owners lend to the overland tables: for each table, entry
// j (0-based) is the row of the j-th added constituent, or null for a fresh
// zero row. A lent row holds elements 0..cells and is never freed here.
struct lent_rows {
  double* const* ov_conc = nullptr;
  double* const* ov_max_conc = nullptr;
  double* const* ov_mass = nullptr;
  double* const* ov_disp = nullptr;
  int count = 0;  // entries in each list
  // Soil column planes [cell 0..cells][layer 0..layers] of the first
  // soil_count added constituents (null entries: fresh zero planes).
  double** const* soil_mass = nullptr;
  int soil_count = 0;
};

// Appends count constituents of the given kind to every per-constituent list
// (0.0; the kind for constituent_type). The tables over cells get rows of
// cells + 1 elements (lent ones where given), the soil columns planes of
// cells x layers (soil_mass: lent planes where given). Lent rows and planes
// stay their owner's and are never freed here.
void grow_constituent_accounts(constituent_accounts& a, int count, int kind, int cells, int layers,
                               const lent_rows* lent = nullptr);
