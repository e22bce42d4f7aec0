// Water, sediment and constituents moving between the channel lakes and what
// they take or give back (grid cells and channel nodes), and water through the
// lake beds: every volume and mass leaves one store and enters another, and is
// booked once.
#include "channel/lake_moves.h"

#include <algorithm>
#include <cmath>

#include "channel/channel.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

constexpr double tiny = 1e-16;

bool held_aquifer_cell(const model_record* rec, int c) {
  return rec->gwbound.data() && (rec->gwbound[c] == 2 || rec->gwbound[c] == 5);
}

// The overland sediment moves with lake cells when its stores exist.
bool cell_sediment(const model_record* rec) {
  return rec->ov_sed && rec->ov_sed->vol_sed.data() && rec->sed_vol_overland_to_lake.data() &&
         rec->sand.data();
}

// The channel fines move with lake nodes when the channel and lake stores exist.
bool node_sediment(const model_record* rec) {
  return rec->ov_sed && rec->ch_wash_vol.data() && rec->SS_vol_lake.data() &&
         rec->SS_vol_chan_to_lake.data() && rec->SS_vol_lake_to_chan.data() &&
         rec->num_fine_classes >= 1;
}

}  // namespace

void lake_bed_seepage(model_record* rec, double dt) {
  if (!rec->chan_lake_flag || rec->lake_loss_flag != 1 || rec->num_lakes < 1 ||
      rec->lake_seep_rate.data() == nullptr || rec->lake_mask.data() == nullptr ||
      rec->lake_volume.data() == nullptr || rec->calc_loss.data() == nullptr || !(dt > 0.0))
    return;
  const bool aquifer = rec->gw_simulation != 0;
  if (aquifer && rec->lake_seep_vol.data() == nullptr) return;
  for (int c = 1; c <= rec->num_active_cells; ++c) {
    const int k = rec->lake_mask[c];
    if (k < 1 || k > rec->num_lakes || rec->calc_loss[k] != 1) continue;
    // A held aquifer cell keeps its head and takes nothing from a solve.
    if (aquifer && held_aquifer_cell(rec, c)) continue;
    double v = rec->lake_seep_rate[c] * dt * rec->gridsize;  // m3, + into the lake
    if (!std::isfinite(v) || v == 0.0) continue;
    if (v < 0.0 && -v > rec->lake_volume[k]) v = -std::max(rec->lake_volume[k], 0.0);
    if (v == 0.0) continue;
    rec->lake_volume[k] += v;
    if (v > 0.0)
      rec->vol_into_lakes += v;
    else
      rec->vol_from_lakes -= v;
    // Booked here, as the lake takes or gives it; an aquifer takes it in its next solve.
    if (aquifer) rec->lake_seep_vol[c] += v;
    if (v > 0.0) {
      rec->vol_gw_to_lakes += v;
      rec->vol_gw_to_lakes_total += v;
    } else {
      rec->vol_lakes_to_gw -= v;
      rec->vol_lakes_to_gw_total -= v;
    }
  }
}

double cell_into_lake(model_record* rec, int lake, int c, double wet_above) {
  double brought = 0.0;
  const double depth = rec->ov_depth[c];
  if (depth > wet_above) {
    brought = depth * rec->gridsize * rec->gridsize;
    rec->lake_volume[lake] += brought;
    rec->lake_ov_capture[lake] += brought;
  }
  rec->ov_depth[c] = 0.0;
  lake_contam_take_cell(rec, lake, c);
  if (!cell_sediment(rec)) return brought;
  sed_data& sd = *rec->ov_sed;
  for (int k = 1; k <= rec->sed_options.num_sed; ++k) {
    const double m = sd.vol_sed[c][k][2];
    if (m == 0.0) continue;
    sd.vol_sed[c][k][2] = 0.0;
    rec->sed_vol_overland_to_lake[lake][k] += m;
    rec->sed_vol_overland_to_lake[lake][0] += m;
    if (rec->sand[k]) {
      // Sand settles where it lies, on the lake's edge.
      sd.vol_sed[c][k][3] += m;
      sd.vol_sed[c][0][3] += m;
      book_cell_bed_change(rec, c, k, m);
      if (rec->lake_bank_sand.data()) {
        rec->lake_bank_sand[lake] += m;
        rec->lake_bank_sand[0] += m;
      }
    }
  }
  sd.vol_sed[c][0][2] = 0.0;  // nothing is left in suspension on the cell
  return brought;
}

void cell_out_of_lake(model_record* rec, int lake, int c) {
  rec->ov_depth[c] = 0.0;
  lake_contam_give_back_cell(rec, lake, c);
}

void node_into_lake(model_record* rec, int lake, int j, int l) {
  const double v = rec->stream_area[j][l] * rec->link_dx[l];
  rec->lake_volume[lake] += v;
  rec->lake_ov_capture[lake] += v;
  rec->stream_area[j][l] = 0.0;
  rec->stream_flow[j][l] = 0.0;
  rec->yp[j][l] = 0.0;
  rec->chan_depth[j][l] = 0.0;
  lake_contam_take_node(rec, lake, j, l);
  if (!node_sediment(rec)) return;
  double* w = rec->ch_wash_vol[j][l];
  const int idx = l * rec->maxnodes_plus1 + j;
  for (int o = 1; o <= rec->num_fine_classes; ++o) {
    const double m = w[o];
    rec->SS_vol_lake[lake][o] += m;
    rec->SS_vol_lake[lake][0] += m;
    rec->SS_vol_chan_to_lake[lake][o] += m;
    rec->SS_vol_chan_to_lake[lake][0] += m;
    w[o] = 0.0;
    if (rec->SS_node_conc_vol.data()) rec->SS_node_conc_vol[idx][o] = 0.0;
  }
  w[0] = 0.0;
  if (rec->SS_node_conc_vol.data()) rec->SS_node_conc_vol[idx][0] = 0.0;
  if (rec->chan_sed_conc.data())
    for (int k = 0; k <= rec->sed_options.num_sed; ++k) rec->chan_sed_conc[idx][k] = 0.0;
}

void node_out_of_lake(model_record* rec, int lake, int j, int l) {
  const double v = rec->stream_area[j][l] * rec->link_dx[l];
  const double held = rec->lake_volume[lake];
  rec->lake_volume[lake] -= v;
  rec->lake_ov_out_vol[lake] += v;
  const double share = held > tiny ? std::min(v / held, 1.0) : 0.0;
  lake_contam_release_node(rec, lake, j, l, share);
  if (!node_sediment(rec)) return;
  double* w = rec->ch_wash_vol[j][l];
  const int idx = l * rec->maxnodes_plus1 + j;
  for (int o = 1; o <= rec->num_fine_classes; ++o) {
    const double m = share * std::max(rec->SS_vol_lake[lake][o], 0.0);
    rec->SS_vol_lake[lake][o] -= m;
    rec->SS_vol_lake[lake][0] -= m;
    rec->SS_vol_lake_to_chan[lake][o] += m;
    rec->SS_vol_lake_to_chan[lake][0] += m;
    w[o] += m;
    w[0] += m;
  }
  if (rec->SS_node_conc_vol.data()) {
    rec->SS_node_conc_vol[idx][0] = 0.0;
    for (int o = 1; o <= rec->num_fine_classes; ++o) {
      rec->SS_node_conc_vol[idx][o] = v > tiny ? w[o] / v : 0.0;
      rec->SS_node_conc_vol[idx][0] += rec->SS_node_conc_vol[idx][o];
    }
  }
}
