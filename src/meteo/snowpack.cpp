// The layered snowpack of one cell and its wetting fronts.
#include "meteo/snowpack.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double fusion_energy = 3330464.0;  // W/m2 x s that melt 1 cm of water equivalent
// The snowfall step in snowpack_update uses 12.5, the reciprocal of this density, as a literal, so
// the two must change together.
constexpr double new_snow_density = 0.08;
constexpr double new_grain = 0.00005;

// A base of zero or less gives 0 even for a negative exponent, where std::pow would give infinity
// or NaN.
double power(double base, double e) { return base > 0.0 ? std::pow(base, e) : 0.0; }

// Arrival clock of front k: its travel time after its start.
double arrival_clock(const snowpack_cell& p, int k) {
  // fv_birth holds the negated clock of the front's start, so subtracting it adds the start. A
  // front started at clock 7200 with a travel time of 1800 has birth -7200 and arrives at 9000.
  return p.fronts[k][fv_travel_time] - p.fronts[k][fv_birth];
}

// The exact comparison works because add_front stores the literal -1.0. Other values of
// fv_supply_end are ages in seconds from the front's start.
bool fed(const snowpack_cell& p, int k) { return p.fronts[k][fv_supply_end] == -1.0; }

// Travel time of a single front over depth d carrying water w.
double single_front_time(const snowpack_cell& p, double d, double w) {
  // Solves the single-front position law c * t^(1/n) * (w/(n-1))^(1-1/n) = d for t. With n = 3,
  // twice the depth takes 8 times as long and half the water 4 times as long. Unusable input gives
  // 0, which callers treat as immediate arrival.
  const double n = p.exponent, c = p.celerity;
  if (n == 1.0 || w <= 0.0 || d <= 0.0 || c <= 0.0) return 0.0;
  return std::pow(d / c, n) * std::pow((n - 1.0) / w, n - 1.0);
}

// h of front k in the drained-water law.
double drain_scale(const snowpack_cell& p, int k) {
  const double n = p.exponent, c = p.celerity, d = p.fronts[k][fv_travel_depth];
  if (c == 0.0 || d <= 0.0 || n <= 1.0) return 0.0;
  return std::pow(d / c, n / (n - 1.0));
}

// Water (cm) still to leave front k at clock x (x + birth its age).
double remaining(const snowpack_cell& p, int k, double x) {
  const double n = p.exponent;
  // Birth is the negated start clock, so the sum is an age. An age of zero or less becomes one
  // second, because the negative power below has no finite value there. With n = 3 the remaining
  // water halves each time the age grows fourfold.
  double age = x + p.fronts[k][fv_birth];
  if (age <= 0.0) age = 1.0;
  return (n - 1.0) * drain_scale(p, k) * std::pow(age, 1.0 / (1.0 - n));
}

// Position of front k behind a front whose supply ended.
double position_behind_ended(const snowpack_cell& p, int k, double t) {
  const double n = p.exponent, c = p.celerity;
  double** f = p.fronts;
  const double w = f[k][fv_water];
  const double hp = drain_scale(p, k - 1);
  const double l = (n - 1.0) * hp * power(f[k - 1][fv_supply_end], 1.0 / (n - 1.0));
  if (w <= 0.0 || l == 0.0 || n == 1.0) return 0.0;
  const double u = std::pow(w / l, n - 1.0);
  // With u equal to 1 the quotient below would divide by zero.
  if (u == 1.0) return 0.0;
  const double delta = f[k - 1][fv_birth] - f[k][fv_birth];
  // For u = 3 and delta = 3600 the front counts as being at the base from t = 1800. The w >= l
  // test is needed as well: with less water u is below 1, the quotient is negative and the time
  // test alone would pass at once.
  if (t >= delta / (u - 1.0) && w >= l) return p.depth;
  const double a = w / (n - 1.0);
  return c * power(t, 1.0 / n) * power(a, 1.0 - 1.0 / n);
}

// Newton steps on the position function pos(t) towards depth d.
template <class position_fn>
double solve_time(snowpack_cell& p, int k, double d, double factor, int max_steps, bool flag,
                  position_fn pos) {
  const double n = p.exponent;
  double** f = p.fronts;
  const double delta = f[k - 1][fv_birth] - f[k][fv_birth];
  double t = p.dt / 2.0;
  int j = 0, steps = 0;
  for (; steps < max_steps; ++steps) {
    const double z = pos(t);
    // Accepts a position within half a percent of d, for example 0.5 cm at a depth of 100 cm.
    if (std::fabs(z - d) < 0.005 * d) break;
    const double e = 1.0 / (1.0 - n), s = t + delta;
    // An unusable step leaves t unchanged, so the remaining rounds repeat it until max_steps is
    // reached.
    if (t <= 0.0 || s == 0.0 || n == 1.0) continue;
    // This is the slope of front_position behind a fed front. That formula can be rewritten as a
    // constant times (t^e - s^e)^(1/n - 1), and its derivative is z times the factors here.
    const double g = z * (1.0 / n - 1.0) * (e * std::pow(t, e - 1.0) - power(s, e - 1.0)) /
                     (std::pow(t, e) - power(s, e));
    if (g == 0.0 || !std::isfinite(g)) continue;
    t = t - (z - d) / g;
    // A step below zero restarts from a fraction of dt that shrinks with each restart: with factor
    // 4 and dt = 3600 the restarts are at 900, 225 and so on.
    if (t < 0.0) t = p.dt * std::pow(factor, -(++j));
  }
  // Running out of steps is only counted; the last t is still returned.
  if (flag && steps >= max_steps) p.messages += 1;
  return t;
}

}  // namespace

// t is the front's age, not the clock. Front 1 follows the single-front law, while later fronts
// depend on the row before them, so rows must stay ordered from oldest to newest.
double front_position(const snowpack_cell& p, int k, double t) {
  const double n = p.exponent, c = p.celerity;
  double** f = p.fronts;
  const double a = f[k][fv_water] / (n - 1.0);
  if (k == 1 || t == 0.0 || n == 1.0 || a <= 0.0) {
    if (t == 0.0 || n == 1.0 || a <= 0.0) return 0.0;
    return c * power(t, 1.0 / n) * power(a, 1.0 - 1.0 / n);
  }
  if (!fed(p, k - 1)) return position_behind_ended(p, k, t);
  const double delta = f[k - 1][fv_birth] - f[k][fv_birth];
  // A front that did not start after its predecessor is placed at the base, since the ratio below
  // needs a positive delay.
  if (delta <= 0.0) return p.depth;
  const double single = c * power(t, 1.0 / n) * power(a, 1.0 - 1.0 / n);
  // The bracket lies between 0 and 1 and its exponent is negative, so a following front runs ahead
  // of the single-front law. With n = 3 and t equal to delta it is about 2.27 times as far.
  return single * std::pow(1.0 - std::pow(t / (t + delta), 1.0 / (n - 1.0)), 1.0 / n - 1.0);
}

// Returns seconds after the front's start. The solver reads birth, depth and water from row k, so
// these must be stored before the call; the water argument serves the single-front formula and the
// checks.
double front_arrival_time(snowpack_cell& p, int k, double water) {
  double** f = p.fronts;
  const double d = f[k][fv_travel_depth];
  if (k == 1) return single_front_time(p, d, water);
  if (d <= 0.0) return 0.0;
  const double n = p.exponent, c = p.celerity;
  if (fed(p, k - 1)) {
    const double t = solve_time(p, k, d, 4.0, 1000, true,
                                [&](double x) { return front_position(p, k, x); });
    const double t1 = single_front_time(p, d, water);
    // A follower slower than the same water travelling alone contradicts the position law, so it
    // is counted as a message, but the solved time is kept.
    if (water > 0.0 && n != 1.0 && c != 0.0 && t1 < t) p.messages += 1;
    return t;
  }
  const double hq = (f[k - 1][fv_travel_depth] == 0.0 || c == 0.0 || n == 1.0)
                        ? 0.0
                        : std::pow(f[k - 1][fv_travel_depth] / c, n / (1.0 - n));
  const double l = (n - 1.0) * hq * power(f[k - 1][fv_supply_end], 1.0 / (1.0 - n));
  const double t1 = single_front_time(p, d, water);
  const double end_clock = f[k - 1][fv_supply_end] - f[k - 1][fv_birth];
  // If the front travelling alone would arrive no earlier than the end of its predecessor's
  // supply, the single-front time stands. Started at 3600 with t1 = 7200 it arrives at 10800, so
  // an end clock of 9000 takes this exit.
  if (!(t1 - f[k][fv_birth] < end_clock)) return t1;
  const double delta = f[k - 1][fv_birth] - f[k][fv_birth];
  const auto y = [&](double t) {
    const double s = t + delta, w = f[k][fv_water];
    if (n == 1.0 || n <= 0.0 || t == 0.0 || s == 0.0 || water <= 0.0 || l == 0.0) return 0.0;
    const double g = 1.0 / (n - 1.0), q = 1.0 - 1.0 / n;
    const double za = c * power(g * water, q) * power(t, 1.0 / n);
    const double zb = c * power(g * l, q) * power(s, 1.0 / n);
    if (za <= zb || l >= w) return za;
    return c * power(g * (w - l), q) * power(t, 1.0 / n) *
           (1.0 - std::pow(power(t / s, g), 1.0 / n - 1.0));
  };
  const double t = solve_time(p, k, d, 2.0, 100, false, y);
  if (water > 0.0 && n != 1.0 && c != 0.0 && t1 < t) p.messages += 1;
  return t;
}

// Rows and columns count from 1. Later rows move down one place, so a caller walking the list must
// go from the end or keep removing the same index. The row behind the new count keeps its old
// values.
void remove_front(snowpack_cell& p, int k) {
  if (k < 1 || k > p.count) return;
  for (int j = k; j < p.count; ++j)
    for (int v = 1; v <= 5; ++v) p.fronts[j][v] = p.fronts[j + 1][v];
  p.count -= 1;
}

void merge_overtaking_fronts(snowpack_cell& p) {
  double** f = p.fronts;
  const double n = p.exponent;
  // Repeats because the merged front, with more water or a new start, may in turn overtake the one
  // before it. Equal arrivals stay separate here and are joined in base_outflow.
  while (p.count >= 2 && arrival_clock(p, p.count) < arrival_clock(p, p.count - 1)) {
    const int src = p.count, tgt = p.count - 1;
    // Must be read before fv_supply_end is overwritten with the source's value.
    const bool target_fed = fed(p, tgt);
    f[tgt][fv_birth] = f[src][fv_birth];
    f[tgt][fv_travel_depth] = f[src][fv_travel_depth];
    if (target_fed) {
      f[tgt][fv_water] += f[src][fv_water];
    } else {
      const double ht = drain_scale(p, tgt);
      f[tgt][fv_water] = std::max(0.0, f[src][fv_water] + f[tgt][fv_water] -
                                           (n - 1.0) * ht * power(f[tgt][fv_supply_end], 1.0 / (1.0 - n)));
    }
    f[tgt][fv_supply_end] = f[src][fv_supply_end];
    remove_front(p, src);
    // The travel time is solved again from the merged water, and the loop condition then compares
    // this new arrival with the next older front.
    f[tgt][fv_travel_time] = f[tgt][fv_travel_depth] > 0.0 && f[tgt][fv_water] > 0.0
                                 ? front_arrival_time(p, tgt, f[tgt][fv_water])
                                 : 0.0;
  }
}

// Needs p.clock and p.depth to be current, since they become the front's start and its travel
// depth. The travel depth then stays fixed even if the pack later settles or grows.
void add_front(snowpack_cell& p, double melt) {
  if (p.count >= max_fronts) {
    // The list is full: the water joins the newest front.
    p.fronts[p.count][fv_water] += melt;
    p.overflow = 1;
    return;
  }
  const int k = ++p.count;
  double** f = p.fronts;
  f[k][fv_birth] = -p.clock;
  f[k][fv_travel_depth] = p.depth;
  f[k][fv_water] = melt;
  f[k][fv_supply_end] = -1.0;
  f[k][fv_travel_time] = 0.0;
  // On bare ground the travel time is 0, and base_outflow then releases the front's whole water.
  f[k][fv_travel_time] = p.depth > 0.0 ? front_arrival_time(p, k, melt) : 0.0;
  if (k > 1) merge_overtaking_fronts(p);
}

// Returns the water in cm that leaves during the interval from p.clock to p.clock + dt, and
// updates the list as fronts run dry or join. Front 1 is the one draining; tau marks how far the
// interval has been worked through.
double base_outflow(snowpack_cell& p) {
  double q = 0.0;
  double** f = p.fronts;
  const double t = p.clock, end = t + p.dt, n = p.exponent;
  if (p.count > 0 && p.depth > 0.0) {
    int counted = 0;
    // Fixes beforehand how many fronts arrive within the interval, which also bounds the loop
    // below.
    for (int k = 1; k <= p.count; ++k)
      if (arrival_clock(p, k) < end) ++counted;
    double tau = t;
    int handled = 0;
    while (tau < end && handled < counted && p.count > 0) {
      ++handled;
      const double start = std::max(tau, arrival_clock(p, 1));
      // Meaningless while the front is fed, because the supply end is then the -1 marker; hence
      // fed() is tested before each use.
      const double end_clock = f[1][fv_supply_end] - f[1][fv_birth];
      double stop;
      bool exhausted = false, follows = handled < counted && p.count >= 2;
      if (follows) {
        if (!fed(p, 1) && end_clock <= arrival_clock(p, 2)) {
          stop = end_clock;
          exhausted = true;
        } else {
          stop = arrival_clock(p, 2);
        }
      } else if (fed(p, 1) || end_clock > end) {
        stop = end;
      } else {
        stop = end_clock;
        exhausted = true;
      }
      // Outflow is the drop in remaining water between the two clocks. With n = 3, ages of one and
      // four hours at the two ends release half of what was left at the start.
      if (stop > start) q += remaining(p, 1, start) - remaining(p, 1, stop);
      tau = std::max(tau, stop);
      if (exhausted) {
        remove_front(p, 1);
      } else if (follows && arrival_clock(p, 2) == stop) {
        // Front 2 reaches the base: the two drain on as one front.
        double rest = 0.0;
        if (drain_scale(p, 1) > 0.0) {
          // The rest must be computed before row 1 takes over the values of row 2, because
          // remaining() reads row 1. For an ended supply, the amount the law still holds at the
          // supply end never arrives and is deducted.
          rest = remaining(p, 1, tau);
          if (!fed(p, 1))
            rest -= (n - 1.0) * drain_scale(p, 1) * power(f[1][fv_supply_end], 1.0 / (1.0 - n));
          rest = std::max(0.0, rest);
        }
        f[1][fv_birth] = f[2][fv_birth];
        f[1][fv_travel_depth] = f[2][fv_travel_depth];
        f[1][fv_supply_end] = f[2][fv_supply_end];
        f[1][fv_water] = rest + f[2][fv_water];
        // Chosen so that arrival_clock gives tau: with birth -3600 and tau 9000 the travel time is
        // 5400, and draining resumes at 9000.
        f[1][fv_travel_time] = f[1][fv_birth] + tau;
        remove_front(p, 2);
      }
    }
  } else if (p.count > 0) {
    // The pack is gone: every front drains at once.
    for (int k = 1; k <= p.count; ++k)
      q += arrival_clock(p, k) < t ? remaining(p, k, t) : f[k][fv_water];
    p.count = 0;
  }
  return q;
}

namespace {

// Working copy of the cell's row. snowpack_update writes it back only at the end.
struct pack_values {
  double prev_depth, depth, density, wetted, prev_wetted, dry_grain, wet_grain, clock, cold_mean;
  double porosity, held_fraction, swe, surface_rain, frozen, held_water, outflow, permeability;
  double exponent;
  int cold_steps, fronts;
};

// If the limits cross, hi wins. A NaN in v comes out as lo.
double clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

// Wetted depth follows from the held water: 0.7 cm at a held fraction of 0.07 wets 10 cm, at most
// the whole pack.
void held_water_joins(pack_values& v, double a) {
  v.held_water += a;
  v.wetted = v.held_fraction > 0.0 ? clamp(v.held_water / v.held_fraction, 0.0, v.depth) : v.depth;
}

// v.frozen must already hold the new value. With wetted 20, growth 3, depth 50 and frozen 40,
// wetted falls to 10, and held water loses 10 times the held fraction.
void cold_wave_grew(pack_values& v, double a) {
  const double before = v.wetted;
  v.wetted = std::max(0.0, std::min(v.wetted - a, v.depth - v.frozen));
  v.held_water = std::max(0.0, v.held_water - (before - v.wetted) * v.held_fraction);
}

// Cuts towards zero to steps of 1e-10, so -2.37e-9 becomes -2.3e-9. Positive rates become 0, so
// compaction can never thicken the pack.
double truncated_rate(double r) {
  const double cut = std::trunc(r / 1e-10) * 1e-10;
  return cut > 0.0 ? 0.0 : cut;
}

void compact(pack_values& v, double T, double dt) {
  if (v.depth <= 0.0) return;
  const double f = 1.0 / v.depth;
  const double rho = v.density;
  // Settling slows sharply above a density of 0.1: at 0.2 the factor is about 0.01.
  const double c3 = rho <= 0.1 ? 1.0 : std::exp(-46.0 * (rho - 0.1));
  const double c4 = std::min(2.0, 1.0 + v.wetted / v.depth);
  const double cr1 = std::fabs(0.04 * T) >= 50.0 ? 0.0 : -2.778e-6 * c3 * c4 * std::exp(-0.04 * T);
  const double x = 0.08 * T + 23.0 * rho;
  const double cr2 = std::fabs(x) >= 50.0 ? 0.0 : -(rho * v.depth * 0.5 * 981.0) / (9000000.0 * std::exp(x));
  v.depth *= 1.0 + (truncated_rate(cr1) + truncated_rate(cr2)) * dt;
  v.density = v.swe * (1.0 - v.held_fraction) * f;
  if (v.density > 0.55) {
    // At the density cap the water equivalent is rewritten to match: 0.93 is 1 minus the held
    // fraction of 0.07, so a depth of 10 cm gives about 5.91 cm.
    v.density = 0.55;
    v.held_fraction = 0.07;
    v.swe = 0.55 * v.depth / 0.93;
  }
  v.porosity = (1.0 - v.density) * (1.0 - v.held_fraction);
  if (v.depth < 0.0) v.depth = v.swe = 0.0;
}

// Grain growth and permeability; returns the celerity coefficient.
double grain_growth(pack_values& v, double dt) {
  double& D = v.depth;
  double& W = v.wetted;
  const double W0 = v.prev_wetted, D0 = v.prev_depth;
  double& gd = v.dry_grain;
  double& gw = v.wet_grain;
  v.permeability = 0.0;
  // The density is a divisor further down, so zero is replaced.
  if (v.density == 0.0) v.density = 0.3;
  // The reciprocals are 0 for a missing wet or dry zone, which drops its share from the averages
  // below.
  const double iw = W > 0.0 ? 1.0 / W : 0.0;
  const double ir = D - W > 0.0 ? 1.0 / (D - W) : 0.0;
  if (W > W0) {
    // Snow that has just become wet brings its dry grain size into a depth-weighted mean. Growing
    // from 10 to 20 cm weighs the old wet and the dry grain equally.
    gw = gd * iw * (W - W0) + gw * iw * W0;
    if (D0 < D && D > W) gd = ir * (D0 - W) * gd + ir * (D - D0) * new_grain;
  } else {
    const double grown = ir * (D - D0) * new_grain;
    if (W < W0) {
      const double w = ir * (W0 - W);
      if (D > D0 && W < D)
        gd = gd * ir * (D0 - W0) + grown + w * gw;
      else if (D <= D0 && W < D)
        gd = gd * ir * (D - W0) + w * gw;
    } else if (D > D0 && W < D) {
      gd = ir * (D0 - W) * gd + grown;
    }
  }
  if (D <= W) gd = new_grain;
  // snowpack_update compares this depth with the one after snowfall to find newly added snow.
  v.prev_depth = D;
  v.prev_wetted = W;
  gd += dt * 1.25e-11;
  const double theta = v.held_fraction / v.density * 100.0;
  // Wet growth rises with the cube of the liquid percentage. At a held fraction of 0.07 and
  // density 0.35, theta is 20 and the cubic term is about 270 times the dry rate.
  gw += theta > 0.0 ? dt * (1.25e-11 + 4.22e-13 * theta * theta * theta) : dt * 1.25e-11;
  double d = 0.0;
  if (D <= 0.0 || gd * (D - W) / D + gw * W / D != 0.0) d = 0.2;
  const double rho = v.density;
  double k = 0.077 * d * d * std::exp(-7.8 * rho);
  if (7.8 * rho > 50.0 || d <= 0.0) k = 0.077;
  v.permeability = k;
  const double n = v.exponent;
  // With density 0.3, porosity 0.67 and n = 3 this is about 11.3. A result of 0 makes
  // single_front_time return 0.
  return k > 0.0 && v.porosity > 0.0 ? n * std::pow(54700.0 * k, 1.0 / n) / v.porosity : 0.0;
}

}  // namespace

// Advances one cell by dt_s seconds. The row and the fronts array belong to the caller, are
// changed in place and must come from the same previous update, because the row holds the count of
// valid front rows.
snowpack_report snowpack_update(double* row, double** fronts, int dt_s, double h, double T, double u,
                                double r1, double r2) {
  const double dt = dt_s;
  // The zeroed values matter on a fresh start, where clock, front count, grain sizes and held
  // water are not read from the row.
  pack_values v{};
  if (row[ss_state_saved] != 0.0) {
    v.prev_depth = row[ss_prev_depth];
    v.depth = row[ss_pack_depth];
    v.density = row[ss_pack_density];
    v.wetted = row[ss_wetted_depth];
    v.prev_wetted = row[ss_prev_wetted_depth];
    v.dry_grain = row[ss_dry_grain];
    v.wet_grain = row[ss_wet_grain];
    v.clock = row[ss_pack_clock];
    v.cold_mean = row[ss_cold_mean];
    v.porosity = row[ss_effective_porosity];
    v.held_fraction = row[ss_held_water_fraction];
    v.swe = row[ss_swe_cm];
    v.surface_rain = row[ss_surface_rain];
    v.cold_steps = static_cast<int>(row[ss_cold_steps]);
    v.fronts = static_cast<int>(row[ss_front_count]);
    v.exponent = row[ss_flow_exponent];
    v.frozen = row[ss_frozen_depth];
    v.held_water = row[ss_held_water];
    v.permeability = row[ss_permeability];
  } else {
    // A fresh start from the cell's own stored pack.
    v.depth = row[ss_pack_depth];
    v.density = row[ss_pack_density];
    v.porosity = row[ss_effective_porosity];
    v.held_fraction = row[ss_held_water_fraction];
    v.exponent = row[ss_flow_exponent];
    v.swe = row[ss_swe_cm];
    v.prev_depth = v.depth;
    v.cold_mean = T;
  }
  v.outflow = 0.0;
  // Written as a negated range test so that NaN also falls back to the default.
  if (!(v.porosity > 0.0 && v.porosity <= 1.0)) v.porosity = 0.67;
  if (!(v.exponent > 1.0) || !std::isfinite(v.exponent)) v.exponent = 3.0;
  // Keeps a stored count from indexing outside the fronts array.
  v.fronts = std::min(max_fronts, std::max(0, v.fronts));

  snowpack_cell p;
  p.fronts = fronts;
  p.count = v.fronts;
  p.exponent = v.exponent;
  p.dt = dt;
  // An empty pack restarts its clock; fronts still in it drain in this update.
  if (v.depth == 0.0 && p.count == 0) v.clock = 0.0;
  // Advanced before fronts are added, so a new front starts exactly where base_outflow begins its
  // interval.
  v.clock += dt;

  // Runs before compaction and snowfall, so the celerity reflects the pack as it entered the
  // update.
  p.celerity = grain_growth(v, dt);

  // Surface energy, compaction and precipitation.
  const double energy = u == 10000.0 ? r1 + r2 + 10.0 * T : r1 + r2 + (6.0 * u + 1.8) * T;
  compact(v, T, dt);
  // An energy of 100 W/m2 over 3600 s melts about 0.108 cm. The result is negative when the pack
  // loses energy.
  double m = v.depth > 0.0 ? dt * energy / fusion_energy : 0.0;
  if (T >= 0.0) {
    // Rain enters as its own water plus the melt from its warmth: 1 cm at T = 8 counts as 1.1 cm.
    m += h * (T / 80.0 + 1.0);
    v.surface_rain = h;
  } else if (h > 0.0) {
    // Needs the old depth, so it precedes the depth change. 20 cm at 0.3 plus 1 cm of water as
    // snow gives 7 / 32.5, about 0.215.
    v.density = (v.density * v.depth + h) / (v.depth + h / new_snow_density);
    v.porosity = (1.0 - v.held_fraction) * (1.0 - v.density);
    v.depth += 12.5 * h;
    v.swe += h;
  }

  // Cold content and retention.
  const double rho = v.density;
  const double rk = 1000.0 * rho;
  const double kc = rho > 0.0 ? (0.023 + 2.267 * (7.775e-5 * rk + 1.105e-6 * rk * rk)) * 0.01 : 0.0045;
  const bool cold = v.cold_steps != 0 || v.cold_mean > 0.0;
  p.depth = v.depth;
  p.clock = v.clock;
  if (m <= 0.0 && T >= 0.0) {
    m = 0.0;
  } else if (m <= 0.0) {
    // Running mean of the degrees below zero: two steps with mean 3 followed by T = -6 give 4. The
    // step count must rise afterwards, as it is the old weight here and the total duration below.
    v.cold_mean = (v.cold_steps * v.cold_mean - T) / (v.cold_steps + 1);
    v.cold_steps += 1;
    const double arg = 2.0 * kc * v.cold_mean * dt * v.cold_steps / (v.held_fraction * 333.05);
    const double z = arg > 0.0 && std::isfinite(arg) ? std::sqrt(arg) : v.frozen;
    if (z > v.frozen) {
      const double growth = z - v.frozen;
      v.frozen = z;
      cold_wave_grew(v, growth);
    } else {
      v.frozen = z;
    }
    if (v.frozen >= v.depth) {
      p.count = 0;
    } else {
      const double n = p.exponent, c = p.celerity;
      // Goes from the newest front, nearest the surface, to older and deeper ones, and stops at
      // the first that survives.
      for (int k = p.count; k >= 1; --k) {
        const double age = std::max(0.0, v.clock + fronts[k][fv_birth]);
        const double pos = front_position(p, k, age);
        const double travel = fronts[k][fv_travel_depth];
        // A front's position counts from the surface at its start, so the change in pack depth is
        // taken off. With travel 50, depth 48 and position 5 it lies 3 cm below the present
        // surface, and a frozen depth of 4 removes it.
        if (v.frozen - pos - v.depth + travel > 0.0) {
          remove_front(p, k);
          continue;
        }
        if (v.frozen + travel - v.depth > 0.0 && c != 0.0 && n != 1.0) {
          const double a = age > 0.0 ? age : 1.0;
          const double F = (n - 1.0) * std::pow((v.frozen + travel - v.depth) / c, n / (n - 1.0)) *
                           std::pow(a, 1.0 / (1.0 - n));
          if (F > 0.0)
            fronts[k][fv_supply_end] = std::pow(travel / c, n) * std::pow((n - 1.0) / F, n - 1.0);
          // If the supply ends before the front itself arrives, nothing of it reaches the base.
          if (fronts[k][fv_travel_time] > fronts[k][fv_supply_end]) remove_front(p, k);
        }
        break;
      }
    }
    m = 0.0;
  } else if (v.wetted > v.depth) {
    // The pack has become shallower than its wetted part, so no dry snow is left to fill and m
    // passes on whole.
    v.wetted = v.depth;
    if (cold) v.cold_mean = v.frozen = v.cold_steps = 0;
  } else {
    double left = m;
    if (cold) {
      const double q = rho * 1.0405 * v.frozen * v.cold_mean;
      const double melt_energy = m * fusion_energy;
      if (melt_energy <= q) {
        // 0.9611 is the reciprocal of 1.0405, so this turns the cold content left over back into a
        // mean.
        v.cold_mean = v.frozen * rho > 0.0 ? (q - melt_energy) * 0.9611 / (v.frozen * rho) : 0.0;
        left = 0.0;
      } else {
        v.cold_steps = 0;
        // Melt first pays off the cold content: if q is a quarter of the melt energy, three
        // quarters of m go on.
        left = q > 0.0 ? (1.0 - q / melt_energy) * m : m;
        v.frozen = 0.0;
        v.cold_mean = 0.0;
      }
    }
    // Water needed to wet the dry remainder: 30 cm at a held fraction of 0.07 takes 2.1 cm before
    // a front can form.
    const double need = v.wetted < v.depth ? (v.depth - v.wetted) * v.held_fraction : 0.0;
    if (need > left) {
      held_water_joins(v, left);
      if (v.cold_steps != 0 || v.cold_mean > 0.0) {
        v.cold_mean = (v.cold_steps * v.cold_mean - T) / (v.cold_steps + 1);
        v.cold_steps += 1;
        if (v.cold_mean < 0.0) v.cold_mean = v.frozen = v.cold_steps = 0;
      }
      m = 0.0;
    } else {
      held_water_joins(v, need);
      m = left - need;
      if (v.cold_steps != 0 || v.cold_mean > 0.0) v.cold_mean = v.frozen = v.cold_steps = 0;
    }
  }

  // Held-water fraction.
  if (v.depth <= 0.0) {
    v.held_fraction = 0.07;
    v.held_water = 0.0;
    v.wetted = 0.0;
  } else {
    const double rain = T >= 0.0 && h > 0.0 ? h : 0.0;
    const double fz = v.frozen > 0.0 ? std::min(v.frozen / v.depth, 1.0) : 0.0;
    v.held_fraction -= dt * (4.1666666666666667e-7 * m + 4.166666666666666e-8 * fz +
                             1.1111111111111112e-5 * rain + 1.388888888888889e-9 * T);
    // The lower limit also keeps the division by this fraction below finite.
    v.held_fraction = clamp(v.held_fraction, 0.005, 0.1);
    if (v.prev_depth < v.depth && v.clock > 1.5 * dt)
      v.held_fraction = clamp((v.held_fraction * v.prev_depth + (v.depth - v.prev_depth) * 0.07) / v.depth,
                              0.005, 0.1);
    v.wetted = clamp(v.held_water / v.held_fraction, 0.0, v.depth);
  }
  v.prev_depth = v.depth;

  // A new front carries the update's melt input.
  p.depth = v.depth;
  // Travel time grows steeply as water shrinks; with n = 3 a front of 0.0001 cm would need 1e8
  // times as long as one of 1 cm.
  if (m > 0.0001)
    add_front(p, m);
  else if (m > 0.0 && p.count >= 2)
    fronts[p.count - 1][fv_water] += m;

  // Base outflow: fronts reaching the base leave the pack.
  p.clock = v.clock;
  // Runs after add_front, so a new front in a thin pack can reach the base within the same update.
  double q = base_outflow(p);
  if (q > 0.0) {
    if (q < v.surface_rain) {
      v.surface_rain -= q;
    } else if (v.swe > 0.0) {
      // Rain covers the outflow first and the pack supplies the rest: rain 0.3, outflow 0.5 and 10
      // cm of water equivalent leave 9.8.
      v.swe += v.surface_rain - q;
      v.surface_rain = 0.0;
      if (v.swe < 0.0) v.swe = v.depth = v.density = 0.0;
    }
  }
  v.outflow = q;
  // Fronts still listed survive this reset; unless snow falls first, the next update drains them
  // through the empty-pack branch.
  if (v.depth < 0.1) v.depth = v.density = 0.0;

  // The row is stored.
  row[ss_prev_depth] = v.prev_depth;
  row[ss_pack_depth] = v.depth;
  row[ss_pack_density] = v.density;
  row[ss_wetted_depth] = v.wetted;
  row[ss_prev_wetted_depth] = v.prev_wetted;
  row[ss_dry_grain] = v.dry_grain;
  row[ss_wet_grain] = v.wet_grain;
  row[ss_pack_clock] = v.clock;
  row[ss_cold_mean] = v.cold_mean;
  // An invalid porosity is not stored: the row keeps its previous value if that is valid,
  // otherwise it gets 0.67.
  if (v.porosity > 0.0 && v.porosity <= 1.0)
    row[ss_effective_porosity] = v.porosity;
  else if (!(row[ss_effective_porosity] > 0.0 && row[ss_effective_porosity] <= 1.0))
    row[ss_effective_porosity] = 0.67;
  row[ss_held_water_fraction] = v.held_fraction;
  row[ss_swe_cm] = v.swe;
  row[ss_surface_rain] = v.surface_rain;
  row[ss_cold_steps] = v.cold_steps;
  // The count comes from p, because fronts were added and removed there while v.fronts kept the
  // starting value.
  row[ss_front_count] = p.count;
  row[ss_flow_exponent] = v.exponent;
  row[ss_frozen_depth] = v.frozen;
  row[ss_held_water] = v.held_water;
  row[ss_pack_outflow] = v.outflow;
  row[ss_permeability] = v.permeability;
  row[ss_state_saved] = 1.0;
  snowpack_report r;
  r.messages = p.messages;
  r.overflow = p.overflow;
  return r;
}
