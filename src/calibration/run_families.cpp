// Entry points of the families of runs started from the command line that are
// not available yet (the estimation toolbox): each says so and
// returns.
#include <cstdio>

#include "calibration/calibration.h"

namespace {

void not_available(const char* what) {
  std::printf("TORVA: %s is not available in this version yet.\n", what);
  std::fflush(stdout);
}

}  // namespace

void run_ms(char**, int) { not_available("the estimation toolbox mode -ms"); }

void run_tr(char**, int) { not_available("the estimation toolbox mode -tr"); }

void run_mlsl(char**, int) { not_available("the estimation toolbox mode -mlsl"); }
