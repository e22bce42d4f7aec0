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

// Two-zone soil path: the wetted soil zone of cell `cell` brought to the
// water table after the solve (dh the head change of the solve, m; area the
// cell area, m2). Water it puts into or takes from the zone goes through the
// cell's recharge; gw_unsat_exchange (cm) takes the drained band below the
// zone.
void reconcile_soil_zone(model_record* rec, int cell, double dh, double area);

// The stream-aquifer exchange of a groundwater step of dt seconds while the
// channels are not routed: losing streams give their seepage (no more than a
// node holds) into chan_seep_vol and their sections are recomputed; a stream
// gaining from the aquifer starts the channel routing. Channel lakes with an
// MLAKE bed take or give their seepage into lake_seep_vol.
void seep_without_routing(model_record* rec, double dt);
