// Named, range-checked, growable arrays: per-constituent mass accounts, the
// per-cell lists of the grid set-up, gage and weather tables, output writers.
//
// Every index is 1-based: an array of n elements holds elements 0..n. Each
// array keeps check copies of its pointers and sizes and refuses a structural
// change when they no longer agree. An access outside an array1d lands on a
// scratch element and sets the bad-range flag, reported with the array's name
// when it is destroyed.
//
// Checked arrays are not indexed inside parallel loops: the bad-range flag and
// the scratch element are plain members. A parallel loop reads the data block
// (`data`, `rows`, `planes`) directly after checking its bounds once.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "base/file_handle.h"

// Messages of the checked arrays (printed on standard output).
void checked_array_report_bad_range(const char* name);
void checked_array_report_bad_pointers_1d(const char* name);
void checked_array_report_bad_pointers_2d();
void checked_array_report_bad_pointers_3d();
// Bounded copy of an array name into its 50-character field.
void checked_array_copy_name(char (&dest)[50], const std::string& name);

// Moves one element into a freshly made one when a list grows.
template <class T>
void checked_array_move(T& dst, T& src) {
  dst = std::move(src);
}
// A handle changes hands: the stream belongs to dst only afterwards.
void checked_array_move(file_handle& dst, file_handle& src);

template <class T>
struct array1d;
template <class T>
void array1d_destroy(array1d<T>& a);

// The element type of a value argument comes from the array alone.
template <class T>
struct checked_array_element {
  using type = T;
};
template <class T>
using checked_array_value = typename checked_array_element<T>::type;

template <class T>
struct array1d {
  T* data_check = nullptr;
  int n_check = 0;
  T* data = nullptr;  // elements 0..n; empty while the array is empty
  int n = 0;          // highest element index
  unsigned char bad_range = 0;
  char name[50] = {};
  unsigned char index_shift = 0;  // when set, index i reaches element i+1
  T scratch{};                    // what an access outside 0..n reaches

  array1d() = default;
  explicit array1d(const std::string& array_name) { set_name(array_name); }
  ~array1d() { array1d_destroy(*this); }
  array1d(const array1d&) = delete;
  array1d& operator=(const array1d&) = delete;

  void set_name(const std::string& array_name) { checked_array_copy_name(name, array_name); }
  int size() const { return n; }

  // Checked element access.
  T& at(int i) {
    if (index_shift) ++i;
    if (i < 0 || i > n || !data) {
      bad_range = 1;
      if constexpr (std::is_copy_assignable<T>::value) scratch = T();
      return scratch;
    }
    return data[i];
  }
  T& operator[](int i) { return at(i); }
};

template <class T>
bool array1d_consistent(const array1d<T>& a) {
  return a.n == a.n_check && a.data == a.data_check;
}

// Adds k elements (zero) at the end; an empty array gets elements 0..k.
template <class T>
void array1d_grow(array1d<T>& a, int k) {
  if (!array1d_consistent(a)) {
    checked_array_report_bad_pointers_1d(a.name);
    return;
  }
  if (k <= 0) return;
  const std::size_t count = static_cast<std::size_t>(a.n) + static_cast<std::size_t>(k) + 1;
  T* block = new T[count]();
  if (a.n > 0 && a.data) {
    for (int i = 0; i <= a.n; ++i) checked_array_move(block[i], a.data[i]);
  }
  delete[] a.data;  // an empty array's earlier block goes too
  a.data = block;
  a.n = a.n > 0 ? a.n + k : k;
  a.data_check = a.data;
  a.n_check = a.n;
}

// Grows by k and sets the new elements n+1..n+k to value.
template <class T>
void array1d_append(array1d<T>& a, int k, const checked_array_value<T>& value) {
  const int before = a.n;
  array1d_grow(a, k);
  if (a.n != before + k || k <= 0) return;
  for (int i = before + 1; i <= a.n; ++i) a.data[i] = value;
}

// Copies elements 1..min(n of target, n of source); never resizes.
template <class T>
array1d<T>& array1d_assign(array1d<T>& target, const array1d<T>& source) {
  const int count = target.n < source.n ? target.n : source.n;
  if (target.data && source.data)
    for (int i = 1; i <= count; ++i) target.data[i] = source.data[i];
  return target;
}

// Reports a bad-range access once; true when the block may be freed (a
// damaged pointer is reported and never handed to the allocator).
template <class T>
bool array1d_release_checks(array1d<T>& a) {
  if (a.bad_range) {
    checked_array_report_bad_range(a.name);
    a.bad_range = 0;
  }
  if (array1d_consistent(a)) return true;
  checked_array_report_bad_pointers_1d(a.name);
  return false;
}

// Reports a bad-range access once and frees the block.
template <class T>
void array1d_destroy(array1d<T>& a) {
  if (!array1d_release_checks(a)) return;
  delete[] a.data;
  a.data = nullptr;
  a.n = 0;
  a.data_check = nullptr;
  a.n_check = 0;
}

inline double& array1d_double_at(array1d<double>& a, int i) { return a.at(i); }
inline void array1d_double_grow(array1d<double>& a, int k) { array1d_grow(a, k); }
inline void array1d_int_grow(array1d<int>& a, int k) { array1d_grow(a, k); }
inline void array1d_int_grow10(array1d<int>& a) { array1d_grow(a, 10); }
template <class P>
void array1d_ptr_grow13(array1d<P*>& a) {
  array1d_grow(a, 13);
}
inline void array1d_double_append(array1d<double>& a, int k, double value) { array1d_append(a, k, value); }
inline void array1d_int_append(array1d<int>& a, int k, int value) { array1d_append(a, k, value); }
inline array1d<double>& array1d_double_assign(array1d<double>& target, const array1d<double>& source) {
  return array1d_assign(target, source);
}
// Lists of file handles: an assignment moves each stream into the target (a
// target handle's own open file is closed first), so every file is closed once.
array1d<file_handle>& array1d_file_assign(array1d<file_handle>& target, array1d<file_handle>& source);
// Reports a bad-range access, closes every open handle 0..n and frees the list.
void array1d_file_destroy(array1d<file_handle>& a);

template <class T>
struct array2d;
template <class T>
void array2d_destroy(array2d<T>& a);

template <class T>
struct array2d {
  T** rows_check = nullptr;
  T** saved_rows = nullptr;  // copy of rows 0..n taken at the last change
  int n_check = 0;
  int row_length = 0;  // every row holds elements 0..row_length
  int n = 0;           // number of rows
  T** rows = nullptr;  // rows 0..n; entry 0 is empty
  unsigned char* owned = nullptr;
  int own_rows = 0;  // rows added from a caller's list become owned

  array2d() = default;
  ~array2d() { array2d_destroy(*this); }
  array2d(const array2d&) = delete;
  array2d& operator=(const array2d&) = delete;

  int size() const { return n; }
  // Row i for 1 <= i <= n, else empty.
  T* row(int i) const { return (rows && i >= 1 && i <= n) ? rows[i] : nullptr; }
  T* operator[](int i) const { return row(i); }
};

template <class T>
bool array2d_check(const array2d<T>& a) {
  bool ok = a.rows == a.rows_check && a.n == a.n_check;
  if (ok && a.rows) {
    if (!a.saved_rows) ok = false;
    for (int i = 0; ok && i <= a.n; ++i) ok = a.saved_rows[i] == a.rows[i];
  }
  if (!ok) checked_array_report_bad_pointers_2d();
  return ok;
}

template <class T>
void array2d_sync(array2d<T>& a) {
  a.rows_check = a.rows;
  delete[] a.saved_rows;
  a.saved_rows = nullptr;
  if (a.rows) {
    a.saved_rows = new T*[static_cast<std::size_t>(a.n) + 1];
    for (int i = 0; i <= a.n; ++i) a.saved_rows[i] = a.rows[i];
  }
  a.n_check = a.n;
}

template <class T>
T* array2d_row(const array2d<T>& a, int i) {
  return a.row(i);
}

// Installs k new rows n+1..n+k, each made by make(j) for j = 1..k as a
// (row, owned) pair, then takes new check copies.
template <class T, class Make>
void array2d_append_rows(array2d<T>& a, int k, Make make) {
  const std::size_t count = static_cast<std::size_t>(a.n) + static_cast<std::size_t>(k) + 1;
  T** table = new T*[count];
  unsigned char* flags = new unsigned char[count];
  table[0] = nullptr;
  flags[0] = 0;
  for (int i = 1; i <= a.n; ++i) {
    table[i] = a.rows[i];
    flags[i] = a.owned ? a.owned[i] : 0;
  }
  for (int j = 1; j <= k; ++j) {
    std::pair<T*, bool> made = make(j);
    table[a.n + j] = made.first;
    flags[a.n + j] = made.second ? 1 : 0;
  }
  delete[] a.rows;
  delete[] a.owned;
  a.rows = table;
  a.owned = flags;
  a.n += k;
  array2d_sync(a);
}

template <class T>
void array2d_take_row_length(array2d<T>& a, int len) {
  if (len >= 0 && a.row_length == 0) a.row_length = len;
}

// Adds k rows of row length + 1 zero elements (len -1: the array's own length).
template <class T>
void array2d_add_rows(int len, array2d<T>& a, int k) {
  if (!array2d_check(a)) return;
  array2d_take_row_length(a, len);
  if (k < 0) k = 0;
  if (a.row_length == 0) a.row_length = 1;
  const std::size_t width = static_cast<std::size_t>(a.row_length) + 1;
  array2d_append_rows(a, k, [width](int) { return std::pair<T*, bool>(new T[width](), true); });
}

// Adds k rows (at least one) with columns 1..len set to value (len -1: the row
// length at the call). Columns beyond the row length are never written.
template <class T>
void array2d_add_rows_filled(int len, int k, array2d<T>& a, const checked_array_value<T>& value) {
  int columns = len == -1 ? a.row_length : len;
  if (k < 1) k = 1;
  const int before = a.n;
  array2d_add_rows(len, a, k);
  if (a.n != before + k) return;
  if (columns > a.row_length) columns = a.row_length;
  for (int i = before + 1; i <= a.n; ++i)
    for (int j = 1; j <= columns; ++j) a.rows[i][j] = value;
}

// Adds the caller's rows list[1..k] (at least one); owned when own_rows is set.
template <class T>
void array2d_add_rows_from(int len, int k, array2d<T>& a, T* const* list) {
  if (!a.own_rows && !array2d_check(a)) return;
  if (!list) return;
  array2d_take_row_length(a, len);
  if (k < 1) k = 1;
  const bool own = a.own_rows != 0;
  array2d_append_rows(a, k, [list, own](int j) { return std::pair<T*, bool>(list[j], own); });
}

// Rows of objects: each new row holds objects 0..row length (2 when not yet
// set), each built by init(object).
template <class T, class Init>
void array2d_add_object_rows(int k, array2d<T>& a, Init init) {
  if (!array2d_check(a)) return;
  if (a.row_length == 0) a.row_length = 2;
  if (k < 0) k = 0;
  const int width = a.row_length + 1;
  array2d_append_rows(a, k, [width, &init](int) {
    T* row = new T[static_cast<std::size_t>(width)]();
    for (int j = 0; j < width; ++j) init(row[j]);
    return std::pair<T*, bool>(row, true);
  });
}

// Frees owned rows (each object first passed to destroy), the row table, the
// flags and the saved rows; an array that fails array2d_check is left as it is.
template <class T, class Destroy>
void array2d_destroy_with(array2d<T>& a, Destroy destroy) {
  if (!array2d_check(a)) return;
  for (int i = 1; i <= a.n && a.rows; ++i) {
    if (!a.owned || !a.owned[i] || !a.rows[i]) continue;
    for (int j = 0; j <= a.row_length; ++j) destroy(a.rows[i][j]);
    delete[] a.rows[i];
  }
  delete[] a.rows;
  delete[] a.owned;
  delete[] a.saved_rows;
  a.rows = nullptr;
  a.owned = nullptr;
  a.saved_rows = nullptr;
  a.rows_check = nullptr;
  a.n = 0;
  a.n_check = 0;
  a.row_length = 0;
}

template <class T>
void array2d_destroy(array2d<T>& a) {
  array2d_destroy_with(a, [](T&) {});
}

inline void array2d_double_add_rows(int len, array2d<double>& a, int k) { array2d_add_rows(len, a, k); }
inline void array2d_int_add_rows(int len, array2d<int>& a, int k) { array2d_add_rows(len, a, k); }
inline void array2d_double_add_rows_filled(int len, int k, array2d<double>& a, double value) {
  array2d_add_rows_filled(len, k, a, value);
}
inline void array2d_int_add_rows_filled(int len, int k, array2d<int>& a, int value) {
  array2d_add_rows_filled(len, k, a, value);
}
inline void array2d_int_add_rows_zero(int len, int k, array2d<int>& a) { array2d_add_rows_filled(len, k, a, 0); }
inline void array2d_double_add_rows_from(int len, int k, array2d<double>& a, double* const* list) {
  array2d_add_rows_from(len, k, a, list);
}

// Tables of map-series writers and of link/node writers. Each object is built
// by mapout_init(&object) / chanout_init(&object) and, when its table is
// destroyed, finished by mapout_destroy(&object) / chanout_destroy(&object);
// the owner of such a table calls the destroy member before the table goes.
template <class M>
void array2d_mapout_add_rows(int k, array2d<M>& a) {
  array2d_add_object_rows(k, a, [](M& o) { mapout_init(&o); });
}
template <class M>
void array2d_mapout_destroy(array2d<M>& a) {
  array2d_destroy_with(a, [](M& o) { mapout_destroy(&o); });
}
template <class C>
void array2d_chanout_add_rows(int k, array2d<C>& a) {
  array2d_add_object_rows(k, a, [](C& o) { chanout_init(&o); });
}
template <class C>
void array2d_chanout_destroy(array2d<C>& a) {
  array2d_destroy_with(a, [](C& o) { chanout_destroy(&o); });
}

// A row table [0..r] whose rows 1..r hold c+1 elements, columns 1..c set to
// value (row 0 empty, column 0 zero).
template <class T>
T** checked_matrix_filled(int r, int c, const T& value) {
  if (r < 0) r = 0;
  if (c < 0) c = 0;
  T** table = new T*[static_cast<std::size_t>(r) + 1];
  table[0] = nullptr;
  for (int i = 1; i <= r; ++i) {
    table[i] = new T[static_cast<std::size_t>(c) + 1]();
    for (int j = 1; j <= c; ++j) table[i][j] = value;
  }
  return table;
}
double** new_matrix_filled(int r, int c, double value);

template <class T = double>
struct array3d;
template <class T>
void array3d_destroy(array3d<T>& a);

template <class T>
struct array3d {
  int p_check = 0;
  int r_check = 0;
  T*** planes_check = nullptr;
  T*** saved_planes = nullptr;      // copy of planes 0..p at the last change
  T*** saved_row_tables = nullptr;  // for planes 1..p a copy of their rows 0..r
  int saved_count = 0;              // planes covered by the saved copies
  int p = 0;                        // planes
  int r = 0;                        // rows per plane
  int c = 0;                        // columns per row
  T*** planes = nullptr;            // planes 0..p; entry 0 is empty
  unsigned char* owned = nullptr;

  array3d() = default;
  ~array3d() { array3d_destroy(*this); }
  array3d(const array3d&) = delete;
  array3d& operator=(const array3d&) = delete;

  int size() const { return p; }
  // Plane k for 1 <= k <= p, else empty.
  T** plane(int k) const { return (planes && k >= 1 && k <= p) ? planes[k] : nullptr; }
  T** operator[](int k) const { return plane(k); }
};

template <class T>
bool array3d_check(const array3d<T>& a, bool owned_only) {
  bool ok = a.planes == a.planes_check && a.p == a.p_check && a.r == a.r_check;
  if (ok && a.planes) {
    ok = a.saved_planes != nullptr && a.saved_count == a.p;
    for (int i = 0; ok && i <= a.p; ++i) ok = a.saved_planes[i] == a.planes[i];
    if (ok && a.r > 0) {
      for (int i = 1; ok && i <= a.p; ++i) {
        if (owned_only && !(a.owned && a.owned[i])) continue;
        if (!a.planes[i] || !a.saved_row_tables || !a.saved_row_tables[i]) {
          ok = false;
          break;
        }
        for (int j = 0; ok && j <= a.r; ++j) ok = a.saved_row_tables[i][j] == a.planes[i][j];
      }
    }
  }
  if (!ok) checked_array_report_bad_pointers_3d();
  return ok;
}

template <class T>
void array3d_free_saved(array3d<T>& a) {
  if (a.saved_row_tables)
    for (int i = 1; i <= a.saved_count; ++i) delete[] a.saved_row_tables[i];
  delete[] a.saved_row_tables;
  delete[] a.saved_planes;
  a.saved_row_tables = nullptr;
  a.saved_planes = nullptr;
  a.saved_count = 0;
}

template <class T>
void array3d_sync(array3d<T>& a) {
  a.planes_check = a.planes;
  array3d_free_saved(a);
  if (a.p > 0 && a.planes) {
    const std::size_t np = static_cast<std::size_t>(a.p) + 1;
    const std::size_t nr = static_cast<std::size_t>(a.r) + 1;
    a.saved_planes = new T**[np];
    a.saved_row_tables = new T**[np];
    a.saved_planes[0] = a.planes[0];
    a.saved_row_tables[0] = nullptr;
    for (int i = 1; i <= a.p; ++i) {
      a.saved_planes[i] = a.planes[i];
      a.saved_row_tables[i] = new T*[nr];
      for (int j = 0; j <= a.r; ++j) a.saved_row_tables[i][j] = a.planes[i] ? a.planes[i][j] : nullptr;
    }
    a.saved_count = a.p;
  }
  a.p_check = a.p;
  a.r_check = a.r;
}

// Adds k planes made by make(j), j = 1..k, as (row table, owned) pairs. The
// plane size of a non-empty array is fixed: a different size is refused.
template <class T, class Make>
bool array3d_append_planes(int c, int r, array3d<T>& a, int k, Make make) {
  if (!array3d_check(a, false)) return false;
  if (a.p > 0 && ((r >= 0 && r != a.r) || (c >= 0 && c != a.c))) {
    checked_array_report_bad_pointers_3d();
    return false;
  }
  if (r >= 0) a.r = r;
  if (c >= 0) a.c = c;
  if (k < 0) k = 0;
  const std::size_t count = static_cast<std::size_t>(a.p) + static_cast<std::size_t>(k) + 1;
  T*** table = new T**[count];
  unsigned char* flags = new unsigned char[count];
  table[0] = nullptr;
  flags[0] = 0;
  for (int i = 1; i <= a.p; ++i) {
    table[i] = a.planes[i];
    flags[i] = a.owned ? a.owned[i] : 0;
  }
  for (int j = 1; j <= k; ++j) {
    std::pair<T**, bool> made = make(j);
    table[a.p + j] = made.first;
    flags[a.p + j] = made.second ? 1 : 0;
  }
  delete[] a.planes;
  delete[] a.owned;
  a.planes = table;
  a.owned = flags;
  a.p += k;
  array3d_sync(a);
  return true;
}

// Adds the caller's row tables list[1..k] as borrowed planes of r rows of c columns.
template <class T>
void array3d_add_planes_from(int c, int r, array3d<T>& a, int k, T** const* list) {
  if (!list) return;
  array3d_append_planes(c, r, a, k, [list](int j) { return std::pair<T**, bool>(list[j], false); });
}

// Adds k owned planes with columns 1..c of rows 1..r set to value.
template <class T>
void array3d_add_planes_filled(int c, int r, array3d<T>& a, int k, const checked_array_value<T>& value) {
  array3d_append_planes(c, r, a, k, [&a, &value](int) {
    return std::pair<T**, bool>(checked_matrix_filled<T>(a.r, a.c, value), true);
  });
}

template <class T>
void array3d_destroy(array3d<T>& a) {
  if (!array3d_check(a, true)) return;
  for (int i = 1; i <= a.p && a.planes; ++i) {
    if (!a.owned || !a.owned[i] || !a.planes[i]) continue;
    for (int j = 1; j <= a.r; ++j) delete[] a.planes[i][j];
    delete[] a.planes[i];
  }
  delete[] a.planes;
  delete[] a.owned;
  array3d_free_saved(a);
  a.planes = nullptr;
  a.owned = nullptr;
  a.planes_check = nullptr;
  a.p = a.p_check = 0;
  a.r = a.r_check = 0;
  a.c = 0;
}
