// Potential evapotranspiration of every cell for one hourly weather record.
// Each cell's ground surface temperature closes the energy balance
// latent + sensible + ground heat = net radiation (Newton iteration, carried
// from hour to hour); the rates follow by Penman-Monteith (with a canopy
// resistance for the demand) or by Deardorff's bulk transfer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/base.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double solar_constant = 1353.0;  // W/m2
constexpr double linke_turbidity = 2.0;
constexpr double sigma = 5.67e-8;          // W m-2 K-4
constexpr double cp_air = 1.013;           // kJ kg-1 K-1
constexpr double latent_heat = 2500.36;    // kJ/kg
constexpr double vapour_gas_constant = 461.0 / 1000.0;  // kJ kg-1 K-1
constexpr double bulk_transfer = 0.0025;
// Under full cloud the beam keeps 0.18 + 0.03412 = 0.21412 of its clear-sky strength; at half
// cover it keeps 1 - 0.78588 * 0.5 = 0.60706.
constexpr double cloud_transmission = 0.18 + 0.0853 * 0.4;
constexpr double min_wind = 0.0001;        // m/s
constexpr double kelvin = 273.15;
// A gridded temperature at or below this counts as missing.
constexpr double missing_temperature = -9990.0;
constexpr int max_passes = 1000;

// Multiplies the canopy resistance by the clock hour.
constexpr double hour_resistance_factor[24] = {
    4.023803564, 3.837220945, 3.588557905, 3.210454452, 2.430375714, 1.617231413,
    1.196049428, 1.066950368, 1.014336754, 0.995198325, 0.976059896, 0.976059896,
    1.0,         1.052613613, 1.167444189, 1.354095078, 1.636506383, 2.043283344,
    2.660309947, 3.215256127, 3.507134242, 3.688915186, 3.818082516, 3.923343877};

// Seasonal multiplier of the canopy resistance. Index 0 of the tables is padding so that the month
// indexes directly, and a month outside 1 to 12 leaves the resistance unchanged. May gives 1.0 at
// latitude 36 but 3.0 at latitude 40.
double seasonal_factor(int month, double latitude) {
  if (month < 1 || month > 12) return 1.0;
  constexpr double low[13] = {0, 4.0, 4.0, 4.0, 2.5, 1.0, 1.0, 1.0, 1.0, 1.0, 2.5, 4.0, 4.0};
  constexpr double high[13] = {0, 4.0, 4.0, 4.0, 4.0, 3.0, 2.0, 1.0, 1.0, 1.0, 2.5, 4.0, 4.0};
  return latitude < 37.0 ? low[month] : high[month];
}

// Both pressures must be in the same unit. The result grows without bound as e approaches p /
// 0.378 and turns negative beyond it, which is why et_ground_balance limits its bisection range.
double specific_humidity(double e, double p) { return 0.622 * e / (p - 0.378 * e); }

// Aerodynamic resistance (s/m) over vegetation of height vh (m) in wind u (m/s).
double aerodynamic_resistance(double vh, double u) {
  // Height of 2 m above the canopy top, less a displacement of 0.67 vh. With vh = 0.12 m, d =
  // 2.0396 m and the resistance is about 212 / u. Both vh and u must be above zero, which
  // evapo_trans ensures before calling.
  const double d = vh + 2.0 - 0.67 * vh;
  return std::log(d / (0.123 * vh)) * std::log(d / (0.0123 * vh)) / (0.41 * 0.41 * u);
}

// Per-cell findings of the parallel loop, reported after it in cell order.
enum cell_flag : unsigned char {
  // The values are single bits, so one cell can carry several findings at once.
  flag_cloud = 1,
  flag_no_convergence = 2,
  flag_negative_ra = 4,
  flag_nan_ra = 8,
  flag_not_finite = 16,
  flag_impossible_air = 32,
};

// Weather in the units of the energy balance: p in kPa, ta_c in Celsius, rh and cloud as
// fractions. raw_wind is kept without the lower limit so that calm air can still be recognised
// later.
struct record_weather {
  double p = 0.0, ta_c = 0.0, rh = 0.0, cloud = 0.0, rg = 0.0, raw_wind = 0.0;
  bool cloud_capped = false;
};

// Converts one set of readings: 1013.25 mbar becomes 101.325 kPa, 55 percent becomes 0.55 and 5
// tenths of cloud become 0.5. The radiation passes through unchanged because its meaning depends
// on the caller: net radiation in gridded runs, diffuse sky radiation otherwise.
record_weather convert_weather(double mbar, double t_c, double rh_percent, double tenths,
                               double rg, double wind) {
  record_weather w;
  w.p = mbar * 0.1;
  w.ta_c = t_c;
  w.rh = rh_percent / 100.0;
  w.cloud = tenths / 10.0;
  // A cover of 12 tenths would give 1.2 and push the beam and emissivity factors out of their
  // range. It is cut to 1 and marked, and the caller issues the warning because this also runs
  // inside the parallel loop.
  if (w.cloud > 1.0) {
    w.cloud = 1.0;
    w.cloud_capped = true;
  }
  w.rg = rg;
  w.raw_wind = wind;
  return w;
}

const char* const cloud_warning =
    "WARNING: Cloud cover > 1.0 in evapo_trans - possible problem with hmet file \n";

}  // namespace

// Adds the lengths of the months before this one. The leap day counts from March on: 29 February
// 2024 is 31 + 29 = 60, and 15 March 2024 is 31 + 28 + 15 + 1 = 75.
int et_day_of_year(int year, int month, int day) {
  constexpr int days_per_month[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month <= 1) return day;
  int doy = day;
  for (int m = 1; m < month && m <= 12; ++m) doy += days_per_month[m - 1];
  if (month > 2 && year % 4 == 0) doy += 1;
  return doy;
}

sun_position et_sun_position(double latitude_deg, int doy, int hour) {
  sun_position s;
  const double phi = latitude_deg * pi / 180.0;
  s.declination = (23.45 * pi / 180.0) * std::cos(2.0 * pi * (172.0 - doy) / 365.0);
  // Shifts the clock so that noon becomes 24, a full turn with cosine 1, and midnight becomes 12,
  // a half turn with cosine -1. Hour 18 becomes 6, or 90 degrees.
  const int h = hour <= 12 ? hour + 12 : hour - 12;
  s.hour_angle = pi * 15.0 * h / 180.0;
  s.sin_altitude = std::sin(phi) * std::sin(s.declination) +
                   std::cos(phi) * std::cos(s.declination) * std::cos(s.hour_angle);
  // Rounding can carry the sum just past 1 in size, where asin returns NaN.
  if (s.sin_altitude > 1.0) s.sin_altitude = 1.0;
  if (s.sin_altitude < -1.0) s.sin_altitude = -1.0;
  const double alpha = std::asin(s.sin_altitude);
  s.cos_altitude = std::cos(alpha);
  s.altitude_deg = alpha * 180.0 / pi;
  // Air mass and Rayleigh term are computed for a sun above the horizon; further than 3.885
  // degrees below it the power would have a negative base and give NaN. evapo_trans reads them
  // under the same condition.
  if (s.altitude_deg > 0.0) {
    s.air_mass = 1.0 / (s.sin_altitude + 0.15 * std::pow(s.altitude_deg + 3.885, -1.253));
    s.rayleigh = 0.128 - 0.054 * std::log10(s.air_mass);
  }
  // At the zenith the azimuth has no effect on the incidence.
  if (s.cos_altitude >= 1e-12) {
    double q = std::sin(s.hour_angle) * std::cos(s.declination) / s.cos_altitude;
    if (q > 1.0) q = 1.0;
    if (q < -1.0) q = -1.0;
    s.azimuth = std::asin(q);
  }
  // Correction of the solar constant for the changing distance to the sun. On day 1 the angle is 0
  // and the factor is 1.00011 + 0.034221 + 0.000719 = 1.03505.
  const double g = 2.0 * pi * (doy - 1) / 365.0;
  s.eccentricity = 1.00011 + 0.034221 * std::cos(g) + 0.00128 * std::sin(g) +
                   0.000719 * std::cos(2.0 * g) + 0.000077 * std::sin(2.0 * g);
  return s;
}

// Cosine of the angle between the sun and the normal of a surface with slopes sx and sy. On flat
// ground beta is 0 and the result is the sine of the altitude, whatever the aspect. It is negative
// when the sun stands behind the slope; the caller cuts that to zero.
double et_cos_incidence(double sx, double sy, const sun_position& sun) {
  const double beta = std::atan(std::sqrt(sx * sx + sy * sy));
  const double aspect = (sx == 0.0 && sy == 0.0) ? 0.0 : pi / 2.0 - std::atan2(-sy, sx);
  return std::cos(beta) * sun.sin_altitude +
         std::sin(beta) * sun.cos_altitude * std::cos(sun.azimuth - aspect);
}

// Result in kPa for a temperature in Celsius: 0.6108 at 0 and about 2.338 at 20.
double et_saturation_pressure(double t_c) { return 0.6108 * std::exp(17.27 * t_c / (t_c + 237.3)); }

// Penman-Monteith rate in cm/s. Energy in kW/m2 over latent heat in kJ/kg gives kg/m2/s, the 1000
// turns this into metres of water per second and the 100 into centimetres. With rs = 0 gamma_star
// equals gamma, which gives the potential rate; ra must not be zero.
double et_combination(double delta, double available, double rho, double vpd, double ra,
                      double gamma, double rs) {
  const double gamma_star = gamma * (1.0 + rs / ra);
  return 100.0 * (delta * available + rho * cp_air * vpd / ra) /
         ((delta + gamma_star) * latent_heat * 1000.0);
}

et_air et_air_state(double t_c, double p_kpa, double rh, double cloud, double wind) {
  et_air a;
  a.ta = t_c + kelvin;
  a.p = p_kpa;
  a.ea = et_saturation_pressure(t_c) * rh;
  a.emissivity = (0.74 + 0.0049 * a.ea) * (1.0 + 0.17 * cloud * cloud);
  a.rho = 3.486 * p_kpa / (t_c + 275.0);
  a.qa = specific_humidity(a.ea, p_kpa);
  // Without this limit calm air would make the transfer coefficients zero, and in gridded runs the
  // Newton step would divide by a zero slope.
  a.wind = wind > min_wind ? wind : min_wind;
  return a;
}

// Solves for the ground temperature by Newton steps from tg_start, with bisection as the fallback.
// With gridded set, rsn is the net radiation itself; otherwise it is absorbed shortwave radiation
// and the longwave exchange is added here. When converged is false, tg still holds the last
// estimate.
ground_balance et_ground_balance(const et_air& air, double rsn, double tg_start, bool gridded) {
  ground_balance b;
  const double ce_rho_u = bulk_transfer * air.rho * air.wind;
  const double ch = air.rho * cp_air * bulk_transfer * air.wind;
  const double sky = air.emissivity * sigma * std::pow(air.ta, 4);
  // The surface fluxes at ground temperature tg (K) into b; returns the
  // residual latent + sensible + ground heat - net radiation (kW/m2) and
  // its derivative in dfdt.
  const auto balance_at = [&](double tg, ground_balance& out, double& dfdt) {
    const double es = et_saturation_pressure(tg - kelvin);
    const double qs = specific_humidity(es, air.p);
    // Air moister than the saturated surface gives no evaporation; condensation is not counted as
    // a negative flux.
    out.evaporation = qs > air.qa ? ce_rho_u * (qs - air.qa) : 0.0;
    const double latent = latent_heat * out.evaporation;
    out.sensible = ch * (tg - air.ta);
    // Ground heat is taken as one third of the sensible heat, here in the slope, in the residual
    // below and again in evapo_trans when it forms the available energy.
    dfdt = ch + ch / 3.0;
    if (gridded) {
      out.net_radiation = rsn / 1000.0;
    } else {
      out.net_radiation = (sky - sigma * std::pow(tg, 4) + rsn) / 1000.0;
      dfdt += 4.0 * sigma * tg * tg * tg / 1000.0;
    }
    const double f = latent + out.sensible + out.sensible / 3.0 - out.net_radiation;
    dfdt += latent_heat * ce_rho_u * qs * (latent_heat / (vapour_gas_constant * tg * tg)) * air.p /
            (air.p - 0.388 * es);
    return f;
  };
  // Evaluates the residual into a scratch record, so that testing signs does not overwrite the
  // fluxes in b.
  const auto residual = [&](double tg) {
    ground_balance scratch;
    double d = 0.0;
    return balance_at(tg, scratch, d);
  };
  double tg = tg_start;
  double tnew = tg;
  for (;;) {
    double dfdt = 0.0;
    const double f = balance_at(tg, b, dfdt);
    tnew = tg - f / dfdt;
    ++b.passes;
    // Tested before convergence, so a run that reaches the limit counts as failed even if its last
    // step was small.
    if (b.passes >= max_passes) break;
    if (std::fabs(tnew - tg) <= 0.001) {
      b.converged = true;
      break;
    }
    // A NaN or infinite step cannot recover; stopping here leaves converged false, and the
    // caller's finite check picks up the temperature.
    if (!std::isfinite(tnew)) break;
    tg = tnew;
  }
  b.tg = tnew;
  if (!b.converged) return b;

  // Close to the temperature at which the saturated surface's humidity
  // term has its pole, the slope of the residual grows without bound and
  // the Newton step vanishes where the balance is far from closed (a start
  // from a hot ground, e.g. after calm sunny hours). A stop that does not
  // straddle a root is no solution: the balance is then solved on the
  // range where the surface humidity holds (saturation pressure below
  // P / 0.378), on which the residual rises from negative to without bound
  // and has exactly one root.
  constexpr double straddle = 0.01;  // K
  if (residual(tnew - straddle) <= 0.0 && residual(tnew + straddle) >= 0.0) return b;
  const double e_top = air.p / 0.378;
  const double l = std::log(e_top / 0.6108);
  // The saturation formula solved for temperature. At 101.325 kPa, e_top is 268.06 kPa, l is 6.084
  // and the upper end lies near 129.1 C.
  double hi = 237.3 * l / (17.27 - l) + kelvin;  // es(hi) = P / 0.378
  const double base = std::min(air.ta, hi);
  double step = 1.0;
  double lo = base - step;
  // Moves the lower end down by 1, 2, 4 K and so on from the base, but not below 1 K, until the
  // residual is negative. The negated test also keeps searching on NaN.
  while (lo > 1.0 && !(residual(lo) < 0.0)) {
    step *= 2.0;
    lo = std::max(base - step, 1.0);
  }
  // The Newton loop had set this to true; it is withdrawn so that a failed bracket is reported as
  // no convergence.
  b.converged = false;
  if (!(std::isfinite(hi) && hi > lo && residual(lo) < 0.0)) return b;
  // Keeps the midpoints below the pole, where the humidity term would divide by zero.
  hi -= 1e-9;
  // The width normally ends the loop: a 200 K range falls below 1e-7 K after 31 halvings.
  for (int k = 0; k < 200 && hi - lo > 1e-7; ++k) {
    ++b.passes;
    const double mid = 0.5 * (lo + hi);
    if (residual(mid) < 0.0) lo = mid;
    else hi = mid;
  }
  b.tg = 0.5 * (lo + hi);
  double unused = 0.0;
  // The fluxes in b still belong to the rejected Newton result and must be renewed at the accepted
  // temperature.
  balance_at(b.tg, b, unused);
  b.converged = true;
  return b;
}

// Fills the potential rate and the demand of the active cells in cm/s, updates their ground
// temperatures and returns the air temperature in Celsius. Errors go through fail_input; the
// returned value does not reveal them.
double evapo_trans(model_record* rec) {
  const int n = rec->num_active_cells;
  const bool penman = rec->et_calc_penman != 0;
  const bool gridded = rec->hmet_ascii_flag != 0;
  const bool orographic = rec->orogvar_hmet != 0;
  const int hour = rec->start_hour;
  // The hour indexes the 24-entry resistance table, so it is checked before use.
  if (hour < 0 || hour > 23) {
    fail_input(4000, "Error: evapotranspiration at clock hour %d, outside 0 to 23\n", hour);
    return rec->hmet_air_temperature;
  }
  // The arrays this step writes exist in every long-term run; a record
  // switched to long-term after its set-up gets them here.
  for (owning_array<double>* a : {&rec->ground_temp, &rec->pet_rate, &rec->et_demand})
    if (!*a && !a->alloc(n)) return rec->hmet_air_temperature;
  if (penman && !rec->vheight && !rec->vheight.alloc(n)) return rec->hmet_air_temperature;
  const bool have_cell_temperature =
      (gridded || orographic) && rec->cell_air_temperature.data != nullptr &&
      rec->cell_air_temperature.size() >= n;
  if ((gridded || orographic) && !have_cell_temperature) {
    fail_input(4000, "Error: the gridded air temperatures of the evapotranspiration are missing\n");
    return rec->hmet_air_temperature;
  }
  const double* cell_t = have_cell_temperature ? rec->cell_air_temperature.data : nullptr;
  const auto filled = [n](const array1d<double>& a) { return a.data != nullptr && a.size() >= n; };
  if (gridded && (!filled(rec->cell_global_radiation) || !filled(rec->cell_cloud_cover) ||
                  !filled(rec->cell_relative_humidity) || !filled(rec->cell_pressure) ||
                  !filled(rec->cell_wind_speed))) {
    fail_input(4000, "Error: the gridded weather of the evapotranspiration is missing\n");
    return rec->hmet_air_temperature;
  }

  // The returned temperature: the record's, or the mean of the valid
  // gridded temperatures (which also stands in for a cell without one).
  double returned = rec->hmet_air_temperature;
  // Missing values stay out of the mean: 10, 20 and -9999 give 15. If no cell has a valid value,
  // the record's own temperature remains.
  if (gridded) {
    double sum = 0.0;
    int count = 0;
    for (int i = 1; i <= n; ++i)
      if (cell_t[i] > missing_temperature) {
        sum += cell_t[i];
        ++count;
      }
    if (count > 0) returned = sum / count;
  }
  const auto cell_temperature = [&](int i) {
    const double t = cell_t[i];
    return (gridded && !(t > missing_temperature)) ? returned : t;
  };

  // On the first call there is no earlier hour to carry on from, so the ground starts at air
  // temperature. This must come before the counter is raised.
  if (rec->et_call_count == 0) {
    double* tg = rec->ground_temp;
    const double ta = rec->hmet_air_temperature + kelvin;
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= n; ++i) tg[i] = (cell_t ? cell_temperature(i) : ta - kelvin) + kelvin;
  }
  rec->et_call_count += 1;

  const record_weather w0 =
      convert_weather(rec->hmet_pressure, rec->hmet_air_temperature, rec->hmet_relative_humidity,
                      rec->hmet_cloud_cover, rec->hmet_global_radiation, rec->hmet_wind_speed);
  if (w0.cloud_capped) echo_message(cloud_warning);
  const int doy = et_day_of_year(rec->start_year, rec->start_month, rec->start_day);
  const sun_position sun = et_sun_position(rec->latitude, doy, hour);
  const double rs_factor = hour_resistance_factor[hour] *
                           (rec->seasonal_rs ? seasonal_factor(rec->start_month, rec->latitude)
                                             : 1.0);

  // Messages written from the threads would appear in arbitrary order. Each iteration instead
  // writes its own entry, and the serial loop afterwards reports them; entry 0 is unused.
  std::vector<unsigned char> flags(static_cast<std::size_t>(n) + 1, 0);
  unsigned char* flag = flags.data();
  double* ground_temp = rec->ground_temp;
  double* pet = rec->pet_rate;
  double* demand = rec->et_demand;
  double* vheight = rec->vheight;
  const double* albedo = rec->albedo;
  const double* tcoeff = rec->tcoeff;
  const double* canopy = rec->canopy;
  const double* slope_x = rec->slope_x;
  const double* slope_y = rec->slope_y;
  const double* ov_depth = rec->ov_depth;
  const double* swe = rec->swe;
  const double* area_reduction = rec->area_reduction_flag ? rec->area_reduction.data() : nullptr;
  const bool snow = rec->snow_present != 0;
  const double* g_rad = rec->cell_global_radiation.data;
  const double* g_cloud = rec->cell_cloud_cover.data;
  const double* g_rh = rec->cell_relative_humidity.data;
  const double* g_p = rec->cell_pressure.data;
  const double* g_wind = rec->cell_wind_speed.data;

#pragma omp parallel for schedule(static)
  for (int i = 1; i <= n; ++i) {
    record_weather w = w0;
    if (gridded) {
      w = convert_weather(g_p[i], cell_temperature(i), g_rh[i], g_cloud[i], g_rad[i], g_wind[i]);
      if (w.cloud_capped) flag[i] |= flag_cloud;
    } else if (orographic) {
      w.ta_c = cell_t[i];
    }
    // Air at or below absolute zero, or without pressure, has no energy
    // balance to solve.
    if (w.p <= 0.0 || w.ta_c <= -kelvin) {
      flag[i] |= flag_impossible_air;
      pet[i] = demand[i] = 0.0;
      continue;
    }
    const et_air air = et_air_state(w.ta_c, w.p, w.rh, w.cloud, w.raw_wind);

    const double z = (penman && vheight) ? vheight[i] : 0.001;
    double a = albedo ? albedo[i] : 0.0;
    // Vegetation under water takes the albedo of water; the snow test follows so that snow wins
    // when both cover it.
    if (ov_depth && z <= ov_depth[i]) a = 0.08;
    if (snow && swe && z <= swe[i]) a = 0.5;

    double rsn = 0.0;
    if (gridded) {
      // Net radiation already includes reflection and longwave exchange, so albedo, slope and sun
      // position do not enter.
      rsn = w.rg;  // the cell's net radiation
    } else if (sun.altitude_deg > 0.0) {
      const double sx = slope_x ? slope_x[i] : 0.0;
      const double sy = slope_y ? slope_y[i] : 0.0;
      const double beta = std::atan(std::sqrt(sx * sx + sy * sy));
      double ib = solar_constant * sun.eccentricity * et_cos_incidence(sx, sy, sun) *
                  std::exp(-linke_turbidity * sun.rayleigh * sun.air_mass) *
                  (1.0 - (1.0 - cloud_transmission) * w.cloud);
      if (ib < 0.0) ib = 0.0;
      // A transmission of 0 counts as no value and leaves the beam undiminished.
      if (penman && tcoeff && tcoeff[i] != 0.0) ib *= tcoeff[i];
      const double c = std::cos(beta / 2.0);
      // c * c is the share of the sky the slope sees: 1 on flat ground, 0.75 at 60 degrees. It
      // scales the diffuse part, and the albedo then reduces both parts.
      rsn = (ib + c * c * w.rg) * (1.0 - a);
    }

    const ground_balance b = et_ground_balance(air, rsn, ground_temp[i], gridded);
    if (!b.converged) flag[i] |= flag_no_convergence;
    ground_temp[i] = b.tg;

    double p_rate = 0.0, d_rate = 0.0;
    if (penman) {
      const double ta_c = air.ta - kelvin;
      const double vpd = et_saturation_pressure(b.tg - kelvin) - air.ea;
      // Derivative of the saturation pressure formula at air temperature; 4098 is 17.27 * 237.3
      // rounded.
      const double delta = 4098.0 * et_saturation_pressure(ta_c) / ((ta_c + 237.3) * (ta_c + 237.3));
      const double gamma = 1.6286173633440513 * air.p / latent_heat;
      const double available = b.net_radiation - b.sensible / 3.0;
      // In calm air the aerodynamic resistance has no finite value, so the other branch keeps the
      // radiation term alone and the canopy resistance has no effect on demand.
      if (w.raw_wind > min_wind) {
        // A height of zero would divide by zero in the resistance. The raised value is stored in
        // the record and so lasts into later hours.
        if (vheight[i] < 0.001) vheight[i] = 0.001;
        const double ra = aerodynamic_resistance(vheight[i], w.raw_wind);
        if (std::isnan(ra)) flag[i] |= flag_nan_ra;
        else if (ra < 0.0) flag[i] |= flag_negative_ra;
        const double rs = rs_factor * (canopy ? canopy[i] : 0.0);
        p_rate = et_combination(delta, available, air.rho, vpd, ra, gamma, 0.0);
        d_rate = et_combination(delta, available, air.rho, vpd, ra, gamma, rs);
      } else {
        p_rate = d_rate = 100.0 * delta * available / ((delta + gamma) * latent_heat * 1000.0);
      }
    } else {
      // Evaporation in kg/m2/s becomes cm/s, the unit of the Penman branch.
      p_rate = d_rate = 100.0 * b.evaporation / 1000.0;
    }
    // The reduction applies to the demand; the potential rate keeps its full value.
    if (area_reduction) d_rate *= area_reduction[i];
    // NaN fails this comparison and passes through, so the finite check below still sees it.
    if (p_rate < 0.0) p_rate = 0.0;
    if (d_rate < 0.0) d_rate = 0.0;
    if (!std::isfinite(b.tg) || !std::isfinite(p_rate) || !std::isfinite(d_rate))
      flag[i] |= flag_not_finite;
    pet[i] = p_rate;
    demand[i] = d_rate;
  }

  // Findings in cell order; a cell without a finite result stops the run.
  int first_bad = 0, first_impossible = 0;
  for (int i = 1; i <= n; ++i) {
    const unsigned char f = flag[i];
    if (f == 0) continue;
    if (f & flag_cloud) echo_message(cloud_warning);
    if (f & flag_no_convergence) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Ground temperature not converging in cell %d, check your hydrometeorological "
                    "inputs \n",
                    i);
      echo_message(text);
    }
    if (f & flag_nan_ra) echo_message("Ra is not a number in evapo-trans \n");
    if (f & flag_negative_ra) {
      char text[160];
      const double u = gridded ? g_wind[i] : w0.raw_wind;
      std::snprintf(text, sizeof text, "%d %lf %lf\n", i, aerodynamic_resistance(vheight[i], u), u);
      echo_message(text);
    }
    if ((f & flag_not_finite) && first_bad == 0) first_bad = i;
    if ((f & flag_impossible_air) && first_impossible == 0) first_impossible = i;
  }
  // Impossible weather is reported ahead of a non-finite result, as it names the input at fault.
  // Cells flagged for it skipped the solver and cannot carry the other flag.
  if (first_impossible > 0) {
    const int i = first_impossible;
    const double t_c = gridded ? cell_temperature(i) : orographic ? cell_t[i] : w0.ta_c;
    const double mbar = gridded ? g_p[i] : rec->hmet_pressure;
    fail_input(4000,
               "Error: the weather of %d/%d/%d hour %d has an air temperature of %g C and a "
               "pressure of %g mbar at cell %d: the air must be warmer than -273.15 C and "
               "under a pressure above 0; check the hydrometeorological inputs\n",
               rec->start_year, rec->start_month, rec->start_day, hour, t_c, mbar, i);
    return returned;
  }
  if (first_bad > 0) {
    fail_input(4000,
               "Error: the evapotranspiration of cell %d is not a finite number (ground "
               "temperature %g K); check the hydrometeorological inputs\n",
               first_bad, ground_temp[first_bad]);
    return returned;
  }

  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += pet[i];
  // Mean potential rate over the active cells, turned from cm/s into cm per hour. The error
  // returns above leave the previous value in place.
  rec->sac_pet_demand = n > 0 ? sum / n * 3600.0 : 0.0;
  return returned;
}
