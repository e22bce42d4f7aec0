// Depth changes of a block of cells in one pass of a single ADE sweep, built
// for vector lanes (sweep_update.cpp).
#pragma once

#include "surface/cell_runs.h"

// The arrays of a block's update that only the opening pass of an interval
// writes: the start depths and the face constants g / n from the roughness
// (not kept when face_k is null).
struct opening_arrays {
  double* start = nullptr;
  double* face_k = nullptr;
  const double* rough = nullptr;
  double g = 0.0;
};

// Cells of a block at most (sweep_update_block).
constexpr int sweep_update_cells = 256;

// What a block's update takes (see sweep_update_block).
struct sweep_update_args {
  const double* q = nullptr;
  const int* prev = nullptr;
  const cell_run* prev_runs = nullptr;  // where prev[c] is c + step (none when 0)
  int prev_run_count = 0;
  double* h = nullptr;
  double* vol = nullptr;
  double dt_s = 0.0;
  double scale = 0.0;
  double rate_scale = 0.0;
  bool fresh = false;
  const opening_arrays* open = nullptr;
  double* rate = nullptr;     // each cell's rate and outcome, unless null (then
  double* outcome = nullptr;  // only the largest of each are kept)
  // Work space of 2 sweep_update_cells values, or null: through it a fresh
  // pass stores its face volumes and start depths straight to memory, not
  // through the caches (for grids too large for them); sweep_stream_fence
  // must then come before another thread reads them.
  double* streamed = nullptr;
};

// Applies the face flows q (m3/s; q[c] through the right or lower face of
// cell c, positive away from it) over dt_s to the cells first..last (at most
// sweep_update_cells): each cell's depth h changes by (q[prev[c]] - q[c]) *
// scale and its face volume vol takes (`fresh`) or adds q[c] * dt_s. For the
// f-th cell, rate[f] takes the rate (1/s) at which its outflow through the
// two faces responds to its depth, rate_scale times that outflow over the
// depth before the pass, and outcome[f] the sum of 2 for a depth going below
// zero, else 1 for a change of more than half the depth of a cell deeper
// than 1 cm when dt_s > 0.1 s, and, in the opening pass (`open` non-null), 4
// for a negative depth before the pass, whose start depth and face constant
// it also keeps. The largest rate[f] goes to *fastest and the largest
// outcome[f] to *worst.
void sweep_update_block(const sweep_update_args& u, int first, int last, double* fastest,
                        double* worst);

// Makes the streamed stores of this thread visible to the others.
void sweep_stream_fence();
