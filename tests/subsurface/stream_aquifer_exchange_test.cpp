// Stream and lake seepage through their beds by Darcy's law, against hand
// values: losing nodes without a water table, a water table at, above and
// below the water surface, near the aquifer bottom, break-point widths, and
// the channel-lake bed.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"

using test_support::record_ptr;

namespace {

// One trapezoid link of three nodes (bottom 5 m, side slope 1, bed 10 m,
// 0.5 m of water, K 3.6 m/h, bed 1 m thick), each node in its own stream
// cell (type 4) with its whole length; aquifer bottom 0, ground 12 m.
record_ptr make_stream() {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  r->num_active_cells = 3;
  r->gridsize = 10.0;
  r->stream_loss = 1;
  r->num_links = 1;
  r->num_stream_cells = 3;
  for (owning_array<int>* p : {&r->ltype, &r->nx, &r->og_nx1}) p->alloc(1);
  r->ltype[1] = 4;
  r->nx[1] = r->og_nx1[1] = 3;
  for (owning_array2d<double>* t : {&r->qriv, &r->bel, &r->chan_depth, &r->Krb, &r->Mrb,
                                    &r->bottom, &r->sslope, &r->sslope2, &r->bankfull_dep})
    t->alloc(3, 1);
  r->table_num.alloc(3, 1);
  r->gst_ncellsingrid.alloc(3);
  for (owning_array2d<int>* t : {&r->gst_link, &r->gst_node, &r->gst_gnum}) t->alloc(3, 1);
  r->gst_pct.alloc(3, 1);
  r->gst_qriv.alloc(3, 1);
  for (owning_array<double>* p :
       {&r->water_table_elev, &r->aquifer_bottom_elev, &r->cell_elevation, &r->ksat,
        &r->lake_seep_rate})
    p->alloc(3);
  r->gwbound.alloc(3);
  for (int j = 1; j <= 3; ++j) {
    r->bel[j][1] = 10.0;
    r->chan_depth[j][1] = 0.5;
    r->Krb[j][1] = 3.6;
    r->Mrb[j][1] = 1.0;
    r->bottom[j][1] = 5.0;
    r->sslope[j][1] = 1.0;
    r->gst_ncellsingrid[j] = 1;
    r->gst_link[j][1] = 1;
    r->gst_node[j][1] = j;
    r->gst_gnum[j][1] = j;
    r->gst_pct[j][1] = 1.0;
    r->gwbound[j] = 4;
    r->cell_elevation[j] = 12.0;
    r->water_table_elev[j] = 5.0;
  }
  return rec;
}

constexpr double K = 1e-3;  // m/s

TEST(stream_aquifer_exchange, darcy_flow_through_the_bed_by_hand) {
  struct {
    const char* name;
    int table;        // a water table map is given
    double h, base;   // water table and aquifer bottom, m
    double q;         // expected per node, m2/s
    int result;
  } cases[] = {
      // Wet node, no water table: loses K depth / M x w, w at the water depth.
      {"no water table map", 0, 20.0, 0.0, -K * 0.5 * 6.0, 2},
      {"water table below the bed", 1, 8.0, 0.0, -K * 0.5 * 6.0, 2},
      {"water table at the water surface", 1, 10.5, 0.0, 0.0, 0},
      // Gaining: K/M (h - ws) w with w at y = h - bel = 1 m.
      {"water table above the surface", 1, 11.0, 0.0, K * 0.5 * 7.0, 1},
      {"between bed and surface", 1, 10.2, 0.0, K * -0.3 * 6.0, 2},
      {"within 0.01 m of the aquifer bottom", 1, 11.0, 10.995, 0.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record_ptr rec = make_stream();
    model_record* r = rec.get();
    r->water_table_flag = c.table;
    r->gw_simulation = c.table;
    for (int j = 1; j <= 3; ++j) {
      r->water_table_elev[j] = c.h;
      r->aquifer_bottom_elev[j] = c.base;
    }
    EXPECT_EQ(stream_aquifer_exchange(r), c.result);
    for (int j = 1; j <= 3; ++j) {
      EXPECT_NEAR(r->qriv[j][1], c.q, 1e-15) << j;
      EXPECT_NEAR(r->gst_qriv[j][1], c.q, 1e-15) << j;
    }
  }
}

TEST(stream_aquifer_exchange, one_gaining_node_makes_the_network_gaining) {
  record_ptr rec = make_stream();
  model_record* r = rec.get();
  r->water_table_flag = r->gw_simulation = 1;
  r->water_table_elev[2] = 11.0;
  r->gwbound[3] = 1;  // not a stream cell: no exchange
  r->qriv[3][1] = 9.0;
  EXPECT_EQ(stream_aquifer_exchange(r), 1);
  EXPECT_NEAR(r->qriv[1][1], -K * 0.5 * 6.0, 1e-15);
  EXPECT_NEAR(r->qriv[2][1], K * 0.5 * 7.0, 1e-15);
  EXPECT_EQ(r->qriv[3][1], 0.0);
}

TEST(stream_aquifer_exchange, links_that_cannot_exchange_and_a_zero_bed) {
  for (int type : {32, 64, 4 + 128, 1}) {
    SCOPED_TRACE(type);
    record_ptr rec = make_stream();
    model_record* r = rec.get();
    r->ltype[1] = type;
    EXPECT_EQ(stream_aquifer_exchange(r), 0);
    EXPECT_EQ(r->qriv[1][1], 0.0);
  }
  record_ptr rec = make_stream();
  model_record* r = rec.get();
  r->Mrb[2][1] = 0.0;  // an infinite rate is refused as a non-number
  test_support::console_of([&] { stream_aquifer_exchange(r); });
  EXPECT_EQ(r->qriv[2][1], 0.0);
  EXPECT_NEAR(r->qriv[1][1], -K * 0.5 * 6.0, 1e-15);
}

// Below the first row of a break-point table the width grows as (y/dh)^(5/3).
TEST(stream_aquifer_exchange, break_point_widths_and_a_missing_table) {
  record_ptr rec = make_stream();
  model_record* r = rec.get();
  r->ltype[1] = 8;
  r->num_xsec_tables = 1;
  r->xsec_dh.alloc(1);
  r->numhts.alloc(1);
  r->xtw.alloc(4, 1);
  r->xsec_dh[1] = 0.5;
  r->numhts[1] = 4;
  for (int row = 1; row <= 4; ++row) r->xtw[row][1] = 2.0 + 2.0 * row;
  for (int j = 1; j <= 3; ++j) r->table_num[j][1] = 1;
  r->chan_depth[1][1] = 0.25;  // below the first row
  r->chan_depth[2][1] = 0.75;  // between rows 1 and 2
  r->chan_depth[3][1] = 2.5;   // beyond the last row
  EXPECT_EQ(stream_aquifer_exchange(r), 2);
  EXPECT_NEAR(r->qriv[1][1], -K * 0.25 * 4.0 * std::pow(0.5, 5.0 / 3.0), 1e-15);
  EXPECT_NEAR(r->qriv[2][1], -K * 0.75 * 5.0, 1e-15);
  EXPECT_NEAR(r->qriv[3][1], -K * 2.5 * 12.0, 1e-15);

  status_clear();
  r->table_num[2][1] = 2;
  testing::internal::CaptureStderr();
  int result = -1;
  test_support::console_of([&] { result = stream_aquifer_exchange(r); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0);
  EXPECT_NE(err.find("Request for table beyond max. table number"), std::string::npos);
  EXPECT_NE(status.fatal, 0);
  status_clear();
}

// Lake seepage = ksat (h - wse) / thickness x gridsize; only MLAKE lakes seep,
// and STREAM_LOSS off leaves the lakes' seepage alone and returns 0.
TEST(stream_aquifer_exchange, channel_lake_bed_seepage) {
  record_ptr rec = make_stream();
  model_record* r = rec.get();
  r->stream_loss = 0;
  r->lake_loss_flag = 1;
  r->lake_mask.alloc(3);
  r->lake_wse.alloc(2);
  r->calc_loss.alloc(2);
  r->lake_bed_thickness.alloc(2);
  r->lake_mask[1] = 1;
  r->lake_mask[2] = 2;
  r->lake_wse[1] = r->lake_wse[2] = 12.5;
  r->calc_loss[1] = 1;
  r->lake_bed_thickness[1] = 2.0;  // m
  for (int c = 1; c <= 3; ++c) {
    r->ksat[c] = 1e-5;
    r->water_table_elev[c] = 12.2;
  }
  EXPECT_EQ(stream_aquifer_exchange(r), 0);
  EXPECT_NEAR(r->lake_seep_rate[1], -1e-5 * 0.5 / 2.0 * 10.0, 1e-18);  // no water table map
  EXPECT_EQ(r->lake_seep_rate[2], 0.0);  // no MLAKE card for lake 2
  EXPECT_EQ(r->lake_seep_rate[3], 0.0);
  r->water_table_flag = 1;
  EXPECT_EQ(stream_aquifer_exchange(r), 0);
  EXPECT_NEAR(r->lake_seep_rate[1], 1e-5 * (12.2 - 12.5) / 2.0 * 10.0, 1e-18);
  EXPECT_EQ(r->qriv[1][1], 0.0);  // streams untouched with STREAM_LOSS off
}

}  // namespace
