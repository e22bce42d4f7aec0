// Event analyzers: the five tests of both operators against a threshold, the
// depth and second-operand values, the comparison tokens, the reports byte
// for byte, the analyzer file reader and the timed trigger.
#include <cmath>
#include <fstream>
#include <string>

#include "output/output.h"
#include "output_fixture.h"

namespace {

using output_test::format;

// Two links of three nodes (stride 4): link i, node j at [j][i] in the
// two-dimensional arrays and at j + 4 i in the flat ones.
class Analyzers : public output_test::output_record {
 protected:
  // Both links carry the same three flows, just below, at and just above 1, so against a threshold
  // of 1 each node number has one answer whatever the link, and a slip in the link index shows as
  // a missing or repeated row.
  void SetUp() override {
    output_record::SetUp();
    rec->num_links = 2;
    rec->maxnodes_plus1 = 4;
    // The highest flat index in use is 3 + 4 * 2 = 11, so a size of 12 just covers it.
    rec->link_node_size = 12;
    rec->nx.alloc(2);
    rec->nx[1] = rec->nx[2] = 3;
    for (auto* a : {&rec->yp, &rec->bel, &rec->stream_flow, &rec->stream_area}) a->alloc(4, 2);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 3; ++j) {
        rec->stream_flow[j][i] = near_one[j - 1];
        rec->bel[j][i] = 100.0;
        // The stages are 100, 100.5 and 101 over a bed of 100. These are exact in binary, so a
        // depth of 0 can be tested for equality without a tolerance.
        rec->yp[j][i] = 100.0 + 0.5 * (j - 1);  // depths 0, 0.5, 1
      }
    // The slots that belong to no node, such as 0 to 4, 8 and 12 to 15, are read by nobody in the
    // fixture but must hold defined values, since a later test copies the whole array.
    for (int j = 0; j < 16; ++j) flat[j] = 0.0;
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 3; ++j) flat[j + 4 * i] = near_one[j - 1];
    rec->julian_time = to_julian_date(2004, 6, 1, 6, 30, 0.0);
  }
  // The offset of 1e-9 is far above round-off near 1 yet vanishes in print: all three values show
  // as 1.0000, so in the reports only the T and F marks tell them apart.
  const double near_one[3] = {1.0 - 1e-9, 1.0, 1.0 + 1e-9};
  double flat[16];
};

TEST_F(Analyzers, TruthTableOfBothOperators) {
  st2d_logical_OP two;
  two.bind(rec->stream_flow.data(), 4, 2, 2, rec->nx.data(), 2, 4, "flow");
  st1d_logical_OP one;
  one.bind(flat, 16, 2, rec->nx.data(), 2, 4, "conc_1");
  const struct {
    int kind;
    bool below, at, above;
  } table[] = {{analyzer_less, true, false, false},
               {analyzer_less_equal, true, true, false},
               {analyzer_greater, false, false, true},
               {analyzer_greater_equal, false, true, true},
               {analyzer_equal, false, true, false}};
  // The two operators are reused from row to row, so each test must overwrite every flag the
  // previous comparison left.
  for (const auto& row : table) {
    logical_OP* ops[2] = {&two, &one};
    for (logical_OP* op : ops) {
      op->test(row.kind, 1.0, rec->julian_time);
      for (int link = 1; link <= 2; ++link) {  // the last link takes part too
        EXPECT_EQ(op->flag(link, 1), row.below) << row.kind << " link " << link;
        EXPECT_EQ(op->flag(link, 2), row.at) << row.kind << " link " << link;
        EXPECT_EQ(op->flag(link, 3), row.above) << row.kind << " link " << link;
      }
    }
  }
  // The text and the time are those of the last row run, the equality; the threshold is written
  // with six decimals.
  EXPECT_EQ(two.test_text(), "== 1.000000");
  EXPECT_EQ(two.last_test_time(), rec->julian_time);
}

TEST_F(Analyzers, DepthAndSecondOperands) {
  stanalyzer_2dst depth;
  depth.set_up(rec, "Depth");
  ASSERT_TRUE(depth.has_array());
  // Threshold, comparison, flags and file name are set by hand here in place of the analyzer file
  // reader; the flags and the name must be there before the output is opened.
  depth.threshold = 0.0;
  depth.comparison = analyzer_equal;
  depth.output_flags = analyzer_out_values | analyzer_out_file | analyzer_out_rows;
  depth.out_name = dir_.file("depth.txt");
  ASSERT_TRUE(depth.open_output());
  depth.evaluate(rec, 1);
  EXPECT_TRUE(depth.op()->flag(1, 1));  // stage equal to bed: depth 0
  EXPECT_FALSE(depth.op()->flag(2, 2));
  // Closing flushes the report to disk; the file is read back only after that.
  depth.close_output();
  const std::string row = "[T, 0.0000][F, 0.5000][F, 1.0000]\n";
  EXPECT_EQ(output_test::slurp(dir_.file("depth.txt")),
            "\n\nValues in the 2D stream array Depth at 06-01-2004, 6:30: 0: \n   1:" + row +
                "   2:" + row);

  // A zero divisor gives 9999.99.
  owning_array2d<double> zero;
  zero.alloc(4, 2);
  st2d_logical_OP ratio;
  ratio.bind(rec->stream_flow.data(), 4, 2, 2, rec->nx.data(), 2, 4, "flow");
  ratio.second_operand(analyzer_divide, zero.data(), 4, 2);
  // The threshold 9999 lies just under the substitute value 9999.99, so a node with a zero divisor
  // passes and is listed.
  ratio.test(analyzer_greater, 9999.0, 0.0);
  EXPECT_TRUE(ratio.flag(2, 3));
  testing::internal::CaptureStdout();
  ratio.report(analyzer_out_console | analyzer_out_passing | analyzer_out_values, 1, nullptr, 0.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Link   2, Node   3:     9999.990000\n"), std::string::npos);
}

TEST(AnalyzerTokens, ComparisonKindsAndFlags) {
  const struct {
    const char* token;
    int kind;
  } table[] = {{"<=", 3}, {">=", 4}, {"==", 2}, {"<", 0},  {">", 1}, {"+", 5},
               {"-", 6},  {"*", 7},  {"\\", 8}, {"=", 9},  {"", 9},  {"<>", 0}};
  // Two-character tokens must be tried before their first character, or <= would be read as <. The
  // pair <> matches none of them and falls back to its leading <, kind 0, while a lone = and an
  // empty token both give 9.
  for (const auto& row : table) EXPECT_EQ(analyzer_comparison_kind(row.token), row.kind) << row.token;
  EXPECT_EQ(analyzer_kind("2DS"), 2);
  // Trailing characters after a known kind are ignored, but a shortened kind such as 2D is refused
  // with -1.
  EXPECT_EQ(analyzer_kind("1DSx"), 1);
  EXPECT_EQ(analyzer_kind("2DG"), 0);
  EXPECT_EQ(analyzer_kind("NSM_ST"), 4);
  EXPECT_EQ(analyzer_kind("2D"), -1);
  // The six moments are the bits 1, 2, 4, 8, 16 and 32, which add up to 63; the seventh letter
  // adds nothing.
  EXPECT_EQ(analyzer_when_flags("tEeSscx"), 63);
  EXPECT_EQ(analyzer_output_flags("tv"), analyzer_out_rows);  // the later of t and v wins
  EXPECT_EQ(analyzer_output_flags("vt"), analyzer_out_passing);
  EXPECT_EQ(analyzer_output_flags("sfcd"), 4 | 8 | 16 | 32);
}

TEST(AnalyzerTokens, MomentTexts) {
  const double t = to_julian_date(2004, 6, 1, 6, 5, 0.0);
  // Month and day are padded with zeros, the minute is not padded, and the second is padded with a
  // blank, so five past six reads 6:5: 0.
  const char* date = "06-01-2004, 6:5: 0";
  const struct {
    int code;
    const char* lead;
  } table[] = {{1, ""},
               {2, "the beginning of an event at "},
               {4, "the end of an event at "},
               {8, "the beginning of the simulation at "},
               {16, "the end of simulation at "},
               {32, "the program crash point at "}};
  for (const auto& row : table)
    EXPECT_EQ(analyzer_moment_text(row.code, t), std::string(row.lead) + date) << row.code;
}

TEST_F(Analyzers, ReportsByteForByte) {
  st2d_logical_OP op;
  op.bind(rec->stream_flow.data(), 4, 2, 2, rec->nx.data(), 2, 4, "flow");
  op.test(analyzer_greater_equal, 1.0, rec->julian_time);
  const std::string moment = "the end of an event at 06-01-2004, 6:30: 0";
  // t s c: the passing nodes on the console, then the count.
  testing::internal::CaptureStdout();
  op.report(analyzer_output_flags("tsc"), 4, nullptr, rec->julian_time);
  // Nodes 2 and 3 of each link are at or above 1, which makes 4 of the 6.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\nResults for logic test of the 2D stream array flow at " + moment +
                ".  Nodes with values >= 1.000000:\n"
                "Link   1, Node   2\nLink   1, Node   3\nLink   2, Node   2\nLink   2, Node   3\n"
                "====> 4 out of 6 nodes passed the logic test.\n");
  // v f d: a row per link into the file.
  file_handle f;
  const std::string path = open_out(f, "report.txt");
  op.report(analyzer_output_flags("vfd"), 4, f.stream, rec->julian_time);
  file_close(f);
  const std::string row = format("[F, %6.4lf][T, %6.4lf][T, %6.4lf]\n", near_one[0], 1.0, near_one[2]);
  EXPECT_EQ(output_test::slurp(path), "\n\nValues in the 2D stream array flow at " + moment +
                                          ": \n   1:" + row + "   2:" + row);
  // s alone: bare flags; c alone or no flags: no destination, nothing written.
  testing::internal::CaptureStdout();
  op.report(analyzer_output_flags("s"), 1, nullptr, rec->julian_time);
  op.report(analyzer_output_flags("c"), 1, nullptr, rec->julian_time);
  op.report(0, 1, nullptr, rec->julian_time);
  // With neither t nor v the flags run on without separators or line ends, FTT for each link. The
  // text must end there, which also proves that the two calls after the first wrote nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\nValues in the 2D stream array flow at 06-01-2004, 6:30: 0: \nFTTFTT");
}

TEST_F(Analyzers, ReaderSetsUpAndRefusesArrays) {
  const std::string file = dir_.file("analyzers.txt");
  // Five lines leave two analyzers in the list. One of them has no array: a refused array costs
  // the analyzer its data but not its place in the list or in the count.
  std::ofstream(file) << "# comment\n #2DS flow t < 1 s 60\n2DG depth E < 1 s\n"
                         "1DS conc_1 E < 1 s\n2DS flow E < 1 sf " +
                             dir_.file("no/such/folder.txt") + "\n";
  testing::internal::CaptureStdout();
  read_analyzers(file, rec);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: Setting up 1DS analyzer when no constituents are being modeled."),
            std::string::npos);
  EXPECT_NE(out.find("Set up 2 analyzers..."), std::string::npos);
  // An output file that does not open: one line naming it, the analyzer stays.
  EXPECT_NE(out.find("Error: unable to open the analyzer output file [" +
                     dir_.file("no/such/folder.txt") + "]\n"),
            std::string::npos);
  auto* first = dynamic_cast<stream_analyzer*>(rec->analyzer_list.get());
  ASSERT_NE(first, nullptr);
  auto* second = dynamic_cast<stream_analyzer*>(first->next.get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_FALSE(first->has_array());
  EXPECT_TRUE(second->has_array());
  // The list owns its analyzers through the next pointers, so this frees them all. The flow
  // analyzer left in place would also answer the event start sent below.
  rec->analyzer_list.reset();

  // Indices out of range with three constituents: messages, never reported.
  rec->num_constituents = 3;
  // Indices 0 and 4 lie one step outside the range 1 to 3 on either side; heat_2 has a valid index
  // but an unknown name.
  std::ofstream(file) << "1DS conc_0 E < 1 sc\n1DS conc_4 E < 1 sc\n1DS heat_2 E < 1 sc\n";
  testing::internal::CaptureStdout();
  read_analyzers(file, rec);
  // The notification falls inside the capture, so the exact comparison below also shows that
  // analyzers without an array stay silent.
  notify_analyzers(rec, analyzer_event_start);
  const std::string refused = testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused,
            "Error: 1DS Analyzer for conc with index 0 is out of range. Range for index is 1 to 3.\n"
            "Error: 1DS Analyzer for conc with index 4 is out of range. Range for index is 1 to 3.\n"
            "Error: unable to find 1DS array [heat]\nSet up 3 analyzers...");
}

TEST_F(Analyzers, ConstituentArrayAndOutputFile) {
  rec->num_constituents = 2;
  array2d_add_rows(15, rec->stream_conc, 2);
  // Row 2 is the array named conc_2; its layout is the flat one, node j of link i at j + 4 i.
  for (int j = 0; j <= 15; ++j) rec->stream_conc.row(2)[j] = flat[j];
  const std::string file = dir_.file("analyzers.txt");
  const std::string out = dir_.file("conc.out");
  // The file name is given in quotes, which are not part of the path that is opened.
  std::ofstream(file) << "1DS conc_2 S <= 1 fc \"" << out << "\"\n";
  testing::internal::CaptureStdout();
  read_analyzers(file, rec);
  notify_analyzers(rec, analyzer_setup_done);
  notify_analyzers(rec, analyzer_step_end);  // not timed: nothing
  testing::internal::GetCapturedStdout();
  rec->analyzer_list.reset();  // closes the file
  EXPECT_EQ(output_test::slurp(out),
            "\n\nResults for logic test of the 2D stream array conc_2 at the beginning of the "
            "simulation at 06-01-2004, 6:30: 0.  Nodes with values <= 1.000000:\n"
            "[T, 1.0000][T, 1.0000][F, 1.0000][T, 1.0000][T, 1.0000][F, 1.0000]"
            "====> 0 out of 6 nodes passed the logic test.\n");
}

TEST_F(Analyzers, TimedTriggerKeepsItsHour) {
  rec->julian_time = to_julian_date(2004, 1, 1, 0, 0, 0.0);
  const std::string file = dir_.file("timed.txt");
  // An interval of 3600 s, plus the event start. The flag v names no destination, so evaluations
  // are counted but nothing is printed.
  std::ofstream(file) << "2DS flow tE < 1 v 3600\n";
  testing::internal::CaptureStdout();
  read_analyzers(file, rec);
  testing::internal::GetCapturedStdout();
  auto* a = dynamic_cast<stream_analyzer*>(rec->analyzer_list.get());
  ASSERT_NE(a, nullptr);
  // The step in days is not exact in binary, so the clock gathers round-off over 14400 additions;
  // the trigger must neither skip nor double an hour because of it.
  const double dt = 60.0 / 86400.0;
  int wrong = 0;
  for (int step = 1; step <= 14400; ++step) {  // 10 days of 60 s steps
    rec->julian_time += dt;
    const int before = a->evaluations;
    notify_analyzers(rec, analyzer_step_end);
    // The first step is due at once, then steps 61, 121 and so on.
    const bool due = (step - 1) % 60 == 0;
    // Mismatches are counted rather than asserted one by one, so a drifting trigger gives one
    // failure instead of thousands.
    if ((a->evaluations - before == 1) != due) ++wrong;
    // Once a day an event start forces an evaluation between two timed ones. It must not move the
    // timer: step 1441, right after the first event, is still due.
    if (step % 1440 == 0) {
      const int b = a->evaluations;
      notify_analyzers(rec, analyzer_event_start);
      EXPECT_EQ(a->evaluations, b + 1);
    }
  }
  EXPECT_EQ(wrong, 0);
  // 14400 steps / 60 gives 240 timed evaluations, and the ten days add one event each.
  EXPECT_EQ(a->evaluations, 240 + 10);
}

}  // namespace
