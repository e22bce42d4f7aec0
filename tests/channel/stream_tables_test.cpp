// Stream mapping tables: section keywords, per-node values through the
// stream index map, the stream map's refusals and the availability check.
#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel/stream_tables.h"
#include "input/mapping_table_fixture.h"

namespace {

// Fixture for reading stream mapping tables: it fixes a small network, writes a table that points
// at a link-to-id map, and keeps what the last read printed. Links and nodes count from 1, so row
// 0 and column 0 of each value array are unused padding.
class StreamTables : public MappingTableTest {
 protected:
  // Three links of 2, 0 and 3 nodes; the largest node count is 3.
  static constexpr int links = 3;
  static constexpr int max_nodes = 3;
  // Indexed by link number; entry 0 is a filler. Link 2 is empty on purpose, to show that a link
  // without nodes still uses up an entry of the map.
  const int nodes[links + 1] = {0, 2, 0, 3};
  // The row stride is max_nodes + 1 = 4, so link 3, node 3 is element 15, the last of the 16
  // allocated.
  static int at(int link, int node) { return link * (max_nodes + 1) + node; }

  // The return code comes out through r because the call runs inside the capture; console_ is
  // overwritten by each read.
  int read(const stream_destinations& dest, const std::string& path, int kind) {
    int r = 0;
    console_ = captured([&] { r = read_stream_mapping_table(dest, path, kind, links, max_nodes, nodes); });
    return r;
  }
  // Only ids 1 and 4 have rows, and NSM_P is the only section, so asking for any other kind finds
  // no entries.
  std::string table(const std::string& map) {
    return "TORVA_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP " + map +
           " \"reaches\"\nNSM_P \"reaches\"\nNUM_IDS 2\nID DESC A B C\n" + row(1, "0.1 0.2 0.3") +
           row(4, "4.1 4.2 4.3");
  }
  std::string console_;
};

// NSM_OT is enough for kind 5 but NSM_O is not, and ROUGH is too short for ROUGHNESS. Text after
// the compared part does not matter, as ST_INDEX_ANY shows.
TEST_F(StreamTables, SectionKeywordsAreComparedOverTheirOwnLength) {
  struct keyword_case {
    const char* line;
    int kind;
  } cases[] = {{"ROUGHNESS x", 1}, {"NSM_N x", 2},        {"NSM_P x", 3},    {"NSM_C x", 4},
               {"NSM_OTHER x", 5}, {"NSM_OT x", 5},       {"DISPERSE x", 6}, {"NUM_IDS 3", 37},
               {"ST_INDEX_MAP a b", 38}, {"ST_INDEX_ANY", 38}, {"NSM_O x", 0},  {"ROUGH", 0}};
  for (const keyword_case& c : cases) EXPECT_EQ(stream_table_kind(c.line), c.kind) << c.line;
  EXPECT_EQ(stream_table_keyword(5), "NSM_OTH (Stream)");
}

TEST_F(StreamTables, EveryNodeOfALinkTakesTheRowOfTheLinkId) {
  // Link 2 has no nodes but still consumes its value; ids spread over lines.
  write("reaches.map", "STREAM_MAP\nNLINKS 3\n4\n1\n\n 4\n");
  // The map gives link 1 id 4, link 2 id 1 and link 3 id 4, so the values of id 1 must appear
  // nowhere.
  const std::string path = write("st.cmt", table(dir_.file("reaches.map")));
  std::vector<double> a((links + 1) * (max_nodes + 1), -1.0), c = a;
  // The null second destination skips column B without shifting the others: c still receives
  // column C, 4.3.
  ASSERT_EQ(read({a.data(), nullptr, c.data()}, path, 3), 1) << console_;
  for (int node = 1; node <= 2; ++node) {
    EXPECT_DOUBLE_EQ(a[at(1, node)], 4.1);
    EXPECT_DOUBLE_EQ(c[at(1, node)], 4.3);
  }
  for (int node = 1; node <= 3; ++node) EXPECT_DOUBLE_EQ(a[at(3, node)], 4.1);
  EXPECT_DOUBLE_EQ(a[at(1, 3)], -1.0);  // beyond the link's nodes
  // The fill of -1 survives, so id 1's value 0.1 was not stored for the empty link.
  EXPECT_DOUBLE_EQ(a[at(2, 1)], -1.0);

  // Real values per link (type 2) straight into the flat layout.
  std::vector<double> flat((links + 1) * (max_nodes + 1), 0.0);
  // Success is 0 here, whereas read_stream_mapping_table gives 1. The 7 belongs to the empty link
  // 2 and is dropped, leaving 2.25 for link 3.
  EXPECT_EQ(read_stream_map(flat.data(), write("v.map", "STREAM_MAP\nNLINKS 3\n0.5 7 2.25\n"),
                            links, max_nodes, nodes, nullptr, 2),
            0);
  EXPECT_DOUBLE_EQ(flat[at(1, 2)], 0.5);
  EXPECT_DOUBLE_EQ(flat[at(3, 3)], 2.25);
  EXPECT_DOUBLE_EQ(flat[at(2, 1)], 0.0);
}

TEST_F(StreamTables, RefusedStreamMapsReportTheirCodes) {
  const std::string map = dir_.file("reaches.map");
  const std::string path = write("st.cmt", table(map));
  struct refusal {
    const char* map_text;  // null: no map file
    std::string message;
  } cases[] = {
      {nullptr, "Unable to open stream map file " + map + "\n"},
      {"STREAM_MAPS\nNLINKS 3\n1 1 1\n", ""},
      {"ST_MAP\nNLINKS 3\n1 1 1\n", "Stream map file does not use correct header (file: " + map},
      {"STREAM_MAP\nNLINKS 2\n1 1\n", "does not match channel input file (file: " + map + ")\n"},
      {"STREAM_MAP\nNLINKS 3\n1 1\n", "Error reading data from stream map file."},
      {"STREAM_MAP\nNLINKS 3\n1 x 1\n", "Error reading data from stream map file."},
  };
  for (const refusal& c : cases) {
    // Cleared for each case, so that a fatal flag left by an earlier refusal cannot satisfy the
    // check below.
    status = status_record{};
    // Removes the previous case's map, so a null map_text really means a missing file.
    std::remove(map.c_str());
    if (c.map_text != nullptr) write("reaches.map", c.map_text);
    std::vector<double> a((links + 1) * (max_nodes + 1), 0.0);
    const int r = read({a.data()}, path, 3);
    if (c.message.empty()) {  // STREAM_MAP is compared over its 10 characters
      EXPECT_EQ(r, 1) << console_;
      continue;
    }
    EXPECT_EQ(r, 0) << c.message;
    EXPECT_TRUE(has_text(console_, c.message)) << console_;
    EXPECT_EQ(status.fatal, 1);
  }
  status = status_record{};
  std::vector<double> a((links + 1) * (max_nodes + 1), 0.0);
  // Kind 2 is NSM_N, which this table lacks; the read stops before the map matters.
  EXPECT_EQ(read({a.data()}, path, 2), 0);
  EXPECT_TRUE(has_text(console_, "no entries found in table NSM_N (Stream) (NUM_IDS is 0)"));
  EXPECT_EQ(read({a.data()}, dir_.file("none.cmt"), 3), 0);
  EXPECT_TRUE(has_text(console_, "Unable to open Mapping Table file: " + dir_.file("none.cmt")));
}

// NSM_N uses map r, which exists, and has its row. DISPERSION names map g, whose file is not
// written here, and has no rows, so it is reported as N although its keyword is present.
TEST_F(StreamTables, CheckShowsEachSectionFromItsOwnLine) {
  write("reaches.map", "STREAM_MAP\nNLINKS 3\n1 1 1\n");
  const std::string path =
      write("st.cmt", "TORVA_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP " + dir_.file("reaches.map") +
                          " r\nST_INDEX_MAP gone.map g\nNSM_N r\nNUM_IDS 1\nhdr\n" +
                          row(1, "1 2 3 4") + "DISPERSION g\nNUM_IDS 1\n");
  // Starting from -1 shows that every entry is written, including the zeros for absent sections;
  // kind k lands in avail[k - 1].
  int avail[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_EQ(captured([&] { check_stream_mapping_tables(path, avail, 0); }),
            "\nChecking stream mapping table file...\n"
            "  Roughness..........................N\n"
            "  NSM Nitrogen.......................Y\n"
            "  NSM Phosphorus.....................N\n"
            "  NSM Carbon.........................N\n"
            "  NSM Other..........................N\n"
            "  Dispersion.........................N\n");
  EXPECT_EQ(std::vector<int>(avail, avail + 6), (std::vector<int>{0, 1, 0, 0, 0, 0}));
  // A last argument of 1 silences the report.
  EXPECT_EQ(captured([&] { check_stream_mapping_tables(path, avail, 1); }), "");
}

}  // namespace
