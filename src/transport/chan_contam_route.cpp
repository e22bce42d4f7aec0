// Water-quality routing of one dissolved constituent through the stream
// network over one channel transport interval: upwind advection with the
// volumes the channel routing passed between nodes, dispersion across node
// faces, the node and lake source rates, and the exchange with channel lakes
// and through structures. Adaptive sub-steps keep every node from passing
// more than half its water in one sub-step; each sub-step iterates a
// predictor-corrector on the face fluxes. Called by the channel transport step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "transport/chan_contam_network.h"
#include "transport/transport.h"

using namespace chan_contam_net;

namespace {

void size_array(owning_array<double>& a, int n, const char* name) {
  if (a.data() == nullptr || a.size() != n) a.alloc(n, name);
}

// Gives 0 for a link that maps to no lake in 1..route_lakes. The value holds still through the
// passes of a sub-step, because lake_contam_update runs only after one is accepted.
double lake_conc_of(const model_record* rec, int link) {
  const int lake = rec->lake2link.data() ? rec->lake2link[link] : 0;
  return lake >= 1 && lake <= rec->route_lakes ? rec->lw_conc[lake] : 0.0;
}

}  // namespace

void chan_route_arrays(model_record* rec) {
  const int n = rec->link_node_size > 0 ? rec->link_node_size : 1;
  owning_array<double>* flat_arrays[] = {
      &rec->cw_conc,  &rec->cw_mass,   &rec->cw_disp,  &rec->cw_rate,    &rec->cp_conc,
      &rec->cp_mass,  &rec->cs_conc,   &rec->cs_mass,  &rec->cx_conc,    &rec->cx_mass,
      &rec->cw_cleared, &rec->gw_share, &rec->gw_share_conc, &rec->adv_pred, &rec->disp_pred, &rec->adv_corr, &rec->disp_corr,
      &rec->adv_avg,  &rec->disp_avg, &rec->area_adt, &rec->route_qp, &rec->route_ao,
      &rec->route_a1};
  for (owning_array<double>* a : flat_arrays) size_array(*a, n, "channel constituent work");
  const int rows = rec->maxnodes_plus1 > 0 ? rec->maxnodes_plus1 : 1;
  const int lakes = rec->num_lakes > 0 ? rec->num_lakes : 0;
  owning_array<double>* lake_arrays[] = {&rec->lw_conc, &rec->lw_mass, &rec->lw_rate, &rec->lw_vol,
                                         &rec->lx_conc, &rec->lx_mass, &rec->lw_in,   &rec->lw_out};
  for (owning_array<double>* a : lake_arrays) size_array(*a, lakes, "lake constituent work");
  // chan_contam_route compares these recorded sizes with the model record to see whether the
  // arrays still fit, so they must be set together with the allocation.
  rec->route_nodes = n;
  rec->route_links = rec->num_links;
  rec->route_node_rows = rows;
  rec->route_lakes = lakes;
}

// Copies the interval's volumes and areas from [node][link] tables into the flat order used by the
// flux and update code. Lake and structure links get at least one slot, since their passed volume
// is read there.
void chan_route_take_interval(model_record* rec) {
  for (int n = 1; n <= rec->num_links; ++n)
    for (int j = 1; j <= last_node(rec, n); ++j) {
      const int k = flat(rec, n, j);
      rec->route_qp[k] = rec->qp_vol[j][n];
      rec->route_ao[k] = rec->area_old[j][n];
      rec->route_a1[k] = rec->stream_area[j][n];
    }
}

// Fills A with the advected mass and D with the dispersion rate across the downstream face of a
// node, both positive downstream. A already covers the sub-step h, whereas D is per unit time and
// chan_contam_update multiplies it by h. The face between two links is stored at the last node of
// the upstream link and written by the link below it. Faces that no link writes have to stay zero,
// hence the clearing first.
void chan_contam_fluxes(model_record* rec, const double* c, double h, double dt, double* A,
                        double* D) {
  const int L = rec->num_links;
  const double* E = rec->cw_disp;
  const double* QP = rec->route_qp;
  const double* AO = rec->route_ao;
  std::fill(A, A + rec->route_nodes + 1, 0.0);
  std::fill(D, D + rec->route_nodes + 1, 0.0);
  // The passed volumes belong to the whole interval dt, so a sub-step takes its share: with dt 60
  // and h 15, a volume of 120 counts as 30, and at concentration 2 it carries mass 60.
  const double s = h / dt;
  for (int n = L; n >= 1; --n) {
    const int t = rec->ltype[n];
    if (lake_link(t)) {
      // Channel inflow into the lake, at the last node of each upstream link.
      for (int i = 1; i <= rec->ndep[n]; ++i) {
        const int U = rec->uslinks[n][i];
        if (U < 1 || structure_link(rec->ltype[U]) || lake_link(rec->ltype[U])) continue;
        const int u = flat(rec, U, last_node(rec, U));
        const double q = QP[u];
        // Reverse flow takes the lake's concentration and makes A negative, so the same signed
        // value adds to the channel node and takes from the lake.
        if (q > 1e-16) A[u] = c[u] * q * s;
        else if (q < -1e-16) A[u] = lake_conc_of(rec, n) * q * s;
      }
    } else if (structure_link(t)) {
      // A structure passes what enters it in the same sub-step: the mass
      // leaving the source side arrives on the other side.
      const double q = QP[flat(rec, n, 1)];
      const int U = rec->ndep[n] >= 1 ? rec->uslinks[n][1] : 0;
      const int Dn = rec->dslink[n];
      double conc = 0.0;
      if (q > 1e-16 && U >= 1) {
        if (lake_link(rec->ltype[U])) conc = lake_conc_of(rec, U);
        else if (ordinary_link(rec->ltype[U])) conc = c[flat(rec, U, last_node(rec, U))];
      } else if (q <= -1e-16 && Dn >= 1) {
        if (lake_link(rec->ltype[Dn])) conc = lake_conc_of(rec, Dn);
        else if (ordinary_link(rec->ltype[Dn])) conc = c[flat(rec, Dn, 1)];
      }
      const double a = conc * q * s;
      for (int j = 1; j <= last_node(rec, n); ++j) A[flat(rec, n, j)] = a;
      // The upstream link subtracts this value at its last node while the link below reads the
      // structure's own slot, so both sides book the same mass.
      if (U >= 1) A[flat(rec, U, last_node(rec, U))] = a;
    } else {
      const double dx = rec->link_dx[n];
      for (int j = rec->nx[n]; j >= 2; --j) {
        const int k = flat(rec, n, j);
        const double q = QP[k - 1];
        A[k - 1] = (q >= 0.0 ? c[k - 1] : c[k]) * q * s;
        // A dry node on either side blocks dispersion, and the smaller coefficient-area product
        // governs the face. Concentrations 3 and 1, products 10 and 4 and dx 100 give 2 * 4 / 100
        // = 0.08 per unit time.
        if (AO[k - 1] > 0.0 && AO[k] > 0.0)
          D[k - 1] = (c[k - 1] - c[k]) * std::min(E[k - 1] * AO[k - 1], E[k] * AO[k]) / dx;
      }
      const int k1 = flat(rec, n, 1);
      for (int i = 1; i <= rec->ndep[n]; ++i) {
        const int U = rec->uslinks[n][i];
        if (U < 1 || structure_link(rec->ltype[U])) continue;
        const int u = flat(rec, U, last_node(rec, U));
        const double q = QP[u];
        if (lake_link(rec->ltype[U])) {
          // Lake outflow: the volume the lake passed to this link, at the
          // lake link's last node.
          if (q > 1e-16) A[u] = lake_conc_of(rec, U) * q * s;
          else if (q < -1e-16) A[u] = c[k1] * q * s;
          continue;
        }
        A[u] = (q >= 0.0 ? c[u] : c[k1]) * q * s;
        if (AO[u] > 0.0 && AO[k1] > 0.0)
          D[u] = (c[u] - c[k1]) * std::min(E[u] * AO[u], E[k1] * AO[k1]) / dx;
      }
    }
  }
}

// Applies one sub-step's balance in place, so c and m must hold the start-of-sub-step state on
// entry. Volumes come from area_adt, which has to be advanced to the end of the sub-step
// beforehand.
void chan_contam_update(model_record* rec, double* c, double* m, const double* A, const double* D,
                        double h) {
  const double* r = rec->cw_rate;
  double* cleared = rec->cw_cleared;
  const double* area = rec->area_adt;
  for (int n = 1; n <= rec->num_links; ++n) {
    if (!ordinary_link(rec->ltype[n])) continue;
    const double dx = rec->link_dx[n];
    for (int j = 1; j <= rec->nx[n]; ++j) {
      const int k = flat(rec, n, j);
      double change;
      if (j == 1) {
        change = h * (r[k] - D[k]) - A[k];
        for (int i = 1; i <= rec->ndep[n]; ++i) {
          const int U = rec->uslinks[n][i];
          if (U < 1) continue;
          const int u = flat(rec, U, last_node(rec, U));
          change += A[u] + h * D[u];
        }
      } else {
        change = h * (D[k - 1] - D[k] + r[k]) + (A[k - 1] - A[k]);
      }
      m[k] += change;
      const double V = area[k] * dx;
      cleared[k] = 0.0;
      if (V >= 1e-16) {
        c[k] = m[k] / V;
      } else {
        // A node without water cannot hold a concentration, so its mass moves to cleared. Each
        // call overwrites that value, and the caller sums what the last pass left.
        cleared[k] = m[k];
        m[k] = 0.0;
        c[k] = 0.0;
      }
    }
  }
}

// Books the accepted face masses on the lakes, reading the slots that chan_contam_fluxes filled.
// Concentrations follow in a second loop, because several links may map to one lake and its mass
// must be complete first.
void lake_contam_update(model_record* rec, const double* A, double h) {
  if (rec->route_lakes < 1) return;
  for (int k = 1; k <= rec->num_links; ++k) {
    if (!lake_link(rec->ltype[k])) continue;
    const int lake = rec->lake2link.data() ? rec->lake2link[k] : 0;
    if (lake < 1 || lake > rec->route_lakes) continue;
    for (int i = 1; i <= rec->ndep[k]; ++i) {
      const int U = rec->uslinks[k][i];
      if (U < 1 || lake_link(rec->ltype[U])) continue;
      const double a = A[flat(rec, U, last_node(rec, U))];
      rec->lw_mass[lake] += a;
      rec->lw_in[lake] += a;
    }
    const int Dn = rec->dslink[k];
    if (Dn >= 1 && !lake_link(rec->ltype[Dn])) {
      const double a = A[flat(rec, k, last_node(rec, k))];
      rec->lw_mass[lake] -= a;
      rec->lw_out[lake] += a;
    }
  }
  for (int lake = 1; lake <= rec->route_lakes; ++lake) {
    rec->lw_mass[lake] += rec->lw_rate[lake] * h;
    const double v = rec->lw_vol[lake];
    // A lake without water holds its mass at no defined concentration: 0.
    rec->lw_conc[lake] = v > 1e-16 ? rec->lw_mass[lake] / v : 0.0;
  }
}

namespace {

template <class F>
void for_ordinary_nodes(const model_record* rec, F f) {
  for (int n = rec->num_links; n >= 1; --n) {
    if (!ordinary_link(rec->ltype[n])) continue;
    for (int j = rec->nx[n]; j >= 1; --j) f(n, j, flat(rec, n, j));
  }
}

// Largest fraction of its water volume that a node passes in a sub-step of h.
double largest_outflow_fraction(const model_record* rec, double h, double dt) {
  double f = 0.0;
  const double* QP = rec->route_qp;
  for_ordinary_nodes(rec, [&](int n, int j, int k) {
    const double V = rec->area_adt[k] * rec->link_dx[n];
    double out = std::max(QP[k], 0.0);
    if (j > 1) {
      out += std::max(-QP[k - 1], 0.0);
    } else {
      for (int i = 1; i <= rec->ndep[n]; ++i) {
        const int U = rec->uslinks[n][i];
        if (U >= 1) out += std::max(-QP[flat(rec, U, last_node(rec, U))], 0.0);
      }
    }
    const double q = out * h / dt;
    double fr;
    // A node almost dry now but wet at the end of the interval gets the fixed fraction 5, which
    // asks the caller for a tenth of the sub-step. If it stays dry, the passed volume itself
    // serves as the measure.
    if (V > 1e-6) fr = q / V;
    else if (rec->route_a1[k] * rec->link_dx[n] > 1e-6) fr = 5.0;
    else fr = q;
    f = std::max(f, fr);
  });
  return f;
}

void limit_concentrations(const model_record* rec, double* c) {
  for_ordinary_nodes(rec, [&](int, int, int k) {
    if (c[k] < -1e-16) c[k] = 0.0;
  });
}

}  // namespace

// Takes the constituent from the cw_ and lw_ work arrays and leaves the routed state in them.
// Returns 0 when the interval is done or dt is not positive, and 4000 when the sub-step would fall
// below 0.001.
int chan_contam_route(model_record* rec, int constituent, double dt, double h_start) {
  (void)constituent;
  if (rec->route_nodes < rec->link_node_size || rec->route_links != rec->num_links ||
      rec->route_lakes != std::max(rec->num_lakes, 0) || rec->cw_conc.data() == nullptr)
    chan_route_arrays(rec);
  if (!(dt > 0.0)) return 0;
  const bool lakes = rec->route_lakes >= 1 && rec->lake_volume.data() != nullptr &&
                     rec->lake_volume_old.data() != nullptr;
  double* wc = rec->cw_conc;
  double* wm = rec->cw_mass;
  double* pc = rec->cp_conc;
  double* pm = rec->cp_mass;
  double* sc = rec->cs_conc;
  double* sm = rec->cs_mass;
  // The start state is kept aside because a restart discards all sub-steps of the interval,
  // including the accepted ones.
  for_ordinary_nodes(rec, [&](int, int, int k) {
    rec->cx_conc[k] = wc[k];
    rec->cx_mass[k] = wm[k];
  });
  chan_route_take_interval(rec);
  for (int l = 1; l <= rec->route_lakes; ++l) {
    rec->lx_conc[l] = rec->lw_conc[l];
    rec->lx_mass[l] = rec->lw_mass[l];
  }
  double h = h_start > 0.0 ? std::min(h_start, dt) : dt;
  rec->route_restarts = 0;
  for (;;) {
    // (Re)start of the interval: state, time, areas and lake volumes.
    for_ordinary_nodes(rec, [&](int, int, int k) {
      wc[k] = rec->cx_conc[k];
      wm[k] = rec->cx_mass[k];
      rec->area_adt[k] = rec->route_ao[k];
    });
    for (int l = 1; l <= rec->route_lakes; ++l) {
      rec->lw_conc[l] = rec->lx_conc[l];
      rec->lw_mass[l] = rec->lx_mass[l];
      rec->lw_in[l] = rec->lw_out[l] = 0.0;
      rec->lw_vol[l] = lakes ? rec->lake_volume_old[l] : 0.0;
    }
    rec->route_start_h = h;
    rec->route_substeps = 0;
    rec->route_corrector_passes = 0;
    double cleanup = 0.0, R = dt, hs = h;
    bool restart = false;
    while (R > 1e-16) {
      for_ordinary_nodes(rec, [&](int, int, int k) {
        pc[k] = sc[k] = wc[k];
        pm[k] = sm[k] = wm[k];
      });
      const double f = largest_outflow_fraction(rec, h, dt);
      // The fraction of a wet node grows in proportion to h, so scaling by 0.5 / f brings it to
      // one half: h 60 with f 1.5 becomes 20. The floor of 0.1 wins over that limit, and h never
      // grows within a call.
      if (f > 0.5 && h > 0.1) h = std::max(h * 0.5 / f, 0.1);
      // The last sub-step ends at the end of the interval.
      hs = (h >= R || R - h < 1e-9 * dt) ? R : h;
      R -= hs;
      const bool last = R <= 1e-16;
      for_ordinary_nodes(rec, [&](int, int, int k) {
        rec->area_adt[k] = last ? rec->route_a1[k]
                                : rec->area_adt[k] + (rec->route_a1[k] - rec->route_ao[k]) * hs / dt;
      });
      for (int l = 1; lakes && l <= rec->route_lakes; ++l)
        rec->lw_vol[l] = last ? rec->lake_volume[l]
                              : rec->lw_vol[l] + (rec->lake_volume[l] - rec->lake_volume_old[l]) * hs / dt;
      // Predictor from the start-of-sub-step concentrations.
      chan_contam_fluxes(rec, wc, hs, dt, rec->adv_pred, rec->disp_pred);
      chan_contam_update(rec, pc, pm, rec->adv_pred, rec->disp_pred, hs);
      limit_concentrations(rec, pc);
      // Corrector: fluxes averaged between the previous estimate and the
      // latest one; the two flux buffers trade places every pass.
      double* prev_a = rec->adv_pred;
      double* prev_d = rec->disp_pred;
      double* new_a = rec->adv_corr;
      double* new_d = rec->disp_corr;
      int c = 0;
      for (;;) {
        ++c;
        chan_contam_fluxes(rec, pc, hs, dt, new_a, new_d);
        for (int k = 0; k <= rec->route_nodes; ++k) {
          // The average replaces the fresh flux and becomes the next pass's previous estimate:
          // previous 10 and latest 14 give 12, and a next latest of 13 gives 12.5.
          new_a[k] = 0.5 * (prev_a[k] + new_a[k]);
          new_d[k] = 0.5 * (prev_d[k] + new_d[k]);
        }
        chan_contam_update(rec, sc, sm, new_a, new_d, hs);
        double change = 0.0;
        for_ordinary_nodes(rec, [&](int, int, int k) {
          // The change is measured before pc takes the new estimate. Then sc and sm return to the
          // start-of-sub-step state, otherwise the next pass would add its change on top of this
          // one.
          change = std::max(change, std::fabs(sc[k] - pc[k]));
          pc[k] = sc[k] < -1e-16 ? 0.0 : sc[k];
          pm[k] = sm[k];
          sc[k] = wc[k];
          sm[k] = wm[k];
        });
        std::swap(prev_a, new_a);
        std::swap(prev_d, new_d);
        if (change <= 1e-6 || c > 100) break;
      }
      // After the swap prev_a holds the averaged fluxes that the final update used, so lakes and
      // channel nodes book the same mass.
      const double* avg_a = prev_a;
      rec->route_corrector_passes += c;
      bool negative = false;
      for_ordinary_nodes(rec, [&](int, int, int k) {
        if (pm[k] < -1e-6) negative = true;
      });
      if (negative) {
        // Halves the sub-step actually taken, not the nominal one: with h 20 shortened to a
        // remainder of 8, the retry starts at 4.
        h = hs * 0.5;
        if (h < 0.001) {
          fail_input(4000,
                     "The channel water quality routing time step is getting really small\n"
                     "less than 1/1000 of a second\n"
                     "Program stopped.\n");
          return 4000;
        }
        ++rec->route_restarts;
        restart = true;
        break;
      }
      // A corrector that did not settle halves the sub-step once.
      if (R > 1e-16 && c > 100 && h > 0.1) h *= 0.5;
      for_ordinary_nodes(rec, [&](int, int, int k) {
        wc[k] = pc[k];
        wm[k] = pm[k];
        cleanup += rec->cw_cleared[k];
      });
      ++rec->route_substeps;
      if (lakes) lake_contam_update(rec, avg_a, hs);
      // Only the last sub-step's averaged fluxes are kept, not a sum over the interval.
      if (R <= 1e-16) std::copy(avg_a, avg_a + rec->route_nodes + 1, rec->adv_avg.data());
    }
    if (restart) continue;
    rec->route_last_h = hs;
    rec->route_cleanup = cleanup;
    return 0;
  }
}
