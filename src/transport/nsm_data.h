// The nutrient object: the settings of the nutrient submodel that the project
// file's nutrient cards fill, the aquatic environment record, and the
// overland, stream and lake parts that hold the species of each compartment.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/base.h"

constexpr int nsm_ov_species = 12;     // overland initial values, indices 0..11
constexpr int nsm_water_species = 9;   // stream initial values and outputs, 0..8
constexpr int nsm_soil_species = 13;   // soil species 0..12
constexpr int nsm_partition_values = 12;  // Km and Koc card values
constexpr int aq_env_slots = 52;       // parameter slots of one aquatic environment ID

// Water species numbers.
enum nsm_water_index {
  nsm_no2 = 0, nsm_no3 = 1, nsm_nh4 = 2, nsm_on = 3, nsm_op = 4, nsm_dp = 5,
  nsm_algae = 6, nsm_cbod = 7, nsm_do = 8
};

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

// One water species in one compartment: one element per cell, node or lake
// (elements 0..n). Named "<species>-conc" and so on.
struct nsm_species {
  array1d<double> conc;      // g/m3
  array1d<double> mass;      // g
  array1d<double> dmdt;      // mass change of the current step, g
  array1d<double> fracdiss;  // dissolved fraction
  array1d<double> fracbnd;   // bound fraction
  array1d<double> Km;        // partition constant
  array1d<double> fsum;      // sum of fractions
  array1d<double> maxconc;   // highest concentration, g/m3
};

// Sizes every array of the species to n elements (0..n, zero) and names them
// after the species.
void nsm_species_alloc(nsm_species& s, int n, const std::string& name);

// Aquatic environment record: IDs of the cells and stream nodes and the 52
// parameter slots of every ID.
struct nsm_aq_env {
  std::string file;    // AQ_ENV
  std::string ov_map;  // OV_MAP file
  std::string st_map;  // ST_MAP file
  int num_ids = 0;     // NUM_IDS
  std::vector<std::array<double, aq_env_slots>> params;  // [id 0..num_ids], slots 0..51
  int cell_count = 0;
  std::vector<int> cell_ids;    // [cell 0..cell_count]
  owning_array2d<int> stream_ids;  // [node][link]
};

// Overland part: species per active cell (1..cells).
struct nsm_ov_part {
  nsm_species species[nsm_water_species];
  std::vector<double> water_temp;  // degrees C per cell
  std::vector<double> doc;         // dissolved organic carbon per cell
  std::vector<double> doc_foc;     // organic-carbon fraction per cell
  std::vector<double> dispersion;  // overland dispersion coefficient per cell, m2/s
  const double* depth = nullptr;   // the model's overland depth, m
  int cells = 0;
  double gridsize = 0.0;
  double cell_area = 0.0;  // m2
  double Ka = 0.0;         // ammonium equilibrium constant
  double pH = 0.0;
  double h_ion = 0.0;      // [H+] = 10^-pH, mol/L
  int first_index = -1;    // first nutrient constituent
  array2d<double>* kinetics_rows = nullptr;  // pending nutrient-kinetics mass rows (nsm_mass_acc)
  std::array<double, nsm_partition_values> partition{};
  std::vector<double> total_n, total_p, nh3;  // g per cell
};

struct nsm_data;

// Stream part: species per flat node k = node + link * maxnodes_plus1. With
// channel constituent transport the concentration and mass arrays of its
// species are the nutrient rows of the channel constituent tables (the
// tables borrow them), so they always hold the routed state.
struct nsm_st_part {
  nsm_species species[nsm_water_species];
  std::vector<double> water_temp, doc, doc_foc, dispersion;  // per flat node
  int links = 0;       // num_links
  int max_nodes = 0;   // maxnodes
  int stride = 0;      // maxnodes_plus1
  double* const* stream_area = nullptr;  // [node][link] flow area, m2
  const double* link_dx = nullptr;       // node spacing per link, m
  double* const* depth = nullptr;        // flow depth [node][link], m (chan_depth)
  double* const* bel = nullptr;          // bed elevation [node][link], m
  const int* nx = nullptr;               // computational nodes per link
  const int* ltype = nullptr;            // link type bits
  double Ka = 0.0, pH = 0.0, h_ion = 0.0;
  int first_index = -1;
  owning_array<double>* source_rows = nullptr;  // chan_nsm_source, flat [constituent][node]
  nsm_data* nsm = nullptr;                      // the object the part belongs to
  std::array<double, nsm_partition_values> partition{};
  // results [flat node], g
  std::vector<double> total_p, total_n, tkn, nh3;
  // Volume of flat node k of link l, m3.
  double node_volume(int node, int link) const {
    return stream_area[node][link] * link_dx[link];
  }
};

// Lake part: species per lake 1..lakes; the channel constituent step copies
// the routed lake concentrations and masses of the nutrient species into it.
struct nsm_lake_part {
  nsm_species species[nsm_water_species];
  std::vector<double> water_temp;
  int lakes = 0;
  const double* volume = nullptr;  // lake_volume, m3
  double Ka = 0.0, pH = 0.0, h_ion = 0.0;
  int first_index = -1;
  owning_array2d<double>* source_rows = nullptr;  // lake_nsm_source [constituent][lake]
  nsm_data* nsm = nullptr;                        // the object the part belongs to
  int links = 0;
  const int* ltype = nullptr;
  const int* lake2link = nullptr;
  std::array<double, nsm_partition_values> partition{};
  std::vector<double> total_p, total_n, tkn, nh3;  // g per lake
};

struct model_record;
struct nsm_data;

// One soil pool: the mass of one soil species in every cell and column layer,
// g, [cell 0..cells][layer 0..layers].
struct nsm_pool {
  owning_array2d<double> mass;
};

// Soil part: the thirteen soil pools, grouped by element, and the list that
// gives them under the soil species numbers; the per-cell partition
// constants of the soil species (values 0..5 Km, 6..11 Koc), created by the
// first nsm_soil_store_constants call. The pools are the soil_mass planes of
// the nutrient constituents: the part owns them and frees them once.
struct nsm_soil_part {
  double** theta = nullptr;  // the column's layer water contents [cell][layer]
  int cells = 0;
  int layers = 0;
  nsm_pool carbon[2];      // organic active, organic stable carbon
  nsm_pool nitrogen[5];    // ammonium, nitrate, organic fresh, organic active, organic stable N
  nsm_pool phosphorus[6];  // organic fresh, organic active, organic stable, mineral active,
                           // mineral stable, mineral solution P
  double** species[nsm_soil_species + 1] = {};  // soil species k in slot k + 1; slot 0 empty
  std::vector<std::array<double, nsm_partition_values>> constants;  // [cell 0..cells]
  nsm_data* nsm = nullptr;
  model_record* model = nullptr;
};

struct nsm_data {
  int cell_count = 0;                               // cells of the overland part (set-up)
  nsm_aq_env aq_env;
  nsm_ov_part ov;
  nsm_st_part st;
  nsm_lake_part lake;
  nsm_soil_part soil;
  nsm_initial_values ov_init[nsm_ov_species];       // OV_INIT_NO2 ... OV_DISPERSION
  nsm_initial_values st_init[nsm_water_species];    // ST_INIT_NO2 ... ST_INIT_DO
  nsm_output_file ov_output[nsm_water_species];     // OUT_OV_...
  nsm_output_file st_output[nsm_water_species];     // OUT_ST_...
  nsm_output_file hyd_output[nsm_water_species];    // OUT_HYD_...
};
