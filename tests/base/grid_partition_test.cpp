// The split of the grid into blocks of rows and columns of about equal
// active-cell counts, and the marks of one process's block.
#include <gtest/gtest.h>

#include <vector>

#include "base/base.h"

namespace {

struct split_case {
  const char* name;
  std::vector<int> weights;  // items 1..N
  int parts;
  std::vector<int> sizes;
};

TEST(GridPartition, BlockSizes) {
  const split_case cases[] = {
      {"equal rows", {1, 1, 1, 1}, 2, {2, 2}},
      {"as many parts as rows", {3, 1, 4}, 3, {1, 1, 1}},
      {"heavy ends", {10, 1, 1, 1, 1, 10}, 2, {3, 3}},
      {"one part", {2, 5, 1}, 1, {3}},
      {"a heavy first row still leaves the others an item each", {50, 1, 1}, 3, {1, 1, 1}},
      {"more parts than rows", {1, 1}, 3, {}},
  };
  for (const split_case& c : cases) {
    std::vector<int> w = {0};
    w.insert(w.end(), c.weights.begin(), c.weights.end());
    EXPECT_EQ(partition_items(w, c.parts), c.sizes) << c.name;
  }
}

class GridPartitionMarks : public testing::Test {
 protected:
  void TearDown() override {
    process_info.part_count = 1;
    process_info.part_index = 0;
    partition_grid(nullptr, 0, 0, 0);
    status = status_record{};
  }
};

TEST_F(GridPartitionMarks, SecondPartMarksItsRowsColumnsAndCells) {
  // 4 x 4 cells, all active, numbered row by row.
  std::vector<std::vector<int>> grid(6, std::vector<int>(6, 0));
  std::vector<int*> rows;
  int n = 0;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) grid[i][j] = ++n;
  for (auto& r : grid) rows.push_back(r.data());
  process_info.part_count = 2;
  process_info.part_index = 1;
  ASSERT_TRUE(partition_grid(rows.data(), 4, 4, n));
  EXPECT_EQ(process_info.row_counts, (std::vector<int>{0, 4, 4, 4, 4}));
  EXPECT_EQ(process_info.short_row_mask, (std::vector<unsigned char>{0, 0, 0, 1, 1}));
  EXPECT_EQ(process_info.short_col_mask, (std::vector<unsigned char>{0, 0, 0, 1, 1}));
  EXPECT_EQ(process_info.cell_row_mark[8], 0);
  EXPECT_EQ(process_info.cell_row_mark[9], 1);
  EXPECT_EQ(process_info.cell_col_mark[5], 0);
  EXPECT_EQ(process_info.cell_col_mark[7], 1);

  // One part: nothing is split and nothing stays allocated.
  process_info.part_count = 1;
  process_info.part_index = 0;
  ASSERT_TRUE(partition_grid(rows.data(), 4, 4, n));
  EXPECT_TRUE(process_info.row_counts.empty());
  EXPECT_TRUE(process_info.short_row_mask.empty());
  EXPECT_TRUE(process_info.cell_row_mark.empty());

  // More parts than rows is refused.
  process_info.part_count = 5;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(partition_grid(rows.data(), 4, 4, n));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(out.find("cannot be split into 5 parts"), std::string::npos) << out;
}

}  // namespace
