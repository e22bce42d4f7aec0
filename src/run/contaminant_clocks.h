// Channel contaminant schedules follow the channel water clock: the clock
// set-up, the event start and the start of the channel phase all copy the
// channel's next/last times into the contaminant sub-step clocks.
#pragma once

#include "run/process_clocks.h"
