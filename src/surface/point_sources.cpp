// Overland point sources: water put onto the cells at their given rates at
// the overland constituent interval; the overland routing and the
// infiltration are woken so that they act in the next step, and the
// redistribution infiltration gets its start values once per wake-up between
// events. Called by the time loop right before the infiltration step.
#include <cstdio>

#include "base/base.h"
#include "run/model_record.h"
#include "surface/surface.h"

namespace {

// Start values of the redistribution scheme in every cell; a long-term run
// starts each cell's content from the water of its upper soil zone and
// flushes the soil accounts into the run totals.
void restart_redistribution(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  for (int i = 1; i <= n; ++i) {
    if (rec->iter_pond_1 != nullptr) rec->iter_pond_1[i] = 0;
    if (rec->iter_n != nullptr) rec->iter_n[i] = 0;
    if (rec->no_wat_prof != nullptr) rec->no_wat_prof[i] = 0;
    if (rec->iter_i_less_k != nullptr) rec->iter_i_less_k[i] = 0;
    if (rec->redist_depth != nullptr) rec->redist_depth[i] = 0.0;
    if (rec->infil_depth != nullptr) rec->infil_depth[i] = 0.0;
    if (rec->infil_depth_prev != nullptr) rec->infil_depth_prev[i] = 0.0;
    if (rec->thi == nullptr) continue;
    if (rec->long_term) {
      const double column = rec->soil_column_depth != nullptr ? rec->soil_column_depth[i] : 0.0;
      const double top = rec->top_layer_depth;
      const double depth = column < top ? column : top;
      const double phi = rec->phi != nullptr ? rec->phi[i] : 0.0;
      const double thr = rec->thr != nullptr ? rec->thr[i] : 0.0;
      double& thi = rec->thi[i];
      thi = column > 1e-16 && depth > 0.0 && rec->layer1_water != nullptr
                ? rec->layer1_water[i] / depth
                : phi;
      if (thi < thr || thi > phi) {
        std::printf("cell: %d  thi: %lf  thr: %lf   phi: %lf\n", i, thi, thr, phi);
      }
      if (thi < thr) {
        thi = thr + 0.01;
        std::printf(
            "Problem initializing inf_redist in main loop, thi<thr at grid cell %d, increasing "
            "it to %lf\n",
            i, thi);
      }
      if (thi > phi) {
        thi = phi - 0.01;
        std::printf(
            "Problem initializing inf_redist in main loop, thi>phi at grid cell %d, decreasing "
            "it to %lf\n",
            i, thi);
      }
      if (!rec->gw_simulation && rec->recharge != nullptr) {
        rec->vol_unsat_downward += g2 * rec->recharge[i] / 100.0;
        rec->recharge[i] = 0.0;
      }
      if (rec->pond_evap != nullptr) {
        rec->vol_direct_evap += g2 * rec->pond_evap[i] / 100.0;
        rec->pond_evap[i] = 0.0;
      }
    }
    if (rec->redist_theta != nullptr) rec->redist_theta[i] = rec->thi[i];
    if (rec->upper_theta != nullptr) rec->upper_theta[i] = rec->thi[i];
  }
}

}  // namespace

void ov_point_source_step(model_record* rec) {
  if (!rec->ov_con_trans || !rec->ov_point_source_flag) return;
  if (!(rec->ov_contam_next_time - rec->julian_time < rec->time_tolerance)) return;
  const int n = rec->num_active_cells;
  if (rec->ov_point_source_rate == nullptr || rec->ov_depth == nullptr) return;
  const double dt = (rec->julian_time - rec->ov_contam_last_time) * 86400.0;
  const double g2 = rec->gridsize * rec->gridsize;
  for (int i = 1; i <= n; ++i) {
    const double v = dt * rec->ov_point_source_rate[i];
    rec->ov_depth[i] += v / g2;
    rec->vol_ov_point_sources_evt += v;
    rec->vol_ov_point_sources += v;
  }

  // Wake the overland routing and the infiltration for the next step.
  const double next = rec->julian_time + rec->timestep_days;
  if (next < rec->overland_next_time) {
    rec->overland_next_time = next;
    if (rec->julian_time < rec->overland_last_time) rec->overland_last_time = rec->julian_time;
  }
  if (next >= rec->infil_next_time) return;
  rec->infil_next_time = next;
  if (rec->julian_time < rec->infil_last_time) rec->infil_last_time = rec->julian_time;
  if (rec->inf_redist == 1 && rec->inf_redist_init == 0) {
    rec->inf_redist_init = 1;
    restart_redistribution(rec);
  }
}
