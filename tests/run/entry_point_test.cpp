// The program's front door: command-line modes, the usage text and version
// banner as printed by the program, path limits, and web (CGI) mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "run/driver.h"
#include "support/program_runner.h"

namespace {

using test_support::run_command;

const std::string torva = TORVA_EXE;

const char* const expected_usage[] = {
    "",
    "Usage: torva [-option] [inputfile]",
    "",
    " where -option is one of:",
    "      -c = SCE calibration mode (input file is the calibration control file)",
    "      -m = Monte Carlo calibration mode (input file is the calibration control file)",
    "      -b = batch mode (input file is the batch control file)",
    "      -s = sensitivity mode (input file is the sensitivity control file)",
    "      -v = display version information (no project will be run)",
    "  The c, m, b, and v commands are optional and if not present the input file is",
    " treated as the project file",
    "",
    "  For the -b option, the command line should be:",
    "      torva -b[num_batch] torva_inputfile",
    "",
    "  For the -c option, the command line should be:",
    "      torva -c sce_inputfile",
    "",
    "  For the -m option, the command line should be:",
    "      torva -m[num_batch] mc_inputfile",
    "",
    "  For the -s option, the command line should be:",
    "      torva -s sen_inputfile",
    "",
    "  For the -t option (and -tv), the command line should be:",
    "      torva -t[v]",
    "",
    "  where [num_batch] is the number of batch runs to make, sce_inputfile is the SCE input "
    "file, mc_intputfile is",
    "  the Monte Carlo input file, and sen_inputfile is the sensitivity input file.",
    "",
    "",
};

std::string usage() {
  std::string text;
  for (const char* line : expected_usage) text += std::string(line) + "\n";
  return text;
}

// Everything after the banner line.
std::string after_banner(const std::string& output) {
  const std::size_t nl = output.find('\n');
  return nl == std::string::npos ? std::string() : output.substr(nl + 1);
}

struct mode_case {
  std::vector<std::string> args;  // after the program name
  int mode;                       // 0: unusable command line
  int run_count;
  std::string path;
};

TEST(CommandLine, ModesFromOptions) {
  const std::vector<mode_case> cases = {
      {{}, 0, 1, ""},
      {{"project.prj"}, 1, 1, "project.prj"},
      {{"-v"}, 1, 1, "-v"},  // one argument is always a project file
      {{"100%.prj"}, 1, 1, "100%.prj"},
      {{"-b5", "f"}, 3, 5, "f"},
      {{"-b0", "f"}, 3, 0, "f"},
      {{"-b", "f"}, 3, 1, "f"},
      {{"-bx", "f"}, 3, 1, "f"},
      {{"-b+3", "f"}, 3, 3, "f"},
      {{"-c", "f"}, 2, 1, "f"},
      {{"-s", "f"}, 7, 1, "f"},
      {{"-sl", "f"}, 7, 1, "f"},
      {{"-slm", "f"}, 8, 1, "f"},
      {{"-ms", "f"}, 9, 1, "f"},
      {{"-msx", "f"}, 6, 1, "f"},
      {{"-m12", "f"}, 6, 12, "f"},
      {{"-ml", "f"}, 6, 1, "f"},
      {{"-mls", "f"}, 11, 1, "f"},
      {{"-mlsl", "f", "/r"}, 11, 1, "f"},
      {{"-tv", "anything"}, 10, 1, "anything"},
      {{"-tr", "ctl"}, 10, 1, "ctl"},
      {{"-h", "f"}, 5, 1, "f"},
      {{"-v", "anything"}, 4, 1, ""},
      {{"-x", "f"}, 0, 1, ""},
      {{"-", "f"}, 0, 1, ""},
  };
  for (const mode_case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::vector<std::string> storage = {"torva"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(&s[0]);
    command_line cl;
    ::testing::internal::CaptureStdout();
    const int result = parse_command_line(static_cast<int>(argv.size()), argv.data(), cl);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (c.mode == 0) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(printed, usage());
    } else {
      EXPECT_EQ(result, c.run_count);
      EXPECT_EQ(cl.mode, c.mode);
      EXPECT_EQ(cl.run_count, c.run_count);
      EXPECT_EQ(cl.path, c.path);
      EXPECT_EQ(printed, "");
    }
  }
}

TEST(CommandLine, UsageTextFromTheProgram) {
  for (const char* args : {"", " -x file"}) {
    SCOPED_TRACE(args);
    const auto r = run_command(torva + args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.output.rfind("Parallel version of TORVA (5.7a) with SCE (OpenMP), ", 0), 0u);
    EXPECT_EQ(after_banner(r.output), usage());
  }
}

// The team is the one OMP_NUM_THREADS asks for, else every processor.
TEST(CommandLine, BannerCountsTheThreadsOmpNumThreadsAsksFor) {
  const auto r = run_command("OMP_NUM_THREADS=3 " + torva + " -v anything");
  EXPECT_EQ(r.output.rfind("Parallel version of TORVA (5.7a) with SCE (OpenMP), 3 total threads.\n",
                           0),
            0u);
}

// Idle worker threads sleep unless the user chose otherwise: the program sets a
// passive wait policy when none is set, with a short wait before a worker
// sleeps (3,000 turns of the runtime's wait loop, unless the user set the
// count), and keeps a policy the user set. The runtime's report of its
// settings shows the policy in force and its count (its own default for an
// active policy spins far longer).
TEST(CommandLine, WorkerThreadsWaitPassivelyUnlessTheUserChoseAPolicy) {
  const struct {
    const char* env;
    const char* last_policy;
    const char* spin;  // the count in force, or null: not the program's
  } cases[] = {
      {"env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT", "OMP_WAIT_POLICY = 'PASSIVE'", "3000"},
      {"env -u OMP_WAIT_POLICY GOMP_SPINCOUNT=0", "OMP_WAIT_POLICY = 'PASSIVE'", "0"},
      {"env -u GOMP_SPINCOUNT OMP_WAIT_POLICY=ACTIVE", "OMP_WAIT_POLICY = 'ACTIVE'", nullptr}};
  for (const auto& c : cases) {
    const auto r = run_command(std::string(c.env) + " OMP_DISPLAY_ENV=verbose " + torva +
                               " -v anything 2>&1");
    SCOPED_TRACE(c.env);
    EXPECT_EQ(r.exit_status, 0);
    const std::size_t policy = r.output.rfind("OMP_WAIT_POLICY = ");
    ASSERT_NE(policy, std::string::npos) << r.output;
    EXPECT_EQ(r.output.compare(policy, std::strlen(c.last_policy), c.last_policy), 0) << r.output;
    const std::size_t spin = r.output.rfind("GOMP_SPINCOUNT = '");
    ASSERT_NE(spin, std::string::npos) << r.output;
    const std::string program_count = "GOMP_SPINCOUNT = '3000'";
    if (c.spin != nullptr) {
      const std::string count = std::string("GOMP_SPINCOUNT = '") + c.spin + "'";
      EXPECT_EQ(r.output.compare(spin, count.size(), count), 0) << r.output;
    } else {
      EXPECT_NE(r.output.compare(spin, program_count.size(), program_count), 0) << r.output;
    }
    EXPECT_NE(r.output.find("Parallel version of TORVA (5.7a)"), std::string::npos);
  }
}

TEST(CommandLine, VersionBanner) {
  const auto r = run_command(torva + " -v anything");
  EXPECT_EQ(r.exit_status, 0);
  const std::string text = after_banner(r.output);
  const std::string head = "\n    -- TORVA version 5.70a --\n \n";
  ASSERT_EQ(text.rfind(head, 0), 0u);
  EXPECT_EQ(test_support::count_occurrences(text.substr(head.size()), "\n"), 19);
}

// A run count written after -b or -m that cannot count runs is refused with a
// message and a failure status; it never falls back to one run silently.
TEST(CommandLine, UnusableRunCountIsRefused) {
  for (const char* option : {"-b-2", "-b99999999999", "-m-1", "-m1000000001"}) {
    SCOPED_TRACE(option);
    const auto r = run_command(torva + " " + option + " missing.prj");
    EXPECT_EQ(r.exit_status, 1);
    const std::string message = std::string("Error: the run count after ") +
                                std::string(option, 2) +
                                " must be a whole number from 0 to 1000000000: " + (option + 2) +
                                "\n";
    EXPECT_EQ(after_banner(r.output), message + usage());
  }
}

TEST(CommandLine, OverlongPathIsRefused) {
  const std::string path(1024, 'p');
  for (const std::string& args : {" " + path, " -b2 " + path}) {
    const auto r = run_command(torva + args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(after_banner(r.output), usage());
  }
  // 1,023 characters still count as a path (a project file that does not exist).
  test_support::temp_folder dir;
  const auto r = run_command("cd '" + dir.path() + "' && '" + torva + "' " +
                             std::string(1023, 'p') + " > /dev/null; echo $?");
  EXPECT_EQ(r.output, "1\n");
}

// The global searches whose control file cannot be read: no search, exit
// status 1.
TEST(CommandLine, GlobalSearchesWithoutTheirControlFileFail) {
  for (const char* mode : {"-ms", "-tr", "-mlsl"}) {
    SCOPED_TRACE(mode);
    test_support::temp_folder dir;
    const auto r =
        run_command("cd '" + dir.path() + "' && '" + torva + "' " + mode + " nothere");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.output.find("stochastic global optimization method"), std::string::npos)
        << r.output;
  }
}

// -slm whose control file cannot be read: no estimation, exit status 1.
TEST(CommandLine, EstimationWithoutItsControlFileFails) {
  test_support::temp_folder dir;
  const auto r = run_command("cd '" + dir.path() + "' && '" + torva + "' -slm nothere");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.output.find("Levenberg-Marquardt local search method"), std::string::npos) << r.output;
}

// -c with an input that cannot be opened: no search, exit status 1.
TEST(CommandLine, CalibrationWithoutItsInputFails) {
  test_support::temp_folder dir;
  const auto r = run_command("cd '" + dir.path() + "' && '" + torva + "' -c sce.in");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.output.find("Can't open SCE input file sce.in\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Error: unable to successfully run the SCE method\n"), std::string::npos);
}

TEST(FormData, Decoding) {
  struct form_case {
    std::string in;
    std::string out;
  };
  const std::vector<form_case> cases = {
      {"a+b%41", "a bA\n"},
      {"%7e%7E", "~~\n"},
      {"%zz", "?\n"},
      {"%4z", std::string("\x04", 1) + "\n"},
      {"ab%4", "ab%4\n"},  // an escape among the last two characters stays as it is
      {"ab%", "ab%\n"},
      {"", "\n"},
  };
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decode_form_data(c.in.data(), c.in.size()), c.out);
  }
  // The walk stays within the length it is given.
  const char text[] = "x%41";
  EXPECT_EQ(decode_form_data(text, 2), "x%\n");
}

TEST(FormData, EchoIsSafeInAPage) {
  EXPECT_EQ(html_escape(std::string("<b>&x\0y", 7)), "&lt;b&gt;&amp;xy");
}

class WebMode : public ::testing::Test {
 protected:
  void SetUp() override {
    web_ = dir_.file("torva_web");
    ASSERT_EQ(run_command("cp '" + torva + "' '" + web_ + "'").exit_status, 0);
  }
  test_support::temp_folder dir_;
  std::string web_;
};

const std::string web_header =
    "Content-Type:text/text;charset=iso-8859-1\r\n\n"
    "<title>TORVA Test Case</title><body><P> Web version of TORVA (5.7a) with SCE "
    "starting...</P><P>";

TEST_F(WebMode, EchoesTheDecodedForm) {
  const auto r = run_command("printf 'a+b%%41' | CONTENT_LENGTH=6 '" + web_ + "'");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.output, web_header + "a bA\n" + usage() + "</P></body>\n");
}

TEST_F(WebMode, ReadsNoMoreThanTheGivenLength) {
  const auto r = run_command("printf 'abcdef' | CONTENT_LENGTH=3 '" + web_ + "' -v x");
  EXPECT_EQ(r.output.rfind(web_header + "abc\n\n    -- TORVA version 5.70a --", 0), 0u);
}

TEST_F(WebMode, EscapesMarkupInTheForm) {
  const auto r = run_command("printf '%%3Cb%%3E%%26%%00' | CONTENT_LENGTH=13 '" + web_ + "'");
  EXPECT_EQ(r.output, web_header + "&lt;b&gt;&amp;\n" + usage() + "</P></body>\n");
}

TEST_F(WebMode, BadLengthPrintsErrorAndGoesOn) {
  for (const char* env : {"CONTENT_LENGTH=2000", "CONTENT_LENGTH=-1",
                                "CONTENT_LENGTH=12x", "CONTENT_LENGTH="}) {
    SCOPED_TRACE(env);
    const auto r = run_command(std::string("printf 'a' | env ") + env + " '" + web_ + "' -v x");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.output.rfind(web_header + "<P>Error in invocation - wrong FORM probably.\n"
                                          "    -- TORVA version 5.70a --",
                             0),
              0u);
    EXPECT_EQ(r.output.substr(r.output.size() - 12), "</P></body>\n");
  }
  const auto unset = run_command("env -u CONTENT_LENGTH '" + web_ + "'");
  EXPECT_EQ(unset.output,
            web_header + "<P>Error in invocation - wrong FORM probably." + usage() + "</P></body>\n");
}

}  // namespace
