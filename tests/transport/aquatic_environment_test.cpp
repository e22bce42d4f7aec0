// The aquatic environment file: the slot order of an ID block, DEFAULT
// blocks, the map lines, the line after NUM_IDS, and the refused files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "run/model_record.h"
#include "support/overland_grid.h"
#include "support/program_runner.h"
#include "transport/transport.h"

namespace {

// Standard output of f().
template <class F>
std::string console_of(F f) {
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// The ten value lines of a block whose slot s holds the value s + 0.5.
std::string full_block() {
  const int lines[10][3] = {{7, 0, 2},  {7, 1, 2},  {4, 14, 2}, {4, 15, 2}, {4, 22, 2},
                            {4, 23, 2}, {7, 30, 2}, {7, 31, 2}, {4, 44, 1}, {4, 48, 1}};
  std::string text;
  for (const auto& l : lines) {
    for (int n = 0; n < l[0]; ++n) text += std::to_string(l[1] + n * l[2]) + ".5 ";
    text += "\n";
  }
  return text;
}

class AquaticEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    status = status_record();
    test_support::overland_grid_fixture spec;
    spec.rows = 2;
    spec.cols = 3;
    rec_ = test_support::make_overland_record(spec);
    r = rec_.get();
    r->rows = 2;
    r->cols = 3;
    r->super_quiet = 1;
    test_support::write_file(dir_.file("ids.asc"),
                             "north: 20\nsouth: 0\neast: 30\nwest: 0\nrows: 2\ncols: 3\n"
                             "1 1 2\n2 2 1\n");
  }
  void TearDown() override { status = status_record(); }

  // Reads a file of the given body (after the header line).
  void read(const std::string& body, const std::string& header = "AQUATIC_ENV_NSM10") {
    env.file = dir_.file("env.txt");
    test_support::write_file(env.file, header + "\n" + body);
    output = console_of([this] { read_aq_env(env, r); });
  }
  std::string ov_line() { return "OV_MAP " + dir_.file("ids.asc") + "\n"; }

  test_support::temp_folder dir_;
  test_support::record_ptr rec_;
  model_record* r = nullptr;
  nsm_aq_env env;
  std::string output;
};

TEST_F(AquaticEnvironment, BlocksFillTheirSlotsInOrder) {
  // The line after NUM_IDS holds an ID and is passed over all the same.
  read(ov_line() + "ST_MAP streams.map\nNUM_IDS 2\n2 passed over\n1\n" + full_block() +
       "\n\n2\nDEFAULT\n");
  ASSERT_EQ(status.code, 0) << output;
  EXPECT_EQ(env.num_ids, 2);
  EXPECT_EQ(env.st_map, "streams.map");
  ASSERT_EQ(env.params.size(), 3u);
  for (int s = 0; s < aq_env_slots; ++s) {
    EXPECT_EQ(env.params[1][s], s + 0.5) << "slot " << s;
    EXPECT_EQ(env.params[2][s], 0.0) << "slot " << s;
  }
  ASSERT_EQ(env.cell_ids.size(), 7u);
  EXPECT_EQ(env.cell_ids[1], 1);
  EXPECT_EQ(env.cell_ids[3], 2);
  EXPECT_EQ(env.cell_ids[6], 1);
  EXPECT_NE(output.find("Reading the aquatic environment file " + env.file + "."),
            std::string::npos);
}

TEST_F(AquaticEnvironment, TwoOverlandMapLinesEndTheMapSearch) {
  read(ov_line() + ov_line() + "ST_MAP streams.map\nNUM_IDS 1\n\n1\nDEFAULT\n");
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(env.st_map, "");
}

TEST_F(AquaticEnvironment, StatusCodesAndTheirTexts) {
  env.file = dir_.file("missing.txt");
  console_of([this] { read_aq_env(env, r); });
  EXPECT_EQ(status.code, 76);
  EXPECT_EQ(status_message(76, status),
            "Error: unable to open the aquatic environment file " + env.file + ".\n");

  status = status_record();
  read("NUM_IDS 1\n", "AQUATIC_ENV_NSM09");
  EXPECT_EQ(status.code, 77);
  EXPECT_NE(status_message(77, status).find(" The header should be : AQUATIC_ENV_NSM10"),
            std::string::npos);

  status = status_record();
  read(ov_line() + "NUM_IDS 2\n\n3\nDEFAULT\n");
  EXPECT_EQ(status.code, 78);
  EXPECT_EQ(status_message(78, status),
            "Error: An index [3] in the aquatic environment table is greater than the\n"
            "number of IDs specified [2]\n");

  // Without a NUM_IDS line every ID is above the count of 0.
  status = status_record();
  read(ov_line() + "1\nDEFAULT\n");
  EXPECT_EQ(status.code, 78);
  EXPECT_EQ(status.value1, 1);
  EXPECT_EQ(status.value2, 0);

  status = status_record();
  read("NUM_IDS 1\n\n1\nDEFAULT\n");
  EXPECT_EQ(status.code, 81);
  EXPECT_EQ(status_message(81, status),
            "Error: Unable to open the overland Aquatic Environment map.\n");
}

TEST_F(AquaticEnvironment, RefusedFilesNameFileAndLine) {
  struct row {
    const char* what;
    std::string body;
    int line;
  };
  std::string short_block = full_block();
  short_block.replace(short_block.find("14.5 "), 5, "");  // third value line one short
  const row table[] = {
      {"a short value line", "NUM_IDS 1\n\n1\n" + short_block, 7},
      {"a block cut by the end",
       "NUM_IDS 1\n\n1\n" + full_block().substr(0, full_block().find("14.5")), 6},
      {"an ID below 1", "NUM_IDS 1\n\n0\nDEFAULT\n", 4},
      // Sized a table of 832 GB and ended the run on an uncaught allocation failure.
      {"a count beyond any table", "NUM_IDS 2000000000\n\n1\nDEFAULT\n", 2},
  };
  for (const row& t : table) {
    status = status_record();
    read(t.body);
    EXPECT_EQ(status.code, 4000) << t.what;
    EXPECT_EQ(status.fatal, 1) << t.what;
    EXPECT_NE(output.find(env.file + ", line " + std::to_string(t.line)), std::string::npos)
        << t.what << ": " << output;
  }
}

}  // namespace

namespace {

// The stream ID map: without an ST_MAP line the matrix stays zero; a named
// map that cannot be read is refused.
TEST(AquaticEnvironmentStreams, UnreadableStreamMapIsRefused) {
  status = status_record();
  test_support::record_ptr rec = test_support::make_overland_record({});
  rec->num_links = 1;
  rec->maxnodes = 2;
  rec->maxnodes_plus1 = 3;
  rec->num_links_alloc = 2;
  rec->nx.alloc(2);
  rec->nx[1] = 2;
  nsm_aq_env env;
  env.file = "env.txt";
  read_aq_env_st_map(rec.get(), env);
  EXPECT_EQ(status.code, 0);
  ASSERT_NE(env.stream_ids.data(), nullptr);
  EXPECT_EQ(env.stream_ids[2][1], 0);

  env.st_map = "no_such_stream.map";
  const std::string out = console_of([&] { read_aq_env_st_map(rec.get(), env); });
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(out.find("no_such_stream.map"), std::string::npos);
  status = status_record();
}

}  // namespace
