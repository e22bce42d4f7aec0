// Constituents bound to the fine suspended sediment of the channels and
// lakes: the attached mass travels with the fine-sediment fluxes between
// nodes, structures and lakes, each node's and lake's total is split between
// water and sediment by the partition coefficient, and the change of the
// dissolved share is left pending for the channel transport step. A
// time-loop step after channel routing; the lateral sorbed mass is added by
// the channel step through chan_lateral_sorbed_mass.
#include <cmath>
#include <cstdio>

#include "run/run.h"
#include "transport/chan_contam_network.h"
#include "transport/transport.h"

using namespace chan_contam_net;

namespace {

// Class number of fine ordinal o (fine classes are listed first).
int fine_class(const model_record* rec, int o) { return rec->ov_sed->sed_class[o]; }
// Without a class table the count is 0, so the class loops do not run, fine_class is not called
// and the partition leaves everything dissolved.
int fine_count(const model_record* rec) {
  return rec->ov_sed && rec->ov_sed->sed_class.data() ? rec->num_fine_classes : 0;
}

// Lake number of a link, or 0 if it has none in range or the lake concentrations are not
// allocated. Callers must test for 0 before indexing.
int lake_of(const model_record* rec, int link) {
  const int lake = rec->lake2link.data() ? rec->lake2link[link] : 0;
  return lake >= 1 && lake <= rec->num_lakes && rec->lake_sed_contam_conc.data() ? lake : 0;
}

double node_conc(const model_record* rec, int i, int k, int cls) {
  return rec->chan_sed_contam_node_conc[i][k][cls];
}

double lake_sed_conc(const model_record* rec, int i, int link, int cls) {
  const int lake = lake_of(rec, link);
  return lake ? rec->lake_sed_contam_conc[i][lake][cls] : 0.0;
}

// Attached concentration (g/m3 of sediment) just downstream of the last node
// of link n, where reversed flux comes from; a structure is looked through.
double downstream_conc(const model_record* rec, int i, int n, int cls) {
  // Looks through one structure only; a second one in a row would be read as an ordinary node.
  int Dn = rec->dslink[n];
  if (Dn >= 1 && structure_link(rec->ltype[Dn])) Dn = rec->dslink[Dn];
  if (Dn < 1) return 0.0;
  if (lake_link(rec->ltype[Dn])) return lake_sed_conc(rec, i, Dn, cls);
  return node_conc(rec, i, flat(rec, Dn, 1), cls);
}

}  // namespace

// Adds to what is pending until chan_sed_contam_move takes it. Slot 0 holds the sum over classes,
// so both entries must change together. Returns the grams added, or 0 when there is no table or c
// is out of range.
double chan_lateral_sorbed_mass(model_record* rec, int c, int link, int node, int cls,
                                double susp_vol, double susp_conc, double dep_vol,
                                double dep_conc) {
  if (!rec->chan_qlat_sed_mass.data() || c < 1 || c > rec->num_constituents) return 0.0;
  const double g = susp_vol * susp_conc + dep_vol * dep_conc;
  const int k = flat(rec, link, node);
  rec->chan_qlat_sed_mass[c][k][cls] += g;
  rec->chan_qlat_sed_mass[c][k][0] += g;
  return g;
}

// Fluxes are first worked out for the whole network from the concentrations of the last partition,
// then applied to the totals. Because one stored flux leaves a node and enters the next, the
// exchange between them conserves mass. sed_move_out stays filled for chan_sed_contam_step.
void chan_sed_contam_move(model_record* rec, int i, double dt) {
  const int L = rec->num_links, F = fine_count(rec);
  double* out = rec->sed_move_out;
  double* in = rec->sed_move_in;
  for (int k = 0; k <= rec->link_node_size; ++k) out[k] = in[k] = 0.0;
  double lateral = 0.0;
  for (int n = L; n >= 1; --n) {
    const int t = rec->ltype[n];
    // Between two lake links no flux is computed, so out stays 0 there.
    if (lake_link(t) && rec->dslink[n] >= 1 && lake_link(rec->ltype[rec->dslink[n]])) continue;
    if (structure_link(t)) continue;  // passed on below
    const int last = lake_link(t) ? last_node(rec, n) : rec->nx[n];
    for (int j = last; j >= 1; --j) {
      const int k = flat(rec, n, j);
      double A = 0.0, B = 0.0;
      for (int o = 1; o <= F; ++o) {
        const int cls = fine_class(rec, o);
        // Sediment discharge is indexed by ordinal o, while the concentrations are indexed by
        // class number.
        const double w = rec->qsmax.data() ? rec->qsmax[k][o] : 0.0;
        double conc;
        // The concentration comes from the side the sediment leaves. With w = -0.002, 500 g/m3 in
        // the node below and dt = 60, A is -60 g: this node gains 60 and the one below loses 60.
        if (w >= 0.0) conc = lake_link(t) ? lake_sed_conc(rec, i, n, cls) : node_conc(rec, i, k, cls);
        else if (j < last) conc = node_conc(rec, i, k + 1, cls);
        else conc = downstream_conc(rec, i, n, cls);
        A += conc * dt * w;
        if (!lake_link(t)) {
          B += rec->chan_qlat_sed_mass[i][k][cls];
          // Cleared once taken, so lateral mass enters the node and the budgets a single time.
          rec->chan_qlat_sed_mass[i][k][cls] = 0.0;
        }
      }
      if (!lake_link(t)) rec->chan_qlat_sed_mass[i][k][0] = 0.0;
      out[k] = A;
      in[k] = B;
      lateral += B;
    }
  }
  // A structure passes on what leaves its upstream link.
  for (int n = 1; n <= L; ++n) {
    // The flux of the first upstream link's last node is copied to the structure's nodes, so the
    // link below finds it as its inflow. This must follow the sweep above and precede the gains
    // below.
    if (!structure_link(rec->ltype[n]) || rec->ndep[n] < 1) continue;
    const int U = rec->uslinks[n][1];
    const double a = out[flat(rec, U, last_node(rec, U))];
    for (int j = 1; j <= last_node(rec, n); ++j) out[flat(rec, n, j)] = a;
  }
  for (int n = 1; n <= L; ++n) {
    const int t = rec->ltype[n];
    if (structure_link(t)) continue;
    if (lake_link(t)) {
      const int lake = lake_of(rec, n);
      if (!lake) continue;
      for (int u = 1; u <= rec->ndep[n]; ++u) {
        const int U = rec->uslinks[n][u];
        if (!lake_link(rec->ltype[U])) rec->chan_lake_sed_source[i][lake] += out[flat(rec, U, last_node(rec, U))];
      }
      const int Dn = rec->dslink[n];
      // A negative flux here means sediment coming back from the channel, which adds to the lake.
      if (Dn >= 1 && !lake_link(rec->ltype[Dn]))
        rec->chan_lake_sed_source[i][lake] -= out[flat(rec, n, last_node(rec, n))];
      continue;
    }
    for (int j = 1; j <= rec->nx[n]; ++j) {
      const int k = flat(rec, n, j);
      double gain = in[k];
      if (j == 1) {
        for (int u = 1; u <= rec->ndep[n]; ++u) {
          const int U = rec->uslinks[n][u];
          gain += out[flat(rec, U, last_node(rec, U))];
        }
      } else {
        gain += out[k - 1];
      }
      rec->chan_tot_node_mass[i][k] += gain - out[k];
    }
  }
  for (chan_mass_totals* tot : {&rec->chan_run_totals, &rec->chan_event_totals})
    tot->attached_in[i] += lateral / 1000.0;
  if (rec->chan_lake_flag && rec->lake_tot_mass.data()) {
    for (int lake = 1; lake <= rec->num_lakes; ++lake) {
      double settled = 0.0;
      for (int o = 1; o <= F; ++o)
        if (rec->SS_vol_lake_settled.data())
          settled += rec->lake_sed_contam_conc[i][lake][fine_class(rec, o)] * rec->SS_vol_lake_settled[lake][o];
      rec->lake_settled_sed_mass[i][lake] += settled;
      // The two source terms are not cleared here, because chan_sed_contam_step still books them.
      rec->lake_tot_mass[i][lake] +=
          rec->ov_lake_sed_source[i][lake] + rec->chan_lake_sed_source[i][lake] - settled;
      for (chan_mass_totals* tot : {&rec->chan_run_totals, &rec->chan_event_totals})
        tot->lake_attached_settled[i] += settled / 1000.0;
    }
  }
}

// Must run while chan_tot_node_mass still holds dissolved and attached mass together. S has to be
// complete before a fraction is formed: class terms of 0.5 and 1.5 give S = 2, attached fractions
// of 1/6 and 1/2, and 1/3 dissolved.
void chan_sed_partition(model_record* rec, int i) {
  const double p = rec->chan_partition_coef[i] / 1000000.0;
  const int F = fine_count(rec);
  for (int n = 1; n <= rec->num_links; ++n) {
    if (!ordinary_link(rec->ltype[n])) continue;
    for (int j = 1; j <= rec->nx[n]; ++j) {
      const int k = flat(rec, n, j);
      const double V = rec->stream_area[j][n] * rec->link_dx[n];
      if (!(V > 1e-16)) continue;  // the previous fractions stay
      double S = 0.0;
      for (int o = 1; o <= F; ++o) {
        const int cls = fine_class(rec, o);
        S += p * rec->sed_density[cls] * rec->ch_wash_vol[j][n][o] / V;
      }
      double sum = 0.0;
      double** fr = rec->chan_sed_fract_attached[i];
      for (int o = 1; o <= F; ++o) {
        const int cls = fine_class(rec, o);
        const double vol = rec->ch_wash_vol[j][n][o];
        const double a = p * rec->sed_density[cls] * vol / V / (S + 1.0);
        fr[k][cls] = a;
        sum += a;
        double& conc = rec->chan_sed_contam_node_conc[i][k][cls];
        // Grams per m3 of sediment, the form that chan_sed_contam_move multiplies by sediment
        // discharge. With practically no sediment it is set to 0 to avoid the division.
        conc = vol > 1e-16 ? a * rec->chan_tot_node_mass[i][k] / vol : 0.0;
        if (std::isnan(conc)) std::printf("bad number");
      }
      fr[k][0] = sum;
      row(rec->chan_node_fraction_dissolved, rec, i)[k] = 1.0 - sum;
    }
  }
}

// Same split as in the channels, but from sediment concentrations directly. Attached fractions are
// stored by ordinal and concentrations by class number. A constituent past the end of the
// coefficient table gets 0 and stays dissolved.
void lake_sed_partition(model_record* rec, int i) {
  const double p = (i <= rec->water_soil_partition_coef.n ? rec->water_soil_partition_coef.data[i] : 0.0) /
                   1000000.0;
  const int F = fine_count(rec);
  if (!rec->SS_conc_lake.data() || !rec->SS_conc_vol_lake.data()) return;
  for (int lake = 1; lake <= rec->num_lakes; ++lake) {
    double S = 0.0;
    for (int o = 1; o <= F; ++o) S += p * rec->SS_conc_lake[lake][o];
    double sum = 0.0;
    for (int o = 1; o <= F; ++o) {
      const double a = p * rec->SS_conc_lake[lake][o] / (S + 1.0);
      rec->lake_sed_fract_attached[i][lake][o] = a;
      sum += a;
      const double v = rec->SS_conc_vol_lake[lake][o];
      double& conc = rec->lake_sed_contam_conc[i][lake][fine_class(rec, o)];
      conc = v > 1e-16 ? a * rec->lake_tot_mass[i][lake] / v : 0.0;
      if (std::isnan(conc)) std::printf("bad number");
    }
    rec->lake_sed_fract_attached[i][lake][0] = sum;
    rec->lake_fraction_dissolved[i][lake] = 1.0 - sum;
  }
}

// Must run before chan_contam_transport_step, which consumes the pending sources and moves
// chan_contam_last_time and chan_contam_next_time forward; this step only reads both times. For
// each constituent the order is move, partition, then separation of the dissolved share.
void chan_sed_contam_step(model_record* rec) {
  if (!rec->chan_con_trans || !rec->sediment_contam || !rec->chan_contam_ready ||
      !rec->chan_tot_node_mass.data())
    return;
  // At the first clock step at or after its time, as the channel step.
  if (!schedule_due(rec, rec->chan_contam_next_time)) return;
  const double dt = (rec->julian_time - rec->chan_contam_last_time) * 86400.0;
  if (!(dt > 0.0)) return;
  const int L = rec->num_links;
  const int outlet = L >= 1 ? flat(rec, L, last_node(rec, L)) : 0;
  for (int i = 1; i <= rec->num_constituents; ++i) {
    if (rec->constituent_type[i] == 3) continue;
    chan_sed_contam_move(rec, i, dt);
    // Negative when sediment enters through the outlet, which then lowers the booked outflow.
    const double gone = rec->sed_move_out[outlet] / 1000.0;
    for (chan_mass_totals* tot : {&rec->chan_run_totals, &rec->chan_event_totals})
      tot->attached_out[i] += gone;
    if (i <= rec->GLOBAL_MASS_OUT.n) rec->GLOBAL_MASS_OUT.data[i] += gone;
    chan_sed_partition(rec, i);
    const double* dissolved = rec->stream_mass.row(i);
    double* source = row(rec->chan_node_sed_source_mass, rec, i);
    const double* fd = row(rec->chan_node_fraction_dissolved, rec, i);
    for (int n = 1; n <= L; ++n) {
      if (!ordinary_link(rec->ltype[n])) continue;
      for (int j = 1; j <= rec->nx[n]; ++j) {
        const int k = flat(rec, n, j);
        double& tot = rec->chan_tot_node_mass[i][k];
        // With a total of 100 g, a dissolved fraction of 0.4 and 50 g now in the water, D is 40:
        // the source becomes -10 and the total keeps the 60 attached. The transport step later
        // adds the routed dissolved mass back to the total.
        const double D = tot * fd[k];
        // Added and not assigned, because the transport step leaves the part the water could not
        // supply pending.
        source[k] += D - dissolved[k];
        tot -= D;
        if (tot <= -1e-16) std::printf("error");
        rec->attached_chan_flux[i][k] = rec->sed_move_out[k] / dt;
      }
    }
    // Cleared only after the outlet's flux has been recorded and its mass booked.
    rec->sed_move_out[outlet] = 0.0;
    if (rec->chan_lake_flag && rec->lake_tot_mass.data()) {
      lake_sed_partition(rec, i);
      for (int lake = 1; lake <= rec->num_lakes; ++lake) {
        double& tot = rec->lake_tot_mass[i][lake];
        const double D = tot * rec->lake_fraction_dissolved[i][lake];
        // lake_net_source takes this amount at the next transport step, cutting it if the lake
        // holds too little.
        rec->lake_sed_contam_source[i][lake] += D - rec->lake_mass[i][lake];
        tot -= D;
        if (tot <= -1e-16) std::printf("error");
        for (chan_mass_totals* t : {&rec->chan_run_totals, &rec->chan_event_totals}) {
          t->lake_attached_in[i] += rec->chan_lake_sed_source[i][lake] / 1000.0;
          t->lake_attached_ov_in[i] += rec->ov_lake_sed_source[i][lake] / 1000.0;
        }
        // Cleared after booking in both budgets, so the next interval starts from zero.
        rec->chan_lake_sed_source[i][lake] = 0.0;
        rec->ov_lake_sed_source[i][lake] = 0.0;
      }
    }
  }
}
