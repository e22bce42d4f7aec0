// Consistency checks of the loaded options: refuses method combinations the
// model cannot run, clears soil-parameter flags that a layered or Richards
// soil makes irrelevant, and announces a run under the QOR host. Second step
// of the set-up chain, before any file of the project is opened.
#include <cstdio>

#include "input/input.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

// Stores a refusal for the driver to report; true so that the caller stops.
bool refuse(int code) {
  status.code = code;
  return true;
}

// A warning that is reported at once; the checks go on.
void warn_now(int code) {
  status.code = code;
  report_status(status);
}

// Checks up to the host section; true when a refusal was stored.
bool check_methods(model_record* rec) {
  const int et_table = rec->mapping_table_avail[avail_evapotranspiration];
  if (rec->manning_n_flag && rec->roughness_flag) return refuse(6);
  if (rec->long_term && rec->et_calc_penman && rec->et_calc_deardorff) return refuse(7);
  const int hmet_formats = (rec->hmet_surfaways_flag ? 1 : 0) + (rec->hmet_samson_flag ? 1 : 0) +
                           (rec->hmet_kal_flag ? 1 : 0);
  if (hmet_formats >= 2) return refuse(8);
  if (rec->long_term && !rec->et_calc_penman && !rec->et_calc_deardorff) return refuse(9);
  if (rec->precip_unif && (rec->rain_intensity == 0.0 || rec->rain_duration == 0.0))
    return refuse(11);

  if (rec->long_term) {
    if (!rec->inf_redist && !rec->inf_richards && !rec->inf_layered_soil) return refuse(20);
    const bool et_maps_excused = rec->inf_richards || et_table;
    if (!rec->albedo_flag && !et_maps_excused) return refuse(21);
    if (rec->et_calc_penman && !et_maps_excused) {
      if (!rec->vheight_flag) return refuse(22);
      if (!rec->tcoeff_flag) return refuse(23);
      if (!rec->canopy_flag) return refuse(24);
      if (!rec->wilting_point_flag) return refuse(25);
    }
  }

  // Layered and Richards soils take their parameters from their own tables.
  if (rec->inf_layered_soil || rec->inf_richards) {
    rec->moisture_flag = 0;
    rec->conductivity_flag = 0;
    rec->capillary_flag = 0;
    rec->porosity_flag = 0;
    rec->pore_index_flag = 0;
    rec->residual_sat_flag = 0;
  }

  if (rec->inf_richards && rec->gw_simulation && rec->aquifer_delta_z < 0.0) return refuse(32);
  if (rec->chan_implicit) return refuse(35);
  if (rec->chan_explic && rec->sed_options.soil_erosion_flag == 1) rec->chan_sediment_flag = 1;
  if (!rec->chan_explic) rec->out_list_chan_discharge = 0;

  if (rec->gw_simulation) {
    const int gw_table = rec->mapping_table_avail[avail_groundwater];
    if (rec->gw_porosity_map_flag && rec->gw_unif_porosity_flag) return refuse(38);
    if (!rec->gw_porosity_map_flag && !rec->gw_unif_porosity_flag && !gw_table) warn_now(39);
    if (rec->gw_hycond_map_flag && rec->gw_unif_hycond_flag) return refuse(40);
    if (!rec->gw_hycond_map_flag && !rec->gw_unif_hycond_flag && !gw_table) warn_now(41);
    if (rec->sacramento_flag) return refuse(42);
  }
  return false;
}

}  // namespace

void check_project_options(model_record* rec) {
  if (check_methods(rec)) return;

  if (rec->qor_flag) {
    std::printf("Running TORVA in QOR environment\n");
    if (rec->volp_flag)
      std::printf("TORVA will share data with VOLP through file: %s\n",
                  rec->volp_exchange_file_name);
    if (rec->qor_event_num_flag)
      std::printf("This is an event call of TORVA by QOR, qor_event_num=%d\n",
                  rec->qor_event_num);
    if (!rec->volp_flag) {
      refuse(43);
      return;
    }
    if (rec->qor_event_num_flag && rec->qor_event_num < 0) {
      refuse(44);
      return;
    }
    if (rec->gw_simulation) {
      refuse(45);
      return;
    }
  }
  if (rec->volp_flag && !rec->qor_flag) refuse(46);
}
