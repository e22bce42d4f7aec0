// Teardown of the channel constituent and channel and lake sediment arrays of
// the model record; runs when the record of a project run is destroyed.
#include "transport/chan_sediment_fields.h"

#include "base/base.h"

chan_sediment_fields::~chan_sediment_fields() {
  free_arrays({&q_node_mass, &chan_point_conc, &chan_point_mass_flux, &conc_qlat,
               &chan_qlat_mass, &chan_nsm_source, &chan_disp, &chan_mass, &chan_gw_mass,
               &lake_precip_vol, &dissolved_chan_flux});
  free_arrays({&qriv_mass, &lake_mass, &lake_conc, &lake_chan_exchange_mass,
               &lake_ov_inflow_mass, &lake_nsm_source, &chan_tot_node_mass,
               &attached_chan_flux, &qsmax, &qsmax_total, &sed_vol_overland_to_lake,
               &SS_vol_overland_to_lake, &SS_vol_lake_to_overland, &SS_vol_lake_settled,
               &SS_conc_lake, &SS_conc_vol_lake, &SS_vol_lake, &SS_vol_chan_to_lake,
               &SS_vol_lake_to_chan, &GLOBAL_SS_vol_lake_to_chan,
               &GLOBAL_SS_vol_chan_to_lake, &GLOBAL_sed_vol_overland_to_lake,
               &GLOBAL_SS_vol_lake_to_overland, &GLOBAL_SS_vol_overland_to_lake,
               &GLOBAL_SS_vol_lake_settled, &lake_depo_vol, &max_eros, &new_bel,
               &org_bel, &SS_node_conc_vol, &ch_sand_vol0, &chan_sed_conc});
  free_arrays({&snode, &slink, &sand});
  double3d_free(ch_sand_vol);
  double3d_free(ch_wash_vol);
}
