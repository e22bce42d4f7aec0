#include <gtest/gtest.h>

#include "run/model_record.h"

TEST(ModelRecord, CreatesOnHeap) {
  auto* rec = new model_record();
  EXPECT_NE(rec, nullptr);
  delete rec;
}
