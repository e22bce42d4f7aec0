// Helpers for tests that build a model record by hand: an owning pointer that
// releases the record's arrays and accounts when it goes, and the standard
// output a piece of code prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "run/model_record.h"

namespace test_support {

struct record_deleter {
  void operator()(model_record* rec) const {
    model_record_release(rec);
    delete rec;
  }
};
using record_ptr = std::unique_ptr<model_record, record_deleter>;

// Standard output of f().
template <class F>
std::string console_of(F f) {
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace test_support
