// Fine sediment (wash load) in channels and lakes: lateral inflow, upwind
// advection node to node limited by the sediment the donor holds (a
// predictor and a corrector pass averaged), node concentrations, and the
// exchange, overland inflow and settling of the channel lakes.
#include <algorithm>
#include <cmath>

#include "base/base.h"
#include "channel/channel.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Water volumes and concentrations below this size are treated as zero, which also keeps the
// divisions by water volume defined.
constexpr double tiny = 1e-16;

// Thin view of the record with the index rules shared by the routines below. It owns nothing, so
// it can be built anew for each step.
struct wash_net {
  model_record* rec;
  // Number of fine classes. Arrays by fine index use 1..nf, with the total in 0.
  int nf;
  // With maxnodes_plus1 = 11, node 3 of link 2 is row 2 * 11 + 3 = 25.
  int flat(int link, int j) const { return link * rec->maxnodes_plus1 + j; }
  // Never below 1, so that a link without nodes of its own, such as a lake, still has one face to
  // carry its outflow.
  int last_node(int link) const { return rec->nx[link] >= 1 ? rec->nx[link] : 1; }
  bool valid(int link) const { return link >= 1 && link <= rec->num_links; }
  // Face j lies on the downstream side of node j. The value is the step's water volume through it,
  // positive downstream.
  double face(int link, int j) const { return rec->qp_vol_sed[j][link]; }
  double water(int link, int j) const { return rec->stream_area[j][link] * rec->link_dx[link]; }
  int lake_of(int link) const { return rec->lake2link ? rec->lake2link[link] : 0; }
  bool lake_ok(int link) const { return lake_of(link) >= 1 && rec->SS_vol_lake; }
};

// Donor of a face: a node's concentration and volume, or a lake's.
struct donor {
  // Both pointers are borrowed rows indexed by fine class. A default donor has neither, and
  // limited then returns no flux.
  const double* c = nullptr;
  const double* m = nullptr;
  bool ok() const { return c && m; }
};

donor node_donor(const wash_net& w, double** conc, double*** mass, int link, int j) {
  return {conc[w.flat(link, j)], mass[j][link]};
}

// Reads the lake stores of the record itself, so the predictor and the corrector pass both see the
// lake as it was before this step's exchange.
donor lake_donor(const wash_net& w, int lake_link) {
  if (!w.lake_ok(lake_link)) return {};
  const int L = w.lake_of(lake_link);
  return {w.rec->SS_conc_vol_lake[L], w.rec->SS_vol_lake[L]};
}

// A structure link stores no sediment and cannot be a donor, so it yields an empty one.
donor any_donor(const wash_net& w, double** conc, double*** mass, int link, int j) {
  if (chan_lake_like(w.rec->ltype[link])) return lake_donor(w, link);
  if (w.rec->ltype[link] & 64) return {};
  return node_donor(w, conc, mass, link, j);
}

// Flux of water volume v through a face with donor d, limited by what the
// donor holds less what was drawn from it already (drawn may be null).
double limited(const donor& d, int o, double v, double* drawn) {
  if (!d.ok()) return 0.0;
  // With 5 m3 held and 3 already drawn, 2 are left. Concentration 0.01 and v = -400 ask for -4,
  // which becomes -2, and the drawn amount rises to 5.
  const double avail = std::max(0.0, d.m[o] - (drawn ? drawn[o] : 0.0));
  double f = d.c[o] * v;
  if (f > avail) f = avail;
  if (f < -avail) f = -avail;
  // Sediment must move the way the water does; a slightly negative concentration would otherwise
  // send it against the flow.
  if (v >= 0.0 && f < 0.0) f = 0.0;
  if (v < 0.0 && f > 0.0) f = 0.0;
  if (drawn) drawn[o] += std::fabs(f);
  return f;
}

// Faces of a structure link s; up is the link above (its first upstream
// link), down the link below (or 0). drawn_down tracks draws on the donor below.
void structure_faces(const wash_net& w, double** conc, double*** mass, double** flux, int s,
                     double* drawn_down) {
  model_record* rec = w.rec;
  const int ns = w.last_node(s);
  const int up = rec->ndep[s] >= 1 ? rec->uslinks[s][1] : 0;
  const int down = rec->dslink[s];
  const double v1 = w.face(s, 1);
  // Cleared first, so that each early return below leaves the structure and the face above it
  // without flux.
  for (int k = 1; k <= ns; ++k)
    for (int o = 0; o <= w.nf; ++o) flux[w.flat(s, k)][o] = 0.0;
  if (w.valid(up))
    for (int o = 0; o <= w.nf; ++o) flux[w.flat(up, w.last_node(up))][o] = 0.0;
  if (std::fabs(v1) < tiny) return;
  donor d;
  double* drawn = nullptr;
  // The sign at node 1 picks one donor for the whole structure. Only water flowing back draws on
  // the shared account, because the donor below may feed several upstream links in the same pass.
  if (v1 >= tiny) {
    if (w.valid(up)) d = any_donor(w, conc, mass, up, w.last_node(up));
  } else if (w.valid(down)) {
    d = any_donor(w, conc, mass, down, 1);
    drawn = drawn_down;
  }
  if (!d.ok()) return;
  for (int o = 1; o <= w.nf; ++o) {
    // Each node's flux is limited by the donor; the donor gives the largest once.
    double largest = 0.0;
    // The nodes of a structure hand on the same sediment one after the other, so their fluxes are
    // not added up against the donor.
    for (int k = 1; k <= ns; ++k) {
      const double f = limited(d, o, w.face(s, k), nullptr);
      flux[w.flat(s, k)][o] = f;
      largest = std::max(largest, std::fabs(f));
    }
    if (drawn) {
      const double avail = std::max(0.0, d.m[o] - drawn[o]);
      if (largest > avail) {
        // Scaling keeps the proportions between nodes. With 5 m3 held, 3 drawn and fluxes of -4
        // and -3, the 2 m3 left give a scale of 0.5, fluxes of -2 and -1.5, and a charge of 2.
        const double scale = largest > 0.0 ? avail / largest : 0.0;
        for (int k = 1; k <= ns; ++k) flux[w.flat(s, k)][o] *= scale;
      }
      drawn[o] += std::min(largest, avail);
    }
  }
  // The link above loses exactly what passes the structure's last node, which is what the link
  // below receives; without this copy the sediment would not balance.
  if (w.valid(up))
    for (int o = 1; o <= w.nf; ++o) flux[w.flat(up, w.last_node(up))][o] = flux[w.flat(s, ns)][o];
}

// Faces of the upstream links h of link `below` (routed or lake), where the
// node drawn from when flow turns back is `back` (node 1 of below or the lake).
void junction_faces(const wash_net& w, double** conc, double*** mass, double** flux, int below,
                    const donor& back) {
  model_record* rec = w.rec;
  // Scratch row shared through the record and reset for each junction, so its content means
  // something only within this call.
  double* drawn = rec->wash_drawn;
  for (int o = 0; o <= w.nf; ++o) drawn[o] = 0.0;
  for (int k = 1; k <= rec->ndep[below]; ++k) {
    const int h = rec->uslinks[below][k];
    if (!w.valid(h)) continue;
    const int lt = rec->ltype[h];
    if (lt & 64) {
      structure_faces(w, conc, mass, flux, h, drawn);
      continue;
    }
    const int lh = w.last_node(h);
    const int idx = w.flat(h, lh);
    const double v = w.face(h, lh);
    donor up = chan_lake_like(lt) ? lake_donor(w, h) : node_donor(w, conc, mass, h, lh);
    // Downstream flow from one lake straight into another carries no fines; lake_wash_exchange
    // skips such pairs as well.
    if (chan_lake_like(lt) && chan_lake_like(rec->ltype[below])) up = {};
    for (int o = 1; o <= w.nf; ++o) {
      double f = 0.0;
      if (v > tiny) f = limited(up, o, v, nullptr);
      else if (v < -tiny) f = limited(back, o, v, drawn);
      flux[idx][o] = f;
    }
  }
}

void wash_face_fluxes(const wash_net& w, double** conc, double*** mass, double** flux) {
  model_record* rec = w.rec;
  const int links = rec->num_links;
  // Everything is cleared first because faces that no branch below visits must read as zero.
  for (int l = 0; l <= links; ++l)
    for (int j = 0; j <= rec->maxnodes_plus1; ++j)
      for (int o = 0; o <= w.nf; ++o) flux[w.flat(l, j)][o] = 0.0;
  // Each link fills its inner faces and the last faces of the links above it. The outlet has no
  // link below and is handled on its own.
  for (int l = links; l >= 1; --l) {
    const int lt = rec->ltype[l];
    if (chan_lake_like(lt)) {
      if (w.lake_ok(l)) junction_faces(w, conc, mass, flux, l, lake_donor(w, l));
      continue;
    }
    if (lt & 64) {
      // A structure at the outlet has no link below to visit it.
      if (l == links) structure_faces(w, conc, mass, flux, l, nullptr);
      continue;
    }
    const int n = rec->nx[l];
    if (l == links && n >= 1) {
      const int idx = w.flat(l, n);
      for (int o = 1; o <= w.nf; ++o) {
        double f = conc[idx][o] * w.face(l, n);
        // The outlet only lets sediment out: reversed flow gives 0, and outflow is capped by what
        // the last node holds.
        f = std::max(0.0, std::min(f, mass[n][l][o]));
        flux[idx][o] = f;
      }
    }
    for (int j = n; j >= 2; --j) {
      const double v = w.face(l, j - 1);
      const int idx = w.flat(l, j - 1);
      for (int o = 1; o <= w.nf; ++o) {
        double f;
        // Upwind choice between nodes j - 1 and j. With v = 50, concentration 0.02 and 0.8 m3
        // held, 1.0 is cut to 0.8; with v = -50, node j at 0.01 holding 0.3 gives -0.3 instead of
        // -0.5.
        if (v >= 0.0) f = std::min(conc[idx][o] * v, std::max(0.0, mass[j - 1][l][o]));
        else f = std::max(conc[w.flat(l, j)][o] * v, -std::max(0.0, mass[j][l][o]));
        flux[idx][o] = f;
      }
    }
    if (n >= 1 && rec->ndep[l] >= 1) junction_faces(w, conc, mass, flux, l, node_donor(w, conc, mass, l, 1));
  }
  // Totals are summed after all links are done, since a junction writes to faces that belong to
  // other links.
  for (int l = 1; l <= links; ++l)
    for (int j = 1; j <= rec->maxnodes_plus1; ++j) {
      double* f = flux[w.flat(l, j)];
      f[0] = 0.0;
      for (int o = 1; o <= w.nf; ++o) f[0] += f[o];
    }
}

// Node volumes and concentrations from a set of face fluxes. With book set,
// what a dry or negative node loses on clearing goes to the clean-up total.
void wash_node_update(const wash_net& w, double** conc, double*** mass, double** flux, bool book) {
  // Adds inflow less outflow to the volumes passed in, then derives the concentrations. The
  // predictor passes its copies, the corrector the real stores.
  model_record* rec = w.rec;
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) {
      const int idx = w.flat(l, j);
      const double water = w.water(l, j);
      double* m = mass[j][l];
      m[0] = 0.0;
      conc[idx][0] = 0.0;
      for (int o = 1; o <= w.nf; ++o) {
        double net = 0.0;
        // Node 1 takes the last faces of all upstream links, every other node the face just above
        // it. Inflows of 0.4 and 0.1 with an outflow of 0.3 raise the volume by 0.2.
        if (j == 1) {
          for (int k = 1; k <= rec->ndep[l]; ++k) {
            const int h = rec->uslinks[l][k];
            if (w.valid(h)) net += flux[w.flat(h, w.last_node(h))][o];
          }
        } else {
          net = flux[w.flat(l, j - 1)][o];
        }
        net -= flux[idx][o];
        m[o] += net;
        double c = water >= tiny ? m[o] / water : 0.0;
        // A node can give through more than one face, each limited on its own, so its volume may
        // end below zero. Both cases are set to zero and the removed volume is booked with its
        // sign: clearing -0.2 m3 adds -0.2 to the clean-up total.
        if (water < tiny || c < -tiny) {
          if (book) {
            rec->chan_wash_cleanup[o] += m[o];
            rec->chan_wash_cleanup[0] += m[o];
          }
          m[o] = 0.0;
          c = 0.0;
        }
        conc[idx][o] = c;
        m[0] += m[o];
        conc[idx][0] += c;
      }
    }
  }
}

// Brings the cells' lateral volumes into the nodes before any flux is formed, so that the step can
// already carry them on. v is negative where water spilled over the bank. A dry node keeps its
// volume here but shows concentration 0.
void add_wash_inflow(const wash_net& w) {
  model_record* rec = w.rec;
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) {
      const int idx = w.flat(l, j);
      const double water = w.water(l, j);
      double* m = rec->ch_wash_vol[j][l];
      for (int o = 1; o <= w.nf; ++o) {
        const double v = rec->qlat_sed[j][l][rec->ov_sed->sed_class[o]];
        m[o] += v;
        m[0] += v;
        rec->SS_node_conc_vol[idx][o] = water > tiny ? m[o] / water : 0.0;
      }
      rec->SS_node_conc_vol[idx][0] = water > tiny ? m[0] / water : 0.0;
    }
  }
}

void lake_wash_settling(const wash_net& w, double dt) {
  model_record* rec = w.rec;
  if (rec->num_lake_cells && rec->lake_mask) {
    for (int L = 0; L <= rec->num_lakes && L <= rec->num_active_cells; ++L) rec->num_lake_cells[L] = 0;
    for (int i = 1; i <= rec->num_active_cells; ++i) {
      const int L = rec->lake_mask[i];
      // The extra test against the number of active cells guards the array bound, as the array is
      // sized by cells.
      if (L >= 1 && L <= rec->num_lakes && L <= rec->num_active_cells) ++rec->num_lake_cells[L];
    }
  }
  for (int L = 1; L <= rec->num_lakes; ++L) {
    const double area = rec->lake_area ? rec->lake_area[L] : 0.0;
    for (int o = 1; o <= w.nf; ++o) {
      // Water volume cleared in the step: dt 10, velocity 0.0001 and area 2000 give 2 m3, which at
      // a concentration of 0.005 settles 0.01 m3. A lake without a known area settles nothing.
      rec->lake_settle_vol[o] = dt * rec->settling_vel[rec->ov_sed->sed_class[o]] * area;
      const double s = rec->lake_settle_vol[o] * rec->SS_conc_vol_lake[L][o];
      rec->SS_vol_lake_settled[L][o] = std::max(0.0, std::min(s, rec->SS_vol_lake[L][o]));
    }
  }
}

void lake_wash_exchange(const wash_net& w) {
  model_record* rec = w.rec;
  double** flux = rec->advect_flux;
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!chan_lake_like(rec->ltype[l]) || !w.lake_ok(l)) continue;
    const int L = w.lake_of(l);
    // Fluxes keep their sign, so a reversed flow lowers both the lake store and its channel inflow
    // total.
    for (int k = 1; k <= rec->ndep[l]; ++k) {
      const int h = rec->uslinks[l][k];
      if (!w.valid(h) || chan_lake_like(rec->ltype[h])) continue;
      const double* f = flux[w.flat(h, w.last_node(h))];
      for (int o = 1; o <= w.nf; ++o) {
        rec->SS_vol_lake[L][o] += f[o];
        rec->SS_vol_lake[L][0] += f[o];
        rec->SS_vol_chan_to_lake[L][o] += f[o];
        rec->SS_vol_chan_to_lake[L][0] += f[o];
      }
    }
    const int d = rec->dslink[l];
    if (w.valid(d) && chan_lake_like(rec->ltype[d])) continue;
    // The lake's own last face was filled when the link below was visited, and it is taken off
    // with its sign in the same way.
    const double* f = flux[w.flat(l, w.last_node(l))];
    for (int o = 1; o <= w.nf; ++o) {
      rec->SS_vol_lake[L][o] -= f[o];
      rec->SS_vol_lake[L][0] -= f[o];
      rec->SS_vol_lake_to_chan[L][o] += f[o];
      rec->SS_vol_lake_to_chan[L][0] += f[o];
    }
  }
  for (int L = 1; L <= rec->num_lakes; ++L) {
    const double vol = rec->lake_volume ? rec->lake_volume[L] : 0.0;
    // The totals are rebuilt from the classes here, after the overland inflow and settling have
    // changed them.
    rec->SS_vol_lake[L][0] = 0.0;
    rec->SS_conc_lake[L][0] = 0.0;
    for (int o = 1; o <= w.nf; ++o) {
      const int cls = rec->ov_sed->sed_class[o];
      double& v = rec->SS_vol_lake[L][o];
      v += rec->sed_vol_overland_to_lake[L][cls];
      // Settling takes at most what the lake holds.
      double& settled = rec->SS_vol_lake_settled[L][o];
      // The amount was worked out before this step's exchange, so it is capped again: 0.5 m3 due
      // to settle from 0.3 m3 left becomes 0.3, and the lake ends at 0.
      settled = std::max(0.0, std::min(settled, v));
      v -= settled;
      rec->SS_vol_lake[L][0] += v;
      // This volume per volume is what lake_donor offers in the next step; SS_conc_lake below is
      // the same concentration converted to mass. Both are 0 for an empty lake.
      rec->SS_conc_vol_lake[L][o] = vol > tiny ? v / vol : 0.0;
      rec->SS_conc_lake[L][o] = vol > tiny ? v * 998200.0 * rec->ov_sed->sed_sg[cls] / vol : 0.0;
      rec->SS_conc_lake[L][0] += rec->SS_conc_lake[L][o];
    }
    rec->SS_conc_vol_lake[L][0] = vol > tiny ? rec->SS_vol_lake[L][0] / vol : 0.0;
  }
}

}  // namespace

// The step must be longer than zero because fluxes are divided by dt below. qlat_sed and the face
// water volumes have to be complete before the call.
void chan_susp_sed_transport(model_record* rec, double dt) {
  if (!rec->ch_wash_vol || !rec->advect_flux || dt <= 0.0 || !rec->qp_vol_sed) return;
  wash_net w{rec, rec->num_fine_classes};
  add_wash_inflow(w);
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j)
      for (int o = 0; o <= w.nf; ++o) {
        // The predictor works on copies, so the real stores keep their state after the inflow
        // until the averaged fluxes are applied to them.
        rec->temp_conc[w.flat(l, j)][o] = rec->SS_node_conc_vol[w.flat(l, j)][o];
        rec->temp_mass[j][l][o] = rec->ch_wash_vol[j][l][o];
      }
  }
  wash_face_fluxes(w, rec->SS_node_conc_vol, rec->ch_wash_vol, rec->temp_flux);
  // Nothing is booked for the predictor: its clean-up touches only the copies, and booking it
  // would count the same volume twice.
  wash_node_update(w, rec->temp_conc, rec->temp_mass, rec->temp_flux, false);
  wash_face_fluxes(w, rec->temp_conc, rec->temp_mass, rec->advect_flux);
  const int last = rec->num_links;
  const int outlet = w.last_node(last);
  for (int l = 1; l <= last; ++l)
    for (int j = 1; j <= rec->maxnodes_plus1; ++j) {
      const int idx = w.flat(l, j);
      double* a = rec->advect_flux[idx];
      a[0] = 0.0;
      rec->qsmax[idx][0] = 0.0;
      for (int o = 1; o <= w.nf; ++o) {
        // Mean of the two passes: 0.8 and 0.6 m3 give 0.7, and with dt 10 a rate of 0.07 m3/s. The
        // average replaces the corrector flux, and the later steps use only that.
        a[o] = 0.5 * (rec->temp_flux[idx][o] + a[o]);
        a[0] += a[o];
        rec->qsmax[idx][o] = a[o] / dt;
        rec->qsmax[idx][0] += rec->qsmax[idx][o];
      }
    }
  rec->wash_out_rate[0] = 0.0;
  for (int o = 1; o <= w.nf; ++o) {
    // The outlet is the last node of the highest-numbered link; book_step turns these rates into
    // volumes.
    rec->wash_out_rate[o] = rec->qsmax[w.flat(last, outlet)][o];
    rec->wash_out_rate[0] += rec->wash_out_rate[o];
  }
  // The real stores change only once, by the averaged fluxes, and here the cleared volumes do
  // count.
  wash_node_update(w, rec->SS_node_conc_vol, rec->ch_wash_vol, rec->advect_flux, true);
  for (int l = 1; l <= last; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) {
      const int idx = w.flat(l, j);
      const double water = w.water(l, j);
      rec->chan_sed_conc[idx][0] = 0.0;
      for (int o = 1; o <= w.nf; ++o) {
        const int cls = rec->ov_sed->sed_class[o];
        const double c = water > tiny ? rec->sed_density[cls] * rec->ch_wash_vol[j][l][o] / water : 0.0;
        // Stored by sediment class and not by fine index, with the sum over the fines in element
        // 0.
        rec->chan_sed_conc[idx][cls] = c;
        rec->chan_sed_conc[idx][0] += c;
      }
    }
  }
  if (rec->chan_lake_flag && rec->num_lakes >= 1 && rec->SS_vol_lake) {
    // Settling comes first because it uses the lake concentrations from before the exchange, and
    // the exchange then caps and removes the settled volume.
    lake_wash_settling(w, dt);
    lake_wash_exchange(w);
  }
}
