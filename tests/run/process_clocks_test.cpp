// The constituent sub-step clocks act with the water clocks they ride on: at
// the schedule set-up (with and without a point source, which starts its
// clocks at once); the jump to the next event is tested with the end tests.
#include <gtest/gtest.h>

#include <memory>

#include "run/model_record.h"
#include "run/run.h"
#include "support/record_fixture.h"

namespace {

using test_support::record_ptr;

// A run with every constituent clock: overland, infiltration and channel
// steps of different lengths so that each clock's times are its own.
record_ptr transport_run(int point_source, int soil_transport) {
  record_ptr rec(new model_record());
  rec->julian_time = rec->hmet_start_julian = to_julian_date(2004, 5, 1, 6, 0, 0.0);
  rec->timestep = 120.0;
  rec->dt_seconds = 60.0;
  rec->green_ampt = 1;
  rec->infil_layers_flag = 1;
  rec->chan_explic = 1;
  rec->chan_con_trans = 1;
  rec->ov_con_trans = 1;
  rec->contam_table_flag = 1;
  rec->nutrients = 1;
  rec->soil_con_trans = soil_transport;
  rec->ov_point_source_flag = point_source;
  setup_clock_schedule(rec.get());
  return rec;
}

TEST(ConstituentClocks, SetUpFollowsTheWaterClocks) {
  for (int soil : {0, 1}) {
    SCOPED_TRACE(soil);
    record_ptr rec = transport_run(0, soil);
    const model_record& r = *rec;
    const double now = r.julian_time;
    ASSERT_EQ(r.overland_next_time, now);
    ASSERT_EQ(r.infil_last_time, now);
    ASSERT_GT(r.infil_next_time, r.chan_next_time);  // three different clocks
    EXPECT_EQ(r.ov_contam_interval_seconds, 120.0);
    for (const double* t : {&r.ov_contam_next_time, &r.ov_contam_precip_next_time,
                            &r.ov_contam_exch1_next_time, &r.ov_contam_exch2_next_time,
                            &r.nsm_ov_next_time, &r.ov_contam_lateral_next_time})
      EXPECT_EQ(*t, r.overland_next_time);
    for (const double* t : {&r.ov_contam_last_time, &r.ov_contam_precip_last_time,
                            &r.ov_contam_exch1_last_time, &r.ov_contam_exch2_last_time,
                            &r.nsm_ov_last_time, &r.ov_contam_lateral_last_time})
      EXPECT_EQ(*t, r.overland_last_time);
    EXPECT_EQ(r.ov_contam_outlet_next_time, 0.0);  // channels take the outflow
    EXPECT_EQ(r.nsm_ov_soil_next_time, soil ? r.overland_next_time : 0.0);
    EXPECT_EQ(r.ov_contam_infil_next_time, r.infil_next_time);
    EXPECT_EQ(r.ov_contam_infil_last_time, r.infil_last_time);
    EXPECT_EQ(r.soil_contam_next_time, soil ? r.et_next_time : r.infil_next_time);
    EXPECT_EQ(r.nsm_soil_next_time, r.et_next_time);
    for (const double* t : {&r.chan_contam_next_time, &r.chan_contam_outlet_next_time,
                            &r.chan_contam_decay_next_time, &r.nsm_st_next_time})
      EXPECT_EQ(*t, r.chan_next_time);
    EXPECT_EQ(r.chan_contam_last_time, r.chan_last_time);
    EXPECT_EQ(r.chan_contam_gw_next_time, 0.0);  // no groundwater to exchange with
  }
}

TEST(ConstituentClocks, PointSourceStartsAtOnceAndTheLaterClocksSeeIt) {
  record_ptr rec = transport_run(1, 0);
  const model_record& r = *rec;
  const double now = r.julian_time;
  EXPECT_EQ(r.ov_contam_last_time, now);
  EXPECT_EQ(r.ov_contam_next_time, now + r.timestep_days);
  EXPECT_EQ(r.overland_last_time, now);
  // Taken before the point source moved the overland clock ...
  EXPECT_EQ(r.ov_contam_precip_last_time, now - r.timestep_days);
  EXPECT_EQ(r.nsm_ov_last_time, now - r.timestep_days);
  // ... and after it.
  EXPECT_EQ(r.ov_contam_lateral_last_time, now);
  EXPECT_EQ(r.soil_contam_last_time, now);
}

}  // namespace
