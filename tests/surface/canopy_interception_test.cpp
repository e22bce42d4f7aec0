// Canopy interception of one rain application: the three ways the storage
// fills, the seasonal divisor by month and latitude, channel-lake cells and
// negative rates; in every case rain = net rain + interception.
#include <gtest/gtest.h>

#include <vector>

#include "support/threads.h"
#include "surface/surface.h"

namespace {

struct canopy_case {
  const char* what;
  double rain;       // mm/h
  double dt;         // s
  double capacity;   // mm
  double coeff;
  double storage;    // mm before
  int seasonal;
  int month;
  double latitude;
  int lake;          // channel lake number of the cell
  double net;        // expected mm/h
  double caught;     // expected mm
};

TEST(CanopyInterception, FillCasesSeasonalFactorsAndPassThrough) {
  const canopy_case cases[] = {
      // 10 mm/h over 360 s is 1 mm of rain.
      {"all caught below the free room", 10, 360, 2, 0.5, 0.5, 0, 1, 40, 0, 0.0, 1.0},
      {"rain equal to the free room", 10, 360, 2, 0.5, 1.0, 0, 1, 40, 0, 0.0, 1.0},
      {"storage fills, a share of the rest", 10, 360, 2, 0.25, 1.6, 0, 1, 40, 0,
       0.75 * 0.6 * 10.0, 0.4 + 0.25 * 0.6},
      {"full storage, coefficient 1", 10, 360, 2, 1.0, 2.0, 0, 1, 40, 0, 0.0, 1.0},
      {"over-full storage (season change)", 10, 360, 2, 0.3, 3.0, 0, 1, 40, 0, 7.0, 0.3},
      // Seasonal divisor f on capacity 4 mm and coefficient 0.8, storage full
      // at capacity / f: net = (1 - 0.8 / f) r.
      {"January at 40 deg: a quarter", 10, 360, 4, 0.8, 1.0, 1, 1, 40, 0, 8.0, 0.2},
      {"May at 40 deg: a third", 10, 360, 4, 0.8, 4.0 / 3.0, 1, 5, 40, 0, 10 * (1 - 0.8 / 3),
       0.8 / 3},
      {"May at 30 deg: full values", 10, 360, 4, 0.8, 4.0, 1, 5, 30, 0, 2.0, 0.8},
      {"April at exactly 37 deg uses the second column", 10, 360, 4, 0.8, 1.0, 1, 4, 37, 0, 8.0,
       0.2},
      {"April at 36.9 deg", 10, 360, 4, 0.8, 1.6, 1, 4, 36.9, 0, 10 * (1 - 0.8 / 2.5),
       0.8 / 2.5},
      {"June at 40 deg: a half", 10, 360, 4, 0.8, 2.0, 1, 6, 40, 0, 6.0, 0.4},
      {"August: full values", 10, 360, 4, 0.8, 4.0, 1, 8, 40, 0, 2.0, 0.8},
      {"October: divisor 2.5", 10, 360, 4, 0.8, 1.6, 1, 10, 20, 0, 10 * (1 - 0.8 / 2.5),
       0.8 / 2.5},
      {"December at 20 deg: a quarter", 10, 360, 4, 0.8, 1.0, 1, 12, 20, 0, 8.0, 0.2},
      {"factor off: January full values", 10, 360, 4, 0.8, 4.0, 0, 1, 40, 0, 2.0, 0.8},
      {"channel-lake cell passes its rain", 10, 360, 2, 0.5, 0.0, 0, 1, 40, 1, 10.0, 0.0},
      {"negative rate gives no net rain", -5, 360, 2, 0.5, 0.0, 0, 1, 40, 0, 0.0, 0.0},
  };
  for (const canopy_case& c : cases) {
    // Cell 2 carries the case; cell 1 has no canopy and passes its rain.
    double coeff[3] = {0, 0, c.coeff};
    double capacity[3] = {0, 0, c.capacity};
    double storage[3] = {0, 0, c.storage};
    double rain[3] = {0, 3.0, c.rain};
    double net[3] = {-1, -1, -1};
    int lake_mask[3] = {0, 0, c.lake};
    double vol = 0.5;
    const double gridsize = 10.0;
    canopy_interception(2, coeff, rain, storage, vol, c.seasonal, 1, lake_mask, c.dt, gridsize,
                        c.latitude, capacity, c.month, net);
    EXPECT_NEAR(net[2], c.net, 1e-12) << c.what;
    EXPECT_NEAR(storage[2] - c.storage, c.caught, 1e-12) << c.what;
    EXPECT_NEAR(vol - 0.5, c.caught * gridsize * gridsize / 1000.0, 1e-12) << c.what;
    EXPECT_EQ(net[1], 3.0) << c.what;
    EXPECT_EQ(net[0], -1.0) << c.what;  // element 0 is not a cell
    if (c.rain >= 0 && c.lake == 0) {
      // Nothing is made or lost: the interval's rain is on the ground or in the canopy.
      EXPECT_NEAR(net[2] * c.dt / 3600.0 + c.caught, c.rain * c.dt / 3600.0, 1e-12) << c.what;
    }
  }
}

TEST(CanopyInterception, LakeCellsInterceptWhenThereAreNoChannelLakes) {
  double coeff[2] = {0, 0.5}, capacity[2] = {0, 2}, storage[2] = {0, 0}, rain[2] = {0, 10};
  double net[2] = {0, -1};
  int lake_mask[2] = {0, 1};
  double vol = 0.0;
  canopy_interception(1, coeff, rain, storage, vol, 0, 0, lake_mask, 360, 10, 40, capacity, 1,
                      net);
  EXPECT_EQ(net[1], 0.0);
  EXPECT_DOUBLE_EQ(storage[1], 1.0);
  // Without a lake map at all the flag alone changes nothing.
  storage[1] = 0.0;
  canopy_interception(1, coeff, rain, storage, vol, 0, 1, nullptr, 360, 10, 40, capacity, 1, net);
  EXPECT_DOUBLE_EQ(storage[1], 1.0);
}

// A grid of more cells than a chunk goes on the team: every cell gets what it
// gets alone, and the volume caught is the same on every team and the sum of
// the cells' catches to round-off.
TEST(CanopyInterception, LargeGridOnATeamIsCellByCellAndTeamFree) {
  const int n = 40000;
  struct grid {
    std::vector<double> coeff, capacity, storage, rain, net;
    std::vector<int> lake;
    double vol = 0.25;
  };
  const auto intercept = [&](int threads) {
    const test_support::scoped_threads team(threads);
    grid g;
    for (auto* v : {&g.coeff, &g.capacity, &g.storage, &g.rain, &g.net}) v->assign(n + 1, 0.0);
    g.lake.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
      g.coeff[i] = 0.1 * (i % 9);
      g.capacity[i] = 0.5 + 0.25 * (i % 5);
      g.storage[i] = 0.2 * (i % 7);
      g.rain[i] = i % 13 == 0 ? -1.0 : 1.0 + 3.0 * (i % 11);
      g.lake[i] = i % 17 == 0 ? 1 : 0;
    }
    canopy_interception(n, g.coeff.data(), g.rain.data(), g.storage.data(), g.vol, 0, 1,
                        g.lake.data(), 600.0, 10.0, 40.0, g.capacity.data(), 6, g.net.data());
    return g;
  };
  const grid one = intercept(1);
  double caught = 0.25;
  for (int i = 1; i <= n; ++i) {
    double coeff[2] = {0, one.coeff[i]}, capacity[2] = {0, one.capacity[i]};
    double storage[2] = {0, 0.2 * (i % 7)}, rain[2] = {0, one.rain[i]}, net[2] = {0, 0};
    int lake[2] = {0, one.lake[i]};
    canopy_interception(1, coeff, rain, storage, caught, 0, 1, lake, 600.0, 10.0, 40.0, capacity,
                        6, net);
    ASSERT_EQ(one.net[i], net[1]) << i;
    ASSERT_EQ(one.storage[i], storage[1]) << i;
  }
  EXPECT_NEAR(one.vol, caught, 1e-12 * caught);
  for (int threads : {3, 8}) {
    const grid team = intercept(threads);
    EXPECT_EQ(team.vol, one.vol) << threads;
    EXPECT_EQ(team.net, one.net) << threads;
    EXPECT_EQ(team.storage, one.storage) << threads;
  }
}

}  // namespace
