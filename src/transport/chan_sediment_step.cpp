// Channel sediment of one channel step: the cells along the channels hand a
// share of their suspended and loose sediment to their nodes (fines go back,
// with their sorbed constituents, with water spilling over the banks), sand and wash load are routed, and the
// step's sediment volumes go into the run and event totals.
#include <algorithm>
#include <cmath>

#include "base/base.h"
#include "channel/channel.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Lateral flows and water depths smaller than this count as zero.
constexpr double tiny = 1e-16;

// Adds a signed volume to the step, run and event stores of one class; spills pass a negative v.
// Element 0 sums the fine classes only: 0.3 m3 of a sand class and 0.2 m3 of a fine class leave
// 0.2 in element 0.
void book_lateral(model_record* rec, int j, int l, int cls, double v) {
  rec->qlat_sed[j][l][cls] += v;
  rec->qlat_tot_sed[j][l][cls] += v;
  rec->chan_sed_in[cls] += v;
  rec->evt_chan_sed_in[cls] += v;
  if (!rec->sand[cls]) {
    rec->qlat_sed[j][l][0] += v;
    rec->qlat_tot_sed[j][l][0] += v;
    rec->chan_sed_in[0] += v;
    rec->evt_chan_sed_in[0] += v;
  }
}

// Sediment between the grid cells and their channel nodes; false after a stop.
bool exchange_with_cells(model_record* rec, double dt) {
  sed_data& sd = *rec->ov_sed;
  const int n = rec->sed_options.num_sed;
  for (int l = 1; l <= rec->num_links; ++l) {
    // Only the step rows are cleared, the run totals stay. It happens before the return below, so
    // that routing finds zeros and not the last step's inflow when there are no stream cells.
    const int top = rec->og_nx1 ? rec->og_nx1[l] : rec->nx[l];
    for (int j = 1; j <= top && j <= rec->maxnodes_plus1; ++j)
      for (int c = 0; c <= n; ++c) rec->qlat_sed[j][l][c] = 0.0;
  }
  if (!rec->gst_ncellsingrid || !rec->gst_link) return true;
  for (int i = 1; i <= rec->num_stream_cells; ++i) {
    for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) {
      const int l = rec->gst_link[i][k], j = rec->gst_node[i][k], g = rec->gst_gnum[i][k];
      if (l < 1 || l > rec->num_links || !routed_link(rec->ltype[l])) continue;
      if (j < 1 || j > rec->nx[l] || g < 1 || g > rec->num_active_cells) continue;
      const double p = rec->gst_pct[i][k];
      const double q = rec->qlat[j][l];
      // With either option on, a node without lateral inflow takes nothing from the cell, and
      // water leaving the channel carries sediment only under overbank_flow. With both off the
      // sign of q is not looked at.
      if ((rec->overland_backwater || rec->overbank_flow) && q < tiny) {
        if (!(rec->overbank_flow && q < -tiny)) continue;
        const int idx = l * rec->maxnodes_plus1 + j;
        for (int o = 1; o <= rec->num_fine_classes; ++o) {
          const int c = rec->ov_sed->sed_class[o];
          // q is negative here, so v is too. For dx 100, share 0.5, q -0.002, concentration 0.001
          // and dt 10 it is -0.001 m3; subtracting it below gives the cell 0.001 m3 of suspended
          // sediment.
          const double v = rec->link_dx[l] * p * q * rec->SS_node_conc_vol[idx][o] * dt;
          book_lateral(rec, j, l, c, v);
          sd.vol_sed[g][c][2] -= v;
          sd.vol_sed[g][0][2] -= v;
          // Constituents sorbed on the fines go with them.
          if (rec->sediment_contam) spilled_sorbed_to_cell(rec, g, l, j, c, -v);
        }
        continue;
      }
      if (rec->ov_depth[g] < tiny) continue;
      for (int c = 1; c <= n; ++c) {
        // The node takes its share of what the cell holds now, whatever the length of the step. A
        // share of 0.25 of 8 m3 suspended and 4 m3 loose moves 2 + 1 = 3 m3.
        const double a = p * sd.vol_sed[g][c][2];
        const double b = p * sd.vol_sed[g][c][3];
        book_lateral(rec, j, l, c, a + b);
        // The test follows the booking, so a bad value from the cell shows up in the sum.
        // Returning false keeps it out of the routing and the outlet totals.
        if (std::isnan(rec->qlat_sed[j][l][c])) {
          fail_input(4000, "qlat_sed is not a number, exiting.\n");
          return false;
        }
        // Constituents sorbed on the fines go with them.
        if (rec->sediment_contam && !rec->sand[c]) lateral_sorbed_to_channel(rec, g, l, j, c, a, b);
        // Slot 2 is the suspended part and slot 3 the loose deposit. Class 0 is the sum over
        // classes and must change with every class, or the cell's totals drift from its parts.
        sd.vol_sed[g][c][2] -= a;
        sd.vol_sed[g][c][3] -= b;
        sd.vol_sed[g][0][2] -= a;
        sd.vol_sed[g][0][3] -= b;
        // The loose deposit the channel took leaves the cell's bed.
        book_cell_bed_change(rec, g, c, -b);
      }
    }
  }
  return true;
}

void book_step(model_record* rec, double dt) {
  // The water volumes through the faces are cleared only now, after the wash-load routing has read
  // them.
  for (int l = 0; l <= rec->num_links_alloc; ++l)
    for (int j = 0; j <= rec->maxnodes_plus1; ++j) rec->qp_vol_sed[j][l] = 0.0;
  const int ns1 = rec->num_sand_classes + 1;
  for (int m = 1; m <= ns1; ++m) {
    // The inflow is cleared as soon as it is booked, otherwise the next step would count it again.
    // The loop includes the bed slot after the last sand class.
    rec->sand_to_chan += rec->sand_in_by_slot[m];
    rec->evt_sand_to_chan += rec->sand_in_by_slot[m];
    rec->sand_in_by_slot[m] = 0.0;
    const double out = rec->sand_out_rate[m] * dt;
    rec->sand_outlet += out;
    rec->evt_sand_outlet += out;
    rec->sand_out_vol[m] += out;
    rec->sand_out_vol[0] += out;
  }
  for (int o = 1; o <= rec->num_fine_classes; ++o) {
    rec->wash_out_vol[o] += rec->wash_out_rate[o] * dt;
    rec->wash_out_vol[0] += rec->wash_out_rate[o] * dt;
  }
  // Element 0 of the rate is already the sum over the fines. Rates of 0.002 and 0.003 m3/s over 10
  // s add 0.02 and 0.03 to the classes and 0.05 m3 to the outlet total.
  rec->washload_outlet += rec->wash_out_rate[0] * dt;
  rec->evt_washload_outlet += rec->wash_out_rate[0] * dt;
  rec->evt_max_washload_rate = std::max(rec->evt_max_washload_rate, rec->wash_out_rate[0]);
  // Calibration on sediment: the fines passing each sediment location.
  if (rec->optimize_flag && rec->optimize_sed && rec->in_sed_loc_flag && rec->optim_peak &&
      rec->optim_volume && rec->slink && rec->snode) {
    const int count = std::min(rec->num_sed_locations,
                               std::min(rec->optim_peak.size(), rec->optim_volume.size()));
    for (int j = 1; j <= count; ++j) {
      const int l = rec->slink[j], node = rec->snode[j];
      if (l < 1 || l > rec->num_links || node < 0 || node > rec->maxnodes_plus1) continue;
      const int r = l * rec->maxnodes_plus1 + node;
      double rate = 0.0;
      // qsmax holds the averaged fluxes of this step by fine index. A reversed flow makes the rate
      // negative, which lowers the volume but leaves the peak as it was.
      for (int o = 1; o <= rec->num_fine_classes; ++o) rate += rec->qsmax[r][o];
      rec->optim_volume[j] += rate * dt;
      rec->optim_peak[j] = std::max(rec->optim_peak[j], rate);
    }
  }
  if (!rec->chan_lake_flag || !rec->SS_vol_lake) return;
  const int n = rec->sed_options.num_sed;
  for (int L = 1; L <= rec->num_lakes; ++L) {
    for (int o = 1; o <= rec->num_fine_classes; ++o) {
      // Lake stores of suspended fines use the fine index o, the overland inflow uses the sediment
      // class c. If classes 1 and 2 are sand and 3 is fine, o = 1 goes with c = 3.
      const int c = rec->ov_sed->sed_class[o];
      const double settled = rec->SS_vol_lake_settled[L][o];
      const double net_in = rec->sed_vol_overland_to_lake[L][c];
      rec->GLOBAL_SS_vol_lake_to_chan[L][o] += rec->SS_vol_lake_to_chan[L][o];
      rec->GLOBAL_SS_vol_chan_to_lake[L][o] += rec->SS_vol_chan_to_lake[L][o];
      rec->GLOBAL_SS_vol_lake_settled[L][o] += settled;
      rec->GLOBAL_SS_vol_overland_to_lake[L][o] += net_in;
      // Element 0 of the lake's own row sums its fines, and element 0 of row 0 sums them over all
      // lakes.
      for (int r : {L, 0}) {
        rec->GLOBAL_SS_vol_lake_to_chan[r][0] += rec->SS_vol_lake_to_chan[L][o];
        rec->GLOBAL_SS_vol_chan_to_lake[r][0] += rec->SS_vol_chan_to_lake[L][o];
        rec->GLOBAL_SS_vol_lake_settled[r][0] += settled;
        rec->GLOBAL_SS_vol_overland_to_lake[r][0] += net_in;
      }
      rec->washload_settled_lakes += settled;
      rec->evt_washload_settled_lakes += settled;
      rec->washload_into_lakes += net_in;
      rec->evt_washload_into_lakes += net_in;
    }
    for (int c = 0; c <= n; ++c) {
      rec->GLOBAL_sed_vol_overland_to_lake[L][c] += rec->sed_vol_overland_to_lake[L][c];
      rec->GLOBAL_sed_vol_overland_to_lake[0][c] += rec->sed_vol_overland_to_lake[L][c];
      rec->GLOBAL_SS_vol_lake_to_overland[L][c] += rec->SS_vol_lake_to_overland[L][c];
    }
    double** step_rows[] = {rec->SS_vol_chan_to_lake,  rec->SS_vol_lake_to_chan,
                            rec->SS_vol_lake_settled,  rec->sed_vol_overland_to_lake,
                            rec->SS_vol_lake_to_overland, rec->SS_vol_overland_to_lake};
    // The exchange code adds to these rows, so they must be empty before the next step, but only
    // after the totals above have taken them.
    for (double** t : step_rows)
      for (int c = 0; c <= n; ++c) t[L][c] = 0.0;
  }
}

}  // namespace

// The order matters: the cell exchange fills qlat_sed, the two transports route it, and book_step
// reads their rates and then clears the step's stores. A stop in the exchange or the sand
// transport leaves the step unbooked.
void chan_sediment_step(model_record* rec, double dt) {
  if (!rec->chan_sediment_flag || rec->sediment_mode != 1 || !rec->ov_sed || !rec->qlat_sed) return;
  if (!exchange_with_cells(rec, dt)) return;
  chan_sed_transport(rec, dt);
  if (status.fatal) return;
  chan_susp_sed_transport(rec, dt);
  book_step(rec, dt);
}
