// Owning 1-based arrays of the model record: per-cell, per-link and per-node
// values sized [0..n] in every dimension (element 0 unused by the model), zero
// filled by the plain allocators, freed when the record goes. A hot loop takes a
// plain pointer view once (`double* h = rec->ov_depth;`) and indexes that.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "base/alloc.h"

namespace owning_detail {

// Allocation and release through the plain allocators, so that sizes and their
// messages are the same whichever way an array is held.
inline void alloc1(double*& p, int n, const char* name) { double1d_alloc(p, n, name); }
inline void alloc1(int*& p, int n, const char* name) { int1d_alloc(p, n, name); }
template <class T>
void alloc1(T*& p, int n, const char* name) {
  p = nullptr;
  if (n < 0) return;
  p = new (std::nothrow) T[static_cast<std::size_t>(n) + 1]();
  if (p == nullptr) alloc_report_failure(name);
}
inline void free1(double*& p) { double1d_free(p); }
inline void free1(int*& p) { int1d_free(p); }
template <class T>
void free1(T*& p) {
  delete[] p;
  p = nullptr;
}

inline void alloc2(double**& p, const char* name, int rows, int cols) { double2d_alloc(p, name, rows, cols); }
inline void alloc2(int**& p, const char* name, int rows, int cols) { int2d_alloc(p, name, rows, cols); }
inline void alloc2(char**& p, const char* name, int rows, int cols) { char2d_alloc(p, name, rows, cols); }
inline void free2(double**& p) { double2d_free(p); }
inline void free2(int**& p) { int2d_free(p); }
inline void free2(char**& p) { char2d_free(p); }

inline void alloc3(double***& p, const char* name, int planes, int rows, int cols) {
  double3d_alloc(p, name, planes, rows, cols);
}
inline void free3(double***& p) { double3d_free(p); }

}  // namespace owning_detail

// Elements 0..n.
template <class T>
class owning_array {
 public:
  owning_array() = default;
  owning_array(const owning_array&) = delete;
  owning_array& operator=(const owning_array&) = delete;
  owning_array(owning_array&& other) noexcept { swap(other); }
  owning_array& operator=(owning_array&& other) noexcept {
    if (this != &other) {
      release();
      swap(other);
    }
    return *this;
  }
  ~owning_array() { release(); }

  // Frees what the array held and allocates 0..n zero filled; false when
  // nothing was allocated (the allocators print why).
  bool alloc(int n, const char* name = nullptr) {
    release();
    owning_detail::alloc1(p_, n, name);
    if (p_ != nullptr) n_ = n;
    return p_ != nullptr;
  }
  void release() {
    if (p_ != nullptr) owning_detail::free1(p_);
    p_ = nullptr;
    n_ = 0;
  }
  // Every element, 0 included, set to value.
  void fill(const T& value) {
    for (int i = 0; p_ != nullptr && i <= n_; ++i) p_[i] = value;
  }

  int size() const { return n_; }  // the last index
  T* data() const { return p_; }
  operator T*() const { return p_; }
  T& operator[](int i) const { return p_[i]; }

 private:
  void swap(owning_array& other) noexcept {
    std::swap(p_, other.p_);
    std::swap(n_, other.n_);
  }
  T* p_ = nullptr;
  int n_ = 0;
};

// Rows 0..rows of columns 0..cols.
template <class T>
class owning_array2d {
 public:
  owning_array2d() = default;
  owning_array2d(const owning_array2d&) = delete;
  owning_array2d& operator=(const owning_array2d&) = delete;
  owning_array2d(owning_array2d&& other) noexcept { swap(other); }
  owning_array2d& operator=(owning_array2d&& other) noexcept {
    if (this != &other) {
      release();
      swap(other);
    }
    return *this;
  }
  ~owning_array2d() { release(); }

  bool alloc(int rows, int cols, const char* name = nullptr) {
    release();
    owning_detail::alloc2(p_, name, rows, cols);
    if (p_ != nullptr) {
      rows_ = rows;
      cols_ = cols;
    }
    return p_ != nullptr;
  }
  void release() {
    if (p_ != nullptr) owning_detail::free2(p_);
    p_ = nullptr;
    rows_ = cols_ = 0;
  }
  void fill(const T& value) {
    for (int r = 0; p_ != nullptr && r <= rows_; ++r)
      for (int c = 0; c <= cols_; ++c) p_[r][c] = value;
  }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  T** data() const { return p_; }
  operator T**() const { return p_; }
  T* operator[](int r) const { return p_[r]; }

 private:
  void swap(owning_array2d& other) noexcept {
    std::swap(p_, other.p_);
    std::swap(rows_, other.rows_);
    std::swap(cols_, other.cols_);
  }
  T** p_ = nullptr;
  int rows_ = 0;
  int cols_ = 0;
};

// Planes 0..planes of rows 0..rows of columns 0..cols.
template <class T>
class owning_array3d {
 public:
  owning_array3d() = default;
  owning_array3d(const owning_array3d&) = delete;
  owning_array3d& operator=(const owning_array3d&) = delete;
  owning_array3d(owning_array3d&& other) noexcept { swap(other); }
  owning_array3d& operator=(owning_array3d&& other) noexcept {
    if (this != &other) {
      release();
      swap(other);
    }
    return *this;
  }
  ~owning_array3d() { release(); }

  bool alloc(int planes, int rows, int cols, const char* name = nullptr) {
    release();
    owning_detail::alloc3(p_, name, planes, rows, cols);
    if (p_ != nullptr) {
      planes_ = planes;
      rows_ = rows;
      cols_ = cols;
    }
    return p_ != nullptr;
  }
  void release() {
    if (p_ != nullptr) owning_detail::free3(p_);
    p_ = nullptr;
    planes_ = rows_ = cols_ = 0;
  }

  int planes() const { return planes_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  T*** data() const { return p_; }
  operator T***() const { return p_; }
  T** operator[](int p) const { return p_[p]; }

 private:
  void swap(owning_array3d& other) noexcept {
    std::swap(p_, other.p_);
    std::swap(planes_, other.planes_);
    std::swap(rows_, other.rows_);
    std::swap(cols_, other.cols_);
  }
  T*** p_ = nullptr;
  int planes_ = 0;
  int rows_ = 0;
  int cols_ = 0;
};
