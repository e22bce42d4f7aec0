// Storm-drain network input: the superlink file in any line order, the
// grading of long pipes into computational pipes, the grid-pipe file, the
// cells of junctions and nodes, the outfall ties and every refusal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "chan_input_fixture.h"
#include "channel/channel.h"
#include "run/model_record.h"

namespace {

// After the junction number come ground elevation, invert, plan area, inlet type, cell row and
// column, grate side and grate diameter. Later tests edit this text by literal match, so a change
// of spacing or digits here breaks their edits as well.
const char* const junctions =
    "SJUNC 1 10.0 5.0 1.0 1 1 1 0.5 0.3\n"
    "SJUNC 2 9.0 4.0 1.5 0 2 2 0 0\n"
    "SJUNC 3 8.0 3.0 2.0 888 3 3 0 0\n";
// Each line gives a superlink, then its upstream and its downstream superjunction: superlink 2
// runs from 2 to 3.
const char* const connects = "CONNECT 1 1 2\nCONNECT 2 2 3\n";
// SLINK gives the superlink and its number of pipes, and a superlink of 2 pipes has 3 nodes. The
// NODE fields follow the order of SJUNC. PIPE holds number, section type, diameter, width, slope,
// roughness, length, conductivity and drain spacing.
const char* const link1 =
    "SLINK 1 2\n"
    "NODE 1 10 5 1 1 1 1 0.5 0.3\n"
    "NODE 2 9.5 4.5 0 0 0 0 0 0\n"
    "NODE 3 9 4 1.5 0 2 2 0 0\n"
    "PIPE 1 1 0.6 0 0.005 0.013 50 0 0\n"
    "PIPE 2 3 1.0 1.0 0.005 0.013 50 0 0\n";
// The same block with a pipe ahead of its nodes. PIPE 2 has to stay last, because a node that
// follows the last pipe of its block counts as not given.
const char* const link1_shuffled =
    "SLINK 1 2\n"
    "NODE 3 9 4 1.5 0 2 2 0 0\n"
    "PIPE 1 1 0.6 0 0.005 0.013 50 0 0\n"
    "NODE 1 10 5 1 1 1 1 0.5 0.3\n"
    "NODE 2 9.5 4.5 0 0 0 0 0 0\n"
    "PIPE 2 3 1.0 1.0 0.005 0.013 50 0 0\n";
// The 100 m length makes this PIPE line unique in the network, so an edit of it cannot hit a pipe
// of superlink 1, whose pipes are 50 m long.
const char* const link2 =
    "SLINK 2 1\n"
    "NODE 1 9 4 1.5 0 2 2 0 0\n"
    "NODE 2 8 3 2 888 3 3 0 0\n"
    "PIPE 1 1 0.6 0 0.005 0.013 100 0 0\n";

std::string network() { return std::string(junctions) + connects + link1 + link2; }

// Replaces the first occurrence of from in text.
std::string edit(std::string text, const std::string& from, const std::string& to) {
  // A pattern that is not found fails the test but returns the text unchanged; calling replace
  // with npos would throw instead.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Drives one network read per call of setup(), which leaves its results in the record and its
// outcome in the global status. Tests that read several inputs reset status themselves and mostly
// take a new record each time, so that arrays of an earlier read cannot hide a difference.
class SuperlinkInputTest : public ChanInputTest {
 protected:
  // Reads text as the superlink file (and gpi as the grid-pipe file when
  // given); gives the console.
  std::string setup(const std::string& text, const std::string& gpi = std::string(),
                    int grading = 0, model_record* rec = nullptr) {
    // Without a record of its own, a call fills the one that the fixture holds.
    if (rec == nullptr) rec = rec_.get();
    rec->storm_sewer_flag = 1;
    // With 0 an input pipe stays one computational pipe; with 1 long pipes are split by
    // grade_superlink().
    rec->superlink_c_opt = grading;
    std::snprintf(rec->storm_sewer_file_name, sizeof rec->storm_sewer_file_name, "%s",
                  write("net.slk", text).c_str());
    // An empty gpi leaves the file name in the record as it was, which is how MissingFiles gets a
    // network without a grid-pipe file.
    if (!gpi.empty())
      std::snprintf(rec->grid_pipe_file_name, sizeof rec->grid_pipe_file_name, "%s",
                    write("net.gpi", gpi).c_str());
    // Only the console text is returned, so callers check status.code separately.
    return test_support::console_of([&] { setup_superlink(rec); });
  }

  // Every network array of a record as text.
  static std::string dump(const model_record* r) {
    // The stream keeps its default of six significant digits, so two dumps can agree although
    // values differ beyond that.
    std::ostringstream o;
    o << r->n_sjunc << ' ' << r->num_superlinks << ' ' << r->slink_max_nodes << ' '
      << r->superlink_dim << '\n';
    // Indices start at 1. Row 0 of inlet_type belongs to the superjunctions, while rows from 1 up
    // hold the nodes of the superlinks.
    for (int j = 1; j <= r->n_sjunc; ++j)
      o << r->sjunc_ground_elev[j] << ' ' << r->sjunc_invert[j] << ' ' << r->sjunc_area[j] << ' '
        << r->inlet_type[0][j] << ' ' << r->superjunct_i[j] << ' ' << r->superjunct_j[j] << ' '
        << r->sjunc_grate_side[j] << ' ' << r->sjunc_grate_dia[j] << ' ' << r->bound[j] << ' '
        << r->superlink_junc_gnum[j] << '\n';
    for (int l = 1; l <= r->num_superlinks; ++l) {
      o << r->us_sjunc[l] << ' ' << r->ds_sjunc[l] << ' ' << r->nnodes[l] << ' '
        << r->superlink_cnodes[l] << '\n';
      // superlink_cnodes counts pipes, and a superlink has one node more than it has pipes.
      for (int k = 1; k <= r->superlink_cnodes[l] + 1; ++k)
        o << r->node_ground_elev[k][l] << ' ' << r->slink_node_Zinv[k][l] << ' ' << r->As[k][l]
          << ' ' << r->inlet_type[k][l] << ' ' << r->superlink_node_i[k][l] << ' '
          << r->superlink_node_j[k][l] << ' ' << r->grate_sidelength_node[k][l] << ' '
          << r->grate_dia_node[k][l] << ' ' << r->superlink_node_gnum[k][l] << '\n';
      for (int k = 1; k <= r->superlink_cnodes[l]; ++k)
        o << r->sec_type[k][l] << ' ' << r->diameter[k][l] << ' ' << r->width[k][l] << ' '
          << r->S0[k][l] << ' ' << r->M_n[k][l] << ' ' << r->dxc[k][l] << ' '
          << r->superlink_pipe_conductivity[k][l] << ' ' << r->drain_spacing[k][l] << '\n';
    }
    return o.str();
  }
};

// Reads the network once in its usual order, checks a few values by hand, then holds the dump of
// each reordered file against that first dump.
TEST_F(SuperlinkInputTest, AnyLineOrderGivesTheSameNetwork) {
  const std::string out = setup(network());
  ASSERT_EQ(status.code, 0) << out;
  EXPECT_NE(out.find("read superlink pipe file, 3 junctions, 2 links\n"), std::string::npos);
  const std::string reference = dump(rec_.get());
  EXPECT_EQ(rec_->superlink_junc_gnum[1], 1);   // cell (1, 1)
  // The cell numbers fit (row - 1) * 5 + column, so (3, 3) gives 2 * 5 + 3 = 13.
  EXPECT_EQ(rec_->superlink_junc_gnum[3], 13);  // cell (3, 3)
  // Superjunction 3 has inlet type 888 and is marked as a boundary; superjunction 2 with type 0 is
  // not.
  EXPECT_EQ(rec_->bound[3], 1);
  EXPECT_EQ(rec_->bound[2], 0);
  EXPECT_EQ(rec_->sec_type[2][1], 3);
  // Pipe arrays take the pipe first and the superlink second: this is pipe 1 of superlink 2.
  EXPECT_EQ(rec_->dx[1][2], 100.0);
  EXPECT_EQ(rec_->pipe_linknode.num_superlinks, 2);
  EXPECT_EQ(rec_->pipe_linknode.pipe_count[1], 2);
  // The first order puts both SLINK blocks ahead of the CONNECT and SJUNC lines they depend on.
  // The second scatters the single lines between the blocks and adds a comment line and a blank
  // one, which the reader must pass over.
  const std::string orders[] = {
      std::string(link2) + link1_shuffled + connects + junctions,
      std::string("CONNECT 2 2 3\n") + link1 + "SJUNC 3 8.0 3.0 2.0 888 3 3 0 0\n" + link2 +
          "comment line\n\nSJUNC 2 9.0 4.0 1.5 0 2 2 0 0\nCONNECT 1 1 2\n"
          "SJUNC 1 10.0 5.0 1.0 1 1 1 0.5 0.3\n"};
  for (const std::string& text : orders) {
    test_support::record_ptr other = make_record();
    const std::string o = setup(text, std::string(), 0, other.get());
    ASSERT_EQ(status.code, 0) << o;
    EXPECT_EQ(dump(other.get()), reference);
  }
}

// The start value must be 0.0: accumulate adds in the type of its start value, and an integer 0
// would cut off the fractions.
double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// Calls grade_superlink() directly, without a record or file. In the longer rows both ends grow by
// 10, 20 and 50 m and the middle is filled with 100 m pieces, one of which takes the remainder.
// For 590 m the ends use 160 m, and the 430 m left become three pieces of 100 and one of 130.
TEST_F(SuperlinkInputTest, GradingOfSinglePipes) {
  struct row { double length; std::vector<double> pieces; };
  const row rows[] = {
      {8.0, {8.0}},
      {16.0, {8.0, 8.0}},
      {25.0, {12.5, 12.5}},
      {50.0, {10.0, 30.0, 10.0}},
      {70.0, {10.0, 25.0, 25.0, 10.0}},
      {100.0, {10.0, 20.0, 40.0, 20.0, 10.0}},
      {180.0, {10.0, 20.0, 60.0, 60.0, 20.0, 10.0}},
      {300.0, {10.0, 20.0, 50.0, 140.0, 50.0, 20.0, 10.0}},
      {420.0, {10.0, 20.0, 50.0, 160.0, 100.0, 50.0, 20.0, 10.0}},
      {560.0, {10.0, 20.0, 50.0, 100.0, 100.0, 100.0, 100.0, 50.0, 20.0, 10.0}},
      {590.0, {10.0, 20.0, 50.0, 100.0, 100.0, 130.0, 100.0, 50.0, 20.0, 10.0}},
  };
  for (const row& r : rows) {
    const std::vector<std::vector<double>> p = grade_superlink({r.length}, 1000);
    ASSERT_EQ(p.size(), 1u);
    // The pieces are compared exactly, without a tolerance, so new rows need lengths whose pieces
    // come out exact in a double.
    EXPECT_EQ(p[0], r.pieces) << r.length;
  }
  // The ends take 6 pieces and 160 m. Of 99600 m that leaves 99440 m, or 994 pieces, 1000 in all;
  // 99700 m leaves 99540 m, or 995 pieces, one over the limit.
  EXPECT_EQ(grade_superlink({99600.0}, 1000)[0].size(), 1000u);
  EXPECT_GT(grade_superlink({99700.0}, 1000)[0].size(), 1000u);
  // At about 100 m a piece this length would need some 1e13 pieces, so the list has to stop soon
  // after the limit instead of filling memory.
  EXPECT_LT(grade_superlink({1e15}, 1000)[0].size(), 1010u);  // stops growing past the limit
}

TEST_F(SuperlinkInputTest, GradingOfSeveralPipesGrowsFromBothEnds) {
  // The cases mix short pipes at either end, in the middle and throughout, so the grading has to
  // cross from one pipe into the next.
  const std::vector<std::vector<double>> cases = {
      {35.0, 200.0, 8.0}, {4.0, 3.0, 2.0}, {15.0, 30.0}, {500.0, 12.0, 700.0}, {6.0, 9.0, 90.0}};
  for (const std::vector<double>& lengths : cases) {
    SCOPED_TRACE(lengths[0]);
    const std::vector<std::vector<double>> p = grade_superlink(lengths, 1000);
    ASSERT_EQ(p.size(), lengths.size());
    std::vector<double> all;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
      // However a pipe is split, its pieces must add up to its input length.
      EXPECT_NEAR(sum(p[k]), lengths[k], 1e-9);
      for (double piece : p[k]) {
        // The lower bound holds for split pipes only; a pipe left whole may be shorter, such as
        // the one of 2 m.
        if (p[k].size() > 1) {
          EXPECT_GE(piece, 5.0);
        }
        all.push_back(piece);
      }
    }
    // The pieces of a pipe graded from one end grow away from it.
    const std::vector<double>& up = p.front();
    const std::vector<double>& down = p.back();
    // Short end pipes, such as those of 6 or 15 m, are left out, as they need not start with a 10
    // m piece.
    if (lengths.front() > 20.0) {
      EXPECT_EQ(up.front(), 10.0);
      const std::size_t top = std::max_element(up.begin(), up.end()) - up.begin();
      // max_element gives the first of equal maxima, so the sizes must not fall up to that piece;
      // what comes after it is not checked here.
      for (std::size_t i = 1; i <= top; ++i) EXPECT_LE(up[i - 1], up[i]);
    }
    if (lengths.back() > 20.0) {
      EXPECT_EQ(down.back(), 10.0);
      const std::size_t top = std::max_element(down.begin(), down.end()) - down.begin();
      // Seen from the downstream end the rule is mirrored: from the largest piece on, sizes may
      // only stay equal or shrink.
      for (std::size_t i = top + 1; i < down.size(); ++i) EXPECT_GE(down[i - 1], down[i]);
    }
  }
  // A short end pipe stays whole and the grading goes on in the next pipe.
  std::vector<std::vector<double>> p = grade_superlink({6.0, 9.0, 90.0}, 1000);
  // The 90 m pipe is graded from both sides although two pipes lie ahead of it: 10 + 20 on each
  // side leaves 30 m for the middle.
  EXPECT_EQ(p[2], (std::vector<double>{10.0, 20.0, 30.0, 20.0, 10.0}));
  EXPECT_EQ(grade_superlink({4.0, 3.0, 2.0}, 1000)[1], std::vector<double>{3.0});
  p = grade_superlink({35.0, 200.0, 8.0}, 1000);
  EXPECT_EQ(p[0].front(), 10.0);
  // Going upstream from the outlet the sizes are 8, 20, 50: the whole 8 m pipe takes the place of
  // the 10 m piece.
  EXPECT_EQ(p[1].back(), 20.0);
  EXPECT_EQ(p[1][p[1].size() - 2], 50.0);
  EXPECT_EQ(p[2], std::vector<double>{8.0});
}

// Follows a graded network from the file into the record: the pieces, the values given to nodes
// between them, and the maps that lead from input numbers to computational ones.
TEST_F(SuperlinkInputTest, GradedSuperlinkInterpolatesItsInternalNodes) {
  const std::string text = std::string(junctions) + connects + link1 + link2;
  // Superlink 2 is one 100-m pipe; superlink 1 two 50-m pipes.
  const std::string out = setup(text, std::string(), 1);
  ASSERT_EQ(status.code, 0) << out;
  model_record* r = rec_.get();
  ASSERT_EQ(r->superlink_cnodes[2], 5);
  const double lengths[] = {10, 20, 40, 20, 10};
  // Distance from the upstream end to node c. It is advanced at the end of each pass, so it holds
  // the sum of the pieces before the node.
  double along = 0.0;
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(r->dxc[c][2], lengths[c - 1]);
    EXPECT_EQ(r->sec_type[c][2], 1);
    EXPECT_EQ(r->diameter[c][2], 0.6);
    // Node 1 comes from the file and keeps its own area and inlet. For the nodes in between,
    // ground and invert both fall 1 m over the 100 m: node 3 lies at 30 m, so its ground is 8.7
    // and its invert 3.7.
    if (c > 1) {
      EXPECT_NEAR(r->node_ground_elev[c][2], 9.0 - along / 100.0, 1e-12);
      EXPECT_NEAR(r->slink_node_Zinv[c][2], 4.0 - along / 100.0, 1e-12);
      // Nodes made by the grading get no plan area, no inlet and no cell; only nodes from the file
      // carry these.
      EXPECT_EQ(r->As[c][2], 0.0);
      EXPECT_EQ(r->inlet_type[c][2], 0);
      EXPECT_EQ(r->superlink_node_gnum[c][2], 0);
    }
    along += lengths[c - 1];
  }
  // The second input node has become node 6, and its inlet type and cell must have moved with it.
  EXPECT_EQ(r->inlet_type[6][2], 888);
  EXPECT_EQ(r->superlink_node_gnum[6][2], 13);
  EXPECT_EQ(r->As[1][2], 1.5);
  // otc_node takes an input node and a superlink and gives the computational node.
  EXPECT_EQ(r->otc_node[1][2], 1);
  EXPECT_EQ(r->otc_node[2][2], 6);
  EXPECT_EQ(r->otc_pipe[1][2], 1);
  // Superlink 1: 10, 30, 10 per pipe; maps point at each input pipe's first piece.
  ASSERT_EQ(r->superlink_cnodes[1], 6);
  // The first input pipe fills pieces 1 to 3, so the second starts at piece 4 and node 4, and the
  // last input node is 7.
  EXPECT_EQ(r->otc_pipe[2][1], 4);
  EXPECT_EQ(r->otc_node[2][1], 4);
  EXPECT_EQ(r->otc_node[3][1], 7);
  // Node 4 is input node 2, so it keeps the invert from the file.
  EXPECT_EQ(r->slink_node_Zinv[4][1], 4.5);
  EXPECT_EQ(r->sec_type[4][1], 3);
  // dx still holds the length of the input pipe after grading, while dxc holds the lengths of the
  // pieces.
  EXPECT_EQ(r->dx[2][1], 50.0);
  EXPECT_EQ(r->slink_max_nodes, 6);
  EXPECT_EQ(r->superlink_dim, 8);
  // The addresses are compared: pipe_linknode refers to the record's own map and not to a copy, so
  // the map must stay in place while it is used.
  EXPECT_EQ(r->pipe_linknode.otc_node, r->otc_node.data());
}

// One superjunction pair and superlinks of the given pipe lengths.
std::string chain(const std::vector<std::vector<double>>& superlinks, int extra_junctions = 0) {
  // All superlinks run from superjunction 1 to 2. Extra superjunctions are left unconnected and
  // only raise the count.
  std::string t = "SJUNC 1 10 5 1 0 1 1 0 0\nSJUNC 2 10 5 1 0 2 2 0 0\n";
  for (int j = 3; j <= 2 + extra_junctions; ++j)
    t += "SJUNC " + std::to_string(j) + " 10 5 1 0 1 1 0 0\n";
  char line[200];
  for (std::size_t l = 1; l <= superlinks.size(); ++l) {
    const std::vector<double>& pipes = superlinks[l - 1];
    t += "CONNECT " + std::to_string(l) + " 1 2\nSLINK " + std::to_string(l) + " " +
         std::to_string(pipes.size()) + "\n";
    for (std::size_t k = 1; k <= pipes.size() + 1; ++k) {
      std::snprintf(line, sizeof line, "NODE %zu 10 5 1 0 1 1 0 0\n", k);
      t += line;
    }
    for (std::size_t k = 1; k <= pipes.size(); ++k) {
      // Seventeen significant digits let a double be read back as exactly the same value.
      std::snprintf(line, sizeof line, "PIPE %zu 1 0.6 0 0.005 0.013 %.17g 0 0\n", k,
                    pipes[k - 1]);
      t += line;
    }
  }
  return t;
}

// Uses a superlink with a long middle pipe and a short last one, so that the maps cover both split
// and whole pipes.
TEST_F(SuperlinkInputTest, GradedMapsAddUpToTheInputPipes) {
  const std::string out = setup(chain({{35.0, 200.0, 8.0}}), std::string(), 1);
  ASSERT_EQ(status.code, 0) << out;
  model_record* r = rec_.get();
  const double lengths[] = {35.0, 200.0, 8.0};
  const int m = r->superlink_cnodes[1];
  EXPECT_EQ(r->otc_pipe[1][1], 1);
  EXPECT_EQ(r->otc_node[4][1], m + 1);
  for (int k = 1; k <= 3; ++k) {
    // Computational pipe c starts at node c, so both maps agree for each input pipe; otc_node has
    // one more entry, for the last node.
    EXPECT_EQ(r->otc_node[k][1], r->otc_pipe[k][1]);
    // The pieces of pipe k end where those of pipe k + 1 begin, and for the last pipe after piece
    // m, so end itself is not part of the sum.
    const int end = k < 3 ? r->otc_pipe[k + 1][1] : m + 1;
    double total = 0.0;
    for (int c = r->otc_pipe[k][1]; c < end; ++c) total += r->dxc[c][1];
    EXPECT_NEAR(total, lengths[k - 1], 1e-9) << k;
  }
  EXPECT_EQ(r->dxc[1][1], 10.0);
  EXPECT_EQ(r->dxc[m][1], 8.0);
  EXPECT_EQ(r->dxc[m - 1][1], 20.0);
}

TEST_F(SuperlinkInputTest, SizeLimits) {
  struct row { std::string text; int grading, code; };
  const std::vector<std::vector<double>> thousand_links(1000, std::vector<double>{5.0});
  const std::vector<std::vector<double>> too_many_links(1001, std::vector<double>{5.0});
  // Pairs a size at the limit of 1000 with one just over it. The two fixed superjunctions count
  // too: 998 extra ones make 1000 and pass, 999 make 1001 and give code 99. Code 100 stands for
  // too many pipes in a superlink, counted after grading, and 101 for too many superlinks.
  const row rows[] = {
      {chain({{5.0}}, 998), 0, 0},
      {chain({{5.0}}, 999), 0, 99},
      {chain({std::vector<double>(1000, 5.0)}), 0, 0},
      {chain({std::vector<double>(1001, 5.0)}), 0, 100},
      {chain(thousand_links), 0, 0},
      {chain(too_many_links), 0, 101},
      {chain({{99600.0}}), 1, 0},
      {chain({{99700.0}}), 1, 100},
      {chain({{5.0}}, 1999), 0, 99},  // past the reader's dimension
  };
  for (const row& r : rows) {
    // A refused row leaves its code in the global status, which would otherwise carry over to the
    // next row.
    status = status_record{};
    test_support::record_ptr rec = make_record();
    const std::string out = setup(r.text, std::string(), r.grading, rec.get());
    EXPECT_EQ(status.code, r.code) << out.substr(0, 300);
    if (r.code == 100) {
      EXPECT_NE(status_message(100, status).find("Too many nodes (>50!) in one link"),
                std::string::npos);
    }
    if (r.code == 0) {
      EXPECT_NE(rec->us_sjunc.data(), nullptr);
    }
  }
  status = status_record{};
  test_support::record_ptr rec = make_record();
  setup(chain({{5.0}}, 1999), std::string(), 0, rec.get());
  EXPECT_EQ(status.code, 99);
}

// Each row damages the valid network in one place, reads it into a new record and checks the code
// together with the message.
TEST_F(SuperlinkInputTest, Refusals) {
  struct row { std::string text, message; int code; };
  const std::string net = network();
  const std::string pipe = "PIPE 1 1 0.6 0 0.005 0.013 100 0 0";
  // Some rows also fix the order of checks: with a wrong section type and zero roughness, the type
  // is reported. Warnings leave the code at 0, so a negative slope alone passes, but together with
  // a zero length the warning comes first and the error follows. The cell of an inlet is checked
  // only where the inlet type calls for it: cell (9, 9) passes with type 0, while (0, 0) is
  // refused with type 888.
  const row rows[] = {
      {edit(net, pipe, "PIPE 1 4 0.6 0 0.005 0.013 100 0 0"),
       "Error: pipe cross-section type not valid: node 1 link 2.\n", 4000},
      {edit(net, pipe, "PIPE 1 4 0.6 0 0.005 0 100 0 0"),
       "Error: pipe cross-section type not valid: node 1 link 2.\n", 4000},
      {edit(net, pipe, "PIPE 1 1 0.6 0 0.005 0 100 0 0"),
       "Error: pipe roughness value not valid: node 1 link 2.\n", 4000},
      {edit(net, pipe, "PIPE 1 1 0.6 0 0.005 0.013 100 0.1 0"),
       "Error: drain spacing cannot be zero if pipe conductivity greater than zero: node 1 link "
       "2.\n",
       4000},
      {edit(net, pipe, "PIPE 1 1 0.6 0 -0.001 0.013 0 0 0"),
       "Warning: pipe slope is negative: node 1 link 2\nError: pipe length is zero or negative: "
       "node 1 link 2.\n",
       4000},
      {edit(net, pipe, "PIPE 1 1 0.6 0 -0.001 0.013 100 0 0"),
       "Warning: pipe slope is negative: node 1 link 2\n", 0},
      {edit(net, pipe, "PIPE 1 1 0 0 0.005 0.013 100 0 0"), "needs a diameter", 4000},
      {edit(net, "PIPE 2 3 1.0 1.0", "PIPE 2 3 1.0 0.0"), "needs a width above 0", 4000},
      {edit(net, pipe, "PIPE 1 1 0.6 0 0.005 0.013 100 0"), "net.slk, line 15: PIPE needs", 4000},
      {edit(net, pipe, "PIPE 1 1 0.6 0 0.005 n 100 0 0"), "line 15: PIPE needs", 4000},
      {edit(net, "SJUNC 2 9.0", "SJUNC 2 x"), "line 2: SJUNC needs", 4000},
      {edit(net, "SJUNC 2 9.0", "SJUNC 4 9.0"), "superjunction 4 is outside 1..3", 4000},
      {edit(net, "SJUNC 2 9.0", "SJUNC 1 9.0"), "superjunction 1 is given twice", 4000},
      {edit(net, "CONNECT 2 2 3", "CONNECT 2 2 7"), "ends at superjunction 7", 4000},
      {edit(net, "CONNECT 2 2 3", "CONNECT 2 2 2"), "starts and ends at superjunction 2", 4000},
      {edit(net, "CONNECT 2 2 3", "CONNECT 1 2 3"), "superlink 1 is connected twice", 4000},
      {edit(net, "CONNECT 2 2 3", "CONNECT 3 2 3"), "superlink 3 is outside 1..2", 4000},
      {edit(net, "SLINK 2 1", "SLINK 1 1"), "superlink 1 has two SLINK lines", 4000},
      {edit(net, "SLINK 2 1", "SLINK 2 0"), "superlink 2 needs at least one pipe", 4000},
      {edit(net, "NODE 2 9.5 4.5 0 0 0 0 0 0\n", ""), "node 2 of superlink 1 is not given", 4000},
      {edit(edit(net, "NODE 2 9.5 4.5 0 0 0 0 0 0\n", ""), "PIPE 2 3 1.0 1.0 0.005 0.013 50 0 0\n",
            "PIPE 2 3 1.0 1.0 0.005 0.013 50 0 0\nNODE 2 9.5 4.5 0 0 0 0 0 0\n"),
       "node 2 of superlink 1 is not given", 4000},  // a node after the block's last pipe
      {edit(net, "PIPE 1 1 0.6 0 0.005 0.013 50 0 0\n", ""), "pipe 1 of superlink 1 is not given",
       4000},
      {edit(net, "NODE 2 9.5", "NODE 4 9.5"), "node 4 of superlink 1 is outside 1..3", 4000},
      {edit(net, "NODE 2 9.5 4.5 0 0 0", "NODE 1 9.5 4.5 0 0 0"), "node 1 of superlink 1 is given twice", 4000},
      {edit(net, link2, ""), "superlink 2 has no SLINK block", 4000},
      {edit(net, "SJUNC 1 10.0 5.0 1.0 1 1 1", "SJUNC 1 10.0 5.0 1.0 1 5 5"),
       "inlet cell (5, 5) of superjunction 1 is outside the watershed", 4000},
      {edit(net, "NODE 2 8 3 2 888 3 3", "NODE 2 8 3 2 888 0 0"),
       "inlet cell (0, 0) of node 2 of superlink 2 is outside the watershed", 4000},
      {edit(net, "SJUNC 2 9.0 4.0 1.5 0 2 2", "SJUNC 2 9.0 4.0 1.5 0 9 9"), "", 0},
      // Negative plan areas stored negative water (a junction of -1 m2 lost
      // 4.7 m3 of 35 in a whole run); negative grates took none, silently.
      {edit(net, "SJUNC 2 9.0 4.0 1.5", "SJUNC 2 9.0 4.0 -1.5"),
       "line 2: SJUNC has a plan area below 0 (-1.5 m2)", 4000},
      {edit(net, "NODE 3 9 4 1.5 0 2 2 0 0", "NODE 3 9 4 -0.5 0 2 2 0 0"),
       "NODE has a plan area below 0 (-0.5 m2)", 4000},
      {edit(net, "SJUNC 1 10.0 5.0 1.0 1 1 1 0.5 0.3", "SJUNC 1 10.0 5.0 1.0 1 1 1 -0.5 0.3"),
       "SJUNC has a grate side or diameter below 0 (-0.5 m, 0.3 m)", 4000},
      {edit(net, "NODE 1 10 5 1 1 1 1 0.5 0.3", "NODE 1 10 5 1 1 1 1 0.5 -0.3"),
       "NODE has a grate side or diameter below 0", 4000},
      {edit(net, "SJUNC 2 9.0 4.0 1.5", "SJUNC 2 9.0 4.0 0.0"), "", 0},
      // A file without junctions or superlinks was taken for an empty
      // network (its arrays failed to allocate and the run went on).
      {"", "a pipe network needs at least one superjunction (SJUNC) and one superlink (CONNECT); "
           "the file has 0 and 0", 4000},
      {junctions, "the file has 3 and 0", 4000},
      {edit(net, "SJUNC 3 8.0 3.0", "SJUNC 3 2.0 3.0"),
       "WARNING: ground elevation less than node bottom. superjunction 3\n", 0},
      {edit(net, "SJUNC 3 8.0 3.0", "SJUNC 3 4.5 3.0"),
       "Warning: ground elevation less than 2.0m above node bottom. superjunction 3\n", 0},
      {edit(net, "NODE 2 9.5 4.5", "NODE 2 4.0 4.5"),
       "WARNING: ground elevation less than node bottom. superlink 1, node 2\n", 0},
  };
  for (const row& r : rows) {
    status = status_record{};
    test_support::record_ptr rec = make_record();
    const std::string out = setup(r.text, std::string(), 0, rec.get());
    EXPECT_EQ(status.code, r.code) << r.message << "\n" << out;
    EXPECT_NE(out.find(r.message), std::string::npos) << r.message << "\n" << out;
    // A refusal must also be marked fatal, while rows that only warn end with code 0.
    if (r.code != 0) {
      EXPECT_EQ(status.fatal, 1);
    }
  }
}

TEST_F(SuperlinkInputTest, MissingFiles) {
  model_record* r = rec_.get();
  // The record is filled by hand because setup() would write the superlink file that has to be
  // absent here.
  r->storm_sewer_flag = 1;
  std::snprintf(r->storm_sewer_file_name, sizeof r->storm_sewer_file_name, "%s",
                dir_.file("none.slk").c_str());
  setup_superlink(r);
  EXPECT_EQ(status.code, 4);
  EXPECT_STREQ(status.item, "superlink input file");

  // No grid-pipe file: harmless without a leaky pipe, a refusal with one.
  status = status_record{};
  test_support::record_ptr tight = make_record();
  std::string out = setup(network(), std::string(), 0, tight.get());
  EXPECT_EQ(status.code, 0);
  EXPECT_NE(out.find("\n No grid pipe file found"), std::string::npos);
  test_support::record_ptr leaky = make_record();
  // The last two fields are conductivity and drain spacing; a conductivity above 0 makes the pipe
  // leaky.
  out = setup(edit(network(), "PIPE 1 1 0.6 0 0.005 0.013 100 0 0",
                   "PIPE 1 1 0.6 0 0.005 0.013 100 0.01 5"),
              std::string(), 0, leaky.get());
  EXPECT_EQ(status.code, 4);
  // Both missing files give code 4, so the item is what tells them apart.
  EXPECT_STREQ(status.item, "tile drain grid pipe");
  EXPECT_NE(out.find("\n Since you have leaky pipes you must include the GRID_PIPE card and grid "
                     "pipe input file in your project file"),
            std::string::npos);
}

TEST_F(SuperlinkInputTest, GridPipeFile) {
  const std::string leaky_net = edit(network(), "PIPE 1 1 0.6 0 0.005 0.013 100 0 0",
                                     "PIPE 1 1 0.6 0 0.005 0.013 100 0.01 5");
  // Each cell has a CELLIJ line, the number of its pipes and that many SPIPE lines, which hold
  // superlink, node and share. One keyword is in mixed case to show that case does not matter.
  const std::string good =
      "GRIDPIPEFILE\nPIPECELLS 2\nCELLIJ 1 2\nNUMPIPES 2\nSPIPE 2 1 0.5\nSpipe 2 2 0.25\n"
      "CELLIJ 2 3\nNUMPIPES 1\nSPIPE 1 3 1.0\n";
  std::string out = setup(leaky_net, good);
  ASSERT_EQ(status.code, 0) << out;
  model_record* r = rec_.get();
  EXPECT_EQ(r->leaky_pipes_flag, 1);
  EXPECT_EQ(r->num_pipe_cells, 2);
  // The cells hold 2 pipes and 1 pipe, so the larger count is 2.
  EXPECT_EQ(r->max_pipes_per_cell, 2);
  EXPECT_EQ(r->gpi_ncellsingrid[1], 2);
  // The first index is the pipe cell in file order, the second the pipe within that cell.
  EXPECT_EQ(r->gpi_node[1][2], 2);
  EXPECT_EQ(r->gpi_pct[1][2], 0.25);
  EXPECT_EQ(r->gpi_gnum[1][1], 2);
  // Cell (2, 3) has number 1 * 5 + 3 = 8.
  EXPECT_EQ(r->gpi_gnum[2][1], 8);
  EXPECT_EQ(r->gpi_link[2][1], 1);
  EXPECT_NE(out.find("Finished reading gridpipe file.\n"), std::string::npos);
  EXPECT_NE(r->superlink_tile_flow.data(), nullptr);
  EXPECT_EQ(r->pipe_linknode.has_tile_drains, 1);

  struct row { std::string gpi, message; int code; };
  const row rows[] = {
      {edit(good, "GRIDPIPEFILE", "GRIDSTREAM"), "The gridpipe file format is invalid\n", 0},
      {edit(good, "PIPECELLS 2", "CELLS 2"),
       "The second card in the grid-pipe file must be PIPECELLS\nFile format error, program "
       "terminating.\n",
       4000},
      {edit(good, "PIPECELLS 2", "PIPECELLS 0"),
       "The number of PIPECELLS in the gridpipe (.gpi) file\nmust be greater than 0.  File format "
       "error, program terminating\n",
       4000},
      {edit(good, "PIPECELLS 2", "PIPECELLS x"), "PIPECELLS needs a whole number", 4000},
      {edit(good, "CELLIJ 2 3", "CELLIJ 5 5"), "line 7: CELLIJ cell (5, 5) is outside the watershed",
       4000},
      {edit(good, "PIPECELLS 2", "PIPECELLS 1"), "more NUMPIPES lines than PIPECELLS (1)", 4000},
      {edit(good, "NUMPIPES 1", "NUMPIPES 0"), "cell 2 has more SPIPE lines than its NUMPIPES (0)",
       4000},
      {edit(good, "SPIPE 1 3", "SPIPE 9 3"), "superlink 9 of SPIPE is outside 1..2", 4000},
      {edit(good, "SPIPE 1 3", "SPIPE 1 4"), "node 4 of SPIPE is outside 1..3 of superlink 1", 4000},
      {edit(good, "SPIPE 1 3 1.0", "SPIPE 1 3"), "SPIPE needs", 4000},
      // A negative share drained water into the aquifer; a missing SPIPE
      // line left a pipe slot that drained nothing, silently.
      {edit(good, "SPIPE 1 3 1.0", "SPIPE 1 3 -0.5"), "line 9: the share -0.5 of SPIPE is below 0",
       4000},
      {edit(good, "Spipe 2 2 0.25\n", ""), "line 6: cell 1 has fewer SPIPE lines (1) than its NUMPIPES (2)",
       4000},
      {edit(good, "SPIPE 1 3 1.0\n", ""), "cell 2 has fewer SPIPE lines (0) than its NUMPIPES (1)", 4000},
  };
  for (const row& g : rows) {
    status = status_record{};
    test_support::record_ptr rec = make_record();
    out = setup(leaky_net, g.gpi, 0, rec.get());
    EXPECT_EQ(status.code, g.code) << g.message << "\n" << out;
    EXPECT_NE(out.find(g.message), std::string::npos) << g.message << "\n" << out;
    if (g.code == 0) {
      EXPECT_EQ(rec->num_pipe_cells, 0);
    }
  }
}

TEST(GridPipeKeyword, LowerCasedFirstWordIsCutOff) {
  struct row { const char* line; int code; const char* rest; };
  // The whole word has to match, so "spipes" gets code 4, as does a blank line. Leading blanks go
  // with the keyword, but the separator after it stays in the rest.
  for (const row& r : {row{"  PipeCells 3", 0, " 3"}, row{"\tcellij 1 2", 1, " 1 2"},
                       row{"NUMPIPES", 2, ""}, row{"spipe\t1 2 0.5", 3, "\t1 2 0.5"},
                       row{"spipes 1", 4, " 1"}, row{"   ", 4, ""}}) {
    // The function shortens the string it is given, so each row works on a copy.
    std::string line = r.line;
    EXPECT_EQ(gridpipe_keyword(line), r.code) << r.line;
    EXPECT_EQ(line, r.rest) << r.line;
  }
}

// An outfall is tied to its channel in two stages: setup_superlink() looks up the stream cell,
// then connect_superlink_outlets() stores the channel link and node. The second stage needs the
// results of the first.
TEST_F(SuperlinkInputTest, ChannelOutfalls) {
  model_record* r = rec_.get();
  // Stream cells 7 and 9 both hold channel link 1, node 2: the last match counts.
  r->num_stream_cells = 2;
  r->gst_ncellsingrid.alloc(2);
  r->gst_ncellsingrid[1] = r->gst_ncellsingrid[2] = 1;
  r->gst_link.alloc(2, 1);
  r->gst_node.alloc(2, 1);
  r->gst_gnum.alloc(2, 1);
  r->gst_link[1][1] = r->gst_link[2][1] = 1;
  r->gst_node[1][1] = r->gst_node[2][1] = 2;
  r->gst_gnum[1][1] = 7;
  r->gst_gnum[2][1] = 9;
  r->num_links = 1;
  r->nx.alloc(2);
  // With 3 nodes in channel link 1, the node 4 used in a later row does not exist.
  r->nx[1] = 3;
  // For inlet type 999 the two cell fields hold a channel link and node, here link 1, node 2,
  // instead of a row and column.
  const std::string outfall = edit(network(), "SJUNC 3 8.0 3.0 2.0 888 3 3 0 0",
                                   "SJUNC 3 8.0 3.0 2.0 999 1 2 0.7 0");
  // Without channels an outfall into one would lose its water: it is refused.
  std::string out = setup(outfall);
  EXPECT_EQ(status.code, 4000);
  EXPECT_NE(out.find("superjunction 3 is an outfall into a channel (inlet type 999), but the "
                     "project routes no channels"),
            std::string::npos)
      << out;
  status = status_record{};
  // The same record is read again, so its mark of a network already read is cleared first.
  r->superlink_network_read = 0;
  r->chan_explic = 1;
  out = setup(outfall);
  ASSERT_EQ(status.code, 0) << out;
  EXPECT_EQ(r->bound[3], 1);
  EXPECT_EQ(r->superlink_junc_gnum[3], 9);
  out = test_support::console_of([&] { connect_superlink_outlets(r); });
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(out, "superjunct_j 2\nn_sjunc 3\njunc_coord 0.000000\ngrateside 0.700000\n");
  EXPECT_EQ(r->superlink_chan_con_link[3], 1);
  EXPECT_EQ(r->superlink_chan_con_node[3], 2);
  // Superjunction 1 is no channel outfall and keeps 0 as its link.
  EXPECT_EQ(r->superlink_chan_con_link[1], 0);

  struct row { std::string sjunc, message; };
  // The rows give a zero node, a zero link and node, and a node past the end of the link; the
  // second must report both missing parts.
  const row rows[] = {
      {"SJUNC 3 8.0 3.0 2.0 999 1 0 0.7 0",
       "Superlink outlet channel node not found, at superjunction 3\nCheck your superlink input "
       "file to insure that superlink outlets\nterminate on stream arcs.\n"},
      {"SJUNC 3 8.0 3.0 2.0 999 0 0 0.7 0",
       "Superlink outlet channel node not found, at superjunction 3\nSuperlink outlet channel "
       "link not found, at superjunction 3\nCheck your"},
      {"SJUNC 3 8.0 3.0 2.0 999 1 4 0.7 0", "channel link 1, node 4, which the channel network"},
  };
  for (const row& c : rows) {
    status = status_record{};
    r->superlink_network_read = 0;
    out = setup(edit(network(), "SJUNC 3 8.0 3.0 2.0 888 3 3 0 0", c.sjunc));
    // A bad outfall still passes the read, with 0 as its cell number; the refusal comes only when
    // the outlets are connected.
    ASSERT_EQ(status.code, 0) << out;
    EXPECT_EQ(r->superlink_junc_gnum[3], 0);
    out = test_support::console_of([&] { connect_superlink_outlets(r); });
    EXPECT_EQ(status.code, 4000);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

}  // namespace
