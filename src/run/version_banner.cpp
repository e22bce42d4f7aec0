// The version banner of the -v mode: the version, who makes the program, where
// the calibration routines come from and which interface version it expects.
#include <cstdio>

#include "run/driver.h"

// Prints the program's version line and then a fixed block of text to standard output. The version
// comes from torva_version and torva_version_letter, shown with two decimals and the letter
// directly behind, so 7.1 and 'a' would print as 7.10a.
void print_version_banner() {
  std::printf("\n    -- TORVA version %4.2lf%c --\n \n", torva_version, torva_version_letter);
  static const char* const block[] = {
      "  TORVA is a grid-based, physically based watershed simulation program.",
      "  It is written and maintained by the torva developers.",
      " ",
      "  Contact: the torva developers, through the project's issue tracker.",
      "  Please include the project file and the summary file with any report.",
      " ",
      "  The calibration routines (batch, Monte Carlo and sensitivity runs,",
      "  SCE-UA global search) and the parameter-estimation toolbox",
      "  (Levenberg-Marquardt, multi-start, trajectory repulsion and",
      "  multi-level single linkage) were written by the torva developers",
      "  from the published descriptions of these methods.",
      " ",
      "  This version is meant for project files written by the KVO",
      "  pre- and post-processing interface, version 7.0 or later.",
      " ",
      "  This program is distributed in the hope that it will be useful,",
      "  but without any warranty; see the documentation for details.",
      " ",
      " ",
  };
  // The loop takes its length from the array, so a line can be added or dropped without changing a
  // count. Each text goes through %s, so a percent sign in it would print as it stands.
  for (const char* line : block) std::printf("%s\n", line);
}
