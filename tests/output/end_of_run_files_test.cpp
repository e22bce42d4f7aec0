// Files finished at the end of a run: the calibration line, the saturated-
// source map, hotstart maps that the grid reader reads back, the required
// maps that stop the step, the dataset end markers and the channel hotstart
// lists with and without channel lakes.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/base.h"
#include "input/input.h"
#include "output/output.h"
#include "output_fixture.h"

namespace {

using output_test::format;
using output_test::slurp;

class EndOfRunFiles : public output_test::output_record {
 protected:
  void SetUp() override {
    output_record::SetUp();
    rec->grid_rows = 3;
    rec->grid_cols = 3;
    rec->grid_north = 230.0;
    rec->grid_south = 200.0;
    rec->grid_east = 130.0;
    rec->grid_west = 100.0;
    set_output_dir(dir_.path());
  }
  void TearDown() override {
    reset_file_folders();
    output_record::TearDown();
  }
  // Reads a map in the project's grid form back into values[1..n].
  void read_map(const std::string& name, double* values) {
    file_handle f;
    ASSERT_TRUE(file_open("r", f, dir_.file(name)));
    double north = 0, south = 0, east = 0, west = 0;
    int rows = 0, cols = 0;
    read_grid_map(f, name, 1, north, south, east, west, rows, cols, rec->mask, values, nullptr,
                  nullptr, 3, 3, 1);
    file_close(f);
    EXPECT_EQ(status.code, 0);
  }
  bool exists(const std::string& name) {
    file_handle f;
    const bool open = file_open("r", f, dir_.file(name));
    if (open) file_close(f);
    return open;
  }
};

TEST_F(EndOfRunFiles, CalibrationLineGivesTheOutletVolumeInTheUnitsOfTheRun) {
  for (int cfs : {0, 1}) {
    rec->optimize_flag = 1;
    rec->qout_cfs = cfs;
    rec->event_num = 2;
    rec->vol_discharge = 1000.0;
    const std::string path = open_out(rec->optimize_file, "optimize");
    write_end_of_run_files(rec);
    EXPECT_FALSE(rec->optimize_file.is_open());
    EXPECT_EQ(slurp(path), format("%d %13lf\n", 3, cfs ? 35320.0 : 1000.0)) << cfs;
  }
}

TEST_F(EndOfRunFiles, SaturatedSourceMapAndHotstartMapsReadBack) {
  const int n = rec->num_active_cells;
  rec->exfiltration_flag = 1;
  rec->yes_exfil.alloc(n);
  for (int i = 1; i <= n; ++i) rec->yes_exfil[i] = i % 2;
  rec->project_options.write_ov_hotstart_flag = 1;
  rec->project_options.write_ov_hotstart = "ov_hot";
  rec->project_options.write_sm_hotstart_flag = 1;
  rec->project_options.write_sm_hotstart = "sm_hot";
  rec->surface_soil_moisture.alloc(n);
  for (int i = 1; i <= n; ++i) {
    rec->ov_depth[i] = 0.0123456 * i;
    rec->surface_soil_moisture[i] = 0.2 + 0.01 * i;
  }
  write_end_of_run_files(rec);
  EXPECT_EQ(status.code, 0);
  // "0 " outside the mask (row 1, column 1), the cell's value inside it.
  EXPECT_EQ(slurp(dir_.file("satsource_file")),
            "north:    230.00\nsouth:    200.00\neast:    130.00\nwest:    100.00\n"
            "rows:     3\ncols:     3\n0 1 0 \n1 0 1 \n0 1 0 \n");
  owning_array<double> got;
  got.alloc(n);
  read_map("ov_hot", got.data());
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(got[i], rec->ov_depth[i], 1e-6) << i;
  read_map("sm_hot", got.data());
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(got[i], rec->surface_soil_moisture[i], 1e-6) << i;
}

TEST_F(EndOfRunFiles, ARequiredMapThatCannotBeOpenedStopsTheStep) {
  const int n = rec->num_active_cells;
  // The adjusted elevation map goes into a folder that does not exist: the
  // saturated-source and overland hotstart maps after it are not written.
  rec->adjust_elev_flag = 1;
  rec->project_options.adjust_elev = dir_.file("missing/adjusted");
  rec->exfiltration_flag = 1;
  rec->yes_exfil.alloc(n);
  rec->project_options.write_ov_hotstart_flag = 1;
  rec->project_options.write_ov_hotstart = "ov_hot";
  write_end_of_run_files(rec);
  EXPECT_EQ(status.code, 4000);
  EXPECT_TRUE(status.fatal);
  EXPECT_FALSE(exists("ov_hot"));
  EXPECT_FALSE(exists("satsource_file"));

  // An optional map that cannot be opened only prints; the step goes on.
  status = status_record();
  rec->adjust_elev_flag = 0;
  rec->gw_simulation = 1;
  rec->water_table_elev.alloc(n);
  rec->project_options.write_ov_hotstart = dir_.file("missing/ov_hot");
  rec->project_options.write_sm_hotstart_flag = 1;
  rec->project_options.write_sm_hotstart = "sm_hot";
  rec->surface_soil_moisture.alloc(n);
  write_end_of_run_files(rec);
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(exists("hotstart_file"));
  EXPECT_TRUE(exists("sm_hot"));
}

TEST_F(EndOfRunFiles, DatasetsEndWithTheirMarkerUnlessTheChannelsDrain) {
  struct marker_case {
    int binary, chan_drain;
    std::string expected;
  } cases[] = {
      {0, 0, "ENDDS\n"},
      {1, 0, std::string("\xd2\0\0\0", 4)},
      {0, 1, ""},
  };
  for (const marker_case& c : cases) {
    rec->map_dataset_output = 1;
    rec->map_dataset_binary = c.binary;
    rec->chan_drain = c.chan_drain;
    rec->depth_flag = 1;
    rec->discharge_flag = 0;
    const std::string depth = open_out(rec->depth_map_file, "depth_ds");
    const std::string discharge = open_out(rec->discharge_map_file, "discharge_ds");
    write_end_of_run_files(rec);
    EXPECT_EQ(read_back(rec->depth_map_file), c.expected) << c.binary << c.chan_drain;
    EXPECT_EQ(read_back(rec->discharge_map_file), "") << "a dataset that is off";
  }
}

TEST_F(EndOfRunFiles, ChannelHotstartListsLeaveOutStructureAndLakeLinks) {
  // Four links of two nodes: 1 plain, 2 structure, 3 lake, 4 trapezoid taken
  // over by a lake (bits 4 and 128).
  rec->num_links = 4;
  rec->og_num_links = 4;
  rec->num_links_alloc = 5;
  rec->maxnodes_plus1 = 3;
  rec->ltype.alloc(5);
  rec->nx.alloc(5);
  rec->yp.alloc(4, 6);
  rec->stream_flow.alloc(4, 6);
  const int types[] = {0, 4, 64, 32, 4 | 128};
  for (int l = 1; l <= 4; ++l) {
    rec->ltype[l] = types[l];
    rec->nx[l] = 2;
    for (int j = 1; j <= 2; ++j) {
      rec->yp[j][l] = 10.0 * l + j;
      rec->stream_flow[j][l] = 0.5 * l + j;
    }
  }
  rec->chan_hotstart_write = 1;
  auto lists = [&](std::initializer_list<int> links) {
    std::string stage, flow;
    for (int l : links)
      for (int j = 1; j <= 2; ++j) {
        stage += format("%d %d %lf \n", j, l, 10.0 * l + j);
        flow += format("%d %d %lf\n", j, l, 0.5 * l + j);
      }
    return std::make_pair(stage, flow);
  };
  for (int lakes : {0, 1}) {
    rec->chan_lake_flag = lakes;
    open_out(rec->chan_depth_out_file, "stage");
    open_out(rec->chan_discharge_out_file, "flow");
    write_end_of_run_files(rec);
    const auto expected = lakes ? lists({1}) : lists({1, 3, 4});
    EXPECT_EQ(read_back(rec->chan_depth_out_file), expected.first) << lakes;
    EXPECT_EQ(read_back(rec->chan_discharge_out_file), expected.second) << lakes;
  }

  // A run's end with lakes holding nodes: link 1 was built with two nodes and
  // the lake holds its second; link 4 is taken whole. The reader takes a line
  // for every node the links were built with, so the held ones are listed
  // too, dry at their beds (cut down to six decimals) with no flow.
  rec->chan_lake_flag = 1;
  rec->og_nx1.alloc(5);
  rec->bel.alloc(4, 6);
  for (int l = 1; l <= 4; ++l) {
    rec->og_nx1[l] = 2;
    for (int j = 1; j <= 2; ++j) rec->bel[j][l] = 9.0 * l + j + 0.1234567;
  }
  rec->nx[1] = 1;
  rec->yp[2][1] = rec->stream_flow[2][1] = 0.0;
  rec->nx[4] = 0;
  open_out(rec->chan_depth_out_file, "stage");
  open_out(rec->chan_discharge_out_file, "flow");
  write_end_of_run_files(rec);
  EXPECT_EQ(read_back(rec->chan_depth_out_file),
            "1 1 11.000000 \n2 1 11.123456 \n1 4 37.123456 \n2 4 38.123456 \n");
  EXPECT_EQ(read_back(rec->chan_discharge_out_file),
            "1 1 1.500000\n2 1 0.000000\n1 4 0.000000\n2 4 0.000000\n");
}

TEST_F(EndOfRunFiles, KvoFileIsWrittenFromTheClosedOutletHydrograph) {
  std::snprintf(rec->hyd_out_file_name, sizeof rec->hyd_out_file_name, "%s",
                dir_.file("outlet").c_str());
  std::snprintf(rec->kvo_hydro_file_name, sizeof rec->kvo_hydro_file_name, "%s",
                dir_.file("kvo").c_str());
  ASSERT_TRUE(file_open("w", rec->hyd_out_file, rec->hyd_out_file_name));
  // Still in the buffer of the open file when the end of the run comes.
  std::fputs("0 1.25\n1 2.5\n", rec->hyd_out_file.stream);
  rec->kvo_hydro_flag = 1;
  rec->start_yyyymmdd = 20000501;
  rec->start_hhmm = 600;
  rec->hyd_freq_steps = 5;
  rec->hyd_lines_written = 2;
  write_end_of_run_files(rec);
  EXPECT_FALSE(rec->hyd_out_file.is_open());
  EXPECT_FALSE(rec->kvo_hydro_file.is_open());
  EXPECT_EQ(slurp(dir_.file("kvo")), "TORVANA_KVO_HYDROGRAPH_FILE\n0\n20000501\n600\n5\n2\n" +
                                         format("%11.4lf %11.4lf ", 1.25, 2.5));
}

TEST_F(EndOfRunFiles, NothingIsWrittenAfterARunThatStoppedOnAnError) {
  rec->exfiltration_flag = 1;
  rec->yes_exfil.alloc(rec->num_active_cells);
  status.fatal = 1;
  write_end_of_run_files(rec);
  EXPECT_FALSE(exists("satsource_file"));
}

}  // namespace
