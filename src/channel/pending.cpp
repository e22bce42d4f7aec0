// Stand-ins for channel routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "channel/channel.h"
#include "channel/channel_routing.h"

#include "run/model_record.h"
#include "run/test_seams.h"
#include "base/base.h"

void superlink_step(model_record*) {}

