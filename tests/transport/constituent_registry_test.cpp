// The constituent registry: numbering and types of contaminants, nutrient
// species and sediment classes, every per-constituent array at the registered
// count, the nutrient object's rows lent to the overland tables, the soil
// column's layers and the initial masses.
#include <gtest/gtest.h>

#include <omp.h>

#include <string>

#include "support/record_fixture.h"
#include "transport/transport.h"

namespace {

using test_support::console_of;
using test_support::record_ptr;

// The options a test sets on the record decide what the registry builds, so they go in before
// contaminants() or nutrients() runs; both helpers then work on the same record and nutrient
// object. The status lives outside the fixture and outlasts it, which is why it is reset on both
// sides of a test. Lists, rows and planes are indexed from 1, so the cell count is also the last
// valid cell index.
class ConstituentRegistry : public ::testing::Test {
 protected:
  // Table-driven tests call this again for each case to get a new record and a cleared status. It
  // leaves the nutrient object as it is, so a test that has used nutrients() does not get a fresh
  // one this way.
  void SetUp() override {
    status = status_record();
    rec.reset(new model_record());
    rec->num_active_cells = cells;
    rec->gridsize = 10.0;
    rec->super_quiet = 1;
    rec->ov_depth.alloc(cells);
    rec->phi.alloc(cells);
  }
  void TearDown() override { status = status_record(); }

  // Passes the count straight to the registry, so -1 can stand for a project that gives none.
  // Console output is captured and dropped; the tests judge by status and record.
  void contaminants(int n) {
    rec->ov_con_trans = 1;
    rec->num_contam = n;
    console_of([this] { setup_contaminants(rec.get()); });
  }
  // The overland species must be allocated before add_constituents, because the record's tables
  // take over pointers to those rows. When contaminants are wanted too, contaminants() goes first,
  // so that the species are numbered after them.
  void nutrients() {
    rec->nutrients = 1;
    rec->nsm_object = &nsm;
    console_of([this] {
      nsm_ov_alloc(nsm.ov, cells, rec->ov_depth, nullptr, rec->gridsize, 20.0);
      add_constituents(rec.get(), 9, cells, 1);
    });
  }
  // Every list and table holds exactly num_constituents entries.
  void expect_full_size() {
    const int n = rec->num_constituents;
    EXPECT_EQ(rec->constituent_type.size(), n);
    for (array1d<double>* l : {&rec->OV_MASS_INIT, &rec->GLOBAL_MASS_INIT, &rec->precip_conc,
                               &rec->ov_nsm_dmt, &rec->event_ov_neg_mass, &rec->ov_exit_mass})
      EXPECT_EQ(l->size(), n) << l->name;
    for (array2d<double>* t :
         {&rec->ov_conc, &rec->ov_mass, &rec->ov_max_conc, &rec->ov_disp, &rec->ov_decay,
          &rec->ov_uptake, &rec->gw_conc, &rec->soil_kd, &rec->ov_land_mass, &rec->nsm_mass_acc,
          &rec->uptake_mass_acc, &rec->soil_uptake_acc, &rec->qlat_mass_acc}) {
      EXPECT_EQ(t->size(), n);
      EXPECT_EQ(t->row_length, cells);
    }
  }

  static constexpr int cells = 9;
  record_ptr rec;
  // Declared after the record and therefore destroyed before it: at the end of a test the record
  // goes while its lent rows have already been freed, so it must not touch them in its destructor.
  nsm_data nsm;
};

TEST_F(ConstituentRegistry, UniformContaminantsOnly) {
  rec->ov_disp_coef = 0.5;
  rec->ov_decay_coef = 0.25;
  rec->ov_mass_load = 3.0;
  contaminants(2);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(rec->num_constituents, 2);
  EXPECT_EQ(rec->num_contaminants, 2);
  // An index of -1 marks a record without nutrient species; valid constituent numbers start at 1.
  EXPECT_EQ(rec->first_nsm_index, -1);
  EXPECT_EQ(rec->constituent_type[1], 1);
  EXPECT_EQ(rec->constituent_type[2], 1);
  // The uniform coefficients have to reach every constituent and cell, so the samples are spread
  // out: last cell of the second, first cell of the first, a middle cell of the second.
  EXPECT_EQ(rec->ov_disp[2][cells], 0.5);
  EXPECT_EQ(rec->ov_decay[1][1], 0.25);
  EXPECT_EQ(rec->ov_land_mass[2][5], 3.0);
  expect_full_size();
}

TEST_F(ConstituentRegistry, NutrientsAloneLendTheirRows) {
  nutrients();
  EXPECT_EQ(rec->num_constituents, 9);
  EXPECT_EQ(rec->num_nsm_constituents, 9);
  EXPECT_EQ(rec->first_nsm_index, 1);
  for (int c = 1; c <= 9; ++c) {
    EXPECT_EQ(rec->constituent_type[c], 2);
    // These compare addresses, not values: the table row must be the object's own storage.
    // Constituents count from 1 and species from 0, so constituent 9 is species[8]. Dispersion is
    // a single row that all nine share.
    EXPECT_EQ(rec->ov_conc[c], nsm.ov.species[c - 1].conc.data);
    EXPECT_EQ(rec->ov_mass[c], nsm.ov.species[c - 1].mass.data);
    EXPECT_EQ(rec->ov_max_conc[c], nsm.ov.species[c - 1].maxconc.data);
    EXPECT_EQ(rec->ov_disp[c], nsm.ov.dispersion.data());
  }
  expect_full_size();
}

TEST_F(ConstituentRegistry, ContaminantsThenNutrientsWithSoilColumn) {
  rec->soil_con_trans = 1;
  rec->green_ampt = 1;
  rec->soil_contam_depth = 5.0;
  contaminants(2);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(rec->soil_contam_layers, 1);
  nutrients();
  // With the soil column, four soil-only species of type 3 follow the nine overland ones: 2 + 9 +
  // 4 = 15. The species start at 3, so 3 to 11 are type 2 and 12 to 15 are type 3.
  EXPECT_EQ(rec->num_constituents, 15);
  EXPECT_EQ(rec->num_nsm_constituents, 13);
  EXPECT_EQ(rec->first_nsm_index, 3);
  for (int c = 3; c <= 11; ++c) EXPECT_EQ(rec->constituent_type[c], 2);
  for (int c = 12; c <= 15; ++c) {
    EXPECT_EQ(rec->constituent_type[c], 3);
    EXPECT_NE(rec->ov_conc[c], nullptr);  // fresh rows of their own
  }
  EXPECT_EQ(rec->ov_mass[3], nsm.ov.species[0].mass.data);
  EXPECT_EQ(rec->soil_mass.size(), 15);
  expect_full_size();
  // The soil planes of the thirteen species are the object's pools, in the
  // soil species order; the contaminants keep planes of their own.
  double** soil[nsm_soil_species + 1];
  // The filled list counts from 1 and leaves entry 0 null, hence the + 1 wherever a zero-based
  // species number k is looked up.
  nsm_soil_species_arrays(&nsm, soil);
  EXPECT_EQ(soil[0], nullptr);
  for (int k = 0; k < nsm_soil_species; ++k) {
    EXPECT_NE(soil[k + 1], nullptr);
    EXPECT_EQ(rec->soil_mass[3 + k], soil[k + 1]) << k;
    // A cleared owned flag keeps the record from freeing a plane that belongs to the object. Only
    // the masses are lent; the concentration planes must be different storage, or writing one
    // would overwrite the other.
    EXPECT_EQ(rec->soil_mass.owned[3 + k], 0) << k;
    EXPECT_NE(rec->soil_conc[3 + k], soil[k + 1]);
  }
  EXPECT_EQ(rec->soil_mass.owned[1], 1);
  // Species order and pool order differ, so the mapping is pinned pair by pair: species 4 is
  // nitrogen[3], not nitrogen[2], and species 10 is phosphorus[1], although species 8 is
  // phosphorus[5].
  EXPECT_EQ(soil[2 + 1], nsm.soil.nitrogen[0].mass.data());    // ammonium
  EXPECT_EQ(soil[3 + 1], nsm.soil.nitrogen[1].mass.data());    // nitrate
  EXPECT_EQ(soil[4 + 1], nsm.soil.nitrogen[3].mass.data());    // organic active N
  EXPECT_EQ(soil[8 + 1], nsm.soil.phosphorus[5].mass.data());  // mineral solution P
  EXPECT_EQ(soil[10 + 1], nsm.soil.phosphorus[1].mass.data()); // organic active P
  EXPECT_EQ(nsm.soil.cells, cells);
  EXPECT_EQ(nsm.soil.layers, 1);
  // The object reads the record's layer water contents through this pointer, so a refresh on the
  // record's side needs no copy.
  EXPECT_EQ(nsm.soil.theta, rec->contam_layer_theta.data());
  // Constituent 3 + 8 = 11 is soil species 8; a write through the record must show up in the
  // object's pool.
  rec->soil_mass[3 + 8][cells][1] = 4.5;
  EXPECT_EQ(nsm.soil.phosphorus[5].mass[cells][1], 4.5);
}

// The shared soil planes and overland rows are freed once, by the object,
// whichever of record and object goes first (checked under the sanitizer).
TEST_F(ConstituentRegistry, SharedRowsAreFreedOnceByTheObject) {
  for (int object_first = 0; object_first < 2; ++object_first) {
    record_ptr r(new model_record());
    r->num_active_cells = cells;
    r->gridsize = 10.0;
    r->super_quiet = 1;
    r->ov_depth.alloc(cells);
    r->phi.alloc(cells);
    r->soil_con_trans = 1;
    r->nutrients = 1;
    r->inf_redist = 1;
    r->soil_contam_depth = 5.0;
    r->top_layer_depth = 10.0;
    r->soil_moist_depth = 30.0;
    r->ov_con_trans = 1;
    r->num_contam = 1;
    // Held by a raw pointer so that the test picks the order of destruction: the record goes first
    // in pass 0, the object in pass 1.
    nsm_data* object = new nsm_data();
    r->nsm_object = object;
    console_of([&] {
      setup_contaminants(r.get());
      nsm_ov_alloc(object->ov, cells, r->ov_depth, nullptr, r->gridsize, 20.0);
      add_constituents(r.get(), 9, cells, 1);
    });
    ASSERT_EQ(r->soil_contam_layers, 3);
    ASSERT_EQ(r->soil_mass.size(), 14);
    // Writing every layer of every cell lets the sanitizer catch a plane that is too short. With
    // one contaminant ahead, constituent 14 is entry 13 of the object's one-based list, and its
    // last element holds 14 + 9 + 3 = 26.
    for (int c = 1; c <= 14; ++c)
      for (int j = 1; j <= cells; ++j)
        for (int l = 1; l <= 3; ++l) r->soil_mass[c][j][l] = c + j + l;
    EXPECT_EQ(object->soil.species[13][cells][3], 14.0 + cells + 3);
    if (object_first) {
      delete object;
      r.reset();
    } else {
      r.reset();
      delete object;
    }
  }
}

// Sediment classes counted as constituents come first with zero rows.
TEST_F(ConstituentRegistry, SedimentClassesComeFirst) {
  rec->sediment_mode = 2;
  // The count is preset to the three sediment classes, and registration continues from there: the
  // contaminant becomes 4 and the species 5 to 13. Without a soil column only nine species are
  // added.
  rec->num_constituents = 3;
  contaminants(1);
  nutrients();
  EXPECT_EQ(rec->num_constituents, 13);
  EXPECT_EQ(rec->constituent_type[1], 1);
  EXPECT_EQ(rec->constituent_type[3], 1);
  EXPECT_EQ(rec->constituent_type[4], 1);
  EXPECT_EQ(rec->first_nsm_index, 5);
  EXPECT_EQ(rec->ov_conc[5], nsm.ov.species[0].conc.data);
  expect_full_size();
}

TEST_F(ConstituentRegistry, UniformPathWithoutCountStopsOnlyWhenNothingIsCarried) {
  // A missing count is an error only if nothing else is carried. The second half repeats it with
  // nutrients switched on: the status stays 0 and the count stays 0, since the species are
  // registered by a later step.
  contaminants(-1);
  EXPECT_EQ(status.code, 125);
  EXPECT_EQ(rec->num_contam, 0);
  EXPECT_EQ(rec->num_constituents, 0);

  status = status_record();
  rec.reset(new model_record());
  rec->num_active_cells = cells;
  rec->super_quiet = 1;
  rec->nutrients = 1;
  contaminants(-1);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(rec->num_constituents, 0);
}

TEST_F(ConstituentRegistry, SoilColumnLayerCountsAndRefusals) {
  struct row {
    const char* what;
    int method;  // 1 Green-Ampt, 2 redistribution, 3 layered, 4 Richards
    double mixing, top, moist;
    int layers;  // 0: refused
  };
  // Under redistribution, each depth that coincides with the next removes a layer: 5/10/30 gives
  // three, 10/10/30 two, 10/10/10 one. Green-Ampt falls back on the top layer depth when the
  // mixing depth is 0 and is refused if both are 0. Richards is refused even with all depths
  // given.
  const row table[] = {
      {"Green-Ampt", 1, 5, 0, 0, 1},
      {"Green-Ampt from the top layer depth", 1, 0, 8, 0, 1},
      {"Green-Ampt without any depth", 1, 0, 0, 0, 0},
      {"redistribution, mixing = top < moist", 2, 10, 10, 30, 2},
      {"redistribution, three layers", 2, 5, 10, 30, 3},
      {"redistribution, one layer", 2, 10, 10, 10, 1},
      {"layered with mixing depth", 3, 5, 0, 0, 3},
      {"layered without", 3, 0, 0, 0, 2},
      {"Richards", 4, 5, 10, 30, 0},
  };
  for (const row& r : table) {
    SetUp();
    rec->soil_con_trans = 1;
    rec->green_ampt = r.method == 1;
    rec->inf_redist = r.method == 2;
    rec->inf_layered_soil = r.method == 3;
    rec->inf_richards = r.method == 4;
    rec->soil_contam_depth = r.mixing;
    rec->top_layer_depth = r.top;
    rec->soil_moist_depth = r.moist;
    contaminants(1);
    if (r.layers == 0) {
      EXPECT_EQ(status.code, 4000) << r.what;
      // A refusal must come before anything is registered, so the count is still 0.
      EXPECT_EQ(rec->num_constituents, 0) << r.what;
    } else {
      EXPECT_EQ(status.code, 0) << r.what;
      EXPECT_EQ(rec->soil_contam_layers, r.layers) << r.what;
      EXPECT_EQ(rec->soil_mass.size(), 1) << r.what;
    }
  }
}

// 3 x 3 grid, two contaminants: cell 5 dry, cell 9 a channel-lake cell.
TEST_F(ConstituentRegistry, InitialMassesByHand) {
  contaminants(2);
  rec->chan_lake_flag = 1;
  rec->lake_mask.alloc(cells);
  rec->lake_mask[9] = 1;
  const double area = 100.0;
  for (int j = 1; j <= cells; ++j) {
    rec->ov_depth[j] = j == 5 ? 0.0 : 0.01 * j;
    for (int c = 1; c <= 2; ++c) {
      rec->ov_conc[c][j] = c * 2.0;
      rec->ov_land_mass[c][j] = 0.5 * c;  // kg per cell
      rec->ov_decay[c][j] = 8.64;
    }
  }
  init_contam_mass(rec.get());
  for (int c = 1; c <= 2; ++c) {
    // Dry cell 5 and lake cell 9 carry no water mass, yet their land mass still counts. For
    // constituent 1 the depths sum to 0.31 m, so the water holds 2 x 0.31 x 100 = 62 g, or 0.062
    // kg; with 4.5 kg on land the global account starts at 4.562 kg. Totals are in kg, cell masses
    // in g.
    double water = 0.0;
    for (int j = 1; j <= 8; ++j)
      if (j != 5) water += c * 2.0 * 0.01 * j * area;  // g
    EXPECT_NEAR(rec->OV_MASS_INIT[c], water / 1000.0, 1e-12);
    EXPECT_NEAR(rec->OV_LAND_MASS_INIT[c], 9 * 0.5 * c, 1e-12);
    EXPECT_NEAR(rec->GLOBAL_MASS_INIT[c], water / 1000.0 + 9 * 0.5 * c, 1e-12);
    EXPECT_EQ(rec->ov_mass[c][5], 0.0);
    EXPECT_EQ(rec->ov_conc[c][5], 0.0);
    EXPECT_EQ(rec->ov_mass[c][9], 0.0);
    EXPECT_NEAR(rec->ov_mass[c][3], c * 2.0 * 0.03 * area, 1e-12);
    // 8.64 per day over 86400 seconds is 1e-4 per second. The conversion overwrites the table in
    // place, as does the one from kg to g below it.
    EXPECT_NEAR(rec->ov_decay[c][1], 1e-4, 1e-18);  // per day to per second
    EXPECT_NEAR(rec->ov_land_mass[c][1], 500.0 * c, 1e-9);  // g
  }
}

// With the soil column the fourth table value is a soil concentration, mg/kg.
TEST_F(ConstituentRegistry, InitialSoilMassFromConcentration) {
  rec->soil_con_trans = 1;
  rec->green_ampt = 1;
  rec->soil_contam_depth = 20.0;  // cm
  contaminants(1);
  ASSERT_EQ(status.code, 0);
  for (int j = 1; j <= cells; ++j) {
    rec->phi[j] = 0.4;
    rec->ov_land_mass[1][j] = 50.0;  // mg/kg
  }
  init_contam_mass(rec.get());
  // Worked out: 50 x 0.6 x 0.2 x 100 x 2.65 = 1590 g per cell, 14.31 kg over nine cells. The land
  // mass table goes in as a concentration and comes out as this mass, while soil_conc keeps the
  // original 50.
  const double expected = 50.0 * (1.0 - 0.4) * 0.2 * 100.0 * 2.65;  // g
  EXPECT_NEAR(rec->soil_layer_thickness[1], 0.2, 1e-15);
  EXPECT_NEAR(rec->soil_mass[1][4][1], expected, 1e-9);
  EXPECT_NEAR(rec->ov_land_mass[1][4], expected, 1e-9);
  EXPECT_NEAR(rec->soil_conc[1][4][1], 50.0, 1e-12);
  EXPECT_NEAR(rec->OV_LAND_MASS_INIT[1], cells * expected / 1000.0, 1e-9);
}

// Layered soil: layer 1 of the column is the mixing depth where it lies
// within the soil type's layer 1, else that layer, over the soil type's
// porosity; a project without a mixing depth takes the whole layer 1.
TEST_F(ConstituentRegistry, LayeredInitialSoilMassBySoilType) {
  struct row {
    double mixing;
    double d[3];  // soil type 1, 2, 3 layer-1 depth, cm
    int layers;
  };
  const row table[] = {{5.0, {10.0, 3.0, 5.0}, 3}, {0.0, {10.0, 3.0, 5.0}, 2}};
  const double phi1[3] = {0.45, 0.5, 0.3};
  for (const row& r : table) {
    SetUp();
    rec->soil_con_trans = 1;
    rec->inf_layered_soil = 1;
    rec->soil_contam_depth = r.mixing;
    rec->soiltype.alloc(cells);
    for (int t = 1; t <= 3; ++t) {
      rec->soil_type_record[t].value[22] = r.d[t - 1];
      rec->soil_type_record[t].value[23] = 20.0;
      rec->soil_type_record[t].value[7] = phi1[t - 1];
    }
    contaminants(1);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(rec->soil_contam_layers, r.layers);
    for (int j = 1; j <= cells; ++j) {
      rec->soiltype[j] = 1 + (j - 1) % 3;
      rec->phi[j] = 0.9;  // not the column's porosity under the layered soil
      rec->ov_land_mass[1][j] = 40.0;  // mg/kg
    }
    init_contam_mass(rec.get());
    double total = 0.0;
    for (int j = 1; j <= cells; ++j) {
      const int t = rec->soiltype[j] - 1;
      // With a mixing depth of 5 cm, type 1 (10 cm) uses 5 and type 2 (3 cm) uses its own 3; type
      // 3 sits on the boundary, where both choices give 5. A type 1 cell then holds 40 x 0.05 x
      // 100 x 2.65 x 0.55 = 291.5 g.
      const double d = (r.mixing > 0.0 && r.mixing < r.d[t]) ? r.mixing : r.d[t];
      const double g = 40.0 * d / 100.0 * 100.0 * 2.65 * (1.0 - phi1[t]);  // g
      EXPECT_NEAR(rec->soil_mass[1][j][1], g, 1e-9) << r.mixing << " cell " << j;
      EXPECT_NEAR(rec->ov_land_mass[1][j], g, 1e-9);
      total += g / 1000.0;
    }
    EXPECT_NEAR(rec->OV_LAND_MASS_INIT[1], total, 1e-12);
    EXPECT_NEAR(rec->GLOBAL_MASS_INIT[1], total, 1e-12);
  }
}

// Layer water contents of the column by method, worked by hand.
TEST_F(ConstituentRegistry, ColumnWaterContentsByMethod) {
  // Redistribution, three layers (mixing 5, top 10, total 30 cm).
  rec->soil_con_trans = 1;
  rec->inf_redist = 1;
  rec->soil_contam_depth = 5.0;
  rec->top_layer_depth = 10.0;
  rec->soil_moist_depth = 30.0;
  rec->layer1_water.alloc(cells);
  rec->layer2_water.alloc(cells);
  contaminants(1);
  init_contam_mass(rec.get());
  for (int j = 1; j <= cells; ++j) {
    rec->layer1_water[j] = 3.0;  // cm in the top 10 cm
    rec->layer2_water[j] = 5.0;  // cm in the lower 20 cm
    rec->phi[j] = 0.45;
  }
  refresh_soil_theta(rec.get());
  // Layers 1 and 2 both lie in the top 10 cm and share its 3 cm of water, 3 / 10 = 0.3; layer 3 is
  // the lower 20 cm, 5 / 20 = 0.25.
  EXPECT_NEAR(rec->contam_layer_theta[4][1], 0.3, 1e-15);
  EXPECT_NEAR(rec->contam_layer_theta[4][2], 0.3, 1e-15);
  EXPECT_NEAR(rec->contam_layer_theta[4][3], 0.25, 1e-15);
  // A water table 0.2 m down: layers 1 and 2 above it, layer 3 half below.
  rec->water_table_flag = 1;
  rec->cell_elevation.alloc(cells);
  rec->water_table_elev.alloc(cells);
  for (int j = 1; j <= cells; ++j) {
    rec->cell_elevation[j] = 100.0;
    // Cell 2 has its water table above the ground, so all three of its layers must be at porosity.
    rec->water_table_elev[j] = j == 2 ? 100.5 : 99.8;
  }
  refresh_soil_theta(rec.get());
  EXPECT_NEAR(rec->contam_layer_theta[4][1], 0.3, 1e-12);
  EXPECT_NEAR(rec->contam_layer_theta[4][2], 0.3, 1e-12);
  // (0.05 m of water + 0.1 m saturated at 0.45) over the 0.2 m layer
  EXPECT_NEAR(rec->contam_layer_theta[4][3], (0.05 + 0.1 * 0.45) / 0.2, 1e-12);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(rec->contam_layer_theta[2][k], 0.45);  // flooded

  // Green-Ampt: the surface soil moisture.
  SetUp();
  rec->soil_con_trans = 1;
  rec->green_ampt = 1;
  rec->soil_contam_depth = 5.0;
  rec->surface_soil_moisture.alloc(cells);
  for (int j = 1; j <= cells; ++j) rec->surface_soil_moisture[j] = 0.01 * j;
  contaminants(1);
  refresh_soil_theta(rec.get());
  EXPECT_EQ(rec->contam_layer_theta[7][1], 0.07);
}

}  // namespace

namespace {

// Soil-to-water nutrient transfer on a 50 x 50 grid: both pending sides
// equal, the pore-water bound holds, and the thread count changes nothing.
TEST(NutrientTransfer, PendingSidesEqualBoundedAndThreadIndependent) {
  const int cells = 2500;
  // Builds the same record on each call, without setup_contaminants, so the layer count, water
  // contents and thickness that the transfer needs are set by hand. The water contents are
  // allocated before add_constituents, which hands their address to the object.
  auto build = [cells]() {
    record_ptr rec(new model_record());
    rec->num_active_cells = cells;
    rec->gridsize = 2.0;
    rec->super_quiet = 1;
    rec->nutrients = 1;
    rec->soil_con_trans = 1;
    rec->soil_contam_layers = 1;
    rec->green_ampt = 1;
    rec->ov_depth.alloc(cells);
    rec->surface_soil_moisture.alloc(cells);
    rec->contam_layer_theta.alloc(cells, 1);
    rec->nsm_object = new nsm_data();
    console_of([&] {
      nsm_ov_alloc(rec->nsm_object->ov, cells, rec->ov_depth, nullptr, 2.0, 20.0);
      add_constituents(rec.get(), 9, cells, 1);
    });
    rec->soil_layer_thickness[1] = 0.1;
    const int f = rec->first_nsm_index;
    for (int j = 1; j <= cells; ++j) {
      // Every seventh cell is dry; the others are 1 to 13 mm deep. The modulo patterns also
      // produce empty soil pools and empty water rows, so those cases are covered as well.
      rec->ov_depth[j] = (j % 7 == 0) ? 0.0 : 0.001 * (j % 13 + 1);
      rec->surface_soil_moisture[j] = 0.2 + 0.01 * (j % 5);
      for (int k = 0; k < nsm_soil_species; ++k)
        rec->soil_mass[f + k][j][1] = 0.3 * ((j * (k + 3) + k) % 17);
      for (int k = 0; k < nsm_water_species; ++k)
        rec->nsm_object->ov.species[k].mass[j] = 0.05 * ((j + k) % 9);
    }
    return rec;
  };
  auto a = build();
  auto b = build();
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  nsm_ov_transfer(a.get());
  omp_set_num_threads(4);
  nsm_ov_transfer(b.get());
  omp_set_num_threads(threads);
  const int f = a->first_nsm_index;
  // Offsets from the first species index, paired by position: soil species 2 exchanges with water
  // species 2, soil 3 with water 1, and so on. The two numberings differ, so both lists must
  // change together.
  const int soil[] = {2, 3, 4, 8, 10}, water[] = {2, 1, 3, 5, 4};
  const double area = 4.0;
  int moved = 0;
  for (int p = 0; p < 5; ++p)
    for (int j = 1; j <= cells; ++j) {
      const double x = a->soil_uptake_acc[f + soil[p]][j];
      // Compared exactly, not within a tolerance: both sides must book the identical number, and
      // one thread must give the same bits as four.
      EXPECT_EQ(x, a->uptake_mass_acc[f + water[p]][j]);
      EXPECT_EQ(x, b->soil_uptake_acc[f + soil[p]][j]);
      EXPECT_EQ(b->uptake_mass_acc[f + water[p]][j], x);
      const double pool = a->soil_mass[f + soil[p]][j][1];
      EXPECT_GE(x, 0.0);
      EXPECT_LE(x, pool);
      const double h = a->ov_depth[j];
      if (h == 0.0) {
        EXPECT_EQ(x, 0.0);
        continue;
      }
      // The water contents were refreshed from the soil moisture first.
      EXPECT_EQ(a->contam_layer_theta[j][1], a->surface_soil_moisture[j]);
      // Pore-water concentration of the layer. Cell 1, first pair: a pool of 2.1 in 4 x 0.21 x 0.1
      // = 0.084 m3 of pore water gives 25. The 2 mm of overland water, 0.008 m3, can then hold
      // 0.2; it already has 0.15, so at most 0.05 may move.
      const double cs = pool / (area * a->contam_layer_theta[j][1] * 0.1);
      const double after = a->nsm_object->ov.species[water[p]].mass[j] + x;
      // Checked only where something moved: water that starts above the pore-water concentration
      // exceeds the bound without any transfer.
      if (x > 0.0) {
        ++moved;
        EXPECT_LE(after, area * h * cs * (1 + 1e-12) + 1e-15);
      }
    }
  // Guards against a transfer that moves nothing, which would satisfy every bound above.
  EXPECT_GT(moved, 1000);
  // Booking both sides conserves the mass of every pair to round-off.
  for (int p = 0; p < 5; ++p) {
    double before = 0.0, after = 0.0, moved_mass = 0.0;
    for (int j = 1; j <= cells; ++j) {
      // References into the object's storage. The transfer only fills the pending accounts and
      // leaves the masses alone, so the test books them here: out of the soil, into the water. The
      // soil list counts from 1, the water list from 0.
      double& s = a->nsm_object->soil.species[soil[p] + 1][j][1];
      double& w = a->nsm_object->ov.species[water[p]].mass[j];
      before += s + w;
      s -= a->soil_uptake_acc[f + soil[p]][j];
      w += a->uptake_mass_acc[f + water[p]][j];
      EXPECT_GE(s, 0.0);
      after += s + w;
      moved_mass += a->uptake_mass_acc[f + water[p]][j];
    }
    EXPECT_GT(moved_mass, 0.0);
    EXPECT_NEAR(after, before, 1e-12 * before);
  }
  // The records do not own the object, so the test frees it; they are destroyed afterwards, at the
  // end of the scope.
  delete a->nsm_object;
  delete b->nsm_object;
}

}  // namespace
