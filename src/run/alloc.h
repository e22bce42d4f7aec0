// Zero-filled, 1-based plain arrays: every dimension n runs over 0..n.
#pragma once

void double1d_alloc(double*& p, int n);
void int1d_alloc(int*& p, int n, const char* name);
// With rows 3 and cols 4 the indices run over [0..3][0..4], so 4 x 5 = 20 values.
void double2d_alloc(double**& p, const char* name, int rows, int cols);
void int2d_alloc(int**& p, const char* name, int rows, int cols);
void char2d_alloc(char**& p, const char* name, int rows, int cols);
void double3d_alloc(double***& p, const char* name, int planes, int rows, int cols);

// Takes no size, so pass the pointer exactly as double1d_alloc set it, not one advanced to element
// 1.
void double1d_free(double*& p);
void int1d_free(int*& p);
void double2d_free(double**& p);
void int2d_free(int**& p);
void char2d_free(char**& p);
void double3d_free(double***& p);
