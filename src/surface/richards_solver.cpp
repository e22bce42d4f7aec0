// The Richards soil-column solver: once per infiltration interval every
// column is advanced through adaptive sub-steps of an implicit (Picard)
// finite-difference form of the Richards equation in pressure head, one
// tridiagonal solve per iteration. The surface switches between a flux
// condition (all the ponded water and rain enter) and a ponded-head
// condition; evaporation takes ponded water first and then draws on the root
// zone; what leaves the bottom node is booked as recharge. Contents are
// advanced from the face fluxes, so that a column keeps its water balance.
// The cells are solved one after the other on the calling thread: the work
// rows of the record are shared from cell to cell.
#include <cmath>
#include <cstdio>

#include "base/base.h"
#include "run/model_record.h"
#include "surface/richards.h"
#include "surface/surface.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double five_seconds = 0.001388888888888889;  // h
constexpr double ponded_step_cap = 0.02;               // h
constexpr double shortest_step = 1e-6;                 // h: a sub-step never gets shorter

void update_k_capacity(model_record* rec, int i, int n) {
  if (rec->richards_c_option == 1)
    brooks_corey_k_capacity(rec, i, n);
  else
    haverkamp_k_capacity(rec, i, n);
}

struct cell_result {
  double soil_evap = 0.0;  // m taken from the soil column
  double pond_evap = 0.0;  // m evaporated from ponded water
};

// One column over T hours.
cell_result solve_column(model_record* rec, int i, double T) {
  cell_result out;
  const int n = rec->numcells[i];
  const bool lt = rec->long_term != 0;
  const bool water_table = rec->water_table_flag != 0;
  const int option = rec->richards_c_option;
  const double w = rec->richards_weight;
  double* h = rec->PHEAD[i];
  double* th = rec->THETA[i];
  double* kr = rec->KHEAD[i];
  double* cm = rec->WATCAP[i];
  double* q = rec->WATFLUX[i];
  double* src = rec->SOURCE[i];
  double* dz = rec->DZ[i];
  double* ks = rec->KS[i];
  double* ths = rec->THETAS[i];
  double* thr = rec->THETAR[i];
  double* h_saved = rec->rich_h_saved;
  double* th_saved = rec->rich_theta_saved;
  double* h_prev = rec->rich_h_prev;
  double* K = rec->rich_k_face;
  double* lower = rec->rich_lower;
  double* diag = rec->rich_diag;
  double* upper = rec->rich_upper;
  double* rhs = rec->rich_rhs;

  const double R = rec->root_depth ? 100.0 * rec->root_depth[i] : 0.0;
  const double rain = rec->rain_rate ? rec->rain_rate[i] : 0.0;
  const double E = (lt && rain <= 0.0 && rec->pet_rate) ? 3600.0 * rec->pet_rate[i] : 0.0;
  const double soil_demand = (lt && rec->et_demand) ? 3600.0 * rec->et_demand[i] : 0.0;

  double step = rec->richards_dt[i] < T ? rec->richards_dt[i] : T;
  if (step > 0.001 && n >= 1 && h[1] >= tiny) step = five_seconds;
  if (!(step > 0.0)) step = T < five_seconds ? T : five_seconds;
  double tau = T;
  double d = rec->ov_depth[i];

  if (rec->yes_exfil && rec->yes_exfil[i] == 1) {
    if (lt) {
      // Evaporation from the water on the saturated surface. A demand that
      // takes all of it leaves the surface dry: the depth less the whole of
      // it worked back from cm can come out a rounding below zero, a
      // negative depth that the overland routing cannot route.
      const double take = E * T;  // cm
      if (take / 100.0 >= d) {
        if (rec->pond_evap) rec->pond_evap[i] += 100.0 * d;
        out.pond_evap += d;
        rec->ov_depth[i] = 0.0;
      } else {
        if (rec->pond_evap) rec->pond_evap[i] += take;
        out.pond_evap += take / 100.0;
        rec->ov_depth[i] = d - take / 100.0;
      }
    }
    return out;
  }
  if (n < 2) return out;  // a column without solved nodes

  double next_step = step;
  while (tau > tiny) {
    for (int k = 0; k <= n; ++k) {
      h_saved[k] = h[k];
      th_saved[k] = th[k];
      h_prev[k] = h[k];
      src[k] = 0.0;
    }
    h[0] = 0.0;
    th[0] = th[1];
    int imax = rec->richards_iter_max;
    double eps = 1.0;
    double dtheta_star = 0.0001;
    int iter = 1;
    bool head_condition = false;

    // Water on the surface for the sub-step.
    const double evap = E * step;  // cm
    double P = 100.0 * d - evap;
    if (lt) {
      if (P >= 0.0) {
        if (rec->pond_evap) rec->pond_evap[i] += evap;
        out.pond_evap += evap / 100.0;
      } else {
        if (rec->pond_evap) rec->pond_evap[i] += 100.0 * d;
        out.pond_evap += d;
        // The soil supplies the demand for the time left after the ponded water is gone.
        const double left = E > 0.0 ? step - 100.0 * d / E : step;
        P = -soil_demand * (left > 0.0 ? left : 0.0);
      }
    }

    // Surface condition.
    const int bt = rec->bound_type[i];
    if (bt == 2 && P > tiny) {
      head_condition = true;
      h[0] = P - dz[0] / 2.0;
    } else if ((bt == 2 && h[1] >= 0.0) || bt == 3) {
      head_condition = true;
      h[0] = -dz[0] / 2.0;
    }
    double uptake = 0.0;
    if (head_condition) {
      src[1] = 0.0;
      imax = 5;
    } else if (P < 0.0) {
      // Root-water uptake over the root zone, reduced below field capacity.
      const double zone = R > dz[1] ? R : dz[1];
      double reached = 0.0;
      for (int k = 1; k <= n - 1; ++k) {
        src[k] = (dz[k] / zone) * P / step / dz[k];
        const double fc = rec->THETAFC[i][k], wp = rec->THETAWP[i][k];
        double f = 1.0;
        if (th[k] <= wp)
          f = 0.0;
        else if (th[k] < fc)
          f = (th[k] - wp) / (fc - wp);
        src[k] *= f;
        uptake -= src[k] * dz[k];
        reached += dz[k];
        if (reached >= zone) break;
      }
    } else {
      src[1] = (P / tau) / dz[1];
      rec->bound_type[i] = 1;
    }

    bool flux_limited = false;
    if (imax >= 1) {
      bool restart = false;
      while ((eps > 0.1 && iter <= imax) || restart) {
        if (!restart) {
          // Conductivity at the top face of each node.
          const int upper_option = rec->richards_upper_option;
          const bool ponded = rec->bound_type[i] == 2;
          if (ponded && upper_option == 3)
            kr[0] = 1.0;
          else
            kr[0] = kr[1];
          for (int k = 1; k <= n; ++k) {
            const double rel = rec->richards_k_option == 2 ? std::sqrt(kr[k - 1] * kr[k])
                                                           : w * kr[k - 1] + (1.0 - w) * kr[k];
            K[k] = rel * ks[k];
          }
          if (ponded && upper_option == 2) K[1] = ks[1];
        }
        restart = false;
        const double k1 = K[1];
        if (!head_condition) K[1] = 0.0;

        // The linearised system for the heads of nodes 1..n-1.
        eps = 0.0;
        for (int k = 1; k <= n - 1; ++k) {
          const double a = (dz[k - 1] + dz[k]) / 2.0;
          const double b = (dz[k] + dz[k + 1]) / 2.0;
          upper[k] = -K[k + 1] / (dz[k] * b);
          diag[k] = K[k] / (dz[k] * a) + cm[k] / step + K[k + 1] / (dz[k] * b);
          lower[k] = -K[k] / (a * dz[k]);
          rhs[k] = K[k] / dz[k] + (cm[k] / step) * h[k] - K[k + 1] / dz[k] + src[k];
        }
        rhs[1] -= lower[1] * h[0];
        if (water_table) {
          rhs[n - 1] -= h[n] * upper[n - 1];
        } else {
          diag[n - 1] += upper[n - 1];
          upper[n - 1] = 0.0;
        }
        bool failed = !tridiag_solve(diag, n - 1, upper, lower, rhs);
        if (!failed) {
          for (int k = 1; k <= n - 1; ++k) {
            if (std::isnan(rhs[k])) {
              failed = true;
              continue;
            }
            h[k] = rhs[k];
            if (h[k] < -1e7 && th[k] > 0.95 * ths[k]) failed = true;
          }
        }
        if (!water_table) h[n] = h[n - 1];
        K[1] = k1;

        for (int k = 1; k <= n; ++k) {
          q[k] = K[k] - (h[k] - h[k - 1]) * K[k] / ((dz[k - 1] + dz[k]) / 2.0);
          if (std::isnan(q[k]))
            std::printf("Richards column of cell %d: the flux into node %d is not a number\n", i,
                        k);
        }
        if (!head_condition) {
          if (dz[1] * src[1] > q[1] || failed) {
            head_condition = true;
            h[0] = P - dz[0] / 2.0;
            src[1] = 0.0;
            for (int k = 1; k <= n; ++k) h[k] = h_saved[k];
            rec->bound_type[i] = 2;
            if (imax < 5) imax = 5;
            restart = true;
            continue;
          }
          q[1] = dz[1] * src[1];
          src[1] = 0.0;
        }
        if (q[1] > 0.0 && q[1] * step > P) {
          q[1] = P / step > 0.0 ? P / step : 0.0;
          flux_limited = true;
        }

        // Contents from the face fluxes. A node is not drained below its
        // residual content: the water that holds it there is drawn through
        // the faces below it (the face above a node keeps the flux its
        // content was computed with until the node is done).
        double lifted = 0.0;  // cm
        for (int k = 1; k <= n - 1; ++k) {
          const double change = ((q[k] - q[k + 1]) / dz[k] + src[k]) * step;
          q[k] -= lifted / step;
          const double t = th[k] + change;
          if (std::isnan(t)) {
            std::printf("Richards column of cell %d: the content of node %d is not a number\n", i,
                        k);
            continue;
          }
          if (t < thr[k]) lifted += (thr[k] - t) * dz[k];
          th[k] = t < thr[k] ? thr[k] : t;
          if (std::fabs(change) > dtheta_star) dtheta_star = std::fabs(change);
        }
        q[n] -= lifted / step;
        th[0] = th[1];
        if (!water_table) th[n] = th[n - 1];

        next_step = rec->richards_dtheta_max * step / dtheta_star;
        if (flux_limited && next_step > ponded_step_cap) next_step = ponded_step_cap;

        // Heads from contents where the node and its neighbours are unsaturated.
        // Next to saturated soil the content follows the solved head instead;
        // what that content differs from the one the face fluxes gave
        // (the linearised storage over a step that crosses into or along
        // the saturated zone) is water the solve did not move through the
        // faces. It is drawn through the faces below the node, so that the
        // fluxes, and the drainage out of the bottom node, carry it and the
        // column keeps its balance.
        double carried = 0.0;  // cm moved through the face below node k
        for (int k = 1; k <= n - 1; ++k) {
          const bool unsaturated =
              ths[k - 1] > th[k - 1] && ths[k] > th[k] && ths[k + 1] > th[k + 1];
          const bool draining_top =
              k == 1 && flux_limited && th[1] < 0.999999 * ths[1] && h[1] >= 0.0;
          if (unsaturated || draining_top) {
            head_from_theta(rec, i, k, option);
            if (draining_top) flux_limited = false;
          } else {
            const double booked = th[k];
            theta_from_head(rec, i, k, option);
            carried += (th[k] - booked) * dz[k];
          }
          q[k + 1] -= carried / step;
        }
        if (!water_table) {
          h[n] = h[n - 1];
          th[n] = th[n - 1];
        }
        update_k_capacity(rec, i, n);

        eps = 0.0;
        for (int k = 1; k <= n - 1; ++k) {
          if (h[k] != 0.0) {
            const double e = 100.0 * (h[k] - h_prev[k]) / h[k];
            if (e > eps) eps = e;
          }
          h_prev[k] = h[k];
        }
        if (iter <= imax - 1 && eps > 0.1) {
          for (int k = 1; k <= n - 1; ++k) {
            h[k] = h_saved[k];
            th[k] = th_saved[k];
          }
          th[0] = th[1];
        }
        ++iter;
      }
    }

    // The surface water after the sub-step.
    rec->fav[i] = q[1];
    if (P > 0.0) {
      const double d_new = d - (E + q[1]) * step / 100.0;
      if (d_new <= tiny) {
        if (th[1] == ths[1] && rec->bound_type[i] == 2) {
          rec->bound_type[i] = 3;
          if (next_step > ponded_step_cap) next_step = ponded_step_cap;
        } else {
          rec->bound_type[i] = 1;
        }
        d = 0.0;
      } else {
        d = d_new;
        if (E + q[1] > 0.0 && next_step > 100.0 * d_new / (E + q[1]))
          next_step = 100.0 * d_new / (E + q[1]);
      }
    } else {
      d = 0.0;
      rec->bound_type[i] = 1;
      if (rec->fav[i] < 0.0) rec->fav[i] = -uptake;
    }
    rec->ov_depth[i] = d;

    // Books of the sub-step.
    const double r = rec->fav[i] * step / 100.0;  // m
    if (P > 0.0 || r > 0.0)
      rec->infil_depth[i] += r;  // water back onto a ponded surface lowers the infiltration
    else
      out.soil_evap -= r;
    if (rec->net_soil_infil) rec->net_soil_infil[i] += r;
    if (rec->recharge) rec->recharge[i] += q[n] * step;
    if (rec->recharge_cum) rec->recharge_cum[i] += q[n] * step;

    tau -= step;
    if (!(next_step >= shortest_step)) next_step = shortest_step;
    step = next_step < T ? next_step : T;
    if (tau > tiny) {
      if (step > tau || tau - step < 1e-8) step = tau;
    } else {
      rec->richards_dt[i] = next_step;
    }
  }
  return out;
}

}  // namespace

double richards_infiltration(model_record* rec, double dt, int /*long_term_switch*/) {
  if (!rec->PHEAD || !rec->numcells) return 0.0;
  const double T = dt / 3600.0;
  double evaporation = 0.0;
  if (!(T > 0.0)) return 0.0;
  // Ponded water evaporated in long-term runs is booked in pond_evap; a
  // record switched to long-term after its set-up gets the array here.
  if (rec->long_term && rec->ov_depth && !rec->pond_evap &&
      !rec->pond_evap.alloc(rec->num_active_cells))
    return 0.0;
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    if (rec->long_term && rec->cfgi && rec->cfgi[i] > 83.0) continue;
    if (rec->chan_lake_flag && rec->lake_mask && rec->lake_mask[i] > 0) continue;
    const cell_result r = solve_column(rec, i, T);
    evaporation += r.soil_evap + r.pond_evap;
  }
  return evaporation;
}
