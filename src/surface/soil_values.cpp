// Soil and lake values that the storage sums of the event start and finish
// and of the end-of-run balance read: the soil-type layer values of a cell,
// the water depth of an overland lake and the top saturation of a Richards
// column.
#include "run/model_record.h"
#include "surface/surface.h"

double cell_soil_value(const model_record* rec, int i, int slot) {
  const int t = rec->soiltype ? rec->soiltype[i] : 0;
  const soil_type_entry* e = rec->soil_type_record.at(t);
  return e ? e->value[slot] : 0.0;
}
double soil_porosity(const model_record* rec, int i, int l) { return cell_soil_value(rec, i, 6 + l); }
double soil_residual(const model_record* rec, int i, int l) { return cell_soil_value(rec, i, 18 + l); }
double soil_thickness(const model_record* rec, int i, int l) { return cell_soil_value(rec, i, 21 + l); }

double olake_surface(const model_record* rec, int k) {
  if (!rec->olake_records || k < 1 || k > rec->num_olakes) return 0.0;
  return rec->olake_records[k].wse;
}

double richards_top_saturation(const model_record* rec, int i) {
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
