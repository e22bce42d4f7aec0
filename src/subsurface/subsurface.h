// What other parts of the program may call in the subsurface code.
#pragma once

#include <string>
#include <vector>

struct model_record;

// Event-start parts (rows of the event-start table): the groundwater schedule
// and mean stream exchange; the Sacramento event accounts and start storage.
void start_groundwater_event(model_record* rec);
void start_sacramento_event(model_record* rec);

// Time-loop steps.
void sacramento_step(model_record* rec);
void congw_step(model_record* rec);
void groundwater_step(model_record* rec);

// Empties the process-wide list of active wells.
void free_active_wells();
// Active wells from the well index grid [1..rows][1..cols] and the WELL_TABLE
// list (which it empties).
void build_active_wells(int** well_index_grid, int** mask, int rows, int cols);

// Set-up readers of the input set-up sequence.
// Initial water table and aquifer bottom (called by the infiltration set-up).
void read_water_table_maps(model_record* rec);
void read_groundwater_maps(model_record* rec);
void setup_sacramento(model_record* rec);
void setup_congw(model_record* rec);

// Readers of the mapping-table file.
struct file_handle;
// One row of the WELL_TABLE: the process-wide list, newest row first, that
// the groundwater set-up turns into its active wells.
struct well_table_entry {
  int id = 0;
  int kind = 0;         // 0: value is a rate; otherwise int_value names a series
  double value = 0.0;
  int int_value = 0;
};
extern std::vector<well_table_entry> well_table;
void free_well_table();
int read_well_table(const std::string& path, double& north, double& south, double& east,
                    double& west, int& rows, int& cols, int** mask, int expected_rows,
                    int expected_cols, file_handle* summary, int quiet);
