// Constituents moving with the grid cells and channel nodes a channel lake
// takes or gives back. A taken cell's dissolved mass joins the lake's pending
// overland inflow and its sorbed mass the lake's pending overland sorbed mass;
// a cell given back comes back clean, its mass staying in the lake. A taken
// node settles its pending amounts, then its dissolved and sorbed mass go
// into the lake's stores at once; a released node takes the lake's mass in
// the share of the lake's water it takes. Every move is booked on both sides
// of the budgets it crosses.
#include <algorithm>

#include "transport/chan_contam_network.h"
#include "transport/transport.h"

using namespace chan_contam_net;

namespace {

constexpr double tiny = 1e-16;

bool moved_constituent(const model_record* rec, int c) {
  return c <= rec->constituent_type.n && rec->constituent_type.data[c] != 3;  // soil-only species stay
}

// The lake's channel constituent stores exist.
bool lake_stores(const model_record* rec, int lake) {
  return rec->chan_con_trans && rec->chan_contam_ready && rec->lake_mass.data() &&
         rec->lake_conc.data() && lake >= 1 && lake <= rec->lake_mass.cols() &&
         rec->num_constituents <= rec->lake_mass.rows();
}

// The lake's pending sorbed mass of the sediment-bound constituents exists.
bool lake_sorbed_stores(const model_record* rec) {
  return rec->sediment_contam && rec->lake_tot_mass.data() && rec->ov_lake_sed_source.data();
}

void book_exchange(model_record* rec, int c, double grams) {
  for (chan_mass_totals* t : {&rec->chan_run_totals, &rec->chan_event_totals})
    if (t->lake_exchange.data() && c <= t->lake_exchange.size()) t->lake_exchange[c] += grams / 1000.0;
}

void book_attached_in(model_record* rec, int c, double grams) {
  for (chan_mass_totals* t : {&rec->chan_run_totals, &rec->chan_event_totals})
    if (t->lake_attached_in.data() && c <= t->lake_attached_in.size())
      t->lake_attached_in[c] += grams / 1000.0;
}

void lake_concentration(model_record* rec, int c, int lake) {
  const double v = rec->lake_volume.data() ? rec->lake_volume[lake] : 0.0;
  rec->lake_conc[c][lake] = v > tiny ? rec->lake_mass[c][lake] / v : 0.0;
}

// Sorbed mass of a cell between the overland steps: its total less what is
// dissolved in its water.
double cell_sorbed(const model_record* rec, int c, int i) {
  const double* total = rec->sed_total_mass.row(c);
  if (total == nullptr || i > rec->sed_total_mass.row_length) return 0.0;
  return std::max(total[i] - rec->ov_mass[c][i], 0.0);
}

// The cell's sorbed tables after its suspended fines have gone.
void clear_cell_sorbed(model_record* rec, int c, int i) {
  if (double* total = rec->sed_total_mass.row(c)) total[i] = 0.0;
  if (double** sorbed = rec->sed_sorbed_conc.plane(c))
    for (int k = 0; k <= rec->ov_constituent_classes; ++k) sorbed[i][k] = 0.0;
}

bool cell_tables(const model_record* rec, int c, int i) {
  return rec->ov_con_trans && rec->ov_mass.row(c) != nullptr && i >= 1 &&
         i <= rec->num_active_cells;
}

}  // namespace

void lake_contam_take_cell(model_record* rec, int lake, int i) {
  if (!rec->ov_con_trans || !lake_stores(rec, lake) || !rec->lake_ov_inflow_mass.data()) return;
  ensure_ov_constituent_tables(rec);
  const bool sorbed = lake_sorbed_stores(rec);
  for (int c = 1; c <= rec->num_constituents; ++c) {
    if (!moved_constituent(rec, c) || !cell_tables(rec, c, i)) continue;
    const double s = sorbed ? cell_sorbed(rec, c, i) : 0.0;
    ov_cell_into_lake(rec, c, i, lake);
    if (!sorbed) continue;
    rec->ov_lake_sed_source[c][lake] += s;
    clear_cell_sorbed(rec, c, i);
  }
  if (sorbed && rec->ov_sed_vol_susp.data())
    for (int k = 0; k <= rec->ov_constituent_classes; ++k) rec->ov_sed_vol_susp[i][k] = 0.0;
}

void lake_contam_give_back_cell(model_record* rec, int lake, int i) {
  if (!rec->ov_con_trans || !lake_stores(rec, lake) || !rec->lake_ov_inflow_mass.data()) return;
  ensure_ov_constituent_tables(rec);
  const bool sorbed = lake_sorbed_stores(rec);
  for (int c = 1; c <= rec->num_constituents; ++c) {
    if (!moved_constituent(rec, c) || !cell_tables(rec, c, i)) continue;
    // What the lake's water gained or lost over the cell is the lake's. A
    // debt the cell could not pay when it was taken (mass the channel or the
    // land surface was already given) stays pending for its new water.
    array2d<double>* pending[] = {&rec->precip_mass_acc, &rec->exfil_mass_acc,
                                  &rec->infil_mass_acc,  &rec->decay_mass_acc,
                                  &rec->nsm_mass_acc,    &rec->sed_source_acc};
    for (array2d<double>* p : pending)
      if (double* row = p->row(c)) row[i] = 0.0;
    const double s = sorbed ? cell_sorbed(rec, c, i) : 0.0;
    // Mass still on the cell (none once the lake has taken it) stays in the lake.
    ov_cell_into_lake(rec, c, i, lake);
    if (!sorbed) continue;
    rec->ov_lake_sed_source[c][lake] += s;
    clear_cell_sorbed(rec, c, i);
  }
}

void lake_contam_take_node(model_record* rec, int lake, int j, int l) {
  if (!lake_stores(rec, lake)) return;
  const int k = flat(rec, l, j);
  const bool sorbed = lake_sorbed_stores(rec) && rec->chan_tot_node_mass.data();
  const int classes = rec->sed_options.num_sed;
  for (int c = 1; c <= rec->num_constituents; ++c) {
    if (!moved_constituent(rec, c)) continue;
    double* mass = rec->stream_mass.row(c);
    double* conc = rec->stream_conc.row(c);
    if (mass == nullptr || conc == nullptr) continue;
    // What the node was still owed or owing is settled on the node first, so
    // that nothing pending is left behind on a node the lake holds.
    chan_node_settle_pending(rec, c, l, j);
    // A withdrawal the node could not pay is the lake's, which now holds its water.
    if (rec->chan_point_flag && rec->chan_point_mass_flux.data() && rec->lake_point_mass.data()) {
      double& p = row(rec->chan_point_mass_flux, rec, c)[k];
      rec->lake_point_mass[c][lake] += p;
      p = 0.0;
    }
    const double m = mass[k];
    rec->lake_mass[c][lake] += m;
    book_exchange(rec, c, m);
    mass[k] = conc[k] = 0.0;
    // Overland mass on its way to the node goes to the lake instead.
    if (rec->chan_qlat_mass.data() && rec->lake_ov_inflow_mass.data()) {
      double& p = row(rec->chan_qlat_mass, rec, c)[k];
      rec->lake_ov_inflow_mass[c][lake] += p;
      p = 0.0;
    }
    if (sorbed) {
      double& total = rec->chan_tot_node_mass[c][k];
      rec->lake_tot_mass[c][lake] += total;
      book_attached_in(rec, c, total - m);
      total = 0.0;
      if (rec->chan_sed_contam_node_conc.data())
        for (int s = 0; s <= classes; ++s) rec->chan_sed_contam_node_conc[c][k][s] = 0.0;
      if (rec->chan_qlat_sed_mass.data()) {
        rec->ov_lake_sed_source[c][lake] += rec->chan_qlat_sed_mass[c][k][0];
        for (int s = 0; s <= classes; ++s) rec->chan_qlat_sed_mass[c][k][s] = 0.0;
      }
    }
    lake_concentration(rec, c, lake);
  }
}

void lake_contam_release_node(model_record* rec, int lake, int j, int l, double share) {
  if (!lake_stores(rec, lake) || !(share > 0.0)) return;
  share = std::min(share, 1.0);
  const int k = flat(rec, l, j);
  const double V = rec->stream_area[j][l] * rec->link_dx[l];
  const bool sorbed = lake_sorbed_stores(rec) && rec->chan_tot_node_mass.data();
  const int classes = rec->sed_options.num_sed;
  for (int c = 1; c <= rec->num_constituents; ++c) {
    if (!moved_constituent(rec, c)) continue;
    double* mass = rec->stream_mass.row(c);
    double* conc = rec->stream_conc.row(c);
    if (mass == nullptr || conc == nullptr) continue;
    const double m = share * std::max(rec->lake_mass[c][lake], 0.0);
    rec->lake_mass[c][lake] -= m;
    book_exchange(rec, c, -m);
    mass[k] += m;
    conc[k] = V > tiny ? mass[k] / V : 0.0;
    if (sorbed) {
      const double t = share * std::max(rec->lake_tot_mass[c][lake], 0.0);
      rec->lake_tot_mass[c][lake] -= t;
      rec->chan_tot_node_mass[c][k] += t;
      book_attached_in(rec, c, -(t - m));
      // The fines come out at the lake's sorbed concentrations.
      if (rec->chan_sed_contam_node_conc.data() && rec->lake_sed_contam_conc.data())
        for (int s = 0; s <= classes; ++s)
          rec->chan_sed_contam_node_conc[c][k][s] = rec->lake_sed_contam_conc[c][lake][s];
    }
    lake_concentration(rec, c, lake);
  }
}

double lake_held_beyond_dissolved(const model_record* rec, int c, int lake) {
  if (!lake_stores(rec, lake) || !moved_constituent(rec, c)) return 0.0;
  double m = 0.0;
  // Overland mass that has left the cells and waits to join the lake water.
  if (rec->lake_ov_inflow_mass.data() && c <= rec->lake_ov_inflow_mass.rows() &&
      lake <= rec->lake_ov_inflow_mass.cols())
    m += rec->lake_ov_inflow_mass[c][lake];
  if (!lake_sorbed_stores(rec)) return m;
  // Between the channel steps the lake's total holds its dissolved mass too.
  // The sorbed mass of what it has taken since is still apart (the channels'
  // sorbed inflow is in the total as soon as it is moved), and what settled
  // has left the total for the bed.
  m += rec->lake_tot_mass[c][lake] - rec->lake_mass[c][lake] + rec->ov_lake_sed_source[c][lake];
  if (rec->lake_settled_sed_mass.data()) m += rec->lake_settled_sed_mass[c][lake];
  return m;
}
