// Loops over the cells whose totals must not depend on the thread team: the
// cells go in chunks of a fixed size, each chunk summed in cell order, and
// the chunks' sums added in chunk order.
#pragma once

#include <vector>

#include "base/process_info.h"

// Cells of a chunk for the loops over the cells of a large grid.
constexpr int sum_chunk_cells = 16384;

// Runs body(from, to, part) on the team over the items 1..n in chunks of
// `chunk` items (the last one shorter), part being that chunk's T (value
// initialised) into which the body adds in item order; returns the parts
// combined in chunk order by T's +=. Whatever the team, the total is the
// same to the bit. Each chunk is one iteration: the body writes only its
// own items.
template <class T, class Body>
T sum_by_chunks(int n, int chunk, Body body) {
  const int chunks = n > 0 ? (n + chunk - 1) / chunk : 0;
  std::vector<T> parts(static_cast<std::size_t>(chunks));
  const int team = loop_team(chunks, 1);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int k = 0; k < chunks; ++k) {
    const int from = 1 + k * chunk;
    const int to = n - from < chunk ? n : from + chunk - 1;
    body(from, to, parts[static_cast<std::size_t>(k)]);
  }
  T total{};
  for (const T& part : parts) total += part;
  return total;
}
