// The card vocabulary: a project file with every keyword once is read without
// a warning and each card lands in its own field; then one case per kind of
// card and per special handler.
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "input/card_table.h"
#include "input/project_file_fixture.h"

namespace {

// The copy taken by value is changed in place and returned. The cast to unsigned char matters
// because std::toupper is undefined for negative values, which a plain char can hold.
std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// "MANNING_N" -> "MaNnInG_N"
std::string mixed_case(const std::string& keyword) {
  std::string s = keyword;
  // The index counts underscores too, so the case of a letter depends on its place in the whole
  // keyword and not in its word. Characters without a case, such as '_' and digits, come through
  // unchanged.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(s[i]);
    s[i] = static_cast<char>(i % 2 ? std::tolower(ch) : std::toupper(ch));
  }
  return s;
}

// Cards that write one field between them: the file's last one wins.
const std::set<std::string> shared_field_groups[] = {
    {"HMET_SURFAWAYS", "HMET_SAMSON", "HMET_KAL", "HMET_ASCII", "HMET_ASCII_PET"},
    {"EXPLIC_BACKWATER", "WRITE_CHAN_HOTSTART"},
    {"EXPLIC_HOTSTART", "READ_CHAN_HOTSTART"},
    {"DIKE_MAP", "EMBANKMENT"},
    {"OV_INIT_DEPTH", "READ_OV_HOTSTART"},
    {"SACRAMENTO", "SACRAMENTO_PARS"},
    {"GW_FLUXBOUNDTABLE", "GW_FLUX_BOUNDTABLE"},
};

}  // namespace

// Rewrites the fixture file line by line, with mixed-case keywords and "\r\n" line ends, and
// remembers each card's value text under its upper-case keyword. The rewritten text is read once,
// and then the card table itself drives the checks: each entry's accessors fetch the stored field,
// which is compared with the remembered text. A card added to the table therefore needs a line in
// every_card.prj as well.
TEST_F(ProjectFileTest, EveryKeywordInMixedCaseWithCrlfLandsInItsOwnField) {
  std::ifstream in(std::string(TORVA_SOURCE_DIR) + "/tests/data/every_card.prj");
  ASSERT_TRUE(in.good());
  // The cards that read a file at once get real files.
  const std::map<std::string, std::string> files = {
      {"REPLACE_PARAMS", write("keys.txt", "1\n[ROUGH] \"%4.2lf\"\n")},
      {"REPLACE_VALS", write("values.txt", "0.07\n")},
      {"TIME_SERIES_FILE",
       write("inflow.ts", "TORVA_TS\nfixture_series\nABSOLUTE\n2004 6 1 0 0 1.0\nEND_TS\n")},
      {"ELEV_SERIES_FILE", write("rating.es", "TORVA_ES\nfixture_rating\n0 0\n1 2\nEND_ES\n")}};
  // The XY boundary input cards read the point files of the test data folder.
  std::map<std::string, std::string> with_xy = files;
  // Builds one path per kind, with the keyword in upper case and the file name in lower case:
  // OVDEP gives the key XYBDYINPUT_OVDEP and the file xybdyinput_ovdep.txt.
  for (const char* kind : {"OVDEP", "GWHEAD", "GWHEADINTERP", "STFLOW", "STTIMESERIES"}) {
    std::string name = kind;
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    with_xy[std::string("XYBDYINPUT_") + kind] =
        std::string(TORVA_SOURCE_DIR) + "/tests/data/xybdyinput_" + name + ".txt";
  }
  std::map<std::string, std::string> values;  // upper-case keyword -> its value text
  std::ostringstream text;
  std::string line;
  // The first line is passed on as it stands and is not entered in values, so it does not count as
  // a card when the sizes are compared at the end.
  std::getline(in, line);
  text << line << "\r\n";
  while (std::getline(in, line)) {
    // Empty lines and '#' lines stay in the text that is read, but they are kept out of values for
    // the same reason as the first line.
    if (line.empty() || line[0] == '#') {
      text << line << "\r\n";
      continue;
    }
    // For a card without a value find gives npos, and substr(0, npos) is then the whole line,
    // which is the keyword.
    std::size_t blank = line.find(' ');
    const std::string keyword = line.substr(0, blank);
    // The path written in the fixture is swapped for one that exists on this machine. The lookup
    // uses the keyword as the fixture spells it, so these cards must stand there in upper case.
    if (with_xy.count(keyword)) line = keyword + " " + with_xy.at(keyword);
    // The blank is searched for again because the line may just have been replaced. The earlier
    // position would be npos for a card that had no value in the fixture.
    blank = line.find(' ');
    // Each keyword may occur only once. A second card would replace the expected value in the map,
    // and the size comparison at the end could no longer pair cards with table entries.
    ASSERT_EQ(values.count(upper(keyword)), 0u) << keyword;
    values[upper(keyword)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    // Only the keyword changes its case. The rest of the line, from the blank onwards, is copied
    // exactly, since values such as file names are compared letter for letter later on.
    text << mixed_case(keyword) << line.substr(keyword.size()) << "\r\n";
  }

  read_file_text(text.str());
  EXPECT_EQ(out_.find("unknown card"), std::string::npos) << out_;
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.fatal, 0);

  // Walking the table, and not the fixture, catches a card that was added to the table without a
  // fixture line. The opposite gap, a fixture keyword that the table lacks, shows up in the size
  // comparison after the loop.
  const std::vector<const card_entry*> cards = all_cards();
  for (const card_entry* e : cards) {
    SCOPED_TRACE(e->keyword);
    ASSERT_EQ(values.count(e->keyword), 1u) << "keyword missing from the fixture";
    const std::string& v = values[e->keyword];
    // The accessors take the three blocks together, so one loop can check a card whichever block
    // its field is in.
    card_context c{run_, rain_, options_};
    // The kind decides whether the number accessors are called, while the text and flag accessors
    // below are tested for null one by one. One card can therefore be checked for several fields,
    // for example a real value together with its flag.
    if (e->kind == card_kind::int_value) {
      EXPECT_EQ(e->int_field(c), std::stoi(v));
    }
    if (e->kind == card_kind::real_value) {
      EXPECT_DOUBLE_EQ(e->real_field(c), std::stod(v));
    }
    if (e->text_field) {
      // A card that has its field to itself must hold its own value. Within a group a later card
      // overwrites the field, so after HMET_SURFAWAYS and HMET_SAMSON both accessors give the same
      // name. For such cards the value of any member of the group is accepted, which keeps the
      // check independent of the order in the fixture.
      std::set<std::string> accepted = {v};
      for (const auto& group : shared_field_groups) {
        if (group.count(e->keyword)) {
          for (const std::string& k : group) accepted.insert(values[k]);
        }
      }
      EXPECT_EQ(accepted.count(e->text_field(c)), 1u) << e->text_field(c);
    }
    if (e->flag) {
      EXPECT_EQ(e->flag(c), 1);
    }
    if (e->flag2) {
      EXPECT_EQ(e->flag2(c), 1);
    }
  }
  // Every table entry was found in values above, and the keys of values are unique. With one table
  // entry per keyword, equal sizes mean that both sides hold the same set of keywords.
  EXPECT_EQ(cards.size(), values.size());

  // These names are the second lines of inflow.ts and rating.es written above. Finding them shows
  // that the cards loaded the files while the project file was being read, and did not just store
  // the paths.
  EXPECT_NE(find_time_series("fixture_series"), nullptr);
  EXPECT_NE(find_elev_series("fixture_rating"), nullptr);

  // The nutrient families and the constants of the fixture.
  ASSERT_NE(options_.nsm_object, nullptr);
  for (const nsm_initial_values& v : options_.nsm_object->ov_init) {
    EXPECT_EQ(v.kind, nsm_source_uniform);
    EXPECT_EQ(v.value, 0.5);
  }
  // Kind 3 is what a plain number gives, as the OV_INIT_NO3 0.5 case in card_cases shows.
  for (const nsm_initial_values& v : options_.nsm_object->st_init) EXPECT_EQ(v.kind, 3);
  // The slot in the array follows from the end of the keyword: OUT_HYD_DO writes slot 8, which the
  // nutrient case below checks as well.
  EXPECT_EQ(options_.nsm_object->hyd_output[8].file, "out_hyd_do.out");
  EXPECT_EQ(options_.nsm_object->st_output[0].file, "out_st_no2.out");
  EXPECT_EQ(options_.nsm_object->ov_output[6].file, "out_ov_alg.out");
  // The assertion ends the test here if the array was not made, because the loop below would
  // otherwise index through a null pointer.
  ASSERT_TRUE(options_.soil_nutrient_constants);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(options_.soil_nutrient_constants[k], 0.25);
}

namespace {

// One row of the table test: the card text to read, a check of the three blocks afterwards and a
// piece of the expected output.
struct card_case {
  const char* name;
  const char* cards;
  // A plain function pointer accepts only lambdas without a capture. A check therefore sees
  // nothing but the three blocks passed to it.
  void (*check)(const run_parameters&, const rainfall_options&, const project_options&);
  // It is searched for as a part of the output, not compared with the whole. An empty text is
  // found in any output, so such a case makes no demand on what is printed.
  const char* printed;  // expected part of standard output
};

// Rows do not build on each other, so they can be added or moved freely. Cards within one row are
// read in order, and several cases depend on that order.
const card_case card_cases[] = {
    {"flag", "LONG_TERM\nOV_BOUNDARY\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.long_term, 1);
       EXPECT_EQ(p.ov_boundary, 1);
     },
     ""},
    {"real with flag, into each block",
     "MANNING_N 0.035\nGRIDSIZE 30\nRAIN_INTENSITY 12.5\nOUTSLOPE 0.002abc\n",
     [](const run_parameters& r, const rainfall_options& rain, const project_options& p) {
       // One case reaches all three blocks: MANNING_N is stored in the project options, GRIDSIZE
       // and OUTSLOPE in the run parameters and RAIN_INTENSITY in the rainfall options.
       EXPECT_EQ(p.manning_n, 0.035);
       EXPECT_EQ(p.manning_n_flag, 1);
       EXPECT_EQ(r.gridsize, 30.0);
       EXPECT_EQ(rain.rain_intensity, 12.5);
       // Reading a real number stops at the first character that does not fit, so 0.002abc is
       // stored as 0.002 without a complaint.
       EXPECT_EQ(r.outslope, 0.002);
     },
     ""},
    {"real missing overwrites the default", "MAX_COURANT_NUMBER\nM_RIVER abc\nGMT\n",
     [](const run_parameters& r, const rainfall_options&, const project_options& p) {
       // A real card without a number does not leave the default alone: it stores 0.0. Text that
       // does not start with a number, such as abc, has the same effect.
       EXPECT_EQ(p.max_courant_number, 0.0);
       EXPECT_EQ(p.m_river, 0.0);
       // The flag is set by the card itself, even though GMT has no number here.
       EXPECT_EQ(r.gmt_flag, 1);
     },
     ""},
    {"int, last card wins", "ROWS 10\nROWS 20\nCOLS 1.5\nRICHARDS_ITER_MAX\n",
     [](const run_parameters& r, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(r.rows, 20);
       // An integer is read up to the first character that is not a digit, so 1.5 gives 1. A
       // missing integer gives 0, as RICHARDS_ITER_MAX shows.
       EXPECT_EQ(r.cols, 1);
       EXPECT_EQ(p.richards_iter_max, 0);
     },
     ""},
    {"token", "ROUGHNESS \"my rough.asc\" extra\nWATERSHED_MASK\nAREA_REDUCTION\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // Quotes keep a name with a blank together, and text after the closing quote is ignored.
       EXPECT_EQ(p.roughness, "my rough.asc");
       EXPECT_EQ(p.roughness_flag, 1);
       EXPECT_EQ(p.watershed_mask, "");
       EXPECT_EQ(p.area_reduction_name, "");
       // For this kind of card the flag is set even when no name follows, so a set flag does not
       // prove that there is a file name.
       EXPECT_EQ(p.area_reduction_flag, 1);
     },
     ""},
    {"optional token", "MOISTURE m.asc\nMOISTURE\nGW_BOUNDFILE\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // With an optional token the second, bare MOISTURE neither clears the stored name nor
       // resets its flag. The plain token cards in the case above behave differently, since a bare
       // one sets its flag.
       EXPECT_EQ(p.moisture, "m.asc");
       EXPECT_EQ(p.moisture_flag, 1);
       EXPECT_EQ(p.gw_boundfile, "");
       // Without a name the flag stays 0 here, so for these cards a set flag does mean that a name
       // was given.
       EXPECT_EQ(p.gw_boundfile_flag, 0);
     },
     ""},
    {"optional token present", "GW_BOUNDFILE b.asc\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.gw_boundfile, "b.asc");
       EXPECT_EQ(p.gw_boundfile_flag, 1);
     },
     ""},
    {"method set", "CHAN_EXPLIC\nCHAN_MESH\nINF_RICHARDS\nGREEN_AMPT\nRAIN_THIESSEN\n",
     [](const run_parameters& r, const rainfall_options& rain, const project_options& p) {
       EXPECT_EQ(r.channel_method, 4);
       EXPECT_EQ(p.non_ortho_channels, 1);
       EXPECT_EQ(r.infiltration_method, 1);
       EXPECT_EQ(rain.gage_interpolation, 1);
     },
     ""},
    {"precipitation source", "PRECIP_FILE storm.gag\n",
     [](const run_parameters&, const rainfall_options& rain, const project_options&) {
       EXPECT_EQ(rain.rainfall_source, 1);
       EXPECT_EQ(rain.precip_file, "storm.gag");
     },
     ""},
    {"uniform rain after a file", "PRECIP_FILE storm.gag\nPRECIP_UNIF\n",
     [](const run_parameters&, const rainfall_options& rain, const project_options&) {
       // PRECIP_UNIF takes the source from 1, set by PRECIP_FILE, back to 0. The order of these
       // two cards decides which source is used.
       EXPECT_EQ(rain.rainfall_source, 0);
     },
     ""},
    {"shared weather file", "HMET_SURFAWAYS a.met\nHMET_SAMSON b.met\nHMET_OROG_GAGES g.txt\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // Both cards write hmet_file_name and the later one wins, but the flag of the earlier card
       // stays set. The flags alone do not tell which card supplied the name.
       EXPECT_EQ(p.hmet_file_name, "b.met");
       EXPECT_EQ(p.hmet_surfaways_flag, 1);
       EXPECT_EQ(p.hmet_samson_flag, 1);
       EXPECT_EQ(p.hmet_orog_gages_flag, 1);
       // HMET_OROG_GAGES sets a second switch besides its own flag.
       EXPECT_EQ(p.orogvar_hmet, 1);
     },
     ""},
    {"interception and hotstart names",
     "INTERCEPTION\nWRITE_CHAN_HOTSTART wout\nREAD_CHAN_HOTSTART win\nXYBDYINPUT_OVDEP " TORVA_SOURCE_DIR
     "/tests/data/xybdyinput_ovdep.txt\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // A bare INTERCEPTION sets the flags of two separate inputs at once, although it names no
       // file for them.
       EXPECT_EQ(p.storage_capacity_flag, 1);
       EXPECT_EQ(p.interception_coeff_flag, 1);
       EXPECT_EQ(p.storage_capacity, "");
       // WRITE_CHAN_HOTSTART borrows the name field of EXPLIC_BACKWATER but sets its own flag. The
       // flag of EXPLIC_BACKWATER must stay 0, otherwise the name would also count as that card's
       // input.
       EXPECT_EQ(p.explic_backwater, "wout");
       EXPECT_EQ(p.write_chan_hotstart, 1);
       EXPECT_EQ(p.explic_backwater_flag, 0);
       EXPECT_EQ(p.explic_hotstart, "win");
       EXPECT_EQ(p.read_chan_hotstart_flag, 1);
       // An overland depth input card switches the overland boundary on too, without an
       // OV_BOUNDARY card.
       EXPECT_EQ(p.ov_boundary, 1);
       EXPECT_EQ(p.xybdyinput_ovdep, 1);
     },
     ""},
    {"dates are stored day first", "START_DATE 2004 6 15\nSTART_TIME 7 30\nEND_TIME 2005 1 2 12 45\n",
     [](const run_parameters& r, const rainfall_options&, const project_options&) {
       // The card gives year, month, day, and the array holds day, month, year: 2004 6 15 becomes
       // 15, 6, 2004.
       EXPECT_EQ(r.start_date[0], 15);
       EXPECT_EQ(r.start_date[1], 6);
       EXPECT_EQ(r.start_date[2], 2004);
       EXPECT_EQ(r.start_time[0], 7);
       EXPECT_EQ(r.start_time[1], 30);
       // END_TIME carries date and time on one card. Only the date part is turned round, so 2005 1
       // 2 12 45 becomes 2, 1, 2005, 12, 45.
       const int end[5] = {2, 1, 2005, 12, 45};
       for (int k = 0; k < 5; ++k) EXPECT_EQ(r.end_time[k], end[k]);
     },
     ""},
    {"overtype word", "OVERTYPE ADE-PC\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.overtype, 3);
     },
     ""},
    {"overtype unknown word keeps the scheme", "OVERTYPE explicit\nOVERTYPE ade_pc\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // The word is ade_pc with an underscore, not ADE-PC, so it is not recognised and the 1
       // stored for explicit remains.
       EXPECT_EQ(p.overtype, 1);
     },
     ""},
    {"overtype number", "OVERTYPE 3.7\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // A number is accepted in place of a word and loses its fraction: 3.7 gives 3, the same
       // scheme as ADE-PC.
       EXPECT_EQ(p.overtype, 3);
     },
     ""},
    {"reten_depth alone", "RETEN_DEPTH\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.reten_depth_flag, 1);
       EXPECT_EQ(p.retention_flag, 0);
     },
     ""},
    {"reten_depth number is a uniform retention", "RETEN_DEPTH 0.002\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // A number after RETEN_DEPTH is treated as if it had come with RETENTION: the value and the
       // flag go there, and reten_depth_flag stays 0. The card still works, but prints the usage
       // warning below.
       EXPECT_EQ(p.retention, 0.002);
       EXPECT_EQ(p.retention_flag, 1);
       EXPECT_EQ(p.reten_depth_flag, 0);
     },
     "Warning: Incorrect use of RETEN_DEPTH card\n  Usage: RETEN_DEPTH <filename>-or-\n"
     "RETENTION <value>  -or-\nRETEN_DEPTH \n  Using 0.002000 for the uniform retention "
     "depth\n\n"},
    {"reten_depth grid", "RETEN_DEPTH 1984_reten.asc\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // The name begins with digits, yet it is not taken for the number 1984. The token counts as
       // a number only as a whole, unlike OUTSLOPE 0.002abc above.
       EXPECT_EQ(p.reten_depth, "1984_reten.asc");
       EXPECT_EQ(p.reten_depth_flag, 1);
       EXPECT_EQ(p.retention_flag, 0);
     },
     ""},
    {"initial swe number", "INIT_SWE_DEPTH 0.25\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // init_swe_depth records the form of the input: 3 for a number, kept in
       // init_swe_depth_value, and 1 for a map, as in the next case.
       EXPECT_EQ(p.init_swe_depth, 3);
       EXPECT_EQ(p.init_swe_depth_value, 0.25);
     },
     ""},
    {"initial swe map, even one named with digits first", "INIT_SWE_DEPTH 2004swe.asc\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.init_swe_depth, 1);
       EXPECT_EQ(p.init_swe_depth_file, "2004swe.asc");
       EXPECT_EQ(p.init_swe_depth_value, 0.0);
     },
     ""},
    {"snowpack routing options", "VARNS_WAVES 0\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // The number on the card is not stored as given: 0 ends up as 2, and the next case also
       // holds 2 after VARNS_WAVES 3.
       EXPECT_EQ(p.varns_waves, 2);
     },
     ""},
    {"snap retention", "VARNS_WAVES 3\nSNAP_RETENTION\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.varns_waves, 2);
       EXPECT_EQ(p.snap_retention, 1);
     },
     ""},
    {"richards words",
     "RICHARDS_K_OPTION Arithmetic\nRICHARDS_K_OPTION other\nRICHARDS_C_OPTION BROOKS\n"
     "RICHARDS_UPPER_OPTION average\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // The field still reads 1 although other is the last word, so that word does not bring in
       // the 2 that geo gives in the next case.
       EXPECT_EQ(p.richards_k_option, 1);
       EXPECT_EQ(p.richards_c_option, 1);
       EXPECT_EQ(p.richards_upper_option, 3);
     },
     ""},
    {"richards unknown words",
     "RICHARDS_K_OPTION geo\nRICHARDS_C_OPTION haverkamp\nRICHARDS_UPPER_OPTION other\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.richards_k_option, 2);
       EXPECT_EQ(p.richards_c_option, 2);
       EXPECT_EQ(p.richards_upper_option, 0);
     },
     ""},
    {"host event number missing", "QOR_EVENT_NUM\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // A missing event number gives -1, not the 0 that other integer cards store. It can thus be
       // told from text that is no number, which gives 0 in the next case.
       EXPECT_EQ(p.qor_event_num, -1);
       EXPECT_EQ(p.qor_event_num_flag, 1);
     },
     ""},
    {"host event number not a number", "QOR_EVENT_NUM abc\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.qor_event_num, 0);
     },
     ""},
    {"calibration choices", "CALIB_COMP_DATA DAILYX\nCALIB_OBJ_FUNC HMLE\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.calib_comp_data, 0);
       EXPECT_EQ(p.calib_obj_func, 1);
     },
     ""},
    {"nutrient initial values and outputs",
     "NUTRIENTS\nOV_INIT_NO3 0.5\nOV_INIT_NH4 nh4.asc\nOV_DISPERSION\nST_INIT_CBOD 2\n"
     "OUT_HYD_DO do\nAQ_ENV env.txt\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       // A failed assertion returns only from this lambda, before the null pointer is used. The
       // loop over the cases carries on with the next one.
       ASSERT_NE(p.nsm_object, nullptr);
       EXPECT_EQ(p.nutrients, 1);
       // The form of the value sets the kind: a number gives 3 with the value, a name gives 1 with
       // the file, and OV_DISPERSION without a value gives 2. The array index is the place of the
       // constituent, here NO3 in 1 and NH4 in 2.
       EXPECT_EQ(p.nsm_object->ov_init[1].kind, 3);
       EXPECT_EQ(p.nsm_object->ov_init[1].value, 0.5);
       EXPECT_EQ(p.nsm_object->ov_init[2].kind, 1);
       EXPECT_EQ(p.nsm_object->ov_init[2].file, "nh4.asc");
       EXPECT_EQ(p.nsm_object->ov_init[11].kind, 2);
       EXPECT_EQ(p.nsm_object->st_init[7].value, 2.0);
       EXPECT_EQ(p.nsm_object->hyd_output[8].flag, 1);
       EXPECT_EQ(p.nsm_object->hyd_output[8].file, "do");
       EXPECT_EQ(p.nsm_object->aq_env.file, "env.txt");
     },
     ""},
    {"a repeated NUTRIENTS starts afresh", "NUTRIENTS\nOV_INIT_NO3 0.5\nNUTRIENTS\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       ASSERT_NE(p.nsm_object, nullptr);
       // The second NUTRIENTS discards what was stored before it, so the kind is back at 0. In a
       // project file NUTRIENTS has to come before the cards whose values it should keep.
       EXPECT_EQ(p.nsm_object->ov_init[1].kind, 0);
     },
     ""},
    {"soil nutrient constants", "NH4_KOC 3.5\nNO2_KM 1.5\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       ASSERT_TRUE(p.soil_nutrient_constants);
       for (int k = 0; k < 12; ++k) {
         // All these cards share one array of 12. NH4_KOC fills slot 8 and NO2_KM slot 0, and the
         // slots without a card must read 0.0.
         const double expected = k == 8 ? 3.5 : k == 0 ? 1.5 : 0.0;
         EXPECT_EQ(p.soil_nutrient_constants[k], expected) << k;
       }
       // Giving single constants does not switch on the table input, which the next case does with
       // 2.
       EXPECT_EQ(p.soils_nsm_p, 0);
     },
     ""},
    {"soil nutrients from the tables", "SOILS_NSM_P\nSOILS_NSM_C\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.soils_nsm_p, 2);
       EXPECT_EQ(p.soils_nsm_c, 2);
       EXPECT_EQ(p.soils_nsm_n, 0);
     },
     ""},
    {"xy output points and names", "XYBDYOUTPUT_PTS pts.txt\nXYBDYOUTPUT_OVDEP ov.ts\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.xy_output_on, 1);
       // XYBDYOUTPUT_PTS and XYBDYOUTPUT_MASK both store their file in points_file, and mode tells
       // which it is: 0 for points, 1 for a mask.
       EXPECT_EQ(p.xy_output.mode, 0);
       EXPECT_EQ(p.xy_output.points_file, "pts.txt");
       EXPECT_EQ(p.xy_output.ovdep_name, "ov.ts");
     },
     ""},
    {"xy output mask", "XYBDYOUTPUT_MASK m.asc\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.xy_output.mode, 1);
       EXPECT_EQ(p.xy_output.points_file, "m.asc");
     },
     ""},
    {"echo real", "ALPHA 0.3\n",
     [](const run_parameters&, const rainfall_options&, const project_options&) {}, "Alpha = 0.300000\n"},
    {"echo int", "N_LINKS 12\n",
     [](const run_parameters&, const rainfall_options&, const project_options&) {},
     "Number of links = 12\n"},
    {"units", "UNITS 1\n",
     [](const run_parameters& r, const rainfall_options&, const project_options&) {
       EXPECT_EQ(r.units, 1);
     },
     "Units flag = 1\n"},
    // Alias pairs land in the same field.
    {"alias diffusive wave", "DIFFUSIVE_WAVE\n",
     [](const run_parameters& r, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(r.channel_method, 3);
       EXPECT_EQ(p.non_ortho_channels, 1);
     },
     ""},
    {"alias soil contam", "SOIL_CONTAM\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.soil_con_trans, 1);
     },
     ""},
    {"alias flux boundary table", "GW_FLUX_BOUNDTABLE fb.txt\n",
     [](const run_parameters& r, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.gw_fluxboundtable, "fb.txt");
       // The name and its flag lie in different blocks, the name in the project options and the
       // flag in the run parameters.
       EXPECT_EQ(r.gw_fluxboundtable_flag, 1);
     },
     ""},
    {"alias sacramento", "SACRAMENTO_PARS sac.txt\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.sacramento, "sac.txt");
       EXPECT_EQ(p.sacramento_flag, 1);
     },
     ""},
    {"alias embankment", "EMBANKMENT dike.asc\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.dike_map, "dike.asc");
       EXPECT_EQ(p.dike_map_flag, 1);
     },
     ""},
    {"alias overland hotstart", "READ_OV_HOTSTART ov.hot\n",
     [](const run_parameters&, const rainfall_options&, const project_options& p) {
       EXPECT_EQ(p.ov_init_depth, "ov.hot");
       EXPECT_EQ(p.ov_init_depth_flag, 1);
     },
     ""},
};

}  // namespace

TEST_F(ProjectFileTest, EachKindOfCardStoresWhatItOwns) {
  for (const card_case& k : card_cases) {
    SCOPED_TRACE(k.name);
    // The cases count on read_cards starting from fresh blocks: "reten_depth grid" expects
    // retention_flag 0 right after a case that set it to 1.
    read_cards(k.cards);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.fatal, 0);
    // The checks use EXPECT in the main, so one failing case does not hide the ones after it, and
    // the trace above names the case in each message.
    k.check(run_, rain_, options_);
    EXPECT_NE(out_.find(k.printed), std::string::npos) << out_;
  }
}
