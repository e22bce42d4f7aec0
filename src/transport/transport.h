// What other parts of the program may call in the transport code.
#pragma once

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
