// Temporary entry until the driver lands.
#include "run/run.h"

int torva_main(int, char**) { return 0; }
