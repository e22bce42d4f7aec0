// The input set-up sequence of a project run: builds the cell model from the
// watershed mask and elevations, allocates the per-cell arrays, and calls the
// set-up readers of every process in their fixed order (later readers use the
// cell numbering, soil counts, boundary types and constituents of earlier
// ones). Called once by the project-run driver after the time steps are set.
#include <cstdio>

#include "channel/channel.h"
#include "input/input.h"
#include "meteo/meteo.h"
#include "output/output.h"
#include "base/base.h"
#include "run/model_record.h"
#include "run/test_seams.h"
#include "subsurface/subsurface.h"
#include "surface/surface.h"
#include "transport/transport.h"

namespace {

input_setup_hook setup_hook = nullptr;  // tests only

void run_step(const char* name, void (*step)(model_record*), model_record* rec) {
  if (setup_hook != nullptr)
    setup_hook(name, rec);
  else
    step(rec);
}

bool fatal() { return status.fatal != 0; }

}  // namespace

void set_input_setup_hook(input_setup_hook hook) { setup_hook = hook; }

void setup_input_data(model_record* rec) {
  // The mask grid and the scratch grid for whole integer grids.
  rec->mask.alloc(rec->rows + 1, rec->cols + 1, "mask");
  rec->data.alloc(rec->rows + 1, rec->cols + 1, "data");
  if (rec->mask == nullptr || rec->data == nullptr) {
    fail_input(4000, "Error: cannot allocate the cell grids of %d rows and %d columns\n", rec->rows,
               rec->cols);
    report_status(status);
    return;
  }

  // Stop here too: with no numbered cell the elevations have nowhere to go.
  run_step("read_watershed_mask", read_watershed_mask, rec);
  if (fatal()) return;

  const int n = rec->num_active_cells;
  rec->cell_elevation.alloc(n);
  rec->exchange_work.alloc(n);

  run_step("read_elevation_map", read_elevation_map, rec);
  if (fatal()) return;
  run_step("alloc_cell_arrays", alloc_cell_arrays, rec);
  if (fatal()) return;

  struct named_step {
    const char* name;
    void (*step)(model_record*);
  };
  auto run_tested = [rec](const named_step* steps, int count) {
    for (int i = 0; i < count; ++i) {
      run_step(steps[i].name, steps[i].step, rec);
      if (fatal()) return false;
    }
    return true;
  };

  // Overland and infiltration inputs; subsurface inputs.
  static const named_step surface_and_subsurface[] = {
      {"read_dike_and_lowspot", read_dike_and_lowspot},
      {"setup_wetlands", setup_wetlands},
      {"read_ov_boundary", read_ov_boundary},
      {"read_infiltration_maps", read_infiltration_maps},
      {"read_groundwater_maps", read_groundwater_maps},
      {"setup_sacramento", setup_sacramento},
      {"setup_congw", setup_congw},
  };
  if (!run_tested(surface_and_subsurface, 7)) return;

  // No test follows the link map.
  run_step("read_link_map", read_link_map, rec);

  // Snow and weather; surface parameter maps; sediments and
  // contaminants; soil-moisture output locations.
  static const named_step maps_and_constituents[] = {
      {"read_nwsrfs_elev_snow", read_nwsrfs_elev_snow},
      {"set_orographic_hmet_params", set_orographic_hmet_params},
      {"read_interception_maps", read_interception_maps},
      {"read_overland_lakes", read_overland_lakes},
      {"read_retention_map", read_retention_map},
      {"read_roughness_map", read_roughness_map},
      {"setup_snow_flow_option", setup_snow_flow_option},
      {"setup_sediments", setup_sediments},
      {"setup_contaminants", setup_contaminants},
      {"read_theta_locations", read_theta_locations},
  };
  if (!run_tested(maps_and_constituents, 10)) return;

  // The channel set-up keeps channel sediment routing on.
  if (rec->chan_sediment_flag == 1) rec->chan_sediment_keep = 1;

  // Work array of Richards, groundwater and channel set-up.
  if (rec->inf_richards || rec->gw_simulation || rec->chan_explic) {
    const int m = rec->richards_soil_count > n ? rec->richards_soil_count : n;
    rec->setup_work.alloc(m);
  }

  // Hotstart maps.
  static const named_step hotstarts[] = {
      {"read_swe_ov_hotstart", read_swe_ov_hotstart},
      {"read_soil_moisture_hotstart", read_soil_moisture_hotstart},
  };
  if (!run_tested(hotstarts, 2)) return;

  // The nutrient submodel.
  if (rec->nutrients) {
    if (rec->nsm_object != nullptr) rec->nsm_object->cell_count = n;
    run_step("read_aq_env",
             [](model_record* r) {
               if (r->nsm_object != nullptr) read_aq_env(r->nsm_object->aq_env, r);
             },
             rec);
    if (status.code != 0) return;  // the driver reports it
    run_step("nsm_ov_alloc",
             [](model_record* r) {
               if (r->nsm_object == nullptr) return;
               nsm_ov_alloc(r->nsm_object->ov, r->num_active_cells, r->ov_depth,
                            r->project_options.soil_nutrient_constants.get(), r->gridsize,
                            r->project_options.water_temp);
             },
             rec);
    run_step("add_constituents",
             [](model_record* r) { add_constituents(r, 9, r->num_active_cells, 1); }, rec);
    run_step("assign_ov_nsm_params", [](model_record* r) { assign_ov_nsm_params(r, r->nsm_object); },
             rec);
    if (fatal()) return;
    run_step("read_gw_nsm_tables", read_gw_nsm_tables, rec);
    run_step("nsm_ov_setup",
             [](model_record* r) {
               if (r->nsm_object == nullptr) return;
               nsm_ov_setup(r->first_nsm_index, &r->nsm_mass_acc, r->nsm_object, r->nsm_object->ov,
                            r->gridsize, r->project_options.chan_ph);
             },
             rec);
    rec->ov_con_trans = 1;
    rec->con_trans_any = 1;
  }

  // Channels and the storm-drain network.
  static const named_step channels[] = {
      {"setup_channels", setup_channels},
      {"setup_superlink", setup_superlink},
      {"check_pipe_locations", check_pipe_locations},
  };
  if (!run_tested(channels, 3)) return;

  // No test follows. The network's outfall accounts are made with the network
  // itself; here its channel outfalls are tied to their channel nodes.
  if (rec->chan_explic) run_step("connect_superlink_outlets", connect_superlink_outlets, rec);

  // Soil nutrient parameters.
  if (rec->nutrients && rec->soil_con_trans)
    run_step("assign_soil_nsm_params", assign_soil_nsm_params, rec);

  // The Q3 exchange record.
  if (rec->q3_settings != nullptr && rec->q3_settings->q3_fluxes) {
    rec->q3_data = new_q3_data();
    run_step("setup_q3_data",
             [](model_record* r) {
               if (setup_q3_data(r->q3_settings, r->q3_data.get(), r->mask, r->rows, r->cols,
                                 r->num_active_cells, r->toolbox_mode) == 0 &&
                   r->chan_explic)
                 q3_links_in_network(r->q3_data.get(), r->num_links, r->nx);
             },
             rec);
  }
}
