// Construction and teardown of the model record: the defaults of a fresh
// record, a silent teardown, the bad-range report of a checked array, and
// what the teardown drops beyond the record's own members.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "calibration/calibration.h"
#include "input/input.h"
#include "output/output.h"
#include "base/base.h"
#include "run/model_record.h"
#include "support/record_fixture.h"

namespace {

// The non-zero defaults of a fresh record, read field by field.
void expect_defaults(const model_record& r) {
  EXPECT_DOUBLE_EQ(r.cms_to_cfs, 35.314667);
  EXPECT_EQ(r.float_maps_flag, 1);
  EXPECT_EQ(r.ov_sweep_order, 1);
  EXPECT_EQ(r.ov_contam_sweep_order, 1);
  EXPECT_DOUBLE_EQ(r.overbank_max_dv, 0.01);
  EXPECT_EQ(r.chan_first_step, 1);
  EXPECT_EQ(r.chan_contam_out_name, "con_output");
  EXPECT_EQ(r.uniform_rain_steps, 1);
  EXPECT_EQ(r.gw_sweep_order, 1);
  EXPECT_DOUBLE_EQ(r.gw_relax_coeff, 1.0);
  EXPECT_DOUBLE_EQ(r.m_river, 1.0);
  EXPECT_EQ(r.satsource_output_flag, 1);
  EXPECT_EQ(r.flush_buffer, 5000);
  EXPECT_EQ(r.num_contam, -1);
  EXPECT_EQ(r.melt_vol_slots, 1000);
  EXPECT_DOUBLE_EQ(r.effective_porosity, 0.67);
  EXPECT_DOUBLE_EQ(r.flow_exponent, 3.0);
  EXPECT_EQ(r.snow_step_seconds, 3600);
  EXPECT_DOUBLE_EQ(r.snow_melt_divisor, 80.0);
  EXPECT_DOUBLE_EQ(r.snow_heat_offset, 27.0);
  // A few of the fields that start at zero or empty.
  EXPECT_EQ(r.run_flag, 0);
  EXPECT_EQ(r.toolbox_mode, 0);
  EXPECT_EQ(r.optimize_flag, 0);
  EXPECT_EQ(r.results_out, nullptr);
  EXPECT_EQ(r.analyzer_list, nullptr);
  EXPECT_TRUE(r.project_file_path.empty());
  EXPECT_FALSE(r.summary_file.is_open());
  EXPECT_EQ(r.num_active_cells, 0);
  EXPECT_EQ(r.mask, nullptr);
}

using test_support::record_ptr;

record_ptr fresh_record() { return record_ptr(model_record_init(new model_record())); }

TEST(ModelRecord, FreshRecordsHaveTheDefaults) {
  record_ptr first = fresh_record();
  first->run_flag = 1;
  first->ov_sweep_order = 2;
  first->num_contam = 4;
  first.reset();
  record_ptr second = fresh_record();
  expect_defaults(*second);
}

TEST(ModelRecord, ReleaseRightAfterCreationPrintsNothing) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  fresh_record().reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ModelRecord, BadRangeIsReportedOnceAtTeardown) {
  record_ptr rec = fresh_record();
  array1d_grow(rec->cell_row, 4);
  ::testing::internal::CaptureStdout();
  rec->cell_row[5] = 1;
  rec->cell_row[-1] = 2;
  rec->cell_row[2] = 3;
  const std::string during_run = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(during_run, "");
  ::testing::internal::CaptureStdout();
  rec.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Error: bad range addressed in array cell_row\n");
}

TEST(ModelRecord, ReleaseDropsWhatTheRecordRefersTo) {
  static int destroyed = 0;
  struct counted : analyzer {
    void notify(model_record*, int) override {}
    ~counted() override { ++destroyed; }
  };
  destroyed = 0;
  record_ptr rec = fresh_record();
  for (int i = 0; i < 3; ++i) {
    analyzer* a = new counted();
    a->next = rec->analyzer_list;
    rec->analyzer_list = a;
  }
  calib_results holder;
  double peaks[3] = {};
  holder.sim_peaks = peaks;
  double1d_alloc(holder.loc_peaks, 2);
  double1d_alloc(holder.loc_volumes, 2);
  rec->results_out = &holder;
  set_summary_target(&rec->summary_file);
  rec.reset();
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(holder.loc_peaks, nullptr);
  EXPECT_EQ(holder.loc_volumes, nullptr);
  EXPECT_EQ(holder.sim_peaks, peaks);  // the driver's buffers stay
  EXPECT_EQ(summary_target(), nullptr);
}

TEST(ModelRecord, ReleaseEmptiesTheProcessWideInputLists) {
  const std::vector<replace_pair> saved = replace_list;
  replace_list.push_back(replace_pair());
  fresh_record().reset();
  EXPECT_TRUE(replace_list.empty());
  replace_list = saved;
}

}  // namespace
