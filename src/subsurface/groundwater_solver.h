// Internals of the saturated groundwater solver shared inside the subsurface
// folder: the line solver and the soil-column hooks
// that the Richards path calls.
#pragma once

struct model_record;

// Line successive over-relaxation of the assembled head system, starting from
// the heads in water_table_elev. False after "the line iteration did not
// reach GW_LSOR_CON" (status 4000, reported).
bool gw_lsor_solve(model_record* rec);

// Richards path: storage coefficient of every free cell from its soil column
// at the water table, and the column brought to the new water table (filling
// gw_unsat_exchange, cm, + = into the aquifer).
void column_specific_yield(model_record* rec);
void update_column_water_table(model_record* rec, int cell);
