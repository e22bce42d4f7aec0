// Green-Ampt infiltration kernels (classic, with redistribution of the wetting
// profile, three-layer) and their grid drivers. Called by the infiltration
// step once per infiltration interval; every cell is independent, so the
// drivers run the kernels in parallel loops.
#include "surface/green_ampt.h"

#include <algorithm>
#include <cmath>

#include "base/base.h"
#include "run/model_record.h"

namespace green_ampt {

namespace {

// Newton on g(Fp) = F - Fp + K dt + M ln((Fp + M)/(F + M)). The classic form
// tests the residual before each update and always updates (so the loop runs
// at least once); the layered form stops as soon as the residual is small.
double residual(double F, double Kdt, double M, double fp) {
  return F - fp + Kdt + M * std::log((fp + M) / (F + M));
}

bool newton_cumulative(double F, double Kdt, double M, double tol, double start,
                       bool update_last, double& fp) {
  fp = start;
  for (int it = 0; it < newton_max_iterations; ++it) {
    const double g = residual(F, Kdt, M, fp);
    const bool done = std::fabs(g) <= tol;
    if (done && !update_last) return true;
    fp -= g / (M / (fp + M) - 1.0);
    if (done) return true;
  }
  return !update_last && std::fabs(residual(F, Kdt, M, fp)) <= tol;
}

}  // namespace

bool ponded_depth(double F, double K, double M, double dt, double& fp) {
  return newton_cumulative(F, K * dt, M, classic_tolerance, F + 0.001, true, fp);
}

bool classic_kernel(double K, double M, double a, double dt, classic_cell& c) {
  if (c.d < dry_depth) {
    // The trace of water the clip removes goes into the soil, so that the
    // volume balance closes.
    c.F += c.d;
    c.d = 0.0;
    c.rate = 0.0;
    return true;
  }
  bool converged = true;
  double f = K;  // no capillary drive: the soil takes water at its conductivity
  if (M > 0.0) {
    double fp = 0.0;
    converged = ponded_depth(c.F, K, M, dt, fp);
    f = fp > dry_depth ? K * (1.0 + M / fp) : K;
  }
  f *= a;
  if (!converged || !std::isfinite(f)) f = 0.0;
  if (f * dt >= c.d) {
    f = c.d / dt;
    c.d = 0.0;
  } else {
    c.d -= f * dt;
  }
  c.F += f * dt;
  c.rate = m_per_s_to_cm_per_h * f;
  return converged;
}

void redist_kernel(const redist_soil& soil, int s, double dt, bool exfiltrating, redist_cell& c) {
  const double K = soil.K;
  const double Ke = K * soil.a;
  const double phi = soil.phi;
  const double thi = soil.theta_i;
  const double thr = soil.theta_r;
  const double Hc = soil.cap_head;
  const double r = c.d / dt;  // supply rate, m/s
  const double range = phi - thr;
  const double Se_i = (thi - thr) / range;
  const double p = 3.0 + 2.0 / soil.lambda;
  const double q = 3.0 + 1.0 / soil.lambda;
  const double Se_i_p = std::pow(Se_i, p);
  const double Se_i_q = std::pow(Se_i, q);
  // Capillary drive of the redistributing profile; with the soil at
  // saturation the reduction term has no meaning and the drive is Hc.
  auto drive = [&](double theta0) {
    const double denom = 1.0 - Se_i_q;
    if (Se_i >= 1.0 || denom <= 1e-12) return Hc;
    const double Se_0 = (theta0 - thr) / range;
    return Hc * (std::pow(Se_0, q) - Se_i_q) / denom;
  };
  // Change of the profile content over dt at supply rate r_in (m/s) for a
  // profile holding F2; no profile (F2 at or below 0) leaves it as it is.
  auto redistribute = [&](double theta0, double r_in, double F2) {
    if (!(F2 > 0.0)) return theta0;
    const double Se_0 = (theta0 - thr) / range;
    const double G = drive(theta0);
    const double dtheta = theta0 - thi;
    const double change =
        dt * dtheta * (r_in - K * Se_i_p - K * std::pow(Se_0, p) - G * K * dtheta / F2) / F2;
    double next = theta0 + change;
    next = std::max(next, thi);
    next = std::min(next, phi);
    return next;
  };

  if (s <= 1) {
    c.theta0 = thi;
    c.upper_theta = thi;
  }
  if (exfiltrating) {
    c.theta0 = phi;
    return;
  }

  // Supply-limited shortcut.
  if (c.iter_i_less_k == s - 1 && r <= Ke) {
    c.rate = m_per_s_to_cm_per_h * r;
    c.F += c.d;
    c.d = 0.0;
    c.iter_i_less_k = s;
    c.upper_theta = thi;
    return;
  }

  if (r < Ke) {
    // Supply below the conductivity: all water enters, the profile redistributes.
    if (c.no_wat_prof == 1) {
      c.theta0 = phi;
      c.no_wat_prof = 0;
    } else if (c.no_wat_prof == 2) {
      if (c.F > 0.0) {
        c.theta0 = thi + ((c.theta0 + phi - 2.0 * thi) * (c.F - c.F2) +
                          (c.theta0 - thi) * c.F2) / c.F;
      }
      c.no_wat_prof = 0;
      c.theta0 = std::min(c.theta0, phi);
    }
    if (c.d > 0.0) c.rate = m_per_s_to_cm_per_h * r;
    if (c.d + c.F < 0.0) {
      // A water deficit on the surface beyond what the soil holds: the soil
      // gives back all it took and the rest of the deficit stays on the
      // surface, so no water is made.
      c.d += c.F;
      c.F = 0.0;
      c.F2 = 0.0;
      c.upper_theta = thi;
      return;
    }
    c.rate = m_per_s_to_cm_per_h * r;
    c.F += c.d;
    c.F2 = c.F;
    c.d = 0.0;
    c.iter_n = s;
    if (c.theta0 == thi) {
      c.upper_theta = c.theta0;
      return;
    }
    if (!(c.F2 > 0.0)) {
      // Nothing infiltrated: there is no wetting profile.
      c.theta0 = thi;
    } else {
      c.theta0 = redistribute(c.theta0, r, c.F2);
    }
    c.upper_theta = c.theta0;
    return;
  }

  // Supply at or above the conductivity: infiltration at capacity.
  double P = c.F;
  double dtheta = phi - thi;
  if (c.iter_n > 0 && c.no_wat_prof != 1) {
    c.no_wat_prof = 1;
    const double old_depth = c.F2 / std::max(c.theta0, 1e-20);
    const double new_depth = (c.F - c.F2) / std::max(phi - c.theta0, 1e-20);
    if (old_depth > new_depth) {
      c.no_wat_prof = 2;
      c.theta0 = redistribute(c.theta0, 0.0, c.F2);
      P = c.F - c.F2;
      dtheta = phi - c.theta0;
    }
  }
  const double A = K * dt - 2.0 * P;
  double f = (A + std::sqrt(A * A + 8.0 * K * dt * (P + dtheta * Hc))) / (2.0 * dt);
  f *= soil.a;
  c.rate = m_per_s_to_cm_per_h * f;
  double infiltrated = 0.0;
  if (r <= f) {
    c.rate = m_per_s_to_cm_per_h * r;
    infiltrated = c.d;
    if (c.iter_pond_1 == 0 && c.iter_n == 0) {
      // Before ponding the profile moves toward saturation over the time to ponding.
      const double T = r - K < 1e-6 ? 100000.0 : (phi - c.theta0) * Hc * K / (r * (r - K));
      c.theta0 = T > 0.0 ? c.theta0 + (phi - c.theta0) * dt / T : phi;
      if (c.theta0 > phi) {
        c.theta0 = phi;
        c.iter_pond_1 = s;
      }
    }
    c.d = 0.0;
  } else {
    c.d -= f * dt;
    infiltrated = f * dt;
    if (c.iter_pond_1 == 0) {
      c.iter_pond_1 = s;
      if (c.iter_n == 0) c.theta0 = phi;
    }
  }
  c.F += infiltrated;
  if (c.no_wat_prof == 1) c.theta0 = phi;
  c.upper_theta = c.no_wat_prof == 2 ? phi : c.theta0;
}

bool layered_kernel(const layered_soil& soil, double dt, layered_cell& c) {
  if (c.d < dry_depth) {
    c.rate = 0.0;
    return true;
  }
  const double dt_h = dt / 3600.0;
  double deficit[4] = {};
  for (int l = 1; l <= 3; ++l) {
    deficit[l] = soil.phi[l] - soil.theta[l];
    if (deficit[l] == 0.0) deficit[l] = 0.01 * soil.phi[l];
  }
  const double D1 = soil.D1;
  const double D2 = soil.D2;
  const double Fc = 100.0 * c.F;
  double Keff = soil.K[1];
  double Hc = soil.cap_head[1];
  double dtheta = deficit[1];
  // E is the depth the water fills within the front's layer. The front is
  // placed by the interval's Newton depth, which under ponding over a long
  // interval runs ahead of the water taken in: the front then stands in a
  // layer the water has not reached, and E is none there, never less (a
  // negative E gave the series a negative conductivity and the soil gave
  // water back to the surface).
  if (c.Z > D1 + D2) {
    const double E = std::max(0.0, (Fc - (D2 * deficit[2] + D1 * deficit[1])) / deficit[3]);
    Keff = (E + D1 + D2) / (D2 / soil.K[2] + D1 / soil.K[1] + E / soil.K[3]);
    Hc = soil.cap_head[3];
    dtheta = deficit[3];
  } else if (c.Z > D1) {
    const double E = std::max(0.0, (Fc - D1 * deficit[1]) / deficit[2]);
    Keff = (D1 + E) / (E / soil.K[2] + D1 / soil.K[1]);
    Hc = soil.cap_head[2];
    dtheta = deficit[2];
  }

  const double M = Hc * dtheta;
  bool converged = true;
  double Fp = Fc + Keff * dt_h;  // no capillary drive: the front advances at Keff
  double N = Keff;
  if (M > 0.0) {
    converged = newton_cumulative(Fc, Keff * dt_h, M, layered_tolerance, Fc + 0.1, false, Fp);
    N = Keff * (M / Fp + 1.0);
  }
  if (!converged || !std::isfinite(N)) N = 0.0;

  double L = Fp / deficit[1];
  if (L > D1) L = D1 + (Fp - deficit[1] * D1) / deficit[2];
  if (L > D1 + D2) L = D1 + D2 + (Fp - (deficit[1] * D1 + deficit[2] * D2)) / deficit[3];
  if (soil.a < 1.0) N *= soil.a;

  if (100.0 * c.d < N * dt_h) {
    c.rate = 100.0 * c.d / dt_h;
    c.d = 0.0;
    c.F += dt_h * c.rate / 100.0;
    c.Z += dt_h * c.rate / dtheta;
  } else {
    c.rate = N;
    c.d -= N * dt_h / 100.0;
    c.F += dt_h * N / 100.0;
    if (converged) c.Z = L;
  }
  return converged;
}

bool lake_cell(const model_record* rec, int i) {
  if (rec->overland_lake_map_flag && rec->oland_lake_new != nullptr && rec->oland_lake_new[i] > 0)
    return true;
  return rec->chan_lake_flag && rec->lake_mask != nullptr && rec->lake_mask[i] > 0;
}

namespace {

double area_factor(const model_record* rec, int i) {
  return rec->area_reduction_flag && rec->area_reduction != nullptr ? rec->area_reduction[i]
                                                                     : 1.0;
}

}  // namespace

int ga_infiltration(model_record* rec, double dt, int& first_bad) {
  const int n = rec->num_active_cells;
  first_bad = 0;
  if (rec->ga_moisture_deficit == nullptr) {
    rec->ga_moisture_deficit.alloc(n, "ga_moisture_deficit");
    if (rec->ga_moisture_deficit == nullptr) return 0;
    double* M = rec->ga_moisture_deficit;
    const double* phi = rec->phi;
    const double* thi = rec->thi;
    const double* hc = rec->cap_head;
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= n; ++i) M[i] = moisture_deficit(phi[i], thi[i], hc[i]);
  }
  const double* M = rec->ga_moisture_deficit;
  int bad = 0;
  int first = n + 1;
#pragma omp parallel for schedule(static) reduction(+ : bad) reduction(min : first)
  for (int i = 1; i <= n; ++i) {
    if (lake_cell(rec, i)) continue;
    classic_cell c{rec->ov_depth[i], rec->infil_depth[i], rec->fav[i]};
    if (!classic_kernel(rec->ksat[i], M[i], area_factor(rec, i), dt, c)) {
      ++bad;
      first = std::min(first, i);
    }
    rec->ov_depth[i] = c.d;
    rec->infil_depth[i] = c.F;
    rec->fav[i] = c.rate;
  }
  if (bad > 0) first_bad = first;
  return bad;
}

void gar_infiltration(model_record* rec, int s, double dt) {
  const int n = rec->num_active_cells;
  const bool frozen_test = rec->long_term && rec->cfgi != nullptr;
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= n; ++i) {
    if (lake_cell(rec, i)) continue;
    if (frozen_test && rec->cfgi[i] > 83.0) continue;
    redist_soil soil;
    soil.K = rec->ksat[i];
    soil.cap_head = rec->cap_head[i];
    soil.phi = rec->phi[i];
    soil.theta_i = rec->thi[i];
    soil.theta_r = rec->thr[i];
    soil.lambda = rec->pore_index[i];
    soil.a = area_factor(rec, i);
    redist_cell c;
    c.d = rec->ov_depth[i];
    c.F = rec->infil_depth[i];
    c.F2 = rec->redist_depth[i];
    c.theta0 = rec->redist_theta[i];
    c.upper_theta = rec->upper_theta[i];
    c.rate = rec->fav[i];
    c.iter_pond_1 = rec->iter_pond_1[i];
    c.iter_n = rec->iter_n[i];
    c.iter_i_less_k = rec->iter_i_less_k[i];
    c.no_wat_prof = rec->no_wat_prof[i];
    const bool exfiltrating = rec->yes_exfil != nullptr && rec->yes_exfil[i] == 1;
    redist_kernel(soil, s, dt, exfiltrating, c);
    rec->ov_depth[i] = c.d;
    rec->infil_depth[i] = c.F;
    rec->redist_depth[i] = c.F2;
    rec->redist_theta[i] = c.theta0;
    rec->upper_theta[i] = c.upper_theta;
    rec->fav[i] = c.rate;
    rec->iter_pond_1[i] = c.iter_pond_1;
    rec->iter_n[i] = c.iter_n;
    rec->iter_i_less_k[i] = c.iter_i_less_k;
    rec->no_wat_prof[i] = c.no_wat_prof;
  }
}

int ml_infiltration(model_record* rec, double dt, int& first_bad) {
  const int n = rec->num_active_cells;
  first_bad = 0;
  int bad = 0;
  int first = n + 1;
#pragma omp parallel for schedule(static) reduction(+ : bad) reduction(min : first)
  for (int i = 1; i <= n; ++i) {
    if (lake_cell(rec, i)) continue;
    const soil_type_entry& st = rec->soil_type_record[rec->soiltype[i]];
    layered_soil soil;
    for (int l = 1; l <= 3; ++l) {
      soil.cap_head[l] = st.value[l - 1];
      soil.K[l] = st.value[l + 3];
      soil.phi[l] = st.value[l + 6];
      soil.theta[l] = rec->THETA_ML[i][l];
    }
    soil.D1 = st.value[22];
    soil.D2 = st.value[23];
    soil.a = area_factor(rec, i);
    layered_cell c{rec->ov_depth[i], rec->infil_depth[i], rec->ml_wf_depth[i], rec->fav[i]};
    if (!layered_kernel(soil, dt, c)) {
      ++bad;
      first = std::min(first, i);
    }
    rec->ov_depth[i] = c.d;
    rec->infil_depth[i] = c.F;
    rec->ml_wf_depth[i] = c.Z;
    rec->fav[i] = c.rate;
  }
  if (bad > 0) first_bad = first;
  return bad;
}

}  // namespace green_ampt
