// Channel contaminant schedules follow the channel water clock: the clock
// set-up, the event start and the start of the channel phase all copy the
// channel's next/last times into the contaminant sub-step clocks.
#include "run/model_record.h"
#include "run/run.h"

void align_channel_contaminant_clocks(model_record* rec, bool gw_exchange) {
  rec->chan_contam_next_time = rec->chan_next_time;
  rec->chan_contam_last_time = rec->chan_last_time;
  rec->chan_contam_outlet_next_time = rec->chan_next_time;
  rec->chan_contam_outlet_last_time = rec->chan_last_time;
  if (rec->contam_table_flag) {
    rec->chan_contam_decay_next_time = rec->chan_next_time;
    rec->chan_contam_decay_last_time = rec->chan_last_time;
  }
  if (rec->nutrients) {
    rec->nsm_st_next_time = rec->chan_next_time;
    rec->nsm_st_last_time = rec->chan_last_time;
  }
  if (gw_exchange) {
    rec->chan_contam_gw_next_time = rec->chan_next_time;
    rec->chan_contam_gw_last_time = rec->chan_last_time;
  }
}
