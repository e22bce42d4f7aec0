// Soil-water relations of the Richards soil columns: content from head, head
// from content, relative conductivity and specific moisture capacity, in the
// Brooks-Corey form (with a parabolic segment between the junction head and
// saturation, so that the capacity stays finite at the air-entry head) and in
// the Haverkamp form. The groundwater code uses them for the soil column above
// its water table.
#include <cmath>

#include "run/model_record.h"
#include "surface/richards.h"
#include "surface/surface.h"

namespace richards {

void brooks_corey_junction(double theta_s, double theta_r, double lambda, double hb,
                           double& theta_j, double& h_j) {
  // For lambda 2 this is 0.5, so contents 0.05 and 0.45 meet at 0.25, and h_j becomes 0.5^(-1/2),
  // or 1.414 times hb. The base in h_j is the same fraction written differently. lambda must not
  // be 0.
  const double se_j = 2.0 / (2.0 + lambda);
  theta_j = theta_r + se_j * (theta_s - theta_r);
  h_j = hb * std::pow((2.0 / lambda) / (2.0 / lambda + 1.0), -1.0 / lambda);
}

namespace {
double effective_saturation(double theta, const node_soil& s) {
  return (theta - s.theta_r) / (s.theta_s - s.theta_r);
}
// Se_j^(-1/lambda): the junction head over the bubbling head.
double junction_ratio(double se_j, const node_soil& s) { return std::pow(se_j, -1.0 / s.lambda); }
}  // namespace

// Wet end first: non-negative heads are saturated, heads at or below h_j follow the power curve,
// and the rest lie on the parabola. There, root squared is (1 - Se_j)(h / h_j)^2, which gives Se_j
// at h_j and 1 at zero head, so neither limit has a jump.
double bc_theta(double h, const node_soil& s) {
  if (h >= 0.0) return s.theta_s;
  const double range = s.theta_s - s.theta_r;
  if (h <= s.h_j) return s.theta_r + std::pow(s.hb / h, s.lambda) * range;
  const double se_j = effective_saturation(s.theta_j, s);
  const double root = std::sqrt(1.0 - se_j) * (h / s.hb) / junction_ratio(se_j, s);
  return s.theta_r + (1.0 - root * root) * range;
}

// Inverts bc_theta branch by branch. Contents at or above saturation return zero head, so a
// positive pressure cannot be recovered from content. At or below residual the power has no usable
// value, hence the fallback to h_old.
double bc_head(double theta, double h_old, const node_soil& s) {
  const double se = effective_saturation(theta, s);
  if (theta > s.theta_j) {
    const double se_j = effective_saturation(s.theta_j, s);
    const double left = se < 1.0 ? 1.0 - se : 0.0;
    return junction_ratio(se_j, s) * s.hb * std::sqrt(left) / std::sqrt(1.0 - se_j);
  }
  if (se > 0.0) return s.hb / std::pow(se, 1.0 / s.lambda);
  return h_old;
}

// Between h_j and zero head, k comes from theta but cm from h, so the caller must pass a matching
// pair. The negative hb and h make both capacity expressions positive. For lambda 2 and h at twice
// hb, k is 2^-8, about 0.004.
void bc_k_capacity(double h, double theta, const node_soil& s, double& k, double& cm) {
  const double range = s.theta_s - s.theta_r;
  if (s.h_j >= h) {
    k = std::pow(h / s.hb, -(2.0 + 3.0 * s.lambda));
    cm = -range * (s.lambda / s.hb) * std::pow(h / s.hb, -(s.lambda + 1.0));
  } else if (h <= 0.0) {
    double se = effective_saturation(theta, s);
    // Keeps the base of the power within 0 to 1; a negative one would give NaN.
    se = se < 0.0 ? 0.0 : (se > 1.0 ? 1.0 : se);
    k = std::pow(se, 3.0 + 2.0 / s.lambda);
    const double se_j = effective_saturation(s.theta_j, s);
    const double scale = s.hb * junction_ratio(se_j, s);
    cm = -2.0 * h * range * (1.0 - se_j) / (scale * scale);
  } else {
    k = 1.0;
    cm = 0.0;
  }
}

double hav_theta(double h, const node_soil& s) {
  if (h >= 0.0) return s.theta_s;
  return s.theta_r + (s.theta_s - s.theta_r) / (std::pow(std::fabs(h) / s.alpha, s.beta) + 1.0);
}

double hav_head(double theta, double h_old, const node_soil& s) {
  const double se = effective_saturation(theta, s);
  if (se <= 0.0) return h_old;
  if (se >= 1.0) return 0.0;
  // Solves hav_theta for h: at half saturation the bracket is 1, so the head is -alpha.
  return -s.alpha * std::pow(1.0 / se - 1.0, 1.0 / s.beta);
}

void hav_k_capacity(double h, const node_soil& s, double& k, double& cm) {
  if (h >= 0.0) {
    k = 1.0;
    cm = 0.0;
    return;
  }
  const double a = std::fabs(h);
  k = s.A / (s.A + std::pow(a, s.B));
  const double x = std::pow(a / s.alpha, s.beta) + 1.0;
  // The slope of hav_theta with respect to h; at h = -alpha, x is 2 and cm is beta times the
  // content range over 4 alpha.
  cm = std::pow(a / s.alpha, s.beta - 1.0) * s.beta * (s.theta_s - s.theta_r) / s.alpha / (x * x);
}

// THETAS and THETAR must exist. A parameter table that is not allocated leaves its field at 0.
node_soil node_of(const model_record* rec, int i, int k) {
  node_soil s;
  s.theta_s = rec->THETAS[i][k];
  s.theta_r = rec->THETAR[i][k];
  if (rec->LAM) s.lambda = rec->LAM[i][k];
  if (rec->BP) s.hb = rec->BP[i][k];
  if (rec->thehac) s.theta_j = rec->thehac[i][k];
  if (rec->BChc) s.h_j = rec->BChc[i][k];
  if (rec->ALPHA) s.alpha = rec->ALPHA[i][k];
  if (rec->BETA) s.beta = rec->BETA[i][k];
  if (rec->AHAV) s.A = rec->AHAV[i][k];
  if (rec->BHAV) s.B = rec->BHAV[i][k];
  return s;
}

}  // namespace richards

// The present PHEAD serves as h_old, so it must hold a meaningful value before the call.
void head_from_theta(model_record* rec, int i, int k, int option) {
  const richards::node_soil s = richards::node_of(rec, i, k);
  double& h = rec->PHEAD[i][k];
  h = option == 1 ? richards::bc_head(rec->THETA[i][k], h, s)
                  : richards::hav_head(rec->THETA[i][k], h, s);
}

void theta_from_head(model_record* rec, int i, int k, int option) {
  const richards::node_soil s = richards::node_of(rec, i, k);
  const double h = rec->PHEAD[i][k];
  rec->THETA[i][k] = option == 1 ? richards::bc_theta(h, s) : richards::hav_theta(h, s);
}

// THETA must already agree with PHEAD. Node 0 mirrors node 1, so n must be at least 1.
void brooks_corey_k_capacity(model_record* rec, int i, int n) {
  for (int k = 1; k <= n; ++k) {
    const richards::node_soil s = richards::node_of(rec, i, k);
    richards::bc_k_capacity(rec->PHEAD[i][k], rec->THETA[i][k], s, rec->KHEAD[i][k],
                            rec->WATCAP[i][k]);
  }
  rec->KHEAD[i][0] = rec->KHEAD[i][1];
  rec->WATCAP[i][0] = rec->WATCAP[i][1];
}

void haverkamp_k_capacity(model_record* rec, int i, int n) {
  for (int k = 1; k <= n; ++k) {
    const richards::node_soil s = richards::node_of(rec, i, k);
    richards::hav_k_capacity(rec->PHEAD[i][k], s, rec->KHEAD[i][k], rec->WATCAP[i][k]);
    // Unlike the Brooks-Corey routine, this one also changes THETA, setting nodes with
    // non-negative head to saturation.
    if (rec->PHEAD[i][k] >= 0.0) rec->THETA[i][k] = s.theta_s;
  }
  rec->KHEAD[i][0] = rec->KHEAD[i][1];
  rec->WATCAP[i][0] = rec->WATCAP[i][1];
}
