// The services every subsystem uses: plain, checked and owning arrays, file
// handles and name resolution, line and token readers, the status record and its
// messages, calendar helpers, the process settings and the dense matrix kit.
// Nothing here calls the model's own code.
#pragma once

#include "base/alloc.h"
#include "base/calendar.h"
#include "base/chunked_sums.h"
#include "base/checked_array.h"
#include "base/file_handle.h"
#include "base/line_reader.h"
#include "base/matrix.h"
#include "base/owning_array.h"
#include "base/process_info.h"
#include "base/status.h"
#include "base/team_choice.h"
