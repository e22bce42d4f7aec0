// Entry point of the torva program.
#include "base/base.h"
#include "run/run.h"

int main(int argc, char** argv) {
  ensure_passive_wait_policy(argv);
  return torva_main(argc, argv);
}
