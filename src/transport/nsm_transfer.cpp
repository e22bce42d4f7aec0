// Transfer of dissolved nutrient mass from the top soil layer into the
// overland water of each cell, left pending for the transport and soil steps.
#include <vector>

#include "run/model_record.h"
#include "transport/transport.h"

namespace {

constexpr double tiny = 1e-16;

// Soil species -> water species of the five exchanging pairs.
struct transfer_pair {
  int soil;
  int water;
};
constexpr transfer_pair pairs[] = {
    {2, nsm_nh4}, {3, nsm_no3}, {4, nsm_on}, {8, nsm_dp}, {10, nsm_op}};

}  // namespace

void nsm_ov_transfer(model_record* rec) {
  nsm_data* nsm = rec->nsm_object;
  const int first = rec->first_nsm_index;
  if (nsm == nullptr || first < 1 || rec->num_nsm_constituents < 13 || rec->soil_contam_layers < 1)
    return;
  const int cells = rec->num_active_cells;
  if (nsm->soil.cells != cells || nsm->soil.layers < 1) return;
  refresh_soil_theta(rec);
  const double area = rec->gridsize * rec->gridsize;
  const double* depth = rec->ov_depth;
  double** theta = nsm->soil.theta;
  if (depth == nullptr || theta == nullptr) return;

  // Rows of the five pairs, taken once outside the loop. Nutrient species
  // in the soil are wholly dissolved.
  double* water_mass[5];
  double* water_pending[5];
  double** soil_mass[5];
  double* soil_pending[5];
  for (int p = 0; p < 5; ++p) {
    water_mass[p] = nsm->ov.species[pairs[p].water].mass.data;
    water_pending[p] = rec->uptake_mass_acc[first + pairs[p].water];
    soil_mass[p] = nsm->soil.species[pairs[p].soil + 1];
    soil_pending[p] = rec->soil_uptake_acc[first + pairs[p].soil];
    if (!water_mass[p] || !water_pending[p] || !soil_mass[p] || !soil_pending[p]) return;
  }
  // Layer-1 thickness of every cell (per soil type under the layered soil).
  std::vector<double> top(static_cast<std::size_t>(cells) + 1, 0.0);
  for (int j = 1; j <= cells; ++j) {
    double thickness[4];
    soil_column_geometry(rec, j, thickness);
    top[j] = thickness[1];
  }

#pragma omp parallel for schedule(static)
  for (int j = 1; j <= cells; ++j) {
    const double h = depth[j];
    const double pore = theta[j][1] * top[j];  // pore-water depth of layer 1, m
    if (h < tiny || pore < tiny) continue;
    const double vol = area * h;
    for (int p = 0; p < 5; ++p) {
      // What the layer still holds and the water already carries, pending included.
      const double pool = soil_mass[p][j][1] - soil_pending[p][j];
      if (pool <= 0.0) continue;
      const double pore_conc = pool / (area * pore);
      const double water = water_mass[p][j] + water_pending[p][j];
      double x = vol * pore_conc - water;  // brings the water to the pore-water concentration
      if (x <= 0.0) continue;
      if (x > pool) x = pool;
      soil_pending[p][j] += x;
      water_pending[p][j] += x;
    }
  }
}
