// Link/node files: the header's interval and record count, the stream records
// of channel, lake and lake-shortened links in the plain, difference and ratio
// forms, the sediment-flux sums, the pipe records of flows and heads (also in
// the input numbering of a refined network) and the constituent writers.
#include <fstream>
#include <string>

#include "output/output.h"
#include "transport/transport.h"
#include "output_fixture.h"

namespace {

using output_test::format;
using output_test::slurp;

// Three links of up to three nodes: link 1 a channel of 3 nodes, link 2 a
// lake, link 3 a channel of 3 input nodes whose last node the lake took.
class LinkNode : public output_test::output_record {
 protected:
  void SetUp() override {
    output_record::SetUp();
    rec->num_links = 3;
    rec->maxnodes_plus1 = 4;
    for (auto* a : {&rec->nx, &rec->og_nx1, &rec->nx1, &rec->ltype, &rec->lake2link})
      a->alloc(4);
    const int nx[4] = {0, 3, 0, 2}, og[4] = {0, 3, 0, 3}, type[4] = {0, 4, 32, 4};
    for (int i = 1; i <= 3; ++i) {
      rec->nx[i] = rec->nx1[i] = nx[i];
      rec->og_nx1[i] = og[i];
      rec->ltype[i] = type[i];
    }
    rec->lake2link[2] = 1;
    rec->num_lakes = 1;
    rec->lake_wse.alloc(1);
    rec->lake_wse[1] = 101.25;
    for (auto* a : {&rec->yp, &rec->bel, &rec->stream_flow, &rec->stream_area}) a->alloc(4, 4);
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) {
        rec->bel[j][i] = 99.0 + j;
        rec->yp[j][i] = rec->bel[j][i] + 0.125 * i;
        rec->stream_flow[j][i] = 0.5 * j * i;
        rec->stream_area[j][i] = 2.0;
      }
    rec->stream_area[2][1] = 1e-8;
    rec->chan_explic = 1;
  }
  // Expected line of a channel link: the count and its values (no data beyond nx).
  static std::string link_line(int count, int nx, double (*value)(int)) {
    std::string s = format("%d   ", count);
    for (int j = 1; j <= count; ++j)
      s += j > nx ? std::string("0  -999.999   ") : format("1  %6.5lf   ", value(j));
    return s + "\n";
  }
};

TEST_F(LinkNode, HeaderIntervalAndRecordCount) {
  rec->timestep = 60.0;
  rec->hyd_freq_steps = 15;  // HYD_FREQ 15 minutes
  rec->tot_time = 1440;
  rec->run_parameters.start_date[0] = 1;
  rec->run_parameters.start_date[1] = 6;
  rec->run_parameters.start_date[2] = 2020;
  rec->run_parameters.start_time[0] = 12;
  rec->run_parameters.start_time[1] = 30;
  rec->chan_stage_flag = 1;
  open_out(rec->chan_stage_file, "stage.lnd");
  write_linknode_headers(rec);
  EXPECT_EQ(read_back(rec->chan_stage_file),
            "TORVA_LINKNODE_STREAM_STAGE\nNUM_LINKS     3\nTIME_STEP     15\nNUM_TS        96\n"
            "START_TIME     1  6 2020 12 30  0\n");
  // An interval below a minute: NUM_TS is the records of the run (steps 0, 3, ..., 12).
  EXPECT_EQ(linknode_time_step(3, 10.0), 0);
  EXPECT_EQ(linknode_num_steps(2, 0, 3, 10.0), 5);
  EXPECT_EQ(linknode_num_steps(1440, 15, 15, 60.0), 96);
}

TEST_F(LinkNode, StreamRecordsOfChannelLakeAndShortenedLinks) {
  rec->chan_stage_flag = rec->chan_depth_flag = rec->chan_velocity_flag = 1;
  rec->chan_discharge_flag = 1;
  open_out(rec->chan_stage_file, "stage.lnd");
  open_out(rec->chan_depth_file, "depth.lnd");
  open_out(rec->chan_velocity_file, "vel.lnd");
  open_out(rec->chan_discharge_file, "q.lnd");
  write_linknode_series(rec);
  write_linknode_series(rec);
  const std::string lake_plain = "0  -999.999   \n";
  std::string stage, depth;
  for (int r = 0; r < 2; ++r) {
    const std::string ts = format("TS    %d\n", r);
    stage += ts + link_line(3, 3, [](int j) { return 99.0 + j + 0.125; }) + lake_plain +
             link_line(3, 2, [](int j) { return 99.0 + j + 0.375; }) + "\n";
    depth += ts + link_line(3, 3, [](int) { return 0.125; }) + "-1 101.25000   \n" +
             link_line(3, 2, [](int) { return 0.375; }) + "\n";
  }
  EXPECT_EQ(read_back(rec->chan_stage_file), stage);
  EXPECT_EQ(read_back(rec->chan_depth_file), depth);
  EXPECT_EQ(rec->chan_stage_ts_count, 2);
  // A node of flow area 1e-8 has velocity 0.
  const std::string vel = read_back(rec->chan_velocity_file);
  EXPECT_EQ(vel.substr(0, vel.find('\n', 8) + 1),
            "TS    0\n3   1  0.25000   1  0.00000   1  0.75000   \n");
  const std::string q = read_back(rec->chan_discharge_file);
  EXPECT_NE(q.find("\n0  -999.999   \n3   1  1.50000   1  3.00000   0  -999.999   \n"),
            std::string::npos)
      << q;
}

TEST_F(LinkNode, StructureLinkAndSedimentFluxSums) {
  rec->ltype[2] = 64;  // a structure: its first-node value in the plain form
  rec->chan_sediment_flag = rec->chan_sed_flux_flag = 1;
  rec->sed_options.num_sed = 2;
  rec->qsmax.alloc(4 * 4 + 4, 3);
  rec->qsmax_total.alloc(4, 4);
  rec->qsmax[1 * 4 + 2][1] = 2e-6;  // link 1, node 2
  rec->qsmax[1 * 4 + 2][2] = 1.5e-6;
  rec->qsmax[1 * 4 + 2][3] = 0.5e-6;  // bed material scoured after the classes
  open_out(rec->chan_sed_flux_file, "sed.lnd");
  write_linknode_series(rec);
  EXPECT_EQ(read_back(rec->chan_sed_flux_file),
            "TS    0\n3   1  0.00000   1  4.00000   1  0.00000   \n-2  0.00000   \n"
            "3   1  0.00000   1  0.00000   0  -999.999   \n\n");
  EXPECT_EQ(rec->qsmax_total[2][1], 0.0);  // the sums start again after each record
}

TEST_F(LinkNode, PipeRecordsOfFlowsAndHeads) {
  rec->storm_sewer_flag = 1;
  rec->project_options.pipe_flow_flag = rec->project_options.pipe_head_flag = 1;
  owning_array<int> pipes;
  pipes.alloc(1);
  pipes[1] = 3;
  owning_array2d<double> q, h;
  q.alloc(6, 1);
  h.alloc(7, 1);
  for (int j = 0; j <= 6; ++j) q[j][1] = 0.25 * j;
  for (int j = 0; j <= 7; ++j) h[j][1] = 10.0 + j;
  pipe_linknode_view& v = rec->pipe_linknode;
  v.num_superlinks = 1;
  v.pipe_count = pipes;
  v.pipe_flow = q;
  v.node_head = h;
  open_out(rec->pipe_flow_file, "pf.lnd");
  open_out(rec->pipe_head_file, "ph.lnd");
  write_linknode_series(rec);
  EXPECT_EQ(read_back(rec->pipe_flow_file),
            "TS    0\n3   1  0.25000   1  0.50000   1  0.75000   \n\n");
  EXPECT_EQ(read_back(rec->pipe_head_file),
            "TS    0\n4   1  11.00000   1  12.00000   1  13.00000   1  14.00000   \n\n");

  // A refined network writes its input pipes and nodes.
  owning_array2d<int> otc_pipe, otc_node;
  otc_pipe.alloc(3, 1);
  otc_node.alloc(4, 1);
  for (int j = 1; j <= 3; ++j) otc_pipe[j][1] = 2 * j;
  for (int j = 1; j <= 4; ++j) otc_node[j][1] = 2 * j - 1;
  v.otc_pipe = otc_pipe;
  v.otc_node = otc_node;
  rec->superlink_c_opt = 1;
  open_out(rec->pipe_flow_file, "pf2.lnd");
  open_out(rec->pipe_head_file, "ph2.lnd");
  write_linknode_series(rec);
  EXPECT_EQ(read_back(rec->pipe_flow_file),
            "TS    1\n3   1  0.50000   1  1.00000   1  1.50000   \n\n");
  EXPECT_EQ(read_back(rec->pipe_head_file),
            "TS    1\n4   1  11.00000   1  13.00000   1  15.00000   1  17.00000   \n\n");
}

TEST_F(LinkNode, ConstituentWritersKeepEveryComputedNode) {
  rec->num_constituents = 1;
  rec->constituent_output_count = 1;
  rec->chan_con_trans = 1;
  rec->contam_output_names = {"", dir_.file("tracer")};
  array2d_add_rows(4 * 4 + 4, rec->stream_conc, 1);
  array2d_add_rows(4 * 4 + 4, rec->stream_mass, 1);
  for (int n = 1; n <= 3; ++n) {
    rec->stream_conc[1][1 * 4 + n] = 1.5 * n;
    rec->stream_conc[1][3 * 4 + n] = 10.0 * n;
  }
  setup_contam_chan_output(rec);
  ASSERT_EQ(rec->chanout_array.size(), 2u);
  write_constituent_linknode_series(rec);
  for (auto& c : rec->chanout_array) file_close(c->file);
  EXPECT_EQ(slurp(dir_.file("tracer.chan.conc")),
            "TORVA_LINKNODE_CONCENTRATION\nNUM_LINKS     3\nTIME_STEP     15\nNUM_TS        15\n"
            "START_TIME     0  0    0  0  0  0\nTS    0\n"
            "3   1  1.50000   1  3.00000   1  4.50000   \n0  -999.999   \n"
            "3   1  10.00000   1  20.00000   0  -999.999   \n\n");
  EXPECT_EQ(slurp(dir_.file("tracer.chan.mass")).substr(0, 21), "TORVA_LINKNODE_MASS\nN");

  // An unopenable file: the run goes on, every write says so.
  chanout c;
  chanout_init(c);
  chanout_set_flat(c, 0, linknode_mass, rec->stream_mass[1], rec->nx1, rec->og_nx1, rec->ltype,
                   rec->lake2link, nullptr, 3, 4);
  chanout_open(c, ".chan", ".mass", dir_.file("no/such/x"), 1.0);
  chanout_write(c);
  EXPECT_EQ(c.record, 1);
  EXPECT_EQ(status.code, 0);
  chanout_destroy(c);
}

TEST_F(LinkNode, NutrientOutletFilesAndChannelTotalsAreOpened) {
  nsm_data nsm;
  rec->nsm_object = &nsm;
  nsm.hyd_output[1].flag = 1;  // NO3
  nsm.hyd_output[1].file = dir_.file("no3");
  rec->project_options.total_chan_n_flag = 1;
  rec->project_options.total_chan_n = dir_.file("totn.lnd");
  open_nutrient_chan_outputs(rec);
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(rec->nsm_outlet_conc_file[1].is_open());
  EXPECT_TRUE(rec->nsm_outlet_mass_file[1].is_open());
  EXPECT_FALSE(rec->total_chan_n_file.is_open());  // only tried: its writer creates it
  EXPECT_TRUE(std::ifstream(dir_.file("totn.lnd")).good());
  file_close(rec->nsm_outlet_conc_file[1]);
  file_close(rec->nsm_outlet_mass_file[1]);

  nsm.hyd_output[1].file = dir_.file("no/such/no3");
  open_nutrient_chan_outputs(rec);
  EXPECT_EQ(status.code, 4);
  EXPECT_EQ(status.fatal, 1);
  EXPECT_STREQ(status.item, "nutrient concentration");
  rec->nsm_object = nullptr;
}

}  // namespace
