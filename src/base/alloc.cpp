// Plain 1-based arrays of the model (per-cell, per-link and per-node values):
// one zero-filled data block each, with row and plane tables pointing into it.
// Used by every set-up reader that sizes the grid, channel and soil arrays.
//
// Layout: a row table has one hidden entry in front of row 0 that holds the
// data block, so a free never depends on rows the caller may have swapped.
#include "base/alloc.h"

#include <cstddef>
#include <cstdio>
#include <new>

namespace {

// Builds the model's arrays and hands out plain pointers to them, or null when a size is refused
// or memory runs out. The typed public routines are thin wrappers over the templates here: the
// named allocators check sizes, print messages and zero the data, while the `_block` routines
// leave the data unfilled. Two- and three-dimensional pointers point one entry past the true start
// of their table, so they must go back through the matching free routine. Sizes are last indices,
// so n means n + 1 elements, except for `row_entries`, which is a count.
template <class T>
T* block1d(int n) {
  return new (std::nothrow) T[static_cast<std::size_t>(n) + 1]();
}

// Row table [0..row_entries-1] into one block of row_entries*(cols+1) elements.
template <class T>
T** layout2d(int cols, int row_entries, bool report) {
  if (cols == 0) {
    if (report) alloc_report_size_zero();
    return nullptr;
  }
  if (cols < 0 || row_entries <= 0) return nullptr;
  // Element 0 of each row is stored too. With cols 3 and row_entries 5, width is 4, the block
  // holds 20 elements and row 2 starts at data + 8.
  const std::size_t width = static_cast<std::size_t>(cols) + 1;
  const std::size_t entries = static_cast<std::size_t>(row_entries);
  T** table = new (std::nothrow) T*[entries + 1];
  if (!table) return nullptr;
  T* data = new (std::nothrow) T[entries * width];
  if (!data) {
    delete[] table;
    return nullptr;
  }
  table[0] = data;
  T** rows = table + 1;
  for (std::size_t i = 0; i < entries; ++i) rows[i] = data + i * width;
  return rows;
}

// Steps back to the hidden entry to reach the data block, which has to be deleted before the table
// that holds its address. A null pointer is left alone, so freeing twice through the same variable
// does nothing.
template <class T>
void free2d(T**& p) {
  if (!p) return;
  T** table = p - 1;
  delete[] table[0];
  delete[] table;
  p = nullptr;
}

// Plane table [0..planes] of row tables [0..rows] into one block of rows [0..cols].
template <class T>
T*** layout3d(int planes, int rows, int cols) {
  if (planes <= 0 || rows <= 0 || cols <= 0) return nullptr;
  const std::size_t np = static_cast<std::size_t>(planes) + 1;
  const std::size_t nr = static_cast<std::size_t>(rows) + 1;
  const std::size_t nc = static_cast<std::size_t>(cols) + 1;
  T*** plane_table = new (std::nothrow) T**[np + 1];
  // One entry for each row of every plane, plus the hidden one. With planes 2, rows 3 and cols 4
  // there are 3 x 4 rows of 5 elements; p[1][2] is row 1 x 4 + 2 = 6 and starts at data + 30.
  T** row_block = new (std::nothrow) T*[np * nr + 1];
  T* data = new (std::nothrow) T[np * nr * nc];
  // Any of the three requests may have failed; delete[] accepts null, so one branch releases
  // whatever was obtained.
  if (!plane_table || !row_block || !data) {
    delete[] plane_table;
    delete[] row_block;
    delete[] data;
    return nullptr;
  }
  plane_table[0] = row_block;
  row_block[0] = data;
  T** row_pointers = row_block + 1;
  for (std::size_t r = 0; r < np * nr; ++r) row_pointers[r] = data + r * nc;
  T*** plane_pointers = plane_table + 1;
  for (std::size_t i = 0; i < np; ++i) plane_pointers[i] = row_pointers + i * nr;
  return plane_pointers;
}

template <class T>
void free3d(T***& p) {
  if (!p) return;
  T*** plane_table = p - 1;
  T** row_block = plane_table[0];
  delete[] row_block[0];
  delete[] row_block;
  delete[] plane_table;
  p = nullptr;
}

template <class T>
void zero2d(T** a, int rows, int cols) {
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j <= cols; ++j) a[i][j] = T();
}

// A zero size prints two messages, the size-zero one and then the failure with the array's name; a
// negative size prints only the failure. Either way p ends up null.
template <class T>
void alloc2d(T**& p, const char* name, int rows, int cols) {
  p = nullptr;
  if (rows < 0 || cols < 0) {
    alloc_report_failure(name);
    return;
  }
  if (rows == 0)
    alloc_report_size_zero();
  else
    p = layout2d<T>(cols, rows + 1, true);
  if (!p) {
    alloc_report_failure(name);
    return;
  }
  zero2d(p, rows, cols);
}

}  // namespace

void alloc_report_size_zero() { std::printf("Error: Attempting to allocate array of size 0\n"); }

void alloc_report_failure(const char* name) {
  std::printf("Error allocating memory for variable %s\n", name ? name : "");
}

void double1d_alloc(double*& p, int n) { double1d_alloc(p, n, nullptr); }

void double1d_alloc(double*& p, int n, const char* name) {
  p = nullptr;
  // Size 0 gives a null pointer without any message, unlike the two-dimensional allocators.
  if (n == 0) return;
  if (n == -1) {
    alloc_report_size_zero();
    return;
  }
  if (n > 0) p = block1d<double>(n);
  if (!p) alloc_report_failure(name ? name : "(unnamed)");
}

void int1d_alloc(int*& p, int n, const char* name) {
  p = nullptr;
  if (n == 0) return;
  if (n == -1) {
    alloc_report_size_zero();
    alloc_report_failure(name);
    return;
  }
  if (n > 0) p = block1d<int>(n);
  if (!p) alloc_report_failure(name);
}

void double2d_alloc(double**& p, const char* name, int rows, int cols) { alloc2d(p, name, rows, cols); }
void int2d_alloc(int**& p, const char* name, int rows, int cols) { alloc2d(p, name, rows, cols); }
void char2d_alloc(char**& p, const char* name, int rows, int cols) { alloc2d(p, name, rows, cols); }

void double3d_alloc(double***& p, const char* name, int planes, int rows, int cols) {
  p = nullptr;
  if (planes < 0 || rows < 0 || cols < 0) {
    alloc_report_failure(name);
    return;
  }
  // The block routine takes rows before planes, the reverse of this function's own order.
  p = double3d_block(rows, planes, cols);
  if (!p) {
    alloc_report_failure(name);
    return;
  }
  double3d_fill(p, planes, rows, cols, 0.0);
}

void double1d_free(double*& p) {
  delete[] p;
  p = nullptr;
}
void int1d_free(int*& p) {
  delete[] p;
  p = nullptr;
}
void double2d_free(double**& p) { free2d(p); }
void int2d_free(int**& p) { free2d(p); }
void char2d_free(char**& p) { free2d(p); }
void double3d_free(double***& p) { free3d(p); }

// The elements start with indeterminate values, so fill them before reading.
double** double2d_block(int cols, int row_entries) { return layout2d<double>(cols, row_entries, true); }
int** int2d_block(int cols, int row_entries) { return layout2d<int>(cols, row_entries, true); }
char** char2d_block(int cols, int row_entries) { return layout2d<char>(cols, row_entries, true); }

double*** double3d_block(int rows, int planes, int cols) {
  if (planes == 0 || rows == 0 || cols == 0) {
    alloc_report_size_zero();
    return nullptr;
  }
  return layout3d<double>(planes, rows, cols);
}

// Both limits are inclusive last indices: pass rows, not the row_entries given to the block
// routine, or the loop runs one row past the table.
void double2d_fill(double** a, int rows, int cols, double value) {
  if (!a) return;
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j <= cols; ++j) a[i][j] = value;
}

void double3d_fill(double*** a, int planes, int rows, int cols, double value) {
  if (!a) return;
  for (int k = 0; k <= planes; ++k)
    for (int i = 0; i <= rows; ++i)
      for (int j = 0; j <= cols; ++j) a[k][i][j] = value;
}

namespace {

// A channel table of rows 0..last_row; messages as the channel reader expects.
void channel_table(int**& p, const char* name, int n, int m, int last_row) {
  p = nullptr;
  if (n < -1 || m < 0) {
    alloc_report_failure(name);
    return;
  }
  // Only reports; control goes on. Point sources with n 0 and m 5 have last_row 1, so they print
  // both messages and still get two rows of six zeros, whereas pumps with n 0 stop at the next
  // test with null.
  if (n == 0 || m == 0) {
    alloc_report_size_zero();
    alloc_report_failure(name);
  }
  if (last_row <= 0) {
    alloc_report_size_zero();
    return;
  }
  p = int2d_block(m, last_row + 1);
  if (p) zero2d(p, last_row, m);
}

}  // namespace

void stream_pointsource_alloc(int**& p, int n, int m) { channel_table(p, "stream_pointsource", n, m, n + 1); }
void stream_pumps_alloc(int**& p, int n, int m) { channel_table(p, "stream_pumps", n, m, n); }

int*** int3d_rows4_block(int n, int m) {
  if (n == 0 || m == 0) {
    alloc_report_size_zero();
    return nullptr;
  }
  // The 3 is a last index, which gives rows 0..3 in each link.
  return layout3d<int>(n, 3, m);
}

void int3d_rows4_zero(int n, int*** a, int m) {
  if (!a) return;
  for (int i = 0; i <= n; ++i)
    for (int k = 0; k <= 3; ++k)
      for (int j = 0; j <= m; ++j) a[i][k][j] = 0;
}

void int3d_rows4_free(int***& p) { free3d(p); }

int** int_rows_alloc(int m, int n) {
  if (n < 0 || m < 0) return nullptr;
  int** p = layout2d<int>(m, n + 1, false);
  // The layout returns null for zero columns as well as for exhausted memory; m tells the two
  // apart. The table built here keeps the same hidden front entry, so `int_rows_free` works on it
  // unchanged.
  if (!p && m == 0 && n >= 0) {
    // Rows of no columns still hold element 0.
    int** table = new (std::nothrow) int*[static_cast<std::size_t>(n) + 2];
    int* data = new (std::nothrow) int[static_cast<std::size_t>(n) + 1]();
    if (!table || !data) {
      delete[] table;
      delete[] data;
      return nullptr;
    }
    table[0] = data;
    // Rows are one element wide, so row i is simply data + i, already zeroed by the () in the
    // allocation.
    for (int i = 0; i <= n; ++i) table[i + 1] = data + i;
    return table + 1;
  }
  if (p) zero2d(p, n, m);
  return p;
}

void int_rows_free(int**& p) { free2d(p); }
