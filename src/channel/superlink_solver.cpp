// Unsteady flow in the storm-drain network: each superlink's pipes and nodes
// are reduced to two end-flow relations in the heads of its superjunctions;
// the superjunction continuity equations then form one dense linear system.
#include <cmath>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/base.h"
#include "channel/channel.h"
#include "channel/superlink_fields.h"

namespace {

constexpr double g = 9.81;
constexpr double tiny = 1.0e-20;
constexpr double depth_floor = 0.0001;  // the least depth of a node in a call, m

// Crout decomposition with implicit partial pivoting of the n x n matrix a
// (1-based, row length n + 1). Returns -1 for a singular matrix.
int ludcmp(std::vector<double>& a, int n, std::vector<int>& indx) {
  const int w = n + 1;
  std::vector<double> vv(static_cast<size_t>(w), 0.0);
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[i * w + j]));
    if (big == 0.0) return -1;
    vv[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a[i * w + j];
      for (int k = 1; k < i; ++k) sum -= a[i * w + k] * a[k * w + j];
      a[i * w + j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = a[i * w + j];
      for (int k = 1; k < j; ++k) sum -= a[i * w + k] * a[k * w + j];
      a[i * w + j] = sum;
      const double dum = vv[i] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k) std::swap(a[imax * w + k], a[j * w + k]);
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    if (a[j * w + j] == 0.0) a[j * w + j] = tiny;
    if (j != n) {
      const double dum = 1.0 / a[j * w + j];
      for (int i = j + 1; i <= n; ++i) a[i * w + j] *= dum;
    }
  }
  return 0;
}

void lubksb(const std::vector<double>& a, int n, const std::vector<int>& indx, std::vector<double>& b) {
  const int w = n + 1;
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii != 0) {
      for (int j = ii; j <= i - 1; ++j) sum -= a[i * w + j] * b[j];
    } else if (sum != 0.0) {
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i * w + j] * b[j];
    b[i] = sum / a[i * w + i];
  }
}

void setup(superlink_fields& s, int c_opt) {
  superlink_solver_state& v = s.slv;
  const int nl = s.num_superlinks, nj = s.n_sjunc;
  // Rows per superlink: its nodes 0..n+1 for the longest superlink.
  int longest = 1;
  for (int l = 1; l <= nl; ++l) longest = std::max(longest, c_opt ? s.superlink_cnodes[l] : s.nnodes[l]);
  v.rows = longest + 2;
  const size_t cells = static_cast<size_t>(v.rows) * (nl + 1);
  for (std::vector<double>* p : {&v.loss_share, &v.Q, &v.A, &v.wet_per, &v.top_width, &v.hyd_R, &v.l_veloc,
                                 &v.n_veloc, &v.a, &v.b, &v.c, &v.P, &v.Dn, &v.E, &v.T, &v.U, &v.V, &v.W, &v.O,
                                 &v.X, &v.Y, &v.Z, &v.h_start, &v.vol_start, &v.sec_width, &v.Q_held_inner, &v.node_short})
    p->assign(cells, 0.0);
  v.held_inner.assign(cells, 0);
  for (std::vector<double>* p : {&v.us_invert, &v.ds_invert, &v.Qu, &v.Qd, &v.lam_u, &v.mu_u, &v.kap_u, &v.lam_d,
                                 &v.mu_d, &v.kap_d, &v.al_u, &v.be_u, &v.ch_u, &v.al_d, &v.be_d, &v.ch_d,
                                 &v.end_share_u, &v.end_share_d, &v.Q_held_u, &v.Q_held_d})
    p->assign(static_cast<size_t>(nl + 1), 0.0);
  v.numnodes.assign(static_cast<size_t>(nl + 1), 0);
  v.held_u.assign(static_cast<size_t>(nl + 1), 0);
  v.held_d.assign(static_cast<size_t>(nl + 1), 0);
  for (std::vector<double>* p : {&v.H_fix, &v.H_start, &v.row_area, &v.row_stored})
    p->assign(static_cast<size_t>(nj + 1), 0.0);
  v.F.assign(static_cast<size_t>(nj + 1) * (nj + 1), 0.0);
  v.B.assign(static_cast<size_t>(nj + 1), 0.0);
  v.indx.assign(static_cast<size_t>(nj + 1), 0);
  for (int j = 1; j <= nj; ++j) {
    v.H_fix[j] = s.bound[j] == 1 ? s.sjunc_invert[j] : 0.0;
    s.superlink_junc_q[j] = 0.0;
    s.sjunc_head[j] = s.bound[j] == 1 ? v.H_fix[j] : s.sjunc_invert[j];
  }
  for (int l = 1; l <= nl; ++l) {
    const int n = c_opt ? s.superlink_cnodes[l] : s.nnodes[l];
    v.numnodes[l] = n;
    v.us_invert[l] = s.slink_node_Zinv[1][l];
    v.ds_invert[l] = s.slink_node_Zinv[n + 1][l];
    for (int k = 1; k <= n + 1; ++k) {
      s.slink_node_depth[k][l] = depth_floor;
      s.Q_node[k][l] = 0.0;
      if (!c_opt && k <= n) s.dxc[k][l] = s.dx[k][l];
      v.at(v.loss_share, k, l) = 1.0;
    }
    // One local loss per input pipe: its pieces share it by length.
    if (c_opt) {
      for (int ki = 1; ki <= s.nnodes[l]; ++ki) {
        const int first = s.otc_pipe[ki][l];
        const int last = ki < s.nnodes[l] ? s.otc_pipe[ki + 1][l] - 1 : n;
        for (int k = first; k <= last && k <= n; ++k)
          v.at(v.loss_share, k, l) = s.dx[ki][l] > 0.0 ? s.dxc[k][l] / s.dx[ki][l] : 1.0;
      }
    }
  }
  v.started = 1;
}

// Section of pipe k of superlink l at depth y. A full (surcharged) pipe keeps
// the area and wetted perimeter of its own closed shape (circle, fitted shape
// or box) and takes as top width a slot a hundredth of its width.
pipe_section pipe_at(const superlink_fields& s, int k, int l, double y) {
  const int type = s.sec_type[k][l];
  const double D = s.diameter[k][l], b = s.width[k][l];
  if (D > y) return superlink_section(type, D, y, b);
  pipe_section full = superlink_section(type, D, D, b);
  full.top_width = 0.01 * (type == 1 ? D : b);
  return full;
}

// Water held by pipe k of superlink l at the mean depth ld of its two nodes.
double pipe_volume(const superlink_fields& s, int k, int l, double ld) {
  return pipe_at(s, k, l, ld).area * s.dxc[k][l];
}

// The held flow of pipe k of superlink l: an end pipe's may be held by its
// junction or by the node next to it, an inner pipe's by the node it drains.
struct held_flow {
  int& held;
  double& q;
};
held_flow held_pipe(superlink_solver_state& v, int k, int l) {
  if (k == 1) return {v.held_u[l], v.Q_held_u[l]};
  if (k == v.numnodes[l]) return {v.held_d[l], v.Q_held_d[l]};
  return {v.at(v.held_inner, k, l), v.at(v.Q_held_inner, k, l)};
}

// The volume change of the half of pipe k of superlink l next to its node
// `node` (k or k + 1) since the start of the call: the pipe's volume change
// shared in proportion to each end's depth change.
double end_share(const superlink_fields& s, int k, int l, int node) {
  const superlink_solver_state& v = s.slv;
  const size_t at_k = static_cast<size_t>(l) * v.rows + k;
  const double ld = 0.5 * (s.slink_node_depth[k][l] + s.slink_node_depth[k + 1][l]);
  const double dld = ld - 0.5 * (v.h_start[at_k] + v.h_start[at_k + 1]);
  const double dh = s.slink_node_depth[node][l] - v.h_start[static_cast<size_t>(l) * v.rows + node];
  const double dv = pipe_volume(s, k, l, ld) - v.vol_start[at_k];
  if (std::fabs(dld) > 1e-10) return 0.5 * dv / dld * dh;
  return 0.5 * pipe_at(s, k, l, ld).top_width * s.dxc[k][l] * dh;
}

// Start of a call for superlink l: the depth floor, the pipe geometry and the
// momentum coefficients at the start-of-step state, and that state's depths
// and pipe volumes (only this superlink's own entries change).
void begin_superlink(superlink_fields& s, int l, double dt) {
  superlink_solver_state& v = s.slv;
  const int n = v.numnodes[l];
  auto h = [&](int k) -> double& { return s.slink_node_depth[k][l]; };
  auto L = [&](int k) { return (k < 1 || k > n) ? 0.0 : s.dxc[k][l]; };
  auto at = [&](std::vector<double>& x, int k) -> double& { return v.at(x, k, l); };
  // The start state is the one the last call left, where a node may lie
  // below the floor: the water the floor adds to it is then part of the
  // call's storage change, brought by the node's own flows (an internal
  // node) or out of a fixed head (the end node at a boundary superjunction).
  // An end node that follows a superjunction's head was floored before.
  for (int k = 1; k <= n + 1; ++k) at(v.h_start, k) = h(k);
  for (int k = 1; k <= n; ++k) at(v.vol_start, k) = pipe_volume(s, k, l, 0.5 * (h(k) + h(k + 1)));
  for (int k = 1; k <= n + 1; ++k)
    if (h(k) < depth_floor) h(k) = depth_floor;
  for (int k = 1; k <= n; ++k) {
    const double ld = 0.5 * (h(k) + h(k + 1));
    // A pipe takes its section at its mean depth: with the depth of a
    // surcharged upstream node it would be closed (no top width, full area)
    // while half empty, and its lower node would fill with no storage.
    const pipe_section ps = pipe_at(s, k, l, ld);
    at(v.A, k) = ps.area;
    at(v.wet_per, k) = ps.perimeter;
    at(v.l_veloc, k) = at(v.A, k) > 0.0 ? at(v.Q, k) / at(v.A, k) : 0.0;
    at(v.hyd_R, k) = at(v.wet_per, k) > 0.0 ? at(v.A, k) / at(v.wet_per, k) : 0.0;
  }
  at(v.n_veloc, 1) = at(v.l_veloc, 1);
  at(v.n_veloc, n + 1) = at(v.l_veloc, n);
  for (int k = 2; k <= n; ++k)
    at(v.n_veloc, k) = (at(v.l_veloc, k - 1) * L(k - 1) + at(v.l_veloc, k) * L(k)) / (L(k) + L(k - 1));
  for (int k = 1; k <= n; ++k) {
    const double nv = at(v.n_veloc, k), nv1 = at(v.n_veloc, k + 1);
    const double Ak = at(v.A, k), Qk = at(v.Q, k), R = at(v.hyd_R, k), nm = s.M_n[k][l];
    at(v.a, k) = nv > 0.0 ? -nv : 0.0;
    at(v.c, k) = nv1 < 0.0 ? nv1 : 0.0;
    double bk = L(k) / dt - at(v.a, k) - at(v.c, k);
    if (Ak > 0.0) {
      bk += at(v.loss_share, k) * std::fabs(Qk) / Ak;  // |Q| A / (C^2 Ac^2) with C = 1, Ac = A
      if (R > 0.0) bk += std::fabs(Qk) * nm * nm * g * L(k) / (std::pow(R, 1.3333333333333333) * Ak);
    }
    at(v.b, k) = bk;
    at(v.P, k) = Ak * g * s.S0[k][l] * L(k) + L(k) * Qk / dt;
  }
}

// Continuity coefficients of superlink l at the depths of the current pass
// and the two recurrences. A pipe's volume change since the start of the
// step is shared by its two end nodes in proportion to each one's depth
// change (the secant top width of the pipe between its start and current
// mean depths); a node's storage change is its shares plus its manhole's,
// linearised about the current depths with the top widths there. At the
// first pass (the start-of-step depths) this is the plain linear storage;
// once the passes agree the volume the pipes gain is exactly the water the
// nodes took in. The shares of the end nodes are left in end_share_u /
// end_share_d: the superjunction equations carry them, and at a boundary
// superjunction (a fixed head) they come out of the water the end hands over.
void continuity_superlink(superlink_fields& s, int l, double dt) {
  superlink_solver_state& v = s.slv;
  const int n = v.numnodes[l];
  auto h = [&](int k) -> double& { return s.slink_node_depth[k][l]; };
  auto L = [&](int k) { return (k < 1 || k > n) ? 0.0 : s.dxc[k][l]; };
  auto at = [&](std::vector<double>& x, int k) -> double& { return v.at(x, k, l); };
  // The storage is linearised about the current depths themselves, so that
  // the passes close the water of a node left below the floor too; only the
  // top widths are taken at the floor (a dry pipe keeps a surface to fill).
  auto floored = [&](int k) { return std::fmax(h(k), depth_floor); };
  for (int k = 1; k <= n; ++k) {
    const double ld = 0.5 * (h(k) + h(k + 1));
    const double dld = ld - 0.5 * (at(v.h_start, k) + at(v.h_start, k + 1));
    at(v.top_width, k) = pipe_at(s, k, l, 0.5 * (floored(k) + floored(k + 1))).top_width;
    at(v.sec_width, k) = std::fabs(dld) > 1e-10
                             ? (pipe_volume(s, k, l, ld) - at(v.vol_start, k)) / (L(k) * dld)
                             : at(v.top_width, k);
  }
  // share of pipe k's volume change carried by its node `node` (k or k + 1)
  auto share = [&](int k, int node) { return 0.5 * at(v.sec_width, k) * L(k) * (h(node) - at(v.h_start, node)); };
  v.end_share_u[l] = share(1, 1);
  v.end_share_d[l] = share(n, n + 1);
  // The two end nodes have no continuity equation of their own: they follow
  // their superjunctions' heads (or the free-end depth), and the junction
  // rows carry their storage. Both recurrences therefore take the flow past
  // an end node as the flow of its end pipe (Q_0 = Q_1, Q_n+1 = Q_n); an
  // upwind term that reached into an end node's storage in one recurrence
  // and not in the other made the end flows disagree with the internal
  // nodes' continuity, most where a nearly dry pipe's film runs fast.
  at(v.E, 1) = at(v.Dn, 1) = at(v.E, n + 1) = at(v.Dn, n + 1) = 0.0;
  for (int k = 2; k <= n; ++k) {
    at(v.E, k) = (0.5 * at(v.top_width, k - 1) * L(k - 1) + 0.5 * at(v.top_width, k) * L(k) + s.As[k][l]) / dt;
    const double stored = share(k - 1, k) + share(k, k) + s.As[k][l] * (h(k) - at(v.h_start, k));
    at(v.Dn, k) = at(v.E, k) * h(k) - stored / dt + s.Q_node[k][l];
  }
  // forward recurrence; a held end flow replaces the momentum of its end pipe
  {
    const double A1 = at(v.A, 1), c1 = at(v.c, 1);
    at(v.T, 1) = at(v.a, 1) + at(v.b, 1) + c1;
    if (v.held_u[l]) {
      at(v.U, 1) = 0.0, at(v.V, 1) = v.Q_held_u[l], at(v.W, 1) = 0.0;
    } else {
      at(v.U, 1) = (at(v.E, 2) * c1 - g * A1) / at(v.T, 1);
      at(v.V, 1) = (at(v.P, 1) - at(v.Dn, 2) * c1) / at(v.T, 1);
      at(v.W, 1) = g * A1 / at(v.T, 1);
    }
    for (int k = 2; k <= n; ++k) {
      const double Ak = at(v.A, k), ak = at(v.a, k), ck = at(v.c, k), Ek = at(v.E, k), Dk = at(v.Dn, k);
      const double G = (g * Ak - ak * Ek) / (at(v.U, k - 1) - Ek);
      at(v.T, k) = ak + at(v.b, k) + ck - G;
      at(v.U, k) = (at(v.E, k + 1) * ck - g * Ak) / at(v.T, k);
      at(v.V, k) = (ak * Dk + at(v.P, k) - ck * at(v.Dn, k + 1) - G * (Dk + at(v.V, k - 1))) / at(v.T, k);
      at(v.W, k) = -G * at(v.W, k - 1) / at(v.T, k);
      if (k < n && v.at(v.held_inner, k, l)) at(v.U, k) = 0.0, at(v.V, k) = at(v.Q_held_inner, k), at(v.W, k) = 0.0;
    }
    if (v.held_d[l]) at(v.U, n) = 0.0, at(v.V, n) = v.Q_held_d[l], at(v.W, n) = 0.0;
  }
  // backward recurrence
  {
    const double An = at(v.A, n), an = at(v.a, n);
    at(v.O, n) = an + at(v.b, n) + at(v.c, n);
    if (v.held_d[l]) {
      at(v.X, n) = 0.0, at(v.Y, n) = v.Q_held_d[l], at(v.Z, n) = 0.0;
    } else {
      at(v.X, n) = (g * An - at(v.E, n) * an) / at(v.O, n);
      at(v.Y, n) = (at(v.Dn, n) * an + at(v.P, n)) / at(v.O, n);
      at(v.Z, n) = -g * An / at(v.O, n);
    }
    for (int k = n - 1; k >= 1; --k) {
      const double Ak = at(v.A, k), ak = at(v.a, k), ck = at(v.c, k), Ek1 = at(v.E, k + 1);
      const double J = (g * Ak - ck * Ek1) / (Ek1 + at(v.X, k + 1));
      at(v.O, k) = ak + at(v.b, k) + ck + J;
      at(v.X, k) = (g * Ak - at(v.E, k) * ak) / at(v.O, k);
      at(v.Y, k) = (ak * at(v.Dn, k) + at(v.P, k) - ck * at(v.Dn, k + 1) -
                    J * (at(v.Dn, k + 1) - at(v.Y, k + 1))) / at(v.O, k);
      at(v.Z, k) = J * at(v.Z, k + 1) / at(v.O, k);
      if (k > 1 && v.at(v.held_inner, k, l)) at(v.X, k) = 0.0, at(v.Y, k) = at(v.Q_held_inner, k), at(v.Z, k) = 0.0;
    }
    if (v.held_u[l]) at(v.X, 1) = 0.0, at(v.Y, 1) = v.Q_held_u[l], at(v.Z, 1) = 0.0;
  }
}

// End-depth rules of superlink l at the start-of-step state; -1 when an end
// pipe's depth rule fails (it prints why).
int end_conditions(superlink_fields& s, int l) {
  superlink_solver_state& v = s.slv;
  const int n = v.numnodes[l];
  const double A_d = superlink_section(s.sec_type[n][l], s.diameter[n][l], s.slink_node_depth[n + 1][l],
                                       s.width[n][l]).area;
  const double Hu = s.sjunc_head[s.us_sjunc[l]], Hd = s.sjunc_head[s.ds_sjunc[l]];
  const double zu = v.us_invert[l], zd = v.ds_invert[l];
  v.lam_u[l] = 1.0, v.mu_u[l] = -zu, v.kap_u[l] = 0.0;
  if (v.Qu[l] < 0.0) {
    double yc = 0.0, yn = 0.0;
    const double q = std::fabs(v.Qu[l]);
    if (superlink_crit_calc(s.sec_type[1][l], s.diameter[1][l], s.width[1][l], q, yc) != 0) return -1;
    if (yc > Hu - zu) {
      if (superlink_norm_calc(s.sec_type[1][l], s.diameter[1][l], s.width[1][l], s.M_n[1][l], q,
                              std::fabs(s.S0[1][l]), yn) != 0)
        return -1;
      v.lam_u[l] = 0.0, v.mu_u[l] = 0.0;
      v.kap_u[l] = q < 1e-11 ? 0.0 : std::fmin(yn, yc) / v.Qu[l];
    }
  }
  v.lam_d[l] = 1.0, v.mu_d[l] = -zd;
  v.kap_d[l] = std::fabs(2.0 * A_d * A_d * g) > 1e-09 ? std::fabs(v.Qd[l]) / (2.0 * A_d * A_d * g) : 0.0;
  if (v.Qd[l] > 0.0) {
    double yc = 0.0, yn = 0.0;
    const double q = v.Qd[l];
    if (superlink_crit_calc(s.sec_type[n][l], s.diameter[n][l], s.width[n][l], q, yc) != 0) return -1;
    if (yc > Hd - zd) {
      if (superlink_norm_calc(s.sec_type[n][l], s.diameter[n][l], s.width[n][l], s.M_n[n][l], q,
                              std::fabs(s.S0[n][l]), yn) != 0)
        return -1;
      v.lam_d[l] = 0.0, v.mu_d[l] = 0.0;
      v.kap_d[l] = q < 1e-11 ? 0.0 : std::fmin(yn, yc) / q;
    }
  }
  return 0;
}

// The end-flow relations of superlink l in the heads of its two
// superjunctions, from its recurrences and end-depth rules.
void end_relations(superlink_fields& s, int l) {
  superlink_solver_state& v = s.slv;
  const int n = v.numnodes[l];
  auto at = [&](std::vector<double>& x, int k) -> double& { return v.at(x, k, l); };
  const double X1 = at(v.X, 1), Y1 = at(v.Y, 1), Z1 = at(v.Z, 1);
  const double Un = at(v.U, n), Vn = at(v.V, n), Wn = at(v.W, n);
  const double ku = v.kap_u[l], kd = v.kap_d[l], lu = v.lam_u[l], ld = v.lam_d[l], mu = v.mu_u[l], md = v.mu_d[l];
  const double S = (1.0 - kd * Un) * (1.0 - ku * X1) - kd * Z1 * ku * Wn;
  v.al_u[l] = ((1.0 - Un * kd) * X1 * lu + lu * kd * Z1 * Wn) / S;
  v.be_u[l] = Z1 * ld / S;
  v.ch_u[l] = ((X1 * mu + Y1 + Z1 * md) * (1.0 - Un * kd) + (Wn * mu + Vn + Un * md) * kd * Z1) / S;
  v.al_d[l] = Wn * lu / S;
  v.be_d[l] = ((1.0 - X1 * ku) * Un * ld + ld * ku * Wn * Z1) / S;
  v.ch_d[l] = ((Wn * mu + Vn + Un * md) * (1.0 - X1 * ku) + (X1 * mu + Y1 + Z1 * md) * Wn * ku) / S;
}

// The depth min(normal, critical) of the end pipe of superlink l at its
// upstream (end 0) or downstream (end 1) end for the end flow q, when that
// end was free in this step; the depth is lowered to it, never raised.
void free_end_depth(superlink_fields& s, int l, int end, double q, double& h) {
  const superlink_solver_state& v = s.slv;
  const bool free_end = end == 1 ? v.lam_d[l] == 0.0 : v.lam_u[l] == 0.0;
  if (!free_end) return;
  const int k = end == 1 ? v.numnodes[l] : 1;
  const double mag = std::fabs(q);
  if ((end == 1 && !(q > 0.0)) || (end == 0 && !(q < 0.0))) return;
  double yc = h, yn = h;
  if (superlink_crit_calc(s.sec_type[k][l], s.diameter[k][l], s.width[k][l], mag, yc) != 0) return;
  if (superlink_norm_calc(s.sec_type[k][l], s.diameter[k][l], s.width[k][l], s.M_n[k][l], mag,
                          std::fabs(s.S0[k][l]), yn) != 0)
    return;
  h = std::fmin(h, std::fmin(yn, yc));
}

// An end that was free at the start of the call (its pipe falling into a
// low superjunction) whose solved flow has turned to run from the junction
// into the pipe is no longer free: its depth relation, the start depth over
// the start flow, would give a depth below the invert. It takes the
// junction's head for the rest of the call. Returns whether an end changed.
bool end_turned(superlink_fields& s, int l) {
  superlink_solver_state& v = s.slv;
  bool turned = false;
  if (v.lam_u[l] == 0.0 && v.Qu[l] > 0.0) {
    v.lam_u[l] = 1.0, v.mu_u[l] = -v.us_invert[l], v.kap_u[l] = 0.0;
    turned = true;
  }
  if (v.lam_d[l] == 0.0 && v.Qd[l] < 0.0) {
    v.lam_d[l] = 1.0, v.mu_d[l] = -v.ds_invert[l], v.kap_d[l] = 0.0;
    turned = true;
  }
  return turned;
}

void recover_superlink(superlink_fields& s, int l) {
  superlink_solver_state& v = s.slv;
  const int n = v.numnodes[l];
  auto at = [&](std::vector<double>& x, int k) -> double& { return v.at(x, k, l); };
  const double Hu = s.sjunc_head[s.us_sjunc[l]], Hd = s.sjunc_head[s.ds_sjunc[l]];
  v.Qu[l] = v.al_u[l] * Hu + v.be_u[l] * Hd + v.ch_u[l];
  v.Qd[l] = v.al_d[l] * Hu + v.be_d[l] * Hd + v.ch_d[l];
  double& h1 = s.slink_node_depth[1][l];
  double& hn1 = s.slink_node_depth[n + 1][l];
  h1 = v.lam_u[l] * Hu + v.kap_u[l] * v.Qu[l] + v.mu_u[l];
  hn1 = v.lam_d[l] * Hd + v.kap_d[l] * v.Qd[l] + v.mu_d[l];
  at(v.Q, 1) = v.Qu[l];
  at(v.Q, n) = v.Qd[l];
  for (int k = n; k >= 2; --k) {
    double hk = 0.0;
    if (held_pipe(v, k, l).held) {
      // The flow of the pipe below is held: the node follows from its own
      // continuity with the flow the pipes above bring it.
      hk = (at(v.V, k - 1) + at(v.W, k - 1) * h1 - at(v.Q, k) + at(v.Dn, k)) / (at(v.E, k) - at(v.U, k - 1));
    } else {
      hk = (at(v.Q, k) - at(v.Y, k) - at(v.Z, k) * hn1) / at(v.X, k);
    }
    const double D10 = 10.0 * s.diameter[k][l];
    if (hk > D10 || hk < -D10) hk = 0.0;
    // A node that gave more than it held is put back at the floor: the
    // water that takes is left for the node rule to hold back.
    at(v.node_short, k) = hk < 0.0 ? at(v.E, k) * (depth_floor - hk) : 0.0;
    if (hk < 0.0) hk = depth_floor;
    s.slink_node_depth[k][l] = hk;
    if (k > 2) at(v.Q, k - 1) = at(v.U, k - 1) * hk + at(v.V, k - 1) + at(v.W, k - 1) * h1;
  }
}

// Superjunctions whose solved head fell below the invert give more than they
// hold: resetting such a head to the invert would make the missing water out
// of nothing. Instead the ends that draw water out of the junction (a pipe
// leaving it, or one running back up out of it) are held, for the rest of
// the call, to the flows the junction can give with its head at the invert:
// its water at the start, its inflow and what its other ends bring, less its
// storage change. Returns whether a held flow changed (another pass is due).
bool hold_short_junctions(superlink_fields& s, double dt) {
  superlink_solver_state& v = s.slv;
  const int nl = s.num_superlinks, nj = s.n_sjunc;
  std::vector<int> short_j(static_cast<size_t>(nj + 1), 0);
  bool any = false;
  for (int j = 1; j <= nj; ++j)
    if (s.bound[j] != 1 && v.B[j] < s.sjunc_invert[j] - 0.001) short_j[j] = 1, any = true;
  if (!any) return false;
  std::vector<double> H(v.B), net(static_cast<size_t>(nj + 1), 0.0), out(static_cast<size_t>(nj + 1), 0.0);
  for (int j = 1; j <= nj; ++j)
    if (short_j[j]) H[j] = s.sjunc_invert[j];
  auto end_flows = [&](int l, double& qu, double& qd) {
    const double hu = H[s.us_sjunc[l]], hd = H[s.ds_sjunc[l]];
    qu = v.held_u[l] ? v.Q_held_u[l] : v.al_u[l] * hu + v.be_u[l] * hd + v.ch_u[l];
    qd = v.held_d[l] ? v.Q_held_d[l] : v.al_d[l] * hu + v.be_d[l] * hd + v.ch_d[l];
  };
  for (int l = 1; l <= nl; ++l) {
    const int ju = s.us_sjunc[l], jd = s.ds_sjunc[l];
    if (ju == jd || !(short_j[ju] || short_j[jd])) continue;
    double qu = 0.0, qd = 0.0;
    end_flows(l, qu, qd);
    net[ju] -= qu;
    if (qu > 0.0) out[ju] += qu;
    net[jd] += qd;
    if (qd < 0.0) out[jd] -= qd;
  }
  for (int j = 1; j <= nj; ++j) {
    if (!short_j[j]) continue;
    net[j] += s.superlink_junc_q[j] - (v.row_area[j] * (s.sjunc_invert[j] - s.sjunc_head[j]) + v.row_stored[j]) / dt;
  }
  bool changed = false;
  for (int l = 1; l <= nl; ++l) {
    const int ju = s.us_sjunc[l], jd = s.ds_sjunc[l];
    if (ju == jd || !(short_j[ju] || short_j[jd])) continue;
    double qu = 0.0, qd = 0.0;
    end_flows(l, qu, qd);
    auto hold = [&](int j, double q, int& held, double& q_held, int other_held) {
      if (!short_j[j] || !(out[j] > 0.0) || (v.numnodes[l] < 2 && other_held)) return;
      const double share = std::clamp(1.0 + net[j] / out[j], 0.0, 1.0);
      const double next = share * q;
      if (!held || std::fabs(next - q_held) > 1e-12) changed = true;
      held = 1;
      q_held = next;
    };
    if (qu > 0.0) hold(ju, qu, v.held_u[l], v.Q_held_u[l], v.held_d[l]);
    if (qd < 0.0) hold(jd, qd, v.held_d[l], v.Q_held_d[l], v.held_u[l]);
  }
  return changed;
}

// The end nodes of superlink l that follow a superjunction's head (not a
// fixed-head boundary) are kept at the depth floor at the least.
void floor_junction_ends(superlink_fields& s, int l) {
  double& hu = s.slink_node_depth[1][l];
  double& hd = s.slink_node_depth[s.slv.numnodes[l] + 1][l];
  if (s.bound[s.us_sjunc[l]] != 1 && hu < depth_floor) hu = depth_floor;
  if (s.bound[s.ds_sjunc[l]] != 1 && hd < depth_floor) hd = depth_floor;
}

// Inner nodes of superlink l that gave more than they held in the last
// pass (put back at the floor, which made the water): the pipes that draw
// water out of such a node (the one below it running down, the one above it
// running back up) are held, for the rest of the call, to the flows that
// leave the node at the floor. Returns whether a held flow changed.
bool hold_short_nodes(superlink_fields& s, int l) {
  superlink_solver_state& v = s.slv;
  const int n = v.numnodes[l];
  bool changed = false;
  for (int k = 2; k <= n; ++k) {
    const double missing = v.at(v.node_short, k, l);
    if (!(missing > 0.0)) continue;
    const double q_down = v.at(v.Q, k, l), q_up = v.at(v.Q, k - 1, l);
    const double out = std::fmax(q_down, 0.0) + std::fmax(-q_up, 0.0);
    if (!(out > 0.0)) continue;
    const double share = std::clamp(1.0 - missing / out, 0.0, 1.0);
    auto hold = [&](int pipe, double q) {
      held_flow h = held_pipe(v, pipe, l);
      const double next = share * q;
      if (!h.held || std::fabs(next - h.q) > 1e-12) changed = true;
      h.held = 1;
      h.q = next;
    };
    if (q_down > 0.0) hold(k, q_down);
    if (q_up < 0.0) hold(k - 1, q_up);
  }
  return changed;
}

}  // namespace

void superlink_setup(superlink_fields& s, int c_opt) {
  if (!s.slv.started) setup(s, c_opt);
}

double superlink_end_flow(const superlink_fields& s, int l, int end) {
  if (!s.slv.started) return 0.0;
  return end == 0 ? s.slv.Qu[l] : s.slv.Qd[l];
}

int superlink_hydraulics(superlink_fields& s, int c_opt, double dt) {
  superlink_solver_state& v = s.slv;
  if (!v.started) setup(s, c_opt);
  const int nl = s.num_superlinks, nj = s.n_sjunc;
  // An end node that follows a superjunction's head keeps the floor through
  // a call (see the passes below); one found below it at the start takes the
  // floor here: the film is the scheme's own water (booked as made), as a
  // dry junction could not give it.
  for (int l = 1; l <= nl; ++l) floor_junction_ends(s, l);
  const double stored_start = superlink_stored_volume(s);
  // The loops over the superlinks take threads only for a network with
  // enough pipe nodes to gain from them: a few pipes beside a large grid
  // would otherwise wake the whole team at every pass for a few microseconds
  // of work.
  long pipe_nodes = 0;
  for (int l = 1; l <= nl; ++l) pipe_nodes += v.numnodes[l];
  const int team = loop_team(pipe_nodes, process_info.pipe_nodes_per_thread);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int l = 1; l <= nl; ++l) begin_superlink(s, l, dt);
  for (int l = 1; l <= nl; ++l) {
    if (end_conditions(s, l) != 0) {
      status_set(4000);
      status.fatal = 1;
      return -1;
    }
  }
  for (int j = 1; j <= nj; ++j) v.H_start[j] = s.sjunc_head[j];
  for (int l = 1; l <= nl; ++l) v.held_u[l] = v.held_d[l] = 0;
  std::fill(v.held_inner.begin(), v.held_inner.end(), 0);
  // Water entering the network at its junctions and nodes in the call.
  double inflow = 0.0, inflow_moved = 0.0;
  for (int j = 1; j <= nj; ++j)
    if (s.bound[j] != 1) inflow += s.superlink_junc_q[j], inflow_moved += std::fabs(s.superlink_junc_q[j]);
  for (int l = 1; l <= nl; ++l)
    for (int k = 2; k <= v.numnodes[l]; ++k) inflow += s.Q_node[k][l], inflow_moved += std::fabs(s.Q_node[k][l]);

  // The step is solved in passes: each linearises the storage about the
  // depths of the one before, until the water stored, taken in and given off
  // agree to a small part of the water moved in the step.
  constexpr int max_passes = 12;
  constexpr double pass_tolerance = 1e-7;
  v.last_passes = 0;
  double last_imbalance = HUGE_VAL;
  for (int pass = 1; pass <= max_passes; ++pass) {
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int l = 1; l <= nl; ++l) {
      continuity_superlink(s, l, dt);
      end_relations(s, l);
    }
    const int w = nj + 1;
    std::fill(v.F.begin(), v.F.end(), 0.0);
    for (int j = 1; j <= nj; ++j) {
      double in_ch = 0.0, in_be = 0.0, out_ch = 0.0, out_al = 0.0;
      // The half of an end pipe next to the superjunction fills and empties
      // with its head (the end node follows the head and has no equation of
      // its own): its water surface joins the superjunction's plan area, and
      // its share of the pipe's volume change the junction's storage.
      double end_area = 0.0, stored = 0.0;
      const bool boundary = s.bound[j] == 1;
      for (int l = 1; l <= nl; ++l) {
        if (s.ds_sjunc[l] == j) {
          in_ch += v.ch_d[l];
          in_be += v.be_d[l];
          if (!boundary) v.F[j * w + s.us_sjunc[l]] -= v.al_d[l];
          const int n = v.numnodes[l];
          if (v.lam_d[l] == 1.0 && s.sjunc_head[j] > v.ds_invert[l])
            end_area += 0.5 * v.at(v.top_width, n, l) * s.dxc[n][l];
          stored += v.end_share_d[l];
        } else if (s.us_sjunc[l] == j) {
          out_ch += v.ch_u[l];
          out_al += v.al_u[l];
          if (!boundary) v.F[j * w + s.ds_sjunc[l]] += v.be_u[l];
          if (v.lam_u[l] == 1.0 && s.sjunc_head[j] > v.us_invert[l])
            end_area += 0.5 * v.at(v.top_width, 1, l) * s.dxc[1][l];
          stored += v.end_share_u[l];
        }
      }
      if (!boundary) {
        const double area = s.sjunc_area[j] + end_area;
        stored += s.sjunc_area[j] * (s.sjunc_head[j] - v.H_start[j]);
        v.row_area[j] = area;
        v.row_stored[j] = stored;
        v.F[j * w + j] += out_al + area / dt - in_be;
        v.B[j] = in_ch + area * s.sjunc_head[j] / dt - stored / dt - out_ch + s.superlink_junc_q[j];
      } else {
        v.F[j * w + j] = 1.0;
        v.B[j] = v.H_fix[j];
      }
    }
    const auto lu_start = std::chrono::steady_clock::now();
    if (ludcmp(v.F, nj, v.indx) != 0)
      return fail_input(4000, "Numerical Recipes run-time error...\nSingular matrix in routine ludcmp_hpz\n"
                              "...now exiting to system...\n");
    lubksb(v.F, nj, v.indx, v.B);
    v.lu_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - lu_start).count();
    v.last_passes = pass;
    v.passes += 1;
    const bool held_changed = hold_short_junctions(s, dt);
    for (int j = 1; j <= nj; ++j)
      s.sjunc_head[j] = v.B[j] < s.sjunc_invert[j] - 0.001 ? s.sjunc_invert[j] : v.B[j];
    int nodes_held = 0;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1) reduction(| : nodes_held)
    for (int l = 1; l <= nl; ++l) {
      recover_superlink(s, l);
      nodes_held |= hold_short_nodes(s, l) ? 1 : 0;
    }
    // A free end (its depth set by the end pipe's normal or critical depth)
    // takes that depth at the new flow: the linear end relation scales the
    // depth of the old flow by new over old, which from a nearly still pipe
    // fills the end node far past the pipe for a first trickle. (On the main
    // thread: the depth routines may report.)
    for (int l = 1; l <= nl; ++l) {
      free_end_depth(s, l, 1, v.Qd[l], s.slink_node_depth[v.numnodes[l] + 1][l]);
      free_end_depth(s, l, 0, v.Qu[l], s.slink_node_depth[1][l]);
      // An end node that follows a superjunction keeps the floor: the
      // junction's row took its storage at the floor (a head below the invert
      // or a trickle's free depth would leave it lower), and otherwise the
      // next call would raise it again with water that no flow brought.
      floor_junction_ends(s, l);
    }
    bool ends_changed = held_changed || nodes_held != 0;
    for (int l = 1; l <= nl; ++l) ends_changed = end_turned(s, l) || ends_changed;
    // The call's imbalance so far against the water it moved.
    double outflow = 0.0, moved = inflow_moved;
    for (int l = 1; l <= nl; ++l) {
      if (s.bound[s.ds_sjunc[l]] == 1) outflow += superlink_boundary_volume(s, l, 1, dt), moved += std::fabs(v.Qd[l]);
      if (s.bound[s.us_sjunc[l]] == 1) outflow += superlink_boundary_volume(s, l, 0, dt), moved += std::fabs(v.Qu[l]);
    }
    const double stored_now = superlink_stored_volume(s);
    const double imbalance = stored_now - stored_start - dt * inflow + outflow;
    const double scale = dt * moved + std::fabs(stored_now - stored_start);
    // Done once the passes agree, or once they stop gaining (what is left
    // then comes from the depth floor and the repairs, not the storage).
    // A pass that held a junction's flows or turned a free end is followed
    // by one with them.
    if (ends_changed) {
      last_imbalance = HUGE_VAL;
      continue;
    }
    if (std::fabs(imbalance) <= pass_tolerance * scale || std::fabs(imbalance) > 0.5 * last_imbalance) break;
    last_imbalance = std::fabs(imbalance);
  }
  return 0;
}

double superlink_boundary_volume(const superlink_fields& s, int l, int end, double dt) {
  if (!s.slv.started) return 0.0;
  const int n = s.slv.numnodes[l];
  if (end == 1) return dt * s.slv.Qd[l] - end_share(s, n, l, n + 1);
  return -dt * s.slv.Qu[l] - end_share(s, 1, l, 1);
}

double superlink_stored_volume(const superlink_fields& s) {
  const superlink_solver_state& v = s.slv;
  if (!v.started) return 0.0;
  double vol = 0.0;
  for (int l = 1; l <= s.num_superlinks; ++l) {
    const int n = v.numnodes[l];
    for (int k = 1; k <= n; ++k)
      vol += pipe_volume(s, k, l, 0.5 * (s.slink_node_depth[k][l] + s.slink_node_depth[k + 1][l]));
    for (int k = 2; k <= n; ++k) vol += s.As[k][l] * s.slink_node_depth[k][l];
  }
  for (int j = 1; j <= s.n_sjunc; ++j)
    if (s.bound[j] != 1) vol += s.sjunc_area[j] * (s.sjunc_head[j] - s.sjunc_invert[j]);
  return vol;
}

double superlink_pipe_flow(const superlink_fields& s, int k, int l) {
  return s.slv.Q[static_cast<size_t>(l) * s.slv.rows + k];
}
