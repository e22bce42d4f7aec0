// The channel parts of the event finish: the channel lakes take the cells
// their water covers with the overland water on them, the lakes' final water
// and constituent masses, and the water in the routed channel nodes. Rows of
// the event-finish table of run control and the event water balance.
#include "channel/channel.h"
#include "run/model_record.h"

void close_channel_lakes(model_record* rec) {
  chan_lake_extent(rec);
  for (int k = 1; k <= rec->num_lakes && rec->lake_ov_capture; ++k) {
    rec->vol_into_lakes += rec->lake_ov_capture[k];
    rec->vol_ov_to_lake += rec->lake_ov_capture[k];
    rec->lake_ov_capture[k] = 0.0;
  }
}

void final_lake_storage(model_record* rec) {
  rec->vol_lakes_final = 0.0;
  for (int k = 1; k <= rec->num_lakes && rec->lake_volume; ++k)
    rec->vol_lakes_final += rec->lake_volume[k];
  if (rec->chan_con_trans && rec->lake_mass) {
    for (int c = 1; c <= rec->num_constituents; ++c) {
      double m = 0.0;
      for (int k = 1; k <= rec->num_lakes; ++k) m += rec->lake_mass[c][k] / 1000.0;
      rec->lake_mass_final[c] = m;
    }
  }
}

// Water in the routed channel nodes (nodes 1..last of each routed link).
double routed_node_volume(const model_record* rec, bool built_nodes) {
  double v = 0.0;
  if (!rec->ltype || !rec->stream_area || !rec->link_dx) return 0.0;
  for (int link = 1; link <= rec->num_links; ++link) {
    if (!routed_link(rec->ltype[link])) continue;
    const int* count = built_nodes ? rec->og_nx1 : rec->nx;
    const int last = count ? count[link] : 0;
    for (int j = 1; j <= last; ++j) v += rec->stream_area[j][link] * rec->link_dx[link];
  }
  return v;
}
