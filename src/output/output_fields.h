// Fields of the model record that the output code allocates or fills.
#pragma once

#include "output/location_fields.h"
#include "base/base.h"
#include "output/output.h"

#include <memory>
#include <string>
#include <vector>

struct output_fields : location_fields {
  file_handle q3_inflow_file;           // Q3_INPUT inflow series of the run
  file_handle summary_file;           // SUMMARY: run summary; also the status reporter's echo target
  int all_contam_output = 0;          // working copy of ALL_CONTAM_OUTPUT
  std::unique_ptr<analyzer> analyzer_list;  // head of the event-analyzer list (owns the list)

  // End-of-run water balance (m3 unless noted), computed by the run summary.
  double vol_perennial_lakes_final = 0.0;  // water in the channel lakes at the end
  double gw_vol_end = 0.0;                 // saturated groundwater at the end
  double gw_mass_balance_error = 0.0;      // percent
  double vol_simple_soil_final = 0.0;      // two-layer soil column water at the end
  double vol_snow_final = 0.0;             // snow water equivalent at the end
  double bdy_gain_total = 0.0;             // overland boundary gains and losses
  double bdy_loss_total = 0.0;
  double vol_total_init = 0.0;             // sums of the initial and final storages
  double vol_total_final = 0.0;
  double overall_mass_balance_error = 0.0;  // percent
  double surface_mass_balance_error = 0.0;  // percent
  double olake_mass_balance_error = 0.0;    // overland lakes, m3
  double perennial_lake_mass_balance_error = 0.0;  // channel lakes, m3
  double sac_final_storage_mm = 0.0;       // Sacramento storage at the end, mm
  double sac_final_storage2_mm = 0.0;
  double sac_mm_to_m3 = 0.0;               // m3 per mm over the watershed

  // Map output.
  int map_file_count = 0;                  // numbers the ASCII map files of the fixed maps
  owning_array<double> gw_recharge_prev_cells;  // [0..n] cumulative recharge at the last incremental map, cm
  owning_array<double> ov_q_magnitude;     // [0..n] cell discharge of the discharge map, m3/s
  owning_array<double> depth_map_values;   // [0..n] water depth of the depth map, m
  owning_array<double> map_work;           // [0..n] values of the map being written
  mapout snow_temp_mapout;                 // "Snow_Temperature" series
  // Contaminant map series and link/node writers, one pair per contaminant:
  // [2(j-1)] concentration, [2(j-1)+1] mass.
  std::vector<std::string> contam_names;         // [1..] description of each constituent (contaminant set-up)
  std::vector<std::string> contam_output_names;  // [1..] output name of each constituent (contaminant set-up)
  int constituent_output_count = 0;        // contaminants (type 1) among the constituents
  std::vector<std::unique_ptr<mapout>> contam_mapout_array;
  std::vector<std::unique_ptr<chanout>> chanout_array;
  pipe_linknode_view pipe_linknode;
  // Nutrient map series and link/node writers, set up with the map series.
  nsm_output_objects nsm_outputs;
  // Nutrient outlet series of the nine species: name + ".conc" and + ".mass".
  file_handle nsm_outlet_conc_file[9];
  file_handle nsm_outlet_mass_file[9];        // pipe-network state of the pipe link/node files
};
