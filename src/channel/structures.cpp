// Hydraulic structures at the ends of links: a structure link passes the sum
// of its elements' discharges (weirs, sag weirs, culverts, rating curves,
// scheduled releases, rule curves) from the last node of its upstream link to
// the first node of its downstream link. Culverts are classified by inlet and
// outlet control; the inlet-control discharge of a round barrel is the root of
// the energy balance at critical depth, found by Brent's method.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "input/input.h"
#include "run/model_record.h"

namespace {

// Computes the discharge of a structure link from the water stages on its two sides and stores it
// at both ends of the link. structure_link_flow takes the stages from channel nodes or lakes, adds
// up the signed flows of the elements, positive downstream, and limits the sum to the water held
// on the giving side. Weirs have closed formulas. A culvert first gets an inlet coefficient from
// two trial runs of culv_flow, then is run at the real stages; for a round barrel with a free
// inlet, culv_flow has zbrent search for the discharge that balances culvert_inlet_residual, which
// itself calls crit_calc.
const double two_g = 19.62;
const double pi_barrel = 3.1415926;
// Marks a failed search or an impossible barrel. Callers test for it by equality, so it must be
// passed on unchanged, without the direction sign.
const double failed = -9999.99;

// Barrel shape of a culvert element: 1 round, 2 oval, 3 rectangular.
int barrel_shape(int struct_type) { return struct_type - 2; }

// Full-barrel area and hydraulic radius.
void full_barrel(int shape, double D, double W, double& area, double& radius) {
  if (shape == 1) {
    area = pi_barrel * D * D / 4.0;
    radius = D / 4.0;
  } else if (shape == 2) {
    area = 0.788 * W * D;
    radius = 0.299 * D;
  } else {
    area = W * D;
    radius = W * D / (2.0 * W + 2.0 * D);
  }
}

}  // namespace

double weir_flow(const struct_element& e, double su, double sd) {
  const double zc = e.up_invert;
  if (su < zc && sd < zc) return 0.0;
  const double cd = su > sd ? e.disch_coeff_forward : e.disch_coeff_reverse;
  const double hi = std::max(su, sd), lo = std::min(su, sd);
  double q = 0.0;
  // Submerged once the lower stage stands at two thirds or more of the upper head over the crest.
  // With the crest at 10 and stages of 11.2 and 11, 0.8 <= 1.0 holds. At the limit both formulas
  // give the same flow, so there is no jump between them.
  if ((2.0 / 3.0) * (hi - zc) <= lo - zc) {
    const double drop = hi - lo;
    // The square root is infinitely steep at zero drop, which would make the flow swing with tiny
    // stage changes. The linear form meets it at 0.01, where both factors are 0.443.
    if (drop >= 0.01)
      q = (lo - zc) * cd * e.length * std::sqrt(two_g * drop);
    else
      q = (lo - zc) * cd * e.length * std::sqrt(1962.0) * drop;  // linear below 1 cm
  } else {
    const double h = hi - zc;
    q = (2.0 / 3.0) * cd * e.length * std::sqrt(two_g * h * h * h / 3.0);
  }
  return su > sd ? q : -q;
}

// Here width and height hold the slopes at the two ends of a parabolic crest, and up_invert its
// low point. The slopes must differ and the length must not be zero, as both are divided by. The
// lower stage only sets the direction and the coefficient; it does not reduce the flow.
double sag_weir_flow(const struct_element& e, double su, double sd) {
  const double z0 = e.up_invert, L = e.length, s1 = e.width, s2 = e.height;
  if (su <= z0 && sd <= z0) return 0.0;
  const double cd = su > sd ? e.disch_coeff_forward : e.disch_coeff_reverse;
  const double u = (s2 - s1) / (2.0 * L);
  // Distance from the first end to the point of zero slope. Slopes of -0.02 and 0.02 over a length
  // of 20 give u = 0.001, x0 = 10 and zc = z0 + 0.1.
  const double x0 = -L * s1 / (s2 - s1);
  const double zc = z0 - u * x0 * x0 - s1 * x0;  // crest elevation at the steep end
  const double hi = std::max(su, sd);
  const double w = std::sqrt(s1 * s1 + 4.0 * u * (hi - zc));
  const double p = s1 * s1 - 4.0 * u * (zc + z0 - 2.0 * hi);
  const double q = cd * std::sqrt(two_g) * 2.0 * p * std::sqrt(hi - z0) * w / (32.0 * u * u);
  return su > sd ? q : -q;
}

barrel_section culvert_section(int shape, double D, double y, double W) {
  barrel_section s;
  if (shape == 1) {
    if (y < 0.0) return s;
    if (y > D) {
      s.area = pi_barrel * D * D / 4.0;
      s.perimeter = pi_barrel * D;
      return s;
    }
    // theta is half the angle the water surface spans at the centre. A barrel with D = 1 and y =
    // 0.5 has theta = pi / 2, area 0.393, wetted perimeter 1.571 and top width 1.
    const double r = D / 2.0, theta = std::acos((r - y) / r);
    s.area = r * r * theta - std::sin(theta) * r * (r - y);
    s.perimeter = theta * D;
    s.top_width = std::sin(theta) * D;
  } else if (shape == 2) {
    if (y <= 0.0) return s;
    // The oval is described by polynomial fits in relative depth, capped at full. The fits give
    // area and hydraulic radius, so the perimeter is worked back from them.
    const double f = y >= D ? 1.0 : y / D;
    s.area = D * W * (((-0.48046422 * f + 0.450552317) * f + 0.850625935) * f - 0.0265118802);
    const double radius =
        D *
        ((((-0.526837711 * f + 1.04200851) * f - 1.32389992) * f + 1.1666329) * f - 0.0382820242);
    s.perimeter = s.area / radius;
    s.top_width = W * ((((-5.88560436 * f + 11.9256017) * f - 9.66782176) * f + 3.13077957) * f +
                       0.656758295);
  } else {
    if (y < 0.0) {
      s.perimeter = W;
      s.top_width = W;
    } else if (y > D) {
      s.area = D * W;
      s.perimeter = 2.0 * D + 2.0 * W;
    } else {
      s.area = y * W;
      s.perimeter = 2.0 * y + W;
      s.top_width = W;
    }
  }
  return s;
}

double culvert_flow_area(int shape, double D, double W, double y) {
  if (shape == 1) {
    const double r = D / 2.0;
    // The clamp keeps acos defined for depths outside the barrel: above the crown the result is
    // the full circle, below the invert zero. The rectangular form has no such cap and keeps
    // growing with y.
    const double c = std::max(-1.0, std::min(1.0, (r - y) / r));
    const double theta = std::acos(c);
    return r * r * theta - std::sin(theta) * r * (r - y);
  }
  if (shape == 3) return std::max(y, 0.0) * W;
  return culvert_section(shape, D, y, W).area;
}

double crit_calc(int shape, double D, double W, double Q) {
  // Critical depth of a rectangle from the flow per unit width: Q = 2 and W = 1 give the cube root
  // of 4 / 9.81, or 0.74.
  if (shape == 3) return std::pow((Q / W) * (Q / W) / 9.81, 0.3333333333333);
  if (shape == 2) {
    status_set(123);
    status.fatal = 1;
    return 0.0;
  }
  // Round barrel: Newton on w = R - y for A sqrt(A / T) = Q / sqrt(g).
  const double R = D / 2.0, start = 0.001;
  const double target = Q / std::sqrt(9.81);
  double w = start;
  for (int it = 0; it < 1000; ++it) {
    const double y = R - w;
    const double A = culvert_flow_area(1, D, W, y);
    const double root = std::sqrt(R * R - w * w);
    const double T = 2.0 * root;
    const double s = std::sqrt(A / T);
    const double F = A * s - target;
    // Derivatives with respect to w: as w grows the depth falls, so the area shrinks by the top
    // width.
    const double dA = -T, dT = -2.0 * w / root;
    const double dF = dA * s + A * 0.5 / s * (dA * T - A * dT) / (T * T);
    double next = w - F / dF;
    // w must stay between -R and R or the square root above is not real. A step past the invert
    // starts again near mid-depth; one past the crown is put just below it.
    if (!std::isfinite(next) || next > R) next = start;
    if (next < -R) next = 0.001 - R;
    const double step = next - w;
    w = next;
    if (std::fabs(step) <= 1e-8) return R - w;
  }
  status_set(122);
  status.fatal = 1;
  return R - w;
}

// Trial discharge minus what the inlet passes at that discharge's critical depth. It is negative
// while Q is too small and positive once Q is too large, the sign change zbrent needs.
double culvert_inlet_residual(int shape, double D, double W, double cb, double h, double Q) {
  const double yc = crit_calc(shape, D, W, Q);
  const double head = std::max(h - yc, 0.0);  // no energy left above a critical depth over h
  return Q - cb * culvert_flow_area(shape, D, W, yc) * std::sqrt(two_g * head);
}

double zbrent(const std::function<double(double)>& f, double x1, double x2, double tol) {
  const int max_iterations = 100;
  const double eps = 3e-8;
  double a = x1, b = x2, c = x2, d = 0.0, e = 0.0;
  double fa = f(a), fb = f(b);
  if ((fa > 0.0 && fb > 0.0) || (fa < 0.0 && fb < 0.0)) {
    std::printf("Problem in ZBRENT root finder\n");
    std::printf("Root must be bracketed\n");
    return failed;
  }
  // Giving c the sign of b makes the first pass of the loop reset c to a, which sets up the
  // bracket and the first step lengths.
  double fc = fb;
  for (int it = 0; it < max_iterations; ++it) {
    // Keep the root between b and c, with b the better estimate.
    if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = 2.0 * eps * std::fabs(b) + 0.5 * tol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      // Inverse quadratic interpolation (secant when only two points differ).
      const double s = fb / fa;
      double p, q;
      if (a == c) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        const double qa = fa / fc, r = fb / fc;
        p = s * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
        q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      const double bound1 = 3.0 * xm * q - std::fabs(tol1 * q), bound2 = std::fabs(e * q);
      // An interpolated step is taken only if it stays within three quarters of the way to c and
      // is less than half the step before last; otherwise the bracket is halved.
      if (2.0 * p < std::min(bound1, bound2)) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;  // bisection
      e = d;
    }
    a = b;
    fa = fb;
    // Moves by at least tol1 towards c, so the search does not stall on steps too small to matter.
    b += std::fabs(d) > tol1 ? d : (xm >= 0.0 ? std::fabs(tol1) : -std::fabs(tol1));
    fb = f(b);
  }
  std::printf("Maximum number of iterations exceeded in ZBRENT\n");
  return failed;
}

culvert_result culv_flow(const struct_element& e, int element, double hw, double tw) {
  culvert_result out;
  const int shape = barrel_shape(e.struct_type);
  // A round barrel takes its diameter from width; the other shapes take their height from height.
  const double D = shape == 1 ? e.width : e.height, W = e.width;
  const double Lb = e.length, n = e.rough_coeff;
  const double cd = hw > tw ? e.disch_coeff_forward : e.disch_coeff_reverse;
  const double co = e.orifice_coeff;
  if (Lb < 0.0001) {
    std::printf("Problem in culv_flow (ex_flow_route.c).  The culvert barrel length\n");
    std::printf("in culvert number %d is 0.0.  This is not possible. Program terminated.\n",
                element);
    out.q = failed;
    return out;
  }
  double up = e.up_invert, down = e.down_invert, slope = e.slope;
  // A down invert under 0.0001 counts as not given and follows from the slope: 10 with a length of
  // 20 and a slope of 0.01 gives 9.8. Otherwise the inverts overrule the given slope.
  if (down < 0.0001)
    down = up - Lb * slope;
  else
    slope = (up - down) / Lb;
  double inlet = up, outlet = down;
  int sign = 1;
  // From here on hw is the higher stage and the inlet lies on its side; sign carries the real
  // direction into the flow and the class. cd was chosen before the swap and so still belongs to
  // that direction.
  if (!(tw < hw)) {
    std::swap(hw, tw);
    inlet = down;
    outlet = up;
    sign = -1;
    slope = -slope;
  }
  if (hw < inlet || hw < outlet) return out;
  // Headwater depth is measured from the inlet on a steep barrel and from the outlet on a mild
  // one, then put in barrel heights as r for the class tests.
  const double zref = slope > 0.01 ? inlet : outlet;
  const double r = (hw - zref) / D;
  out.depth = D;
  out.area = 3.14 * 0.5 * D * D;
  double q = 0.0;
  int cls = 0;
  if (40.0 * D < Lb && slope < 0.01) {
    // Long mild barrel: friction along the barrel and the exit velocity head.
    const double ex = 0.0509683995922528;
    auto barrel_flow = [&](double area, double radius, double drop) {
      // The drop is spent on wall friction and one velocity head at the exit, both proportional to
      // velocity squared, so the velocity is the root of drop over their sum.
      const double friction = n * n * Lb / std::pow(radius, 4.0 / 3.0);
      return area * std::sqrt(drop / (friction + ex));
    };
    if (r < 1.5) {
      if (outlet < tw && tw < outlet + D) {
        const barrel_section s =
            culvert_section(shape, D, ((tw - outlet) + 0.7 * (hw - inlet)) / 2.0, W);
        cls = 3;
        q = barrel_flow(s.area, s.area / s.perimeter, hw - tw);
      }
      if (tw <= outlet + 1e-6) {
        const barrel_section s = culvert_section(shape, D, (hw - inlet) / 2.0, W);
        cls = 2;
        q = barrel_flow(s.area, s.area / s.perimeter, hw - tw);
      }
    } else {
      double area = 0.0, radius = 0.0;
      full_barrel(shape, D, W, area, radius);
      const double mid = outlet + D / 2.0;
      // A full barrel discharges against the tailwater only when that stands above mid-height of
      // the outlet; below it the drop is taken to mid-height.
      if (tw > mid) {
        cls = 4;
        q = barrel_flow(area, radius, hw - tw);
      } else {
        cls = 6;
        q = barrel_flow(area, radius, hw - mid);
      }
    }
  } else if (r < 1.5 && tw < 0.7 * (hw - inlet) + outlet) {
    // Free inlet: critical depth at the inlet (steep) or at the outlet (mild).
    double h = 0.0;
    if (slope > 0.01) {
      cls = 1;
      h = hw - inlet;
    } else {
      cls = 2;
      h = hw - outlet;
    }
    if (h < 0.01) return out;
    if (shape == 1) {
      double cb = cd;
      // Blends the two coefficients by headwater depth: cd at r = 0, their mean at r = 0.75 and co
      // as r nears 1.5.
      if (co >= 0.01) cb = (1.0 - r / 1.5) * cd + r * co / 1.5;
      double q0 = 0.0;
      if (h >= D) {
        double full = 0.0, radius = 0.0;
        full_barrel(shape, D, W, full, radius);
        q0 = cb * full * std::sqrt(two_g) * std::sqrt(0.4 * h);
      } else {
        q0 = cb * culvert_flow_area(shape, D, W, h) * std::sqrt(two_g) * std::sqrt(h / 3.0);
      }
      out.area = culvert_flow_area(shape, D, W, crit_calc(shape, D, W, q0));
      const double q_floor = 0.0001;
      // The search runs from q_floor to the estimate q0. The residual must be negative at the low
      // end, which is tested before zbrent is called.
      auto residual = [&](double x) { return culvert_inlet_residual(shape, D, W, cb, h, x); };
      // A head of a centimetre or two over the invert passes less than the
      // smallest discharge searched for: the barrel passes nothing yet, as
      // below a centimetre of head.
      if (q0 <= q_floor || residual(q_floor) >= 0.0) return out;
      q = zbrent(residual, q_floor, q0, 0.0001);
      if (q == failed) {
        std::printf("Problem in zbrent (ex_flow_route.c). Hydraulic short culvert routine \n");
        std::printf("The flow cannot be determine in culvert number %d\n", element);
        out.q = failed;
        out.flow_class = cls * sign;
        return out;
      }
      out.depth = crit_calc(shape, D, W, q);
    } else if (shape == 3) {
      // For a rectangle the critical depth is two thirds of the head, so no search is needed: h =
      // 0.9 gives yc = 0.6 and leaves 0.3 to drive the flow.
      const double yc = 2.0 * h / 3.0;
      out.depth = yc;
      out.area = W * yc;
      q = out.area * co * std::sqrt(two_g) * std::sqrt(h - yc);
    } else {
      q = 0.0;  // no critical-depth form for the oval barrel
    }
  } else if (r < 1.5 && tw < outlet + D) {
    cls = 3;
    q = cd * culvert_section(shape, D, tw - outlet, W).area * std::sqrt(two_g * (hw - tw));
  } else if (r >= 1.0 && tw - outlet >= D) {
    cls = 4;
    double area = 0.0, radius = 0.0;
    full_barrel(shape, D, W, area, radius);
    // Friction counts only for barrels longer than 15; a shorter one keeps k = 1 and acts as a
    // plain submerged orifice.
    const double k =
        Lb > 15.0 ? 1.0 + 29.0 * cd * cd * n * n * Lb / std::pow(radius, 4.0 / 3.0) : 1.0;
    q = cd * area * std::sqrt(2.0 * 9.81 * (hw - tw) / k);
  } else if (r >= 1.5 && tw < outlet + D) {
    double area = 0.0, radius = 0.0;
    full_barrel(shape, D, W, area, radius);
    const double q5 = cd * area * std::sqrt(two_g) * std::sqrt(hw - inlet);
    // The root is real: on a mild barrel r >= 1.5 puts hw over the outlet crown directly, and on a
    // steep one the outlet lies below the inlet. The smaller of q5 and q6 is the flow that
    // controls.
    const double q6 = cd * area * std::sqrt(two_g * (hw - (outlet + D)));
    if (q5 <= q6) {
      cls = 5;
      q = q5;
    } else {
      cls = 6;
      q = q6;
    }
  }
  out.q = q * sign;
  out.flow_class = cls * sign;
  return out;
}

namespace {

// A culvert element: the submerged-inlet coefficient from two trial heads
// near 1.5 barrel heights, then the discharge at the stages.
double culvert_element(struct_element& e, int element, int link, double su, double sd) {
  if (su - e.up_invert < 1e-16 && sd - e.down_invert < 1e-16) return 0.0;
  const double D = e.width, z = e.up_invert;
  // Set before the trial runs because culv_flow reads it; the value worked out below replaces it.
  // It is redone on each call with water on either side.
  e.orifice_coeff = 1.07;
  const culvert_result first = culv_flow(e, element, z + 1.5 * D, 0.0);
  if (first.q == failed) fail_input(4000, "Error in link number: %d ", link);
  const culvert_result second = culv_flow(e, element, z + 1.49 * D, 0.0);
  if (second.q == failed) fail_input(4000, "Error in link number %d: ", link);
  const double o = first.q / (std::sqrt(two_g * (1.49 * D - second.depth)) * second.area);
  // A coefficient that is not finite or comes out above 1 is replaced by 0.99.
  e.orifice_coeff = std::isfinite(o) && o <= 1.0 ? o : 0.99;
  const culvert_result at_stages = culv_flow(e, element, su, sd);
  if (at_stages.q == failed) {
    fail_input(4000, "Error in link number %d: ", link);
    return 0.0;
  }
  return at_stages.q;
}

}  // namespace

// Each early return leaves q untouched, so a link without elements or neighbours keeps whatever
// flow was stored for it. Only the first upstream link is used.
void structure_link_flow(model_record* rec, double** q, int link, double dt, double julian_time) {
  if (rec->link_structs.empty() || rec->ndep[link] < 1) return;
  const int u = rec->uslinks[link][1], d = rec->dslink[link];
  if (u < 1 || d < 1) return;
  const bool lake_above = (rec->ltype[u] & 32) != 0;
  const bool lake_below = (rec->ltype[d] & 32) != 0;
  const int lake_up = lake_above ? rec->lake2link[u] : 0;
  const int lake_down = lake_below ? rec->lake2link[d] : 0;
  const int nu = rec->nx[u];
  const double su = lake_above ? rec->lake_wse[lake_up] : rec->yp[nu][u];
  const double sd = lake_below ? rec->lake_wse[lake_down] : rec->yp[1][d];
  // Both sides dry: the flow of the last evaluation stands.
  if (su - rec->bel[nu][u] < 1e-16 && sd - rec->bel[1][d] < 1e-16) return;
  const link_struct_info& info = rec->link_structs[link];
  double h = 0.0;
  for (int k = info.first_struct;
       k <= info.last_struct && k < static_cast<int>(rec->struct_elements.size()); ++k) {
    struct_element& e = rec->struct_elements[k];
    // Types 3 to 5 are the culvert shapes 1 to 3. Types 6 and 8 look up the upstream stage and
    // type 7 the time; these take no account of the downstream stage.
    switch (e.struct_type) {
      case 1:
        h += weir_flow(e, su, sd);
        break;
      case 2:
        h += sag_weir_flow(e, su, sd);
        break;
      case 3:
      case 4:
      case 5:
        h += culvert_element(e, k, link, su, sd);
        break;
      case 6:
        h += elev_series_value(e.struct_series, su);
        break;
      case 7:
        h += time_series_value(e.struct_time_series, julian_time);
        break;
      case 8:
        h += elev_series_step_value(e.struct_series, su);
        break;
      default:
        break;
    }
  }
  // The structure cannot draw more water than the side it draws from holds.
  if (h > 1e-16) {
    const double held = lake_above ? std::max(rec->lake_volume[lake_up], 0.0)
                                   : rec->stream_area[nu][u] * rec->link_dx[u];
    // With 50 held and dt = 10, a flow of 8 would take 80, so it is cut to 5. The reverse case
    // below does the same with the signs turned.
    if (held - dt * h < 0.0) h = held / dt;
  } else if (h < -1e-16) {
    const double held = lake_below ? std::max(rec->lake_volume[lake_down], 0.0)
                                   : rec->stream_area[1][d] * rec->link_dx[d];
    if (held + dt * h < 0.0) h = -held / dt;
  }
  // The link stores no water, so what enters at one end leaves at the other.
  q[1][link] = h;
  q[2][link] = h;
}
