// Public face of run control: status reporting, file handles, line readers,
// allocators, checked arrays, calendar helpers and the project-run driver.
#pragma once

#include "run/status.h"
#include "run/file_handle.h"
#include "run/line_reader.h"
#include "run/alloc.h"
#include "run/checked_array.h"
#include "run/calendar.h"
#include "run/driver.h"
#include "run/process_info.h"
#include "run/run_steps.h"
