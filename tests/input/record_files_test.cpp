// The record's fixed tables and sub-records: empty at construction, soil type
// 0 a valid slot, slots from input beyond a table refused, and the sediment
// option record's handles closed by its release.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "run/model_record.h"
#include "base/base.h"

namespace {

TEST(RecordFiles, SubRecordsStartEmpty) {
  std::unique_ptr<model_record> rec(new model_record());
  for (int k = 0; k < mapping_table_kinds; ++k) EXPECT_EQ(rec->mapping_table_avail[k], 0);
  EXPECT_EQ(rec->soil_layer_work.row_count, -1);
  EXPECT_EQ(rec->sed_options.soil_erosion_flag, 0);
  EXPECT_EQ(rec->radar_filenames, nullptr);
  EXPECT_EQ(rec->soil_type_record.capacity, 10000);
  EXPECT_EQ(rec->rain_record_date.capacity, 100000);
  EXPECT_EQ(rec->event_start_times.capacity, 2000);
  // Soil type 0 is a slot of its own.
  ASSERT_NE(rec->soil_type_record.at(0), nullptr);
  EXPECT_EQ(rec->soil_type_record.at(0)->value[49], 0.0);
  std::size_t open = 0;
  // The handles are reached by index through the record's own list, so a handle added to that list
  // is counted here without a change to the test.
  for (std::size_t k = 0; k < record_handle_count(); ++k)
    open += record_handle(rec.get(), k).is_open() ? 1 : 0;
  EXPECT_EQ(open, 0u);
}

TEST(RecordFiles, SlotsFromInputBeyondATableAreRefused) {
  std::unique_ptr<model_record> rec(new model_record());
  status = status_record{};
  const struct {
    // The table has 10000 slots, so 9999 is the last valid index and 10000 the first refused. The
    // cases stand on both edges of the range.
    int k;
    bool accepted;
  } cases[] = {{0, true}, {9999, true}, {10000, false}, {-1, false}};
  for (const auto& c : cases) {
    // A refusal leaves 4000 in the global status. Clearing it first ties the code checked below to
    // this call.
    status.code = 0;
    testing::internal::CaptureStdout();
    soil_type_entry* e = rec->soil_type_record.slot_from_input(c.k, "soil type");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(e != nullptr, c.accepted) << c.k;
    EXPECT_EQ(status.code, c.accepted ? 0 : 4000) << c.k;
    // A message must appear exactly when the slot is refused.
    EXPECT_EQ(out.empty(), c.accepted) << out;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(rec->event_start_times.slot_from_input(2000, "event"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: event 2000 is outside the allowed range 0 to 1999.\n");
  status = status_record{};
}

TEST(RecordFiles, SedimentOptionsReleaseClosesItsFiles) {
  // mkstemp writes the final name over the X characters, so this must be a writable array. It also
  // opens the file, and that descriptor is closed before the name is opened again.
  char name[] = "/tmp/torva_sed_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  std::unique_ptr<model_record> rec(new model_record());
  // Without a successful open, the closed state checked after the release would prove nothing.
  ASSERT_TRUE(file_open("w", rec->sed_options.outlet_tss_file, name));
  sed_options_release(rec->sed_options);
  EXPECT_FALSE(rec->sed_options.outlet_tss_file.is_open());
  sed_options_clear(rec->sed_options);
  EXPECT_EQ(rec->sed_options.outlet_sed_tss_name[0], '\0');
  std::remove(name);
}

}  // namespace
