// Construction, clearing and teardown of the three card blocks; the project
// file reader clears them before it reads cards, the record teardown releases.
#include "input/card_blocks.h"

#include "transport/transport.h"

void nsm_data_free::operator()(nsm_data* object) const { delete object; }

run_parameters& run_parameters_init(run_parameters& block) {
  block = run_parameters();
  return block;
}

project_options& project_options_init(project_options& block) {
  static_cast<project_option_values&>(block) = project_option_values();
  xy_output_init(block.xy_output);
  block.xy_input = ::xy_input();
  return block;
}

void project_options_release(project_options& block) {
  block.soil_nutrient_constants.reset();
  block.xy_input = ::xy_input();
  xy_output_destroy(block.xy_output);
}
