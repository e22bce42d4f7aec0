// The snow part of the event start: the liquid-equivalent volume of the snow
// on the land at the event start, melt water still in the lag rows
// included. A row of the event-start table of run control.
#include "channel/channel.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

void start_snow_event(model_record* rec) {
  const int n = rec->num_active_cells;
  const double g2 = rec->gridsize * rec->gridsize;
  rec->vol_snow_final_evt = 0.0;
  rec->vol_snow_init = 0.0;
  if (!rec->swe) return;
  for (int i = 1; i <= n; ++i)
    if (!chan_lake_cell(rec, i)) rec->vol_snow_init += g2 * rec->swe[i];
  // Melt water waiting in the lag rows is still snow storage.
  rec->vol_snow_init += snow_lag_volume(rec, true);
}
