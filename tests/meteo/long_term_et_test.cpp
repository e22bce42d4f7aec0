// A day of a long-term project run (Deardorff, flat grid, wet soil, no
// rain): every hourly potential rate of the evaporation output is the rate
// computed by hand from the hour before's weather, and the soil meets it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct hour_weather {
  int hour;
  double p_inhg, rh, sky, wind_kn, t_f, global;
};

hour_weather weather_of(int h) {
  // As the file holds them: whole degrees F, radiation to a tenth.
  const double global = (h >= 6 && h <= 18) ? 300.0 * std::sin(pi * (h - 6) / 12.0) : 0.0;
  return {h, 29.92, 40.0 + 2.0 * h, 3.0, 4.0 + (h % 6),
          std::round(50.0 + 20.0 * std::sin(pi * h / 24.0)), std::round(global * 10.0) / 10.0};
}

double es_kpa(double t_c) { return 0.6108 * std::exp(17.27 * t_c / (t_c + 237.3)); }

// Deardorff rate (cm/h) of a flat cell of albedo a at the weather's hour,
// 1 June 2003 at 40 N, from a bisection of the surface energy balance.
double hand_rate(const hour_weather& w, double a) {
  const double t = (w.t_f - 32.0) * 5.0 / 9.0, ta = t + 273.15;
  const double p = w.p_inhg * 1013.25 / 29.92 / 10.0;
  const double ea = es_kpa(t) * w.rh / 100.0;
  const double cl = w.sky / 10.0 / 10.0;
  const double eps = (0.74 + 0.0049 * ea) * (1.0 + 0.17 * cl * cl);
  const double rho = 3.486 * p / (t + 275.0);
  const double qa = 0.622 * ea / (p - 0.378 * ea);
  const double u = w.wind_kn * 0.514444;
  const int doy = 31 + 28 + 31 + 30 + 31 + 1;
  const double dec = 23.45 * pi / 180.0 * std::cos(2.0 * pi * (172.0 - doy) / 365.0);
  const int hh = w.hour <= 12 ? w.hour + 12 : w.hour - 12;
  const double lat = 40.0 * pi / 180.0;
  const double sa = std::sin(lat) * std::sin(dec) +
                    std::cos(lat) * std::cos(dec) * std::cos(15.0 * hh * pi / 180.0);
  const double deg = std::asin(sa) * 180.0 / pi;
  double rsn = 0.0;
  if (deg > 0.0) {
    const double m = 1.0 / (sa + 0.15 * std::pow(deg + 3.885, -1.253));
    const double dr = 0.128 - 0.054 * std::log10(m);
    const double g = 2.0 * pi * (doy - 1) / 365.0;
    const double e0 = 1.00011 + 0.034221 * std::cos(g) + 0.00128 * std::sin(g) +
                      0.000719 * std::cos(2 * g) + 0.000077 * std::sin(2 * g);
    const double ib = 1353.0 * e0 * sa * std::exp(-2.0 * dr * m) * (1.0 - (1.0 - 0.21412) * cl);
    rsn = (std::max(ib, 0.0) + w.global) * (1.0 - a);
  }
  const auto evap = [&](double tg) {
    const double es = es_kpa(tg - 273.15);
    const double qs = 0.622 * es / (p - 0.378 * es);
    return qs > qa ? 0.0025 * rho * u * (qs - qa) : 0.0;
  };
  const auto residual = [&](double tg) {
    const double sigma = 5.67e-8;
    const double ln = eps * sigma * std::pow(ta, 4) - sigma * std::pow(tg, 4);
    return 2500.36 * evap(tg) + 4.0 / 3.0 * rho * 1.013 * 0.0025 * u * (tg - ta) -
           (ln + rsn) / 1000.0;
  };
  double lo = 200.0, hi = 400.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    if ((residual(lo) < 0.0) == (residual(mid) < 0.0)) lo = mid;
    else hi = mid;
  }
  return 100.0 * evap(0.5 * (lo + hi)) / 1000.0 * 3600.0;
}

// The weather line of hour h (0 = the run's start, 1 June 2003 0:00).
std::string kal_line(int h, const hour_weather& w) {
  char line[160];
  std::snprintf(line, sizeof line, "2003 6 %d %d %.2f %d %d %d %d 0.0 %.1f\n", 1 + h / 24, h % 24,
                w.p_inhg, static_cast<int>(w.rh), static_cast<int>(w.sky),
                static_cast<int>(w.wind_kn), static_cast<int>(std::lround(w.t_f)), w.global);
  return line;
}

// Runs the project of a flat 3 x 3 grid of wet soil under the weather kal
// and returns its evaporation output.
std::string evaporation_output(const std::string& kal) {
  test_support::temp_folder dir;
  using test_support::write_file;
  write_file(dir.file("w.kal"), kal);
  const std::string head = "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n";
  const auto grid = [&head](const char* v) {
    std::string s = head;
    for (int r = 0; r < 3; ++r) s += std::string(v) + " " + v + " " + v + "\n";
    return s;
  };
  write_file(dir.file("m.msk"), grid("1"));
  write_file(dir.file("m.ele"), grid("10"));
  const char* maps[][2] = {{"c", "0.1"},    {"cap", "5"},    {"por", "0.45"}, {"moist", "0.35"},
                           {"pidx", "0.3"}, {"res", "0.05"}, {"alb", "0.2"}};
  for (const auto& m : maps) write_file(dir.file(std::string(m[0]) + ".map"), grid(m[1]));
  write_file(dir.file("rain.gag"),
             "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 45 45\nGAGES 2003 6 2 0 0 0.0\n"
             "GAGES 2003 6 2 0 30 0.0\n");
  write_file(dir.file("run.prj"),
             "TORVAPROJECT\nWATERSHED_MASK m.msk\nELEVATION m.ele\nSUMMARY run.sum\n"
             "OUTLET_HYDRO run.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nTOT_TIME 6000\nTIMESTEP 60\n"
             "OUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\nHYD_FREQ 60\nMAP_FREQ 600\nMANNING_N 0.1\n"
             "LONG_TERM\nHMET_KAL w.kal\nET_CALC_DEARDORFF\nLATITUDE 40\nLONGITUDE 100\n"
             "GMT -6\nPRECIP_FILE rain.gag\nINF_REDIST\nCONDUCTIVITY c.map\nCAPILLARY cap.map\n"
             "POROSITY por.map\nMOISTURE moist.map\nPORE_INDEX pidx.map\nRESIDUAL_SAT res.map\n"
             "SOIL_MOIST_DEPTH 100\nALBEDO alb.map\n");
  const test_support::program_result run = test_support::run_torva(dir.path(), "run.prj");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  return run.exit_status == 0 ? test_support::read_file(dir.file("evap_out")) : std::string();
}

TEST(LongTermEvapotranspiration, ADayOfHourlyRatesMatchTheHandValues) {
  std::string kal;
  for (int h = 0; h <= 26; ++h) kal += kal_line(h, weather_of(h % 24));
  const std::string out = evaporation_output(kal);
  ASSERT_FALSE(out.empty());
  std::istringstream evap(out);
  std::string line;
  std::getline(evap, line);  // header
  int checked = 0;
  while (std::getline(evap, line)) {
    int y = 0, mo = 0, d = 0, h = 0;
    double theta = 0.0, pot = 0.0, aet = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d/%d/%d %d:00 %lf %lf %lf", &y, &mo, &d, &h, &theta,
                          &pot, &aet),
              7)
        << line;
    const int elapsed = (d - 1) * 24 + h;
    if (elapsed == 0 || elapsed > 24) continue;  // no rate before the first hour
    SCOPED_TRACE(line);
    const double expected = hand_rate(weather_of((elapsed - 1) % 24), 0.2);
    EXPECT_NEAR(pot, expected, 0.005 * expected + 5e-7);
    // The wet soil meets the demand; the soil step at the start time has an
    // empty interval, so the first hour's line books nothing.
    if (elapsed > 1) {
      EXPECT_NEAR(aet, pot, 0.005 * pot + 2e-6);
    }
    ++checked;
  }
  EXPECT_GE(checked, 24) << out;
}

// Calm sunny hours heat the bare soil far above the air; the hours after
// them, windy again, evaporate at their own hand rates.
TEST(LongTermEvapotranspiration, RatesAfterCalmSunnyHoursMatchTheHandValues) {
  std::string kal;
  for (int h = 0; h <= 26; ++h) {
    hour_weather w = weather_of(h % 24);
    if (h >= 10 && h <= 14) {
      w.wind_kn = 0.0;
      w.global = 900.0;
    }
    kal += kal_line(h, w);
  }
  const std::string out = evaporation_output(kal);
  ASSERT_FALSE(out.empty());
  std::istringstream evap(out);
  std::string line;
  std::getline(evap, line);  // header
  int checked = 0;
  double hand_total = 0.0;
  while (std::getline(evap, line)) {
    int y = 0, mo = 0, d = 0, h = 0;
    double theta = 0.0, pot = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d/%d/%d %d:00 %lf %lf", &y, &mo, &d, &h, &theta, &pot), 6)
        << line;
    const int elapsed = (d - 1) * 24 + h;
    if (elapsed < 16 || elapsed > 24) continue;  // the rates of hours 15 to 23
    SCOPED_TRACE(line);
    const double expected = hand_rate(weather_of(elapsed - 1), 0.2);
    EXPECT_NEAR(pot, expected, 0.005 * expected + 5e-7);
    hand_total += expected;
    ++checked;
  }
  EXPECT_EQ(checked, 9) << out;
  EXPECT_GT(hand_total, 0.05);
}

}  // namespace
