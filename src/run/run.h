// Public face of run control: status reporting, file handles, line readers,
// allocators, checked arrays, calendar helpers and the project-run driver.
#pragma once

#include "base/base.h"
#include "run/driver.h"
#include "run/run_steps.h"
