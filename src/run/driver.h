// The project-run driver and the entry point.
#pragma once

#include <string>

struct model_record;
struct calib_results;

// Runs one project from start to end; returns the status code left after teardown.
int run_project(const std::string& option, const std::string& project_path,
                calib_results* results);
// The whole program: banner, mode selection, dispatch; returns the exit status.
int torva_main(int argc, char** argv);
