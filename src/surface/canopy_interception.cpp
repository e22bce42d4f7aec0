// Canopy interception of rainfall: each rain application fills the canopy
// storage of every cell and then catches a share of the rest, leaving the
// net rate that reaches the ground. Called by the apply-rain step at every
// overland interval when interception is on.
#include <algorithm>

#include "base/base.h"
#include "surface/surface.h"

namespace {

// Seasonal divisor of the interception capacity and coefficient (leaf-off
// months see less canopy); 1 outside the months 1..12.
double season_factor(int month, double latitude) {
  const bool north = latitude >= 37.0;
  switch (month) {
    case 1: case 2: case 3: case 11: case 12: return 4.0;
    case 4: return north ? 4.0 : 2.5;
    case 5: return north ? 3.0 : 1.0;
    case 6: return north ? 2.0 : 1.0;
    case 7: case 8: case 9: return 1.0;
    case 10: return 2.5;
    default: return 1.0;
  }
}

constexpr double seconds_per_hour = 3600.0;

}  // namespace

void canopy_interception(int n, double* intercept_coeff, double* cell_rain,
                         double* intercept_storage, double& vol_interception, int seasonal_rs,
                         int chan_lake_flag, int* lake_mask, double dt, double gridsize,
                         double latitude, double* intercept_capacity, int month,
                         double* net_rain_rate) {
  if (cell_rain == nullptr || net_rain_rate == nullptr) return;
  const bool canopy = intercept_coeff != nullptr && intercept_storage != nullptr &&
                      intercept_capacity != nullptr;
  const double f = seasonal_rs == 1 ? season_factor(month, latitude) : 1.0;
  const double cell_area = gridsize * gridsize;
  // One cell's interception; what it catches adds to *caught_m3.
  const auto intercept_cell = [&](int i, double& caught_m3) {
    const double r = cell_rain[i];  // mm/h
    if (r < 0.0) {
      net_rain_rate[i] = 0.0;
      return;
    }
    // Rain on a channel lake goes into the lake, past any canopy.
    if ((chan_lake_flag && lake_mask != nullptr && lake_mask[i] >= 1) || !canopy) {
      net_rain_rate[i] = r;
      return;
    }
    const double c = intercept_coeff[i] / f;
    const double room = std::max(intercept_capacity[i] / f - intercept_storage[i], 0.0);  // mm
    const double rain = r * dt / seconds_per_hour;  // mm over the interval
    double caught = 0.0;                            // mm
    if (rain < room) {
      net_rain_rate[i] = 0.0;
      caught = rain;
    } else if (room > 0.0) {
      // The storage fills, then a share c of the rest stays on the leaves.
      net_rain_rate[i] = (1.0 - c) * (rain - room) / dt * seconds_per_hour;
      caught = room + c * (rain - room);
    } else {
      net_rain_rate[i] = (1.0 - c) * r;
      caught = c * r * dt / seconds_per_hour;
    }
    intercept_storage[i] += caught;
    caught_m3 += caught * cell_area / 1000.0;  // mm over the cell to m3
  };
  // A grid of more than one chunk goes on the team, its volume summed by
  // chunks; a smaller one cell by cell into the run's total.
  if (n <= sum_chunk_cells) {
    for (int i = 1; i <= n; ++i) intercept_cell(i, vol_interception);
    return;
  }
  vol_interception += sum_by_chunks<double>(n, sum_chunk_cells, [&](int from, int to, double& part) {
    for (int i = from; i <= to; ++i) intercept_cell(i, part);
  });
}
