// The program's front door: the banner line, the command line read into a
// mode, and the dispatch of each mode to the project-run driver or to the
// families of runs. Called by main.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calibration/calibration.h"
#include "run/driver.h"
#include "base/base.h"

namespace {

// The limit is inclusive: a file argument of exactly 1023 characters passes, one of 1024 is
// refused.
constexpr std::size_t max_path_length = 1023;

// Differs from the -1 that parse_command_line returns, and being negative it cannot collide with a
// real count, which lies between 0 and 1000000000.
constexpr int unusable_run_count = -2;

// Run count from the characters after a two-character option ("-b5" -> 5,
// "-b0" -> 0, "-b+3" -> 3); stays 1 when no decimal number is written there
// ("-b", "-bx"). A number that is written but cannot be a count of runs
// ("-b-2", or more than 1,000,000,000 runs) is unusable.
int run_count_after(const char* option) {
  // Callers have already matched a two-character prefix, so at worst this points at the
  // terminating NUL.
  const char* digits = option + 2;
  // A sign counts only with a digit right behind it, so "-b-" gives 1 run while "-b-2" goes on to
  // be rejected as negative.
  const bool signed_number = (*digits == '-' || *digits == '+') && digits[1] >= '0' && digits[1] <= '9';
  if (!signed_number && (*digits < '0' || *digits > '9')) return 1;
  char* end = nullptr;
  // strtoll sets errno only on failure, so a stale ERANGE would make a good number look out of
  // range.
  errno = 0;
  const long long n = std::strtoll(digits, &end, 10);
  // The range is tested on the long long, before the cast to int could lose digits.
  if (errno == ERANGE || n < 0 || n > 1000000000LL) return unusable_run_count;
  return static_cast<int>(n);
}

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

const char* usage_text() {
  return "\n"
         "Usage: torva [-option] [inputfile]\n"
         "\n"
         " where -option is one of:\n"
         "      -c = SCE calibration mode (input file is the calibration control file)\n"
         "      -m = Monte Carlo calibration mode (input file is the calibration control file)\n"
         "      -b = batch mode (input file is the batch control file)\n"
         "      -s = sensitivity mode (input file is the sensitivity control file)\n"
         "      -v = display version information (no project will be run)\n"
         "  The c, m, b, and v commands are optional and if not present the input file is\n"
         " treated as the project file\n"
         "\n"
         "  For the -b option, the command line should be:\n"
         "      torva -b[num_batch] torva_inputfile\n"
         "\n"
         "  For the -c option, the command line should be:\n"
         "      torva -c sce_inputfile\n"
         "\n"
         "  For the -m option, the command line should be:\n"
         "      torva -m[num_batch] mc_inputfile\n"
         "\n"
         "  For the -s option, the command line should be:\n"
         "      torva -s sen_inputfile\n"
         "\n"
         "  For the -t option (and -tv), the command line should be:\n"
         "      torva -t[v]\n"
         "\n"
         "  where [num_batch] is the number of batch runs to make, sce_inputfile is the SCE "
         "input file, mc_intputfile is\n"
         "  the Monte Carlo input file, and sen_inputfile is the sensitivity input file.\n"
         "\n"
         "\n";
}

// Returns -1 when there is no argument, the option is unknown or the input is refused; only the
// last sets cl.refused, which torva_main turns into a failing exit status.
int parse_command_line(int argc, char** argv, command_line& cl) {
  cl = command_line();
  if (argc < 2) {
    std::fputs(usage_text(), stdout);
    return -1;
  }
  const char* option = argv[1];
  // Options are recognised only when a second argument follows; a lone argument is itself the
  // project file.
  const char* file = argc >= 3 ? argv[2] : argv[1];
  if (argc == 2) {
    cl.mode = 1;
  } else if (starts_with(option, "-slm")) {
    cl.mode = 8;
  } else if (std::strcmp(option, "-ms") == 0) {
    cl.mode = 9;
  } else if (starts_with(option, "-t")) {
    cl.mode = 10;
  } else if (starts_with(option, "-mls")) {
    cl.mode = 11;
  } else if (starts_with(option, "-s")) {
    cl.mode = 7;
  } else if (starts_with(option, "-c")) {
    cl.mode = 2;
  } else if (starts_with(option, "-b")) {
    cl.mode = 3;
    cl.run_count = run_count_after(option);
  } else if (starts_with(option, "-m")) {
    cl.mode = 6;
    cl.run_count = run_count_after(option);
  } else if (starts_with(option, "-h")) {
    cl.mode = 5;
  } else if (starts_with(option, "-v")) {
    cl.mode = 4;
  } else {
    std::fputs(usage_text(), stdout);
    cl = command_line();
    return -1;
  }
  if (cl.run_count == unusable_run_count) {
    std::printf("Error: the run count after %.2s must be a whole number from 0 to 1000000000: %s\n",
                option, option + 2);
    std::fputs(usage_text(), stdout);
    cl = command_line();
    // Set after the reset, which would otherwise clear it.
    cl.refused = true;
    return -1;
  }
  // Version mode ignores its file argument, so its length is not checked either.
  if (cl.mode != 4) {
    if (std::strlen(file) > max_path_length) {
      std::fputs(usage_text(), stdout);
      cl = command_line();
      cl.refused = true;
      return -1;
    }
    cl.path = file;
  }
  // May be 0, as for "-b0", but not -1, so the caller can tell success from failure.
  return cl.run_count;
}

int torva_main(int argc, char** argv) {
  init_parallel_settings();
  int exit_status = 0;
  // argc may be 0, in which case argv[0] names no program.
  web_mode = (argc >= 1 && is_web_program(argv[0])) ? 1 : 0;
  if (web_mode) {
    web_mode_begin();
  } else {
    std::printf("Parallel version of TORVA (%2.1lf%c) with SCE (OpenMP), %d total threads.\n",
                torva_version, torva_version_letter, process_info.thread_count);
    std::fflush(stdout);
  }

  command_line cl;
  if (parse_command_line(argc, argv, cl) == -1) {
    if (cl.refused) exit_status = 1;
  } else {
    switch (cl.mode) {
      case 1: {
        const int code = run_project(argv[1], cl.path, nullptr);
        // A fatal status fails the program even when the run returned 0.
        exit_status = (code != 0 || status.fatal != 0) ? 1 : 0;
        break;
      }
      case 2: exit_status = run_sce(cl.path.c_str()); break;
      case 3: exit_status = run_batch(argv[1], cl.run_count, cl.path.c_str()); break;
      case 4: print_version_banner(); break;
      case 5: break;
      case 6: exit_status = run_montecarlo(cl.run_count, cl.path.c_str()); break;
      // Sensitivity runs go through the Monte Carlo driver with a fixed count of 500; the parsed
      // run count is not used.
      case 7: exit_status = run_montecarlo(500, cl.path.c_str()); break;
      case 8: exit_status = run_slm(argv, argc); break;
      case 9: exit_status = run_ms(argv, argc); break;
      case 10: exit_status = run_tr(argv, argc); break;
      case 11: exit_status = run_mlsl(argv, argc); break;
      default: break;
    }
  }

  // Reached after a rejected command line too, so the web output begun above is closed on both
  // paths, before the final flush.
  if (web_mode) web_mode_end();
  std::fflush(stdout);
  return exit_status;
}
