/*
 * Checks the plain array allocators of the base library: the exact text they print, the zeroed
 * contents, the memory layout and the pointer after a free. Sizes are mostly top indices, so n
 * gives elements 0..n. A test that expects output starts a capture just before the allocation and
 * ends it with captured(). Refused sizes leave the pointer null, with stream_pointsource_alloc as
 * the exception.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/base.h"

namespace {

// The flush pushes buffered text into the capture before it closes. Each call needs its own
// CaptureStdout before it, since the framework allows one capture at a time.
std::string captured() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

const std::string size_zero = "Error: Attempting to allocate array of size 0\n";
std::string failed(const std::string& name) { return "Error allocating memory for variable " + name + "\n"; }

// It holds nothing but doubles, so the zeroing can be checked field by field.
struct wetland_like {
  double field[8];
};

}  // namespace

TEST(PlainArrays, OneDimensionalSizesAndMessages) {
  struct Case {
    int n;
    bool made;
    std::string message_double, message_int;
  };
  // An n of 0 yields no array and no message. An n of -1 means n + 1 = 0 elements and brings the
  // size message, while -4 brings only the failure line. The double call passes no name, hence
  // "(unnamed)".
  const Case cases[] = {
      {5, true, "", ""},
      {0, false, "", ""},
      {-1, false, size_zero, size_zero + failed("cell_kind")},
      {-4, false, failed("(unnamed)"), failed("cell_kind")},
  };
  for (const Case& c : cases) {
    double* d = nullptr;
    testing::internal::CaptureStdout();
    double1d_alloc(d, c.n);
    EXPECT_EQ(captured(), c.message_double) << c.n;
    int* i = nullptr;
    testing::internal::CaptureStdout();
    int1d_alloc(i, c.n, "cell_kind");
    EXPECT_EQ(captured(), c.message_int) << c.n;
    EXPECT_EQ(d != nullptr, c.made);
    EXPECT_EQ(i != nullptr, c.made);
    // The upper bound is inclusive because n + 1 elements exist; refused cases skip the loop.
    for (int k = 0; c.made && k <= c.n; ++k) {
      EXPECT_EQ(d[k], 0.0);
      EXPECT_EQ(i[k], 0);
    }
    // The refused cases come through here too, so both frees must accept a null pointer.
    double1d_free(d);
    int1d_free(i);
    EXPECT_EQ(d, nullptr);
  }
}

TEST(PlainArrays, TwoDimensionalLayout) {
  double** a = nullptr;
  testing::internal::CaptureStdout();
  double2d_alloc(a, "ov_depth", 3, 0);
  EXPECT_EQ(captured(), size_zero + failed("ov_depth"));
  EXPECT_EQ(a, nullptr);
  testing::internal::CaptureStdout();
  double2d_alloc(a, "ov_depth", 0, 4);
  EXPECT_EQ(captured(), size_zero + failed("ov_depth"));

  double2d_alloc(a, "ov_depth", 3, 2);
  ASSERT_NE(a, nullptr);
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 2; ++j) EXPECT_EQ(a[i][j], 0.0);
  EXPECT_EQ(a[2] - a[0], 6);  // one block, rows of three
  double2d_fill(a, 3, 2, 1.25);
  EXPECT_EQ(a[3][2], 1.25);
  EXPECT_EQ(a[0][0], 1.25);
  std::swap(a[1], a[0]);  // callers may swap rows; the free still finds the block
  double2d_free(a);
  EXPECT_EQ(a, nullptr);
  // A second free finds the pointer already null and must do nothing.
  double2d_free(a);

  int** m = nullptr;
  int2d_alloc(m, "mask", 2, 3);
  EXPECT_EQ(m[2][3], 0);
  EXPECT_EQ(m[1] - m[0], 4);
  int2d_free(m);
  char** c = nullptr;
  char2d_alloc(c, "names", 2, 10);
  EXPECT_EQ(c[2][10], '\0');
  char2d_free(c);

  testing::internal::CaptureStdout();
  double** b = double2d_block(0, 4);
  EXPECT_EQ(captured(), size_zero);
  EXPECT_EQ(b, nullptr);
  // The arguments are the top column index and then the number of rows: 5 gives six columns, hence
  // the distance of 6.
  b = double2d_block(5, 2);  // rows 0..1
  EXPECT_EQ(b[1] - b[0], 6);
  double2d_free(b);
}

TEST(PlainArrays, ThreeDimensionalAndChannelTables) {
  double*** v = nullptr;
  double3d_alloc(v, "soil_mass", 2, 3, 4);
  ASSERT_NE(v, nullptr);
  const double* start = &v[0][0][0];
  for (int p = 0; p <= 2; ++p)
    for (int r = 0; r <= 3; ++r)
      for (int c = 0; c <= 4; ++c) {
        EXPECT_EQ(v[p][r][c], 0.0);
        // The planes form one block with 3 + 1 rows of 4 + 1 columns. The last element v[2][3][4]
        // lies at (2 * 4 + 3) * 5 + 4 = 59, the end of 60.
        EXPECT_EQ(&v[p][r][c] - start, (p * 4 + r) * 5 + c);
      }
  EXPECT_EQ(&v[1][0][0] - start, 20);
  double3d_fill(v, 2, 3, 4, -2.0);
  EXPECT_EQ(v[2][3][4], -2.0);
  double3d_free(v);
  EXPECT_EQ(v, nullptr);
  testing::internal::CaptureStdout();
  double3d_alloc(v, "soil_mass", 2, 0, 4);
  EXPECT_EQ(captured(), size_zero + failed("soil_mass"));

  int** pumps = nullptr;
  testing::internal::CaptureStdout();
  stream_pumps_alloc(pumps, 0, 3);
  // A refused pump table prints the size message a second time after the failure line.
  EXPECT_EQ(captured(), size_zero + failed("stream_pumps") + size_zero);
  EXPECT_EQ(pumps, nullptr);
  stream_pumps_alloc(pumps, 2, 3);
  EXPECT_EQ(pumps[2][3], 0);
  int2d_free(pumps);

  int** sources = nullptr;
  testing::internal::CaptureStdout();
  stream_pointsource_alloc(sources, 0, 3);
  EXPECT_EQ(captured(), size_zero + failed("stream_pointsource"));
  // Despite the printed failure the caller gets a zeroed table with rows 0..1. The rows run to the
  // count plus one, as the count of 4 below shows with row 5.
  ASSERT_NE(sources, nullptr);
  for (int i = 0; i <= 1; ++i)
    for (int j = 0; j <= 3; ++j) EXPECT_EQ(sources[i][j], 0);
  int2d_free(sources);
  stream_pointsource_alloc(sources, 4, 2);  // rows 0..5
  EXPECT_EQ(sources[5][2], 0);
  int2d_free(sources);

  int*** links = int3d_rows4_block(2, 3);
  ASSERT_NE(links, nullptr);
  // The contents are checked only after this separate zeroing call.
  int3d_rows4_zero(2, links, 3);
  const int* first = &links[0][0][0];
  // Each plane has four rows, here of 3 + 1 columns, so [2][1][0] lies at 9 * 4 = 36.
  EXPECT_EQ(&links[2][1][0] - first, (4 * 2 + 1) * 4);
  EXPECT_EQ(links[2][3][3], 0);
  int3d_rows4_free(links);
  EXPECT_EQ(links, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(int3d_rows4_block(0, 3), nullptr);
  EXPECT_EQ(captured(), size_zero);
}

TEST(PlainArrays, RowsAndRecords) {
  // The column count comes first and the row count second, the reverse of the index order
  // r[row][column].
  int** r = int_rows_alloc(3, 2);
  ASSERT_NE(r, nullptr);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(r[i][j], 0);
  int_rows_free(r);
  EXPECT_EQ(r, nullptr);
  // Zero columns are accepted here, unlike in double2d_alloc, and column 0 can still be read.
  r = int_rows_alloc(0, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[2][0], 0);
  int_rows_free(r);

  wetland_like* w = nullptr;
  struct_alloc(3, w);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i <= 3; ++i)
    for (double f : w[i].field) EXPECT_EQ(f, 0.0);
  struct_free(w);
  EXPECT_EQ(w, nullptr);
  testing::internal::CaptureStdout();
  struct_alloc(-2, w);
  // struct_alloc has a message of its own, without a variable name.
  EXPECT_EQ(captured(), "Problem allocating memory for array of structures in struct_alloc.\n");
  EXPECT_EQ(w, nullptr);
}
