// Stand-ins for channel routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "channel/channel.h"

#include "output/output.h"
#include <cstdio>

#include "run/model_record.h"
#include "run/test_seams.h"
#include "base/base.h"

namespace {
bp_sections_watcher sections_watcher = nullptr;
}

void set_bp_sections_watcher(bp_sections_watcher watcher) { sections_watcher = watcher; }

// Until the cross-section tables land, the sections are only handed to a
// watching test.
void interp_bp_xsecs(model_record* rec, const bp_link_sections& sections) {
  if (sections_watcher != nullptr) sections_watcher(rec, sections);
}

void init_channel_state(model_record*) {}
void superlink_step(model_record*) {}
void channel_routing_step(model_record*) {}
void chan_point_input_step(model_record*) {}
void ex_section(model_record*, int) {}
void chan_lake_extent(model_record*) {}

void read_link_map(model_record*) {}
// Until the channel set-up lands, it reads the channel input file and then
// the output location lists that follow it.
void setup_channels(model_record* rec) {
  if (rec->chan_explic) {
    std::printf("reading channel input data from file %s\n", rec->chan_input_file_name);
    read_chan_input(rec);
    if (status.code != 0) return;
  }
  void (*const readers[])(model_record*) = {read_hyd_locations,  read_gwflux_locations,
                                            read_celldepdis_locations, read_sed_locations,
                                            read_sjunc_locations, read_sl_node_locations};
  for (auto reader : readers) {
    reader(rec);
    if (status.code != 0) return;
  }
}
void setup_superlink(model_record*) {}
void connect_superlink_outlets(model_record*) {}
