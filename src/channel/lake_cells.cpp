// The cells that lie under a channel lake: the overland and storage sums of
// the event start and finish and of the end-of-run balance leave them out.
#include "channel/channel.h"

#include "run/model_record.h"

bool chan_lake_cell(const model_record* rec, int i) {
  return rec->chan_lake_flag && rec->lake_mask && rec->lake_mask[i] != 0;
}
