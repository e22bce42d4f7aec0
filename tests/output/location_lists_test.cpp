// Output location lists: reading channel-node, cell, sediment, pipe and
// soil-moisture lists, an early end of file, and positions outside the grid.
#include <string>

#include "channel/channel.h"
#include "output/output.h"
#include "output_fixture.h"

namespace {

class LocationLists : public output_test::output_record {
 protected:
  struct channel_entry {
    const char* list;
    const char* refusal;  // "" when the list is taken; "%s" stands for the list file's path
  };
  // Reads each entry through the hydrograph, groundwater-flux and sediment
  // lists: a taken list holds `taken` locations, a refused one stops with
  // "Error: <list> <refusal>" and holds none.
  void check_channel_lists(const std::vector<channel_entry>& entries, int taken) {
    struct list_case {
      const char* what;
      file_handle model_record::*file;
      int* flag;
      void (*reader)(model_record*);
      int* count;
    };
    const list_case lists[] = {
        {"hydrograph", &model_record::hyd_location_file, &rec->in_hyd_location_flag,
         read_hyd_locations, &rec->num_hyd_locations},
        {"groundwater flux", &model_record::gwflux_location_file, &rec->in_gwflux_location_flag,
         read_gwflux_locations, &rec->num_gwflux_locations},
        {"sediment", &model_record::sed_location_file, &rec->in_sed_loc_flag, read_sed_locations,
         &rec->num_sed_locations},
    };
    for (const list_case& c : lists) {
      *c.flag = 1;
      for (const channel_entry& e : entries) {
        SCOPED_TRACE(std::string(c.what) + ": " + e.list);
        const std::string path = open_in(rec->*c.file, "net.loc", e.list);
        testing::internal::CaptureStdout();
        c.reader(rec);
        const std::string out = testing::internal::GetCapturedStdout();
        if (*e.refusal == '\0') {
          EXPECT_EQ(status.code, 0) << out;
          EXPECT_EQ(*c.count, taken);
        } else {
          std::string refusal = e.refusal;
          refusal.replace(refusal.find("%s"), 2, path);
          EXPECT_NE(out.find("Error: " + std::string(c.what) + " " + refusal), std::string::npos)
              << out;
          EXPECT_EQ(status.code, 4000);
          EXPECT_EQ(*c.count, 0);
        }
        status = status_record();
        file_close(rec->*c.file);
      }
      *c.flag = 0;
    }
  }
};

TEST_F(LocationLists, HydrographListIsReadFreeFormAndClosed) {
  rec->in_hyd_location_flag = 1;
  open_in(rec->hyd_location_file, "hyd.loc", "2\n3 5\n7\n1\n");
  setup_channels(rec);  // the channel set-up reads the lists that follow the channel input
  EXPECT_EQ(status.code, 0);
  ASSERT_EQ(rec->num_hyd_locations, 2);
  EXPECT_EQ(rec->hlink[1], 3);
  EXPECT_EQ(rec->hnode[1], 5);
  EXPECT_EQ(rec->hlink[2], 7);
  EXPECT_EQ(rec->hnode[2], 1);
  EXPECT_FALSE(rec->hyd_location_file.is_open());
}

TEST_F(LocationLists, EarlyEndOfFileStopsWithTheFileName) {
  struct list_case {
    const char* what;
    file_handle model_record::*file;
    int* flag;
    void (*reader)(model_record*);
  };
  const list_case cases[] = {
      {"hydrograph", &model_record::hyd_location_file, &rec->in_hyd_location_flag, read_hyd_locations},
      {"groundwater flux", &model_record::gwflux_location_file, &rec->in_gwflux_location_flag,
       read_gwflux_locations},
      {"pipe nodes", &model_record::superlink_node_loc_file, &rec->superlink_node_location_flag,
       read_sl_node_locations},
  };
  for (const list_case& c : cases) {
    *c.flag = 1;
    const std::string path = open_in(rec->*c.file, "short.loc", "3\n1 2\n4 5\n\n\n\n\n");
    testing::internal::CaptureStdout();
    c.reader(rec);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "End of file reached in file " + path + ", exiting\n") << c.what;
    EXPECT_EQ(status.code, 4000) << c.what;
    status = status_record();
    file_close(rec->*c.file);
  }
}

TEST_F(LocationLists, CellListFindsCellNumbersAndRefusesPositionsOffTheGrid) {
  rec->in_celldepdis_location_flag = 1;
  open_in(rec->depdis_location_file, "cells.loc", "3\n2 3\n1 1\n3 1\n");
  testing::internal::CaptureStdout();
  read_celldepdis_locations(rec);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.code, 0);
  ASSERT_EQ(rec->num_depdis_locations, 3);
  EXPECT_EQ(rec->gnumlocater[1], 5);  // row 2, column 3
  EXPECT_EQ(rec->gnumlocater[2], 0);  // outside the watershed: no console line
  EXPECT_EQ(rec->gnumlocater[3], 6);
  EXPECT_EQ(out, "2  3   5 \n3  1   6 \n");

  const std::string path = open_in(rec->depdis_location_file, "off.loc", "1\n4 2\n");
  testing::internal::CaptureStdout();
  read_celldepdis_locations(rec);
  const std::string refused = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(refused.find("lies outside the grid of 3 rows and 3 columns"), std::string::npos) << refused;
  EXPECT_NE(refused.find(path), std::string::npos);
}

TEST_F(LocationLists, SedimentListStartsTheSedimentLocationOutput) {
  rec->in_sed_loc_flag = 1;
  rec->chan_sediment_flag = 1;
  open_in(rec->sed_location_file, "sed.loc", "2\n1 4\n12 3\n");
  open_out(rec->out_sed_file, "sed.out");
  read_sed_locations(rec);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(read_back(rec->out_sed_file), "2\n   1    4\n  12    3\n");
  // Without channel sediment transport the list is not read.
  rec->chan_sediment_flag = 0;
  rec->num_sed_locations = 0;
  open_in(rec->sed_location_file, "sed2.loc", "1\n1 1\n");
  read_sed_locations(rec);
  EXPECT_EQ(rec->num_sed_locations, 0);
}

// Locations on the channel network (hydrograph, groundwater flux and
// sediment) and on the pipe network name what the networks hold; any other
// entry is refused with the file and the entry, never read as zeros.
TEST_F(LocationLists, LocationsOffTheNetworksAreRefused) {
  // Link 1: a trapezoid of three computational nodes; link 2: a lake.
  rec->chan_explic = 1;
  rec->chan_sediment_flag = 1;
  rec->num_links = 2;
  rec->ltype.alloc(3);
  rec->og_nx1.alloc(3);
  rec->ltype[1] = 4;
  rec->ltype[2] = 32;
  rec->og_nx1[1] = 3;
  rec->og_nx1[2] = 1;
  check_channel_lists(
      {{"3\n1 1\n1 3\n2 1\n", ""},
       {"2\n1 3\n1 4\n",
        "location 2 (link 1, node 4) of the location file %s lies outside link 1, whose "
        "computational nodes are 1 to 3, exiting\n"},
       {"1\n1 0\n", "location 1 (link 1, node 0) of the location file %s lies outside link 1"},
       {"1\n3 1\n",
        "location 1 (link 3, node 1) of the location file %s lies outside the channel network of "
        "2 links, exiting\n"}},
      3);

  // A message with the list file's path in place of its "%s".
  const auto with_path = [](std::string text, const std::string& path) {
    return text.replace(text.find("%s"), 2, path);
  };

  // Pipe network: three junctions; superlink 1 of two pipes (nodes 1..3),
  // superlink 2 of three (nodes 1..4).
  rec->storm_sewer_flag = 1;
  rec->n_sjunc = 3;
  rec->num_superlinks = 2;
  rec->nnodes.alloc(3);
  rec->nnodes[1] = 2;
  rec->nnodes[2] = 3;
  const struct {
    file_handle model_record::*file;
    int* flag;
    void (*reader)(model_record*);
    int* count;
    const char* list;
    const char* refusal;
  } pipes[] = {
      {&model_record::superlink_junc_loc_file, &rec->superlink_junc_location_flag,
       read_sjunc_locations, &rec->num_sjunc_locations, "2\n1\n3\n", ""},
      {&model_record::superlink_junc_loc_file, &rec->superlink_junc_location_flag,
       read_sjunc_locations, &rec->num_sjunc_locations, "2\n1\n4\n",
       "Error: pipe junction location 2 (junction 4) of the location file %s lies outside the "
       "pipe network of 3 junctions, exiting\n"},
      {&model_record::superlink_node_loc_file, &rec->superlink_node_location_flag,
       read_sl_node_locations, &rec->num_sl_node_locations, "2\n1 3\n2 4\n", ""},
      {&model_record::superlink_node_loc_file, &rec->superlink_node_location_flag,
       read_sl_node_locations, &rec->num_sl_node_locations, "2\n2 4\n1 4\n",
       "Error: pipe node location 2 (superlink 1, node 4) of the location file %s lies outside "
       "superlink 1, whose nodes are 1 to 3, exiting\n"},
      {&model_record::superlink_node_loc_file, &rec->superlink_node_location_flag,
       read_sl_node_locations, &rec->num_sl_node_locations, "1\n3 1\n",
       "Error: pipe node location 1 (superlink 3, node 1) of the location file %s lies outside "
       "the pipe network of 2 superlinks, exiting\n"},
  };
  for (const auto& c : pipes) {
    SCOPED_TRACE(c.list);
    *c.flag = 1;
    const std::string path = open_in(rec->*c.file, "pipe.loc", c.list);
    c.reader(rec);
    ASSERT_EQ(status.code, 0);
    testing::internal::CaptureStdout();
    check_pipe_locations(rec);  // once the pipe network is read
    const std::string out = testing::internal::GetCapturedStdout();
    if (*c.refusal == '\0') {
      EXPECT_EQ(status.code, 0) << out;
      EXPECT_EQ(*c.count, 2);
    } else {
      EXPECT_EQ(out, with_path(c.refusal, path));
      EXPECT_EQ(status.code, 4000);
      EXPECT_EQ(*c.count, 0);
    }
    status = status_record();
    file_close(rec->*c.file);
    *c.flag = 0;
  }
}

// A structure link carries its discharge at its two nodes and a lake link its
// values at its one node: a location on any other node of such a link would
// be written as zeros, and is refused like one off a channel link.
TEST_F(LocationLists, LocationsOnLakeAndStructureLinksNameTheirNodes) {
  // Link 1: a trapezoid of two computational nodes into lake link 2, which
  // drains through structure link 3.
  rec->chan_explic = 1;
  rec->chan_sediment_flag = 1;
  rec->num_links = 3;
  rec->ltype.alloc(4);
  rec->og_nx1.alloc(4);
  rec->ltype[1] = 4;
  rec->ltype[2] = 32;
  rec->ltype[3] = 64;
  rec->og_nx1[1] = 2;
  rec->og_nx1[2] = 1;
  rec->og_nx1[3] = 2;
  const char* structure = " lies outside structure link 3, whose nodes are 1 to 2";
  const char* lake = " lies outside lake link 2, whose one node is 1";
  const std::string refused[][2] = {
      {"1\n3 7\n", "location 1 (link 3, node 7) of the location file %s" + std::string(structure)},
      {"1\n3 3\n", "location 1 (link 3, node 3) of the location file %s" + std::string(structure)},
      {"1\n3 0\n", "location 1 (link 3, node 0) of the location file %s" + std::string(structure)},
      {"1\n2 0\n", "location 1 (link 2, node 0) of the location file %s" + std::string(lake)},
      {"1\n2 2\n", "location 1 (link 2, node 2) of the location file %s" + std::string(lake)},
  };
  std::vector<channel_entry> entries = {{"4\n2 1\n3 1\n3 2\n1 2\n", ""}};
  for (const auto& r : refused) entries.push_back({r[0].c_str(), r[1].c_str()});
  check_channel_lists(entries, 4);
}

TEST_F(LocationLists, RichardsSoilMoistureListSelectsNodes) {
  rec->in_theta_location_flag = 1;
  rec->inf_richards = 1;
  rec->rows = rec->cols = 3;
  open_in(rec->theta_location_file, "theta.loc", "1 2\n3 3 2\n3\n5\n");
  read_theta_locations(rec);
  EXPECT_EQ(status.code, 0);
  ASSERT_EQ(rec->num_theta_locations, 1);
  EXPECT_EQ(rec->cell_loc[1], 8);
  EXPECT_EQ(rec->cell_num[1], 2);
  EXPECT_EQ(rec->theta_nodes[1][1], 3);
  EXPECT_EQ(rec->theta_nodes[1][2], 5);
  EXPECT_TRUE(rec->theta_location_file.is_open());  // stays open until the end of the run

  // More nodes than the first line allows are refused, not written past the table.
  file_close(rec->theta_location_file);
  open_in(rec->theta_location_file, "theta2.loc", "1 1\n2 2 3\n1\n2\n3\n");
  testing::internal::CaptureStdout();
  read_theta_locations(rec);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(out.find("lists 3 Richards nodes, more than the 1"), std::string::npos) << out;

  // Columns of six nodes: a node outside them is refused rather than read
  // outside the column tables.
  rec->richards_max_nodes = 6;
  for (const int node : {7, 0, -1, 6}) {
    SCOPED_TRACE(node);
    status = status_record();
    file_close(rec->theta_location_file);
    const std::string path = open_in(rec->theta_location_file, "theta3.loc",
                                     "1 1\n3 3 1\n" + std::to_string(node) + "\n");
    testing::internal::CaptureStdout();
    read_theta_locations(rec);
    const std::string text = testing::internal::GetCapturedStdout();
    if (node == 6) {
      EXPECT_EQ(status.code, 0) << text;
      EXPECT_EQ(rec->theta_nodes[1][1], 6);
      continue;
    }
    EXPECT_EQ(status.code, 4000);
    EXPECT_EQ(rec->num_theta_locations, 0);
    EXPECT_NE(text.find("location 1 of the soil moisture location file " + path +
                        " lists Richards node " + std::to_string(node) +
                        ", outside the soil columns' nodes 1 to 6"),
              std::string::npos)
        << text;
  }
}

// Counts beyond what the list file can hold are refused at their line
// before any list is sized; a Richards node count is only a limit, and the
// node table takes the longest list the file holds.
TEST_F(LocationLists, CountsBeyondTheFileAreRefusedBeforeAnyListIsSized) {
  struct count_case {
    const char* what;
    file_handle model_record::*file;
    int* flag;
    void (*reader)(model_record*);
  };
  const count_case cases[] = {
      {"hydrograph", &model_record::hyd_location_file, &rec->in_hyd_location_flag,
       read_hyd_locations},
      {"pipe junctions", &model_record::superlink_junc_loc_file,
       &rec->superlink_junc_location_flag, read_sjunc_locations},
      {"soil moisture", &model_record::theta_location_file, &rec->in_theta_location_flag,
       read_theta_locations},
  };
  rec->rows = rec->cols = 3;
  for (const count_case& c : cases) {
    *c.flag = 1;
    const std::string path = open_in(rec->*c.file, "big.loc", "2000000000\n1 2\n");
    testing::internal::CaptureStdout();
    c.reader(rec);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error: the count 2000000000 on line 1 of the location file " + path +
                       " gives more locations than the rest of the file can hold, exiting\n")
        << c.what;
    EXPECT_EQ(status.code, 4000) << c.what;
    status = status_record();
    file_close(rec->*c.file);
    *c.flag = 0;
  }

  rec->in_theta_location_flag = 1;
  rec->inf_richards = 1;
  open_in(rec->theta_location_file, "nodes.loc", "1 2000000000\n3 3 2\n3\n5\n");
  read_theta_locations(rec);
  EXPECT_EQ(status.code, 0);
  ASSERT_NE(rec->theta_nodes, nullptr);
  EXPECT_EQ(rec->theta_nodes[1][2], 5);
}

TEST_F(LocationLists, PlainSoilMoistureAndPipeJunctionLists) {
  rec->in_theta_location_flag = 1;
  open_in(rec->theta_location_file, "theta.loc", "2\n1 1\n2 2\n");
  read_theta_locations(rec);
  ASSERT_EQ(rec->num_theta_locations, 2);
  EXPECT_EQ(rec->cell_loc[1], 0);
  EXPECT_EQ(rec->cell_loc[2], 4);

  rec->superlink_junc_location_flag = 1;
  open_in(rec->superlink_junc_loc_file, "junc.loc", "2 7 9");
  read_sjunc_locations(rec);
  ASSERT_EQ(rec->num_sjunc_locations, 2);
  EXPECT_EQ(rec->sjunc[1], 7);
  EXPECT_EQ(rec->sjunc[2], 9);
  EXPECT_EQ(status.code, 0);
}

}  // namespace
