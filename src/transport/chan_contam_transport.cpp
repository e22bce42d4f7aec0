// Channel constituent transport step: once per channel transport interval,
// every dissolved constituent's pending masses become net source rates of the
// nodes and lakes, the water-quality routing moves it through the network,
// the result goes back into the constituent tables and the interval's amounts
// into the event, run and global budgets (kg). A time-loop step after the
// channel source and sink step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "run/run.h"
#include "transport/chan_contam_network.h"
#include "transport/transport.h"

using namespace chan_contam_net;

double interval_share(double dt, double T, double x) {
  if (dt < T && std::fabs(dt - T) > 1.1574074e-7) return x * dt / T;
  return x;
}

namespace {

// A withdrawal that may not take more than the working mass W holds.
double limited(double x, double& W) {
  if (x < 0.0 && -x > W) x = -W;
  if (x < 0.0) W += x;
  return x;
}
double removal(double x, double& W) {
  if (x > W) x = W;
  if (x > 0.0) W -= x;
  return x;
}

}  // namespace

namespace {

// Takes node j of link l's pending amounts of constituent c into its mass M0
// and books them into chan_step_amounts; returns the grams gained (net).
// Each amount spread over its own interval gives the share of dt, or all of
// it when `whole`; sinks take no more than the node holds. The outlet's loss
// and the overland inflow are left out when `whole` (a node a lake takes is
// never the outlet, and its overland inflow goes to the lake).
double take_node_pending(model_record* rec, int c, int l, int j, double dt, bool whole) {
  const int k = flat(rec, l, j);
  chan_interval_amounts& a = rec->chan_step_amounts;
  auto share = [&](double T, double x) { return whole ? x : interval_share(dt, T, x); };
  double W = rec->stream_mass.row(c)[k];
  double point = 0.0, outlet = 0.0, lateral = 0.0, gw = 0.0, decay = 0.0, nsm = 0.0, sed = 0.0;
  if (rec->chan_point_flag) {
    double& p = row(rec->chan_point_mass_flux, rec, c)[k];
    if (W + p >= 0.0) {
      point = p;
      W += p;
    } else {
      point = -W;
      W = 0.0;
    }
    p -= point;
  }
  if (!whole && l == rec->num_links && j == last_node(rec, l)) {
    double& p = rec->chan_outlet_mass[c];
    if (std::fabs(p) > 1e-16) {
      outlet = removal(share(rec->chan_contam_outlet_interval, p), W);
      p -= outlet;
    }
  }
  if (!whole) {
    double& p = row(rec->chan_qlat_mass, rec, c)[k];
    if (std::fabs(p) > 1e-16) {
      lateral = limited(share(rec->ov_contam_lateral_interval, p), W);
      p -= lateral;
    }
  }
  if (rec->stream_loss) {
    double& p = row(rec->chan_gw_mass, rec, c)[k];
    if (std::fabs(p) > 1e-16) {
      const double x = share(rec->chan_contam_gw_interval, p);
      gw = limited(x, W);
      p = gw != x ? 0.0 : p - gw;
    }
  }
  if (rec->contam_table_flag && rec->constituent_type[c] == 1) {
    double& p = row(rec->chan_mass, rec, c)[k];
    if (std::fabs(p) > 1e-16) {
      const double x = share(rec->chan_contam_decay_interval, p);
      decay = removal(x, W);
      p = decay != x ? 0.0 : p - decay;
    }
  }
  if (rec->constituent_type[c] == 2) {
    double& p = row(rec->chan_nsm_source, rec, c)[k];
    if (std::fabs(p) > 1e-16) {
      nsm = limited(p, W);
      p = 0.0;
      if (nsm > 0.0) a.nsm_gain += nsm;
      else a.nsm_loss -= nsm;
    }
  }
  if (rec->sediment_contam && rec->chan_node_sed_source_mass.data()) {
    double& p = row(rec->chan_node_sed_source_mass, rec, c)[k];
    if (std::fabs(p) > 1e-16) {
      sed = limited(p, W);
      p -= sed;
    }
  }
  a.point += point;
  a.outlet += outlet;
  a.lateral += lateral;
  a.gw += gw;
  a.decay += decay;
  a.sed += sed;
  return point + lateral + gw + nsm + sed - outlet - decay;
}

}  // namespace

double chan_node_net_source(model_record* rec, int c, int l, int j, double dt) {
  const double M0 = rec->stream_mass.row(c)[flat(rec, l, j)];
  double rate = take_node_pending(rec, c, l, j, dt, false) / dt;
  if (dt * rate + M0 < 0.0) {
    // Round-off below an empty node: what the rate no longer takes is booked.
    rec->chan_step_amounts.cleanup -= -M0 - dt * rate;
    rate = -M0 / dt;
  }
  return rate;
}

double lake_net_source(model_record* rec, int c, int lake, double dt) {
  chan_interval_amounts& a = rec->chan_step_amounts;
  const int type = rec->constituent_type[c];
  auto take = [&](owning_array2d<double>& p) {
    if (!p.data()) return 0.0;
    const double x = p[c][lake];
    p[c][lake] = 0.0;
    return x;
  };
  const double precip = take(rec->lake_precip_mass);
  const double point = take(rec->lake_point_mass);
  const double gw = rec->lake_loss_flag ? take(rec->lake_gw_mass) : 0.0;
  const double decay = rec->contam_table_flag && type == 1 ? take(rec->lake_decay_mass) : 0.0;
  const double nsm = type == 2 ? take(rec->lake_nsm_source) : 0.0;
  const double ov = take(rec->lake_ov_inflow_mass);
  const double exch = take(rec->lake_chan_exchange_mass);
  const double sed = rec->sediment_contam ? take(rec->lake_sed_contam_source) : 0.0;
  // Sinks are cut to what the lake holds; the cut part is booked as cut.
  const double M = rec->lake_mass[c][lake];
  double gains = 0.0, sinks = 0.0;
  for (double x : {precip, point, gw, nsm, ov, exch, sed})
    if (x > 0.0) gains += x;
    else sinks -= x;
  sinks += std::max(decay, 0.0);
  gains += std::max(-decay, 0.0);
  double f = 1.0;
  const double available = std::max(M + gains, 0.0);
  if (sinks > available) {
    f = sinks > 0.0 ? available / sinks : 0.0;
    a.lake_cut += sinks - available;
  }
  auto scaled = [f](double x) { return x < 0.0 ? x * f : x; };
  const double b_precip = scaled(precip), b_point = scaled(point), b_gw = scaled(gw);
  const double b_nsm = scaled(nsm), b_ov = scaled(ov), b_exch = scaled(exch), b_sed = scaled(sed);
  const double b_decay = decay > 0.0 ? decay * f : decay;
  a.lake_precip += b_precip;
  a.lake_point += b_point;
  a.lake_gw += b_gw;
  a.lake_decay += b_decay;
  a.lake_nsm += b_nsm;
  a.lake_ov_in += b_ov;
  a.lake_exchange += b_exch;
  a.lake_sed += b_sed;
  return (b_precip + b_point + b_gw - b_decay + b_nsm + b_ov + b_exch + b_sed) / dt;
}

namespace {

void add(owning_array<double>& a, int c, double kg) {
  if (a.data() && c <= a.size()) a[c] += kg;
}
void add(array1d<double>& a, int c, double kg) {
  if (a.data && c >= 0 && c <= a.n) a.data[c] += kg;
}

void book_totals(model_record* rec, int c) {
  const chan_interval_amounts& a = rec->chan_step_amounts;
  for (chan_mass_totals* t : {&rec->chan_run_totals, &rec->chan_event_totals}) {
    add(t->outlet, c, a.outlet / 1000.0);
    add(t->point, c, a.point / 1000.0);
    add(t->decay, c, a.decay / 1000.0);
    add(t->ov_in, c, a.lateral / 1000.0);
    add(t->gw, c, a.gw / 1000.0);
    add(t->nsm_gain, c, a.nsm_gain / 1000.0);
    add(t->nsm_loss, c, a.nsm_loss / 1000.0);
    add(t->sed_exchange, c, a.sed / 1000.0);
    add(t->cleanup, c, a.cleanup / 1000.0);
    add(t->chan_to_lake, c, a.lake_chan_in / 1000.0);
    add(t->lake_to_chan, c, a.lake_chan_out / 1000.0);
    add(t->lake_ov_in, c, a.lake_ov_in / 1000.0);
    add(t->lake_exchange, c, a.lake_exchange / 1000.0);
    add(t->lake_precip, c, a.lake_precip / 1000.0);
    add(t->lake_point, c, a.lake_point / 1000.0);
    add(t->lake_decay, c, a.lake_decay / 1000.0);
    add(t->lake_gw, c, a.lake_gw / 1000.0);
    if (a.lake_nsm > 0.0) add(t->lake_nsm_gain, c, a.lake_nsm / 1000.0);
    else add(t->lake_nsm_loss, c, -a.lake_nsm / 1000.0);
    add(t->lake_sed_exchange, c, a.lake_sed / 1000.0);
    add(t->lake_cut, c, a.lake_cut / 1000.0);
    add(t->lake_cleanup, c, a.lake_cleanup / 1000.0);
  }
  add(rec->lake_nsm_total, c, a.lake_nsm / 1000.0);
  add(rec->GLOBAL_MASS_OUT, c, a.outlet / 1000.0);
  add(rec->GLOBAL_POINT_SOURCE, c, (a.point + a.lake_point) / 1000.0);
  add(rec->GLOBAL_MASS_DECAY, c, (a.decay + a.lake_decay) / 1000.0);
  add(rec->GLOBAL_GW_MASS, c, (a.gw + a.lake_gw) / 1000.0);
  add(rec->GLOBAL_PRECIP_MASS, c, a.lake_precip / 1000.0);
  const double gain = a.nsm_gain + std::max(a.lake_nsm, 0.0);
  const double loss = a.nsm_loss + std::max(-a.lake_nsm, 0.0);
  add(rec->GLOBAL_NSM_MASS_IN, c, gain / 1000.0);
  add(rec->GLOBAL_NSM_MASS_OUT, c, loss / 1000.0);
}

// Moves constituent c through the network for dt seconds; false when the
// routing stopped the run (the constituent is still written back and booked).
bool transport_constituent(model_record* rec, int c, double dt) {
  rec->chan_step_amounts = chan_interval_amounts{};
  double* conc = rec->stream_conc.row(c);
  double* mass = rec->stream_mass.row(c);
  const double* disp = rec->chan_disp_rows.row(c);
  if (!conc || !mass) return true;
  for (int k = 0; k <= rec->route_nodes; ++k) {
    rec->cw_conc[k] = rec->cw_mass[k] = rec->cw_disp[k] = rec->cw_rate[k] = 0.0;
  }
  for (int l = rec->num_links; l >= 1; --l) {
    if (!ordinary_link(rec->ltype[l])) continue;
    for (int j = rec->nx[l]; j >= 1; --j) {
      const int k = flat(rec, l, j);
      rec->cw_conc[k] = conc[k];
      rec->cw_mass[k] = mass[k];
      rec->cw_disp[k] = disp ? disp[k] : 0.0;
      const bool beyond = rec->chan_lake_flag && rec->og_nx1.data() && j > rec->og_nx1[l];
      rec->cw_rate[k] = beyond ? 0.0 : chan_node_net_source(rec, c, l, j, dt);
    }
  }
  const bool lakes = rec->chan_lake_flag && rec->lake_mass.data() && rec->route_lakes >= 1;
  for (int lake = 1; !lakes && lake <= rec->route_lakes; ++lake)
    rec->lw_conc[lake] = rec->lw_mass[lake] = rec->lw_rate[lake] = 0.0;
  for (int lake = 1; lakes && lake <= rec->route_lakes; ++lake) {
    rec->lw_conc[lake] = rec->lake_conc[c][lake];
    rec->lw_mass[lake] = rec->lake_mass[c][lake];
    rec->lw_rate[lake] = lake_net_source(rec, c, lake, dt);
  }
  const int result = chan_contam_route(rec, c, dt);
  chan_interval_amounts& a = rec->chan_step_amounts;
  a.cleanup += rec->route_cleanup;
  double* flux = row(rec->dissolved_chan_flux, rec, c);
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!ordinary_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) {
      const int k = flat(rec, l, j);
      double m = rec->cw_mass[k], cc = rec->cw_conc[k];
      if ((rec->stream_area[j][l] <= 0.0 && m > 0.0) || m < 0.0) {
        a.cleanup += m;
        m = cc = 0.0;
      }
      mass[k] = m;
      conc[k] = cc;
      flux[k] = rec->adv_avg[k] / dt;
      if (rec->sediment_contam && rec->chan_tot_node_mass.data()) {
        double& tot = rec->chan_tot_node_mass[c][k];
        tot += m;
        if (tot < 0.0) tot = 0.0;
        if (std::isnan(tot)) std::printf("Total node mass, contam %d chaddr %d NAN \n", c, k);
      }
    }
  }
  for (int lake = 1; lakes && lake <= rec->route_lakes; ++lake) {
    double m = rec->lw_mass[lake], cc = rec->lw_conc[lake];
    if (m < 0.0) {
      a.lake_cleanup += m;
      m = cc = 0.0;
    }
    rec->lake_mass[c][lake] = m;
    rec->lake_conc[c][lake] = cc;
    a.lake_chan_in += rec->lw_in[lake];
    a.lake_chan_out += rec->lw_out[lake];
    if (rec->lake_chan_inflow_mass.data()) rec->lake_chan_inflow_mass[c][lake] += rec->lw_in[lake];
    if (rec->lake_chan_outflow_mass.data()) rec->lake_chan_outflow_mass[c][lake] += rec->lw_out[lake];
    if (rec->sediment_contam && rec->lake_tot_mass.data()) {
      double& tot = rec->lake_tot_mass[c][lake];
      tot += m;
      if (tot < 0.0) tot = 0.0;
      if (std::isnan(tot)) std::printf("Total lake mass, contam %d lake %d NAN \n", c, lake);
    }
  }
  book_totals(rec, c);
  const int L = rec->num_links;
  if (L >= 1) flux[flat(rec, L, last_node(rec, L))] = a.outlet / dt;
  rec->chan_step_amounts = chan_interval_amounts{};
  return result == 0;
}

}  // namespace

void chan_node_settle_pending(model_record* rec, int c, int l, int j) {
  double* mass = rec->stream_mass.row(c);
  if (mass == nullptr || !rec->chan_contam_ready) return;
  const int k = flat(rec, l, j);
  // The routing's amounts of the interval in progress are kept aside.
  const chan_interval_amounts routing = rec->chan_step_amounts;
  rec->chan_step_amounts = chan_interval_amounts{};
  double gained = take_node_pending(rec, c, l, j, 0.0, true);
  if (mass[k] + gained < 0.0) {
    // Round-off below an empty node, booked as cleared.
    rec->chan_step_amounts.cleanup -= -mass[k] - gained;
    gained = -mass[k];
  }
  mass[k] += gained;
  // The node's total holds its dissolved mass between the channel steps. Of
  // the dissolved mass its sediment was to take, the part the water could not
  // give is already in the total: it stays dissolved, and the total gives it
  // back, so that the total is all the node holds.
  if (rec->sediment_contam && rec->chan_tot_node_mass.data()) {
    double unpaid = 0.0;
    if (rec->chan_node_sed_source_mass.data()) {
      double& p = row(rec->chan_node_sed_source_mass, rec, c)[k];
      unpaid = p;
      p = 0.0;
    }
    rec->chan_tot_node_mass[c][k] = std::max(rec->chan_tot_node_mass[c][k] + gained + unpaid, 0.0);
  }
  book_totals(rec, c);
  rec->chan_step_amounts = routing;
}

void chan_contam_transport_step(model_record* rec) {
  if (!rec->chan_con_trans || !rec->chan_contam_ready) return;
  // At the first clock step at or after its time, as the channel step.
  if (!schedule_due(rec, rec->chan_contam_next_time)) return;
  const double dt = (rec->julian_time - rec->chan_contam_last_time) * 86400.0;
  if (rec->route_nodes < rec->link_node_size || rec->cw_conc.data() == nullptr) chan_route_arrays(rec);
  bool stopped = false;
  if (dt > 0.0)
    for (int c = 1; c <= rec->num_constituents; ++c) {
      if (rec->constituent_type[c] == 3) continue;
      if (!transport_constituent(rec, c, dt)) stopped = true;
    }
  // The nutrient object's lake compartment follows the routed lakes.
  nsm_lake_take_routed(rec);
  rec->chan_contam_last_time = rec->julian_time;
  rec->chan_contam_next_time = rec->chan_next_time;
  if (rec->qp_vol.data()) rec->qp_vol.fill(0.0);
  if (rec->stream_loss && rec->gst_gw_exchange_vol.data()) rec->gst_gw_exchange_vol.fill(0.0);
  (void)stopped;
}
