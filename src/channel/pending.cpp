// Stand-ins for channel routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "channel/channel.h"

void init_channel_state(model_record*) {}
void superlink_step(model_record*) {}
void channel_routing_step(model_record*) {}
void chan_point_input_step(model_record*) {}
void ex_section(model_record*, int) {}
void chan_lake_extent(model_record*) {}

void read_link_map(model_record*) {}
void setup_channels(model_record*) {}
void setup_superlink(model_record*) {}
void connect_superlink_outlets(model_record*) {}
