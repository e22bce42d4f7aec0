// What other parts of the program may call in the calibration code.
#pragma once

struct model_record;

// Simulated per-event peaks and volumes that a run hands to the objective
// functions. The calibration driver owns the record and its two flat buffers;
// the run's teardown frees the two per-location vectors.
struct calib_results {
  int event_count = 0;
  int values_per_event = 0;  // result locations + 1 (slot 1 is the outlet)
  double* sim_peaks = nullptr;    // [(event - 1) * values_per_event + slot], from 1
  double* sim_volumes = nullptr;  // same layout
  double* loc_peaks = nullptr;    // [1..values_per_event], current event
  double* loc_volumes = nullptr;  // [1..values_per_event], current event
};

// Set-up step: sizes the results holder when optimize_flag is set.
void alloc_calib_results(model_record* rec);

// Event-start part (a row of the event-start table): clears the optimisation
// tables of the output locations.
void reset_optimisation_tables(model_record* rec);
// Event-finish part (a row of the event-finish table): writes the event's
// optimisation row and hands its peaks and volumes to the calibration results.
void optimisation_row(model_record* rec);

// Families of runs started from the command line.
int run_batch(int run_count, const char* option, const char* project_path);
int run_montecarlo(int run_count, const char* input_path);
void run_sce(const char* input_path);
void run_slm(char** argv, int argc);
void run_ms(char** argv, int argc);
void run_tr(char** argv, int argc);
void run_mlsl(char** argv, int argc);
