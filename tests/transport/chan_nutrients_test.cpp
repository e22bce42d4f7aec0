// Nutrient species in the channels: the channel set-up sizes the nutrient
// object's stream and lake compartments around the channel constituent
// arrays, the constituent tables route the stream compartment's own species
// rows, the lake compartment follows the routed lakes, and every species'
// budget over the compartments closes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel/chan_input_fixture.h"
#include "support/program_runner.h"
#include "transport/chan_contam_fixture.h"

namespace {

using chan_test::link_spec;
using chan_test::make_network;

constexpr int first = 2;  // one contaminant, then the nine water species

// Links 1 and 2 join in 3, which feeds the lake of link 4 (optional); the
// outlet link 5 (4 without the lake) drains it. Nutrients on, the nutrient
// object owned by the project options as in a run.
test_support::record_ptr nutrient_network(bool lake) {
  std::vector<link_spec> links = {link_spec{5, 4, 3, 0}, link_spec{4, 4, 3, 0},
                                  link_spec{6, 4, 4, 0}};
  if (lake) links.push_back(link_spec{1, 32, 5, 1});
  links.push_back(link_spec{6, 4, 0, 0});
  auto rec = make_network(links, 80.0, 1.2, 1 + nsm_water_species, lake ? 1 : 0, 3000.0, 2);
  model_record* r = rec.get();
  r->constituent_type.data[1] = 1;
  r->first_nsm_index = first;
  r->nutrients = 1;
  r->project_options.nsm_object.reset(new nsm_data());
  r->nsm_object = r->project_options.nsm_object.get();
  r->project_options.chan_ph = 7.5;
  r->project_options.water_temp = 20.0;
  r->init_chan_conc = 0.8;
  r->chan_disp_coef = 4.0;
  // Uniform starting concentrations of the stream species, g/m3; DO keeps
  // the channel starting concentration.
  for (int k = 0; k < nsm_water_species - 1; ++k) {
    r->nsm_object->st_init[k].kind = nsm_source_uniform;
    r->nsm_object->st_init[k].value = 0.5 + k;
  }
  return rec;
}

std::string set_up(model_record* r) {
  return test_support::console_of([&] { setup_chan_constituents(r); });
}

TEST(ChanNutrients, SetUpSizesTheCompartmentsAroundTheChannelTables) {
  status = status_record();
  auto rec = nutrient_network(true);
  model_record* r = rec.get();
  const std::string out = set_up(r);
  ASSERT_EQ(status.code, 0);
  std::string expected =
      "Allocating memory for NSM Streams...Done\nAllocating memory for NSM Lakes...Done\n";
  for (int k = 0; k < nsm_water_species - 1; ++k) {
    std::string name;
    nsm_species_name(k, name, 0);
    expected += "Assigning spatially uniform parameters for the stream constituent " + name + "\n";
  }
  EXPECT_EQ(out, expected);

  nsm_data& nsm = *r->nsm_object;
  // The channel tables' nutrient rows are the stream compartment's species.
  ASSERT_EQ(r->stream_conc.n, 1 + nsm_water_species);
  EXPECT_NE(r->stream_conc.row(1), nsm.st.species[0].conc.data);
  for (int k = 0; k < nsm_water_species; ++k) {
    EXPECT_EQ(r->stream_conc.row(first + k), nsm.st.species[k].conc.data) << k;
    EXPECT_EQ(r->stream_mass.row(first + k), nsm.st.species[k].mass.data) << k;
    EXPECT_EQ(r->chan_disp_rows.row(first + k), nsm.st.dispersion.data()) << k;
    EXPECT_FALSE(r->stream_conc.owned[first + k]);
  }
  // The compartments are linked to the network and to the kinetics sources.
  EXPECT_EQ(nsm.st.nx, r->nx.data());
  EXPECT_EQ(nsm.st.ltype, r->ltype.data());
  EXPECT_EQ(nsm.st.stream_area, r->stream_area.data());
  EXPECT_EQ(nsm.st.source_rows, &r->chan_nsm_source);
  EXPECT_EQ(nsm.st.first_index, first);
  EXPECT_EQ(nsm.st.nsm, &nsm);
  EXPECT_NEAR(nsm.st.h_ion, std::pow(10.0, -7.5), 1e-20);
  EXPECT_DOUBLE_EQ(nsm.st.Ka, nsm_ammonium_ka(20.0));
  EXPECT_EQ(nsm.lake.lakes, 1);
  EXPECT_EQ(nsm.lake.volume, r->lake_volume.data());
  EXPECT_EQ(nsm.lake.source_rows, &r->lake_nsm_source);
  EXPECT_EQ(nsm.lake.lake2link, r->lake2link.data());
  EXPECT_NEAR(nsm.lake.h_ion, std::pow(10.0, -7.5), 1e-20);

  // Stream species start at their own values, dispersion at the card's.
  const int M = r->maxnodes_plus1;
  for (int k = 0; k < nsm_water_species; ++k) {
    const double c0 = k < nsm_water_species - 1 ? 0.5 + k : 0.8;
    EXPECT_DOUBLE_EQ(nsm.st.species[k].conc.data[3 * M + 2], c0) << k;
  }
  EXPECT_DOUBLE_EQ(nsm.st.dispersion[5 * M + 6], 4.0);
  // The start state derives the node masses in the same rows.
  init_chan_contam_state(r);
  EXPECT_DOUBLE_EQ(nsm.st.species[nsm_no3].mass.data[2 * M + 4], 1.5 * 1.2 * 80.0);
  EXPECT_NEAR(r->chan_mass_run_init[first + nsm_no3], 1.5 * 1.2 * 80.0 * 21 / 1000.0, 1e-12);
  // Lakes start at the channel starting concentration, in the lake compartment too.
  for (int k = 0; k < nsm_water_species; ++k) {
    EXPECT_DOUBLE_EQ(nsm.lake.species[k].conc.data[1], 0.8);
    EXPECT_DOUBLE_EQ(nsm.lake.species[k].mass.data[1], 0.8 * 3000.0);
  }
}

TEST(ChanNutrients, WithoutLakesOrNutrientsTheOtherPartsStayEmpty) {
  status = status_record();
  {
    auto rec = nutrient_network(false);
    model_record* r = rec.get();
    const std::string out = set_up(r);
    EXPECT_EQ(out.find("Allocating memory for NSM Streams...Done\n"), 0u) << out;
    EXPECT_EQ(out.find("NSM Lakes"), std::string::npos) << out;
    const nsm_lake_part& lake = r->nsm_object->lake;
    EXPECT_EQ(lake.lakes, 0);
    EXPECT_EQ(lake.species[0].mass.data, nullptr);
    EXPECT_EQ(lake.source_rows, nullptr);
    EXPECT_EQ(r->stream_mass.row(first), r->nsm_object->st.species[0].mass.data);
  }
  {
    // A contaminant-only run keeps its own rows and prints nothing.
    auto rec = make_network({link_spec{3, 4, 0, 0}}, 10.0, 1.0, 2);
    model_record* r = rec.get();
    EXPECT_EQ(set_up(r), "");
    EXPECT_EQ(r->stream_conc.n, 2);
    EXPECT_TRUE(r->stream_conc.owned[1] && r->stream_conc.owned[2]);
  }
  EXPECT_EQ(status.code, 0);
}

TEST(ChanNutrients, StreamMapThatCannotBeReadStopsTheSetUp) {
  status = status_record();
  auto rec = nutrient_network(false);
  model_record* r = rec.get();
  r->nsm_object->aq_env.st_map = "/no/such/folder/stream_ids.map";
  const std::string out = set_up(r);
  EXPECT_EQ(status.code, 4000);
  EXPECT_TRUE(status.fatal);
  EXPECT_NE(out.find("/no/such/folder/stream_ids.map"), std::string::npos) << out;
  // The stream species were not given their values.
  EXPECT_EQ(out.find("Assigning"), std::string::npos) << out;
  status = status_record();
}

// Budget of the nutrient water species over the channel network and its
// lake, taken from the nutrient object's compartments.
struct budget {
  double in = 0.0, out = 0.0, stored = 0.0;
};

budget species_budget(const model_record* r, int k) {
  const int c = first + k;
  const chan_mass_totals& t = r->chan_run_totals;
  const nsm_data& nsm = *r->nsm_object;
  budget b;
  b.in = 1000.0 * (r->chan_mass_run_init[c] + r->lake_mass_run_init[c] + t.ov_in[c] + t.point[c] +
                   t.lake_precip[c] + t.nsm_gain[c] + t.lake_nsm_gain[c]);
  b.out = 1000.0 * (t.outlet[c] + t.decay[c] + t.lake_decay[c] + t.cleanup[c] + t.lake_cleanup[c] +
                    t.nsm_loss[c] + t.lake_nsm_loss[c]);
  for (int l = 1; l <= r->num_links; ++l) {
    if (r->ltype[l] & (32 | 64)) continue;
    for (int j = 1; j <= r->nx[l]; ++j)
      b.stored += nsm.st.species[k].mass.data[l * r->maxnodes_plus1 + j];
  }
  for (int lake = 1; lake <= nsm.lake.lakes; ++lake) b.stored += nsm.lake.species[k].mass.data[lake];
  return b;
}

TEST(ChanNutrients, RoutedMassesAreTheCompartmentsAndBalancePerSpecies) {
  status = status_record();
  auto rec = nutrient_network(true);
  model_record* r = rec.get();
  for (int c = 1; c <= r->num_constituents; ++c) r->precip_conc.data[c] = 0.1 * c;
  set_up(r);
  ASSERT_EQ(status.code, 0);
  init_chan_contam_state(r);
  nsm_data& nsm = *r->nsm_object;
  const int M = r->maxnodes_plus1, N = r->link_node_size;

  const double dt_days = 20.0 / 86400.0, dt = 20.0;
  r->julian_time = 0.0;
  r->chan_interval_days = dt_days;
  r->kinetics_timestep_factor = 1.0;
  r->chan_contam_next_time = r->chan_contam_outlet_next_time = r->nsm_st_next_time = dt_days;
  r->chan_contam_last_time = r->chan_contam_outlet_last_time = r->nsm_st_last_time = 0.0;
  double supplied_kinetics = 0.0;
  for (int s = 0; s < 60; ++s) {
    for (int l = 1; l <= r->num_links; ++l)
      for (int j = 1; j <= r->nx[l]; ++j) {
        const double Q = l == 1 ? 0.3 : l == 2 ? 0.2 : 0.5;
        r->qp_vol[j][l] = Q * dt;
        r->area_old[j][l] = r->stream_area[j][l];
        r->stream_area[j][l] = 1.2 + 0.2 * std::sin(0.07 * s + 0.3 * j + l);
      }
    r->lake_volume_old[1] = r->lake_volume[1];
    r->lake_volume[1] = 3000.0 + 150.0 * std::sin(0.05 * s);
    r->lake_precip_vol[1] += 8.0;
    r->chan_outlet_vol_step = 0.5 * dt;
    // Kinetics gains and losses written where the nutrient compartments
    // point: the stream part's node sources and the lake part's lake sources.
    for (int k = 0; k < nsm_water_species; ++k) {
      const int c = first + k;
      double* src = nsm.st.source_rows->data() + c * (N + 1);
      const double gain = 0.02 * (k + 1), loss = -0.01 * (k + 1);
      src[1 * M + 3] += gain;
      src[3 * M + 5] += loss;
      (*nsm.lake.source_rows)[c][1] += (k % 2 ? -0.05 : 0.1);
      supplied_kinetics += gain + loss + (k % 2 ? -0.05 : 0.1);
      r->chan_qlat_mass.data()[c * (N + 1) + 2 * M + 1] += 0.4;
    }
    r->julian_time += dt_days;
    r->chan_next_time = r->julian_time + dt_days;
    chan_contam_exchange_step(r);
    chan_contam_transport_step(r);
    ASSERT_EQ(status.code, 0) << "interval " << s;
    // The lake compartment holds the routed lake state after every interval.
    for (int k = 0; k < nsm_water_species; ++k) {
      ASSERT_EQ(nsm.lake.species[k].mass.data[1], r->lake_mass[first + k][1]) << s;
      ASSERT_EQ(nsm.lake.species[k].conc.data[1], r->lake_conc[first + k][1]) << s;
    }
  }
  double booked_kinetics = 0.0;
  for (int k = 0; k < nsm_water_species; ++k) {
    const int c = first + k;
    // Still the same rows: the routing wrote into the stream compartment.
    EXPECT_EQ(r->stream_mass.row(c), nsm.st.species[k].mass.data);
    const budget b = species_budget(r, k);
    EXPECT_NEAR(b.in - b.out - b.stored, 0.0, 1e-10 * b.in) << "species " << k;
    const chan_mass_totals& t = r->chan_run_totals;
    EXPECT_GT(t.outlet[c], 0.0) << k;
    EXPECT_GT(t.chan_to_lake[c], 0.0) << k;
    EXPECT_GT(t.lake_to_chan[c], 0.0) << k;
    booked_kinetics += 1000.0 * (t.nsm_gain[c] - t.nsm_loss[c] + t.lake_nsm_gain[c] - t.lake_nsm_loss[c]);
  }
  EXPECT_NEAR(booked_kinetics, supplied_kinetics, 1e-9 * std::fabs(supplied_kinetics));

  // The derived totals see the routed masses of streams and lake.
  const std::vector<double>& tp = nsm_st_total_p(nsm.st);
  const std::vector<double>& lake_tp = nsm_lake_total_p(nsm.lake);
  double routed_p = 0.0, total_p = 0.0;
  for (int l = 1; l <= r->num_links; ++l) {
    if (r->ltype[l] & 32) continue;
    for (int j = 1; j <= r->nx[l]; ++j) {
      const int k = l * M + j;
      routed_p += r->stream_mass.row(first + nsm_op)[k] + r->stream_mass.row(first + nsm_dp)[k];
      total_p += tp[k];
    }
  }
  EXPECT_GT(routed_p, 0.0);
  EXPECT_NEAR(total_p, routed_p, 1e-12 * routed_p);
  EXPECT_DOUBLE_EQ(lake_tp[1], r->lake_mass[first + nsm_op][1] + r->lake_mass[first + nsm_dp][1]);
}

// The channel set-up of a project: a reach into a lake read from its channel
// file, the nutrient species registered as in the input set-up.
TEST_F(ChanInputTest, ChannelSetUpSizesTheNutrientCompartmentsAroundTheConstituentArrays) {
  model_record* r = rec_.get();
  const std::string path = write(
      "lake.chan",
      "TORVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 2\nCONNECT 1 2 0\nCONNECT 2 0 1 1\n"
      "LINK 1\nTRAPEZOID\nNODES 2\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n"
      "LINK 2\nLAKE\nNODES 1\nMINWSE 40\nINITWSE 50\nMAXWSE 60\nNUMPTS 2\n1 1 1 2\n");
  std::snprintf(r->chan_input_file_name, sizeof r->chan_input_file_name, "%s", path.c_str());
  open(r->chan_input_file, path);
  r->chan_explic = 1;
  r->chan_con_trans = 1;
  r->chan_contam_out_name.clear();
  r->nutrients = 1;
  r->project_options.nsm_object.reset(new nsm_data());
  r->nsm_object = r->project_options.nsm_object.get();
  r->project_options.chan_ph = 7.0;
  r->nsm_object->st_init[nsm_nh4].kind = nsm_source_uniform;
  r->nsm_object->st_init[nsm_nh4].value = 0.25;
  test_support::console_of([&] { add_constituents(r, 9, r->num_active_cells, 1); });
  ASSERT_EQ(r->num_constituents, nsm_water_species);
  r->first_nsm_index = 1;
  std::string out;
  {
    test_support::scoped_cwd here(dir_.path());  // the set-up's diagnostics files
    out = test_support::console_of([&] { setup_channels(r); });
  }
  ASSERT_EQ(status.code, 0) << out;
  const std::size_t read = out.find("reading channel input data from file");
  const std::size_t streams = out.find("Allocating memory for NSM Streams...Done\n");
  const std::size_t lakes = out.find("Allocating memory for NSM Lakes...Done\n");
  const std::size_t assign = out.find(
      "Assigning spatially uniform parameters for the stream constituent Ammonium (NH4+)\n");
  ASSERT_NE(read, std::string::npos) << out;
  EXPECT_LT(read, streams) << out;
  EXPECT_EQ(lakes, streams + std::string("Allocating memory for NSM Streams...Done\n").size()) << out;
  EXPECT_LT(lakes, assign) << out;
  EXPECT_NE(assign, std::string::npos) << out;
  nsm_data& nsm = *r->nsm_object;
  for (int k = 0; k < nsm_water_species; ++k) {
    EXPECT_EQ(r->stream_conc.row(1 + k), nsm.st.species[k].conc.data) << k;
    EXPECT_EQ(r->stream_mass.row(1 + k), nsm.st.species[k].mass.data) << k;
  }
  EXPECT_EQ(nsm.lake.lakes, 1);
  EXPECT_EQ(nsm.st.nx, r->nx.data());
  EXPECT_DOUBLE_EQ(nsm.st.species[nsm_nh4].conc.data[r->maxnodes_plus1 + r->nx[1]], 0.25);
  EXPECT_NEAR(nsm.lake.species[nsm_nh4].mass.data[1], r->init_chan_conc * r->lake_volume[1], 1e-12);
}

}  // namespace
