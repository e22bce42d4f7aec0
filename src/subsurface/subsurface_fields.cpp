// Teardown of the soil-column, groundwater and lumped-model arrays of the
// model record; runs when the record of a project run is destroyed.
#include "subsurface/subsurface_fields.h"

#include "base/base.h"

subsurface_fields::~subsurface_fields() {
  free_arrays({&THETA_ML, &PHEAD, &KHEAD, &THETA, &WATCAP, &WATFLUX, &SOURCE, &KS,
               &DZ, &thehac, &BChc, &BP, &LAM, &THETAS, &THETAR, &THETAWP,
               &THETAFC, &ALPHA, &BETA, &AHAV, &BHAV, &qriv, &av_qriv, &gst_cgw_weight});
  free_arrays({&recharge, &recharge_cum, &layer1_outflow, &cap_head, &area_reduction,
               &pet_rate, &et_demand, &pond_evap, &layer2_outflow, &aquifer_porosity,
               &unsat_drainable_porosity, &aquifer_bottom_elev, &water_table_elev,
               &gw_exfiltration, &net_soil_infil, &richards_dt, &gw_cell_exchange,
               &water_table_exchange, &column_water, &layer1_water, &layer2_water,
               &soil_column_depth});
  free_arrays({&num1, &num2, &num3, &numcells, &numtot, &bound_type, &gwbound,
               &og_gwbound_type, &yes_exfil, &well_row, &well_column});
}
