// Entry point of the torva program.
#include "run/run.h"

int main(int argc, char** argv) { return torva_main(argc, argv); }
