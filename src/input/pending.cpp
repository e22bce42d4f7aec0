// Stand-ins for input routines whose real versions are not written yet.
// Each one goes when its real version lands.
#include "input/input.h"

bool replace_mode_active() { return false; }
void apply_replace_pairs(std::string&) {}
