// Allocates the per-cell state arrays (elements 0..n, zero-filled) that the
// chosen processes need: overland flow, infiltration and soil water,
// groundwater, snow and weather; and reads the overland output locations.
// Called by the input set-up sequence after the elevations are read.
#include <cstdio>
#include <string>

#include "input/input.h"
#include "output/output.h"
#include "base/base.h"
#include "run/model_record.h"

namespace {



// The array a row allocates, whichever its shape.
struct cell_field {
  // Exactly one of these four pointers is non-null, because each constructor sets one and leaves
  // the rest at their null defaults. alloc_row relies on this to find the shape of the array. The
  // pointers are accessors that take the record as an argument, so the table can be constant and
  // hold no address inside a particular record.
  owning_array<double>& (*real)(model_record*) = nullptr;
  owning_array<int>& (*whole)(model_record*) = nullptr;
  owning_array2d<double>& (*table)(model_record*) = nullptr;
  owning_array3d<double>& (*block)(model_record*) = nullptr;
  // The constructors are left implicit so that a FIELD entry in a table row converts to a
  // cell_field by itself. The return type of the accessor selects the overload, so changing a
  // record field from double to int, or from a line to a table, needs no change in its row here,
  // provided the sizes still fit the shape.
  cell_field(owning_array<double>& (*f)(model_record*)) : real(f) {}
  cell_field(owning_array<int>& (*f)(model_record*)) : whole(f) {}
  cell_field(owning_array2d<double>& (*f)(model_record*)) : table(f) {}
  cell_field(owning_array3d<double>& (*f)(model_record*)) : block(f) {}
};
// The unary plus turns the captureless lambda into a plain function pointer. Without it a row
// would need two user-defined conversions, lambda to pointer and pointer to cell_field, and would
// not compile. The parentheses around r->x make decltype(auto) yield a reference to the field
// itself instead of a copy. Because x is pasted after r->, an element such as precip_hist[2] works
// as well as a simple member.
#define FIELD(x) +[](model_record* r) -> decltype(auto) { return (r->x); }

using cell_when = bool (*)(const model_record*);
using cell_size = int (*)(const model_record*);

// One array of the per-cell set-up: allocated (freeing what the field held)
// when the condition holds, with elements 0..size (tables: rows 0..size of
// columns 0..cols; blocks: planes 0..size of rows 0..cols of columns 0..depth).
// A start value other than 0 fills elements 1..size after the allocation.
struct cell_array_row {
  // Called without a null test, so every row must name a condition; rows that apply to every run
  // use always.
  cell_when when;
  cell_field field;
  const char* name;  // allocation name of the messages; null for the unnamed arrays
  // Gives the highest index, not the number of elements: a result of 100 means elements 0..100,
  // that is 101 of them.
  cell_size size;
  // May stay null for one-dimensional arrays only. alloc_row calls cols for tables and blocks, and
  // depth for blocks, without testing them.
  cell_size cols = nullptr;
  cell_size depth = nullptr;
  // Honoured for one-dimensional arrays only; tables and blocks keep their zero fill whatever is
  // written here.
  double start = 0.0;
};

// Conditions.
bool always(const model_record*) { return true; }
// The flags of the record are tested against 0, so any non-zero value switches a condition on.
bool layered(const model_record* r) { return r->inf_layered_soil != 0; }
bool richards(const model_record* r) { return r->inf_richards != 0; }
bool redist(const model_record* r) { return r->inf_redist != 0; }
// True when at least one of the four methods is on. read_soil_moisture_hotstart depends on this:
// it takes a null surface_soil_moisture to mean that no infiltration method was chosen, and
// refuses its card.
bool infiltration(const model_record* r) {
  return r->green_ampt || redist(r) || layered(r) || richards(r);
}
// Green-Ampt without redistribution and Richards do not count here, so the layer water and column
// arrays stay unallocated when only those are on.
bool soil_column(const model_record* r) { return redist(r) || layered(r); }
bool soil_column_gw(const model_record* r) { return soil_column(r) && r->gw_simulation; }
bool soil_types(const model_record* r) { return layered(r) || richards(r); }
bool gw_heads(const model_record* r) {
  return r->water_table_flag || r->stream_loss || r->chan_con_trans || r->chan_sediment_flag;
}
// water_table_elev has two rows in the table, one for Richards and one for this condition. Leaving
// Richards out here keeps the two exclusive; otherwise a run with both would allocate the array
// twice and lose whatever the first allocation held. gwbound has a single row and so uses plain
// gw_heads.
bool gw_heads_only(const model_record* r) { return gw_heads(r) && !richards(r); }
bool gw_simulation(const model_record* r) { return r->gw_simulation != 0; }
// The same exclusion for aquifer_bottom_elev, which the Richards rows already allocate.
bool gw_simulation_only(const model_record* r) { return r->gw_simulation && !richards(r); }
bool flood_grid(const model_record* r) { return r->flood_grid_flag != 0; }
// This and the next five conditions look at one map flag each and not at the infiltration method,
// so a soil map gets its array even when no method is on.
bool conductivity(const model_record* r) { return r->conductivity_flag != 0; }
bool capillary(const model_record* r) { return r->capillary_flag != 0; }
bool porosity(const model_record* r) { return r->porosity_flag != 0; }
bool pore_index(const model_record* r) { return r->pore_index_flag != 0; }
bool residual_sat(const model_record* r) { return r->residual_sat_flag != 0; }
bool area_reduction(const model_record* r) { return r->area_reduction_flag != 0; }
// Snow state exists only under this flag, which is why load_snow refuses INIT_SWE_DEPTH when
// long_term is off or swe is null.
bool long_term(const model_record* r) { return r->long_term != 0; }
bool penman(const model_record* r) { return r->long_term && r->et_calc_penman; }
bool interception(const model_record* r) { return r->interception_coeff_flag != 0; }
bool overland_lakes(const model_record* r) { return r->overland_lake_map_flag != 0; }
bool point_sources(const model_record* r) { return r->ov_con_trans && r->ov_point_source_flag; }

// Sizes.
int cells(const model_record* r) { return r->num_active_cells; }
// Indexed by soil id and not by cell, hence one less than the capacity: the result is the last
// valid id.
int richards_slots(const model_record*) { return soil_type_capacity - 1; }  // soil ids 0..9,999
int layer_slots(const model_record*) { return 4; }
// Depends on melt_vol_slots, which must have its final value before the allocation. With 24 slots
// the columns of Melt_Vol run 0..26.
int melt_slots(const model_record* r) { return r->melt_vol_slots + 2; }
int snow_state_slots(const model_record*) { return 22; }
// Rows and columns 0 are allocated too, so each plane of wave holds 52 x 6 = 312 values. With
// 1,000 cells that makes 1,001 x 312 = 312,312 values, which matters when either bound is raised.
int wetting_fronts(const model_record*) { return 51; }  // every cell: 51 fronts of 5 values
int front_values(const model_record*) { return 5; }

// In the order the set-up has always allocated them.
const cell_array_row cell_array_rows[] = {
    // Overland flow, neighbours, retention and roughness: every run.
    {always, FIELD(ov_depth), nullptr, cells},
    {always, FIELD(ov_depth_old), nullptr, cells},
    {always, FIELD(rain_rate), nullptr, cells},
    {always, FIELD(ov_depth_aux), nullptr, cells},
    {always, FIELD(slope_x), nullptr, cells},
    {always, FIELD(slope_y), nullptr, cells},
    // Face flows and work arrays of the overland routing.
    {always, FIELD(ov_qx), nullptr, cells},
    {always, FIELD(ov_qy), nullptr, cells},
    {always, FIELD(ov_vol_x), nullptr, cells},
    {always, FIELD(ov_vol_y), nullptr, cells},
    {always, FIELD(ov_depth_change), nullptr, cells},
    {always, FIELD(ov_depth_pred), nullptr, cells},
    {always, FIELD(ov_q_pred), nullptr, cells},
    {always, FIELD(belowcon), "belowcon", cells},
    {always, FIELD(rightcon), "rightcon", cells},
    {always, FIELD(abovecon), "abovecon", cells},
    {always, FIELD(leftcon), "leftcon", cells},
    {always, FIELD(yes_exfil), "yes_exfil", cells},
    // Retention depth and roughness (the map value and the value routing
    // uses), filled by the retention and roughness readers.
    {always, FIELD(retention_depth), nullptr, cells},
    {always, FIELD(ov_roughness_map), nullptr, cells},
    {always, FIELD(ov_roughness), nullptr, cells},
    {flood_grid, FIELD(flood_depth_max), nullptr, cells},
    {point_sources, FIELD(ov_point_source_rate), "ov_point_source_rate", cells},

    // Soil hydraulic maps, each when its card is given.
    {conductivity, FIELD(ksat), nullptr, cells},
    {capillary, FIELD(cap_head), nullptr, cells},
    {porosity, FIELD(phi), nullptr, cells},
    {pore_index, FIELD(pore_index), nullptr, cells},
    {residual_sat, FIELD(thr), nullptr, cells},
    {area_reduction, FIELD(area_reduction), nullptr, cells},

    // Infiltration and soil water.
    {infiltration, FIELD(thi), nullptr, cells},
    {infiltration, FIELD(infil_depth), nullptr, cells},
    {infiltration, FIELD(infil_depth_prev), nullptr, cells},
    {infiltration, FIELD(fav), nullptr, cells},
    {infiltration, FIELD(surface_soil_moisture), nullptr, cells},
    {infiltration, FIELD(recharge), nullptr, cells},
    {infiltration, FIELD(recharge_cum), nullptr, cells},
    {infiltration, FIELD(layer2_outflow), nullptr, cells},
    {redist, FIELD(redist_theta), nullptr, cells},
    {redist, FIELD(field_cap), nullptr, cells},
    {redist, FIELD(wilting_point), nullptr, cells},
    {redist, FIELD(iter_pond_1), "iter_pond_1", cells},
    {redist, FIELD(iter_n), "iter_n", cells},
    {redist, FIELD(no_wat_prof), "no_wat_prof", cells},
    {redist, FIELD(iter_i_less_k), "iter_i_less_k", cells},
    {soil_column, FIELD(layer1_outflow), nullptr, cells},
    {soil_column, FIELD(soil_column_depth), nullptr, cells},
    {soil_column, FIELD(column_water), nullptr, cells},
    {soil_column, FIELD(layer1_water), nullptr, cells},
    {soil_column, FIELD(layer2_water), nullptr, cells},
    {soil_column, FIELD(infil_since_et), nullptr, cells},
    {soil_column_gw, FIELD(unsat_drainable_porosity), nullptr, cells},
    {soil_types, FIELD(soiltype), "soiltype", cells},
    {layered, FIELD(THETA_ML), "THETA_ML", cells, layer_slots},
    {richards, FIELD(num1), "num1", richards_slots},
    {richards, FIELD(num2), "num2", richards_slots},
    {richards, FIELD(num3), "num3", richards_slots},
    {richards, FIELD(numcells), "numcells", cells},
    {richards, FIELD(numtot), "numtot", cells},
    {richards, FIELD(bound_type), "bound_type", cells, nullptr, nullptr, 1.0},
    {richards, FIELD(water_table_elev), nullptr, cells},
    {richards, FIELD(aquifer_bottom_elev), nullptr, cells},
    {richards, FIELD(richards_dt), nullptr, cells},
    {richards, FIELD(net_soil_infil), nullptr, cells},
    {richards, FIELD(root_depth), nullptr, cells},
    {richards, FIELD(richards_col_ks), nullptr, cells},
    {richards, FIELD(richards_col_depth), nullptr, cells},

    // Groundwater boundaries and heads.
    {gw_heads, FIELD(gwbound), "gwbound", cells},
    {gw_heads_only, FIELD(water_table_elev), nullptr, cells},
    {gw_simulation, FIELD(aquifer_porosity), nullptr, cells},
    {gw_simulation_only, FIELD(aquifer_bottom_elev), nullptr, cells},
    // The saturated aquifer: per-cell inputs and the rates of the solver.
    {gw_simulation, FIELD(gw_static_flux), nullptr, cells},
    {gw_simulation, FIELD(gw_kx), nullptr, cells},
    {gw_simulation, FIELD(gw_ky), nullptr, cells},
    {gw_simulation, FIELD(gw_dx), nullptr, cells},
    {gw_simulation, FIELD(gw_dy), nullptr, cells},
    {gw_simulation, FIELD(gw_storage), nullptr, cells},
    {gw_simulation, FIELD(gw_pumping), nullptr, cells},
    {gw_simulation, FIELD(gw_leakage), nullptr, cells},
    {gw_simulation, FIELD(gw_bound_flux), nullptr, cells},
    {gw_simulation, FIELD(gw_unsat_exchange), nullptr, cells},

    // Long-term runs: weather, evapotranspiration and snow.
    {long_term, FIELD(albedo), nullptr, cells},
    {long_term, FIELD(ground_temp), nullptr, cells},
    {long_term, FIELD(swe), nullptr, cells},
    {long_term, FIELD(swe_times_ten), nullptr, cells},
    {long_term, FIELD(Melt_Vol), "Melt_Vol", cells, melt_slots},
    {long_term, FIELD(sn_stat), "sn_stat", cells, snow_state_slots},
    {long_term, FIELD(wave), "wave", cells, wetting_fronts, front_values},
    {long_term, FIELD(scf), nullptr, cells, nullptr, nullptr, 1.0},
    {long_term, FIELD(cfgi), nullptr, cells},
    {long_term, FIELD(pond_evap), nullptr, cells},
    {long_term, FIELD(pet_rate), nullptr, cells},
    {long_term, FIELD(et_demand), nullptr, cells},
    {penman, FIELD(vheight), nullptr, cells},
    {penman, FIELD(tcoeff), nullptr, cells},
    {penman, FIELD(canopy), nullptr, cells},
    {long_term, FIELD(snow_ati), nullptr, cells},
    {long_term, FIELD(heat_deficit), nullptr, cells},
    {long_term, FIELD(hour_precip), nullptr, cells},
    {long_term, FIELD(precip_hist[0]), nullptr, cells},
    {long_term, FIELD(precip_hist[1]), nullptr, cells},
    {long_term, FIELD(precip_hist[2]), nullptr, cells},
    {long_term, FIELD(precip_hist[3]), nullptr, cells},
    {long_term, FIELD(precip_hist[4]), nullptr, cells},
    {long_term, FIELD(St_Event), "St_Event", cells},
    {long_term, FIELD(precip_acc), nullptr, cells},
    {long_term, FIELD(precip_acc_hours), nullptr, cells},
    {long_term, FIELD(acc_hours), nullptr, cells},
    {long_term, FIELD(precip_cum), nullptr, cells},
    {long_term, FIELD(snow_liquid), nullptr, cells},
    {long_term, FIELD(snow_ice), nullptr, cells},

    {interception, FIELD(intercept_capacity), nullptr, cells},
    {interception, FIELD(intercept_coeff), nullptr, cells},
    {interception, FIELD(intercept_storage), nullptr, cells},
    {interception, FIELD(net_rain_rate), nullptr, cells},
    {overland_lakes, FIELD(oland_lake_mask), "oland_lake_mask", cells},
    {overland_lakes, FIELD(oland_lake_new), "oland_lake_new", cells},
};
#undef FIELD

// Handles both element types; T follows from the accessor that alloc_row passes in.
template <class T>
void alloc_line(owning_array<T>& a, const cell_array_row& row, int size) {
  // Stops when the allocation did not succeed, since there would be nothing to fill, and when the
  // start value is 0, which the zero fill already gives.
  if (!a.alloc(size, row.name) || row.start == 0.0) return;
  // Element 0 belongs to no cell and stays 0: scf with 3 cells becomes 0, 1, 1, 1. For int arrays
  // the cast drops any fraction, so bound_type gets a whole 1.
  for (int k = 1; k <= size; ++k) a[k] = static_cast<T>(row.start);
}

// Evaluates the sizes from the record at this moment, then allocates through whichever accessor is
// set. A later change of num_active_cells does not resize anything.
void alloc_row(model_record* rec, const cell_array_row& row) {
  const int size = row.size(rec);
  const cell_field& f = row.field;
  if (f.real != nullptr) alloc_line(f.real(rec), row, size);
  if (f.whole != nullptr) alloc_line(f.whole(rec), row, size);
  if (f.table != nullptr) f.table(rec).alloc(size, row.cols(rec), row.name);
  if (f.block != nullptr) f.block(rec).alloc(size, row.cols(rec), row.depth(rec), row.name);
}

}  // namespace

// Needs the active-cell count and the process flags in their final state, because they decide
// which arrays exist and how long they are. Fields whose condition is false are not touched, so
// later code tests them for null or repeats the condition.
void alloc_cell_arrays(model_record* rec) {
  // The condition is checked before any size function runs, so settings such as melt_vol_slots are
  // read only for the processes that use them.
  for (const cell_array_row& row : cell_array_rows)
    if (row.when(rec)) alloc_row(rec, row);

  // Overland output locations.
  if (rec->overland_depths_flag &&
      !read_cell_locations(rec, rec->ov_depth_loc_file, "overland depth",
                           rec->overland_depth_count, rec->overland_depth_row,
                           "overland_depth_row", rec->overland_depth_col, "overland_depth_col"))
    report_status(status);
  // A fatal status, whether from the depth locations or set earlier, ends the set-up before the
  // water-surface location file is read.
  if (status.fatal) return;
  if (rec->overland_wse_flag &&
      !read_cell_locations(rec, rec->ov_wse_loc_file, "overland water surface",
                           rec->overland_wse_count, rec->overland_wse_row, "overland_wse_row",
                           rec->overland_wse_col, "overland_wse_col"))
    report_status(status);
}
