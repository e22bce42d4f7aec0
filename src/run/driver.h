// The project-run driver and the entry point.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "input/input.h"

struct model_record;
struct calib_results;

// What the driver of a family of runs (batch, Monte Carlo, sensitivity,
// SCE-UA, toolbox) hands to one run. The driver owns it; the run reads it when
// it starts and keeps nothing of it. Everything else a run sees starts clean.
struct run_handover {
  // Filled with the simulated per-event peaks and volumes when set.
  calib_results* results = nullptr;
  // A trial's parameter values: keys, formats and values (a list read with
  // read_replace_list, values written into it). When not empty the run starts
  // in replacement mode with these pairs; a REPLACE_PARAMS card of the project
  // file reads its own list over them.
  std::vector<replace_pair> pairs;
  // Row of the project's REPLACE_VALS value file (0 = first line) that the run
  // takes whatever its REPLACE_LINE card says; -1 leaves the choice to the card.
  int value_row = -1;
  // Written files get "%04d_" of run_number in front of their names.
  bool numbered_output = false;
  int run_number = 0;
};

// Runs one project from start to end; returns the status code left after teardown.
int run_project(const std::string& option, const std::string& project_path,
                const run_handover& handover);
// The same with nothing handed over but an optional results holder.
int run_project(const std::string& option, const std::string& project_path,
                calib_results* results);
// The whole program: banner, mode selection, dispatch; returns the exit status.
int torva_main(int argc, char** argv);

// Program version: 5.7 with the letter a.
constexpr double torva_version = 5.7;
constexpr char torva_version_letter = 'a';

// The command line read into one of the eleven modes:
// 1 project run, 2 SCE-UA (-c), 3 batch (-b[n]), 4 version (-v), 5 help (-h),
// 6 Monte Carlo (-m[n]), 7 sensitivity (-s), 8 -slm, 9 -ms, 10 -tr, 11 -mlsl.
struct command_line {
  int mode = 0;
  std::string path;      // project or control file; empty for mode 4
  int run_count = 1;     // modes 3 and 6
  bool refused = false;  // the file argument exceeds 1,023 characters, or the run count is unusable
};

// Fills cl; returns the run count, or -1 for an unusable command line (the
// usage text is then printed).
int parse_command_line(int argc, char** argv, command_line& cl);
// The usage text printed for an unusable command line.
const char* usage_text();
// Writes the version banner on standard output.
void print_version_banner();

// Web (CGI) mode, chosen when the program's own name contains "web".
bool is_web_program(const char* program_name);
// Prints the web header and echoes the form read from standard input
// (CONTENT_LENGTH characters of one line, at most 1,024).
void web_mode_begin();
void web_mode_end();
// Decodes form text: '+' to a blank, "%hh" to one character; adds a newline.
std::string decode_form_data(const char* text, std::size_t length);
// The text made safe for an HTML body: &, < and > escaped, NUL bytes dropped.
std::string html_escape(const std::string& text);
