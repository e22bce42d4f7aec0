// Potential evapotranspiration: the Penman-Monteith combination against
// FAO-56's worked example, the solar geometry against known positions, the
// ground energy balance against an independent bisection solution, the
// albedo, calm-air and gridded cases, and the refusal of non-finite weather.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>
#include <string>

#include "meteo/meteo.h"
#include "meteo/rain_fixture.h"

namespace {

using rain_test::make_grid_record;
using rain_test::reset_status;
using test_support::record_ptr;

constexpr double pi = 3.14159265358979323846;

// A long-term record of `cells` flat cells in one row under a mild summer hour.
record_ptr et_record(int cells, bool penman) {
  record_ptr rec = make_grid_record(1, cells, 100.0);
  model_record* r = rec.get();
  r->long_term = 1;
  r->et_calc_penman = penman ? 1 : 0;
  for (owning_array<double>* a : {&r->albedo, &r->ground_temp, &r->pet_rate, &r->et_demand,
                                  &r->slope_x, &r->slope_y, &r->swe, &r->vheight, &r->tcoeff,
                                  &r->canopy})
    a->alloc(cells);
  for (int i = 1; i <= cells; ++i) {
    r->albedo[i] = 0.23;
    r->vheight[i] = 0.12;
  }
  r->latitude = 40.0;
  r->start_year = 2003;
  r->start_month = 6;
  r->start_day = 21;
  r->start_hour = 12;
  r->hmet_air_temperature = 22.0;
  r->hmet_pressure = 1000.0;
  r->hmet_relative_humidity = 55.0;
  r->hmet_cloud_cover = 3.0;
  r->hmet_wind_speed = 2.5;
  r->hmet_global_radiation = 120.0;
  return rec;
}

// The energy balance written out independently of the program's code.
double es_kpa(double t_c) { return 0.6108 * std::exp(17.27 * t_c / (t_c + 237.3)); }

struct hand_air {
  double ta, p, ea, eps, rho, qa, u;
};

hand_air hand_air_of(const model_record* r) {
  hand_air a{};
  const double t = r->hmet_air_temperature;
  a.ta = t + 273.15;
  a.p = r->hmet_pressure / 10.0;
  a.ea = es_kpa(t) * r->hmet_relative_humidity / 100.0;
  const double cl = std::min(r->hmet_cloud_cover / 10.0, 1.0);
  a.eps = (0.74 + 0.0049 * a.ea) * (1.0 + 0.17 * cl * cl);
  a.rho = 3.486 * a.p / (t + 275.0);
  a.qa = 0.622 * a.ea / (a.p - 0.378 * a.ea);
  a.u = std::max(r->hmet_wind_speed, 0.0001);
  return a;
}

double hand_evaporation(const hand_air& a, double tg) {
  const double es = es_kpa(tg - 273.15);
  const double qs = 0.622 * es / (a.p - 0.378 * es);
  return qs > a.qa ? 0.0025 * a.rho * a.u * (qs - a.qa) : 0.0;
}

// Residual of latent + 4/3 sensible heat - net radiation, kW/m2.
double hand_residual(const hand_air& a, double rsn, double tg) {
  const double sigma = 5.67e-8;
  const double ln = a.eps * sigma * std::pow(a.ta, 4) - sigma * std::pow(tg, 4);
  const double h = a.rho * 1.013 * 0.0025 * a.u * (tg - a.ta);
  return 2500.36 * hand_evaporation(a, tg) + 4.0 * h / 3.0 - (ln + rsn) / 1000.0;
}

double bisect(const std::function<double(double)>& f, double lo, double hi) {
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    if ((f(lo) < 0.0) == (f(mid) < 0.0)) lo = mid;
    else hi = mid;
  }
  return 0.5 * (lo + hi);
}

// Shortwave on a flat cell at the record's hour, from the published sun formulas.
double hand_flat_shortwave(const model_record* r, double albedo) {
  const int doy = 31 + 28 + 31 + 30 + 31 + r->start_day;  // June
  const double dec = 23.45 * pi / 180.0 * std::cos(2.0 * pi * (172.0 - doy) / 365.0);
  const int hh = r->start_hour <= 12 ? r->start_hour + 12 : r->start_hour - 12;
  const double w = 15.0 * hh * pi / 180.0;
  const double lat = r->latitude * pi / 180.0;
  const double sa = std::sin(lat) * std::sin(dec) + std::cos(lat) * std::cos(dec) * std::cos(w);
  const double deg = std::asin(sa) * 180.0 / pi;
  if (deg <= 0.0) return 0.0;
  const double m = 1.0 / (sa + 0.15 * std::pow(deg + 3.885, -1.253));
  const double dr = 0.128 - 0.054 * std::log10(m);
  const double g = 2.0 * pi * (doy - 1) / 365.0;
  const double e0 = 1.00011 + 0.034221 * std::cos(g) + 0.00128 * std::sin(g) +
                    0.000719 * std::cos(2 * g) + 0.000077 * std::sin(2 * g);
  const double cl = r->hmet_cloud_cover / 10.0;
  const double ib = 1353.0 * e0 * sa * std::exp(-2.0 * dr * m) * (1.0 - (1.0 - (0.18 + 0.0853 * 0.4)) * cl);
  return (std::max(ib, 0.0) + r->hmet_global_radiation) * (1.0 - albedo);
}

TEST(EvapotranspirationFormula, FaoExample18WithTheProgramsLatentHeat) {
  // FAO-56 Example 18 (Brussels, 6 July): ET0 = 3.88 mm/day with lambda 2.45 MJ/kg.
  const double available = 13.28e3 / 86400.0;  // kW/m2
  const double ra = 208.0 / 2.078;
  const double rate = et_combination(0.122, available, 1.191, 0.589, ra, 0.0666, 70.0);
  const double mm_per_day = rate * 10.0 * 86400.0;
  EXPECT_NEAR(mm_per_day, 3.88 * 2.45 / 2.50036, 0.005 * 3.80);
  // No surface resistance: the open-water rate, higher than the grass rate.
  EXPECT_GT(et_combination(0.122, available, 1.191, 0.589, ra, 0.0666, 0.0), rate);
}

TEST(EvapotranspirationFormula, SunPositionAndIncidence) {
  EXPECT_EQ(et_day_of_year(2003, 1, 1), 1);
  EXPECT_EQ(et_day_of_year(2004, 3, 1), 61);
  EXPECT_EQ(et_day_of_year(2003, 3, 1), 60);
  EXPECT_EQ(et_day_of_year(2003, 12, 31), 365);
  const sun_position noon = et_sun_position(40.0, 172, 12);
  EXPECT_NEAR(noon.altitude_deg, 73.45, 1e-9);
  EXPECT_NEAR(noon.hour_angle, 2.0 * pi, 1e-12);
  EXPECT_NEAR(et_sun_position(40.0, 172, 0).hour_angle, pi, 1e-12);
  EXPECT_NEAR(et_sun_position(40.0, 1, 0).eccentricity,
              1.00011 + 0.034221 + 0.000719, 1e-12);  // Gamma = 0 on January 1
  EXPECT_NEAR(et_cos_incidence(0.0, 0.0, noon), noon.sin_altitude, 1e-15);
  // Opposite slopes see the morning and the afternoon sun the other way round.
  const double s = 0.3;
  const sun_position am = et_sun_position(40.0, 172, 8);
  const sun_position pm = et_sun_position(40.0, 172, 16);
  const double east_am = et_cos_incidence(s, 0.0, am), west_am = et_cos_incidence(-s, 0.0, am);
  const double east_pm = et_cos_incidence(s, 0.0, pm), west_pm = et_cos_incidence(-s, 0.0, pm);
  EXPECT_GT(std::fabs(east_am - west_am), 0.1);
  EXPECT_NEAR(east_am, west_pm, 1e-12);
  EXPECT_NEAR(west_am, east_pm, 1e-12);
  // The sun at the zenith: a finite azimuth.
  const sun_position zenith = et_sun_position(23.45, 172, 12);
  EXPECT_NEAR(zenith.altitude_deg, 90.0, 1e-6);
  EXPECT_TRUE(std::isfinite(zenith.azimuth));
  EXPECT_TRUE(std::isfinite(et_cos_incidence(0.2, -0.1, zenith)));
}

TEST(EvapotranspirationBalance, GroundTemperatureMatchesBisectionByDayAndNight) {
  struct energy_case {
    bool penman;
    int hour;
    double radiation;
  };
  for (const energy_case& ec : {energy_case{false, 12, 120.0}, energy_case{true, 12, 120.0},
                                energy_case{false, 0, 500.0}, energy_case{true, 2, 500.0}}) {
    SCOPED_TRACE(testing::Message() << "penman " << ec.penman << " hour " << ec.hour);
    reset_status();
    record_ptr rec = et_record(1, ec.penman);
    model_record* r = rec.get();
    r->start_hour = ec.hour;
    r->hmet_global_radiation = ec.radiation;  // no shortwave at night, whatever Rg says
    for (int k = 0; k < 3; ++k) evapo_trans(r);  // carried ground temperature
    ASSERT_EQ(status.code, 0);
    const hand_air a = hand_air_of(r);
    const double rsn = hand_flat_shortwave(r, 0.23);
    if (ec.hour == 0) {
      EXPECT_EQ(rsn, 0.0);
    }
    const double tg = bisect([&](double t) { return hand_residual(a, rsn, t); }, 200.0, 400.0);
    EXPECT_NEAR(r->ground_temp[1], tg, 0.002);
    double expected = 0.0;
    if (!ec.penman) {
      expected = 100.0 * hand_evaporation(a, tg) / 1000.0;
    } else {
      const double ta = a.ta - 273.15;
      const double sigma = 5.67e-8;
      const double rn = (a.eps * sigma * std::pow(a.ta, 4) - sigma * std::pow(tg, 4) + rsn) / 1000.0;
      const double h = a.rho * 1.013 * 0.0025 * a.u * (tg - a.ta);
      const double delta = 4098.0 * es_kpa(ta) / ((ta + 237.3) * (ta + 237.3));
      const double gamma = 1.6286173633440513 * a.p / 2500.36;
      const double vh = 0.12, d = vh + 2.0 - 0.67 * vh;
      const double ra = std::log(d / (0.123 * vh)) * std::log(d / (0.0123 * vh)) /
                        (0.41 * 0.41 * r->hmet_wind_speed);
      const double vpd = es_kpa(tg - 273.15) - a.ea;
      expected = 100.0 * (delta * (rn - h / 3.0) + a.rho * 1.013 * vpd / ra) /
                 ((delta + gamma) * 2500.36 * 1000.0);
    }
    expected = std::max(expected, 0.0);
    EXPECT_NEAR(r->pet_rate[1], expected, 1e-4 * std::fabs(expected) + 1e-15);
    // No canopy resistance: the demand is the potential rate.
    EXPECT_DOUBLE_EQ(r->et_demand[1], r->pet_rate[1]);
    EXPECT_NEAR(r->sac_pet_demand, r->pet_rate[1] * 3600.0, 1e-15);
  }
}

TEST(EvapotranspirationCases, AlbedoOfPondsAndSnowCalmAirAndCanopy) {
  reset_status();
  // Cells: 1 albedo 0.08, 2 ponded, 3 albedo 0.5, 4 snowed, 5 ponded and snowed,
  // 6 canopy resistance 100 s/m.
  record_ptr rec = et_record(6, true);
  model_record* r = rec.get();
  r->albedo[1] = 0.08;
  r->albedo[3] = 0.5;
  r->ov_depth[2] = r->ov_depth[5] = 0.2;
  r->swe[4] = r->swe[5] = 0.15;
  r->snow_present = 1;
  r->canopy[6] = 100.0;
  evapo_trans(r);
  ASSERT_EQ(status.code, 0);
  EXPECT_DOUBLE_EQ(r->pet_rate[2], r->pet_rate[1]);
  EXPECT_DOUBLE_EQ(r->pet_rate[4], r->pet_rate[3]);
  EXPECT_DOUBLE_EQ(r->pet_rate[5], r->pet_rate[3]);  // snow wins over the pond
  EXPECT_GT(r->pet_rate[1], r->pet_rate[3]);
  EXPECT_LT(r->et_demand[6], 0.8 * r->pet_rate[6]);  // canopy resistance lowers the demand
  EXPECT_DOUBLE_EQ(r->et_demand[1], r->pet_rate[1]);

  // Calm air: both rates are the radiation term and the vegetation height stays.
  reset_status();
  record_ptr calm = et_record(1, true);
  model_record* c = calm.get();
  c->hmet_wind_speed = 0.0;
  c->vheight[1] = 0.0005;
  c->canopy[1] = 100.0;
  evapo_trans(c);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(c->vheight[1], 0.0005);
  EXPECT_DOUBLE_EQ(c->et_demand[1], c->pet_rate[1]);
  EXPECT_GT(c->pet_rate[1], 0.0);
  c->hmet_wind_speed = 1.0;
  evapo_trans(c);
  EXPECT_EQ(c->vheight[1], 0.001);  // raised for the aerodynamic resistance
}

TEST(EvapotranspirationCases, GriddedNetRadiationRaisesTheRate) {
  reset_status();
  record_ptr rec = et_record(3, true);
  model_record* r = rec.get();
  r->hmet_ascii_flag = 1;
  for (array1d<double>* a : {&r->cell_global_radiation, &r->cell_cloud_cover,
                             &r->cell_relative_humidity, &r->cell_pressure, &r->cell_wind_speed})
    array1d_grow(*a, 3);
  array1d_grow(r->cell_air_temperature, 3);
  const double rad[4] = {0, 100.0, 400.0, 400.0};
  const double temp[4] = {0, 20.0, 20.0, -9999.0};  // cell 3 has no temperature
  for (int i = 1; i <= 3; ++i) {
    r->cell_global_radiation[i] = rad[i];
    r->cell_cloud_cover[i] = 4.0;
    r->cell_relative_humidity[i] = 50.0;
    r->cell_pressure[i] = 1000.0;
    r->cell_wind_speed[i] = 2.0;
    r->cell_air_temperature[i] = temp[i];
  }
  const double returned = evapo_trans(r);
  ASSERT_EQ(status.code, 0);
  EXPECT_DOUBLE_EQ(returned, 20.0);  // the mean of the valid temperatures
  EXPECT_GT(r->pet_rate[2], r->pet_rate[1]);
  EXPECT_DOUBLE_EQ(r->pet_rate[3], r->pet_rate[2]);  // the missing temperature takes the mean
}

TEST(EvapotranspirationCases, NonFiniteWeatherStopsTheRunNamingTheCell) {
  reset_status();
  record_ptr rec = et_record(2, false);
  model_record* r = rec.get();
  r->hmet_pressure = std::nan("");
  const std::string out = test_support::console_of([&] { evapo_trans(r); });
  EXPECT_TRUE(status.fatal);
  EXPECT_NE(out.find("cell 1 "), std::string::npos) << out;
  reset_status();
}

// Calm sunny hours heat the bare ground of the Deardorff balance past the
// pole of the saturated surface's humidity term; the next hours' balances,
// started from that ground temperature, must still close at their own root
// and evaporate, as a start from the air temperature does.
TEST(EvapotranspirationBalance, GroundTemperatureRecoversAfterCalmSunnyHours) {
  for (const double radiation : {900.0}) {
    SCOPED_TRACE(radiation);
    reset_status();
    record_ptr rec = et_record(1, false);
    model_record* r = rec.get();
    r->hmet_wind_speed = 0.0;
    r->hmet_global_radiation = radiation;
    for (int k = 0; k < 3; ++k) evapo_trans(r);
    ASSERT_EQ(status.code, 0);
    r->hmet_wind_speed = 2.5;
    r->hmet_global_radiation = 120.0;
    const std::string out = test_support::console_of([&] {
      for (int k = 0; k < 2; ++k) evapo_trans(r);
    });
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(out.find("not converging"), std::string::npos) << out;
    const hand_air a = hand_air_of(r);
    const double rsn = hand_flat_shortwave(r, 0.23);
    const double tg = bisect([&](double t) { return hand_residual(a, rsn, t); }, 200.0, 400.0);
    EXPECT_NEAR(r->ground_temp[1], tg, 0.002);
    const double expected = 100.0 * hand_evaporation(a, tg) / 1000.0;
    EXPECT_GT(expected, 0.0);
    EXPECT_NEAR(r->pet_rate[1], expected, 1e-4 * expected);
    EXPECT_DOUBLE_EQ(r->et_demand[1], r->pet_rate[1]);
  }
}

// Air at or below absolute zero, or without pressure, stops the run with a
// message naming the hour and the cell.
TEST(EvapotranspirationCases, ImpossibleAirStopsTheRunNamingTheCell) {
  struct air_case {
    const char* name;
    double t_c, mbar;
  };
  for (const air_case& c : {air_case{"no pressure", 22.0, 0.0}, air_case{"negative pressure", 22.0, -1000.0},
                            air_case{"below absolute zero", -295.0, 1000.0}}) {
    SCOPED_TRACE(c.name);
    reset_status();
    record_ptr rec = et_record(2, true);
    model_record* r = rec.get();
    r->hmet_air_temperature = c.t_c;
    r->hmet_pressure = c.mbar;
    const std::string out = test_support::console_of([&] { evapo_trans(r); });
    EXPECT_TRUE(status.fatal);
    EXPECT_EQ(status.code, 4000);
    EXPECT_NE(out.find("2003/6/21 hour 12"), std::string::npos) << out;
    EXPECT_NE(out.find("at cell 1:"), std::string::npos) << out;
  }
  reset_status();
}

TEST(EvapotranspirationCases, ResultsDoNotDependOnTheThreadCount) {
  reset_status();
  record_ptr a = et_record(50, true);
  record_ptr b = et_record(50, true);
  for (int i = 1; i <= 50; ++i) {
    a->slope_x[i] = b->slope_x[i] = 0.01 * (i % 7) - 0.03;
    a->slope_y[i] = b->slope_y[i] = 0.02 * (i % 5) - 0.04;
    a->canopy[i] = b->canopy[i] = 10.0 * i;
  }
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  evapo_trans(a.get());
  omp_set_num_threads(4);
  evapo_trans(b.get());
  omp_set_num_threads(threads);
  for (int i = 1; i <= 50; ++i) {
    EXPECT_EQ(a->pet_rate[i], b->pet_rate[i]);
    EXPECT_EQ(a->ground_temp[i], b->ground_temp[i]);
  }
}

}  // namespace
