// The snow part of the event finish: the liquid-equivalent volume of the snow
// left on the land at the event end, melt water still in the lag rows
// included. A row of the event-finish table of run
// control.
#include "channel/channel.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

void final_snow_event(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  if (!rec->swe) return;
  rec->vol_snow_final_evt = 0.0;
  for (int i = 1; i <= n; ++i)
    if (!chan_lake_cell(rec, i)) rec->vol_snow_final_evt += g2 * rec->swe[i];
  // Melt water waiting in the lag rows is still snow storage.
  rec->vol_snow_final_evt += snow_lag_volume(rec, true);
}
