// The layered snowpack and its wetting fronts: new snow, the cold content
// against melt energy, single-front arrival and drainage against the
// kinematic-wave solution, merging, the full front list, and per-cell state
// that does not depend on the order of the cells.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "meteo/rain_fixture.h"
#include "meteo/snowpack.h"

namespace {

// A front list of its own: fronts 0..51 of values 0..5.
struct front_list {
  std::vector<std::vector<double>> values = std::vector<std::vector<double>>(52, std::vector<double>(6, 0.0));
  std::vector<double*> rows;
  front_list() {
    for (auto& v : values) rows.push_back(v.data());
  }
  double** data() { return rows.data(); }
};

snowpack_cell pack_of(front_list& f, double depth, double c, double n = 3.0) {
  snowpack_cell p;
  p.fronts = f.data();
  p.depth = depth;
  p.celerity = c;
  p.exponent = n;
  p.dt = 3600.0;
  return p;
}

std::vector<double> fresh_row() {
  std::vector<double> row(23, 0.0);
  row[ss_effective_porosity] = 0.67;
  row[ss_flow_exponent] = 3.0;
  return row;
}

TEST(Snowpack, NewSnowOnAnEmptyPackIsTwelveAndAHalfTimesDeepAtLowDensity) {
  front_list f;
  std::vector<double> row = fresh_row();
  snowpack_update(row.data(), f.data(), 3600, 2.0, -5.0, 1.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(row[ss_pack_depth], 25.0);
  EXPECT_NEAR(row[ss_pack_density], 0.08, 1e-15);
  EXPECT_DOUBLE_EQ(row[ss_swe_cm], 2.0);
  EXPECT_EQ(row[ss_state_saved], 1.0);
  EXPECT_EQ(row[ss_front_count], 0.0);
  EXPECT_EQ(row[ss_pack_outflow], 0.0);
  EXPECT_GT(row[ss_effective_porosity], 0.0);
  EXPECT_LE(row[ss_effective_porosity], 1.0);
}

// A stored pack 50 cm deep of density 0.1 in a cold spell (frozen depth z,
// mean cold tm over n_cold steps), dry, with held-water fraction 0.1.
std::vector<double> cold_pack(double z, double tm, int n_cold) {
  std::vector<double> row = fresh_row();
  row[ss_state_saved] = 1.0;
  row[ss_prev_depth] = row[ss_pack_depth] = 50.0;
  row[ss_held_water_fraction] = 0.1;
  row[ss_swe_cm] = 0.1 * 50.0 / 0.9;  // density 0.1 after compaction's reweighting
  row[ss_pack_density] = 0.1;
  row[ss_frozen_depth] = z;
  row[ss_cold_mean] = tm;
  row[ss_cold_steps] = n_cold;
  row[ss_pack_clock] = 36000.0;
  return row;
}

TEST(Snowpack, MeltBeyondTheColdContentLeavesTheRestAndLessOnlyLowersIt) {
  const double z = 1.0, tm = 2.0, rho = 0.1;
  const double q = rho * 1.0405 * z * tm;  // cold content
  {
    // Melt energy above Q: the melt left, (3330464 m - Q) / 3330464, is held
    // by the dry pack below.
    front_list f;
    std::vector<double> row = cold_pack(z, tm, 3);
    const double r1 = 100.0, m = 3600.0 * r1 / 3330464.0;
    snowpack_update(row.data(), f.data(), 3600, 0.0, 0.0, 0.0, r1, 0.0);
    EXPECT_NEAR(row[ss_held_water], (3330464.0 * m - q) / 3330464.0, 1e-14);
    EXPECT_EQ(row[ss_cold_steps], 0.0);
    EXPECT_EQ(row[ss_frozen_depth], 0.0);
  }
  {
    // Melt energy below Q: the cold content falls by the melt energy (before
    // the step's own cold averaging, N / (N + 1) at 0 degC).
    front_list f;
    const int n_cold = 3;
    std::vector<double> row = cold_pack(z, tm, n_cold);
    const double r1 = 0.00001, melt_energy = 3600.0 * r1;
    snowpack_update(row.data(), f.data(), 3600, 0.0, 0.0, 0.0, r1, 0.0);
    EXPECT_EQ(row[ss_held_water], 0.0);
    const double q_after = rho * 1.0405 * z * row[ss_cold_mean] * (n_cold + 1.0) / n_cold;
    EXPECT_NEAR(q_after / (q - melt_energy), 1.0, 2.5e-5);
    EXPECT_EQ(row[ss_cold_steps], n_cold + 1.0);
  }
}

TEST(Snowpack, ASingleFrontArrivesAtItsDepthAndDrainsAllItsWater) {
  front_list f;
  const double depth = 40.0, c = 2.5, water = 0.8;
  snowpack_cell p = pack_of(f, depth, c);
  p.clock = 7200.0;
  add_front(p, water);
  ASSERT_EQ(p.count, 1);
  const double t1 = f.values[1][fv_travel_time];
  EXPECT_NEAR(t1, std::pow(depth / c, 3.0) * std::pow(2.0 / water, 2.0), 1e-9 * t1);
  EXPECT_NEAR(front_position(p, 1, t1), depth, 1e-12 * depth);
  // Drained at the base over ever longer steps: the whole water, to 1e-6.
  double out = 0.0;
  p.dt = 600.0;
  for (int s = 0; s < 90 && p.count > 0; ++s) {
    out += base_outflow(p);
    p.clock += p.dt;
    p.dt *= 2.0;
  }
  EXPECT_NEAR(out, water, 1e-6 * water);
  EXPECT_LE(out, water * (1.0 + 1e-12));
}

TEST(Snowpack, ANewerFrontWithMoreWaterOvertakesAndMerges) {
  front_list f;
  snowpack_cell p = pack_of(f, 40.0, 2.5);
  p.clock = 3600.0;
  add_front(p, 0.01);
  const double slow_arrival = f.values[1][fv_travel_time] - f.values[1][fv_birth];
  p.clock = 7200.0;
  add_front(p, 2.0);
  EXPECT_EQ(p.count, 1);
  EXPECT_NEAR(f.values[1][fv_water], 2.01, 1e-15);
  EXPECT_EQ(f.values[1][fv_birth], -7200.0);
  EXPECT_LT(f.values[1][fv_travel_time] - f.values[1][fv_birth], slow_arrival);
}

TEST(Snowpack, APackOfNoDepthDrainsEveryFrontAndAFullListTakesNoMore) {
  front_list f;
  snowpack_cell p = pack_of(f, 40.0, 2.5);
  p.clock = 3600.0;
  add_front(p, 2.0);
  p.clock = 7200.0;
  add_front(p, 0.01);  // slower: no merge
  ASSERT_EQ(p.count, 2);
  p.depth = 0.0;
  const double out = base_outflow(p);
  EXPECT_EQ(p.count, 0);
  EXPECT_NEAR(out, 2.01, 1e-12);

  // 51 fronts: a further melt joins the newest front's water.
  snowpack_cell full = pack_of(f, 40.0, 2.5);
  for (int k = 1; k <= max_fronts; ++k) {
    f.values[k] = {0.0, -3600.0 * k, 40.0, 0.001 * k, 1e6, -1.0};
    full.count = k;
  }
  full.clock = 3600.0 * (max_fronts + 1);
  ASSERT_EQ(full.count, max_fronts);
  const double newest = f.values[max_fronts][fv_water];
  full.overflow = 0;
  add_front(full, 0.5);
  EXPECT_EQ(full.count, max_fronts);
  EXPECT_EQ(full.overflow, 1);
  EXPECT_NEAR(f.values[max_fronts][fv_water], newest + 0.5, 1e-15);
  remove_front(full, max_fronts);
  EXPECT_EQ(full.count, max_fronts - 1);
}

// A layered-pack season on 4 x 5 cells, each cell with its own temperature;
// `reversed` numbers the cells in the opposite order.
std::vector<std::vector<double>> pack_season(bool reversed) {
  using rain_test::make_grid_record;
  test_support::record_ptr rec = make_grid_record(4, 5, 30.0);
  model_record* r = rec.get();
  const int n = r->num_active_cells;
  r->long_term = 1;
  r->snap_retention = 1;
  r->varns_waves = 2;
  r->swe.alloc(n);
  r->scf.alloc(n);
  r->scf.fill(1.0);
  r->Melt_Vol.alloc(n, r->melt_vol_slots + 2);
  r->sn_stat.alloc(n, 22);
  r->wave.alloc(n, 51, 5);
  r->orogvar_hmet = 1;
  array1d_grow(r->cell_air_temperature, n);
  for (int i = 1; i <= n; ++i) reset_cell_snow(r, i);
  r->julian_time = to_julian_date(2004, 3, 1, 0, 0, 0.0);
  r->hmet_wind_speed = 2.0;
  r->hmet_pressure = 990.0;
  r->hmet_relative_humidity = 70.0;
  const auto cell = [&](int k) { return reversed ? n + 1 - k : k; };
  for (int k = 1; k <= n; ++k) r->swe[cell(k)] = 0.02 + 0.002 * k;
  test_support::console_of([&] {
    for (int h = 0; h < 24 * 10; ++h) {
      for (int k = 1; k <= n; ++k)
        r->cell_air_temperature.data[cell(k)] = 3.0 * std::sin(h / 7.0 + k) + (h / 24 % 2 ? 4.0 : -3.0);
      r->julian_time += 1.0 / 24.0;
      r->hmet_step_seconds = 3600.0;
      r->snow_melt_from_weather = 1;
      snow_melt_step(r);
    }
  });
  std::vector<std::vector<double>> rows;
  for (int k = 1; k <= n; ++k) {
    std::vector<double> row(r->sn_stat[cell(k)], r->sn_stat[cell(k)] + 22);
    row.push_back(r->swe[cell(k)]);
    row.push_back(r->ov_depth[cell(k)]);
    rows.push_back(row);
  }
  return rows;
}

TEST(Snowpack, CellStatesDoNotDependOnTheOrderOfTheCells) {
  test_support::temp_folder out;
  const std::string saved = output_folder;
  set_output_dir(out.path());
  const auto forward = pack_season(false);
  const auto backward = pack_season(true);
  output_folder = saved;
  ASSERT_EQ(forward.size(), backward.size());
  bool some_pack = false;
  for (std::size_t k = 0; k < forward.size(); ++k) {
    EXPECT_EQ(forward[k], backward[k]) << "cell " << k + 1;
    some_pack = some_pack || forward[k][ss_pack_depth] > 0.0 || forward[k][ss_pack_clock] > 0.0;
  }
  EXPECT_TRUE(some_pack);
}

}  // namespace
