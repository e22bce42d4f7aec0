// The nutrient object: the settings of the nutrient submodel that the project
// file's nutrient cards fill, and later its overland, stream and soil parts.
#pragma once

#include <string>

constexpr int nsm_ov_species = 12;     // overland initial values, indices 0..11
constexpr int nsm_water_species = 9;   // stream initial values and outputs, 0..8

// Source of an initial value: map file, nothing given, or a uniform value.
enum nsm_source_kind { nsm_source_map = 1, nsm_source_missing = 2, nsm_source_uniform = 3 };

struct nsm_initial_values {
  int kind = 0;
  double value = 0.0;
  std::string file;
};

struct nsm_output_file {
  int flag = 0;
  std::string file;
};

struct nsm_data {
  int cell_count = 0;                               // cells of the overland part (set-up)
  std::string aq_env_file;                          // AQ_ENV
  nsm_initial_values ov_init[nsm_ov_species];       // OV_INIT_NO2 ... OV_DISPERSION
  nsm_initial_values st_init[nsm_water_species];    // ST_INIT_NO2 ... ST_INIT_DO
  nsm_output_file ov_output[nsm_water_species];     // OUT_OV_...
  nsm_output_file st_output[nsm_water_species];     // OUT_ST_...
  nsm_output_file hyd_output[nsm_water_species];    // OUT_HYD_...
};
