// Nutrient parameters: uniform values, maps and missing tables on the grid
// and on the streams, with their statuses and texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "input/input.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/program_runner.h"
#include "transport/transport.h"

namespace {

// Checks how starting nutrient values reach the overland grid, the soil layers and the stream
// nodes. The tests choose a source by kind, 1 for a map, 2 for a mapping table and 3 for a uniform
// value, then run the assign call with stdout captured and compare concentrations, masses, printed
// text and the global status. Grid and soil tests share a fixture that builds a fresh 2 x 3 record
// tied to its own nutrient data, while the stream test passes plain arrays. Because status is
// global, it has to be reset between cases that expect different codes.
template <class F>
std::string console_of(F f) {
  // Only one stdout capture can be open at a time, so f must not call console_of itself.
  testing::internal::CaptureStdout();
  f();
  // Text still held in the stdio buffer has to reach the capture before it is read back.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Cells are numbered from 1, row by row, so 1 to 3 are the top row and 4 to 6 the bottom one. Slot
// 0 of the cell arrays is not a cell.
class NutrientParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    status = status_record();
    test_support::overland_grid_fixture spec;
    spec.rows = 2;
    spec.cols = 3;
    spec.gridsize = 10.0;
    rec_ = test_support::make_overland_record(spec);
    r = rec_.get();
    r->rows = 2;
    r->cols = 3;
    r->super_quiet = 1;
    r->nutrients = 1;
    r->nsm_object = &nsm;
    // The soil flags must be in place before add_constituents runs, because the number of
    // constituents depends on them: 9 are asked for below, and with soil the record ends up with
    // 13.
    r->soil_con_trans = soil ? 1 : 0;
    r->soil_contam_layers = soil ? 1 : 0;
    // Depths differ from cell to cell, 0.1 to 0.6 m, so a mass computed with another cell's depth
    // fails the checks.
    for (int j = 1; j <= r->num_active_cells; ++j) r->ov_depth[j] = 0.1 * j;
    console_of([this] {
      nsm_ov_alloc(nsm.ov, r->num_active_cells, r->ov_depth, nullptr, r->gridsize, 20.0);
      add_constituents(r, 9, r->num_active_cells, 1);
    });
  }
  // Clears the global status so that a failure code provoked here does not leak into the next
  // test.
  void TearDown() override { status = status_record(); }

  // A mapping-table file over a 2 x 3 index map of ids 1 (top row) and 2.
  void write_table(const std::string& tables) {
    // The bounds give 10 m cells in 2 rows and 3 columns, matching the record's grid, so each
    // index value falls on one cell.
    test_support::write_file(dir_.file("lu.idx"),
                             "north: 20\nsouth: 0\neast: 30\nwest: 0\nrows: 2\ncols: 3\n"
                             "1 1 1\n2 2 2\n");
    const std::string path = dir_.file("table.cmt");
    test_support::write_file(path, "TORVA_INDEX_MAP_TABLES\nINDEX_MAP " + dir_.file("lu.idx") +
                                       " \"land use\"\n" + tables);
    copy_record_name(r->mapping_table_file_name, path);
    r->mapping_table_flag = 1;
  }
  // Table rows are laid out by column: the id is padded to 6 characters and the description to 80,
  // so the values start at offset 86. An id of more than 6 digits would be cut.
  static std::string table_row(int id, const std::string& values) {
    std::string line = std::to_string(id);
    line.resize(6, ' ');
    std::string desc = "land use";
    desc.resize(80, ' ');
    return line + desc + values + "\n";
  }

  // Read by SetUp, so a derived fixture has to set it in its constructor; gtest constructs the
  // fixture before it calls SetUp.
  bool soil = false;
  test_support::temp_folder dir_;
  test_support::record_ptr rec_;
  model_record* r = nullptr;
  // The record keeps a plain pointer to this object, so both must live as long as the test uses
  // either.
  nsm_data nsm;
};

class SoilNutrientParameters : public NutrientParameters {
 protected:
  SoilNutrientParameters() { soil = true; }
};

TEST_F(NutrientParameters, UniformAndMapValuesOnTheGrid) {
  for (int k = 0; k < nsm_water_species; ++k) {
    nsm.ov_init[k].kind = 3;
    nsm.ov_init[k].value = 1.0 + k;
  }
  const std::string map = dir_.file("no3.asc");
  test_support::write_file(map, "north: 20\nsouth: 0\neast: 30\nwest: 0\nrows: 2\ncols: 3\n"
                                "1 2 3\n4 5 6\n");
  // Replaces the uniform setting the loop gave this species, so one call covers both sources.
  nsm.ov_init[1].kind = 1;
  nsm.ov_init[1].file = map;
  nsm.ov_init[11].kind = 3;
  nsm.ov_init[11].value = 0.25;
  const std::string out = console_of([this] { assign_ov_nsm_params(r, &nsm); });
  ASSERT_EQ(status.code, 0) << out;
  EXPECT_NE(out.find("Assigning spatially uniform parameters for the Ammonium (NH4+) constituent\n"),
            std::string::npos);
  EXPECT_NE(out.find("Assigning parameters from a continuous map for the constituent Nitrate (NO3-)\n"),
            std::string::npos);
  EXPECT_NE(out.find("Assigning spatially uniform parameters for the overland constituent "
                     "Dispersion coefficient\n"),
            std::string::npos);
  for (int j = 1; j <= 6; ++j) {
    EXPECT_EQ(nsm.ov.species[2].conc[j], 3.0);
    // Mass is concentration times depth times the 100 m2 cell area: cell 2 holds 3 * 0.2 * 100 =
    // 60 g.
    EXPECT_NEAR(nsm.ov.species[2].mass[j], 3.0 * 0.1 * j * 100.0, 1e-12);
    EXPECT_EQ(nsm.ov.species[1].conc[j], j);
    // The record's own constituent row, offset by first_nsm_index, must show the same masses as
    // the nutrient data: cell 2 has 2 * 0.2 * 100 = 40 g.
    EXPECT_NEAR(r->ov_mass[r->first_nsm_index + 1][j], j * 0.1 * j * 100.0, 1e-12);
    EXPECT_EQ(nsm.ov.dispersion[j], 0.25);
    EXPECT_EQ(r->ov_disp[r->first_nsm_index + 4][j], 0.25);  // shared by every species row
  }
}

TEST_F(NutrientParameters, GridFailuresStopAtTheFirst) {
  nsm.ov_init[0].kind = 2;  // table asked for, none in the file
  nsm.ov_init[1].kind = 3;
  nsm.ov_init[1].value = 5.0;
  console_of([this] { assign_ov_nsm_params(r, &nsm); });
  EXPECT_EQ(status.code, 119);
  EXPECT_EQ(status_message(119, status),
            "Error: Nutrient constituent to use mapping table for input value but no mapping "
            "table exists (Grid): Nitrite (NO2-)\n");
  EXPECT_EQ(nsm.ov.species[1].conc[1], 0.0);  // stopped before the next species

  // The code 119 from the first call would otherwise still be set when the next one is checked.
  status = status_record();
  nsm.ov_init[0].kind = 1;
  nsm.ov_init[0].file = dir_.file("missing.asc");
  const std::string out = console_of([this] { assign_ov_nsm_params(r, &nsm); });
  EXPECT_EQ(status.code, 80);
  EXPECT_EQ(std::string(status.file), nsm.ov_init[0].file);
  EXPECT_NE(out.find("Error opening initial condition continuous map file \nfor the grid Nitrite "
                     "(NO2-) constituent. \nGiven filename: " +
                     nsm.ov_init[0].file + "\n"),
            std::string::npos);
}

// A negative starting concentration is refused, naming the species, the value
// and the cell: -10 g/m3 of nitrate on a still pond of 90 m3 started the
// overland budget at -0.90 kg and was then cleared without a word.
TEST_F(NutrientParameters, NegativeStartingValuesAreRefused) {
  const std::string map = dir_.file("no3.asc");
  test_support::write_file(map, "north: 20\nsouth: 0\neast: 30\nwest: 0\nrows: 2\ncols: 3\n"
                                "1 2 3\n4 -0.5 6\n");
  // Zero is the accepted boundary. In the map the negative value sits in row 2, column 2, which is
  // cell 3 + 2 = 5, while a uniform value already fails at cell 1.
  const struct {
    int kind;  // 3 uniform, 1 map
    double value;
    const char* message;  // null: accepted
  } cases[] = {
      {3, 0.0, nullptr},
      {3, -10.0, "Error: the starting value of the overland constituent Nitrate (NO3-) is "
                 "negative (-10) at cell 1\n"},
      {1, 0.0, "Error: the starting value of the overland constituent Nitrate (NO3-) is "
               "negative (-0.5) at cell 5\n"},
  };
  for (const auto& c : cases) {
    status = status_record();
    nsm.ov_init[1].kind = c.kind;
    nsm.ov_init[1].value = c.value;
    nsm.ov_init[1].file = map;
    const std::string out = console_of([this] { assign_ov_nsm_params(r, &nsm); });
    if (c.message == nullptr) {
      EXPECT_EQ(status.fatal, 0) << out;
      continue;
    }
    EXPECT_EQ(status.fatal, 1) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // In the map case cell 1 has the valid value 1, worth 1 * 0.1 * 100 = 10 g, so a zero here
    // shows that a bad value further on also keeps the earlier cells from being filled.
    EXPECT_EQ(nsm.ov.species[1].mass[1], 0.0);  // no negative mass was made
  }
  status = status_record();
}

// The phosphorus table fills organic and dissolved phosphorus and their rain
// concentrations; its third value has no target.
TEST_F(NutrientParameters, TableValuesGiveConcentrationsAndMasses) {
  write_table("NSM_P \"land use\"\nNUM_IDS 2\nPRECIP_CONC 0.5 0.75 9\nID DESC OP DP X\n" +
              table_row(1, "1 2 7") + table_row(2, "3 4 7"));
  // The test writes the table file itself, so it also has to mark the table as available; without
  // a table, kind 2 ends in code 119.
  r->mapping_table_avail[avail_nsm_phosphorus] = 1;
  nsm.ov_init[4].kind = nsm.ov_init[5].kind = 2;
  const std::string out = console_of([this] { assign_ov_nsm_params(r, &nsm); });
  ASSERT_EQ(status.code, 0) << out;
  const int F = r->first_nsm_index;
  EXPECT_NE(out.find("Assigning parameters for the Organic Phosphorous (Organic P) constituent "
                     "from the mapping table.\n"),
            std::string::npos);
  EXPECT_EQ(r->precip_conc[F + 4], 0.5);
  EXPECT_EQ(r->precip_conc[F + 5], 0.75);
  // The third rain value, 9, must not spill into the species after dissolved phosphorus.
  EXPECT_EQ(r->precip_conc[F + 6], 0.0);
  for (int j = 1; j <= 6; ++j) {
    // The index map gives cells 1 to 3 id 1 and cells 4 to 6 id 2. Cell 4 therefore gets 4 g/m3 of
    // dissolved phosphorus, or 4 * 0.4 * 100 = 160 g.
    const double op = j <= 3 ? 1.0 : 3.0, dp = j <= 3 ? 2.0 : 4.0;
    EXPECT_EQ(nsm.ov.species[4].conc[j], op);
    EXPECT_EQ(nsm.ov.species[5].conc[j], dp);
    EXPECT_NEAR(nsm.ov.species[5].mass[j], dp * 0.1 * j * 100.0, 1e-12);
    for (int k : {0, 6, 7, 8}) EXPECT_EQ(nsm.ov.species[k].conc[j], 0.0);
  }
}

// The soil nitrogen table fills layer 1 only when SOILS_NSM_N is given.
TEST_F(SoilNutrientParameters, SoilTablesNeedTheirCards) {
  write_table("NSM_SOIL_N \"land use\"\nNUM_IDS 2\nID DESC A B C D E\n" +
              table_row(1, "1 2 3 4 5") + table_row(2, "6 7 8 9 10"));
  r->mapping_table_avail[avail_nsm_soil_nitrogen] = 1;
  const int F = r->first_nsm_index;
  // The checks below index rows up to F + 7, so a wrong count must stop the test before they run.
  ASSERT_EQ(r->num_nsm_constituents, 13);
  console_of([this] { assign_soil_nsm_params(r); });
  EXPECT_EQ(r->soil_mass[F + 2][1][1], 0.0);  // no SOILS_NSM_N card

  r->project_options.soils_nsm_n = 2;
  console_of([this] { assign_soil_nsm_params(r); });
  ASSERT_EQ(status.code, 0);
  for (int v = 0; v < 5; ++v) {
    // The layer mass is 1000 times the table value, while the land mass keeps the value itself:
    // the first nitrogen value of cell 6 gives 6000 and 6.
    EXPECT_EQ(r->soil_mass[F + 2 + v][1][1], (1.0 + v) * 1000.0);
    EXPECT_EQ(r->soil_mass[F + 2 + v][6][1], (6.0 + v) * 1000.0);
    EXPECT_EQ(r->ov_land_mass[F + 2 + v][6], 6.0 + v);
  }
  // The five nitrogen values take rows F + 2 to F + 6, so F + 7 is the first row past them.
  EXPECT_EQ(r->soil_mass[F + 7][1][1], 0.0);  // phosphorus without its card
}

// The Koc table becomes values 7..12 of each cell's partition constants.
TEST_F(SoilNutrientParameters, KocTableGoesToTheSoilConstants) {
  write_table("NSM_SOIL_KOC \"land use\"\nNUM_IDS 2\nID DESC A B C D E F\n" +
              table_row(1, "1 2 3 4 5 6") + table_row(2, "7 8 9 10 11 12"));
  r->mapping_table_avail[avail_nsm_soil_koc] = 1;
  console_of([this] { assign_soil_nsm_params(r); });
  ASSERT_EQ(status.code, 0);
  // Six cells plus the unused slot 0. Asserted, because the loop below indexes up to cell 6.
  ASSERT_EQ(nsm.soil.constants.size(), 7u);
  for (int v = 0; v < 6; ++v) {
    // Positions here count from 0, so table values 1 to 6 land in slots 6 to 11, and slots 0 to 5
    // must stay untouched.
    EXPECT_EQ(nsm.soil.constants[1][6 + v], 1.0 + v);
    EXPECT_EQ(nsm.soil.constants[6][6 + v], 7.0 + v);
    EXPECT_EQ(nsm.soil.constants[6][v], 0.0);
  }
}

// Two links of two nodes: a trapezoid and a lake link.
TEST(StreamNutrientParameters, UniformValuesSkipLakesAndTablesAreNeeded) {
  // Concentration and mass are flat arrays addressed as node + link * stride, with node and link
  // counted from 1; node 2 of link 1 is element 5.
  const int max_nodes = 2, links = 2, stride = max_nodes + 1;
  int nx[3] = {0, 2, 2};
  int ltype[3] = {0, 4, 32};
  double dx[3] = {0, 10.0, 10.0};
  double a0[3] = {}, a1[3] = {0, 2.0, 2.0}, a2[3] = {0, 3.0, 3.0};
  // The area table is indexed by node first, the opposite order to the flat arrays.
  double* area[3] = {a0, a1, a2};  // [node][link]
  double conc[stride * (links + 1) + 1] = {};
  double mass[stride * (links + 1) + 1] = {};
  double total = 0.0;
  const std::string out = console_of([&] {
    assign_stream_nsm_param(3, conc, "Algae", links, nx, ltype, mass, area, dx, total, false, "",
                            max_nodes, 4.0);
  });
  // Compares the whole output, so skipping the lake link must not print anything.
  EXPECT_EQ(out, "Assigning spatially uniform parameters for the stream constituent Algae\n");
  EXPECT_EQ(conc[1 + 1 * stride], 4.0);
  EXPECT_EQ(mass[2 + 1 * stride], 4.0 * 3.0 * 10.0);
  EXPECT_EQ(conc[1 + 2 * stride], 0.0);  // lake link
  // Only the trapezoid link counts: 80 g at node 1 and 120 g at node 2 make 200 g.
  EXPECT_EQ(total, 4.0 * 2.0 * 10.0 + 4.0 * 3.0 * 10.0);

  status = status_record();
  console_of([&] {
    assign_stream_nsm_param(2, conc, "Algae", links, nx, ltype, mass, area, dx, total, false, "",
                            max_nodes, 0.0);
  });
  EXPECT_EQ(status.code, 120);
  EXPECT_EQ(status_message(120, status),
            "Error: Nutrient constituent to use mapping table for input value but no mapping "
            "table exists (Stream): Algae\n");

  // A negative uniform value on the streams is refused.
  status = status_record();
  // The total still holds 200 from the first call; starting from zero shows that the refused value
  // adds nothing.
  total = 0.0;
  const std::string negative = console_of([&] {
    assign_stream_nsm_param(3, conc, "Algae", links, nx, ltype, mass, area, dx, total, false, "",
                            max_nodes, -4.0);
  });
  EXPECT_EQ(status.fatal, 1);
  EXPECT_NE(negative.find("Error: the starting value of the stream constituent Algae is negative "
                          "(-4) at link 1\n"),
            std::string::npos)
      << negative;
  EXPECT_EQ(total, 0.0);

  status = status_record();
  const std::string missing = console_of([&] {
    assign_stream_nsm_param(1, conc, "Algae", links, nx, ltype, mass, area, dx, total, false,
                            "no_such.map", max_nodes, 0.0);
  });
  EXPECT_EQ(status.code, 80);
  EXPECT_NE(missing.find("for the stream Algae constituent. \nGiven filename: no_such.map\n"),
            std::string::npos);
  // This test has no fixture to clean up after it, so it must clear the global status itself.
  status = status_record();
}

}  // namespace
