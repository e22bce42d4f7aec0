// The soil and overland constituent blocks of the run summary and the soil
// and overland sections of the event summary, against lines written from
// their texts, for a run with soil transport and sorbed constituents.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/base.h"
#include "output/output.h"
#include "output/transport_summary.h"
#include "run/model_record.h"
#include "support/overland_grid.h"
#include "transport/transport.h"

namespace {

// The helpers take the formats of the texts as arguments.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

std::string line(const char* format, double v) {
  // The formats passed in carry their own newline, and snprintf cuts a result at 255 characters,
  // far above the length of the lines expected here.
  char b[256];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// An aligned line: label, a blank, dots to 49 characters, blanks putting the
// decimal point 15 characters on, the value, then the newlines.
std::string aligned(const std::string& label, const char* format, double v, int extra = 0) {
  // The number is formatted first, since the padding depends on where its decimal point falls.
  char number[64];
  std::snprintf(number, sizeof number, format, v);
  // Label, blank and dots fill 50 characters. A label of 49 characters or more gets no dots, which
  // also keeps the unsigned subtraction from wrapping round.
  std::string s = label + " " + std::string(label.size() < 49 ? 49 - label.size() : 0, '.');
  const int point = static_cast<int>(std::string(number).find('.'));
  // For 2.0, "%14.2lf" puts the point at index 11, so 4 blanks follow the dots; "%14.4lf" puts it
  // at index 9 and gets 6. Both points land in the same column. A number too wide for that keeps
  // one separating blank.
  s += std::string(point < 14 ? 15 - point : 1, ' ') + number + std::string(1 + extra, '\n');
  return s;
}

// Holds a record together with the path of its open summary file. Raw pointers taken from rec are
// good only while this object lives.
struct summary_run {
  test_support::record_ptr rec;
  std::string path;
  // Returns the summary text and deletes the file, so it can be called once per run: a second call
  // would find no file and return an empty string.
  std::string written() {
    // Closing comes before reading, because lines still buffered in the stream would otherwise be
    // absent from the text.
    file_close(rec->summary_file);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path.c_str());
    return ss.str();
  }
};

// One cell, one contaminant, with the soil column and sorbed transport on and
// the run and event totals a run could have left.
summary_run make_run() {
  test_support::overland_grid_fixture spec;
  // The process id keeps test processes that share a working directory from writing to the same
  // file.
  summary_run s{test_support::make_overland_record(spec),
                "soil_overland_summary_" + std::to_string(getpid()) + ".txt"};
  model_record* r = s.rec.get();
  r->ov_con_trans = 1;
  r->soil_con_trans = 1;
  r->soil_contam_layers = 1;
  r->sediment_contam = 1;
  r->contam_table_flag = 1;
  r->contam_layer_theta.alloc(1, 1, "THETA");
  // The constituent is added and its tables are ensured before the assignments below, which write
  // to element 1 of those arrays.
  add_constituents(r, 1, 1, 0);
  ensure_ov_constituent_tables(r);
  // Constituents count from 1, so slot 0 holds an empty name.
  r->contam_names = {"", "atrazine"};
  r->OV_LAND_MASS_INIT[1] = 2.0;
  // Grams, unlike the totals around it: the run summary is expected to show this as 1.5 kg.
  r->soil_mass[1][1][1] = 1500.0;
  r->soil_mass_infil[1] = 0.25;
  r->SOIL_MASS_DECAY[1] = 0.5;
  r->OV_UPTAKE_MASS[1] = 0.2;
  r->SOIL_MASS_LEACHED[1] = 0.05;
  // Negative means eroded, so the soil budget counts it as 0.1 kg lost.
  r->SED_SOIL_MASS[1] = -0.1;
  r->OV_PRECIP_MASS[1] = 0.4;
  r->OV_INFIL_MASS[1] = 0.25;
  r->OV_MASS_OUT[1] = 0.3;
  r->OV_MASS_DECAY[1] = 0.01;
  r->OV_SED_SOURCE_MASS[1] = 0.02;
  r->SED_OUTLET_MASS[1] = 0.003;
  r->ov_depth[1] = 0.01;
  r->ov_conc[1][1] = 6.0;  // 6 g in 1 m3
  r->ov_mass[1][1] = 6.0;
  file_open("w", r->summary_file, s.path);
  return s;
}

}  // namespace

TEST(SoilOverlandSummary, RunBlocksMatchTheirTexts) {
  summary_run s = make_run();
  model_record* r = s.rec.get();
  start_run_constituent_finals(r);
  write_soil_run_summary(r);
  write_overland_run_summary(r);
  // In: 2.0 initial + 0.25 infiltrated = 2.25 kg. Accounted for: 1.5 final + 0.05 leached + 0.5
  // decayed + 0.2 taken up + 0.1 eroded = 2.35 kg. The error is -0.1 / 2.25, about -4.4444 %; the
  // totals are deliberately out of balance so that a dropped term changes the result.
  const double soil_error = (2.25 - (1.5 + 0.05 + 0.5 + 0.2 + 0.1)) / 2.25 * 100.0;
  // Rain 0.4, uptake from the soil 0.2 and sediment source 0.02 make 0.62 kg. Outputs and final
  // mass come to 0.566 kg, which gives about 8.7097 %. The 0.003 kg of sorbed outlet mass is not
  // part of this dissolved budget.
  const double ov_in = 0.4 + 0.2 + 0.02;
  const double ov_error = (ov_in - (0.25 + 0.006 + 0.3 + 0.01)) / ov_in * 100.0;
  std::string expected = "Soil Contaminant Transport Summary \n \n";
  expected += "\n \nSoil Constituent Transport Summary for atrazine \n\n";
  expected += line("Initial Mass in Soil Column   %14.2lf \n", 2.0);
  // No final mass is set by this test: 1.5 kg here and 0.006 kg overland have to come from the
  // 1500 g in the soil layer and the 6 g on the cell.
  expected += line("Final Mass in Soil Column     %14.2lf \n \n", 1.5);
  expected += line("Mass added by infiltration    %14.2lf \n", 0.25);
  expected += line("Mass seepage up from GW       %14.2lf \n \n", 0.0);
  expected += line("Uptake from soil              %14.2lf \n", 0.2);
  expected += line("Soil decay mass               %14.2lf \n", 0.5);
  expected += line("Mass seepage down to GW       %14.2lf \n \n", 0.05);
  expected += line("Sediment eroded(-)/deposited  %14.2lf \n \n", -0.1);
  expected += line("Soil mass balance error       %14.4lf \n", soil_error);
  expected += "\n";
  expected += "\n\n *************   Overland Transport Summaries   **************** \n\n";
  expected += "\n\nOverland Constituent Transport Summary for Constituent     1 (atrazine)\n";
  expected += "Amounts are total for simulations in (Kg) \n \n";
  expected += line("Initial Dissolved mass on ov  %14.2lf \n", 0.0);
  expected += line("Final Dissolved mass on ov    %14.2lf \n", 0.006);
  expected += "\n";
  expected += line("Point source mass gain        %14.2lf \n", 0.0);
  expected += line("Precipitation mass gain       %14.2lf \n", 0.4);
  expected += line("Uptake from soil              %14.2lf \n", 0.2);
  expected += line("Sediment source               %14.2lf \n", 0.02);
  expected += "\n";
  expected += line("Mass loss to infiltration     %14.2lf \n", 0.25);
  expected += line("Outlet mass flux              %14.2lf \n", 0.3);
  expected += line("Mass decay loss on overland   %14.2lf \n", 0.01);
  expected += "\n";
  expected += line("Attached to susp sediments    %14.2lf \n", 0.0);
  // Two decimals print 0.003 as 0.00, so the text cannot show whether this mass was counted; the
  // check of GLOBAL_MASS_OUT at the end does.
  expected += line("Attached exiting watershed    %14.2lf \n", 0.003);
  expected += "\n";
  expected += line("Contam mass balance error       %14.4lf percent \n", ov_error);
  EXPECT_EQ(s.written(), expected);
  // The stored errors are compared as well, because the text keeps only four decimals.
  EXPECT_NEAR(r->SOIL_MASS_ERROR[1], soil_error, 1e-12);
  EXPECT_NEAR(r->OV_MASS_ERROR[1], ov_error, 1e-12);
  EXPECT_NEAR(r->GLOBAL_MASS_OUT[1], 0.003, 1e-15);  // the sorbed outlet mass joins the outputs
}

TEST(SoilOverlandSummary, EventSectionsMatchTheirTexts) {
  summary_run s = make_run();
  model_record* r = s.rec.get();
  r->event_soil_totals[evt_soil_mass_init][1] = 2.0;
  r->event_soil_totals[evt_soil_infil][1] = 0.25;
  r->event_soil_totals[evt_soil_uptake][1] = 0.2;
  r->event_soil_totals[evt_soil_decay][1] = 0.5;
  r->event_soil_totals[evt_soil_leached][1] = 0.05;
  r->event_soil_totals[evt_soil_sed][1] = -0.1;
  // The final masses are set by hand in kg, as start_run_constituent_finals is not called here.
  r->soil_mass_final[1] = 1.5;
  r->OV_MASS_FINAL[1] = 0.006;
  r->event_ov_precip_mass[1] = 0.4;
  r->event_ov_uptake_mass[1] = 0.2;
  r->event_ov_infil_mass[1] = 0.25;
  r->event_ov_mass_out[1] = 0.3;
  r->event_ov_decay_mass[1] = 0.01;
  r->event_ov_neg_mass[1] = 0.001;
  r->event_ov_sed_source_mass[1] = 0.02;
  r->event_sed_outlet_mass[1] = 0.003;
  write_soil_overland_event_summary(r);
  const double soil_error = (2.25 - (1.5 + 0.05 + 0.5 + 0.2 + 0.1)) / 2.25 * 100.0;
  // Unlike the run budget above, this one counts the negative mass of 0.001 as an input: 0.621 kg
  // in against 0.566 kg accounted for, about 8.8567 %.
  const double ov_in = 0.4 + 0.001 + 0.2 + 0.02;
  const double ov_error = (ov_in - (0.25 + 0.006 + 0.01 + 0.3)) / ov_in * 100.0;
  std::string expected = "\n\nSoil Contaminant Transport Summary for atrazine \n\n";
  expected += aligned("Initial Mass in Soil Column", "%14.2lf", 2.0);
  // The extra newline leaves the blank line that closes a group.
  expected += aligned("Final Mass in Soil Column", "%14.2lf", 1.5, 1);
  expected += aligned("Mass added by infiltration", "%14.2lf", 0.25, 1);
  expected += aligned("Mass seepage to water table", "%14.2lf", 0.05);
  expected += aligned("Soil decay mass", "%14.2lf", 0.5);
  expected += aligned("Surface water exchange from soil", "%14.2lf", 0.2);
  expected += aligned("Surface water exchange to soil", "%14.2lf", 0.0);
  expected += aligned("Sediment eroded(-)/deposited(+)", "%14.2lf", -0.1);
  expected += "\n";
  expected += aligned("Soil mass balance error", "%14.4lf", soil_error);
  expected += "\n \nOverland Contaminant Transport Summary for atrazine \n";
  expected += "Amounts are total mass for event in (Kg) \n \n";
  expected += aligned("Initial Dissolved Mass on Overland", "%14.2lf", 0.0);
  expected += aligned("Final Dissolved Mass on Overland", "%14.2lf", 0.006);
  expected += aligned("Final attached to susp seds", "%14.2lf", 0.0);
  expected += aligned("Final total (attached+dissolved)", "%14.2lf", 0.006);
  expected += "\n";
  expected += aligned("Point source mass gain", "%14.2lf", 0.0);
  expected += aligned("Precipitation gain", "%14.2lf", 0.4);
  expected += aligned("Uptake from soil", "%14.2lf", 0.2);
  expected += "\n";
  expected += aligned("Infiltration", "%14.2lf", 0.25);
  expected += aligned("Outlet flux", "%14.2lf", 0.3);
  expected += aligned("Decay loss", "%14.2lf", 0.01);
  expected += aligned("Negative mass", "%14.2lf", 0.001);
  expected += aligned("Sediment source", "%14.2lf", 0.02);
  expected += "\n";
  expected += aligned("Attached exiting outlet", "%14.2lf", 0.003);
  expected += "\n";
  expected += aligned("Dissolved mass balance error", "%14.4lf", ov_error);
  expected += "\n";
  EXPECT_EQ(s.written(), expected);
  EXPECT_NEAR(r->event_soil_mass_error[1], soil_error, 1e-12);
  EXPECT_NEAR(r->event_ov_mass_error[1], ov_error, 1e-12);
}

// With soil transport the soil columns belong to the watershed: the mass that
// seeps up into them from groundwater is one of its inputs, on a line of its
// own in the global block; so are the negative masses cleared on the cells and
// in the soil layers, as in their own budgets.
TEST(SoilOverlandSummary, GlobalBlockCountsWhatSeepsUpIntoTheSoil) {
  summary_run s = make_run();
  model_record* r = s.rec.get();
  r->con_trans_any = 1;
  // make_run turned this on; with it off, the heading expected below gives the constituent's
  // number without a name.
  r->contam_table_flag = 0;
  r->GLOBAL_MASS_INIT[1] = 2.0;
  r->GLOBAL_PRECIP_MASS[1] = 0.5;
  r->SOIL_GW_MASS_IN[1] = 0.25;
  // Neither cleared mass has a line in the expected text, so only the balance error reveals them:
  // without one of the 0.125 kg terms, 2.875 kg in would face 3.0 kg out and the error would not
  // be 0.
  r->OV_MASS_CLEARED[1] = 0.125;
  r->SOIL_MASS_CLEARED[1] = 0.125;
  r->GLOBAL_MASS_OUT[1] = 1.0;
  r->GLOBAL_MASS_FINAL[1] = 2.0;
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  write_global_constituent_run_summary(r, f);
  // buf and size are dependable only after the stream is flushed or closed, so the text is copied
  // after this call. The buffer belongs to the caller and is freed once copied.
  std::fclose(f);
  const std::string got(buf, size);
  std::free(buf);
  std::string expected = "\n\n *************   Global Transport Summaries   **************** \n\n";
  expected += "\n \nContaminant Transport Global Summary for Contaminant     1 \n";
  expected += "Amounts are total for simulations in (Kg) \n \n";
  expected += line("Total initial mass            %14.2lf \n", 2.0);
  expected += line("Total final Mass              %14.2lf \n \n", 2.0);
  expected += line("Point source inputs           %14.2lf\n", 0.0);
  expected += line("Precipitation inputs          %14.2lf \n", 0.5);
  expected += line("Flux from GW to streams       %14.2lf \n", 0.0);
  expected += line("Soil mass in from groundwater %14.2lf \n \n", 0.25);
  expected += line("Total mass out of system      %14.2lf \n \n", 1.0);
  expected += "\n";
  expected += line("Contam mass balance error       %14.4lf percent \n", 0.0);
  EXPECT_EQ(got, expected);
  EXPECT_NEAR(r->GLOBAL_MASS_CON_ERROR[1], 0.0, 1e-12);  // 2.0 + 0.5 + 0.25 + 0.25 in, 1.0 + 2.0 out
  // This test writes to the memory stream and never calls written(), so it has to close and delete
  // the file that make_run opened.
  file_close(r->summary_file);
  std::remove(s.path.c_str());
}
