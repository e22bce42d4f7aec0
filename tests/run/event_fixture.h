// A small grid record for the event start, event finish and initial-storage
// tests: n cells of a given size with the per-cell arrays those steps read.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/base.h"
#include "run/model_record.h"
#include "support/record_fixture.h"

namespace event_fixture {

using test_support::record_deleter;
using test_support::record_ptr;

inline record_ptr grid_record(int n, double gridsize) {
  record_ptr rec(new model_record());
  rec->num_active_cells = n;
  rec->gridsize = gridsize;
  rec->watershed_area = n * gridsize * gridsize;
  rec->ov_depth.alloc(n, "ov_depth");
  rec->ov_depth_aux.alloc(n, "ov_depth_aux");
  rec->cell_elevation.alloc(n, "cell_elevation");
  rec->infil_depth.alloc(n, "infil_depth");
  rec->infil_depth_prev.alloc(n, "infil_depth_prev");
  rec->fav.alloc(n, "fav");
  return rec;
}

using test_support::console_of;

}  // namespace event_fixture
