// Stand-ins for channel routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "channel/channel.h"
#include "channel/channel_routing.h"

#include "run/model_record.h"
#include "run/test_seams.h"
#include "base/base.h"

void chan_lake_extent(model_record*) {}

void read_link_map(model_record*) {}
// Until the structure code lands, structure links carry no flow.
void structure_link_flows(model_record*, double**, int) {}
