// The two-zone soil (redistribution or layered soil) brought to the water
// table after a groundwater solve: a water table rising into the wetted zone
// cuts it, one falling below it leaves the band it drained at the drained
// water content, a water table at the ground empties the zone, and the zone's
// mean content is held between its residual and saturated contents. Every
// water move goes through the cell's recharge, which the next solve takes.
#include <algorithm>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/groundwater_solver.h"
#include "surface/surface.h"

namespace {

constexpr double tiny = 1e-16;

// Depths (cm) and contents of the zone's two layers in one cell.
struct zone_soil {
  double top = 0.0;     // depth of the top layer
  double depth = 0.0;   // full depth of the zone
  double second = 0.0;  // thickness of the second layer
  double c1 = 0.0, c2 = 0.0;  // drained contents that a falling water table leaves
  double s1 = 0.0, s2 = 0.0;  // saturated contents
  double r1 = 0.0, r2 = 0.0;  // residual contents
};

zone_soil zone_of(const model_record* rec, int i) {
  zone_soil z;
  if (rec->inf_layered_soil) {
    z.top = soil_thickness(rec, i, 1);
    z.second = soil_thickness(rec, i, 2);
    z.depth = z.top + z.second;
    z.c1 = cell_soil_value(rec, i, 16);
    z.c2 = cell_soil_value(rec, i, 17);
    z.s1 = soil_porosity(rec, i, 1);
    z.s2 = soil_porosity(rec, i, 2);
    z.r1 = soil_residual(rec, i, 1);
    z.r2 = soil_residual(rec, i, 2);
  } else {
    z.top = rec->top_layer_depth;
    z.depth = rec->soil_moist_depth;
    z.second = z.depth - z.top;
    z.c1 = z.c2 = rec->field_cap ? rec->field_cap[i] : 0.0;
    z.s1 = z.s2 = rec->phi ? rec->phi[i] : 0.0;
    z.r1 = z.r2 = rec->thr ? rec->thr[i] : 0.0;
  }
  return z;
}

// Moves w cm of water from the aquifer's recharge into the zone (w < 0: out
// of the zone into the recharge).
void take_from_recharge(model_record* rec, int i, double w) {
  if (rec->recharge) rec->recharge[i] -= w;
  if (rec->recharge_cum && !(rec->gwbound && rec->gwbound[i] == 2)) rec->recharge_cum[i] -= w;
}

// Fills the band from m0 down to z at the drained contents.
void fill_band(model_record* rec, int i, const zone_soil& s, double m0, double z) {
  if (!(z > m0)) return;
  double a = 0.0, b = 0.0;
  if (z <= s.top)
    a = (z - m0) * s.c1;
  else if (m0 >= s.top)
    b = (z - m0) * s.c2;
  else
    a = (s.top - m0) * s.c1, b = (z - s.top) * s.c2;
  rec->layer1_water[i] += a;
  rec->layer2_water[i] += b;
  rec->column_water[i] += a + b;
  take_from_recharge(rec, i, a + b);
}

// Holds the zone's water between the bounds the contents c1 (top layer) and
// c2 (second layer) give it; what it sheds or takes goes to the recharge.
void hold_at(model_record* rec, int i, const zone_soil& s, double c1, double c2) {
  const double d = rec->soil_column_depth[i];
  const double before = rec->column_water[i];
  if (d <= s.top) {
    rec->layer1_water[i] = c1 * d;
    rec->layer2_water[i] = 0.0;
  } else {
    rec->layer1_water[i] = c1 * s.top;
    rec->layer2_water[i] = c2 * (d - s.top);
  }
  rec->column_water[i] = rec->layer1_water[i] + rec->layer2_water[i];
  take_from_recharge(rec, i, rec->column_water[i] - before);
}

double bound_of(const zone_soil& s, double d, double c1, double c2) {
  if (d <= s.top) return c1;
  if (d < s.depth) return (s.top * c1 + (d - s.top) * c2) / d;
  const double full = s.top + s.second;
  return full > 0.0 ? (s.top * c1 + s.second * c2) / full : c1;
}

bool in_a_lake(const model_record* rec, int i) {
  if (rec->chan_lake_flag && rec->lake_mask && rec->lake_mask[i] > 0) return true;
  return rec->num_olakes > 0 && rec->oland_lake_mask && rec->oland_lake_mask[i] != 0;
}

}  // namespace

void reconcile_soil_zone(model_record* rec, int i, double dh, double area) {
  const zone_soil s = zone_of(rec, i);
  const double D = (rec->cell_elevation[i] - rec->water_table_elev[i]) * 100.0;  // cm
  const double D0 = D + dh * 100.0;  // depth to water before the solve, cm
  double& md = rec->soil_column_depth[i];
  double& u = rec->gw_unsat_exchange[i];
  if (D > tiny) {
    if (md > D) {
      // The water table cut into the zone; a zone left in the top layer
      // keeps the second layer's water in the top layer.
      md = D;
      if (md <= s.top) {
        rec->layer1_water[i] += rec->layer2_water[i];
        rec->layer2_water[i] = 0.0;
      }
    } else if (md < D) {
      const double m0 = md;
      md = D;
      if (D > s.depth) {
        md = s.depth;
        if (m0 < s.depth) fill_band(rec, i, s, m0, s.depth);
      } else if (dh < tiny) {
        fill_band(rec, i, s, m0, D);
      }
    }
  } else {
    if (!in_a_lake(rec, i)) {
      if (rec->yes_exfil) rec->yes_exfil[i] = 1;
      rec->exfiltration_flag = 1;
    }
    take_from_recharge(rec, i, -rec->column_water[i]);
    md = 0.0;
    rec->column_water[i] = 0.0;
    rec->layer1_water[i] = 0.0;
    rec->layer2_water[i] = 0.0;
  }
  if (md > tiny) {
    const double theta = rec->column_water[i] / md;
    if (theta > bound_of(s, md, s.s1, s.s2))
      hold_at(rec, i, s, s.s1, s.s2);
    else if (theta < bound_of(s, md, s.r1, s.r2))
      hold_at(rec, i, s, s.r1, s.r2);
  }
  // The drained band between the zone's bottom and the water table holds its
  // drainable water: what it gains as the water table falls below the zone
  // the aquifer gives it, and what it loses as the water table rises
  // (through the zone's bottom too) goes back to the aquifer. Held cells
  // keep their heads: nothing passes below their zone.
  const double band = std::max(D, s.depth) - std::max(D0, s.depth);  // cm, + = the band grew
  if (band != 0.0 && !(rec->gwbound && (rec->gwbound[i] == 2 || rec->gwbound[i] == 5))) {
    const double f = rec->unsat_drainable_porosity
                         ? rec->unsat_drainable_porosity[i]
                         : (rec->single_unsat_sat > 0.0 ? rec->single_unsat_sat : 0.75) *
                               rec->aquifer_porosity[i];
    u -= f * band;
  }
  const double v = u / 100.0 * area;
  rec->vol_gw_to_unsat_evt -= v;
  rec->gw_unsat_to_sat_vol += v;
}
