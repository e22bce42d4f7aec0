// Zero-filled, 1-based plain arrays: every dimension n runs over 0..n.
// Each array is one data block with tables of row pointers into it; free it
// only with the matching *_free routine, which empties the caller's pointer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <new>
#include <type_traits>

void double1d_alloc(double*& p, int n);
void double1d_alloc(double*& p, int n, const char* name);
void int1d_alloc(int*& p, int n, const char* name);
void double2d_alloc(double**& p, const char* name, int rows, int cols);
void int2d_alloc(int**& p, const char* name, int rows, int cols);
void char2d_alloc(char**& p, const char* name, int rows, int cols);
void double3d_alloc(double***& p, const char* name, int planes, int rows, int cols);

void double1d_free(double*& p);
void int1d_free(int*& p);
void double2d_free(double**& p);
void int2d_free(int**& p);
void char2d_free(char**& p);
void double3d_free(double***& p);

// Channel tables: point sources int [0..n+1][0..m], pumps int [0..n][0..m].
void stream_pointsource_alloc(int**& p, int n, int m);
void stream_pumps_alloc(int**& p, int n, int m);

// Four rows per link: int [0..n][0..3][0..m], not filled.
int*** int3d_rows4_block(int n, int m);
void int3d_rows4_zero(int n, int*** a, int m);
void int3d_rows4_free(int***& p);

// Rows 1..n of int [0..m], zero filled.
int** int_rows_alloc(int m, int n);
void int_rows_free(int**& p);

// Layouts without filling: row_entries is rows + 1.
double** double2d_block(int cols, int row_entries);
int** int2d_block(int cols, int row_entries);
char** char2d_block(int cols, int row_entries);
double*** double3d_block(int rows, int planes, int cols);
// Every element, index 0 included, set to value.
void double2d_fill(double** a, int rows, int cols, double value);
void double3d_fill(double*** a, int planes, int rows, int cols, double value);

// The two messages of the allocators.
void alloc_report_size_zero();
void alloc_report_failure(const char* name);

// Records of eight doubles [0..n], every double 0.0 (the wetland properties).
template <class Record>
void struct_alloc(int n, Record*& p) {
  static_assert(sizeof(Record) == 8 * sizeof(double) && std::is_trivially_copyable<Record>::value,
                "struct_alloc holds records of eight doubles");
  p = nullptr;
  if (n >= 0) p = new (std::nothrow) Record[static_cast<std::size_t>(n) + 1]();
  if (!p) std::printf("Problem allocating memory for array of structures in struct_alloc.\n");
}

template <class Record>
void struct_free(Record*& p) {
  delete[] p;
  p = nullptr;
}
