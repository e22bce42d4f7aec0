// Runs of cells whose neighbour across a face lies the same number of cells
// away, so that loops over a run load the neighbours' values from the arrays
// in order instead of through the links.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// A run starts at cell `first` and ends where the next one starts (the last
// at the last cell); within it the neighbour of cell i is cell i + step, or,
// where step is 0, the one the links give. Runs are in cell order.
using cell_run = std::pair<int, int>;

// The runs of the links link[1..n] (0: no neighbour). Runs of a step shorter
// than min_length are taken by the links, as a loop over so few cells gains
// nothing from its loads in order.
inline std::vector<cell_run> cell_runs_of(const int* link, int n, int min_length = 16) {
  std::vector<cell_run> runs;
  int i = 1;
  while (i <= n) {
    const int step = link[i] != 0 ? link[i] - i : 0;
    int e = i;
    while (e < n && step != 0 && link[e + 1] != 0 && link[e + 1] - (e + 1) == step) ++e;
    const int taken = step != 0 && e - i + 1 >= min_length ? step : 0;
    if (taken == 0 && !runs.empty() && runs.back().second == 0) {
      // joins the run by links before it
    } else {
      runs.emplace_back(i, taken);
    }
    i = e + 1;
  }
  return runs;
}

// The pieces of the cells a..b (a <= b) that lie in one run each, in order:
//   for (run_pieces p(runs, count, a, b); p.more(); p.next()) ... p.x, p.y, p.step
// Without runs (count 0) the one piece is the whole, by links (step 0). (A
// loop and not a callback, so that the loops over the pieces stay in the
// function built for the processor's vectors.)
struct run_pieces {
  const cell_run* r = nullptr;
  const cell_run* end = nullptr;
  int b = 0;
  int x = 0, y = 0, step = 0;
  run_pieces(const cell_run* runs, int count, int a, int last) : end(runs + count), b(last), x(a) {
    if (count == 0) {
      y = b;
      return;
    }
    // The run holding cell a: the last whose first cell is not after a.
    r = std::upper_bound(runs, end, a, [](int c, const cell_run& u) { return c < u.first; }) - 1;
    piece();
  }
  bool more() const { return x <= b; }
  void next() {
    x = y + 1;
    if (r != nullptr && x <= b) {
      ++r;
      piece();
    }
  }

 private:
  void piece() {
    step = r->second;
    y = r + 1 < end ? std::min(b, (r + 1)->first - 1) : b;
  }
};
