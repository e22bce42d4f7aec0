// Read-only view of the record fields that the overland face flows of both
// routing schemes (alternating-direction and explicit) need: the grid, its
// connections, roughness and retention, and the optional dikes, wetlands,
// boundary cells and lakes, each null or off unless the run simulates it.
#pragma once

#include <vector>

#include "run/model_record.h"

namespace overland {

enum lake_mode { no_lakes = 0, overland_lakes = 1, channel_lakes = 2 };

// Volumes booked at head-type boundary cells (m3): the water routed into a
// head-type outlet cell, and the boundary's loss and gain. Summed by chunks
// of cells (sum_by_chunks), so that they do not depend on the team.
struct head_volumes {
  double outlet = 0.0;
  double loss = 0.0;
  double gain = 0.0;
  head_volumes& operator+=(const head_volumes& o) {
    outlet += o.outlet;
    loss += o.loss;
    gain += o.gain;
    return *this;
  }
};

struct face_view {
  int n = 0;
  double g = 0.0;   // gridsize, m
  double g2 = 0.0;  // cell area, m2
  const int* right = nullptr;
  const int* below = nullptr;
  const int* left = nullptr;
  const int* above = nullptr;
  const double* z = nullptr;
  const double* ret = nullptr;
  const double* rough = nullptr;
  const int* dike = nullptr;      // null unless dikes are mapped
  const int* wet_mask = nullptr;  // null unless wetlands are simulated
  const double* wet = nullptr;    // wetland_records, eight values per wetland id
  const int* btype = nullptr;     // null unless overland boundaries are on
  int mode = no_lakes;
  const int* olake = nullptr;
  const oland_lake_record* olr = nullptr;
  const int* clake = nullptr;
  const double* lake_wse = nullptr;

  bool is_lake(int c) const {
    if (mode == channel_lakes) return clake[c] >= 1;
    if (mode == overland_lakes) return olake[c] >= 1;
    return false;
  }
  double lake_level(int c) const {
    return mode == channel_lakes ? lake_wse[clake[c]] : olr[olake[c]].wse;
  }
  bool is_head_cell(int c) const {
    if (btype == nullptr) return false;
    const int t = btype[c];
    return t == 2 || t == 3 || t == 9;
  }
  // A head-type cell keeps its level: a change dh of cell i is booked as
  // outlet volume (the outlet cell), boundary loss (rising) or gain (falling)
  // instead. False, nothing booked, for any other cell.
  bool book_head_cell(int i, double dh, int outlet, head_volumes& booked) const {
    if (!is_head_cell(i)) return false;
    if (i == outlet) {
      booked.outlet += dh * g2;
    } else if (dh > 0.0) {
      booked.loss += dh * g2;
    } else {
      booked.gain -= dh * g2;
    }
    return true;
  }
  bool is_wetland(int c) const { return wet_mask != nullptr && wet_mask[c] >= 1; }
  // Value `slot` of the wetland record of cell c.
  double wet_val(int c, int slot) const { return wet[wet_mask[c] * wetland_record_size + slot]; }
};

// Fills the view from the record. A lake kind takes part only when its
// arrays exist and, where the scheme keeps its own lake accumulators, when
// those exist too (`chan_lake_work` / `olake_work` false leaves it out).
inline void fill_face_view(face_view& v, const model_record* rec, bool chan_lake_work,
                           bool olake_work) {
  v.n = rec->num_active_cells;
  v.g = rec->gridsize;
  v.g2 = rec->gridsize * rec->gridsize;
  v.right = rec->rightcon;
  v.below = rec->belowcon;
  v.left = rec->leftcon;
  v.above = rec->abovecon;
  v.z = rec->cell_elevation;
  v.ret = rec->retention_depth;
  v.rough = rec->ov_roughness;
  if (rec->dike_map_flag && rec->dike_mask != nullptr) v.dike = rec->dike_mask;
  if (rec->wetlands_flag && rec->wetland_mask != nullptr && rec->wetland_records != nullptr) {
    v.wet_mask = rec->wetland_mask;
    v.wet = rec->wetland_records;
  }
  if (rec->ov_boundary && rec->boundary_type != nullptr) v.btype = rec->boundary_type;
  if (chan_lake_work && rec->chan_lake_flag && rec->num_lakes > 0 && rec->lake_mask != nullptr &&
      rec->lake_wse != nullptr && rec->lake_volume != nullptr && rec->lake_ov_capture != nullptr &&
      rec->lake_ov_out_vol != nullptr) {
    v.mode = channel_lakes;
    v.clake = rec->lake_mask;
    v.lake_wse = rec->lake_wse;
  } else if (olake_work && rec->overland_lake_map_flag && rec->num_olakes > 0 &&
             rec->oland_lake_new != nullptr && rec->olake_records != nullptr) {
    v.mode = overland_lakes;
    v.olake = rec->oland_lake_new;
    v.olr = rec->olake_records;
  }
}

// A channel lake gives its ordinary neighbours no more water than it holds.
// qx and qy are the face flows through the right and bottom faces of every
// cell (either may be null: a pass of one direction), and `per_flow` turns a
// face flow into the volume it moves over the sub-step (m3). held[L] is what
// lake L holds when the sub-step starts. Where the faces through which water
// leaves a lake would together take more than that, each of them is cut to
// the same share of its flow, a hair under the exact share so that no order
// of summing leaves the lake below empty. The faces that bring water into a
// lake, and the other faces, are left alone, and so is every face of a lake
// that holds what its faces take. Returns the number of lakes cut. Runs on
// the main thread: each lake sums the faces of all its cells.
inline int limit_channel_lake_outflows(const face_view& v, const std::vector<double>& held,
                                       double* qx, double* qy, double per_flow) {
  if (v.mode != channel_lakes) return 0;
  const int lakes = static_cast<int>(held.size()) - 1;
  if (lakes < 1) return 0;
  std::vector<double> out(held.size(), 0.0);
  const auto lake_of = [&](int c) {
    const int L = c >= 1 && c <= v.n ? v.clake[c] : 0;
    return L >= 1 && L <= lakes ? L : 0;
  };
  // Visits every face that leaves a lake cell for an ordinary neighbour with
  // water leaving the lake: f(flow, lake).
  const auto leaving_faces = [&](const auto& f) {
    for (int i = 1; i <= v.n; ++i) {
      const int Li = lake_of(i);
      if (qx != nullptr && v.right[i] != 0) {
        const int Lj = lake_of(v.right[i]);
        if (Li != 0 && Lj == 0 && qx[i] > 0.0) f(qx[i], Li);
        if (Li == 0 && Lj != 0 && qx[i] < 0.0) f(qx[i], Lj);
      }
      if (qy != nullptr && v.below[i] != 0) {
        const int Lj = lake_of(v.below[i]);
        if (Li != 0 && Lj == 0 && qy[i] > 0.0) f(qy[i], Li);
        if (Li == 0 && Lj != 0 && qy[i] < 0.0) f(qy[i], Lj);
      }
    }
  };
  leaving_faces([&](double& q, int L) { out[L] += (q > 0.0 ? q : -q) * per_flow; });
  std::vector<double> lake_share(held.size(), 1.0);
  int cut = 0;
  for (int L = 1; L <= lakes; ++L) {
    if (!(out[L] > held[L])) continue;
    lake_share[L] = held[L] > 0.0 ? held[L] / out[L] * (1.0 - 1e-12) : 0.0;
    ++cut;
  }
  if (cut > 0) leaving_faces([&](double& q, int L) { q *= lake_share[L]; });
  return cut;
}

}  // namespace overland
