// What other parts of the program may call in the transport code.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "transport/nsm_data.h"

struct model_record;

// Set-up step: initial constituent masses and totals.
void init_contam_mass(model_record* rec);

// Event-start parts (rows of the event-start table): overland constituent
// schedules, accounts and initial masses; sediment settling between events.
void start_constituents_event(model_record* rec);
void start_sediment_event(model_record* rec);

// Event-finish parts (rows of the event-finish table): final sediment volumes
// and final constituent masses, kg.
void final_sediment_event(model_record* rec);
void final_constituents_event(model_record* rec);

// Time-loop steps of the soil, overland and channel constituent transport.
void soil_contam_step(model_record* rec);
void ov_sed_contam_step(model_record* rec);
void ov_contam_exchange_step(model_record* rec);
void ov_contam_transport_step(model_record* rec);
void chan_sed_contam_step(model_record* rec);
void chan_contam_exchange_step(model_record* rec);
void chan_contam_transport_step(model_record* rec);

// Overland erosion and deposition of one overland interval of dt seconds:
// fills ov_sed_vol_deposited and ov_sed_vol_eroded per cell and size class (m3).
void ov_sed_transport(model_record* rec, double dt);

// Set-up of sediments, contaminants and the nutrient submodel (input set-up sequence).
void setup_sediments(model_record* rec);
void setup_contaminants(model_record* rec);
// Reads the aquatic-environment file of the nutrient object.
void read_aq_env(nsm_data* nsm, model_record* rec);
// Allocates the overland nutrient part for n cells (depths, soil Km and Koc
// constants, gridsize and water temperature from the record).
void nsm_ov_alloc(nsm_data* nsm, int n, model_record* rec);
// Registers count constituents of a kind (1 contaminant, 2 nutrient water
// species, 3 nutrient soil-only species) over n cells.
void add_constituents(int count, model_record* rec, int n, int kind);
void assign_ov_nsm_params(model_record* rec, nsm_data* nsm);
void read_gw_nsm_tables(model_record* rec);
// Links the overland nutrient part to the overland constituent tables.
void nsm_ov_setup(nsm_data* nsm, model_record* rec);
void assign_soil_nsm_params(model_record* rec);

// Readers of the mapping-table file.
struct file_handle;
// Sediment classes: three reals and an output name per class, elements 1..m.
void read_sediment_table(const std::string& path, std::vector<double>& first,
                         std::vector<double>& second, std::vector<double>& third, int& num_sed,
                         std::vector<std::string>& output_names);
// Soil-erosion properties: five per-cell destinations, then one value per
// sediment class into class_dest[cell][class 1..m]. A NUM_SED differing from m
// leaves status 91 pending and gives 0.
int read_soil_erosion_table(const std::array<double*, 5>& dest, int quiet, int zenf,
                            const std::string& path, double& north, double& south, double& east,
                            double& west, int& rows, int& cols, int** mask, int expected_rows,
                            int expected_cols, int num_sed, double** class_dest,
                            file_handle* summary);

// Contaminants: per constituent (rows appended to each given destination,
// [constituent][cell 0..n]), its precipitation concentration and partition
// coefficient (appended), description, output name and index-map name.
using contaminant_table = std::vector<std::vector<double>>;
int read_contaminant_table(const std::string& path, const std::array<contaminant_table*, 8>& dest,
                           std::vector<double>& precip_conc, std::vector<double>& partition,
                           double& north, double& south, double& east, double& west, int& rows,
                           int& cols, int** mask, int expected_rows, int expected_cols,
                           int num_cells, int& num_contam, std::vector<std::string>& descriptions,
                           std::vector<std::string>& output_names, file_handle* summary,
                           int quiet);
