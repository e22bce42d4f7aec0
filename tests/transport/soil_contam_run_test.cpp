// A short run of the program with a contaminant held in the soil column under
// Green-Ampt infiltration: the run summary names the contaminant by its
// description and its budgets close, although the soil column last took in the
// infiltrated mass well before the end of the run; the event summary keeps
// that mass too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/program_runner.h"
#include "support/soil_cases.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

std::string uniform_grid(double value) {
  char row[64];
  std::snprintf(row, sizeof row, "%g %g %g\n", value, value, value);
  return std::string("north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n") + row + row + row;
}

// The number after the first `label` that follows `block`.
// A 3 x 3 ground falling 0.8 m to the outlet.
const std::string steep_ground =
    "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n"
    "10.8 10.6 10.8\n10.5 10.3 10.5\n10.2 10 10.2\n";

// The example's 3 x 3 watershed with one index class over it, the given
// ground (the example's when empty) and uniform Green-Ampt grids: 0.5 cm/h,
// 10 cm of capillary head, porosity 0.45 and starting content 0.2.
void write_minimal_soil(const temp_folder& dir, const std::string& ground = "") {
  const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/minimal/";
  write_file(dir.file("minimal.msk"), read_file(example + "minimal.msk"));
  write_file(dir.file("all.idx"), read_file(example + "minimal.msk"));
  write_file(dir.file("minimal.ele"), ground.empty() ? read_file(example + "minimal.ele") : ground);
  write_file(dir.file("k.grd"), uniform_grid(0.5));
  write_file(dir.file("h.grd"), uniform_grid(10.0));
  write_file(dir.file("p.grd"), uniform_grid(0.45));
  write_file(dir.file("m.grd"), uniform_grid(0.2));
}

double block_value(const std::string& summary, const std::string& block, const std::string& label) {
  const std::size_t b = summary.find(block);
  const std::size_t at = b == std::string::npos ? b : summary.find(label, b);
  double v = std::nan("");
  if (at != std::string::npos) std::sscanf(summary.c_str() + at + label.size(), "%lf", &v);
  return v;
}

// The figure at the end of the dotted line `label` of the event summary's
// first section that opens with `section` at or after `from`; NaN where the
// line is missing.
double event_value(const std::string& summary, const std::string& section, const std::string& label,
                   std::size_t from = 0) {
  const std::size_t b = summary.find(section, from);
  const std::size_t at = b == std::string::npos ? b : summary.find(label + " .", b);
  if (at == std::string::npos) return std::nan("");
  const std::size_t end = summary.find('\n', at);
  const std::size_t last = summary.find_last_of(' ', end);
  return std::atof(summary.substr(last + 1, end - last - 1).c_str());
}

// The event summary's soil and overland sections of contaminant `name` that
// follow `from`: what left the surface by infiltration is what the column
// took in, and the surface and the soil column together keep their mass
// (what came in is what they hold at the end and what left them). Each
// figure is printed to two decimals. With sorbed transport, the sorbed mass
// eroded is what desorbed, left attached or is still attached.
void expect_event_budget_closes(const std::string& sum, std::size_t from, const std::string& name,
                                bool sediment) {
  const std::string soil = "Soil Contaminant Transport Summary for " + name;
  const std::string ov = "Overland Contaminant Transport Summary for " + name;
  auto soil_at = [&](const char* label) { return event_value(sum, soil, label, from); };
  auto ov_at = [&](const char* label) { return event_value(sum, ov, label, from); };
  EXPECT_GT(ov_at("Infiltration"), 1.0) << sum;
  EXPECT_EQ(soil_at("Mass added by infiltration"), ov_at("Infiltration")) << sum;
  const double in = soil_at("Initial Mass in Soil Column") + ov_at("Initial Dissolved Mass on Overland") +
                    ov_at("Precipitation gain") + ov_at("Point source mass gain");
  double out = soil_at("Final Mass in Soil Column") + soil_at("Mass seepage to water table") +
               soil_at("Soil decay mass") + ov_at("Outlet flux") + ov_at("Decay loss");
  if (sediment) {
    out += ov_at("Final total (attached+dissolved)") + ov_at("Attached exiting outlet");
    EXPECT_GT(-soil_at("Sediment eroded(-)/deposited(+)"), 1.0) << sum;
    EXPECT_NEAR(-soil_at("Sediment eroded(-)/deposited(+)"),
                ov_at("Sediment source") + ov_at("Attached exiting outlet") + ov_at("Final attached to susp seds"),
                0.02)
        << sum;
  } else {
    out += ov_at("Final Dissolved Mass on Overland");
    EXPECT_GT(soil_at("Surface water exchange to soil"), 1.0) << sum;
  }
  EXPECT_NEAR(in, out, 0.04) << sum;
  EXPECT_LT(std::fabs(soil_at("Soil mass balance error")), 1e-4) << sum;
  EXPECT_LT(std::fabs(ov_at("Dissolved mass balance error")), 1e-4) << sum;
}

// Writes the 3 x 3 project of the tests (30 minutes of rain on Green-Ampt
// soils with soil and overland contaminants, and the cards `more`) into dir,
// runs it on two threads and returns its summary (empty when the run failed).
std::string run_summary(const temp_folder& dir, const std::string& more) {
  write_file(dir.file("s.prj"),
             "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\nSUMMARY s.sum\n"
             "OUTLET_HYDRO s.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\n"
             "START_TIME 12 0\nTOT_TIME 30\nTIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\n"
             "HYD_FREQ 5\nMAP_FREQ 60\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 120\n"
             "RAIN_DURATION 20\nQUIET\nGREEN_AMPT\nCONDUCTIVITY k.grd\nCAPILLARY h.grd\n"
             "POROSITY p.grd\nMOISTURE m.grd\nMAPPING_TABLE t.cmt\nOV_CON_TRANS\n"
             "SOIL_CON_TRANS\nMIXING_LAYER_DEPTH 0.1\n" + more);
  const int status = test_support::run_torva(dir.path(), "s.prj", "> run.log").exit_status;
  EXPECT_EQ(status, 0) << read_file(dir.file("run.log"));
  return status == 0 ? read_file(dir.file("s.sum")) : std::string();
}

TEST(SoilContaminantRun, SummaryNamesTheContaminantAndItsBudgetsClose) {
  temp_folder dir;
  write_minimal_soil(dir);
  // Dispersion, decay (1/day), uptake, land load (g/m2), groundwater and
  // starting concentrations, soil Kd and the largest concentration.
  const std::string row = std::string("1     all").append(77, ' ') + "0 0.5 0 100 0 1 2 1000\n";
  write_file(dir.file("t.cmt"),
             "TORVA_INDEX_MAP_TABLES\nINDEX_MAP all.idx \"all\"\nCONTAMINANT_TRANSPORT\n"
             "NUM_CONTAM 1\n\"Atrazine\" \"all\" \"atrazine.out\"\nPRECIP_CONC 2.0\nPARTITION 1\n"
             "NUM_IDS 1\nID DESC 1 2 3 4 5 6 7 8\n" + row);
  const std::string sum = run_summary(dir, "");
  ASSERT_FALSE(sum.empty());
  EXPECT_NE(sum.find("Soil Constituent Transport Summary for Atrazine \n"), std::string::npos) << sum;
  EXPECT_NE(sum.find("Overland Constituent Transport Summary for Constituent     1 (Atrazine)\n"),
            std::string::npos);

  // What left the surface by infiltration is what the column took in.
  const double lost = block_value(sum, "Overland Transport Summaries", "Mass loss to infiltration");
  const double gained = block_value(sum, "Soil Contaminant Transport Summary \n", "Mass added by infiltration");
  EXPECT_GT(lost, 0.1);
  EXPECT_EQ(gained, lost) << sum;
  // Printed to four decimals.
  EXPECT_LT(std::fabs(block_value(sum, "Soil Contaminant Transport Summary \n", "Soil mass balance error")),
            1e-4);
  EXPECT_LT(std::fabs(block_value(sum, "Global Transport Summaries", "Contam mass balance error")),
            1e-4)
      << sum;
}

// Sorbed contaminant riding on one fine sediment class eroded from the soil.
// The last erosion steps fall after the soil column's last step, so the top
// layer still holds what they took: the soil summary counts it as eroded, and
// the sorbed mass eroded is what desorbed, left attached or is still attached.
TEST(SoilContaminantRun, SorbedMassErodedSinceTheSoilStepClosesTheGlobalBudget) {
  temp_folder dir;
  // Steep enough toward the outlet that some of the eroded silt is still
  // moving at the end of the run.
  write_minimal_soil(dir, steep_ground);
  const std::string pad(77, ' ');
  write_file(dir.file("t.cmt"),
             "TORVA_INDEX_MAP_TABLES\nINDEX_MAP all.idx \"all\"\nSEDIMENTS\nNUM_SED 1\n"
             "DESC SG DIAM X FILE\n" + std::string("Silt").append(36, ' ') +
                 "2.65 0.01 0.0 silt.out\nSOIL_EROSION_PROPS \"all\"\nNUM_IDS 1\nNUM_SED 1\n"
                 "ID DESC K A B C D S1\n1     all" + pad + "0.108 1.0 2.0 0.1 1.0 1.0\n"
                 "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Lead\" \"all\" \"lead.out\"\n"
                 "PRECIP_CONC 0\nPARTITION 10\nNUM_IDS 1\nID DESC 1 2 3 4 5 6 7 8\n1     all" +
                 pad + "0 0 0 1000 0 0 50 1000\n");
  const std::string sum =
      run_summary(dir, "SOIL_EROSION 1\nOUTLET_SED_FLUX s.sfx\nSAND_SIZE 0.0625\nSEDIMENT_CONTAM\n");
  ASSERT_FALSE(sum.empty());
  const std::string soil = "Soil Contaminant Transport Summary \n";
  const std::string ov = "Overland Transport Summaries";
  const double eroded = -block_value(sum, soil, "Sediment eroded(-)/deposited");
  const double source = block_value(sum, ov, "Sediment source");
  const double attached_out = block_value(sum, ov, "Attached exiting watershed");
  const double attached_left = block_value(sum, ov, "Attached to susp sediments");
  EXPECT_GT(eroded, 1.0) << sum;
  EXPECT_GT(attached_left, 0.05) << sum;
  // Each figure is printed to two decimals.
  EXPECT_NEAR(eroded, source + attached_out + attached_left, 0.02) << sum;
  EXPECT_LT(std::fabs(block_value(sum, soil, "Soil mass balance error")), 1e-4);
  EXPECT_LT(std::fabs(block_value(sum, "Global Transport Summaries", "Contam mass balance error")),
            1e-4)
      << sum;
}

// A contaminant in the rain (1000 g/m3) that decays (0.5/day) and is taken
// up by the soil water (0.5), held in the soil with a Kd of 2.
std::string dissolved_table() {
  return "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Atrazine\" \"all\" \"atrazine.out\"\n"
         "PRECIP_CONC 1000\nPARTITION 1\nNUM_IDS 1\nID DESC 1 2 3 4 5 6 7 8\n1     all" +
         std::string(77, ' ') + "0 0.5 0.5 0 0 5 2 1000\n";
}

// The event summary of a run whose event ends between two soil steps: what
// left the surface since the last one (infiltrated, given to the soil water
// or sorbed on eroded sediment) is in the soil's final mass and terms.
TEST(SoilContaminantRun, EventSummaryBudgetOfSurfaceAndSoilCloses) {
  const std::string pad(77, ' ');
  const std::string dissolved = dissolved_table();
  const std::string sorbed =
      "SEDIMENTS\nNUM_SED 1\nDESC SG DIAM X FILE\n" + std::string("Silt").append(36, ' ') +
      "2.65 0.01 0.0 silt.out\nSOIL_EROSION_PROPS \"all\"\nNUM_IDS 1\nNUM_SED 1\n"
      "ID DESC K A B C D S1\n1     all" + pad + "0.108 1.0 2.0 0.1 1.0 1.0\n"
      "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Lead\" \"all\" \"lead.out\"\n"
      "PRECIP_CONC 0\nPARTITION 10\nNUM_IDS 1\nID DESC 1 2 3 4 5 6 7 8\n1     all" + pad +
      "0 0 0 1000 0 0 50 1000\n";
  struct run_case {
    const char* name;
    std::string tables;
    const char* more;
  };
  const run_case cases[] = {
      {"Atrazine", dissolved, ""},
      {"Lead", sorbed, "SOIL_EROSION 1\nOUTLET_SED_FLUX s.sfx\nSAND_SIZE 0.0625\nSEDIMENT_CONTAM\n"},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    write_minimal_soil(dir, steep_ground);
    write_file(dir.file("t.cmt"), "TORVA_INDEX_MAP_TABLES\nINDEX_MAP all.idx \"all\"\n" + c.tables);
    const std::string sum = run_summary(dir, c.more);
    ASSERT_FALSE(sum.empty());
    expect_event_budget_closes(sum, 0, c.name, c.name == std::string("Lead"));
  }
}

// Two events of a long-term run on slow redistribution soil, the first
// event's ponded water soaking in for hours: each event ends, and the second
// begins, with mass on its way from the surface into the soil. The first
// event's summary counts that mass in its soil terms; the second starts with
// it in the soil's initial mass and does not count it again.
TEST(SoilContaminantRun, EventBudgetsOfALongTermRunCloseEventByEvent) {
  temp_folder dir;
  const std::string head = "north: 200\nsouth: 0\neast: 200\nwest: 0\nrows: 10\ncols: 10\n";
  auto grid = [&head](auto value) {
    std::string g = head;
    for (int r = 1; r <= 10; ++r)
      for (int c = 1; c <= 10; ++c) g += value(r, c) + (c < 10 ? " " : "\n");
    return g;
  };
  write_file(dir.file("m.msk"), grid([](int, int) { return std::string("1"); }));
  write_file(dir.file("all.idx"), grid([](int, int) { return std::string("1"); }));
  write_file(dir.file("m.ele"), grid([](int r, int c) {
               char v[32];
               std::snprintf(v, sizeof v, "%.2f", 100.0 - 0.2 * r - 0.05 * std::abs(c - 5));
               return std::string(v);
             }));
  const char* maps[][2] = {{"k", "0.05"},   {"cap", "5"},    {"por", "0.45"}, {"moist", "0.1"},
                           {"pidx", "0.3"}, {"res", "0.05"}, {"alb", "0.2"}};
  for (const auto& m : maps)
    write_file(dir.file(std::string(m[0]) + ".map"), grid([&m](int, int) { return std::string(m[1]); }));
  write_file(dir.file("w.kal"), test_support::june_weather_kal(72));
  write_file(dir.file("rain.gag"),
             test_support::two_rain_events("100 100", {"2020 6 1 3 0", "2020 6 1 5 0", 10.0},
                                          {"2020 6 1 20 0", "2020 6 1 21 0", 30.0}));
  write_file(dir.file("t.cmt"), "TORVA_INDEX_MAP_TABLES\nINDEX_MAP all.idx \"all\"\n" + dissolved_table());
  write_file(dir.file("s.prj"),
             "TORVAPROJECT\nWATERSHED_MASK m.msk\nELEVATION m.ele\nSUMMARY s.sum\n"
             "OUTLET_HYDRO s.otl\nGRIDSIZE 20\nROWS 10\nCOLS 10\nSTART_DATE 2020 6 1\n"
             "START_TIME 0 0\nTOT_TIME 4000\nTIMESTEP 60\nOUTROW 10\nOUTCOL 5\nOUTSLOPE 0.01\n"
             "HYD_FREQ 60\nMAP_FREQ 1440\nMANNING_N 0.1\nQUIET\nPRECIP_FILE rain.gag\nINF_REDIST\n"
             "CONDUCTIVITY k.map\nCAPILLARY cap.map\nPOROSITY por.map\nMOISTURE moist.map\n"
             "LONG_TERM\nHMET_KAL w.kal\nET_CALC_DEARDORFF\nLATITUDE 40\nLONGITUDE 100\nGMT -6\n"
             "ALBEDO alb.map\nPORE_INDEX pidx.map\nRESIDUAL_SAT res.map\nSOIL_MOIST_DEPTH 1\n"
             "MAPPING_TABLE t.cmt\nOV_CON_TRANS\nSOIL_CON_TRANS\nMIXING_LAYER_DEPTH 0.1\n");
  const int status = test_support::run_torva(dir.path(), "s.prj", "> run.log").exit_status;
  ASSERT_EQ(status, 0) << read_file(dir.file("run.log"));
  const std::string sum = read_file(dir.file("s.sum"));
  const std::string section = "Soil Contaminant Transport Summary for Atrazine";
  const std::size_t first = sum.find(section);
  const std::size_t second = first == std::string::npos ? first : sum.find(section, first + 1);
  ASSERT_NE(second, std::string::npos) << sum;
  {
    SCOPED_TRACE("event 1");
    expect_event_budget_closes(sum, first, "Atrazine", false);
  }
  {
    SCOPED_TRACE("event 2");
    expect_event_budget_closes(sum, second, "Atrazine", false);
  }
}

// Groundwater held at or above the ground over an aquifer: the water table
// exfiltrates through the soil column of the layered-soil and the
// redistribution methods. The water rising from the aquifer brings its
// concentration (50 g/m3) into the column, and the column hands its top
// layer's dissolved mass to the surface: the soil's seepage from the water
// table is 50 g/m3 times the exfiltrated volume, what the soil loses by
// exfiltration is what the surface gains, and both budgets close.
TEST(SoilContaminantRun, ExfiltratingWaterTableCarriesMassThroughTheSoilColumn) {
  const std::string pad(77, ' ');
  const std::string table =
      "TORVA_INDEX_MAP_TABLES\nINDEX_MAP all.idx \"all\"\nCONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n"
      "\"Atrazine\" \"all\" \"atrazine.out\"\nPRECIP_CONC 1000\nPARTITION 1\nNUM_IDS 1\n"
      "ID DESC 1 2 3 4 5 6 7 8\n1     all" + pad + "0 0.5 0.5 0 50 5 2 1000\n";
  auto grid = [](const char* rows) {
    return std::string("north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n") + rows;
  };
  for (const test_support::soil_method_case& c : test_support::zone_soil_methods()) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    write_minimal_soil(dir);
    write_file(dir.file("t.cmt"), table);
    write_file(dir.file("soil.tab"), test_support::three_layer_soil_table());
    write_file(dir.file("pi.grd"), uniform_grid(0.3));
    write_file(dir.file("rs.grd"), uniform_grid(0.05));
    // Ground: 10.6 10.5 10.6 / 10.4 10.3 10.4 / 10.2 10.0 10.2.
    write_file(dir.file("wt.grd"), grid("10.65 10.55 10.6\n10.4 10.35 10.3\n10.2 10.05 10.1\n"));
    write_file(dir.file("ab.grd"), grid("8.6 8.5 8.6\n8.4 8.3 8.4\n8.2 8.0 8.2\n"));
    write_file(dir.file("bd.grd"), uniform_grid(1.0));
    write_file(dir.file("s.prj"),
               "TORVAPROJECT\nWATERSHED_MASK minimal.msk\nELEVATION minimal.ele\nSUMMARY s.sum\n"
               "OUTLET_HYDRO s.otl\nGRIDSIZE 30\nROWS 3\nCOLS 3\nSTART_DATE 2020 6 1\n"
               "START_TIME 12 0\nTOT_TIME 180\nTIMESTEP 10\nOUTROW 3\nOUTCOL 2\nOUTSLOPE 0.01\n"
               "HYD_FREQ 5\nMAP_FREQ 600\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 60\n"
               "RAIN_DURATION 40\nQUIET\nWATER_TABLE wt.grd\nAQUIFER_BOTTOM ab.grd\nGW_SIMULATION\n"
               "GW_UNIF_POROSITY 0.3\nGW_UNIF_HYCOND 10\nGW_LSOR_CON 1e-12\nGW_BOUNDFILE bd.grd\n"
               "MAPPING_TABLE t.cmt\nOV_CON_TRANS\nSOIL_CON_TRANS\nMIXING_LAYER_DEPTH 0.1\n" +
                   std::string(c.cards));
    const int status = test_support::run_torva(dir.path(), "s.prj", "> run.log").exit_status;
    ASSERT_EQ(status, 0) << read_file(dir.file("run.log"));
    const std::string sum = read_file(dir.file("s.sum"));
    const double exfiltrated = block_value(sum, "SIMULATION TOTALS", "Total amount of exfiltration=");
    ASSERT_GT(exfiltrated, 1.0) << sum;
    const std::string soil = "Soil Contaminant Transport Summary for Atrazine";
    const std::string ov = "Overland Contaminant Transport Summary for Atrazine";
    // The event summary: figures to two decimals.
    const double from_gw = event_value(sum, soil, "Mass seepage from water table");
    EXPECT_NEAR(from_gw, 0.05 * exfiltrated, 0.006) << sum;
    const double up = event_value(sum, soil, "Exfiltration mass loss");
    EXPECT_GT(up, 0.01) << sum;
    EXPECT_EQ(event_value(sum, ov, "Exfiltration gain"), up) << sum;
    EXPECT_LT(std::fabs(event_value(sum, soil, "Soil mass balance error")), 1e-4) << sum;
    EXPECT_LT(std::fabs(event_value(sum, ov, "Dissolved mass balance error")), 1e-4) << sum;
    // The run summary.
    const std::string run_soil = "Soil Contaminant Transport Summary \n";
    EXPECT_NEAR(block_value(sum, run_soil, "Mass seepage up from GW"), from_gw, 0.005) << sum;
    EXPECT_EQ(block_value(sum, run_soil, "Exfiltration mass loss"),
              block_value(sum, "Overland Transport Summaries", "Exfiltration mass gain"))
        << sum;
    EXPECT_LT(std::fabs(block_value(sum, run_soil, "Soil mass balance error")), 1e-4);
    EXPECT_LT(std::fabs(block_value(sum, "Global Transport Summaries", "Contam mass balance error")),
              1e-4)
        << sum;
  }
}

}  // namespace
