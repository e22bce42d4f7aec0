// Water contents of the soil constituent column: the layer geometry of a
// cell (fixed for the redistribution and Green-Ampt columns, per soil type
// for the layered soil) and the water content of every column layer.
#include <cstdio>

#include "run/model_record.h"
#include "surface/surface.h"
#include "transport/transport.h"

namespace {

constexpr double tiny = 1e-16;

// Layer-1 and layer-2 depths (cm) and layer-1 porosity of a cell's soil type;
// false when the cell has no soil type record.
bool soil_type_of(const model_record* rec, int cell, double& d1, double& d2, double& phi1) {
  if (rec->soiltype == nullptr) return false;
  const soil_type_entry* st = rec->soil_type_record.at(rec->soiltype[cell]);
  if (st == nullptr) return false;
  d1 = st->value[22];
  d2 = st->value[23];
  phi1 = st->value[7];
  return true;
}

}  // namespace

int soil_column_geometry(const model_record* rec, int cell, double (&thickness)[4]) {
  for (double& t : thickness) t = 0.0;
  const int layers = rec->soil_contam_layers;
  if (!rec->inf_layered_soil) {
    for (int k = 1; k <= layers && k <= 3 && k <= rec->soil_layer_thickness.size(); ++k)
      thickness[k] = rec->soil_layer_thickness.data[k];
    return layers;
  }
  double d1 = 0.0, d2 = 0.0, phi1 = 0.0;
  if (!soil_type_of(rec, cell, d1, d2, phi1)) return 0;
  const double mix = rec->soil_contam_depth;
  if (mix > tiny && mix < d1 && layers >= 3) {
    thickness[1] = mix / 100.0;
    thickness[2] = (d1 - mix) / 100.0;
    thickness[3] = d2 / 100.0;
    return 3;
  }
  thickness[1] = d1 / 100.0;
  thickness[2] = d2 / 100.0;
  return 2;
}

double soil_column_top_porosity(const model_record* rec, int cell) {
  double d1 = 0.0, d2 = 0.0, phi1 = 0.0;
  if (rec->inf_layered_soil && soil_type_of(rec, cell, d1, d2, phi1)) return phi1;
  return rec->phi != nullptr ? rec->phi[cell] : 0.0;
}

double soil_layer_theta(const model_record* rec, int cell, int layers, int k) {
  const double top = rec->top_layer_depth;    // cm
  const double total = rec->soil_moist_depth;  // cm
  const double mix = rec->soil_contam_depth;   // cm
  const double wu = rec->layer1_water != nullptr ? rec->layer1_water[cell] : 0.0;
  const double wl = rec->layer2_water != nullptr ? rec->layer2_water[cell] : 0.0;
  const double n = rec->phi != nullptr ? rec->phi[cell] : 0.0;
  auto thick = [rec](int l) {
    return l <= rec->soil_layer_thickness.size() ? rec->soil_layer_thickness.data[l] : 0.0;
  };
  auto ratio = [](double w, double l) { return l > tiny ? w / l : 0.0; };
  double theta = 0.0;
  const bool water_table = rec->water_table_flag && rec->water_table_elev != nullptr &&
                           rec->cell_elevation != nullptr;
  if (!water_table) {
    if (k == 1)
      theta = ratio(wu, top);
    else if (k == 2)
      theta = (layers == 3 || total - top < tiny) ? ratio(wu, top) : ratio(wl, total - top);
    else
      theta = ratio(wl, total - top);
  } else {
    const double D = rec->cell_elevation[cell] - rec->water_table_elev[cell];  // m
    // Lower zone layer below the top zone: water wl, bottom at total.
    auto lower = [&](int l) {
      const double W = wl / 100.0;
      if (total / 100.0 <= D) return ratio(W, thick(l));
      if (top / 100.0 <= D) return ratio(W - (D - total / 100.0) * n, thick(l));
      return n;
    };
    // Part of the top zone below the mixing layer.
    auto middle = [&]() {
      const double W = ratio((top - mix) * wu, top) / 100.0;
      if (top / 100.0 <= D) return ratio(W, thick(2));
      if (mix / 100.0 <= D) return ratio(W - (D - top / 100.0) * n, thick(2));
      return n;
    };
    if (D <= tiny)
      theta = n;
    else if (k == 1) {
      const double W = ratio(mix, top) * wu / 100.0, L = mix / 100.0;
      theta = L <= D ? ratio(W, L) : ratio(W + (L - D) * n, L);
    } else if (k == 2 && layers == 2 && top - mix <= tiny)
      theta = lower(2);
    else if (k == 2)
      theta = middle();
    else
      theta = lower(3);
  }
  if (theta > 1.0) std::printf("oy");
  return theta;
}

void refresh_soil_theta(model_record* rec) {
  if (!rec->soil_con_trans || rec->contam_layer_theta == nullptr) return;
  const int cells = rec->num_active_cells;
  const int layers = rec->soil_contam_layers;
  double** theta = rec->contam_layer_theta;
  double** theta_sat = rec->contam_layer_thetas;
  for (int j = 1; j <= cells; ++j) {
    if (rec->inf_redist) {
      for (int k = 1; k <= layers; ++k) theta[j][k] = soil_layer_theta(rec, j, layers, k);
    } else if (rec->inf_layered_soil) {
      double thickness[4];
      const int count = soil_column_geometry(rec, j, thickness);
      if (count < 2 || theta_sat == nullptr || rec->layer1_water == nullptr ||
          rec->layer2_water == nullptr)
        continue;
      const bool water_table = rec->water_table_flag && rec->water_table_elev != nullptr &&
                               rec->cell_elevation != nullptr;
      soil_layer_moisture(j, thickness, rec->soil_type_record.slot, rec->soiltype,
                          rec->layer1_water, rec->layer2_water, rec->water_table_elev,
                          rec->cell_elevation, water_table ? 1 : 0, count, theta[j], theta_sat[j]);
    } else {
      const double m = rec->surface_soil_moisture != nullptr ? rec->surface_soil_moisture[j] : 0.0;
      for (int k = 1; k <= layers; ++k) theta[j][k] = m;
    }
  }
}
