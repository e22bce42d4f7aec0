// Depth changes of a block of cells in one pass of a single ADE sweep, built
// for vector lanes (sweep_update.cpp).
#pragma once

// The arrays of a block's update that only the opening pass of an interval
// writes: the start depths and the face constants g / n from the roughness
// (not kept when face_k is null).
struct opening_arrays {
  double* start = nullptr;
  double* face_k = nullptr;
  const double* rough = nullptr;
  double g = 0.0;
};

// Applies the face flows q (m3/s; q[c] through the right or lower face of
// cell c, positive away from it) over dt_s to the cells first..last: each
// cell's depth h changes by (q[prev[c]] - q[c]) * scale and its face volume
// vol takes (`fresh`) or adds q[c] * dt_s. For the f-th cell, rate[f] takes
// the rate (1/s) at which its outflow through the two faces responds to its
// depth, rate_scale times that outflow over the depth before the pass, and
// outcome[f] the sum of 2 for a depth going below zero, else 1 for a change
// of more than half the depth of a cell deeper than 1 cm when dt_s > 0.1 s,
// and, in the opening pass (`open` non-null), 4 for a negative depth before
// the pass, whose start depth and face constant it also keeps.
// The largest rate[f] goes to *fastest and the largest outcome[f] to *worst.
void sweep_update_block(const double* q, const int* prev, double* h, double* vol, int first,
                        int last, double dt_s, double scale, double rate_scale, bool fresh,
                        const opening_arrays* open, double* rate, double* outcome,
                        double* fastest, double* worst);
