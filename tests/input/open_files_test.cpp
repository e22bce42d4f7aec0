// Opening of the project's files: the order (probed by which of two missing
// files is named), the inputs that a mapping table excuses, the hotstarts
// that let the opening go on, the start-up block and the handle list that the
// end of a run closes.
#include <set>
#include <string>

#include "setup_chain_fixture.h"

namespace {

// Loads and checks a project, marks mapping-table kinds available, opens its files.
class OpenFilesTest : public SetupChainTest {
 protected:
  // Loads and checks the cards, sets the table marks last, then opens the files with the console
  // output kept in out_. Tests call it twice in a row after a run that ended with code 4, so load
  // has to bring status.code back to 0 or the first assertion fails.
  void open_with_tables(const std::string& cards, std::initializer_list<int> tables = {}) {
    load(cards);
    // An ASSERT in a helper returns from the helper only. The calling test carries on with its own
    // expectations, so after a failed load or check, read this message first.
    ASSERT_EQ(status.code, 0) << out_;
    check_project_options(rec_.get());
    ASSERT_EQ(status.code, 0);
    for (int slot : tables) rec_->mapping_table_avail[slot] = 1;
    testing::internal::CaptureStdout();
    open_project_files(rec_.get());
    out_ = testing::internal::GetCapturedStdout();
  }
};

// One pair of neighbours in the opening order. The cards name two files that cannot be opened, and
// the test looks at which of them is reported.
struct order_case {
  const char* name;
  // The "@/" prefix stands for the test's folder: "@/x" is reported as path("x"). An input fails
  // because its file is absent; an output fails only because its folder is, hence "@/no_dir/".
  // Inputs that must open point at in.txt.
  std::string cards;
  const char* first_item;  // role of the earlier of the two missing files
};

class OpenOrderTest : public OpenFilesTest, public ::testing::WithParamInterface<order_case> {};

// Both files would fail, so the reported role shows which one was tried first. This works because
// a fatal failure ends the opening before the second file can overwrite the status texts.
TEST_P(OpenOrderTest, TheEarlierMissingFileIsNamed) {
  open_with_tables(GetParam().cards);
  EXPECT_EQ(status.code, 4);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_STREQ(status.item, GetParam().first_item);
}

// The cases chain together: mask before elevation, elevation before summary, summary before
// hydrograph, and so on. A file opened ahead of the pair has to exist, or it would be named
// instead. In AquiferBottomInGroundwaterStep the boundary file is in.txt, so the missing bottom
// map is the first failure, ahead of the conductivity map. HotstartDepthBeforeDischarge needs just
// one card, because EXPLIC_HOTSTART leads to both a depth and a discharge file.
const order_case order_cases[] = {
    {"MaskBeforeElevation", "WATERSHED_MASK @/x.asc\nELEVATION @/y.asc\n", "watershed mask"},
    {"ElevationBeforeSummary", "ELEVATION @/y.asc\nSUMMARY @/no_dir/s.txt\n", "elevation data"},
    {"SummaryBeforeHydrograph", "SUMMARY @/no_dir/s.txt\nOUTLET_HYDRO @/no_dir/h.txt\n",
     "output summary"},
    {"HydrographBeforeOverlandDepths",
     "OUTLET_HYDRO @/no_dir/h.txt\nOVERLAND_DEPTHS @/d.out\nOVERLAND_DEPTH_LOCATION @/x\n",
     "output hydrograph"},
    {"GroundwaterBeforeGreenAmpt",
     "WATER_TABLE @/in.txt\nGW_SIMULATION\nGW_UNIF_POROSITY 0.3\nGW_UNIF_HYCOND 0.1\n"
     "GW_BOUNDFILE @/x\nGREEN_AMPT\nCONDUCTIVITY @/y\n",
     "groundwater boundary"},
    {"AquiferBottomInGroundwaterStep",
     "WATER_TABLE @/in.txt\nGW_SIMULATION\nGW_UNIF_POROSITY 0.3\nGW_UNIF_HYCOND 0.1\n"
     "GW_BOUNDFILE @/in.txt\nAQUIFER_BOTTOM @/x\nGREEN_AMPT\nCONDUCTIVITY @/y\n",
     "aquifer bottom"},
    {"SoilStepBeforeGreenAmptMaps", "INF_REDIST\nWATER_TABLE @/x\nMOISTURE @/y\n",
     "water table"},
    {"MoistureBeforeConductivity", "GREEN_AMPT\nMOISTURE @/x\nCONDUCTIVITY @/y\n",
     "soil moisture"},
    {"GreenAmptBeforeWeather",
     "LONG_TERM\nET_CALC_DEARDORFF\nINF_REDIST\nALBEDO @/in.txt\nPORE_INDEX @/x\n",
     "pore dist. index"},
    {"WeatherBeforeRaingage",
     "LONG_TERM\nET_CALC_DEARDORFF\nINF_REDIST\nALBEDO @/x\nHMET_KAL @/in.txt\n"
     "PRECIP_FILE @/y\n",
     "albedo"},
    {"RaingageBeforeStreamCells", "PRECIP_FILE @/x\nCHAN_EXPLIC\nSTREAM_CELL @/y\n",
     "raingage data"},
    {"StreamCellsBeforeInterception",
     "CHAN_EXPLIC\nSTREAM_CELL @/x\nINTERCEPTION_COEFF @/y\nSTORAGE_CAPACITY @/z\n",
     "grid-stream connectivity"},
    {"InterceptionBeforeLakes",
     "INTERCEPTION_COEFF @/in.txt\nSTORAGE_CAPACITY @/x\nOVERLAND_LAKE_MAP @/y\n",
     "interception storage"},
    {"RoughnessBeforeChannelInput",
     "ROUGHNESS @/x\nCHAN_EXPLIC\nSTREAM_CELL @/in.txt\nCHANNEL_INPUT @/y\n",
     "Manning roughness"},
    {"ChannelInputBeforeHotstartRead",
     "CHAN_EXPLIC\nSTREAM_CELL @/in.txt\nCHANNEL_INPUT @/x\nEXPLIC_HOTSTART @/y\n",
     "channel input"},
    {"HotstartDepthBeforeDischarge",
     "CHAN_EXPLIC\nSTREAM_CELL @/in.txt\nCHANNEL_INPUT @/in.txt\nEXPLIC_HOTSTART @/hs\n",
     "channel depth"},
    {"LocationsBeforeChannelSeries",
     "IN_HYD_LOCATION @/x\nOUT_HYD_LOCATION @/h.out\nCHAN_EXPLIC\nSTREAM_CELL @/in.txt\n"
     "CHANNEL_INPUT @/in.txt\nCHAN_DEPTH @/no_dir/d\n",
     "hydrograph location"},
    {"ChannelSeriesBeforeContaminantMap",
     "CHAN_EXPLIC\nSTREAM_CELL @/in.txt\nCHANNEL_INPUT @/in.txt\nCHAN_DEPTH @/no_dir/d\n"
     "CONTAM_MAP @/y\n",
     "output channel depth"},
};

INSTANTIATE_TEST_SUITE_P(Steps, OpenOrderTest, ::testing::ValuesIn(order_cases),
                         [](const ::testing::TestParamInfo<order_case>& tp) {
                           // The case name becomes the last part of the test's name, as in
                           // Steps/OpenOrderTest.TheEarlierMissingFileIsNamed/MaskBeforeElevation.
                           // GoogleTest requires these names to be unique and free of spaces and
                           // punctuation.
                           return std::string(tp.param.name);
                         });

TEST_F(OpenFilesTest, RichardsWithGroundwaterOpensWaterTableWithTheSoils) {
  // The soil type map of the soil files fails before the missing water table: with
  // Richards the water table is not opened in the groundwater step.
  open_with_tables("INF_RICHARDS\nWATER_TABLE @/x\nGW_SIMULATION\nAQUIFER_DELTA_Z 1\n"
                   "GW_UNIF_POROSITY 0.3\nGW_UNIF_HYCOND 0.1\nGW_BOUNDFILE @/in.txt\n"
                   "SOIL_TYPE_MAP @/y\n");
  EXPECT_STREQ(status.item, "soil type");
  // With the Richards table in the mapping table the soil files are excused and
  // the water table is named next.
  open_with_tables("INF_RICHARDS\nWATER_TABLE @/x\nGW_SIMULATION\nAQUIFER_DELTA_Z 1\n"
                   "GW_UNIF_POROSITY 0.3\nGW_UNIF_HYCOND 0.1\nGW_BOUNDFILE @/in.txt\n"
                   "SOIL_TYPE_MAP @/y\n",
                   {avail_richards_brooks});
  EXPECT_STREQ(status.item, "water table");
  EXPECT_STREQ(status.file, path("x").c_str());
}

struct excuse_case {
  const char* name;
  std::string cards;
  // Used as an index into mapping_table_avail, where open_with_tables writes a 1.
  int table;           // mapping-table kind that holds the same values
  const char* item;    // role named without the table
};

class OpenExcuseTest : public OpenFilesTest, public ::testing::WithParamInterface<excuse_case> {};

// The same cards are opened twice and the files stay missing both times. Only the table mark
// differs, so the change from code 4 to code 0 can come from nothing else.
TEST_P(OpenExcuseTest, MissingInputIsExcusedOnlyByItsTable) {
  const excuse_case& c = GetParam();
  open_with_tables(c.cards);
  EXPECT_EQ(status.code, 4);
  EXPECT_STREQ(status.item, c.item);
  open_with_tables(c.cards, {c.table});
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.fatal, 0);
}

// Apart from the file that is to be excused, nothing in a case may be missing, or the second run
// would not reach code 0. The albedo case therefore gives HMET_KAL an existing file. In the
// interception case both files are missing, so the one table has to excuse both.
const excuse_case excuse_cases[] = {
    {"GreenAmptConductivity", "GREEN_AMPT\nCONDUCTIVITY @/x\n", avail_ga_infiltration, "Ks"},
    {"GreenAmptMoisture", "GREEN_AMPT\nMOISTURE @/x\n", avail_ga_soil_moisture, "soil moisture"},
    {"LayeredSoilTable", "INF_LAYERED_SOIL\nSOIL_TYPE_MAP @/x\n", avail_multi_layer_soil,
     "soil type"},
    {"RichardsHavercamp", "INF_RICHARDS\nSOIL_TYPE_MAP @/x\n", avail_richards_havercamp,
     "soil type"},
    {"Interception", "INTERCEPTION_COEFF @/x\nSTORAGE_CAPACITY @/y\n", avail_interception,
     "interception storage"},
    {"RetentionDepth", "RETEN_DEPTH @/x\n", avail_retention, "retention depth"},
    {"Roughness", "ROUGHNESS @/x\n", avail_roughness, "Manning roughness"},
    {"Albedo", "LONG_TERM\nET_CALC_DEARDORFF\nINF_REDIST\nALBEDO @/x\nHMET_KAL @/in.txt\n",
     avail_evapotranspiration, "albedo"},
};

INSTANTIATE_TEST_SUITE_P(Tables, OpenExcuseTest, ::testing::ValuesIn(excuse_cases),
                         [](const ::testing::TestParamInfo<excuse_case>& tp) {
                           return std::string(tp.param.name);
                         });

TEST_F(OpenFilesTest, RedistributionNeverNeedsTheSoilTypeMap) {
  // No table is marked here, unlike in the excuse cases, so the two missing soil files can only
  // pass because redistribution does not ask for them.
  open_with_tables("INF_REDIST\nSOIL_TYPE_MAP @/x\nSOIL_LAYER_INPUT_FILE @/y\n");
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.fatal, 0);
  // Redistribution has two soil layers: the evaporation output gets their columns.
  EXPECT_TRUE(rec_->evap_out_file.is_open());
  // The file is read back from disk, so the handle is closed first to get buffered text written
  // out.
  close_output_files(rec_.get());
  EXPECT_EQ(read("evap_out"),
            "yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      "
            "avgbottomfav  CFGI         temp(C)   avg_theta_L1  avg_theta_L2\n");
}

TEST_F(OpenFilesTest, MissingHotstartLetsTheOpeningGoOn) {
  // A missing overland hotstart is stored and the opening goes on: the later
  // missing retention map replaces the texts.
  open_with_tables("READ_OV_HOTSTART @/hot.asc\n");
  EXPECT_EQ(status.code, 4);
  EXPECT_STREQ(status.item, "overland hotstart");
  EXPECT_TRUE(rec_->hyd_out_file.is_open());
  // The status holds one failure at a time. Both files are missing here, and the texts left at the
  // end belong to the later one.
  open_with_tables("READ_OV_HOTSTART @/hot.asc\nRETEN_DEPTH @/ret.asc\n");
  EXPECT_EQ(status.code, 4);
  EXPECT_STREQ(status.item, "retention depth");
  EXPECT_STREQ(status.file, path("ret.asc").c_str());
}

TEST_F(OpenFilesTest, FullProjectOpensItsFilesAndWritesTheStartUpBlock) {
  const chain_result r = run_chain(
      "CHAN_EXPLIC\nSTREAM_CELL @/in.txt\nCHANNEL_INPUT @/in.txt\n"
      "CHAN_DEPTH @/chan_depth.out\nCHAN_DISCHARGE @/chan_q.out\n"
      "EXPLIC_BACKWATER @/hot\nIN_HYD_LOCATION @/in.txt\nOUT_HYD_LOCATION @/hyd_loc.out\n"
      "OUT_CON_LOCATION @/con.out\nIN_THETA_LOCATION @/in.txt\nOUT_THETA_LOCATION @/theta.out\n"
      "GREEN_AMPT\nCONDUCTIVITY @/in.txt\nCAPILLARY @/in.txt\nPOROSITY @/in.txt\n"
      "MOISTURE @/in.txt\nROUGHNESS @/in.txt\nSIG_OUTLET_HYDRO @/sig.out\n");
  // An empty stopped_after means the chain ran through. The test ends here otherwise, since the
  // handle checks below would only repeat the same failure.
  ASSERT_EQ(r.stopped_after, "") << r.out;
  model_record* rec = rec_.get();
  for (const file_handle* h :
       {&rec->watershed_mask_file, &rec->elevation_file, &rec->summary_file, &rec->hyd_out_file,
        &rec->grid_stream_file, &rec->chan_input_file, &rec->chan_depth_out_file,
        &rec->chan_discharge_out_file, &rec->hyd_location_file, &rec->out_hyd_file,
        &rec->out_con_file, &rec->theta_location_file, &rec->out_theta_file,
        &rec->chan_depth_file, &rec->chan_discharge_file, &rec->hyd_cond_file,
        &rec->cap_head_file, &rec->porosity_file, &rec->soil_moisture_file, &rec->roughness_file,
        &rec->sig_outlet_hydro_file})
    EXPECT_TRUE(h->is_open());
  // The cards have no PRECIP_FILE, so this handle has to stay closed.
  EXPECT_FALSE(rec->raingage_file.is_open());
  // EXPLIC_BACKWATER gives only the stem "hot"; the depth and discharge files add their own
  // endings to it.
  EXPECT_TRUE(exists("hot.dht"));
  EXPECT_TRUE(exists("hot.qht"));

  // Every open handle is on the record's list, which the end of the run walks.
  std::size_t open = 0;
  for (std::size_t k = 0; k < record_handle_count(); ++k)
    open += record_handle(rec, k).is_open() ? 1 : 0;
  // The loop above checks 21 handles by name. The same number here means that the list leaves none
  // of them out and that no other handle is open. A new card in this project that opens a file
  // changes both places.
  EXPECT_EQ(open, 21u);
  close_output_files(rec);
  for (std::size_t k = 0; k < record_handle_count(); ++k)
    EXPECT_FALSE(record_handle(rec, k).is_open()) << k;
  EXPECT_EQ(read("summary.txt"),
            "\n\n_________TORVA start-up information________\n"
            "Run parameters read from KVO project file: " +
                path("project.prj") + "\n");
}

// The insert reports false when an address is already in the set, so a handle listed twice fails
// with its index. The three lookups at the end check that the list reaches particular handles, one
// of them inside the nested sed_options.
TEST_F(OpenFilesTest, HandleListHoldsEachHandleOnce) {
  rec_.reset(new model_record());
  std::set<const file_handle*> seen;
  for (std::size_t k = 0; k < record_handle_count(); ++k)
    EXPECT_TRUE(seen.insert(&record_handle(rec_.get(), k)).second) << k;
  EXPECT_TRUE(seen.count(&rec_->summary_file));
  EXPECT_TRUE(seen.count(&rec_->sed_options.tss_loc_out_file));
  EXPECT_TRUE(seen.count(&rec_->total_chan_kn_file));
}

}  // namespace

namespace {

TEST_F(OpenFilesTest, StartUpBlockListsReplacementValuesWhenReplacing) {
  load("");
  open_project_files(rec_.get());
  ASSERT_EQ(status.code, 0);
  const int saved_mode = replace_mode;
  replace_pair pair;
  pair.key = "[ROUGH]";
  // The length counts the brackets: "[ROUGH]" has 7 characters.
  pair.key_length = 7;
  pair.format = "%f";
  pair.type = 1;
  pair.double_value = 0.25;
  replace_list.push_back(pair);
  // Switched on only after the files are open, so the opening itself runs in the saved mode.
  replace_mode = 1;
  testing::internal::CaptureStdout();
  print_startup_info(rec_.get(), "p.prj");
  testing::internal::GetCapturedStdout();
  // The mode and the list are process-wide. They are put back before any expectation on the text,
  // so a mismatch cannot leave the pair behind for later tests.
  replace_mode = saved_mode;
  free_replace_params();
  close_output_files(rec_.get());
  const std::string summary = read("summary.txt");
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix test. The text after the key, including how 0.25 is printed, is left unchecked.
  EXPECT_EQ(summary.rfind("\n\n_________TORVA start-up information________\n"
                          "Run parameters read from KVO project file: p.prj\n"
                          "\nUsing replacement values:\n  [ROUGH]",
                          0),
            0u)
      << summary;
}

}  // namespace
