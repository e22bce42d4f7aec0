#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/base.h"

namespace {

std::string captured() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// A stand-in writer object for the object-row tables; counts its lifecycle.
int writers_built = 0;
int writers_finished = 0;
struct test_writer {
  int mode = -5;
};
void mapout_init(test_writer* w) {
  w->mode = 0;
  ++writers_built;
}
void mapout_destroy(test_writer* w) {
  w->mode = -1;
  ++writers_finished;
}

}  // namespace

TEST(CheckedArray1d, GrowAppendAssign) {
  array1d<double> a("OV_MASS_INIT");
  EXPECT_STREQ(a.name, "OV_MASS_INIT");
  array1d_double_grow(a, 5);
  ASSERT_EQ(a.n, 5);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(a.data[i], 0.0);
  for (int i = 0; i <= 5; ++i) a[i] = i + 0.5;
  array1d_double_grow(a, 3);
  ASSERT_EQ(a.n, 8);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(a[i], i + 0.5);
  array1d_double_append(a, 2, 7.25);
  ASSERT_EQ(a.n, 10);
  EXPECT_EQ(a[9], 7.25);
  EXPECT_EQ(a[10], 7.25);
  array1d_double_grow(a, 0);
  EXPECT_EQ(a.n, 10);

  // A list its owner emptied by hand: growing it again must not leak the old block.
  array1d<double> reused;
  array1d_double_grow(reused, 4);
  reused.n = reused.n_check = 0;
  array1d_double_grow(reused, 2);
  EXPECT_EQ(reused.n, 2);
  EXPECT_EQ(reused[2], 0.0);

  array1d<double> small;
  array1d_double_append(small, 4, -1.0);
  small[0] = 42.0;
  array1d_double_assign(small, a);
  EXPECT_EQ(small.n, 4);
  EXPECT_EQ(small[0], 42.0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(small[i], a[i]);
  EXPECT_EQ(small.bad_range, 0);
  EXPECT_EQ(a.bad_range, 0);

  array1d<int> ints;
  array1d_int_grow10(ints);
  EXPECT_EQ(ints.n, 10);
  array1d_int_grow10(ints);
  EXPECT_EQ(ints.n, 20);
  array1d_int_append(ints, 1, 3);
  EXPECT_EQ(ints[21], 3);

  array1d<char*> pointers;
  array1d_ptr_grow13(pointers);
  EXPECT_EQ(pointers.n, 13);
  EXPECT_EQ(pointers[13], nullptr);

  // Names are cut to their 49-character field.
  array1d<int> named(std::string(80, 'n'));
  EXPECT_EQ(std::string(named.name), std::string(49, 'n'));
}

TEST(CheckedArray1d, OutOfRangeReachesScratchAndIsReportedOnce) {
  testing::internal::CaptureStdout();
  {
    array1d<double> a("OV_MASS_FINAL");
    array1d_double_grow(a, 3);
    a[1] = 1.0;
    a[4] = 9.0;  // one past the end: lands on the scratch element
    EXPECT_EQ(a.bad_range, 1);
    EXPECT_EQ(array1d_double_at(a, -1), 0.0);
    EXPECT_EQ(a[1], 1.0);
    array1d_destroy(a);
    EXPECT_EQ(a.n, 0);
    EXPECT_EQ(a.data, nullptr);
  }  // the destructor must not report again
  EXPECT_EQ(captured(), "Error: bad range addressed in array OV_MASS_FINAL\n");

  testing::internal::CaptureStdout();
  {
    array1d<double> never;  // an empty array has no element 0 either
    never[0] = 1.0;
    array1d<double> shifted("xy_input::ovpts");
    shifted.index_shift = 1;
    array1d_double_grow(shifted, 2);
    shifted[-1] = 5.0;  // reaches element 0
    shifted[1] = 6.0;   // reaches element 2
    EXPECT_EQ(shifted.data[0], 5.0);
    EXPECT_EQ(shifted.data[2], 6.0);
    EXPECT_EQ(shifted.bad_range, 0);
    shifted[2] = 1.0;  // element 3 does not exist
    EXPECT_EQ(shifted.bad_range, 1);
  }
  EXPECT_EQ(captured(),
            "Error: bad range addressed in array xy_input::ovpts\n"
            "Error: bad range addressed in array \n");
}

TEST(CheckedArray1d, DamagedPointersRefuseChanges) {
  array1d<int> a("counts");
  array1d_int_grow(a, 2);
  a.n = 50;  // a stray write over the size
  testing::internal::CaptureStdout();
  array1d_int_grow(a, 1);
  EXPECT_EQ(captured(), "\n\nError!! Bad pointers found in array counts.\n\n");
  a.n = 2;
  array1d_int_grow(a, 1);
  EXPECT_EQ(a.n, 3);
}

TEST(CheckedArray1d, FileHandleListsCloseEachStreamOnce) {
  char pattern[] = "/tmp/torva_handles_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  {
    array1d<file_handle> files("outputs");
    array1d_grow(files, 2);
    std::string p1 = root + "/one.txt";
    std::string p2 = root + "/two.txt";
    ASSERT_TRUE(file_open("w", files[1], p1));
    ASSERT_TRUE(file_open("w", files[2], p2));
    array1d_grow(files, 1);  // open handles survive a grow
    EXPECT_EQ(files[1].name, p1);
    EXPECT_TRUE(files[2].is_open());

    array1d<file_handle> target;
    array1d_grow(target, 1);
    array1d_file_assign(target, files);
    EXPECT_TRUE(target[1].is_open());
    EXPECT_FALSE(files[1].is_open());  // the stream changed hands
    array1d_file_destroy(files);
    EXPECT_EQ(files.n, 0);
    std::fputs("still open\n", target[1].stream);
  }
  std::filesystem::remove_all(root);
}

TEST(CheckedArray2d, RowsLengthsAndFills) {
  array2d<double> t;
  array2d_double_add_rows(3, t, 2);
  EXPECT_EQ(t.n, 2);
  EXPECT_EQ(t.row_length, 3);
  array2d_double_add_rows(5, t, 1);  // an established row length stays
  EXPECT_EQ(t.row_length, 3);
  EXPECT_EQ(t.n, 3);
  array2d_double_add_rows(-1, t, 0);
  EXPECT_EQ(t.n, 3);
  t[1][3] = 4.5;

  array2d_double_add_rows_filled(-1, 0, t, 2.5);  // k = 0 still adds one row
  ASSERT_EQ(t.n, 4);
  EXPECT_EQ(t[4][0], 0.0);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(t[4][j], 2.5);
  EXPECT_EQ(t[1][3], 4.5);
  // More columns than a row holds are not written past its end.
  array2d_double_add_rows_filled(8, 1, t, 1.0);
  EXPECT_EQ(t[5][3], 1.0);

  EXPECT_EQ(array2d_row(t, 0), nullptr);
  EXPECT_EQ(array2d_row(t, 6), nullptr);
  EXPECT_NE(array2d_row(t, 5), nullptr);
  EXPECT_TRUE(array2d_check(t));

  array2d<int> z;
  array2d_int_add_rows_zero(4, 2, z);
  array2d_int_add_rows_filled(-1, 1, z, 7);
  EXPECT_EQ(z.n, 3);
  EXPECT_EQ(z[3][4], 7);
  EXPECT_EQ(z[2][4], 0);
  array2d<double> from_int_value;
  array2d_add_rows_filled(2, 1, from_int_value, 3);  // an int literal fills a double table
  EXPECT_EQ(from_int_value[1][2], 3.0);
  array2d<int> empty_len;
  array2d_int_add_rows(-1, empty_len, 1);
  EXPECT_EQ(empty_len.row_length, 1);
}

TEST(CheckedArray2d, BorrowedAndOwnedRowsFromAList) {
  double a[3] = {0, 1, 2}, b[3] = {0, 3, 4};
  double* list[3] = {nullptr, a, b};
  {
    array2d<double> borrowed;
    array2d_double_add_rows_from(2, 2, borrowed, list);
    EXPECT_EQ(borrowed.n, 2);
    EXPECT_EQ(borrowed[2][1], 3.0);
    EXPECT_EQ(borrowed.owned[1], 0);
  }  // borrowed rows are not freed (the sanitizer build would catch it)

  array2d<double> owning;
  owning.own_rows = 1;
  double* mine[2] = {nullptr, new double[3]()};
  array2d_double_add_rows_from(-1, 0, owning, mine);  // k below 1 counts as 1
  EXPECT_EQ(owning.n, 1);
  EXPECT_EQ(owning.owned[1], 1);
  array2d_destroy(owning);  // frees the owned row
  EXPECT_EQ(owning.n, 0);
}

TEST(CheckedArray2d, ReplacedRowPointerIsRefusedAndNotFreed) {
  array2d<double> t;
  array2d_double_add_rows(2, t, 2);
  double stray[3] = {};
  double* own_row = t.rows[2];
  t.rows[2] = stray;  // changed behind the array's back

  testing::internal::CaptureStdout();
  EXPECT_FALSE(array2d_check(t));
  array2d_double_add_rows(2, t, 1);
  array2d_destroy(t);
  const std::string out = captured();
  const std::string message = "\n\nError!! Bad pointers found in 2D array.\n\n";
  EXPECT_EQ(out, message + message + message);
  EXPECT_EQ(t.n, 2);
  EXPECT_EQ(t.rows[2], stray);  // nothing was freed or changed

  t.rows[2] = own_row;  // put it back so the teardown frees it
  EXPECT_TRUE(array2d_check(t));
}

TEST(CheckedArray2d, ObjectRowsAreBuiltAndFinished) {
  writers_built = writers_finished = 0;
  {
    array2d<test_writer> writers;
    array2d_mapout_add_rows(2, writers);
    EXPECT_EQ(writers.row_length, 2);  // rows hold objects 0..2
    EXPECT_EQ(writers_built, 6);
    EXPECT_EQ(writers[2][2].mode, 0);
    array2d_mapout_destroy(writers);
    EXPECT_EQ(writers_finished, 6);
  }
  EXPECT_EQ(writers_finished, 6);
}

TEST(CheckedArray3d, PlanesFilledBorrowedAndChecked) {
  array3d<double> s;
  array3d_add_planes_filled(4, 3, s, 2, 1.5);
  ASSERT_EQ(s.p, 2);
  EXPECT_EQ(s.r, 3);
  EXPECT_EQ(s.c, 4);
  EXPECT_EQ(s[2][3][4], 1.5);
  EXPECT_EQ(s[1][1][0], 0.0);
  EXPECT_EQ(s[1][0], nullptr);
  EXPECT_EQ(s.plane(3), nullptr);

  double** m = new_matrix_filled(3, 4, 9.0);
  double** list[2] = {nullptr, m};
  array3d_add_planes_from(-1, -1, s, 1, list);
  ASSERT_EQ(s.p, 3);
  EXPECT_EQ(s[3][2][2], 9.0);
  EXPECT_EQ(s.owned[3], 0);
  EXPECT_TRUE(array3d_check(s, false));

  // A plane of another size would break the rows check of every plane.
  testing::internal::CaptureStdout();
  array3d_add_planes_filled(4, 7, s, 1, 0.0);
  const std::string message = "\n\nError!!!  Bad pointers found in 3D array.\n\n";
  EXPECT_EQ(captured(), message);
  EXPECT_EQ(s.p, 3);

  // A borrowed plane changed elsewhere fails the full check only.
  double* saved = m[1];
  m[1] = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(array3d_check(s, false));
  EXPECT_EQ(captured(), message);
  EXPECT_TRUE(array3d_check(s, true));
  m[1] = saved;

  array3d_destroy(s);  // frees the two owned planes only
  EXPECT_EQ(s.p, 0);
  for (int i = 1; i <= 3; ++i) delete[] m[i];
  delete[] m;
}
