// The hourly Sacramento step: the infiltration of the hour over the grid and
// the hour's potential evapotranspiration go through the lumped store; its
// outflow becomes the base-flow rate handed to the channels, and is in
// transit until the channels have received it.
#include "base/base.h"
#include "run/model_record.h"
#include "run/run.h"
#include "subsurface/subsurface.h"

void sacramento_step(model_record* rec) {
  if (!rec->sacramento_flag || !schedule_due(rec, rec->sacramento_next_time)) return;
  sacramento_state_record& s = rec->sacramento_state;
  ++rec->sac_step_count;
  if (rec->sac_step_count == 1) {
    rec->sac_init_storage_mm = s.uzfwc + s.uztwc + s.lztwc + s.lzfsc + s.lzfpc;
    rec->sac_vol_init_mm = rec->sac_init_storage_mm;
    rec->sac_infil_last = 0.0;
  }
  rec->sacramento_last_time = rec->julian_time;
  // The hours stay on their grid when the clock step does not divide them.
  rec->sacramento_next_time += rec->sacramento_interval_days;
  if (rec->sacramento_next_time <= rec->julian_time + rec->time_tolerance)
    rec->sacramento_next_time = rec->julian_time + rec->sacramento_interval_days;
  const double area = rec->watershed_area;
  double et = rec->sac_pet_demand * 10.0;
  const double input = rec->num_active_cells > 0
                           ? (rec->sac_infil_input - rec->sac_infil_last) / rec->num_active_cells * 1000.0
                           : 0.0;
  rec->sac_step_input_mm = input;
  rec->sac_rain_mm += input;
  rec->sac_vol_precip_mm += input;
  rec->sac_infil_vol += input * area / 1000.0;
  rec->sac_pet_mm += et;
  double deep = 0.0;
  sac_sma_step(s, et, input, deep);
  rec->sac_step_et_mm = et;
  rec->sac_step_deep_mm = deep;
  rec->sac_et_vol += area * et / 1000.0;
  rec->sac_aet_mm += et;
  rec->sac_vol_et_mm += et;
  rec->sac_subsurface_runoff_mm += s.outflow;
  rec->sac_deep_recharge_mm += deep;
  rec->sac_chan_inflow_rate = s.outflow * area / 3600000.0;
  rec->sac_baseflow_vol += s.outflow * area / 1000.0;
  rec->sac_baseflow_total += s.outflow * area / 1000.0;
  // The channels take it over the coming hour; without channels it leaves.
  if (rec->chan_explic) rec->sac_baseflow_in_transit += s.outflow * area / 1000.0;
  rec->sac_infil_last = rec->sac_infil_input;
}

double sacramento_water_in_transit(const model_record* rec) {
  const double waiting = rec->num_active_cells > 0 ? (rec->sac_infil_input - rec->sac_infil_last) /
                                                         rec->num_active_cells * rec->watershed_area
                                                   : 0.0;
  return waiting + rec->sac_baseflow_in_transit;
}

double sacramento_subsurface_volume(const model_record* rec) {
  const sacramento_state_record& s = rec->sacramento_state;
  return (s.uzfwc + s.uztwc + s.lztwc + s.lzfsc + s.lzfpc) * rec->watershed_area / 1000.0 +
         sacramento_water_in_transit(rec);
}
