#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "base/base.h"

namespace {

struct lake_like {
  double volume = 7.0;
  int cells = 3;
};

std::string captured() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

// Every element 0..n starts zero, in every shape, and the sizes are what was asked.
TEST(OwningArray, AllocZeroFillsEveryElementFromZero) {
  owning_array<double> d;
  ASSERT_TRUE(d.alloc(4, "depth"));
  EXPECT_EQ(d.size(), 4);
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(d[i], 0.0) << i;

  owning_array<int> k;
  ASSERT_TRUE(k.alloc(3, "kind"));
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(k[i], 0) << i;

  owning_array2d<double> t;
  ASSERT_TRUE(t.alloc(2, 5, "table"));
  EXPECT_EQ(t.rows(), 2);
  EXPECT_EQ(t.cols(), 5);
  for (int r = 0; r <= 2; ++r)
    for (int c = 0; c <= 5; ++c) EXPECT_EQ(t[r][c], 0.0) << r << "," << c;

  owning_array3d<double> w;
  ASSERT_TRUE(w.alloc(2, 3, 4, "fronts"));
  for (int p = 0; p <= 2; ++p)
    for (int r = 0; r <= 3; ++r)
      for (int c = 0; c <= 4; ++c) EXPECT_EQ(w[p][r][c], 0.0);

  // Records other than numbers are value-initialised.
  owning_array<lake_like> lakes;
  ASSERT_TRUE(lakes.alloc(2, "lakes"));
  EXPECT_EQ(lakes[2].volume, 7.0);
  EXPECT_EQ(lakes[0].cells, 3);
}

// A second alloc frees the first block (the sanitizer build reports a leak
// otherwise) and starts from zero again, also when the size shrinks.
TEST(OwningArray, ReallocFreesTheOldBlockAndRefills) {
  owning_array<double> d;
  d.alloc(10);
  d.fill(2.5);
  EXPECT_EQ(d[0], 2.5);
  EXPECT_EQ(d[10], 2.5);
  ASSERT_TRUE(d.alloc(3));
  EXPECT_EQ(d.size(), 3);
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(d[i], 0.0);

  owning_array2d<int> g;
  g.alloc(4, 4, "mask");
  g[4][4] = 9;
  g.alloc(2, 2, "mask");
  EXPECT_EQ(g[2][2], 0);

  owning_array3d<double> w;
  w.alloc(1, 1, 1, "wave");
  w.alloc(2, 2, 2, "wave");
  EXPECT_EQ(w.planes(), 2);
}

// Sizes the plain allocators refuse leave the array empty with their messages.
TEST(OwningArray, RefusedSizesLeaveItEmptyWithTheAllocatorMessages) {
  owning_array<int> k;
  k.alloc(2, "kind");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(k.alloc(-1, "kind"));
  EXPECT_EQ(captured(),
            "Error: Attempting to allocate array of size 0\nError allocating memory for variable kind\n");
  EXPECT_EQ(k.data(), nullptr);
  EXPECT_EQ(k.size(), 0);

  owning_array<double> none;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(none.alloc(0));
  EXPECT_EQ(captured(), "");
}

// Moving hands the block over and empties the source; release empties it and
// may be repeated.
TEST(OwningArray, MoveAndRelease) {
  owning_array<double> a;
  a.alloc(3);
  a[3] = 4.0;
  double* block = a.data();
  owning_array<double> b(std::move(a));
  EXPECT_EQ(b.data(), block);
  EXPECT_EQ(b.size(), 3);
  EXPECT_EQ(a.data(), nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(a.size(), 0);

  owning_array<double> c;
  c.alloc(5);
  c = std::move(b);  // frees c's own block
  EXPECT_EQ(c[3], 4.0);
  EXPECT_EQ(c.size(), 3);

  owning_array2d<double> t;
  t.alloc(2, 2, "t");
  owning_array2d<double> u(std::move(t));
  EXPECT_EQ(u.rows(), 2);
  EXPECT_EQ(t.data(), nullptr);  // NOLINT(bugprone-use-after-move)

  c.release();
  EXPECT_EQ(c.data(), nullptr);
  EXPECT_EQ(c.size(), 0);
  c.release();
  EXPECT_FALSE(c);  // an empty array reads as a null pointer
  u.release();
  EXPECT_EQ(u.rows(), 0);
}
