// Overland erosion: hand values of viscosity, fall velocity, settling, rain
// splash and capacity, and sediment conservation on a tilted plane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "run/model_record.h"
#include "support/overland_grid.h"
#include "transport/transport.h"

namespace {

using test_support::make_overland_record;
using test_support::overland_grid_fixture;

// Sediment arrays of a record sized by hand for classes of the given
// diameters (mm, specific gravity 2.65) and parent fractions.
void give_sediments(model_record* rec, const std::vector<double>& diam,
                    const std::vector<double>& parent, int formula) {
  // The vectors are 0-based while the record's arrays are read from index 1, so class k takes
  // element k - 1 of both. The two vectors must have the same length.
  const int n = static_cast<int>(diam.size());
  const int cells = rec->num_active_cells;
  rec->sed_options.soil_erosion_flag = 1;
  rec->sed_options.num_sed = n;
  rec->sediment_mode = 1;
  rec->transport_formula = formula;
  rec->kinematic_viscosity = water_kinematic_viscosity(20.0);
  rec->ov_sed = std::make_unique<sed_data>();
  sed_data& s = *rec->ov_sed;
  s.sed_sg.alloc(n);
  s.sed_diam.alloc(n);
  for (int k = 1; k <= n; ++k) {
    s.sed_sg[k] = 2.65;
    s.sed_diam[k] = diam[k - 1];
  }
  s.cap_x.alloc(cells);
  s.cap_y.alloc(cells);
  s.rain_detach_coef.alloc(cells);
  s.flow_detach_coef.alloc(cells);
  s.flow_detach_exp.alloc(cells);
  s.crit_shear_stress.alloc(cells);
  s.transport_coef.alloc(cells);
  // The third index splits each class volume: 1 is the change in parent soil, negative once
  // eroded, 2 is suspended, 3 deposited and 4 routed out. The extra row leaves room for cell index
  // 0, which the balance tests read as the outflow slot.
  s.vol_sed.alloc(cells + 1, n + 1, 5);
  s.sed_fract.alloc(cells + 1, n + 1, 5);
  s.tot_sed.alloc(n + 1, 5);
  s.sed_class.alloc(n);
  s.ov_qsvol.alloc(cells + 1, n + 1);
  rec->sand.alloc(n);
  rec->ov_sed_vol_deposited.alloc(cells + 1, n + 1);
  rec->ov_sed_vol_eroded.alloc(cells + 1, n + 1);
  rec->channel_cells.alloc(cells);
  rec->settling_vel.alloc(n);
  rec->sed_settle_frac.alloc(n);
  for (int i = 1; i <= cells; ++i) {
    s.transport_coef[i] = 1.0;
    for (int k = 1; k <= n; ++k) s.sed_fract[i][k][1] = parent[k - 1];
  }
  // Viscosity, diameters and specific gravities must already be set here, since each fall velocity
  // is computed from them.
  for (int k = 1; k <= n; ++k)
    rec->settling_vel[k] = particle_fall_velocity(s.sed_diam[k], 2.65, rec->kinematic_viscosity);
  // Runs last because it sorts the classes by the diameters filled in above. A test that needs its
  // own sand limit has to set sand_size before calling this helper.
  classify_sediments(rec);
}

TEST(SedimentPhysics, HandValues) {
  EXPECT_NEAR(water_kinematic_viscosity(20.0), 9.9882e-7, 1e-10);
  EXPECT_NEAR(water_kinematic_viscosity(-5.0), 1.7847e-6, 1e-9);
  // Below freezing the temperature is held at 0 degrees, so -5 gives the same viscosity as 0
  // instead of an extrapolated one.
  EXPECT_DOUBLE_EQ(water_kinematic_viscosity(-5.0), water_kinematic_viscosity(0.0));
  const double nu = water_kinematic_viscosity(20.0);
  // Up to 0.1 mm the values follow Stokes' law: 1.65 * 9.81 * (1e-5)^2 / (18 * 9.9882e-7) =
  // 9.003e-5 m/s, and ten times the diameter gives a hundred times the speed. The 0.1000001 mm
  // case lies just past the switch to another formula, where the speed drops about 5 percent, so
  // the pair pins which side 0.1 itself belongs to.
  struct {
    double d, w, tol;
  } cases[] = {{0.01, 9.003e-5, 2e-8}, {0.1, 9.003e-3, 2e-6}, {0.1000001, 8.553e-3, 2e-6},
               {0.5, 0.07036, 2e-5}};
  for (const auto& c : cases) EXPECT_NEAR(particle_fall_velocity(c.d, 2.65, nu), c.w, c.tol) << c.d;
}

TEST(OverlandErosion, RainSplashAndSettlingHandCase) {
  overland_grid_fixture g;
  auto rec = make_overland_record(g);
  give_sediments(rec.get(), {0.01}, {1.0}, 3);
  rain_detachment(rec.get(), 1, 30.0, 0.0, 10.0, 10.0, 60.0, 3.75e-8, 1.5545);
  EXPECT_NEAR(rec->ov_sed->vol_sed[1][1][2], 1.682e-4, 1e-7);
  // What enters suspension is taken from parent soil, so slot 1 falls by the volume that slot 2
  // gains.
  EXPECT_NEAR(-rec->ov_sed->vol_sed[1][1][1], 1.682e-4, 1e-7);
  // Clearing slot 2 makes the next reading that of the second call alone. Slot 1 keeps the first
  // loss, which is why only slot 2 is checked next.
  rec->ov_sed->vol_sed[1][1][2] = 0.0;
  // Water 4 mm deep cushions the drops: 8.05e-5 / 1.682e-4 leaves about 48 percent of the splash
  // on a dry surface.
  rain_detachment(rec.get(), 1, 30.0, 0.004, 10.0, 10.0, 60.0, 3.75e-8, 1.5545);
  EXPECT_NEAR(rec->ov_sed->vol_sed[1][1][2], 8.05e-5, 1e-7);
  // A channel cell gives up only loose deposit, never parent soil.
  rec->channel_cells[1] = 1;
  rec->ov_sed->vol_sed[1][1][1] = 0.0;
  // Same rain and zero depth as the first call, which did take parent soil, so the channel flag is
  // what stops the loss here.
  rain_detachment(rec.get(), 1, 30.0, 0.0, 10.0, 10.0, 60.0, 3.75e-8, 1.5545);
  EXPECT_EQ(rec->ov_sed->vol_sed[1][1][1], 0.0);
  // Settling fraction of a 0.01 mm class at v 0.1 m/s, h 0.01 m, 10 m cell.
  EXPECT_NEAR(1.0 - std::exp(-rec->settling_vel[1] * 10.0 / (0.1 * 0.01)), 0.593, 1e-3);
}

TEST(OverlandErosion, MedianGrainSizeAndFormulaSix) {
  overland_grid_fixture g;
  auto rec = make_overland_record(g);
  give_sediments(rec.get(), {1.0, 0.01}, {0.3, 0.7}, 6);
  // The result is in micrometres. The 1 mm class holds only 0.3 of the soil, so the middle falls
  // in the 0.01 mm class, and its own diameter, 10, comes back without interpolation.
  EXPECT_NEAR(median_grain_size(rec.get(), 1), 10.0, 1e-12);
  // u = 100 sqrt(tau / 998.2) at or below 1.4 cm/s gives no capacity.
  const double h = 0.001, s = 0.0002;  // tau = 1.96e-3 N/m2, u = 1.40 cm/s
  EXPECT_EQ(transport_capacity(rec.get(), 6, 1, s, h, 0.001, 10.0, 10.0, 1.0, 1.0), 0.0);
  // Here u = 100 sqrt(9.81 * 0.01 * 0.01) = 3.13 cm/s, above the limit, so capacity must be
  // positive.
  EXPECT_GT(transport_capacity(rec.get(), 6, 1, 0.01, 0.01, 0.001, 10.0, 10.0, 1.0, 1.0), 0.0);
}

// Per class: parent soil eroded = suspended + deposited + routed out (+ the outflow slot).
TEST(OverlandErosion, TiltedPlaneConservesEachClass) {
  overland_grid_fixture g;
  g.rows = 20;
  g.cols = 30;
  g.outlet_row = 20;
  g.outlet_col = 30;
  // The ground drops 0.02 per column and 0.01 per row, reaching zero at row 20, column 30, which
  // is the outlet cell.
  g.elevation = [](int r, int c) { return 0.02 * (30 - c) + 0.01 * (20 - r); };
  auto rec = make_overland_record(g);
  model_record* m = rec.get();
  give_sediments(m, {0.5, 0.05, 0.005}, {0.3, 0.4, 0.3}, 3);
  const int cells = m->num_active_cells;
  m->rain_rate.alloc(cells);
  m->chan_explic = 0;
  for (int step = 0; step < 720; ++step) {
    // Rain falls for the first half only; the second half has shallower water, so both wet and
    // receding conditions enter the balance.
    const bool raining = step < 360;
    for (int i = 1; i <= cells; ++i) {
      m->rain_rate[i] = raining ? 40.0 : 0.0;
      m->ov_depth[i] = raining ? 0.005 + 0.00001 * i : 0.002;
      // Flows are imposed by hand and no flow routine runs, so the test isolates the sediment
      // bookkeeping. A cell without a right or lower neighbour gets zero flow that way, leaving no
      // path over the grid edge.
      m->ov_qx[i] = m->rightcon[i] > 0 ? 0.002 * (i % 7 + 1) : 0.0;
      // Every third cell flows back towards the row above, so transport against the general slope
      // is exercised too.
      m->ov_qy[i] = m->belowcon[i] > 0 ? (i % 3 == 0 ? -0.001 : 0.001) : 0.0;
    }
    m->outlet_q = 0.05;
    ov_sed_transport(m, 10.0);
    ASSERT_EQ(status.fatal, 0);
  }
  const sed_data& s = *m->ov_sed;
  double out_total = 0.0;
  for (int k = 1; k <= 3; ++k) {
    double eroded = 0.0, held = 0.0, out = 0.0;
    for (int i = 1; i <= cells; ++i) {
      eroded -= s.vol_sed[i][k][1];
      held += s.vol_sed[i][k][2] + s.vol_sed[i][k][3];
      out += s.vol_sed[i][k][4];
    }
    // Cell 0 lies outside the loop over active cells, so its suspended volume is added once per
    // class; without it the sum would miss what that slot holds.
    held += s.vol_sed[0][k][2];
    // With nothing moving, the balance below would pass as 0 = 0, so both erosion and outflow must
    // first be shown to happen.
    EXPECT_GT(eroded, 0.0);
    EXPECT_GT(out, 0.0);
    EXPECT_NEAR(held + out, eroded, 1e-10 * eroded) << "class " << k;
    out_total += out;
  }
  EXPECT_GT(out_total, 0.0);
}

// A channel lake in the middle of the plane: fines reaching it join the
// lake, sand settles on its edge cells, water leaving it carries the lake's
// fines. Per class: eroded (+ fines from the lake) = held + out (+ net fines
// into the lake).
TEST(OverlandErosion, LakeOnThePlaneBooksWhatCrossesItsEdge) {
  overland_grid_fixture g;
  g.rows = 20;
  g.cols = 30;
  g.outlet_row = 20;
  g.outlet_col = 30;
  g.elevation = [](int r, int c) { return 0.02 * (30 - c) + 0.01 * (20 - r); };
  auto rec = make_overland_record(g);
  model_record* m = rec.get();
  // Set before give_sediments, which classifies against it: 0.5 mm becomes sand, while 0.05 and
  // 0.005 mm become the two fine classes.
  m->sand_size = 0.1;
  give_sediments(m, {0.5, 0.05, 0.005}, {0.3, 0.4, 0.3}, 3);
  ASSERT_EQ(m->num_fine_classes, 2);
  const int cells = m->num_active_cells;
  const int n = 3;
  m->rain_rate.alloc(cells);
  m->chan_explic = 0;
  m->chan_lake_flag = 1;
  m->num_lakes = 1;
  m->step_count = 1;
  m->lake_mask.alloc(cells);
  m->lake_wse.alloc(1);
  m->lake_wse[1] = 0.3;
  // The first index is the lake. The second is the class number k in sed_vol_overland_to_lake, but
  // the fine-class order j in the SS arrays.
  for (auto* a : {&m->sed_vol_overland_to_lake, &m->SS_vol_lake, &m->SS_conc_vol_lake,
                  &m->SS_vol_lake_to_overland})
    a->alloc(1, n);
  m->lake_bank_sand.alloc(1);
  // The lake starts with fines in it, so water flowing out has something to carry back onto the
  // plane.
  for (int j = 1; j <= 2; ++j) {
    m->SS_vol_lake[1][j] = 5.0;
    m->SS_conc_vol_lake[1][j] = 1e-4;
  }
  int lake_cells = 0;
  // The block covers at most 5 by 7 = 35 cells; positions whose mask is not positive are not
  // active cells and are skipped.
  for (int r = 8; r <= 12; ++r)
    for (int c = 12; c <= 18; ++c) {
      const int i = m->mask[r][c];
      if (i > 0) {
        m->lake_mask[i] = 1;
        ++lake_cells;
      }
    }
  ASSERT_GT(lake_cells, 0);
  for (int step = 0; step < 360; ++step) {
    for (int i = 1; i <= cells; ++i) {
      m->rain_rate[i] = step < 180 ? 40.0 : 0.0;
      m->ov_depth[i] = 0.005 + 0.00001 * i;
      m->ov_qx[i] = m->rightcon[i] > 0 ? 0.002 * (i % 7 + 1) : 0.0;
      m->ov_qy[i] = m->belowcon[i] > 0 ? (i % 3 == 0 ? -0.001 : 0.001) : 0.0;
    }
    m->outlet_q = 0.05;
    ov_sed_transport(m, 10.0);
    ASSERT_EQ(status.fatal, 0);
  }
  const sed_data& s = *m->ov_sed;
  for (int k = 1; k <= n; ++k) {
    const bool sand = m->sand[k] != 0;
    double eroded = 0.0, held = 0.0, out = 0.0, lake_susp = 0.0;
    for (int i = 1; i <= cells; ++i) {
      eroded -= s.vol_sed[i][k][1];
      held += s.vol_sed[i][k][2] + s.vol_sed[i][k][3];
      out += s.vol_sed[i][k][4];
      if (m->lake_mask[i]) lake_susp += s.vol_sed[i][k][2] + s.vol_sed[i][k][1];
    }
    held += s.vol_sed[0][k][2];
    EXPECT_EQ(lake_susp, 0.0) << "class " << k;  // lake cells neither erode nor hold fines
    // For fines this is net of what the lake gives back, so it may take either sign and only its
    // place in the balance is checked.
    const double net_to_lake = m->sed_vol_overland_to_lake[1][k];
    if (sand) {
      EXPECT_GT(net_to_lake, 0.0);
      EXPECT_NEAR(m->lake_bank_sand[1], net_to_lake, 1e-12 * net_to_lake);
      // Sand settling at the lake edge is already counted in held through slot 3, so adding
      // net_to_lake here would count it twice.
      EXPECT_NEAR(held + out, eroded, 1e-10 * eroded) << "class " << k;
    } else {
      // sed_class turns a fine-class index into a class number; with two fine classes, one
      // comparison is enough to invert it.
      const int j = s.sed_class[1] == k ? 1 : 2;
      EXPECT_GT(m->SS_vol_lake_to_overland[1][j], 0.0);
      EXPECT_NEAR(held + out + net_to_lake, eroded, 1e-10 * eroded) << "class " << k;
    }
  }
}

}  // namespace

namespace {

TEST(SedimentSetup, RefusesFormulaOutsideOneToSix) {
  // 0 and 7 are the nearest codes outside the valid range, and 17 is well past it.
  for (int code : {0, 7, 17}) {
    // status is shared by all tests in the process, so it is cleared before and after, or one
    // expected stop would show up as a failure elsewhere.
    status_clear();
    overland_grid_fixture g;
    auto rec = make_overland_record(g);
    rec->sed_options.soil_erosion_flag = 1;
    rec->sed_options.soil_erosion = code;
    testing::internal::CaptureStdout();
    setup_sediments(rec.get());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status.fatal, 1) << code;
    EXPECT_NE(out.find("transport capacity formula"), std::string::npos) << out;
    status_clear();
  }
}

TEST(SedimentSetup, NoSedimentsTableStopsWithItsCode) {
  status_clear();
  overland_grid_fixture g;
  auto rec = make_overland_record(g);
  rec->sed_options.soil_erosion_flag = 1;
  rec->sed_options.soil_erosion = 3;
  // The error text is still expected on stdout with this set.
  rec->super_quiet = 1;
  const std::string outlet = testing::TempDir() + "sed_outlet_" + std::to_string(getpid()) + ".out";
  // A usable outlet name gets setup past the outlet file check, so that the missing table is what
  // stops it.
  rec->project_options.outlet_sed_flux = outlet;
  testing::internal::CaptureStdout();
  setup_sediments(rec.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(out.find("sediments table missing"), std::string::npos) << out;
  status_clear();
  std::remove(outlet.c_str());
}

// SOIL_EROSION without an OUTLET_SED_FLUX name stops at the outlet file.
TEST(SedimentSetup, NoOutletSedimentFileStops) {
  status_clear();
  overland_grid_fixture g;
  auto rec = make_overland_record(g);
  rec->sed_options.soil_erosion_flag = 1;
  rec->sed_options.soil_erosion = 3;
  testing::internal::CaptureStdout();
  // This record has no sediments table either, yet the outlet file is what gets reported, so that
  // check comes first.
  setup_sediments(rec.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(out.find("Unable to open outlet sediment hydrograph file"), std::string::npos) << out;
  status_clear();
}

}  // namespace

namespace {

// A class with diameter 0 or specific gravity 1 is refused, naming the file.
TEST(SedimentSetup, RefusesZeroDiameterAndLightParticles) {
  // Each row breaks one limit only: the first has diameter 0 with a normal specific gravity, the
  // second has specific gravity exactly 1 with a normal diameter.
  const char* rows[] = {"2.65 0.0 0.1 a.out", "1.0 0.5 0.1 a.out"};
  for (const char* values : rows) {
    status_clear();
    const std::string path = testing::TempDir() + "sed_refuse_" + std::to_string(getpid()) + ".cmt";
    std::string row = "Sand";
    // Padding the description to 40 characters makes the numbers start in column 41.
    row.resize(40, ' ');
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "TORVA_INDEX_MAP_TABLES\nSEDIMENTS\nNUM_SED 1\nDESC SG DIAM X FILE\n%s%s\n",
                 row.c_str(), values);
    std::fclose(f);
    overland_grid_fixture g;
    auto rec = make_overland_record(g);
    rec->sed_options.soil_erosion_flag = 1;
    rec->sed_options.soil_erosion = 3;
    rec->super_quiet = 1;
    const std::string outlet = path + ".sed";
    rec->project_options.outlet_sed_flux = outlet;
    // This flag, the availability entry and the file name together point setup at the table just
    // written.
    rec->mapping_table_flag = 1;
    rec->mapping_table_avail[avail_sediments] = 1;
    std::snprintf(rec->mapping_table_file_name, sizeof rec->mapping_table_file_name, "%s",
                  path.c_str());
    testing::internal::CaptureStdout();
    setup_sediments(rec.get());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status.fatal, 1) << values;
    EXPECT_NE(out.find("sed_refuse_"), std::string::npos) << out;
    EXPECT_NE(out.find("specific gravity above 1"), std::string::npos) << out;
    status_clear();
    // The checks above are EXPECTs, which do not leave the test, so both files are removed even
    // when one fails.
    std::remove(outlet.c_str());
    std::remove(path.c_str());
  }
}

}  // namespace
