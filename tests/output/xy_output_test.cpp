// Closing the XY series writer of the project options: every open series file
// ends with END_TS exactly once; a writer that opened nothing writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "input/card_blocks.h"
#include "output/output.h"
#include "base/base.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(XyOutputWriter, ReleaseEndsOpenSeriesFilesOnce) {
  char templ[] = "/tmp/torva_xyout_XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string folder = templ;
  std::string ov = folder + "/ov.ts";
  std::string gw = folder + "/gw.ts";
  {
    project_options po;
    ASSERT_TRUE(file_open("w", po.xy_output.ovdep_file, ov));
    std::fputs("2004 6 1 0 0 0.1\n", po.xy_output.ovdep_file.stream);
    ASSERT_TRUE(file_open("w", po.xy_output.gwhead_file, gw));
    po.xy_output.crossings.resize(3);
    project_options_release(po);
    EXPECT_FALSE(po.xy_output.ovdep_file.is_open());
    EXPECT_TRUE(po.xy_output.crossings.empty());
    project_options_release(po);  // and the destructor after it: nothing more is written
  }
  EXPECT_EQ(slurp(folder + "/ov.ts"), "2004 6 1 0 0 0.1\nEND_TS\n");
  EXPECT_EQ(slurp(folder + "/gw.ts"), "END_TS\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "/st.ts"));

  // Clearing the block for a new read leaves a valid empty writer.
  project_options po;
  po.xy_output.mode = 0;
  po.xy_output.points_file = "pts.txt";
  po.soil_nutrient_constants = std::make_unique<double[]>(12);
  project_options_init(po);
  EXPECT_EQ(po.xy_output.mode, -1);
  EXPECT_EQ(po.xy_output.points_file, "");
  EXPECT_FALSE(po.soil_nutrient_constants);
  std::filesystem::remove_all(folder);
}
