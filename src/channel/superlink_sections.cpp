// Pipe-section hydraulics of the storm-drain network: flow area, wetted
// perimeter and top width of a pipe at a depth, and the critical and normal
// depths of a pipe for a flow.
#include <cmath>

#include "channel/channel.h"
#include "base/base.h"

namespace {

constexpr double pi_section = 3.1415926;
constexpr double gravity = 9.81;
constexpr double depth_tolerance = 1e-8;
// Depth (fraction of the diameter) of the largest Manning flow of a circular pipe.
constexpr double circle_peak_fraction = 0.9381812154269946;
// Below this fraction of its height the fitted shape's polynomials are not used.
constexpr double fitted_floor = 0.05;

void fitted_shape(double D, double f, double b, double& A, double& R, double& T) {
  A = D * b * (-0.0265118802 + 0.850625935 * f + 0.450552317 * f * f - 0.48046422 * f * f * f);
  R = D * (-0.0382820242 + 1.1666329 * f - 1.32389992 * f * f + 1.04200851 * f * f * f -
           0.526837711 * f * f * f * f);
  T = b * (0.656758295 + 3.13077957 * f - 9.66782176 * f * f + 11.9256017 * f * f * f -
           5.88560436 * f * f * f * f);
}

// Manning conveyance factor A R^(2/3) of a section at depth y and its derivative.
void conveyance(int type, double D, double b, double y, double& K, double& dK) {
  pipe_section s = superlink_section(type, D, y, b);
  if (s.area <= 0.0 || s.perimeter <= 0.0) {
    K = 0.0;
    dK = 0.0;
    return;
  }
  const double R = s.area / s.perimeter;
  double dP = 0.0;
  if (type == 1) {
    const double r = D / 2.0;
    const double sin_theta = std::sqrt(std::fmax(0.0, y * (D - y))) / r;
    dP = sin_theta > 0.0 ? 2.0 / sin_theta : 0.0;
  } else {
    dP = 2.0;
  }
  const double dR = (s.top_width * s.perimeter - s.area * dP) / (s.perimeter * s.perimeter);
  K = s.area * std::pow(R, 0.6666666666666666);
  dK = s.top_width * std::pow(R, 0.6666666666666666) +
       0.6666666666666666 * s.area * std::pow(R, -0.3333333333333333) * dR;
}

// The root in (lo, hi) of the increasing function g (g(lo) < 0 < g(hi)) by
// Newton steps from start, a bisection whenever a step leaves the bracket;
// stops when a step is at most the tolerance.
template <class F>
bool safeguarded_root(F g, double lo, double hi, double start, double& root) {
  double y = start;
  for (int it = 0; it < 1000; ++it) {
    double value = 0.0, slope = 0.0;
    g(y, value, slope);
    if (value == 0.0) break;
    if (value < 0.0)
      lo = y;
    else
      hi = y;
    double next = slope > 0.0 ? y - value / slope : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    const double step = std::fabs(next - y);
    y = next;
    if (step <= depth_tolerance || hi - lo <= depth_tolerance * 1e-3) {
      root = y;
      return true;
    }
  }
  root = y;
  return true;
}

}  // namespace

pipe_section superlink_section(int type, double D, double y, double b) {
  pipe_section s;
  if (type == 1) {
    if (y < 0.0) return s;
    if (y >= D) {
      s.area = pi_section * D * D * 0.25;
      s.perimeter = pi_section * D;
      return s;
    }
    const double r = D / 2.0;
    const double theta = std::acos((r - y) / r);
    s.area = r * r * theta - std::sin(theta) * r * (r - y);
    s.perimeter = D * theta;
    s.top_width = D * std::sin(theta);
  } else if (type == 2) {
    if (y <= 0.0) return s;
    const double f = y >= D ? 1.0 : y / D;
    double A = 0.0, R = 0.0, T = 0.0;
    if (f < fitted_floor) {
      // The fit leaves the section near the invert: keep its shape at the
      // floor and scale the area and the radius with the depth.
      fitted_shape(D, fitted_floor, b, A, R, T);
      A *= f / fitted_floor;
      R *= f / fitted_floor;
    } else {
      fitted_shape(D, f, b, A, R, T);
    }
    s.area = A;
    s.perimeter = A / R;
    s.top_width = T;
  } else if (type == 3) {
    if (y < 0.0) {
      s.perimeter = b;
      s.top_width = b;
    } else if (y < D) {
      s.area = y * b;
      s.perimeter = b + 2.0 * y;
      s.top_width = b;
    } else {
      s.area = D * b;
      s.perimeter = 2.0 * D + 2.0 * b;
    }
  }
  return s;
}

int superlink_crit_calc(int type, double D, double b, double Q, double& yc) {
  if (type == 1) {
    Q = std::fabs(Q);
    if (Q == 0.0 || D <= 0.0) {
      yc = 0.0;
      return 0;
    }
    // Critical flow: A^3 / T = Q^2 / g, written A (A / T)^0.5 = Q / g^0.5,
    // which grows from 0 at the invert without bound towards the crown.
    const double target = Q / std::sqrt(gravity);
    auto g = [&](double y, double& value, double& slope) {
      const pipe_section s = superlink_section(1, D, y, 0.0);
      if (s.top_width <= 0.0 || s.area <= 0.0) {
        value = y <= 0.0 ? -target : 1.0;
        slope = 0.0;
        return;
      }
      const double ratio = std::sqrt(s.area / s.top_width);
      const double r = D / 2.0;
      const double dT = 2.0 * (r - y) / std::sqrt(std::fmax(1e-300, y * (D - y)));
      value = s.area * ratio - target;
      slope = 1.5 * s.top_width * ratio - 0.5 * s.area * ratio / s.top_width * dT;
    };
    return safeguarded_root(g, 0.0, D, D / 2.0 - 0.001, yc) ? 0 : -1;
  }
  if (type == 2) {
    echo_message("arch culverts not yet supported in subroutine superlink_crit_calc() \n");
    echo_message("program terminated\n");
    return -1;
  }
  if (type == 3) {
    yc = std::pow(std::pow(std::fabs(Q) / b, 2.0) / gravity, 0.3333333333333);
    return 0;
  }
  return 0;
}

int superlink_norm_calc(int type, double D, double b, double n, double Q, double S, double& yn) {
  if (type != 1 && type != 3) {
    if (type == 2) {
      echo_message("arch culverts not yet supported in subroutine superlink_norm_calc() \n");
      echo_message("program terminated\n");
      return -1;
    }
    return 0;
  }
  Q = std::fabs(Q);
  S = std::fabs(S);
  if (Q == 0.0) {
    yn = 0.0;
    return 0;
  }
  if (S == 0.0 || D <= 0.0) {
    yn = D;
    return 0;
  }
  // Manning: Q = A R^(2/3) S^(1/2) / n; the section's conveyance must reach
  // target = Q n / S^(1/2). The root is taken below the depth of the
  // section's largest conveyance; a larger flow fills the pipe.
  const double target = Q * n / std::sqrt(S);
  const double top = type == 1 ? circle_peak_fraction * D : D;
  double K_top = 0.0, dK_top = 0.0;
  conveyance(type, D, b, top, K_top, dK_top);
  if (target >= K_top) {
    yn = D;
    return 0;
  }
  auto g = [&](double y, double& value, double& slope) {
    conveyance(type, D, b, y, value, slope);
    value -= target;
  };
  return safeguarded_root(g, 0.0, top, type == 1 ? D / 4.0 : D / 2.0, yn) ? 0 : -1;
}
