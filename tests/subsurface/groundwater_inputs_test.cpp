// Groundwater set-up: the water table and aquifer bottom, cell types, the
// static flux table, conductivity and porosity in solver units, the wells of
// the well table and of the well-level output, and every refused input (a
// water table under the aquifer bottom among them).
#include <functional>
#include <string>
#include <vector>

#include "base/base.h"
#include "input/mapping_table_fixture.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"
#include "support/record_fixture.h"

namespace {

// Builds a small watershed that both readers accept, so that a test changes one input and sees
// what that input alone does. make() writes default maps and names them in a fresh record. The
// test then overwrites a file or points a name elsewhere, and setup() runs the readers and returns
// their console text. The maps are opened only in setup(), so every change has to come before it.
// The outcome is read from the record and from the global status, which outlives a record.
class GroundwaterInputs : public MappingTableTest {
 protected:
  void SetUp() override {
    MappingTableTest::SetUp();
    // Active wells are kept outside the record, so wells left by an earlier test would still count
    // here.
    free_active_wells();
  }
  void TearDown() override {
    free_active_wells();
    MappingTableTest::TearDown();
  }

  // A 2 x 3 watershed of 10 m cells at 100 m (cell 6 outside when asked),
  // with a water table and groundwater simulation on.
  test_support::record_ptr make(bool last_cell_outside = false) {
    test_support::record_ptr rec(new model_record());
    model_record* r = rec.get();
    r->rows = 2;
    r->cols = 3;
    r->gridsize = 10.0;
    r->toolbox_mode = 1;  // no category listings
    // Cells are indexed from 1, so these sizes leave a margin of one entry beyond the last row and
    // column.
    r->mask.alloc(3, 4);
    int n = 0;
    for (int row = 1; row <= 2; ++row)
      for (int col = 1; col <= 3; ++col)
        if (!(last_cell_outside && row == 2 && col == 3)) r->mask[row][col] = ++n;
    r->num_active_cells = n;
    r->cell_elevation.alloc(n);
    for (int i = 1; i <= n; ++i) r->cell_elevation[i] = 100.0;
    r->water_table_flag = 1;
    r->gw_simulation = 1;
    copy_record_name(r->water_table_file_name, write_real("wt.asc", "95 95 95\n95 95 95\n"));
    copy_record_name(r->aquifer_bottom_file_name, write_real("bot.asc", "50 50 50\n50 50 50\n"));
    copy_record_name(r->gw_boundary_file_name, write_grid("bnd.asc", {{2, 1, 1}, {1, 1, 1}}));
    r->gw_unif_hycond_flag = 1;
    // 36 cm/h is 0.36 m in 3600 s, the 1e-4 m/s expected in gw_kx and gw_ky.
    r->gw_unif_hycond = 36.0;  // cm/h
    r->gw_unif_porosity_flag = 1;
    r->gw_unif_porosity = 0.25;
    return rec;
  }
  std::string write_real(const std::string& name, const std::string& values) {
    return write(name, header(2, 3) + values);
  }
  // Both readers in their set-up order; what they printed.
  std::string setup(model_record* r) {
    // The second reader is skipped once the first has failed, so the text then ends with the first
    // refusal.
    return captured([r] {
      read_water_table_maps(r);
      if (!status.fatal) read_groundwater_maps(r);
    });
  }
};

TEST_F(GroundwaterInputs, HeadsBottomTypesAndAquiferInSolverUnits) {
  auto rec = make();
  model_record* r = rec.get();
  r->toolbox_mode = 0;  // the type-3 warning is a console line
  copy_record_name(r->gw_boundary_file_name, write_grid("bnd.asc", {{2, 6, 1}, {1, 1, 3}}));
  // One row, for row 1 and column 2, which is cell 2. It is split over two lines because the
  // numbers are read in sequence, wherever the lines break. Unlike the refusal cases, this test
  // does not set gw_fluxboundtable_flag, and the table must still be read.
  copy_record_name(r->gw_flux_bound_file_name, write("flux.txt", "1\n  1\n2 86400.0\n"));
  const std::string out = setup(r);
  ASSERT_EQ(status.fatal, 0) << out;
  EXPECT_EQ(r->water_table_elev[4], 95.0);
  EXPECT_EQ(r->aquifer_bottom_elev[4], 50.0);
  EXPECT_EQ(r->gwbound[1], 2);
  EXPECT_EQ(r->gwbound[2], 6);
  EXPECT_EQ(r->static_flux_count, 1);
  // 86,400 m3/day is 1 m3/s, and over the 10 m x 10 m cell that gives 0.01 m/s.
  EXPECT_DOUBLE_EQ(r->gw_static_flux[2], 0.01);  // 86,400 m3/day on 100 m2
  EXPECT_DOUBLE_EQ(r->gw_kx[3], 1e-4);           // 36 cm/h
  EXPECT_DOUBLE_EQ(r->gw_ky[3], 1e-4);
  EXPECT_EQ(r->gw_dx[5], 10.0);
  EXPECT_EQ(r->gw_storage[5], 0.25);
  EXPECT_NE(out.find("You can't have a dynamic wells in the groundwater boundary map. You must use "
                     "the\nWELL_TABLE table in the mapping table file\n"),
            std::string::npos);
}

TEST_F(GroundwaterInputs, BottomAtTheGroundAndTheRichardsBottom) {
  {
    auto rec = make();
    model_record* r = rec.get();
    r->toolbox_mode = 0;
    // The water table of cell 2 stands at the ground, on the moved bottom.
    write_real("wt.asc", "95 100 95\n95 95 95\n");
    // Both maps replace the files make() already named, so no name changes. A bottom equal to the
    // ground already triggers the message, and a water table equal to the bottom is accepted: only
    // one below it is refused.
    write_real("bot.asc", "50 100 50\n50 50 50\n");
    const std::string out = setup(r);
    ASSERT_EQ(status.fatal, 0) << out;
    EXPECT_EQ(r->aquifer_bottom_elev[2], 100.0);
    EXPECT_NE(out.find("Aquifer bottom elevation 100.000000 for cell 2 is at or above ground "
                       "surface elevation 100.000000 \nAquifer bottom elevation set to ground "
                       "elevation \n"),
              std::string::npos)
        << out;
  }
  {
    auto rec = make();
    model_record* r = rec.get();
    r->gw_simulation = 0;
    r->inf_richards = 1;
    setup(r);
    ASSERT_EQ(status.fatal, 0);
    // Without groundwater simulation the bottom does not come from the map's 50 m: it lies one
    // aquifer_delta_z under the water table, 95 - 0.1.
    EXPECT_DOUBLE_EQ(r->aquifer_bottom_elev[3], 94.9);
    EXPECT_EQ(r->aquifer_delta_z, 0.1);
  }
}

TEST_F(GroundwaterInputs, RefusedInputsNameTheirFileLineOrCell) {
  // Each change spoils one input of a fresh record, and message is the part of the console text
  // that must name the culprit.
  const struct {
    const char* what;
    std::function<void(model_record*)> change;
    const char* message;
  } cases[] = {
      {"type", [this](model_record* r) {
         copy_record_name(r->gw_boundary_file_name, write_grid("b.asc", {{1, 9, 1}, {1, 1, 1}}));
       }, "groundwater cell 2 of "},
      {"conductivity", [](model_record* r) { r->gw_unif_hycond = -1.0; },
       "the aquifer conductivity of groundwater cell 1 is -1 cm/h"},
      {"water table below the bottom", [this](model_record* r) {
         copy_record_name(r->water_table_file_name, write_real("wt.asc", "95 95 95\n95 40 95\n"));
       }, "the initial water table 40.000000 of cell 5 (" },
      {"water table below a bottom raised to the ground", [this](model_record* r) {
         // The 120 m bottom of cell 3 is moved to the ground at 100 m, and the water table at 95 m
         // still lies under it.
         copy_record_name(r->aquifer_bottom_file_name, write_real("bot.asc", "50 50 120\n50 50 50\n"));
       }, "the initial water table 95.000000 of cell 3 (" },
      {"porosity", [](model_record* r) { r->gw_unif_porosity = 1.5; },
       "the aquifer porosity of groundwater cell 1 is 1.5"},
      {"no porosity", [](model_record* r) { r->gw_unif_porosity_flag = 0; },
       "the aquifer porosity has no source"},
      {"flux count", [this](model_record* r) {
         r->gw_fluxboundtable_flag = 1;
         copy_record_name(r->gw_flux_bound_file_name, write("f.txt", "\n"));
       }, "ends before the number of rows"},
      {"flux value", [this](model_record* r) {
         r->gw_fluxboundtable_flag = 1;
         copy_record_name(r->gw_flux_bound_file_name, write("f.txt", "1\n1 x 5\n"));
       }, "line 2 of the file"},
      {"flux short", [this](model_record* r) {
         r->gw_fluxboundtable_flag = 1;
         // The second row stops after its row and column, so the flux is what is lacking. Row 2 in
         // the message counts table rows, not grid rows.
         copy_record_name(r->gw_flux_bound_file_name, write("f.txt", "2\n1 2 5\n2 2\n"));
       }, "ends before row 2 of the table"},
      {"flux outside", [this](model_record* r) {
         r->gw_fluxboundtable_flag = 1;
         // Outside the grid is an error, while a row inside the grid but outside the watershed
         // only warns, as the next test shows.
         copy_record_name(r->gw_flux_bound_file_name, write("f.txt", "1\n3 1 5\n"));
       }, "names row 3, column 1, outside the grid of 2 rows and 3 columns"},
      {"flux missing", [this](model_record* r) {
         r->gw_fluxboundtable_flag = 1;
         copy_record_name(r->gw_flux_bound_file_name, dir_.file("none.txt"));
       }, "Can't open static flux table file: "},
      {"well count", [this](model_record* r) {
         r->gw_well_level_flag = 1;
         copy_record_name(r->well_location_file_name, write("w.loc", "two\n"));
       }, "where the number of wells (a whole number) belongs"},
      {"well outside", [this](model_record* r) {
         r->gw_well_level_flag = 1;
         // Column 4 exists in the mask's storage, so the check has to use the grid's 3 columns and
         // not the allocated size.
         copy_record_name(r->well_location_file_name, write("w.loc", "2\n1 1\n1 4\n"));
       }, "names row 1, column 4, outside the grid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fatal status left by the previous case would make setup() skip the second reader and would
    // satisfy the fatal check below by itself.
    status = status_record{};
    auto rec = make();
    c.change(rec.get());
    const std::string out = setup(rec.get());
    EXPECT_EQ(status.fatal, 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // No conductivity source: status 126 for the driver to report.
  status = status_record{};
  auto rec = make();
  rec->gw_unif_hycond_flag = 0;
  setup(rec.get());
  EXPECT_EQ(status.code, 126);
  EXPECT_EQ(status.fatal, 1);
}

TEST_F(GroundwaterInputs, FluxRowOutsideTheWatershedWarnsAndWellLocationsAreRead) {
  auto rec = make(true);
  model_record* r = rec.get();
  // The boundary map gets a 0 where the mask has no cell, and cell 1 becomes type 1 instead of 2.
  write_grid("bnd.asc", {{1, 1, 1}, {1, 1, 0}});
  r->gw_fluxboundtable_flag = 1;
  // The first row hits the cell outside the watershed. The second must still be applied after that
  // warning: 8640 m3/day is 0.1 m3/s, or 0.001 m/s over 100 m2.
  copy_record_name(r->gw_flux_bound_file_name, write("f.txt", "2\n2 3 5\n1 1 8640\n"));
  r->gw_well_level_flag = 1;
  copy_record_name(r->well_location_file_name, write("w.loc", "2\n1 1\n2 3\n"));
  const std::string out = setup(r);
  ASSERT_EQ(status.fatal, 0) << out;
  EXPECT_NE(out.find("names row 2, column 3, outside the watershed; the row has no effect."),
            std::string::npos);
  EXPECT_DOUBLE_EQ(r->gw_static_flux[1], 0.001);
  // The well at row 2, column 3 is counted although its cell is outside the watershed: locations
  // need only lie in the grid.
  ASSERT_EQ(r->well_count, 2);
  EXPECT_EQ(r->well_row[2], 2);
  EXPECT_EQ(r->well_column[2], 3);
}

TEST_F(GroundwaterInputs, WellsMissingFromTheTableAndSeriesWellsPastTheirEnd) {
  // Well 4 in cell 2, at row 1 and column 2, while the well table has no entry for it. It must
  // fail without leaving a half-added well.
  const std::string out = captured([] { add_active_well(4, 2, 1, 2); });
  EXPECT_NE(out.find("Error: A well was found in the index map (cell [1,2]) that \n  was not "
                     "found in the well table.\n"),
            std::string::npos);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(active_well_count(), 0);
  status = status_record{};

  ASSERT_GT(read_time_series_file(write("q.ts", "TORVA_TS\npump\nABSOLUTE\n2020 6 1 12 0 0.3\n"
                                                "2020 6 2 12 0 0.5\nEND_TS\n")),
            0);
  // Ties the series name to index 3, which the table entry below refers to through int_value.
  add_time_series_index("pump", 3);
  well_table_entry e;
  e.id = 4;
  e.kind = 1;
  e.int_value = 3;
  well_table.push_back(e);
  add_active_well(4, 2, 1, 2);
  // The table goes before the wells are applied, so an active well must already hold what it needs
  // from its entry.
  free_well_table();
  std::vector<double> pumping(4, 0.0);
  // The time 1e7 lies far beyond both entries, so the last value, 0.5, holds. Divided by the area
  // of a 10 m cell it gives 0.005 in cell 2.
  apply_active_wells(pumping.data(), 1e7, 10.0);
  EXPECT_DOUBLE_EQ(pumping[2], 0.5 / 100.0);  // the series' last value
  EXPECT_EQ(status.fatal, 0);
}

}  // namespace
