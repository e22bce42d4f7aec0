// Channel and lake sediment set-up: the per-node sand and wash-load stores,
// the discharge and concentration rows, the lake sediment budgets and the
// initial erodible bed of every erodible node.
#include <algorithm>
#include <cmath>

#include "base/base.h"
#include "channel/channel.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Volume of the erodible layer under a node of an erodible link, m3.
double initial_bed_volume(model_record* rec, int link, int j) {
  // Every result is a solids volume: the bulk volume of the erodible layer times (1 - porosity). A
  // link that is neither of the two section kinds handled below gets 0 and so starts without a bed
  // store.
  const double phi = rec->sed_porosity;
  const double dx = rec->link_dx[link];
  const int lt = rec->ltype[link];
  // Trapezoid: depth times bottom width times length, with the side slopes left out. With porosity
  // 0.4, depth 0.5 m, bottom 2 m and dx 100 m this gives 0.6 * 0.5 * 2 * 100 = 60 m3.
  if (lt & 4) return (1.0 - phi) * rec->max_eros[j][link] * rec->bottom[j][link] * dx;
  if ((lt & 8) && rec->bplink && rec->bplink[link] >= 1 && rec->xbp_lnn && rec->table_num) {
    const int o = rec->bplink[link];
    const int t = rec->table_num[j][link];
    if (t < 1 || !rec->numpairs || !rec->numhts || !rec->xsec_dh || !rec->xarea) return 0.0;
    const int np = rec->numpairs[t];
    const double* x = rec->xbp_lnn[o][j];
    const double height = rec->numhts[t] * rec->xsec_dh[t];
    const double width = std::fabs(x[np] - x[1]);
    // Tabulated section: a rectangle as wide as the section and as high as the table plus the
    // erodible depth, less the flow area at the top table entry. Width 10 m, height 3 m, depth 1
    // m, area 18 m2, dx 50 m and porosity 0.4 give 0.6 * (2000 - 900) = 660 m3.
    const double v = (1.0 - phi) * (width * (height + rec->max_eros[j][link]) * dx -
                                    rec->xarea[rec->numhts[t]][t] * dx);
    if (rec->ch_sand_vol0) rec->ch_sand_vol0[o][j] = v;
    return v;
  }
  return 0.0;
}

// Sizes are highest indices, since element 0 holds totals. The chain stops at the first allocation
// that fails and returns false, and the caller then ends the set-up with an input error.
bool alloc_channel_rows(model_record* rec) {
  const int n = rec->sed_options.num_sed;
  const int rows = rec->maxnodes_plus1, cols = rec->num_links_alloc;
  // Flat rows are addressed as link * maxnodes_plus1 + node. With 3 links and maxnodes_plus1 = 10
  // the highest address is 3 * 10 + 10 = 40, which the bound of 41 covers. Node 10 of link 1 and
  // node 0 of link 2 share address 20, so real nodes must stay below maxnodes_plus1.
  const int flat = (rec->num_links_alloc + 1) * rec->maxnodes_plus1 + 1;
  // The wash-load totals sit in element 0, so a network fed only sand still
  // gets one slot beside them.
  const int sand = rec->num_sand_classes, fine = std::max(rec->num_fine_classes, 1);
  // The sand stores reach n + 1 because the erodible bed takes the slot after the last sand class,
  // and that is slot n + 1 when every class is sand.
  bool ok = rec->new_bel.alloc(rows, cols, "new_bel") && rec->org_bel.alloc(rows, cols, "org_bel") &&
            rec->ch_wash_vol.alloc(rows, cols, n, "ch_wash_vol") &&
            rec->ch_sand_vol.alloc(rows, cols, n + 1, "ch_sand_vol") &&
            rec->qlat_sed.alloc(rows, cols, n, "qlat_sed") &&
            rec->qlat_tot_sed.alloc(rows, cols, n, "qlat_tot_sed") &&
            rec->SS_node_conc_vol.alloc(flat, n, "SS_node_conc_vol") &&
            rec->chan_sed_conc.alloc(flat, n, "chan_sed_conc") &&
            rec->qsmax.alloc(flat, n + 1, "qsmax") &&
            rec->qsmax_total.alloc(rows, cols, "qsmax_total") &&
            rec->chan_sed_in.alloc(n, "chan_sed_in") && rec->evt_chan_sed_in.alloc(n, "evt_chan_sed_in") &&
            rec->sand_in_by_slot.alloc(sand + 1, "sand_in_by_slot") &&
            rec->sand_out_rate.alloc(sand + 1, "sand_out_rate") &&
            rec->sand_out_vol.alloc(sand + 1, "sand_out_vol") &&
            rec->wash_out_rate.alloc(fine, "wash_out_rate") &&
            rec->wash_out_vol.alloc(fine, "wash_out_vol") &&
            rec->chan_wash_cleanup.alloc(fine, "chan_wash_cleanup") &&
            rec->sand_qs.alloc(flat, "sand_qs") && rec->advect_flux.alloc(flat, fine, "advect_flux") &&
            rec->temp_conc.alloc(flat, fine, "temp_conc") &&
            rec->temp_flux.alloc(flat, fine, "temp_flux") &&
            rec->temp_mass.alloc(rows, cols, fine, "temp_mass") &&
            rec->wash_drawn.alloc(fine, "wash_drawn") &&
            rec->lake_settle_vol.alloc(fine, "lake_settle_vol");
  // Without channel lakes the lake arrays stay unallocated, which is why the step code tests
  // SS_vol_lake before it touches a lake.
  if (!ok || !rec->chan_lake_flag) return ok;
  const int lakes = rec->num_lakes;
  owning_array2d<double>* lake_rows[] = {
      &rec->sed_vol_overland_to_lake, &rec->SS_conc_lake, &rec->SS_conc_vol_lake, &rec->SS_vol_lake,
      &rec->SS_vol_lake_to_overland, &rec->SS_vol_overland_to_lake, &rec->SS_vol_lake_settled,
      &rec->SS_vol_chan_to_lake, &rec->SS_vol_lake_to_chan, &rec->GLOBAL_SS_vol_lake_to_chan,
      &rec->GLOBAL_SS_vol_chan_to_lake, &rec->GLOBAL_sed_vol_overland_to_lake,
      &rec->GLOBAL_SS_vol_lake_to_overland, &rec->GLOBAL_SS_vol_lake_settled,
      &rec->GLOBAL_SS_vol_overland_to_lake};
  for (auto* a : lake_rows)
    if (!a->alloc(lakes, n)) return false;
  ok = rec->lake_depo_vol.alloc(lakes, n + 1, "lake_depo_vol") &&
       rec->lake_chan_sand.alloc(lakes, "lake_chan_sand") &&
       rec->lake_bank_sand.alloc(lakes, "lake_bank_sand");
  // Allocated here only if it does not exist yet. It is indexed by lake but sized by active cells,
  // so users must check the lake number against both counts.
  if (ok && !rec->num_lake_cells) ok = rec->num_lake_cells.alloc(rec->num_active_cells, "num_lake_cells");
  return ok;
}

}  // namespace

// Input is checked before anything is allocated, and each failure returns straight after
// fail_input. The class counts, link types and node counts must already be set, because they size
// the arrays and bound the loops.
void setup_chan_sediments(model_record* rec) {
  if (rec->chan_sediment_flag != 1 || rec->num_links < 1 || !rec->ltype || !rec->nx) return;
  // With the classes carried as constituents the channels move them as such.
  if (rec->sediment_mode == 2) rec->chan_con_trans = 1;
  // Both bits must be set on the same link: a type with 4 and 2 counts, one with only 4 or only 2
  // does not.
  int erodible_trapezoids = 0;
  for (int link = 1; link <= rec->num_links; ++link)
    if ((rec->ltype[link] & 4) && (rec->ltype[link] & 2)) ++erodible_trapezoids;
  if (erodible_trapezoids == 0) {
    fail_input(4000,
               "Error: soil erosion with channel routing needs at least one erodable trapezoidal link"
               " in the channel input file %s\n",
               rec->chan_input_file_name);
    return;
  }
  // Yang's sand equation takes its grain size from SAND_SIZE, and the bed
  // store from the porosity and the erodible depth: none of them may be out
  // of range, or the channels carry no sand or start with a negative bed.
  if (!(rec->sand_size > 0.0)) {
    fail_input(4000,
               "Error: SAND_SIZE of the project file is %g mm; sediment routing in channels needs"
               " a sand grain size above 0 mm\n",
               rec->sand_size);
    return;
  }
  // The test is written as a negated range so that a value that is not a number fails it too.
  if (!(rec->sed_porosity >= 0.0 && rec->sed_porosity < 1.0)) {
    fail_input(4000,
               "Error: SED_POROSITY of the project file is %g; the porosity of the channel bed"
               " sediment must be at least 0 and below 1\n",
               rec->sed_porosity);
    return;
  }
  for (int link = 1; link <= rec->num_links; ++link) {
    if (!(rec->ltype[link] & 2) || !rec->max_eros) continue;
    // The larger of the two node counts is used, so nodes that the current nx leaves out are
    // checked and, further down, initialised as well.
    const int top = std::max(rec->nx[link], rec->og_nx1 ? rec->og_nx1[link] : 0);
    for (int j = 1; j <= top && j <= rec->maxnodes_plus1; ++j) {
      // A depth that is not a number fails this comparison and is reported like a negative one.
      if (rec->max_eros[j][link] >= 0.0) continue;
      fail_input(4000,
                 "Error: MAX_EROSION of node %d of link %d in the channel input file %s is %g m;"
                 " the depth of the erodible bed cannot be negative\n",
                 j, link, rec->chan_input_file_name, rec->max_eros[j][link]);
      return;
    }
  }
  if (!alloc_channel_rows(rec)) {
    fail_input(4000, "Error: not enough memory for the channel sediment arrays\n");
    return;
  }
  rec->sand_outlet = rec->washload_outlet = rec->washload_settled_lakes = 0.0;
  rec->sand_to_chan = rec->washload_into_lakes = 0.0;
  rec->sand_chan_init = 0.0;
  // With two sand classes, slots 1 and 2 hold the classes, slot 3 the bed and slot 0 the total.
  const int bed = rec->num_sand_classes + 1;
  for (int link = 1; link <= rec->num_links; ++link) {
    if (!(rec->ltype[link] & 2)) continue;
    const int top = std::max(rec->nx[link], rec->og_nx1 ? rec->og_nx1[link] : 0);
    for (int j = 1; j <= top && j <= rec->maxnodes_plus1; ++j) {
      // Both elevations start from the same bed, so their difference is zero at the start. This
      // comes before the routed_link test and therefore covers every erodible link.
      rec->new_bel[j][link] = rec->org_bel[j][link] = rec->bel[j][link];
      if (!routed_link(rec->ltype[link])) continue;
      const double v = initial_bed_volume(rec, link, j);
      // The whole initial sand is bed material, so the total and the bed slot start equal. Code
      // that changes one slot later has to change slot 0 by the same amount.
      rec->ch_sand_vol[j][link][0] = v;
      rec->ch_sand_vol[j][link][bed] = v;
      rec->sand_chan_init += v;
    }
  }
  // No parent-soil erosion where a channel runs through the cell.
  if (rec->channel_cells && rec->gst_ncellsingrid && rec->gst_gnum) {
    for (int i = 1; i <= rec->num_stream_cells; ++i)
      for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) {
        // A grid cell may be listed under several stream cells or nodes; setting the flag again
        // changes nothing. Numbers outside the active range are passed over.
        const int c = rec->gst_gnum[i][k];
        if (c >= 1 && c <= rec->num_active_cells) rec->channel_cells[c] = 1;
      }
  }
}
