// Project loader: the working copies the cards give, their unit conversions,
// the groups taken over only under their parent option, and the console lines.
#include <string>

#include "base/base.h"
#include "setup_chain_fixture.h"

namespace {

using LoadProjectTest = SetupChainTest;

// The limit lies above 0.000001 and no higher than 0.00001: the first becomes 0.05, the second is
// kept as given. An explicit 0 is replaced as well, so the card cannot switch the minimum off.
TEST_F(LoadProjectTest, EventMinimumOutflowBelowLimitBecomesDefault) {
  const struct {
    const char* card;
    double expected;
  } cases[] = {{"EVENT_MIN_Q 0\n", 0.05},
               {"EVENT_MIN_Q 0.000001\n", 0.05},
               {"EVENT_MIN_Q 0.00001\n", 0.00001},
               {"EVENT_MIN_Q 2.5\n", 2.5}};
  for (const auto& c : cases) {
    load(c.card);
    EXPECT_DOUBLE_EQ(rec_->event_min_q, c.expected) << c.card;
  }
}

// The cards give metres and the record keeps centimetres, a factor of 100: 0.35 becomes 35.
// MIXING_LAYER_DEPTH ends up in soil_contam_depth.
TEST_F(LoadProjectTest, SoilDepthsInCentimetres) {
  load("SOIL_MOIST_DEPTH 0.35\nTOP_LAYER_DEPTH 0.1\nMIXING_LAYER_DEPTH 0.02\n");
  EXPECT_DOUBLE_EQ(rec_->soil_moist_depth, 35.0);
  EXPECT_DOUBLE_EQ(rec_->top_layer_depth, 10.0);
  EXPECT_DOUBLE_EQ(rec_->soil_contam_depth, 2.0);
}

// Without a water table the GW_SIMULATION card is dropped quietly and stream_loss stays 0. With
// one, groundwater turns stream loss on by itself.
TEST_F(LoadProjectTest, GroundwaterNeedsTheWaterTable) {
  load("GW_SIMULATION\n");
  EXPECT_EQ(rec_->gw_simulation, 0);
  EXPECT_EQ(rec_->stream_loss, 0);
  load("WATER_TABLE @/in.txt\nGW_SIMULATION\nGW_UNIF_POROSITY 0.3\n");
  EXPECT_EQ(rec_->gw_simulation, 1);
  EXPECT_EQ(rec_->stream_loss, 1);  // without STREAM_LOSS
  EXPECT_DOUBLE_EQ(rec_->gw_unif_porosity, 0.3);
  EXPECT_DOUBLE_EQ(rec_->aquifer_delta_z, -999.9);
  EXPECT_STREQ(rec_->water_table_file_name, path("in.txt").c_str());
}

// The line iteration's cards are checked at load: a relaxation outside
// 0 < w < 2, a tolerance or a groundwater interval at or below 0 are refused;
// an absent relaxation card keeps 1.
TEST_F(LoadProjectTest, GroundwaterIterationCardsAreCheckedAtLoad) {
  // Both cards are needed in front of each case, because the groundwater group is taken over only
  // with a water table; without them the iteration cards would not be reached.
  const std::string gw = "WATER_TABLE @/in.txt\nGW_SIMULATION\n";
  const struct {
    const char* cards;
    const char* message;  // null: accepted
    double relax;
  } cases[] = {
      {"", nullptr, 1.0},
      {"GW_RELAX_COEFF 1.7\n", nullptr, 1.7},
      {"GW_RELAX_COEFF 0\n",
       "Error: GW_RELAX_COEFF must lie between 0 and 2 (both excluded); the project gives 0.\n",
       0.0},
      {"GW_RELAX_COEFF 2\n",
       "Error: GW_RELAX_COEFF must lie between 0 and 2 (both excluded); the project gives 2.\n",
       2.0},
      {"GW_LSOR_CON 0\n", "Error: GW_LSOR_CON must be above 0; the project gives 0.\n", 1.0},
      {"GW_TIMESTEP -5\n", "Error: GW_TIMESTEP must be above 0 seconds; the project gives -5.\n",
       1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    load(gw + c.cards);
    // The coefficient is stored even when it is refused, so the record holds 0 and 2 in those
    // cases. The cases that fail on another card still show the default of 1.
    EXPECT_DOUBLE_EQ(rec_->gw_relax_coeff, c.relax);
    if (c.message == nullptr) {
      EXPECT_EQ(status.fatal, 0) << out_;
    } else {
      EXPECT_EQ(status.fatal, 1);
      EXPECT_EQ(status.code, 4000);
      EXPECT_NE(out_.find(c.message), std::string::npos) << out_;
    }
  }
}

// The channel constituents' rate, dispersion and starting concentration are
// checked at load: a negative decay rate made mass as it decayed (the
// V-catchment's channel gained 0.57 kg of a rain tracer at -1/day, booked as
// a negative decay loss).
TEST_F(LoadProjectTest, NegativeChannelConstituentValuesAreRefused) {
  // The checks apply only when channel constituents are on, so each case starts with explicit
  // routing and CHAN_CON_TRANS. Zero is accepted, as the dispersion of 0 in the first case shows;
  // the refusals start below it.
  const std::string chan = "CHAN_EXPLIC\nCHAN_CON_TRANS\n";
  const struct {
    const char* cards;
    const char* message;  // null: accepted
  } cases[] = {
      {"CHAN_DECAY_COEF 0.5\nCHAN_DISP_COEF 0\nINIT_CHAN_CONC 2\n", nullptr},
      {"CHAN_DECAY_COEF -1\n", "Error: CHAN_DECAY_COEF cannot be negative; the project gives -1.\n"},
      {"CHAN_DISP_COEF -0.5\n", "Error: CHAN_DISP_COEF cannot be negative; the project gives -0.5.\n"},
      {"INIT_CHAN_CONC -10\n", "Error: INIT_CHAN_CONC cannot be negative; the project gives -10.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    load(chan + c.cards);
    if (c.message == nullptr) {
      EXPECT_EQ(status.fatal, 0) << out_;
      // The table has one accepted case, so its decay rate of 0.5 can be written here directly.
      EXPECT_DOUBLE_EQ(rec_->chan_decay_coef, 0.5);
    } else {
      EXPECT_EQ(status.fatal, 1);
      EXPECT_EQ(status.code, 4000);
      EXPECT_NE(out_.find(c.message), std::string::npos) << out_;
    }
  }
  // Without channel constituents the cards are not used.
  load("CHAN_EXPLIC\nCHAN_DECAY_COEF -1\n");
  EXPECT_EQ(status.fatal, 0) << out_;
}

// The same cards are loaded twice, first with CHAN_MESH and then with CHAN_EXPLIC. Under the mesh
// they leave the record at its defaults, and even M_RIVER 2.5 does not replace the default of 1.
// Under explicit routing they take effect, and non_ortho_flag comes on although no card here names
// it.
TEST_F(LoadProjectTest, ChannelGroupOnlyWithExplicitRouting) {
  const std::string group = "OVERBANK_FLOW\nK_RIVER 0.5\nBOUND_DEPTH 1.5\nSTREAM_LOSS\n";
  load("CHAN_MESH\n" + group + "M_RIVER 2.5\n");
  EXPECT_EQ(rec_->chan_mesh, 1);
  EXPECT_DOUBLE_EQ(rec_->m_river, 1.0);  // the river-bed default stays
  EXPECT_EQ(rec_->chan_explic, 0);
  EXPECT_EQ(rec_->overbank_flow, 0);
  EXPECT_DOUBLE_EQ(rec_->k_river, 0.0);
  EXPECT_DOUBLE_EQ(rec_->bound_depth, 0.0);
  EXPECT_EQ(rec_->non_ortho_flag, 0);
  load("CHAN_EXPLIC\n" + group);
  EXPECT_EQ(rec_->chan_explic, 1);
  EXPECT_EQ(rec_->overbank_flow, 1);
  EXPECT_DOUBLE_EQ(rec_->k_river, 0.5);
  EXPECT_DOUBLE_EQ(rec_->bound_depth, 1.5);
  EXPECT_EQ(rec_->stream_loss, 1);
  EXPECT_EQ(rec_->non_ortho_flag, 1);
  EXPECT_DOUBLE_EQ(rec_->m_river, 1.0);
  EXPECT_DOUBLE_EQ(rec_->m_lake, 10.0);
  // An omitted card and a card without a number differ: leaving M_LAKE out keeps 10, as the load
  // above shows, while a bare M_LAKE overwrites that default.
  load("CHAN_EXPLIC\nM_RIVER 2.5\nM_LAKE\n");
  EXPECT_DOUBLE_EQ(rec_->m_river, 2.5);
  EXPECT_DOUBLE_EQ(rec_->m_lake, 0.0);  // a card without its value stores zero
}

// Each card is loaded alone and the neighbouring flags are checked too, so a flag left over from
// the previous load would fail the next case.
TEST_F(LoadProjectTest, MethodFlags) {
  const struct {
    const char* card;
    // The last column is infil_layers_flag, which is derived: redistribution and layered soil set
    // it, while plain Green-Ampt and Richards leave it 0.
    int green_ampt, inf_redist, inf_layered_soil, inf_richards, layers;
  } infiltration[] = {{"GREEN_AMPT\n", 1, 0, 0, 0, 0},
                      {"INF_REDIST\n", 0, 1, 0, 0, 1},
                      {"INF_LAYERED_SOIL\n", 0, 0, 1, 0, 1},
                      {"INF_RICHARDS\n", 0, 0, 0, 1, 0}};
  for (const auto& c : infiltration) {
    load(c.card);
    EXPECT_EQ(rec_->green_ampt, c.green_ampt) << c.card;
    EXPECT_EQ(rec_->inf_redist, c.inf_redist) << c.card;
    EXPECT_EQ(rec_->inf_layered_soil, c.inf_layered_soil) << c.card;
    EXPECT_EQ(rec_->inf_richards, c.inf_richards) << c.card;
    EXPECT_EQ(rec_->infil_layers_flag, c.layers) << c.card;
  }
  // Implicit routing is a shared flag: CHAN_DRAIN sets it together with its own, and
  // CHAN_BACKWATER sets it alone. CHAN_PREISS sets none of the four flags checked here.
  const struct {
    const char* card;
    int explic, implicit, drain, mesh;
  } channel[] = {{"CHAN_EXPLIC\n", 1, 0, 0, 0}, {"CHAN_DRAIN\n", 0, 1, 1, 0},
                 {"CHAN_BACKWATER\n", 0, 1, 0, 0}, {"CHAN_MESH\n", 0, 0, 0, 1},
                 {"CHAN_PREISS\n", 0, 0, 0, 0}};
  for (const auto& c : channel) {
    load(c.card);
    EXPECT_EQ(rec_->chan_explic, c.explic) << c.card;
    EXPECT_EQ(rec_->chan_implicit, c.implicit) << c.card;
    EXPECT_EQ(rec_->chan_drain, c.drain) << c.card;
    EXPECT_EQ(rec_->chan_mesh, c.mesh) << c.card;
  }
  // Type 0 writes a grid per output time; types 1 and 2 both write data sets, and type 2 adds the
  // binary flag on top of the data set flag.
  const struct {
    const char* card;
    int per_time, dataset, binary;
  } maps[] = {{"MAP_TYPE 0\n", 1, 0, 0}, {"MAP_TYPE 1\n", 0, 1, 0}, {"MAP_TYPE 2\n", 0, 1, 1}};
  for (const auto& c : maps) {
    load(c.card);
    EXPECT_EQ(rec_->map_per_time_grids, c.per_time) << c.card;
    EXPECT_EQ(rec_->map_dataset_output, c.dataset) << c.card;
    EXPECT_EQ(rec_->map_dataset_binary, c.binary) << c.card;
  }
}

// A uniform Manning value and a roughness map may both be given; neither card cancels the other's
// flag. RATE_OF_INFIL, in contrast, counts only when an infiltration method is on.
TEST_F(LoadProjectTest, RoughnessAndRateOfInfiltration) {
  load("MANNING_N 0.05\nROUGHNESS @/in.txt\n");
  EXPECT_EQ(rec_->manning_n_flag, 1);
  EXPECT_EQ(rec_->roughness_flag, 1);
  EXPECT_DOUBLE_EQ(rec_->manning_n, 0.05);
  load("RATE_OF_INFIL @/rate\n");
  EXPECT_EQ(rec_->rate_of_infil_flag, 0);
  load("GREEN_AMPT\nRATE_OF_INFIL @/rate\n");
  EXPECT_EQ(rec_->rate_of_infil_flag, 1);
}

TEST_F(LoadProjectTest, UniformRainStartsTheClock) {
  // No extra cards are passed, so the rain and the start time checked below come from the
  // fixture's base project.
  load("");
  EXPECT_EQ(rec_->precip_unif, 1);
  EXPECT_EQ(rec_->uniform_rain_flag, 1);
  EXPECT_DOUBLE_EQ(rec_->rain_intensity, 10.0);
  EXPECT_DOUBLE_EQ(rec_->rain_duration, 60.0);
  EXPECT_EQ(rec_->start_year, 2000);
  EXPECT_EQ(rec_->start_month, 6);
  EXPECT_EQ(rec_->start_day, 1);
  // The date is packed as 2000 x 10000 + 6 x 100 + 1 and the time as 12 x 100 + 30.
  // event_start_minute is the minute within the hour, 30, not the minute of the day.
  EXPECT_EQ(rec_->start_yyyymmdd, 20000601);
  EXPECT_EQ(rec_->start_hhmm, 1230);
  EXPECT_EQ(rec_->event_start_minute, 30);
  // 1 June 2000, 12:30: Julian day 2451697 began at noon, plus 30 minutes.
  const double expected = 2451697.0 + 30.0 / 1440.0;
  EXPECT_NEAR(rec_->julian_time, expected, 1e-7);
  EXPECT_DOUBLE_EQ(rec_->hmet_start_julian, rec_->julian_time);
  // Events are counted from 1, so the first start time sits in element 1.
  EXPECT_DOUBLE_EQ(rec_->event_start_times[1], rec_->julian_time);

  load("PRECIP_FILE @/rain.gag\nRAIN_THIESSEN\n");
  EXPECT_EQ(rec_->precip_unif, 0);
  EXPECT_EQ(rec_->precip_file_flag, 1);
  EXPECT_EQ(rec_->uniform_rain_flag, 0);
  EXPECT_EQ(rec_->rain_thiessen, 1);
  EXPECT_EQ(rec_->rain_inv_distance, 0);
  EXPECT_STREQ(rec_->raingage_file_name, path("rain.gag").c_str());
}

// Julian day 2451697 begins at noon on 1 June, so 06:00 on 2 June is 18 hours later: 18 / 24 =
// 0.75. The second load shows that the flag does not carry over from one project to the next.
TEST_F(LoadProjectTest, AbsoluteEndTime) {
  load("END_TIME 2000 6 2 6 0\n");
  EXPECT_EQ(rec_->abs_end_time_flag, 1);
  EXPECT_NEAR(rec_->abs_end_time, 2451697.75, 1e-7);
  load("");
  EXPECT_EQ(rec_->abs_end_time_flag, 0);
}

// The loader builds these names. The two exchange files get the exchange folder in front, and each
// channel card gives a base name that becomes a .dht depth file and a .qht discharge file.
// EXPLIC_HOTSTART names the inputs, EXPLIC_BACKWATER the outputs.
TEST_F(LoadProjectTest, JoinedNames) {
  load("VOLP vx.txt\nMOIST_TO_VOLP m.asc\nEXPLIC_HOTSTART @/start\nEXPLIC_BACKWATER @/end\n");
  EXPECT_STREQ(rec_->volp_exchange_file_name, "exchange/vx.txt");
  EXPECT_STREQ(rec_->moist_to_volp_name, "exchange/m.asc");
  EXPECT_STREQ(rec_->chan_depth_in_file_name, path("start.dht").c_str());
  EXPECT_STREQ(rec_->chan_discharge_in_file_name, path("start.qht").c_str());
  EXPECT_STREQ(rec_->chan_depth_out_file_name, path("end.dht").c_str());
  EXPECT_STREQ(rec_->chan_discharge_out_file_name, path("end.qht").c_str());
  EXPECT_EQ(status.code, 0);
}

TEST_F(LoadProjectTest, RetentionIsTheUniformDepth) {
  // The depth is kept as the card gives it, without the factor of 100 that the soil depths get.
  load("RETENTION 0.004\n");
  EXPECT_EQ(rec_->retention_flag, 1);
  EXPECT_DOUBLE_EQ(rec_->retention, 0.004);
  EXPECT_DOUBLE_EQ(rec_->infil_param_constant, 0.15);
}

// Type 4 ends the load between two groups of copies. FLOOD_GRID belongs to the early group and
// MANNING_N to the later one, so the two flags show on which side of the stop each copy lies.
TEST_F(LoadProjectTest, MapType4StopsAfterTheEarlyCopies) {
  load("MAP_TYPE 4\nFLOOD_GRID @/flood\nMANNING_N 0.03\n");
  EXPECT_EQ(status.code, 5);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_EQ(rec_->flood_grid_flag, 1);  // the early copies ran
  EXPECT_EQ(rec_->manning_n_flag, 0);   // the later copies did not
}

TEST_F(LoadProjectTest, ConsoleLinesAndPause) {
  const std::string prj = path("project.prj");
  load("PAUSE\n");
  EXPECT_EQ(pause_flag, 1);
  EXPECT_NE(out_.find("reading run parameters from project file: " + prj + "\n"),
            std::string::npos);
  EXPECT_NE(out_.find("\nfinished reading project file\n"), std::string::npos);
  // Runs of the estimation toolbox load silently.
  write_project("");
  drop_record();
  rec_.reset(new model_record());
  // toolbox_mode must be on the record before load_project runs, so the record is made and the
  // output captured by hand here instead of through load().
  rec_->toolbox_mode = 1;
  testing::internal::CaptureStdout();
  load_project(prj, rec_.get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
