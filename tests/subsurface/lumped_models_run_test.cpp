// Whole runs of a 10 x 10 Green-Ampt grid of 20 m cells that takes 12.5 mm
// of rain in its first half hour, 48 hours long: the Sacramento store keeps
// its water to round-off and its summary block shows it; the conceptual
// groundwater stores hand the channels what they drain, receding as linear
// reservoirs once the recharge is in; both run every hour whatever the time
// step. With a channel the base flow reaches it hour by hour and every
// balance closes, also while base flow is on its way at an event's start or
// the run's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "run/driver.h"
#include "run/model_record.h"
#include "run/test_seams.h"
#include "support/program_runner.h"

namespace {

using test_support::value_after;

using test_support::read_file;
using test_support::write_file;

// What the watcher saw after every hourly call of either model.
struct hour_record {
  double time = 0.0;
  double storage = 0.0;   // mm in the store(s)
  double outflow = 0.0;   // mm of the call
  double rate = 0.0;      // m3/s to the channels
  double slow = 0.0, fast = 0.0;
  double input_total = 0.0, outflow_total = 0.0, et_total = 0.0, init = 0.0;
  double rain = 0.0;      // mm of rain on the grid so far
};
std::vector<hour_record> sac_hours, cgw_hours;

// The balances of a run as the event finish and the run summary left them.
struct run_books {
  std::vector<double> event_errors;  // fraction
  double overall = NAN, surface = NAN;  // percent
  double sac_taken = 0.0, sac_delivered = 0.0, sac_in_transit = 0.0, sac_last_hour = 0.0;
  double cgw_taken = 0.0, cgw_delivered = 0.0, cgw_in_transit = 0.0;
  double store_transit_min = 0.0;  // least in-transit volume seen after a channel step
  std::vector<double> transit_at_start;  // Sacramento outflow on its way at each event start, m3
  double subsurface_at_start = 0.0;
} books;

bool switch_to_long_term = false;

void watch(model_record* rec, const std::string& event) {
  if (event == "compute_cell_slopes" && switch_to_long_term) {
    rec->long_term = 1;
    rec->hmet_kal_flag = 1;
    std::FILE* f = std::fopen("weather.kal", "w");
    for (int h = 0; h <= 24; ++h)
      std::fprintf(f, "2020 6 %d %d 29.92 50 5 10 68 0.0 0.0\n", h < 12 ? 1 : 2, (12 + h) % 24);
    std::fclose(f);
    file_open("r", rec->hmet_file, "weather.kal");
  }
  if (event == "event_finish_step" && rec->events_finished > static_cast<int>(books.event_errors.size()))
    books.event_errors.push_back(rec->event_mass_balance_error);
  if (event == "event_start_step" && rec->sacramento_flag &&
      rec->vol_subsurface_evt_start != books.subsurface_at_start) {
    books.subsurface_at_start = rec->vol_subsurface_evt_start;
    books.transit_at_start.push_back(rec->sac_baseflow_in_transit);
  }
  if (event == "channel_routing_step") {
    books.store_transit_min = std::min(books.store_transit_min, rec->sac_baseflow_in_transit);
    books.store_transit_min = std::min(books.store_transit_min, rec->cgw_baseflow_in_transit);
  }
  if (event == "write_run_summary") {
    books.overall = rec->overall_mass_balance_error;
    books.surface = rec->surface_mass_balance_error;
    books.sac_taken = rec->sac_baseflow_total;
    books.sac_delivered = rec->sac_baseflow_delivered;
    books.sac_in_transit = rec->sac_baseflow_in_transit;
    books.sac_last_hour = rec->sacramento_state.outflow * rec->watershed_area / 1000.0;
    books.cgw_taken = rec->congw_outflow_total_mm * rec->watershed_area / 1000.0;
    books.cgw_delivered = rec->cgw_baseflow_total;
    books.cgw_in_transit = rec->cgw_baseflow_in_transit;
  }
  if (event == "sacramento_step" && rec->sac_step_count > static_cast<int>(sac_hours.size())) {
    const sacramento_state_record& s = rec->sacramento_state;
    hour_record h;
    h.time = rec->julian_time;
    h.storage = s.uztwc + s.uzfwc + s.lztwc + s.lzfsc + s.lzfpc;
    h.outflow = s.outflow;
    h.rate = rec->sac_chan_inflow_rate;
    h.input_total = rec->sac_rain_mm;
    h.outflow_total = rec->sac_subsurface_runoff_mm;
    h.et_total = rec->sac_aet_mm;
    h.init = rec->sac_init_storage_mm;
    h.rain = rec->vol_precip / 40.0;
    sac_hours.push_back(h);
  }
  if (event == "congw_step" && rec->congw_step_count > static_cast<int>(cgw_hours.size())) {
    const congw_state_record& s = rec->congw_state;
    hour_record h;
    h.time = rec->julian_time;
    h.slow = s.slow_content;
    h.fast = s.fast_content;
    h.storage = s.slow_content + s.fast_content;
    h.outflow = s.outflow;
    h.rate = rec->cgw_chan_inflow_rate;
    h.input_total = rec->congw_input_total_mm;
    h.outflow_total = rec->congw_outflow_total_mm;
    h.init = rec->congw_init_storage_mm;
    h.rain = rec->vol_precip / 40.0;
    cgw_hours.push_back(h);
  }
}

class LumpedModelRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    sac_hours.clear();
    cgw_hours.clear();
    const std::string head = "north: 200\nsouth: 0\neast: 200\nwest: 0\nrows: 10\ncols: 10\n";
    auto grid = [&head](auto value) {
      std::string s = head;
      for (int r = 1; r <= 10; ++r) {
        for (int c = 1; c <= 10; ++c) s += value(r, c) + (c < 10 ? " " : "\n");
      }
      return s;
    };
    write_file(dir.file("m.msk"), grid([](int, int) { return std::string("1"); }));
    write_file(dir.file("m.ele"), grid([](int r, int c) {
                 char v[32];
                 std::snprintf(v, sizeof v, "%.2f", 100.0 - 0.2 * r - 0.05 * std::abs(c - 5));
                 return std::string(v);
               }));
    const char* maps[][2] = {{"k", "10"}, {"cap", "5"}, {"por", "0.45"}, {"moist", "0.1"}};
    for (const auto& m : maps)
      write_file(dir.file(std::string(m[0]) + ".map"), grid([&m](int, int) { return std::string(m[1]); }));
    write_file(dir.file("sac.txt"),
               "TORVA_SACRAMENTO\nuztwm 29.5\nuzfwm 20.6\nuzk 0.44\nzperc 40\nrexp 1.27\nlztwm 60\n"
               "lzfsm 30\nlzfpm 80\nlzsk 0.083\nlzpk 0.024\npfree 0.18\nuztwc 0.3\nuzfwc 0.2\n"
               "lztwc 0.4\nlzfsc 0.3\nlzfpc 0.5\nsaved 1.0\n");
    write_file(dir.file("cgw.txt"),
               "TORVA_CONCEPTUAL_GW\nslow_max 50\nfast_max 10\nslow_rate 0.02\nfast_rate 0.3\n"
               "slow_content 0.4\nfast_content 0.1\nunderflow_percent 0.3\n");
    set_driver_watcher(watch);
  }
  void TearDown() override {
    set_driver_watcher(nullptr);
    status_clear();
  }
  // Rain of 25 mm/h for 30 minutes on soil that takes it all (K = 10 cm/h).
  std::string project(const std::string& model_card, int timestep) const {
    return "TORVAPROJECT\nWATERSHED_MASK m.msk\nELEVATION m.ele\nSUMMARY run.sum\n"
           "OUTLET_HYDRO run.otl\nGRIDSIZE 20\nROWS 10\nCOLS 10\nSTART_DATE 2020 6 1\n"
           "START_TIME 0 0\nTOT_TIME 2880\nTIMESTEP " +
           std::to_string(timestep) +
           "\nOUTROW 10\nOUTCOL 5\nOUTSLOPE 0.01\nHYD_FREQ 60\nMAP_FREQ 1440\nMANNING_N 0.1\n"
           "PRECIP_UNIF\nRAIN_INTENSITY 25\nRAIN_DURATION 30\nGREEN_AMPT\nCONDUCTIVITY k.map\n"
           "CAPILLARY cap.map\nPOROSITY por.map\nMOISTURE moist.map\n" +
           model_card + "\n";
  }
  // Runs the project in the folder; the console output.
  std::string run(const std::string& text) {
    write_file(dir.file("run.prj"), text);
    test_support::scoped_cwd here(dir.path());
    testing::internal::CaptureStdout();
    result = run_project("run.prj", "run.prj", nullptr);
    return testing::internal::GetCapturedStdout();
  }
  // Every call at the first clock step at or after a whole hour of the run.
  void expect_hourly(const std::vector<hour_record>& hours, int timestep) const {
    ASSERT_GE(hours.size(), 48u);
    const double start = hours.front().time;
    for (std::size_t i = 0; i < hours.size(); ++i) {
      const double late = (hours[i].time - start) * 86400.0 - 3600.0 * static_cast<double>(i);
      EXPECT_GT(late, -1e-3) << i;
      EXPECT_LT(late, timestep - 1e-3) << i;
    }
  }
  test_support::temp_folder dir;
  int result = -1;
};

TEST_F(LumpedModelRuns, SacramentoKeepsItsWater) {
  for (int timestep : {60, 7}) {
    SCOPED_TRACE(timestep);
    sac_hours.clear();
    const std::string out = run(project("SACRAMENTO sac.txt", timestep));
    ASSERT_EQ(result, 0) << out;
    const std::string summary = read_file(dir.file("run.sum"));
    // With 7 s steps the rain of the step that ends past the half hour is
    // not given (1799 s of rain): the store takes what the grid received.
    const double rain = timestep == 60 ? 12.5 : 25.0 * 1799.0 / 3600.0;
    EXPECT_NEAR(sac_hours.back().rain, rain, 1e-9);
    char line[80];
    std::snprintf(line, sizeof line, "Input rainfall (mm):                   %10.3lf\n", rain);
    EXPECT_NE(summary.find(line), std::string::npos) << summary;
    const double residual =
        value_after(summary, "Sacramento simulation total residual water balance: ");
    EXPECT_LT(std::fabs(residual), 1e-9) << summary;
    expect_hourly(sac_hours, timestep);
    const hour_record& last = sac_hours.back();
    EXPECT_NEAR(last.input_total, rain, 1e-9);
    EXPECT_EQ(last.et_total, 0.0);  // no weather: no demand
    EXPECT_NEAR(last.storage + last.outflow_total, last.init + rain, 1e-9);
    // The rate handed to the channels is the hour's outflow over the 40,000 m2.
    for (const hour_record& h : sac_hours) EXPECT_NEAR(h.rate, h.outflow * 40000.0 / 3.6e6, 1e-15);
  }
}

TEST_F(LumpedModelRuns, ConceptualStoresDrainAsLinearReservoirs) {
  for (int timestep : {60, 7}) {
    SCOPED_TRACE(timestep);
    cgw_hours.clear();
    const std::string out = run(project("CONCEPTUAL_GW cgw.txt", timestep));
    ASSERT_EQ(result, 0) << out;
    expect_hourly(cgw_hours, timestep);
    // Every printed rate is the stores' outflow of its hour over the grid.
    std::istringstream lines(out);
    std::string line;
    std::size_t k = 0;
    while (std::getline(lines, line)) {
      double q = 0.0;
      if (std::sscanf(line.c_str(), "congw_qlat  %lf", &q) != 1) continue;
      ASSERT_LT(k, cgw_hours.size());
      EXPECT_NEAR(q, cgw_hours[k].outflow * 40000.0 / 3.6e6, 5e-7) << k;
      ++k;
    }
    EXPECT_EQ(k, cgw_hours.size());
    // Start: 20 and 1 mm drain by 0.02 and 0.3; the recharge arrives in hour 1.
    EXPECT_DOUBLE_EQ(cgw_hours[0].outflow, 20.0 * 0.02 + 1.0 * 0.3);
    const hour_record& last = cgw_hours.back();
    const double rain = timestep == 60 ? 12.5 : 25.0 * 1799.0 / 3600.0;
    EXPECT_NEAR(last.rain, rain, 1e-9);
    EXPECT_NEAR(last.input_total, rain, 1e-9);
    EXPECT_NEAR(last.storage + last.outflow_total, last.init + last.input_total, 1e-12);
    // From hour 2 on no water arrives: S(n) = S(1) exp(-(n - 1) / K), K = -1 / ln(1 - k).
    const double ks = -1.0 / std::log(1.0 - 0.02), kf = -1.0 / std::log(1.0 - 0.3);
    for (std::size_t n = 2; n < cgw_hours.size(); ++n) {
      const double t = static_cast<double>(n - 1);
      EXPECT_NEAR(cgw_hours[n].slow, cgw_hours[1].slow * std::exp(-t / ks), 1e-12) << n;
      EXPECT_NEAR(cgw_hours[n].fast, cgw_hours[1].fast * std::exp(-t / kf), 1e-12) << n;
    }
  }
}

// The channel of the grid down its centre column: one link of 11 nodes 20 m
// apart, each cell of column 5 on its node, the bed 0.5 m below the cells;
// the LINKS map of the conceptual stores; with runoff, soil of 2 mm/h,
// moist, so that about half of the 25 mm/h runs off.
void write_channel_grid(const test_support::temp_folder& dir, bool runoff) {
  std::string chan = "TORVA_CHAN\nALPHA 1.0\nBETA 0.6\nTHETA 0.7\nDX 20\nLINKS 1\nMAXNODES 11\n"
                     "CONNECT 1 0 0\nLINK 1\nTRAPEZOID\nNODES 11\nDX 20\nMANNINGS_N 0.05\n";
  for (int k = 1; k <= 11; ++k) {
    char node[64];
    std::snprintf(node, sizeof node, "NODE %d\nELEV %.2f\n", k, 100.0 - 0.2 * k - 0.5);
    chan += node;
    if (k == 1) chan += "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\n";
  }
  write_file(dir.file("c.chan"), chan);
  std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 10\n";
  for (int r = 1; r <= 10; ++r) gst += "CELLIJ " + std::to_string(r) + " 5\nNUMNODES 1\nLINKNODE 1 " +
                                       std::to_string(r) + " 1.0\n";
  write_file(dir.file("c.gst"), gst);
  std::string links = "north: 200\nsouth: 0\neast: 200\nwest: 0\nrows: 10\ncols: 10\n";
  for (int r = 1; r <= 10; ++r)
    for (int c = 1; c <= 10; ++c) links += std::string(c == 5 ? "1" : "0") + (c < 10 ? " " : "\n");
  write_file(dir.file("links.map"), links);
  for (const char* m : {"k.map", "cap.map", "moist.map"}) {
    if (!runoff) break;
    std::string v = "north: 200\nsouth: 0\neast: 200\nwest: 0\nrows: 10\ncols: 10\n";
    const char* value = m[0] == 'k' ? "0.2" : m[0] == 'c' ? "2" : "0.35";
    for (int r = 1; r <= 10; ++r)
      for (int c = 1; c <= 10; ++c) v += std::string(value) + (c < 10 ? " " : "\n");
    write_file(dir.file(m), v);
  }
}

// The same grid with its channel, 3 h 30 min, so the run ends while the
// last hour's base flow is still on its way. Every balance closes to
// round-off: the event balance, the run's overall balance and the balance of
// the surface components, with the clock steps on the hours (10 s) and off
// them (7 s).
TEST_F(LumpedModelRuns, BaseFlowThroughTheChannelsKeepsEveryBalance) {
  write_channel_grid(dir, true);
  const char* models[] = {"SACRAMENTO sac.txt", "CONCEPTUAL_GW cgw.txt\nLINKS links.map"};
  for (const char* model : models) {
    for (int timestep : {10, 7}) {
      SCOPED_TRACE(std::string(model) + " " + std::to_string(timestep));
      books = run_books();
      sac_hours.clear();
      cgw_hours.clear();
      std::string text = project(std::string(model) + "\nCHAN_EXPLIC\nCHANNEL_INPUT c.chan\nSTREAM_CELL c.gst",
                                 timestep);
      const std::size_t at = text.find("TOT_TIME 2880");
      ASSERT_NE(at, std::string::npos);
      text.replace(at, 13, "TOT_TIME 210");
      const std::string out = run(text);
      ASSERT_EQ(result, 0) << out;
      ASSERT_EQ(books.event_errors.size(), 1u);
      // Hours 0 to 3 ran, and the run ended half an hour into the last one.
      EXPECT_EQ(sac_hours.size() + cgw_hours.size(), 4u);
      EXPECT_LT(std::fabs(books.event_errors[0]), 1e-9);
      EXPECT_LT(std::fabs(books.overall), 1e-7);  // percent
      EXPECT_LT(std::fabs(books.surface), 1e-7);
      // The channels never received more than the stores gave.
      EXPECT_GT(books.store_transit_min, -1e-9);
      if (std::string(model).find("SACRAMENTO") == 0) {
        // Half of the last hour's outflow was still on its way.
        EXPECT_NEAR(books.sac_in_transit, 0.5 * books.sac_last_hour, 0.01 * books.sac_last_hour);
        EXPECT_NEAR(books.sac_delivered + books.sac_in_transit, books.sac_taken, 1e-9 * books.sac_taken);
      } else {
        EXPECT_GT(books.cgw_in_transit, 0.0);
        EXPECT_NEAR(books.cgw_delivered + books.cgw_in_transit, books.cgw_taken, 1e-9 * books.cgw_taken);
      }
    }
  }
}

// Two events of a long-term run (hourly weather, so the store also loses
// evapotranspiration) on the channel grid whose soil takes all the rain,
// 7 s steps: each event starts with base flow on its way, the outflow that
// came due over the dry spell between them reaches the channels (only part
// of the last hour's is left on its way at the end), and both event balances
// and the run's balances close to round-off.
TEST_F(LumpedModelRuns, TwoEventsOfALongTermRunCloseWithBaseFlowOnItsWay) {
  write_channel_grid(dir, false);
  write_file(dir.file("rain.gag"),
             "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 100 100\nGAGES 2020 6 1 12 5 0.0\n"
             "GAGES 2020 6 1 12 35 25.0\n"
             "EVENT two\nNRGAG 1\nNRPDS 2\nCOORD 100 100\nGAGES 2020 6 1 18 7 0.0\n"
             "GAGES 2020 6 1 18 37 20.0\n");
  std::string text = project("SACRAMENTO sac.txt\nCHAN_EXPLIC\nCHANNEL_INPUT c.chan\nSTREAM_CELL c.gst", 7);
  auto put = [&text](const std::string& a, const std::string& b) {
    const std::size_t at = text.find(a);
    ASSERT_NE(at, std::string::npos) << a;
    text.replace(at, a.size(), b);
  };
  put("TOT_TIME 2880", "TOT_TIME 1440");
  put("START_TIME 0 0", "START_TIME 12 0");
  put("PRECIP_UNIF\nRAIN_INTENSITY 25\nRAIN_DURATION 30\n", "PRECIP_FILE rain.gag\n");
  books = run_books();
  sac_hours.clear();
  switch_to_long_term = true;
  const std::string out = run(text);
  switch_to_long_term = false;
  ASSERT_EQ(result, 0) << out;
  ASSERT_EQ(books.event_errors.size(), 2u) << out;
  ASSERT_EQ(books.transit_at_start.size(), 2u);
  for (int e = 0; e < 2; ++e) {
    EXPECT_LT(std::fabs(books.event_errors[e]), 1e-9) << "event " << e + 1;
    EXPECT_GT(books.transit_at_start[e], 1.0) << "event " << e + 1;
  }
  EXPECT_LT(std::fabs(books.overall), 1e-7);
  EXPECT_LT(std::fabs(books.surface), 1e-7);
  ASSERT_GE(sac_hours.size(), 7u);
  EXPECT_GT(sac_hours.back().et_total, 0.0);
  // What is left on its way is part of the last hour's outflow, not a backlog.
  EXPECT_GT(books.sac_in_transit, 0.0);
  EXPECT_LT(books.sac_in_transit, books.sac_last_hour);
  EXPECT_NEAR(books.sac_delivered + books.sac_in_transit, books.sac_taken, 1e-9 * books.sac_taken);
}

// A long-term Sacramento run with redistribution and no channel network, rain
// on slow soil: the store's outflow, having no channel to take it, leaves the
// watershed below ground, ponded water evaporates, and the run balance books
// both; the two-layer soil balance keeps its own terms.
TEST_F(LumpedModelRuns, SacramentoWithoutChannelsBooksTheOutflowThatLeaves) {
  const std::string head = "north: 200\nsouth: 0\neast: 200\nwest: 0\nrows: 10\ncols: 10\n";
  std::string slow = head, pidx = head, res = head, alb = head;
  for (int r = 1; r <= 10; ++r) {
    for (int c = 1; c <= 10; ++c) {
      const char* sep = c < 10 ? " " : "\n";
      slow += std::string("0.05") + sep;
      pidx += std::string("0.3") + sep;
      res += std::string("0.05") + sep;
      alb += std::string("0.2") + sep;
    }
  }
  write_file(dir.file("k.map"), slow);  // 0.05 cm/h: most of the rain ponds
  write_file(dir.file("pidx.map"), pidx);
  write_file(dir.file("res.map"), res);
  write_file(dir.file("alb.map"), alb);
  write_file(dir.file("w.kal"), test_support::june_weather_kal(72));
  write_file(dir.file("rain.gag"),
             "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 100 100\nGAGES 2020 6 1 3 0 0.0\n"
             "GAGES 2020 6 1 4 0 30.0\n");
  std::string text = project("SACRAMENTO sac.txt\nLONG_TERM\nHMET_KAL w.kal\nET_CALC_DEARDORFF\n"
                             "LATITUDE 40\nLONGITUDE 100\nGMT -6\nALBEDO alb.map\nPORE_INDEX pidx.map\n"
                             "RESIDUAL_SAT res.map\nSOIL_MOIST_DEPTH 1",
                             60);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"GREEN_AMPT", "INF_REDIST"},
                                 {"PRECIP_UNIF\nRAIN_INTENSITY 25\nRAIN_DURATION 30\n", "PRECIP_FILE rain.gag\n"},
                                 {"TOT_TIME 2880", "TOT_TIME 4000"}}) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  const std::string out = run(text);
  ASSERT_EQ(result, 0) << out;
  const std::string summary = read_file(dir.file("run.sum"));
  EXPECT_GT(value_after(summary, "Subsurface outflow with no channel to take it="), 1.0) << summary;
  EXPECT_GT(value_after(summary, "Total direct evaporation="), 0.0) << summary;
  for (const char* label : {"Overall mass balance error =", "Simple soil moisture mass balance ="})
    EXPECT_LT(std::fabs(value_after(summary, label)), 1e-6) << label << "\n" << summary;
}

// The same long-term run on slow soil with the channel down the centre
// column and 20 min steps: ponded water evaporates during the event besides
// what the store gives up, and the event balance counts both, as the run
// balance does.
TEST_F(LumpedModelRuns, PondedEvaporationInTheSacramentoEventBalance) {
  const std::string head = "north: 200\nsouth: 0\neast: 200\nwest: 0\nrows: 10\ncols: 10\n";
  auto uniform = [&head](const char* value) {
    std::string s = head;
    for (int r = 1; r <= 10; ++r)
      for (int c = 1; c <= 10; ++c) s += std::string(value) + (c < 10 ? " " : "\n");
    return s;
  };
  write_channel_grid(dir, false);
  write_file(dir.file("k.map"), uniform("0.05"));
  write_file(dir.file("pidx.map"), uniform("0.3"));
  write_file(dir.file("res.map"), uniform("0.05"));
  write_file(dir.file("alb.map"), uniform("0.2"));
  write_file(dir.file("w.kal"), test_support::june_weather_kal(72));
  write_file(dir.file("rain.gag"),
             "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 100 100\nGAGES 2020 6 1 10 0 0.0\n"
             "GAGES 2020 6 1 11 0 30.0\n");
  std::string text = project("SACRAMENTO sac.txt\nLONG_TERM\nHMET_KAL w.kal\nET_CALC_DEARDORFF\n"
                             "LATITUDE 40\nLONGITUDE 100\nGMT -6\nALBEDO alb.map\nPORE_INDEX pidx.map\n"
                             "RESIDUAL_SAT res.map\nSOIL_MOIST_DEPTH 1\nCHAN_EXPLIC\nCHANNEL_INPUT c.chan\n"
                             "STREAM_CELL c.gst",
                             1200);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"GREEN_AMPT", "INF_REDIST"},
                                 {"PRECIP_UNIF\nRAIN_INTENSITY 25\nRAIN_DURATION 30\n", "PRECIP_FILE rain.gag\n"},
                                 {"TOT_TIME 2880", "TOT_TIME 3000"}}) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  books = run_books();
  const std::string out = run(text);
  ASSERT_EQ(result, 0) << out;
  const std::string summary = read_file(dir.file("run.sum"));
  EXPECT_GT(value_after(summary, "Total direct evaporation="), 1.0) << summary;
  ASSERT_FALSE(books.event_errors.empty()) << out;
  for (double e : books.event_errors) EXPECT_LT(std::fabs(e), 1e-9) << summary;
  EXPECT_LT(std::fabs(books.overall), 1e-7);
}

// The V-catchment channel example with either lumped model draining into its
// channel (every strip cell on link 1 of the LINKS map for the conceptual
// stores): the channel takes the stores' outflow, the event and run balances
// count it as water in, and the Sacramento outflow still on its way when the
// three hours end stays in the subsurface water.
TEST(LumpedModelChannelRun, BaseFlowClosesTheVCatchmentBalances) {
  test_support::temp_folder dir;
  const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/vcatchment/";
  for (const char* f : {"vcatchment.msk", "vcatchment.ele", "vcatchment.rough", "vcatchment_channel.prj",
                        "vcatchment_channel.chan", "vcatchment_channel.gst"})
    write_file(dir.file(f), read_file(example + f));
  std::string links = "north: 1000\nsouth: 0\neast: 1620\nwest: 0\nrows: 50\ncols: 81\n";
  for (int r = 1; r <= 50; ++r)
    for (int c = 1; c <= 81; ++c) links += std::string(c == 41 ? "1" : "0") + (c < 81 ? " " : "\n");
  write_file(dir.file("links.map"), links);
  write_file(dir.file("cgw.txt"),
             "TORVA_CONCEPTUAL_GW\nslow_max 50\nfast_max 10\nslow_rate 0.02\nfast_rate 0.3\n"
             "slow_content 0.4\nfast_content 0.1\nunderflow_percent 0.3\n");
  write_file(dir.file("sac.txt"),
             "TORVA_SACRAMENTO\nuztwm 29.5\nuzfwm 20.6\nuzk 0.44\nzperc 40\nrexp 1.27\nlztwm 60\n"
             "lzfsm 30\nlzfpm 80\nlzsk 0.083\nlzpk 0.024\npfree 0.18\nuztwc 0.3\nuzfwc 0.2\n"
             "lztwc 0.4\nlzfsc 0.3\nlzfpc 0.5\nsaved 1.0\n");
  const char* cases[][2] = {{"CONCEPTUAL_GW cgw.txt\nLINKS links.map\n", "CGW Weights: 1.000000\n"},
                            {"SACRAMENTO sac.txt\n", "Sac Weights: 1.000000\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    write_file(dir.file("g.prj"), read_file(example + "vcatchment_channel.prj") + c[0]);
    const test_support::program_result run = test_support::run_torva(dir.path(), "g.prj");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find(c[1]), std::string::npos);
    const std::string summary = read_file(dir.file("vcatchment_channel.sum"));
    for (const char* label : {"mass conservation error:", "Mass balance error of surface components =",
                              "Overall mass balance error ="})
      EXPECT_LT(std::fabs(value_after(summary, label)), 1e-6) << label << "\n" << summary;
  }
}

}  // namespace
