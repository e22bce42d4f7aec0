// The split of the watershed grid among cooperating processes: the rows and
// the columns are each cut into contiguous blocks of about the same number of
// active cells, and the rows, columns and cells of this process's block are
// marked.
#include <cstdlib>
#include <vector>

#include "base/process_info.h"
#include "base/status.h"

namespace {

// Block sizes of one candidate split with target block weight t.
std::vector<int> split_at(const std::vector<int>& w, int n, int parts, long long t) {
  std::vector<int> sizes(static_cast<std::size_t>(parts), 0);
  int pos = 1;
  for (int i = 1; i < parts; ++i) {
    // Block i ends no later than item n - parts + i, so that every later
    // block keeps an item, and always takes at least one.
    const int limit = n - parts + i;
    long long weight = w[static_cast<std::size_t>(pos)];
    int count = 1;
    ++pos;
    while (weight < t && pos <= limit) {
      weight += w[static_cast<std::size_t>(pos)];
      ++count;
      ++pos;
    }
    sizes[static_cast<std::size_t>(i - 1)] = count;
  }
  sizes[static_cast<std::size_t>(parts - 1)] = n - pos + 1;
  return sizes;
}

long long imbalance(const std::vector<int>& w, const std::vector<int>& sizes) {
  long long largest = 0, smallest = -1;
  int pos = 1;
  for (int size : sizes) {
    long long weight = 0;
    for (int k = 0; k < size; ++k) weight += w[static_cast<std::size_t>(pos++)];
    if (weight > largest) largest = weight;
    if (smallest < 0 || weight < smallest) smallest = weight;
  }
  return largest - smallest;
}

// Marks the items of block `part` (0-based).
void mark_block(const std::vector<int>& sizes, int part, std::vector<unsigned char>& marks) {
  int first = 1;
  for (int b = 0; b < part; ++b) first += sizes[static_cast<std::size_t>(b)];
  for (int k = 0; k < sizes[static_cast<std::size_t>(part)]; ++k)
    marks[static_cast<std::size_t>(first + k)] = 1;
}

}  // namespace

std::vector<int> partition_items(const std::vector<int>& weights, int parts) {
  const int n = static_cast<int>(weights.size()) - 1;
  if (parts < 1 || n < parts) return {};
  long long total = 0;
  for (int i = 1; i <= n; ++i) total += weights[static_cast<std::size_t>(i)];
  const long long mean = total / n;
  // The search half-width covers the largest departure of any item from the mean.
  long long k = 0;
  for (int i = 1; i <= n; ++i) {
    const long long d = std::llabs(weights[static_cast<std::size_t>(i)] - mean);
    if (d > k) k = d;
  }
  k += 1;
  std::vector<int> best;
  long long best_imbalance = -1;
  for (long long r = 1; r <= 4 * k + 1; ++r) {
    const long long t = total / parts + (r - 1 - 2 * k);
    std::vector<int> sizes = split_at(weights, n, parts, t);
    const long long d = imbalance(weights, sizes);
    if (best_imbalance < 0 || d < best_imbalance) {
      best_imbalance = d;
      best = sizes;
    }
  }
  return best;
}

bool partition_grid(int** mask, int rows, int cols, int total_cells) {
  process_info_record& p = process_info;
  p.row_counts.clear();
  p.col_counts.clear();
  p.short_row_mask.clear();
  p.short_col_mask.clear();
  p.cell_row_mark.clear();
  p.cell_col_mark.clear();
  p.rows = rows;
  p.cols = cols;
  p.total_cells = total_cells;
  if (p.part_count <= 1) return true;
  if (p.part_count > rows || p.part_count > cols || mask == nullptr || p.part_index < 0 ||
      p.part_index >= p.part_count) {
    fail_input(4000,
               "Error: the grid of %d rows and %d columns cannot be split into %d parts "
               "(this process takes part %d).\n",
               rows, cols, p.part_count, p.part_index);
    return false;
  }
  p.row_counts.assign(static_cast<std::size_t>(rows) + 1, 0);
  p.col_counts.assign(static_cast<std::size_t>(cols) + 1, 0);
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      if (mask[i][j] != 0) {
        p.row_counts[static_cast<std::size_t>(i)] += 1;
        p.col_counts[static_cast<std::size_t>(j)] += 1;
      }
  const std::vector<int> row_blocks = partition_items(p.row_counts, p.part_count);
  const std::vector<int> col_blocks = partition_items(p.col_counts, p.part_count);
  p.short_row_mask.assign(static_cast<std::size_t>(rows) + 1, 0);
  p.short_col_mask.assign(static_cast<std::size_t>(cols) + 1, 0);
  p.cell_row_mark.assign(static_cast<std::size_t>(total_cells) + 1, 0);
  p.cell_col_mark.assign(static_cast<std::size_t>(total_cells) + 1, 0);
  mark_block(row_blocks, p.part_index, p.short_row_mask);
  mark_block(col_blocks, p.part_index, p.short_col_mask);
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) {
      const int c = mask[i][j];
      if (c < 1 || c > total_cells) continue;
      if (p.short_row_mask[static_cast<std::size_t>(i)]) p.cell_row_mark[static_cast<std::size_t>(c)] = 1;
      if (p.short_col_mask[static_cast<std::size_t>(j)]) p.cell_col_mark[static_cast<std::size_t>(c)] = 1;
    }
  return true;
}
