// Small helpers of the storage sums of the event start, the event finish and
// the initial storages: which links carry routed water, the soil-type layer
// values of a cell, and the water depth of a cell in an overland lake.
#pragma once

#include "run/model_record.h"

// A routed link is neither a lake link (32) nor a hydraulic structure (64)
// nor a shaped link taken over by a lake (128).
inline bool routed_link(int ltype) {
  if (ltype & (32 | 64)) return false;
  if ((ltype & (4 | 8 | 16)) && (ltype & 128)) return false;
  return true;
}

// Soil-type values of cell i, layer l = 1..3 (a soil type outside the table
// reads as all zero).
inline double cell_soil_value(const model_record* rec, int i, int slot) {
  const int t = rec->soiltype ? rec->soiltype[i] : 0;
  const soil_type_entry* e = rec->soil_type_record.at(t);
  return e ? e->value[slot] : 0.0;
}
inline double soil_porosity(const model_record* rec, int i, int l) { return cell_soil_value(rec, i, 6 + l); }
inline double soil_residual(const model_record* rec, int i, int l) { return cell_soil_value(rec, i, 18 + l); }
inline double soil_thickness(const model_record* rec, int i, int l) { return cell_soil_value(rec, i, 21 + l); }

// Water-surface elevation of overland lake k (0 when k names no lake).
inline double olake_surface(const model_record* rec, int k) {
  if (!rec->olake_records || k < 1 || k > rec->num_olakes) return 0.0;
  return rec->olake_records[k].wse;
}

inline bool chan_lake_cell(const model_record* rec, int i) {
  return rec->chan_lake_flag && rec->lake_mask && rec->lake_mask[i] != 0;
}

// Thickness-weighted mean of THETA / THETAS of a Richards column from the top
// down to and including the node whose bottom reaches soil_moist_depth (cm).
inline double richards_top_saturation(const model_record* rec, int i) {
  if (!rec->numcells || !rec->DZ || !rec->THETA || !rec->THETAS) return 0.0;
  double num = 0.0, den = 0.0, depth = 0.0;
  for (int k = 1; k <= rec->numcells[i] - 1; ++k) {
    const double dz = rec->DZ[i][k];
    num += dz * rec->THETA[i][k] / rec->THETAS[i][k];
    den += dz;
    depth += dz;
    if (depth >= rec->soil_moist_depth) break;
  }
  return den > 0.0 ? num / den : 0.0;
}
