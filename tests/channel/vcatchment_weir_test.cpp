// The V-catchment with its channel split below row 25 by a weir whose crest
// stands 0.1 m above the bed: the outlet hydrograph at 90 minutes keeps the
// published 4.86 m3/s and the event balance closes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

// ELEV values of the example's single link, node by node.
std::vector<std::string> node_elevations(const std::string& chan) {
  std::vector<std::string> elev;
  std::istringstream in(chan);
  std::string word;
  while (in >> word)
    if (word == "ELEV") {
      std::string v;
      in >> v;
      elev.push_back(v);
    }
  return elev;
}

std::string link_text(int link, const std::vector<std::string>& elev, int first, int count) {
  std::string t = "LINK " + std::to_string(link) + "\nTRAPEZOID\nNODES " + std::to_string(count) +
                  "\nDX 20\nMANNINGS_N 0.15\n";
  for (int k = 1; k <= count; ++k) {
    t += "NODE " + std::to_string(k) + "\nELEV " + elev[first + k - 2] + "\n";
    if (k == 1) t += "XSEC\nBOTTOM_WIDTH 20\nBANKFULL_DEPTH 2\nSIDE_SLOPE 0\n";
  }
  return t;
}

// Grid-stream lines of rows 26..50 move to link 3, node row - 25.
std::string split_grid_stream(const std::string& gst) {
  std::istringstream in(gst);
  std::string line, out;
  while (std::getline(in, line)) {
    int link = 0, node = 0;
    double pct = 0.0;
    if (std::sscanf(line.c_str(), "LINKNODE %d %d %lf", &link, &node, &pct) == 3 && node > 25)
      line = "LINKNODE 3 " + std::to_string(node - 25) + " 1.0";
    out += line + "\n";
  }
  return out;
}

double discharge_at(const std::string& hydrograph, double minutes) {
  std::istringstream in(hydrograph);
  double t = 0.0, q = 0.0;
  std::string line;
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), "%lf %lf", &t, &q) == 2 && std::fabs(t - minutes) < 1e-9)
      return q;
  return std::nan("");
}

TEST(VCatchmentWeir, SplitChannelKeepsTheHydrographAndTheBalance) {
  temp_folder dir;
  const std::string example = std::string(TORVA_SOURCE_DIR) + "/examples/vcatchment/";
  for (const char* f :
       {"vcatchment.msk", "vcatchment.ele", "vcatchment.rough", "vcatchment_channel.prj"})
    write_file(dir.file(f), read_file(example + f));
  const std::vector<std::string> elev =
      node_elevations(read_file(example + "vcatchment_channel.chan"));
  ASSERT_EQ(elev.size(), 51u);
  // Link 1 holds nodes 1..25, link 3 nodes 26..50; the weir sits at the
  // bed of node 25 (the mean of its two ELEV values) plus 0.1 m.
  const double bed25 = 0.5 * (std::stod(elev[24]) + std::stod(elev[25]));
  char crest[32];
  std::snprintf(crest, sizeof crest, "%.2f", bed25 + 0.1);
  const std::string chan =
      "TORVA_CHAN\nALPHA 1.0\nBETA 0.6\nTHETA 0.7\nDX 20\nLINKS 3\nMAXNODES 26\n"
      "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" +
      link_text(1, elev, 1, 26) + "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nNODE 1\nELEV " + elev[25] +
      "\nNODE 2\nELEV " + elev[25] + "\nSTRUCTTYPE WEIR\nCREST_LENGTH 20\nCREST_LOW_ELEV " + crest +
      "\nDISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.6\n" + link_text(3, elev, 26, 26);
  write_file(dir.file("vcatchment_channel.chan"), chan);
  write_file(dir.file("vcatchment_channel.gst"),
             split_grid_stream(read_file(example + "vcatchment_channel.gst")));
  const int rc = test_support::run_command("cd '" + dir.path() +
                                           "' && OMP_THREAD_LIMIT=2 OMP_NUM_THREADS=2 '" TORVA_EXE
                                           "' vcatchment_channel.prj > run.log")
                     .exit_status;
  ASSERT_EQ(rc, 0) << read_file(dir.file("run.log"));
  const std::string hyd = read_file(dir.file("vcatchment_channel.otl"));
  EXPECT_NEAR(discharge_at(hyd, 90.0), 4.86, 0.01 * 4.86) << hyd;
  const std::string sum = read_file(dir.file("vcatchment_channel.sum"));
  const std::string label = "mass conservation error:";
  const std::size_t at = sum.find(label);
  ASSERT_NE(at, std::string::npos) << sum;
  double e = std::nan("");
  std::sscanf(sum.c_str() + at + label.size(), "%lf", &e);
  EXPECT_LT(std::fabs(e), 1e-6) << sum;
  const std::string log = read_file(dir.file("run.log"));
  EXPECT_NE(log.find("number of hydraulic structure links:   1"), std::string::npos) << log;
}

}  // namespace
