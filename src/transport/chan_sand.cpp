// Sand in channels: the carrying capacity of every node by Yang's unit
// stream-power equation, the node-to-node movement of the loose sand and of
// the erodible bed in the direction of flow (through structures, into lakes,
// out of the network), and the bed elevation of erodible trapezoid nodes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/base.h"
#include "channel/channel.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Depths, discharges, lengths and areas at or near this size count as zero, which keeps them out
// of divisions and logarithms.
constexpr double tiny = 1e-16;

// A view of the record for one step; it owns nothing. Record tables are indexed [node][link],
// while flat() gives the single index used by sand_qs and qsmax.
struct network {
  model_record* rec;
  int last_link;
  int last_nodes;  // node count of the outlet link; one for a lake or structure there

  bool outlet(int link, int j) const { return link == last_link && j == last_nodes; }
  int flat(int link, int j) const { return link * rec->maxnodes_plus1 + j; }
  double depth(int link, int j) const { return rec->chan_depth[j][link]; }
  double stage(int link, int j) const { return rec->bel[j][link] + rec->chan_depth[j][link]; }
  bool valid(int link) const { return link >= 1 && link <= last_link; }
};

// Water-surface slope of node j of a routed link.
double energy_slope(const network& nw, int link, int j, double previous) {
  model_record* rec = nw.rec;
  const double dx = rec->link_dx[link];
  const int n = rec->nx[link];
  // The slope is positive where the water surface falls downstream. Its sign does not steer the
  // sand, since yang_sand_ppm uses the absolute value and the direction comes from the discharge.
  if (j < n) return (nw.stage(link, j) - nw.stage(link, j + 1)) / dx;
  // The outlet has no node below it, so the bed slope from the node above replaces the surface
  // slope. A one-node link reaches back to the last node of its first upstream link, half of each
  // link's length away.
  if (nw.outlet(link, j)) {
    if (j > 1) return (rec->bel[j - 1][link] - rec->bel[j][link]) / dx;
    if (rec->ndep[link] >= 1) {
      const int u = rec->uslinks[link][1];
      const int nu = rec->nx[u];
      if (nu >= 1) {
        const double span = 0.5 * (dx + rec->link_dx[u]);
        return span > tiny ? (rec->bel[nu][u] - rec->bel[j][link]) / span : 0.0;
      }
    }
    return 0.0;
  }
  const int d = rec->dslink[link];
  // Without a usable neighbour below, the slope of the last wet node before it in the same link
  // carries on, or 0 if there was none.
  if (!nw.valid(d)) return previous;
  const int dt = rec->ltype[d];
  if (chan_lake_like(dt)) {
    const int lake = rec->lake2link ? rec->lake2link[d] : 0;
    if (lake < 1 || !rec->lake_wse) return previous;
    return (nw.stage(link, j) - rec->lake_wse[lake]) / (2.0 * dx);
  }
  if (dt & (4 | 8 | 16))
    return (nw.stage(link, j) - nw.stage(d, 1)) / (0.5 * (rec->link_dx[d] + dx));
  return previous;
}

// Sand discharge of every node of the routed links, m3/s, signed with the flow.
bool sand_capacity(const network& nw) {
  model_record* rec = nw.rec;
  const double D = rec->sand_size / 1000.0;
  const double nu = rec->kinematic_viscosity;
  const int nf = rec->num_fine_classes, ns = rec->num_sand_classes;
  for (int link = 1; link <= nw.last_link; ++link) {
    if (!routed_link(rec->ltype[link]) || rec->nx[link] < 1) continue;
    double s = 0.0;
    for (int j = 1; j <= rec->nx[link]; ++j) {
      const int idx = nw.flat(link, j);
      // Lateral sand joins the loose sand of the node even where it is dry.
      for (int m = 1; m <= ns; ++m) {
        // The class table lists fine classes first, so nf + m selects sand slot m. The value is
        // added without dt, as an amount and not a rate.
        const double v = rec->qlat_sed[j][link][rec->ov_sed->sed_class[nf + m]];
        rec->ch_sand_vol[j][link][m] += v;
        rec->sand_in_by_slot[m] += v;
      }
      const double y = nw.depth(link, j);
      if (y < tiny) {
        rec->sand_qs[idx] = 0.0;
        continue;
      }
      const double q = rec->stream_flow[j][link];
      const double sign = q < -tiny ? -1.0 : 1.0;
      double a = 0.0, p = 0.0;
      if (rec->ltype[link] & 4) {
        const double b = rec->bottom[j][link], z = rec->sslope[j][link];
        a = b * y + z * y * y;
        p = b + 2.0 * y * std::sqrt(1.0 + z * z);
      } else {
        bp_area_perimeter(rec, rec->table_num[j][link], y, a, p);
      }
      const double r = p > tiny ? a / p : 0.0;
      s = energy_slope(nw, link, j, s);
      const double v = a > tiny ? std::fabs(q / a) : 0.0;
      const double ct = yang_sand_ppm(D, nu, r, s, v);
      // The constants scale ct by about 3.77e-7: ct = 1000 with |q| = 10 gives 0.00377 m3/s. The
      // sign of q then restores the direction.
      const double qs = sign * ct * 9810.0 * std::fabs(q) / 25996500000.0;
      // A NaN ends the step before sand moves between nodes; lateral sand added so far stays in
      // the stores.
      if (std::isnan(qs)) {
        fail_input(4000, "bed load NaN\n");
        return false;
      }
      rec->sand_qs[idx] = qs;
    }
  }
  return true;
}

// Moves up to v of sand from the slots of one store to another, loose
// classes first and the bed last; records each slot's discharge at idx.
// A null target takes the sand out of the network.
void draw(model_record* rec, double v, double* from, double* to, int idx, double dt, double sign,
          bool out_of_network) {
  const int nf = rec->num_fine_classes, ns = rec->num_sand_classes;
  for (int m = 1; m <= ns + 1; ++m) {
    double t = 0.0;
    if (v > 0.0) {
      // Slots are emptied in order until v is met: v = 5 against slots of 3, 4 and 10 takes 3, 2
      // and 0. A negative slot gives nothing.
      t = std::min(v, std::max(from[m], 0.0));
      from[m] -= t;
      if (to) to[m] += t;
      v -= t;
    }
    // Written for a zero draw too, so no discharge of an earlier step survives in a slot.
    rec->qsmax[idx][nf + m] = sign * t / dt;
    if (out_of_network) rec->sand_out_rate[m] += t / dt;
  }
}

// Used where movement is blocked, so that qsmax does not keep the previous step's sand discharge.
// The fine-class entries before nf + 1 are left alone.
void clear_slots(model_record* rec, int idx) {
  const int nf = rec->num_fine_classes, ns = rec->num_sand_classes;
  for (int m = 1; m <= ns + 1; ++m) rec->qsmax[idx][nf + m] = 0.0;
}

// Sand store of a lake bed; the lake's share of the channel sand is booked.
double* lake_bed(model_record* rec, int lake_link) {
  const int lake = rec->lake2link ? rec->lake2link[lake_link] : 0;
  if (lake < 1 || !rec->lake_depo_vol) return nullptr;
  return rec->lake_depo_vol[lake];
}

// Books the change in the bed's sum, because draw may deliver less than was asked. Take `before`
// ahead of the move, and call this only after lake_bed returned a store, as lake2link is not
// checked here. Entry 0 sums over the lakes.
void book_lake_sand(model_record* rec, int lake_link, double before, const double* bed) {
  const int lake = rec->lake2link[lake_link];
  double after = 0.0;
  for (int m = 1; m <= rec->num_sand_classes + 1; ++m) after += bed[m];
  if (rec->lake_chan_sand) {
    rec->lake_chan_sand[lake] += after - before;
    rec->lake_chan_sand[0] += after - before;
  }
}

// Slot 0 is left out because chan_sed_transport keeps the total of the others there.
double slot_sum(const model_record* rec, const double* s) {
  double t = 0.0;
  for (int m = 1; m <= rec->num_sand_classes + 1; ++m) t += s[m];
  return t;
}

// Sand leaving the last node of a link downstream.
void pass_down(const network& nw, int link, int j, double v, double dt) {
  model_record* rec = nw.rec;
  const int idx = nw.flat(link, j);
  double* here = rec->ch_sand_vol[j][link];
  const int d = rec->dslink[link];
  if (nw.valid(d) && chan_lake_like(rec->ltype[d])) {
    double* bed = lake_bed(rec, d);
    // With no store for the lake bed the sand stays in the node and its discharge is recorded as
    // zero.
    if (!bed) return clear_slots(rec, idx);
    const double before = slot_sum(rec, bed);
    draw(rec, v, here, bed, idx, dt, 1.0, false);
    book_lake_sand(rec, d, before, bed);
    return;
  }
  if (nw.outlet(link, j) || !nw.valid(d)) {
    draw(rec, v, here, nullptr, idx, dt, 1.0, true);
    return;
  }
  double* below = rec->ch_sand_vol[1][d];
  draw(rec, v, here, below, idx, dt, 1.0, false);
  if (!(rec->ltype[d] & 64)) return;
  // A structure passes its sand on at once.
  const int e = rec->dslink[d];
  double* target = nullptr;
  bool out = false;
  if (nw.valid(e) && chan_lake_like(rec->ltype[e])) {
    target = lake_bed(rec, e);
  } else if (nw.valid(e)) {
    target = rec->ch_sand_vol[1][e];
  } else {
    out = true;
  }
  const double before = (target && nw.valid(e) && chan_lake_like(rec->ltype[e])) ? slot_sum(rec, target) : 0.0;
  // Empties the structure's first node completely, bed slot included, so sand left there earlier
  // goes along. If the next link is a lake without a bed store, both target and out are unset and
  // the sand waits in the structure.
  for (int m = 1; m <= rec->num_sand_classes + 1; ++m) {
    if (target) target[m] += below[m];
    else if (out) rec->sand_out_rate[m] += below[m] / dt;
    if (target || out) below[m] = 0.0;
  }
  if (target && nw.valid(e) && chan_lake_like(rec->ltype[e])) book_lake_sand(rec, e, before, target);
}

// Sand drawn back into the last node of a link from below.
void pull_back(const network& nw, int link, int j, double v, double dt) {
  model_record* rec = nw.rec;
  const int idx = nw.flat(link, j);
  double* here = rec->ch_sand_vol[j][link];
  const int d = rec->dslink[link];
  // No sand enters the network from beyond the outlet, so reversed flow there sets the outgoing
  // rates to zero.
  if (nw.outlet(link, j)) {
    clear_slots(rec, idx);
    for (int m = 1; m <= rec->num_sand_classes + 1; ++m) rec->sand_out_rate[m] = 0.0;
    return;
  }
  // A lake bed gives no sand back to the channel, and neither does a dry node.
  if (!nw.valid(d) || chan_lake_like(rec->ltype[d]) || nw.depth(d, 1) < tiny)
    return clear_slots(rec, idx);
  if (!(rec->ltype[d] & 64)) {
    draw(rec, v, rec->ch_sand_vol[1][d], here, idx, dt, -1.0, false);
    return;
  }
  // The structure holds no supply of its own, so the sand is taken from the first node of the link
  // below it.
  const int e = rec->dslink[d];
  if (!nw.valid(e) || chan_lake_like(rec->ltype[e]) || nw.outlet(d, 1) || nw.depth(e, 1) < tiny)
    return clear_slots(rec, idx);
  draw(rec, v, rec->ch_sand_vol[1][e], here, idx, dt, -1.0, false);
}

// Stores are updated in place, going down each link, so sand received by a node can move on within
// the same step. With dt = 10, node 1 passing 1 into a node 2 that holds 1 lets node 2, with a
// capacity of 0.3 m3/s, pass on 2 of the 3 it could carry.
void route_sand(const network& nw, double dt) {
  model_record* rec = nw.rec;
  for (int link = 1; link <= nw.last_link; ++link) {
    const int lt = rec->ltype[link];
    if (!(lt & 2) || !(lt & (4 | 8 | 16)) || !routed_link(lt)) continue;
    const int n = rec->nx[link];
    for (int j = 1; j <= n; ++j) {
      const int idx = nw.flat(link, j);
      const double qs = rec->sand_qs[idx];
      if (std::fabs(qs) <= tiny) {
        clear_slots(rec, idx);
      } else if (qs > 0.0) {
        if (nw.depth(link, j) < tiny) {
          clear_slots(rec, idx);
        } else if (j < n) {
          draw(rec, qs * dt, rec->ch_sand_vol[j][link], rec->ch_sand_vol[j + 1][link], idx, dt, 1.0,
               false);
        } else {
          pass_down(nw, link, j, qs * dt, dt);
        }
      } else if (j < n) {
        // For reversed flow the node below is the donor, so its depth is tested and not that of
        // node j.
        if (nw.depth(link, j + 1) >= tiny)
          draw(rec, -qs * dt, rec->ch_sand_vol[j + 1][link], rec->ch_sand_vol[j][link], idx, dt,
               -1.0, false);
        else
          clear_slots(rec, idx);
      } else {
        pull_back(nw, link, j, -qs * dt, dt);
      }
    }
  }
}

// Bed elevation of an erodible trapezoid node from its sand: a trapezoidal
// deposit (or scour) of the node's bottom width and side slope holding the
// sand above (or missing below) the full erodible layer.
void trapezoid_beds(const network& nw) {
  model_record* rec = nw.rec;
  const double phi = rec->sed_porosity;
  for (int link = 1; link <= nw.last_link; ++link) {
    const int lt = rec->ltype[link];
    if (!(lt & 2) || !(lt & 4) || !routed_link(lt)) continue;
    const double dx = rec->link_dx[link];
    if (dx <= tiny || 1.0 - phi <= tiny) continue;
    for (int j = 1; j <= rec->nx[link]; ++j) {
      const double b = rec->bottom[j][link], z = rec->sslope[j][link];
      const double me = rec->max_eros[j][link];
      const double v = slot_sum(rec, rec->ch_sand_vol[j][link]);
      // Sand volume of the full layer without its pores. With porosity 0.4, me = 1, b = 10 and dx
      // = 100 it is 600; a store of 660 then leaves a deposit area of 60 / 60 = 1 m2.
      const double v0 = (1.0 - phi) * me * b * dx;
      const double a = (v - v0) / (dx * (1.0 - phi));
      double t = 0.0;
      // Solves b*t + z*t*t = a for the thickness t: b = 10, z = 2, a = 1 gives 0.098, against 0.1
      // for vertical sides. Under deep scour the root's argument can turn negative and is held at
      // 0.
      if (z > tiny) t = (std::sqrt(std::max(0.0, b * b + 4.0 * z * a)) - b) / (2.0 * z);
      else if (b > tiny) t = a / b;
      rec->new_bel[j][link] = std::max(rec->org_bel[j][link] + t, rec->org_bel[j][link] - me);
    }
  }
}

}  // namespace

// Test this before the section bits 4, 8 and 16: a type of 132 (128 + 4) has a section bit but
// counts as a lake, while 4 alone does not.
bool chan_lake_like(int ltype) {
  if (ltype & 32) return true;
  return (ltype & (4 | 8 | 16)) && (ltype & 128);
}

// Returns m/s, or 0 for a non-positive diameter or viscosity, which yang_sand_ppm reads as no
// transport. A diameter of 0.0005 m with viscosity 1e-6 gives a dstar of about 12.6 and a velocity
// of about 0.07.
double sand_fall_velocity(double diam_m, double viscosity) {
  if (diam_m <= 0.0 || viscosity <= 0.0) return 0.0;
  const double dstar = diam_m * std::pow(16.1865 / (viscosity * viscosity), 0.33333333);
  return 8.0 * viscosity / diam_m * (std::sqrt(1.0 + 0.0139 * dstar * dstar * dstar) - 1.0);
}

double yang_sand_ppm(double diam_m, double viscosity, double hyd_radius, double slope,
                     double velocity) {
  const double w = sand_fall_velocity(diam_m, viscosity);
  if (w <= 0.0) return 0.0;
  const double l1 = std::log10(w * diam_m / viscosity);
  const double as = std::fabs(slope);
  const double u = 9810.0 * hyd_radius * as > tiny ? std::sqrt(9810.0 * hyd_radius * as / 1000.0) : 0.0;
  const double re = u * diam_m / viscosity;
  // This return also protects the logarithms below: u = 0 never reaches log10(u / w), and
  // log10(1.2) = 0.079 keeps the divisor above zero.
  if (re < 1.2) return 0.0;
  const double vc = re < 70.0 ? 2.5 / (std::log10(re) - 0.06) + 0.66 : 2.05;
  if (velocity / w < vc) return 0.0;
  // Equals (velocity / w - vc) * as, the excess over the threshold of motion. It is zero exactly
  // at the threshold or on a flat slope, where its logarithm does not exist.
  const double arg = velocity * as / w - vc * as;
  if (arg <= 0.0) return 0.0;
  const double luw = std::log10(u / w);
  const double lct = 5.435 - 0.286 * l1 - 0.457 * luw + (1.799 - 0.409 * l1 - 0.314 * luw) * std::log10(arg);
  return std::pow(10.0, lct);
}

// Row k of the table belongs to depth k * h. Both results stay 0 if the table is absent or
// unusable, which leads sand_capacity to a zero discharge.
void bp_area_perimeter(const model_record* rec, int table, double y, double& area, double& perimeter) {
  area = perimeter = 0.0;
  if (table < 1 || !rec->numhts || !rec->xsec_dh || !rec->xarea || !rec->xtw || !rec->xp) return;
  const int n = rec->numhts[table];
  const double h = rec->xsec_dh[table];
  if (n < 1 || h <= 0.0) return;
  auto a_at = [&](int k) { return rec->xarea[k][table]; };
  auto p_at = [&](int k) { return rec->xtw[k][table] + rec->xp[k][table]; };
  if (y < h) {
    const double f = std::pow(y / h, 5.0 / 3.0);
    area = a_at(1) * f;
    perimeter = p_at(1) * f;
  } else if (y >= n * h) {
    // Above the table the last increment is continued; with a single row lo equals n and the
    // values stay constant.
    const int lo = n > 1 ? n - 1 : n;
    const double f = (y - n * h) / h;
    area = a_at(n) + (a_at(n) - a_at(lo)) * f;
    perimeter = p_at(n) + (p_at(n) - p_at(lo)) * f;
  } else {
    // At y = 2.5 h this takes rows 2 and 3 with f = 0.5. The clamp keeps k + 1 inside the table if
    // the division rounds up.
    const int k = std::max(1, std::min(n - 1, static_cast<int>(y / h)));
    const double f = (y - k * h) / h;
    area = a_at(k) + (a_at(k + 1) - a_at(k)) * f;
    perimeter = p_at(k) + (p_at(k + 1) - p_at(k)) * f;
  }
}

// Capacities for the whole network come first, then the movement, and the beds last because they
// depend on the moved volumes. The outgoing rates must be zeroed beforehand, since draw and
// pass_down add to them.
void chan_sed_transport(model_record* rec, double dt) {
  if (!rec->ch_sand_vol || !rec->sand_qs || dt <= 0.0) return;
  network nw{rec, rec->num_links, 0};
  const int lt_last = rec->ltype[nw.last_link];
  nw.last_nodes = (chan_lake_like(lt_last) || (lt_last & 64)) ? 1 : rec->nx[nw.last_link];
  for (int m = 0; m <= rec->num_sand_classes + 1; ++m) rec->sand_out_rate[m] = 0.0;
  if (!sand_capacity(nw)) return;
  route_sand(nw, dt);
  const int ns1 = rec->num_sand_classes + 1;
  for (int link = 1; link <= nw.last_link; ++link) {
    if (!routed_link(rec->ltype[link])) continue;
    for (int j = 1; j <= rec->nx[link]; ++j) {
      double* s = rec->ch_sand_vol[j][link];
      s[0] = 0.0;
      for (int m = 1; m <= ns1; ++m) s[0] += s[m];
    }
  }
  trapezoid_beds(nw);
}
