// The snow state of a cell at the start of a long-term run: melt water in
// transit, the snowpack state and its water waves, the snow water equivalent
// (unless an initial depth is given) and the frozen-ground index. Called by
// the initial soil state of the surface set-up.
#include "meteo/meteo.h"
#include "run/model_record.h"

// Long-term runs: the snow state of cell i starts afresh.
void reset_cell_snow(model_record* rec, int i) {
  rec->melt_vol_slots = 1000;
  if (rec->Melt_Vol)
    for (int s = 0; s <= 1000; ++s) rec->Melt_Vol[i][s] = 0.0;
  rec->snow_step_seconds = 3600;
  rec->flow_exponent = 3.0;
  rec->effective_porosity = 0.67;
  if (rec->sn_stat) {
    for (int s = 1; s <= 20; ++s) rec->sn_stat[i][s] = 0.0;
    rec->sn_stat[i][10] = rec->effective_porosity;
    rec->sn_stat[i][16] = rec->flow_exponent;
  }
  if (rec->wave)
    for (int k = 1; k <= 51; ++k)
      for (int s = 1; s <= 5; ++s) rec->wave[i][k][s] = 0.0;
  if (rec->project_options.init_swe_depth <= 0) {
    if (rec->swe) rec->swe[i] = 0.0;
    if (rec->swe_times_ten) rec->swe_times_ten[i] = 0.0;
  }
  if (rec->cfgi) rec->cfgi[i] = 0.0;
}
