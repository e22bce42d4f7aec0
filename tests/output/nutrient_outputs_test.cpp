// Nutrient outputs of the map times on the fixture's 3 x 3 grid (8 cells) and
// a two-link network (a channel link of three nodes and a lake link): the
// overland species and total maps hold the nutrient object's values, the
// channel files hold the species and totals per node in kg, the datasets get
// their end markers, and refused files stop the run with their status.
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "output/output.h"
#include "output_fixture.h"
#include "../support/record_fixture.h"
#include "transport/transport.h"

namespace {

using output_test::format;
using output_test::slurp;

constexpr int cells = 8;

class NutrientOutputs : public output_test::output_record {
 protected:
  void SetUp() override {
    output_record::SetUp();
    rec->grid_rows = rec->grid_cols = 3;
    rec->grid_north = 230.0;
    rec->grid_south = 200.0;
    rec->grid_east = 130.0;
    rec->grid_west = 100.0;
    rec->nutrients = 1;
    rec->nsm_object = nsm.get();
    rec->map_freq_steps = 1;
    for (int c = 1; c <= cells; ++c) rec->ov_depth[c] = 0.01 * c;  // 1 m3 per 0.01 m
    test_support::console_of([this] {
      nsm_ov_alloc(nsm->ov, cells, rec->ov_depth.data(), nullptr, rec->gridsize, 20.0);
      nsm_ov_setup(1, nullptr, nsm.get(), nsm->ov, rec->gridsize, 8.0);
    });
    for (int k = 0; k < nsm_water_species; ++k)
      for (int c = 1; c <= cells; ++c) {
        nsm->ov.species[k].mass[c] = 100.0 * (k + 1) + c;
        nsm->ov.species[k].conc[c] = 0.25 * (k + 1) + 0.125 * c;
      }
  }

  // Link 1: a channel of three nodes; link 2: lake 1.
  void network() {
    rec->num_links = 2;
    rec->maxnodes = 3;
    rec->maxnodes_plus1 = 4;
    for (owning_array<int>* a : {&rec->nx1, &rec->og_nx1, &rec->ltype, &rec->lake2link})
      a->alloc(2);
    rec->nx1[1] = rec->og_nx1[1] = 3;
    rec->nx1[2] = rec->og_nx1[2] = 1;
    rec->ltype[1] = 4;
    rec->ltype[2] = 32;
    rec->lake2link[2] = 1;
    rec->chan_lake_flag = 1;
    rec->num_lakes = 1;
    for (int j = 0; j < 4; ++j) area_rows[j] = area[j];
    test_support::console_of([this] {
      nsm_st_alloc(3, 2, nsm->st, area_rows, dx, nullptr, nullptr, nullptr, 20.0);
      nsm_st_setup(4, 3, nsm->st, rec->nx1.data(), rec->ltype.data(), 1, nullptr, nsm.get(), 8.0);
      nsm_lake_alloc(1, nsm->lake, lake_volume, nullptr, 20.0);
      nsm_lake_setup(nsm.get(), nsm->lake, 1, nullptr, 2, rec->ltype.data(),
                     rec->lake2link.data(), 8.0);
    });
    for (int k = 0; k < nsm_water_species; ++k) {
      for (int j = 1; j <= 3; ++j) {
        nsm->st.species[k].mass[j + 4] = 1000.0 * (k + 1) + 10.0 * j;
        nsm->st.species[k].conc[j + 4] = 0.5 * (k + 1) + 0.01 * j;
      }
      nsm->lake.species[k].mass[1] = 7000.0;
    }
  }

  // Values of cells 1..8 of an ASCII map (the corner is outside).
  static std::vector<double> map_cells(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < 6; ++i) std::getline(in, line);
    std::vector<double> v(1, 0.0);
    double x = 0.0;
    in >> x;  // the no-data corner
    while (in >> x) v.push_back(x);
    return v;
  }

  // Un-ionised ammonia of an ammonium mass (g) in a volume (m3) at 20 C and pH 8.
  static double ammonia(double nh4, double volume) {
    const double ka = std::pow(10.0, -(0.09018 + 2729.92 / (20.0 + 273.15)));
    const double h_ion = 1e-8;  // mol/L at pH 8
    return volume * ka * (nh4 / 18.039 / volume) / h_ion * 17.031;
  }

  std::string temp(const std::string& name) { return dir_.file(name); }

  std::unique_ptr<nsm_data> nsm{new nsm_data()};
  double area[4][3] = {{0, 0, 0}, {0, 1.0, 0}, {0, 2.0, 0}, {0, 0.0, 0}};
  double* area_rows[4] = {};
  double dx[3] = {0, 1.0, 0};
  double lake_volume[2] = {0, 50.0};
};

TEST_F(NutrientOutputs, AsciiMapsHoldTheSpeciesAndTheOverlandTotals) {
  rec->map_per_time_grids = 1;
  rec->project_options.total_ov_n_flag = rec->project_options.total_ov_p_flag = 1;
  rec->project_options.total_ov_n = dir_.path() + "/";
  rec->project_options.total_ov_p = dir_.path();
  nsm->ov_output[nsm_no3] = {1, dir_.path() + "/"};
  nsm->ov_output[nsm_do] = {1, dir_.path()};
  setup_map_series_output(rec);
  ASSERT_EQ(status.code, 0);
  test_support::console_of([this] {
    for (int s = 1; s <= 2; ++s) {
      rec->step_count = s;
      map_output_step(rec);
    }
  });
  // Two maps per series, numbered by the series; the other species write none.
  for (const char* f : {"OV_no3_mass.mass.0001.asc", "OV_no3_conc.conc.0002.asc",
                        "OV_do_mass.mass.0002.asc", "Total_ov_N.0002.asc", "Total_ov_P.0001.asc"})
    EXPECT_NE(slurp(temp(f)), "") << f;
  EXPECT_EQ(slurp(temp("OV_no2_mass.mass.0001.asc")), "");

  const std::vector<double> mass = map_cells(slurp(temp("OV_no3_mass.mass.0001.asc")));
  const std::vector<double> conc = map_cells(slurp(temp("OV_do_conc.conc.0001.asc")));
  const std::vector<double> n = map_cells(slurp(temp("Total_ov_N.0001.asc")));
  const std::vector<double> p = map_cells(slurp(temp("Total_ov_P.0001.asc")));
  ASSERT_EQ(mass.size(), cells + 1u);
  ASSERT_EQ(n.size(), cells + 1u);
  for (int c = 1; c <= cells; ++c) {
    EXPECT_NEAR(mass[c], nsm->ov.species[nsm_no3].mass[c], 5e-5) << c;
    EXPECT_NEAR(conc[c], nsm->ov.species[nsm_do].conc[c], 5e-5) << c;
    // Total N: nitrite, nitrate, ammonium, organic N and the un-ionised
    // ammonia of the cell's water (cell area 100 m2 x depth).
    const double nh4 = 300.0 + c, volume = 100.0 * 0.01 * c;
    const double total_n = (100.0 + c) + (200.0 + c) + nh4 + (400.0 + c) + ammonia(nh4, volume);
    EXPECT_NEAR(n[c], total_n, 5e-5) << c;
    EXPECT_NEAR(p[c], (500.0 + c) + (600.0 + c), 5e-5) << c;
  }
  // The ammonia share is there: total N exceeds the four species.
  EXPECT_GT(n[1], 1004.0 + 0.01);
}

TEST_F(NutrientOutputs, DatasetsTakeTheirIdsAndEndMarkers) {
  for (int binary = 0; binary <= 1; ++binary) {
    const std::string tag = binary ? "b" : "a";
    rec->map_dataset_output = 1;
    rec->map_dataset_binary = binary;
    rec->project_options.total_ov_n_flag = 1;
    rec->project_options.total_ov_n = temp(tag + "totn.dat");
    nsm->ov_output[nsm_nh4] = {1, temp(tag + "nh4")};
    nsm->ov_output[nsm_cbod] = {1, temp(tag + "cbod")};
    setup_map_series_output(rec);
    ASSERT_EQ(status.code, 0);
    rec->step_count = 1;
    map_output_step(rec);
    write_end_of_run_files(rec);
    close_output_files(rec);
    if (!binary) {
      const std::string mass = slurp(temp("anh4.mass"));
      EXPECT_NE(mass.find("OBJID 1031\nND 9\nNC 9\nNAME OV_nh4_mass\nTS 1 "), std::string::npos);
      EXPECT_NE(slurp(temp("anh4.conc")).find("OBJID 1032\nND 9\nNC 9\nNAME OV_nh4_conc\n"),
                std::string::npos);
      EXPECT_NE(slurp(temp("acbod.mass")).find("OBJID 1049\n"), std::string::npos);
      EXPECT_NE(slurp(temp("acbod.conc")).find("NAME OV_cbod_conc\n"), std::string::npos);
      EXPECT_NE(slurp(temp("atotn.dat")).find("OBJID 1055\nND 9\nNC 9\nNAME Total_ov_N\n"),
                std::string::npos);
      // The cell values of the one time step: cell 1 holds 301 g of ammonium.
      EXPECT_NE(mass.find("\n301.000000\n302.000000\n"), std::string::npos);
    }
    for (const char* f : {"nh4.mass", "nh4.conc", "cbod.mass", "cbod.conc", "totn.dat"}) {
      const std::string text = slurp(temp(tag + f));
      ASSERT_GT(text.size(), 4u) << f;
      const std::string end = binary ? std::string("\xd2\0\0\0", 4) : std::string("ENDDS\n");
      EXPECT_EQ(text.substr(text.size() - end.size()), end) << tag << f;
      if (!binary) {
        EXPECT_EQ(text.find(end), text.size() - end.size()) << f;  // once
      }
    }
  }
}

TEST_F(NutrientOutputs, ChannelFilesHoldSpeciesAndTotalsPerNode) {
  network();
  rec->project_options.total_chan_n_flag = rec->project_options.total_chan_p_flag = 1;
  rec->project_options.total_chan_n = temp("totn.lnk");
  rec->project_options.total_chan_p = temp("totp.lnk");
  nsm->st_output[nsm_nh4] = {1, temp("nh4.chan")};
  setup_map_series_output(rec);  // MAP_TYPE 3: no maps, the link/node files still write
  ASSERT_EQ(status.code, 0);
  rec->step_count = 1;
  map_output_step(rec);
  write_nsm_dataset_ends(rec);
  close_output_files(rec);

  const std::string head = "NUM_LINKS     2\nTIME_STEP     15\nNUM_TS        15\n"
                           "START_TIME     0  0    0  0  0  0\nTS    0\n";
  // Node values: ammonium 3010, 3020, 3030 g at nodes 1..3, in kg.
  const std::string mass = slurp(temp("nh4.chan.mass"));
  EXPECT_EQ(mass, "TORVA_LINKNODE_NH4_MASS\n" + head +
                      "3   1  3.01000   1  3.02000   1  3.03000   \n0  -999.999   \n\nENDDS\n");
  const std::string conc = slurp(temp("nh4.chan.conc"));
  EXPECT_EQ(conc.substr(0, 24), "TORVA_LINKNODE_NH4_CONC\n");
  EXPECT_NE(conc.find("3   1  1.51000   1  1.52000   1  1.53000   \n"), std::string::npos);

  // Total P per node: organic and dissolved P, in kg.
  const std::string p = slurp(temp("totp.lnk"));
  EXPECT_EQ(p.substr(0, 32), "TORVA_LINKNODE_TOTAL_PHOSPHORUS\n");
  EXPECT_NE(p.find(format("3   1  %6.5lf   1  %6.5lf   1  %6.5lf   \n", 11.02, 11.04, 11.06)),
            std::string::npos)
      << p;
  // Total N per node with the ammonia of the node's water (area x dx: 1, 2, 0 m3).
  const std::string n = slurp(temp("totn.lnk"));
  EXPECT_EQ(n.substr(0, 30), "TORVA_LINKNODE_TOTAL_NITROGEN\n");
  double expected[4] = {};
  for (int j = 1; j <= 3; ++j) {
    const double nh4 = 3000.0 + 10.0 * j, volume = area[j][1];
    const double nh3 = volume >= 1e-4 ? ammonia(nh4, volume) : 0.0;
    expected[j] = ((1000.0 + 10 * j) + (2000.0 + 10 * j) + nh4 + (4000.0 + 10 * j) + nh3) / 1000.0;
  }
  EXPECT_NE(n.find(format("3   1  %6.5lf   1  %6.5lf   1  %6.5lf   \n", expected[1], expected[2],
                          expected[3])),
            std::string::npos)
      << n;
  EXPECT_GT(expected[1], 10.04);  // the ammonia share is in the total
  // The lake totals were brought up to date for the lake link.
  EXPECT_DOUBLE_EQ(nsm->lake.total_p[1], 14000.0);
}

TEST_F(NutrientOutputs, RefusedFilesStopTheRun) {
  // A dataset that cannot be created at set-up: status 59 with its name.
  rec->map_dataset_output = 1;
  nsm->ov_output[nsm_on] = {1, temp("no/such/folder/on")};
  setup_map_series_output(rec);
  EXPECT_EQ(status.code, 59);
  EXPECT_EQ(status.fatal, 1);

  // An ASCII map that cannot be opened at a map time: its message, status 4000.
  status = status_record();
  rec->map_dataset_output = 0;
  rec->map_per_time_grids = 1;
  nsm->ov_output[nsm_on] = {1, temp("no/such/folder")};
  setup_map_series_output(rec);
  ASSERT_EQ(status.code, 0);
  rec->step_count = 1;
  const std::string console = test_support::console_of([this] { map_output_step(rec); });
  EXPECT_NE(console.find("Can't open map for writing: " + temp("no/such/folder") +
                         "/OV_on_conc.conc.0001.asc"),
            std::string::npos)
      << console;
  EXPECT_EQ(status.code, 4000);
  EXPECT_EQ(status.fatal, 1);
}

}  // namespace
