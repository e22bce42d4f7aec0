// Soil evapotranspiration step: the water balance of every column case to
// round-off, the pond, the exfiltrating and zero-depth columns, the
// Brooks-Corey drainage against a hand value, the layered lower zone
// limiting the upper outflow, the step's books over a record, and the
// column's storage between two steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "meteo/meteo.h"
#include "meteo/rain_fixture.h"
#include "surface/surface.h"

namespace {

using rain_test::make_grid_record;
using rain_test::reset_status;
using test_support::record_ptr;

soil_zone_props loam() {
  soil_zone_props z;
  z.phi = 0.45;
  z.thr = 0.05;
  z.fc = 0.25;
  z.wp = 0.10;
  z.ksat = 2e-6;  // m/s
  z.lambda = 0.4;
  return z;
}

soil_et_column base_column() {
  soil_et_column c;
  c.depth = 100.0;
  c.top = 20.0;
  c.infiltrated = 0.5;
  c.pet = 3e-5;
  c.demand = 2e-5;
  c.draw = true;
  c.zone[0] = c.zone[1] = c.zone[2] = loam();
  c.v = 6.0;
  c.w = 24.0;
  return c;
}

soil_et_column layered_column() {
  soil_et_column c = base_column();
  c.layered = true;
  c.zone[0].ksat = 3.0;  // cm/h
  c.zone[1].ksat = 1.0;
  c.zone[2].ksat = 0.2;
  c.zone[1].phi = 0.40;
  c.third_top = 60.0;
  return c;
}

TEST(SoilEtColumn, WaterBalanceOfEveryCaseToRoundOff) {
  struct column_case {
    const char* name;
    soil_et_column c;
  };
  std::vector<column_case> cases;
  cases.push_back({"wet two zones", base_column()});
  soil_et_column dry = base_column();
  dry.v = 1.2;  // near the residual amount: the draw is cut
  dry.w = 5.0;
  dry.infiltrated = 0.0;
  cases.push_back({"dry two zones", dry});
  soil_et_column one = base_column();
  one.top = 150.0;  // one zone
  one.v = 30.0;
  cases.push_back({"one zone", one});
  soil_et_column over = base_column();
  over.v = 8.8;  // nearly saturated: infiltration overfills the zone
  over.infiltrated = 2.0;
  over.w = 35.9;
  cases.push_back({"saturated", over});
  soil_et_column pond = base_column();
  pond.pond = 0.02;  // shallower than the demand of the hour
  cases.push_back({"shallow pond", pond});
  soil_et_column deardorff = base_column();
  deardorff.deardorff = true;
  cases.push_back({"deardorff", deardorff});
  soil_et_column no_fc = deardorff;
  no_fc.zone[0].fc = no_fc.zone[1].fc = 0.0;  // field capacity from grids
  cases.push_back({"deardorff without field capacity", no_fc});
  cases.push_back({"layered", layered_column()});
  soil_et_column layered3 = layered_column();
  layered3.w = 30.0;
  cases.push_back({"layered wet", layered3});
  soil_et_column rain = base_column();
  rain.draw = false;
  cases.push_back({"raining", rain});
  for (column_case& k : cases) {
    SCOPED_TRACE(k.name);
    soil_et_column c = k.c;
    const double before = c.v + c.w, pond_before = c.pond;
    soil_et_column_step(c, 3600.0);
    ASSERT_TRUE(c.drained);
    EXPECT_NEAR(c.v + c.w, before + c.infiltrated - c.y - c.q, 1e-12);
    EXPECT_NEAR(pond_before - c.pond, c.pond_evaporated, 1e-15);
    EXPECT_GE(c.y, 0.0);
    const double d1 = std::min(c.top, c.depth);
    EXPECT_GE(c.v, c.zone[0].thr * d1 - 1e-12);
    EXPECT_LE(c.v, c.zone[0].phi * d1 + 1e-12);
    if (!k.c.draw) {
      EXPECT_EQ(c.y, 0.0);
    }
  }
}

TEST(SoilEtColumn, PondDeeperThanTheDemandSparesTheSoil) {
  soil_et_column c = base_column();
  c.pond = 0.5;  // cm; the hour's demand is 0.108 cm
  soil_et_column_step(c, 3600.0);
  EXPECT_NEAR(c.pond_evaporated, 3e-5 * 3600.0, 1e-15);
  EXPECT_NEAR(c.pond, 0.5 - 0.108, 1e-15);
  EXPECT_EQ(c.y, 0.0);
  // A pond short of the demand: the soil meets the rest of the hour.
  soil_et_column s = base_column();
  s.pond = 0.054;
  s.v = 10.0;  // above field capacity: the factors are the zone shares
  s.w = 30.0;
  soil_et_column_step(s, 3600.0);
  EXPECT_EQ(s.pond, 0.0);
  EXPECT_NEAR(s.y, 0.5 * 3600.0 * 2e-5, 1e-14);
}

TEST(SoilEtColumn, ZeroDepthAndExfiltratingColumnsTakeFromTheGroundwater) {
  soil_et_column c = base_column();
  c.depth = 0.0;
  c.v = c.w = 0.0;
  soil_et_column_step(c, 3600.0);
  EXPECT_EQ(c.exfil, 1);
  EXPECT_TRUE(c.from_groundwater);
  EXPECT_EQ(c.p, 0.5);
  EXPECT_EQ(c.q, 0.5);  // all infiltration passes to the recharge
  soil_et_column e = base_column();
  e.exfil = 1;
  soil_et_column_step(e, 3600.0);
  EXPECT_TRUE(e.from_groundwater);
  EXPECT_FALSE(e.drained);  // no drainage; the infiltrated depth waits
  EXPECT_GT(e.y, 0.0);
  EXPECT_EQ(e.v, 6.0);
}

TEST(SoilEtColumn, BrooksCoreyDrainageAgainstAHandValue) {
  soil_et_column c = base_column();
  c.draw = false;
  c.infiltrated = 0.0;
  c.top = 200.0;  // one zone of 100 cm
  c.zone[0].phi = 0.4;
  c.zone[0].thr = 0.05;
  c.zone[0].fc = 0.2;
  c.zone[0].ksat = 1e-6;
  c.zone[0].lambda = 0.5;  // exponent 3 / 0.5 + 2 = 8
  c.v = 30.0;              // theta 0.3
  soil_et_column_step(c, 3600.0);
  // 3600 s x 1e-6 m/s x (0.25 / 0.35)^8 x 100 cm/m = 0.36 x 390625 / 5764801
  EXPECT_NEAR(c.p, 0.36 * 390625.0 / 5764801.0, 1e-15);
  EXPECT_EQ(c.q, c.p);
  EXPECT_NEAR(c.v, 30.0 - c.p, 1e-13);
}

TEST(SoilEtColumn, LayeredLowerZoneLimitsTheUpperOutflow) {
  soil_et_column c = layered_column();
  c.draw = false;
  c.infiltrated = 0.0;
  c.v = 8.0;   // theta1 0.40, between field capacity and saturation
  c.w = 24.0;  // theta2 0.30
  soil_et_column_step(c, 3600.0);
  const auto k = [](double ks, double theta, const soil_zone_props& z) {
    return ks * std::pow((theta - z.thr) / (z.phi - z.thr), 3.0 / z.lambda + 2.0);
  };
  const soil_et_column ref = layered_column();
  const double q = std::sqrt(k(1.0, 0.3, ref.zone[1]) * k(0.2, 0.3, ref.zone[1]));
  const double p = std::sqrt(k(3.0, 0.4, ref.zone[0]) * k(1.0, 0.4, ref.zone[1]));
  ASSERT_GT(p, q);
  EXPECT_NEAR(c.q, q, 1e-14);
  EXPECT_NEAR(c.p, q, 1e-14);  // the upper zone passes no more than the lower passes on
}

// A redistribution record of three soil cells, hourly soil ET due now.
record_ptr soil_record() {
  record_ptr rec = make_grid_record(1, 3, 50.0);
  model_record* r = rec.get();
  r->long_term = 1;
  r->infil_layers_flag = 1;
  r->inf_redist = 1;
  r->top_layer_depth = 20.0;
  for (owning_array<double>* a :
       {&r->soil_column_depth, &r->layer1_water, &r->layer2_water, &r->column_water,
        &r->infil_since_et, &r->pet_rate, &r->et_demand, &r->pond_evap, &r->recharge,
        &r->recharge_cum, &r->layer1_outflow, &r->layer2_outflow, &r->phi, &r->thr,
        &r->field_cap, &r->wilting_point, &r->ksat, &r->pore_index, &r->surface_soil_moisture,
        &r->swe})
    a->alloc(3);
  r->yes_exfil.alloc(3);
  for (int i = 1; i <= 3; ++i) {
    r->soil_column_depth[i] = 100.0;
    r->layer1_water[i] = 6.0;
    r->layer2_water[i] = 24.0;
    r->infil_since_et[i] = 0.002;
    r->pet_rate[i] = 3e-5;
    r->et_demand[i] = 2e-5;
    r->phi[i] = 0.45;
    r->thr[i] = 0.05;
    r->field_cap[i] = 0.25;
    r->wilting_point[i] = 0.1;
    r->ksat[i] = 2e-6;
    r->pore_index[i] = 0.4;
  }
  r->ov_depth[2] = 0.005;  // a pond deeper than the demand
  r->rain_rate[3] = 1.0;   // rain: nothing is drawn
  r->julian_time = 2452000.5;
  r->et_last_time = r->julian_time - 1.0 / 24.0;
  r->et_next_time = r->julian_time;
  r->et_interval_days = 1.0 / 24.0;
  return rec;
}

TEST(SoilEtStep, BooksTheDrawnDepthsAndHandsOnTheInfiltration) {
  reset_status();
  record_ptr rec = soil_record();
  model_record* r = rec.get();
  double before[4];
  for (int i = 1; i <= 3; ++i) before[i] = r->layer1_water[i] + r->layer2_water[i];
  soil_et_step(r);
  const double dt = 3600.0;
  // Cell 1 draws from the soil, cell 2 from its pond, cell 3 nothing.
  double drawn = 0.0;
  for (int i = 1; i <= 3; ++i) {
    const double y = before[i] + 0.2 - r->recharge[i] - (r->layer1_water[i] + r->layer2_water[i]);
    if (i == 1) {
      EXPECT_GT(y, 0.0);
    } else {
      EXPECT_NEAR(y, 0.0, 1e-12);
    }
    EXPECT_EQ(r->infil_since_et[i], 0.0);
    EXPECT_NEAR(r->column_water[i], r->layer1_water[i] + r->layer2_water[i], 1e-13);
    EXPECT_EQ(r->layer2_outflow[i], r->recharge[i]);
    drawn += y + r->pond_evap[i];
  }
  EXPECT_NEAR(r->pond_evap[2], 3e-5 * dt, 1e-15);
  EXPECT_NEAR(r->ov_depth[2], 0.005 - 3e-5 * dt / 100.0, 1e-15);
  EXPECT_NEAR(r->vol_evaporation, drawn / 100.0 * 50.0 * 50.0, 1e-10);
  EXPECT_NEAR(r->vol_infil_to_et, 3 * 0.002, 1e-15);
  EXPECT_NEAR(r->et_next_time, r->julian_time + 1.0 / 24.0, 1e-9);
  EXPECT_NEAR(r->surface_soil_moisture[1], r->layer1_water[1] / 20.0, 1e-15);
  // Not due again until the next interval.
  const double vol = r->vol_evaporation;
  soil_et_step(r);
  EXPECT_EQ(r->vol_evaporation, vol);
}

// Between two soil steps the column holds what has infiltrated since the
// last one, though its layers do not show it yet: the soil water counted at
// an event's end before the step is what the step leaves, plus what it drew
// up from the soil and drained below.
TEST(SoilEtStep, WaterInfiltratedSinceTheStepIsInTheColumnsStorage) {
  reset_status();
  record_ptr rec = soil_record();
  model_record* r = rec.get();
  for (int i = 1; i <= 3; ++i) r->column_water[i] = r->layer1_water[i] + r->layer2_water[i];
  r->layer1_water[1] = 8.0;  // above field capacity: drains
  r->column_water[1] = 32.0;
  final_soil_water_event(r);
  const double before = r->vol_soil_final;  // m3
  soil_et_step(r);
  const double g2 = 50.0 * 50.0;
  double pond = 0.0;
  for (int i = 1; i <= 3; ++i) pond += r->pond_evap[i] / 100.0 * g2;
  const double drawn = r->vol_evaporation - pond;
  final_soil_water_event(r);
  EXPECT_GT(drawn, 0.0);
  EXPECT_GT(r->vol_unsat_downward, 0.0);
  EXPECT_NEAR(before, r->vol_soil_final + drawn + r->vol_unsat_downward, 1e-12 * before);
}

// A record switched to long-term after its set-up has no pond-evaporation
// array: the step makes one, and the pond water it evaporates is booked
// there as in any long-term run, not lost to the surface books.
TEST(SoilEtStep, PondEvaporationIsBookedWithoutTheArrayOfTheSetUp) {
  reset_status();
  record_ptr rec = soil_record();
  model_record* r = rec.get();
  r->pond_evap.release();
  soil_et_step(r);
  ASSERT_TRUE(r->pond_evap);
  EXPECT_NEAR(r->pond_evap[2], 3e-5 * 3600.0, 1e-15);
  EXPECT_NEAR(r->pond_evap[2] / 100.0, 0.005 - r->ov_depth[2], 1e-15);
  EXPECT_EQ(r->pond_evap[1], 0.0);
}

TEST(SoilEtStep, OutsideLongTermRunsTheColumnStillDrains) {
  reset_status();
  record_ptr rec = soil_record();
  model_record* r = rec.get();
  r->long_term = 0;
  r->layer1_water[1] = 8.0;  // above field capacity: drains
  soil_et_step(r);
  EXPECT_EQ(r->pond_evap[2], 0.0);
  EXPECT_EQ(r->vol_evaporation, 0.0);
  EXPECT_GT(r->layer1_outflow[1], 0.0);
  EXPECT_EQ(r->infil_since_et[1], 0.0);
}

TEST(SoilEtStep, LakeCellsAreSkippedAndTheLayeredTableFeedsItsZones) {
  reset_status();
  record_ptr rec = soil_record();
  model_record* r = rec.get();
  r->overland_lake_map_flag = 1;
  r->oland_lake_new.alloc(3);
  r->oland_lake_new[1] = 1;
  soil_et_step(r);
  EXPECT_EQ(r->layer1_water[1], 6.0);
  EXPECT_EQ(r->infil_since_et[1], 0.002);

  // The layered soil: layer values of the soil table (conductivity cm/h 4-6,
  // porosity 7-9, wilting point 13-15, field capacity 16-18, residual 19-21,
  // depths 22-23, pore index 25-27) against the same column built by hand.
  record_ptr lay = soil_record();
  model_record* l = lay.get();
  l->inf_redist = 0;
  l->inf_layered_soil = 1;
  l->soiltype.alloc(3);
  const soil_et_column hand = layered_column();
  for (int i = 1; i <= 3; ++i) l->soiltype[i] = 7;
  soil_type_entry& st = l->soil_type_record[7];
  for (int k = 0; k < 3; ++k) {
    st.value[4 + k] = hand.zone[k].ksat;
    st.value[7 + k] = hand.zone[k].phi;
    st.value[13 + k] = hand.zone[k].wp;
    st.value[16 + k] = hand.zone[k].fc;
    st.value[19 + k] = hand.zone[k].thr;
    st.value[25 + k] = hand.zone[k].lambda;
  }
  st.value[22] = 20.0;
  st.value[23] = 40.0;
  l->layer1_water[1] = 8.0;
  l->layer2_water[1] = 26.0;
  soil_et_step(l);
  soil_et_column c = hand;
  c.v = 8.0;
  c.w = 26.0;
  c.infiltrated = 0.2;
  soil_et_column_step(c, 3600.0);
  EXPECT_NEAR(l->layer1_water[1], c.v, 1e-14);
  EXPECT_NEAR(l->layer2_water[1], c.w, 1e-14);
  EXPECT_NEAR(l->recharge[1], c.q, 1e-14);
  EXPECT_NEAR(l->surface_soil_moisture[1], c.v / 20.0, 1e-15);
}

}  // namespace
